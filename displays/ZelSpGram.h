// The spectrogram: the spectrum of each frame a display connector hands it, as one
// column of palette colours with the frequency upward, written left to right behind a
// bar that wraps at the right edge or, scrolling, moving the chart left once it is full.
// The write bar, the accelerated scroll, the restart of the class's other spectrograms,
// the info box and the mouse selection are the chart's (as the oscilloscope's).
#pragma once

#include <windows.h>

#include <mmreg.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "displays/ZelChart.h"
#include "displays/ZelConect.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelFFT.h"

DECLARE_EXCEPTION(EZelSpectrogramError, Exception);

enum TZelSpectrogramGain { sgrNone, sgr6db, sgr12db };
extern const TEnumType ZelSpectrogramGainType;
enum TZelSpectrogramPalette { spHSV, spThreshold, spBlackWhite, spWhiteBlack, spBone, spCopper, spCool, spHot };
extern const TEnumType ZelSpectrogramPaletteType;

using TZelSpectrogramSelect = TZelChartSelect;

// The palette's first and last index of the colour ramp.
constexpr int32_t ZelSpGramFirstIndex = 10;
constexpr int32_t ZelSpGramLastIndex = 245;
constexpr int32_t ZelSpGramMaxFFT = 4096;

class TZelSpectrogram : public TZelChart, public TZelFrameDisplay {
  DECLARE_CLASS(TZelSpectrogram, TZelChart)

  explicit TZelSpectrogram(TComponent* AOwner);
  ~TZelSpectrogram() override;
  static std::vector<TPropInfo> PublishedProps();

  // ---- The frame interface ----
  TZelDisplayKind GetDisplayKind() const override { return dkSpectrogram; }
  // EZelSpectrogramError "Invalid WaveFormat" for what is not PCM; the settings stay.
  void ApplyWaveFormat(const WAVEFORMATEX* Format) override;
  void ProcessFrame(const void* Data) override;
  // Takes the info box down and restarts the chart at once.
  void ResetDisplay() override;
  int32_t GetFrameSize() const override { return FFrameSize; }
  bool GetScroll() const override { return FScroll; }
  bool GetAccelerate() const override { return FAccelerate; }

