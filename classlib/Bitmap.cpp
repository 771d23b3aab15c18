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
  explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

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
    FBitmap->HandleNeeded();
    HDC dc = CheckGdi(CreateCompatibleDC(nullptr));
    if (FBitmap->FHandle) FOldBitmap = SelectObject(dc, FBitmap->FHandle);
    if (FBitmap->FPalette) {
      FOldPalette = SelectPalette(dc, FBitmap->FPalette, TRUE);
      RealizePalette(dc);
    }
    FDC = dc;
    SetHandle(dc);
  }

 private:
  TBitmap* FBitmap;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  HPALETTE FOldPalette = nullptr;
};
IMPLEMENT_CLASS(TBitmapCanvas, TCanvas)

namespace {

int BitsOf(TPixelFormat format) {
  switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

TPixelFormat FormatOf(int bits, DWORD compression, const DWORD* masks) {
  switch (bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
      if (compression == BI_RGB || (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)) return pf15bit;
      if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) return pf16bit;
      return pfCustom;
    case 24: return pf24bit;
    case 32:
      if (compression == BI_RGB || (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)) return pf32bit;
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

RGBQUAD Quad(int r, int g, int b) { return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0}; }

std::vector<RGBQUAD> DefaultColors(TPixelFormat format) {
  switch (format) {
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
        for (int i = 0; i < 256; ++i) colors[i] = Quad((i >> 5) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 255 / 3);
      }
      return colors;
    }
    default: return {};
  }
}

// An empty DIB of the format (colours from colors when given, else the defaults).
TDib BlankDib(int width, int height, TPixelFormat format, const std::vector<RGBQUAD>* colors) {
  TDib dib;
  dib.Width = width;
  dib.Height = height;
  dib.BitCount = BitsOf(format);
  if (format == pf16bit) {
    dib.Compression = BI_BITFIELDS;
    dib.Masks[0] = 0xF800, dib.Masks[1] = 0x07E0, dib.Masks[2] = 0x001F;
  }
  if (dib.BitCount <= 8) {
    dib.Colors = colors && !colors->empty() ? *colors : DefaultColors(format);
    dib.Colors.resize(size_t(1) << dib.BitCount, Quad(0, 0, 0));
  }
  return dib;
}

HBITMAP CreateSection(const TDib& dib, void** bits) {
  const std::vector<uint8_t> info = dib.Info();
  TGdiObject<HBITMAP> handle(CheckGdi(CreateDIBSection(
      nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, bits, nullptr, 0)));
  CheckGdi(*bits);
  return handle.Release();
}

