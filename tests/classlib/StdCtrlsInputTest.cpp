// The standard controls under the user's own mouse and keys (SendInput): clicks on each
// kind, Space, arrows, accelerators, and Enter and Escape in a modal form.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "classlib/Application.h"
#include "classlib/ComCtrls.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace {

// Drives a borderless form with input that goes through the system's own queue, so hit testing,
// focus and accelerators all take part. SendInput returns before the input is handled: a test
// sends it, lets Pump dispatch messages for a while, and then reads the controls. Pump offers a
// message to the application's filter first and drops it when the filter takes it. TInputForm
// counts clicks by sender. The form must be on the screen before any input, since keys go to the
// foreground window and clicks to whatever lies under the cursor.
void Pump(DWORD ms = 150) {
  DWORD end = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (Application && Application->FormsMessageFilter && Application->FormsMessageFilter(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(10);
  } while (GetTickCount() < end);
}

void SendMouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

// x and y are in the control's client area. The short Pump after the move lets the window under
// the new cursor position handle it before the press arrives.
void ClickAt(TControl* control, int x, int y) {
  TPoint p = control->ClientToScreen(Point(x, y));
  SetCursorPos(p.x, p.y);
  Pump(50);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_LEFTUP);
  Pump();
}

void SendKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}

// Presses key, with modifier held when given.
void Press(WORD key, WORD modifier = 0) {
  if (modifier) SendKey(modifier, false);
  SendKey(key, false);
  SendKey(key, true);
  if (modifier) SendKey(modifier, true);
}

class TInputForm {
 public:
  TInputForm() {
    InitApplication();
    Form.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(300, 200, 400, 260);
  }
  template <class T>
  T* Add(int left, int top, int width, int height, const std::string& caption, TWinControl* parent = nullptr) {
    auto* c = NewObject<T>(Form.get());
    c->SetParent(parent ? parent : Form.get());
    c->SetBounds(left, top, width, height);
    c->SetCaption(caption);
    // The handler keeps this, so a TInputForm must stay where it was built. Counting starts from
    // the zero that the map gives a new key.
    c->OnClick = [this](TObject* sender) { ++Clicks[sender]; };
    return c;
  }
  void Show() {
    Form->Show();
    SetForegroundWindow(Form->GetHandle());
    Pump();
  }
  TOwned<TForm> Form;
  std::map<TObject*, int> Clicks;
};

TEST(StdCtrlsInput, ClicksReachEachKindOfControl) {
  TInputForm f;
  auto* button = f.Add<TButton>(10, 10, 80, 25, "Button");
  auto* check = f.Add<TCheckBox>(100, 10, 100, 20, "Check");
  auto* radio = f.Add<TRadioButton>(210, 10, 100, 20, "Radio");
  auto* box = f.Add<TGroupBox>(10, 50, 150, 80, "Box");
  auto* inside = f.Add<TLabel>(20, 35, 60, 20, "Inside", box);
  inside->SetAutoSize(false);
  auto* pages = f.Add<TPageControl>(170, 50, 200, 120, "");
  for (const char* caption : {"One", "Two"}) {
    auto* sheet = NewObject<TTabSheet>(f.Form.get());
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
  }
  f.Show();

  ClickAt(button, 40, 12);
  ClickAt(check, 8, 10);
  ClickAt(radio, 8, 10);
  ClickAt(inside, 10, 10);
  EXPECT_EQ(f.Clicks[button], 1);
  EXPECT_EQ(f.Clicks[check], 1);
  EXPECT_TRUE(check->GetChecked());
  EXPECT_EQ(f.Clicks[radio], 1);
  EXPECT_TRUE(radio->GetChecked());
  EXPECT_EQ(f.Clicks[inside], 1) << "the label inside the group box takes its click";

  RECT tab;
  SendMessageA(pages->GetHandle(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
  // TCM_GETITEMRECT answers in the tab control's client area, which is what ClickAt takes; a tab
  // from 40 to 80 is clicked at 60.
  ClickAt(pages, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  EXPECT_EQ(pages->GetActivePageIndex(), 1);
  EXPECT_TRUE(IsWindowVisible(pages->GetPages(1)->GetHandle()));
  EXPECT_FALSE(IsWindowVisible(pages->GetPages(0)->GetHandle()));
}

TEST(StdCtrlsInput, KeysToggleMoveAndTakeAccelerators) {
  TInputForm f;
  auto* button = f.Add<TButton>(10, 10, 80, 25, "&Go");
  auto* check = f.Add<TCheckBox>(100, 10, 100, 20, "&Peak");
  auto* group = f.Add<TRadioGroup>(10, 50, 150, 100, "Gain");
  group->GetItems()->SetCommaText("none,+3,+6");
  group->SetItemIndex(0);
  f.Show();

  check->SetFocus();
  Pump();
  Press(VK_SPACE);
  Pump();
  EXPECT_TRUE(check->GetChecked());
  EXPECT_EQ(f.Clicks[check], 1);

  group->GetButtons(0)->SetFocus();
  Pump();
  // Focus alone can click a radio button, so the count starts after it has settled.
  f.Clicks.clear();
  Press(VK_DOWN);
  Pump();
  EXPECT_EQ(group->GetItemIndex(), 1) << "the arrow's button is chosen";
  EXPECT_EQ(f.Clicks[group], 1);
  Press(VK_DOWN);
  Pump();
  EXPECT_EQ(group->GetItemIndex(), 2);

  f.Clicks.clear();
  // Holding Alt makes the letter an accelerator. Space left the box checked, so this click clears
  // it.
  Press('P', VK_MENU);
  Pump();
  EXPECT_FALSE(check->GetChecked());
  EXPECT_EQ(f.Clicks[check], 1);
  Press('G', VK_MENU);
  Pump();
  EXPECT_EQ(f.Clicks[button], 1);
}

// A timer callback has no parameter for user data, so the key travels through this variable.
WORD modalKey = 0;
// ShowModal runs its own message loop, so the key has to come from a timer that this loop
// dispatches. Killing the timer first makes it one press.
void CALLBACK PressModalKey(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  Press(modalKey);
}

TEST(StdCtrlsInput, EnterAndEscapeEndAModalForm) {
  struct Case {
    WORD Key;
    TModalResult Expected;
  } cases[] = {{VK_RETURN, mrOk}, {VK_ESCAPE, mrCancel}};
  for (const Case& c : cases) {
    TInputForm f;
    auto* edit = f.Add<TEdit>(10, 10, 100, 24, "");
    auto* ok = f.Add<TButton>(10, 50, 80, 25, "OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = f.Add<TButton>(100, 50, 80, 25, "Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    // The focus is in neither button, so Enter and Escape must find theirs through Default and
    // Cancel.
    f.Form->SetActiveControl(edit);
    modalKey = c.Key;
    UINT_PTR timer = SetTimer(nullptr, 0, 300, PressModalKey);
    EXPECT_EQ(f.Form->ShowModal(), c.Expected) << c.Key;
    KillTimer(nullptr, timer);
    EXPECT_EQ(f.Clicks[c.Expected == mrOk ? ok : cancel], 1);
  }
}

}  // namespace
