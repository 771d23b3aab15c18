// Scroll-bar overlays over a list box's real bar, read back from the screen and driven
// with the real mouse: arrows, pages and the thumb move the list through the bar's own
// tracking; the overlay follows the bar's state.
#include <gtest/gtest.h>

#include "SkinnedFormTest.h"
#include "classlib/StdCtrls.h"
#include "probe_skin.h"

using namespace skinwindows;
using namespace probeskin;

namespace {

// The tests share one pattern: add controls and their items, show the skinned form, then compare
// pixels with the probe skin's own and ask the real control where it has scrolled to.
class ScrollSkins : public TSkinnedFormTest {
 protected:
  TListBox* AddList(int Height, int Items) {
    auto* list = Add<TListBox>(20, 20, 160, Height);
    for (int i = 0; i < Items; ++i) list->GetItems()->Add("Item " + std::to_string(i));
    return list;
  }
  TWScrollbar* Overlay(TListBox* List) {
    // Show() comes first because the control's skin is looked up in the form skin it returns. The
    // cast gives null both for a control without a skin and for one with another kind of skin, so
    // callers assert on the result.
    auto* bars = dynamic_cast<TSkinScrollbar*>(Show()->FindControlSkin(List));
    return bars ? bars->GetVertical() : nullptr;
  }
  // Asks the list box window itself, so a scroll counts only if it reached the real control and
  // not just the overlay's drawing.
  static int TopIndex(TListBox* List) { return int(SendMessageA(List->GetHandle(), LB_GETTOPINDEX, 0, 0)); }
};

TEST_F(ScrollSkins, TheOverlayPaintsTheBarAndItsPressesScrollTheList) {
  TListBox* list = AddList(200, 100);
  TWScrollbar* bar = Overlay(list);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->GetBarVisible());
  HWND h = bar->GetHandle();
  EXPECT_EQ(GetWindow(list->GetHandle(), GW_HWNDPREV), h) << "directly above its target";
  // The overlay is a sibling lying over the list; without this style the list's own painting would
  // draw across it.
  EXPECT_TRUE(GetWindowLongPtrA(list->GetHandle(), GWL_STYLE) & WS_CLIPSIBLINGS);
  // Used as the length of an arrow along the bar, which puts the arrow centres at b / 2 and length
  // - b / 2. With b = 17 and a length of 196 these are 8 and 188.
  const int b = GetSystemMetrics(SM_CXHSCROLL);
  RECT client{};
  GetClientRect(h, &client);
  const int length = client.bottom;
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 8, b / 2), Probe(Scrollbar, 9)) << "up arrow";
  EXPECT_EQ(ClientPixel(h, 8, length - b / 2), Probe(Scrollbar, 13)) << "down arrow";
  // The grip sits at the middle of the thumb, so on a short thumb the pixel at its start plus one
  // could belong to the grip and the two checks below would mix.
  ASSERT_GT(bar->GetThumbEnd() - bar->GetThumbStart(), 21) << "room for the thumb's own pixels above its grip";
  const int grip = (bar->GetThumbStart() + bar->GetThumbEnd()) / 2;
  EXPECT_EQ(ClientPixel(h, 8, bar->GetThumbStart() + 1), Probe(Vthumb, 1)) << "thumb";
  EXPECT_EQ(ClientPixel(h, 8, grip), Probe(Scrollbar, 20)) << "grip";
  EXPECT_EQ(ClientPixel(h, 8, length - b - 3), Probe(Vscroll, 1)) << "track";

  // An arrow press scrolls a line.
  const POINT down = ScreenOf(h, 8, length - b / 2);
  // The system tracks a pressed scroll bar in a message loop of its own until the button is
  // released, so press and release both belong inside this callback. The press is short because
  // holding an arrow repeats the scroll, and exactly one line is expected.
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
  // The size of a page depends on the item height, so the check asks for clearly more than a few
  // lines instead of an exact count.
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
      // Multiplying before dividing makes the eighth step land exactly on the point beyond the
      // bar; the steps between give the tracking a series of moves to follow.
      RawMouseTo(thumb.x, thumb.y + (beyond.y - thumb.y) * i / 8);
    }
    Sleep(300);
    // The pixels are read while the button is still down, since the release ends the dragged state
    // they are meant to show. They are kept in variables and compared after the input is over.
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
  // The largest top index is the item count less the rows that fit whole. A client height of 196
  // with items of 13 gives 15 rows, so the top index is 85.
  EXPECT_EQ(TopIndex(list), 100 - rows.bottom / itemHeight) << "dragged to the end";

  // A thumb-track message lights the thumb.
  SendMessageA(list->GetHandle(), WM_VSCROLL, SB_THUMBTRACK, 0);
  // Part 5 is the thumb: the pixels below show it and its grip in another state than at rest.
  // Their positions are read afresh because the drag left the thumb at the other end.
  EXPECT_EQ(bar->GetHotPart(), 5);
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 8, bar->GetThumbStart() + 1), Probe(Vthumb, 3));
  EXPECT_EQ(ClientPixel(h, 8, (bar->GetThumbStart() + bar->GetThumbEnd()) / 2), Probe(Scrollbar, 22));
}

