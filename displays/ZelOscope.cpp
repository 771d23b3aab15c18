/*
 * Turns frames of PCM data into a waveform on a DIB canvas and copies it to the control, with
 * optional scales, grid and colour effects. ProcessFrame reduces an accepted frame to 16-bit
 * values in FSamples under the drawing lock; DrawFrame then maps them to rows through ValueToY and
 * paints either the whole snapshot or, when scrolling, one more column. Format, zoom, FFT length
 * and plot width together set FFrameSize, the byte count a frame is expected to have, so a change
 * to one of them has to reach UpdateFrameSize. Paint adds the bevel and scales and ends in the
 * same DrawFrame, as a full redraw.
 */
#include "displays/ZelOscope.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "classlib/Arith.h"
#include "classlib/SysUtils.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWaveIO.h"

IMPLEMENT_CLASS_PROPS(TZelOscope, TZelChart)

const TEnumType ZelOscopeKindType{"TZelOscopeKind", {"okDots", "okConLines", "okVertLines", "okMirLines", "okSpikes"}};
// The names stand in the order of the enumerators in the header, and the two lists have to stay in
// step.
const TEnumType ZelOscopeEffectType{"TZelOscopeEffect", {"efNone", "efPeak", "efSplit"}};

namespace {

// One list shared by the oscilloscopes and handed to the base class; as a function static it
// exists from the first call on, whatever the order of static initialisation.
TZelChartList& OscopeList() {
  static TZelChartList list;
  return list;
}

// The width applies to each side, so switching the amplitude scale on takes 64 pixels from the
// plot; the time scale takes its height once, at the bottom.
constexpr int32_t kAmpScaleWidth = 32;
constexpr int32_t kTimeScaleHeight = 40;

// Runs EndDraw when the drawing leaves, also by an exception from a handler.
class TDrawScope {
 public:
  explicit TDrawScope(TZelDIBCanvas* Canvas) : FCanvas(Canvas) { FCanvas->BeginDraw(); }
  ~TDrawScope() { FCanvas->EndDraw(); }
  TDrawScope(const TDrawScope&) = delete;
  TDrawScope& operator=(const TDrawScope&) = delete;

 private:
  TZelDIBCanvas* FCanvas;
};

// 8-bit PCM is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
// 32512.
int16_t Sample8(uint8_t S) { return int16_t((int32_t(S) - 128) * 256); }

// Builds the little-endian value byte by byte, so P needs no alignment; the bytes FF FF give 65535
// and, as a signed value, -1.
int16_t ReadSample(const uint8_t* P, bool Wide) {
  if (!Wide) return Sample8(*P);
  return int16_t(uint16_t(P[0] | (P[1] << 8)));
}

}  // namespace

std::vector<TPropInfo> TZelOscope::PublishedProps() {
  using C = TZelOscope;
  auto props = ControlProps({"Align", "Color", "Enabled", "ParentColor", "ParentShowHint", "PopupMenu", "ShowHint",
                             "Visible", "DragMode", "DragCursor", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove",
                             "OnMouseUp", "OnStartDrag", "OnDragOver", "OnDragDrop", "OnEndDrag"});
  props.push_back(published::Object<C>("Bevel", &C::GetBevel, &C::SetBevel));
  props.push_back(published::Enum<C>("Kind", &C::GetKind, &C::SetKind, ZelOscopeKindType));
  props.push_back(published::Enum<C>("Effect", &C::GetEffect, &C::SetEffect, ZelOscopeEffectType));
  props.push_back(published::Enum<C>("BitLength", &C::GetBitLength, &C::SetBitLength, ZelBitsType));
  props.push_back(published::Enum<C>("Mode", &C::GetMode, &C::SetMode, ZelModeType));
  props.push_back(published::Enum<C>("Channel", &C::GetChannel, &C::SetChannel, ZelChannelType));
  props.push_back(published::Int<C>("SampleRate", &C::GetSampleRate, &C::SetSampleRate));
  props.push_back(published::Int<C>("Zoom", &C::GetZoom, &C::SetZoom));
  props.push_back(published::Int<C>("Steps", &C::GetSteps, &C::SetSteps));
  props.push_back(published::Int<C>("Gain", &C::GetGain, &C::SetGain));
  props.push_back(published::Int<C>("FFTLength", &C::GetFFTLength, &C::SetFFTLength));
  props.push_back(published::Bool<C>("Scroll", &C::GetScroll, &C::SetScroll));
  props.push_back(published::Bool<C>("LowPass", &C::GetLowPass, &C::SetLowPass));
  props.push_back(published::Bool<C>("DrawMidLine", &C::GetDrawMidLine, &C::SetDrawMidLine));
  props.push_back(published::Bool<C>("DrawGrid", &C::GetDrawGrid, &C::SetDrawGrid));
  props.push_back(published::Bool<C>("DrawAmpScale", &C::GetDrawAmpScale, &C::SetDrawAmpScale));
  props.push_back(published::Bool<C>("DrawTimeScale", &C::GetDrawTimeScale, &C::SetDrawTimeScale));
  const TIdentMap* colors = &ColorIdents();
  props.push_back(published::Int<C>("ForegroundColor", &C::GetForegroundColor, &C::SetForegroundColor, colors));
  props.push_back(published::Int<C>("InactiveColor", &C::GetInactiveColor, &C::SetInactiveColor, colors));
  props.push_back(published::Int<C>("EffectColor", &C::GetEffectColor, &C::SetEffectColor, colors));
  props.push_back(published::Int<C>("DisabledColor", &C::GetDisabledColor, &C::SetDisabledColor, colors));
  props.push_back(published::Int<C>("ScaleTextColor", &C::GetScaleTextColor, &C::SetScaleTextColor, colors));
  props.push_back(published::Int<C>("ScaleLineColor", &C::GetScaleLineColor, &C::SetScaleLineColor, colors));
  props.push_back(published::Int<C>("GridColor", &C::GetGridColor, &C::SetGridColor, colors));
  props.push_back(published::Event<C>("OnGainOverflow", &C::OnGainOverflow));
  props.push_back(published::Event<C>("OnPcmOverflow", &C::OnPcmOverflow));
  props.push_back(published::Event<C>("OnPostPaint", &C::OnPostPaint));
  props.push_back(published::Event<C>("OnArrayNew", &C::OnArrayNew));
  props.push_back(published::Event<C>("OnArrayFull", &C::OnArrayFull));
  props.push_back(published::Event<C>("OnUpdate", &C::OnUpdate));
  props.push_back(published::Event<C>("OnDrawLine", &C::OnDrawLine));
  return props;
}

