/*
 * Pulls encoded blocks from the upstream component on demand, decodes them into FOutputBuffer and
 * hands the PCM out in whatever portions the caller's header has room for. A change of input
 * format, bit length or enabled state goes through UpdateFormat, which settles the published
 * format and the two flags that OpenConversion and BufferLoad go by. Opening allocates the buffers
 * and starting resets the decoder; without both, pulls go to the inherited BufferLoad. Decoded
 * bytes between FOutputRead and FOutputBytes wait there for the next call.
 */
#include "ZelADCvt.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/ZelADPCM.h"
#include "engine/ZelPCMSup.h"

namespace {

const char* const CannotConvert = "Unable to convert to destination format";

// The first tag has its own pair of decoders, mono and stereo; the other two share a second pair,
// as Decode shows.
constexpr WORD TagAntex = 0x0003, TagAntexE1 = 0x0033, TagAntexE2 = 0x0206;

bool IsAntexTag(WORD Tag) { return Tag == TagAntex || Tag == TagAntexE1 || Tag == TagAntexE2; }

}  // namespace

IMPLEMENT_CLASS_PROPS(TZelADPCMConverter, TZelDSPComponent)

std::vector<TPropInfo> TZelADPCMConverter::PublishedProps() {
  using C = TZelADPCMConverter;
  return {PublishInput<C>(), PublishOutput<C>(),
          published::Enum<C>("BitLength", &C::GetBitLength, &C::SetBitLength, ZelBitsType),
          published::Bool<C>("Enabled", &C::GetEnabled, &C::SetEnabled)};
}

TZelADPCMConverter::TZelADPCMConverter(TComponent* AOwner) : TZelDSPComponent(AOwner) {}

void TZelADPCMConverter::BeforeDestruction() {
  CloseConversion();
  inherited::BeforeDestruction();
}

TZelADPCMConverter::~TZelADPCMConverter() { CloseConversion(); }

void TZelADPCMConverter::Loaded() {
  TZelCustomDSPComponent::Loaded();
  UpdateFormat();
}

void TZelADPCMConverter::InputFormatChanged(const WAVEFORMATEX* Format) {
  // Compares addresses, not contents: an equal record held elsewhere still goes through
  // UpdateFormat.
  if (Format && Format == FSourceFormat.get()) return;
  FSourceFormat = OwnedWaveFormat(Format);
  UpdateFormat();
}

void TZelADPCMConverter::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateFormat();
}

void TZelADPCMConverter::SetBitLength(TZelBits Value) {
  if (Value == FBitLength) return;
  FBitLength = Value;
  UpdateFormat();
}

void TZelADPCMConverter::BuildDestFormat() {
  // A null FDestFormat tells UpdateFormat that the source cannot be decoded, so it is cleared
  // before the first return.
  FDestFormat.reset();
  const WAVEFORMATEX* src = FSourceFormat.get();
  if (!src || !FEnabled) return;
  // Ordinal 0 gives 8 bits, ordinal 1 gives 16.
  const int bits = (int(FBitLength) + 1) * 8;
  // 4-bit codes of one or two channels only: a tag-3 file of 32-bit floats, say, is not
  // ADPCM at all, and a block layout that would decode beyond its block is refused.
  if (src->wBitsPerSample != 4 || src->nChannels < 1 || src->nChannels > 2) return;
  WAVEFORMATEX pcm{};
  if (src->wFormatTag == WAVE_FORMAT_ADPCM) {
    TZelMsAdpcmFormat suggested;
    if (!IsMsAdpcmBlockLayoutValid(src) || !SuggestAdpcmFormat(src, suggested, bits, 0, 0)) return;
    pcm = suggested.Format;
  } else if (IsAntexTag(src->wFormatTag)) {
    BuildPCMFormat(pcm, bits, src->nChannels, int(src->nSamplesPerSec));
  } else {
    return;
  }
  FDestFormat = OwnedWaveFormat(&pcm);
}

