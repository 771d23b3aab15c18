// Scroll-bar overlays and the skins that keep them over their bars; the list view's
// column header.
#include <algorithm>
#include <cstdlib>

#include "WinSubClass.h"
#include "classlib/Canvas.h"
#include "classlib/GdiHandles.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/MessageWindow.h"
#include "classlib/SysUtils.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

// Covers a window's real scroll bars with skinned panels that are siblings of the window, while
// the real bars keep the range, the position and the scrolling. A skin object creates the
// overlays, hooks the window's messages and, after size, scroll or visibility messages, has them
// placed, hidden or repainted. Each overlay reads its bar into a SCROLLBARINFO that placing and
// painting work from, and it forwards a mouse press to the real bar. Hit testing uses the thumb
// edges stored by the last paint or press. The list view's skin adds another for its column
// header, drawn from the header's own item data.
IMPLEMENT_CLASS(TWScrollbar, TCustomPanel)
IMPLEMENT_CLASS(TSkinScrollbar, TSkinControl)
IMPLEMENT_CLASS(TSkinScrollbarH, TSkinControl)
IMPLEMENT_CLASS(TSkinScControl, TSkinControl)
IMPLEMENT_CLASS(TSkinListView, TSkinScrollbar)
IMPLEMENT_CLASS(TSkinHeader, TSkinControl)

namespace {

TSkinMargins MarginsOf(const TDataSkinObject* Element) {
  return {Element->LeftWidth, Element->TopHeight, Element->RightWidth, Element->BottomHeight};
}

// A skin may lack an element altogether, so null counts as having no image.
bool HasImage(const TDataSkinObject* Element) { return Element && !Element->Image->GetEmpty(); }

// Both overlays of a skin over their bars again; freed unless the window is going.
void PlaceOverlays(TWScrollbar* Horizontal, TWScrollbar* Vertical) {
  if (Horizontal) Horizontal->PlaceOverBar();
  if (Vertical) Vertical->PlaceOverBar();
}

// The pointers come by reference so that the skin's own fields end up null, which its message
// handlers test before they touch an overlay.
void FreeOverlays(int State, TWScrollbar*& Horizontal, TWScrollbar*& Vertical) {
  if (State == 6) return;
  if (Horizontal) Horizontal->Free();
  if (Vertical) Vertical->Free();
  Horizontal = Vertical = nullptr;
}

// TColor can name a system colour, which GDI does not understand, so it is converted to a COLORREF
// first. The holder deletes the brush on return.
void FillColour(HDC DC, const RECT& Rect, TColor Colour) {
  const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(ColorToRGB(Colour))));
  FillRect(DC, &Rect, brush.Get());
}

}  // namespace

// ---- The overlay

TWScrollbar::TWScrollbar(TComponent* AOwner) : TCustomPanel(AOwner) {
  // One arrow length serves both directions. HitTest, the thumb arithmetic in ReadBar and the drag
  // limits in Paint all measure from it.
  FArrow = GetSystemMetrics(SM_CXHSCROLL);
  SetBevelOuter(bvNone);
  SetTabStop(false);
  // Stays hidden until PlaceOverBar has found a visible bar to cover.
  SetVisible(false);
}

void TWScrollbar::CreateParams(TCreateParams& Params) {
  TCustomPanel::CreateParams(Params);
  // Assigned, not combined, so extended styles set by the base class are dropped.
  Params.ExStyle = WS_EX_TOOLWINDOW;
  Params.Style &= ~DWORD(WS_TABSTOP);
}

// Kind 0 is a window's horizontal bar, 1 its vertical bar and 2 a scroll-bar control. The first
// two values double as the orientation; for kind 2 AttachControl puts the real orientation in
// afterwards.
void TWScrollbar::Attach(TSkinControl* Skin, HWND Window, int Kind) {
  FSkin = Skin;
  FTarget = Window;
  FKind = Kind;
  FOrientation = Kind;
  // The overlay becomes a sibling of the window. A child would be clipped to the window's client
  // area and could not cover bars that lie outside it.
  SetParentWindow(::GetParent(Window));
}

void TWScrollbar::AttachControl(TSkinControl* Skin, TWinControl* Control, int Kind) {
  FTargetControl = Control;
  SetColor(Skin->ParentColorOr(Skin->GetSkinData()->GetColours().ButtonFace));
  Attach(Skin, Control->GetHandle(), Kind);
  // Must follow Attach, which has just stored 2 as the orientation, and precede PlaceOverBar,
  // which picks the track length by it. Any answer but sbHorizontal means vertical.
  if (Kind == 2) FOrientation = LowerCase(GetEnumPropByName(Control, "Kind")) == "sbhorizontal" ? 0 : 1;
  PlaceOverBar();
}

