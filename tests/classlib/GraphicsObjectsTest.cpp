// Colours, fonts, pens and brushes.
#include "classlib/GraphicsObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../support/Surface.h"
#include "classlib/Colors.h"
#include "classlib/Exceptions.h"

namespace {

TEST(Colors, SystemColoursResolveThroughTheCurrentScheme) {
  const std::pair<TColor, int> system[] = {
      {clBtnFace, COLOR_BTNFACE},     {clBtnShadow, COLOR_BTNSHADOW}, {clBtnHighlight, COLOR_BTNHIGHLIGHT},
      {clWindow, COLOR_WINDOW},       {clWindowText, COLOR_WINDOWTEXT}, {clHighlight, COLOR_HIGHLIGHT},
      {cl3DDkShadow, COLOR_3DDKSHADOW}, {clInfoBk, COLOR_INFOBK},     {clScrollBar, COLOR_SCROLLBAR},
      {clGradientActiveCaption, 27},
  };
  for (auto [color, index] : system) {
    // System colours have the top bit set, which makes them negative as signed numbers and keeps
    // them apart from plain RGB values.
    EXPECT_LT(color, 0);
    EXPECT_EQ(ColorToRGB(color), GetSysColor(index)) << ColorToString(color);
  }
  EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
  EXPECT_EQ(ColorToRGB(clMoneyGreen), RGB(0xC0, 0xDC, 0xC0));
  // Not a system colour, since it is positive, so it comes back unchanged.
  EXPECT_EQ(ColorToRGB(clNone), COLORREF(0x1FFFFFFF));
}

TEST(Colors, NamesAndHexRoundTrip) {
  EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
  EXPECT_EQ(ColorToString(clSkyBlue), "clSkyBlue");
  EXPECT_EQ(ColorToString(TColor(0x00FF8000)), "$00FF8000");
  // clLtGray and clSilver share one value, so only one name can come back; both names are accepted
  // when reading.
  EXPECT_EQ(ColorToString(clSilver), "clSilver");
  EXPECT_EQ(StringToColor("clbtnface"), clBtnFace);
  EXPECT_EQ(StringToColor("clLtGray"), clSilver);
  EXPECT_EQ(StringToColor("$00FF8000"), TColor(0x00FF8000));
  // Red lies in the lowest byte, so decimal 255 is pure red. In the next line -2147483633 is
  // 0x8000000F, the top bit plus index 15 of the button face.
  EXPECT_EQ(StringToColor("255"), clRed);
  EXPECT_EQ(StringToColor("-2147483633"), clBtnFace);
  EXPECT_EQ(StringToColor(ColorToString(cl3DLight)), cl3DLight);
  // Besides unknown names and stray letters, this covers numbers too large to hold: nine hex
  // digits, and 3000000000, which is above the largest int.
  for (const char* bad : {"clNothing", "", "$", "$1FFFFFFFF", "12abc", "3000000000"})
    EXPECT_THROW(StringToColor(bad), EConvertError) << bad;
  int value = 0;
  EXPECT_TRUE(IdentToColor("clInfoText", value));
  EXPECT_EQ(value, clInfoText);
}

TEST(Font, DefaultsToTheMessageFontInTheWindowTextColour) {
  NONCLIENTMETRICSA metrics{};
  // The size ends right after lfMessageFont, the last field needed here, and leaves out whatever
  // the structure holds beyond it.
  metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
  TOwned<TFont> font(NewObject<TFont>());
  EXPECT_EQ(font->GetName(), metrics.lfMessageFont.lfFaceName);
  EXPECT_EQ(font->GetHeight(), metrics.lfMessageFont.lfHeight);
  EXPECT_EQ(font->GetColor(), clWindowText);
  EXPECT_EQ(font->GetCharset(), metrics.lfMessageFont.lfCharSet);
}

// A negative height measures the characters without the extra leading, hence the minus sign. At 96
// pixels per inch 12 points give -16, and a height of -13 gives 9.75, rounded to 10 points.
TEST(Font, SizeAndHeightConvertAtTheScreensResolution) {
  HDC screen = GetDC(nullptr);
  const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  TOwned<TFont> font(NewObject<TFont>());
  EXPECT_EQ(font->GetPixelsPerInch(), ppi);
  font->SetSize(12);
  EXPECT_EQ(font->GetHeight(), -MulDiv(12, ppi, 72));
  EXPECT_EQ(font->GetSize(), 12);
  font->SetHeight(-13);
  EXPECT_EQ(font->GetSize(), MulDiv(13, 72, ppi));
  // A font of another resolution keeps its point size when assigned.
  TOwned<TFont> printer(NewObject<TFont>());
  // The resolution is set before Assign, which scales the height to it: from 96 to 600 pixels per
  // inch -13 becomes -81.
  printer->SetPixelsPerInch(600);
  printer->Assign(font.get());
  EXPECT_EQ(printer->GetHeight(), MulDiv(-13, 600, ppi));
}

TEST(Font, ChangesDropTheHandleAndReport) {
  TOwned<TFont> font(NewObject<TFont>());
  int changes = 0;
  font->OnChange = [&](TObject*) { ++changes; };
  // Asking for the handle makes the font exist, so there is one to be dropped by the next change.
  HFONT before = font->GetHandle();
  font->SetStyle({fsBold, fsItalic});
  EXPECT_EQ(changes, 1);
  LOGFONTA lf{};
  GetObjectA(font->GetHandle(), sizeof lf, &lf);
  EXPECT_GE(lf.lfWeight, FW_BOLD);
  EXPECT_TRUE(lf.lfItalic);
  EXPECT_NE(GetObjectType(before), DWORD(OBJ_FONT));  // deleted
  // Setting the same style again and setting an empty name are both ignored, so the count stays at
  // 1.
  font->SetStyle({fsBold, fsItalic});
  font->SetName("");
  EXPECT_EQ(changes, 1);
  font->SetColor(clRed);
  EXPECT_EQ(changes, 2);

  // A rotated copy made through LOGFONT and handed back.
  lf.lfEscapement = lf.lfOrientation = 900;
  HFONT rotated = CreateFontIndirectA(&lf);
  // The font works with this very handle from now on and reads its orientation and style back from
  // it, so the test doesn't delete it.
  font->SetHandle(rotated);
  EXPECT_EQ(font->GetHandle(), rotated);
  EXPECT_EQ(font->GetOrientation(), 900);
  EXPECT_TRUE(font->GetStyle().Contains(fsItalic));

  TOwned<TPen> pen(NewObject<TPen>());
  // A pen has nothing that a font could copy, so Assign raises instead of leaving the font half
  // changed.
  EXPECT_THROW(font->Assign(pen.get()), EConvertError);
}

TEST(Font, PublishesWhatStoredFormsWrite) {
  TOwned<TFont> font(NewObject<TFont>());
  // Values are set by property name, the way a form reader works. Numbers, colours and sets all
  // travel as int64_t, a set with one bit for each member.
  EXPECT_TRUE(SetPropValue(font.get(), "Name", std::string("Courier New")));
  EXPECT_TRUE(SetPropValue(font.get(), "Height", int64_t(-15)));
  EXPECT_TRUE(SetPropValue(font.get(), "Color", int64_t(clBtnText)));
  EXPECT_TRUE(SetPropValue(font.get(), "Style", int64_t(1 << fsUnderline)));
  EXPECT_EQ(font->GetName(), "Courier New");
  EXPECT_EQ(font->GetHeight(), -15);
  EXPECT_EQ(font->GetColor(), clBtnText);
  EXPECT_EQ(font->GetStyle(), TFontStyles{fsUnderline});
  // The lookup ignores case: the property is called Color.
  const TPropInfo* color = TFont::StaticClass().FindProp("color");
  ASSERT_NE(color, nullptr);
  // Compares addresses: the property must point to the shared table of colour names, so that a
  // name like clBtnText can stand for its number.
  EXPECT_EQ(color->Idents, &ColorIdents());
  EXPECT_NE(TPen::StaticClass().FindProp("Mode"), nullptr);
  EXPECT_NE(TBrush::StaticClass().FindProp("Style"), nullptr);
}

TEST(PenAndBrush, ModesKeepThePenAndColoursMakeBrushesSolid) {
  TOwned<TPen> pen(NewObject<TPen>());
  int changes = 0;
  pen->OnChange = [&](TObject*) { ++changes; };
  HPEN handle = pen->GetHandle();
  // The mode belongs to the drawing and not to the GDI pen, so it is reported as a change but the
  // handle stays. A new width does need a new pen, which makes two changes in all.
  pen->SetMode(pmNotXor);
  EXPECT_EQ(pen->ROP2(), R2_NOTXORPEN);
  EXPECT_EQ(pen->GetHandle(), handle);
  pen->SetWidth(3);
  LOGPEN lp{};
  GetObjectA(pen->GetHandle(), sizeof lp, &lp);
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(changes, 2);

  TOwned<TBrush> brush(NewObject<TBrush>());
  brush->SetStyle(bsClear);
  LOGBRUSH lb{};
  GetObjectA(brush->GetHandle(), sizeof lb, &lb);
  EXPECT_EQ(lb.lbStyle, UINT(BS_NULL));
  // Setting a colour on a clear brush also makes it solid; otherwise the colour would have no
  // effect. Code that wants a hatched or clear brush must set the style after the colour.
  brush->SetColor(clRed);
  EXPECT_EQ(brush->GetStyle(), bsSolid);
  brush->SetStyle(bsDiagCross);
  GetObjectA(brush->GetHandle(), sizeof lb, &lb);
  EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
  EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_DIAGCROSS));
  TOwned<TBrush> copy(NewObject<TBrush>());
  copy->Assign(brush.get());
  EXPECT_EQ(copy->GetStyle(), bsDiagCross);
  EXPECT_EQ(copy->GetColor(), clRed);
}