// A repaint of the frame alone (no client paint after it) leaves the skin's frame, the
// overlays and the corner between two bars as the full paint drew them.
TEST_F(ScrollSkins, AFrameOnlyRepaintKeepsTheSkinsFrameOverlaysAndCorner) {
  TListBox* list = AddList(120, 50);
  auto* memo = Add<TMemo>(200, 20, 160, 120);
  // A memo that wraps its lines has no use for a horizontal bar, and this test needs both bars to
  // get a corner between them.
  memo->SetWordWrap(false);
  memo->SetScrollBars(ssBoth);
  TWinSkinForm* skin = Show();
  auto* listBars = dynamic_cast<TSkinScrollbar*>(skin->FindControlSkin(list));
  auto* memoBars = dynamic_cast<TSkinScrollbar*>(skin->FindControlSkin(memo));
  ASSERT_NE(listBars, nullptr);
  ASSERT_NE(memoBars, nullptr);
  ASSERT_TRUE(memoBars->GetVertical()->GetBarVisible() && memoBars->GetHorizontal()->GetBarVisible());
  Pump(60);
  const COLORREF shadow = ColorToRGB(FData->GetColours().ButtonShadow);
  const COLORREF face = ColorToRGB(FData->GetColours().ButtonFace);
  const int b = GetSystemMetrics(SM_CXHSCROLL);
  for (TSkinScrollbar* bars : {listBars, memoBars}) {
    HWND h = bars->GetHandle();
    const SIZE size = WindowSize(h);
    // A wParam of 1 asks for the whole frame. The message is sent directly and the pixels are read
    // before anything is pumped, so no later client paint can hide a frame drawn wrongly.
    SendMessageA(h, WM_NCPAINT, 1, 0);
    EXPECT_EQ(WindowPixel(h, 0, size.cy / 2), shadow) << "outer ring";
    EXPECT_EQ(WindowPixel(h, 1, size.cy / 2), face) << "inner ring";
    EXPECT_EQ(WindowPixel(h, size.cx / 2, size.cy - 1), shadow) << "bottom";
    Pump(60);
    // Read again after pumping, in case a paint that was still waiting draws over the frame.
    EXPECT_EQ(WindowPixel(h, 0, size.cy / 2), shadow) << "outer ring, later";
    EXPECT_EQ(ClientPixel(bars->GetVertical()->GetHandle(), 8, b / 2), Probe(Scrollbar, 9)) << "up arrow";
  }
  HWND h = memo->GetHandle();
  const SIZE size = WindowSize(h);
  // Steps in past the two frame rings and then half a bar. For the 160 by 120 memo and b = 17 this
  // is the window point (150, 110).
  EXPECT_EQ(WindowPixel(h, size.cx - 2 - b / 2, size.cy - 2 - b / 2), face) << "the corner between the bars";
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
  // Two full arrows must not fit, or the halves would not be used. The list is 28 pixels high,
  // which is less than 34 when b is 17.
  ASSERT_LT(length, 2 * b);
  Pump(60);
  // One pixel on either side of the middle: for a length of 24 these are rows 11 and 13, so the
  // check fails if the split moves by more than that.
  EXPECT_EQ(ClientPixel(h, 8, length / 2 - 1), Probe(Scrollbar, 9)) << "the upper half is the up arrow";
  EXPECT_EQ(ClientPixel(h, 8, length / 2 + 1), Probe(Scrollbar, 13)) << "the lower half the down arrow";
  // Items removed: the bar goes, and the overlay with it.
  list->GetItems()->Clear();
  // One pixel more in width makes this a real size change, so the emptied list works out its bars
  // and frame anew.
  SetWindowPos(list->GetHandle(), nullptr, 0, 0, 161, 28, SWP_NOMOVE | SWP_NOZORDER);
  Pump(60);
  EXPECT_FALSE(bar->GetBarVisible());
  EXPECT_FALSE(IsWindowVisible(h));
}

