// The control skins on real windows: a skinned form of the class library's controls,
// read back from the screen (the probe skin paints every frame in a colour that names
// it), driven with the real mouse and keyboard; a skinned dialog of Win32 controls.
#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "SkinnedFormTest.h"
#include <commctrl.h>

#include "classlib/ComCtrls.h"
#include "classlib/ExtCtrls.h"
#include "classlib/StdCtrls.h"
#include "probe_skin.h"

using namespace skinwindows;
using namespace probeskin;

namespace {

class ControlSkins : public TSkinnedFormTest {
 protected:
  // The mouse to a client point of the control.
  void Point(TWinControl* Control, int X, int Y) {
    const POINT p = ScreenOf(Control->GetHandle(), X, Y);
    MouseTo(p.x, p.y);
  }
};

// Where text of a colour lies in a control: the rows it spans, and its first column.
struct TInk {
  int Top = -1, Bottom = -1, Left = -1;
};
TInk InkOf(HWND Window, COLORREF Colour) {
  const TScreenShot shot(Window);
  TInk ink;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x)
      if (shot.At(x, y) == Colour) {
        if (ink.Top < 0) ink.Top = y;
        ink.Bottom = y;
        if (ink.Left < 0 || x < ink.Left) ink.Left = x;
      }
  return ink;
}

TEST_F(ControlSkins, APushButtonShowsTheFrameOfItsState) {
  auto* button = Add<TButton>(FForm.get(), 20, 20, 90, 30);
  auto* other = Add<TButton>(FForm.get(), 20, 70, 90, 30);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  Show();
  HWND h = button->GetHandle();
  auto frame = [&] {
    Pump(40);
    return ClientPixel(h, 5, 10);
  };
  other->SetFocus();
  EXPECT_EQ(frame(), Probe(Button, 1)) << "normal";
  button->SetFocus();
  EXPECT_EQ(frame(), Probe(Button, 5)) << "focused";
  Point(button, 40, 15);
  EXPECT_EQ(frame(), Probe(Button, 4)) << "hot";
  MouseButton(true);
  EXPECT_EQ(frame(), Probe(Button, 2)) << "pressed";
  EXPECT_EQ(clicks, 0);
  MouseButton(false);
  EXPECT_EQ(clicks, 1) << "the release clicks once";
  EXPECT_EQ(frame(), Probe(Button, 4)) << "hot again";
  // Pressed, then released outside: the press never reached the button, and leaving it
  // cleared the skin's press, so nothing clicks.
  MouseButton(true);
  Point(other, 40, 15);
  MouseButton(false);
  Pump(300);
  EXPECT_EQ(clicks, 1) << "no click from a release outside";
  // The space key clicks through the button's own handling.
  button->SetFocus();
  KeyPress(VK_SPACE, true);
  EXPECT_EQ(frame(), Probe(Button, 2)) << "pressed by the key";
  KeyPress(VK_SPACE, false);
  EXPECT_EQ(clicks, 2);
  button->SetEnabled(false);
  EXPECT_EQ(frame(), Probe(Button, 3)) << "disabled";
}

