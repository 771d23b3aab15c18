/*
 * Generates a tone or modulates passing audio from one table that holds a single wave period.
 * Setters and format changes update atomic settings, and those that alter the wave's shape or
 * scale refill the table once the component has been opened. BufferLoad then either generates a
 * whole buffer or, with an input, modulates what the inherited call delivered, while BufferReady
 * modulates before passing the buffer on. All of these paths step through the table with one
 * shared phase, and FTableLock keeps a table swap from happening in the middle of a buffer.
 */
#include "ZelFXGen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "classlib/Arith.h"
#include "classlib/SysUtils.h"
#include "engine/ZelPCMSup.h"

const TEnumType ZelWaveFormType{
    "TZelWaveForm", {"wfSine", "wfSquare", "wfTriangle", "wfSawtoothPos", "wfSawtoothNeg", "wfNoise"}};
const TEnumType ZelModulationType{"TZelModulation", {"moAM", "moFM", "moPM"}};

namespace {

// Copies through memcpy because P is a plain byte pointer that need not be aligned for 16-bit
// access. V must already fit 16 bits, since nothing is clipped here.
void Store16(uint8_t* P, int32_t V) {
  const int16_t s = int16_t(V);
  std::memcpy(P, &s, 2);
}
int32_t Load16(const uint8_t* P) {
  int16_t s;
  std::memcpy(&s, P, 2);
  return s;
}

// Reads the table at the phase and moves the phase on: the state of one run of
// generation or modulation, taken under the table lock.
class TPhaseReader {
 public:
  TPhaseReader(const int16_t* Table, double& Phase, double Step, int32_t Amplitude)
      : FTable(Table), FPhase(Phase), FStep(Step), FAmplitude(Amplitude) {}

  int32_t Next() { return Advance(FStep); }
  // The step scaled by 1 + X for frequency modulation.
  int32_t NextFM(double X) { return Advance(FStep * (1.0 + X)); }

 private:
  // Returns the entry at the current phase and only then moves on, so a run begins exactly at the
  // stored phase. The product fits 32 bits: at most 32767 x 16384 = 536854528. The phase must stay
  // below 99999, so that rounding, say, 99998.7 reaches index 99999, the last entry.
  int32_t Advance(double Step) {
    // Round halves to even, as the phase is rounded everywhere.
    const int32_t v = FTable[std::lrint(FPhase)] * FAmplitude / TZelGenerator::UnityAmplitude;
    FPhase += Step;
    if (FPhase >= TZelGenerator::PhaseWrap) {
      // One wrap is an exact subtraction; a step beyond the table wraps by remainder.
      FPhase = FPhase < 2 * TZelGenerator::PhaseWrap ? FPhase - TZelGenerator::PhaseWrap
                                                     : std::fmod(FPhase, TZelGenerator::PhaseWrap);
    }
    return v;
  }

  const int16_t* FTable;
  // A reference to the generator's own phase, so the next buffer continues the wave where this one
  // stopped.
  double& FPhase;
  double FStep;
  int32_t FAmplitude;
};

}  // namespace

IMPLEMENT_CLASS_PROPS(TZelGenerator, TZelDSPComponent)

std::vector<TPropInfo> TZelGenerator::PublishedProps() {
  using C = TZelGenerator;
  return {PublishInput<C>(),
          PublishOutput<C>(),
          PublishOnBufferReady(),
          PublishOnBufferLoad(),
          published::Bool<C>("Enabled", &C::GetEnabled, &C::SetEnabled),
          published::Enum<C>("BitLength", &C::GetBitLength, &C::SetBitLength, ZelBitsType),
          published::Enum<C>("Channel", &C::GetChannel, &C::SetChannel, ZelChannelType),
          published::Enum<C>("Mode", &C::GetMode, &C::SetMode, ZelModeType),
          published::Int<C>("SampleRate", &C::GetSampleRate, &C::SetSampleRate),
          published::Enum<C>("WaveForm", &C::GetWaveForm, &C::SetWaveForm, ZelWaveFormType),
          published::Enum<C>("Modulation", &C::GetModulation, &C::SetModulation, ZelModulationType),
          published::Float<C>("Frequency", &C::GetFrequency, &C::SetFrequency),
          published::Int<C>("Amplitude", &C::GetAmplitude, &C::SetAmplitude),
          published::Int<C>("DryAmplitude", &C::GetDryAmplitude, &C::SetDryAmplitude)};
}

TZelGenerator::TZelGenerator(TComponent* AOwner) : TZelDSPComponent(AOwner) {
  // Seeds the random numbers that the noise table is drawn from.
  Randomize();
  UpdateFormat();
  if (!GetComponentState().Contains(csDesigning)) AllocateTable();
}

