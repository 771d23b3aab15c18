// The GIF image data codec against giflib (cross-built with the same compiler and flags):
// decoding and LZW encoding of a 1024×768 photo reduced to 256 colours, the same photo
// interlaced, and a 4096² plasma; the run-length encoder beside giflib's LZW. The sizes
// of the encoded data stand in the rows' labels. ImageMagick makes the inputs once into
// the build tree.
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Streams.h"
#include "gif/GifCodec.h"
#include "tests/support/UnixProcess.h"

namespace {

const std::string Inputs = SONARWICK_BENCH_INPUTS;

// The returned vector holds a copy of the bytes, so the stream can be released on return.
std::vector<uint8_t> ReadAll(const std::string& unixPath) {
  TOwned<TMemoryStream> s(new TMemoryStream);
  s->LoadFromFile(testsupport::WindowsPathOfUnix(unixPath));
  const auto* p = static_cast<const uint8_t*>(s->GetMemory());
  return {p, p + s->GetSize()};
}

// A file that exists and is not empty is kept, so a change to the options here takes effect only
// after the old file is deleted. photo.gif must come first: the interlaced file is made from it
// and so holds the same picture in another row order.
void MakeInputs() {
  const std::string command =
      "mkdir -p " + Inputs + " && cd " + Inputs +
      " && export MAGICK_THREAD_LIMIT=2 && { [ -s photo.gif ] || /usr/bin/convert "
      "/usr/share/doc/imagemagick-6-common/html/images/bluebells_lin.jpg -resize '1024x768!' +dither -colors 256 "
      "photo.gif; } && { [ -s photo-interlaced.gif ] || /usr/bin/convert photo.gif -interlace GIF "
      "photo-interlaced.gif; } && { [ -s plasma.gif ] || /usr/bin/convert -seed 3 -size 4096x4096 plasma: +dither "
      "-colors 256 plasma.gif; }";
  if (testsupport::RunUnix(command, 600000) != 0) throw std::runtime_error("the GIF inputs were not made");
}

// One file's first frame: where its image data starts, its shape and its pixels.
struct TInput {
  std::string Name;
  std::vector<uint8_t> File;
  // Offset in File of the LZW code size byte, the first byte after the image descriptor.
  size_t DataStart = 0;
  int32_t Width = 0, Height = 0;
  bool Interlaced = false;
  std::vector<uint8_t> Pixels;  // rows top-down
};

// Walks the GIF blocks by hand and returns the offset of the code size byte; the shape comes back
// through the references. With 256 global colours and no extensions the result is 13 + 768 + 10 =
// 791.
size_t DataStartOf(const std::vector<uint8_t>& file, int32_t& width, int32_t& height, bool& interlaced) {
  // The signature takes 6 bytes and the logical screen descriptor 7.
  size_t pos = 13;
  // The low three bits hold the table size as a power of two less one: 7 gives 3 << 8 = 768 bytes.
  if (file[10] & 0x80) pos += size_t(3) << ((file[10] & 7) + 1);
  while (file.at(pos) == 0x21) {
    // Past the introducer and the label come sub-blocks, each led by its length; a zero length
    // ends the chain. Data that ends inside it makes at() throw.
    pos += 2;
    while (file.at(pos)) pos += file[pos] + 1u;
    ++pos;
  }
  if (file[pos] != 0x2C) throw std::runtime_error("no image descriptor");
  // The sizes are little-endian: bytes 0x00 0x04 give 1024.
  width = file[pos + 5] | (file[pos + 6] << 8);
  height = file[pos + 7] | (file[pos + 8] << 8);
  interlaced = file[pos + 9] & 0x40;
  // A local table would lie between the descriptor and the image data, and the offset returned
  // below would then point at colours.
  if (file[pos + 9] & 0x80) throw std::runtime_error("a local colour table");
  return pos + 10;
}

TInput Load(const std::string& name) {
  TInput input;
  input.Name = name;
  input.File = ReadAll(Inputs + "/" + name + ".gif");
  input.DataStart = DataStartOf(input.File, input.Width, input.Height, input.Interlaced);
  // Sized here but filled only in Prepare, by our decoder.
  input.Pixels.resize(size_t(input.Width) * size_t(input.Height));
  return input;
}

// Ours: the image data, from its code size byte on.
void DecodeOurs(const TInput& input, std::vector<uint8_t>& pixels) {
  // The source starts at the code size byte, past all headers. A return value other than the pixel
  // count means the data ended early, and a timing of it would be worthless.
  TGIFMemorySource source(input.File.data() + input.DataStart, input.File.size() - input.DataStart);
  if (DecodeImageData(source, {pixels.data(), input.Width, input.Height, input.Interlaced, 0}, nullptr) !=
      pixels.size())
    throw std::runtime_error("short decoding");
}

// A read cursor over bytes it does not own; it and the vector must outlive the giflib handle that
// points to it.
struct TMemoryReader {
  const std::vector<uint8_t>* File;
  size_t Position;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* reader = static_cast<TMemoryReader*>(gif->UserData);
  // Clamped to what is left, so at the end of the data giflib gets a short count, which it takes
  // as a read error, and nothing is read past the vector.
  const size_t n = std::min(size_t(count), reader->File->size() - reader->Position);
  std::memcpy(buffer, reader->File->data() + reader->Position, n);
  reader->Position += n;
  return int(n);
}

// First row and row step of the four GIF interlace passes. For 768 rows they cover 96 + 96 + 192 +
// 384 = 768, each row once.
const int PassStart[4] = {0, 4, 2, 1};
const int PassStep[4] = {8, 8, 4, 2};

// giflib: the file up to the first frame's pixels, rows in the passes' order when
// interlaced.
void DecodeGiflib(const TInput& input, std::vector<uint8_t>& pixels) {
  TMemoryReader reader{&input.File, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
  if (!gif) throw std::runtime_error("DGifOpen");
  GifRecordType record;
  // Extensions may precede the first frame. Each must be read through to its last sub-block, or
  // the next record type would be taken from the middle of its data.
  do {
    if (DGifGetRecordType(gif, &record) != GIF_OK) throw std::runtime_error("DGifGetRecordType");
    if (record == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      DGifGetExtension(gif, &code, &block);
      while (block) DGifGetExtensionNext(gif, &block);
    }
  } while (record != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif) != GIF_OK) throw std::runtime_error("DGifGetImageDesc");
  const int width = input.Width, height = input.Height;
  // giflib delivers rows in stored order, so each is written straight to its place in the picture.
  // Without interlacing there is no reordering, and a single call takes the whole frame as one
  // long line.
  if (input.Interlaced) {
    for (int pass = 0; pass < 4; ++pass)
      for (int row = PassStart[pass]; row < height; row += PassStep[pass])
        if (DGifGetLine(gif, pixels.data() + size_t(row) * size_t(width), width) != GIF_OK)
          throw std::runtime_error("DGifGetLine");
  } else if (DGifGetLine(gif, pixels.data(), width * height) != GIF_OK) {
    throw std::runtime_error("DGifGetLine");
  }
  DGifCloseFile(gif, &error);
}

// Returning the full count tells giflib that the write succeeded.
int WriteMemory(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

// giflib writes a whole file; its image data is what follows the descriptor.
size_t EncodeGiflib(const TInput& input, std::vector<uint8_t>& out) {
  // clear() keeps the capacity, so the space reserved by the caller serves every round.
  out.clear();
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteMemory, &error);
  if (!gif) throw std::runtime_error("EGifOpen");
  GifColorType colors[256];
  // The colours themselves do not matter, as only indices are compressed; 256 entries fix the
  // table at 768 bytes and the pixels at 8 bits.
  for (int i = 0; i < 256; ++i) colors[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  EGifPutScreenDesc(gif, input.Width, input.Height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, input.Width, input.Height, input.Interlaced, nullptr);
  auto* pixels = const_cast<GifByteType*>(input.Pixels.data());
  if (input.Interlaced) {
    for (int pass = 0; pass < 4; ++pass)
      for (int row = PassStart[pass]; row < input.Height; row += PassStep[pass])
        EGifPutLine(gif, pixels + size_t(row) * size_t(input.Width), input.Width);
  } else {
    EGifPutLine(gif, pixels, input.Width * input.Height);
  }
  EGifCloseFile(gif, &error);
  // giflib keeps its own copy of the map, so this one remains ours to free.
  GifFreeMapObject(map);
  // Screen header, colour table and image descriptor, 791 bytes, come off the front and the
  // one-byte trailer off the end. What remains starts at the code size byte, as our encoder's
  // output does, so the two sizes compare like with like.
  const size_t header = 13 + 768 + 10;
  return out.size() - header - 1;
}

size_t EncodeOurs(const TInput& input, TGIFCompression compression, TGIFVectorSink& sink) {
  sink.Bytes.clear();
  EncodeImageData(sink, compression, 8, 256, input.Pixels.data(), input.Interlaced, input.Height, input.Width);
  return sink.Bytes.size();
}

std::string Shape(const TInput& input) {
  return input.Name + " " + std::to_string(input.Width) + "x" + std::to_string(input.Height);
}

// The percentage is ours relative to the peer: 110 B against 100 B gives +10.00%, and a negative
// figure means ours is smaller.
std::string Sizes(size_t ours, size_t peer) {
  char text[96];
  std::snprintf(text, sizeof text, " %zu B vs %zu B (%+.2f%%)", ours, peer, 100.0 * (double(ours) / double(peer) - 1));
  return text;
}

// Loads each input and decodes it with both codecs before anything is timed. The pixels must
// agree, because they then serve as the encoders' input and as the reference for the round trip.
std::vector<TInput> Prepare() {
  MakeInputs();
  std::vector<TInput> inputs;
  for (const char* name : {"photo", "photo-interlaced", "plasma"}) {
    TInput input = Load(name);
    std::vector<uint8_t> check(input.Pixels.size());
    DecodeOurs(input, input.Pixels);
    DecodeGiflib(input, check);
    if (check != input.Pixels) throw std::runtime_error(input.Name + ": giflib decodes other pixels");
    inputs.push_back(std::move(input));
  }
  return inputs;
}

}  // namespace

BENCHMARK(GifDecode) {
  for (const TInput& input : Prepare()) {
    // Allocated outside the timed calls, so the rows measure no allocation of the output.
    std::vector<uint8_t> ours(input.Pixels.size()), peer(input.Pixels.size());
    bench.Compare(
        Shape(input), [&] { DecodeOurs(input, ours); }, [&] { DecodeGiflib(input, peer); });
  }
}

BENCHMARK(GifEncode) {
  for (const TInput& input : Prepare()) {
    TGIFVectorSink lzw, rle;
    std::vector<uint8_t> peer;
    // Twice the pixel count, 1572864 bytes for the photo, keeps growth of the output out of the
    // timings.
    lzw.Bytes.reserve(input.Pixels.size() * 2);
    rle.Bytes.reserve(input.Pixels.size() * 2);
    peer.reserve(input.Pixels.size() * 2);
    const size_t peerSize = EncodeGiflib(input, peer);
    for (TGIFCompression compression : {TGIFCompression::LZW, TGIFCompression::RLE}) {
      TGIFVectorSink& sink = compression == TGIFCompression::LZW ? lzw : rle;
      // Encoded once ahead of the timing, because the row's label needs the size and the check
      // below needs the bytes.
      const size_t size = EncodeOurs(input, compression, sink);
      std::vector<uint8_t> back(input.Pixels.size());
      // Run-length output goes through the same decoder as LZW: it too must be a valid GIF code
      // stream.
      TGIFMemorySource source(sink.Bytes.data(), sink.Bytes.size());
      DecodeImageData(source, {back.data(), input.Width, input.Height, input.Interlaced, 0}, nullptr);
      if (back != input.Pixels) throw std::runtime_error(input.Name + ": our encoding decodes to other pixels");
      bench.Compare(
          Shape(input) + (compression == TGIFCompression::LZW ? " LZW" : " RLE") + Sizes(size, peerSize),
          [&] { EncodeOurs(input, compression, sink); }, [&] { EncodeGiflib(input, peer); });
    }
  }
}
