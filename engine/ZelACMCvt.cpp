/*
 * Converts audio between wave formats inside a chain of components, by push (BufferReady) or by
 * pull (BufferLoad). A format or setting change runs UpdateFormat, which picks the target, tests
 * whether it can be reached and announces the result downstream. Opening creates the conversion
 * chain and starting lets data through it; both must have happened, or buffers go to the base
 * class unconverted. FChainBytes and FChainRead track the output of the last conversion, and
 * stopping or flushing discards what is unread. The PCM variant replaces only the choice of the
 * target.
 */
#include "ZelACMCvt.h"

#include <algorithm>
#include <cstring>

#include "engine/ZelObj.h"
#include "engine/ZelPCMSup.h"

const TEnumType ZelConvertQualityType{"TZelConvertQuality", {"cqHigh", "cqLow"}};
const TEnumType ZelRequiredParamType{"TZelRequiredParam", {"rpBits", "rpChannels", "rpSampleRate"}};

namespace {

const char* const CannotConvert = "Unable to convert to destination format";

// Empty conversions in a row that a pull tolerates while input still flows.
constexpr int MaxEmptyConversions = 5;

}  // namespace

// ---- TZelACMConverter ---------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelACMConverter, TZelDSPComponent)

std::vector<TPropInfo> TZelACMConverter::PublishedProps() {
  using C = TZelACMConverter;
  return {PublishInput<C>(), PublishOutput<C>(), published::Bool<C>("Enabled", &C::GetEnabled, &C::SetEnabled),
          published::Enum<C>("Quality", &C::GetQuality, &C::SetQuality, ZelConvertQualityType)};
}

TZelACMConverter::TZelACMConverter(TComponent* AOwner) : TZelDSPComponent(AOwner) {}

void TZelACMConverter::BeforeDestruction() {
  CloseConversion();
  inherited::BeforeDestruction();
}

TZelACMConverter::~TZelACMConverter() { CloseConversion(); }

void TZelACMConverter::Loaded() {
  // The base would hand the output format back to SetWaveFormat as a target; the
  // format is worked out again instead, and sent downstream from there.
  TZelCustomDSPComponent::Loaded();
  UpdateFormat();
}

void TZelACMConverter::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateFormat();
}

void TZelACMConverter::SetQuality(TZelConvertQuality Value) {
  if (Value == FQuality) return;
  FQuality = Value;
  UpdateFormat();
}

void TZelACMConverter::InputFormatChanged(const WAVEFORMATEX* Format) {
  // The test compares addresses, not contents: an equal format held elsewhere is still copied and
  // the target worked out again.
  if (Format && Format == FSourceFormat.get()) return;
  FSourceFormat = OwnedWaveFormat(Format);
  UpdateFormat();
}

void TZelACMConverter::SetWaveFormat(const WAVEFORMATEX* Format) {
  if (!Format || FormatFlowSuspended()) return;
  FRequestedFormat = OwnedWaveFormat(Format);
  UpdateFormat();
}

void TZelACMConverter::BuildDestFormat() {
  FDestFormat = FEnabled ? OwnedWaveFormat(FRequestedFormat.get()) : nullptr;
}

// Decides between converting and passing through. The results go to the inherited setter, because
// this class's own SetWaveFormat would store them as the requested format and call back into
// UpdateFormat.
void TZelACMConverter::UpdateFormat() {
  FDiffer = false;
  FConvertible = false;
  if (FSourceFormat && FEnabled) {
    BuildDestFormat();
    if (ACMFormatsDiffer(FSourceFormat.get(), FDestFormat.get())) {
      FDiffer = true;
      // The quality test is the same one OpenConversion passes to ACMCreateChain, so a pair
      // accepted here is later opened under the same real-time restriction.
      if (ACMCanConvert(FSourceFormat.get(), FDestFormat.get(), FQuality == cqLow)) {
        FConvertible = true;
        inherited::SetWaveFormat(FDestFormat.get());
        return;
      }
    }
  }
  // Reached with no source, when disabled, with equal formats or with an unreachable target. In
  // the last case FDiffer stays true, which makes OpenConversion throw.
  inherited::SetWaveFormat(FSourceFormat.get());
}

