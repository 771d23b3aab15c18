/*
 * Keeps an ordered list of owned bitmaps, reads and writes it as a binary stream, and gives the
 * controls that show one entry their common base. List edits go through Changing and Changed, both
 * silent while FUpdateCount is above zero, so nested edits inside Batch end in one pair of
 * reports. Changed tells FObservers first and OnChange second; a control's observer answers by
 * repainting. SaveToStream sends each picture out plain or through WriteCompressed and
 * LZRWCompress block by block, and ReadStream goes the opposite way, passing each picture through
 * CheckBmp before a bitmap loads it.
 */
#include "ZelBmpLst.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

#include "classlib/Exceptions.h"
#include "engine/ZelUtils.h"

namespace {

const char* const kInvalidStream = "Invalid BitmapList stream";

// Format errors found here end in this one exception; noreturn lets the checks below carry on
// without a return after the call.
[[noreturn]] void Invalid() { throw EStreamError(kInvalidStream); }

const TEnumType BitmapHandleTypeType{"TBitmapHandleType", {"bmDIB", "bmDDB"}};

// Integers are stored in the machine's own byte order, without swapping, so WriteInt and ReadInt
// must stay a matching pair.
int32_t ReadInt(TStream& Stream) {
  int32_t v = 0;
  Stream.ReadBuffer(&v, 4);
  return v;
}

void WriteInt(TStream& Stream, int32_t Value) { Stream.WriteBuffer(&Value, 4); }

// Runs Work between BeginUpdate and EndUpdate, ending the bracket also on an exception.
template <class F>
void Batch(TZelBitmapList* List, F&& Work) {
  // Stands outside the try: BeginUpdate raises the count only after OnChanging has run, so an
  // exception from that handler leaves no bracket to close.
  List->BeginUpdate();
  try {
    Work();
  } catch (...) {
    List->EndUpdate();
    throw;
  }
  // Also outside the try, since EndUpdate may throw from a change handler after it has lowered the
  // count; catching that would lower it twice.
  List->EndUpdate();
}

// A BMP file of Size bytes whose headers describe no more pixels than it holds.
void CheckBmp(const uint8_t* Data, int64_t Size) {
  // 14 bytes of file header plus the 12 of the smallest info header. The size is tested first, so
  // Data is not read when the record is empty.
  if (Size < 14 + 12 || Data[0] != 'B' || Data[1] != 'M') Invalid();
  uint32_t offset, infoSize;
  std::memcpy(&offset, Data + 10, 4);
  std::memcpy(&infoSize, Data + 14, 4);
  int64_t width, height;
  uint16_t bits;
  // The 12-byte header has unsigned 16-bit sizes, the longer ones signed 32-bit sizes at other
  // offsets. The fields are copied out with memcpy because they need not be aligned.
  if (infoSize == 12) {
    uint16_t w, h;
    std::memcpy(&w, Data + 18, 2);
    std::memcpy(&h, Data + 20, 2);
    std::memcpy(&bits, Data + 24, 2);
    width = w, height = h;
  } else {
    if (infoSize < 40 || 14 + int64_t(infoSize) > Size) Invalid();
    int32_t w, h;
    uint32_t compression;
    std::memcpy(&w, Data + 18, 4);
    std::memcpy(&h, Data + 22, 4);
    std::memcpy(&bits, Data + 28, 2);
    std::memcpy(&compression, Data + 30, 4);
    // A negative height marks a picture stored top row first. It is negated in 64 bits because the
    // smallest 32-bit value has no positive counterpart.
    width = w, height = h < 0 ? -int64_t(h) : h;
    // Run-length pictures are shorter than their pixels: only their offset is checked.
    if (compression == BI_RLE8 || compression == BI_RLE4) {
      if (offset > Size) Invalid();
      return;
    }
  }
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) Invalid();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Invalid();
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes. The product with the height can pass 32 bits, hence int64_t.
  const int64_t stride = ((width * bits + 31) / 32) * 4;
  if (offset > Size || stride * height > Size - int64_t(offset)) Invalid();
}

}  // namespace

