// The ACM binding and the conversion chain: conversions through the real msacm32, and
// the path choices and held-back bytes through a replacement ACM.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/ZelACM.h"
#include "engine/ZelACMSup.h"
#include "../support/FakeACM.h"
#include "../support/Tone.h"
#include "../support/UnixProcess.h"

namespace {

// Builds a PCM header whose derived fields follow from the arguments: 16 bits, 2 channels at 44100
// Hz give a block of 2 * 16 / 8 = 4 bytes and 176400 bytes a second. cbSize stays 0 from the value
// initialisation.
WAVEFORMATEX Pcm(int bits, int channels, int rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = DWORD(rate);
  f.wBitsPerSample = WORD(bits);
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

// Builds a bare header for a coded format. The codec's extra record is left out (cbSize stays 0)
// and the byte rate is nominal, half the sample rate whatever the channels, so it suits only the
// replacement ACM, which compares and copies.
WAVEFORMATEX Coded(WORD tag, int channels, int rate, int blockAlign) {
  WAVEFORMATEX f{};
  f.wFormatTag = tag;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = DWORD(rate);
  f.wBitsPerSample = 4;
  f.nBlockAlign = WORD(blockAlign);
  f.nAvgBytesPerSec = DWORD(rate / 2);
  return f;
}

// Runs Source through Chain in pieces of Piece bytes, then the end; everything produced.
std::vector<uint8_t> ConvertAll(PZelACMChain Chain, const std::vector<uint8_t>& Source, int Piece) {
  std::vector<uint8_t> out;
  size_t at = 0;
  while (at < Source.size()) {
    const int n = int(std::min<size_t>(size_t(Piece), Source.size() - at));
    // Piece must not exceed the chain's block size, since the copy goes straight into its input
    // buffer.
    std::memcpy(Chain->InputBuffer, Source.data() + at, size_t(n));
    at += size_t(n);
    // The piece that empties Source goes through the End call, so bytes the stages still hold come
    // out. 11025 bytes in pieces of 1000 make eleven ordinary calls and an End call with 25. An
    // empty Source makes no call at all.
    const int32_t got = at < Source.size() ? ACMConvertChain(Chain, n) : ACMConvertChainEnd(Chain, n);
    EXPECT_GE(got, 0);
    // EXPECT_GE only records the failure, so the loop has to stop here before a negative count is
    // used as a length.
    if (got < 0) break;
    // Copied out before the next turn: in a chain without stages LastOutput is the input buffer
    // itself, which the next piece overwrites.
    out.insert(out.end(), Chain->LastOutput, Chain->LastOutput + got);
  }
  return out;
}

// Reinterprets bytes as 16-bit samples in the machine's byte order. An odd last byte is dropped by
// the division, and the copy avoids any alignment demand on the byte vector.
std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// ---- The real msacm32 ----------------------------------------------------------------
TEST(ACMBinding, BindsTheSystemsACMByNameAndNothingWithoutOne) {
  InitZelACM();
  EXPECT_TRUE(ACMPresent());
  // The high word holds the major version in its upper byte and the minor in its lower, so 0x0200
  // stands for 2.00.
  EXPECT_GE(HIWORD(ACMVersion()), 0x0200);
  EXPECT_TRUE(ACMUsable());
  EXPECT_NE(ACM().acmStreamConvert, nullptr);
  EXPECT_NE(ACM().acmFormatDetailsA, nullptr);

  // Binding again to a library that does not exist must also clear the function pointers of the
  // previous binding, which the acmStreamOpen check below shows.
  InitZelACM("NoSuchACM.DLL");
  EXPECT_FALSE(ACMPresent());
  EXPECT_EQ(ACM().acmStreamOpen, nullptr);
  const WAVEFORMATEX f = Pcm(16, 2, 44100);
  EXPECT_FALSE(ACMCanConvert(&f, &f, false)) << "no ACM: not even an equal format";
  EXPECT_EQ(ACMCreateChain(&f, &f, nullptr, false, 4096), nullptr);

  InitZelACM("kernel32.dll");  // a library, but no ACM in it: released again
  EXPECT_FALSE(ACMPresent());
  // The binding is shared by the whole process, so the test ends with the system's ACM bound
  // again.
  InitZelACM();
  EXPECT_TRUE(ACMUsable());
}

TEST(ACMChain, ConvertsPCMRateBitsAndChannelsWithTheSystemsACM) {
  InitZelACM();
  // 1 kHz, 8-bit mono 11025 Hz to 16-bit stereo 44100 Hz.
  const WAVEFORMATEX src = Pcm(8, 1, 11025), dst = Pcm(16, 2, 44100);
  std::vector<uint8_t> tone(11025);
  // One second of tone. 8-bit PCM is unsigned around 128, so an amplitude of 63 keeps the samples
  // between 65 and 191.
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = uint8_t(128 + std::lround(63 * std::sin(2 * std::numbers::pi * 1000 * double(i) / 11025)));
  ASSERT_TRUE(ACMCanConvert(&src, &dst, true));
  PZelACMChain chain = ACMCreateChain(&src, &dst, nullptr, false, 1000);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->BlockSize, 1000);
  EXPECT_TRUE(chain->OwnsInput);
  const std::vector<uint8_t> out = ConvertAll(chain, tone, 1000);
  ACMFreeChain(chain);
  EXPECT_EQ(chain, nullptr);
  // 11025 bytes become 44100 frames of 4 bytes, 176400 in all. The margin of 64 bytes allows the
  // rate converter 16 frames at the ends.
  EXPECT_NEAR(double(out.size()), 16.0 * tone.size(), 64) << "four times the frames, four times the bytes each";
  const auto measured = testsupport::MeasureTone(AsSamples(out), 2, 1, 44100);
  EXPECT_NEAR(measured.frequency, 1000, 5);
  // An amplitude of 63 out of 128 is about -6.2 dBFS, and the conversion must keep that level.
  EXPECT_NEAR(measured.levelDbfs, 20 * std::log10(63.0 / 128), 0.6);
}

// A wave file's format and data, read with mmio.
struct WaveData {
  std::vector<uint8_t> Format;
  std::vector<uint8_t> Data;
  // Valid only once a format was read, and only until Format is changed. ReadWave fills Data after
  // Format, so a test that finds Data not empty may call this.
  const WAVEFORMATEX* Fmt() const { return reinterpret_cast<const WAVEFORMATEX*>(Format.data()); }
};

// Returns as much as it could read: both vectors are empty when the file cannot be opened or has
// no fmt chunk, and Data alone is empty when no data chunk follows. Callers check Data instead of
// an error code.
WaveData ReadWave(const std::string& path) {
  WaveData w;
  HMMIO h = mmioOpenA(const_cast<char*>(path.c_str()), nullptr, MMIO_READ);
  if (!h) return w;
  MMCKINFO riff{}, chunk{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == 0) {
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK) == 0) {
      // A plain PCM fmt chunk has 16 bytes and no cbSize. Padding with zeros to the full structure
      // makes cbSize read as 0 instead of lying past the end of the vector.
      w.Format.assign(std::max<size_t>(chunk.cksize, sizeof(WAVEFORMATEX)), 0);
      mmioRead(h, reinterpret_cast<HPSTR>(w.Format.data()), LONG(chunk.cksize));
      // Leaves the fmt chunk, so that the search for the data chunk starts at the next chunk
      // header and not inside the format.
      mmioAscend(h, &chunk, 0);
      chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
      if (mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK) == 0) {
        w.Data.resize(chunk.cksize);
        mmioRead(h, reinterpret_cast<HPSTR>(w.Data.data()), LONG(chunk.cksize));
      }
    }
  }
  mmioClose(h, 0);
  return w;
}

