// The ADPCM decoders and their converter: Microsoft ADPCM files made by sox decoded as
// Wine's ACM decodes them and close to sox; the tag 3 and 0x33/0x206 variants against
// their table rows and a reference decoder; formats that cannot be decoded; a mutation
// run of bad formats and data.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Application.h"
#include "engine/ZelACMCvt.h"
#include "engine/ZelADCvt.h"
#include "engine/ZelADPCM.h"
#include "engine/ZelAntex.h"
#include "engine/ZelEngine.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelWave.h"
#include "../support/ChainDriver.h"
#include "../support/MemorySource.h"
#include "../support/Watchdog.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

// Compared word for word with the text of EZelADPCMError, so changing the message in the converter
// breaks the tests on refused formats.
const char* const CannotConvert = "Unable to convert to destination format";

// An odd last byte is dropped by the division, so comparisons of sizes should be made on the bytes
// where that matters.
std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

std::vector<uint8_t> AsBytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A wave file's fmt record (with room behind it) and data, from its bytes.
struct TWaveParts {
  // Sized far beyond the record itself, so that it can also be viewed as the longer
  // TZelMsAdpcmFormat.
  std::vector<uint8_t> Format;
  std::vector<uint8_t> Data;
  const WAVEFORMATEX* Fmt() const { return reinterpret_cast<const WAVEFORMATEX*>(Format.data()); }
  WAVEFORMATEX* Fmt() { return reinterpret_cast<WAVEFORMATEX*>(Format.data()); }
};

// Walks the chunks from behind the 12-byte RIFF header without checking that header. A missing
// chunk leaves its vector empty, and Fmt() may be used only when a fmt chunk was found.
TWaveParts SplitWave(const std::string& file) {
  TWaveParts w;
  for (size_t pos = 12; pos + 8 <= file.size();) {
    uint32_t size;
    std::memcpy(&size, &file[pos + 4], 4);
    const std::string id = file.substr(pos, 4);
    // A chunk may claim more than the file holds, and only what is there is copied. The loop
    // condition guarantees that the subtraction does not go below zero.
    const size_t n = std::min<size_t>(size, file.size() - pos - 8);
    if (id == "fmt ") {
      w.Format.assign(70000, 0);  // any cbSize a mutant may claim stays inside
      std::memcpy(w.Format.data(), &file[pos + 8], n);
    } else if (id == "data") {
      w.Data.assign(file.begin() + std::ptrdiff_t(pos + 8), file.begin() + std::ptrdiff_t(pos + 8 + n));
    }
    // Chunks of odd size are followed by a pad byte: a size of 5 moves on by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  return w;
}

// Has sox encode a test signal and then decode its own file to raw samples, giving an input and an
// independent answer for it.
struct TSoxAdpcm {
  TUnixFile Wav, Raw;
  bool Made;
  TSoxAdpcm(int Channels, int Rate, double Seconds)
      : Wav("ms-" + std::to_string(Channels) + "-" + std::to_string(Rate) + ".wav", "adp-"),
        Raw("ms-" + std::to_string(Channels) + "-" + std::to_string(Rate) + ".raw", "adp-") {
    // The second command runs only if the first succeeded, so Made is true only when both files
    // were written.
    Made = RunUnix("sox -q -n -r " + std::to_string(Rate) + " -c " + std::to_string(Channels) + " -e ms-adpcm " +
                   Wav.Unix + " synth " + std::to_string(Seconds) + " sine 440 sine 1250 vol 0.7 && sox " + Wav.Unix +
                   " -t raw -e signed -b 16 " + Raw.Unix) == 0;
  }
};

class ADPCM : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, and all its tests share the initialised
  // application and engine.
  static void SetUpTestSuite() {
    InitApplication();
    InitEngine();
  }
  // Source -> converter -> driver, everything pulled.
  std::vector<uint8_t> PullThrough(TZelDSPComponent* Source, TZelDSPComponent* Converter, int32_t BufferSize = 3000) {
    Converter->SetInput(Source);
    driver->SetInput(Converter);
    driver->SetBufferSize(BufferSize);
    // The chain has to be linked and the buffer size set before it is opened. An exception from
    // opening or pulling leaves this helper before Closed, so a test that expects one closes the
    // driver itself.
    driver->Opened();
    driver->Started();
    std::vector<uint8_t> all = driver->PullAll();
    driver->Closed();
    return all;
  }

  // Declared before driver, whose initialiser already passes form as the owner.
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  TChainDriver* driver = NewObject<TChainDriver>(form.get());
};

