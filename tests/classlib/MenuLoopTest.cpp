// Menus opened for real: the system's menu loop, scripted from a timer that runs inside
// it (keys through SendInput, the screen read back, EndMenu). These tests move the
// focus and the mouse, so they run alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"

namespace {

using Lines = std::vector<std::string>;

// Steps run one per timer tick, inside whatever loop is running; the last one ends any
// menu still open.
class TMenuScript {
 public:
  // Appends the closing step and publishes itself before the timer starts, so a tick finds a
  // complete script. One script may exist at a time, since the ticks reach it through a single
  // static pointer.
  explicit TMenuScript(std::vector<std::function<void()>> Steps) : FSteps(std::move(Steps)) {
    FSteps.push_back([] { EndMenu(); });
    Current = this;
    // A timer without a window is dispatched by whichever message loop the thread is in, the
    // system's menu loop included. The system picks the id, so it is kept for KillTimer.
    FTimer = SetTimer(nullptr, 0, 60, Tick);
  }
  // KillTimer does not take back a WM_TIMER already in the queue; with Current cleared, such a
  // late tick does nothing.
  ~TMenuScript() {
    KillTimer(nullptr, FTimer);
    Current = nullptr;
  }
  // True as soon as the last step has begun, since the index moves on before a step is called.
  bool Done() const { return FNext >= FSteps.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!Current || Current->Done()) return;
    // The index is raised before the call, so if a step runs a message loop of its own, a tick
    // inside it goes on to the next step instead of repeating this one.
    Current->FSteps[Current->FNext++]();
  }
  static inline TMenuScript* Current = nullptr;
  std::vector<std::function<void()>> FSteps;
  size_t FNext = 0;
  UINT_PTR FTimer = 0;
};

// Sends press and release in one SendInput call, so no other input can slip in between, with Shift
// held around both when asked. The keys go to the foreground window, which is why Show brings the
// form to the front.
void Key(WORD Vk, bool Shift = false) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD k, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = k;
    in.ki.dwFlags = flags;
    inputs.push_back(in);
  };
  if (Shift) add(VK_SHIFT, 0);
  add(Vk, 0);
  add(Vk, KEYEVENTF_KEYUP);
  if (Shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

void Click(TPoint Screen, bool Right) {
  // The button events carry no position and act where the cursor is, so it has to be moved first.
  SetCursorPos(Screen.x, Screen.y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}

// Pumps until the script has run out (and a little longer for what it posted).
void RunScript(const TMenuScript& Script) {
  // Bounded to 200 rounds of at least 10 ms, so a script that never advances leads to failed
  // expectations and not to an endless wait. A round can take much longer, because ProcessMessages
  // does not return while a menu opened inside it is up.
  for (int i = 0; i < 200 && !Script.Done(); ++i) {
    Application->ProcessMessages();
    Sleep(10);
  }
  for (int i = 0; i < 10; ++i) {
    Application->ProcessMessages();
    Sleep(10);
  }
}

// The popup menu window on the screen, or nullptr.
HWND OpenMenuWindow() {
  HWND w = FindWindowA(MAKEINTATOM(0x8000), nullptr);
  // A menu window that exists but is hidden counts as none.
  return w && IsWindowVisible(w) ? w : nullptr;
}

class MenuLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCursorPos(&FCursor);
    InitApplication();
    InitClassLib();
  }
  void TearDown() override { SetCursorPos(FCursor.x, FCursor.y); }

  TForm* NewShownForm() {
    auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
    // The fixture owns the form and frees it after the test; menus, items and controls are created
    // with the form as their owner. The form is returned unshown, so a test can attach its menu
    // first.
    FForms.emplace_back(form);
    form->SetBounds(100, 100, 360, 240);
    form->SetCaption("Menu loop");
    return form;
  }
  static void Show(TForm* Form) {
    Form->Show();
    SetForegroundWindow(Form->GetHandle());
    Form->Update();
    Application->ProcessMessages();
  }
  // Without a parent the item goes to the menu's top level. Its click handler appends the caption
  // to Clicks, so a test can compare which items ran, in what order and how often.
  TMenuItem* AddItem(TMenu* Menu, TMenuItem* Parent, const std::string& Caption, TComponent* Owner) {
    auto* item = NewObject<TMenuItem>(Owner);
    item->SetCaption(Caption);
    item->OnClick = [this](TObject* Sender) { Clicks.push_back(static_cast<TMenuItem*>(Sender)->GetCaption()); };
    (Parent ? Parent : Menu->GetItems())->Add(item);
    return item;
  }

  POINT FCursor{};
  std::vector<TOwned<TForm>> FForms;
  Lines Clicks;
};

