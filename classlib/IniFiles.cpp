/*
 * Reads and writes typed values in an INI file through the Windows profile functions, passing them
 * the stored file name on each call. Integers and booleans are layered on the string reads and
 * writes, and the key and section listings share one helper. No values are kept here, so each read
 * asks the system again.
 */
#include "IniFiles.h"

#include <windows.h>


#include "SysUtils.h"

IMPLEMENT_CLASS(TIniFile, TObject)

namespace {

// A double-NUL-terminated list of names, read with a buffer that grows until it fits.
std::vector<std::string> ReadNameList(const char* Section, const std::string& File) {
  std::vector<char> buffer(4096);
  for (;;) {
    const DWORD n = GetPrivateProfileStringA(Section, nullptr, nullptr, buffer.data(), DWORD(buffer.size()),
                                             File.c_str());
    // With a null section or key a cut-off list returns the buffer size less two, so 4094 from the
    // first 4096 bytes means another round with 8192.
    if (n + 2 < buffer.size()) {
      std::vector<std::string> names;
      for (const char* p = buffer.data(); p < buffer.data() + n && *p; p += names.back().size() + 1)
        names.emplace_back(p);
      return names;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Def) {
  std::vector<char> buffer(2048);
  for (;;) {
    const DWORD n = GetPrivateProfileStringA(Section.c_str(), Ident.c_str(), Def.c_str(), buffer.data(),
                                             DWORD(buffer.size()), FFileName.c_str());
    // A cut-off value returns the size less one: 2047 from 2048 bytes doubles the buffer. A value
    // of exactly 2047 characters takes the extra round too.
    if (n + 1 < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

// A null Value removes the key, and a null Ident removes the whole section, which is how
// EraseSection uses it.
void TIniFile::Write(const char* Section, const char* Ident, const char* Value) {
  if (!WritePrivateProfileStringA(Section, Ident, Value, FFileName.c_str()))
    throw EIniFileException("Unable to write to " + FFileName);
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  Write(Section.c_str(), Ident.c_str(), Value.c_str());
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Def) {
  return StrToIntDef(ReadString(Section, Ident, ""), Def);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Def) {
  return ReadInteger(Section, Ident, Def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) {
  return ReadNameList(Section.c_str(), FFileName);
}

std::vector<std::string> TIniFile::ReadSections() { return ReadNameList(nullptr, FFileName); }

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& Section) {
  std::vector<std::string> lines;
  for (const std::string& key : ReadSection(Section)) lines.push_back(key + "=" + ReadString(Section, key, ""));
  return lines;
}

// Judged by its keys, so a section header with nothing under it counts as absent.
bool TIniFile::SectionExists(const std::string& Section) { return !ReadSection(Section).empty(); }

// Looks at key names only, so a key with an empty value still exists.
bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
  for (const std::string& key : ReadSection(Section))
    if (SameText(key, Ident)) return true;
  return false;
}

void TIniFile::EraseSection(const std::string& Section) { Write(Section.c_str(), nullptr, nullptr); }

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  WritePrivateProfileStringA(Section.c_str(), Ident.c_str(), nullptr, FFileName.c_str());
}

void TIniFile::UpdateFile() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, FFileName.c_str()); }
