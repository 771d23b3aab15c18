// Controls and forms over real windows: alignment, painting of graphic children by their
// parent, mouse routing and capture, enter/leave, message chain, reflection, focus,
// modal forms and destruction order.
#include "classlib/Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/Exceptions.h"
#include "classlib/ExtCtrls.h"
#include "classlib/FormReader.h"
#include "classlib/Forms.h"

namespace {

// Empties the thread's message queue without waiting, so a test can let posted messages and
// pending paints happen at a known point. PeekMessageA returns false once nothing is left, which
// ends the loop even when handlers have posted more work meanwhile, because that work is drained
// too.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // IsKeyMsg gets the first look. True means the key has been dealt with, so dispatching it as
    // well would handle it twice.
    if (IsKeyMsg(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Shared by TSwatch, TKeyBox and TWitness, and it lives as long as the process. A test that
// compares it must clear it just before the steps it checks, or entries from earlier tests would
// show up in the comparison.
std::vector<std::string> journal;

// A graphic control that fills itself (or only frames itself, see-through) and notes
// what the mouse does to it.
class TSwatch : public TGraphicControl {
  DECLARE_CLASS(TSwatch, TGraphicControl)
  explicit TSwatch(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Paint reads this flag to choose between filling and framing, and SetSeeThrough takes it out
    // again. The 20 by 20 size is only a default, since Add sets its own bounds afterwards.
    FControlStyle.Include(csOpaque);
    SetBounds(0, 0, 20, 20);
  }
  COLORREF Fill = RGB(255, 0, 0);
  void SetSeeThrough() { FControlStyle.Exclude(csOpaque); }

 protected:
  void Paint() override {
    // The DC has its origin at the control's top left corner, so the rectangle starts at 0,0
    // wherever the control sits in its parent.
    HDC dc = GetCanvas()->GetHandle();
    HBRUSH b = CreateSolidBrush(Fill);
    RECT r{0, 0, GetWidth(), GetHeight()};
    // FrameRect draws a border one pixel wide and leaves the inside untouched, so whatever the
    // parent painted there stays visible.
    if (GetControlStyle().Contains(csOpaque)) FillRect(dc, &r, b);
    else FrameRect(dc, &r, b);
    // The brush is made anew for every painting, so it has to be deleted here or each repaint
    // would leak a GDI object.
    DeleteObject(b);
  }
  // The coordinates arrive relative to the control. A press at 15,12 in the form on a swatch
  // placed at 10,10 is noted as "down 5,2".
  void MouseDown(TMouseButton, TShiftState, int x, int y) override {
    journal.push_back(GetName() + " down " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseMove(TShiftState, int x, int y) override {
    journal.push_back(GetName() + " move " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseUp(TMouseButton, TShiftState, int x, int y) override {
    journal.push_back(GetName() + " up " + std::to_string(x) + "," + std::to_string(y));
  }
  void Click() override { journal.push_back(GetName() + " click"); }
};
IMPLEMENT_CLASS(TSwatch, TGraphicControl)

// A focusable windowed control.
class TKeyBox : public TCustomControl {
  DECLARE_CLASS(TKeyBox, TCustomControl)
  explicit TKeyBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetTabStop(true);
    SetBounds(0, 0, 30, 20);
  }

 protected:
  // Notes reflected notifications, then hands the message on in every case, so the journal never
  // changes how the control behaves. A left press takes the focus first, before the inherited
  // handling runs.
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_LBUTTONDOWN) SetFocus();
    // Reflected messages are the original number plus CN_BASE, so the range covers originals from
    // 0 to 0x3FF. The two keyboard ones are left out to keep typing from filling the journal.
    // Subtracting CN_BASE gives back the original: CN_NOTIFY is noted as 78, which is WM_NOTIFY.
    if (m.Msg >= CN_BASE && m.Msg < CN_BASE + 0x400 && m.Msg != CN_KEYDOWN && m.Msg != CN_CHAR)
      journal.push_back(GetName() + " CN " + std::to_string(m.Msg - CN_BASE) + " " + std::to_string(m.WParam));
    TCustomControl::Dispatch(m);
  }
};
IMPLEMENT_CLASS(TKeyBox, TCustomControl)

TCustomForm* NewForm(int left, int top, int width, int height) {
  // Called for every form, so a test can run alone or in any order, also after the test that ends
  // with DoneApplication.
  InitApplication();
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  // Without a border the client area is as large as the window. The bounds given here are
  // therefore also the client size, and pixel positions in the tests need no correction for a
  // frame or caption.
  form->SetBorderStyle(bsNone);
  // The pixel tests count on this: white is what they expect wherever no child has painted.
  form->SetColor(clWhite);
  form->SetBounds(left, top, width, height);
  return form;
}

// Makes a named child at the given place. Parent and owner can differ: the parent decides where
// the control appears, the owner frees it.
template <class T>
T* Add(TWinControl* parent, const std::string& name, int l, int t, int w, int h) {
  // A form from NewForm has no owner, so its direct children are owned by the form itself. A child
  // of a panel takes the panel's owner, which is the form again. All controls of a test thus go
  // with the form, and FindComponent on the form would find them at any depth.
  auto* c = NewObject<T>(parent->GetOwner() ? parent->GetOwner() : parent);
  c->SetName(name);
  c->SetBounds(l, t, w, h);
  c->SetParent(parent);
  return c;
}

// Asks Windows, not the control, where the window is. The result is in the parent's client
// coordinates, the same terms as GetBoundsRect, so the two can be compared directly.
TRect WindowBounds(TWinControl* c) {
  RECT r;
  GetWindowRect(c->GetHandle(), &r);
  // A RECT is laid out as two POINTs, so mapping two points converts both corners in one call.
  MapWindowPoints(nullptr, GetParent(c->GetHandle()), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool SameRect(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Str(const TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(Controls, AlignedChildrenFollowTheirParentsSizeByModelAndByWindow) {
  TOwned<TCustomForm> form(NewForm(0, 0, 400, 300));
  auto* top2 = Add<TPanel>(form.get(), "Top2", 0, 100, 10, 25);
  auto* top = Add<TPanel>(form.get(), "Top", 0, 0, 10, 40);
  auto* bottom = Add<TPanel>(form.get(), "Bottom", 0, 0, 10, 30);
  auto* left = Add<TPanel>(form.get(), "Left", 0, 0, 50, 10);
  auto* client = Add<TPanel>(form.get(), "Client", 0, 0, 10, 10);
  auto* inner = Add<TPanel>(client, "Inner", 0, 0, 10, 10);
  client->SetBorderWidth(3);
  client->SetBevelInner(bvLowered);  // outer raised by default: inset 3 + 1 + 1
  const std::vector<std::pair<TControl*, TAlign>> aligns = {
      {top2, alTop}, {top, alTop}, {bottom, alBottom}, {left, alLeft}, {client, alClient}, {inner, alClient}};
  // Alignment is set after all controls exist, so each step has to arrange the children around
  // those already aligned. The inner panel comes last and depends on the client panel's size and
  // insets.
  for (auto [c, a] : aligns) c->SetAlign(a);

  struct Case {
    TControl* Control;
    TRect Expected;
  };
  // Recomputes the expected layout for a given form size. At 400 by 300 the bands take 0 to 40, 40
  // to 65 and 270 to 300, the column takes 50 on the left, and the client gets 50,65 to 400,270.
  // That makes it 350 by 205, and with an inset of 5 the inner panel is 5,5 to 345,200.
  auto check = [&](int w, int h, bool windows) {
    const Case cases[] = {
        {top, Rect(0, 0, w, 40)},
        {top2, Rect(0, 40, w, 65)},  // below the first band: it was placed lower
        {bottom, Rect(0, h - 30, w, h)},
        {left, Rect(0, 65, 50, h - 30)},
        {client, Rect(50, 65, w, h - 30)},
        {inner, Rect(5, 5, w - 50 - 5, h - 30 - 65 - 5)},
    };
    for (const Case& c : cases) {
      EXPECT_TRUE(SameRect(c.Control->GetBoundsRect(), c.Expected))
          << c.Control->GetName() << " at " << w << "x" << h << ": " << Str(c.Control->GetBoundsRect());
      // Only asked for once the windows exist. WindowBounds calls GetHandle, which would create
      // them, and the first two checks are meant to show that the layout works without any window.
      if (windows) {
        EXPECT_TRUE(SameRect(WindowBounds(static_cast<TWinControl*>(c.Control)), c.Expected))
            << c.Control->GetName() << " window at " << w << "x" << h;
      }
    }
  };
  check(400, 300, false);
  form->SetBounds(0, 0, 500, 400);
  check(500, 400, false);
  // The form has been resized while it had no window, so this shows that windows are created at
  // the current bounds and not at the first ones.
  form->HandleNeeded();
  check(500, 400, true);
  // Resized by Windows (as a user drags the frame).
  SetWindowPos(form->GetHandle(), nullptr, 0, 0, 300, 250, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  check(300, 250, true);
  // A band turned into a column keeps its thickness as width.
  top->SetAlign(alLeft);
  EXPECT_EQ(top->GetWidth(), 40);
  // The column lies between the remaining top band of 25 and the bottom band of 30, so 195 of the
  // form's 250 are left for it.
  EXPECT_EQ(top->GetHeight(), 250 - 25 - 30);
}

TEST(Controls, GraphicChildrenArePaintedByTheirParentWindow) {
  TOwned<TCustomForm> form(NewForm(40, 40, 200, 100));
  auto* solid = Add<TSwatch>(form.get(), "Solid", 10, 10, 20, 20);
  auto* frame = Add<TSwatch>(form.get(), "Frame", 50, 10, 20, 20);
  frame->Fill = RGB(0, 0, 255);
  frame->SetSeeThrough();
  form->Show();
  // Update paints at once instead of waiting for the queue to run dry. Pump then handles whatever
  // showing the form has posted.
  form->Update();
  Pump();

  HDC dc = GetDC(form->GetHandle());
  // The probes sit on the edges on purpose. A swatch at 10 with width 20 covers 10 to 29, so 29 is
  // still inside, while 30 and 9 already belong to the form.
  struct Probe {
    int X, Y;
    COLORREF Expected;
  } probes[] = {
      {10, 10, RGB(255, 0, 0)},   {29, 29, RGB(255, 0, 0)}, {30, 30, RGB(255, 255, 255)},
      {9, 15, RGB(255, 255, 255)}, {50, 10, RGB(0, 0, 255)}, {69, 29, RGB(0, 0, 255)},
      {60, 20, RGB(255, 255, 255)},  // the parent's background shows through
  };
  for (const Probe& p : probes) EXPECT_EQ(GetPixel(dc, p.X, p.Y), p.Expected) << p.X << "," << p.Y;

  // Invalidating a graphic control repaints its rectangle of the parent.
  solid->Fill = RGB(0, 255, 0);
  solid->Invalidate();
  // Invalidate only marks the area as needing paint. Without this call GetPixel would still read
  // the old red.
  form->Update();
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 255, 0));
  // Moving it repaints both places.
  solid->SetLeft(100);
  form->Update();
  // The swatch used to cover 10 to 29 and now covers 100 to 119. Position 15 must be white again,
  // and 105 must have the new colour.
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 105, 15), RGB(0, 255, 0));
  // Hiding it gives the place back to the parent.
  solid->Hide();
  form->Update();
  EXPECT_EQ(GetPixel(dc, 105, 15), RGB(255, 255, 255));
  ReleaseDC(form->GetHandle(), dc);
}

TEST(Controls, MouseReachesGraphicControlWhichHoldsTheCaptureWhileTheButtonIsDown) {
  TOwned<TCustomForm> form(NewForm(40, 40, 200, 100));
  auto* a = Add<TSwatch>(form.get(), "A", 10, 10, 20, 20);
  Add<TSwatch>(form.get(), "B", 50, 10, 20, 20);
  form->Show();
  Pump();
  HWND w = form->GetHandle();
  journal.clear();
  // The messages are sent straight to the form's window, so they are handled in this order and the
  // real mouse plays no part. The form has to find the graphic child under the point, since a
  // graphic control has no window of its own.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 12));
  EXPECT_EQ(GetCapture(), w);
  // Windows knows only the form's window as holder of the capture. Which graphic control inside it
  // holds the mouse is tracked separately, so both are checked.
  EXPECT_EQ(GetCaptureControl(), a);
  EXPECT_TRUE(a->GetMouseCapture());
  // Over B and outside, the captured A still gets the moves, in its own coordinates.
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(55, 12));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(55, 12));  // released outside: no click
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(a->GetMouseCapture());
  // This pair stays inside A: 12,25 becomes 2,15 and 13,26 becomes 3,16, both within 20 by 20, so
  // it counts as a click even though the mouse moved between press and release.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 25));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(13, 26));
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 20));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(60, 20));
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50));  // the form's own area
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(100, 50));
  // A starts at 10,10, so the form's 55,12 is 45,2 to A even though it lies over B. The click
  // comes before the up of the same release. The last press and release hit no swatch and leave
  // nothing here.
  const std::vector<std::string> expected = {
      "A down 5,2", "A move 45,2", "A up 45,2",  "A down 2,15", "A click",
      "A up 3,16",  "B down 10,10", "B click",  "B up 10,10",
  };
  EXPECT_EQ(journal, expected);
}

