// The sound card's input: records through the Windows waveform-audio input services and
// pushes every filled buffer down its chain. Driver notifications are handled on the
// main thread (cmWindow), in the driver's callback (cmCallback, Windows 95 only) or on
// the component's own thread (cmThread).
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/Messages.h"
#include "classlib/SyncObjs.h"
#include "classlib/Thread.h"
#include "engine/ZelAlloc.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelWaveIO.h"

DECLARE_EXCEPTION(EZelWaveInError, Exception);

// The stop a device asks of itself from a buffer's handling, posted to its hidden window
// (wParam: the device handle); and the close it asks for after a failure there.
constexpr UINT ZM_WAVEIN_STOP = 0x8002;
constexpr UINT ZM_WAVEIN_CLOSE = 0x8003;

// The driver's entry points, so that a descendant can put another driver in place.
struct TZelWaveInDriver {
  decltype(&::waveInGetNumDevs) GetNumDevs;
  decltype(&::waveInGetDevCapsA) GetDevCaps;
  decltype(&::waveInGetErrorTextA) GetErrorText;
  decltype(&::waveInOpen) Open;
  decltype(&::waveInClose) Close;
  decltype(&::waveInPrepareHeader) PrepareHeader;
  decltype(&::waveInUnprepareHeader) UnprepareHeader;
  decltype(&::waveInAddBuffer) AddBuffer;
  decltype(&::waveInStart) Start;
  decltype(&::waveInStop) Stop;
  decltype(&::waveInReset) Reset;
  decltype(&::waveInGetPosition) GetPosition;
  decltype(&::waveInGetID) GetID;
};

class TZelWaveInThread;
struct TZelDeviceThreadLink;

class TZelCustomWaveIn : public TZelCustomSoundComponent {
  DECLARE_CLASS(TZelCustomWaveIn, TZelCustomSoundComponent)

  explicit TZelCustomWaveIn(TComponent* AOwner);
  // The driver table is filled here, once the descendant's InitDriver can run.
  void AfterConstruction() override;
  // Closes an open device, also one whose stop waits for a buffer in work.
  void BeforeDestruction() override;
  ~TZelCustomWaveIn() override;

  virtual void Open();
  // Never raises: a failure reaches OnError only.
  virtual void Close();
  virtual void Start();
  virtual void Pause();
  virtual void Restart();
  virtual void Stop();

  // The notifications map onto the operations, as for every device.
  void Opened() override { Open(); }
  void Closed() override { Close(); }
  void Started() override { Start(); }
  void Paused() override { Pause(); }
  void Restarted() override { Restart(); }
  void Stopped() override { Stop(); }
  // Counts the bytes against MaxRecordTime, then pushes the buffer on.
  void BufferReady(PWaveHdr lpWaveHdr) override;

  // Closes the device first; a valid PCM format sets SampleRate, BitLength, Channels.
  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  void SetBufferSize(int32_t Value) override;
  void SetNumBuffers(int32_t Value) override;
  int32_t GetNumBuffers() override { return FNumBuffers; }
  void SetDeviceID(TZelDeviceId Value) override;
  TZelDeviceId GetDeviceID() override { return FDeviceID; }
  void SetProductName(const std::string&) override {}
  std::string GetProductName() override { return FProductName; }
  void SetCallBackMode(TZelCBMode Value) override;
  TZelCBMode GetCallBackMode() override { return FCallBackMode; }

