// The skin archive: the LZHUF decoder against the packer and against streams built bit
// by bit from the initial tree and the position tables, and the reader's index.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SkinFixtures.h"
#include "classlib/Application.h"
#include "skin/SkinRead.h"
#include "skin/WinConvert.h"

using namespace skinfixtures;

namespace {

// Tests the LZHUF decoder and the archive reader that sits on top of it. Decode drives the decoder
// directly through callbacks, while other cases pack an image into an archive and load it through
// the reader. Streams built bit by bit test decoding without the packer, and round trips test the
// two against each other. The reader cases then check how names and sizes are matched to the file
// bodies, and what is refused.
std::vector<uint8_t> Decode(uint32_t size, const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  TLZH lzh;
  lzh.Decode(
      size, [&](const uint8_t* b, int32_t n) { out.insert(out.end(), b, b + n); },
      [&](uint8_t* b, int32_t n) {
        // Hands over only what is left, and 0 once the input is used up; that short count is how
        // the decoder can tell that the stream has ended.
        const int32_t k = int32_t(std::min<size_t>(size_t(n), packed.size() - pos));
        std::copy_n(packed.data() + pos, k, b);
        pos += size_t(k);
        return k;
      });
  return out;
}

// Bits given as text ("0110..."), most significant first, the last byte padded.
std::vector<uint8_t> BitsToBytes(const std::string& bits) {
  // Rounds up to whole bytes that start as zero, so the padding bits are 0. The nine bits
  // 111001101 become E6 80.
  std::vector<uint8_t> out((bits.size() + 7) / 8);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] |= uint8_t(0x80 >> (i % 8));
  return out;
}

// The code of a symbol in the tree the decoder starts with: leaf s sits at node s,
// node n's parent is 314 + n / 2, the root is node 626, and a node's low bit is the
// bit that leads to it.
std::string InitialCode(int symbol) {
  std::string bits;
  // The walk goes from leaf to root and meets the last bit first, so each bit is put in front. For
  // 'A' the nodes are 65, 346, 487, 557, 592, 610, 619, 623 and 625, whose low bits 1 0 1 1 0 0 1
  // 1 1 reversed give 111001101.
  for (int node = symbol; node != 626; node = 314 + node / 2) bits.insert(bits.begin(), char('0' + (node & 1)));
  return bits;
}

std::string SixBits(int v) {
  std::string s;
  for (int i = 5; i >= 0; --i) s += char('0' + ((v >> i) & 1));
  return s;
}

std::vector<uint8_t> Sample(int kind, size_t n, uint32_t seed) {
  // A fixed seed gives the same bytes on each run, so a failing size can be repeated.
  std::mt19937 rng(seed);
  std::vector<uint8_t> d(n);
  static const char words[] = "the quick brown fox jumps over the lazy dog; [Colours] ButtonFace=212 208 200\r\n";
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: d[i] = uint8_t(rng()); break;                              // random
      case 1: d[i] = uint8_t(words[(i * 7 + rng() % 3) % (sizeof(words) - 1)]); break;  // text
      // Each stretch of 291 bytes opens with 97 bytes that are mostly 0xFF with some noise,
      // followed by 194 equal bytes. The equal part is longer than the longest match, so it takes
      // several matches in a row.
      default: d[i] = (i / 97) % 3 ? uint8_t(i / 291) : uint8_t(rng() % 4 == 0 ? rng() : 0xFF); break;  // runs
    }
  }
  return d;
}

}  // namespace

TEST(LZH, RoundTripsRandomTextAndRunsAtTheRingAndMatchBoundaries) {
  const char* kinds[] = {"random", "text", "runs"};
  // 60 is the longest match and 4096 the size of the ring, where writing starts at 4096 - 60 =
  // 4036. The sizes fall on and beside these limits, and the last one goes round the ring many
  // times.
  for (size_t n : {0u, 1u, 59u, 60u, 61u, 4035u, 4036u, 4037u, 4096u, 1u << 20}) {
    for (int kind = 0; kind < 3; ++kind) {
      const auto data = Sample(kind, n, uint32_t(n * 3 + kind));
      const auto archive = PackSkinArchive(data);
      auto source = StreamOf(archive);
      TOwned<TMemoryStream> target(new TMemoryStream);
      TSkinReader::Decompress(*source, *target);
      // Compared inside EXPECT_TRUE so that a failure prints the kind and size, not up to a
      // megabyte of bytes.
      EXPECT_TRUE(BytesOf(*target) == data) << kinds[kind] << " " << n;
      if (kind == 2 && n >= 4096) {
        EXPECT_LT(archive.size(), n / 4) << "runs must pack as matches";
      }
    }
  }
}