// ---- LZRW1-KH -------------------------------------------------------------------------
uint32_t LZRWCompress(const uint8_t* Source, uint8_t* Dest, uint32_t Size) {
  std::unique_ptr<int16_t[]> table;
  try {
    table.reset(new int16_t[4096]);
  } catch (const std::bad_alloc&) {
    throw EInvalidPointer("LZRW Error!");
  }
  // Filling with 0xFF makes each entry -1, the mark for a slot without a position.
  std::memset(table.get(), 0xFF, 4096 * sizeof(int16_t));
  Dest[0] = 0x40;
  uint32_t slot = 1, out = 3, items = 0, x = 0;
  uint16_t control = 0;
  auto byteAt = [&](uint32_t i) -> uint32_t { return i < Size ? Source[i] : 0; };
  // One pass writes at most 6 bytes, a 2-byte control word and a 4-byte run, and starts with out
  // no greater than Size. That is why Dest needs Size + 6 bytes. Leaving with out above Size means
  // the block is going to be stored.
  while (x < Size && out <= Size) {
    if (items == 16) {
      Dest[slot] = uint8_t(control >> 8);
      Dest[slot + 1] = uint8_t(control);
      // The control word's place is reserved before its items are written and filled in once they
      // are known; slot remembers where.
      slot = out;
      out += 2;
      items = 0;
      control = 0;
    }
    uint32_t run = 1;
    while (run < 4095 && x + run < Size && Source[x + run] == Source[x]) ++run;
    uint16_t bit;
    // A run is written as a zero byte, run - 16 in two bytes, and the value. The cap of 4095 keeps
    // run - 16 at 4079 (0x0FEF) or less, so the top 12 bits of the item are zero, which the reader
    // takes as distance 0 and thus as a run.
    if (run >= 16) {
      Dest[out++] = 0;
      Dest[out++] = uint8_t((run - 16) >> 8);
      Dest[out++] = uint8_t((run - 16) & 0xFF);
      Dest[out++] = Source[x];
      x += run;
      bit = 1;
    } else {
      const uint32_t key = ((((((byteAt(x) << 4) ^ byteAt(x + 1)) << 4) ^ byteAt(x + 2)) * 40543u) >> 4) & 0xFFF;
      // Positions are kept in 16 signed bits, as the format's writer does: beyond 32767
      // they turn negative and are never a candidate.
      const int32_t p = table[key];
      uint32_t length = 0;
      // The distance must fit in 12 bits. It cannot be 0, which would read as a run, because the
      // slot is read before the current position is put into it.
      if (p != -1 && int32_t(x) - p < 4096) {
        while (length < 18 && x + length < Size && Source[x + length] == Source[uint32_t(p) + length]) ++length;
      }
      table[key] = int16_t(x);
      if (length >= 3) {
        // 12 bits of distance and 4 of length - 3, so lengths 3 to 18. Distance 5 and length 7
        // give 5 * 16 + 4 = 0x0054; the reader gets 0x54 >> 4 = 5 and 4 + 3 = 7 back.
        const uint32_t v = ((x - uint32_t(p)) << 4) + (length - 3);
        Dest[out++] = uint8_t(v >> 8);
        Dest[out++] = uint8_t(v);
        x += length;
        bit = 1;
      } else {
        Dest[out++] = Source[x++];
        bit = 0;
      }
    }
    control = uint16_t((control << 1) | bit);
    ++items;
  }
  // Moves the last group's bits to the top, since the reader tests bit 15 first. With 3 items the
  // word is shifted by 13.
  control = uint16_t(control << (16 - items));
  Dest[slot] = uint8_t(control >> 8);
  Dest[slot + 1] = uint8_t(control);
  // Four different bytes would need 3 + 4 = 7 bytes, so they are stored in 5. An empty source also
  // lands here and gives the single byte 0x80.
  if (out > Size) {
    Dest[0] = 0x80;
    std::memcpy(Dest + 1, Source, Size);
    return Size + 1;
  }
  return out;
}