TZelOscope::TZelOscope(TComponent* AOwner) : TZelChart(AOwner, OscopeList()), FValueArray(ZelOscopeValueCount, 0.0L) {
  SetColor(clBlack);
  SetParentColor(false);
  SetBounds(GetLeft(), GetTop(), 194, 90);
  // A chart in the designer stays unregistered; ChangeDesigning makes up for it when design mode
  // ends.
  if (!GetComponentState().Contains(csDesigning)) RegisterChart();
}

// Also runs for a chart that never registered because it stayed in design mode.
TZelOscope::~TZelOscope() { UnregisterChart(); }

// ---- The frame interface ---------------------------------------------------------------

void TZelOscope::ApplyWaveFormat(const WAVEFORMATEX* Format) {
  if (!Format || !IsValidPCMFormat(Format)) throw EZelOscopeError(LoadResStr(62));
  // A rate outside the range is moved to the nearer limit rather than refused, and the time scale
  // then counts with that limit.
  FSampleRate = std::clamp<int32_t>(int32_t(Format->nSamplesPerSec), 8000, 88200);
  FBitLength = Format->wBitsPerSample == 8 ? b8Bit : b16Bit;
  FChannels = Format->nChannels;
  // Four channels read as stereo here while FChannels keeps the real count, because the stride
  // through the data depends on it.
  FMode = FChannels == 1 ? mMono : mStereo;
  UpdateFrameSize();
  Invalidate();
}

void TZelOscope::ProcessFrame(const void* Data) {
  // A frame that arrives while the info box is up is dropped, so the trace under the box stands
  // still.
  if (!Data || !GetEnabled() || !GetVisible() || GetInfoActive()) return;
  {
    // Guards only the filling of FSamples; the lock is released before DrawNewFrame starts.
    TLockGuard guard(DrawingLock());
    if (FScroll) TakeExtremes(Data);
    else TakeSnapshot(static_cast<const uint8_t*>(Data));
    // Mixes a quarter of the previous input with three quarters of the current one. The previous
    // value is the unfiltered one, so a step settles after one column: 0, 4000, 4000 becomes 0,
    // 3000, 4000. The weights add up to one, so the result stays within 16 bits.
    if (FLowPass) {
      int32_t previous = 0;
      for (int32_t i = 0; i < FColumns; ++i) {
        const int32_t current = FSamples[i];
        FSamples[i] = int16_t((previous + 3 * current) / 4);
        previous = current;
      }
    }
  }
  DrawNewFrame();
}

// Passes Full as false, so a scrolling chart adds one column instead of starting over.
void TZelOscope::DrawNewFrame() {
  DrawDirect(
      0, [this](void*, int32_t) { DrawFrame(GetCanvas()->GetHandle(), false); }, nullptr);
}

void TZelOscope::TakeSnapshot(const uint8_t* Data) {
  const bool wide = FBitLength == b16Bit;
  // Spans all channels of the format, so with four channels the loop steps over the third and
  // fourth, of which nothing is read.
  const int32_t bytes = BytesPerFrame();
  const int32_t sampleBytes = wide ? 2 : 1;
  // The frame holds at least this many sample frames; never read past it.
  const int32_t frames = std::max(FFrameSize.load() / bytes, 1);
  const bool stereo = FMode != mMono;
  for (int32_t i = 0; i < FColumns; ++i) {
    // A positive zoom skips sample frames, a negative one repeats them: at 3, column 10 shows
    // sample frame 30; at -2, the divisor is 3 and columns 9 to 11 all show sample frame 3.
    int32_t k = FZoom > 0 ? i * FZoom : i / (1 - FZoom);
    // Columns beyond the end of the data repeat its last sample frame.
    k = std::min(k, frames - 1);
    const uint8_t* p = Data + int64_t(k) * bytes;
    int32_t value;
    if (!stereo || FChannel == chLeft) {
      value = ReadSample(p, wide);
    } else if (FChannel == chRight) {
      value = ReadSample(p + sampleBytes, wide);
    } else if (wide) {
      // The sum is formed in 32 bits, since two loud 16-bit samples would overflow their own type.
      value = (int32_t(ReadSample(p, true)) + ReadSample(p + 2, true)) / 2;
    } else {
      // Averages the unsigned bytes first and centres afterwards: 255 and 129 give 192, then 64,
      // then 16384.
      value = (((int32_t(p[0]) + p[1]) >> 1) - 128) * 256;
    }
    FSamples[i] = int16_t(value);
  }
}

