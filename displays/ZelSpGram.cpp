/*
 * Turns PCM frames into a scrolling or wrapping spectrogram, one pixel column per frame.
 * ProcessFrame has Analyse window and transform the samples into one palette value per frequency
 * bin, then DrawFrame lets DrawColumn spread the bins over the pixel rows and puts the column into
 * an 8-bit DIB and on the screen. UpdateMap prepares the table from rows to bins and must run
 * again whenever the sample rate, FFT length, zoom, base or row count changes. Analysis shares its
 * buffers and tables with the setters, so both work under DrawingLock. A reset or new layout sets
 * FResyncPending, which makes the next frame clear the chart instead of adding a column.
 */
#include "displays/ZelSpGram.h"

#include <malloc.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "classlib/Arith.h"
#include "classlib/SysUtils.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"

IMPLEMENT_CLASS_PROPS(TZelSpectrogram, TZelChart)

const TEnumType ZelSpectrogramGainType{"TZelSpectrogramGain", {"sgrNone", "sgr6db", "sgr12db"}};
const TEnumType ZelSpectrogramPaletteType{
    "TZelSpectrogramPalette",
    {"spHSV", "spThreshold", "spBlackWhite", "spWhiteBlack", "spBone", "spCopper", "spCool", "spHot"}};

namespace {

// A local static is built on first use, so the list exists before the first chart's base
// constructor receives it.
TZelChartList& SpectrogramList() {
  static TZelChartList list;
  return list;
}

// The strip kept for the scale on each side. The literal 29 and 32 in Paint have to stay in step
// with it.
constexpr int32_t kScaleWidth = 32;
// A transform of n real samples is read as n / 2 bins, so this bounds both FBinValues and the runs
// held in FEmboss.
constexpr int32_t kMaxBins = ZelSpGramMaxFFT / 2;
// The middle of the ramp: an embossed chart starts flat.
constexpr uint8_t kEmbossedClear = 123;

// Runs EndDraw when the drawing leaves, also by an exception.
class TDrawScope {
 public:
  explicit TDrawScope(TZelDIBCanvas* Canvas) : FCanvas(Canvas) { FCanvas->BeginDraw(); }
  ~TDrawScope() { FCanvas->EndDraw(); }
  // A copy would call EndDraw a second time for one BeginDraw.
  TDrawScope(const TDrawScope&) = delete;
  TDrawScope& operator=(const TDrawScope&) = delete;

 private:
  TZelDIBCanvas* FCanvas;
};

// Doubles until the next step would pass Value: 300 gives 256. Anything below 1 gives 1.
int32_t PowerOfTwoAtMost(int32_t Value) {
  int32_t p = 1;
  while (p * 2 <= Value) p *= 2;
  return p;
}

// A full-scale tone or DC transforms past 16 bits: it stays loud instead of wrapping.
int16_t Saturate16(int64_t Value) { return int16_t(std::clamp<int64_t>(Value, -32768, 32767)); }

// Cuts the fraction and then limits, so the ramps below may overshoot a little: 255.8 becomes 255
// and -2 becomes 0.
uint8_t Channel(long double Value) { return uint8_t(std::clamp<int64_t>(int64_t(std::trunc(Value)), 0, 255)); }

PALETTEENTRY Entry(long double R, long double G, long double B) {
  return PALETTEENTRY{Channel(R), Channel(G), Channel(B), 0};
}

// Runs from blue through cyan, green and yellow to red in four steps of 64. The ends of the steps
// meet: g 127 gives (0, 255, 2) and g 128 gives (2, 255, 0).
PALETTEENTRY HSVColor(int32_t g) {
  if (g < 64) return Entry(0, 4 * g, 255);
  if (g < 128) return Entry(0, 255, 254 - 4 * (g - 64));
  if (g < 192) return Entry(4 * (g - 128) + 2, 255, 0);
  return Entry(255, 252 - 4 * (g - 192), 0);
}

PALETTEENTRY PaletteColor(TZelSpectrogramPalette Kind, int32_t g) {
  const long double x = g;
  switch (Kind) {
    case spHSV: return HSVColor(g);
    // Quiet values go black, then the ramp joins the HSV colours at 16 with a visible edge.
    case spThreshold: return g < 16 ? Entry(0, 0, 0) : HSVColor(g);
    case spBlackWhite: return Entry(x, x, x);
    case spWhiteBlack: return Entry(255 - x, 255 - x, 255 - x);
    case spBone:
      if (g < 96) return Entry(0.88889L * x, 0.88889L * x, 1.2L * x);
      // The offsets keep the channels close to continuous where the slopes change: at 96 green is
      // 86.2 here, against 85.3 by the formula above.
      if (g < 192) return Entry(0.88889L * x, 1.2L * x - 29, 0.88889L * x + 29);
      return Entry(1.2L * x - 60, 0.88889L * x + 29, 0.88889L * x + 29);
    case spCopper:
      // Red reaches its limit at 208, as 1.23 * 208 is 255.8, and stays there.
      if (g < 208) return Entry(1.23L * x, 0.78L * x, 0.5L * x);
      return Entry(255, 0.78L * x, 0.5L * x);
    case spCool: return Entry(x, 255 - x, 255);
    case spHot:
      // Red, green and blue fill one after the other, each over its own part of the range, from
      // black to nearly white.
      if (g < 96) return Entry(2.66667L * x + 0.5L, 0, 0);
      if (g < 192) return Entry(255, 2.66667L * x - 254, 0);
      return Entry(255, 255, 4 * x - 766);
  }
  return Entry(0, 0, 0);
}

}  // namespace

