/*
 * Turns a block of PCM samples into three lamp brightnesses and shows them by changing palette
 * entries, without redrawing the lamps. ProcessFrame carries a frame through: Analyse windows and
 * transforms the samples into FMagnitude, ComputeLevels reduces the bins to FLevels, Animate turns
 * those into palette colours and Blit copies the canvas out. Changes to the lamps' shape or place
 * end in Rebuild, which reserves the colours, redraws the lamps and sets FShown to -1 so that the
 * next Animate fills them in. Where both locks are held together, FLock is taken before the
 * drawing lock.
 */
#include "displays/ZelLight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "classlib/Arith.h"
#include "classlib/Messages.h"
#include "classlib/SysUtils.h"
#include "engine/ZelPCMSup.h"

// The names stand in the order of the enum's values in the header, so a new value goes in at the
// same place in both.
const TEnumType ZelLightPeakModeType{"TZelLightPeakMode", {"pmRMS", "pmPeak", "pmAverage"}};
const TEnumType ZelLightKindType{"TZelLightKind", {"lkCircle", "lkSphere"}};
const TEnumType ZelLightArrangeType{"TZelLightArrange", {"laLine", "laTriangle"}};

IMPLEMENT_CLASS_PROPS(TZelLight, TZelDIBGraphicControl)

namespace {

// Doubles p while it still fits: 1000 gives 512. A Value below 1 would give 1, but the caller
// clamps to 8 or more first.
int32_t PowerOfTwoAtMost(int32_t Value) {
  int32_t p = 1;
  while (p * 2 <= Value) p *= 2;
  return p;
}

int16_t Saturate16(int64_t Value) { return int16_t(std::clamp<int64_t>(Value, -32768, 32767)); }

TColor BandColor(int32_t Band, int32_t V) {
  switch (Band) {
    case 0: return TColor(RGB(V, 0, 0));
    case 1: return TColor(RGB(0, V, 0));
    default: return TColor(RGB(V, V, 0));
  }
}

// Holds the lock for a scope; the drawing lock is process-wide and re-entrant.
struct TDrawingGuard {
  TDrawingGuard() { DrawingLock().Enter(); }
  ~TDrawingGuard() { DrawingLock().Leave(); }
};

}  // namespace

// ---- Construction -------------------------------------------------------------------
TZelLight::TZelLight(TComponent* AOwner)
    : TZelDIBGraphicControl(AOwner),
      FSpectrum(new int16_t[MaxFFT]()),
      FWindowTable(new int32_t[MaxFFT]()),
      FMagnitude(new int32_t[MaxFFT / 2]()),
      FStore(new float[MaxFFT / 2]()),
      FSum(new int64_t[MaxFFT / 2]()) {
  FData = static_cast<float*>(_aligned_malloc(MaxFFT * sizeof(float), 16));
  if (!FData) throw EOutOfMemory("Out of memory");
  // As many history rows as memory gives, one at least.
  for (int32_t i = 0; i < MaxHistory; ++i) {
    // The nothrow form makes a failed row end the loop, so the rows already gained are kept and
    // only shorten the longest average.
    std::unique_ptr<int32_t[]> row(new (std::nothrow) int32_t[MaxFFT / 2]());
    if (!row) break;
    FHistory.push_back(std::move(row));
  }
  FHistoryRows = int32_t(FHistory.size());
  if (FHistoryRows == 0) {
    // The destructor does not run for an object whose constructor throws, so FData is released by
    // hand here.
    _aligned_free(FData);
    throw EOutOfMemory("Out of memory");
  }
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  SetColor(clBlack);
  FDIBCanvas->SetPaletteRealize(true);
  // FFFTLength starts at 0, so 128 counts as a change and creates the plan and window table.
  // FBuilt is still false, which makes the Rebuild inside return at once.
  SetFFTLength(128);
  SplitBands();
  // Must precede SetBounds: Layout and Rebuild do nothing until it is set.
  FBuilt = true;
  SetBounds(0, 0, 194, 90);
}