// Reduces the whole frame to its two extremes, kept in the order they occurred, for
// DrawScrollColumn to draw as one column.
void TZelOscope::TakeExtremes(const void* Data) {
  const bool wide = FBitLength == b16Bit;
  // First and second refer to time, not to size, so a connected trace passes through them in the
  // right order. For 8-bit data they remain raw values around 128 until the conversion near the
  // end.
  int32_t leftFirst = 0, leftSecond = 0, rightFirst = 0, rightSecond = 0;
  const int32_t size = FFrameSize;
  if (FChannels <= 2) {
    const WAVEFORMATEX format = GetWaveFormat();
    FindMinMaxSamples(rightSecond, rightFirst, leftSecond, leftFirst, size, Data, &format);
  } else {
    // Four channels: the first two, at the frame's own stride.
    const int32_t stride = BytesPerFrame(), sampleBytes = wide ? 2 : 1;
    const auto* bytes = static_cast<const uint8_t*>(Data);
    for (int c = 0; c < 2; ++c) {
      // A position of -1 means nothing seen yet. The strict comparisons below keep the earliest
      // place at which an extreme occurs, which decides the order of the pair.
      int32_t lo = 0, hi = 0, loAt = -1, hiAt = -1;
      // Only whole sample frames count; leftover bytes at the end are not read.
      for (int32_t f = 0; (f + 1) * stride <= size; ++f) {
        const uint8_t* p = bytes + f * stride + c * sampleBytes;
        const int32_t v = wide ? int16_t(uint16_t(p[0] | (p[1] << 8))) : *p;
        if (loAt < 0 || v < lo) lo = v, loAt = f;
        if (hiAt < 0 || v > hi) hi = v, hiAt = f;
      }
      // Without a single whole sample frame the result is silence, which is 128 in raw 8-bit data.
      if (loAt < 0) lo = hi = wide ? 0 : 128, loAt = hiAt = 0;
      // A minimum at sample frame 3 and a maximum at 10 give the minimum first; the other way
      // round, the maximum.
      const int32_t first = loAt <= hiAt ? lo : hi, second = loAt <= hiAt ? hi : lo;
      (c == 0 ? leftFirst : rightFirst) = first;
      (c == 0 ? leftSecond : rightSecond) = second;
    }
  }
  int32_t e0, e1;
  if (FMode == mMono || FChannel == chLeft) {
    e0 = leftFirst, e1 = leftSecond;
  } else if (FChannel == chRight) {
    e0 = rightFirst, e1 = rightSecond;
  } else {
    // Like with like: when the channels' extremes came in opposite orders, first with
    // first would average a minimum with a maximum.
    if ((leftFirst <= leftSecond) != (rightFirst <= rightSecond)) std::swap(rightFirst, rightSecond);
    // With left -100 then 200 and right 300 then -300, the swap leads to -200 and 250. Unswapped,
    // the averages would be 100 and -50 and most of the swing would vanish.
    e0 = (leftFirst + rightFirst) / 2;
    e1 = (leftSecond + rightSecond) / 2;
  }
  if (!wide) e0 = (e0 - 128) * 256, e1 = (e1 - 128) * 256;
  // Only these two slots carry the scrolling chart; DrawScrollColumn reads no others.
  FSamples[0] = int16_t(e0);
  FSamples[1] = int16_t(e1);
}

void TZelOscope::ResetDisplay() {
  EndInfo();
  {
    TLockGuard guard(DrawingLock());
    // ClearData takes the same lock again, so this nesting relies on the lock being re-entrant.
    ClearData();
    // The full redraw below restarts a scrolling chart anyway, so a pending restart has nothing
    // left to do.
    FResyncPending = false;
  }
  DrawDirect(
      1, [this](void*, int32_t) { DrawFrame(GetCanvas()->GetHandle(), true); }, nullptr);
}

// ---- Properties ----------------------------------------------------------------------------

void TZelOscope::SetKind(TZelOscopeKind Value) {
  // FKind, FRange and FOffset are read together by ValueToY and have to change as one; a mix of
  // old and new would misplace the trace.
  TLockGuard guard(DrawingLock());
  FKind = Value;
  // Spikes show the magnitude, 0 to 32767, rising from the bottom. The other kinds show the signed
  // value, so they need twice the range and an offset that puts zero in the middle.
  FRange = Value == okSpikes ? 32767 : 65535;
  FOffset = Value == okSpikes ? 0 : 32767;
  Invalidate();
}

void TZelOscope::SetEffect(TZelOscopeEffect Value) {
  FEffect = Value;
  UpdateEffectBands();
  Invalidate();
}

void TZelOscope::SetBitLength(TZelBits Value) {
  FBitLength = Value == b8Bit ? b8Bit : b16Bit;
  UpdateFrameSize();
  Invalidate();
}

void TZelOscope::SetMode(TZelMode Value) {
  FMode = Value == mMono ? mMono : mStereo;
  // Any mode other than mono and stereo counts as four channels. FMode still holds mStereo then,
  // so GetMode does not reveal the difference but GetWaveFormat does.
  FChannels = Value == mMono ? 1 : Value == mStereo ? 2 : 4;
  UpdateFrameSize();
  Invalidate();
}

void TZelOscope::SetChannel(TZelChannel Value) {
  FChannel = Value;
  UpdateFrameSize();
  Invalidate();
}

void TZelOscope::SetSampleRate(int32_t Value) {
  FSampleRate = std::clamp<int32_t>(Value, 8000, 88200);
  Invalidate();
}

void TZelOscope::SetZoom(int32_t Value) {
  // Zero is ignored and the old zoom stays: positive values compress the trace, negative ones
  // stretch it, and 1 already stands for one sample frame per column.
  if (Value == 0) return;
  FZoom = std::clamp<int32_t>(Value, -9, 9);
  UpdateFrameSize();
  Invalidate();
}

