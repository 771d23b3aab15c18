// The spin button on a real form: its layout table, limits, auto-repeat with the real
// timer, the middle part's drag, arrows through a hooked edit and the hook's life.
#include <gtest/gtest.h>

#include <functional>

#include "ControlsFixture.h"
#include "classlib/StdCtrls.h"
#include "controls/ZelSpin.h"

namespace {

using namespace ctltest;

// Each test makes its own form and buttons. Parts are located in the spin button's client
// coordinates, because Press, MoveHeld and Release are given the spin button's window handle and
// not a part.
class SpinButton : public ControlsTest {
 protected:
  // The form is passed as owner and also set as parent, so a caller may keep the raw pointer
  // without freeing it. Tests that loop over a table free theirs, so that earlier buttons do not
  // pile up on the same form.
  TZelSpinButton* NewSpin(TCustomForm* Form, int Left, int Top, int Width, int Height) {
    auto* s = NewObject<TZelSpinButton>(Form);
    s->SetParent(Form);
    s->SetBounds(Left, Top, Width, Height);
    return s;
  }
  // The centre of a part in the spin button's window.
  static TPoint Centre(TControl* Part) {
    return Point(Part->GetLeft() + Part->GetWidth() / 2, Part->GetTop() + Part->GetHeight() / 2);
  }
};

std::string Bounds(TControl* c) {
  return std::to_string(c->GetLeft()) + "," + std::to_string(c->GetTop()) + "," + std::to_string(c->GetWidth()) +
         "," + std::to_string(c->GetHeight());
}

// Each row gives the minimum size and the expected rectangles as functions of the bevel B, the
// size and hu. Trace of the first row with B = 0 at 61 x 67: hu = (67 - 5) / 2 = 31, so the first
// part is 0,0,61,31, the middle 0,32,61,4 and the second 0,37,61,30. Together with the one-pixel
// lines at 31 and 36 they fill all 67 pixels.
TEST_F(SpinButton, LayoutRowsForTwoBevelExtents) {
  using R = std::function<std::string(int B, int W, int H, int hu)>;
  auto rect = [](int l, int t, int w, int h) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(w) + "," + std::to_string(h);
  };
  // Default arrows: vertical cells 19 x 13, horizontal 13 x 19. hu is the first part's
  // extent (its height when vertical, its width when horizontal).
  struct Row {
    TZelOrientation Orientation;
    bool Face, Middle;
    int MinW, MinH;  // without the bevel
    int Gap;         // taken off before halving
    // Middle_ is null in rows without a middle part. Calling an empty std::function throws, so it
    // may be called only under row.Middle.
    R First, Middle_, Second;
  } rows[] = {
      {orVertical, true, true, 21, 36, 5, [&](int B, int W, int, int hu) { return rect(B, B, W - 2 * B, hu); },
       [&](int B, int W, int, int hu) { return rect(B, B + hu + 1, W - 2 * B, 4); },
       [&](int B, int W, int H, int hu) { return rect(B, B + hu + 6, W - 2 * B, H - 2 * B - hu - 6); }},
      {orVertical, true, false, 21, 31, 0, [&](int B, int W, int, int hu) { return rect(B, B, W - 2 * B, hu); }, nullptr,
       [&](int B, int W, int H, int hu) { return rect(B, B + hu + 1, W - 2 * B, H - 2 * B - hu - 1); }},
      {orVertical, false, true, 19, 32, 6, [&](int B, int W, int, int hu) { return rect(B, B, W - 2 * B, hu); },
       [&](int B, int W, int, int hu) { return rect(B + 1, B + hu + 1, W - 2 * B - 2, 4); },
       [&](int B, int W, int H, int hu) { return rect(B, B + hu + 6, W - 2 * B, H - 2 * B - hu - 6); }},
      {orVertical, false, false, 19, 26, 0, [&](int B, int W, int, int hu) { return rect(B, B, W - 2 * B, hu); }, nullptr,
       [&](int B, int W, int H, int hu) { return rect(B, B + hu, W - 2 * B, H - 2 * B - hu); }},
      {orHorizontal, true, true, 36, 21, 5, [&](int B, int, int H, int wd) { return rect(B, B, wd, H - 2 * B); },
       [&](int B, int, int H, int wd) { return rect(B + wd + 1, B, 4, H - 2 * B); },
       [&](int B, int W, int H, int wd) { return rect(B + wd + 6, B, W - 2 * B - wd - 6, H - 2 * B); }},
      {orHorizontal, true, false, 31, 21, 0, [&](int B, int, int H, int wd) { return rect(B, B, wd, H - 2 * B); }, nullptr,
       [&](int B, int W, int H, int wd) { return rect(B + wd + 1, B, W - 2 * B - wd - 1, H - 2 * B); }},
      {orHorizontal, false, true, 32, 19, 6, [&](int B, int, int H, int wd) { return rect(B, B, wd, H - 2 * B); },
       [&](int B, int, int H, int wd) { return rect(B + wd + 1, B + 1, 4, H - 2 * B - 2); },
       [&](int B, int W, int H, int wd) { return rect(B + wd + 6, B, W - 2 * B - wd - 6, H - 2 * B); }},
      {orHorizontal, false, false, 26, 19, 0, [&](int B, int, int H, int wd) { return rect(B, B, wd, H - 2 * B); }, nullptr,
       [&](int B, int W, int H, int wd) { return rect(B + wd, B, W - 2 * B - wd, H - 2 * B); }},
  };
  TCustomForm* form = NewForm(200, 200);
  for (int border : {0, 2}) {
    for (const Row& row : rows) {
      TZelSpinButton* s = NewSpin(form, 10, 10, 1, 1);
      s->GetBevel()->SetBorderWidth(border);
      // The extent is read after the border width is set and before the checks, so the table holds
      // for both widths without knowing how the bevel adds up.
      const int B = s->BevelExtent();
      s->SetOrientation(row.Orientation);
      s->SetButtonFace(row.Face);
      s->SetMiddleButton(row.Middle);
      SCOPED_TRACE(std::to_string(row.Orientation) + " face " + std::to_string(row.Face) + " middle " +
                   std::to_string(row.Middle) + " B " + std::to_string(B));
      // Asking for 1 x 1 again once orientation, face and middle part are final makes the control
      // fall back to the minimum of exactly this combination, not of one it passed through.
      s->SetBounds(10, 10, 1, 1);
      EXPECT_EQ(s->GetWidth(), row.MinW + 2 * B);
      EXPECT_EQ(s->GetHeight(), row.MinH + 2 * B);
      // Two different odd numbers: swapped axes show up, and halving leaves a remainder that has
      // to land in the right part.
      const int W = 61, H = 67;
      s->SetBounds(10, 10, W, H);
      ASSERT_EQ(s->GetWidth(), W) << "a larger size stays";
      const bool vertical = row.Orientation == orVertical;
      // The division rounds down and the second part takes what is left. Without face or middle at
      // H = 67 and B = 0, hu is 33 and the second part gets 34.
      const int hu = ((vertical ? H : W) - 2 * B - row.Gap) / 2;
      // The first part is the up button when vertical but the down button when horizontal, so down
      // lies on the left.
      TZelTimerSpeedButton* first = vertical ? s->GetUpButton() : s->GetDownButton();
      TZelTimerSpeedButton* second = vertical ? s->GetDownButton() : s->GetUpButton();
      EXPECT_EQ(Bounds(first), row.First(B, W, H, hu));
      EXPECT_EQ(Bounds(second), row.Second(B, W, H, hu));
      if (row.Middle) EXPECT_EQ(Bounds(s->GetMiddlePart()), row.Middle_(B, W, H, hu));
      else EXPECT_EQ(s->GetMiddlePart(), nullptr);
      s->Free();
    }
  }
}

