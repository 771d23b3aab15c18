/*
 * Measures the peak of each PCM frame, maps it to a number of spots and paints the bar, and
 * separately paints the dB labels for such bars. A frame goes through ProcessFrame, SetLevel and
 * PaintBar; SetLevel stops early when nothing visible has changed. Layout derives the spot count,
 * offset and zone limits that mapping and painting rely on, and has the spot images drawn that
 * RenderBar copies from. The timer's thread lowers the peak mark through atomics, and the next
 * SetLevel shows it. The scale holds no link to a bar, so its sensitivity, kind, direction and
 * points must be set to match.
 */
#include "displays/ZelLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "classlib/Arith.h"
#include "classlib/GdiHandles.h"
#include "classlib/SysUtils.h"
#include "engine/ZelPCMSup.h"

const TEnumType ZelLevelKindType{"TZelLevelKind", {"lkHorizontal", "lkVertical"}};
const TEnumType ZelLevelDirectionType{"TZelLevelDirection", {"dirNormal", "dirReversed", "dirSymetric"}};

IMPLEMENT_CLASS(TZelCustomLevel, TZelDIBGraphicControl)
IMPLEMENT_CLASS_PROPS(TZelLevel, TZelCustomLevel)

namespace {
// Full scale for both sample widths, as 8-bit samples are stretched to the 16-bit range: 0 dB for
// the mappings here, and the peak from which OnPcmOverflow fires.
constexpr int32_t kOverflow = 32767;
}

TZelCustomLevel::TZelCustomLevel(TComponent* AOwner)
    : TZelDIBGraphicControl(AOwner), FInactive(NewObject<TZelDIBCanvas>(this)), FLit(NewObject<TZelDIBCanvas>(this)) {
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  SetColor(clBlack);
  SetParentFont(false);
  GetFont()->SetName("Small Fonts");
  GetFont()->SetSize(7);
  // Both canvases exist by now, so this call runs the first full Layout.
  SetBounds(0, 0, 200, 17);
  FrameSizeChanged();
  AddPeakClient();
}

// The canvases can go while the peak client still ticks, because PeakTick touches neither.
// FPeakTicker is the last member declared and so the first destroyed, which removes the client
// before the atomics its tick changes.
TZelCustomLevel::~TZelCustomLevel() {
  FInactive.reset();
  FLit.reset();
}

// Runs from the constructor and again when designing ends. Add keeps a client that exists, so a
// repeated call just brings its running state up to date.
void TZelCustomLevel::AddPeakClient() {
  if (GetComponentState().Contains(csDesigning)) return;
  FPeakTicker.Add();
  UpdatePeakClient();
}

// Ticks are needed just while there is a mark to drop on an enabled bar. Without a client, as at
// design time, SetRunning returns at once, so setters may call this in either state.
void TZelCustomLevel::UpdatePeakClient() { FPeakTicker.SetRunning(FNumPeaks > 0 && GetEnabled()); }

void TZelCustomLevel::ChangeDesigning(bool Value) {
  inherited::ChangeDesigning(Value);
  if (!Value) AddPeakClient();
  // Layout shows a sample level while designing and an empty bar at run time, so a switch of state
  // has to pass through it.
  Layout();
}

void TZelCustomLevel::Loaded() {
  inherited::Loaded();
  FrameSizeChanged();
  FDecayState.SetDecay(FDecay);
  // RenderSpotImages does nothing while csLoading is set, so the setters called during loading
  // left the images undrawn. This Layout, after inherited::Loaded, draws them with the final
  // settings.
  Layout();
}

// ---- Frames ------------------------------------------------------------------------
void TZelCustomLevel::ApplyWaveFormat(const WAVEFORMATEX* Format) {
  // Checked before any field changes, so a refused format leaves the old width, channels and frame
  // size in force.
  if (!IsValidPCMFormat(Format)) throw EZelLevelError(LoadResStr(62));
  FBitLength = Format->wBitsPerSample == 8 ? b8Bit : b16Bit;
  FChannels = Format->nChannels;
  FrameSizeChanged();
}

