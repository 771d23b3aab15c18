// Locks and events for threads: Win32 critical sections and kernel events.
#pragma once

#include <windows.h>

#include <vector>

// A re-entrant lock: the owning thread may enter it again.
class TCriticalSection {
 public:
  TCriticalSection() { InitializeCriticalSection(&FSection); }
  ~TCriticalSection() { DeleteCriticalSection(&FSection); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() { EnterCriticalSection(&FSection); }
  void Leave() { LeaveCriticalSection(&FSection); }
  bool TryEnter() { return TryEnterCriticalSection(&FSection) != FALSE; }
  // Delphi's names for the same operations.
  void Acquire() { Enter(); }
  void Release() { Leave(); }

 private:
  CRITICAL_SECTION FSection;
};

// Holds a critical section for the lifetime of the guard.
class TLockGuard {
 public:
  explicit TLockGuard(TCriticalSection& Section) : FSection(Section) { FSection.Enter(); }
  ~TLockGuard() { FSection.Leave(); }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

 private:
  TCriticalSection& FSection;
};

// A list that several threads change and read, behind one lock. Hold it with Locked
// for anything more than one step (walking it, find-then-use).
template <class T>
class TLockedList {
 public:
  void Add(T* Item) {
    TLockGuard guard(FLock);
    FItems.push_back(Item);
  }
  void Remove(T* Item) {
    TLockGuard guard(FLock);
    std::erase(FItems, Item);
  }
  std::vector<T*> Snapshot() {
    TLockGuard guard(FLock);
    return FItems;
  }
  int Count() {
    TLockGuard guard(FLock);
    return int(FItems.size());
  }
  // Runs body(items) with the list locked (re-entrant: body may add and remove).
  template <class F>
  decltype(auto) Locked(F&& Body) {
    TLockGuard guard(FLock);
    return Body(FItems);
  }

 private:
  TCriticalSection FLock;
  std::vector<T*> FItems;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A kernel event, manual or automatic reset, optionally named.
class TEvent {
 public:
  // Raises EOutOfResources when the event cannot be created.
  explicit TEvent(bool ManualReset = true, bool InitialState = false, const char* Name = nullptr);
  ~TEvent();
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent() { ::SetEvent(FHandle); }
  void ResetEvent() { ::ResetEvent(FHandle); }
  TWaitResult WaitFor(DWORD Timeout = INFINITE);
  HANDLE GetHandle() const { return FHandle; }

 private:
  HANDLE FHandle;
};
