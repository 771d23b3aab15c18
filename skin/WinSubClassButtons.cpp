// Push-button skins: the Buttons element's frames, the caption and the focus rectangle,
// composed off screen and copied in one go.
#include <algorithm>

#include "WinSubClass.h"
#include "classlib/Canvas.h"
#include "classlib/GdiHandles.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/ImageList.h"
#include "classlib/SysUtils.h"
#include "skin/ImgUtil.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

// Handles the mouse, keyboard and painting of skinned buttons, and puts a skinned button row over
// a media player. Message handlers keep the pressed (2) and hover (1) bits in FMouseState and ask
// for a repaint; drawing turns those bits and the enabled and focus state into a frame number.
// Background, font and content are then drawn in that order by methods that derived classes
// replace or reuse. TSkinSpeedButton hooks its control's WindowProc itself and must put it back,
// while TSkinMP passes clicks on through a TWMediaPlayer panel.
IMPLEMENT_CLASS(TSkinButton, TSkinControl)

namespace {

// A control with this Tag is painted over its parent's background even when xoTransparent is off.
constexpr int TransparentTag = 5555;

std::wstring WithLineBreaks(std::wstring Text) {
  // The search resumes after the inserted line break, which is as long as the marker. "a|||b"
  // becomes "a", a break, then "|b".
  for (size_t at = Text.find(L"||"); at != std::wstring::npos; at = Text.find(L"||", at + 2)) Text.replace(at, 2, L"\r\n");
  return Text;
}

}  // namespace

void TSkinButton::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  // The base call above must come first, since the lines below rely on the FControl and FSkinData
  // it leaves behind.
  if (!FControl) return;
  const std::string name = LowerCase(FControl->ClassName());
  // rfind with position 0 is a prefix test. Controls matching either prefix get FVariant 1, and
  // BeforeMessage then does not forward mouse presses to them.
  FVariant = name.rfind("trz", 0) == 0 || name.rfind("tel", 0) == 0 ? 1 : 0;
  FParentBack = FControl->GetTag() == TransparentTag || FSkinData->GetOptions().Contains(xoTransparent);
}

void TSkinButton::InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) {
  TSkinControl::InitWindow(Window, SkinData, FormSkin, Canvas);
  // A bare window has no Tag to consult, so the option alone decides.
  FParentBack = FSkinData->GetOptions().Contains(xoTransparent);
}

bool TSkinButton::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: PaintClient(Message); return false;
    case WM_ERASEBKGND: Message.Result = 1; return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Handling of the press ends in this case, so the focus has to be taken by hand and
      // AfterMessage raises the click itself on release. A double click counts as another press,
      // which lets fast clicking produce a click for each release.
      if (GetFocus() != FHandle) SetFocus(FHandle);
      FMouseState |= 2;
      PaintWindow(nullptr);
      if (FControl && FVariant == 0) ForwardMouseDown(Message);
      return false;
    default: return TSkinControl::BeforeMessage(Message);
  }
}

void TSkinButton::ClickControl() {
  if (FControl) {
    FControl->Click();
    return;
  }
  // The notification code BN_CLICKED is 0, so the control id alone forms the whole WPARAM. Windows
  // of class TButton report id 0, and the receiver can still tell them apart by the handle in
  // LPARAM. Posting instead of sending lets the current message finish before the parent reacts.
  const WPARAM id = LowerCase(WindowClassOf(FHandle)) == "tbutton" ? 0 : WPARAM(GetDlgCtrlID(FHandle));
  PostMessageA(GetParent(FHandle), WM_COMMAND, id, reinterpret_cast<LPARAM>(FHandle));
}

void TSkinButton::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETTEXT: PaintWindow(nullptr); break;
    case WM_KEYDOWN:
      // Space only changes the pressed look here; unlike the mouse release below, letting go of it
      // does not call ClickControl.
      if (Message.WParam == VK_SPACE) {
        FMouseState |= 2;
        Redraw();
      }
      break;
    case WM_KEYUP:
      if (Message.WParam == VK_SPACE) {
        FMouseState &= BYTE(~2);
        Redraw();
      }
      break;
    case WM_MOUSEMOVE:
      // Testing the hover bit limits the redraw and the form's hot-control update to the first
      // move over the button.
      if (!(GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_DISABLED) && !(FMouseState & 1)) {
        FMouseState |= 1;
        if (FFormSkin) FFormSkin->SetHotControlSkin(this);
        Redraw();
      }
      // Windows sends WM_MOUSELEAVE only on request, and without it the hover bit would stay set.
      SkinTrackMouseLeave(FHandle);
      break;
    case WM_LBUTTONUP:
      // A release counts as a click only if the press bit is still set. The bit is cleared before
      // ClickControl, so a handler that runs for long or opens a dialog does not find the button
      // still marked as pressed.
      if (FMouseState & 2) {
        FMouseState &= BYTE(~2);
        Redraw();
        ClickControl();
      }
      break;
    case WM_MOUSELEAVE:
      // Clearing both bits cancels a press when the pointer leaves, so coming back and releasing
      // does not click.
      FMouseState = 0;
      Redraw();
      break;
    case CM_DIALOGKEY:
    case CM_FOCUSCHANGED: Redraw(); break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

