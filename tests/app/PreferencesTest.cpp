// The device preferences (input and output) and the information window, driven through
// the main window's menu with real messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

#include "app/App.h"
#include "app/uDrvIn.h"
#include "app/uDrvOut.h"
#include "app/uInfo.h"
#include "app/uMain.h"
#include "classlib/Application.h"
#include "classlib/ComCtrls.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Menus.h"
#include "classlib/Registry.h"
#include "classlib/Shell.h"
#include "classlib/Variant.h"
#include "classlib/SysUtils.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWavOut.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshot.h"
#include "tests/support/UnixProcess.h"

namespace {

using testsupport::PumpUntil;
using testsupport::TDialogScript;

void DeleteMainKey() {
  TRegistry reg;
  reg.DeleteKey(std::string("\\") + MainRegistryKey);
}

int RegInteger(const std::string& Name) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(std::string("\\") + MainRegistryKey) || !reg.ValueExists(Name)) return INT32_MIN;
  return reg.ReadInteger(Name);
}

// The main window with both device dialogs, made as the program makes them.
struct TPrefsWindows {
  TPrefsWindows() {
    DeleteMainKey();
    InitApplication();
    InitApp();
    main.reset(NewObject<TFrmMain>(nullptr));
    in.reset(NewObject<TfDrvIn>(nullptr));
    out.reset(NewObject<TfDrvOut>(nullptr));
    fDrvIn = in.get();
    fDrvOut = out.get();
  }
  ~TPrefsWindows() {
    main->ZelWaveIn1->Close();
    main->ZelWaveOut1->Close();
    fDrvIn = nullptr;
    fDrvOut = nullptr;
    DeleteMainKey();
  }
  void Click(const char* Item) { dynamic_cast<TMenuItem*>(main->FindComponent(Item))->Click(); }
  TOwned<TFrmMain> main;
  TOwned<TfDrvIn> in;
  TOwned<TfDrvOut> out;
};

// The steps a user takes in a shown device dialog: an entry of the list (-1: none
// touched), a callback button (nullptr: none touched), then OK or Cancel.
struct TChoice {
  int Entry;
  const char* Radio;
  bool Ok;
};

std::vector<TDialogScript::TStep> Choose(TfDevicePrefs* Dialog, TChoice C) {
  return {[=] { return Dialog->HandleAllocated() && IsWindowVisible(Dialog->GetHandle()) != 0; },
          [=] {
            testsupport::KeepWindowShot(Dialog->GetHandle(), Dialog->ClassName());
            HWND combo = Dialog->PlayCombo->GetHandle();
            if (C.Entry >= 0) {
              SendMessageA(combo, CB_SETCURSEL, WPARAM(C.Entry), 0);
              SendMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                           LPARAM(combo));
            }
            if (C.Radio) SendMessageA(dynamic_cast<TRadioButton*>(Dialog->FindComponent(C.Radio))->GetHandle(),
                                      BM_CLICK, 0, 0);
            PostMessageA((C.Ok ? Dialog->btnOk : Dialog->btnCancel)->GetHandle(), BM_CLICK, 0, 0);
            return true;
          }};
}

// The names the system gives, in the list's order: the mapper, then each device.
template <class Caps, class GetCaps>
std::vector<std::string> SystemNames(UINT Count, GetCaps Get) {
  std::vector<std::string> names;
  for (UINT id : std::vector<UINT>{WAVE_MAPPER}) {
    Caps caps{};
    names.push_back(Get(id, &caps, sizeof caps) == MMSYSERR_NOERROR ? caps.szPname : "?");
  }
  for (UINT i = 0; i < Count; ++i) {
    Caps caps{};
    names.push_back(Get(i, &caps, sizeof caps) == MMSYSERR_NOERROR ? caps.szPname : "?");
  }
  return names;
}

std::vector<std::string> ListOf(TfDevicePrefs* Dialog) {
  std::vector<std::string> items;
  for (int i = 0; i < Dialog->PlayCombo->GetItems()->GetCount(); ++i)
    items.push_back(Dialog->PlayCombo->GetItems()->GetStrings(i));
  return items;
}

// ---- Device dialogs -------------------------------------------------------------------

