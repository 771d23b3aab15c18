// Text routines, file names, files and directories, dates and messages of the runtime.
#include "classlib/SysUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "classlib/Exceptions.h"

namespace {

// Checks text, path, file, date and message routines, largely through tables of inputs and
// expected results that print the input on a failure. The file cases share a fixture that builds
// its paths under a temp folder of the process and removes the known entries before and after a
// case. Dates are serial day numbers with the time as a fraction, and the locale cases take their
// expected text from Windows itself. The case that changes the current directory puts it back,
// since that setting belongs to the whole process.
TEST(FileNames, SplitAtBackslashAndDrive) {
  const struct {
    const char* name;
    // Keeps the final backslash or drive colon, so path and file joined give the name back.
    const char* path;
    // Drops the final backslash unless that would change the meaning: "C:\" stays, because "C:" is
    // the current folder of the drive.
    const char* dir;
    const char* file;
    // Starts at the last dot of the file part, dot included. The dot in "dir.d\name" belongs to
    // the folder and does not count.
    const char* ext;
    const char* changed;  // ChangeFileExt(name, ".txt")
  } cases[] = {
      {"C:\\music\\tone.wav", "C:\\music\\", "C:\\music", "tone.wav", ".wav", "C:\\music\\tone.txt"},
      {"C:\\tone.wav", "C:\\", "C:\\", "tone.wav", ".wav", "C:\\tone.txt"},
      {"C:tone", "C:", "C:", "tone", "", "C:tone.txt"},
      {"tone.tar.gz", "", "", "tone.tar.gz", ".gz", "tone.tar.txt"},
      {"dir.d\\name", "dir.d\\", "dir.d", "name", "", "dir.d\\name.txt"},
      {"\\\\server\\share\\a.b", "\\\\server\\share\\", "\\\\server\\share", "a.b", ".b", "\\\\server\\share\\a.txt"},
      {"\\\\", "\\\\", "\\\\", "", "", "\\\\.txt"},
      {"C:\\music\\", "C:\\music\\", "C:\\music", "", "", "C:\\music\\.txt"},
      {".hidden", "", "", ".hidden", ".hidden", ".txt"},
      {"", "", "", "", "", ".txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    // The new extension replaces the old one or is appended when there is none: "tone.tar.gz"
    // gives "tone.tar.txt", "C:tone" gives "C:tone.txt".
    EXPECT_EQ(ChangeFileExt(c.name, ".txt"), c.changed) << c.name;
  }
  EXPECT_EQ(ChangeFileExt("a.wav", ""), "a");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\x"), "C:\\x\\");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\x\\"), "C:\\x\\");
  // An empty path still gets its backslash, which turns it into the root of the current drive.
  EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\x\\"), "C:\\x");
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\x"), "C:\\x");
  EXPECT_EQ(ExpandFileName("C:\\a\\..\\b\\.\\c.wav"), "C:\\b\\c.wav");
  EXPECT_EQ(ExpandUNCFileName("C:\\a\\..\\b.wav"), "C:\\b.wav");  // a local drive stays
}

TEST(Text, TrimCaseSearchAndCopy) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(UpperCase("abc\xe4"), "ABC\xe4");  // only ASCII letters
  EXPECT_EQ(LowerCase("ABC"), "abc");
  // Bytes E4 and C4 are the small and capital a with umlaut in the Western Windows code page,
  // which these two checks rely on.
  EXPECT_EQ(AnsiUpperCase("abc\xe4"), "ABC\xc4");  // the locale's letters too
  EXPECT_EQ(AnsiLowerCase("\xc4"), "\xe4");
  // Positions count from 1, which leaves 0 free to mean not found.
  EXPECT_EQ(Pos("lo", "hello"), 4);
  EXPECT_EQ(Pos("x", "hello"), 0);
  EXPECT_EQ(Pos("", "hello"), 0);
  // An index below 1 is taken as 1 without shortening the count, so {0, 2} gives "he". A count
  // past the end is cut, so {4, 10} gives "lo", and a start past the five letters gives nothing.
  const struct {
    int index, count;
    const char* expected;
  } copies[] = {{1, 3, "hel"}, {4, 10, "lo"}, {0, 2, "he"}, {-5, 1, "h"}, {6, 1, ""}, {2, 0, ""}, {2, -1, ""}};
  for (const auto& c : copies) EXPECT_EQ(Copy("hello", c.index, c.count), c.expected) << c.index << "," << c.count;
  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', -1), "");
}

