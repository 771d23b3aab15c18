/*
 * Keeps a picture either as a GDI bitmap handle or as a device-independent copy in FKept, from
 * which HandleNeeded rebuilds the handle on demand. New handles come in through Adopt, which first
 * frees the canvas's memory context, because GDI will not delete a bitmap that is still selected
 * into one. Changes of size, type or format to an existing picture meet in Convert, which draws
 * the old picture into a new bitmap before the old one goes. The transparency mask is derived from
 * the pixels: changes clear its flag, and the next request rebuilds it. Streams, resources and
 * packed clipboard data pass through TDib.
 */
#include "Bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Exceptions.h"
#include "GdiHandles.h"
#include "Streams.h"

IMPLEMENT_CLASS(TBitmap, TGraphic)

const TEnumType TransparentModeType{"TTransparentMode", {"tmAuto", "tmFixed"}};

// The canvas of a bitmap: a memory context made on demand with the bitmap selected,
// let go of whenever the bitmap's handle changes.
class TBitmapCanvas : public TCanvas {
  DECLARE_CLASS(TBitmapCanvas, TCanvas)
  explicit TBitmapCanvas(TBitmap* Bitmap) : FBitmap(Bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

  // Undoes CreateHandle in reverse and may be called when no context exists. The canvas is
  // detached first so that it no longer holds the context, then the original bitmap and palette go
  // back in, which leaves the picture's own objects free to be deleted or selected elsewhere.
  void FreeContext() {
    if (!FDC) return;
    SetHandle(nullptr);
    if (FOldBitmap) SelectObject(FDC, FOldBitmap);
    if (FOldPalette) SelectPalette(FDC, FOldPalette, TRUE);
    DeleteDC(FDC);
    FDC = nullptr, FOldBitmap = nullptr, FOldPalette = nullptr;
  }

 protected:
  void CreateHandle() override {
    // The picture has to exist before the context is made: rebuilding a kept DDB runs through
    // Convert and Adopt, which use and then free a context of this same canvas.
    FBitmap->HandleNeeded();
    HDC dc = CheckGdi(CreateCompatibleDC(nullptr));
    if (FBitmap->FHandle) FOldBitmap = SelectObject(dc, FBitmap->FHandle.Get());
    if (FBitmap->FPalette) {
      FOldPalette = SelectPalette(dc, FBitmap->FPalette.Get(), TRUE);
      RealizePalette(dc);
    }
    FDC = dc;
    SetHandle(dc);
  }

 private:
  // Not owned. The bitmap owns this canvas and destroys it first, so the pointer stays valid for
  // the canvas's whole life.
  TBitmap* FBitmap;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  HPALETTE FOldPalette = nullptr;
};
IMPLEMENT_CLASS(TBitmapCanvas, TCanvas)

namespace {

// pf32bit, pfDevice and pfCustom all fall to the default of 32, so the tests for "8 bits or fewer"
// elsewhere are false for a device format.
int BitsOf(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

// Masks is read only for 16 and 32 bits with a compression other than BI_RGB. Plain 16-bit data is
// 5-5-5 by definition, hence pf15bit; 5-6-5 is recognised only by its masks, and any other layout
// is pfCustom.
TPixelFormat FormatOf(int Bits, DWORD Compression, const DWORD* Masks) {
  switch (Bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
      if (Compression == BI_RGB || (Masks[0] == 0x7C00 && Masks[1] == 0x03E0 && Masks[2] == 0x001F)) return pf15bit;
      if (Masks[0] == 0xF800 && Masks[1] == 0x07E0 && Masks[2] == 0x001F) return pf16bit;
      return pfCustom;
    case 24: return pf24bit;
    case 32:
      if (Compression == BI_RGB || (Masks[0] == 0xFF0000 && Masks[1] == 0xFF00 && Masks[2] == 0xFF)) return pf32bit;
      return pfCustom;
    default: return pfCustom;
  }
}

// The DIB format closest to what the screen shows.
TPixelFormat DeviceFormat() {
  TScreenDC screen;
  const int bits = GetDeviceCaps(screen.Get(), BITSPIXEL) * GetDeviceCaps(screen.Get(), PLANES);
  if (bits == 32) return pf32bit;
  if (bits == 16) return pf16bit;
  if (bits == 15) return pf15bit;
  return pf24bit;
}

// RGBQUAD stores blue first, so the arguments are swapped into place here.
RGBQUAD Quad(int R, int G, int B) { return RGBQUAD{BYTE(B), BYTE(G), BYTE(R), 0}; }

std::vector<RGBQUAD> DefaultColors(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return {Quad(0, 0, 0), Quad(255, 255, 255)};
    case pf4bit:
      return {Quad(0, 0, 0),       Quad(128, 0, 0),   Quad(0, 128, 0),   Quad(128, 128, 0),
              Quad(0, 0, 128),     Quad(128, 0, 128), Quad(0, 128, 128), Quad(192, 192, 192),
              Quad(128, 128, 128), Quad(255, 0, 0),   Quad(0, 255, 0),   Quad(255, 255, 0),
              Quad(0, 0, 255),     Quad(255, 0, 255), Quad(0, 255, 255), Quad(255, 255, 255)};
    case pf8bit: {
      std::vector<RGBQUAD> colors(256, Quad(0, 0, 0));
      TScreenDC screen;
      const TGdiObject<HPALETTE> halftone(CreateHalftonePalette(screen.Get()));
      PALETTEENTRY entries[256];
      const UINT n = halftone ? GetPaletteEntries(halftone.Get(), 0, 256, entries) : 0;
      if (n >= 216) {
        for (UINT i = 0; i < n && i < 256; ++i) colors[i] = Quad(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
      } else {
        // Without a usable halftone palette the index itself is read as 3 bits red, 3 green and 2
        // blue, each scaled to 0..255. Index 174 (binary 101 011 10) gives red 5*255/7 = 182,
        // green 3*255/7 = 109 and blue 2*255/3 = 170.
        for (int i = 0; i < 256; ++i) colors[i] = Quad((i >> 5) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 255 / 3);
      }
      return colors;
    }
    default: return {};
  }
}

// An empty DIB of the format (colours from colors when given, else the defaults).
TDib BlankDib(int Width, int Height, TPixelFormat Format, const std::vector<RGBQUAD>* Colors) {
  TDib dib;
  dib.Width = Width;
  dib.Height = Height;
  dib.BitCount = BitsOf(Format);
  // A 16-bit DIB without masks means 5-5-5, so 5-6-5 must be spelled out with BI_BITFIELDS.
  if (Format == pf16bit) {
    dib.Compression = BI_BITFIELDS;
    dib.Masks[0] = 0xF800, dib.Masks[1] = 0x07E0, dib.Masks[2] = 0x001F;
  }
  if (dib.BitCount <= 8) {
    dib.Colors = Colors && !Colors->empty() ? *Colors : DefaultColors(Format);
    // The table always gets its full 2, 16 or 256 entries: a shorter one is filled up with black,
    // a longer one cut.
    dib.Colors.resize(size_t(1) << dib.BitCount, Quad(0, 0, 0));
  }
  return dib;
}

HBITMAP CreateSection(const TDib& Dib, void** Bits) {
  const std::vector<uint8_t> info = Dib.Info();
  // The handle sits in an owner until the pixel pointer has been checked, so a failure there frees
  // the section. On success the caller takes over the handle, while the memory at Bits belongs to
  // the section and goes with it.
  TGdiObject<HBITMAP> handle(CheckGdi(CreateDIBSection(
      nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, Bits, nullptr, 0)));
  CheckGdi(*Bits);
  return handle.Release();
}

// A monochrome DDB from top-down rows of flags (true = white).
HBITMAP CreateMonoDDB(int Width, int Height, const std::vector<uint8_t>& White) {
  // Rows of a DDB are padded to 16 bits, not to 32 as in a DIB: a width of 17 gives 4 bytes. The
  // leftmost pixel is the highest bit, so x = 10 sets 0x20 in byte 1.
  const int stride = ((Width + 15) / 16) * 2;
  std::vector<uint8_t> rows(size_t(stride) * Height, 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      if (White[size_t(y) * Width + x]) rows[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x & 7));
  return CheckGdi(CreateBitmap(Width, Height, 1, 1, rows.data()));
}

// A 32-bit DIB pixel has red in the high byte, a COLORREF has it in the low one: 0x112233 becomes
// 0x332211. Comparing the two without this swap would match the wrong colours.
COLORREF PixelToRGB(uint32_t Pixel) {
  return RGB((Pixel >> 16) & 0xFF, (Pixel >> 8) & 0xFF, Pixel & 0xFF);
}

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  FCanvas.reset();  // its context lets go of the bitmap before the handles go
}

TCanvas* TBitmap::GetCanvas() {
  if (!FCanvas) {
    FCanvas.reset(NewObject<TBitmapCanvas>(this));
    // Both handlers capture this, which is sound because the canvas is owned by the bitmap and
    // reset in its destructor.
    FCanvas->OnChanging = [this](TObject*) { CanvasChanging(); };
    FCanvas->OnChange = [this](TObject*) { Changed(this); };
  }
  return FCanvas.get();
}

// Runs from the canvas's OnChanging. The old mask bitmap stays allocated; only its flag is
// cleared, and GetMaskHandle replaces it when next asked.
void TBitmap::CanvasChanging() {
  FKept.reset();
  FMaskValid = false;
}

void TBitmap::Changed(TObject* Sender) {
  FMaskValid = false;
  TGraphic::Changed(Sender);
}

void TBitmap::FreeContext() {
  if (FCanvas) FCanvas->FreeContext();
}

void TBitmap::FreeMask() {
  FMaskHandle.Reset();
  FMaskValid = false;
}

// The context goes first because it may have both the bitmap and the palette selected. Width,
// height, type and format are left as they are, so callers that want an empty bitmap must also
// zero the size.
void TBitmap::ReleaseAll() {
  FreeContext();
  FHandle.Reset();
  FBits = nullptr;
  FreeMask();
  FPalette.Reset();
  FKept.reset();
}

// Takes ownership of Handle and deletes the previous bitmap, so whatever is still needed from the
// old picture must be read before the call. Bits is null for a DDB. Size, type and format are not
// set here; that is left to the caller.
void TBitmap::Adopt(HBITMAP Handle, void* Bits) {
  FreeContext();
  FHandle.Reset(Handle);
  FBits = Bits;
  DIBSECTION ds{};
  if (Bits && GetObjectA(Handle, sizeof ds, &ds) == int(sizeof ds)) {
    // DIB rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
    // words, so 32 bytes. GetScanLine relies on this stride and on the row order noted below it.
    FStride = size_t(((ds.dsBmih.biWidth * ds.dsBmih.biBitCount + 31) / 32) * 4);
    FTopDown = ds.dsBmih.biHeight < 0;
  }
  FreeMask();
  FKept.reset();
}

void TBitmap::NewImage(const TDib& Dib) {
  void* bits = nullptr;
  HBITMAP handle = CreateSection(Dib, &bits);
  // The smaller of the two sizes is copied, so data shorter than the picture cannot be read past
  // its end; the rows it does not reach keep the zeros of a new section.
  std::memcpy(bits, Dib.Bits.data(), std::min(Dib.Bits.size(), size_t(Dib.Stride()) * Dib.Height));
  FPalette.Reset();
  Adopt(handle, bits);
  FWidth = Dib.Width;
  FHeight = Dib.Height;
  FHandleType = bmDIB;
  FPixelFormat = FormatOf(Dib.BitCount, Dib.Compression, Dib.Masks);
  FMonochrome = false;
}

// Does nothing when a handle exists or the bitmap is empty. Otherwise it restores the kept copy
// or, when there is none, makes a white picture of the current size, type and format.
void TBitmap::HandleNeeded() {
  if (FHandle || GetEmpty()) return;
  if (FKept) {
    // Moved out of FKept first: NewImage reads the size and format from its argument after Adopt
    // has cleared FKept, so passing *FKept itself would leave it with a dead reference.
    const TDib dib = std::move(*FKept);
    FKept.reset();
    // NewImage always makes a colour or indexed DIB and overwrites these fields. They are saved so
    // that a picture that was a DDB, monochrome or not, is turned back into one.
    const TBitmapHandleType type = FHandleType;
    const bool mono = FMonochrome;
    NewImage(dib);
    if (type == bmDDB) Convert(FWidth, FHeight, bmDDB, pfDevice, mono);
    return;
  }
  HBITMAP handle;
  void* bits = nullptr;
  if (FHandleType == bmDDB) {
    handle = CheckGdi(FMonochrome ? CreateBitmap(FWidth, FHeight, 1, 1, nullptr)
                                  : CreateCompatibleBitmap(TScreenDC().Get(), FWidth, FHeight));
  } else {
    // A DIB needs a concrete layout, so these two formats are replaced for good by the one nearest
    // the screen's.
    if (FPixelFormat == pfDevice || FPixelFormat == pfCustom) FPixelFormat = DeviceFormat();
    handle = CreateSection(BlankDib(FWidth, FHeight, FPixelFormat, nullptr), &bits);
  }
  {
    // The block ends the temporary context before Adopt, since a bitmap can be selected into only
    // one context at a time.
    TMemoryDC dc(nullptr, handle);
    PatBlt(dc.Get(), 0, 0, FWidth, FHeight, WHITENESS);
  }
  Adopt(handle, bits);
}

bool TBitmap::IsMono() { return FHandleType == bmDDB ? FMonochrome : FPixelFormat == pf1bit; }

// Gives FWidth * FHeight pixels as 0x00RRGGBB, top row first, so pixel (x, y) is at y * FWidth +
// x. At 32 bits rows need no padding, which is why one memcpy suffices. Without a handle the
// result is all zeros.
std::vector<uint32_t> TBitmap::CapturePixels() {
  std::vector<uint32_t> pixels(size_t(FWidth) * FHeight);
  HandleNeeded();
  if (!FHandle) return pixels;
  TDib dib;
  dib.Width = FWidth;
  dib.Height = -FHeight;  // top-down
  dib.BitCount = 32;
  std::vector<uint8_t> info = dib.Info();
  void* bits = nullptr;
  TGdiObject<HBITMAP> capture(CheckGdi(CreateDIBSection(
      nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0)));
  CheckGdi(bits);
  {
    TMemoryDC dc(nullptr, capture.Get());
    // When the source is monochrome, BitBlt paints its 0 bits in the target's text colour and its
    // 1 bits in the background colour; these two settings make them black and white.
    SetTextColor(dc.Get(), RGB(0, 0, 0));
    SetBkColor(dc.Get(), RGB(255, 255, 255));
    BitBlt(dc.Get(), 0, 0, FWidth, FHeight, GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    // GDI may batch drawing calls; the flush makes the copied pixels present in memory before they
    // are read directly.
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size() * 4);
  }
  // The fourth byte carries no colour and may hold anything after drawing. Clearing it lets
  // callers compare pixels with plain colours.
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// Returns an independent copy with rows bottom-up, whatever order the section uses. A DIB keeps
// its depth, masks and colour table; a DDB comes back as 1-bit or 24-bit data. An empty bitmap
// gives an empty TDib.
TDib TBitmap::CaptureDib() {
  HandleNeeded();
  if (FKept) return *FKept;
  TDib dib;
  if (!FHandle) return dib;
  if (FHandleType == bmDIB) {
    DIBSECTION ds{};
    GetObjectA(FHandle.Get(), sizeof ds, &ds);
    dib.Width = FWidth;
    dib.Height = FHeight;
    dib.BitCount = ds.dsBmih.biBitCount;
    dib.Compression = ds.dsBmih.biCompression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB;
    if (dib.Compression == BI_BITFIELDS) std::memcpy(dib.Masks, ds.dsBitfields, sizeof dib.Masks);
    if (dib.BitCount <= 8) {
      dib.Colors.assign(size_t(1) << dib.BitCount, Quad(0, 0, 0));
      // The colour table can be read only through a context that has the section selected, which
      // the canvas's context does.
      GetDIBColorTable(GetCanvas()->GetHandle(), 0, UINT(dib.Colors.size()), dib.Colors.data());
    }
    GdiFlush();
    const size_t stride = size_t(dib.Stride());
    dib.Bits.resize(stride * FHeight);
    const auto* src = static_cast<const uint8_t*>(FBits);
    if (ds.dsBmih.biHeight > 0) {
      std::memcpy(dib.Bits.data(), src, dib.Bits.size());
    } else {
      for (int y = 0; y < FHeight; ++y) std::memcpy(&dib.Bits[y * stride], src + (FHeight - 1 - y) * stride, stride);
    }
    return dib;
  }
  // A DDB: read at one bit when monochrome, else as 24-bit colour.
  FreeContext();  // GetDIBits wants the bitmap selected nowhere
  dib = BlankDib(FWidth, FHeight, FMonochrome ? pf1bit : pf24bit, nullptr);
  dib.Bits.resize(size_t(dib.Stride()) * FHeight);
  std::vector<uint8_t> info = dib.Info();
  if (!GetDIBits(TScreenDC().Get(), FHandle.Get(), 0, UINT(FHeight), dib.Bits.data(), reinterpret_cast<BITMAPINFO*>(info.data()),
                 DIB_RGB_COLORS))
    throw EInvalidGraphicOperation("Cannot read the bitmap's pixels");
  // GetDIBits writes the colours it used into the header buffer, behind the BITMAPINFOHEADER, so
  // they have to be copied back into the result.
  if (dib.BitCount <= 8)
    std::memcpy(dib.Colors.data(), info.data() + sizeof(BITMAPINFOHEADER), dib.Colors.size() * 4);
  return dib;
}

// Builds the new bitmap completely from the old one and only then hands it to Adopt. The overlap
// is copied unscaled from the top left; going from 100x50 to 120x40 keeps 100x40 pixels and leaves
// columns 100 to 119 in the brush colour, or white while no canvas exists. Callers report the
// change themselves.
void TBitmap::Convert(int Width, int Height, TBitmapHandleType Type, TPixelFormat Format, bool Mono) {
  // A DDB always has the device format, and Mono has a meaning only for a DDB; a monochrome DIB is
  // asked for with pf1bit.
  if (Type == bmDDB) Format = pfDevice;
  else Mono = false;
  const bool toOneBit = Mono || Format == pf1bit;
  const int copyW = std::min(Width, FWidth), copyH = std::min(Height, FHeight);
  const COLORREF fill = FCanvas ? ColorToRGB(FCanvas->GetBrush()->GetColor()) : RGB(255, 255, 255);

  HBITMAP handle = nullptr;
  void* bits = nullptr;
  std::vector<RGBQUAD> colors;
  if (toOneBit) {
    // The brush colour becomes white, everything else black; a picture that is
    // already monochrome keeps its black and white.
    std::vector<uint8_t> white(size_t(Width) * Height, 1);
    if (FHandle || FKept) {
      const bool wasMono = IsMono();
      const std::vector<uint32_t> pixels = CapturePixels();
      for (int y = 0; y < copyH; ++y)
        for (int x = 0; x < copyW; ++x) {
          const COLORREF c = PixelToRGB(pixels[size_t(y) * FWidth + x]);
          white[size_t(y) * Width + x] = wasMono ? c == RGB(255, 255, 255) : c == fill;
        }
    }
    if (Type == bmDDB) {
      handle = CreateMonoDDB(Width, Height, white);
    } else {
      TDib dib = BlankDib(Width, Height, pf1bit, nullptr);
      handle = CreateSection(dib, &bits);
      auto* rows = static_cast<uint8_t*>(bits);
      const int stride = dib.Stride();
      for (int y = 0; y < Height; ++y) {
        // This section is bottom-up, so picture row 0 is the last in memory. Only 1 bits are
        // written, as a new section starts out zeroed.
        uint8_t* row = rows + size_t(Height - 1 - y) * stride;
        for (int x = 0; x < Width; ++x)
          if (white[size_t(y) * Width + x]) row[x / 8] |= uint8_t(0x80 >> (x & 7));
      }
    }
  } else {
    if (Type == bmDDB) {
      handle = CheckGdi(CreateCompatibleBitmap(TScreenDC().Get(), Width, Height));
    } else {
      // Palettes carry over between indexed formats.
      if (BitsOf(Format) <= 8 && FHandleType == bmDIB && BitsOf(FPixelFormat) <= 8 && (FHandle || FKept)) {
        colors = CaptureDib().Colors;
        // A table too large for the new format is dropped in favour of the default colours, as
        // from 8 to 4 bits. From 4 to 8 bits the 16 colours are kept and BlankDib adds 240 black
        // ones.
        if (colors.size() > (size_t(1) << BitsOf(Format))) colors.clear();
      }
      handle = CreateSection(BlankDib(Width, Height, Format, &colors), &bits);
    }
    TMemoryDC dc(nullptr, handle);
    const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(fill)));
    const RECT all{0, 0, Width, Height};
    FillRect(dc.Get(), &all, brush.Get());
    if ((FHandle || FKept) && copyW > 0 && copyH > 0) {
      // From one bit, clear bits take the font colour and set bits the brush colour
      // (black and white by default).
      SetTextColor(dc.Get(), FCanvas ? ColorToRGB(FCanvas->GetFont()->GetColor()) : RGB(0, 0, 0));
      SetBkColor(dc.Get(), fill);
      BitBlt(dc.Get(), 0, 0, copyW, copyH, GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    }
  }
  // A logical palette survives only when the result is an indexed DIB of more than one bit.
  if (FPalette && !(Type == bmDIB && BitsOf(Format) <= 8 && !toOneBit)) {
    FPalette.Reset();
  }
  Adopt(handle, bits);
  FWidth = Width;
  FHeight = Height;
  FHandleType = Type;
  FPixelFormat = Type == bmDDB ? pfDevice : Format;
  FMonochrome = Type == bmDDB && Mono;
}

// Negative sizes count as 0. With no pixels yet, or when either side becomes 0, only the fields
// change and the next HandleNeeded makes a blank picture; otherwise Convert crops or extends the
// existing one.
void TBitmap::SetSize(int Width, int Height) {
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  if (Width == FWidth && Height == FHeight) return;
  if (Width == 0 || Height == 0 || GetEmpty() || (!FHandle && !FKept)) {
    const TPixelFormat format = FPixelFormat;
    ReleaseAll();
    FPixelFormat = format;
    FWidth = Width;
    FHeight = Height;
  } else {
    Convert(Width, Height, FHandleType, FPixelFormat, FMonochrome);
  }
  Changed(this);
}

HBITMAP TBitmap::GetHandle() {
  HandleNeeded();
  return FHandle.Get();
}

// The bitmap becomes the owner of Value, so the caller must not delete it. An unrecognised handle
// raises an exception before any field has changed, and the current picture stays.
void TBitmap::SetHandle(HBITMAP Value) {
  if (Value == FHandle.Get()) return;
  if (!Value) {
    ReleaseAll();
    FWidth = FHeight = 0;
    Changed(this);
    return;
  }
  DIBSECTION ds{};
  const int n = GetObjectA(Value, sizeof ds, &ds);
  // GetObject fills the whole DIBSECTION only for a DIB section; for a DDB it stops after the
  // BITMAP at its start, which is why the next branch reads only dsBm.
  if (n == int(sizeof(DIBSECTION)) && ds.dsBm.bmBits) {
    FWidth = ds.dsBmih.biWidth;
    FHeight = std::abs(ds.dsBmih.biHeight);
    FHandleType = bmDIB;
    FPixelFormat = FormatOf(ds.dsBmih.biBitCount, ds.dsBmih.biCompression, ds.dsBitfields);
    FMonochrome = false;
  } else if (n >= int(sizeof(BITMAP))) {
    FWidth = ds.dsBm.bmWidth;
    FHeight = ds.dsBm.bmHeight;
    FHandleType = bmDDB;
    FPixelFormat = pfDevice;
    FMonochrome = ds.dsBm.bmPlanes * ds.dsBm.bmBitsPixel == 1;
  } else {
    throw EInvalidGraphic("Invalid bitmap handle");
  }
  FPalette.Reset();
  Adopt(Value, FHandleType == bmDIB ? ds.dsBm.bmBits : nullptr);
  Changed(this);
}

// The caller becomes the owner of the returned handle. The pixels are copied to FKept first, so
// this bitmap keeps its picture and makes a new handle when one is needed.
HBITMAP TBitmap::ReleaseHandle() {
  HandleNeeded();
  if (!FHandle) return nullptr;
  TDib kept = CaptureDib();
  FreeContext();
  HBITMAP handle = FHandle.Release();
  FBits = nullptr;
  FKept = std::move(kept);
  return handle;
}

// One-bit pictures stay one-bit in either direction: a monochrome DDB becomes pf1bit and a pf1bit
// DIB a monochrome DDB. Before any pixels exist, switching the fields is enough.
void TBitmap::SetHandleType(TBitmapHandleType Value) {
  if (Value == FHandleType) return;
  if (GetEmpty() || (!FHandle && !FKept)) {
    FHandleType = Value;
    if (Value == bmDIB) FPixelFormat = FMonochrome ? pf1bit : DeviceFormat();
    else FMonochrome = FPixelFormat == pf1bit, FPixelFormat = pfDevice;
    return;
  }
  if (Value == bmDIB) Convert(FWidth, FHeight, bmDIB, FMonochrome ? pf1bit : DeviceFormat(), false);
  else Convert(FWidth, FHeight, bmDDB, pfDevice, FPixelFormat == pf1bit);
  Changed(this);
}

TPixelFormat TBitmap::GetPixelFormat() { return FHandleType == bmDDB ? pfDevice : FPixelFormat; }

// pfDevice selects a DDB and any other format a DIB. GetPixelFormat reports pfDevice for every
// DDB, so asking a monochrome DDB for pfDevice changes nothing.
void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == GetPixelFormat()) return;
  if (Value == pfCustom) throw EInvalidGraphic("Invalid pixel format");
  const TBitmapHandleType type = Value == pfDevice ? bmDDB : bmDIB;
  if (GetEmpty() || (!FHandle && !FKept)) {
    FHandleType = type;
    FPixelFormat = Value;
    FMonochrome = false;
    return;
  }
  Convert(FWidth, FHeight, type, Value, false);
  Changed(this);
}

