/*
 * Draws into 8- and 24-bit DIB sections by writing their memory directly, and shows the result
 * through GDI. BeginDraw takes the process-wide drawing lock, rebuilds the bitmap if it is stale
 * and points the shared state S at its bits; the DIB* primitives then work on S until EndDraw
 * clears it and releases the lock. Size, depth, palette or picture changes end in RecreateDIB,
 * which starts with zeroed pixels, so contents must be drawn again. The graphic control owns one
 * such canvas and a background picture, and copies the bitmap to the screen in Paint.
 */
#include "displays/ZelDIBCv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "classlib/Arith.h"
#include "classlib/Colors.h"
#include "classlib/GdiHandles.h"
#include "engine/ZelDIB.h"
#include "engine/ZelUtils.h"

IMPLEMENT_CLASS_PROPS(TZelDIBCanvas, TCanvas)
IMPLEMENT_CLASS_PROPS(TZelDIBGraphicControl, TZelGraphicControl)

TCriticalSection& DrawingLock() {
  // From start to end of the process: displays may draw while others are freed at exit.
  static auto* lock = new TCriticalSection;
  return *lock;
}

// ---- The process-wide drawing state -------------------------------------------------

namespace {

// Describes the bitmap being drawn on. Bits is null outside BeginDraw and EndDraw, which is what
// makes the pixel-writing primitives do nothing there. There is one instance for the process, so
// it belongs to whoever holds DrawingLock.
struct TDrawState {
  int32_t X = 0, Y = 0;          // current position
  int32_t Bytes = 0;             // per pixel: 1 or 3
  int32_t Width = 0, Height = 0;
  int32_t Stride = 0;
  uint8_t* Bits = nullptr;
  RECT Clip{};
  uint32_t Value = 0;            // RGB, or the palette index in all four bytes
};
TDrawState S;

enum TPixelOp { opSet, opXor, opInvert };

// Rows are stored bottom-up: with Height 100, row 0 starts 99 strides into the memory and row 99
// at its beginning. There is no bounds check here, so callers clip first.
inline uint8_t* At(int32_t x, int32_t y) {
  return S.Bits + size_t(S.Height - 1 - y) * size_t(S.Stride) + size_t(x) * size_t(S.Bytes);
}

inline bool Inside(int32_t x, int32_t y) {
  return x >= S.Clip.left && x < S.Clip.right && y >= S.Clip.top && y < S.Clip.bottom;
}

// At 24 bits v is a COLORREF with red in the low byte, while memory holds blue, green, red, hence
// the shifts. opXor and opInvert both XOR the old pixel, so repeating the same call restores it;
// opInvert uses the complement of v, so value 0 flips every bit.
inline void Put(uint8_t* p, uint32_t v, TPixelOp op) {
  if (op == opInvert) v = ~v;
  if (S.Bytes == 1) {
    p[0] = op == opSet ? uint8_t(v) : uint8_t(p[0] ^ uint8_t(v));
    return;
  }
  const uint8_t b = uint8_t(v >> 16), g = uint8_t(v >> 8), r = uint8_t(v);
  if (op == opSet) {
    p[0] = b, p[1] = g, p[2] = r;
  } else {
    p[0] ^= b, p[1] ^= g, p[2] ^= r;
  }
}

inline void Plot(int32_t x, int32_t y, TPixelOp op) {
  if (S.Bits && Inside(x, y)) Put(At(x, y), S.Value, op);
}

// [x1, x2) of row y, already ordered and clipped.
void FillRow(int32_t x1, int32_t x2, int32_t y, TPixelOp op) {
  // Needs S.Bits set, since only emptiness is tested here. The result of clipping may have x1
  // beyond x2, and that counts as empty too.
  if (x1 >= x2) return;
  uint8_t* p = At(x1, y);
  if (S.Bytes == 1 && op == opSet) {
    std::memset(p, int(S.Value & 0xFF), size_t(x2 - x1));
    return;
  }
  if (op == opSet) {
    // One pixel, then the run doubled by copies: a background fill is a memset's work.
    Put(p, S.Value, op);
    // Each copy doubles the finished part and the last one is cut to fit: five 24-bit pixels are
    // 15 bytes, done going 3, 6, 12, 15. Source and target cannot overlap, because a copy is never
    // longer than what is already done.
    const size_t total = size_t(x2 - x1) * size_t(S.Bytes);
    for (size_t done = S.Bytes; done < total; done += std::min(done, total - done))
      std::memcpy(p + done, p, std::min(done, total - done));
    return;
  }
  for (int32_t x = x1; x < x2; ++x, p += S.Bytes) Put(p, S.Value, op);
}

// Every Period pixels, the first On of them, from the span's own start.
void HSpan(int32_t x1, int32_t x2, int32_t y, TPixelOp op, int32_t On = 1, int32_t Period = 1) {
  // The ends may come in either order; the larger one is excluded, so 10 to 0 covers pixels 0 to
  // 9. Period must be at least 1.
  if (!S.Bits || y < S.Clip.top || y >= S.Clip.bottom) return;
  const int32_t from = std::min(x1, x2), to = std::max(x1, x2);
  const int32_t a = std::max<int32_t>(from, S.Clip.left), b = std::min<int32_t>(to, S.Clip.right);
  if (Period == 1) {
    FillRow(a, b, y, op);
    return;
  }
  if (a >= b) return;
  // The phase counts from the unclipped start, so a dash pattern does not shift when its start is
  // cut off. From x = -6 with 4 on of 8, pixel 0 has phase 6: two pixels stay blank, then a dash
  // begins at pixel 2.
  int32_t phase = (a - from) % Period;
  uint8_t* p = At(a, y);
  for (int32_t x = a; x < b; ++x, p += S.Bytes) {
    if (phase < On) Put(p, S.Value, op);
    if (++phase == Period) phase = 0;
  }
}

// The vertical twin of HSpan, with the larger y excluded. A solid line needs no branch of its own:
// with Period 1 the phase returns to 0 after each row.
void VSpan(int32_t y1, int32_t y2, int32_t x, TPixelOp op, int32_t On = 1, int32_t Period = 1) {
  if (!S.Bits || x < S.Clip.left || x >= S.Clip.right) return;
  const int32_t from = std::min(y1, y2), to = std::max(y1, y2);
  const int32_t a = std::max<int32_t>(from, S.Clip.top), b = std::min<int32_t>(to, S.Clip.bottom);
  if (a >= b) return;
  // Rows are a fixed number of bytes apart (downward or upward in memory).
  uint8_t* p = At(x, a);
  // The next row's address is formed only when the span has one; for a single row the step is not
  // needed and stays 0.
  const ptrdiff_t step = b - a > 1 ? At(x, a + 1) - p : 0;
  int32_t phase = (a - from) % Period;
  for (int32_t y = a; y < b; ++y, p += step) {
    if (phase < On) Put(p, S.Value, op);
    if (++phase == Period) phase = 0;
  }
}

// Integer stepping along the longer axis, leaving out one end pixel. From (0,0) to (4,2), err
// starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1).
void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TPixelOp op) {
  if (x1 == x2) return VSpan(y1, y2, x1, op);
  if (y1 == y2) return HSpan(x1, x2, y1, op);
  if (!S.Bits) return;
  // Stepping runs left to right whichever way the line was given, so both directions touch the
  // same pixels and an XOR line is erased by drawing it reversed. The pixel left out is therefore
  // the one at the larger x, not necessarily the caller's second point.
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  // Wholly outside: nothing to step through.
  if (x2 < S.Clip.left || x1 >= S.Clip.right || std::max(y1, y2) < S.Clip.top || std::min(y1, y2) >= S.Clip.bottom)
    return;
  const int32_t dx = x2 - x1, dy = std::abs(y2 - y1), sy = y2 > y1 ? 1 : -1;
  int32_t x = x1, y = y1;
  if (dx >= dy) {
    int32_t err = dx / 2;
    for (int32_t i = 0; i < dx; ++i) {
      Plot(x, y, op);
      ++x;
      err -= dy;
      if (err < 0) y += sy, err += dx;
    }
  } else {
    int32_t err = dy / 2;
    for (int32_t i = 0; i < dy; ++i) {
      Plot(x, y, op);
      y += sy;
      err -= dx;
      if (err < 0) ++x, err += dy;
    }
  }
}

