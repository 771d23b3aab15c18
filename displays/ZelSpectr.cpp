/*
 * Turns PCM frames into a spectrum picture: ProcessFrame runs Analyse, which windows and
 * transforms the samples into one value per bin in FValues, then PaintFrame, which renders those
 * values into an off-screen canvas and copies it to the control. Two tables link bins to pixels:
 * RebuildMap says which bins each column covers, and RebuildAmplitude how a value becomes a
 * height. The amplitude step reads the map, so it runs after it; Layout, which sizes the columns,
 * comes before both. BuildSegments joins columns that share a bin into segments, and these also
 * carry the held peaks from frame to frame. While the info box is open no new frame is taken,
 * because the box saves and restores pixels of the canvas itself.
 */
#include "displays/ZelSpectr.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "classlib/Arith.h"
#include "classlib/SysUtils.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"

// The position of a gain is used as a number: FGain / 2 is how many times the samples are
// differenced, FGain % 2 adds a half step of 3 dB per octave. Position 3 is therefore one
// difference plus the half step.
const TEnumType ZelSpectrumGainType{"TZelSpectrumGain", {"sgNone", "sg3db", "sg6db", "sg9db", "sg12db"}};
const TEnumType ZelSpectrumKindType{"TZelSpectrumKind",
                                    {"skDots", "skLines", "skVLines", "skBars", "skPeaks", "skScroll"}};

IMPLEMENT_CLASS_PROPS(TZelSpectrum, TZelDIBGraphicControl)

