// The ACM and PCM converters in a chain driven by a test device: files made by sox
// decoded through Wine's ACM and compared with sox's own decoding, conversions by push
// and by pull, loops, the tail at the end, pass-through; the chain's paths, empty
// conversions and a missing ACM through a replacement ACM. And the format names.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "engine/ZelACM.h"
#include "engine/ZelACMCvt.h"
#include "engine/ZelACMDlg.h"
#include "engine/ZelEngine.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelWave.h"
#include "../support/ChainDriver.h"
#include "../support/FakeACM.h"
#include "../support/MemorySource.h"
#include "../support/RecordingSink.h"
#include "../support/Tone.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

// Returns a copy, since BuildPCMFormat hands back a reference to the local struct it fills.
WAVEFORMATEX Pcm(int bits, int channels, int rate) {
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, bits, channels, rate);
}

// Copying with memcpy avoids reading the bytes through a misaligned int16_t pointer. An odd last
// byte is dropped: 5 bytes give 2 samples.
std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

std::vector<uint8_t> AsBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A file sox encodes from a 440 Hz tone, and sox's own decoding of it to 16-bit PCM.
struct TSoxFixture {
  // Wav must stay declared before Raw. Members are initialised in declaration order, so Wav raises
  // FSerial and Raw then reads the same number: the first fixture gets 1.wav and 1.raw.
  TUnixFile Wav, Raw;
  // Encoding may carry further sox options ("signed-integer -b 16").
  TSoxFixture(const std::string& Encoding, int Channels, int Rate, double Seconds = 0.3)
      : Wav(std::to_string(++FSerial) + ".wav", "cvt-"), Raw(std::to_string(FSerial) + ".raw", "cvt-") {
    // The second sox run reads the file the first one wrote, and && makes Made true only when both
    // succeed. Tests assert Made before they use either file.
    Made = RunUnix("sox -q -n -r " + std::to_string(Rate) + " -c " + std::to_string(Channels) + " -e " + Encoding +
                   " " + Wav.Unix + " synth " + std::to_string(Seconds) + " sine 440 vol 0.5 && sox " + Wav.Unix +
                   " -t raw -e signed -b 16 " + Raw.Unix) == 0;
  }
  std::vector<uint8_t> SoxDecoded() const { return AsBytes(ReadBytes(Raw.Windows)); }
  bool Made = false;

 private:
  static inline int FSerial = 0;
};

class Converter : public ::testing::Test {
 protected:
  // Runs once per suite, not per test. FakeConverter inherits it, so both calls are repeated when
  // that suite starts.
  static void SetUpTestSuite() {
    InitApplication();
    InitEngine();
  }
  void SetUp() override {
    driver->SetBufferSize(3000);  // not a multiple of any block
  }
  // file -> converter -> driver, pulled by the driver.
  void PullChain(TZelDSPComponent* Converter, const std::string& FileName) {
    file->GetWave()->SetFileName(FileName);
    Converter->SetInput(file);
    driver->SetInput(Converter);
  }
  // Opened and Started must come before the pulls. The bytes are gathered in a vector before
  // Closed, because the converter frees its conversion chain there.
  std::vector<uint8_t> PullAllOnce() {
    driver->Opened();
    driver->Started();
    std::vector<uint8_t> all = driver->PullAll();
    driver->Closed();
    return all;
  }

  // Declared first because the initialisers below, and those in FakeConverter, pass form.get()
  // when they run.
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  TZelWaveFile* file = NewObject<TZelWaveFile>(form.get());
  TChainDriver* driver = NewObject<TChainDriver>(form.get());
};

// ---- Real files through Wine's ACM ----------------------------------------------------

