/*
 * An integer spin button built from two auto-repeating arrow parts and an optional middle bar for
 * dragging, plus a window hook that lets a linked edit drive it with the arrow keys. Clicks,
 * repeats, keys and drags all end in SetValue, which clamps, switches off a part at its limit and
 * then reports the change. CalcLayout places the parts and tells them which piece of the focus
 * frame to draw, leaving gaps that Paint fills with lines. A list shared by all spin buttons keeps
 * two of them from hooking the same edit.
 */
#include "ZelSpin.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "classlib/Application.h"
#include "classlib/CallbackGuard.h"
#include "classlib/MessageWindow.h"

// These are the names under which the Orientation property is published further down.
const TEnumType ZelOrientationType{"TZelOrientation", {"orVertical", "orHorizontal"}};

// Null while no edit is hooked: the list is made with the first entry and deleted with the last.
// It holds plain pointers and owns none of the edits.
std::vector<TWinControl*>* HookedEditList = nullptr;

// Takes 64 bits so that callers can add or subtract two 32-bit numbers first: 2147483647 + 1
// arrives as 2147483648 and comes back as Max instead of wrapping to a negative number. The final
// cast cannot lose anything, since V then lies between two 32-bit limits.
int32_t ClampValue(int64_t V, int32_t Min, int32_t Max) {
  if (V < Min) return Min;
  if (V > Max) return Max;
  return int32_t(V);
}

namespace {

// Posted to the spin button when its hooked edit's window went: hook the new one.
constexpr UINT CM_REHOOKEDIT = CM_BASE + 0x100;

void AddHookedEdit(TWinControl* Edit) {
  if (!HookedEditList) HookedEditList = new std::vector<TWinControl*>;
  HookedEditList->push_back(Edit);
}

// Does nothing when there is no list or the edit is not in it, so it can be called without
// checking first.
void RemoveHookedEdit(TWinControl* Edit) {
  if (!HookedEditList) return;
  std::erase(*HookedEditList, Edit);
  if (HookedEditList->empty()) {
    delete HookedEditList;
    HookedEditList = nullptr;
  }
}

bool IsHookedEdit(TWinControl* Edit) {
  return HookedEditList && std::find(HookedEditList->begin(), HookedEditList->end(), Edit) != HookedEditList->end();
}

}  // namespace

// The subclassing of one edit window. Unhooking writes the saved procedure back only
// while ours is the window's; under a later subclasser it passes everything through
// until the window goes, so that nobody is cut off and no freed procedure is called.
class TEditHook {
 public:
  // Touches no window yet; the hook takes effect with Attach.
  explicit TEditHook(TZelCustomSpinButton* Spin) : FSpin(Spin) {}

  // Used for the first window and again for each later one, after WndProc has cleared the fields.
  // The procedure object must exist before it is installed. What comes back is kept in FOld and
  // may be a handle rather than a plain address, so it has to be called through CallWindowProcA,
  // not directly.
  void Attach(HWND Window) {
    FInstance = MakeObjectInstance([this](TMessage& m) { WndProc(m); });
    FWindow = Window;
    FOld = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FInstance)));
  }
  // True before the first Attach as well as after WM_NCDESTROY.
  bool WindowGone() const { return FWindow == nullptr; }

  // The spin button lets go; the hook frees itself now or when its window goes.
  void Release() {
    // Cleared first, for the case where another procedure sits on top and the hook has to stay
    // behind: WndProc then just forwards, and deletes the object at WM_NCDESTROY. The caller must
    // not use the hook after this call, because it may already be gone.
    FSpin = nullptr;
    if (!FWindow) {
      delete this;
      return;
    }
    // The saved procedure is written back before ours is freed, so the window at no time points at
    // a freed one.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(FWindow, GWLP_WNDPROC)) == FInstance) {
      SetWindowLongPtrA(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FOld));
      FreeObjectInstance(FInstance);
      delete this;
    }
  }

 private:
  void WndProc(TMessage& m) {
    TZelCustomSpinButton* spin = FSpin;
    // While either arrow part reports dragging, keys go straight to the edit and do not step the
    // value a second way.
    if (spin && (m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP) && !spin->FUpButton->GetDragging() &&
        !spin->FDownButton->GetDragging()) {
      bool handled = false;
      // Starts from handled = false, so the key goes on to the edit unless FocusKeyDown has really
      // returned true.
      GuardedCall([&] { handled = spin->FocusKeyDown(FWindow, m.Msg, WORD(m.WParam)); }, spin);
      if (handled) {
        // A key the spin button used is kept from the edit, whose caret would otherwise move along
        // with the value.
        m.Result = 0;
        return;
      }
    }
    // The edit's own procedure runs before the cleanup below, WM_NCDESTROY included, because FOld
    // is needed for that last message.
    m.Result = CallWindowProcA(FOld, FWindow, m.Msg, m.WParam, m.LParam);
    if (m.Msg != WM_NCDESTROY) return;
    FreeObjectInstance(FInstance);  // released once this call returns
    FInstance = nullptr;
    FWindow = nullptr;
    FOld = nullptr;
    // Without a spin button the hook was released earlier and nobody else holds it, so it ends
    // here. Otherwise it is kept for the edit's next window.
    if (!spin) {
      delete this;
    } else if (spin->HandleAllocated()) {
      // Posted, not called, because the old window is still being destroyed at this point. By the
      // time Dispatch gets the message, asking the edit for its handle gives the new window.
      PostMessageA(spin->GetHandle(), CM_REHOOKEDIT, 0, 0);
    }
  }

  TZelCustomSpinButton* FSpin;
  // Null stands for "not attached" and is what Release and WindowGone test. The three handles
  // below and here are set together in Attach and cleared together at WM_NCDESTROY.
  HWND FWindow = nullptr;
  WNDPROC FOld = nullptr;
  WNDPROC FInstance = nullptr;
};

