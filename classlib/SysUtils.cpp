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

std::string LocaleInfo(LCTYPE type, const char* fallback) {
  char buffer[128];
  const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
  return n > 1 ? std::string(buffer, n - 1) : std::string(fallback);
}

int LocaleInt(LCTYPE type, int fallback) {
  const std::string s = LocaleInfo(type, "");
  return s.empty() ? fallback : std::atoi(s.c_str());
}

struct TVersion {
  int Platform = 0, Major = 0, Minor = 0, Build = 0;
  TVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (GetVersionExA(&info)) {
      Platform = int(info.dwPlatformId);
      Major = int(info.dwMajorVersion);
      Minor = int(info.dwMinorVersion);
      Build = int(info.dwBuildNumber & (info.dwPlatformId == VER_PLATFORM_WIN32_NT ? 0xFFFFFFFF : 0xFFFF));
    }
  }
};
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

void GetFormatSettings() {
  DecimalSeparator = LocaleInfo(LOCALE_SDECIMAL, ".")[0];
  ThousandSeparator = LocaleInfo(LOCALE_STHOUSAND, ",")[0];
  CurrencyString = LocaleInfo(LOCALE_SCURRENCY, "$");
  CurrencyFormat = LocaleInt(LOCALE_ICURRENCY, 0);
  NegCurrFormat = LocaleInt(LOCALE_INEGCURR, 0);
  CurrencyDecimals = LocaleInt(LOCALE_ICURRDIGITS, 2);
}

namespace {
const bool formatSettingsRead = (GetFormatSettings(), true);
}  // namespace

Currency Currency::FromDouble(double value) {
  return Currency{std::llrint(value * 10000.0)};
}

void Abort() { throw EAbort("Operation aborted"); }

void OutOfMemoryError() { throw EOutOfMemory("Out of memory"); }

// ---- Float to text ----

