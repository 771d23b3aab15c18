// The needle meter: an analogue level meter whose needle swings over an arc scale to the
// peak level of each frame a connector hands it, in dB or linearly, with decay, a
// falling peak needle and overflow events. It draws into two plain bitmaps: the scale
// (background, ticks, labels, caption), and the needles over a copy of it.
#pragma once

#include <windows.h>
// after windows.h, whose types it uses
#include <mmreg.h>

#include <atomic>
#include <cstdint>

#include "classlib/Bitmap.h"
#include "classlib/Exceptions.h"
#include "classlib/SyncObjs.h"
#include "displays/ZelConect.h"
#include "displays/ZelDecay.h"
#include "displays/ZelScale.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelObj.h"

DECLARE_EXCEPTION(EZelMeterError, Exception);

class TZelCustomMeter : public TZelGraphicControl, public TZelFrameDisplay {
  DECLARE_CLASS(TZelCustomMeter, TZelGraphicControl)

  explicit TZelCustomMeter(TComponent* AOwner);
  ~TZelCustomMeter() override;

  // The needle scale: a needle of Full stands at the right end.
  static constexpr int32_t Full = 32767;
  // Samples beyond this would make a frame larger than any block.
  static constexpr int32_t MaxSamples = 1 << 24;

  // ---- Frame interface
  TZelDisplayKind GetDisplayKind() const override { return dkMeter; }
  // EZelMeterError "Invalid WaveFormat"; takes the sample width and channels only.
  void ApplyWaveFormat(const WAVEFORMATEX* Format) override;
  void ProcessFrame(const void* Data) override;
  void ResetDisplay() override;
  int32_t GetFrameSize() const override { return FFrameSize; }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetEnabled(bool Value) override;
  void ChangeDesigning(bool Value) override;
  void Loaded() override;
  HPALETTE GetPalette() override;

  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);
  // Four channels read as stereo: the first two at the frame's real stride.
  TZelMode GetMode() const { return FMode; }
  void SetMode(TZelMode Value);
  TZelChannel GetChannel() const { return FChannel; }
  void SetChannel(TZelChannel Value);
  int32_t GetSamples() const { return FSamples; }
  void SetSamples(int32_t Value);
  int32_t GetGain() const { return FGain; }
  void SetGain(int32_t Value);
  int32_t GetDCOffsetL() const { return FDCOffsetL; }
  void SetDCOffsetL(int32_t Value) { FDCOffsetL = Value; }
  int32_t GetDCOffsetR() const { return FDCOffsetR; }
  void SetDCOffsetR(int32_t Value) { FDCOffsetR = Value; }
  bool GetLogAmp() const { return FLogAmp; }
  void SetLogAmp(bool Value);
  int32_t GetSensitivy() const { return FSensitivy; }
  void SetSensitivy(int32_t Value);
  TZelDecayMode GetDecayMode() const { return FDecayMode; }
  void SetDecayMode(TZelDecayMode Value);
  int32_t GetDecay() const { return FDecay; }
  void SetDecay(int32_t Value);
  bool GetShowPeak() const { return FShowPeak; }
  void SetShowPeak(bool Value);
  int32_t GetPeakDelay() const { return FPeakDelay; }
  void SetPeakDelay(int32_t Value);
  int32_t GetPeakSpeed() const { return FPeakSpeed; }
  void SetPeakSpeed(int32_t Value);
  // Percent: written as a measured peak of that share of full scale.
  int32_t GetValue() const;
  void SetValue(int32_t Value);
  // 0 .. 2 the scale's zones, 3 the needle, 4 the peak needle.
  TColor GetMeterColor(int32_t Index) const { return FColors[Index]; }
  void SetMeterColor(int32_t Index, TColor Value);
  template <int I>
  TColor GetColorOf() const {
    return FColors[I];
  }
  template <int I>
  void SetColorOf(TColor Value) {
    SetMeterColor(I, Value);
  }
  int32_t GetPoint1() const { return FPoint1; }
  void SetPoint1(int32_t Value);
  int32_t GetPoint2() const { return FPoint2; }
  void SetPoint2(int32_t Value);
  int32_t GetNeedleOffset() const { return FNeedleOffset; }
  void SetNeedleOffset(int32_t Value);
  int32_t GetNeedleWidth() const { return FNeedleWidth; }
  void SetNeedleWidth(int32_t Value);
  TZelScaleOrigin GetScaleOrigin() const { return FScaleOrigin; }
  void SetScaleOrigin(TZelScaleOrigin Value);
  int32_t GetScaleHeight1() const { return FScaleHeight1; }
  void SetScaleHeight1(int32_t Value);
  int32_t GetScaleHeight2() const { return FScaleHeight2; }
  void SetScaleHeight2(int32_t Value);
  int32_t GetScaleAngle() const { return FScaleAngle; }
  void SetScaleAngle(int32_t Value);
  int32_t GetScaleTicks() const { return FScaleTicks; }
  void SetScaleTicks(int32_t Value);
  int32_t GetScaleTicksEnlargeEvery() const { return FScaleTicksEnlargeEvery; }
  void SetScaleTicksEnlargeEvery(int32_t Value);
  int32_t GetScaleTicksTextEvery() const { return FScaleTicksTextEvery; }
  void SetScaleTicksTextEvery(int32_t Value);
  bool GetDrawScale() const { return FDrawScale; }
  void SetDrawScale(bool Value);
  int32_t GetTopSpace() const { return FTopSpace; }
  void SetTopSpace(int32_t Value);
  TBitmap* GetBackGroundDIB() const { return FBackGroundDIB.get(); }
  // Takes a copy.
  void SetBackGroundDIB(TBitmap* Value);

  // A peak on the 16-bit scale, as a frame gives it.
  void SetLevel(int32_t Value);
  // The peak of the last frame before decay and gain.
  int32_t LastPeak() const { return FLastLevel; }
  // The needles, 0 .. Full.
  int32_t GetNeedle() const { return FNeedle; }
  int32_t GetPeak() const;
  int32_t GetPeakCount() const;
  // The peak client's tick, as the shared timer calls it, and the client.
  void PeakTick();
  const TZelPeakTicker& GetPeakTicker() const { return FPeakTicker; }

  // Geometry of the inner rectangle (W by H): the pivot, the needle's length and the
  // point of value A at radius R.
  int32_t InnerWidth() const { return FW; }
  int32_t InnerHeight() const { return FH; }
  TPoint Pivot() const;
  int32_t Radius() const { return FH + FNeedleOffset - FTopSpace; }
  TPoint PointAt(int32_t A, int32_t R) const;
  // The label text of tick I, as the scale writes it.
  std::string TickLabel(int32_t I) const;
  // The two bitmaps, both W by H: what a frame starts from, and what was last shown.
  TBitmap* GetScaleBitmap() const { return FScaleBitmap.get(); }
  TBitmap* GetNeedleBitmap() const { return FNeedleBitmap.get(); }

  TNotifyEvent OnGainOverflow;
  TNotifyEvent OnPcmOverflow;
  TNotifyEvent OnPostPaint;

 protected:
  void Paint() override;
  void BevelChanged(TObject* Sender) override;
  // The bitmaps follow the inner rectangle; the display is reset.
  void Layout();
  // Background, scale and caption into the needle bitmap, then copied to the scale.
  void DrawScaleBitmap();
  void DrawTicks(TCanvas* C);
  void DrawCaption(TCanvas* C);
  // The scale under the needles onto DC's inner rectangle; FLock held.
  void DrawNeedles(HDC DC, bool Full);
  // The fast path: straight onto the parent's DC, outside paint messages.
  void DrawFrame();
  void UpdatePeakClient();
  void AddPeakClient();
  void Changed() { Invalidate(); }

  TZelBits FBitLength = b8Bit;
  TZelMode FMode = mMono;
  int32_t FChannels = 1;
  TZelChannel FChannel = chBoth;
  int32_t FSamples = 50;
  int32_t FFrameSize = 50;
  int32_t FGain = 0;
  int32_t FDCOffsetL = 0;
  int32_t FDCOffsetR = 0;
  bool FLogAmp = true;
  int32_t FSensitivy = -50;
  TZelDecayMode FDecayMode = dmNone;
  int32_t FDecay = 1;
  bool FShowPeak = true;
  int32_t FPeakDelay = 20;
  int32_t FPeakSpeed = 0;
  TColor FColors[5] = {TColor(0x008000), clYellow, clRed, clWhite, clRed};
  int32_t FPoint1 = 60;
  int32_t FPoint2 = 80;
  int32_t FNeedleOffset = 30;
  int32_t FNeedleWidth = 1;
  TZelScaleOrigin FScaleOrigin = soInner;
  int32_t FScaleHeight1 = 4;
  int32_t FScaleHeight2 = 8;
  int32_t FScaleAngle = 90;
  int32_t FScaleTicks = 41;
  int32_t FScaleTicksEnlargeEvery = 4;
  int32_t FScaleTicksTextEvery = 8;
  bool FDrawScale = true;
  int32_t FTopSpace = 14;
  TOwned<TBitmap> FBackGroundDIB;

  std::atomic<int32_t> FLastLevel{0};
  std::atomic<int32_t> FNeedle{0};
  // The peak needle, its hold count and the flag that it moved: the timer thread lowers
  // what a frame raises, so both change them under this lock.
  mutable TCriticalSection FPeakLock;
  int32_t FPeak = 0;
  int32_t FPeakCount = 0;
  bool FPeakChanged = false;
  TZelDecay FDecayState;
  // The bitmaps, for frames on a delivering thread and paints on the main thread.
  TCriticalSection FLock;
  int32_t FW = 0;
  int32_t FH = 0;
  TOwned<TBitmap> FScaleBitmap;
  TOwned<TBitmap> FNeedleBitmap;
  TZelPeakTicker FPeakTicker{[this] { PeakTick(); }};

 private:
  void FrameSizeChanged() { FFrameSize = (FBitLength + 1) * FChannels * FSamples; }
};

class TZelMeter : public TZelCustomMeter {
  DECLARE_CLASS(TZelMeter, TZelCustomMeter)
  using TZelCustomMeter::TZelCustomMeter;
  static std::vector<TPropInfo> PublishedProps();
};

void RegisterZelMeter();
