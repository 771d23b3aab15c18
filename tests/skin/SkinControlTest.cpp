// The control skin base on a panel of the class library and on a bare "Button" window:
// what reaches the control, switching the skin off and on by message, the order at the
// window's end, the form skin's list, and published properties by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SkinWindows.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/GraphicsObjects.h"
#include "skin/WinSubClass.h"

using namespace skinwindows;

namespace {

// Differs from the red that the panel test sets, so one sampled pixel tells whether the skin or
// the control painted last.
constexpr COLORREF SkinInk = RGB(12, 200, 34);

// Paints its whole window in one colour after the control, and logs its unskinning.
class TTestSkin : public TSkinControl {
 public:
  using TSkinControl::TSkinControl;
  void DrawControl(HDC DC, const TRect& Rect) override {
    const TGdiObject<HBRUSH> brush(CreateSolidBrush(SkinInk));
    FillRect(DC, &Rect, brush.Get());
  }
  // Logs before the base class does its work, so the entry's place in the log marks the moment
  // unskinning begins, not the moment it ends.
  void Unskin() override {
    if (Log) Log->push_back("unskin");
    TSkinControl::Unskin();
  }
  // Not owned, and null where a test does not care about order. The vector must outlive the skin,
  // because the skin writes to it while it is being taken off.
  std::vector<std::string>* Log = nullptr;
};

class SkinControl : public ::testing::Test {
 protected:
  // The form is shown so that its child controls can really paint. The form skin gets no owner,
  // which leaves it to TearDown to free it.
  void SetUp() override {
    FData = ProbeData();
    FForm.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    FForm->SetBounds(60, 60, 260, 180);
    FForm->Show();
    FFormSkin.reset(NewObject<TWinSkinForm>(nullptr));
  }
  // The form skin goes first, while the form and its controls still exist. FData is not reset
  // here, so it lasts until the fixture's own members are destroyed, after both of them.
  void TearDown() override {
    FFormSkin.reset();
    FForm.reset();
  }

  // Logs the tests' windows write into while they live.
  std::vector<UINT> FMessages;
  // A member and not a local of the test: the panel's handler keeps a reference to it, and the
  // panel lives until TearDown destroys the form. A local vector would be gone by then.
  std::vector<std::string> FOrder;
  TOwned<TSkinData> FData;
  TOwned<TForm> FForm;
  TOwned<TWinSkinForm> FFormSkin;
};

LRESULT CALLBACK LoggingButtonProc(HWND w, UINT m, WPARAM wp, LPARAM lp);
// The procedure the button had before LoggingButtonProc was put in. There is one slot, so each
// test that subclasses a button overwrites it.
WNDPROC gButtonProc = nullptr;
// Null while no test listens. The tests point it at a local vector and must clear it again before
// that vector goes out of scope.
std::vector<UINT>* gButtonLog = nullptr;
std::vector<std::string>* gButtonOrder = nullptr;
// Logs first and then forwards, so an entry means that the message got past the skin. It forwards
// through CallWindowProcA because the value SetWindowLongPtrA returns may be a handle that cannot
// be called directly.
LRESULT CALLBACK LoggingButtonProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (gButtonLog) gButtonLog->push_back(m);
  if (m == WM_NCDESTROY && gButtonOrder) gButtonOrder->push_back("control");
  return CallWindowProcA(gButtonProc, w, m, wp, lp);
}