TEST(Text, ComparisonsAndReplacing) {
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_TRUE(SameText("Wave", "WAVE"));
  EXPECT_GT(CompareStr("abc", "ABC"), 0);  // byte order: lower case after upper
  EXPECT_LT(CompareStr("ab", "abc"), 0);
  EXPECT_EQ(AnsiCompareText("\xe4x", "\xc4X"), 0);
  // Byte order would put "B" (0x42) before "a" (0x61); this comparison goes by the alphabet.
  EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);
  EXPECT_NE(AnsiCompareStr("a", "A"), 0);
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", 0), "a+b-c");
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
  EXPECT_EQ(StringReplace("Ab ab AB", "ab", "x", rfReplaceAll | rfIgnoreCase), "x x x");
  EXPECT_EQ(StringReplace("aaa", "a", "aa", rfReplaceAll), "aaaaaa");  // no rescanning
  // An empty pattern matches nowhere, so the text comes back unchanged.
  EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
  // A zero-based index of the opening quote. The quoted part takes six characters, so pos ends at
  // 8, on the second comma.
  size_t pos = 2;
  EXPECT_EQ(AnsiExtractQuotedStr("x,\"a\"\"b\",y", pos, '"'), "a\"b");
  EXPECT_EQ(pos, 8u);
  pos = 0;
  // Without a quote at pos the result is empty and pos stays put, which tells this apart from an
  // empty quoted string.
  EXPECT_EQ(AnsiExtractQuotedStr("abc", pos, '"'), "");
  EXPECT_EQ(pos, 0u);
  pos = 0;
  EXPECT_EQ(AnsiExtractQuotedStr("\"open", pos, '"'), "open");  // unterminated: to the end
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // One folder per process: ctest runs the cases side by side.
    FRoot = std::string(dir) + "sonarwick_sysutils_test_" + std::to_string(GetCurrentProcessId());
    // A run that broke off may have left a folder under the same process id.
    Clean();
  }
  void TearDown() override { Clean(); }
  // Deletes a fixed list of names and ignores failures, as a case need not have made them. Files
  // go before folders and inner folders before outer ones, because Windows does not remove a
  // folder that still has entries. A new file name used by a case must be added here.
  void Clean() {
    for (const char* f : {"\\a\\b\\c\\f.txt", "\\a\\b\\c\\g.txt", "\\a\\b\\c\\h.txt", "\\a\\b\\c\\sub\\x"})
      ::DeleteFileA((FRoot + f).c_str());
    for (const char* d : {"\\a\\b\\c\\sub", "\\a\\b\\c", "\\a\\b", "\\a", ""})
      RemoveDirectoryA((FRoot + d).c_str());
  }
  // Replaces an existing file; its folder must be there already. A failed ASSERT leaves this
  // helper but not the calling test.
  void Write(const std::string& name, const std::string& data) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put;
    WriteFile(h, data.data(), DWORD(data.size()), &put, nullptr);
    CloseHandle(h);
  }
  std::string FRoot;
};

TEST_F(FileTest, DirectoriesFilesAndRenames) {
  const std::string deep = FRoot + "\\a\\b\\c";
  EXPECT_FALSE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep + "\\"));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_FALSE(FileExists(deep)) << "a directory is not a file";
  EXPECT_TRUE(ForceDirectories(deep)) << "existing is fine";
  EXPECT_THROW(ForceDirectories(""), Exception);
  // Unlike ForceDirectories, CreateDir reports an existing folder as a failure.
  EXPECT_FALSE(CreateDir(deep));
  const std::string f = deep + "\\f.txt", g = deep + "\\g.txt";
  Write(f, "12345");
  EXPECT_TRUE(FileExists(f));
  EXPECT_FALSE(DirectoryExists(f));
  EXPECT_TRUE(RenameFile(f, g));
  EXPECT_FALSE(FileExists(f));
  EXPECT_TRUE(FileExists(g));
  EXPECT_TRUE(DeleteFile(g));
  EXPECT_FALSE(DeleteFile(g));

  // Windows will not remove a folder that is a process's current directory, so without the way
  // back TearDown would leave the tree behind.
  const std::string saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(deep));
  EXPECT_EQ(ExpandFileName("x.wav"), deep + "\\x.wav");
  EXPECT_EQ(ExcludeTrailingBackslash(GetCurrentDir()), deep);
  EXPECT_TRUE(SetCurrentDir(saved));
  EXPECT_FALSE(SetCurrentDir(FRoot + "\\missing"));
}

