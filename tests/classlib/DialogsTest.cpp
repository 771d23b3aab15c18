// The common dialogs' modal routine.
#include "classlib/Dialogs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/SysUtils.h"
#include "tests/support/DialogScript.h"

namespace {

class TProbeDialog : public TCommonDialog {
  DECLARE_CLASS(TProbeDialog, TCommonDialog)
  using TCommonDialog::TCommonDialog;
  // Stands in for the system's dialog call: its result becomes that of Execute, and an exception
  // from it passes through.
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
  // The form has to be visible before a control on it can take the focus. Without this starting
  // point the later focus checks would prove nothing.
  panel->SetFocus();
  ASSERT_TRUE(panel->Focused());
  TOwned<TProbeDialog> dialog(NewObject<TProbeDialog>(nullptr));

  bool enabledDuring = true;
  dialog->Task = [&] {
    enabledDuring = IsWindowEnabled(form->GetHandle());
    // Drops the focus as a real dialog would by taking it, so that finding it on the panel
    // afterwards shows it was put back.
    SetFocus(nullptr);
    return true;
  };
  EXPECT_TRUE(dialog->Execute());
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(form->GetHandle()));
  EXPECT_TRUE(panel->Focused());

  // A failing dialog gives everything back as well.
  dialog->Task = []() -> bool { throw EOutOfResources("no dialog"); };
  // The exception still reaches the caller, but only after the windows are enabled and the focus
  // is restored.
  EXPECT_THROW(dialog->Execute(), EOutOfResources);
  EXPECT_TRUE(IsWindowEnabled(form->GetHandle()));
  EXPECT_TRUE(panel->Focused());
}

using testsupport::FindDialogItem;
using testsupport::FindOtherDialog;
using testsupport::PressButton;
using testsupport::TDialogScript;

// The file dialogs' name field: the edit (1152) of the classic layout or the combo box
// (1148) of the newer one.
HWND FileNameField(HWND dialog) {
  // Null when neither field exists, which the steps take to mean that the dialog is not ready.
  HWND field = FindDialogItem(dialog, 1152);
  return field ? field : FindDialogItem(dialog, 1148);
}

// A folder of its own with a few files, gone afterwards; the current folder is put back.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    FBefore = GetCurrentDir();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test runs going on side by side out of each other's folder. The temp
    // path already ends in a backslash.
    Folder = std::string(temp) + "dialogs-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(Folder.c_str(), nullptr);
    for (const char* name : {"a.wav", "b.wav"}) std::ofstream(Folder + "\\" + name) << "x";
    Form.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    Form->SetBounds(10, 10, 100, 60);
    Form->Show();
  }
  void TearDown() override {
    // This comes first because Windows will not remove a folder that is the current one, and an
    // open dialog may have made it so. The files go next, since only an empty folder can be
    // removed; deleting a new.wav that was never made merely fails.
    SetCurrentDir(FBefore);
    for (const char* name : {"a.wav", "b.wav", "new.wav"}) DeleteFileA((Folder + "\\" + name).c_str());
    RemoveDirectoryA(Folder.c_str());
  }
  // A step that types the names into the dialog and presses OK; it also notes whether
  // the form was disabled meanwhile.
  TDialogScript::TStep Choose(TCommonDialog* dialog, std::string names) {
    // The step runs later, inside Execute, when the parameters of Choose are gone, so names is
    // captured by value. It gives false until the dialog is visible and has its name field.
    return [this, dialog, names] {
      HWND window = dialog->GetHandle();
      HWND edit = window ? FileNameField(window) : nullptr;
      if (!edit || !IsWindowVisible(window)) return false;
      // Noted before OK is pressed, because closing the dialog enables the form again.
      FormEnabledMeanwhile = IsWindowEnabled(Form->GetHandle()) != FALSE;
      SetWindowTextA(edit, names.c_str());
      return PressButton(window, IDOK);
    };
  }
  std::string Folder;
  TOwned<TForm> Form;
  // Starts as true, so a false value proves that a step ran and saw the form disabled.
  bool FormEnabledMeanwhile = true;

 private:
  std::string FBefore;
};