TEST_F(Converter, DecodesSoxFilesByPullAsSoxDoes) {
  struct Case {
    const char* encoding;
    int channels, rate;
    WORD tag;
    double seconds;
  } cases[] = {{"ima-adpcm", 1, 8000, WAVE_FORMAT_IMA_ADPCM, 0.3},
               {"ima-adpcm", 2, 22050, WAVE_FORMAT_IMA_ADPCM, 0.3},
               {"ima-adpcm", 2, 44100, WAVE_FORMAT_IMA_ADPCM, 0.3},
               // 65-byte blocks over more than one pull of 8192 bytes
               {"gsm-full-rate", 1, 8000, WAVE_FORMAT_GSM610, 3.0},
               {"signed-integer -b 16", 2, 22050, WAVE_FORMAT_PCM, 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.channels) + "x" + std::to_string(c.rate));
    TSoxFixture sox(c.encoding, c.channels, c.rate, c.seconds);
    ASSERT_TRUE(sox.Made);
    auto* pcm = NewObject<TZelPCMConverter>(form.get());
    PullChain(pcm, sox.Wav.Windows);
    ASSERT_NE(file->GetWaveFormat(), nullptr);
    ASSERT_EQ(file->GetWaveFormat()->wFormatTag, c.tag);
    const WAVEFORMATEX* out = pcm->GetWaveFormat();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->wFormatTag, WAVE_FORMAT_PCM) << "AutoConvert takes the ACM's suggestion";
    EXPECT_EQ(out->wBitsPerSample, 16);
    EXPECT_EQ(out->nChannels, c.channels);
    EXPECT_EQ(out->nSamplesPerSec, DWORD(c.rate));
    // Only the 16-bit PCM file already has the output format, so it is the one case here where no
    // conversion is expected.
    EXPECT_EQ(pcm->GetDiffer(), c.tag != WAVE_FORMAT_PCM);
    const std::vector<uint8_t> decoded = PullAllOnce();
    EXPECT_EQ(pcm->GetChain(), nullptr) << "freed at close";
    if (c.tag == WAVE_FORMAT_GSM610) {
      // Each 65-byte block decodes to 320 samples of 2 bytes, so 10 blocks, 650 bytes, must give
      // 6400 bytes. The division counts whole blocks only.
      const int32_t blocks = file->GetWave()->GetTotalBytes() / 65;
      EXPECT_EQ(decoded.size(), size_t(blocks) * 320 * 2) << "every block of every pull";
    }
    EXPECT_EQ(decoded.size(), sox.SoxDecoded().size());
    EXPECT_TRUE(decoded == sox.SoxDecoded()) << "bit for bit";
    // The file and driver serve every case, so each converter is freed before the next one is
    // connected between them.
    pcm->Free();
  }
}

TEST_F(Converter, MsAdpcmDecodesToTheACMsSuggestionCloseToSox) {
  TSoxFixture sox("ms-adpcm", 2, 22050);
  ASSERT_TRUE(sox.Made);
  auto* pcm = NewObject<TZelPCMConverter>(form.get());
  PullChain(pcm, sox.Wav.Windows);
  WAVEFORMATEX suggested{};
  // The test asks the ACM for its suggestion itself and compares that with the converter's target,
  // so no particular PCM format is assumed.
  ASSERT_TRUE(ACMSuggestPCMFormat(file->GetWaveFormat(), &suggested));
  ASSERT_NE(pcm->GetDestFormat(), nullptr);
  EXPECT_FALSE(ACMFormatsDiffer(pcm->GetDestFormat(), &suggested));
  const std::vector<int16_t> ours = AsSamples(PullAllOnce()), theirs = AsSamples(sox.SoxDecoded());
  // Must stop the test on a mismatch, since the loop below indexes both vectors by the length of
  // ours.
  ASSERT_EQ(ours.size(), theirs.size());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    signal += double(theirs[i]) * theirs[i];
    noise += double(ours[i] - theirs[i]) * (ours[i] - theirs[i]);
  }
  // 50 dB allows the error 1/100000 of the signal's energy. For a half-scale sine, RMS about
  // 11585, that is an error RMS of about 37 steps. The floor of 1.0 avoids dividing by zero when
  // both decodings are equal.
  EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), 50) << "SNR against sox in dB";
}