std::vector<TPropInfo> TZelSpectrogram::PublishedProps() {
  using C = TZelSpectrogram;
  auto props = ControlProps({"Align", "Enabled", "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "DragMode",
                             "DragCursor", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                             "OnStartDrag", "OnDragOver", "OnDragDrop", "OnEndDrag"});
  props.push_back(published::Object<C>("Bevel", &C::GetBevel, &C::SetBevel));
  props.push_back(published::Enum<C>("BitLength", &C::GetBitLength, &C::SetBitLength, ZelBitsType));
  props.push_back(published::Enum<C>("Mode", &C::GetMode, &C::SetMode, ZelModeType));
  props.push_back(published::Enum<C>("Channel", &C::GetChannel, &C::SetChannel, ZelChannelType));
  props.push_back(published::Int<C>("SampleRate", &C::GetSampleRate, &C::SetSampleRate));
  props.push_back(published::Int<C>("FFTLength", &C::GetFFTLength, &C::SetFFTLength));
  props.push_back(published::Enum<C>("Window", &C::GetWindow, &C::SetWindow, ZelFFTWindowType));
  props.push_back(published::Enum<C>("Gain", &C::GetGain, &C::SetGain, ZelSpectrogramGainType));
  props.push_back(published::Bool<C>("LogAmp", &C::GetLogAmp, &C::SetLogAmp));
  props.push_back(published::Int<C>("AmplitudeScale", &C::GetAmplitudeScale, &C::SetAmplitudeScale));
  props.push_back(published::Int<C>("Sensitivy", &C::GetSensitivy, &C::SetSensitivy));
  props.push_back(published::Int<C>("FrequencyScale", &C::GetFrequencyScale, &C::SetFrequencyScale));
  props.push_back(published::Int<C>("FrequencyBase", &C::GetFrequencyBase, &C::SetFrequencyBase));
  props.push_back(published::Enum<C>("PaletteTyp", &C::GetPaletteTyp, &C::SetPaletteTyp, ZelSpectrogramPaletteType));
  props.push_back(published::Bool<C>("Embossed", &C::GetEmbossed, &C::SetEmbossed));
  props.push_back(published::Bool<C>("Scroll", &C::GetScroll, &C::SetScroll));
  props.push_back(published::Bool<C>("DrawScale", &C::GetDrawScale, &C::SetDrawScale));
  const TIdentMap* colors = &ColorIdents();
  props.push_back(published::Int<C>("ScaleTextColor", &C::GetScaleTextColor, &C::SetScaleTextColor, colors));
  props.push_back(published::Int<C>("ScaleLineColor", &C::GetScaleLineColor, &C::SetScaleLineColor, colors));
  props.push_back(published::Event<C>("OnPcmOverflow", &C::OnPcmOverflow));
  return props;
}