namespace {

// The log scale: 8192 units per octave of power, K = 8192 / ln 2; a = units per dB.
const float kLogScale = float(8192 / std::numbers::ln2_v<long double>);
// Ten dB is a factor of 10 in power, or 8192 * log2(10) = about 27213 units, so one dB is about
// 2721.
const long double kUnitsPerDB = 819.2L * std::log2(10.0L);
// 20 log10 32768: full scale in dB.
const long double kFullScaleDB = 20 * std::log10(32768.0L);
// The dB range shown: from -60 (bottom 6, in tens of dB) up to 0 (top 0).
constexpr int32_t kLogBottom = 6, kLogTop = 0;
// The amplitude scale takes its width on both the left and the right side, the frequency scale its
// height once, below. SetBounds, Layout and Paint each subtract these and have to agree.
constexpr int32_t kAmpScaleWidth = 32, kFreqScaleHeight = 40;

// Gives 64 for 100 and 1 for anything below 2. Callers clamp first, as p * 2 would overflow from
// 2^30 on.
int32_t PowerOfTwoAtMost(int32_t Value) {
  int32_t p = 1;
  while (p * 2 <= Value) p *= 2;
  return p;
}

// The range is symmetric, so -32768 does not occur and a value and its negative have the same
// size.
int16_t Saturate16(int64_t Value) { return int16_t(std::clamp<int64_t>(Value, -32767, 32767)); }

// Fills rows Top .. Bottom (inclusive, y downward) of columns X0 .. X1 - 1 of the canvas
// being drawn, with Pixel (an index on 8 bits, RGB on 24); EveryOtherRow fills Top,
// Top + 2, ...; Checker fills only every second pixel of those rows.
void FillBlock(TZelDIBCanvas* Dib, int32_t X0, int32_t X1, int32_t Top, int32_t Bottom, uint32_t Pixel,
               bool EveryOtherRow, bool Checker) {
  const int32_t w = Dib->GetWidth(), h = Dib->GetHeight();
  uint8_t* bits = Dib->GetDIBBits();
  if (!bits) return;
  X0 = std::max(X0, 0);
  X1 = std::min(X1, w);
  // The alternate rows are counted from the unclipped Top, so clipping doesn't shift the pattern:
  // with Top = -1 the rows filled are 1, 3, 5 and so on.
  const int32_t first = Top;
  Top = std::max(Top, 0);
  Bottom = std::min(Bottom, h - 1);
  if (X0 >= X1 || Top > Bottom) return;
  const int32_t bytes = Dib->GetBitsPerPixel() / 8;
  // Rows of a DIB are padded to four bytes: five pixels of 24 bits take 15 bytes and a stride of
  // 16.
  const size_t stride = ((size_t(w) * bytes * 8 + 31) / 32) * 4;
  // A 24-bit pixel value has red in its low byte, while the bitmap stores blue first.
  const uint8_t b = uint8_t(Pixel >> 16), g = uint8_t(Pixel >> 8), r = uint8_t(Pixel);
  for (int32_t y = Top; y <= Bottom; ++y) {
    if (EveryOtherRow && ((y - first) & 1)) continue;
    // The bitmap is stored bottom up, so y = 0 is the last row in memory.
    uint8_t* row = bits + size_t(h - 1 - y) * stride;
    // Checker has an effect in this branch only; 24-bit rows are filled solid.
    if (bytes == 1) {
      if (Checker) {
        for (int32_t x = X0; x < X1; x += 2) row[x] = uint8_t(Pixel);
      } else {
        std::memset(row + X0, uint8_t(Pixel), size_t(X1 - X0));
      }
    } else {
      for (int32_t x = X0; x < X1; ++x) {
        uint8_t* p = row + 3 * size_t(x);
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
    }
  }
}

template <class T>
std::unique_ptr<T[]> ZeroArray(size_t Count) {
  // The empty parentheses set every element to zero; without them the array would start with
  // undefined contents.
  return std::unique_ptr<T[]>(new T[Count]());
}

}  // namespace

// ---- Construction -------------------------------------------------------------------
TZelSpectrum::TZelSpectrum(TComponent* AOwner)
    : TZelDIBGraphicControl(AOwner),
      FSpectrum(ZeroArray<int16_t>(ZelMaxFFT)),
      FWindowTable(ZeroArray<int32_t>(ZelMaxFFT)),
      FValues(ZeroArray<int32_t>(ZelSpectrumValues)),
      FOffsets(ZeroArray<int32_t>(ZelSpectrumValues)),
      FStore(ZeroArray<float>(ZelSpectrumValues)),
      FSum(ZeroArray<int32_t>(ZelSpectrumValues)),
      FHistory(ZeroArray<int32_t>(size_t(ZelMaxAveraging) * ZelSpectrumValues)),
      FSamples(ZeroArray<int32_t>(ZelMaxFFT)),
      FInactive(NewObject<TZelDIBCanvas>(this)) {
  // Memory from _aligned_malloc must go back through _aligned_free, as the destructor does, and
  // never through delete or free.
  FData = static_cast<float*>(_aligned_malloc(ZelMaxFFT * sizeof(float), 16));
  if (!FData) throw EOutOfMemory("Out of memory");
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  SetColor(clBlack);
  SetCursor(crCross);
  // A length of 0 makes the next call see a change; with 128 already in the field it would return
  // early and leave no plan and no window table.
  FFFTLength = 0;
  SetFFTLength(128);
  // Runs Layout, which creates the segment list the peak ticker walks, so it comes before the
  // ticker is added.
  SetBounds(0, 0, 200, 100);
  AddPeakClient();
}

TZelSpectrum::~TZelSpectrum() {
  // The clip set by MouseDown applies to the cursor system-wide and would outlive the control.
  if (FInfoOpen) ClipCursor(nullptr);
  _aligned_free(FData);
  FInactive.reset();
}

void TZelSpectrum::AddPeakClient() {
  // A control being designed gets no ticker; ChangeDesigning adds it once design mode ends.
  if (GetComponentState().Contains(csDesigning)) return;
  FPeakTicker.Add();
  UpdatePeakClient();
}

// Ticks are wanted just while there are peaks to lower and the control is enabled, so both
// SetNumPeaks and SetEnabled call this.
void TZelSpectrum::UpdatePeakClient() { FPeakTicker.SetRunning(FNumPeaks > 0 && GetEnabled()); }

// While this is true the map, the multipliers, the inactive picture and the clearing are all
// skipped, so that properties arriving one by one don't rebuild everything from half-read
// settings.
bool TZelSpectrum::Loading() const {
  const auto state = GetComponentState();
  return state.Contains(csLoading) || state.Contains(csReading);
}

void TZelSpectrum::Loaded() {
  inherited::Loaded();
  // Makes up in one pass for all the rebuilding that was skipped during loading.
  Layout();
}

void TZelSpectrum::ChangeDesigning(bool Value) {
  inherited::ChangeDesigning(Value);
  if (!Value) AddPeakClient();
  GuardedClear();
}

// ---- Frame interface ----------------------------------------------------------------
void TZelSpectrum::ApplyWaveFormat(const WAVEFORMATEX* Format) {
  // Checked before any field changes, so a refused format leaves the settings as they were.
  if (!IsValidPCMFormat(Format)) throw EZelSpectrumError(LoadResStr(62));
  FChannels = Format->nChannels;
  FBitLength = Format->wBitsPerSample == 8 ? b8Bit : b16Bit;
  SetSampleRate(int32_t(Format->nSamplesPerSec));
  // Needed besides SetSampleRate, which returns early for an unchanged rate and doesn't compute
  // the frame size at all.
  FrameSizeChanged();
}

// FBitLength + 1 is the number of bytes per sample: 16-bit stereo at length 128 gives 2 * 2 * 128
// = 512 bytes. Whatever changes one of the three factors must call this.
void TZelSpectrum::FrameSizeChanged() { FFrameSize = (FBitLength + 1) * FChannels * FFFTLength; }

void TZelSpectrum::ProcessFrame(const void* Data) {
  // With the info box open the frame is dropped, since rendering would overwrite the box and make
  // its saved background stale.
  if (!GetEnabled() || !GetVisible() || FInfoOpen) return;
  Analyse(Data);
  DrawDirect(0, [this](void*, int32_t Mode) { PaintFrame(Mode); }, nullptr);
}

// Fills FValues from one frame of GetFrameSize bytes: pick or average the channels, difference and
// window the samples, transform, then take magnitudes with the chosen decay. The unit of the
// result depends on the mode: log units with the offset already taken off for dmNone with FLogAmp,
// otherwise 16 times the magnitude. ColumnHeight makes the same distinction.
void TZelSpectrum::Analyse(const void* Data) {
  const int32_t n = FFFTLength;
  const int32_t order = FGain / 2;
  const bool eight = FBitLength == b8Bit;
  const bool stereo = FChannels > 1;
  // Just the first two channels are looked at, however many the frame has; the others are stepped
  // over through FChannels in the sample index.
  const bool averaged = stereo && FChannel == chBoth;
  const int32_t pick = stereo && FChannel == chRight ? 1 : 0;
  const int32_t top = eight ? 255 : averaged ? (order == 2 ? 32767 : 32766) : 32767;
  int32_t* x = FSamples.get();
  auto sample = [&](int32_t i, int32_t c) -> int32_t {
    const size_t at = size_t(i) * FChannels + c;
    return eight ? int32_t(static_cast<const uint8_t*>(Data)[at]) : int32_t(static_cast<const int16_t*>(Data)[at]);
  };
  for (int32_t i = 0; i < n; ++i) {
    if (averaged) {
      const int32_t sum = sample(i, 0) + sample(i, 1);
      x[i] = eight ? sum >> 1 : sum / 2;
    } else {
      x[i] = sample(i, pick);
    }
    // Raised once for each sample at the top, so one loud frame can call the handler many times.
    // Only the positive end of the range is tested.
    if (x[i] >= top && OnPcmOverflow) OnPcmOverflow(this);
  }

  // Pre-emphasis by differences; the samples before the frame repeat its first code.
  const int64_t divisor = eight ? 128 : 32768;
  const int32_t before = sample(0, averaged ? 0 : pick);
  const int32_t* w = FWindowTable.get();
  for (int32_t i = 0; i < n; ++i) {
    const int64_t x1 = i >= 1 ? x[i - 1] : before;
    const int64_t x2 = i >= 2 ? x[i - 2] : before;
    int64_t d;
    switch (order) {
      // Only the plain samples need the 8-bit midpoint of 128 taken off; in a first or second
      // difference a constant cancels by itself.
      case 0: d = eight ? x[i] - 128 : x[i]; break;
      case 1: d = x[i] - x1; break;
      default: d = x[i] + x2 - 2 * x1; break;
    }
    FData[i] = float(d * w[i] / divisor);
  }
  // The transform works in place: FData holds the windowed samples before the call and n / 2 pairs
  // of real and imaginary part after it.
  DoRealFFT(FPlan.get(), FData, 1);
  const long double half = n / 2;
  // Dividing by half the length makes the level independent of the FFT length; saturating keeps
  // rounding at full scale from wrapping to the other sign.
  for (int32_t i = 0; i < n; ++i) FSpectrum[i] = Saturate16(Trunc(FData[i] / half));

  // Magnitudes and decay.
  const int32_t bins = n / 2;
  int32_t* value = FValues.get();
  // Without decay the logarithm can be taken here once per bin. The decay modes must average plain
  // magnitudes, so for them ColumnHeight takes it after the averaging.
  if (FDecayMode == dmNone && FLogAmp) {
    for (int32_t k = 0; k < bins; ++k) {
      const int64_t re = FSpectrum[2 * k], im = FSpectrum[2 * k + 1];
      const int64_t p = re * re + im * im;
      // Works on power, so no square root is needed; zero power has no logarithm and gives 0. At
      // full scale p is about 2^30, or 245760 units; the plain offset of about 82480 leaves
      // 163280, which is 60 dB and the full height.
      const int64_t v = p > 0 ? Trunc(kLogScale * std::log((long double)p) - FOffsets[k]) : 0;
      value[k] = int32_t(std::max<int64_t>(v, 0));
    }
    return;
  }
  // The history is a ring of FAveraging rows, and this is the row about to be replaced. The index
  // moves in every decay mode, but only dmUniform reads or writes the rows.
  if (++FHistoryIndex >= FAveraging) FHistoryIndex = 0;
  // Counts the rows filled so far, so the first frames after a clear are divided by their own
  // number and don't come out too low.
  FHistoryCount = std::min(FHistoryCount + 1, FAveraging);
  float* store = FStore.get();
  int32_t* row = FHistory.get() + size_t(FHistoryIndex) * ZelSpectrumValues;
  for (int32_t k = 0; k < bins; ++k) {
    const int64_t re = FSpectrum[2 * k], im = FSpectrum[2 * k + 1];
    // The factor 16 keeps four fraction bits for quiet bins: re = 3 and im = 4 give 80. At the
    // largest parts, 32767 each, the result is about 741000 and fits 32 bits.
    const int32_t m = int32_t(Trunc(16 * std::sqrt((long double)(re * re + im * im))));
    switch (FDecayMode) {
      case dmStepUp:
        // Rises at once and falls gradually: with a factor of 0.9 a stored 1000 decays to 900, so
        // a new 950 replaces it while a new 800 leaves 900 showing.
        store[k] = store[k] * FDecayFactor;
        if (float(m) >= store[k]) {
          store[k] = float(m);
          value[k] = m;
        } else {
          value[k] = int32_t(Trunc(store[k]));
        }
        break;
      case dmExponential:
        // Mixes old and new by the factor, so rises are smoothed as well as falls: with 0.9, a
        // stored 1000 and a new 0 give 900.
        store[k] = store[k] * FDecayFactor + (1 - FDecayFactor) * float(m);
        value[k] = Floor(store[k]);
        break;
      case dmUniform:
        // Swaps the oldest value for the new one instead of adding up all rows. This holds only
        // while FSum equals the sum of the rows, which is why ClearDecay zeroes them together.
        FSum[k] += m - row[k];
        row[k] = m;
        value[k] = FSum[k] / FHistoryCount;
        break;
      default:
        value[k] = m;
        break;
    }
  }
}

void TZelSpectrum::ResetDisplay() {
  // Closes an open box by sending the control its own button release at the current cursor
  // position, so that the cursor clip and the hint are restored along the usual path.
  if (FInfoOpen) {
    POINT p;
    GetCursorPos(&p);
    const TPoint c = ScreenToClient(TPoint{p.x, p.y});
    Perform(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  }
  ClearData();
  Repaint();
}

void TZelSpectrum::ClearData() {
  std::fill_n(FValues.get(), ZelSpectrumValues, 0);
  std::fill_n(FSpectrum.get(), ZelMaxFFT, int16_t(0));
  if (FSegments) {
    // Runs up to and including FCols, because the list has one entry more than there are columns
    // for its end mark.
    for (int32_t i = 0; i <= FCols; ++i) {
      FSegments[i].First = -1;
      FSegments[i].Peak = 0;
      FSegments[i].Countdown = 0;
    }
  }
  FMaxHeight = FMaxBin = FMaxColumn = 0;
  ClearDecay();
  // A disabled control stays empty. Otherwise the handler may supply values, and without a handler
  // a control being designed shows random ones.
  if (!GetEnabled()) return;
  if (OnNeedData) {
    OnNeedData(this);
  } else if (GetComponentState().Contains(csDesigning)) {
    for (int32_t k = 0; k < ZelSpectrumValues; ++k) FValues[k] = Random(32767);
  }
}

void TZelSpectrum::GuardedClear() {
  // An OnNeedData handler may set properties that lead back here; FClearing stops that recursion.
  // ResetDisplay calls ClearData directly and doesn't pass this guard.
  if (Loading() || FClearing) return;
  FClearing = true;
  try {
    ClearData();
  } catch (...) {
    // Without this, one exception from the handler would block all later clearing.
    FClearing = false;
    throw;
  }
  FClearing = false;
}

void TZelSpectrum::ClearDecay() {
  FHistoryIndex = 0;
  FHistoryCount = 0;
  std::fill_n(FStore.get(), ZelSpectrumValues, 0.0f);
  std::fill_n(FSum.get(), ZelSpectrumValues, 0);
  std::fill_n(FHistory.get(), size_t(ZelMaxAveraging) * ZelSpectrumValues, 0);
}

// Peaks are stored in drawn units, spots or pixel rows, so they mean nothing once the amplitude
// scale changes. The setters that change it call this, or clear everything.
void TZelSpectrum::ClearPeaks() {
  if (!FSegments) return;
  for (int32_t i = 0; i <= FCols; ++i) {
    FSegments[i].Peak = 0;
    FSegments[i].Countdown = 0;
  }
}

// ---- Settings -----------------------------------------------------------------------
void TZelSpectrum::NewFFT() {
  // Finds the power of two for the length, 7 for 128; plan and window table are both made from it
  // and must match.
  FOrder = 0;
  while ((1 << FOrder) < FFFTLength) ++FOrder;
  FPlan.reset(CreateFFT(FOrder));
  MakeWindowTable(FWindowTable.get(), FWindow, FOrder);
}

void TZelSpectrum::SetFFTLength(int32_t Value) {
  // Rounds down to a power of two, so 1000 becomes 512 and anything under 8 becomes 8.
  Value = PowerOfTwoAtMost(std::clamp(Value, 8, ZelMaxFFT));
  if (Value == FFFTLength) return;
  FFFTLength = Value;
  // The plan and window come first, then the frame size and the map, and last the clearing, whose
  // handler can then rely on the new length.
  NewFFT();
  FrameSizeChanged();
  RebuildMap();
  GuardedClear();
  Invalidate();
}

void TZelSpectrum::SetWindow(TZelFFTWindow Value) {
  FWindow = Value;
  MakeWindowTable(FWindowTable.get(), FWindow, FOrder);
  Invalidate();
}

void TZelSpectrum::SetSampleRate(int32_t Value) {
  Value = std::clamp(Value, 8000, 100000);
  // An equal rate returns here, so applying the same format again doesn't wipe the picture or its
  // decay history.
  if (Value == FSampleRate) return;
  FSampleRate = Value;
  RebuildMap();
  GuardedClear();
  Invalidate();
}

void TZelSpectrum::SetBitLength(TZelBits Value) {
  FBitLength = Value;
  FrameSizeChanged();
  Invalidate();
}

// Three or more channels all read back as mMultiChannel.
TZelMode TZelSpectrum::GetMode() const { return FChannels <= 1 ? mMono : FChannels == 2 ? mStereo : mMultiChannel; }

void TZelSpectrum::SetMode(TZelMode Value) {
  FChannels = int32_t(Value) + 1;
  FrameSizeChanged();
  Invalidate();
}

void TZelSpectrum::SetChannel(TZelChannel Value) {
  FChannel = Value;
  FrameSizeChanged();
  Invalidate();
}

void TZelSpectrum::SetGain(TZelSpectrumGain Value) {
  FGain = Value;
  // The map doesn't depend on the gain, so only the multipliers and offsets are made again.
  RebuildAmplitude();
  ClearPeaks();
  Invalidate();
}

void TZelSpectrum::SetRefFreq(int32_t Value) {
  FRefFreq = std::clamp(Value, 1, 44100);
  RebuildAmplitude();
  ClearPeaks();
  Invalidate();
}

void TZelSpectrum::SetLogFreq(bool Value) {
  if (Value == FLogFreq) return;
  FLogFreq = Value;
  RebuildMap();
  GuardedClear();
  Invalidate();
}

void TZelSpectrum::SetLogAmp(bool Value) {
  if (Value == FLogAmp) return;
  FLogAmp = Value;
  RebuildAmplitude();
  GuardedClear();
  Invalidate();
}

// Rounded, because hundredths such as 0.29 have no exact float and truncating could return one
// less than was set.
int32_t TZelSpectrum::GetVerticalScale() const { return int32_t(Round(FVertical * 100.0L)); }

void TZelSpectrum::SetVerticalScale(int32_t Value) {
  FVertical = float(std::clamp(Value, 1, 500)) / 100;
  RebuildAmplitude();
  ClearPeaks();
  Invalidate();
}

void TZelSpectrum::SetFrequencyScale(int32_t Value) {
  // The zoom is a power of two up to 16: a value of 5 gives 4. RebuildMap then moves the start
  // back if the zoomed range would pass half the sample rate.
  FZoom = float(PowerOfTwoAtMost(std::clamp(Value, 1, 16)));
  RebuildMap();
  GuardedClear();
  Invalidate();
}

void TZelSpectrum::SetDecayMode(TZelDecayMode Value) {
  FDecayMode = Value;
  ClearDecay();
  Invalidate();
}

void TZelSpectrum::SetDecay(int32_t Value) {
  FDecay = std::clamp(Value, 1, 16);
  FDecayFactor = DecayFactor(FDecay);
  FAveraging = AveragingLength(FDecay);
  // The running sum was built with the old number of rows, so a changed FAveraging would leave
  // rows in it that are never taken out. The other modes keep a single stored value and can go on.
  if (FDecayMode == dmUniform) ClearDecay();
  Invalidate();
}

void TZelSpectrum::SetNumPeaks(int32_t Value) {
  // A value out of range is ignored here and in the other peak setters, while SetDecay and
  // SetSpotSpace pull it to the nearest limit.
  if (Value < 0 || Value > 5) return;
  FNumPeaks = Value;
  ClearPeaks();
  UpdatePeakClient();
  Invalidate();
}

void TZelSpectrum::SetPeakDelay(int32_t Value) {
  if (Value < 0 || Value > 50) return;
  FPeakDelay = Value;
  ClearPeaks();
  Invalidate();
}

void TZelSpectrum::SetPeakSpeed(int32_t Value) {
  if (Value < 0 || Value > 50) return;
  FPeakSpeed = Value;
  ClearPeaks();
  Invalidate();
}

void TZelSpectrum::SetEnabled(bool Value) {
  if (Value == GetEnabled()) return;
  inherited::SetEnabled(Value);
  UpdatePeakClient();
}

void TZelSpectrum::SetKind(TZelSpectrumKind Value) {
  if (Value == FKind) return;
  FKind = Value;
  // The zone limits are in units that depend on the kind, so they are computed again even though
  // the height is the same.
  LayoutSpots();
  RenderInactive();
  Invalidate();
}

void TZelSpectrum::SetColorOf(int32_t Index, TColor Value) {
  // Colours 0 to 2 are the zones of the active display, 3 to 5 those of the inactive picture, 6
  // the scale text, 7 the scale lines and 8 the grid. Colour 3 also draws dots and lines of a
  // disabled control.
  if (Index < 0 || Index > 9 || FColors[Index] == Value) return;
  FColors[Index] = Value;
  RenderInactive();
  Invalidate();
}

void TZelSpectrum::SetPoint1(int32_t Value) {
  if (Value < 1 || Value > 100) return;
  FPoint1 = Value;
  LayoutSpots();
  RenderInactive();
  Invalidate();
}

void TZelSpectrum::SetPoint2(int32_t Value) {
  if (Value < 1 || Value > 100) return;
  FPoint2 = Value;
  LayoutSpots();
  RenderInactive();
  Invalidate();
}

void TZelSpectrum::SetSpace(int32_t Value) {
  if (Value < 0 || Value > 5) return;
  FSpace = Value;
  RenderInactive();
  Invalidate();
}

void TZelSpectrum::SetSpotSpace(int32_t Value) {
  FSpotSpace = std::clamp(Value, 0, 10);
  LayoutSpots();
  RenderInactive();
  Invalidate();
}

void TZelSpectrum::SetSpotHeight(int32_t Value) {
  // Never below one row, also on a drawing area under three rows.
  FSpotHeight = std::max(std::min(Value, FHeight / 3), 1);
  LayoutSpots();
  RenderInactive();
  Invalidate();
}

void TZelSpectrum::SetDrawInactive(bool Value) {
  FDrawInactive = Value;
  Invalidate();
}

void TZelSpectrum::SetInactiveDoted(bool Value) {
  FInactiveDoted = Value;
  RenderInactive();
  Invalidate();
}

void TZelSpectrum::SetActiveDoted(bool Value) {
  FActiveDoted = Value;
  Invalidate();
}

void TZelSpectrum::SetDrawFreqScale(bool Value) {
  if (Value == FDrawFreqScale) return;
  FDrawFreqScale = Value;
  // The bounds passed are the present ones; the call is for its side effects, raising the size to
  // the new minimum and running Layout.
  SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
  Invalidate();
}

void TZelSpectrum::SetDrawAmpScale(bool Value) {
  if (Value == FDrawAmpScale) return;
  FDrawAmpScale = Value;
  SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
  Invalidate();
}

void TZelSpectrum::SetDrawGrid(bool Value) {
  FDrawGrid = Value;
  Invalidate();
}

void TZelSpectrum::SetOnDrawBar(TZelSpectrumDrawBar Value) {
  FOnDrawBar = std::move(Value);
  // RenderInactive does nothing while a handler is set, so the picture is brought up to date when
  // the handler goes.
  if (!FOnDrawBar) RenderInactive();
  Invalidate();
}

void TZelSpectrum::SetBitsPerPixel(int32_t Value) {
  // Refused before either canvas changes. Both must have the same depth, since PaintBackground
  // copies the bits of one straight into the other.
  if (Value != 8 && Value != 24) throw EZelDIBError("Bitlength not supported yet");
  FInactive->SetBitsPerPixel(Value);
  inherited::SetBitsPerPixel(Value);
  RenderInactive();
  Invalidate();
}

// ---- Layout -------------------------------------------------------------------------
void TZelSpectrum::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Leaves at least five pixels inside the bevel. With a bevel extent of 2 and both scales shown,
  // the least size is 4 + 5 + 64 = 73 wide and 4 + 5 + 40 = 49 high.
  const int32_t least = 2 * BevelExtent() + 5;
  AWidth = std::max(AWidth, least + (FDrawAmpScale ? 2 * kAmpScaleWidth : 0));
  AHeight = std::max(AHeight, least + (FDrawFreqScale ? kFreqScaleHeight : 0));
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  Layout();
}

void TZelSpectrum::BevelChanged(TObject* Sender) {
  Layout();
  inherited::BevelChanged(Sender);
}

// Derives everything that depends on the size, in an order that matters: the drawing area, the
// per-column tables and canvases, the spot rows, then the map with its multipliers, and last the
// clearing.
void TZelSpectrum::Layout() {
  if (!FInactive || !FSpectrum) return;
  TRect r{0, 0, GetWidth(), GetHeight()};
  if (FDrawAmpScale) {
    r.left += kAmpScaleWidth;
    r.right -= kAmpScaleWidth;
  }
  if (FDrawFreqScale) r.bottom -= kFreqScaleHeight;
  const int32_t bevel = BevelExtent();
  r.left += bevel;
  r.top += bevel;
  r.right -= bevel;
  r.bottom -= bevel;
  FCols = std::max<int32_t>(r.right - r.left, 4);
  FHeight = std::max<int32_t>(r.bottom - r.top, 4);
  FDrawRect = TRect{r.left, r.top, r.left + FCols, r.top + FHeight};
  // The peak tick walks the segment list: it waits while the list is made again.
  FPeakTicker.Hold();
  FColStart.assign(size_t(FCols) + 10, 0);
  FColEnd.assign(size_t(FCols) + 10, 0);
  FColMul.assign(size_t(FCols), 0);
  // One entry more than there are columns, so the end mark still fits when every column is a
  // segment of its own.
  FSegments.reset(new TZelSpectrumSegment[size_t(FCols) + 1]);
  FPeakTicker.Release();
  FDIBCanvas->SetBounds(FCols, FHeight);
  FInactive->SetBounds(FCols, FHeight);
  FSpotHeight = std::max(std::min(FSpotHeight, FHeight / 3), 1);
  LayoutSpots();
  FrameSizeChanged();
  RebuildMap();
  GuardedClear();
}

void TZelSpectrum::LayoutSpots() {
  const int32_t h = FHeight;
  // The top spot needs no gap above it, hence the added space: with height 98, spots of 3 and a
  // gap of 1 it is 99 / 4 = 24 rows.
  FSpotRows = std::max((h + FSpotSpace) / (FSpotHeight + FSpotSpace), 1);
  // Half of the rows left over goes below the first spot, which centres the stack: here (99 - 96)
  // / 2 = 1.
  FSpotOffset = (h + FSpotSpace - (FSpotHeight + FSpotSpace) * FSpotRows) / 2;
  // Converts a percentage to the unit each painter compares with: spots for bars, pixel rows for
  // lines, a third of that for the scrolling line. Dots compare y, which runs downward, so their
  // limit is turned over: at height 100 a point of 75 gives 75 for lines but 25 for dots.
  auto limit = [&](int32_t Point) -> int32_t {
    switch (FKind) {
      case skBars:
      case skPeaks: return int32_t(Round((long double)Point * FSpotRows / 100));
      case skLines:
      case skVLines: return int32_t(Round((long double)Point * h / 100));
      case skDots: return int32_t(Round(h - (long double)Point * h / 100));
      default: return int32_t(Round((long double)Point * h / 3 / 100));
    }
  };
  FLimit1 = limit(FPoint1);
  FLimit2 = limit(FPoint2);
  // The scrolling line lives in the top third: at height 99 the offset is 66, so silence is drawn
  // at row 33 and louder bins above it. The other kinds stand on the bottom row.
  FLineOffset = FKind == skScroll ? h - h / 3 : 1;
}

// Keeps the frequency at the left edge low enough that the range shown ends at or below half the
// sample rate.
void TZelSpectrum::ClampStart() {
  FZoom = std::clamp(FZoom, 1.0f, 16.0f);
  const long double fs = FSampleRate, n = FFFTLength;
  if (FLogFreq) {
    // The right edge of a log axis is start * (n / 2)^(1 / zoom). At zoom 1 this leaves just one
    // possible start, fs / n, which is about 43 Hz at 44100 and length 1024.
    const long double high = (fs / 2) / std::pow(n / 2, 1 / (long double)FZoom);
    FStart = float(std::clamp<long double>(FStart, fs / n, std::max(fs / n, high)));
  } else {
    FStart = std::max(FStart, 0.0f);
    // A linear axis shows fs / (2 * zoom) hertz: at 44100 and zoom 2 that is 11025, so the start
    // can be 11025 at most.
    if (FStart + fs / (2 * FZoom) > fs / 2) FStart = float(fs / 2 - fs / (2 * FZoom));
  }
}

// Gives each column its first bin and the bin after its last one. An end of 0 means the first bin
// alone, and a start of -1 that the column belongs to the one on its left.
void TZelSpectrum::RebuildMap() {
  ClampStart();
  if (Loading() || FColStart.empty()) return;
  const int32_t cols = FCols, bins = FFFTLength / 2;
  std::fill(FColStart.begin(), FColStart.end(), 0);
  std::fill(FColEnd.begin(), FColEnd.end(), 0);
  if (OnGetXScale) {
    OnGetXScale(this, FColStart.data(), FColEnd.data());
    // Whatever the handler gives stays inside the bins.
    for (int32_t i = 0; i < cols; ++i) {
      FColStart[i] = std::clamp(FColStart[i], -1, bins - 1);
      FColEnd[i] = std::clamp(FColEnd[i], 0, bins);
    }
    // There is no column to the left of the first one, so it must start a segment itself.
    if (FColStart[0] < 0) FColStart[0] = 0;
  } else {
    const long double fs = FSampleRate, n = FFFTLength, zoom = FZoom, start = FStart;
    for (int32_t i = 0; i < cols; ++i) {
      int32_t b;
      if (FLogFreq) {
        b = Floor(std::pow((n + 1) / 2, (i - 0.45L) / (cols * zoom)) * n * start / fs + 0.51L) - 1;
      } else {
        // With 100 columns and length 128, from 0 Hz at zoom 1, column 50 starts at bin 32, while
        // columns 0 and 1 both start at bin 0. The small addition keeps a rounding error from
        // dropping an exact bin to the one below.
        b = Floor((long double)i / cols * n / 2 / zoom + start / fs * n + 0.01L);
      }
      b = std::clamp(b, 0, bins - 1);
      FColStart[i] = b;
      // A column reaches up to where the next one starts, so no bin is lost between them when
      // there are more bins than columns.
      if (i > 0) FColEnd[i - 1] = b;
    }
    // A column with no more than one bin gets end 0, which keeps the loops in ColumnHeight from
    // running.
    for (int32_t i = 0; i < cols; ++i)
      if (FColEnd[i] <= FColStart[i] + 1) FColEnd[i] = 0;
  }
  // Goes from right to left so that the left neighbour still holds its real bin: 5 5 5 becomes 5
  // -1 -1. From the left, the third would be compared with -1 and stay.
  for (int32_t i = cols - 1; i >= 1; --i) {
    if (FColStart[i] == FColStart[i - 1]) {
      FColStart[i] = -1;
      FColEnd[i] = 0;
    }
  }
  // Must follow the merging, as the linear multipliers are taken from FColStart and are 0 for
  // merged columns.
  RebuildAmplitude();
  RenderInactive();
}

// Prepares the step from value to pixel height as an integer multiplication and a right shift by
// FShift. On the log scale the frequency-dependent part goes into FOffsets per bin, on the linear
// scale into FColMul per column.
void TZelSpectrum::RebuildAmplitude() {
  if (Loading() || FColMul.empty()) return;
  const int32_t order = FGain / 2;
  const bool halfStep = FGain % 2;
  const long double fs = FSampleRate, n = FFFTLength, h = FHeight, ref = FRefFreq;
  const long double pi = std::numbers::pi_v<long double>;
  if (FLogAmp) {
    const long double a = kUnitsPerDB;
    FPixelScale = float(h / ((kLogBottom - kLogTop) * 10 * a));
    long double g = a * (kFullScaleDB - kLogBottom * 10);
    // One difference scales a sine of frequency f by about 2 * pi * f / fs. Adding the inverse at
    // the reference frequency leaves a tone there at its true level, with higher ones raised by 6
    // dB per octave; two differences double both.
    if (order > 0) g = a * (kFullScaleDB - (order == 1 ? 20 : 40) * std::log10(fs / (2 * pi * ref)) - kLogBottom * 10);
    // Shifts until the multiplier is at least 4096, so that rounding it to an integer costs little
    // accuracy.
    FShift = 0;
    while (FPixelScale * std::ldexp(1.0L, FShift) < 4096) ++FShift;
    const int32_t mul = Floor(FPixelScale * std::ldexp(1.0L, FShift) + 0.5L);
    std::fill(FColMul.begin(), FColMul.end(), mul);
    for (int32_t k = 0; k < FFFTLength / 2; ++k) {
      // The half step lowers the offset by 10 log10(f / ref), so an octave above the reference
      // gains 3 dB. Counting bins from k + 1 avoids the logarithm of zero at bin 0.
      FOffsets[k] = halfStep ? Floor(g + 0.5L - 10 * a * std::log10((k + 1) * fs / n / ref)) : Floor(g + 0.5L);
    }
    return;
  }
  const long double s = FVertical;
  long double e = h / (std::sqrt(ref) * s * 32768);
  if (order == 1) e *= fs / (2 * pi * ref);
  if (order == 2) e *= fs * fs / (4 * pi * pi * ref * ref);
  // Starts at 4 because the values hold 16 times the magnitude. At height 100 and scale 1, 21
  // doublings make f 6400 and the shift 25; a full-scale value of 524288 then gives exactly 100
  // rows.
  FShift = 4;
  if (!halfStep) {
    long double f = std::sqrt(ref) * e;
    while (f < 4096) {
      f *= 2;
      ++FShift;
    }
    for (int32_t i = 0; i < FCols; ++i) FColMul[i] = FColStart[i] < 0 ? 0 : Floor(f + 0.5L);
  } else {
    // The multiplier grows with the square root of the frequency, so the shift is chosen for the
    // highest one, where it is largest.
    while (std::sqrt(fs / 2) * e < 4096) {
      e *= 2;
      ++FShift;
    }
    for (int32_t i = 0; i < FCols; ++i)
      FColMul[i] = FColStart[i] < 0 ? 0 : int32_t(Round(std::sqrt((FColStart[i] + 1) * fs / n) * e + 0.5L));
  }
}

// ---- Columns and peaks --------------------------------------------------------------
int32_t TZelSpectrum::ColumnHeight(int32_t Column) {
  int32_t b = FColStart[Column];
  const int32_t end = FColEnd[Column];
  const int32_t* value = FValues.get();
  if (FDecayMode != dmNone && FLogAmp) {
    // The column's first bin counts three times against the others.
    int64_t v = 3 * int64_t(value[b]);
    for (int32_t k = b; k < end; ++k) {
      if (value[k] > v) {
        v = value[k];
        // The louder bin is remembered because the offset has to be the one of the bin that is
        // shown.
        b = k;
      }
    }
    if (v <= 0) return 0;
    // The values here are magnitudes times 16, not powers, so the 16 is divided out and the
    // logarithm doubled.
    return int32_t(Trunc((2 * (long double)kLogScale * std::log(v / 16.0L) - FOffsets[b]) * FPixelScale));
  }
  int32_t v = value[b];
  for (int32_t k = b; k < end; ++k) v = std::max(v, value[k]);
  if (v <= 0) return 0;
  // A 64-bit product: the 32-bit one wrapped for the loudest bins.
  return int32_t(std::min<uint64_t>((uint64_t(v) * uint32_t(FColMul[Column])) >> FShift, INT32_MAX));
}

// Writes First, End and Height only; Peak and Countdown stay, which is what carries held peaks
// from one frame to the next.
void TZelSpectrum::BuildSegments() {
  if (!FSegments) return;
  FMaxHeight = FMaxBin = FMaxColumn = 0;
  int32_t n = 0;
  for (int32_t i = 0; i < FCols; ++i) {
    const int32_t b = FColStart[i];
    if (b < 0) continue;
    const int32_t h = ColumnHeight(i);
    // A segment ends where the next begins, so it also covers the merged columns between them.
    if (n > 0) FSegments[n - 1].End = i;
    FSegments[n].First = i;
    FSegments[n].Height = h;
    ++n;
    if (h > FMaxHeight) {
      FMaxHeight = h;
      FMaxBin = b;
      FMaxColumn = i;
    }
    // Raised for each segment that reaches the top, possibly several times in one frame.
    if (h >= FHeight && OnGainOverflow) OnGainOverflow(this);
  }
  if (n > 0) FSegments[n - 1].End = FCols;
  // The end mark: loops over the list stop at the first negative First, so older entries behind it
  // are never read.
  FSegments[n].First = -1;
}

int32_t TZelSpectrum::SegmentCount() const {
  int32_t n = 0;
  while (FSegments && n < FCols && FSegments[n].First >= 0) ++n;
  return n;
}

// One tick for the held peaks. A countdown that runs out removes the peak at speed 0, otherwise
// lowers it by one unit every FPeakSpeed ticks; with FallingPeaks off it stays at 0 and the peak
// stands until it is reached again or cleared.
void TZelSpectrum::PeakTick() {
  if (FNumPeaks < 1 || !FSegments || FInfoOpen) return;
  for (int32_t i = 0; i < FCols; ++i) {
    TZelSpectrumSegment& s = FSegments[i];
    if (s.First < 0) break;
    if (s.Peak <= 0 || s.Countdown <= 0) continue;
    if (--s.Countdown > 0) continue;
    if (FPeakSpeed == 0) {
      s.Peak = 0;
    } else if (FallingPeaks) {
      --s.Peak;
      s.Countdown = FPeakSpeed;
    }
  }
}

// ---- Painting -----------------------------------------------------------------------
uint32_t TZelSpectrum::ZonePixel(int32_t Height, const uint32_t* Zones) const {
  // A height equal to a limit still has the lower zone's colour.
  return Height > FLimit2 ? Zones[2] : Height > FLimit1 ? Zones[1] : Zones[0];
}

// Draws one picture into the canvas, back to front: background, grid, then the curve or bars.
// BeginDraw is matched by EndDraw on the error path as well, since the event handlers called in
// between may throw.
void TZelSpectrum::RenderFrame(int32_t Mode) {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  FMaxHeight = FMaxBin = 0;
  dib->NeedDIB();
  dib->BeginDraw();
  try {
    PaintBackground(Mode);
    BuildSegments();
    // A grid in the scrolling kind would be moved along with the old lines and smear.
    if (FDrawGrid && FKind != skScroll) PaintGrid();
    switch (FKind) {
      case skDots: PaintDots(); break;
      case skVLines: PaintVLines(); break;
      case skLines:
      case skScroll: PaintLines(); break;
      default: PaintBars(); break;
    }
  } catch (...) {
    dib->EndDraw();
    throw;
  }
  dib->EndDraw();
}

void TZelSpectrum::PaintFrame(int32_t Mode) {
  RenderFrame(Mode);
  FDIBCanvas->BeginDraw();
  try {
    FDIBCanvas->CopyToDC(GetCanvas()->GetHandle(), FDrawRect, 0, 0);
  } catch (...) {
    FDIBCanvas->EndDraw();
    throw;
  }
  FDIBCanvas->EndDraw();
  // The text goes onto the control after the copy and not into the canvas, so the next copy
  // removes it.
  PaintPeakText();
}

void TZelSpectrum::PaintBackground(int32_t Mode) {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  const TRect all{0, 0, FCols, FHeight};
  // Mode 1 asks for a complete background, as Paint does. Only the scrolling kind treats another
  // mode differently, because it builds on its previous picture.
  if (Mode == 1 || FKind != skScroll) {
    if (FOnDrawBar || FKind == skScroll) {
      if (OnClearBackground) {
        OnClearBackground(this, dib, all);
      } else {
        dib->SetDrawColor(GetColor());
        DIBClear();
      }
    } else if ((FKind == skBars || FKind == skPeaks) && FDrawInactive) {
      FInactive->NeedDIB();
      // The ready picture of unlit spots serves as background, and PaintBars then only draws the
      // lit ones over it.
      DIBCopyBlock(0, 0, FHeight, FCols, 0, 0, FInactive->GetDIBBits());
    } else if (OnClearBackground) {
      OnClearBackground(this, dib, all);
    } else {
      DrawBackground();
    }
  } else if (!GetComponentState().Contains(csDesigning)) {
    // The old picture is moved by two rows and the two rows at the top are cleared for the new
    // line.
    DIBCopyBlock(0, 0, FHeight - 2, FCols, 2, 0, dib->GetDIBBits());
    dib->SetDrawColor(GetColor());
    DIBFillRect(TRect{0, 0, FCols, 2});
  }
}

void TZelSpectrum::PaintGrid() {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  dib->SetDrawColor(FColors[8]);
  const int32_t h = FHeight, cols = FCols;
  // Starts with a line every 10 dB, or ten steps of voltage, and takes fewer until they are at
  // least 10 rows apart: height 45 gives 4. AmpScaleLabels uses the same rule, so that labels and
  // lines match.
  int32_t n = FLogAmp ? 6 : 10;
  while ((long double)h / n < 10 && n > 1) --n;
  const long double s = FVertical;
  for (int32_t r = 0; r <= n; ++r) {
    // The dB lines count from the top, where 0 dB is, the voltage lines from the bottom.
    const int32_t y = FLogAmp ? int32_t(Trunc((long double)(h - 1) * r / n))
                              : h - int32_t(Trunc(r * s * 32760 / n / (s * 32768 / h))) - 1;
    DIBDotHLine(0, cols, y, 1);
  }
  // Halves the divisions until each is 10 columns wide: 200 columns give 16. FreqScaleLabels has
  // to follow the same rule.
  int32_t d = 32;
  while ((long double)cols / d < 10 && d > 1) d /= 2;
  for (int32_t r = 0; r <= d; ++r) DIBDotVLine(0, h, (cols - 1) * r / d, 1);
}

void TZelSpectrum::PaintDots() {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  const bool enabled = GetEnabled();
  const uint32_t inactive = dib->ColorToPixel(FColors[3]);
  const uint32_t zone[3] = {dib->ColorToPixel(FColors[0]), dib->ColorToPixel(FColors[1]),
                            dib->ColorToPixel(FColors[2])};
  for (int32_t i = 0; FSegments[i].First >= 0 && i < FCols; ++i) {
    const TZelSpectrumSegment& s = FSegments[i];
    const int32_t y = std::clamp(FHeight - s.Height - 1, 0, FHeight - 1);
    // Compares y, which gets smaller as the level rises, so the tests run the other way round from
    // ZonePixel; LayoutSpots turns the limits over to suit.
    uint32_t pixel = y <= FLimit2 ? zone[2] : y > FLimit1 ? zone[0] : zone[1];
    if (!enabled) pixel = inactive;
    FillBlock(dib, s.First, s.End, y, y, pixel, false, false);
  }
}

void TZelSpectrum::PaintVLines() {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  const bool enabled = GetEnabled();
  const uint32_t inactive = dib->ColorToPixel(FColors[3]);
  const uint32_t zone[3] = {dib->ColorToPixel(FColors[0]), dib->ColorToPixel(FColors[1]),
                            dib->ColorToPixel(FColors[2])};
  const int32_t mid = FHeight / 2;
  for (int32_t i = 0; FSegments[i].First >= 0 && i < FCols; ++i) {
    const TZelSpectrumSegment& s = FSegments[i];
    int32_t x0 = s.First, w = s.End - s.First;
    // The gap is taken off only when something of the bar would remain, so narrow bars touch but
    // never vanish.
    if (w > FSpace) {
      w -= FSpace;
      x0 += FSpace / 2;
    }
    const int32_t t = std::clamp(s.Height, 0, FHeight);
    auto band = [&](int32_t tall, uint32_t pixel) {
      if (tall <= 0) return;
      // The band is centred on the middle row: 80 rows at height 100 cover rows 10 to 89.
      const int32_t top = mid - tall / 2;
      FillBlock(dib, x0, x0 + w, top, top + tall - 1, pixel, false, false);
    };
    if (!enabled) {
      band(t, inactive);
      continue;
    }
    // Drawn from the tallest to the shortest, each covering the middle of the one before. With
    // limits 50 and 75 a height of 80 shows five rows of the top colour, split between the two
    // ends.
    band(t, zone[2]);
    band(std::min(t, FLimit2), zone[1]);
    band(std::min(t, FLimit1), zone[0]);
  }
}

void TZelSpectrum::PaintLines() {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  const bool enabled = GetEnabled();
  const bool eight = dib->GetBitsPerPixel() == 8;
  const bool dotted = FKind == skScroll;
  const uint32_t zone[3] = {dib->ColorToPixel(FColors[0]), dib->ColorToPixel(FColors[1]),
                            dib->ColorToPixel(FColors[2])};
  const uint32_t single = dib->ColorToPixel(enabled ? FColors[0] : FColors[3]);
  const int32_t h = FHeight;
  auto rowOf = [&](int32_t Height) { return std::clamp(h - Height - FLineOffset, 0, h - 1); };
  // On 8 bits every pixel takes its height's zone; the scrolling line is dotted.
  int32_t step = 0;
  auto plot = [&](int32_t x, int32_t y) {
    // The counter runs on from one piece of the line to the next, so the dots stay evenly spaced
    // across the joints.
    if (dotted && (step++ & 1)) return;
    // Undoes rowOf to get the height back from the row.
    const uint32_t pixel = !enabled ? single : ZonePixel(h - y - FLineOffset, zone);
    FillBlock(dib, x, x + 1, y, y, pixel, false, false);
  };
  auto polyline = [&](const std::vector<POINT>& points) {
    // On 24 bits the whole line has one colour, so the line primitive can draw it.
    if (!eight) {
      dib->SetDrawPixel(single);
      DIBMoveTo(points[0].x, points[0].y);
      for (size_t i = 1; i < points.size(); ++i) DIBLineTo(points[i].x, points[i].y);
      return;
    }
    for (size_t i = 1; i < points.size(); ++i) {
      // The same pixels as the line primitive: from the first point, the last left out.
      const int32_t x1 = points[i - 1].x, y1 = points[i - 1].y, x2 = points[i].x, y2 = points[i].y;
      // Two equal points give n = 0, so the loop is skipped and nothing is divided by zero.
      const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1), n = std::max(dx, dy);
      for (int32_t k = 0; k < n; ++k) {
        const int32_t x = x1 + int32_t(Round((long double)(x2 - x1) * k / n));
        const int32_t y = y1 + int32_t(Round((long double)(y2 - y1) * k / n));
        plot(x, y);
      }
    }
  };
  std::vector<POINT> points, peaks;
  const bool marks = FKind == skLines && FNumPeaks > 0;
  for (int32_t i = 0; FSegments[i].First >= 0 && i < FCols; ++i) {
    TZelSpectrumSegment& s = FSegments[i];
    const int32_t x = (s.First + s.End) / 2;
    const int32_t y = rowOf(s.Height);
    // The first point is repeated at x = 0 and the last at FCols, so the line spans the full width
    // although segments are plotted at their middles.
    if (points.empty()) points.push_back(POINT{0, y});
    points.push_back(POINT{x, y});
    if (marks) {
      const int32_t height = std::clamp(s.Height, 0, h);
      // A height at or above the held peak takes it over and restarts its delay; a delay of 2
      // gives 5 ticks.
      if (height >= s.Peak && height > 0) {
        s.Peak = height;
        s.Countdown = FPeakDelay * 2 + 1;
      }
      if (peaks.empty()) peaks.push_back(POINT{0, rowOf(s.Peak)});
      peaks.push_back(POINT{x, rowOf(s.Peak)});
    }
  }
  if (points.empty()) return;
  points.push_back(POINT{FCols, points.back().y});
  polyline(points);
  if (marks) {
    peaks.push_back(POINT{FCols, peaks.back().y});
    step = 0;
    polyline(peaks);
  }
}