TZelLight::~TZelLight() { _aligned_free(FData); }

bool TZelLight::Loading() const {
  const auto state = GetComponentState();
  return state.Contains(csLoading) || state.Contains(csReading);
}

// While loading, the rate and length setters skip the band split and Rebuild returns early. Both
// are made up for here, once the inherited call is done.
void TZelLight::Loaded() {
  inherited::Loaded();
  {
    TLockGuard guard(FLock);
    SplitBands();
  }
  Layout();
}

// ---- Frame interface ----------------------------------------------------------------
void TZelLight::ApplyWaveFormat(const WAVEFORMATEX* Format) {
  if (!Format || !IsValidPCMFormat(Format)) throw EZelLightError(LoadResStr(62));
  {
    TLockGuard guard(FLock);
    FBitLength = Format->wBitsPerSample == 8 ? b8Bit : b16Bit;
    FChannels = Format->nChannels;
    // Any count but one is treated as stereo, while FChannels keeps the real count for the stride
    // and the frame size.
    FMode = FChannels == 1 ? mMono : mStereo;
    FrameSizeChanged();
  }
  SetSampleRate(int32_t(Format->nSamplesPerSec));
}

// Data must hold FFrameSize bytes. FLock covers the analysis and is let go before Animate takes
// the drawing lock.
void TZelLight::ProcessFrame(const void* Data) {
  if (!GetEnabled() || !GetVisible()) return;
  {
    TLockGuard guard(FLock);
    Analyse(Data);
    ComputeLevels();
  }
  Animate();
  DrawDirect(
      0, [this](void*, int32_t) { Blit(); }, nullptr);
}

void TZelLight::Analyse(const void* Data) {
  const int32_t n = FFFTLength;
  const bool eight = FBitLength == b8Bit;
  const bool stereo = FMode != mMono;
  const bool both = stereo && FChannel == chBoth;
  const int32_t pick = stereo && FChannel == chRight ? 1 : 0;
  const int32_t stride = FChannels;
  // The highest value that does not count as overflow: in 8 bits 255 raises the event, in 16 bits
  // 32767, or an average of 32766 when both channels are mixed. The event is raised once per such
  // sample, on the delivering thread and with FLock held.
  const int32_t top = eight ? 254 : both ? 32765 : 32766;
  const int32_t* w = FWindowTable.get();
  for (int32_t i = 0; i < n; ++i) {
    int32_t x;
    if (eight) {
      const uint8_t* s = static_cast<const uint8_t*>(Data) + size_t(i) * stride;
      x = both ? (int32_t(s[0]) + s[1]) >> 1 : s[pick];
      if (x > top && OnPcmOverflow) OnPcmOverflow(this);
      // 8-bit samples are centred on 128. Dividing by 128 here and by 32768 below brings both
      // widths to the same scale: the lowest sample, 0 or -32768, becomes -w[i] either way.
      FData[i] = float(int64_t(x - 128) * w[i] / 128);
    } else {
      const int16_t* s = static_cast<const int16_t*>(Data) + size_t(i) * stride;
      x = both ? (int32_t(s[0]) + s[1]) / 2 : s[pick];
      if (x > top && OnPcmOverflow) OnPcmOverflow(this);
      FData[i] = float(int64_t(x) * w[i] / 32768);
    }
  }
  DoRealFFT(FPlan.get(), FData, 1);
  // Full-scale input exceeds 16 bits after the division: it is held at the limit
  // rather than wrapped round to a small value.
  const long double half = n / 2;
  for (int32_t i = 0; i < n; ++i) FSpectrum[i] = Saturate16(Trunc(FData[i] / half));

  const int32_t bins = n / 2;
  int32_t* row = nullptr;
  if (FDecayMode == dmUniform) {
    // Steps to the ring's next row, which holds the oldest frame once the ring is full. FAveraging
    // is kept at or below FHistoryRows, so the index stays inside FHistory.
    if (++FHistoryIndex >= FAveraging) FHistoryIndex = 0;
    FHistoryCount = std::min(FHistoryCount + 1, FAveraging);
    row = FHistory[size_t(FHistoryIndex)].get();
  }
  const long double scale = FAmplitudeFactor;
  for (int32_t k = 0; k < bins; ++k) {
    // The transform's output is read as pairs of real and imaginary parts. Two parts of -32768
    // give 2^31, one more than int32_t holds, hence the 64-bit arithmetic.
    const int64_t re = FSpectrum[2 * k], im = FSpectrum[2 * k + 1];
    const int64_t p = std::max<int64_t>(re * re + im * im, 0);
    const int32_t g = int32_t(Trunc(std::sqrt((long double)p) * scale));
    int32_t& m = FMagnitude[k];
    float& store = FStore[k];
    switch (FDecayMode) {
      // Rises at once and falls by the factor. With a factor of 0.5, a stored 100 followed by two
      // frames of 30 shows 50 and then 30, since 25 is less than 30. The store keeps its fraction;
      // only the shown value is truncated.
      case dmStepUp:
        store = store * FDecayFactor;
        if (float(g) >= store) {
          store = float(g);
          m = g;
        } else {
          m = int32_t(Trunc(store));
        }
        break;
      case dmExponential:
        // A weighted mean of old and new: with a factor of 0.5, a stored 100 and a new 30 give 65.
        store = store * FDecayFactor + (1 - FDecayFactor) * float(g);
        m = Floor(store);
        break;
      case dmUniform:
        // Keeps FSum equal to the sum of the rows without adding them up again: the value leaving
        // the ring is taken off before its row is overwritten.
        FSum[k] += g - row[k];
        row[k] = g;
        // Divides by the frames gathered so far, not by FAveraging, so the first frames after a
        // clear are not shown too dim.
        m = int32_t(FSum[k] / FHistoryCount);
        break;
      default: m = g; break;
    }
  }
}

