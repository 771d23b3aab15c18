// Driving the main window as the user does: clicks on its controls, menu commands, keys,
// and message boxes answered (and their texts kept) from a timer while they are up.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/uBins.h"
#include "app/uMain.h"
#include "app/uSpecBack.h"
#include "app/uSpecOutfit.h"
#include "classlib/Application.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Menus.h"
#include "controls/ZelLEDS.h"
#include "controls/ZelSpin.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Pump.h"

namespace maintest {

// Pumps one message at a time until Done() holds (true) or Ms milliseconds have passed
// (false): the live input's displays keep the queue from ever running empty, so a pump
// that waits for an empty queue would never return.
template <class Done>
bool Until(Done done, DWORD Ms = 10000) {
  const DWORD end = GetTickCount() + Ms;
  while (!done()) {
    if (int(end - GetTickCount()) <= 0) return false;
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      Application->HandleMessage();
    } else {
      CheckSynchronize(0);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
  }
  return true;
}

// Steps run from a timer, inside whatever message loop runs: while a chain feeds the
// displays, their pump runs the program's messages itself and gives control back only
// once nothing pumps. Each step runs Ms after the one before; Wait steps run again
// every tick until they answer true or their time is up. At the end, or when the
// whole script's time is up, Finish runs (it must stop what pumps).
class TScript {
 public:
  struct TStep {
    DWORD Ms;
    std::function<bool()> Run;  // false: not yet, try again at the next tick
    DWORD Limit = 0;            // how long a waiting step may take
  };
  static TStep After(DWORD Ms, std::function<void()> Do) {
    return {Ms, [Do] {
              Do();
              return true;
            }};
  }
  static TStep Wait(std::function<bool()> Done, DWORD Limit) { return {0, std::move(Done), Limit}; }