// Data must hold GetFrameSize() bytes, as no length is passed or checked. A disabled or hidden bar
// skips the frame entirely: no event fires, and LastPeak and the decay state stay as they were.
void TZelCustomLevel::ProcessFrame(const void* Data) {
  if (!GetEnabled() || !GetVisible()) return;
  const int32_t oL = -FDCOffsetL, oR = -FDCOffsetR;
  const bool stereo = FChannels > 1;
  int32_t peak = 0;
  // Mono input ignores FChannel. With more than two channels the first two count as left and
  // right. The offsets are subtracted in raw sample units, before 8-bit samples are stretched.
  auto take = [&](int32_t l, int32_t r) {
    int32_t x;
    if (!stereo) {
      x = l + oL;
    } else if (FChannel == chLeft) {
      x = l + oL;
    } else if (FChannel == chRight) {
      x = r + oR;
    } else {
      // The mean is taken before the absolute value, so opposite samples cancel: 20000 and -20000
      // give 0, not 20000.
      x = (l + oL + r + oR) / 2;
    }
    return x;
  };
  if (FBitLength == b16Bit) {
    const auto* s = static_cast<const int16_t*>(Data);
    for (int32_t i = 0; i < FSamples; ++i, s += FChannels) {
      const int32_t x = take(s[0], stereo ? s[1] : 0);
      peak = std::max(peak, std::abs(x));
    }
  } else {
    const auto* s = static_cast<const uint8_t*>(Data);
    for (int32_t i = 0; i < FSamples; ++i, s += FChannels) {
      // Unsigned 8-bit samples rest at 128, so that is removed before stretching to the 16-bit
      // scale: 192 becomes 64 * 256 = 16384.
      const int32_t x = (take(s[0], stereo ? s[1] : 0) - 128) * 256;
      peak = std::max(peak, std::abs(x));
    }
  }
  if (peak >= kOverflow && OnPcmOverflow) OnPcmOverflow(this);
  // Fires first on the 59th processed frame and then on every 58th after it, since the counter
  // goes on from 1. The handler runs before SetLevel and therefore still sees the previous frame's
  // level.
  if (FFrameCounter == 58) {
    FFrameCounter = 0;
    if (OnIntegral) OnIntegral(this);
  }
  ++FFrameCounter;
  SetLevel(peak);
}

void TZelCustomLevel::SetLevel(int32_t Value) {
  int32_t b = Value < 0 ? -Value : Value;
  LastPeak = b;
  // Silence on a dark bar ends here, before the decay state advances. A pending peak change must
  // get through, or a falling mark would stay on screen during silence.
  if (b == 0 && FLevel == 0 && !FPeakChanged) return;
  b = FDecayState.Apply(FDecayMode, b);
  // Gain counts in eighths on top of 8: 0 leaves the level alone, 8 doubles it.
  const int64_t g = int64_t(b) * (FGain + 8) / 8;
  const int32_t s = FSensitivy;
  int32_t level;
  if (FLogAmp) {
    // The lower bound of 0.000001 keeps log10 away from 0 and stands for -120 dB, which is below
    // the lowest sensitivity and so maps to no spots.
    const float db = float(20 * std::log10(std::max(0.000001L, (long double)g / kOverflow)));
    // Spreads FSensitivy .. 0 dB over the spots. With -35 and 100 spots, a level of 3277 is -20 dB
    // and gives 15 * 100 / 35 = 43 spots; anything under -35 dB goes negative and is cut to 0.
    level = int32_t(std::max<int64_t>(Round((long double)(db - s) * FSpots / -s), 0));
  } else {
    // The amplitude at FSensitivy dB, where the linear bar starts: about 583 for -35. From there
    // to 32767 the spots follow the amplitude evenly, so 16675 lights 50 of 100.
    const float floor = float(kOverflow / std::pow(10.0L, -s / 20.0L));
    level = int32_t(std::max<int64_t>(Round((g - (long double)floor) * FSpots / (kOverflow - (long double)floor)), 0));
  }
  // Puts 0 dB at the middle of the bar: 100 of 100 spots becomes 50. Levels that gain lifts above
  // full scale use the other half.
  if (FDirection == dirSymetric) level /= 2;
  if (level > FSpots) {
    if (OnGainOverflow) OnGainOverflow(this);
    level = FSpots;
  }
  // A level equal to the mark restarts the hold as well, so the mark stays while the level does.
  // The hold is counted in 25 ms ticks: a delay of 20 gives 41 ticks, about one second.
  if (level >= FPeak && level > 0 && FNumPeaks > 0) {
    FPeak = level;
    FPeakCount = FPeakDelay * 2 + 1;
    FPeakChanged = true;
  }
  if (level == FLevel && !FPeakChanged) return;
  // Cleared before painting, so that a tick arriving during the paint sets it again and the next
  // level repaints.
  FPeakChanged = false;
  FLevel = level;
  if (GetEnabled() && GetVisible()) DrawDirect(0, [this](void*, int32_t) { PaintBar(); }, nullptr);
}

void TZelCustomLevel::ResetDisplay() {
  FLevel = 0;
  FPeak = 0;
  FPeakCount = 0;
  FPeakChanged = false;
  LastPeak = 0;
  // Without this the averages would bring the old level back on the next frame.
  FDecayState.Clear();
  Refresh();
}

// Runs on the timer's thread, so it changes nothing but the atomics and leaves painting to the
// next SetLevel. Once the hold has run out, the mark drops one spot per FPeakSpeed ticks, at speed
// 4 every 100 ms; speed 0 removes it at once.
void TZelCustomLevel::PeakTick() {
  if (FPeak <= 0) return;
  if (--FPeakCount > 0) return;
  if (FPeakSpeed > 0) {
    --FPeak;
    FPeakCount = FPeakSpeed;
  } else {
    FPeak = 0;
    FPeakCount = 0;
  }
  FPeakChanged = true;
}

