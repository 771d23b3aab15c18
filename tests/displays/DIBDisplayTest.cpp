// The DIB display control on real windows: painted at once by DrawDirect and read back
// from the screen, painted into form images, and its background picture.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "classlib/Bitmap.h"
#include "classlib/Forms.h"
#include "displays/ZelDIBCv.h"
#include "../support/Surface.h"

namespace {

// A form colour that none of the displays draws. Where it is read back, nothing has painted over
// the form.
constexpr TColor kMarker = 0x0A0B0C;

// Handles the messages waiting in the queue and returns when it is empty, so that a form just
// shown has had its paint messages before the test goes on.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Fills its DIB with Fill, draws a white diagonal, and shows the DIB through DrawDirect.
class TFrameDisplay : public TZelDIBGraphicControl {
  DECLARE_CLASS(TFrameDisplay, TZelDIBGraphicControl)
  using TZelDIBGraphicControl::TZelDIBGraphicControl;

 public:
  TColor Fill = clRed;
  int Calls = 0;

  // Changes the DIB alone; nothing reaches the screen until something paints it. The diagonal aims
  // at (width, height), one past the last pixel, which the line leaves out.
  void DrawFrame() {
    TZelDIBCanvas* dib = GetDIBCanvas();
    dib->BeginDraw();
    dib->SetDrawColor(Fill);
    DIBClear();
    dib->SetDrawColor(clWhite);
    DIBLine(0, 0, GetWidth(), GetHeight());
    dib->EndDraw();
  }
  void NewFrame() {
    DrawFrame();
    // DrawDirect decides whether the callback runs, so Calls counts the frames really painted.
    // Paint is called from inside it to put out the DIB just drawn.
    DrawDirect(0, [this](void*, int32_t) {
      ++Calls;
      Paint();
    }, nullptr);
  }
};
IMPLEMENT_CLASS(TFrameDisplay, TZelDIBGraphicControl)

TCustomForm* NewForm(int width, int height) {
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  // Without a border the client area starts at the window's corner and is as large as the bounds,
  // so control positions can be used as pixel positions.
  form->SetBorderStyle(bsNone);
  form->SetColor(kMarker);
  form->SetBounds(0, 0, width, height);
  return form;
}

// What the form's window shows on the screen now.
COLORREF ScreenPixel(TWinControl* form, testsupport::DibSurface& surface, int x, int y) {
  const TWindowDC dc(form->GetHandle());
  // Copies the whole form, so after one call further points of the same moment can be read from
  // the surface without copying again.
  BitBlt(surface.DC(), 0, 0, form->GetWidth(), form->GetHeight(), dc.Get(), 0, 0, SRCCOPY);
  return surface.Pixel(x, y);
}

// One condition is missing at a time: the parent, then its window, then visibility, then a place
// inside the form. The count must stay 0 through all of them and become 1 when the last is met, so
// the refused frames are not made up for later.
TEST(ZelDIBDisplay, DrawDirectPaintsOnlyAVisibleControlWithAParentWindow) {
  TOwned<TCustomForm> form(NewForm(200, 100));
  auto* display = NewObject<TFrameDisplay>(form.get());
  display->SetBounds(20, 10, 60, 40);
  display->NewFrame();
  EXPECT_EQ(display->Calls, 0) << "no parent";
  display->SetParent(form.get());
  display->NewFrame();
  EXPECT_EQ(display->Calls, 0) << "the parent has no window";
  form->Show();
  Pump();
  display->SetVisible(false);
  display->NewFrame();
  EXPECT_EQ(display->Calls, 0) << "invisible";
  display->SetVisible(true);
  // The form is 200 wide, so a control starting at x = 300 lies wholly outside it.
  display->SetBounds(300, 10, 60, 40);
  display->NewFrame();
  EXPECT_EQ(display->Calls, 0) << "outside the parent's client area";
  display->SetBounds(20, 10, 60, 40);
  Pump();
  display->NewFrame();
  EXPECT_EQ(display->Calls, 1);
}

TEST(ZelDIBDisplay, DrawDirectShowsTheFrameOnTheScreenWithoutAPaintMessage) {
  TOwned<TCustomForm> form(NewForm(200, 100));
  auto* display = NewObject<TFrameDisplay>(form.get());
  display->SetBounds(20, 10, 60, 40);
  display->SetParent(form.get());
  display->SetBitsPerPixel(24);
  form->Show();
  Pump();
  testsupport::DibSurface surface(200, 100);
  // Painted by the form: the DIB is still black.
  EXPECT_EQ(ScreenPixel(form.get(), surface, 40, 30), RGB(0, 0, 0));

  display->Fill = clRed;
  // No messages are pumped between this call and the reading below, so the red can only have come
  // from DrawDirect.
  display->NewFrame();
  EXPECT_EQ(ScreenPixel(form.get(), surface, 40, 20), RGB(255, 0, 0));
  // With the control at (20,10), this is its own pixel (30,20), the middle of the line from (0,0)
  // to (60,40).
  EXPECT_EQ(surface.Pixel(50, 30), RGB(255, 255, 255)) << "the diagonal";
  EXPECT_EQ(surface.Pixel(19, 20), COLORREF(kMarker)) << "left of the control";
  EXPECT_EQ(surface.Pixel(80, 20), COLORREF(kMarker)) << "right of the control";
  EXPECT_EQ(surface.Pixel(40, 50), COLORREF(kMarker)) << "below the control";
  // The line is flatter than 45 degrees and sets one pixel in each of the 60 columns, which leaves
  // 2400 - 60 = 2340 red ones.
  EXPECT_EQ(surface.Count(RGB(255, 0, 0), 0, 0, 200, 100), 60 * 40 - 60);

  // An 8-bit display shows through its palette.
  display->SetBitsPerPixel(8);
  display->Fill = TColor(RGB(0, 0, 255));
  display->NewFrame();
  EXPECT_EQ(ScreenPixel(form.get(), surface, 40, 20), RGB(0, 0, 255));
  // When the variable is set, the last picture read from the screen is also saved to the file it
  // names; the result of the test does not depend on it.
  if (const char* path = std::getenv("SONARWICK_SCREENSHOT")) {
    TOwned<TBitmap> shot(NewObject<TBitmap>());
    shot->SetPixelFormat(pf24bit);
    shot->SetSize(200, 100);
    BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, 200, 100, surface.DC(), 0, 0, SRCCOPY);
    shot->SaveToFile(path);
  }
}

