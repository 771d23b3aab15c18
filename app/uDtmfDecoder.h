// The DTMF decoder's step: scores the sixteen key symbols from the bins of one analysed
// buffer and decides on a symbol when a tone burst ends. It reads the bins through an
// injected reader, so it runs on the scan's worker thread against the peak detector
// and in tests against tables of values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TDtmfDecoder {
 public:
  // The value of a bin of the latest analysed buffer.
  using TBinReader = std::function<int32_t(int32_t Bin)>;
  // The bin of a frequency in Hz.
  using TBinOfFrequency = std::function<int32_t(int32_t Frequency)>;
  // A decided symbol, by its index in the table.
  using TSymbolEvent = std::function<void(int Index)>;

  // A score above it is a tone; below it the decoder re-arms.
  static constexpr int32_t Threshold = 50;
  // Each tone of a pair needs at least this much.
  static constexpr int32_t MinToneValue = 25;
  // The two tones of a pair lie within this factor of each other; a burst also ends
  // when the score falls below its maximum divided by it.
  static constexpr int32_t PairRatio = 4;

  // Each tone must stand out, by StandOutFactor, above every bin of its band (its
  // group's range widened by a tenth) that lies outside its own lobe: ToneLobeHz plus
  // the 2 % a key's tone may be off. Speech and music spread over a band, a key's
  // tone does not.
  static constexpr int32_t ToneLobeHz = 45;
  static constexpr int32_t StandOutFactor = 2;

  // The column (0..3) and row (4..7) entry of each symbol, in the scoring order that
  // also decides ties.
  static const int ColumnOf[16];
  static const int RowOf[16];
  // "0" "1" .. "9" "*" "#" "A" .. "D".
  static const char* const StandardSymbols[16];
  // 1209, 1336, 1477, 1633, 697, 770, 852, 941.
  static const int32_t StandardFrequencies[8];

  TDtmfDecoder(TBinReader GetPeak, TBinOfFrequency FrequencyToBin);

  // Entries 0-3 the columns, 4-7 the rows, in Hz.
  int32_t Frequencies[8];
  // The scores of the latest step.
  int32_t Scores[16] = {};
  // Set after a step whose best score stayed below the threshold.
  bool Armed = false;
  TSymbolEvent OnSymbol;

  // One step on the bins of the latest analysed buffer.
  void Step();
  // The end of a scan: scores the last buffer (whose bins no later step reads) and
  // decides a burst still pending.
  void Finish();

  // The index of the first highest score of the latest step, and that score.
  int BestIndex() const { return FBestIndex; }
  int32_t Best() const { return FBest; }
  bool InBurst() const { return FInBurst; }

 private:
  void EndBurst();
  // Both tones of the symbol present, each the strongest of its group and of like level.
  bool ValidPair(int Index) const;
  // The tone of entry I above the band's other bins.
  bool StandsOut(int I) const;

  TBinReader FGetPeak;
  TBinOfFrequency FFrequencyToBin;
  int32_t FTone[8] = {};
  int32_t FBest = 0;
  int FBestIndex = 0;
  int32_t FPreviousBest = 0;
  bool FInBurst = false;
  int32_t FBurstMax = 0;
  int FBurstIndex = 0;
  bool FBurstValid = false;
};
