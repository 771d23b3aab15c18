/*
 * Draws a drop-down colour picker: a control filled by one speed button that shows the current
 * colour beside an arrow, and a popup with a grid of twenty colours, an optional cell for the
 * current colour and a button that leads to the system colour dialog. A click or Space runs
 * DropDown, which places the popup and calls Popup; that disables the task's other windows and
 * captures the mouse. Mouse and keys then move FSelection, and CloseUp undoes the disabling and
 * capture and, if accepting, hands the colour to SetValue, which repaints and fires OnChange. Each
 * successful Popup therefore needs a CloseUp, and FActive makes repeated ones harmless.
 */
#include "ZelClrBtn.h"

#include <windows.h>

#include <algorithm>

#include "classlib/GdiHandles.h"

namespace {

// Four columns by five rows, stored row by row: index 6 (clYellow) is column 2 of row 1. The
// loops, CellAt and the arrow keys rely on this 4 by 5 shape.
constexpr TColor GridColors[20] = {clWhite, clBlack, clSilver, clGray,  clRed,  clMaroon,     clYellow,   clOlive,
                                   clLime,  clGreen, clAqua,   clTeal,  clBlue, clNavy,       clFuchsia,  clPurple,
                                   clMoneyGreen, clSkyBlue, clCream, clMedGray};
constexpr int CurrentLeft = 54, CurrentTop = 95;

}  // namespace

// ---- TZelCustomButton ---------------------------------------------------------------
IMPLEMENT_CLASS(TZelCustomButton, TButton)

