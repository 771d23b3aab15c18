/*
 * Formats and parses numbers, text, dates and file names, and wraps directory searches and the
 * Win32 calls they need. Start-up runs from top to bottom: the system version is read, the locale
 * variables get defaults and then the user's settings, which the conversions consult on later
 * calls. Floating-point output passes through one decimal record, produced by FloatToDecimal and
 * laid out by FloatToText, which both Format and FloatToStr use. Integer parsing likewise shares
 * ParseInteger, and the callers differ in whether they throw, return false or use a default. A
 * directory search keeps its state in the caller's TSearchRec, from FindFirst through FindNext to
 * FindClose.
 */
#include "SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Exceptions.h"

// ---- Locale and system settings ----

namespace {

// The count from GetLocaleInfoA includes the terminating null, so n > 1 means at least one real
// character and n - 1 drops the null. A failed call (0) and an empty setting (1) both give the
// fallback, which lets callers with a non-empty fallback index [0] directly.
std::string LocaleInfo(LCTYPE Type, const char* Fallback) {
  char buffer[128];
  const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, Type, buffer, sizeof buffer);
  return n > 1 ? std::string(buffer, n - 1) : std::string(Fallback);
}

// An empty fallback string marks a missing setting here, so a genuine "0" from the locale is still
// returned as 0 and not replaced.
int LocaleInt(LCTYPE Type, int Fallback) {
  const std::string s = LocaleInfo(Type, "");
  return s.empty() ? Fallback : std::atoi(s.c_str());
}

// Queries the system once, in the constructor. If the call fails all four fields stay 0.
struct TVersion {
  int Platform = 0, Major = 0, Minor = 0, Build = 0;
  TVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (GetVersionExA(&info)) {
      Platform = int(info.dwPlatformId);
      Major = int(info.dwMajorVersion);
      Minor = int(info.dwMinorVersion);
      // Only NT uses all 32 bits for the build number. On the older platform the high word repeats
      // the version, so it is masked off.
      Build = int(info.dwBuildNumber & (info.dwPlatformId == VER_PLATFORM_WIN32_NT ? 0xFFFFFFFF : 0xFFFF));
    }
  }
};
// Must stay above the Win32 variables below: objects in one source file are initialised in order
// of definition, and those variables copy its fields.
const TVersion version;

}  // namespace

// Constant defaults, so that formatting during other units' start-up has sane settings
// until the locale's are read below.
char DecimalSeparator = '.';
char ThousandSeparator = ',';
std::string CurrencyString = "$";
int CurrencyFormat = 0;
int NegCurrFormat = 0;
int CurrencyDecimals = 2;

int Win32Platform = version.Platform;
int Win32MajorVersion = version.Major;
int Win32MinorVersion = version.Minor;
int Win32BuildNumber = version.Build;

// Only the first character of each separator is kept, because the variables are single chars. The
// fallbacks equal the constant defaults above. These are plain globals without a lock, so a reload
// changes the output of later conversions everywhere.
void GetFormatSettings() {
  DecimalSeparator = LocaleInfo(LOCALE_SDECIMAL, ".")[0];
  ThousandSeparator = LocaleInfo(LOCALE_STHOUSAND, ",")[0];
  CurrencyString = LocaleInfo(LOCALE_SCURRENCY, "$");
  CurrencyFormat = LocaleInt(LOCALE_ICURRENCY, 0);
  NegCurrFormat = LocaleInt(LOCALE_INEGCURR, 0);
  CurrencyDecimals = LocaleInt(LOCALE_ICURRDIGITS, 2);
}

namespace {
// The comma expression runs GetFormatSettings during start-up. It has to follow the definitions of
// the settings, or the initialiser of CurrencyString could overwrite the value just read.
const bool formatSettingsRead = (GetFormatSettings(), true);
}  // namespace

Currency Currency::FromDouble(double Value) {
  // llrint follows the current floating-point rounding mode, which is half-to-even by default:
  // 0.03125 scales to 312.5 and becomes 312, that is 0.0312.
  return Currency{std::llrint(Value * 10000.0)};
}

void Abort() { throw EAbort("Operation aborted"); }

void OutOfMemoryError() { throw EOutOfMemory("Out of memory"); }

// ---- Float to text ----

