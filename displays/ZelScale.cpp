/*
 * Draws a row of tick marks along one edge of a rectangle and tells an owner when a setting
 * changes. The setters store a limited value and end in DoChange, which leads through Changed to
 * the owner's handler. Painting starts in DrawScale, which works out the edge, the tick positions
 * and the zone colours and sends every line through DrawScaleLine. The two share FCanvas, so a
 * canvas has to be set before DrawScaleLine is called on its own.
 */
#include "displays/ZelScale.h"

#include <cstdlib>

#include "classlib/Arith.h"

IMPLEMENT_CLASS(TZelCustomScale, TPersistent)
IMPLEMENT_CLASS_PROPS(TZelScale, TZelCustomScale)
IMPLEMENT_CLASS_PROPS(TZelLevScale, TZelCustomScale)

const TEnumType ZelScaleStyleType{"TZelScaleStyle", {"stColor", "stLowered", "stRaised"}};
const TEnumType ZelScaleOriginType{"TZelScaleOrigin", {"soInner", "soOuter"}};
const TEnumType ZelScalePosType{"TZelScalePos", {"spAboveOrLeft", "spBelowOrRight", "spBoth"}};

namespace {
// A template so that the accessors are bound to the class that publishes them. Color and Style are
// left out because only TZelScale offers them.
template <class C>
std::vector<TPropInfo> CommonProps() {
  return {published::Bool<C>("Visible", &C::GetVisible, &C::SetVisible),
          published::Int<C>("TickCount", &C::GetTickCount, &C::SetTickCount),
          published::Int<C>("EnlargeEvery", &C::GetEnlargeEvery, &C::SetEnlargeEvery),
          published::Int<C>("Size", &C::GetSize, &C::SetSize),
          published::Enum<C>("Origin", &C::GetOrigin, &C::SetOrigin, ZelScaleOriginType),
          published::Bool<C>("Connect", &C::GetConnect, &C::SetConnect)};
}
}  // namespace

std::vector<TPropInfo> TZelScale::PublishedProps() {
  using C = TZelScale;
  std::vector<TPropInfo> props = CommonProps<C>();
  // Position 1 puts Color and Style straight after Visible.
  props.insert(props.begin() + 1, {published::Int<C>("Color", &C::GetColor, &C::SetColor, &ColorIdents()),
                                   published::Enum<C>("Style", &C::GetStyle, &C::SetStyle, ZelScaleStyleType)});
  return props;
}

std::vector<TPropInfo> TZelLevScale::PublishedProps() { return CommonProps<TZelLevScale>(); }

// Hides the base setter, which is not virtual: a call through a TZelCustomScale pointer changes
// zone 1 alone. All three colours are compared, since zones 2 and 3 may differ while FColor
// already matches.
void TZelScale::SetColor(TColor Value) {
  if (Value == FColor && Value == FColor2 && Value == FColor3) return;
  FColor = FColor2 = FColor3 = Value;
  DoChange();
}

// Writes the fields directly instead of using the setters, so the owner hears of one change after
// the last field is copied, not of eight.
void TZelCustomScale::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TZelCustomScale*>(Source);
  if (!other) return inherited::Assign(Source);
  FVisible = other->FVisible;
  FColor = other->FColor;
  FStyle = other->FStyle;
  FTickCount = other->FTickCount;
  FEnlargeEvery = other->FEnlargeEvery;
  FSize = other->FSize;
  FOrigin = other->FOrigin;
  FConnect = other->FConnect;
  DoChange();
}

void TZelCustomScale::SetVisible(bool Value) {
  if (ChangeValue(FVisible, Value)) DoChange();
}
void TZelCustomScale::SetColor(TColor Value) {
  if (ChangeValue(FColor, Value)) DoChange();
}
// Takes both colours in one call so that the owner is notified once for the pair.
void TZelCustomScale::SetZoneColors(TColor Zone2, TColor Zone3) {
  if (Zone2 == FColor2 && Zone3 == FColor3) return;
  FColor2 = Zone2;
  FColor3 = Zone3;
  DoChange();
}
void TZelCustomScale::SetZoneLimits(int32_t Limit1, int32_t Limit2) {
  if (Limit1 == FLimit1 && Limit2 == FLimit2) return;
  FLimit1 = Limit1;
  FLimit2 = Limit2;
  DoChange();
}
void TZelCustomScale::SetStyle(TZelScaleStyle Value) {
  if (ChangeValue(FStyle, Value)) DoChange();
}
void TZelCustomScale::SetTickCount(int32_t Value) {
  // DrawScale divides the length by FTickCount - 1, so a count of 1 would divide by zero.
  if (ChangeValue(FTickCount, std::max<int32_t>(Value, 2))) DoChange();
}
void TZelCustomScale::SetEnlargeEvery(int32_t Value) {
  // DrawScale takes the tick index modulo this value, so it must not reach 0.
  if (ChangeValue(FEnlargeEvery, std::max<int32_t>(Value, 1))) DoChange();
}
void TZelCustomScale::SetSize(int32_t Value) {
  if (ChangeValue(FSize, std::max<int32_t>(Value, 1))) DoChange();
}
void TZelCustomScale::SetOrigin(TZelScaleOrigin Value) {
  if (ChangeValue(FOrigin, Value)) DoChange();
}
void TZelCustomScale::SetConnect(bool Value) {
  if (ChangeValue(FConnect, Value)) DoChange();
}

void TZelCustomScale::SetChangeHandler(TObject* Owner, TNotifyEvent Handler) {
  FChangeOwner = Owner;
  // The owner is kept as a plain pointer and handed to the handler as the sender, so it must
  // outlive this registration.
  FOnChange = std::move(Handler);
}

