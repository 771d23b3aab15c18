// The 3-D label on a real form: where each layer lands, found by the bounding boxes of
// their colours (the presets, flying, extrusion), the preset and custom switching, the
// push-button behaviour by real messages, rotation and the texture inside the letters.
#include <gtest/gtest.h>

#include <algorithm>

#include "ControlsFixture.h"
#include "controls/ZelLabel.h"

namespace {

using namespace ctltest;

constexpr TColor kHighlight = 0x0000FF, kShadow = 0xFF0000, kText = 0x00FF00, kBack = 0xFFFFFF;

struct Box {
  int Left = 100000, Top = 100000, Right = -1, Bottom = -1;
  int Count = 0;
};

class Label : public ControlsTest {
 protected:
  TZelLabel* NewLabel(const char* Caption) {
    FForm = NewForm(300, 120);
    FForm->SetColor(kBack);
    auto* l = NewObject<TZelLabel>(FForm);
    l->SetParent(FForm);
    l->SetBounds(10, 10, 250, 90);
    l->SetCaption(Caption);
    l->GetFont()->SetColor(kText);
    // A bitmap font: its letters have no smoothed edges in blends of the layers' colours.
    l->GetFont()->SetName("MS Sans Serif");
    l->GetFont()->SetSize(12);
    l->SetColourShadow(kShadow);
    FForm->Show();
    return l;
  }
  // The bounding box of a colour in the label's area.
  Box BoxOf(TColor Colour) {
    Pump();
    TOwned<TBitmap> shot = Snapshot(FForm);
    Box b;
    for (int y = 10; y < 100; ++y)
      for (int x = 10; x < 260; ++x)
        if (At(shot.get(), x, y) == Colour) {
          b.Left = std::min(b.Left, x), b.Top = std::min(b.Top, y);
          b.Right = std::max(b.Right, x), b.Bottom = std::max(b.Bottom, y);
          ++b.Count;
        }
    return b;
  }
  TCustomForm* FForm = nullptr;
};

TEST_F(Label, LayersLandAtTheirPresetsOffsets) {
  TZelLabel* l = NewLabel("HI");
  l->SetColourHighlight(kHighlight);
  // Raised: highlight up-left, text one pixel in, shadow one further.
  Box h = BoxOf(kHighlight), t = BoxOf(kText), s = BoxOf(kShadow);
  ASSERT_GT(t.Count, 20);
  EXPECT_EQ(h.Left + 1, t.Left);
  EXPECT_EQ(h.Top + 1, t.Top);
  EXPECT_EQ(s.Right, t.Right + 1);
  EXPECT_EQ(s.Bottom, t.Bottom + 1);
  const int raisedLeft = t.Left;

  // Flying: grey highlight one pixel and the shadow five pixels down-right.
  l->SetEffectStyle(lsFlying);
  EXPECT_EQ(l->GetColourHighlight(), TColor(0x808080));
  t = BoxOf(kText), s = BoxOf(kShadow);
  const Box g = BoxOf(TColor(0x808080));
  EXPECT_EQ(t.Left, raisedLeft - 1) << "nothing up or left of the text: it starts at the origin";
  EXPECT_EQ(s.Right, t.Right + 5);
  EXPECT_EQ(s.Bottom, t.Bottom + 5);
  EXPECT_EQ(g.Right, t.Right + 1);

  // Extruded to depth 4: copies at 4, 3, 2 and 1 leave no gap between text and shadow.
  l->SetEffectStyle(lsShadow);
  l->SetDepthShadow(4);
  EXPECT_EQ(l->GetEffectStyle(), lsCustom) << "a depth set by hand";
  l->SetStyleShadow(loExtrude);
  t = BoxOf(kText), s = BoxOf(kShadow);
  EXPECT_EQ(s.Right, t.Right + 4);
  const int extruded = s.Count;
  l->SetStyleShadow(loNormal);
  EXPECT_LT(BoxOf(kShadow).Count, extruded) << "a single copy covers less";
  l->SetEffectStyle(lsNone);
  EXPECT_EQ(BoxOf(kShadow).Count, 0);
}

TEST_F(Label, PresetsAndTheButtonBehaviour) {
  TZelLabel* l = NewLabel("OK");
  struct Case {
    TZelLabelStyle Style;
    TZelLabelDirection Hd;
    int Hdepth;
    TZelLabelDirection Sd;
    int Sdepth;
  } table[] = {
      {lsNone, ldNone, 0, ldNone, 0},         {lsRaised, ldUpLeft, 1, ldDownRight, 1},
      {lsSunken, ldDownRight, 1, ldUpLeft, 1}, {lsShadow, ldNone, 0, ldDownRight, 2},
      {lsFlying, ldDownRight, 1, ldDownRight, 5},
  };
  for (const Case& c : table) {
    l->SetEffectStyle(c.Style);
    EXPECT_EQ(l->GetDirectionHighlight(), c.Hd) << c.Style;
    EXPECT_EQ(l->GetDepthHighlight(), c.Hdepth) << c.Style;
    EXPECT_EQ(l->GetDirectionShadow(), c.Sd) << c.Style;
    EXPECT_EQ(l->GetDepthShadow(), c.Sdepth) << c.Style;
  }
  l->SetDirectionHighlight(ldUp);
  EXPECT_EQ(l->GetEffectStyle(), lsCustom);

  l->SetAsButton(true);
  EXPECT_EQ(l->GetEffectStyle(), lsRaised);
  HWND w = FForm->GetHandle();
  Press(w, 50, 40);
  EXPECT_EQ(l->GetEffectStyle(), lsSunken);
  MoveHeld(w, 290, 110);
  EXPECT_EQ(l->GetEffectStyle(), lsRaised) << "rises when the pointer leaves";
  MoveHeld(w, 60, 40);
  EXPECT_EQ(l->GetEffectStyle(), lsSunken) << "sinks when it returns";
  Release(w, 60, 40);
  EXPECT_EQ(l->GetEffectStyle(), lsRaised);
  EXPECT_TRUE(l->GetAsButton());
  l->SetEffectStyle(lsShadow);
  EXPECT_FALSE(l->GetAsButton());
}

TEST_F(Label, TurnsItsTextAndFillsTheLettersWithATexture) {
  TZelLabel* l = NewLabel("WWWW");
  l->SetEffectStyle(lsNone);
  l->GetFont()->SetName("Times New Roman");
  l->GetFont()->SetSize(14);
  const Box flat = BoxOf(kText);
  ASSERT_GT(flat.Count, 20);
  EXPECT_GT(flat.Right - flat.Left, flat.Bottom - flat.Top);
  l->SetAngle(90);
  const Box turned = BoxOf(kText);
  ASSERT_GT(turned.Count, 20);
  EXPECT_GT(turned.Bottom - turned.Top, turned.Right - turned.Left) << "upright";
  for (int a : {180, 360, 45}) {
    l->SetAngle(a);
    EXPECT_GT(BoxOf(kText).Count, 20) << a;
  }
  l->SetAngle(0);
  // A texture of two colours shows only inside the letters.
  TOwned<TBitmap> texture(NewObject<TBitmap>());
  texture->SetPixelFormat(pf24bit);
  texture->SetSize(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) texture->GetCanvas()->SetPixels(x, y, (x + y) % 2 ? clRed : clBlue);
  l->SetBitmap(texture.get());
  EXPECT_EQ(BoxOf(kText).Count, 0);
  const Box red = BoxOf(clRed), blue = BoxOf(clBlue);
  EXPECT_GT(red.Count, 10);
  EXPECT_GT(blue.Count, 10);
  EXPECT_GE(red.Left, flat.Left - 1);
  EXPECT_LE(red.Right, flat.Right + 1);
  // Opaque: the label's colour around the letters.
  l->SetTransparent(false);
  l->SetColor(clYellow);
  EXPECT_GT(BoxOf(clYellow).Count, 1000);
}

}  // namespace
