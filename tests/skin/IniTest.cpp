// The skin's INI reader.
#include <gtest/gtest.h>

#include <string>

#include "SkinFixtures.h"
#include "classlib/Lists.h"
#include "skin/WinSkinIni.h"

using namespace skinfixtures;

namespace {

// Loads INI text from memory into a TQuickIni and checks what its lookups return for awkward
// input. Each test writes its text as a literal, passes it through a stream, as LoadFromStream
// reads only from one, and then asks for strings, integers or sections. The default given to a
// read differs from the stored values, so a result shows whether the key was found.
TOwned<TQuickIni> IniOf(const std::string& text) {
  TOwned<TQuickIni> ini(NewObject<TQuickIni>());
  auto stream = StreamOf(std::vector<uint8_t>(text.begin(), text.end()));
  ini->LoadFromStream(*stream);
  return ini;
}

}  // namespace

TEST(QuickIni, LooksUpKeysOfASectionAsTheSkinWritesThem) {
  // The text mixes all three line ends: CRLF, LF alone and, from Hex to Huge, CR alone. Each must
  // end a line.
  const auto ini = IniOf(
      "; a comment\r\n"
      "[Colours]\r\n"
      "  Key = Value  \r\n"
      "key=later\r\n"
      "Empty=\n"
      "empty=ignored\n"
      "Hex=0x1F\rBare=0x\rDollar=$1F\rHuge=1234567890123456789012345678901234567890\r"
      ";Hidden=1\r\n"
      "[ Title ]\r\n"
      "Text=spaced\r\n"
      "[Other]\r\n"
      "Key=other\r\n"
      "[colours]\r\n"
      "Second=1\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } strings[] = {
      {"Colours", "KEY", "Value"},        // the first of equal keys, trimmed
      {"COLOURS", "key", "Value"},        // sections in any case
      {"Colours", "Empty", "dflt"},       // empty value: the default, the later line unread
      {"Colours", "Hidden", "dflt"},      // a comment
      {"Colours", "Text", "dflt"},        // the next section ends the scan
      {"Title", "Text", "dflt"},          // blanks inside the brackets count
      {" Title ", "Text", "spaced"},
      {"Colours", "Second", "dflt"},      // a repeated section: the first is used
      {"Missing", "Key", "dflt"},
  };
  for (const Case& c : strings) EXPECT_EQ(ini->ReadString(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;

  struct IntCase {
    const char* key;
    int expected;
  } integers[] = {{"Hex", 31}, {"Bare", -7}, {"Dollar", 31}, {"Huge", -7}, {"Key", -7}, {"Missing", -7}};
  // Both 0x1F and $1F are 31. A prefix without digits, a number too large, plain text and a
  // missing key all give the default -7.
  for (const IntCase& c : integers) EXPECT_EQ(ini->ReadInteger("Colours", c.key, -7), c.expected) << c.key;

  TOwned<TStringList> sections(NewObject<TStringList>());
  ini->ReadSections(sections.get());
  // Names come in file order, repeats included. Title is listed without its blanks, although
  // ReadString needs them to find it.
  EXPECT_EQ(sections->GetCommaText(), "Colours,Title,Other,colours");
  // Counted from 0 with the two comment lines left out: [Colours] is 0, its eight keys are 1 to 8,
  // [ Title ] is 9 and Text 10.
  EXPECT_EQ(ini->FindSection("Other"), 11) << "the index among the kept lines";
}

TEST(QuickIni, ANulEndsTheTextAndReadingStartsAtTheStreamPosition) {
  // The NUL is added as a character because a literal would end at it when made into a string.
  const std::string text = std::string("skipped[A]\nK=1\n") + '\0' + "[B]\nK=2\n";
  TOwned<TQuickIni> ini(NewObject<TQuickIni>());
  auto stream = StreamOf(std::vector<uint8_t>(text.begin(), text.end()));
  // The word "skipped" has seven letters, so reading starts exactly at the bracket of [A].
  stream->Seek(7, soBeginning);
  ini->LoadFromStream(*stream);
  EXPECT_EQ(ini->ReadInteger("A", "K", 0), 1);
  EXPECT_EQ(ini->FindSection("B"), -1);
  EXPECT_EQ(IniOf("")->ReadString("A", "K", "d"), "d");
}