// A skin whose bar is 4 pixels thinner than the system's is drawn at the system's
// thickness: its arrows reach across the whole bar.
TEST_F(ScrollSkins, ABarFarFromTheSystemsThicknessTakesTheSystems) {
  // Has to come before Overlay, which shows and skins the form; a skin set afterwards would be too
  // late for the bar under test.
  FData = ProbeData("probe-thinscroll");
  ASSERT_EQ(FData->GetElements().Scrollbar->Image->GetHeight(), 13);
  TListBox* list = AddList(200, 100);
  TWScrollbar* bar = Overlay(list);
  ASSERT_NE(bar, nullptr);
  HWND h = bar->GetHandle();
  RECT client{};
  GetClientRect(h, &client);
  const int b = GetSystemMetrics(SM_CXHSCROLL);
  ASSERT_EQ(client.right, GetSystemMetrics(SM_CXVSCROLL));
  // The margin of 3 makes the second sample below count: client.right - 2 is then at least 14,
  // beyond the columns 0 to 12 that a bar drawn 13 pixels thick would cover.
  ASSERT_GE(client.right, 13 + 3) << "the system's bar is thicker than the skin's";
  Pump(60);
  for (int x : {6, int(client.right) - 2}) {
    EXPECT_EQ(ClientPixel(h, x, b / 2), Probe(Scrollthin, 9)) << "up arrow at " << x;
    EXPECT_EQ(ClientPixel(h, x, client.bottom - b / 2), Probe(Scrollthin, 13)) << "down arrow at " << x;
  }
}

// A simple combo box's list is a bare child window: its bar gets an overlay of its own.
TEST_F(ScrollSkins, ASimpleComboBoxsListGetsItsBarSkinned) {
  auto* combo = Add<TComboBox>(20, 20, 160, 140);
  combo->SetStyle(csSimple);
  for (int i = 0; i < 40; ++i) combo->GetItems()->Add("Item " + std::to_string(i));
  auto* skin = dynamic_cast<TSkinComBox*>(Show()->FindControlSkin(combo));
  ASSERT_NE(skin, nullptr);
  // The combo's own skin holds the skin of its list, so the list's bars are reached through it and
  // not by a lookup of their own.
  TSkinScrollbarH* list = skin->GetListSkin();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->GetVertical()->GetBarVisible());
  // Both overlay objects exist whether or not the list has the bar; visibility tells which one is
  // in use.
  EXPECT_FALSE(list->GetHorizontal()->GetBarVisible());
  HWND h = list->GetVertical()->GetHandle();
  RECT client{};
  GetClientRect(h, &client);
  const int b = GetSystemMetrics(SM_CXHSCROLL);
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 8, b / 2), Probe(Scrollbar, 9)) << "up arrow";
  EXPECT_EQ(ClientPixel(h, 8, client.bottom - b / 2), Probe(Scrollbar, 13)) << "down arrow";
}

}  // namespace

#include "TestControls.h"

