// Drag and drop with the real mouse and keyboard (SendInput) between windowed and
// graphic controls. These tests move the mouse, so they run alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"

namespace {

using Lines = std::vector<std::string>;

// Synthetic input reaches the queue a little after SendInput returns, so one ProcessMessages call
// could find it empty. Eight rounds with 5 ms pauses give late messages, and those that handlers
// post in turn, about 40 ms to be handled.
void Pump() {
  for (int i = 0; i < 8; ++i) {
    Application->ProcessMessages();
    Sleep(5);
  }
}

// Absolute mouse input runs from 0 to 65535 across the primary screen, so pixels are scaled, with
// half the screen size added to round to nearest. On a 1920-wide screen x = 110 becomes (7208850 +
// 960) / 1919 = 3757. Without the move flag Screen is ignored and the button event lands wherever
// the cursor already is. Handlers have had time to run on return, since this pumps.
void SendMouse(DWORD Flags, TPoint Screen = {}) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = Flags;
  if (Flags & MOUSEEVENTF_MOVE) {
    in.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = LONG((Screen.x * 65535 + GetSystemMetrics(SM_CXSCREEN) / 2) / (GetSystemMetrics(SM_CXSCREEN) - 1));
    in.mi.dy = LONG((Screen.y * 65535 + GetSystemMetrics(SM_CYSCREEN) / 2) / (GetSystemMetrics(SM_CYSCREEN) - 1));
  }
  SendInput(1, &in, sizeof in);
  Pump();
}

// Moves in small steps, as a hand would.
void MoveTo(TPoint From, TPoint To) {
  // Multiplying before dividing keeps truncation from adding up: from x 40 to 160 the stops are
  // 60, 80, 100 and so on, and i = 6 lands exactly on To.
  for (int i = 1; i <= 6; ++i)
    SendMouse(MOUSEEVENTF_MOVE, Point(From.x + (To.x - From.x) * i / 6, From.y + (To.y - From.y) * i / 6));
  // One more small move while already over To makes a move follow the enter. It stays inside the
  // control, since Centre is 30 pixels in and the narrowest control is 60 wide.
  SendMouse(MOUSEEVENTF_MOVE, Point(To.x + 3, To.y + 3));
}

// Key down and key up go in one SendInput call, so nothing else gets between them and Escape isn't
// left held for the next case.
void Escape() {
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
  Pump();
}

class TSpot : public TGraphicControl {
  DECLARE_CLASS(TSpot, TGraphicControl)
  explicit TSpot(TComponent* AOwner) : TGraphicControl(AOwner) { FControlStyle.Include(csOpaque); }

 protected:
  void Paint() override {
    GetCanvas()->GetBrush()->SetColor(clRed);
    GetCanvas()->FillRect(GetClientRect());
  }
};
IMPLEMENT_CLASS(TSpot, TGraphicControl)

