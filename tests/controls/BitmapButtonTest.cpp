// Bitmap buttons and filled panels over a bitmap list on a real form: the cell count
// guessed from the picture, the grey and embossed cells, the cell and frame of every
// state and style, presses by real messages (out and back, release outside, toggling,
// disabling while pressed), hover through the real cursor, and the panel's tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ControlsFixture.h"
#include "classlib/Menus.h"
#include "controls/ZelBmpBtn.h"
#include "controls/ZelFill.h"
#include "../support/MenuScript.h"
#include "../support/Surface.h"

namespace {

using namespace ctltest;
using testsupport::SysColor;

constexpr TColor kKey = 0x808000;  // teal: the strips' transparent corner
constexpr TColor kAny = TColor(-1);

class BitmapButton : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The cursor stays away from the buttons unless a test moves it there.
    SetCursorPos(700, 600);
    FForm = NewForm(200, 120, 0, 0);
    FList = NewObject<TZelBitmapList>(FForm);
  }
  // A button at (20, 20) over entry Index, shown.
  TZelBitmapButton* NewButton(int Index, TZelButtonStyle Style = TZelButtonStyle::bsNone) {
    auto* b = NewObject<TZelBitmapButton>(FForm);
    b->SetParent(FForm);
    b->SetButtonStyle(Style);
    b->SetAutoGray(false);
    b->SetAutoSize(true);
    b->SetBounds(20, 20, 40, 40);
    b->SetBitmapList(FList);
    b->SetBitmapIndex(Index);
    FForm->Show();
    Pump();
    return b;
  }
  TColor Centre(TZelBitmapButton* B) {
    Pump();
    TOwned<TBitmap> shot = Snapshot(FForm);
    return At(shot.get(), B->GetLeft() + B->GetWidth() / 2, B->GetTop() + B->GetHeight() / 2);
  }
  TCustomForm* FForm = nullptr;
  TZelBitmapList* FList = nullptr;
};

TEST_F(BitmapButton, GuessesAtMostFourCellsFromWholeMultiples) {
  struct Case {
    int W, H, Cells;
  } table[] = {{96, 32, 3}, {200, 40, 4}, {100, 30, 1}, {40, 40, 1}, {80, 40, 2}};
  for (const Case& c : table) {
    FList->Add(SolidStrip({clRed}, 1, kKey).get());
    FList->GetBitmap(FList->Count() - 1)->SetSize(c.W, c.H);
    TZelBitmapButton* b = NewButton(FList->Count() - 1);
    EXPECT_EQ(b->GetNumGlyphs(), c.Cells) << c.W << " x " << c.H;
    EXPECT_EQ(b->GetWidth(), c.W / c.Cells) << "AutoSize takes one cell";
    b->Free();
  }
}

TEST_F(BitmapButton, ThreeCellsShowNormalPushedAndDisabledWithoutAFrame) {
  FList->Add(SolidStrip({clRed, clLime, clBlue}, 20, kKey).get());
  TZelBitmapButton* b = NewButton(0);
  ASSERT_EQ(b->GetNumGlyphs(), 3);
  EXPECT_EQ(b->GetWidth(), 20);
  EXPECT_EQ(Centre(b), clRed);
  TOwned<TBitmap> shot = Snapshot(FForm);
  EXPECT_EQ(At(shot.get(), 20, 39), kMarker) << "the key corner shows the form";
  EXPECT_EQ(At(shot.get(), 20, 20), clRed) << "no frame";
  HWND w = FForm->GetHandle();
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  Press(w, 30, 30);
  EXPECT_TRUE(b->GetDrawDown());
  EXPECT_EQ(Centre(b), clBlue);
  shot = Snapshot(FForm);
  EXPECT_EQ(At(shot.get(), 20, 20), kMarker) << "pushed in by one pixel";
  EXPECT_EQ(At(shot.get(), 21, 21), clBlue);
  // Out and back in while held, then let go outside: no click.
  MoveHeld(w, 100, 100);
  EXPECT_FALSE(b->GetDrawDown());
  EXPECT_EQ(Centre(b), clRed);
  MoveHeld(w, 25, 25);
  EXPECT_TRUE(b->GetDrawDown());
  EXPECT_EQ(Centre(b), clBlue);
  MoveHeld(w, 100, 100);
  Release(w, 100, 100);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(b->GetTracking());
  ClickAt(w, 30, 30);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Centre(b), clRed);
  b->SetEnabled(false);
  EXPECT_EQ(Centre(b), clLime);
}