void FillBlock(const TRect& r, TPixelOp op, int32_t RowStep) {
  if (!S.Bits) return;
  const int32_t l = std::max<int32_t>(std::min(r.left, r.right), S.Clip.left);
  const int32_t rt = std::min<int32_t>(std::max(r.left, r.right), S.Clip.right);
  // The top is deliberately left unclipped: with RowStep 2 the choice of rows must count from the
  // rectangle's own top. A top of -3 gives rows -3, -1, 1, 3, and those above the clip are skipped
  // in the loop.
  const int32_t top = std::min(r.top, r.bottom), bottom = std::min<int32_t>(std::max(r.top, r.bottom), S.Clip.bottom);
  for (int32_t y = top; y < bottom; y += RowStep)
    if (y >= S.Clip.top) FillRow(l, rt, y, op);
}

// Round(8192 sin d) for d = 0 .. 359 degrees.
const int32_t* SineTable() {
  // Built once, on first use. The scale 8192 is 2^13, which Scale13 takes out again, and cosines
  // are read from the same table 90 degrees further on.
  static const auto table = [] {
    std::array<int32_t, 360> t{};
    for (int d = 0; d < 360; ++d) t[d] = int32_t(Round(8192.0L * sinl(d * 3.14159265358979323846L / 180)));
    return t;
  }();
  return table.data();
}

// Round(v / 8192), halves away from zero: symmetric about the centre.
inline int32_t Scale13(int64_t v) { return int32_t(v >= 0 ? (v + 4096) >> 13 : -((-v + 4096) >> 13)); }

}  // namespace

// Takes the pixel value as an argument and leaves the current drawing value alone. At 8 bits only
// the low byte is used, as a palette index.
void DIBSetPixel(int32_t X, int32_t Y, uint32_t Value) {
  if (S.Bits && Inside(X, Y)) Put(At(X, Y), Value, opSet);
}

// Gives the palette index at 8 bits and a COLORREF at 24. The answer -1, for a point outside the
// clip or when nothing is being drawn, cannot be mistaken for a pixel, since those do not exceed
// 0xFFFFFF.
int32_t DIBGetPixel(int32_t X, int32_t Y) {
  if (!S.Bits || !Inside(X, Y)) return -1;
  const uint8_t* p = At(X, Y);
  return S.Bytes == 1 ? p[0] : int32_t(RGB(p[2], p[1], p[0]));
}

void DIBLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) { Line(X1, Y1, X2, Y2, opSet); }
void DIBXorLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) { Line(X1, Y1, X2, Y2, opXor); }
void DIBMoveTo(int32_t X, int32_t Y) { S.X = X, S.Y = Y; }
void DIBLineTo(int32_t X, int32_t Y) {
  // The end pixel may be left out by Line, as described there. The position moves on even if the
  // segment was clipped away, so a polyline can leave the bitmap and return.
  Line(S.X, S.Y, X, Y, opSet);
  S.X = X, S.Y = Y;
}
void DIBHLine(int32_t X1, int32_t X2, int32_t Y) { HSpan(X1, X2, Y, opSet); }
void DIBDashHLine(int32_t X1, int32_t X2, int32_t Y) { HSpan(X1, X2, Y, opSet, 4, 8); }
// One pixel followed by Gap blank ones: a Gap of 3 gives period 4, so x1, x1 + 4, x1 + 8 are set
// when X1 is the smaller end. A Gap below 1 is taken as 1.
void DIBDotHLine(int32_t X1, int32_t X2, int32_t Y, int32_t Gap) { HSpan(X1, X2, Y, opSet, 1, std::max(Gap, 1) + 1); }
void DIBVLine(int32_t Y1, int32_t Y2, int32_t X) { VSpan(Y1, Y2, X, opSet); }
void DIBDashVLine(int32_t Y1, int32_t Y2, int32_t X) { VSpan(Y1, Y2, X, opSet, 4, 8); }
void DIBDotVLine(int32_t Y1, int32_t Y2, int32_t X, int32_t Gap) { VSpan(Y1, Y2, X, opSet, 1, std::max(Gap, 1) + 1); }
void DIBXorVLine(int32_t Y1, int32_t Y2, int32_t X) { VSpan(Y1, Y2, X, opXor); }
void DIBInvertVLine(int32_t Y1, int32_t Y2, int32_t X) { VSpan(Y1, Y2, X, opInvert); }