namespace {

// ffNumber and ffCurrency are laid out like ffFixed but with grouped thousands; ffCurrency then
// adds the currency string.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// A float as decimal digits: value = 0.Digits x 10^Exponent, no trailing zeros.
struct TFloatRec {
  // 1234.5 is Digits "12345" with Exponent 4, and 0.05 is Digits "5" with Exponent -1. Zero is the
  // record with empty Digits and Exponent 0, so callers test Digits.empty() for it.
  int Exponent = 0;
  bool Negative = false;
  bool Nan = false, Inf = false;
  std::string Digits;
};

// Rounds the 18 significant digits of the extended value, halves away from zero, to
// at most precision significant digits and at most decimals digits after the point.
TFloatRec FloatToDecimal(long double Value, int Precision, int Decimals) {
  TFloatRec r;
  r.Negative = std::signbit(Value);
  if (std::isnan(Value)) { r.Nan = true; return r; }
  if (std::isinf(Value)) { r.Inf = true; return r; }
  Value = std::fabs(Value);
  if (Value == 0) { r.Negative = false; return r; }
  char buffer[64];
  // One digit before the point and 17 after give the 18 significant digits. The loop below keeps
  // only digit characters, so the decimal point that the C runtime prints does not matter.
  std::snprintf(buffer, sizeof buffer, "%.17Le", Value);
  std::string digits;
  const char* p = buffer;
  for (; *p && *p != 'e' && *p != 'E'; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) digits += *p;
  // The printed exponent belongs to d.ddd, while the record uses 0.ddd, hence the + 1: 1234.5
  // prints as 1.2345e+03 and gets exponent 4.
  const int exponent = (*p ? std::atoi(p + 1) : 0) + 1;
  // The number of digits to keep is the tighter of two limits: the significant digits, and those
  // that reach the last wanted decimal. For 1234.5 with 2 decimals the second is 4 + 2 = 6. It can
  // be zero or negative when the value is smaller than the last decimal place.
  const int keep = std::min<int>(std::min(Precision, 18), exponent + std::min(Decimals, 9999));
  // The value rounds to zero here, so the sign is cleared too and no "-0.00" appears. With keep at
  // 0 the first digit sits just after the last place and alone decides the rounding.
  if (keep < 0 || (keep == 0 && digits[0] < '5')) { r.Negative = false; return r; }
  r.Exponent = exponent;
  // Rounding up to a single unit in the last place: 0.005 with 2 decimals has exponent -2 and keep
  // 0, and becomes Digits "1" with exponent -1, which is 0.01.
  if (keep == 0) {
    r.Digits = "1";
    r.Exponent += 1;
  } else {
    r.Digits = digits.substr(0, size_t(keep));
    if (size_t(keep) < digits.size() && digits[size_t(keep)] >= '5') {
      // Carries through trailing nines. 9.996 with 2 decimals keeps "999", and the next digit 6
      // rounds up: all nines turn to zeros, a 1 goes in front, the last zero is dropped to keep
      // the length, and the exponent rises from 1 to 2, giving 10.00.
      int i = keep - 1;
      while (i >= 0 && r.Digits[size_t(i)] == '9') r.Digits[size_t(i--)] = '0';
      if (i < 0) {
        r.Digits.insert(r.Digits.begin(), '1');
        r.Digits.pop_back();
        r.Exponent += 1;
      } else {
        ++r.Digits[size_t(i)];
      }
    }
  }
  while (!r.Digits.empty() && r.Digits.back() == '0') r.Digits.pop_back();
  if (r.Digits.empty()) r = TFloatRec{};
  return r;
}

// Expects bare digits without a sign. A separator goes before each position that has a multiple of
// three digits left: "1234567" gets one at i = 1 (6 left) and at i = 4 (3 left). A null separator
// turns grouping off.
std::string GroupThousands(const std::string& Whole) {
  if (!ThousandSeparator) return Whole;
  std::string out;
  const size_t n = Whole.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ThousandSeparator;
    out += Whole[i];
  }
  return out;
}

// The unsigned fixed form of r with the given decimals.
std::string FixedDigits(const TFloatRec& R, int Decimals, bool Thousands) {
  std::string whole;
  if (R.Exponent <= 0) whole = "0";
  else
    for (int i = 0; i < R.Exponent; ++i)
      whole += size_t(i) < R.Digits.size() ? R.Digits[size_t(i)] : '0';
  if (Thousands) whole = GroupThousands(whole);
  if (Decimals > 0) {
    whole += DecimalSeparator;
    for (int k = 0; k < Decimals; ++k) {
      // Index of the k-th decimal within Digits. Negative means a zero between the point and the
      // first digit, and past the end means a trailing zero: Digits "5" with Exponent -1 and 2
      // decimals gives indexes -1 and 0, so "0.05".
      const int i = R.Exponent + k;
      whole += (i >= 0 && size_t(i) < R.Digits.size()) ? R.Digits[size_t(i)] : '0';
    }
  }
  return whole;
}

std::string ExponentText(int Exponent, int MinDigits, bool PlusSign) {
  std::string s = "E";
  if (Exponent < 0) s += '-';
  else if (PlusSign) s += '+';
  std::string d = std::to_string(std::abs(Exponent));
  // Zeros go after the "E" and the sign, as d holds only the absolute value: exponent 5 with three
  // digits and a plus sign is "E+005".
  if (int(d.size()) < MinDigits) d.insert(0, size_t(MinDigits) - d.size(), '0');
  return s + d;
}

// Chooses between plain and scientific notation after rounding, so a carry that adds a digit is
// taken into account. NaN and infinity must be dealt with beforehand, since their empty Digits
// would print as "0".
std::string GeneralText(long double Value, int Precision, int ExpDigits) {
  const TFloatRec r = FloatToDecimal(Value, Precision, 9999);
  if (r.Digits.empty()) return "0";
  std::string s = r.Negative ? "-" : "";
  // With precision 15, 1E14 has Exponent 15 and stays plain, while 1E15 has 16 and becomes
  // scientific. At the small end 0.0001 (Exponent -3) stays plain and 0.00001 (Exponent -4)
  // becomes "1E-5".
  if (r.Exponent > Precision || r.Exponent < -3) {
    s += r.Digits[0];
    if (r.Digits.size() > 1) s += DecimalSeparator + r.Digits.substr(1);
    return s + ExponentText(r.Exponent - 1, ExpDigits, false);
  }
  // Asks for exactly the decimals that the digits fill: "15" with Exponent 1 needs one, giving
  // "1.5". Whole numbers such as 1500 yield a negative count, which is clamped to 0.
  return s + FixedDigits(r, std::max<int>(0, int(r.Digits.size()) - r.Exponent), false);
}

// Amount arrives formatted and unsigned; the sign, parentheses and currency string are added here.
// Pattern values not listed, 0 among them, take the default branches.
std::string CurrencyText(const std::string& Amount, bool Negative) {
  const std::string& c = CurrencyString;
  if (!Negative) {
    switch (CurrencyFormat) {
      case 1: return Amount + c;
      case 2: return c + " " + Amount;
      case 3: return Amount + " " + c;
      default: return c + Amount;
    }
  }
  switch (NegCurrFormat) {
    case 1: return "-" + c + Amount;
    case 2: return c + "-" + Amount;
    case 3: return c + Amount + "-";
    case 4: return "(" + Amount + c + ")";
    case 5: return "-" + Amount + c;
    case 6: return Amount + "-" + c;
    case 7: return Amount + c + "-";
    case 8: return "-" + Amount + " " + c;
    case 9: return "-" + c + " " + Amount;
    case 10: return Amount + " " + c + "-";
    case 11: return c + " " + Amount + "-";
    case 12: return c + " -" + Amount;
    case 13: return Amount + "- " + c;
    case 14: return "(" + c + " " + Amount + ")";
    case 15: return "(" + Amount + " " + c + ")";
    default: return "(" + c + Amount + ")";
  }
}

