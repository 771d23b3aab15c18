// Drives a system dialog from inside its own modal loop: a timer runs the steps in
// turn, each until it answers true (the dialog may not be there yet).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class TDialogScript {
 public:
  using TStep = std::function<bool()>;
  explicit TDialogScript(std::vector<TStep> steps) : FSteps(std::move(steps)) {
    FCurrent = this;
    FTimer = SetTimer(nullptr, 0, 50, &TDialogScript::Tick);
  }
  ~TDialogScript() {
    KillTimer(nullptr, FTimer);
    FCurrent = nullptr;
  }
  TDialogScript(const TDialogScript&) = delete;
  TDialogScript& operator=(const TDialogScript&) = delete;
  bool Finished() const { return FNext == FSteps.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TDialogScript* s = FCurrent;
    if (!s || s->FRunning || s->Finished()) return;
    s->FRunning = true;  // a step that opens a box runs the loop again
    if (s->FSteps[s->FNext]()) ++s->FNext;
    s->FRunning = false;
  }
  static inline TDialogScript* FCurrent = nullptr;
  std::vector<TStep> FSteps;
  size_t FNext = 0;
  bool FRunning = false;
  UINT_PTR FTimer = 0;
};

namespace detail {
struct TWindowSearch {
  int Id;
  HWND Except;
  HWND Found = nullptr;
};
inline BOOL CALLBACK MatchItem(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TWindowSearch*>(p);
  if (GetDlgCtrlID(w) != s->Id) return TRUE;
  s->Found = w;
  return FALSE;
}
inline BOOL CALLBACK MatchDialog(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TWindowSearch*>(p);
  char name[16] = {};
  GetClassNameA(w, name, sizeof name);
  if (w == s->Except || !IsWindowVisible(w) || std::string(name) != "#32770") return TRUE;
  s->Found = w;
  return FALSE;
}
}  // namespace detail

// The descendant window of parent with that control ID, or nullptr.
inline HWND FindDialogItem(HWND parent, int id) {
  detail::TWindowSearch search{id, nullptr};
  EnumChildWindows(parent, detail::MatchItem, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// A visible dialog-class window of this thread other than except (a message box over a
// dialog), or nullptr.
inline HWND FindOtherDialog(HWND except) {
  detail::TWindowSearch search{0, except};
  EnumThreadWindows(GetCurrentThreadId(), detail::MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Presses the button of that ID in dialog; false when it is not there.
inline bool PressButton(HWND dialog, int id) {
  HWND button = FindDialogItem(dialog, id);
  if (!button || !IsWindowEnabled(button)) return false;
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return true;
}

}  // namespace testsupport
