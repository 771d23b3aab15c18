// The oscilloscope under real mouse input: the selection dragged with the right button,
// the info box under the left one, and what ends them when the buttons never come up;
// and frames from another thread while the main thread works on the scopes.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/MouseInput.h"
#include "../support/Watchdog.h"
#include "OscopeSupport.h"
#include "displays/ZelOscope.h"

namespace {

using testsupport::DibSurface;
using testsupport::Frames16;
using testsupport::PumpFor;
using testsupport::TScopeForm;

// The button calls in these tests pass only a flag, so a press or release acts where the last
// MoveTo left the pointer; moving first is what aims it.
void Send(DWORD Flags, int ScreenX = 0, int ScreenY = 0) { testsupport::SendMouse(Flags, ScreenX, ScreenY); }

// A shown 185 x 185 scope at (10, 10) of a form at (40, 40): plot column c and row r lie
// at screen (50 + c, 50 + r).
struct TMouseRig : TScopeForm {
  // Every span the scope reports, in order of arrival, so a test can check both the values and how
  // often an event came.
  std::vector<std::pair<int, int>> Selecting, Ended;
  // The handlers go in before the form is shown, and the wave format before the first frame. The
  // 185 sample frames give one for each plot column.
  TMouseRig() {
    Scope->SetUseSelection(true);
    Scope->OnSelecting = [this](TObject*, int32_t A, int32_t B) { Selecting.emplace_back(A, B); };
    Scope->OnSelectEnd = [this](TObject*, int32_t A, int32_t B) { Ended.emplace_back(A, B); };
    UseMainWindowFormat();
    Show();
    const auto sine = testsupport::Sine16(185, 1000, 16384);
    Scope->ProcessFrame(sine.data());
  }
  // This body runs before the base's members are destroyed, so the releases are sent while the
  // form still exists. It leaves Scope alone, which a test may have deleted by then.
  ~TMouseRig() {
    // Whatever a failed case left pressed.
    Send(MOUSEEVENTF_LEFTUP);
    Send(MOUSEEVENTF_RIGHTUP);
    // The clip rectangle belongs to the whole desktop and would otherwise hold the pointer in the
    // next test as well.
    ClipCursor(nullptr);
  }
  // The 50 is the form's 40 plus the scope's 10; with no border and no bevel nothing else is
  // added. Columns below 0 or above 184 are allowed and point outside the plot.
  void MoveTo(int Column, int Row = 90) { Send(MOUSEEVENTF_MOVE, 50 + Column, 50 + Row); }
  // From decides what the drag does: near an edge of the span it takes that edge, inside it moves
  // the span, elsewhere it starts a new one.
  void RightDrag(int From, int To) {
    MoveTo(From);
    Send(MOUSEEVENTF_RIGHTDOWN);
    MoveTo(To);
    Send(MOUSEEVENTF_RIGHTUP);
  }
};

std::pair<int, int> Span(TZelOscope* S) { return {S->GetSelStart(), S->GetSelEnd()}; }
using P = std::pair<int, int>;

// Each drag starts from the span the one before it left: 50..80, then 40..80, 40..100 and 20..40.
TEST(ZelOscopeMouse, TheRightButtonSelectsMovesAndClearsASpan) {
  TMouseRig r;
  // A new span from 50 to 80.
  r.RightDrag(50, 80);
  EXPECT_EQ(Span(r.Scope), P(50, 80));
  // At least three reports: the empty span (-1, -1), the one column wide start (50, 51) at the
  // press, and the drag. Only the last is fixed beyond those, since one move may be reported more
  // than once.
  ASSERT_GE(r.Selecting.size(), 3u);
  EXPECT_EQ(r.Selecting[0], P(-1, -1));
  EXPECT_EQ(r.Selecting[1], P(50, 51));
  EXPECT_EQ(r.Selecting.back(), P(50, 80));
  EXPECT_EQ(r.Ended, std::vector<P>{P(50, 80)});
  // Each edge.
  r.RightDrag(49, 40);
  EXPECT_EQ(Span(r.Scope), P(40, 80)) << "the start edge";
  r.RightDrag(82, 100);
  EXPECT_EQ(Span(r.Scope), P(40, 100)) << "the end edge";
  // The end edge is carried over the start at 40, so the old start becomes the end and the span
  // stays in ascending order.
  r.RightDrag(101, 20);
  EXPECT_EQ(Span(r.Scope), P(20, 40)) << "dragged past the other edge";
  // The span moved, held inside the plot at both ends.
  r.Scope->SetSelection(40, 100, false);
  // Column 70 is 30 columns right of the start. Moving to 250 would give 220..280, which is held
  // at 124..184: the last column is 184 and the width stays 60.
  r.MoveTo(70);
  Send(MOUSEEVENTF_RIGHTDOWN);
  EXPECT_EQ(r.Scope->GetCursor(), 2004);
  r.MoveTo(250);
  EXPECT_EQ(Span(r.Scope), P(124, 184));
  r.MoveTo(-30);
  EXPECT_EQ(Span(r.Scope), P(0, 60));
  // The pointer is again 30 columns right of the start, as at the press: 50 - 30 = 20. An anchor
  // left at -30 would shift the span by 80 columns instead, to 80..140.
  r.MoveTo(50);
  EXPECT_EQ(Span(r.Scope), P(20, 80)) << "the anchor moved with the span";
  Send(MOUSEEVENTF_RIGHTUP);
  EXPECT_EQ(r.Ended.back(), P(20, 80));
  // A click of one column clears it.
  r.Ended.clear();
  r.MoveTo(150);
  Send(MOUSEEVENTF_RIGHTDOWN);
  Send(MOUSEEVENTF_RIGHTUP);
  EXPECT_EQ(Span(r.Scope), P(-1, -1));
  EXPECT_EQ(r.Ended, std::vector<P>{P(-1, -1)});
  EXPECT_FALSE(r.Scope->GetSelecting());
}

TEST(ZelOscopeMouse, CursorsShowWhatADragWouldDoAndLockedStopsIt) {
  TMouseRig r;
  r.Scope->SetSelection(20, 60, false);
  // With the span at 20..60, columns 19, 58 and 61 are within two columns of an edge, 30 and 40
  // well inside, 100 and 120 well outside. Neighbouring rows expect different cursors, so one left
  // over from the row before cannot pass.
  struct TCase {
    int Column;
    TCursor Cursor;
  } cases[] = {{19, crSizeWE}, {40, 2003}, {61, crSizeWE}, {120, crCross}, {58, crSizeWE}, {30, 2003}, {100, crCross}};
  for (const TCase& c : cases) {
    r.MoveTo(c.Column);
    EXPECT_EQ(r.Scope->GetCursor(), c.Cursor) << c.Column;
  }
  r.Scope->SetLocked(true);
  // The same column showed 2003 a moment ago, so the cross comes from the lock alone.
  r.MoveTo(40);
  EXPECT_EQ(r.Scope->GetCursor(), crCross);
  r.RightDrag(100, 150);
  EXPECT_EQ(Span(r.Scope), P(20, 60));
  // This also shows that SetSelection with false as its last argument reported no end.
  EXPECT_TRUE(r.Ended.empty());
  // Unlocked first, so that only the disabled selection can stop the next drag. The span set
  // earlier stays readable while selection is off.
  r.Scope->SetLocked(false);
  r.Scope->SetUseSelection(false);
  r.RightDrag(100, 150);
  EXPECT_EQ(Span(r.Scope), P(20, 60));
}

RECT Clip() { return testsupport::CursorClip(); }
bool Unclipped() { return testsupport::CursorUnclipped(); }

TEST(ZelOscopeMouse, TheInfoBoxShowsUnderTheLeftButtonAndLeavesNothingBehind) {
  TMouseRig r;
  r.Scope->SetShowHint(true);
  // The canvas before the box appears, stored row by row: pixel (x, y) is at y * 185 + x.
  std::vector<uint32_t> before;
  for (int y = 0; y < 185; ++y)
    for (int x = 0; x < 185; ++x) before.push_back(r.CanvasPixel(x, y));
  // Returns the number of pixels that differ from the stored canvas, so 0 means unchanged.
  const auto canvasUnchanged = [&] {
    int changed = 0;
    for (int y = 0; y < 185; ++y)
      for (int x = 0; x < 185; ++x) changed += r.CanvasPixel(x, y) != before[size_t(y) * 185 + x];
    return changed;
  };
  const uint32_t black = r.PixelOf(clBlack), white = r.PixelOf(clWhite);
  r.MoveTo(60, 50);
  Send(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(r.Scope->GetInfoActive());
  // A RECT's right and bottom lie just outside it: 50 + 185 = 235 covers exactly the plot's 185
  // columns and rows.
  const RECT clip = Clip();
  EXPECT_EQ(clip.left, 50);
  EXPECT_EQ(clip.top, 50);
  EXPECT_EQ(clip.right, 235);
  EXPECT_EQ(clip.bottom, 235);
  EXPECT_FALSE(r.Scope->GetShowHint()) << "no hint over the box";
  // The box: its top left corner 15 rows below the point, framed black, white inside.
  EXPECT_EQ(r.CanvasPixel(60, 65), black);
  EXPECT_EQ(r.CanvasPixel(61, 66), white);
  DibSurface screen(300, 260);
  EXPECT_EQ(r.ScreenPlotPixel(screen, 61, 66), RGB(255, 255, 255));
  // Near the bottom it goes 40 rows up; near the right edge it keeps inside.
  r.MoveTo(20, 175);
  EXPECT_EQ(r.CanvasPixel(20, 150), black);
  EXPECT_EQ(r.CanvasPixel(21, 151), white);
  // The box is pushed left until its frame stands on the last column, 184. Its top is at 20 + 15 =
  // 35, so row 36 crosses the side and the inside.
  r.MoveTo(180, 20);
  EXPECT_EQ(r.CanvasPixel(184, 36), black) << "the right edge of the box";
  EXPECT_EQ(r.CanvasPixel(183, 36), white);
  // Frames are ignored while it is up.
  const auto loud = Frames16(185, 2, [](int) { return 30000; });
  r.Scope->ProcessFrame(loud.data());
  EXPECT_NE(r.Scope->GetSamples()[0], 30000);
  Send(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(r.Scope->GetInfoActive());
  EXPECT_TRUE(Unclipped());
  EXPECT_TRUE(r.Scope->GetShowHint());
  EXPECT_EQ(canvasUnchanged(), 0) << "every patch went back";
  EXPECT_EQ(r.ScreenPlotPixel(screen, 61, 66), RGB(0, 0, 0));

  // ResetDisplay takes it down before it clears the data.
  r.MoveTo(60, 50);
  Send(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(r.Scope->GetInfoActive());
  r.Scope->ResetDisplay();
  EXPECT_FALSE(r.Scope->GetInfoActive());
  EXPECT_TRUE(Unclipped());
  EXPECT_EQ(r.Scope->GetSamples()[0], 0);
  // The button comes up after the box has already gone; this late release must not bring it back.
  Send(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(r.Scope->GetInfoActive());
}

// A scope whose info text is wider than ten "W"s: its box must be saved and put back
// whole wherever it goes.
class TWideInfoScope : public TZelOscope {
 public:
  using TZelOscope::TZelOscope;

 protected:
  std::string InfoText(TPoint) override { return std::string(14, 'W'); }
};

TEST(ZelOscopeMouse, AnInfoBoxWiderThanTenLettersLeavesNothingBehind) {
  TMouseRig r;
  r.Scope->Free();
  // Put into r.Scope so that the rig's pixel helpers read the new scope. Bevel, bounds, format and
  // frame have to be set again because they belonged to the freed one.
  r.Scope = NewObject<TWideInfoScope>(r.Form.get());
  r.Scope->GetBevel()->SetBevelOuter(bvNone);
  r.Scope->SetBounds(10, 10, 185, 185);
  r.Scope->SetParent(r.Form.get());
  r.UseMainWindowFormat();
  PumpFor(30);
  const auto sine = testsupport::Sine16(185, 1000, 16384);
  r.Scope->ProcessFrame(sine.data());
  std::vector<uint32_t> before;
  for (int y = 0; y < 185; ++y)
    for (int x = 0; x < 185; ++x) before.push_back(r.CanvasPixel(x, y));
  const uint32_t black = r.PixelOf(clBlack);
  r.MoveTo(10, 20);
  Send(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(r.Scope->GetInfoActive());
  int right = -1;
  for (int x = 10; x < 185; ++x)
    if (r.CanvasPixel(x, 35) == black) right = x;
  EXPECT_GT(right - 10, 10 * 11 + 4) << "the box is wider than ten letters' patch";
  // Step it down and across, each box partly over the last.
  for (int step = 1; step <= 6; ++step) r.MoveTo(10 + step * 3, 20 + step * 9);
  Send(MOUSEEVENTF_LEFTUP);
  ASSERT_FALSE(r.Scope->GetInfoActive());
  int changed = 0;
  for (int y = 0; y < 185; ++y)
    for (int x = 0; x < 185; ++x) changed += r.CanvasPixel(x, y) != before[size_t(y) * 185 + x];
  EXPECT_EQ(changed, 0) << "every patch went back whole";
}

TEST(ZelOscopeMouse, WhatTakesTheMouseAwayEndsTheBoxAndTheDrag) {
  struct TCase {
    const char* Name;
    void (*Interrupt)(TMouseRig& R);
    // True when Interrupt leaves R.Scope dangling; the checks that would read the scope are then
    // skipped.
    bool Freed;
  } cases[] = {
      {"capture lost", [](TMouseRig&) { ReleaseCapture(); }, false},
      {"hidden", [](TMouseRig& R) { R.Scope->Hide(); }, false},
      {"disabled", [](TMouseRig& R) { R.Scope->SetEnabled(false); }, false},
      {"freed", [](TMouseRig& R) { delete R.Scope; }, true},
  };
  // Each case gets two rigs in blocks of their own, one for the box and one for the drag, so the
  // first is torn down before the second is built.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      TMouseRig r;
      r.MoveTo(60, 50);
      Send(MOUSEEVENTF_LEFTDOWN);
      ASSERT_TRUE(r.Scope->GetInfoActive());
      ASSERT_FALSE(Unclipped());
      c.Interrupt(r);
      EXPECT_TRUE(Unclipped()) << "the cursor is free again";
      if (!c.Freed) {
        EXPECT_FALSE(r.Scope->GetInfoActive());
      }
      Send(MOUSEEVENTF_LEFTUP);
    }
    {
      TMouseRig r;
      r.MoveTo(50);
      Send(MOUSEEVENTF_RIGHTDOWN);
      r.MoveTo(80);
      ASSERT_TRUE(r.Scope->GetSelecting());
      TZelOscope* scope = r.Scope;
      c.Interrupt(r);
      if (c.Freed) {
        // With the scope gone, what can still be checked is that no window of this thread holds
        // the mouse capture.
        EXPECT_EQ(GetCapture(), nullptr);
        Send(MOUSEEVENTF_RIGHTUP);
        continue;
      }
      EXPECT_FALSE(scope->GetSelecting());
      EXPECT_EQ(r.Ended, std::vector<P>{P(50, 80)}) << "ended as a release would";
      Send(MOUSEEVENTF_RIGHTUP);
      // Plain moves no longer drag, and a new span starts.
      scope->Show();
      scope->SetEnabled(true);
      PumpFor(50);
      r.MoveTo(120);
      EXPECT_EQ(Span(scope), P(50, 80));
      r.RightDrag(100, 130);
      EXPECT_EQ(Span(scope), P(100, 130));
    }
  }
}

TEST(ZelOscopeMouse, FramesFromAnotherThreadWhileTheMainThreadWorksOnTheScopes) {
  testsupport::TWatchdog watchdog(60000);
  watchdog.Start(0);
  TScopeForm f;
  f.UseMainWindowFormat();
  f.Scope->SetKind(okConLines);
  f.Show();
  auto* scroller = NewObject<TZelOscope>(f.Form.get());
  scroller->SetBounds(200, 10, 90, 60);
  scroller->SetParent(f.Form.get());
  scroller->SetScroll(true);
  scroller->SetFFTLength(64);
  const WAVEFORMATEX format = testsupport::Pcm(16, 2, 44100);
  scroller->ApplyWaveFormat(&format);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0}, failures{0};
  // The worker reads this one buffer while the scope's width runs from 150 to 189 columns, so it
  // is far longer than the widest plot.
  const auto sine = testsupport::Sine16(4000, 1000, 16384);
  std::thread worker([&] {
    while (!stop) {
      try {
        f.Scope->ProcessFrame(sine.data());
        scroller->ProcessFrame(sine.data());
        ++frames;
      } catch (...) {
        ++failures;
      }
    }
  });
  std::vector<TZelOscope*> extra;
  for (int round = 0; round < 60; ++round) {
    f.Scope->SetBounds(10, 10, 150 + round % 40, 150 + round % 30);
    scroller->SetAccelerate(round % 2 == 0);
    // Twenty scopes are made over the 60 rounds and twelve deleted, oldest first. The worker feeds
    // only f.Scope and scroller, so no frame is sent to a deleted one.
    if (round % 3 == 0) {
      auto* s = NewObject<TZelOscope>(f.Form.get());
      s->SetBounds(200, 100 + (round % 9) * 10, 60, 40);
      s->SetScroll(true);
      s->SetParent(f.Form.get());
      extra.push_back(s);
    }
    if (round % 5 == 4 && !extra.empty()) {
      delete extra.front();
      extra.erase(extra.begin());
    }
    f.Form->Repaint();
    PumpFor(10);
  }
  // The worker uses f, scroller and sine by reference, so it must be joined before they go out of
  // scope.
  stop = true;
  worker.join();
  EXPECT_EQ(failures, 0);
  EXPECT_GT(frames, 20);
}

}  // namespace