TZelSpectrogram::TZelSpectrogram(TComponent* AOwner)
    : TZelChart(AOwner, SpectrogramList()),
      FSamples(ZelSpGramMaxFFT, 0),
      FTransform(ZelSpGramMaxFFT, 0),
      FWindowTable(ZelSpGramMaxFFT, 0),
      FBinValues(kMaxBins, 0),
      FEmboss(kMaxBins, 0) {
  // The buffers are sized for the longest FFT, so changing the length later needs no new
  // allocation. This one comes from the aligned allocator and must go back through _aligned_free.
  FData = static_cast<float*>(_aligned_malloc(ZelSpGramMaxFFT * sizeof(float), 16));
  if (!FData) throw EOutOfMemory("Out of memory");
  SetColor(clBlack);
  SetParentColor(false);
  FMinBarWidth = 0;
  FDIBCanvas->SetPaletteRealize(true);
  NewFFT();
  UpdateFrameSize();
  ApplyPalette();
  SetBounds(GetLeft(), GetTop(), 194, 90);
  // Registration comes last, when the plan, palette and layout are in place. A chart being
  // designed registers later, in ChangeDesigning.
  if (!GetComponentState().Contains(csDesigning)) RegisterChart();
}

TZelSpectrogram::~TZelSpectrogram() {
  // The chart leaves the list before its sample buffer is freed.
  UnregisterChart();
  _aligned_free(FData);
}

// While this holds, UpdateMap and SetPaletteTyp put their work off, and Loaded makes up for it
// once the properties are read.
bool TZelSpectrogram::Loading() const {
  const auto state = GetComponentState();
  return state.Contains(csLoading) || state.Contains(csReading);
}

void TZelSpectrogram::Loaded() {
  inherited::Loaded();
  {
    // The lock ends with this block because ApplyPalette takes it again itself.
    TLockGuard guard(DrawingLock());
    UpdateMap();
  }
  ApplyPalette();
  DrawDirect(
      1, [this](void*, int32_t) { DrawFrame(GetCanvas()->GetHandle(), true); }, nullptr);
}

void TZelSpectrogram::ChangeDesigning(bool Value) {
  inherited::ChangeDesigning(Value);
  if (!Value) RegisterChart();
}

void TZelSpectrogram::CMEnabledChanged(TMessage& M) {
  inherited::CMEnabledChanged(M);
  Invalidate();
}

// ---- The frame interface ---------------------------------------------------------------

void TZelSpectrogram::ApplyWaveFormat(const WAVEFORMATEX* Format) {
  // The format is checked before any field changes, so a refused one leaves the chart as it was.
  if (!Format || !IsValidPCMFormat(Format)) throw EZelSpectrogramError(LoadResStr(62));
  {
    TLockGuard guard(DrawingLock());
    FBitLength = Format->wBitsPerSample == 8 ? b8Bit : b16Bit;
    FChannels = Format->nChannels;
    UpdateFrameSize();
  }
  // Called outside the lock, which it takes itself. It also rebuilds the row map for the new rate.
  SetSampleRate(int32_t(Format->nSamplesPerSec));
  Invalidate();
}

// Data must hold FFFTLength groups of FChannels samples in the current bit length. Frames are
// dropped, not queued, while the chart is disabled, hidden or showing its info.
void TZelSpectrogram::ProcessFrame(const void* Data) {
  if (!Data || !GetEnabled() || !GetVisible() || GetInfoActive()) return;
  {
    TLockGuard guard(DrawingLock());
    Analyse(Data);
  }
  DrawDirect(
      0, [this](void*, int32_t) { DrawFrame(GetCanvas()->GetHandle(), false); }, nullptr);
}