void TZelLight::ComputeLevels() {
  const int32_t* m = FMagnitude.get();
  int32_t slot = 0;
  for (int32_t j = 0; j < 3; ++j) {
    const int32_t start = FStart[j], end = FEnd[j];
    if (start < 0) continue;
    int32_t a = m[start];
    // An end of 0 marks a band of one bin, whose magnitude is already in a. Otherwise SplitBands
    // leaves end at least two above start, and end itself is not part of the band.
    if (end > 0) {
      switch (FPeakMode) {
        case pmRMS: {
          float sum = float(m[start]);
          for (int32_t k = start; k < end; ++k) sum += float(m[k]) * (float(m[k]) + 0.1f);
          a = int32_t(Trunc(std::sqrt(sum / float(std::max(end - start, 1)))));
          break;
        }
        case pmPeak:
          for (int32_t k = start; k < end; ++k) a = std::max(a, m[k]);
          break;
        case pmAverage: {
          int64_t sum = m[start];
          for (int32_t k = start; k < end; ++k) sum += m[k];
          a = int32_t(sum / (end - start + 1));
          break;
        }
      }
    }
    FLevels[slot++] = a;
  }
}

int32_t TZelLight::Brightness(int32_t J, int32_t Level) const {
  const long double g = FGains[J];
  // The middle band counts double and the treble fourfold. With the default gain of 0.05, a level
  // of 1000 gives 50, 100 and 200; a treble level of 2000 would give 400 and is held at 255.
  const long double b = J == 0 ? Level * g : J == 1 ? g * 2 * Level : g * 4 * Level;
  return int32_t(std::clamp<int64_t>(Trunc(b), 0, 255));
}