// Frames are numbered from 1 and the first matching state wins: disabled, pressed, hover, focused,
// normal. A button both hovered and pressed has FMouseState 3 and gets frame 2.
int TSkinButton::ButtonFrame(bool Focused, bool Enabled) const {
  if (!Enabled) return 3;
  if (FMouseState & 2) return 2;
  if (FMouseState & 1) return 4;
  return Focused ? 5 : 1;
}

// The text is read again on each call, so a changed caption shows at the next paint; FText keeps
// the last value read.
std::wstring TSkinButton::Caption() {
  if (FControl) {
    FText = GetWidePropByName(FControl, "Caption");
  } else {
    FText = WindowTextOf(FHandle);
  }
  return FText;
}

void TSkinButton::DrawBackground(HDC DC, const TRect& Rect, int Frame, bool DrawFrame) {
  // Painting the parent's background needs a control, so a bare window gets the plain face even
  // when FParentBack is set.
  if (FParentBack && FControl)
    PaintParentBackground(FControl, DC);
  else
    FillFace(DC, Rect);
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  if (DrawFrame) DrawElementFrame(DC, Rect, buttons->Frame, Frame, buttons);
}

// Leaves a font and text colour selected in DC, so the caller must bracket the call with SaveDC
// and RestoreDC.
void TSkinButton::SelectCaptionFont(HDC DC, int Frame, bool Enabled) {
  TFont* font = FControl ? dynamic_cast<TFont*>(GetObjectPropByName(FControl, "Font", TFont::StaticClass())) : nullptr;
  if (font) {
    SelectObject(DC, font->GetHandle());
    SetTextColor(DC, ColorToRGB(font->GetColor()));
  } else {
    HFONT windowFont = reinterpret_cast<HFONT>(SendMessageA(FHandle, WM_GETFONT, 0, 0));
    // WM_GETFONT returns null for a window that was never given a font.
    SelectObject(DC, windowFont ? windowFont : HFONT(GetStockObject(DEFAULT_GUI_FONT)));
    SetTextColor(DC, ColorToRGB(FSkinData->GetColours().ButtonText));
  }
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  // Each later SetTextColor overrides the earlier ones. Frames 3 and 5 have no skin colour of
  // their own here, and the disabled colour comes last so that it beats the rest, even for a
  // disabled speed button drawn with frame 2 because it is down.
  if (Frame == 1 && buttons->HasNormalColour2) SetTextColor(DC, ColorToRGB(buttons->NormalColour2));
  if (Frame == 4 && buttons->HasMouseOverColour2) SetTextColor(DC, ColorToRGB(buttons->MouseOverColour2));
  if (Frame == 2 && buttons->HasPressedColour2) SetTextColor(DC, ColorToRGB(buttons->PressedColour2));
  if (!Enabled) SetTextColor(DC, ColorToRGB(clBtnShadow));
}

void TSkinButton::DrawButtonText(HDC DC, const TRect& Rect, const std::wstring& Caption, bool Focused) {
  const std::wstring text = WithLineBreaks(Caption);
  TRect area = Rect;
  InflateRect(&area, -2, -2);
  SetBkMode(DC, TRANSPARENT);
  const UINT flags = DT_EXPANDTABS | DT_WORDBREAK | DT_CENTER;
  RECT box = area;
  // This pass only measures. DrawText centres vertically for single lines only, so a wrapped
  // caption has to be placed by hand. On a button of 100 by 30 the area is 96 by 26 from (2, 2),
  // and text of 40 by 14 lands at (30, 8).
  DrawTextWide(DC, text, box, flags | DT_CALCRECT | DT_NOCLIP);
  const int w = box.right - box.left, h = box.bottom - box.top;
  box.left = area.left + (RectWidth(area) - w) / 2;
  box.top = area.top + (RectHeight(area) - h) / 2;
  box.right = box.left + w;
  box.bottom = box.top + h;
  DrawTextWide(DC, text, box, flags);
  if (Focused && !FSkinData->GetOptions().Contains(xoNoFocusRect)) {
    InflateRect(&box, 2, 2);
    ::DrawFocusRect(DC, &box);
  }
}