// No control is recorded here, so this suits kinds 0 and 1; ReadBar fails for kind 2 without a
// control.
void TWScrollbar::AttachWindow(TSkinControl* Skin, HWND Window, int Kind) {
  Attach(Skin, Window, Kind);
  PlaceOverBar();
}

// Clears FBarVisible as well, since the skins test that flag before they repaint an overlay or
// fill the corner between two bars.
void TWScrollbar::HideOverlay() {
  if (HandleAllocated()) ShowWindow(GetHandle(), SW_HIDE);
  FBarVisible = false;
  SetVisible(false);
}

// Parts use the system's scroll codes: 0 and 1 are the arrows, 2 and 3 the page areas, 5 the
// tracked thumb, and -1 is none. The skins can therefore pass the low word of WM_HSCROLL or
// WM_VSCROLL straight in; the end-of-scroll code 8 matches no part and so clears the highlight.
void TWScrollbar::SetHotPart(int Value) {
  FHotPart = Value;
  if (HandleAllocated()) Invalidate();
}

// Fills Info for either sort of bar and returns false when there is nothing to read. For a
// window's bar the rectangle is in screen coordinates; for a scroll-bar control it is the
// control's bounds within its parent. Thumb positions count from the start of the bar in both
// cases.
bool TWScrollbar::ReadBar(SCROLLBARINFO& Info) {
  Info = {};
  Info.cbSize = sizeof(SCROLLBARINFO);
  if (FKind < 2) return SkinGetScrollBarInfo(FTarget, FKind == 0 ? OBJID_HSCROLL : OBJID_VSCROLL, &Info);
  if (!FTargetControl) return false;
  Info.rcScrollBar = FTargetControl->GetBoundsRect();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  if (!GetScrollInfo(FTarget, SB_CTL, &si)) return false;
  const int length = FOrientation == 1 ? Info.rcScrollBar.bottom - Info.rcScrollBar.top
                                       : Info.rcScrollBar.right - Info.rcScrollBar.left;
  const int b = FArrow, range = si.nMax - si.nMin;
  // During a drag the position proper may lag behind the thumb, so the tracking position is used.
  const int position = FDragging ? si.nTrackPos : si.nPos;
  int thumb, start;
  // The thumb takes the page's share of the track between the arrows. With length 200, arrows 17,
  // range 0 to 100 and page 11, the track is 166 and the thumb MulDiv(166, 10, 100) = 17. At the
  // last position, 90, it starts at 149 + 17 = 166 and ends at 183, just where the far arrow
  // begins.
  if (si.nPage > 0) {
    thumb = MulDiv(length - 2 * b, int(si.nPage) - 1, range);
    start = position == si.nMin ? b : MulDiv(length - 2 * b, position - si.nMin, range) + b;
  } else {
    // Without a page size the thumb is as long as an arrow, so its travel is the length less three
    // arrows: 200 - 51 = 149, which at the end of the range gives 166 to 183 again.
    thumb = b;
    start = position == si.nMin ? b : MulDiv(length - 3 * b, position - si.nMin, range) + b;
  }
  Info.xyThumbTop = start;
  Info.xyThumbBottom = start + thumb;
  Info.dxyLineButton = b;
  // Info was zeroed at the top, so an enabled control leaves this state at 0, as an ordinary
  // visible bar would.
  if (!IsWindowEnabled(FTarget)) Info.rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
  return true;
}

// Lays the overlay over the bar as it is now, or hides it when the bar is hidden. It can be called
// again at any time, and the skins do so after each message that may have moved the bar.
void TWScrollbar::PlaceOverBar() {
  SCROLLBARINFO info;
  if (!ReadBar(info)) {
    FBarVisible = false;
    return;
  }
  // Tests the target's own visible flag, so a hidden ancestor alone does not hide the overlay.
  if (!(GetWindowLongPtrA(FTarget, GWL_STYLE) & WS_VISIBLE) || (info.rgstate[0] & STATE_SYSTEM_INVISIBLE)) {
    HideOverlay();
    return;
  }
  const RECT& bar = info.rcScrollBar;
  const int w = bar.right - bar.left, h = bar.bottom - bar.top;
  POINT position{bar.left, bar.top};
  // A window's bar needs its place in three systems: FBarRect in the target's client coordinates
  // for the skin's corner fill, FOrigin on the screen for forwarded clicks, and position in the
  // parent's client area for moving the overlay.
  if (FKind < 2) {
    POINT corners[2] = {{bar.left, bar.top}, {bar.right, bar.bottom}};
    ::ScreenToClient(FTarget, &corners[0]);
    ::ScreenToClient(FTarget, &corners[1]);
    FBarRect = Rect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    FOrigin = Point(bar.left, bar.top);
    ::ScreenToClient(::GetParent(FTarget), &position);
  } else {
    FBarRect = bar;
  }
  // Lets HitTest work before the first paint, which sets the length again.
  FTrackLength = FOrientation == 1 ? h : w;
  FBarVisible = true;
  SetVisible(true);
  HWND self = GetHandle();
  // The overlay belongs directly above its target, so it is inserted after whatever is above the
  // target now. If that is the overlay itself, the next window up is used, because a window cannot
  // be inserted after itself; with nothing above, it goes to the top.
  HWND before = GetWindow(FTarget, GW_HWNDPREV);
  if (before == self) before = GetWindow(self, GW_HWNDPREV);
  SetWindowPos(self, before ? before : HWND_TOP, position.x, position.y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  MoveWindow(self, position.x, position.y, w, h, TRUE);
}

namespace {

// Of the state array only the entry for the whole bar is compared, since Paint looks at no other.
bool SameBar(const SCROLLBARINFO& A, const SCROLLBARINFO& B) {
  return EqualRect(&A.rcScrollBar, &B.rcScrollBar) && A.dxyLineButton == B.dxyLineButton &&
         A.xyThumbTop == B.xyThumbTop && A.xyThumbBottom == B.xyThumbBottom && A.rgstate[0] == B.rgstate[0];
}

}  // namespace

// Keeps a repaint of the skinned window from repainting an overlay that already shows the right
// thing. With no completed paint on record, or a bar that cannot be read, it repaints. Hover and
// drag changes are not seen here; the code that makes them invalidates by itself.
void TWScrollbar::InvalidateIfChanged() {
  SCROLLBARINFO info;
  if (FPaintedValid && ReadBar(info) && SameBar(info, FPainted)) return;
  Invalidate();
}

// Looks at the one coordinate along the bar, and the order of the tests matters. With arrows of
// 17, a thumb from 100 to 117 and length 200, 16 gives 0, 50 gives 2, 110 gives 5, 150 gives 3 and
// 183 gives 1.
int TWScrollbar::HitTest(TPoint Point) const {
  const int a = FOrientation == 1 ? Point.y : Point.x;
  if (a < FArrow) return 0;
  if (a < FThumbStart) return 2;
  if (a < FThumbEnd) return 5;
  if (a < FTrackLength - FArrow) return 3;
  return 1;
}

void TWScrollbar::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE: {
      TCustomPanel::WndProc(Message);
      const int part = HitTest(Point(LOWORD(Message.LParam), HIWORD(Message.LParam)));
      // Repaints only when the mouse enters another part, not for each move within one.
      if (part != FHotPart) SetHotPart(part);
      // A leave request is used up by one leave, so it is renewed on each move.
      SkinTrackMouseLeave(GetHandle());
      return;
    }
    case WM_MOUSELEAVE:
      // A dragged thumb stays lit although the cursor may wander off the bar.
      if (!FDragging) SetHotPart(-1);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TCustomPanel::WndProc(Message);
      POINT cursor{};
      GetCursorPos(&cursor);
      FDragOrigin = cursor;
      SCROLLBARINFO info;
      // The bar may have scrolled since the last paint, so the thumb edges are read afresh before
      // the press is matched to a part. FPressThumbStart is the fixed point from which Paint
      // measures the drag.
      if (ReadBar(info)) {
        FThumbStart = info.xyThumbTop;
        FThumbEnd = info.xyThumbBottom;
        FPressThumbStart = FThumbStart;
        if (FKind < 2) FOrigin = Point(info.rcScrollBar.left, info.rcScrollBar.top);
      }
      TPoint at{short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))};
      FHotPart = HitTest(at);
      // A non-client message carries screen coordinates. A scroll-bar control expects client ones,
      // and those equal the overlay's own because the two windows coincide.
      if (FKind < 2) at = Point(at.x + FOrigin.x, at.y + FOrigin.y);
      // Set before the press is forwarded, because the overlay is painted while that call is still
      // running, and both ReadBar and Paint depend on it.
      FDragging = true;
      Invalidate();
      FHotPart = HitTest(Point(short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))));
      // The target's own scroll tracking needs the mouse capture, so the overlay must not hold on
      // to it.
      ReleaseCapture();
      // The system tracks a scroll bar in a loop of its own, so SendMessage returns only once the
      // button is up. That is why the drag flag is cleared right after it and not left to
      // WM_LBUTTONUP.
      const LPARAM where = MAKELPARAM(at.x, at.y);
      if (FKind < 2)
        SendMessageA(FTarget, WM_NCLBUTTONDOWN, FOrientation == 1 ? HTVSCROLL : HTHSCROLL, where);
      else
        SendMessageA(FTarget, WM_LBUTTONDOWN, MK_LBUTTON, where);
      FDragging = false;
      ReleaseCapture();
      if (FKind == 2 || HandleAllocated()) Invalidate();
      return;
    }
    // Serves a release that reaches the overlay instead of the target's tracking loop. It is
    // posted, so the target handles it after this handler has finished.
    case WM_LBUTTONUP: {
      TCustomPanel::WndProc(Message);
      TPoint at{short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))};
      if (FKind < 2) at = Point(at.x + FOrigin.x, at.y + FOrigin.y);
      FDragging = false;
      ReleaseCapture();
      if (FKind < 2)
        PostMessageA(FTarget, WM_NCLBUTTONUP, FOrientation == 1 ? HTVSCROLL : HTHSCROLL, MAKELPARAM(at.x, at.y));
      else
        PostMessageA(FTarget, WM_LBUTTONUP, MK_LBUTTON, MAKELPARAM(at.x, at.y));
      if (FKind == 2) Invalidate();
      return;
    }
    // Paint covers the area itself; erasing first would only flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    default: TCustomPanel::WndProc(Message); return;
  }
}

// Composes the whole bar off screen, in the order background, track, arrows, thumb, grip, and
// copies it over in one step. It also records the reading it used for InvalidateIfChanged and the
// thumb edges for HitTest.
void TWScrollbar::Paint() {
  const TSkinElements& elements = FSkin->GetSkinData()->GetElements();
  const TDataSkinObject* scrollbar = elements.Scrollbar.get();
  if (!HasImage(scrollbar)) return;
  SCROLLBARINFO info;
  // Cleared first, so a paint that gives up early leaves no old reading that would suppress the
  // next one.
  FPaintedValid = false;
  if (!ReadBar(info) || (info.rgstate[0] & STATE_SYSTEM_INVISIBLE)) return;
  FPainted = info;
  FPaintedValid = true;
  const bool enabled = !(info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
  const bool vertical = FOrientation == 1;
  TRect r = Rect(0, 0, info.rcScrollBar.right - info.rcScrollBar.left, info.rcScrollBar.bottom - info.rcScrollBar.top);
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  if (r.right < 0 || r.bottom < 0) return;
  // The window has not yet been sized to its bar; the paint that follows placement will do the
  // work. A scroll-bar control is exempt because its picture is stretched to fit.
  if (FKind < 2 && (client.right < r.right || client.bottom < r.bottom)) return;
  FTrackLength = vertical ? r.bottom : r.right;
  int b = FArrow;
  int t = scrollbar->Image->GetHeight();
  // The image's height sets the bar's thickness only when it is within 2 pixels of the arrow size:
  // with arrows of 17 a 16-pixel image is drawn at 16, a 24-pixel one is fitted to 17.
  if (std::abs(t - b) > 2) t = b;
  // Done before the surface is made for a scroll-bar control, whose surface has the image's
  // thickness, and after it for a window's bar, whose surface keeps the full thickness with any
  // strip beyond t left in the face colour.
  if (FKind == 2) (vertical ? r.right : r.bottom) = t;
  TSkinSurface surface(r.right, r.bottom);
  HDC dc = surface.DC();
  SetStretchBltMode(dc, COLORONCOLOR);
  if (FKind < 2) (vertical ? r.right : r.bottom) = t;
  FillColour(dc, Rect(0, 0, surface.Width(), surface.Height()), FSkin->GetSkinData()->GetColours().ButtonFace);

  const TDataSkinObject* track = vertical ? elements.VertScroll.get() : elements.HorzScroll.get();
  if (HasImage(track)) {
    const TRect area = vertical ? Rect(0, b, t, r.bottom - b) : Rect(b, 0, r.right - b, t);
    DrawSkinElement(dc, area, track->Image.get(), MarginsOf(track), enabled ? 1 : 3, 4, track->Trans != 0,
                    track->Tile != 0, false);
  }
  const int axis = vertical ? r.bottom : r.right;
  // A bar too short for both arrows gives each half: at 20 pixels they shrink from 17 to 10.
  if (axis < 2 * b) b = axis / 2;
  TRect first, second;
  int firstFrame, secondFrame;
  if (vertical) {
    first = Rect(0, 0, t, b), second = Rect(0, r.bottom - b, t, r.bottom);
    firstFrame = 9, secondFrame = 13;
  } else {
    first = Rect(0, 0, b, t), second = Rect(r.right - b, 0, r.right, t);
    firstFrame = 1, secondFrame = 5;
  }
  // Added to an arrow's plain frame, this selects the pressed or the hovered one: the right arrow
  // is frame 5, 6 while pressed and 8 under the mouse.
  const int lit = FDragging ? 1 : 3;
  if (FHotPart == 0) firstFrame += lit;
  if (FHotPart == 1) secondFrame += lit;
  TBitmap* image = scrollbar->Image.get();
  DrawSkinFrame(dc, first, image, firstFrame, 23, true);
  DrawSkinFrame(dc, second, image, secondFrame, 23, true);

  int start = info.xyThumbTop, end = info.xyThumbBottom;
  // While a window's thumb is dragged it follows the cursor, not the reading. Pressed at 100 and
  // moved by 40, it starts at 140; moved by 90, it stops at 200 - 17 - 17 = 166. The lower limit
  // is applied last, so a thumb too long for its track starts at the near arrow.
  if (FDragging && FHotPart == 5 && FKind < 2) {
    POINT cursor{};
    GetCursorPos(&cursor);
    const int length = end - start;
    start = FPressThumbStart + (vertical ? cursor.y - FDragOrigin.y : cursor.x - FDragOrigin.x);
    start = std::min(start, FTrackLength - FArrow - length);
    start = std::max(start, FArrow);
    end = start + length;
  }
  FThumbStart = start;
  FThumbEnd = end;
  int thumbFrame = 1;
  if (FHotPart == 5) thumbFrame = FDragging ? 2 : 3;
  // A disabled bar shows neither thumb nor grip.
  if (enabled) {
    const TDataSkinObject* thumb = vertical ? elements.VertScrollThumb.get() : elements.HorzScrollThumb.get();
    const int limit = vertical ? surface.Height() : surface.Width();
    const TRect thumbRect = vertical ? Rect(0, start, t, end) : Rect(start, 0, end, t);
    if (HasImage(thumb) && start >= 0 && end <= limit)
      DrawSkinElement(dc, thumbRect, thumb->Image.get(), MarginsOf(thumb), thumbFrame, thumb->Frame, thumb->Trans != 0,
                      false, false);
    int grip = vertical ? 20 : 17;
    if (FHotPart == 5) grip += FDragging ? 1 : 2;
    const int g = image->GetHeight(), length = end - start;
    // The grip is as long as the image is high and sits in the middle of the thumb. For a thumb
    // from 100 to 140 and a height of 16 it covers 112 to 128; a thumb clearly shorter than the
    // grip goes without.
    if (g < length + 2) {
      const int at = start + (length - g) / 2;
      const TRect square = vertical ? Rect(0, at, t, at + g) : Rect(at, 0, at + g, t);
      if (at >= 0 && at + g <= limit) DrawSkinFrame(dc, square, image, grip, 23, true);
    }
  }
  HDC target = GetCanvas()->GetHandle();
  if (FKind == 2)
    StretchBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, surface.Width(), surface.Height(), SRCCOPY);
  else
    BitBlt(target, 0, 0, surface.Width(), surface.Height(), dc, 0, 0, SRCCOPY);
}

// ---- A class library control's window scroll bars

void TSkinScrollbar::InitScrollbars(TWinControl* Control, TSkinData* SkinData, TWinSkinForm* FormSkin,
                                    TCanvas* Canvas) {
  FControl = Control;
  FSkinData = SkinData;
  FFormSkin = FormSkin;
  FCanvas = Canvas;
  FHandle = Control->GetHandle();
  if (FFormSkin) FFormSkin->RegisterControlSkin(this);
  // Asked by name because controls of many classes come here; anything but bsNone counts as a
  // border.
  FBorder = LowerCase(GetEnumPropByName(Control, "BorderStyle")) != "bsnone";
  if (Control->ClassName() == "TImageScrollBox" || FVariant == 1) FBorder = false;
  FHorizontal = NewObject<TWScrollbar>(this);
  FHorizontal->AttachControl(this, Control, 0);
  FVertical = NewObject<TWScrollbar>(this);
  FVertical->AttachControl(this, Control, 1);
  // AttachControl may have shown the overlays already, so a control that is not visible has them
  // hidden again.
  if (!Control->GetVisible()) {
    FHorizontal->HideOverlay();
    FVertical->HideOverlay();
  }
  // The hook goes in last, when both overlays exist, and the old handler is kept so that messages
  // can still reach the control.
  FOldWindowProc = Control->WindowProc;
  Control->WindowProc = [this](TMessage& m) { WndProc(m); };
  FAttached = true;
  FState = 1;
}

void TSkinScrollbar::Unskin() {
  TSkinControl::Unskin();
  FreeOverlays(FState, FHorizontal, FVertical);
}

// Tells whether the skin draws everything the system would draw outside the client area. One
// uncovered border style or one bar without a visible overlay is enough to say no.
bool TSkinScrollbar::CoversNonClient() const {
  const DWORD style = DWORD(GetWindowLongPtrA(FHandle, GWL_STYLE));
  const DWORD ex = DWORD(GetWindowLongPtrA(FHandle, GWL_EXSTYLE));
  if (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) return false;
  if (ex & (WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE)) return false;
  // Must agree in both directions: a sunken edge the skin would not frame, or a frame with no edge
  // beneath it, both leave painting to the system.
  if (FBorder != ((ex & WS_EX_CLIENTEDGE) != 0)) return false;
  const struct {
    TWScrollbar* Overlay;
    DWORD Style;
  } bars[] = {{FVertical, WS_VSCROLL}, {FHorizontal, WS_HSCROLL}};
  for (const auto& bar : bars)
    if ((style & bar.Style) &&
        !(bar.Overlay && bar.Overlay->GetBarVisible() && bar.Overlay->HandleAllocated() &&
          IsWindowVisible(bar.Overlay->GetHandle())))
      return false;
  return true;
}

