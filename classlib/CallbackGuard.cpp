#include "CallbackGuard.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

std::atomic<TCallbackExceptionHandler> installedHandler{nullptr};

// No application to show it: say it where a developer looks.
void ReportUnhandled(std::exception_ptr Error) {
  std::string text = "Unknown exception";
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  text = "Exception in a callback: " + text + "\n";
  OutputDebugStringA(text.c_str());
  std::fputs(text.c_str(), stderr);
}

}  // namespace

TCallbackExceptionHandler SetCallbackExceptionHandler(TCallbackExceptionHandler Handler) {
  return installedHandler.exchange(Handler);
}

void HandleCallbackException(std::exception_ptr Error, TObject* Sender) noexcept {
  try {
    if (TCallbackExceptionHandler handler = installedHandler.load()) handler(Error, Sender);
    else ReportUnhandled(Error);
  } catch (...) {
    // Nothing may leave a callback; a failing handler has nowhere else to go.
  }
}