TEST_F(SpinButton, ValueClampsAtTheLimitsWhichDisableTheirParts) {
  TCustomForm* form = NewForm(100, 100);
  TZelSpinButton* s = NewSpin(form, 0, 0, 21, 28);
  EXPECT_FALSE(s->GetDownButton()->GetEnabled()) << "Value = MinValue from construction";
  EXPECT_TRUE(s->GetUpButton()->GetEnabled());
  int changes = 0, ups = 0;
  s->OnChange = [&](TObject*) { ++changes; };
  s->OnUpClick = [&](TObject*) { ++ups; };
  // Raising the minimum above the current value lifts the value with it, from 0 to 10, and that
  // counts as one change.
  s->SetMinValue(10);
  EXPECT_EQ(s->GetValue(), 10);
  EXPECT_EQ(changes, 1);
  // The maximum was never set here, so the clamp to 100 also pins its default.
  s->SetValue(1000);
  EXPECT_EQ(s->GetValue(), 100);
  EXPECT_FALSE(s->GetUpButton()->GetEnabled());
  EXPECT_TRUE(s->GetDownButton()->GetEnabled());
  // The arrow key at the top clicks the disabled part: OnUpClick, no change.
  changes = 0;
  // The key handler is called directly, without an edit or a window. It reports the key as handled
  // even though the value cannot move.
  EXPECT_TRUE(s->FocusKeyDown(nullptr, WM_KEYDOWN, VK_UP));
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(s->GetValue(), 100);

  // Steps beyond 32 bits clamp instead of wrapping around.
  struct Case {
    // Traces: INT32_MAX - 1 plus 10 passes the top and stops at INT32_MAX. Stepping down by
    // INT32_MIN means adding 2147483648, one more than fits, so it also stops at INT32_MAX. A
    // negative increment turns the arrows round: up from 50 by -20 gives 30.
    int32_t Min, Max, Value, Increment;
    UINT Key;
    int32_t Expected;
  } cases[] = {
      {INT32_MIN, INT32_MAX, INT32_MAX - 1, 10, VK_UP, INT32_MAX},
      {INT32_MIN, INT32_MAX, INT32_MIN + 1, 10, VK_DOWN, INT32_MIN},
      {INT32_MIN, INT32_MAX, 0, INT32_MIN, VK_DOWN, INT32_MAX},
      {0, 100, 50, -20, VK_UP, 30},
  };
  for (const Case& c : cases) {
    // Limits go in before the value, otherwise the previous row's range would clamp the new start.
    s->SetMinValue(c.Min);
    s->SetMaxValue(c.Max);
    s->SetValue(c.Value);
    s->SetIncrement(c.Increment);
    s->FocusKeyDown(nullptr, WM_KEYDOWN, WORD(c.Key));
    s->FocusKeyDown(nullptr, WM_KEYUP, WORD(c.Key));
    EXPECT_EQ(s->GetValue(), c.Expected) << c.Value << " by " << c.Increment;
  }
}

