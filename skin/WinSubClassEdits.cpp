// Edit and combo box skins: a skinned border over the edit's own, and the combo box's
// drop button, sunken edge and glyph over the control's painting.
#include <algorithm>

#include "WinSubClass.h"
#include "classlib/GdiHandles.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/MessageWindow.h"
#include "classlib/SysUtils.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

// Draws skinned borders and drop buttons on edits, combo boxes and date-time pickers, which go on
// painting their own text. For a combo box, mouse messages to it or to its subclassed child edit
// set bits in FMouseState, and the drawing code combines these with focus and the enabled style to
// pick a frame. Some child windows get skins of their own, and the picker gets a TArrowButton
// window that passes clicks on to it. The child edit's old window procedure has to be put back
// before the instance that replaced it is freed.
IMPLEMENT_CLASS(TSkinEdit, TSkinControl)
IMPLEMENT_CLASS(TSkinComBox, TSkinControl)

namespace {

// Draws a ring one pixel wide just inside Rect, so callers shrink the rectangle by 1 to nest the
// next one. The brush is freed on return.
void FrameIn(HDC DC, const RECT& Rect, COLORREF Colour) {
  const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(Colour)));
  FrameRect(DC, &Rect, brush.Get());
}

}  // namespace

// ---- Edit

void TSkinEdit::DrawControl(HDC DC, const TRect& Rect) {
  // Looked for at each paint until one is found, so a spin child created after the skin was
  // attached is still picked up. FUpDown then stops the search.
  if (FSkinData->GetSkinControls().Contains(xcSpin) && !FUpDown) {
    for (HWND child = GetWindow(FHandle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      const std::string name = LowerCase(WindowClassOf(child));
      // Besides the system's up-down class, any class name containing "spin" or "updown" is
      // accepted, in either case because the name was lowered first.
      if (name != "msctls_updown32" && name.find("spin") == std::string::npos &&
          name.find("updown") == std::string::npos)
        continue;
      FUpDown = NewObject<TSkinUpDown>(GetOwner());
      FUpDown->SetEmbedded(true);
      FUpDown->InitWindow(child, FSkinData, FFormSkin, FCanvas);
      break;
    }
  }
  RECT client{};
  GetClientRect(FHandle, &client);
  // A client area as wide or as high as Rect leaves no border to cover, and the rings would run
  // over the text.
  if (client.right == RectWidth(Rect) || client.bottom == RectHeight(Rect)) return;
  RECT r = Rect;
  // Three nested rings from the outside in: one in the shadow colour, then two white.
  FrameIn(DC, r, ColorToRGB(FSkinData->GetColours().ButtonShadow));
  InflateRect(&r, -1, -1);
  FrameIn(DC, r, RGB(255, 255, 255));
  InflateRect(&r, -1, -1);
  FrameIn(DC, r, RGB(255, 255, 255));
}

// Draws the border into a DC that was passed in or, for null, into the window's own DC, which also
// covers the area outside the client.
void TSkinEdit::PrintFrame(HDC DC) {
  HDC dc = DC ? DC : GetWindowDC(FHandle);
  if (!dc) return;
  RECT r{}, client{};
  GetWindowRect(FHandle, &r);
  FWindowRect = r;
  // A window DC has its origin at the window's corner, so the screen rectangle is moved to 0, 0.
  OffsetRect(&r, -r.left, -r.top);
  GetClientRect(FHandle, &client);
  // Requires more than 2 pixels of border in total each way. A window 100 wide with a client of 96
  // passes, since 98 < 100; a client of 98 does not.
  if (client.right + 2 < r.right && client.bottom + 2 < r.bottom) {
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    // Uses whatever brush is selected in the DC, which is white by default.
    FrameRect(dc, &inner, HBRUSH(GetCurrentObject(dc, OBJ_BRUSH)));
    FrameIn(dc, r, ColorToRGB(FSkinData->GetColours().ButtonShadow));
  }
  // Only a DC obtained here is released; a passed one stays with its caller.
  if (!DC) ReleaseDC(FHandle, dc);
}

void TSkinEdit::AfterMessage(TMessage& Message) {
  // A print message brings its target DC in WParam, so the border goes there and not to the
  // screen.
  if (IsPrintMessage(Message.Msg)) {
    PrintFrame(reinterpret_cast<HDC>(Message.WParam));
    return;
  }
  TSkinControl::AfterMessage(Message);
}

// ---- Combo box

TSkinComBox::~TSkinComBox() { ReleaseChildren(); }

void TSkinComBox::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  if (FAttached) return;
  // The base class has to run first, because AttachChildren works from FHandle, FSkinData and
  // FFormSkin.
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  AttachChildren();
}