TEST_F(Converter, ConvertsPCMByPushAndByPullInPieces) {
  // 8-bit mono 22050 Hz to 16-bit stereo 44100 Hz: twice the frames, four times the bytes.
  std::vector<uint8_t> tone(22050);
  // One second of 1000 Hz around 128, the silence level of unsigned 8-bit PCM. An amplitude of 80
  // keeps the samples within 48 to 208, so nothing clips.
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = uint8_t(128 + std::lround(80 * std::sin(2 * 3.14159265358979 * 1000 * double(i) / 22050)));
  const WAVEFORMATEX dst = Pcm(16, 2, 44100);
  for (bool push : {false, true}) {
    SCOPED_TRACE(push ? "push" : "pull");
    auto* src = NewObject<TMemorySource>(form.get());
    src->SetPCM(8, 1, 22050);
    src->SetData(tone);
    auto* cvt = NewObject<TZelACMConverter>(form.get());
    auto* keep = NewObject<TRecordingSink>(form.get());
    std::vector<uint8_t> out;
    if (push) {
      // In the push run the driver is the head of the chain: it declares the source's format and
      // feeds cvt, which passes its output to keep. The pull run came first and left the driver
      // connected to its own converter, so that input is cleared.
      driver->SetInput(nullptr);
      driver->SetWaveFormat(src->GetWaveFormat());
      cvt->SetInput(driver);
      cvt->SetWaveFormat(&dst);
      cvt->SetOutput(keep);
      DWORD largest = 0;
      cvt->OnBufferReady = [&](TObject*, PWaveHdr h) { largest = std::max(largest, h->dwBytesRecorded); };
      driver->Opened();
      driver->Started();
      // 22050 bytes go in as four pieces of 5001 and a last one of 2046; std::min keeps that last
      // one inside the vector.
      for (size_t at = 0; at < tone.size(); at += 5001)
        driver->Push(std::vector<uint8_t>(tone.begin() + at, tone.begin() + std::min(tone.size(), at + 5001)));
      driver->Closed();
      // Read after Closed, so that bytes given out at the end of the conversion are counted too.
      out = keep->Bytes();
      EXPECT_LE(largest, DWORD(cvt->GetBufferSize())) << "in pieces of at most the buffer size";
      // The 5 is the number of input pushes, so on average each must come out as more than two
      // buffers.
      EXPECT_GT(keep->Pushes, 2 * 5);
    } else {
      cvt->SetInput(src);
      cvt->SetWaveFormat(&dst);
      driver->SetInput(cvt);
      out = PullAllOnce();
    }
    ASSERT_NE(cvt->GetWaveFormat(), nullptr);
    EXPECT_FALSE(ACMFormatsDiffer(cvt->GetWaveFormat(), &dst));
    // A one-byte source frame becomes two frames of four bytes, hence the factor 8: about 176400
    // bytes. The tolerance of 64 bytes is 16 output frames, as a resampler need not give an exact
    // count.
    EXPECT_NEAR(double(out.size()), 8.0 * tone.size(), 64);
    const ToneMeasure m = MeasureTone(AsSamples(out), 2, 1, 44100);
    // The size alone would not show a wrong rate or channel order; these would move the tone away
    // from 1000 Hz.
    EXPECT_NEAR(m.frequency, 1000, 5);
    cvt->Free();
    keep->Free();
    src->Free();
  }
}

TEST_F(Converter, APullStopsAtTheRewindAndCarriesTheMarkBack) {
  TSoxFixture sox("ima-adpcm", 1, 8000, 0.2);
  ASSERT_TRUE(sox.Made);
  auto* pcm = NewObject<TZelPCMConverter>(form.get());
  PullChain(pcm, sox.Wav.Windows);
  const std::vector<uint8_t> once = sox.SoxDecoded();
  driver->SetBufferSize(20000);  // larger than the whole decoded file
  driver->Opened();
  driver->Started();
  // Two loops mean three passes. One pass is about 1600 samples, or 3200 bytes, so all three would
  // fit into one 20000-byte pull; counting two marked pulls below shows that a pull ends at each
  // rewind.
  driver->SetLoops(2);
  std::vector<uint8_t> all;
  int looped = 0;
  // The limit of 20 keeps the test from hanging if the end is never reported. Bytes are appended
  // before More is checked, because the last pull may still carry some.
  for (int i = 0; i < 20; ++i) {
    const TChainDriver::TPulled p = driver->Pull();
    all.insert(all.end(), p.Bytes.begin(), p.Bytes.end());
    if (p.Looped) ++looped;
    if (!p.More) break;
  }
  driver->Closed();
  EXPECT_EQ(looped, 2);
  ASSERT_EQ(all.size(), 3 * once.size()) << "the file three times, none of it lost at a rewind";
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(std::equal(once.begin(), once.end(), all.begin() + std::ptrdiff_t(k * once.size()))) << k;
}

