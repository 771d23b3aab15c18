// The skin manager on real windows: its CBT hook skins what is activated or created,
// its actions skin, unskin, refresh and purge, and popup menus get their skinned frame.
// These tests take the screen, the focus and the mouse: they run alone.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "../support/MenuScript.h"
#include "../support/Watchdog.h"
#include "SkinWindows.h"
#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/Timer.h"
#include "skin/SkinManager.h"
#include "skin/WinSkinDlg.h"
#include "skin/WinSkinMenu.h"

using namespace skinwindows;
using testsupport::TMenuScript;

namespace {

// Element numbers, passed as the first argument of Probe. The second argument picks one frame of
// that element, so the expected colours below stay tied to the skin's numbering.
constexpr int MenuItemElement = 14;
constexpr int MenuBackgroundElement = 15;

// A window procedure that does not know SKM_QUERY hands it to DefWindowProc, which answers 0, so a
// plain window reads as unskinned. The message is sent, not posted, so the answer shows the state
// at the moment of the call.
bool Skinned(HWND Window) { return SendMessageA(Window, SKM_QUERY, 0, 0) == 1; }

// The whole window as the screen shows it.
std::vector<COLORREF> WindowShot(HWND Window) {
  RECT r{};
  GetWindowRect(Window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The surface is as large as the window, frame included. A window of 320 by 220 gives 70400
  // colours, row by row from the top.
  TSkinSurface surface(w, h);
  HDC screen = GetDC(nullptr);
  // The copy comes from the screen, not from the window's own DC, so whatever covers the window
  // ends up in the shot. Callers have to bring the window to the top first.
  BitBlt(surface.DC(), 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  // GDI may hold drawing calls back in a batch. The loop below reads the surface's memory
  // directly, so the copy has to be carried out before that.
  GdiFlush();
  std::vector<COLORREF> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Four bytes make a pixel, stored blue, green, red. The bytes 10, 20, 30 become RGB(30, 20,
      // 10), which is the order COLORREF and GetPixel use.
      const BYTE* p = surface.Row(y) + 4 * x;
      pixels.push_back(RGB(p[2], p[1], p[0]));
    }
  return pixels;
}

// Gives each test a fresh manager with its hook installed and one skin data added, but not yet
// enabled. Tests call Enable and then Activate, or SkinWindow directly, to get a skinned window.
class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCursorPos(&FCursor);
    InitClassLib();
    // Any manager still standing is dropped first, so that the active state, the list of form
    // skins and the pending action start anew for the test.
    FreeSkinManager();
    // The creating function hands back a more general type. The cast gives null if the object is
    // not a TSkinManage, and the assertion then stops the test before the pointer is used.
    FManager = dynamic_cast<TSkinManage*>(CreateSkinManager());
    ASSERT_NE(FManager, nullptr);
    FData = ProbeData();
    // The manager gets a plain pointer while FData keeps the ownership. The data has to stay alive
    // for as long as the manager may pick it for a window.
    FManager->AddSkinData(FData.get());
    FManager->InstallHook();
  }
  void TearDown() override {
    // The skin data goes before the manager, because it takes itself out of the manager's list as
    // it is destroyed. The other way round it would leave a manager that no longer exists.
    FData.reset();
    FreeSkinManager();
    SetCursorPos(FCursor.x, FCursor.y);
  }
  // Action 1: before any activation the manager is only enabled, after one the action
  // runs (at once here, not on the timer).
  void Enable() {
    // The current data is set before the action is posted. The tests keep this order for
    // unskinning and purging too.
    FManager->SetCurrentSkinData(FData.get());
    FManager->PostAction(saSkinAll, 250);
    // While the active state is 0 there is no timer running and nothing to bring forward.
    // Otherwise the action is run here, which spares the tests the 250 ms wait.
    if (FManager->GetActiveState() != 0) FManager->RunPendingAction();
  }
  // Activates the window and lets the skin finish attaching.
  static void Activate(HWND Window) {
    ShowWindow(Window, SW_SHOW);
    SetForegroundWindow(Window);
    SetActiveWindow(Window);
    // Attaching ends with a posted message, so it needs a running message loop. Without this pause
    // a test would look at a skin that is only half attached.
    Pump(80);
  }

  POINT FCursor{};
  // Not owned: FreeSkinManager destroys the object, and after that call this pointer must not be
  // used.
  TSkinManage* FManager = nullptr;
  TOwned<TSkinData> FData;
};

TEST_F(Manager, ActionOneBeforeAnyActivationOnlyEnablesAndTheFirstActivationSkins) {
  TLoggedWindow window;
  EXPECT_EQ(FManager->GetActiveState(), 0);
  // The state is still 0, so Enable posts action 1 but does not run it. The expectations that
  // follow separate being enabled from having skinned something.
  Enable();
  EXPECT_TRUE(FManager->GetEnabled());
  EXPECT_FALSE(FManager->GetTimer()->GetEnabled()) << "no timer before the first activation";
  EXPECT_FALSE(Skinned(window.Handle())) << "enabling skins nothing by itself";
  Activate(window.Handle());
  EXPECT_EQ(FManager->GetActiveState(), 1);
  EXPECT_TRUE(Skinned(window.Handle()));
  ASSERT_NE(FManager->FindFormSkin(window.Handle()), nullptr);
  EXPECT_EQ(FManager->FindFormSkin(window.Handle())->GetAttachState(), 1) << "finished by the posted message";
}

TEST_F(Manager, WindowsTheFiltersRefuseStayUnskinned) {
  Enable();
  // Zero size, another thread's window, a preview class without xoPreview.
  TLoggedWindow zero(WS_POPUP, nullptr, 100, 100, 0, 0);
  // The direct call and the activation through the hook are two ways to a skin, and the filter has
  // to hold on both. That is why the same window is tried twice.
  EXPECT_FALSE(FManager->SkinWindow(zero.Handle()));
  Activate(zero.Handle());
  EXPECT_FALSE(Skinned(zero.Handle())) << "zero size";

  HWND foreign = nullptr;
  // Both events are manual-reset, so once set they stay set. It does not matter whether the other
  // side is already waiting at that moment.
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr), quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // A window belongs to the thread that creates it, so a real second thread is needed here. It
  // writes the handle before it sets the first event, and the test reads it after waiting for that
  // event.
  std::thread other([&] {
    foreign = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 50, 50, 100, 80, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    SetEvent(made);
    // The wait of 10 ms also paces the message loop. The thread has to keep dispatching, as a
    // message sent to its window from the test thread would otherwise block the test.
    while (WaitForSingleObject(quit, 10) == WAIT_TIMEOUT) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    // DestroyWindow works only on the thread that made the window, so the thread cleans up itself
    // once it is told to quit.
    DestroyWindow(foreign);
  });
  WaitForSingleObject(made, 5000);
  EXPECT_FALSE(FManager->SkinWindow(foreign)) << "another thread's window";
  SetEvent(quit);
  // The thread uses the quit event and the captured locals until it ends, so it is joined before
  // the handles are closed.
  other.join();
  CloseHandle(made);
  CloseHandle(quit);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PrintPreviewWindow";
  RegisterClassA(&wc);
  // The same class is tried with the option out and then in. A new window is made for each round,
  // so the second result owes nothing to the first window's state.
  for (bool withPreview : {false, true}) {
    TSkinOptions options = FData->GetOptions();
    if (withPreview)
      options.Include(xoPreview);
    else
      options.Exclude(xoPreview);
    FData->SetOptions(options);
    HWND preview = CreateWindowExA(0, "PrintPreviewWindow", "Preview", WS_OVERLAPPEDWINDOW, 80, 80, 300, 200,
                                   nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // CanSkin is asked by class name alone, apart from any window. This shows that the class
    // filter itself follows the option, before the activation below tests the whole path.
    EXPECT_EQ(FManager->CanSkin("PrintPreviewWindow"), withPreview);
    Activate(preview);
    EXPECT_EQ(Skinned(preview), withPreview) << "a preview class needs xoPreview";
    DestroyWindow(preview);
    Pump(20);
  }

  // Unskinned windows take the skins' private messages without harm.
  TLoggedWindow plain(WS_POPUP, nullptr, 100, 100, 0, 0);
  // Sends 291 messages, from 0x3401 up to and including 0x3523, with both parameters zero to a
  // window that has no skin behind it.
  for (UINT m = 0x3401; m <= 0x3523; ++m) SendMessageA(plain.Handle(), m, 0, 0);
  EXPECT_TRUE(IsWindow(plain.Handle()));
}

// Of the child windows made after their window was skinned, the hook skins size grips
// of skinned windows only.
TEST_F(Manager, ASizeGripMadeLaterInASkinnedWindowIsSkinnedAtCreation) {
  // Both windows exist before the manager is enabled, and only the first is activated afterwards.
  // The second therefore serves as an unskinned parent in the last case.
  TLoggedWindow skinned, plain(WS_OVERLAPPEDWINDOW, nullptr, 200, 200);
  Enable();
  Activate(skinned.Handle());
  ASSERT_TRUE(Skinned(skinned.Handle()));
  // The cases vary the style within a skinned parent and then the parent for the same style. Thus
  // neither the style nor the parent alone is enough to earn a skin.
  struct Case {
    HWND Parent;
    DWORD Style;
    bool Expected;
  } cases[] = {{skinned.Handle(), SBS_SIZEGRIP, true},
               {skinned.Handle(), SBS_SIZEBOX, true},
               {skinned.Handle(), SBS_HORZ, false},
               {plain.Handle(), SBS_SIZEGRIP, false}};
  for (const Case& c : cases) {
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | c.Style, 10, 10, 16, 16, c.Parent, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    // Nothing is pumped between the creation and this query. A positive answer means that the skin
    // was attached while CreateWindowExA was still running.
    EXPECT_EQ(Skinned(bar), c.Expected) << c.Style << (c.Parent == skinned.Handle() ? " in the skinned window" : "");
    DestroyWindow(bar);
  }
}

TEST_F(Manager, AFormTaggedNinetyNineIsNeverSkinnedWhateverDisableTagSays) {
  Enable();
  FData->SetDisableTag(5);
  // DisableTag is 5 during both rounds, yet the form with tag 5 must get a skin and the form with
  // tag 99 must not. The refusal hangs on 99, not on the property.
  for (int tag : {99, 5}) {
    TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    form->SetBounds(80, 80, 300, 200);
    form->SetTag(tag);
    form->Show();
    Activate(form->GetHandle());
    EXPECT_EQ(Skinned(form->GetHandle()), tag != 99) << tag;
    if (tag != 99) {
      TWinSkinForm* skin = FManager->FindFormSkin(form->GetHandle());
      ASSERT_NE(skin, nullptr);
      EXPECT_EQ(skin->GetOwner(), form.get()) << "a form's skin is owned by the form";
    }
  }
  // Each form was destroyed at the end of its round, and no purge has been run. Skins of plain
  // windows behave differently: they stay listed until saPurge.
  EXPECT_TRUE(FManager->GetFormSkins().empty()) << "a form's skin goes with the form";
}

// The message box the manager skins, and the skin data it was given.
HWND gBox = nullptr;
// A timer procedure carries no pointer of the caller's, so the callback hands its findings over in
// these two globals. The test clears them before each box.
TSkinData* gBoxData = nullptr;

// MessageBoxA runs its own message loop and blocks the test, so the box can be examined only from
// something that loop dispatches, such as this timer.
void CALLBACK CloseTheBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = GetForegroundWindow();
  // #32770 is the system's dialog class. If the box is not in front yet, the callback just
  // returns, and the timer tries again 150 ms later.
  if (!box || WindowClassOf(box) != "#32770") return;
  gBox = box;
  if (TWinSkinForm* skin = TSkinManage::Current()->FindFormSkin(box)) gBoxData = skin->GetSkinData();
  // Posting lets this callback return before the box closes. The box then ends as if OK had been
  // pressed, which gives the IDOK the test expects.
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST_F(Manager, AMessageBoxTakesTheDialogSkinDataWhenThereIsOne) {
  Enable();
  TOwned<TSkinData> dialog = ProbeData("probe-top60");
  dialog->SetSkinFormtype(sfDialog);
  // The first round has the main data alone, so the box must take that. The second adds the dialog
  // data, and only the box may change over to it.
  for (bool withDialog : {false, true}) {
    if (withDialog) FManager->AddSkinData(dialog.get());
    gBox = nullptr;
    gBoxData = nullptr;
    // With no window given, SetTimer ignores the id passed and returns a new one. KillTimer needs
    // that returned value.
    const UINT_PTR timer = SetTimer(nullptr, 0, 150, CloseTheBox);
    const int answer = MessageBoxA(nullptr, "Skinned?", "Box", MB_OK);
    KillTimer(nullptr, timer);
    EXPECT_EQ(answer, IDOK);
    ASSERT_NE(gBox, nullptr);
    EXPECT_EQ(gBoxData, withDialog ? dialog.get() : FData.get()) << withDialog;
    EXPECT_EQ(FManager->FindSkinData(nullptr), FData.get()) << "other windows keep the main data";
  }
  // Destroying the data is all that happens here. The count falls from 2 to 1 because the data
  // takes itself out of the manager.
  dialog.reset();
  EXPECT_EQ(FManager->GetSkinDatas().size(), 1u) << "a skin data leaves the manager as it goes";
}

TEST_F(Manager, ActionTwoPutsTheWindowBackAsItWas) {
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 100, "&File");
  TLoggedWindow window(WS_OVERLAPPEDWINDOW, menu, 140, 140, 320, 220);
  ShowOnTop(window.Handle());
  // Size, style and picture are recorded before the skin touches the window. They are the
  // yardstick for everything compared after the unskinning.
  const SIZE before = WindowSize(window.Handle());
  const LONG_PTR style = GetWindowLongPtrA(window.Handle(), GWL_STYLE);
  const std::vector<COLORREF> plain = WindowShot(window.Handle());