uint32_t LZRWDecompress(const uint8_t* Source, uint8_t* Dest, uint32_t Size, uint32_t Capacity) {
  if (Size == 0) Invalid();
  // A first byte other than 0x80 is taken as a compressed block; 0x40 itself is not required.
  if (Source[0] == 0x80) {
    if (Size - 1 > Capacity) Invalid();
    std::memcpy(Dest, Source + 1, Size - 1);
    return Size - 1;
  }
  if (Size < 3) Invalid();
  uint32_t pos = 3, out = 0, pending = 16;
  uint16_t control = uint16_t((Source[1] << 8) | Source[2]);
  while (pos < Size) {
    if (pending == 0) {
      if (pos + 2 > Size) Invalid();
      control = uint16_t((Source[pos] << 8) | Source[pos + 1]);
      pos += 2;
      pending = 16;
      // A control word with no items after it is accepted as the end of the block.
      if (pos == Size) break;
    }
    if (control & 0x8000) {
      if (pos + 2 > Size) Invalid();
      const uint32_t distance = (uint32_t(Source[pos]) << 4) | (Source[pos + 1] >> 4);
      if (distance == 0) {
        if (pos + 4 > Size) Invalid();
        const uint32_t count = ((uint32_t(Source[pos + 1]) << 8) | Source[pos + 2]) + 16;
        // Written as a subtraction so that it cannot wrap: out never exceeds Capacity.
        if (count > Capacity - out) Invalid();
        std::memset(Dest + out, Source[pos + 3], count);
        out += count;
        pos += 4;
      } else {
        const uint32_t length = (Source[pos + 1] & 0x0F) + 3;
        if (distance > out || length > Capacity - out) Invalid();
        // Must go byte by byte, because source and target may overlap. Distance 1 and length 5
        // repeats the last byte five times, reading bytes this loop has just written.
        for (uint32_t i = 0; i < length; ++i, ++out) Dest[out] = Dest[out - distance];
        pos += 2;
      }
    } else {
      if (out >= Capacity) Invalid();
      Dest[out++] = Source[pos++];
    }
    control = uint16_t(control << 1);
    --pending;
  }
  return out;
}

// ---- TZelBitmapList -----------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelBitmapList, TZelNonVisualComponent)

std::vector<TPropInfo> TZelBitmapList::PublishedProps() {
  using L = TZelBitmapList;
  // The pictures are not among these properties; DefineProperties stores them as binary data.
  return {published::Bool<L>("Compressed", &L::GetCompressed, &L::SetCompressed),
          published::Enum<L>("HandleType", &L::GetHandleType, &L::SetHandleType, BitmapHandleTypeType),
          published::Event<L>("OnChange", &L::OnChange),
          published::Event<L>("OnChanging", &L::OnChanging),
          published::Event<L>("OnEncode", &L::OnEncode),
          published::Event<L>("OnDecode", &L::OnDecode),
          published::Event<L>("OnBmpLoaded", &L::OnBmpLoaded)};
}

TZelBitmapList::TZelBitmapList(TComponent* AOwner)
    : TZelNonVisualComponent(AOwner), FObservers(NewObject<TZelObservable>()) {}

TZelBitmapList::~TZelBitmapList() {
  // The event handlers are dropped before Clear, whose reports would otherwise reach them from a
  // list that is being destroyed. FObservers has to live until Clear is done.
  OnChange = nullptr;
  OnChanging = nullptr;
  // The bound controls are still told.
  Clear();
  FObservers.reset();
}