TZelGenerator::~TZelGenerator() = default;

// The entries start at zero, so a table that has not been filled yet reads as silence. An existing
// table is kept.
void TZelGenerator::AllocateTable() {
  std::lock_guard<std::mutex> lock(FTableLock);
  if (!FTable) FTable.reset(new int16_t[TableLength]());
}

void TZelGenerator::ChangeDesigning(bool Value) {
  inherited::ChangeDesigning(Value);
  if (!Value) AllocateTable();
}

void TZelGenerator::SetWaveFormat(const WAVEFORMATEX* Format) {
  const bool valid = IsValidPCMFormat(Format);
  // Thrown before any field changes, so a refused format leaves the settings as they were. A null
  // format does not throw; it skips the block below and goes straight to the inherited method.
  if (Format && !valid && !GetComponentState().Contains(csDesigning)) throw EZelGeneratorError(LoadResStr(62));
  if (valid) {
    FSampleRate = int32_t(Format->nSamplesPerSec);
    FBitLength = Format->wBitsPerSample == 8 ? b8Bit : b16Bit;
    FSilence = FBitLength == b8Bit ? 128 : 0;
    // With more than two channels the mode keeps its former value.
    if (Format->nChannels <= 2) FMode = Format->nChannels == 1 ? mMono : mStereo;
    BuildWaveTable();
  }
  inherited::SetWaveFormat(Format);
}

void TZelGenerator::UpdateFormat() {
  // The ordinals are turned into numbers: 0 gives 8 bits or one channel, 1 gives 16 bits or two
  // channels. SetWaveFormat maps them back and rebuilds the table, which is why the setters that
  // call this need no rebuild of their own.
  BuildPCMFormat(FFormat, (int(FBitLength.load()) + 1) * 8, int(FMode.load()) + 1, FSampleRate);
  SetWaveFormat(&FFormat);
}

void TZelGenerator::SetSampleRate(int32_t Value) {
  if (Value == FSampleRate) return;
  FSampleRate = std::clamp(Value, int32_t(8000), int32_t(88200));
  UpdateFormat();
}

void TZelGenerator::SetBitLength(TZelBits Value) {
  if (Value == FBitLength) return;
  FBitLength = Value;
  FSilence = Value == b8Bit ? 128 : 0;
  UpdateFormat();
}

void TZelGenerator::SetMode(TZelMode Value) {
  if (Value == FMode || Value >= mMultiChannel) return;
  FMode = Value;
  UpdateFormat();
}

void TZelGenerator::SetWaveForm(TZelWaveForm Value) {
  if (Value == FWaveForm) return;
  FWaveForm = Value;
  BuildWaveTable();
}

void TZelGenerator::SetFrequency(double Value) {
  if (Value == FFrequency) return;
  // NaN is no frequency: it takes the lowest.
  FFrequency = std::isnan(Value) ? 0.01 : std::clamp(Value, 0.01, 100000.0);
}

void TZelGenerator::SetAmplitude(int32_t Value) { FAmplitude = std::clamp(Value, int32_t(0), UnityAmplitude); }

void TZelGenerator::SetDryAmplitude(int32_t Value) {
  FDryAmplitude = std::clamp(Value, int32_t(0), UnityAmplitude);
}

int16_t TZelGenerator::TableEntry(int32_t Index) {
  std::lock_guard<std::mutex> lock(FTableLock);
  return FTable && Index >= 0 && Index < TableLength ? FTable[Index] : 0;
}