void TSkinButton::DrawControl(HDC DC, const TRect& Rect) {
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  if (buttons->Image->GetEmpty()) return;
  const bool focused = GetFocus() == FHandle;
  const bool enabled = !(GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_DISABLED);
  const std::wstring caption = Caption();
  const int frame = ButtonFrame(focused, enabled);
  // The surface starts at 0, 0 whatever Rect's origin is; only the final BitBlt applies Rect.left
  // and Rect.top.
  const TRect local = ::Rect(0, 0, RectWidth(Rect), RectHeight(Rect));
  TSkinSurface surface(local.right, local.bottom);
  HDC dc = surface.DC();
  const int saved = SaveDC(dc);
  DrawBackground(dc, local, frame);
  SelectCaptionFont(dc, frame, enabled);
  DrawContent(dc, local, caption, focused, enabled);
  // Deselects the caption font before the surface goes away, since that font belongs to the
  // control or window.
  RestoreDC(dc, saved);
  BitBlt(DC, Rect.left, Rect.top, local.right, local.bottom, dc, 0, 0, SRCCOPY);
}

// The step derived buttons replace to add a glyph; the unnamed last parameter is the enabled
// state, which plain text does not need because SelectCaptionFont has already set the colour.
void TSkinButton::DrawContent(HDC DC, const TRect& Rect, const std::wstring& Caption, bool Focused, bool) {
  DrawButtonText(DC, Rect, Caption, Focused);
}

// ---- Bit buttons: glyph and caption

IMPLEMENT_CLASS(TSkinBitButton, TSkinButton)
IMPLEMENT_CLASS(TSkinMenuButton, TSkinButton)
IMPLEMENT_CLASS(TSkinSpeedButton, TSkinBitButton)

namespace {

// Returns 0 for glyph left, 1 right, 2 top and 3 bottom, so values below 2 mean side by side. A
// missing or unknown property value counts as left.
int LayoutOf(TControl* Control) {
  const std::string layout = LowerCase(GetEnumPropByName(Control, "Layout"));
  if (layout == "blglyphright") return 1;
  if (layout == "blglyphtop") return 2;
  if (layout == "blglyphbottom") return 3;
  return 0;
}

}  // namespace