class DragDrop : public ::testing::Test {
 protected:
  // The cursor is saved before anything moves it, and the form is shown last, once the controls
  // and their handlers are in place.
  void SetUp() override {
    GetCursorPos(&FCursor);
    InitApplication();
    InitClassLib();
    FForm.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    FForm->SetBounds(80, 80, 460, 260);
    Source = Add<TPanel>("Source", 10, 10, 100, 80);
    Taker = Add<TPanel>("Taker", 130, 10, 100, 80);
    Refuser = Add<TPanel>("Refuser", 250, 10, 100, 80);
    SpotSource = Add<TSpot>("SpotSource", 10, 120, 60, 60);
    SpotTaker = Add<TSpot>("SpotTaker", 130, 120, 60, 60);
    for (TControl* c : {Source, SpotSource}) {
      c->SetDragMode(dmAutomatic);
      c->SetDragCursor(crHandPoint);  // told apart from the arrow
    }
    for (TControl* c : {Taker, Refuser, SpotTaker}) {
      const bool accept = c != Refuser;
      // The state is noted before the answer is given, so the refuser records its enter, move and
      // leave too. The accept flag is captured by value because it is local to one turn of the
      // loop.
      c->OnDragOver = [this, accept](TObject* Sender, TObject* From, int, int, TDragState State, bool& Accept) {
        // Indexed by the value of State, so the order of these words must follow the order of
        // TDragState.
        static const char* const states[] = {"enter", "leave", "move"};
        Note(Sender, std::string(states[State]) + " from " + Name(From));
        Accept = accept;
      };
      c->OnDragDrop = [this](TObject* Sender, TObject* From, int, int) { Note(Sender, "drop of " + Name(From)); };
    }
    FForm->Show();
    // Keyboard input goes to the foreground window; without this the Escape case could send its
    // key elsewhere.
    SetForegroundWindow(FForm->GetHandle());
    FForm->Update();
    Pump();
  }
  // A test that ended early may leave the button down, so it is released first. The form is still
  // alive here, because members are destroyed after TearDown, and the handlers run by this pumping
  // can use it.
  void TearDown() override {
    SendMouse(MOUSEEVENTF_LEFTUP);
    SetCursorPos(FCursor.x, FCursor.y);
  }

  // The form is both owner and parent, so the fixture keeps bare pointers and frees nothing but
  // FForm. Each control gets the source handlers, whether or not it is ever dragged.
  template <class T>
  T* Add(const char* ComponentName, int Left, int Top, int Width, int Height) {
    auto* c = NewObject<T>(FForm.get());
    c->SetName(ComponentName);
    c->SetBounds(Left, Top, Width, Height);
    c->SetParent(FForm.get());
    c->OnStartDrag = [this](TObject* Sender) { Note(Sender, "start"); };
    c->OnEndDrag = [this](TObject* Sender, TObject* Target, int, int) { Note(Sender, "end on " + Name(Target)); };
    c->OnClick = [this](TObject* Sender) { Note(Sender, "click"); };
    return c;
  }
  // A null target, as when a drag is refused or cancelled, reads "none". The cast is unchecked, so
  // only components may be passed.
  static std::string Name(TObject* Object) {
    return Object ? static_cast<TComponent*>(Object)->GetName() : std::string("none");
  }
  void Note(TObject* Sender, const std::string& What) {
    std::string line = Name(Sender) + ": " + What;
    // Moves repeat while the mouse goes on; one is enough to tell.
    if (Events.empty() || Events.back() != line) Events.push_back(line);
  }
  // This is the exact middle of the 60 by 60 spots and merely a point well inside the 100 by 80
  // panels. The result is in screen coordinates, as SendMouse expects.
  TPoint Centre(TControl* c) { return FForm->ClientToScreen(Point(c->GetLeft() + 30, c->GetTop() + 30)); }

  POINT FCursor{};
  TOwned<TForm> FForm;
  TControl *Source, *Taker, *Refuser, *SpotSource, *SpotTaker;
  Lines Events;
};