void TZelOscope::SetSteps(int32_t Value) {
  FSteps = std::clamp<int32_t>(Value, 1, 9);
  Invalidate();
}

void TZelOscope::SetGain(int32_t Value) {
  // A value out of range is ignored, not clamped. FGain counts eighths: gain 0 gives 8/8, the
  // plain signal, 8 doubles it, 32 makes it five times as high and -8 flattens it to zero.
  if (Value < -8 || Value > 32) return;
  FGain = Value + 8;
  Invalidate();
}

void TZelOscope::SetFFTLength(int32_t Value) {
  Value = std::clamp<int32_t>(Value, 1, 4096);
  // Rounds down to a power of two: 1000 becomes 512, and 1 stays 1.
  int32_t power = 1;
  while (power * 2 <= Value) power *= 2;
  FFFTLength = power;
  // Outside scroll mode the frame size follows the plot width and zoom, so a new length changes
  // nothing there.
  if (FScroll) {
    UpdateFrameSize();
    Invalidate();
  }
}

void TZelOscope::SetScroll(bool Value) {
  FScroll = Value;
  UpdateLayout();
}

void TZelOscope::SetDrawMidLine(bool Value) {
  FDrawMidLine = Value;
  Invalidate();
}

void TZelOscope::SetDrawGrid(bool Value) {
  FDrawGrid = Value;
  Invalidate();
}

void TZelOscope::SetDrawAmpScale(bool Value) {
  FDrawAmpScale = Value;
  ApplyScaleChange();
}

void TZelOscope::SetDrawTimeScale(bool Value) {
  FDrawTimeScale = Value;
  ApplyScaleChange();
}

void TZelOscope::ApplyScaleChange() {
  int w = GetWidth(), h = GetHeight();
  ConstrainSize(w, h);
  // Even at an unchanged size the plot gains or loses the scale strips, so the layout is redone in
  // either case.
  if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
  else UpdateLayout();
  Invalidate();
}

// Leaves a plot of at least 2 by 2 pixels inside bevel and scales. With a bevel of 2 and the
// amplitude scale on, the smallest width is 4 + 2 + 64 = 70.
void TZelOscope::ConstrainSize(int& Width, int& Height) const {
  const int b = BevelExtent();
  Width = std::max(Width, 2 * b + 2 + (FDrawAmpScale ? 2 * kAmpScaleWidth : 0));
  Height = std::max(Height, 2 * b + 2 + (FDrawTimeScale ? kTimeScaleHeight : 0));
}

void TZelOscope::SetBounds(int Left, int Top, int Width, int Height) {
  ConstrainSize(Width, Height);
  inherited::SetBounds(Left, Top, Width, Height);
}

// ---- Layout ---------------------------------------------------------------------------------

TRect TZelOscope::PlotArea() {
  TRect r{0, 0, GetWidth(), GetHeight()};
  if (FDrawAmpScale) r.left += kAmpScaleWidth, r.right -= kAmpScaleWidth;
  if (FDrawTimeScale) r.bottom -= kTimeScaleHeight;
  const int32_t b = BevelExtent();
  return TRect{r.left + b, r.top + b, r.right - b, r.bottom - b};
}

void TZelOscope::LayoutChanged() {
  // The connected trace steps past the right edge by up to FSteps - 1 columns, 8 at most, and
  // reads a value there; the spare slots keep that read inside the buffer. The resize comes first
  // because ClearData indexes by the new FColumns.
  FSamples.assign(size_t(FColumns) + 40, 0);
  ClearData();
  UpdateEffectBands();
  UpdateFrameSize();
  // Drops divisions in pairs until each has 10 rows or only 2 are left: 86 rows give 8. The count
  // stays even because the scale labels run outward from the middle in halves.
  FAmpDivisions = 10;
  while (FRows / FAmpDivisions < 10 && FAmpDivisions > 2) FAmpDivisions -= 2;
  // Halves the count until each division has 10 columns: 190 columns give 16.
  FTimeDivisions = 32;
  while (FColumns / FTimeDivisions < 10 && FTimeDivisions > 1) FTimeDivisions /= 2;
  FWritePos = -FBarWidth;
  FFilledColumns = 0;
}

void TZelOscope::BevelChanged(TObject*) {
  int w = GetWidth(), h = GetHeight();
  ConstrainSize(w, h);
  if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
  else UpdateLayout();
}

// When scrolling, a frame is FFFTLength sample frames long, whatever the plot width. Otherwise it
// fills the columns: with one byte per sample frame and 190 columns, zoom 1 needs 190 bytes and
// zoom 3 needs 570. Zoom -1 needs 95, which the rounding raises to 100, a multiple of 4. The
// result is stored once at the end, so a reader on another thread sees no intermediate value.
void TZelOscope::UpdateFrameSize() {
  const int32_t b = BytesPerFrame();
  int32_t size;
  if (FScroll) size = b * FFFTLength;
  else if (FZoom > 0) size = b * FColumns * FZoom;
  else size = ((b * FColumns / (1 - FZoom)) + 5) / 4 * 4;
  FFrameSize = size;
}

void TZelOscope::UpdateEffectBands() {
  if (FEffect == efPeak) {
    // With 90 rows the band runs from 30 to 60, so the outer thirds count as peaks. Without an
    // effect the old limits stay, since OutsideBand does not look at them then.
    FLow = FRows / 3;
    FHigh = FRows - FRows / 3;
  } else if (FEffect == efSplit) {
    FLow = 0;
    FHigh = FRows / 2;
  }
}