bool TSkinScrollbar::BeforeMessage(TMessage& Message) {
  // The system's bars are slow to draw and lie wholly under the overlays; its edge lies
  // under the skin's frame. Where the skin covers both, it paints the frame alone.
  if (Message.Msg == WM_NCPAINT && FHandle && CoversNonClient()) {
    PaintWindow(nullptr);
    Message.Result = 0;
    return false;
  }
  return TSkinControl::BeforeMessage(Message);
}

// Runs once the control has dealt with the message, so overlays read the new state of its bars.
// The messages listed here do not go on to the base class.
void TSkinScrollbar::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED: PlaceOverlays(FHorizontal, FVertical); break;
    case WM_HSCROLL:
      if (FHorizontal) FHorizontal->SetHotPart(LOWORD(Message.WParam));
      break;
    case WM_VSCROLL:
      if (FVertical) FVertical->SetHotPart(LOWORD(Message.WParam));
      break;
    // The wheel can scroll the control without a scroll message passing through here.
    case WM_MOUSEWHEEL:
      for (TWScrollbar* overlay : {FHorizontal, FVertical})
        if (overlay && overlay->GetBarVisible()) overlay->Invalidate();
      break;
    case CM_VISIBLECHANGED:
      for (TWScrollbar* overlay : {FHorizontal, FVertical}) {
        if (!overlay) continue;
        if (Message.WParam)
          overlay->PlaceOverBar();
        else
          overlay->HideOverlay();
      }
      break;
    // The control is about to get a new window. The request is posted so that the form acts on it
    // later, and it carries the old handle to identify this skin.
    case CM_RECREATEWND:
      if (FControl && FFormSkin)
        PostMessageA(FFormSkin->GetHandle(), SKM_RECREATESCROLLBARS, reinterpret_cast<WPARAM>(FHandle), 0);
      break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

void TSkinScrollbar::Refresh() {
  for (TWScrollbar* overlay : {FHorizontal, FVertical})
    if (overlay && overlay->GetBarVisible()) overlay->Invalidate();
  TSkinControl::Refresh();
}

void TSkinScrollbar::DrawControl(HDC DC, const TRect& Rect) {
  const DWORD style = DWORD(GetWindowLongPtrA(FHandle, GWL_STYLE));
  struct {
    TWScrollbar* Overlay;
    DWORD Style;
  } bars[] = {{FVertical, WS_VSCROLL}, {FHorizontal, WS_HSCROLL}};
  // Also notices a bar that has appeared without a size message: its style bit is set while its
  // overlay is still marked as not visible.
  for (auto& bar : bars) {
    if (!bar.Overlay) continue;
    if (bar.Overlay->GetBarVisible())
      bar.Overlay->InvalidateIfChanged();
    else if (style & bar.Style)
      bar.Overlay->PlaceOverBar();
  }
  if (FVertical && FHorizontal && FVertical->GetBarVisible() && FHorizontal->GetBarVisible()) {
    const TRect& v = FVertical->GetBarRect();
    const TRect& h = FHorizontal->GetBarRect();
    // Fills the square where the bars meet. Their rectangles are in client coordinates, so they
    // are moved by the 2-pixel edge: bars at left 183 and top 183, ending at 200, give a square
    // from 185 to 202.
    FillColour(DC, ::Rect(v.left + 2, h.top + 2, v.right + 2, h.bottom + 2), FSkinData->GetColours().ButtonFace);
  }
  if (FBorder) {
    const TGdiObject<HBRUSH> shadow(CheckGdi(CreateSolidBrush(ColorToRGB(FSkinData->GetColours().ButtonShadow))));
    RECT r = Rect;
    FrameRect(DC, &r, shadow.Get());
    // Two one-pixel frames, shadow outside and face colour inside, make up the 2-pixel edge.
    InflateRect(&r, -1, -1);
    FrameRect(DC, &r, FSkinData->GetFaceBrush()->GetHandle());
  }
}

// ---- A bare window's scroll bars