void TZelSpectrum::PaintBars() {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  const uint32_t zone[3] = {dib->ColorToPixel(FColors[0]), dib->ColorToPixel(FColors[1]),
                            dib->ColorToPixel(FColors[2])};
  // A bar handler works in pixel rows, the built-in bars in spots, so the counts and the stored
  // peaks differ in unit between the two.
  const int32_t rows = FOnDrawBar ? FHeight : FSpotRows;
  const long double unit = (long double)FHeight / rows;
  for (int32_t i = 0; FSegments[i].First >= 0 && i < FCols; ++i) {
    TZelSpectrumSegment& s = FSegments[i];
    // Rounds up, so that a partly reached spot is lit: with 4 rows per spot a height of 9 gives 3
    // spots. Clamping also catches negative heights.
    const int32_t spots = int32_t(std::clamp<int64_t>(Round(s.Height / unit + 0.5L), 0, rows));
    if (FNumPeaks > 0 && spots >= s.Peak && spots > 0) {
      s.Peak = spots;
      s.Countdown = FPeakDelay * 2 + 1;
    }
    if (FOnDrawBar) {
      FOnDrawBar(this, dib, TRect{s.First, 0, s.End, FHeight}, spots, s.Peak);
    } else {
      PaintSpots(s.First, s.End, spots, s.Peak, zone, FActiveDoted);
    }
  }
}

