// Skins of kinds the class library does not build, on real windows with small test
// controls: progress and track bars over the common controls, glyph buttons, speed
// buttons and glyph strips for another maker's check box.
#include <gtest/gtest.h>

#include "SkinnedFormTest.h"
#include "classlib/ComCtrls.h"
#include "classlib/ExtCtrls.h"
#include "TestControls.h"
#include "probe_skin.h"

using namespace skinwindows;
using namespace probeskin;

// Puts test controls on a real form, lets the skin attach to them and then reads back both the
// skin objects and the pixels they painted. The tests share the fixture's form and skin data,
// whose list of "class=kind" lines chooses the skin for a control class. Controls and list lines
// therefore come before Show, which returns the form's skin; FindControlSkin then leads from a
// control to its own skin. After a change, Pump lets the window handle its paint messages before a
// pixel is compared with the colour Probe gives for an element and frame.
IMPLEMENT_CLASS(TProgressBar, TWinControl)
IMPLEMENT_CLASS_PROPS(TTrackBar, TWinControl)
IMPLEMENT_CLASS_PROPS(TBitBtn, TButton)
IMPLEMENT_CLASS_PROPS(TSpeedButton, TGraphicControl)
IMPLEMENT_CLASS_PROPS(TRzCheckBox, TCustomControl)

