/*
 * Turns a frame's stored pixel indices into a bitmap and a 1-bit mask, paints them, and does the
 * reverse for imported bitmaps, icons and metafiles. Rendering is lazy: painting asks FrameBitmap,
 * which renders once and keeps the result in FBitmap until it is released. The mask is a
 * by-product of a render, so HasTransparencyMask has to run before the bitmap pointer is fetched.
 * Import fixes the frame's size first, then allocates the indices, then fills the colour table and
 * the pixels, and adds transparency last. Changing the colour table drops FBitmap, so import sets
 * the bitmap aside around such changes while it still reads from it.
 */
#include "GifRender.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "classlib/Icon.h"
#include "classlib/Metafile.h"
#include "classlib/SysUtils.h"
#include "gif/GifFrame.h"
#include "gif/GifGraphic.h"
#include "gif/GifReduce.h"

namespace {

// Bitmaps above this many pixels become 1 bit deep before their DIB is built, so that
// no full-colour device bitmap of that size is made on the way.
constexpr int64_t LargeBitmapPixels = 500000;

// CreateBitmap takes rows padded to 16 bits, unlike the 32 bits of a DIB: 17 pixels give 32 / 16 *
// 2 = 4 bytes.
int MaskRowBytes(int Width) { return (Width + 15) / 16 * 2; }

// A memory device context owned for a scope.
class TOwnedDC {
 public:
  // A failed creation throws here, so a constructed object has a context to delete.
  explicit TOwnedDC(HDC Compatible) : FDC(CheckGDIHandle(CreateCompatibleDC(Compatible))) {}
  ~TOwnedDC() { DeleteDC(FDC); }
  TOwnedDC(const TOwnedDC&) = delete;
  TOwnedDC& operator=(const TOwnedDC&) = delete;
  HDC Get() const { return FDC; }

 private:
  HDC FDC;
};

// Every table read by a pixel value goes through here: values past the table give its
// first entry, as ColorAt does, and an empty table gives black.
std::array<TGIFColor, 256> BoundedTable(TGIFColorMap* Map) {
  std::array<TGIFColor, 256> table{};
  const int count = Map ? Map->GetCount() : 0;
  // With 4 colours, value 3 gives entry 3 and value 9 gives entry 0; the lookups by pixel then
  // need no range test.
  for (int i = 0; i < 256; ++i) table[size_t(i)] = count == 0 ? TGIFColor{0, 0, 0} : Map->Data()[i < count ? i : 0];
  return table;
}

// The frame's bitmap set aside while its colour table is refilled: a table change drops
// the rendered bitmap, which here is the picture being read.
struct TSetAside {
  TOwned<TBitmap>& Slot;
  TOwned<TBitmap> Held;
  explicit TSetAside(TOwned<TBitmap>& ASlot) : Slot(ASlot), Held(std::move(ASlot)) {}
  // Runs on an exception too, and replaces whatever the slot received in the meantime.
  ~TSetAside() { Slot = std::move(Held); }
  TSetAside(const TSetAside&) = delete;
  TSetAside& operator=(const TSetAside&) = delete;
};

// A bottom-up 8-bit DIB section of the palette's colours (entries past the palette
// black), its bits not yet written.
HBITMAP NewIndexedSection(HPALETTE Palette, int Width, int Height, void** Bits) {
  struct {
    BITMAPINFOHEADER Header;
    RGBQUAD Colors[256];
  } info{};
  info.Header.biSize = sizeof(BITMAPINFOHEADER);
  info.Header.biWidth = Width;
  // A positive height makes the section bottom-up: its first row in memory is the lowest one of
  // the picture.
  info.Header.biHeight = Height;
  info.Header.biPlanes = 1;
  info.Header.biBitCount = 8;
  info.Header.biCompression = BI_RGB;
  info.Header.biClrUsed = 256;
  PALETTEENTRY entries[256];
  // Entries not copied below stay zero from the initialiser, which is black; a null palette gives
  // a wholly black table.
  const UINT count = Palette ? GetPaletteEntries(Palette, 0, 256, entries) : 0;
  for (UINT i = 0; i < count && i < 256; ++i)
    info.Colors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  HBITMAP section = CheckGDIHandle(
      CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, Bits, nullptr, 0));
  // The handle has no owner yet at this point, so it is deleted by hand before the throw.
  if (!*Bits) {
    DeleteObject(section);
    throw EOutOfResources("Out of system resources");
  }
  return section;
}

}  // namespace