TEST(Controls, MouseEnterAndLeaveFollowTheMouseAcrossGraphicAndWindowedControls) {
  TOwned<TCustomForm> form(NewForm(40, 40, 200, 100));
  auto* a = Add<TSwatch>(form.get(), "A", 10, 10, 20, 20);
  auto* b = Add<TSwatch>(form.get(), "B", 50, 10, 20, 20);
  auto* box = Add<TKeyBox>(form.get(), "Box", 100, 10, 30, 20);
  std::vector<std::string> seen;
  for (TControl* c : std::initializer_list<TControl*>{form.get(), a, b, box}) {
    auto old = c->WindowProc;
    // The control and its old procedure are captured by value, because both belong to one turn of
    // the loop and the replacement lives on after it. The old procedure is still called, so normal
    // handling goes on.
    c->WindowProc = [c, old, &seen](TMessage& m) {
      // A parent also gets these messages on behalf of its children, with the child in LParam.
      // Keeping only those with zero leaves the enter and leave of the control itself.
      if ((m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) && m.LParam == 0)
        seen.push_back((m.Msg == CM_MOUSEENTER ? "enter " : "leave ") + c->GetName());
      old(m);
    };
  }
  form->SetName("Form");
  // The real pointer, wherever an earlier test left it, must not be over the form.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  form->Show();
  Pump();
  HWND w = form->GetHandle();
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
  // A second move within A must not add another "enter A".
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(16, 15));
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(55, 15));
  // No child lies at 80,15, so the form itself is entered once B has been left.
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(80, 15));
  // The box has a window of its own, so Windows would send the move there, in the box's client
  // coordinates. The form must still be told that the mouse has left it.
  SendMessageA(box->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  SendMessageA(box->GetHandle(), WM_MOUSELEAVE, 0, 0);
  const std::vector<std::string> expected = {
      "enter A", "leave A", "enter B", "leave B", "enter Form", "leave Form", "enter Box", "leave Box",
  };
  EXPECT_EQ(seen, expected);

  // The parent hears of its children's enter and leave with the child in lParam.
  std::vector<LPARAM> told;
  auto old = form->WindowProc;
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_MOUSEENTER) told.push_back(m.LParam);
    old(m);
  };
  // The mouse was last reported as leaving the box, so this move enters A afresh. The form gets
  // one message with A in LParam. An entry of zero would mean the form itself had been entered.
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
  form->WindowProc = old;
  EXPECT_EQ(told, std::vector<LPARAM>{reinterpret_cast<LPARAM>(a)});
}