TEST_F(ControlSkins, CaptionsBreakAtBarsAndTag5555ShowsTheParent) {
  auto* one = Add<TButton>(FForm.get(), 20, 20, 120, 60);
  auto* two = Add<TButton>(FForm.get(), 160, 20, 120, 60);
  auto* see = Add<TButton>(FForm.get(), 20, 100, 120, 40);
  see->SetTag(5555);
  auto* plain = Add<TButton>(FForm.get(), 160, 100, 120, 40);
  const COLORREF ink = RGB(255, 0, 0);
  for (TButton* b : {one, two}) {
    b->GetFont()->SetColor(TColor(ink));
    b->GetFont()->SetHeight(-14);
  }
  one->SetCaption("Left Right");
  two->SetCaption("Left||Right");
  Show();
  const TInk single = InkOf(one->GetHandle(), ink), twoLines = InkOf(two->GetHandle(), ink);
  ASSERT_GE(single.Top, 0);
  ASSERT_GE(twoLines.Top, 0);
  const int lineHeight = single.Bottom - single.Top + 1;
  EXPECT_GT(twoLines.Bottom - twoLines.Top + 1, lineHeight + lineHeight / 2) << "two lines";
  // The frame's corner is the key colour: the parent shows through it with Tag 5555,
  // the face colour elsewhere.
  FForm->SetColor(TColor(RGB(0, 0, 250)));
  see->Invalidate();
  plain->Invalidate();
  Pump(60);
  EXPECT_EQ(ClientPixel(see->GetHandle(), 0, 0), RGB(0, 0, 250));
  EXPECT_EQ(ClientPixel(plain->GetHandle(), 0, 0), Rgb(200, 201, 202));
  EXPECT_EQ(ClientPixel(see->GetHandle(), 5, 10), Probe(Button, 1));
}

TEST_F(ControlSkins, CheckBoxesAndRadioButtonsDrawTheFrameOfTheirState) {
  auto* check = Add<TCheckBox>(FForm.get(), 20, 20, 120, 20);
  check->SetAllowGrayed(true);
  auto* left = Add<TCheckBox>(FForm.get(), 20, 50, 120, 20);
  left->SetAlignment(taLeftJustify);
  auto* radio = Add<TRadioButton>(FForm.get(), 20, 80, 120, 20);
  auto* leftRadio = Add<TRadioButton>(FForm.get(), 200, 80, 120, 20);
  leftRadio->SetAlignment(taLeftJustify);
  Show();
  // The box's centre, 13 x 13 at the left, vertically centred.
  auto box = [&](TWinControl* c, int x) {
    Pump(40);
    return ClientPixel(c->GetHandle(), x, 10);
  };
  struct Case {
    TCheckBoxState State;
    bool Enabled;
    int Frame;
  } cases[] = {
      {cbUnchecked, true, 1}, {cbChecked, true, 5}, {cbGrayed, true, 9},
      {cbUnchecked, false, 4}, {cbChecked, false, 8}, {cbGrayed, false, 12},
  };
  for (const Case& c : cases) {
    check->SetEnabled(c.Enabled);
    check->SetState(c.State);
    EXPECT_EQ(box(check, 6), Probe(Check, c.Frame)) << "state " << c.State << " enabled " << c.Enabled;
  }
  // The box on the right with the text on the left.
  left->SetChecked(true);
  EXPECT_EQ(box(left, 120 - 7), Probe(Check, 5));
  EXPECT_NE(box(left, 6), Probe(Check, 5));
  struct RadioCase {
    bool Checked, Enabled;
    int Frame;
  } radios[] = {{false, true, 1}, {true, true, 5}, {false, false, 4}, {true, false, 8}};
  for (const RadioCase& c : radios) {
    radio->SetEnabled(c.Enabled);
    radio->SetChecked(c.Checked);
    EXPECT_EQ(box(radio, 6), Probe(Radio, c.Frame)) << "checked " << c.Checked << " enabled " << c.Enabled;
  }
  // A right-hand radio box lies one pixel in from the edge.
  EXPECT_EQ(box(leftRadio, 120 - 8), Probe(Radio, 1));
  EXPECT_EQ(box(leftRadio, 120 - 1), Rgb(200, 201, 202));
  // A click through the skin still checks.
  leftRadio->SetEnabled(true);
  Point(leftRadio, 20, 10);
  MouseButton(true);
  MouseButton(false);
  EXPECT_TRUE(leftRadio->GetChecked());
  EXPECT_EQ(box(leftRadio, 120 - 8), Probe(Radio, 5));
}

