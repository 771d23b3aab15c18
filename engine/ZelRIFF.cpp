/*
 * Keeps the descriptive texts and clipboard items of a wave file in memory and writes them out as
 * RIFF chunks. Parse only records where each known text lies in the LIST INFO body it takes over;
 * Text reads it from there unless SetText has replaced or cleared it. WriteInfoChunk and
 * WriteDispChunks send the current values through WriteChunk, which takes care of sizes and
 * padding. An item's index in ZelInfoIds is also its index in TZelInfoList::Items, and the two
 * must stay in step.
 */
#include "ZelRIFF.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "engine/ZelDIB.h"

// The position in this table is the index that Text and SetText take, and WriteInfoChunk writes in
// this order. An entry added here needs ZelInfoIdCount raised as well.
const TZelInfoId ZelInfoIds[ZelInfoIdCount] = {
    {mmioFOURCC('I', 'A', 'R', 'L'), "Archival Location", "Indicates where the subject of the file is archived."},
    {mmioFOURCC('I', 'A', 'R', 'T'), "Artist", "Lists the artist of the original subject of the file."},
    {mmioFOURCC('I', 'C', 'M', 'S'), "Commissioned",
     "Lists the name of the person or organization that commissioned the subject of the file."},
    {mmioFOURCC('I', 'C', 'M', 'T'), "Comments", "Provides general comments about the file or the subject of the file."},
    {mmioFOURCC('I', 'C', 'O', 'P'), "Copyright", "Records the copyright information for the file."},
    {mmioFOURCC('I', 'C', 'R', 'D'), "Creation date", "Specifies the date the subject of the file was created."},
    {mmioFOURCC('I', 'C', 'R', 'P'), "Cropped", "Describes whether an image has been cropped and, if so, how."},
    {mmioFOURCC('I', 'D', 'I', 'M'), "Dimensions", "Specifies the size of the original subject of the file."},
    {mmioFOURCC('I', 'D', 'P', 'I'), "Dots Per Inch",
     "Stores the dots per inch setting of the digitizer used to produce the file."},
    {mmioFOURCC('I', 'E', 'N', 'G'), "Engineer", "Stores the name of the engineer who worked on the file."},
    {mmioFOURCC('I', 'G', 'N', 'R'), "Genre", "Describes the original work, such as landscape, portrait or still life."},
    {mmioFOURCC('I', 'K', 'E', 'Y'), "Keywords", "Provides a list of keywords that refer to the file or its subject."},
    {mmioFOURCC('I', 'L', 'G', 'T'), "Lightness",
     "Describes the changes in lightness settings on the digitizer required to produce the file."},
    {mmioFOURCC('I', 'M', 'E', 'D'), "Medium",
     "Describes the original subject of the file, such as computer image, drawing or lithograph."},
    {mmioFOURCC('I', 'N', 'A', 'M'), "Name", "Stores the title of the subject of the file."},
    {mmioFOURCC('I', 'P', 'L', 'T'), "Palette Setting",
     "Specifies the number of colors requested when digitizing an image."},
    {mmioFOURCC('I', 'P', 'R', 'D'), "Product",
     "Specifies the name of the title the file was originally intended for."},
    {mmioFOURCC('I', 'S', 'B', 'J'), "Subject", "Describes the contents of the file."},
    {mmioFOURCC('I', 'S', 'F', 'T'), "Software", "Identifies the name of the software package used to create the file."},
    {mmioFOURCC('I', 'S', 'H', 'P'), "Sharpness",
     "Identifies the changes in sharpness for the digitizer required to produce the file."},
    {mmioFOURCC('I', 'S', 'R', 'C'), "Source",
     "Identifies the name of the person or organization who supplied the original subject of the file."},
    {mmioFOURCC('I', 'S', 'R', 'F'), "Source Form", "Identifies the original form of the material that was digitized."},
    {mmioFOURCC('I', 'T', 'C', 'H'), "Technician", "Identifies the technician who digitized the subject of the file."},
};

int FindInfoId(FOURCC Id) {
  for (int i = 0; i < ZelInfoIdCount; ++i)
    if (ZelInfoIds[i].Id == Id) return i;
  return -1;
}

namespace {

uint32_t ReadLE32(const char* P) {
  uint32_t v;
  std::memcpy(&v, P, 4);
  return v;
}

bool WriteAll(HMMIO Handle, const void* Data, LONG Bytes) {
  return Bytes == 0 || mmioWrite(Handle, static_cast<const char*>(Data), Bytes) == Bytes;
}

// A chunk of id holding the given pieces, padded to an even size.
bool WriteChunk(HMMIO Handle, FOURCC Id, std::initializer_list<std::pair<const void*, LONG>> Pieces) {
  MMCKINFO ck{};
  ck.ckid = Id;
  if (mmioCreateChunk(Handle, &ck, 0) != MMSYSERR_NOERROR) return false;
  for (const auto& piece : Pieces)
    if (!WriteAll(Handle, piece.first, piece.second)) return false;
  // The size was unknown at creation, so mmioAscend goes back to write it and adds a zero byte
  // after odd data: a 7-byte body takes 8 bytes in the file, with 7 as its size.
  return mmioAscend(Handle, &ck, 0) == MMSYSERR_NOERROR;
}

// The text of a DISP text item: up to its zero byte (added when missing).
std::string DispText(const std::vector<uint8_t>& Data) {
  const auto* p = reinterpret_cast<const char*>(Data.data());
  return std::string(p, strnlen(p, Data.size()));
}

}  // namespace

TZelInfoList::TZelInfoList() {
  for (int i = 0; i < ZelInfoIdCount; ++i) Items[size_t(i)].IdIndex = uint16_t(i);
}