namespace {

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// A float as decimal digits: value = 0.Digits x 10^Exponent, no trailing zeros.
struct TFloatRec {
  int Exponent = 0;
  bool Negative = false;
  bool Nan = false, Inf = false;
  std::string Digits;
};

// Rounds the 18 significant digits of the extended value, halves away from zero, to
// at most precision significant digits and at most decimals digits after the point.
TFloatRec FloatToDecimal(long double value, int precision, int decimals) {
  TFloatRec r;
  r.Negative = std::signbit(value);
  if (std::isnan(value)) { r.Nan = true; return r; }
  if (std::isinf(value)) { r.Inf = true; return r; }
  value = std::fabs(value);
  if (value == 0) { r.Negative = false; return r; }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17Le", value);
  std::string digits;
  const char* p = buffer;
  for (; *p && *p != 'e' && *p != 'E'; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) digits += *p;
  const int exponent = (*p ? std::atoi(p + 1) : 0) + 1;
  const int keep = std::min<int>(std::min(precision, 18), exponent + std::min(decimals, 9999));
  if (keep < 0 || (keep == 0 && digits[0] < '5')) { r.Negative = false; return r; }
  r.Exponent = exponent;
  if (keep == 0) {
    r.Digits = "1";
    r.Exponent += 1;
  } else {
    r.Digits = digits.substr(0, size_t(keep));
    if (size_t(keep) < digits.size() && digits[size_t(keep)] >= '5') {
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

std::string GroupThousands(const std::string& whole) {
  if (!ThousandSeparator) return whole;
  std::string out;
  const size_t n = whole.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ThousandSeparator;
    out += whole[i];
  }
  return out;
}

// The unsigned fixed form of r with the given decimals.
std::string FixedDigits(const TFloatRec& r, int decimals, bool thousands) {
  std::string whole;
  if (r.Exponent <= 0) whole = "0";
  else
    for (int i = 0; i < r.Exponent; ++i)
      whole += size_t(i) < r.Digits.size() ? r.Digits[size_t(i)] : '0';
  if (thousands) whole = GroupThousands(whole);
  if (decimals > 0) {
    whole += DecimalSeparator;
    for (int k = 0; k < decimals; ++k) {
      const int i = r.Exponent + k;
      whole += (i >= 0 && size_t(i) < r.Digits.size()) ? r.Digits[size_t(i)] : '0';
    }
  }
  return whole;
}

std::string ExponentText(int exponent, int minDigits, bool plusSign) {
  std::string s = "E";
  if (exponent < 0) s += '-';
  else if (plusSign) s += '+';
  std::string d = std::to_string(std::abs(exponent));
  if (int(d.size()) < minDigits) d.insert(0, size_t(minDigits) - d.size(), '0');
  return s + d;
}

std::string GeneralText(long double value, int precision, int expDigits) {
  const TFloatRec r = FloatToDecimal(value, precision, 9999);
  if (r.Digits.empty()) return "0";
  std::string s = r.Negative ? "-" : "";
  if (r.Exponent > precision || r.Exponent < -3) {
    s += r.Digits[0];
    if (r.Digits.size() > 1) s += DecimalSeparator + r.Digits.substr(1);
    return s + ExponentText(r.Exponent - 1, expDigits, false);
  }
  return s + FixedDigits(r, std::max<int>(0, int(r.Digits.size()) - r.Exponent), false);
}

std::string CurrencyText(const std::string& amount, bool negative) {
  const std::string& c = CurrencyString;
  if (!negative) {
    switch (CurrencyFormat) {
      case 1: return amount + c;
      case 2: return c + " " + amount;
      case 3: return amount + " " + c;
      default: return c + amount;
    }
  }
  switch (NegCurrFormat) {
    case 1: return "-" + c + amount;
    case 2: return c + "-" + amount;
    case 3: return c + amount + "-";
    case 4: return "(" + amount + c + ")";
    case 5: return "-" + amount + c;
    case 6: return amount + "-" + c;
    case 7: return amount + c + "-";
    case 8: return "-" + amount + " " + c;
    case 9: return "-" + c + " " + amount;
    case 10: return amount + " " + c + "-";
    case 11: return c + " " + amount + "-";
    case 12: return c + " -" + amount;
    case 13: return amount + "- " + c;
    case 14: return "(" + c + " " + amount + ")";
    case 15: return "(" + amount + " " + c + ")";
    default: return "(" + c + amount + ")";
  }
}

std::string FloatToText(long double value, TFloatFormat format, int precision, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  switch (format) {
    case ffGeneral:
      return GeneralText(value, std::clamp(precision, 1, 18), digits);
    case ffExponent: {
      precision = std::clamp(precision, 1, 18);
      const TFloatRec r = FloatToDecimal(value, precision, 9999);
      std::string s = r.Negative ? "-" : "";
      s += r.Digits.empty() ? '0' : r.Digits[0];
      if (precision > 1) {
        s += DecimalSeparator;
        for (int i = 1; i < precision; ++i) s += size_t(i) < r.Digits.size() ? r.Digits[size_t(i)] : '0';
      }
      return s + ExponentText(r.Digits.empty() ? 0 : r.Exponent - 1, digits, true);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = std::clamp(digits, 0, 18);
      const TFloatRec r = FloatToDecimal(value, 18, digits);
      if (r.Exponent > 18) return GeneralText(value, 18, 0);
      const std::string amount = FixedDigits(r, digits, format != ffFixed);
      const bool negative = r.Negative && !r.Digits.empty();
      if (format == ffCurrency) return CurrencyText(amount, negative);
      return (negative ? "-" : "") + amount;
    }
  }
  return {};
}

std::string UnsignedText(uint64_t value, unsigned base) {
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), hex[value % base]);
    value /= base;
  } while (value);
  return s;
}

// ---- Format ----

