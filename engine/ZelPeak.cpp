/*
 * Turns PCM buffers that pass through a component chain into spectrum magnitudes. BufferReady and
 * BufferLoad hand a buffer to Analyse, which cuts it into frames, has WindowFrame turn them into
 * weighted floats, transforms those in place and updates the maxima read by GetPeak. The transform
 * plan, window table and FFFTLength must agree, so the setters rebuild what depends on their value
 * and clear the maxima. Nothing is analysed until Opened has found the format valid.
 */
#include "ZelPeak.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <malloc.h>

#include "classlib/Arith.h"
#include "classlib/SysUtils.h"
#include "engine/ZelObj.h"
#include "engine/ZelPCMSup.h"

namespace {

constexpr int32_t MaxLength = 32768;
constexpr int32_t MaxFrameBytes = 8;  // four channels of 16 bits

// Rounds down to a power of 2 and returns its exponent: 1000 gives 9, since 512 fits and 1024 does
// not.
int32_t OrderOf(int32_t Length) {
  int32_t order = 0;
  while ((int32_t(1) << (order + 1)) <= Length) ++order;
  return order;
}

template <class T>
T* AlignedArray(size_t Count) {
  void* p = _aligned_malloc(Count * sizeof(T), 16);
  if (!p) OutOfMemoryError();
  std::memset(p, 0, Count * sizeof(T));
  return static_cast<T*>(p);
}

}  // namespace

IMPLEMENT_CLASS_PROPS(TZelPeakDetect, TZelDSPComponent)

std::vector<TPropInfo> TZelPeakDetect::PublishedProps() {
  using C = TZelPeakDetect;
  return {PublishInput<C>(),
          PublishOutput<C>(),
          published::Event<C>("OnPeakReady", &C::OnPeakReady),
          published::Bool<C>("Enabled", &C::GetEnabled, &C::SetEnabled),
          published::Int<C>("FFTLength", &C::GetFFTLength, &C::SetFFTLength),
          published::Enum<C>("Window", &C::GetWindow, &C::SetWindow, ZelFFTWindowType),
          published::Enum<C>("Channel", &C::GetChannel, &C::SetChannel, ZelChannelType),
          published::Bool<C>("DetectPeaks", &C::GetDetectPeaks, &C::SetDetectPeaks)};
}

TZelPeakDetect::TZelPeakDetect(TComponent* AOwner) : TZelDSPComponent(AOwner) {
  // The buffers take their largest size here, so a later length change needs no new ones. When a
  // step throws, the destructor does not run, so the catch block must free them; _aligned_free
  // accepts pointers still null.
  try {
    FFrame = AlignedArray<uint8_t>(size_t(MaxLength) * MaxFrameBytes);
    FSamples = AlignedArray<float>(MaxLength);
    FWindowTable = AlignedArray<int32_t>(MaxLength);
    FMaxima = AlignedArray<int32_t>(MaxLength / 2);
    FPlan.reset(CreateFFT(OrderOf(FFFTLength)));
  } catch (...) {
    for (void* p : {(void*)FFrame, (void*)FSamples, (void*)FWindowTable, (void*)FMaxima}) _aligned_free(p);
    throw;
  }
  MakeWindowTable(FWindowTable, FWindow, OrderOf(FFFTLength));
}

TZelPeakDetect::~TZelPeakDetect() {
  for (void* p : {(void*)FFrame, (void*)FSamples, (void*)FWindowTable, (void*)FMaxima}) _aligned_free(p);
}

void TZelPeakDetect::ClearMaxima() { std::fill(FMaxima, FMaxima + MaxLength / 2, 0); }

void TZelPeakDetect::SetFFTLength(int32_t Value) {
  const int32_t order = OrderOf(std::clamp(Value, int32_t(8), MaxLength));
  const int32_t length = int32_t(1) << order;
  if (length == FFFTLength) return;
  // The new plan is created before the length changes, so a throw from CreateFFT leaves the old
  // plan, length and table in agreement.
  FPlan.reset(CreateFFT(order));
  FFFTLength = length;
  MakeWindowTable(FWindowTable, FWindow, order);
  ClearMaxima();
}

void TZelPeakDetect::SetWindow(TZelFFTWindow Value) {
  if (Value == FWindow) return;
  FWindow = Value;
  MakeWindowTable(FWindowTable, FWindow, OrderOf(FFFTLength));
  ClearMaxima();
}

void TZelPeakDetect::SetChannel(TZelChannel Value) {
  if (Value == FChannel) return;
  FChannel = Value;
  ClearMaxima();
}

void TZelPeakDetect::SetWaveFormat(const WAVEFORMATEX* Format) {
  if (Format && !IsValidPCMFormat(Format) && !GetComponentState().Contains(csDesigning))
    throw EZelPeakError(LoadResStr(62));
  // Silence in unsigned 8-bit data is 128; Analyse pads a short last frame with this byte.
  FSilence = Format && Format->wBitsPerSample == 8 ? 128 : 0;
  ClearMaxima();
  inherited::SetWaveFormat(Format);
}

void TZelPeakDetect::Opened() {
  // Tested again because SetWaveFormat lets an invalid format through at design time.
  FReady = IsValidPCMFormat(FWaveFormat);
  inherited::Opened();
}

