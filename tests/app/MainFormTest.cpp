// The main window: its stored form (the component list the project files rely on), the
// project files, the registry values and closing.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/uBins.h"
#include "app/uMain.h"
#include "app/uSpecOutfit.h"
#include "classlib/Application.h"
#include "classlib/IniFiles.h"
#include "classlib/Registry.h"
#include "classlib/Shell.h"
#include "classlib/SysUtils.h"
#include "classlib/Variant.h"
#include "controls/ZelClrBtn.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelLEDS.h"
#include "controls/ZelSpin.h"
#include "displays/ZelLevel.h"
#include "displays/ZelSpectr.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWRec.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWavOut.h"
#include "skin/SkinMessages.h"
#include "skin/WinSkinData.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Pump.h"
#include "tests/support/UnixProcess.h"

namespace {

using testsupport::PumpUntil;

// The main window with the windows it works with, made as the program makes them.
struct TMainWindows {
  // Set-up comes before the first NewObject. The globals are pointed last at the very windows
  // owned here, so code that goes through FrmSavBin or fOutfitSpec meets the same instances that
  // the tests inspect as w.bins and w.outfit.
  TMainWindows() {
    InitApplication();
    InitApp();
    main.reset(NewObject<TFrmMain>(nullptr));
    bins.reset(NewObject<TFrmSavBin>(nullptr));
    outfit.reset(NewObject<TfOutfitSpec>(nullptr));
    FrmSavBin = bins.get();
    fOutfitSpec = outfit.get();
  }
  // The body of a destructor runs before the members are destroyed, so both globals are already
  // null when their windows go and never point at a freed form.
  ~TMainWindows() {
    FrmSavBin = nullptr;
    fOutfitSpec = nullptr;
  }
  // Members are destroyed in reverse order of declaration: the outfit and the bins go first, the
  // main window last.
  TOwned<TFrmMain> main;
  TOwned<TFrmSavBin> bins;
  TOwned<TfOutfitSpec> outfit;
};

// GetTempPathA returns a path that ends in a backslash, so the name is appended directly.
std::string TempFile(const std::string& Name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + Name;
}

// The text is written byte for byte, so callers supply the "\r\n" themselves, and an existing file
// is replaced. The ASSERT needs a void function and leaves only this helper, not the calling test.
void WriteText(const std::string& File, const std::string& Text) {
  HANDLE h = CreateFileA(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(h, Text.data(), DWORD(Text.size()), &n, nullptr);
  CloseHandle(h);
}

std::string ReadText(const std::string& File) {
  std::string text;
  HANDLE h = CreateFileA(File.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A file that can't be opened gives a marker instead of an empty string, so a test can tell an
  // absent file from an empty one.
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n) text.append(buf, n);
  CloseHandle(h);
  return text;
}

// Every section and key of an INI file, as "section/key=value".
std::vector<std::string> IniEntries(const std::string& File) {
  TIniFile ini(File);
  // Entries keep the order in which the sections and keys are read, so comparing with
  // kStoredProject checks the order as well as the values.
  std::vector<std::string> out;
  for (const std::string& s : ini.ReadSections())
    for (const std::string& kv : ini.ReadSectionValues(s)) out.push_back(s + "/" + kv);
  return out;
}

// The key lives in the user's registry and outlasts a test, so tests that depend on its content
// call this before they start and again when done.
void DeleteMainKey() {
  TRegistry reg;
  reg.DeleteKey(std::string("\\") + MainRegistryKey);
}

// A missing key or value gives INT32_MIN rather than -1, because -1 is a real stored value for the
// device ids.
int RegInteger(const std::string& Name) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(std::string("\\") + MainRegistryKey) || !reg.ValueExists(Name)) return INT32_MIN;
  return reg.ReadInteger(Name);
}

// ---- The stored form ------------------------------------------------------------------