void TZelInfoList::Parse(std::vector<char> NewBody) {
  Body = std::move(NewBody);
  const size_t size = Body.size();
  // Only sub-chunks that lie wholly inside the body count; the walk stops at the first
  // that does not.
  for (size_t pos = 0; pos + 8 <= size;) {
    const uint32_t length = ReadLE32(&Body[pos + 4]);
    // The loop condition guarantees that size - pos - 8 is not negative, and subtracting here
    // avoids the overflow that adding length to pos could bring.
    if (length > size - pos - 8) break;
    const int index = FindInfoId(ReadLE32(&Body[pos]));
    // The first of several sub-chunks with one id wins. Offset 0 can mean none because a text
    // starts at 8 at the earliest.
    if (index >= 0 && Items[size_t(index)].Offset == 0) {
      Items[size_t(index)].Offset = uint32_t(pos + 8);
      Items[size_t(index)].Length = length;
    }
    // Sub-chunks start on even offsets: a text of 5 bytes at position 0 puts the next header at 8
    // + 5 + 1 = 14.
    pos += 8 + size_t(length) + (length & 1);
  }
}

std::string TZelInfoList::Text(int IdIndex) const {
  if (IdIndex < 0 || IdIndex >= ZelInfoIdCount) return std::string();
  const TZelInfoItem& item = Items[size_t(IdIndex)];
  switch (item.State) {
    case isSet: return item.Text;
    case isCleared: return std::string();
    case isFromFile: break;
  }
  if (item.Offset == 0) return std::string();
  const char* text = Body.data() + item.Offset;
  // The length bounds the scan, so a text without a zero byte does not run into the next
  // sub-chunk.
  return std::string(text, strnlen(text, item.Length));
}

void TZelInfoList::SetText(int IdIndex, const std::string& Value) {
  // The comparison uses the effective text, so setting what the file already says leaves the item
  // in state isFromFile.
  if (IdIndex < 0 || IdIndex >= ZelInfoIdCount || Text(IdIndex) == Value) return;
  TZelInfoItem& item = Items[size_t(IdIndex)];
  if (Value.empty()) {
    // A separate state is needed because the file's text remains in Body and would show again
    // under isFromFile.
    item.State = isCleared;
    item.Text.clear();
  } else {
    item.State = isSet;
    item.Text = Value;
  }
}

bool TZelInfoList::HasText() const {
  for (int i = 0; i < ZelInfoIdCount; ++i)
    if (!Text(i).empty()) return true;
  return false;
}

// The pointer goes into Items, so a Set that adds an item can invalidate it.
const TZelDispItem* TZelDispList::Find(uint32_t Format) const {
  for (const TZelDispItem& item : Items)
    if (item.Format == Format) return &item;
  return nullptr;
}

void TZelDispList::Set(uint32_t Format, std::vector<uint8_t> Data) {
  for (TZelDispItem& item : Items) {
    if (item.Format == Format) {
      item.SetData = std::move(Data);
      // The flag, not the vector's size, makes SetData count, so empty data can replace what the
      // file held.
      item.HasSetData = true;
      item.State = 1;
      return;
    }
  }
  TZelDispItem item;
  item.Format = Format;
  item.State = 1;
  item.SetData = std::move(Data);
  item.HasSetData = true;
  Items.push_back(std::move(item));
}

const BITMAPINFOHEADER* TZelDispList::DIB() const {
  const TZelDispItem* item = Find(CF_DIB);
  if (!item || !IsValidPackedDIB(item->Data().data(), item->Data().size())) return nullptr;
  // Points into the item's own bytes, so it is lost when Set replaces them.
  return reinterpret_cast<const BITMAPINFOHEADER*>(item->Data().data());
}

bool WriteDispChunks(HMMIO Handle, const TZelDispList& List) {
  const FOURCC disp = mmioFOURCC('D', 'I', 'S', 'P');
  for (const TZelDispItem& item : List.Items) {
    const std::vector<uint8_t>& data = item.Data();
    bool ok = true;
    if (item.Format == CF_TEXT) {
      const std::string text = DispText(data);
      // Format and text go out as two pieces of one chunk: the text ab gives 4 + 3 = 7 bytes, its
      // zero byte included.
      ok = WriteChunk(Handle, disp, {{&item.Format, 4}, {text.c_str(), LONG(text.size() + 1)}});
    } else if (item.Format == CF_DIB) {
      // A sane DIB is written with its own size; anything else as it came, never more.
      const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(data.data());
      const LONG size = IsValidPackedDIB(data.data(), data.size()) ? LONG(PackedDIBSize(dib)) : LONG(data.size());
      ok = WriteChunk(Handle, disp, {{&item.Format, 4}, {data.data(), size}});
    }
    if (!ok) return false;
  }
  return true;
}

bool WriteInfoChunk(HMMIO Handle, const TZelInfoList& List) {
  if (!List.HasText()) return true;
  MMCKINFO list{};
  list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
  if (mmioCreateChunk(Handle, &list, MMIO_CREATELIST) != MMSYSERR_NOERROR) return false;
  for (int i = 0; i < ZelInfoIdCount; ++i) {
    const std::string text = List.Text(i);
    if (text.empty()) continue;
    if (!WriteChunk(Handle, ZelInfoIds[i].Id, {{text.c_str(), LONG(text.size() + 1)}})) return false;
  }
  // Ascending last lets the list's size cover the sub-chunks written inside it. Sub-chunks of Body
  // with ids outside the table are not carried over.
  return mmioAscend(Handle, &list, 0) == MMSYSERR_NOERROR;
}