TEST_F(ControlSkins, AGroupBoxCaptionAndFrame) {
  auto* group = Add<TGroupBox>(FForm.get(), 20, 20, 200, 120);
  group->GetFont()->SetColor(TColor(RGB(255, 0, 0)));
  group->SetCaption("Levels");
  Show();
  HWND h = group->GetHandle();
  HDC dc = GetDC(h);
  SelectObject(dc, group->GetFont()->GetHandle());
  SIZE zero{};
  GetTextExtentPoint32A(dc, "0", 1, &zero);
  ReleaseDC(h, dc);
  const int a = zero.cy / 2;
  const COLORREF shadow = Rgb(28, 29, 30), face = Rgb(200, 201, 202);
  EXPECT_EQ(ClientPixel(h, 150, a), shadow) << "the top line at half a digit's height";
  EXPECT_EQ(ClientPixel(h, 1, 60), shadow) << "the left line";
  EXPECT_EQ(ClientPixel(h, 198, 60), shadow) << "the right line";
  EXPECT_EQ(ClientPixel(h, 100, 60), face) << "the parent shows inside";
  const TInk caption = InkOf(h, RGB(255, 0, 0));
  ASSERT_GE(caption.Left, 0);
  EXPECT_GE(caption.Left, 8);
  EXPECT_LE(caption.Left, 10) << "the caption 8 pixels in";
  SIZE text{};
  dc = GetDC(h);
  SelectObject(dc, group->GetFont()->GetHandle());
  GetTextExtentPoint32A(dc, "Levels", 6, &text);
  ReleaseDC(h, dc);
  const TScreenShot shot(h);
  for (int x = 8; x < 8 + text.cx; ++x) EXPECT_NE(shot.At(x, a), shadow) << "the caption blanks the line, x " << x;
}

// ---- Dialogs of other windows

// The table index of a GDI object made now (freed at once): objects left alive push it up.
unsigned NextGdiIndex() {
  HBRUSH probe = CreateSolidBrush(RGB(1, 2, 3));
  const unsigned index = unsigned(reinterpret_cast<UINT_PTR>(probe) & 0xFFFF);
  DeleteObject(probe);
  return index;
}

// A dialog page: a child "#32770" window with a static text.
HWND MakePage(HWND Parent) {
  HWND page = CreateWindowExA(WS_EX_CONTROLPARENT, "#32770", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 100, Parent,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  CreateWindowExA(0, "Static", "Page text", WS_CHILD | WS_VISIBLE, 10, 10, 120, 20, page, nullptr,
                  GetModuleHandleA(nullptr), nullptr);
  return page;
}

TEST(ControlSkinDialogs, ADialogPageIsFilledAndRepaintsWithoutLeaking) {
  TOwned<TSkinData> data = ProbeData();
  TLoggedWindow owner(WS_OVERLAPPEDWINDOW, nullptr, 80, 80, 320, 220);
  HWND page = MakePage(owner.Handle());
  TOwned<TWinSkinForm> skin = SkinWindow(owner.Handle(), data.get());
  ShowOnTop(owner.Handle());
  ASSERT_EQ(SkinClassOf(skin.get(), page), "TSkinBoxH");
  // The erase fills, yet answers 0.
  HDC dc = GetDC(page);
  EXPECT_EQ(SendMessageA(page, WM_ERASEBKGND, WPARAM(dc), 0), 0);
  ReleaseDC(page, dc);
  Pump(40);
  EXPECT_EQ(ClientPixel(page, 190, 90), Rgb(200, 201, 202));
  // Statics paint on the face brush.
  HWND text = GetWindow(page, GW_CHILD);
  dc = GetDC(text);
  EXPECT_EQ(HBRUSH(SendMessageA(page, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(text))),
            data->GetFaceBrush()->GetHandle());
  ReleaseDC(text, dc);
  auto repaint = [&] {
    RedrawWindow(owner.Handle(), nullptr, nullptr,
                 RDW_ALLCHILDREN | RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  };
  repaint();
  // The system's own count where it keeps one; and the index the next GDI object gets,
  // which grows with every object left alive.
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  const unsigned before = NextGdiIndex();
  for (int i = 0; i < 200; ++i) repaint();
  EXPECT_LT(NextGdiIndex(), before + 50) << "no GDI object per erase";
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi + 2);
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user + 2);
}

