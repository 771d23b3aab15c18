/*
 * Converts colours between their numeric value, their identifier and text. A negative value stands
 * for a system colour and is looked up only by ColorToRGB; the text functions keep it symbolic.
 * One table serves both directions, with hexadecimal as the fallback for colours it does not name.
 */
#include "Colors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Exceptions.h"
#include "SysUtils.h"

COLORREF ColorToRGB(TColor Color) {
  // The low byte is the system colour index: 0x80000005 is negative as a signed value and asks for
  // index 5.
  if (Color < 0) return GetSysColor(Color & 0xFF);
  return COLORREF(Color);
}

const TIdentMap& ColorIdents() {
  static const TIdentMap map = {
      {clBlack, "clBlack"},
      {clMaroon, "clMaroon"},
      {clGreen, "clGreen"},
      {clOlive, "clOlive"},
      {clNavy, "clNavy"},
      {clPurple, "clPurple"},
      {clTeal, "clTeal"},
      {clGray, "clGray"},
      {clSilver, "clSilver"},
      {clRed, "clRed"},
      {clLime, "clLime"},
      {clYellow, "clYellow"},
      {clBlue, "clBlue"},
      {clFuchsia, "clFuchsia"},
      {clAqua, "clAqua"},
      {clWhite, "clWhite"},
      {clMoneyGreen, "clMoneyGreen"},
      {clSkyBlue, "clSkyBlue"},
      {clCream, "clCream"},
      {clMedGray, "clMedGray"},
      {clActiveBorder, "clActiveBorder"},
      {clActiveCaption, "clActiveCaption"},
      {clAppWorkSpace, "clAppWorkSpace"},
      {clBackground, "clBackground"},
      {clBtnFace, "clBtnFace"},
      {clBtnHighlight, "clBtnHighlight"},
      {clBtnShadow, "clBtnShadow"},
      {clBtnText, "clBtnText"},
      {clCaptionText, "clCaptionText"},
      {clDefault, "clDefault"},
      {clGradientActiveCaption, "clGradientActiveCaption"},
      {clGradientInactiveCaption, "clGradientInactiveCaption"},
      {clGrayText, "clGrayText"},
      {clHighlight, "clHighlight"},
      {clHighlightText, "clHighlightText"},
      {clHotLight, "clHotLight"},
      {clInactiveBorder, "clInactiveBorder"},
      {clInactiveCaption, "clInactiveCaption"},
      {clInactiveCaptionText, "clInactiveCaptionText"},
      {clInfoBk, "clInfoBk"},
      {clInfoText, "clInfoText"},
      {clMenu, "clMenu"},
      {clMenuText, "clMenuText"},
      {clNone, "clNone"},
      {clScrollBar, "clScrollBar"},
      {cl3DDkShadow, "cl3DDkShadow"},
      {cl3DLight, "cl3DLight"},
      {clWindow, "clWindow"},
      {clWindowFrame, "clWindowFrame"},
      {clWindowText, "clWindowText"},
      // Aliases: readable in stored forms, never written.
      {clLtGray, "clLtGray"},
      {clDkGray, "clDkGray"},
  };
  return map;
}

bool ColorToIdent(int Color, std::string& Ident) { return IntToIdent(ColorIdents(), Color, Ident); }

bool IdentToColor(std::string_view Ident, int& Color) { return IdentToInt(ColorIdents(), Ident, Color); }

std::string ColorToString(TColor Color) {
  std::string name;
  if (ColorToIdent(Color, name)) return name;
  char buffer[16];
  // Eight digits keep the top byte, so system colours survive too; 0x123456 becomes "$00123456".
  std::snprintf(buffer, sizeof buffer, "$%.8X", unsigned(Color));
  return buffer;
}

// Tries the names first, then a number: decimal, or hexadecimal after "$" or "0x", with an
// optional leading minus.
TColor StringToColor(std::string_view Text) {
  int color;
  if (IdentToColor(Text, color)) return color;
  std::string s(Text);
  const char* p = s.c_str();
  bool negative = false;
  if (*p == '-') negative = true, ++p;
  int base = 10;
  if (*p == '$') base = 16, ++p;
  else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16, p += 2;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = *p ? std::strtoull(p, &end, base) : 0;
  // Rejects missing digits, trailing characters and values beyond 32 bits. Unsigned decimals stop
  // at 0x7FFFFFFF, while hexadecimal may use all 32 bits, so that "$80000005" can be read back.
  if (!*p || *end || errno || value > 0xFFFFFFFFull || (base == 10 && !negative && value > 0x7FFFFFFFull))
    throw EConvertError("'" + s + "' is not a valid integer value");
  const uint32_t bits = uint32_t(value);
  // Negated in 64 bits, so that even -2147483648 does not overflow; "-2147483643" gives the bits
  // 0x80000005.
  return negative ? TColor(-int64_t(bits)) : TColor(bits);
}