// Bytes[0] belongs to the smaller of Y1 and Y2, whichever order they come in. Clipped rows skip
// their bytes instead of shifting the column, so Bytes needs an entry for each row of the
// unclipped span. The bytes are palette indices, hence the restriction to 8 bits.
void DIBCopyColumn(int32_t Y1, int32_t Y2, int32_t X, const uint8_t* Bytes) {
  if (!S.Bits || S.Bytes != 1 || !Bytes || X < S.Clip.left || X >= S.Clip.right) return;
  const int32_t from = std::min(Y1, Y2), to = std::max(Y1, Y2);
  for (int32_t y = std::max<int32_t>(from, S.Clip.top); y < std::min<int32_t>(to, S.Clip.bottom); ++y)
    *At(X, y) = Bytes[y - from];
}

void DIBFrameRect(const TRect& R) {
  const int32_t l = std::min(R.left, R.right), r = std::max(R.left, R.right);
  const int32_t t = std::min(R.top, R.bottom), b = std::max(R.top, R.bottom);
  if (l == r || t == b) return;
  HSpan(l, r, t, opSet);
  // Right and bottom are exclusive, so the far edges lie at b - 1 and r - 1. The corners are
  // written twice, which is harmless only because the operation is opSet; an XOR frame built this
  // way would lose them.
  HSpan(l, r, b - 1, opSet);
  VSpan(t, b, l, opSet);
  VSpan(t, b, r - 1, opSet);
}

void DIBFillRect(const TRect& R) { FillBlock(R, opSet, 1); }
void DIBXorRect(const TRect& R) { FillBlock(R, opXor, 1); }
void DIBFillRectLines(const TRect& R, bool EverySecondRow) { FillBlock(R, opSet, EverySecondRow ? 2 : 1); }

void DIBClear() {
  if (!S.Bits || S.Height <= 0) return;
  // Row 0 is filled once and then copied to the other rows. This works on the full bitmap size and
  // does not consult S.Clip.
  FillRow(0, S.Width, 0, opSet);
  const size_t row = size_t(S.Width) * size_t(S.Bytes);
  for (int32_t y = 1; y < S.Height; ++y) std::memcpy(At(0, y), At(0, 0), row);
}

// SrcBits must have the drawing bitmap's own height, stride and depth, because source rows are
// addressed with S. It may be the bitmap itself, which is how contents can be scrolled.
void DIBCopyBlock(int32_t SrcRow, int32_t SrcCol, int32_t Height, int32_t Width, int32_t DstRow, int32_t DstCol,
                  const uint8_t* SrcBits) {
  if (!S.Bits || !SrcBits) return;
  // The part of the block inside both the source bitmap and the destination's clip.
  const int32_t c0 = std::max({0, -SrcCol, int32_t(S.Clip.left) - DstCol});
  // c0 to c1 and r0 to r1 count within the block, so one cut serves source and destination alike.
  // With DstCol = -5 and SrcCol = 0, c0 is 5: the first five source columns are dropped and the
  // sixth lands on column 0.
  const int32_t c1 = std::min({Width, S.Width - SrcCol, int32_t(S.Clip.right) - DstCol});
  const int32_t r0 = std::max({0, -SrcRow, int32_t(S.Clip.top) - DstRow});
  const int32_t r1 = std::min({Height, S.Height - SrcRow, int32_t(S.Clip.bottom) - DstRow});
  if (c0 >= c1 || r0 >= r1) return;
  const size_t bytes = size_t(c1 - c0) * size_t(S.Bytes);
  auto source = [&](int32_t r) {
    return SrcBits + size_t(S.Height - 1 - (SrcRow + r)) * size_t(S.Stride) + size_t(SrcCol + c0) * size_t(S.Bytes);
  };
  // Moving down within one bitmap: the lower rows first, before they are overwritten.
  if (SrcBits == S.Bits && DstRow > SrcRow) {
    // memmove rather than memcpy, because a purely sideways shift within one bitmap overlaps
    // inside each row.
    for (int32_t r = r1 - 1; r >= r0; --r) std::memmove(At(DstCol + c0, DstRow + r), source(r), bytes);
  } else {
    for (int32_t r = r0; r < r1; ++r) std::memmove(At(DstCol + c0, DstRow + r), source(r), bytes);
  }
}

