/*
 * Pumps buffers on a worker thread: a step pushes the current buffer, refills it and, after the
 * interval, signals the next step. Start fills the first buffer and sets Go; the worker sets Go
 * again itself, and Restart gives back a signal that was parked during a pause. FLock ties the
 * in-work count to the stop flags, so a stop asked for during a step is left to EndStep, which
 * posts a message to the window. Its handler runs Stop, and Stop runs Close when one is waiting.
 * The worker survives a stop and ends with Close.
 */
#include "ZelTrigg.h"

#include <algorithm>

#include "classlib/CallbackGuard.h"
#include "classlib/MessageWindow.h"
#include "classlib/SyncObjs.h"
#include "classlib/Thread.h"
#include "engine/ZelObj.h"

namespace {

// Posted to the trigger's window by the step that finds the stop due.
constexpr UINT WM_TRIGGER_STOP = 0x8001;
// The bound of the waits for the worker's start and end.
constexpr DWORD ThreadWait = 5000;

// "Name:" + line feed + carriage return + text.
std::string DeviceText(const char* Call, int Text) { return std::string(Call) + ":\n\r" + LoadResStr(Text); }

// Waits for handle; on the main thread the synchronised calls and sent messages that a
// step on another thread may be waiting for are served meanwhile.
bool WaitServing(HANDLE Handle, DWORD Timeout) {
  if (GetCurrentThreadId() != MainThreadID()) return WaitForSingleObject(Handle, Timeout) == WAIT_OBJECT_0;
  const DWORD start = GetTickCount();
  for (;;) {
    // Unsigned subtraction stays right when the tick count wraps: start 0xFFFFFFF0 and now 0x10
    // give 32 ms.
    const DWORD spent = GetTickCount() - start;
    if (Timeout != INFINITE && spent >= Timeout) return false;
    // The lowest signalled index is reported, so Handle comes first and ends the wait even while
    // synchronised calls are still queued.
    HANDLE handles[2] = {Handle, SynchronizeEvent()};
    const DWORD r = MsgWaitForMultipleObjects(2, handles, FALSE, Timeout == INFINITE ? INFINITE : Timeout - spent,
                                              QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_OBJECT_0 + 1) {
      CheckSynchronize();
    } else if (r == WAIT_OBJECT_0 + 2) {
      MSG msg;
      // PeekMessage delivers sent messages by itself; the flags leave the posted ones in the
      // queue.
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    } else if (r != WAIT_TIMEOUT) {
      // A failed wait ends here, while a time-out goes round once more and is caught by the check
      // on spent.
      return false;
    }
  }
}

}  // namespace

// The events that the worker waits on; it keeps them until it has ended, so that a
// closer that gave up waiting for it leaves nothing behind that it still uses.
struct TZelTrigger::TPump {
  // The events reset themselves, so one signal releases one wait. Ready is used twice: when the
  // worker has started and when it is about to end.
  HANDLE Ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE Go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE Stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  TPump() {
    // All or nothing: if one event is missing the others are closed too, and Valid reports false.
    if (!Ready || !Go || !Stop) Close();
  }
  ~TPump() { Close(); }
  bool Valid() const { return Ready && Go && Stop; }
  void Close() {
    for (HANDLE* h : {&Ready, &Go, &Stop})
      if (*h) CloseHandle(*h), *h = nullptr;
  }
};

// ---- The worker ----------------------------------------------------------------------
class TZelTriggerThread : public TZelDSPThread {
  DECLARE_CLASS(TZelTriggerThread, TZelDSPThread)

  TZelTriggerThread(TZelTrigger* Trigger, std::shared_ptr<TZelTrigger::TPump> Pump)
      : TZelDSPThread(Trigger), FTrigger(Trigger), FPump(std::move(Pump)) {}