TEST_F(BitmapButton, OneCellGetsAGreyAndAnEmbossedCell) {
  FList->Add(SolidStrip({clRed}, 20, kKey).get());
  TZelBitmapButton* b = NewButton(0, TZelButtonStyle::bsExplorer);
  b->SetAutoGray(true);
  ASSERT_EQ(b->GetNumGlyphs(), 1);
  ASSERT_TRUE(b->OwnsGlyphStrip());
  EXPECT_EQ(b->GlyphStrip()->GetWidth(), 60);
  // Red weighs 11 of 100: grey 28, shown while the mouse is elsewhere.
  EXPECT_EQ(At(b->GlyphStrip(), 30, 10), TColor(RGB(28, 28, 28)));
  EXPECT_EQ(Centre(b), TColor(RGB(28, 28, 28)));
  b->SetAutoGray(false);
  EXPECT_EQ(Centre(b), clRed) << "a single cell without the grey one";
  // Disabled: the embossed cell, in button face, highlight and shadow only.
  b->SetEnabled(false);
  EXPECT_EQ(b->GlyphIndex(), 2);
  std::set<TColor> colours;
  for (int y = 0; y < 20; ++y)
    for (int x = 40; x < 60; ++x) colours.insert(At(b->GlyphStrip(), x, y));
  for (TColor c : colours)
    EXPECT_TRUE(c == SysColor(COLOR_BTNFACE) || c == SysColor(COLOR_BTNHIGHLIGHT) || c == SysColor(COLOR_BTNSHADOW))
        << std::hex << c;
  EXPECT_TRUE(colours.count(SysColor(COLOR_BTNSHADOW)));
  // A handler's index wins; one the strip does not hold draws nothing.
  b->SetEnabled(true);
  b->OnGetGlyphIndex = [](TObject*, bool, int32_t& Index) { Index = 1; };
  b->Invalidate();
  EXPECT_EQ(Centre(b), TColor(RGB(28, 28, 28)));
  b->OnGetGlyphIndex = [](TObject*, bool, int32_t& Index) { Index = 7; };
  b->Invalidate();
  EXPECT_EQ(Centre(b), kMarker);
}

TEST_F(BitmapButton, EachStyleFramesEachState) {
  struct Case {
    TZelButtonStyle Style;
    TColor Normal, Pushed;  // the top-left pixel; kMarker: no frame; kAny: not checked
  } table[] = {
      {TZelButtonStyle::bsRegular, SysColor(COLOR_BTNHIGHLIGHT), clBlack},
      {TZelButtonStyle::bsIndent, SysColor(COLOR_BTNSHADOW), clBlack},
      {TZelButtonStyle::bsLight, SysColor(COLOR_BTNHIGHLIGHT), SysColor(COLOR_BTNSHADOW)},
      {TZelButtonStyle::bsDark, SysColor(COLOR_BTNFACE), SysColor(COLOR_3DDKSHADOW)},
      {TZelButtonStyle::bsMono, SysColor(COLOR_BTNHIGHLIGHT), SysColor(COLOR_3DDKSHADOW)},
      // Pushed, it frames itself only with the mouse over it, which the press may bring.
      {TZelButtonStyle::bsExplorer, kMarker, kAny},
      {TZelButtonStyle::bsHighLight, kMarker, kMarker},
      {TZelButtonStyle::bsNone, kMarker, kMarker},
  };
  HWND w = FForm->GetHandle();
  for (const Case& c : table) {
    SCOPED_TRACE(ZelButtonStyleType.Values[size_t(c.Style)]);
    SetCursorPos(700, 600);
    TZelBitmapButton* b = NewButton(-1, c.Style);
    b->SetBounds(20, 20, 30, 30);
    Pump();
    TOwned<TBitmap> shot = Snapshot(FForm);
    EXPECT_EQ(At(shot.get(), 20, 20), c.Normal);
    Press(w, 30, 30);
    Pump();
    shot = Snapshot(FForm);
    if (c.Pushed != kAny) {
      EXPECT_EQ(At(shot.get(), 20, 20), c.Pushed);
    }
    Release(w, 30, 30);
    b->Free();
    Pump();
  }
  // An explorer button frames itself while the mouse is over it.
  TZelBitmapButton* b = NewButton(-1, TZelButtonStyle::bsExplorer);
  b->Perform(CM_MOUSEENTER);
  EXPECT_TRUE(b->GetMouseInside());
  Pump();
  TOwned<TBitmap> shot = Snapshot(FForm);
  EXPECT_EQ(At(shot.get(), 20, 20), SysColor(COLOR_BTNHIGHLIGHT));
  b->Perform(CM_MOUSELEAVE);
  Pump();
  shot = Snapshot(FForm);
  EXPECT_EQ(At(shot.get(), 20, 20), kMarker);
}

