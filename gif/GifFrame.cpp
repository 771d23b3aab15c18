/*
 * Keeps the frames of a picture, each with a descriptor, one colour index per pixel, an optional
 * local colour table and its extensions. A frame is loaded and saved in the order extensions,
 * descriptor, table, image data, and the extensions must come first because they carry the
 * transparent index. Indexes refer to the local table if it has entries and otherwise to the
 * picture's global one. Operations that rewrite the pixels or the size drop the cached bitmap and
 * mask. The list reads frames up to the trailer and reports progress to the picture.
 */
#include "GifFrame.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "gif/GifGraphic.h"
#include "gif/GifReduce.h"
#include "gif/GifStreams.h"

IMPLEMENT_CLASS(TGIFSubImage, TGIFItem)
IMPLEMENT_CLASS(TGIFImageList, TGIFList)

namespace {
// One limit for all frames, compared in AllocatePixels with width times height, at one byte a
// pixel.
uint64_t gPixelLimit = 0x7FFFFFFF;
}  // namespace

uint64_t GIFPixelLimit() { return gPixelLimit; }
void SetGIFPixelLimit(uint64_t Bytes) { gPixelLimit = Bytes; }

namespace {
void PutWord(uint8_t* At, uint16_t Value) {
  At[0] = uint8_t(Value);
  At[1] = uint8_t(Value >> 8);
}
uint16_t GetWord(const uint8_t* At) { return uint16_t(At[0] | At[1] << 8); }
}  // namespace

TGIFSubImage::TGIFSubImage(IGIFImage* AImage)
    : TGIFItem(AImage),
      FColorMap(NewObject<TGIFLocalColorMap>(this, this)),
      FExtensions(NewObject<TGIFExtensionList>(AImage)) {}

TGIFSubImage::~TGIFSubImage() {
  if (TGIFImage* image = Picture()) image->GetImages()->RemoveItem(this);
  ClearFrame();
}

// Null when the frame has no image or the image is not a TGIFImage, so callers test the result.
TGIFImage* TGIFSubImage::Picture() const { return dynamic_cast<TGIFImage*>(GetImage()); }

void TGIFSubImage::ClearFrame() {
  FExtensions->ClearItems();
  FColorMap->ClearTable();
  ReleasePixels();
  // Only the size is reset; the position and the packed fields keep their values until a new
  // descriptor is stored.
  FDescriptor.Height = 0;
  FDescriptor.Width = 0;
  FTransparent = false;
  FGraphicControl = nullptr;
  // A palette made from the old table would outlive it.
  FPalette.Reset();
  ReleaseBitmap();
  ReleaseMask();
}

// A frame can have a size but no pixels yet; it counts as empty until EnsurePixels or a load
// allocates them.
bool TGIFSubImage::IsEmpty() const { return FPixels.empty() || FDescriptor.Width == 0 || FDescriptor.Height == 0; }

int TGIFSubImage::FrameBound(int Index) const {
  switch (Index) {
    case 1: return FDescriptor.Left;
    case 2: return FDescriptor.Top;
    case 3: return FDescriptor.Width;
    case 4: return FDescriptor.Height;
    default: return 0;
  }
}

void TGIFSubImage::SetFrameBound(int Index, int Value) {
  int bounds[4] = {FDescriptor.Left, FDescriptor.Top, FDescriptor.Width, FDescriptor.Height};
  // An index outside 1 to 4 is ignored. A valid one goes through SetFrameBounds, so that a single
  // changed bound gets the same checks and can enlarge the picture too.
  if (Index < 1 || Index > 4) return;
  bounds[Index - 1] = Value;
  SetFrameBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
}