 protected:
  void Execute() override {
    SetPriority(tpNormal);
    SetEvent(FPump->Ready);
    try {
      Loop();
    } catch (...) {
      // The step's failure ends the thread: shown, and the trigger closed on the main
      // thread. The closer does not wait for a failed thread.
      FTrigger->FThreadFailed = true;
      HandleCallbackException(std::current_exception(), FTrigger);
      TZelTrigger* trigger = FTrigger;
      GuardedCall([this, trigger] {
        Synchronize([trigger] {
          if (trigger->Has(tsOpened)) trigger->Close();
        });
      });
    }
    // Both ways out pass here, a failed thread only after its Close has run. StopWorker waits for
    // this second signal.
    SetEvent(FPump->Ready);
  }

 private:
  void Loop() {
    // Stop stands before Go: with both signalled the lower index wins, and the thread ends instead
    // of beginning another step.
    HANDLE handles[2] = {FPump->Stop, FPump->Go};
    while (!GetTerminated()) {
      const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (r == WAIT_OBJECT_0) return;
      // A refused step has already used up its Go. BeginStep notes that while paused; without a
      // running start, or when stopping, the signal is dropped.
      if (r != WAIT_OBJECT_0 + 1 || !FTrigger->BeginStep()) continue;
      FTrigger->PumpStep();
      // EndStep may have turned this step into a stop. The thread then stays idle until Stop, or
      // until the Go of a later Start.
      if (Stopping()) continue;
      // The pause between steps; a stop ends it.
      if (WaitForSingleObject(FPump->Stop, DWORD(std::max(FTrigger->FInterval, int32_t(1)))) == WAIT_OBJECT_0) return;
      if (!Stopping()) SetEvent(FPump->Go);
    }
  }
  bool Stopping() {
    TLockGuard guard(FTrigger->FLock);
    return FTrigger->FStopping;
  }

  TZelTrigger* FTrigger;
  std::shared_ptr<TZelTrigger::TPump> FPump;
};

IMPLEMENT_CLASS(TZelTriggerThread, TZelDSPThread)

// ---- TZelTrigger ---------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelTrigger, TZelCustomSoundComponent)

std::vector<TPropInfo> TZelTrigger::PublishedProps() {
  return {PublishInput<TZelTrigger>(),
          PublishOutput<TZelTrigger>(),
          PublishBufferSize<TZelTrigger>(),
          published::Int<TZelTrigger>("Interval", &TZelTrigger::GetInterval, &TZelTrigger::SetInterval),
          published::Enum<TZelTrigger>("TimeFormat", &TZelTrigger::GetTimeFormat, &TZelTrigger::SetTimeFormat,
                                       ZelTimeFormatsType),
          published::Bool<TZelTrigger>("Synchronize", &TZelTrigger::GetSynchronize, &TZelTrigger::SetSynchronize),
          PublishOnBufferReady(),
          PublishOnBufferLoad(),
          published::Event<TZelTrigger>("OnBufferFilled", &TZelTrigger::OnBufferFilled),
          published::Event<TZelTrigger>("OnError", &TZelTrigger::OnError),
          published::Event<TZelTrigger>("OnErrorEx", &TZelTrigger::OnErrorEx),
          published::Event<TZelTrigger>("OnOpen", &TZelTrigger::OnOpen),
          published::Event<TZelTrigger>("OnStart", &TZelTrigger::OnStart),
          published::Event<TZelTrigger>("OnPause", &TZelTrigger::OnPause),
          published::Event<TZelTrigger>("OnRestart", &TZelTrigger::OnRestart),
          published::Event<TZelTrigger>("OnStop", &TZelTrigger::OnStop),
          published::Event<TZelTrigger>("OnClose", &TZelTrigger::OnClose)};
}