void TZelOscope::ClearData() {
  TLockGuard guard(DrawingLock());
  std::fill(FSamples.begin(), FSamples.end(), int16_t(0));
  if (GetComponentState().Contains(csDesigning)) {
    // Eight periods of a decaying sine show what the trace will look like.
    long double a = 1;
    for (int32_t i = 0; i < FColumns; ++i) {
      const long double s = std::sin(16 * std::numbers::pi_v<long double> * i / (FColumns - 1)) * a * 30719;
      FSamples[i] = int16_t(Round(s));
      // The amplitude falls in a straight line from full to almost nothing at the last column.
      a -= 1.0L / FColumns;
    }
  }
  // The selection and the locator pointed into the data just cleared; -1 lies outside every
  // column.
  FSelStart = FSelEnd = FLocator = -1;
}

void TZelOscope::ChangeDesigning(bool Value) {
  inherited::ChangeDesigning(Value);
  if (!Value) RegisterChart();
  // Has to follow the inherited call, because the component state decides between the sample sine
  // and an empty trace.
  ClearData();
}

void TZelOscope::CMEnabledChanged(TMessage& M) {
  inherited::CMEnabledChanged(M);
  // A disabled chart shows a plain line instead of the trace, so the picture has to change at
  // once.
  Invalidate();
}

WAVEFORMATEX TZelOscope::GetWaveFormat() const {
  WAVEFORMATEX f{};
  BuildPCMFormat(f, FBitLength == b8Bit ? 8 : 16, FChannels, FSampleRate);
  return f;
}

int32_t TZelOscope::FrameDuration() const {
  const WAVEFORMATEX f = GetWaveFormat();
  return WaveBytesToMs(&f, FFrameSize);
}

// ---- Drawing --------------------------------------------------------------------------------

int32_t TZelOscope::ValueToY(int32_t Value) const {
  // 64 bits leave room for the product of amplified value and row count.
  int64_t v = Value;
  if (FKind == okSpikes) v = uint16_t(std::abs(Value));
  const int64_t scaled = v * FGain / 8;  // toward zero
  // Counts upward from the bottom, with FRows - y - 1 as the matching canvas row. For 90 rows at
  // gain 0 and a signed kind, 32767 gives 89 (row 0), 0 gives 44 (row 45) and -32768 gives 0 (row
  // 89). Gain can push the result outside the plot, which FireOverflows relies on.
  return int32_t((scaled + FOffset) * FRows / FRange);
}

// The first test looks at the value before gain, the second at the height after it: 20000 at gain
// 8 reaches 99 in a plot of 90 rows and fires only OnGainOverflow. The handlers run once per value
// drawn, in the middle of drawing, so one frame can fire them many times.
void TZelOscope::FireOverflows(int32_t Value, int32_t Y) {
  if (Value >= 32767 && OnPcmOverflow) OnPcmOverflow(this);
  if (Y > FRows && OnGainOverflow) OnGainOverflow(this);
}

void TZelOscope::DrawFrame(HDC DC, bool Full) {
  {
    TDrawScope scope(FDIBCanvas.get());
    // A handler replaces the whole picture, background and selection included, and receives the
    // live sample buffer rather than a copy.
    if (OnDrawLine) {
      OnDrawLine(this, FDIBCanvas.get(), TRect{0, 0, FColumns, FRows}, FSamples.data());
      BlitPlot(DC);
    } else {
      const bool resync = FResyncPending;
      // A snapshot is rebuilt from the background every time. A scrolling chart keeps its canvas
      // between frames and comes here only for a restart.
      if (!FScroll || Full || resync) {
        DrawBackground();
        FPenX = 0;
        FPenY = FRows / 2;
        if (FScroll) RestartChart(resync && !Full);
        else FWritePos = -FBarWidth, FFilledColumns = 0;
      }
      DrawTrace();
      if (!FScroll) {
        DrawSelectionFrame();
        DrawLocator();
        BlitPlot(DC);
      } else {
        // An accelerated chart normally copies just its new column to the screen; after a restart,
        // or without acceleration, the whole plot has to go out.
        if (Full || resync || !FAccelerate) {
          if (FFilledColumns < FColumns) DrawBarInCanvas();
          BlitPlot(DC);
          FResyncPending = false;
        } else {
          BlitColumn(DC, FWritePos);
        }
        // While the chart fills, the write position moves right. Once it is full, the position
        // stays and the picture moves instead, on the screen when accelerated, otherwise in the
        // canvas.
        if (FFilledColumns < FColumns) {
          if (FAccelerate) DrawBarOnScreen(DC);
          ++FWritePos;
          ++FFilledColumns;
        } else if (FAccelerate) {
          ScrollScreen(DC);
        } else {
          DIBCopyBlock(0, 1, FRows, FColumns - 1, 0, 0, FDIBCanvas->GetDIBBits());
        }
      }
    }
  }
  // Stands outside the scope above, so EndDraw has already run when the handler is called.
  if (OnPostPaint) OnPostPaint(this);
}

void TZelOscope::UsePen(bool Effect) { FDIBCanvas->SetDrawPixel(Effect ? FEffectPixel : FForegroundPixel); }

// Both limits belong to the band. The caller decides whether V is a height or a row.
bool TZelOscope::OutsideBand(int32_t V) const { return FEffect != efNone && (V < FLow || V > FHigh); }

namespace {
// Both ends drawn.
void VLineBetween(int32_t A, int32_t B, int32_t X) { DIBVLine(std::min(A, B), std::max(A, B) + 1, X); }
}  // namespace

