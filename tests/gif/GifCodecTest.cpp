// The image data codec: files with odd code streams and framings decode to what giflib,
// Pillow and ImageMagick see; what we encode (LZW and runs) decodes the same in every
// peer; fixed byte layouts; the string table; mutants decode or fail cleanly.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/UnixProcess.h"
#include "../support/Watchdog.h"
#include "classlib/Streams.h"
#include "gif/GifStreams.h"

using testsupport::RunUnix;
using testsupport::UnixTempPath;
using testsupport::WindowsPathOfUnix;

namespace {

const std::string Peers = std::string("/usr/bin/python3 ") + SONARWICK_GIF_TEST_DIR + "/gifpeers.py";

std::vector<uint8_t> ReadBytes(const std::string& windowsPath) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(windowsPath.c_str(), "rb")) {
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

void WriteBytes(const std::string& windowsPath, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(windowsPath.c_str(), "wb");
  ASSERT_NE(f, nullptr) << windowsPath;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TMemoryStream* StreamOf(const std::vector<uint8_t>& bytes) {
  auto* stream = NewObject<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), int32_t(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

// The first image descriptor of a file: where its data starts and the frame's shape.
struct TFrameAt {
  size_t DataStart;
  int32_t Width;
  int32_t Height;
  bool Interlaced;
};

TFrameAt FrameAt(const std::vector<uint8_t>& file, size_t pos) {
  while (pos < file.size() && file[pos] == 0x21) {
    pos += 2;
    while (pos < file.size() && file[pos]) pos += file[pos] + 1u;
    ++pos;
  }
  EXPECT_LT(pos + 10, file.size());
  EXPECT_EQ(file[pos], 0x2C);
  return {pos + 10, file[pos + 5] | (file[pos + 6] << 8), file[pos + 7] | (file[pos + 8] << 8),
          (file[pos + 9] & 0x40) != 0};
}

TFrameAt FirstFrame(const std::vector<uint8_t>& file) {
  size_t pos = 13;
  if (file[10] & 0x80) pos += size_t(3) << ((file[10] & 7) + 1);
  return FrameAt(file, pos);
}

struct TDecoded {
  std::vector<uint8_t> Pixels;
  uint64_t Count = 0;
  std::vector<std::string> Warnings;
  std::string Error;
  int64_t EndPosition = 0;  // of the stream after the data
};

TDecoded Decode(TStream& stream, const TFrameAt& frame, uint8_t fill = 0) {
  TDecoded result;
  result.Pixels.assign(size_t(frame.Width) * size_t(frame.Height), 0xCC);
  stream.SetPosition(int64_t(frame.DataStart));
  try {
    result.Count = ReadImageData(stream, {result.Pixels.data(), frame.Width, frame.Height, frame.Interlaced, fill},
                                 [&](const std::string& text) { result.Warnings.push_back(text); });
  } catch (const GIFException& error) {
    result.Error = error.Message;
  }
  result.EndPosition = stream.GetPosition();
  return result;
}

class GifDecoderFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FFolder = UnixTempPath("gif-fixtures-" + std::to_string(GetCurrentProcessId()));
    ASSERT_EQ(RunUnix(Peers + " fixtures " + FFolder, 120000), 0);
  }
  static std::vector<uint8_t> File(const std::string& name) {
    return ReadBytes(WindowsPathOfUnix(FFolder + "/" + name));
  }
  static std::string FFolder;
};
std::string GifDecoderFixtures::FFolder;

// Well-formed or peer-made files: our indices are the peers' (those named) and the
// intended ones where the fixture says what it holds; the stream ends at the trailer.
TEST_F(GifDecoderFixtures, IndicesEqualThePeers) {
  struct TCase {
    std::string Name;
    std::string Oracles;
  };
  std::vector<TCase> cases = {{"no-leading-clear", "expect giflib pil im"},
                              {"double-clear", "expect giflib pil im"},
                              {"deferred-clear", "expect giflib pil im"},
                              {"missing-end-code", "expect giflib pil im"},
                              {"one-byte-sub-blocks", "expect giflib pil im"},
                              // The end code halfway: the rest keeps the fill; the peers refuse or differ.
                              {"early-end-code", "expect"},
                              // Code size 1 is outside the standard: giflib and Pillow read it as 2.
                              {"min-code-size-1", "expect im"},
                              // Sizes above 8 are read as 8; every peer refuses them.
                              {"min-code-size-9", "expect"},
                              {"min-code-size-10", "expect"},
                              {"min-code-size-11", "expect"},
                              {"min-code-size-12", "expect"},
                              {"pillow", "giflib pil"},
                              {"gifbuild", "giflib pil"},
                              // Pillow's data in sub-blocks of 1 byte, and of sizes at random.
                              {"reblocked-1", "giflib pil"},
                              {"reblocked-random", "giflib pil"}};
  for (int size = 2; size <= 8; ++size)
    cases.push_back({"min-code-size-" + std::to_string(size), "expect giflib pil im"});
  // Interlaced by gifsicle, and by ImageMagick for height 17.
  for (int height : {1, 2, 3, 4, 5, 8, 9}) cases.push_back({"interlaced-" + std::to_string(height), "giflib pil"});
  cases.push_back({"interlaced-17", "giflib pil im"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> file = File(c.Name + ".gif");
    ASSERT_FALSE(file.empty());
    const TFrameAt frame = FirstFrame(file);
    TOwned<TMemoryStream> stream(StreamOf(file));
    const TDecoded decoded = Decode(*stream, frame);
    EXPECT_EQ(decoded.Error, "");
    EXPECT_TRUE(decoded.Warnings.empty());
    ASSERT_LT(size_t(decoded.EndPosition), file.size());
    EXPECT_EQ(file[size_t(decoded.EndPosition)], ';');
    std::istringstream oracles(c.Oracles);
    for (std::string oracle; oracles >> oracle;) {
      const std::vector<uint8_t> expected = File(c.Name + "." + oracle);
      EXPECT_EQ(expected.size(), decoded.Pixels.size()) << oracle << " has no decoding of the file";
      EXPECT_TRUE(expected == decoded.Pixels) << "differs from " << oracle;
    }
  }
}

// Codes after the last pixel: the rest of the data is passed over to its terminator, so
// the second frame is found and decodes as Pillow sees it.
TEST_F(GifDecoderFixtures, SurplusCodesLeaveTheStreamAtTheNextFrame) {
  const std::vector<uint8_t> file = File("surplus-codes.gif");
  TOwned<TMemoryStream> stream(StreamOf(file));
  const TDecoded first = Decode(*stream, FirstFrame(file));
  EXPECT_EQ(first.Pixels, File("surplus-codes.expect"));
  ASSERT_EQ(file[size_t(first.EndPosition)], 0x2C);
  const TDecoded second = Decode(*stream, FrameAt(file, size_t(first.EndPosition)));
  EXPECT_EQ(second.Pixels, File("surplus-codes.expect2"));
  EXPECT_EQ(second.Pixels, File("surplus-codes.pil2"));
  EXPECT_EQ(file[size_t(second.EndPosition)], ';');
}

// The file ends inside a sub-block: what arrived is kept, the rest holds the fill value,
// and the shortage is a warning.
TEST_F(GifDecoderFixtures, TruncatedDataKeepsWhatArrived) {
  const std::vector<uint8_t> file = File("truncated-mid-block.gif");
  const std::vector<uint8_t> intended = File("no-leading-clear.expect");
  TOwned<TMemoryStream> stream(StreamOf(file));
  const TDecoded decoded = Decode(*stream, FirstFrame(file), 7);
  EXPECT_EQ(decoded.Error, "");
  EXPECT_EQ(decoded.Warnings, std::vector<std::string>{"Premature end of data"});
  ASSERT_GT(decoded.Count, 50u);
  ASSERT_LT(decoded.Count, intended.size());
  for (size_t i = 0; i < intended.size(); ++i) {
    ASSERT_EQ(decoded.Pixels[i], i < decoded.Count ? intended[i] : 7) << "pixel " << i;
  }
  EXPECT_EQ(decoded.EndPosition, int64_t(file.size()));
}

TEST_F(GifDecoderFixtures, CorruptTableCyclesRaise) {
  for (const char* name : {"cycle-of-one", "cycle-of-two"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = File(std::string(name) + ".gif");
    TOwned<TMemoryStream> stream(StreamOf(file));
    EXPECT_EQ(Decode(*stream, FirstFrame(file)).Error, "Circular decoder table entry");
  }
}

// Encoding

std::vector<uint8_t> RandomPixels(std::mt19937& rng, int32_t width, int32_t height, int colors, int kind) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height));
  uint8_t run = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    switch (kind) {
      case 0:  // noise
        pixels[i] = uint8_t(rng() % unsigned(colors));
        break;
      case 1:  // runs of any length, some very long
        if (rng() % (rng() % 2 ? 3 : 400) == 0) run = uint8_t(rng() % unsigned(colors));
        pixels[i] = run;
        break;
      default:  // a pattern with repeats, as pictures have
        pixels[i] = uint8_t((i % size_t(width) / 3 + i / size_t(width) / 5 + (rng() % 8 == 0)) % unsigned(colors));
    }
  }
  return pixels;
}

