// The slider on a real form: the logarithmic mapping, ranges, the shared bitmaps, keys,
// clicks and drags by real messages, the thumb's place and dither by pixel probes, the
// scale band, a track no longer than its thumb, repainting only when the thumb moves,
// and the process's blink timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ControlsFixture.h"
#include "classlib/FormReader.h"
#include "controls/ZelBCache.h"
#include "controls/ZelSlider.h"

namespace {

using namespace ctltest;

// Tests of values and sharing make sliders on a form that is never shown; the others use NewSlider
// and probe snapshots of the form, where the slider's own coordinates are shifted by 10.
class Slider : public ControlsTest {
 protected:
  // A shown 200 x 40 slider at (10, 10) with a red thumb on a white face.
  TZelSlider* NewSlider(int W = 200, int H = 40) {
    // The minimum size leaves bare form around the slider, which the pointer test needs for its
    // points outside.
    TCustomForm* form = NewForm(std::max(W + 40, 260), std::max(H + 40, 200));
    auto* s = NewObject<TZelSlider>(form);
    s->SetParent(form);
    s->SetBounds(10, 10, W, H);
    s->SetThumbColor(clRed);
    s->SetColor(clWhite);
    // Keeps focus effects out of the pixels being probed; the blink test turns them on itself.
    s->SetFocusAction(faNone);
    form->Show();
    Pump();
    FForm = form;
    return s;
  }
  // The columns (horizontal) or rows of red in a snapshot of the slider's client area.
  std::pair<int, int> RedSpan(TZelSlider* S, bool Columns) {
    Pump();
    TOwned<TBitmap> shot = Snapshot(FForm);
    int first = -1, last = -1;
    const int n = Columns ? S->GetWidth() : S->GetHeight();
    for (int i = 0; i < n; ++i) {
      bool red = false;
      for (int j = 0; j < (Columns ? S->GetHeight() : S->GetWidth()) && !red; ++j)
        red = At(shot.get(), 10 + (Columns ? i : j), 10 + (Columns ? j : i)) == clRed;
      if (red) {
        if (first < 0) first = i;
        last = i;
      }
    }
    return {first, last};
  }
  TCustomForm* FForm = nullptr;
};

TEST_F(Slider, MapsPositionsLogarithmicallyAndKeepsItsRange) {
  TCustomForm* form = NewForm(300, 100);
  auto* s = NewObject<TZelSlider>(form);
  s->SetMaxValue(100);
  s->SetLogarithmic(true);
  struct Case {
    // Written goes to SetPosition, Stored is the linear place on the track, and Read is what
    // GetPosition converts back. The rows fit 100 * (1 + 20 * log10(Written / 100) / 24), rounded
    // and held within the range: 10 gives 16.7, stored as 17; 50 gives 74.9, stored as 75; 5 falls
    // below zero and is stored as 0.
    int32_t Written, Stored, Read;
  } table[] = {{100, 100, 100}, {10, 17, 10}, {5, 0, 0}, {0, 0, 0}, {50, 75, 50}, {-7, 0, 0}, {1000, 100, 100}};
  for (const Case& c : table) {
    s->SetPosition(c.Written);
    EXPECT_EQ(s->GetTrackValue(), c.Stored) << c.Written;
    EXPECT_EQ(s->GetPosition(), c.Read) << c.Written;
  }
  // Values outside -96 to -20 are brought to the nearer end.
  s->SetSensitivity(-10);
  EXPECT_EQ(s->GetSensitivity(), -20);
  s->SetSensitivity(-120);
  EXPECT_EQ(s->GetSensitivity(), -96);
  s->SetLogarithmic(false);
  s->SetPosition(30);
  // Lowering the maximum below the position of 30 takes the position down with it.
  s->SetMaxValue(0);
  EXPECT_EQ(s->GetMaxValue(), 1) << "at least MinValue + 1";
  EXPECT_EQ(s->GetPosition(), 1);
  // There is no room for a maximum of MinValue + 1 here, so the minimum gives way by one instead
  // of the sum overflowing.
  s->SetMinValue(INT32_MAX);
  EXPECT_EQ(s->GetMaxValue(), INT32_MAX);
  EXPECT_EQ(s->GetMinValue(), INT32_MAX - 1);
}

// The cache exists only while some slider uses it. Sliders of equal size hold one counted entry, a
// resized one moves to an entry of its own, and the last to go deletes the cache.
TEST_F(Slider, SlidersOfOneSizeShareOneBitmapUntilTheLastGoes) {
  TCustomForm* form = NewForm(300, 100);
  auto* a = NewObject<TZelSlider>(form);
  auto* b = NewObject<TZelSlider>(form);
  ASSERT_NE(BitmapCache, nullptr);
  EXPECT_EQ(a->GetSharedBitmap(), b->GetSharedBitmap());
  EXPECT_EQ(BitmapCache->Entries().size(), 1u);
  auto* c = NewObject<TZelSlider>(form);
  c->SetBounds(0, 0, 30, 120);
  EXPECT_NE(c->GetSharedBitmap(), a->GetSharedBitmap());
  EXPECT_EQ(c->GetOrientation(), orVertical) << "taller than wide";
  EXPECT_EQ(BitmapCache->Entries().size(), 2u);
  c->Free();
  a->Free();
  ASSERT_NE(BitmapCache, nullptr);
  ASSERT_EQ(BitmapCache->Entries().size(), 1u);
  // The entry outlives the slider that first asked for it: a is gone, and b still holds one
  // reference.
  EXPECT_EQ(BitmapCache->Entries()[0].RefCount, 1);
  EXPECT_EQ(b->GetSharedBitmap()->GetWidth(), 200);
  b->Free();
  EXPECT_EQ(BitmapCache, nullptr);
}

TEST_F(Slider, KeysMoveTheValueByLinesPagesAndEnds) {
  TZelSlider* s = NewSlider();
  s->SetMaxValue(100);
  s->SetPosition(50);
  int tracks = 0, ends = 0;
  s->OnTrack = [&](TObject*) { ++tracks; };
  s->OnTrackEnd = [&](TObject*) { ++ends; };
  s->SetFocus();
  HWND w = s->GetHandle();
  // Without this answer, dialog-style keyboard handling would use the arrows to move the focus.
  EXPECT_EQ(SendMessageA(w, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
  struct Key {
    WORD Vk;
    int32_t After;
  } keys[] = {{VK_RIGHT, 51}, {VK_UP, 52}, {VK_LEFT, 51}, {VK_DOWN, 50}, {VK_PRIOR, 55}, {VK_NEXT, 50},
              {VK_END, 100},  {VK_RIGHT, 100}, {VK_PRIOR, 100}, {VK_HOME, 0}, {VK_DOWN, 0}, {VK_NEXT, 0}};
  // A line is 1 and a page is 5 here. Four of the twelve keys push against an end already reached:
  // Right and Page Up at 100, Down and Page Down at 0. These raise neither event, which leaves 8
  // of each.
  for (const Key& k : keys) {
    SendMessageA(w, WM_KEYDOWN, k.Vk, 1);
    SendMessageA(w, WM_KEYUP, k.Vk, 0xC0000001);
    EXPECT_EQ(s->GetPosition(), k.After) << k.Vk;
  }
  EXPECT_EQ(tracks, 8) << "only keys that changed the value track";
  EXPECT_EQ(ends, 8);
  // Vertical: Home goes to the top, which is MaxValue.
  s->SetBounds(10, 10, 40, 150);
  ASSERT_EQ(s->GetOrientation(), orVertical);
  SendMessageA(w, WM_KEYDOWN, VK_HOME, 1);
  EXPECT_EQ(s->GetPosition(), 100);
  SendMessageA(w, WM_KEYDOWN, VK_END, 1);
  EXPECT_EQ(s->GetPosition(), 0);
}

TEST_F(Slider, AClickBesideTheThumbJumpsAndADragFollowsTheMouse) {
  TZelSlider* s = NewSlider();
  s->SetMaxValue(100);
  std::string events;
  s->OnChange = [&](TObject*) { events += 'C'; };
  s->OnTrack = [&](TObject*) { events += 'T'; };
  s->OnTrackEnd = [&](TObject*) { events += 'E'; };
  HWND w = s->GetHandle();
  const TRect track = s->TrackRect();
  // How far the thumb's left edge can travel, which is what the whole range of values maps to.
  const int span = track.right - track.left - s->GetThumbWidth();
  const int y = s->GetThumbRect().top + 5;
  // Three quarters along the track.
  const int x = track.left + s->GetThumbWidth() / 2 + span * 3 / 4;
  Press(w, x, y);
  EXPECT_EQ(s->GetPosition(), 75);
  EXPECT_EQ(events, "CT");
  EXPECT_TRUE(s->Focused());
  Release(w, x, y);
  EXPECT_EQ(events, "CTE");
  Pump();
  // Adding half the divisor rounds the thumb's place to the nearest pixel.
  EXPECT_EQ(s->GetThumbRect().left, track.left + (75 * span + 50) / 100);

  // Drag the thumb a quarter of the track back, past the start, and let go outside.
  events.clear();
  const int tx = s->GetThumbRect().left + 3;
  s->SetHandCursor(true);
  Press(w, tx, y);
  EXPECT_TRUE(s->GetDragging());
  EXPECT_EQ(GetCursor(), Screen->GetCursors(2005)) << "the hand over the dragged thumb";
  EXPECT_EQ(s->GetPosition(), 75) << "a press on the thumb does not jump";
  // A quarter of the travel is 25 of the 100 values, so 75 becomes 50. The move is measured from
  // the point of the press, so the 3 pixels inside the thumb do not matter.
  MoveHeld(w, tx - span / 4, y);
  EXPECT_EQ(s->GetPosition(), 50);
  MoveHeld(w, tx - 2 * span, y + 100);
  // Past the start the value is held at the minimum, and the distance across the track has no
  // effect.
  EXPECT_EQ(s->GetPosition(), 0);
  Release(w, tx - 2 * span, y + 100);
  EXPECT_FALSE(s->GetDragging());
  // With a change reported before its track, as in the click, this reads as T for the press, CT
  // for each of the two moves and E for the release.
  EXPECT_EQ(events, "TCTCTE");
}

TEST_F(Slider, TheRealPointerEntersAndLeavesOnceEachTime) {
  // Wherever an earlier test left the pointer, it must not start over the slider.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  TZelSlider* s = NewSlider();
  std::string events;
  s->OnMouseEnter = [&](TObject*) { events += 'E'; };
  s->OnMouseLeave = [&](TObject*) { events += 'L'; };
  HWND w = FForm->GetHandle();
  // Takes form coordinates and moves the real pointer, then pumps for a while so that the system's
  // mouse messages can arrive. The slider covers x from 10 to 209 and y from 10 to 49.
  auto moveTo = [&](int X, int Y) {
    POINT p{X, Y};
    ClientToScreen(w, &p);
    SetCursorPos(p.x, p.y);
    PumpFor(100);
  };
  moveTo(130, 150);  // on the form, beside the slider
  EXPECT_EQ(events, "");
  moveTo(60, 30);
  EXPECT_EQ(events, "E");
  moveTo(150, 35);  // still over it
  EXPECT_EQ(events, "E");
  moveTo(130, 150);
  EXPECT_EQ(events, "EL");
  // A second visit shows that leaving resets the state, so both events can fire again.
  moveTo(100, 20);
  moveTo(130, 150);
  EXPECT_EQ(events, "ELEL");
}

TEST_F(Slider, TheThumbSitsAtItsValueAndDithersWhenDisabled) {
  TZelSlider* s = NewSlider();
  s->SetMaxValue(100);
  const TRect track = s->TrackRect();
  const int span = track.right - track.left - s->GetThumbWidth();
  for (int v : {0, 50, 100}) {
    s->SetPosition(v);
    const auto [first, last] = RedSpan(s, true);
    // The red face lies inside the thumb's two frames.
    EXPECT_EQ(first, track.left + span * v / 100 + 2) << v;
    // The frames take 2 pixels on each side, so a thumb 23 wide shows 19 red columns, and the
    // inclusive last one is 18 after the first.
    EXPECT_EQ(last, first + s->GetThumbWidth() - 5) << v;
  }
  s->SetDisabledColor(clYellow);
  s->SetEnabled(false);
  Pump();
  TOwned<TBitmap> shot = Snapshot(FForm);
  const TRect t = s->GetThumbRect();
  std::string row;
  // Anything that is not the disabled colour is written as 'r'. Either phase of the pattern
  // passes, since only the alternation matters.
  for (int x = t.left + 2; x < t.left + 8; ++x) row += At(shot.get(), 10 + x, 10 + t.top + 4) == clYellow ? 'y' : 'r';
  EXPECT_TRUE(row == "yryryr" || row == "ryryry") << row;
  // Vertical: the value grows upward.
  s->SetEnabled(true);
  s->SetBounds(10, 10, 40, 150);
  s->SetThumbWidth(23);
  // Set after the slider has become vertical, so the thumb's length along the track is the known
  // 11 used below.
  s->SetThumbHeight(11);
  const TRect vt = s->TrackRect();
  for (int v : {0, 100}) {
    s->SetPosition(v);
    const auto [first, last] = RedSpan(s, false);
    // At the minimum the thumb's lower edge rests on the track's bottom, so its top is 11 higher;
    // the 2 skips the frames.
    EXPECT_EQ(first, v == 0 ? vt.bottom - 11 + 2 : vt.top + 2) << v;
  }
}

TEST_F(Slider, AVisibleScaleDrawsItsTicksBesideTheGroove) {
  TZelSlider* s = NewSlider(200, 60);
  s->GetScale()->SetColor(clBlue);
  // Gives the number of blue pixels and the topmost row holding one, which stays 1000 when there
  // are none.
  auto blue = [&] {
    Pump();
    TOwned<TBitmap> shot = Snapshot(FForm);
    int n = 0, top = 1000;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x)
        if (At(shot.get(), 10 + x, 10 + y) == clBlue) ++n, top = std::min(top, y);
    return std::pair{n, top};
  };
  EXPECT_EQ(blue().first, 0) << "hidden by default";
  s->GetScale()->SetVisible(true);
  const auto [below, belowTop] = blue();
  EXPECT_GT(below, 11) << "eleven ticks and their line";
  EXPECT_GT(belowTop, s->GetThumbRect().top + s->GetThumbHeight() / 2) << "below the thumb's line";
  s->SetScalePosition(spAboveOrLeft);
  const auto [above, aboveTop] = blue();
  // The same count shows that the scale moved as a whole, with nothing left below or cut off.
  EXPECT_EQ(above, below);
  EXPECT_LT(aboveTop, s->GetThumbRect().top + s->GetThumbHeight() / 2);
  s->SetScalePosition(spBoth);
  EXPECT_EQ(blue().first, 2 * below);
}

TEST_F(Slider, ATrackNoLongerThanTheThumbOrAnEmptyRangeStaysAtTheStart) {
  TZelSlider* s = NewSlider(23, 20);
  s->SetMaxValue(100);
  s->SetPosition(50);
  const TRect track = s->TrackRect();
  // The thumb has no travel here, so a place on the track cannot be turned into a value by
  // dividing by it.
  ASSERT_EQ(track.right - track.left, s->GetThumbWidth());
  EXPECT_EQ(s->ValueAtPoint(track.left + 3, 10), 0);
  // The press lands on the thumb: a drag that cannot move it.
  Press(s->GetHandle(), track.left + 3, 10);
  MoveHeld(s->GetHandle(), track.left + 50, 10);
  Release(s->GetHandle(), track.left + 50, 10);
  // The drag must not write back the 0 that the mouse position maps to: the value stays 50 though
  // the thumb is drawn at the start.
  EXPECT_EQ(s->GetPosition(), 50);
  Pump();
  EXPECT_EQ(s->GetThumbRect().left, track.left);
  // An empty range read from a form.
  TCustomForm* form = NewForm(300, 100);
  // The limits come from form text because the MaxValue setter keeps the maximum above the
  // minimum. With equal limits there is no range to divide by, and any point must give 5.
  ReadComponentText(form, "object F: TForm\nobject S: TZelSlider\nLeft = 0\nTop = 0\nWidth = 200\nHeight = 40\n"
                          "MinValue = 5\nMaxValue = 5\nPosition = 5\nend\nend\n");
  auto* read = dynamic_cast<TZelSlider*>(form->FindComponent("S"));
  ASSERT_NE(read, nullptr);
  read->SetParent(form);
  form->Show();
  Pump();
  EXPECT_EQ(read->GetThumbRect().left, read->TrackRect().left);
  EXPECT_EQ(read->ValueAtPoint(150, 20), 5);
}

TEST_F(Slider, RepaintsOnlyWhenTheThumbMoves) {
  TZelSlider* s = NewSlider();
  s->SetMaxValue(100000);
  Pump();
  const int before = s->PaintCount();
  int changes = 0;
  s->OnChange = [&](TObject*) { ++changes; };
  // The thumb travels less than 200 pixels, so 100 of 100000 moves it by under 0.2 pixels, which
  // rounds to no move. OnChange still has to fire for each value.
  for (int v = 1; v <= 100; ++v) s->SetPosition(v);
  Pump();
  EXPECT_EQ(changes, 100);
  EXPECT_EQ(s->PaintCount(), before) << "100 of 100000 is less than a pixel";
  s->SetPosition(50000);
  Pump();
  // Half the range is a visible move, and it costs exactly one paint.
  EXPECT_EQ(s->PaintCount(), before + 1);
}

TEST_F(Slider, TheFocusedSliderOwnsTheOneBlinkTimer) {
  TZelSlider* a = NewSlider();
  auto* b = NewObject<TZelSlider>(FForm);
  b->SetParent(FForm);
  b->SetBounds(10, 55, 100, 20);
  a->SetFocusAction(faAll);
  b->SetFocusAction(faFocusThumb);
  a->SetFocus();
  ASSERT_NE(TZelCustomSlider::BlinkTimer(), nullptr);
  EXPECT_EQ(TZelCustomSlider::BlinkTimer()->GetInterval(), 500);
  // The tick is called directly, so the test need not wait for the 500 ms interval.
  a->BlinkTick();
  EXPECT_TRUE(a->GetBlinkPhase());
  Pump();
  TOwned<TBitmap> shot = Snapshot(FForm);
  const TRect t = a->GetThumbRect();
  int black = 0;
  for (int x = t.left + 2; x < t.left + 8; ++x) black += At(shot.get(), 10 + x, 10 + t.top + 4) == clBlack;
  EXPECT_EQ(black, 3) << "every other pixel black while the phase is on";
  a->BlinkTick();
  EXPECT_FALSE(a->GetBlinkPhase());
  // Losing the focus ends the blink phase of a at once, so it is not left half black, while the
  // timer goes on for b.
  b->SetFocus();
  EXPECT_FALSE(a->GetBlinkPhase());
  ASSERT_NE(TZelCustomSlider::BlinkTimer(), nullptr);
  // A focus rectangle does not blink, so the timer is dropped although b keeps the focus; going
  // back to faFocusThumb starts it again.
  b->SetFocusAction(faFocusRect);
  EXPECT_EQ(TZelCustomSlider::BlinkTimer(), nullptr);
  b->SetFocusAction(faFocusThumb);
  EXPECT_NE(TZelCustomSlider::BlinkTimer(), nullptr);
  // Freed while focused and blinking, when a timer left running would have no slider to serve.
  b->Free();
  EXPECT_EQ(TZelCustomSlider::BlinkTimer(), nullptr) << "the destructor stops it";
}

}  // namespace
