// Container and bar skins: status bars, group boxes, recoloured panels, dialog boxes of
// other windows, page-control sheets and size boxes.
#include <algorithm>

#include "WinSubClass.h"
#include "classlib/Canvas.h"
#include "classlib/ComCtrls.h"
#include "classlib/GdiHandles.h"
#include "classlib/GraphicsObjects.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

// Skins containers and bars with the skin's face colour and images. Status bars, tab sheets and
// class library group boxes are painted here in answer to WM_PAINT, a panel only has its colour
// changed and later restored, and a foreign dialog gets the face brush for its background and
// static texts. In BeforeMessage, false means the message is finished and true lets it go on.
// Where a class library container is painted here, its windowless children have to be drawn
// afterwards, or the background would cover them.
IMPLEMENT_CLASS(TSkinStatusBar, TSkinControl)
IMPLEMENT_CLASS(TSkinGroupBox, TSkinControl)
IMPLEMENT_CLASS(TSkinBox, TSkinControl)
IMPLEMENT_CLASS(TSkinBoxH, TSkinControl)
IMPLEMENT_CLASS(TSkinTabSheet, TSkinControl)
IMPLEMENT_CLASS(TSkinSizer, TSkinControl)

namespace {

void PaintGraphicChildren(TControl* Control, HDC DC) {
  // Children without a window receive no paint message of their own and depend on this call. Null
  // or a control without a window is passed over by the cast.
  if (auto* windowed = dynamic_cast<TWinControl*>(Control)) windowed->PaintControls(DC, nullptr);
}

UINT AlignmentFlags(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
    default: return DT_LEFT;
  }
}

}  // namespace

// ---- Status bar

bool TSkinStatusBar::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: PaintClient(Message); return false;
    // Reports the background as erased without touching it; DrawControl covers the full area in
    // one copy, so an erase would only add flicker.
    case WM_ERASEBKGND: Message.Result = 1; return false;
    default: return TSkinControl::BeforeMessage(Message);
  }
}

// Code is both the bevel and the image frame: 1 lowered, 2 raised, 3 flat. Without an edge image,
// lines one pixel wide in the system's shadow and highlight colours stand in.
void TSkinStatusBar::DrawBevel(HDC DC, const TRect& Rect, int Code) {
  const TDataSkinObject* edges = FSkinData->GetElements().StatusBarEdges.get();
  if (edges && !edges->Image->GetEmpty()) {
    const TSkinMargins margins{edges->LeftWidth, edges->TopHeight, edges->RightWidth, edges->BottomHeight};
    DrawSkinElement(DC, Rect, edges->Image.get(), margins, Code, 3, false, edges->Tile != 0, false);
    return;
  }
  // A flat panel has no lines to draw, though a skin image may still have a frame for it.
  if (Code == 3) return;
  const TColor topLeft = Code == 1 ? clBtnShadow : clBtnHighlight;
  const TColor bottomRight = Code == 1 ? clBtnHighlight : clBtnShadow;
  const TGdiObject<HBRUSH> tl(CheckGdi(CreateSolidBrush(ColorToRGB(topLeft))));
  const TGdiObject<HBRUSH> br(CheckGdi(CreateSolidBrush(ColorToRGB(bottomRight))));
  RECT r{Rect.left, Rect.top, Rect.right, Rect.top + 1};
  FillRect(DC, &r, tl.Get());
  r = {Rect.left, Rect.top, Rect.left + 1, Rect.bottom};
  FillRect(DC, &r, tl.Get());
  // Bottom and right are filled last, so they own the two corners they share with the top and left
  // lines.
  r = {Rect.left, Rect.bottom - 1, Rect.right, Rect.bottom};
  FillRect(DC, &r, br.Get());
  r = {Rect.right - 1, Rect.top, Rect.right, Rect.bottom};
  FillRect(DC, &r, br.Get());
}