// A whole file around one frame; table entry i is (i, i, i).
std::vector<uint8_t> MinimalFile(TGIFCompression compression, int bits, const std::vector<uint8_t>& pixels,
                                 int32_t width, int32_t height, bool interlaced) {
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  auto put = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) {
      const uint8_t byte = uint8_t(b);
      stream->WriteBuffer(&byte, 1);
    }
  };
  stream->WriteBuffer("GIF89a", 6);
  put({width & 255, width >> 8, height & 255, height >> 8, 0xF0 | (bits - 1), 0, 0});
  for (int i = 0; i < (1 << bits); ++i) put({i, i, i});
  put({0x2C, 0, 0, 0, 0, width & 255, width >> 8, height & 255, height >> 8, interlaced ? 0x40 : 0});
  WriteImageData(*stream, compression, bits, 1 << bits, pixels.data(), interlaced, height, width);
  put({';'});
  const auto* data = static_cast<const uint8_t*>(stream->GetMemory());
  return std::vector<uint8_t>(data, data + stream->GetSize());
}

TEST(GifEncoder, PeersDecodeOurFilesToTheSameIndices) {
  struct TCase {
    int Bits;
    int32_t Width, Height;
    bool Interlaced;
    int Kind;
  };
  std::vector<TCase> cases = {{1, 1, 1, false, 0},     {8, 1, 1, true, 0},     {1, 300, 300, true, 1},
                              {8, 300, 300, false, 0}, {8, 300, 300, true, 2}, {4, 1, 300, true, 1},
                              {4, 300, 1, false, 1},   {2, 17, 9, true, 2},    {3, 5, 5, true, 0}};
  std::mt19937 rng(32);
  for (int bits = 1; bits <= 8; ++bits)
    for (int kind = 0; kind < 3; ++kind)
      cases.push_back({bits, int32_t(1 + rng() % 160), int32_t(1 + rng() % 160), rng() % 2 == 0, kind});

  const std::string folder = UnixTempPath("gif-encoded-" + std::to_string(GetCurrentProcessId()));
  ASSERT_EQ(RunUnix("rm -rf " + folder + " && mkdir -p " + folder), 0);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> written;
  int number = 0;
  for (const TCase& c : cases) {
    const std::vector<uint8_t> pixels = RandomPixels(rng, c.Width, c.Height, 1 << c.Bits, c.Kind);
    for (TGIFCompression compression : {TGIFCompression::LZW, TGIFCompression::RLE}) {
      char name[80];
      std::snprintf(name, sizeof name, "%02d-%s-%dbit-%dx%d%s", number++,
                    compression == TGIFCompression::LZW ? "lzw" : "rle", c.Bits, int(c.Width), int(c.Height),
                    c.Interlaced ? "-interlaced" : "");
      const std::string base = WindowsPathOfUnix(folder + "/" + name);
      WriteBytes(base + ".gif", MinimalFile(compression, c.Bits, pixels, c.Width, c.Height, c.Interlaced));
      written.push_back({base, pixels});
    }
  }
  ASSERT_EQ(RunUnix(Peers + " decode " + folder, 120000), 0);
  for (const auto& [base, pixels] : written) {
    SCOPED_TRACE(base);
    for (const char* peer : {".giflib", ".pil", ".im"}) EXPECT_TRUE(ReadBytes(base + peer) == pixels) << peer;
    // And ours.
    const std::vector<uint8_t> file = ReadBytes(base + ".gif");
    TOwned<TMemoryStream> stream(StreamOf(file));
    const TDecoded decoded = Decode(*stream, FirstFrame(file));
    EXPECT_TRUE(decoded.Pixels == pixels);
    EXPECT_EQ(file[size_t(decoded.EndPosition)], ';');
  }
}

