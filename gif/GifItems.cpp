/*
 * Turns the blocks of a GIF stream into objects and back, and keeps colour tables in step with the
 * pixels that index them. Loading a header reads the signature, the descriptor and then, if the
 * packed byte says so, the global table; saving derives that byte from the table first. The colour
 * tables share one storage and one sort, and reach their pixels through the header's picture or
 * through the owning frame. Appending, removing, sorting and assigning end in TableChanged, so
 * that palettes made earlier can be dropped; a bare clear or a read from a stream sends no such
 * notice.
 */
#include "gif/GifItems.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "classlib/GdiHandles.h"

IMPLEMENT_CLASS(TGIFItem, TPersistent)
IMPLEMENT_CLASS(TGIFList, TPersistent)
IMPLEMENT_CLASS(TGIFColorMap, TPersistent)
IMPLEMENT_CLASS(TGIFGlobalColorMap, TGIFColorMap)
IMPLEMENT_CLASS(TGIFLocalColorMap, TGIFColorMap)
IMPLEMENT_CLASS(TGIFHeader, TGIFItem)
IMPLEMENT_CLASS(TGIFTrailer, TGIFItem)

namespace {
constexpr int MaxColors = 256;
// Warnings of the stream items are all of this severity.
constexpr int ItemWarning = 1;
}  // namespace

int BitsForColors(int Count) {
  if (Count <= 0) return 0;
  // Five colours give 3, as 4 is too few and 8 is enough. WriteTable pads to this size and
  // PrepareFields stores it less one, so the table's length in the file agrees with its header.
  int bits = 1;
  while ((1 << bits) < Count) ++bits;
  return bits;
}

void ReadGIFBytes(TStream& Stream, void* Buffer, int32_t Count) {
  // A short read is an error here. TGIFTrailer calls Stream.Read itself because it accepts a
  // stream that has ended.
  if (Stream.Read(Buffer, Count) != Count) throw GIFException("Premature end of data");
}

// Items and lists

void TGIFItem::ReportWarning(int Severity, const std::string& Text) {
  // An item without a picture has nobody to tell, and the warning is dropped.
  if (FImage) FImage->Warning(this, Severity, Text);
}