void TZelPeakDetect::Closed() {
  FReady = false;
  inherited::Closed();
}

void TZelPeakDetect::Started() {
  // A repeated Started within one run keeps the maxima; Stopped arms the clearing again.
  if (FReady && !FRunStarted) {
    ClearMaxima();
    FRunStarted = true;
  }
  inherited::Started();
}

void TZelPeakDetect::Stopped() {
  FRunStarted = false;
  inherited::Stopped();
}

void TZelPeakDetect::BufferReady(PWaveHdr LpWaveHdr) {
  if (FEnabled && FReady) Analyse(reinterpret_cast<const uint8_t*>(LpWaveHdr->lpData), int32_t(LpWaveHdr->dwBytesRecorded));
  inherited::BufferReady(LpWaveHdr);
}

void TZelPeakDetect::BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) {
  // The data and dwBytesRecorded are read only after the base class has had its turn to load the
  // buffer.
  inherited::BufferLoad(LpWaveHdr, MoreBuffers);
  if (FEnabled && FReady) Analyse(reinterpret_cast<const uint8_t*>(LpWaveHdr->lpData), int32_t(LpWaveHdr->dwBytesRecorded));
}

int32_t TZelPeakDetect::GetPeak(int32_t Index) const {
  return Index >= 0 && Index < FFFTLength / 2 ? FMaxima[Index] : 0;
}

float TZelPeakDetect::BinWidth() const {
  return FWaveFormat ? float(FWaveFormat->nSamplesPerSec) / float(FFFTLength) : 0.0f;
}

int32_t TZelPeakDetect::FrequencyToBin(float Frequency) const {
  const float width = BinWidth();
  if (width <= 0) return 0;
  return int32_t(std::min<int64_t>(Trunc((long double)Frequency / width), FFFTLength / 2));
}

void TZelPeakDetect::WindowFrame() {
  const WAVEFORMATEX& f = *FWaveFormat;
  const int32_t stride = f.nBlockAlign;
  const bool eight = f.wBitsPerSample == 8;
  // More than two channels: the first two are left and right.
  const bool mono = f.nChannels == 1;
  const int32_t second = eight ? 1 : 2;  // byte offset of the right sample
  const uint8_t* p = FFrame;
  for (int32_t i = 0; i < FFFTLength; ++i, p += stride) {
    int32_t s;
    if (eight) {
      const int32_t left = p[0], right = mono ? left : p[second];
      if (mono || FChannel == chLeft) s = left - 128;
      else if (FChannel == chRight) s = right - 128;
      else s = ((left + right) >> 1) - 128;
      // Dividing by 128 here and by 32768 below puts both sample sizes on one scale: with weight
      // w, an 8-bit offset of 64 and a 16-bit 16384 both give w / 2. The 64-bit product cannot
      // overflow.
      FSamples[i] = float(int64_t(s) * FWindowTable[i] / 128);
    } else {
      int16_t left, right;
      std::memcpy(&left, p, 2);
      if (mono) right = left;
      else std::memcpy(&right, p + second, 2);
      if (mono || FChannel == chLeft) s = left;
      else if (FChannel == chRight) s = right;
      else s = (int32_t(left) + int32_t(right)) / 2;
      FSamples[i] = float(int64_t(s) * FWindowTable[i] / 32768);
    }
  }
}

void TZelPeakDetect::Analyse(const uint8_t* Data, int32_t Bytes) {
  ClearMaxima();
  if (!FWaveFormat || !FPlan || FWaveFormat->nBlockAlign == 0) return;
  const int32_t frameBytes = int32_t(FWaveFormat->nBlockAlign) * FFFTLength;
  const int32_t bins = FFFTLength / 2;
  const float scale = float(bins);
  while (Bytes > 0) {
    // With 4-byte sample frames and length 128 a frame takes 512 bytes; a 1200-byte buffer gives
    // two full frames and one of 176 bytes plus 336 of silence.
    const int32_t n = std::min(Bytes, frameBytes);
    std::memcpy(FFrame, Data, size_t(n));
    if (n < frameBytes) std::memset(FFrame + n, FSilence, size_t(frameBytes - n));
    Data += n;
    Bytes -= n;
    WindowFrame();
    DoRealFFT(FPlan.get(), FSamples, 1);
    for (int32_t k = 0; k < bins; ++k) {
      // For length 128 the scale is 64, so a pair of 192 and 256 becomes 3 and 4, and the value is
      // 5.
      const float re = FSamples[2 * k] / scale, im = FSamples[2 * k + 1] / scale;
      long double m = (long double)re * re + (long double)im * im;
      if (std::isnan(m)) m = 0;
      const int32_t value = int32_t(Round(sqrtl(m)));
      // Called before the maximum is updated, so a handler that asks GetPeak for this bin gets the
      // largest value of the buffer's earlier frames.
      if (OnPeakReady) OnPeakReady(this, k, value);
      if (value > FMaxima[k]) FMaxima[k] = value;
    }
  }
}

void RegisterZelPeak() { RegisterClass<TZelPeakDetect>(); }