TEST_F(FileTest, FindFirstListsMatchingEntriesWithSizes) {
  const std::string deep = FRoot + "\\a\\b\\c";
  ForceDirectories(deep + "\\sub");
  Write(deep + "\\f.txt", "12345");
  Write(deep + "\\g.txt", "");
  Write(deep + "\\h.txt", "x");
  SetFileAttributesA((deep + "\\h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);

  // Gives entries as "name:size", with a "d" for folders. A set makes the comparison independent
  // of the order in which the file system lists them.
  auto list = [&](int attr) {
    std::set<std::string> names;
    TSearchRec rec;
    for (int r = FindFirst(deep + "\\*", attr, rec); r == 0; r = FindNext(rec))
      names.insert(rec.Name + ":" + std::to_string(rec.Size) + ((rec.Attr & faDirectory) ? "d" : ""));
    FindClose(rec);
    return names;
  };
  // The attribute argument adds kinds of entries to the plain files: 0 leaves out the hidden file
  // and the folder, and faHidden still lists f.txt and g.txt.
  EXPECT_EQ(list(0), (std::set<std::string>{"f.txt:5", "g.txt:0"}));
  EXPECT_EQ(list(faHidden), (std::set<std::string>{"f.txt:5", "g.txt:0", "h.txt:1"}));
  // Looks for single entries instead of comparing the whole set, since Windows also reports "."
  // and ".." for such a pattern.
  const auto all = list(faAnyFile);
  EXPECT_TRUE(all.count("sub:0d"));
  EXPECT_TRUE(all.count("h.txt:1"));

  TSearchRec rec;
  EXPECT_EQ(FindFirst(deep + "\\*.none", faAnyFile, rec), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(FindFirst(deep + "\\f.txt", faAnyFile, rec), 0);
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The year since 1980 sits in the top seven bits of the packed date, so 2024 gives 44.
  EXPECT_EQ(rec.Time >> 25, now.wYear - 1980) << "a DOS date in local time";
  EXPECT_NE(FindNext(rec), 0);
  SetFileAttributesA((deep + "\\h.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Dates, EncodeAndDecodeRoundTrip) {
  // Day 0 is 30 December 1899, so 1 January 1900 is 2 and earlier dates are negative.
  const struct {
    int y, m, d;
    double serial;
  } cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 1, 1, 36526}, {2000, 2, 29, 36585},
               {1800, 3, 1, -36463}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    // Packs the date into one number, 20000229 for 29 February 2000, so a single check covers the
    // three parts.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.serial;
  }
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(2000, 13, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  int h, mi, s, ms;
  // The whole days must not disturb the time, and the 250 milliseconds must survive the rounding
  // of the sum.
  DecodeTime(36526 + EncodeTime(13, 45, 30, 250), h, mi, s, ms);
  EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, 134530250);
}

TEST(Dates, NowAndTheLocaleShortFormat) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  const TDateTime now = Now();
  // Allows two seconds, because the expected value drops the milliseconds and the clock moves on
  // between the two calls.
  EXPECT_NEAR(now, EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, 0), 2.0 / 86400);
  SYSTEMTIME day{};
  day.wYear = 2024;
  day.wMonth = 3;
  day.wDay = 9;
  char date[64];
  // Windows formats the expected text with the user's own settings, so the check does not depend
  // on one locale.
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &day, nullptr, date, sizeof date);
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 9)), date) << "no time at midnight";
  day.wHour = 14;
  day.wMinute = 5;
  day.wSecond = 6;
  char time[64];
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &day, nullptr, time, sizeof time);
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 9) + EncodeTime(14, 5, 6, 0)), std::string(date) + " " + time);
}

TEST(Messages, ResourcesErrorsAndAbort) {
  EXPECT_EQ(LoadStr(28060), "Change to property while device was open");
  EXPECT_EQ(LoadStr(65000), "");  // this program has no such string
  // Windows ends this message with a period and a line break; neither may remain.
  EXPECT_EQ(SysErrorMessage(ERROR_FILE_NOT_FOUND).back() != '.', true);
  EXPECT_FALSE(SysErrorMessage(ERROR_FILE_NOT_FOUND).empty());
  EXPECT_NE(SysErrorMessage(ERROR_FILE_NOT_FOUND).back(), '\n');
  try {
    Abort();
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message, "Operation aborted");
    EXPECT_STREQ(e.ClassName(), "EAbort");
  }
  EXPECT_THROW(OutOfMemoryError(), EOutOfMemory);
  EXPECT_EQ(Win32Platform, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(Win32MajorVersion, 5);
}

}  // namespace
