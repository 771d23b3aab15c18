// Damaged MPEG files through IsMpegFile, GetMpegFileInfo and a whole decode: bit flips,
// truncation, inserted junk, lying ID3 v2 sizes, Xing headers with absurd frame counts
// and RIFF wrappers with lying sizes. Each file finishes in bounded time and memory, and
// either decodes or fails with the library's own text.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "engine/ZelMPEG.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

// Damages real MPEG files in one of six ways, 400 files per kind, and runs each through the probe,
// the information call and a decode to the end. The test parameter picks the kind and is added to
// the seed, so with the same standard library a kind yields the same files again. Mutate copies
// one of six base files and returns it changed; the test writes it over one file in a temporary
// folder and counts it as decoded or refused. Time, memory and the amount of sound are bounded for
// each file, and the first failure ends the loop.
std::string Fixture(const std::string& Name) {
  return ReadBytes(WindowsPathOfUnix(std::string(SONARWICK_MPEG_FIXTURES) + "/" + Name));
}

// The process's committed memory now and at its most.
SIZE_T CommitNow() {
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  // This is committed private memory, not the working set, so pages trimmed from RAM still count.
  return counters.PagefileUsage;
}

// The peak covers the whole life of the process and never falls.
SIZE_T CommitPeak() {
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakPagefileUsage;
}

// Four groups of seven bits with the top bit of each byte clear, as ID3 v2 stores sizes: 200 is 1
// * 128 + 72 and becomes 00 00 01 48. Bits above the 28th are dropped.
std::string SyncSafe(uint32_t v) {
  return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The values index the names in KindName and go into the seed, so a new kind must be added in the
// same place there and to the suite's list.
enum TMutation { mBitFlips, mTruncate, mInsertJunk, mLyingId3, mAbsurdXing, mLyingRiff };

std::string Mutate(TMutation Kind, const std::vector<std::string>& Bases, std::mt19937& Random) {
  // Yields 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest size.
  auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(Random)); };
  std::string file = Bases[pick(Bases.size())];
  switch (Kind) {
    case mBitFlips:
      // One to sixteen flips; two may hit the same bit and cancel out.
      for (size_t flips = 1 + pick(16); flips > 0; --flips) file[pick(file.size())] ^= char(1 << pick(8));
      break;
    case mTruncate:
      // The new length is 0 to size - 1, so at least one byte goes and the file may end up empty.
      file.resize(pick(file.size()));
      break;
    case mInsertJunk: {
      std::string junk(1 + pick(3000), '\0');
      for (char& c : junk) c = char(Random());
      // Junk that looks like frame syncs now and then.
      for (size_t i = 0; i + 1 < junk.size(); i += 1 + pick(400)) junk[i] = char(0xFF), junk[i + 1] |= char(0xE0);
      // The added 1 lets the junk also land after the last byte.
      file.insert(pick(file.size() + 1), junk);
      break;
    }
    case mLyingId3: {
      // From nothing, through the file's own size and three times that, up to 0x0FFFFFFF, the most
      // that 28 bits hold.
      const uint32_t sizes[] = {0, 1, 9, 100, uint32_t(file.size()), uint32_t(file.size() * 3), 0x0FFFFFFF};
      const uint32_t size = pick(2) ? sizes[pick(std::size(sizes))] : uint32_t(pick(0x0FFFFFFF));
      std::string header = std::string("ID3") + char(3 + pick(2)) + '\0' + char(pick(2) ? 0x10 : 0) + SyncSafe(size);
      // An existing tag keeps its body and gets a new ten-byte header; otherwise the header and up
      // to 63 filler bytes go in front.
      if (file.compare(0, 3, "ID3") == 0) file.replace(0, 10, header);
      else file = header + std::string(pick(64), 'x') + file;
      break;
    }
    case mAbsurdXing: {
      // Counts from the four-byte mark: flags at 4 to 7, frame count at 8, byte count at 12. A
      // base with neither mark is returned unchanged.
      size_t at = file.find("Xing");
      if (at == std::string::npos) at = file.find("Info");
      if (at != std::string::npos && at + 16 <= file.size()) {
        const uint32_t counts[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000000, uint32_t(Random())};
        file[at + 7] |= 0x0F;  // frames, bytes, TOC and quality present
        file.replace(at + 8, 4, Be32(counts[pick(std::size(counts))]));
        file.replace(at + 12, 4, Be32(counts[pick(std::size(counts))]));
        if (pick(2)) file[at + 16 + pick(100)] = char(Random());
      }
      break;
    }
    case mLyingRiff: {
      const uint16_t tag = pick(2) ? 0x55 : 0x50;
      const uint32_t lies[] = {0, 1, uint32_t(file.size() / 2), uint32_t(file.size() + 1), 0x7FFFFFFF, 0xFFFFFFFF};
      const std::string fmt = Chunk("fmt ", FmtBody(tag, 2, 44100, 16000, 1, 0) + Le16(0));
      std::string data = "data" + Le32(lies[pick(std::size(lies))]) + file;
      // Widened to 64 bits, so that the lie 0xFFFFFFFF stays 4294967295 and does not turn into the
      // -1 of the other branch.
      file = Riff(fmt + data, pick(2) ? -1 : int64_t(lies[pick(std::size(lies))]));
      break;
    }
  }
  return file;
}

