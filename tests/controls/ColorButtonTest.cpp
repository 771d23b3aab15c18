// The colour button and its popup on real windows: selection, cancel and accept paths,
// the keyboard, placement, task windows and capture, the colour dialog.
#include <gtest/gtest.h>

#include <string>

#include "ControlsFixture.h"
#include "controls/ZelClrBtn.h"
#include "../support/DialogScript.h"

namespace {

using namespace ctltest;
using testsupport::SysColor;

// Tests drive the colour button through its own window and read the result from its value, its
// popup and the change count. The usual path is DropDown or a click, then keys or clicks sent to
// the popup, which closes by accepting or cancelling. FChanges counts OnChange calls, and a test
// that sets a starting value resets it first, because SetValue fires the event too.
class ColorButton : public ControlsTest {
 protected:
  TZelColorButton* NewButton(TCustomForm* Form) {
    auto* b = NewObject<TZelColorButton>(Form);
    b->SetParent(Form);
    b->SetBounds(10, 10, 43, 21);
    b->OnChange = [this](TObject*) { ++FChanges; };
    return b;
  }
  int FChanges = 0;
};

TEST_F(ColorButton, TheFaceShowsTheSwatchAndTheArrow) {
  TCustomForm* form = NewForm(100, 50);
  TZelColorButton* b = NewButton(form);
  b->SetValue(clRed);
  EXPECT_EQ(FChanges, 1);
  // Setting the value it already has must not fire OnChange, so the count stays at 1. An empty
  // caption likewise does not stay empty but brings back the default text.
  b->SetValue(clRed);
  EXPECT_EQ(FChanges, 1);
  b->SetButtonCaption("");
  EXPECT_EQ(b->GetButtonCaption(), "&Other...");
  form->Show();
  Pump();
  TOwned<TBitmap> shot = Snapshot(form);
  // Inner face (2, 2) .. (41, 19); swatch width 41 - 2 - 7 - 2 = 30.
  EXPECT_EQ(At(shot.get(), 10 + 15, 10 + 10), clRed);
  EXPECT_EQ(At(shot.get(), 10 + 6, 10 + 10), 0) << "the swatch's black frame";
  // The counted area, x 34 to 40 and y 5 to 15 of the button, lies right of the swatch. Its only
  // black pixels are the arrow's three rows, so the total checks the arrow without fixing its
  // exact place.
  int black = 0;
  for (int y = 5; y < 16; ++y)
    for (int x = 34; x < 41; ++x) black += At(shot.get(), 10 + x, 10 + y) == 0;
  EXPECT_EQ(black, 9) << "the 5 x 5 arrow: 5 + 3 + 1 pixels";
  b->SetEnabled(false);
  Pump();
  shot = Snapshot(form);
  EXPECT_NE(At(shot.get(), 10 + 15, 10 + 10), clRed) << "disabled: no swatch";
}

TEST_F(ColorButton, ThePopupSelectsTheValueAndHoldsEverythingWhileShown) {
  TCustomForm* form = NewForm(200, 200, 100, 100);
  TZelColorButton* b = NewButton(form);
  form->Show();
  Pump();
  b->SetValue(clAqua);
  FChanges = 0;
  ClickAt(b->GetHandle(), 20, 10);
  TZelColorPopUp* popup = b->GetPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->GetActive());
  // The grid has four columns of 18-pixel cells, numbered row by row from 0. Index 10 is row 2,
  // column 2, so its cell starts at (36, 36), where the first frame probe below looks.
  EXPECT_EQ(popup->GetSelection(), 10);
  EXPECT_FALSE(popup->GetShowCurrent());
  EXPECT_FALSE(IsWindowEnabled(form->GetHandle())) << "the other windows are disabled";
  EXPECT_EQ(GetCapture(), popup->GetHandle());
  const TPoint below = b->ClientToScreen(Point(0, b->GetHeight()));
  RECT placed;
  GetWindowRect(popup->GetHandle(), &placed);
  EXPECT_EQ(placed.left, below.x);
  EXPECT_EQ(placed.top, below.y);
  RECT client;
  GetClientRect(popup->GetHandle(), &client);
  EXPECT_EQ(client.right, 78);
  EXPECT_EQ(client.bottom, 119);

  // The selection frames: black, white, black, then the colour; others sunken.
  Pump();
  TOwned<TBitmap> shot = Snapshot(popup);
  // The snapshot holds the popup's frame: client point (0, 0) lies at (dx, dy).
  POINT origin{0, 0};
  ClientToScreen(popup->GetHandle(), &origin);
  const int dx = origin.x - placed.left, dy = origin.y - placed.top;
  struct Probe {
    int X, Y;
    TColor Expected;
  } probes[] = {
      {36, 36, clBlack}, {37, 37, clWhite}, {38, 38, clBlack}, {39, 39, clAqua}, {53, 45, clBlack},
      {0, 0, SysColor(COLOR_BTNFACE)}, {1, 1, SysColor(COLOR_BTNSHADOW)}, {2, 2, SysColor(COLOR_BTNTEXT)},
      {3, 3, clWhite}, {16, 16, SysColor(COLOR_BTNHIGHLIGHT)}, {17, 17, SysColor(COLOR_BTNFACE)}, {5, 91, SysColor(COLOR_BTNSHADOW)},
      {5, 92, SysColor(COLOR_BTNHIGHLIGHT)},
  };
  for (const Probe& p : probes) EXPECT_EQ(At(shot.get(), dx + p.X, dy + p.Y), p.Expected) << p.X << "," << p.Y;