// Shades the sphere along a half ellipse over the zones. With 60 zones, both factors 1 and B 255,
// the innermost zone has d = 0 and gives 255; zone 0 has d = 59, a root of 10.9 cut to 10, and
// gives 42.
int32_t TZelLight::ZoneValue(int32_t Z, int32_t B) const {
  const int32_t zones = SphereZones();
  const long double h = FSphereHorz, v = FSphereVert;
  if (h == 0 || v == 0) return 0;
  // With h below 1 the outer zones are held at the ellipse's edge and stay black: for h = 0.5 and
  // 60 zones, d stops at 30, d / h is 60 and the root is 0.
  const int64_t d = std::min<int64_t>(zones - Z - 1, Trunc(zones * h));
  // Rounding may put d / h a hair beyond the zone count: the root of nothing is 0.
  const long double inside = std::max((long double)zones * zones - (d / h) * (d / h), 0.0L);
  // v is divided out again in the next step, so it acts through this truncation: a small v leaves
  // fewer whole steps and coarser shading.
  const int64_t q = Trunc(v * std::sqrt(inside));
  const int64_t level = Trunc(q / (zones * v) * 255);
  return int32_t(Trunc(B / 255.0L * level));
}

void TZelLight::Animate() {
  // The lamps' shape settings change only under the drawing lock, so while it is held
  // they agree with the animated colours the canvas has.
  TDrawingGuard guard;
  TZelDIBCanvas* dib = FDIBCanvas.get();
  const TZelLightKind kind = FKind;
  const int32_t zones = SphereZones();
  const int32_t needed = kind == lkSphere ? 3 * zones : 3;
  if (dib->GetAnimatedCount() < needed) return;  // not built yet
  // The batch must be closed even when setting a colour throws, hence the catch that ends it and
  // rethrows.
  dib->BeginAnimation();
  try {
    for (int32_t j = 0; j < 3; ++j) {
      const int32_t b = Brightness(j, FLevels[j]);
      // ClearData sets FShown to -1, which no brightness equals, so after a rebuild or reset this
      // test lets every lamp through.
      if (b == FShown[j]) continue;
      FShown[j] = b;
      if (kind == lkCircle) {
        dib->SetAnimatedColor(j, BandColor(j, b));
      } else {
        // The index z + j * zones must match the one DrawLamps paints with, or a zone would take
        // another's colour.
        for (int32_t z = 0; z < zones; ++z) dib->SetAnimatedColor(z + j * zones, BandColor(j, ZoneValue(z, b)));
      }
    }
  } catch (...) {
    dib->EndAnimation();
    throw;
  }
  dib->EndAnimation();
}

void TZelLight::Blit() {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  dib->BeginDraw();
  try {
    dib->CopyToDC(GetCanvas()->GetHandle(), FLampArea, 0, 0);
  } catch (...) {
    dib->EndDraw();
    throw;
  }
  dib->EndDraw();
}

void TZelLight::ResetDisplay() {
  {
    TLockGuard guard(FLock);
    ClearData();
  }
  Repaint();
}

// Called with FLock held. The -1 in FShown is what makes Animate write the palette entries anew,
// which Rebuild relies on after reserving them.
void TZelLight::ClearData() {
  const int32_t bins = MaxFFT / 2;
  if (GetComponentState().Contains(csDesigning) && GetEnabled()) {
    for (int32_t k = 0; k < bins; ++k) FMagnitude[k] = Random(32767);
  } else {
    std::fill_n(FMagnitude.get(), bins, 0);
    std::fill_n(FSpectrum.get(), MaxFFT, int16_t(0));
    ClearDecay();
  }
  for (int32_t j = 0; j < 3; ++j) {
    FShown[j] = -1;
    FLevels[j] = 0;
  }
}

// The sums, rows, index and count belong together: a row left over would later be subtracted from
// a sum that never contained it.
void TZelLight::ClearDecay() {
  FHistoryIndex = 0;
  FHistoryCount = 0;
  std::fill_n(FStore.get(), MaxFFT / 2, 0.0f);
  std::fill_n(FSum.get(), MaxFFT / 2, 0);
  for (auto& row : FHistory) std::fill_n(row.get(), MaxFFT / 2, 0);
}

