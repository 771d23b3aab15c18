// The FFT spectrum display. Analysis: each frame of PCM from the connector is windowed,
// pre-emphasised, transformed and turned into one value per bin (log units or 16 x the
// magnitude, after decay); the columns of the drawing area map onto bin ranges and
// amplitude tables turn their values into heights. Rendering: six kinds of graph, LED
// spots in three zones over inactive spots, falling peak marks, grid, scales, the
// peak frequency and an info box while the left button is held. Value files (*.sav)
// hold the value array, one decimal integer per line.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "displays/ZelConect.h"
#include "displays/ZelDIBCv.h"
#include "displays/ZelDecay.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelFFT.h"
#include "engine/ZelTimer.h"
#include "engine/ZelWavIn.h"

DECLARE_EXCEPTION(EZelSpectrumError, Exception);

enum TZelSpectrumGain { sgNone, sg3db, sg6db, sg9db, sg12db };
extern const TEnumType ZelSpectrumGainType;
enum TZelSpectrumKind { skDots, skLines, skVLines, skBars, skPeaks, skScroll };
extern const TEnumType ZelSpectrumKindType;

// Replaces the spot painter: the drawing canvas, Rect(first column, 0, end column,
// height), the bar and its peak mark in spots.
using TZelSpectrumDrawBar =
    std::function<void(TObject* Sender, TZelDIBCanvas* DIB, const TRect& Rect, int32_t nSpots, int32_t Peak)>;
using TZelSpectrumClear = std::function<void(TObject* Sender, TZelDIBCanvas* DIB, const TRect& Rect)>;
// Fills the column start and end bin arrays (columns + 10 entries each).
using TZelGetXScale = std::function<void(TObject* Sender, int32_t* X1, int32_t* X2)>;

constexpr int32_t ZelMaxFFT = 4096;
constexpr int32_t ZelSpectrumValues = ZelMaxFFT / 2;

// Columns First .. End - 1 drawn as one bar; Peak and Countdown are also changed by the
// peak tick on the shared timer's thread.
struct TZelSpectrumSegment {
  int32_t First = -1;
  int32_t End = 0;
  int32_t Height = 0;
  std::atomic<int32_t> Peak{0};
  std::atomic<int32_t> Countdown{0};
};

class TZelSpectrum : public TZelDIBGraphicControl, public TZelFrameDisplay {
  DECLARE_CLASS(TZelSpectrum, TZelDIBGraphicControl)

  explicit TZelSpectrum(TComponent* AOwner);
  ~TZelSpectrum() override;
  static std::vector<TPropInfo> PublishedProps();

  // ---- Frame interface
  TZelDisplayKind GetDisplayKind() const override { return dkSpectrum; }
  // EZelSpectrumError "Invalid WaveFormat", keeping the format it had.
  void ApplyWaveFormat(const WAVEFORMATEX* Format) override;
  void ProcessFrame(const void* Data) override;
  void ResetDisplay() override;
  int32_t GetFrameSize() const override { return FFrameSize; }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetEnabled(bool Value) override;
  void SetBitsPerPixel(int32_t Value) override;
  void ChangeDesigning(bool Value) override;
  void Loaded() override;