void TZelSpectrum::PaintSpots(int32_t First, int32_t End, int32_t Spots, int32_t Peak, const uint32_t* Zones,
                              bool Doted) {
  // Draws on whichever canvas is in use: the main one within RenderFrame, otherwise the inactive
  // one, which is how RenderInactive shares this code.
  TZelDIBCanvas* dib = FDIBCanvas->GetDrawing() ? FDIBCanvas.get() : FInactive.get();
  int32_t x0 = First, w = std::max(End - First, 1);
  if (w > FSpace) {
    w -= FSpace;
    x0 += FSpace / 2;
  }
  const bool checker = Doted && dib->GetBitsPerPixel() == 8;
  auto spot = [&](int32_t k) {
    // Spots count from 1 at the bottom: at height 100, with offset 0, spots of 3 and a gap of 1,
    // spot 1 ends at row 99 and spot 2 at row 95.
    const int32_t bottom = FHeight - 1 - FSpotOffset - (k - 1) * (FSpotHeight + FSpotSpace);
    const uint32_t pixel = k > FLimit2 ? Zones[2] : k > FLimit1 ? Zones[1] : Zones[0];
    FillBlock(dib, x0, x0 + w, bottom - FSpotHeight + 1, bottom, pixel, Doted, checker);
  };
  if (FKind == skPeaks) {
    if (Spots > 0) spot(Spots);
  } else {
    for (int32_t k = 1; k <= Spots; ++k) spot(k);
  }
  // The marks hang downward from the peak: peak 10 with two marks lights spots 10 and 9. Once the
  // bar has caught up nothing extra is drawn.
  if (FNumPeaks > 0 && Peak > Spots) {
    for (int32_t k = Peak; k > Peak - FNumPeaks && k >= 1; --k) spot(k);
  }
}