// ---- TZelTimerSpeedButton -----------------------------------------------------------
IMPLEMENT_CLASS(TZelTimerSpeedButton, TZelSpeedButton)

TZelTimerSpeedButton::TZelTimerSpeedButton(TComponent* AOwner) : TZelSpeedButton(AOwner) {}

TZelTimerSpeedButton::~TZelTimerSpeedButton() = default;

void TZelTimerSpeedButton::SetFace(bool Value) {
  if (ChangeValue(FFace, Value)) Invalidate();
}

void TZelTimerSpeedButton::SetFocusColor(TColor Value) {
  if (ChangeValue(FFocusColor, Value)) Invalidate();
}

// Only stores the share. CalcLayout calls it as it places the parts, and the layout's callers see
// to the repaint.
void TZelTimerSpeedButton::SetFrameShare(TFocusFrameShare Share, bool Vertical) {
  FFrameShare = Share;
  FFrameVertical = Vertical;
}

void TZelTimerSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // The middle bar carries no tbAllowTimer and so does not repeat. The enabled state is read after
  // the inherited call, which may have run handlers that changed it.
  if (!FButtonFlags.Contains(tbAllowTimer) || Button != mbLeft || !GetEnabled()) return;
  if (!FRepeatTimer) {
    FRepeatTimer = NewObject<TTimer>(this);
    // Kept off until the handler and the interval are set.
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetOnTimer([this](TObject* Sender) { TimerExpired(Sender); });
  }
  // The first repeat waits 400 ms and TimerExpired then shortens the interval to 50, so it has to
  // be set anew for each press. A part held for one second ticks nominally at 400, 450 and so on
  // up to 1000 ms, 13 times.
  FRepeatTimer->SetInterval(400);
  FRepeatTimer->SetEnabled(true);
}

void TZelTimerSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  if (FRepeatTimer) {
    TTimer* timer = FRepeatTimer;
    // The field is emptied before the timer is freed, so code that runs meanwhile sees no timer,
    // and the next press creates a new one.
    FRepeatTimer = nullptr;
    timer->Free();
  }
}

void TZelTimerSpeedButton::TimerExpired(TObject*) {
  FRepeatTimer->SetInterval(50);
  if (FState != bsDown || !GetMouseCapture()) {
    // The part lost the mouse (disabled at a limit): nothing repeats until released.
    FRepeatTimer->SetEnabled(false);
    return;
  }
  try {
    // Goes through OnClick to the spin button, which may reach a limit and disable this very part;
    // the next tick then finds the state or the capture gone and stops.
    Click();
  } catch (...) {
    // Without this a failing handler would fail again every 50 ms. The field is tested once more
    // because the handler may have led to MouseUp, which frees the timer.
    if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
    throw;
  }
}

void TZelTimerSpeedButton::Paint() {
  // Brings FState in line with the enabled state before the code below reads it.
  UpdateStateFromEnabled();
  TCanvas* c = GetCanvas();
  const int width = GetWidth(), height = GetHeight();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(clBtnFace);
  c->FillRect(Rect(0, 0, width, height));
  if (FFace) {
    const bool pressed = FState == bsDown || FButtonFlags.Contains(tbDragging);
    TRect frame = Rect(0, 0, width, height);
    if (pressed) {
      // Drawn before the frame, in a rectangle moved one pixel right and down, so the glyph seems
      // to sink in and the frame covers whatever overlaps. In the raised case the frame comes
      // first and shrinks the rectangle by one pixel, which the glyph is then centred in.
      DrawGlyphAndCaption(c, Rect(1, 1, width + 1, height + 1));
      Frame3D(c, frame, clBtnShadow, clBtnFace, 1);
      // These two corners belong to both the dark and the face-coloured edges of the frame;
      // setting them by hand keeps the dark edge complete.
      c->SetPixels(width - 1, 0, clBtnShadow);
      c->SetPixels(0, height - 1, clBtnShadow);
    } else {
      Frame3D(c, frame, clBtnHighlight, clBtnShadow, 1);
      DrawGlyphAndCaption(c, frame);
    }
  } else {
    // A flat part has no frame and shows the glyph in the same place whether pressed or not.
    DrawGlyphAndCaption(c, Rect(0, 0, width, height));
  }
  DrawFocusFrame();
}