// ---- Microsoft ADPCM against Wine's ACM and sox ---------------------------------------

TEST_F(ADPCM, MsAdpcmDecodesAsTheACMBitForBitAndCloseToSox) {
  struct Case {
    int channels, rate;
  } cases[] = {{1, 8000}, {2, 22050}, {2, 44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + "x" + std::to_string(c.rate));
    TSoxAdpcm sox(c.channels, c.rate, 0.5);
    ASSERT_TRUE(sox.Made);
    auto* file = NewObject<TZelWaveFile>(form.get());
    file->GetWave()->SetFileName(sox.Wav.Windows);
    auto* acm = NewObject<TZelPCMConverter>(form.get());
    // The same file object feeds the ACM's converter and then ours, so both decode the same bytes
    // and only the decoder differs.
    const std::vector<uint8_t> byACM = PullThrough(file, acm);
    acm->Free();
    ASSERT_FALSE(byACM.empty());

    auto* ours = NewObject<TZelADPCMConverter>(form.get());
    const std::vector<uint8_t> decoded = PullThrough(file, ours);
    EXPECT_TRUE(ours->GetNeedsDecoding());
    EXPECT_TRUE(ours->CanConvert());
    EXPECT_EQ(decoded.size(), byACM.size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both long vectors on a mismatch.
    EXPECT_TRUE(decoded == byACM) << "bit for bit";

    // Sox rounds its prediction down; the ACM and we cut toward zero.
    const std::vector<int16_t> a = AsSamples(decoded), b = AsSamples(AsBytesOf(ReadBytes(sox.Raw.Windows)));
    // Fatal, since the loop below indexes b by the length of a.
    ASSERT_EQ(a.size(), b.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      signal += double(b[i]) * b[i];
      noise += double(a[i] - b[i]) * (a[i] - b[i]);
    }
    // Signal energy over error energy: 50 dB allows the error a hundred-thousandth of the signal's
    // energy. The floor of 1 avoids dividing by zero when the two are identical.
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), 50) << "SNR against sox in dB";

    // 8-bit output: the 16-bit value / 256 cut toward zero, + 128.
    ours->SetBitLength(b8Bit);
    ASSERT_EQ(ours->GetWaveFormat()->wBitsPerSample, 8);
    // The odd buffer size makes the pulls fall across block boundaries.
    const std::vector<uint8_t> eight = PullThrough(file, ours, 1111);
    ASSERT_EQ(eight.size(), a.size());
    size_t wrong = 0;
    // A sample of -300 gives -300 / 256 = -1 and so 127, where an arithmetic shift would give -2
    // and 126. Counting the mismatches keeps a failure to a single message.
    for (size_t i = 0; i < a.size(); ++i) wrong += eight[i] != uint8_t(a[i] / 256 + 128);
    EXPECT_EQ(wrong, 0u);
    ours->Free();
    file->Free();
  }
}

TEST(MsAdpcmFormats, SuggestionsAndTheStandardRecord) {
  // Each channel has a 7-byte header that carries two samples, and the rest is 4 bits a sample.
  // Stereo blocks of 1024 hold (1024 - 14) * 2 / 2 + 2 = 1012 samples, mono blocks of 256 hold
  // (256 - 7) * 2 + 2 = 500.
  struct Case {
    int channels, rate;
    WORD align, perBlock;
  } cases[] = {{2, 22050, 1024, 1012}, {1, 8000, 256, 500}, {1, 11025, 256, 500}, {2, 44100, 2048, 2036}};
  for (const Case& c : cases) {
    WAVEFORMATEX pcm{};
    BuildPCMFormat(pcm, 16, c.channels, c.rate);
    TZelMsAdpcmFormat f;
    ASSERT_TRUE(SuggestAdpcmFormat(&pcm, f, 16, 0, 0));
    EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_ADPCM);
    EXPECT_EQ(f.Format.nBlockAlign, c.align) << c.rate;
    EXPECT_EQ(f.SamplesPerBlock, c.perBlock) << c.rate;
    // Two bytes for the samples per block, two for the number of pairs and 7 * 4 for the
    // coefficient pairs make 32.
    EXPECT_EQ(f.Format.cbSize, 32);
    EXPECT_TRUE(IsMsAdpcmFormat(&f.Format));
    EXPECT_TRUE(IsMsAdpcmBlockLayoutValid(&f.Format));
    // And back: PCM of the asked bits, the source's channels and rate.
    TZelMsAdpcmFormat back;
    ASSERT_TRUE(SuggestAdpcmFormat(&f.Format, back, 8, 0, 0));
    EXPECT_EQ(back.Format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(back.Format.wBitsPerSample, 8);
    EXPECT_EQ(back.Format.nChannels, c.channels);
    EXPECT_EQ(back.Format.nSamplesPerSec, DWORD(c.rate));
  }
  WAVEFORMATEX pcm{};
  BuildPCMFormat(pcm, 16, 2, 22050);
  TZelMsAdpcmFormat f;
  ASSERT_TRUE(SuggestAdpcmFormat(&pcm, f, 0, 0, 0));
  // Each entry spoils one field of a record that is otherwise valid, so a refusal can only come
  // from that field. The standard's fourth pair is 192, 64, and a cbSize of 30 is two bytes short.
  struct Bad {
    const char* what;
    void (*spoil)(TZelMsAdpcmFormat&);
  } bad[] = {{"another coefficient", [](TZelMsAdpcmFormat& m) { m.Coef[3][1] = 65; }},
             {"six pairs", [](TZelMsAdpcmFormat& m) { m.NumCoef = 6; }},
             {"no room for them", [](TZelMsAdpcmFormat& m) { m.Format.cbSize = 30; }},
             {"8 bits", [](TZelMsAdpcmFormat& m) { m.Format.wBitsPerSample = 8; }},
             {"five channels", [](TZelMsAdpcmFormat& m) { m.Format.nChannels = 5; }}};
  for (const Bad& b : bad) {
    TZelMsAdpcmFormat m = f;
    b.spoil(m);
    EXPECT_FALSE(IsMsAdpcmFormat(&m.Format)) << b.what;
    TZelMsAdpcmFormat out;
    EXPECT_FALSE(SuggestAdpcmFormat(&m.Format, out, 16, 0, 0)) << b.what;
  }
}

// ---- Tags 3 and 0x33/0x206 -------------------------------------------------------------

TEST(AntexTables, RowsAsPrintedAndTheRuleElsewhere) {
  // Rows of the tag 3 table for the step indexes in index3, codes 0 to 7 across. The negative
  // numbers in the last row are differences beyond 32767 that wrapped around in 16 bits.
  const int16_t rows3[4][8] = {{0, 2, 4, 6, 8, 10, 12, 13},
                               {1, 3, 5, 7, 9, 11, 13, 15},
                               {42, 126, 211, 295, 380, 464, 548, 633},
                               {4096, 12288, 20479, 28671, -28673, -20481, -12290, -4098}};
  // The same for the other variant at indexes 40 and 88. It stops at 32767 where tag 3 wraps.
  const int16_t rowsE[2][8] = {{42, 126, 210, 294, 379, 463, 547, 631},
                               {4095, 12287, 20479, 28671, 32767, 32767, 32767, 32767}};
  const int index3[4] = {0, 1, 40, 88};
  for (int r = 0; r < 4; ++r)
    for (int n = 0; n < 8; ++n) EXPECT_EQ(AntexDiff(index3[r], n), rows3[r][n]) << index3[r] << " " << n;
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(AntexEDiff(40, n), rowsE[0][n]);
    EXPECT_EQ(AntexEDiff(88, n), rowsE[1][n]);
  }
  for (int i = 0; i < 89; ++i) {
    for (int n = 0; n < 8; ++n) {
      // With a step of 337, code 1 gives 3 * 337 / 8 = 126, rounded down.
      const int32_t rule = (2 * n + 1) * AntexStepTable[i] / 8;
      EXPECT_EQ(AntexEDiff(i, n), std::min(32767, rule)) << i << " " << n;
      // Tag 3: within -1 .. +2 of the rule, modulo 2^16.
      const int32_t off = int16_t(uint16_t(AntexDiff(i, n) - rule));
      EXPECT_TRUE(off >= -1 && off <= 2) << i << " " << n << ": " << off;
    }
  }
}

