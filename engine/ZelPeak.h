// The FFT peak detector: a plain chain member that cuts every buffer passing through
// it into frames of FFTLength sample frames, windows and transforms each, reports every
// bin's magnitude through OnPeakReady and keeps each bin's largest magnitude of the
// latest buffer for GetPeak.
#pragma once

#include <cstdint>
#include <functional>

#include "classlib/Exceptions.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelFFT.h"

DECLARE_EXCEPTION(EZelPeakError, Exception);

using TZelPeakEvent = std::function<void(TObject* Sender, int32_t Index, int32_t Value)>;

class TZelPeakDetect : public TZelDSPComponent {
  DECLARE_CLASS(TZelPeakDetect, TZelDSPComponent)

  explicit TZelPeakDetect(TComponent* AOwner);
  ~TZelPeakDetect() override;
  static std::vector<TPropInfo> PublishedProps();

  // A power of 2 in 8 .. 32768 (a value between is rounded down).
  int32_t GetFFTLength() const { return FFFTLength; }
  void SetFFTLength(int32_t Value);
  TZelFFTWindow GetWindow() const { return FWindow; }
  void SetWindow(TZelFFTWindow Value);
  TZelChannel GetChannel() const { return FChannel; }
  void SetChannel(TZelChannel Value);
  // Stored only.
  bool GetDetectPeaks() const { return FDetectPeaks; }
  void SetDetectPeaks(bool Value) { FDetectPeaks = Value; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }

  // EZelPeakError "Invalid WaveFormat" for a format that is not valid PCM.
  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void BufferReady(PWaveHdr LpWaveHdr) override;
  void BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) override;

  // The largest value of bin index over the frames of the latest analysed buffer; 0
  // outside 0 .. FFTLength/2 - 1.
  int32_t GetPeak(int32_t Index) const;
  // Trunc(Frequency / BinWidth), at most FFTLength/2 (for which GetPeak gives 0); 0
  // without a format.
  int32_t FrequencyToBin(float Frequency) const;
  // nSamplesPerSec / FFTLength in Hz; 0 without a format.
  float BinWidth() const;

  TZelPeakEvent OnPeakReady;

 private:
  void ClearMaxima();
  void Analyse(const uint8_t* Data, int32_t Bytes);
  // The frame buffer's FFTLength sample frames as windowed floats.
  void WindowFrame();

  bool FReady = false;
  bool FRunStarted = false;
  TZelFFTPlanPtr FPlan;
  // One frame of raw samples, room for FFTLength 32768 of the widest valid PCM frame
  // (four 16-bit channels).
  uint8_t* FFrame = nullptr;
  float* FSamples = nullptr;  // the transform's data, 16-byte aligned
  int32_t* FWindowTable = nullptr;
  int32_t* FMaxima = nullptr;
  int32_t FFFTLength = 128;
  TZelFFTWindow FWindow = fwHamming;
  TZelChannel FChannel = chBoth;
  uint8_t FSilence = 0;
  bool FDetectPeaks = true;
  bool FEnabled = true;
};

void RegisterZelPeak();
