/*
 * Unpacks a skin archive into memory and serves its files by name. LoadFromStream decodes the
 * image, checks its header and builds parallel lists of names, offsets and sizes over one block of
 * bodies. The extract methods search the names and copy the matching body. A failed load leaves
 * the reader empty.
 */
#include "SkinRead.h"

#include "classlib/Application.h"
#include "classlib/Streams.h"
#include "classlib/SysUtils.h"
#include "skin/WinConvert.h"

IMPLEMENT_CLASS(TSkinReader, TObject)

namespace {

// The bytes are combined in little-endian order; the last one is widened to unsigned before the
// shift so that it cannot run into a sign bit.
uint32_t ReadLE32(const uint8_t* P) { return P[0] | P[1] << 8 | P[2] << 16 | uint32_t(P[3]) << 24; }

}  // namespace

TSkinReader::TSkinReader() : FNames(NewObject<TStringList>()) {}

TSkinReader::~TSkinReader() = default;

void TSkinReader::Clear() {
  FNames->Clear();
  FSizes.clear();
  FOffsets.clear();
  FData.clear();
  FVersion = 0;
  FNameListLength = 0;
}

void TSkinReader::Decompress(TStream& Source, TStream& Target) {
  uint8_t sizeBytes[4];
  if (Source.Read(sizeBytes, 4) != 4) throw ElzhException("LZH : The archive has no size");
  TLZH lzh;
  lzh.Decode(
      ReadLE32(sizeBytes), [&Target](const uint8_t* Buffer, int32_t Count) { Target.WriteBuffer(Buffer, Count); },
      [&Source](uint8_t* Buffer, int32_t Count) { return Source.Read(Buffer, Count); });
}

bool TSkinReader::LoadFromStream(TStream& Archive) {
  // Clearing first means that each early return below leaves no files from an earlier load.
  Clear();
  TOwned<TMemoryStream> image(NewObject<TMemoryStream>());
  try {
    Decompress(Archive, *image);
  } catch (const ElzhException&) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(image->GetMemory());
  const uint64_t size = uint64_t(image->GetSize());
  // The header takes 16 bytes, of which the version at 0 and the name list's length at 4 are read
  // here.
  if (size < 16) return false;
  const int32_t version = int32_t(ReadLE32(bytes));
  if (version != SkinVersion) {
    ShowMessageBox("This is Older Skin File\rPlease update to new version !",
                   Application ? Application->GetTitle() : std::string(), MB_OK);
    return false;
  }
  // Every length and size is checked against what the image holds before it is used.
  const int32_t nameLength = int32_t(ReadLE32(bytes + 4));
  if (nameLength < 0 || 16 + uint64_t(nameLength) > size) return false;
  // Names are stored in lower case, which is what lets ExtractFile ignore case.
  FNames->SetText(LowerCase(std::string_view(reinterpret_cast<const char*>(bytes + 16), size_t(nameLength))));
  const uint64_t count = uint64_t(FNames->GetCount());
  // The size table has four bytes per name: 20 bytes of names holding three entries put the bodies
  // at 16 + 20 + 12 = 48.
  const uint64_t dataStart = 16 + uint64_t(nameLength) + 4 * count;
  if (dataStart > size) {
    Clear();
    return false;
  }
  uint64_t offset = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const int32_t fileSize = int32_t(ReadLE32(bytes + 16 + nameLength + 4 * i));
    // The sum is 64-bit, so large sizes cannot wrap past the check, and dataStart is already known
    // not to exceed size.
    if (fileSize < 0 || offset + uint64_t(fileSize) > size - dataStart) {
      Clear();
      return false;
    }
    FOffsets.push_back(uint32_t(offset));
    FSizes.push_back(uint32_t(fileSize));
    offset += uint64_t(fileSize);
  }
  FData.assign(bytes + dataStart, bytes + size);
  FVersion = version;
  FNameListLength = nameLength;
  return true;
}

void TSkinReader::CopyFile(int Index, TStream& Target) {
  // The offset and size were checked during loading; Index itself must be valid.
  if (FSizes[Index] > 0) Target.WriteBuffer(FData.data() + FOffsets[Index], int32_t(FSizes[Index]));
  Target.Seek(0, soBeginning);
}

void TSkinReader::ExtractFile(const std::string& Name, TStream& Target) {
  Target.SetSize(0);
  Target.Seek(0, soBeginning);
  const std::string wanted = LowerCase(Name);
  // With duplicate names the first one wins.
  for (int i = 0; i < FNames->GetCount(); ++i) {
    if (FNames->GetStrings(i) == wanted) {
      CopyFile(i, Target);
      return;
    }
  }
}

void TSkinReader::ExtractFileByPart(const std::string& Part, TStream& Target, std::string& FoundName) {
  Target.SetSize(0);
  Target.Seek(0, soBeginning);
  for (int i = 0; i < FNames->GetCount(); ++i) {
    if (FNames->GetStrings(i).find(Part) != std::string::npos) {
      CopyFile(i, Target);
      FoundName = FNames->GetStrings(i);
      return;
    }
  }
}