TEST(DevicePreferences, ListTheMapperThenEachDeviceByTheSystemsNames) {
  TPrefsWindows w;
  ASSERT_GT(waveInGetNumDevs(), 0u) << "the null sink's monitor records";
  ASSERT_GT(waveOutGetNumDevs(), 0u);
  struct Case {
    TfDevicePrefs* Dialog;
    std::vector<std::string> Names;
    const char* Caption;
  } cases[] = {
      {w.in.get(), SystemNames<WAVEINCAPSA>(waveInGetNumDevs(), [](UINT i, WAVEINCAPSA* c, UINT n) {
         return waveInGetDevCapsA(i, c, n);
       }), "Input Preferences"},
      {w.out.get(), SystemNames<WAVEOUTCAPSA>(waveOutGetNumDevs(), [](UINT i, WAVEOUTCAPSA* c, UINT n) {
         return waveOutGetDevCapsA(i, c, n);
       }), "Output Preferences"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Caption);
    EXPECT_EQ(c.Dialog->GetCaption(), c.Caption);
    EXPECT_EQ(c.Dialog->PlayCombo->GetStyle(), csDropDownList);
    EXPECT_EQ(c.Dialog->GetBorderStyle(), bsDialog);
    EXPECT_TRUE(c.Dialog->btnOk->GetDefault());
    EXPECT_TRUE(c.Dialog->btnCancel->GetCancel());
    auto* pages = dynamic_cast<TPageControl*>(c.Dialog->FindComponent("PageControl1"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->GetPageCount(), 1);
    EXPECT_EQ(pages->GetPages(0)->GetCaption(), "Audio");
    // Shown twice: the list is made anew, not added to.
    for (int round = 0; round < 2; ++round) {
      TDialogScript script(Choose(c.Dialog, {-1, nullptr, false}));
      c.Dialog->ShowModal();
      EXPECT_EQ(ListOf(c.Dialog), c.Names);
    }
    // The stored mapper (-1) is entry 0.
    EXPECT_EQ(c.Dialog->PlayCombo->GetItemIndex(), 0);
  }
}

TEST(DevicePreferences, OkStoresTheChoiceAndCancelKeepsItBothWriteTheRegistry) {
  struct Case {
    const char* Name;
    const char* Item;  // the menu command
    TChoice Choice;
    int Device;
    TZelCBMode Mode;
  } cases[] = {
      // A running input is only taken with thread callbacks here: one with window
      // callbacks hands its buffers to the loop, which a test does not run.
      {"input: device 0 with thread callbacks", "InputDevice1", {1, "radioThread", true}, 0, cmThread},
      {"input: cancelled after a choice", "InputDevice1", {1, "radioWindow", false}, -1, cmThread},
      {"output: device 0 with window callbacks", "OutputDevice1", {1, "radioWindow", true}, 0, cmWindow},
      {"output: cancelled after a choice", "OutputDevice1", {1, "radioWindow", false}, -1, cmThread},
      {"output: the mapper chosen again", "OutputDevice1", {0, "radioThread", true}, -1, cmThread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPrefsWindows w;
    const bool input = std::string(c.Item) == "InputDevice1";
    // Both run before the command: it closes them.
    w.main->ZelWaveIn1->Start();
    ASSERT_TRUE(w.main->ZelWaveIn1->GetState() & dsStarted);
    TDialogScript script(Choose(input ? static_cast<TfDevicePrefs*>(w.in.get()) : w.out.get(), c.Choice));
    w.Click(c.Item);
    ASSERT_TRUE(script.Finished());
    TZelCustomSoundComponent* device =
        input ? static_cast<TZelCustomSoundComponent*>(w.main->ZelWaveIn1) : w.main->ZelWaveOut1;
    EXPECT_EQ(device->GetDeviceID(), c.Device);
    EXPECT_EQ(device->GetCallBackMode(), c.Mode);
    const std::string kind = input ? " in" : " out";
    EXPECT_EQ(RegInteger("DeviceID" + kind), c.Device);
    EXPECT_EQ(RegInteger("CBMode" + kind), int(c.Mode));
    // Only the other kind's values stay unwritten.
    EXPECT_EQ(RegInteger(std::string("DeviceID") + (input ? " out" : " in")), INT32_MIN);
    EXPECT_EQ((w.main->ZelWaveIn1->GetState() & dsStarted) != 0, input) << "the input restarts, only after its own";
    EXPECT_EQ(w.main->ZelWaveOut1->GetState(), dsClosed) << "the output is not restarted";
    if (input) {
      // The live input records from the chosen device.
      UINT id = 12345;
      ASSERT_EQ(waveInGetID(w.main->ZelWaveIn1->GetHandle(), &id), MMSYSERR_NOERROR);
      if (c.Device >= 0) {
        EXPECT_EQ(id, UINT(c.Device));
      }
      // The device fills the buffers it was given (their handling waits for the loop).
      const int32_t before = w.main->ZelWaveIn1->GetPosition();
      int32_t now = before;
      for (int i = 0; i < 100 && now <= before + 4096; ++i, Sleep(30)) now = w.main->ZelWaveIn1->GetPosition();
      EXPECT_GT(now, before + 4096) << "frames arrive";
    }
  }
}

TEST(DevicePreferences, InterruptIsRefusedOffWindows95YetAStoredOneShowsChecked) {
  TPrefsWindows w;
  ASSERT_FALSE(IsWin95());
  std::vector<std::string> boxes;
  TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& Text, const std::string&, UINT) {
    boxes.push_back(Text);
    return IDOK;
  });
  // A driver callback taken on Windows 95 and stored so.
  const TZelOSFlags real = OSFlags();
  TZelOSFlags win95 = real;
  win95.Win95 = true;
  SetOSFlags(win95);
  w.main->ZelWaveIn1->SetCallBackMode(cmCallback);
  SetOSFlags(real);
  ASSERT_EQ(w.main->ZelWaveIn1->GetCallBackMode(), cmCallback);

  TDialogScript script(Choose(w.in.get(), {-1, nullptr, true}));
  w.in->ShowModal();
  EXPECT_FALSE(w.in->radioInterrupt->GetEnabled());
  EXPECT_TRUE(w.in->radioInterrupt->GetChecked());
  EXPECT_FALSE(w.in->radioWindow->GetChecked() || w.in->radioThread->GetChecked());
  EXPECT_FALSE(IsWindowEnabled(w.in->radioInterrupt->GetHandle()));
  EXPECT_EQ(w.main->ZelWaveIn1->GetCallBackMode(), cmCallback) << "OK keeps the stored mode";
  EXPECT_TRUE(boxes.empty()) << "an unchanged mode is not refused again";

  // A window-mode device shows "Window".
  w.main->ZelWaveIn1->SetCallBackMode(cmWindow);
  TDialogScript again(Choose(w.in.get(), {-1, nullptr, true}));
  w.in->ShowModal();
  EXPECT_TRUE(w.in->radioWindow->GetChecked());
  EXPECT_EQ(w.main->ZelWaveIn1->GetCallBackMode(), cmWindow);
  EXPECT_TRUE(boxes.empty());
  SetMessageBoxHandler(previous);
}