void TSkinStatusBar::DrawControl(HDC DC, const TRect& Rect) {
  auto* bar = dynamic_cast<TCustomStatusBar*>(FControl);
  const int n = bar ? bar->GetPanels()->GetCount() : 0;
  const TRect local = ::Rect(0, 0, RectWidth(Rect), RectHeight(Rect));
  // Everything up to the copy below is drawn off screen from 0, 0, so the user does not see the
  // steps.
  TSkinSurface surface(local.right, local.bottom);
  TOwned<TCanvas> canvas(NewObject<TCanvas>());
  canvas->SetHandle(surface.DC());
  FillFace(surface.DC(), local);
  if (FControl) canvas->GetFont()->Assign(FControl->GetFont());
  // Bold, italic and the like are dropped from the copied font; only the canvas's copy changes,
  // not the control's.
  canvas->GetFont()->SetStyle({});
  const TDataSkinObject* edges = FSkinData->GetElements().StatusBarEdges.get();
  if (edges) canvas->GetFont()->SetColor(edges->NormalColour2);
  HDC dc = canvas->GetHandle();

  // A bar that is no TCustomStatusBar, is in simple mode or has no panels is drawn as one lowered
  // panel with a single text.
  if (!bar || bar->GetSimplePanel() || n == 0) {
    std::wstring text = GetWidePropByName(FControl, "SimpleText");
    DrawBevel(dc, local, 1);
    if (text.empty()) text = L" ";
    TRect textRect = local;
    InflateRect(&textRect, -2, 0);
    DrawCaptionText(canvas.get(), textRect, DT_LEFT, true, text);
  } else {
    for (int i = 0; i < n; ++i) {
      TStatusPanel* panel = bar->GetPanels()->GetItems(i);
      RECT p{};
      // The window itself knows where each panel lies; if it cannot say, the panel is skipped.
      if (!SendMessageA(FHandle, SB_GETRECT, WPARAM(i), reinterpret_cast<LPARAM>(&p))) continue;
      // Widened by 2 to close the gap to the next panel, so 0 to 100 becomes 0 to 102. The last
      // panel runs to the end of the bar.
      p.right += 2;
      if (i == n - 1) p.right = local.right;
      static const int bevels[] = {3, 1, 2};  // none, lowered, raised
      DrawBevel(dc, p, bevels[panel->GetBevel()]);
      // An owner-drawn panel gets only its bevel here; its content comes from OnDrawPanel at the
      // end.
      if (panel->GetStyle() != psText) continue;
      std::wstring text = StringToWide(panel->GetText());
      if (text.empty()) text = L" ";
      InflateRect(&p, -2, 0);
      DrawCaptionText(canvas.get(), p, AlignmentFlags(panel->GetAlignment()), true, text);
    }
  }
  const TDataSkinObject* extras = FSkinData->GetElements().ExtraImages.get();
  if ((GetWindowLongPtrA(FHandle, GWL_STYLE) & SBARS_SIZEGRIP) && extras && !extras->Image->GetEmpty()) {
    // The grip sits one pixel in from the bottom right corner. On a bar of 400 by 20 a 12 by 12
    // frame covers 387, 7 to 399, 19.
    const int fw = extras->Image->GetWidth() / std::max(extras->Frame, 1), h = extras->Image->GetHeight();
    StretchFrameTransparent(dc, ::Rect(local.right - 1 - fw, local.bottom - 1 - h, local.right - 1, local.bottom - 1),
                            extras->Frame, 5, extras->Image.get());
  }
  // Detaches the canvas, because the DC belongs to the surface and not to it.
  canvas->SetHandle(nullptr);
  BitBlt(DC, Rect.left, Rect.top, local.right, local.bottom, surface.DC(), 0, 0, SRCCOPY);
  PaintGraphicChildren(FControl, DC);
  // Comes after the copy to the window, which would otherwise cover what the handlers draw. The
  // rectangle is the panel's original one, shrunk by 2 on each side to spare the bevel.
  if (bar && bar->OnDrawPanel) {
    for (int i = 0; i < n; ++i) {
      RECT p{};
      if (!SendMessageA(FHandle, SB_GETRECT, WPARAM(i), reinterpret_cast<LPARAM>(&p))) continue;
      InflateRect(&p, -2, -2);
      bar->OnDrawPanel(bar, bar->GetPanels()->GetItems(i), p);
    }
  }
}

// ---- Group box

void TSkinGroupBox::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  // With 1 the box is painted entirely here; with 0 the window paints itself and DrawControl only
  // replaces its frame.
  if (FControl) FVariant = 1;
}

bool TSkinGroupBox::BeforeMessage(TMessage& Message) {
  const bool onward = TSkinControl::BeforeMessage(Message);
  if (FVariant == 0 || !onward) return onward;
  switch (Message.Msg) {
    case WM_PAINT: PaintClient(Message); return false;
    // The strip beside the caption and the area outside the rounded corners are not filled by
    // DrawControl, so the parent's background has to be there first.
    case WM_ERASEBKGND: EraseWithParent(Message); return false;
    default: return onward;
  }
}