void TZelADPCMConverter::UpdateFormat() {
  FNeedsDecoding = false;
  FDecodable = false;
  if (FSourceFormat && FEnabled && FSourceFormat->wFormatTag != WAVE_FORMAT_PCM) {
    FNeedsDecoding = true;
    BuildDestFormat();
    if (FDestFormat && FDestFormat->wFormatTag == WAVE_FORMAT_PCM) {
      FDecodable = true;
      // This class overrides SetWaveFormat with an empty body, so only the inherited one publishes
      // the format.
      inherited::SetWaveFormat(FDestFormat.get());
      return;
    }
  }
  // A source that needs decoding but cannot be decoded comes here too: its own format is passed
  // on, and the error waits for OpenConversion.
  inherited::SetWaveFormat(FSourceFormat.get());
}

void TZelADPCMConverter::OpenConversion() {
  if (FConversionOpened || !FEnabled) return;
  if (FNeedsDecoding) {
    if (!FDecodable) throw EZelADPCMError(CannotConvert);
    const WAVEFORMATEX* src = FSourceFormat.get();
    int32_t outputSize;
    if (src->wFormatTag == WAVE_FORMAT_ADPCM) {
      // Whole blocks only, one at least: a block never decodes past the output.
      const int32_t align = src->nBlockAlign;
      // An nBlockAlign of 1024 gives 4 blocks and a pull of 4096 bytes; one of 6000 gives 1 block
      // and a pull of 6000. BuildDestFormat has already refused a zero align through its layout
      // check.
      const int32_t blocks = std::max<int32_t>(InputSize / align, 1);
      FPullSize = blocks * align;
      outputSize = blocks * reinterpret_cast<const TZelMsAdpcmFormat*>(src)->SamplesPerBlock * FDestFormat->nBlockAlign;
    } else {
      FPullSize = InputSize;
      // An input byte holds two codes and each becomes a 16-bit sample: 4096 bytes in, 16384 out.
      outputSize = InputSize * 4;
    }
    try {
      FInputBlock.assign(size_t(FPullSize), 0);
      FOutputBuffer.assign(size_t(outputSize), 0);
    } catch (const std::bad_alloc&) {
      FDecodable = false;
      throw EZelADPCMError(CannotConvert);
    }
  }
  FConversionOpened = true;
}

void TZelADPCMConverter::CloseConversion() {
  if (!FConversionOpened) return;
  StopConversion();
  FConversionOpened = false;
  // Swapping with an empty vector releases the memory, where clear would keep the capacity.
  std::vector<uint8_t>().swap(FInputBlock);
  std::vector<uint8_t>().swap(FOutputBuffer);
  FOutputBytes = FOutputRead = 0;
}

void TZelADPCMConverter::StartConversion() {
  if (!FConversionOpened || FConversionStarted) return;
  FConversionStarted = true;
  FPullMore = false;
  FInputDone = false;
  FOutputBytes = FOutputRead = 0;
  FDecoderState = TZelAntexState{};
}

void TZelADPCMConverter::StopConversion() {
  if (!FConversionStarted) return;
  FConversionStarted = false;
  // Counts the remaining decoded bytes as handed out, so they do not surface after a restart.
  FOutputRead = FOutputBytes;
}

void TZelADPCMConverter::Opened() {
  // Comes before the inherited step, so an undecodable format throws before that step is taken.
  OpenConversion();
  inherited::Opened();
}

void TZelADPCMConverter::Closed() {
  CloseConversion();
  inherited::Closed();
}

void TZelADPCMConverter::Started() {
  inherited::Started();
  StartConversion();
}

void TZelADPCMConverter::Stopped() {
  StopConversion();
  inherited::Stopped();
}

void TZelADPCMConverter::Flushed() {
  inherited::Flushed();
  FOutputRead = FOutputBytes;
  // This state carries over from one pull to the next, and what it learned before the jump does
  // not fit the data after it.
  FDecoderState = TZelAntexState{};
  // The source reads again from its new position.
  FPullMore = false;
  FInputDone = false;
}

