// The speed button on a real form: glyph cells per state probed in snapshots, real mouse
// messages for pressing, groups and releasing outside, the shared glyph lists.
#include <gtest/gtest.h>

#include "ControlsFixture.h"
#include "controls/ZelButton.h"

namespace {

using namespace ctltest;
using testsupport::SysColor;

// A TColor keeps red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue. Olive is the key
// in the strips below: it fills each cell's bottom-left pixel, so a probe there tells whether the
// key was replaced when drawn.
constexpr TColor kOlive = 0x008080, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

class SpeedButton : public ControlsTest {
 protected:
  // The form is both owner and parent, so freeing the form frees its buttons, which the glyph list
  // test depends on. The fixed 25 x 25 size is what the probe coordinates are worked out from.
  TZelSpeedButton* NewButton(TCustomForm* Form, int Left, int Top) {
    auto* b = NewObject<TZelSpeedButton>(Form);
    b->SetBounds(Left, Top, 25, 25);
    b->SetParent(Form);
    return b;
  }
};

TEST_F(SpeedButton, GlyphCountsAndRefusedSetters) {
  TCustomForm* form = NewForm(100, 100);
  TZelSpeedButton* b = NewButton(form, 0, 0);
  struct Case {
    int Width, Height, Before, After;
  } cases[] = {
      {64, 16, 1, 4}, {80, 16, 2, 1}, {20, 16, 2, 2}, {32, 16, 3, 2}, {16, 16, 3, 1}, {0, 0, 3, 3},
  };
  // The count is set first because SetGlyph may replace it. A width that is a whole multiple of
  // the height gives the count: 64 / 16 = 4. Five cells (80 / 16) are more than four and count as
  // 1, while 20 x 16 does not divide and an empty bitmap has no size, so both keep the earlier
  // count.
  for (const Case& c : cases) {
    b->SetNumGlyphs(c.Before);
    TOwned<TBitmap> glyph = testsupport::MarkedSurface(c.Width, c.Height, kRed);
    if (c.Width == 0) glyph.reset(NewObject<TBitmap>());
    b->SetGlyph(glyph.get());
    EXPECT_EQ(b->GetNumGlyphs(), c.After) << c.Width << "x" << c.Height;
  }
  b->SetNumGlyphs(2);
  b->SetNumGlyphs(0);
  EXPECT_EQ(b->GetNumGlyphs(), 2) << "0 is ignored";
  b->SetNumGlyphs(7);
  EXPECT_EQ(b->GetNumGlyphs(), 4) << "above 4 becomes 4";
  b->SetMargin(3);
  b->SetMargin(-2);
  EXPECT_EQ(b->GetMargin(), 3) << "below -1 is ignored";
  b->SetDown(true);
  EXPECT_FALSE(b->GetDown()) << "no group: never down";

  // Cells narrower than a pixel: nothing is drawn, nothing is kept.
  TOwned<TBitmap> narrow = SolidStrip({kRed}, 3, kOlive);
  b->SetGlyph(narrow.get());
  // Setting the 3 x 3 glyph makes the count 1, so the 4 has to come after it. A cell is then 3 / 4
  // = 0 pixels wide, and MakeStateCell answers -1 for no cell.
  b->SetNumGlyphs(4);
  EXPECT_EQ(b->GetButtonGlyph()->MakeStateCell(bsUp), -1);
  form->Show();
  Pump();
  TOwned<TBitmap> shot = Snapshot(form);
  EXPECT_EQ(b->GetButtonGlyph()->GetGlyphList(), nullptr);
  // Row 12 is the button's middle row, and x from 2 to 22 stays inside its bevel, so a glyph drawn
  // there would be crossed.
  for (int x = 2; x < 23; ++x) EXPECT_NE(At(shot.get(), x, 12), kRed) << x;
}

TEST_F(SpeedButton, EachStateShowsItsCellAndThePressedOneMoves) {
  TCustomForm* form = NewForm(100, 60);
  TZelSpeedButton* b = NewButton(form, 10, 10);
  TOwned<TBitmap> strip = SolidStrip({kRed, kGreen, kBlue, kYellow}, 8, kOlive);
  b->SetGlyph(strip.get());
  ASSERT_EQ(b->GetNumGlyphs(), 4);
  // A button in group 0 is never down, so a group is needed before a click can latch it.
  // AllowAllUp lets a lone button in a group come up again.
  b->SetGroupIndex(1);
  b->SetAllowAllUp(true);
  form->Show();
  Pump();
  // The glyph: cell 8 x 8 centred in the 24 x 24 inner rectangle at (8, 8).
  TOwned<TBitmap> shot = Snapshot(form);
  EXPECT_EQ(At(shot.get(), 22, 22), kRed) << "up: cell 0";
  EXPECT_EQ(At(shot.get(), 18, 25), SysColor(COLOR_BTNFACE)) << "the olive key becomes the face";
  EXPECT_EQ(At(shot.get(), 10, 10), SysColor(COLOR_BTNHIGHLIGHT)) << "raised: light top-left";
  EXPECT_EQ(At(shot.get(), 34, 34), 0) << "raised: bevel colour bottom-right";

  HWND w = form->GetHandle();
  // The speed button is reached through the form's window, so the mouse messages go to that handle
  // in the form's client coordinates. Until the release the state is bsDown; only the release sets
  // Down.
  Press(w, 20, 20);
  EXPECT_EQ(b->GetState(), bsDown);
  shot = Snapshot(form);
  EXPECT_EQ(At(shot.get(), 19, 19), kBlue) << "pressed: cell 2, one pixel down and right";
  // The cell at rest starts at (18, 18) and the pressed one at (19, 19). Probing both corners
  // shows that the cell moved and was not merely drawn larger.
  EXPECT_NE(At(shot.get(), 18, 18), kBlue);
  EXPECT_EQ(At(shot.get(), 10, 10), 0) << "pressed: bevel colour top-left";
  Release(w, 20, 20);
  ASSERT_TRUE(b->GetDown());
  Pump();
  shot = Snapshot(form);
  EXPECT_EQ(At(shot.get(), 22, 22), kYellow) << "latched: cell 3";
  // Under the latched cell's transparent pixel and around the glyph: the checkerboard.
  const TColor under = At(shot.get(), 19, 26);
  EXPECT_TRUE(under == clWhite || under == SysColor(COLOR_BTNFACE)) << std::hex << under;
  int down = 0, face = 0;
  // Row 13 lies above the glyph, which starts at row 19. Each of the four pixels is compared with
  // its right neighbour, up to x = 17; strict alternation of two colours then gives two white and
  // two face pixels among the four.
  for (int x = 13; x < 17; ++x) {
    down += At(shot.get(), x, 13) == clWhite;
    face += At(shot.get(), x, 13) == SysColor(COLOR_BTNFACE);
    EXPECT_NE(At(shot.get(), x, 13), At(shot.get(), x + 1, 13)) << "neighbours differ";
  }
  EXPECT_EQ(down, 2);
  EXPECT_EQ(face, 2);

  b->SetDown(false);
  b->SetEnabled(false);
  Pump();
  shot = Snapshot(form);
  EXPECT_EQ(At(shot.get(), 22, 22), kGreen) << "disabled: cell 1";
}

TEST_F(SpeedButton, FewCellsFallBackAndOneCellEmbossesOnlyItsInk) {
  TCustomForm* form = NewForm(100, 60);
  TZelSpeedButton* two = NewButton(form, 10, 10);
  TOwned<TBitmap> strip = SolidStrip({kRed, kGreen}, 8, kOlive);
  two->SetGlyph(strip.get());
  // One cell: a red 4 x 4 square in the middle of an olive 8 x 8 cell, and the brush
  // of the glyph's canvas left white, which must not decide the monochrome copy.
  TZelSpeedButton* one = NewButton(form, 50, 10);
  TOwned<TBitmap> square = testsupport::MarkedSurface(8, 8, kOlive);
  square->GetCanvas()->GetBrush()->SetColor(kRed);
  square->GetCanvas()->FillRect(Rect(2, 2, 6, 6));
  square->GetCanvas()->GetBrush()->SetColor(clWhite);
  one->SetGlyph(square.get());
  ASSERT_EQ(one->GetNumGlyphs(), 1);
  one->SetEnabled(false);
  form->Show();
  Pump();
  // The press lands on the two-cell button at (10, 10) to (35, 35), and the snapshot is taken
  // before the release. One picture therefore shows the pressed button and the disabled one beside
  // it.
  Press(form->GetHandle(), 20, 20);
  TOwned<TBitmap> shot = Snapshot(form);
  EXPECT_EQ(At(shot.get(), 19, 19), kRed) << "pressed with two cells: cell 0, moved by one";
  EXPECT_NE(At(shot.get(), 18, 18), kRed);
  Release(form->GetHandle(), 20, 20);

  // The disabled cell of one cell at (58, 18) .. (66, 26): the square's pixels in the
  // shadow colour, white one pixel below and right of them, the rest face.
  const TColor face = SysColor(COLOR_BTNFACE), shadow = SysColor(COLOR_BTNSHADOW);
  struct Probe {
    int X, Y;
    TColor Expected;
    const char* What;
  } probes[] = {
      {62, 22, shadow, "ink"}, {60, 20, shadow, "ink corner"}, {64, 24, clWhite, "below right of ink"},
      {58, 18, face, "transparent corner"}, {65, 19, face, "transparent right"}, {59, 25, face, "transparent"},
  };
  // The square covers 2 to 5 in its cell, so with the cell at (58, 18) the ink runs from (60, 20)
  // to (63, 23). The white probe at (64, 24) is the last ink pixel moved by one each way.
  for (const Probe& p : probes) EXPECT_EQ(At(shot.get(), p.X, p.Y), p.Expected) << p.What;
}

TEST_F(SpeedButton, GroupsLatchOneButtonAndReleasingOutsideDoesNothing) {
  TCustomForm* form = NewForm(120, 40);
  TZelSpeedButton* a = NewButton(form, 0, 0);
  TZelSpeedButton* b = NewButton(form, 30, 0);
  TZelSpeedButton* other = NewButton(form, 60, 0);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  other->SetGroupIndex(2);
  int clicksA = 0, clicksB = 0;
  a->OnClick = [&](TObject*) { ++clicksA; };
  b->OnClick = [&](TObject*) { ++clicksB; };
  form->Show();
  Pump();
  HWND w = form->GetHandle();
  ClickAt(w, 10, 10);
  EXPECT_TRUE(a->GetDown());
  // The button of group 2 is put down before the click on b, so that the click could wrongly raise
  // it. It must still be down afterwards, while a, which shares group 1 with b, goes up.
  other->SetAllowAllUp(true);
  other->SetDown(true);
  ClickAt(w, 40, 10);
  EXPECT_TRUE(b->GetDown());
  EXPECT_FALSE(a->GetDown()) << "the group's other button goes up";
  EXPECT_TRUE(other->GetDown()) << "another group is left alone";
  // Clicking the latched button again still fires OnClick, which is why clicksB reaches 2 although
  // Down does not change.
  ClickAt(w, 40, 10);
  EXPECT_TRUE(b->GetDown()) << "without AllowAllUp the latched button stays";
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 2);