  // ---- Analysis settings
  int32_t GetFFTLength() const { return FFFTLength; }
  void SetFFTLength(int32_t Value);
  TZelFFTWindow GetWindow() const { return FWindow; }
  void SetWindow(TZelFFTWindow Value);
  int32_t GetSampleRate() const { return FSampleRate; }
  void SetSampleRate(int32_t Value);
  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);
  TZelMode GetMode() const;
  void SetMode(TZelMode Value);
  TZelChannel GetChannel() const { return FChannel; }
  void SetChannel(TZelChannel Value);
  TZelSpectrumGain GetGain() const { return FGain; }
  void SetGain(TZelSpectrumGain Value);
  int32_t GetRefFreq() const { return FRefFreq; }
  void SetRefFreq(int32_t Value);
  bool GetLogFreq() const { return FLogFreq; }
  void SetLogFreq(bool Value);
  bool GetLogAmp() const { return FLogAmp; }
  void SetLogAmp(bool Value);
  int32_t GetVerticalScale() const;
  void SetVerticalScale(int32_t Value);
  int32_t GetFrequencyScale() const { return int32_t(FZoom); }
  void SetFrequencyScale(int32_t Value);
  TZelDecayMode GetDecayMode() const { return FDecayMode; }
  void SetDecayMode(TZelDecayMode Value);
  int32_t GetDecay() const { return FDecay; }
  void SetDecay(int32_t Value);
  int32_t GetNumPeaks() const { return FNumPeaks; }
  void SetNumPeaks(int32_t Value);
  int32_t GetPeakDelay() const { return FPeakDelay; }
  void SetPeakDelay(int32_t Value);
  int32_t GetPeakSpeed() const { return FPeakSpeed; }
  void SetPeakSpeed(int32_t Value);
  // Not published: a held mark sinks one step every PeakSpeed ticks once its hold ends.
  bool FallingPeaks = false;

  // ---- Painting settings
  TZelSpectrumKind GetKind() const { return FKind; }
  void SetKind(TZelSpectrumKind Value);
  // 0 .. 8: Bar1..3, Inactive1..3, ScaleText, ScaleLine, Grid; 9: an unpublished one.
  TColor GetColorOf(int32_t Index) const { return FColors[Index]; }
  void SetColorOf(int32_t Index, TColor Value);
  template <int I>
  TColor GetIndexedColor() const { return FColors[I]; }
  template <int I>
  void SetIndexedColor(TColor Value) { SetColorOf(I, Value); }
  int32_t GetPoint1() const { return FPoint1; }
  void SetPoint1(int32_t Value);
  int32_t GetPoint2() const { return FPoint2; }
  void SetPoint2(int32_t Value);
  int32_t GetSpace() const { return FSpace; }
  void SetSpace(int32_t Value);
  int32_t GetSpotSpace() const { return FSpotSpace; }
  void SetSpotSpace(int32_t Value);
  int32_t GetSpotHeight() const { return FSpotHeight; }
  void SetSpotHeight(int32_t Value);
  bool GetDrawInactive() const { return FDrawInactive; }
  void SetDrawInactive(bool Value);
  bool GetInactiveDoted() const { return FInactiveDoted; }
  void SetInactiveDoted(bool Value);
  bool GetActiveDoted() const { return FActiveDoted; }
  void SetActiveDoted(bool Value);
  bool GetDrawFreqScale() const { return FDrawFreqScale; }
  void SetDrawFreqScale(bool Value);
  bool GetDrawAmpScale() const { return FDrawAmpScale; }
  void SetDrawAmpScale(bool Value);
  bool GetDrawGrid() const { return FDrawGrid; }
  void SetDrawGrid(bool Value);
  bool GetDisplayPeak() const { return FDisplayPeak; }
  void SetDisplayPeak(bool Value) { FDisplayPeak = Value; }
  bool GetShowInfo() const { return FShowInfo; }
  void SetShowInfo(bool Value) { FShowInfo = Value; }
  TZelSpectrumDrawBar GetOnDrawBar() const { return FOnDrawBar; }
  void SetOnDrawBar(TZelSpectrumDrawBar Value);

  TNotifyEvent OnPcmOverflow;
  TNotifyEvent OnGainOverflow;
  TNotifyEvent OnNeedData;
  TZelGetXScale OnGetXScale;
  TZelSpectrumClear OnClearBackground;

  // ---- Values
  // Bins 0 .. FFTLength/2 - 1 are shown; value files fill from bin 0.
  int32_t* Values() { return FValues.get(); }
  const int16_t* SampleSpectrum() const { return FSpectrum.get(); }
  // FFTLength / 2 lines of decimal integers ended by CR LF; EInOutError on failure.
  void SaveValuesToFile(const std::string& FileName);
  // Reads every line into the value array (lines beyond it are ignored); a line that is
  // not an integer raises EConvertError and changes nothing; EInOutError when the file
  // cannot be read. Neither clears nor repaints.
  void LoadValuesFromFile(const std::string& FileName);
  void ClearData();

  // ---- What the analysis holds
  const TRect& GetDrawRect() const { return FDrawRect; }
  int32_t GetColumns() const { return FCols; }
  int32_t GetDrawHeight() const { return FHeight; }
  float GetStartFrequency() const { return FStart; }
  int32_t ColumnStart(int32_t Column) const { return FColStart[Column]; }
  int32_t ColumnEnd(int32_t Column) const { return FColEnd[Column]; }
  int32_t ColumnMultiplier(int32_t Column) const { return FColMul[Column]; }
  int32_t GetShift() const { return FShift; }
  int32_t Offset(int32_t Bin) const { return FOffsets[Bin]; }
  float GetDecayFactor() const { return FDecayFactor; }
  int32_t GetSpotRows() const { return FSpotRows; }
  int32_t GetSpotOffset() const { return FSpotOffset; }
  int32_t GetZoneLimit(int32_t Zone) const { return Zone == 0 ? FLimit1 : FLimit2; }
  // Computes the column heights into the segment list (done by every frame paint).
  void BuildSegments();
  // The segment list up to its end marker.
  const TZelSpectrumSegment* Segments() const { return FSegments.get(); }
  int32_t SegmentCount() const;
  int32_t GetFrameMaximum() const { return FMaxHeight; }
  int32_t GetFrameMaximumBin() const { return FMaxBin; }
  TZelDIBCanvas* GetInactiveCanvas() const { return FInactive.get(); }
  // The peak client's tick, as the shared timer calls it, and the client.
  void PeakTick();
  const TZelPeakTicker& GetPeakTicker() const { return FPeakTicker; }
  // Draws the frame into the DIB without showing it (Mode as for the frame paint).
  void RenderFrame(int32_t Mode);

  // ---- Texts
  // The frequency of the highest column as shown: "1010.0 Hz" for 1000 Hz.
  std::string PeakText(int32_t Bin) const;
  // The info box's text for a point of the drawing area.
  std::string InfoText(int32_t X, int32_t Y) const;
  bool GetInfoOpen() const { return FInfoOpen; }
  // The labels of the scales: amplitude (left and right) and frequency.
  std::vector<std::string> AmpScaleLabels(bool Right) const;
  std::vector<std::string> FreqScaleLabels() const;

 protected:
  void Paint() override;
  void BevelChanged(TObject* Sender) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  void AddPeakClient();
  void UpdatePeakClient();
  void Layout();
  void LayoutSpots();
  void NewFFT();
  void FrameSizeChanged();
  void ClampStart();
  void RebuildMap();
  void RebuildAmplitude();
  void ClearDecay();
  void ClearPeaks();
  void GuardedClear();
  bool Loading() const;
  void Analyse(const void* Data);
  int32_t ColumnHeight(int32_t Column);
  // The frame paint: Mode 0 after a frame, 1 for a full repaint.
  void PaintFrame(int32_t Mode);
  void PaintBackground(int32_t Mode);
  void PaintGrid();
  void PaintDots();
  void PaintVLines();
  void PaintLines();
  void PaintBars();
  void PaintSpots(int32_t First, int32_t End, int32_t Spots, int32_t Peak, const uint32_t* Zones, bool Doted);
  void PaintPeakText();
  void PaintScales();
  void RenderInactive();
  uint32_t ZonePixel(int32_t Height, const uint32_t* Zones) const;
  long double BinFrequency(long double Bin) const;
  // The info box.
  void ShowInfoBox(int X, int Y);
  void RestoreInfoBackground();
  void CloseInfo();

  // Settings
  int32_t FFFTLength = 128;
  int32_t FOrder = 7;
  TZelFFTWindow FWindow = fwHamming;
  int32_t FSampleRate = 11025;
  TZelBits FBitLength = b8Bit;
  int32_t FChannels = 1;
  TZelChannel FChannel = chBoth;
  TZelSpectrumGain FGain = sgNone;
  int32_t FRefFreq = 1000;
  bool FLogFreq = false;
  bool FLogAmp = false;
  float FVertical = 1.0f;
  float FZoom = 1.0f;
  float FStart = 1.0f;
  TZelDecayMode FDecayMode = dmNone;
  int32_t FDecay = 1;
  int32_t FNumPeaks = 1;
  int32_t FPeakDelay = 20;
  int32_t FPeakSpeed = 0;
  TZelSpectrumKind FKind = skBars;
  TColor FColors[10] = {clAqua, clAqua, clRed, clTeal, clTeal, clMaroon, clBlack, clBlack, clGray, clBtnFace};
  int32_t FPoint1 = 50;
  int32_t FPoint2 = 85;
  int32_t FSpace = 1;
  int32_t FSpotSpace = 1;
  int32_t FSpotHeight = 1;
  bool FDrawInactive = true;
  bool FInactiveDoted = false;
  bool FActiveDoted = false;
  bool FDrawFreqScale = false;
  bool FDrawAmpScale = false;
  bool FDrawGrid = false;
  bool FDisplayPeak = false;
  bool FShowInfo = true;
  TZelSpectrumDrawBar FOnDrawBar;

  // Buffers for the largest transform, kept for the control's life.
  std::unique_ptr<int16_t[]> FSpectrum;
  std::unique_ptr<int32_t[]> FWindowTable;
  std::unique_ptr<int32_t[]> FValues;
  std::unique_ptr<int32_t[]> FOffsets;
  std::unique_ptr<float[]> FStore;
  std::unique_ptr<int32_t[]> FSum;
  std::unique_ptr<int32_t[]> FHistory;  // ZelMaxAveraging rows of ZelSpectrumValues
  std::unique_ptr<int32_t[]> FSamples;
  float* FData = nullptr;  // the transform's data, 16-byte aligned
  TZelFFTPlanPtr FPlan;
  int32_t FFrameSize = 128;

  // Decay
  float FDecayFactor = ZelInitialDecayFactor;
  int32_t FAveraging = 1;
  int32_t FHistoryIndex = 0;
  int32_t FHistoryCount = 0;

  // Layout and tables
  TRect FDrawRect{0, 0, 4, 4};
  int32_t FCols = 4;
  int32_t FHeight = 4;
  std::vector<int32_t> FColStart;
  std::vector<int32_t> FColEnd;
  std::vector<int32_t> FColMul;
  std::unique_ptr<TZelSpectrumSegment[]> FSegments;
  int32_t FShift = 0;
  float FPixelScale = 0;  // F: pixels per log unit
  int32_t FSpotRows = 1;
  int32_t FSpotOffset = 0;
  int32_t FLimit1 = 0;
  int32_t FLimit2 = 0;
  int32_t FLineOffset = 1;
  int32_t FMaxHeight = 0;
  int32_t FMaxBin = 0;
  int32_t FMaxColumn = 0;
  bool FClearing = false;
  TOwned<TZelDIBCanvas> FInactive;
  TZelPeakTicker FPeakTicker{[this] { PeakTick(); }};

  // Info box
  bool FInfoOpen = false;
  bool FSavedShowHint = false;
  TRect FInfoRect{};
  std::vector<uint8_t> FInfoBackground;  // the pixels under the box, row by row
};

void RegisterZelSpectr();