void TZelCustomButton::KeyDown(WORD& Key, TShiftState Shift) {
  // The popup's own KeyDown handles Escape, so the key is passed up to it. Clearing Key afterwards
  // keeps the inherited handling from acting on it as well.
  if (Key == VK_ESCAPE && GetParent() && GetParent()->HandleAllocated()) {
    SendMessageA(GetParent()->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
    Key = 0;
    return;
  }
  inherited::KeyDown(Key, Shift);
}

void TZelCustomButton::Dispatch(TMessage& Message) {
  inherited::Dispatch(Message);
  // CloseUp itself moves the focus and so can bring this message again; by then the popup is
  // inactive and the second call returns at once.
  if (Message.Msg != WM_KILLFOCUS) return;
  // Leaving the button, by the keyboard or the mouse, closes the popup.
  if (auto* popup = dynamic_cast<TZelColorPopUp*>(GetParent())) popup->CloseUp(false);
}

// ---- TZelColorSpeedButton -----------------------------------------------------------
IMPLEMENT_CLASS(TZelColorSpeedButton, TZelSpeedButton)

void TZelColorSpeedButton::Paint() {
  // Must come first: it can change FState, which decides below whether the face is drawn pressed.
  UpdateStateFromEnabled();
  auto* owner = dynamic_cast<TZelCustomColorButton*>(GetParent());
  const bool focused = owner && owner->Focused();
  TCanvas* c = GetCanvas();
  const TRect inner =
      DrawButtonFace(c, GetClientRect(), 1, FState == bsDown || FState == bsExclusive, focused);
  // The width of one picture, not of the whole strip: 36 pixels with 4 glyphs give 9. With an
  // inner width of 39, g is 11 and s is 39 - 11 - 2 = 26, so the swatch area takes 26 pixels, the
  // divider 2 and the glyph the last 11.
  const int glyphWidth = GetGlyph()->GetEmpty() ? 0 : GetGlyph()->GetWidth() / std::max(1, GetNumGlyphs());
  const int g = glyphWidth + 2;
  const int s = std::max(0, int(inner.right - inner.left) - g - 2);
  DrawGlyphAndCaption(c, Rect(inner.left + s + 2, inner.top, inner.right, inner.bottom));
  // A disabled button shows no colour at run time. A button too narrow to leave room beside the
  // glyph has s = 0 and skips the swatch too.
  if ((GetEnabled() || GetComponentState().Contains(csDesigning)) && s > 0 && owner) {
    TRect swatch = Rect(inner.left + 4, inner.top + 2, inner.left + s - 4, inner.bottom - 2);
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(clBlack);
    c->FrameRect(swatch);
    InflateRect(&swatch, -1, -1);
    c->GetBrush()->SetColor(owner->GetValue());
    c->FillRect(swatch);
  }
  // A dark line next to a light one reads as a groove between the swatch and the arrow.
  c->GetPen()->SetStyle(psSolid);
  c->GetPen()->SetColor(clBtnShadow);
  c->MoveTo(inner.left + s, inner.top + 2);
  c->LineTo(inner.left + s, inner.bottom - 2);
  c->GetPen()->SetColor(clBtnHighlight);
  c->MoveTo(inner.left + s + 1, inner.top + 2);
  c->LineTo(inner.left + s + 1, inner.bottom - 2);
  if (focused && owner && s > 2) {
    // A dotted frame, every second pixel, one pixel inside the swatch area.
    const TRect f = Rect(inner.left + 1, inner.top + 1, inner.left + s - 1, inner.bottom - 1);
    // SetPixelV needs a plain RGB value, while the focus colour may be a system colour constant.
    const COLORREF color = ColorToRGB(owner->GetFocusColor());
    HDC dc = c->GetHandle();
    for (int x = f.left; x < f.right; x += 2) {
      // Right and bottom of the rectangle lie outside it, hence the - 1 for the far edges.
      SetPixelV(dc, x, f.top, color);
      SetPixelV(dc, x, f.bottom - 1, color);
    }
    for (int y = f.top; y < f.bottom; y += 2) {
      SetPixelV(dc, f.left, y, color);
      SetPixelV(dc, f.right - 1, y, color);
    }
  }
}

// ---- TZelColorPopUp -----------------------------------------------------------------
IMPLEMENT_CLASS(TZelColorPopUp, TZelCustomControl)

TZelColorPopUp::TZelColorPopUp(TComponent* AOwner) : TZelCustomControl(AOwner) {
  // The popup takes the mouse itself for as long as it shows.
  SetControlStyle(GetControlStyle() - TControlStyle{csAcceptsControls, csCaptureMouse});
  SetVisible(false);
  SetTabStop(true);
  GetBevel()->SetBevelOuter(bvNone);
  SetBounds(0, 0, ClientWidthPx, ClientHeightPx);
  FCustomButton = NewObject<TZelCustomButton>(this);
  FCustomButton->SetParent(this);
  FCustomButton->SetBounds(3, 95, 51, 18);
  FCustomButton->SetCaption("&Custom...");
  FCustomButton->OnClick = [this](TObject* Sender) { CustomClick(Sender); };
  FCustomButton->OnExit = [this](TObject* Sender) { CustomExit(Sender); };
  std::copy(std::begin(GridColors), std::end(GridColors), FColors);
}

TZelColorPopUp::~TZelColorPopUp() {
  // Whatever happens, nothing stays disabled and nobody keeps the mouse.
  if (FActive) {
    EnableTaskWindows(FDisabledWindows);
    if (GetCapture() == (HandleAllocated() ? GetHandle() : nullptr)) ReleaseCapture();
  }
}

// A popup window instead of a child, so it isn't clipped to the button's form. DropDown computes
// the outer size from the same style and extended style; change them in both places. CS_SAVEBITS
// lets the system restore the screen beneath when the popup hides.
void TZelColorPopUp::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.Style = WS_POPUP | WS_DLGFRAME | WS_CLIPCHILDREN;
  Params.ExStyle = WS_EX_TOOLWINDOW;
  Params.WindowClass.style |= CS_SAVEBITS;
}

TZelCustomColorButton* TZelColorPopUp::ColorButton() const { return dynamic_cast<TZelCustomColorButton*>(GetOwner()); }

// Compares resolved RGB values, so a system colour matches a grid colour that looks the same. The
// first match wins; -1 means the colour isn't in the grid.
int TZelColorPopUp::IndexOfColor(TColor Color) const {
  const COLORREF rgb = ColorToRGB(Color);
  for (int i = 0; i < 20; ++i)
    if (ColorToRGB(FColors[i]) == rgb) return i;
  return -1;
}

