// A replacement ACM for tests: a driver whose acceptances and suggestions a test sets,
// and whose "codec" copies whole source blocks (so what comes out must be exactly what
// went in, in order). TFakeACMBinding puts it in place for its lifetime.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "engine/ZelACM.h"

namespace testsupport {

// Block size and byte rate follow from the arguments: 16 bits, 2 channels at 44100 give 4-byte
// blocks and 176400 bytes a second.
inline WAVEFORMATEX FakePcm(int bits, int channels, int rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = DWORD(rate);
  f.wBitsPerSample = WORD(bits);
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

struct FakeStream {
  WAVEFORMATEX Src, Dst;
};

struct FakeACM {
  // Which conversions it accepts.
  std::function<bool(const WAVEFORMATEX&, const WAVEFORMATEX&)> Accepts;
  // What a decoder suggests for a compressed format.
  WAVEFORMATEX DecodesTo{};
  int Queries = 0;
  // Real opens only, in order; accepted queries count in Queries instead.
  std::vector<std::pair<WAVEFORMATEX, WAVEFORMATEX>> Opened;
  int Prepared = 0, Closed = 0;
  bool FailConvert = false;
  bool Swallow = false;  // takes the bytes and gives nothing (yet)
  // Bytes a conversion keeps back beyond block alignment, when the output is "full".
  DWORD ConvertLimit = 0;
  int Converts = 0;  // conversions asked for
};
// The ACM callbacks get no context argument, so they reach the test's settings through this
// pointer; one fake is active at a time.
inline FakeACM* gFake = nullptr;

inline MMRESULT ACMAPI FakeSuggest(HACMDRIVER, LPWAVEFORMATEX src, LPWAVEFORMATEX dst, DWORD, DWORD flags) {
  // A PCM source starts from its own format, a compressed one from DecodesTo; flagged fields are
  // then taken from dst.
  WAVEFORMATEX s = src->wFormatTag == WAVE_FORMAT_PCM ? *src : gFake->DecodesTo;
  if (flags & ACM_FORMATSUGGESTF_WFORMATTAG && dst->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
  // The decoder suggests only its own rate and channels.
  if (src->wFormatTag != WAVE_FORMAT_PCM && flags & (ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC) &&
      (dst->nChannels != s.nChannels || dst->nSamplesPerSec != s.nSamplesPerSec))
    return ACMERR_NOTPOSSIBLE;
  // For a compressed source channels and rate already match here, so these two lines change only
  // PCM suggestions; the bits can change for both.
  if (flags & ACM_FORMATSUGGESTF_NCHANNELS) s.nChannels = dst->nChannels;
  if (flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) s.nSamplesPerSec = dst->nSamplesPerSec;
  if (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) s.wBitsPerSample = dst->wBitsPerSample;
  *dst = FakePcm(s.wBitsPerSample, s.nChannels, int(s.nSamplesPerSec));
  return MMSYSERR_NOERROR;
}

inline MMRESULT ACMAPI FakeOpen(LPHACMSTREAM phas, HACMDRIVER, LPWAVEFORMATEX src, LPWAVEFORMATEX dst, LPWAVEFILTER,
                         DWORD_PTR, DWORD_PTR, DWORD flags) {
  // Accepts decides queries as well as real opens, and must be set: calling an empty std::function
  // throws.
  if (!gFake->Accepts(*src, *dst)) return ACMERR_NOTPOSSIBLE;
  // A query creates no stream and leaves phas untouched, so phas may be null.
  if (flags & ACM_STREAMOPENF_QUERY) {
    ++gFake->Queries;
    return MMSYSERR_NOERROR;
  }
  gFake->Opened.push_back({*src, *dst});
  *phas = reinterpret_cast<HACMSTREAM>(new FakeStream{*src, *dst});
  return MMSYSERR_NOERROR;
}

inline MMRESULT ACMAPI FakeSize(HACMSTREAM, DWORD in, LPDWORD out, DWORD) {
  *out = in;
  return MMSYSERR_NOERROR;
}

inline MMRESULT ACMAPI FakePrepare(HACMSTREAM, LPACMSTREAMHEADER h, DWORD) {
  ++gFake->Prepared;
  h->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

inline MMRESULT ACMAPI FakeUnprepare(HACMSTREAM, LPACMSTREAMHEADER h, DWORD) {
  --gFake->Prepared;
  // The header must come back with its full lengths, which the caller keeps in dwSrcUser and
  // dwDstUser; one still shortened to a partial fill is refused.
  if (h->cbSrcLength != h->dwSrcUser || h->cbDstLength != h->dwDstUser) return ACMERR_UNPREPARED;
  h->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

inline MMRESULT ACMAPI FakeConvert(HACMSTREAM has, LPACMSTREAMHEADER h, DWORD flags) {
  ++gFake->Converts;
  if (gFake->FailConvert) return MMSYSERR_ERROR;
  const auto* s = reinterpret_cast<FakeStream*>(has);
  const DWORD align = std::max<DWORD>(s->Src.nBlockAlign, 1);
  DWORD n = h->cbSrcLength;
  if (flags & ACM_STREAMCONVERTF_BLOCKALIGN) n -= n % align;
  // The limit is cut to whole blocks: with 4-byte blocks and a limit of 10, a 100-byte source has
  // 8 bytes used, and cbSrcLengthUsed tells the caller where to resume.
  if (gFake->ConvertLimit && n > gFake->ConvertLimit) n = gFake->ConvertLimit - gFake->ConvertLimit % align;
  n = std::min(n, h->cbDstLength);
  std::memcpy(h->pbDst, h->pbSrc, n);
  h->cbSrcLengthUsed = n;
  // A swallowing codec still reports its input as used, so the caller sees progress without
  // output.
  h->cbDstLengthUsed = gFake->Swallow ? 0 : n;
  h->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

inline MMRESULT ACMAPI FakeClose(HACMSTREAM has, DWORD) {
  ++gFake->Closed;
  // Frees what FakeOpen allocated; the handle is dead afterwards.
  delete reinterpret_cast<FakeStream*>(has);
  return MMSYSERR_NOERROR;
}

class TFakeACMBinding {
 public:
  // Fake is kept by address and must outlive the binding.
  explicit TFakeACMBinding(FakeACM& Fake, DWORD Version = 0x04000000) {
    gFake = &Fake;
    TZelACMFunctions f;
    f.acmFormatSuggest = &FakeSuggest;
    f.acmStreamOpen = &FakeOpen;
    f.acmStreamSize = &FakeSize;
    f.acmStreamPrepareHeader = &FakePrepare;
    f.acmStreamUnprepareHeader = &FakeUnprepare;
    f.acmStreamConvert = &FakeConvert;
    f.acmStreamClose = &FakeClose;
    FPrevious = ReplaceACMFunctions(f, Version);
  }
  ~TFakeACMBinding() {
    // The previous functions go back first, so no call through the table meets a null gFake.
    RestoreACMFunctions(FPrevious);
    gFake = nullptr;
  }
  TFakeACMBinding(const TFakeACMBinding&) = delete;
  TFakeACMBinding& operator=(const TFakeACMBinding&) = delete;

 private:
  TZelACMBinding FPrevious;
};

}  // namespace testsupport
