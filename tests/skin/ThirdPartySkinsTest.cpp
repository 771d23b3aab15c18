// Skins reached only by class names or Skin3rd lines, on small test controls named as the
// dispatcher knows them: the tab set, a page control with published tab backgrounds, the
// date-time picker with its drop button, and the media player's covering panel.
#include <gtest/gtest.h>

#include "SkinnedFormTest.h"
#include "TestControls.h"
#include "probe_skin.h"

using namespace skinwindows;
using namespace probeskin;

// These stand outside the unnamed namespace because the classes are global. The classes with a
// PublishedProps take the PROPS form; the date-time picker has none and takes the plain one.
IMPLEMENT_CLASS_PROPS(TTabSet, TCustomControl)
IMPLEMENT_CLASS_PROPS(TAdvPageControl, TCustomControl)
IMPLEMENT_CLASS(TDateTimePicker, TWinControl)
IMPLEMENT_CLASS_PROPS(TMediaPlayer, TCustomControl)

namespace {

class ThirdPartySkins : public TSkinnedFormTest {
 protected:
  void SetUp() override {
    // The inherited SetUp must run first, as it creates FData and the form. Registering the date
    // classes here is early enough, since the tests add their controls and show the form later.
    TSkinnedFormTest::SetUp();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_DATE_CLASSES};
    InitCommonControlsEx(&icc);
    // Clearing drops the lines the probe data came with, leaving just these two. The tab set and
    // the media player have no line, so they are reached by class name alone.
    FData->GetSkin3rd()->Clear();
    for (const char* line : {"TAdvPageControl=advpagecontrol", "TDateTimePicker=datetimepicker"})
      FData->GetSkin3rd()->Add(line);
  }
};

TEST_F(ThirdPartySkins, ATabSetSkipsATabThatDoesNotFit) {
  auto* tabs = Add<TTabSet>(20, 20, 200, 24);
  for (const char* text : {"One", "Two", "A third tab far too wide for the room left", "Four"})
    tabs->GetTabs()->Add(text);
  tabs->TabIndex = 1;
  TWinSkinForm* skin = Show();
  auto* set = dynamic_cast<TSkinTab31*>(skin->FindControlSkin(tabs));
  ASSERT_NE(set, nullptr);
  // Painting directly, before the rectangles are read, keeps the checks from depending on a paint
  // message still waiting in the queue.
  set->PaintWindow(nullptr);
  const auto& rects = set->GetTabRects();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0].left, 5) << "from the start margin";
  EXPECT_EQ(rects[1].left, rects[0].right);
  // A skipped tab keeps its place in the list as an empty rectangle, so indexes still match the
  // tabs' texts.
  EXPECT_TRUE(IsRectEmpty(&rects[2])) << "too wide: skipped";
  EXPECT_EQ(rects[3].left, rects[1].right) << "the fourth right after the second";
  Pump(60);
  HWND h = tabs->GetHandle();
  EXPECT_EQ(ClientPixel(h, rects[0].left + 3, 3), Probe(Tabs, 1));
  EXPECT_EQ(ClientPixel(h, rects[1].left + 3, 3), Probe(Tabs, 2)) << "the selected tab";
}

TEST_F(ThirdPartySkins, APageControlGetsItsTabBackgroundsAndLosesThem) {
  auto* pages = Add<TAdvPageControl>(20, 20, 200, 100);
  TWinSkinForm* skin = Show();
  ASSERT_EQ(SkinClassOf(skin, static_cast<TControl*>(pages)), "TSkinAdvPage");
  // These pointers are kept past FreeControlSkins: the control owns the bitmaps, and the skin
  // merely fills and empties them.
  TBitmap* normal = pages->GetTabBackGround();
  TBitmap* active = pages->GetTabBackGroundActive();
  ASSERT_EQ(normal->GetWidth(), 100);
  ASSERT_EQ(normal->GetHeight(), 21);
  EXPECT_EQ(COLORREF(normal->GetCanvas()->GetPixels(50, 10)), Probe(Tabs, 1));
  EXPECT_EQ(COLORREF(active->GetCanvas()->GetPixels(50, 10)), Probe(Tabs, 2));
  skin->FreeControlSkins();
  EXPECT_TRUE(normal->GetEmpty());
  EXPECT_TRUE(active->GetEmpty());
}