TEST_F(SpinButton, HoldingAPartRepeatsUntilTheLimit) {
  TCustomForm* form = NewForm(100, 100);
  TZelSpinButton* s = NewSpin(form, 10, 10, 30, 40);
  // Far above what a second of repeating can reach, so that the limit does not end the first hold.
  s->SetMaxValue(1000);
  int ups = 0;
  s->OnUpClick = [&](TObject*) { ++ups; };
  form->Show();
  Pump();
  HWND w = s->GetHandle();
  const TPoint up = Centre(s->GetUpButton());
  ClickAt(w, up.x, up.y);
  EXPECT_EQ(ups, 1) << "a short press steps once, on release";
  EXPECT_EQ(s->GetValue(), 1);

  ups = 0;
  Press(w, up.x, up.y);
  // Messages have to be pumped while the button is held, since the repeat timer is served by this
  // thread's message loop.
  PumpFor(1000);

  // Taken before the release, which adds a step of its own and would blur the count of timer
  // steps.
  const int held = ups;
  Release(w, up.x, up.y);
  // One at 400 ms, then every 50 ms: about 12 in a second; the machine is shared.
  EXPECT_GE(held, 4);
  // Ticks at 400, 450 and so on up to 1000 ms make 13 at most, so 14 leaves room for one more. The
  // low bound is wide because a busy machine delivers fewer.
  EXPECT_LE(held, 14);
  EXPECT_EQ(ups, held + 1) << "and one on release";
  EXPECT_EQ(s->GetUpButton()->GetRepeatTimer(), nullptr) << "the timer goes on release";

  // Near the top the part is disabled and the repeating ends.
  s->SetMaxValue(s->GetValue() + 3);
  // Three steps are left. They are due at about 400, 450 and 500 ms, well inside the 900 ms of
  // pumping.
  Press(w, up.x, up.y);
  PumpFor(900);
  EXPECT_EQ(s->GetValue(), s->GetMaxValue());
  EXPECT_FALSE(s->GetUpButton()->GetEnabled());
  // Disabling the part in mid-press must also give up the mouse capture, or later mouse input
  // would still go to a dead button.
  EXPECT_NE(GetCaptureControl(), s->GetUpButton());
  Release(w, up.x, up.y);
}

// The value moves by range * pixels / 100 from where the drag began, and up or left raises it.
// With a range of 1000, 50 pixels up from 10 gives 10 + 500 = 510, and 30 down from 600 gives 600
// - 300 = 300. The last row asks for three times INT32_MAX and has to clamp.
TEST_F(SpinButton, DraggingTheMiddlePartSpansTheRangeIn100Pixels) {
  TCustomForm* form = NewForm(200, 200);
  struct Case {
    TZelOrientation Orientation;
    int32_t Max, Start, DX, DY, Expected;
  } cases[] = {
      {orVertical, 100, 10, 0, -50, 60},   {orVertical, 1000, 10, 0, -50, 510},
      {orVertical, 1000, 600, 0, 30, 300}, {orHorizontal, 100, 0, -50, 0, 50},
      {orVertical, INT32_MAX, 0, 0, -300, INT32_MAX},
  };
  for (const Case& c : cases) {
    TZelSpinButton* s = NewSpin(form, 50, 50, 40, 60);
    s->SetOrientation(c.Orientation);
    s->SetMiddleButton(true);
    // The maximum goes before the start value: 600 would otherwise be cut to the default of 100.
    s->SetMaxValue(c.Max);
    s->SetValue(c.Start);
    form->Show();
    Pump();
    HWND w = s->GetHandle();
    const TPoint m = Centre(s->GetMiddlePart());
    Press(w, m.x, m.y);
    // The drag ends outside the 40 x 60 window, for example near y = 30 - 50 = -20, so negative
    // coordinates have to work.
    MoveHeld(w, m.x + c.DX, m.y + c.DY);
    Release(w, m.x + c.DX, m.y + c.DY);
    EXPECT_EQ(s->GetValue(), c.Expected) << c.Max << " " << c.DX << "," << c.DY;
    s->Free();
  }
}