void TZelCustomScale::DoChange() { Changed(); }

void TZelCustomScale::Changed() {
  if (FOnChange) FOnChange(FChangeOwner);
}

// With the default size of 7 this gives 7 unconnected, 8 with a plain joining line and 9 with a
// two-pixel 3-D one, matching lineWidth in DrawScale.
int32_t TZelCustomScale::GetScaleSize() const {
  if (!FConnect) return FSize;
  return FSize + 1 + (FStyle != stColor ? 1 : 0);
}

void TZelCustomScale::DrawScaleLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Color) {
  if (!FCanvas) throw EZelScaleError("Canvas needed for this operation");
  auto line = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c) {
    FCanvas->GetPen()->SetColor(c);
    FCanvas->MoveTo(x1, y1);
    FCanvas->LineTo(x2, y2);
  };
  // The given colour counts only in this style; the 3-D styles draw in black and white.
  if (FStyle == stColor) return line(X1, Y1, X2, Y2, Color);
  // The second line lies one pixel further: below a line closer to horizontal, else
  // beside it, on the side the slope points to.
  const int32_t dx = X2 - X1, dy = Y2 - Y1;
  // From (0,0) to (3,10) the second line moves one pixel right, to (-3,10) one pixel left, and to
  // (10,3) one pixel down.
  int32_t ox = 0, oy = 0;
  if (std::abs(dx) >= std::abs(dy)) oy = 1;
  else ox = (dx == 0 || (dx > 0) == (dy > 0)) ? 1 : -1;
  const TColor first = FStyle == stLowered ? clBlack : clWhite, second = FStyle == stLowered ? clWhite : clBlack;
  line(X1, Y1, X2, Y2, first);
  line(X1 + ox, Y1 + oy, X2 + ox, Y2 + oy, second);
}

void TZelCustomScale::DrawScale(TCanvas* Canvas, const TRect& Rect, bool Side) {
  FCanvas = Canvas;
  const bool vertical = Rect.bottom - Rect.top >= Rect.right - Rect.left;
  const float length = float(vertical ? Rect.bottom - Rect.top : Rect.right - Rect.left);
  // Zones need differing colours, limits in order within 0 to FTickCount, and the plain style.
  // Otherwise the whole scale takes FColor.
  const bool zones = !(FColor == FColor2 && FColor2 == FColor3) && FLimit1 >= 0 && FLimit2 >= FLimit1 &&
                     FLimit1 <= FTickCount && FLimit2 <= FTickCount && FStyle == stColor;
  float z1 = 0, z2 = 0, step = 0;
  if (zones) {
    // With length 110, 11 ticks and limits 6 and 9, z1 is 60 and z2 is 90. Ticks stand 11 apart,
    // so tick 5 at 55 keeps the first colour, tick 6 at 66 takes the second and tick 9 at 99 the
    // third.
    z1 = float(FLimit1) / float(FTickCount) * length;
    z2 = length * (float(FLimit2) / float(FTickCount));
    step = length / float(FTickCount);
  }
  // The ticks hang from the left or top edge, or from the right or bottom edge.
  const bool nearEdge = (!Side) == (FOrigin == soInner);
  // The ticks start this many pixels in, so they do not paint over the joining line.
  const int32_t lineWidth = FConnect ? (FStyle == stColor ? 1 : 2) : 0;
  // A line along the scale at depth d from the hanging edge, from a to b along it.
  auto along = [&](int32_t depth, float a, float b, TColor c) {
    if (vertical) {
      const int32_t x = nearEdge ? Rect.left + depth : Rect.right - 1 - depth;
      DrawScaleLine(x, Rect.top + int32_t(a), x, Rect.top + int32_t(b), c);
    } else {
      const int32_t y = nearEdge ? Rect.top + depth : Rect.bottom - 1 - depth;
      DrawScaleLine(Rect.left + int32_t(a), y, Rect.left + int32_t(b), y, c);
    }
  };
  if (FConnect) {
    // A 3-D line takes two pixels: at the far edge it starts one pixel further in.
    const int32_t depth = (!nearEdge && FStyle != stColor) ? 1 : 0;
    if (zones) {
      along(depth, 0, z1 + step, FColor);
      along(depth, z1 + step, z2 + step, FColor2);
      along(depth, z2 + step, length, FColor3);
    } else {
      along(depth, 0, length, FColor);
    }
  }
  for (int32_t c = 0; c < FTickCount; ++c) {
    // Dividing by one less than the count puts the first tick at 0 and the last at the full
    // length.
    const float p = length / float(FTickCount - 1) * float(c);
    // Tick 0 is full length whatever the interval; with 11 ticks and an interval of 5, so are 5
    // and 10.
    const int32_t size = c % FEnlargeEvery == 0 ? FSize : FSize / 2;
    TColor color = FColor;
    if (zones) color = p > z2 ? FColor3 : p > z1 ? FColor2 : FColor;
    if (vertical) {
      const int32_t y = int32_t(Round(Rect.top + p));
      if (nearEdge) DrawScaleLine(Rect.left + lineWidth, y, Rect.left + lineWidth + size, y, color);
      else DrawScaleLine(Rect.right - 1 - lineWidth, y, Rect.right - 1 - lineWidth - size, y, color);
    } else {
      // The fraction is cut here but rounded in the vertical branch: from an origin of 0, 11.6
      // gives x 11 but y 12.
      const int32_t x = int32_t(Trunc(Rect.left + p));
      if (nearEdge) DrawScaleLine(x, Rect.top + lineWidth, x, Rect.top + lineWidth + size, color);
      else DrawScaleLine(x, Rect.bottom - 1 - lineWidth, x, Rect.bottom - 1 - lineWidth - size, color);
    }
  }
}