void DIBArc(int32_t CX, int32_t CY, int32_t RX, int32_t RY, int32_t StartAngle, int32_t EndAngle) {
  const int32_t* sine = SineTable();
  auto point = [&](int32_t d) {
    // Brings negative and large angles into 0 to 359, for example -10 to 350. Angles grow
    // counterclockwise from the right-hand side, since the sine is subtracted from CY while y runs
    // downward.
    d = ((d % 360) + 360) % 360;
    return POINT{CX + Scale13(int64_t(RX) * sine[(d + 90) % 360]), CY - Scale13(int64_t(RY) * sine[d])};
  };
  // An end before the start is moved on by whole turns until it lies past it: 350 to 10 becomes
  // 350 to 370, a 20-degree arc. The next line limits the sweep to one full circle.
  if (EndAngle < StartAngle) EndAngle += 360 * ((StartAngle - EndAngle) / 360 + 1);
  EndAngle = std::min(EndAngle, StartAngle + 360);
  // Degree by degree, joined so that large radii leave no gaps.
  POINT last = point(StartAngle);
  // Line leaves out an end pixel and draws nothing between equal points, so the arc's two ends are
  // plotted separately. Equal angles or a zero radius thus still give one pixel.
  Plot(last.x, last.y, opSet);
  for (int32_t d = StartAngle + 1; d <= EndAngle; ++d) {
    const POINT p = point(d);
    Line(last.x, last.y, p.x, p.y, opSet);
    last = p;
  }
  Plot(last.x, last.y, opSet);
}

void DIBFillEllipse(int32_t CX, int32_t CY, int32_t RX, int32_t RY) {
  if (RX < 1 || RY < 1) return;
  const int64_t a2 = int64_t(RX) * RX, b2 = int64_t(RY) * RY, limit = a2 * b2;
  for (int32_t dy = -RY; dy <= RY; ++dy) {
    // The widest half-span w with w^2 b^2 + dy^2 a^2 <= a^2 b^2.
    const int64_t rest = limit - int64_t(dy) * dy * a2;
    // The floating-point root is just a first guess; the two loops below correct it in exact
    // integers. For RX 5, RY 3 and dy 2, rest is 225 - 100 = 125, 125 / 9 is about 13.9 and w is
    // 3.
    int64_t w = int64_t(std::sqrt(double(rest) / double(b2)));
    while (w > 0 && w * w * b2 > rest) --w;
    while ((w + 1) * (w + 1) * b2 <= rest) ++w;
    // The extra 1 makes up for HSpan's exclusive end, so the row spans 2w + 1 pixels and the top
    // and bottom rows, where w is 0, still get one.
    HSpan(CX - int32_t(w), CX + int32_t(w) + 1, CY + dy, opSet);
  }
}

// ---- TZelDIBCanvas ------------------------------------------------------------------

std::vector<TPropInfo> TZelDIBCanvas::PublishedProps() {
  using C = TZelDIBCanvas;
  return {published::Int<C>("BitsPerPixel", &C::GetBitsPerPixel, &C::SetBitsPerPixel),
          published::Bool<C>("PaletteRealize", &C::GetPaletteRealize, &C::SetPaletteRealize),
          published::Bool<C>("PaletteMapped", &C::GetPaletteMapped, &C::SetPaletteMapped),
          published::Object<C>("BackGroundBitmap", &C::GetBackGroundBitmap, &C::SetBackGroundBitmap),
          published::Bool<C>("StretchBackGround", &C::GetStretchBackGround, &C::SetStretchBackGround),
          published::Int<C>("Width", &C::GetWidth, &C::SetWidth),
          published::Int<C>("Height", &C::GetHeight, &C::SetHeight)};
}

TZelDIBCanvas::TZelDIBCanvas(TZelDIBGraphicControl* AOwner)
    : FOwner(AOwner), FBackGroundBitmap(NewObject<TBitmap>()) {
  // The handler is attached before the first DIB is built, and from then on a change to the
  // picture rebuilds the DIB.
  FBackGroundBitmap->OnChange = [this](TObject* Sender) { BackGroundChanged(Sender); };
  CreateHandle();
}

TZelDIBCanvas::~TZelDIBCanvas() {
  // Detached first, so that the picture's own destruction cannot start a rebuild on a
  // half-destroyed canvas. The DIB must also go before the DC it is selected into.
  FBackGroundBitmap->OnChange = nullptr;
  FreeDIB();
  SetHandle(nullptr);
  if (FMemoryDC) DeleteDC(FMemoryDC);
}

void TZelDIBCanvas::CreateHandle() {
  if (!FMemoryDC) {
    // The memory DC is created once and kept until destruction; only the bitmap selected into it
    // is replaced.
    FMemoryDC = CreateCompatibleDC(nullptr);
    if (!FMemoryDC) throw EZelDIBError("Unable to access DIB device context");
  }
  FNeedRebuild = true;
  NeedDIB();
}

void TZelDIBCanvas::CheckNotDrawing() {
  // FNotDrawing is true while idle. Replacing the DIB between BeginDraw and EndDraw would leave
  // S.Bits pointing at freed memory, so such a change is refused with an exception.
  if (FNotDrawing) return;
  const std::string owner = FOwner ? FOwner->ClassName() : ClassName();
  throw EZelDIBError(owner + ": Attempt to create new DIB while initialized for drawing");
}

void TZelDIBCanvas::SetBounds(int32_t Width, int32_t Height) {
  // A new size is only noted here and the bitmap is built when next needed, so a series of resizes
  // costs one rebuild.
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  // The DIB in use stays until the next BeginDraw or handle request rebuilds it.
  if (FNotDrawing) SetHandle(nullptr);
  FNeedRebuild = true;
}

void TZelDIBCanvas::SetBitsPerPixel(int32_t Value) {
  if (Value != 8 && Value != 24) throw EZelDIBError("Bitlength not supported yet");
  if (Value == FBitsPerPixel) return;
  // Refused before anything changes, so the stored depth stays that of the live DIB.
  CheckNotDrawing();
  FBitsPerPixel = Value;
  RecreateDIB();
}

void TZelDIBCanvas::SetPaletteRealize(bool Value) {
  if (Value == FPaletteRealize) return;
  CheckNotDrawing();
  FPaletteRealize = Value;
  RecreateDIB();
}

void TZelDIBCanvas::SetBackGroundBitmap(TBitmap* Value) {
  // Checked before the assignment, because the change event would otherwise refuse the rebuild
  // after the picture had already been replaced.
  CheckNotDrawing();
  FBackGroundBitmap->Assign(Value);  // its change event rebuilds
}