bool TBitmap::GetMonochrome() { return IsMono(); }

void TBitmap::SetMonochrome(bool Value) {
  if (Value == IsMono()) return;
  if (GetEmpty() || (!FHandle && !FKept)) {
    if (FHandleType == bmDDB) FMonochrome = Value;
    else FPixelFormat = Value ? pf1bit : DeviceFormat();
    return;
  }
  if (FHandleType == bmDDB) Convert(FWidth, FHeight, bmDDB, pfDevice, Value);
  else Convert(FWidth, FHeight, bmDIB, Value ? pf1bit : DeviceFormat(), false);
  Changed(this);
}

// The pointer is good for one row of FStride bytes, and only until the handle is replaced or
// freed. A DDB has no memory to point at, so it is first converted to a DIB for good.
void* TBitmap::GetScanLine(int Row) {
  if (FHandleType == bmDDB) SetHandleType(bmDIB);
  HandleNeeded();
  if (Row < 0 || Row >= FHeight || !FBits) throw EInvalidGraphicOperation("Scan line index out of range");
  GdiFlush();  // GDI may still hold drawing for these pixels
  // Row counts from the top. In a bottom-up picture of 10 rows, Row 0 is the tenth row in memory,
  // index 9.
  const size_t index = FTopDown ? size_t(Row) : size_t(FHeight - 1 - Row);
  FKept.reset();
  // The caller may write through the pointer without any notice, so the mask is taken as outdated
  // now. Writes made after a later GetMaskHandle are not noticed.
  FMaskValid = false;
  return static_cast<uint8_t*>(FBits) + index * FStride;
}

// The caller owns the result; a null or empty palette gives nullptr. LOGPALETTE already contains
// one entry, so the buffer has room for one more than needed.
HPALETTE CopyPalette(HPALETTE Palette) {
  if (!Palette) return nullptr;
  WORD count = 0;
  if (!GetObjectA(Palette, sizeof count, &count) || !count) return nullptr;
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = count;
  GetPaletteEntries(Palette, 0, count, log->palPalEntry);
  return CreatePalette(log);
}

// For an indexed DIB without a palette, one is built from the colour table on first use and stored
// in FPalette, which keeps ownership. Other pictures simply give what FPalette holds, possibly
// null.
HPALETTE TBitmap::GetPalette() {
  if (FPalette || FHandleType != bmDIB || BitsOf(FPixelFormat) > 8 || GetEmpty()) return FPalette.Get();
  const TDib dib = CaptureDib();
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + dib.Colors.size() * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = WORD(dib.Colors.size());
  for (size_t i = 0; i < dib.Colors.size(); ++i)
    log->palPalEntry[i] = PALETTEENTRY{dib.Colors[i].rgbRed, dib.Colors[i].rgbGreen, dib.Colors[i].rgbBlue, 0};
  FPalette.Reset(CreatePalette(log));
  return FPalette.Get();
}

