// How the spectrum, the level bars and the needle meter let a level fall: held and
// sinking by a factor per frame, averaged exponentially, or averaged over the last
// frames. The factor and the averaging length follow from one Decay setting, 1 .. 16.
// And the tick that lets their peak marks fall.
#pragma once

#include <cstdint>
#include <functional>

#include "classlib/Properties.h"
#include "engine/ZelTimer.h"

enum TZelDecayMode { dmNone, dmStepUp, dmExponential, dmUniform };
extern const TEnumType ZelDecayModeType;

constexpr int32_t ZelMaxAveraging = 32;
// The factor before the first Decay is set.
constexpr float ZelInitialDecayFactor = 0.0001f;

// 0.0001 square-rooted Decay times, kept as a single float after each root: 0.01 for 1,
// 0.1 for 2, 0.316 for 3.
float DecayFactor(int32_t Decay);
// Clamp(2 x Decay - 2, 1, 32) frames.
int32_t AveragingLength(int32_t Decay);

// One level's decay state.
struct TZelDecay {
  float Factor = ZelInitialDecayFactor;
  int32_t Length = 1;
  float Store = 0;
  int32_t Index = 0;
  int32_t Count = 0;
  int64_t Sum = 0;
  int32_t History[ZelMaxAveraging] = {};

  void SetDecay(int32_t Decay) {
    Factor = DecayFactor(Decay);
    Length = AveragingLength(Decay);
  }
  void Clear();
  // The level shown for a new level B.
  int32_t Apply(TZelDecayMode Mode, int32_t B);
};

// A display's 25 ms client of the shared timer, which calls Tick on the timer's thread:
// added at run time, running only while asked to, removed with its owner.
class TZelPeakTicker {
 public:
  explicit TZelPeakTicker(std::function<void()> Tick) : FTick(std::move(Tick)) {}
  ~TZelPeakTicker() { RemoveTimerClient(FClient); }
  TZelPeakTicker(const TZelPeakTicker&) = delete;
  TZelPeakTicker& operator=(const TZelPeakTicker&) = delete;

  // Adds the client, paused, when there is none yet.
  void Add();
  bool Added() const { return FClient != nullptr; }
  bool Running() const { return FRunning; }
  // Runs or pauses the client; nothing before Add.
  void SetRunning(bool Value);
  // Around a change of what the tick walks: a tick under way is waited for, later ones
  // are skipped until Release.
  void Hold() { PauseTimerClient(FClient); }
  void Release() { ResumeTimerClient(FClient); }

 private:
  std::function<void()> FTick;
  PZelTimerClient FClient = nullptr;
  bool FRunning = false;
};