TEST_F(BitmapButton, SwitchesHoversAndLetsGoWhenDisabledWhilePressed) {
  FList->Add(SolidStrip({clRed, clLime, clBlue, clYellow}, 20, kKey).get());
  TZelBitmapButton* b = NewButton(0);
  ASSERT_EQ(b->GetNumGlyphs(), 4);
  b->SetSwitch(true);
  HWND w = FForm->GetHandle();
  ClickAt(w, 30, 30);
  EXPECT_TRUE(b->GetDown());
  EXPECT_EQ(Centre(b), clYellow) << "a down button shows cell 3";
  ClickAt(w, 30, 30);
  EXPECT_FALSE(b->GetDown());
  EXPECT_EQ(Centre(b), clRed);

  // The real cursor: entering and leaving.
  int enters = 0, exits = 0;
  b->OnMouseEnter = [&](TObject*) { ++enters; };
  b->OnMouseExit = [&](TObject*) { ++exits; };
  POINT p{150, 100};
  ClientToScreen(w, &p);
  SetCursorPos(p.x, p.y);
  PumpFor(100);
  enters = exits = 0;
  p = POINT{30, 30};
  ClientToScreen(w, &p);
  SetCursorPos(p.x, p.y);
  PumpFor(100);
  EXPECT_TRUE(b->GetMouseInside());
  EXPECT_EQ(enters, 1);
  p = POINT{150, 100};
  ClientToScreen(w, &p);
  SetCursorPos(p.x, p.y);
  PumpFor(100);
  EXPECT_FALSE(b->GetMouseInside());
  EXPECT_EQ(exits, 1);

  // Disabled while pressed: the press ends and the mouse is let go.
  Press(w, 30, 30);
  EXPECT_NE(GetCapture(), nullptr);
  b->SetEnabled(false);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(b->GetTracking());
  EXPECT_FALSE(b->GetDrawDown());
  Release(w, 30, 30);
  EXPECT_EQ(Centre(b), clLime);
}

TEST_F(BitmapButton, ABufferedButtonRepaintsItsCellOverTheSavedBackground) {
  FList->Add(SolidStrip({clRed, clLime, clBlue}, 20, kKey).get());
  TZelBitmapButton* b = NewButton(0);
  b->SetDoubleBuffer(true);
  ASSERT_NE(b->BackBuffer(), nullptr);
  EXPECT_EQ(b->BackBuffer()->GetHeight(), 40);
  Pump();
  HWND w = FForm->GetHandle();
  Press(w, 30, 30);
  // Drawn straight to the screen from the buffer: the key corner keeps the form's colour.
  HDC dc = GetDC(w);
  EXPECT_EQ(TColor(GetPixel(dc, 30, 30)), clBlue);
  EXPECT_EQ(TColor(GetPixel(dc, 20, 20)), kMarker) << "beside the pushed-in cell: the saved background";
  ReleaseDC(w, dc);
  Release(w, 30, 30);
  b->SetDoubleBuffer(false);
  EXPECT_EQ(b->BackBuffer(), nullptr);
}

