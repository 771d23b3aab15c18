/*
 * Implements a slider whose thumb runs along a groove, with an optional scale, end pictures, and
 * keyboard and mouse control. The thumb's place is held as a track value, and the position seen by
 * callers is derived from it, either directly or through a logarithmic curve. Keys, clicks and
 * drags end in SetTrackValue, which limits the value, invalidates and reports the change; the
 * input handlers then report tracking. Painting fills a cached bitmap and also records the thumb's
 * rectangle, which later mouse hits and repaint decisions use. One blink timer serves the process
 * and belongs to one slider at a time.
 */
#include "ZelSlider.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "classlib/Arith.h"
#include "controls/ZelBCache.h"
#include "engine/ZelUtils.h"

const TEnumType ZelThumbStyleType{"TZelThumbStyle", {"tsRect", "tsOwnerDraw"}};
const TEnumType ZelGrooveStyleType{"TZelGrooveStyle", {"gsRect", "gsOwnerDraw"}};
const TEnumType ZelFocusActionType{"TZelFocusAction",
                                   {"faNone", "faFocusThumb", "faFocusRect", "faFocusColor", "faAll"}};

namespace {

// The blink timer of the process and the slider it belongs to.
TTimer* blinkTimer = nullptr;
TZelCustomSlider* blinkOwner = nullptr;

// Takes 64 bits so that callers can add steps before limiting. Unlike std::clamp it has a defined
// result when Lo exceeds Hi, which can happen while a form's limits are read one by one.
int32_t Clamp(int64_t V, int32_t Lo, int32_t Hi) { return int32_t(V < Lo ? Lo : (V > Hi ? Hi : V)); }

}  // namespace

IMPLEMENT_CLASS(TZelCustomSlider, TZelCustomControl)

TZelCustomSlider::TZelCustomSlider(TComponent* AOwner)
    : TZelCustomControl(AOwner),
      FGroove(NewObject<TZelBevel>()),
      FScale(NewObject<TZelScale>()),
      FPicLeft(NewObject<TBitmap>()),
      FPicRight(NewObject<TBitmap>()) {
  FBevel->SetBorderWidth(5);
  // The groove, scale and pictures report their own changes to the slider through handlers that
  // capture this; the destructor has to detach them.
  FGroove->OnChange = [this](TObject* Sender) { Changed(Sender); };
  FScale->SetVisible(false);
  FScale->SetOrigin(soOuter);
  FScale->SetConnect(true);
  FScale->SetChangeHandler(this, [this](TObject* Sender) { Changed(Sender); });
  FPicLeft->OnChange = [this](TObject* Sender) { Changed(Sender); };
  FPicRight->OnChange = [this](TObject* Sender) { Changed(Sender); };
  SetTabStop(true);
  // The size is set last because SetBounds settles the orientation and takes a bitmap, for which
  // the members above must be ready. 200 by 40 makes the slider horizontal.
  SetBounds(0, 0, 200, 40);
}

TZelCustomSlider::~TZelCustomSlider() {
  // The blink must stop first, since the timer reaches the slider through a plain pointer.
  StopBlink();
  ReleaseCachedBitmap(FBitmap);
  FBitmap = nullptr;
  // The handlers are cleared so that a part which outlives this body cannot call back into a
  // slider being destroyed.
  FGroove->OnChange = nullptr;
  FScale->SetChangeHandler(nullptr, nullptr);
  FPicLeft->OnChange = nullptr;
  FPicRight->OnChange = nullptr;
}

// True during either stage of reading a form, when limits and size may be incomplete.
bool TZelCustomSlider::Loading() const {
  const auto state = GetComponentState();
  return state.Contains(csLoading) || state.Contains(csReading);
}

// ---- Values -------------------------------------------------------------------------
bool TZelCustomSlider::SetTrackValue(int32_t Value) {
  // The value is compared before it is limited. Key and mouse code passes limited values, so
  // pushing on at an end of the track reports no further change.
  if (Value == FTrackValue && !FForce) return false;
  FTrackValue = Clamp(Value, FMinValue, FMaxValue);
  if (Loading() || GetComponentState().Contains(csDesigning)) {
    Invalidate();
  } else if (CalcThumbRect(TrackRect()) != FThumbRect) {
    Invalidate();
  }
  Change();
  return true;
}

