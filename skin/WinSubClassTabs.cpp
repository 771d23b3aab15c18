// Tab skins and the up-down skin their scroll arrows (and edits' spin children) get.
#include <algorithm>

#include "WinSubClass.h"
#include "classlib/Canvas.h"
#include "classlib/ComCtrls.h"
#include "classlib/GdiHandles.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/Lists.h"
#include "classlib/SysUtils.h"
#include "skin/ImgUtil.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

// Paints tabs, tab panes and up-down arrows from skin images in place of the windows' own drawing.
// The main tab skin copies the images, turns them to suit the side the tabs lie on, and paints the
// tabs from the control's item data into a work bitmap, which it rotates for side tabs. It also
// gives the scroll arrows a skin of their own and remembers where it drew close boxes for the next
// press. Of the other two tab skins, one reads its tabs from published properties and the other
// writes ready-made backgrounds into them.
IMPLEMENT_CLASS(TSkinUpDown, TSkinControl)
IMPLEMENT_CLASS(TSkinTab, TSkinControl)

namespace {

// A page control carrying this tag asks for a close box on each tab.
constexpr int CloseBoxTag = 7777;

void FillWith(HDC DC, const RECT& Rect, COLORREF Colour) {
  const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(Colour)));
  FillRect(DC, &Rect, brush.Get());
}

}  // namespace

// ---- Up-down

bool TSkinUpDown::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: PaintClient(Message); return false;
    case WM_ERASEBKGND:
      // A bare window is cleared to white; for a class library control the erase is merely
      // reported as done, and DrawControl fills its own background.
      if (!FControl) {
        RECT r{};
        GetClientRect(FHandle, &r);
        FillWith(reinterpret_cast<HDC>(Message.WParam), r, RGB(255, 255, 255));
      }
      Message.Result = 1;
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The window still has to step its value, so it gets the press first. Returning false
      // afterwards keeps it from seeing the same press twice.
      CallDefault(Message);
      FMouseState |= 2;
      PaintWindow(nullptr);
      return false;
    case WM_LBUTTONUP:
      // Cleared before the repaint, so the arrow is drawn released; the other bits are kept.
      FMouseState &= BYTE(~2);
      CallDefault(Message);
      PaintWindow(nullptr);
      return false;
    default: return TSkinControl::BeforeMessage(Message);
  }
}