TEST_F(MenuLoop, MainMenuItemChosenByKeyRunsItsOnClickOnce) {
  TForm* form = NewShownForm();
  auto* menu = NewObject<TMainMenu>(form);
  TMenuItem* file = AddItem(menu, nullptr, "&File", form);
  AddItem(menu, file, "&Open", form);
  TMenuItem* store = AddItem(menu, file, "&Store", form);
  store->SetEnabled(false);
  form->SetMenu(menu);
  Show(form);

  struct Case {
    WORD Key;
    Lines Expected;
  } cases[] = {
      {'O', {"&File", "&Open"}},  // the submenu's item hears its opening too
      {'S', {"&File"}},           // disabled: runs nothing
  };
  for (const Case& c : cases) {
    Clicks.clear();
    // The script must exist before the menu opens, because the SendMessage below returns after the
    // menu loop has ended. The empty step leaves the key one tick to take effect before the
    // closing EndMenu.
    TMenuScript script({[&] { Key(c.Key); }, [] {}});
    // Opens the menu bar as Alt+F would: the character selects the item with the mnemonic F.
    SendMessageA(form->GetHandle(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
    RunScript(script);
    EXPECT_EQ(Clicks, c.Expected) << char(c.Key);
  }
}

TEST_F(MenuLoop, PopupMenuRunsTheChosenItemBeforePopupReturns) {
  TForm* form = NewShownForm();
  Show(form);
  auto* popup = NewObject<TPopupMenu>(form);
  AddItem(popup, nullptr, "&Alpha", form);
  TMenuItem* more = AddItem(popup, nullptr, "&More", form);
  AddItem(popup, more, "&Beta", form);
  AddItem(popup, nullptr, "&Gamma", form)->SetEnabled(false);

  struct Case {
    std::vector<WORD> Keys;
    Lines Expected;
  } cases[] = {
      {{'A'}, {"&Alpha"}},
      {{'M', 'B'}, {"&More", "&Beta"}},
      {{'G'}, {}},
      {{VK_ESCAPE}, {}},
  };
  for (const Case& c : cases) {
    Clicks.clear();
    std::vector<std::function<void()>> steps;
    // One key per tick gives a submenu time to open: M opens "More", and B is sent about 60 ms
    // later, when "Beta" can receive it.
    for (WORD k : c.Keys) steps.push_back([k] { Key(k); });
    TMenuScript script(steps);
    popup->Popup(150, 150);
    // Checked before any further pumping, which proves the click ran inside Popup; the same check
    // after RunScript proves that nothing ran a second time.
    EXPECT_EQ(Clicks, c.Expected) << char(c.Keys[0]);
    RunScript(script);
    EXPECT_EQ(Clicks, c.Expected) << char(c.Keys[0]);
  }
}

// The screen under a window, copied at once.
TOwned<TBitmap> ScreenShot(HWND Window, RECT& Where) {
  // Hands the window's screen rectangle back to the caller, who needs it to turn screen
  // coordinates into picture coordinates.
  GetWindowRect(Window, &Where);
  TOwned<TBitmap> shot(NewObject<TBitmap>());
  shot->SetPixelFormat(pf24bit);
  shot->SetSize(Where.right - Where.left, Where.bottom - Where.top);
  // Copies from the screen itself, so the picture holds what was really visible, menu window
  // included.
  HDC screen = GetDC(nullptr);
  BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, shot->GetWidth(), shot->GetHeight(), screen, Where.left, Where.top,
         SRCCOPY);
  ReleaseDC(nullptr, screen);
  return shot;
}

// How many pixels of r (in the picture's coordinates) have the colour.
int CountColour(TBitmap* Picture, RECT r, COLORREF Colour) {
  HDC dc = Picture->GetCanvas()->GetHandle();
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (GetPixel(dc, x, y) == Colour) ++n;
  return n;
}

TEST_F(MenuLoop, OwnerDrawnItemsAreMeasuredAndDrawnByTheirItems) {
  TForm* form = NewShownForm();
  // The bar of an owner-drawn main menu is measured through the form.
  auto* bar = NewObject<TMainMenu>(form);
  bar->SetOwnerDraw(true);
  TMenuItem* barItem = AddItem(bar, nullptr, "&Bar", form);
  int barMeasured = 0, barDrawn = 0;
  barItem->OnMeasureItem = [&](TObject*, TCanvas*, int&, int&) { ++barMeasured; };
  barItem->OnDrawItem = [&](TObject* Sender, TCanvas* Canvas, TRect Rect, bool Selected) {
    ++barDrawn;
    // With the handler removed, DrawItem falls back to the item's own drawing instead of coming
    // back here, so barDrawn stays at one.
    static_cast<TMenuItem*>(Sender)->OnDrawItem = nullptr;
    static_cast<TMenuItem*>(Sender)->DrawItem(Canvas, Rect, Selected);
  };
  form->SetMenu(bar);
  Show(form);
  EXPECT_GT(barMeasured, 0);
  EXPECT_GT(barDrawn, 0);

  auto* popup = NewObject<TPopupMenu>(form);
  popup->SetOwnerDraw(true);
  // The order of these five calls fixes the indexes 0 to 4 by which the rectangles are looked up
  // below.
  AddItem(popup, nullptr, "&Checked", form)->SetChecked(true);
  AddItem(popup, nullptr, "&Disabled", form)->SetEnabled(false);
  AddItem(popup, nullptr, "&Plain", form);
  AddItem(popup, nullptr, "-", form);
  TMenuItem* custom = AddItem(popup, nullptr, "Custom", form);
  int measured = 0, drawn = 0;
  // The height asked for here is checked against the real item rectangle, and half of it is where
  // the fill colour is probed.
  custom->OnMeasureItem = [&](TObject*, TCanvas*, int& Width, int& Height) {
    ++measured;
    Width = 150;
    Height = 30;
  };
  custom->OnDrawItem = [&](TObject*, TCanvas* Canvas, TRect Rect, bool) {
    ++drawn;
    Canvas->GetBrush()->SetColor(TColor(RGB(0, 128, 0)));
    Canvas->FillRect(Rect);
  };

  TOwned<TBitmap> shot;
  RECT where{};
  std::vector<RECT> items;
  // Popup blocks until the menu closes, so the looking is done by steps: one selects the first
  // item, the next takes the picture a tick later, when the selection has been painted, and the
  // appended EndMenu lets Popup return.
  TMenuScript script({[] { Key(VK_DOWN); },  // the first item selected
                      [&] {
                        HWND window = OpenMenuWindow();
                        // Leaves the shot empty, which the assertion after RunScript reports.
                        if (!window) return;
                        shot = ScreenShot(window, where);
                        for (int i = 0; i < 5; ++i) {
                          RECT r{};
                          GetMenuItemRect(nullptr, popup->GetHandle(), UINT(i), &r);
                          // GetMenuItemRect answers in screen coordinates. With the window at 150,
                          // an item starting at 153 starts at 3 in the picture.
                          OffsetRect(&r, -where.left, -where.top);
                          items.push_back(r);
                        }
                      }});
  popup->Popup(150, 150);
  RunScript(script);
  ASSERT_TRUE(shot) << "no menu window seen";
  shot->SaveToFile("MenuLoop.OwnerDrawn.bmp");
  EXPECT_GT(measured, 0);
  EXPECT_GT(drawn, 0);
  // Stops the test here if rectangles are missing, since the lines below index up to 4.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[4].bottom - items[4].top, 30);

  // Read from the system at run time, so the expectations follow the colours set on the machine.
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT),
                 menu = GetSysColor(COLOR_MENU), menuText = GetSysColor(COLOR_MENUTEXT),
                 grayText = GetSysColor(COLOR_GRAYTEXT);
  // The first 20 pixels hold the check mark and the rest the caption; counted apart, a mark cannot
  // pass for text or text for a mark.
  auto glyphColumn = [](RECT r) { return RECT{r.left, r.top, r.left + 20, r.bottom}; };
  auto captionPart = [](RECT r) { return RECT{r.left + 20, r.top, r.right, r.bottom}; };
  HDC dc = shot->GetCanvas()->GetHandle();
  struct Case {
    const char* Item;
    int Index;
    COLORREF Background, Text;
    bool CheckMark;
  } cases[] = {
      {"checked, selected", 0, highlight, highlightText, true},
      {"disabled", 1, menu, grayText, false},
      {"plain", 2, menu, menuText, false},
  };
  for (const Case& c : cases) {
    RECT r = items[size_t(c.Index)];
    // A point close to the top right corner, clear of the caption, shows the background alone.
    EXPECT_EQ(GetPixel(dc, r.right - 3, r.top + 1), c.Background) << c.Item;
    EXPECT_GT(CountColour(shot.get(), captionPart(r), c.Text), 10) << c.Item;
    // Compares two truth values, so the case fails both when a mark is missing and when an
    // unchecked item has one.
    EXPECT_EQ(CountColour(shot.get(), glyphColumn(r), c.Text) > 5, c.CheckMark) << c.Item;
  }
  EXPECT_EQ(CountColour(shot.get(), captionPart(items[1]), menuText), 0);  // no plain text on the disabled
  // The separator: an etched line across the middle.
  RECT line = items[3];
  EXPECT_GT(CountColour(shot.get(), line, GetSysColor(COLOR_BTNSHADOW)), 10);
  RECT customRect = items[4];
  EXPECT_EQ(GetPixel(dc, (customRect.left + customRect.right) / 2, customRect.top + 15), RGB(0, 128, 0));
}

