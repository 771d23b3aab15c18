// The skin's drawing layer: regions from colour-keyed bitmaps, nine-slice and strip
// compositions, frames and transparent copies.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "WinSkinForm.h"
#include "classlib/Controls.h"
#include "classlib/GdiHandles.h"
#include "classlib/SysUtils.h"
#include "skin/WinSkinData.h"

namespace {

// A function-local static, made on first use. It hands out a reference so that RegisterWinSkinForm
// can fill the same slot that SkinWorkBitmap reads.
TOwned<TBitmap>& WorkBitmap() {
  static TOwned<TBitmap> bitmap;
  return bitmap;
}

// Where frame n of an image lies.
struct TFrameRect {
  // In pixels of the source image.
  int X, Y, Width, Height;
};

// Frames count from 1 and are of equal size. The division drops a remainder: 100 pixels in 3
// frames give 33 each, frame 2 starts at 33 and column 99 belongs to no frame. A count below 1 is
// taken as 1, but Frame itself is not checked, so callers keep it within 1 and the count.
TFrameRect FrameOf(TBitmap* Image, int Frame, int FrameCount, bool Vertical) {
  const int count = FrameCount < 1 ? 1 : FrameCount;
  if (Vertical) {
    const int h = Image->GetHeight() / count;
    return {0, (Frame - 1) * h, Image->GetWidth(), h};
  }
  const int w = Image->GetWidth() / count;
  return {(Frame - 1) * w, 0, w, Image->GetHeight()};
}

// A 32-bit bitmap of the size with COLORONCOLOR stretching.
TOwned<TBitmap> NewSurface(int Width, int Height) {
  // COLORONCOLOR drops or repeats pixels and does not blend them, so the key colour survives
  // stretching exactly and can still be matched afterwards.
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf32bit);
  b->SetSize(Width, Height);
  SetStretchBltMode(b->GetCanvas()->GetHandle(), COLORONCOLOR);
  return b;
}

// A rectangle of no size, such as (5, 5, 5, 5), is Empty but not Inverted. DrawSkinFrameCentred
// uses this weaker test because it needs just the rectangle's centre.
bool Inverted(const TRect& r) { return r.right < r.left || r.bottom < r.top; }
bool Empty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// StretchBlt mirrors the picture when the signs of the sizes differ. Margins larger than a frame
// or target produce such negative sizes, and the guard turns those slices into nothing.
void Stretch(HDC Dest, int X, int Y, int W, int H, HDC Source, int SX, int SY, int SW, int SH) {
  if (W <= 0 || H <= 0 || SW <= 0 || SH <= 0) return;
  StretchBlt(Dest, X, Y, W, H, Source, SX, SY, SW, SH, SRCCOPY);
}

// The composed picture onto DC: through the key colour or as it is.
void Put(HDC DC, const TRect& Target, HDC Picture, bool Transparent) {
  if (Transparent)
    DrawTransparent(DC, Target, Picture, SkinKeyColour);
  else
    BitBlt(DC, Target.left, Target.top, RectWidth(Target), RectHeight(Target), Picture, 0, 0, SRCCOPY);
}

// The source piece repeated over Dest from its top left, the last column and row
// overhanging.
void Tile(HDC Dest, const TRect& Target, HDC Source, const TRect& Piece) {
  const int pw = RectWidth(Piece), ph = RectHeight(Piece);
  // A step of zero would keep the loops below from ending.
  if (pw <= 0 || ph <= 0) return;
  // Target 0 to 10 with a piece 4 wide is drawn at 0, 4 and 8, and the last copy reaches 12. The
  // caller has to cover or clip those 2 pixels.
  for (int x = Target.left; x < Target.right; x += pw)
    for (int y = Target.top; y < Target.bottom; y += ph) BitBlt(Dest, x, y, pw, ph, Source, Piece.left, Piece.top, SRCCOPY);
}