void TGIFItem::SaveToFileName(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

void TGIFItem::LoadFromFileName(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

TGIFList::TGIFList(IGIFImage* AImage) : FItems(NewObject<TList>()), FImage(AImage) {}

// The list holds bare pointers, so the items must be freed while FItems still exists.
TGIFList::~TGIFList() { ClearItems(); }

void TGIFList::DeleteItem(int Index) {
  TGIFItem* item = ItemAt(Index);
  // The entry leaves the list before its object is freed, so the list never holds a dangling
  // pointer.
  FItems->Delete(Index);
  item->Free();
}

void TGIFList::ClearItems() {
  while (ItemCount() > 0) DeleteItem(0);
}

void TGIFList::ReportWarning(int Severity, const std::string& Text) {
  if (FImage) FImage->Warning(this, Severity, Text);
}

void TGIFList::SaveToStream(TStream& Stream) {
  for (int i = 0; i < ItemCount(); ++i) ItemAt(i)->SaveToStream(Stream);
}

// Colour tables

void TGIFColorMap::ClearTable() {
  FEntries.clear();
  FEntries.shrink_to_fit();
  // Count and capacity must fall together with the vector: Reserve takes FCapacity as the number
  // of entries that really exist. No change notice is sent from here, which leaves it to the
  // callers.
  FCount = 0;
  FCapacity = 0;
  FSorted = false;
}

void TGIFColorMap::Reserve(int N) {
  if (N < FCapacity) return;
  // For N = 17 this is 48 / 32 * 32 = 32, and for 250 it is 256. Entries already present survive
  // the resize, the new ones are black, and FCount stays as it was.
  const int capacity = N <= 16 ? 16 : std::min(MaxColors, (N + 31) / 32 * 32);
  FEntries.resize(size_t(capacity), TGIFColor{0, 0, 0});
  FCapacity = capacity;
}

int TGIFColorMap::AppendColor(TColor Color) {
  if (FCount >= MaxColors) throw GIFException("Color table overflow");
  if (FCount >= FCapacity) Reserve(FCount + 1);
  FEntries[size_t(FCount)] = gif::ColorToRGB(Color);
  const int index = FCount++;
  // The new colour stands last whatever its use, so the table no longer counts as sorted. The flag
  // also decides which way FindColor searches.
  FSorted = false;
  TableChanged();
  return index;
}

// A colour already present costs no entry, so a full table throws only for a colour that is new to
// it.
int TGIFColorMap::AppendColorOnce(TColor Color) {
  const int index = FindColor(Color);
  return index >= 0 ? index : AppendColor(Color);
}

int TGIFColorMap::FindColor(TColor Color) const {
  // Only the three colour bytes take part: the top byte of a TColor, which marks system colours,
  // is ignored.
  const TGIFColor wanted = gif::ColorToRGB(Color);
  auto same = [&](int i) {
    const TGIFColor& entry = FEntries[size_t(i)];
    return entry.Red == wanted.Red && entry.Green == wanted.Green && entry.Blue == wanted.Blue;
  };
  if (FSorted) {
    for (int i = 0; i < FCount; ++i)
      if (same(i)) return i;
  } else {
    for (int i = FCount - 1; i >= 0; --i)
      if (same(i)) return i;
  }
  return -1;
}

void TGIFColorMap::RemoveColor(int Index) {
  if (Index < 0 || Index >= FCount) throw GIFException("Invalid color index");
  // The later entries move down by one while the pixels keep their values. With entry 2 removed, a
  // pixel of value 3 shows what was entry 4, so a caller that wants the same picture has to remap
  // the pixels as well.
  std::copy(FEntries.begin() + Index + 1, FEntries.begin() + FCount, FEntries.begin() + Index);
  --FCount;
  FSorted = false;
  TableChanged();
}

TColor TGIFColorMap::ColorAt(int Index) {
  if (Index < 0 || Index >= FCount) {
    ReportWarning(ItemWarning, "Invalid color index");
    // The fallback to entry 0 needs at least one entry; an empty table therefore warns first and
    // then throws.
    if (FCount == 0) throw GIFException("Color table is empty");
    Index = 0;
  }
  return gif::RGBToColor(FEntries[size_t(Index)]);
}

void TGIFColorMap::ReadPalette(HPALETTE Palette) {
  ClearTable();
  WORD entryCount = 0;
  // For a palette GetObject fills in a single WORD, the number of entries. A null or unreadable
  // palette leaves the table empty.
  if (!Palette || GetObjectA(Palette, sizeof entryCount, &entryCount) == 0) return;
  PALETTEENTRY entries[MaxColors];
  const UINT n = GetPaletteEntries(Palette, 0, std::min<UINT>(entryCount, MaxColors), entries);
  if (n == 0) return;
  Reserve(int(n));
  for (UINT i = 0; i < n; ++i) FEntries[i] = {entries[i].peRed, entries[i].peGreen, entries[i].peBlue};
  FCount = int(n);
  TableChanged();
}

void TGIFColorMap::ReadColorTable(const RGBQUAD* Entries, int N) {
  ClearTable();
  N = std::min(N, MaxColors);
  if (N <= 0) return;
  Reserve(N);
  // An RGBQUAD stores blue first, so the members are assigned by name rather than copied as bytes.
  for (int i = 0; i < N; ++i) FEntries[size_t(i)] = {Entries[i].rgbRed, Entries[i].rgbGreen, Entries[i].rgbBlue};
  FCount = N;
  TableChanged();
}

void TGIFColorMap::ReadDIBColors(HDC DC) {
  ClearTable();
  RGBQUAD entries[MaxColors];
  const UINT n = GetDIBColorTable(DC, 0, MaxColors, entries);
  ReadColorTable(entries, int(n));
  // ReadColorTable returns without a notice when the device context yields no colours; this call
  // covers the table that was just emptied.
  TableChanged();
}

HPALETTE TGIFColorMap::MakePalette() const {
  if (FCount == 0) return nullptr;
  // LOGPALETTE already contains one entry, so the block has room for one more than is filled.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(FCount));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = WORD(FCount);
  for (int i = 0; i < FCount; ++i) {
    const TGIFColor& entry = FEntries[size_t(i)];
    palette->palPalEntry[i] = {entry.Red, entry.Green, entry.Blue, PC_NOCOLLAPSE};
  }
  return CheckGdi(CreatePalette(palette));
}

void TGIFColorMap::WriteTable(TStream& Stream) const {
  if (FCount == 0) return;
  // The vector starts as zeros, which supplies the black padding: 5 entries need 3 bits, so 3 << 3
  // = 24 bytes are written, 15 of them colours.
  std::vector<uint8_t> bytes(size_t(3) << BitsPerPixel(), 0);
  std::memcpy(bytes.data(), FEntries.data(), size_t(FCount) * 3);
  Stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
}

void TGIFColorMap::ReadTable(TStream& Stream, int N) {
  ClearTable();
  N = std::clamp(N, 0, MaxColors);
  Reserve(N);
  ReadGIFBytes(Stream, FEntries.data(), N * 3);
  // The count is set only after the whole read succeeded. If ReadGIFBytes throws, the table still
  // counts as empty.
  FCount = N;
}

void TGIFColorMap::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TGIFColorMap*>(Source);
  if (!other) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this test, assigning a table to itself would clear the source before it is copied.
  if (other == this) return;
  ClearTable();
  FCapacity = other->FCapacity;
  FCount = other->FCount;
  FSorted = other->FSorted;
  FEntries.assign(size_t(FCapacity), TGIFColor{0, 0, 0});
  std::copy_n(other->FEntries.begin(), FCount, FEntries.begin());
  TableChanged();
}

bool TGIFColorMap::SortByUsage() { return SortTable(); }

namespace {
// Sorts by falling use; equal uses keep the order that this partitioning gives.
void SortUsage(TGIFUsageArray& Usage, int Low, int High) {
  int i;
  do {
    i = Low;
    int j = High;
    // The pivot is a value taken from the range itself, so both scans stop at it at the latest on
    // the first pass and need no bounds checks.
    const int32_t pivot = Usage[size_t((Low + High) / 2)].Count;
    do {
      while (Usage[size_t(i)].Count > pivot) ++i;
      while (Usage[size_t(j)].Count < pivot) --j;
      if (i <= j) {
        std::swap(Usage[size_t(i)], Usage[size_t(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (Low < j) SortUsage(Usage, Low, j);
    // Only the left part recurses; the right part is handled by going round the outer loop again.
    Low = i;
  } while (i < High);
}
}  // namespace

// Counts the pixels per entry, orders the counts, then moves pixels and entries by the same
// permutation so the picture looks unchanged. With uses 5, 0 and 9 the order becomes 2, 0, 1:
// pixels of value 2 turn into 0 and those of value 0 into 1, and the table ends with two entries.
bool TGIFColorMap::SortTable() {
  if (FCount <= 1) return false;
  FSorted = true;
  TGIFUsageArray usage{};
  for (int i = 0; i < MaxColors; ++i) usage[size_t(i)] = {0, i};
  CountUsage(usage);
  // Only the first FCount slots are sorted. Pixel values beyond the table may have been counted
  // too, but their slots stay out of the order.
  SortUsage(usage, 0, FCount - 1);

  bool moved = false;
  for (int i = 0; i < FCount; ++i) moved = moved || usage[size_t(i)].Index != i;
  if (!moved) return true;

  // Values past the table's end have no entry to follow; they keep their value.
  TGIFColorRemap map;
  for (int i = 0; i < MaxColors; ++i) map[size_t(i)] = uint8_t(i);
  for (int position = 0; position < FCount; ++position) map[size_t(usage[size_t(position)].Index)] = uint8_t(position);
  RemapPixels(map);

  // The entries are permuted from a copy, since writing in place would overwrite colours that are
  // still to be moved.
  const std::vector<TGIFColor> old(FEntries.begin(), FEntries.begin() + FCount);
  for (int position = 0; position < FCount; ++position)
    FEntries[size_t(position)] = old[size_t(usage[size_t(position)].Index)];
  for (int position = 0; position < FCount; ++position) {
    // Uses fall along the table, so the first unused entry marks the start of the unused tail and
    // the count can simply be cut there.
    if (usage[size_t(position)].Count == 0) {
      FCount = position;
      break;
    }
  }
  TableChanged();
  return true;
}

IGIFImage* TGIFGlobalColorMap::Image() const { return FHeader ? FHeader->GetImage() : nullptr; }

void TGIFGlobalColorMap::ReportWarning(int Severity, const std::string& Text) {
  if (IGIFImage* image = Image()) image->Warning(this, Severity, Text);
}

void TGIFGlobalColorMap::CountUsage(TGIFUsageArray& Usage) {
  if (IGIFImage* image = Image()) image->CountColorUsage(Usage);
}

void TGIFGlobalColorMap::RemapPixels(const TGIFColorRemap& Map) {
  if (IGIFImage* image = Image()) image->RemapColors(Map);
}

bool TGIFGlobalColorMap::SortByUsage() {
  IGIFImage* image = Image();
  // Without frames no pixel is counted, and every entry would look unused and be dropped.
  if (!image || image->GetFrameCount() == 0) return false;
  return SortTable();
}

void TGIFGlobalColorMap::TableChanged() {
  if (IGIFImage* image = Image()) image->ColorMapChanged();
}

void TGIFLocalColorMap::ReportWarning(int Severity, const std::string& Text) {
  if (FFrame && FFrame->GetImage()) FFrame->GetImage()->Warning(this, Severity, Text);
}

void TGIFLocalColorMap::CountUsage(TGIFUsageArray& Usage) {
  if (FPixels) FPixels->CountColorUsage(Usage);
}

void TGIFLocalColorMap::RemapPixels(const TGIFColorRemap& Map) {
  if (FPixels) FPixels->RemapColors(Map);
}

// The table belongs to one frame, so only that frame is told and other frames keep their palettes.
void TGIFLocalColorMap::TableChanged() {
  if (FPixels) FPixels->ColorMapChanged();
}

// Header and trailer

namespace {
constexpr uint8_t TablePresent = 0x80;
constexpr uint8_t TableSorted = 0x08;

void ReadDescriptor(TStream& Stream, TGIFScreenDescriptor& Descriptor) {
  uint8_t bytes[7];
  ReadGIFBytes(Stream, bytes, sizeof bytes);
  // The file stores the low byte first: 0x40 0x01 is 320. Reading bytes also avoids the struct's
  // padding, which makes it larger than the 7 bytes in the stream.
  Descriptor.ScreenWidth = uint16_t(bytes[0] | (bytes[1] << 8));
  Descriptor.ScreenHeight = uint16_t(bytes[2] | (bytes[3] << 8));
  Descriptor.PackedFields = bytes[4];
  Descriptor.BackgroundColorIndex = bytes[5];
  Descriptor.AspectRatio = bytes[6];
}

void WriteDescriptor(TStream& Stream, const TGIFScreenDescriptor& Descriptor) {
  const uint8_t bytes[7] = {uint8_t(Descriptor.ScreenWidth),
                            uint8_t(Descriptor.ScreenWidth >> 8),
                            uint8_t(Descriptor.ScreenHeight),
                            uint8_t(Descriptor.ScreenHeight >> 8),
                            Descriptor.PackedFields,
                            Descriptor.BackgroundColorIndex,
                            Descriptor.AspectRatio};
  Stream.WriteBuffer(bytes, sizeof bytes);
}

bool IsSignature(const char* Bytes) {
  // The cast keeps bytes above 127 from reaching toupper as negative values, for which it is
  // undefined.
  return std::toupper(uint8_t(Bytes[0])) == 'G' && std::toupper(uint8_t(Bytes[1])) == 'I' &&
         std::toupper(uint8_t(Bytes[2])) == 'F';
}
}  // namespace

TGIFHeader::TGIFHeader(IGIFImage* AImage) : TGIFItem(AImage), FColorMap(NewObject<TGIFGlobalColorMap>(this)) {
  // ClearTable sends no change notice, so the picture is not called back while it is still
  // creating its header.
  ClearHeader();
}

TGIFHeader::~TGIFHeader() { FColorMap->Free(); }

void TGIFHeader::ClearHeader() {
  FColorMap->ClearTable();
  FDescriptor = {};
}

void TGIFHeader::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TGIFHeader*>(Source)) {
    if (other == this) return;
    FColorMap->Assign(other->FColorMap);
    FDescriptor = other->FDescriptor;
  } else if (auto* table = dynamic_cast<TGIFColorMap*>(Source)) {
    // A bare colour table brings no screen data, so size, background index and aspect ratio return
    // to zero.
    ClearHeader();
    FColorMap->Assign(table);
  } else {
    TGIFItem::Assign(Source);
  }
}

TGIFVersion TGIFHeader::RequiredVersion() {
  // The sort flag and the aspect ratio came with GIF89a, so using either rules out the older
  // version.
  return FColorMap->GetSorted() || FDescriptor.AspectRatio != 0 ? gv89a : gv87a;
}

// Five unsorted entries without a picture give 0x80 | 2 << 4 | 2 = 0xA2: table present, resolution
// 2, size field 2. LoadFromStream turns that size field back into 2 << 2 = 8 entries, the padded
// length that WriteTable writes.
void TGIFHeader::PrepareFields() {
  IGIFImage* image = GetImage();
  uint8_t packed = 0;
  const bool hasTable = FColorMap->GetCount() > 0;
  if (hasTable) packed |= TablePresent;
  if (hasTable && FColorMap->GetSorted()) packed |= TableSorted;
  packed |= uint8_t(((image ? image->GetImageColorResolution() : ColorResolution()) & 7) << 4);
  const int bits = hasTable ? FColorMap->BitsPerPixel() : (image ? image->GetImageBitsPerPixel() : 0);
  packed |= uint8_t((bits - 1) & 7);
  FDescriptor.PackedFields = packed;
}

void TGIFHeader::SaveToStream(TStream& Stream) {
  const TGIFVersion version = GetImage() ? GetImage()->GetImageVersion() : RequiredVersion();
  // Checked before the first byte goes out, so an unsupported version leaves the stream untouched.
  if (version != gv87a && version != gv89a) throw GIFException("Unsupported GIF version");
  Stream.WriteBuffer(version == gv87a ? "GIF87a" : "GIF89a", 6);
  // Must come before the descriptor is written, and also before the test below, which relies on
  // the fresh table bit.
  PrepareFields();
  WriteDescriptor(Stream, FDescriptor);
  if (FDescriptor.PackedFields & TablePresent) FColorMap->WriteTable(Stream);
}

void TGIFHeader::LoadFromStream(TStream& Stream) {
  const int64_t start = Stream.GetPosition();
  char signature[6];
  ReadGIFBytes(Stream, signature, sizeof signature);
  if (!IsSignature(signature)) {
    // The second try starts 4 bytes after the original position, not after the 6 bytes just read.
    Stream.SetPosition(start + 4);
    ReadGIFBytes(Stream, signature, sizeof signature);
    if (!IsSignature(signature)) throw GIFException("Invalid GIF signature");
  }
  ReadDescriptor(Stream, FDescriptor);
  if (FDescriptor.PackedFields & TablePresent) {
    FColorMap->ReadTable(Stream, 2 << (FDescriptor.PackedFields & 7));
  } else {
    FColorMap->ClearTable();
  }
}

void TGIFTrailer::SaveToStream(TStream& Stream) {
  const uint8_t trailer = ';';
  Stream.WriteBuffer(&trailer, 1);
}

void TGIFTrailer::LoadFromStream(TStream& Stream) {
  uint8_t byte;
  if (Stream.Read(&byte, 1) == 1 && byte != ';') ReportWarning(ItemWarning, "Invalid Image trailer");
}
