// Delphi's Format and the number conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/SysUtils.h"

namespace {

// Runs with '.' and ',' whatever the machine's locale, and restores it.
class FormatTest : public ::testing::Test {
 protected:
  // The separators are global, so other tests in the same process would see these values if
  // TearDown didn't put the old ones back.
  void SetUp() override {
    FSavedDecimal = DecimalSeparator;
    FSavedThousand = ThousandSeparator;
    DecimalSeparator = '.';
    ThousandSeparator = ',';
  }
  void TearDown() override {
    DecimalSeparator = FSavedDecimal;
    ThousandSeparator = FSavedThousand;
  }

 private:
  char FSavedDecimal = '.', FSavedThousand = ',';
};

TEST_F(FormatTest, IntegersFollowDelphiNotPrintf) {
  struct Case {
    const char* fmt;
    int value;
    const char* expected;
  };
  // The precision is a minimum count of digits, padded with zeros and never cutting: 5 with .03
  // gives 005, while 1234 stays whole. The width then pads with blanks, so %2.2d of 3 gives 03
  // with nothing added.
  const Case cases[] = {
      {"%2.d", 0, " 0"},      // printf would print blanks
      {"%.0d", 0, "0"},
      {"%2.d", 7, " 7"},
      {"%.03d", 5, "005"},
      {"%.03d", 1234, "1234"},
      {"%2.2d", 3, "03"},
      {"%3.3d", 45, "045"},
      {"%.3d", -5, "-005"},   // the sign does not count as a digit
      {"%d", -2147483647 - 1, "-2147483648"},
      {"%5d", 42, "   42"},
      {"%-5d|", 42, "42   |"},
      {"%x", 255, "FF"},      // hex is upper case either way
      {"%X", 255, "FF"},
      {"%.8X", 0x1F, "0000001F"},
      {"%x", -1, "FFFFFFFF"}, // an int's 32-bit pattern
      {"%u", -1, "4294967295"},
      {"%D", 12, "12"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, {c.value}), c.expected) << c.fmt;
  // The argument's own type decides how it prints: -1 gives eight F digits as an int above and
  // sixteen as an int64_t here. As a uint32_t, 4000000000 stays positive instead of wrapping to a
  // negative int.
  EXPECT_EQ(Format("%d", {int64_t(-9000000000LL)}), "-9000000000");
  EXPECT_EQ(Format("%x", {int64_t(-1)}), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Format("%d", {uint32_t(4000000000u)}), "4000000000");
  enum TMode { mMono = 1, mStereo = 2 };
  EXPECT_EQ(Format("%d", {mStereo}), "2");  // enumerations pass as their ordinal
  EXPECT_EQ(Format("%u", {uint8_t(200)}), "200");
}

TEST_F(FormatTest, StringsWidthsIndexesAndStars) {
  EXPECT_EQ(Format("%-5s|%5s|", {"ab", "cd"}), "ab   |   cd|");
  EXPECT_EQ(Format("%.2s", {std::string("abcdef")}), "ab");
  EXPECT_EQ(Format("%s%s", {'x', std::string_view("yz")}), "xyz");
  // An explicit index also moves the position for what follows: after %0:s the plain %s takes
  // argument 1, so b appears twice and c is never used.
  EXPECT_EQ(Format("%1:s %0:s %s", {"a", "b", "c"}), "b a b");
  // A star takes its number from the arguments before the value itself, so 4 is the width and 7 is
  // what gets printed. With two stars the width comes first, then the precision.
  EXPECT_EQ(Format("%*d", {4, 7}), "   7");
  EXPECT_EQ(Format("%2.*f", {2, 3.14159}), "3.14");
  EXPECT_EQ(Format("%-*.*f|", {7, 1, 2.25}), "2.3    |");
  EXPECT_EQ(Format("100%% %s", {"sure"}), "100% sure");
  EXPECT_EQ(Format("no arguments"), "no arguments");
  EXPECT_EQ(Format("%d%s%.03d kHz", {44, ".", 100}), "44.100 kHz");
  // Pointers print at full width, two digits per byte: with 8-byte pointers that is 13 zeros
  // before ABC, with 4-byte ones 5.
  EXPECT_EQ(Format("%p", {reinterpret_cast<void*>(0xABC)}), std::string(sizeof(void*) * 2 - 3, '0') + "ABC");
}

TEST_F(FormatTest, FloatsRoundHalvesAwayFromZeroOnTheirDecimalDigits) {
  struct Case {
    const char* fmt;
    double value;
    const char* expected;
  };
  // Rounding can carry into a new digit: 9.999 becomes 10.00 and outgrows its width of 4, and
  // 999.5 becomes 1,000 and gains a separator. For %e the precision counts all the digits, so .3
  // gives 1.23 and not 1.235. %g turns to an exponent between 0.0001 and 0.00001.
  const Case cases[] = {
      {"%f", 1.0, "1.00"},
      {"%.1f", 0.25, "0.3"},        // exact half: printf gives 0.2
      {"%.2f", 0.125, "0.13"},
      {"%.1f", -0.25, "-0.3"},
      {"%.2f", -0.001, "0.00"},     // no sign on a zero result
      {"%7.1f", 440.0, "  440.0"},
      {"%.0f", 2.5, "3"},
      {"%.0f", 0.4, "0"},
      {"%4.2f", 9.999, "10.00"},
      {"%5.3f", 0.0005, "0.001"},
      {"%n", 1234567.891, "1,234,567.89"},
      {"%.0n", 999.5, "1,000"},
      {"%n", -1234.5, "-1,234.50"},
      {"%e", 1.5, "1.50000000000000E+000"},
      {"%.3e", -12345.0, "-1.23E+004"},
      {"%.3e", 0.00012345, "1.23E-004"},
      {"%g", 0.5, "0.5"},
      {"%g", 1e20, "1E20"},
      {"%g", 0.0001, "0.0001"},
      {"%g", 0.00001, "1E-5"},
      {"%g", 0.0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, {c.value}), c.expected) << c.fmt << " " << c.value;
}

TEST_F(FormatTest, FloatsUseTheDecimalAndThousandSeparators) {
  // Set after SetUp has run, and undone by TearDown. Only %n groups thousands: %7.1f gives 1234,6,
  // six characters, so one blank fills the width.
  DecimalSeparator = ',';
  ThousandSeparator = '.';
  EXPECT_EQ(Format("%7.1f Hz", {1234.56}), " 1234,6 Hz");
  EXPECT_EQ(Format("%n", {1234.5}), "1.234,50");
  EXPECT_EQ(FloatToStr(2.5), "2,5");
  EXPECT_EQ(StrToFloat("2,5"), 2.5L);
  // The point is now the thousand separator, and reading doesn't accept it as a decimal sign.
  EXPECT_THROW(StrToFloat("2.5"), EConvertError);
}

TEST_F(FormatTest, MoneyFollowsTheCurrencySettings) {
  // The fixture saves only the separators, so the currency settings are kept here by hand. A
  // failed EXPECT doesn't leave the test, so the lines that restore them still run.
  const std::string savedString = CurrencyString;
  const int savedFormat = CurrencyFormat, savedNeg = NegCurrFormat;
  CurrencyString = "EUR";
  // With these two settings the amount comes first, then a blank and the currency string, and a
  // negative amount has its minus sign in front.
  CurrencyFormat = 3;
  NegCurrFormat = 8;
  EXPECT_EQ(Format("%.2m", {1234.5}), "1,234.50 EUR");
  EXPECT_EQ(Format("%.1m", {-2.0}), "-2.0 EUR");
  EXPECT_EQ(Format("%.0m", {Currency::FromDouble(7.5)}), "8 EUR");
  CurrencyString = savedString;
  CurrencyFormat = savedFormat;
  NegCurrFormat = savedNeg;
}

TEST_F(FormatTest, BadSpecifiersAndArgumentsRaiseConvertError) {
  struct Case {
    const char* fmt;
    std::vector<TVarRec> args;
  };
  // Types aren't converted: the integer 5 fits neither %s nor %f, and 1.5 doesn't fit %d. Other
  // rows run out of arguments, give text for a star, or end before the type letter.
  const Case cases[] = {
      {"%d", {"text"}}, {"%s", {5}},   {"%f", {5}},   {"%d", {1.5}}, {"%d", {}},
      {"%d %d", {1}},   {"%k", {1}},   {"%", {1}},    {"%p", {1}},   {"%*d", {"x", 1}},
      {"%x", {true}},   {"%5", {1}},
  };
  for (const auto& c : cases) {
    try {
      // The arguments sit in a vector here, so they go in as a pointer and a count; an empty row
      // passes a count of 0.
      Format(c.fmt, c.args.data(), c.args.size());
      ADD_FAILURE() << c.fmt << " did not raise";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, std::string("Format '") + c.fmt + "' invalid or incompatible with argument");
    }
  }
}