void TSkinScrollbarH::InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) {
  FHandle = Window;
  FSkinData = SkinData;
  FFormSkin = FormSkin;
  FCanvas = Canvas;
  if (FFormSkin) FFormSkin->RegisterControlSkin(this);
  FHorizontal = NewObject<TWScrollbar>(this);
  FHorizontal->AttachWindow(this, Window, 0);
  FVertical = NewObject<TWScrollbar>(this);
  FVertical->AttachWindow(this, Window, 1);
  FWide = false;
  // A window procedure must be a plain function address, so the method call is wrapped in one. The
  // previous procedure is kept for passing messages on.
  FObjectInstance = MakeObjectInstance([this](TMessage& m) { WndProc(m); });
  FPrevWndProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FObjectInstance)));
  FAttached = true;
  FState = 1;
}

void TSkinScrollbarH::Unskin() {
  TSkinControl::Unskin();
  FreeOverlays(FState, FHorizontal, FVertical);
}

void TSkinScrollbarH::AfterMessage(TMessage& Message) {
  // IsWindowVisible also answers false for a hidden ancestor, which the style test in PlaceOverBar
  // lets through.
  if (FVertical && !IsWindowVisible(FHandle)) FVertical->HideOverlay();
  switch (Message.Msg) {
    case WM_SIZE:
    case WM_NCPAINT:
      PlaceOverlays(FHorizontal, FVertical);
      // Not painted at once: the frame may be painted from inside the window's own
      // BeginPaint.
      InvalidateRect(FHandle, nullptr, FALSE);
      break;
    case WM_HSCROLL:
      if (FHorizontal) FHorizontal->SetHotPart(LOWORD(Message.WParam));
      break;
    case WM_VSCROLL:
      if (FVertical) FVertical->SetHotPart(LOWORD(Message.WParam));
      break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

void TSkinScrollbarH::DrawControl(HDC DC, const TRect&) {
  for (TWScrollbar* overlay : {FHorizontal, FVertical})
    if (overlay && overlay->GetBarVisible()) overlay->Invalidate();
  if (FVertical && FHorizontal && FVertical->GetBarVisible() && FHorizontal->GetBarVisible()) {
    const TRect& v = FVertical->GetBarRect();
    const TRect& h = FHorizontal->GetBarRect();
    FillColour(DC, ::Rect(v.left, h.top, v.right + 2, h.bottom + 2), FSkinData->GetColours().ButtonFace);
  }
}

// ---- A scroll-bar control

void TSkinScControl::InitScControl(TWinControl* Control, TSkinData* SkinData, TWinSkinForm* FormSkin,
                                   TCanvas* Canvas) {
  FControl = Control;
  FSkinData = SkinData;
  FFormSkin = FormSkin;
  FCanvas = Canvas;
  FHandle = Control->GetHandle();
  if (FFormSkin) FFormSkin->RegisterControlSkin(this);
  FOverlay = NewObject<TWScrollbar>(this);
  // The overlay lies over the control and receives the mouse, so it has to show the control's hint
  // itself.
  FOverlay->SetShowHint(Control->GetShowHint());
  FOverlay->SetHint(Control->GetHint());
  FOverlay->AttachControl(this, Control, 2);
  if (!Control->GetVisible()) FOverlay->HideOverlay();
  FOldWindowProc = Control->WindowProc;
  Control->WindowProc = [this](TMessage& m) { WndProc(m); };
  FAttached = true;
  FState = 1;
}

void TSkinScControl::Unskin() {
  TSkinControl::Unskin();
  if (FState == 6) return;
  if (FOverlay) FOverlay->Free();
  FOverlay = nullptr;
}

void TSkinScControl::AfterMessage(TMessage& Message) {
  // The class library sends a control's scroll notification back to it from the parent with
  // CN_BASE added.
  constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
  switch (Message.Msg) {
    case WM_WINDOWPOSCHANGED:
      if (FOverlay) FOverlay->PlaceOverBar();
      break;
    case WM_NCPAINT:
      // The control may have a new window by now, so its handle is fetched again.
      if (auto* windowed = dynamic_cast<TWinControl*>(FControl)) FHandle = windowed->GetHandle();
      if (FOverlay) FOverlay->PlaceOverBar();
      break;
    case SBM_SETSCROLLINFO:
    case CN_VSCROLL:
      if (FOverlay) FOverlay->Invalidate();
      break;
    case CM_VISIBLECHANGED:
      if (!FOverlay) break;
      if (Message.WParam)
        FOverlay->PlaceOverBar();
      else
        FOverlay->HideOverlay();
      break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

// Nothing is drawn on the control itself, since the overlay hides it.
void TSkinScControl::DrawControl(HDC, const TRect&) {
  if (FOverlay) FOverlay->Invalidate();
}

// ---- List view and its header

void TSkinListView::InitScrollbars(TWinControl* Control, TSkinData* SkinData, TWinSkinForm* FormSkin,
                                   TCanvas* Canvas) {
  // Comes first because it sets FHandle, which the header query needs.
  TSkinScrollbar::InitScrollbars(Control, SkinData, FormSkin, Canvas);
  HWND header = reinterpret_cast<HWND>(SendMessageA(FHandle, LVM_GETHEADER, 0, 0));
  // A list view without a header gets the scroll-bar skin alone.
  if (!header) return;
  FHeader = NewObject<TSkinHeader>(GetOwner());
  FHeader->InitWindow(header, SkinData, FormSkin, Canvas);
}

void TSkinHeader::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  // Index 0 is a real item, so -1 stands for none.
  FHotItem = -1;
}

void TSkinHeader::InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) {
  TSkinControl::InitWindow(Window, SkinData, FormSkin, Canvas);
  FHotItem = -1;
}

bool TSkinHeader::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: PaintClient(Message); return false;
    case WM_ERASEBKGND:
      if (!HasImage(FSkinData->GetElements().Headerbar.get())) return true;
      Message.Result = 1;
      return false;
    default: return TSkinControl::BeforeMessage(Message);
  }
}