void TZelDIBCanvas::SetStretchBackGround(bool Value) {
  if (Value == FStretchBackGround) return;
  // Without a picture the flag has no effect on the DIB, so it may change even during drawing and
  // nothing is rebuilt.
  if (!FBackGroundBitmap->GetEmpty()) CheckNotDrawing();
  FStretchBackGround = Value;
  if (!FBackGroundBitmap->GetEmpty()) RecreateDIB();
}

void TZelDIBCanvas::BackGroundChanged(TObject*) { RecreateDIB(); }

void TZelDIBCanvas::SetCustomPalette(const LOGPALETTE* LogPalette) {
  CheckNotDrawing();
  // Null, a version below 0x300 or more than 256 entries leaves no custom palette. An accepted one
  // is copied, header and entries together (4 + 4 * 256 = 1028 bytes at most), so the caller keeps
  // its own. BuildPalette uses it only when there is no background picture.
  FCustomPalette.clear();
  if (LogPalette && LogPalette->palVersion >= 0x300 && LogPalette->palNumEntries <= 256) {
    const size_t bytes = offsetof(LOGPALETTE, palPalEntry) + size_t(LogPalette->palNumEntries) * sizeof(PALETTEENTRY);
    const auto* p = reinterpret_cast<const uint8_t*>(LogPalette);
    FCustomPalette.assign(p, p + bytes);
  }
  RecreateDIB();
}

void TZelDIBCanvas::SetAnimatedCount(int32_t Value) {
  // The limit keeps animated entries within the range BuildPalette may alter: 236 of them occupy
  // 11 to 246.
  if (Value < 0 || Value > 236) throw EZelDIBError("Invalid count of animated colors");
  if (Value == FAnimatedCount) return;
  CheckNotDrawing();
  FAnimatedCount = Value;
  RecreateDIB();
}

void TZelDIBCanvas::RecreateDIB() {
  CheckNotDrawing();
  // FreeDIB sets FNeedRebuild and only a completed CreateDIB clears it. If creation throws midway,
  // the next NeedDIB therefore frees the partial result and tries again.
  FreeDIB();
  CreateDIB();
}

void TZelDIBCanvas::NeedDIB() {
  if (FNeedRebuild) RecreateDIB();
}

void TZelDIBCanvas::BuildPalette(LOGPALETTE& Pal) {
  PALETTEENTRY* e = Pal.palPalEntry;
  if (!FBackGroundBitmap->GetEmpty()) {
    // The picture's own colours (a 3-3-2 ramp for one without a table) fill 10 .. 244.
    struct {
      BITMAPINFOHEADER Header;
      RGBQUAD Colors[256];
    } info{};
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    HBITMAP bitmap = FBackGroundBitmap->GetHandle();
    // With biBitCount still 0, GetDIBits fills in the header alone. The second call, now that the
    // depth is known, fetches the colour table as well.
    if (GetDIBits(FMemoryDC, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) &&
        info.Header.biBitCount <= 8) {
      info.Header.biClrUsed = 0;
      GetDIBits(FMemoryDC, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    }
    if (info.Header.biBitCount > 8) info.Header.biClrUsed = 0, info.Header.biBitCount = 24;
    const TGdiObject<HPALETTE> palette(CreatePaletteFromDIB(&info.Header));
    if (palette) {
      PALETTEENTRY colors[256]{};
      const UINT n = GetPaletteEntries(palette.Get(), 0, 256, colors);
      for (UINT i = 10; i <= 244 && i < n; ++i) e[i] = PALETTEENTRY{colors[i].peRed, colors[i].peGreen, colors[i].peBlue, 0};
    }
  } else if (!FCustomPalette.empty()) {
    const auto* custom = reinterpret_cast<const LOGPALETTE*>(FCustomPalette.data());
    // Entries past a shorter palette are left as they are.
    for (int i = 10; i <= 246 && i < custom->palNumEntries; ++i) {
      e[i] = custom->palPalEntry[i];
      // PC_NOCOLLAPSE asks for a separate system palette slot instead of a merge with an equal
      // colour already there.
      e[i].peFlags = PC_NOCOLLAPSE;
    }
  }
  // 256 lies past the last entry and means that none is animated. Otherwise the animated block
  // ends at 246: a count of 10 gives 237 to 246.
  FFirstAnimated = 256;
  if (FAnimatedCount > 0) {
    FFirstAnimated = 247 - FAnimatedCount;
    // Each animated entry gets a colour that no entry holds, so none is merged with it.
    auto present = [&](uint32_t v) {
      return std::any_of(e, e + 256, [v](const PALETTEENTRY& p) { return RGB(p.peRed, p.peGreen, p.peBlue) == v; });
    };
    uint32_t next = 0;
    for (int i = FFirstAnimated; i <= 246; ++i) {
      // The entry is cleared first so that its old colour does not count as taken. Being black for
      // the moment, it makes the search pass over 0. PC_RESERVED below is required for
      // AnimatePalette to change the entry later.
      e[i] = PALETTEENTRY{};
      while (present(next)) ++next;
      e[i] = PALETTEENTRY{GetRValue(next), GetGValue(next), GetBValue(next), PC_RESERVED};
    }
  }
}

void TZelDIBCanvas::CreateDIB() {
  // A width or height of 0 is raised to 1, as CreateDIBSection cannot make an empty bitmap. FWidth
  // and FHeight keep the requested values, so the same maximum is applied wherever the bitmap's
  // real size matters.
  FInfo = CreateDIBInfo(FBitsPerPixel, 1, std::max(FWidth, 1), false, std::max(FHeight, 1));
  if (!FInfo) throw EOutOfMemory("Out of memory");
  void* block = CreateIdentityPalette();
  if (!block) throw EOutOfMemory("Out of memory");
  auto* pal = static_cast<LOGPALETTE*>(block);
  try {
    BuildPalette(*pal);
  } catch (...) {
    GlobalFreeMem(block);
    throw;
  }
  auto* table = reinterpret_cast<RGBQUAD*>(FInfo + 1);
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& p = pal->palPalEntry[i];
    // Colour table and palette hold the same colours at the same indices, so an index found
    // through the palette is valid as a pixel. Only the byte order differs.
    table[i] = RGBQUAD{p.peBlue, p.peGreen, p.peRed, 0};
  }
  FPalette = CreatePalette(pal);
  GlobalFreeMem(block);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(FInfo);
  void* bits = nullptr;
  if (!FBackGroundBitmap->GetEmpty()) {
    // Made from the same FInfo as the drawing bitmap, which gives it the identical layout that
    // DIBCopyBlock relies on.
    FBackDIB = CreateDIBSection(FMemoryDC, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!FBackDIB) RaiseOutOfResources();
    FBackBits = static_cast<uint8_t*>(bits);
    DrawBackGround();
  }
  FDIB = CreateDIBSection(FMemoryDC, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!FDIB) RaiseOutOfResources();
  FDIBBits = static_cast<uint8_t*>(bits);
  // The previous bitmap is remembered because FreeDIB has to select it back: a bitmap cannot be
  // deleted while it is selected into a DC.
  FOldBitmap = SelectObject(FMemoryDC, FDIB);
  GdiFlush();
  std::memset(FDIBBits, 0, size_t(DIBRowBytes(std::max(FWidth, 1) * FBitsPerPixel)) * size_t(std::max(FHeight, 1)));
  SetHandle(FMemoryDC);
  FNeedRebuild = false;
}