// Measures glyph and text, settles margin and spacing along the layout's main axis, then centres
// both on the other axis. GlyphFrame is 1 for normal, 2 for disabled and 3 for pressed.
// SpeedMargin moves a centred group one pixel along when the spacing is fixed.
void TSkinBitButton::DrawGlyphAndText(HDC DC, const TRect& Rect, const std::wstring& Caption, int GlyphFrame,
                                      bool Enabled, bool SpeedMargin) {
  // The glyph: a published bitmap of NumGlyphs parts, or an image of a published list.
  const std::string glyphName = FGlyphProperty.empty() ? "Glyph" : FGlyphProperty;
  auto* glyph = dynamic_cast<TBitmap*>(GetObjectPropByName(FControl, glyphName, TBitmap::StaticClass()));
  if (glyph && glyph->GetEmpty()) glyph = nullptr;
  auto* images = dynamic_cast<TImageList*>(GetObjectPropByName(FControl, "Images", TImageList::StaticClass()));
  const int imageIndex = GetOrdPropByName(FControl, "ImageIndex");
  // A non-empty glyph takes precedence over the image list, and index -1 means no image.
  if (glyph || imageIndex == -1) images = nullptr;
  // The lower limit of 1 protects the division below. A 64-pixel bitmap of 4 parts gives glyphs 16
  // wide.
  const int parts = std::max(GetOrdPropByName(FControl, "NumGlyphs"), 1);
  int gw = 0, gh = 0;
  if (glyph) {
    gw = glyph->GetWidth() / parts;
    gh = glyph->GetHeight();
  } else if (images) {
    gw = images->GetWidth();
    gh = images->GetHeight();
  }
  const int layout = LayoutOf(FControl);
  int margin = GetOrdPropByName(FControl, "Margin"), spacing = GetOrdPropByName(FControl, "Spacing");
  const std::wstring text = WithLineBreaks(Caption);
  const TSize c{RectWidth(Rect), RectHeight(Rect)};
  RECT box = Rect;
  InflateRect(&box, -2, -2);
  // The text is measured in the room left beside or below the glyph, so a long caption wraps
  // instead of running over it.
  if (layout < 2)
    box.right -= gw + 2;
  else
    box.bottom -= gh + 2;
  int tw = 0, th = 0;
  if (!text.empty()) {
    DrawTextWide(DC, text, box, DT_CALCRECT | DT_WORDBREAK);
    tw = box.right - box.left;
    th = box.bottom - box.top;
  }
  const bool across = layout < 2;  // glyph and text side by side
  // Spacing separates two things; kept with only one present, it would push that one off centre.
  if (tw == 0 || gw == 0) spacing = 0;
  // Without a glyph the caption is centred, whatever the margin says.
  if (gw == 0) margin = -1;
  const int axis = across ? c.cx : c.cy, g = across ? gw : gh, t = across ? tw : th;
  // A value of -1 means automatic. For an axis of 100, a glyph of 16 and text of 40, automatic
  // spacing gives (100 - 56) / 3 = 14 for both gaps, while a spacing of 4 gives a margin of (100 -
  // 60) / 2 = 20.
  if (margin == -1 || LowerCase(GetEnumPropByName(FControl, "Alignment")) == "tacenter") {
    if (spacing == -1) {
      margin = (axis - g - t) / 3;
      spacing = margin;
    } else {
      margin = (axis - (g + spacing + t)) / 2 + (SpeedMargin ? 1 : 0);
    }
  } else if (spacing == -1) {
    // With a fixed margin the text is centred in what the glyph leaves. Margin 4, glyph 16 and
    // text 40 on an axis of 100 give a spacing of 20.
    spacing = ((axis - (margin + g)) - t) / 2;
  }
  int glyphAt, textAt;
  UINT flags = DT_WORDBREAK;
  if (layout == 0 || layout == 2) {
    glyphAt = margin;
    textAt = margin + g + spacing;
  } else {
    // Right and bottom layouts count from the far edge. On an axis of 100 with margin 4, glyph 16,
    // spacing 4 and text 40, the glyph starts at 80 and the text at 36.
    glyphAt = axis - margin - g;
    textAt = glyphAt - spacing - t;
  }
  if (layout == 1) flags |= DT_RIGHT;
  if (layout >= 2) flags |= DT_CENTER;
  // Adding 1 rounds an odd remainder up: a 15-pixel glyph in a height of 30 starts at 8.
  const int glyphCross = ((across ? c.cy : c.cx) - (across ? gh : gw) + 1) / 2;
  const int textCross = ((across ? c.cy : c.cx) - (across ? th : tw) + 1) / 2;
  const TPoint glyphPos = across ? Point(Rect.left + glyphAt, Rect.top + glyphCross)
                                 : Point(Rect.left + glyphCross, Rect.top + glyphAt);
  RECT textRect = across ? ::Rect(Rect.left + textAt, Rect.top + textCross, 0, 0)
                         : ::Rect(Rect.left + textCross, Rect.top + textAt, 0, 0);
  textRect.right = textRect.left + tw;
  textRect.bottom = textRect.top + th;

  if (glyph) {
    // A bitmap with too few parts falls back to its first. A disabled button with a one-part glyph
    // thus shows part 1, made grey below.
    const int part = GlyphFrame <= parts ? GlyphFrame : 1;
    TOwned<TBitmap> piece(NewObject<TBitmap>());
    piece->SetPixelFormat(pf24bit);
    piece->SetSize(gw, gh);
    BitBlt(piece->GetCanvas()->GetHandle(), 0, 0, gw, gh, glyph->GetCanvas()->GetHandle(), (part - 1) * gw, 0,
           SRCCOPY);
    if (GlyphFrame == 2) GrayBitmap(piece.get());
    // The transparent colour is read after greying, because greying can change the background
    // pixels as well.
    DrawTransparent(DC, Bounds(glyphPos.x, glyphPos.y, gw, gh), piece.get(), piece->GetTransparentColor());
  } else if (images) {
    TOwned<TCanvas> canvas(NewObject<TCanvas>());
    canvas->SetHandle(DC);
    const int disabledIndex = GetOrdPropByName(FControl, "DisabledIndex");
    if (Enabled)
      images->Draw(canvas.get(), glyphPos.x, glyphPos.y, imageIndex, true);
    else
      images->Draw(canvas.get(), glyphPos.x, glyphPos.y, disabledIndex != -1 ? disabledIndex : imageIndex, false);
    // The canvas only borrows the caller's DC, so it is detached before the canvas is destroyed.
    canvas->SetHandle(nullptr);
  }
  if (text.empty()) return;
  SetBkMode(DC, TRANSPARENT);
  RECT target = textRect;
  DrawTextWide(DC, text, target, flags);
  // GetFocus returns null when no window of this thread has the focus. Without the FHandle test, a
  // button with no window would match that null and appear focused.
  if (GetFocus() == FHandle && FHandle && !FSkinData->GetOptions().Contains(xoNoFocusRect)) {
    InflateRect(&textRect, 2, 2);
    ::DrawFocusRect(DC, &textRect);
  }
}