TZelTrigger::TZelTrigger(TComponent* AOwner) : TZelCustomSoundComponent(AOwner), FAllocator(NewObject<TZelAllocator>()) {
  // Manual reset and set at first: as long as no step runs, each waiter passes.
  FIdle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

void TZelTrigger::BeforeDestruction() {
  if (Has(tsOpened)) {
    Close();
    // A step still runs: wait for it, then complete its stop (and so the close) here,
    // since the posted stop would find no window.
    if (FClosePending && WaitForSteps(INFINITE)) Stop();
  }
  if (FWindow) DeallocateHWnd(FWindow);
  FWindow = nullptr;
  inherited::BeforeDestruction();
}

TZelTrigger::~TZelTrigger() {
  FAllocator->Free();
  if (FIdle) CloseHandle(FIdle);
}

// Does not return. Callers use it as a guard and go on to use what they checked, so an override
// has to throw as well.
void TZelTrigger::Error(const std::string& Text) {
  if (OnError) OnError(this);
  throw EZelTriggerError(Text);
}

// Negative values become 0; the worker still waits at least 1 ms between steps.
void TZelTrigger::SetInterval(int32_t Value) { FInterval = std::max(Value, int32_t(0)); }

void TZelTrigger::SetBufferSize(int32_t Value) {
  if (Value == FBufferSize) return;
  // An open trigger's block was allocated for the old size, so a change is refused until it is
  // closed.
  if (Has(tsOpened)) Error(LoadResStr(60));
  FAllocator->FreeAll();
  FBufferSize = std::max(Value, int32_t(32));
}

void TZelTrigger::SetWaveFormat(const WAVEFORMATEX* Format) {
  Close();
  inherited::SetWaveFormat(Format);
}

// Push names the base class's BufferReady, so this empty override takes no part in the output.
void TZelTrigger::BufferReady(PWaveHdr) {}

void TZelTrigger::BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) {
  // The source is offered the whole buffer, and the length is then cut to what it recorded: with
  // 4096 bytes offered and 1000 recorded, the length ends as 1000. The next fill begins at 4096
  // again.
  LpWaveHdr->dwBufferLength = DWORD(GetBufferSize());
  LpWaveHdr->dwBytesRecorded = 0;
  LpWaveHdr->LoopEnabled = 0;
  inherited::BufferLoad(LpWaveHdr, MoreBuffers);
  LpWaveHdr->dwBufferLength = LpWaveHdr->dwBytesRecorded;
}

// ---- Worker and window -----------------------------------------------------------------
void TZelTrigger::StartWorker() {
  // A worker from an earlier start is reused.
  if (FThread) return;
  FThreadFailed = false;
  auto pump = std::make_shared<TPump>();
  if (!pump->Valid()) Error(DeviceText("Trigger", 88));
  TZelTriggerThread* thread = nullptr;
  try {
    thread = NewObject<TZelTriggerThread>(this, pump);
  } catch (const Exception&) {
    Error(DeviceText("Trigger", 88));
  }
  thread->SetFreeOnTerminate(true);
  FPump = pump;
  FThread = thread;
  // Kept apart from FThread, so that StopWorker can still recognise the worker after clearing that
  // pointer.
  FWorkerId = thread->GetThreadID();
  thread->Resume();
  if (WaitForSingleObject(pump->Ready, ThreadWait) != WAIT_OBJECT_0) Error(DeviceText("Trigger", 88));
}

void TZelTrigger::StopWorker() {
  if (!FThread) return;
  // The members are cleared before the wait, so a call served during it that comes back here finds
  // no worker. The local pointer keeps the events open meanwhile.
  const std::shared_ptr<TPump> pump = std::move(FPump);
  FThread = nullptr;
  // A failed thread may be blocked in Synchronize on this very call, and the worker cannot wait
  // for its own end.
  if (FThreadFailed || GetCurrentThreadId() == FWorkerId) return;
  SetEvent(pump->Stop);
  WaitServing(pump->Ready, ThreadWait);
}