TEST(Controls, ReplacedWindowProcSeesEveryMessageUntilRestored) {
  TOwned<TCustomForm> form(NewForm(0, 0, 100, 100));
  auto* panel = Add<TPanel>(form.get(), "Panel", 0, 0, 50, 50);
  form->HandleNeeded();
  std::vector<UINT> seen;
  auto original = panel->WindowProc;
  // WindowProc sits in front of everything the control does with a message. The replacement
  // decides by calling or not calling the original whether the control sees it at all.
  panel->WindowProc = [&](TMessage& m) {
    seen.push_back(m.Msg);
    if (m.Msg == WM_USER + 7) {
      m.Result = 42;  // swallowed here
      return;
    }
    original(m);
  };
  panel->SetCaption("Hello");
  // 42 can only come from the replacement, since the original is not called for this message.
  // After the restore below the same message gives 0.
  EXPECT_EQ(SendMessageA(panel->GetHandle(), WM_USER + 7, 0, 0), 42);
  // Perform reaches the same chain without a message going through Windows, so the replacement
  // sees this one too.
  EXPECT_EQ(panel->Perform(CM_ENABLEDCHANGED), 0);
  auto has = [&](UINT msg) { return std::find(seen.begin(), seen.end(), msg) != seen.end(); };
  EXPECT_TRUE(has(WM_SETTEXT));
  EXPECT_TRUE(has(CM_TEXTCHANGED));
  EXPECT_TRUE(has(CM_ENABLEDCHANGED));
  // The text went through to the window.
  char text[16] = {};
  GetWindowTextA(panel->GetHandle(), text, sizeof text);
  EXPECT_STREQ(text, "Hello");

  panel->WindowProc = original;
  seen.clear();
  EXPECT_EQ(SendMessageA(panel->GetHandle(), WM_USER + 7, 0, 0), 0);
  panel->SetCaption("Again");
  EXPECT_TRUE(seen.empty());

  // A foreign subclass of the window (a window procedure of its own that passes on
  // what it does not handle) still reaches the control.
  static WNDPROC previous = nullptr;
  // The window procedure below is a lambda turned into a plain function pointer, which is possible
  // only without captures. What it shares with the test therefore has to be static, and the
  // counter is reset so that the test can be repeated in one process.
  static int foreignSaw = 0;
  foreignSaw = 0;
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      panel->GetHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_USER + 8) ++foreignSaw;
        // The value returned by SetWindowLongPtrA may be a handle and not a callable address, so
        // it must go through CallWindowProcA.
        return CallWindowProcA(previous, w, msg, wp, lp);
      })));
  UINT reached = 0;
  panel->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER + 8) ++reached;
    original(m);
  };
  SendMessageA(panel->GetHandle(), WM_USER + 8, 0, 0);
  EXPECT_EQ(foreignSaw, 1);
  EXPECT_EQ(reached, 1u);
  // The foreign procedure is taken off again before the form is destroyed, so the rest of the
  // window's life runs through the control's own procedure.
  SetWindowLongPtrA(panel->GetHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  panel->WindowProc = original;
}

TEST(Controls, FormImageOfAFormNeverShown) {
  TOwned<TCustomForm> form(NewForm(0, 0, 120, 80));
  auto* panel = Add<TPanel>(form.get(), "Panel", 60, 0, 60, 40);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clRed);
  Add<TSwatch>(form.get(), "Swatch", 10, 10, 20, 20)->Fill = RGB(0, 0, 255);
  auto* inPanel = Add<TSwatch>(panel, "InPanel", 5, 5, 10, 10);
  inPanel->Fill = RGB(0, 255, 0);
  // Making the image needs a window handle but must not put the window on the screen, which the
  // next check confirms.
  TOwned<TBitmap> image(form->GetFormImage());
  EXPECT_FALSE(IsWindowVisible(form->GetHandle()));
  ASSERT_EQ(image->GetWidth(), 120);
  ASSERT_EQ(image->GetHeight(), 80);
  HDC dc = image->GetCanvas()->GetHandle();
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 61, 30), RGB(255, 0, 0));
  // Positions add up through the parents: the swatch is at 5,5 in a panel at 60,0, so it covers
  // 65,5 to 74,14 of the form.
  EXPECT_EQ(GetPixel(dc, 67, 7), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 60, 60), RGB(255, 255, 255));
}

// A graphic control that paints a copy (PaintTo) in another colour than the screen, as
// displays that draw straight into the given DC do, and notes each painting.
class TCopyAware : public TGraphicControl {
  DECLARE_CLASS(TCopyAware, TGraphicControl)
  using TGraphicControl::TGraphicControl;
  std::vector<bool> Copies;

 protected:
  // Each call adds one entry, so the list tells both how often the control was painted and for
  // which target.
  void Paint() override {
    const bool copy = GetControlState().Contains(csPaintCopy);
    Copies.push_back(copy);
    GetCanvas()->GetBrush()->SetColor(copy ? clBlue : clRed);
    GetCanvas()->FillRect(Rect(0, 0, GetWidth(), GetHeight()));
  }
};
IMPLEMENT_CLASS(TCopyAware, TGraphicControl)

TEST(Controls, GraphicChildrenKnowWhenTheyArePaintedIntoACopy) {
  TOwned<TCustomForm> form(NewForm(40, 40, 200, 100));
  auto* onForm = Add<TCopyAware>(form.get(), "OnForm", 10, 10, 20, 20);
  auto* panel = Add<TPanel>(form.get(), "Panel", 60, 10, 80, 60);
  auto* inPanel = Add<TCopyAware>(panel, "InPanel", 5, 5, 20, 20);
  form->Show();
  form->Update();
  Pump();
  // Comparing with a list of exactly one false also shows that Show, Update and Pump led to a
  // single painting. The list is cleared so that the next comparison sees only the painting for
  // the image.
  for (TCopyAware* c : {onForm, inPanel}) {
    EXPECT_EQ(c->Copies, std::vector<bool>{false}) << c->GetName();
    c->Copies.clear();
  }

  TOwned<TBitmap> image(form->GetFormImage());
  HDC dc = image->GetCanvas()->GetHandle();
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 0, 255));
  // The control in the panel covers 65,15 to 84,34 of the form, so this probe shows that the copy
  // state reaches children of nested windows as well.
  EXPECT_EQ(GetPixel(dc, 70, 20), RGB(0, 0, 255));
  for (TCopyAware* c : {onForm, inPanel}) EXPECT_EQ(c->Copies, std::vector<bool>{true}) << c->GetName();
  // The state must be gone afterwards from the form and the panel too, otherwise the next screen
  // painting would take itself for a copy.
  for (TControl* c : std::initializer_list<TControl*>{form.get(), panel, onForm, inPanel})
    EXPECT_FALSE(c->GetControlState().Contains(csPaintCopy)) << c->GetName();

  // The screen still gets the screen's colour.
  onForm->Invalidate();
  form->Update();
  HDC screen = GetDC(form->GetHandle());
  EXPECT_EQ(GetPixel(screen, 15, 15), RGB(255, 0, 0));
  ReleaseDC(form->GetHandle(), screen);
  EXPECT_EQ(onForm->Copies.back(), false);
}

TEST(Controls, FormImageShowsTheBordersOfChildWindows) {
  TOwned<TCustomForm> form(NewForm(40, 40, 200, 100));
  // Inset is the border's thickness on each side, by which the client area starts further in. With
  // Ctl3D the border is two pixels and coloured as a sunken edge; without it, it is a single pixel
  // in one colour.
  struct Case {
    const char* Name;
    bool Ctl3D;
    int Inset;
    COLORREF TopLeft, BottomRight;
  } cases[] = {
      {"ClientEdge", true, 2, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT)},
      {"ThinBorder", false, 1, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME)},
  };
  std::vector<TPanel*> panels;
  for (const Case& c : cases) {
    // The panels stand side by side at 10 and 110, with white form between them, so the probe just
    // outside a corner finds the background.
    auto* panel = Add<TPanel>(form.get(), c.Name, 10 + 100 * int(panels.size()), 10, 60, 50);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(clRed);
    panel->SetCtl3D(c.Ctl3D);
    panel->SetBorderStyle(bsSingle);
    Add<TSwatch>(panel, std::string(c.Name) + "Corner", 0, 0, 5, 5)->Fill = RGB(0, 0, 255);
    panels.push_back(panel);
  }
  form->Show();
  form->Update();
  Pump();
  TOwned<TBitmap> image(form->GetFormImage());
  HDC dc = image->GetCanvas()->GetHandle();
  for (size_t i = 0; i < panels.size(); ++i) {
    const Case& c = cases[i];
    const int l = panels[i]->GetLeft(), t = panels[i]->GetTop();
    // These are the last pixels inside the panel, not the first ones outside. For the first panel
    // they are 69 and 59.
    const int r = l + panels[i]->GetWidth() - 1, b = t + panels[i]->GetHeight() - 1;
    EXPECT_EQ(GetPixel(dc, l, t), c.TopLeft) << c.Name;
    EXPECT_EQ(GetPixel(dc, r, b), c.BottomRight) << c.Name;
    EXPECT_EQ(GetPixel(dc, l + c.Inset, t + c.Inset), RGB(0, 0, 255)) << c.Name;  // the client area's corner
    // The small swatch starts at the client corner and is 5 wide. In the first panel it covers 12
    // to 16, so 17 is the panel's own red again.
    EXPECT_EQ(GetPixel(dc, l + c.Inset + 5, t + c.Inset), RGB(255, 0, 0)) << c.Name;
    EXPECT_EQ(GetPixel(dc, r - c.Inset, b - c.Inset), RGB(255, 0, 0)) << c.Name;
    EXPECT_EQ(GetPixel(dc, r + 1, b + 1), RGB(255, 255, 255)) << c.Name;
    // As on the screen.
    HDC screen = GetWindowDC(panels[i]->GetHandle());
    // A window DC starts at the window's outer corner and includes the border, unlike a client DC.
    // Point x,y of it therefore matches l + x, t + y of the image, and all 3000 pixels can be
    // compared one by one.
    int differ = 0;
    for (int y = 0; y <= b - t; ++y)
      for (int x = 0; x <= r - l; ++x) differ += GetPixel(screen, x, y) != GetPixel(dc, l + x, t + y);
    ReleaseDC(panels[i]->GetHandle(), screen);
    EXPECT_EQ(differ, 0) << c.Name;
  }
}