// Digits has two meanings: for ffGeneral and ffExponent it is the least number of exponent digits,
// for the other formats the number of decimals. Precision is used only by the first two, as the
// fixed formats work with 18 significant digits.
std::string FloatToText(long double Value, TFloatFormat Format, int Precision, int Digits) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  switch (Format) {
    case ffGeneral:
      return GeneralText(Value, std::clamp(Precision, 1, 18), Digits);
    case ffExponent: {
      Precision = std::clamp(Precision, 1, 18);
      // The decimals limit of 9999 is large enough to leave Precision as the deciding limit for
      // ordinary magnitudes.
      const TFloatRec r = FloatToDecimal(Value, Precision, 9999);
      std::string s = r.Negative ? "-" : "";
      s += r.Digits.empty() ? '0' : r.Digits[0];
      if (Precision > 1) {
        s += DecimalSeparator;
        for (int i = 1; i < Precision; ++i) s += size_t(i) < r.Digits.size() ? r.Digits[size_t(i)] : '0';
      }
      // Zero has no digits and would give exponent -1 by the usual subtraction, so it is printed
      // with exponent 0.
      return s + ExponentText(r.Digits.empty() ? 0 : r.Exponent - 1, Digits, true);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      Digits = std::clamp(Digits, 0, 18);
      const TFloatRec r = FloatToDecimal(Value, 18, Digits);
      // Beyond 18 digits before the point the fixed form would have to invent zeros, so the value
      // is shown in general form instead, without grouping or currency string.
      if (r.Exponent > 18) return GeneralText(Value, 18, 0);
      const std::string amount = FixedDigits(r, Digits, Format != ffFixed);
      const bool negative = r.Negative && !r.Digits.empty();
      if (Format == ffCurrency) return CurrencyText(amount, negative);
      return (negative ? "-" : "") + amount;
    }
  }
  return {};
}

// Builds from the lowest digit upwards by inserting at the front. The do loop runs at least once,
// so 0 gives "0". The digit table limits Base to 16.
std::string UnsignedText(uint64_t Value, unsigned Base) {
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), hex[Value % Base]);
    Value /= Base;
  } while (Value);
  return s;
}

// ---- Format ----

[[noreturn]] void FormatError(std::string_view Fmt) {
  throw EConvertError("Format '" + std::string(Fmt) + "' invalid or incompatible with argument");
}

// Formats one string in a single pass. It holds only views of the format and the arguments, so
// both must outlive Run. FArgIndex is the shared cursor: values and "*" both advance it, and an
// explicit index moves it.
class TFormatter {
 public:
  TFormatter(std::string_view Fmt, const TVarRec* Args, size_t Count) : FFmt(Fmt), FArgs(Args), FCount(Count) {}