void TZelACMConverter::ConversionFailed() {
  // With this cleared, Converting() is false and OpenConversion fails without trying a chain,
  // until UpdateFormat finds the pair convertible again.
  FConvertible = false;
  throw EZelConverterError(CannotConvert);
}

void TZelACMConverter::OpenConversion() {
  if (FConversionOpened || !FEnabled) return;
  // Equal formats skip this block and open without a chain. The target is FWaveFormat, the format
  // already announced downstream.
  if (FDiffer) {
    if (FConvertible)
      FChain = ACMCreateChain(FSourceFormat.get(), FWaveFormat, nullptr, FQuality == cqLow, SourceBlock);
    // A source block larger than the most one conversion takes cannot be converted.
    if (FChain && FChain->BlockSize > SourceBlock) ACMFreeChain(FChain);
    // Catches an unconvertible pair, a chain that could not be created and one freed for its block
    // size. The throw comes before FConversionOpened is set, so a later open tries again.
    if (!FChain) ConversionFailed();
  }
  FChainBytes = FChainRead = 0;
  FConversionOpened = true;
}

void TZelACMConverter::CloseConversion() {
  // Stopping comes first so that no conversion counts as started once the chain is freed.
  StopConversion();
  FConversionOpened = false;
  ACMFreeChain(FChain);
  FChainBytes = FChainRead = 0;
}

void TZelACMConverter::StartConversion() {
  if (!FConversionOpened || FConversionStarted) return;
  FConversionStarted = true;
  // A new run must ask the input again, even if the last one ended with the input exhausted.
  FPullMore = false;
  FInputDone = false;
}

void TZelACMConverter::StopConversion() {
  if (!FConversionStarted) return;
  FConversionStarted = false;
  // Marks all output as read. This also ends the delivery loop in BufferReady when the receiver
  // stops the converter from inside its callback.
  FChainRead = FChainBytes;
}

void TZelACMConverter::Opened() {
  // The chain is set up before the base opens, so a conversion that cannot be set up throws before
  // the base has done anything.
  OpenConversion();
  inherited::Opened();
}

void TZelACMConverter::Closed() {
  CloseConversion();
  inherited::Closed();
}

void TZelACMConverter::Started() {
  inherited::Started();
  StartConversion();
}

void TZelACMConverter::Stopped() {
  StopConversion();
  inherited::Stopped();
}

void TZelACMConverter::Flushed() {
  inherited::Flushed();
  if (FChain) ACMResetChain(FChain);
  // What was converted before the flush belongs to the old position.
  FChainRead = FChainBytes;
  FPullMore = false;
  // The input may have data again after a flush, so a pull must not go straight to draining the
  // chain.
  FInputDone = false;
}

void TZelACMConverter::BufferReady(PWaveHdr LpWaveHdr) {
  if (!FConversionOpened || !FConversionStarted || !Converting()) {
    inherited::BufferReady(LpWaveHdr);
    return;
  }
  // Without an output the buffer is dropped before any conversion.
  if (!FOutput.load()) return;
  const auto* data = reinterpret_cast<const uint8_t*>(LpWaveHdr->lpData);
  const int32_t total = int32_t(LpWaveHdr->dwBytesRecorded);
  // At least 1, since a limit of 0 would make n 0 below and the loop would never advance.
  const int32_t pieceLimit = std::max<int32_t>(GetBufferSize(), 1);
  // Splits the buffer into source blocks: 10000 bytes with a BlockSize of 4096 go in as 4096, 4096
  // and 1808. FChain is tested on each round because the receiver may close the converter during
  // delivery.
  for (int32_t at = 0; at < total && FChain;) {
    const int32_t piece = std::min(total - at, FChain->BlockSize);
    std::memcpy(FChain->InputBuffer, data + at, size_t(piece));
    at += piece;
    const int32_t produced = ACMConvertChain(FChain, piece);
    // No output is accepted only while the chain reports Pending or Drained; otherwise it counts
    // as a failure.
    if (produced < 0 || (produced == 0 && !FChain->Pending && !FChain->Drained)) ConversionFailed();
    FChainBytes = produced;
    FChainRead = 0;
    while (FConversionStarted && FChainRead < FChainBytes) {
      const int32_t n = std::min(FChainBytes - FChainRead, pieceLimit);
      FScratch = TZelBufferHeader{};
      CopyLoopFields(*LpWaveHdr, FScratch);
      // Points straight into the chain's output without copying, so the receiver has to use the
      // bytes before its call returns.
      FScratch.lpData = reinterpret_cast<LPSTR>(FChain->LastOutput + FChainRead);
      FScratch.dwBufferLength = DWORD(n);
      FScratch.dwBytesRecorded = DWORD(n);
      // Advanced before the call, because the receiver may stop or flush and so set FChainRead to
      // FChainBytes. With 1000 bytes and n 400, adding afterwards would give 1400.
      FChainRead += n;
      inherited::BufferReady(&FScratch);
    }
  }
}