  TZelMode GetMode() const;
  void SetMode(TZelMode Value);
  int32_t GetChannels() const { return FChannels; }
  void SetChannels(int32_t Value);
  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);
  int32_t GetSampleRate() const { return FSampleRate; }
  void SetSampleRate(int32_t Value);
  TZelTimeFormats GetTimeFormat() const { return FTimeFormat; }
  void SetTimeFormat(TZelTimeFormats Value);
  int32_t GetMaxRecordTime() const { return FMaxRecordTime; }
  void SetMaxRecordTime(int32_t Value);
  TThreadPriority GetPriority() const { return FPriority; }
  void SetPriority(TThreadPriority Value);

  // The recorded position in TimeFormat units (the low 32 bits).
  int32_t GetPosition();
  bool SupportsFormat(TZelDeviceId Device, const WAVEFORMATEX* Format);

  uint8_t GetState() const { return FState; }
  HWAVEIN GetHandle() const { return FHandle; }
  int32_t GetDeviceCount() const { return FDeviceCount; }
  // The largest byte count pushed while MaxRecordTime is set.
  uint32_t GetByteLimit() const { return FByteLimit; }

  TNotifyEvent OnError, OnOpen, OnStart, OnPause, OnRestart, OnStop, OnClose;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  // Fills the driver table.
  virtual void InitDriver() = 0;
  // Fires OnError, then raises EZelWaveInError with Text.
  [[noreturn]] virtual void Error(const std::string& Text);

  TZelWaveInDriver FDriver{};

 private:
  friend class TZelWaveInThread;
  static void CALLBACK WaveInCallback(HWAVEIN Device, UINT Msg, DWORD_PTR Instance, DWORD_PTR Param1, DWORD_PTR Param2);
  void WndProc(TMessage& Message);
  void Check(MMRESULT Result, const char* Call);
  std::string DriverText(MMRESULT Result);
  void CheckClosed();
  void ApplyFormat();
  void RecomputeByteLimit();
  void ProcessBuffer(PWaveHdr Header);
  void TrackPosition();
  void FinishStop();
  void DeviceClosed();
  void AllocateHeaders();
  void UnprepareHeaders();
  void FreeHeaders();
  void StartThread();
  void StopThread();
  bool WaitForState(uint8_t State);
  void Delay10();
  int64_t DeviceSamples();

  HWND FWindow = nullptr;
  TZelDeviceId FDeviceID = 0;
  std::atomic<HWAVEIN> FHandle{nullptr};
  std::atomic<uint8_t> FState{dsClosed};
  std::vector<PWaveHdr> FHeaders;
  int32_t FRingIndex = 0;
  int32_t FDeviceCount = 0;
  WAVEINCAPSA FCaps{};
  std::string FProductName;
  uint32_t FRecorded = 0;
  // Guarded by FLock: the buffers being handled, those the driver holds, and the flags
  // that decide between them.
  int32_t FInWork = 0;
  int32_t FQueued = 0;
  bool FStopPending = false;
  bool FStopPosted = false;
  std::atomic<bool> FResetting{false};
  std::atomic<bool> FStopping{false};
  bool FClosePending = false;
  bool FClosing = false;
  bool FLimitReached = false;
  uint32_t FLastPosition = 0;
  uint32_t FWrapCount = 0;
  uint32_t FWrapBase = 0;
  TZelTimeFormats FTimeFormat = tfByte;
  int32_t FNumBuffers = 10;
  int32_t FChannels = 1;
  TZelBits FBitLength = b8Bit;
  int32_t FSampleRate = 11025;
  int32_t FMaxRecordTime = -1;
  uint32_t FByteLimit = 0xFFFFFFFFu;
  TThreadPriority FPriority = tpHigher;
  TZelCBMode FCallBackMode = cmWindow;
  TZelAllocator* FAllocator = nullptr;
  TZelWaveInThread* FThread = nullptr;
  std::shared_ptr<TZelDeviceThreadLink> FLink;
  TCriticalSection FLock;
};

class TZelWaveIn : public TZelCustomWaveIn {
  DECLARE_CLASS(TZelWaveIn, TZelCustomWaveIn)
  using TZelCustomWaveIn::TZelCustomWaveIn;

 protected:
  void InitDriver() override;
};

// The name of input device Id (-1: the mapper); empty for an id out of range or a
// device whose capabilities cannot be read.
std::string GetWaveInDeviceName(TZelDeviceId Id);

// Makes TZelWaveIn known to stored forms.
void RegisterZelWavIn();
