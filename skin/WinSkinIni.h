// The skin's INI text, parsed once into its kept lines and an index of its sections so
// that each look-up scans only its own section.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "classlib/Object.h"

class TStream;
class TStrings;

class TQuickIni : public TObject {
  DECLARE_CLASS(TQuickIni, TObject)

  // Reads the stream from its position to its end. Lines end at CR or LF; a NUL ends
  // the text. Lines are trimmed; empty ones and those starting with ";" are dropped.
  void LoadFromStream(TStream& Stream);

  // The index of the line "[name]" (any case, blanks inside the brackets count), or -1.
  int FindSection(const std::string& Name) const;
  // The value of the section's first line whose key is key (any case); default when
  // that value is empty or there is no such line.
  std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Def) const;
  // Decimal, or hexadecimal after "$" or "0x"; default when the value is no number.
  int ReadInteger(const std::string& Section, const std::string& Key, int Def) const;
  // The section names without brackets, in file order.
  void ReadSections(TStrings* List) const;

 private:
  std::vector<std::string> FLines;
  // Section lines in file order with their line index; the first of equal names wins.
  std::vector<std::pair<std::string, int>> FSections;
  std::unordered_map<std::string, int> FSectionIndex;  // lower-case "[name]" -> line
};