  // Pressed, dragged out and released outside: no click, no toggle.
  Press(w, 10, 10);
  EXPECT_EQ(a->GetState(), bsDown);
  // The point (100, 30) is right of and below all three buttons. Dragging out raises a, dragging
  // back presses it again, and the second drag out makes the release happen outside.
  MoveHeld(w, 100, 30);
  EXPECT_EQ(a->GetState(), bsUp);
  MoveHeld(w, 12, 12);
  EXPECT_EQ(a->GetState(), bsDown);
  MoveHeld(w, 100, 30);
  Release(w, 100, 30);
  EXPECT_FALSE(a->GetDown());
  EXPECT_TRUE(b->GetDown());
  EXPECT_EQ(clicksA, 1);

  // AllowAllUp is shared by the group.
  b->SetAllowAllUp(true);
  // The flag was set on b but is read from a. With it on, the click on the latched b raises it and
  // leaves the whole group up.
  EXPECT_TRUE(a->GetAllowAllUp());
  ClickAt(w, 40, 10);
  EXPECT_FALSE(b->GetDown());
}

TEST_F(SpeedButton, GlyphListsAreSharedBySizeAndGoWithTheLastButton) {
  {
    TCustomForm* form = NewForm(100, 40);
    TOwned<TBitmap> strip = SolidStrip({kRed, kGreen}, 8, kOlive);
    TOwned<TBitmap> big = SolidStrip({kRed}, 12, kOlive);
    TZelSpeedButton* a = NewButton(form, 0, 0);
    TZelSpeedButton* b = NewButton(form, 30, 0);
    TZelSpeedButton* c = NewButton(form, 60, 0);
    a->SetGlyph(strip.get());
    b->SetGlyph(strip.get());
    c->SetGlyph(big.get());
    form->Show();
    Pump();
    // The button without a drawable cell kept no list even after painting, so the lists are looked
    // at here only once the form has been painted.
    Snapshot(form);
    ASSERT_NE(GlyphCache, nullptr);
    ASSERT_NE(a->GetButtonGlyph()->GetGlyphList(), nullptr);
    EXPECT_EQ(a->GetButtonGlyph()->GetGlyphList(), b->GetButtonGlyph()->GetGlyphList());
    EXPECT_NE(a->GetButtonGlyph()->GetGlyphList(), c->GetButtonGlyph()->GetGlyphList());
    // a and b have the same 8 x 8 cell size and so share one list. Each has drawn only its up
    // cell, which makes two used entries; the 12 x 12 cell of c belongs to another list.
    EXPECT_EQ(a->GetButtonGlyph()->GetGlyphList()->GetUsedCount(), 2);
    // A changed glyph drops its cells: the list keeps b's alone.
    a->SetGlyph(big.get());
    EXPECT_EQ(b->GetButtonGlyph()->GetGlyphList()->GetUsedCount(), 1);
    // The forms are freed here instead of in TearDown so that the cache can be checked afterwards.
    // The buttons go with their form, and the last one takes GlyphCache with it.
    FForms.clear();
  }
  EXPECT_EQ(GlyphCache, nullptr);
}

}  // namespace