// Limit is inclusive: Count() - 1 for an existing entry, Count() for an insertion. For an empty
// list the first is -1, so no index passes.
void TZelBitmapList::CheckIndex(int32_t Index, int32_t Limit) const {
  if (Index < 0 || Index > Limit) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

TBitmap* TZelBitmapList::GetBitmap(int32_t Index) {
  CheckIndex(Index, Count() - 1);
  TBitmap* b = FItems[size_t(Index)];
  // Raising the count mutes BitmapChange should the switch make the bitmap report a change. The
  // pointer returned stays the list's property and is good until the entry is deleted.
  ++FUpdateCount;
  try {
    b->SetHandleType(FHandleType);
  } catch (...) {
    --FUpdateCount;
    throw;
  }
  --FUpdateCount;
  return b;
}

void TZelBitmapList::SetBitmap(int32_t Index, TBitmap* Bitmap) {
  CheckIndex(Index, Count() - 1);
  // Must come before the count is raised, or Changing would stay silent. The bitmap's own reports
  // are then muted and one Changed follows; if the copy throws, there is no Changed.
  Changing();
  ++FUpdateCount;
  try {
    if (Bitmap) FItems[size_t(Index)]->Assign(Bitmap);
    else FItems[size_t(Index)]->SetSize(0, 0);
  } catch (...) {
    --FUpdateCount;
    throw;
  }
  --FUpdateCount;
  Changed();
}

int32_t TZelBitmapList::Add(TBitmap* Bitmap) {
  const int32_t index = Count();
  Insert(index, Bitmap);
  return index;
}

void TZelBitmapList::Insert(int32_t Index, TBitmap* Bitmap) {
  CheckIndex(Index, Count());
  // The copy is made before Adopt reports anything, so a copy that fails leaves list and listeners
  // untouched.
  TOwned<TBitmap> copy(NewObject<TBitmap>());
  if (Bitmap) copy->Assign(Bitmap);
  Adopt(Index, std::move(copy));
}

void TZelBitmapList::Adopt(int32_t Index, TOwned<TBitmap> Bitmap) {
  CheckIndex(Index, Count());
  Changing();
  Bitmap->OnChange = [this](TObject* Sender) { BitmapChange(Sender); };
  // The pointer goes in before ownership is released: if the vector cannot grow, the TOwned still
  // holds the bitmap and frees it.
  FItems.insert(FItems.begin() + Index, Bitmap.get());
  Bitmap.release();
  Changed();
}

void TZelBitmapList::Delete(int32_t Index) {
  CheckIndex(Index, Count() - 1);
  Changing();
  TBitmap* b = FItems[size_t(Index)];
  FItems.erase(FItems.begin() + Index);
  // The hook captures this list, so it is cut before the bitmap is freed. Changed comes last, when
  // observers see the shorter list.
  b->OnChange = nullptr;
  b->Free();
  Changed();
}

void TZelBitmapList::Clear() {
  Batch(this, [&] {
    // Backwards, so that the indexes still to be visited do not shift.
    for (int32_t i = Count() - 1; i >= 0; --i) Delete(i);
  });
}

void TZelBitmapList::AddList(TZelBitmapList* Source) {
  if (!Source) return;
  // The count is taken first: adding a list to itself doubles it once.
  const int32_t n = Source->Count();
  Batch(this, [&] {
    for (int32_t i = 0; i < n; ++i) Add(Source->GetBitmap(i));
  });
}

void TZelBitmapList::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* list = dynamic_cast<TZelBitmapList*>(Source)) {
    // Has to precede Clear, which would empty the source as well. Besides the pictures only
    // FCompressed is taken over; handle type, events and observers stay as they are.
    if (list == this) return;
    Batch(this, [&] {
      Clear();
      AddList(list);
      FCompressed = list->FCompressed;
    });
    return;
  }
  inherited::Assign(Source);
}

void TZelBitmapList::BeginUpdate() {
  // Reports first and counts second, because Changing is silent at a nonzero count. Only the
  // outermost bracket reports.
  if (FUpdateCount == 0) DoChange(true);
  ++FUpdateCount;
}

void TZelBitmapList::EndUpdate() {
  // A surplus call is ignored, so the count does not go negative.
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) DoChange(false);
}

void TZelBitmapList::DoChange(bool IsChanging) {
  if (IsChanging) Changing();
  else Changed();
}

void TZelBitmapList::Changing() {
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
}

void TZelBitmapList::Changed() {
  if (FUpdateCount != 0) return;
  // Held above zero while listeners run: edits they make to this list do not report again and
  // cannot recurse. Those edits are covered by no further notification.
  ++FUpdateCount;
  try {
    if (FObservers) FObservers->Notify(this);
    if (OnChange) OnChange(this);
  } catch (...) {
    --FUpdateCount;
    throw;
  }
  --FUpdateCount;
}