// In a plot of 90 rows, a tip at row 10 marks rows 10 to 15 and one at row 80 marks rows 75 to 80.
// The effect pen stays selected afterwards, so callers choose their pen anew before each line.
void TZelOscope::DrawCap(int32_t Row, int32_t X) {
  UsePen(true);
  if (Row < FRows / 2) DIBVLine(Row, Row + 6, X);
  else DIBVLine(Row - 5, Row + 1, X);
}

void TZelOscope::DrawDot(int32_t X, int32_t Value) {
  const int32_t y = ValueToY(Value);
  FireOverflows(Value, y);
  DIBSetPixel(X, FRows - y - 1, OutsideBand(y) ? FEffectPixel : FForegroundPixel);
}

void TZelOscope::DrawVertLine(int32_t X, int32_t Value) {
  const int32_t y = ValueToY(Value), row = FRows - y - 1, mid = FRows / 2;
  FireOverflows(Value, y);
  // With the split effect the colour depends on which side of the middle the value lies; the peak
  // effect keeps the body in the foreground colour and marks only the tip.
  UsePen(FEffect == efSplit && row < mid);
  VLineBetween(row, mid, X);
  if (FEffect == efPeak && OutsideBand(row)) DrawCap(row, X);
}

void TZelOscope::DrawMirLine(int32_t X, int32_t Value) {
  // The height y serves as a second row, which is the mirror image of the first: in 90 rows, y =
  // 70 gives row 19, and the line runs from 19 to 70.
  const int32_t y = ValueToY(Value), row = FRows - y - 1, mid = FRows / 2;
  FireOverflows(Value, y);
  const int32_t top = std::min(row, y), bottom = std::max(row, y);
  if (FEffect == efSplit) {
    UsePen(true);
    // The middle row belongs to the lower half, so the line from 19 to 70 splits into 19 to 44 in
    // the effect colour and 45 to 70 in the foreground colour.
    if (top < mid) VLineBetween(top, std::min(bottom, mid - 1), X);
    UsePen(false);
    if (bottom >= mid) VLineBetween(std::max(top, mid), bottom, X);
    return;
  }
  UsePen(false);
  VLineBetween(top, bottom, X);
  if (FEffect == efPeak && OutsideBand(y)) {
    DrawCap(top, X);
    DrawCap(bottom, X);
  }
}

void TZelOscope::DrawSpike(int32_t X, int32_t Value) {
  const int32_t y = ValueToY(Value), row = FRows - y - 1, mid = FRows / 2;
  FireOverflows(Value, y);
  if (FEffect == efSplit && y > mid) {
    UsePen(true);
    DIBVLine(row, mid, X);
    UsePen(false);
    DIBVLine(mid, FRows, X);
    return;
  }
  UsePen(false);
  DIBVLine(row, FRows, X);
  // FLow is a third of the rows here, so in 90 rows a spike gets its mark when its top lies above
  // row 60, that is, when it rises beyond the bottom third.
  if (FEffect == efPeak && row < 2 * FLow) {
    UsePen(true);
    DIBVLine(row, row + 6, X);
  }
}

void TZelOscope::DrawTrace() {
  const int32_t mid = FRows / 2;
  if (!GetEnabled()) {
    FDIBCanvas->SetDrawColor(FDisabledColor);
    DIBHLine(5, FColumns - 5, mid);
    return;
  }
  // Converted before anything is drawn, since UsePen and the dot drawing take their colours from
  // these two fields.
  FForegroundPixel = FDIBCanvas->ColorToPixel(FForegroundColor);
  FEffectPixel = FDIBCanvas->ColorToPixel(FEffectColor);
  if (FScroll) {
    DrawScrollColumn();
    return;
  }
  // Band, middle line and grid come before the trace so that it lies on top of them; a scrolling
  // chart has returned by now and shows none of the three.
  DrawSelectionBand();
  if (FDrawMidLine) {
    FDIBCanvas->SetDrawColor(FDisabledColor);
    DIBDashHLine(0, FColumns, mid);
  }
  if (FDrawGrid) DrawGridLines();
  DrawSnapshot();
}

void TZelOscope::DrawSnapshot() {
  const int32_t mid = FRows / 2;
  const int16_t* s = FSamples.data();
  switch (FKind) {
    case okDots:
      for (int32_t i = 0; i < FColumns; i += FSteps) DrawDot(i, s[i]);
      break;
    case okConLines: {
      // Amplitudes are recorded only without an effect, and the array events depend on the same
      // condition.
      const bool values = FEffect == efNone;
      const int32_t y0 = ValueToY(s[0]);
      FireOverflows(s[0], y0);
      // Sets the starting point; each DIBLineTo below continues from where the last one ended.
      DIBMoveTo(0, FRows - y0 - 1);
      if (values) {
        if (OnArrayNew) OnArrayNew(this);
        FArrayFilled = false;
      }
      // The last line runs to the first step at or past the right edge.
      for (int32_t i = FSteps;; i += FSteps) {
        const int32_t y = ValueToY(s[i]), row = FRows - y - 1;
        FireOverflows(s[i], y);
        // The plot may be wider than the array, so columns from 601 on are drawn but not recorded.
        if (values && i < ZelOscopeValueCount) FValueArray[i] = AmplitudeAtRow(row);
        UsePen(OutsideBand(row));
        DIBLineTo(i, row);
        if (values) {
          FArrayFilled = true;
          if (OnArrayFull) OnArrayFull(this);
        }
        if (i >= FColumns) break;
      }
      break;
    }
    case okVertLines:
    case okMirLines:
      UsePen(false);
      // Draws a two-row base line, one row on each side of the split, so silent columns remain
      // visible and each half shows its own colour.
      DIBHLine(0, FColumns, mid);
      UsePen(FEffect == efSplit);
      DIBHLine(0, FColumns, mid - 1);
      for (int32_t i = 0; i < FColumns; i += FSteps) {
        if (FKind == okVertLines) DrawVertLine(i, s[i]);
        else DrawMirLine(i, s[i]);
      }
      break;
    case okSpikes:
      for (int32_t i = 0; i < FColumns; i += FSteps) DrawSpike(i, s[i]);
      break;
  }
}