TEST(Controls, PanelPaintsItsBevelsAndCaption) {
  TOwned<TCustomForm> form(NewForm(0, 0, 200, 60));
  auto* panel = Add<TPanel>(form.get(), "Panel", 0, 0, 200, 60);
  panel->SetBevelInner(bvLowered);
  // Each bevel is two pixels thick: the outer covers 0 and 1, the inner 2 and 3, and the face
  // starts at 4. On the far side the inner bevel ends at 197,57.
  panel->SetBevelWidth(2);
  panel->SetAlignment(taLeftJustify);
  panel->SetCaption("WWWW");
  TOwned<TBitmap> image(form->GetFormImage());
  HDC dc = image->GetCanvas()->GetHandle();
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  EXPECT_EQ(GetPixel(dc, 0, 0), light);      // outer raised: light top-left
  EXPECT_EQ(GetPixel(dc, 199, 59), dark);    // dark bottom-right
  EXPECT_EQ(GetPixel(dc, 2, 2), dark);       // inner lowered: dark top-left
  EXPECT_EQ(GetPixel(dc, 197, 57), light);
  EXPECT_EQ(GetPixel(dc, 100, 5), GetSysColor(COLOR_BTNFACE));
  // Caption text at the left of the middle band, nothing on the right.
  int leftInk = 0, rightInk = 0;
  // Counts pixels inside both bevels that differ from the face colour, so bevel pixels are never
  // taken for text. The caption is short enough to end before the middle at 100.
  for (int y = 4; y < 56; ++y)
    for (int x = 4; x < 196; ++x)
      if (GetPixel(dc, x, y) != GetSysColor(COLOR_BTNFACE)) ++(x < 100 ? leftInk : rightInk);
  EXPECT_GT(leftInk, 0);
  EXPECT_EQ(rightInk, 0);
}

TEST(Controls, ParentNotificationsAreReflectedToTheChildTheyConcern) {
  TOwned<TCustomForm> form(NewForm(0, 0, 100, 100));
  auto* box = Add<TKeyBox>(form.get(), "Box", 0, 0, 30, 20);
  HWND w = form->GetHandle();
  journal.clear();
  // Windows sends such notifications to the parent, with the child's handle in lParam. The form
  // has to send them back to the child with CN_BASE added, which is what the journal of the box
  // shows.
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(box->GetHandle()));
  // For WM_NOTIFY the child's handle is inside the structure that lParam points to, and not in
  // lParam itself.
  NMHDR hdr{box->GetHandle(), 7, 5};
  SendMessageA(w, WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&hdr));
  SendMessageA(w, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(box->GetHandle()));
  SendMessageA(w, WM_VSCROLL, SB_LINEDOWN, 0);  // the form's own scroll bar: not reflected
  const std::vector<std::string> expected = {
      "Box CN " + std::to_string(WM_COMMAND) + " " + std::to_string(MAKEWPARAM(7, BN_CLICKED)),
      "Box CN " + std::to_string(WM_NOTIFY) + " 7",
      "Box CN " + std::to_string(WM_VSCROLL) + " " + std::to_string(SB_LINEDOWN),
  };
  EXPECT_EQ(journal, expected);
  // Pins the numbers themselves: CN_BASE is 0xBC00, so 0x4E for WM_NOTIFY gives 0xBC4E and 0x115
  // for WM_VSCROLL gives 0xBD15.
  EXPECT_EQ(CN_NOTIFY, 0xBC4Eu);
  EXPECT_EQ(CN_VSCROLL, 0xBD15u);

  // Windows lead to their controls through a property named for the module and thread.
  char property[32];
  // The text is 10 letters and twice 8 hex digits, 27 characters with the closing zero, which fits
  // the buffer. The module handle is cut to 32 bits because the format has room for only 8 digits.
  wsprintfA(property, "ControlOfs%.8X%.8X", unsigned(reinterpret_cast<ULONG_PTR>(GetModuleHandleA(nullptr))),
            unsigned(GetCurrentThreadId()));
  // The cast to TWinControl comes first because the property holds a pointer to that base. Going
  // straight from TKeyBox to an untyped handle would rely on both having the same address.
  EXPECT_EQ(GetPropA(box->GetHandle(), property), static_cast<HANDLE>(static_cast<TWinControl*>(box)));
  EXPECT_EQ(FindControl(box->GetHandle()), box);
  EXPECT_TRUE(GetWindowLongPtrA(box->GetHandle(), GWL_STYLE) & WS_CLIPSIBLINGS);
}

// An owner-drawn list box whose items are as high as it says.
class TTallList : public TWinControl {
  DECLARE_CLASS(TTallList, TWinControl)
  using TWinControl::TWinControl;
  // Reported when the list box asks, so for a fixed height it has to be set before the window is
  // made. Kind goes into the window style and has to be set before that too.
  UINT ItemHeight = 10;
  DWORD Kind = LBS_OWNERDRAWFIXED;

 protected:
  // The inherited parameters come first, then the system class is taken as the base, and the list
  // box styles are added to what both have set. LBS_NOINTEGRALHEIGHT keeps the list box from
  // shrinking itself to a whole number of items.
  void CreateParams(TCreateParams& p) override {
    TWinControl::CreateParams(p);
    CreateSubClass(p, "LISTBOX");
    p.Style |= Kind | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
  }
  void Dispatch(TMessage& m) override {
    // The parent gets WM_MEASUREITEM and reflects it here. TRUE says the height has been filled
    // in, and the inherited handling is skipped so that nothing overwrites it.
    if (m.Msg == CN_BASE + WM_MEASUREITEM) {
      reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam)->itemHeight = ItemHeight;
      m.Result = TRUE;
      return;
    }
    TWinControl::Dispatch(m);
  }
};
IMPLEMENT_CLASS(TTallList, TWinControl)