// Draws the two halves off screen, each from the skin's frames or, without an image, as a plain
// rectangle with an arrow, then copies them over together.
void TSkinUpDown::DrawControl(HDC DC, const TRect& Rect) {
  TRect r = Rect;
  // Inside another window the arrows keep 3 pixels away from its top, bottom and right client
  // edges. If the top lies 1 pixel below the parent's top it moves down by 2; at 5 pixels it
  // stays. The white fill shows in the strips this leaves.
  if (FEmbedded) {
    RECT client{};
    GetClientRect(FHandle, &client);
    FillWith(DC, client, RGB(255, 255, 255));
    HWND parent = GetParent(FHandle);
    RECT own{}, room{};
    GetWindowRect(FHandle, &own);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&own), 2);
    GetClientRect(parent, &room);
    r.top += std::max(0, 3 - int(own.top - room.top));
    r.bottom -= std::max(0, 3 - int(room.bottom - own.bottom));
    r.right -= std::max(0, 3 - int(room.right - own.right));
  }
  const int w = RectWidth(r), h = RectHeight(r);
  if (w <= 0 || h <= 0) return;
  TSkinSurface surface(w, h);
  HDC dc = surface.DC();
  FillFace(dc, ::Rect(0, 0, w, h));
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(FHandle, &cursor);
  // The halves are measured from the corner of the trimmed rectangle, so the cursor is moved to
  // the same origin.
  cursor.x -= r.left;
  cursor.y -= r.top;
  const bool enabled = !(GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_DISABLED);
  const bool horizontal = GetWindowLongPtrA(FHandle, GWL_STYLE) & UDS_HORZ;
  // With an odd size the second half gets the extra pixel: a height of 21 splits into 0 to 10 and
  // 10 to 21.
  const TRect halves[2] = {horizontal ? ::Rect(0, 0, w / 2, h) : ::Rect(0, 0, w, h / 2),
                           horizontal ? ::Rect(w / 2, 0, w, h) : ::Rect(0, h / 2, w, h)};
  const TDataSkinBorder* element =
      horizontal ? FSkinData->GetElements().UpDownHorz.get() : FSkinData->GetElements().UpDownVert.get();
  for (int i = 0; i < 2; ++i) {
    const TRect& half = halves[i];
    int state = 1;
    if (!enabled)
      state = 3;
    else if (!PtInRect(&halves[1 - i], cursor))
      state = (FMouseState & 2) ? 2 : PtInRect(&half, cursor) ? 4 : 1;
    // Parts 0 and 1 are the vertical pair, 2 and 3 the horizontal one; DrawArrow tells them apart
    // by this number.
    const int part = horizontal ? 2 + i : i;
    if (element && !element->Image->GetEmpty()) {
      // Each half has four frames in the strip, the second half's following the first's: pressed
      // is frame 2 for the first half and 2 + 4 = 6 for the second.
      const int frame = state + 4 * (horizontal ? part - 2 : part);
      FHalfFrames[i] = frame;
      DrawSkinFrame(dc, half, element->Image.get(), frame, element->Frame, true);
      // The second image is laid over the first, centred and with the same frame number.
      if (!element->Image2->GetEmpty()) DrawSkinFrameCentred(dc, half, element->Image2.get(), frame, element->Frame, true);
      continue;
    }
    FHalfFrames[i] = state;
    const TSkinColours& colours = FSkinData->GetColours();
    const TGdiObject<HPEN> pen(CheckGdi(CreatePen(PS_SOLID, 1, ColorToRGB(colours.ButtonDkShadow))));
    const TGdiObject<HBRUSH> fill(
        CheckGdi(CreateSolidBrush(ColorToRGB(state == 2 || state == 4 ? colours.ButtonShadow : colours.ButtonFace))));
    const int saved = SaveDC(dc);
    SelectObject(dc, pen.Get());
    SelectObject(dc, fill.Get());
    Rectangle(dc, half.left, half.top, half.right, half.bottom);
    // Deselects the pen and brush before their holders delete them at the end of the pass; GDI
    // does not delete an object that is still selected.
    RestoreDC(dc, saved);
    TOwned<TCanvas> canvas(NewObject<TCanvas>());
    canvas->SetHandle(dc);
    canvas->GetPen()->SetColor(colours.ButtonText);
    const int cx = (half.left + half.right) / 2, cy = (half.top + half.bottom) / 2 - (horizontal ? 0 : 2);
    DrawArrow(canvas.get(), cx, cy, part);
    canvas->SetHandle(nullptr);
  }
  BitBlt(DC, r.left, r.top, w, h, dc, 0, 0, SRCCOPY);
}

// ---- Tab control

void TSkinTab::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  FEnabled = !(GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_DISABLED);
  auto* pages = dynamic_cast<TPageControl*>(GetOwner());
  // Limited to tabs on top, where the coordinates of the work bitmap, in which the boxes are
  // recorded, are also those of the mouse.
  FCloseButtons = pages && pages->GetTag() == CloseBoxTag && pages->GetTabPosition() == tpTop;
  BuildImages();
  AttachUpDown();
  FSkinning = true;
  // Decides in which character set DrawControl asks for the captions.
  FUnicode = IsWindowUnicode(FHandle);
}

// The same set-up for a window without a class library control; there is no page control to ask,
// so close boxes are left alone.
void TSkinTab::InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) {
  TSkinControl::InitWindow(Window, SkinData, FormSkin, Canvas);
  FFocused = GetFocus() == Window;
  FEnabled = !(GetWindowLongPtrA(Window, GWL_STYLE) & WS_DISABLED);
  FText = WindowTextOf(Window);
  BuildImages();
  AttachUpDown();
  FSkinning = true;
  FUnicode = IsWindowUnicode(Window);
}

// The skin works on copies of the images, so a changed skin shows only after they are built again.
void TSkinTab::Refresh() {
  TSkinControl::Refresh();
  BuildImages();
}