// Reached when a stored bitmap is drawn on or altered directly. Such a change is reported after
// the fact, without OnChanging.
void TZelBitmapList::BitmapChange(TObject*) { Changed(); }

void TZelBitmapList::AddObserver(TZelObserver* Observer) {
  if (FObservers) FObservers->AddObserver(Observer);
}

void TZelBitmapList::RemoveObserver(TZelObserver* Observer) {
  if (FObservers) FObservers->RemoveObserver(Observer);
}

void TZelBitmapList::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "ListItems", [this](TStream& S) { ReadListItems(S); }, [this](TStream& S) { WriteListItems(S); },
      Count() > 0);
}

void TZelBitmapList::ReadListItems(TStream& Stream) { LoadFromStream(Stream); }
void TZelBitmapList::WriteListItems(TStream& Stream) { SaveToStream(Stream); }

void TZelBitmapList::LoadFromStream(TStream& Stream) { ReadStream(Stream, false); }

// ---- Writing --------------------------------------------------------------------------
void TZelBitmapList::SaveToStream(TStream& Stream) {
  // Layout: 4-byte mark, entry count, then per entry a byte length and its data. Since saving is
  // bracketed like an edit, it also fires OnChanging and OnChange when no outer bracket is open.
  Batch(this, [&] {
    Stream.WriteBuffer(FCompressed ? "ZBMC" : "ZBML", 4);
    WriteInt(Stream, Count());
    for (int32_t i = 0; i < Count(); ++i) {
      TBitmap* b = GetBitmap(i);
      if (FCompressed) {
        // The picture is first saved to memory because WriteCompressed has to know how many bytes
        // to cut into blocks.
        TOwned<TMemoryStream> scratch(NewObject<TMemoryStream>());
        b->SaveToStream(*scratch);
        scratch->SetPosition(0);
        WriteCompressed(*scratch, Stream, scratch->GetSize());
      } else {
        const int64_t p = Stream.GetPosition();
        // The length is unknown until the picture is written, so a zero holds its place and is
        // overwritten afterwards. It leaves out its own 4 bytes. The stream must be seekable.
        WriteInt(Stream, 0);
        b->SaveToStream(Stream);
        const int64_t end = Stream.GetPosition();
        Stream.SetPosition(p);
        WriteInt(Stream, int32_t(end - p - 4));
        Stream.SetPosition(end);
      }
    }
  });
}

// Writes the total length, then for each block a 4-byte length and the block. A picture of 70000
// bytes becomes blocks of 32781, 32781 and 4438 source bytes. The total counts the block lengths
// but not itself, and is filled in at the end.
void TZelBitmapList::WriteCompressed(TStream& Source, TStream& Dest, int64_t Size) {
  const int64_t start = Dest.GetPosition();
  WriteInt(Dest, 0);
  std::vector<uint8_t> in(LZRWBlockSize), out(LZRWOutputArea);
  int64_t total = 0;
  while (Size > 0) {
    const uint32_t n = uint32_t(Size < LZRWBlockSize ? Size : LZRWBlockSize);
    Source.ReadBuffer(in.data(), int32_t(n));
    const uint32_t length = LZRWCompress(in.data(), out.data(), n);
    WriteInt(Dest, int32_t(length));
    // The handler gets the compressed bytes and may change them in place, but not their number:
    // the length is already in the stream. OnDecode has to undo such a change before expansion.
    if (OnEncode) OnEncode(this, reinterpret_cast<char*>(out.data()), length);
    Dest.WriteBuffer(out.data(), int32_t(length));
    total += 4 + length;
    Size -= n;
  }
  const int64_t end = Dest.GetPosition();
  Dest.SetPosition(start);
  WriteInt(Dest, int32_t(total));
  Dest.SetPosition(end);
}