// ---- Rendering ----

void TGIFSubImage::Progress(TProgressStage Stage, int Percent, const char* Text) {
  TGIFImage* image = Picture();
  if (!image) return;
  // Only the ending stage can ask for a redraw, and only when the image's palette was modified.
  // The rectangle is empty because no single area is reported.
  image->Progress(this, Stage, uint8_t(Percent), Stage == psEnding && image->GetPaletteModified(), TRect{}, Text);
}

// The frame keeps ownership of the result. Null comes back for an empty frame and for a render
// ended by EAbort, so callers test for it.
TBitmap* TGIFSubImage::FrameBitmap() {
  if (FBitmap || IsEmpty()) return FBitmap.get();
  TGIFImage* image = Picture();
  try {
    Progress(psStarting, 0, "Rendering...");
    // Both renderers return a finished bitmap, so FBitmap stays null while the progress events of
    // the render run.
    FBitmap = image && image->DithersNow() ? RenderDitheredBitmap() : RenderBitmap();
    Progress(psEnding, 100, "Rendering...");
    if (image && image->GetPaletteModified()) image->Changed(image);
  } catch (const EAbort&) {
    FBitmap.reset();
  } catch (...) {
    FBitmap.reset();
    try {
      // Listeners are still told that the work ended. An exception from this call is swallowed so
      // that the original one is passed on.
      Progress(psEnding, 0, "Rendering...");
    } catch (...) {
    }
    throw;
  }
  return FBitmap.get();
}

void TGIFSubImage::NewFrameBitmap() { FBitmap.reset(NewObject<TBitmap>()); }

// A set bit marks a transparent pixel. Rows without a set bit make no mask, and the painting code
// then takes the plain, faster route of an opaque frame.
void TGIFSubImage::BuildMask(const std::vector<uint8_t>& Rows) {
  if (std::none_of(Rows.begin(), Rows.end(), [](uint8_t b) { return b != 0; })) return;
  FMask.Reset(CheckGDIHandle(CreateBitmap(FDescriptor.Width, FDescriptor.Height, 1, 1, Rows.data())));
}