// Prepares the tab and pane images for the side the tabs are on. Whatever the skin lacks stays an
// empty bitmap, which DrawControl tests for and passes over.
void TSkinTab::BuildImages() {
  const DWORD style = DWORD(GetWindowLongPtrA(FHandle, GWL_STYLE));
  const bool bottom = style & TCS_BOTTOM, vertical = style & TCS_VERTICAL;
  // 0 is top, 1 bottom, 2 left and 3 right. TCS_RIGHT has the same value as TCS_BOTTOM, so one bit
  // serves both directions.
  FOrientation = vertical ? (bottom ? 3 : 2) : (bottom ? 1 : 0);
  const TSkinElements& elements = FSkinData->GetElements();
  const TDataSkinBorder* tabs = elements.Tabs.get();
  FTabImage.reset(NewObject<TBitmap>());
  FPaneImage.reset(NewObject<TBitmap>());
  if (!tabs) return;
  if (!tabs->Image->GetEmpty()) CopyBitmap(tabs->Image.get(), FTabImage.get());
  // Style 0 keeps the pane in the tab element's second image and style 1 in an element of its own;
  // with another style no pane is drawn.
  if (tabs->Style == 0 && !tabs->Image2->GetEmpty())
    CopyBitmap(tabs->Image2.get(), FPaneImage.get());
  else if (tabs->Style == 1 && elements.TabPane && !elements.TabPane->Image->GetEmpty())
    CopyBitmap(elements.TabPane->Image.get(), FPaneImage.get());
  for (TBitmap* image : {FTabImage.get(), FPaneImage.get()})
    if (!image->GetEmpty()) image->SetPixelFormat(pf24bit);
  // Bottom tabs need both images flipped. For side tabs only the pane is turned here, because the
  // tabs are drawn upright and rotated later with the whole work bitmap.
  if (FOrientation == 1) {
    if (!FTabImage->GetEmpty()) FlipBitmap(FTabImage.get());
    if (!FPaneImage->GetEmpty()) FlipBitmap(FPaneImage.get());
  } else if (FOrientation == 2 && !FPaneImage->GetEmpty()) {
    RotateBitmapLeft(FPaneImage.get());
  } else if (FOrientation == 3 && !FPaneImage->GetEmpty()) {
    RotateBitmapRight(FPaneImage.get());
  }
}

// Looks for the scroll arrows among the child windows and skins them once. The result tells
// whether the arrows are visible now, not whether a skin was attached, so DrawControl can call it
// again as a plain query.
bool TSkinTab::AttachUpDown() {
  HWND arrows = nullptr;
  for (HWND child = GetWindow(FHandle, GW_CHILD); child && !arrows; child = GetWindow(child, GW_HWNDNEXT))
    if (LowerCase(WindowClassOf(child)) == "msctls_updown32") arrows = child;
  if (!arrows) return false;
  if (!FUpDown) {
    FUpDown = NewObject<TSkinUpDown>(GetOwner());
    FUpDown->InitWindow(arrows, FSkinData, FFormSkin, FCanvas);
  }
  return GetWindowLongPtrA(arrows, GWL_STYLE) & WS_VISIBLE;
}

bool TSkinTab::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: PaintClient(Message); return false;
    case WM_LBUTTONDOWN:
      // A press on a close box is swallowed; passed on, it would select a tab whose page may just
      // have been freed.
      if (FCloseButtons && CloseHitTest(Point(short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))))) {
        Message.Result = 0;
        return false;
      }
      return TSkinControl::BeforeMessage(Message);
    default: return TSkinControl::BeforeMessage(Message);
  }
}

// Does more than test: a hit also closes the page, unless the form objects. The result is true for
// a hit whether or not the page went.
bool TSkinTab::CloseHitTest(TPoint Point) {
  bool hit = false;
  for (size_t i = 0; i < FCloseRects.size(); ++i) {
    if (!PtInRect(&FCloseRects[i], Point)) continue;
    hit = true;
    const HWND form = FFormSkin ? FFormSkin->GetHandle() : GetParent(FHandle);
    // A form that does not handle the message returns 0, and then the page is freed here. Any
    // other answer leaves the page to the form.
    if (SendMessageA(form, SKM_TABCLOSE, reinterpret_cast<WPARAM>(FHandle), LPARAM(i)) == 0)
      if (auto* pages = dynamic_cast<TPageControl*>(FControl); pages && int(i) < pages->GetPageCount())
        pages->GetPages(int(i))->Free();
    // Freeing a page can make the tabs repaint and refill the rectangles, so the loop must not
    // carry on with them.
    break;
  }
  return hit;
}