// ---- Reading --------------------------------------------------------------------------
void TZelBitmapList::ReadCompressed(TStream& Source, TMemoryStream& Dest, int64_t RecordEnd) {
  int64_t left = ReadInt(Source);
  // The total is checked against the bytes remaining before it steers the loop.
  if (left < 0 || left > RecordEnd - Source.GetPosition()) Invalid();
  std::vector<uint8_t> in(LZRWInputArea), out(LZRWBlockSize);
  bool shortBlock = false;
  while (left > 0) {
    // The least a block can take is its 4-byte length and one byte.
    if (left < 5) Invalid();
    const int32_t length = ReadInt(Source);
    if (length < 1 || uint32_t(length) > LZRWInputArea || length > left - 4) Invalid();
    Source.ReadBuffer(in.data(), length);
    if (OnDecode) OnDecode(this, reinterpret_cast<char*>(in.data()), uint32_t(length));
    // Only the last block of a picture is shorter than a whole block.
    if (shortBlock) Invalid();
    const uint32_t produced = LZRWDecompress(in.data(), out.data(), uint32_t(length), LZRWBlockSize);
    shortBlock = produced < LZRWBlockSize;
    Dest.WriteBuffer(out.data(), int32_t(produced));
    left -= 4 + length;
  }
}

// With Reload false the list is emptied first. With Reload true existing entries are overwritten
// in place, further pictures are appended and surplus old entries stay. Nothing is rolled back on
// an error: entries taken in before a bad record remain.
void TZelBitmapList::ReadStream(TStream& Stream, bool Reload) {
  Batch(this, [&] {
    if (!Reload) Clear();
    char magic[4];
    Stream.ReadBuffer(magic, 4);
    const bool compressed = std::memcmp(magic, "ZBMC", 4) == 0;
    if (!compressed && std::memcmp(magic, "ZBML", 4) != 0) Invalid();
    const int64_t end = Stream.GetSize();
    const int32_t n = ReadInt(Stream);
    // Every record takes at least its 4-byte length.
    if (n < 0 || int64_t(n) * 4 > end - Stream.GetPosition()) Invalid();
    for (int32_t i = 0; i < n; ++i) {
      TOwned<TMemoryStream> scratch(NewObject<TMemoryStream>());
      if (compressed) {
        ReadCompressed(Stream, *scratch, end);
      } else {
        const int32_t size = ReadInt(Stream);
        // Checked before SetSize, so a wrong length cannot ask for more memory than the stream has
        // bytes left.
        if (size < 0 || size > end - Stream.GetPosition()) Invalid();
        scratch->SetSize(size);
        Stream.ReadBuffer(scratch->GetMemory(), size);
      }
      CheckBmp(static_cast<const uint8_t*>(scratch->GetMemory()), scratch->GetSize());
      scratch->SetPosition(0);
      try {
        if (Reload && i < Count()) {
          FItems[size_t(i)]->LoadFromStream(*scratch);
        } else {
          // Loaded straight into the entry: the same as a copy of a scratch bitmap,
          // without copying every picture once more.
          TOwned<TBitmap> loaded(NewObject<TBitmap>());
          loaded->LoadFromStream(*scratch);
          Adopt(Count(), std::move(loaded));
        }
      } catch (const EStreamError&) {
        throw;
      } catch (const Exception&) {
        Invalid();
      }
      if (OnBmpLoaded) OnBmpLoaded(this, GetBitmap(i));
    }
  });
}

// ---- TZelCustomBitmapListControl ------------------------------------------------------
IMPLEMENT_CLASS(TZelCustomBitmapListControl, TZelGraphicControl)

TZelCustomBitmapListControl::TZelCustomBitmapListControl(TComponent* AOwner)
    : TZelGraphicControl(AOwner), FObserver(NewObject<TZelObserver>()) {
  SetControlStyle(GetControlStyle() - TControlStyle{csOpaque});
  FObserver->OnUpdate = [this](TObject* Sender, TObject* Data) { ObserverUpdate(Sender, Data); };
}

TZelCustomBitmapListControl::~TZelCustomBitmapListControl() {
  if (FBitmapList) {
    // The list would otherwise go on notifying an observer that is about to be freed.
    FBitmapList->RemoveObserver(FObserver.get());
    FBitmapList->RemoveFreeNotification(this);
    FBitmapList = nullptr;
  }
  FObserver.reset();
}

