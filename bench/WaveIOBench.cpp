// A minute of CD-quality sound written and read as a wave file through the wave file
// routines, against WriteFile and ReadFile moving the same bytes; the same minute pulled
// from a wave file source through a wave file sink, against copying the file with
// ReadFile and WriteFile; and the PCM format conversion, against copying its output's
// bytes.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Component.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelWave.h"
#include "engine/ZelWaveIO.h"

namespace {

// Every transfer on both sides uses this size, and so does the puller's buffer, so the timings
// compare the same number of pieces. It holds 1024 whole frames of 16-bit stereo.
constexpr int32_t Block = 4096;
// The mmio buffer the wave data object gives its files.
constexpr int32_t IOBuffer = 32768;


// GetTempFileNameA, given 0 as its number, picks a free name and also creates an empty file under
// it. The caller therefore owns a file on disk from here on and has to delete it.
std::string TempName(const char* Prefix) {
  char dir[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, dir) || !GetTempFileNameA(dir, Prefix, 0, name))
    throw std::runtime_error("no temporary file");
  return name;
}

// An ordinary function, not an assert: the calls written inside its argument run in every build.
void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(What);
}

WAVEFORMATEX Pcm(int Bits, int Channels, int Rate) {
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, Bits, Channels, Rate);
}

// Makes the whole file anew on each call, so repeated timed runs do equal work.
void WaveWrite(const std::string& Name, const std::vector<uint8_t>& Data) {
  const WAVEFORMATEX format = Pcm(16, 2, 44100);
  TZelWaveIOBlock* block = nullptr;
  // The order matters and && keeps it: the block is made first, the file is created through it,
  // and the buffer size is set on the open file. The first failure stops the rest.
  Check(CreateWaveFileInfo(block, &format) == wioOK && CreateWaveFile(block, Name) == wioOK &&
            SetWaveIOBuffer(block, IOBuffer) == wioOK,
        "CreateWaveFile");
  for (size_t at = 0; at < Data.size(); at += Block) {
    // The last piece may be short. A minute at 176400 bytes a second is 10584000 bytes: 2583 full
    // blocks and one of 4032.
    const int32_t n = int32_t(std::min<size_t>(Block, Data.size() - at));
    Check(WriteWaveFile(block, &Data[at], n) == n, "WriteWaveFile");
  }
  // Checked because buffered data may reach the disk only on closing, so a failed write can first
  // show here.
  Check(CloseWaveFile(block) == wioOK, "CloseWaveFile");
  FreeWaveFileInfo(block);
}

// Fills Data as it stands and never resizes it, so the caller must give it the expected length.
void WaveRead(const std::string& Name, std::vector<uint8_t>& Data) {
  TZelWaveIOBlock* block = nullptr;
  Check(OpenWaveFileInfo(block, Name.c_str(), WaveFormType, wioFile) == wioOK && ReopenWaveFile(block) == wioOK &&
            SetWaveIOBuffer(block, IOBuffer) == wioOK,
        "OpenWaveFileInfo");
  // Without this, a longer file would pass unnoticed, as the loop asks only for the bytes that
  // Data can hold.
  Check(size_t(block->DataBytes) == Data.size(), "the data size");
  for (size_t at = 0; at < Data.size(); at += Block) {
    const int32_t n = int32_t(std::min<size_t>(Block, Data.size() - at));
    Check(ReadWaveFile(block, &Data[at], n) == n, "ReadWaveFile");
  }
  CloseWaveFile(block);
  FreeWaveFileInfo(block);
}

// The same bytes (header included) with plain file calls in the same pieces.
void PlainWrite(const std::string& Name, const std::string& Header, const std::vector<uint8_t>& Data) {
  HANDLE f = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(f != INVALID_HANDLE_VALUE, "CreateFile");
  DWORD put;
  WriteFile(f, Header.data(), DWORD(Header.size()), &put, nullptr);
  for (size_t at = 0; at < Data.size(); at += Block) {
    const DWORD n = DWORD(std::min<size_t>(Block, Data.size() - at));
    Check(WriteFile(f, &Data[at], n, &put, nullptr) && put == n, "WriteFile");
  }
  CloseHandle(f);
}

// The header is read and dropped, which leaves the file pointer at the first sample.
void PlainRead(const std::string& Name, size_t HeaderBytes, std::vector<uint8_t>& Data) {
  HANDLE f = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  Check(f != INVALID_HANDLE_VALUE, "CreateFile");
  std::vector<char> header(HeaderBytes);
  DWORD got;
  ReadFile(f, header.data(), DWORD(header.size()), &got, nullptr);
  for (size_t at = 0; at < Data.size(); at += Block) {
    const DWORD n = DWORD(std::min<size_t>(Block, Data.size() - at));
    // ReadFile also succeeds at the end of the file, with fewer bytes, so the count has to be
    // compared too.
    Check(ReadFile(f, &Data[at], n, &got, nullptr) && got == n, "ReadFile");
  }
  CloseHandle(f);
}

// The device at the end of the chain: pulls buffers until the source has no more.
class TPuller : public TZelCustomSoundComponent {
  DECLARE_CLASS(TPuller, TZelCustomSoundComponent)
  using TZelCustomSoundComponent::TZelCustomSoundComponent;
  static std::vector<TPropInfo> PublishedProps() { return {PublishInput<TPuller>()}; }

  // Plays the part of a device without any sound hardware: the opening and starting notices, the
  // pulls, then the matching notices in reverse order.
  void Run() {
    Opened();
    Started();
    const size_t size = size_t(GetBufferSize());
    std::vector<char> block(size);
    TZelBufferHeader h{};
    for (bool more = true; more;) {
      // The header is set up afresh for each pull, since the chain receives it by pointer and may
      // change it.
      h.lpData = block.data();
      h.dwBufferLength = DWORD(block.size());
      h.dwBytesRecorded = 0;
      // Cleared first, so the loop goes on only if the load sets it again.
      more = false;
      TZelDSPComponent::BufferLoad(&h, more);
    }
    Stopped();
    Closed();
  }
};
IMPLEMENT_CLASS_PROPS(TPuller, TZelCustomSoundComponent)