TEST(Controls, ItemMeasuringReachesTheChildOfTheID) {
  TOwned<TCustomForm> form(NewForm(0, 0, 200, 100));
  auto* a = Add<TTallList>(form.get(), "A", 0, 0, 90, 100);
  a->ItemHeight = 13;
  a->Kind = LBS_OWNERDRAWVARIABLE;  // measures each item as it comes
  auto* b = Add<TTallList>(form.get(), "B", 100, 0, 90, 100);
  b->ItemHeight = 29;  // measured while its window is made
  form->HandleNeeded();
  // WM_MEASUREITEM carries the control's ID but no window handle, so the ID is the parent's only
  // way to the child. IDs must therefore be set and differ, or one list would get the other's
  // height.
  const int idA = GetDlgCtrlID(a->GetHandle()), idB = GetDlgCtrlID(b->GetHandle());
  EXPECT_NE(idA, 0);
  EXPECT_NE(idB, 0);
  EXPECT_NE(idA, idB);
  // With variable heights the list box asks for each item as it is added, so this call is what
  // leads to the 13.
  SendMessageA(a->GetHandle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
  EXPECT_EQ(SendMessageA(a->GetHandle(), LB_GETITEMHEIGHT, 0, 0), 13);
  EXPECT_EQ(SendMessageA(b->GetHandle(), LB_GETITEMHEIGHT, 0, 0), 29);

  // A window that went gives its ID to the next child window; the ID then leads there.
  DestroyWindow(a->GetHandle());
  auto* c = Add<TTallList>(form.get(), "C", 0, 0, 90, 100);
  c->ItemHeight = 41;
  EXPECT_EQ(GetDlgCtrlID(c->GetHandle()), idA);
  // The height starts at 0 and the message is sent by hand with the old ID, so 41 can only have
  // come from C, which now has that ID.
  MEASUREITEMSTRUCT measure{ODT_LISTBOX, UINT(idA), 0, 0, 0, 0};
  SendMessageA(form->GetHandle(), WM_MEASUREITEM, WPARAM(idA), reinterpret_cast<LPARAM>(&measure));
  EXPECT_EQ(measure.itemHeight, 41u);
}

TEST(Controls, FormBordersIconsStyleAndPositionMakeTheWindow) {
  // StyleOn lists bits that must all be set, StyleOff bits that must all be clear. Several cases
  // ask for icons the border does not allow: a dialog gets no minimize box despite biMinimize, and
  // a borderless form gets no system menu despite biSystemMenu.
  struct Case {
    TFormBorderStyle Border;
    TBorderIcons Icons;
    TFormStyle Style;
    DWORD StyleOn, StyleOff, ExOn, ExOff;
  } cases[] = {
      {bsSizeable, {biSystemMenu, biMinimize, biMaximize}, fsNormal,
       WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_POPUP, 0, WS_EX_TOPMOST},
      {bsSingle, {biSystemMenu}, fsStayOnTop, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MINIMIZEBOX, WS_EX_TOPMOST, 0},
      {bsDialog, {biSystemMenu, biMinimize}, fsNormal, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_MINIMIZEBOX,
       WS_EX_DLGMODALFRAME, 0},
      {bsToolWindow, {}, fsNormal, WS_CAPTION, WS_SYSMENU, WS_EX_TOOLWINDOW, 0},
      {bsNone, {biSystemMenu}, fsNormal, WS_POPUP, WS_CAPTION | WS_SYSMENU, 0, WS_EX_TOOLWINDOW},
  };
  for (const Case& c : cases) {
    TOwned<TCustomForm> form(NewForm(0, 0, 200, 100));
    form->SetBorderStyle(c.Border);
    form->SetBorderIcons(c.Icons);
    form->SetFormStyle(c.Style);
    DWORD style = DWORD(GetWindowLongPtrA(form->GetHandle(), GWL_STYLE));
    DWORD ex = DWORD(GetWindowLongPtrA(form->GetHandle(), GWL_EXSTYLE));
    // Compared with the whole mask and not just with zero, because WS_CAPTION is made of two bits
    // and a window with only one of them would otherwise pass.
    EXPECT_EQ(style & c.StyleOn, c.StyleOn) << int(c.Border);
    EXPECT_EQ(style & c.StyleOff, 0u) << int(c.Border);
    EXPECT_EQ(ex & c.ExOn, c.ExOn) << int(c.Border);
    EXPECT_EQ(ex & c.ExOff, 0u) << int(c.Border);
    EXPECT_FALSE(style & WS_CHILD);
  }
  // Centred on the screen's work area when first shown.
  TOwned<TCustomForm> form(NewForm(0, 0, 200, 100));
  form->SetPosition(poScreenCenter);
  form->Show();
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT r;
  GetWindowRect(form->GetHandle(), &r);
  // Half of the space left over goes on each side. With a work area of 1920 by 1040 at the origin
  // the form would be at 860,470.
  EXPECT_EQ(r.left, area.left + (area.right - area.left - 200) / 2);
  EXPECT_EQ(r.top, area.top + (area.bottom - area.top - 100) / 2);
  EXPECT_EQ(form->GetLeft(), r.left);
}

TEST(Controls, FormsCentreOnTheMainFormOrTheirOwner) {
  TOwned<TCustomForm> main(NewForm(100, 100, 400, 300));
  TOwned<TCustomForm> owner(NewForm(700, 500, 200, 200));
  main->HandleNeeded();
  owner->HandleNeeded();
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  enum TMain { kMainForm, kItself, kNone };
  // Around is the rectangle the form should be centred in. A form that is itself the main form, or
  // that has no main form to go by, falls back to the work area.
  struct Case {
    TPosition Position;
    TMain Main;
    RECT Around;
  } cases[] = {
      {poMainFormCenter, kMainForm, {100, 100, 500, 400}},
      {poOwnerFormCenter, kMainForm, {700, 500, 900, 700}},
      {poMainFormCenter, kItself, area},
      {poMainFormCenter, kNone, area},
  };
  TForm* previous = Application->GetMainForm();
  for (const Case& c : cases) {
    auto* form = NewObject<TForm>(owner.get(), TCustomForm::NewTag{});
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 100, 50);
    form->SetPosition(c.Position);
    Application->SetMainForm(c.Main == kMainForm ? static_cast<TForm*>(main.get())
                             : c.Main == kItself ? form
                                                 : nullptr);
    form->Show();
    RECT r;
    GetWindowRect(form->GetHandle(), &r);
    // For the first case this is 100 + (400 - 100) / 2 = 250 across and 100 + (300 - 50) / 2 = 225
    // down. Around the owner it is 750 and 575.
    EXPECT_EQ(r.left, c.Around.left + (c.Around.right - c.Around.left - 100) / 2) << c.Position << " " << c.Main;
    EXPECT_EQ(r.top, c.Around.top + (c.Around.bottom - c.Around.top - 50) / 2) << c.Position << " " << c.Main;
    // The former main form is put back before this one is freed, since in one case the form is the
    // main form itself.
    Application->SetMainForm(previous);
    form->Free();
  }
}

TEST(Controls, TabMovesTheFocusInTabOrderAndKeyPreviewSeesKeysFirst) {
  TOwned<TCustomForm> form(NewForm(0, 0, 200, 100));
  auto* a = Add<TKeyBox>(form.get(), "A", 0, 0, 30, 20);
  auto* panel = Add<TPanel>(form.get(), "Panel", 0, 40, 200, 60);
  auto* b = Add<TKeyBox>(panel, "B", 0, 0, 30, 20);
  auto* c = Add<TKeyBox>(form.get(), "C", 50, 0, 30, 20);
  auto* off = Add<TKeyBox>(form.get(), "Off", 90, 0, 30, 20);
  off->SetTabStop(false);
  c->SetTabOrder(0);  // C, A, Panel(B), Off
  std::vector<TWinControl*> order;
  form->GetTabOrderList(order);
  // The list holds every windowed control, with a container followed at once by its own children.
  // It includes those without a tab stop; they are passed over only when the focus moves.
  EXPECT_EQ(order, (std::vector<TWinControl*>{c, a, panel, b, off}));

  std::vector<std::string> seen;
  for (TWinControl* x : std::initializer_list<TWinControl*>{a, b, c, panel}) {
    x->OnEnter = [&seen](TObject* s) { seen.push_back("enter " + static_cast<TComponent*>(s)->GetName()); };
    x->OnExit = [&seen](TObject* s) { seen.push_back("exit " + static_cast<TComponent*>(s)->GetName()); };
  }
  form->Show();
  Pump();
  c->SetFocus();
  EXPECT_TRUE(c->Focused());
  // Feeds a Tab key to IsKeyMsg as the message loop would, and expects it to be consumed. The
  // message never goes through the queue, so the Shift key has to be faked in the thread's
  // keyboard state.
  auto tab = [&](bool shift) {
    if (shift) {
      BYTE keys[256];
      GetKeyboardState(keys);
      // The high bit marks a key as down. It is cleared again below, otherwise later Tabs would go
      // backwards as well.
      keys[VK_SHIFT] = 0x80;
      SetKeyboardState(keys);
    }
    MSG msg{GetFocus(), WM_KEYDOWN, VK_TAB, 1};
    EXPECT_TRUE(IsKeyMsg(msg));
    if (shift) {
      BYTE keys[256];
      GetKeyboardState(keys);
      keys[VK_SHIFT] = 0;
      SetKeyboardState(keys);
    }
  };
  tab(false);
  EXPECT_TRUE(a->Focused());
  tab(false);
  EXPECT_TRUE(b->Focused());
  tab(false);  // Off has no tab stop: round to C
  EXPECT_TRUE(c->Focused());
  tab(true);
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(form->GetActiveControl(), b);
  // A container counts as entered while the focus is anywhere inside it. Going in, the panel comes
  // before B; going out, B comes before the panel. The last three entries but one belong to
  // Shift+Tab, which passes over Off and goes from C back into the panel.
  const std::vector<std::string> expected = {
      "enter C", "exit C",  "enter A", "exit A", "enter Panel", "enter B",
      "exit B",  "exit Panel", "enter C", "exit C", "enter Panel", "enter B",
  };
  EXPECT_EQ(seen, expected);
  // The same through the application's message loop.
  PostMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
  Application->ProcessMessages();
  EXPECT_TRUE(c->Focused());

  // KeyPreview: the form sees the key first and may take it.
  std::string got;
  b->OnKeyPress = [&](TObject*, char& key) { got += key; };
  form->OnKeyPress = [&](TObject*, char& key) {
    // Setting the key to zero swallows it, so the focused control's handler is not called for it.
    if (key == 'x') key = 0;
  };
  SendMessageA(b->GetHandle(), WM_CHAR, 'x', 0);
  SendMessageA(b->GetHandle(), WM_CHAR, 'y', 0);
  EXPECT_EQ(got, "xy");  // without KeyPreview the form is not asked
  got.clear();
  form->SetKeyPreview(true);
  SendMessageA(b->GetHandle(), WM_CHAR, 'x', 0);
  SendMessageA(b->GetHandle(), WM_CHAR, 'y', 0);
  EXPECT_EQ(got, "y");
  // A character the focused control does not take is offered to the form's controls as
  // a dialog character (accelerators); a graphic control may take it.
  auto* accel = Add<TSwatch>(form.get(), "Accel", 150, 0, 10, 10);
  std::vector<WPARAM> offered;
  auto accelProc = accel->WindowProc;
  accel->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_DIALOGCHAR) {
      offered.push_back(m.WParam);
      // A result other than zero claims the character. IsKeyMsg then returns true for 'k'; for 'j'
      // nobody claims it, and the message is left for normal dispatch.
      m.Result = m.WParam == 'k';
      return;
    }
    accelProc(m);
  };
  MSG chr{b->GetHandle(), WM_CHAR, 'k', 0};
  EXPECT_TRUE(IsKeyMsg(chr));
  chr.wParam = 'j';
  EXPECT_FALSE(IsKeyMsg(chr));
  EXPECT_EQ(offered, (std::vector<WPARAM>{'k', 'j'}));

  // A hidden control gives the focus back.
  b->SetFocus();
  // Hiding must also clear the form's active control, or the form would go on naming a control
  // that cannot have the focus.
  b->Hide();
  EXPECT_FALSE(b->Focused());
  EXPECT_EQ(form->GetActiveControl(), nullptr);
}