// Splits the window into the pane and the band beside it that holds the tabs, draws the band by
// way of the work bitmap, and then the pane directly.
void TSkinTab::DrawControl(HDC DC, const TRect& Rect) {
  const TDataSkinBorder* tabs = FSkinData->GetElements().Tabs.get();
  RECT d = Rect;
  // Turns the window's rectangle into the display area, which is then widened to take in the
  // pane's border. In a window of 300 by 200 with a display area from (4, 26) to (296, 196), the
  // pane starts at 22, then 23 after the step below, and the band is the top 23 rows.
  SendMessageA(FHandle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&d));
  InflateRect(&d, 4, 4);
  switch (FOrientation) {
    case 0: d.top += 1; break;
    case 1: d.bottom -= 1; break;
    case 2: d.left += 1; break;
    default: d.right -= 1; break;
  }
  if (tabs && !FTabImage->GetEmpty()) {
    const int n = int(SendMessageA(FHandle, TCM_GETITEMCOUNT, 0, 0));
    const int focus = int(SendMessageA(FHandle, TCM_GETCURFOCUS, 0, 0));
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(FHandle, TCM_GETIMAGELIST, 0, 0));
    FCloseRects.assign(size_t(std::max(n, 0)), TRect{});
    TRect band;
    switch (FOrientation) {
      case 0: band = ::Rect(Rect.left, Rect.top, Rect.right, d.top); break;
      case 1: band = ::Rect(Rect.left, d.bottom, Rect.right, Rect.bottom); break;
      case 2: band = ::Rect(Rect.left, Rect.top, d.left, Rect.bottom); break;
      default: band = ::Rect(d.right, Rect.top, Rect.right, Rect.bottom); break;
    }
    const bool side = FOrientation >= 2;
    if (!FWorkBitmap) FWorkBitmap.reset(NewObject<TBitmap>());
    FWorkBitmap->SetPixelFormat(pf24bit);
    // For side tabs width and height change places, so the tabs can be drawn as if they were on
    // top: a left band 23 wide and 200 high becomes a bitmap of 200 by 23.
    FWorkBitmap->SetSize(side ? RectHeight(band) : RectWidth(band), side ? RectWidth(band) : RectHeight(band));
    TCanvas* canvas = FWorkBitmap->GetCanvas();
    HDC dc = canvas->GetHandle();
    FillFace(dc, ::Rect(0, 0, FWorkBitmap->GetWidth(), FWorkBitmap->GetHeight()));
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(FHandle, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    const TSkinMargins margins{tabs->LeftWidth, tabs->TopHeight, tabs->RightWidth, tabs->BottomHeight};
    const int w = FWorkBitmap->GetWidth();
    for (int i = 0; i < n; ++i) {
      std::wstring text;
      int image = -1;
      // Captions are requested in the window's own character set and held as wide text either way.
      // The buffer has room for 79 characters and the terminator.
      if (FUnicode) {
        WCHAR buffer[80] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_STATE;
        item.pszText = buffer;
        item.cchTextMax = 80;
        SendMessageW(FHandle, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        text = buffer;
        image = item.iImage;
      } else {
        char buffer[80] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_STATE;
        item.pszText = buffer;
        item.cchTextMax = 80;
        SendMessageA(FHandle, TCM_GETITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        text = StringToWide(buffer);
        image = item.iImage;
      }
      RECT t{};
      // A tab without a rectangle is skipped, and its close rectangle stays empty.
      if (!SendMessageA(FHandle, TCM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&t))) continue;
      // Moves the tab from window to bitmap coordinates, so that the later rotation puts it back
      // in place. On the left, with w = 200, a tab from (2, 10) to (22, 70) becomes (130, 2) to
      // (190, 22), since a turn to the left sends x = 190 to y = 10. On the right the outer edge
      // becomes the top.
      switch (FOrientation) {
        case 0: OffsetRect(&t, 0, 1); break;
        case 1: OffsetRect(&t, 0, -(d.bottom + 1)); break;
        case 2: t = {w - t.bottom, t.left, w - t.top, t.right}; break;
        default: t = {t.top - 1, Rect.right - t.right, t.bottom - 1, Rect.right - t.left}; break;
      }
      const int frame = i == focus ? 2 : 1;
      DrawSkinElement(dc, t, FTabImage.get(), margins, frame, tabs->Frame, tabs->Trans != 0, tabs->Tile != 0, false);
      if (FCloseButtons) {
        // A 6-pixel square in the upper right corner: for a tab whose right edge is 80 and top is
        // 1 it runs from (72, 3) to (78, 9).
        const TRect box = ::Rect(t.right - 8, t.top + 2, t.right - 2, t.top + 8);
        canvas->MoveTo(box.left, box.top);
        canvas->LineTo(box.right, box.bottom);
        canvas->MoveTo(box.right, box.top);
        canvas->LineTo(box.left, box.bottom);
        canvas->MoveTo(box.left, box.top);
        canvas->LineTo(box.right, box.top);
        canvas->LineTo(box.right, box.bottom);
        canvas->LineTo(box.left, box.bottom);
        canvas->LineTo(box.left, box.top);
        FCloseRects[size_t(i)] = box;
      }
      SetTextColor(dc, ColorToRGB(frame == 1 ? tabs->NormalColour2 : tabs->MouseOverColour2));
      if (!side) SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
      DrawImageText(canvas, t, 1, text, image, images);
    }
    // Takes the control's font out of the bitmap's canvas before the bitmap is turned.
    SelectObject(dc, oldFont);
    // Rotation swaps width and height back, which is why the copy below asks the bitmap for its
    // size again.
    if (FOrientation == 3) RotateBitmapRight(FWorkBitmap.get());
    if (FOrientation == 2) RotateBitmapLeft(FWorkBitmap.get());
    const int saved = SaveDC(DC);
    // Visible scroll arrows are cut out of the target, so the band is not painted over them;
    // restoring the DC lifts the exclusion again.
    if (FUpDown && AttachUpDown()) {
      RECT arrows{};
      GetWindowRect(FUpDown->GetHandle(), &arrows);
      MapWindowPoints(nullptr, FHandle, reinterpret_cast<POINT*>(&arrows), 2);
      ExcludeClipRect(DC, arrows.left, arrows.top, arrows.right, arrows.bottom);
    }
    BitBlt(DC, band.left, band.top, FWorkBitmap->GetWidth(), FWorkBitmap->GetHeight(),
           FWorkBitmap->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    RestoreDC(DC, saved);
  }
  if (!FPaneImage->GetEmpty()) {
    // These margins fit a pane taken from the tab element's second image. A pane element brings
    // its own.
    TSkinMargins margins{4, 5, 4, 4};
    const TDataSkinObject* pane = FSkinData->GetElements().TabPane.get();
    if (tabs && tabs->Style != 0 && pane)
      margins = {pane->LeftWidth, pane->TopHeight, pane->RightWidth, pane->BottomHeight};
    DrawSkinElement(DC, d, FPaneImage.get(), margins, 1, 1, false, false, false);
  }
  // This skin handles the whole paint message, so the control's windowless children have to be
  // drawn from here.
  if (FVariant == 2)
    if (auto* windowed = dynamic_cast<TWinControl*>(FControl)) windowed->PaintControls(DC, nullptr);
}

// ---- Tab set

IMPLEMENT_CLASS(TSkinTab31, TSkinControl)
IMPLEMENT_CLASS(TSkinAdvPage, TSkinControl)

void TSkinTab31::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  // A second call must not hook the window again.
  if (FAttached) return;
  FRecolour = Recolour;
  auto* windowed = dynamic_cast<TWinControl*>(GetOwner());
  if (!windowed) return;
  // The control is stored by hand because InitWindow is given only a handle, while DrawControl
  // reads the control's font and properties.
  FControl = windowed;
  TSkinControl::InitWindow(windowed->GetHandle(), SkinData, FormSkin, Canvas);
  BuildImage();
}