TEST(ACMChain, DecodesADPCMFilesToPCMWithTheSystemsACM) {
  InitZelACM();
  struct Case {
    const char* encoding;
    WORD tag;
  } cases[] = {{"ima-adpcm", WAVE_FORMAT_IMA_ADPCM}, {"ms-adpcm", WAVE_FORMAT_ADPCM}};
  const WAVEFORMATEX dst = Pcm(16, 2, 44100);
  for (const Case& c : cases) {
    // The process id keeps test runs at the same time from sharing a file.
    const std::string unixPath =
        testsupport::UnixTempPath("acm-" + std::to_string(GetCurrentProcessId()) + "-" + c.encoding + ".wav");
    // Half a second of 440 Hz at -6 dBFS, mono 22050 Hz.
    ASSERT_EQ(testsupport::RunUnix("sox -q -n -r 22050 -c 1 -e " + std::string(c.encoding) + " " + unixPath +
                                   " synth 0.5 sine 440 vol 0.5"),
              0);
    const WaveData wave = ReadWave(testsupport::WindowsPathOfUnix(unixPath));
    // Removed before the assertions, so that a failing one leaves no file behind.
    testsupport::RunUnix("rm -f " + unixPath);
    ASSERT_FALSE(wave.Data.empty()) << c.encoding;
    ASSERT_EQ(wave.Fmt()->wFormatTag, c.tag);

    WAVEFORMATEX pcm{};
    ASSERT_TRUE(ACMSuggestPCMFormat(wave.Fmt(), &pcm)) << c.encoding;
    EXPECT_EQ(pcm.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(pcm.nSamplesPerSec, 22050u);

    // The decoders give PCM at the file's own rate and channels: two stages.
    PZelACMChain chain = ACMCreateChain(wave.Fmt(), &dst, nullptr, false, 5000);
    ASSERT_NE(chain, nullptr) << c.encoding;
    EXPECT_EQ(chain->Stages.size(), 2u) << c.encoding;
    const int align = wave.Fmt()->nBlockAlign;
    // The division rounds down: with blocks of 512 bytes, 5000 would become 9 * 512 = 4608.
    EXPECT_EQ(chain->BlockSize, align * (5000 / align)) << "whole source blocks";
    const std::vector<uint8_t> out = ConvertAll(chain, wave.Data, chain->BlockSize);
    ACMFreeChain(chain);
    const double seconds = double(out.size()) / dst.nAvgBytesPerSec;
    EXPECT_NEAR(seconds, 0.55, 0.06) << c.encoding << ": half a second, and the last block padded";
    const auto measured = testsupport::MeasureTone(AsSamples(out), 2, 0, 44100);
    EXPECT_NEAR(measured.frequency, 440, 3) << c.encoding;
    EXPECT_NEAR(measured.levelDbfs, -6.0, 1.0) << c.encoding;
  }
}

// ---- A replacement ACM ---------------------------------------------------------------
// A driver whose acceptances and suggestions a test sets, and whose "codec" copies whole
// source blocks (so what comes out must be exactly what went in, in order).
using testsupport::FakeACM;
using testsupport::gFake;

class FakeACMTest : public ::testing::Test {
 protected:
  // Must stand before binding, which takes a reference to it. Members are built in order and
  // destroyed in reverse, so the fake outlives the binding.
  FakeACM fake;
  testsupport::TFakeACMBinding binding{fake};
};

// Ignores the tag and the bits, so the acceptance rules below can state those separately.
bool SameRateAndChannels(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec;
}

TEST_F(FakeACMTest, EqualFormatsNeedNoConversionAndNoQuestion) {
  fake.Accepts = [](const WAVEFORMATEX&, const WAVEFORMATEX&) { return true; };
  WAVEFORMATEX a = Pcm(16, 2, 44100), b = a;
  b.nAvgBytesPerSec = 1;  // not one of the compared fields
  EXPECT_FALSE(ACMFormatsDiffer(&a, &b));
  EXPECT_TRUE(ACMFormatsDiffer(&a, nullptr));
  EXPECT_TRUE(ACMCanConvert(&a, &b, true));
  EXPECT_EQ(fake.Queries, 0);
  PZelACMChain chain = ACMCreateChain(&a, &b, nullptr, true, 4096);
  ASSERT_NE(chain, nullptr);
  // A chain without stages means "nothing to convert" and differs from a null chain, which means
  // "no path".
  EXPECT_TRUE(chain->Stages.empty());
  EXPECT_EQ(ACMConvertChain(chain, 4096), 4096) << "the input passes through";
  EXPECT_EQ(chain->LastOutput, chain->InputBuffer);
  ACMFreeChain(chain);

  // The high word 0x01ff lies just under 0x0200. The version is judged before the formats are
  // compared, so even equal formats are refused now.
  ReplaceACMFunctions(ACM(), 0x01ff0000);  // an ACM older than 2.00
  EXPECT_FALSE(ACMCanConvert(&a, &b, true));
  EXPECT_EQ(ACMCreateChain(&a, &b, nullptr, true, 4096), nullptr);
}

TEST_F(FakeACMTest, ChoosesThePathThroughTheFormatsTheACMSuggests) {
  const WAVEFORMATEX ima = Coded(WAVE_FORMAT_IMA_ADPCM, 1, 22050, 512);
  struct Case {
    const char* what;
    std::function<bool(const WAVEFORMATEX&, const WAVEFORMATEX&)> accepts;
    WAVEFORMATEX src, dst;
    std::vector<WAVEFORMATEX> through;  // the formats after the source; empty: no path
  } cases[] = {
      {"only the bits differ and the ACM refuses: no way round",
       [](auto& s, auto& d) { return s.wBitsPerSample == d.wBitsPerSample; }, Pcm(8, 1, 11025), Pcm(16, 1, 11025),
       {}},
      {"direct when accepted", [](auto&, auto&) { return true; }, Pcm(8, 1, 11025), Pcm(16, 2, 44100),
       {Pcm(16, 2, 44100)}},
      {"PCM: rate and channels first, then the bits",
       [](auto& s, auto& d) { return s.wBitsPerSample == d.wBitsPerSample || SameRateAndChannels(s, d); },
       Pcm(8, 1, 11025), Pcm(16, 2, 44100), {Pcm(8, 2, 44100), Pcm(16, 2, 44100)}},
      {"PCM: the bits switched when the destination will not take the suggestion",
       [](auto& s, auto& d) {
         // The rate and channels step alone would give 8 bits, stereo, 44100 Hz, which this
         // encoder refuses because it wants 16 bits. The chain therefore has to pass through the
         // 16-bit form.
         if (d.wFormatTag == WAVE_FORMAT_IMA_ADPCM) return s.wBitsPerSample == 16 && SameRateAndChannels(s, d);
         return s.wFormatTag == WAVE_FORMAT_PCM && d.wFormatTag == WAVE_FORMAT_PCM;
       },
       Pcm(8, 1, 22050), Coded(WAVE_FORMAT_IMA_ADPCM, 2, 44100, 2048),
       {Pcm(16, 2, 44100), Coded(WAVE_FORMAT_IMA_ADPCM, 2, 44100, 2048)}},
      {"a decoder to its own rate, then PCM to the destination",
       [](auto& s, auto& d) {
         // The direct way from mono 22050 Hz to stereo 44100 Hz is refused here, since the decoder
         // keeps rate and channels. That forces a second, PCM stage.
         if (s.wFormatTag == WAVE_FORMAT_IMA_ADPCM)
           return d.wFormatTag == WAVE_FORMAT_PCM && d.wBitsPerSample == 16 && SameRateAndChannels(s, d);
         return s.wFormatTag == WAVE_FORMAT_PCM && d.wFormatTag == WAVE_FORMAT_PCM;
       },
       ima, Pcm(16, 2, 44100), {Pcm(16, 1, 22050), Pcm(16, 2, 44100)}},
      {"a decoder that cannot reach the destination", [](auto& s, auto&) { return s.wFormatTag == WAVE_FORMAT_PCM; },
       ima, Pcm(16, 2, 44100), {}},
  };
  // The PCM format the fake suggests for a coded source. In the last case its decoder refuses this
  // suggestion too, so no path is left.
  fake.DecodesTo = Pcm(16, 1, 22050);
  for (const Case& c : cases) {
    fake.Accepts = c.accepts;
    // The size check further down covers the question and the creation together, so ACMCanConvert
    // must not leave an opened stream in this list.
    fake.Opened.clear();
    EXPECT_EQ(ACMCanConvert(&c.src, &c.dst, false), !c.through.empty()) << c.what;
    PZelACMChain chain = ACMCreateChain(&c.src, &c.dst, nullptr, false, 8192);
    EXPECT_EQ(chain != nullptr, !c.through.empty()) << c.what;
    if (!chain) continue;
    ASSERT_EQ(fake.Opened.size(), c.through.size()) << c.what;
    for (size_t i = 0; i < c.through.size(); ++i) {
      // Stages must join without a gap: each one starts from the format the previous one ended
      // with, and the first from the source.
      const WAVEFORMATEX& from = i == 0 ? c.src : c.through[i - 1];
      EXPECT_FALSE(ACMFormatsDiffer(&fake.Opened[i].first, &from)) << c.what << " stage " << i;
      EXPECT_FALSE(ACMFormatsDiffer(&fake.Opened[i].second, &c.through[i])) << c.what << " stage " << i;
    }
    EXPECT_EQ(fake.Prepared, int(c.through.size()));
    ACMFreeChain(chain);
    EXPECT_EQ(fake.Prepared, 0) << "unprepared with the full sizes";
    EXPECT_EQ(fake.Closed, int(fake.Opened.size()));
    // Closed keeps counting while Opened is cleared for each case, so it is set back by hand.
    fake.Closed = 0;
  }
}

TEST_F(FakeACMTest, CutsTheBlockSizeToWholeSourceBlocks) {
  fake.Accepts = [](auto&, auto&) { return true; };
  // 5000 bytes hold 1250 whole 4-byte frames and stay as asked, or 4 blocks of 1024 and become
  // 4096. A request smaller than one block is raised to one.
  struct Case {
    WAVEFORMATEX src;
    int32_t asked, cut;
  } cases[] = {{Pcm(16, 2, 44100), 5000, 5000},
               {Coded(WAVE_FORMAT_IMA_ADPCM, 2, 44100, 1024), 5000, 4096},
               {Coded(WAVE_FORMAT_IMA_ADPCM, 2, 44100, 1024), 100, 1024}};
  const WAVEFORMATEX dst = Pcm(16, 2, 44100);
  for (const Case& c : cases) {
    PZelACMChain chain = ACMCreateChain(&c.src, &dst, nullptr, false, c.asked);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->BlockSize, c.cut) << c.asked;
    // More bytes than the block size must not make the call fail. How many of them are converted
    // is left open here.
    EXPECT_EQ(ACMConvertChain(chain, c.cut + 500) >= 0, true);
    ACMFreeChain(chain);
  }
}