[[noreturn]] void FormatError(std::string_view fmt) {
  throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

class TFormatter {
 public:
  TFormatter(std::string_view fmt, const TVarRec* args, size_t count) : FFmt(fmt), FArgs(args), FCount(count) {}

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
    if (FArgIndex >= FCount) FormatError(FFmt);
    return FArgs[FArgIndex++];
  }

  // Digits or "*"; -1 when neither is there.
  int Number(size_t& i) {
    if (i < FFmt.size() && FFmt[i] == '*') {
      ++i;
      const TVarRec& a = NextArg();
      if (a.VType == TVarRec::vtInteger) return a.VInteger;
      if (a.VType == TVarRec::vtInt64 && a.VInt64 >= INT32_MIN && a.VInt64 <= INT32_MAX) return int(a.VInt64);
      FormatError(FFmt);
    }
    if (i >= FFmt.size() || !std::isdigit(static_cast<unsigned char>(FFmt[i]))) return -1;
    int64_t n = 0;
    while (i < FFmt.size() && std::isdigit(static_cast<unsigned char>(FFmt[i]))) {
      n = std::min<int64_t>(n * 10 + (FFmt[i] - '0'), 1 << 20);
      ++i;
    }
    return int(n);
  }

  std::string Specifier(size_t& i) {
    int width = Number(i);
    if (i < FFmt.size() && FFmt[i] == ':') {
      ++i;
      if (width < 0) FormatError(FFmt);
      FArgIndex = size_t(width);
      width = -1;
    }
    bool left = false;
    if (width < 0 && i < FFmt.size() && FFmt[i] == '-') {
      left = true;
      ++i;
    }
    if (width < 0) width = Number(i);
    if (width < 0) width = 0;
    int precision = -1;
    if (i < FFmt.size() && FFmt[i] == '.') {
      ++i;
      precision = std::max(Number(i), 0);
    }
    if (i >= FFmt.size()) FormatError(FFmt);
    const char type = char(std::toupper(static_cast<unsigned char>(FFmt[i++])));
    std::string s = Convert(type, NextArg(), precision);
    if (int(s.size()) < width) {
      if (left) s.append(size_t(width) - s.size(), ' ');
      else s.insert(0, size_t(width) - s.size(), ' ');
    }
    return s;
  }

  std::string Convert(char type, const TVarRec& a, int precision) {
    const bool isInt = a.VType == TVarRec::vtInteger || a.VType == TVarRec::vtInt64;
    const bool isFloat = a.VType == TVarRec::vtExtended || a.VType == TVarRec::vtCurrency;
    switch (type) {
      case 'D':
      case 'U':
      case 'X': {
        if (!isInt) break;
        bool negative = false;
        uint64_t magnitude;
        if (type == 'D') {
          const int64_t v = a.VType == TVarRec::vtInteger ? a.VInteger : a.VInt64;
          negative = v < 0;
          magnitude = negative ? 0 - uint64_t(v) : uint64_t(v);
        } else {
          magnitude = a.VType == TVarRec::vtInteger ? uint64_t(uint32_t(a.VInteger)) : uint64_t(a.VInt64);
        }
        std::string digits = UnsignedText(magnitude, type == 'X' ? 16 : 10);
        precision = std::min(precision, 64);
        if (int(digits.size()) < precision) digits.insert(0, size_t(precision) - digits.size(), '0');
        return (negative ? "-" : "") + digits;
      }
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M': {
        if (!isFloat) break;
        const long double v = a.VType == TVarRec::vtCurrency ? (long double)a.VInt64 / 10000.0L : a.VExtended;
        switch (type) {
          case 'E': return FloatToText(v, ffExponent, precision < 0 ? 15 : precision, 3);
          case 'F': return FloatToText(v, ffFixed, 18, precision < 0 ? 2 : precision);
          case 'G': return FloatToText(v, ffGeneral, precision < 0 ? 15 : precision, 0);
          case 'N': return FloatToText(v, ffNumber, 18, precision < 0 ? 2 : precision);
          default: return FloatToText(v, ffCurrency, 18, precision < 0 ? CurrencyDecimals : precision);
        }
      }
      case 'P': {
        if (a.VType != TVarRec::vtPointer) break;
        std::string digits = UnsignedText(uint64_t(uintptr_t(a.VPointer)), 16);
        digits.insert(0, sizeof(void*) * 2 - digits.size(), '0');
        return digits;
      }
      case 'S': {
        std::string s;
        if (a.VType == TVarRec::vtString) s = std::string(a.VString);
        else if (a.VType == TVarRec::vtChar) s = std::string(1, a.VChar);
        else break;
        if (precision >= 0 && size_t(precision) < s.size()) s.resize(size_t(precision));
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

std::string Format(std::string_view fmt, const TVarRec* args, size_t count) {
  return TFormatter(fmt, args, count).Run();
}

std::string Format(std::string_view fmt, std::initializer_list<TVarRec> args) {
  return Format(fmt, args.begin(), args.size());
}

// ---- Numbers ----

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(int32_t value, int digits) { return IntToHex(int64_t(uint32_t(value)), digits); }

std::string IntToHex(int64_t value, int digits) {
  std::string s = UnsignedText(uint64_t(value), 16);
  if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
  return s;
}

namespace {

// Val's rules: leading blanks, a sign, "$" / "x" / "0x" hex; nothing may follow. Decimal
// values must fit the signed range; hex values their unsigned bit pattern.
bool ParseInteger(std::string_view s, int64_t& value, int bits) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  const uint64_t limit = hex ? (bits == 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1)
                             : (uint64_t(1) << (bits - 1)) - (negative ? 0 : 1);
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return false;
    const unsigned base = hex ? 16 : 10;
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  if (hex && bits == 32) v = uint64_t(int64_t(int32_t(uint32_t(v))));
  value = negative ? int64_t(0 - v) : int64_t(v);
  return true;
}

[[noreturn]] void IntegerError(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt(std::string_view s, int32_t& value) {
  int64_t v;
  if (!ParseInteger(s, v, 32)) return false;
  value = int32_t(v);
  return true;
}

int32_t StrToInt(std::string_view s) {
  int32_t v;
  if (!TryStrToInt(s, v)) IntegerError(s);
  return v;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!ParseInteger(s, v, 64)) IntegerError(s);
  return v;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
  int64_t v;
  return ParseInteger(s, v, 64) ? v : def;
}

bool TryStrToFloat(std::string_view s, long double& value) {
  size_t i = 0, end = s.size();
  while (i < end && s[i] == ' ') ++i;
  while (end > i && s[end - 1] == ' ') --end;
  std::string c;
  if (i < end && (s[i] == '-' || s[i] == '+')) c += s[i++];
  int mantissaDigits = 0;
  for (; i < end && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++mantissaDigits) c += s[i];
  if (i < end && s[i] == DecimalSeparator) {
    c += '.';
    for (++i; i < end && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++mantissaDigits) c += s[i];
  }
  if (!mantissaDigits) return false;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < end && (s[i] == '-' || s[i] == '+')) c += s[i++];
    int expDigits = 0;
    for (; i < end && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++expDigits) c += s[i];
    if (!expDigits) return false;
  }
  if (i != end) return false;
  const long double v = std::strtold(c.c_str(), nullptr);
  if (std::isinf(v)) return false;
  value = v;
  return true;
}

long double StrToFloat(std::string_view s) {
  long double v;
  if (!TryStrToFloat(s, v))
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return v;
}

long double StrToFloatDef(std::string_view s, long double def) {
  long double v;
  return TryStrToFloat(s, v) ? v : def;
}

std::string FloatToStr(long double value) { return FloatToText(value, ffGeneral, 15, 0); }

std::string CurrToStr(Currency value) {
  const bool negative = value.Scaled < 0;
  const uint64_t magnitude = negative ? 0 - uint64_t(value.Scaled) : uint64_t(value.Scaled);
  std::string s = (negative ? "-" : "") + std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) s += DecimalSeparator + fraction;
  return s;
}