// Value stays the caller's, since only a copy is stored. For an indexed DIB the colour table is
// rewritten as well: the pixels keep their indices and take on the new colours.
void TBitmap::SetPalette(HPALETTE Value) {
  HPALETTE copy = CopyPalette(Value);
  // The context has to release the bitmap as well as the old palette, because the bitmap is
  // selected into another context below to set its colour table.
  FreeContext();
  FPalette.Reset(copy);
  if (copy && FHandleType == bmDIB && BitsOf(FPixelFormat) <= 8 && !GetEmpty()) {
    HandleNeeded();
    PALETTEENTRY entries[256];
    const UINT n = GetPaletteEntries(copy, 0, UINT(1) << BitsOf(FPixelFormat), entries);
    RGBQUAD quads[256];
    for (UINT i = 0; i < n; ++i) quads[i] = Quad(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
    TMemoryDC dc(nullptr, FHandle.Get());
    SetDIBColorTable(dc.Get(), 0, n, quads);
  }
  SetPaletteModified(true);
  Changed(this);
}

// The caller becomes the owner. The context is freed first, as the palette may still be selected
// there.
HPALETTE TBitmap::ReleasePalette() {
  HPALETTE palette = GetPalette();
  FreeContext();
  FPalette.Release();
  return palette;
}

// Builds the mask by exact colour match: white where a pixel equals the key, black elsewhere. Draw
// depends on white meaning transparent. An empty bitmap is left with no mask.
void TBitmap::Mask(TColor TransparentColor) {
  FreeMask();
  if (GetEmpty()) return;
  const COLORREF key = ColorToRGB(TransparentColor) & 0xFFFFFF;
  const std::vector<uint32_t> pixels = CapturePixels();
  std::vector<uint8_t> white(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) white[i] = PixelToRGB(pixels[i]) == key;
  FMaskHandle.Reset(CreateMonoDDB(FWidth, FHeight, white));
  FMaskValid = true;
}

HBITMAP TBitmap::GetMaskHandle() {
  if (!FMaskValid) Mask(GetTransparentColor());
  return FMaskHandle.Get();
}

// Takes ownership of Value. Such a mask lasts only until the next change to the picture clears its
// flag; a null one makes GetMaskHandle compute the mask again.
void TBitmap::SetMaskHandle(HBITMAP Value) {
  FMaskHandle.Reset(Value);
  FMaskValid = Value != nullptr;
}

HBITMAP TBitmap::ReleaseMaskHandle() {
  HBITMAP mask = GetMaskHandle();
  FMaskHandle.Release();
  FMaskValid = false;
  return mask;
}

TColor TBitmap::GetTransparentColor() {
  if (FTransparentColor != clDefault) return FTransparentColor;
  if (GetEmpty()) return clDefault;
  // With no colour set, the bottom-left pixel decides, (0, 15) in a picture 16 rows high, so
  // drawing over that corner changes which pixels are transparent.
  return TColor(GetCanvas()->GetPixels(0, FHeight - 1) & 0xFFFFFF);
}

// The mode follows the colour: clDefault means tmAuto, anything else tmFixed. SetTransparentMode
// therefore works by setting a colour, and tmFixed stores the colour in effect at that moment.
void TBitmap::SetTransparentColor(TColor Value) {
  if (!ChangeValue(FTransparentColor, Value)) return;
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  if (Value == tmAuto) SetTransparentColor(clDefault);
  else SetTransparentColor(GetTransparentColor());
}

void TBitmap::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FMaskValid = false;
  TGraphic::SetTransparent(Value);
}