// The nine slices of a frame into Dest's (0, 0, W, H).
void Compose(HDC dst, int W, int H, TBitmap* Image, const TSkinMargins& Margins, int Frame, int FrameCount, bool Tiled,
             bool Vertical) {
  int l = Margins.Left, t = Margins.Top, r = Margins.Right, b = Margins.Bottom;
  // Margins that do not fit are dropped in pairs, for each axis on its own: with 6 and 6 in a
  // width of 10 both become 0 and the centre slice takes the whole frame width. An exact fit is
  // kept and leaves a centre of no width, which draws nothing.
  if (l + r > W) l = r = 0;
  if (t + b > H) t = b = 0;
  if (W <= 0 || H <= 0 || Image->GetEmpty()) return;
  const TFrameRect f = FrameOf(Image, Frame, FrameCount, Vertical);
  const int x0 = f.X, y0 = f.Y, fw = f.Width, fh = f.Height;
  HDC src = Image->GetCanvas()->GetHandle();
  // Left and top pieces may go first, since tiles start at (l, t) and hang over to the right and
  // below. A corner needs both of its margins, hence the products; corners are copied at their own
  // size.
  if (l * t > 0) Stretch(dst, 0, 0, l, t, src, x0, y0, l, t);
  if (l * b > 0) Stretch(dst, 0, H - b, l, b, src, x0, y0 + fh - b, l, b);
  if (r * t > 0) Stretch(dst, W - r, 0, r, t, src, x0 + fw - r, y0, r, t);
  // Edges keep their thickness and stretch along the frame's side between the corners.
  if (l > 0) Stretch(dst, 0, t, l, H - t - b, src, x0, y0 + t, l, fh - t - b);
  if (t > 0) Stretch(dst, l, 0, W - l - r, t, src, x0 + l, y0, fw - l - r, t);
  const TRect centreSource = Rect(x0 + l, y0 + t, x0 + fw - r, y0 + fh - b);
  if (Tiled)
    Tile(dst, Rect(l, t, W - r, H - b), src, centreSource);
  else
    Stretch(dst, l, t, W - l - r, H - t - b, src, centreSource.left, centreSource.top, RectWidth(centreSource),
            RectHeight(centreSource));
  // After the centre: these cover what a tile left hanging over.
  if (r * b > 0) Stretch(dst, W - r, H - b, r, b, src, x0 + fw - r, y0 + fh - b, r, b);
  if (r > 0) Stretch(dst, W - r, t, r, H - t - b, src, x0 + fw - r, y0 + t, r, fh - t - b);
  if (b > 0) Stretch(dst, l, H - b, W - l - r, b, src, x0 + l, y0 + fh - b, fw - l - r, b);
}

// Closes a batch of rectangles into the result region.
void FlushBatch(HRGN& Result, std::vector<RECT>& Rects, RECT& Bound) {
  // ExtCreateRegion wants one block: the header followed directly by the rectangles.
  std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + Rects.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
  header->dwSize = sizeof(RGNDATAHEADER);
  header->iType = RDH_RECTANGLES;
  header->nCount = DWORD(Rects.size());
  header->nRgnSize = 0;
  // With no rectangles at all an empty region is still made, so a picture that is all key colour
  // gives an empty region and not a null handle.
  header->rcBound = Rects.empty() ? RECT{0, 0, 0, 0} : Bound;
  if (!Rects.empty()) memcpy(data.data() + sizeof(RGNDATAHEADER), Rects.data(), Rects.size() * sizeof(RECT));
  HRGN batch = CheckGdi(ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<RGNDATA*>(data.data())));
  // The first batch becomes the result itself; later ones are merged into it and their own handle
  // is deleted.
  if (!Result) {
    Result = batch;
  } else {
    CombineRgn(Result, Result, batch, RGN_OR);
    DeleteObject(batch);
  }
  Rects.clear();
  // The bound starts inside out so that the first rectangle's left and top replace it.
  Bound = RECT{INT_MAX, INT_MAX, 0, 0};
}

}  // namespace