namespace {

class IndicatorSkins : public TSkinnedFormTest {
 protected:
  void SetUp() override {
    TSkinnedFormTest::SetUp();
    // Clearing drops the lines the skin data came with, so the three below are the whole list.
    // Speed buttons and TRzCheckBox are not on it and still get their skins in the tests further
    // down.
    FData->GetSkin3rd()->Clear();
    for (const char* line : {"TProgressBar=progress", "TTrackBar=trackbar", "TBitBtn=bitbtn"})
      FData->GetSkin3rd()->Add(line);
  }
};

TEST_F(IndicatorSkins, ProgressBarsFillFromTheirMinimum) {
  auto* bar = Add<TProgressBar>(20, 20, 200, 20);
  auto* tall = Add<TProgressBar>(260, 20, 20, 200);
  // The style can only be changed on an existing window, so the handle is forced here, ahead of
  // Show, and the skin meets a bar that is already vertical.
  tall->HandleNeeded();
  SetWindowLongPtrA(tall->GetHandle(), GWL_STYLE, GetWindowLongPtrA(tall->GetHandle(), GWL_STYLE) | PBS_VERTICAL);
  TWinSkinForm* skin = Show();
  auto* progress = dynamic_cast<TSkinProgress*>(skin->FindControlSkin(bar));
  ASSERT_NE(progress, nullptr);
  HWND h = bar->GetHandle();
  struct Case {
    int Min, Max, Position, Filled;
  } cases[] = {
      {0, 100, 0, 0}, {0, 100, 50, 100}, {0, 100, 100, 200}, {50, 150, 100, 100}, {50, 150, 50, 0}, {0, 0, 0, 0},
  };
  // Filled is (Position - Min) * 200 / (Max - Min) on the 200 pixel bar: 50..150 at 100 gives 50 *
  // 200 / 100 = 100. The empty range 0..0 has nothing to divide by and must give 0.
  for (const Case& c : cases) {
    // The range goes first because the control limits a new position to the range it has at that
    // moment.
    SendMessageA(h, PBM_SETRANGE32, WPARAM(c.Min), LPARAM(c.Max));
    SendMessageA(h, PBM_SETPOS, WPARAM(c.Position), 0);
    InvalidateRect(h, nullptr, TRUE);
    Pump(40);
    EXPECT_EQ(progress->GetFilled(), c.Filled) << c.Min << ".." << c.Max << " at " << c.Position;
    // The probe point lies two pixels inside the filled part, so an empty bar has none; likewise a
    // full bar has no empty frame to look at below.
    if (c.Filled > 2) {
      EXPECT_EQ(ClientPixel(h, c.Filled - 2, 10), Probe(Progress, 2));
    }
    if (c.Filled < 198) {
      EXPECT_EQ(ClientPixel(h, 198, 10), Probe(Progress, 1)) << "the empty frame beyond";
    }
  }
  // A vertical bar fills from the bottom.
  HWND t = tall->GetHandle();
  SendMessageA(t, PBM_SETRANGE32, 0, 100);
  // A quarter of 200 is 50 pixels, so the filled part is y 150 to 199: 195 lies in it and 100
  // above it.
  SendMessageA(t, PBM_SETPOS, 25, 0);
  InvalidateRect(t, nullptr, TRUE);
  Pump(40);
  EXPECT_EQ(ClientPixel(t, 10, 195), Probe(Progress, 2));
  EXPECT_EQ(ClientPixel(t, 10, 100), Probe(Progress, 1));
}

TEST_F(IndicatorSkins, TrackBarsDrawThumbAndChannelThroughCustomDraw) {
  auto* track = Add<TTrackBar>(20, 20, 200, 40);
  TWinSkinForm* skin = Show();
  ASSERT_EQ(SkinClassOf(skin, static_cast<TControl*>(track)), "TSkinTrackBar");
  EXPECT_TRUE(track->GetTransparent()) << "the trackbar kind makes it transparent";
  HWND h = track->GetHandle();
  InvalidateRect(h, nullptr, TRUE);
  Pump(60);
  // The control itself is asked where thumb and channel are, since their places depend on the
  // common controls and not on the skin.
  RECT thumb{}, channel{};
  SendMessageA(h, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessageA(h, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  EXPECT_EQ(ClientPixel(h, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2), Probe(Thumbh, 2));
  // The channel's image, 6 high, from half the channel's height down.
  const int y = channel.top + ((channel.bottom - channel.top) > 6 ? (channel.bottom - channel.top) / 2 : 0);
  // One pixel below the image's top edge: a channel 8 high starts the image 4 down and is read 5
  // down.
  EXPECT_EQ(ClientPixel(h, channel.right - 8, y + 1), Probe(Track, 1));
}

TEST_F(IndicatorSkins, GlyphButtonsLayOutGlyphAndCaption) {
  auto* button = Add<TBitBtn>(20, 20, 120, 40);
  // Four parts, each a flat colour: normal, disabled, pressed, down.
  TOwned<TBitmap> glyph(NewObject<TBitmap>());
  glyph->SetPixelFormat(pf24bit);
  // Four parts of 16 by 16 side by side; SetNumGlyphs(4) below tells the button to divide the
  // width.
  glyph->SetSize(64, 16);
  const TColor parts[4] = {TColor(RGB(200, 0, 0)), TColor(RGB(0, 200, 0)), TColor(RGB(0, 0, 200)), clWhite};
  for (int i = 0; i < 4; ++i) {
    glyph->GetCanvas()->GetBrush()->SetColor(parts[i]);
    glyph->GetCanvas()->FillRect(Rect(i * 16, 0, i * 16 + 16, 16));
    // Each part's bottom-left pixel is its transparent colour.
    glyph->GetCanvas()->SetPixels(i * 16, 15, TColor(RGB(255, 0, 255)));
  }
  button->SetGlyph(glyph.get());
  button->SetNumGlyphs(4);
  button->SetCaption("");
  TWinSkinForm* skin = Show();
  ASSERT_EQ(SkinClassOf(skin, static_cast<TControl*>(button)), "TSkinBitButton");
  // The 16 pixel part in the 120 by 40 button starts at (120 - 16) / 2 = 52 and (40 - 16) / 2 =
  // 12, so (60, 20) is its middle.
  HWND h = button->GetHandle();
  // No caption, no margin: the glyph centred.
  EXPECT_EQ(ClientPixel(h, 60, 20), RGB(200, 0, 0));
  // Disabled: part 2 in grey (the mean of its channels).
  button->SetEnabled(false);
  Pump(60);
  // Part 2 is pure green 200, and (0 + 200 + 0) / 3 cut down is 66.
  EXPECT_EQ(ClientPixel(h, 60, 20), RGB(66, 66, 66));
  // One part only: part 1 in grey.
  button->SetNumGlyphs(1);
  // Cutting the width to 16 keeps the red first part, whose mean is 66 as well. The number of
  // parts has to match the new width, or the button would divide these 16 pixels again.
  glyph->SetSize(16, 16);
  button->SetGlyph(glyph.get());
  button->Invalidate();
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 60, 20), RGB(66, 66, 66));
  // Left layout with a margin: the glyph at the margin.
  button->SetEnabled(true);
  // With margin 6 the glyph covers x 6 to 21, so its middle is 14 and the button's centre no
  // longer shows it.
  button->SetMargin(6);
  button->SetCaption("Go");
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 6 + 8, 20), RGB(200, 0, 0));
  EXPECT_NE(ClientPixel(h, 60, 20), RGB(200, 0, 0));
}

