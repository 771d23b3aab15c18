// The controls' bitmaps in the program's resources: their sizes and colours.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "classlib/Bitmap.h"

namespace {

// Reads from the running executable itself, so the bitmaps must be linked into the test program.
// The caller owns the result.
TOwned<TBitmap> Load(const std::string& Name) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->LoadFromResourceName(GetModuleHandleA(nullptr), Name);
  return b;
}

std::set<COLORREF> ColoursOf(TBitmap* B) {
  std::set<COLORREF> colours;
  for (int y = 0; y < B->GetHeight(); ++y)
    for (int x = 0; x < B->GetWidth(); ++x) colours.insert(COLORREF(B->GetCanvas()->GetPixels(x, y) & 0xFFFFFF));
  return colours;
}

// A digit strip holds 11 equal cells and a sign strip 4. The cell size cannot be worked out from
// the name: 06X07 has cells of 4 by 7, but 18X25 has 15 by 23, hence the table.
TEST(ControlResources, LedStripsHaveTheirSizesAndOnlyTheThreeColours) {
  struct Size {
    const char* Suffix;
    int Width, Height;
  } sizes[] = {
      {"06X07", 4, 7},    {"07X11", 5, 9},    {"08X13", 7, 13},   {"11X19", 9, 19},   {"13X20", 11, 20},
      {"13X21", 11, 21},  {"15X24", 13, 24},  {"15X25", 13, 25},  {"17X29", 15, 29},  {"18X25", 15, 23},
      {"19X33", 17, 33},  {"21X37", 19, 37},  {"23X41", 21, 41},
  };
  // Compared as whole sets, so a strip fails both for a foreign colour and for lacking one of the
  // three.
  const std::set<COLORREF> three{RGB(255, 255, 255), RGB(192, 192, 192), RGB(0, 0, 0)};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.Suffix);
    TOwned<TBitmap> digits = Load(std::string("LCD_") + s.Suffix);
    TOwned<TBitmap> signs = Load(std::string("LCDS_") + s.Suffix);
    EXPECT_EQ(digits->GetWidth(), 11 * s.Width);
    EXPECT_EQ(digits->GetHeight(), s.Height);
    EXPECT_EQ(signs->GetWidth(), 4 * s.Width);
    EXPECT_EQ(signs->GetHeight(), s.Height);
    EXPECT_EQ(ColoursOf(digits.get()), three);
    EXPECT_EQ(ColoursOf(signs.get()), three);
    // Every cell differs from every other.
    std::set<std::string> cells;
    for (int i = 0; i < 11; ++i) {
      // The cell's pixels as a string, row by row. One byte is enough, since the three colours are
      // greys with the low bytes 255, 192 and 0. Equal cells would merge in the set and make it
      // smaller than 11.
      std::string cell;
      for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x) cell += char(digits->GetCanvas()->GetPixels(i * s.Width + x, y) & 0xFF);
      cells.insert(cell);
    }
    EXPECT_EQ(cells.size(), 11u);
  }
  TOwned<TBitmap> mode = Load("LCD_MODE");
  EXPECT_EQ(mode->GetWidth(), 108);
  EXPECT_EQ(mode->GetHeight(), 11);
  EXPECT_EQ(ColoursOf(mode.get()), three);
}

TEST(ControlResources, ArrowStripsAreThreeCellsOnAnOliveKey) {
  struct Strip {
    const char* Name;
    int Width, Height;
  } strips[] = {
      {"ZelSPINUPV", 57, 13}, {"ZelSPINDOWNV", 57, 13}, {"ZelSPINUPH", 39, 19}, {"ZelSPINDOWNH", 39, 19},
      {"BM_CLRBTNDOWN", 5, 5},
  };
  for (const Strip& s : strips) {
    SCOPED_TRACE(s.Name);
    TOwned<TBitmap> b = Load(s.Name);
    EXPECT_EQ(b->GetWidth(), s.Width);
    EXPECT_EQ(b->GetHeight(), s.Height);
    // TColor keeps blue in the high byte, so 0x008080 is red 128, green 128 and blue 0.
    EXPECT_EQ(b->GetTransparentColor(), TColor(0x008080));
    EXPECT_TRUE(ColoursOf(b.get()).count(RGB(0, 0, 0))) << "a black arrow";
  }
}

TEST(ControlResources, LedFontsAreTwoRowsOf63CellsInTheThreeColours) {
  struct Font {
    const char* Name;
    int Width, Height;
  } fonts[] = {{"FONT_11X13", 693, 28}, {"FONT_16X20", 1008, 42}, {"FONT_11X13_BOLD", 694, 28}};
  const std::set<COLORREF> three{RGB(255, 255, 255), RGB(192, 192, 192), RGB(0, 0, 0)};
  for (const Font& f : fonts) {
    SCOPED_TRACE(f.Name);
    TOwned<TBitmap> b = Load(f.Name);
    EXPECT_EQ(b->GetWidth(), f.Width);
    EXPECT_EQ(b->GetHeight(), f.Height);
    EXPECT_EQ(ColoursOf(b.get()), three);
    // Two rows share the height with a gap of 2 pixels: 28 gives cells 13 high, 42 gives 20. The
    // division drops the odd column of the bold font: 694 / 63 is 11.
    const int cw = f.Width / 63, ch = (f.Height - 2) / 2;
    auto cell = [&](int code) {
      // Codes 32 to 94 fill the upper row and those from 95 the lower one. In an 11 by 13 font,
      // code 65 is column 33, so x is 363 and y is 0; code 150 is column 55, so x is 605 and y is
      // 15.
      const int x0 = (code < 95 ? code - 32 : code - 95) * cw, y0 = code < 95 ? 0 : ch + 2;
      std::string s;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) s += char(b->GetCanvas()->GetPixels(x0 + x, y0 + y) & 0xFF);
      return s;
    };
    // The blank lights nothing; the printable characters and the specials differ.
    EXPECT_EQ(cell(32).find(char(0xFF)), std::string::npos);
    std::set<std::string> cells;
    for (int code = 33; code <= 126; ++code) cells.insert(cell(code));
    for (int code : {135, 137, 140, 149, 150}) cells.insert(cell(code));
    EXPECT_EQ(cells.size(), 94u + 5u);
  }
}

}  // namespace
