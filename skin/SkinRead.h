// The skin archive: a 4-byte unpacked size, then an LZHUF stream of an image that
// holds a version, a name list, the sizes of the files and their bodies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Lists.h"
#include "classlib/Object.h"

class TStream;

class TSkinReader : public TObject {
  DECLARE_CLASS(TSkinReader, TObject)
  TSkinReader();
  ~TSkinReader() override;

  static constexpr int32_t SkinVersion = 20000;

  // Decompresses and indexes the archive from the stream's current position. A wrong
  // version shows "This is Older Skin File" (through the replaceable message box); an
  // archive that does not decode or whose header, names or sizes do not fit its data
  // is refused. Either way the answer is false and the reader holds no files.
  bool LoadFromStream(TStream& Archive);

  // Copies the body of the file of that name (any case) into target, which is emptied
  // first and left at position 0; no such file leaves it empty.
  void ExtractFile(const std::string& Name, TStream& Target);
  // The same for the first file whose lower-case name contains part (case-sensitive,
  // so callers pass lower case, such as ".ini"); foundName is set only on success.
  void ExtractFileByPart(const std::string& Part, TStream& Target, std::string& FoundName);

  // Unpacks an archive (its size, then the packed stream) into target; ElzhException
  // when it does not decode.
  static void Decompress(TStream& Source, TStream& Target);

  int GetFileCount() const { return FNames->GetCount(); }
  std::string GetFileName(int Index) const { return FNames->GetStrings(Index); }
  int32_t GetVersion() const { return FVersion; }

 private:
  void Clear();
  void CopyFile(int Index, TStream& Target);

  TOwned<TStringList> FNames;
  std::vector<uint32_t> FSizes;
  std::vector<uint32_t> FOffsets;  // of each body in FData
  std::vector<uint8_t> FData;
  int32_t FVersion = 0;
  int32_t FNameListLength = 0;
};