void TGIFSubImage::SetFrameBounds(int Left, int Top, int Width, int Height) {
  // All four values are checked before one is stored, so an exception leaves the frame as it was.
  for (int value : {Left, Top, Width, Height})
    if (value < 0 || value > 0xFFFF) throw GIFException("Invalid frame bounds");
  // Compared before the descriptor changes. A frame that only moves keeps its pixels, while a new
  // width or height replaces them with zeros.
  const bool resized = Width != FDescriptor.Width || Height != FDescriptor.Height;
  FDescriptor.Left = uint16_t(Left);
  FDescriptor.Top = uint16_t(Top);
  FDescriptor.Width = uint16_t(Width);
  FDescriptor.Height = uint16_t(Height);
  if (resized) {
    ReleaseBitmap();
    ReleaseMask();
    AllocatePixels();
  }
  TGIFImage* image = Picture();
  if (!image) return;
  bool warned = false;
  // The logical screen is 16 bits wide: a frame reaching past it is clipped there.
  const int right = std::min(Left + Width, 0xFFFF);
  const int bottom = std::min(Top + Height, 0xFFFF);
  // The picture grows to hold the frame. A width of 0 means none was set yet and grows silently; a
  // picture 320 wide with a frame at 300 of width 100 gets a warning and becomes 400 wide.
  if (image->GetWidth() < right) {
    if (image->GetWidth() > 0) {
      ReportWarning(1, "Image width too small for contained frames");
      warned = true;
    }
    image->GetHeader()->SetWidth(uint16_t(right));
    image->ReleaseImageBitmap();
  }
  if (image->GetHeight() < bottom) {
    if (image->GetHeight() > 0) {
      ReportWarning(1, "Image height too small for contained frames");
      warned = true;
    }
    image->GetHeader()->SetHeight(uint16_t(bottom));
    image->ReleaseImageBitmap();
  }
  if (warned) ReportWarning(1, "Image exceeds Logical Screen size");
}

TRect TGIFSubImage::FrameRect() const {
  return TRect{FDescriptor.Left, FDescriptor.Top, FDescriptor.Left + FDescriptor.Width,
               FDescriptor.Top + FDescriptor.Height};
}

void TGIFSubImage::SetInterlaced(bool Value) {
  FDescriptor.PackedFields = uint8_t((FDescriptor.PackedFields & ~0x40) | (Value ? 0x40 : 0));
}

TGIFColorMap* TGIFSubImage::EffectiveColorMap() const {
  // If both tables are empty the empty local one is returned, so callers check its count rather
  // than test for null.
  if (FColorMap->GetCount() == 0)
    if (TGIFImage* image = Picture(); image && image->GetGlobalColorMap()->GetCount() > 0)
      return image->GetGlobalColorMap();
  return FColorMap.get();
}

TGIFVersion TGIFSubImage::RequiredVersion() {
  // Starts at the older version unless the local table is sorted; each extension can then only
  // raise it.
  TGIFVersion version = FColorMap->GetSorted() ? gv89a : gv87a;
  for (int i = 0; i < FExtensions->ItemCount(); ++i)
    version = std::max(version, FExtensions->ExtensionAt(i)->RequiredVersion());
  return version;
}

// ---- Pixels ----

void TGIFSubImage::AllocatePixels() {
  ReleasePixels();
  // Widened before the multiplication: 65535 by 65535 is 4294836225, which does not fit a 32-bit
  // int.
  const uint64_t size = uint64_t(FDescriptor.Width) * FDescriptor.Height;
  if (!size) return;
  try {
    // Thrown inside the try block so that exceeding the limit and a failed allocation both end as
    // the same EOutOfMemory.
    if (size > gPixelLimit || size > FPixels.max_size()) throw std::bad_alloc();
    FPixels.assign(size_t(size), 0);
  } catch (const std::exception&) {
    throw EOutOfMemory("Out of memory");
  }
}

void TGIFSubImage::ReleasePixels() {
  FPixels.clear();
  // clear alone keeps the capacity, which for a large frame is much memory.
  FPixels.shrink_to_fit();
}

void TGIFSubImage::EnsurePixels() {
  if (FPixels.empty()) AllocatePixels();
  // Still empty after the allocation means that the width or height is 0.
  if (FPixels.empty()) throw GIFException("Image is empty");
}

uint8_t* TGIFSubImage::RowPointer(int Y) {
  if (Y < 0 || Y >= FDescriptor.Height) throw GIFException("Invalid pixel coordinates");
  EnsurePixels();
  // The pointer holds until the pixels are next allocated, released or trimmed.
  return FPixels.data() + size_t(Y) * FDescriptor.Width;
}

uint8_t& TGIFSubImage::PixelAt(int X, int Y) {
  if (X < 0 || X >= FDescriptor.Width) throw GIFException("Invalid pixel coordinates");
  // RowPointer checks Y and allocates the pixels if needed.
  return RowPointer(Y)[X];
}

uint8_t TGIFSubImage::TransparentIndex() const {
  // 0 is also a valid index, so the result has a meaning only together with FTransparent.
  return FGraphicControl ? FGraphicControl->GetTransparentIndex() : 0;
}