TEST(Controls, EveryControlHearsWhichControlTookTheFocus) {
  TOwned<TCustomForm> form(NewForm(0, 0, 200, 100));
  auto* a = Add<TKeyBox>(form.get(), "A", 0, 0, 30, 20);
  auto* panel = Add<TPanel>(form.get(), "Panel", 0, 40, 200, 60);
  auto* b = Add<TKeyBox>(panel, "B", 0, 0, 30, 20);
  auto* swatch = Add<TSwatch>(panel, "Swatch", 40, 0, 10, 10);
  std::vector<std::string> heard;
  for (TControl* c : std::initializer_list<TControl*>{form.get(), a, panel, b, swatch}) {
    auto old = c->WindowProc;
    c->WindowProc = [c, old, &heard](TMessage& m) {
      // LParam carries the control that took the focus, so each entry reads as listener first,
      // then the new holder of the focus.
      if (m.Msg == CM_FOCUSCHANGED)
        heard.push_back(c->GetName() + " " + reinterpret_cast<TControl*>(m.LParam)->GetName());
      old(m);
    };
  }
  form->SetName("Form");
  form->Show();
  Pump();
  a->SetFocus();
  // Showing the form and focusing A have already caused such messages. Only the move from A to B
  // is compared.
  heard.clear();
  b->SetFocus();
  // Each parent passes it on to its children, graphic ones first.
  const std::vector<std::string> expected = {"Form B", "A B", "Panel B", "Swatch B", "B B"};
  EXPECT_EQ(heard, expected);
}

TEST(Controls, RecreatedWindowsKeepTheirChildrenTheFocusAndTheirPlace) {
  TOwned<TCustomForm> form(NewForm(0, 0, 200, 100));
  auto* p1 = Add<TPanel>(form.get(), "P1", 0, 0, 100, 60);
  auto* p2 = Add<TPanel>(form.get(), "P2", 20, 10, 100, 60);
  auto* p3 = Add<TPanel>(form.get(), "P3", 40, 20, 100, 60);
  auto* box = Add<TKeyBox>(p2, "Box", 5, 5, 30, 20);
  int recreations = 0;
  bool keep = false;
  auto old = p2->WindowProc;
  // Hooked on P2 alone, so the count shows recreations of this window and not of the others.
  // Returning without calling the old procedure is how the message is kept back.
  p2->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_RECREATEWND) {
      ++recreations;
      if (keep) return;
    }
    old(m);
  };
  form->Show();
  Pump();
  // Walks the child windows from the top one down, as Windows itself has them stacked. Handles are
  // read afresh on each call because recreation changes them.
  auto zOrder = [&] {  // top first
    std::vector<HWND> list;
    for (HWND w = GetWindow(form->GetHandle(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) list.push_back(w);
    return list;
  };
  box->SetFocus();
  // Takes a window from the middle, the bottom and the top of the stack, then the focused box
  // itself. P2 is the hardest case, since it is also the parent of the box.
  for (TWinControl* c : std::initializer_list<TWinControl*>{p2, p1, p3, box}) {
    HWND before = c->GetHandle(), boxBefore = box->GetHandle();
    c->RecreateWnd();
    EXPECT_NE(c->GetHandle(), before) << c->GetName();
    EXPECT_FALSE(IsWindow(before)) << c->GetName();
    EXPECT_EQ(zOrder(), (std::vector<HWND>{p3->GetHandle(), p2->GetHandle(), p1->GetHandle()})) << c->GetName();
    EXPECT_TRUE(box->Focused()) << c->GetName();
    // Destroying a window destroys its child windows too, so the box gets a new handle with P2 as
    // well as on its own. Recreating P1 or P3 must leave it alone.
    EXPECT_EQ(box->GetHandle() != boxBefore, c == p2 || c == box) << c->GetName();
    EXPECT_EQ(GetParent(box->GetHandle()), p2->GetHandle()) << c->GetName();
  }
  EXPECT_EQ(recreations, 1);
  // The message goes through the window procedure chain, which may keep it.
  keep = true;
  HWND kept = p2->GetHandle();
  p2->RecreateWnd();
  EXPECT_EQ(recreations, 2);
  EXPECT_EQ(p2->GetHandle(), kept);
  p2->WindowProc = old;
}

TEST(Controls, ShowModalDisablesOtherWindowsAndReturnsTheModalResult) {
  TOwned<TCustomForm> other(NewForm(0, 0, 100, 100));
  other->Show();
  TOwned<TCustomForm> dialog(NewForm(120, 0, 100, 100));
  constexpr UINT kDecide = WM_APP + 3;
  // Starts as true, so the check below can only pass if the handler ran during the modal loop and
  // found the other window disabled.
  bool otherEnabledDuring = true;
  int shows = 0, hides = 0;
  auto old = dialog->WindowProc;
  dialog->WindowProc = [&](TMessage& m) {
    // Runs inside the modal loop. It looks at the other window while the dialog is up, then ends
    // the dialog in one of two ways depending on WParam.
    if (m.Msg == kDecide) {
      otherEnabledDuring = IsWindowEnabled(other->GetHandle());
      if (m.WParam == 1) dialog->SetModalResult(mrOk);
      else dialog->Close();  // a modal form's close is a cancel
      return;
    }
    old(m);
  };
  dialog->OnShow = [&](TObject*) {
    ++shows;
    // Posted and not sent, so it is handled by the modal loop once showing is complete. The
    // counter doubles as the choice: the first showing sends 1 and gets mrOk, the second sends 2
    // and is closed, which gives mrCancel.
    PostMessageA(dialog->GetHandle(), kDecide, WPARAM(shows), 0);
  };
  dialog->OnHide = [&](TObject*) { ++hides; };
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_FALSE(otherEnabledDuring);
  EXPECT_TRUE(IsWindowEnabled(other->GetHandle()));
  EXPECT_FALSE(dialog->GetVisible());
  EXPECT_FALSE(IsWindowVisible(dialog->GetHandle()));
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(hides, 2);

  // Refused by OnCloseQuery, the form stays until a result sticks.
  int asked = 0;
  shows = 0;
  // Refuses the first close and allows the second. That is why OnShow now posts two messages: with
  // only one, the form would stay open after the refusal and the loop would not end.
  dialog->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
  dialog->OnShow = [&](TObject*) {
    PostMessageA(dialog->GetHandle(), kDecide, 2, 0);
    PostMessageA(dialog->GetHandle(), kDecide, 2, 0);
  };
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);

  other->Show();
  // The form is already visible, and a visible form cannot be shown modally.
  EXPECT_THROW(other->ShowModal(), EInvalidOperation);
}

