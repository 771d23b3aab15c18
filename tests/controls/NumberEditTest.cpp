// The number edit on a real form: typed keys and beeps through real WM_CHAR messages,
// reading and clamping on leaving, alignment, cut and paste.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "classlib/Clipboard.h"
#include "controls/ZelEdit.h"
#include "controls/ZelSpin.h"

namespace {

using namespace ctltest;

// Each test gets a shown form with the number edit and a plain edit whose only job is to take the
// focus away. Beeps go to a counter in place of the speaker, so refused keys can be counted.
class NumberEdit : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The lambda holds this fixture, so the earlier handler is kept and must be put back before
    // the fixture is destroyed.
    FOldBeep = SetBeepHandler([this](UINT) { ++FBeeps; });
    FForm = NewForm(200, 80);
    FEdit = NewObject<TZelNumberEdit>(FForm);
    FEdit->SetParent(FForm);
    FEdit->SetBounds(10, 10, 100, 24);
    FOther = NewObject<TEdit>(FForm);
    FOther->SetParent(FForm);
    FOther->SetBounds(10, 40, 100, 24);
    FForm->Show();
    Pump();
  }
  void TearDown() override {
    SetBeepHandler(FOldBeep);
    ControlsTest::TearDown();
  }
  void Type(const std::string& Keys) {
    // SendMessage returns after the key is handled, so text and beeps can be read at once. The
    // cast keeps characters above 127 from being sign-extended.
    for (char k : Keys) SendMessageA(FEdit->GetHandle(), WM_CHAR, WPARAM(static_cast<unsigned char>(k)), 1);
  }
  // The edit must hold the focus first: only a real loss of focus makes it clamp and rewrite its
  // text.
  void Leave() {
    FEdit->SetFocus();
    Pump();
    FOther->SetFocus();
    Pump();
  }

  TBeepHandler FOldBeep;
  int FBeeps = 0;
  TCustomForm* FForm = nullptr;
  TZelNumberEdit* FEdit = nullptr;
  TEdit* FOther = nullptr;
};

TEST_F(NumberEdit, RefusedKeysBeepAndLeaveTheText) {
  EXPECT_EQ(FEdit->GetText(), "0");
  struct Case {
    const char* Keys;
    bool Enabled;
    const char* Text;
    int Beeps;
  } table[] = {
      {"12a3", true, "123", 1},  {"-4+", true, "-4+", 0}, {"7\r", true, "7", 1},
      {"12\b", true, "1", 0},    {"x.,", true, "", 3},     {"5\b", false, "", 2},
  };
  for (const Case& c : table) {
    FEdit->SetEnabled(true);
    FEdit->SetText("");
    FEdit->SetEnabled(c.Enabled);
    // Cleared after the set-up calls, so only typed keys count. For "12a3" the 'a' beeps once and
    // 123 remains; disabled, both keys of "5\b" beep.
    FBeeps = 0;
    Type(c.Keys);
    EXPECT_EQ(FEdit->GetText(), c.Text) << c.Keys;
    EXPECT_EQ(FBeeps, c.Beeps) << c.Keys;
  }
}

TEST_F(NumberEdit, ValuesReadClampOnLeavingAndSaturateBeyond32Bits) {
  FEdit->SetMinValue(0);
  FEdit->SetMaxValue(22000);
  struct Case {
    const char* Text;
    int32_t Read;
    const char* Left;
  } table[] = {
      {"123", 123, "123"},       {"12a", 0, "0"},           {"30000", 30000, "22000"},
      {"-7", -7, "0"},           {"+15", 15, "15"},         {"99999999999", INT32_MAX, "22000"},
      {"-99999999999", INT32_MIN, "0"}, {"", 0, "0"},        {"$10", 16, "16"},
  };
  for (const Case& c : table) {
    FEdit->SetText(c.Text);
    // Reading does not clamp: 30000 reads as 30000 and becomes 22000 only on leaving. Text that is
    // no number reads as 0, and $10 is hexadecimal.
    EXPECT_EQ(FEdit->GetValue(), c.Read) << c.Text;
    Leave();
    EXPECT_EQ(FEdit->GetText(), c.Left) << c.Text;
  }
  FEdit->SetMinValue(5);
  FEdit->SetMaxValue(5);
  FEdit->SetValue(9);
  EXPECT_EQ(FEdit->GetText(), "9") << "equal limits clamp nothing";
}

TEST_F(NumberEdit, AlignmentMakesTheWindowAgainAndItsHookFollows) {
  FEdit->SetValue(42);
  auto* spin = NewObject<TZelSpinButton>(FForm);
  spin->SetParent(FForm);
  spin->SetBounds(120, 10, 21, 28);
  spin->SetFocusControl(FEdit);
  HWND before = FEdit->GetHandle();
  FEdit->SetAlignment(taRightJustify);
  // The alignment is a window style, so the old handle is gone; this forces the new window before
  // it is examined.
  FEdit->HandleNeeded();
  Pump();
  EXPECT_NE(FEdit->GetHandle(), before);
  EXPECT_EQ(FEdit->GetText(), "42");
  const LONG_PTR style = GetWindowLongPtrA(FEdit->GetHandle(), GWL_STYLE);
  EXPECT_TRUE(style & ES_RIGHT);
  EXPECT_TRUE(style & ES_MULTILINE);
  SendMessageA(FEdit->GetHandle(), WM_KEYDOWN, VK_UP, 1);
  // Bits 30 and 31 are set, as in a real key release, with a repeat count of 1.
  SendMessageA(FEdit->GetHandle(), WM_KEYUP, VK_UP, 0xC0000001);
  EXPECT_EQ(spin->GetValue(), 1) << "the re-made window is hooked again";
  spin->Free();
  EXPECT_EQ(HookedEditList, nullptr);
}

TEST_F(NumberEdit, CutAndPasteOnlyWhileEnabledAndWritable) {
  struct Case {
    bool Enabled, ReadOnly;
    const char* After;
  } table[] = {{true, false, "77"}, {true, true, "1"}, {false, false, "1"}};
  for (const Case& c : table) {
    Clipboard()->SetAsText("77");
    FEdit->SetEnabled(true);
    FEdit->SetReadOnly(false);
    FEdit->SetText("1");
    FEdit->SetEnabled(c.Enabled);
    FEdit->SetReadOnly(c.ReadOnly);
    // Selecting everything makes the paste replace the "1" instead of adding to it. The paste
    // leaves no selection, so it is made again before the cut.
    SendMessageA(FEdit->GetHandle(), EM_SETSEL, 0, -1);
    SendMessageA(FEdit->GetHandle(), WM_PASTE, 0, 0);
    EXPECT_EQ(FEdit->GetText(), c.After) << c.Enabled << c.ReadOnly;
    SendMessageA(FEdit->GetHandle(), EM_SETSEL, 0, -1);
    SendMessageA(FEdit->GetHandle(), WM_CUT, 0, 0);
    EXPECT_EQ(FEdit->GetText(), c.Enabled && !c.ReadOnly ? "" : c.After) << c.Enabled << c.ReadOnly;
  }
}

}  // namespace