// Draws every bar with all its spots in the inactive colours, once per change of layout, map or
// colour, so that a frame only has to copy the result.
void TZelSpectrum::RenderInactive() {
  if (!FInactive || Loading() || FOnDrawBar || FColStart.empty()) return;
  if (FKind != skBars && FKind != skPeaks) return;
  FInactive->NeedDIB();
  FInactive->BeginDraw();
  try {
    FInactive->SetDrawColor(GetColor());
    DIBClear();
    const uint32_t zone[3] = {FInactive->ColorToPixel(FColors[3]), FInactive->ColorToPixel(FColors[4]),
                              FInactive->ColorToPixel(FColors[5])};
    const TZelSpectrumKind kind = FKind;
    // PaintSpots would draw just the top spot for skPeaks, but the background needs the full stack
    // in either kind.
    FKind = skBars;  // every spot row of each bar
    int32_t first = 0;
    for (int32_t i = 1; i <= FCols; ++i) {
      // A merged column extends the bar being collected; the pass at i = FCols closes the last
      // one.
      if (i < FCols && FColStart[i] < 0) continue;
      PaintSpots(first, i, FSpotRows, 0, zone, FInactiveDoted);
      first = i;
    }
    FKind = kind;
  } catch (...) {
    FInactive->EndDraw();
    throw;
  }
  FInactive->EndDraw();
}