// Must run under DrawingLock, since the length, window table and plan may otherwise change
// halfway. It leaves unclamped palette indexes in FBinValues, which DrawColumn limits.
void TZelSpectrogram::Analyse(const void* Data) {
  const int32_t n = FFFTLength;
  const bool eight = FBitLength == b8Bit;
  const bool stereo = FChannels > 1;
  const bool averaged = stereo && FChannel == chBoth;
  // Mono data has channel 0 only, so a right or both setting falls back to it.
  const int32_t pick = stereo && FChannel == chRight ? 1 : 0;
  // Above these a value has reached full scale.
  const int32_t top = eight ? 254 : averaged ? 32765 : 32766;
  const int32_t stride = FChannels;
  auto sample = [&](int32_t i, int32_t c) -> int32_t {
    const size_t at = size_t(i) * stride + c;
    return eight ? int32_t(static_cast<const uint8_t*>(Data)[at]) : int32_t(static_cast<const int16_t*>(Data)[at]);
  };
  int32_t* x = FSamples.data();
  for (int32_t i = 0; i < n; ++i) {
    if (averaged) {
      const int32_t sum = sample(i, 0) + sample(i, 1);
      // Signed sums are divided, which rounds toward zero: -3 gives -1, where a shift would give
      // -2. The 8-bit sums are never negative.
      x[i] = eight ? sum >> 1 : sum / 2;
    } else {
      x[i] = sample(i, pick);
    }
    // Raised once for every sample over the limit, and from ProcessFrame with the drawing lock
    // held, so a handler should be short.
    if (x[i] > top && OnPcmOverflow) OnPcmOverflow(this);
  }

  // Pre-emphasis by differences; before the frame the history repeats its first sample
  // (the left one of an average). Products in 64 bits: a second difference reaches
  // 131070, times a window value of 32767.
  const int64_t divisor = eight ? 128 : 32768;
  const int64_t first = sample(0, averaged ? 0 : pick);
  const int32_t* w = FWindowTable.data();
  for (int32_t i = 0; i < n; ++i) {
    const int64_t s1 = i >= 1 ? x[i - 1] : first;
    const int64_t s2 = i >= 2 ? x[i - 2] : first;
    int64_t d;
    switch (FGain) {
      case sgr6db: d = x[i] - s1; break;
      case sgr12db: d = x[i] - 2 * s1 + s2; break;
      // Unsigned 8-bit samples rest at 128, which has to be removed here. In the two difference
      // cases it cancels out.
      default: d = eight ? x[i] - 128 : x[i]; break;
    }
    // The smaller 8-bit divisor lifts those samples to the 16-bit scale: a difference of 100 under
    // a window value of 32767 becomes 25599, while a 16-bit one stays at 99.
    FData[i] = float(d * w[i] / divisor);
  }
  // Transforms in place; the loops below read bin k as the pair at 2k and 2k + 1.
  DoRealFFT(FPlan.get(), FData, 1);
  const long double half = n / 2;
  for (int32_t i = 0; i < n; ++i) FTransform[i] = Saturate16(Trunc(FData[i] / half));

  const long double a = FAmplitudeScale * 0.01L;
  for (int32_t k = 0; k < n / 2; ++k) {
    const int64_t re = FTransform[2 * k], im = FTransform[2 * k + 1];
    // Two saturated parts of -32768 give 2147483648, one more than 32 bits can hold, hence the
    // 64-bit sum.
    const int64_t p = std::max<int64_t>(re * re + im * im, 0);
    int64_t v;
    // The floor of 1 keeps silence from taking the logarithm of zero. With AmplitudeScale 100 and
    // Sensitivy -90 the offsets cancel: a power of 10000 gives 184 here and 100 in the linear
    // case, stored as 194 and 110.
    if (FLogAmp) v = Trunc(std::log((long double)std::max<int64_t>(p, 1)) * (a * 20) - 180 - 2 * FSensitivy);
    else v = Trunc(std::sqrt((long double)p) * a - 90 - FSensitivy);
    FBinValues[k] = int32_t(10 + v);
  }
}

void TZelSpectrogram::ResetDisplay() {
  EndInfo();
  {
    TLockGuard guard(DrawingLock());
    FResyncPending = true;
    FSelStart = FSelEnd = FLocator = -1;
    // Writing starts one bar width left of the first column.
    FWritePos = -FBarWidth;
    FFilledColumns = 0;
  }
  DrawDirect(
      1, [this](void*, int32_t) { DrawFrame(GetCanvas()->GetHandle(), true); }, nullptr);
}

// ---- Properties ----------------------------------------------------------------------------

void TZelSpectrogram::UpdateFrameSize() { FFrameSize = BytesPerFrame() * FFFTLength; }

// FOrder is the base-2 logarithm of the length, 9 for 512. The window table depends on the length
// too, so it is rebuilt with the plan.
void TZelSpectrogram::NewFFT() {
  FOrder = 0;
  while ((1 << FOrder) < FFFTLength) ++FOrder;
  FPlan.reset(CreateFFT(FOrder));
  MakeWindowTable(FWindowTable.data(), FWindow, FOrder);
}

void TZelSpectrogram::SetBitLength(TZelBits Value) {
  {
    TLockGuard guard(DrawingLock());
    FBitLength = Value == b8Bit ? b8Bit : b16Bit;
    UpdateFrameSize();
  }
  Invalidate();
}

void TZelSpectrogram::SetMode(TZelMode Value) {
  {
    TLockGuard guard(DrawingLock());
    FChannels = Value == mMono ? 1 : Value == mStereo ? 2 : 4;
    UpdateFrameSize();
  }
  Invalidate();
}