  std::string Run() {
    std::string out;
    size_t i = 0;
    while (i < FFmt.size()) {
      const size_t percent = FFmt.find('%', i);
      if (percent == std::string_view::npos) {
        out.append(FFmt.substr(i));
        break;
      }
      out.append(FFmt.substr(i, percent - i));
      i = percent + 1;
      // "%%" is handled before the specifier parser and uses no argument. A lone "%" at the end of
      // the text goes on to Specifier, which raises the error.
      if (i < FFmt.size() && FFmt[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      out += Specifier(i);
    }
    return out;
  }

 private:
  const TVarRec& NextArg() {
    // Checked on each fetch, so an explicit index beyond the list fails here as well, when the
    // argument is needed.
    if (FArgIndex >= FCount) FormatError(FFmt);
    return FArgs[FArgIndex++];
  }

  // Digits or "*"; -1 when neither is there.
  int Number(size_t& I) {
    if (I < FFmt.size() && FFmt[I] == '*') {
      ++I;
      const TVarRec& a = NextArg();
      if (a.VType == TVarRec::vtInteger) return a.VInteger;
      if (a.VType == TVarRec::vtInt64 && a.VInt64 >= INT32_MIN && a.VInt64 <= INT32_MAX) return int(a.VInt64);
      FormatError(FFmt);
    }
    if (I >= FFmt.size() || !std::isdigit(static_cast<unsigned char>(FFmt[I]))) return -1;
    int64_t n = 0;
    while (I < FFmt.size() && std::isdigit(static_cast<unsigned char>(FFmt[I]))) {
      // Capping at 1048576 on each step keeps n small however many digits follow, so the result
      // fits an int. The remaining digits are still consumed.
      n = std::min<int64_t>(n * 10 + (FFmt[I] - '0'), 1 << 20);
      ++I;
    }
    return int(n);
  }

  std::string Specifier(size_t& I) {
    // The first number may be an index or a width; only a following ":" tells which. In "%1:8s"
    // the 1 is moved to FArgIndex and width is reset, so that the 8 is read as the width below.
    int width = Number(I);
    if (I < FFmt.size() && FFmt[I] == ':') {
      ++I;
      if (width < 0) FormatError(FFmt);
      // The cursor stays there after this specifier: "%1:s %s" prints argument 1 and then argument
      // 2.
      FArgIndex = size_t(width);
      width = -1;
    }
    bool left = false;
    if (width < 0 && I < FFmt.size() && FFmt[I] == '-') {
      left = true;
      ++I;
    }
    if (width < 0) width = Number(I);
    if (width < 0) width = 0;
    int precision = -1;
    if (I < FFmt.size() && FFmt[I] == '.') {
      ++I;
      // A point without a number means precision 0, whereas no point at all leaves -1, which
      // Convert takes as the default for the type.
      precision = std::max(Number(I), 0);
    }
    if (I >= FFmt.size()) FormatError(FFmt);
    const char type = char(std::toupper(static_cast<unsigned char>(FFmt[I++])));
    // The value is fetched last, so arguments used by "*" come before it in the list: "%*.*f"
    // takes width, precision, value.
    std::string s = Convert(type, NextArg(), precision);
    if (int(s.size()) < width) {
      if (left) s.append(size_t(width) - s.size(), ' ');
      else s.insert(0, size_t(width) - s.size(), ' ');
    }
    return s;
  }

  // Each case first checks the argument kind. A mismatch breaks out of the switch and reaches the
  // FormatError at the end, as does an unknown type letter. No case accepts vtBoolean.
  std::string Convert(char Type, const TVarRec& A, int Precision) {
    const bool isInt = A.VType == TVarRec::vtInteger || A.VType == TVarRec::vtInt64;
    const bool isFloat = A.VType == TVarRec::vtExtended || A.VType == TVarRec::vtCurrency;
    switch (Type) {
      case 'D':
      case 'U':
      case 'X': {
        if (!isInt) break;
        bool negative = false;
        uint64_t magnitude;
        if (Type == 'D') {
          const int64_t v = A.VType == TVarRec::vtInteger ? A.VInteger : A.VInt64;
          negative = v < 0;
          // Negating in unsigned arithmetic also works for the lowest int64, whose positive
          // counterpart does not fit the signed type.
          magnitude = negative ? 0 - uint64_t(v) : uint64_t(v);
        } else {
          // Going through uint32_t stops sign extension, so -1 held as a 32-bit integer shows as
          // FFFFFFFF in hex and not as sixteen F's.
          magnitude = A.VType == TVarRec::vtInteger ? uint64_t(uint32_t(A.VInteger)) : uint64_t(A.VInt64);
        }
        std::string digits = UnsignedText(magnitude, Type == 'X' ? 16 : 10);
        // Limits zero padding to 64 digits. A precision of -1 is shorter than any digit string and
        // pads nothing, and a longer number is never cut.
        Precision = std::min(Precision, 64);
        if (int(digits.size()) < Precision) digits.insert(0, size_t(Precision) - digits.size(), '0');
        return (negative ? "-" : "") + digits;
      }
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M': {
        if (!isFloat) break;
        // Currency arguments carry the scaled integer in VInt64, so it is divided by 10000 to get
        // the amount.
        const long double v = A.VType == TVarRec::vtCurrency ? (long double)A.VInt64 / 10000.0L : A.VExtended;
        switch (Type) {
          case 'E': return FloatToText(v, ffExponent, Precision < 0 ? 15 : Precision, 3);
          case 'F': return FloatToText(v, ffFixed, 18, Precision < 0 ? 2 : Precision);
          case 'G': return FloatToText(v, ffGeneral, Precision < 0 ? 15 : Precision, 0);
          case 'N': return FloatToText(v, ffNumber, 18, Precision < 0 ? 2 : Precision);
          default: return FloatToText(v, ffCurrency, 18, Precision < 0 ? CurrencyDecimals : Precision);
        }
      }
      case 'P': {
        if (A.VType != TVarRec::vtPointer) break;
        std::string digits = UnsignedText(uint64_t(uintptr_t(A.VPointer)), 16);
        // Pads to the full pointer width, 8 digits in a 32-bit program and 16 in a 64-bit one. The
        // digits can never be longer than that, so the subtraction does not wrap.
        digits.insert(0, sizeof(void*) * 2 - digits.size(), '0');
        return digits;
      }
      case 'S': {
        std::string s;
        if (A.VType == TVarRec::vtString) s = std::string(A.VString);
        else if (A.VType == TVarRec::vtChar) s = std::string(1, A.VChar);
        else break;
        if (Precision >= 0 && size_t(Precision) < s.size()) s.resize(size_t(Precision));
        return s;
      }
    }
    FormatError(FFmt);
  }

  std::string_view FFmt;
  const TVarRec* FArgs;
  size_t FCount;
  size_t FArgIndex = 0;
};

}  // namespace

std::string Format(std::string_view Fmt, const TVarRec* Args, size_t Count) {
  return TFormatter(Fmt, Args, Count).Run();
}

std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  return Format(Fmt, Args.begin(), Args.size());
}

// ---- Numbers ----

std::string IntToStr(int64_t Value) { return std::to_string(Value); }

// The unsigned step keeps a negative int at 8 digits before it is widened to the 64-bit overload.
std::string IntToHex(int32_t Value, int Digits) { return IntToHex(int64_t(uint32_t(Value)), Digits); }

std::string IntToHex(int64_t Value, int Digits) {
  std::string s = UnsignedText(uint64_t(Value), 16);
  if (int(s.size()) < Digits) s.insert(0, size_t(Digits) - s.size(), '0');
  return s;
}