// Bins are fs / n hertz apart: bin 10 at 44100 and length 1024 lies at about 430.7 Hz.
long double TZelSpectrum::BinFrequency(long double Bin) const { return Bin * FSampleRate / FFFTLength; }

std::string TZelSpectrum::PeakText(int32_t Bin) const {
  long double f;
  if (!FLogFreq) {
    f = BinFrequency(Bin + 0.5L);
  } else {
    f = Bin > 1 ? BinFrequency(Bin) : BinFrequency(Bin + 0.25L);
  }
  if (f >= 200) f += 10;
  return Trim(Format("%7.1f Hz", {f}));
}

void TZelSpectrum::PaintPeakText() {
  // A highest bar of five rows or less gets no label.
  if (!FDisplayPeak || GetComponentState().Contains(csDesigning) || FMaxHeight <= 5) return;
  TCanvas* c = GetCanvas();
  if (!c->HandleAllocated()) return;
  const std::string text = PeakText(FMaxBin);
  c->GetFont()->SetName("MS Sans Serif");
  c->GetFont()->SetSize(8);
  c->GetFont()->SetStyle(TFontStyles{fsBold});
  c->GetFont()->SetColor(clWhite);
  c->GetBrush()->SetStyle(bsClear);
  const int32_t tw = c->TextWidth(text), th = c->TextHeight(text);
  // Shifted left near the right edge so the text stays whole; it sits just above the highest bar,
  // but never above the drawing area.
  const int32_t x = std::max(0, std::min(FMaxColumn, FCols - tw));
  const int32_t y = std::max(0, FHeight - FMaxHeight - FLineOffset - th);
  c->TextOut(FDrawRect.left + x, FDrawRect.top + y, text);
}

// ---- Scales --------------------------------------------------------------------------
std::vector<std::string> TZelSpectrum::AmpScaleLabels(bool Right) const {
  int32_t n = FLogAmp ? 6 : 10;
  while ((long double)FHeight / n < 10 && n > 1) --n;
  std::vector<std::string> labels;
  const long double s = FVertical;
  for (int32_t r = 0; r <= n; ++r) {
    if (FLogAmp) {
      // Spreads 60 dB over the divisions: six give steps of 10 dB, four give steps of 15.
      labels.push_back(Format(Right ? "%2.d" : "%d", {int32_t(Round(-10.0L * r * 6 / n))}));
    } else {
      // A scale under 10 hundredths needs a third decimal, or neighbouring labels would look
      // alike.
      labels.push_back(Format(s <= 0.095L ? "%5.3f" : "%4.2f", {r * s / n}));
    }
  }
  return labels;
}