// Goes back from spots to percent of full scale. The linear reading is just the share of lit
// spots, while the dB reading undoes both the logarithm and the gain. At gain 0 and -35 dB, 50 of
// 100 spots mean -17.5 dB, which reads as 13.
int32_t TZelCustomLevel::GetValue() const {
  if (FLevel == 0) return 0;
  if (!FLogAmp) return int32_t(Round((long double)FLevel * 100 / FSpots));
  // With a gain factor of 0 no level shows anything of the input.
  if (FGain + 8 == 0) return 0;
  const long double s = FSensitivy;
  return int32_t(Round(100 * std::pow(10.0L, (s - FLevel * s / FSpots) / 20) * 8 / (FGain + 8)));
}

// Takes the same path as a frame's peak, so decay, gain and mapping apply and GetValue need not
// return the number set. 20 enters as level 6553.
void TZelCustomLevel::SetValue(int32_t Value) {
  Value = std::clamp(Value, 0, 100);
  SetLevel(int32_t(Round((long double)Value * kOverflow / 100)));
}

// ---- Settings ----------------------------------------------------------------------
void TZelCustomLevel::SetKind(TZelLevelKind Value) {
  if (Value == FKind) return;
  FKind = Value;
  const int w = GetWidth(), h = GetHeight();
  // Swaps the sides when the shape contradicts the new kind: a 200 x 17 bar becomes 17 x 200.
  // SetBounds runs Layout itself, so just the other branch has to call it.
  if ((FKind == lkVertical && w > h) || (FKind == lkHorizontal && h > w)) {
    SetBounds(GetLeft(), GetTop(), h, w);
  } else {
    Layout();
  }
  Invalidate();
}

void TZelCustomLevel::SetDirection(TZelLevelDirection Value) {
  if (Value == FDirection) return;
  FDirection = Value;
  Layout();
  Invalidate();
}

void TZelCustomLevel::SetSpotWidth(int32_t Value) {
  // The limit comes from the latest Layout, so the bar's size and kind should be set first: a
  // length of 200 allows 66. A later shrink does not cut the stored width again.
  const int32_t length = FKind == lkHorizontal ? FInner.right - FInner.left : FInner.bottom - FInner.top;
  // A bar shorter than three pixels still gets spots one pixel wide.
  Value = std::max(std::min(Value, length / 3), 1);
  if (Value == FSpotWidth) return;
  FSpotWidth = Value;
  Layout();
  Invalidate();
}

void TZelCustomLevel::SetSpotSpace(int32_t Value) {
  Value = std::clamp(Value, 0, 10);
  if (Value == FSpotSpace) return;
  FSpotSpace = Value;
  Layout();
  Invalidate();
}

// Colours are baked into the spot images, so those are drawn anew. Layout is not needed, and
// leaving it out keeps the current level; setters that do call it empty the bar at run time.
void TZelCustomLevel::SetBarColor(int32_t Index, TColor Value) {
  if (Index < 0 || Index > 5 || FColors[Index] == Value) return;
  FColors[Index] = Value;
  RenderSpotImages();
  Invalidate();
}

void TZelCustomLevel::SetInactiveDoted(bool Value) {
  if (Value == FInactiveDoted) return;
  FInactiveDoted = Value;
  RenderSpotImages();
  Invalidate();
}

void TZelCustomLevel::SetActiveDoted(bool Value) {
  if (Value == FActiveDoted) return;
  FActiveDoted = Value;
  RenderSpotImages();
  Invalidate();
}

// The two points are not kept in order. ZoneOf tests the second limit first, so with Point1 at or
// above Point2 the middle zone is empty.
void TZelCustomLevel::SetPoint1(int32_t Value) {
  Value = std::clamp(Value, 1, 100);
  if (Value == FPoint1) return;
  FPoint1 = Value;
  Layout();
  Invalidate();
}

void TZelCustomLevel::SetPoint2(int32_t Value) {
  Value = std::clamp(Value, 1, 100);
  if (Value == FPoint2) return;
  FPoint2 = Value;
  Layout();
  Invalidate();
}

void TZelCustomLevel::SetBitLength(TZelBits Value) {
  FBitLength = Value;
  FrameSizeChanged();
}

// Four and six channels both read as mMultiChannel, so the mode does not carry the exact count
// that ApplyWaveFormat stored.
TZelMode TZelCustomLevel::GetMode() const {
  return FChannels <= 1 ? mMono : FChannels == 2 ? mStereo : mMultiChannel;
}

void TZelCustomLevel::SetMode(TZelMode Value) {
  FChannels = int32_t(Value) + 1;
  FrameSizeChanged();
}

void TZelCustomLevel::SetSamples(int32_t Value) {
  FSamples = std::max(Value, 1);
  FrameSizeChanged();
}

// Values out of range are ignored, not clamped as in the neighbouring setters. The ends stand for
// factors 0 and 5.
void TZelCustomLevel::SetGain(int32_t Value) {
  if (Value < -8 || Value > 32) return;
  FGain = Value;
}

// The clamp keeps the value below 0, which SetLevel depends on: it divides by -s, and by a span
// that would be 0 at 0 dB.
void TZelCustomLevel::SetSensitivy(int32_t Value) { FSensitivy = std::clamp(Value, -90, -9); }

void TZelCustomLevel::SetLogAmp(bool Value) { FLogAmp = Value; }

void TZelCustomLevel::SetNumPeaks(int32_t Value) {
  FNumPeaks = std::clamp(Value, 0, 5);
  UpdatePeakClient();
  Invalidate();
}