void TGIFSubImage::CountColorUsage(TGIFUsageArray& Usage) {
  // Adds to the counts already present, so several frames can be summed in one array.
  for (uint8_t p : FPixels) ++Usage[p].Count;
  // The transparent entry stays, drawn or not.
  if (FTransparent) ++Usage[TransparentIndex()].Count;
}

void TGIFSubImage::RemapColors(const TGIFColorRemap& Map) {
  for (uint8_t& p : FPixels) p = Map[p];
  // The transparent index has to move with the pixels, or transparent ones would turn visible. It
  // is written directly, because SetTransparentIndex checks it against the current table and could
  // store 0 instead.
  for (int i = 0; i < FExtensions->ItemCount(); ++i)
    if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(FExtensions->ExtensionAt(i)))
      control->FBlock[4] = Map[control->FBlock[4]];
  ReleaseBitmap();
  ReleaseMask();
}

// ---- Palette and caches ----

HPALETTE TGIFSubImage::FramePalette() {
  // Order of preference: the bitmap's own palette, the one already made, the fixed palette while
  // the picture dithers, then one from the local table. A frame without a local table returns the
  // picture's palette without storing it here, so it remains the picture's.
  if (FBitmap)
    if (HPALETTE own = FBitmap->GetPalette()) return own;
  if (FPalette) return FPalette.Get();
  TGIFImage* image = Picture();
  if (image && image->DithersNow()) {
    FPalette.Reset(CreateWeb216Palette());
    return FPalette.Get();
  }
  if (FColorMap->GetCount() == 0) return image ? image->GetPalette() : nullptr;
  FPalette.Reset(FColorMap->MakePalette());
  return FPalette.Get();
}

void TGIFSubImage::SetFramePalette(HPALETTE Value) {
  // Without this return the Reset below would let go of the very handle that is being set.
  if (Value == FPalette.Get()) return;
  FPalette.Reset();
  // A bitmap made with another palette is dropped, and the picture is told so that it can be drawn
  // again.
  if (FBitmap && FBitmap->GetPalette() != Value) {
    ReleaseBitmap();
    if (TGIFImage* image = Picture()) {
      image->SetPaletteModified(true);
      image->Changed(image);
    }
  }
  FPalette.Reset(Value);
}

void TGIFSubImage::ReleaseBitmap() { FBitmap.reset(); }

void TGIFSubImage::ReleaseMask() {
  FMask.Reset();
  FNeedMask = true;
}

// ---- Streams ----

void TGIFSubImage::PrepareFields() {
  if (FColorMap->GetCount() == 0) {
    // Without a local table its flag (0x80), the sort flag (0x20) and the three size bits are
    // cleared; the interlace bit (0x40) is among those kept.
    FDescriptor.PackedFields &= 0x58;
  } else {
    // The size field holds the bits per pixel less one: 4 bits store 3, which LoadFromStream turns
    // back into 2 << 3 = 16 entries.
    FDescriptor.PackedFields =
        uint8_t(0x80 | (FColorMap->GetSorted() ? 0x20 : 0) | ((FColorMap->BitsPerPixel() - 1) & 7));
  }
}

void TGIFSubImage::SaveToStream(TStream& Stream) {
  FExtensions->SaveToStream(Stream);
  // A frame without pixels consists of its extensions alone; LoadFromStream accepts such a frame.
  if (IsEmpty()) return;
  // Must come before the descriptor is written, because the packed fields announce whether a table
  // follows and how long it is.
  PrepareFields();
  uint8_t bytes[10];
  bytes[0] = FDescriptor.Separator;
  PutWord(bytes + 1, FDescriptor.Left);
  PutWord(bytes + 3, FDescriptor.Top);
  PutWord(bytes + 5, FDescriptor.Width);
  PutWord(bytes + 7, FDescriptor.Height);
  bytes[9] = FDescriptor.PackedFields;
  Stream.WriteBuffer(bytes, sizeof bytes);
  FColorMap->WriteTable(Stream);
  WritePixelData(Stream);
}