std::vector<std::string> TZelSpectrum::FreqScaleLabels() const {
  int32_t d = 32;
  while ((long double)FCols / d < 10 && d > 1) d /= 2;
  const long double fs = FSampleRate, n = FFFTLength, start = FStart, zoom = FZoom;
  std::vector<std::string> labels;
  for (int32_t r = 0; r <= d; ++r) {
    // On the log axis each division multiplies the frequency by the same factor, on the linear one
    // it adds the same amount: from 0 Hz at 44100 and zoom 1, the fourth of eight divisions reads
    // 11025. InfoText uses the same formulas.
    const long double f = FLogFreq ? start * std::exp(r * std::log(n / 2) / (d * zoom))
                                   : start + r * (fs / 2 - start) / d / zoom;
    labels.push_back(Format("%.0f", {std::max(0.0L, f)}));
  }
  return labels;
}

void TZelSpectrum::PaintScales() {
  TCanvas* c = GetCanvas();
  const int32_t w = GetWidth(), hAll = GetHeight(), bevel = BevelExtent();
  const int32_t freqTop = hAll - (FDrawFreqScale ? kFreqScaleHeight : 0);
  // The scales lie outside the bevel and take the parent's colour, so they look like part of the
  // form.
  TColor back = GetParent() ? GetParent()->GetColor() : clBtnFace;
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(back);
  if (FDrawAmpScale) {
    c->FillRect(TRect{0, 0, kAmpScaleWidth, hAll});
    c->FillRect(TRect{w - kAmpScaleWidth, 0, w, hAll});
  }
  if (FDrawFreqScale) c->FillRect(TRect{0, freqTop, w, hAll});
  c->GetFont()->SetColor(FColors[6]);
  c->GetBrush()->SetStyle(bsClear);
  c->GetPen()->SetColor(FColors[7]);
  const int32_t h = FHeight;
  if (FDrawAmpScale) {
    const std::vector<std::string> left = AmpScaleLabels(false), right = AmpScaleLabels(true);
    const int32_t n = int32_t(left.size()) - 1;
    const long double s = FVertical;
    for (int32_t r = 0; r <= n; ++r) {
      // The same rows as in PaintGrid, moved down by the bevel because this draws on the control
      // and not in the canvas.
      const int32_t row = FLogAmp ? bevel + int32_t(Trunc((long double)(h - 1) * r / n))
                                  : bevel + h - int32_t(Trunc(r * s * 32760 / n / (s * 32768 / h))) - 1;
      // Left picture at x = -3, right one at Width - 29.
      c->MoveTo(-3 + 31, row);
      c->LineTo(-3 + 27, row);
      c->MoveTo(w - 29, row);
      c->LineTo(w - 29 + 4, row);
      DrawRotatedText(c, -3 + 27, row, 1, 10, "ARIAL", left[r]);
      DrawRotatedText(c, w - 29 + 6, row, 0, 10, "ARIAL", right[r]);
    }
  }
  if (FDrawFreqScale) {
    const std::vector<std::string> labels = FreqScaleLabels();
    const int32_t d = int32_t(labels.size()) - 1;
    const int32_t left = FDrawRect.left - bevel, top = FDrawRect.bottom + bevel + 3;
    for (int32_t r = 0; r <= d; ++r) {
      const int32_t x = left + bevel + int32_t(Round((long double)(FCols - 1) * r / d));
      c->MoveTo(x, top);
      c->LineTo(x, top + 4);
      DrawRotatedText(c, x + 10, top + 6, 2, 10, "ARIAL", labels[r]);
    }
  }
  if (FDrawAmpScale && FDrawFreqScale) {
    const std::string unit = FLogAmp ? "db" : "V";
    DrawRotatedText(c, FLogAmp ? 23 : 16, hAll - 32, 1, 10, "ARIAL", unit);
    DrawRotatedText(c, w - 20, hAll - 32, 1, 10, "ARIAL", unit);
    DrawRotatedText(c, w - 30, hAll - 20, 0, 10, "ARIAL", "Hz");
  }
}

void TZelSpectrum::Paint() {
  PaintScales();
  TRect area{0, 0, GetWidth(), GetHeight()};
  if (FDrawAmpScale) {
    area.left += kAmpScaleWidth;
    area.right -= kAmpScaleWidth;
  }
  if (FDrawFreqScale) area.bottom -= kFreqScaleHeight;
  TRect inner;
  FBevel->Paint(GetCanvas(), area, inner, true);
  // Mode 1 draws the background anew, so a scrolling display starts over on a repaint.
  PaintFrame(1);
}

// ---- Info box -----------------------------------------------------------------------
std::string TZelSpectrum::InfoText(int32_t X, int32_t Y) const {
  const long double fs = FSampleRate, n = FFFTLength, start = FStart, zoom = FZoom;
  // The last column and row are one less than the size, and at least 1 to avoid dividing by zero.
  const long double cols = std::max(FCols - 1, 1), h = std::max(FHeight - 1, 1);
  long double f = FLogFreq ? start * std::pow(2.0L, X * std::log2(n / 2) / (cols * zoom))
                           : start + X * (fs / 2 - start) / cols / zoom;
  std::string text = Format("%2.3f KHz", {std::max(0.0L, f) / 1000});
  if (FKind == skScroll) return text;
  // The top row is 0 dB and the bottom one -60, so half way down reads -30.
  if (FLogAmp) return text + Format(" %2.1f dB", {-10 * (6 / h * Y)});
  // Counted from the bottom: at scale 1 and height 101, row 50 reads 0.50 V.
  const long double v = FVertical * (FHeight - Y - 1) / h;
  return text + Format(GetVerticalScale() < 10 ? " %5.3f V" : " %4.2f V", {v});
}

void TZelSpectrum::RestoreInfoBackground() {
  // Empty means that no box is in the canvas, so this can be called at any time.
  if (FInfoBackground.empty()) return;
  TZelDIBCanvas* dib = FDIBCanvas.get();
  uint8_t* bits = dib->GetDIBBits();
  const int32_t bytes = dib->GetBitsPerPixel() / 8;
  const size_t stride = ((size_t(dib->GetWidth()) * bytes * 8 + 31) / 32) * 4;
  const size_t span = size_t(FInfoRect.right - FInfoRect.left) * bytes;
  // GDI may still hold back drawing calls; they must land in the bitmap before its memory is
  // written directly.
  GdiFlush();
  if (bits) {
    for (int32_t y = FInfoRect.top; y < FInfoRect.bottom; ++y)
      std::memcpy(bits + size_t(dib->GetHeight() - 1 - y) * stride + size_t(FInfoRect.left) * bytes,
                  FInfoBackground.data() + size_t(y - FInfoRect.top) * span, span);
  }
  FInfoBackground.clear();
}

void TZelSpectrum::ShowInfoBox(int X, int Y) {
  TZelDIBCanvas* dib = FDIBCanvas.get();
  const int32_t px = std::clamp<int32_t>(X - FDrawRect.left, 0, FCols - 1);
  const int32_t py = std::clamp<int32_t>(Y - FDrawRect.top, 0, FHeight - 1);
  const std::string text = InfoText(px, py);
  dib->NeedDIB();
  dib->BeginDraw();
  try {
    // The old box has to go before the new background is saved, or its pixels would be saved as
    // part of the picture and stay behind.
    RestoreInfoBackground();
    HDC dc = dib->GetHandle();
    dib->GetFont()->SetName("MS Sans Serif");
    dib->GetFont()->SetSize(8);
    dib->GetFont()->SetColor(TColor(GetSysColor(COLOR_INFOTEXT)));
    const int32_t tw = dib->TextWidth(text), th = dib->TextHeight(text);
    // Never larger than the picture, so that the copy of the pixels below stays within the bitmap.
    const int32_t bw = std::min(tw + 4, FCols), bh = std::min(th + 2, FHeight);
    int32_t bx = px, by = py + 15;
    // The box sits 15 rows below the cursor and, where that doesn't fit, 25 above it: at height
    // 100 with a box of 15 rows, a cursor at 90 moves it from 105 to 65.
    if (by + bh > FHeight) by -= 40;
    if (bx + bw > FCols) bx = FCols - bw;
    by = std::clamp(by, 0, FHeight - bh);
    bx = std::max(bx, 0);
    // What lies under the box as drawn, to be put back before the next one.
    FInfoRect = TRect{bx, by, bx + bw, by + bh};
    const int32_t bytes = dib->GetBitsPerPixel() / 8;
    const size_t stride = ((size_t(FCols) * bytes * 8 + 31) / 32) * 4;
    const size_t span = size_t(bw) * bytes;
    FInfoBackground.resize(span * size_t(bh));
    for (int32_t y = by; y < by + bh; ++y)
      std::memcpy(FInfoBackground.data() + size_t(y - by) * span,
                  dib->GetDIBBits() + size_t(FHeight - 1 - y) * stride + size_t(bx) * bytes, span);
    dib->GetBrush()->SetStyle(bsSolid);
    dib->GetBrush()->SetColor(clWhite);
    dib->GetPen()->SetColor(clBlack);
    dib->GetPen()->SetStyle(psSolid);
    dib->Rectangle(FInfoRect.left, FInfoRect.top, FInfoRect.right, FInfoRect.bottom);
    dib->GetBrush()->SetStyle(bsClear);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    dib->TextOut(bx + (bw - tw) / 2, by + (bh - th) / 2, text);
    GdiFlush();
  } catch (...) {
    dib->EndDraw();
    throw;
  }
  dib->EndDraw();
  // Copies the canvas without rendering, so the frozen picture and the box just drawn both remain.
  DrawDirect(0, [this](void*, int32_t) {
    FDIBCanvas->BeginDraw();
    FDIBCanvas->CopyToDC(GetCanvas()->GetHandle(), FDrawRect, 0, 0);
    FDIBCanvas->EndDraw();
    PaintPeakText();
  }, nullptr);
}