TEST_F(FakeACMTest, HeldBackBytesStayWithTheirStageAndComeOutFirstNextTime) {
  // A decoder with 65-byte blocks to 16-bit stereo at its own rate, then a rate change
  // with 4-byte frames, fed in pieces that rarely fit whole blocks: each stage holds
  // bytes back. What comes out must be what went in, in order (the fake's "codecs" copy),
  // and the caller's buffer is only read.
  const WAVEFORMATEX src = Coded(0x31, 2, 8000, 65), dst = Pcm(16, 2, 44100);
  fake.DecodesTo = Pcm(16, 2, 8000);
  // Only the exact suggested format is accepted from the coded source, so the rate change cannot
  // merge with the decoding and both stages are needed.
  fake.Accepts = [](const WAVEFORMATEX& s, const WAVEFORMATEX& d) {
    if (s.wFormatTag != WAVE_FORMAT_PCM) return !ACMFormatsDiffer(&d, &gFake->DecodesTo);
    return d.wFormatTag == WAVE_FORMAT_PCM;
  };
  std::vector<uint8_t> callerBuffer(650 + 16, 0xA5);  // one block and a canary behind it
  // 650 is ten blocks of 65, so the block size is not cut. The chain only borrows this buffer, and
  // the vector still frees it.
  PZelACMChain chain = ACMCreateChain(&src, &dst, callerBuffer.data(), false, 650);
  ASSERT_NE(chain, nullptr);
  ASSERT_EQ(chain->Stages.size(), 2u);
  EXPECT_FALSE(chain->OwnsInput);
  EXPECT_EQ(chain->InputBuffer, callerBuffer.data());

  std::vector<uint8_t> input(4000);
  // i * 7 alone repeats every 256 bytes. Adding i / 256 shifts each repetition, so a lost or
  // doubled run of 256 bytes would show as well.
  for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i * 7 + i / 256);
  std::vector<uint8_t> out;
  size_t at = 0;
  bool sawPending = false;
  // The first piece of 100 holds one block of 65 and leaves 35 with the decoder. Those 65 bytes
  // make 16 frames and leave 1 byte with the second stage. The 4000 bytes in all are no multiple
  // of 65 either, so the end has a remainder to give out.
  const int pieces[] = {100, 650, 1, 64, 300, 650, 77};
  for (int i = 0; at < input.size(); ++i) {
    const int n = int(std::min<size_t>(size_t(pieces[i % 7]), input.size() - at));
    std::memcpy(chain->InputBuffer, input.data() + at, size_t(n));
    at += size_t(n);
    const int32_t got = at < input.size() ? ACMConvertChain(chain, n) : ACMConvertChainEnd(chain, n);
    ASSERT_GE(got, 0);
    sawPending = sawPending || chain->Pending;
    out.insert(out.end(), chain->LastOutput, chain->LastOutput + got);
  }
  EXPECT_TRUE(sawPending);
  EXPECT_FALSE(chain->Pending) << "the end gives out everything";
  EXPECT_EQ(out, input);
  for (size_t i = 650; i < callerBuffer.size(); ++i) ASSERT_EQ(callerBuffer[i], 0xA5) << "canary at " << i;
  ACMFreeChain(chain);
}

