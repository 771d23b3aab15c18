#include "app/uDtmfDecoder.h"

#include <algorithm>
#include <utility>

const int TDtmfDecoder::ColumnOf[16] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 3, 3, 3, 3};
const int TDtmfDecoder::RowOf[16] = {7, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 4, 5, 6, 7};
const char* const TDtmfDecoder::StandardSymbols[16] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                                       "8", "9", "*", "#", "A", "B", "C", "D"};
const int32_t TDtmfDecoder::StandardFrequencies[8] = {1209, 1336, 1477, 1633, 697, 770, 852, 941};

TDtmfDecoder::TDtmfDecoder(TBinReader GetPeak, TBinOfFrequency FrequencyToBin)
    : FGetPeak(std::move(GetPeak)), FFrequencyToBin(std::move(FrequencyToBin)) {
  std::copy(std::begin(StandardFrequencies), std::end(StandardFrequencies), Frequencies);
}

bool TDtmfDecoder::ValidPair(int Index) const {
  const int column = ColumnOf[Index], row = RowOf[Index];
  const int32_t c = FTone[column], r = FTone[row];
  if (c < MinToneValue || r < MinToneValue) return false;
  for (int i = 0; i < 4; ++i)
    if ((i != column && FTone[i] > c) || (i + 4 != row && FTone[i + 4] > r)) return false;
  // In 64 bits: bin values are not bounded by the decoder.
  if (int64_t(std::max(c, r)) > int64_t(PairRatio) * std::min(c, r)) return false;
  return StandsOut(column) && StandsOut(row);
}

bool TDtmfDecoder::StandsOut(int I) const {
  const int first = I < 4 ? 0 : 4;
  int32_t low = Frequencies[first], high = Frequencies[first];
  for (int i = first; i < first + 4; ++i) {
    low = std::min(low, Frequencies[i]);
    high = std::max(high, Frequencies[i]);
  }
  const int32_t f = Frequencies[I];
  const int32_t bandFrom = FFrequencyToBin(low - low / 10), bandTo = FFrequencyToBin(high + high / 10);
  const int32_t lobe = ToneLobeHz + f * 2 / 100;
  const int32_t lobeFrom = FFrequencyToBin(f - lobe), lobeTo = FFrequencyToBin(f + lobe);
  const int64_t tone = int64_t(FTone[I]);
  for (int32_t b = bandFrom; b <= bandTo; ++b)
    if ((b < lobeFrom || b > lobeTo) && int64_t(FGetPeak(b)) * StandOutFactor >= tone) return false;
  return true;
}

void TDtmfDecoder::EndBurst() {
  FInBurst = false;
  if (FBurstValid && OnSymbol) OnSymbol(FBurstIndex);
}

void TDtmfDecoder::Step() {
  for (int i = 0; i < 8; ++i) FTone[i] = FGetPeak(FFrequencyToBin(Frequencies[i]));
  FBest = 0;
  FBestIndex = 0;
  for (int k = 0; k < 16; ++k) {
    Scores[k] = FTone[ColumnOf[k]] + FTone[RowOf[k]];
    if (Scores[k] > FBest) {
      FBest = Scores[k];
      FBestIndex = k;
    }
  }
  // A burst is decided on its strongest buffer, when it has ended: the onset buffer
  // holds only the tone's first milliseconds and may favour a neighbouring bin. It ends
  // when the score falls below the threshold or well below its maximum, since the
  // analysis window lets a tone linger into the next buffer of a short pause.
  if (FInBurst) {
    if (FBest < std::max(Threshold, FBurstMax / PairRatio)) {
      EndBurst();
      Armed = true;
    } else if (FBest > FBurstMax) {
      FBurstMax = FBest;
      FBurstIndex = FBestIndex;
      FBurstValid = ValidPair(FBestIndex);
    }
  } else if (FBest < Threshold) {
    Armed = true;
  }
  // A new burst starts on a rising score only, not on the fading tail of the last one.
  if (!FInBurst && Armed && FBest > Threshold && FBest > FPreviousBest) {
    FInBurst = true;
    Armed = false;
    FBurstMax = FBest;
    FBurstIndex = FBestIndex;
    FBurstValid = ValidPair(FBestIndex);
  }
  FPreviousBest = FBest;
}

void TDtmfDecoder::Finish() {
  Step();
  if (FInBurst) EndBurst();
  FPreviousBest = 0;
}