TEST_F(ThirdPartySkins, ADateTimePickerGetsABorderAndADropButton) {
  auto* picker = Add<TDateTimePicker>(20, 20, 160, 26);
  TWinSkinForm* skin = Show();
  auto* dates = dynamic_cast<TSkinDateTime*>(skin->FindControlSkin(picker));
  ASSERT_NE(dates, nullptr);
  TArrowButton* arrow = dates->GetArrow();
  ASSERT_NE(arrow, nullptr);
  HWND h = picker->GetHandle();
  EXPECT_EQ(GetParent(arrow->GetHandle()), h);
  EXPECT_TRUE(GetWindowLongPtrA(h, GWL_STYLE) & WS_CLIPCHILDREN);
  const int b = GetSystemMetrics(SM_CXHSCROLL);
  EXPECT_EQ(arrow->GetWidth(), b);
  // The left edge is in client coordinates. With client edges of 2 pixels on both sides the client
  // area is 156 wide, so a button 17 wide would start at 139, flush with the right.
  EXPECT_EQ(arrow->GetLeft(), 160 - b - 4);
  Pump(60);
  EXPECT_EQ(WindowPixel(h, 60, 0), Rgb(28, 29, 30)) << "the border in ButtonShadow";
  EXPECT_EQ(WindowPixel(h, 60, 1), Rgb(255, 255, 255)) << "and white inside";
  // The arrow opens the picker's calendar.
  const POINT at = ScreenOf(arrow->GetHandle(), b / 2, b / 2);
  MouseTo(at.x, at.y);
  EXPECT_TRUE(arrow->GetHot());
  MouseButton(true);
  MouseButton(false);
  // DTM_GETMONTHCAL returns the calendar's window while it is dropped down and null otherwise.
  // Escape then closes it, so that it is not left open when the form is freed.
  EXPECT_NE(SendMessageA(h, DTM_GETMONTHCAL, 0, 0), 0) << "the calendar is open";
  KeyPress(VK_ESCAPE, true);
  KeyPress(VK_ESCAPE, false);
}

TEST_F(ThirdPartySkins, AMediaPlayerIsCoveredByItsSkinnedPanel) {
  auto* player = Add<TMediaPlayer>(20, 20, 150, 30);
  TWinSkinForm* skin = Show();
  auto* mp = dynamic_cast<TSkinMP*>(skin->FindControlSkin(player));
  ASSERT_NE(mp, nullptr);
  TWMediaPlayer* panel = mp->GetPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetBoundsRect(), player->GetBoundsRect());
  EXPECT_EQ(panel->GetTag(), FData->GetDisableTag()) << "never skinned itself";
  Pump(60);
  // Three visible buttons of 50: play and stop enabled, pause not.
  HWND h = panel->GetHandle();
  // The 150 pixels split into 0 to 49, 50 to 99 and 100 to 149, so 25 and 75 are the middles of
  // play and pause. 120 falls on stop, index 2, and 151 lies past the last button and gives 9, one
  // more than btEject.
  EXPECT_EQ(ClientPixel(h, 25, 15), Probe(Button, 1));
  EXPECT_EQ(ClientPixel(h, 75, 15), Probe(Button, 3));
  EXPECT_EQ(panel->ButtonAt(120), 2);
  EXPECT_EQ(panel->ButtonAt(151), 9);
  // A press on stop reaches the player and shows stop pressed.
  const POINT at = ScreenOf(h, 125, 15);
  MouseTo(at.x, at.y);
  MouseButton(true);
  EXPECT_EQ(player->Presses, 1);
  EXPECT_EQ(panel->GetLastPressed(), 2);
  MouseButton(false);
  // The panel follows the player.
  player->SetBounds(40, 60, 150, 30);
  Pump(40);
  EXPECT_EQ(panel->GetBoundsRect(), player->GetBoundsRect());
  // No messages are pumped before the next check, so the panel has to hide within the SetVisible
  // call itself.
  player->SetVisible(false);
  EXPECT_FALSE(panel->GetVisible());
}

}  // namespace
