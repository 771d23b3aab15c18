// The oscilloscope: the waveform of the PCM frames a display connector hands it, as one
// screen-wide snapshot per frame or, scrolling, as a chart that adds one column of the
// frame's extremes per frame; with amplitude and time scales, a grid, a selection and
// a locator, the info box and the mouse selection of its chart.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "displays/ZelChart.h"
#include "displays/ZelConect.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelWavIn.h"

DECLARE_EXCEPTION(EZelOscopeError, Exception);

enum TZelOscopeKind { okDots, okConLines, okVertLines, okMirLines, okSpikes };
extern const TEnumType ZelOscopeKindType;
enum TZelOscopeEffect { efNone, efPeak, efSplit };
extern const TEnumType ZelOscopeEffectType;

class TZelOscope;
using TZelOscopeDrawLine =
    std::function<void(TObject* Sender, TZelDIBCanvas* Canvas, const TRect& Rect, int16_t* Samples)>;
using TZelOscopeSelect = TZelChartSelect;


constexpr int32_t ZelOscopeValueCount = 601;

class TZelOscope : public TZelChart, public TZelFrameDisplay {
  DECLARE_CLASS(TZelOscope, TZelChart)

  explicit TZelOscope(TComponent* AOwner);
  ~TZelOscope() override;
  static std::vector<TPropInfo> PublishedProps();

  // ---- The frame interface ----
  TZelDisplayKind GetDisplayKind() const override { return dkOscope; }
  // EZelOscopeError "Invalid WaveFormat" for what is not PCM; the settings stay then.
  void ApplyWaveFormat(const WAVEFORMATEX* Format) override;
  void ProcessFrame(const void* Data) override;
  // Takes the info box down, clears the data and repaints at once.
  void ResetDisplay() override;
  int32_t GetFrameSize() const override { return FFrameSize; }
  bool GetScroll() const override { return FScroll; }
  bool GetAccelerate() const override { return FAccelerate; }
  // An accelerated scrolling chart moves a quarter of its FFT length on.
  int32_t GetQuarterStep() const override { return FFFTLength / 4 * BytesPerFrame(); }