TEST(MainForm, ComponentListMatchesTheGoldenList) {
  TMainWindows w;
  // A null module means the running test program, so the golden list is a resource linked into it.
  HRSRC res = FindResourceA(nullptr, "MAINCOMPONENTS", MAKEINTRESOURCEA(10));
  ASSERT_NE(res, nullptr);
  // Resource data has no terminating zero, so the string takes its length from SizeofResource.
  const std::string golden(static_cast<const char*>(LockResource(LoadResource(nullptr, res))),
                           SizeofResource(nullptr, res));
  std::string actual;
  // Each line holds index, name and class, so adding, removing, renaming or reordering a component
  // of the form fails the comparison.
  for (int i = 0; i < w.main->GetComponentCount(); ++i) {
    TComponent* c = w.main->GetComponents(i);
    actual += std::to_string(i) + " " + c->GetName() + " " + c->ClassName() + "\n";
  }
  std::string expected;
  // Carriage returns are dropped because the actual list is built with a bare "\n"; a golden file
  // with either kind of line end then matches.
  for (char ch : golden)
    if (ch != '\r') expected += ch;
  EXPECT_EQ(actual, expected);

  // The keyed kinds are exactly the thirteen controls of the project file; composites
  // own their parts (the LED spins' panels and spin buttons are not the form's).
  std::vector<std::string> keyed;
  for (int i = 0; i < w.main->GetComponentCount(); ++i) {
    TComponent* c = w.main->GetComponents(i);
    if (dynamic_cast<TZelLEDSpin*>(c) || dynamic_cast<TZelSpinButton*>(c) || dynamic_cast<TCheckBox*>(c) ||
        dynamic_cast<TRadioGroup*>(c))
      keyed.push_back(std::to_string(i) + " " + c->GetName());
  }
  // The indexes are the numbers in the project file's keys: LEDSpinYScale at 29 is LedSpin29 in
  // kStoredProject, and rgGain at 50 is Index50. A component inserted ahead of them would shift
  // these numbers away from the keys in files already saved. The section does not follow from the
  // name: ZelLEDSpin18 at 44 is kept as SpinBnt44 under TZelSpinButton.
  EXPECT_EQ(keyed,
            (std::vector<std::string>{"29 LEDSpinYScale", "30 ZelLEDSpin55", "41 RadioGroup2", "42 ZelSpinButton5",
                                      "43 SpinFreq1", "44 ZelLEDSpin18", "45 rgUS", "49 rgSample", "50 rgGain",
                                      "90 cb_result", "95 CheckBox5", "96 CheckBox6", "97 CheckBox7"}));
  // The skin: the house archive, active for the whole program, leaving Tag 99 alone.
  auto* skin = dynamic_cast<TSkinData*>(w.main->FindComponent("SkinData1"));
  // The cast gives null both for a missing component and for one of another class, so this check
  // has to stop the test before the pointer is used.
  ASSERT_NE(skin, nullptr);
  EXPECT_TRUE(skin->GetActive());
  EXPECT_TRUE(skin->GetSkinLoaded());
  EXPECT_EQ(skin->GetElements().SkinName, "Sonarwick");
  EXPECT_EQ(skin->GetDisableTag(), 99);
  EXPECT_EQ(skin->GetSkinFormtype(), sfMainform);
  EXPECT_EQ(w.main->ZelSpectrum1->GetTag(), 99);
  EXPECT_EQ(w.main->ZelSpectrum1->GetAlign(), alClient);
  EXPECT_EQ(w.main->PanPlayer->GetVisible(), true);
  EXPECT_FALSE(w.main->PanGenerat->GetVisible());
}

TEST(MainForm, MenuHasItsCaptionsShortCutsAndHints) {
  TMainWindows w;
  TMainMenu* menu = w.main->GetMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> top;
  for (int i = 0; i < menu->GetItems()->GetCount(); ++i) top.push_back(menu->GetItems()->GetItems(i)->GetCaption());
  EXPECT_EQ(top, (std::vector<std::string>{"&File", "Decode D&emos", "D&TMF Tone Setup", "&Halvion Input",
                                           "Spectrum Halvion &Data Value", "Preferen&ces", "Mp&3/wav tools", "&Module",
                                           "&Info"}));
  // F5 to F8 belong to the four store items and F9 to F12 to the four load items. The shortcut
  // must equal the bare key code, so a shortcut with a modifier would fail.
  struct Case {
    const char* Name;
    WORD Key;
  } keys[] = {{"StoreFreeed1", VK_F5},           {"StoreFreezedSpectrum21", VK_F6}, {"StoreFreezedSpectrum31", VK_F7},
              {"StoreFreezedSpectrum41", VK_F8}, {"LoadfreezedSpectrum11", VK_F9},  {"LoadfreezedSpectrum12", VK_F10},
              {"LoadfreezedSpectrum13", VK_F11}, {"LoadfreezedSpectrum41", VK_F12}, {"HelpFile1", VK_F1}};
  for (const Case& c : keys) {
    auto* item = dynamic_cast<TMenuItem*>(w.main->FindComponent(c.Name));
    ASSERT_NE(item, nullptr) << c.Name;
    EXPECT_EQ(item->GetShortCut(), c.Key) << c.Name;
  }
  auto* lineIn = dynamic_cast<TMenuItem*>(w.main->FindComponent("LineIn1"));
  EXPECT_EQ(lineIn->GetHint(), "The one you choose by recording Input !");
  // In a menu caption a single ampersand marks the access key; the doubled one here is shown as
  // one literal ampersand.
  EXPECT_EQ(dynamic_cast<TMenuItem*>(w.main->FindComponent("DTMFnormalize1"))->GetCaption(),
            "DTMF normalize && converter");
}

