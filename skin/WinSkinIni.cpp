/*
 * Loading turns the INI text into trimmed lines and records where each section line stands, once
 * in file order and once in a map keyed by its lower-case text. A look-up takes the section's
 * place from the map and scans forward until the next section line. The stored places count kept
 * lines, not lines of the file. Integers are read as strings first and converted afterwards.
 */
#include "WinSkinIni.h"

#include "classlib/Lists.h"
#include "classlib/Streams.h"
#include "classlib/SysUtils.h"

IMPLEMENT_CLASS(TQuickIni, TObject)

namespace {

bool IsSectionLine(const std::string& Line) { return Line.size() >= 2 && Line.front() == '[' && Line.back() == ']'; }

}  // namespace

void TQuickIni::LoadFromStream(TStream& Stream) {
  FLines.clear();
  FSections.clear();
  FSectionIndex.clear();
  // A stream at or past its end counts as empty; a negative size must not reach the cast below.
  const int64_t size = Stream.GetSize() - Stream.GetPosition();
  std::string text(size_t(size > 0 ? size : 0), '\0');
  // Cuts the text to the bytes really read when the stream delivers fewer.
  if (!text.empty()) text.resize(size_t(Stream.Read(text.data(), int32_t(text.size()))));
  if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  size_t start = 0;
  // The last line may lack a line end: end is then the text's size, and start moves one past it,
  // which ends the loop. CR LF yields one extra empty line, dropped below.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (IsSectionLine(line)) {
      const int index = int(FLines.size());
      // The section line itself is pushed last, so index is where it will stand.
      FSections.emplace_back(line, index);
      FSectionIndex.emplace(LowerCase(line), index);
    }
    FLines.push_back(std::move(line));
  }
}

int TQuickIni::FindSection(const std::string& Name) const {
  auto it = FSectionIndex.find(LowerCase("[" + Name + "]"));
  return it == FSectionIndex.end() ? -1 : it->second;
}

std::string TQuickIni::ReadString(const std::string& Section, const std::string& Key, const std::string& Def) const {
  const int first = FindSection(Section);
  if (first < 0) return Def;
  const std::string wanted = LowerCase(Key);
  for (size_t i = size_t(first) + 1; i < FLines.size() && !IsSectionLine(FLines[i]); ++i) {
    const std::string& line = FLines[i];
    const size_t eq = line.find('=');
    // A line without "=" can match only an empty key; its value is empty, so the default comes
    // back.
    if (eq == std::string::npos) {
      if (!wanted.empty()) continue;
    } else if (LowerCase(Trim(std::string_view(line).substr(0, eq))) != wanted) {
      continue;
    }
    std::string value = eq == std::string::npos ? std::string() : Trim(std::string_view(line).substr(eq + 1));
    return value.empty() ? Def : value;
  }
  return Def;
}

int TQuickIni::ReadInteger(const std::string& Section, const std::string& Key, int Def) const {
  std::string s = ReadString(Section, Key, "");
  // "0x1F" becomes "$1F", the hexadecimal form that StrToIntDef reads.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
  return StrToIntDef(s, Def);
}

void TQuickIni::ReadSections(TStrings* List) const {
  List->BeginUpdate();
  List->Clear();
  // A name that occurs twice in the file is listed twice.
  for (const auto& section : FSections) List->Add(Trim(section.first.substr(1, section.first.size() - 2)));
  List->EndUpdate();
}