void TZelACMConverter::DeliverOutput(PWaveHdr H) {
  const int32_t room = int32_t(H->dwBufferLength) - int32_t(H->dwBytesRecorded);
  const int32_t n = std::min(FChainBytes - FChainRead, room);
  // Covers both nothing unread and a full buffer; FChain is not touched in either case.
  if (n <= 0) return;
  std::memcpy(H->lpData + H->dwBytesRecorded, FChain->LastOutput + FChainRead, size_t(n));
  H->dwBytesRecorded += DWORD(n);
  FChainRead += n;
}

int32_t TZelACMConverter::PullSource(PWaveHdr H) {
  TZelDSPComponent* input = FInput;
  FScratch = TZelBufferHeader{};
  FScratch.lpData = reinterpret_cast<LPSTR>(FChain->InputBuffer);
  // Exactly whole source blocks: the chain converts no more than that per call.
  FScratch.dwBufferLength = DWORD(FChain->BlockSize);
  CopyLoopFields(*H, FScratch);
  bool more = false;
  if (input) input->BufferLoad(&FScratch, more);
  // Loop fields travel both ways: the request's go upstream, and what the input set comes back, so
  // BufferLoad can see LoopedMark.
  CopyLoopFields(FScratch, *H);
  // Keeps a wrong count from upstream within the chain's input buffer.
  const int32_t got = std::clamp(int32_t(FScratch.dwBytesRecorded), int32_t(0), FChain->BlockSize);
  FPullMore = more;
  // An empty answer ends the input even if it promised more, so BufferLoad does not keep asking.
  if (!more || got == 0) FInputDone = true;
  return got;
}

void TZelACMConverter::BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) {
  if (!FConversionOpened || !FConversionStarted || !Converting()) {
    inherited::BufferLoad(LpWaveHdr, MoreBuffers);
    return;
  }
  if (!FInput.load()) return;
  PWaveHdr h = LpWaveHdr;
  h->dwBytesRecorded = 0;
  int empty = 0;
  // Each round delivers first, so output left from the previous pull goes out before new input is
  // taken. If conversions give 2048 bytes and 6000 are asked for, the third delivers 1904 and
  // leaves 144 for the next pull.
  for (;;) {
    DeliverOutput(h);
    // Tested after delivery, so a block that came with a loop mark is converted and handed over
    // before the pull ends.
    if (h->LoopedMark || !FConversionStarted || h->dwBytesRecorded >= h->dwBufferLength) break;
    const int32_t got = FInputDone ? 0 : PullSource(h);
    if (got > 0) {
      const int32_t produced = ACMConvertChain(FChain, got);
      if (produced < 0) ConversionFailed();
      FChainBytes = produced;
      FChainRead = 0;
      if (produced > 0) {
        empty = 0;
        continue;
      }
      if (!FInputDone) {
        // The fifth empty conversion in a row fails the pull instead of looping on; any output
        // resets the count.
        if (++empty >= MaxEmptyConversions) ConversionFailed();
        continue;
      }
    }
    // The input's end: what the stages still hold comes out.
    const int32_t tail = ACMConvertChainEnd(FChain, 0);
    // Nothing left, or an error while draining, ends the pull with the bytes gathered so far.
    if (tail < 1) break;
    FChainBytes = tail;
    FChainRead = 0;
  }
  // More is due while the input promises it, converted bytes did not fit, or the chain reports
  // Pending.
  MoreBuffers = FPullMore || FChainRead < FChainBytes || (FChain && FChain->Pending);
}

// ---- TZelPCMConverter ---------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelPCMConverter, TZelACMConverter)