TOwned<TBitmap> TGIFSubImage::RenderBitmap() {
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  const int w = FDescriptor.Width, h = FDescriptor.Height;
  // The product is taken in 64 bits because two 16-bit sizes can overflow an int. For example,
  // 1000 x 501 is above the limit and 640 x 480 is not.
  if (int64_t(w) * h > LargeBitmapPixels) bitmap->SetPixelFormat(pf1bit);
  if (IsEmpty()) {
    bitmap->SetSize(w, h);
    bitmap->SetPalette(FramePalette());
    return bitmap;
  }
  // The rows go straight into a DIB section made with the palette as its colour table:
  // each byte is written once, with no fill before it and no stream copy after it.
  HPALETTE palette = FramePalette();
  void* bits = nullptr;
  // Owned here until Release hands it to the bitmap, so an exception from a progress event does
  // not leak the section.
  TGdiObject<HBITMAP> section(NewIndexedSection(palette, w, h, &bits));
  // DIB rows are padded to 4 bytes: a width of 5 gives a stride of 8.
  const size_t stride = (size_t(w) + 3) & ~size_t(3);
  // The new pages brought in with one call cost about half of what a first touch page by
  // page does (for a 640 x 480 frame most of the rendering); refused, they are touched
  // as usual.
  if (VirtualLock(bits, stride * size_t(h))) VirtualUnlock(bits, stride * size_t(h));
  const bool masked = FNeedMask && FTransparent;
  FNeedMask = false;
  const uint8_t t = TransparentIndex();
  const int maskRow = MaskRowBytes(w);
  std::vector<uint8_t> mask(masked ? size_t(maskRow) * h : 0, 0);
  for (int y = 0; y < h; ++y) {
    // Reported every 32 rows to keep the cost low; row 32 of 480 gives 6 percent. The loop body
    // runs only for h above 0, so the division holds.
    if ((y & 31) == 0) Progress(psRunning, y * 100 / h, "Rendering...");
    const uint8_t* source = FPixels.data() + size_t(y) * w;
    // Frame rows run from the top and the section's from the bottom: of 480 rows, row 0 goes to
    // position 479.
    std::memcpy(static_cast<uint8_t*>(bits) + size_t(h - 1 - y) * stride, source, size_t(w));
    if (!masked) continue;
    uint8_t* maskBits = mask.data() + size_t(y) * maskRow;
    for (int x = 0; x < w; ++x)
      if (source[x] == t) maskBits[x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
  bitmap->SetHandle(section.Release());
  bitmap->SetPalette(palette);
  if (masked) BuildMask(mask);
  return bitmap;
}

// Transparent pixels are stored as the cube entry of the transparent colour, so that
// painted without the mask they show the colour the file gives them.
TOwned<TBitmap> TGIFSubImage::RenderDitheredBitmap() {
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  const int w = FDescriptor.Width, h = FDescriptor.Height;
  if (int64_t(w) * h > LargeBitmapPixels) bitmap->SetPixelFormat(pf1bit);
  if (IsEmpty()) {
    bitmap->SetSize(w, h);
    bitmap->SetPalette(FramePalette());
    return bitmap;
  }
  TNetscapeColorLookup lookup;
  TFloydSteinbergDitherer ditherer(w, &lookup);
  // The lookup gives indices into the 216-colour cube, so the palette passed here must have the
  // cube's layout for the colours to come out right.
  TDIBWriter writer(bitmap.get(), FramePalette(), w, h, pf8bit);
  const std::array<TGIFColor, 256> table = BoundedTable(EffectiveColorMap());
  const bool masked = FNeedMask && FTransparent;
  FNeedMask = false;
  const uint8_t t = TransparentIndex();
  uint8_t transparentEntry = 0;
  if (masked) {
    // A copy, because NearestIndex overwrites the colour it is given and the table must keep the
    // file's colours.
    TGIFColor c = table[t];
    transparentEntry = uint8_t(lookup.NearestIndex(c.Red, c.Green, c.Blue));
  }
  const int maskRow = MaskRowBytes(w);
  std::vector<uint8_t> mask(masked ? size_t(maskRow) * h : 0, 0);
  for (int y = 0; y < h; ++y) {
    if ((y & 31) == 0) Progress(psRunning, y * 100 / h, "Rendering...");
    const uint8_t* source = FPixels.data() + size_t(y) * w;
    uint8_t* row = writer.RowAddress(y);
    uint8_t* bits = masked ? mask.data() + size_t(y) * maskRow : nullptr;
    // Fills the whole row first; the loop then writes just the opaque pixels over it.
    if (masked) std::memset(row, transparentEntry, size_t(w));
    // The counter only ensures w steps. The column comes from the ditherer, which runs odd rows
    // from right to left.
    for (int i = 0; i < w; ++i) {
      const int x = ditherer.Column();
      const uint8_t p = source[x];
      if (masked && p == t) {
        bits[x >> 3] |= uint8_t(0x80 >> (x & 7));
        // Needed to move the column on. Without it the next step would meet the same pixel again,
        // and the row would end before its last pixels were mapped.
        ditherer.Skip();
        continue;
      }
      TGIFColor c = table[p];
      row[x] = uint8_t(ditherer.MapPixel(c.Red, c.Green, c.Blue));
    }
    // Turns the direction and brings the next row's errors into place, so it must follow each
    // complete row.
    ditherer.EndRow();
  }
  if (masked) BuildMask(mask);
  // The rows live in the writer's own memory until this call; before it the bitmap holds none of
  // them.
  writer.Commit();
  return bitmap;
}

bool TGIFSubImage::HasTransparencyMask() {
  // The mask arises only during a render, so an existing bitmap is released to force one. Pointers
  // obtained from FrameBitmap earlier are invalid after this.
  if (FNeedMask && FTransparent) {
    ReleaseBitmap();
    FrameBitmap();
  }
  return bool(FMask);
}

// ---- Painting ----

TRect TGIFSubImage::MapToTarget(const TRect& Target) {
  // Scales the frame's place on the logical screen to the target. Both edges are scaled from the
  // screen's origin, not the width by itself, so frames that touch still touch after rounding. On
  // a screen 100 wide and a target 150 wide, left 10 and width 20 give 15 to 45.
  TGIFImage* image = Picture();
  const int sw = image ? image->GetWidth() : FDescriptor.Width;
  const int sh = image ? image->GetHeight() : FDescriptor.Height;
  if (sw <= 0 || sh <= 0) return TRect{Target.left, Target.top, Target.left, Target.top};
  const int tw = Target.right - Target.left, th = Target.bottom - Target.top;
  const int left = FDescriptor.Left, top = FDescriptor.Top;
  return TRect{Target.left + MulDiv(left, tw, sw), Target.top + MulDiv(top, th, sh),
               Target.left + MulDiv(left + FDescriptor.Width, tw, sw),
               Target.top + MulDiv(top + FDescriptor.Height, th, sh)};
}

void TGIFSubImage::PaintTo(TCanvas* Canvas, const TRect& R, bool Tile, bool Transparent) {
  if (IsEmpty()) return;
  // Tiles keep their natural size, so the rectangle is then the area to fill and is not scaled.
  PaintStretched(Canvas, Tile ? R : MapToTarget(R), Tile, Transparent);
}

void TGIFSubImage::PaintStretched(TCanvas* Canvas, const TRect& R, bool Tile, bool Transparent) {
  if (IsEmpty()) return;
  TGIFImage* image = Picture();
  const int sw = image ? image->GetWidth() : FDescriptor.Width;
  const int sh = image ? image->GetHeight() : FDescriptor.Height;
  // Tiles step by the logical screen: a screen without size has no tiles.
  if (Tile && (sw <= 0 || sh <= 0)) return;
  const int w = FDescriptor.Width, h = FDescriptor.Height;
  auto eachTile = [&](auto&& Paint) {
    // Starts at the frame's offset and steps by the screen, not the frame: with a screen 100 wide
    // and an offset of 10, an area from 0 to 250 gets tiles at 10, 110 and 210.
    for (int x = R.left + FDescriptor.Left; x < R.right; x += sw)
      for (int y = R.top + FDescriptor.Top; y < R.bottom; y += sh) Paint(x, y);
  };
  // HasTransparencyMask may rebuild the bitmap, which is why the pointer is fetched after it.
  if (Transparent && FTransparent && HasTransparencyMask()) {
    TBitmap* bitmap = FrameBitmap();
    if (!bitmap) return;
    const TOwnedDC maskDC(nullptr);
    const HGDIOBJ old = SelectObject(maskDC.Get(), FMask.Get());
    try {
      HDC source = bitmap->GetCanvas()->GetHandle();
      HDC target = Canvas->GetHandle();
      if (Tile)
        eachTile([&](int x, int y) { TransparentStretchBlit(target, x, y, w, h, source, 0, 0, w, h, maskDC.Get(), 0, 0); });
      else
        TransparentStretchBlit(target, R.left, R.top, R.right - R.left, R.bottom - R.top, source, 0, 0, w, h,
                               maskDC.Get(), 0, 0);
    } catch (...) {
      // The mask must leave the context on every path: GDI allows a bitmap in one context at a
      // time, and the next paint selects it again.
      SelectObject(maskDC.Get(), old);
      throw;
    }
    SelectObject(maskDC.Get(), old);
    // The blits went to the raw handle, past the canvas, so it has to be told; StretchDraw below
    // goes through the canvas itself.
    Canvas->Changed();
    return;
  }
  TBitmap* bitmap = FrameBitmap();
  if (!bitmap) return;
  if (Tile)
    eachTile([&](int x, int y) { Canvas->StretchDraw(TRect{x, y, x + w, y + h}, bitmap); });
  else
    Canvas->StretchDraw(R, bitmap);
}

// Draws the source where the mask bit is 0 and keeps the target where it is 1. Equal sizes on the
// NT platform take a single MaskBlt; otherwise the target is cut out with the mask and the source,
// blackened where transparent, is combined into it.
void TransparentStretchBlit(HDC DstDC, int DstX, int DstY, int DstW, int DstH, HDC SrcDC, int SrcX, int SrcY,
                            int SrcW, int SrcH, HDC MaskDC, int MaskX, int MaskY) {
  if (Win32Platform == VER_PLATFORM_WIN32_NT && SrcW == DstW && SrcH == DstH) {
    // MaskBlt wants the mask bitmap itself, which may not be selected anywhere.
    const TGdiObject<HBITMAP> stand(CheckGDIHandle(CreateCompatibleBitmap(SrcDC, 1, 1)));
    const HBITMAP mask = HBITMAP(SelectObject(MaskDC, stand.Get()));
    // The foreground operation, used where the mask is 1, leaves the target alone; the background
    // operation, used where it is 0, copies the source.
    MaskBlt(DstDC, DstX, DstY, DstW, DstH, SrcDC, SrcX, SrcY, mask, MaskX, MaskY, MAKEROP4(0x00AA0029, SRCCOPY));
    SelectObject(MaskDC, mask);
    return;
  }
  const TOwnedDC memory(DstDC);
  const TGdiObject<HBITMAP> memoryBitmap(CheckGDIHandle(CreateCompatibleBitmap(DstDC, SrcW, SrcH)));
  const HGDIOBJ oldMemoryBitmap = SelectObject(memory.Get(), memoryBitmap.Get());
  HPALETTE stock = HPALETTE(GetStockObject(DEFAULT_PALETTE));
  // A context's palette is found by putting another in its place.
  HPALETTE sourcePalette = SelectPalette(SrcDC, stock, FALSE);
  SelectPalette(SrcDC, sourcePalette, FALSE);
  if (!sourcePalette) sourcePalette = stock;
  // The copy is made with the source's palette so that its colours are not remapped on a palette
  // display.
  const HPALETTE oldPalette = SelectPalette(memory.Get(), sourcePalette, FALSE);
  RealizePalette(memory.Get());
  {
    const TOwnedDC inverted(DstDC);
    const TGdiObject<HBITMAP> invertedBitmap(CheckGDIHandle(CreateBitmap(SrcW, SrcH, 1, 1, nullptr)));
    const TSelectedObject selected(inverted.Get(), invertedBitmap.Get());
    BitBlt(inverted.Get(), 0, 0, SrcW, SrcH, MaskDC, MaskX, MaskY, NOTSRCCOPY);
    // The source with its transparent pixels black.
    BitBlt(memory.Get(), 0, 0, SrcW, SrcH, inverted.Get(), 0, 0, SRCCOPY);
    // An opaque pixel has inverted bit 1, so white AND source keeps the source; a transparent one
    // has 0, so black AND source gives black.
    BitBlt(memory.Get(), 0, 0, SrcW, SrcH, SrcDC, SrcX, SrcY, SRCAND);
  }
  // Stretching a 1-bit bitmap onto a colour context turns 0 bits into the text colour and 1 bits
  // into the background colour. The masking needs exactly black and white here, whatever the
  // caller had set.
  const COLORREF oldText = SetTextColor(DstDC, RGB(0, 0, 0));
  const COLORREF oldBack = SetBkColor(DstDC, RGB(255, 255, 255));
  // Clears the opaque area to black and keeps the rest. The OR that follows then adds the source
  // to black, and black to the kept target.
  StretchBlt(DstDC, DstX, DstY, DstW, DstH, MaskDC, MaskX, MaskY, SrcW, SrcH, SRCAND);
  StretchBlt(DstDC, DstX, DstY, DstW, DstH, memory.Get(), 0, 0, SrcW, SrcH, SRCPAINT);
  SetTextColor(DstDC, oldText);
  SetBkColor(DstDC, oldBack);
  SelectPalette(memory.Get(), oldPalette, FALSE);
  // The bitmap is destroyed before its context, being declared after it, and GDI does not delete a
  // bitmap that is still selected.
  SelectObject(memory.Get(), oldMemoryBitmap);
}

// ---- Import ----

void TGIFSubImage::AddMask(TBitmap* Mask) {
  // Makes the pixels under a non-zero mask value transparent by giving them a colour entry of
  // their own. The mask bitmap is converted to 8 bits in place, so callers pass one they can
  // spare.
  FColorMap->SortByUsage();
  const int count = FColorMap->GetCount();
  // One more entry is needed and a pixel is a byte: with 256 colours there is no index left and
  // the frame stays opaque.
  if (count == 0 || count >= 256) return;
  const int index = FColorMap->AppendColor(clBlack);
  TDIBReader reader(Mask, pf8bit);
  // Adding 0 widens the 16-bit fields to int so that both arguments of min have one type. The
  // smaller size wins, so a mask of another size cannot run past the pixels.
  const int w = std::min(FDescriptor.Width + 0, reader.Width()), h = std::min(FDescriptor.Height + 0, reader.Height());
  bool changed = false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* m = reader.RowAddress(y);
    uint8_t* p = FPixels.data() + size_t(y) * FDescriptor.Width;
    for (int x = 0; x < w; ++x)
      if (m[x] != 0) {
        p[x] = uint8_t(index);
        changed = true;
      }
  }
  if (!changed) {
    // No pixel uses the entry, so it is taken out again and no control extension is added.
    FColorMap->RemoveColor(index);
    return;
  }
  auto* control = NewObject<TGIFGraphicControlExtension>(this);
  FExtensions->AppendItem(control);
  control->SetTransparentFlag(true);
  control->SetTransparentIndex(uint8_t(index));
}

void TGIFSubImage::ImportBitmap(TBitmap* Source) {
  ClearFrame();
  if (Source->GetEmpty()) return;
  // The descriptor holds 16-bit sizes: a larger picture would be cut and overrun.
  if (Source->GetWidth() > 0xFFFF || Source->GetHeight() > 0xFFFF)
    throw GIFException("Image is too large for a GIF frame");
  // The bounds must be set before AllocatePixels and before the loops, which take the size from
  // the descriptor.
  SetFrameBound(3, Source->GetWidth());
  SetFrameBound(4, Source->GetHeight());
  TPixelFormat format = Source->GetPixelFormat();
  if (format == pf1bit || format == pf4bit || format == pf8bit) {
    NewFrameBitmap();
    // Works on a copy because the reader converts its bitmap in place, and the source must stay as
    // it is.
    FBitmap->Assign(Source);
  } else {
    TGIFImage* image = Picture();
    FBitmap = ReduceBitmapColors(Source, image ? image->ReduceMethod : ReduceWeb216,
                                 image ? image->DitherKind : DitherNearest, nullptr, image ? image->ReduceBits : 8);
    format = FBitmap->GetPixelFormat();
    // An unknown method or mode comes back as an empty bitmap, which has no rows to read.
    if (FBitmap->GetEmpty()) throw GIFException("Unsupported PixelFormat");
  }
  AllocatePixels();
  Progress(psStarting, 0, "Converting...");
  try {
    if (format != pf1bit && format != pf4bit && format != pf8bit) format = pf24bit;
    const int w = FDescriptor.Width, h = FDescriptor.Height;
    TBitmap* bitmap = FBitmap.get();
    // Created before the bitmap is set aside. It keeps a plain pointer to the same object, which
    // moving the owner leaves valid.
    TDIBReader reader(bitmap, format);
    {
      const TSetAside aside(FBitmap);
      // An 8-bit DIB carries its own colour table, read through its context. The other indexed
      // bitmaps supply their colours through the palette.
      if (format == pf8bit && bitmap->GetHandleType() != bmDDB)
        FColorMap->ReadDIBColors(bitmap->GetCanvas()->GetHandle());
      else if (format != pf24bit)
        FColorMap->ReadPalette(bitmap->GetPalette());
    }
    // The 24-bit path: the most recent colours first, so that runs skip the table.
    struct TCacheEntry {
      uint32_t Key;
      int Index;
    };
    std::array<TCacheEntry, 8> cache{};
    int cached = 0, newest = -1;
    for (int y = 0; y < h; ++y) {
      if ((y & 31) == 0 && y > 0) Progress(psRunning, y * 100 / h, "Converting...");
      const uint8_t* row = reader.RowAddress(y);
      uint8_t* p = FPixels.data() + size_t(y) * w;
      switch (format) {
        case pf1bit:
          // The top bit is the leftmost pixel.
          for (int x = 0; x < w; ++x) p[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
          break;
        case pf4bit:
          // The high half of the byte is the left pixel: 0x3A gives 3, then 10.
          for (int x = 0; x < w; ++x) p[x] = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
          break;
        case pf8bit:
          std::memcpy(p, row, size_t(w));
          break;
        default:
          for (int x = 0; x < w; ++x) {
            const uint8_t* px = row + 3 * x;
            const uint32_t key = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
            int found = -1;
            for (int n = 0, i = newest; n < cached; ++n, i = (i + 7) & 7)
              if (cache[size_t(i)].Key == key) {
                found = i;
                break;
              }
            if (found >= 0) {
              p[x] = uint8_t(cache[size_t(found)].Index);
              newest = found;
              continue;
            }
            const TSetAside aside(FBitmap);
            // DIB pixels are stored as blue, green, red, hence the reversed order. A new colour
            // changes the table, so the bitmap being read is set aside for the call.
            const int index = FColorMap->AppendColorOnce(TColor(RGB(px[2], px[1], px[0])));
            newest = (newest + 1) & 7;
            cache[size_t(newest)] = {key, index};
            cached = std::min(cached + 1, 8);
            p[x] = uint8_t(index);
          }
      }
    }
    if (Source->GetTransparent()) {
      TOwned<TBitmap> mask(NewObject<TBitmap>());
      // A copy, because the temporary bitmap takes over the handle and AddMask converts it; the
      // source keeps its own mask.
      mask->SetHandle(HBITMAP(CopyImage(Source->GetMaskHandle(), IMAGE_BITMAP, 0, 0, 0)));
      const TSetAside aside(FBitmap);
      AddMask(mask.get());
    }
  } catch (...) {
    try {
      Progress(psEnding, 0, "Converting...");
    } catch (...) {
    }
    throw;
  }
  Progress(psEnding, 100, "Converting...");
}

// Icons and metafiles are drawn onto a 24-bit bitmap, other graphics are assigned. Transparency of
// icons and metafiles is worked out separately after the import, since drawing them flattens it.
void TGIFSubImage::ImportGraphic(TGraphic* Source) {
  ClearFrame();
  if (Source->GetEmpty()) return;
  auto* icon = dynamic_cast<TIcon*>(Source);
  auto* metafile = dynamic_cast<TMetafile*>(Source);
  const bool drawFirst = icon || metafile;
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  auto byDrawing = [&] {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(Source->GetWidth(), Source->GetHeight());
    bitmap->GetCanvas()->Draw(0, 0, Source);
  };
  auto byAssigning = [&] { bitmap->Assign(Source); };
  try {
    drawFirst ? byDrawing() : byAssigning();
  } catch (const Exception&) {
    // The other way is tried once on a fresh bitmap, so nothing of the failed attempt remains. A
    // second failure goes to the caller.
    bitmap.reset(NewObject<TBitmap>());
    drawFirst ? byAssigning() : byDrawing();
  }
  ImportBitmap(bitmap.get());
  if (icon) {
    ICONINFO info{};
    if (GetIconInfo(icon->GetHandle(), &info)) {
      TOwned<TBitmap> mask(NewObject<TBitmap>());
      // GetIconInfo creates both bitmaps for the caller: the mask goes to its new owner and the
      // colour bitmap is deleted at once.
      mask->SetHandle(info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      // Set bits of an icon's mask are transparent. A monochrome icon's mask is twice as high with
      // this part on top, and AddMask reads only the frame's height.
      AddMask(mask.get());
    }
  }
  if (metafile) {
    // Drawn on white and on black: where the two differ the background shows through.
    const int w = Source->GetWidth(), h = Source->GetHeight();
    auto drawnOn = [&](TColor Background) {
      TOwned<TBitmap> b(NewObject<TBitmap>());
      b->SetPixelFormat(pf24bit);
      b->SetSize(w, h);
      b->GetCanvas()->GetBrush()->SetColor(Background);
      b->GetCanvas()->FillRect(TRect{0, 0, w, h});
      b->GetCanvas()->Draw(0, 0, Source);
      return b;
    };
    TOwned<TBitmap> white = drawnOn(clWhite), black = drawnOn(clBlack);
    // A pixel the metafile covers is equal in both and becomes 0; one it leaves alone becomes 255
    // xor 0 = 255 in each channel.
    BitBlt(white->GetCanvas()->GetHandle(), 0, 0, w, h, black->GetCanvas()->GetHandle(), 0, 0, SRCINVERT);
    TOwned<TBitmap> mask(NewObject<TBitmap>());
    mask->SetPixelFormat(pf8bit);
    const TGdiObject<HPALETTE> gray(CreateGray256Palette());
    mask->SetPalette(gray.Get());
    mask->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
      const auto* xored = static_cast<const uint8_t*>(white->GetScanLine(y));
      auto* row = static_cast<uint8_t*>(mask->GetScanLine(y));
      // A difference in one channel is enough, so a partly covered pixel also becomes fully
      // transparent.
      for (int x = 0; x < w; ++x) row[x] = (xored[3 * x] | xored[3 * x + 1] | xored[3 * x + 2]) ? 255 : 0;
    }
    AddMask(mask.get());
  }
}
