// Push-button skins: the Buttons element's frames, the caption and the focus rectangle,
// composed off screen and copied in one go.
#include <algorithm>

#include "WinSubClass.h"
#include "classlib/Canvas.h"
#include "classlib/GdiHandles.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/SysUtils.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

IMPLEMENT_CLASS(TSkinButton, TSkinControl)

namespace {

constexpr int TransparentTag = 5555;

std::wstring WithLineBreaks(std::wstring Text) {
  for (size_t at = Text.find(L"||"); at != std::wstring::npos; at = Text.find(L"||", at + 2)) Text.replace(at, 2, L"\r\n");
  return Text;
}

}  // namespace

void TSkinButton::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  if (!FControl) return;
  const std::string name = LowerCase(FControl->ClassName());
  FVariant = name.rfind("trz", 0) == 0 || name.rfind("tel", 0) == 0 ? 1 : 0;
  FParentBack = FControl->GetTag() == TransparentTag || FSkinData->GetOptions().Contains(xoTransparent);
}

void TSkinButton::InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) {
  TSkinControl::InitWindow(Window, SkinData, FormSkin, Canvas);
  FParentBack = FSkinData->GetOptions().Contains(xoTransparent);
}

bool TSkinButton::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: PaintClient(Message); return false;
    case WM_ERASEBKGND: Message.Result = 1; return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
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
  const WPARAM id = LowerCase(WindowClassOf(FHandle)) == "tbutton" ? 0 : WPARAM(GetDlgCtrlID(FHandle));
  PostMessageA(GetParent(FHandle), WM_COMMAND, id, reinterpret_cast<LPARAM>(FHandle));
}

void TSkinButton::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETTEXT: PaintWindow(nullptr); break;
    case WM_KEYDOWN:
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
      if (!(GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_DISABLED) && !(FMouseState & 1)) {
        FMouseState |= 1;
        if (FFormSkin) FFormSkin->SetHotControlSkin(this);
        Redraw();
      }
      SkinTrackMouseLeave(FHandle);
      break;
    case WM_LBUTTONUP:
      if (FMouseState & 2) {
        FMouseState &= BYTE(~2);
        Redraw();
        ClickControl();
      }
      break;
    case WM_MOUSELEAVE:
      FMouseState = 0;
      Redraw();
      break;
    case CM_DIALOGKEY:
    case CM_FOCUSCHANGED: Redraw(); break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

int TSkinButton::ButtonFrame(bool Focused, bool Enabled) const {
  if (!Enabled) return 3;
  if (FMouseState & 2) return 2;
  if (FMouseState & 1) return 4;
  return Focused ? 5 : 1;
}

std::wstring TSkinButton::Caption() {
  if (FControl) {
    FText = GetWidePropByName(FControl, "Caption");
  } else {
    FText = WindowTextOf(FHandle);
  }
  return FText;
}

void TSkinButton::DrawBackground(HDC DC, const TRect& Rect, int Frame, bool DrawFrame) {
  if (FParentBack && FControl)
    PaintParentBackground(FControl, DC);
  else
    FillFace(DC, Rect);
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  if (DrawFrame) DrawElementFrame(DC, Rect, buttons->Frame, Frame, buttons);
}

void TSkinButton::SelectCaptionFont(HDC DC, int Frame, bool Enabled) {
  TFont* font = FControl ? dynamic_cast<TFont*>(GetObjectPropByName(FControl, "Font", TFont::StaticClass())) : nullptr;
  if (font) {
    SelectObject(DC, font->GetHandle());
    SetTextColor(DC, ColorToRGB(font->GetColor()));
  } else {
    HFONT windowFont = reinterpret_cast<HFONT>(SendMessageA(FHandle, WM_GETFONT, 0, 0));
    SelectObject(DC, windowFont ? windowFont : HFONT(GetStockObject(DEFAULT_GUI_FONT)));
    SetTextColor(DC, ColorToRGB(FSkinData->GetColours().ButtonText));
  }
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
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
  const TRect local = ::Rect(0, 0, RectWidth(Rect), RectHeight(Rect));
  TSkinSurface surface(local.right, local.bottom);
  HDC dc = surface.DC();
  const int saved = SaveDC(dc);
  DrawBackground(dc, local, frame);
  SelectCaptionFont(dc, frame, enabled);
  DrawButtonText(dc, local, caption, focused);
  RestoreDC(dc, saved);
  BitBlt(DC, Rect.left, Rect.top, local.right, local.bottom, dc, 0, 0, SRCCOPY);
}