// The skinned window: its LED panels keep their own dark face; the skin turns the
// panels around them to its button face.
TEST(MainForm, TheSkinnedWindowsLedPanelsKeepTheirFace) {
  TMainWindows w;
  auto* skin = dynamic_cast<TSkinData*>(w.main->FindComponent("SkinData1"));
  ASSERT_NE(skin, nullptr);
  // GetPixel returns a plain RGB value, so the skin's colour is resolved to one before comparing.
  const COLORREF face = ColorToRGB(skin->GetColours().ButtonFace);
  w.main->Show();
  const HWND main = w.main->GetHandle();
  // The pixels are read from the screen, so a window lying on top would be measured instead of
  // this one.
  SetForegroundWindow(main);
  // Visibility alone is not enough: the skin must also answer SKM_QUERY with 1, otherwise the
  // panels could be sampled before it has attached.
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(main) && SendMessageA(main, SKM_QUERY, 0, 0) == 1; }));
  w.main->ZelWaveIn1->Close();
  // The player panel's LED panels (the skin would paint them as panels).
  w.main->ShowPlayerPanel();
  // The condition is never true, so this simply handles messages for the given 400 ms, which lets
  // the newly shown panel be painted before its pixels are read.
  PumpUntil([] { return false; }, 400);
  // The DC of the whole screen shows what was really drawn, child windows included, and takes the
  // screen coordinates that GetWindowRect delivers.
  HDC screen = GetDC(nullptr);
  for (const char* name : {"ZelLEDPanel6", "ZelLEDPanel7", "ZelLEDPanel1"}) {
    auto* control = dynamic_cast<TWinControl*>(w.main->FindComponent(name));
    ASSERT_NE(control, nullptr) << name;
    RECT r;
    GetWindowRect(control->GetHandle(), &r);
    int faced = 0, all = 0;
    // Two pixels are left out on each side so that the panel's edge does not count as its face.
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
      for (int x = r.left + 2; x < r.right - 2; ++x, ++all)
        if (GetPixel(screen, x, y) == face) ++faced;
    EXPECT_GT(all, 0) << name;
    // Fewer than a tenth of the pixels may have the button face. With 5000 pixels, 499 pass and
    // 500 fail. Some are tolerated because the same colour may occur in what the panel shows.
    EXPECT_LT(faced * 10, all) << name << ": " << faced << " of " << all << " pixels are the skin's button face";
  }
  ReleaseDC(nullptr, screen);
  w.main->Close();
}

// ---- The wave dialogs -----------------------------------------------------------------

TEST(MainForm, TheWaveDialogsAreStoredAndRecordingsSaveDialogAsksBeforeReplacing) {
  TMainWindows w;
  struct Case {
    TZelWaveOpenDialog* Dialog;
    const char* Title;
    bool Preview, OverwritePrompt, Save;
  } cases[] = {{w.main->recWavDlg, "Save Wave File", false, true, true},
               {w.main->OpenMp3, "Open Wave File", true, false, false}};
  for (const Case& c : cases) {
    ASSERT_NE(c.Dialog, nullptr);
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(c.Dialog->GetTitle(), c.Title);
    EXPECT_EQ(c.Dialog->GetFilter(), "Wave-Files(*.wav)|*.wav");
    EXPECT_EQ(c.Dialog->GetPreview(), c.Preview);
    // A save dialog is also an open dialog by type, so only the cast tells which of the two the
    // form has stored.
    EXPECT_EQ(dynamic_cast<TZelWaveSaveDialog*>(c.Dialog) != nullptr, c.Save);
    EXPECT_EQ(c.Dialog->GetOptions().Contains(ofOverwritePrompt), c.OverwritePrompt);
    // The option must also arrive in the flags handed to Windows, since it is the system that asks
    // the question.
    EXPECT_EQ((c.Dialog->MakeRequest()->Ofn.Flags & OFN_OVERWRITEPROMPT) != 0, c.OverwritePrompt);
  }

  // Recording, normalising and conversion replace the file the save dialog names: the
  // system asks first, and a "No" keeps the dialog open for another name.
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  const std::string folder = std::string(dir) + "sonarwick-recdlg";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string taken = folder + "\\taken.wav", fresh = folder + "\\fresh.wav";
  // The content only serves as a mark: reading it back at the end shows that the file was not
  // touched.
  WriteText(taken, "RIFF");
  TZelWaveSaveDialog* dialog = w.main->recWavDlg;
  dialog->SetInitialDir(folder);
  // Builds one step of the script. The step returns false as long as the dialog or its name field
  // is not there yet, and otherwise enters the name and presses OK.
  auto choose = [dialog](const char* Name) {
    return [dialog, Name] {
      HWND frame = dialog->GetHandle();
      HWND edit = frame ? testsupport::FindDialogItem(frame, 1148) : nullptr;
      // The name field is looked for under a second id if the first finds nothing. Before the
      // dialog exists the frame is null, and both lookups are skipped.
      if (!edit) edit = frame ? testsupport::FindDialogItem(frame, 1152) : nullptr;
      if (!edit || !IsWindowVisible(frame)) return false;
      SetWindowTextA(edit, Name);
      return testsupport::PressButton(frame, IDOK);
    };
  };
  std::string question;
  // The script has to exist before Execute is called, because Execute does not return until the
  // dialog is closed and the steps must run in the meantime.
  testsupport::TDialogScript script({
      choose("taken.wav"),
      [&] {
        // The question is a dialog besides the file dialog, hence the search for one other than
        // its frame. Until it appears the step returns false.
        HWND box = testsupport::FindOtherDialog(dialog->GetHandle());
        if (!box) return false;
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        // The text is kept before the button is pressed, since the box and its text are gone
        // afterwards.
        question = text;
        return testsupport::PressButton(box, IDNO);
      },
      choose("fresh.wav"),
  });
  ASSERT_TRUE(dialog->Execute());
  // If the system had not asked, the dialog would have closed with taken.wav, and the second and
  // third steps would have been left undone.
  EXPECT_TRUE(script.Finished()) << "the system asked before replacing taken.wav";
  EXPECT_NE(question.find("replace"), std::string::npos) << question;
  // File names are compared without regard to case, as Windows treats them.
  EXPECT_TRUE(SameText(dialog->GetFileName(), fresh)) << dialog->GetFileName();
  EXPECT_EQ(ReadText(taken), "RIFF");
  // RemoveDirectoryA accepts only an empty folder, so the file is deleted first.
  DeleteFileA(taken.c_str());
  RemoveDirectoryA(folder.c_str());
}