void TZelDIBCanvas::DrawBackGround() {
  const int32_t w = std::max(FWidth, 1), h = std::max(FHeight, 1);
  const int32_t bw = FBackGroundBitmap->GetWidth(), bh = FBackGroundBitmap->GetHeight();
  HDC source = FBackGroundBitmap->GetCanvas()->GetHandle();
  const HGDIOBJ old = SelectObject(FMemoryDC, FBackDIB);
  SetStretchBltMode(FMemoryDC, COLORONCOLOR);
  if (FStretchBackGround) {
    StretchBlt(FMemoryDC, 0, 0, w, h, source, 0, 0, bw, bh, SRCCOPY);
  } else {
    // Tiles from the top left, and GDI cuts off what sticks out: a 64 by 64 picture on 200 by 100
    // takes four columns and two rows. The steps bw and bh must be positive for the loops to end,
    // so this is called only for a picture that is not empty.
    for (int32_t y = 0; y < h; y += bh)
      for (int32_t x = 0; x < w; x += bw) BitBlt(FMemoryDC, x, y, bw, bh, source, 0, 0, SRCCOPY);
  }
  GdiFlush();
  SelectObject(FMemoryDC, old);
}

void TZelDIBCanvas::FreeDIB() {
  if (FDIB) {
    SetHandle(nullptr);
    SelectObject(FMemoryDC, FOldBitmap);
    DeleteObject(FDIB);
    FDIB = nullptr;
    FDIBBits = nullptr;
  }
  if (FBackDIB) DeleteObject(std::exchange(FBackDIB, nullptr));
  FBackBits = nullptr;
  if (FPalette) DeleteObject(std::exchange(FPalette, nullptr));
  if (FInfo) {
    void* p = FInfo;
    GlobalFreeMem(p);
    FInfo = nullptr;
  }
  FNeedRebuild = true;
}

void TZelDIBCanvas::CopyToDC(HDC DC, const TRect& Rect, int32_t SrcX, int32_t SrcY) {
  if (!HandleAllocated() || !DC) return;
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  if (FPaletteRealize && FPalette) {
    // Unless FPaletteMapped is set, the palette is forced into the background, where its colours
    // are matched to those already in the system palette. The previous palette is selected back
    // after the copy.
    const HPALETTE old = SelectPalette(DC, FPalette, !FPaletteMapped);
    RealizePalette(DC);
    BitBlt(DC, Rect.left, Rect.top, w, h, FMemoryDC, SrcX, SrcY, SRCCOPY);
    SelectPalette(DC, old, TRUE);
    RealizePalette(DC);
  } else {
    BitBlt(DC, Rect.left, Rect.top, w, h, FMemoryDC, SrcX, SrcY, SRCCOPY);
  }
  // GDI may batch the copy; flushing makes sure it has read the bitmap before its memory is
  // written again.
  GdiFlush();
}

uint32_t TZelDIBCanvas::ColorToPixel(TColor Color) {
  const COLORREF rgb = ColorToRGB(Color);
  if (FBitsPerPixel == 24) return rgb;
  // The index depends on the live palette, so a stale DIB is rebuilt first. At 24 bits the
  // COLORREF itself is the pixel value.
  NeedDIB();
  return FPalette ? GetNearestPaletteIndex(FPalette, rgb) : 0;
}

void TZelDIBCanvas::SetDrawColor(TColor Color) { SetDrawPixel(ColorToPixel(Color)); }

void TZelDIBCanvas::SetDrawPixel(uint32_t Value) {
  // Index 0x2A becomes 0x2A2A2A2A. The value goes into the shared state, so set it between
  // BeginDraw and EndDraw; EndDraw resets it to 0, and each drawing session has to choose its
  // colour again.
  S.Value = FBitsPerPixel == 8 ? (Value & 0xFF) * 0x01010101u : Value & 0xFFFFFF;
}

