#include "ZelACMSup.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/ZelACM.h"
#include "engine/ZelWaveIO.h"

// A stage's source is its own buffer: the bytes it held back last time at the front,
// the new bytes (the caller's block, or the previous stage's output) copied in behind
// them. So held-back bytes never sit where the caller or the previous stage writes,
// and they never grow past the buffer.
struct TZelACMStage {
  std::vector<uint8_t> Source;       // held-back bytes, then the new ones
  std::vector<uint8_t> Destination;
  DWORD NewBytes = 0;                // the most new bytes one conversion brings
  DWORD Kept = 0;                    // held-back bytes at the front of Source
  HACMSTREAM Stream = nullptr;
  ACMSTREAMHEADER Header{};
  bool Prepared = false;
};

namespace {

// A format record with room for what a suggestion may add behind the base record.
using TFormat = std::vector<uint8_t>;
constexpr size_t FormatRoom = 256;

TFormat CopyFormat(const WAVEFORMATEX* F) {
  TFormat copy(std::max<size_t>(FormatRoom, size_t(WaveFormatSize(F))), 0);
  std::memcpy(copy.data(), F, size_t(WaveFormatSize(F)));
  if (F->wFormatTag == WAVE_FORMAT_PCM) reinterpret_cast<WAVEFORMATEX*>(copy.data())->cbSize = 0;
  return copy;
}

WAVEFORMATEX* Fmt(TFormat& F) { return reinterpret_cast<WAVEFORMATEX*>(F.data()); }

DWORD OpenFlags(bool RealTimeOnly) { return RealTimeOnly ? 0 : ACM_STREAMOPENF_NONREALTIME; }

bool Accepts(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst, bool RealTimeOnly) {
  return ACM().acmStreamOpen(nullptr, nullptr, const_cast<WAVEFORMATEX*>(Src), const_cast<WAVEFORMATEX*>(Dst),
                             nullptr, 0, 0, ACM_STREAMOPENF_QUERY | OpenFlags(RealTimeOnly)) == MMSYSERR_NOERROR;
}

bool Suggest(const WAVEFORMATEX* Src, TFormat& Dst, DWORD Flags) {
  return ACM().acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(Src), Fmt(Dst), DWORD(Dst.size()), Flags) ==
         MMSYSERR_NOERROR;
}

// The formats a conversion passes through, source first; one entry when nothing needs
// converting. Each step either reaches the destination directly or goes to a PCM format
// the ACM suggests; from there the search goes on.
std::optional<std::vector<TFormat>> FindPath(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst, bool RealTimeOnly) {
  if (!ACMUsable() || !Src || !Dst) return std::nullopt;
  std::vector<TFormat> path{CopyFormat(Src)};
  if (!ACMFormatsDiffer(Src, Dst)) return path;
  // Every step ends at the destination's channels and rate or fails, so a path is short;
  // the bound only guards against an ACM that suggests in circles.
  for (int step = 0; step < 4; ++step) {
    const WAVEFORMATEX* from = Fmt(path.back());
    if (Accepts(from, Dst, RealTimeOnly)) {
      path.push_back(CopyFormat(Dst));
      return path;
    }
    TFormat between(FormatRoom, 0);
    WAVEFORMATEX* i = Fmt(between);
    i->nChannels = Dst->nChannels;
    i->nSamplesPerSec = Dst->nSamplesPerSec;
    if (from->wFormatTag == WAVE_FORMAT_PCM) {
      if (from->nChannels == Dst->nChannels && from->nSamplesPerSec == Dst->nSamplesPerSec) return std::nullopt;
      if (!Suggest(from, between, ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC))
        return std::nullopt;
      if (!Accepts(i, Dst, RealTimeOnly)) {
        i->wBitsPerSample = i->wBitsPerSample == 16 ? 8 : 16;
        if (!Suggest(from, between,
                     ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC |
                         ACM_FORMATSUGGESTF_WBITSPERSAMPLE))
          return std::nullopt;
      }
    } else {
      i->wFormatTag = WAVE_FORMAT_PCM;
      // A decoder may suggest the destination's channels and rate and then refuse to
      // decode to them: that suggestion fails too, and the decoder's own PCM is asked for.
      if (!Suggest(from, between,
                   ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC) ||
          !Accepts(from, i, RealTimeOnly)) {
        std::fill(between.begin(), between.end(), 0);
        i->wFormatTag = WAVE_FORMAT_PCM;
        if (!Suggest(from, between, ACM_FORMATSUGGESTF_WFORMATTAG)) return std::nullopt;
      }
    }
    if (!Accepts(from, i, RealTimeOnly)) return std::nullopt;
    path.push_back(between);
    if (!ACMFormatsDiffer(i, Dst)) return path;
  }
  return std::nullopt;
}