// source file -> sink file -> puller, in buffers of Block bytes.
void ChainCopy(const std::string& From, const std::string& To) {
  // Owns the three components below, which go with it when the function ends.
  TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
  auto* source = NewObject<TZelWaveFile>(owner.get());
  auto* sink = NewObject<TZelWaveFile>(owner.get());
  auto* puller = NewObject<TPuller>(owner.get());
  source->GetWave()->SetFileName(From);
  // The target need not be there yet: the benchmark deletes it before the first copy.
  sink->GetWave()->SetFileMustExist(false);
  sink->GetWave()->SetFileName(To);
  // Data is pulled from the end: the puller asks the sink, and the sink asks the source.
  sink->SetInput(source);
  puller->SetInput(sink);
  puller->SetBufferSize(Block);
  puller->Run();
}

// Copies header and sound alike. The loop ends when a read succeeds with 0 bytes, and a short last
// piece is written at its own length.
void PlainCopy(const std::string& From, const std::string& To) {
  HANDLE in = CreateFileA(From.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE out = CreateFileA(To.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE, "CreateFile");
  std::vector<char> block(Block);
  DWORD got, put;
  while (ReadFile(in, block.data(), Block, &got, nullptr) && got > 0)
    Check(WriteFile(out, block.data(), got, &put, nullptr) && put == got, "WriteFile");
  CloseHandle(in);
  CloseHandle(out);
}

}  // namespace

BENCHMARK(WaveFile) {
  const std::vector<uint8_t> pcm = MinuteOfPcm();
  const std::string ours = TempName("swa"), plain = TempName("swp");
  std::vector<uint8_t> back(pcm.size());
  WaveWrite(ours, pcm);
  WaveRead(ours, back);
  Check(back == pcm, "the wave file routines did not give back the sound");
  // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header make 44. Taking them
  // from the file just written gives the plain file the same start.
  std::string header(44, '\0');
  {
    HANDLE f = CreateFileA(ours.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got;
    ReadFile(f, header.data(), 44, &got, nullptr);
    CloseHandle(f);
  }
  PlainWrite(plain, header, pcm);
  PlainRead(plain, header.size(), back);
  Check(back == pcm, "WriteFile and ReadFile did not give back the sound");

  bench.Compare("write 60 s 44.1 kHz stereo, 4 KiB", [&] { WaveWrite(ours, pcm); },
                [&] { PlainWrite(plain, header, pcm); });
  bench.Compare("read 60 s 44.1 kHz stereo, 4 KiB", [&] { WaveRead(ours, back), DoNotOptimize(back); },
                [&] { PlainRead(plain, header.size(), back), DoNotOptimize(back); });

  // The wave file component as source and sink of one chain, against a plain copy.
  const std::string copied = TempName("swc"), plainCopy = TempName("swq");
  // TempName has already created this file, so it is removed to let the sink make its own. The
  // plain copy's file can stay, as CREATE_ALWAYS empties it.
  DeleteFileA(copied.c_str());
  ChainCopy(ours, copied);
  // Read back through the wave routines, so only the sound is compared, not the header bytes.
  WaveRead(copied, back);
  Check(back == pcm, "the chain did not copy the sound");
  bench.Compare("source -> sink 60 s 44.1 kHz stereo, 4 KiB", [&] { ChainCopy(ours, copied); },
                [&] { PlainCopy(ours, plainCopy); });
  for (const std::string& name : {ours, plain, copied, plainCopy}) DeleteFileA(name.c_str());
}

BENCHMARK(PCMConvert) {
  struct Conversion {
    const char* Size;
    WAVEFORMATEX Src, Dst;
  } conversions[] = {
      {"1 s 8/1/11025 -> 16/2/44100", Pcm(8, 1, 11025), Pcm(16, 2, 44100)},
      {"1 s 16/2/48000 -> 16/2/44100", Pcm(16, 2, 48000), Pcm(16, 2, 44100)},
      {"1 s 16/2/44100 -> 16/1/22050", Pcm(16, 2, 44100), Pcm(16, 1, 22050)},
      {"1 s 16/2/44100 -> 8/2/44100", Pcm(16, 2, 44100), Pcm(8, 2, 44100)},
  };
  for (const Conversion& c : conversions) {
    // One second of source: 11025 bytes for 8/1/11025, 192000 for 16/2/48000.
    std::vector<uint8_t> src(c.Src.nAvgBytesPerSec);
    // 13 is odd, so the bytes run through all 256 values before they repeat.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 13);
    const int32_t size = PCMConvertSize(int32_t(src.size()), &c.Src, &c.Dst);
    const size_t bytes = static_cast<size_t>(size);
    std::vector<uint8_t> dst(bytes), copy(bytes), plain(bytes);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i);
    // The converter must report exactly the size predicted above, which is also the room that dst
    // has.
    Check(PCMConvertFormat(int32_t(src.size()), src.data(), &c.Src, dst.data(), &c.Dst) == size, "PCMConvertFormat");
    // The copy moves as many bytes as the conversion puts out, with no arithmetic on them.
    bench.Compare(
        c.Size,
        [&] { PCMConvertFormat(int32_t(src.size()), src.data(), &c.Src, dst.data(), &c.Dst), DoNotOptimize(dst); },
        [&] { std::memcpy(copy.data(), plain.data(), plain.size()), DoNotOptimize(copy); });
  }
}
