// The light organ: each frame a connector hands it is transformed, its spectrum summed
// into a bass, a middle and a treble band, and the three levels shown as the brightness
// of a red, a green and a yellow lamp. The lamps are drawn once in palette indices kept
// for animation; a frame changes only those palette entries.
#pragma once

#include <windows.h>
// after windows.h, whose types it uses
#include <mmreg.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/SyncObjs.h"
#include "displays/ZelConect.h"
#include "displays/ZelDIBCv.h"
#include "displays/ZelDecay.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelFFT.h"

DECLARE_EXCEPTION(EZelLightError, Exception);

enum TZelLightPeakMode { pmRMS, pmPeak, pmAverage };
extern const TEnumType ZelLightPeakModeType;
enum TZelLightKind { lkCircle, lkSphere };
extern const TEnumType ZelLightKindType;
enum TZelLightArrange { laLine, laTriangle };
extern const TEnumType ZelLightArrangeType;

class TZelLight : public TZelDIBGraphicControl, public TZelFrameDisplay {
  DECLARE_CLASS(TZelLight, TZelDIBGraphicControl)

  explicit TZelLight(TComponent* AOwner);
  ~TZelLight() override;
  static std::vector<TPropInfo> PublishedProps();

  static constexpr int32_t MaxFFT = 4096;
  static constexpr int32_t MaxHistory = 32;
  // Three lamps of this many zones fill the canvas's animated colours.
  static constexpr int32_t MaxSphereZones = 78;

