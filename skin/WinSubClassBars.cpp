// Track-bar and progress-bar skins.
#include <algorithm>

#include "WinSubClass.h"
#include "classlib/GdiHandles.h"
#include "classlib/GraphicsObjects.h"
#include "skin/ImgUtil.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

// Draws the parts of track bars and progress bars from skin images in place of the controls' own
// look. The track bar answers custom-draw notifications, painting thumb and channel and leaving
// the other parts to the control. The progress bar takes over WM_PAINT and builds the whole bar in
// a bitmap, from a position and range read from the window at each paint. Neither class keeps an
// image: both look elements up in FSkinData when drawing, so each draw must cope with an element
// that is missing or empty.
IMPLEMENT_CLASS(TSkinTrackBar, TSkinControl)
IMPLEMENT_CLASS(TSkinProgress, TSkinControl)

namespace {

bool HasImage(const TDataSkinObject* Element) { return Element && !Element->Image->GetEmpty(); }

void Copy(HDC DC, int X, int Y, int W, int H, HDC Source, int SX, int SY, int SW, int SH) {
  // A bar shorter than its two end caps gives a middle slice of negative size, which StretchBlt
  // would draw mirrored; such slices are dropped here.
  if (W > 0 && H > 0 && SW > 0 && SH > 0) StretchBlt(DC, X, Y, W, H, Source, SX, SY, SW, SH, SRCCOPY);
}

}  // namespace

// ---- Track bar

bool TSkinTrackBar::BeforeMessage(TMessage& Message) {
  if (Message.Msg == WM_NOTIFY || Message.Msg == CN_BASE + WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(Message.LParam);
    // The cast to the larger NMCUSTOMDRAW below is valid only for this notification code, so the
    // code is checked through the plain header first.
    if (!header || header->code != UINT(NM_CUSTOMDRAW)) return true;
    Message.Result = CustomDraw(*reinterpret_cast<const NMCUSTOMDRAW*>(Message.LParam));
    return false;
  }
  return TSkinControl::BeforeMessage(Message);
}

LRESULT TSkinTrackBar::CustomDraw(const NMCUSTOMDRAW& Draw) {
  // This answer asks the control for a notification per part; without it the thumb and channel
  // stages below would not arrive.
  if (Draw.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (Draw.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  switch (Draw.dwItemSpec) {
    // CDRF_SKIPDEFAULT keeps the control from painting its own part over the skinned one.
    case TBCD_THUMB: DrawThumb(Draw.hdc); return CDRF_SKIPDEFAULT;
    case TBCD_CHANNEL: DrawChannel(Draw.hdc); return CDRF_SKIPDEFAULT;
    default: return CDRF_DODEFAULT;
  }
}

void TSkinTrackBar::DrawThumb(HDC DC) {
  if (!IsWindow(FHandle)) return;
  RECT thumb{};
  SendMessageA(FHandle, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  const TSkinElements& elements = FSkinData->GetElements();
  const bool vertical = GetWindowLongPtrA(FHandle, GWL_STYLE) & TBS_VERT;
  TBitmap* image = nullptr;
  // A vertical bar whose skin has no vertical thumb element borrows the horizontal one.
  if (vertical && elements.TrackbarThumbVert)
    image = elements.TrackbarThumbVert->Image.get();
  else if (elements.TrackbarThumbHorz)
    image = elements.TrackbarThumbHorz->Image.get();
  if (image && !image->GetEmpty()) {
    StretchFrameTransparent(DC, thumb, 5, 2, image);
    return;
  }
  // With no usable image the thumb is a white box outlined in the shadow colour. RestoreDC must
  // run before the pen is destroyed, because GDI does not properly delete a pen that is still
  // selected.
  const TGdiObject<HPEN> pen(CheckGdi(CreatePen(PS_SOLID, 1, ColorToRGB(FSkinData->GetColours().ButtonShadow))));
  const int saved = SaveDC(DC);
  SelectObject(DC, pen.Get());
  SelectObject(DC, GetStockObject(WHITE_BRUSH));
  Rectangle(DC, thumb.left, thumb.top, thumb.right, thumb.bottom);
  RestoreDC(DC, saved);
}

void TSkinTrackBar::DrawChannel(HDC DC) {
  RECT c{};
  SendMessageA(FHandle, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&c));
  const TSkinElements& elements = FSkinData->GetElements();
  const bool vertical = GetWindowLongPtrA(FHandle, GWL_STYLE) & TBS_VERT;
  if (vertical && HasImage(elements.TrackVert.get())) {
    // The window reports a vertical channel lying down.
    const TDataSkinObject* e = elements.TrackVert.get();
    // Swapping the axes stands the channel up: a reported left 10, top 20, right 110, bottom 26
    // becomes x 20 to 26 and y 10 to 110.
    const RECT r{c.top, c.left, c.bottom, c.right};
    TBitmap* image = e->Image.get();
    const int w = image->GetWidth(), ih = image->GetHeight(), rh = r.bottom - r.top;
    // An image narrower than the channel is centred, so 6 pixels in a channel of 10 start 2 in; a
    // wider one starts at the left edge.
    const int x = r.left + (w < r.right - r.left ? (r.right - r.left - w) / 2 : 0);
    HDC src = image->GetCanvas()->GetHandle();
    const int top = e->TopHeight, bottom = e->BottomHeight;
    Copy(DC, x, r.top, w, top, src, 0, 0, w, top);
    // The end caps keep their size and only this middle slice stretches. With caps of 4, a
    // 20-pixel image and a channel of 100, 12 source pixels fill 92.
    Copy(DC, x, r.top + top, w, rh - top - bottom, src, 0, top, w, ih - top - bottom);
    Copy(DC, x, r.bottom - bottom, w, bottom, src, 0, ih - bottom, w, bottom);
    return;
  }
  const TDataSkinObject* e = elements.Track.get();
  if (!HasImage(e)) return;
  TBitmap* image = e->Image.get();
  const int iw = image->GetWidth(), h = image->GetHeight(), cw = c.right - c.left, ch = c.bottom - c.top;
  const int y = c.top + (h < ch ? ch / 2 : 0);
  HDC src = image->GetCanvas()->GetHandle();
  const int left = e->LeftWidth, right = e->RightWidth;
  Copy(DC, c.left, y, left, h, src, 0, 0, left, h);
  Copy(DC, c.left + left, y, cw - left - right, h, src, left, 0, iw - left - right, h);
  Copy(DC, c.right - right, y, right, h, src, iw - right, 0, right, h);
}

// Moves the focus to the bar and straight back, so both windows get focus messages. If no window
// of this thread had the focus, the bar keeps it.
void TSkinTrackBar::Refresh() {
  HWND had = GetFocus();
  SetFocus(FHandle);
  if (had && had != FHandle) SetFocus(had);
}

// ---- Progress bar

bool TSkinProgress::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      // Without a progress image the message goes on to the window, which then paints its own bar.
      if (!HasImage(FSkinData->GetElements().Progress.get())) return true;
      PaintClient(Message);
      Message.Result = 0;
      return false;
    case WM_ERASEBKGND: Message.Result = 1; return false;
    default: return TSkinControl::BeforeMessage(Message);
  }
}