TEST_F(BitmapButton, APanelTilesItsPictureOrFillsWithItsColour) {
  TOwned<TBitmap> tile(NewObject<TBitmap>());
  tile->SetPixelFormat(pf24bit);
  tile->SetSize(7, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 7; ++x) tile->GetCanvas()->SetPixels(x, y, TColor(RGB(x * 30, y * 20, 99)));
  FList->Add(tile.get());
  auto* p = NewObject<TZelPanelFill>(FForm);
  p->SetParent(FForm);
  p->SetBounds(10, 10, 40, 30);
  p->GetBevel()->SetBevelOuter(bvRaised);
  p->GetBevel()->SetBorderWidth(3);
  p->SetColor(clYellow);
  p->SetBitmapList(FList);
  p->SetBitmapIndex(0);
  FForm->Show();
  Pump();
  TOwned<TBitmap> shot = Snapshot(FForm);
  int wrong = 0;
  // Inside the raised bevel, the border band included: the fill shows through it.
  for (int y = 1; y < 29; ++y)
    for (int x = 1; x < 39; ++x) wrong += At(shot.get(), 10 + x, 10 + y) != TColor(RGB((x % 7) * 30, (y % 10) * 20, 99));
  EXPECT_EQ(wrong, 0);
  // Drawing into the list's picture repaints the panel.
  FList->GetBitmap(0)->GetCanvas()->SetPixels(3, 3, clRed);
  Pump();
  shot = Snapshot(FForm);
  EXPECT_EQ(At(shot.get(), 10 + 10, 10 + 13), clRed);
  // An entry beyond the list's count: the colour.
  p->SetBitmapIndex(10);
  Pump();
  shot = Snapshot(FForm);
  EXPECT_EQ(At(shot.get(), 30, 25), clYellow);
  // The application's fill replaces both.
  int fills = 0;
  p->OnFillPanel = [&](TObject*, TCanvas* Canvas, const TRect& R) {
    ++fills;
    Canvas->GetBrush()->SetColor(clFuchsia);
    Canvas->FillRect(R);
  };
  p->SetBitmapIndex(0);
  Pump();
  shot = Snapshot(FForm);
  EXPECT_GE(fills, 1);
  EXPECT_EQ(At(shot.get(), 30, 25), clFuchsia);
  // The list going away leaves the panel with its colour.
  p->OnFillPanel = nullptr;
  FList->Free();
  FList = nullptr;
  EXPECT_EQ(p->GetBitmapList(), nullptr);
  Pump();
  shot = Snapshot(FForm);
  EXPECT_EQ(At(shot.get(), 30, 25), clYellow);
}