// A plain decoder of one channel, from the rule.
struct TReference {
  int index = 0, value = 0;
  // True for tags 0x33 and 0x206, which saturate. Tag 3 wraps around in 16 bits and takes its
  // differences from the table, as they do not quite follow the rule.
  bool clamped;
  explicit TReference(bool Clamped) : clamped(Clamped) {}
  // The low three bits of a code are the size and bit 3 is the sign. The difference is taken at
  // the current index and only then does the index move, so the order matters. For tag 3 a first
  // code of 7 gives AntexDiff(0, 7) = 13 and moves the index to 8.
  int16_t Decode(int code) {
    static const int step[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    int d = clamped ? std::min(32767, (2 * (code & 7) + 1) * AntexStepTable[index] / 8) : AntexDiff(index, code & 7);
    if (code & 8) d = -d;
    // 32000 plus 1000 becomes 32767 when clamped and -32536 when wrapped.
    value = clamped ? std::clamp(value + d, -32768, 32767) : int16_t(uint16_t(value + d));
    index = std::clamp(index + step[code & 7], 0, 88);
    return int16_t(value);
  }
};

std::vector<int16_t> ReferenceDecode(WORD tag, int channels, const std::vector<uint8_t>& in) {
  // Each channel keeps its own index and value. Mono uses only the first decoder.
  std::vector<TReference> ch(2, TReference(tag != 3));
  std::vector<int16_t> out;
  for (uint8_t b : in) {
    // Mono takes the high half of a byte first, so 0x12 decodes as 1 and then 2. In stereo the low
    // half belongs to the first channel and the high half to the second, which already gives
    // interleaved output.
    if (channels == 1) {
      out.push_back(ch[0].Decode(b >> 4));
      out.push_back(ch[0].Decode(b & 15));
    } else {
      out.push_back(ch[0].Decode(b & 15));
      out.push_back(ch[1].Decode(b >> 4));
    }
  }
  return out;
}

// A block is one byte per channel, the smallest unit that ends on a whole byte: two samples in
// mono, two frames in stereo. The bits can be overridden to make headers that must be refused.
WAVEFORMATEX AdpcmOf(WORD tag, int channels, int rate, WORD bits = 4) {
  WAVEFORMATEX f{};
  f.wFormatTag = tag;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = DWORD(rate);
  f.wBitsPerSample = bits;
  f.nBlockAlign = WORD(channels);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nChannels / 2;
  return f;
}

std::vector<uint8_t> Codes(size_t n, unsigned seed) {
  // Runs of large and small codes, so that the step index sweeps its whole range.
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    const bool loud = (i / 700) % 2 == 0;
    // Loud runs set bit 2 in both halves, giving sizes 4 to 7 that raise the index by 2 to 8 per
    // code. Quiet runs clear it, giving 0 to 3, each of which lowers the index by 1. 700 bytes are
    // enough to reach either end.
    v[i] = uint8_t(loud ? (rng() & 0x77) | 0x44 | (rng() & 0x88) : rng() & 0xBB);
  }
  return v;
}

TEST_F(ADPCM, AntexVariantsDecodeAsTheReferenceInAnyPieces) {
  for (WORD tag : {WORD(3), WORD(0x33), WORD(0x206)}) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(tag) + " " + std::to_string(channels));
      const std::vector<uint8_t> codes = Codes(10000, tag + unsigned(channels));
      const std::vector<int16_t> expected = ReferenceDecode(tag, channels, codes);
      auto* src = NewObject<TMemorySource>(form.get());
      const WAVEFORMATEX f = AdpcmOf(tag, channels, 8000);
      src->SetWaveFormat(&f);
      src->SetData(codes);
      auto* cvt = NewObject<TZelADPCMConverter>(form.get());
      std::vector<std::vector<int16_t>> byPieces;
      // 10000 bytes decode to 40000, so the first size can take everything at once. The last is
      // less than the 4 bytes a single input byte yields. One converter serves all runs, so each
      // opening must begin with a fresh state or the later runs would differ.
      for (int32_t pieces : {40000, 4096, 1234, 2}) {
        src->SetData(codes);
        byPieces.push_back(AsSamples(PullThrough(src, cvt, pieces)));
      }
      for (const auto& got : byPieces) EXPECT_TRUE(got == expected) << got.size() << " samples";
      // 8 bits: the 16-bit samples converted, half the size.
      cvt->SetBitLength(b8Bit);
      src->SetData(codes);
      const std::vector<uint8_t> eight = PullThrough(src, cvt, 5000);
      ASSERT_EQ(eight.size(), expected.size());
      // A step of 97 is odd, so the checked samples alternate between the halves of a byte, and in
      // stereo between the channels.
      for (size_t i = 0; i < expected.size(); i += 97) EXPECT_EQ(eight[i], uint8_t(expected[i] / 256 + 128)) << i;
      cvt->Free();
      src->Free();
    }
  }
}