// Gives 0 to 19 for a grid cell, -2 for the current-colour cell and -1 for anywhere else. Column 2
// in row 1 gives 1 * 4 + 2 = 6. The test for negative values is needed because the captured mouse
// reports points left of and above the window, and integer division would round small negatives to
// cell 0.
int TZelColorPopUp::CellAt(int X, int Y) const {
  if (X >= 0 && Y >= 0) {
    const int column = X / CellSize, row = Y / CellSize;
    if (column <= 3 && row <= 4) return row * 4 + column;
  }
  if (FShowCurrent && X >= CurrentLeft && X <= CurrentLeft + CellSize && Y >= CurrentTop &&
      Y <= CurrentTop + CellSize)
    return -2;
  return -1;
}

// FSelection holds -1 for the current-colour cell, so -2 is folded into it. Callers drop CellAt's
// own -1 beforehand, or a miss would select that cell.
void TZelColorPopUp::Select(int Cell) {
  const int selection = Cell == -2 ? -1 : Cell;
  if (selection == FSelection) return;
  FSelection = selection;
  Invalidate();
}

void TZelColorPopUp::Popup() {
  TZelCustomColorButton* button = ColorButton();
  // The handle must exist before it is passed on as the window that stays usable.
  HandleNeeded();
  FDisabledWindows = DisableTaskWindows(GetHandle());
  std::copy(std::begin(GridColors), std::end(GridColors), FColors);
  FSelection = button ? IndexOfColor(button->GetValue()) : -1;
  // A value outside the grid shows its cell even when ShowCurrent is off; otherwise the selection
  // of -1 would have no cell to appear in.
  FShowCurrent = (button && button->GetShowCurrent()) || FSelection == -1;
  if (button) FCustomButton->SetCaption(button->GetButtonCaption());
  // Set before the window shows and takes the focus, because the input handlers and CloseUp ignore
  // everything while it is false.
  FActive = true;
  SetVisible(true);
  SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetFocus();
  Invalidate();
  // With the capture, clicks outside the popup arrive in MouseDown too, which closes it.
  SetCapture(GetHandle());
}

void TZelColorPopUp::CloseUp(bool Accept) {
  if (!FActive) return;
  // Cleared first: hiding the window and moving the focus can call back into CloseUp, and those
  // calls must end here.
  FActive = false;
  // The other windows are enabled before the popup hides, so that the system can activate one of
  // them and the button can take the focus again.
  EnableTaskWindows(FDisabledWindows);
  FDisabledWindows.clear();
  if (HandleAllocated() && GetCapture() == GetHandle()) ReleaseCapture();
  SetVisible(false);
  TZelCustomColorButton* button = ColorButton();
  if (!button) return;
  if (button->CanFocus()) button->SetFocus();
  // Done last, so an OnChange handler runs with the popup gone and the windows usable. A selection
  // of -1 is the current colour and leaves nothing to set.
  if (Accept && FSelection != -1) button->SetValue(FColors[FSelection]);
}

void TZelColorPopUp::CustomClick(TObject*) {
  CloseUp(false);
  TZelCustomColorButton* button = ColorButton();
  // Posted, not sent: the click handler returns before the modal colour dialog opens from the
  // button's Dispatch.
  if (button && button->HandleAllocated()) PostMessageA(button->GetHandle(), CM_CUSTOMCOLOR, 0, 0);
}

void TZelColorPopUp::CustomExit(TObject*) { CloseUp(false); }

// Window is the one receiving the focus. The custom button is a child, so tabbing to it keeps the
// popup open; a null window, as when another application takes over, closes it.
void TZelColorPopUp::FocusLeft(HWND Window) {
  if (FActive && HandleAllocated() && Window != GetHandle() && !IsChild(GetHandle(), Window)) CloseUp(false);
}

void TZelColorPopUp::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  if (!FActive) return;
  const TRect client = GetClientRect();
  if (X < client.left || Y < client.top || X >= client.right || Y >= client.bottom) {
    CloseUp(false);
    return;
  }
  // The popup holds the capture, so a press on the custom button arrives here and has to be turned
  // into a click by hand.
  const TRect custom = FCustomButton->GetBoundsRect();
  if (X >= custom.left && X < custom.right && Y >= custom.top && Y < custom.bottom) FCustomButton->Click();
}