  // ---- Properties ----
  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);
  // A four-channel format shows as stereo: its first two channels.
  TZelMode GetMode() const { return FChannels == 1 ? mMono : mStereo; }
  void SetMode(TZelMode Value);
  TZelChannel GetChannel() const { return FChannel; }
  void SetChannel(TZelChannel Value);
  int32_t GetSampleRate() const { return FSampleRate; }
  void SetSampleRate(int32_t Value);
  int32_t GetFFTLength() const { return FFFTLength; }
  void SetFFTLength(int32_t Value);
  TZelFFTWindow GetWindow() const { return FWindow; }
  void SetWindow(TZelFFTWindow Value);
  TZelSpectrogramGain GetGain() const { return FGain; }
  void SetGain(TZelSpectrogramGain Value) { FGain = Value; }
  bool GetLogAmp() const { return FLogAmp; }
  void SetLogAmp(bool Value) { FLogAmp = Value; }
  int32_t GetAmplitudeScale() const { return FAmplitudeScale; }
  void SetAmplitudeScale(int32_t Value);
  int32_t GetSensitivy() const { return FSensitivy; }
  void SetSensitivy(int32_t Value);
  int32_t GetFrequencyScale() const { return FFrequencyScale; }
  void SetFrequencyScale(int32_t Value);
  int32_t GetFrequencyBase() const { return FFrequencyBase; }
  void SetFrequencyBase(int32_t Value);
  TZelSpectrogramPalette GetPaletteTyp() const { return FPaletteTyp; }
  void SetPaletteTyp(TZelSpectrogramPalette Value);
  bool GetEmbossed() const { return FEmbossed; }
  void SetEmbossed(bool Value);
  void SetScroll(bool Value);
  bool GetDrawScale() const { return FDrawScale; }
  void SetDrawScale(bool Value);
  TColor GetScaleTextColor() const { return FScaleTextColor; }
  void SetScaleTextColor(TColor Value) { SetColorProp(FScaleTextColor, Value); }
  TColor GetScaleLineColor() const { return FScaleLineColor; }
  void SetScaleLineColor(TColor Value) { SetColorProp(FScaleLineColor, Value); }
  // The canvas holds palette indices: 8 bits only.
  void SetBitsPerPixel(int32_t Value) override;

  // ---- State ----
  // Per row from the bottom: its first bin (-1: part of the run below) and end bin
  // (0: the first bin alone).
  const std::vector<int32_t>& GetFirstBins() const { return FFirstBin; }
  const std::vector<int32_t>& GetEndBins() const { return FEndBin; }
  // The frequency divisions of the scales and the bar.
  int32_t GetDivisions() const { return FDivisions; }
  // The 16-bit transform of the last frame (re, im per bin) and each bin's value.
  const int16_t* GetTransform() const { return FTransform.data(); }
  const int32_t* GetBinValues() const { return FBinValues.data(); }
  // The palette indices of the last column drawn, from the bottom row up.
  std::vector<uint8_t> GetLastColumn() const;
  // The 236 colours of a palette, from index 10 up.
  static std::vector<PALETTEENTRY> PaletteColors(TZelSpectrogramPalette Kind);

  // Hertz at a client point; 0 outside the plot.
  float FrequencyAt(TPoint P) const;
  // The info box's text at a point of the plot.
  std::string InfoText(TPoint P) override;
  // The labels of the left or the right scale in its 32-pixel picture; the caption last.
  std::vector<TZelScaleLabel> ScaleLabels(bool Left) const;

  // Draws a frame: Full restarts the chart. On DC at the control's origin.
  void DrawFrame(HDC DC, bool Full);

  TNotifyEvent OnPcmOverflow;

  void SetBounds(int Left, int Top, int Width, int Height) override;
  void Loaded() override;

 protected:
  void Paint() override;
  TRect PlotArea() override;
  void LayoutChanged() override;
  int32_t BarDivisions() const override { return FDivisions; }
  HPALETTE SaveUnderPalette() override;
  void BevelChanged(TObject* Sender) override;
  void ChangeDesigning(bool Value) override;
  void CMEnabledChanged(TMessage& M) override;

 private:
  bool Loading() const;
  int32_t BytesPerFrame() const { return (FBitLength + 1) * FChannels; }
  void UpdateFrameSize();
  void NewFFT();
  // Row-to-bin map and divisions, from the rate, length, scale, base and rows.
  void UpdateMap();
  void ApplyPalette();
  void ApplySizeChange();
  void ConstrainSize(int& Width, int& Height) const;
  void Analyse(const void* Data);
  void DrawColumn();
  void PaintScales();

  TZelBits FBitLength = b8Bit;
  int32_t FChannels = 1;  // of the frame: four for a four-channel format
  TZelChannel FChannel = chBoth;
  int32_t FSampleRate = 11025;
  int32_t FFFTLength = 128;
  int32_t FOrder = 7;
  TZelFFTWindow FWindow = fwHamming;
  TZelSpectrogramGain FGain = sgrNone;
  bool FLogAmp = false;
  int32_t FAmplitudeScale = 100;
  int32_t FSensitivy = -90;
  int32_t FFrequencyScale = 1;
  int32_t FFrequencyBase = 0;
  TZelSpectrogramPalette FPaletteTyp = spThreshold;
  bool FEmbossed = false;
  bool FDrawScale = false;
  TColor FScaleTextColor = clBlack;
  TColor FScaleLineColor = clBlack;

  std::atomic<int32_t> FFrameSize{128};
  TZelFFTPlanPtr FPlan;
  float* FData = nullptr;  // the FFT's input and output, 16-byte aligned
  std::vector<int32_t> FSamples;
  std::vector<int16_t> FTransform;
  std::vector<int32_t> FWindowTable;
  std::vector<int32_t> FBinValues;
  // Per run of the column before: what the run below it held (32 bits: values reach
  // far past 16 bits at a high amplitude scale).
  std::vector<int32_t> FEmboss;
  std::vector<int32_t> FFirstBin;
  std::vector<int32_t> FEndBin;
  std::vector<uint8_t> FColumn;  // canvas order: top row first
  int32_t FDivisions = 1;
};

// Makes TZelSpectrogram known to stored forms.
void RegisterZelSpGram();