// In both halves the logger is installed before the skin. The skin is then the outer layer, and
// the log holds just what it passes on to the control.
TEST_F(SkinControl, TheQueryIsAnsweredByTheSkinAndNeverReachesTheControl) {
  // A panel: the skin sits in its WindowProc.
  auto* panel = NewObject<TPanel>(FForm.get());
  panel->SetParent(FForm.get());
  panel->SetBounds(10, 10, 100, 60);
  std::vector<UINT>& panelLog = FMessages;
  auto own = panel->WindowProc;
  // The former handler is captured by value, since the local variable ends with the test body
  // while the panel still receives messages during TearDown.
  panel->WindowProc = [&panelLog, own](TMessage& m) {
    panelLog.push_back(m.Msg);
    own(m);
  };
  auto* skin = NewObject<TTestSkin>(panel);
  skin->InitControl(FFormSkin.get(), FData.get(), false, nullptr);
  // The query is sent twice because there are two ways in: SendMessageA goes through the window
  // procedure, Perform hands the message straight to the control.
  EXPECT_EQ(SendMessageA(panel->GetHandle(), SKM_QUERY, 0, 0), 1);
  EXPECT_EQ(panel->Perform(SKM_QUERY), 1);
  EXPECT_EQ(std::count(panelLog.begin(), panelLog.end(), SKM_QUERY), 0);
  // A counter-check: it proves that the log works, so the zero count above cannot come from a
  // logger that was never called.
  panel->Perform(WM_USER + 5);
  EXPECT_EQ(std::count(panelLog.begin(), panelLog.end(), WM_USER + 5), 1) << "other messages still reach it";

  // A bare button: the skin subclasses the window.
  HWND button = CreateWindowExA(0, "Button", "Bare", WS_CHILD | WS_VISIBLE, 120, 10, 80, 30, FForm->GetHandle(),
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  std::vector<UINT> buttonLog;
  gButtonLog = &buttonLog;
  gButtonProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LoggingButtonProc)));
  // There is no class library control to own this skin, so the form skin owns it.
  auto* bare = NewObject<TTestSkin>(FFormSkin.get());
  bare->InitWindow(button, FData.get(), FFormSkin.get(), nullptr);
  EXPECT_EQ(SendMessageA(button, SKM_QUERY, 0, 0), 1);
  EXPECT_EQ(std::count(buttonLog.begin(), buttonLog.end(), SKM_QUERY), 0);
  // Checked before the switch is sent as well, which shows that InitWindow lets no switch message
  // through to the button either.
  EXPECT_EQ(std::count(buttonLog.begin(), buttonLog.end(), SKM_SWITCH), 0);
  SendMessageA(button, SKM_SWITCH, 0, 0);
  EXPECT_EQ(std::count(buttonLog.begin(), buttonLog.end(), SKM_SWITCH), 0) << "the switch is the skin's";
  // Both are on the form skin's list.
  EXPECT_EQ(FFormSkin->GetControlSkins(), (std::vector<TSkinControl*>{skin, bare}));
  EXPECT_TRUE(FFormSkin->RegisterControlSkin(skin)) << "already there";
  // The button is a child of the form and lives until TearDown, whereas buttonLog ends here.
  // Without this line the button's last messages would be written to a destroyed vector.
  gButtonLog = nullptr;
}

TEST_F(SkinControl, SwitchedOffTheControlShowsItsOwnPixelsAndOnTheSkins) {
  auto* panel = NewObject<TPanel>(FForm.get());
  panel->SetParent(FForm.get());
  panel->SetBounds(10, 10, 100, 60);
  panel->SetColor(TColor(RGB(200, 10, 10)));
  FForm->Update();
  auto* skin = NewObject<TTestSkin>(panel);
  skin->InitControl(FFormSkin.get(), FData.get(), false, nullptr);
  HWND h = panel->GetHandle();
  // Pumps messages first so that pending paints are done, then samples (50, 30), the middle of the
  // 100 by 60 panel.
  auto pixel = [&] {
    Pump(30);
    HDC dc = GetDC(h);
    const COLORREF c = GetPixel(dc, 50, 30);
    ReleaseDC(h, dc);
    return c;
  };
  // On, off and on again: the last step shows that switching off leaves the skin in place, ready
  // to be used again.
  struct Step {
    WPARAM Switch;
    COLORREF Expected;
  } steps[] = {{1, SkinInk}, {0, RGB(200, 10, 10)}, {1, SkinInk}};
  for (const Step& s : steps) {
    SendMessageA(h, SKM_SWITCH, s.Switch, 0);
    // Switching off repaints nothing of its own: the control's next paint is native.
    InvalidateRect(h, nullptr, TRUE);
    // Sends the paint at once instead of leaving it in the queue until the thread is idle.
    UpdateWindow(h);
    EXPECT_EQ(pixel(), s.Expected) << "switch " << s.Switch;
  }
}

TEST_F(SkinControl, TheWindowsEndReachesTheControlBeforeTheSkinUnskins) {
  std::vector<std::string>& order = FOrder;
  // A bare button.
  HWND button = CreateWindowExA(0, "Button", "Bare", WS_CHILD, 0, 0, 80, 30, FForm->GetHandle(), nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  gButtonOrder = &order;
  gButtonProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LoggingButtonProc)));
  auto* bare = NewObject<TTestSkin>(FFormSkin.get());
  bare->Log = &order;
  bare->InitWindow(button, FData.get(), FFormSkin.get(), nullptr);
  // WM_NCDESTROY is sent from inside this call, so the log is complete when it returns.
  DestroyWindow(button);
  EXPECT_EQ(order, (std::vector<std::string>{"control", "unskin"}));
  // The skin object outlives its window, which is why it can still be asked here. After
  // FreeDeferredSkins the pointer must not be used.
  EXPECT_EQ(bare->GetState(), 6);
  // The next tidy-up frees it.
  FFormSkin->FreeDeferredSkins();
  EXPECT_TRUE(FFormSkin->GetControlSkins().empty());
  gButtonOrder = nullptr;

  // A panel: the control's own handling sees WM_NCDESTROY first.
  order.clear();
  auto* panel = NewObject<TPanel>(FForm.get());
  panel->SetParent(FForm.get());
  // Creates the window now, before the handler is wrapped and the skin attached, so that there is
  // a window to destroy.
  panel->HandleNeeded();
  auto own = panel->WindowProc;
  panel->WindowProc = [&order, own](TMessage& m) {
    if (m.Msg == WM_NCDESTROY) order.push_back("control");
    own(m);
  };
  auto* skin = NewObject<TTestSkin>(panel);
  skin->Log = &order;
  skin->InitControl(FFormSkin.get(), FData.get(), false, nullptr);
  DestroyWindow(panel->GetHandle());
  EXPECT_EQ(order, (std::vector<std::string>{"control", "unskin"}));
}

