// The registry and INI file objects against the real registry and real files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/IniFiles.h"
#include "classlib/Registry.h"

namespace {

// A key of its own under HKCU, removed afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = "Software\\SonarwickTest\\" + std::to_string(GetCurrentProcessId());
    reg.reset(NewObject<TRegistry>());
    // With no key open yet, the path counts from the root key, which the first test shows to be
    // HKEY_CURRENT_USER. The second argument creates the key when it is missing.
    ASSERT_TRUE(reg->OpenKey(base, true));
  }
  void TearDown() override {
    // Closing comes first because names are taken relative to the open key: with base still open,
    // DeleteKey would look for base underneath itself.
    reg->CloseKey();
    reg->DeleteKey(base);  // tests run in parallel: only this process's key
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\SonarwickTest");  // fails while others use it
  }
  // The value as Windows stores it.
  std::vector<BYTE> Raw(const std::string& name, DWORD& type) {
    HKEY key;
    std::vector<BYTE> data(256);
    // The size goes in as the buffer's capacity and comes back as the number of bytes stored, to
    // which the vector is then cut. A value read through here must fit in 256 bytes.
    DWORD size = DWORD(data.size());
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    data.resize(size);
    return data;
  }
  std::string base;
  TOwned<TRegistry> reg;
};

TEST_F(RegistryTest, TypedValuesRoundTripInTheStandardLayouts) {
  EXPECT_EQ(reg->RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg->CurrentPath(), base);
  reg->WriteString("Name", "Sonarwick 1.0");
  reg->WriteInteger("Left", -120);
  reg->WriteBool("Maximized", true);
  reg->WriteFloat("Gain", -6.0206);
  reg->WriteDate("Stamp", 46000.75);
  reg->WriteCurrency("Price", Currency{123456});
  // The zero inside the data shows that binary values are not treated as text and cut short there.
  const BYTE blob[] = {1, 2, 3, 0, 255};
  reg->WriteBinaryData("Blob", blob, sizeof blob);

  EXPECT_EQ(reg->ReadString("Name"), "Sonarwick 1.0");
  EXPECT_EQ(reg->ReadInteger("Left"), -120);
  EXPECT_TRUE(reg->ReadBool("Maximized"));
  EXPECT_DOUBLE_EQ(reg->ReadFloat("Gain"), -6.0206);
  EXPECT_DOUBLE_EQ(reg->ReadDate("Stamp"), 46000.75);
  EXPECT_EQ(reg->ReadCurrency("Price").Scaled, 123456);
  BYTE back[8] = {};
  // The result is the number of bytes stored, 5, and not the 8 that the buffer could take.
  EXPECT_EQ(reg->ReadBinaryData("Blob", back, sizeof back), 5);
  EXPECT_EQ(std::memcmp(back, blob, 5), 0);

  DWORD type;
  // The text has 13 characters, and the stored string includes its closing zero.
  EXPECT_EQ(Raw("Name", type).size(), 14u);
  EXPECT_EQ(type, DWORD(REG_SZ));
  auto b = Raw("Maximized", type);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  // A true value is stored as the 32-bit number 1, lowest byte first.
  EXPECT_EQ(b, (std::vector<BYTE>{1, 0, 0, 0}));
  b = Raw("Gain", type);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  double d;
  // The size is asserted before copying, so memcpy cannot read past the end of a shorter value.
  ASSERT_EQ(b.size(), sizeof d);
  std::memcpy(&d, b.data(), sizeof d);
  // Exact comparison is right here, since the very bytes of the double are expected back without
  // any conversion to text.
  EXPECT_EQ(d, -6.0206);
  b = Raw("Price", type);
  int64_t units;
  ASSERT_EQ(b.size(), sizeof units);
  std::memcpy(&units, b.data(), sizeof units);
  EXPECT_EQ(units, 123456);

  EXPECT_EQ(reg->GetDataType("Name"), rdString);
  EXPECT_EQ(reg->GetDataType("Left"), rdInteger);
  EXPECT_EQ(reg->GetDataType("Gain"), rdBinary);
  EXPECT_EQ(reg->GetDataType("Missing"), rdUnknown);
  EXPECT_EQ(reg->GetDataSize("Left"), 4);
  // A missing value is reported as -1 instead of raising an exception, unlike ReadInteger and
  // ReadCurrency in the next test.
  EXPECT_EQ(reg->GetDataSize("Missing"), -1);
  EXPECT_EQ(reg->GetValueNames().size(), 7u);
  // The value was written as "Left", so this also checks that names ignore case.
  EXPECT_TRUE(reg->ValueExists("left"));
  EXPECT_TRUE(reg->DeleteValue("Left"));
  EXPECT_FALSE(reg->ValueExists("Left"));
  // Deleting a value that is already gone returns false and does not raise.
  EXPECT_FALSE(reg->DeleteValue("Left"));
}

