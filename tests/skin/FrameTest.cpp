// The skinned frame on real windows: a plain window, a class library form and a dialog
// box, read back from their surfaces and from the screen, driven with real non-client
// messages and the real mouse. These tests take the screen and the mouse: they run
// alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "SkinWindows.h"
#include "classlib/ClassLib.h"
#include "classlib/Forms.h"
#include "classlib/GdiHandles.h"
#include "classlib/SysUtils.h"
#include "skin/SkinManager.h"

using namespace skinwindows;

namespace {

// The probe skin's frame: 4-pixel sides and bottom under a 24-pixel caption.
constexpr int L = 4, T = 24, R = 4, B = 4;
// Element numbers for Probe, which is called with one of these and a frame number to get the
// colour expected there: Probe(Close, 3) is what the hot close button must show.
constexpr int Close = 7, Max = 8, Left = 1, Right = 2, Top = 3, Bottom = 4;

// Returning FALSE for every message leaves each one to the dialog manager's default handling.
INT_PTR CALLBACK NoDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The tests share the probe skin data and a remembered cursor position. The cursor is put back
// afterwards because one test moves the real mouse.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCursorPos(&FCursor);
    InitClassLib();
    FData = ProbeData();
  }
  void TearDown() override { SetCursorPos(FCursor.x, FCursor.y); }

  // Gives the first button whose element has exactly this name, or nullptr. The skin's own list
  // keeps the button, so the pointer is good only while the skin lives.
  TWinSysButton* ButtonOf(TWinSkinForm* Skin, const std::string& Name) {
    for (const auto& b : Skin->GetButtons())
      if (b->FElement->Name == Name) return b.get();
    return nullptr;
  }
  // Works in window coordinates, the ones WindowPixel and ScreenPointOf take. Halves are rounded
  // to whole pixels, which still land inside the button.
  static POINT Centre(const TRect& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  POINT FCursor{};
  TOwned<TSkinData> FData;
};

TEST_F(Frame, BorderImagesGiveTheFrameAndTheClientIsWhatIsLeft) {
  // In probe-frames0 the left and top come out at 8 and 48, twice the probe's 4 and 24, because
  // the image is no longer shared between two frames.
  struct Case {
    const char* Skin;
    int Left, Top, Right, Bottom;
  } cases[] = {
      {"probe", 4, 24, 4, 4},
      {"probe-top60", 4, 30, 4, 4},  // 60 pixels in two frames
      {"probe-frames0", 8, 48, 4, 4},  // frame counts below one count as one
  };
  for (const Case& c : cases) {
    auto data = ProbeData(c.Skin);
    TLoggedWindow window;
    // The window is declared before its skin, so at the end of each round the skin is destroyed
    // first, while the window still exists.
    auto skin = SkinWindow(window.Handle(), data.get());
    EXPECT_EQ(skin->GetLeftWidth(), c.Left) << c.Skin;
    EXPECT_EQ(skin->GetTopHeight(), c.Top) << c.Skin;
    EXPECT_EQ(skin->GetRightWidth(), c.Right) << c.Skin;
    EXPECT_EQ(skin->GetBottomHeight(), c.Bottom) << c.Skin;
    RECT client{};
    GetClientRect(window.Handle(), &client);
    const SIZE size = WindowSize(window.Handle());
    // A client rectangle starts at 0,0, so its right and bottom are the client's width and height.
    // For the plain probe they must be the window's size less 8 across and 28 down.
    EXPECT_EQ(client.right, size.cx - c.Left - c.Right) << c.Skin;
    EXPECT_EQ(client.bottom, size.cy - c.Top - c.Bottom) << c.Skin;
    EXPECT_EQ(SendMessageA(window.Handle(), SKM_QUERY, 0, 0), 1) << c.Skin;
  }
}

