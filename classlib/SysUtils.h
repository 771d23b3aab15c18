// String, conversion, formatting, date and file-name routines of the class library's
// runtime, with the Delphi names and semantics (1-based string positions).
#pragma once

// windows.h first: DeleteFile is a macro there, so our overload must always see it.
#include <windows.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

// ---- Fixed-point money and dates (System types) ----

// Money with four decimals: Scaled is the value times 10000.
struct Currency {
  int64_t Scaled = 0;
  static Currency FromDouble(double Value);  // rounds halves to even
  double ToDouble() const { return double(Scaled) / 10000.0; }
  bool operator==(const Currency&) const = default;
};

// Days since 30 Dec 1899; the fraction is the time of day.
using TDateTime = double;

// ---- Locale settings, read from the user's locale when the program starts ----
extern char DecimalSeparator;
extern char ThousandSeparator;
extern std::string CurrencyString;
extern int CurrencyFormat;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
extern int NegCurrFormat;   // Windows' LOCALE_INEGCURR patterns 0..15
extern int CurrencyDecimals;
void GetFormatSettings();  // reads them again

// The running system (GetVersionEx).
extern int Win32Platform;  // VER_PLATFORM_WIN32_NT (2) on NT
extern int Win32MajorVersion;
extern int Win32MinorVersion;
extern int Win32BuildNumber;

// ---- Format ----

// One argument of Format (Delphi's array of const). It only refers to strings, so it
// must not outlive the call.
struct TVarRec {
  enum Kind { vtInteger, vtInt64, vtExtended, vtCurrency, vtString, vtChar, vtPointer, vtBoolean };
  Kind VType;
  union {
    int32_t VInteger;
    int64_t VInt64;
    long double VExtended;
    void* VPointer;
    char VChar;
    bool VBoolean;
  };
  std::string_view VString;

  template <std::integral T>
  TVarRec(T V) {
    if constexpr (std::is_same_v<T, bool>) { VType = vtBoolean; VBoolean = V; }
    else if constexpr (std::is_same_v<T, char>) { VType = vtChar; VChar = V; }
    else if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) { VType = vtInteger; VInteger = V; }
    else { VType = vtInt64; VInt64 = int64_t(V); }
  }
  template <class E>
    requires std::is_enum_v<E>
  TVarRec(E V) : TVarRec(std::underlying_type_t<E>(V)) {}
  TVarRec(float V) : VType(vtExtended), VExtended(V) {}
  TVarRec(double V) : VType(vtExtended), VExtended(V) {}
  TVarRec(long double V) : VType(vtExtended), VExtended(V) {}
  TVarRec(Currency V) : VType(vtCurrency), VInt64(V.Scaled) {}
  TVarRec(const char* V) : VType(vtString), VInt64(0), VString(V ? V : "") {}
  TVarRec(std::string_view V) : VType(vtString), VInt64(0), VString(V) {}
  TVarRec(const std::string& V) : VType(vtString), VInt64(0), VString(V) {}
  TVarRec(const void* V) : VType(vtPointer), VPointer(const_cast<void*>(V)) {}
  TVarRec(std::nullptr_t) : VType(vtPointer), VPointer(nullptr) {}
};

// Delphi's Format: "%" [index ":"] ["-"] [width] ["." precision] type, with index, width
// and precision given as digits or "*" (taken from the arguments). Types d u e f g n m p
// s x (case-insensitive; hex is upper case). A precision on d, u and x is the least number
// of digits (zero-padded; "%.0d" of 0 is "0"), on s the most characters, on f n m the
// decimals, on e g the significant digits. Floats use DecimalSeparator; n groups
// thousands with ThousandSeparator. A missing or mismatched argument or an unknown type
// raises EConvertError "Format 'FMT' invalid or incompatible with argument".
std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args = {});
std::string Format(std::string_view Fmt, const TVarRec* Args, size_t Count);

// ---- Numbers and text ----

std::string IntToStr(int64_t Value);
// Upper-case hex with at least digits digits; an int is shown as its 32-bit pattern.
std::string IntToHex(int32_t Value, int Digits);
std::string IntToHex(int64_t Value, int Digits);
// Leading blanks, a sign, and "$", "x" or "0x" for hex are accepted (no trailing text).
// Raises EConvertError "'S' is not a valid integer value".
int32_t StrToInt(std::string_view S);
int32_t StrToIntDef(std::string_view S, int32_t Def);
bool TryStrToInt(std::string_view S, int32_t& Value);
int64_t StrToInt64(std::string_view S);
int64_t StrToInt64Def(std::string_view S, int64_t Def);
// Decimal text with DecimalSeparator and an optional exponent; blanks around it are
// allowed. Raises EConvertError "'S' is not a valid floating point value".
long double StrToFloat(std::string_view S);
long double StrToFloatDef(std::string_view S, long double Def);
bool TryStrToFloat(std::string_view S, long double& Value);
// The shortest form with 15 significant digits, DecimalSeparator ("1.5", "1E20").
std::string FloatToStr(long double Value);
std::string CurrToStr(Currency Value);

