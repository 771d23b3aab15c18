// The control skins on real windows: a skinned form of the class library's controls,
// read back from the screen (the probe skin paints every frame in a colour that names
// it), driven with the real mouse and keyboard; a skinned dialog of Win32 controls.
#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "SkinWindows.h"
#include "classlib/ExtCtrls.h"
#include "classlib/StdCtrls.h"
#include "probe_skin.h"

using namespace skinwindows;
using namespace probeskin;

namespace {

class ControlSkins : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCursorPos(&FCursor);
    FData = ProbeData();
    FForm.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    FForm->SetBounds(60, 60, 420, 300);
  }
  void TearDown() override {
    FForm.reset();
    SetCursorPos(FCursor.x, FCursor.y);
  }
  template <class T>
  T* Add(TWinControl* Parent, int X, int Y, int W, int H) {
    auto* c = NewObject<T>(FForm.get());
    c->SetParent(Parent);
    c->SetBounds(X, Y, W, H);
    return c;
  }
  TWinSkinForm* Show() {
    FForm->Show();
    TWinSkinForm* skin = SkinForm(FForm.get(), FData.get());
    ShowOnTop(FForm->GetHandle());
    return skin;
  }
  // The mouse to a client point of the control.
  void Point(TWinControl* Control, int X, int Y) {
    const POINT p = ScreenOf(Control->GetHandle(), X, Y);
    MouseTo(p.x, p.y);
  }

  POINT FCursor{};
  TOwned<TSkinData> FData;
  TOwned<TForm> FForm;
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
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  for (int i = 0; i < 200; ++i) repaint();
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi + 2) << "no GDI object per erase";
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
