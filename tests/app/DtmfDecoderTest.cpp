// The DTMF decoder's step on bins given by the test: thresholds and arming, ties, burst
// decisions, re-arming between close tones, the validity of a pair, the end of a scan;
// and the detector's bins of the key frequencies.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/uDtmfDecoder.h"
#include "classlib/Component.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelPeak.h"

namespace {

// The eight tone values of one analysed buffer: columns 1209 1336 1477 1633, then rows
// 697 770 852 941.
using TTones = std::array<int32_t, 8>;

const TTones Silence{};

// The symbol's column and row at the given values, nothing elsewhere.
TTones Key(char Symbol, int32_t Column, int32_t Row) {
  for (int k = 0; k < 16; ++k)
    if (TDtmfDecoder::StandardSymbols[k][0] == Symbol) {
      TTones t{};
      t[size_t(TDtmfDecoder::ColumnOf[k])] = Column;
      t[size_t(TDtmfDecoder::RowOf[k])] = Row;
      return t;
    }
  ADD_FAILURE() << "no symbol " << Symbol;
  return {};
}
TTones Key(char Symbol, int32_t Each) { return Key(Symbol, Each, Each); }

// A decoder whose bins are the frequencies themselves, over the tones of the buffer.
// Bins between the key frequencies read Others (nothing unless a test sets it).
struct TBench {
  TTones bins{};
  std::function<int32_t(int32_t Hz)> others;
  std::string out;
  TDtmfDecoder decoder{[this](int32_t Bin) {
                         for (int i = 0; i < 8; ++i)
                           if (TDtmfDecoder::StandardFrequencies[i] == Bin) return bins[size_t(i)];
                         return others ? others(Bin) : 0;
                       },
                       [](int32_t Frequency) { return Frequency; }};
  TBench() {
    decoder.OnSymbol = [this](int Index) { out += TDtmfDecoder::StandardSymbols[Index]; };
  }
  // Steps on each buffer in turn. With Finish the last buffer is the scan's last: it is
  // analysed, but only the scan's end reads its bins.
  std::string Run(const std::vector<TTones>& Buffers, bool Finish) {
    for (size_t i = 0; i < Buffers.size(); ++i) {
      bins = Buffers[i];
      if (Finish && i + 1 == Buffers.size()) decoder.Finish();
      else decoder.Step();
    }
    return out;
  }
};

struct TCase {
  const char* what;
  std::vector<TTones> buffers;
  bool finish;
  const char* expected;
};

void RunTable(const std::vector<TCase>& Cases) {
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.what);
    TBench b;
    EXPECT_EQ(b.Run(c.buffers, c.finish), c.expected);
  }
}

TEST(DtmfDecoder, ThresholdAndArming) {
  RunTable({
      {"a decoder never armed ignores a tone already there", {Key('5', 200), Key('5', 200), Silence}, false, ""},
      {"a best of 49 between tones arms", {Key('5', 30), Key('5', 25, 24), Key('5', 30), Silence}, false, "5"},
      {"a best of exactly 50 neither arms", {Key('5', 30), Key('5', 25), Key('5', 30), Silence}, false, ""},
      {"nor starts a tone", {Silence, Key('5', 25), Silence}, false, ""},
      {"51 gives its symbol when armed", {Silence, Key('5', 26, 25), Silence}, false, "5"},
      {"a tone of many buffers is one symbol", {Silence, Key('9', 300), Key('9', 320), Key('9', 310), Silence},
       false, "9"},
      {"two presses with silence between are two", {Silence, Key('5', 200), Silence, Key('5', 200), Silence},
       false, "55"},
  });
}