// Undoes what MouseDown and ShowInfoBox did: the pixels under the box, the cursor clip and the
// hint. Clearing FInfoOpen then lets frames and peak ticks through again.
void TZelSpectrum::CloseInfo() {
  FDIBCanvas->BeginDraw();
  RestoreInfoBackground();
  FDIBCanvas->EndDraw();
  FInfoBackground.shrink_to_fit();
  ClipCursor(nullptr);
  SetShowHint(FSavedShowHint);
  FInfoOpen = false;
  DrawDirect(0, [this](void*, int32_t) {
    FDIBCanvas->BeginDraw();
    FDIBCanvas->CopyToDC(GetCanvas()->GetHandle(), FDrawRect, 0, 0);
    FDIBCanvas->EndDraw();
  }, nullptr);
}

void TZelSpectrum::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !FShowInfo || !GetEnabled() || GetComponentState().Contains(csDesigning)) return;
  // ClipCursor wants screen coordinates. Holding the cursor inside the drawing area keeps the box
  // readings within the scales.
  const TPoint tl = ClientToScreen(TPoint{FDrawRect.left, FDrawRect.top});
  const RECT clip{tl.x, tl.y, tl.x + FCols, tl.y + FHeight};
  ClipCursor(&clip);
  FInfoOpen = true;
  // Saved before it is switched off, as CloseInfo puts this value back.
  FSavedShowHint = GetShowHint();
  SetShowHint(false);
  ShowInfoBox(X, Y);
}

void TZelSpectrum::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  if (FInfoOpen) ShowInfoBox(X, Y);
}

void TZelSpectrum::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  // The release of any button closes the box, not just the left one.
  if (FInfoOpen) CloseInfo();
}

// ---- Value files ----------------------------------------------------------------------
void TZelSpectrum::SaveValuesToFile(const std::string& FileName) {
  std::string text;
  // Writes the n / 2 bins of the present length, one number per line, in whatever unit the current
  // mode keeps in FValues.
  for (int32_t k = 0; k < FFFTLength / 2; ++k) text += IntToStr(FValues[k]) + "\r\n";
  HANDLE f = CreateFileA(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) throw EInOutError(SysErrorMessage(GetLastError()));
  DWORD written = 0;
  const BOOL ok = WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr);
  // Read before CloseHandle, which could replace the error code.
  const DWORD error = GetLastError();
  CloseHandle(f);
  if (!ok || written != text.size()) throw EInOutError(SysErrorMessage(error));
}

void TZelSpectrum::LoadValuesFromFile(const std::string& FileName) {
  HANDLE f = CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) throw EInOutError(SysErrorMessage(GetLastError()));
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  BOOL ok;
  while ((ok = ReadFile(f, buffer, sizeof buffer, &got, nullptr)) && got > 0) text.append(buffer, got);
  const DWORD error = GetLastError();
  CloseHandle(f);
  if (!ok) throw EInOutError(SysErrorMessage(error));
  // Every line is read before any value changes; lines beyond the array are ignored.
  std::vector<int32_t> values;
  size_t at = 0;
  while (at < text.size() && values.size() < size_t(ZelSpectrumValues)) {
    // The last line may lack its line feed. A line feed at the very end starts no further line,
    // because the loop then stops.
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    values.push_back(StrToInt(line));
    at = end + 1;
  }
  // A shorter file leaves the remaining values as they were. Nothing is repainted here.
  std::copy(values.begin(), values.end(), FValues.get());
}

// ---- Published ------------------------------------------------------------------------
std::vector<TPropInfo> TZelSpectrum::PublishedProps() {
  using S = TZelSpectrum;
  // The names are the ones stored forms carry, so spellings such as InactiveDoted have to stay as
  // they are.
  auto props = ControlProps({"Align", "Color", "Cursor", "ParentColor", "ParentShowHint", "PopupMenu", "ShowHint",
                             "Visible", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
  const TIdentMap* colors = &ColorIdents();
  props.push_back(published::Object<S>("Bevel", &S::GetBevel, &S::SetBevel));
  props.push_back(published::Bool<S>("Enabled", &S::GetEnabled, &S::SetEnabled));
  props.push_back(published::Int<S>("FFTLength", &S::GetFFTLength, &S::SetFFTLength));
  props.push_back(published::Enum<S>("Window", &S::GetWindow, &S::SetWindow, ZelFFTWindowType));
  props.push_back(published::Int<S>("SampleRate", &S::GetSampleRate, &S::SetSampleRate));
  props.push_back(published::Enum<S>("BitLength", &S::GetBitLength, &S::SetBitLength, ZelBitsType));
  props.push_back(published::Enum<S>("Mode", &S::GetMode, &S::SetMode, ZelModeType));
  props.push_back(published::Enum<S>("Channel", &S::GetChannel, &S::SetChannel, ZelChannelType));
  props.push_back(published::Enum<S>("Gain", &S::GetGain, &S::SetGain, ZelSpectrumGainType));
  props.push_back(published::Int<S>("RefFreq", &S::GetRefFreq, &S::SetRefFreq));
  props.push_back(published::Bool<S>("LogFreq", &S::GetLogFreq, &S::SetLogFreq));
  props.push_back(published::Bool<S>("LogAmp", &S::GetLogAmp, &S::SetLogAmp));
  props.push_back(published::Int<S>("VerticalScale", &S::GetVerticalScale, &S::SetVerticalScale));
  props.push_back(published::Int<S>("FrequencyScale", &S::GetFrequencyScale, &S::SetFrequencyScale));
  props.push_back(published::Enum<S>("DecayMode", &S::GetDecayMode, &S::SetDecayMode, ZelDecayModeType));
  props.push_back(published::Int<S>("Decay", &S::GetDecay, &S::SetDecay));
  props.push_back(published::Int<S>("NumPeaks", &S::GetNumPeaks, &S::SetNumPeaks));
  props.push_back(published::Int<S>("PeakDelay", &S::GetPeakDelay, &S::SetPeakDelay));
  props.push_back(published::Int<S>("PeakSpeed", &S::GetPeakSpeed, &S::SetPeakSpeed));
  props.push_back(published::Enum<S>("Kind", &S::GetKind, &S::SetKind, ZelSpectrumKindType));
  // The index is fixed at compile time, so that ten colours in one array can each appear as a
  // property of their own.
  props.push_back(published::Int<S>("Bar1Color", &S::GetIndexedColor<0>, &S::SetIndexedColor<0>, colors));
  props.push_back(published::Int<S>("Bar2Color", &S::GetIndexedColor<1>, &S::SetIndexedColor<1>, colors));
  props.push_back(published::Int<S>("Bar3Color", &S::GetIndexedColor<2>, &S::SetIndexedColor<2>, colors));
  props.push_back(published::Int<S>("Inactive1Color", &S::GetIndexedColor<3>, &S::SetIndexedColor<3>, colors));
  props.push_back(published::Int<S>("Inactive2Color", &S::GetIndexedColor<4>, &S::SetIndexedColor<4>, colors));
  props.push_back(published::Int<S>("Inactive3Color", &S::GetIndexedColor<5>, &S::SetIndexedColor<5>, colors));
  props.push_back(published::Int<S>("ScaleTextColor", &S::GetIndexedColor<6>, &S::SetIndexedColor<6>, colors));
  props.push_back(published::Int<S>("ScaleLineColor", &S::GetIndexedColor<7>, &S::SetIndexedColor<7>, colors));
  props.push_back(published::Int<S>("GridColor", &S::GetIndexedColor<8>, &S::SetIndexedColor<8>, colors));
  props.push_back(published::Int<S>("Point1", &S::GetPoint1, &S::SetPoint1));
  props.push_back(published::Int<S>("Point2", &S::GetPoint2, &S::SetPoint2));
  props.push_back(published::Int<S>("Space", &S::GetSpace, &S::SetSpace));
  props.push_back(published::Int<S>("SpotSpace", &S::GetSpotSpace, &S::SetSpotSpace));
  props.push_back(published::Int<S>("SpotHeight", &S::GetSpotHeight, &S::SetSpotHeight));
  props.push_back(published::Bool<S>("DrawInactive", &S::GetDrawInactive, &S::SetDrawInactive));
  props.push_back(published::Bool<S>("InactiveDoted", &S::GetInactiveDoted, &S::SetInactiveDoted));
  props.push_back(published::Bool<S>("ActiveDoted", &S::GetActiveDoted, &S::SetActiveDoted));
  props.push_back(published::Bool<S>("DrawFreqScale", &S::GetDrawFreqScale, &S::SetDrawFreqScale));
  props.push_back(published::Bool<S>("DrawAmpScale", &S::GetDrawAmpScale, &S::SetDrawAmpScale));
  props.push_back(published::Bool<S>("DrawGrid", &S::GetDrawGrid, &S::SetDrawGrid));
  props.push_back(published::Bool<S>("DisplayPeak", &S::GetDisplayPeak, &S::SetDisplayPeak));
  props.push_back(published::Bool<S>("ShowInfo", &S::GetShowInfo, &S::SetShowInfo));
  props.push_back(published::Event<S>("OnPcmOverflow", &S::OnPcmOverflow));
  props.push_back(published::Event<S>("OnGainOverflow", &S::OnGainOverflow));
  props.push_back(published::Event<S>("OnNeedData", &S::OnNeedData));
  return props;
}

void RegisterZelSpectr() { RegisterClass<TZelSpectrum>(); }