// A message box of the system, skinned while it shows; its OK button is clicked with
// the real mouse.
TOwned<TSkinData>* gBoxData = nullptr;
TWinSkinForm* gBoxSkin = nullptr;
std::string gBoxButtonSkin;
void CALLBACK SkinTheBox(HWND, UINT, UINT_PTR Timer, DWORD) {
  HWND box = FindWindowA("#32770", "Skinned box");
  if (!box || gBoxSkin) return;
  KillTimer(nullptr, Timer);
  gBoxSkin = NewObject<TWinSkinForm>(nullptr);
  gBoxSkin->SetHandle(box);
  gBoxSkin->InitWindow(gBoxData->get());
  SendMessageA(box, SKM_FINISH, 0, 1000);
  HWND ok = GetDlgItem(box, IDOK);
  gBoxButtonSkin = SkinClassOf(gBoxSkin, ok);
  RECT r{};
  GetWindowRect(ok, &r);
  MouseTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  MouseButton(true);
  MouseButton(false);
}

TEST(ControlSkinDialogs, ASkinnedMessageBoxsOKPostsIDOK) {
  TOwned<TSkinData> data = ProbeData();
  gBoxData = &data;
  POINT cursor{};
  GetCursorPos(&cursor);
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, SkinTheBox);
  const int answer = MessageBoxA(nullptr, "Press OK", "Skinned box", MB_OK);
  KillTimer(nullptr, timer);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(gBoxButtonSkin, "TSkinButton");
  if (gBoxSkin) gBoxSkin->Free();
  gBoxSkin = nullptr;
  gBoxData = nullptr;
  SetCursorPos(cursor.x, cursor.y);
}

}  // namespace

namespace {

// A page control of three sheets, its tabs where asked.
TPageControl* AddPages(TForm* Form, TTabPosition Position, int Tag = 0) {
  auto* pages = NewObject<TPageControl>(Form);
  pages->SetParent(Form);
  pages->SetBounds(20, 20, 300, 200);
  pages->SetTag(Tag);
  for (const char* caption : {"First", "Second", "Third"}) {
    auto* sheet = NewObject<TTabSheet>(Form);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
  }
  pages->SetTabPosition(Position);
  return pages;
}

RECT TabRect(TPageControl* Pages, int Index) {
  RECT r{};
  SendMessageA(Pages->GetHandle(), TCM_GETITEMRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&r));
  return r;
}

TEST_F(ControlSkins, TabsInEveryOrientationShowTheirFrames) {
  for (TTabPosition position : {tpTop, tpBottom, tpLeft, tpRight}) {
    SetUp();
    TPageControl* pages = AddPages(FForm.get(), position);
    TWinSkinForm* skin = Show();
    auto* tab = dynamic_cast<TSkinTab*>(skin->FindControlSkin(pages));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetOrientation(), int(position));
    HWND h = pages->GetHandle();
    Pump(60);
    // Three pixels in from the tab's corner: the frame's own colour whatever the turn.
    for (int i = 0; i < 3; ++i) {
      const RECT r = TabRect(pages, i);
      EXPECT_EQ(ClientPixel(h, r.left + 3, r.top + 3), Probe(Tabs, i == 0 ? 2 : 1))
          << "position " << position << " tab " << i;
    }
    // The page area's edge is the pane image's.
    RECT page{0, 0, 300, 200};
    SendMessageA(h, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    const POINT edge = position == tpLeft ? POINT{299, 100} : POINT{1, (page.top + page.bottom) / 2};
    EXPECT_EQ(ClientPixel(h, edge.x, edge.y), Probe(Tabborder, 1)) << "position " << position;
    // The selected page's frame follows the selection.
    pages->SetActivePageIndex(2);
    Pump(60);
    const RECT third = TabRect(pages, 2);
    EXPECT_EQ(ClientPixel(h, third.left + 3, third.top + 3), Probe(Tabs, 2)) << "position " << position;
    TearDown();
  }
}