// Null until RegisterWinSkinForm has run; PaintFrame of the form skin draws nothing while it is.
TBitmap* SkinWorkBitmap() { return WorkBitmap().get(); }

// Repeated calls keep the bitmap that is already there.
void RegisterWinSkinForm() {
  if (!WorkBitmap()) WorkBitmap() = NewSurface(1, 1);
}

namespace {

// Rectangles of every run of pixels outside the key range, row by row.
template <class RowOf>
HRGN RegionOfRows(int Width, int Height, RowOf Row, int X, int Y, TColor Key, int RedTolerance, int GreenTolerance,
                  int BlueTolerance) {
  // The key range runs upwards from the key: each channel may lie between its key value and that
  // value plus its tolerance. With a channel of 250 and a tolerance of 10 the upper end is capped
  // at 255.
  const COLORREF key = ColorToRGB(Key);
  auto top = [](int value, int tolerance) { return value + tolerance > 255 ? 255 : value + tolerance; };
  const int r0 = GetRValue(key), g0 = GetGValue(key), b0 = GetBValue(key);
  const int r1 = top(r0, RedTolerance), g1 = top(g0, GreenTolerance), b1 = top(b0, BlueTolerance);
  // Pixels of 32 bits lie in memory as blue, green, red and an unused byte, so red is p[2] and the
  // fourth byte is not looked at.
  auto isKey = [&](const uint8_t* p) {
    return p[2] >= r0 && p[2] <= r1 && p[1] >= g0 && p[1] <= g1 && p[0] >= b0 && p[0] <= b1;
  };
  // Bounds the data of one ExtCreateRegion call: 2000 rectangles of 16 bytes are 32000 bytes plus
  // the header.
  constexpr size_t BatchSize = 2000;
  std::vector<RECT> rects;
  rects.reserve(500);
  RECT bound{INT_MAX, INT_MAX, 0, 0};
  HRGN result = nullptr;
  try {
    // GDI may still hold batched drawing for this thread. It has to reach the bitmap before its
    // memory is read directly.
    GdiFlush();
    for (int y = 0; y < Height; ++y) {
      const uint8_t* row = Row(y);
      int x = 0;
      while (x < Width) {
        // For a row key, solid, solid, key, solid, key the first pass finds no run, the next one
        // gives columns 1 to 3 and the last one 4 to 5, the right ends being exclusive as GDI
        // expects.
        const int start = x;
        while (x < Width && !isKey(row + 4 * x)) ++x;
        if (x > start) {
          const RECT r{start + X, y + Y, x + X, y + Y + 1};
          rects.push_back(r);
          bound.left = std::min(bound.left, r.left);
          bound.top = std::min(bound.top, r.top);
          bound.right = std::max(bound.right, r.right);
          bound.bottom = std::max(bound.bottom, r.bottom);
          if (rects.size() == BatchSize) FlushBatch(result, rects, bound);
        }
        // Steps over the key pixel that ended the run, which has been tested already; at the end
        // of a row it merely passes Width.
        ++x;
      }
    }
    // Runs even when no rectangle is left over, so that the caller gets a region for an entirely
    // transparent picture too.
    FlushBatch(result, rects, bound);
  } catch (...) {
    // The batches merged so far belong to nobody else yet.
    if (result) DeleteObject(result);
    throw;
  }
  return result;
}

}  // namespace