// A window procedure put over the edit's after the spin button's hook.
WNDPROC laterOld = nullptr;
// Kept at file level because a window procedure is a plain function pointer and cannot capture a
// test's locals.
int laterCalls = 0;
// Counts the message and passes it on, so whatever procedure lies below still sees everything.
LRESULT CALLBACK LaterSubclass(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ++laterCalls;
  return CallWindowProcA(laterOld, w, msg, wp, lp);
}

TEST_F(SpinButton, AHookedEditsArrowsStepTheValueAlsoAfterItsWindowIsMadeAgain) {
  std::vector<std::string> boxes;
  // The handler stands in for the real message box, which would block the test, and refers to the
  // local boxes. It is therefore put back before the test returns.
  TMessageBoxHandler old = SetMessageBoxHandler([&](const std::string& text, const std::string&, UINT flags) {
    boxes.push_back(text);
    EXPECT_EQ(flags, UINT(MB_ICONERROR | MB_OK));
    return IDOK;
  });
  {
    // The inner block keeps all controls' lives within the time the handler is installed.
    TCustomForm* form = NewForm(200, 100);
    auto* edit = NewObject<TEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 80, 24);
    edit->SetText("text");
    TZelSpinButton* s = NewSpin(form, 100, 10, 21, 28);
    TZelSpinButton* second = NewSpin(form, 130, 10, 21, 28);
    form->Show();
    Pump();
    s->SetFocusControl(edit);
    ASSERT_NE(HookedEditList, nullptr);
    // An edit can serve one spin button at a time. The second attempt is refused with a message
    // and leaves its FocusControl null.
    second->SetFocusControl(edit);
    EXPECT_EQ(second->GetFocusControl(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Control is already Hooked");

    auto key = [&](WORD k) {
      // SendMessage runs the hook before it returns, so the value can be checked at once. The
      // key-up's lParam has the top two bits set, as a real key release does.
      SendMessageA(edit->GetHandle(), WM_KEYDOWN, k, 1);
      SendMessageA(edit->GetHandle(), WM_KEYUP, k, 0xC0000001);
    };
    key(VK_UP);
    key(VK_UP);
    key(VK_DOWN);
    // Two up and one down from 0 leave 1. The edit's text staying the same shows that the spin
    // button does not write into it.
    EXPECT_EQ(s->GetValue(), 1);
    EXPECT_EQ(edit->GetText(), "text");

    // A new window for the edit is hooked again.
    HWND before = edit->GetHandle();
    // The old window takes its subclassed procedure with it, so the hook has to be set anew on the
    // new handle. HandleNeeded makes sure that there is one.
    edit->RecreateWnd();
    edit->HandleNeeded();
    Pump();
    EXPECT_NE(edit->GetHandle(), before);
    key(VK_UP);
    EXPECT_EQ(s->GetValue(), 2) << "after the window was made again";

    // A later subclasser is not cut off when the hook goes: keys then reach the edit.
    laterOld = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit->GetHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LaterSubclass)));
    // Simply writing the saved procedure back would remove LaterSubclass too. The hook has to step
    // aside and leave the top procedure in place, as the last check of this part confirms.
    s->SetFocusControl(nullptr);
    EXPECT_EQ(HookedEditList, nullptr);
    laterCalls = 0;
    key(VK_UP);
    EXPECT_GT(laterCalls, 0);
    EXPECT_EQ(s->GetValue(), 2) << "unhooked";
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit->GetHandle(), GWLP_WNDPROC)), &LaterSubclass);

    // The second spin may hook it now; freeing the edit lets go of the hook.
    second->SetFocusControl(edit);
    EXPECT_EQ(second->GetFocusControl(), edit);
    key(VK_UP);
    EXPECT_EQ(second->GetValue(), 1);
    // The edit goes before the spin button that points to it, so the spin button has to drop its
    // reference and the global list has to become empty.
    edit->Free();
    EXPECT_EQ(second->GetFocusControl(), nullptr);
    EXPECT_EQ(HookedEditList, nullptr);
    // Destroys the form while the message box handler is still in place.
    FForms.clear();
  }
  SetMessageBoxHandler(old);
}

}  // namespace
