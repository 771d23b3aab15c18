/*
 * Reduces a PCM frame to one absolute peak, turns that into a needle position and draws it over an
 * arc scale. ProcessFrame feeds SetLevel, which applies decay, gain and the dB or linear mapping,
 * stores the needle and calls DrawFrame; Paint shares the same drawing code but rebuilds the scale
 * first. FPeakLock guards the peak needle's state between SetLevel and the ticker's PeakTick, and
 * FLock guards the bitmaps and their size; where both are held, FLock is taken first. The sample
 * width, channels and count must match the data before ProcessFrame runs, since it gets a bare
 * pointer.
 */
#include "displays/ZelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "classlib/Arith.h"
#include "classlib/GdiHandles.h"
#include "classlib/SysUtils.h"
#include "engine/ZelPCMSup.h"

IMPLEMENT_CLASS(TZelCustomMeter, TZelGraphicControl)
IMPLEMENT_CLASS_PROPS(TZelMeter, TZelCustomMeter)

namespace {

// Limits instead of wrapping: extreme DC offsets can push a 64-bit peak beyond 32 bits.
int32_t Saturate32(int64_t Value) {
  return int32_t(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The level of a linear scale's left end: Full less Sensitivy dB, as a single.
long double LinearBase(int32_t Sensitivy) { return float(TZelCustomMeter::Full / std::pow(10.0L, -Sensitivy / 20.0L)); }

}  // namespace

TZelCustomMeter::TZelCustomMeter(TComponent* AOwner)
    : TZelGraphicControl(AOwner),
      FBackGroundDIB(NewObject<TBitmap>()),
      FScaleBitmap(NewObject<TBitmap>()),
      FNeedleBitmap(NewObject<TBitmap>()) {
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  FScaleBitmap->SetPixelFormat(pf32bit);
  FNeedleBitmap->SetPixelFormat(pf32bit);
  // SetBackGroundDIB has no repaint call of its own; it relies on this handler.
  FBackGroundDIB->OnChange = [this](TObject*) { Changed(); };
  SetCaption("dB");
  SetColor(clBlack);
  SetParentFont(false);
  GetFont()->SetColor(clSilver);
  GetFont()->SetStyle(TFontStyles{fsBold});
  // Runs Layout, so both bitmaps must already exist here; it gives them their first size.
  SetBounds(0, 0, 170, 90);
  FrameSizeChanged();
  AddPeakClient();
}

// The handler captures this, so it is unhooked before the members are torn down.
TZelCustomMeter::~TZelCustomMeter() { FBackGroundDIB->OnChange = nullptr; }

// Reached from the constructor and again when design mode is switched off; while designing, the
// peak needle gets no ticks.
void TZelCustomMeter::AddPeakClient() {
  if (GetComponentState().Contains(csDesigning)) return;
  FPeakTicker.Add();
  UpdatePeakClient();
}

// Must be called after either condition changes, as the ticker does not look at them itself.
void TZelCustomMeter::UpdatePeakClient() { FPeakTicker.SetRunning(FShowPeak && GetEnabled()); }

void TZelCustomMeter::ChangeDesigning(bool Value) {
  // The base call comes first because AddPeakClient tests csDesigning.
  inherited::ChangeDesigning(Value);
  if (!Value) AddPeakClient();
}

void TZelCustomMeter::Loaded() {
  inherited::Loaded();
  FrameSizeChanged();
  FDecayState.SetDecay(FDecay);
  // Layout skips its reset while csLoading is set, so it is run again once the base has finished
  // loading.
  Layout();
}

HPALETTE TZelCustomMeter::GetPalette() {
  return FBackGroundDIB->GetEmpty() ? inherited::GetPalette() : FBackGroundDIB->GetPalette();
}

// ---- Frames ------------------------------------------------------------------------
void TZelCustomMeter::ApplyWaveFormat(const WAVEFORMATEX* Format) {
  // Thrown before any field is written, so a refused format leaves the previous settings intact.
  if (!Format || !IsValidPCMFormat(Format)) throw EZelMeterError(LoadResStr(62));
  FBitLength = Format->wBitsPerSample == 8 ? b8Bit : b16Bit;
  FChannels = Format->nChannels;
  FMode = FChannels == 1 ? mMono : mStereo;
  FrameSizeChanged();
  Invalidate();
}

// Data must hold FSamples samples for each of FChannels channels, interleaved; no length is passed
// to check against. Frames for a disabled or hidden meter are dropped and the needle stays where
// it was.
void TZelCustomMeter::ProcessFrame(const void* Data) {
  if (!GetEnabled() || !GetVisible()) return;
  const int64_t dcL = FDCOffsetL, dcR = FDCOffsetR;
  const bool stereo = FMode != mMono;
  const bool eight = FBitLength == b8Bit;
  const int32_t stride = FChannels;
  const int32_t pick = stereo && FChannel == chRight ? 1 : 0;
  const bool both = stereo && FChannel == chBoth;
  // Offsets may be any integer: the sums run in 64 bits.
  auto level = [&](int64_t l, int64_t r) -> int64_t {
    // Each channel loses its own offset before the two are averaged with their signs, so opposite
    // phases cancel: 1000 and -1000 give 0, not 1000.
    int64_t x = both ? ((l - dcL) + (r - dcR)) / 2 : pick ? r - dcR : l - dcL;
    // 8-bit samples are unsigned around 128 and are widened to the 16-bit scale. Without offsets
    // 128 gives 0, 255 gives 32512 and 0 gives -32768. The offsets were taken off before this, so
    // they count in raw 8-bit steps.
    if (eight) x = (x - 128) * 256;
    return x < 0 ? -x : x;
  };
  int64_t peak = 0;
  if (eight) {
    const auto* s = static_cast<const uint8_t*>(Data);
    // In mono s[1] is not read, as after the last sample it would lie past the frame.
    for (int32_t i = 0; i < FSamples; ++i, s += stride) peak = std::max(peak, level(s[0], stereo ? s[1] : 0));
  } else {
    const auto* s = static_cast<const int16_t*>(Data);
    for (int32_t i = 0; i < FSamples; ++i, s += stride) peak = std::max(peak, level(s[0], stereo ? s[1] : 0));
  }
  // A peak equal to Full already counts as overflow. The event runs on the calling thread, before
  // the needle moves.
  if (peak >= Full && OnPcmOverflow) OnPcmOverflow(this);
  SetLevel(Saturate32(peak));
}

void TZelCustomMeter::SetLevel(int32_t Value) {
  // Widened before abs because the lowest 32-bit value has no positive counterpart: -2147483648
  // becomes 2147483648 and is then cut to 2147483647.
  int64_t v = std::min<int64_t>(std::abs(int64_t(Value)), std::numeric_limits<int32_t>::max());
  FLastLevel = int32_t(v);
  {
    TLockGuard guard(FPeakLock);
    // Silence with the needle at rest costs no drawing. A pending peak move still gets through,
    // since only this method passes it to the screen.
    if (v == 0 && FNeedle == 0 && !FPeakChanged) return;
  }
  v = FDecayState.Apply(FDecayMode, int32_t(v));
  // Gain counts in eighths around 1: -8 gives a factor of 0, 0 gives 1 and 32 gives 5. The product
  // needs 64 bits.
  const int64_t g = v * (FGain + 8) / 8;
  const int32_t s = FSensitivy;
  int64_t needle;
  if (FLogAmp) {
    // The floor of 0.00001 is -100 dB; it keeps log10 away from zero and lies below the lowest
    // Sensitivy of -90, so silence ends at needle 0.
    const float db = float(20 * std::log10(std::max(0.00001L, (long double)g / Full)));
    // Maps Sensitivy to 0 and 0 dB to Full. With -50, a level of 16384 is about -6 dB, so the
    // needle stands at 44/50 of Full, about 28820.
    needle = std::max<int64_t>(Round(((long double)db - s) * Full / -s), 0);
  } else {
    const long double base = LinearBase(s);
    // Levels at or below the base rest at 0. With Sensitivy -50 the base is about 104, and a level
    // of Full maps to Full.
    needle = std::max<int64_t>(Round((g - base) * Full / (Full - base)), 0);
  }
  if (needle >= Full) {
    if (OnGainOverflow) OnGainOverflow(this);
    needle = Full;
  }
  {
    TLockGuard guard(FPeakLock);
    if (FShowPeak && needle > FPeak) {
      FPeak = int32_t(needle);
      // PeakTick counts down before it tests, so a delay of 20 gives 41: forty ticks hold the peak
      // and the forty-first moves it. A delay of 0 lets the first tick act.
      FPeakCount = 2 * FPeakDelay + 1;
      FPeakChanged = true;
    }
    // An unmoved needle still needs a redraw when the peak needle has changed.
    if (needle == FNeedle && !FPeakChanged) return;
    FPeakChanged = false;
    FNeedle = int32_t(needle);
  }
  // Called after FPeakLock is released: drawing takes FLock and then FPeakLock, and holding the
  // latter here would reverse that order.
  if (GetEnabled() && GetVisible()) DrawFrame();
}

void TZelCustomMeter::ResetDisplay() {
  FLastLevel = 0;
  {
    TLockGuard guard(FPeakLock);
    FPeak = 0;
    FPeakCount = 0;
    FPeakChanged = false;
    FNeedle = 0;
  }
  FDecayState.Clear();
  // Goes through a full repaint, which takes FPeakLock again, so the lock is released above.
  Refresh();
}

void TZelCustomMeter::PeakTick() {
  TLockGuard guard(FPeakLock);
  if (FPeak <= 0) return;
  // Without a fall speed the count stays at 0 and below: the peak needle then follows
  // the needle on every tick.
  if (--FPeakCount > 0) return;
  if (FPeakSpeed > 0) {
    // Falls 500 units every FPeakSpeed ticks and stops at the needle. From 32767 to 0 takes 66
    // steps, or 198 ticks at a speed of 3.
    FPeak = std::max<int32_t>(FPeak - 500, FNeedle);
    FPeakCount = FPeakSpeed;
  } else {
    FPeak = FNeedle;
    FPeakCount = 0;
  }
  // The tick draws nothing itself; the flag makes the next SetLevel redraw, even in silence.
  FPeakChanged = true;
}

int32_t TZelCustomMeter::GetPeak() const {
  TLockGuard guard(FPeakLock);
  return FPeak;
}

int32_t TZelCustomMeter::GetPeakCount() const {
  TLockGuard guard(FPeakLock);
  return FPeakCount;
}

// Undoes the scale and, in dB mode, the gain, but not the decay, so the result describes the shown
// needle rather than the last frame.
int32_t TZelCustomMeter::GetValue() const {
  // Read once, because a frame on another thread may move it between the uses below.
  const int32_t needle = FNeedle;
  if (needle == 0) return 0;
  if (!FLogAmp) return int32_t(Round((long double)needle * 100 / Full));
  // With a gain factor of 0 no needle stands for anything of the input.
  const int32_t g = FGain + 8;
  if (g == 0) return 0;
  const long double s = FSensitivy;
  // The inverse of the dB mapping. With Sensitivy -50 and gain 0, a needle at mid-scale means -25
  // dB, which is 5.6 percent and reads as 6.
  return Saturate32(Round(100.0L * 8 / g * std::pow(10.0L, (s - s * needle / Full) / 20)));
}

void TZelCustomMeter::SetValue(int32_t Value) {
  Value = std::clamp(Value, 0, 100);
  // Takes the same path as a measured peak, so decay, gain and the overflow event apply and
  // GetValue need not return what was written.
  SetLevel(int32_t(Round((long double)Value * Full / 100)));
}

// ---- Settings ----------------------------------------------------------------------
void TZelCustomMeter::SetBitLength(TZelBits Value) {
  FBitLength = Value == b8Bit ? b8Bit : b16Bit;
  FrameSizeChanged();
  Invalidate();
}

void TZelCustomMeter::SetMode(TZelMode Value) {
  FMode = Value == mMono ? mMono : mStereo;
  // A value that is neither mono nor stereo means four channels; FMode then holds mStereo and only
  // the stride tells them apart.
  FChannels = Value == mMono ? 1 : Value == mStereo ? 2 : 4;
  FrameSizeChanged();
  Invalidate();
}

void TZelCustomMeter::SetChannel(TZelChannel Value) {
  FChannel = Value;
  Invalidate();
}

void TZelCustomMeter::SetSamples(int32_t Value) {
  FSamples = std::clamp(Value, 1, MaxSamples);
  FrameSizeChanged();
}

void TZelCustomMeter::SetGain(int32_t Value) {
  // Values outside the range are ignored, not clamped; a lower one would turn the gain factor
  // negative.
  if (Value < -8 || Value > 32) return;
  FGain = Value;
}

void TZelCustomMeter::SetLogAmp(bool Value) {
  FLogAmp = Value;
  Changed();
}

void TZelCustomMeter::SetSensitivy(int32_t Value) {
  // The upper limit matters to SetLevel, which divides by Sensitivy or by Full less the base; both
  // would be 0 at 0 dB.
  FSensitivy = std::clamp(Value, -90, -9);
  Changed();
}

void TZelCustomMeter::SetDecayMode(TZelDecayMode Value) {
  FDecayMode = Value;
  FDecayState.Clear();
}

void TZelCustomMeter::SetDecay(int32_t Value) {
  FDecay = std::clamp(Value, 1, 16);
  FDecayState.SetDecay(FDecay);
  if (FDecayMode == dmUniform) FDecayState.Clear();
}

void TZelCustomMeter::SetShowPeak(bool Value) {
  FShowPeak = Value;
  {
    TLockGuard guard(FPeakLock);
    // Ends a running hold: the next tick takes the count below zero and moves the peak needle at
    // once.
    FPeakCount = 0;
  }
  UpdatePeakClient();
  Changed();
}

void TZelCustomMeter::SetPeakDelay(int32_t Value) {
  // The new delay takes effect when a frame next raises the peak.
  FPeakDelay = std::clamp(Value, 0, 50);
  {
    TLockGuard guard(FPeakLock);
    FPeakCount = 0;
  }
  Changed();
}

void TZelCustomMeter::SetPeakSpeed(int32_t Value) {
  FPeakSpeed = std::clamp(Value, 0, 50);
  {
    TLockGuard guard(FPeakLock);
    FPeakCount = 0;
  }
  Changed();
}

void TZelCustomMeter::SetEnabled(bool Value) {
  if (Value == GetEnabled()) return;
  inherited::SetEnabled(Value);
  // Follows the base call, since UpdatePeakClient reads the new state; the early return above
  // spares an unchanged meter this reset.
  ResetDisplay();
  UpdatePeakClient();
}

void TZelCustomMeter::SetMeterColor(int32_t Index, TColor Value) {
  if (Index < 0 || Index > 4 || FColors[Index] == Value) return;
  FColors[Index] = Value;
  Changed();
}

void TZelCustomMeter::SetPoint1(int32_t Value) {
  FPoint1 = std::clamp(Value, 1, 100);
  Changed();
}

void TZelCustomMeter::SetPoint2(int32_t Value) {
  // The two points are not kept in order. DrawTicks tests Point1 first, so the middle colour
  // vanishes when Point2 is not above it.
  FPoint2 = std::clamp(Value, 1, 100);
  Changed();
}

void TZelCustomMeter::SetNeedleOffset(int32_t Value) {
  // Moves the pivot below the lower edge and lengthens the needle by the same amount, which
  // flattens the arc.
  FNeedleOffset = std::max(Value, 0);
  Changed();
}

void TZelCustomMeter::SetNeedleWidth(int32_t Value) {
  FNeedleWidth = std::max(Value, 0);
  Changed();
}

void TZelCustomMeter::SetScaleOrigin(TZelScaleOrigin Value) {
  FScaleOrigin = Value;
  Changed();
}

void TZelCustomMeter::SetScaleHeight1(int32_t Value) {
  FScaleHeight1 = std::max(Value, 0);
  Changed();
}

void TZelCustomMeter::SetScaleHeight2(int32_t Value) {
  FScaleHeight2 = std::max(Value, 0);
  Changed();
}

void TZelCustomMeter::SetScaleAngle(int32_t Value) {
  FScaleAngle = std::clamp(Value, 45, 180);
  Changed();
}

void TZelCustomMeter::SetScaleTicks(int32_t Value) {
  // Not clamped: DrawTicks and TickLabel treat 1 or less as no scale, which also keeps their
  // divisor above zero.
  FScaleTicks = Value;
  Changed();
}

void TZelCustomMeter::SetScaleTicksEnlargeEvery(int32_t Value) {
  FScaleTicksEnlargeEvery = Value;
  Changed();
}

void TZelCustomMeter::SetScaleTicksTextEvery(int32_t Value) {
  FScaleTicksTextEvery = Value;
  Changed();
}

void TZelCustomMeter::SetDrawScale(bool Value) {
  FDrawScale = Value;
  Changed();
}

void TZelCustomMeter::SetTopSpace(int32_t Value) {
  FTopSpace = Value;
  Changed();
}

void TZelCustomMeter::SetBackGroundDIB(TBitmap* Value) { FBackGroundDIB->Assign(Value); }

// ---- Geometry ----------------------------------------------------------------------
TPoint TZelCustomMeter::Pivot() const { return TPoint{FW / 2, FH + FNeedleOffset}; }

// The arc is centred on the vertical, with A = 0 at the left end. For an angle of 90, c0 is 45
// degrees, so t runs from 45 to 135 and half of Full points straight up. The cosine is subtracted
// so that small angles lie to the left.
TPoint TZelCustomMeter::PointAt(int32_t A, int32_t R) const {
  const float pi = std::numbers::pi_v<float>;
  const float c0 = float((180 - FScaleAngle) * pi / 360);
  const float t = c0 + (pi - c0 - c0) * float(A) / float(Full);
  return TPoint{int(FW / 2 - Round(std::cos(t) * float(R))), int(FH + FNeedleOffset - Round(float(R) * std::sin(t)))};
}

std::string TZelCustomMeter::TickLabel(int32_t I) const {
  const int64_t n = int64_t(FScaleTicks) - 1;
  if (n <= 0) return "";
  // Integer division cuts towards zero. With 41 ticks and Sensitivy -50, tick 0 reads -50, tick 8
  // reads -40 and tick 1, at -48.75, reads -48.
  if (FLogAmp) return IntToStr(int64_t(FSensitivy) * (n - I) / n);
  const long double base = LinearBase(FSensitivy);
  // Ticks are evenly spaced in amplitude here, so the labels are not evenly spaced in dB: with the
  // same settings, the middle tick reads -6.
  return IntToStr(Round(20 * std::log10((base + (Full - base) * I / n) / Full)));
}

// ---- Layout and painting -----------------------------------------------------------
void TZelCustomMeter::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  Layout();
}

void TZelCustomMeter::BevelChanged(TObject* Sender) {
  // A bevel change alters the inner rectangle, so the bitmaps are resized before the base reacts.
  Layout();
  inherited::BevelChanged(Sender);
}

void TZelCustomMeter::Layout() {
  if (!FNeedleBitmap) return;  // still under construction
  const TRect inner = GetInnerRect();
  {
    // Size and bitmaps change together under the lock, so a frame on another thread cannot draw
    // with a mix of old and new.
    TLockGuard guard(FLock);
    FW = std::max<int32_t>(inner.right - inner.left, 0);
    FH = std::max<int32_t>(inner.bottom - inner.top, 0);
    FScaleBitmap->SetSize(FW, FH);
    FNeedleBitmap->SetSize(FW, FH);
  }
  // Outside the lock, because the repaint takes FLock itself.
  if (!GetComponentState().Contains(csLoading)) ResetDisplay();
}

void TZelCustomMeter::DrawTicks(TCanvas* C) {
  if (!FDrawScale || FScaleTicks <= 1) return;
  C->GetFont()->SetName("Small Fonts");
  C->GetFont()->SetSize(6);
  C->GetFont()->SetColor(GetFont()->GetColor());
  C->GetBrush()->SetStyle(bsClear);
  C->GetPen()->SetWidth(1);
  const int32_t r = Radius();
  const int64_t n = int64_t(FScaleTicks) - 1;
  // Both sides of the zone test are scaled by 100 to stay in whole numbers. By default tick 24
  // lies at 19660, and 1966000 is not above 1966020, so it still gets the first colour.
  const int64_t limit1 = int64_t(Full) * FPoint1, limit2 = int64_t(Full) * FPoint2;
  for (int32_t i = 0; i <= n; ++i) {
    const int32_t a = int32_t(int64_t(Full) * i / n);
    // The first and last ticks are long whatever the interval; an interval of 0 makes them all
    // long.
    const bool small = FScaleTicksEnlargeEvery != 0 && i != n && i % FScaleTicksEnlargeEvery != 0;
    // With heights 4 and 8, a long tick spans r - 10 to r - 2. A short one covers r - 10 to r - 6
    // from the inner origin, or r - 2 to r - 6 from the outer.
    const int32_t inner = r - FScaleHeight2 - 2;
    const int32_t end = small ? r + FScaleHeight1 - FScaleHeight2 - 2 : r - 2;
    const int32_t outer = r - 2, stop = small ? r + FScaleHeight1 - FScaleHeight2 - 2 : r - FScaleHeight2 - 2;
    const TPoint from = PointAt(a, FScaleOrigin == soOuter ? outer : inner);
    const TPoint to = PointAt(a, FScaleOrigin == soOuter ? stop : end);
    const int64_t percentOfFull = int64_t(a) * 100;
    C->GetPen()->SetColor(percentOfFull <= limit1 ? FColors[0] : percentOfFull <= limit2 ? FColors[1] : FColors[2]);
    C->MoveTo(from.x, from.y);
    C->LineTo(to.x, to.y);
    if (FScaleTicksTextEvery > 0 && i % FScaleTicksTextEvery == 0) {
      const std::string text = TickLabel(i);
      const bool minus = !text.empty() && text[0] == '-';
      const std::string digits = minus ? text.substr(1) : text;
      const TPoint at = PointAt(a, r - 2);
      // Centres the digits alone over the tick and lets the minus sign hang out to the left, so
      // signed and unsigned labels line up.
      const int32_t x = at.x - C->TextWidth(digits) / 2 - (minus ? C->TextWidth("-") : 0);
      C->TextOut(x, at.y - 3 - C->TextHeight(text), text);
    }
  }
}

void TZelCustomMeter::DrawCaption(TCanvas* C) {
  const std::string caption = GetCaption();
  if (caption.empty()) return;
  C->SetFont(GetFont());
  C->GetBrush()->SetStyle(bsClear);
  // Leaves a sixteenth of the height free below: at FH 80 the text box ends at 75.
  const int32_t bottom = FH - FH / 16;
  const int32_t height = C->TextHeight("W");
  C->TextOut((FW - C->TextWidth(caption)) / 2, bottom - height + (height - C->TextHeight(caption)) / 2, caption);
}

void TZelCustomMeter::DrawScaleBitmap() {
  TCanvas* c = FNeedleBitmap->GetCanvas();
  const TRect all{0, 0, FW, FH};
  if (!FBackGroundDIB->GetEmpty()) {
    c->StretchDraw(all, FBackGroundDIB.get());
  } else {
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(GetColor());
    c->FillRect(all);
  }
  DrawTicks(c);
  DrawCaption(c);
  // Both bitmaps now hold the bare scale, so a full DrawNeedles can draw on at once while later
  // frames start from this copy.
  BitBlt(FScaleBitmap->GetCanvas()->GetHandle(), 0, 0, FW, FH, c->GetHandle(), 0, 0, SRCCOPY);
}

// DC's origin must be the control's top left corner. The parameter Full hides the class constant
// of the same name in here.
void TZelCustomMeter::DrawNeedles(HDC DC, bool Full) {
  if (FW <= 0 || FH <= 0) return;
  if (Full) {
    DrawScaleBitmap();
  } else {
    BitBlt(FNeedleBitmap->GetCanvas()->GetHandle(), 0, 0, FW, FH, FScaleBitmap->GetCanvas()->GetHandle(), 0, 0,
           SRCCOPY);
  }
  const HDC needles = FNeedleBitmap->GetCanvas()->GetHandle();
  const TPoint pivot = Pivot();
  const int32_t r = Radius();
  int32_t peak, needle;
  {
    // Both positions are copied in one go and the lock is dropped before drawing, so the ticker
    // does not wait for GDI.
    TLockGuard guard(FPeakLock);
    peak = FPeak;
    needle = FNeedle;
  }
  auto line = [&](TColor Color, int32_t Value) {
    const TGdiObject<HPEN> pen(CheckGdi(CreatePen(PS_SOLID, FNeedleWidth, ColorToRGB(Color))));
    // Declared after the pen so that it is destroyed first: GDI cannot delete a pen that is still
    // selected.
    const TSelectedObject selected(needles, pen.Get());
    const TPoint tip = PointAt(Value, r);
    MoveToEx(needles, pivot.x, pivot.y, nullptr);
    LineTo(needles, tip.x, tip.y);
  };
  if (FShowPeak) line(FColors[4], peak);
  // Drawn last, so the needle covers the peak needle where they meet.
  line(FColors[3], needle);
  const int32_t by = BevelExtent();
  BitBlt(DC, by, by, FW, FH, needles, 0, 0, SRCCOPY);
  // GDI batches calls per thread; flushing before the caller releases FLock keeps another thread
  // from working on unfinished bitmaps.
  GdiFlush();
}

void TZelCustomMeter::DrawFrame() {
  TWinControl* parent = GetParent();
  if (!GetVisible() || !parent || !parent->HandleAllocated()) return;
  {
    const TWindowDC dc(parent->GetHandle());
    // These are parent coordinates, so the visibility test must come before the origin is shifted.
    const RECT bounds = GetBoundsRect();
    if (!RectVisible(dc.Get(), &bounds)) return;
    // The parent's fresh DC, released afterwards: the origin and clip are undone by hand.
    OffsetViewportOrgEx(dc.Get(), GetLeft(), GetTop(), nullptr);
    IntersectClipRect(dc.Get(), 0, 0, GetWidth(), GetHeight());
    struct TUndo {
      HDC DC;
      int X, Y;
      // Runs before the DC is released, being declared after it, and also when creating a pen
      // fails with an exception.
      ~TUndo() {
        OffsetViewportOrgEx(DC, -X, -Y, nullptr);
        SelectClipRgn(DC, nullptr);
      }
    } undo{dc.Get(), GetLeft(), GetTop()};
    TLockGuard guard(FLock);
    DrawNeedles(dc.Get(), false);
  }
  // Raised after FLock and the DC are released, so the handler may change the meter's settings or
  // size.
  if (OnPostPaint) OnPostPaint(this);
}

void TZelCustomMeter::Paint() {
  TRect inner;
  FBevel->Paint(GetCanvas(), GetClientRect(), inner, true);
  {
    TLockGuard guard(FLock);
    // Passing true rebuilds the scale from the current settings, which is why most setters need
    // only invalidate the control.
    DrawNeedles(GetCanvas()->GetHandle(), true);
  }
  if (OnPostPaint) OnPostPaint(this);
}

// ---- Published ---------------------------------------------------------------------
std::vector<TPropInfo> TZelMeter::PublishedProps() {
  using M = TZelMeter;
  auto props = ControlProps({"Align",          "Caption",    "Color",       "Font",        "ParentColor", "ParentFont",
                             "ParentShowHint", "PopupMenu",  "ShowHint",    "Visible",     "DragMode",    "DragCursor",
                             "OnClick",        "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp",   "OnStartDrag",
                             "OnDragOver",     "OnDragDrop", "OnEndDrag"});
  const TIdentMap* colors = &ColorIdents();
  props.push_back(published::Object<M>("Bevel", &M::GetBevel, &M::SetBevel));
  props.push_back(published::Bool<M>("Enabled", &M::GetEnabled, &M::SetEnabled));
  props.push_back(published::Enum<M>("BitLength", &M::GetBitLength, &M::SetBitLength, ZelBitsType));
  props.push_back(published::Enum<M>("Mode", &M::GetMode, &M::SetMode, ZelModeType));
  props.push_back(published::Enum<M>("Channel", &M::GetChannel, &M::SetChannel, ZelChannelType));
  props.push_back(published::Int<M>("Samples", &M::GetSamples, &M::SetSamples));
  props.push_back(published::Int<M>("Gain", &M::GetGain, &M::SetGain));
  props.push_back(published::Int<M>("DCOffsetL", &M::GetDCOffsetL, &M::SetDCOffsetL));
  props.push_back(published::Int<M>("DCOffsetR", &M::GetDCOffsetR, &M::SetDCOffsetR));
  props.push_back(published::Bool<M>("LogAmp", &M::GetLogAmp, &M::SetLogAmp));
  props.push_back(published::Int<M>("Sensitivy", &M::GetSensitivy, &M::SetSensitivy));
  props.push_back(published::Enum<M>("DecayMode", &M::GetDecayMode, &M::SetDecayMode, ZelDecayModeType));
  props.push_back(published::Int<M>("Decay", &M::GetDecay, &M::SetDecay));
  props.push_back(published::Bool<M>("ShowPeak", &M::GetShowPeak, &M::SetShowPeak));
  props.push_back(published::Int<M>("PeakDelay", &M::GetPeakDelay, &M::SetPeakDelay));
  props.push_back(published::Int<M>("PeakSpeed", &M::GetPeakSpeed, &M::SetPeakSpeed));
  props.push_back(published::Int<M>("Value", &M::GetValue, &M::SetValue));
  // The accessors take no index, so each colour gets its own pair bound by template argument to
  // its place in FColors.
  props.push_back(published::Int<M>("Scale1Color", &M::GetColorOf<0>, &M::SetColorOf<0>, colors));
  props.push_back(published::Int<M>("Scale2Color", &M::GetColorOf<1>, &M::SetColorOf<1>, colors));
  props.push_back(published::Int<M>("Scale3Color", &M::GetColorOf<2>, &M::SetColorOf<2>, colors));
  props.push_back(published::Int<M>("NeedleColor", &M::GetColorOf<3>, &M::SetColorOf<3>, colors));
  props.push_back(published::Int<M>("PeakColor", &M::GetColorOf<4>, &M::SetColorOf<4>, colors));
  props.push_back(published::Int<M>("Point1", &M::GetPoint1, &M::SetPoint1));
  props.push_back(published::Int<M>("Point2", &M::GetPoint2, &M::SetPoint2));
  props.push_back(published::Int<M>("NeedleOffset", &M::GetNeedleOffset, &M::SetNeedleOffset));
  props.push_back(published::Int<M>("NeedleWidth", &M::GetNeedleWidth, &M::SetNeedleWidth));
  props.push_back(published::Enum<M>("ScaleOrigin", &M::GetScaleOrigin, &M::SetScaleOrigin, ZelScaleOriginType));
  props.push_back(published::Int<M>("ScaleHeight1", &M::GetScaleHeight1, &M::SetScaleHeight1));
  props.push_back(published::Int<M>("ScaleHeight2", &M::GetScaleHeight2, &M::SetScaleHeight2));
  props.push_back(published::Int<M>("ScaleAngle", &M::GetScaleAngle, &M::SetScaleAngle));
  props.push_back(published::Int<M>("ScaleTicks", &M::GetScaleTicks, &M::SetScaleTicks));
  props.push_back(
      published::Int<M>("ScaleTicksEnlargeEvery", &M::GetScaleTicksEnlargeEvery, &M::SetScaleTicksEnlargeEvery));
  props.push_back(published::Int<M>("ScaleTicksTextEvery", &M::GetScaleTicksTextEvery, &M::SetScaleTicksTextEvery));
  props.push_back(published::Bool<M>("DrawScale", &M::GetDrawScale, &M::SetDrawScale));
  props.push_back(published::Int<M>("TopSpace", &M::GetTopSpace, &M::SetTopSpace));
  props.push_back(published::Object<M>("BackGroundDIB", &M::GetBackGroundDIB, &M::SetBackGroundDIB));
  props.push_back(published::Event<TZelCustomMeter>("OnGainOverflow", &TZelCustomMeter::OnGainOverflow));
  props.push_back(published::Event<TZelCustomMeter>("OnPcmOverflow", &TZelCustomMeter::OnPcmOverflow));
  props.push_back(published::Event<TZelCustomMeter>("OnPostPaint", &TZelCustomMeter::OnPostPaint));
  return props;
}

// Makes the class known by name, so it has to run before a stored form containing this meter is
// loaded.
void RegisterZelMeter() { RegisterClass<TZelMeter>(); }