// ---- Project files --------------------------------------------------------------------

// What the stored form holds, under the keys of the project file.
const std::vector<std::string> kStoredProject = {"TzelLedSpin/LedSpin29=1",
                                                 "TzelLedSpin/LedSpin30=8",
                                                 "TzelLedSpin/LedSpin43=1000",
                                                 "TRadioGroup/Index41=2",
                                                 "TRadioGroup/Index45=0",
                                                 "TRadioGroup/Index49=0",
                                                 "TRadioGroup/Index50=0",
                                                 "TZelSpinButton/SpinBnt42=0",
                                                 "TZelSpinButton/SpinBnt44=8212",
                                                 "TCheckBox/Checked90=1",
                                                 "TCheckBox/Checked95=1",
                                                 "TCheckBox/Checked96=1",
                                                 "TCheckBox/Checked97=0",
                                                 "Color/Color1=16776960",
                                                 "Color/Color2=16776960",
                                                 "Color/Color3=255",
                                                 "Color/Color4=8421504",
                                                 "Color/Color5=16776960",
                                                 "Color/Color6=16776960",
                                                 "Color/Color7=16776960",
                                                 "Color/Color8=255",
                                                 "Color/Color9=8421504",
                                                 "Color/Color10=16776960",
                                                 "Bars/Bar1=85",
                                                 "Bars/Bar5=50",
                                                 "Bars/Bar6=50",
                                                 "Bars/Bar7=85"};

TEST(MainForm, SaveSettingsWritesTheStoredValuesAndTheShippedDefaultMatches) {
  TMainWindows w;
  const std::string file = TempFile("sonarwick-save.prj");
  // A file left by an earlier run is removed, so that every entry compared below comes from this
  // save.
  DeleteFileA(file.c_str());
  w.main->SaveSettings(file);
  EXPECT_EQ(IniEntries(file), kStoredProject);
  // The new content goes to a file with ".tmp" added to its name first; after a successful save
  // none may remain.
  EXPECT_EQ(ReadText(file + ".tmp"), "(missing)");
  EXPECT_EQ(IniEntries(testsupport::WindowsPathOfUnix(SONARWICK_BUILD_DIR "/Halvion Projects/Default.prj")),
            kStoredProject)
      << "the default project beside the program";
  // The devices go to the registry with every save.
  EXPECT_EQ(RegInteger("DeviceID in"), -1);
  EXPECT_EQ(RegInteger("CBMode in"), int(cmThread));
  EXPECT_EQ(RegInteger("DeviceID out"), -1);
  DeleteFileA(file.c_str());
}