// A DC with a DIB section selected into it, whose pixels can be drawn by GDI and read through
// Bits. W and H are the rounded size of the buffer and may exceed the size of the surface that
// borrows it.
struct TSkinSurface::TBuffer {
  TBuffer(int Width, int Height) : W(Width), H(Height) {
    DC = CheckGdi(CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = W;
    info.bmiHeader.biHeight = -H;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    Bitmap = CreateDIBSection(DC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The destructor does not run for an object whose constructor throws, so the DC is deleted
    // here by hand.
    if (!Bitmap) {
      DeleteDC(DC);
      RaiseOutOfResources();
    }
    Bits = static_cast<BYTE*>(bits);
    // Kept for the destructor: a bitmap cannot be deleted while it is selected into a DC.
    OldBitmap = SelectObject(DC, Bitmap);
  }
  ~TBuffer() {
    SelectObject(DC, OldBitmap);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
  int W, H;
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ OldBitmap = nullptr;
  BYTE* Bits = nullptr;
};

namespace {

// The surfaces not lent out; a handful is enough for the deepest nesting of drawing.
std::vector<std::unique_ptr<TSkinSurface::TBuffer>>& FreeBuffers() {
  // Nothing locks this list, so surfaces have to be made and dropped on one thread.
  static std::vector<std::unique_ptr<TSkinSurface::TBuffer>> buffers;
  return buffers;
}
constexpr size_t KeptBuffers = 8;

// 100 in steps of 64 gives 163 / 64 = 2 steps, that is 128. Zero and negative values count as 1
// and give one full step.
int RoundUp(int v, int step) { return (std::max(v, 1) + step - 1) / step * step; }

}  // namespace

// Borrows the first free buffer that is large enough, not the closest fit, or makes a new one. A
// surface of 100 by 20 gets a new buffer of 128 by 32, which then also serves slightly larger
// requests. Negative sizes become 0.
TSkinSurface::TSkinSurface(int Width, int Height) : FWidth(std::max(Width, 0)), FHeight(std::max(Height, 0)) {
  auto& pool = FreeBuffers();
  auto fits = std::find_if(pool.begin(), pool.end(), [&](const auto& b) { return b->W >= FWidth && b->H >= FHeight; });
  if (fits != pool.end()) {
    // Ownership leaves the list before the entry is erased; otherwise the erase would delete the
    // buffer now in use.
    FBuffer = fits->release();
    pool.erase(fits);
  } else {
    FBuffer = new TBuffer(RoundUp(FWidth, 64), RoundUp(FHeight, 16));
  }
  // A reused buffer still shows its last picture, so all of it is blackened, not just the part
  // this surface uses.
  SetStretchBltMode(FBuffer->DC, COLORONCOLOR);
  PatBlt(FBuffer->DC, 0, 0, FBuffer->W, FBuffer->H, BLACKNESS);
}

// The buffer goes back to the list for the next surface. The list may hold nine for a moment,
// after which the one with the smallest area is deleted, since a large buffer fits more requests.
TSkinSurface::~TSkinSurface() {
  auto& pool = FreeBuffers();
  pool.emplace_back(FBuffer);
  if (pool.size() > KeptBuffers) {
    // The smallest goes.
    auto smallest = std::min_element(pool.begin(), pool.end(),
                                     [](const auto& a, const auto& b) { return a->W * a->H < b->W * b->H; });
    pool.erase(smallest);
  }
}

HDC TSkinSurface::DC() const { return FBuffer->DC; }

// The row length comes from the buffer, not from the surface: a surface 100 wide in a buffer 128
// wide has rows of 512 bytes, and row 2 starts at byte 1024. Pending GDI drawing must be flushed
// before the bytes are read.
const BYTE* TSkinSurface::Row(int Y) const { return FBuffer->Bits + size_t(Y) * size_t(FBuffer->W) * 4; }

// Switches the caller's bitmap to 32 bits for good, because the scan steps 4 bytes per pixel. X
// and Y shift the finished rectangles, and the caller owns the region.
HRGN CreateRegionFromBitmap(TBitmap* Bitmap, int X, int Y, TColor Key, int RedTolerance, int GreenTolerance,
                            int BlueTolerance) {
  Bitmap->SetPixelFormat(pf32bit);
  // Each row by its own address: the layout (bottom-up or top-down, one row or many) is
  // the bitmap's business.
  return RegionOfRows(
      Bitmap->GetWidth(), Bitmap->GetHeight(), [Bitmap](int y) { return static_cast<const uint8_t*>(Bitmap->GetScanLine(y)); },
      X, Y, Key, RedTolerance, GreenTolerance, BlueTolerance);
}

// Scans the surface's own width and height, so the spare part of a larger buffer does not get into
// the region. The caller owns the result.
HRGN CreateRegionFromSurface(const TSkinSurface& Surface, int X, int Y, TColor Key, int RedTolerance,
                             int GreenTolerance, int BlueTolerance) {
  return RegionOfRows(
      Surface.Width(), Surface.Height(), [&Surface](int y) { return Surface.Row(y); }, X, Y, Key, RedTolerance,
      GreenTolerance, BlueTolerance);
}

// An empty image, or a surface of no size, leaves the surface black as its constructor made it.
void ComposeSkinElement(TSkinSurface& Surface, TBitmap* Image, const TSkinMargins& Margins, int Frame, int FrameCount,
                        bool Tile, bool Vertical) {
  Compose(Surface.DC(), Surface.Width(), Surface.Height(), Image, Margins, Frame, FrameCount, Tile, Vertical);
}

// Unlike the surface variant this gives the caller a bitmap to keep. An inverted target counts as
// size 0 and gives an uncomposed bitmap.
TOwned<TBitmap> BuildSkinElement(const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                                 int FrameCount, bool Tile, bool Vertical) {
  const int W = std::max(RectWidth(Target), 0), H = std::max(RectHeight(Target), 0);
  TOwned<TBitmap> result = NewSurface(W, H);
  if (W > 0 && H > 0)
    Compose(result->GetCanvas()->GetHandle(), W, H, Image, Margins, Frame, FrameCount, Tile, Vertical);
  return result;
}

// Composing off screen first lets the key colour be taken out of the finished picture in one go,
// and the slices do not show up one by one.
void DrawSkinElement(HDC DC, const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                     int FrameCount, bool Transparent, bool Tile, bool Vertical) {
  if (Empty(Target)) return;
  TSkinSurface picture(RectWidth(Target), RectHeight(Target));
  ComposeSkinElement(picture, Image, Margins, Frame, FrameCount, Tile, Vertical);
  Put(DC, Target, picture.DC(), Transparent);
}

// Caps keep their width and the middle is repeated, while everything is stretched to the target's
// height.
void DrawSkinStrip(TCanvas* Canvas, const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                   int FrameCount, bool Transparent, bool Vertical) {
  if (Empty(Target) || Image->GetEmpty()) return;
  const int W = RectWidth(Target), H = RectHeight(Target);
  const TFrameRect f = FrameOf(Image, Frame, FrameCount, Vertical);
  const int l = Margins.Left, r = Margins.Right;
  TSkinSurface picture(W, H);
  HDC dst = picture.DC();
  HDC src = Image->GetCanvas()->GetHandle();
  Stretch(dst, 0, 0, l, H, src, f.X, f.Y, l, f.Height);
  const int piece = f.Width - l - r;
  // Without a middle there is nothing to repeat: the caps alone.
  if (piece > 0)
    for (int x = l; x < W - r; x += piece) Stretch(dst, x, 0, piece, H, src, f.X + l, f.Y, piece, f.Height);
  // Last, because the middle may run under it. With a width of 95, caps of 10 and a frame of 40,
  // pieces of 20 start at 10, 30, 50 and 70; the last ends at 90 and this cap covers it from 85.
  Stretch(dst, W - r, 0, r, H, src, f.X + f.Width - r, f.Y, r, f.Height);
  Put(Canvas->GetHandle(), Target, picture.DC(), Transparent);
}

// Draws straight onto DC without a surface, so key-coloured pixels are copied like any others. The
// middle is stretched once where DrawSkinStrip repeats it.
void StretchSkinStrip(HDC DC, const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                      int FrameCount, bool Vertical) {
  if (Empty(Target) || Image->GetEmpty()) return;
  const int W = RectWidth(Target), H = RectHeight(Target);
  const TFrameRect f = FrameOf(Image, Frame, FrameCount, Vertical);
  HDC src = Image->GetCanvas()->GetHandle();
  const int saved = SetStretchBltMode(DC, COLORONCOLOR);
  // A target narrower than the frame gets the whole frame squeezed into it, caps included. From
  // the frame's own width upwards the caps keep their width and the middle takes up the
  // difference.
  if (f.Width > W) {
    Stretch(DC, Target.left, Target.top, W, H, src, f.X, f.Y, f.Width, f.Height);
  } else {
    const int l = Margins.Left, r = Margins.Right;
    Stretch(DC, Target.left, Target.top, l, H, src, f.X, f.Y, l, f.Height);
    Stretch(DC, Target.left + l, Target.top, W - l - r, H, src, f.X + l, f.Y, f.Width - l - r, f.Height);
    Stretch(DC, Target.right - r, Target.top, r, H, src, f.X + f.Width - r, f.Y, r, f.Height);
  }
  // The DC is the caller's, so its own stretch mode goes back.
  SetStretchBltMode(DC, saved);
}

// Scales the whole frame to the target without margins. Frames lie side by side here, as they do
// for DrawSkinFrameCentred.
void DrawSkinFrame(HDC DC, const TRect& Target, TBitmap* Image, int Frame, int FrameCount, bool Transparent) {
  if (Empty(Target) || Image->GetEmpty()) return;
  const TFrameRect f = FrameOf(Image, Frame, FrameCount, false);
  TSkinSurface picture(RectWidth(Target), RectHeight(Target));
  Stretch(picture.DC(), 0, 0, RectWidth(Target), RectHeight(Target), Image->GetCanvas()->GetHandle(), f.X, f.Y,
          f.Width, f.Height);
  Put(DC, Target, picture.DC(), Transparent);
}

void DrawSkinFrameCentred(HDC DC, const TRect& Target, TBitmap* Image, int Frame, int FrameCount,
                          bool Transparent) {
  if (Inverted(Target) || Image->GetEmpty()) return;
  const TFrameRect f = FrameOf(Image, Frame, FrameCount, false);
  if (f.Width <= 0 || f.Height <= 0) return;
  TSkinSurface picture(f.Width, f.Height);
  BitBlt(picture.DC(), 0, 0, f.Width, f.Height, Image->GetCanvas()->GetHandle(), f.X, f.Y, SRCCOPY);
  // The frame keeps its size and may reach beyond the target on both sides: 16 pixels in a target
  // of 10 start 3 pixels to its left.
  const int left = Target.left + (RectWidth(Target) - f.Width) / 2;
  const int top = Target.top + (RectHeight(Target) - f.Height) / 2;
  Put(DC, Bounds(left, top, f.Width, f.Height), picture.DC(), Transparent);
}

void DrawTransparent(HDC DC, const TRect& Target, TBitmap* Bitmap, TColor Key) {
  if (Empty(Target) || Bitmap->GetEmpty()) return;
  DrawTransparent(DC, Target, Bitmap->GetCanvas()->GetHandle(), Key);
}

namespace {

// How a transparent copy reaches a DC. A memory DC of 24 or 32 bits per pixel takes the
// three plain blits straight (white is all bits set there, as the AND with the mask needs,
// and nothing shows between the blits). A display DC or a memory DC of 8 or 16 bits has
// the piece under the target read into a surface, combined there and written back in one
// copy. Other DCs (printers, metafiles, scaled or mirrored ones) take the masked blit.
enum class TCopyWay { Direct, ReadBack, Masked };

TCopyWay CopyWayOf(HDC DC) {
  const DWORD type = GetObjectType(DC);
  if (type == OBJ_MEMDC) {
    BITMAP bitmap{};
    HGDIOBJ selected = GetCurrentObject(DC, OBJ_BITMAP);
    // Without the bitmap's description the depth is unknown, so the way that makes no assumption
    // about it is taken.
    if (!selected || !GetObjectA(selected, sizeof bitmap, &bitmap)) return TCopyWay::Masked;
    if (bitmap.bmBitsPixel >= 24) return TCopyWay::Direct;
    if (bitmap.bmBitsPixel < 8) return TCopyWay::Masked;
  } else if (type != OBJ_DC || GetDeviceCaps(DC, TECHNOLOGY) != DT_RASDISPLAY) {
    return TCopyWay::Masked;
  }
  // Reading back copies pixels one to one between the DC and a surface, which holds just for
  // plain, unscaled and unmirrored coordinates.
  if (GetMapMode(DC) != MM_TEXT || GetGraphicsMode(DC) != GM_COMPATIBLE || GetLayout(DC) != 0) return TCopyWay::Masked;
  return TCopyWay::ReadBack;
}

// Source onto DC at (X, Y) except where Mask is set: XOR, AND with the mask, XOR.
void CopyThroughMask(HDC DC, int X, int Y, int W, int H, HDC Source, HDC Mask) {
  // A monochrome source is painted with the background colour for set bits and the text colour for
  // clear ones, so the mask arrives as all ones or all zeros.
  const COLORREF oldBack = SetBkColor(DC, RGB(255, 255, 255));
  const COLORREF oldText = SetTextColor(DC, RGB(0, 0, 0));
  // With target 0x0F and source 0x33 the first XOR gives 0x3C. Under a set mask bit the AND keeps
  // it and the second XOR returns 0x0F, the old target; under a clear one the AND gives 0 and the
  // XOR leaves 0x33, the source.
  BitBlt(DC, X, Y, W, H, Source, 0, 0, SRCINVERT);
  BitBlt(DC, X, Y, W, H, Mask, 0, 0, SRCAND);
  BitBlt(DC, X, Y, W, H, Source, 0, 0, SRCINVERT);
  SetTextColor(DC, oldText);
  SetBkColor(DC, oldBack);
}

}  // namespace

void DrawTransparent(HDC DC, const TRect& Target, HDC Source, TColor Key) {
  if (Empty(Target)) return;
  const int w = RectWidth(Target), h = RectHeight(Target);
  HDC src = Source;
  // The mask: key pixels set, in a monochrome bitmap kept for the next copy (a fresh one
  // costs more than the copy). MaskBlt wants it selected nowhere, so it is let go of
  // before the copy.
  static struct TMask {
    HDC DC = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    int W = 0, H = 0;
    ~TMask() {
      if (Bitmap) DeleteObject(Bitmap);
      if (DC) DeleteDC(DC);
    }
  } mask;
  if (!mask.DC) mask.DC = CheckGdi(CreateCompatibleDC(nullptr));
  // The mask bitmap grows and does not shrink in either direction: after 100 by 20 it is 128 by
  // 32, and a later 60 by 40 makes it 128 by 48.
  if (mask.W < w || mask.H < h) {
    if (mask.Bitmap) DeleteObject(mask.Bitmap);
    mask.W = std::max(mask.W, RoundUp(w, 64));
    mask.H = std::max(mask.H, RoundUp(h, 16));
    mask.Bitmap = CheckGdi(CreateBitmap(mask.W, mask.H, 1, 1, nullptr));
  }
  mask.Old = SelectObject(mask.DC, mask.Bitmap);
  // A blit from colour to monochrome sets the pixels that equal the source DC's background colour.
  // The match is exact, with none of the tolerance that the region functions allow.
  const COLORREF oldSourceBack = SetBkColor(src, ColorToRGB(Key));
  BitBlt(mask.DC, 0, 0, w, h, src, 0, 0, SRCCOPY);
  SetBkColor(src, oldSourceBack);
  if (Win32Platform == VER_PLATFORM_WIN32_NT) {
    // The masked blit makes temporary bitmaps for every copy, which costs several times
    // the copy; the other ways give its pixels without them.
    switch (CopyWayOf(DC)) {
      case TCopyWay::Direct: CopyThroughMask(DC, Target.left, Target.top, w, h, src, mask.DC); break;
      case TCopyWay::ReadBack: {
        // Holds what lies under the target, so the three blits happen out of sight and the DC
        // receives one finished copy.
        TSkinSurface under(w, h);
        BitBlt(under.DC(), 0, 0, w, h, DC, Target.left, Target.top, SRCCOPY);
        CopyThroughMask(under.DC(), 0, 0, w, h, src, mask.DC);
        BitBlt(DC, Target.left, Target.top, w, h, under.DC(), 0, 0, SRCCOPY);
        break;
      }
      case TCopyWay::Masked: {
        SelectObject(mask.DC, mask.Old);
        // The raster operation that leaves the destination as it is. MAKEROP4 uses its first
        // operation where the mask is set, which are the key pixels, and copies the source
        // elsewhere.
        constexpr DWORD KeepDestination = 0x00AA0029;
        MaskBlt(DC, Target.left, Target.top, w, h, src, 0, 0, mask.Bitmap, 0, 0, MAKEROP4(KeepDestination, SRCCOPY));
        return;
      }
    }
    SelectObject(mask.DC, mask.Old);
    return;
  }
  CopyThroughMask(DC, Target.left, Target.top, w, h, src, mask.DC);
  SelectObject(mask.DC, mask.Old);
}

// The last column and row may reach past Dest, as with Tile; the caller clips or paints over them.
void TileBitmapRect(TCanvas* Canvas, const TRect& Dest, TBitmap* Bitmap, const TRect& Source) {
  Tile(Canvas->GetHandle(), Dest, Bitmap->GetCanvas()->GetHandle(), Source);
}

// Makes the parent paint into a control's DC by shifting the origin: for a control at (20, 10) the
// parent's point (20, 10) lands on the DC's (0, 0). A control without a parent leaves the DC
// untouched.
void PaintParentBackground(TControl* Control, HDC DC) {
  TWinControl* parent = Control->GetParent();
  if (!parent) return;
  const TRect client = Control->GetClientRect();
  const int left = Control->GetLeft(), top = Control->GetTop();
  // Keeps origin and clipping together, so one RestoreDC undoes both on either way out.
  const int saved = SaveDC(DC);
  OffsetViewportOrgEx(DC, -left, -top, nullptr);
  // The clip rectangle is read in the shifted coordinates, hence the added left and top.
  IntersectClipRect(DC, client.left + left, client.top + top, client.right + left, client.bottom + top);
  const bool designing = Control->GetOwner() && Control->GetOwner()->GetComponentState().Contains(csDesigning);
  try {
    parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0);
    parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  } catch (...) {
    RestoreDC(DC, saved);
    // A parent that fails to paint is passed over in the designer; at run time the exception goes
    // on, after the DC has been restored.
    if (!designing) throw;
    return;
  }
  RestoreDC(DC, saved);
}

std::wstring WindowTextOf(HWND Window) {
  if (Win32Platform == VER_PLATFORM_WIN32_NT) {
    // One more for the terminating zero. The reported length may exceed the real one, so the text
    // is cut to the count that was actually copied.
    std::wstring text(size_t(GetWindowTextLengthW(Window)) + 1, L'\0');
    const int n = GetWindowTextW(Window, text.data(), int(text.size()));
    text.resize(size_t(n > 0 ? n : 0));
    return text;
  }
  return StringToWide(WindowTextAnsiOf(Window));
}

// Asks the window itself by message. Longer texts are cut to 999 characters, and the last byte is
// set to zero whatever the window wrote.
std::string WindowTextAnsiOf(HWND Window) {
  char buffer[1000] = {};
  SendMessageA(Window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

// Holds up to 100 characters; a failed call gives an empty string.
std::string WindowClassOf(HWND Window) {
  char buffer[101] = {};
  const int n = GetClassNameA(Window, buffer, sizeof buffer);
  return std::string(buffer, size_t(n > 0 ? n : 0));
}
