// Threads: TThread over Win32 threads, and the hand-over of calls to the main thread
// (Synchronize) that the main message loop and the modal loops service.
#pragma once

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>

#include "Component.h"
#include "Object.h"

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The Windows priority of a thread priority: -15, -2, -1, 0, 1, 2, 15.
int ThreadPriorityValue(TThreadPriority Priority);
// The thread priority whose Windows value is nearest: threads of a real-time class
// also run at -7..-3 and 3..6.
TThreadPriority ThreadPriorityFromValue(int Value);
// Sets thread's Windows priority from a thread priority; false when Windows refuses.
bool SetThreadExPriority(HANDLE Thread, TThreadPriority Priority);

// The thread that runs the program's message loop (the one that started the program).
DWORD MainThreadID();

// Runs the calls queued for the main thread; true when at least one ran. Only on the
// main thread (EThread elsewhere). timeout > 0 first waits that long for a call.
bool CheckSynchronize(DWORD Timeout = 0);

// Runs call on the main thread and waits until it has run; an exception it raises is
// raised again here. On the main thread the call runs directly.
void Synchronize(const std::function<void()>& Call);
// Hands call to the main thread without waiting (it runs at the next CheckSynchronize).
void QueueOnMainThread(std::function<void()> Call);

// Where a queued call knocks to wake a sleeping main thread: a window of the main
// thread (the application's hidden window) whose procedure calls CheckSynchronize.
// Without one, a thread message wakes a plain GetMessage loop.
void SetSynchronizeWindow(HWND Window);
// Signalled while calls are waiting; for wait loops on the main thread.
HANDLE SynchronizeEvent();

class TThread : public TObject {
  DECLARE_CLASS(TThread, TObject)

  // The Win32 thread exists at once (Handle, ThreadID); it starts running after
  // construction (AfterConstruction) unless createSuspended, then at Resume.
  explicit TThread(bool CreateSuspended);
  ~TThread() override;
  void AfterConstruction() override;
  // A running thread is told to terminate and waited for; a suspended one is resumed
  // to end without running Execute.
  void BeforeDestruction() override;

  void Resume();
  void Start() { Resume(); }
  void Suspend();
  bool GetSuspended() const { return FSuspended; }
  void SetSuspended(bool Value);

  void Terminate() { FTerminated = true; }
  bool GetTerminated() const { return FTerminated; }

  // The object frees itself after Execute and OnTerminate; it must not be used (nor
  // waited for) by others once started.
  bool GetFreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }

  TThreadPriority GetPriority() const;
  void SetPriority(TThreadPriority Value);

  HANDLE GetHandle() const { return FHandle; }
  DWORD GetThreadID() const { return FThreadID; }
  bool GetFinished() const { return FFinished; }

  // Waits for the end of the thread and gives its ReturnValue. On the main thread it
  // keeps running the thread's Synchronize calls (and sent messages) meanwhile. EThread
  // for a FreeOnTerminate thread (it may be gone before the wait ends) and from the
  // thread itself.
  int WaitFor();

  int GetReturnValue() const { return FReturnValue; }
  // What escaped Execute, if anything; the thread ended there.
  std::exception_ptr GetFatalException() const { return FFatalException; }

  // Runs on the main thread (through Synchronize) after Execute.
  TNotifyEvent OnTerminate;

  // Runs call on the main thread and waits; see the free function.
  void Synchronize(const std::function<void()>& Call) { ::Synchronize(Call); }

 protected:
  virtual void Execute() = 0;
  virtual void DoTerminate();
  void SetReturnValue(int Value) { FReturnValue = Value; }

 private:
  static unsigned __stdcall ThreadProc(void* Self);
  int WaitForEnd();

  HANDLE FHandle = nullptr;
  DWORD FThreadID = 0;
  bool FCreateSuspended;
  std::atomic<bool> FSuspended{true};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  bool FStarted = false;
  std::atomic<bool> FFreeOnTerminate{false};
  int FReturnValue = 0;
  std::exception_ptr FFatalException;
};
