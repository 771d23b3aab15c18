// The common dialogs' modal routine.
#include "classlib/Dialogs.h"

#include <gtest/gtest.h>

#include "classlib/Exceptions.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"

namespace {

class TProbeDialog : public TCommonDialog {
  DECLARE_CLASS(TProbeDialog, TCommonDialog)
  using TCommonDialog::TCommonDialog;
  std::function<bool()> Task;
  bool Execute() override { return TaskModalDialog(Task); }
};
IMPLEMENT_CLASS(TProbeDialog, TCommonDialog)

TEST(CommonDialog, OtherWindowsAreDisabledWhileItRunsAndFocusComesBack) {
  TOwned<TForm> form(NewObject<TForm>(nullptr));
  form->SetBounds(0, 0, 200, 100);
  auto* panel = NewObject<TPanel>(form.get());
  panel->SetParent(form.get());
  panel->SetTabStop(true);
  form->Show();
  panel->SetFocus();
  ASSERT_TRUE(panel->Focused());
  TOwned<TProbeDialog> dialog(NewObject<TProbeDialog>(nullptr));

  bool enabledDuring = true;
  dialog->Task = [&] {
    enabledDuring = IsWindowEnabled(form->Handle());
    SetFocus(nullptr);
    return true;
  };
  EXPECT_TRUE(dialog->Execute());
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  EXPECT_TRUE(panel->Focused());

  // A failing dialog gives everything back as well.
  dialog->Task = []() -> bool { throw EOutOfResources("no dialog"); };
  EXPECT_THROW(dialog->Execute(), EOutOfResources);
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  EXPECT_TRUE(panel->Focused());
}

}  // namespace