void TZelTimerSpeedButton::DrawFocusFrame() {
  auto* spin = dynamic_cast<TZelCustomSpinButton*>(GetParent());
  // The frame runs around all the parts together, but they cover the spin button's own surface, so
  // each part draws its piece in its own coordinates. It appears in the flat style only, and while
  // the spin button itself has the focus.
  if (FFrameShare == ffNone || !spin || spin->GetButtonFace() || !spin->Focused()) return;
  TCanvas* c = GetCanvas();
  c->GetPen()->SetColor(FFocusColor);
  c->GetPen()->SetStyle(psSolid);
  c->GetPen()->SetWidth(1);
  const int w = GetWidth(), h = GetHeight();
  // In the frame's own direction: its outer edge, then its two sides.
  auto line = [&](int x0, int y0, int x1, int y1) {
    // Turned the other way, x and y change places, so one set of calls serves both directions:
    // line(1, 1, across - 1, 1) is the top edge when vertical and the left edge, from (1, 1) down,
    // when horizontal.
    if (!FFrameVertical) {
      std::swap(x0, y0);
      std::swap(x1, y1);
    }
    c->MoveTo(x0, y0);
    c->LineTo(x1, y1);
  };
  const int across = FFrameVertical ? w : h, along = FFrameVertical ? h : w;
  switch (FFrameShare) {
    case ffFirst:
      // LineTo leaves out its end point. For a part 21 across, this edge covers 1 to 19 and the
      // sides stand at 1 and 19, so the corners meet. The sides run past the inner border (along +
      // 2 here, a start of -1 in the second part) so that no gap shows where the parts adjoin.
      line(1, 1, across - 1, 1);
      line(1, 1, 1, along + 2);
      line(across - 2, 1, across - 2, along + 2);
      break;
    case ffSecond:
      line(1, along - 2, across - 1, along - 2);
      line(1, -1, 1, along - 1);
      line(across - 2, -1, across - 2, along - 1);
      break;
    case ffMiddle:
      line(1, 0, 1, along);
      line(across - 2, 0, across - 2, along);
      break;
    case ffNone: break;
  }
}

// ---- TZelCustomSpinButton -----------------------------------------------------------
IMPLEMENT_CLASS(TZelCustomSpinButton, TZelCustomControl)

TZelCustomSpinButton::TZelCustomSpinButton(TComponent* AOwner) : TZelCustomControl(AOwner) {
  // With csDoubleClicks off, the second of two quick clicks counts as a press of its own.
  SetControlStyle(GetControlStyle() - TControlStyle{csAcceptsControls, csSetCaption, csDoubleClicks});
  // The parts and their glyphs come before SetBounds at the end, because CalcLayout places the
  // parts and takes the minimum size from the glyphs.
  FUpButton = CreatePart();
  FDownButton = CreatePart();
  LoadDefaultGlyph(FUpButton, true);
  LoadDefaultGlyph(FDownButton, false);
  // Stays off until UpdateButtons finds the value away from its minimum.
  FDownButton->SetEnabled(false);
  FFocusedButton = FUpButton;
  SetTabStop(true);
  SetBounds(0, 0, 21, 28);
}

TZelCustomSpinButton::~TZelCustomSpinButton() {
  // Unhooks the edit and drops the free notification while this object is still whole; otherwise
  // the edit's window procedure would go on calling into it.
  SetFocusControl(nullptr);
}

// The spin button is the owner of the part, and the handlers capture this, so a part must not
// outlive it. The parent is set last, when the part is fully wired.
TZelTimerSpeedButton* TZelCustomSpinButton::CreatePart() {
  auto* part = NewObject<TZelTimerSpeedButton>(this);
  part->SetButtonFlags(TTimerButtonFlags{tbAllowTimer});
  part->SetVisible(true);
  part->SetParentShowHint(false);
  part->OnClick = [this](TObject* Sender) { ButtonClick(Sender); };
  part->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    ButtonMouseDown(Sender, Button, Shift, X, Y);
  };
  part->OnMouseMove = [this](TObject* Sender, TShiftState Shift, int X, int Y) { ButtonMouseMove(Sender, Shift, X, Y); };
  part->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    ButtonMouseUp(Sender, Button, Shift, X, Y);
  };
  part->SetParent(this);
  return part;
}

void TZelCustomSpinButton::LoadDefaultGlyph(TZelTimerSpeedButton* Part, bool Up) {
  const bool vertical = FOrientation == orVertical;
  const char* name = Up ? (vertical ? "ZelSPINUPV" : "ZelSPINUPH") : (vertical ? "ZelSPINDOWNV" : "ZelSPINDOWNH");
  TOwned<TBitmap> glyph(NewObject<TBitmap>());
  // A null module name means the program's executable, so the four arrow bitmaps have to be among
  // its resources.
  glyph->LoadFromResourceName(GetModuleHandleA(nullptr), name);
  Part->SetGlyph(glyph.get());
  // The bitmap holds three pictures side by side, and CalcLayout divides by this number: a bitmap
  // 27 pixels wide counts as a cell of 9.
  Part->SetNumGlyphs(3);
  (Up ? FUpDefault : FDownDefault) = true;
  Part->Invalidate();
}

// While this is true, Change stays silent and CalcLayout leaves the sizes alone; Loaded catches up
// on the layout afterwards.
bool TZelCustomSpinButton::IsLoading() const {
  const auto state = GetComponentState();
  return state.Contains(csLoading) || state.Contains(csReading);
}