TEST_F(Frame, BordersCaptionAndButtonsShowTheirActiveInactiveHotAndPressedFrames) {
  TLoggedWindow window;
  auto skin = SkinWindow(window.Handle(), FData.get());
  ShowOnTop(window.Handle());
  HWND w = window.Handle();
  const SIZE s = WindowSize(w);
  // This pointer is also compared with the hot object further down, so it has to be the skin's own
  // button and not a copy.
  TWinSysButton* close = ButtonOf(skin.get(), "BUTTON.CLOSE");
  ASSERT_NE(close, nullptr);
  const POINT c = Centre(close->FRect);
  EXPECT_EQ(close->FRect.left, s.cx - 20);
  EXPECT_EQ(close->FRect.top, 4);

  // The trailing underscore keeps the type from hiding the Probe function, which the loops below
  // call. Each point lies well inside its border, for example x = 1 in the 4-pixel left side.
  struct Probe_ {
    const char* What;
    int X, Y, Element;
  } probes[] = {
      {"left", 1, s.cy / 2, Left},         {"right", s.cx - 2, s.cy / 2, Right},
      {"bottom", s.cx / 2, s.cy - 2, Bottom}, {"caption", L + 10, 20, Top},
      {"close", c.x, c.y, Close},
  };
  // Active: frame 1 everywhere (the canary: caption pixels must read back at all).
  for (const auto& p : probes) EXPECT_EQ(WindowPixel(w, p.X, p.Y), Probe(p.Element, 1)) << "active " << p.What;
  // Inactive: the borders' frame 2 and the buttons' frame 4.
  SendMessageA(w, WM_NCACTIVATE, FALSE, 0);
  // Sending WM_NCACTIVATE by hand flips the skin's active state without the window really losing
  // the foreground, so nothing covers it while the pixels are read.
  EXPECT_FALSE(skin->GetActive());
  // A border has two frames, active and inactive. The button has four: normal, pressed, hot and
  // inactive, so its inactive frame is 4 and not 2.
  for (const auto& p : probes)
    EXPECT_EQ(WindowPixel(w, p.X, p.Y), Probe(p.Element, p.Element == Close ? 4 : 2)) << "inactive " << p.What;
  SendMessageA(w, WM_NCACTIVATE, TRUE, 0);
  // An inactive window takes no hover at all.
  SendMessageA(w, WM_NCACTIVATE, FALSE, 0);
  // Non-client mouse messages carry screen coordinates, hence the conversion. The hit code is
  // HTCAPTION even over a button, so the skin has to find the button from the point.
  SendMessageA(w, WM_NCMOUSEMOVE, HTCAPTION, ScreenPointOf(w, c.x, c.y));
  EXPECT_EQ(skin->GetHotObject(), nullptr);
  // The window must be active again before the hover below, since an inactive one would leave the
  // hot object null.
  SendMessageA(w, WM_NCACTIVATE, TRUE, 0);

  // Hot under the real mouse, pressed by a press.
  RECT wr{};
  GetWindowRect(w, &wr);
  SetCursorPos(wr.left + c.x, wr.top + c.y);
  // A relative move of zero distance: the cursor stays where SetCursorPos put it, but the system
  // gets a mouse input to report.
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &move, sizeof move);
  // SendInput only queues the move, so the hover shows after the messages have been pumped.
  Pump(80);
  EXPECT_EQ(skin->GetHotObject(), close);
  EXPECT_EQ(WindowPixel(w, c.x, c.y), Probe(Close, 3)) << "hot";
  SendMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPointOf(w, c.x, c.y));
  EXPECT_EQ(WindowPixel(w, c.x, c.y), Probe(Close, 2)) << "pressed";
  // Leaving: the hover timer sees the cursor gone.
  SetCursorPos(wr.left + s.cx / 2, wr.top + s.cy / 2);
  // The button was pressed and never released, so leaving has to clear both states. The timer's
  // messages arrive only while the queue is pumped, and the wait leaves room for them.
  Pump(400);
  EXPECT_EQ(skin->GetHotObject(), nullptr);
  EXPECT_EQ(WindowPixel(w, c.x, c.y), Probe(Close, 1)) << "left";
}