TEST_F(FileDialogTest, OpenGivesTheChosenFilesAndTheFolderFollowsTheChoice) {
  TOwned<TOpenDialog> dialog(NewObject<TOpenDialog>(nullptr));
  int shown = 0, closed = 0;
  dialog->OnShow = [&](TObject*) { ++shown; };
  dialog->OnClose = [&](TObject*) { ++closed; };
  dialog->SetInitialDir(Folder);
  dialog->SetFilter("Wave files (*.wav)|*.wav|All files|*.*");
  {
    // The script must be in place before Execute, which does not return until the dialog is
    // closed.
    TDialogScript script({Choose(dialog.get(), "a.wav")});
    ASSERT_TRUE(dialog->Execute());
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_TRUE(SameText(dialog->GetFileName(), Folder + "\\a.wav")) << dialog->GetFileName();
  EXPECT_EQ(dialog->GetFiles()->GetCount(), 1);
  // Filters count from 1, so this is the wave filter.
  EXPECT_EQ(dialog->GetFilterIndex(), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(dialog->GetHandle(), nullptr);
  EXPECT_FALSE(FormEnabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(Form->GetHandle()));
  EXPECT_TRUE(SameText(ExcludeTrailingBackslash(GetCurrentDir()), Folder)) << GetCurrentDir();

  // Several files; the current folder stays where it was when asked to.
  SetCurrentDir("C:\\");
  dialog->SetOptions(dialog->GetOptions() + TOpenOptions{ofAllowMultiSelect, ofNoChangeDir});
  {
    // With several names each one is quoted; the quotes tell the dialog where a name ends.
    TDialogScript script({Choose(dialog.get(), "\"a.wav\" \"b.wav\"")});
    ASSERT_TRUE(dialog->Execute());
  }
  ASSERT_EQ(dialog->GetFiles()->GetCount(), 2);
  EXPECT_TRUE(SameText(dialog->GetFiles()->GetStrings(1), Folder + "\\b.wav")) << dialog->GetFiles()->GetText();
  EXPECT_EQ(dialog->GetFileName(), dialog->GetFiles()->GetStrings(0));
  EXPECT_TRUE(SameText(GetCurrentDir(), "C:\\")) << GetCurrentDir();
}

TEST_F(FileDialogTest, SaveAsksBeforeOverwriting) {
  TOwned<TSaveDialog> dialog(NewObject<TSaveDialog>(nullptr));
  dialog->SetInitialDir(Folder);
  dialog->SetOptions(dialog->GetOptions() + TOpenOptions{ofOverwritePrompt});
  int prompts = 0;
  // The box over the dialog: its answer decides.
  auto answer = [&](int button) {
    // The button is copied because the step outlives the call that made it; dialog and prompts
    // belong to the test and can be referred to. Only a successful press is counted, not the tries
    // before the box appears.
    return [&, button] {
      HWND box = FindOtherDialog(dialog->GetHandle());
      if (!box || !PressButton(box, button)) return false;
      ++prompts;
      return true;
    };
  };
  {
    // No leads back to the open file dialog, where the third step types a name that does not exist
    // yet. That one needs no question, so there is one prompt in all.
    TDialogScript script({Choose(dialog.get(), "a.wav"), answer(IDNO), Choose(dialog.get(), "new.wav")});
    ASSERT_TRUE(dialog->Execute());
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(SameText(dialog->GetFileName(), Folder + "\\new.wav"));
  {
    // Yes accepts the existing file and closes both windows, bringing the count to two.
    TDialogScript script({Choose(dialog.get(), "a.wav"), answer(IDYES)});
    ASSERT_TRUE(dialog->Execute());
  }
  EXPECT_EQ(prompts, 2);
  EXPECT_TRUE(SameText(dialog->GetFileName(), Folder + "\\a.wav"));
  EXPECT_TRUE(IsWindowEnabled(Form->GetHandle()));
}

TEST_F(FileDialogTest, ANameLongerThanTheBufferStaysOutsideIt) {
  TOwned<TOpenDialog> dialog(NewObject<TOpenDialog>(nullptr));
  // Over 2000 characters, far beyond MAX_PATH, which is 260.
  const std::string longName = Folder + "\\" + std::string(2000, 'n') + ".wav";
  dialog->SetFileName(longName);
  size_t shownLength = 0;
  TDialogScript script({[&] {
    HWND window = dialog->GetHandle();
    HWND edit = window ? FileNameField(window) : nullptr;
    if (!edit) return false;
    shownLength = size_t(GetWindowTextLengthA(edit));
    return PressButton(window, IDCANCEL);
  }});
  EXPECT_FALSE(dialog->Execute());
  EXPECT_LT(shownLength, size_t(MAX_PATH));
  EXPECT_EQ(dialog->GetFileName(), longName);  // a cancelled dialog changes nothing
}

TEST(OpenOptions, EachOptionIsOneDialogFlag) {
  struct Case {
    TOpenOption Option;
    DWORD Flag;
  } cases[] = {
      {ofReadOnly, OFN_READONLY},         {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
      {ofNoChangeDir, OFN_NOCHANGEDIR},   {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
      {ofFileMustExist, OFN_FILEMUSTEXIST}, {ofNoNetworkButton, OFN_NONETWORKBUTTON},
      {ofEnableSizing, OFN_ENABLESIZING}, {ofForceShowHidden, OFN_FORCESHOWHIDDEN},
      {ofOldStyleDialog, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenOptionsToFlags(TOpenOptions{c.Option}), c.Flag) << c.Option;
    // ofOldStyleDialog has no flag, and zero cannot be turned back into an option, so only the
    // forward direction is checked for it.
    if (c.Flag) {
      EXPECT_EQ(FlagsToOpenOptions(c.Flag), TOpenOptions{c.Option}) << c.Option;
    }
  }
  EXPECT_EQ(OpenOptionsExToFlags(TOpenOptionsEx{ofExNoPlacesBar}), DWORD(OFN_EX_NOPLACESBAR));
  // The layout for several files is the folder, then the names, each ended by a zero, with an
  // empty string closing the list. A bare name is joined to the folder, while D:\x\b.wav has its
  // own path and stays as it is. A digit right after \0 would be read as part of the escape.
  const char multi[] = "C:\\W\0a.wav\0D:\\x\\b.wav\0\0";
  EXPECT_EQ(SplitFileNames(multi, sizeof multi), (std::vector<std::string>{"C:\\W\\a.wav", "D:\\x\\b.wav"}));
  // A lone string is the full path of one file, not a folder, and comes back unchanged.
  const char single[] = "C:\\W\\a.wav\0\0";
  EXPECT_EQ(SplitFileNames(single, sizeof single), (std::vector<std::string>{"C:\\W\\a.wav"}));
}

TEST(ColorDialog, ReturnsTheColourAndItsCustomColours) {
  InitApplication();
  TOwned<TColorDialog> dialog(NewObject<TColorDialog>(nullptr));
  dialog->SetColor(clRed);
  // One entry goes in and sixteen come out, ColorA to ColorP; those never set, such as ColorP,
  // return as white.
  dialog->GetCustomColors()->Add("ColorA=123456");
  dialog->SetOptions(TColorDialogOptions{cdFullOpen});
  int shown = 0;
  dialog->OnShow = [&](TObject*) { ++shown; };
  TDialogScript script({[&] {
    HWND window = dialog->GetHandle();
    return window && IsWindowVisible(window) && PressButton(window, IDOK);
  }});
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(shown, 1);
  // TColor keeps red in the lowest byte, so clRed is 0x0000FF.
  EXPECT_EQ(dialog->GetColor(), TColor(0x0000FF));
  TStrings* custom = dialog->GetCustomColors();
  EXPECT_EQ(custom->GetCount(), 16);
  EXPECT_EQ(custom->GetValues("ColorA"), "123456");
  EXPECT_EQ(custom->GetValues("ColorP"), "FFFFFF");
}

TEST(ShowMessage, ShowsTheTextUnderTheApplicationsTitleWithOK) {
  InitApplication();
  Application->SetTitle("Sonarwick");
  std::string text, caption;
  UINT flags = 0;
  // The handler takes the place of the real box, which would wait for a user. The previous one is
  // kept and put back before the checks, because the setting is shared with other tests.
  auto old = SetMessageBoxHandler([&](const std::string& t, const std::string& c, UINT f) {
    text = t;
    caption = c;
    flags = f;
    return IDOK;
  });
  ShowMessage("Please select a Wave File !");
  SetMessageBoxHandler(old);
  EXPECT_EQ(text, "Please select a Wave File !");
  EXPECT_EQ(caption, "Sonarwick");
  EXPECT_EQ(flags, UINT(MB_OK));
}

}  // namespace