void TZelGenerator::FillTable(int16_t* Table) const {
  // The peak follows the sample size, so a change of bit length needs a new table. With 127,
  // adding 128 to an entry gives 1 .. 255, which always fits a byte.
  const int64_t a = FBitLength == b16Bit ? 32767 : 127;
  constexpr int64_t n = TableLength, h = n / 2, q = n / 4;
  switch (FWaveForm.load()) {
    case wfSine:
      for (int64_t i = 0; i < n; ++i)
        Table[i] = int16_t(Round(sinl(2 * 3.14159265358979323846264338327950288L * i / n) * a));
      break;
    case wfSquare:
      // Entries 0 .. 50000 are low and 50001 .. 99999 are high.
      for (int64_t i = 0; i < n; ++i) Table[i] = int16_t(i <= h ? -a : a);
      break;
    case wfTriangle:
      // Rises to the peak at 25000, falls through 0 at 50000 to the negative peak at 75000, then
      // climbs back towards 0. In 16 bits, entry 12500 is 12500 x 32767 / 25000 = 16383 and entry
      // 87500 is 16383 - 32767 = -16384.
      for (int64_t i = 0; i < n; ++i)
        Table[i] = int16_t(i <= q ? i * a / q : i <= 3 * q ? (h - i) * a / q : (i - 3 * q) * a / q - a);
      break;
    case wfSawtoothPos:
      // Climbs from 0 to the peak at 50000, drops to the negative peak and climbs back towards 0.
      // In 16 bits, entry 75000 is 16383 - 32767 = -16384.
      for (int64_t i = 0; i < n; ++i) Table[i] = int16_t(i <= h ? i * a / h : (i - h) * a / h - a);
      break;
    case wfSawtoothNeg:
      for (int64_t i = 0; i < n; ++i) Table[i] = int16_t(i <= h ? -(i * a) / h : a - (i - h) * a / h);
      break;
    case wfNoise:
      // Gives -a .. a - 1. The noise is drawn once per build, so the same pattern repeats with
      // every pass through the table.
      for (int64_t i = 0; i < n; ++i) Table[i] = int16_t(Random(int32_t(2 * a)) - a);
      break;
  }
}

void TZelGenerator::BuildWaveTable() {
  if (!FTableReady) return;
  // Held for the whole build, because two setters at once would otherwise fill the same spare. It
  // is taken before FTableLock, and that order must be kept.
  std::lock_guard<std::mutex> build(FBuildLock);
  {
    std::lock_guard<std::mutex> lock(FTableLock);
    if (!FTable) return;  // designing: no table to read
  }
  if (!FSpare) FSpare.reset(new int16_t[TableLength]());
  FillTable(FSpare.get());
  std::lock_guard<std::mutex> lock(FTableLock);
  // The old table becomes the spare, so later rebuilds allocate nothing.
  FTable.swap(FSpare);
}

void TZelGenerator::Opened() {
  inherited::Opened();
  if (!FTableReady) {
    // Must be set first, as BuildWaveTable returns at once while it is false.
    FTableReady = true;
    BuildWaveTable();
  }
}

void TZelGenerator::Closed() {
  // Changes made while closed build no table; the next Opened builds it once from the settings
  // then in force.
  FTableReady = false;
  inherited::Closed();
}

void TZelGenerator::Started() {
  inherited::Started();
  FPhase = 0;
}

// Table entries per sample: 1000 Hz at 11025 samples a second gives about 9070.3, or some 11
// samples a period. It is read once per buffer, so a new frequency is heard from the next buffer
// on.
double TZelGenerator::PhaseStep() const { return FFrequency * TableLength / FSampleRate; }

void TZelGenerator::Generate(void* Buffer, int32_t Bytes) {
  if (!Buffer || Bytes <= 0) return;
  auto* p = static_cast<uint8_t*>(Buffer);
  const uint8_t silence = FSilence;
  // Held until the buffer is done, so a finished rebuild waits here with its swap.
  std::lock_guard<std::mutex> lock(FTableLock);
  if (!FTable) {
    std::memset(p, silence, size_t(Bytes));
    return;
  }
  TPhaseReader reader(FTable.get(), FPhase, PhaseStep(), FAmplitude);
  const bool sixteen = FBitLength == b16Bit;
  const int32_t sampleBytes = sixteen ? 2 : 1;
  const int32_t channels = FMode == mStereo ? 2 : 1;
  const int32_t frameBytes = sampleBytes * channels;
  const int32_t frames = Bytes / frameBytes;
  const TZelChannel channel = channels == 2 ? FChannel.load() : chBoth;
  uint8_t* end = p + frames * frameBytes;
  if (sixteen) {
    if (channels == 1) {
      for (; p < end; p += 2) Store16(p, reader.Next());
    } else if (channel == chBoth) {
      for (; p < end; p += 4) {
        // Read once per frame and stored twice; a read for each channel would double the pitch.
        const int32_t v = reader.Next();
        Store16(p, v);
        Store16(p + 2, v);
      }
    } else {
      // The unchosen channel is silent rather than whatever the buffer held before.
      const int32_t on = channel == chLeft ? 0 : 2;
      for (; p < end; p += 4) {
        Store16(p, 0);
        Store16(p + 2, 0);
        Store16(p + on, reader.Next());
      }
    }
  } else {
    if (channels == 1) {
      for (; p < end; ++p) *p = uint8_t(reader.Next() + 128);
    } else if (channel == chBoth) {
      for (; p < end; p += 2) p[0] = p[1] = uint8_t(reader.Next() + 128);
    } else {
      const int32_t on = channel == chLeft ? 0 : 1;
      for (; p < end; p += 2) {
        p[1 - on] = 128;
        p[on] = uint8_t(reader.Next() + 128);
      }
    }
  }
  // A partial frame at the end stays silent.
  std::memset(end, silence, size_t(Bytes - frames * frameBytes));
}

