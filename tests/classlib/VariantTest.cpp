// The small variant: types, conversions and conversion errors.
#include "classlib/Variant.h"

#include <gtest/gtest.h>

namespace {

TEST(Variant, EachConstructorGivesItsType) {
  const struct {
    Variant v;
    TVarType type;
  } cases[] = {
      {Variant(), varEmpty},
      {Variant(int16_t(-3)), varSmallint},
      {Variant(70000), varInteger},
      {Variant(uint8_t(200)), varByte},
      {Variant(1.5f), varSingle},
      {Variant(1.5), varDouble},
      {Variant(Currency{15000}), varCurrency},
      {Variant::FromDate(36526.5), varDate},
      {Variant(std::string("x")), varString},
      {Variant("x"), varString},
      {Variant(true), varBoolean},
      {Variant(3000000000u), varDouble},  // does not fit an integer
      {Variant(long(5)), varInteger},
  };
  // The expected type's name goes into the message because the rows carry no names of their own.
  for (const auto& c : cases) EXPECT_EQ(VarType(c.v), c.type) << VarTypeName(c.type);
}

TEST(Variant, ConversionsFollowDelphi) {
  const char saved = DecimalSeparator;
  // The separator is a global that number texts depend on, so the test fixes it and puts the old
  // one back at the end; the checks between are EXPECTs, which do not leave early.
  DecimalSeparator = '.';
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // halves to even
  // Together with 2.5 this pins the rule: rounding halves up would give 3 and 4, truncating 2 and
  // 3.
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant(Currency{25000}).AsInteger(), 2);
  EXPECT_EQ(Variant(" 42").AsInteger(), 42);
  EXPECT_EQ(Variant("$10").AsInteger(), 16);
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_EQ(Variant("2.25").AsDouble(), 2.25);
  EXPECT_EQ(Variant(uint8_t(7)).AsDouble(), 7.0);
  // Currency counts ten-thousandths: 1.23456 is 12345.6 of them, rounded to 12346.
  EXPECT_EQ(Variant(1.23456).AsCurrency(), Currency{12346});
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_FALSE(Variant("False").AsBoolean());
  EXPECT_TRUE(Variant(-1).AsBoolean());
  EXPECT_FALSE(Variant(0.0).AsBoolean());
  EXPECT_EQ(Variant(12).AsString(), "12");
  // Widened to a double, 0.1f is about 0.10000000149, so the text must come from single precision
  // digits.
  EXPECT_EQ(Variant(0.1f).AsString(), "0.1");
  EXPECT_EQ(Variant(0.1).AsString(), "0.1");
  EXPECT_EQ(Variant(false).AsString(), "False");
  EXPECT_EQ(Variant(Currency{-5}).AsString(), "-0.0005");
  EXPECT_EQ(Variant().AsString(), "");
  EXPECT_EQ(Variant::FromDate(2.75).AsDate(), 2.75);
  EXPECT_EQ(Variant(7), Variant(7));
  // Equality takes the type into account: a varInteger 7 is not a varSmallint 7.
  EXPECT_FALSE(Variant(7) == Variant(int16_t(7)));
  DecimalSeparator = saved;
}

TEST(Variant, ImpossibleConversionsRaise) {
  try {
    Variant("abc").AsInteger();
    // Reached only when nothing was thrown.
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message, "Could not convert variant of type (String) into type (Integer)");
  }
  EXPECT_THROW(Variant("abc").AsDouble(), EVariantError);
  EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantError);
  // 1e12 is past 2147483647, the largest 32-bit integer.
  EXPECT_THROW(Variant(1e12).AsInteger(), EVariantError);
  EXPECT_THROW(Variant("2000-01-01").AsDate(), EVariantError);
  EXPECT_THROW(Variant(1e300).AsCurrency(), EVariantError);
}

}  // namespace