// Trades the GDI handle for a copy in ordinary memory. The copy is taken while the handle still
// exists; HandleNeeded later restores the picture, including its DDB type.
void TBitmap::Dormant() {
  if (!FHandle) return;
  TDib kept = CaptureDib();
  FreeContext();
  FHandle.Reset();
  FBits = nullptr;
  FKept = std::move(kept);
}

void TBitmap::FreeImage() {
  // Without a handle FKept is the only copy of the picture, so it must stay.
  if (FHandle) FKept.reset();
}

void TBitmap::Draw(TCanvas* Canvas, const TRect& R) {
  if (GetEmpty()) return;
  HandleNeeded();
  const int w = RectWidth(R), h = RectHeight(R);
  HDC dest = Canvas->GetHandle();
  const bool transparent = GetTransparent();
  HBITMAP mask = transparent ? GetMaskHandle() : nullptr;
  HDC src = GetCanvas()->GetHandle();
  // Asking for the palette after src is fine: GetPalette captures pixels only for an indexed DIB,
  // and CaptureDib frees the context only for a DDB, so src stays valid.
  HPALETTE palette = FIgnorePalette ? nullptr : GetPalette();
  HPALETTE oldPalette = nullptr;
  if (palette) {
    oldPalette = SelectPalette(dest, palette, TRUE);
    RealizePalette(dest);
  }
  // Monochrome pictures come out black and white whatever the destination's colours.
  const COLORREF oldText = SetTextColor(dest, RGB(0, 0, 0));
  const COLORREF oldBk = SetBkColor(dest, RGB(255, 255, 255));
  const int oldMode = SetStretchBltMode(dest, COLORONCOLOR);
  if (transparent && mask && w > 0 && h > 0) {
    // Composed off screen: the picture XORed in, the opaque part cut out through the
    // mask, the picture XORed again, so the key pixels show the destination.
    const TMemoryDC tempDC(dest, TGdiObject<HBITMAP>(CheckGdi(CreateCompatibleBitmap(dest, w, h))));
    const TMemoryDC maskDC(dest, mask);
    HDC temp = tempDC.Get();
    // The mask is monochrome, so these colours turn its black into all zeros and its white into
    // all ones, as the AND below needs.
    SetTextColor(temp, RGB(0, 0, 0));
    SetBkColor(temp, RGB(255, 255, 255));
    SetStretchBltMode(temp, COLORONCOLOR);
    BitBlt(temp, 0, 0, w, h, dest, R.left, R.top, SRCCOPY);
    StretchBlt(temp, 0, 0, w, h, src, 0, 0, FWidth, FHeight, SRCINVERT);
    // With destination 0x0F and picture 0x3C the first XOR gives 0x33. Where the mask is white the
    // AND keeps 0x33 and the second XOR returns 0x0F, the destination; where it is black the AND
    // gives 0 and the XOR leaves 0x3C, the picture.
    StretchBlt(temp, 0, 0, w, h, maskDC.Get(), 0, 0, FWidth, FHeight, SRCAND);
    StretchBlt(temp, 0, 0, w, h, src, 0, 0, FWidth, FHeight, SRCINVERT);
    BitBlt(dest, R.left, R.top, w, h, temp, 0, 0, SRCCOPY);
  } else {
    // Only this path honours the canvas's copy mode; the transparent one always composes as above.
    StretchBlt(dest, R.left, R.top, w, h, src, 0, 0, FWidth, FHeight, DWORD(Canvas->GetCopyMode()));
  }
  // The context belongs to the target canvas, so everything changed on it is put back.
  SetStretchBltMode(dest, oldMode);
  SetTextColor(dest, oldText);
  SetBkColor(dest, oldBk);
  if (palette) SelectPalette(dest, oldPalette, TRUE);
}