TEST_F(SkinControl, RecolouredControlsTakeTheFaceAndGetTheirColourBack) {
  auto* panel = NewObject<TPanel>(FForm.get());
  panel->SetParent(FForm.get());
  panel->SetColor(TColor(RGB(1, 2, 3)));
  auto* skin = NewObject<TTestSkin>(panel);
  // The third argument is what recolours the panel; the other tests pass false. The skin must
  // remember the old colour, since freeing it has to bring back RGB(1, 2, 3).
  skin->InitControl(FFormSkin.get(), FData.get(), true, nullptr);
  EXPECT_EQ(panel->GetColor(), FData->GetColours().ButtonFace);
  FFormSkin->FreeControlSkins();
  EXPECT_EQ(panel->GetColor(), TColor(RGB(1, 2, 3)));
  EXPECT_TRUE(FFormSkin->GetControlSkins().empty());
}

TEST_F(SkinControl, PublishedPropertiesAreReadAndSetByName) {
  auto* panel = NewObject<TPanel>(FForm.get());
  panel->SetCaption("Level");
  panel->SetColor(TColor(0x123456));
  panel->SetAlign(alTop);
  // Each getter reports failure by its own value: -1, an empty string or nullptr. A missing name,
  // a property of another kind and a null object get the same -1, so a caller cannot tell them
  // from a stored -1.
  EXPECT_EQ(GetOrdPropByName(panel, "Color"), 0x123456);
  EXPECT_EQ(GetOrdPropByName(panel, "Align"), -1) << "an enumeration is no integer";
  EXPECT_EQ(GetOrdPropByName(panel, "NoSuchThing"), -1);
  EXPECT_EQ(GetOrdPropByName(nullptr, "Color"), -1);
  EXPECT_EQ(GetEnumPropByName(panel, "Align"), "alTop");
  EXPECT_EQ(GetEnumPropByName(panel, "Visible"), "True");
  EXPECT_EQ(GetEnumPropByName(panel, "Color"), "");
  EXPECT_EQ(GetWidePropByName(panel, "Caption"), L"Level");
  EXPECT_EQ(GetWidePropByName(panel, "Color"), L"");
  // The class argument works as a filter: the same property gives the font when asked for as TFont
  // and nullptr when asked for as TBitmap.
  EXPECT_EQ(GetObjectPropByName(panel, "Font", TFont::StaticClass()), panel->GetFont());
  EXPECT_EQ(GetObjectPropByName(panel, "Font", TBitmap::StaticClass()), nullptr);
  // The cases share one panel and must run in this order. "alNowhere" is shown to change nothing
  // because alBottom is left from the case before, and "12a" because Tag is still 12. Boolean text
  // is accepted in either case: "False" and "true" both work.
  struct Case {
    const char* Name;
    const char* Text;
    std::function<bool()> Holds;
  } cases[] = {
      {"Visible", "False", [&] { return !panel->GetVisible(); }},
      {"Visible", "true", [&] { return panel->GetVisible(); }},
      {"Align", "alBottom", [&] { return panel->GetAlign() == alBottom; }},
      {"Align", "alNowhere", [&] { return panel->GetAlign() == alBottom; }},
      {"Tag", "12", [&] { return panel->GetTag() == 12; }},
      {"Tag", "12a", [&] { return panel->GetTag() == 12; }},
      {"Caption", "ignored", [&] { return panel->GetCaption() == "Level"; }},
      {"Missing", "1", [] { return true; }},
  };
  for (const Case& c : cases) {
    SetPropByName(panel, c.Name, c.Text);
    EXPECT_TRUE(c.Holds()) << c.Name << " = " << c.Text;
  }
  // Nothing to compare here: the call only has to return without touching the null object.
  SetPropByName(nullptr, "Tag", "1");
}

TEST(SkinControlRoutines, PopupWindowsAndPrintMessages) {
  HWND popup = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
  HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 5, 5, popup, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
  EXPECT_TRUE(IsPopupWindow(popup));
  EXPECT_FALSE(IsPopupWindow(child));
  // Destroys the child window along with its parent.
  DestroyWindow(popup);
  EXPECT_TRUE(IsPrintMessage(0x317));
  EXPECT_TRUE(IsPrintMessage(0x318));
  EXPECT_FALSE(IsPrintMessage(WM_PAINT));
}

}  // namespace