void TSkinTab31::Refresh() {
  TSkinControl::Refresh();
  BuildImage();
}

void TSkinTab31::BuildImage() {
  FTabImage.reset(NewObject<TBitmap>());
  const TDataSkinBorder* tabs = FSkinData->GetElements().Tabs.get();
  if (!tabs || tabs->Image->GetEmpty()) return;
  CopyBitmap(tabs->Image.get(), FTabImage.get());
  // The same flip as for bottom tabs in TSkinTab.
  FlipBitmap(FTabImage.get());
}

bool TSkinTab31::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: PaintClient(Message); return true;
    case WM_ERASEBKGND: Message.Result = 1; return false;
    default: return TSkinControl::BeforeMessage(Message);
  }
}

// Reads captions, selection and margins from the control's properties by name, so it does not
// depend on the control's class. Tabs are laid out from left to right, each as wide as its text
// plus 9 pixels.
void TSkinTab31::DrawControl(HDC DC, const TRect& Rect) {
  const TDataSkinBorder* tabs = FSkinData->GetElements().Tabs.get();
  if (!tabs || !FTabImage || FTabImage->GetEmpty()) return;
  const int w = RectWidth(Rect), h = RectHeight(Rect);
  TSkinSurface surface(w, h);
  HDC dc = surface.DC();
  FillFace(dc, ::Rect(0, 0, w, h));
  TOwned<TCanvas> canvas(NewObject<TCanvas>());
  canvas->SetHandle(dc);
  if (FControl) canvas->GetFont()->Assign(FControl->GetFont());
  const int saved = SaveDC(dc);
  SelectObject(dc, canvas->GetFont()->GetHandle());
  auto* texts = dynamic_cast<TStrings*>(GetObjectPropByName(FControl, "Tabs", TStrings::StaticClass()));
  // Without a string list there are no tabs, and only the background is drawn.
  const int count = texts ? texts->GetCount() : 0;
  const int selected = GetOrdPropByName(FControl, "TabIndex");
  const int first = std::max(GetOrdPropByName(FControl, "FirstIndex"), 0);
  int x = std::max(GetOrdPropByName(FControl, "StartMargin"), 0);
  const int limit = w - std::max(GetOrdPropByName(FControl, "EndMargin"), 0);
  const TSkinMargins margins{tabs->LeftWidth, tabs->TopHeight, tabs->RightWidth, tabs->BottomHeight};
  // Tabs scrolled off to the left or left out for want of room keep an empty rectangle.
  FTabRects.assign(size_t(count), TRect{});
  for (int i = first; i < count; ++i) {
    const std::wstring text = StringToWide(texts->GetStrings(i));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    if (x + extent.cx + 9 > limit) continue;  // a tab that does not fit; the next may
    const TRect tab = ::Rect(x, 0, x + extent.cx + 9, h);
    const int frame = i == selected ? 2 : 1;
    DrawSkinElement(dc, tab, FTabImage.get(), margins, frame, tabs->Frame, tabs->Trans != 0, tabs->Tile != 0, false);
    canvas->GetFont()->SetColor(frame == 1 ? tabs->NormalColour2 : tabs->MouseOverColour2);
    DrawCaptionText(canvas.get(), tab, DT_CENTER, true, text);
    FTabRects[size_t(i)] = tab;
    // Advances only for a tab that was drawn, so skipped ones leave no gap: after a caption 40
    // pixels wide at 0 the next tab starts at 49.
    x += extent.cx + 9;
  }
  RestoreDC(dc, saved);
  canvas->SetHandle(nullptr);
  BitBlt(DC, Rect.left, Rect.top, w, h, dc, 0, 0, SRCCOPY);
}