TEST_F(Frame, HitTestsGiveCaptionAndMenuWhereTheSystemSeesNothingOrCaption) {
  TLoggedWindow window;
  // The skin is not used by name again, but it has to stay alive for the window to keep its frame.
  auto skin = SkinWindow(window.Handle(), FData.get());
  HWND w = window.Handle();
  const SIZE s = WindowSize(w);
  // The points are window coordinates: the middle of the 24-pixel caption, 20 pixels below it, the
  // very last pixel of the window, and the outermost left column.
  struct Case {
    int X, Y;
    LRESULT Expected;
  } cases[] = {
      {s.cx / 2, 12, HTCAPTION},
      {s.cx / 2, T + 20, HTCLIENT},
      {s.cx - 1, s.cy - 1, HTBOTTOMRIGHT},
      {0, s.cy / 2, HTLEFT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, ScreenPointOf(w, c.X, c.Y)), c.Expected) << c.X << "," << c.Y;
}

TEST_F(Frame, CaptionButtonsShowByTheirVisibilityCodesAndActions) {
  TLoggedWindow window;
  auto skin = SkinWindow(window.Handle(), FData.get());
  // Some codes depend on more than themselves. Code 1 hides the button on a normal window and
  // shows it on a maximised one, while 1500 follows the window's answer, 1 for shown and 0 for
  // hidden. A -1 in either visibility field hides the button.
  struct Case {
    int Visibility, Visibility1, Action;
    bool Maximised;
    LRESULT Answer;  // to the window's visibility question
    bool Expected;
  } cases[] = {
      {0, 0, 40, false, 0, true},      {1, 0, 40, false, 0, false},   {1, 1, 40, true, 0, true},
      {2, 2, 40, true, 0, false},      {3, 0, 40, false, 0, true},    {4, 0, 40, false, 0, false},
      {5, 0, 40, false, 0, false},     {6, 6, 40, false, 0, true},    {7, 0, 40, false, 0, false},
      {8, 8, 40, false, 0, true},      {9, 0, 40, false, 0, false},   {50, 0, 40, false, 0, false},
      {200, 0, 40, false, 0, false},   {500, 500, 40, false, 0, true}, {1500, 0, 40, false, 1, true},
      {1500, 0, 40, false, 0, false},  {3000, 0, 40, false, 0, false}, {0, -1, 40, false, 0, false},
      {-1, 0, 40, false, 0, false},    {0, 0, 0, false, 0, true},     {0, 0, 3, false, 0, true},
  };
  for (const Case& c : cases) {
    // The button is given the element's address, so the element is declared first and outlives it.
    TDataSkinSysButton element;
    element.Visibility = c.Visibility;
    element.Visibility1 = c.Visibility1;
    element.Action = c.Action;
    TOwned<TWinSysButton> button(NewObject<TWinSysButton>(skin.get(), &element));
    window.VisibleAnswer = c.Answer;
    // The window's state as the skin keeps it.
    if (c.Maximised) SendMessageA(window.Handle(), WM_SIZE, SIZE_MAXIMIZED, 0);
    // The skin is asked directly, so no layout or painting is involved. WM_SIZE alone told it that
    // the window is maximised; the window itself keeps its size.
    EXPECT_EQ(skin->IsCaptionButtonVisible(button.get()), c.Expected)
        << c.Visibility << "/" << c.Visibility1 << " action " << c.Action;
    // Without this the next case would start from a maximised state.
    if (c.Maximised) SendMessageA(window.Handle(), WM_SIZE, SIZE_RESTORED, 0);
  }
  // Without a maximise box the maximise action hides its button.
  TLoggedWindow fixed(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  auto fixedSkin = SkinWindow(fixed.Handle(), FData.get());
  // This style has a minimise box but no maximise box, so only one of the two buttons may go.
  EXPECT_FALSE(ButtonOf(fixedSkin.get(), "BUTTON.MAX")->FVisible);
  EXPECT_TRUE(ButtonOf(fixedSkin.get(), "BUTTON.MIN")->FVisible);
}

TEST_F(Frame, ButtonReleasesAndDoubleClicksAskTheWindowForTheirActions) {
  TLoggedWindow window;
  auto skin = SkinWindow(window.Handle(), FData.get());
  ShowOnTop(window.Handle());
  HWND w = window.Handle();
  // Press and release are sent and so handled at once; the pump then delivers whatever the release
  // posted before the log is read.
  auto click = [&](TWinSysButton* b) {
    const POINT c = Centre(b->FRect);
    SendMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPointOf(w, c.x, c.y));
    SendMessageA(w, WM_NCLBUTTONUP, HTCAPTION, ScreenPointOf(w, c.x, c.y));
    Pump(30);
  };
  struct Case {
    const char* Button;
    UINT Msg;
    WPARAM Expected;
  } cases[] = {
      {"BUTTON.CLOSE", WM_SYSCOMMAND, SC_CLOSE},
      {"BUTTON.MAX", WM_SYSCOMMAND, SC_MAXIMIZE},
      {"BUTTON.MIN", WM_SYSCOMMAND, SC_MINIMIZE},
      {"BUTTON.WIDE", SKM_BUTTONACTION, 40},
  };
  for (const Case& c : cases) {
    // The skin's own idea of the state goes back to normal between cases.
    SendMessageA(w, WM_SIZE, SIZE_RESTORED, 0);
    // Cleared after the WM_SIZE above, so the log holds only what the click causes.
    window.Log.clear();
    TWinSysButton* b = ButtonOf(skin.get(), c.Button);
    ASSERT_NE(b, nullptr) << c.Button;
    ASSERT_TRUE(b->FVisible) << c.Button;
    click(b);
    std::vector<WPARAM> got;
    // The system uses the low four bits of a WM_SYSCOMMAND's wParam for itself, so they are masked
    // off: 0xF063 counts as SC_CLOSE, 0xF060. An SKM_BUTTONACTION carries the plain action number
    // and is compared whole.
    for (const auto& e : window.Log)
      if (e.Msg == c.Msg) got.push_back(c.Msg == WM_SYSCOMMAND ? e.WParam & 0xFFF0 : e.WParam);
    // Comparing whole lists means a command sent twice fails just as a missing one does.
    EXPECT_EQ(got, std::vector<WPARAM>{c.Expected}) << c.Button;
  }
  // Double-clicking the bottom border of a normal window maximises it.
  SendMessageA(w, WM_SIZE, SIZE_RESTORED, 0);
  window.Log.clear();
  const SIZE s = WindowSize(w);
  SendMessageA(w, WM_NCLBUTTONDBLCLK, HTBOTTOM, ScreenPointOf(w, s.cx / 2, s.cy - 2));
  Pump(30);
  EXPECT_EQ(window.SysCommands(), std::vector<WPARAM>{SC_MAXIMIZE});
  // A press on a button and a release elsewhere does nothing.
  window.Log.clear();
  TWinSysButton* close = ButtonOf(skin.get(), "BUTTON.CLOSE");
  const POINT c = Centre(close->FRect);
  SendMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPointOf(w, c.x, c.y));
  // The release falls in the middle of the caption, away from the button. An empty list shows that
  // the press alone asks for nothing.
  SendMessageA(w, WM_NCLBUTTONUP, HTCAPTION, ScreenPointOf(w, s.cx / 2, 12));
  Pump(30);
  EXPECT_TRUE(window.SysCommands().empty());
}