void TBitmap::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (!Source) {
    ReleaseAll();
    FWidth = FHeight = 0;
    Changed(this);
    return;
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    ReleaseAll();
    FWidth = bitmap->FWidth;
    FHeight = bitmap->FHeight;
    FHandleType = bitmap->FHandleType;
    FPixelFormat = bitmap->FPixelFormat;
    FMonochrome = bitmap->FMonochrome;
    FTransparent = bitmap->FTransparent;
    FTransparentColor = bitmap->FTransparentColor;
    FTransparentMode = bitmap->FTransparentMode;
    FIgnorePalette = bitmap->FIgnorePalette;
    // A source that has a size but no pixels yet passes on only its settings, and both bitmaps
    // make their blank pictures when needed.
    if (!bitmap->GetEmpty() && (bitmap->FHandle || bitmap->FKept)) {
      FKept = bitmap->CaptureDib();
      // Must come before the palette is copied, because restoring the kept image goes through
      // NewImage, which clears FPalette. The context is then freed so that the next one selects
      // the copied palette.
      HandleNeeded();
    }
    if (bitmap->FPalette && bitmap->GetPaletteModified()) {
      FPalette.Reset(CopyPalette(bitmap->FPalette.Get()));
      FreeContext();
    }
    Changed(this);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    ReleaseAll();
    FWidth = graphic->GetWidth();
    FHeight = graphic->GetHeight();
    if (FHandleType == bmDDB) FHandleType = bmDIB, FPixelFormat = pf24bit;
    if (!GetEmpty()) {
      TCanvas* canvas = GetCanvas();
      // The background is painted first, so the brush colour shows wherever the graphic leaves
      // pixels undrawn.
      canvas->FillRect(Rect(0, 0, FWidth, FHeight));
      canvas->Draw(0, 0, graphic);
    }
    FTransparent = graphic->GetTransparent();
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::LoadFromStream(TStream& Stream) {
  // ReadBmp finishes before NewImage begins, so data it rejects with an exception leaves the
  // current picture as it was.
  NewImage(ReadBmp(Stream));
  Changed(this);
}

void TBitmap::SaveToStream(TStream& Stream) {
  if (GetEmpty()) return;
  WriteBmp(Stream, CaptureDib());
}

// Reads what WriteData stores: a 32-bit byte count, then a BMP file image. A count that is
// negative or larger than the rest of the stream is refused before anything is allocated.
void TBitmap::ReadData(TStream& Stream) {
  int32_t size = 0;
  Stream.ReadBuffer(&size, 4);
  if (size < 0 || size > Stream.GetSize() - Stream.GetPosition())
    throw EInvalidGraphic("Bitmap image is not valid: truncated stored data");
  if (size == 0) {  // an empty bitmap
    ReleaseAll();
    FWidth = FHeight = 0;
    Changed(this);
    return;
  }
  // Working on a separate copy keeps the BMP reader within its own bytes and leaves Stream just
  // behind them.
  TOwned<TMemoryStream> data(new TMemoryStream);
  data->CopyFrom(Stream, size);
  data->SetPosition(0);
  LoadFromStream(*data);
}

void TBitmap::WriteData(TStream& Stream) {
  TOwned<TMemoryStream> data(new TMemoryStream);
  // SaveToStream writes nothing for an empty bitmap, so the count is 0, which ReadData takes as
  // empty.
  SaveToStream(*data);
  const int32_t size = int32_t(data->GetSize());
  Stream.WriteBuffer(&size, 4);
  if (size) Stream.WriteBuffer(data->GetMemory(), size);
}

void TBitmap::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  if (!Data) throw EInvalidGraphic("No picture on the clipboard");
  if (Format == CF_BITMAP) {
    // The clipboard keeps its own bitmap; since SetHandle takes ownership, it must be given a
    // copy.
    HBITMAP copy = static_cast<HBITMAP>(CopyImage(Data, IMAGE_BITMAP, 0, 0, 0));
    if (!copy) throw EInvalidGraphic("Bitmap image is not valid");
    SetHandle(copy);
    // Has to follow SetHandle, which discards the palette.
    if (Palette) SetPalette(Palette);
  } else if (Format == CF_DIB) {
    const SIZE_T size = GlobalSize(Data);
    const void* packed = GlobalLock(Data);
    if (!packed) throw EInvalidGraphic("Bitmap image is not valid");
    try {
      NewImage(ReadPackedDib(packed, size));
    } catch (...) {
      // The memory is unlocked on both ways out, here before the exception travels on.
      GlobalUnlock(Data);
      throw;
    }
    GlobalUnlock(Data);
    Changed(this);
  } else {
    throw EInvalidGraphic("Unsupported clipboard format");
  }
}