TEST(MainForm, AFailedSaveLeavesThePreviousFile) {
  TMainWindows w;
  const std::string missing = TempFile("sonarwick-no-such-folder\\x.prj");
  EXPECT_THROW(w.main->SaveSettings(missing), EIniFileException);
  // Writes that fail part way (here: where the new file is written first, a folder
  // stands) leave the previous file as it was.
  const std::string file = TempFile("sonarwick-previous.prj");
  WriteText(file, "[TzelLedSpin]\r\nLedSpin29=4\r\n");
  // A folder with the name of the temporary file keeps that file from being created, which makes
  // the save fail before the real file is reached.
  ASSERT_TRUE(CreateDirectoryA((file + ".tmp").c_str(), nullptr));
  EXPECT_THROW(w.main->SaveSettings(file), EIniFileException);
  RemoveDirectoryA((file + ".tmp").c_str());
  // The whole text is compared, so even a rewrite with equal values but another layout would fail.
  EXPECT_EQ(ReadText(file), "[TzelLedSpin]\r\nLedSpin29=4\r\n");
  DeleteFileA(file.c_str());
}

// Counts the runs of a control's change handler while keeping it.
template <class C>
void Count(C* Control, TNotifyEvent C::*Event, int& Runs) {
  // The earlier handler is copied before the event is overwritten, and the wrapper calls it after
  // counting. The control therefore still does its work, and the run counts even if there was no
  // handler.
  TNotifyEvent previous = Control->*Event;
  Control->*Event = [previous, &Runs](TObject* Sender) {
    ++Runs;
    if (previous) previous(Sender);
  };
}