// After a clear, codes 258 to 4094 are assigned; the string that finds 4095 reached is
// emitted and followed by a clear: 3838 codes from one clear to the next, as giflib
// lists them.
TEST(GifEncoder, ClearsWhenTheTableIsFull) {
  std::mt19937 rng(4095);
  const std::vector<uint8_t> pixels = RandomPixels(rng, 150, 150, 256, 0);
  const std::string file = UnixTempPath("gif-clear-" + std::to_string(GetCurrentProcessId()));
  WriteBytes(WindowsPathOfUnix(file + ".gif"), MinimalFile(TGIFCompression::LZW, 8, pixels, 150, 150, false));
  ASSERT_EQ(RunUnix(Peers + " codes " + file + ".gif " + file + ".codes"), 0);
  const std::vector<uint8_t> text = ReadBytes(WindowsPathOfUnix(file + ".codes"));
  std::istringstream in(std::string(text.begin(), text.end()));
  std::vector<int> clears;
  int count = 0;
  for (int code; in >> code; ++count)
    if (code == 256) clears.push_back(count);
  ASSERT_GE(clears.size(), 4u);
  EXPECT_EQ(clears[0], 0);
  for (size_t i = 1; i < clears.size(); ++i) EXPECT_EQ(clears[i] - clears[i - 1] - 1, 3838) << "clear " << i;
}