// The region the probe skin's borders cut: its top border's 2 x 2 fuchsia corner, inside
// the top's 5-pixel left cap, is a hole at (L, 0).
TEST_F(Frame, TheRegionIsCutFromTheBordersFuchsiaAndTheScreenShowsThroughIt) {
  struct Case {
    const char* Skin;
    bool Hole;
  } cases[] = {{"probe", true}, {"probe-trans0", false}};
  for (const Case& c : cases) {
    auto data = ProbeData(c.Skin);
    TLoggedWindow window;
    auto skin = SkinWindow(window.Handle(), data.get());
    ShowOnTop(window.Handle());
    HWND w = window.Handle();
    const SIZE s = WindowSize(w);
    // Regions leave out their right and bottom edges, so the hole made below, from (4, 0) to (6,
    // 2), covers columns 4 and 5 of rows 0 and 1.
    TGdiObject<HRGN> expected(CreateRectRgn(0, 0, s.cx, s.cy));
    if (c.Hole) {
      TGdiObject<HRGN> hole(CreateRectRgn(L, 0, L + 2, 2));
      CombineRgn(expected.Get(), expected.Get(), hole.Get(), RGN_DIFF);
    }
    TGdiObject<HRGN> actual(CreateRectRgn(0, 0, 0, 0));
    // GetWindowRgn copies into a region that must already exist, and returns ERROR when the window
    // has none. So even probe-trans0 must have a region set, a plain rectangle.
    ASSERT_NE(GetWindowRgn(w, actual.Get()), ERROR) << c.Skin;
    EXPECT_TRUE(EqualRgn(actual.Get(), expected.Get())) << c.Skin;
    RECT wr{};
    GetWindowRect(w, &wr);
    // Column 7 is still inside the left cap, which spans columns 4 to 8, but past the hole, so it
    // shows the caption's colour with either skin.
    EXPECT_EQ(ScreenPixel(wr.left + L + 3, wr.top), Probe(Top, 1)) << c.Skin;
    // What lies behind the window is unknown, so the test can only ask that the pixel is not the
    // caption's. It reads the screen because a hole shows nowhere else.
    if (c.Hole)
      EXPECT_NE(ScreenPixel(wr.left + L, wr.top), Probe(Top, 1)) << "the screen shows through " << c.Skin;
    else
      EXPECT_EQ(ScreenPixel(wr.left + L, wr.top), RGB(255, 0, 255)) << c.Skin;
  }
}