  Enable();
  ASSERT_TRUE(FManager->SkinWindow(window.Handle()));
  Pump(100);
  ASSERT_TRUE(Skinned(window.Handle()));
  EXPECT_EQ(GetMenu(window.Handle()), nullptr) << "the skin draws the bar itself";

  FManager->SetCurrentSkinData(FData.get());
  FManager->PostAction(saUnskinAll, 250);
  EXPECT_TRUE(FManager->GetTimer()->GetEnabled());
  // The timer was seen running just above, so the action is truly pending. Running it now tests
  // the action itself, while its delay has a test of its own.
  FManager->RunPendingAction();
  Pump(100);
  EXPECT_FALSE(FManager->GetEnabled());
  EXPECT_FALSE(Skinned(window.Handle()));
  EXPECT_TRUE(FManager->GetFormSkins().empty());
  EXPECT_EQ(GetMenu(window.Handle()), menu);
  EXPECT_EQ(GetWindowLongPtrA(window.Handle(), GWL_STYLE), style);
  const SIZE after = WindowSize(window.Handle());
  EXPECT_EQ(after.cx, before.cx);
  EXPECT_EQ(after.cy, before.cy);
  // GetWindowRgn copies into a region that must already exist, hence the empty one. It returns
  // ERROR when the window has no region set, which is the wanted result here.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(window.Handle(), region), ERROR) << "no region left";
  DeleteObject(region);
  const std::vector<COLORREF> back = WindowShot(window.Handle());
  // The loop below indexes both shots with one counter, so unequal sizes have to end the test
  // first.
  ASSERT_EQ(back.size(), plain.size());
  size_t differing = 0;
  for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != back[i];
  EXPECT_EQ(differing, 0u) << "the screen shows the unskinned window again";
}