void TZelCustomBitmapListControl::SetBitmapList(TZelBitmapList* Value) {
  // Removing before adding keeps the observer registered once even when the same list is set
  // again.
  if (FBitmapList) FBitmapList->RemoveObserver(FObserver.get());
  FBitmapList = Value;
  if (FBitmapList) {
    FBitmapList->AddObserver(FObserver.get());
    FBitmapList->FreeNotification(this);
  }
  BitmapChanged();
}

void TZelCustomBitmapListControl::SetBitmapIndex(int32_t Value) {
  if (Value == FBitmapIndex) return;
  // Values below -1 become -1. There is no upper check: an index may be set before the list is
  // filled, and HasBitmap decides at each use.
  FBitmapIndex = Value < -1 ? -1 : Value;
  BitmapChanged();
}

bool TZelCustomBitmapListControl::HasBitmap() const {
  return FBitmapList && FBitmapIndex >= 0 && FBitmapIndex < FBitmapList->Count();
}

TBitmap* TZelCustomBitmapListControl::CurrentBitmap() const {
  return HasBitmap() ? FBitmapList->GetBitmap(FBitmapIndex) : nullptr;
}

TColor TZelCustomBitmapListControl::GetDefaultTransparentColor() {
  // An empty picture has no bottom-left pixel: it means automatic, like no picture.
  TBitmap* b = CurrentBitmap();
  return b && !b->GetEmpty() ? ::GetTransparentColor(b) : TransparentMarker;
}

TColor TZelCustomBitmapListControl::GetTransparentColor() {
  if (FTransparentColor == TransparentMarker) return GetDefaultTransparentColor();
  return TColor(ColorToRGB(FTransparentColor));
}

void TZelCustomBitmapListControl::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  // Keeps mode and colour in step: tmAuto goes with the marker, tmFixed with a real colour.
  FTransparentMode = Value == TransparentMarker ? tmAuto : tmFixed;
  FTransparentColor = Value;
  Perform(CM_TRANSPARENTCHANGED, 0, 0);
}

void TZelCustomBitmapListControl::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  // Going to fixed freezes the colour that automatic mode yields at this moment. Without a picture
  // that is the marker itself, so the setter returns early and the mode stays automatic.
  if (Value == tmAuto) SetTransparentColor(TransparentMarker);
  else SetTransparentColor(GetTransparentColor());
}

void TZelCustomBitmapListControl::CMTransparentChanged(TMessage&) { Invalidate(); }

void TZelCustomBitmapListControl::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_TRANSPARENTCHANGED) {
    CMTransparentChanged(Message);
    return;
  }
  inherited::Dispatch(Message);
}

void TZelCustomBitmapListControl::BitmapChanged() {
  if (GetComponentState().Contains(csDesigning)) {
    Refresh();
    return;
  }
  // Drawing needs the parent's window. Before it exists the change is only kept in the fields,
  // which a later paint reads.
  if (GetParent() && GetParent()->HandleAllocated()) {
    Paint();
    Refresh();
  }
}

void TZelCustomBitmapListControl::ObserverUpdate(TObject*, TObject*) { BitmapChanged(); }

HPALETTE TZelCustomBitmapListControl::GetPalette() {
  return HasBitmap() ? CurrentBitmap()->GetPalette() : nullptr;
}

void TZelCustomBitmapListControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Lets go of a list destroyed elsewhere, so that FBitmapList does not dangle.
  if (Operation == opRemove && AComponent == FBitmapList) SetBitmapList(nullptr);
}

std::vector<TPropInfo> BitmapListControlProps() {
  using C = TZelCustomBitmapListControl;
  return {published::Object<C>("BitmapList", &C::GetBitmapList, &C::SetBitmapList),
          published::Int<C>("BitmapIndex", &C::GetBitmapIndex, &C::SetBitmapIndex),
          published::Int<C>("TransparentColor", &C::GetTransparentColor, &C::SetTransparentColor, &ColorIdents()),
          published::Enum<C>("TransparentMode", &C::GetTransparentMode, &C::SetTransparentMode, TransparentModeType),
          published::Int<C>("Tag2", &C::GetTag2, &C::SetTag2)};
}

void RegisterZelBmpLst() { RegisterClass<TZelBitmapList>(); }
