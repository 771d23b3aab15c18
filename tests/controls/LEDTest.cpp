// The LED controls on a real form: the digit cache, the cascade, the panel's blanking
// and clamping, digits against the recoloured strip, the lamp painting straight onto
// the screen, the mode cells and the LED spin.
#include <gtest/gtest.h>

#include <string>

#include "ControlsFixture.h"
#include "controls/ZelLEDS.h"
#include "engine/ZelUtils.h"

namespace {

using namespace ctltest;

constexpr TColor kLime = 0x00FF00, kGreen = 0x008000;

class LED : public ControlsTest {};

// The panel as it shows, leftmost first: a digit, ' ' for blank, '-' for the minus.
std::string Shown(TZelLEDPanel* Panel) {
  // Digit 0 is the units place, so the text is built from the highest index down. Cell 0 is the
  // blank and figure n is cell n + 1: index 5 reads as '4'.
  std::string s;
  for (int i = Panel->GetNumDigits() - 1; i >= 0; --i) {
    TZelLEDDigit* d = Panel->GetDigit(i);
    if (d->GetDisplayType() == ltMinus) s += d->CellIndex() ? '-' : ' ';
    else s += d->CellIndex() ? char('0' + d->CellIndex() - 1) : ' ';
  }
  return s;
}

// Follows the reference counts of the shared DigitCache from two users of one entry, through an
// entry each, to the cache's own removal. The exact counts hold only while no other digit is
// alive.
TEST_F(LED, DigitsOfOneLookShareOneBitmapUntilTheLastGoes) {
  TCustomForm* form = NewForm(100, 40);
  auto* a = NewObject<TZelLEDDigit>(form);
  auto* b = NewObject<TZelLEDDigit>(form);
  ASSERT_NE(DigitCache, nullptr);
  ASSERT_NE(a->GetBitmap(), nullptr);
  EXPECT_EQ(a->GetBitmap(), b->GetBitmap());
  ASSERT_EQ(DigitCache->Entries().size(), 1u);
  EXPECT_EQ(DigitCache->Entries()[0].RefCount, 2);
  EXPECT_EQ(a->GetWidth(), 11) << "one cell of the default size";
  EXPECT_EQ(a->GetHeight(), 21);
  // InactiveColor is part of the look even while inactive segments are not drawn.
  b->SetDrawInactive(false);
  // The new colour moves b to an entry of its own, and a stays behind as the sole user of the
  // first.
  b->SetInactiveColor(clRed);
  EXPECT_NE(a->GetBitmap(), b->GetBitmap());
  EXPECT_EQ(DigitCache->Entries().size(), 2u);
  b->SetDisplayType(ltMinus);
  EXPECT_EQ(b->GetWidth(), 11) << "a sign keeps the digit's size";
  b->Free();
  ASSERT_NE(DigitCache, nullptr);
  EXPECT_EQ(DigitCache->Entries().size(), 1u);
  EXPECT_EQ(DigitCache->Entries()[0].RefCount, 1);
  // Releasing the last entry also removes the cache itself, so the global pointer must be null
  // again.
  a->Free();
  EXPECT_EQ(DigitCache, nullptr);
}

TEST_F(LED, DigitsCascadeAndAConnectionAcrossOwnersIsLetGo) {
  TCustomForm* form = NewForm(100, 40);
  auto* units = NewObject<TZelLEDDigit>(form);
  // Having no owner, tens is tied to units by the connection alone, which lets the test destroy it
  // first.
  TOwned<TZelLEDDigit> tens(NewObject<TZelLEDDigit>(nullptr));
  units->SetCascadeValues(true);
  units->SetConnect(tens.get());
  units->SetConnect(units);
  EXPECT_EQ(units->GetConnect(), tens.get()) << "itself is refused";
  // The digit keeps 12 % 10 = 2 and hands 12 / 10 = 1 to its partner.
  units->SetValue(12);
  EXPECT_EQ(units->GetValue(), 2);
  EXPECT_EQ(tens->GetValue(), 1);
  units->SetMaxValue(5);
  units->SetValue(7);
  EXPECT_EQ(units->GetValue(), 2) << "a place outside the digit's range is ignored";
  units->SetMinValue(10);
  EXPECT_EQ(units->GetMinValue(), 0);
  // Destroying the partner must clear the pointer in units, or the next cascade would call a dead
  // object.
  tens.reset();
  EXPECT_EQ(units->GetConnect(), nullptr);
  // The units place of 34 is 4, which still lies within the MaxValue of 5 set above.
  units->SetValue(34);  // no partner left to call
  EXPECT_EQ(units->GetValue(), 4);
}

TEST_F(LED, ThePanelBlanksLeadingZerosAndShowsItsLowestPlaces) {
  TCustomForm* form = NewForm(300, 60);
  auto* p = NewObject<TZelLEDPanel>(form);
  p->SetParent(form);
  p->SetMinValue(-1000);
  p->SetMaxValue(1000);
  p->SetNumDigits(3);
  p->SetZeroBlank(true);
  // The rows run in order on one panel: the 5 after -5 checks that the leftmost digit turns back
  // from the minus sign. 1000 has more places than the panel, so only its lowest three count; of
  // these zeros the first is blanked and the other two stay.
  struct Case {
    int32_t Value;
    const char* Shown;
  } table[] = {{5, "  5"}, {105, "105"}, {0, "  0"}, {-5, "- 5"}, {5, "  5"}, {10, " 10"}, {100, "100"},
               {999, "999"}, {1000, " 00"}, {-1000, "-00"}};
  for (const Case& c : table) {
    p->SetValue(c.Value);
    EXPECT_EQ(Shown(p), c.Shown) << c.Value;
  }
  p->SetZeroBlank(false);
  p->SetValue(7);
  EXPECT_EQ(Shown(p), "007");
  // The lowest 32-bit value: its magnitude does not fit 32 bits.
  p->SetNumDigits(9);
  p->SetMinValue(INT32_MIN);
  p->SetMaxValue(INT32_MAX);
  p->SetValue(INT32_MIN);
  // The magnitude is 2147483648. The sign takes the leftmost of the nine digits, which leaves the
  // lowest eight places, 47483648. The positive limit below has all nine.
  EXPECT_EQ(Shown(p), "-47483648");
  p->SetValue(INT32_MAX);
  EXPECT_EQ(Shown(p), "147483647");
}

TEST_F(LED, ThePanelClampsFiresOnceAndSizesItselfFromItsDigits) {
  TCustomForm* form = NewForm(300, 60);
  auto* p = NewObject<TZelLEDPanel>(form);
  p->SetParent(form);
  int changes = 0;
  p->OnChange = [&](TObject*) { ++changes; };
  // The default maximum of 100 cuts 500 down. Repeating the call ends at the same value and so
  // fires nothing.
  p->SetValue(500);
  EXPECT_EQ(p->GetValue(), 100);
  EXPECT_EQ(changes, 1);
  p->SetValue(500);
  EXPECT_EQ(changes, 1);
  p->SetMinValue(200);
  EXPECT_EQ(p->GetValue(), 100) << "above MaxValue after all: the limits are not compared";
  EXPECT_EQ(changes, 1);
  // The maximum goes up first to make room for the new minimum. The two calls together fire once,
  // as the value moves from 100 to 250.
  p->SetMaxValue(300);
  p->SetMinValue(250);
  EXPECT_EQ(p->GetValue(), 250);
  EXPECT_EQ(changes, 2);

  // Rows build on one another: 10 and 0 digits are refused and leave 3, a space of 0 leaves 4. The
  // width is the bevel, a pitch of 11 plus the space for each digit, less the last space: 2 + 15 *
  // 5 - 4 = 73. A border of 3 adds 6 both ways, and the asked size has no effect.
  struct Case {
    int32_t NumDigits, LEDSpace, Border, AskedWidth;
    int32_t Width, Height;
  } table[] = {
      {2, 1, 0, 500, 2 + 12 * 2 - 1, 23}, {3, 1, 0, 5, 2 + 12 * 3 - 1, 23}, {10, 1, 0, 5, 2 + 12 * 3 - 1, 23},
      {0, 1, 0, 5, 2 + 12 * 3 - 1, 23},   {5, 4, 0, 5, 2 + 15 * 5 - 4, 23}, {5, 0, 0, 5, 2 + 15 * 5 - 4, 23},
      {5, 4, 3, 5, 8 + 15 * 5 - 4, 29},
  };
  for (const Case& c : table) {
    p->SetNumDigits(c.NumDigits);
    p->SetLEDSpace(c.LEDSpace);
    p->GetBevel()->SetBorderWidth(c.Border);
    p->SetBounds(10, 10, c.AskedWidth, 3);
    EXPECT_EQ(p->GetWidth(), c.Width) << c.NumDigits << " digits, space " << c.LEDSpace;
    EXPECT_EQ(p->GetHeight(), c.Height);
  }
  EXPECT_EQ(p->GetDigit(4)->GetLeft(), 4) << "the leftmost digit sits inside the bevel";
  // The units digit is the rightmost, four pitches of 15 after digit 4.
  EXPECT_EQ(p->GetDigit(0)->GetLeft(), 4 + 4 * 15);
  EXPECT_EQ(form->GetComponentCount(), 1) << "the digits are the panel's";
}

TEST_F(LED, DigitsShowTheirCellOfTheRecolouredStrip) {
  TCustomForm* form = NewForm(120, 60);
  auto* p = NewObject<TZelLEDPanel>(form);
  p->SetParent(form);
  p->SetBounds(10, 10, 0, 0);
  p->SetMaxValue(99);
  p->SetColor(clNavy);
  p->SetValue(47);
  form->Show();
  Pump();
  TOwned<TBitmap> shot = Snapshot(form);
  TOwned<TBitmap> strip(NewObject<TBitmap>());
  // A null module name means the running executable, so the strip has to be linked into the test
  // program as a resource.
  strip->LoadFromResourceName(GetModuleHandleA(nullptr), "LCD_13X21");
  strip->SetPixelFormat(pf24bit);
  RecolorBitmap(strip.get(), true, kLime, clNavy, kGreen);
  const int e = p->BevelExtent();
  int mismatches = 0, lit = 0;
  for (int place = 0; place < 2; ++place) {
    const int digit = place == 0 ? 4 : 7;
    const int left = 10 + e + place * 12;
    for (int y = 0; y < 21; ++y) {
      for (int x = 0; x < 11; ++x) {
        // The blank cell comes first, so figure 4 starts at column 5 * 11 = 55 and figure 7 at 88.
        const TColor want = At(strip.get(), (digit + 1) * 11 + x, y);
        mismatches += At(shot.get(), left + x, 10 + e + y) != want;
        lit += want == kLime;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Guards against a strip without lit pixels, which could match an empty panel.
  EXPECT_GT(lit, 10);
  EXPECT_EQ(At(shot.get(), 10 + e + 11, 20), clNavy) << "the space between digits is the panel's";
}

// The form's window procedure counts erasures.
WNDPROC formOld = nullptr;
int erasures = 0;
// Passes every message on to the form's former procedure, so counting leaves its behaviour as it
// was. The counter and the old procedure are globals because a window procedure gets no context of
// its own.
LRESULT CALLBACK CountErase(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) ++erasures;
  return CallWindowProcA(formOld, w, msg, wp, lp);
}

// Reads what is on the screen now, without asking for a repaint. GetPixel gives CLR_INVALID for a
// point outside the clipping region, so the window must not be covered there.
TColor ScreenAt(HWND Window, int X, int Y) {
  HDC dc = GetDC(Window);
  const COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Window, dc);
  return TColor(c);
}

TEST_F(LED, ALampSwitchesStraightOnTheScreenAndAHiddenOneNot) {
  TCustomForm* form = NewForm(100, 40, 20, 20);
  auto* lamp = NewObject<TZelLED>(form);
  lamp->SetParent(form);
  lamp->SetBounds(10, 10, 16, 8);
  form->Show();
  Pump();
  HWND w = form->GetHandle();
  // Hooked in only after the form has been shown and pumped, so that the erasing of its first
  // painting is not counted.
  formOld = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountErase)));
  erasures = 0;
  EXPECT_EQ(ScreenAt(w, 18, 14), kLime);
  lamp->SetEnabled(false);
  RECT dirty;
  // No messages are pumped between the switch and these checks, so the new colour can only come
  // from painting inside SetEnabled.
  EXPECT_FALSE(GetUpdateRect(w, &dirty, FALSE)) << "nothing invalidated";
  EXPECT_EQ(ScreenAt(w, 18, 14), kGreen) << "painted at once";
  EXPECT_EQ(ScreenAt(w, 10, 10), testsupport::SysColor(COLOR_BTNSHADOW)) << "the bevel stays";
  lamp->SetEnabled(true);
  EXPECT_EQ(ScreenAt(w, 18, 14), kLime);
  Pump();
  // Covers both switches and the pump after them: an erased background would show as flicker.
  EXPECT_EQ(erasures, 0);

  lamp->SetVisible(false);
  Pump();
  EXPECT_EQ(ScreenAt(w, 18, 14), kMarker);
  // Off and on again, so a lamp that painted while hidden would leave lime over the form.
  lamp->SetEnabled(false);
  lamp->SetEnabled(true);
  EXPECT_EQ(ScreenAt(w, 18, 14), kMarker) << "a hidden lamp leaves its parent alone";
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(formOld));
}