TEST_F(BitmapButton, APressPopsItsMenuUpBelowItAndEndsThePress) {
  FList->Add(SolidStrip({clRed, clLime, clBlue}, 20, kKey).get());
  TZelBitmapButton* b = NewButton(0);
  auto* menu = NewObject<TPopupMenu>(FForm);
  auto* item = NewObject<TMenuItem>(FForm);
  item->SetCaption("&Load");
  menu->GetItems()->Add(item);
  b->SetPopupMenu(menu);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  RECT where{};
  bool shown = false;
  testsupport::TMenuScript script({[&] {
    HWND window = FindWindowA(MAKEINTATOM(0x8000), nullptr);
    shown = window && IsWindowVisible(window);
    if (shown) GetWindowRect(window, &where);
  }});
  Press(FForm->GetHandle(), 30, 30);
  for (int i = 0; i < 200 && !script.Done(); ++i) PumpFor(10);
  PumpFor(50);
  EXPECT_EQ(menu->GetPopupComponent(), b);
  ASSERT_TRUE(shown) << "no menu window seen";
  POINT below{20, 20 + b->GetHeight() + 2};
  ClientToScreen(FForm->GetHandle(), &below);
  EXPECT_EQ(where.left, below.x);
  EXPECT_EQ(where.top, below.y);
  // The release at the press point was handled with the popup: one click, no press left.
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b->GetTracking());
  EXPECT_FALSE(b->GetDrawDown());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(BitmapButton, TheCaptionTakesItsPlaceBesideTheGlyphAndItsAccelerator) {
  FList->Add(SolidStrip({clRed, clLime, clBlue}, 20, kKey).get());
  TZelBitmapButton* b = NewButton(0);
  b->SetAutoSize(false);
  b->SetBounds(20, 20, 100, 80);
  b->GetFont()->SetName("MS Sans Serif");
  b->GetFont()->SetSize(8);
  b->GetFont()->SetColor(clBlack);
  b->SetCaption("W&x");
  // The caption's box as the button measures it.
  TOwned<TBitmap> scratch = testsupport::MarkedSurface(10, 10, clWhite);
  scratch->GetCanvas()->SetFont(b->GetFont());
  TRect box{0, 0, 100, 80};
  scratch->GetCanvas()->TextRect(box, "W&x", DT_CALCRECT | DT_END_ELLIPSIS | DT_SINGLELINE);
  const int tw = box.right, th = box.bottom;
  struct Case {
    TZelTextAlign Align;
    int GlyphLeft, GlyphTop, Dx, Dy;  // the glyph's and the caption's top-left in the button
  } table[] = {
      {ttaTopLeft, 40, 58, 2, 58 - th - 2},        {ttaTop, 40, 58, 50 - tw / 2, 58 - th - 2},
      {ttaTopRight, 40, 58, 98 - tw, 58 - th - 2}, {ttaRight, 2, 30, 98 - tw, 40 - th / 2},
      {ttaBottomRight, 40, 2, 98 - tw, 24},        {ttaBottom, 40, 2, 50 - tw / 2, 24},
      {ttaBottomLeft, 40, 2, 2, 24},               {ttaLeft, 78, 30, 2, 40 - th / 2},
      {ttaCenter, 40, 30, 50 - tw / 2 - 7, 40 - th / 2},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(ZelTextAlignType.Values[c.Align]);
    b->SetTextAlign(c.Align);
    Pump();
    TOwned<TBitmap> shot = Snapshot(FForm);
    EXPECT_EQ(At(shot.get(), 20 + c.GlyphLeft + 10, 20 + c.GlyphTop + 10), clRed) << "the glyph";
    int left = 1000, top = 1000, right = -1, bottom = -1;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x)
        if (At(shot.get(), 20 + x, 20 + y) == clBlack) {
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << "no caption";
    EXPECT_GE(left, c.Dx);
    EXPECT_LE(left, c.Dx + 2) << "the ink starts at the caption's box";
    EXPECT_LT(right, c.Dx + tw);
    EXPECT_GE(top, c.Dy);
    EXPECT_LT(bottom, c.Dy + th);
  }
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'X'), 1) << "the accelerator";
  b->Perform(CM_DIALOGCHAR, 'W');
  EXPECT_EQ(clicks, 1);
  b->SetEnabled(false);
  b->Perform(CM_DIALOGCHAR, 'x');
  EXPECT_EQ(clicks, 1) << "not while disabled";
}

TEST_F(BitmapButton, TheTransparentColourIsTheCornerOrAutomaticWithoutAPicture) {
  FList->Add(SolidStrip({clRed, clLime, clBlue}, 20, kKey).get());
  FList->Add(nullptr);
  TZelBitmapButton* b = NewButton(0);
  EXPECT_EQ(b->GetTransparentColor(), kKey) << "the bottom-left pixel";
  EXPECT_EQ(b->GetTransparentMode(), tmAuto);
  struct Case {
    int32_t Index;
    TColor Expected;
  } table[] = {{-5, TransparentMarker}, {1, TransparentMarker}, {2, TransparentMarker}, {0, kKey}};
  for (const Case& c : table) {
    b->SetBitmapIndex(c.Index);
    EXPECT_EQ(b->GetBitmapIndex(), c.Index < -1 ? -1 : c.Index);
    EXPECT_EQ(b->GetTransparentColor(), c.Expected) << c.Index << ": an empty picture or none is automatic";
  }
  // Fixed without a picture (or with an empty one) changes nothing; with one it keeps
  // the colour in effect.
  b->SetBitmapIndex(1);
  b->SetTransparentMode(tmFixed);
  EXPECT_EQ(b->GetTransparentMode(), tmAuto);
  b->SetBitmapIndex(0);
  b->SetTransparentMode(tmFixed);
  EXPECT_EQ(b->GetTransparentMode(), tmFixed);
  EXPECT_EQ(b->GetTransparentColor(), kKey);
  b->SetTransparentColor(clRed);
  EXPECT_EQ(Centre(b), kMarker) << "red is left out now";
  b->SetTransparentMode(tmAuto);
  EXPECT_EQ(Centre(b), clRed);
}

}  // namespace