// A monochrome DDB from top-down rows of flags (true = white).
HBITMAP CreateMonoDDB(int width, int height, const std::vector<uint8_t>& white) {
  const int stride = ((width + 15) / 16) * 2;
  std::vector<uint8_t> rows(size_t(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (white[size_t(y) * width + x]) rows[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x & 7));
  return CheckGdi(CreateBitmap(width, height, 1, 1, rows.data()));
}

COLORREF PixelToRGB(uint32_t pixel) {
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  FCanvas.reset();
  if (FHandle) DeleteObject(FHandle);
  if (FMaskHandle) DeleteObject(FMaskHandle);
  if (FPalette) DeleteObject(FPalette);
}

TCanvas* TBitmap::GetCanvas() {
  if (!FCanvas) {
    FCanvas.reset(NewObject<TBitmapCanvas>(this));
    FCanvas->OnChanging = [this](TObject*) { CanvasChanging(); };
    FCanvas->OnChange = [this](TObject*) { Changed(this); };
  }
  return FCanvas.get();
}

void TBitmap::CanvasChanging() {
  FKept.reset();
  FMaskValid = false;
}

void TBitmap::Changed(TObject* sender) {
  FMaskValid = false;
  TGraphic::Changed(sender);
}

void TBitmap::FreeContext() {
  if (FCanvas) FCanvas->FreeContext();
}

void TBitmap::FreeMask() {
  if (FMaskHandle) DeleteObject(FMaskHandle);
  FMaskHandle = nullptr;
  FMaskValid = false;
}

void TBitmap::ReleaseAll() {
  FreeContext();
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FBits = nullptr;
  FreeMask();
  if (FPalette) DeleteObject(FPalette);
  FPalette = nullptr;
  FKept.reset();
}

void TBitmap::Adopt(HBITMAP handle, void* bits) {
  FreeContext();
  if (FHandle && FHandle != handle) DeleteObject(FHandle);
  FHandle = handle;
  FBits = bits;
  DIBSECTION ds{};
  if (bits && GetObjectA(handle, sizeof ds, &ds) == int(sizeof ds)) {
    FStride = size_t(((ds.dsBmih.biWidth * ds.dsBmih.biBitCount + 31) / 32) * 4);
    FTopDown = ds.dsBmih.biHeight < 0;
  }
  FreeMask();
  FKept.reset();
}

void TBitmap::NewImage(const TDib& dib) {
  void* bits = nullptr;
  HBITMAP handle = CreateSection(dib, &bits);
  std::memcpy(bits, dib.Bits.data(), std::min(dib.Bits.size(), size_t(dib.Stride()) * dib.Height));
  if (FPalette) DeleteObject(FPalette);
  FPalette = nullptr;
  Adopt(handle, bits);
  FWidth = dib.Width;
  FHeight = dib.Height;
  FHandleType = bmDIB;
  FPixelFormat = FormatOf(dib.BitCount, dib.Compression, dib.Masks);
  FMonochrome = false;
}

void TBitmap::HandleNeeded() {
  if (FHandle || GetEmpty()) return;
  if (FKept) {
    const TDib dib = std::move(*FKept);
    FKept.reset();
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
    if (FPixelFormat == pfDevice || FPixelFormat == pfCustom) FPixelFormat = DeviceFormat();
    handle = CreateSection(BlankDib(FWidth, FHeight, FPixelFormat, nullptr), &bits);
  }
  {
    TMemoryDC dc(nullptr, handle);
    PatBlt(dc.Get(), 0, 0, FWidth, FHeight, WHITENESS);
  }
  Adopt(handle, bits);
}

bool TBitmap::IsMono() { return FHandleType == bmDDB ? FMonochrome : FPixelFormat == pf1bit; }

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
    SetTextColor(dc.Get(), RGB(0, 0, 0));
    SetBkColor(dc.Get(), RGB(255, 255, 255));
    BitBlt(dc.Get(), 0, 0, FWidth, FHeight, GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size() * 4);
  }
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