namespace {

// Val's rules: leading blanks, a sign, "$" / "x" / "0x" hex; nothing may follow. Decimal
// values must fit the signed range; hex values their unsigned bit pattern.
bool ParseInteger(std::string_view S, int64_t& Value, int Bits) {
  size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;
  bool negative = false;
  if (i < S.size() && (S[i] == '-' || S[i] == '+')) negative = S[i++] == '-';
  bool hex = false;
  if (i < S.size() && (S[i] == '$' || S[i] == 'x' || S[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= S.size()) return false;
  // Largest magnitude allowed. For 32-bit decimals it is 2147483647, or 2147483648 after a minus
  // sign; for hex it is the full bit pattern. 64-bit hex is a separate case because shifting a
  // 64-bit value by 64 is undefined.
  const uint64_t limit = hex ? (Bits == 64 ? UINT64_MAX : (uint64_t(1) << Bits) - 1)
                             : (uint64_t(1) << (Bits - 1)) - (negative ? 0 : 1);
  uint64_t v = 0;
  for (; i < S.size(); ++i) {
    const char c = S[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return false;
    const unsigned base = hex ? 16 : 10;
    // Tests before multiplying, so v never overflows. With limit 2147483647 and v = 214748364, the
    // digit 7 gives (limit - 7) / 10 = 214748364 and passes, while 8 gives 214748363 and fails.
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  // Reads a 32-bit pattern as signed, so "$FFFFFFFF" gives -1 in the 64-bit result. This comes
  // before the minus sign is applied.
  if (hex && Bits == 32) v = uint64_t(int64_t(int32_t(uint32_t(v))));
  Value = negative ? int64_t(0 - v) : int64_t(v);
  return true;
}

[[noreturn]] void IntegerError(std::string_view S) {
  throw EConvertError("'" + std::string(S) + "' is not a valid integer value");
}

}  // namespace

// Value is written only on success, so a caller's earlier value survives a failed parse.
bool TryStrToInt(std::string_view S, int32_t& Value) {
  int64_t v;
  if (!ParseInteger(S, v, 32)) return false;
  Value = int32_t(v);
  return true;
}

int32_t StrToInt(std::string_view S) {
  int32_t v;
  if (!TryStrToInt(S, v)) IntegerError(S);
  return v;
}

int32_t StrToIntDef(std::string_view S, int32_t Def) {
  int32_t v;
  return TryStrToInt(S, v) ? v : Def;
}

int64_t StrToInt64(std::string_view S) {
  int64_t v;
  if (!ParseInteger(S, v, 64)) IntegerError(S);
  return v;
}

int64_t StrToInt64Def(std::string_view S, int64_t Def) {
  int64_t v;
  return ParseInteger(S, v, 64) ? v : Def;
}

// Checks the syntax itself and copies the number into c with "." as the decimal point, which gives
// strtold a null-terminated text in its own notation. Forms strtold would accept by itself, such
// as "inf", "nan" or hex floats, are therefore rejected. Thousand separators are not accepted
// either.
bool TryStrToFloat(std::string_view S, long double& Value) {
  size_t i = 0, end = S.size();
  while (i < end && S[i] == ' ') ++i;
  while (end > i && S[end - 1] == ' ') --end;
  std::string c;
  if (i < end && (S[i] == '-' || S[i] == '+')) c += S[i++];
  int mantissaDigits = 0;
  for (; i < end && std::isdigit(static_cast<unsigned char>(S[i])); ++i, ++mantissaDigits) c += S[i];
  if (i < end && S[i] == DecimalSeparator) {
    c += '.';
    for (++i; i < end && std::isdigit(static_cast<unsigned char>(S[i])); ++i, ++mantissaDigits) c += S[i];
  }
  // Digits on either side of the separator are enough: "5." and ".5" pass, a separator alone does
  // not.
  if (!mantissaDigits) return false;
  if (i < end && (S[i] == 'e' || S[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < end && (S[i] == '-' || S[i] == '+')) c += S[i++];
    int expDigits = 0;
    for (; i < end && std::isdigit(static_cast<unsigned char>(S[i])); ++i, ++expDigits) c += S[i];
    if (!expDigits) return false;
  }
  if (i != end) return false;
  const long double v = std::strtold(c.c_str(), nullptr);
  // Too large an exponent makes strtold return infinity, which counts as a failed conversion.
  if (std::isinf(v)) return false;
  Value = v;
  return true;
}

long double StrToFloat(std::string_view S) {
  long double v;
  if (!TryStrToFloat(S, v))
    throw EConvertError("'" + std::string(S) + "' is not a valid floating point value");
  return v;
}

long double StrToFloatDef(std::string_view S, long double Def) {
  long double v;
  return TryStrToFloat(S, v) ? v : Def;
}

std::string FloatToStr(long double Value) { return FloatToText(Value, ffGeneral, 15, 0); }

// Works on the scaled integer throughout, so no floating-point rounding affects the digits, and
// the unsigned magnitude covers the lowest value too.
std::string CurrToStr(Currency Value) {
  const bool negative = Value.Scaled < 0;
  const uint64_t magnitude = negative ? 0 - uint64_t(Value.Scaled) : uint64_t(Value.Scaled);
  std::string s = (negative ? "-" : "") + std::to_string(magnitude / 10000);
  // Adding 10000 and dropping the leading 1 keeps the zeros in front: 12.05 is 120500, the
  // remainder 500 becomes "10500", then "0500", and "05" once the trailing zero is removed.
  std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) s += DecimalSeparator + fraction;
  return s;
}

// ---- Text ----

std::string TrimLeft(std::string_view S) {
  size_t i = 0;
  while (i < S.size() && static_cast<unsigned char>(S[i]) <= ' ') ++i;
  return std::string(S.substr(i));
}

std::string TrimRight(std::string_view S) {
  size_t n = S.size();
  while (n > 0 && static_cast<unsigned char>(S[n - 1]) <= ' ') --n;
  return std::string(S.substr(0, n));
}

// The right end is trimmed into a temporary string, which lives until the outer call has made its
// own copy.
std::string Trim(std::string_view S) { return TrimLeft(TrimRight(S)); }

std::string UpperCase(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

std::string LowerCase(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

std::string AnsiUpperCase(std::string_view S) {
  std::string r(S);
  // The Win32 call changes the buffer in place and keeps its length, which StringReplace relies
  // on.
  if (!r.empty()) CharUpperBuffA(r.data(), DWORD(r.size()));
  return r;
}

std::string AnsiLowerCase(std::string_view S) {
  std::string r(S);
  if (!r.empty()) CharLowerBuffA(r.data(), DWORD(r.size()));
  return r;
}

int CompareText(std::string_view A, std::string_view B) {
  const size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(A[i]));
    const int cb = std::toupper(static_cast<unsigned char>(B[i]));
    if (ca != cb) return ca - cb;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameText(std::string_view A, std::string_view B) {
  // Comparing lengths first avoids the character loop for texts that cannot be equal.
  return A.size() == B.size() && CompareText(A, B) == 0;
}

int CompareStr(std::string_view A, std::string_view B) {
  const size_t n = std::min(A.size(), B.size());
  // Bytes are compared as unsigned so that characters from 128 upwards sort after ASCII, even
  // where char is signed. If one text is a prefix of the other, the length decides.
  for (size_t i = 0; i < n; ++i)
    if (A[i] != B[i]) return int(static_cast<unsigned char>(A[i])) - int(static_cast<unsigned char>(B[i]));
  return int(A.size()) - int(B.size());
}

namespace {
int LocaleCompare(DWORD Flags, std::string_view A, std::string_view B) {
  // CompareStringA returns 1, 2 or 3 for less, equal and greater; subtracting CSTR_EQUAL (2) turns
  // these into -1, 0 and 1. The lengths are passed because the views need not be null-terminated.
  return CompareStringA(LOCALE_USER_DEFAULT, Flags, A.data(), int(A.size()), B.data(), int(B.size())) - CSTR_EQUAL;
}
}  // namespace

int AnsiCompareStr(std::string_view A, std::string_view B) { return LocaleCompare(0, A, B); }
int AnsiCompareText(std::string_view A, std::string_view B) { return LocaleCompare(NORM_IGNORECASE, A, B); }
bool AnsiSameText(std::string_view A, std::string_view B) { return AnsiCompareText(A, B) == 0; }

int Pos(std::string_view Sub, std::string_view S) {
  if (Sub.empty()) return 0;
  const size_t p = S.find(Sub);
  return p == std::string_view::npos ? 0 : int(p) + 1;
}

std::string Copy(std::string_view S, int Index, int Count) {
  if (Index < 1) Index = 1;
  // Checking the index first keeps substr from throwing on a start beyond the end. A Count past
  // the end is cut by substr itself.
  if (Count <= 0 || size_t(Index) > S.size()) return {};
  return std::string(S.substr(size_t(Index) - 1, size_t(Count)));
}

std::string StringOfChar(char C, int Count) { return Count > 0 ? std::string(size_t(Count), C) : std::string(); }

std::string StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                          unsigned Flags) {
  // An empty pattern would match at each position without advancing i, so the loop would never
  // end.
  if (OldPattern.empty()) return std::string(S);
  const bool ignoreCase = Flags & rfIgnoreCase;
  // Searching is done in the upper-cased copy, but the output is taken from S, so text outside the
  // matches keeps its case. This needs both to have the same length, as offsets found in hay are
  // applied to S.
  const std::string hay = ignoreCase ? AnsiUpperCase(S) : std::string(S);
  const std::string needle = ignoreCase ? AnsiUpperCase(OldPattern) : std::string(OldPattern);
  std::string out;
  size_t i = 0;
  while (true) {
    const size_t p = hay.find(needle, i);
    if (p == std::string::npos) break;
    out.append(S.substr(i, p - i));
    out.append(NewPattern);
    // Continues behind the match in the source text, so a replacement that contains the pattern is
    // not replaced again.
    i = p + needle.size();
    if (!(Flags & rfReplaceAll)) break;
  }
  out.append(S.substr(i));
  return out;
}

std::string AnsiQuotedStr(std::string_view S, char Quote) {
  std::string r(1, Quote);
  for (char c : S) {
    r += c;
    if (c == Quote) r += Quote;
  }
  return r + Quote;
}

std::string QuotedStr(std::string_view S) { return AnsiQuotedStr(S, '\''); }

// A quote ends the text only when no second one follows: 'it''s' gives it's, with Pos just behind
// the last quote. If the closing quote is missing, everything up to the end of S is taken and Pos
// becomes S.size().
std::string AnsiExtractQuotedStr(std::string_view S, size_t& Pos, char Quote) {
  if (Pos >= S.size() || S[Pos] != Quote) return {};
  std::string r;
  size_t i = Pos + 1;
  while (i < S.size()) {
    if (S[i] == Quote) {
      if (i + 1 < S.size() && S[i + 1] == Quote) {
        r += Quote;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    r += S[i++];
  }
  Pos = i;
  return r;
}

// Text longer than the buffer is cut to fit by LoadStringA.
std::string LoadStr(unsigned Id) {
  char buffer[4096];
  const int n = LoadStringA(GetModuleHandleA(nullptr), Id, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string SysErrorMessage(DWORD ErrorCode) {
  char buffer[512];
  // FORMAT_MESSAGE_IGNORE_INSERTS is needed because some system messages contain placeholders such
  // as %1, for which no arguments are passed. An unknown code gives n = 0 and so an empty string.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, ErrorCode, 0, buffer, sizeof buffer, nullptr);
  while (n > 0 && (static_cast<unsigned char>(buffer[n - 1]) <= ' ' || buffer[n - 1] == '.')) --n;
  return std::string(buffer, n);
}

// ---- Dates ----

namespace {
constexpr int DateDelta = 693594;  // days from 1 Jan 0001 to 30 Dec 1899
constexpr int64_t MSecsPerDay = 86400000;

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInMonth(int Year, int Month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return days[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
}
}  // namespace

TDateTime EncodeDate(int Year, int Month, int Day) {
  // The order matters: Month is checked before DaysInMonth uses it as an array index.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
    throw EConvertError("Invalid argument to date encode");
  // Turns Day into the day of the year. The full years before it then add 365 days each plus their
  // leap days: for 30 Dec 1899 that is 693230 + 364 = 693594, and subtracting DateDelta gives 0.
  for (int m = 1; m < Month; ++m) Day += DaysInMonth(Year, m);
  const int y = Year - 1;
  return double(y * 365 + y / 4 - y / 100 + y / 400 + Day - DateDelta);
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int Msec) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || Msec < 0 || Msec > 999)
    throw EConvertError("Invalid argument to time encode");
  // The largest sum, 86399999, fits an int and stays below a full day, so the result is in the
  // range from 0 up to but not including 1. Noon gives 0.5.
  return double(Hour * 3600000 + Min * 60000 + Sec * 1000 + Msec) / double(MSecsPerDay);
}

namespace {
// Day number (1 = 1 Jan 0001) and milliseconds of the day, rounded to the millisecond.
void SplitDateTime(TDateTime Value, int& Days, int& Msecs) {
  // The fraction counts forward in time even for negative values, so its absolute value is used:
  // -1.25 is day -1 (29 Dec 1899) at 06:00, not six hours before it.
  int64_t total = std::llround(std::fabs(Value - std::trunc(Value)) * double(MSecsPerDay));
  Days = int(std::trunc(Value)) + DateDelta;
  // Rounding can reach a full day for a fraction just below 1. It is held at 23:59:59.999, since
  // the day number has been taken from the whole part and hour 24 would be invalid.
  if (total >= MSecsPerDay) total = MSecsPerDay - 1;
  Msecs = int(total);
}
}  // namespace

void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day) {
  int t, ms;
  SplitDateTime(Date, t, ms);
  // Days before 1 Jan 0001 have no date here and are reported as 0, 0, 0.
  if (t <= 0) {
    Year = Month = Day = 0;
    return;
  }
  // Days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. The day number is split by these
  // from the largest cycle down, starting from a zero-based day.
  const int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  --t;
  int y = 1;
  y += (t / D400) * 400;
  t %= D400;
  int i = t / D100, d = t % D100;
  // The last day of a 400-year cycle divides into a fifth century, because the fourth is one day
  // longer. For remainder 146096, i is 4 and d is 0; moving back to i = 3 with d = 36524 keeps 31
  // Dec in year 400. The same correction for single years follows below.
  if (i == 4) { --i; d += D100; }
  y += i * 100;
  i = d / D4;
  d %= D4;
  y += i * 4;
  i = d / D1;
  d %= D1;
  if (i == 4) { --i; d += D1; }
  y += i;
  // d is now the zero-based day of the year, and whole months are taken off until it falls within
  // month m. The year must be final by now, as it decides the length of February.
  int m = 1;
  while (d >= DaysInMonth(y, m)) d -= DaysInMonth(y, m++);
  Year = y;
  Month = m;
  Day = d + 1;
}

void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& Msec) {
  int days, ms;
  SplitDateTime(Time, days, ms);
  Hour = ms / 3600000;
  Min = ms / 60000 % 60;
  Sec = ms / 1000 % 60;
  Msec = ms % 1000;
}

// Date and time come from one reading of the clock, so they cannot fall on different sides of
// midnight. Adding the fraction is right because current dates are not negative.
TDateTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

std::string DateTimeToStr(TDateTime Value) {
  SYSTEMTIME st{};
  int y, mo, d, h, mi, s, ms;
  DecodeDate(Value, y, mo, d);
  DecodeTime(Value, h, mi, s, ms);
  st.wYear = WORD(y);
  st.wMonth = WORD(mo);
  st.wDay = WORD(d);
  st.wHour = WORD(h);
  st.wMinute = WORD(mi);
  st.wSecond = WORD(s);
  char buffer[128];
  std::string r;
  if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, sizeof buffer) > 0) r = buffer;
  // A pure date prints without a time. Milliseconds count in this test, so a time of day below one
  // second still adds the time text.
  if (h || mi || s || ms) {
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, sizeof buffer) > 0) r += std::string(" ") + buffer;
  }
  return r;
}

// ---- File names ----

namespace {
size_t LastDelimiter(std::string_view Delimiters, std::string_view S) {
  return S.find_last_of(Delimiters);
}
}  // namespace

// Splits just behind the last delimiter, so ExtractFilePath and ExtractFileName together give back
// the whole name. "C:a.txt" splits into "C:" and "a.txt".
std::string ExtractFilePath(std::string_view FileName) {
  const size_t i = LastDelimiter("\\:", FileName);
  return i == std::string_view::npos ? std::string() : std::string(FileName.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view FileName) {
  size_t i = LastDelimiter("\\:", FileName);
  if (i == std::string_view::npos) return {};
  // Keep the backslash of a root ("C:\", "\\").
  if (i > 0 && FileName[i] == '\\' && FileName[i - 1] != '\\' && FileName[i - 1] != ':') --i;
  return std::string(FileName.substr(0, i + 1));
}

std::string ExtractFileName(std::string_view FileName) {
  const size_t i = LastDelimiter("\\:", FileName);
  return std::string(i == std::string_view::npos ? FileName : FileName.substr(i + 1));
}

// Searching for the path delimiters as well as the dot stops a dot in a directory name from
// counting: in "C:\v1.2\name" the last hit is a backslash, so the result is empty.
std::string ExtractFileExt(std::string_view FileName) {
  const size_t i = LastDelimiter(".\\:", FileName);
  return i != std::string_view::npos && FileName[i] == '.' ? std::string(FileName.substr(i)) : std::string();
}

std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
  size_t i = LastDelimiter(".\\:", FileName);
  // Without an extension the cut is at the end, so the new one is appended. Extension must bring
  // its own dot, and an empty one removes the old extension.
  if (i == std::string_view::npos || FileName[i] != '.') i = FileName.size();
  return std::string(FileName.substr(0, i)) + std::string(Extension);
}

std::string ExpandFileName(std::string_view FileName) {
  const std::string name(FileName);
  char buffer[MAX_PATH * 4];
  char* filePart = nullptr;
  const DWORD n = GetFullPathNameA(name.c_str(), sizeof buffer, buffer, &filePart);
  // When the buffer is too small, GetFullPathNameA returns the size needed instead of the length,
  // hence the upper check. Then, as on failure, the name is returned unchanged.
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : name;
}

std::string ExpandUNCFileName(std::string_view FileName) {
  std::string full = ExpandFileName(FileName);
  // Only names of the form "X:\..." can lie on a mapped drive. UNC names are returned as they are.
  if (full.size() < 3 || full[1] != ':' || full[2] != '\\') return full;
  const char root[] = {full[0], ':', '\\', 0};
  if (GetDriveTypeA(root) != DRIVE_REMOTE) return full;
  // mpr is loaded on demand: only mapped network drives need it.
  using TGetConnection = DWORD(WINAPI*)(LPCSTR, LPSTR, LPDWORD);
  HMODULE mpr = LoadLibraryA("mpr.dll");
  if (!mpr) return full;
  auto getConnection = reinterpret_cast<TGetConnection>(reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetConnectionA")));
  char remote[MAX_PATH * 2];
  DWORD size = sizeof remote;
  // WNetGetConnectionA takes the drive without a backslash, while GetDriveTypeA above is given the
  // root with one.
  const char drive[] = {full[0], ':', 0};
  // substr(2) keeps the backslash after the colon, so one at the end of the share is removed
  // first: "Z:\a.txt" on \\server\share becomes \\server\share\a.txt. On failure the drive form is
  // kept.
  if (getConnection && getConnection(drive, remote, &size) == NO_ERROR)
    full = ExcludeTrailingBackslash(remote) + full.substr(2);
  FreeLibrary(mpr);
  return full;
}

std::string IncludeTrailingBackslash(std::string_view S) {
  std::string r(S);
  if (r.empty() || r.back() != '\\') r += '\\';
  return r;
}

std::string ExcludeTrailingBackslash(std::string_view S) {
  std::string r(S);
  if (!r.empty() && r.back() == '\\') r.pop_back();
  return r;
}

bool FileExists(std::string_view FileName) {
  const DWORD a = GetFileAttributesA(std::string(FileName).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, including the directory bit, so it has to be ruled
  // out separately.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::string_view Name) {
  const DWORD a = GetFileAttributesA(std::string(Name).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(std::string_view Dir) { return CreateDirectoryA(std::string(Dir).c_str(), nullptr); }

// Works back to the nearest existing parent and creates the directories on the way out, since
// CreateDirectoryA makes only the last level. The result is false as soon as one level cannot be
// created.
bool ForceDirectories(std::string_view Dir) {
  if (Dir.empty()) throw Exception("Unable to create directory");
  const std::string d = ExcludeTrailingBackslash(Dir);
  // Ends the recursion. Once its backslash is removed a drive root is just "C:", which is under
  // three characters and counts as present.
  if (d.size() < 3 || DirectoryExists(d) || ExtractFilePath(d) == d) return true;
  const std::string parent = ExtractFilePath(d);
  // For "sub\dir" the parent "sub\" is made first. "sub" then has an empty parent, which is tested
  // before the call because an empty name would throw.
  return (parent.empty() || ForceDirectories(parent)) && CreateDir(d);
}

bool DeleteFile(const std::string& FileName) { return ::DeleteFileA(FileName.c_str()); }

bool RenameFile(const std::string& OldName, const std::string& NewName) {
  // MoveFileA fails if NewName already exists, so nothing is overwritten.
  return MoveFileA(OldName.c_str(), NewName.c_str());
}

std::string GetCurrentDir() {
  char buffer[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool SetCurrentDir(std::string_view Dir) { return SetCurrentDirectoryA(std::string(Dir).c_str()); }

// ---- Directory search ----

TSearchRec::~TSearchRec() { FindClose(*this); }

namespace {
// Expects FindData to hold an entry already. Skips forward over entries with an excluded
// attribute, then copies the accepted one into the public fields. When none is left it returns the
// error of FindNextFileA and leaves those fields as they were.
int FindMatchingFile(TSearchRec& F) {
  while (F.FindData.dwFileAttributes & DWORD(F.ExcludeAttr)) {
    if (!FindNextFileA(F.FindHandle, &F.FindData)) return int(GetLastError());
  }
  FILETIME local;
  FileTimeToLocalFileTime(&F.FindData.ftLastWriteTime, &local);
  WORD date = 0, time = 0;
  FileTimeToDosDateTime(&local, &date, &time);
  // The DOS date is in the high word and the time in the low word. The time is converted to local
  // before packing, as the file system reports UTC.
  F.Time = int(uint32_t(date) << 16 | time);
  F.Size = int64_t(uint64_t(F.FindData.nFileSizeHigh) << 32 | F.FindData.nFileSizeLow);
  F.Attr = int(F.FindData.dwFileAttributes);
  F.Name = F.FindData.cFileName;
  return 0;
}
}  // namespace

int FindFirst(const std::string& Path, int Attr, TSearchRec& F) {
  // Closes a search still open in the record, so it can be reused without leaking the handle.
  FindClose(F);
  // Only these four attributes can exclude an entry; read-only and archive files are found
  // whatever Attr says. With Attr = faDirectory (0x10) the mask is 0x0E, so hidden, system and
  // volume entries are skipped while plain files are still returned.
  F.ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  F.FindHandle = FindFirstFileA(Path.c_str(), &F.FindData);
  if (F.FindHandle == INVALID_HANDLE_VALUE) return int(GetLastError());
  const int result = FindMatchingFile(F);
  // If nothing acceptable was found the handle is closed here, so after a failed FindFirst the
  // caller has nothing to release.
  if (result != 0) FindClose(F);
  return result;
}

int FindNext(TSearchRec& F) {
  // Covers a record that was never opened or is already closed. At the end of the entries the
  // handle stays open until FindClose or the destructor.
  if (F.FindHandle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (!FindNextFileA(F.FindHandle, &F.FindData)) return int(GetLastError());
  return FindMatchingFile(F);
}

void FindClose(TSearchRec& F) {
  if (F.FindHandle != INVALID_HANDLE_VALUE) ::FindClose(F.FindHandle);
  // Resetting the handle makes a second close do nothing, which the destructor relies on after an
  // explicit FindClose. The :: above selects the Win32 function instead of this one.
  F.FindHandle = INVALID_HANDLE_VALUE;
}