void TGIFSubImage::LoadFromStream(TStream& Stream) {
  ClearFrame();
  FExtensions->LoadFromStream(Stream, this);
  uint8_t next;
  if (Stream.Read(&next, 1) != 1) return;
  // Only a look ahead: the byte is either the descriptor's separator, read again below, or belongs
  // to the frame list, which skips zeros and ends at the trailer.
  Stream.Seek(-1, soCurrent);
  if (next == 0x3B || next == 0) return;  // extensions only
  uint8_t bytes[10];
  ReadGIFBytes(Stream, bytes, sizeof bytes);
  FDescriptor = {bytes[0], GetWord(bytes + 1), GetWord(bytes + 3), GetWord(bytes + 5), GetWord(bytes + 7), bytes[9]};
  // A frame with a zero width or height takes the whole size of the picture, or stays at 0 without
  // one.
  if (FDescriptor.Width == 0 || FDescriptor.Height == 0) {
    TGIFImage* image = Picture();
    FDescriptor.Width = image ? uint16_t(image->GetWidth()) : 0;
    FDescriptor.Height = image ? uint16_t(image->GetHeight()) : 0;
    ReportWarning(1, "Image exceeds Logical Screen size");
  }
  // The low three bits give the table size: 0 means 2 entries and 7 means 256.
  if (FDescriptor.PackedFields & 0x80) FColorMap->ReadTable(Stream, 2 << (FDescriptor.PackedFields & 7));
  ReadPixelData(Stream);
}

void TGIFSubImage::ReadPixelData(TStream& Stream) {
  AllocatePixels();
  // The span points into FPixels, so the allocation has to come first. The transparent index is
  // known here because the extensions were loaded before the descriptor.
  const TGIFPixelSpan span{FPixels.data(), FDescriptor.Width, FDescriptor.Height, IsInterlaced(),
                           uint8_t(FTransparent ? TransparentIndex() : 0)};
  ReadImageData(Stream, span, [this](const std::string& Text) { ReportWarning(1, Text); });
}

void TGIFSubImage::WritePixelData(TStream& Stream) {
  TGIFImage* image = Picture();
  // These values apply when there is neither a local table nor a picture to ask.
  int bits = 8;
  int32_t colors = 256;
  if (FColorMap->GetCount() > 0) {
    bits = FColorMap->BitsPerPixel();
    colors = FColorMap->GetCount();
  } else if (image) {
    bits = image->GetImageBitsPerPixel();
    // A global table counts as full for its depth: 6 bits give 64 colours.
    colors = int32_t(1) << bits;
  }
  const TGIFCompression compression =
      image && image->PackMethod == PackRunLength ? TGIFCompression::RLE : TGIFCompression::LZW;
  WriteImageData(Stream, compression, bits, colors, FPixels.data(), IsInterlaced(), FDescriptor.Height,
                 FDescriptor.Width);
}

// ---- Copying ----

void TGIFSubImage::Assign(TPersistent* Source) {
  // Clearing the frame below would otherwise destroy the source before it is copied.
  if (Source == this) return;
  if (!Source) {
    ClearFrame();
    return;
  }
  auto* frame = dynamic_cast<TGIFSubImage*>(Source);
  if (!frame) {
    if (auto* picture = dynamic_cast<TPicture*>(Source)) {
      // Calls itself with the graphic inside, so a bitmap held by a picture takes the bitmap
      // branch. A picture without a graphic just empties the frame.
      if (TGraphic* graphic = picture->GetGraphic()) return Assign(graphic);
      ClearFrame();
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
      ImportBitmap(bitmap);
    } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
      ImportGraphic(graphic);
    } else {
      TGIFItem::Assign(Source);
    }
    return;
  }
  ClearFrame();
  if (!frame->IsEmpty()) {
    // The descriptor goes first because AllocatePixels takes the size from it, which makes both
    // buffers equally long for the copy.
    FDescriptor = frame->FDescriptor;
    FTransparent = frame->FTransparent;
    AllocatePixels();
    std::memcpy(FPixels.data(), frame->FPixels.data(), FPixels.size());
    FColorMap->Assign(frame->FColorMap.get());
  }
  // Also for a frame of extensions only, which would otherwise be lost.
  if (frame->FExtensions->ItemCount() > 0) {
    // The extensions are copied by saving and loading them, which creates new objects that belong
    // to this frame and sets its control pointer. The end of the memory stream ends the list, so
    // no trailer is needed.
    TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
    frame->FExtensions->SaveToStream(*stream);
    stream->SetPosition(0);
    FExtensions->LoadFromStream(*stream, this);
  }
  if (frame->FBitmap) {
    FBitmap.reset(NewObject<TBitmap>());
    FBitmap->Assign(frame->FBitmap.get());
  }
}

// ---- Edits ----

