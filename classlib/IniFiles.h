// The INI file object over the Windows profile functions. A relative file name is
// looked up where the profile functions look (the Windows folder); the program passes
// full paths.
#pragma once

#include <string>
#include <vector>

#include "Exceptions.h"
#include "Object.h"

DECLARE_EXCEPTION(EIniFileException, Exception);

class TIniFile : public TObject {
  DECLARE_CLASS(TIniFile, TObject)

  explicit TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

  const std::string& GetFileName() const { return FFileName; }

  // Reads give the default for a missing file, section or key; a failed write raises
  // EIniFileException "Unable to write to <file>".
  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Def);
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  // Decimal, "$" or "0x" hexadecimal; anything else gives the default.
  int ReadInteger(const std::string& Section, const std::string& Ident, int Def);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Def);  // integer <> 0
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);  // "1" / "0"

  std::vector<std::string> ReadSection(const std::string& Section);  // the keys
  std::vector<std::string> ReadSections();
  std::vector<std::string> ReadSectionValues(const std::string& Section);  // "key=value"
  bool SectionExists(const std::string& Section);
  bool ValueExists(const std::string& Section, const std::string& Ident);
  void EraseSection(const std::string& Section);
  void DeleteKey(const std::string& Section, const std::string& Ident);
  // Writes the profile cache to the file.
  void UpdateFile();

 private:
  void Write(const char* Section, const char* Ident, const char* Value);

  std::string FFileName;
};