// ---- Text ----

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

std::string AnsiUpperCase(std::string_view s) {
  std::string r(s);
  if (!r.empty()) CharUpperBuffA(r.data(), DWORD(r.size()));
  return r;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string r(s);
  if (!r.empty()) CharLowerBuffA(r.data(), DWORD(r.size()));
  return r;
}

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(a[i]));
    const int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]));
  return int(a.size()) - int(b.size());
}

namespace {
int LocaleCompare(DWORD flags, std::string_view a, std::string_view b) {
  return CompareStringA(LOCALE_USER_DEFAULT, flags, a.data(), int(a.size()), b.data(), int(b.size())) - CSTR_EQUAL;
}
}  // namespace

int AnsiCompareStr(std::string_view a, std::string_view b) { return LocaleCompare(0, a, b); }
int AnsiCompareText(std::string_view a, std::string_view b) { return LocaleCompare(NORM_IGNORECASE, a, b); }
bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

int Pos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  const size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : int(p) + 1;
}

std::string Copy(std::string_view s, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || size_t(index) > s.size()) return {};
  return std::string(s.substr(size_t(index) - 1, size_t(count)));
}

std::string StringOfChar(char c, int count) { return count > 0 ? std::string(size_t(count), c) : std::string(); }

std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          unsigned flags) {
  if (oldPattern.empty()) return std::string(s);
  const bool ignoreCase = flags & rfIgnoreCase;
  const std::string hay = ignoreCase ? AnsiUpperCase(s) : std::string(s);
  const std::string needle = ignoreCase ? AnsiUpperCase(oldPattern) : std::string(oldPattern);
  std::string out;
  size_t i = 0;
  while (true) {
    const size_t p = hay.find(needle, i);
    if (p == std::string::npos) break;
    out.append(s.substr(i, p - i));
    out.append(newPattern);
    i = p + needle.size();
    if (!(flags & rfReplaceAll)) break;
  }
  out.append(s.substr(i));
  return out;
}