TEST_F(RegistryTest, WrongTypesAndMissingValuesRaise) {
  reg->WriteString("S", "a");
  // "S" takes 2 bytes and fits where an integer is read, while this one does not. Both must end in
  // the same type error, whichever way the read fails.
  reg->WriteString("Long", "a string much longer than four bytes");
  reg->WriteInteger("I", 5);
  reg->WriteFloat("F", 1.5);
  // Six bytes are binary data like a stored double but not eight bytes long, so ReadFloat must
  // check the size as well as the type. The same value is also too long for the 4-byte buffer in
  // the table.
  const BYTE six[6] = {};
  reg->WriteBinaryData("Six", six, 6);
  struct {
    std::function<void()> read;
    const char* message;
  } cases[] = {
      {[&] { reg->ReadInteger("S"); }, "Invalid data type for 'S'"},
      {[&] { reg->ReadInteger("Long"); }, "Invalid data type for 'Long'"},
      {[&] { reg->ReadBool("F"); }, "Invalid data type for 'F'"},
      {[&] { reg->ReadFloat("I"); }, "Invalid data type for 'I'"},
      {[&] { reg->ReadFloat("Six"); }, "Invalid data type for 'Six'"},
      {[&] { reg->ReadString("I"); }, "Invalid data type for 'I'"},
      {[&] { BYTE b[4]; reg->ReadBinaryData("Six", b, 4); }, "Invalid data type for 'Six'"},
      {[&] { reg->ReadInteger("Missing"); }, "Failed to get data for 'Missing'"},
      {[&] { reg->ReadCurrency("Missing"); }, "Failed to get data for 'Missing'"},
  };
  // Only ERegistryException is caught, so an exception of an unrelated type also fails the test.
  for (auto& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (ERegistryException& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  // Strings are the exception to the rule above: a missing one reads as empty text, with no error.
  EXPECT_EQ(reg->ReadString("Missing"), "");

  reg->CloseKey();
  try {
    reg->WriteInteger("Left", 1);
    ADD_FAILURE() << "writing without a key";
  } catch (ERegistryException& e) {
    EXPECT_EQ(e.Message, "Failed to set data for 'Left'");
  }
  ASSERT_TRUE(reg->OpenKeyReadOnly(base));
  EXPECT_EQ(reg->ReadInteger("I"), 5);
  // The value could be read just before through the same key, so it is the read-only access that
  // makes the write raise.
  EXPECT_THROW(reg->WriteInteger("I", 6), ERegistryException);
}

TEST_F(RegistryTest, KeysOpenRelativeToTheCurrentKeyOrFromTheRootWithABackslash) {
  ASSERT_TRUE(reg->OpenKey("Forms\\Main", true));
  EXPECT_EQ(reg->CurrentPath(), base + "\\Forms\\Main");
  reg->WriteInteger("Top", 10);
  // The leading backslash makes the path count from the root. Without it, base would be sought
  // below Forms\Main, and with false nothing would be created.
  ASSERT_TRUE(reg->OpenKey("\\" + base, false));
  EXPECT_EQ(reg->CurrentPath(), base);
  EXPECT_TRUE(reg->KeyExists("Forms\\Main"));
  EXPECT_TRUE(reg->KeyExists("\\" + base + "\\Forms"));
  EXPECT_FALSE(reg->KeyExists("Nothing"));
  EXPECT_FALSE(reg->OpenKey("Nothing", false));
  EXPECT_EQ(reg->CurrentPath(), base);  // a failed open keeps the current key
  EXPECT_TRUE(reg->CreateKey("Tools"));
  EXPECT_TRUE(reg->HasSubKeys());
  auto names = reg->GetKeyNames();
  // The registry promises no order for subkeys, so the names are sorted before comparing. Only
  // direct children are listed, which is why Main does not appear.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Forms", "Tools"}));

  // Deleting takes the whole tree.
  EXPECT_TRUE(reg->DeleteKey("Forms"));
  EXPECT_FALSE(reg->KeyExists("Forms\\Main"));
  EXPECT_FALSE(reg->KeyExists("Forms"));
  // The tree is already gone, and a second deletion reports that by returning false.
  EXPECT_FALSE(reg->DeleteKey("Forms"));

  TOwned<TRegistry> other(NewObject<TRegistry>());
  // This open has to fail for the next line to mean anything, because it leaves the new object
  // without a current key.
  EXPECT_FALSE(other->OpenKey("\\" + base + "\\Forms\\Main", false));
  ASSERT_TRUE(other->OpenKey(base + "\\Tools", false));  // relative to the root: no key open
  other->SetRootKey(HKEY_LOCAL_MACHINE);
  // Changing the root closes the key that was open under the old one.
  EXPECT_EQ(other->CurrentKey(), nullptr);
}

// ---- INI files ------------------------------------------------------------------------

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // GetTempPathA returns a folder ending in a backslash, so the file name can follow directly.
    path = std::string(dir) + "sonarwick_ini_" + std::to_string(GetCurrentProcessId()) + ".ini";
    // A file left by an earlier process with the same id would break the test that begins with a
    // missing file.
    DeleteFileA(path.c_str());
    ini.reset(NewObject<TIniFile>(path));
  }
  void TearDown() override {
    // With all names null, this call makes Windows flush its cached copy of the INI file before
    // the file is deleted.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    DeleteFileA(path.c_str());
  }
  std::string FileText() {
    // Pending writes are pushed to disk first, so the text read is what the file really holds. If
    // there is no file, the result is empty.
    ini->UpdateFile();
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    return text;
  }
  std::string path;
  TOwned<TIniFile> ini;
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndValuesRoundTripInARealFile) {
  EXPECT_EQ(ini->ReadString("Main", "Caption", "none"), "none");
  EXPECT_EQ(ini->ReadInteger("Main", "Left", -1), -1);
  EXPECT_TRUE(ini->ReadBool("Main", "Visible", true));
  EXPECT_TRUE(ini->ReadSections().empty());

  ini->WriteString("Main", "Caption", "Spectrum");
  ini->WriteInteger("Main", "Left", -40);
  ini->WriteBool("Main", "Visible", false);
  ini->WriteBool("Scope", "Grid", true);
  // Section and key are looked up in lower case on purpose, since INI names ignore case. The
  // defaults in this group differ from the values written, so a fallback would be noticed.
  EXPECT_EQ(ini->ReadString("main", "caption", ""), "Spectrum");
  EXPECT_EQ(ini->ReadInteger("Main", "Left", 0), -40);
  EXPECT_FALSE(ini->ReadBool("Main", "Visible", true));
  EXPECT_TRUE(ini->ReadBool("Scope", "Grid", false));

  const std::string text = FileText();
  EXPECT_NE(text.find("[Main]"), std::string::npos);
  EXPECT_NE(text.find("Left=-40"), std::string::npos);
  EXPECT_NE(text.find("Visible=0"), std::string::npos);
  EXPECT_NE(text.find("Grid=1"), std::string::npos);

  // Sections and keys are expected in the order in which they were first written.
  EXPECT_EQ(ini->ReadSections(), (std::vector<std::string>{"Main", "Scope"}));
  EXPECT_EQ(ini->ReadSection("Main"), (std::vector<std::string>{"Caption", "Left", "Visible"}));
  EXPECT_EQ(ini->ReadSectionValues("Main"),
            (std::vector<std::string>{"Caption=Spectrum", "Left=-40", "Visible=0"}));
  EXPECT_TRUE(ini->SectionExists("scope"));
  EXPECT_FALSE(ini->SectionExists("Other"));
  EXPECT_TRUE(ini->ValueExists("Main", "LEFT"));
  EXPECT_FALSE(ini->ValueExists("Main", "Top"));

  ini->DeleteKey("Main", "Left");
  EXPECT_FALSE(ini->ValueExists("Main", "Left"));
  ini->EraseSection("Scope");
  EXPECT_FALSE(ini->SectionExists("Scope"));
  // Reading the file again proves that the section has left the disk as well as the object's
  // answers.
  EXPECT_EQ(FileText().find("Grid"), std::string::npos);
}

