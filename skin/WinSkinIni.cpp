#include "WinSkinIni.h"

#include "classlib/Lists.h"
#include "classlib/Streams.h"
#include "classlib/SysUtils.h"

IMPLEMENT_CLASS(TQuickIni, TObject)

namespace {

bool IsSectionLine(const std::string& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

}  // namespace

void TQuickIni::LoadFromStream(TStream& stream) {
  FLines.clear();
  FSections.clear();
  FSectionIndex.clear();
  const int64_t size = stream.GetSize() - stream.GetPosition();
  std::string text(size_t(size > 0 ? size : 0), '\0');
  if (!text.empty()) text.resize(size_t(stream.Read(text.data(), int32_t(text.size()))));
  if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (IsSectionLine(line)) {
      const int index = int(FLines.size());
      FSections.emplace_back(line, index);
      FSectionIndex.emplace(LowerCase(line), index);
    }
    FLines.push_back(std::move(line));
  }
}

int TQuickIni::FindSection(const std::string& name) const {
  auto it = FSectionIndex.find(LowerCase("[" + name + "]"));
  return it == FSectionIndex.end() ? -1 : it->second;
}

std::string TQuickIni::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  const int first = FindSection(section);
  if (first < 0) return def;
  const std::string wanted = LowerCase(key);
  for (size_t i = size_t(first) + 1; i < FLines.size() && !IsSectionLine(FLines[i]); ++i) {
    const std::string& line = FLines[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      if (!wanted.empty()) continue;
    } else if (LowerCase(Trim(std::string_view(line).substr(0, eq))) != wanted) {
      continue;
    }
    std::string value = eq == std::string::npos ? std::string() : Trim(std::string_view(line).substr(eq + 1));
    return value.empty() ? def : value;
  }
  return def;
}

int TQuickIni::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::string s = ReadString(section, key, "");
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
  return StrToIntDef(s, def);
}

void TQuickIni::ReadSections(TStrings* list) const {
  list->BeginUpdate();
  list->Clear();
  for (const auto& section : FSections) list->Add(Trim(section.first.substr(1, section.first.size() - 2)));
  list->EndUpdate();
}