  // A click on a cell takes its colour.
  ClickAt(popup->GetHandle(), 18 * 1 + 9, 18 * 1 + 9);
  EXPECT_FALSE(popup->GetActive());
  EXPECT_EQ(b->GetValue(), clMaroon);
  EXPECT_EQ(FChanges, 1);
  EXPECT_TRUE(IsWindowEnabled(form->GetHandle()));
  EXPECT_NE(GetCapture(), popup->GetHandle());

  // A colour outside the grid: the current-colour cell shows and is selected.
  b->SetValue(RGB(1, 2, 3));
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, 0);  // not over a cell
  Pump();
  b->DropDown();
  EXPECT_TRUE(popup->GetShowCurrent());
  EXPECT_EQ(popup->GetSelection(), -1);
  // The current-colour cell has two numbers: GetSelection reports it as -1, while CellAt answers
  // -2 for a point inside it.
  EXPECT_EQ(popup->CellAt(60, 100), -2);
  // Pumping delivers any mouse moves the system reports for the captured window. The selection is
  // read again afterwards because such a move over a cell could change it.
  Pump();
  EXPECT_EQ(popup->GetSelection(), -1) << "after the messages";
  shot = Snapshot(popup);
  EXPECT_EQ(At(shot.get(), dx + 60, dy + 104), RGB(1, 2, 3));
  EXPECT_EQ(At(shot.get(), dx + 54, dy + 95), clBlack) << "selected";
  popup->CloseUp(false);
}

TEST_F(ColorButton, CancelPathsFireNothingAndAcceptFiresOnce) {
  TCustomForm* form = NewForm(200, 200, 100, 100);
  TZelColorButton* b = NewButton(form);
  form->Show();
  Pump();
  b->SetValue(clWhite);
  FChanges = 0;
  // The popup is looked up at each key, so the lambda can be made before the popup is first shown.
  // Keys are sent straight to its window and so do not depend on which window is in the
  // foreground.
  auto key = [&](WORD k) { SendMessageA(b->GetPopup()->GetHandle(), WM_KEYDOWN, k, 1); };
  struct Path {
    const char* What;
    std::function<void()> Act;
    TColor Value;
    int Changes;
  } paths[] = {
      {"escape", [&] { key(VK_ESCAPE); }, clWhite, 0},
      {"click outside", [&] { ClickAt(b->GetPopup()->GetHandle(), -20, 50); }, clWhite, 0},
      {"tab away",
       [&] {
         key(VK_TAB);
         EXPECT_TRUE(b->GetPopup()->GetActive()) << "the custom button has the focus";
         EXPECT_EQ(GetFocus(), b->GetPopup()->GetCustomButton()->GetHandle());
         b->GetPopup()->SetFocus();  // the next tab stop
       },
       clWhite, 0},
      {"enter on the same colour", [&] { key(VK_RETURN); }, clWhite, 0},
      {"arrow and enter",
       [&] {
         key(VK_RIGHT);
         key(VK_RETURN);
       },
       clBlack, 1},
      {"escape on the custom button", [&] {
         key(VK_TAB);
         // The custom button has its own window and the focus at this point. Escape must cancel
         // the popup from there as well.
         SendMessageA(b->GetPopup()->GetCustomButton()->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 1);
       },
       clBlack, 1},
  };
  // The paths run in order on one button, so Value and Changes are running results. White stays
  // until the right arrow moves from index 0 to 1 and enter takes black; the last path then
  // expects black and a count of 1 without causing either itself.
  for (const Path& p : paths) {
    b->DropDown();
    ASSERT_TRUE(b->GetPopup()->GetActive()) << p.What;
    p.Act();
    Pump();
    EXPECT_FALSE(b->GetPopup()->GetActive()) << p.What;
    EXPECT_EQ(b->GetValue(), p.Value) << p.What;
    EXPECT_EQ(FChanges, p.Changes) << p.What;
    EXPECT_TRUE(IsWindowEnabled(form->GetHandle())) << p.What;
  }
}