TEST(DevicePreferences, ADeviceBeyondTheListSelectsNoEntryAndTheStoredNumberStays) {
  TPrefsWindows w;
  // A registry value from a time with more devices, applied as every project load does.
  const int beyond = int(waveOutGetNumDevs()) + 3;
  SaveVariantToRegistry(HKEY_CURRENT_USER, MainRegistryKey, "DeviceID out", Variant(int32_t(beyond)));
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  w.main->LoadSettings(std::string(temp) + "sonarwick-no-such.prj");
  const TZelDeviceId taken = w.main->ZelWaveOut1->GetDeviceID();
  ASSERT_NE(taken, beyond) << "the component refuses the number";
  TDialogScript script(Choose(w.out.get(), {-1, nullptr, true}));
  w.Click("OutputDevice1");
  EXPECT_EQ(w.out->PlayCombo->GetItemIndex(), -1) << "no wrong entry";
  EXPECT_EQ(int(ListOf(w.out.get()).size()), int(waveOutGetNumDevs()) + 1);
  EXPECT_EQ(w.main->ZelWaveOut1->GetDeviceID(), taken);
  // Neither the dialog nor saving stores "none": the device works again once it is back.
  EXPECT_EQ(RegInteger("DeviceID out"), beyond);
  w.main->SaveSettings("");
  EXPECT_EQ(RegInteger("DeviceID out"), beyond);
}

// No audio driver for this process: the device dialog's list stays empty, and OK keeps
// the device rather than storing "none", which every later start would re-apply.
TEST(DevicePreferences, WithoutDevicesTheListIsEmptyAndOkKeepsTheDevice) {
  TRegistry drivers;
  ASSERT_TRUE(drivers.OpenKey("\\Software\\Wine\\Drivers", true));
  const bool had = drivers.ValueExists("Audio");
  const std::string previous = had ? drivers.ReadString("Audio") : "";
  drivers.WriteString("Audio", "");
  struct TRestore {
    TRegistry& R;
    bool Had;
    std::string Value;
    ~TRestore() {
      if (Had) R.WriteString("Audio", Value);
      else R.DeleteValue("Audio");
    }
  } restore{drivers, had, previous};
  if (waveInGetNumDevs() > 0) GTEST_SKIP() << "this process loaded the sound driver before";
  TPrefsWindows w;
  ASSERT_EQ(w.main->ZelWaveIn1->GetDeviceID(), -1);
  TDialogScript script(Choose(w.in.get(), {-1, "radioWindow", true}));
  // The input cannot start again: its own error.
  EXPECT_THROW(w.Click("InputDevice1"), EZelWaveInError);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(ListOf(w.in.get()).empty());
  EXPECT_EQ(w.main->ZelWaveIn1->GetDeviceID(), -1);
  EXPECT_EQ(RegInteger("DeviceID in"), -1);
  EXPECT_EQ(RegInteger("CBMode in"), int(cmWindow)) << "the mode is still taken";
}