TEST_F(LED, TheModeShowsItsCellOrBlankWhenDisabled) {
  TCustomForm* form = NewForm(100, 40);
  auto* mode = NewObject<TZelLEDMode>(form);
  mode->SetParent(form);
  mode->SetBounds(0, 0, 27, 11);
  mode->SetColor(clBlack);
  form->Show();
  // Pumps first so that a pending repaint is done before the lit pixels are counted.
  auto litPixels = [&] {
    Pump();
    TOwned<TBitmap> shot = Snapshot(form);
    int n = 0;
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 27; ++x) n += At(shot.get(), x, y) == kLime;
    return n;
  };
  // Taken before any SetMode, so this is the default mode. The other two are measured against it:
  // twice and four times its lit pixels.
  const int mono = litPixels();
  mode->SetMode(mStereo);
  const int stereo = litPixels();
  mode->SetMode(mMultiChannel);
  const int multi = litPixels();
  EXPECT_GT(mono, 0);
  EXPECT_EQ(stereo, 2 * mono);
  EXPECT_EQ(multi, 4 * mono);
  mode->SetEnabled(false);
  EXPECT_EQ(litPixels(), 0);
}

TEST_F(LED, TheLEDSpinStepsThroughItsButtonAndIgnoresValuesWhileDisabled) {
  TCustomForm* form = NewForm(200, 80);
  auto* s = NewObject<TZelLEDSpin>(form);
  s->SetParent(form);
  s->SetBounds(10, 10, 0, 0);
  s->SetMaxValue(50);
  s->SetIncrement(7);
  EXPECT_EQ(form->GetComponentCount(), 1) << "panel and spin button are the LED spin's";
  int changes = 0, ups = 0;
  s->OnChange = [&](TObject*) { ++changes; };
  s->OnUpClick = [&](TObject*) { ++ups; };
  form->Show();
  Pump();
  TZelSpinButton* button = s->GetSpinButton();
  EXPECT_EQ(s->GetWidth(), s->GetPanel()->GetWidth() + button->GetWidth() + 2);
  TZelTimerSpeedButton* up = button->GetUpButton();
  // The centre of the up button in the coordinates of the spin button's window, which is the one
  // that gets the click.
  const int x = up->GetLeft() + up->GetWidth() / 2, y = up->GetTop() + up->GetHeight() / 2;
  ClickAt(button->GetHandle(), x, y);
  EXPECT_EQ(s->GetValue(), 7);
  EXPECT_EQ(s->GetPanel()->GetValue(), 7);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ups, 1);
  s->SetValue(49);
  // 49 + 7 = 56 goes beyond the maximum and stops at 50.
  ClickAt(button->GetHandle(), x, y);
  EXPECT_EQ(s->GetValue(), 50) << "clamped";
  s->SetValue(-3);
  EXPECT_EQ(s->GetValue(), 0);
  s->SetEnabled(false);
  // Disabled, the control drops the value and keeps the 0 that -3 was clamped to.
  s->SetValue(20);
  EXPECT_EQ(s->GetValue(), 0);
  EXPECT_FALSE(button->GetEnabled());
}

}  // namespace
