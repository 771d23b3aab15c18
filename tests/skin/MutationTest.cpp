// Bad skins: mutants of a skin archive and of its INI text either load or are refused
// with the old elements kept; none crashes, hangs or grows the memory without bound.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "../support/Watchdog.h"
#include "SkinFixtures.h"
#include "skin/WinSkinData.h"

using namespace skinfixtures;
using testsupport::PrivateBytes;
using testsupport::TWatchdog;

namespace {

// A small skin: the probe's INI text with some of its pictures.
std::vector<TSkinPackFile> BaseFiles() {
  std::vector<TSkinPackFile> files;
  // skin.ini has to stay first: SetUp takes the INI text from base[0], and the INI tests put their
  // mutated text into files[0].
  for (const char* name : {"skin.ini", "top.bmp", "left.bmp", "combobutton.bmp", "sunkedge.bmp", "extras.bmp",
                           "btnclose.bmp", "button.bmp", "mdicontrols.bmp", "tabs.bmp"})
    files.push_back({name, ReadFileBytes(SkinPath(std::string("probe/") + name))});
  return files;
}

// The source of chance for both test groups. The seed is fixed and std::mt19937 gives the same
// sequence everywhere, so a mutant number names the same mutant on each run as long as no draw is
// added, dropped or moved.
class Mutator {
 public:
  explicit Mutator(uint32_t seed) : FRng(seed) {}
  // Gives 0 for an empty range, without a draw, instead of dividing by zero. A caller that indexes
  // with the result must still make sure its container is not empty.
  size_t Below(size_t n) { return n ? size_t(FRng() % n) : 0; }
  uint32_t Any() { return FRng(); }
  void FlipBits(std::vector<uint8_t>& bytes, int count) {
    // The same bit can be drawn twice and flip back, so count is an upper bound on the bits that
    // end up changed.
    for (int i = 0; i < count && !bytes.empty(); ++i) bytes[Below(bytes.size())] ^= uint8_t(1u << Below(8));
  }
  // Writes v in little-endian order and drops the bytes that would fall past the end, so the
  // vector never grows. With at two bytes before the end, just the low two bytes of v are stored.
  void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4 && at + size_t(i) < bytes.size(); ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  uint32_t Lie() {
    static const uint32_t lies[] = {0,          1,          3,          16,         1000,       0x7FFF,
                                    0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0,
                                    64u << 20,  (64u << 20) + 1};
    // One draw in three is a fully random number. The others come from the table, because random
    // 32-bit values would hardly ever hit small sizes or the edges of the signed and unsigned
    // ranges.
    return Below(3) == 0 ? Any() : lies[Below(std::size(lies))];
  }