// Null brings the default arrow back. The flag records whose glyph is shown, and SetOrientation
// goes by it when it decides whether to load another arrow. SetDownGlyph follows the same rule.
void TZelCustomSpinButton::SetUpGlyph(TBitmap* Value) {
  if (Value) {
    FUpButton->SetGlyph(Value);
    FUpDefault = false;
  } else {
    LoadDefaultGlyph(FUpButton, true);
  }
  FUpButton->Invalidate();
}

void TZelCustomSpinButton::SetDownGlyph(TBitmap* Value) {
  if (Value) {
    FDownButton->SetGlyph(Value);
    FDownDefault = false;
  } else {
    LoadDefaultGlyph(FDownButton, false);
  }
  FDownButton->Invalidate();
}

void TZelCustomSpinButton::SetValue(int32_t Value) {
  Value = ClampValue(Value, FMinValue, FMaxValue);
  // Compared after clamping, so setting 20 when the value already stands at a maximum of 10 raises
  // no event.
  if (Value == FValue) return;
  FValue = Value;
  // Comes before Change, so that an OnChange handler finds the arrow parts already matching the
  // new value.
  UpdateButtons();
  Change();
}

void TZelCustomSpinButton::SetMinValue(int32_t Value) {
  if (!ChangeValue(FMinValue, Value)) return;
  // Raising the minimum from 0 to 5 with a value of 3 moves the value to 5 and raises OnChange.
  // UpdateButtons still has to run below for the case where the value stays: a value of 5 now sits
  // on the limit, and the down part goes off.
  if (FMinValue > FValue) SetValue(FMinValue);
  UpdateButtons();
}

void TZelCustomSpinButton::SetMaxValue(int32_t Value) {
  if (!ChangeValue(FMaxValue, Value)) return;
  if (FMaxValue < FValue) SetValue(FMaxValue);
  UpdateButtons();
}

// A part is off when the value sits on its limit: with 0 in a range of 0 to 10, down is off and up
// is on. With equal limits both are off.
void TZelCustomSpinButton::UpdateButtons() {
  EnableButton(FDownButton, FValue != FMinValue && GetEnabled());
  EnableButton(FUpButton, FValue != FMaxValue && GetEnabled());
}

// Often reached from inside a click of the same part: a repeat steps the value to its limit, and
// SetValue comes here through UpdateButtons. Taking the mouse away is what makes TimerExpired
// stop.
void TZelCustomSpinButton::EnableButton(TZelTimerSpeedButton* Button, bool Value) {
  if (Button->GetEnabled() == Value) return;
  if (Button->GetState() == bsDown && !GetComponentState().Contains(csDesigning) && Button->GetParent()) {
    // The part held down lets go of the mouse: its window is disabled and enabled again.
    TWinControl* parent = Button->GetParent();
    // Called on TControl by name to get round the spin button's own SetEnabled, which would
    // disable both arrows and set up the middle bar again.
    parent->TControl::SetEnabled(false);
    if (parent->HandleAllocated()) EnableWindow(parent->GetHandle(), FALSE);
    if (GetCaptureControl() == Button) SetCaptureControl(nullptr);
    parent->TControl::SetEnabled(true);
    if (parent->HandleAllocated()) EnableWindow(parent->GetHandle(), TRUE);
    // Asked for after the window is enabled again, because a disabled window cannot take the
    // focus.
    if (parent->CanFocus()) parent->SetFocus();
  }
  Button->SetEnabled(Value);
}

void TZelCustomSpinButton::SetOrientation(TZelOrientation Value) {
  if (!ChangeValue(FOrientation, Value)) return;
  // The default arrows follow the orientation; a glyph of the user's stays.
  if (FUpDefault || GetComponentState().Contains(csDesigning)) LoadDefaultGlyph(FUpButton, true);
  if (FDownDefault || GetComponentState().Contains(csDesigning)) LoadDefaultGlyph(FDownButton, false);
  // Decides anew which part comes first. Width and height are not exchanged, just raised where the
  // new direction needs more room.
  UpdateLayout();
}

void TZelCustomSpinButton::SetMiddleButton(bool Value) {
  if (Value == GetMiddleButton()) return;
  if (FMiddleButton) {
    TZelTimerSpeedButton* middle = FMiddleButton;
    // Emptied before the part is freed, so that the mouse handlers and CalcLayout do not meet a
    // part that is going away.
    FMiddleButton = nullptr;
    if (FFocusedButton == middle) FFocusedButton = FUpButton;
    middle->Free();
  }
  if (Value) {
    FMiddleButton = CreatePart();
    FMiddleButton->SetGroupIndex(0);
    // Takes back the tbAllowTimer that CreatePart gave it: the bar is dragged, not repeated.
    FMiddleButton->SetButtonFlags(TTimerButtonFlags{});
    ConfigureMiddleButton();
  }
  UpdateLayout();
}

void TZelCustomSpinButton::SetButtonFace(bool Value) {
  if (!ChangeValue(FButtonFace, Value)) return;
  FUpButton->SetFace(Value);
  FDownButton->SetFace(Value);
  ConfigureMiddleButton();
  // The face changes the minimum size and the gaps between the parts, so a repaint alone would not
  // do.
  UpdateLayout();
  Invalidate();
}