TDib TBitmap::CaptureDib() {
  HandleNeeded();
  if (FKept) return *FKept;
  TDib dib;
  if (!FHandle) return dib;
  if (FHandleType == bmDIB) {
    DIBSECTION ds{};
    GetObjectA(FHandle, sizeof ds, &ds);
    dib.Width = FWidth;
    dib.Height = FHeight;
    dib.BitCount = ds.dsBmih.biBitCount;
    dib.Compression = ds.dsBmih.biCompression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB;
    if (dib.Compression == BI_BITFIELDS) std::memcpy(dib.Masks, ds.dsBitfields, sizeof dib.Masks);
    if (dib.BitCount <= 8) {
      dib.Colors.assign(size_t(1) << dib.BitCount, Quad(0, 0, 0));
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
  if (!GetDIBits(TScreenDC().Get(), FHandle, 0, UINT(FHeight), dib.Bits.data(), reinterpret_cast<BITMAPINFO*>(info.data()),
                 DIB_RGB_COLORS))
    throw EInvalidGraphicOperation("Cannot read the bitmap's pixels");
  if (dib.BitCount <= 8)
    std::memcpy(dib.Colors.data(), info.data() + sizeof(BITMAPINFOHEADER), dib.Colors.size() * 4);
  return dib;
}

void TBitmap::Convert(int width, int height, TBitmapHandleType type, TPixelFormat format, bool mono) {
  if (type == bmDDB) format = pfDevice;
  else mono = false;
  const bool toOneBit = mono || format == pf1bit;
  const int copyW = std::min(width, FWidth), copyH = std::min(height, FHeight);
  const COLORREF fill = FCanvas ? ColorToRGB(FCanvas->GetBrush()->GetColor()) : RGB(255, 255, 255);

  HBITMAP handle = nullptr;
  void* bits = nullptr;
  std::vector<RGBQUAD> colors;
  if (toOneBit) {
    // The brush colour becomes white, everything else black; a picture that is
    // already monochrome keeps its black and white.
    std::vector<uint8_t> white(size_t(width) * height, 1);
    if (FHandle || FKept) {
      const bool wasMono = IsMono();
      const std::vector<uint32_t> pixels = CapturePixels();
      for (int y = 0; y < copyH; ++y)
        for (int x = 0; x < copyW; ++x) {
          const COLORREF c = PixelToRGB(pixels[size_t(y) * FWidth + x]);
          white[size_t(y) * width + x] = wasMono ? c == RGB(255, 255, 255) : c == fill;
        }
    }
    if (type == bmDDB) {
      handle = CreateMonoDDB(width, height, white);
    } else {
      TDib dib = BlankDib(width, height, pf1bit, nullptr);
      handle = CreateSection(dib, &bits);
      auto* rows = static_cast<uint8_t*>(bits);
      const int stride = dib.Stride();
      for (int y = 0; y < height; ++y) {
        uint8_t* row = rows + size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x)
          if (white[size_t(y) * width + x]) row[x / 8] |= uint8_t(0x80 >> (x & 7));
      }
    }
  } else {
    if (type == bmDDB) {
      handle = CheckGdi(CreateCompatibleBitmap(TScreenDC().Get(), width, height));
    } else {
      // Palettes carry over between indexed formats.
      if (BitsOf(format) <= 8 && FHandleType == bmDIB && BitsOf(FPixelFormat) <= 8 && (FHandle || FKept)) {
        colors = CaptureDib().Colors;
        if (colors.size() > (size_t(1) << BitsOf(format))) colors.clear();
      }
      handle = CreateSection(BlankDib(width, height, format, &colors), &bits);
    }
    TMemoryDC dc(nullptr, handle);
    const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(fill)));
    const RECT all{0, 0, width, height};
    FillRect(dc.Get(), &all, brush.Get());
    if ((FHandle || FKept) && copyW > 0 && copyH > 0) {
      // From one bit, clear bits take the font colour and set bits the brush colour
      // (black and white by default).
      SetTextColor(dc.Get(), FCanvas ? ColorToRGB(FCanvas->GetFont()->GetColor()) : RGB(0, 0, 0));
      SetBkColor(dc.Get(), fill);
      BitBlt(dc.Get(), 0, 0, copyW, copyH, GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    }
  }
  if (FPalette && !(type == bmDIB && BitsOf(format) <= 8 && !toOneBit)) {
    DeleteObject(FPalette);
    FPalette = nullptr;
  }
  Adopt(handle, bits);
  FWidth = width;
  FHeight = height;
  FHandleType = type;
  FPixelFormat = type == bmDDB ? pfDevice : format;
  FMonochrome = type == bmDDB && mono;
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  if (width == 0 || height == 0 || GetEmpty() || (!FHandle && !FKept)) {
    const TPixelFormat format = FPixelFormat;
    ReleaseAll();
    FPixelFormat = format;
    FWidth = width;
    FHeight = height;
  } else {
    Convert(width, height, FHandleType, FPixelFormat, FMonochrome);
  }
  Changed(this);
}

HBITMAP TBitmap::GetHandle() {
  HandleNeeded();
  return FHandle;
}

void TBitmap::SetHandle(HBITMAP value) {
  if (value == FHandle) return;
  if (!value) {
    ReleaseAll();
    FWidth = FHeight = 0;
    Changed(this);
    return;
  }
  DIBSECTION ds{};
  const int n = GetObjectA(value, sizeof ds, &ds);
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
  if (FPalette) DeleteObject(FPalette);
  FPalette = nullptr;
  Adopt(value, FHandleType == bmDIB ? ds.dsBm.bmBits : nullptr);
  Changed(this);
}

HBITMAP TBitmap::ReleaseHandle() {
  HandleNeeded();
  if (!FHandle) return nullptr;
  TDib kept = CaptureDib();
  FreeContext();
  HBITMAP handle = FHandle;
  FHandle = nullptr;
  FBits = nullptr;
  FKept = std::move(kept);
  return handle;
}