void TZelDIBCanvas::BeginDraw() {
  // The lock stays held on return, so each successful call needs an EndDraw, also when drawing
  // throws. If preparation fails here, the lock is released and S is left untouched.
  DrawingLock().Enter();
  try {
    Changing();
    if (!HandleAllocated()) FNeedRebuild = true;
    NeedDIB();
  } catch (...) {
    DrawingLock().Leave();
    throw;
  }
  S.X = S.Y = 0;
  S.Bytes = FBitsPerPixel / 8;
  S.Width = std::max(FWidth, 1);
  S.Height = std::max(FHeight, 1);
  // DIB rows are padded to four bytes: 10 pixels at 24 bits take 30 bytes and occupy 32. S is
  // filled only now because a rebuild above may have replaced FDIBBits.
  S.Stride = (S.Width * S.Bytes + 3) & ~3;
  S.Bits = FDIBBits;
  S.Clip = RECT{0, 0, S.Width, S.Height};
  FNotDrawing = false;
  GdiFlush();
}

void TZelDIBCanvas::EndDraw() {
  // A call without a matching BeginDraw returns here, so the lock is not released by someone who
  // does not hold it.
  if (FNotDrawing) return;
  S = TDrawState{};
  // Set before Changed, so that a handler may already alter the canvas. The lock is given up even
  // if that handler throws.
  FNotDrawing = true;
  try {
    Changed();
  } catch (...) {
    DrawingLock().Leave();
    throw;
  }
  DrawingLock().Leave();
}

void TZelDIBCanvas::SetAnimatedColor(int32_t I, TColor Color) {
  if (I < 0 || I >= FAnimatedCount) throw EZelDIBError("Invalidate animated color index");
  const COLORREF rgb = ColorToRGB(Color);
  if (FAnimationNesting > 0) {
    // Inside BeginAnimation and EndAnimation a colour is only collected; the outermost
    // EndAnimation applies them together.
    FPendingColors[size_t(I)] = RGBQUAD{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 0};
    return;
  }
  NeedDIB();
  RGBQUAD table[256];
  PALETTEENTRY entries[256];
  if (GetDIBColorTable(FMemoryDC, 0, 256, table) < 256 || GetPaletteEntries(FPalette, 0, 256, entries) < 256)
    throw EZelDIBError("Get palette entries failed");
  const int32_t k = FFirstAnimated + I;
  table[k] = RGBQUAD{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 0};
  entries[k] = PALETTEENTRY{GetRValue(rgb), GetGValue(rgb), GetBValue(rgb), PC_RESERVED};
  if (SetDIBColorTable(FMemoryDC, 0, 256, table) < 256) throw EZelDIBError("Set palette entries failed");
  if (!AnimatePalette(FPalette, 0, 256, entries)) throw EZelDIBError("Animation of palette entries failed");
}

void TZelDIBCanvas::BeginAnimation() {
  if (++FAnimationNesting > 1 || FAnimatedCount == 0) return;
  NeedDIB();
  // Seeded with the current colours, so entries that are not set before EndAnimation keep theirs.
  // On failure the nesting is undone, and the caller owes no EndAnimation.
  FPendingColors.assign(size_t(FAnimatedCount), RGBQUAD{});
  if (GetDIBColorTable(FMemoryDC, UINT(FFirstAnimated), UINT(FAnimatedCount), FPendingColors.data()) <
      UINT(FAnimatedCount)) {
    --FAnimationNesting;
    FPendingColors.clear();
    throw EZelDIBError("Get palette entries failed");
  }
}

void TZelDIBCanvas::EndAnimation() {
  if (FAnimationNesting == 0 || --FAnimationNesting > 0) return;
  // Taken out of the member before anything can throw, so a failed update leaves no old colours
  // behind.
  std::vector<RGBQUAD> pending = std::move(FPendingColors);
  FPendingColors.clear();
  if (pending.empty()) return;
  const UINT n = UINT(pending.size());
  if (SetDIBColorTable(FMemoryDC, UINT(FFirstAnimated), n, pending.data()) < n)
    throw EZelDIBError("Set palette entries failed");
  std::vector<PALETTEENTRY> entries(n);
  for (UINT i = 0; i < n; ++i) entries[i] = PALETTEENTRY{pending[i].rgbRed, pending[i].rgbGreen, pending[i].rgbBlue, PC_RESERVED};
  if (!AnimatePalette(FPalette, UINT(FFirstAnimated), n, entries.data()))
    throw EZelDIBError("Animation of palette entries failed");
}

// ---- TZelDIBGraphicControl ----------------------------------------------------------

std::vector<TPropInfo> TZelDIBGraphicControl::PublishedProps() {
  using C = TZelDIBGraphicControl;
  return {published::Object<C>("BackGroundDIB", &C::GetBackGroundDIB, &C::SetBackGroundDIB),
          published::Bool<C>("UseBackGroundDIB", &C::GetUseBackGroundDIB, &C::SetUseBackGroundDIB),
          published::Bool<C>("PaletteRealize", &C::GetPaletteRealize, &C::SetPaletteRealize),
          published::Bool<C>("PaletteMapped", &C::GetPaletteMapped, &C::SetPaletteMapped),
          published::Int<C>("Tag2", &C::GetTag2, &C::SetTag2)};
}

TZelDIBGraphicControl::TZelDIBGraphicControl(TComponent* AOwner)
    : TZelGraphicControl(AOwner), FDIBCanvas(NewObject<TZelDIBCanvas>(this)), FBackGroundDIB(NewObject<TBitmap>()) {
  FDIBCanvas->SetBounds(GetWidth(), GetHeight());
  FBackGroundDIB->OnChange = [this](TObject* Sender) { BackGroundDIBChanged(Sender); };
}

TZelDIBGraphicControl::~TZelDIBGraphicControl() {
  // Detached first, because the handler uses FDIBCanvas, which is about to go.
  FBackGroundDIB->OnChange = nullptr;
  FBackGroundDIB.reset();
  FDIBCanvas.reset();
}

void TZelDIBGraphicControl::SetBounds(int left, int top, int width, int height) {
  inherited::SetBounds(left, top, width, height);
  // Reads the size back from the control instead of using the arguments, so the canvas follows
  // whatever the base class settled on.
  if (FDIBCanvas) FDIBCanvas->SetBounds(GetWidth(), GetHeight());
}