std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string r(1, quote);
  for (char c : s) {
    r += c;
    if (c == quote) r += quote;
  }
  return r + quote;
}

std::string QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

std::string AnsiExtractQuotedStr(std::string_view s, size_t& pos, char quote) {
  if (pos >= s.size() || s[pos] != quote) return {};
  std::string r;
  size_t i = pos + 1;
  while (i < s.size()) {
    if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        r += quote;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    r += s[i++];
  }
  pos = i;
  return r;
}

std::string LoadStr(unsigned id) {
  char buffer[4096];
  const int n = LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string SysErrorMessage(DWORD errorCode) {
  char buffer[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, errorCode, 0, buffer, sizeof buffer, nullptr);
  while (n > 0 && (static_cast<unsigned char>(buffer[n - 1]) <= ' ' || buffer[n - 1] == '.')) --n;
  return std::string(buffer, n);
}

// ---- Dates ----

namespace {
constexpr int DateDelta = 693594;  // days from 1 Jan 0001 to 30 Dec 1899
constexpr int64_t MSecsPerDay = 86400000;

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}
}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  for (int m = 1; m < month; ++m) day += DaysInMonth(year, m);
  const int y = year - 1;
  return double(y * 365 + y / 4 - y / 100 + y / 400 + day - DateDelta);
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    throw EConvertError("Invalid argument to time encode");
  return double(hour * 3600000 + min * 60000 + sec * 1000 + msec) / double(MSecsPerDay);
}

namespace {
// Day number (1 = 1 Jan 0001) and milliseconds of the day, rounded to the millisecond.
void SplitDateTime(TDateTime value, int& days, int& msecs) {
  int64_t total = std::llround(std::fabs(value - std::trunc(value)) * double(MSecsPerDay));
  days = int(std::trunc(value)) + DateDelta;
  if (total >= MSecsPerDay) total = MSecsPerDay - 1;
  msecs = int(total);
}
}  // namespace

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  int t, ms;
  SplitDateTime(date, t, ms);
  if (t <= 0) {
    year = month = day = 0;
    return;
  }
  const int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  --t;
  int y = 1;
  y += (t / D400) * 400;
  t %= D400;
  int i = t / D100, d = t % D100;
  if (i == 4) { --i; d += D100; }
  y += i * 100;
  i = d / D4;
  d %= D4;
  y += i * 4;
  i = d / D1;
  d %= D1;
  if (i == 4) { --i; d += D1; }
  y += i;
  int m = 1;
  while (d >= DaysInMonth(y, m)) d -= DaysInMonth(y, m++);
  year = y;
  month = m;
  day = d + 1;
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec) {
  int days, ms;
  SplitDateTime(time, days, ms);
  hour = ms / 3600000;
  min = ms / 60000 % 60;
  sec = ms / 1000 % 60;
  msec = ms % 1000;
}

TDateTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

std::string DateTimeToStr(TDateTime value) {
  SYSTEMTIME st{};
  int y, mo, d, h, mi, s, ms;
  DecodeDate(value, y, mo, d);
  DecodeTime(value, h, mi, s, ms);
  st.wYear = WORD(y);
  st.wMonth = WORD(mo);
  st.wDay = WORD(d);
  st.wHour = WORD(h);
  st.wMinute = WORD(mi);
  st.wSecond = WORD(s);
  char buffer[128];
  std::string r;
  if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, sizeof buffer) > 0) r = buffer;
  if (h || mi || s || ms) {
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, sizeof buffer) > 0) r += std::string(" ") + buffer;
  }
  return r;
}

// ---- File names ----

namespace {
size_t LastDelimiter(std::string_view delimiters, std::string_view s) {
  return s.find_last_of(delimiters);
}
}  // namespace

