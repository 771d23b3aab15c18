// Bevel painting on a 24-bit bitmap, band by band. Colours are compared with what the
// system reports, never with fixed values.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "classlib/Bitmap.h"
#include "engine/ZelObj.h"
#include "../support/Surface.h"

namespace {

using testsupport::SysColor;

// The marker differs from the border and space colours, so a pixel that still holds it was not
// painted by those bands.
constexpr TColor kMarker = 0x0A0B0C, kBorder = 0x123456, kSpace = 0x654321, kFill = 0x00C000;

TOwned<TBitmap> Surface(int width, int height) { return testsupport::MarkedSurface(width, height, kMarker); }

// The colours along row y from the left edge, and along column x from the top.
std::vector<TColor> Row(TCanvas* c, int y, int from, int count) {
  std::vector<TColor> v;
  // The range is half open: from 0 with a count of 10 reads x = 0 to 9.
  for (int x = from; x < from + count; ++x) v.push_back(c->GetPixels(x, y));
  return v;
}
std::vector<TColor> Column(TCanvas* c, int x, int from, int count) {
  std::vector<TColor> v;
  for (int y = from; y < from + count; ++y) v.push_back(c->GetPixels(x, y));
  return v;
}

// Each expected list reads from the edge inward: 1 pixel of frame, 2 of outer bevel, 3 of border,
// 1 of inner bevel and 2 of space. The tenth pixel lies inside the inner rectangle and must keep
// the marker.
TEST(ZelBevelPaint, BandsFromTheOutsideIn) {
  const TColor frame = SysColor(COLOR_WINDOWFRAME), light = SysColor(COLOR_BTNHIGHLIGHT), shadow = SysColor(COLOR_BTNSHADOW);
  struct Case {
    const char* what;
    TBevelCut outer, inner;
    bool drawBorder;
    // A raised bevel is light on the left and top and dark on the right, a lowered one the
    // reverse, so left and top match while right swaps the two colours.
    std::vector<TColor> left, right, top;  // 10 pixels inward from each edge at mid-height/width
  } cases[] = {
      {"raised outside, lowered inside", bvRaised, bvLowered, true,
       {frame, light, light, kBorder, kBorder, kBorder, shadow, kSpace, kSpace, kMarker},
       {frame, shadow, shadow, kBorder, kBorder, kBorder, light, kSpace, kSpace, kMarker},
       {frame, light, light, kBorder, kBorder, kBorder, shadow, kSpace, kSpace, kMarker}},
      {"border band left out", bvLowered, bvRaised, false,
       {frame, shadow, shadow, kMarker, kMarker, kMarker, light, kSpace, kSpace, kMarker},
       {frame, light, light, kMarker, kMarker, kMarker, shadow, kSpace, kSpace, kMarker},
       {frame, shadow, shadow, kMarker, kMarker, kMarker, light, kSpace, kSpace, kMarker}},
      {"space bands paint nothing", bvSpace, bvSpace, true,
       {frame, kMarker, kMarker, kBorder, kBorder, kBorder, kMarker, kSpace, kSpace, kMarker},
       {frame, kMarker, kMarker, kBorder, kBorder, kBorder, kMarker, kSpace, kSpace, kMarker},
       {frame, kMarker, kMarker, kBorder, kBorder, kBorder, kMarker, kSpace, kSpace, kMarker}},
  };
  // Each case gets a new bitmap, so bands painted by the case before cannot pass for this one's.
  for (const Case& k : cases) {
    TOwned<TBitmap> b = Surface(40, 30);
    TCanvas* c = b->GetCanvas();
    TOwned<TZelBevel> bevel(NewObject<TZelBevel>());
    bevel->SetBorderStyle(bsSingle);
    bevel->SetBevelOuter(k.outer);
    bevel->SetBevelOuterWidth(2);
    bevel->SetBorderWidth(3);
    bevel->SetBorderColor(kBorder);
    bevel->SetBevelInner(k.inner);
    bevel->SetBevelInnerWidth(1);
    bevel->SetBorderSpace(2);
    bevel->SetBorderSpaceColor(kSpace);
    TRect inner{};
    // Without the border the band keeps its 3 pixels of room but stays unpainted, so the inner
    // bevel and the space do not move outward.
    bevel->Paint(c, Rect(0, 0, 40, 30), inner, k.drawBorder);
    // The sum is 1 + 2 + 3 + 1 + 2 = 9 in every case, also for bevels that paint nothing, which
    // makes the inner rectangle (9, 9, 31, 21).
    const int e = bevel->BorderExtent();
    EXPECT_EQ(e, 9) << k.what;
    EXPECT_TRUE(inner == Rect(e, e, 40 - e, 30 - e)) << k.what << ": the inner rectangle is the extent's";
    EXPECT_EQ(Row(c, 15, 0, 10), k.left) << k.what;
    std::vector<TColor> right;
    // Runs from x = 39 down to 30 so that this list, too, starts at the outer edge; Row only reads
    // rightward.
    for (int x = 39; x > 29; --x) right.push_back(c->GetPixels(x, 15));
    EXPECT_EQ(right, k.right) << k.what;
    // Column 20 lies between the side bands, which end at x = 9 and begin again at x = 31, so only
    // the top bands show in it.
    EXPECT_EQ(Column(c, 20, 0, 10), k.top) << k.what;
  }
}

}  // namespace
