// Level bars: the peak level of a channel as a bar of LED spots in three colour zones,
// with decay, a held peak mark and a dB or linear mapping over an adjustable range; and
// the level scale, which writes the bars' dB labels (and optionally ticks) beside them.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "displays/ZelConect.h"
#include "displays/ZelDIBCv.h"
#include "displays/ZelDecay.h"
#include "displays/ZelScale.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelTimer.h"
#include "engine/ZelWavIn.h"

DECLARE_EXCEPTION(EZelLevelError, Exception);

enum TZelLevelKind { lkHorizontal, lkVertical };
extern const TEnumType ZelLevelKindType;
enum TZelLevelDirection { dirNormal, dirReversed, dirSymetric };
extern const TEnumType ZelLevelDirectionType;

// Replaces the spot painter: the drawing canvas, Rect(0, 0, inner width, inner height),
// the level and the peak mark in spots.
using TZelLevelDrawBar =
    std::function<void(TObject* Sender, TZelDIBCanvas* DIB, const TRect& Rect, int32_t nSpots, int32_t Peak)>;

class TZelCustomLevel : public TZelDIBGraphicControl, public TZelFrameDisplay {
  DECLARE_CLASS(TZelCustomLevel, TZelDIBGraphicControl)

  explicit TZelCustomLevel(TComponent* AOwner);
  ~TZelCustomLevel() override;

  // ---- Frame interface
  TZelDisplayKind GetDisplayKind() const override { return dkLevel; }
  // EZelLevelError "Invalid WaveFormat"; takes the sample width and channels only.
  void ApplyWaveFormat(const WAVEFORMATEX* Format) override;
  void ProcessFrame(const void* Data) override;
  void ResetDisplay() override;
  int32_t GetFrameSize() const override { return FFrameSize; }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetEnabled(bool Value) override;
  void SetBitsPerPixel(int32_t Value) override;
  void ChangeDesigning(bool Value) override;
  void Loaded() override;