void TSkinComBox::InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) {
  TSkinControl::InitWindow(Window, SkinData, FormSkin, Canvas);
  AttachChildren();
}

// Hooks into the combo box's child windows: with a drop button the edit is subclassed, while a
// simple box has its permanently visible list skinned instead.
void TSkinComBox::AttachChildren() {
  FStyle = DWORD(GetWindowLongPtrA(FHandle, GWL_STYLE));
  // The low two bits hold the kind: 1 simple, 2 drop-down, 3 drop-down list.
  if ((FStyle & 3) != CBS_SIMPLE) {
    // The edit of a Unicode combo box is left alone; the subclassing below installs itself and
    // calls on through the ANSI functions.
    if (IsWindowUnicode(FHandle)) return;
    HWND child = GetWindow(FHandle, GW_CHILD);
    // A drop-down list has no edit; under some systems its list is a child window.
    if (!child || LowerCase(WindowClassOf(child)) != "edit") return;
    FEditChild = child;
    // The instance captures this object, so it must not stay installed after the skin is gone;
    // ReleaseChildren sees to that.
    FEditInstance = MakeObjectInstance([this](TMessage& m) { EditChildProc(m); });
    FEditPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FEditInstance)));
    return;
  }
  FInfo = {};
  FInfo.cbSize = sizeof(COMBOBOXINFO);
  if (!SkinUser32().GetComboBoxInfo || !SkinUser32().GetComboBoxInfo(FHandle, &FInfo)) return;
  FListWindow = FInfo.hwndList;
  // Only a list that is a true child window is skinned here, not a popup.
  if (!FListWindow || IsPopupWindow(FListWindow) || !(GetWindowLongPtrA(FListWindow, GWL_STYLE) & WS_CHILD)) return;
  FListSkin = NewObject<TSkinScrollbarH>(this);
  FListSkin->InitWindow(FListWindow, FSkinData, FFormSkin, nullptr);
}

// Called from both Unskin and the destructor. Clearing FEditInstance makes the second call do
// nothing.
void TSkinComBox::ReleaseChildren() {
  if (FEditInstance) {
    // The edit may already have been destroyed, in which case there is no procedure to restore.
    // The order matters: an instance freed while still installed would be called by the next
    // message.
    if (IsWindow(FEditChild)) SetWindowLongPtrA(FEditChild, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FEditPrevProc));
    FreeObjectInstance(FEditInstance);
    FEditInstance = nullptr;
    FEditChild = nullptr;
  }
}

void TSkinComBox::Unskin() {
  TSkinControl::Unskin();
  ReleaseChildren();
  if (FListSkin && FState != 6) FListSkin->Free();
  // Cleared whether or not it was freed, so another Unskin cannot free it twice.
  FListSkin = nullptr;
}

// The edit handles the message first, so the skin is painted over a finished edit. Clicks on the
// edit go to its window and not to the combo box, which is why they are tracked here as well.
void TSkinComBox::EditChildProc(TMessage& Message) {
  Message.Result = CallWindowProcA(FEditPrevProc, FEditChild, Message.Msg, Message.WParam, Message.LParam);
  if (Message.Msg == WM_PAINT)
    PaintWindow(nullptr);
  else
    TrackPress(Message.Msg);
}