// ---- Page control with published tab backgrounds

void TSkinAdvPage::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  if (FAttached) return;
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  BuildBackgrounds();
  FAttached = true;
  FState = 1;
}

// The control paints from the bitmaps it holds, so replacing them is all a refresh has to do.
void TSkinAdvPage::Refresh() { BuildBackgrounds(); }

void TSkinAdvPage::BuildBackgrounds() {
  const TDataSkinBorder* tabs = FSkinData->GetElements().Tabs.get();
  // Only this variant is known to have the two background properties.
  if (FVariant != 4 || !tabs || !FControl) return;
  const TSkinMargins margins{tabs->LeftWidth, tabs->TopHeight, tabs->RightWidth, tabs->BottomHeight};
  const char* names[2] = {"TabBackGround", "TabBackGroundActive"};
  // Frame 1 goes to the ordinary background and frame 2 to the active one. Each is built at 100 by
  // 21.
  for (int frame = 1; frame <= 2; ++frame) {
    auto* target = dynamic_cast<TBitmap*>(GetObjectPropByName(FControl, names[frame - 1], TBitmap::StaticClass()));
    if (!target) continue;
    TOwned<TBitmap> built = BuildSkinElement(::Rect(0, 0, 100, 21), tabs->Image.get(), margins, frame, tabs->Frame,
                                             tabs->Trans != 0, false);
    // The bitmap belongs to the control, so its contents are replaced and not the object; the
    // built one is freed at the end of the pass.
    target->Assign(built.get());
  }
}

// Empties the control's two bitmaps, so that no skin picture is left in them.
void TSkinAdvPage::Unskin() {
  TOwned<TBitmap> empty(NewObject<TBitmap>());
  for (const char* name : {"TabBackGround", "TabBackGroundActive"})
    if (auto* target = dynamic_cast<TBitmap*>(GetObjectPropByName(FControl, name, TBitmap::StaticClass())))
      target->Assign(empty.get());
}

// Draws nothing. The paint call is used to look for the scroll arrows, which may not exist yet
// when the skin is attached; once they have a skin the search stops for good.
void TSkinAdvPage::DrawControl(HDC, const TRect&) {
  if (FUpDown) return;
  for (HWND child = GetWindow(FHandle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (LowerCase(WindowClassOf(child)) != "msctls_updown32") continue;
    FUpDown = NewObject<TSkinUpDown>(GetOwner());
    FUpDown->InitWindow(child, FSkinData, FFormSkin, FCanvas);
    break;
  }
}