void TZelCustomSpinButton::SetFocusColor(TColor Value) {
  if (!ChangeValue(FFocusColor, Value)) return;
  FUpButton->SetFocusColor(Value);
  FDownButton->SetFocusColor(Value);
  ConfigureMiddleButton();
  Invalidate();
}

void TZelCustomSpinButton::ConfigureMiddleButton() {
  if (!FMiddleButton) return;
  FMiddleButton->SetEnabled(GetEnabled());
  // The bar is raised even when the arrows are flat, so it can be seen as something to grab.
  FMiddleButton->SetFace(true);
  FMiddleButton->SetFocusColor(FFocusColor);
  FMiddleButton->SetFocusStyle(FFocusStyle);
  FMiddleButton->SetButtonFlags(TTimerButtonFlags{});
  FMiddleButton->SetCursor(FOrientation == orVertical ? crSizeNS : crSizeWE);
}

void TZelCustomSpinButton::SetEnabled(bool Value) {
  if (Value == GetEnabled()) return;
  inherited::SetEnabled(Value);
  ConfigureMiddleButton();
  if (Value) {
    // Enabling does not simply switch both arrows on: a part whose limit is reached stays off.
    UpdateButtons();
  } else {
    FUpButton->SetEnabled(false);
    FDownButton->SetEnabled(false);
  }
}

void TZelCustomSpinButton::UpClick() {
  // Steps in 64 bits and then clamps: 98 with an increment of 5 and a maximum of 100 gives 100.
  // OnUpClick follows OnChange and is raised even when the value could not move. DownClick mirrors
  // this.
  SetValue(ClampValue(int64_t(FValue) + FIncrement, FMinValue, FMaxValue));
  if (OnUpClick) OnUpClick(this);
}

void TZelCustomSpinButton::DownClick() {
  SetValue(ClampValue(int64_t(FValue) - FIncrement, FMinValue, FMaxValue));
  if (OnDownClick) OnDownClick(this);
}

void TZelCustomSpinButton::Change() {
  if (!IsLoading() && OnChange) OnChange(this);
}

void TZelCustomSpinButton::Loaded() {
  inherited::Loaded();
  // The layout was skipped while properties were being read, and limits and value came in one at a
  // time, so both are settled here once everything is known.
  UpdateButtons();
  UpdateLayout();
}

void TZelCustomSpinButton::BevelChanged(TObject* Sender) {
  inherited::BevelChanged(Sender);
  UpdateLayout();
}

void TZelCustomSpinButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // CalcLayout may raise the two parameters in place, so the inherited call gets a size at least
  // as large as the parts need.
  CalcLayout(AWidth, AHeight);
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TZelCustomSpinButton::UpdateLayout() {
  int w = GetWidth(), h = GetHeight();
  CalcLayout(w, h);
  // Goes straight to the inherited SetBounds because the parts have just been placed. When the
  // size is unchanged, a repaint is still needed, as the parts may have moved within it.
  if (w != GetWidth() || h != GetHeight()) inherited::SetBounds(GetLeft(), GetTop(), w, h);
  else Invalidate();
}