void TZelSpectrogram::SetChannel(TZelChannel Value) {
  {
    TLockGuard guard(DrawingLock());
    FChannel = Value;
    UpdateFrameSize();
  }
  Invalidate();
}

void TZelSpectrogram::SetSampleRate(int32_t Value) {
  {
    TLockGuard guard(DrawingLock());
    // The lower limit also keeps the base range in UpdateMap valid: at 8000 its upper end is 8000
    // / 2 - 1000 = 3000.
    FSampleRate = std::clamp<int32_t>(Value, 8000, 100000);
    UpdateMap();
  }
  Invalidate();
}

void TZelSpectrogram::SetFFTLength(int32_t Value) {
  // Limiting first keeps the result within the buffers allocated by the constructor.
  Value = PowerOfTwoAtMost(std::clamp<int32_t>(Value, 8, ZelSpGramMaxFFT));
  {
    TLockGuard guard(DrawingLock());
    FFFTLength = Value;
    NewFFT();
    UpdateFrameSize();
    UpdateMap();
  }
  Invalidate();
}

// Nothing is repainted: the new window shows from the next analysed frame on.
void TZelSpectrogram::SetWindow(TZelFFTWindow Value) {
  TLockGuard guard(DrawingLock());
  FWindow = Value;
  MakeWindowTable(FWindowTable.data(), FWindow, FOrder);
}

// A percentage: Analyse multiplies it by 0.01. Columns already drawn keep their colours.
void TZelSpectrogram::SetAmplitudeScale(int32_t Value) { FAmplitudeScale = std::clamp<int32_t>(Value, 0, 1000); }

// The range makes the offset in the linear case run from 0 at -90 down to -81 at -9.
void TZelSpectrogram::SetSensitivy(int32_t Value) { FSensitivy = std::clamp<int32_t>(Value, -90, -9); }

void TZelSpectrogram::SetFrequencyScale(int32_t Value) {
  {
    TLockGuard guard(DrawingLock());
    FFrequencyScale = std::clamp<int32_t>(Value, 1, 16);
    UpdateMap();
  }
  Invalidate();
}

void TZelSpectrogram::SetFrequencyBase(int32_t Value) {
  {
    TLockGuard guard(DrawingLock());
    // The upper limit depends on the sample rate, so UpdateMap applies it. During loading it waits
    // until all properties are read.
    FFrequencyBase = std::max<int32_t>(Value, 0);
    UpdateMap();
  }
  Invalidate();
}

void TZelSpectrogram::SetPaletteTyp(TZelSpectrogramPalette Value) {
  FPaletteTyp = Value;
  if (!Loading()) ApplyPalette();
}

void TZelSpectrogram::SetEmbossed(bool Value) {
  {
    TLockGuard guard(DrawingLock());
    FEmbossed = Value;
  }
  Invalidate();
}

void TZelSpectrogram::SetScroll(bool Value) {
  {
    TLockGuard guard(DrawingLock());
    FScroll = Value;
  }
  Invalidate();
}

void TZelSpectrogram::SetDrawScale(bool Value) {
  FDrawScale = Value;
  // The two scale strips raise the smallest width and move the plot, so the layout must follow.
  ApplySizeChange();
  Invalidate();
}

void TZelSpectrogram::SetBitsPerPixel(int32_t Value) {
  // The columns are written as palette indexes of one byte per pixel, so no other depth would
  // work.
  if (Value != 8) throw EZelDIBError("Bitlength not supported yet");
  inherited::SetBitsPerPixel(Value);
}

std::vector<PALETTEENTRY> TZelSpectrogram::PaletteColors(TZelSpectrogramPalette Kind) {
  std::vector<PALETTEENTRY> colors;
  // Stretches the index range over the 256 steps of the ramp: the entry 118 past the first gets
  // 118 * 256 / 236 = 128.
  for (int32_t e = ZelSpGramFirstIndex; e <= ZelSpGramLastIndex; ++e)
    colors.push_back(PaletteColor(Kind, (e - ZelSpGramFirstIndex) * 256 / 236));
  return colors;
}

void TZelSpectrogram::ApplyPalette() {
  // LOGPALETTE declares a single entry, so the room for 256 is allocated by hand. The block starts
  // zeroed, which leaves entries outside the ramp black.
  std::vector<uint8_t> block(offsetof(LOGPALETTE, palPalEntry) + 256 * sizeof(PALETTEENTRY), 0);
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = 256;
  const std::vector<PALETTEENTRY> colors = PaletteColors(FPaletteTyp);
  for (size_t i = 0; i < colors.size(); ++i) palette->palPalEntry[ZelSpGramFirstIndex + i] = colors[i];
  {
    // A frame being drawn on another thread holds the canvas: the new DIB waits for it.
    TLockGuard guard(DrawingLock());
    FDIBCanvas->SetCustomPalette(palette);
  }
  Invalidate();
}