TEST_F(Manager, ActionThreeSwitchesSkinsInOneRunAndActionSixFreesFinishedSkins) {
  TLoggedWindow window;
  Enable();
  Activate(window.Handle());
  ASSERT_TRUE(Skinned(window.Handle()));
  // The same skin object is asked for its height after every switch below. A refresh must
  // therefore update it in place, not replace it.
  TWinSkinForm* skin = FManager->FindFormSkin(window.Handle());
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->GetTopHeight(), 24);
  int changed = 0;
  FData->OnSkinChanged = [&](TObject*) { ++changed; };
  const char* skins[] = {"probe-top60.skn", "probe.skn", "probe-top60.skn"};
  // Heights and caption elements belong to the files entry by entry. The window starts with a top
  // of 24, so the run goes 24, 30, 24, 30, and every step is a visible change.
  const int tops[] = {30, 24, 30};
  const int topElements[] = {49, 3, 49};
  for (int i = 0; i < 3; ++i) {
    // Loading takes three steps: the archive reads the file, LoadSkin builds the skin from it, and
    // ApplySkin tells the users. After the last one a saRefresh is pending, which is run by hand.
    FData->GetArchive()->LoadFromFile(skinfixtures::SkinPath(skins[i]));
    ASSERT_TRUE(FData->LoadSkin());
    FData->ApplySkin();
    EXPECT_EQ(FManager->GetPendingAction(), saRefresh);
    FManager->RunPendingAction();
    Pump(60);
    EXPECT_EQ(skin->GetTopHeight(), tops[i]) << skins[i];
    EXPECT_EQ(WindowPixel(window.Handle(), 30, 2), Probe(topElements[i], 1)) << "the new caption is painted";
  }
  EXPECT_EQ(changed, 3);

  TLoggedWindow second(WS_OVERLAPPEDWINDOW, nullptr, 200, 160);
  Activate(second.Handle());
  ASSERT_EQ(FManager->GetFormSkins().size(), 2u);
  // Destroying the window ends its skin, but the entry stays in the list, so the count is still 2
  // until the purge brings it to 1.
  DestroyWindow(second.Handle());
  EXPECT_EQ(FManager->GetFormSkins().size(), 2u) << "a finished skin waits for the purge";
  FManager->SetCurrentSkinData(FData.get());
  FManager->PostAction(saPurge, 250);
  FManager->RunPendingAction();
  EXPECT_EQ(FManager->GetFormSkins().size(), 1u);
  EXPECT_TRUE(Skinned(window.Handle())) << "a living window keeps its skin";
}