TEST_F(DragDrop, EventsOfSourceAndTargetAndTheCursor) {
  // Cursors are compared by handle; the system arrow is a shared one, so loading it again gives
  // the same handle.
  const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW), hand = Screen->GetCursors(crHandPoint);
  struct Case {
    const char* Name;
    TControl* From;
    TControl* To;
    bool Manual;
    bool EscapeFirst;
    Lines Expected;
    HCURSOR CursorOver;  // while over To, before the release
  } cases[] = {
      {"dropped on a taker", Source, Taker, false, false,
       {"Source: start", "Taker: enter from Source", "Taker: move from Source", "Taker: drop of Source",
        "Source: end on Taker"},
       hand},
      {"released over a refuser", Source, Refuser, false, false,
       {"Source: start", "Refuser: enter from Source", "Refuser: move from Source", "Refuser: leave from Source",
        "Source: end on none"},
       Screen->GetCursors(crNoDrop)},
      {"Escape over a taker", Source, Taker, false, true,
       {"Source: start", "Taker: enter from Source", "Taker: move from Source", "Taker: leave from Source",
        "Source: end on none"},
       hand},
      {"graphic source", SpotSource, Taker, false, false,
       {"SpotSource: start", "Taker: enter from SpotSource", "Taker: move from SpotSource",
        "Taker: drop of SpotSource", "SpotSource: end on Taker"},
       hand},
      {"graphic target", Source, SpotTaker, false, false,
       {"Source: start", "SpotTaker: enter from Source", "SpotTaker: move from Source",
        "SpotTaker: drop of Source", "Source: end on SpotTaker"},
       hand},
      {"manual mode moves nothing", Source, Taker, true, false, {}, arrow},
  };
  for (const Case& c : cases) {
    Events.clear();
    Sleep(GetDoubleClickTime() + 50);  // a press, not the second of a double click
    c.From->SetDragMode(c.Manual ? dmManual : dmAutomatic);
    SendMouse(MOUSEEVENTF_MOVE, Centre(c.From));
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    MoveTo(Centre(c.From), Centre(c.To));
    // The cursor and the dragging state have to be read before the button goes up, since the
    // release ends the drag and brings the arrow back.
    EXPECT_EQ(GetCursor(), c.CursorOver) << c.Name;
    EXPECT_EQ(c.From->Dragging(), !c.Manual) << c.Name;
    if (c.EscapeFirst) Escape();
    SendMouse(MOUSEEVENTF_LEFTUP);
    // What the source and the target heard (the way there may cross others).
    Lines seen;
    // Source to Refuser runs from x 40 to 280 in steps of 40, and the stops at 160 and 200 lie on
    // Taker, which notes its own enter and leave. Finding the name at position 0 keeps a line by
    // its sender, and the colon stops a longer name from matching.
    for (const std::string& e : Events)
      if (e.rfind(Name(c.From) + ":", 0) == 0 || e.rfind(Name(c.To) + ":", 0) == 0) seen.push_back(e);
    EXPECT_EQ(seen, c.Expected) << c.Name;
    EXPECT_FALSE(c.From->Dragging()) << c.Name;
    EXPECT_EQ(GetCapture(), nullptr) << c.Name;
    EXPECT_EQ(GetCursor(), arrow) << c.Name;
    c.From->SetDragMode(dmAutomatic);
  }
}

// Source is in automatic mode, so the press alone could begin a drag; one pixel of movement must
// stay under the threshold. Comparing the whole list also proves that no start was noted.
TEST_F(DragDrop, AClickThatHardlyMovesStaysAClick) {
  const TPoint at = Centre(Source);
  SendMouse(MOUSEEVENTF_MOVE, at);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_MOVE, Point(at.x + 1, at.y + 1));
  SendMouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(Events, Lines{"Source: click"});
}

// The cursor is parked over Taker first, because a drag begun in code looks for its target under
// the cursor. No mouse movement follows, which is why neither list holds a move line.
TEST_F(DragDrop, BeginDragInCodeAndEndDrag) {
  SendMouse(MOUSEEVENTF_MOVE, Centre(Taker));
  SpotSource->BeginDrag(true);
  EXPECT_TRUE(SpotSource->Dragging());
  SpotSource->EndDrag(true);
  EXPECT_EQ(Events, (Lines{"SpotSource: start", "Taker: enter from SpotSource", "Taker: drop of SpotSource",
                           "SpotSource: end on Taker"}));
  // A lost capture cancels.
  Events.clear();
  // The cursor still rests on Taker, so the new drag enters it at once. Taking the capture away
  // must then end like Escape does, with a leave and no target.
  Source->BeginDrag(true);
  ReleaseCapture();
  Pump();
  EXPECT_FALSE(Source->Dragging());
  EXPECT_EQ(Events, (Lines{"Source: start", "Taker: enter from Source", "Taker: leave from Source",
                           "Source: end on none"}));
}

}  // namespace