TEST(ZelDIBDisplay, AFormImageHoldsTheDIB) {
  TOwned<TCustomForm> form(NewForm(120, 80));
  auto* display = NewObject<TFrameDisplay>(form.get());
  display->SetBounds(30, 20, 50, 40);
  display->SetParent(form.get());
  display->SetBitsPerPixel(24);
  display->Fill = TColor(RGB(0, 128, 0));
  // The form is not shown, and only the DIB is drawn. What the image holds must therefore come
  // from the control's painting into it, not from the screen.
  display->DrawFrame();
  TOwned<TBitmap> image(form->GetFormImage());
  TCanvas* c = image->GetCanvas();
  EXPECT_EQ(c->GetPixels(50, 50), TColor(RGB(0, 128, 0)));
  // The control's own (0,0), where the diagonal starts. The next two points lie one column left of
  // the control and one right of it, as 30 + 50 = 80.
  EXPECT_EQ(c->GetPixels(30, 20), clWhite);
  EXPECT_EQ(c->GetPixels(29, 50), kMarker);
  EXPECT_EQ(c->GetPixels(80, 50), kMarker);
}

TOwned<TBitmap> Picture(int width, int height, TColor color) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(width, height);
  b->GetCanvas()->GetBrush()->SetColor(color);
  b->GetCanvas()->FillRect(Rect(0, 0, width, height));
  return b;
}

TEST(ZelDIBDisplay, TheBackgroundPictureIsUsedOnlyWhenThereIsOne) {
  TOwned<TFrameDisplay> display(NewObject<TFrameDisplay>(nullptr));
  display->SetBounds(0, 0, 16, 8);
  display->SetBitsPerPixel(24);
  display->SetColor(TColor(RGB(0, 0, 200)));
  display->SetUseBackGroundDIB(true);
  // The request raises no error but has no effect, so it has to be made again once a picture is
  // there.
  EXPECT_FALSE(display->GetUseBackGroundDIB()) << "no picture";
  TZelDIBCanvas* dib = display->GetDIBCanvas();
  // DrawBackground paints into the DIB and so needs BeginDraw around it. The pixel is read before
  // EndDraw, while the DIB functions still refer to this canvas.
  auto background = [&] {
    dib->BeginDraw();
    display->DrawBackground();
    const int32_t p = DIBGetPixel(5, 5);
    dib->EndDraw();
    return p;
  };
  EXPECT_EQ(background(), int32_t(RGB(0, 0, 200)));

  // All of one colour, so the pixel read is the same whether the picture is tiled or stretched.
  TOwned<TBitmap> picture = Picture(4, 4, TColor(RGB(200, 100, 0)));
  display->SetBackGroundDIB(picture.get());
  display->SetUseBackGroundDIB(true);
  EXPECT_TRUE(display->GetUseBackGroundDIB());
  // Realizing the palette goes on and off together with the use of the picture, as the check after
  // switching it off shows.
  EXPECT_TRUE(display->GetPaletteRealize());
  EXPECT_EQ(display->GetPalette(), dib->GetPaletteHandle());
  EXPECT_EQ(background(), int32_t(RGB(200, 100, 0)));

  display->SetUseBackGroundDIB(false);
  EXPECT_FALSE(display->GetPaletteRealize());
  EXPECT_EQ(background(), int32_t(RGB(0, 0, 200)));
}

}  // namespace