TEST_F(Manager, TheRealTimerRunsAnActionAQuarterOfASecondLater) {
  TLoggedWindow window;
  Enable();
  Activate(window.Handle());
  ASSERT_TRUE(Skinned(window.Handle()));
  FManager->SetCurrentSkinData(FData.get());
  FManager->PostAction(saUnskinAll, 250);
  // At 120 ms the delay of 250 ms has not run out. The next pause brings the total to at least 520
  // ms, well past it, so neither check sits close to the limit.
  Pump(120);
  EXPECT_TRUE(Skinned(window.Handle())) << "not before its time";
  Pump(400);
  EXPECT_FALSE(Skinned(window.Handle()));
  EXPECT_FALSE(FManager->GetTimer()->GetEnabled()) << "one shot";
}

TEST_F(Manager, NoHookCallArrivesOnceTheManagerIsGone) {
  Enable();
  // Same order as in TearDown, data first and manager second. TearDown repeats both calls
  // afterwards, so they have to cope with being called when nothing is left.
  FData.reset();
  FreeSkinManager();
  EXPECT_EQ(TSkinManage::Current(), nullptr);
  // Windows made and activated afterwards go by without a manager.
  TLoggedWindow window;
  Activate(window.Handle());
  EXPECT_FALSE(Skinned(window.Handle()));
  FManager = nullptr;
}

TEST_F(Manager, CorruptSkinFilesAtRunTimeLeaveTheWindowsAsTheyWere) {
  TLoggedWindow window;
  Enable();
  Activate(window.Handle());
  ASSERT_TRUE(Skinned(window.Handle()));
  TWinSkinForm* skin = FManager->FindFormSkin(window.Handle());
  ASSERT_NE(skin, nullptr);
  // While the mutants run, requests that reach this handler are answered with IDOK at once. A real
  // box would stop the loop until somebody closed it.
  const TMessageBoxHandler previous =
      SetMessageBoxHandler([](const std::string&, const std::string&, UINT) { return IDOK; });
  const std::vector<uint8_t> good = skinfixtures::ReadFileBytes(skinfixtures::SkinPath("probe.skn"));
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "sonarwick-mutant.skn";
  // The seed is fixed, so every run makes the same 300 mutants and a failing number can be looked
  // into again.
  std::mt19937 rng(20261213);
  testsupport::TWatchdog watchdog(30000);
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    watchdog.Start(i);
    std::vector<uint8_t> mutant = good;
    // The three kinds of damage take turns, which gives 100 files of each over the 300 rounds.
    switch (i % 3) {
      case 0:
        // Flips between one and four single bits. The limit is drawn again at each check of the
        // loop: the first check passes for any draw, and a fifth flip is never reached.
        for (int k = 0; k < 1 + int(rng() % 4); ++k) mutant[rng() % mutant.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:
        // The new length runs from 0 to one less than the full size, so the file is always cut
        // short and may even be empty.
        mutant.resize(rng() % mutant.size());
        break;
      default: {
        static const uint32_t lies[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 64u << 20, 16};
        const uint32_t lie = lies[rng() % std::size(lies)];
        // Writes the value over the first four bytes, lowest byte first. The value 16 becomes 10
        // 00 00 00 in hex, and 0x7FFFFFFF becomes FF FF FF 7F.
        for (int k = 0; k < 4; ++k) mutant[size_t(k)] = uint8_t(lie >> (8 * k));
      }
    }
    {
      // The stream lives in its own block so that it is flushed and closed before the skin file is
      // opened for reading. Truncating removes the rest of a longer mutant from an earlier round.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(mutant.data()), std::streamsize(mutant.size()));
    }
    // Success is read from the address of the elements: a file that loads brings a new object,
    // while a refused one leaves the old object in place.
    const TSkinElements* before = &FData->GetElements();
    FData->SetSkinFile(path);
    const bool loaded = &FData->GetElements() != before;
    refused += !loaded;
    // A refused file need not leave an action behind, so the refresh is run only if one is
    // pending.
    if (FManager->GetPendingAction() == saRefresh) FManager->RunPendingAction();
    ASSERT_TRUE(IsWindow(window.Handle())) << i;
    ASSERT_TRUE(Skinned(window.Handle())) << i;
    if (!loaded) {
      // Refused: the frame is painted whole from the elements it had.
      RedrawWindow(window.Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      EXPECT_EQ(WindowPixel(window.Handle(), 30, 2), Probe(3, 1)) << "mutant " << i;
      EXPECT_EQ(skin->GetTopHeight(), 24) << i;
    } else {
      // Whatever a mutant that loads makes of the skin, the good skin comes back whole.
      FData->SetSkinFile(skinfixtures::SkinPath("probe.skn"));
      // The refresh is finished before the next mutant is tried. The colour and height checks of a
      // refused round rely on the good skin being in place.
      FManager->RunPendingAction();
    }
  }
  SetMessageBoxHandler(previous);
  DeleteFileA(path.c_str());
  // Cutting the file short accounts for just 100 of the rounds. More than 100 refusals therefore
  // need at least two kinds of damage to be noticed.
  EXPECT_GT(refused, 100) << "most mutants are refused";
  FData->SetSkinFile(skinfixtures::SkinPath("probe.skn"));
  FManager->RunPendingAction();
  Pump(60);
  EXPECT_EQ(WindowPixel(window.Handle(), 30, 2), Probe(3, 1));
}

// ---- Popup menus

class PopupMenus : public Manager {
 protected:
  // Opens a context menu over the window, runs Probe while it is open, then ends it.
  void OpenMenu(HWND Owner, const std::function<void(HWND)>& Probe) {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "First item");
    AppendMenuA(menu, MF_STRING, 2, "Second item");
    AppendMenuA(menu, MF_STRING, 3, "Third item");
    // The two empty steps give the menu time to open and paint before the third one looks at it.
    // The script is set up first because TrackPopupMenu does not return until the menu has closed.
    TMenuScript script({[] {}, [] {}, [&] {
                          // 0x8000 is the class atom of the system's menu windows. The menu has no
                          // handle of its own to offer as a window, so the window is looked up by
                          // class.
                          HWND w = FindWindowA(MAKEINTATOM(0x8000), nullptr);
                          // Inside this method Probe is the callback parameter and hides the
                          // function that gives expected colours. It is not called if no menu
                          // window is visible, so callers choose start values that fail in that
                          // case.
                          if (w && IsWindowVisible(w)) Probe(w);
                        }});
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 300, 200, 0, Owner, nullptr);
    DestroyMenu(menu);
    Pump(60);
  }
};