// Keeps the value 2 in FMouseState while the left button is down. Returns true when it has dealt
// with the message and redrawn, which lets AfterMessage stop there.
bool TSkinComBox::TrackPress(UINT Msg) {
  switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: FMouseState |= 2; break;
    case WM_LBUTTONUP: FMouseState &= BYTE(~2); break;
    default: return false;
  }
  Redraw();
  return true;
}

bool TSkinComBox::BeforeMessage(TMessage& Message) {
  // Raised before the box handles the paint and lowered in AfterMessage, so a WM_NCPAINT sent from
  // within BeginPaint finds it set.
  if (Message.Msg == WM_PAINT) FPainting = true;
  return TSkinControl::BeforeMessage(Message);
}

void TSkinComBox::AfterMessage(TMessage& Message) {
  if (Message.Msg == WM_PAINT) FPainting = false;
  if (TrackPress(Message.Msg)) return;
  switch (Message.Msg) {
    case WM_DRAWITEM: Redraw(); break;
    // The frame is painted from inside the box's own BeginPaint: a paint forced from
    // here would run nested in it and leave the box erased, so the next paint does it.
    // Within the box's WM_PAINT the skin is painted when that ends.
    case WM_NCPAINT:
      if (!FPainting) InvalidateRect(FHandle, nullptr, FALSE);
      break;
    case CM_MOUSEENTER: FMouseState |= 1; break;
    case CM_MOUSELEAVE:
      FMouseState &= BYTE(~1);
      Redraw();
      break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

void TSkinComBox::DrawControl(HDC DC, const TRect& Rect) {
  const TSkinElements& elements = FSkinData->GetElements();
  const TDataSkinBorder* combo = elements.ComboButton.get();
  if (!combo || combo->Image->GetEmpty()) return;
  // Read again at each paint because enabling the box or changing its layout alters these bits.
  // DrawCompact depends on both fields being current.
  FStyle = DWORD(GetWindowLongPtrA(FHandle, GWL_STYLE));
  FExStyle = DWORD(GetWindowLongPtrA(FHandle, GWL_EXSTYLE));
  if (SkinUser32().GetComboBoxInfo) {
    FInfo = {};
    FInfo.cbSize = sizeof(COMBOBOXINFO);
    // A combo box that reports no visible button, such as a simple one, gets no skin painting.
    if (SkinUser32().GetComboBoxInfo(FHandle, &FInfo) && (FInfo.stateButton & STATE_SYSTEM_INVISIBLE)) return;
  }
  if (combo->Style == 1) {
    DrawCompact(DC, Rect);
    return;
  }
  const TRect r = ::Rect(0, 0, RectWidth(Rect), RectHeight(Rect));
  const bool focused = GetFocus() == FHandle;
  const bool enabled = !(FStyle & WS_DISABLED);
  // A press beats hover or focus, and disabled beats them all. FMouseState 3, pressed while
  // hovering, gives frame 2; focus alone gives 4.
  int state = (FMouseState & 2) ? 2 : (focused || (FMouseState & 1)) ? 4 : 1;
  if (!enabled) state = 3;
  FLastFrame = state;
  const bool left = FExStyle & WS_EX_LEFTSCROLLBAR;
  const TDataSkinObject* sunk = elements.SunkEdge.get();
  // In style 2 one image with fixed margins covers the entire box. With the button on the left
  // SunkEdge takes its place if the skin has one.
  if (combo->Style == 2) {
    const TDataSkinObject* element = left && sunk ? sunk : combo;
    const TSkinMargins margins{element->LeftWidth, element->TopHeight, element->RightWidth, element->BottomHeight};
    DrawSkinElement(DC, r, element->Image.get(), margins, state, element->Frame, true, false, false);
    return;
  }
  // With a box 120 wide and b = 17, the edit spans 2 to 99, the button 101 to 120 and the glyph
  // 101 to 118. With the button on the left these become 21 to 118, 0 to 19 and 2 to 19.
  const int b = GetSystemMetrics(SM_CXHSCROLL);
  RECT edit, button, glyph;
  TBitmap* image;
  if (!left) {
    edit = {2, 2, r.right - b - 4, r.bottom - 2};
    button = {r.right - b - 2, 0, r.right, r.bottom};
    glyph = {r.right - b - 2, 0, r.right - 2, r.bottom};
    image = combo->Image.get();
  } else {
    edit = {b + 4, 2, r.right - 2, r.bottom - 2};
    button = {0, 0, b + 2, r.bottom};
    glyph = {2, 0, b + 2, r.bottom};
    image = combo->Image2.get();
  }
  const int saved = SaveDC(DC);
  // Keeps the text area out of the drawing, as the sunken edge would otherwise cover what the
  // control has painted there. Edge, button and glyph then go on in that order, each over the one
  // before.
  ExcludeClipRect(DC, edit.left, edit.top, edit.right, edit.bottom);
  if (sunk) DrawElementFrame(DC, r, sunk->Frame, state, sunk);
  StretchFrameTransparent(DC, button, combo->Frame, state, image);
  const TDataSkinObject* extras = elements.ExtraImages.get();
  if (extras && !extras->Image->GetEmpty()) DrawSkinFrameCentred(DC, glyph, extras->Image.get(), state, extras->Frame, true);
  RestoreDC(DC, saved);
}

void TSkinComBox::DrawCompact(HDC DC, const TRect& Rect) {
  const TDataSkinBorder* combo = FSkinData->GetElements().ComboButton.get();
  const TRect r = ::Rect(0, 0, RectWidth(Rect), RectHeight(Rect));
  const bool enabled = !(FStyle & WS_DISABLED);
  int state = 3;
  if (FMouseState & 2)
    state = 2;
  else if ((FMouseState & 1) || GetFocus() == FHandle)
    state = 4;
  else if (enabled)
    state = 1;
  FLastFrame = state;
  const bool left = FExStyle & WS_EX_LEFTSCROLLBAR;
  // For a box 120 wide with thumb = 17, the area inside the border runs from 2 to 118 and the
  // button area from 101 to 118. A frame 15 wide then lands at 103 to 118.
  const int thumb = GetSystemMetrics(SM_CYVTHUMB);
  HBRUSH brush = HBRUSH(GetCurrentObject(DC, OBJ_BRUSH));
  RECT inner = r;
  InflateRect(&inner, -1, -1);
  FrameRect(DC, &inner, brush);
  RECT area = r;
  InflateRect(&area, -2, -2);
  RECT buttonArea = area;
  if (left)
    buttonArea.right = area.left + thumb;
  else
    buttonArea.left = area.right - thumb;
  // Wipes out the control's own button first, since the skin image may be smaller and has
  // transparent parts.
  FillRect(DC, &buttonArea, brush);
  FrameIn(DC, r, ColorToRGB(FSkinData->GetColours().ButtonShadow));
  const int count = std::max(combo->Frame, 1);
  const int fw = combo->Image->GetWidth() / count, ih = combo->Image->GetHeight();
  RECT strip = area;
  if (left)
    strip.right = area.left + fw;
  else
    strip.left = area.right - fw;
  // An image shorter than the thumb keeps its height and sits at the top; a taller one is fitted
  // to the full height of the area.
  if (ih < thumb) strip.bottom = strip.top + ih;
  StretchFrameTransparent(DC, strip, count, state, combo->Image.get());
}

// ---- Date-time picker and its drop button

IMPLEMENT_CLASS(TArrowButton, TCustomControl)
IMPLEMENT_CLASS(TSkinDateTime, TSkinControl)

TArrowButton::TArrowButton(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(false); }

void TArrowButton::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Removes the style from the window too, so that Tab in a dialog does not stop on the arrow.
  Params.Style &= ~DWORD(WS_TABSTOP);
}

void TArrowButton::Attach(TSkinDateTime* Skin, TWinControl* Picker) {
  FSkin = Skin;
  FPicker = Picker;
  FPickerWindow = Picker->GetHandle();
  FSize = GetSystemMetrics(SM_CXHSCROLL);
  // The arrow becomes a child of the picker's window, so the bounds set below count from the
  // picker's client area.
  SetParentWindow(FPickerWindow);
  const bool left = GetWindowLongPtrA(FPickerWindow, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
  RECT picker{};
  GetWindowRect(FPickerWindow, &picker);
  // A picker 150 wide with FSize 17 puts the arrow at 150 - 17 - 4 = 129; with the button on the
  // left it sits at 2.
  SetBounds(left ? 2 : picker.right - picker.left - FSize - 4, 0, FSize, FSize + 1);
  // Stops the picker from painting over the arrow.
  SetWindowLongPtrA(FPickerWindow, GWL_STYLE, GetWindowLongPtrA(FPickerWindow, GWL_STYLE) | WS_CLIPCHILDREN);
  SetVisible(true);
  // Shows the window without activating it, so the focus stays where it was.
  ShowWindow(GetHandle(), SW_SHOWNA);
}

void TArrowButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      // The arrow is a window of its own, so it has to ask whether the picker is enabled before it
      // lights up.
      if (IsWindowEnabled(FPickerWindow)) {
        FHot = Message.Msg == CM_MOUSEENTER;
        Invalidate();
      }
      break;
    case WM_LBUTTONDOWN: {
      TCustomControl::WndProc(Message);
      // Converts the point to the picker's coordinates: x = 5 in an arrow at 129 becomes 134. The
      // casts to short keep negative coordinates negative.
      const int x = short(LOWORD(Message.LParam)) + GetLeft(), y = short(HIWORD(Message.LParam)) + GetTop();
      SendMessageA(FPickerWindow, WM_LBUTTONDOWN, Message.WParam, MAKELPARAM(x, y));
      Invalidate();
      // The base class has already had this message above, so it must not fall through to the call
      // at the end.
      return;
    }
    default: break;
  }
  TCustomControl::WndProc(Message);
}