// ---- Information window ---------------------------------------------------------------

// A click of the left button at a control's centre, as the mouse sends it to the form.
void ClickAt(TForm* Form, TControl* Control) {
  const TRect r = Control->GetBoundsRect();
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageA(Form->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(Form->GetHandle(), WM_LBUTTONUP, 0, at);
}

struct TInfoWindows : TPrefsWindows {
  TInfoWindows() {
    info.reset(NewObject<TFrmInfo>(nullptr));
    FrmInfo = info.get();
  }
  ~TInfoWindows() {
    if (main->GetVisible()) main->Close();
    FrmInfo = nullptr;
  }
  bool InfoShown() { return info->HandleAllocated() && IsWindowVisible(info->GetHandle()) != 0; }
  TOwned<TFrmInfo> info;
};

TEST(InfoWindow, TheSplashShowsUntilTheMainWindowDoesAndAboutShowsItAgain) {
  TInfoWindows w;
  w.info->Show();
  ASSERT_TRUE(PumpUntil([&] { return w.InfoShown(); }));
  HWND h = w.info->GetHandle();
  testsupport::KeepWindowShot(h, "splash");
  EXPECT_EQ(w.info->GetCaption(), "Programm Info");
  EXPECT_EQ(w.info->GetColor(), clBlack);
  EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0) << "no border";
  EXPECT_NE(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "on top";
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  // The authored pictures are there.
  EXPECT_GT(w.info->Image1->GetPicture()->GetBitmap()->GetWidth(), 0);
  EXPECT_GT(w.info->Image2->GetPicture()->GetBitmap()->GetWidth(), 0);
  w.main->Show();
  EXPECT_FALSE(w.InfoShown()) << "the main window's first show closes it";
  // The live input's buffers would keep the queue from running empty.
  w.main->ZelWaveIn1->Close();
  struct Case {
    const char* Name;
    const char* Closer;
  } closers[] = {{"Close", "labClose"}, {"the first picture", "Image1"}};
  for (const Case& c : closers) {
    SCOPED_TRACE(c.Name);
    w.Click("About1");
    ASSERT_TRUE(PumpUntil([&] { return w.InfoShown(); })) << "About shows it";
    ClickAt(w.info.get(), dynamic_cast<TControl*>(w.info->FindComponent(c.Closer)));
    EXPECT_TRUE(PumpUntil([&] { return !w.InfoShown(); }, 5000));
  }
}

TEST(InfoWindow, TheLinkAndTheMailLabelOpenThroughTheShell) {
  TInfoWindows w;
  std::vector<std::string> opened;
  TShellOpenHandler previous = SetShellOpenHandler(
      [&](const std::string& Target, const std::string& Params, const std::string&, int) -> TShellResult {
        opened.push_back(Target + (Params.empty() ? "" : " " + Params));
        return {false, 2, "not found"};
      });
  w.info->Show();
  ASSERT_TRUE(PumpUntil([&] { return w.InfoShown(); }));
  for (const char* label : {"labWeb", "labMail"}) ClickAt(w.info.get(), dynamic_cast<TControl*>(w.info->FindComponent(label)));
  PumpUntil([&] { return opened.size() == 2; }, 5000);
  EXPECT_EQ(opened, (std::vector<std::string>{"http://www.example.com/", "mailto:info@example.com"}));
  EXPECT_TRUE(w.InfoShown()) << "a failing shell reports nothing and the window stays";
  SetShellOpenHandler(previous);

  // The system's shell, once: it hands the address on and returns.
  const DWORD start = GetTickCount();
  ClickAt(w.info.get(), dynamic_cast<TControl*>(w.info->FindComponent("labWeb")));
  testsupport::PumpFor(300);
  EXPECT_LT(GetTickCount() - start, 10000u);
  EXPECT_TRUE(w.InfoShown());
}

}  // namespace