TEST(LZH, PositionTablesOfTheDecoderFollowFromThePackersCodes) {
  // Every byte that starts with the code of upper bits u must decode to u and to the
  // code's length; the lengths come in the published numbers 32/48/64/48/48/16.
  int perLength[9] = {};
  for (int byte = 0; byte < 256; ++byte) {
    int matches = 0;
    for (int u = 0; u < 64; ++u) {
      const int len = PositionLength[u];
      // Compares only the leading bits that belong to the code. Upper bits 1 have the code 0010,
      // so all sixteen bytes from 0x20 to 0x2F must decode to 1 with length 4.
      if ((byte >> (8 - len)) == (PositionCode[u] >> (8 - len))) {
        ++matches;
        EXPECT_EQ(TLZH::DecodeCode[byte], u) << byte;
        EXPECT_EQ(TLZH::DecodeLength[byte], len) << byte;
      }
    }
    EXPECT_EQ(matches, 1) << "the codes form a prefix code covering every byte: " << byte;
    // Counts bytes, not codes: a code of length L covers 2^(8-L) bytes. The 48 bytes of length 4
    // therefore stand for three codes, and the six counts add up to 256.
    ++perLength[TLZH::DecodeLength[byte]];
  }
  EXPECT_EQ((std::vector<int>(perLength + 3, perLength + 9)), (std::vector<int>{32, 48, 64, 48, 48, 16}));
}