  // ---- Frame interface
  TZelDisplayKind GetDisplayKind() const override { return dkLight; }
  // EZelLightError "Invalid WaveFormat"; takes the rate, sample width and channels.
  void ApplyWaveFormat(const WAVEFORMATEX* Format) override;
  void ProcessFrame(const void* Data) override;
  void ResetDisplay() override;
  int32_t GetFrameSize() const override { return FFrameSize; }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetEnabled(bool Value) override;
  // 8 bits only: the lamps are palette indices.
  void SetBitsPerPixel(int32_t Value) override;
  void Loaded() override;

  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);
  // Four channels read as stereo: the first two at the frame's real stride.
  TZelMode GetMode() const { return FMode; }
  void SetMode(TZelMode Value);
  TZelChannel GetChannel() const { return FChannel; }
  void SetChannel(TZelChannel Value) { FChannel = Value; }
  int32_t GetSampleRate() const { return FSampleRate; }
  void SetSampleRate(int32_t Value);
  int32_t GetFFTLength() const { return FFFTLength; }
  void SetFFTLength(int32_t Value);
  TZelFFTWindow GetWindow() const { return FWindow; }
  void SetWindow(TZelFFTWindow Value);
  TZelDecayMode GetDecayMode() const { return FDecayMode; }
  void SetDecayMode(TZelDecayMode Value);
  int32_t GetDecay() const { return FDecay; }
  void SetDecay(int32_t Value);
  int32_t GetAmplitudeScale() const;
  void SetAmplitudeScale(int32_t Value);
  // 0 bass, 1 middle, 2 treble.
  int32_t GetGain(int32_t Band) const;
  void SetGain(int32_t Band, int32_t Value);
  template <int I>
  int32_t GetGainOf() const {
    return GetGain(I);
  }
  template <int I>
  void SetGainOf(int32_t Value) {
    SetGain(I, Value);
  }
  TZelLightPeakMode GetPeakMode() const { return FPeakMode; }
  void SetPeakMode(TZelLightPeakMode Value);
  TZelLightKind GetKind() const { return FKind; }
  // From a sphere of more zones than fit on: EZelDIBError "Invalid count of animated
  // colors" once the largest that fits is drawn.
  void SetKind(TZelLightKind Value);
  TZelLightArrange GetArrange() const { return FArrange; }
  void SetArrange(TZelLightArrange Value);
  int32_t GetTriangleDist() const { return FTriangleDist; }
  void SetTriangleDist(int32_t Value);
  float GetSphereHorz() const { return FSphereHorz; }
  void SetSphereHorz(float Value);
  float GetSphereVert() const { return FSphereVert; }
  void SetSphereVert(float Value);
  int32_t GetZoneCount() const { return FZoneCount; }
  // As SetKind for a sphere.
  void SetZoneCount(int32_t Value);

  // The zones each sphere lamp is drawn and animated with.
  int32_t SphereZones() const { return std::min(FZoneCount, MaxSphereZones); }
  // Band J's first bin (-1: empty) and end bin (0: its first bin only).
  int32_t GetBandStart(int32_t J) const { return FStart[J]; }
  int32_t GetBandEnd(int32_t J) const { return FEnd[J]; }
  // The three level slots and the brightness last shown for each (-1: none).
  int32_t GetLevel(int32_t J) const { return FLevels[J]; }
  void SetLevel(int32_t J, int32_t Value) { FLevels[J] = Value; }
  int32_t GetShown(int32_t J) const { return FShown[J]; }
  // A level's brightness through its band's gain, 0 .. 255.
  int32_t Brightness(int32_t J, int32_t Level) const;
  // The value of sphere zone Z (0 outermost) for a lamp of brightness B.
  int32_t ZoneValue(int32_t Z, int32_t B) const;
  // The shown magnitude of each bin, FFTLength / 2 of them.
  const int32_t* Magnitudes() const { return FMagnitude.get(); }
  int32_t* Magnitudes() { return FMagnitude.get(); }
  // The bands' levels from the magnitudes, by PeakMode.
  void ComputeLevels();
  // Sets the lamps' palette entries from the levels: one batch, bands that changed only.
  void Animate();
  int32_t HistoryRows() const { return FHistoryRows; }
  int32_t AveragingLength() const { return FAveraging; }
  // Where the lamps lie: the area inside the bevel and, in canvas pixels, each lamp's
  // centre and radius (radius 0: nothing drawn).
  const TRect& GetLampArea() const { return FLampArea; }
  struct TLamp {
    int32_t X, Y, R;
  };
  TLamp Lamp(int32_t J) const;

  TNotifyEvent OnPcmOverflow;

 protected:
  void Paint() override;
  void BevelChanged(TObject* Sender) override;
  void CMColorChanged(TMessage& M) override;
  void Layout();
  void SplitBands();
  void NewFFT();
  void ClearData();
  void ClearDecay();
  // Reserves the animated colours, draws the lamps and repaints; nothing while loading.
  void Rebuild();
  // Rebuild, then the refusal a sphere of too many zones earns.
  void RebuildChecked();
  void DrawLamps();
  void Analyse(const void* Data);
  void Blit();
  bool Loading() const;

  TZelBits FBitLength = b8Bit;
  TZelMode FMode = mMono;
  int32_t FChannels = 1;
  TZelChannel FChannel = chBoth;
  int32_t FSampleRate = 11025;
  int32_t FFFTLength = 0;
  int32_t FOrder = 0;
  TZelFFTWindow FWindow = fwHamming;
  TZelDecayMode FDecayMode = dmNone;
  int32_t FDecay = 1;
  float FDecayFactor = ZelInitialDecayFactor;
  int32_t FAveraging = 1;
  float FAmplitudeFactor = 1.0f;
  float FGains[3] = {0.05f, 0.05f, 0.05f};
  TZelLightPeakMode FPeakMode = pmPeak;
  TZelLightKind FKind = lkCircle;
  TZelLightArrange FArrange = laLine;
  int32_t FTriangleDist = 10;
  float FSphereHorz = 1.0f;
  float FSphereVert = 1.0f;
  int32_t FZoneCount = 60;
  int32_t FFrameSize = 128;

  // Frames on a delivering thread and settings on the main thread: the analysis state
  // (plan, tables, bins) under this lock, taken before the drawing lock.
  TCriticalSection FLock;
  TZelFFTPlanPtr FPlan;
  float* FData = nullptr;
  std::unique_ptr<int16_t[]> FSpectrum;
  std::unique_ptr<int32_t[]> FWindowTable;
  std::unique_ptr<int32_t[]> FMagnitude;
  std::unique_ptr<float[]> FStore;
  std::unique_ptr<int64_t[]> FSum;
  std::vector<std::unique_ptr<int32_t[]>> FHistory;
  int32_t FHistoryRows = 0;
  int32_t FHistoryIndex = 0;
  int32_t FHistoryCount = 0;
  int32_t FStart[3] = {0, 0, 0};
  int32_t FEnd[3] = {0, 0, 0};
  int32_t FLevels[3] = {0, 0, 0};
  int32_t FShown[3] = {-1, -1, -1};
  TRect FLampArea{0, 0, 4, 4};
  bool FBuilt = false;

 private:
  void FrameSizeChanged() { FFrameSize = (FBitLength + 1) * FChannels * FFFTLength; }
};

void RegisterZelLight();