TEST_F(ControlSkins, Tag7777PagesGetCloseBoxesThatClosePages) {
  TPageControl* pages = AddPages(FForm.get(), tpTop, 7777);
  TPageControl* bottom = AddPages(FForm.get(), tpBottom, 7777);
  bottom->SetTop(230);
  TWinSkinForm* skin = Show();
  EXPECT_FALSE(dynamic_cast<TSkinTab*>(skin->FindControlSkin(bottom))->GetCloseButtons()) << "only top tabs";
  auto* tab = dynamic_cast<TSkinTab*>(skin->FindControlSkin(pages));
  ASSERT_TRUE(tab->GetCloseButtons());
  Pump(60);
  ASSERT_EQ(tab->GetCloseRects().size(), 3u);
  // A press on the second tab's box closes that page and changes no selection.
  const TRect box = tab->GetCloseRects()[1];
  const POINT at = ScreenOf(pages->GetHandle(), (box.left + box.right) / 2, (box.top + box.bottom) / 2);
  MouseTo(at.x, at.y);
  MouseButton(true);
  MouseButton(false);
  EXPECT_EQ(pages->GetPageCount(), 2);
  EXPECT_EQ(pages->GetActivePageIndex(), 0);
  // A press elsewhere on a tab selects it.
  const RECT second = TabRect(pages, 1);
  const POINT on = ScreenOf(pages->GetHandle(), second.left + 6, (second.top + second.bottom) / 2);
  MouseTo(on.x, on.y);
  MouseButton(true);
  MouseButton(false);
  EXPECT_EQ(pages->GetActivePageIndex(), 1);
}

TEST_F(ControlSkins, ComboBoxesShowTheirButtonInEveryMode) {
  auto* combo = Add<TComboBox>(FForm.get(), 20, 20, 150, 24);
  auto* list = Add<TComboBox>(FForm.get(), 20, 60, 150, 24);
  list->SetStyle(csDropDownList);
  auto* left = Add<TComboBox>(FForm.get(), 20, 100, 150, 24);
  left->HandleNeeded();
  SetWindowLongPtrA(left->GetHandle(), GWL_EXSTYLE,
                    GetWindowLongPtrA(left->GetHandle(), GWL_EXSTYLE) | WS_EX_LEFTSCROLLBAR);
  TWinSkinForm* skin = Show();
  auto* comboSkin = dynamic_cast<TSkinComBox*>(skin->FindControlSkin(combo));
  auto* listSkin = dynamic_cast<TSkinComBox*>(skin->FindControlSkin(list));
  ASSERT_NE(comboSkin, nullptr);
  ASSERT_NE(listSkin, nullptr);
  EXPECT_NE(comboSkin->GetEditChild(), nullptr) << "the drop-down's edit is subclassed";
  EXPECT_EQ(listSkin->GetEditChild(), nullptr) << "a drop-down list has none";
  const int b = GetSystemMetrics(SM_CXHSCROLL);
  Pump(60);
  ShootWindow(FForm->GetHandle(), "combos");
  HWND h = combo->GetHandle();
  RECT r{};
  GetClientRect(h, &r);
  // The button at the right (b + 2 wide), the sunken edge elsewhere, the glyph centred.
  EXPECT_EQ(ClientPixel(h, r.right - b, 3), Probe(Combobutton, 1));
  EXPECT_EQ(ClientPixel(h, 1, r.bottom / 2), Probe(Sunkedge, 1));
  EXPECT_EQ(ClientPixel(h, r.right - 2 - b / 2, r.bottom / 2), Probe(Extras, 1));
  // The mirrored button on the left (in whichever state the focus leaves it).
  EXPECT_EQ(GetRValue(ClientPixel(left->GetHandle(), 4, 3)), 5 * Combobutton);
  // A press in the edit shows the button pressed until the release.
  const POINT in = ScreenOf(h, 20, r.bottom / 2);
  MouseTo(in.x, in.y);
  MouseButton(true);
  EXPECT_EQ(comboSkin->GetLastFrame(), 2);
  EXPECT_EQ(ClientPixel(h, r.right - b, 3), Probe(Combobutton, 2));
  MouseButton(false);
  EXPECT_NE(comboSkin->GetLastFrame(), 2);
}