TEST(LZH, HandBuiltStreamsOfOneSymbolFromTheInitialTree) {
  // Every literal as the first symbol.
  for (int c = 0; c < 256; ++c) {
    // The tree changes after each symbol, so InitialCode holds only for the first one. Each
    // literal gets a fresh decoder.
    const auto out = Decode(1, BitsToBytes(InitialCode(c)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c) << "literal " << c << " code " << InitialCode(c);
  }
  EXPECT_EQ(InitialCode('A'), "111001101");

  struct Case {
    int length;
    std::string position;  // the position's code: upper bits' code, then six bits
    uint32_t size;
    std::string expected;
  } cases[] = {
      // Position 0 repeats the byte before the start, a preset space, also overlapping.
      {5, "000" + SixBits(0), 5, "     "},
      // Upper bits 1 ("0010"), low 5: back into the preset spaces.
      {3, "0010" + SixBits(5), 3, "   "},
      // Position 4039 (upper 63: "11111111", low 7) starts at ring index 4092: the four
      // unwritten bytes there, then the index wraps to the spaces at 0. A truncating
      // mod would index at -4.
      {60, "11111111" + SixBits(7), 60, std::string(4, '\0') + std::string(56, ' ')},
      // A match longer than what is left stops at the unpacked size.
      {60, "000" + SixBits(0), 7, "       "},
  };
  for (const Case& c : cases) {
    // Symbols from 256 up are match lengths starting at 3, so length 3 is symbol 256 and length 60
    // is symbol 313, the last one.
    const auto out = Decode(c.size, BitsToBytes(InitialCode(253 + c.length) + c.position));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << "length " << c.length << " " << c.position;
  }
}

TEST(LZH, TheAdaptiveTreeStaysAHuffmanTreeThroughUpdatesAndRescaling) {
  TLZH::THuffTree tree;
  tree.StartHuff();
  std::mt19937 rng(7);
  // Skewed symbols, and more than 0x8000 of them so that the tree is rebuilt.
  for (int n = 0; n < 70000; ++n) {
    // Three quarters of the symbols come from the first eight, which pushes those leaves up the
    // tree; the rest are spread over the whole alphabet.
    const int c = (rng() % 4 == 0) ? int(rng() % TLZH::CharCount) : int(rng() % 8);
    tree.Update(c);
    // Checking the whole tree after each update would be slow, so it is done at multiples of 9973
    // and after the last update.
    if (n % 9973 != 0 && n != 69999) continue;
    // Nodes must stay in order of frequency, because an update finds a node's new place by this
    // order.
    for (int i = 0; i < TLZH::Root; ++i) ASSERT_LE(tree.Freq[i], tree.Freq[i + 1]) << "sorted, after " << n;
    for (int i = 0; i < TLZH::TreeSize; ++i) {
      const int s = tree.Son[i];
      // A Son value of TreeSize or more marks a leaf and carries its symbol. Below that it is the
      // first of two children that lie side by side, s and s + 1. Prnt is indexed by the same
      // values, so it has entries for leaves as well as nodes.
      if (s >= TLZH::TreeSize) {
        ASSERT_EQ(tree.Prnt[s], i) << "leaf " << s - TLZH::TreeSize;
      } else {
        ASSERT_EQ(tree.Freq[i], tree.Freq[s] + tree.Freq[s + 1]) << "sum at node " << i;
        ASSERT_EQ(tree.Prnt[s], i);
        ASSERT_EQ(tree.Prnt[s + 1], i);
      }
    }
    // The root's frequency is the sum over all leaves, so this bound shows that rescaling took
    // place in time.
    ASSERT_LE(tree.Freq[TLZH::Root], TLZH::MaxFreq);
  }
}

TEST(LZH, RefusesALyingSizeAndAStreamThatEndsEarly) {
  const auto data = Sample(1, 20000, 3);
  const auto packed = PackLzhuf(data);
  EXPECT_THROW(Decode(TLZH::MaxUnpackedSize + 1, packed), ElzhException);
  EXPECT_THROW(Decode(TLZH::MaxUnpackedSize, {}), ElzhException) << "at the cap, an empty stream fails at once";
}

TEST(LZH, AStreamCutShortIsAnErrorNotZeros) {
  const auto data = Sample(1, 20000, 3);
  const auto packed = PackLzhuf(data);
  // Cuts to nothing, to one byte, to half, and by just the last byte, so even the smallest loss
  // must be noticed.
  for (size_t keep : {size_t(0), size_t(1), packed.size() / 2, packed.size() - 1}) {
    std::vector<uint8_t> cut(packed.begin(), packed.begin() + keep);
    EXPECT_THROW(Decode(uint32_t(data.size()), cut), ElzhException) << keep;
  }
  // The same stream decodes when whole, which shows that the cuts alone caused the errors above.
  EXPECT_EQ(Decode(uint32_t(data.size()), packed), data);
  EXPECT_THROW(Decode(uint32_t(data.size()) + 100, packed), ElzhException) << "a size larger than the stream";
}

// ---- The reader

namespace {

// Collects the text of message boxes and answers each with IDOK, so a test can check a warning
// without anyone to close it. The installed handler holds a pointer to this object, so the object
// must stay where it was built until its destructor puts the previous handler back.
class CapturedBoxes {
 public:
  CapturedBoxes() {
    FPrevious = SetMessageBoxHandler([this](const std::string& text, const std::string&, UINT) {
      texts.push_back(text);
      return IDOK;
    });
  }
  ~CapturedBoxes() { SetMessageBoxHandler(FPrevious); }
  std::vector<std::string> texts;

 private:
  TMessageBoxHandler FPrevious;
};

// Packs a raw image and returns whether the reader accepted it, so a test can damage the image and
// still give the decoder a valid stream.
bool Load(TSkinReader& reader, const std::vector<uint8_t>& image) {
  auto archive = StreamOf(PackSkinArchive(image));
  return reader.LoadFromStream(*archive);
}

std::string Extract(TSkinReader& reader, const std::string& name) {
  TOwned<TMemoryStream> target(new TMemoryStream);
  // Old content makes it visible if extraction appends to the target or leaves it alone. The
  // target must also come back rewound to its start.
  target->WriteBuffer("old", 3);
  reader.ExtractFile(name, *target);
  EXPECT_EQ(target->GetPosition(), 0);
  return TextOf(*target);
}

}  // namespace

TEST(SkinReader, SplitsTheNameListAsLinesAndServesFilesByName) {
  struct Case {
    const char* what;
    std::string names;
    std::vector<uint32_t> sizes;
    std::string bodies;
    std::vector<std::string> expectedNames;
  } cases[] = {
      {"CR LF at the end adds no name", "Skin.INI\r\nTop.BMP\r\n", {2, 3}, "abXYZ", {"skin.ini", "top.bmp"}},
      {"an empty middle line is a file", "a.ini\r\n\r\nb.bmp", {1, 2, 3}, "a--bbb", {"a.ini", "", "b.bmp"}},
      {"lone CR and lone LF", "a.ini\rb.bmp\nc.bmp", {1, 1, 1}, "abc", {"a.ini", "b.bmp", "c.bmp"}},
      {"no files", "", {}, "", {}},
  };
  // The cases pair sizes with names by position, so a line split wrongly shifts each later file or
  // leaves the counts unequal.
  for (const Case& c : cases) {
    TOwned<TSkinReader> reader(NewObject<TSkinReader>());
    ASSERT_TRUE(Load(*reader, RawImage(c.names, c.sizes, c.bodies))) << c.what;
    std::vector<std::string> names;
    for (int i = 0; i < reader->GetFileCount(); ++i) names.push_back(reader->GetFileName(i));
    EXPECT_EQ(names, c.expectedNames) << c.what;
  }

  TOwned<TSkinReader> reader(NewObject<TSkinReader>());
  // Bodies follow one another in list order. Sizes 1, 2 and 3 put the files at offsets 0, 1 and 3,
  // so b.bmp is "bbb" and the trailing text belongs to no file.
  ASSERT_TRUE(Load(*reader, RawImage("a.ini\r\n\r\nb.bmp", {1, 2, 3}, "a--bbb and junk after the data")));
  EXPECT_EQ(Extract(*reader, "B.Bmp"), "bbb") << "any case";
  EXPECT_EQ(Extract(*reader, ""), "--") << "the empty line's file";
  EXPECT_EQ(Extract(*reader, "missing.bmp"), "") << "emptied, not left as it was";
}

TEST(SkinReader, FindsTheFirstNameContainingAPart) {
  TOwned<TSkinReader> reader(NewObject<TSkinReader>());
  ASSERT_TRUE(Load(*reader, RawImage("top.bmp\r\nX.INI.bak\r\nskin.ini", {1, 2, 3}, "tbbiii")));
  TOwned<TMemoryStream> target(new TMemoryStream);
  std::string found = "unchanged";
  // The part may stand anywhere in a name, so the second entry wins over skin.ini. Its body starts
  // after the one byte of top.bmp.
  reader->ExtractFileByPart(".ini", *target, found);
  EXPECT_EQ(found, "x.ini.bak");
  EXPECT_EQ(TextOf(*target), "bb");
  found = "unchanged";
  reader->ExtractFileByPart(".INI", *target, found);
  EXPECT_EQ(found, "unchanged") << "the part is compared as given, names are lower case";
  EXPECT_EQ(target->GetSize(), 0);
}

TEST(SkinReader, AnOlderVersionIsReportedAndRefused) {
  // Must exist before the load, or the warning would go to the previous handler.
  CapturedBoxes boxes;
  TOwned<TSkinReader> reader(NewObject<TSkinReader>());
  EXPECT_FALSE(Load(*reader, RawImage("a.ini", {1}, "a", 19999)));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "This is Older Skin File\rPlease update to new version !");
  EXPECT_EQ(reader->GetFileCount(), 0);
}