void TZelOscope::DrawScrollColumn() {
  const int32_t x = FWritePos;
  // The column may still hold old pixels after the picture has moved, so it is wiped before the
  // new values go in.
  FDIBCanvas->SetDrawColor(GetColor());
  DIBVLine(0, FRows, x);
  const int32_t e0 = FSamples[0], e1 = FSamples[1];
  // Compares by magnitude but keeps the sign: -900 and 700 give -900, and a tie goes to the first.
  const int32_t larger = std::abs(e0) >= std::abs(e1) ? e0 : e1;
  switch (FKind) {
    case okDots:
      DrawDot(x, e0);
      DrawDot(x, e1);
      break;
    case okConLines: {
      const int32_t y0 = ValueToY(e0), y1 = ValueToY(e1);
      const int32_t r0 = FRows - y0 - 1, r1 = FRows - y1 - 1;
      FireOverflows(e0, y0);
      FireOverflows(e1, y1);
      UsePen(OutsideBand(r0));
      // Joins the end of the previous column to the first extreme; the next line then runs down or
      // up to the second, and its end is kept for the following frame.
      DIBLine(FPenX, FPenY, x, r0);
      UsePen(OutsideBand(r1));
      DIBLine(x, r0, x, r1);
      // The end point belongs to this column, which may be shown alone.
      DIBSetPixel(x, r1, OutsideBand(r1) ? FEffectPixel : FForegroundPixel);
      FPenX = x;
      FPenY = r1;
      break;
    }
    case okVertLines:
      // The extremes can lie on opposite sides of the middle, so both are drawn to show each half
      // in its colour.
      if (FEffect == efSplit) {
        DrawVertLine(x, e0);
        DrawVertLine(x, e1);
      } else {
        DrawVertLine(x, larger);
      }
      break;
    case okMirLines: DrawMirLine(x, larger); break;
    case okSpikes:
      if (FEffect == efSplit) {
        DrawSpike(x, e0);
        DrawSpike(x, e1);
      } else {
        DrawSpike(x, larger);
      }
      break;
  }
}

void TZelOscope::DrawGridLines() {
  FDIBCanvas->SetDrawColor(FGridColor);
  const int32_t n = FAmpDivisions, d = FTimeDivisions;
  for (int32_t k = 0; k <= n; ++k) {
    // With 32760 instead of 32768 the top line stays inside: in 90 rows the last offset is 89.98,
    // cut to 89, which is row 0. A full 32768 would give 90 and row -1.
    const long double offset = (long double)k * 32760 / n / (32768.0L / FRows);
    DIBDotHLine(0, FColumns, FRows - int32_t(std::trunc(offset)) - 1, 1);
  }
  // Spreads the lines over FColumns - 1 so that the last one falls on the last column.
  for (int32_t k = 0; k <= d; ++k) DIBDotVLine(0, FRows, k * (FColumns - 1) / d, 1);
}

// ---- Painting and scales ----------------------------------------------------------------------

void TZelOscope::Paint() {
  TCanvas* canvas = GetCanvas();
  const int32_t w = GetWidth(), h = GetHeight();
  if (FDrawAmpScale || FDrawTimeScale) {
    // The 3-pixel gaps between scales and plot, and the corners, take the parent's colour.
    const TColor gap = GetParent() ? GetParent()->GetColor() : GetColor();
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(gap);
    const int32_t ampBottom = h - (FDrawTimeScale ? kTimeScaleHeight : 0);
    if (FDrawAmpScale) {
      canvas->FillRect(TRect{29, 0, 32, ampBottom});
      canvas->FillRect(TRect{w - 32, 0, w - 29, ampBottom});
    }
    if (FDrawTimeScale) {
      canvas->FillRect(TRect{0, h - 40, w, h - 37});
      if (FDrawAmpScale) {
        canvas->FillRect(TRect{0, h - 40, 32, h});
        canvas->FillRect(TRect{w - 32, h - 40, w, h});
      }
    }
    if (FDrawAmpScale && FDrawTimeScale) {
      canvas->GetFont()->SetColor(FScaleTextColor);
      canvas->GetBrush()->SetStyle(bsClear);
      DrawRotatedText(canvas, 16, h - 34, 1, 10, "ARIAL", "V");
      DrawRotatedText(canvas, w - 14, h - 34, 0, 10, "ARIAL", "V");
      DrawRotatedText(canvas, w - 30, h - 20, 0, 10, "ARIAL", "mS");
    }
  }
  const int32_t b = BevelExtent();
  if (b > 0) {
    TRect inner;
    // Framed around FColumns and FRows, the area actually drawn, rather than around the control's
    // edges.
    FBevel->Paint(canvas, TRect{FPlot.left - b, FPlot.top - b, FPlot.left + FColumns + b, FPlot.top + FRows + b}, inner,
                  true);
  }
  if (FDrawAmpScale) PaintAmpScales();
  if (FDrawTimeScale) PaintTimeScale();
  // Comes as a full redraw, so repainting restarts a scrolling chart.
  DrawFrame(canvas->GetHandle(), true);
}