void TZelCustomLevel::SetPeakDelay(int32_t Value) { FPeakDelay = std::clamp(Value, 0, 50); }

void TZelCustomLevel::SetPeakSpeed(int32_t Value) { FPeakSpeed = std::clamp(Value, 0, 50); }

// Step-up and exponential decay share Store but use it differently, so what one mode left must not
// feed the next.
void TZelCustomLevel::SetDecayMode(TZelDecayMode Value) {
  FDecayMode = Value;
  FDecayState.Clear();
}

void TZelCustomLevel::SetDecay(int32_t Value) {
  FDecay = std::clamp(Value, 1, 16);
  FDecayState.SetDecay(FDecay);
  // A shorter window would leave old levels in Sum that no slot in use can take out again: going
  // from Decay 9 to 5 shrinks it from 16 frames to 8. The other modes keep their state, so the bar
  // does not jump.
  if (FDecayMode == dmUniform) FDecayState.Clear();
}

void TZelCustomLevel::SetOnDrawBar(TZelLevelDrawBar Value) {
  FOnDrawBar = std::move(Value);
  // Does nothing while a handler is set. It matters when the handler is removed, since the images
  // were not redrawn through any Layout or colour change in the meantime.
  RenderSpotImages();
  Invalidate();
}

void TZelCustomLevel::SetEnabled(bool Value) {
  if (Value == GetEnabled()) return;
  // The new state must be in place before the reset and UpdatePeakClient, since both the repaint
  // and the ticker ask GetEnabled.
  inherited::SetEnabled(Value);
  if (!Value) {
    ResetDisplay();
  } else {
    Layout();
  }
  UpdatePeakClient();
}

void TZelCustomLevel::SetBitsPerPixel(int32_t Value) {
  // Refused before any canvas changes. The three must keep one pixel format, because spots are
  // copied between them as raw bits.
  if (Value != 8 && Value != 24) throw EZelDIBError("Bitlength not supported yet");
  FInactive->SetBitsPerPixel(Value);
  FLit->SetBitsPerPixel(Value);
  inherited::SetBitsPerPixel(Value);
  RenderSpotImages();
}

// ---- Layout and painting -----------------------------------------------------------
void TZelCustomLevel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  Layout();
}

void TZelCustomLevel::BevelChanged(TObject* Sender) {
  Layout();
  inherited::BevelChanged(Sender);
}

void TZelCustomLevel::Layout() {
  if (!FLit) return;  // still under construction
  FInner = GetInnerRect();
  FInner.right = std::max(FInner.right, FInner.left + 1);
  FInner.bottom = std::max(FInner.bottom, FInner.top + 1);
  const int32_t w = FInner.right - FInner.left, h = FInner.bottom - FInner.top;
  // All three get the same size, so a spot lies at the same coordinates in each and can be copied
  // straight across.
  FDIBCanvas->SetBounds(w, h);
  FInactive->SetBounds(w, h);
  FLit->SetBounds(w, h);
  const int32_t length = FKind == lkHorizontal ? w : h;
  const int32_t sw = std::max(FSpotWidth, 1);
  // The last spot needs no space after it, hence the extra FSpotSpace. A length of 50 with width 4
  // and space 2 gives 52 / 6 = 8 spots; they fill 46 pixels, and the offset of 2 centres them.
  FSpots = std::max((length + FSpotSpace) / (sw + FSpotSpace), 1);
  FSpotOffset = (length - ((sw + FSpotSpace) * FSpots - FSpotSpace)) / 2;
  // The last spot of the first and second zones, rounded down. With 8 spots and points 50 and 85
  // the limits are 4 and 6, so the zones are spots 1 to 4, 5 to 6 and 7 to 8.
  FLimit1 = FPoint1 * FSpots / 100;
  FLimit2 = FPoint2 * FSpots / 100;
  RenderSpotImages();
  if (GetComponentState().Contains(csDesigning)) {
    if (GetEnabled()) {
      // A sample level halfway into the highest zone that has spots, so the form designer shows as
      // many colours as possible: 7 in the example of 8 spots. When both limits reach the end, it
      // is three quarters of the bar.
      FLevel = FLimit2 < FSpots ? FLimit2 + (FSpots - FLimit2) / 2
               : FLimit1 < FSpots ? FLimit1 + (FSpots - FLimit1) / 2
                                  : FSpots * 3 / 4;
    }
  } else {
    // Level and mark count spots, and the old numbers mean nothing in a new layout.
    FLevel = 0;
    FPeak = 0;
    FPeakCount = 0;
  }
}

// Spots count from 1 and the result is relative to the inner rectangle, as on the canvases. With
// length 50, width 4, space 2 and offset 2, spot 2 starts at 8, or at 38 when a horizontal bar
// runs from the right.
TRect TZelCustomLevel::SpotRect(int32_t Spot) const {
  const int32_t w = FInner.right - FInner.left, h = FInner.bottom - FInner.top;
  const int32_t sw = std::max(FSpotWidth, 1);
  const int32_t pos = FSpotOffset + (Spot - 1) * (sw + FSpotSpace);
  const bool fromEnd = FDirection != dirNormal;
  if (FKind == lkHorizontal) {
    const int32_t x = fromEnd ? w - pos - sw : pos;
    return TRect{x, 0, x + sw, h};
  }
  // Vertical bars grow from the bottom unless reversed.
  const int32_t y = fromEnd ? pos : h - pos - sw;
  return TRect{0, y, w, y + sw};
}