// A windowless control with a colour of its own.
class TSpot : public TGraphicControl {
  DECLARE_CLASS(TSpot, TGraphicControl)
  explicit TSpot(TComponent* AOwner) : TGraphicControl(AOwner) { FControlStyle.Include(csOpaque); }

 protected:
  void Paint() override {
    GetCanvas()->GetBrush()->SetColor(clRed);
    GetCanvas()->FillRect(GetClientRect());
  }
};
IMPLEMENT_CLASS(TSpot, TGraphicControl)

TEST_F(MenuLoop, ContextMenuOfTheControlUnderTheMouseOrOfItsParent) {
  TForm* form = NewShownForm();
  auto menuFor = [&](const char* Name) {
    auto* popup = NewObject<TPopupMenu>(form);
    // All three menus answer to the key 1, so the same script works for each, and the caption
    // recorded tells which menu was open.
    AddItem(popup, nullptr, std::string("&1 ") + Name, form);
    return popup;
  };
  auto* panel = NewObject<TPanel>(form);
  panel->SetBounds(10, 10, 150, 100);
  panel->SetParent(form);
  panel->SetPopupMenu(menuFor("Panel"));
  auto* spot = NewObject<TSpot>(form);
  // Covers 20 to 60 of the panel both ways: the click at (40, 40) hits it, the one at (100, 80)
  // misses it but is still on the panel.
  spot->SetBounds(20, 20, 40, 40);
  spot->SetParent(panel);
  spot->SetPopupMenu(menuFor("Spot"));
  // Gets no menu of its own, so a click on it has to find the form's.
  auto* bare = NewObject<TPanel>(form);
  bare->SetBounds(180, 10, 150, 100);
  bare->SetParent(form);
  form->SetPopupMenu(menuFor("Form"));
  Show(form);

  struct Case {
    const char* Where;
    std::function<void()> Open;
    Lines Expected;
    TComponent* PopupComponent;
  } cases[] = {
      {"right click on the graphic control", [&] { Click(panel->ClientToScreen(Point(40, 40)), true); },
       {"&1 Spot"}, spot},
      {"right click on the windowed control", [&] { Click(panel->ClientToScreen(Point(100, 80)), true); },
       {"&1 Panel"}, panel},
      {"right click on a child without a menu", [&] { Click(bare->ClientToScreen(Point(50, 50)), true); },
       {"&1 Form"}, form},
      {"Shift+F10 in the windowed control",
       [&] {
         panel->SetFocus();
         // The cursor rests on the spot while the panel has the focus, so the expected panel menu
         // shows that the keyboard goes by focus and not by the mouse.
         SetCursorPos(spot->ClientToScreen(Point(5, 5)).x, spot->ClientToScreen(Point(5, 5)).y);
         Key(VK_F10, true);
       },
       {"&1 Panel"}, panel},
  };
  for (const Case& c : cases) {
    Clicks.clear();
    // Opening here just queues input, and the menu comes up once RunScript pumps; the empty first
    // step gives it a tick before the key is sent.
    TMenuScript script({[] {}, [] { Key('1'); }});
    c.Open();
    RunScript(script);
    EXPECT_EQ(Clicks, c.Expected) << c.Where;
    TPopupMenu* chosen = static_cast<TControl*>(c.PopupComponent)->GetPopupMenu();
    // The menu remembers the control it belongs to, not the one clicked: for the click on the bare
    // panel that is the form.
    EXPECT_EQ(chosen->GetPopupComponent(), c.PopupComponent) << c.Where;
  }
}

}  // namespace