 private:
  std::mt19937 FRng;
};

// Splits at CR LF pairs; a lone '\n' stays inside its line. What follows the last break is added
// even when empty, so the result has at least one element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// Ends the last line with a break too, so Lines followed by Join is not an exact round trip:
// "a\r\n" splits into "a" and "" and comes back as "a\r\n\r\n".
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

std::string MutateIni(Mutator& m, const std::string& ini, int number) {
  std::vector<std::string> lines = Lines(ini);
  // Draws lines until one holds a '='. It would loop forever on a list without one, so it must
  // work on lines that still have their keys; the case that erases lines does not use it.
  auto valueLine = [&]() -> std::string& {
    for (;;) {
      std::string& l = lines[m.Below(lines.size())];
      if (l.find('=') != std::string::npos) return l;
    }
  };
  auto setValue = [&](const std::string& value) {
    std::string& l = valueLine();
    // Keeps the key and its first '='. The line can therefore be drawn again by a later setValue,
    // which then replaces the value set here.
    l = l.substr(0, l.find('=') + 1) + value;
  };
  static const char* const extremes[] = {"-1", "0", "2147483647", "-2147483648", "$FFFFFFFF", "0x7FFFFFFF",
                                         "99999999999", "", "=", "0x", "$", "-0"};
  switch (number % 8) {
    case 0: {
      std::vector<uint8_t> bytes(ini.begin(), ini.end());
      m.FlipBits(bytes, 1 + int(m.Below(8)));
      return std::string(bytes.begin(), bytes.end());
    }
    case 1:
      // The size check leaves at least one line, so Below is not asked for an index into an empty
      // list.
      for (int i = 0, n = 1 + int(m.Below(10)); i < n && lines.size() > 1; ++i)
        lines.erase(lines.begin() + ptrdiff_t(m.Below(lines.size())));
      return Join(lines);
    case 2: {
      std::string text = ini;
      for (int i = 0, n = 1 + int(m.Below(3)); i < n; ++i) text.insert(m.Below(text.size()), 1, '\0');
      return text;
    }
    case 3:
      setValue(std::string(64 * 1024, char('0' + m.Below(10))));
      return Join(lines);
    case 4:
      // Now and then a great many sections: caption buttons and colours by the thousand.
      if (number % 400 == 4) {
        std::string text = ini;
        for (int i = 0; i < 10000; ++i)
          text += (i % 2 ? "[BUTTON" : "[COLOUR") + std::to_string(i) + "]\r\nAction=" + std::to_string(i) +
                  "\r\ncolor=" + std::to_string(i) + " 1 2\r\n";
        return text;
      }
      for (int i = 0; i < 20; ++i) setValue(std::string("1234567890123456789012345678901234567890"));
      return Join(lines);
    case 5:
      for (int i = 0, n = 1 + int(m.Below(12)); i < n; ++i) setValue(extremes[m.Below(std::size(extremes))]);
      return Join(lines);
    case 6:
      for (int i = 0, n = 1 + int(m.Below(4)); i < n; ++i) {
        static const char* const junk[] = {"[", "]", "[]", "=", "==", ";[Personality]", "[ Personality ]", "[[x]]"};
        lines.insert(lines.begin() + ptrdiff_t(m.Below(lines.size())), junk[m.Below(std::size(junk))]);
      }
      return Join(lines);
    default:
      // Pictures named that the archive does not hold, or holds under another extension.
      for (int i = 0, n = 1 + int(m.Below(6)); i < n; ++i) {
        // The line is drawn from those with a '=', whatever its key, so a file name can also land
        // where a number or a colour is read.
        static const char* const names[] = {"missing.bmp", "skin.ini", "top.BMP", "c:\\dir\\top.bmp", "top",
                                            "../top.bmp", ".bmp", "sunkedge.bmp.bmp"};
        setValue(names[m.Below(std::size(names))]);
      }
      return Join(lines);
  }
}

}  // namespace

// Loads mutants into one skin data and checks each: loaded, or refused with the
// elements it had before; a watchdog ends any case that hangs.
class SkinMutants : public ::testing::Test {
 protected:
  void SetUp() override {
    base = BaseFiles();
    image = BuildSkinImage(base);
    archive = PackSkinArchive(image);
    ini.assign(base[0].Data.begin(), base[0].Data.end());
    // The name list starts at byte 16 and its length is read from bytes 4 and 5, low byte first.
    // With 0x60 and 0x00 there, namesEnd is 16 + 96 = 112, where the table of 4-byte sizes begins.
    namesEnd = 16 + size_t(image[4] | image[5] << 8);
    data.reset(NewObject<TSkinData>(nullptr));
    // A good skin goes in first, so that the first refused mutant already has elements to keep and
    // the memory baseline includes a loaded skin.
    ASSERT_TRUE(Load(archive));
    memoryBefore = memoryPeak = PrivateBytes();
  }
  void TearDown() override {
    // Check samples the memory at multiples of 50 only, so one more sample is taken after the last
    // mutant. The peak starts at memoryBefore and never falls, which keeps the unsigned
    // subtraction below from wrapping.
    memoryPeak = std::max(memoryPeak, PrivateBytes());
    EXPECT_LT(memoryPeak - memoryBefore, size_t(300) << 20) << "peak private bytes above the start";
    EXPECT_TRUE(Load(archive)) << "and the original still loads";
  }

  bool Load(const std::vector<uint8_t>& bytes) {
    // The same data object takes one mutant after another, so the previous archive must go before
    // the next is written. A mutant cut to nothing skips the write, and LoadSkin then meets an
    // empty archive.
    data->GetArchive()->Clear();
    if (!bytes.empty()) data->GetArchive()->WriteBuffer(bytes.data(), int32_t(bytes.size()));
    return data->LoadSkin();
  }

  void Check(int number, const std::vector<uint8_t>& mutant) {
    watchdog.Start(number);
    // The address shows whether a refusal swapped the elements for another object; the copied name
    // shows whether the same object was changed in place.
    const TSkinElements* before = &data->GetElements();
    const std::string nameBefore = before->SkinName;
    if (Load(mutant)) {
      ++loaded;
      EXPECT_TRUE(data->GetSkinLoaded()) << number;
    } else {
      ++refused;
      EXPECT_EQ(&data->GetElements(), before) << "mutant " << number << " changed the elements it refused";
      EXPECT_EQ(data->GetElements().SkinName, nameBefore) << number;
    }
    if (number % 50 == 0) memoryPeak = std::max(memoryPeak, PrivateBytes());
  }