// W and H go in as the wanted size and come out raised to the minimum where needed. The parts are
// moved here as a side effect, so a caller has to apply the returned size to the control.
void TZelCustomSpinButton::CalcLayout(int& W, int& H) {
  // SetBounds can run before both parts exist, and during loading the glyphs and flags may be
  // incomplete.
  if (!FUpButton || !FDownButton || IsLoading()) return;
  const int b = BevelExtent();
  auto cellWidth = [](TZelSpeedButton* p) {
    // An empty glyph counts as 0, and the divisor is kept at 1 or more so that a count of zero
    // cannot divide.
    return p->GetGlyph()->GetEmpty() ? 0 : p->GetGlyph()->GetWidth() / std::max(1, p->GetNumGlyphs());
  };
  auto cellHeight = [](TZelSpeedButton* p) { return p->GetGlyph()->GetEmpty() ? 0 : p->GetGlyph()->GetHeight(); };
  const bool face = FButtonFace, middle = FMiddleButton != nullptr;
  // Up lies on top when vertical, but on the right when horizontal, so the first part is the down
  // arrow there.
  TZelTimerSpeedButton* first = FOrientation == orVertical ? FUpButton : FDownButton;
  TZelTimerSpeedButton* second = FOrientation == orVertical ? FDownButton : FUpButton;
  if (FOrientation == orVertical) {
    const int minW = cellWidth(FUpButton) + 2 * b + (face ? 2 : 0);
    const int minH = cellHeight(FUpButton) + cellHeight(FDownButton) + 2 * b + (middle ? (face ? 10 : 6) : (face ? 5 : 0));
    W = std::max(W, minW);
    H = std::max(H, minH);
    const int gap = middle ? (face ? 5 : 6) : 0;
    // With H = 28, no bevel and a middle bar with faces, this is (28 - 5) / 2 = 11. The bar takes
    // rows 12 to 15 and the second part starts at 17 with 28 - 11 - 6 = 11 rows. Rows 11 and 16
    // stay free for the lines that Paint draws. These offsets and the ones in Paint must be
    // changed together.
    const int hu = (H - 2 * b - gap) / 2;
    first->SetBounds(b, b, W - 2 * b, hu);
    if (middle) {
      // A flat arrangement makes the bar one pixel shorter at both ends, leaving room for the side
      // lines that Paint adds.
      if (face) FMiddleButton->SetBounds(b, b + hu + 1, W - 2 * b, 4);
      else FMiddleButton->SetBounds(b + 1, b + hu + 1, W - 2 * b - 2, 4);
    }
    const int offset = middle ? 6 : (face ? 1 : 0);
    // The second part takes whatever is left, so an odd pixel from the halving does not leave a
    // strip uncovered.
    second->SetBounds(b, b + hu + offset, W - 2 * b, H - 2 * b - hu - offset);
  } else {
    const int minW = cellWidth(FDownButton) + cellWidth(FUpButton) + 2 * b + (middle ? (face ? 10 : 6) : (face ? 5 : 0));
    const int minH = cellHeight(FDownButton) + 2 * b + (face ? 2 : 0);
    W = std::max(W, minW);
    H = std::max(H, minH);
    const int gap = middle ? (face ? 5 : 6) : 0;
    // The same arithmetic as in the vertical case, with columns in place of rows.
    const int wd = (W - 2 * b - gap) / 2;
    first->SetBounds(b, b, wd, H - 2 * b);
    if (middle) {
      if (face) FMiddleButton->SetBounds(b + wd + 1, b, 4, H - 2 * b);
      else FMiddleButton->SetBounds(b + wd + 1, b + 1, 4, H - 2 * b - 2);
    }
    const int offset = middle ? 6 : (face ? 1 : 0);
    second->SetBounds(b + wd + offset, b, W - 2 * b - wd - offset, H - 2 * b);
  }
  const bool vertical = FOrientation == orVertical;
  first->SetFrameShare(ffFirst, vertical);
  second->SetFrameShare(ffSecond, vertical);
  if (FMiddleButton) FMiddleButton->SetFrameShare(ffMiddle, vertical);
}

void TZelCustomSpinButton::Paint() {
  inherited::Paint();
  TCanvas* c = GetCanvas();
  c->GetPen()->SetColor(clBlack);
  c->GetPen()->SetStyle(psSolid);
  const bool vertical = FOrientation == orVertical;
  TZelTimerSpeedButton* first = vertical ? FUpButton : FDownButton;
  // A line across at position p (a row when vertical, a column when horizontal).
  const int b = BevelExtent();
  auto across = [&](int p) {
    if (vertical) {
      c->MoveTo(b, p);
      c->LineTo(GetWidth() - b, p);
    } else {
      c->MoveTo(p, b);
      c->LineTo(p, GetHeight() - b);
    }
  };
  // The first pixel past the first part, which is the row or column CalcLayout left free. A flat
  // pair without a middle bar has no gap there and gets no line.
  const int firstEnd = vertical ? first->GetTop() + first->GetHeight() : first->GetLeft() + first->GetWidth();
  if (FButtonFace) {
    across(firstEnd);
    // Five further on lies the other free line: one pixel for the first line and four for the bar.
    if (FMiddleButton) across(firstEnd + 5);
  } else if (FMiddleButton) {
    across(firstEnd);
    across(firstEnd + 5);
    // Closes the box around the flat bar at its two ends. LineTo leaves out the end point, so the
    // six pixels run from the first line to the second, both included.
    if (vertical) {
      c->MoveTo(b, firstEnd);
      c->LineTo(b, firstEnd + 6);
      c->MoveTo(GetWidth() - b - 1, firstEnd);
      c->LineTo(GetWidth() - b - 1, firstEnd + 6);
    } else {
      c->MoveTo(firstEnd, b);
      c->LineTo(firstEnd + 6, b);
      c->MoveTo(firstEnd, GetHeight() - b - 1);
      c->LineTo(firstEnd + 6, GetHeight() - b - 1);
    }
  }
}

void TZelCustomSpinButton::ButtonClick(TObject* Sender) {
  // Clicks on the middle bar fall through without effect; its work is done in the mouse handlers.
  if (Sender == FUpButton) UpClick();
  else if (Sender == FDownButton) DownClick();
}

void TZelCustomSpinButton::ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft) return;
  if (Sender == FMiddleButton && FMiddleButton) {
    FMiddleButton->SetButtonFlags(FMiddleButton->GetButtonFlags() + TTimerButtonFlags{tbDragging});
    // Value and pointer position are noted once, at the press, and ButtonMouseMove measures from
    // them throughout the drag. The position is relative to the bar.
    FDragStartValue = FValue;
    FDragStartPos = FOrientation == orVertical ? Y : X;
  } else {
    // The cast holds because CreatePart is what connects this handler, and it makes no other kind
    // of sender.
    SetFocusedButton(static_cast<TZelTimerSpeedButton*>(Sender));
  }
  if (FFocusControl && FFocusControl->GetTabStop() && FFocusControl->CanFocus() && !FFocusControl->Focused()) {
    FFocusControl->SetFocus();
  } else if (GetTabStop() && !Focused() && CanFocus()) {
    SetFocus();
  }
}