void TGIFSubImage::TrimTransparentBorder() {
  if (IsEmpty() || !FTransparent) return;
  // The area a frame restores to the background is its rectangle: trimming would shrink it.
  if (FGraphicControl && FGraphicControl->GetDisposalMethod() == dmBackground) return;
  const uint8_t t = TransparentIndex();
  const int w = FDescriptor.Width, h = FDescriptor.Height;
  // Both ends are included. The columns are tested over the full height first, and the rows then
  // only between the columns that remain.
  auto column = [&](int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y)
      if (FPixels[size_t(y) * w + x] != t) return false;
    return true;
  };
  auto row = [&](int y, int left, int right) {
    for (int x = left; x <= right; ++x)
      if (FPixels[size_t(y) * w + x] != t) return false;
    return true;
  };
  // In a 10 by 8 frame whose visible pixels span columns 3 to 5 and rows 2 to 4, these end at 3,
  // 5, 2 and 4, leaving 3 by 3 pixels.
  int left = 0, right = w - 1, top = 0, bottom = h - 1;
  while (left <= right && column(left, top, bottom)) ++left;
  while (left <= right && column(right, top, bottom)) --right;
  // If every column was transparent, left has passed right and there is nothing for the rows to
  // test.
  if (left <= right) {
    while (top <= bottom && row(top, left, right)) ++top;
    while (top <= bottom && row(bottom, left, right)) --bottom;
  }
  if (left > right || top > bottom) {
    // All transparent: one transparent pixel keeps the frame and its extensions (its
    // delay, its disposal, a loop extension).
    left = right = top = bottom = 0;
  }
  const int newWidth = right - left + 1, newHeight = bottom - top + 1;
  // A separate buffer, because the rows are still read from the old one with the old width.
  std::vector<uint8_t> pixels(size_t(newWidth) * newHeight);
  for (int y = 0; y < newHeight; ++y)
    std::memcpy(pixels.data() + size_t(y) * newWidth, FPixels.data() + size_t(top + y) * w + left, size_t(newWidth));
  FPixels = std::move(pixels);
  // The position moves by what was cut at the left and top, so the remaining pixels stay at the
  // same place in the picture.
  FDescriptor.Left = uint16_t(FDescriptor.Left + left);
  FDescriptor.Top = uint16_t(FDescriptor.Top + top);
  FDescriptor.Width = uint16_t(newWidth);
  FDescriptor.Height = uint16_t(newHeight);
  ReleaseBitmap();
  ReleaseMask();
}