void TBitmap::SetHandleType(TBitmapHandleType value) {
  if (value == FHandleType) return;
  if (GetEmpty() || (!FHandle && !FKept)) {
    FHandleType = value;
    if (value == bmDIB) FPixelFormat = FMonochrome ? pf1bit : DeviceFormat();
    else FMonochrome = FPixelFormat == pf1bit, FPixelFormat = pfDevice;
    return;
  }
  if (value == bmDIB) Convert(FWidth, FHeight, bmDIB, FMonochrome ? pf1bit : DeviceFormat(), false);
  else Convert(FWidth, FHeight, bmDDB, pfDevice, FPixelFormat == pf1bit);
  Changed(this);
}

TPixelFormat TBitmap::GetPixelFormat() { return FHandleType == bmDDB ? pfDevice : FPixelFormat; }

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == GetPixelFormat()) return;
  if (value == pfCustom) throw EInvalidGraphic("Invalid pixel format");
  const TBitmapHandleType type = value == pfDevice ? bmDDB : bmDIB;
  if (GetEmpty() || (!FHandle && !FKept)) {
    FHandleType = type;
    FPixelFormat = value;
    FMonochrome = false;
    return;
  }
  Convert(FWidth, FHeight, type, value, false);
  Changed(this);
}

bool TBitmap::GetMonochrome() { return IsMono(); }

void TBitmap::SetMonochrome(bool value) {
  if (value == IsMono()) return;
  if (GetEmpty() || (!FHandle && !FKept)) {
    if (FHandleType == bmDDB) FMonochrome = value;
    else FPixelFormat = value ? pf1bit : DeviceFormat();
    return;
  }
  if (FHandleType == bmDDB) Convert(FWidth, FHeight, bmDDB, pfDevice, value);
  else Convert(FWidth, FHeight, bmDIB, value ? pf1bit : DeviceFormat(), false);
  Changed(this);
}

void* TBitmap::GetScanLine(int row) {
  if (FHandleType == bmDDB) SetHandleType(bmDIB);
  HandleNeeded();
  if (row < 0 || row >= FHeight || !FBits) throw EInvalidGraphicOperation("Scan line index out of range");
  GdiFlush();  // GDI may still hold drawing for these pixels
  const size_t index = FTopDown ? size_t(row) : size_t(FHeight - 1 - row);
  FKept.reset();
  FMaskValid = false;
  return static_cast<uint8_t*>(FBits) + index * FStride;
}

HPALETTE CopyPalette(HPALETTE palette) {
  if (!palette) return nullptr;
  WORD count = 0;
  if (!GetObjectA(palette, sizeof count, &count) || !count) return nullptr;
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = count;
  GetPaletteEntries(palette, 0, count, log->palPalEntry);
  return CreatePalette(log);
}

HPALETTE TBitmap::GetPalette() {
  if (FPalette || FHandleType != bmDIB || BitsOf(FPixelFormat) > 8 || GetEmpty()) return FPalette;
  const TDib dib = CaptureDib();
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + dib.Colors.size() * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = WORD(dib.Colors.size());
  for (size_t i = 0; i < dib.Colors.size(); ++i)
    log->palPalEntry[i] = PALETTEENTRY{dib.Colors[i].rgbRed, dib.Colors[i].rgbGreen, dib.Colors[i].rgbBlue, 0};
  FPalette = CreatePalette(log);
  return FPalette;
}