void TZelCustomSpinButton::ButtonMouseMove(TObject* Sender, TShiftState, int X, int Y) {
  if (Sender != FMiddleButton || !FMiddleButton) return;
  if (!FMiddleButton->GetButtonFlags().Contains(tbDragging)) return;
  const int pos = FOrientation == orVertical ? Y : X;
  // 100 pixels span the whole range, worked out beyond 32 bits and then clamped.
  const long double delta =
      std::trunc((long double)(int64_t(FDragStartPos) - pos) * (long double)(int64_t(FMaxValue) - FMinValue) / 100.0L);
  // Measured from the start of the drag and not from the last move, so rounding does not add up.
  // With a range of 0 to 200 and a start at value 50, moving 25 pixels up gives 25 * 200 / 100 =
  // 50 and a value of 100.
  const long double target = (long double)FDragStartValue + delta;
  // Converting a floating-point number outside the 64-bit range is undefined, so far-off values
  // are pinned first; ClampValue then brings the result into the limits.
  const int64_t wide = target < -9.0e18L ? INT64_MIN : target > 9.0e18L ? INT64_MAX : int64_t(target);
  SetValue(ClampValue(wide, FMinValue, FMaxValue));
}

void TZelCustomSpinButton::ButtonMouseUp(TObject* Sender, TMouseButton, TShiftState, int, int) {
  if (Sender == FMiddleButton && FMiddleButton) {
    FMiddleButton->SetButtonFlags(FMiddleButton->GetButtonFlags() - TTimerButtonFlags{tbDragging});
    FMiddleButton->Invalidate();
  }
}

void TZelCustomSpinButton::SetFocusedButton(TZelTimerSpeedButton* Button) {
  // The middle bar cannot become the focused part, so the arrow chosen before a drag keeps that
  // role.
  if (!GetTabStop() || !CanFocus() || Button == FFocusedButton || Button == FMiddleButton) return;
  if (FFocusedButton) {
    FFocusedButton->SetButtonFlags(FFocusedButton->GetButtonFlags() - TTimerButtonFlags{tbFocused});
    FFocusedButton->SetState(bsUp);
  }
  FFocusedButton = Button;
  // The choice is remembered even without the focus; the tbFocused flag then waits for WM_SETFOCUS
  // in Dispatch.
  if (Focused()) {
    FFocusedButton->SetButtonFlags(FFocusedButton->GetButtonFlags() + TTimerButtonFlags{tbFocused});
    Invalidate();
  }
}

// Shared by the control's own key handlers and the edit hook. True means the key is used up. On
// the way down that holds for the two arrows along the orientation; on the way up it holds for all
// four arrow keys.
bool TZelCustomSpinButton::FocusKeyDown(HWND, UINT Message, WORD Key) {
  const bool vertical = FOrientation == orVertical;
  if (Message == WM_KEYDOWN) {
    TZelTimerSpeedButton* part = nullptr;
    if ((vertical && Key == VK_UP) || (!vertical && Key == VK_RIGHT)) part = FUpButton;
    else if ((vertical && Key == VK_DOWN) || (!vertical && Key == VK_LEFT)) part = FDownButton;
    if (!part) return false;
    SetFocusedButton(part);
    // Set before the click so that the part looks pressed while the key is held; the key's release
    // puts it back up.
    if (part->GetState() != bsDown && part->GetEnabled()) part->SetState(bsDown);
    part->Click();
    return true;
  }
  if (Message == WM_KEYUP && (Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT)) {
    if (FFocusedButton) FFocusedButton->SetState(bsUp);
    return true;
  }
  return false;
}

void TZelCustomSpinButton::KeyDown(WORD& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  // A Key of 0 means the inherited handler has used it already. Setting it to 0 here passes the
  // same message on to whoever comes next.
  if (Key && FocusKeyDown(GetHandle(), WM_KEYDOWN, Key)) Key = 0;
}

void TZelCustomSpinButton::KeyUp(WORD& Key, TShiftState Shift) {
  inherited::KeyUp(Key, Shift);
  if (Key && FocusKeyDown(GetHandle(), WM_KEYUP, Key)) Key = 0;
}

void TZelCustomSpinButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // Without this answer the dialog handling would take the arrow keys to move between
      // controls, and they would not reach KeyDown.
      Message.Result = DLGC_WANTARROWS;
      return;
    case WM_SIZE:
      inherited::Dispatch(Message);
      // Catches size changes that did not come through SetBounds. It settles at once, because a
      // size already at or above the minimum comes back from CalcLayout unchanged.
      UpdateLayout();
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      inherited::Dispatch(Message);
      if (FFocusedButton) {
        // The flag is changed in a copy and written back, for the remembered part alone; a later
        // SetFocusedButton moves it on.
        auto flags = FFocusedButton->GetButtonFlags();
        if (Message.Msg == WM_SETFOCUS) flags.Include(tbFocused);
        else flags.Exclude(tbFocused);
        FFocusedButton->SetButtonFlags(flags);
      }
      Invalidate();
      return;
    case CM_REHOOKEDIT:
      // The message was posted, so things may have changed since: the link may be gone, or the
      // hook may already have a window. The csDestroying test keeps GetHandle from being asked of
      // an edit that is being torn down.
      if (FHook && FHook->WindowGone() && FFocusControl &&
          !FFocusControl->GetComponentState().Contains(csDestroying)) {
        FHook->Attach(FFocusControl->GetHandle());
      }
      return;
    default: inherited::Dispatch(Message);
  }
}