  std::vector<TSkinPackFile> base;
  std::vector<uint8_t> image, archive;
  std::string ini;
  size_t namesEnd = 0;
  TOwned<TSkinData> data;
  size_t memoryBefore = 0, memoryPeak = 0;
  int loaded = 0, refused = 0;
  TWatchdog watchdog{30000};
  // Each test gets a new fixture and with it this generator at its first draw, which is how the
  // four INI parts arrive at identical texts.
  Mutator m{20261212};
};

TEST_F(SkinMutants, ArchivesBitFlippedCutOrLyingAboutTheirSizes) {
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> mutant = archive;
    switch (i % 6) {
      case 0: m.FlipBits(mutant, 1 + int(m.Below(4))); break;
      // Below stays under the size, so at least one byte is cut, and at times the whole archive.
      case 1: mutant.resize(m.Below(mutant.size())); break;
      case 2: m.Put32(mutant, 0, m.Lie()); break;
      case 3: {  // the name list's length
        // The lie goes into the image before it is packed, so the archive around it is well formed
        // and the false length is met after unpacking.
        std::vector<uint8_t> img = image;
        m.Put32(img, 4, m.Lie());
        mutant = PackSkinArchive(img);
        break;
      }
      case 4: {  // a size, or a line break more or less in the names
        std::vector<uint8_t> img = image;
        if (m.Below(2)) {
          m.Put32(img, namesEnd + 4 * m.Below(base.size()), m.Lie());
        } else {
          // Overwrites one byte in place, so the list keeps its stated length while the number of
          // names in it may no longer match the number of sizes.
          img[16 + m.Below(namesEnd - 16)] = uint8_t(m.Below(2) ? '\n' : 'x');
        }
        mutant = PackSkinArchive(img);
        break;
      }
      default: {  // the pictures' own headers and bits
        std::vector<uint8_t> img = image;
        // One 4-byte size per file follows the names; with the ten base files the bodies begin 40
        // bytes after namesEnd.
        const size_t bodies = namesEnd + 4 * base.size();
        for (int k = 0, n = 1 + int(m.Below(6)); k < n; ++k) {
          const size_t at = bodies + m.Below(img.size() - bodies);
          if (m.Below(2))
            m.Put32(img, at, m.Lie());
          else
            img[at] = 0;
        }
        mutant = PackSkinArchive(img);
        break;
      }
    }
    Check(i, mutant);
  }
  // Both floors keep the test meaningful: if nearly every mutant were refused, or nearly every one
  // loaded, Check would exercise just one of its two branches.
  EXPECT_GT(loaded, 100) << "flipped bits in the pictures still load";
  EXPECT_GT(refused, 1000);
}

// The 2,000 texts are checked in four parts that run as tests of their own (each load
// takes a while); every part makes all the texts, so that the corpus stays the same.
class SkinIniMutants : public SkinMutants, public ::testing::WithParamInterface<int> {};

TEST_P(SkinIniMutants, IniTextsWithNulsLongLinesManySectionsAndHugeNumbers) {
  constexpr int Parts = 4;
  for (int i = 0; i < 2000; ++i) {
    // Must run before the skip below, since making a text advances the generator. Parts are taken
    // modulo 4 and kinds modulo 8, so part 0 gets kinds 0 and 4, part 1 gets 1 and 5, and so on.
    const std::string text = MutateIni(m, ini, i);
    if (i % Parts != GetParam()) continue;
    std::vector<TSkinPackFile> files = base;
    files[0].Data.assign(text.begin(), text.end());
    // Numbers from 3000 up keep these mutants apart from the 0 to 2999 of the archive test in
    // messages and in the watchdog.
    Check(3000 + i, PackSkinArchive(BuildSkinImage(files)));
  }
  EXPECT_EQ(loaded, 2000 / Parts) << "no text is refused: what cannot be read keeps its default";
}

// The end of Range is exclusive, giving 0 to 3. It has to match Parts in the test, or some texts
// would go unchecked.
INSTANTIATE_TEST_SUITE_P(Parts, SkinIniMutants, ::testing::Range(0, 4));
