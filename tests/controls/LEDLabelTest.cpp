// The LED text label on a real form: layout, the character map, what each alignment
// shows, the cells against the recoloured font, the off-screen buffer and the marquee on
// the real timer.
#include <gtest/gtest.h>

#include <string>

#include "ControlsFixture.h"
#include "controls/ZelLEDLbl.h"
#include "engine/ZelUtils.h"

namespace {

using namespace ctltest;

// TColor keeps red in the lowest byte, so both constants are pure green at full and at half
// strength. The tests below expect the first for lit dots and the second for unlit ones.
constexpr TColor kLime = 0x00FF00, kGreen = 0x008000;

class LEDLabel : public ControlsTest {};

TEST_F(LEDLabel, LaysItselfOutFromCaptionFontAndSpacing) {
  TCustomForm* form = NewForm(400, 60);
  auto* l = NewObject<TZelLEDLABEL>(form);
  l->SetParent(form);
  const int b = l->BevelExtent();
  EXPECT_EQ(b, 3) << "a lowered bevel and a space of 2";
  l->SetFontSize(fs11x13);
  l->SetCaption("SINE");
  EXPECT_EQ(l->GetNumChars(), 4);
  // With the default spacing the four cells touch: 4 * 11 = 44 pixels between the bevels.
  EXPECT_EQ(l->GetWidth(), 2 * b + 44);
  EXPECT_EQ(l->GetHeight(), 2 * b + 13);
  // A spacing of s leaves s - 1 pixels between cells, so the pitch is 11 + 2 = 13 and the last
  // cell drops its gap: 4 * 13 - 2 = 50.
  l->SetLEDSpace(3);
  EXPECT_EQ(l->GetWidth(), 2 * b + 4 * 13 - 2);
  l->SetLEDSpace(0);
  EXPECT_EQ(l->GetLEDSpace(), 3) << "0 is refused";
  l->SetLEDSpace(1);
  l->SetFontSize(fs16x20);
  EXPECT_EQ(l->GetWidth(), 2 * b + 64);
  EXPECT_EQ(l->GetHeight(), 2 * b + 20);
  l->SetFontSize(fs11x13_bold);
  EXPECT_EQ(l->CellWidth(), 11);
  // Without AutoSize a width asks for as many whole cells as fit.
  l->SetAutoSize(false);
  // Between the bevels 115 pixels are asked for. Ten cells of 11 take 110, the odd 5 are given up,
  // and the height of 99 yields to a single row of cells.
  l->SetBounds(0, 0, 2 * b + 10 * 11 + 5, 99);
  EXPECT_EQ(l->GetNumChars(), 10);
  EXPECT_EQ(l->GetWidth(), 2 * b + 110);
  EXPECT_EQ(l->GetHeight(), 2 * b + 13);
  l->SetNumChars(3);
  EXPECT_EQ(l->GetWidth(), 2 * b + 33);
  l->SetAlign(alTop);
  EXPECT_EQ(l->GetWidth(), form->GetClientWidth()) << "aligned to the top it takes the parent's width";
  EXPECT_EQ(l->GetHeight(), 2 * b + 13);
  // Steps beyond the caption are refused.
  l->SetCurrentStep(5);
  EXPECT_EQ(l->GetCurrentStep(), 0);
  // The caption has four characters and step 4 is still accepted, so the limit is the caption's
  // length and not its last index.
  l->SetCurrentStep(4);
  EXPECT_EQ(l->GetCurrentStep(), 4);
  l->SetStartStep(-1);
  EXPECT_EQ(l->GetStartStep(), 0);
}

TEST_F(LEDLabel, MapsTheGermanLettersAndShowsEachAlignmentsPart) {
  // In Windows-1252 196 and 228 are the capital and small form of one umlaut. Each such pair
  // shares a glyph, while the plain letters and 255 come back unchanged.
  struct Map {
    uint8_t In, Out;
  } map[] = {{223, 149}, {177, 150}, {196, 135}, {228, 135}, {214, 140}, {246, 140},
             {220, 137}, {252, 137}, {'A', 'A'}, {'a', 'a'}, {255, 255}};
  for (const Map& m : map) EXPECT_EQ(LEDGlyphCode(m.In), m.Out) << int(m.In);

  TCustomForm* form = NewForm(400, 60);
  auto* l = NewObject<TZelLEDLABEL>(form);
  // With AutoSize on, the caption would set the number of cells. Turning it off keeps four for
  // every row.
  l->SetAutoSize(false);
  l->SetNumChars(4);
  // A long caption is cut by its alignment: seven characters in four cells start at index 0, at 7
  // - 4 = 3 or at 3 / 2 = 1. A short one is padded, and when centred the odd blank goes to the
  // right.
  struct Case {
    const char* Caption;
    TAlignment Alignment;
    int Step;
    const char* Shown;
  } table[] = {
      {"ABCDEFG", taLeftJustify, 0, "ABCD"}, {"ABCDEFG", taLeftJustify, 2, "CDEF"},
      {"ABCDEFG", taLeftJustify, 5, "FG  "}, {"ABCDEFG", taRightJustify, 0, "DEFG"},
      {"ABCDEFG", taCenter, 0, "BCDE"},      {"AB", taLeftJustify, 0, "AB  "},
      {"AB", taRightJustify, 0, "  AB"},     {"AB", taCenter, 0, " AB "},
      {"ABC", taCenter, 0, "ABC "},          {"", taCenter, 0, "    "},
  };
  for (const Case& c : table) {
    // The step is set last because it is checked against the caption in place. Going back to 0
    // first keeps one row's step out of the next.
    l->SetCurrentStep(0);
    l->SetCaption(c.Caption);
    l->SetAlignment(c.Alignment);
    l->SetCurrentStep(c.Step);
    EXPECT_EQ(l->VisibleText(), c.Shown) << c.Caption << " " << c.Alignment << " " << c.Step;
  }
}

// Whether the W x H area at (X, Y) of a shot equals the cell of Code in the font.
int CellMismatches(TBitmap* Shot, int X, int Y, TZelLEDLABEL* L, uint8_t Code) {
  // The reference is the label's own font bitmap, so a result of 0 proves the copying and placing
  // of the cell, not its colours.
  const TRect cell = L->GlyphCell(Code);
  int bad = 0;
  for (int y = 0; y < L->CellHeight(); ++y)
    for (int x = 0; x < L->CellWidth(); ++x)
      bad += At(Shot, X + x, Y + y) != At(L->FontBitmap(), cell.left + x, cell.top + y);
  return bad;
}

TEST_F(LEDLabel, DrawsEachCharacterAsItsRecolouredCellWithAndWithoutBuffer) {
  TCustomForm* form = NewForm(300, 60);
  auto* l = NewObject<TZelLEDLABEL>(form);
  l->SetParent(form);
  l->SetFontSize(fs11x13);
  l->SetLEDSpace(2);
  // The escapes are 228, 196 and 255. The last keeps its code in the map yet is expected to look
  // like the blank cell.
  l->SetCaption("A\xE4\xC4\xFF#");
  l->SetLeft(7);
  l->SetTop(5);
  form->Show();
  Pump();
  // The font is recoloured: lime lit, green unlit, black elsewhere.
  int lime = 0, green = 0;
  for (int x = 0; x < 693; ++x) {
    lime += At(l->FontBitmap(), x, 6) == kLime;
    green += At(l->FontBitmap(), x, 6) == kGreen;
  }
  EXPECT_GT(lime, 50);
  EXPECT_GT(green, 50);
  const uint8_t codes[] = {'A', 135, 135, ' ', '#'};
  const int b = l->BevelExtent();
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffered" : "direct");
    l->SetDoubleBuffer(buffered);
    EXPECT_EQ(l->Buffer() != nullptr, buffered);
    l->Invalidate();
    Pump();
    TOwned<TBitmap> shot = Snapshot(form);
    // Cells are 11 wide plus one pixel of gap, so character 2 starts at 7 + 3 + 24 = 34.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CellMismatches(shot.get(), 7 + b + i * 12, 5 + b, l, codes[i]), 0) << i;
    EXPECT_EQ(At(shot.get(), 7 + b + 11, 5 + b + 3), clBlack) << "the space between cells is the label's colour";
  }
  // A handler takes over drawing the buffer.
  int drawn = 0;
  TRect where{};
  // The loop's last round left DoubleBuffer on. This part relies on it, as the handler is compared
  // with Buffer().
  l->OnDrawBitmap = [&](TObject*, TBitmap* Bitmap, const TRect& R) {
    ++drawn;
    where = R;
    EXPECT_EQ(Bitmap, l->Buffer());
  };
  l->Invalidate();
  Pump();
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(where.left, b);
  EXPECT_EQ(where.right, l->GetWidth() - b);
  // A new colour recolours the font.
  l->SetColor(clNavy);
  EXPECT_EQ(At(l->FontBitmap(), 0, 0), clNavy);
}

