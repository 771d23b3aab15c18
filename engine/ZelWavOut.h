// The sound card's output: plays a buffer chain through a Windows waveform output
// device. It pulls buffers from its Input into a ring, queues them to the driver, pushes
// each played buffer on to its Output (so that analysers downstream see what has just
// been heard), refills it and queues it again; when the input runs dry it stops itself.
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

DECLARE_EXCEPTION(EZelWaveOutError, Exception);

// The stop the output asks of itself when its input is exhausted, posted to its hidden
// window (wParam: the device handle); and the close it asks for after a failure on its
// delivery thread.
constexpr UINT ZM_WAVEOUT_STOP = 0x8001;
constexpr UINT ZM_WAVEOUT_CLOSE = 0x8003;
constexpr int32_t ZelWaveOutMaxBuffers = 500;

// The driver's entry points, so that a descendant can put another driver in place.
struct TZelWaveOutDriver {
  decltype(&::waveOutGetNumDevs) GetNumDevs;
  decltype(&::waveOutGetDevCapsA) GetDevCaps;
  decltype(&::waveOutGetErrorTextA) GetErrorText;
  decltype(&::waveOutOpen) Open;
  decltype(&::waveOutClose) Close;
  decltype(&::waveOutPrepareHeader) PrepareHeader;
  decltype(&::waveOutUnprepareHeader) UnprepareHeader;
  decltype(&::waveOutWrite) Write;
  decltype(&::waveOutPause) Pause;
  decltype(&::waveOutRestart) Restart;
  decltype(&::waveOutReset) Reset;
  decltype(&::waveOutGetPosition) GetPosition;
};

class TZelWaveOutThread;
struct TZelWaveOutThreadLink;

class TZelWaveOut : public TZelCustomWaveOutComponent {
  DECLARE_CLASS(TZelWaveOut, TZelCustomWaveOutComponent)

  explicit TZelWaveOut(TComponent* AOwner);
  // The driver table is filled here, once a descendant's InitDriver can run.
  void AfterConstruction() override;
  // Stops and closes the device before anything goes, also when a buffer is in work.
  void BeforeDestruction() override;
  ~TZelWaveOut() override;

  void Open() override;
  // Never raises: a failure reaches OnError only.
  void Close() override;
  // Drops what is queued and refills the ring from the input (a seek or a flush).
  void Reset() override;
  void Start() override;
  void Pause() override;
  void Restart() override;
  void Stop() override;
  // The play position in TimeFormat units.
  int64_t GetPosition() override;

