/*
 * Turns each new level into the one a display shows, and gives a display's peak marks a timer
 * tick. TZelDecay::Apply runs once per level and advances state that Clear resets; TZelPeakTicker
 * needs Add before SetRunning has an effect.
 */
#include "displays/ZelDecay.h"

#include <algorithm>
#include <cmath>

#include "classlib/Arith.h"

const TEnumType ZelDecayModeType{"TZelDecayMode", {"dmNone", "dmStepUp", "dmExponential", "dmUniform"}};

float DecayFactor(int32_t Decay) {
  float f = ZelInitialDecayFactor;
  for (int32_t i = 0; i < Decay; ++i) f = std::sqrt(f);
  return f;
}

int32_t AveragingLength(int32_t Decay) { return std::clamp(2 * Decay - 2, 1, ZelMaxAveraging); }

void TZelDecay::Clear() {
  Store = 0;
  Index = 0;
  Count = 0;
  Sum = 0;
  std::fill(std::begin(History), std::end(History), 0);
}

int32_t TZelDecay::Apply(TZelDecayMode Mode, int32_t B) {
  if (Mode == dmNone) return B;
  if (++Index >= Length) Index = 0;
  // Early means divide by the levels seen so far: after two levels with Length 4, by 2.
  Count = std::min(Count + 1, Length);
  switch (Mode) {
    case dmStepUp:
      Store = Store * Factor;
      if (float(B) > Store) {
        Store = float(B);
        return B;
      }
      return int32_t(Trunc(Store));
    case dmExponential:
      Store = Store * Factor + (1 - Factor) * float(B);
      return Floor(Store);
    case dmUniform:
      // The slot still holds the level from Length calls ago, so Sum covers just the window;
      // changing Length requires Clear first.
      Sum += B - History[Index];
      History[Index] = B;
      return int32_t(Sum / Count);
    default:
      return B;
  }
}

void TZelPeakTicker::Add() {
  if (FClient) return;
  FClient = AddTimerClient(ZelTimerPeriod, true, [](PZelTimerClient, void* Owner) {
    static_cast<TZelPeakTicker*>(Owner)->FTick();
  }, this);
  FRunning = false;
}

void TZelPeakTicker::SetRunning(bool Value) {
  if (!FClient || Value == FRunning) return;
  FRunning = Value;
  if (Value) {
    ResumeTimerClient(FClient);
  } else {
    PauseTimerClient(FClient);
  }
}