void TZelColorPopUp::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  if (!FActive) return;
  const TRect client = GetClientRect();
  if (X < client.left || Y < client.top || X > client.right || Y > client.bottom) return;
  const int cell = CellAt(X, Y);
  // Between the cells the last selection stays.
  if (cell != -1) Select(cell);
}

void TZelColorPopUp::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  if (!FActive) return;
  const int cell = CellAt(X, Y);
  // Releasing the button off the cells leaves the popup open. On the current-colour cell it closes
  // without changing the value.
  if (cell == -1) return;
  Select(cell);
  CloseUp(true);
}

void TZelColorPopUp::KeyDown(WORD& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  if (!FActive) return;
  switch (Key) {
    case VK_TAB: FCustomButton->SetFocus(); break;
    case VK_ESCAPE: CloseUp(false); break;
    case VK_RETURN: CloseUp(true); break;
    case VK_HOME: Select(0); break;
    case VK_END: Select(FShowCurrent ? -2 : 19); break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      // Row 5 stands for the cell below the grid and is reached only from column 3 of row 4. Down
      // from 6 (row 1, column 2) gives 2 * 4 + 2 = 10; Down from 19 gives row 5, passed to Select
      // as -2; Up from there returns to 19.
      int column = 3, row = 5;  // the current-colour cell
      if (FSelection >= 0) {
        column = FSelection % 4;
        row = FSelection / 4;
      } else if (!FShowCurrent) {
        Key = 0;
        return;
      }
      if (Key == VK_UP && row > 0) --row;
      else if (Key == VK_DOWN && row < 4) ++row;
      else if (Key == VK_DOWN && row == 4 && column == 3 && FShowCurrent) row = 5;
      else if (Key == VK_LEFT && row < 5 && column > 0) --column;
      else if (Key == VK_RIGHT && row < 5 && column < 3) ++column;
      Select(row == 5 ? -2 : row * 4 + column);
      break;
    }
    // Keys not handled here keep their value; the handled ones are cleared below.
    default: return;
  }
  Key = 0;
}

void TZelColorPopUp::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // Claims Tab, Enter, Escape and the arrows for KeyDown, which dialog navigation would
    // otherwise consume.
    case WM_GETDLGCODE: Message.Result = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB; return;
    case WM_KILLFOCUS:
      inherited::Dispatch(Message);
      FocusLeft(reinterpret_cast<HWND>(Message.WParam));
      return;
    default: inherited::Dispatch(Message);
  }
}

// Both looks use three one-pixel frames, so the colour area keeps its size and place when the
// selection moves.
void TZelColorPopUp::DrawCell(TCanvas* Canvas, const TRect& Cell, TColor Color, bool Selected) {
  TRect r = Cell;
  Canvas->GetBrush()->SetStyle(bsSolid);
  if (Selected) {
    Canvas->GetBrush()->SetColor(clBlack);
    Canvas->FrameRect(r);
    InflateRect(&r, -1, -1);
    Canvas->GetBrush()->SetColor(clWhite);
    Canvas->FrameRect(r);
    InflateRect(&r, -1, -1);
    Canvas->GetBrush()->SetColor(clBlack);
    Canvas->FrameRect(r);
    InflateRect(&r, -1, -1);
  } else {
    Frame3D(Canvas, r, clBtnFace, clBtnFace, 1);
    Frame3D(Canvas, r, clBtnShadow, clBtnHighlight, 1);
    Frame3D(Canvas, r, clBtnText, clBtnFace, 1);
  }
  Canvas->GetBrush()->SetColor(Color);
  Canvas->FillRect(r);
}