void FreeStage(TZelACMStage* Stage) {
  if (Stage->Prepared) {
    Stage->Header.cbSrcLength = DWORD(Stage->Header.dwSrcUser);
    Stage->Header.cbDstLength = DWORD(Stage->Header.dwDstUser);
    ACM().acmStreamUnprepareHeader(Stage->Stream, &Stage->Header, 0);
  }
  if (Stage->Stream) ACM().acmStreamClose(Stage->Stream, 0);
  delete Stage;
}

// Opens the stream Src -> Dst with a source of NewBytes new bytes per conversion.
TZelACMStage* NewStage(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst, DWORD NewBytes, bool RealTimeOnly) {
  auto* stage = new TZelACMStage;
  stage->NewBytes = NewBytes;
  // Room for the new bytes and for as much held back again: a codec holds back less
  // than one of its blocks, or at most what it was given when its output was full.
  const DWORD align = std::max<DWORD>(Src->nBlockAlign, 1);
  stage->Source.assign(size_t(NewBytes) + std::max(NewBytes, align), 0);
  DWORD dstSize = 0;
  if (ACM().acmStreamOpen(&stage->Stream, nullptr, const_cast<WAVEFORMATEX*>(Src), const_cast<WAVEFORMATEX*>(Dst),
                          nullptr, 0, 0, OpenFlags(RealTimeOnly)) != MMSYSERR_NOERROR ||
      ACM().acmStreamSize(stage->Stream, DWORD(stage->Source.size()), &dstSize, ACM_STREAMSIZEF_SOURCE) !=
          MMSYSERR_NOERROR ||
      dstSize == 0) {
    FreeStage(stage);
    return nullptr;
  }
  stage->Destination.assign(dstSize, 0);
  ACMSTREAMHEADER& h = stage->Header;
  h.cbStruct = sizeof(ACMSTREAMHEADER);
  h.pbSrc = stage->Source.data();
  h.cbSrcLength = DWORD(stage->Source.size());
  h.dwSrcUser = h.cbSrcLength;
  h.pbDst = stage->Destination.data();
  h.cbDstLength = dstSize;
  h.dwDstUser = dstSize;
  if (ACM().acmStreamPrepareHeader(stage->Stream, &h, 0) != MMSYSERR_NOERROR) {
    FreeStage(stage);
    return nullptr;
  }
  stage->Prepared = true;
  return stage;
}

// One stage's conversion of its held-back bytes and Bytes new ones; the bytes produced,
// or -1.
int32_t ConvertStage(TZelACMChain& Chain, TZelACMStage& S, const uint8_t* Data, DWORD Bytes, DWORD Flags) {
  if (Bytes > S.NewBytes || S.Kept + Bytes > S.Source.size()) return -1;
  if (Bytes) std::memcpy(S.Source.data() + S.Kept, Data, Bytes);
  const DWORD total = S.Kept + Bytes;
  if (total == 0) return 0;
  ACMSTREAMHEADER& h = S.Header;
  h.cbSrcLength = total;
  h.cbDstLength = DWORD(h.dwDstUser);
  h.cbSrcLengthUsed = 0;
  h.cbDstLengthUsed = 0;
  if (ACM().acmStreamConvert(S.Stream, &h, Flags) != MMSYSERR_NOERROR) return -1;
  // Conversions here are synchronous; the wait is bounded all the same.
  const DWORD start = GetTickCount();
  while (!(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE)) {
    if (GetTickCount() - start > 5000) return -1;
    Sleep(0);
  }
  const DWORD used = std::min(h.cbSrcLengthUsed, total);
  const DWORD produced = std::min(h.cbDstLengthUsed, DWORD(h.dwDstUser));
  S.Kept = total - used;
  if (S.Kept) {
    std::memmove(S.Source.data(), S.Source.data() + used, S.Kept);
    Chain.Pending = true;
  }
  if (used > 0 && produced == 0 && (Flags & ACM_STREAMCONVERTF_BLOCKALIGN)) Chain.Drained = true;
  return int32_t(produced);
}

