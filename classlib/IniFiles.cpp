#include "IniFiles.h"

#include <windows.h>

#include <cstdint>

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

bool ParseInteger(std::string text, int& value) {
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.erase(0, 1);
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    magnitude = magnitude * base + digit;
    if (magnitude > 0xFFFFFFFFll) return false;
  }
  if (base == 10) {
    const long long v = negative ? -magnitude : magnitude;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int(v);
  } else {
    // Hexadecimal spells the 32-bit pattern.
    value = int(int32_t(uint32_t(magnitude)));
    if (negative) value = -value;
  }
  return true;
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) {
  std::vector<char> buffer(2048);
  for (;;) {
    const DWORD n = GetPrivateProfileStringA(section.c_str(), ident.c_str(), def.c_str(), buffer.data(),
                                             DWORD(buffer.size()), fileName_.c_str());
    if (n + 1 < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

void TIniFile::Write(const char* section, const char* ident, const char* value) {
  if (!WritePrivateProfileStringA(section, ident, value, fileName_.c_str()))
    throw EIniFileException("Unable to write to " + fileName_);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  Write(section.c_str(), ident.c_str(), value.c_str());
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) {
  int value;
  return ParseInteger(ReadString(section, ident, ""), value) ? value : def;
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
  return ReadNameList(section.c_str(), fileName_);
}

std::vector<std::string> TIniFile::ReadSections() { return ReadNameList(nullptr, fileName_); }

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
  WritePrivateProfileStringA(section.c_str(), ident.c_str(), nullptr, fileName_.c_str());
}

void TIniFile::UpdateFile() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName_.c_str()); }