// ---- Bands and transform ------------------------------------------------------------
void TZelLight::SplitBands() {
  const float edges[3] = {0.0f, float(std::sqrt(150.0L * 750)), float(std::sqrt(750.0L * 1750))};
  const int32_t half = FFFTLength / 2;
  for (int32_t j = 0; j < 3; ++j)
    FStart[j] = int32_t(std::clamp<int64_t>(Round((long double)edges[j] / FSampleRate * FFFTLength), 0, half));
  FEnd[0] = FStart[1];
  FEnd[1] = FStart[2];
  FEnd[2] = half - 1;
  for (int32_t j = 0; j < 3; ++j)
    if (FEnd[j] <= FStart[j] + 1) FEnd[j] = 0;
  // Two bands starting at the same bin leave the upper one empty. Going downwards compares each
  // start before it is replaced by -1; upwards, three equal starts would leave the treble
  // unmarked.
  for (int32_t j = 2; j >= 1; --j)
    if (FStart[j] == FStart[j - 1]) {
      FStart[j] = -1;
      FEnd[j] = 0;
    }
}

// FOrder is the base-2 logarithm of the length, 7 for 128. Plan and window table both depend on it
// and are renewed together, under the caller's FLock.
void TZelLight::NewFFT() {
  FOrder = 0;
  while ((1 << FOrder) < FFFTLength) ++FOrder;
  FPlan.reset(CreateFFT(FOrder));
  MakeWindowTable(FWindowTable.get(), FWindow, FOrder);
}

// ---- Settings -----------------------------------------------------------------------
void TZelLight::SetBitLength(TZelBits Value) {
  TLockGuard guard(FLock);
  FBitLength = Value == b8Bit ? b8Bit : b16Bit;
  FrameSizeChanged();
}

void TZelLight::SetMode(TZelMode Value) {
  TLockGuard guard(FLock);
  FMode = Value == mMono ? mMono : mStereo;
  FChannels = Value == mMono ? 1 : Value == mStereo ? 2 : 4;
  FrameSizeChanged();
}

void TZelLight::SetSampleRate(int32_t Value) {
  Value = std::clamp(Value, 8000, 100000);
  {
    TLockGuard guard(FLock);
    FSampleRate = Value;
    if (!Loading()) SplitBands();
  }
  Rebuild();
}

void TZelLight::SetFFTLength(int32_t Value) {
  // Clamped first, then rounded down to a power of two: 5 becomes 8 and 1000 becomes 512.
  Value = PowerOfTwoAtMost(std::clamp(Value, 8, MaxFFT));
  {
    TLockGuard guard(FLock);
    if (Value == FFFTLength) return;
    FFFTLength = Value;
    NewFFT();
    FrameSizeChanged();
    if (!Loading()) SplitBands();
  }
  Rebuild();
}

void TZelLight::SetWindow(TZelFFTWindow Value) {
  TLockGuard guard(FLock);
  FWindow = Value;
  MakeWindowTable(FWindowTable.get(), FWindow, FOrder);
}

void TZelLight::SetDecayMode(TZelDecayMode Value) {
  TLockGuard guard(FLock);
  FDecayMode = Value;
  ClearDecay();
}

void TZelLight::SetDecay(int32_t Value) {
  TLockGuard guard(FLock);
  FDecay = std::clamp(Value, 1, 16);
  FDecayFactor = DecayFactor(FDecay);
  FAveraging = std::min(::AveragingLength(FDecay), FHistoryRows);
  // A new FAveraging changes which rows the ring uses, so the uniform sums start afresh. The other
  // modes carry their store on with the new factor.
  if (FDecayMode == dmUniform) ClearDecay();
}

// Rounding is needed because the float is inexact: 29 is stored as 0.28999999, which truncation
// would read back as 28.
int32_t TZelLight::GetAmplitudeScale() const { return int32_t(Round(FAmplitudeFactor / 0.01L)); }

void TZelLight::SetAmplitudeScale(int32_t Value) {
  TLockGuard guard(FLock);
  FAmplitudeFactor = float(std::clamp(Value, 0, 1000) * 0.01L);
  ClearData();
}

int32_t TZelLight::GetGain(int32_t Band) const {
  if (Band < 0 || Band > 2) return 0;
  return int32_t(Round(FGains[Band] / 0.0005L));
}

void TZelLight::SetGain(int32_t Band, int32_t Value) {
  if (Band < 0 || Band > 2) return;
  TLockGuard guard(FLock);
  // One step is 0.0005, so the default 0.05 reads as 100 and the largest setting, 1000, is a gain
  // of 0.5.
  FGains[Band] = float(std::clamp(Value, 0, 1000) * 0.0005L);
  ClearData();
}

void TZelLight::SetPeakMode(TZelLightPeakMode Value) {
  FPeakMode = Value;
  Invalidate();
}

void TZelLight::SetKind(TZelLightKind Value) {
  {
    // A frame on another thread animates by the kind: it must not change mid-frame.
    TDrawingGuard drawing;
    FKind = Value;
  }
  RebuildChecked();
}

void TZelLight::SetArrange(TZelLightArrange Value) {
  FArrange = Value;
  Rebuild();
}

void TZelLight::SetTriangleDist(int32_t Value) {
  FTriangleDist = std::max(Value, 2);
  Rebuild();
}

void TZelLight::SetSphereHorz(float Value) {
  {
    TDrawingGuard drawing;
    FSphereHorz = std::max(Value, 0.0f);
  }
  Rebuild();
}

void TZelLight::SetSphereVert(float Value) {
  {
    TDrawingGuard drawing;
    FSphereVert = std::max(Value, 0.0f);
  }
  Rebuild();
}

void TZelLight::SetZoneCount(int32_t Value) {
  {
    TDrawingGuard drawing;
    // At least one zone, as ZoneValue and DrawLamps divide by the count. A value above
    // MaxSphereZones is stored as given and capped in SphereZones.
    FZoneCount = std::max(Value, 1);
  }
  RebuildChecked();
}

void TZelLight::SetEnabled(bool Value) {
  if (Value == GetEnabled()) return;
  inherited::SetEnabled(Value);
  // In the designer ClearData fills the bins differently for an enabled control, so the change
  // needs a rebuild.
  Rebuild();
}

void TZelLight::SetBitsPerPixel(int32_t Value) {
  if (Value != 8) throw EZelDIBError("Bitlength not supported yet");
  inherited::SetBitsPerPixel(Value);
}

void TZelLight::CMColorChanged(TMessage& M) {
  inherited::CMColorChanged(M);
  // The colour is painted into the canvas as the lamps' background, so a repaint alone would show
  // the old one.
  Rebuild();
}

// ---- Layout and lamps ---------------------------------------------------------------
void TZelLight::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const int32_t least = 2 * BevelExtent() + 5;
  {
    // The canvas is resized with the control: not while a frame draws it.
    TLockGuard guard(FLock);
    TDrawingGuard drawing;
    inherited::SetBounds(ALeft, ATop, std::max(AWidth, least), std::max(AHeight, least));
  }
  Layout();
}

void TZelLight::BevelChanged(TObject* Sender) {
  // Setting the same bounds again applies the minimum size for the new bevel and lays the lamps
  // out in the changed inner area.
  SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
  inherited::BevelChanged(Sender);
}

void TZelLight::Layout() {
  if (!FBuilt) return;
  TRect area = GetInnerRect();
  area.right = std::max(area.right, area.left + 4);
  area.bottom = std::max(area.bottom, area.top + 4);
  {
    TLockGuard guard(FLock);
    TDrawingGuard drawing;
    FLampArea = area;
    FDIBCanvas->SetBounds(area.right - area.left, area.bottom - area.top);
  }
  Rebuild();
}