// Needs FFocusControl to be set. Asking for its handle makes its window exist, since there is
// nothing to subclass before that.
void TZelCustomSpinButton::Hook() {
  FHook = new TEditHook(this);
  FHook->Attach(FFocusControl->GetHandle());
}

void TZelCustomSpinButton::Unhook() {
  if (!FHook) return;
  TEditHook* hook = FHook;
  // Emptied first, because Release may delete the hook. FFocusControl must still name the hooked
  // edit here for the list entry to be removed, so Unhook comes before any change of that field.
  FHook = nullptr;
  hook->Release();
  RemoveHookedEdit(FFocusControl);
}

void TZelCustomSpinButton::SetFocusControl(TWinControl* Value) {
  if (Value == FFocusControl) return;
  Unhook();
  // The control may be linked to itself, in which case no free notification is exchanged in either
  // direction.
  if (FFocusControl && FFocusControl != this) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (!Value) return;
  if (Value != this) Value->FreeNotification(this);
  // A control that is not an edit is linked for the focus alone and keeps its own window
  // procedure.
  if (!dynamic_cast<TCustomEdit*>(Value)) return;
  // One edit takes one spin button. A second one undoes its notification, is left with no link and
  // shows a message, while the first hook goes on working.
  if (IsHookedEdit(Value)) {
    if (Value != this) Value->RemoveFreeNotification(this);
    FFocusControl = nullptr;
    ShowMessageBox("Control is already Hooked", Application ? Application->GetTitle() : std::string(),
                   MB_ICONERROR | MB_OK);
    return;
  }
  AddHookedEdit(Value);
  Hook();
}

void TZelCustomSpinButton::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // The free notification asked for in SetFocusControl brings this call when the linked control is
  // destroyed. Without it FFocusControl would keep pointing at a freed object.
  if (Operation == opRemove && AComponent == FFocusControl) {
    if (FHook) {
      // The edit goes: its window goes with it, or has gone.
      Unhook();
    }
    FFocusControl = nullptr;
  }
}

// ---- TZelSpinButton -----------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelSpinButton, TZelCustomSpinButton)

std::vector<TPropInfo> TZelSpinButton::PublishedProps() {
  using S = TZelSpinButton;
  // Starts with the groups shared by controls and windows, then adds the spin button's own
  // properties, each bound to its getter and setter so that values set through the list get the
  // same clamping and layout as those set in code.
  auto props = ControlProps({"DragMode", "Enabled", "PopupMenu"});
  auto win = WinControlProps({"TabOrder", "TabStop"});
  props.insert(props.end(), win.begin(), win.end());
  props.push_back(published::Object<S>("Bevel", &S::GetBevel, &S::SetBevel));
  props.push_back(published::Bool<S>("ButtonFace", &S::GetButtonFace, &S::SetButtonFace));
  props.push_back(published::Object<S>("DownGlyph", &S::GetDownGlyph, &S::SetDownGlyph));
  props.push_back(published::Int<S>("DownNumGlyphs", &S::GetDownNumGlyphs, &S::SetDownNumGlyphs));
  props.push_back(published::Int<S>("FocusColor", &S::GetFocusColor, &S::SetFocusColor, &ColorIdents()));
  props.push_back(published::Object<S>("FocusControl", &S::GetFocusControl, &S::SetFocusControl));
  props.push_back(published::Int<S>("Increment", &S::GetIncrement, &S::SetIncrement));
  props.push_back(published::Int<S>("MaxValue", &S::GetMaxValue, &S::SetMaxValue));
  props.push_back(published::Bool<S>("MiddleButton", &S::GetMiddleButton, &S::SetMiddleButton));
  props.push_back(published::Int<S>("MinValue", &S::GetMinValue, &S::SetMinValue));
  props.push_back(published::Enum<S>("Orientation", &S::GetOrientation, &S::SetOrientation, ZelOrientationType));
  props.push_back(published::Object<S>("UpGlyph", &S::GetUpGlyph, &S::SetUpGlyph));
  props.push_back(published::Int<S>("UpNumGlyphs", &S::GetUpNumGlyphs, &S::SetUpNumGlyphs));
  // Comes after both limits in the list; SetValue clamps to the limits in force at the moment it
  // is called.
  props.push_back(published::Int<S>("Value", &S::GetValue, &S::SetValue));
  props.push_back(published::Event<TZelCustomSpinButton>("OnChange", &TZelCustomSpinButton::OnChange));
  props.push_back(published::Event<TZelCustomSpinButton>("OnDownClick", &TZelCustomSpinButton::OnDownClick));
  props.push_back(published::Event<TZelCustomSpinButton>("OnUpClick", &TZelCustomSpinButton::OnUpClick));
  return props;
}

// Has to run before a stored form that contains a TZelSpinButton is read.
void RegisterZelSpin() { RegisterClass<TZelSpinButton>(); }