  // The notifications map onto the operations.
  void Opened() override { Open(); }
  void Closed() override { Close(); }
  void Started() override { Start(); }
  void Paused() override { Pause(); }
  void Restarted() override { Restart(); }
  void Stopped() override { Stop(); }
  // The output ends its chain for pushed data.
  void BufferReady(PWaveHdr) override {}
  // Pulls one buffer from the input, asking for the loop when Looping.
  void BufferLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) override;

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

  TZelTimeFormats GetTimeFormat() const { return FTimeFormat; }
  void SetTimeFormat(TZelTimeFormats Value) { FTimeFormat = Value; }
  bool GetLooping() const { return FLooping; }
  void SetLooping(bool Value);
  uint16_t GetLoopCount() const { return FLoopCount; }
  void SetLoopCount(uint16_t Value);
  bool GetShowHourGlass() const { return FShowHourGlass; }
  void SetShowHourGlass(bool Value) { FShowHourGlass = Value; }
  bool GetMapped() const { return FMapped; }
  void SetMapped(bool Value) { FMapped = Value; }
  TThreadPriority GetPriority() const { return FPriority; }
  void SetPriority(TThreadPriority Value);

  // Whether the device DeviceID can play Format.
  bool QueryFormat(TZelDeviceId DeviceID, const WAVEFORMATEX* Format);

  uint8_t GetState() const { return FState; }
  HWAVEOUT GetHandle() const { return FHandle; }
  int32_t GetDeviceCount() const { return FDeviceCount; }
  uint32_t GetDriverVersion() const { return FDriverVersion; }

  TNotifyEvent OnError, OnOpen, OnStart, OnPause, OnRestart, OnStop, OnClose, OnLooping;
  // A buffer just filled from the input, before it is queued.
  TZelBufferEvent OnBufferFilled;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  // Fills the driver table with the system's waveOut calls.
  virtual void InitDriver();
  // Fires OnError, then raises EZelWaveOutError with Text.
  [[noreturn]] virtual void Error(const std::string& Text);

  TZelWaveOutDriver FDriver{};

 private:
  friend class TZelWaveOutThread;
  static void CALLBACK WaveOutCallback(HWAVEOUT Device, UINT Msg, DWORD_PTR Instance, DWORD_PTR Param1, DWORD_PTR);
  void DriverDone(PWaveHdr Header);
  void WndProc(TMessage& Message);
  std::string DriverText(MMRESULT Result);
  void Check(MMRESULT Result, const char* Call);
  void CheckClosed();
  void Delay10();
  PWaveHdr AllocHeader();
  int32_t FillBuffer(PWaveHdr Header);
  void WriteBuffer(PWaveHdr Header);
  int32_t FillRing();
  void BufferDone(PWaveHdr Header);
  void PassBufferOn(PWaveHdr Header);
  void FinishStop();
  void UnprepareHeaders();
  void FreeHeaders();
  void DeviceClosed();
  void StartThread();
  void StopThread();
  void FlushDelivery();
  void WaitWhileBusy();
  uint32_t GetDeviceSamples();

  HWND FWindow = nullptr;
  TZelDeviceId FDeviceID = 0;
  std::atomic<HWAVEOUT> FHandle{nullptr};
  std::atomic<uint8_t> FState{1};
  // The ring: the first FQueuedCount slots were filled at Start; FAllocated were taken
  // from the pool (one more when the input ran dry while filling).
  std::vector<PWaveHdr> FHeaders;
  int32_t FAllocated = 0;
  int32_t FRingIndex = 0;
  int32_t FDeviceCount = 0;
  WAVEOUTCAPSA FCaps{};
  std::string FProductName;
  uint32_t FDriverVersion = 0;
  // Guarded by FLock: the buffers being handled and in the device, and the flags that
  // decide between them.
  int32_t FBusy = 0;
  int32_t FInDevice = 0;
  int32_t FPosted = 0;  // handed back by the driver, not yet handled
  int32_t FResets = 0;  // resets so far: a buffer's handling refills only in its own run
  DWORD FBusyThread = 0;  // the thread handling a played buffer while FBusy > 0
  bool FStopPending = false;
  bool FStopPosted = false;
  std::atomic<bool> FStopping{false};
  std::atomic<bool> FResetting{false};
  bool FClosePending = false;
  bool FClosing = false;
  bool FLooping = false;
  uint16_t FLoopCount = 0;
  int32_t FLoopsLeft = 0;
  int64_t FLoopStart = 0;
  int64_t FPauseOffset = 0;
  uint32_t FLastDevicePos = 0;
  uint32_t FWrapCount = 0, FWrapSize = 0;
  bool FMore = false;
  int32_t FQueuedCount = 0;
  TZelTimeFormats FTimeFormat = tfByte;
  bool FShowHourGlass = true;
  bool FMapped = false;
  TThreadPriority FPriority = tpHigher;
  TZelCBMode FCallBackMode = cmWindow;
  int32_t FNumBuffers = 10;
  TZelAllocator* FAllocator = nullptr;
  TZelWaveOutThread* FThread = nullptr;
  std::shared_ptr<TZelWaveOutThreadLink> FLink;
  TCriticalSection FLock;
};

// The product name of output device DeviceID (-1: the mapper); empty for an id out of
// range or a device whose capabilities cannot be read.
std::string GetWaveOutDeviceName(TZelDeviceId DeviceID);

// Makes TZelWaveOut known to stored forms.
void RegisterZelWavOut();