TEST_F(IndicatorSkins, SpeedButtonsPaintOnTheirParent) {
  auto* speed = NewObject<TSpeedButton>(FForm.get());
  speed->SetParent(FForm.get());
  speed->SetBounds(20, 20, 60, 30);
  speed->SetFlat(true);
  auto* framed = NewObject<TSpeedButton>(FForm.get());
  framed->SetParent(FForm.get());
  framed->SetBounds(100, 20, 60, 30);
  TWinSkinForm* skin = Show();
  ASSERT_EQ(SkinClassOf(skin, static_cast<TControl*>(speed)), "TSkinSpeedButton");
  // A graphic control has no window of its own, so its pixels are read from the form, at the
  // control's position plus an offset.
  HWND form = FForm->GetHandle();
  Pump(60);
  EXPECT_EQ(ClientPixel(form, 20 + 5, 20 + 10), Rgb(200, 201, 202)) << "flat: only the background";
  EXPECT_EQ(ClientPixel(form, 100 + 5, 20 + 10), Probe(Button, 1)) << "not flat: the frame";
  // The button is still flat: being down must bring up a frame that flat alone leaves out.
  speed->SetDown(true);
  speed->Invalidate();
  Pump(60);
  EXPECT_EQ(ClientPixel(form, 20 + 5, 20 + 10), Probe(Button, 2)) << "down: the pressed frame";
}

TEST_F(IndicatorSkins, AnotherMakersCheckBoxGetsGlyphStrips) {
  auto* check = Add<TRzCheckBox>(20, 20, 120, 20);
  TWinSkinForm* skin = Show();
  auto* strips = dynamic_cast<TSkinObjImage*>(skin->FindControlSkin(check));
  ASSERT_NE(strips, nullptr);
  EXPECT_EQ(strips->GetKind(), 1);
  EXPECT_TRUE(check->GetUseCustomGlyphs());
  EXPECT_EQ(check->UseChanges, 2) << "off, then on: the control reloads";
  EXPECT_EQ(check->GetTransparentColor(), 0xFF00FF);
  TBitmap* glyphs = check->GetCustomGlyphs();
  ASSERT_EQ(glyphs->GetWidth(), 9 * 13);
  // Cells 0 and 3 from frame 1, 1 and 4 from frame 2, 6 from 3, 7 from 4 (1-based).
  const int frames[] = {1, 2, -1, 1, 2, -1, 3, 4, -1};
  for (int cell = 0; cell < 9; ++cell) {
    if (frames[cell] < 0) continue;
    // Each cell is 13 wide, so adding 6 gives its middle: cell 3 is read at x 45.
    EXPECT_EQ(COLORREF(glyphs->GetCanvas()->GetPixels(cell * 13 + 6, 6)), Probe(Check, frames[cell])) << cell;
  }
  // Freeing the skins must hand the control back as it was, with its custom glyphs switched off.
  skin->FreeControlSkins();
  EXPECT_FALSE(check->GetUseCustomGlyphs());
}

}  // namespace