// ---- The format names ---------------------------------------------------------------

TEST(FormatNames, ComeFromTheACMElseFromTheBuiltInNames) {
  InitApplication();
  InitZelACM();
  std::string tag = "keep", text = "keep";
  // A null format is answered with false and leaves both strings untouched.
  EXPECT_FALSE(GetFormatNames(nullptr, tag, text));
  EXPECT_EQ(tag, "keep");
  EXPECT_EQ(text, "keep");

  // The ACM's own wording (Wine's differs from Windows'), asked twice in a row: a record
  // used before would make it refuse.
  const WAVEFORMATEX formats[] = {Pcm(16, 2, 44100), Pcm(8, 1, 11025)};
  for (const WAVEFORMATEX& f : formats) {
    ASSERT_TRUE(GetFormatNames(&f, tag, text));
    EXPECT_EQ(tag, "PCM");
    EXPECT_NE(text, GetFormatString(&f)) << "not the built-in text";
    EXPECT_NE(text.find(std::to_string(f.nSamplesPerSec)), std::string::npos) << text;
  }
  // A tag the ACM knows nothing of: the built-in names.
  WAVEFORMATEX odd = Pcm(16, 1, 8000);
  odd.wFormatTag = 0x1234;
  ASSERT_TRUE(GetFormatNames(&odd, tag, text));
  EXPECT_EQ(tag, GetFormatTagName(&odd));

  FakeACM fake;
  // Bound only now, so the names asked for above came from the real ACM.
  TFakeACMBinding older(fake, 0x01ff0000);  // no ACM 2.00: only the built-in names
  ASSERT_TRUE(GetFormatNames(&formats[0], tag, text));
  EXPECT_EQ(tag, GetFormatTagName(&formats[0]));
  EXPECT_EQ(text, GetFormatString(&formats[0]));
}

// ---- A replacement ACM ---------------------------------------------------------------

class FakeConverter : public Converter {
 protected:
  void SetUp() override {
    // The base sets the driver's buffer size. Accepting every pair of formats is only the default;
    // tests that need refusals replace Accepts afterwards.
    Converter::SetUp();
    fake.Accepts = [](const WAVEFORMATEX&, const WAVEFORMATEX&) { return true; };
  }
  // A source of a 65-byte block codec (the fake decoder copies) of Bytes pattern bytes.
  void CodedSource(size_t Bytes) {
    WAVEFORMATEX f{};
    f.wFormatTag = 0x31;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.nBlockAlign = 65;
    f.wBitsPerSample = 0;
    // The fake decoder copies, so data is also the output the tests expect.
    source->SetData(data = Pattern(Bytes));
    source->SetWaveFormat(&f);
    cvt->SetInput(source);
    cvt->SetWaveFormat(&target);
    driver->SetInput(cvt);
  }
  static std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    // i * 13 alone would repeat every 256 bytes. The i / 255 term shifts each repeat, so byte 0 is
    // 0 and byte 256 is 1, and a lost or doubled stretch of 256 bytes shows up.
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 13 + i / 255);
    return v;
  }

  // Must precede binding, whose initialiser refers to it.
  FakeACM fake;
  TFakeACMBinding binding{fake};
  TMemorySource* source = NewObject<TMemorySource>(form.get());
  TZelACMConverter* cvt = NewObject<TZelACMConverter>(form.get());
  WAVEFORMATEX target = Pcm(16, 1, 8000);
  std::vector<uint8_t> data;
};