TEST(MainForm, LoadSettingsSetsChangedControlsThroughTheirHandlersAndKeepsTheRest) {
  struct Case {
    const char* Name;
    std::string Lines;  // what the file holds besides nothing
    std::function<void(TMainWindows&)> Check;
    // How often the change handlers of ZelLEDSpin55, rgGain and CheckBox7 must run during the
    // load.
    int DecayRuns, GainRuns, PeakHoldRuns;
  } cases[] = {
      {"unchanged values run no handler",
       "[TzelLedSpin]\nLedSpin30=8\n[TRadioGroup]\nIndex50=0\n[TCheckBox]\nChecked97=0\n",
       [](TMainWindows& w) { EXPECT_EQ(w.main->ZelLEDSpin55->GetValue(), 8); }, 0, 0, 0},
      {"changed values run their handler once",
       "[TzelLedSpin]\nLedSpin30=10\n[TRadioGroup]\nIndex50=2\n[TCheckBox]\nChecked97=1\n",
       [](TMainWindows& w) {
         // One spin drives two displays: a value of 10 gives the spectrum a decay of 10 and the
         // level bars one of 12.
         EXPECT_EQ(w.main->ZelSpectrum1->GetDecay(), 10);
         EXPECT_EQ(w.main->ZelLevel1->GetDecay(), 12);
         // Index 2 of the gain group, loaded from Index50, stands for sg6db.
         EXPECT_EQ(w.main->ZelSpectrum1->GetGain(), sg6db);
         EXPECT_EQ(w.main->ZelSpectrum1->GetNumPeaks(), 1);
       },
       1, 1, 1},
      {"missing keys keep every control", "",
       [](TMainWindows& w) {
         // These are the values of the stored form, as listed in kStoredProject: Index50=0,
         // Checked95=1, Color1=16776960 (hex FFFF00, which is clAqua with blue in the high byte)
         // and Bar1=85.
         EXPECT_EQ(w.main->rgGain->GetItemIndex(), 0);
         EXPECT_TRUE(w.main->CheckBox5->GetChecked());
         EXPECT_EQ(w.outfit->ColorButtons[1]->GetValue(), clAqua);
         EXPECT_EQ(w.outfit->ZelLEDSpin1->GetValue(), 85);
       },
       0, 0, 0},
      {"letters, empty values, long lines and numbers beyond 32 bits are no values",
       "[TzelLedSpin]\nLedSpin30=ten\nLedSpin29=\nLedSpin43=" + std::string(3000, '7') +
           "\n[TRadioGroup]\nIndex50=99999999999\n[Color]\nColor1=red\n[Bars]\nBar1=1e3\n",
       [](TMainWindows& w) {
         // Each refused text leaves the stored value: "ten" keeps 8, the empty LedSpin29 keeps 1
         // and the 3000 sevens keep 1000. "1e3" is not read as 1000 or as 1, so Bar1 stays at 85.
         // The index 99999999999 exceeds 2147483647, and the gain handler must not run for it.
         EXPECT_EQ(w.main->ZelLEDSpin55->GetValue(), 8);
         EXPECT_EQ(w.main->LEDSpinYScale->GetValue(), 1);
         EXPECT_EQ(w.main->SpinFreq1->GetValue(), 1000);
         EXPECT_EQ(w.outfit->ColorButtons[1]->GetValue(), clAqua);
         EXPECT_EQ(w.outfit->ZelLEDSpin1->GetValue(), 85);
       },
       0, 0, 0},
      {"out-of-range values clamp or are kept",
       "[TzelLedSpin]\nLedSpin30=99\nLedSpin43=-5\n[TZelSpinButton]\nSpinBnt44=70000\n[TRadioGroup]\nIndex50=7\n"
       "[Color]\nColor2=-1\nColor3=65280\n[Bars]\nBar5=0\n",
       [](TMainWindows& w) {
         // Numbers outside a spin's range go to the nearest end: 99 becomes 10, -5 becomes 1 and
         // 70000 becomes 16384. The decay handler still runs once, because 10 differs from the
         // stored 8.
         EXPECT_EQ(w.main->ZelLEDSpin55->GetValue(), 10);
         EXPECT_EQ(w.main->SpinFreq1->GetValue(), 1);
         EXPECT_EQ(w.main->ZelLEDSpin18->GetValue(), 16384);
         // An index is not clamped: 7 names no item of the group, so the selection stays at 0 and
         // its handler does not run.
         EXPECT_EQ(w.main->rgGain->GetItemIndex(), 0);
         EXPECT_EQ(w.outfit->ColorButtons[2]->GetValue(), clAqua) << "-1 would draw black on black";
         // 65280 is hex 00FF00, pure green, so it is taken as a valid colour.
         EXPECT_EQ(w.outfit->ColorButtons[3]->GetValue(), clLime);
         // This is the outfit window's ZelLEDSpin55, fed by Bar5, and not the main window's spin
         // of the same name, fed by LedSpin30. Its clamped value must reach the spectrum as
         // Point1.
         EXPECT_EQ(w.outfit->ZelLEDSpin55->GetValue(), 1);
         EXPECT_EQ(w.main->ZelSpectrum1->GetPoint1(), 1);
       },
       1, 0, 0},
      {"no selection is a value", "[TRadioGroup]\nIndex49=-1\n",
       [](TMainWindows& w) { EXPECT_EQ(w.main->rgSample->GetItemIndex(), -1); }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets new windows, so the controls start from the stored form and not from what the
    // case before has loaded.
    TMainWindows w;
    int decay = 0, gain = 0, peakHold = 0;
    // The counters are attached after the windows are made and before the load, so handler runs
    // during construction are not counted.
    Count<TZelLEDSpin>(w.main->ZelLEDSpin55, &TZelLEDSpin::OnChange, decay);
    Count<TRadioGroup>(w.main->rgGain, &TRadioGroup::OnClick, gain);
    Count<TCheckBox>(w.main->CheckBox7, &TCheckBox::OnClick, peakHold);
    const std::string file = TempFile("sonarwick-load.prj");
    std::string text;
    for (char ch : c.Lines) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    WriteText(file, text);
    // The case without lines names a file that does not exist, so it covers a missing project as
    // well as missing keys.
    w.main->LoadSettings(c.Lines.empty() ? TempFile("sonarwick-no-such.prj") : file);
    c.Check(w);
    EXPECT_EQ(decay, c.DecayRuns);
    EXPECT_EQ(gain, c.GainRuns);
    EXPECT_EQ(peakHold, c.PeakHoldRuns);
    DeleteFileA(file.c_str());
  }
}

TEST(MainForm, LoadSettingsAppliesTheDevicesFromTheRegistry) {
  TMainWindows w;
  DeleteMainKey();
  SaveVariantToRegistry(HKEY_CURRENT_USER, MainRegistryKey, "DeviceID in", Variant(int32_t(0)));
  SaveVariantToRegistry(HKEY_CURRENT_USER, MainRegistryKey, "CBMode in", Variant(uint8_t(cmWindow)));
  // A wrongly typed value reads as absent; a mode beyond the three is kept.
  SaveVariantToRegistry(HKEY_CURRENT_USER, MainRegistryKey, "DeviceID out", Variant(std::string("zero")));
  SaveVariantToRegistry(HKEY_CURRENT_USER, MainRegistryKey, "CBMode out", Variant(uint8_t(7)));
  // The project file named here does not exist, so whatever changes comes from the registry alone.
  w.main->LoadSettings(TempFile("sonarwick-no-such.prj"));
  EXPECT_EQ(w.main->ZelWaveIn1->GetDeviceID(), 0);
  EXPECT_EQ(w.main->ZelWaveIn1->GetCallBackMode(), cmWindow);
  // The text "zero" counts as absent, so the output keeps the -1 it had.
  EXPECT_EQ(w.main->ZelWaveOut1->GetDeviceID(), -1);
  // The stored 7 is not taken over; what is kept is the component's own mode, cmThread.
  EXPECT_EQ(w.main->ZelWaveOut1->GetCallBackMode(), cmThread);
  // The recorder has no value of its own here: the one "DeviceID in" sets both the live input and
  // the recorder.
  EXPECT_EQ(w.main->wavRecorder->GetDeviceID(), 0);
  DeleteMainKey();
}

// ---- Registry and closing -------------------------------------------------------------

TEST(MainForm, ClosingStoresTheNormalPlaceAndTheNextWindowTakesIt) {
  // The first window lives in a block of its own, so it is gone before the second is made, and the
  // registry is the only way for the place to get from one to the other.
  DeleteMainKey();
  {
    TMainWindows w;
    w.main->Show();
    // The skin finishes attaching from the queue (the window shows then) while the live
    // input's pump keeps the queue full.
    const HWND main = w.main->GetHandle();
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(main) && SendMessageA(main, SKM_QUERY, 0, 0) == 1; }));
    ASSERT_TRUE(w.main->ZelWaveIn1->GetState() & dsStarted);
    w.main->SetBounds(120, 90, 900, 700);  // where the user put it
    // Closing while minimised is the point of the test: what must be stored is the normal place
    // set just before, not that of the icon.
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(main) != 0; }, 3000));
    w.main->SlotFiles[2] = "C:\\peaks\\three.sav";
    w.main->Close();
    // The values are read straight after Close without handling messages, so they must have been
    // written by the time it returns.
    EXPECT_EQ(RegInteger("left"), 120);
    EXPECT_EQ(RegInteger("top"), 90);
    EXPECT_EQ(RegInteger("wide"), 900);
    EXPECT_EQ(RegInteger("hei"), 700);
    // Names are compared without regard to case: the results window's "Left" is this.
    EXPECT_EQ(RegInteger("Left"), 120);
    EXPECT_FALSE(w.main->ZelWaveIn1->GetState() & dsStarted);
  }
  TMainWindows w;
  // The place is checked before Show, so it must already have been taken over while the window was
  // being made. The slot files are checked only once the window is visible.
  EXPECT_EQ(w.main->GetLeft(), 120);
  EXPECT_EQ(w.main->GetTop(), 90);
  EXPECT_EQ(w.main->GetWidth(), 900);
  EXPECT_EQ(w.main->GetHeight(), 700);
  w.main->Show();
  PumpUntil([&] { return IsWindowVisible(w.main->GetHandle()) != 0; });
  EXPECT_EQ(w.main->SlotFiles[2], "C:\\peaks\\three.sav");
  // The label shows only the file name, in capitals: C:\peaks\three.sav becomes THREE.SAV.
  EXPECT_EQ(w.bins->SlotLabels[2]->GetCaption(), "THREE.SAV");
  w.main->Close();
  DeleteMainKey();
}

