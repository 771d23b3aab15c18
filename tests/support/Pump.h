// Running the main thread's messages and handed-over calls while a test waits.
#pragma once

#include <windows.h>

#include "classlib/Application.h"
#include "classlib/Thread.h"

namespace testsupport {

// Pumps until Done() holds (true) or Ms milliseconds have passed (false).
template <class Done>
bool PumpUntil(Done done, DWORD Ms = 10000) {
  const DWORD end = GetTickCount() + Ms;
  while (!done()) {
    if (int(end - GetTickCount()) <= 0) return false;
    Application->ProcessMessages();
    CheckSynchronize(2);
  }
  return true;
}

inline void PumpFor(DWORD Ms) {
  const DWORD end = GetTickCount() + Ms;
  PumpUntil([&] { return int(end - GetTickCount()) <= 0; }, Ms + 1000);
}

}  // namespace testsupport
