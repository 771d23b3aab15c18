// Locks and events for threads: Win32 critical sections and kernel events.
#pragma once

#include <windows.h>

// A re-entrant lock: the owning thread may enter it again.
class TCriticalSection {
 public:
  TCriticalSection() { InitializeCriticalSection(&section_); }
  ~TCriticalSection() { DeleteCriticalSection(&section_); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() { EnterCriticalSection(&section_); }
  void Leave() { LeaveCriticalSection(&section_); }
  bool TryEnter() { return TryEnterCriticalSection(&section_) != FALSE; }
  // Delphi's names for the same operations.
  void Acquire() { Enter(); }
  void Release() { Leave(); }

 private:
  CRITICAL_SECTION section_;
};

// Holds a critical section for the lifetime of the guard.
class TLockGuard {
 public:
  explicit TLockGuard(TCriticalSection& section) : section_(section) { section_.Enter(); }
  ~TLockGuard() { section_.Leave(); }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

 private:
  TCriticalSection& section_;
};

// The same for a plain Win32 critical section.
class TSectionGuard {
 public:
  explicit TSectionGuard(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~TSectionGuard() { LeaveCriticalSection(&section_); }
  TSectionGuard(const TSectionGuard&) = delete;
  TSectionGuard& operator=(const TSectionGuard&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A kernel event, manual or automatic reset, optionally named.
class TEvent {
 public:
  // Raises EOutOfResources when the event cannot be created.
  explicit TEvent(bool manualReset = true, bool initialState = false, const char* name = nullptr);
  ~TEvent();
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent() { ::SetEvent(handle_); }
  void ResetEvent() { ::ResetEvent(handle_); }
  TWaitResult WaitFor(DWORD timeout = INFINITE);
  HANDLE GetHandle() const { return handle_; }

 private:
  HANDLE handle_;
};