// Colours change after the canvas has already drawn with its tools, so a canvas that kept the old
// font selected would paint the second letter red.
TEST(PenAndBrush, TheCanvasFollowsChangesOfItsTools) {
  testsupport::DibSurface s(40, 20);
  TCanvas* c = s.Canvas();
  c->GetFont()->SetHeight(-16);
  c->GetBrush()->SetStyle(bsClear);
  c->GetFont()->SetColor(clRed);
  c->TextOut(0, 0, "M");
  // Only exact red is counted, and smoothing may blend the edges of a letter, so a small minimum
  // is asked for instead of a fixed number.
  EXPECT_GT(s.Count(RGB(255, 0, 0), 0, 0, 20, 20), 3);
  c->GetFont()->SetColor(clBlue);
  c->TextOut(20, 0, "M");
  EXPECT_GT(s.Count(RGB(0, 0, 255), 20, 0, 40, 20), 3);
  EXPECT_EQ(s.Count(RGB(255, 0, 0), 20, 0, 40, 20), 0);
  c->GetPen()->SetColor(clLime);
  c->MoveTo(0, 19);
  // LineTo leaves out its end point, so a line from 0 to 40 covers pixels 0 to 39, exactly the
  // width of the surface.
  c->LineTo(40, 19);
  EXPECT_EQ(s.Count(RGB(0, 255, 0), 0, 19, 40, 20), 40);
}

}  // namespace