TEST(SkinReader, RefusesHeadersNamesAndSizesThatDoNotFitTheData) {
  // Overwrites bytes 4 to 7 of the image, the length of the name list, lowest byte first: 1000 is
  // stored as E8 03 00 00.
  auto withLength = [](std::vector<uint8_t> image, uint32_t length) {
    for (int i = 0; i < 4; ++i) image[4 + i] = uint8_t(length >> (8 * i));
    return image;
  };
  // The last case needs each size checked against the data left: 0x7FFFFFFF twice adds up to
  // 0xFFFFFFFE, which is -2 as a signed 32-bit number and would pass a plain comparison of the
  // sum.
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"shorter than the header", {0x20, 0x4E, 0, 0, 5, 0}},
      {"a name list longer than the image", withLength(RawImage("a.ini", {1}, "a"), 1000)},
      {"a negative name list length", withLength(RawImage("a.ini", {1}, "a"), 0xFFFFFFF0u)},
      {"more names than sizes", RawImage("a.ini\r\nb\r\nc\r\nd", {1}, "")},
      {"a negative size", RawImage("a.ini\r\nb.bmp", {1, 0x80000000u}, "ab")},
      {"sizes beyond the data", RawImage("a.ini\r\nb.bmp", {1, 5}, "abcd")},
      {"sizes whose sum wraps", RawImage("a.ini\r\nb.bmp", {0x7FFFFFFFu, 0x7FFFFFFFu}, "ab")},
  };
  for (const Case& c : cases) {
    TOwned<TSkinReader> reader(NewObject<TSkinReader>());
    EXPECT_FALSE(Load(*reader, c.image)) << c.what;
    // A refused image must leave no partly built index behind.
    EXPECT_EQ(reader->GetFileCount(), 0) << c.what;
  }
  // Here the image is valid and the packed stream is damaged, so the decoder's failure has to come
  // out of the load as false, not as an exception.
  std::vector<uint8_t> truncated = PackSkinArchive(RawImage("a.ini", {3000}, std::string(3000, 'x')));
  truncated.resize(truncated.size() / 2);
  TOwned<TSkinReader> reader(NewObject<TSkinReader>());
  auto archive = StreamOf(truncated);
  EXPECT_FALSE(reader->LoadFromStream(*archive)) << "a stream cut in half";
  auto tooShort = StreamOf({1, 2});
  EXPECT_FALSE(reader->LoadFromStream(*tooShort)) << "no size";
}