// Fits a box round the three lamps, centres it in the area and places lamp J in it, with g as the
// margin round each lamp. For a line in 190 by 86 with g = 5, the box is 190 by 63 and r is 26;
// the centres lie at x = 31, 93 and 155 and y = 42.
TZelLight::TLamp TZelLight::Lamp(int32_t J) const {
  const int32_t w = FLampArea.right - FLampArea.left, h = FLampArea.bottom - FLampArea.top;
  const int32_t g = FTriangleDist / 2;
  int32_t bw, bh, r;
  if (FArrange == laTriangle) {
    const int32_t s = std::min(w, h);
    r = (s - 4 * g) / 4;
    bw = 4 * (g + r);
    // The factor is 2 plus the root of 3: the rows of centres lie root 3 times g + r apart, which
    // makes the centres an equilateral triangle of side 2 * (g + r). Two lamps are on top and the
    // middle band's is below.
    bh = int32_t(Trunc((g + r) * 3.7320508075688772936L));
  } else if (w >= h) {
    if (h < w / 3) {
      bw = 3 * h;
      bh = h;
    } else {
      bw = w;
      bh = w / 3;
    }
    r = bw / 3 / 2 - g;
  } else {
    if (w < h / 3) {
      bh = 3 * w;
      bw = w;
    } else {
      bh = h;
      bw = h / 3;
    }
    r = bh / 3 / 2 - g;
  }
  // No room for even one pixel of radius. All three lamps share r, so DrawLamps may stop at the
  // first such lamp.
  if (r < 1) return TLamp{0, 0, 0};
  const int32_t left = (w - bw) / 2, top = (h - bh) / 2;
  if (FArrange == laTriangle) {
    const int32_t cx[3] = {bw / 2 - r - g, bw / 2, bw / 2 + r + g};
    const int32_t cy[3] = {r + g, bh - g - r, r + g};
    return TLamp{left + cx[J], top + cy[J], r};
  }
  const int32_t along = 2 * J * r + (2 * J + 1) * g;
  if (w >= h) return TLamp{left + along + r, top + g + r, r};
  return TLamp{left + g + r, top + along + r, r};
}

// The fill calls name no canvas, so this runs between BeginDraw and EndDraw, as in Rebuild.
void TZelLight::DrawLamps() {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  const int32_t zones = SphereZones();
  for (int32_t j = 0; j < 3; ++j) {
    const TLamp lamp = Lamp(j);
    if (lamp.R < 1) return;
    if (FKind == lkCircle) {
      dib->SetDrawPixel(uint32_t(dib->AnimatedIndex(j)));
      DIBFillEllipse(lamp.X, lamp.Y, lamp.R, lamp.R);
      continue;
    }
    const int32_t side = 2 * lamp.R;
    for (int32_t z = 0; z < zones; ++z) {
      // Zones are painted from the rim inwards, each disc covering the middle of the last. The
      // part taken off stays below R, so the radius is at least 1: R = 26 with 60 zones ends at 26
      // - 25 = 1.
      const int32_t radius = side / 2 - int32_t(Trunc((long double)side / zones * 0.5L * z));
      dib->SetDrawPixel(uint32_t(dib->AnimatedIndex(z + j * zones)));
      DIBFillEllipse(lamp.X, lamp.Y, radius, radius);
    }
  }
}

void TZelLight::Rebuild() {
  if (!FBuilt || Loading()) return;
  TZelDIBCanvas* dib = FDIBCanvas.get();
  {
    // Frames analyse under the light's lock and animate under the drawing lock: a
    // rebuild waits for both, so no frame sees the canvas half rebuilt.
    TLockGuard guard(FLock);
    TDrawingGuard drawing;
    // The colours are reserved before DrawLamps asks for their indices.
    dib->SetAnimatedCount(FKind == lkSphere ? 3 * SphereZones() : 3);
    dib->BeginDraw();
    try {
      dib->SetDrawColor(GetColor());
      DIBClear();
      ClearData();
      DrawLamps();
    } catch (...) {
      dib->EndDraw();
      throw;
    }
    dib->EndDraw();
  }
  Invalidate();
}