IMPLEMENT_CLASS(TListView, TWinControl)
IMPLEMENT_CLASS_PROPS(TScrollBar, TWinControl)

namespace {

TEST_F(ScrollSkins, AListViewGetsItsBarsAndItsHeaderSkinned) {
  auto* view = NewObject<TListView>(FForm.get());
  view->SetParent(FForm.get());
  view->SetBounds(20, 20, 240, 160);
  FForm->Show();
  HWND h = view->GetHandle();
  HIMAGELIST images = ImageList_Create(12, 12, ILC_COLOR24, 1, 1);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP icon = CreateCompatibleBitmap(screen, 12, 12);
  HGDIOBJ old = SelectObject(dc, icon);
  const RECT all{0, 0, 12, 12};
  HBRUSH red = CreateSolidBrush(RGB(250, 0, 0));
  FillRect(dc, &all, red);
  // The bitmap must be out of the device context before ImageList_Add may use it. The image list
  // keeps a copy, so the bitmap can be deleted straight after.
  SelectObject(dc, old);
  ImageList_Add(images, icon, nullptr);
  DeleteObject(red);
  DeleteObject(icon);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  HWND header = reinterpret_cast<HWND>(SendMessageA(h, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  SendMessageA(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 90;
    column.pszText = const_cast<char*>(i ? "Level" : "Name");
    SendMessageA(h, LVM_INSERTCOLUMNA, WPARAM(i), reinterpret_cast<LPARAM>(&column));
  }
  HDITEMA item{};
  item.mask = HDI_FORMAT | HDI_IMAGE;
  // HDI_FORMAT replaces the whole format, so HDF_STRING is given again to keep the column's text
  // beside the icon.
  item.fmt = HDF_LEFT | HDF_STRING | HDF_IMAGE;
  item.iImage = 0;
  SendMessageA(header, HDM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  for (int i = 0; i < 40; ++i) {
    const std::string text = "Row " + std::to_string(i);
    LVITEMA row{};
    row.mask = LVIF_TEXT;
    row.iItem = i;
    row.pszText = const_cast<char*>(text.c_str());
    SendMessageA(h, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
  }
  // Here the skin is attached by hand instead of through Show(): the form skin is made first,
  // because InitScrollbars takes it along with the view and the skin data.
  TWinSkinForm* skin = SkinForm(FForm.get(), FData.get());
  auto* bars = NewObject<TSkinListView>(view);
  bars->InitScrollbars(view, FData.get(), skin, nullptr);
  ShowOnTop(FForm->GetHandle());
  ASSERT_NE(bars->GetHeader(), nullptr);
  EXPECT_EQ(bars->GetHeader()->GetHandle(), header);
  EXPECT_TRUE(bars->GetVertical()->GetBarVisible());
  InvalidateRect(header, nullptr, TRUE);
  Pump(80);
  RECT first{}, rest{};
  SendMessageA(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  GetClientRect(header, &rest);
  EXPECT_EQ(ClientPixel(header, first.right - 4, 3), Probe(Header, 1)) << "an item";
  // The two columns end at 2 * 90 = 180, so a point 4 pixels from the header's right edge lies
  // past both items.
  EXPECT_EQ(ClientPixel(header, rest.right - 4, 3), Probe(Header, 1)) << "the rest of the bar";
  const TScreenShot shot(header);
  bool drawn = false;
  // Looks along the middle row for the icon's red instead of testing one pixel, as the icon's
  // exact offset in the item is not what matters here.
  for (int x = 0; x < 40 && !drawn; ++x) drawn = shot.At(x, (first.bottom - first.top) / 2) == RGB(250, 0, 0);
  EXPECT_TRUE(drawn) << "a text with HDF_IMAGE draws its icon";
  // The mouse over the second item lights it.
  const POINT over = ScreenOf(header, 90 + 40, 5);
  MouseTo(over.x, over.y);
  EXPECT_EQ(bars->GetHeader()->GetHotItem(), 1);
  EXPECT_EQ(ClientPixel(header, 90 + 40, 3), Probe(Header, 2));
  // The header uses the list without owning it, so the test destroys it, and does so after the
  // last check that needs the icon.
  ImageList_Destroy(images);
}

TEST_F(ScrollSkins, AScrollBarControlGetsOneOverlay) {
  auto* bar = NewObject<TScrollBar>(FForm.get());
  bar->SetParent(FForm.get());
  bar->SetBounds(20, 20, 17, 160);
  FForm->Show();
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
  SetScrollInfo(bar->GetHandle(), SB_CTL, &si, TRUE);
  TWinSkinForm* skin = SkinForm(FForm.get(), FData.get());
  auto* control = NewObject<TSkinScControl>(bar);
  control->InitScControl(bar, FData.get(), skin, nullptr);
  ShowOnTop(FForm->GetHandle());
  TWScrollbar* overlay = control->GetOverlay();
  ASSERT_TRUE(overlay->GetBarVisible());
  // On this single overlay GetVertical() is a flag for the direction, unlike on TSkinScrollbar,
  // where it returns the vertical overlay.
  EXPECT_TRUE(overlay->GetVertical()) << "its published kind";
  EXPECT_EQ(overlay->GetBoundsRect(), bar->GetBoundsRect());
  Pump(60);
  const int b = GetSystemMetrics(SM_CXHSCROLL);
  EXPECT_EQ(ClientPixel(overlay->GetHandle(), 8, b / 2), Probe(Scrollbar, 9));
  EXPECT_EQ(overlay->GetThumbStart(), b) << "at the minimum";
  // The thumb follows the position: a page of 10 in 100 over the track.
  SetScrollPos(bar->GetHandle(), SB_CTL, 50, TRUE);
  // si still holds position 0 with the full mask, so this message takes the bar back to its
  // minimum. The SetScrollInfo call below then sets 50, and its narrower mask leaves range and
  // page alone.
  SendMessageA(bar->GetHandle(), SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
  si.nPos = 50;
  si.fMask = SIF_POS;
  SetScrollInfo(bar->GetHandle(), SB_CTL, &si, TRUE);
  overlay->Invalidate();
  Pump(60);
  // With b = 17 the track is 160 - 34 = 126 pixels; half of that is 63, and the up arrow's 17 puts
  // the thumb at 80.
  EXPECT_EQ(overlay->GetThumbStart(), MulDiv(160 - 2 * b, 50, 100) + b);
}

TEST_F(ScrollSkins, ARecreatedWindowGetsAFreshScrollBarSkin) {
  TListBox* list = AddList(120, 50);
  TWScrollbar* bar = Overlay(list);
  ASSERT_NE(bar, nullptr);
  TWinSkinForm* skin = nullptr;
  // Overlay has already shown the form but hands back just the bar, so the form skin is found
  // among the form's components.
  for (int i = 0; i < FForm->GetComponentCount(); ++i)
    if (auto* s = dynamic_cast<TWinSkinForm*>(FForm->GetComponents(i))) skin = s;
  ASSERT_NE(skin, nullptr);
  const HWND old = list->GetHandle();
  ASSERT_NE(skin->FindControlSkin(old), nullptr);
  list->RecreateWnd();
  Pump(100);
  // The skin is looked up again because recreation replaces both the window and its skin; bar,
  // taken before it, must not be used from here on.
  auto* after = dynamic_cast<TSkinScrollbar*>(skin->FindControlSkin(list));
  ASSERT_NE(after, nullptr);
  EXPECT_NE(list->GetHandle(), old);
  EXPECT_EQ(after->GetHandle(), list->GetHandle()) << "made anew for the new window";
  EXPECT_EQ(skin->FindControlSkin(old), nullptr) << "the old skin is gone";
  EXPECT_TRUE(after->GetVertical()->GetBarVisible());
  // The new window answers the skin's own query message with 1, which shows that messages to it
  // pass through the new skin.
  EXPECT_EQ(SendMessageA(list->GetHandle(), SKM_QUERY, 0, 0), 1);
}

}  // namespace