TEST(DtmfDecoder, EqualScoresGoToTheEarlierSymbol) {
  // Equal best scores come from two like tones in one group, which is no key: the
  // earlier index is the step's best, and nothing is appended.
  TTones all;
  all.fill(100);
  const struct {
    const char* what;
    TTones tones;
    int index;
  } cases[] = {
      {"every score equal", all, 0},
      {"1 before 2", {100, 100, 0, 0, 100, 0, 0, 0}, 1},
      {"0 before D", {0, 100, 0, 100, 0, 0, 0, 100}, 0},
      {"B before C", {0, 0, 0, 100, 0, 100, 100, 0}, 13},
      {"every score 0", Silence, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBench b;
    b.bins = c.tones;
    b.decoder.Step();
    EXPECT_EQ(b.decoder.BestIndex(), c.index);
    EXPECT_EQ(b.Run({Silence, c.tones, Silence}, false), "");
  }
}

TEST(DtmfDecoder, EachToneStandsOutInItsBand) {
  const struct {
    const char* what;
    std::function<int32_t(int32_t)> others;
    const char* expected;
  } cases[] = {
      {"a band of like bins (speech, music)", [](int32_t Hz) { return Hz > 600 && Hz < 1800 ? 60 : 0; }, ""},
      {"others below half the tone", [](int32_t Hz) { return Hz > 600 && Hz < 1800 ? 49 : 0; }, "1"},
      {"a strong bin elsewhere in the band", [](int32_t Hz) { return Hz == 1000 ? 400 : 0; }, ""},
      {"a strong bin beyond the bands", [](int32_t Hz) { return Hz == 2000 || Hz == 500 ? 400 : 0; }, "1"},
      {"the tone's own lobe", [](int32_t Hz) { return std::abs(Hz - 697) <= 55 || std::abs(Hz - 1209) <= 65 ? 99 : 0; },
       "1"},
      {"just beyond the lobe", [](int32_t Hz) { return Hz == 697 + 61 ? 50 : 0; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBench b;
    b.others = c.others;
    EXPECT_EQ(b.Run({Silence, Key('1', 100), Silence}, false), c.expected);
  }
}

TEST(DtmfDecoder, BurstIsDecidedOnItsStrongestBuffer) {
  // The onset buffer holds the tone's first milliseconds: neighbouring columns are
  // nearly equal there, and the lower one would win the tie.
  TTones onset{40, 39, 0, 0, 40, 0, 0, 0};
  TTones full{60, 200, 0, 0, 200, 0, 0, 0};
  RunTable({
      {"onset favours 1, the tone is 2", {Silence, onset, full, full, Silence}, false, "2"},
      {"the decision waits for the burst's end", {Silence, onset, full, full}, false, ""},
  });
}

TEST(DtmfDecoder, CloseTonesReArmOnTheFallingScore) {
  // A short pause leaves a quarter or less of the tone in the next buffer.
  RunTable({
      {"tail below a quarter ends the tone", {Silence, Key('1', 200), Key('1', 40), Key('2', 200), Silence}, false,
       "12"},
      {"the same key twice, pause never silent",
       {Silence, Key('5', 200), Key('5', 45), Key('5', 200), Key('5', 45), Key('5', 200), Silence}, false, "555"},
      {"a falling tail does not start a tone", {Silence, Key('5', 200), Key('5', 45), Key('5', 30), Silence}, false,
       "5"},
      {"a tail above a quarter is the same tone", {Silence, Key('5', 200), Key('5', 110), Key('5', 200), Silence},
       false, "5"},
      {"a tone rising again after its tail is the next",
       {Silence, Key('5', 200), Key('5', 45), Key('5', 40), Key('8', 200), Silence}, false, "58"},
  });
}

TEST(DtmfDecoder, OnlyAPairOfLikeTonesIsASymbol) {
  RunTable({
      {"one tone alone", {Silence, Key('1', 0, 300), Silence}, false, ""},
      {"a column alone", {Silence, Key('1', 300, 0), Silence}, false, ""},
      {"one tone below 25", {Silence, Key('1', 24, 90), Silence}, false, ""},
      {"tones more than four apart", {Silence, Key('1', 30, 121), Silence}, false, ""},
      {"tones four apart", {Silence, Key('1', 30, 120), Silence}, false, "1"},
      {"both at 25 and a little", {Silence, Key('#', 26, 25), Silence}, false, "#"},
      {"a one-sided score of 51", {Silence, Key('5', 51, 0), Silence}, false, ""},
      {"an invalid peak hides a weaker valid pair", {Silence, Key('4', 40, 40), Key('4', 20, 400), Silence}, false,
       ""},
  });
}

TEST(DtmfDecoder, EndOfScanScoresTheLastBufferAndEndsAPendingTone) {
  RunTable({
      {"tone only in the last buffer", {Silence, Silence, Key('7', 200)}, true, "7"},
      {"tone running into the end", {Silence, Key('C', 200), Key('C', 200)}, true, "C"},
      {"a finished tone is not repeated", {Silence, Key('C', 200), Silence}, true, "C"},
      {"silence", {Silence, Silence}, true, ""},
  });
  // A scan after a finished one starts afresh: its first tone is no continuation.
  TBench b;
  b.Run({Silence, Key('3', 200)}, true);
  EXPECT_EQ(b.Run({Silence, Key('3', 200), Silence}, true), "33");
}

TEST(DtmfDecoder, UsesItsFrequencies) {
  TBench b;
  b.decoder.Frequencies[1] = 697;  // column 1336 reads the 697 bin
  b.Run({Silence, Key('1', 0, 200), Silence}, false);
  EXPECT_EQ(b.out, "2") << "697 as column 1 and row 4 is the key 2";
  for (int k = 0; k < 16; ++k) EXPECT_EQ(b.decoder.Scores[k], 0) << k;
}

// The detector's bins of the key frequencies at 44100 Hz and 16384 points: quotients
// truncated, never rounded.
TEST(DtmfDecoder, KeyFrequenciesFallInTruncatedBins) {
  TOwned<TZelPeakDetect> det{NewObject<TZelPeakDetect>(nullptr)};
  det->SetFFTLength(16384);
  WAVEFORMATEX f;
  BuildPCMFormat(f, 16, 2, 44100);
  det->SetWaveFormat(&f);
  const struct {
    int32_t hz, bin;
  } table[] = {{1209, 449}, {1336, 496}, {1477, 548}, {1633, 606}, {697, 258}, {770, 286},
               {852, 316},  {941, 349},  {0, 0},      {22050, 8192}, {30000, 8192}};
  for (const auto& t : table) EXPECT_EQ(det->FrequencyToBin(float(t.hz)), t.bin) << t.hz;
  EXPECT_EQ(det->GetPeak(8192), 0);
}

}  // namespace