int32_t TZelCustomSlider::GetPosition() const {
  const int32_t t = Clamp(FTrackValue, FMinValue, FMaxValue);
  const int64_t range = int64_t(FMaxValue) - FMinValue;
  // A track value of 0 is passed through, as the curve would give it a small value above zero.
  if (!FLogarithmic || t == 0 || range <= 0) return t;
  const long double s = FSensitivity;
  // The track is spread evenly over decibels, from FSensitivity at 0 up to 0 dB at the full range.
  // With a range of 100 and a sensitivity of -60, track value 50 is -30 dB, a factor of about
  // 0.032, and so position 3.
  const long double p = range * std::pow(10.0L, (t * -s / range + s) / 20);
  return Clamp(Round(p), FMinValue, FMaxValue);
}

void TZelCustomSlider::SetPosition(int32_t Value) {
  int32_t t = Value;
  if (FLogarithmic && Value != 0) {
    const int64_t range = int64_t(FMaxValue) - FMinValue;
    // Nothing below zero has a logarithm: it goes to the track's start.
    if (Value < 0 || range <= 0) {
      t = FMinValue;
    } else {
      // The inverse of GetPosition: the decibels of Value, measured from the low end. For 3 of 100
      // at -60 this is -30.5 + 60 = 29.5, which the next line turns into track value 49;
      // GetPosition reads that back as 3.
      const float bracket = 20 * std::log10(float(Value) / float(range)) - float(FSensitivity);
      t = Clamp(Round(range * (long double)bracket / -FSensitivity), FMinValue, FMaxValue);
    }
  }
  SetTrackValue(t);
}

void TZelCustomSlider::SetRange(int32_t Min, int32_t Max) {
  // The limits are handled as a pair, so the position is refitted once for both.
  if (Min == FMinValue && Max == FMaxValue) return;
  FMinValue = Min;
  FMaxValue = Max;
  // While a form is read the limits may cross for a moment and are left alone. Otherwise the range
  // is at least 1 wide: 10 to 5 becomes 10 to 11, and a minimum at the top of the type steps down
  // so that adding 1 cannot overflow.
  if (!Loading() && int64_t(FMaxValue) < int64_t(FMinValue) + 1) {
    if (FMinValue == INT32_MAX) FMinValue = INT32_MAX - 1;
    FMaxValue = FMinValue + 1;
  }
  // Forcing makes SetTrackValue limit and report even an unchanged value, so outside loading
  // OnChange fires after every change of range.
  FForce = true;
  SetPosition(Clamp(GetPosition(), FMinValue, FMaxValue));
  FForce = false;
  Invalidate();
}

void TZelCustomSlider::SetLogarithmic(bool Value) {
  if (Value == FLogarithmic) return;
  // The position is read under the old rule and set again under the new one: its value is kept,
  // apart from rounding and limits, and the thumb moves instead.
  const int32_t p = GetPosition();
  FLogarithmic = Value;
  SetPosition(p);
}

void TZelCustomSlider::SetSensitivity(int32_t Value) {
  // The limits also keep the value away from zero, by which SetPosition divides.
  Value = std::clamp(Value, -96, -20);
  if (Value == FSensitivity) return;
  const int32_t p = GetPosition();
  FSensitivity = Value;
  SetPosition(p);
}

void TZelCustomSlider::Change() {
  // Values set while a form is read raise no event.
  if (!Loading() && OnChange) OnChange(this);
}

void TZelCustomSlider::Track() {
  // The flag pairs the events: any number of OnTrack calls is closed by one OnTrackEnd, and a
  // TrackEnd without tracking does nothing.
  FTracking = true;
  if (OnTrack) OnTrack(this);
}

void TZelCustomSlider::TrackEnd() {
  if (!FTracking) return;
  FTracking = false;
  if (OnTrackEnd) OnTrackEnd(this);
}

// ---- Appearance setters --------------------------------------------------------------
void TZelCustomSlider::SetOrientation(TZelOrientation Value) {
  if (!ChangeValue(FOrientation, Value)) return;
  // In the designer, turning the slider swaps the thumb's sides and, if the shape does not fit,
  // the control's sides too. At run time the shape stays as it is.
  if (GetComponentState().Contains(csDesigning) && !Loading()) {
    std::swap(FThumbWidth, FThumbHeight);
    std::swap(FThumbHalfWidth, FThumbHalfHeight);
    const bool wide = GetWidth() >= GetHeight();
    // SetBounds calls back into SetOrientation, but the new orientation is already stored, so that
    // call ends at the first test.
    if (wide != (Value == orHorizontal)) SetBounds(GetLeft(), GetTop(), GetHeight(), GetWidth());
  }
  Invalidate();
}

void TZelCustomSlider::SetThumbWidth(uint8_t Value) {
  FThumbWidth = Value;
  FThumbHalfWidth = Value >> 1;
  Invalidate();
}