void TZelColorPopUp::Paint() {
  // Composed off screen and copied in one go, since every change of selection repaints the whole
  // popup and would flicker otherwise.
  TOwned<TBitmap> image(NewObject<TBitmap>());
  image->SetSize(ClientWidthPx, ClientHeightPx);
  TCanvas* c = image->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(clBtnFace);
  c->FillRect(Rect(0, 0, ClientWidthPx, ClientHeightPx));
  for (int i = 0; i < 20; ++i) {
    const int x = CellSize * (i % 4), y = CellSize * (i / 4);
    DrawCell(c, Rect(x, y, x + CellSize, y + CellSize), FColors[i], i == FSelection);
  }
  if (FShowCurrent) {
    TZelCustomColorButton* button = ColorButton();
    DrawCell(c, Rect(CurrentLeft, CurrentTop, CurrentLeft + CellSize, CurrentTop + CellSize),
             button ? button->GetValue() : clBlack, FSelection == -1);
  }
  c->GetPen()->SetStyle(psSolid);
  c->GetPen()->SetColor(clBtnShadow);
  c->MoveTo(0, 91);
  c->LineTo(ClientWidthPx, 91);
  c->GetPen()->SetColor(clBtnHighlight);
  c->MoveTo(0, 92);
  c->LineTo(ClientWidthPx, 92);
  GetCanvas()->Draw(0, 0, image.get());
}

// ---- TZelCustomColorButton ----------------------------------------------------------
IMPLEMENT_CLASS(TZelCustomColorButton, TZelCustomControl)

TZelCustomColorButton::TZelCustomColorButton(TComponent* AOwner) : TZelCustomControl(AOwner) {
  SetControlStyle(GetControlStyle() - TControlStyle{csAcceptsControls, csSetCaption});
  FButton = NewObject<TZelColorSpeedButton>(this);
  FButton->SetParent(this);
  FButton->OnClick = [this](TObject*) { DropDown(); };
  // The inner button is windowless and can't hold the focus, so pressing it focuses this control.
  FButton->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
    if (CanFocus() && !Focused()) SetFocus();
  };
  SetGlyph(nullptr);
  FColorDialog = NewObject<TColorDialog>(this);
  FColorDialog->SetOptions(TColorDialogOptions{cdFullOpen});
  SetTabStop(true);
  SetBounds(0, 0, 43, 21);
}

TZelCustomColorButton::~TZelCustomColorButton() = default;

// Runs while the object is still whole: CloseUp casts its owner back to this class, which would
// yield null once the base destructors are at work.
void TZelCustomColorButton::BeforeDestruction() {
  // A popup showing now would leave every other window disabled.
  if (FPopup) FPopup->CloseUp(false);
  inherited::BeforeDestruction();
}

// Null or an empty bitmap brings back the built-in arrow from the program's resources. The
// button's glyph keeps a copy, so the local bitmap may go at the end.
void TZelCustomColorButton::SetGlyph(TBitmap* Value) {
  if (Value && !Value->GetEmpty()) {
    FButton->SetGlyph(Value);
    return;
  }
  TOwned<TBitmap> arrow(NewObject<TBitmap>());
  arrow->LoadFromResourceName(GetModuleHandleA(nullptr), "BM_CLRBTNDOWN");
  FButton->SetGlyph(arrow.get());
}

void TZelCustomColorButton::SetValue(TColor Value) {
  // Setting the same value again neither repaints nor fires OnChange.
  if (!ChangeValue(FValue, Value)) return;
  FButton->Repaint();
  Change();
}

void TZelCustomColorButton::SetFocusColor(TColor Value) {
  if (ChangeValue(FFocusColor, Value)) FButton->Repaint();
}

void TZelCustomColorButton::SetButtonCaption(const std::string& Value) {
  // An empty caption falls back to the default text. A hidden popup needs no update, as Popup sets
  // the caption at each opening.
  const std::string caption = Value.empty() ? "&Other..." : Value;
  if (!ChangeValue(FButtonCaption, caption)) return;
  if (FPopup && FPopup->GetVisible()) FPopup->GetCustomButton()->SetCaption(caption);
}

void TZelCustomColorButton::Change() {
  // Values read from a stored form don't count as changes.
  if (!GetComponentState().Contains(csLoading) && OnChange) OnChange(this);
}

void TZelCustomColorButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FButton) FButton->SetBounds(0, 0, GetWidth(), GetHeight());
}

