// Rounding, cutting, integer division and the pseudo-random generator.
#include <gtest/gtest.h>

#include <windows.h>

#include <cfenv>

#include "classlib/Arith.h"
#include "classlib/Exceptions.h"

namespace {

// Ties go to the even neighbour, so 0.5 gives 0 and 2.5 gives 2, while 2.5000001 is past the tie
// and gives 3.
TEST(Arith, RoundTakesHalvesToTheEvenNeighbour) {
  const struct {
    long double x;
    int64_t expected;
  } cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {3.5L, 4}, {-0.5L, 0}, {-1.5L, -2},
               {-2.5L, -2}, {2.4999L, 2}, {2.5000001L, 3}, {-2.5000001L, -3},
               {4503599627370497.5L, 4503599627370498}};  // extended precision keeps the half
  for (const auto& c : cases) EXPECT_EQ(Round(c.x), c.expected) << double(c.x);
  // 1e30 lies far beyond the 64-bit range of about 9.2e18; Round answers INT64_MIN instead of
  // throwing.
  EXPECT_EQ(Round(1e30L), INT64_MIN);
}

TEST(Arith, RoundFollowsTheCurrentRoundingMode) {
  // The rounding mode outlives the test, so it is put back before the second check.
  const int saved = std::fegetround();
  std::fesetround(FE_UPWARD);
  EXPECT_EQ(Round(2.1L), 3);
  std::fesetround(saved);
  EXPECT_EQ(Round(2.1L), 2);
}

TEST(Arith, TruncFloorCeilAndFracWithNegatives) {
  const struct {
    long double x;
    int64_t trunc;
    int floor, ceil;
  } cases[] = {{1.5L, 1, 1, 2},    {-1.5L, -1, -2, -1}, {2.0L, 2, 2, 2},  {-2.0L, -2, -2, -2},
               {-0.1L, 0, -1, 0},  {0.9L, 0, 0, 1},     {-7.999L, -7, -8, -7}};
  for (const auto& c : cases) {
    EXPECT_EQ(Trunc(c.x), c.trunc) << double(c.x);
    EXPECT_EQ(Floor(c.x), c.floor) << double(c.x);
    EXPECT_EQ(Ceil(c.x), c.ceil) << double(c.x);
  }
  // Frac keeps the sign, so -1.25 splits into -1 and -0.25.
  EXPECT_EQ(Frac(-1.25L), -0.25L);
  EXPECT_EQ(Int(-1.75L), -1.0L);
  EXPECT_EQ(Trunc(9.3e18L), INT64_MIN);
}

TEST(Arith, DivAndModCutTowardZero) {
  const struct {
    int a, b, div, mod;
  } cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {0, 5, 0, 0},
               {-2147483647 - 1, -1, -2147483647 - 1, 0}};
  // The remainder takes the sign of the dividend: -7 = 2 * -3 - 1. The last case has the quotient
  // 2^31, which does not fit and must come back as INT_MIN with remainder 0.
  for (const auto& c : cases) {
    EXPECT_EQ(Div(c.a, c.b), c.div) << c.a << " div " << c.b;
    EXPECT_EQ(Mod(c.a, c.b), c.mod) << c.a << " mod " << c.b;
  }
  EXPECT_EQ(Div(int64_t(-9000000001LL), int64_t(2)), -4500000000LL);
  // The unary plus turns each lambda into a plain function pointer, giving the list one element
  // type.
  for (auto call : {+[] { Div(1, 0); }, +[] { Mod(1, 0); }, +[] { Div(int64_t(1), int64_t(0)); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const EDivByZero& e) {
      EXPECT_EQ(e.Message, "Division by zero");
    }
  }
}

TEST(Arith, MulDivIsWindowsOwn) {
  EXPECT_EQ(MulDiv(5, 1, 2), 3);    // halves away from zero
  EXPECT_EQ(MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  EXPECT_EQ(MulDiv(100000, 100000, 1000), 10000000);  // 64-bit product
}

TEST(Arith, RandomIsDelphisGenerator) {
  // Random steps the seed first, then returns the high 32 bits of seed times range. With seed
  // 0x08088406 and range 100 that is 3.
  RandSeed = 0;
  // seed 1, then 1 * $08088405 + 1 = $08088406 ...
  EXPECT_EQ(Random(100), 0);
  EXPECT_EQ(RandSeed, 1);
  EXPECT_EQ(Random(100), int((uint64_t(0x08088406u) * 100) >> 32));
  EXPECT_EQ(uint32_t(RandSeed), 0x08088406u);
  // The stepped seed must count as unsigned; read as signed, this one would give a negative
  // fraction.
  RandSeed = -1;
  const uint32_t next = uint32_t(-1) * 0x08088405u + 1u;
  EXPECT_DOUBLE_EQ(Random(), next / 4294967296.0);
  RandSeed = 12345;
  for (int i = 0; i < 1000; ++i) {
    const int r = Random(7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
  }
  EXPECT_EQ(Random(0), 0);
  // Two calls a short pause apart must leave different seeds.
  Randomize();
  const int32_t a = RandSeed;
  Sleep(1);
  Randomize();
  EXPECT_NE(a, RandSeed);
}

}  // namespace