void TSkinBitButton::DrawContent(HDC DC, const TRect& Rect, const std::wstring& Caption, bool, bool Enabled) {
  DrawGlyphAndText(DC, Rect, Caption, !Enabled ? 2 : (FMouseState & 2) ? 3 : 1, Enabled, false);
}

// ---- Menu buttons

int TSkinMenuButton::ButtonFrame(bool Focused, bool Enabled) const {
  if (!Enabled) return 3;
  if (FMouseState & 2) return 2;
  // Focus and hover share frame 4 here, whereas the base class gives focus its own frame.
  return Focused || (FMouseState & 1) ? 4 : 1;
}

void TSkinMenuButton::DrawControl(HDC DC, const TRect& Rect) {
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  if (buttons->Image->GetEmpty()) return;
  const bool focused = GetFocus() == FHandle;
  const bool enabled = !(GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_DISABLED);
  const std::wstring caption = WithLineBreaks(Caption());
  const int frame = ButtonFrame(focused, enabled);
  const int w = RectWidth(Rect), h = RectHeight(Rect);
  TSkinSurface surface(w, h);
  HDC dc = surface.DC();
  const int saved = SaveDC(dc);
  DrawBackground(dc, ::Rect(0, 0, w, h), frame);
  SelectCaptionFont(dc, frame, enabled);
  // The rightmost 17 pixels are kept for the arrow, so on a button 100 wide the caption wraps
  // within x 2 to 81.
  RECT box{2, 2, w - 17 - 2, h - 2};
  DrawTextWide(dc, caption, box, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  const int tw = box.right - box.left, th = box.bottom - box.top;
  RECT text{(w - 17 - tw) / 2 + 2, (h - th + 1) / 2, 0, 0};
  text.right = text.left + tw;
  text.bottom = text.top + th;
  const int middle = h / 2;
  // The tip comes first, then the two upper corners, so the arrow points down. On a button of 100
  // by 30 the points are (88, 17), (85, 14) and (91, 14).
  const POINT arrow[3] = {{w - 12, middle + 2}, {w - 15, middle - 1}, {w - 9, middle - 1}};
  const COLORREF ink = ColorToRGB(enabled ? clWindowText : clBtnShadow);
  const TGdiObject<HPEN> pen(CheckGdi(CreatePen(PS_SOLID, 1, ink)));
  const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(ink)));
  // This inner save covers only the pen and brush; the caption's font and colour stay selected for
  // the text drawn afterwards.
  const int arrowSaved = SaveDC(dc);
  SelectObject(dc, pen.Get());
  SelectObject(dc, brush.Get());
  Polygon(dc, arrow, 3);
  RestoreDC(dc, arrowSaved);
  SetBkMode(dc, TRANSPARENT);
  RECT target = text;
  DrawTextWide(dc, caption, target, DT_WORDBREAK | DT_EXPANDTABS | DT_CENTER);
  if (focused && !caption.empty() && !FSkinData->GetOptions().Contains(xoNoFocusRect)) {
    InflateRect(&text, 2, 2);
    ::DrawFocusRect(dc, &text);
  }
  RestoreDC(dc, saved);
  BitBlt(DC, Rect.left, Rect.top, w, h, dc, 0, 0, SRCCOPY);
}

// ---- Speed buttons

void TSkinSpeedButton::InitSpeedButton(TWinSkinForm* FormSkin, TSkinData* SkinData, TCanvas* Canvas) {
  FSkinData = SkinData;
  FCanvas = Canvas;
  FFormSkin = FormSkin;
  // The skin's owner is the control it paints. If the owner is not a TControl, nothing is hooked.
  FControl = dynamic_cast<TControl*>(GetOwner());
  if (!FControl) return;
  FRedrawTarget = FControl;
  // The old procedure must be saved before the next line replaces it. The new one captures this,
  // so the hook must not outlive the skin object.
  FOldWindowProc = FControl->WindowProc;
  FControl->WindowProc = [this](TMessage& m) { WndProc(m); };
  if (FFormSkin) FFormSkin->RegisterControlSkin(this);
  FParentBack = FControl->GetTag() == TransparentTag || FSkinData->GetOptions().Contains(xoTransparent);
  FAttached = true;
  FState = 1;
  FControl->Invalidate();
}