TEST(Conversions, StrToIntAcceptsBlanksSignsAndHex) {
  struct Case {
    const char* text;
    int expected;  // -999 for "invalid"
  };
  // Blanks are accepted in front but not behind, and a tab isn't a blank. Hex may fill all 32
  // bits, so $FFFFFFFF is -1, but a ninth digit is too much. Decimal must fit the signed range, so
  // 2147483648 fails.
  const Case cases[] = {
      {"$1F", 31},    {"0x1F", 31},         {"x1f", 31},       {" 12", 12},    {"12a", -999},
      {"", -999},     {"-7", -7},           {"+7", 7},         {"12 ", -999},  {"-$10", -16},
      {"$", -999},    {"-", -999},          {"$FFFFFFFF", -1}, {"$100000000", -999},
      {"2147483647", 2147483647},           {"2147483648", -999},
      {"-2147483648", -2147483647 - 1},     {"1e3", -999},     {"\t5", -999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToIntDef(c.text, -999), c.expected) << '"' << c.text << '"';
    // Rows marked -999 are skipped because StrToInt has no default to fall back on and raises
    // instead, as checked below.
    if (c.expected != -999) {
      EXPECT_EQ(StrToInt(c.text), c.expected);
    }
  }
  try {
    StrToInt("12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'12a' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt64("-9000000000"), -9000000000LL);
  EXPECT_EQ(StrToInt64Def("$FFFFFFFFFFFFFFFF", 0), -1);
}

TEST(Conversions, NumbersToText) {
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(int64_t(1) << 40), "1099511627776");
  // The second argument is a minimum: 255 is padded to 00FF, while -1 still shows its full eight
  // digits when only 2 are asked for.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t(0x123456789A), 1), "123456789A");
  // These tests use no fixture, so the separator is saved and restored here.
  const char saved = DecimalSeparator;
  DecimalSeparator = '.';
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(FloatToStr(0.1), "0.1");
  EXPECT_EQ(FloatToStr(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(FloatToStr(-1e-10), "-1E-10");
  EXPECT_EQ(FloatToStr(123456789012345678.0), "1.23456789012346E17");
  // The braces hold the raw amount in ten-thousandths: -12345 is -1.2345, and 20000 prints as 2
  // with the zeros dropped.
  EXPECT_EQ(CurrToStr(Currency{-12345}), "-1.2345");
  EXPECT_EQ(CurrToStr(Currency{20000}), "2");
  // Unlike StrToInt, this accepts blanks on both sides.
  EXPECT_EQ(StrToFloat("  -1.25E2 "), -125.0L);
  EXPECT_EQ(StrToFloatDef("1.2.3", 9), 9.0L);
  EXPECT_EQ(StrToFloatDef("", 9), 9.0L);
  EXPECT_EQ(StrToFloatDef(".5", 9), 0.5L);
  DecimalSeparator = saved;
}

}  // namespace

namespace {

// Holds only while the globals keep their startup values, so any test that changes a separator has
// to restore it. Only the first character of the locale's text is compared.
TEST(FormatSettings, ComeFromTheUserLocale) {
  char decimal[8], thousand[8];
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal);
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, sizeof thousand);
  EXPECT_EQ(DecimalSeparator, decimal[0]);
  EXPECT_EQ(ThousandSeparator, thousand[0]);
}

}  // namespace