void TZelGenerator::ModulateAM(void* Buffer, int32_t Bytes) {
  if (!Buffer || Bytes <= 0) return;
  auto* p = static_cast<uint8_t*>(Buffer);
  std::lock_guard<std::mutex> lock(FTableLock);
  if (!FTable) return;
  TPhaseReader reader(FTable.get(), FPhase, PhaseStep(), FAmplitude);
  const int32_t dry = FDryAmplitude;
  const bool sixteen = FBitLength == b16Bit;
  const int32_t sampleBytes = sixteen ? 2 : 1;
  const int32_t channels = FMode == mStereo ? 2 : 1;
  const TZelChannel channel = channels == 2 ? FChannel.load() : chBoth;
  const int32_t frames = Bytes / (sampleBytes * channels);
  // out = x * Dry / 16384 + x * T / full scale, each cut toward zero, then clipped.
  auto modulate = [&](uint8_t* S, int32_t T) {
    if (sixteen) {
      const int32_t x = Load16(S);
      Store16(S, SaturateWord(x * dry / UnityAmplitude + x * T / 32768));
    } else {
      const int32_t x = int32_t(*S) - 128;
      *S = uint8_t(SaturateByte(x * dry / UnityAmplitude + x * T / 128) + 128);
    }
  };
  for (int32_t f = 0; f < frames; ++f, p += sampleBytes * channels) {
    // The phase moves once per frame, whichever channel is chosen. An unchosen channel keeps its
    // input unchanged.
    const int32_t t = reader.Next();
    if (channel != chRight) modulate(p, t);
    if (channels == 2 && channel != chLeft) modulate(p + sampleBytes, t);
  }
}

void TZelGenerator::ModulateFM(void* Buffer, int32_t Bytes) {
  if (!Buffer || Bytes <= 0) return;
  auto* p = static_cast<uint8_t*>(Buffer);
  std::lock_guard<std::mutex> lock(FTableLock);
  if (!FTable) return;
  TPhaseReader reader(FTable.get(), FPhase, PhaseStep(), FAmplitude);
  if (FBitLength == b16Bit) {
    // The input sample only sets the speed: 16384 gives 1.5 times the step and -32768 gives none,
    // so the phase never runs backwards. An odd last byte is left alone.
    for (uint8_t* end = p + Bytes / 2 * 2; p < end; p += 2) Store16(p, reader.NextFM(Load16(p) / 32768.0));
  } else {
    for (uint8_t* end = p + Bytes; p < end; ++p) *p = uint8_t(reader.NextFM((int32_t(*p) - 128) / 128.0) + 128);
  }
}

void TZelGenerator::Modulate(PWaveHdr LpWaveHdr) {
  // Only recorded bytes are modulated, and never more than the buffer holds.
  const int32_t bytes = int32_t(std::min(LpWaveHdr->dwBytesRecorded, LpWaveHdr->dwBufferLength));
  switch (FModulation.load()) {
    case moAM:
      ModulateAM(LpWaveHdr->lpData, bytes);
      break;
    case moFM:
      ModulateFM(LpWaveHdr->lpData, bytes);
      break;
    case moPM:
      break;
  }
}

void TZelGenerator::BufferReady(PWaveHdr LpWaveHdr) {
  // Done first, so that the inherited method already gets the modulated data.
  if (FEnabled) Modulate(LpWaveHdr);
  inherited::BufferReady(LpWaveHdr);
}

void TZelGenerator::BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) {
  inherited::BufferLoad(LpWaveHdr, MoreBuffers);
  if (GetInput()) {
    // A modulator passes its input's end on: only a source never runs dry.
    if (LpWaveHdr->dwBufferLength != 0 && FEnabled) Modulate(LpWaveHdr);
    return;
  }
  const int32_t capacity = int32_t(LpWaveHdr->dwBufferLength);
  if (FEnabled) Generate(LpWaveHdr->lpData, capacity);
  else if (capacity > 0) std::memset(LpWaveHdr->lpData, FSilence, size_t(capacity));
  // The buffer counts as full even when disabled, so a disabled source delivers silence instead of
  // ending. A length too large for 32 signed bits turns negative and is reported as 0.
  LpWaveHdr->dwBytesRecorded = DWORD(std::max(capacity, int32_t(0)));
  MoreBuffers = true;
}

void RegisterZelFXGen() { RegisterClass<TZelGenerator>(); }