void TZelCustomSlider::SetThumbHeight(uint8_t Value) {
  FThumbHeight = Value;
  FThumbHalfHeight = Value >> 1;
  Invalidate();
}

void TZelCustomSlider::SetThumbStyle(TZelThumbStyle Value) {
  FThumbStyle = Value;
  Invalidate();
}

void TZelCustomSlider::SetThumbBorder(bool Value) {
  FThumbBorder = Value;
  Invalidate();
}

void TZelCustomSlider::SetThumbColor(TColor Value) {
  if (ChangeValue(FThumbColor, Value)) Invalidate();
}

void TZelCustomSlider::SetGrooveColor(TColor Value) {
  if (ChangeValue(FGrooveColor, Value)) Invalidate();
}

void TZelCustomSlider::SetFocusColor(TColor Value) {
  if (ChangeValue(FFocusColor, Value)) Invalidate();
}

void TZelCustomSlider::SetDisabledColor(TColor Value) {
  if (ChangeValue(FDisabledColor, Value)) Invalidate();
}

void TZelCustomSlider::SetGrooveStyle(TZelGrooveStyle Value) {
  FGrooveStyle = Value;
  Invalidate();
}

void TZelCustomSlider::SetGrooveSize(uint8_t Value) {
  FGrooveSize = Value;
  Invalidate();
}

void TZelCustomSlider::SetFocusAction(TZelFocusAction Value) {
  FFocusAction = Value;
  // A slider that already has the focus starts or stops blinking at once, without waiting for the
  // next focus message.
  if (HandleAllocated() && Focused() && (Value == faFocusThumb || Value == faAll)) StartBlink();
  else StopBlink();
  Invalidate();
}

void TZelCustomSlider::SetScalePosition(TZelScalePos Value) {
  FScalePosition = Value;
  Invalidate();
}

void TZelCustomSlider::SetScaleDistance(int32_t Value) {
  FScaleDistance = Value;
  Invalidate();
}

// ---- Size and the shared bitmap -------------------------------------------------------
void TZelCustomSlider::TakeBitmap() {
  // Sizes met while loading are provisional, so Loaded takes the bitmap once at the end.
  if (Loading()) return;
  ReleaseCachedBitmap(FBitmap);
  FBitmap = GetCachedBitmap(std::max(GetWidth(), 0), std::max(GetHeight(), 0));
}

void TZelCustomSlider::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // The comparison has to come before the inherited call, which replaces the old size.
  const bool sized = AWidth != GetWidth() || AHeight != GetHeight();
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!sized) return;
  // The shape decides the orientation on each resize, a square counting as horizontal. A different
  // orientation set at run time lasts until then.
  SetOrientation(GetWidth() >= GetHeight() ? orHorizontal : orVertical);
  TakeBitmap();
}

void TZelCustomSlider::Loaded() {
  // The inherited call comes first because it ends the loading state, in which TakeBitmap does
  // nothing. The orientation then follows the final shape, whatever was stored.
  inherited::Loaded();
  SetOrientation(GetWidth() >= GetHeight() ? orHorizontal : orVertical);
  TakeBitmap();
}

// ---- Geometry -------------------------------------------------------------------------
TRect TZelCustomSlider::TrackRect() const {
  TRect r = GetInnerRect();
  const bool h = Horizontal();
  TBitmap* left = FPicLeft.get();
  TBitmap* right = FPicRight.get();
  if (!left->GetEmpty()) (h ? r.left : r.top) += h ? left->GetWidth() : left->GetHeight();
  if (!right->GetEmpty()) (h ? r.right : r.bottom) -= h ? right->GetWidth() : right->GetHeight();
  return r;
}

