// A minute of stereo sound in Microsoft ADPCM (made by sox) decoded by our decoder
// against Wine's msadp32 through the ACM; and a minute of IMA ADPCM pulled through the PCM converter
// (a chain of a memory source and the converter) against a bare acmStreamConvert loop
// over the same blocks.
#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Component.h"
#include "engine/ZelACM.h"
#include "engine/ZelACMCvt.h"
#include "engine/ZelADPCM.h"
#include "engine/ZelEngine.h"
#include "engine/ZelPCMSup.h"
#include "tests/support/UnixProcess.h"

namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(What);
}

// One ACM stream converting whole pieces of Piece source bytes, as a plain program does.
class TAcmStream {
 public:
  TAcmStream(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst, DWORD Piece) : FPiece(Piece) {
    const MMRESULT r = ACM().acmStreamOpen(&FStream, nullptr, const_cast<WAVEFORMATEX*>(Src),
                                           const_cast<WAVEFORMATEX*>(Dst), nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (r != MMSYSERR_NOERROR)
      throw std::runtime_error("acmStreamOpen " + std::to_string(Src->wFormatTag) + " to " +
                               std::to_string(Dst->wFormatTag) + ": " + std::to_string(r));
    DWORD out = 0;
    Check(ACM().acmStreamSize(FStream, Piece, &out, ACM_STREAMSIZEF_SOURCE) == MMSYSERR_NOERROR, "acmStreamSize");
    FSource.resize(Piece);
    FDest.resize(out);
    FHeader.cbStruct = sizeof FHeader;
    FHeader.pbSrc = FSource.data();
    FHeader.cbSrcLength = Piece;
    FHeader.pbDst = FDest.data();
    FHeader.cbDstLength = out;
    Check(ACM().acmStreamPrepareHeader(FStream, &FHeader, 0) == MMSYSERR_NOERROR, "acmStreamPrepareHeader");
  }
  ~TAcmStream() {
    FHeader.cbSrcLength = FPiece;
    FHeader.cbDstLength = DWORD(FDest.size());
    ACM().acmStreamUnprepareHeader(FStream, &FHeader, 0);
    ACM().acmStreamClose(FStream, 0);
  }
  // All of In converted, appended to Out (cleared first).
  void ConvertAll(const std::vector<uint8_t>& In, std::vector<uint8_t>& Out) {
    Out.clear();
    for (size_t at = 0; at < In.size(); at += FPiece) {
      const DWORD n = DWORD(std::min<size_t>(FPiece, In.size() - at));
      std::memcpy(FSource.data(), &In[at], n);
      FHeader.cbSrcLength = n;
      FHeader.cbDstLength = DWORD(FDest.size());
      Check(ACM().acmStreamConvert(FStream, &FHeader, ACM_STREAMCONVERTF_BLOCKALIGN) == MMSYSERR_NOERROR,
            "acmStreamConvert");
      Out.insert(Out.end(), FDest.begin(), FDest.begin() + FHeader.cbDstLengthUsed);
    }
  }

 private:
  DWORD FPiece;
  HACMSTREAM FStream = nullptr;
  ACMSTREAMHEADER FHeader{};
  std::vector<uint8_t> FSource, FDest;
};

// A chain source serving bytes from memory.
class TBenchSource : public TZelDSPComponent {
  DECLARE_CLASS(TBenchSource, TZelDSPComponent)
  using TZelDSPComponent::TZelDSPComponent;
  static std::vector<TPropInfo> PublishedProps() { return {PublishOutput<TBenchSource>()}; }
  const std::vector<uint8_t>* Data = nullptr;
  size_t Position = 0;
  void BufferLoad(PWaveHdr H, bool& More) override {
    const size_t n = std::min<size_t>(H->dwBufferLength, Data->size() - Position);
    std::memcpy(H->lpData, Data->data() + Position, n);
    Position += n;
    H->dwBytesRecorded = DWORD(n);
    More = Position < Data->size();
  }
};
IMPLEMENT_CLASS_PROPS(TBenchSource, TZelDSPComponent)

std::string ReadFileBytes(const std::string& Name) {
  std::ifstream f(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The fmt record and the data of a wave file's bytes.
bool SplitWave(const std::string& File, TZelMsAdpcmFormat& Format, std::vector<uint8_t>& Data) {
  bool fmt = false, data = false;
  for (size_t pos = 12; pos + 8 <= File.size();) {
    uint32_t size;
    std::memcpy(&size, &File[pos + 4], 4);
    const size_t n = std::min<size_t>(size, File.size() - pos - 8);
    if (File.compare(pos, 4, "fmt ") == 0) {
      std::memcpy(&Format, &File[pos + 8], std::min(n, sizeof Format));
      fmt = true;
    } else if (File.compare(pos, 4, "data") == 0) {
      Data.assign(File.begin() + std::ptrdiff_t(pos + 8), File.begin() + std::ptrdiff_t(pos + 8 + n));
      data = true;
    }
    pos += 8 + size + (size & 1);
  }
  return fmt && data;
}

WAVEFORMATEX Pcm(int Bits, int Channels, int Rate) {
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, Bits, Channels, Rate);
}

}  // namespace

BENCHMARK(AdpcmDecode) {
  InitEngine();
  const WAVEFORMATEX pcm = Pcm(16, 2, 44100);
  // Wine's msadp32 decodes only: the minute is encoded by sox.
  const std::string unixPath = testsupport::UnixTempPath("bench-ms-adpcm-" + std::to_string(GetCurrentProcessId()) + ".wav");
  Check(testsupport::RunUnix("sox -q -n -r 44100 -c 2 -e ms-adpcm " + unixPath +
                                 " synth 60 sine 440 sine 660 vol 0.7",
                             120000) == 0,
        "sox made no MS ADPCM file");
  const std::string file = ReadFileBytes(testsupport::WindowsPathOfUnix(unixPath));
  testsupport::RunUnix("rm -f " + unixPath);
  TZelMsAdpcmFormat ms{};
  std::vector<uint8_t> coded, theirs, ours;
  Check(SplitWave(file, ms, coded), "the MS ADPCM file");
  Check(IsMsAdpcmFormat(&ms.Format) && IsMsAdpcmBlockLayoutValid(&ms.Format), "not the standard format");
  const int32_t align = ms.Format.nBlockAlign;
  const int32_t piece = std::max<int32_t>(4096 / align, 1) * align;
  TAcmStream acm(&ms.Format, &pcm, DWORD(piece));
  const int32_t perPiece = piece / align * ms.SamplesPerBlock * 4;
  // Straight into the minute's output, a piece at a time, as the ACM side converts.
  auto decode = [&] {
    ours.resize(coded.size() / size_t(align) * ms.SamplesPerBlock * 4 + size_t(perPiece));
    size_t out = 0;
    for (size_t at = 0; at < coded.size(); at += size_t(piece)) {
      const int32_t n = int32_t(std::min<size_t>(size_t(piece), coded.size() - at));
      out += size_t(DecodeMsAdpcmBlocks(&ms.Format, &pcm, &coded[at], n, &ours[out], perPiece));
    }
    ours.resize(out);
  };
  decode();
  acm.ConvertAll(coded, theirs);
  Check(ours == theirs, "our decode differs from the ACM's");
  bench.Compare("60 s stereo 44.1 kHz, vs msadp32", decode, [&] { acm.ConvertAll(coded, theirs); });
}

BENCHMARK(AdpcmConverterPull) {
  InitEngine();
  const WAVEFORMATEX pcm = Pcm(16, 2, 44100);
  // IMA ADPCM as the ACM suggests it for this PCM, encoded by the ACM.
  std::vector<uint8_t> imaRecord(64, 0);
  auto* ima = reinterpret_cast<WAVEFORMATEX*>(imaRecord.data());
  ima->wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  Check(ACM().acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(&pcm), ima, DWORD(imaRecord.size()),
                               ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR,
        "acmFormatSuggest");
  std::vector<uint8_t> coded, theirs, ours;
  TAcmStream(&pcm, ima, 65536).ConvertAll(MinuteOfPcm(), coded);

  TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
  auto* source = NewObject<TBenchSource>(owner.get());
  source->Data = &coded;
  source->SetWaveFormat(ima);
  auto* cvt = NewObject<TZelPCMConverter>(owner.get());
  cvt->SetInput(source);
  Check(cvt->GetConvertible(), "the converter cannot convert");
  const WAVEFORMATEX* out = cvt->GetWaveFormat();
  // Opened once, as a playing chain is; every round starts the source again and pulls
  // the minute into one buffer, 16384 bytes a pull, as a device fills its ring.
  cvt->Opened();
  cvt->Started();
  TZelBufferHeader header{};
  auto pull = [&] {
    source->Position = 0;
    cvt->Flushed();
    ours.resize(coded.size() * 4 + 65536);
    size_t at = 0;
    for (bool more = true; more && at + 16384 <= ours.size();) {
      header = TZelBufferHeader{};
      header.lpData = reinterpret_cast<LPSTR>(&ours[at]);
      header.dwBufferLength = 16384;
      more = false;
      cvt->BufferLoad(&header, more);
      at += header.dwBytesRecorded;
    }
    ours.resize(at);
  };
  // The same source blocks the converter pulls, through one stream.
  const int32_t piece = ima->nBlockAlign * (TZelACMConverter::SourceBlock / ima->nBlockAlign);
  TAcmStream acm(ima, out, DWORD(piece));
  pull();
  acm.ConvertAll(coded, theirs);
  Check(ours.size() >= theirs.size() && std::equal(theirs.begin(), theirs.end(), ours.begin()),
        "the converter's output differs from the ACM's");
  bench.Compare("60 s IMA stereo 44.1 kHz, vs bare ACM", pull, [&] { acm.ConvertAll(coded, theirs); });
  cvt->Closed();
}