TEST_F(IniFileTest, IntegersAcceptDecimalAndHexAndFallBackToTheDefault) {
  // Both $ and 0x introduce hex digits, so $FFFFFFFF has all 32 bits set and reads as -1. Trailing
  // letters, a prefix without digits, empty text and a decimal number too large for an int yield
  // the default. No valid row has the value 99, so a fallback cannot be mistaken for a parsed
  // number.
  struct {
    const char* text;
    int value;
  } cases[] = {{"12", 12},        {"-7", -7},          {"$1F", 31},    {"0x10", 16},
               {"0XfF", 255},     {"$FFFFFFFF", -1},   {"abc", 99},    {"12abc", 99},
               {"", 99},          {"99999999999", 99}, {"0x", 99},     {"2147483647", 2147483647}};
  for (auto& c : cases) {
    ini->WriteString("Numbers", "N", c.text);
    EXPECT_EQ(ini->ReadInteger("Numbers", "N", 99), c.value) << c.text;
  }
  ini->WriteString("Numbers", "B", "0");
  // The default is true, so a false result can only come from the stored 0.
  EXPECT_FALSE(ini->ReadBool("Numbers", "B", true));
  ini->WriteString("Numbers", "B", "yes");
  EXPECT_TRUE(ini->ReadBool("Numbers", "B", true));  // not a number: the default
}

TEST_F(IniFileTest, LongValuesAreNotCutAndFailedWritesRaise) {
  // At 5000 characters the value is meant to outgrow a modest fixed buffer, so a reader that stops
  // at its first buffer size would return less.
  const std::string longValue(5000, 'x');
  ini->WriteString("Big", "Value", longValue);
  EXPECT_EQ(ini->ReadString("Big", "Value", ""), longValue);

  // Creating the object on an impossible path must succeed, as it happens outside the try block.
  // The error is due only at the first write, and its message names the full path.
  TOwned<TIniFile> nowhere(NewObject<TIniFile>("C:\\no such folder\\sub\\x.ini"));
  try {
    nowhere->WriteInteger("S", "K", 1);
    FAIL() << "no exception";
  } catch (EIniFileException& e) {
    EXPECT_EQ(e.Message, "Unable to write to C:\\no such folder\\sub\\x.ini");
  }
}

}  // namespace