TEST(MainForm, ClosingWithoutTheProjectFolderStillWritesTheRestAndClosesTheDevices) {
  DeleteMainKey();
  const std::string folder = TFrmMain::ProgramFolder() + ProjectFolderName;
  // With the folder present the test would prove nothing about its absence, so it stops here.
  ASSERT_FALSE(DirectoryExists(folder)) << "the test's program folder has no project folder";
  TMainWindows w;
  w.main->Show();
  ASSERT_TRUE(PumpUntil([&] { return (w.main->ZelWaveIn1->GetState() & dsStarted) != 0; }))
      << "the live input runs once the window shows";
  // The box is checked in the stored form, so the false read back as "show" below can only come
  // from this change.
  w.main->cb_result->SetChecked(false);
  w.main->SlotFiles[0] = "C:\\one.sav";
  w.main->Close();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + MainRegistryKey));
  EXPECT_FALSE(reg.ReadBool("show"));
  EXPECT_EQ(reg.ReadString("BinData0"), "C:\\one.sav");
  EXPECT_FALSE(w.main->ZelWaveIn1->GetState() & dsStarted);
  // Closing must not create the missing folder on its own.
  EXPECT_FALSE(DirectoryExists(folder));
  DeleteMainKey();
}

// ---- Keys and menus -------------------------------------------------------------------