void TZelCustomLevel::DrawSpots(TZelDIBCanvas* DIB, int32_t First, int32_t Last, const uint32_t* Zones, bool Doted,
                                int64_t Single) {
  First = std::max(First, 1);
  Last = std::min(Last, FSpots);
  for (int32_t k = First; k <= Last; ++k) {
    // Single is 64 bits wide so that each 32-bit pixel value stays usable and -1 can mean none.
    DIB->SetDrawPixel(Single >= 0 ? uint32_t(Single) : ZoneOf(k, Zones));
    DIBFillRectLines(SpotRect(k), Doted);
  }
}

void TZelCustomLevel::RenderSpotImages() {
  // Images drawn during loading would be replaced in Loaded anyway, and a custom painter never
  // copies from them.
  if (!FLit || GetComponentState().Contains(csLoading) || FOnDrawBar) return;
  for (TZelDIBCanvas* image : {FInactive.get(), FLit.get()}) {
    const bool lit = image == FLit.get();
    image->NeedDIB();
    image->BeginDraw();
    try {
      image->SetDrawColor(GetColor());
      DIBClear();
      // The first three colours are the lit zones, the last three the same zones when inactive.
      const TColor* colors = lit ? FColors : FColors + 3;
      const uint32_t zones[3] = {image->ColorToPixel(colors[0]), image->ColorToPixel(colors[1]),
                                 image->ColorToPixel(colors[2])};
      DrawSpots(image, 1, FSpots, zones, lit ? FActiveDoted : FInactiveDoted);
    } catch (...) {
      // Each BeginDraw must be matched even when drawing throws, or the canvas would stay in its
      // drawing state.
      image->EndDraw();
      throw;
    }
    image->EndDraw();
  }
}

