// The boundary between Win32 and our code: every window procedure, hook, timer and
// driver callback runs its body through GuardedCall, so that no C++ exception unwinds
// through a Win32 frame. What is caught goes to the installed handler: the application
// installs one (InitApplication) that hands it to Application->HandleException on the
// main thread, also when it was raised on another thread.
#pragma once

#include <exception>
#include <utility>

class TObject;

using TCallbackExceptionHandler = void (*)(std::exception_ptr Error, TObject* Sender);
// Installs handler and gives the previous one. Without one, the failure's message goes
// to the debugger's output and to stderr.
TCallbackExceptionHandler SetCallbackExceptionHandler(TCallbackExceptionHandler Handler);

// Reports error through the installed handler; never throws.
void HandleCallbackException(std::exception_ptr Error, TObject* Sender = nullptr) noexcept;

// Runs body; false when it raised (the exception has been reported).
template <class F>
bool GuardedCall(F&& Body, TObject* Sender = nullptr) noexcept {
  try {
    std::forward<F>(Body)();
    return true;
  } catch (...) {
    HandleCallbackException(std::current_exception(), Sender);
    return false;
  }
}
