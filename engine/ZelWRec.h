// The wave recorder: the sound card's input recorded into a wave file as one component.
// An inner input feeds an inner wave file used as a sink, whose output is the recorder,
// so every recorded buffer is written and then travels on to the recorder's Output.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <string>

#include "engine/ZelDSPObj.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWave.h"

class TStream;

class TZelWaveRecorder : public TZelDSPComponent {
  DECLARE_CLASS(TZelWaveRecorder, TZelDSPComponent)

  explicit TZelWaveRecorder(TComponent* AOwner);
  // Stops and closes the input, firing none of the recorder's events.
  void BeforeDestruction() override;
  ~TZelWaveRecorder() override;
  static std::vector<TPropInfo> PublishedProps();

  // Starts the input, unless it runs already or the wave has no file name.
  void StartRecording();
  // Stops and closes the input, which finishes the file.
  void Stop();
  // The input's state bits (dsClosed, dsOpened, dsStarted, dsPaused).
  uint8_t GetState() const;
  // The recorded time in TimeFormat units, after the wave's length when appending.
  int32_t GetPosition();

  // A format other than the input's goes to the input and comes back down its chain;
  // the input's own is stored and passed on. Ignored while the file takes a new name.
  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  int32_t GetBufferSize() override;
  void SetBufferSize(int32_t Value) override;
  // "WaveFormatEx": the input's format, stored when it is not PCM.
  void DefineProperties(TFiler& Filer) override;

  TZelWave* GetWave() const { return FFile->GetWave(); }
  void SetWave(TZelWave* Value) { FFile->SetWave(Value); }
  int32_t GetNumBuffers() const { return FWaveIn->GetNumBuffers(); }
  void SetNumBuffers(int32_t Value) { FWaveIn->SetNumBuffers(Value); }
  TZelDeviceId GetDeviceID() const { return FWaveIn->GetDeviceID(); }
  void SetDeviceID(TZelDeviceId Value) { FWaveIn->SetDeviceID(Value); }
  std::string GetProductName() const { return FWaveIn->GetProductName(); }
  void SetProductName(const std::string&) {}
  TZelTimeFormats GetTimeFormat() const { return FWaveIn->GetTimeFormat(); }
  // The input's and the wave's.
  void SetTimeFormat(TZelTimeFormats Value);
  TZelCBMode GetCallBackMode() const { return FWaveIn->GetCallBackMode(); }
  void SetCallBackMode(TZelCBMode Value) { FWaveIn->SetCallBackMode(Value); }
  int32_t GetMaxRecordTime() const { return FWaveIn->GetMaxRecordTime(); }
  void SetMaxRecordTime(int32_t Value) { FWaveIn->SetMaxRecordTime(Value); }
  TZelMode GetMode() const { return FWaveIn->GetMode(); }
  void SetMode(TZelMode Value) { FWaveIn->SetMode(Value); }
  TZelBits GetBitLength() const { return FWaveIn->GetBitLength(); }
  void SetBitLength(TZelBits Value) { FWaveIn->SetBitLength(Value); }
  int32_t GetSampleRate() const { return FWaveIn->GetSampleRate(); }
  void SetSampleRate(int32_t Value) { FWaveIn->SetSampleRate(Value); }
  bool GetOverwriteExisting() const { return FFile->GetOverwriteExisting(); }
  void SetOverwriteExisting(bool Value) { FFile->SetOverwriteExisting(Value); }
  // "Unknown", or the input format's tag name and description.
  std::string GetInputFormat() const;
  // Read-only: says so in a box (none while a stored form loads) and changes nothing.
  void SetInputFormat(const std::string& Value);

  TZelWaveIn* GetWaveIn() const { return FWaveIn; }
  TZelWaveFile* GetFile() const { return FFile; }

  TNotifyEvent OnStart, OnStop, OnPause, OnRestart, OnChange;
  // Every recorded buffer.
  TZelBufferEvent OnData;

 protected:
  virtual void ReadWaveFormatEx(TStream& Stream);
  virtual void WriteWaveFormatEx(TStream& Stream);

 private:
  void InputOpened();
  void InputStopped();
  void InputData(PWaveHdr Header);
  void FileChanging();
  void FileChanged();
  void FileClosed();
  // The recorder's own events are quiet while it is being destroyed.
  void Fire(const TNotifyEvent& Event);

  bool FFormatLock = false;
  int32_t FOldLength = 0;
  TZelWaveIn* FWaveIn = nullptr;
  TZelWaveFile* FFile = nullptr;
};

void RegisterZelWRec();
