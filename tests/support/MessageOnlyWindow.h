// Message-only windows of a test's own window class, for tests of message pumping.
#pragma once

#include <windows.h>

namespace testsupport {

// Registers className with proc (again is harmless) and makes a message-only window of
// it; nullptr on failure. The caller destroys the window.
inline HWND CreateMessageWindow(const char* className, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  return CreateWindowA(className, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

}  // namespace testsupport