TEST(Controls, ShowModalRunsTheCloseHandlingForAResultSetByOnShow) {
  TOwned<TCustomForm> dialog(NewForm(0, 0, 100, 100));
  constexpr UINT kDecide = WM_APP + 4;
  std::vector<std::string> seen;
  int queries = 0;
  dialog->OnShow = [&](TObject*) {
    seen.push_back("show");
    // The result is there before the modal loop has handled any message, yet it must still go
    // through the close query like one set later.
    dialog->SetModalResult(mrOk);
  };
  dialog->OnCloseQuery = [&](TObject*, bool& canClose) {
    seen.push_back("query");
    canClose = ++queries > 1;
    // After the refusal nothing else would end the loop, so the next decision is posted from here.
    if (!canClose) PostMessageA(dialog->GetHandle(), kDecide, 0, 0);
  };
  dialog->OnClose = [&](TObject*, TCloseAction&) { seen.push_back("close"); };
  auto old = dialog->WindowProc;
  dialog->WindowProc = [&](TMessage& m) {
    if (m.Msg == kDecide) {
      seen.push_back("decide");
      dialog->SetModalResult(mrYes);
      return;
    }
    old(m);
  };
  // The first close is refused: the form stays until the next result.
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  // The refused mrOk leaves no trace: ShowModal returns the later mrYes, and OnClose runs only
  // once, after the query that agreed.
  const std::vector<std::string> expected = {"show", "query", "decide", "query", "close"};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(dialog->GetVisible());
  dialog->WindowProc = old;
}

TEST(Controls, ExceptionInAWindowProcGoesToTheApplication) {
  TOwned<TCustomForm> form(NewForm(0, 0, 100, 100));
  std::string reported;
  Application->OnException = [&](TObject* sender, Exception& e) {
    reported = e.Message + (sender == form.get() ? " from the form" : "");
  };
  auto old = form->WindowProc;
  form->WindowProc = [old](TMessage& m) {
    // The exception must not leave the window procedure, since Windows stands between it and
    // SendMessageA. It is caught on the way out and handed to the application with the form as
    // sender, and the message gets a result of 0.
    if (m.Msg == WM_USER) throw EInOutError("Write failed");
    old(m);
  };
  EXPECT_EQ(SendMessageA(form->GetHandle(), WM_USER, 0, 0), 0);
  EXPECT_EQ(reported, "Write failed from the form");
  // The handler refers to variables of this test, and the application outlives them.
  Application->OnException = nullptr;
}

TEST(Controls, RunShowsTheMainFormOnceEveryFormExistsAndItsCloseEndsTheProgram) {
  InitApplication();
  TForm* first = nullptr;
  TForm* second = nullptr;
  // The first form created this way becomes the main form; the second does not replace it.
  Application->CreateForm(first);
  Application->CreateForm(second);
  EXPECT_EQ(Application->GetMainForm(), first);
  // The count covers all forms in the process, so forms left behind by an earlier test would make
  // this fail.
  EXPECT_EQ(Screen->GetFormCount(), 2);
  EXPECT_FALSE(first->GetVisible());
  bool secondExisted = false;
  first->OnShow = [&](TObject*) {
    secondExisted = second != nullptr;
    // Closing the main form is what makes Run return. It is posted, so it is handled by the
    // message loop after the form has been shown.
    PostMessageA(first->GetHandle(), WM_CLOSE, 0, 0);
  };
  Application->Run();
  EXPECT_TRUE(secondExisted);
  EXPECT_TRUE(Application->GetTerminated());
  second->Free();
  EXPECT_EQ(Screen->GetFormCount(), 1);
  DoneApplication();  // frees the main form with the application
}

// Notes when it is freed.
class TWitness : public TComponent {
  DECLARE_CLASS(TWitness, TComponent)
  using TComponent::TComponent;
  // Being owned by the form, it is freed in the course of the form's destruction. Its entry in the
  // journal marks that moment relative to the windows going away.
  ~TWitness() override { journal.push_back("witness freed"); }
};
IMPLEMENT_CLASS(TWitness, TComponent)

TEST(Controls, WindowIsDestroyedBeforeOwnedComponentsAndReleaseFreesLater) {
  journal.clear();
  // A plain pointer, because Release frees the form later from the message loop. An owning pointer
  // would free it a second time.
  TCustomForm* form = NewForm(0, 0, 100, 100);
  NewObject<TWitness>(form);
  auto* panel = Add<TPanel>(form, "Panel", 0, 0, 50, 50);
  form->HandleNeeded();
  // The handles are kept separately, since the form and the panel can no longer be asked for them
  // once they are freed.
  HWND w = form->GetHandle(), pw = panel->GetHandle();
  auto formProc = form->WindowProc;
  // WM_NCDESTROY is the last message a window gets, and child windows get theirs before the parent
  // does. The old procedure is captured by value because this runs while the form is being taken
  // down.
  form->WindowProc = [formProc](TMessage& m) {
    if (m.Msg == WM_NCDESTROY) journal.push_back("form window gone");
    formProc(m);
  };
  auto panelProc = panel->WindowProc;
  panel->WindowProc = [panelProc](TMessage& m) {
    if (m.Msg == WM_NCDESTROY) journal.push_back("panel window gone");
    panelProc(m);
  };
  bool destroyed = false;
  form->OnDestroy = [&](TObject*) { destroyed = true; };
  form->Release();
  EXPECT_TRUE(IsWindow(w));  // still there until its messages are handled
  Pump();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(IsWindow(pw));
  const std::vector<std::string> expected = {"panel window gone", "form window gone", "witness freed"};
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(FindControl(w), nullptr);
}

TEST(Controls, GraphicControlCanvasDrawsOnTheParentAtTheControlsPlace) {
  TOwned<TCustomForm> form(NewForm(40, 40, 200, 100));
  auto* swatch = Add<TSwatch>(form.get(), "Swatch", 30, 20, 20, 20);
  form->Show();
  form->Update();
  // The canvas puts its origin at the control's corner, so 0,0 here is 30,20 in the form. The
  // point 25,5 would be 55,25, beyond the control's width of 20.
  HDC dc = swatch->GetCanvas()->GetHandle();
  SetPixel(dc, 0, 0, RGB(1, 2, 3));
  SetPixel(dc, 25, 5, RGB(1, 2, 3));  // outside the control: clipped
  swatch->SetLeft(100);               // the canvas follows the control
  // The handle is asked for again after the move, because the one taken before belonged to the old
  // place. The pixel lands at 101,21.
  SetPixel(swatch->GetCanvas()->GetHandle(), 1, 1, RGB(4, 5, 6));
  FreeDeviceContexts();
  // The pixels are read without an Update or Pump in between. The move has invalidated both
  // places, and a repaint would paint over what was just drawn.
  HDC windowDC = GetDC(form->GetHandle());
  EXPECT_EQ(GetPixel(windowDC, 30, 20), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(windowDC, 55, 25), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(windowDC, 101, 21), RGB(4, 5, 6));
  ReleaseDC(form->GetHandle(), windowDC);
}

TEST(Controls, CanvasDrawingLeavesTheChildWindowsAlone) {
  TOwned<TCustomForm> form(NewForm(40, 40, 300, 100));
  // Makes a red child window to stand in the way of the drawing. There is one in the form, one in
  // a panel and one lying over a graphic control.
  auto redPanel = [](TWinControl* parent, const std::string& name, int l, int t) {
    auto* p = Add<TPanel>(parent, name, l, t, 40, 40);
    p->SetBevelOuter(bvNone);
    p->SetColor(clRed);
    return p;
  };
  redPanel(form.get(), "OnForm", 10, 10);
  auto* outer = Add<TPanel>(form.get(), "Outer", 100, 0, 90, 90);
  outer->SetBevelOuter(bvNone);
  redPanel(outer, "Inner", 10, 10);
  auto* graphic = Add<TSwatch>(form.get(), "Graphic", 200, 0, 90, 90);
  graphic->Fill = RGB(255, 255, 255);
  redPanel(form.get(), "OverGraphic", 210, 10);
  form->Show();
  form->Update();
  Pump();

  struct Case {
    const char* Name;
    TCanvas* Canvas;
    int Left;  // of the canvas, in the form
  } cases[] = {
      {"form", form->GetCanvas(), 0},
      {"panel", outer->GetCanvas(), 100},
      {"graphic control", graphic->GetCanvas(), 200},
  };
  for (const Case& c : cases) {
    c.Canvas->GetBrush()->SetColor(clLime);
    // The rectangle covers the red window at 10,10 to 49,49 of the same canvas. If child windows
    // were not clipped out, the green would run over them.
    c.Canvas->FillRect(Rect(0, 0, 90, 90));
  }
  FreeDeviceContexts();
  HDC dc = GetDC(form->GetHandle());
  for (const Case& c : cases) {
    // At 5,5 the canvas's own ground must have turned green. At 15,15 the red window must have
    // kept its colour.
    EXPECT_EQ(GetPixel(dc, c.Left + 5, 5), RGB(0, 255, 0)) << c.Name;
    EXPECT_EQ(GetPixel(dc, c.Left + 15, 15), RGB(255, 0, 0)) << c.Name;
  }
  ReleaseDC(form->GetHandle(), dc);
}