void TSkinSpeedButton::PutWindowProcBack() {
  if (FControl && FOldWindowProc) FControl->WindowProc = FOldWindowProc;
  // Clearing the saved procedure makes a second call do nothing.
  FOldWindowProc = nullptr;
}

bool TSkinSpeedButton::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      // A control without a window is handed the DC to draw on in WParam, with its origin at the
      // control's corner. Without a DC there is nothing to draw on.
      if (Message.WParam) DrawControl(reinterpret_cast<HDC>(Message.WParam), ::Rect(0, 0, FControl->GetWidth(), FControl->GetHeight()));
      Message.Result = 1;
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The control handles the press first, so the skin is painted over whatever it drew. Because
      // it sees the press itself, the release in AfterMessage does not call ClickControl.
      CallDefault(Message);
      FMouseState |= 2;
      PaintWindow(nullptr);
      return false;
    default: return TSkinButton::BeforeMessage(Message);
  }
}

void TSkinSpeedButton::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCDESTROY:
    case CM_RELEASE: PutWindowProcBack(); return;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // Keys other than space leave the switch and reach the base class.
      if (Message.WParam != VK_SPACE) break;
      if (Message.Msg == WM_KEYDOWN)
        FMouseState |= 2;
      else
        FMouseState &= BYTE(~2);
      PaintWindow(nullptr);
      return;
    case WM_LBUTTONUP:
      FMouseState &= BYTE(~2);
      PaintWindow(nullptr);
      return;
    case CM_MOUSEENTER:
      FMouseState |= 1;
      PaintWindow(nullptr);
      return;
    case CM_MOUSELEAVE:
      FMouseState = 0;
      // PaintWindow draws directly on the screen area of the control, so painting after it was
      // hidden would bring its picture back.
      if (FControl->GetVisible()) PaintWindow(nullptr);
      return;
    default: break;
  }
  TSkinButton::AfterMessage(Message);
}

// Draws at once instead of invalidating, and ignores the DC passed in. The canvas takes its DC
// from the parent's window, hence the need for a parent whose handle already exists.
void TSkinSpeedButton::PaintWindow(HDC) {
  if (!FControl || !FControl->GetParent() || !FControl->GetParent()->HandleAllocated()) return;
  TOwned<TControlCanvas> canvas(NewObject<TControlCanvas>());
  canvas->SetControl(FControl);
  try {
    DrawControl(canvas->GetHandle(), ::Rect(0, 0, FControl->GetWidth(), FControl->GetHeight()));
  } catch (...) {
    // The control keeps its own look.
  }
}

void TSkinSpeedButton::DrawControl(HDC DC, const TRect& Rect) {
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  // FPainting turns away a call that arrives while this one is still drawing.
  if (buttons->Image->GetEmpty() || FPainting) return;
  FPainting = true;
  int state = (FMouseState & 2) ? 2 : (FMouseState & 1) ? 4 : 1;
  const bool enabled = LowerCase(GetEnumPropByName(FControl, "Enabled")) == "true";
  if (!enabled) state = 3;
  // Down is tested last and wins, so a button that is both down and disabled gets frame 2 while
  // its text keeps the disabled colour.
  if (LowerCase(GetEnumPropByName(FControl, "Down")) == "true") state = 2;
  const int glyphFrame = (FMouseState & 2) ? 3 : !enabled ? 2 : 1;
  const bool flat = LowerCase(GetEnumPropByName(FControl, "Flat")) == "true";
  const int w = RectWidth(Rect), h = RectHeight(Rect);
  TSkinSurface surface(w, h);
  HDC dc = surface.DC();
  const int saved = SaveDC(dc);
  // A flat button has a frame only while pressed, down or hovered; in states 1 and 3 just the
  // background shows.
  DrawBackground(dc, ::Rect(0, 0, w, h), state, state == 2 || state == 4 || !flat);
  SelectCaptionFont(dc, state, enabled);
  const std::wstring caption = GetWidePropByName(FControl, "Caption");
  FText = caption;
  DrawGlyphAndText(dc, ::Rect(0, 0, w, h), caption, glyphFrame, enabled, true);
  RestoreDC(dc, saved);
  BitBlt(DC, Rect.left, Rect.top, w, h, dc, 0, 0, SRCCOPY);
  FPainting = false;
}

