// The general routines: texts, integer scaling, floats, flags, files, memory, messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/SysUtils.h"
#include "engine/ZelEngine.h"
#include "engine/ZelMath.h"
#include "engine/ZelMulDiv.h"
#include "engine/ZelString.h"
#include "engine/ZelUtils.h"
#include "../support/MessageOnlyWindow.h"

namespace {

// GoogleTest runs SetUp once, before the first test of the whole program, so the tests below can
// use the engine without starting it themselves. The class library is started before the engine.
class TEngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitApplication();
    InitEngine();
  }
};
// The initialiser of this namespace-scope variable runs before main, which is early enough for
// RUN_ALL_TESTS to find the environment. GoogleTest takes ownership of the object, so nothing here
// may delete it.
[[maybe_unused]] auto* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TEngineEnvironment);

TEST(ZelString, PadsToWidthAndLeavesLongTextAlone) {
  // An odd number of fill characters puts the extra one on the right: "ab" centred in 5 needs
  // three, one before and two after. A width at or below the text's length returns the text uncut.
  struct Case {
    std::string (*pad)(const std::string&, char, int);
    std::string text;
    int width;
    std::string expected;
  } cases[] = {
      {PadCenter, "ab", 5, "*ab**"}, {PadLeft, "ab", 5, "***ab"}, {PadRight, "ab", 5, "ab***"},
      {PadCenter, "abc", 3, "abc"},  {PadLeft, "abcd", 2, "abcd"}, {PadRight, "", 2, "**"},
      {PadCenter, "a", 4, "*a**"},   {PadCenter, "", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.pad(c.text, '*', c.width), c.expected) << c.text << " " << c.width;
}

TEST(ZelMulDiv, TruncatesRoundsAndUsesA64BitProduct) {
  // MulDivRound takes halves away from zero: 2.5 gives 3, -2.5 gives -3 and 7 / -2 = -3.5 gives
  // -4. MulDiv32 drops the fraction instead, so -2.5 gives -2.
  EXPECT_EQ(MulDivRound(5, 1, 2), 3);
  EXPECT_EQ(MulDivRound(-5, 1, 2), -3);
  EXPECT_EQ(MulDivRound(5, -1, 2), -3);
  EXPECT_EQ(MulDivRound(7, 1, -2), -4);
  EXPECT_EQ(MulDivRound(4, 1, 3), 1);
  EXPECT_EQ(MulDiv32(-5, 1, 2), -2);
  EXPECT_EQ(MulDiv32(100000, 100000, 1000000), 10000) << "the product exceeds 32 bits";
  EXPECT_EQ(MulDiv32(32767, 16384, 16384), 32767);
  // The product 6000000000 does not fit 32 bits, and 3000000000 itself would be negative if it
  // were read as signed.
  EXPECT_EQ(MulDivRoundU(3000000000u, 2, 4), 1500000000u);
  EXPECT_EQ(MulDivRoundU(5, 1, 2), 3u);
  EXPECT_EQ(MulDivRoundU(3, 1, 4), 1u);
  // MulDiv64 takes its divisor first: this is 1 * 5 / 2. Its ties go to the even neighbour, unlike
  // those of MulDivRound.
  EXPECT_EQ(MulDiv64(2, 1, 5), 2) << "2.5 rounds to even";
  EXPECT_EQ(MulDiv64(2, 1, 7), 4) << "3.5 rounds to even";
  EXPECT_EQ(MulDiv64(44100, 1000, 44100 * 3), 3000);
  // The sign bit is shifted in, so the result rounds towards minus infinity: -1 stays -1, where a
  // division by 16 would give 0.
  EXPECT_EQ(ShiftRightArith(-1, 4), -1);
  EXPECT_EQ(ShiftRightArith(-32, 4), -2);
}

TEST(ZelMulDiv, ZeroDivisorRaisesInsteadOfTrapping) {
  EXPECT_THROW(MulDiv32(1, 2, 0), EDivByZero);
  EXPECT_THROW(MulDivRound(1, 2, 0), EDivByZero);
  EXPECT_THROW(MulDivRoundU(1, 2, 0), EDivByZero);
  // In MulDiv64 and FloatMod the divisor is the first argument, hence the zero in front.
  EXPECT_THROW(MulDiv64(0, 2, 3), EDivByZero);
  EXPECT_THROW(FloatMod(0, 3), EDivByZero);
}

TEST(ZelMulDiv, ResultOutside32BitsRaisesInsteadOfWrapping) {
  EXPECT_THROW(MulDiv32(2147483647, 2, 1), EIntOverflow);
  // Negating INT32_MIN gives 2147483648, one more than the largest int32_t.
  EXPECT_THROW(MulDiv32(INT32_MIN, -1, 1), EIntOverflow);
  EXPECT_THROW(MulDivRound(2147483647, 3, 2), EIntOverflow);
  EXPECT_THROW(MulDivRound(INT32_MIN, 1, -1), EIntOverflow);
  // Only the final quotient has to fit: the product 4294967294 is out of range, but half of it is
  // not.
  EXPECT_EQ(MulDiv32(2147483647, 2, 2), 2147483647) << "the wide product itself is fine";
  EXPECT_EQ(MulDivRound(INT32_MIN, 1, 1), INT32_MIN);
  EXPECT_EQ(MulDivRound(-2147483647, 3, 3), -2147483647);
}

TEST(ZelMath, FloorModLogsAndPower) {
  EXPECT_EQ(Floor(-1.5L), -2);
  EXPECT_EQ(Floor(2.0L), 2);
  EXPECT_EQ(Floor(-2.0L), -2);
  EXPECT_EQ(Floor(2.7L), 2);
  // The divisor comes first here too: 100001.5 modulo 99999 leaves 2.5.
  EXPECT_DOUBLE_EQ(double(FloatMod(99999, 100001.5L)), 2.5);
  EXPECT_DOUBLE_EQ(double(FloatMod(3, -7)), -1.0) << "the sign follows the dividend";
  EXPECT_DOUBLE_EQ(double(Log2(1024)), 10.0);
  EXPECT_NEAR(double(Log10(1000)), 3.0, 1e-15);
  EXPECT_NEAR(double(NaturalLog(std::exp(2.0L))), 2.0, 1e-15);
  EXPECT_NEAR(double(Power(10, 2)), 100.0, 1e-12);
  // 5 is not below the lower bound 0 but is above the upper bound -1, so -1 is returned although
  // the bounds are crossed.
  EXPECT_DOUBLE_EQ(double(MinMaxFloat(5, 0, -1)), -1.0);
  EXPECT_DOUBLE_EQ(double(MinMaxFloat(-5, 0, 1)), 0.0);
  EXPECT_DOUBLE_EQ(double(MaxFloat(-5, 2)), 2.0);
}

TEST(ZelUtils, TimeTexts) {
  // Hours and days appear only when they are reached, while minutes are always shown, as in
  // "0:59.999". 90061000 ms is 86400 + 3600 + 60 + 1 seconds, one of each unit. Without
  // milliseconds the rest is cut, not rounded: 3599999 stays "59:59".
  struct Case {
    bool withMs;
    int64_t ms;
    const char* expected;
  } cases[] = {
      {false, 61000, "1:01"},          {true, 3723004, "1:02:03.004"},
      {false, 90061000, "1:01:01:01"}, {true, 90061007, "1:01:01:01.007"},
      {true, 0, "0:00.000"},           {false, 3599999, "59:59"},
      {false, 3600000, "1:00:00"},     {true, 59999, "0:59.999"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeToStringEx(c.withMs, c.ms), c.expected) << c.ms;
  EXPECT_EQ(TimeToString(3723004), "1:02:03.004");
}

TEST(ZelUtils, DecibelTexts) {
  // The expected texts are written with a point, but the routines use the current
  // DecimalSeparator, so the point is exchanged before comparing.
  auto local = [](std::string s) {
    for (char& c : s)
      if (c == '.') c = DecimalSeparator;
    return s;
  };
  EXPECT_EQ(DBToString(0, 32767, 0), "-Inf");
  EXPECT_EQ(DBToString(32767, 32767, 0), local("0.00"));
  // 20 * log10(16384 / 32767) is -6.02.
  EXPECT_EQ(DBToString(16384, 32767, 0), local("-6.02"));
  EXPECT_EQ(DBToString(-16384, 32767, 0), local("-6.02")) << "the magnitude counts";
  EXPECT_EQ(DBToString(10, 0, 0), local("20.00")) << "reference below 1 counts as 1";
  // Equal value and reference make 0 dB, and the last argument is added to it as decibels.
  EXPECT_EQ(DBToStringInt(16384, 16384, 3), local("3.00"));
}

TEST(ZelUtils, IntegerPrimitives) {
  // The crossed rows fit a lower bound that is tested first and ends the call: for {5, 10, 0}, 5
  // is below 10, so MinMax gives 10 and never looks at 0. The Either variants accept the bounds in
  // any order, so the same row is in range and 5 is kept.
  struct Case {
    int32_t x, a, b, minMax, minMaxEither;
    bool inRange, inRangeEither;
  } cases[] = {
      {5, 0, -1, -1, 0, false, false},  // crossed bounds: the upper one wins
      {5, 0, 10, 5, 5, true, true},     {-3, 0, 10, 0, 0, false, false},
      {12, 0, 10, 10, 10, false, false}, {5, 10, 0, 10, 5, false, true},
      {-1, 10, 0, 10, 0, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinMax(c.x, c.a, c.b), c.minMax) << c.x << " " << c.a << " " << c.b;
    EXPECT_EQ(MinMaxEither(c.x, c.a, c.b), c.minMaxEither) << c.x << " " << c.a << " " << c.b;
    EXPECT_EQ(InRange(c.x, c.a, c.b), c.inRange) << c.x << " " << c.a << " " << c.b;
    EXPECT_EQ(InRangeEither(c.x, c.a, c.b), c.inRangeEither) << c.x << " " << c.a << " " << c.b;
  }
  int32_t a = 1, b = 2;
  SwapLong(a, b);
  // Both variables are checked in one number: after the swap a is 2 and b is 1, which makes 21.
  EXPECT_EQ(a * 10 + b, 21);
  uint16_t c = 3, d = 4;
  SwapWord(c, d);
  EXPECT_EQ(c * 10 + d, 43);
  int32_t v = 0x7fffffff;
  IncLong(v, 1);
  EXPECT_EQ(v, int32_t(0x80000000u)) << "wraps like the machine add";
  EXPECT_EQ(Min(-2, 3) * 10 + Max(-2, 3), -17);
}

TEST(ZelUtils, MemoryPrimitives) {
  unsigned char block[11];
  // Eleven bytes are two whole longs and three bytes over; the tail receives the low bytes 11 22
  // 33 in little-endian order.
  GlobalFillLong(block, sizeof block, 0x44332211);
  const unsigned char filled[11] = {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33};
  EXPECT_TRUE(GlobalCmpMem(block, filled, sizeof block));
  GlobalFillMem(block, 3, 0xAA);
  EXPECT_EQ(block[2], 0xAA);
  EXPECT_EQ(block[3], 0x44);
  char text[] = "abcdefgh";
  // The source comes first, the target second. A plain forward copy would read bytes it had
  // already overwritten and give "abababah".
  GlobalMoveMem(text, text + 2, 5);  // overlapping
  EXPECT_STREQ(text, "ababcdeh");
  EXPECT_FALSE(GlobalCmpMem("abc", "abd", 3));

  void* p = GlobalAllocMem(100);
  // The allocator may round a block up, so only a lower limit is checked.
  EXPECT_GE(GlobalSizeOfMem(p), 100u);
  EXPECT_EQ(static_cast<unsigned char*>(p)[99], 0) << "zero-filled";
  GlobalReAllocMem(p, 300);
  EXPECT_GE(GlobalSizeOfMem(p), 300u);
  GlobalFreeMem(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(GlobalSizeOfMem(nullptr), 0u);
  GlobalFreeMem(p);  // none is fine
}

TEST(ZelUtils, OperatingSystemFlags) {
  // Platform 1 is the Windows 9x line and 2 is NT. A 9x minor version that is not listed, such as
  // 50, sets no flag at all, not even the family's. NT versions above 5.1 count as XP.
  struct Case {
    DWORD platform, major, minor;
    const char* expected;  // the flags that are set
  } cases[] = {
      {1, 4, 0, "95 9x"},      {1, 4, 10, "98 9x"},    {1, 4, 90, "ME 9x"},
      {1, 4, 50, ""},          {2, 3, 51, "NT3"},      {2, 4, 0, "NT4 NT4+"},
      {2, 5, 0, "2000 NT4+"},  {2, 5, 1, "XP NT4+"},   {2, 10, 0, "XP NT4+"},
      {2, 6, 0, "XP NT4+"},
  };
  for (const Case& c : cases) {
    const TZelOSFlags f = OSFlagsFromVersion(c.platform, c.major, c.minor);
    std::string got;
    auto add = [&](bool on, const char* name) {
      if (on) got += (got.empty() ? "" : " ") + std::string(name);
    };
    // The order of these calls fixes the order of the names in got, so the expected texts must put
    // the single version before its family.
    add(f.Win95, "95"), add(f.Win98, "98"), add(f.WinME, "ME"), add(f.WinNT3, "NT3");
    add(f.WinNT4, "NT4"), add(f.Win2000, "2000"), add(f.WinXP, "XP");
    add(f.Win9xFamily, "9x"), add(f.WinNT4OrLater, "NT4+");
    EXPECT_EQ(got, c.expected) << c.platform << " " << c.major << "." << c.minor;
  }
  // Start-up read the real system; a test may pretend to be another one.
  const TZelOSFlags real = OSFlags();
  EXPECT_TRUE(real.WinNT4OrLater);
  SetOSFlags(OSFlagsFromVersion(1, 4, 0));
  EXPECT_TRUE(IsWin95());
  EXPECT_TRUE(IsWin9xFamily());
  // The flags are shared by the whole process, so the real ones must be put back for later tests.
  // The checks before this use EXPECT, which lets a failed test still get here.
  SetOSFlags(real);
  EXPECT_FALSE(IsWin95());
}

TEST(ZelUtils, PathsFilesAndDiskSpace) {
  // Mode 1 makes the path end in a backslash, mode 0 makes it end without one, and an empty path
  // stays empty. In the row for mode 2 a doubled backslash at the end shrinks to one.
  struct Case {
    const char* path;
    int mode;
    const char* expected;
  } cases[] = {
      {"C:\\dir", 1, "C:\\dir\\"}, {"C:\\dir\\", 0, "C:\\dir"}, {"C:\\dir\\", 1, "C:\\dir\\"},
      {"C:\\dir", 0, "C:\\dir"},   {"", 1, ""},                 {"", 0, ""},
      {"C:\\dir\\\\", 2, "C:\\dir\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPath(c.path, c.mode), c.expected) << c.path << " " << c.mode;

  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string name = std::string(folder) + "zelutils_size.bin";
  FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("12345", 1, 5, f);
  std::fclose(f);
  EXPECT_EQ(FileSizeOf(name), 5);
  DeleteFileA(name.c_str());
  EXPECT_EQ(FileSizeOf(name), -1);

  // Both ways of asking for the free space must give the same kind of answer. The file is already
  // deleted here, so the path only has to lead to a volume.
  for (bool ex : {true, false}) {
    SetGetDiskFreeSpaceExAvailable(ex);
    int64_t free = -1, total = -1;
    EXPECT_TRUE(GetDiskFree(name, free, total)) << ex;
    EXPECT_GT(total, 0) << ex;
    EXPECT_GE(free, 0) << ex;
    EXPECT_LE(free, total) << ex;
    EXPECT_TRUE(EnoughDiskSpace(name, 0)) << ex;
    EXPECT_FALSE(GetDiskFree("Q:\\nowhere\\x.wav", free, total)) << ex;
    // A failed query still sets both results, overwriting the values of the successful call:
    // nothing free out of a total of 1.
    EXPECT_EQ(free, 0);
    EXPECT_EQ(total, 1);
    EXPECT_FALSE(EnoughDiskSpace("Q:\\nowhere\\x.wav", 0)) << ex;
  }
  // The switch outlives this test, so it is left on for the others.
  SetGetDiskFreeSpaceExAvailable(true);
}

TEST(ZelUtils, MicroTimeAdvances) {
  const int64_t a = GetMicroTime();
  Sleep(20);
  const int64_t b = GetMicroTime();
  // The unit is the microsecond. Sleep works in timer ticks and can end a little early, so 15000
  // is accepted for 20 ms.
  EXPECT_GE(b - a, 15000);
}

// A window procedure is a plain function and cannot capture a test's locals, so the sum lives at
// namespace scope and is never reset.
int seen = 0;
LRESULT CALLBACK CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP + 1) seen += int(w);
  return DefWindowProcA(h, m, w, l);
}

TEST(ZelUtils, ProcessWindowMessagesDispatchesOnlyThatWindowsMessages) {
  HWND a = testsupport::CreateMessageWindow("ZelUtilsTestWindow", CountingProc);
  HWND b = testsupport::CreateMessageWindow("ZelUtilsTestWindow", CountingProc);
  ASSERT_TRUE(a && b);
  PostMessageA(a, WM_APP + 1, 1, 0);
  PostMessageA(a, WM_APP + 1, 2, 0);
  PostMessageA(b, WM_APP + 1, 100, 0);
  // The message for b must stay in the queue: the sum is 1 + 2 now, and 100 joins it only when b's
  // turn comes.
  ProcessWindowMessages(a);
  EXPECT_EQ(seen, 3);
  ProcessWindowMessages(b);
  EXPECT_EQ(seen, 103);
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace
