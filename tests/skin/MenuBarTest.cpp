// The skinned menu bar on real windows: the system's menu loop scripted from a timer
// that runs inside it (real keys and mouse through SendInput, EndMenu), the screen read
// back. These tests take the focus and the mouse: they run alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../support/MenuScript.h"
#include "../support/UnixProcess.h"
#include "SkinWindows.h"
#include "classlib/ClassLib.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/SysUtils.h"

using namespace skinwindows;
using testsupport::TMenuScript;

namespace {

// Left border and top height of the probe skin in pixels, measured from the window's corner. Bar
// item rectangles use the same origin, so the first item begins at 4 + 3 + 4 = 11 across and 24
// down.
constexpr int L = 4, T = 24;
constexpr int MenuBarElement = 6, MenuItemElement = 14;

// Runs a script to its end (and a little longer for what it posted).
void RunScript(const testsupport::TMenuScript& Script) {
  // Waits in steps of 10 ms, for about three seconds at most. A script that never finishes thus
  // ends in failed expectations and not in a hanging test.
  for (int i = 0; i < 300 && !Script.Done(); ++i) Pump(10);
  Pump(60);
}

// Presses the keys in the given order and releases them in reverse, as a hand would. For Alt and E
// that is Alt down, E down, E up, Alt up.
void Keys(std::vector<WORD> Down) {
  std::vector<INPUT> in;
  for (WORD k : Down) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    in.push_back(i);
  }
  for (auto it = Down.rbegin(); it != Down.rend(); ++it) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  // All events go in with one call, so no other input can slip between them. They reach whichever
  // window has the focus, so the window under test must be in front.
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

HWND OpenMenuWindow() {
  // Looks at the first menu window found, and a hidden one counts as no menu. The result tells
  // whether a popup can be seen, not how many there are.
  HWND w = FindWindowA(MAKEINTATOM(0x8000), nullptr);
  return w && IsWindowVisible(w) ? w : nullptr;
}

// Plain handles, kept to compare with what the skin reports. The popups hang from the bar, and Sub
// hangs from Edit, so they are destroyed along with their parent menu.
struct TBarMenu {
  HMENU Bar, File, Edit, Sub, View;
};

// &File (Open, -, Exit), &Edit (Sub > Deep, Copy), &View (Zoom), and optionally &Go, a
// command of the bar itself.
TBarMenu MakeMenu(bool WithCommand) {
  TBarMenu m{};
  m.Bar = CreateMenu();
  m.File = CreatePopupMenu();
  AppendMenuA(m.File, MF_STRING, 201, "&Open");
  AppendMenuA(m.File, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m.File, MF_STRING, 202, "E&xit");
  m.Edit = CreatePopupMenu();
  m.Sub = CreatePopupMenu();
  AppendMenuA(m.Sub, MF_STRING, 311, "&Deep");
  // With MF_POPUP the id argument carries the handle of the submenu. Sub is the first entry of
  // Edit, which the tests that open a submenu by key depend on.
  AppendMenuA(m.Edit, MF_POPUP, UINT_PTR(m.Sub), "&Sub");
  AppendMenuA(m.Edit, MF_STRING, 301, "&Copy");
  m.View = CreatePopupMenu();
  AppendMenuA(m.View, MF_STRING, 401, "&Zoom");
  AppendMenuA(m.Bar, MF_POPUP, UINT_PTR(m.File), "&File");
  AppendMenuA(m.Bar, MF_POPUP, UINT_PTR(m.Edit), "&Edit");
  AppendMenuA(m.Bar, MF_POPUP, UINT_PTR(m.View), "&View");
  // This entry has no popup. It comes last, at index 3, so the other items keep their places
  // whether it is there or not.
  if (WithCommand) AppendMenuA(m.Bar, MF_STRING, 501, "&Go");
  return m;
}

// Works without the skin manager: a test calls Open, which attaches a skin to one window directly.
// BarItemCentre and Commands may be used only after that.
class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCursorPos(&FCursor);
    InitClassLib();
    FData = ProbeData();
  }
  void TearDown() override { SetCursorPos(FCursor.x, FCursor.y); }

  // A shown, skinned plain window with the menu.
  void Open(bool WithCommand = false) {
    FMenu = MakeMenu(WithCommand);
    FWindow = std::make_unique<TLoggedWindow>(WS_OVERLAPPEDWINDOW, FMenu.Bar, 150, 150, 360, 240);
    // The skin is attached while the menu is still on the window, since it takes the bar over from
    // there. The window is brought to the front afterwards, to be ready for keys and for reading
    // the screen.
    FSkin = SkinWindow(FWindow->Handle(), FData.get());
    ShowOnTop(FWindow->Handle());
  }
  POINT BarItemCentre(int Index) {
    const TRect& r = FSkin->GetMenuBar()->GetItems(Index)->FRect;
    RECT wr{};
    GetWindowRect(FWindow->Handle(), &wr);
    // Item rectangles count from the window's corner, while the mouse needs screen coordinates. An
    // item from 11 to 51 in a window at 150 has its centre at 150 + 31 = 181.
    return POINT{wr.left + (r.left + r.right) / 2, wr.top + (r.top + r.bottom) / 2};
  }
  std::vector<UINT> Commands() const {
    std::vector<UINT> out;
    for (const auto& e : FWindow->Log)
      if (e.Msg == WM_COMMAND) out.push_back(LOWORD(e.WParam));
    return out;
  }

  POINT FCursor{};
  // Members are destroyed in reverse order: the skin first, then the window it sits on, and the
  // skin data last. Moving these declarations would change that.
  TOwned<TSkinData> FData;
  TBarMenu FMenu{};
  std::unique_ptr<TLoggedWindow> FWindow;
  TOwned<TWinSkinForm> FSkin;
};

TEST_F(MenuBar, TheBarTakesTheWindowsMenuAndPaintsItInTheBand) {
  Open(true);
  HWND w = FWindow->Handle();
  TWinSkinMenu* bar = FSkin->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetMenu(w), nullptr);
  ASSERT_EQ(bar->GetCount(), 4);
  EXPECT_EQ(bar->GetItems(0)->FCaption, L"&File");
  EXPECT_EQ(bar->GetItems(0)->FSubmenu, FMenu.File);
  EXPECT_EQ(bar->GetItems(3)->FSubmenu, nullptr);
  // The first item starts the menu bar's left cap (3) + 4 in; the items follow each other.
  EXPECT_EQ(bar->GetItems(0)->FRect.left, L + 3 + 4);
  EXPECT_EQ(bar->GetItems(1)->FRect.left, bar->GetItems(0)->FRect.right);
  EXPECT_EQ(bar->GetItems(0)->FRect.top, T);
  // The band: the menu bar element's active frame, its inactive one when inactive.
  const int y = T + FSkin->GetMenuHeight() / 2;
  // The point lies at 6 across, before the first item at 11, so it shows the band itself and no
  // caption.
  EXPECT_EQ(WindowPixel(w, L + 2, y), Probe(MenuBarElement, 1));
  // Sent directly, this message has the frame painted as inactive without another window taking
  // the focus. The matching call with TRUE puts the active look back.
  SendMessageA(w, WM_NCACTIVATE, FALSE, 0);
  EXPECT_EQ(WindowPixel(w, L + 2, y), Probe(MenuBarElement, 2));
  SendMessageA(w, WM_NCACTIVATE, TRUE, 0);
  // The client starts below the band.
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  RECT wr{};
  GetWindowRect(w, &wr);
  EXPECT_EQ(origin.y - wr.top, T + GetSystemMetrics(SM_CYMENU));
  // A hit test takes screen coordinates, so the window's origin is added to the offsets within the
  // window.
  EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 100, wr.top + y)), HTMENU);
}

TEST_F(MenuBar, AltWithAnAcceleratorOpensItsItemAndAltShiftDoesNot) {
  Open();
  struct Case {
    std::vector<WORD> Keys;
    bool Opens;
  } cases[] = {{{VK_MENU, 'E'}, true}, {{VK_MENU, VK_SHIFT, 'E'}, false}};
  for (const Case& c : cases) {
    HMENU seen = nullptr;
    bool open = false;
    // The keys only wait in the input queue at this point. The menu opens when RunScript pumps
    // messages, and by then the script is in place.
    Keys(c.Keys);
    TMenuScript script({[&] {
      open = OpenMenuWindow() != nullptr;
      seen = FSkin->GetTrackedSubmenu();
    }});
    RunScript(script);
    EXPECT_EQ(open, c.Opens) << c.Keys.size();
    if (c.Opens) {
      EXPECT_EQ(seen, FMenu.Edit);
    }
    // Checked for both cases: tracking must be over once the menu is closed, and must not be left
    // on by a key combination that opened nothing.
    EXPECT_FALSE(FSkin->GetMenuTracking());
  }
}

TEST_F(MenuBar, LeftAndRightStepThroughTheBarWrappingAtItsEnds) {
  Open();
  std::vector<HMENU> seen;
  // Notes which popup the skin says it is tracking, or null if no menu is visible. A closed menu
  // thus shows up as a wrong entry in the sequence.
  auto record = [&] { seen.push_back(OpenMenuWindow() ? FSkin->GetTrackedSubmenu() : nullptr); };
  TMenuScript script({record, [] { Keys({VK_LEFT}); }, record, [] { Keys({VK_RIGHT}); }, record,
                      [] { Keys({VK_RIGHT}); }, record});
  // The letter in lParam names the bar item by its accelerator. The script is created beforehand
  // because its steps have to run while the menu loop is active.
  SendMessageA(FWindow->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
  RunScript(script);
  // With three items on the bar, Left from File wraps to View at the far end. Right then wraps
  // back to File, and a second Right moves on to Edit.
  EXPECT_EQ(seen, (std::vector<HMENU>{FMenu.File, FMenu.View, FMenu.File, FMenu.Edit}));
}

TEST_F(MenuBar, RightOnAnItemWithASubmenuOpensItInsteadOfSwitching) {
  Open();
  std::vector<HMENU> tracked;
  bool deepShown = false;
  TMenuScript script({[] { Keys({VK_RIGHT}); },
                      [&] {
                        tracked.push_back(FSkin->GetTrackedSubmenu());
                        // The submenu's window is the newest menu window.
                        int shown = 0;
                        // Walks through all menu windows, each search going on from the one
                        // before, and counts the visible ones. Edit and its open submenu make two.
                        for (HWND m = FindWindowA(MAKEINTATOM(0x8000), nullptr); m;
                             m = FindWindowExA(nullptr, m, MAKEINTATOM(0x8000), nullptr))
                          shown += IsWindowVisible(m) != 0;
                        deepShown = shown >= 2;
                      }});
  SendMessageA(FWindow->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'e');
  RunScript(script);
  // The single entry shows that Edit is still the tracked popup. Had Right moved along the bar,
  // View would stand here.
  EXPECT_EQ(tracked, std::vector<HMENU>{FMenu.Edit});
  EXPECT_TRUE(deepShown);
}

// Items of a right-to-left menu, as such a menu marks them.
void MarkRightToLeft(HMENU Menu) {
  for (int i = 0; i < GetMenuItemCount(Menu); ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoA(Menu, UINT(i), TRUE, &info);
    // The type is read first and the flag added to it. Writing the flag alone would lose the other
    // type bits, and the separator in File would no longer be one.
    info.fType |= MFT_RIGHTORDER;
    SetMenuItemInfoA(Menu, UINT(i), TRUE, &info);
  }
}

// In a right-to-left menu Left goes to the next bar item and Right to the previous, and
// Left on an item with a submenu opens it.
TEST_F(MenuBar, ARightToLeftMenuSwapsLeftAndRight) {
  Open();
  // Marks the three popups of the bar and the nested one, but not the bar itself. The window is
  // already skinned by then, so the marks have to take effect on a running skin.
  for (HMENU m : {FMenu.File, FMenu.Edit, FMenu.Sub, FMenu.View}) MarkRightToLeft(m);
  std::vector<HMENU> seen;
  auto record = [&] { seen.push_back(OpenMenuWindow() ? FSkin->GetTrackedSubmenu() : nullptr); };
  TMenuScript steps({record, [] { Keys({VK_LEFT}); }, record, [] { Keys({VK_RIGHT}); }, record,
                     [] { Keys({VK_RIGHT}); }, record});
  SendMessageA(FWindow->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
  RunScript(steps);
  // The mirror image of the left-to-right test: Left goes from File on to Edit, Right comes back
  // to File, and another Right wraps round to View.
  EXPECT_EQ(seen, (std::vector<HMENU>{FMenu.File, FMenu.Edit, FMenu.File, FMenu.View}));

  std::vector<HMENU> tracked;
  int shown = 0;
  TMenuScript submenu({[] { Keys({VK_LEFT}); },
                       [&] {
                         tracked.push_back(FSkin->GetTrackedSubmenu());
                         for (HWND m = FindWindowA(MAKEINTATOM(0x8000), nullptr); m;
                              m = FindWindowExA(nullptr, m, MAKEINTATOM(0x8000), nullptr))
                           shown += IsWindowVisible(m) != 0;
                       }});
  SendMessageA(FWindow->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'e');
  RunScript(submenu);
  EXPECT_EQ(tracked, std::vector<HMENU>{FMenu.Edit});
  EXPECT_GE(shown, 2) << "the submenu opened beside its item";
}

TEST_F(MenuBar, TheMouseOverAnotherBarItemSwitchesToItsPopup) {
  Open();
  std::vector<HMENU> seen;
  auto record = [&] { seen.push_back(OpenMenuWindow() ? FSkin->GetTrackedSubmenu() : nullptr); };
  // Returns a step for the script. The index is captured by value because the step runs after this
  // call has returned, and the item's place is worked out only when the step runs.
  auto moveTo = [this](int index) {
    return [this, index] {
      const POINT p = BarItemCentre(index);
      SetCursorPos(p.x, p.y);
      INPUT move{};
      move.type = INPUT_MOUSE;
      // A move of zero distance leaves the pointer where SetCursorPos put it, but sends a real
      // mouse event through the input queue for the menu loop to see.
      move.mi.dwFlags = MOUSEEVENTF_MOVE;
      SendInput(1, &move, sizeof move);
    };
  };
  // The empty step leaves time for the switch from File to View before the second look.
  TMenuScript script({record, moveTo(2), [] {}, record});
  SendMessageA(FWindow->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
  RunScript(script);
  EXPECT_EQ(seen, (std::vector<HMENU>{FMenu.File, FMenu.View}));
}

TEST_F(MenuBar, ACommandOfTheBarIsPostedAtOnceAndOpensNothing) {
  Open(true);
  HWND w = FWindow->Handle();
  // Drops what was logged while the window was made and shown, so that the list of commands holds
  // just the effect of the click.
  FWindow->Log.clear();
  const POINT p = BarItemCentre(3);
  bool opened = false;
  TMenuScript script({[&] { opened = OpenMenuWindow() != nullptr; }});
  SendMessageA(w, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(p.x, p.y));
  RunScript(script);
  EXPECT_FALSE(opened);
  // Comparing the whole list also catches a command that arrives twice. The command is posted, so
  // it can be found only after RunScript has pumped messages.
  EXPECT_EQ(Commands(), std::vector<UINT>{501});
}

TEST_F(MenuBar, ItemsAreDrawnWithTheSkinsMenuItemFrames) {
  Open();
  TOwned<TBitmap> shot;
  RECT where{};
  std::vector<RECT> items;
  TMenuScript script({[] {},  // the hook has selected the first item
                      [&] {
                        HWND menu = OpenMenuWindow();
                        if (!menu) return;
                        GetWindowRect(menu, &where);
                        // The menu is gone by the time the colours are checked, so the picture and
                        // the item rectangles are both saved while it is open.
                        shot.reset(NewObject<TBitmap>());
                        shot->SetPixelFormat(pf24bit);
                        shot->SetSize(where.right - where.left, where.bottom - where.top);
                        HDC screen = GetDC(nullptr);
                        BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, shot->GetWidth(), shot->GetHeight(), screen,
                               where.left, where.top, SRCCOPY);
                        ReleaseDC(nullptr, screen);
                        for (int i = 0; i < 3; ++i) {
                          RECT r{};
                          GetMenuItemRect(FWindow->Handle(), FMenu.File, UINT(i), &r);
                          items.push_back(r);
                        }
                      }});
  SendMessageA(FWindow->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
  RunScript(script);
  ASSERT_TRUE(shot) << "no menu on the screen";
  ASSERT_EQ(items.size(), 3u);
  // Item rectangles are in screen coordinates, the picture starts at the menu's corner. An item
  // ending at 300 in a menu that starts at 200 is read at 300 - 200 - 4 = 96 across, halfway down
  // the item.
  auto at = [&](const RECT& r, int dx) {
    return GetPixel(shot->GetCanvas()->GetHandle(), r.right - where.left - dx, (r.top + r.bottom) / 2 - where.top);
  };
  EXPECT_EQ(at(items[0], 4), Probe(MenuItemElement, 4)) << "selected";
  EXPECT_EQ(at(items[2], 4), Probe(MenuItemElement, 1)) << "normal";
  // Wine draws separators itself, owner-drawn or not: item 1 is not the skin's.
}

TEST_F(MenuBar, AltSpaceOpensTheSkinnedSystemMenu) {
  Open();
  struct Case {
    int Major;
    std::vector<std::string> Captions;
  } cases[] = {
      {4, {" Restore ", " Maximize ", " Minimize ", "-", " Close "}},
  };
  for (const Case& c : cases) {
    const int major = Win32MajorVersion;
    // This is a global that other tests share. It is put back before the expectations are checked,
    // so a failed one does not leave the wrong version behind.
    Win32MajorVersion = c.Major;
    std::vector<std::string> captions;
    bool open = false;
    TMenuScript script({[&] {
      open = OpenMenuWindow() != nullptr;
      // The popup is read from inside the menu loop, while the system menu is still open.
      TPopupMenu* popup = FSkin->GetSystemMenuPopup();
      if (popup)
        for (int i = 0; i < popup->GetItems()->GetCount(); ++i)
          captions.push_back(popup->GetItems()->GetItems(i)->GetCaption());
    }});
    SendMessageA(FWindow->Handle(), WM_SYSCOMMAND, SC_KEYMENU, ' ');
    RunScript(script);
    Win32MajorVersion = major;
    EXPECT_TRUE(open) << c.Major;
    EXPECT_EQ(captions, c.Captions) << c.Major;
  }
  // Later systems: the window's own system menu, entry by entry.
  bool open = false;
  int count = 0;
  Pump(600);  // past the double-click time
  TMenuScript script({[&] {
    open = OpenMenuWindow() != nullptr;
    if (TPopupMenu* popup = FSkin->GetSystemMenuPopup()) count = popup->GetItems()->GetCount();
  }});
  SendMessageA(FWindow->Handle(), WM_SYSCOMMAND, SC_KEYMENU, ' ');
  RunScript(script);
  EXPECT_TRUE(open);
  // Passing FALSE returns the window's present system menu and does not reset it. The count starts
  // at 0, so a popup that was never found fails here.
  EXPECT_EQ(count, GetMenuItemCount(GetSystemMenu(FWindow->Handle(), FALSE)));
}

// A form's menu: its items run their clicks through the form, which skips disabled ones.
TEST_F(MenuBar, AFormsDisabledBarItemRunsNothingAndEdgeSeparatorsHide) {
  TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBounds(160, 160, 360, 240);
  auto* menu = NewObject<TMainMenu>(form.get());
  std::vector<std::string> clicks;
  auto add = [&](TMenuItem* parent, const std::string& caption) {
    auto* item = NewObject<TMenuItem>(form.get());
    item->SetCaption(caption);
    item->OnClick = [&clicks, item](TObject*) { clicks.push_back(item->GetCaption()); };
    parent->Add(item);
    return item;
  };
  TMenuItem* file = add(menu->GetItems(), "&File");
  std::vector<TMenuItem*> entries;
  // Covers a separator at the start, two in a row in the middle, and one at the end, around two
  // real entries.
  for (const char* caption : {"-", "&Open", "-", "-", "&Save", "-"}) entries.push_back(add(file, caption));
  add(menu->GetItems(), "&Run");
  add(menu->GetItems(), "D&TMF")->SetEnabled(false);
  form->SetMenu(menu);
  form->Show();
  // The form owns the skin and destroys it with itself, so there is no owning pointer here.
  TWinSkinForm* skin = NewObject<TWinSkinForm>(form.get());
  skin->InitForm(FData.get(), form.get());
  // Sending the message finishes the attaching right away, with no wait for a posted one. The menu
  // bar can be asked for in the lines below.
  SendMessageA(form->GetHandle(), SKM_FINISH, 0, 1000);
  ShowOnTop(form->GetHandle());
  TWinSkinMenu* bar = skin->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetCount(), 3);
  EXPECT_FALSE(bar->GetItems(2)->FEnabled);

  RECT wr{};
  GetWindowRect(form->GetHandle(), &wr);
  // Clicks the enabled Run and then the disabled item in the same way. Only the first may leave an
  // entry in the list of clicks.
  for (int i : {1, 2}) {
    const TRect& r = bar->GetItems(i)->FRect;
    SendMessageA(form->GetHandle(), WM_NCLBUTTONDOWN, HTMENU,
                 MAKELPARAM(wr.left + (r.left + r.right) / 2, wr.top + (r.top + r.bottom) / 2));
    Pump(60);
  }
  EXPECT_EQ(clicks, std::vector<std::string>{"&Run"});

  // The step does nothing, as the opening itself is what matters. The separators' visibility is
  // read afterwards from the items.
  TMenuScript script({[] {}});
  SendMessageA(form->GetHandle(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
  RunScript(script);
  std::vector<bool> visible;
  for (TMenuItem* e : entries) visible.push_back(e->GetVisible());
  // The outer separators are hidden, and of the two neighbours the first is hidden and the second
  // kept. One line remains between Open and Save.
  EXPECT_EQ(visible, (std::vector<bool>{false, true, false, true, true, false}));
}

// The house skin on a form with a menu, as the program wears it: active, inactive,
// maximised, with a hot caption button and with a menu open. With
// SONARWICK_SKIN_SHOTS set, the pictures are written to the runtime's folder.
TEST_F(MenuBar, TheHouseSkinOnAFormInEveryState) {
  // Declared before the form, so it is destroyed after it. The skin that the form owns still has
  // its data while it goes.
  auto house = ProbeData("house");
  TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBounds(100, 100, 420, 280);
  form->SetCaption("Sonarwick");
  auto* menu = NewObject<TMainMenu>(form.get());
  for (const char* caption : {"&File", "&Edit", "&Options", "&Help"}) {
    auto* item = NewObject<TMenuItem>(form.get());
    item->SetCaption(caption);
    menu->GetItems()->Add(item);
    for (const char* sub : {"&Open...", "&Save", "-", "E&xit"}) {
      auto* child = NewObject<TMenuItem>(form.get());
      child->SetCaption(sub);
      item->Add(child);
    }
  }
  form->SetMenu(menu);
  form->Show();
  TWinSkinForm* skin = NewObject<TWinSkinForm>(form.get());
  skin->InitForm(house.get(), form.get());
  SendMessageA(form->GetHandle(), SKM_FINISH, 0, 1000);
  ShowOnTop(form->GetHandle());
  HWND w = form->GetHandle();
  // Without the variable this is null. The pictures are still taken, so the same steps run, but
  // nothing is written.
  const char* folder = getenv("SONARWICK_SKIN_SHOTS");
  auto shoot = [&](const std::string& name) {
    Pump(80);
    RECT r{};
    GetWindowRect(w, &r);
    if (HWND m = OpenMenuWindow()) {
      RECT mr{};
      GetWindowRect(m, &mr);
      // An open popup can reach beyond the window, so the picture is widened to hold both.
      UnionRect(&r, &r, &mr);
    }
    InflateRect(&r, 6, 6);
    const RECT screenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Cuts the area down to the screen. With the margin of 6 pixels, a maximised window would
    // otherwise ask for pixels that do not exist.
    IntersectRect(&r, &r, &screenRect);
    TOwned<TBitmap> shot(NewObject<TBitmap>());
    shot->SetPixelFormat(pf24bit);
    shot->SetSize(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, shot->GetWidth(), shot->GetHeight(), screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    if (folder) shot->SaveToFile(testsupport::WindowsPathOfUnix(std::string(folder) + "/" + name + ".bmp"));
  };
  shoot("active");
  // The house caption: its active gradient at the top, the border's edge on the left.
  EXPECT_NE(WindowPixel(w, 60, 12), WindowPixel(w, 60, 200));
  SendMessageA(w, WM_NCACTIVATE, FALSE, 0);
  shoot("inactive");
  SendMessageA(w, WM_NCACTIVATE, TRUE, 0);
  for (const auto& b : skin->GetButtons()) {
    if (b->FElement->Name != "BUTTON.CLOSE" || !b->FVisible) continue;
    RECT r{};
    GetWindowRect(w, &r);
    // The move is sent as a message, so the real pointer stays where it is. It aims at the middle
    // of the close button, in screen coordinates as the message demands.
    SendMessageA(w, WM_NCMOUSEMOVE, HTCAPTION,
                 MAKELPARAM(r.left + (b->FRect.left + b->FRect.right) / 2, r.top + (b->FRect.top + b->FRect.bottom) / 2));
  }
  EXPECT_NE(skin->GetHotObject(), nullptr);
  shoot("hot-close");
  // The picture has to be taken inside the script, while the menu is open. There shoot pumps
  // messages from within the menu loop.
  TMenuScript script({[] { Keys({VK_DOWN}); }, [&] { shoot("menu-open"); }});
  SendMessageA(w, WM_SYSCOMMAND, SC_KEYMENU, 'f');
  RunScript(script);
  ShowWindow(w, SW_MAXIMIZE);
  Pump(200);
  // After the maximising the skin has to report state 1. The pause before it gives the skin time
  // to follow the change of size.
  EXPECT_EQ(skin->GetWindowState(), 1);
  shoot("maximised");
  ShowWindow(w, SW_RESTORE);
  Pump(100);
}

}  // namespace