// The thumb's travel is the track less the thumb's own length, divided in proportion to the value.
// On a track of 190 with a thumb of 10 the travel is 180, so 25 in a range of 0 to 100 puts a
// horizontal thumb at 45. A vertical one stands at 135, because its minimum is at the bottom.
TRect TZelCustomSlider::CalcThumbRect(const TRect& Track) const {
  const int w = Track.right - Track.left, h = Track.bottom - Track.top;
  const int tw = FThumbWidth, th = FThumbHeight;
  const int64_t range = int64_t(FMaxValue) - FMinValue;
  const bool scale = FScale->GetVisible();
  TRect r{};
  if (Horizontal()) {
    int x = 0;
    // An empty range (while a form is read) or a track no longer than the thumb leaves
    // the thumb at the start.
    if (range > 0 && w - tw > 0)
      x = std::clamp(int(Round((FTrackValue - int64_t(FMinValue)) * ((long double)(w - tw) / range))), 0, w - tw);
    r.left = Track.left + x;
    // A scale on one side pushes the thumb against the opposite edge of the track to make room;
    // otherwise the thumb is centred. PaintTo must place its centre line by the same rule.
    if (scale && FScalePosition == spBelowOrRight) r.top = Track.top;
    else if (scale && FScalePosition == spAboveOrLeft) r.top = Track.bottom - th;
    else r.top = Track.top + h / 2 - th / 2;
  } else {
    // An empty range leaves a vertical thumb at the bottom, where the minimum lies.
    int y = std::max(h - th, 0);
    if (range > 0 && h - th > 0)
      y = std::clamp(h - th - int(Round((FTrackValue - int64_t(FMinValue)) * ((long double)(h - th) / range))), 0,
                     h - th);
    r.top = Track.top + y;
    if (scale && FScalePosition == spBelowOrRight) r.left = Track.left;
    else if (scale && FScalePosition == spAboveOrLeft) r.left = Track.right - tw;
    else r.left = Track.left + w / 2 - tw / 2;
  }
  r.right = r.left + tw;
  r.bottom = r.top + th;
  return r;
}

// The inverse of CalcThumbRect for a click: the value that brings the middle of the thumb to the
// point. With the track starting at 5, a thumb of 10 and a travel of 180, X = 55 gives (55 - 5 -
// 5) / 180 = 0.25 of the range. Points past the ends give the limits, and a track without travel
// gives the minimum.
int32_t TZelCustomSlider::ValueAtPoint(int X, int Y) const {
  const TRect t = TrackRect();
  const int w = t.right - t.left, h = t.bottom - t.top;
  const int tw = FThumbWidth, th = FThumbHeight;
  long double f = 0;
  if (Horizontal()) {
    if (w - tw > 0) f = (long double)(X - t.left - tw / 2) / (w - tw);
  } else {
    if (h - th > 0) f = (long double)(t.top + h - th + th / 2 - Y) / (h - th);
  }
  const int64_t range = int64_t(FMaxValue) - FMinValue;
  return Clamp(Round(f * range + FMinValue), FMinValue, FMaxValue);
}

// ---- Painting -------------------------------------------------------------------------
void TZelCustomSlider::Paint() {
  ++FPaintCount;
  // The bitmap may be absent or of an older size, for instance after a resize during loading, so
  // it is checked before use.
  if (!FBitmap || FBitmap->GetWidth() != GetWidth() || FBitmap->GetHeight() != GetHeight()) {
    ReleaseCachedBitmap(FBitmap);
    FBitmap = GetCachedBitmap(std::max(GetWidth(), 0), std::max(GetHeight(), 0));
  }
  if (FBitmap->GetEmpty()) return;
  // The whole picture is drawn afresh each time, so what the cached bitmap held before does not
  // matter.
  PaintTo(FBitmap->GetCanvas());
  GetCanvas()->Draw(0, 0, FBitmap);
}