void TSkinProgress::DrawControl(HDC DC, const TRect& Rect) {
  const TSkinElements& elements = FSkinData->GetElements();
  const TDataSkinObject* progress = elements.Progress.get();
  if (!HasImage(progress)) return;
  const bool vertical = GetWindowLongPtrA(FHandle, GWL_STYLE) & PBS_VERTICAL;
  // The bar is composed lying down whatever its style. A vertical bar of 20 by 200 is built as 200
  // by 20 and turned at the end.
  const int width = vertical ? RectHeight(Rect) : RectWidth(Rect);
  const int height = vertical ? RectWidth(Rect) : RectHeight(Rect);
  if (width <= 0 || height <= 0) return;
  const int position = int(SendMessageA(FHandle, PBM_GETPOS, 0, 0));
  const int maximum = int(SendMessageA(FHandle, PBM_GETRANGE, FALSE, 0));
  const int minimum = int(SendMessageA(FHandle, PBM_GETRANGE, TRUE, 0));
  // Measured from the range's minimum, not from 0.
  int filled = 0;
  // MulDiv avoids overflow in the product. With a range of 50 to 150, position 75 and width 200,
  // the filled part is 200 * 25 / 100 = 50. An empty range or a position at the minimum gives 0.
  if (maximum > minimum && position > minimum) filled = std::min(MulDiv(width, position - minimum, maximum - minimum), width);
  FFilled = filled;
  TOwned<TBitmap> work(NewObject<TBitmap>());
  work->SetPixelFormat(pf24bit);
  work->SetSize(width, height);
  HDC dc = work->GetCanvas()->GetHandle();
  SetStretchBltMode(dc, COLORONCOLOR);
  FillFace(dc, ::Rect(0, 0, width, height));
  const TSkinMargins margins{progress->LeftWidth, progress->TopHeight, progress->RightWidth, progress->BottomHeight};
  // Style 0 keeps both looks in one image: frame 1 of 2 is the empty bar, and frame 2 is drawn
  // over it up to the filled length.
  if (progress->Style == 0) {
    DrawSkinElement(dc, ::Rect(0, 0, width, height), progress->Image.get(), margins, 1, 2, true, progress->Tile != 0,
                    false);
    if (filled > 0)
      DrawSkinElement(dc, ::Rect(0, 0, filled, height), progress->Image.get(), margins, 2, 2, true,
                      progress->Tile != 0, false);
  } else {
    const TDataSkinObject* chunk = elements.ProgressChunk.get();
    if (!HasImage(chunk)) return;
    DrawSkinElement(dc, ::Rect(0, 0, width, height), progress->Image.get(), margins, 1, 1, true, false, false);
    if (filled > 0) {
      TBitmap* image = chunk->Image.get();
      const int cw = image->GetWidth(), ch = image->GetHeight();
      // Without the width test the tiling loop would never advance for an image 0 pixels wide.
      if (chunk->Tile == 1 && cw > 0) {
        TSkinSurface strip(filled, ch);
        // The strip's edge cuts the last tile: with tiles of 8 and 20 filled, copies start at 0, 8
        // and 16, and the third shows 4 pixels.
        for (int x = 0; x <= filled; x += cw) BitBlt(strip.DC(), x, 0, cw, ch, image->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
        DrawTransparent(dc, Bounds(chunk->LeftWidth + 2, (height - ch) / 2, filled, ch), strip.DC(), SkinKeyColour);
      } else {
        TSkinSurface strip(filled, height - 4);
        const TSkinMargins chunkMargins{chunk->LeftWidth, chunk->TopHeight, chunk->RightWidth, chunk->BottomHeight};
        StretchSkinStrip(strip.DC(), ::Rect(0, 0, filled, height - 4), image, chunkMargins, 1, 1, false);
        DrawTransparent(dc, Bounds(2, 2, filled, height - 4), strip.DC(), SkinKeyColour);
      }
    }
  }
  if (vertical) RotateBitmapLeft(work.get());
  // The size is read from the bitmap because rotation has swapped it; width and height still
  // describe the bar lying down.
  BitBlt(DC, Rect.left, Rect.top, work->GetWidth(), work->GetHeight(), work->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
}