void TZelCustomColorButton::DropDown() {
  // Created at the first drop-down and reused. This control must be the owner, because the popup
  // finds its button through GetOwner.
  if (!FPopup) {
    FPopup = NewObject<TZelColorPopUp>(this);
    FPopup->SetParentWindow(GetHandle());
  }
  FPopup->HandleNeeded();
  RECT frame{0, 0, TZelColorPopUp::ClientWidthPx, TZelColorPopUp::ClientHeightPx};
  // Turns the wanted client size into the outer size that SetBounds takes.
  AdjustWindowRectEx(&frame, WS_POPUP | WS_DLGFRAME, FALSE, WS_EX_TOOLWINDOW);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const TPoint topLeft = ClientToScreen(Point(0, 0));
  int top = topLeft.y + GetHeight();
  // Opens upwards when there is no room below: on a screen 800 high, a button at 700 with height
  // 21 and a popup 120 high would end at 841, so top becomes 700 - 120 = 580.
  if (top + height > GetSystemMetrics(SM_CYSCREEN)) top = topLeft.y - height;
  FPopup->SetBounds(topLeft.x, top, width, height);
  FPopup->Popup();
}

void TZelCustomColorButton::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_SPACE) {
    Key = 0;
    DropDown();
    return;
  }
  inherited::KeyDown(Key, Shift);
}

void TZelCustomColorButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_CUSTOMCOLOR:
      FColorDialog->SetColor(FValue);
      // Cancelling the dialog leaves the value alone.
      if (FColorDialog->Execute()) SetValue(FColorDialog->GetColor());
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      inherited::Dispatch(Message);
      // The inner button paints the focus frame from this control's Focused, so it is redrawn
      // after the inherited handling.
      FButton->Repaint();
      return;
    case CM_ENABLEDCHANGED:
      inherited::Dispatch(Message);
      // The inner button has its own enabled state, which decides how it paints, so it follows
      // this control's.
      FButton->SetEnabled(GetEnabled());
      if (!GetEnabled() && FPopup) FPopup->CloseUp(false);
      return;
    case CM_VISIBLECHANGED:
    case CM_SHOWINGCHANGED:
      inherited::Dispatch(Message);
      // Hidden with its popup up: the popup goes and gives everything back.
      if (FPopup && !GetShowing()) FPopup->CloseUp(false);
      return;
    default: inherited::Dispatch(Message);
  }
}

// ---- TZelColorButton ----------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelColorButton, TZelCustomColorButton)

std::vector<TPropInfo> TZelColorButton::PublishedProps() {
  using B = TZelColorButton;
  auto props = ControlProps({"Enabled", "ParentShowHint", "PopupMenu", "ShowHint", "Visible"});
  auto win = WinControlProps({"TabOrder", "TabStop", "OnEnter", "OnExit"});
  props.insert(props.end(), win.begin(), win.end());
  props.push_back(published::Str<B>("ButtonCaption", &B::GetButtonCaption, &B::SetButtonCaption));
  props.push_back(published::Object<B>("CustomColors", &B::GetCustomColors, &B::SetCustomColors));
  props.push_back(published::Int<B>("FocusColor", &B::GetFocusColor, &B::SetFocusColor, &ColorIdents()));
  props.push_back(published::Object<B>("Glyph", &B::GetGlyph, &B::SetGlyph));
  props.push_back(published::Int<B>("NumGlyphs", &B::GetNumGlyphs, &B::SetNumGlyphs));
  props.push_back(published::Bool<B>("ShowCurrent", &B::GetShowCurrent, &B::SetShowCurrent));
  props.push_back(published::Int<B>("Value", &B::GetValue, &B::SetValue, &ColorIdents()));
  // OnChange is a member of the base class, so the event is published through that type and not
  // through B.
  props.push_back(published::Event<TZelCustomColorButton>("OnChange", &TZelCustomColorButton::OnChange));
  return props;
}

// Only the outermost control is registered; the popup and the inner buttons are created in code.
void RegisterZelClrBtn() { RegisterClass<TZelColorButton>(); }