class MpegMutation : public ::testing::TestWithParam<TMutation> {};

TEST_P(MpegMutation, EachFileEndsInTimeAndMemoryAndDecodesOrFailsWithTheLibrarysText) {
  InitApplication();
  std::vector<std::string> boxes;
  const TMessageBoxHandler old = SetMessageBoxHandler([&](const std::string& Text, const std::string&, UINT) {
    boxes.push_back(Text);
    return IDOK;
  });
  ASSERT_TRUE(LoadMpegDll());
  const std::vector<std::string> bases = {Fixture("mono22050.mp3"), Fixture("tagged.mp3"), Fixture("vbr.mp3"),
                                          Fixture("layer2.mp2"),    Fixture("free.mp3"),   Fixture("rate8000.mp3")};
  // Every text the library has: its own codes and the decoding library's.
  std::set<std::string> texts;
  // Collected up front, so that a message from anywhere else is caught as a failure.
  for (int32_t code = 1; code < mpegErrDecoder + 100; ++code) texts.insert(MpegErrorText(code));
  TFolder folder;
  const std::string name = folder / "mutant.mp3";
  std::mt19937 random(1234u + unsigned(GetParam()));
  std::vector<uint8_t> buffer(32768);
  const SIZE_T commitBefore = CommitNow(), peakBefore = CommitPeak();
  int decoded = 0, refused = 0;
  const int files = 400;
  for (int i = 0; i < files; ++i) {
    const std::string bytes = Mutate(GetParam(), bases, random);
    SCOPED_TRACE("file " + std::to_string(i) + " of " + std::to_string(bytes.size()) + " bytes");
    WriteBytes(name, bytes);
    // The memory limit counts from here: 64 MiB plus 64 bytes for each byte of the file.
    const SIZE_T commitAtStart = CommitNow();
    const DWORD start = GetTickCount();
    const bool mpeg = IsMpegFile(name);
    TMpegFileInfo info{};
    // The result is ignored: a damaged file may give information or not, but the full scan has to
    // come back.
    GetMpegFileInfo(name, info, true);
    int64_t pcm = 0;
    bool attached = false;
    try {
      TOwned<TZelMpeg> decoder(NewObject<TZelMpeg>(false));
      decoder->SetFileName(name);
      // Reached only if the name was accepted, which separates a refusal on attaching from a
      // failure while opening or reading.
      attached = true;
      decoder->OpenFile();
      for (int32_t n; (n = decoder->ReadData(buffer.data(), int32_t(buffer.size()))) > 0;) {
        pcm += n;
        // Stops a decoder that never reaches an end: a file of 10,000 bytes may give at most
        // 2,000,000 + 1,048,576 bytes.
        ASSERT_LE(pcm, int64_t(200) * int64_t(bytes.size()) + (1 << 20)) << "more sound than such a file holds";
      }
      ++decoded;
    } catch (const EZelMpegError& e) {
      EXPECT_EQ(texts.count(e.Message), 1u) << e.Message;
      ++refused;
    }
    // Only a wave file's format tag makes a file MPEG audio without the decoder's word.
    if (bytes.compare(0, 4, "RIFF") != 0) {
      EXPECT_EQ(mpeg, attached);
    }
    EXPECT_LT(GetTickCount() - start, DWORD(3000)) << "one file within its time";
    EXPECT_LT(CommitPeak(), std::max(peakBefore, commitAtStart + (64u << 20) + 64 * bytes.size()))
        << "memory bound to the file's size";
    if (HasFailure()) break;
  }
  // Sixteen MiB of slack for the heap over all 400 files; a leak of a buffer per file would add up
  // beyond it.
  EXPECT_LT(CommitNow(), commitBefore + (16u << 20)) << "nothing kept";
  EXPECT_EQ(decoded + refused, files);
  EXPECT_TRUE(boxes.empty());
  SetMessageBoxHandler(old);
  RecordProperty("decoded", decoded);
  RecordProperty("refused", refused);
}

// Names a suite instance; the framework accepts only letters, digits and underscores here.
std::string KindName(const ::testing::TestParamInfo<TMutation>& Info) {
  const char* names[] = {"BitFlips", "Truncation", "InsertedJunk", "LyingId3v2", "AbsurdXing", "LyingRiff"};
  return names[Info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, MpegMutation,
                         ::testing::Values(mBitFlips, mTruncate, mInsertJunk, mLyingId3, mAbsurdXing, mLyingRiff),
                         KindName);

}  // namespace
