#include "IniFiles.h"

#include <windows.h>


#include "SysUtils.h"

IMPLEMENT_CLASS(TIniFile, TObject)

namespace {

// A double-NUL-terminated list of names, read with a buffer that grows until it fits.
std::vector<std::string> ReadNameList(const char* section, const std::string& file) {
  std::vector<char> buffer(4096);
  for (;;) {
    const DWORD n = GetPrivateProfileStringA(section, nullptr, nullptr, buffer.data(), DWORD(buffer.size()),
                                             file.c_str());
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

std::string TIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) {
  std::vector<char> buffer(2048);
  for (;;) {
    const DWORD n = GetPrivateProfileStringA(section.c_str(), ident.c_str(), def.c_str(), buffer.data(),
                                             DWORD(buffer.size()), FFileName.c_str());
    if (n + 1 < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

void TIniFile::Write(const char* section, const char* ident, const char* value) {
  if (!WritePrivateProfileStringA(section, ident, value, FFileName.c_str()))
    throw EIniFileException("Unable to write to " + FFileName);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  Write(section.c_str(), ident.c_str(), value.c_str());
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) {
  return StrToIntDef(ReadString(section, ident, ""), def);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, std::to_string(value));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) {
  return ReadNameList(section.c_str(), FFileName);
}

std::vector<std::string> TIniFile::ReadSections() { return ReadNameList(nullptr, FFileName); }

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& section) {
  std::vector<std::string> lines;
  for (const std::string& key : ReadSection(section)) lines.push_back(key + "=" + ReadString(section, key, ""));
  return lines;
}

bool TIniFile::SectionExists(const std::string& section) { return !ReadSection(section).empty(); }

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) {
  for (const std::string& key : ReadSection(section))
    if (SameText(key, ident)) return true;
  return false;
}

void TIniFile::EraseSection(const std::string& section) { Write(section.c_str(), nullptr, nullptr); }

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  WritePrivateProfileStringA(section.c_str(), ident.c_str(), nullptr, FFileName.c_str());
}

void TIniFile::UpdateFile() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, FFileName.c_str()); }