  TZelLevelKind GetKind() const { return FKind; }
  void SetKind(TZelLevelKind Value);
  TZelLevelDirection GetDirection() const { return FDirection; }
  void SetDirection(TZelLevelDirection Value);
  int32_t GetSpotWidth() const { return FSpotWidth; }
  void SetSpotWidth(int32_t Value);
  int32_t GetSpotSpace() const { return FSpotSpace; }
  void SetSpotSpace(int32_t Value);
  TColor GetBarColor(int32_t Index) const { return FColors[Index]; }
  // 0 .. 2: the bar's zones, lowest first; 3 .. 5: their inactive spots.
  void SetBarColor(int32_t Index, TColor Value);
  template <int I>
  TColor GetColorOf() const { return FColors[I]; }
  template <int I>
  void SetColorOf(TColor Value) { SetBarColor(I, Value); }
  bool GetInactiveDoted() const { return FInactiveDoted; }
  void SetInactiveDoted(bool Value);
  bool GetActiveDoted() const { return FActiveDoted; }
  void SetActiveDoted(bool Value);
  int32_t GetPoint1() const { return FPoint1; }
  void SetPoint1(int32_t Value);
  int32_t GetPoint2() const { return FPoint2; }
  void SetPoint2(int32_t Value);
  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);
  TZelChannel GetChannel() const { return FChannel; }
  void SetChannel(TZelChannel Value) { FChannel = Value; }
  TZelMode GetMode() const;
  void SetMode(TZelMode Value);
  int32_t GetSamples() const { return FSamples; }
  void SetSamples(int32_t Value);
  int32_t GetGain() const { return FGain; }
  void SetGain(int32_t Value);
  int32_t GetSensitivy() const { return FSensitivy; }
  void SetSensitivy(int32_t Value);
  bool GetLogAmp() const { return FLogAmp; }
  void SetLogAmp(bool Value);
  int32_t GetNumPeaks() const { return FNumPeaks; }
  void SetNumPeaks(int32_t Value);
  int32_t GetPeakDelay() const { return FPeakDelay; }
  void SetPeakDelay(int32_t Value);
  int32_t GetPeakSpeed() const { return FPeakSpeed; }
  void SetPeakSpeed(int32_t Value);
  TZelDecayMode GetDecayMode() const { return FDecayMode; }
  void SetDecayMode(TZelDecayMode Value);
  int32_t GetDecay() const { return FDecay; }
  void SetDecay(int32_t Value);
  // Percent of full scale.
  int32_t GetValue() const;
  void SetValue(int32_t Value);
  int32_t GetDCOffsetL() const { return FDCOffsetL; }
  void SetDCOffsetL(int32_t Value) { FDCOffsetL = Value; }
  int32_t GetDCOffsetR() const { return FDCOffsetR; }
  void SetDCOffsetR(int32_t Value) { FDCOffsetR = Value; }

  // A level on the 16-bit scale, as a frame's peak gives it.
  void SetLevel(int32_t Value);
  // The peak of the last frame before gain, decay and scaling.
  int32_t LastPeak = 0;

  // What the bar shows, in spots, and its layout.
  int32_t GetLevel() const { return FLevel; }
  int32_t GetPeak() const { return FPeak; }
  int32_t GetSpots() const { return FSpots; }
  int32_t GetSpotOffset() const { return FSpotOffset; }
  int32_t GetZoneLimit(int32_t Zone) const { return Zone == 0 ? FLimit1 : FLimit2; }
  const TRect& GetBarRect() const { return FInner; }
  TZelDIBCanvas* GetInactiveCanvas() const { return FInactive.get(); }
  // The peak client's tick, as the shared timer calls it, and the client.
  void PeakTick();
  const TZelPeakTicker& GetPeakTicker() const { return FPeakTicker; }
  // Draws the bar into its DIB without showing it.
  void RenderBar();

  TNotifyEvent OnIntegral;
  TNotifyEvent OnPaint;
  TNotifyEvent OnGainOverflow;
  TNotifyEvent OnPcmOverflow;
  TZelLevelDrawBar GetOnDrawBar() const { return FOnDrawBar; }
  void SetOnDrawBar(TZelLevelDrawBar Value);

 protected:
  void Paint() override;
  void BevelChanged(TObject* Sender) override;
  // Inner rectangle, canvases, spots and zones, inactive image; clears the level at run
  // time.
  void Layout();
  // The inactive spots, and every spot lit in its zone, for the bar to copy from.
  void RenderSpotImages();
  // Copies spots First .. Last (clipped to the bar) from the lit image.
  void CopyLitSpots(int32_t First, int32_t Last);
  void PaintBar();
  // Spots First .. Last (1-based, clipped to the bar) in the zones' pixel values, or all
  // in Single when it is not -1, on the canvas being drawn.
  void DrawSpots(TZelDIBCanvas* DIB, int32_t First, int32_t Last, const uint32_t* Zones, bool Doted,
                 int64_t Single = -1);
  TRect SpotRect(int32_t Spot) const;
  template <class T>
  T ZoneOf(int32_t Spot, const T* Zones) const {
    return Spot > FLimit2 ? Zones[2] : Spot > FLimit1 ? Zones[1] : Zones[0];
  }
  void AddPeakClient();
  void UpdatePeakClient();

  TZelLevelKind FKind = lkHorizontal;
  TZelLevelDirection FDirection = dirNormal;
  int32_t FSpotWidth = 1;
  int32_t FSpotSpace = 1;
  TColor FColors[6] = {clAqua, clAqua, clRed, clTeal, clTeal, clMaroon};
  bool FInactiveDoted = false;
  bool FActiveDoted = false;
  int32_t FPoint1 = 50;
  int32_t FPoint2 = 85;
  TZelBits FBitLength = b8Bit;
  TZelChannel FChannel = chBoth;
  int32_t FChannels = 1;
  int32_t FSamples = 50;
  int32_t FFrameSize = 50;
  int32_t FGain = 0;
  int32_t FSensitivy = -35;
  bool FLogAmp = true;
  int32_t FNumPeaks = 1;
  int32_t FPeakDelay = 20;
  int32_t FPeakSpeed = 0;
  TZelDecayMode FDecayMode = dmNone;
  int32_t FDecay = 1;
  int32_t FDCOffsetL = 0;
  int32_t FDCOffsetR = 0;
  TZelLevelDrawBar FOnDrawBar;

  TRect FInner{0, 0, 1, 1};
  int32_t FSpots = 1;
  int32_t FSpotOffset = 0;
  int32_t FLimit1 = 0;
  int32_t FLimit2 = 0;
  int32_t FLevel = 0;
  // The peak tick changes these on the timer's thread.
  std::atomic<int32_t> FPeak{0};
  std::atomic<int32_t> FPeakCount{0};
  std::atomic<bool> FPeakChanged{false};
  TZelDecay FDecayState;
  int32_t FFrameCounter = 0;
  TOwned<TZelDIBCanvas> FInactive;
  TOwned<TZelDIBCanvas> FLit;
  TZelPeakTicker FPeakTicker{[this] { PeakTick(); }};

 private:
  void FrameSizeChanged() { FFrameSize = (FBitLength + 1) * FChannels * FSamples; }
};