void TGIFSubImage::HideUnchangedPixels(TGIFSubImage* Previous) {
  if (IsEmpty() || !Previous || Previous->IsEmpty()) return;
  // After either of these disposal methods the previous frame's pixels are no longer on the screen
  // when this frame is drawn, so there is nothing to show through.
  if (const TGIFGraphicControlExtension* control = Previous->FGraphicControl)
    if (control->GetDisposalMethod() == dmBackground || control->GetDisposalMethod() == dmPrevious) return;
  const TRect a = FrameRect(), b = Previous->FrameRect();
  const TRect overlap{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
  if (overlap.left >= overlap.right || overlap.top >= overlap.bottom) return;

  TGIFImage* image = Picture();
  const bool wasTransparent = FTransparent;
  const bool local = FColorMap->GetCount() > 0;
  if (!wasTransparent) {
    // A frame that is not yet transparent may need a new table entry. With 256 entries there is no
    // room, and without any table there is nothing to add to.
    const int count = local ? FColorMap->GetCount() : image ? image->GetGlobalColorMap()->GetCount() : 0;
    if (count >= 256 || (!local && count == 0)) return;
  }
  bool haveTarget = wasTransparent;
  uint8_t target = wasTransparent ? TransparentIndex() : 0;
  const bool previousTransparent = Previous->FTransparent;
  const uint8_t previousIndex = Previous->TransparentIndex();
  // The tables are read here before any entry is added to them.
  const TGIFColorMap* mine = EffectiveColorMap();
  const TGIFColorMap* theirs = Previous->EffectiveColorMap();

  // With one shared table equal indexes are enough; otherwise the colours behind them are
  // compared. An index past the end of its table matches nothing.
  auto sameColor = [&](uint8_t p, uint8_t q) {
    if (mine == theirs && p == q) return true;
    if (p >= mine->GetCount() || q >= theirs->GetCount()) return false;
    const TGIFColor& c = mine->Data()[p];
    const TGIFColor& d = theirs->Data()[q];
    return c.Red == d.Red && c.Green == d.Green && c.Blue == d.Blue;
  };
  auto obtainTarget = [&]() -> uint8_t {
    if (!local && image) {
      // Another frame's transparent index would do, unless this frame shows that colour.
      for (int i = 0; i < image->GetImages()->ItemCount(); ++i) {
        TGIFSubImage* other = image->GetImages()->FrameAt(i);
        // A frame with its own table is passed over, since its transparent index means nothing in
        // the global table. Only the first suitable frame is tried; if its index is in use here, a
        // new entry is added.
        if (other == this || !other->FTransparent || other->FColorMap->GetCount() > 0) continue;
        const uint8_t candidate = other->TransparentIndex();
        if (std::find(FPixels.begin(), FPixels.end(), candidate) == FPixels.end()) return candidate;
        break;
      }
      // The colour does not matter, because this entry is only used as the transparent index.
      return uint8_t(image->GetGlobalColorMap()->AppendColor(clBlack));
    }
    return uint8_t(FColorMap->AppendColor(clBlack));
  };

  for (int y = overlap.top; y < overlap.bottom; ++y)
    for (int x = overlap.left; x < overlap.right; ++x) {
      // x and y are picture coordinates, so each frame's own corner is subtracted: with a frame at
      // left 10, x = 12 is its column 2.
      uint8_t& p = FPixels[size_t(y - a.top) * FDescriptor.Width + (x - a.left)];
      const uint8_t q = Previous->FPixels[size_t(y - b.top) * Previous->FDescriptor.Width + (x - b.left)];
      if (haveTarget && p == target) continue;
      // A transparent pixel shows something older than the previous frame, so its colour says
      // nothing about what is on the screen.
      if (previousTransparent && q == previousIndex) continue;
      if (!sameColor(p, q)) continue;
      // The target is obtained at the first match, so a frame without one adds no entry to a
      // table.
      if (!haveTarget) {
        target = obtainTarget();
        haveTarget = true;
      }
      p = target;
    }

  if (!wasTransparent && haveTarget) {
    TGIFGraphicControlExtension* control = FGraphicControl;
    if (!control) {
      // The constructor registers the extension as the frame's control, and the list then holds it
      // for saving.
      control = NewObject<TGIFGraphicControlExtension>(this);
      FExtensions->AppendItem(control);
    }
    control->SetTransparentFlag(true);
    // Set after the entry was appended; before that the index would be past the table and be
    // replaced by 0.
    control->SetTransparentIndex(target);
  }
  ReleaseBitmap();
  ReleaseMask();
}

// ---- The frame list ----

namespace {
// The next byte that is not 0; false at the end of the stream.
bool ReadNonZero(TStream& Stream, uint8_t& Value) {
  // Zero bytes between blocks are skipped instead of being reported as an unknown block.
  do {
    if (!ReadGIFByte(Stream, Value)) return false;
  } while (Value == 0);
  return true;
}
}  // namespace

void TGIFImageList::LoadFromStream(TStream& Stream, TObject* Parent) {
  auto* image = dynamic_cast<TGIFImage*>(Parent);
  if (!image) throw EInvalidCast("Invalid class typecast");
  uint8_t b;
  if (!ReadNonZero(Stream, b)) return;
  while (b != 0x3B) {
    // The frame reads its first block from the beginning, so the byte is put back.
    Stream.Seek(-1, soCurrent);
    if (b != 0x21 && b != 0x2C) {
      ReportWarning(1, "Unknown GIF block type");
      return;  // the trailer check reads the byte again
    }
    // The frame joins the list only after it has loaded. If loading throws, it is deleted and the
    // frames before it stay.
    TOwned<TGIFSubImage> frame(NewObject<TGIFSubImage>(static_cast<IGIFImage*>(image)));
    frame->LoadFromStream(Stream);
    AppendItem(frame.release());
    const int64_t size = Stream.GetSize();
    // A size of 0 would divide by zero and reports 0 percent instead.
    const int64_t percent = size > 0 ? Stream.GetPosition() * 100 / size : 0;
    image->Progress(this, psRunning, uint8_t(std::clamp<int64_t>(percent, 0, 100)), false, TRect{}, "Loading...");
    if (!ReadNonZero(Stream, b)) return;
  }
  // The trailer is left in the stream for the caller.
  Stream.Seek(-1, soCurrent);
}

void TGIFImageList::SaveToStream(TStream& Stream) {
  auto* image = dynamic_cast<TGIFImage*>(GetImage());
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    FrameAt(i)->SaveToStream(Stream);
    // Inside the loop count is at least 1, so the division is valid. Three frames report 33, 66
    // and 100.
    if (image) image->Progress(this, psRunning, uint8_t((i + 1) * 100 / count), false, TRect{}, "Saving...");
  }
}