void TZelCustomSlider::PaintTo(TCanvas* Canvas) {
  TRect inner;
  FBevel->Paint(Canvas, GetClientRect(), inner, true);
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(GetColor());
  Canvas->FillRect(inner);

  const bool h = Horizontal();
  const bool scale = FScale->GetVisible();
  const int tw = FThumbWidth, th = FThumbHeight;
  TRect track = TrackRect();
  // The thumb's centre line across the track.
  int centre;
  // These cases follow CalcThumbRect, so that groove and pictures line up with the thumb.
  if (h) {
    if (scale && FScalePosition == spBelowOrRight) centre = track.top + th / 2;
    else if (scale && FScalePosition == spAboveOrLeft) centre = track.bottom - th + th / 2;
    else centre = track.top + (track.bottom - track.top) / 2;
  } else {
    if (scale && FScalePosition == spBelowOrRight) centre = track.left + tw / 2;
    else if (scale && FScalePosition == spAboveOrLeft) centre = track.right - tw + tw / 2;
    else centre = track.left + (track.right - track.left) / 2;
  }

  HDC dc = Canvas->GetHandle();
  // The pictures go just outside the track, in the space that TrackRect set aside for them.
  auto picture = [&](TBitmap* Pic, bool AtStart) {
    if (Pic->GetEmpty()) return;
    const int pw = Pic->GetWidth(), ph = Pic->GetHeight();
    int x, y;
    if (h) {
      x = AtStart ? track.left - pw : track.right;
      y = centre - ph / 2;
    } else {
      x = centre - pw / 2;
      y = AtStart ? track.top - ph : track.bottom;
    }
    DrawTransparentBitmap(dc, Pic, x, y, GetTransparentColor(Pic));
  };
  picture(FPicLeft.get(), true);
  picture(FPicRight.get(), false);

  // Recorded for the mouse handlers and SetTrackValue, which therefore work with the thumb as last
  // painted.
  FThumbRect = CalcThumbRect(track);

  // The groove bar along the whole track, centred on the thumb's line.
  const int ge = FGroove->BorderExtent();
  // The bar includes the groove's border on both sides: a size of 4 with a border of 2 is 8 thick,
  // and a centre at 20 puts it from 16 to 24.
  const int thick = FGrooveSize + 2 * ge;
  int across = centre - thick / 2;
  if (scale && FScalePosition == spAboveOrLeft) --across;
  TRect bar = h ? TRect{track.left, across, track.right, across + thick}
                : TRect{across, track.top, across + thick, track.bottom};
  if (scale) {
    const int size = FScale->GetScaleSize();
    // The scale is shortened by about half a thumb at each end, so its end marks fall near the
    // thumb's middle at the limits. A horizontal thumb 10 wide gives 6.
    const int inset = (h ? tw / 2 : th / 2) + (h ? 1 : 0);
    // Before means above a horizontal groove or to the left of a vertical one.
    auto band = [&](bool Before) {
      TRect b;
      if (h) {
        b.left = track.left + inset;
        b.right = track.right - inset;
        b.top = Before ? bar.top - FScaleDistance - size : bar.bottom + FScaleDistance;
        b.bottom = b.top + size;
      } else {
        b.top = track.top + inset;
        b.bottom = track.bottom - inset;
        b.left = Before ? bar.left - FScaleDistance - size : bar.right + FScaleDistance;
        b.right = b.left + size;
      }
      FScale->DrawScale(Canvas, b, Before);
    };
    // A position that is neither of the two one-sided ones draws both bands.
    if (FScalePosition != spBelowOrRight) band(true);
    if (FScalePosition != spAboveOrLeft) band(false);
  }
  TRect face;
  if (FGrooveStyle == gsOwnerDraw) {
    face = bar;
    InflateRect(&face, -ge, -ge);
    // The rectangle is passed by reference, and what DrawGroove leaves in it is then filled with
    // the groove or focus colour, as for the standard groove.
    DrawGroove(Canvas, face);
  } else {
    FGroove->Paint(Canvas, bar, face, true);
  }
  const bool focused = HandleAllocated() && Focused();
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(focused && (FFocusAction == faFocusColor || FFocusAction == faAll) ? FFocusColor
                                                                                                  : FGrooveColor);
  Canvas->FillRect(face);
  if (focused && (FFocusAction == faFocusRect || FFocusAction == faAll)) {
    TRect f = track;
    // The focus rectangle grows by a pixel where the bevel leaves free space around the track,
    // which keeps it clear of the track's own edge.
    if ((FBevel->GetBorderWidth() > 0 && FBevel->GetBevelInner() == bvNone) || FBevel->GetBorderSpace() > 0)
      InflateRect(&f, 1, 1);
    Canvas->GetFont()->SetColor(clBlack);
    Canvas->GetBrush()->SetColor(clWhite);
    Canvas->DrawFocusRect(f);
  }

  // The thumb comes last so that it covers the groove and the focus rectangle. An owner-drawn one
  // gets the blink phase as its focused flag, so it has to follow the blinking itself.
  if (FThumbStyle == tsOwnerDraw) DrawThumb(Canvas, FThumbRect, FDragging, FBlinkPhase);
  else PaintThumb(Canvas, FThumbRect);
}

