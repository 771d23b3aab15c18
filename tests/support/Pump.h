// Running the main thread's messages and handed-over calls while a test waits.
#pragma once

#include <windows.h>

#include "classlib/Application.h"
#include "classlib/Thread.h"

namespace testsupport {

// Pumps until Done() holds (true) or Ms milliseconds have passed (false). Each round
// runs what waits, as ProcessMessages would, but comes back to Done() after at most
// RoundMs: while a connector pumps (a live input) its tick re-posts itself, the queue
// never runs empty, and a round that waited for that never ended.
template <class Done>
bool PumpUntil(Done done, DWORD Ms = 10000) {
  constexpr DWORD RoundMs = 50;
  const DWORD end = GetTickCount() + Ms;
  while (!done()) {
    if (int(end - GetTickCount()) <= 0) return false;
    const DWORD roundEnd = GetTickCount() + RoundMs;
    while (Application->ProcessWaitingMessage() && int(roundEnd - GetTickCount()) > 0) {
    }
    CheckSynchronize(2);
  }
  return true;
}

inline void PumpFor(DWORD Ms) {
  const DWORD end = GetTickCount() + Ms;
  PumpUntil([&] { return int(end - GetTickCount()) <= 0; }, Ms + 1000);
}

}  // namespace testsupport