// Two threads decode different data at the same time. Any predictor state shared between the calls
// would mix the streams and break both comparisons.
TEST_F(ADPCM, EachDecodeKeepsItsOwnStateAcrossThreads) {
  const std::vector<uint8_t> a = Codes(200000, 1), b = Codes(200000, 2);
  const std::vector<int16_t> expectA = ReferenceDecode(0x33, 1, a), expectB = ReferenceDecode(0x33, 1, b);
  std::vector<int16_t> gotA(expectA.size()), gotB(expectB.size());
  auto run = [](const std::vector<uint8_t>& in, std::vector<int16_t>& out) {
    TZelAntexState state{};
    // The state carries over from piece to piece. Each mono byte gives two samples, hence the
    // output position at * 2. 200000 bytes take 5406 calls, the last with 15 bytes, which leaves
    // many chances for the threads to interleave.
    for (size_t at = 0; at < in.size(); at += 37)
      DecodeAntexEMono(state, int32_t(std::min<size_t>(37, in.size() - at)), &out[at * 2], &in[at]);
  };
  // std::thread copies its arguments, so the vectors are passed as references and must outlive the
  // joins.
  std::thread t1(run, std::cref(a), std::ref(gotA)), t2(run, std::cref(b), std::ref(gotB));
  t1.join();
  t2.join();
  EXPECT_TRUE(gotA == expectA);
  EXPECT_TRUE(gotB == expectB);
}

// ---- What cannot be decoded ------------------------------------------------------------