void TZelCustomSlider::PaintThumb(TCanvas* Canvas, const TRect& R) {
  TRect r = R;
  if (FThumbBorder) {
    Canvas->GetBrush()->SetStyle(bsSolid);
    Canvas->GetBrush()->SetColor(clWindowFrame);
    Canvas->FrameRect(r);
    InflateRect(&r, -1, -1);
  } else {
    TPen* pen = Canvas->GetPen();
    pen->SetStyle(psSolid);
    pen->SetMode(pmCopy);
    pen->SetWidth(1);
    pen->SetColor(clWindowFrame);
    // Without a full border just the bottom and right edges get a dark line. LineTo leaves out its
    // end point, hence the end one pixel above the top.
    Canvas->MoveTo(r.left, r.bottom - 1);
    Canvas->LineTo(r.right - 1, r.bottom - 1);
    Canvas->LineTo(r.right - 1, r.top - 1);
    --r.right;
    --r.bottom;
  }
  Frame3D(Canvas, r, clBtnHighlight, clBtnShadow, 1);
  // Frame3D has moved r inside the frame, so these two points are the frame's top right and bottom
  // left corners.
  Canvas->SetPixels(r.right, r.top - 1, clBtnHighlight);
  Canvas->SetPixels(r.left - 1, r.bottom, clBtnHighlight);
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(FThumbColor);
  Canvas->FillRect(r);
  const bool disabled = !GetEnabled();
  // An enabled thumb gets its dots just in the marked half of the blink, a disabled one at each
  // paint.
  if (!disabled && !FBlinkPhase) return;
  const COLORREF dot = disabled ? COLORREF(ColorToRGB(FDisabledColor)) : RGB(0, 0, 0);
  HDC dc = Canvas->GetHandle();
  // Every second pixel is set, starting where x and y are both even or both odd, which gives a
  // checkerboard. With left = 7 and y = 10 the row starts at 8.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left + ((r.left ^ y) & 1); x < r.right; x += 2) SetPixel(dc, x, y, dot);
}

void TZelCustomSlider::DrawThumb(TCanvas* Canvas, const TRect& R, bool Dragged, bool Focused) {
  if (OnDrawThumb) OnDrawThumb(this, Canvas, R, Dragged, Focused);
}

void TZelCustomSlider::DrawGroove(TCanvas* Canvas, TRect& R) {
  if (OnDrawGroove) OnDrawGroove(this, Canvas, R);
}

// ---- Keyboard and mouse ---------------------------------------------------------------
void TZelCustomSlider::KeyDown(WORD& Key, TShiftState Shift) {
  // Keys move the track value, so on a logarithmic slider a step is an equal distance, not an
  // equal change of position. 64 bits keep a large step from overflowing.
  int64_t v = FTrackValue;
  switch (Key) {
    case VK_PRIOR: v = std::min<int64_t>(v + FPageSize, FMaxValue); break;
    case VK_NEXT: v = std::max<int64_t>(v - FPageSize, FMinValue); break;
    // End means the right of a horizontal slider, its maximum, but the bottom of a vertical one,
    // its minimum; Home is the reverse.
    case VK_END: v = Horizontal() ? FMaxValue : FMinValue; break;
    case VK_HOME: v = Horizontal() ? FMinValue : FMaxValue; break;
    case VK_UP:
    case VK_RIGHT:
      // A step may pass the limit and is cut back below: 98 plus 5 in a range to 100 ends at 100.
      if (v < FMaxValue) v += FLineSize;
      break;
    case VK_LEFT:
    case VK_DOWN:
      if (v > FMinValue) v -= FLineSize;
      break;
    default: break;
  }
  // Track follows just a real change, and after it, so OnChange comes before OnTrack.
  if (v != FTrackValue && SetTrackValue(Clamp(v, FMinValue, FMaxValue))) Track();
  inherited::KeyDown(Key, Shift);
}

void TZelCustomSlider::KeyUp(WORD& Key, TShiftState Shift) {
  // A held key repeats KeyDown, so the release is what ends the tracking.
  TrackEnd();
  inherited::KeyUp(Key, Shift);
}

// The cursor is set directly, without changing the control's Cursor property, which MouseMove goes
// back to when the pointer leaves the thumb.
void TZelCustomSlider::ShowThumbCursor() {
  ::SetCursor(Screen->GetCursors(FHandCursor ? TCursor(2005) : FThumbCursor));
}

void TZelCustomSlider::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (CanFocus()) SetFocus();
  const POINT p{X, Y};
  if (PtInRect(&FThumbRect, p) && Button == mbLeft) {
    FDragging = true;
    ShowThumbCursor();
  }
  if (Button == mbLeft) {
    // A drag is measured from this point and value, so the thumb keeps its distance to the pointer
    // and does not jump under it.
    FDragOrigin = Horizontal() ? X : Y;
    FDragBase = FTrackValue;
    // Pressing the thumb leaves the value alone and just repaints; pressing elsewhere moves the
    // thumb there without starting a drag. Track is called in both cases, and MouseUp closes it.
    if (FDragging || !SetTrackValue(ValueAtPoint(X, Y))) Invalidate();
    Track();
  }
  inherited::MouseDown(Button, Shift, X, Y);
}