TEST_F(PopupMenus, TheFrameAndTheUncoveredBackgroundComeFromTheSkin) {
  TLoggedWindow owner;
  Enable();
  Activate(owner.Handle());
  bool seen = false;
  COLORREF edge = 0, corner = 0, inside = 0, other = 0;
  RECT wr{};
  OpenMenu(owner.Handle(), [&](HWND menu) {
    seen = Skinned(menu);
    GetWindowRect(menu, &wr);
    edge = ScreenPixel(wr.left + 10, wr.top + 1);
    corner = ScreenPixel(wr.left, wr.top);
    // The right and bottom of a window rectangle lie one past its last pixel, so right - 2 is the
    // second column from the edge, within the frame.
    inside = ScreenPixel(wr.right - 2, (wr.top + wr.bottom) / 2);
    other = ScreenPixel(wr.left + 1, wr.bottom - 8);
  });
  EXPECT_TRUE(seen) << "the popup answers that it is skinned";
  EXPECT_EQ(edge, Probe(MenuBackgroundElement, 1)) << "top edge";
  EXPECT_EQ(corner, Rgb(255, 0, 255)) << "the corner is the picture's own";
  EXPECT_EQ(inside, Probe(MenuBackgroundElement, 1)) << "right edge";
  EXPECT_EQ(other, Probe(MenuBackgroundElement, 1)) << "left edge near the bottom";
  EXPECT_EQ(FManager->GetPopupSkinCount(), 0) << "the skin goes with the window";
}