// Data and Palette are copies that pass to the receiver, independent of this bitmap. An empty
// bitmap leaves both null, and Palette also stays null when there is no palette.
void TBitmap::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = CF_BITMAP;
  Data = nullptr;
  Palette = nullptr;
  if (GetEmpty()) return;
  HandleNeeded();
  FreeContext();
  Data = CheckGdi(CopyImage(FHandle.Get(), IMAGE_BITMAP, 0, 0, 0));
  if (HPALETTE own = GetPalette()) Palette = CopyPalette(own);
}

namespace {
struct TResourceData {
  const void* Data;
  DWORD Size;
};

// The returned pointer refers to the module's own memory: it must not be freed and is valid while
// the module stays loaded. ShownName is separate because Name may be a number disguised as a
// pointer, which cannot be put into a message.
TResourceData BitmapResource(HINSTANCE Instance, LPCSTR Name, const std::string& ShownName) {
  HRSRC resource = FindResourceA(Instance, Name, MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  HGLOBAL loaded = resource ? LoadResource(Instance, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw EResNotFound("Resource " + ShownName + " not found");
  return {data, SizeofResource(Instance, resource)};
}
}  // namespace

void TBitmap::LoadFromResourceName(HINSTANCE Instance, const std::string& Name) {
  TResourceData r = BitmapResource(Instance, Name.c_str(), Name);
  // A bitmap resource has no BITMAPFILEHEADER and starts directly with the info header, so it is
  // read as a packed DIB and not with ReadBmp.
  NewImage(ReadPackedDib(r.Data, r.Size));
  Changed(this);
}

void TBitmap::LoadFromResourceID(HINSTANCE Instance, int Id) {
  TResourceData r = BitmapResource(Instance, MAKEINTRESOURCEA(Id), std::to_string(Id));
  NewImage(ReadPackedDib(r.Data, r.Size));
  Changed(this);
}