TEST_F(ADPCM, FormatsThatCannotBeDecodedFailAtOpen) {
  WAVEFORMATEX pcm{};
  BuildPCMFormat(pcm, 16, 2, 22050);
  TZelMsAdpcmFormat ms;
  ASSERT_TRUE(SuggestAdpcmFormat(&pcm, ms, 16, 0, 0));
  // The starting record is stereo with 1024-byte blocks of 1012 samples. So 13 bytes is one short
  // of two 7-byte headers, 1013 samples is one too many, and a cbSize of 4 has room for the two
  // counts but no coefficients.
  struct Case {
    const char* what;
    std::function<void(TZelMsAdpcmFormat&)> spoil;
  } cases[] = {
      {"32-bit float (tag 3)", [](TZelMsAdpcmFormat& m) { m.Format = AdpcmOf(3, 2, 44100, 32); }},
      {"tag 0x33 of 8 bits", [](TZelMsAdpcmFormat& m) { m.Format = AdpcmOf(0x33, 1, 8000, 8); }},
      {"tag 3 of three channels", [](TZelMsAdpcmFormat& m) { m.Format = AdpcmOf(3, 3, 8000); }},
      {"GSM", [](TZelMsAdpcmFormat& m) { m.Format = AdpcmOf(WAVE_FORMAT_GSM610, 1, 8000, 0); }},
      {"MS ADPCM of three channels", [](TZelMsAdpcmFormat& m) { m.Format.nChannels = 3; }},
      {"a block smaller than its headers", [](TZelMsAdpcmFormat& m) { m.Format.nBlockAlign = 13; }},
      {"more samples than the block holds", [](TZelMsAdpcmFormat& m) { m.SamplesPerBlock = 1013; }},
      {"fewer than two samples", [](TZelMsAdpcmFormat& m) { m.SamplesPerBlock = 1; }},
      {"no room for the coefficients", [](TZelMsAdpcmFormat& m) { m.Format.cbSize = 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZelMsAdpcmFormat m = ms;
    c.spoil(m);
    auto* src = NewObject<TMemorySource>(form.get());
    src->SetWaveFormat(&m.Format);
    src->SetData(std::vector<uint8_t>(5000, 0x17));
    auto* cvt = NewObject<TZelADPCMConverter>(form.get());
    cvt->SetInput(src);
    // Needing decoding only says that the input is not PCM. It stays true for formats that cannot
    // be decoded, so the two properties have to be read together.
    EXPECT_TRUE(cvt->GetNeedsDecoding());
    EXPECT_FALSE(cvt->GetDecodable());
    EXPECT_FALSE(cvt->CanConvert());
    try {
      cvt->Opened();
      // Not fatal, so the objects are still freed and the remaining cases run. An exception of
      // another type is not caught and fails the test.
      ADD_FAILURE() << "opened";
    } catch (const EZelADPCMError& e) {
      EXPECT_STREQ(e.what(), CannotConvert);
    }
    cvt->Free();
    src->Free();
  }
  // PCM passes through.
  auto* src = NewObject<TMemorySource>(form.get());
  src->SetPCM(16, 2, 22050);
  src->SetData(std::vector<uint8_t>(5000, 0x17));
  auto* cvt = NewObject<TZelADPCMConverter>(form.get());
  EXPECT_EQ(PullThrough(src, cvt), std::vector<uint8_t>(5000, 0x17));
  EXPECT_TRUE(cvt->CanConvert());
  EXPECT_FALSE(cvt->GetNeedsDecoding());
}

TEST_F(ADPCM, AnUndecodableBlockEndsTheStream) {
  TSoxAdpcm sox(1, 8000, 2.0);
  ASSERT_TRUE(sox.Made);
  TWaveParts w = SplitWave(ReadBytes(sox.Wav.Windows));
  const int32_t align = w.Fmt()->nBlockAlign;
  // Blocks count from 0, so spoiling block 17 needs at least 18 of them.
  ASSERT_GE(w.Data.size(), size_t(align) * 20);
  auto* src = NewObject<TMemorySource>(form.get());
  src->SetWaveFormat(w.Fmt());
  src->SetData(w.Data);
  auto* cvt = NewObject<TZelADPCMConverter>(form.get());
  // The undamaged data decoded first, as the reference for the part before the bad block.
  const std::vector<uint8_t> whole = PullThrough(src, cvt);
  // A predictor beyond the seven in block 17, which a later pull than the first reads.
  w.Data[size_t(align) * 17] = 7;
  src->SetData(w.Data);
  // Written out instead of using PullThrough, because the test needs the More flag of each pull
  // and a limit on their number.
  cvt->SetInput(src);
  driver->SetInput(cvt);
  driver->SetBufferSize(2000);
  driver->Opened();
  driver->Started();
  std::vector<uint8_t> got;
  bool more = true;
  // The limit keeps a stream that never ends from hanging the test, and the check on more below
  // then reports it.
  for (int i = 0; i < 100 && more; ++i) {
    const TChainDriver::TPulled p = driver->Pull();
    got.insert(got.end(), p.Bytes.begin(), p.Bytes.end());
    more = p.More;
  }
  driver->Closed();
  EXPECT_FALSE(more);
  const size_t blockBytes = size_t(reinterpret_cast<const TZelMsAdpcmFormat*>(w.Fmt())->SamplesPerBlock) * 2;
  // Block 16 is valid but is lost as well, as it belongs to the same pull as the bad one. With 500
  // samples a block the expected size is 16 * 1000 = 16000 bytes.
  EXPECT_EQ(got.size(), 16 * blockBytes) << "the 16 whole blocks of the first pulls, none of the bad one's pull";
  EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin())) << "and only decoded samples";
}

// ---- Mutants -----------------------------------------------------------------------------