TEST_F(FakeConverter, EqualFormatsPassThroughWithoutTheACM) {
  source->SetPCM(16, 2, 44100);
  source->SetData(Pattern(10000));
  cvt->SetInput(source);
  const WAVEFORMATEX same = Pcm(16, 2, 44100);
  cvt->SetWaveFormat(&same);
  driver->SetInput(cvt);
  EXPECT_FALSE(cvt->GetDiffer());
  EXPECT_EQ(PullAllOnce(), Pattern(10000));
  // The three counts are added so that one check covers format queries, opened streams and
  // conversions.
  EXPECT_EQ(fake.Queries + int(fake.Opened.size()) + fake.Converts, 0) << "no ACM call";
  EXPECT_EQ(cvt->GetChain(), nullptr);
}

TEST_F(FakeConverter, APullTakesWholeBlocksAndFlushesTheTailAtTheEnd) {
  // The last block is partial: only the end conversion gives it out.
  CodedSource(65 * 300 + 17);
  fake.DecodesTo = target;
  const std::vector<uint8_t> out = PullAllOnce();
  EXPECT_EQ(out, data) << "nothing lost between pulls, the tail included";
  // 8192 bytes hold 126 whole blocks, 8190 bytes. The 19517 bytes of source therefore take pulls
  // of 8190, 8190 and 3137.
  EXPECT_EQ(source->Pulls.load(), 3) << "8190 bytes a pull";
}

TEST_F(FakeConverter, RunsAChainOfStagesThroughTheSuggestedFormat) {
  // The decoder reaches only its own PCM; a second stage goes on to the target.
  CodedSource(65 * 40);
  fake.DecodesTo = Pcm(16, 1, 8000);
  target = Pcm(16, 2, 8000);
  // Coded input is accepted only towards DecodesTo, and PCM towards any PCM. The direct step from
  // the codec to stereo is thus refused, and the way leads through mono PCM.
  fake.Accepts = [](const WAVEFORMATEX& s, const WAVEFORMATEX& d) {
    if (s.wFormatTag != WAVE_FORMAT_PCM) return !ACMFormatsDiffer(&d, &gFake->DecodesTo);
    return d.wFormatTag == WAVE_FORMAT_PCM;
  };
  // CodedSource passed the earlier mono target, so the changed one has to be set again, after the
  // new Accepts is in place.
  cvt->SetWaveFormat(&target);
  ASSERT_TRUE(cvt->GetConvertible());
  driver->Opened();
  ASSERT_NE(cvt->GetChain(), nullptr);
  EXPECT_EQ(cvt->GetChain()->Stages.size(), 2u);
  driver->Started();
  // Both fake stages copy, so the 2600 bytes come out unchanged even though the target is stereo.
  // This checks the path through the stages, not the sample values.
  EXPECT_EQ(driver->PullAll(), data);
  driver->Closed();
}

TEST_F(FakeConverter, FiveEmptyConversionsInAPullFail) {
  CodedSource(65 * 1000);
  fake.DecodesTo = target;
  fake.Swallow = true;
  driver->Opened();
  driver->Started();
  try {
    driver->Pull();
    ADD_FAILURE() << "no error";
  } catch (const EZelConverterError& e) {
    EXPECT_STREQ(e.what(), "Unable to convert to destination format");
  }
  // One source pull for each empty conversion. Five take at most 40950 of the 65000 bytes, so the
  // failure comes from the limit and not from the source's end.
  EXPECT_EQ(source->Pulls.load(), 5);
  EXPECT_FALSE(cvt->GetConvertible());
  driver->Closed();
}