// Byte layouts and behaviours that need no peer.
TEST(GifCodec, FixedLayouts) {
  struct TCase {
    const char* Name;
    int Bits;
    std::vector<uint8_t> Pixels;
    int32_t Width, Height;
    std::vector<uint8_t> Expected;
  };
  const TCase cases[] = {
      // The code size byte, one sub-block with the end code alone, the terminator.
      {"empty frame", 2, {}, 0, 0, {0x02, 0x01, 0x05, 0x00}},
      {"empty frame, 1 bit", 1, {}, 0, 0, {0x02, 0x01, 0x05, 0x00}},
      // Clear 4, the pixel, end 5, three bits each.
      {"1x1 of two colours", 1, {1}, 1, 1, {0x02, 0x02, 0x4C, 0x01, 0x00}},
  };
  for (TGIFCompression compression : {TGIFCompression::LZW, TGIFCompression::RLE}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      TGIFVectorSink sink;
      EncodeImageData(sink, compression, c.Bits, 1 << c.Bits, c.Pixels.data(), false, c.Height, c.Width);
      EXPECT_EQ(sink.Bytes, c.Expected);
    }
  }
}

TEST(GifCodec, SubBlocksHoldAtMost255Bytes) {
  for (size_t size : {size_t(1), size_t(254), size_t(255), size_t(256), size_t(510), size_t(511)}) {
    SCOPED_TRACE(size);
    TGIFVectorSink sink;
    TGIFSubBlockPacker packer(sink);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 7);
    packer.Write(data.data(), data.size());
    packer.FlushBlock();
    std::vector<uint8_t> expected;
    for (size_t at = 0; at < size; at += 255) {
      const size_t n = std::min<size_t>(255, size - at);
      expected.push_back(uint8_t(n));
      expected.insert(expected.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + n));
    }
    EXPECT_EQ(sink.Bytes, expected);
  }
  // The stream form: what is written goes out in whole blocks, the rest with the writer.
  TOwned<TMemoryStream> dest(NewObject<TMemoryStream>());
  {
    TOwned<TGIFWriter> writer(NewObject<TGIFWriter>(*dest));
    std::vector<uint8_t> data(300, 9);
    EXPECT_EQ(writer->Write(data.data(), 300), 300);
    EXPECT_EQ(dest->GetSize(), 256);
  }
  EXPECT_EQ(dest->GetSize(), 256 + 46);
  TOwned<TGIFStream> plain(NewObject<TGIFStream>(*dest));
  uint8_t byte = 0;
  for (auto operation :
       {+[](TGIFStream&s, uint8_t&b) { s.Read(&b, 1); }, +[](TGIFStream&s, uint8_t&b) { s.Write(&b, 1); },
        +[](TGIFStream&s, uint8_t&) { s.Seek(0, soBeginning); }}) {
    try {
      operation(*plain, byte);
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message, "Invalid stream operation");
    }
  }
}