TEST_F(PopupMenus, MenuBGSwallowsTheEraseAndADisabledManagerPassesEverythingThrough) {
  TLoggedWindow owner;
  Enable();
  Activate(owner.Handle());
  for (bool menuBG : {false, true}) {
    TSkinOptions options = FData->GetOptions();
    if (menuBG) options.Include(xoMenuBG); else options.Exclude(xoMenuBG);
    FData->SetOptions(options);
    COLORREF inside = 0;
    LRESULT answer = 0;
    OpenMenu(owner.Handle(), [&](HWND menu) {
      RECT r{};
      GetClientRect(menu, &r);
      // An erase into a memory surface shows whether the system still erased.
      TSkinSurface surface(r.right, r.bottom);
      RECT all{0, 0, r.right, r.bottom};
      // The surface is filled with black beforehand, so a pixel that is still black after the
      // message shows that nothing was painted over it.
      FillRect(surface.DC(), &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
      answer = SendMessageA(menu, WM_ERASEBKGND, WPARAM(surface.DC()), 0);
      inside = GetPixel(surface.DC(), r.right / 2, r.bottom / 2);
    });
    EXPECT_EQ(answer, 1) << menuBG;
    if (menuBG) {
      EXPECT_EQ(inside, RGB(0, 0, 0)) << "the erase was swallowed";
    }
  }

  FManager->SetCurrentSkinData(FData.get());
  FManager->PostAction(saUnskinAll, 250);
  FManager->RunPendingAction();
  // Starts as true, the opposite of the wanted result, so the check also fails if the menu never
  // opened and the callback did not run.
  bool skinned = true;
  COLORREF edge = 0;
  OpenMenu(owner.Handle(), [&](HWND menu) {
    skinned = Skinned(menu);
    RECT wr{};
    GetWindowRect(menu, &wr);
    edge = ScreenPixel(wr.left + 10, wr.top + 1);
  });
  EXPECT_FALSE(skinned) << "no popup skin while disabled";
  EXPECT_NE(edge, Probe(MenuBackgroundElement, 1));
}

TEST_F(PopupMenus, EachKindOfMenuIsSkinnedOnlyWhenSkinControlsAllowIt) {
  TLoggedWindow owner;
  Enable();
  Activate(owner.Handle());
  struct Case {
    int Tracking;  // what a form skin tells the manager
    TSkinControlType Needed;
  } cases[] = {{0, xcPopupMenu}, {1, xcMainMenu}, {2, xcSystemMenu}};
  const TSkinControlTypes all = FData->GetSkinControls();
  for (const Case& c : cases)
    for (bool allowed : {true, false}) {
      TSkinControlTypes kinds = all;
      if (!allowed) kinds.Exclude(c.Needed);
      // Item drawing is left out of both rounds, so the kind under test is the only control type
      // that changes between them.
      kinds.Exclude(xcMenuItem);
      FData->SetSkinControls(kinds);
      bool skinned = false;
      // The kind has to be set again before each menu, since it falls back to 0 when the last
      // popup closes.
      FManager->SetMenuTracking(c.Tracking);
      OpenMenu(owner.Handle(), [&](HWND menu) { skinned = Skinned(menu); });
      EXPECT_EQ(skinned, allowed) << "kind " << c.Tracking;
      EXPECT_EQ(FManager->GetMenuKind(), 0) << "the kind goes with the last popup";
    }
  FData->SetSkinControls(all);
}

// Items the skin draws lie on the popup's skinned background: where the skin's item
// picture is transparent the background shows, not the plain menu colour.
TEST_F(PopupMenus, SkinnedItemsLieOnThePopupsBackground) {
  struct Case {
    const char* Skin;
    COLORREF Corner;  // the item picture's top left corner
  } cases[] = {{"probe", Rgb(255, 0, 255)}, {"probe-menutrans", Probe(MenuBackgroundElement, 1)}};
  for (const Case& c : cases) {
    // The old data is destroyed before the new one is made, which also removes it from the
    // manager. Each round thus has a single skin data to choose from.
    FData.reset();
    FData = ProbeData(c.Skin);
    FManager->AddSkinData(FData.get());
    TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    form->SetBounds(80, 80, 300, 200);
    auto* popup = NewObject<TPopupMenu>(form.get());
    for (const char* caption : {"First", "Second", "Third"}) {
      auto* item = NewObject<TMenuItem>(form.get());
      item->SetCaption(caption);
      popup->GetItems()->Add(item);
    }
    form->Show();
    Enable();
    Activate(form->GetHandle());
    ASSERT_TRUE(Skinned(form->GetHandle())) << c.Skin;
    RECT frame{}, item{};
    COLORREF corner = 0, inside = 0;
    TMenuScript script({[] {}, [] {},
                        [&] {
                          HWND w = FindWindowA(MAKEINTATOM(0x8000), nullptr);
                          if (!w || !IsWindowVisible(w)) return;
                          GetWindowRect(w, &frame);
                          // For a popup menu the window may be null, and the rectangle comes back
                          // in screen coordinates. Position 1 is the second item.
                          GetMenuItemRect(nullptr, popup->GetHandle(), 1, &item);
                          corner = ScreenPixel(item.left, item.top);
                          inside = ScreenPixel(item.right - 4, item.top + 1);
                        }});
    popup->Popup(300, 200);
    Pump(60);
    // Both rectangles stay zero if the script found no menu, and this check then fails before the
    // colours are compared.
    ASSERT_GT(item.right, item.left) << c.Skin << ": no menu on the screen";
    EXPECT_GE(item.left - frame.left, TWinSkinPopMenu::FrameWidth) << "the item lies inside the frame";
    EXPECT_EQ(inside, Probe(MenuItemElement, 1)) << c.Skin << ": the item is the skin's";
    EXPECT_EQ(corner, c.Corner) << c.Skin;
  }
}

}  // namespace