TEST_F(ControlSkins, CompactComboBoxesLetHotWinOverDisabled) {
  FData = ProbeData("probe-compactcombo");
  auto* combo = Add<TComboBox>(FForm.get(), 20, 20, 150, 24);
  TWinSkinForm* skin = Show();
  auto* comboSkin = dynamic_cast<TSkinComBox*>(skin->FindControlSkin(combo));
  combo->SetEnabled(false);
  Pump(60);
  EXPECT_EQ(comboSkin->GetLastFrame(), 3);
  // The mouse over it while disabled: hot wins.
  combo->Perform(CM_MOUSEENTER);
  comboSkin->PaintWindow(nullptr);
  EXPECT_EQ(comboSkin->GetLastFrame(), 4);
  combo->Perform(CM_MOUSELEAVE);
  EXPECT_EQ(comboSkin->GetLastFrame(), 3);
}

TEST_F(ControlSkins, StatusBarPanelsAndSimpleMode) {
  auto* bar = Add<TStatusBar>(FForm.get(), 0, 0, 300, 24);
  bar->SetAlign(alBottom);
  for (int width : {80, 100, 60}) bar->GetPanels()->Add()->SetWidth(width);
  bar->GetPanels()->GetItems(1)->SetBevel(pbRaised);
  bar->GetPanels()->GetItems(2)->SetBevel(pbNone);
  bar->GetPanels()->GetItems(0)->SetText("");
  Show();
  HWND h = bar->GetHandle();
  RECT r{};
  GetClientRect(h, &r);
  Pump(60);
  auto panel = [&](int i) {
    RECT p{};
    SendMessageA(h, SB_GETRECT, WPARAM(i), reinterpret_cast<LPARAM>(&p));
    return p;
  };
  // Bevel codes 1 lowered, 2 raised, 3 none; the frames reach 2 pixels past the window's
  // panel rectangles, the last to the bar's right edge.
  EXPECT_EQ(ClientPixel(h, panel(0).left + 3, r.bottom / 2), Probe(Statusedges, 1));
  EXPECT_EQ(ClientPixel(h, panel(1).left + 3, r.bottom / 2), Probe(Statusedges, 2));
  EXPECT_EQ(ClientPixel(h, panel(2).left + 3, r.bottom / 2), Probe(Statusedges, 3));
  EXPECT_EQ(ClientPixel(h, panel(0).right + 1, r.bottom / 2), Probe(Statusedges, 1));
  EXPECT_EQ(ClientPixel(h, r.right - 20, 4), Probe(Statusedges, 3)) << "the last panel reaches the edge";
  // An owner-draw panel gets its bevel, then the handler draws over it in its rectangle
  // shrunk by 2.
  std::vector<RECT> drawn;
  bar->OnDrawPanel = [&](TCustomStatusBar*, TStatusPanel* Panel, const TRect& R) {
    if (Panel->GetIndex() == 1) drawn.push_back(R);
  };
  bar->GetPanels()->GetItems(1)->SetStyle(psOwnerDraw);
  drawn.clear();
  InvalidateRect(h, nullptr, TRUE);
  Pump(60);
  ASSERT_FALSE(drawn.empty());
  RECT expected = panel(1);
  InflateRect(&expected, -2, -2);
  EXPECT_TRUE(EqualRect(&drawn.back(), &expected));
  EXPECT_EQ(ClientPixel(h, panel(1).left + 1, r.bottom / 2), Probe(Statusedges, 2)) << "the bevel is still drawn";
  // Simple mode: one lowered bevel over the whole bar.
  bar->SetSimplePanel(true);
  bar->SetSimpleText("Simple");
  Pump(60);
  EXPECT_EQ(ClientPixel(h, r.right - 40, 4), Probe(Statusedges, 1));
  EXPECT_EQ(ClientPixel(h, 150, 4), Probe(Statusedges, 1));
}