// Interlaced rows go in the passes' order both ways: a frame of height 3 is rows 0, 2, 1.
TEST(GifCodec, InterlacedRowOrder) {
  const std::vector<int32_t> expected[] = {{}, {0}, {0, 1}, {0, 2, 1}, {0, 2, 1, 3}, {0, 4, 2, 1, 3}};
  for (int32_t height = 0; height <= 5; ++height) EXPECT_EQ(InterlacedRowOrder(height), expected[height]);
  EXPECT_EQ(InterlacedRowOrder(17), (std::vector<int32_t>{0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}));

  const std::vector<uint8_t> rows = {1, 1, 2, 2, 3, 3};  // 2 × 3
  for (TGIFCompression compression : {TGIFCompression::LZW, TGIFCompression::RLE}) {
    TGIFVectorSink sink;
    EncodeImageData(sink, compression, 2, 4, rows.data(), true, 3, 2);
    std::vector<uint8_t> stored(6), restored(6);
    TGIFMemorySource plain(sink.Bytes.data(), sink.Bytes.size());
    DecodeImageData(plain, {stored.data(), 2, 3, false, 0}, nullptr);
    EXPECT_EQ(stored, (std::vector<uint8_t>{1, 1, 3, 3, 2, 2}));
    TGIFMemorySource interlaced(sink.Bytes.data(), sink.Bytes.size());
    DecodeImageData(interlaced, {restored.data(), 2, 3, true, 0}, nullptr);
    EXPECT_EQ(restored, rows);
  }
}

TEST(GifCodec, PixelsOutsideTheTableStopTheEncoding) {
  std::vector<uint8_t> pixels(1000);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 / 3 % 4);
  pixels[900] = 4;
  for (TGIFCompression compression : {TGIFCompression::LZW, TGIFCompression::RLE}) {
    const std::vector<uint8_t>& bad = pixels;
    TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
    try {
      WriteImageData(*stream, compression, 2, 4, bad.data(), false, 10, 100);
      ADD_FAILURE() << "no error";
    } catch (const GIFException& error) {
      EXPECT_EQ(error.Message, "Color not in color table");
    }
    // What was encoded before stays written.
    EXPECT_GT(stream->GetSize(), 2);
  }
}

// The size of the biggest frame does not fit a signed 32-bit count.
TEST(GifCodec, PixelCountsAre64Bit) {
  EXPECT_EQ(PixelCount(65535, 65535), 4294836225ull);
  EXPECT_EQ(PixelCount(0, 65535), 0u);
  EXPECT_EQ(PixelCount(-1, 5), 0u);
}

