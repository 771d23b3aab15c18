// Hints over real windows: the mouse rests on a control with a hint, the application's
// hint window shows it, and input, leaving, CancelHint and the controls' own say take
// it away. Waits are bounded loops over the message queue, never timing assertions.
#include "classlib/HintWindow.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"

namespace {

class HintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCursorPos(&FCursor);
    InitApplication();
    Application->SetShowHint(true);
    Application->SetHintPause(10);
    Application->SetHintHidePause(600000);  // never while a test looks
    Application->SetHintColor(clInfoBk);
  }
  void TearDown() override {
    SetCursorPos(FCursor.x, FCursor.y);  // off the windows of the tests to come
    if (!Application) return;
    Application->CancelHint();
    Application->SetHintPause(500);
    Application->SetHintHidePause(2500);
  }

  // A white borderless form that shows hints.
  TCustomForm* NewShownForm(int left, int top, int width = 200, int height = 100) {
    auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
    form->SetBorderStyle(bsNone);
    form->SetColor(clWhite);
    form->SetBounds(left, top, width, height);
    form->SetShowHint(true);
    return form;
  }
  template <class T>
  T* Add(TWinControl* parent, int l, int t, int w, int h, const std::string& hint) {
    auto* c = NewObject<T>(parent);
    c->SetBounds(l, t, w, h);
    c->SetHint(hint);
    c->SetParent(parent);
    return c;
  }
  void Show(TCustomForm* form) {
    form->Show();
    form->Update();
    Application->ProcessMessages();
  }

  // The mouse at a client point of the window: the cursor goes there (so that Windows
  // agrees about what is under it) and the window hears of it.
  TPoint MoveTo(TWinControl* window, int x, int y) {
    TPoint p = window->ClientToScreen(Point(x, y));
    SetCursorPos(p.x, p.y);
    SendMessageA(window->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    return p;
  }

  // This thread's visible hint window, or nullptr.
  static HWND HintWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindHintWindow, reinterpret_cast<LPARAM>(&found));
    return found;
  }
  static BOOL CALLBACK FindHintWindow(HWND w, LPARAM data) {
    char name[32] = {};
    GetClassNameA(w, name, sizeof name);
    if (std::string(name) != "THintWindow" || !IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<HWND*>(data) = w;
    return FALSE;
  }
  // Runs the message loop until the hint window is shown (true) or a generous time has
  // passed.
  static bool HintAppears() { return PumpUntil([] { return HintWindow() != nullptr; }, 10000); }
  // Runs the message loop for many times the hint pause; true when no hint came.
  static bool NoHintComes() { return !PumpUntil([] { return HintWindow() != nullptr; }, 300); }
  static bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
      Application->ProcessMessages();
      if (done()) return true;
      if (GetTickCount() - start > ms) return false;
      Sleep(5);
    }
  }
  static std::string Text(HWND w) {
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
  }
  static RECT Bounds(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return r;
  }
  // Whether some pixel of the window's client area has the colour.
  static bool HasPixel(HWND w, COLORREF color) {
    RECT r;
    GetClientRect(w, &r);
    HDC dc = GetDC(w);
    bool found = false;
    for (int y = 0; y < r.bottom && !found; ++y)
      for (int x = 0; x < r.right && !found; ++x) found = GetPixel(dc, x, y) == color;
    ReleaseDC(w, dc);
    return found;
  }
  static COLORREF PixelAt(HWND w, int x, int y) {
    HDC dc = GetDC(w);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
  }

 private:
  POINT FCursor{};
};