TEST_F(Frame, TheCaptionStaysSkinnedWhenThePlainWindowsTextChanges) {
  TLoggedWindow window;
  auto skin = SkinWindow(window.Handle(), FData.get());
  ShowOnTop(window.Handle());
  HWND w = window.Handle();
  // The default handling of a new window text can draw the system's own caption, which would
  // replace the skin's pixels.
  SetWindowTextA(w, "Renamed");
  Pump(60);
  EXPECT_EQ(WindowPixel(w, L + 10, 20), Probe(Top, 1));
  EXPECT_EQ(WindowPixel(w, 1, 100), Probe(Left, 1));
}

TEST_F(Frame, UnskinningGivesBackStyleMenuSizeAndRegion) {
  // There is no DestroyMenu in this test: a menu attached to a window is destroyed with it, and
  // unskinning must have attached this one again.
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 101, "&Go");
  TLoggedWindow window(WS_OVERLAPPEDWINDOW, menu);
  HWND w = window.Handle();
  ShowOnTop(w);
  // Sizes are taken before skinning, as they are what the window is compared with at the end.
  const SIZE before = WindowSize(w);
  RECT clientBefore{};
  GetClientRect(w, &clientBefore);
  auto skin = SkinWindow(w, FData.get());
  Pump(60);
  EXPECT_EQ(GetMenu(w), nullptr) << "the skin draws the bar";
  EXPECT_EQ(skin->GetMenuHeight(), GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(GetWindowLongPtrA(w, GWL_STYLE) & WS_SYSMENU, 0) << "the system draws no buttons of its own";
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, clientBefore.right) << "the client keeps its width";
  // Unskins while the skin object lives on, so what follows tests the detaching itself and not the
  // destructor.
  skin->Unskin();
  Pump(60);
  EXPECT_EQ(GetMenu(w), menu);
  EXPECT_NE(GetWindowLongPtrA(w, GWL_STYLE) & WS_SYSMENU, 0);
  TGdiObject<HRGN> region(CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(GetWindowRgn(w, region.Get()), ERROR) << "no region";
  EXPECT_EQ(SendMessageA(w, SKM_QUERY, 0, 0), 0);
  const SIZE after = WindowSize(w);
  EXPECT_EQ(after.cx, before.cx);
  // The width must come back exactly, but the height may differ by a menu bar and one pixel: with
  // a 20-pixel bar, by up to 21.
  EXPECT_NEAR(after.cy, before.cy, GetSystemMetrics(SM_CYMENU) + 1);
}