std::vector<TPropInfo> TZelPCMConverter::PublishedProps() {
  using C = TZelPCMConverter;
  return {published::Bool<C>("AutoConvert", &C::GetAutoConvert, &C::SetAutoConvert),
          published::Int<C>("SampleRate", &C::GetSampleRate, &C::SetSampleRate),
          published::Enum<C>("BitLength", &C::GetBitLength, &C::SetBitLength, ZelBitsType),
          published::Enum<C>("Mode", &C::GetMode, &C::SetMode, ZelModeType),
          published::SetOf<C>("Required", &C::GetRequired, &C::SetRequired, ZelRequiredParamType)};
}

void TZelPCMConverter::SetWaveFormat(const WAVEFORMATEX* Format) {
  // None gets past this test and is then ignored by the base setter. A valid format only triggers
  // a new calculation, since BuildDestFormat here works from the properties and the source, not
  // from the format passed in.
  if (Format && !IsValidPCMFormat(Format) && !GetComponentState().Contains(csDesigning))
    throw EZelConverterError(LoadResStr(62));
  inherited::SetWaveFormat(Format);
}

void TZelPCMConverter::BuildDestFormat() {
  FDestFormat.reset();
  if (!FEnabled) return;
  // The enum values count from 0: bit length 1 gives (1 + 1) * 8 = 16 bits, and mode 1 gives 2
  // channels.
  const int ownBits = (int(FBitLength) + 1) * 8, ownChannels = int(FMode) + 1;
  WAVEFORMATEX target{};
  if (FSourceFormat) {
    WAVEFORMATEX suggested{};
    ACMSuggestPCMFormat(FSourceFormat.get(), &suggested);
    if (FAutoConvert) {
      target = suggested;
    } else {
      // Each value not named in Required comes from the suggestion: with only rpBits, the bits are
      // the converter's own and the channels and rate are suggested.
      BuildPCMFormat(target, FRequired.Contains(rpBits) ? ownBits : suggested.wBitsPerSample,
                     FRequired.Contains(rpChannels) ? ownChannels : suggested.nChannels,
                     FRequired.Contains(rpSampleRate) ? FSampleRate : int(suggested.nSamplesPerSec));
    }
  } else {
    BuildPCMFormat(target, ownBits, ownChannels, FSampleRate);
  }
  // A zero tag means no format was filled in, so the target stays none.
  if (target.wFormatTag) FDestFormat = OwnedWaveFormat(&target);
}

// Runs after each property change. It passes the new target through the virtual setter, so it is
// validated and announced like one set from outside.
void TZelPCMConverter::UpdatePCMFormat() {
  BuildDestFormat();
  const WAVEFORMATEX* target = FDestFormat ? FDestFormat.get() : FSourceFormat.get();
  // The setter copies before it rebuilds the target.
  TWaveFormatPtr copy = OwnedWaveFormat(target);
  SetWaveFormat(copy.get());
}

void TZelPCMConverter::SetAutoConvert(bool Value) {
  if (Value == FAutoConvert) return;
  FAutoConvert = Value;
  UpdatePCMFormat();
}

void TZelPCMConverter::SetBitLength(TZelBits Value) {
  if (Value == FBitLength) return;
  FBitLength = Value;
  UpdatePCMFormat();
}

void TZelPCMConverter::SetMode(TZelMode Value) {
  // Modes beyond stereo are ignored without an error.
  if (Value == FMode || Value > mStereo) return;
  FMode = Value;
  UpdatePCMFormat();
}

void TZelPCMConverter::SetSampleRate(int32_t Value) {
  // Clamped before the comparison, so asking for 100000 when the rate is already 88200 changes
  // nothing.
  Value = std::clamp(Value, int32_t(8000), int32_t(88200));
  if (Value == FSampleRate) return;
  FSampleRate = Value;
  UpdatePCMFormat();
}

void TZelPCMConverter::SetRequired(TZelRequiredParams Value) {
  // While AutoConvert is on the set is stored, but it affects the target only when there is no
  // suggestion to follow or AutoConvert is turned off.
  if (Value == FRequired) return;
  FRequired = Value;
  UpdatePCMFormat();
}

void RegisterZelACMCvt() {
  RegisterClass<TZelACMConverter>();
  RegisterClass<TZelPCMConverter>();
}