int32_t Convert(PZelACMChain Chain, int32_t Bytes, DWORD Flags) {
  if (!Chain) return 0;
  Bytes = std::clamp(Bytes, 0, Chain->BlockSize);
  Chain->Pending = false;
  Chain->Drained = false;
  const uint8_t* data = Chain->InputBuffer;
  int32_t bytes = Bytes;
  for (TZelACMStage* stage : Chain->Stages) {
    bytes = ConvertStage(*Chain, *stage, data, DWORD(bytes), Flags);
    if (bytes < 0) return -1;
    data = stage->Destination.data();
  }
  Chain->Produced = bytes;
  return bytes;
}

}  // namespace

bool ACMFormatsDiffer(const WAVEFORMATEX* A, const WAVEFORMATEX* B) {
  if (!A || !B) return true;
  return A->wFormatTag != B->wFormatTag || A->wBitsPerSample != B->wBitsPerSample ||
         A->nChannels != B->nChannels || A->nSamplesPerSec != B->nSamplesPerSec;
}

bool ACMSuggestPCMFormat(const WAVEFORMATEX* F, WAVEFORMATEX* P) {
  if (!P) return false;
  *P = WAVEFORMATEX{};
  if (!F) return false;
  if (F->wFormatTag == WAVE_FORMAT_PCM) {
    *P = *F;
    P->cbSize = 0;
    return true;
  }
  if (!ACMUsable()) return false;
  P->wFormatTag = WAVE_FORMAT_PCM;
  if (ACM().acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(F), P, sizeof(WAVEFORMATEX),
                             ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR &&
      Accepts(F, P, true))
    return true;
  *P = WAVEFORMATEX{};
  return false;
}

bool ACMCanConvert(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst, bool RealTimeOnly) {
  return FindPath(Src, Dst, RealTimeOnly).has_value();
}

PZelACMChain ACMCreateChain(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst, void* InputBuffer,
                            bool RealTimeOnly, int32_t BlockSize) {
  std::optional<std::vector<TFormat>> path = FindPath(Src, Dst, RealTimeOnly);
  if (!path) return nullptr;
  auto* chain = new TZelACMChain;
  const int32_t align = std::max<int32_t>(Src->nBlockAlign, 1);
  chain->BlockSize = align * std::max<int32_t>(BlockSize / align, 1);
  if (InputBuffer) {
    chain->InputBuffer = static_cast<uint8_t*>(InputBuffer);
  } else {
    chain->InputBuffer = new (std::nothrow) uint8_t[size_t(chain->BlockSize) * 4]();
    chain->OwnsInput = true;
    if (!chain->InputBuffer) {
      ACMFreeChain(chain);
      return nullptr;
    }
  }
  chain->LastOutput = chain->InputBuffer;
  chain->LastOutputSize = DWORD(chain->BlockSize);
  for (size_t i = 1; i < path->size(); ++i) {
    TZelACMStage* stage = NewStage(Fmt((*path)[i - 1]), Fmt((*path)[i]), chain->LastOutputSize, RealTimeOnly);
    if (!stage) {
      ACMFreeChain(chain);
      return nullptr;
    }
    chain->Stages.push_back(stage);
    chain->LastOutput = stage->Destination.data();
    chain->LastOutputSize = DWORD(stage->Destination.size());
  }
  return chain;
}

int32_t ACMConvertChain(PZelACMChain Chain, int32_t Bytes) {
  return Convert(Chain, Bytes, ACM_STREAMCONVERTF_BLOCKALIGN);
}

int32_t ACMConvertChainEnd(PZelACMChain Chain, int32_t Bytes) {
  return Convert(Chain, Bytes, ACM_STREAMCONVERTF_END);
}

int ACMResetChain(PZelACMChain Chain) {
  if (!Chain) return 0;
  Chain->SavedProduced = Chain->Produced;
  Chain->Pending = false;
  Chain->Drained = false;
  for (TZelACMStage* s : Chain->Stages) {
    s->Kept = 0;
    ACMSTREAMHEADER& h = s->Header;
    h.cbSrcLength = 0;
    h.cbDstLength = DWORD(h.dwDstUser);
    h.cbSrcLengthUsed = 0;
    h.cbDstLengthUsed = 0;
    ACM().acmStreamConvert(s->Stream, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END);
  }
  return 1;
}

void ACMFreeChain(PZelACMChain& Chain) {
  if (!Chain) return;
  for (auto it = Chain->Stages.rbegin(); it != Chain->Stages.rend(); ++it) FreeStage(*it);
  if (Chain->OwnsInput) delete[] Chain->InputBuffer;
  delete Chain;
  Chain = nullptr;
}