void TZelDIBGraphicControl::Loaded() {
  inherited::Loaded();
  // The flag read from the form is applied only now, since the setter turns it off when the
  // picture is empty and the picture may be loaded after the flag.
  SetUseBackGroundDIB(FLoadedUseBackGroundDIB);
}

HPALETTE TZelDIBGraphicControl::GetPalette() {
  return FDIBCanvas->GetPaletteRealize() ? FDIBCanvas->GetPaletteHandle() : inherited::GetPalette();
}

void TZelDIBGraphicControl::SetBitsPerPixel(int32_t Value) {
  FDIBCanvas->SetBitsPerPixel(Value);
  Invalidate();
}

void TZelDIBGraphicControl::SetPaletteRealize(bool Value) {
  if (Value == FDIBCanvas->GetPaletteRealize()) return;
  FDIBCanvas->SetPaletteRealize(Value);
  Invalidate();
}

void TZelDIBGraphicControl::SetPaletteMapped(bool Value) {
  if (Value == FDIBCanvas->GetPaletteMapped()) return;
  FDIBCanvas->SetPaletteMapped(Value);
  Invalidate();
}

void TZelDIBGraphicControl::SetBackGroundDIB(TBitmap* Value) { FBackGroundDIB->Assign(Value); }

void TZelDIBGraphicControl::SetUseBackGroundDIB(bool Value) {
  if (GetComponentState().Contains(csLoading)) {
    FLoadedUseBackGroundDIB = Value;
    return;
  }
  if (Value == FUseBackGroundDIB) return;
  // Asking for a background without a picture leaves the flag off. Palette realization is then
  // switched along with the flag, overriding an earlier PaletteRealize.
  FUseBackGroundDIB = Value && !FBackGroundDIB->GetEmpty();
  FDIBCanvas->SetPaletteRealize(FUseBackGroundDIB);
  ApplyBackGround();
  Invalidate();
}

void TZelDIBGraphicControl::ApplyBackGround() {
  if (FUseBackGroundDIB) {
    FDIBCanvas->SetBackGroundBitmap(FBackGroundDIB.get());
  } else {
    // An empty bitmap stands for no picture: assigning it empties the canvas's own one, whose
    // change event rebuilds the DIB without background bits.
    TOwned<TBitmap> none(NewObject<TBitmap>());
    FDIBCanvas->SetBackGroundBitmap(none.get());
  }
}

void TZelDIBGraphicControl::BackGroundDIBChanged(TObject*) {
  const TComponentState state = GetComponentState();
  if (state.Contains(csLoading)) return;
  // In the designer, choosing or clearing a picture switches its use on or off as well. At run
  // time the flag stays as set and only the picture is refreshed.
  if (state.Contains(csDesigning)) {
    const bool picture = !FBackGroundDIB->GetEmpty();
    FDIBCanvas->SetPaletteRealize(picture);
    if (!picture) FDIBCanvas->SetPaletteMapped(false);
    FUseBackGroundDIB = picture;
  }
  ApplyBackGround();
  Invalidate();
}

void TZelDIBGraphicControl::DrawBackground() {
  // Must run between BeginDraw and EndDraw, as both branches draw through S. The second branch
  // leaves the control's colour as the drawing value and the first does not touch it, so set a
  // colour before drawing on.
  if (FDIBCanvas->GetDIBBits() && FDIBCanvas->GetBackGroundBits()) {
    DIBCopyBlock(0, 0, FDIBCanvas->GetHeight(), FDIBCanvas->GetWidth(), 0, 0, FDIBCanvas->GetBackGroundBits());
  } else {
    FDIBCanvas->SetDrawColor(GetColor());
    DIBClear();
  }
}

void TZelDIBGraphicControl::DrawDirect(int32_t Mode, const TZelDrawDirectProc& Callback, void* Data) {
  TWinControl* parent = GetParent();
  if (!GetVisible() || !parent || !parent->HandleAllocated() || !Callback) return;
  const TWindowDC dc(parent->GetHandle());
  TCanvas* canvas = GetCanvas();
  canvas->Lock();
  struct TUnlock {
    TCanvas* Canvas;
    ~TUnlock() { Canvas->Unlock(); }
  } unlock{canvas};
  const RECT bounds = GetBoundsRect();
  // Tested before the origin moves, because the bounds are in the parent's coordinates.
  if (!RectVisible(dc.Get(), &bounds)) return;
  // The DC is the window's fresh one, released afterwards: undoing the origin and the
  // clip by hand costs far less than saving and restoring the whole DC.
  OffsetViewportOrgEx(dc.Get(), GetLeft(), GetTop(), nullptr);
  // Applied after the origin has moved, so the rectangle is in the control's own coordinates: for
  // a control at (40,30), its (0,0) is the parent's (40,30).
  IntersectClipRect(dc.Get(), 0, 0, GetWidth(), GetHeight());
  struct TUndo {
    HDC DC;
    int X, Y;
    ~TUndo() {
      OffsetViewportOrgEx(DC, -X, -Y, nullptr);
      SelectClipRgn(DC, nullptr);
    }
  } undo{dc.Get(), GetLeft(), GetTop()};
  static_cast<TControlCanvas*>(canvas)->PaintOn(dc.Get(), [&] { Callback(Data, Mode); });
}

void TZelDIBGraphicControl::Paint() {
  // Taken although nothing is drawn: it keeps other threads from drawing into the bitmap during
  // the copy and brings the bitmap to the current size. It stands outside the try because it
  // releases the lock itself when it fails.
  FDIBCanvas->BeginDraw();
  try {
    FDIBCanvas->CopyToDC(GetCanvas()->GetHandle(), Rect(0, 0, GetWidth(), GetHeight()), 0, 0);
  } catch (...) {
    FDIBCanvas->EndDraw();
    throw;
  }
  FDIBCanvas->EndDraw();
}