void TBitmap::SetPalette(HPALETTE value) {
  HPALETTE copy = CopyPalette(value);
  FreeContext();
  if (FPalette) DeleteObject(FPalette);
  FPalette = copy;
  if (copy && FHandleType == bmDIB && BitsOf(FPixelFormat) <= 8 && !GetEmpty()) {
    HandleNeeded();
    PALETTEENTRY entries[256];
    const UINT n = GetPaletteEntries(copy, 0, UINT(1) << BitsOf(FPixelFormat), entries);
    RGBQUAD quads[256];
    for (UINT i = 0; i < n; ++i) quads[i] = Quad(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
    TMemoryDC dc(nullptr, FHandle);
    SetDIBColorTable(dc.Get(), 0, n, quads);
  }
  SetPaletteModified(true);
  Changed(this);
}

HPALETTE TBitmap::ReleasePalette() {
  HPALETTE palette = GetPalette();
  FreeContext();
  FPalette = nullptr;
  return palette;
}

void TBitmap::Mask(TColor transparentColor) {
  FreeMask();
  if (GetEmpty()) return;
  const COLORREF key = ColorToRGB(transparentColor) & 0xFFFFFF;
  const std::vector<uint32_t> pixels = CapturePixels();
  std::vector<uint8_t> white(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) white[i] = PixelToRGB(pixels[i]) == key;
  FMaskHandle = CreateMonoDDB(FWidth, FHeight, white);
  FMaskValid = true;
}

HBITMAP TBitmap::GetMaskHandle() {
  if (!FMaskValid) Mask(GetTransparentColor());
  return FMaskHandle;
}

void TBitmap::SetMaskHandle(HBITMAP value) {
  if (FMaskHandle && FMaskHandle != value) DeleteObject(FMaskHandle);
  FMaskHandle = value;
  FMaskValid = value != nullptr;
}

HBITMAP TBitmap::ReleaseMaskHandle() {
  HBITMAP mask = GetMaskHandle();
  FMaskHandle = nullptr;
  FMaskValid = false;
  return mask;
}

TColor TBitmap::GetTransparentColor() {
  if (FTransparentColor != clDefault) return FTransparentColor;
  if (GetEmpty()) return clDefault;
  return TColor(GetCanvas()->GetPixels(0, FHeight - 1) & 0xFFFFFF);
}

void TBitmap::SetTransparentColor(TColor value) {
  if (!ChangeValue(FTransparentColor, value)) return;
  FTransparentMode = value == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode value) {
  if (value == FTransparentMode) return;
  if (value == tmAuto) SetTransparentColor(clDefault);
  else SetTransparentColor(GetTransparentColor());
}

void TBitmap::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FMaskValid = false;
  TGraphic::SetTransparent(value);
}

void TBitmap::Dormant() {
  if (!FHandle) return;
  TDib kept = CaptureDib();
  FreeContext();
  DeleteObject(FHandle);
  FHandle = nullptr;
  FBits = nullptr;
  FKept = std::move(kept);
}

void TBitmap::FreeImage() {
  if (FHandle) FKept.reset();
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
  if (GetEmpty()) return;
  HandleNeeded();
  const int w = RectWidth(r), h = RectHeight(r);
  HDC dest = canvas->GetHandle();
  const bool transparent = GetTransparent();
  HBITMAP mask = transparent ? GetMaskHandle() : nullptr;
  HDC src = GetCanvas()->GetHandle();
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
    SetTextColor(temp, RGB(0, 0, 0));
    SetBkColor(temp, RGB(255, 255, 255));
    SetStretchBltMode(temp, COLORONCOLOR);
    BitBlt(temp, 0, 0, w, h, dest, r.left, r.top, SRCCOPY);
    StretchBlt(temp, 0, 0, w, h, src, 0, 0, FWidth, FHeight, SRCINVERT);
    StretchBlt(temp, 0, 0, w, h, maskDC.Get(), 0, 0, FWidth, FHeight, SRCAND);
    StretchBlt(temp, 0, 0, w, h, src, 0, 0, FWidth, FHeight, SRCINVERT);
    BitBlt(dest, r.left, r.top, w, h, temp, 0, 0, SRCCOPY);
  } else {
    StretchBlt(dest, r.left, r.top, w, h, src, 0, 0, FWidth, FHeight, DWORD(canvas->GetCopyMode()));
  }
  SetStretchBltMode(dest, oldMode);
  SetTextColor(dest, oldText);
  SetBkColor(dest, oldBk);
  if (palette) SelectPalette(dest, oldPalette, TRUE);
}