TEST_F(FakeACMTest, AStageThatTakesBytesButGivesNothingMarksTheChainDrained) {
  fake.Accepts = [](auto&, auto&) { return true; };
  const WAVEFORMATEX src = Pcm(16, 2, 44100), dst = Pcm(16, 1, 44100);
  PZelACMChain chain = ACMCreateChain(&src, &dst, nullptr, false, 4096);
  ASSERT_NE(chain, nullptr);
  // A stream whose output is full: it keeps what it could not convert.
  fake.ConvertLimit = 1000;
  // 1000 of the 4096 bytes come out and 3096 stay with the stage. A ConvertLimit of 0 lifts the
  // limit again.
  EXPECT_EQ(ACMConvertChain(chain, 4096), 1000);
  EXPECT_TRUE(chain->Pending);
  EXPECT_FALSE(chain->Drained);
  fake.ConvertLimit = 0;
  // No new input is needed to fetch kept bytes, so a length of 0 is a valid call.
  EXPECT_EQ(ACMConvertChain(chain, 0), 3096) << "the kept bytes first";
  EXPECT_FALSE(chain->Pending);

  fake.ConvertLimit = 1000;
  // Only sets the state up again, with 1000 bytes produced and 3096 kept, for the reset to act on.
  ACMConvertChain(chain, 4096);
  EXPECT_EQ(ACMResetChain(chain), 1);
  EXPECT_EQ(chain->SavedProduced, 1000);
  EXPECT_FALSE(chain->Pending);
  fake.ConvertLimit = 0;
  // Without the reset these 8 bytes would come out behind the kept ones, 3104 in all.
  EXPECT_EQ(ACMConvertChain(chain, 8), 8) << "a reset drops what was kept";

  fake.Swallow = true;
  // Taking input without giving output returns 0, not the -1 of a failure. Drained tells the two
  // kinds of empty result apart and is cleared by the next call that produces something.
  EXPECT_EQ(ACMConvertChain(chain, 64), 0);
  EXPECT_TRUE(chain->Drained);
  fake.Swallow = false;
  EXPECT_EQ(ACMConvertChain(chain, 64), 64);
  EXPECT_FALSE(chain->Drained);

  fake.FailConvert = true;
  EXPECT_EQ(ACMConvertChain(chain, 8), -1);
  ACMFreeChain(chain);
  // Null chains are tolerated: a reset reports 0 where a real chain gives 1, and a conversion
  // yields no bytes.
  EXPECT_EQ(ACMResetChain(nullptr), 0);
  EXPECT_EQ(ACMConvertChain(nullptr, 8), 0);
  ACMFreeChain(chain);  // none: nothing happens
}

}  // namespace
