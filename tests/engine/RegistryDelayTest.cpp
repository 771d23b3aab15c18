// Registry values through variants, and waiting with message handling.
#include <gtest/gtest.h>

#include <windows.h>

#include "classlib/Application.h"
#include "classlib/Variant.h"
#include "engine/ZelUtils.h"
#include "../support/MessageOnlyWindow.h"

namespace {

// Stores variants in the registry and reads them back, then checks when a wait handles window
// messages. The registry tests share this key under the current user and delete it at both ends,
// so values left by an aborted run cannot answer for the present one. The delay test posts a
// single message and follows it through two waits.
const char* const kKey = "Software\\Sonarwick Tests\\ZelUtils";

TEST(ZelRegistry, ValuesRoundTripByTheirVariantType) {
  RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
  const Variant values[] = {Variant(int32_t(-123456)), Variant(int16_t(-7)), Variant(uint8_t(200)),
                            Variant(true), Variant(std::string("Halvion")), Variant(2.5),
                            Variant(float(0.25f)), Variant(Currency::FromDouble(12.34)),
                            Variant::FromDate(45000.5)};
  int n = 0;
  for (const Variant& v : values) {
    // The names count up with the array, so Value0 is its first entry, -123456, which the raw read
    // below relies on.
    const std::string name = "Value" + std::to_string(n++);
    SaveVariantToRegistry(HKEY_CURRENT_USER, kKey, name, v);
    // Read back as a default of the same type but another value.
    Variant def = v.VarType() == varString ? Variant(std::string("x")) : v;
    if (v.VarType() == varBoolean) def = Variant(false);
    Variant got;
    ReadVariantFromRegistry(HKEY_CURRENT_USER, kKey, name, got, def);
    EXPECT_EQ(got.VarType(), v.VarType()) << name;
    EXPECT_TRUE(got == v) << name << ": " << got.AsString() << " vs " << v.AsString();
  }
  // Integers are REG_DWORD, strings REG_SZ, Booleans 0/1.
  DWORD type = 0, data = 0, size = sizeof data;
  ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, kKey, "Value0", RRF_RT_ANY, &type, &data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  // The registry holds the unsigned form: -123456 is stored as 4294843840, and the cast turns it
  // back.
  EXPECT_EQ(int32_t(data), -123456);
  RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
}

TEST(ZelRegistry, MissingKeysValuesAndWrongTypesGiveTheDefault) {
  RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
  // Starts as 1, so that 42 can only have come from the default.
  Variant got = Variant(int32_t(1));
  ReadVariantFromRegistry(HKEY_CURRENT_USER, kKey, "Nothing", got, Variant(int32_t(42)));
  EXPECT_TRUE(got == Variant(int32_t(42)));
  HKEY probe;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &probe), ERROR_SUCCESS)
      << "reading does not create the key";

  SaveVariantToRegistry(nullptr, kKey, "Text", Variant(std::string("abc")));  // no root: current user
  // The save above has made the key, so this is a missing value in a key that exists, unlike the
  // first read.
  ReadVariantFromRegistry(HKEY_CURRENT_USER, kKey, "Missing", got, Variant(std::string("def")));
  EXPECT_EQ(got.AsString(), "def");
  ReadVariantFromRegistry(HKEY_CURRENT_USER, kKey, "Text", got, Variant(int32_t(7)));
  EXPECT_TRUE(got == Variant(int32_t(7))) << "a string read as an integer fails quietly";
  SaveVariantToRegistry(HKEY_CURRENT_USER, kKey, "Empty", Variant());  // writes nothing
  ReadVariantFromRegistry(HKEY_CURRENT_USER, kKey, "Empty", got, Variant(int32_t(9)));
  EXPECT_TRUE(got == Variant(int32_t(9)));
  RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
}

int gDelivered = 0;
LRESULT CALLBACK DelayProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP + 7) ++gDelivered;
  return DefWindowProcA(h, m, w, l);
}

TEST(ZelDelay, HandlesMessagesOnlyWhenAsked) {
  HWND window = testsupport::CreateMessageWindow("ZelDelayTestWindow", DelayProc);
  ASSERT_NE(window, nullptr);
  gDelivered = 0;
  PostMessageA(window, WM_APP + 7, 0, 0);
  Delay(30, false);
  EXPECT_EQ(gDelivered, 0);
  const DWORD start = GetTickCount();
  // The message posted before the first wait is still in the queue; this wait dispatches it, which
  // brings the count to 1.
  Delay(60, true);
  EXPECT_EQ(gDelivered, 1);
  // 50 rather than 60 leaves room for the coarse steps of GetTickCount, often 10 to 16 ms.
  EXPECT_GE(GetTickCount() - start, 50u) << "the wait lasts its time though messages came";
  Delay(0, true);
  DestroyWindow(window);
}

}  // namespace
