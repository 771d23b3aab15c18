// The whole skin engine in a small application of the class library's forms: a main
// form whose stored description holds the house skin, a second form, a modal dialog, a
// message box, the open dialog, a popup menu and the system menu. Each is skinned by the
// manager alone and shot (into SONARWICK_SKIN_SHOTS when set). These tests take the
// screen, the focus and the mouse: they run alone.
#include <gtest/gtest.h>

#include <functional>

#include "../support/DialogScript.h"
#include "../support/MenuScript.h"
#include "../support/Pump.h"
#include "SkinWindows.h"
#include "classlib/ClassLib.h"
#include "classlib/Dialogs.h"
#include "classlib/FormReader.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"
#include "classlib/SysUtils.h"
#include "skin/SkinManager.h"
#include "skin/WinSkinDlg.h"
#include "skin/WinSkinForm.h"

using namespace skinwindows;
using testsupport::TDialogScript;
using testsupport::TMenuScript;

namespace {

bool Skinned(HWND Window) { return SendMessageA(Window, SKM_QUERY, 0, 0) == 1; }

// The main form's stored description: SkinData1 holding the house skin.
std::string MainFormText() {
  const auto archive = skinfixtures::ReadFileBytes(skinfixtures::SkinPath("house.skn"));
  std::string hex;
  const uint32_t n = uint32_t(archive.size());
  for (int i = 0; i < 4; ++i) hex += Format("%.2X", {int((n >> (8 * i)) & 0xFF)});
  for (uint8_t byte : archive) hex += Format("%.2X", {int(byte)});
  return "object MainForm: TForm\n Left = 60\n Top = 60\n Width = 480\n Height = 320\n Caption = 'Sonarwick'\n"
         " object SkinData1: TSkinData\n  Active = True\n  SkinFormtype = sfMainform\n  SkinStream = {" +
         hex + "}\n end\nend\n";
}

// The foreground window once it is of the class, else nullptr.
HWND Foreground(const char* Class) {
  HWND w = GetForegroundWindow();
  return w && WindowClassOf(w) == Class ? w : nullptr;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCursorPos(&FCursor);
    InitClassLib();
    FreeSkinManager();
    FMain.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    ReadComponentText(FMain.get(), MainFormText());
    FData = dynamic_cast<TSkinData*>(FMain->FindComponent("SkinData1"));
    ASSERT_NE(FData, nullptr);
    FManager = TSkinManage::Current();
    ASSERT_NE(FManager, nullptr) << "the skin data made the manager as it was read";
    FMain->Show();
    ShowOnTop(FMain->GetHandle());
    Pump(300);
  }
  void TearDown() override {
    FMain.reset();
    FreeSkinManager();
    SetCursorPos(FCursor.x, FCursor.y);
  }

  POINT FCursor{};
  TOwned<TForm> FMain;
  TSkinData* FData = nullptr;
  TSkinManage* FManager = nullptr;
};

TEST_F(EndToEnd, EveryWindowOfTheApplicationIsSkinnedByTheManagerAlone) {
  ASSERT_TRUE(FData->GetSkinLoaded());
  EXPECT_NE(FManager->GetHook(), nullptr);
  EXPECT_TRUE(Skinned(FMain->GetHandle())) << "main form";
  ShootWindow(FMain->GetHandle(), "e2e-main");

  TOwned<TForm> second(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  second->SetBounds(200, 160, 360, 240);
  second->SetCaption("Second form");
  auto* button = NewObject<TButton>(second.get());
  button->SetParent(second.get());
  button->SetBounds(20, 20, 100, 28);
  button->SetCaption("Button");
  second->Show();
  ShowOnTop(second->GetHandle());
  EXPECT_TRUE(Skinned(second->GetHandle())) << "second form";
  ShootWindow(second->GetHandle(), "e2e-second");
  second.reset();

  // A modal dialog of the class library.
  TOwned<TForm> dialog(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  dialog->SetBounds(220, 180, 300, 200);
  dialog->SetCaption("Modal dialog");
  dialog->SetBorderStyle(bsDialog);
  bool dialogSkinned = false;
  {
    TDialogScript script({[&] {
      if (!dialog->HandleAllocated() || GetForegroundWindow() != dialog->GetHandle()) return false;
      Pump(150);
      dialogSkinned = Skinned(dialog->GetHandle());
      ShootWindow(dialog->GetHandle(), "e2e-modal");
      dialog->SetModalResult(mrOk);
      return true;
    }});
    EXPECT_EQ(dialog->ShowModal(), mrOk);
  }
  EXPECT_TRUE(dialogSkinned) << "modal dialog";
  dialog.reset();

  // The system's message box.
  bool boxSkinned = false;
  {
    TDialogScript script({[&] {
      HWND box = Foreground("#32770");
      if (!box) return false;
      Pump(150);
      boxSkinned = Skinned(box);
      ShootWindow(box, "e2e-messagebox");
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      return true;
    }});
    EXPECT_EQ(MessageBoxA(FMain->GetHandle(), "A skinned message box", "Sonarwick", MB_OK), IDOK);
  }
  EXPECT_TRUE(boxSkinned) << "message box";

  // The open dialog, with its child controls.
  bool openSkinned = false;
  int skinnedChildren = 0;
  {
    TDialogScript script({[&] {
      HWND open = Foreground("#32770");
      if (!open) return false;
      Pump(250);
      openSkinned = Skinned(open);
      if (TWinSkinForm* skin = FManager->FindFormSkin(open)) skinnedChildren = int(skin->GetControlSkins().size());
      ShootWindow(open, "e2e-open");
      PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
      return true;
    }});
    TOwned<TOpenDialog> openDialog(NewObject<TOpenDialog>(nullptr));
    EXPECT_FALSE(openDialog->Execute());
  }
  EXPECT_TRUE(openSkinned) << "open dialog";
  EXPECT_GT(skinnedChildren, 0) << "its buttons and boxes";

  // A popup menu and the system menu.
  for (bool system : {false, true}) {
    HMENU menu = system ? GetSystemMenu(FMain->GetHandle(), FALSE) : CreatePopupMenu();
    if (!system) {
      AppendMenuA(menu, MF_STRING, 1, "&Open...");
      AppendMenuA(menu, MF_STRING, 2, "&Save");
    }
    bool menuSkinned = false;
    TMenuScript script({[] {}, [&] {
      HWND w = FindWindowA(MAKEINTATOM(0x8000), nullptr);
      if (!w || !IsWindowVisible(w)) return;
      menuSkinned = Skinned(w);
      ShootWindow(w, system ? "e2e-systemmenu" : "e2e-popup");
    }});
    FManager->SetMenuTracking(system ? 2 : 0);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 200, 200, 0, FMain->GetHandle(), nullptr);
    if (!system) DestroyMenu(menu);
    Pump(60);
    EXPECT_TRUE(menuSkinned) << (system ? "system menu" : "popup menu");
  }
}

// A skinned form minimised (by its skinned caption button, the system command or the
// window manager) and then closed: it hides, and when it goes its skin goes with it; the
// main form stays skinned and answers.
TEST_F(EndToEnd, ASkinnedFormMinimisedThenClosedHidesAndItsSkinGoesWithIt) {
  struct Case {
    const char* How;
    std::function<void(HWND)> Minimise;
  } cases[] = {
      {"the skin's minimise button", [this](HWND w) { FManager->FindFormSkin(w)->ToggleMinimize(); }},
      {"the system command", [](HWND w) { SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      {"the window manager", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.How);
    TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    form->SetBounds(200, 160, 360, 240);
    form->SetCaption("Minimised");
    int closes = 0;
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form->Show();
    ShowOnTop(form->GetHandle());
    const HWND w = form->GetHandle();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(w) && Skinned(w); }, 5000));
    TWinSkinForm* skin = FManager->FindFormSkin(w);
    ASSERT_NE(skin, nullptr);
    c.Minimise(w);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return IsIconic(w) != 0; }, 5000));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return skin->GetWindowState() == 2; }, 2000));
    // Minimised, the frame paints its caption only; nothing re-posts itself for ever.
    skin->PaintFrame();
    PostMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return closes == 1 && !IsWindowVisible(w); }, 5000));
    form.reset();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(FManager->FindFormSkin(w), nullptr);
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(FMain->GetHandle(), SKM_QUERY, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer));
    EXPECT_EQ(answer, 1u) << "the main form is still skinned";
  }
}

TEST_F(EndToEnd, OpeningAndClosingWindowsFiftyTimesLeavesNoHandlesBehind) {
  auto cycle = [&] {
    TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    form->SetBounds(200, 160, 360, 240);
    form->SetCaption("Cycle");
    auto* button = NewObject<TButton>(form.get());
    button->SetParent(form.get());
    button->SetBounds(20, 20, 100, 28);
    form->Show();
    SetForegroundWindow(form->GetHandle());
    Pump(40);
    EXPECT_TRUE(Skinned(form->GetHandle()));
    form.reset();
    Pump(20);
  };
  for (int i = 0; i < 5; ++i) cycle();  // caches and pools settle
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  for (int i = 0; i < 50; ++i) cycle();
  FManager->SetCurrentSkinData(FData);
  FManager->PostAction(saPurge, 250);
  FManager->RunPendingAction();
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi + 10);
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user + 10);
}

}  // namespace