void TZelCustomSlider::MouseMove(TShiftState Shift, int X, int Y) {
  if (!FDragging) {
    const POINT p{X, Y};
    if (PtInRect(&FThumbRect, p)) ShowThumbCursor();
    else ::SetCursor(Screen->GetCursors(GetCursor()));
  }
  if (Shift.Contains(ssLeft) && FDragging) {
    const TRect t = TrackRect();
    const int64_t range = int64_t(FMaxValue) - FMinValue;
    int64_t delta = 0;
    if (Horizontal()) {
      const int span = (t.right - t.left) - FThumbWidth;
      // The distance is taken from the start of the drag, so rounding errors do not add up. 36
      // pixels over a travel of 180 with a range of 100 add 20.
      if (span > 0) delta = std::llround((long double)(int64_t(X) - FDragOrigin) * range / span);
    } else {
      const int span = (t.bottom - t.top) - FThumbHeight;
      // The difference is reversed here because moving up raises the value.
      if (span > 0) delta = std::llround((long double)(int64_t(FDragOrigin) - Y) * range / span);
    }
    if (SetTrackValue(Clamp(FDragBase + delta, FMinValue, FMaxValue))) Track();
  }
  inherited::MouseMove(Shift, X, Y);
}

void TZelCustomSlider::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    FDragging = false;
    Invalidate();
    // The drag flag is already clear when OnTrackEnd runs.
    TrackEnd();
  }
  inherited::MouseUp(Button, Shift, X, Y);
}

// ---- Focus and blink ------------------------------------------------------------------
TTimer* TZelCustomSlider::BlinkTimer() { return blinkTimer; }

void TZelCustomSlider::StartBlink() {
  // The previous owner frees the timer and clears both pointers, so a new timer is made below.
  // Timer and owner are set and cleared together.
  if (blinkTimer && blinkOwner != this) blinkOwner->StopBlink();
  if (!blinkTimer) {
    // The timer has no owner component, so StopBlink must free it.
    blinkTimer = NewObject<TTimer>(nullptr);
    blinkTimer->SetInterval(500);
    // The handler looks up the current owner at each tick and captures no slider.
    blinkTimer->SetOnTimer([](TObject*) {
      if (blinkOwner) blinkOwner->BlinkTick();
    });
  }
  blinkOwner = this;
  blinkTimer->SetEnabled(true);
}

void TZelCustomSlider::StopBlink() {
  // Just the owner may free the timer; for another slider the call merely resets its own phase.
  if (blinkOwner == this) {
    blinkTimer->Free();
    blinkTimer = nullptr;
    blinkOwner = nullptr;
  }
  FBlinkPhase = false;
}

void TZelCustomSlider::BlinkTick() {
  // During a drag the thumb stays marked; otherwise the phase flips every half second.
  FBlinkPhase = FDragging ? true : !FBlinkPhase;
  Invalidate();
}

void TZelCustomSlider::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // Asking for the arrow keys keeps a dialog from using them to move the focus.
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS; return;
    case WM_SETFOCUS:
      inherited::Dispatch(Message);
      if (OnGetFocus) OnGetFocus(this);
      if (FFocusAction != faNone) {
        // Starting the blink here takes the timer over from any slider that still holds it.
        if (FFocusAction == faFocusThumb || FFocusAction == faAll) StartBlink();
        Invalidate();
      }
      return;
    case WM_KILLFOCUS:
      inherited::Dispatch(Message);
      if (OnLostFocus) OnLostFocus(this);
      // With faNone there is nothing to stop, because SetFocusAction ended the blink when that
      // value was set.
      if (FFocusAction != faNone) {
        StopBlink();
        Invalidate();
      }
      return;
    case CM_ENABLEDCHANGED:
      inherited::Dispatch(Message);
      // The thumb's dots depend on the enabled state.
      Invalidate();
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      inherited::Dispatch(Message);
      // The message may also concern a child control, named in LParam; the events are raised just
      // for the slider itself.
      if (Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this)) {
        const TNotifyEvent& event = Message.Msg == CM_MOUSEENTER ? OnMouseEnter : OnMouseLeave;
        if (event) event(this);
      }
      return;
    default: inherited::Dispatch(Message);
  }
}

// ---- TZelSlider -----------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelSlider, TZelCustomSlider)