std::string ExtractFilePath(std::string_view fileName) {
  const size_t i = LastDelimiter("\\:", fileName);
  return i == std::string_view::npos ? std::string() : std::string(fileName.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view fileName) {
  size_t i = LastDelimiter("\\:", fileName);
  if (i == std::string_view::npos) return {};
  // Keep the backslash of a root ("C:\", "\\").
  if (i > 0 && fileName[i] == '\\' && fileName[i - 1] != '\\' && fileName[i - 1] != ':') --i;
  return std::string(fileName.substr(0, i + 1));
}

std::string ExtractFileName(std::string_view fileName) {
  const size_t i = LastDelimiter("\\:", fileName);
  return std::string(i == std::string_view::npos ? fileName : fileName.substr(i + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
  const size_t i = LastDelimiter(".\\:", fileName);
  return i != std::string_view::npos && fileName[i] == '.' ? std::string(fileName.substr(i)) : std::string();
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
  size_t i = LastDelimiter(".\\:", fileName);
  if (i == std::string_view::npos || fileName[i] != '.') i = fileName.size();
  return std::string(fileName.substr(0, i)) + std::string(extension);
}

std::string ExpandFileName(std::string_view fileName) {
  const std::string name(fileName);
  char buffer[MAX_PATH * 4];
  char* filePart = nullptr;
  const DWORD n = GetFullPathNameA(name.c_str(), sizeof buffer, buffer, &filePart);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : name;
}

std::string ExpandUNCFileName(std::string_view fileName) {
  std::string full = ExpandFileName(fileName);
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
  const char drive[] = {full[0], ':', 0};
  if (getConnection && getConnection(drive, remote, &size) == NO_ERROR)
    full = ExcludeTrailingBackslash(remote) + full.substr(2);
  FreeLibrary(mpr);
  return full;
}

std::string IncludeTrailingBackslash(std::string_view s) {
  std::string r(s);
  if (r.empty() || r.back() != '\\') r += '\\';
  return r;
}

std::string ExcludeTrailingBackslash(std::string_view s) {
  std::string r(s);
  if (!r.empty() && r.back() == '\\') r.pop_back();
  return r;
}

bool FileExists(std::string_view fileName) {
  const DWORD a = GetFileAttributesA(std::string(fileName).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::string_view name) {
  const DWORD a = GetFileAttributesA(std::string(name).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(std::string_view dir) { return CreateDirectoryA(std::string(dir).c_str(), nullptr); }

bool ForceDirectories(std::string_view dir) {
  if (dir.empty()) throw Exception("Unable to create directory");
  const std::string d = ExcludeTrailingBackslash(dir);
  if (d.size() < 3 || DirectoryExists(d) || ExtractFilePath(d) == d) return true;
  const std::string parent = ExtractFilePath(d);
  return (parent.empty() || ForceDirectories(parent)) && CreateDir(d);
}

bool DeleteFile(const std::string& fileName) { return ::DeleteFileA(fileName.c_str()); }

bool RenameFile(const std::string& oldName, const std::string& newName) {
  return MoveFileA(oldName.c_str(), newName.c_str());
}

std::string GetCurrentDir() {
  char buffer[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool SetCurrentDir(std::string_view dir) { return SetCurrentDirectoryA(std::string(dir).c_str()); }

// ---- Directory search ----

TSearchRec::~TSearchRec() { FindClose(*this); }

namespace {
int FindMatchingFile(TSearchRec& f) {
  while (f.FindData.dwFileAttributes & DWORD(f.ExcludeAttr)) {
    if (!FindNextFileA(f.FindHandle, &f.FindData)) return int(GetLastError());
  }
  FILETIME local;
  FileTimeToLocalFileTime(&f.FindData.ftLastWriteTime, &local);
  WORD date = 0, time = 0;
  FileTimeToDosDateTime(&local, &date, &time);
  f.Time = int(uint32_t(date) << 16 | time);
  f.Size = int64_t(uint64_t(f.FindData.nFileSizeHigh) << 32 | f.FindData.nFileSizeLow);
  f.Attr = int(f.FindData.dwFileAttributes);
  f.Name = f.FindData.cFileName;
  return 0;
}
}  // namespace

int FindFirst(const std::string& path, int attr, TSearchRec& f) {
  FindClose(f);
  f.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  f.FindHandle = FindFirstFileA(path.c_str(), &f.FindData);
  if (f.FindHandle == INVALID_HANDLE_VALUE) return int(GetLastError());
  const int result = FindMatchingFile(f);
  if (result != 0) FindClose(f);
  return result;
}

int FindNext(TSearchRec& f) {
  if (f.FindHandle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (!FindNextFileA(f.FindHandle, &f.FindData)) return int(GetLastError());
  return FindMatchingFile(f);
}

void FindClose(TSearchRec& f) {
  if (f.FindHandle != INVALID_HANDLE_VALUE) ::FindClose(f.FindHandle);
  f.FindHandle = INVALID_HANDLE_VALUE;
}