void TSkinGroupBox::DrawControl(HDC DC, const TRect& Rect) {
  FText = WindowTextOf(FHandle);
  if (FText.empty() && FControl) FText = GetWidePropByName(FControl, "Caption");
  const int saved = SaveDC(DC);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(FHandle, WM_GETFONT, 0, 0));
  if (FControl && FControl->GetFont()) {
    font = FControl->GetFont()->GetHandle();
    SetTextColor(DC, ColorToRGB(FControl->GetFont()->GetColor()));
  }
  if (font) SelectObject(DC, font);
  SIZE zero{};
  GetTextExtentPoint32A(DC, "0", 1, &zero);
  // Half a digit's height puts the top line through the middle of the caption: a height of 13
  // gives a = 6.
  const int a = zero.cy / 2;
  const int w = RectWidth(Rect), h = RectHeight(Rect);
  // The window has drawn its own frame here, so two rings in the face colour wipe it out before
  // the new one is drawn.
  if (FVariant == 0) {
    HBRUSH face = FSkinData->GetFaceBrush()->GetHandle();
    RECT r{0, a, w, h};
    FrameRect(DC, &r, face);
    InflateRect(&r, -1, -1);
    FrameRect(DC, &r, face);
  }
  const TGdiObject<HPEN> pen(CheckGdi(CreatePen(PS_SOLID, 1, ColorToRGB(FSkinData->GetColours().ButtonShadow))));
  // An empty brush keeps RoundRect from filling the inside and covering what is already there.
  SelectObject(DC, GetStockObject(NULL_BRUSH));
  SelectObject(DC, pen.Get());
  RoundRect(DC, 1, a, w - 1, h - 1, 5, 5);
  // Text is drawn with an opaque background by default, so this colour interrupts the frame line
  // behind the caption.
  SetBkColor(DC, ColorToRGB(FSkinData->GetColours().ButtonFace));
  RECT caption{Rect.left + 8, Rect.top, w, h};
  DrawTextWide(DC, FText, caption, DT_EXPANDTABS);
  // Must run before the pen goes out of scope, because GDI does not properly delete a pen that is
  // still selected.
  RestoreDC(DC, saved);
  if (FVariant == 1) PaintGraphicChildren(FControl, DC);
}

// ---- Panel

void TSkinBox::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  // Sets the fields itself, without the base class's InitControl. Only the colour is changed, so
  // there is no painting code in this class.
  FRecolour = Recolour;
  FSkinData = SkinData;
  FCanvas = Canvas;
  FControl = dynamic_cast<TControl*>(GetOwner());
  if (auto* windowed = dynamic_cast<TWinControl*>(FControl)) FHandle = windowed->GetHandle();
  FFormSkin = FormSkin;
  if (FFormSkin) FFormSkin->RegisterControlSkin(this);
  if (FRecolour && FControl) {
    SwitchParentBackground(true);
    // The old colour has to be saved before SetColor replaces it, since Unskin has no other record
    // of it.
    FSavedColor = FControl->GetColor();
    FControl->SetColor(FSkinData->GetColours().ButtonFace);
  }
  FAttached = true;
  FState = 1;
}

void TSkinBox::Unskin() {
  // Undoes only what InitControl did under the same conditions; without FRecolour, FSavedColor was
  // never filled.
  if (FState != 4 && FRecolour && FControl) {
    SwitchParentBackground(false);
    FControl->SetColor(FSavedColor);
  }
  FState = 2;
}

// ---- Dialog box of another window

bool TSkinBoxH::BeforeMessage(TMessage& Message) {
  HBRUSH face = FSkinData->GetFaceBrush()->GetHandle();
  switch (Message.Msg) {
    case WM_ERASEBKGND: {
      RECT r{};
      GetWindowRect(FHandle, &r);
      // The window's full size, moved to 0, 0, is at least as large as the client area, so the
      // fill reaches every part of it.
      OffsetRect(&r, -r.left, -r.top);
      FillRect(reinterpret_cast<HDC>(Message.WParam), &r, face);
      Message.Result = 0;
      return false;
    }
    case WM_CTLCOLORSTATIC:
      // The default handling runs first so that it can set the text colours in the DC; only the
      // brush it returns is then replaced.
      CallDefault(Message);
      Message.Result = reinterpret_cast<LRESULT>(face);
      return false;
    default: return TSkinControl::BeforeMessage(Message);
  }
}

// ---- Page-control sheet

bool TSkinTabSheet::BeforeMessage(TMessage& Message) {
  const bool onward = TSkinControl::BeforeMessage(Message);
  // The meaning of FVariant is the reverse of the group box's: here 0 is the case that is painted
  // by the skin.
  if (FVariant != 0 || !onward) return onward;
  // Print requests take the same route as a paint, so a printed sheet shows the skin too.
  if (Message.Msg == WM_PAINT || IsPrintMessage(Message.Msg)) {
    PaintClient(Message);
    return false;
  }
  if (Message.Msg == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(FHandle, &r);
    FillRect(reinterpret_cast<HDC>(Message.WParam), &r, FSkinData->GetFaceBrush()->GetHandle());
    // Tells Windows the background is done, so it does not erase again.
    Message.Result = 1;
    return false;
  }
  return onward;
}

void TSkinTabSheet::DrawControl(HDC DC, const TRect& Rect) {
  // The fill covers the sheet completely and therefore has to come before the windowless children.
  FillFace(DC, Rect);
  PaintGraphicChildren(FControl, DC);
}

// ---- Size box

void TSkinSizer::DrawControl(HDC DC, const TRect& Rect) { FillFace(DC, Rect); }
