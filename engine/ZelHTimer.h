// The high-resolution timer component: OnTimer every Interval milliseconds from a
// multimedia timer, delivered through a hidden window, on the timer's own thread, or on
// a worker thread (directly or handed to the main thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "classlib/Exceptions.h"
#include "classlib/Messages.h"
#include "classlib/Thread.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelObj.h"

DECLARE_EXCEPTION(EZelHiTimerError, Exception);

// The tick message the multimedia timer posts to the hidden window (wParam: timer id).
constexpr UINT ZM_HITIMER = 0x800A;
// Window ticks that may wait in the queue; later ticks are dropped until they are taken.
constexpr long ZelHiTimerMaxPending = 10;

class TZelTimerThread;
struct TZelTimerThreadLink;

class TZelHiTimer : public TZelNonVisualComponent {
  DECLARE_CLASS(TZelHiTimer, TZelNonVisualComponent)

  explicit TZelHiTimer(TComponent* AOwner);
  // Stops everything before the object goes: no tick reaches it afterwards.
  void BeforeDestruction() override;
  ~TZelHiTimer() override;

  void ChangeDesigning(bool Value) override;

  TZelCBMode GetCallBackMode() const { return FCallBackMode; }
  // cmCallback is taken only on Windows 95; elsewhere a message box says why.
  void SetCallBackMode(TZelCBMode Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  int32_t GetInterval() const { return FInterval; }
  void SetInterval(int32_t Value);
  const TNotifyEvent& GetOnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);
  TThreadPriority GetPriority() const { return FPriority; }
  // Applied at once to a running worker thread.
  void SetPriority(TThreadPriority Value);
  bool GetSynchronize() const { return FSynchronize; }
  void SetSynchronize(bool Value) { FSynchronize = Value; }
  bool GetWaitForTerminate() const { return FWaitForTerminate; }
  void SetWaitForTerminate(bool Value) { FWaitForTerminate = Value; }

  // What tests look at: the running multimedia timer (0 when none), the hidden window.
  unsigned GetTimerId() const { return FTimerId; }
  HWND GetWindow() const { return FWindow; }

  static std::vector<TPropInfo> PublishedProps();

 protected:
  // Fires OnTimer when enabled and assigned.
  virtual void Timer();

 private:
  friend class TZelTimerThread;
  static void CALLBACK TimeProc(UINT TimerId, UINT, DWORD_PTR User, DWORD_PTR, DWORD_PTR);
  void UpdateTimer();
  void StopThread();
  void StartThread();
  void WndProc(TMessage& Message);

  TZelCBMode FCallBackMode = cmWindow;
  bool FEnabled = true;
  int32_t FInterval = 1000;
  TNotifyEvent FOnTimer;
  TThreadPriority FPriority = tpNormal;
  bool FSynchronize = true;
  bool FWaitForTerminate = false;

  // The worker thread and what it shares with this component (see the source).
  TZelTimerThread* FThread = nullptr;
  std::shared_ptr<TZelTimerThreadLink> FLink;
  std::atomic<long> FPending{0};
  HWND FWindow = nullptr;
  std::atomic<unsigned> FTimerId{0};
  UINT FPeriod = 0;  // the resolution asked for while the timer runs
};

// Makes TZelHiTimer known to stored forms.
void RegisterZelHTimer();