// Trim removes characters up to and including the blank from the ends.
std::string Trim(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);
std::string UpperCase(std::string_view S);  // ASCII letters only
std::string LowerCase(std::string_view S);
std::string AnsiUpperCase(std::string_view S);  // the user locale's letters
std::string AnsiLowerCase(std::string_view S);

// Case-insensitive (ASCII) comparison: < 0, 0 or > 0; SameText is its equality.
int CompareText(std::string_view A, std::string_view B);
bool SameText(std::string_view A, std::string_view B);
int CompareStr(std::string_view A, std::string_view B);  // byte order, case-sensitive
// The user locale's order (CompareString).
int AnsiCompareStr(std::string_view A, std::string_view B);
int AnsiCompareText(std::string_view A, std::string_view B);
bool AnsiSameText(std::string_view A, std::string_view B);

// 1-based position of sub in s; 0 when absent or sub is empty.
int Pos(std::string_view Sub, std::string_view S);
// count characters from the 1-based index; an index below 1 counts from 1.
std::string Copy(std::string_view S, int Index, int Count);
std::string StringOfChar(char C, int Count);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view S, std::string_view OldPattern,
                          std::string_view NewPattern, unsigned Flags);

std::string QuotedStr(std::string_view S);  // 'it''s'
std::string AnsiQuotedStr(std::string_view S, char Quote);
// Reads a quoted text at s[pos] (which must be quote), doubled quotes giving one, and
// moves pos past it; without a leading quote returns "" and leaves pos.
std::string AnsiExtractQuotedStr(std::string_view S, size_t& Pos, char Quote);

// String resource id of the program's module; empty when missing.
std::string LoadStr(unsigned Id);
// The system's text for an error code, without the trailing period and line break.
std::string SysErrorMessage(DWORD ErrorCode);

// ---- Dates ----
TDateTime EncodeDate(int Year, int Month, int Day);  // EConvertError on a bad date
TDateTime EncodeTime(int Hour, int Min, int Sec, int Msec);
void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& Msec);
TDateTime Now();
// The user locale's short date, and its time unless the time of day is 0.
std::string DateTimeToStr(TDateTime Value);

// ---- File names ----
// Delimiters are '\' and the drive's ':'.
std::string ExtractFilePath(std::string_view FileName);  // with the trailing '\'
std::string ExtractFileDir(std::string_view FileName);   // without it, except for a root
std::string ExtractFileName(std::string_view FileName);
std::string ExtractFileExt(std::string_view FileName);   // ".ext", or ""
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);
std::string ExpandFileName(std::string_view FileName);
// The full name, with a mapped network drive replaced by its server share.
std::string ExpandUNCFileName(std::string_view FileName);
std::string IncludeTrailingBackslash(std::string_view S);
std::string ExcludeTrailingBackslash(std::string_view S);

bool FileExists(std::string_view FileName);  // false for directories
bool DirectoryExists(std::string_view Name);
bool CreateDir(std::string_view Dir);
// Creates dir and its missing parents; raises Exception for an empty name.
bool ForceDirectories(std::string_view Dir);
bool DeleteFile(const std::string& FileName);
bool RenameFile(const std::string& OldName, const std::string& NewName);
std::string GetCurrentDir();
bool SetCurrentDir(std::string_view Dir);

enum : int {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
};

// A directory search. The search handle closes with FindClose or with the record.
struct TSearchRec {
  TSearchRec() = default;
  TSearchRec(const TSearchRec&) = delete;
  TSearchRec& operator=(const TSearchRec&) = delete;
  ~TSearchRec();

  int Time = 0;  // DOS date and time, local
  int64_t Size = 0;
  int Attr = 0;
  std::string Name;
  int ExcludeAttr = 0;
  HANDLE FindHandle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA FindData{};
};
// 0 on success, else the Windows error code. Entries with hidden, system, directory
// or volume attributes are found only when attr includes them.
int FindFirst(const std::string& Path, int Attr, TSearchRec& F);
int FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);

// Raises EOutOfMemory "Out of memory".
[[noreturn]] void OutOfMemoryError();