TEST_F(FakeConverter, AConversionThatCannotBeSetUpFailsAtOpen) {
  struct Case {
    const char* what;
    DWORD version;
    WORD blockAlign;
    bool accepts;
  } cases[] = {{"an ACM older than 2.00", 0x01ff0000, 65, true},
               {"the ACM refuses", 0x04000000, 65, false},
               {"a source block beyond one pull", 0x04000000, 8193, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the fixture's binding for this case only, to give the ACM the case's version.
    TFakeACMBinding binding2(fake, c.version);
    fake.Accepts = [&c](const WAVEFORMATEX&, const WAVEFORMATEX&) { return c.accepts; };
    fake.DecodesTo = target;
    WAVEFORMATEX f{};
    f.wFormatTag = 0x31;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.nBlockAlign = c.blockAlign;
    source->SetWaveFormat(&f);
    cvt->SetInput(source);
    cvt->SetWaveFormat(&target);
    driver->SetInput(cvt);
    EXPECT_TRUE(cvt->GetDiffer());
    // The oversized block is left out here: the ACM accepts its formats, and only opening finds
    // that 8193 bytes exceed the 8192 of one pull.
    if (!c.accepts || c.version < 0x02000000) {
      EXPECT_FALSE(cvt->GetConvertible());
      EXPECT_FALSE(ACMFormatsDiffer(cvt->GetWaveFormat(), &f)) << "the output is the source's format";
    }
    EXPECT_THROW(cvt->Opened(), EZelConverterError);
    EXPECT_EQ(cvt->GetChain(), nullptr);
    // Closed is called after the failed open too, and cvt is then set up again for the next case.
    cvt->Closed();
  }
}

TEST_F(FakeConverter, PCMConverterBuildsItsTargetFromItsSettings) {
  auto* pcm = NewObject<TZelPCMConverter>(form.get());
  source->SetPCM(16, 2, 44100);
  fake.DecodesTo = Pcm(16, 2, 44100);
  struct Case {
    bool autoConvert;
    TZelRequiredParams required;
    // Required names the settings that count, and the rest follow the source: {rpBits} gives 8
    // bits but keeps 2 channels and 44100 Hz. AutoConvert overrides them all, and an empty set
    // leaves the source's format.
    WAVEFORMATEX expect;
  } cases[] = {{true, {rpBits, rpChannels, rpSampleRate}, Pcm(16, 2, 44100)},
               {false, {rpBits, rpChannels, rpSampleRate}, Pcm(8, 1, 22050)},
               {false, {rpBits}, Pcm(8, 2, 44100)},
               {false, {rpChannels}, Pcm(16, 1, 44100)},
               {false, {rpSampleRate}, Pcm(16, 2, 22050)},
               {false, {}, Pcm(16, 2, 44100)}};
  // All three settings differ from the 16-bit stereo 44100 Hz source, so each one's effect can be
  // told apart.
  pcm->SetBitLength(b8Bit);
  pcm->SetMode(mMono);
  pcm->SetSampleRate(22050);
  pcm->SetInput(source);
  for (const Case& c : cases) {
    pcm->SetAutoConvert(c.autoConvert);
    pcm->SetRequired(c.required);
    ASSERT_NE(pcm->GetWaveFormat(), nullptr);
    EXPECT_FALSE(ACMFormatsDiffer(pcm->GetWaveFormat(), &c.expect))
        << c.autoConvert << " " << c.required.Bits() << ": " << pcm->GetWaveFormat()->wBitsPerSample << " "
        << pcm->GetWaveFormat()->nChannels << " " << pcm->GetWaveFormat()->nSamplesPerSec;
  }
  // Rates are clamped to 8000 to 88200 Hz, whereas the unsupported mode further down is ignored
  // and mMono stays.
  pcm->SetSampleRate(100);
  EXPECT_EQ(pcm->GetSampleRate(), 8000);
  pcm->SetSampleRate(1000000);
  EXPECT_EQ(pcm->GetSampleRate(), 88200);
  pcm->SetMode(mMultiChannel);
  EXPECT_EQ(pcm->GetMode(), mMono);
  WAVEFORMATEX coded = Pcm(16, 1, 8000);
  // Only the tag differs from a valid PCM format, so the error must come from the tag.
  coded.wFormatTag = 0x31;
  try {
    pcm->SetWaveFormat(&coded);
    ADD_FAILURE() << "no error";
  } catch (const EZelConverterError& e) {
    EXPECT_STREQ(e.what(), "Invalid WaveFormat");
  }
}

}  // namespace
