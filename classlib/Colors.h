// Colours: 0x00BBGGRR values, the named colours, and the system colours as negative
// values that ColorToRGB resolves through GetSysColor.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "Properties.h"

using TColor = int32_t;

// The top bit alone. It makes the signed 32-bit value negative, so a sign test tells a system
// colour from an RGB one.
constexpr TColor clSystemColor = TColor(0x80000000u);
// The index goes in the low bits under the top bit: COLOR_BTNFACE is 15, so its colour is
// 0x8000000F. The OR is done unsigned because 0x80000000 does not fit a positive int.
constexpr TColor SystemColor(int Index) { return TColor(0x80000000u | unsigned(Index)); }

// COLOR_SCROLLBAR is 0, so this equals clSystemColor. The constants of this group hold an index,
// not a colour, and need ColorToRGB before GDI can use them.
constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SystemColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SystemColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SystemColor(COLOR_MENU);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SystemColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SystemColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SystemColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SystemColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);
// These three indexes are plain numbers, so they do not depend on the Windows headers defining
// their names.
constexpr TColor clHotLight = SystemColor(26);                  // COLOR_HOTLIGHT
constexpr TColor clGradientActiveCaption = SystemColor(27);     // COLOR_GRADIENTACTIVECAPTION
constexpr TColor clGradientInactiveCaption = SystemColor(28);   // COLOR_GRADIENTINACTIVECAPTION

// Blue is the high byte and red the low one, the reverse of web notation: 0x000080 is a dark red
// and 0x800000 a dark blue.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
// The same value as clSilver, as clDkGray is the same as clGray; the number alone cannot tell
// which name was used.
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
// Above 0xFFFFFF but still positive, so neither this value nor clDefault can be taken for an RGB
// or a system colour.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour: system colours resolved for the current scheme. clNone
// and clDefault come back unchanged; callers decide what they mean.
COLORREF ColorToRGB(TColor Color);

// Names as stored forms write them ("clBtnFace"); other values as "$00FF8000".
const TIdentMap& ColorIdents();
bool ColorToIdent(int Color, std::string& Ident);
bool IdentToColor(std::string_view Ident, int& Color);
// The hex form keeps the blue-green-red order: "$00FF8000" is blue FF, green 80, red 00.
std::string ColorToString(TColor Color);
// A name, "$hex" or a decimal number; EConvertError otherwise.
TColor StringToColor(std::string_view Text);