// Takes the rectangle around both end spots, so it works whichever way the bar runs. The spaces
// between spots are copied too, which changes nothing, as both images hold the background colour
// there.
void TZelCustomLevel::CopyLitSpots(int32_t First, int32_t Last) {
  First = std::max(First, 1);
  Last = std::min(Last, FSpots);
  if (First > Last) return;
  const TRect a = SpotRect(First), b = SpotRect(Last);
  const TRect r{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  DIBCopyBlock(r.top, r.left, r.bottom - r.top, r.right - r.left, r.top, r.left, FLit->GetDIBBits());
}

void TZelCustomLevel::RenderBar() {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  const int32_t w = FInner.right - FInner.left, h = FInner.bottom - FInner.top;
  dib->NeedDIB();
  dib->BeginDraw();
  try {
    // Read once, because the timer's thread may lower the mark between the comparison and the
    // copy.
    const int32_t peak = FPeak;
    if (FOnDrawBar) {
      FOnDrawBar(this, dib, TRect{0, 0, w, h}, FLevel, peak);
    } else {
      FInactive->NeedDIB();
      FLit->NeedDIB();
      // Starting from the inactive image wipes the previous bar, and it is all that a disabled bar
      // shows.
      DIBCopyBlock(0, 0, h, w, 0, 0, FInactive->GetDIBBits());
      if (GetEnabled()) {
        if (FDirection == dirSymetric) {
          // Five spots about the level, all in the colour of its zone.
          const uint32_t zones[3] = {dib->ColorToPixel(FColors[0]), dib->ColorToPixel(FColors[1]),
                                     dib->ColorToPixel(FColors[2])};
          const int32_t l = std::clamp(FLevel, 1, FSpots);
          if (FLevel > 0) DrawSpots(dib, l - 2, l + 2, zones, FActiveDoted, ZoneOf(l, zones));
          // The five spots reach two beyond the level, so the mark sits two beyond the peak to
          // line up with their outer edge: peak 40 with one mark lights spot 42.
          if (FNumPeaks > 0 && FLevel < peak) CopyLitSpots(peak + 2 - FNumPeaks + 1, peak + 2);
        } else {
          // Lit spots are copied from the pre-rendered image: two copies whatever the level.
          CopyLitSpots(1, FLevel);
          // The marks end at the peak and extend downwards: peak 40 with three marks lights 38 to
          // 40, each in its own zone's colour.
          if (FNumPeaks > 0 && FLevel < peak) CopyLitSpots(peak - FNumPeaks + 1, peak);
        }
      }
    }
  } catch (...) {
    dib->EndDraw();
    throw;
  }
  dib->EndDraw();
}

void TZelCustomLevel::PaintBar() {
  // Called before the bar is rendered, so settings a handler changes show in this paint, while
  // anything it draws inside the inner rectangle is covered.
  if (OnPaint) OnPaint(this);
  RenderBar();
  FDIBCanvas->BeginDraw();
  try {
    FDIBCanvas->CopyToDC(GetCanvas()->GetHandle(), FInner, 0, 0);
  } catch (...) {
    FDIBCanvas->EndDraw();
    throw;
  }
  FDIBCanvas->EndDraw();
}

void TZelCustomLevel::Paint() {
  // Goes straight to TZelGraphicControl, past the immediate base, as PaintBar puts up the DIB
  // itself.
  TZelGraphicControl::Paint();
  PaintBar();
}

// ---- Published ---------------------------------------------------------------------
std::vector<TPropInfo> TZelLevel::PublishedProps() {
  using L = TZelLevel;
  // Stored forms refer to these names, unusual spellings included, so a renamed entry would no
  // longer match forms already saved. Value and OnDrawBar are not listed and are set from code.
  auto props = ControlProps({"Align", "Color", "Cursor", "Font", "ParentColor", "ParentShowHint", "PopupMenu",
                             "ShowHint", "Visible", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove",
                             "OnMouseUp"});
  const TIdentMap* colors = &ColorIdents();
  props.push_back(published::Object<L>("Bevel", &L::GetBevel, &L::SetBevel));
  props.push_back(published::Bool<L>("Enabled", &L::GetEnabled, &L::SetEnabled));
  props.push_back(published::Enum<L>("Kind", &L::GetKind, &L::SetKind, ZelLevelKindType));
  props.push_back(published::Enum<L>("Direction", &L::GetDirection, &L::SetDirection, ZelLevelDirectionType));
  props.push_back(published::Int<L>("SpotWidth", &L::GetSpotWidth, &L::SetSpotWidth));
  props.push_back(published::Int<L>("SpotSpace", &L::GetSpotSpace, &L::SetSpotSpace));
  props.push_back(published::Int<L>("Bar1Color", &L::GetColorOf<0>, &L::SetColorOf<0>, colors));
  props.push_back(published::Int<L>("Bar2Color", &L::GetColorOf<1>, &L::SetColorOf<1>, colors));
  props.push_back(published::Int<L>("Bar3Color", &L::GetColorOf<2>, &L::SetColorOf<2>, colors));
  props.push_back(published::Int<L>("Inactive1Color", &L::GetColorOf<3>, &L::SetColorOf<3>, colors));
  props.push_back(published::Int<L>("Inactive2Color", &L::GetColorOf<4>, &L::SetColorOf<4>, colors));
  props.push_back(published::Int<L>("Inactive3Color", &L::GetColorOf<5>, &L::SetColorOf<5>, colors));
  props.push_back(published::Bool<L>("InactiveDoted", &L::GetInactiveDoted, &L::SetInactiveDoted));
  props.push_back(published::Bool<L>("ActiveDoted", &L::GetActiveDoted, &L::SetActiveDoted));
  props.push_back(published::Int<L>("Point1", &L::GetPoint1, &L::SetPoint1));
  props.push_back(published::Int<L>("Point2", &L::GetPoint2, &L::SetPoint2));
  props.push_back(published::Enum<L>("BitLength", &L::GetBitLength, &L::SetBitLength, ZelBitsType));
  props.push_back(published::Enum<L>("Channel", &L::GetChannel, &L::SetChannel, ZelChannelType));
  props.push_back(published::Enum<L>("Mode", &L::GetMode, &L::SetMode, ZelModeType));
  props.push_back(published::Int<L>("Samples", &L::GetSamples, &L::SetSamples));
  props.push_back(published::Int<L>("Gain", &L::GetGain, &L::SetGain));
  props.push_back(published::Int<L>("Sensitivy", &L::GetSensitivy, &L::SetSensitivy));
  props.push_back(published::Bool<L>("LogAmp", &L::GetLogAmp, &L::SetLogAmp));
  props.push_back(published::Int<L>("NumPeaks", &L::GetNumPeaks, &L::SetNumPeaks));
  props.push_back(published::Int<L>("PeakDelay", &L::GetPeakDelay, &L::SetPeakDelay));
  props.push_back(published::Int<L>("PeakSpeed", &L::GetPeakSpeed, &L::SetPeakSpeed));
  props.push_back(published::Enum<L>("DecayMode", &L::GetDecayMode, &L::SetDecayMode, ZelDecayModeType));
  props.push_back(published::Int<L>("Decay", &L::GetDecay, &L::SetDecay));
  props.push_back(published::Int<L>("DCOffsetL", &L::GetDCOffsetL, &L::SetDCOffsetL));
  props.push_back(published::Int<L>("DCOffsetR", &L::GetDCOffsetR, &L::SetDCOffsetR));
  props.push_back(published::Event<TZelCustomLevel>("OnIntegral", &TZelCustomLevel::OnIntegral));
  props.push_back(published::Event<TZelCustomLevel>("OnPaint", &TZelCustomLevel::OnPaint));
  props.push_back(published::Event<TZelCustomLevel>("OnGainOverflow", &TZelCustomLevel::OnGainOverflow));
  props.push_back(published::Event<TZelCustomLevel>("OnPcmOverflow", &TZelCustomLevel::OnPcmOverflow));
  return props;
}

// ---- Level scale ---------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelLevelScale, TZelGraphicControl)

TZelLevelScale::TZelLevelScale(TComponent* AOwner) : TZelGraphicControl(AOwner), FScale(NewObject<TZelLevScale>()) {
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  // Hidden at first, so Paint writes labels alone. The change handler comes afterwards and
  // repaints the control on later changes to the tick scale.
  FScale->SetVisible(false);
  FScale->SetChangeHandler(this, [this](TObject*) { Changed(); });
  SetColor(clBlack);
  SetParentFont(false);
  GetFont()->SetName("Small Fonts");
  GetFont()->SetSize(6);
  SetBounds(0, 0, 200, 7);
}

void TZelLevelScale::SetScaleTicks(int32_t Value) {
  // At least two ticks, because LabelValue and Labels divide by the count less one.
  FScaleTicks = std::max(Value, 2);
  Changed();
}

void TZelLevelScale::SetPoint1(int32_t Value) {
  FPoint1 = std::clamp(Value, 1, 100);
  Changed();
}

void TZelLevelScale::SetPoint2(int32_t Value) {
  FPoint2 = std::clamp(Value, 1, 100);
  Changed();
}

void TZelLevelScale::SetScaleColor(int32_t Index, TColor Value) {
  if (Index < 0 || Index > 2) return;
  FColors[Index] = Value;
  Changed();
}

void TZelLevelScale::SetSensitivy(int32_t Value) {
  FSensitivy = std::clamp(Value, -90, -9);
  Changed();
}

void TZelLevelScale::SetLogAmp(bool Value) {
  FLogAmp = Value;
  Changed();
}

void TZelLevelScale::SetKind(TZelLevelKind Value) {
  FKind = Value;
  Changed();
}

void TZelLevelScale::SetDirection(TZelLevelDirection Value) {
  FDirection = Value;
  Changed();
}

void TZelLevelScale::SetScalePos(TZelScalePos Value) {
  FScalePos = Value;
  Changed();
}

// P must lie in 0 .. ScaleTicks - 1. With 8 ticks and -35, position 3 reads 4 * -35 / 7 = -20 on
// the dB scale. On the linear one it is the dB value of the amplitude three sevenths of the way
// up, -7, using the same starting amplitude as SetLevel.
int32_t TZelLevelScale::LabelValue(int32_t P) const {
  const int32_t n = FScaleTicks - 1;
  // Sensitivy at the bar's start up to 0 dB at its end.
  if (FLogAmp) return MulDiv(n - P, FSensitivy, n);
  const long double floor = float(kOverflow / std::pow(10.0L, -FSensitivy / 20.0L));
  return int32_t(Round(20 * std::log10((floor + (kOverflow - floor) * P / n) / kOverflow)));
}

std::vector<TZelLevelScale::TLabel> TZelLevelScale::Labels() {
  // Measured on the screen with the control's font, painted or not.
  const TScreenDC dc;
  const TSelectedObject font(dc.Get(), GetFont()->GetHandle());
  auto extent = [&](const std::string& Text) {
    SIZE s{};
    GetTextExtentPoint32A(dc.Get(), Text.c_str(), int(Text.size()), &s);
    return s;
  };
  const bool vertical = FKind == lkVertical;
  const int32_t length = vertical ? GetHeight() : GetWidth();
  const SIZE zero = extent("0");
  const int32_t inset = (vertical ? zero.cy : zero.cx) / 2;
  const bool symmetric = FDirection == dirSymetric;
  const int32_t run = (length - 2 * inset) / (symmetric ? 2 : 1);
  const int32_t n = FScaleTicks - 1;
  // The room one label needs along the scale: a line's height when vertical, otherwise the width
  // of the sensitivity's own text.
  const int32_t size = vertical ? extent("W").cy : extent(IntToStr(FSensitivy)).cx;
  // Finds the smallest step at which neighbouring labels do not overlap. At width 200 with an
  // inset of 2, 8 ticks lie 28 pixels apart; labels 30 wide would need step 2 and leave positions
  // 0, 2, 4 and 6.
  int32_t k = 1;
  while (k < n && (long double)run * k / n < size) ++k;
  // The bar starts at the left or bottom unless reversed.
  const bool fromHigh = vertical == (FDirection != dirReversed);
  auto at = [&](int32_t Distance) { return fromHigh ? length - 1 - Distance : Distance; };
  std::vector<TLabel> labels;
  for (int32_t p = 0; p <= n; p += k) {
    const int32_t d = inset + MulDiv(p, run, n);
    // Colours follow the points in percent: with 8 ticks and points 50 and 85, positions 0 to 3
    // take the first colour, 4 to 6 the second and 7 the third.
    const int32_t percent = p * 100 / n;
    const TColor color = percent > FPoint2 ? FColors[2] : percent <= FPoint1 ? FColors[0] : FColors[1];
    const int32_t value = LabelValue(p);
    labels.push_back({IntToStr(value), at(d), color});
    // Every label but the middle one gets a positive twin at the mirrored place, as -20 does with
    // +20. The middle belongs to both halves and is written once.
    if (symmetric && p < n) labels.push_back({"+" + IntToStr(std::abs(value)), at(length - 1 - d), color});
  }
  return labels;
}

void TZelLevelScale::Paint() {
  if (OnPaint) OnPaint(this);
  TCanvas* c = GetCanvas();
  const int32_t w = GetWidth(), h = GetHeight();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(GetColor());
  c->FillRect(TRect{0, 0, w, h});
  c->SetFont(GetFont());
  const bool vertical = FKind == lkVertical;
  TRect area{0, 0, w, h};
  if (FScale->GetVisible()) {
    const int32_t size = FScale->GetScaleSize();
    const int32_t inset = (vertical ? c->TextHeight("0") : c->TextWidth("0")) / 2;
    const int32_t ticks = FScale->GetTickCount();
    // The tick scale runs from the left or top: against a bar that starts at the other end
    // its zones come in reverse order.
    const bool reverse = vertical == (FDirection != dirReversed);
    if (reverse) {
      FScale->SetColor(FColors[2]);
      FScale->SetZoneColors(FColors[1], FColors[0]);
      // Seen from the other end, the upper zone comes first and the points count down from 100:
      // with 20 ticks, points 50 and 85 give limits 10 and 3, passed smallest first.
      FScale->SetZoneLimits(MulDiv(100 - FPoint2, ticks, 100), MulDiv(100 - FPoint1, ticks, 100));
    } else {
      FScale->SetColor(FColors[0]);
      FScale->SetZoneColors(FColors[1], FColors[2]);
      FScale->SetZoneLimits(MulDiv(FPoint1 - 1, ticks, 100), MulDiv(FPoint2 - 1, ticks, 100));
    }
    // Both tests exclude one side, so spBoth draws the ticks twice. Each scale drawn takes its
    // size off the area left for the labels.
    if (FScalePos != spBelowOrRight) {
      FScale->DrawScale(c, vertical ? TRect{0, inset, size, h - inset} : TRect{inset, 0, w - inset, size}, false);
      (vertical ? area.left : area.top) += size;
    }
    if (FScalePos != spAboveOrLeft) {
      FScale->DrawScale(c, vertical ? TRect{w - size, inset, w, h - inset} : TRect{inset, h - size, w - inset, h},
                        true);
      (vertical ? area.right : area.bottom) -= size;
    }
  }
  // Without a fill style, text leaves the ticks behind it visible.
  c->GetBrush()->SetStyle(bsClear);
  for (const TLabel& label : Labels()) {
    c->GetFont()->SetColor(label.Color);
    const int32_t tw = c->TextWidth(label.Text), th = c->TextHeight(label.Text);
    // Centred on its position, but never cut off at the scale's ends.
    if (vertical) {
      // The inner maximum keeps the upper bound from dropping below 0 when the text is taller than
      // the control, since std::clamp requires ordered bounds.
      c->TextOut(area.right - tw, std::clamp(label.Position - th / 2, 0, std::max(h - th, 0)), label.Text);
    } else {
      c->TextOut(std::clamp(label.Position - tw / 2, 0, std::max(w - tw, 0)),
                 area.top + (area.bottom - area.top - th) / 2, label.Text);
    }
  }
}

std::vector<TPropInfo> TZelLevelScale::PublishedProps() {
  using L = TZelLevelScale;
  auto props = ControlProps({"Align", "Color", "Font", "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu",
                             "ShowHint", "Visible", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove",
                             "OnMouseUp"});
  const TIdentMap* colors = &ColorIdents();
  props.push_back(published::Object<L>("Bevel", &L::GetBevel, &L::SetBevel));
  props.push_back(published::Int<L>("ScaleTicks", &L::GetScaleTicks, &L::SetScaleTicks));
  props.push_back(published::Int<L>("Point1", &L::GetPoint1, &L::SetPoint1));
  props.push_back(published::Int<L>("Point2", &L::GetPoint2, &L::SetPoint2));
  props.push_back(published::Int<L>("Scale1Color", &L::GetColorOf<0>, &L::SetColorOf<0>, colors));
  props.push_back(published::Int<L>("Scale2Color", &L::GetColorOf<1>, &L::SetColorOf<1>, colors));
  props.push_back(published::Int<L>("Scale3Color", &L::GetColorOf<2>, &L::SetColorOf<2>, colors));
  props.push_back(published::Int<L>("Sensitivy", &L::GetSensitivy, &L::SetSensitivy));
  props.push_back(published::Bool<L>("LogAmp", &L::GetLogAmp, &L::SetLogAmp));
  props.push_back(published::Enum<L>("Kind", &L::GetKind, &L::SetKind, ZelLevelKindType));
  props.push_back(published::Enum<L>("Direction", &L::GetDirection, &L::SetDirection, ZelLevelDirectionType));
  // Assigning this property copies the settings into the scale's own object, so the change handler
  // set in the constructor stays attached to it.
  props.push_back(published::Object<L>("Scale", &L::GetScale, &L::SetScale));
  props.push_back(published::Enum<L>("ScalePos", &L::GetScalePos, &L::SetScalePos, ZelScalePosType));
  props.push_back(published::Event<L>("OnPaint", &L::OnPaint));
  return props;
}

void RegisterZelLevel() { RegisterClasses<TZelLevel, TZelLevelScale>(); }