// Doubling modulo 8009 reaches only the slots of one orbit: keys that all start in one
// orbit fill it, and the table must still take and find more of them.
TEST(GifCodec, HashTableOutlivesAFullOrbit) {
  std::vector<bool> inOrbit(8009);
  for (uint32_t slot = 1; !inOrbit[slot]; slot = slot * 2 % 8009) inOrbit[slot] = true;
  std::vector<uint32_t> keys;
  for (uint32_t key = 0; key < (1u << 20) && keys.size() < 4200; ++key)
    if (inOrbit[THashTable::StartSlot(key)]) keys.push_back(key);
  ASSERT_EQ(keys.size(), 4200u);
  THashTable table;
  for (size_t i = 0; i < 4094; ++i) table.InsertCode(keys[i], uint16_t(i & 0xFFF));
  for (size_t i = 0; i < 4094; ++i) ASSERT_EQ(table.LookupCode(keys[i]), int32_t(i & 0xFFF)) << i;
  for (size_t i = 4094; i < 4200; ++i) EXPECT_EQ(table.LookupCode(keys[i]), -1);
  table.ResetTable();
  EXPECT_EQ(table.LookupCode(keys[0]), -1);
}

// Mutants of good image data (cut, lying lengths, bytes changed or inserted) each decode,
// with or without warnings, or raise the GIF error; none crashes, runs past a second or
// takes memory beyond the frame.
TEST(GifDecoder, MutantsDecodeOrFailCleanly) {
  std::mt19937 rng(8089);
  struct TSeed {
    std::vector<uint8_t> Data;
    int32_t Width, Height;
  };
  std::vector<TSeed> seeds;
  for (int bits : {1, 2, 4, 8}) {
    for (int kind = 0; kind < 3; ++kind) {
      const int32_t width = int32_t(1 + rng() % 90), height = int32_t(1 + rng() % 90);
      const std::vector<uint8_t> pixels = RandomPixels(rng, width, height, 1 << bits, kind);
      for (TGIFCompression compression : {TGIFCompression::LZW, TGIFCompression::RLE}) {
        TGIFVectorSink sink;
        EncodeImageData(sink, compression, bits, 1 << bits, pixels.data(), kind == 1, height, width);
        seeds.push_back({sink.Bytes, width, height});
      }
    }
  }
  testsupport::TWatchdog watchdog(1000);
  const size_t memoryBefore = testsupport::PrivateBytes();
  int decoded = 0, refused = 0;
  for (int number = 0; number < 3000; ++number) {
    const TSeed& seed = seeds[rng() % seeds.size()];
    std::vector<uint8_t> data = seed.Data;
    switch (number % 5) {
      case 0:  // cut anywhere
        data.resize(rng() % data.size());
        break;
      case 1:  // a sub-block length that lies
        for (size_t at = 1; at < data.size(); at += data[at] + 1u) {
          if (rng() % 3 == 0) {
            data[at] = uint8_t(rng());
            break;
          }
        }
        break;
      case 2:  // bits flipped
        for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i) data[rng() % data.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 3:  // random bytes inserted
        for (int i = 0, n = 1 + int(rng() % 20); i < n; ++i)
          data.insert(data.begin() + ptrdiff_t(rng() % data.size()), uint8_t(rng()));
        break;
      default:  // another code size, or random data after it
        data[0] = uint8_t(rng() % 16);
        if (rng() % 2)
          for (size_t i = 1; i < data.size(); ++i) data[i] = uint8_t(rng());
    }
    const int32_t width = number % 7 == 0 ? int32_t(1 + rng() % 300) : seed.Width;
    const int32_t height = number % 7 == 0 ? int32_t(1 + rng() % 300) : seed.Height;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    watchdog.Start(number);
    TGIFMemorySource source(data.data(), data.size());
    try {
      const uint64_t count = DecodeImageData(source, {pixels.data(), width, height, number % 2 == 0, 0}, nullptr);
      ASSERT_LE(count, pixels.size());
      ++decoded;
    } catch (const EGIFCodecError& error) {
      ASSERT_STREQ(error.what(), "Circular decoder table entry") << "case " << number;
      ++refused;
    }
    ASSERT_LE(source.Position(), data.size());
  }
  watchdog.Start(-1);
  EXPECT_GT(decoded, 2000);
  EXPECT_LT(testsupport::PrivateBytes(), memoryBefore + (8u << 20));
}

}  // namespace
