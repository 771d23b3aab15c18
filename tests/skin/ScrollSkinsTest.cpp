// Scroll-bar overlays over a list box's real bar, read back from the screen and driven
// with the real mouse: arrows, pages and the thumb move the list through the bar's own
// tracking; the overlay follows the bar's state.
#include <gtest/gtest.h>

#include "SkinWindows.h"
#include "classlib/StdCtrls.h"
#include "probe_skin.h"

using namespace skinwindows;
using namespace probeskin;

namespace {

class ScrollSkins : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCursorPos(&FCursor);
    FData = ProbeData();
    FForm.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    FForm->SetBounds(60, 60, 360, 320);
  }
  void TearDown() override {
    FForm.reset();
    SetCursorPos(FCursor.x, FCursor.y);
  }
  TListBox* AddList(int Height, int Items) {
    auto* list = NewObject<TListBox>(FForm.get());
    list->SetParent(FForm.get());
    list->SetBounds(20, 20, 160, Height);
    for (int i = 0; i < Items; ++i) list->GetItems()->Add("Item " + std::to_string(i));
    return list;
  }
  TWScrollbar* Overlay(TListBox* List) {
    FForm->Show();
    TWinSkinForm* skin = SkinForm(FForm.get(), FData.get());
    ShowOnTop(FForm->GetHandle());
    auto* bars = dynamic_cast<TSkinScrollbar*>(skin->FindControlSkin(List));
    return bars ? bars->GetVertical() : nullptr;
  }
  static int TopIndex(TListBox* List) { return int(SendMessageA(List->GetHandle(), LB_GETTOPINDEX, 0, 0)); }

  POINT FCursor{};
  TOwned<TSkinData> FData;
  TOwned<TForm> FForm;
};

TEST_F(ScrollSkins, TheOverlayPaintsTheBarAndItsPressesScrollTheList) {
  TListBox* list = AddList(200, 100);
  TWScrollbar* bar = Overlay(list);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->GetBarVisible());
  HWND h = bar->GetHandle();
  EXPECT_EQ(GetWindow(list->GetHandle(), GW_HWNDPREV), h) << "directly above its target";
  EXPECT_TRUE(GetWindowLongPtrA(list->GetHandle(), GWL_STYLE) & WS_CLIPSIBLINGS);
  const int b = GetSystemMetrics(SM_CXHSCROLL);
  RECT client{};
  GetClientRect(h, &client);
  const int length = client.bottom;
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 8, b / 2), Probe(Scrollbar, 9)) << "up arrow";
  EXPECT_EQ(ClientPixel(h, 8, length - b / 2), Probe(Scrollbar, 13)) << "down arrow";
  ASSERT_GT(bar->GetThumbEnd() - bar->GetThumbStart(), 21) << "room for the thumb's own pixels above its grip";
  const int grip = (bar->GetThumbStart() + bar->GetThumbEnd()) / 2;
  EXPECT_EQ(ClientPixel(h, 8, bar->GetThumbStart() + 1), Probe(Vthumb, 1)) << "thumb";
  EXPECT_EQ(ClientPixel(h, 8, grip), Probe(Scrollbar, 20)) << "grip";
  EXPECT_EQ(ClientPixel(h, 8, length - b - 3), Probe(Vscroll, 1)) << "track";

  // An arrow press scrolls a line.
  const POINT down = ScreenOf(h, 8, length - b / 2);
  RunInput([&] {
    RawMouseTo(down.x, down.y);
    Sleep(60);
    RawMouseButton(true);
    Sleep(60);
    RawMouseButton(false);
  });
  EXPECT_EQ(TopIndex(list), 1) << "one line down";
  // A page press below the thumb scrolls a page.
  const POINT page = ScreenOf(h, 8, length - b - 3);
  const int before = TopIndex(list);
  RunInput([&] {
    RawMouseTo(page.x, page.y);
    Sleep(60);
    RawMouseButton(true);
    Sleep(60);
    RawMouseButton(false);
  });
  EXPECT_GT(TopIndex(list), before + 3) << "a page down";

  // A thumb drag beyond the bar's end (within the reach the system's tracking keeps):
  // the thumb stays between the arrows while dragged.
  const POINT thumb = ScreenOf(h, 8, bar->GetThumbStart() + 3);
  const POINT beyond = ScreenOf(h, 8, length + 20);
  COLORREF aboveDownArrow = 0, downArrow = 0;
  RunInput([&] {
    RawMouseTo(thumb.x, thumb.y);
    Sleep(60);
    RawMouseButton(true);
    for (int i = 1; i <= 8; ++i) {
      Sleep(40);
      RawMouseTo(thumb.x, thumb.y + (beyond.y - thumb.y) * i / 8);
    }
    Sleep(300);
    const POINT a = ScreenOf(h, 2, length - b - 2), d = ScreenOf(h, 8, length - b / 2);
    aboveDownArrow = ScreenPixel(a.x, a.y);
    downArrow = ScreenPixel(d.x, d.y);
    RawMouseButton(false);
  });
  EXPECT_EQ(aboveDownArrow, Probe(Vthumb, 2)) << "the dragged thumb ends at the down arrow";
  EXPECT_EQ(downArrow, Probe(Scrollbar, 13)) << "the arrow still shows";
  RECT rows{};
  GetClientRect(list->GetHandle(), &rows);
  const int itemHeight = int(SendMessageA(list->GetHandle(), LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(TopIndex(list), 100 - rows.bottom / itemHeight) << "dragged to the end";

  // A thumb-track message lights the thumb.
  SendMessageA(list->GetHandle(), WM_VSCROLL, SB_THUMBTRACK, 0);
  EXPECT_EQ(bar->GetHotPart(), 5);
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 8, bar->GetThumbStart() + 1), Probe(Vthumb, 3));
  EXPECT_EQ(ClientPixel(h, 8, (bar->GetThumbStart() + bar->GetThumbEnd()) / 2), Probe(Scrollbar, 22));
}

TEST_F(ScrollSkins, AShortBarGetsHalfArrowsAndAHiddenBarNoOverlay) {
  TListBox* list = AddList(28, 10);
  TWScrollbar* bar = Overlay(list);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->GetBarVisible());
  HWND h = bar->GetHandle();
  RECT client{};
  GetClientRect(h, &client);
  const int length = client.bottom, b = GetSystemMetrics(SM_CXHSCROLL);
  ASSERT_LT(length, 2 * b);
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 8, length / 2 - 1), Probe(Scrollbar, 9)) << "the upper half is the up arrow";
  EXPECT_EQ(ClientPixel(h, 8, length / 2 + 1), Probe(Scrollbar, 13)) << "the lower half the down arrow";
  // Items removed: the bar goes, and the overlay with it.
  list->GetItems()->Clear();
  SetWindowPos(list->GetHandle(), nullptr, 0, 0, 161, 28, SWP_NOMOVE | SWP_NOZORDER);
  Pump(60);
  EXPECT_FALSE(bar->GetBarVisible());
  EXPECT_FALSE(IsWindowVisible(h));
}

}  // namespace