namespace {

// Every kind on one form in the house skin, shot skinned and with the skins switched off
// (SONARWICK_SKIN_SHOTS names the folder). The two pictures differ where skins paint.
TEST_F(IndicatorSkins, AGalleryOfEveryKindInTheHouseSkin) {
  // This replaces the data that SetUp prepared, so the three lines have to be added again. The
  // list is not cleared, which keeps any lines of the house skin itself.
  FData = ProbeData("house");
  FData->GetSkin3rd()->Add("TProgressBar=progress");
  FData->GetSkin3rd()->Add("TTrackBar=trackbar");
  FData->GetSkin3rd()->Add("TBitBtn=bitbtn");
  FForm->SetBounds(40, 40, 640, 420);
  FForm->SetCaption("Gallery");
  auto* button = Add<TButton>(10, 10, 90, 28);
  button->SetCaption("Button");
  Add<TBitBtn>(110, 10, 90, 28)->SetCaption("Bit button");
  auto* speed = NewObject<TSpeedButton>(FForm.get());
  speed->SetParent(FForm.get());
  speed->SetBounds(210, 10, 90, 28);
  speed->SetCaption("Speed");
  auto* check = Add<TCheckBox>(10, 50, 120, 20);
  check->SetCaption("Check box");
  check->SetChecked(true);
  Add<TRadioButton>(140, 50, 120, 20)->SetCaption("Radio");
  auto* group = Add<TGroupBox>(10, 80, 180, 90);
  group->SetCaption("Group box");
  auto* radios = Add<TRadioGroup>(200, 80, 180, 90);
  radios->SetCaption("Radio group");
  radios->GetItems()->Add("One");
  radios->GetItems()->Add("Two");
  radios->SetItemIndex(1);
  auto* panel = Add<TPanel>(390, 80, 110, 90);
  panel->SetCaption("Panel");
  Add<TEdit>(10, 180, 120, 24)->SetText("Edit");
  auto* combo = Add<TComboBox>(140, 180, 120, 24);
  combo->GetItems()->Add("Combo box");
  combo->SetItemIndex(0);
  auto* list = Add<TListBox>(270, 180, 110, 90);
  // Thirty items do not fit in 90 pixels, so the list needs its scroll bar and the picture shows a
  // skinned one.
  for (int i = 0; i < 30; ++i) list->GetItems()->Add("List item " + std::to_string(i));
  auto* memo = Add<TMemo>(390, 180, 110, 90);
  memo->SetScrollBars(ssBoth);
  memo->SetText("A memo\r\nwith lines\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  auto* pages = Add<TPageControl>(10, 280, 250, 100);
  for (const char* caption : {"Spectrum", "Levels", "Wave"}) {
    auto* sheet = NewObject<TTabSheet>(FForm.get());
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
  }
  auto* progress = Add<TProgressBar>(270, 290, 200, 18);
  auto* track = Add<TTrackBar>(270, 320, 200, 36);
  auto* status = Add<TStatusBar>(0, 0, 100, 22);
  status->SetAlign(alBottom);
  status->GetPanels()->Add()->SetText("Status");
  status->GetPanels()->Add()->SetText("bar");
  TWinSkinForm* skin = Show();
  // The position goes straight to the control by message, so it waits until Show has run and the
  // window exists.
  SendMessageA(progress->GetHandle(), PBM_SETPOS, 60, 0);
  (void)track;
  HWND form = FForm->GetHandle();
  Pump(200);
  // Taken near the top edge, above the caption, and before the skins go off, to compare with the
  // plain button at the end.
  const COLORREF skinned = ClientPixel(button->GetHandle(), 45, 4);
  ShootWindow(form, "gallery-skinned");
  for (TSkinControl* s : skin->GetControlSkins()) {
    // Skins of controls without a window, such as the speed button, have no handle to send the
    // message to.
    if (s->GetHandle()) SendMessageA(s->GetHandle(), SKM_SWITCH, 0, 0);
    // The switch message is not relied on for scroll bars: their overlays are hidden one by one,
    // and a control may have only one of the two.
    if (auto* bars = dynamic_cast<TSkinScrollbar*>(s))
      for (TWScrollbar* overlay : {bars->GetHorizontal(), bars->GetVertical()})
        if (overlay) overlay->HideOverlay();
  }
  // The frame and all children must be redrawn too, or skinned borders would stay in the second
  // picture.
  RedrawWindow(form, nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  Pump(200);
  ShootWindow(form, "gallery-plain");
  EXPECT_NE(ClientPixel(button->GetHandle(), 45, 4), skinned);
}

}  // namespace

namespace {

TEST_F(IndicatorSkins, MenuButtonsDrawTheirDropArrow) {
  // The fixture maps TBitBtn to the plain glyph button kind, so that line must go before the menu
  // kind is set.
  FData->GetSkin3rd()->Clear();
  FData->GetSkin3rd()->Add("TBitBtn=menubtn");
  auto* button = Add<TBitBtn>(20, 20, 120, 30);
  button->SetCaption("Menu");
  // This button is only there to take the focus, so that the menu button can first be seen in its
  // normal frame.
  auto* other = Add<TButton>(20, 60, 120, 30);
  TWinSkinForm* skin = Show();
  ASSERT_EQ(SkinClassOf(skin, static_cast<TControl*>(button)), "TSkinMenuButton");
  HWND h = button->GetHandle();
  other->SetFocus();
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 120 - 12, 15 + 1), ColorToRGB(clWindowText)) << "the arrow";
  EXPECT_EQ(ClientPixel(h, 5, 10), Probe(Button, 1));
  button->SetFocus();
  Pump(60);
  EXPECT_EQ(ClientPixel(h, 5, 10), Probe(Button, 4)) << "focused shows as hot";
  button->SetEnabled(false);
  Pump(60);
  // The same arrow pixel as before, 12 from the right edge and one below the middle: a disabled
  // button draws it in the shadow colour.
  EXPECT_EQ(ClientPixel(h, 120 - 12, 15 + 1), ColorToRGB(clBtnShadow));
}

}  // namespace