TEST_F(ColorButton, ThePopupKeyboardMovesWithoutWrapping) {
  TCustomForm* form = NewForm(200, 200, 100, 100);
  TZelColorButton* b = NewButton(form);
  form->Show();
  Pump();
  struct Case {
    TColor Start;
    bool ShowCurrent;
    std::vector<WORD> Keys;
    int Selection;
  } table[] = {
      {clWhite, false, {VK_RIGHT, VK_DOWN}, 5},
      {clWhite, false, {VK_LEFT, VK_UP}, 0},
      {clWhite, false, {VK_END, VK_DOWN, VK_RIGHT}, 19},
      {clWhite, false, {VK_END, VK_HOME}, 0},
      {clWhite, true, {VK_END}, -1},
      {clWhite, true, {VK_END, VK_UP, VK_LEFT}, 18},
      {clMedGray, true, {VK_DOWN}, -1},
      {clMedGray, true, {VK_DOWN, VK_LEFT, VK_RIGHT}, -1},
      {RGB(1, 2, 3), false, {VK_UP}, 19},
      {clBlue, false, {VK_DOWN, VK_DOWN, VK_DOWN}, 16},
  };
  // Down adds 4 and right adds 1, so from white at 0 they lead to 5. At the grid's end, 19,
  // further moves stay put unless the current-colour cell is shown; then it follows 19 as -1, and
  // up and left lead back to 19 and 18. A colour outside the grid shows that cell even when
  // ShowCurrent is false.
  for (const Case& c : table) {
    b->SetValue(c.Start);
    b->SetShowCurrent(c.ShowCurrent);
    b->DropDown();
    for (WORD k : c.Keys) SendMessageA(b->GetPopup()->GetHandle(), WM_KEYDOWN, k, 1);
    EXPECT_EQ(b->GetPopup()->GetSelection(), c.Selection) << std::hex << c.Start << " " << c.Keys.size();
    // Closing without accepting keeps the value and lets the next case open the popup afresh with
    // its own start colour.
    b->GetPopup()->CloseUp(false);
  }
}

TEST_F(ColorButton, NearTheScreensBottomThePopupOpensAbove) {
  const int screen = GetSystemMetrics(SM_CYSCREEN);
  // The button's bottom edge is at screen - 40 + 31, leaving 9 pixels below it for a popup whose
  // client area alone is 119 high. It has to open upwards, with its bottom at the button's top.
  TCustomForm* form = NewForm(100, 40, 100, screen - 40);
  TZelColorButton* b = NewButton(form);
  form->Show();
  Pump();
  b->DropDown();
  RECT placed;
  GetWindowRect(b->GetPopup()->GetHandle(), &placed);
  const TPoint top = b->ClientToScreen(Point(0, 0));
  EXPECT_EQ(placed.bottom, top.y);
  b->GetPopup()->CloseUp(false);
}

TEST_F(ColorButton, GoingAwayWithThePopupUpGivesTheWindowsBack) {
  TCustomForm* form = NewForm(200, 100, 100, 100);
  // The first round hides the button and the second destroys it, both with the popup up. Either
  // way the form must be enabled and the capture released at once, without any messages being
  // pumped.
  for (bool destroy : {false, true}) {
    TZelColorButton* b = NewButton(form);
    form->Show();
    Pump();
    b->DropDown();
    ASSERT_FALSE(IsWindowEnabled(form->GetHandle()));
    if (destroy) b->Free();
    else b->SetVisible(false);
    EXPECT_TRUE(IsWindowEnabled(form->GetHandle())) << destroy;
    EXPECT_EQ(GetCapture(), nullptr) << destroy;
    // The hidden button is freed so that the second round starts with a new one as the form's only
    // colour button.
    if (!destroy) b->Free();
  }
}

TEST_F(ColorButton, TheCustomButtonOpensTheColourDialogAfterThePopupCloses) {
  TCustomForm* form = NewForm(200, 100, 100, 100);
  TZelColorButton* b = NewButton(form);
  form->Show();
  Pump();
  b->SetValue(clNavy);
  FChanges = 0;
  b->DropDown();
  TZelColorPopUp* popup = b->GetPopup();
  bool popupClosed = false;
  // The script is in place before the click, because the dialog holds the control flow once it
  // opens. A step that returns false has not found its dialog yet; it notes whether the popup was
  // closed only when the dialog is visible.
  testsupport::TDialogScript script({[&] {
    HWND dialog = b->GetColorDialog()->GetHandle();
    if (!dialog || !IsWindowVisible(dialog)) return false;
    popupClosed = !popup->GetActive();
    // The red, green and blue fields of the full dialog.
    SetDlgItemTextA(dialog, 706, "10");
    SetDlgItemTextA(dialog, 707, "20");
    SetDlgItemTextA(dialog, 708, "30");
    return testsupport::PressButton(dialog, IDOK);
  }});
  ClickAt(popup->GetHandle(), 10, 100);  // the custom button, under the popup's capture
  EXPECT_FALSE(popup->GetActive());
  PumpFor(300);
  // This waits up to 100 * 50 ms, about five seconds more, but stops as soon as the script has
  // finished. A slow dialog passes and a missing one fails the assertion below instead of hanging.
  for (int i = 0; i < 100 && !script.Finished(); ++i) PumpFor(50);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(popupClosed);
  EXPECT_EQ(b->GetValue(), TColor(RGB(10, 20, 30)));
  EXPECT_EQ(FChanges, 1);
}

}  // namespace
