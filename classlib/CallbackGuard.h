// The boundary between Win32 and our code: every window procedure, hook, timer and
// driver callback runs its body through GuardedCall, so that no C++ exception unwinds
// through a Win32 frame. What is caught goes to the installed handler: the application
// installs one (InitApplication) that hands it to Application->HandleException on the
// main thread, also when it was raised on another thread.
#pragma once

#include <exception>
#include <utility>

class TObject;

using TCallbackExceptionHandler = void (*)(std::exception_ptr error, TObject* sender);
// Installs handler and gives the previous one. Without one, the failure's message goes
// to the debugger's output and to stderr.
TCallbackExceptionHandler SetCallbackExceptionHandler(TCallbackExceptionHandler handler);

// Reports error through the installed handler; never throws.
void HandleCallbackException(std::exception_ptr error, TObject* sender = nullptr) noexcept;

// Runs body; false when it raised (the exception has been reported).
template <class F>
bool GuardedCall(F&& body, TObject* sender = nullptr) noexcept {
  try {
    std::forward<F>(body)();
    return true;
  } catch (...) {
    HandleCallbackException(std::current_exception(), sender);
    return false;
  }
}