// Writes the dB labels of level bars beside them, and optionally their tick scales.
class TZelLevelScale : public TZelGraphicControl {
  DECLARE_CLASS(TZelLevelScale, TZelGraphicControl)

  explicit TZelLevelScale(TComponent* AOwner);
  static std::vector<TPropInfo> PublishedProps();

  int32_t GetScaleTicks() const { return FScaleTicks; }
  void SetScaleTicks(int32_t Value);
  int32_t GetPoint1() const { return FPoint1; }
  void SetPoint1(int32_t Value);
  int32_t GetPoint2() const { return FPoint2; }
  void SetPoint2(int32_t Value);
  TColor GetScaleColor(int32_t Index) const { return FColors[Index]; }
  void SetScaleColor(int32_t Index, TColor Value);
  template <int I>
  TColor GetColorOf() const { return FColors[I]; }
  template <int I>
  void SetColorOf(TColor Value) { SetScaleColor(I, Value); }
  int32_t GetSensitivy() const { return FSensitivy; }
  void SetSensitivy(int32_t Value);
  bool GetLogAmp() const { return FLogAmp; }
  void SetLogAmp(bool Value);
  TZelLevelKind GetKind() const { return FKind; }
  void SetKind(TZelLevelKind Value);
  TZelLevelDirection GetDirection() const { return FDirection; }
  void SetDirection(TZelLevelDirection Value);
  TZelLevScale* GetScale() const { return FScale.get(); }
  void SetScale(TZelLevScale* Value) { FScale->Assign(Value); }
  TZelScalePos GetScalePos() const { return FScalePos; }
  void SetScalePos(TZelScalePos Value);

  // A label as painted: its text, where its centre lies along the scale (x, or y for
  // vertical scales) and its colour.
  struct TLabel {
    std::string Text;
    int32_t Position;
    TColor Color;
  };
  // The labels that fit, with the canvas's font selected.
  std::vector<TLabel> Labels();
  // The dB value of label position P of ScaleTicks, counted from the bar's start.
  int32_t LabelValue(int32_t P) const;

  TNotifyEvent OnPaint;

 protected:
  void Paint() override;

 private:
  void Changed() { Invalidate(); }

  int32_t FScaleTicks = 8;
  int32_t FPoint1 = 50;
  int32_t FPoint2 = 85;
  TColor FColors[3] = {clWhite, clWhite, clRed};
  int32_t FSensitivy = -35;
  bool FLogAmp = true;
  TZelLevelKind FKind = lkHorizontal;
  TZelLevelDirection FDirection = dirNormal;
  TOwned<TZelLevScale> FScale;
  TZelScalePos FScalePos = spBoth;
};

class TZelLevel : public TZelCustomLevel {
  DECLARE_CLASS(TZelLevel, TZelCustomLevel)
  using TZelCustomLevel::TZelCustomLevel;
  static std::vector<TPropInfo> PublishedProps();
};

void RegisterZelLevel();