TEST_F(Frame, FormsAndDialogBoxesWearTheFrameToo) {
  // A form of the class library.
  TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBounds(140, 140, 300, 200);
  form->SetCaption("Skinned form");
  form->Show();
  // The form is passed as the skin's owner, so the skin is a plain pointer here and is not
  // released by the test.
  TWinSkinForm* skin = NewObject<TWinSkinForm>(form.get());
  skin->InitForm(FData.get(), form.get());
  // Sent and not posted, so it has been handled before the pixels are read.
  SendMessageA(form->GetHandle(), SKM_FINISH, 0, 1000);
  ShowOnTop(form->GetHandle());
  EXPECT_EQ(WindowPixel(form->GetHandle(), 1, 100), Probe(Left, 1));
  // Skinning a form also recolours it, to the skin's button face.
  EXPECT_EQ(form->GetColor(), FData->GetColours().ButtonFace);
  // The form's own text change goes through its hook and the frame is painted again.
  form->SetCaption("Renamed");
  Pump(60);
  EXPECT_EQ(WindowPixel(form->GetHandle(), L + 10, 20), Probe(Top, 1));

  // A dialog box of the system: its frame kind is the dialog's.
  struct {
    // A dialog template is followed by its menu, class and title. Zero words mean no menu, the
    // standard dialog class and an empty title, and a zero item count means no controls.
    DLGTEMPLATE t;
    WORD menu, cls, title;
  } tpl{};
  tpl.t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // Dialog units, not pixels; the real size depends on the dialog's font.
  tpl.t.cx = 150;
  tpl.t.cy = 80;
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &tpl.t, nullptr, NoDialogProc, 0);
  ASSERT_TRUE(dialog);
  SetWindowPos(dialog, nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  auto dialogSkin = SkinWindow(dialog, FData.get());
  ShowOnTop(dialog);
  EXPECT_EQ(dialogSkin->GetFrameKind(), 3);
  EXPECT_EQ(WindowPixel(dialog, 1, 40), Probe(Left, 1));
  SetWindowTextA(dialog, "Dialog text");
  Pump(60);
  EXPECT_EQ(WindowPixel(dialog, L + 6, 20), Probe(Top, 1));
  // The skin goes first, while its window still exists. The opposite order has its own test below.
  dialogSkin.reset();
  DestroyWindow(dialog);
}

TEST_F(Frame, ADestroyedWindowLetsGoOfItsSkin) {
  // Held on the heap so that the window can be destroyed before its skin, against the usual order
  // of locals.
  auto* window = new TLoggedWindow;
  auto skin = SkinWindow(window->Handle(), FData.get());
  delete window;  // WM_NCDESTROY passes through the skin
  // The skin object outlives the window and has noted the loss in its attach state. Releasing it
  // afterwards must work without a window.
  EXPECT_EQ(skin->GetAttachState(), 6);
  skin.reset();
}

}  // namespace