// ---- Media player

IMPLEMENT_CLASS(TWMediaPlayer, TCustomPanel)
IMPLEMENT_CLASS(TSkinMP, TSkinControl)

namespace {

// This list, the next one and FButtons share one index, so an entry must move in all of them
// together. These names are looked up in the player's published sets.
const char* const PlayerButtonTypes[9] = {"btPlay", "btPause", "btStop", "btNext", "btPrev",
                                          "btStep", "btBack", "btRecord", "btEject"};
// Setup joins these names to a prefix to form bitmap resource names, such as EN_MPPLAY.
const char* const PlayerButtonNames[9] = {"MPPLAY", "MPPAUSE", "MPSTOP", "MPNEXT", "MPPREV",
                                          "MPSTEP", "MPBACK", "MPRECORD", "MPEJECT"};

// A published set as its text, "[first,second]"; empty when missing.
std::string SetPropText(TObject* Object, const std::string& Name) {
  const TPropInfo* p = Object ? Object->ClassType().FindProp(Name) : nullptr;
  if (!p || p->Kind != TTypeKind::Set || !p->Enum) return {};
  TPropValue v;
  if (!GetPropValue(Object, Name, v)) return {};
  const auto* bits = std::get_if<int64_t>(&v);
  std::string text = "[";
  // Bit i stands for the i-th value of the enumeration, so a set stored as 5 lists the first and
  // third names.
  for (size_t i = 0; bits && i < p->Enum->Values.size(); ++i)
    if (*bits & (int64_t(1) << i)) text += (text.size() > 1 ? "," : "") + p->Enum->Values[i];
  return text + "]";
}

}  // namespace

TWMediaPlayer::TWMediaPlayer(TComponent* AOwner) : TCustomPanel(AOwner) { SetBevelOuter(bvNone); }

void TWMediaPlayer::Setup(TSkinMP* Skin, TSkinData* SkinData, TWinControl* Player) {
  FSkin = Skin;
  FSkinData = SkinData;
  FPlayer = Player;
  SetTag(SkinData->GetDisableTag());
  for (int i = 0; i < 9; ++i) {
    // The order matters: Paint picks picture 0 for an enabled button, 1 for a disabled one and 2
    // for a coloured one.
    const char* prefixes[3] = {"EN", "DI", "CL"};
    for (int k = 0; k < 3; ++k) {
      FButtons[i].Bitmaps[k].reset(NewObject<TBitmap>());
      const std::string resource = std::string(prefixes[k]) + "_" + PlayerButtonNames[i];
      HINSTANCE module = GetModuleHandleA(nullptr);
      // Type 2 is RT_BITMAP. A picture without a resource stays an empty bitmap, which Paint
      // skips.
      if (FindResourceA(module, resource.c_str(), MAKEINTRESOURCEA(2)))
        FButtons[i].Bitmaps[k]->LoadFromResourceName(module, resource);
    }
  }
  // The panel takes the player's bounds under the same parent and goes in front, so it covers the
  // player exactly and mouse coordinates mean the same in both.
  SetBoundsRect(Player->GetBoundsRect());
  SetParent(Player->GetParent());
  BringToFront();
}

void TWMediaPlayer::ReadButtons() {
  const std::string visible = SetPropText(FPlayer, "VisibleButtons");
  const std::string enabled = SetPropText(FPlayer, "EnabledButtons");
  const std::string coloured = SetPropText(FPlayer, "ColoredButtons");
  FVisibleCount = 0;
  for (int i = 0; i < 9; ++i) {
    // A plain substring search is enough because none of the nine names contains another. If the
    // player lacks the property the text is empty and the flag is false.
    FButtons[i].Visible = visible.find(PlayerButtonTypes[i]) != std::string::npos;
    FButtons[i].Enabled = enabled.find(PlayerButtonTypes[i]) != std::string::npos;
    FButtons[i].Coloured = coloured.find(PlayerButtonTypes[i]) != std::string::npos;
    FVisibleCount += FButtons[i].Visible;
  }
  // Division drops the remainder: three buttons on 100 pixels are 33 wide, and the last pixel
  // belongs to none. With nothing visible the width is 0.
  FButtonWidth = FVisibleCount ? GetWidth() / FVisibleCount : 0;
}