HPALETTE TZelSpectrogram::SaveUnderPalette() { return FDIBCanvas->GetPaletteHandle(); }

// ---- Layout -------------------------------------------------------------------------------

void TZelSpectrogram::ConstrainSize(int& Width, int& Height) const {
  // Leaves at least 5 by 5 pixels for the plot. With a bevel of 2 and the scales shown the
  // smallest size is 73 by 9.
  const int b = BevelExtent();
  Width = std::max(Width, 2 * b + 5 + (FDrawScale ? 2 * kScaleWidth : 0));
  Height = std::max(Height, 2 * b + 5);
}

void TZelSpectrogram::SetBounds(int Left, int Top, int Width, int Height) {
  ConstrainSize(Width, Height);
  inherited::SetBounds(Left, Top, Width, Height);
}

void TZelSpectrogram::ApplySizeChange() {
  int w = GetWidth(), h = GetHeight();
  ConstrainSize(w, h);
  // When the outer size stays the same, a new bevel or scale setting still moves the plot inside
  // it, so the layout is refreshed directly.
  if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
  else UpdateLayout();
}

void TZelSpectrogram::BevelChanged(TObject*) { ApplySizeChange(); }

TRect TZelSpectrogram::PlotArea() {
  TRect r{0, 0, GetWidth(), GetHeight()};
  if (FDrawScale) r.left += kScaleWidth, r.right -= kScaleWidth;
  const int32_t b = BevelExtent();
  // At 194 by 90 with scales and a bevel of 2 the plot runs from (34, 2) to (160, 88), 126 by 86
  // pixels.
  return TRect{r.left + b, r.top + b, r.right - b, r.bottom - b};
}

void TZelSpectrogram::LayoutChanged() {
  // The tables take the new row count first, because UpdateMap returns without working when their
  // size differs from FRows.
  FFirstBin.assign(size_t(FRows), 0);
  FEndBin.assign(size_t(FRows), 0);
  FColumn.assign(size_t(FRows), uint8_t(ZelSpGramFirstIndex));
  UpdateFrameSize();
  UpdateMap();
  FWritePos = -FBarWidth;
  FFilledColumns = 0;
  FResyncPending = true;
}

// Gives each row, counted from the bottom, its first bin and the end of its range. With 256 bins,
// no base and no zoom, 128 rows take two bins each, row 3 covering 6 and 7; with 512 rows two rows
// share a bin and the upper one is marked -1.
void TZelSpectrogram::UpdateMap() {
  if (Loading() || FFirstBin.size() != size_t(FRows)) return;
  const int32_t s = FFrequencyScale, bins = FFFTLength / 2;
  FFrequencyBase = std::clamp<int32_t>(FFrequencyBase, 0, FSampleRate / 2 - 1000);
  const float fb = float((long double)FFrequencyBase / FSampleRate * FFFTLength);
  auto firstBin = [&](int32_t r) {
    // The added 0.01 keeps a value that falls just short of a whole bin through rounding from
    // dropping to the bin below.
    const long double b = std::floor(fb + 0.01L + (long double)r / FRows * (bins - (long double)fb * s) / s);
    return int32_t(std::clamp<long double>(b, 0, bins - 1));
  };
  for (int32_t r = 0; r < FRows; ++r) FFirstBin[r] = firstBin(r);
  for (int32_t r = 0; r < FRows; ++r) {
    FEndBin[r] = r + 1 < FRows ? FFirstBin[r + 1] : firstBin(FRows);
    // An end of 0 marks a row with a single bin, for which DrawColumn's search loop does not run.
    if (FEndBin[r] <= FFirstBin[r] + 1) FEndBin[r] = 0;
  }
  // Walking down, the row below still holds its own first bin.
  for (int32_t r = FRows - 1; r >= 1; --r) {
    // Three rows on bin 4 become 4, -1, -1. Walking up, the third would be compared with the -1
    // already written and would stay a start of its own.
    if (FFirstBin[r] == FFirstBin[r - 1]) {
      FFirstBin[r] = -1;
      FEndBin[r] = 0;
    }
  }
  // One division per kHz, multiplied by the zoom, then halved until each has at least 10 rows:
  // 44100 Hz on 86 rows goes from 22 to 11 to 5.
  FDivisions = int32_t(std::trunc((long double)FSampleRate / 2 / 1000 * s));
  FDivisions = std::max(FDivisions, 1);
  while (FDivisions > 1 && FRows / FDivisions < 10) FDivisions /= 2;
}

