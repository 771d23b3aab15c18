#include "Thread.h"

#include <process.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "CallbackGuard.h"
#include "Exceptions.h"
#include "SyncObjs.h"

IMPLEMENT_CLASS(TThread, TObject)

namespace {

// Static initialisation runs on the thread that starts the program.
const DWORD startThread = GetCurrentThreadId();

std::string ErrorText(DWORD Code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, Code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = n ? std::string(text, n) : std::string();
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
    result.pop_back();
  return result;
}

[[noreturn]] void RaiseThreadError(DWORD Code) {
  throw EThread("Thread Error: " + ErrorText(Code) + " (" + std::to_string(Code) + ")");
}

// A call waiting for the main thread. Blocking calls carry an event their caller waits
// on; queued calls are owned by the queue.
struct TSyncCall {
  std::function<void()> Call;
  HANDLE Done = nullptr;
  std::exception_ptr Error;
};

struct TSyncQueue {
  TCriticalSection Lock;
  std::deque<TSyncCall*> Calls;
  HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> Window{nullptr};
};

TSyncQueue& Queue() {
  static TSyncQueue queue;
  return queue;
}

// Wakes the main thread to run the queue: a message to its window, or to the thread.
void Knock() {
  HWND window = Queue().Window.load();
  if (!window || !PostMessageA(window, WM_NULL, 0, 0)) PostThreadMessageA(MainThreadID(), WM_NULL, 0, 0);
}

void Enqueue(TSyncCall* Call) {
  TSyncQueue& q = Queue();
  bool wake;
  {
    TLockGuard lock(q.Lock);
    wake = q.Calls.empty();
    q.Calls.push_back(Call);
    SetEvent(q.Event);
  }
  // One knock per batch: a pass runs what it finds and knocks again for what came in
  // meanwhile. Should a knock still be lost, the idle loop and the wait loops look at
  // the event and run the queue.
  if (wake) Knock();
}

}  // namespace

int ThreadPriorityValue(TThreadPriority Priority) {
  static const int values[] = {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST,
                               THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                               THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                               THREAD_PRIORITY_TIME_CRITICAL};
  const int i = int(Priority);
  return i >= 0 && i <= int(tpTimeCritical) ? values[i] : THREAD_PRIORITY_NORMAL;
}

TThreadPriority ThreadPriorityFromValue(int Value) {
  auto distance = [Value](int P) { return std::llabs(int64_t(ThreadPriorityValue(TThreadPriority(P))) - Value); };
  int nearest = tpIdle;
  for (int p = tpIdle + 1; p <= tpTimeCritical; ++p)
    if (distance(p) < distance(nearest)) nearest = p;
  return TThreadPriority(nearest);
}

bool SetThreadExPriority(HANDLE Thread, TThreadPriority Priority) {
  return SetThreadPriority(Thread, ThreadPriorityValue(Priority)) != FALSE;
}

DWORD MainThreadID() { return startThread ? startThread : GetCurrentThreadId(); }

void SetSynchronizeWindow(HWND Window) { Queue().Window.store(Window); }

HANDLE SynchronizeEvent() { return Queue().Event; }

bool CheckSynchronize(DWORD Timeout) {
  if (GetCurrentThreadId() != MainThreadID())
    throw EThread("CheckSynchronize called from thread " + std::to_string(GetCurrentThreadId()) +
                  ", which is not the main thread");
  TSyncQueue& q = Queue();
  if (Timeout > 0) WaitForSingleObject(q.Event, Timeout);
  // One call at a time from the front: a call that pumps messages (a message box) runs
  // the next ones in a nested pass, and every thread's calls still run in the order
  // queued. The calls present now are the bound, so a call that queues another cannot
  // keep this pass going; what came in meanwhile gets a knock of its own.
  size_t pending;
  {
    TLockGuard lock(q.Lock);
    pending = q.Calls.size();
  }
  bool ran = false;
  for (; pending > 0; --pending) {
    TSyncCall* call;
    {
      TLockGuard lock(q.Lock);
      if (q.Calls.empty()) break;  // a nested pass took them
      call = q.Calls.front();
      q.Calls.pop_front();
      if (q.Calls.empty()) ResetEvent(q.Event);
    }
    ran = true;
    if (call->Done) {
      try {
        call->Call();
      } catch (...) {
        call->Error = std::current_exception();
      }
      SetEvent(call->Done);  // the caller owns the record from here on
    } else {
      GuardedCall(call->Call);
      delete call;
    }
  }
  bool more;
  {
    TLockGuard lock(q.Lock);
    more = !q.Calls.empty();
  }
  if (ran && more) Knock();
  return ran;
}