TEST_F(ControlSkins, UpDownHalvesAndEditBorders) {
  auto* edit = Add<TEdit>(FForm.get(), 20, 20, 120, 24);
  HWND arrows = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS, 200, 20, 20, 40,
                                FForm->GetHandle(), nullptr, GetModuleHandleA(nullptr), nullptr);
  TWinSkinForm* skin = Show();
  auto* upDown = NewObject<TSkinUpDown>(skin);
  upDown->InitWindow(arrows, FData.get(), skin, nullptr);
  Pump(60);
  // The edit's border: ButtonShadow outside, white inside.
  EXPECT_EQ(WindowPixel(edit->GetHandle(), 60, 0), Rgb(28, 29, 30));
  EXPECT_EQ(WindowPixel(edit->GetHandle(), 60, 1), Rgb(255, 255, 255));
  // Pressed on its upper half: frame 2 there, 5 (the lower half's normal) below.
  const POINT up = ScreenOf(arrows, 10, 8);
  MouseTo(up.x, up.y);
  MouseButton(true);
  EXPECT_EQ(upDown->GetHalfFrame(0), 2);
  EXPECT_EQ(upDown->GetHalfFrame(1), 5);
  RECT size{};
  GetClientRect(arrows, &size);
  ASSERT_GE(size.right, 16) << "room beside the 14-pixel glyph";
  const int w = size.right, h = size.bottom;
  EXPECT_EQ(ClientPixel(arrows, 0, h / 4), Probe(Updownv, 2));
  EXPECT_EQ(ClientPixel(arrows, w / 2, h / 4), Probe(Updownvglyph, 2)) << "its glyph centred";
  EXPECT_EQ(ClientPixel(arrows, 0, 3 * h / 4), Probe(Updownv, 5));
  MouseButton(false);
  EXPECT_EQ(upDown->GetHalfFrame(0), 4) << "hot under the mouse";
  EnableWindow(arrows, FALSE);
  upDown->PaintWindow(nullptr);
  EXPECT_EQ(upDown->GetHalfFrame(0), 3);
  EXPECT_EQ(upDown->GetHalfFrame(1), 7);
}

}  // namespace

namespace {

TEST_F(ControlSkins, BothPrintMessagesPaintTheSkin) {
  auto* check = Add<TCheckBox>(FForm.get(), 20, 20, 120, 20);
  auto* pages = AddPages(FForm.get(), tpTop);
  pages->SetTop(60);
  Show();
  TTabSheet* sheet = pages->GetPages(0);
  for (UINT message : {UINT(WM_PRINT), UINT(WM_PRINTCLIENT)}) {
    for (TWinControl* c : {static_cast<TWinControl*>(check), static_cast<TWinControl*>(sheet)}) {
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 200);
      HGDIOBJ old = SelectObject(dc, bitmap);
      const RECT all{0, 0, 200, 200};
      FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
      SendMessageA(c->GetHandle(), message, WPARAM(dc), PRF_CLIENT);
      const COLORREF expected = c == check ? Probe(Check, 1) : Rgb(200, 201, 202);
      EXPECT_EQ(GetPixel(dc, 6, 10), expected) << c->ClassName() << " message " << std::hex << message;
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
      ReleaseDC(nullptr, screen);
    }
  }
}

}  // namespace