// ---- Drawing --------------------------------------------------------------------------------

std::vector<uint8_t> TZelSpectrogram::GetLastColumn() const {
  TLockGuard guard(DrawingLock());
  // FColumn starts with the top row, so the reversed copy starts with the lowest frequency.
  // Copying under the lock keeps a frame from changing it meanwhile.
  return std::vector<uint8_t>(FColumn.rbegin(), FColumn.rend());
}

// Rows marked -1 extend the run that began below them, and each run is written in one colour when
// the next begins. First bins of 5, -1 and 6 make one run of rows 0 and 1 and another of row 2.
void TZelSpectrogram::DrawColumn() {
  const int32_t rows = FRows;
  if (FColumn.size() != size_t(rows)) return;
  size_t slot = 0;
  int32_t below = ZelSpGramFirstIndex;  // the raw value of the run below
  auto close = [&](int32_t From, int32_t To, int32_t Value) {
    int64_t a = Value;
    if (FEmbossed) {
      // The run against the run below it in the column before.
      assert(slot < FEmboss.size());
      const int32_t t = FEmboss[slot];
      // Each run keeps its own slot, holding the value below it for the next column. An old value
      // of 60 against a new one of 40 gives 60 + 118 - 40 = 138, and equal values give 118.
      FEmboss[slot] = below;
      ++slot;
      a = int64_t(t) + 118 - Value;
    }
    below = Value;
    const uint8_t index = uint8_t(std::clamp<int64_t>(a, ZelSpGramFirstIndex, ZelSpGramLastIndex));
    for (int32_t r = From; r <= To; ++r) FColumn[size_t(rows - 1 - r)] = index;
  };
  int32_t start = 0, value = 0;
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t first = FFirstBin[r];
    if (first < 0 && r > 0) continue;
    if (r > 0) close(start, r - 1, value);
    start = r;
    const int32_t b0 = std::max(first, 0), end = FEndBin[r];
    value = FBinValues[b0];
    // The loudest bin stands for the row, so a narrow tone is not lost when many bins share one
    // row.
    for (int32_t k = b0 + 1; k < end && k < kMaxBins; ++k) value = std::max(value, FBinValues[k]);
  }
  // No further row closes the topmost run, so it is written here.
  close(start, rows - 1, value);
  // In scroll mode the write position can come to rest just past the last column, and the limit
  // keeps new data in that column.
  DIBCopyColumn(0, rows, std::min(FWritePos, FColumns - 1), FColumn.data());
}

// Works in three steps: update the DIB, bring it to the screen, then move the write position. A
// full or resynchronising call clears the chart and adds no column.
void TZelSpectrogram::DrawFrame(HDC DC, bool Full) {
  TDrawScope scope(FDIBCanvas.get());
  const bool resync = FResyncPending;
  if (Full || resync) {
    FDIBCanvas->SetDrawPixel(FEmbossed ? kEmbossedClear : ZelSpGramFirstIndex);
    DIBClear();
    RestartChart(resync && !Full);
  } else {
    DrawColumn();
  }
  const bool chartFull = FScroll && FFilledColumns >= FColumns;
  // An accelerated frame copies just its new column to the screen. The other cases compose bar,
  // selection and locator in the DIB and copy the whole plot.
  if (!Full && !resync && FAccelerate) {
    BlitColumn(DC, std::min(FWritePos, FColumns - 1));
  } else {
    if (FBarWidth > 0 && !chartFull) DrawBarInCanvas();
    DrawSelectionBand();
    DrawSelectionFrame();
    DrawLocator();
    BlitPlot(DC);
    FResyncPending = false;
  }
  // No bar at all when it has no width: the on-screen line would cover the newest column.
  const bool bar = FAccelerate && FBarWidth > 0;
  if (FScroll) {
    // Until the plot is filled the position moves right. After that it stays, and the picture
    // moves one column left to make room for the next one.
    if (FFilledColumns < FColumns) {
      if (bar) DrawBarOnScreen(DC);
      ++FWritePos;
      ++FFilledColumns;
    } else if (FAccelerate) {
      ScrollScreen(DC);
    } else {
      DIBCopyBlock(0, 1, FRows, FColumns - 1, 0, 0, FDIBCanvas->GetDIBBits());
    }
  } else {
    if (bar) DrawBarOnScreen(DC);
    // Without scrolling the writing wraps to the first column and overwrites the oldest data.
    if (++FWritePos >= FColumns) FWritePos = 0;
    if (++FFilledColumns >= FColumns) FFilledColumns = 0;
  }
}