int32_t TZelADPCMConverter::Decode(int32_t Bytes) {
  const WAVEFORMATEX* src = FSourceFormat.get();
  uint8_t* out = FOutputBuffer.data();
  const uint8_t* in = FInputBlock.data();
  const int32_t capacity = int32_t(FOutputBuffer.size());
  if (src->wFormatTag == WAVE_FORMAT_ADPCM)
    return DecodeMsAdpcmBlocks(src, FDestFormat.get(), in, Bytes, out, capacity);
  // The decoders write 16-bit samples even when 8 bits are wanted, so the limit is four output
  // bytes per input byte; the narrowing to 8 bits then happens in place.
  Bytes = std::min(Bytes, capacity / 4);
  const bool stereo = src->nChannels == 2;
  int32_t n;
  if (src->wFormatTag == TagAntex)
    n = stereo ? DecodeAntexStereo(FDecoderState, Bytes, out, in) : DecodeAntexMono(FDecoderState, Bytes, out, in);
  else
    n = stereo ? DecodeAntexEStereo(FDecoderState, Bytes, out, in) : DecodeAntexEMono(FDecoderState, Bytes, out, in);
  if (FDestFormat->wBitsPerSample == 8) n = Convert8And16Bit(8, out, 16, n, out);
  return n;
}

void TZelADPCMConverter::BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) {
  if (!FConversionOpened || !FConversionStarted || !FEnabled || !FNeedsDecoding || !FDecodable) {
    inherited::BufferLoad(LpWaveHdr, MoreBuffers);
    return;
  }
  TZelDSPComponent* input = FInput;
  if (!input) return;
  PWaveHdr h = LpWaveHdr;
  h->dwBytesRecorded = 0;
  for (;;) {
    const int32_t room = int32_t(h->dwBufferLength) - int32_t(h->dwBytesRecorded);
    // Leftovers of the previous pull go out before a new one is made, because Decode overwrites
    // FOutputBuffer from its start.
    const int32_t n = std::min(FOutputBytes - FOutputRead, room);
    if (n > 0) {
      std::memcpy(h->lpData + h->dwBytesRecorded, FOutputBuffer.data() + FOutputRead, size_t(n));
      h->dwBytesRecorded += DWORD(n);
      FOutputRead += n;
    }
    if (h->LoopedMark || !FConversionStarted || h->dwBytesRecorded >= h->dwBufferLength || FInputDone) break;
    FScratch = TZelBufferHeader{};
    FScratch.lpData = reinterpret_cast<LPSTR>(FInputBlock.data());
    FScratch.dwBufferLength = DWORD(FPullSize);
    CopyLoopFields(*h, FScratch);
    bool more = false;
    input->BufferLoad(&FScratch, more);
    CopyLoopFields(FScratch, *h);
    // Upstream's count is held to the size of FInputBlock, so Decode cannot read beyond it.
    const int32_t got = std::clamp(int32_t(FScratch.dwBytesRecorded), int32_t(0), FPullSize);
    FPullMore = more;
    if (!more || got == 0) FInputDone = true;
    if (got == 0) break;
    // Bytes that arrive with the source's last pull are still decoded; the next round copies them
    // out before FInputDone ends the loop.
    const int32_t decoded = Decode(got);
    if (decoded <= 0) {
      // An undecodable block ends the stream: its bytes are no PCM to pass on.
      FInputDone = true;
      FPullMore = false;
      break;
    }
    FOutputBytes = decoded;
    FOutputRead = 0;
  }
  // Decoded bytes still waiting count as more, even after the source has ended: with 16384 decoded
  // and a 10000-byte buffer, this call reports true and the next delivers the other 6384.
  MoreBuffers = FPullMore || FOutputRead < FOutputBytes;
}

void RegisterZelADCvt() { RegisterClass<TZelADPCMConverter>(); }
