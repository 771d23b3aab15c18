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

  explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

  const std::string& GetFileName() const { return FFileName; }

  // Reads give the default for a missing file, section or key; a failed write raises
  // EIniFileException "Unable to write to <file>".
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& def);
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  // Decimal, "$" or "0x" hexadecimal; anything else gives the default.
  int ReadInteger(const std::string& section, const std::string& ident, int def);
  void WriteInteger(const std::string& section, const std::string& ident, int value);
  bool ReadBool(const std::string& section, const std::string& ident, bool def);  // integer <> 0
  void WriteBool(const std::string& section, const std::string& ident, bool value);  // "1" / "0"

  std::vector<std::string> ReadSection(const std::string& section);  // the keys
  std::vector<std::string> ReadSections();
  std::vector<std::string> ReadSectionValues(const std::string& section);  // "key=value"
  bool SectionExists(const std::string& section);
  bool ValueExists(const std::string& section, const std::string& ident);
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& ident);
  // Writes the profile cache to the file.
  void UpdateFile();

 private:
  void Write(const char* section, const char* ident, const char* value);

  std::string FFileName;
};