// ---- Painting and scales ----------------------------------------------------------------------

void TZelSpectrogram::Paint() {
  TCanvas* canvas = GetCanvas();
  const int32_t w = GetWidth(), h = GetHeight();
  if (FDrawScale) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(GetParent() ? GetParent()->GetColor() : GetColor());
    // Fills the three-pixel gap between each side scale and the framed plot.
    canvas->FillRect(TRect{29, 0, 32, h});
    canvas->FillRect(TRect{w - 32, 0, w - 29, h});
  }
  const int32_t b = BevelExtent();
  if (b > 0) {
    TRect inner;
    FBevel->Paint(canvas, TRect{FPlot.left - b, FPlot.top - b, FPlot.left + FColumns + b, FPlot.top + FRows + b}, inner,
                  true);
  }
  if (FDrawScale) PaintScales();
  // Comes after the bevel and scales and redraws the whole plot, not one column.
  DrawFrame(canvas->GetHandle(), true);
}

std::vector<TZelScaleLabel> TZelSpectrogram::ScaleLabels(bool Left) const {
  std::vector<TZelScaleLabel> labels;
  const int32_t b = BevelExtent(), h = GetHeight(), n = FDivisions, s = FFrequencyScale;
  // The kHz between two labels, from the base up to half the sample rate divided by the zoom. At
  // 44100 Hz with 5 divisions and no base or zoom it is 4.41.
  const long double step = ((long double)FSampleRate / 2 - (long double)s * FFrequencyBase) / n / s / 1000;
  const long double base = FFrequencyBase / 1000.0L;
  const bool fraction = FFrequencyBase > 0 || s > 1;
  for (int32_t k = 0; k <= n; ++k) {
    // Counts up from the plot's bottom row: with height 90, bevel 2 and 86 rows the first label is
    // at 87 and the last at 2. PaintScales repeats this formula so that ticks and labels line up.
    const int32_t row = h - b - int32_t(int64_t(FRows - 1) * k / n) - 1;
    const long double f = k * step + base;
    // Whole numbers serve while the scale starts at 0 without zoom. The 0.05 taken off makes 16.54
    // read 16 instead of 17.
    const std::string text = fraction ? Format("%4.2f", {f}) : IntToStr(Round(f - 0.05L));
    labels.push_back({Left ? 26 : 6, row, Left ? 1 : 0, text});
  }
  labels.push_back({Left ? 2 : 13, h - 5, 0, "KHz"});
  return labels;
}

void TZelSpectrogram::PaintScales() {
  const int32_t b = BevelExtent(), h = GetHeight(), n = FDivisions;
  std::vector<int32_t> ticks;
  for (int32_t k = 0; k <= n; ++k) ticks.push_back(h - b - int32_t(int64_t(FRows - 1) * k / n) - 1);
  PaintSideScales(h, ticks, FScaleLineColor, FScaleTextColor, [this](bool Left) { return ScaleLabels(Left); });
}

// ---- Points ----------------------------------------------------------------------------------

float TZelSpectrogram::FrequencyAt(TPoint P) const {
  // A point outside the plot gives 0, which InfoText shows as a frequency of zero.
  if (P.x < FPlot.left || P.x >= FPlot.left + FColumns || P.y < FPlot.top || P.y >= FPlot.top + FRows) return 0;
  const long double s = FFrequencyScale;
  // Linear in the row, not in the bins: the bottom row gives the base, the top row half the sample
  // rate divided by the zoom, so 11025 at 44100 Hz and zoom 2.
  return float(FFrequencyBase +
               ((long double)FSampleRate / 2 - s * FFrequencyBase) * (FRows + FPlot.top - P.y - 1) / (FRows - 1) / s);
}

std::string TZelSpectrogram::InfoText(TPoint P) { return Format("%2.3f KHz", {FrequencyAt(P) / 1000.0L}); }

void RegisterZelSpGram() { RegisterClass<TZelSpectrogram>(); }