void Synchronize(const std::function<void()>& Call) {
  if (GetCurrentThreadId() == MainThreadID()) {
    Call();
    return;
  }
  TSyncCall record;
  record.Call = Call;
  record.Done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!record.Done) RaiseThreadError(GetLastError());
  Enqueue(&record);
  WaitForSingleObject(record.Done, INFINITE);
  CloseHandle(record.Done);
  if (record.Error) std::rethrow_exception(record.Error);
}

void QueueOnMainThread(std::function<void()> Call) {
  auto* record = new TSyncCall;
  record->Call = std::move(Call);
  Enqueue(record);
}

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {
  unsigned id = 0;
  FHandle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &TThread::ThreadProc, this,
                                                    CREATE_SUSPENDED, &id));
  if (!FHandle) RaiseThreadError(GetLastError());
  FThreadID = id;
}

TThread::~TThread() {
  if (!FHandle) return;
  // Only when a descendant's constructor failed: the thread never ran any code.
  if (!FStarted) TerminateThread(FHandle, 0);
  CloseHandle(FHandle);
}

void TThread::AfterConstruction() {
  TObject::AfterConstruction();
  if (!FCreateSuspended) Resume();
}

void TThread::BeforeDestruction() {
  // A thread that frees itself is past Execute and OnTerminate already.
  if (FHandle && GetCurrentThreadId() != FThreadID) {
    if (!FFinished) {
      // Whoever frees it from outside frees it: the thread, when it runs at last,
      // must not free itself too.
      FFreeOnTerminate = false;
      Terminate();
      while (FSuspended) Resume();
    }
    WaitForEnd();
  }
  TObject::BeforeDestruction();
}

void TThread::Resume() {
  const DWORD previous = ResumeThread(FHandle);
  if (previous == DWORD(-1)) RaiseThreadError(GetLastError());
  if (previous <= 1) {
    FSuspended = false;
    FStarted = true;
  }
}

void TThread::Suspend() {
  const bool was = FSuspended;
  FSuspended = true;
  if (SuspendThread(FHandle) == DWORD(-1)) {
    FSuspended = was;
    RaiseThreadError(GetLastError());
  }
}

void TThread::SetSuspended(bool Value) {
  if (Value == FSuspended) return;
  if (Value) Suspend();
  else Resume();
}

TThreadPriority TThread::GetPriority() const {
  const int value = GetThreadPriority(FHandle);
  if (value == THREAD_PRIORITY_ERROR_RETURN) RaiseThreadError(GetLastError());
  return ThreadPriorityFromValue(value);
}

void TThread::SetPriority(TThreadPriority Value) {
  if (!SetThreadExPriority(FHandle, Value)) RaiseThreadError(GetLastError());
}

int TThread::WaitFor() {
  if (GetCurrentThreadId() == FThreadID) throw EThread("A thread cannot wait for itself");
  if (FFreeOnTerminate) throw EThread("Cannot wait for a thread that frees itself");
  return WaitForEnd();
}

int TThread::WaitForEnd() {
  if (GetCurrentThreadId() == MainThreadID()) {
    // Keep running the thread's Synchronize calls and answering sent messages, or a
    // thread that synchronises on its way out would never end.
    const HANDLE handles[2] = {FHandle, SynchronizeEvent()};
    for (;;) {
      const DWORD r = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_OBJECT_0 + 1) {
        CheckSynchronize();
      } else if (r == WAIT_OBJECT_0 + 2) {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // delivers the sent messages
      } else {
        RaiseThreadError(GetLastError());
      }
    }
  } else if (WaitForSingleObject(FHandle, INFINITE) == WAIT_FAILED) {
    RaiseThreadError(GetLastError());
  }
  DWORD code = 0;
  if (!GetExitCodeThread(FHandle, &code)) RaiseThreadError(GetLastError());
  return int(code);
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

unsigned __stdcall TThread::ThreadProc(void* Self) {
  auto* thread = static_cast<TThread*>(Self);
  if (!thread->FTerminated) {
    try {
      thread->Execute();
    } catch (...) {
      thread->FFatalException = std::current_exception();
    }
  }
  const bool freeThread = thread->FFreeOnTerminate;
  const unsigned result = unsigned(thread->FReturnValue);
  thread->FFinished = true;
  // What OnTerminate or freeing raises is reported like any other callback's failure:
  // nothing may leave the thread's entry routine.
  GuardedCall([thread] { thread->DoTerminate(); }, thread);
  if (freeThread) GuardedCall([thread] { thread->Free(); });
  return result;
}