  TScript(std::vector<TStep> Steps, std::function<void()> Finish, DWORD Limit = 60000)
      : FSteps(std::move(Steps)), FFinish(std::move(Finish)), FEnd(GetTickCount() + Limit) {
    FCurrent = this;
    FDue = GetTickCount() + (FSteps.empty() ? 0 : FSteps[0].Ms);
    FTimer = SetTimer(nullptr, 0, 10, Tick);
  }
  ~TScript() {
    KillTimer(nullptr, FTimer);
    FCurrent = nullptr;
  }
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;
  // Runs the script to its end; false when a step or the whole ran out of time.
  bool Run() {
    Until([&] { return FFinished; }, DWORD(int(FEnd - GetTickCount()) + 10000));
    return FFinished && !FTimedOut;
  }
  bool TimedOut() const { return FTimedOut; }
  size_t StepReached() const { return FNext; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TScript* s = FCurrent;
    if (!s || s->FRunning || s->FFinished) return;
    s->FRunning = true;
    const DWORD now = GetTickCount();
    if (int(now - s->FEnd) > 0 || (s->FWaitEnd && int(now - s->FWaitEnd) > 0)) {
      s->FTimedOut = true;
      s->End();
    } else if (s->FNext >= s->FSteps.size()) {
      s->End();
    } else if (int(now - s->FDue) >= 0) {
      TStep& step = s->FSteps[s->FNext];
      if (step.Limit && !s->FWaitEnd) s->FWaitEnd = now + step.Limit;
      if (step.Run()) {
        s->FWaitEnd = 0;
        ++s->FNext;
        if (s->FNext < s->FSteps.size()) s->FDue = GetTickCount() + s->FSteps[s->FNext].Ms;
      }
    }
    s->FRunning = false;
  }
  void End() {
    if (FFinish) FFinish();
    FFinished = true;
  }
  static inline TScript* FCurrent = nullptr;
  std::vector<TStep> FSteps;
  std::function<void()> FFinish;
  DWORD FEnd, FDue = 0, FWaitEnd = 0;
  size_t FNext = 0;
  bool FRunning = false, FFinished = false, FTimedOut = false;
  UINT_PTR FTimer = 0;
};

inline void For(DWORD Ms) {
  const DWORD end = GetTickCount() + Ms;
  Until([&] { return int(end - GetTickCount()) <= 0; }, Ms + 1000);
}

// The main window with the windows it works with, made as the program makes them.
struct TMainWindows {
  TMainWindows() {
    InitApplication();
    InitApp();
    main.reset(NewObject<TFrmMain>(nullptr));
    bins.reset(NewObject<TFrmSavBin>(nullptr));
    outfit.reset(NewObject<TfOutfitSpec>(nullptr));
    back.reset(NewObject<TfSpecBack>(nullptr));
    FrmSavBin = bins.get();
    fOutfitSpec = outfit.get();
    fSpecBack = back.get();
  }
  ~TMainWindows() {
    if (main->HandleAllocated() && IsWindowVisible(main->GetHandle())) main->Close();
    FrmSavBin = nullptr;
    fOutfitSpec = nullptr;
    fSpecBack = nullptr;
  }
  // Shown, with the live input running as after the program's start.
  void Show() {
    main->Show();
    Until([&] { return IsWindowVisible(main->GetHandle()) != 0; });
  }
  TOwned<TFrmMain> main;
  TOwned<TFrmSavBin> bins;
  TOwned<TfOutfitSpec> outfit;
  TOwned<TfSpecBack> back;
};

// A left click in the middle of a control: a windowed one takes it itself, a graphic one
// through its parent's window.
inline void Click(TControl* Control) {
  int x = Control->GetWidth() / 2, y = Control->GetHeight() / 2;
  HWND w = nullptr;
  if (auto* win = dynamic_cast<TWinControl*>(Control)) {
    w = win->GetHandle();
  } else {
    w = Control->GetParent()->GetHandle();
    x += Control->GetLeft();
    y += Control->GetTop();
  }
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// A click on the up or down part of a spin button.
inline void ClickSpin(TZelSpinButton* Spin, bool Up) {
  TControl* part = Up ? static_cast<TControl*>(Spin->GetUpButton()) : Spin->GetDownButton();
  const int x = part->GetLeft() + part->GetWidth() / 2, y = part->GetTop() + part->GetHeight() / 2;
  SendMessageA(Spin->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(Spin->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}
inline void ClickSpin(TZelLEDSpin* Spin, bool Up) { ClickSpin(Spin->GetSpinButton(), Up); }

// A click on a group's radio button.
inline void ClickRadio(TRadioGroup* Group, int Index) {
  SendMessageA(Group->GetButtons(Index)->GetHandle(), BM_CLICK, 0, 0);
}

// A menu item chosen as the menu chooses it.
inline void Command(TFrmMain* Main, const char* ItemName) {
  auto* item = dynamic_cast<TMenuItem*>(Main->FindComponent(ItemName));
  SendMessageA(Main->GetHandle(), WM_COMMAND, MAKEWPARAM(item->GetCommand(), 0), 0);
}

// Answers every message box of the program with Answer (OK, Yes, ...) while it lives,
// keeping the boxes' texts.
class TBoxAnswerer {
 public:
  explicit TBoxAnswerer(int Answer = IDOK) : FAnswer(Answer) {
    FPrevious = SetMessageBoxHandler([this](const std::string& Text, const std::string&, UINT) {
      Texts.push_back(Text);
      return FAnswer;
    });
  }
  ~TBoxAnswerer() { SetMessageBoxHandler(FPrevious); }
  TBoxAnswerer(const TBoxAnswerer&) = delete;
  TBoxAnswerer& operator=(const TBoxAnswerer&) = delete;
  std::vector<std::string> Texts;
  void SetAnswer(int Answer) { FAnswer = Answer; }

 private:
  int FAnswer;
  TMessageBoxHandler FPrevious;
};

}  // namespace maintest