TEST(SkinPacker, WritesLowerCaseUniqueNamesWithTheIniFirst) {
  const std::vector<TSkinPackFile> good = {{"Skin.INI", {'x'}}, {"Top.bmp", {1, 2}}};
  const auto image = BuildSkinImage(good);
  TOwned<TSkinReader> reader(NewObject<TSkinReader>());
  ASSERT_TRUE(Load(*reader, image));
  EXPECT_EQ(reader->GetFileName(0), "skin.ini");
  EXPECT_EQ(Extract(*reader, "TOP.BMP"), std::string("\1\2", 2));

  // Each list breaks one rule: the ini is not first, a second name contains ".ini", two names
  // differ only in case, a name has a folder, or a name is empty.
  const std::vector<std::vector<TSkinPackFile>> bad = {
      {{"top.bmp", {}}, {"skin.ini", {}}},
      {{"skin.ini", {}}, {"x.ini.bmp", {}}},
      {{"skin.ini", {}}, {"a.bmp", {}}, {"A.BMP", {}}},
      {{"skin.ini", {}}, {"dir\\a.bmp", {}}},
      {{"skin.ini", {}}, {"", {}}},
  };
  for (const auto& files : bad) EXPECT_THROW(BuildSkinImage(files), std::invalid_argument) << files.back().Name;
  std::vector<TSkinPackFile> many = {{"skin.ini", {}}};
  // With skin.ini this makes 1002 files, which is refused. Removing one leaves 1001, the largest
  // count accepted.
  for (int i = 1; i <= 1001; ++i) many.push_back({"f" + std::to_string(i) + ".bmp", {}});
  EXPECT_THROW(BuildSkinImage(many), std::invalid_argument);
  many.pop_back();
  EXPECT_NO_THROW(BuildSkinImage(many));
}

TEST(SkinReader, EveryArchiveTheBuildPacksHoldsItsFilesByteForByte) {
  for (const std::string& skin : BuiltSkins()) {
    TOwned<TMemoryStream> archive(new TMemoryStream);
    archive->LoadFromFile(SkinPath(skin + ".skn"));
    TOwned<TSkinReader> reader(NewObject<TSkinReader>());
    ASSERT_TRUE(reader->LoadFromStream(*archive)) << skin;
    const auto listed = ReadFileBytes(SkinPath(skin + "/files.txt"));
    const std::string manifest(listed.begin(), listed.end());
    ASSERT_EQ(reader->GetFileName(0), "skin.ini") << skin;
    int files = 0;
    // Takes only lines that end in a newline; a last name without one would not be extracted or
    // counted.
    for (size_t start = 0, end; (end = manifest.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string name = manifest.substr(start, end - start);
      TOwned<TMemoryStream> body(new TMemoryStream);
      reader->ExtractFile(name, *body);
      EXPECT_TRUE(BytesOf(*body) == ReadFileBytes(SkinPath(skin + "/" + name))) << skin << "/" << name;
      ++files;
    }
    // The loop checks only names in the manifest, so the count is what reveals an extra file in
    // the archive.
    EXPECT_EQ(reader->GetFileCount(), files) << skin;
  }
}