// The exception comes after the drawing, so the control stays usable: 100 zones are kept in
// FZoneCount and 78 are drawn. While loading, the excess is capped without an exception.
void TZelLight::RebuildChecked() {
  Rebuild();
  if (FKind == lkSphere && FZoneCount > MaxSphereZones && !Loading())
    throw EZelDIBError("Invalid count of animated colors");
}

void TZelLight::Paint() {
  TRect inner;
  FBevel->Paint(GetCanvas(), GetClientRect(), inner, true);
  // Animate comes before Blit so that entries reset by a rebuild have their colours when the
  // canvas is copied.
  Animate();
  Blit();
}

// ---- Published ----------------------------------------------------------------------
std::vector<TPropInfo> TZelLight::PublishedProps() {
  using L = TZelLight;
  auto props = ControlProps({"Align", "Color", "ParentShowHint", "ShowHint", "Visible", "PopupMenu", "DragMode",
                             "DragCursor", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                             "OnStartDrag", "OnDragOver", "OnDragDrop", "OnEndDrag"});
  props.push_back(published::Object<L>("Bevel", &L::GetBevel, &L::SetBevel));
  props.push_back(published::Bool<L>("Enabled", &L::GetEnabled, &L::SetEnabled));
  props.push_back(published::Bool<L>("PaletteRealize", &L::GetPaletteRealize, &L::SetPaletteRealize));
  props.push_back(published::Bool<L>("PaletteMapped", &L::GetPaletteMapped, &L::SetPaletteMapped));
  props.push_back(published::Enum<L>("BitLength", &L::GetBitLength, &L::SetBitLength, ZelBitsType));
  props.push_back(published::Enum<L>("Mode", &L::GetMode, &L::SetMode, ZelModeType));
  props.push_back(published::Enum<L>("Channel", &L::GetChannel, &L::SetChannel, ZelChannelType));
  props.push_back(published::Int<L>("SampleRate", &L::GetSampleRate, &L::SetSampleRate));
  props.push_back(published::Int<L>("FFTLength", &L::GetFFTLength, &L::SetFFTLength));
  props.push_back(published::Enum<L>("Window", &L::GetWindow, &L::SetWindow, ZelFFTWindowType));
  props.push_back(published::Enum<L>("DecayMode", &L::GetDecayMode, &L::SetDecayMode, ZelDecayModeType));
  props.push_back(published::Int<L>("Decay", &L::GetDecay, &L::SetDecay));
  props.push_back(published::Int<L>("AmplitudeScale", &L::GetAmplitudeScale, &L::SetAmplitudeScale));
  // A published integer's accessors take no band number, so the template supplies one pair for
  // each band.
  props.push_back(published::Int<L>("GainBass", &L::GetGainOf<0>, &L::SetGainOf<0>));
  props.push_back(published::Int<L>("GainMiddle", &L::GetGainOf<1>, &L::SetGainOf<1>));
  props.push_back(published::Int<L>("GainTreble", &L::GetGainOf<2>, &L::SetGainOf<2>));
  props.push_back(published::Enum<L>("PeakMode", &L::GetPeakMode, &L::SetPeakMode, ZelLightPeakModeType));
  props.push_back(published::Enum<L>("Kind", &L::GetKind, &L::SetKind, ZelLightKindType));
  props.push_back(published::Enum<L>("Arrange", &L::GetArrange, &L::SetArrange, ZelLightArrangeType));
  props.push_back(published::Int<L>("TriangleDist", &L::GetTriangleDist, &L::SetTriangleDist));
  props.push_back(published::Float<L>("SphereHorz", &L::GetSphereHorz, &L::SetSphereHorz));
  props.push_back(published::Float<L>("SphereVert", &L::GetSphereVert, &L::SetSphereVert));
  props.push_back(published::Int<L>("ZoneCount", &L::GetZoneCount, &L::SetZoneCount));
  props.push_back(published::Event<L>("OnPcmOverflow", &L::OnPcmOverflow));
  return props;
}

void RegisterZelLight() { RegisterClass<TZelLight>(); }