TEST(MainForm, FunctionKeysReachTheirMenuItems) {
  TMainWindows w;
  std::vector<std::string> opened;
  // The replacement notes what would be opened and reports failure, so no viewer starts while the
  // test runs. It refers to a local list and is set program-wide, so the previous handler is put
  // back at the end.
  TShellOpenHandler previous =
      SetShellOpenHandler([&](const std::string& Target, const std::string&, const std::string&, int) -> TShellResult {
        opened.push_back(Target);
        return {false, 2, "not found"};
      });
  std::vector<std::string> clicked;
  const char* slots[] = {"StoreFreeed1",           "StoreFreezedSpectrum21", "StoreFreezedSpectrum31",
                         "StoreFreezedSpectrum41", "LoadfreezedSpectrum11",  "LoadfreezedSpectrum12",
                         "LoadfreezedSpectrum13",  "LoadfreezedSpectrum41"};
  for (const char* name : slots) {
    auto* item = dynamic_cast<TMenuItem*>(w.main->FindComponent(name));
    // The items are enabled whatever their state in the form, and their handlers are replaced, so
    // the keys only leave a name in the list and no spectrum is stored or loaded. HelpFile1 keeps
    // its own handler and shows up in opened instead.
    item->SetEnabled(true);
    item->OnClick = [&clicked, name](TObject*) { clicked.push_back(name); };
  }
  // The program's loop offers key messages to the forms, as Application->CreateForm
  // arranges.
  auto previousFilter = Application->FormsMessageFilter;
  Application->FormsMessageFilter = [](MSG& Msg) { return IsKeyMsg(Msg); };
  w.main->Show();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(w.main->GetHandle()) != 0; }));
  // The live input's frames would keep the queue from ever running empty.
  w.main->ZelWaveIn1->Close();
  SetForegroundWindow(w.main->GetHandle());
  // As the keyboard sends them: F10 is a system key.
  for (WORD key = VK_F5; key <= VK_F12; ++key)
    PostMessageA(w.main->GetHandle(), key == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1);
  PostMessageA(w.main->GetHandle(), WM_KEYDOWN, VK_F1, 1);
  // The messages were only posted, so they are handled here until all eight slot items and the
  // help file have been noted, or for at most 5000 ms.
  PumpUntil([&] { return clicked.size() == 8 && !opened.empty(); }, 5000);
  // The comparison includes the order: F5 to F12 must reach the items in the order of the slots
  // array.
  EXPECT_EQ(clicked, std::vector<std::string>(std::begin(slots), std::end(slots)));
  EXPECT_EQ(opened, std::vector<std::string>{HelpFileName});
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  // The current directory may lack the closing backslash that ProgramFolder has, so it is added
  // before comparing.
  EXPECT_EQ(IncludeTrailingBackslash(current), TFrmMain::ProgramFolder()) << "the help file is looked up there";
  SetShellOpenHandler(previous);
  w.main->Close();
  Application->FormsMessageFilter = previousFilter;
}

// The help file (written by the build, as beside the program) opens in the system's
// help viewer.
BOOL CALLBACK FindHelpViewer(HWND w, LPARAM p) {
  char text[256] = {};
  GetWindowTextA(w, text, sizeof text);
  // Searching backwards from position 0 can match only at the start, so this tests whether the
  // title begins with the text. Whatever follows it in the title is ignored.
  if (IsWindowVisible(w) && std::string(text).rfind("Spectrum Halvion pro", 0) == 0) {
    *reinterpret_cast<HWND*>(p) = w;
    // Returning FALSE ends the enumeration, so the first match is the one that is kept.
    return FALSE;
  }
  return TRUE;
}

TEST(MainForm, HelpOpensTheHelpFileInTheViewer) {
  TMainWindows w;
  ASSERT_TRUE(FileExists(TFrmMain::ProgramFolder() + HelpFileName));
  // The current directory is moved away from the program's folder first, so the help can't be
  // found merely because the test happened to start there.
  SetCurrentDir("C:\\");
  dynamic_cast<TMenuItem*>(w.main->FindComponent("HelpFile1"))->Click();
  HWND viewer = nullptr;
  // The viewer is a program of its own and takes time to start, so the top-level windows are
  // searched again and again, for up to 20 seconds.
  PumpUntil(
      [&] {
        EnumWindows(FindHelpViewer, reinterpret_cast<LPARAM>(&viewer));
        return viewer != nullptr;
      },
      20000);
  ASSERT_NE(viewer, nullptr) << "the viewer shows the help file's title";
  // The message is posted, so the test does not wait for the other program to handle it.
  PostMessageA(viewer, WM_CLOSE, 0, 0);
}

TEST(MainForm, SelectorsSwitchThePanels) {
  TMainWindows w;
  // The three selectors exclude one another. Each call below is checked for showing its own panels
  // and for hiding one shown by the call before it.
  w.main->ShowGeneratorPanel();
  EXPECT_TRUE(w.main->PanGenerat->GetVisible());
  EXPECT_FALSE(w.main->PanPlayer->GetVisible());
  w.main->ShowAnalysisPanels();
  EXPECT_FALSE(w.main->PanGenerat->GetVisible());
  EXPECT_TRUE(w.main->PanAna1->GetVisible() && w.main->PAnAna2->GetVisible() && w.main->PanAna3->GetVisible());
  w.main->ShowPlayerPanel();
  EXPECT_TRUE(w.main->PanPlayer->GetVisible());
  EXPECT_FALSE(w.main->PAnAna2->GetVisible());
  // Resizing centres the function panel.
  w.main->SetWidth(1201);
  // The function panel is 897 wide, so in a width of 1201 the remaining 304 are split evenly and
  // its left edge lies at 152.
  EXPECT_EQ(w.main->Pan_func->GetLeft(), (1201 - 897) / 2);
}

}  // namespace
