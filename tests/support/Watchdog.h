// Guards for tests that feed many bad inputs: a watchdog that ends the process when one
// case runs too long, and the process's private memory for bounds on growth.
#pragma once

#include <psapi.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace testsupport {

// Ends the process, naming the case, when one case runs past the limit.
class TWatchdog {
 public:
  explicit TWatchdog(DWORD limitMs)
      : FThread([this, limitMs] {
          while (!FDone) {
            Sleep(20);
            const int current = FCase;
            if (current >= 0 && GetTickCount() - FStarted > limitMs) {
              std::fprintf(stderr, "case %d did not finish in %lu ms\n", current, static_cast<unsigned long>(limitMs));
              std::fflush(stderr);
              TerminateProcess(GetCurrentProcess(), 3);
            }
          }
        }) {}
  ~TWatchdog() {
    FDone = true;
    FThread.join();
  }
  void Start(int number) {
    FStarted = GetTickCount();
    FCase = number;
  }

 private:
  std::atomic<bool> FDone{false};
  std::atomic<int> FCase{-1};
  std::atomic<DWORD> FStarted{0};
  std::thread FThread;
};

// Links with psapi.
inline size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return counters.PrivateUsage;
}

}  // namespace testsupport
