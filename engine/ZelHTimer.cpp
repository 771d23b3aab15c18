#include "ZelHTimer.h"

#include <windows.h>
#include <mmsystem.h>

#include "classlib/Application.h"
#include "classlib/CallbackGuard.h"
#include "classlib/MessageWindow.h"
#include "engine/ZelUtils.h"

// What the worker thread shares with its component. The thread may outlive the
// component's interest in it (it is detached without waiting), so both hold the link and
// the events close with the last holder: no handle is closed under a thread still using
// it. Stop tells the thread to leave; InTimer brackets each call into the component, so
// the component can wait for a call under way before it lets the thread go.
struct TZelTimerThreadLink {
  HANDLE Ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE Tick = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> Stop{false};
  std::atomic<long> InTimer{0};
  std::atomic<bool> InSynchronize{false};
  TZelHiTimer* Owner;
  explicit TZelTimerThreadLink(TZelHiTimer* Owner) : Owner(Owner) {}
  ~TZelTimerThreadLink() {
    if (Ready) CloseHandle(Ready);
    if (Tick) CloseHandle(Tick);
  }
};

class TZelTimerThread : public TZelThreadEx {
  DECLARE_CLASS(TZelTimerThread, TZelThreadEx)

  TZelTimerThread(std::shared_ptr<TZelTimerThreadLink> Link, TThreadPriority Priority)
      : TZelThreadEx(true), FLink(std::move(Link)), FStartPriority(Priority) {}

 protected:
  void Execute() override {
    TZelTimerThreadLink& link = *FLink;
    SetThreadExPriority(GetHandle(), FStartPriority);
    SetEvent(link.Ready);
    while (WaitForSingleObject(link.Tick, INFINITE) == WAIT_OBJECT_0 && !link.Stop) {
      ++link.InTimer;
      if (!link.Stop) {
        TZelHiTimer* owner = link.Owner;
        if (owner->FSynchronize) {
          // The main thread checks again: a stop made there meanwhile wins.
          GuardedCall([&] {
            Synchronize([&link] {
              if (link.Stop) return;
              link.InSynchronize = true;
              GuardedCall([&link] { link.Owner->Timer(); }, link.Owner);
              link.InSynchronize = false;
            });
          });
        } else {
          GuardedCall([owner] { owner->Timer(); }, owner);
        }
      }
      --link.InTimer;
    }
    SetEvent(link.Ready);
  }

 private:
  std::shared_ptr<TZelTimerThreadLink> FLink;
  TThreadPriority FStartPriority;
};
IMPLEMENT_CLASS(TZelTimerThread, TZelThreadEx)

IMPLEMENT_CLASS_PROPS(TZelHiTimer, TZelNonVisualComponent)

std::vector<TPropInfo> TZelHiTimer::PublishedProps() {
  using C = TZelHiTimer;
  return {
      published::Enum<C>("CallBackMode", &C::GetCallBackMode, &C::SetCallBackMode, ZelCBModeType),
      published::Bool<C>("Enabled", &C::GetEnabled, &C::SetEnabled),
      published::Int<C>("Interval", &C::GetInterval, &C::SetInterval),
      published::Event<C>("OnTimer", &C::FOnTimer),
      published::Enum<C>("Priority", &C::GetPriority, &C::SetPriority, ThreadPriorityType),
      published::Bool<C>("Synchronize", &C::GetSynchronize, &C::SetSynchronize),
      published::Bool<C>("WaitForTerminate", &C::GetWaitForTerminate, &C::SetWaitForTerminate),
  };
}

TZelHiTimer::TZelHiTimer(TComponent* AOwner) : TZelNonVisualComponent(AOwner) {}

void TZelHiTimer::BeforeDestruction() {
  // Everything stops before the event goes: a tick under way still calls it.
  FEnabled = false;
  UpdateTimer();
  FOnTimer = nullptr;
  inherited::BeforeDestruction();
}

TZelHiTimer::~TZelHiTimer() {
  // Deleted without Free: the same stop.
  FEnabled = false;
  UpdateTimer();
}

void TZelHiTimer::ChangeDesigning(bool Value) {
  inherited::ChangeDesigning(Value);
  UpdateTimer();
}

void TZelHiTimer::SetCallBackMode(TZelCBMode Value) {
  if (Value == FCallBackMode) return;
  if (Value == cmCallback && !IsWin95()) {
    Application->MessageBox(
        "\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95",
        "TZelHiTimer", MB_OK);
    return;
  }
  FCallBackMode = Value;
  UpdateTimer();
}

void TZelHiTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TZelHiTimer::SetInterval(int32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TZelHiTimer::SetOnTimer(TNotifyEvent Value) {
  // The running timer stops before the event changes: no tick calls it meanwhile.
  const bool enabled = FEnabled;
  FEnabled = false;
  UpdateTimer();
  FEnabled = enabled;
  FOnTimer = std::move(Value);
  UpdateTimer();
}

void TZelHiTimer::SetPriority(TThreadPriority Value) {
  FPriority = Value;
  if (FThread && FLink && !FLink->Stop) SetThreadExPriority(FThread->GetHandle(), Value);
}

void TZelHiTimer::Timer() {
  if (FEnabled && FOnTimer) FOnTimer(this);
}

void TZelHiTimer::StopThread() {
  if (!FLink) return;
  std::shared_ptr<TZelTimerThreadLink> link = std::move(FLink);
  const bool onThread = FThread && GetCurrentThreadId() == FThread->GetThreadID();
  FThread = nullptr;
  link->Stop = true;
  SetEvent(link->Tick);
  // A call under way finishes before the component may change or go; not when it is
  // this very call (a stop from inside OnTimer), whose thread cannot wait for itself.
  const bool insideCall = onThread || (link->InSynchronize && GetCurrentThreadId() == MainThreadID());
  if (!insideCall) {
    const bool onMain = GetCurrentThreadId() == MainThreadID();
    while (link->InTimer) {
      // The thread may be handing its call to the main thread: let it in.
      if (onMain) CheckSynchronize(1);
      else Sleep(1);
    }
    if (FWaitForTerminate) WaitForSingleObject(link->Ready, 5000);
  }
}

void TZelHiTimer::StartThread() {
  auto link = std::make_shared<TZelTimerThreadLink>(this);
  const std::string failure = "HiTimer:\n\r" + LoadResStr(88);
  if (!link->Ready || !link->Tick) throw EZelHiTimerError(failure);
  TZelTimerThread* thread = nullptr;
  try {
    thread = NewObject<TZelTimerThread>(link, FPriority);
  } catch (const Exception&) {
    throw EZelHiTimerError(failure);
  }
  thread->SetFreeOnTerminate(true);
  FLink = link;
  FThread = thread;
  thread->Resume();
  if (WaitForSingleObject(link->Ready, 5000) != WAIT_OBJECT_0) {
    StopThread();
    throw EZelHiTimerError(failure);
  }
}

void TZelHiTimer::UpdateTimer() {
  // The timer goes first (synchronously: a tick under way ends, and none follows), so
  // no tick reads what the rest of the stop changes.
  if (const unsigned id = FTimerId.exchange(0)) timeKillEvent(id);
  StopThread();
  if (FWindow) {
    MSG msg;
    while (PeekMessageA(&msg, FWindow, ZM_HITIMER, ZM_HITIMER, PM_REMOVE)) {
    }
    DeallocateHWnd(FWindow);
    FWindow = nullptr;
    FPending = 0;
  }
  if (FPeriod) {
    timeEndPeriod(FPeriod);
    FPeriod = 0;
  }
  // What runs is always stopped; at design time nothing starts.
  if (GetComponentState().Contains(csDesigning)) return;
  if (FInterval == 0 || !FEnabled || !FOnTimer) return;
  if (FCallBackMode == cmWindow) FWindow = AllocateHWnd([this](TMessage& M) { WndProc(M); });
  if (FCallBackMode == cmThread) StartThread();
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR && timeBeginPeriod(caps.wPeriodMin) == TIMERR_NOERROR)
    FPeriod = caps.wPeriodMin;
  const unsigned id = timeSetEvent(UINT(FInterval), 0, &TimeProc, DWORD_PTR(this),
                                   TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
  if (!id) {
    // Leave nothing running behind the failure.
    FEnabled = false;
    UpdateTimer();
    FEnabled = true;
    throw EOutOfResources("Not enough timers available");
  }
  FTimerId = id;
}

void CALLBACK TZelHiTimer::TimeProc(UINT TimerId, UINT, DWORD_PTR User, DWORD_PTR, DWORD_PTR) {
  auto* self = reinterpret_cast<TZelHiTimer*>(User);
  if (!self) return;
  switch (self->FCallBackMode) {
    case cmWindow:
      if (self->FPending < ZelHiTimerMaxPending) {
        ++self->FPending;
        if (!PostMessageA(self->FWindow, ZM_HITIMER, WPARAM(TimerId), 0)) --self->FPending;
      }
      break;
    case cmCallback:
      GuardedCall([self] { self->Timer(); }, self);
      break;
    case cmThread:
      if (self->FLink) SetEvent(self->FLink->Tick);
      break;
  }
}

void TZelHiTimer::WndProc(TMessage& Message) {
  if (Message.Msg == ZM_HITIMER) {
    const unsigned id = unsigned(Message.WParam);
    if (id != 0 && id == FTimerId) {
      // The count comes down also when OnTimer raises; a tick from a timer replaced
      // meanwhile (OnTimer changed it) belongs to no count any more.
      struct TDone {
        TZelHiTimer* Self;
        unsigned Id;
        ~TDone() {
          if (Self->FTimerId == Id && Self->FPending > 0) --Self->FPending;
        }
      } done{this, id};
      Timer();
    }
    return;
  }
  Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

void RegisterZelHTimer() { RegisterClass<TZelHiTimer>(); }
