// The offline pump: a device of the buffer chain that pulls a buffer from its Input,
// pushes it to its Output, waits Interval milliseconds on its worker thread and repeats
// until the source has no more data, then stops itself on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "classlib/Exceptions.h"
#include "classlib/SyncObjs.h"
#include "engine/ZelAlloc.h"
#include "engine/ZelDSPObj.h"

DECLARE_EXCEPTION(EZelTriggerError, Exception);

// The trigger's state. tsClosePending: a Close waits for the running pump step; the
// trigger closes (and fires OnClose) when that step's stop completes.
enum TZelTriggerState { tsClosed = 1, tsOpened = 2, tsStarted = 4, tsPaused = 8, tsClosePending = 16 };

class TZelTriggerThread;

class TZelTrigger : public TZelCustomSoundComponent {
  DECLARE_CLASS(TZelTrigger, TZelCustomSoundComponent)

  explicit TZelTrigger(TComponent* AOwner);
  ~TZelTrigger() override;
  // Closes while whole; waits for a running step, so nothing outlives the trigger.
  void BeforeDestruction() override;
  static std::vector<TPropInfo> PublishedProps();

  virtual void Error(const std::string& Text);
  virtual void Open();
  virtual void Close();
  virtual void Start();
  virtual void Pause();
  virtual void Restart();
  virtual void Stop();

  // The chain's notifications drive the trigger's own operations.
  void Opened() override { Open(); }
  void Closed() override { Close(); }
  void Started() override { Start(); }
  void Paused() override { Pause(); }
  void Restarted() override { Restart(); }
  void Stopped() override { Stop(); }
  // The trigger only pulls.
  void BufferReady(PWaveHdr LpWaveHdr) override;
  void BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) override;
  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  void SetBufferSize(int32_t Value) override;

  // A set of TZelTriggerState values.
  int GetState() const { return FState; }
  int32_t GetInterval() const { return FInterval; }
  void SetInterval(int32_t Value);
  bool GetSynchronize() const { return FSynchronize; }
  void SetSynchronize(bool Value) { FSynchronize = Value; }
  TZelTimeFormats GetTimeFormat() const { return FTimeFormat; }
  void SetTimeFormat(TZelTimeFormats Value) { FTimeFormat = Value; }

  TNotifyEvent OnError;
  TZelErrorEvent OnErrorEx;
  TZelBufferEvent OnBufferFilled;
  TNotifyEvent OnOpen, OnStart, OnPause, OnRestart, OnStop, OnClose;

 private:
  friend class TZelTriggerThread;
  struct TPump;

  void StartWorker();
  void StopWorker();
  void WindowProc(TMessage& Message);
  void FillHeader();
  void Push();
  // One pull, push and refill on the worker thread.
  void PumpStep();
  bool BeginStep();
  void EndStep();
  // Waits until no pump step runs (not on the worker itself); on the main thread the
  // calls the step hands to it are served meanwhile. False on time-out.
  bool WaitForSteps(DWORD Timeout);
  bool StopPending();
  bool Has(int States) const { return (FState & States) != 0; }

  // Written under FLock where the worker decides on it.
  std::atomic<int> FState{tsClosed};
  PWaveHdr FHeader = nullptr;
  int32_t FInWork = 0;
  std::atomic<bool> FThreadFailed{false};
  bool FStopPending = false;
  bool FClosePending = false;
  bool FStopping = false;
  bool FClosing = false;
  bool FMoreBuffers = false;
  // The worker found a go signal while paused; Restart gives it back.
  bool FGoParked = false;
  TZelTimeFormats FTimeFormat = tfByte;
  int32_t FInterval = 0;
  bool FSynchronize = false;
  TZelAllocator* FAllocator;
  // The lock and events the worker shares; the worker keeps them alive until it ends.
  std::shared_ptr<TPump> FPump;
  TZelTriggerThread* FThread = nullptr;
  DWORD FWorkerId = 0;
  // Guards the in-work count, the stop flags and the started and paused states that
  // the worker decides on.
  TCriticalSection FLock;
  // Set while no step runs.
  HANDLE FIdle = nullptr;
  HWND FWindow = nullptr;
};

void RegisterZelTrigg();
