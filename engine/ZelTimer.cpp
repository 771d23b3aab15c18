#include "ZelTimer.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>

#include "classlib/CallbackGuard.h"
#include "classlib/SyncObjs.h"

namespace {

// Two locks: Service orders starting and stopping the timer (never taken by a tick, so
// stopping may wait for a running tick); List guards the clients while a tick walks them.
// Both live as long as the process, so a tick that starts while the last client leaves
// never enters a deleted lock.
struct TSharedTimer {
  TCriticalSection Service;
  TCriticalSection List;
  std::atomic<unsigned> TimerId{0};
  TZelTimerClient* Head = nullptr;
  std::atomic<long> Busy{0};
  std::atomic<int32_t> Count{0};
};

TSharedTimer& Shared() {
  static TSharedTimer* timer = new TSharedTimer;
  return *timer;
}

void CALLBACK TimerProc(UINT, UINT, DWORD_PTR User, DWORD_PTR, DWORD_PTR) {
  if (!User) return;
  SharedTimerTick();
}

// Stops the multimedia timer; a running tick ends before this returns. Called with the
// service lock held and the list lock free.
void StopTimer(TSharedTimer& T) {
  if (const unsigned id = T.TimerId.exchange(0)) {
    timeKillEvent(id);
    timeEndPeriod(ZelTimerPeriod);
  }
}

}  // namespace

PZelTimerClient AddTimerClient(int32_t Interval, bool Paused, TZelTimerProc Proc, void* Owner) {
  TSharedTimer& t = Shared();
  TLockGuard service(t.Service);
  if (t.Count == 0 && !t.TimerId) {
    timeBeginPeriod(ZelTimerPeriod);
    const unsigned id = timeSetEvent(ZelTimerPeriod, 0, &TimerProc, DWORD_PTR(&t),
                                     TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    if (!id) {
      timeEndPeriod(ZelTimerPeriod);
      return nullptr;
    }
    t.TimerId = id;
  }
  auto* client = new TZelTimerClient{Interval < ZelTimerPeriod ? ZelTimerPeriod : Interval, Owner,
                                     std::move(Proc), Paused ? 1 : 0, 0, nullptr};
  TLockGuard list(t.List);
  TZelTimerClient** tail = &t.Head;
  while (*tail) tail = &(*tail)->Next;
  *tail = client;
  ++t.Count;
  return client;
}

void PauseTimerClient(PZelTimerClient Client) {
  TSharedTimer& t = Shared();
  if (!Client || t.Count == 0) return;
  TLockGuard list(t.List);
  ++Client->PauseCount;
  Client->Elapsed = 0;
}

void ResumeTimerClient(PZelTimerClient Client) {
  TSharedTimer& t = Shared();
  if (!Client || t.Count == 0) return;
  TLockGuard list(t.List);
  if (Client->PauseCount > 0) --Client->PauseCount;
}

void RemoveTimerClient(PZelTimerClient Client) {
  if (!Client) return;
  TSharedTimer& t = Shared();
  TLockGuard service(t.Service);
  {
    TLockGuard list(t.List);
    TZelTimerClient** link = &t.Head;
    while (*link && *link != Client) link = &(*link)->Next;
    if (!*link) return;
    *link = Client->Next;
    delete Client;
    if (--t.Count > 0) return;
    t.Head = nullptr;
  }
  StopTimer(t);
}

void KillSharedTimer() {
  TSharedTimer& t = Shared();
  TLockGuard service(t.Service);
  StopTimer(t);
  TLockGuard list(t.List);
  while (TZelTimerClient* c = t.Head) {
    t.Head = c->Next;
    delete c;
  }
  t.Count = 0;
}

unsigned SharedTimerId() { return Shared().TimerId; }
int32_t TimerClientCount() { return Shared().Count; }

void SharedTimerTick() {
  TSharedTimer& t = Shared();
  // The count comes down on every way out, also when a client raises.
  struct TBusy {
    std::atomic<long>& Count;
    ~TBusy() { --Count; }
  } busy{t.Busy};
  if (++t.Busy != 1) return;
  TLockGuard list(t.List);
  for (TZelTimerClient* c = t.Head; c; c = c->Next) {
    if (c->PauseCount != 0) continue;
    c->Elapsed += ZelTimerPeriod;
    if (c->Elapsed < c->Interval) continue;
    c->Elapsed = 0;
    if (c->Proc) GuardedCall([c] { c->Proc(c, c->Owner); });
  }
}