void TArrowButton::Paint() {
  // FSkin is null until Attach has run, and a paint before then has no skin data to draw from.
  if (!FSkin) return;
  HDC dc = GetCanvas()->GetHandle();
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  TSkinData* data = FSkin->GetSkinData();
  FillRect(dc, &client, data->GetFaceBrush()->GetHandle());
  const TDataSkinObject* arrow = data->GetElements().ComboxArrow.get();
  if (arrow && !arrow->Image->GetEmpty()) DrawSkinFrame(dc, client, arrow->Image.get(), FHot ? 4 : 1, arrow->Frame, false);
}

void TSkinDateTime::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  // Prevents a second arrow from being created on a repeated call.
  if (FAttached) return;
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  auto* picker = dynamic_cast<TWinControl*>(FControl);
  // Without a windowed control there is nothing to hold an arrow, and only the border is skinned.
  if (!picker) return;
  FArrow = NewObject<TArrowButton>(this);
  FArrow->Attach(this, picker);
}

void TSkinDateTime::DrawControl(HDC DC, const TRect& Rect) {
  RECT client{};
  GetClientRect(FHandle, &client);
  // The same test as for edits: if either dimension matches there is no border to paint over.
  if (client.right == RectWidth(Rect) || client.bottom == RectHeight(Rect)) return;
  RECT r = Rect;
  FrameIn(DC, r, ColorToRGB(FSkinData->GetColours().ButtonShadow));
  InflateRect(&r, -1, -1);
  FrameIn(DC, r, RGB(255, 255, 255));
}