TEST(Controls, CanvasesDrawIntoTheNewWindowAfterRecreation) {
  TOwned<TCustomForm> form(NewForm(40, 40, 200, 100));
  auto* swatch = Add<TSwatch>(form.get(), "Swatch", 50, 0, 20, 20);
  swatch->Fill = RGB(255, 255, 255);
  form->Show();
  // Both canvases take a DC of the present window before it is recreated. If they kept it, the
  // drawing below would go to a window that no longer exists.
  form->GetCanvas()->GetHandle();
  swatch->GetCanvas()->GetHandle();
  HWND old = form->GetHandle();
  form->RecreateWnd();
  ASSERT_NE(form->GetHandle(), old);
  // The new window paints itself first, otherwise its first painting would cover the two pixels.
  form->Update();
  Pump();
  form->GetCanvas()->SetPixels(5, 5, clRed);
  swatch->GetCanvas()->SetPixels(5, 5, clBlue);
  FreeDeviceContexts();
  HDC dc = GetDC(form->GetHandle());
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 55, 5), RGB(0, 0, 255));
  ReleaseDC(form->GetHandle(), dc);

  // A graphic control that moves to another parent draws there.
  auto* panel = Add<TPanel>(form.get(), "Panel", 100, 0, 60, 60);
  swatch->GetCanvas()->GetHandle();
  // The canvas has just taken a DC that belongs to the form's window. Changing the parent must
  // drop it, so that the next use takes one from the panel.
  swatch->SetParent(panel);
  EXPECT_FALSE(swatch->GetCanvas()->HandleAllocated());
}

TEST(Controls, HeldCanvasDCsGoBackAtIdleTimeButNotWhileLocked) {
  TOwned<TCustomForm> form(NewForm(40, 40, 200, 100));
  std::vector<TCanvas*> canvases;
  for (int i = 0; i < 5; ++i)
    canvases.push_back(Add<TSwatch>(form.get(), "S" + std::to_string(i), i * 30, 0, 20, 20)->GetCanvas());
  form->Show();
  Pump();
  // At the limit of held DCs the oldest one not locked goes.
  canvases[0]->Lock();
  // Asks for five DCs in a row. The fifth request pushes one out: canvas 0 is the oldest but
  // locked, so canvas 1 goes, and four stay held.
  for (TCanvas* c : canvases) c->GetHandle();
  EXPECT_TRUE(canvases[0]->HandleAllocated());
  EXPECT_FALSE(canvases[1]->HandleAllocated());
  for (size_t i = 2; i < canvases.size(); ++i) EXPECT_TRUE(canvases[i]->HandleAllocated()) << i;

  // Idle time gives back every DC but the locked canvas's.
  int idles = 0;
  // Counts the idle turns so that the helper below can tell when one has happened. With done set
  // to false the application does not go to sleep waiting for a message that would never come.
  Application->OnIdle = [&](TObject*, bool& done) {
    ++idles;
    done = false;  // no waiting for a message
  };
  auto idle = [&] {
    // Handles messages until the first idle turn. The limit of 100 turns keeps the test from
    // hanging if idle time never comes.
    for (int start = idles, i = 0; i < 100 && idles == start; ++i) Application->HandleMessage();
  };
  idle();
  for (size_t i = 1; i < canvases.size(); ++i) EXPECT_FALSE(canvases[i]->HandleAllocated()) << i;
  EXPECT_TRUE(canvases[0]->HandleAllocated());
  canvases[0]->Unlock();
  idle();
  // The handler refers to a local counter, so it is removed before the test ends.
  Application->OnIdle = nullptr;
  EXPECT_FALSE(canvases[0]->HandleAllocated());
}

TEST(Controls, AcceleratorIsTheCharacterAfterASingleAmpersand) {
  // A doubled ampersand stands for the character itself and marks nothing, so "A&&B&C" skips the
  // pair and finds C. Case does not matter, and an ampersand at the very end has no character to
  // mark.
  struct Case {
    const char* Caption;
    WORD Key;
    bool Expected;
  } cases[] = {
      {"&Open", 'O', true}, {"&open", 'O', true}, {"Op&en", 'E', true}, {"Open", 'O', false},
      {"&&Open", 'O', false}, {"A&&B&C", 'C', true}, {"A&&B&C", 'B', false}, {"Trailing&", 'T', false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAccel(c.Key, c.Caption), c.Expected) << c.Caption << " " << char(c.Key);
}

TEST(Controls, ParentColorAndFontFlowToChildrenUntilTheyChooseTheirOwn) {
  TOwned<TCustomForm> form(NewForm(0, 0, 100, 100));
  auto* panel = Add<TPanel>(form.get(), "Panel", 0, 0, 50, 50);
  auto* swatch = Add<TSwatch>(panel, "Swatch", 0, 0, 10, 10);
  panel->SetParentColor(true);
  EXPECT_EQ(panel->GetColor(), clWhite);
  form->SetColor(clAqua);
  EXPECT_EQ(panel->GetColor(), clAqua);
  // The swatch is two levels down, so the colour has to pass through the panel to reach it.
  EXPECT_EQ(swatch->GetColor(), clAqua);
  // Choosing a colour cuts the link to the parent, which is why the later change to lime passes
  // the swatch by.
  swatch->SetColor(clRed);
  form->SetColor(clLime);
  EXPECT_EQ(swatch->GetColor(), clRed);
  EXPECT_FALSE(swatch->GetParentColor());

  form->GetFont()->SetHeight(-20);
  EXPECT_EQ(panel->GetFont()->GetHeight(), -20);
  EXPECT_EQ(swatch->GetFont()->GetHeight(), -20);
  EXPECT_TRUE(swatch->GetParentFont());
  // Changing the font object in place counts as choosing a font and cuts the panel's link to the
  // form. The swatch still follows the panel, so it gets -9 and is not reached by the form's -30.
  panel->GetFont()->SetHeight(-9);
  EXPECT_FALSE(panel->GetParentFont());
  form->GetFont()->SetHeight(-30);
  EXPECT_EQ(panel->GetFont()->GetHeight(), -9);
  EXPECT_EQ(swatch->GetFont()->GetHeight(), -9);
}

TEST(Controls, ShowHintFlowsToChildrenThatTakeTheirParents) {
  TOwned<TCustomForm> form(NewForm(0, 0, 100, 100));
  auto* panel = Add<TPanel>(form.get(), "Panel", 0, 0, 50, 50);
  auto* swatch = Add<TSwatch>(panel, "Swatch", 0, 0, 10, 10);
  form->SetShowHint(true);
  EXPECT_TRUE(panel->GetShowHint());
  EXPECT_TRUE(swatch->GetShowHint());
  EXPECT_TRUE(swatch->GetParentShowHint());
  // Cuts the panel's link to the form, while the swatch goes on following the panel and changes
  // with it.
  panel->SetShowHint(false);
  EXPECT_FALSE(panel->GetParentShowHint());
  EXPECT_FALSE(swatch->GetShowHint());
  form->SetShowHint(false);
  // Turned off and on again so that the form really sends out a change, which the panel has to
  // ignore.
  form->SetShowHint(true);
  EXPECT_FALSE(panel->GetShowHint());  // it chose its own
  panel->SetParentShowHint(true);
  form->SetShowHint(true);
  // The swatch was never set directly. It follows because its panel has taken up the link to the
  // form again.
  EXPECT_TRUE(swatch->GetShowHint());

  // Read from a description, where the children are read before they can hear of it.
  InitClassLib();
  TOwned<TCustomForm> stored(NewForm(0, 0, 100, 100));
  // Outer and Inner say nothing about hints, so their value has to come down from the form, for
  // Inner through two levels. Quiet states its own value and must keep it.
  ReadComponentText(stored.get(),
                    "object Stored: TForm\n"
                    "  ShowHint = True\n"
                    "  object Outer: TPanel\n"
                    "    object Inner: TPanel\n"
                    "    end\n"
                    "  end\n"
                    "  object Quiet: TPanel\n"
                    "    ParentShowHint = False\n"
                    "    ShowHint = False\n"
                    "  end\n"
                    "end\n");
  auto showHint = [&](const char* name) {
    // Inner is found through the form although it lies inside Outer, so the form must be the owner
    // of nested controls read from the text too.
    return static_cast<TControl*>(stored->FindComponent(name))->GetShowHint();
  };
  EXPECT_TRUE(showHint("Outer"));
  EXPECT_TRUE(showHint("Inner"));
  EXPECT_FALSE(showHint("Quiet"));
}

}  // namespace