TEST_F(LEDLabel, TheMarqueeStepsOnTheRealTimerAndEndsAtTheCaptionsEnd) {
  TCustomForm* form = NewForm(300, 60);
  auto* l = NewObject<TZelLEDLABEL>(form);
  l->SetParent(form);
  l->SetCaption("0123456789");
  // Starting from the right makes the switch to left alignment by SetAutoScroll visible.
  l->SetAlignment(taRightJustify);
  form->Show();
  Pump();
  std::string events;
  l->OnBegin = [&](TObject*) { events += 'B'; };
  l->OnStep = [&](TObject*) { events += 'S'; };
  l->OnEnd = [&](TObject*) {
    events += 'E';
    l->SetAutoScroll(false);
  };
  l->SetScrollSpeed(10);
  l->SetAutoScroll(true);
  EXPECT_EQ(l->GetAlignment(), taLeftJustify);
  // The difference of two unsigned tick counts stays right when the counter wraps. The five
  // seconds only bound a marquee that never ends.
  const DWORD start = GetTickCount();
  while (l->GetAutoScroll() && GetTickCount() - start < 5000) PumpFor(5);
  EXPECT_EQ(events, "BSSSSSSSSSE");
  EXPECT_EQ(l->GetCurrentStep(), 0) << "back at the start";

  // A caption shortened under a running marquee ends the round at the next tick.
  events.clear();
  // Unlike the first handler this one leaves the marquee running, so a step after the end would be
  // recorded.
  l->OnEnd = [&](TObject*) { events += 'E'; };
  l->SetStartStep(2);
  l->SetAutoScroll(true);
  PumpFor(35);
  l->SetCaption("");
  PumpFor(40);
  l->SetAutoScroll(false);
  EXPECT_LE(l->GetCurrentStep(), 2);
  EXPECT_NE(events.find('E'), std::string::npos);
  // Without any 'E' the inner find gives npos and this check would pass for nothing, hence the one
  // before it.
  EXPECT_EQ(events.find('S', events.find('E')), std::string::npos) << "no steps past an empty caption: " << events;
}

}  // namespace
