// Scripts for the system's modal loops (menus above all): steps run one per timer tick,
// inside whatever loop is running, and a last step ends any menu still open.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace testsupport {

class TMenuScript {
 public:
  explicit TMenuScript(std::vector<std::function<void()>> Steps, UINT IntervalMs = 60)
      : FSteps(std::move(Steps)) {
    FSteps.push_back([] { EndMenu(); });
    Current = this;
    FTimer = SetTimer(nullptr, 0, IntervalMs, Tick);
  }
  ~TMenuScript() {
    KillTimer(nullptr, FTimer);
    Current = nullptr;
  }
  TMenuScript(const TMenuScript&) = delete;
  TMenuScript& operator=(const TMenuScript&) = delete;
  bool Done() const { return FNext >= FSteps.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!Current || Current->Done()) return;
    Current->FSteps[Current->FNext++]();
  }
  static inline TMenuScript* Current = nullptr;
  std::vector<std::function<void()>> FSteps;
  size_t FNext = 0;
  UINT_PTR FTimer = 0;
};

}  // namespace testsupport