  // ---- Properties ----
  TZelOscopeKind GetKind() const { return FKind; }
  void SetKind(TZelOscopeKind Value);
  TZelOscopeEffect GetEffect() const { return FEffect; }
  void SetEffect(TZelOscopeEffect Value);
  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);
  // A four-channel format shows as stereo: its first two channels.
  TZelMode GetMode() const { return FMode; }
  void SetMode(TZelMode Value);
  TZelChannel GetChannel() const { return FChannel; }
  void SetChannel(TZelChannel Value);
  int32_t GetSampleRate() const { return FSampleRate; }
  void SetSampleRate(int32_t Value);
  int32_t GetZoom() const { return FZoom; }
  void SetZoom(int32_t Value);
  int32_t GetSteps() const { return FSteps; }
  void SetSteps(int32_t Value);
  int32_t GetGain() const { return FGain - 8; }
  void SetGain(int32_t Value);
  int32_t GetFFTLength() const { return FFFTLength; }
  void SetFFTLength(int32_t Value);
  void SetScroll(bool Value);
  bool GetLowPass() const { return FLowPass; }
  void SetLowPass(bool Value) { FLowPass = Value; }
  bool GetDrawMidLine() const { return FDrawMidLine; }
  void SetDrawMidLine(bool Value);
  bool GetDrawGrid() const { return FDrawGrid; }
  void SetDrawGrid(bool Value);
  bool GetDrawAmpScale() const { return FDrawAmpScale; }
  void SetDrawAmpScale(bool Value);
  bool GetDrawTimeScale() const { return FDrawTimeScale; }
  void SetDrawTimeScale(bool Value);
  TColor GetForegroundColor() const { return FForegroundColor; }
  void SetForegroundColor(TColor Value) { SetColorProp(FForegroundColor, Value); }
  TColor GetInactiveColor() const { return FInactiveColor; }
  void SetInactiveColor(TColor Value) { FInactiveColor = Value; }
  TColor GetEffectColor() const { return FEffectColor; }
  void SetEffectColor(TColor Value) { SetColorProp(FEffectColor, Value); }
  TColor GetDisabledColor() const { return FDisabledColor; }
  void SetDisabledColor(TColor Value) { SetColorProp(FDisabledColor, Value); }
  TColor GetScaleTextColor() const { return FScaleTextColor; }
  void SetScaleTextColor(TColor Value) { SetColorProp(FScaleTextColor, Value); }
  TColor GetScaleLineColor() const { return FScaleLineColor; }
  void SetScaleLineColor(TColor Value) { SetColorProp(FScaleLineColor, Value); }
  TColor GetGridColor() const { return FGridColor; }
  void SetGridColor(TColor Value) { SetColorProp(FGridColor, Value); }

  // ---- State ----
  // The PCM format of BitLength, Mode and SampleRate (four channels when the format
  // applied had four).
  WAVEFORMATEX GetWaveFormat() const;
  // The duration of one frame in whole milliseconds.
  int32_t FrameDuration() const;
  int32_t GetMid() const { return FRows / 2; }
  int32_t GetAmpDivisions() const { return FAmpDivisions; }
  int32_t GetTimeDivisions() const { return FTimeDivisions; }
  int32_t GetBandLow() const { return FLow; }
  int32_t GetBandHigh() const { return FHigh; }
  // The taken-in values: Columns of them (two in scroll mode), 40 more stay zero.
  const std::vector<int16_t>& GetSamples() const { return FSamples; }
  long double GetValueArray(int32_t Index) const { return FValueArray[Index]; }
  bool GetArrayFilled() const { return FArrayFilled; }

  // Volts and milliseconds at a client point; 0 outside the plot.
  float AmplitudeAt(TPoint P) const;
  float TimeAt(TPoint P) const;
  // The row of the canvas a value maps to, and its height above the bottom.
  int32_t ValueToY(int32_t Value) const;
  int32_t ValueToRow(int32_t Value) const { return FRows - ValueToY(Value) - 1; }

  // The labels of the scales that are on: the left and the right amplitude scale in
  // their 32-pixel pictures, the time scale in its own.
  std::vector<TZelScaleLabel> AmpScaleLabels(bool Left) const;
  std::vector<TZelScaleLabel> TimeScaleLabels() const;

  // Draws a frame: Full restarts a scrolling chart. On DC at the control's origin.
  void DrawFrame(HDC DC, bool Full);

  TNotifyEvent OnGainOverflow, OnPcmOverflow, OnPostPaint, OnArrayNew, OnArrayFull, OnUpdate;
  TZelOscopeDrawLine OnDrawLine;

  void SetBounds(int Left, int Top, int Width, int Height) override;

 protected:
  void Paint() override;
  TRect PlotArea() override;
  void LayoutChanged() override;
  std::string InfoText(TPoint P) override;
  int32_t BarDivisions() const override { return FAmpDivisions; }
  void BevelChanged(TObject* Sender) override;
  void ChangeDesigning(bool Value) override;
  void CMEnabledChanged(TMessage& M) override;

 private:
  int32_t BytesPerFrame() const { return (FBitLength + 1) * FChannels; }
  void UpdateFrameSize();
  void UpdateEffectBands();
  void ClearData();
  // Re-applies the minimum size, or the layout when the size may stay.
  void ApplyScaleChange();
  void ConstrainSize(int& Width, int& Height) const;
  void TakeSnapshot(const uint8_t* Data);
  void TakeExtremes(const void* Data);
  void DrawNewFrame();
  void DrawTrace();
  void DrawSnapshot();
  void DrawScrollColumn();
  // One point or column of a kind at canvas column X.
  void DrawDot(int32_t X, int32_t Value);
  void DrawVertLine(int32_t X, int32_t Value);
  void DrawMirLine(int32_t X, int32_t Value);
  void DrawSpike(int32_t X, int32_t Value);
  // A 6-pixel mark in EffectColor from the tip at Row toward the middle.
  void DrawCap(int32_t Row, int32_t X);
  void UsePen(bool Effect);
  // Outside the effect's band (never without an effect).
  bool OutsideBand(int32_t V) const;
  void DrawGridLines();
  void PaintAmpScales();
  void PaintTimeScale();
  void FireOverflows(int32_t Value, int32_t Y);
  float AmplitudeAtRow(int32_t Y) const;

  TZelOscopeKind FKind = okDots;
  TZelOscopeEffect FEffect = efNone;
  TZelBits FBitLength = b8Bit;
  TZelMode FMode = mMono;
  int32_t FChannels = 1;  // of the frame: four for a four-channel format
  TZelChannel FChannel = chBoth;
  int32_t FSampleRate = 11025;
  int32_t FZoom = 1;
  int32_t FSteps = 1;
  int32_t FGain = 8;  // the factor: Gain + 8
  int32_t FFFTLength = 128;
  bool FLowPass = false;
  bool FDrawMidLine = false;
  bool FDrawGrid = false;
  bool FDrawAmpScale = false;
  bool FDrawTimeScale = false;
  TColor FForegroundColor = clAqua;
  TColor FInactiveColor = clTeal;
  TColor FEffectColor = clRed;
  TColor FDisabledColor = clGray;
  TColor FScaleTextColor = clBlack;
  TColor FScaleLineColor = clBlack;
  TColor FGridColor = clGray;

  std::atomic<int32_t> FFrameSize{0};
  std::vector<int16_t> FSamples;
  int32_t FRange = 65535;
  int32_t FOffset = 32767;
  int32_t FLow = 0;
  int32_t FHigh = 0;
  int32_t FAmpDivisions = 2;
  int32_t FTimeDivisions = 1;
  int32_t FPenX = 0;
  int32_t FPenY = 0;
  std::vector<long double> FValueArray;
  bool FArrayFilled = false;
  uint32_t FForegroundPixel = 0;
  uint32_t FEffectPixel = 0;
};

// Makes TZelOscope known to stored forms.
void RegisterZelOscope();