std::vector<TPropInfo> TZelSlider::PublishedProps() {
  using S = TZelSlider;
  auto props = ControlProps({"Align", "Color", "Enabled", "ParentShowHint", "PopupMenu", "ShowHint", "Visible",
                             "OnMouseDown", "OnMouseMove", "OnMouseUp"});
  auto win = WinControlProps({"TabOrder", "TabStop", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp"});
  props.insert(props.end(), win.begin(), win.end());
  // In this order: Position is clamped into the range read before it.
  props.push_back(published::Int<S>("MinValue", &S::GetMinValue, &S::SetMinValue));
  props.push_back(published::Int<S>("MaxValue", &S::GetMaxValue, &S::SetMaxValue));
  props.push_back(published::Bool<S>("Logarithmic", &S::GetLogarithmic, &S::SetLogarithmic));
  // Logarithmic and Sensitivity come before Position because SetPosition converts with them.
  props.push_back(published::Int<S>("Sensitivity", &S::GetSensitivity, &S::SetSensitivity));
  props.push_back(published::Int<S>("Position", &S::GetPosition, &S::SetPosition));
  props.push_back(published::Int<S>("LineSize", &S::GetLineSize, &S::SetLineSize));
  props.push_back(published::Int<S>("PageSize", &S::GetPageSize, &S::SetPageSize));
  // Loaded sets the orientation again from the final shape, so the stored value does not outlast
  // loading.
  props.push_back(published::Enum<S>("Orientation", &S::GetOrientation, &S::SetOrientation, ZelOrientationType));
  props.push_back(published::Int<S>("ThumbWidth", &S::GetThumbWidth, &S::SetThumbWidth));
  props.push_back(published::Int<S>("ThumbHeight", &S::GetThumbHeight, &S::SetThumbHeight));
  props.push_back(published::Enum<S>("ThumbStyle", &S::GetThumbStyle, &S::SetThumbStyle, ZelThumbStyleType));
  props.push_back(published::Bool<S>("ThumbBorder", &S::GetThumbBorder, &S::SetThumbBorder));
  props.push_back(published::Int<S>("ThumbColor", &S::GetThumbColor, &S::SetThumbColor, &ColorIdents()));
  props.push_back(published::Int<S>("GrooveColor", &S::GetGrooveColor, &S::SetGrooveColor, &ColorIdents()));
  props.push_back(published::Int<S>("FocusColor", &S::GetFocusColor, &S::SetFocusColor, &ColorIdents()));
  props.push_back(published::Int<S>("DisabledColor", &S::GetDisabledColor, &S::SetDisabledColor, &ColorIdents()));
  props.push_back(published::Enum<S>("GrooveStyle", &S::GetGrooveStyle, &S::SetGrooveStyle, ZelGrooveStyleType));
  props.push_back(published::Int<S>("GrooveSize", &S::GetGrooveSize, &S::SetGrooveSize));
  props.push_back(published::Object<S>("Groove", &S::GetGroove, &S::SetGroove));
  props.push_back(published::Enum<S>("FocusAction", &S::GetFocusAction, &S::SetFocusAction, ZelFocusActionType));
  props.push_back(published::Bool<S>("HandCursor", &S::GetHandCursor, &S::SetHandCursor));
  props.push_back(published::Int<S>("ThumbCursor", &S::GetThumbCursor, &S::SetThumbCursor, &CursorIdents()));
  props.push_back(published::Object<S>("Scale", &S::GetScale, &S::SetScale));
  props.push_back(published::Enum<S>("ScalePosition", &S::GetScalePosition, &S::SetScalePosition, ZelScalePosType));
  props.push_back(published::Int<S>("ScaleDistance", &S::GetScaleDistance, &S::SetScaleDistance));
  props.push_back(published::Object<S>("PicLeft", &S::GetPicLeft, &S::SetPicLeft));
  props.push_back(published::Object<S>("PicRight", &S::GetPicRight, &S::SetPicRight));
  props.push_back(published::Object<S>("Bevel", &S::GetBevel, &S::SetBevel));
  // The events are members of the base class, so their pointers have its type and the template
  // names that class.
  props.push_back(published::Event<TZelCustomSlider>("OnChange", &S::OnChange));
  props.push_back(published::Event<TZelCustomSlider>("OnTrack", &S::OnTrack));
  props.push_back(published::Event<TZelCustomSlider>("OnTrackEnd", &S::OnTrackEnd));
  props.push_back(published::Event<TZelCustomSlider>("OnDrawThumb", &S::OnDrawThumb));
  props.push_back(published::Event<TZelCustomSlider>("OnDrawGroove", &S::OnDrawGroove));
  props.push_back(published::Event<TZelCustomSlider>("OnMouseEnter", &S::OnMouseEnter));
  props.push_back(published::Event<TZelCustomSlider>("OnMouseLeave", &S::OnMouseLeave));
  props.push_back(published::Event<TZelCustomSlider>("OnGetFocus", &S::OnGetFocus));
  props.push_back(published::Event<TZelCustomSlider>("OnLostFocus", &S::OnLostFocus));
  return props;
}

void RegisterZelSlider() { RegisterClass<TZelSlider>(); }