// Returns an index into FButtons, which counts hidden buttons too, or 9 when X hits none. The sets
// are read again first, so the answer follows the player's current properties.
int TWMediaPlayer::ButtonAt(int X) {
  ReadButtons();
  int left = 0;
  for (int i = 0; i < 9; ++i) {
    if (!FButtons[i].Visible) continue;
    if (X >= left && X < left + FButtonWidth) return i;
    left += FButtonWidth;
  }
  return 9;
}

void TWMediaPlayer::Paint() {
  ReadButtons();
  if (!FVisibleCount) return;
  const int w = GetWidth(), h = GetHeight();
  TSkinSurface surface(w, h);
  HDC dc = surface.DC();
  const RECT all{0, 0, w, h};
  FillRect(dc, &all, FSkinData->GetFaceBrush()->GetHandle());
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  const TSkinMargins margins{buttons->LeftWidth, buttons->TopHeight, buttons->RightWidth, buttons->BottomHeight};
  int left = 0;
  for (int i = 0; i < 9; ++i) {
    const TButtonState& b = FButtons[i];
    if (!b.Visible) continue;
    const TRect cell = ::Rect(left, 0, left + FButtonWidth, h);
    left += FButtonWidth;
    // FLastPressed keeps its value after the release, so FPressed has to be checked along with it.
    const bool pressed = FPressed && i == FLastPressed;
    const int frame = !b.Enabled ? 3 : pressed ? 2 : 1;
    if (!buttons->Image->GetEmpty())
      DrawSkinElement(dc, cell, buttons->Image.get(), margins, frame, buttons->Frame, buttons->Trans != 0,
                      buttons->Tile != 0, false);
    // Disabled is decided before coloured, so a disabled button never shows its coloured picture.
    TBitmap* picture = b.Bitmaps[!b.Enabled ? 1 : b.Coloured ? 2 : 0].get();
    if (picture->GetEmpty()) continue;
    // The picture of a pressed button moves one pixel right and down.
    const int x = cell.left + (RectWidth(cell) - picture->GetWidth()) / 2 + (pressed ? 1 : 0);
    const int y = (h - picture->GetHeight()) / 2 + (pressed ? 1 : 0);
    DrawTransparent(dc, Bounds(x, y, picture->GetWidth(), picture->GetHeight()), picture, TColor(0x008080));
  }
  BitBlt(GetCanvas()->GetHandle(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

void TWMediaPlayer::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
      FPressed = true;
      TCustomPanel::WndProc(Message);
      if (FPlayer) SendMessageA(FPlayer->GetHandle(), Message.Msg, Message.WParam, Message.LParam);
      // Handling the press can leave the mouse captured, and the release would then go to the
      // capturing window. Letting go allows WM_LBUTTONUP to reach this panel.
      ReleaseCapture();
      FLastPressed = ButtonAt(short(LOWORD(Message.LParam)));
      Invalidate();
      return;
    case WM_LBUTTONUP:
      FPressed = false;
      TCustomPanel::WndProc(Message);
      // The player gets the release only if it falls on the button that was pressed, so dragging
      // to another button cancels the action. The cast to short keeps positions left of the panel
      // negative.
      if (FPlayer && ButtonAt(short(LOWORD(Message.LParam))) == FLastPressed)
        SendMessageA(FPlayer->GetHandle(), Message.Msg, Message.WParam, Message.LParam);
      Invalidate();
      return;
    default: TCustomPanel::WndProc(Message); return;
  }
}

void TSkinMP::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  auto* player = dynamic_cast<TWinControl*>(FControl);
  // Setup needs a windowed player for its bounds, parent and handle, and the panel needs the form
  // skin as its owner; without either no panel is made.
  if (!player || !FFormSkin) return;
  FPanel = NewObject<TWMediaPlayer>(FFormSkin);
  FPanel->Setup(this, SkinData, player);
}

void TSkinMP::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_WINDOWPOSCHANGED:
      // The panel is a separate window beside the player, so it has to be moved, and below shown
      // or hidden, whenever the player is.
      if (FPanel) FPanel->SetBoundsRect(FControl->GetBoundsRect());
      break;
    case CM_VISIBLECHANGED:
      if (FPanel) FPanel->SetVisible(FControl->GetVisible());
      break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

void TSkinMP::Unskin() {
  TSkinControl::Unskin();
  if (FState != 6 && FPanel) {
    FPanel->Free();
    // Clearing the pointer keeps AfterMessage from using the freed panel if the player is moved or
    // hidden later.
    FPanel = nullptr;
  }
}