std::vector<TZelScaleLabel> TZelOscope::AmpScaleLabels(bool Left) const {
  std::vector<TZelScaleLabel> labels;
  const int32_t b = BevelExtent(), hb = GetHeight() - (FDrawTimeScale ? kTimeScaleHeight : 0);
  const int32_t n = FAmpDivisions, mid = FRows / 2, x = Left ? 26 : 29;
  // Spikes are labelled from 0.00 at the bottom to 1.00 at the top. The other kinds are labelled
  // outward from the middle in mirrored pairs: with 8 divisions, k = 1 gives +0.25 and -0.25, and
  // k = 4 gives +1.00 and -1.00.
  if (FKind == okSpikes) {
    for (int32_t k = 0; k <= n; ++k)
      labels.push_back({x, hb - b - k * FRows / n - 1, 1, Format("%4.2f", {(long double)k / n})});
    return labels;
  }
  for (int32_t k = 0; k <= n / 2; ++k) {
    const std::string value = Format("%4.2f", {2.0L * k / n});
    const int32_t offset = k * FRows / n;
    labels.push_back({x, hb - b - mid - offset - 1, 1, k == 0 ? value : "+" + value});
    labels.push_back({x, b + mid + offset + 1, 1, k == 0 ? value : "-" + value});
  }
  return labels;
}

std::vector<TZelScaleLabel> TZelOscope::TimeScaleLabels() const {
  std::vector<TZelScaleLabel> labels;
  const int32_t b = BevelExtent(), d = FTimeDivisions;
  const long double t = FrameDuration();
  // Divides the frame duration evenly: 17 ms over 16 divisions puts 8.5 at the eighth mark. The
  // positions match the ticks of PaintTimeScale and the grid lines.
  for (int32_t k = 0; k <= d; ++k) labels.push_back({b + k * (FColumns - 1) / d, 6, 2, Format("%4.1f", {k * t / d})});
  return labels;
}

void TZelOscope::PaintAmpScales() {
  const int32_t b = BevelExtent(), hb = GetHeight() - (FDrawTimeScale ? kTimeScaleHeight : 0);
  std::vector<int32_t> ticks;
  // Uses the same row formula as the grid of spike labels, counted from the bottom of the plot
  // upward.
  for (int32_t k = 0; k <= FAmpDivisions; ++k) ticks.push_back(hb - b - k * FRows / FAmpDivisions - 1);
  PaintSideScales(hb, ticks, FScaleLineColor, FScaleTextColor, [this](bool Left) { return AmpScaleLabels(Left); });
}

void TZelOscope::PaintTimeScale() {
  const int32_t b = BevelExtent();
  const TColor back = GetParent() ? GetParent()->GetColor() : GetColor();
  // The scale is composed in a bitmap and reaches the control in one Draw call; the owner frees
  // the bitmap on leaving.
  TOwned<TBitmap> picture(NewObject<TBitmap>());
  picture->SetSize(FColumns + 2 * b, kTimeScaleHeight);
  TCanvas* c = picture->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(back);
  c->FillRect(TRect{0, 0, FColumns + 2 * b, kTimeScaleHeight});
  c->GetPen()->SetColor(FScaleLineColor);
  c->MoveTo(b, 0);
  c->LineTo(b + FColumns, 0);
  for (int32_t k = 0; k <= FTimeDivisions; ++k) {
    const int32_t x = b + k * (FColumns - 1) / FTimeDivisions;
    c->MoveTo(x, 0);
    c->LineTo(x, 4);
  }
  c->GetFont()->SetColor(FScaleTextColor);
  c->GetBrush()->SetStyle(bsClear);
  for (const TZelScaleLabel& l : TimeScaleLabels()) DrawRotatedText(c, l.X, l.Y, l.Direction, 10, "ARIAL", l.Text);
  // Starts 3 pixels below the bevel, under the gap that Paint has filled.
  GetCanvas()->Draw(FPlot.left - b, FPlot.top + FRows + b + 3, picture.get());
}

// ---- Points ----------------------------------------------------------------------------------

float TZelOscope::AmplitudeAtRow(int32_t Y) const {
  const long double h = FRows;
  // The bottom row gives 0 and row 0 gives 1.
  if (FKind == okSpikes) return float(10.0L / (h - 1) * (h - Y - 1) * 0.1L);
  long double c = h / 2 - Y;
  // Balances the two halves: in 90 rows, row 0 gives 45 and thus 1.0, while row 89 gives -44,
  // lowered to -45 and thus -1.0.
  if (c < 0) c -= 1;
  return float(10.0L / h * c * 0.2L);
}

float TZelOscope::AmplitudeAt(TPoint P) const {
  if (P.x < FPlot.left || P.x >= FPlot.left + FColumns || P.y < FPlot.top || P.y >= FPlot.top + FRows) return 0;
  return AmplitudeAtRow(P.y - FPlot.top);
}

float TZelOscope::TimeAt(TPoint P) const {
  if (P.x < FPlot.left || P.x >= FPlot.left + FColumns || P.y < FPlot.top || P.y >= FPlot.top + FRows) return 0;
  // Counts to the right edge of the column, so the last column yields the full frame duration and
  // the first one already a little more than zero.
  return float((long double)(P.x + 1 - FPlot.left) * FrameDuration() / FColumns);
}

std::string TZelOscope::InfoText(TPoint P) {
  return Format("%4.1f ms", {TimeAt(P)}) + Format(" %4.2f V", {AmplitudeAt(P)});
}

void RegisterZelOscope() { RegisterClass<TZelOscope>(); }