TEST_F(HintTest, RestingOnAControlShowsItsHintBelowTheCursorUntilAClick) {
  TOwned<TCustomForm> form(NewShownForm(40, 620));
  auto* button = Add<TPanel>(form.get(), 10, 10, 80, 30, "Select .wav");
  Show(form.get());
  HWND active = GetActiveWindow();

  const TPoint at = MoveTo(button, 20, 15);
  ASSERT_TRUE(HintAppears());
  HWND hint = HintWindow();
  EXPECT_EQ(Text(hint), "Select .wav");
  const RECT r = Bounds(hint);
  EXPECT_EQ(r.left, at.x);
  EXPECT_GT(r.top, at.y);  // below the cursor
  EXPECT_TRUE(GetWindowLongPtrA(hint, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongPtrA(hint, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetActiveWindow(), active);  // the form keeps the activation
  // The application's colour behind the text, the text in the info-text colour and the
  // tooltip font.
  EXPECT_EQ(PixelAt(hint, 1, 1), GetSysColor(COLOR_INFOBK));
  EXPECT_TRUE(HasPixel(hint, GetSysColor(COLOR_INFOTEXT)));
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
  auto* window = dynamic_cast<THintWindow*>(FindControl(hint));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetFont()->GetName(), metrics.lfStatusFont.lfFaceName);

  PostMessageA(button->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 15));
  PostMessageA(button->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 15));
  Application->ProcessMessages();
  EXPECT_EQ(HintWindow(), nullptr);
  // Not again while the mouse stays on the control; again once it has been elsewhere.
  MoveTo(button, 22, 16);
  EXPECT_TRUE(NoHintComes());
  MoveTo(form.get(), 150, 80);
  MoveTo(button, 20, 15);
  EXPECT_TRUE(HintAppears());
  // A key takes it away too.
  PostMessageA(button->GetHandle(), WM_KEYDOWN, VK_SPACE, 0);
  Application->ProcessMessages();
  EXPECT_EQ(HintWindow(), nullptr);
}

TEST_F(HintTest, AGraphicControlsHintAndTheNextControlsHintComingQuickly) {
  TOwned<TCustomForm> form(NewShownForm(40, 760));
  Add<TGraphicControl>(form.get(), 10, 10, 60, 20, "Click to reset");
  Add<TGraphicControl>(form.get(), 100, 10, 60, 20, "10 % Forward");
  Show(form.get());
  MoveTo(form.get(), 20, 15);
  ASSERT_TRUE(HintAppears());
  EXPECT_EQ(Text(HintWindow()), "Click to reset");

  // While a hint is up the next control's comes after a short pause, not the full one.
  Application->SetHintPause(600000);
  MoveTo(form.get(), 110, 15);
  ASSERT_TRUE(HintAppears());
  EXPECT_EQ(Text(HintWindow()), "10 % Forward");

  // Onto the form, which has no hint: gone.
  MoveTo(form.get(), 100, 60);
  EXPECT_EQ(HintWindow(), nullptr);

  // A move that code hands to a control on no window is no mouse over it.
  TOwned<TGraphicControl> loose(NewObject<TGraphicControl>(nullptr));
  loose->SetHint("Loose");
  loose->SetShowHint(true);
  EXPECT_NO_THROW(loose->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1)));
  EXPECT_TRUE(NoHintComes());
}