void TSkinHeader::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE: {
      const POINT at{short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))};
      // FHover is filled by DrawControl, so nothing lights up before the first paint. Over the
      // strip between two items no rectangle matches and the last hot item stays lit.
      for (size_t i = 0; i < FHover.size(); ++i)
        if (PtInRect(&FHover[i], at) && int(i) != FHotItem) {
          FHotItem = int(i);
          Redraw();
        }
      SkinTrackMouseLeave(FHandle);
      break;
    }
    case WM_MOUSELEAVE:
      FHotItem = -1;
      Redraw();
      break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

// Draws each item in its own cell surface, joins the cells on a second surface and copies that to
// the window. The item rectangles for hovering are rebuilt on the way.
void TSkinHeader::DrawControl(HDC DC, const TRect& Rect) {
  const TDataSkinObject* bar = FSkinData->GetElements().Headerbar.get();
  if (!HasImage(bar)) return;
  const TRect local = ::Rect(0, 0, RectWidth(Rect), RectHeight(Rect));
  TSkinSurface surface(local.right, local.bottom);
  HDC dc = surface.DC();
  const int saved = SaveDC(dc);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(FHandle, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(FHandle, HDM_GETIMAGELIST, 0, 0));
  TOwned<TCanvas> canvas(NewObject<TCanvas>());
  const int count = int(SendMessageA(FHandle, HDM_GETITEMCOUNT, 0, 0));
  // The count is -1 if the query fails, hence the clamp. Entries start out empty, so an item that
  // yields no rectangle can never be hit.
  FHover.assign(size_t(std::max(count, 0)), TRect{});
  int edge = local.left;
  for (int i = 0; i < count; ++i) {
    RECT item{};
    if (!SendMessageA(FHandle, HDM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&item))) continue;
    WCHAR text[201] = {};
    HDITEMW info{};
    info.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
    info.pszText = text;
    info.cchTextMax = 201;
    SendMessageW(FHandle, HDM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&info));
    const int w = item.right - item.left, h = item.bottom - item.top;
    TSkinSurface cell(w, h);
    ComposeSkinElement(cell, bar->Image.get(), MarginsOf(bar), i == FHotItem ? 2 : 1, bar->Frame, bar->Tile != 0, false);
    // An item without text gets its background only, and no image either.
    if (text[0]) {
      canvas->SetHandle(cell.DC());
      SelectObject(cell.DC(), reinterpret_cast<HFONT>(SendMessageA(FHandle, WM_GETFONT, 0, 0)));
      const int alignment = (info.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? 2 : (info.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? 1 : 0;
      const int image = (info.fmt & (HDF_IMAGE | HDF_OWNERDRAW)) ? info.iImage : -1;
      DrawImageText(canvas.get(), ::Rect(0, 0, w, h), alignment, text, image, images);
      // The canvas is used again for the next item, so it must release this cell's DC before the
      // cell is destroyed.
      canvas->SetHandle(nullptr);
    }
    BitBlt(dc, item.left, item.top, w, h, cell.DC(), 0, 0, SRCCOPY);
    // Inset by 3 on each side, clear of the dividers: an item from 100 to 180 reacts from 103 up
    // to 177.
    FHover[size_t(i)] = ::Rect(item.left + 3, item.top, item.right - 3, item.bottom);
    // Columns can be dragged into another order, so the last index need not be the rightmost item.
    edge = std::max(edge, int(item.right));
  }
  if (edge < local.right) {
    const TRect rest = ::Rect(edge, local.top, local.right, local.bottom);
    DrawSkinElement(dc, rest, bar->Image.get(), MarginsOf(bar), 1, bar->Frame, false, bar->Tile != 0, false);
  }
  // Takes the header's font out of the surface's DC before the surface goes.
  RestoreDC(dc, saved);
  BitBlt(DC, Rect.left, Rect.top, local.right, local.bottom, dc, 0, 0, SRCCOPY);
}