void TZelTrigger::WindowProc(TMessage& Message) {
  if (Message.Msg != WM_TRIGGER_STOP) {
    Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  try {
    Stop();
  } catch (...) {
    Close();
    throw;
  }
}

// ---- Pump steps ----------------------------------------------------------------------
bool TZelTrigger::BeginStep() {
  // Check and count share one lock with Stop: either Stop sees this step counted, or the step sees
  // the stop. Parking the used-up Go is what lets Restart wake the pump again.
  TLockGuard guard(FLock);
  if (!Has(tsStarted) || FStopping) return false;
  if (Has(tsPaused)) {
    FGoParked = true;
    return false;
  }
  if (FInWork++ == 0) ResetEvent(FIdle);
  return true;
}

// The in-work count and the stop decision under one lock, against Stop's: a stop asked
// while the step ran is always completed through the posted message.
void TZelTrigger::EndStep() {
  bool post = false;
  {
    TLockGuard guard(FLock);
    if (--FInWork == 0) {
      SetEvent(FIdle);
      // The end of the data takes the same path as a stop asked for during the step.
      if (FStopPending || !FMoreBuffers) {
        FStopping = true;
        post = true;
      }
    }
  }
  // Posted, not sent: the window's thread may be waiting for the worker, and a send would hold the
  // worker up in turn.
  if (post) PostMessageA(FWindow, WM_TRIGGER_STOP, 0, 0);
}

bool TZelTrigger::StopPending() {
  TLockGuard guard(FLock);
  return FStopPending;
}

bool TZelTrigger::WaitForSteps(DWORD Timeout) {
  if (FThread && GetCurrentThreadId() == FWorkerId) return false;
  return WaitServing(FIdle, Timeout);
}

void TZelTrigger::FillHeader() {
  // A source that promises more but records nothing counts as finished. One that records 1000
  // bytes and promises no more has delivered its last buffer, which is still pushed.
  bool more = false;
  BufferLoad(FHeader, more);
  FMoreBuffers = more && int32_t(FHeader->dwBytesRecorded) > 0;
}

void TZelTrigger::Push() {
  // With FSynchronize the worker blocks until the main thread has run the output, which is why
  // waits on the main thread go through WaitServing.
  if (FSynchronize) ::Synchronize([this] { TZelDSPComponent::BufferReady(FHeader); });
  else TZelDSPComponent::BufferReady(FHeader);
}

void TZelTrigger::PumpStep() {
  // The destructor counts the step out even when it throws; otherwise FIdle would stay reset and
  // WaitForSteps would not see the step end.
  struct TEnd {
    TZelTrigger* Trigger;
    ~TEnd() { Trigger->EndStep(); }
  } end{this};
  try {
    Push();
    if (FMoreBuffers && !StopPending()) {
      FillHeader();
      if (int32_t(FHeader->dwBytesRecorded) <= 0) Error(LoadResStr(81));
      if (!StopPending()) {
        if (OnBufferFilled) OnBufferFilled(this, FHeader);
        // No further step follows the last buffer, so it is pushed at once. With three buffers,
        // Start fills the first, step one pushes it and fills the second, and step two pushes the
        // second, then fills and pushes the third.
        if (!FMoreBuffers) Push();
      }
    }
  } catch (...) {
    bool handled = false;
    if (OnError) OnError(this);
    if (OnErrorEx) OnErrorEx(this, handled);
    // A handled error lets the worker carry on as after a normal step; an unhandled one reaches
    // Execute and ends the thread.
    if (!handled) throw;
  }
}

// ---- Device operations ---------------------------------------------------------------
void TZelTrigger::Open() {
  try {
    if (!FWaveFormat) Error(DeviceText("TriggerOpen", 89));
    if (Has(tsOpened)) {
      Close();
      // A close that waits for a running step: wait here, then complete it.
      if (FClosePending && WaitForSteps(INFINITE)) Stop();
    }
    if (!Has(tsOpened) && !FClosing) {
      FClosing = FStopping = FClosePending = false;
      if (!FWindow) FWindow = AllocateHWnd([this](TMessage& M) { WindowProc(M); });
      // Named by class, because the trigger's own Opened leads back to Open. The other operations
      // call the base in the same way.
      TZelCustomSoundComponent::Opened();
    }
    StartWorker();
    if (!FHeader) {
      const int32_t size = GetBufferSize();
      // Header and data are one block with the data right behind the header, so freeing the
      // header's address in Close frees both.
      void* block = FAllocator->AllocBuffer(GMEM_FIXED | GMEM_ZEROINIT, int32_t(sizeof(TZelBufferHeader)) + size);
      if (!block) Error(LoadResStr(64));
      FHeader = static_cast<PWaveHdr>(block);
      *FHeader = TZelBufferHeader{};
      FHeader->lpData = reinterpret_cast<LPSTR>(FHeader + 1);
      FHeader->dwBufferLength = DWORD(size);
    }
    FState = tsOpened;
    if (OnOpen) OnOpen(this);
  } catch (...) {
    if (OnError) OnError(this);
    // Close returns at once unless the trigger counts as opened, so the state is set to get a
    // half-finished opening cleaned up.
    FState = tsOpened;
    Close();
    FState = tsClosed;
    throw;
  }
}

void TZelTrigger::Start() {
  if (!Has(tsOpened)) Open();
  if (!Has(tsOpened) || Has(tsStarted)) return;
  try {
    {
      TLockGuard guard(FLock);
      FInWork = 0;
      SetEvent(FIdle);
      FStopPending = FStopping = false;
    }
    TZelCustomSoundComponent::Started();
    if (!Has(tsOpened)) return;  // a member closed the trigger from inside the walk
    FMoreBuffers = true;
    {
      TLockGuard guard(FLock);
      FState |= tsStarted;
    }
    // The first fill runs on the caller's thread; the worker's first step begins by pushing it.
    FillHeader();
    if (int32_t(FHeader->dwBytesRecorded) > 0) {
      if (OnBufferFilled) OnBufferFilled(this, FHeader);
      {
        TLockGuard guard(FLock);
        // A trigger paused before its start keeps its first Go parked until Restart.
        if (Has(tsPaused)) FGoParked = true;
        else SetEvent(FPump->Go);
      }
      if (OnStart) OnStart(this);
    } else {
      TZelCustomSoundComponent::Stopped();
      Error(DeviceText("TriggerStart", 80));
    }
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    FState = tsClosed;
    throw;
  }
}

void TZelTrigger::Pause() {
  if (!Has(tsOpened)) Open();
  if (!Has(tsOpened) || Has(tsPaused)) return;
  try {
    {
      TLockGuard guard(FLock);
      FState |= tsPaused;  // the worker starts no further step
    }
    // A running step finishes first, as no step runs while paused.
    if (Has(tsStarted)) WaitForSteps(ThreadWait);
    TZelCustomSoundComponent::Paused();
    if (OnPause) OnPause(this);
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

void TZelTrigger::Restart() {
  if (!Has(tsStarted) || !Has(tsPaused)) return;
  try {
    {
      TLockGuard guard(FLock);
      // The worker either parked its Go before this lock and gets it back here, or finds the pause
      // gone.
      FState &= ~tsPaused;
      if (FGoParked) {
        FGoParked = false;
        SetEvent(FPump->Go);
      }
    }
    TZelCustomSoundComponent::Restarted();
    if (OnRestart) OnRestart(this);
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

void TZelTrigger::Stop() {
  if (!Has(tsStarted | tsPaused)) return;
  try {
    {
      TLockGuard guard(FLock);
      // Set before the count is looked at, so that no new step begins while a running one ends.
      FStopping = true;
      if (FInWork > 0) {
        FStopPending = true;  // the step's end posts the stop
        return;
      }
      FStopPending = false;
      FGoParked = false;
      FState &= ~(tsStarted | tsPaused);
    }
    TZelCustomSoundComponent::Stopped();
    if (OnStop) OnStop(this);
    if (FClosePending) Close();
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

void TZelTrigger::Close() {
  // A repeated call passes only when a close is waiting for a step, which is how Stop completes
  // it.
  if (!Has(tsOpened) || (FClosing && !FClosePending)) return;
  try {
    FClosing = true;
    if (Has(tsStarted | tsPaused)) Stop();
    if (StopPending()) {
      FClosePending = true;
      FState |= tsClosePending;
      return;
    }
    FClosePending = false;
    FState = tsClosed;
    TZelCustomSoundComponent::Closed();
    // The worker's steps use FHeader, so it is stopped before the block is freed.
    StopWorker();
    if (FHeader) {
      void* block = FHeader;
      FHeader = nullptr;
      FAllocator->FreeBuffer(block);
    }
    FClosing = false;
    if (OnClose) OnClose(this);
  } catch (...) {
    // Left set, this flag would make the next Open skip its set-up.
    FClosing = false;
  }
}

void RegisterZelTrigg() { RegisterClass<TZelTrigger>(); }