void TBitmap::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    ReleaseAll();
    FWidth = FHeight = 0;
    Changed(this);
    return;
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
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
    if (!bitmap->GetEmpty() && (bitmap->FHandle || bitmap->FKept)) {
      FKept = bitmap->CaptureDib();
      HandleNeeded();
    }
    if (bitmap->FPalette && bitmap->GetPaletteModified()) {
      FPalette = CopyPalette(bitmap->FPalette);
      FreeContext();
    }
    Changed(this);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    ReleaseAll();
    FWidth = graphic->GetWidth();
    FHeight = graphic->GetHeight();
    if (FHandleType == bmDDB) FHandleType = bmDIB, FPixelFormat = pf24bit;
    if (!GetEmpty()) {
      TCanvas* canvas = GetCanvas();
      canvas->FillRect(Rect(0, 0, FWidth, FHeight));
      canvas->Draw(0, 0, graphic);
    }
    FTransparent = graphic->GetTransparent();
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::LoadFromStream(TStream& stream) {
  NewImage(ReadBmp(stream));
  Changed(this);
}

void TBitmap::SaveToStream(TStream& stream) {
  if (GetEmpty()) return;
  WriteBmp(stream, CaptureDib());
}

void TBitmap::ReadData(TStream& stream) {
  int32_t size = 0;
  stream.ReadBuffer(&size, 4);
  if (size < 0 || size > stream.GetSize() - stream.GetPosition())
    throw EInvalidGraphic("Bitmap image is not valid: truncated stored data");
  if (size == 0) {  // an empty bitmap
    ReleaseAll();
    FWidth = FHeight = 0;
    Changed(this);
    return;
  }
  TOwned<TMemoryStream> data(new TMemoryStream);
  data->CopyFrom(stream, size);
  data->SetPosition(0);
  LoadFromStream(*data);
}

void TBitmap::WriteData(TStream& stream) {
  TOwned<TMemoryStream> data(new TMemoryStream);
  SaveToStream(*data);
  const int32_t size = int32_t(data->GetSize());
  stream.WriteBuffer(&size, 4);
  if (size) stream.WriteBuffer(data->GetMemory(), size);
}

void TBitmap::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  if (!data) throw EInvalidGraphic("No picture on the clipboard");
  if (format == CF_BITMAP) {
    HBITMAP copy = static_cast<HBITMAP>(CopyImage(data, IMAGE_BITMAP, 0, 0, 0));
    if (!copy) throw EInvalidGraphic("Bitmap image is not valid");
    SetHandle(copy);
    if (palette) SetPalette(palette);
  } else if (format == CF_DIB) {
    const SIZE_T size = GlobalSize(data);
    const void* packed = GlobalLock(data);
    if (!packed) throw EInvalidGraphic("Bitmap image is not valid");
    try {
      NewImage(ReadPackedDib(packed, size));
    } catch (...) {
      GlobalUnlock(data);
      throw;
    }
    GlobalUnlock(data);
    Changed(this);
  } else {
    throw EInvalidGraphic("Unsupported clipboard format");
  }
}

void TBitmap::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  format = CF_BITMAP;
  data = nullptr;
  palette = nullptr;
  if (GetEmpty()) return;
  HandleNeeded();
  FreeContext();
  data = CheckGdi(CopyImage(FHandle, IMAGE_BITMAP, 0, 0, 0));
  if (HPALETTE own = GetPalette()) palette = CopyPalette(own);
}

namespace {
struct TResourceData {
  const void* Data;
  DWORD Size;
};

TResourceData BitmapResource(HINSTANCE instance, LPCSTR name, const std::string& shownName) {
  HRSRC resource = FindResourceA(instance, name, MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw EResNotFound("Resource " + shownName + " not found");
  return {data, SizeofResource(instance, resource)};
}
}  // namespace

void TBitmap::LoadFromResourceName(HINSTANCE instance, const std::string& name) {
  TResourceData r = BitmapResource(instance, name.c_str(), name);
  NewImage(ReadPackedDib(r.Data, r.Size));
  Changed(this);
}

void TBitmap::LoadFromResourceID(HINSTANCE instance, int id) {
  TResourceData r = BitmapResource(instance, MAKEINTRESOURCEA(id), std::to_string(id));
  NewImage(ReadPackedDib(r.Data, r.Size));
  Changed(this);
}