TEST_F(HintTest, ShowHintOffOnTheControlItsParentOrTheApplicationMeansNoHint) {
  TOwned<TCustomForm> form(NewShownForm(260, 620));
  auto* panel = Add<TPanel>(form.get(), 0, 0, 150, 100, "");
  auto* child = Add<TGraphicControl>(panel, 10, 10, 40, 20, "Child");
  Show(form.get());
  struct Case {
    const char* Name;
    std::function<void()> Set;
    bool Shows;
  };
  const Case cases[] = {
      {"inherited from the form", [] {}, true},
      {"off on the control", [&] { child->SetShowHint(false); }, false},
      {"off on the parent, inherited",
       [&] {
         child->SetParentShowHint(true);
         panel->SetShowHint(false);
       },
       false},
      {"on again on the parent", [&] { panel->SetShowHint(true); }, true},
      {"off for the application", [] { Application->SetShowHint(false); }, false},
      {"a control without hint shows its parent's",
       [&] {
         Application->SetShowHint(true);
         child->SetHint("");
         panel->SetHint("Panel");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set();
    MoveTo(form.get(), 180, 50);  // elsewhere first: a fresh start on the control
    MoveTo(panel, 20, 15);
    if (c.Shows) {
      EXPECT_TRUE(HintAppears());
    } else {
      EXPECT_TRUE(NoHintComes());
    }
    Application->CancelHint();
  }
}

TEST_F(HintTest, TheControlIsAskedFirstAndMayRefuseOrChangeTheHint) {
  TOwned<TCustomForm> form(NewShownForm(260, 760));
  auto* panel = Add<TPanel>(form.get(), 10, 10, 80, 30, "Original");
  Show(form.get());
  std::vector<THintInfo> asked;
  std::function<void(THintInfo&, TMessage&)> answer;
  auto old = panel->WindowProc;
  panel->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_HINTSHOW) {
      auto* info = reinterpret_cast<THintInfo*>(m.LParam);
      asked.push_back(*info);
      answer(*info, m);
      return;
    }
    old(m);
  };

  answer = [](THintInfo&, TMessage& m) { m.Result = 1; };
  const TPoint at = MoveTo(panel, 20, 15);
  EXPECT_TRUE(NoHintComes());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].HintControl, panel);
  EXPECT_EQ(asked[0].HintStr, "Original");
  EXPECT_EQ(asked[0].HintColor, clInfoBk);
  EXPECT_EQ(asked[0].HintMaxWidth, 300);
  EXPECT_EQ(asked[0].HintPos.x, at.x);
  EXPECT_GT(asked[0].HintPos.y, at.y);
  EXPECT_TRUE(asked[0].CursorRect == panel->GetClientRect());

  answer = [](THintInfo& info, TMessage&) {
    info.HintStr = "Changed";
    info.HintColor = RGB(0, 128, 255);
    info.HintPos = Point(300, 900);
  };
  MoveTo(form.get(), 150, 80);
  MoveTo(panel, 20, 15);
  ASSERT_TRUE(HintAppears());
  HWND hint = HintWindow();
  EXPECT_EQ(Text(hint), "Changed");
  EXPECT_EQ(PixelAt(hint, 1, 1), RGB(0, 128, 255));
  EXPECT_EQ(Bounds(hint).left, 300);
  EXPECT_EQ(Bounds(hint).top, 900);
  panel->WindowProc = old;
}

TEST_F(HintTest, CancelHintLeavingTheDeactivationAndTheHidePauseTakeItAway) {
  TOwned<TCustomForm> form(NewShownForm(480, 620));
  auto* panel = Add<TPanel>(form.get(), 10, 10, 80, 30, "Start time in ms.");
  Show(form.get());
  struct Case {
    const char* Name;
    std::function<void()> Hide;
  };
  const Case cases[] = {
      {"CancelHint", [] { Application->CancelHint(); }},
      {"the mouse leaving the program's windows",
       [&] { SendMessageA(panel->GetHandle(), WM_MOUSELEAVE, 0, 0); }},
      {"the program's deactivation",
       [] { SendMessageA(Application->GetHandle(), WM_ACTIVATEAPP, FALSE, 0); }},
      {"the control going", [&] { panel->Free(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MoveTo(form.get(), 150, 80);
    MoveTo(panel, 20, 15);
    ASSERT_TRUE(HintAppears());
    c.Hide();
    Application->ProcessMessages();
    EXPECT_EQ(HintWindow(), nullptr);
  }

  auto* again = Add<TPanel>(form.get(), 10, 10, 80, 30, "End time in ms.");
  Application->SetHintHidePause(20);
  MoveTo(again, 20, 15);
  ASSERT_TRUE(HintAppears());
  EXPECT_TRUE(PumpUntil([] { return HintWindow() == nullptr; }, 10000));
}

TEST_F(HintTest, ALongHintWrapsAndStaysOnTheWorkArea) {
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // In the work area's bottom right corner: no room below or to the right.
  TOwned<TCustomForm> form(NewShownForm(work.right - 100, work.bottom - 40, 100, 40));
  const std::string text =
      "A hint long enough to need several lines, since it goes on and on about the wave file "
      "it describes, far past the width of any hint box";
  auto* panel = Add<TPanel>(form.get(), 0, 0, 100, 40, text);
  Show(form.get());
  const TPoint at = MoveTo(panel, 90, 30);
  ASSERT_TRUE(HintAppears());
  HWND hint = HintWindow();
  EXPECT_EQ(Text(hint), text);
  const RECT r = Bounds(hint);
  EXPECT_LE(r.right - r.left, 300 + 16);
  EXPECT_GT(r.bottom - r.top, 3 * 8);  // several lines
  EXPECT_LE(r.right, work.right);
  EXPECT_GE(r.left, work.left);
  EXPECT_LE(r.bottom, at.y);  // above the cursor, for there is no room below
  EXPECT_GE(r.top, work.top);
}

}  // namespace