TEST_F(ADPCM, MutatedFormatsAndDataDecodeWithinBoundsOrFailCleanly) {
  TSoxAdpcm mono(1, 8000, 0.3), stereo(2, 22050, 0.2);
  ASSERT_TRUE(mono.Made && stereo.Made);
  std::vector<TWaveParts> seeds = {SplitWave(ReadBytes(mono.Wav.Windows)), SplitWave(ReadBytes(stereo.Wav.Windows))};
  for (WORD tag : {WORD(3), WORD(0x33)}) {
    TWaveParts p;
    p.Format.assign(70000, 0);
    *p.Fmt() = AdpcmOf(tag, 2, 8000);
    p.Data = Codes(3000, tag);
    seeds.push_back(p);
  }
  // The fixed seed makes the run repeatable, so the case number in a failure message is enough to
  // find the mutant again.
  std::mt19937 rng(1234);
  TWatchdog watchdog(10000);
  int decoded = 0, refused = 0;
  for (int n = 0; n < 3000; ++n) {
    watchdog.Start(n);
    // A fresh copy of one of the four seeds, with one kind of change made to it, so mutations do
    // not pile up from case to case.
    TWaveParts m = seeds[size_t(n) % seeds.size()];
    auto* raw = reinterpret_cast<TZelMsAdpcmFormat*>(m.Format.data());
    const int kind = int(rng() % 9);
    switch (kind) {
      case 0: raw->Format.wFormatTag = WORD(std::vector<int>{1, 2, 3, 0x11, 0x33, 0x206, 0x31, 7}[rng() % 8]); break;
      case 1: raw->Format.wBitsPerSample = WORD(rng() % 3 == 0 ? rng() % 40 : 4); break;
      case 2: raw->Format.nChannels = WORD(rng() % 6); break;
      case 3: raw->Format.nBlockAlign = WORD(rng() % 3 == 0 ? rng() : rng() % 300); break;
      // Two thirds of the values stay below 300, near real block sizes, and the others cover the
      // full 16 bits. Zero can occur, and so can values beyond the data's length.
      case 4: raw->SamplesPerBlock = uint16_t(rng()); break;
      case 5: raw->Format.cbSize = WORD(rng() % 3 == 0 ? rng() : rng() % 40); break;
      case 6: raw->NumCoef = uint16_t(rng() % 3 == 0 ? rng() : rng() % 10); break;
      case 7: m.Data.resize(rng() % (m.Data.size() + 1)); break;
      default:
        for (int k = 0; k < 20 && !m.Data.empty(); ++k) m.Data[rng() % m.Data.size()] ^= uint8_t(1u << (rng() % 8));
    }
    // The decoder itself, with guard bytes behind the output it is given.
    const WAVEFORMATEX* f = &raw->Format;
    // These checks are the precondition for calling the decoder directly. They also keep
    // nBlockAlign from being zero in the division below, because a block too small for its headers
    // is refused.
    if (IsMsAdpcmFormat(f) && IsMsAdpcmBlockLayoutValid(f) && f->nChannels <= 2) {
      WAVEFORMATEX dst{};
      BuildPCMFormat(dst, 16, f->nChannels, 8000);
      // About 4096 bytes of whole blocks, but at least one when a single block is larger. 256-byte
      // blocks give 16.
      const int32_t blocks = std::max<int32_t>(4096 / f->nBlockAlign, 1);
      // Mutated data may be shorter than that or end in the middle of a block, and the decoder
      // gets it as it is.
      const int32_t input = std::min<int32_t>(int32_t(m.Data.size()), blocks * f->nBlockAlign);
      // Exact room for full blocks: 16 mono blocks of 500 samples take 16000 bytes. A write past
      // it lands in the 64 guard bytes.
      const int32_t capacity = blocks * raw->SamplesPerBlock * dst.nBlockAlign;
      std::vector<uint8_t> out(size_t(capacity) + 64, 0xE5);
      const int32_t got = DecodeMsAdpcmBlocks(f, &dst, m.Data.data(), input, out.data(), capacity);
      ASSERT_LE(got, capacity) << n;
      ASSERT_TRUE(std::all_of(out.end() - 64, out.end(), [](uint8_t b) { return b == 0xE5; })) << "case " << n;
    }
    // The converter in a chain.
    auto* src = NewObject<TMemorySource>(form.get());
    src->SetWaveFormat(f);
    src->SetData(m.Data);
    auto* cvt = NewObject<TZelADPCMConverter>(form.get());
    try {
      const std::vector<uint8_t> out = PullThrough(src, cvt, 1000 + int32_t(rng() % 5000));
      // 4 bits a sample, headers included: never more than 4 output bytes per input byte.
      ASSERT_LE(out.size(), m.Data.size() * 4) << "case " << n;
      ++decoded;
    } catch (const EZelADPCMError& e) {
      ASSERT_STREQ(e.what(), CannotConvert) << "case " << n;
      ++refused;
      // The exception left PullThrough before its own Closed, so the driver is closed here to be
      // ready for the next case.
      driver->Closed();
    }
    // The form owns these objects and would keep them to the end of the test, so thousands would
    // pile up. The converter goes first because it reads from the source.
    cvt->Free();
    src->Free();
  }
  // Without these lower bounds the test would also pass if nearly every mutant took the same way,
  // leaving the other one untested.
  EXPECT_GT(decoded, 300);
  EXPECT_GT(refused, 300);
}

}  // namespace
