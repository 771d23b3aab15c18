// The audio file pulled on its own in 32 KB buffers: over a minute of PCM WAV against
// the wave file component alone, and over a minute-long track of a virtual disc (through
// the CD file, the reader and ZelCDDA32.DLL) against ReadFile of the same image bytes.
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/Component.h"
#include "classlib/SysUtils.h"
#include "engine/ZelAudio.h"
#include "engine/ZelEngine.h"
#include "engine/ZelWave.h"
#include "tests/support/UnixProcess.h"

namespace {

constexpr int32_t Block = 32768;  // the MP3 tool's trigger buffer

// CREATE_ALWAYS replaces what an earlier run left under the name. The handle is closed before the
// throw, and Done is compared with the size so that a short write counts as a failure too.
void WriteAll(const std::string& Name, const std::string& Bytes) {
  HANDLE h = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  const bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, Bytes.data(), DWORD(Bytes.size()), &done, nullptr) &&
                  done == Bytes.size();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) throw std::runtime_error("cannot write " + Name);
}

// Least significant byte first, as RIFF stores its numbers: 44100 is 0xAC44 and becomes 44 AC 00
// 00.
std::string Le32(uint32_t V) { return std::string{char(V), char(V >> 8), char(V >> 16), char(V >> 24)}; }

// Rewinds first, so each call reads the file from the start. The chain is opened and closed inside
// the call, so that cost is part of the timed figure. Buffer must hold at least Block bytes.
int64_t PullAudioFile(TZelAudioFile* Audio, std::vector<char>& Buffer) {
  Audio->SetPosition(0);
  Audio->OpenChain(Block);
  Audio->StartChain();
  int64_t total = 0;
  // ReadData clears more on the last piece, whose bytes are still added.
  for (bool more = true; more;) total += Audio->ReadData(Buffer.data(), Block, more);
  Audio->StopChain();
  Audio->CloseChain();
  return total;
}

int64_t PullWaveFile(TZelWaveFile* File, std::vector<char>& Buffer) {
  File->SetPosition(0);
  File->Opened();
  File->Started();
  TZelBufferHeader h{};
  h.lpData = Buffer.data();
  h.dwBufferLength = Block;
  int64_t total = 0;
  for (bool more = true; more;) {
    // Cleared before each load, so a load that leaves it alone ends the loop; the byte count is
    // zeroed for the same reason and then adds nothing.
    more = false;
    h.dwBytesRecorded = 0;
    File->BufferLoad(&h, more);
    total += h.dwBytesRecorded;
  }
  File->Closed();
  return total;
}

// The end of the file shows as a successful read of 0 bytes, which ends the loop. The file is
// opened anew on each call, as the chain is on the other side.
int64_t ReadAllOf(const std::string& Name, std::vector<char>& Buffer) {
  HANDLE h = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + Name);
  int64_t total = 0;
  DWORD got = 0;
  while (ReadFile(h, Buffer.data(), Block, &got, nullptr) && got > 0) total += got;
  CloseHandle(h);
  return total;
}

}  // namespace

BENCHMARK(AudioFile) {
  InitApplication();
  InitEngine();
  const std::vector<uint8_t> pcm = MinuteOfPcm();
  const std::string raw(pcm.begin(), pcm.end());
  const std::string dir = std::string(SONARWICK_BENCH_INPUTS) + "/audiofile";
  if (testsupport::RunUnix("mkdir -p " + dir) != 0) throw std::runtime_error("no folder for the inputs");
  const std::string folder = testsupport::WindowsPathOfUnix(dir);
  TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
  std::vector<char> ours(Block), peer(Block);

  const std::string wav = folder + "\\minute.wav";
  // The RIFF size is the data plus 36: 4 for WAVE, 24 for the fmt chunk and 8 for the data header.
  // The short fields hold zero bytes, so their strings need an explicit length of 4; without it
  // they would end at the first zero.
  WriteAll(wav, "RIFF" + Le32(uint32_t(36 + raw.size())) + "WAVEfmt " + Le32(16) +
                    std::string("\x01\x00\x02\x00", 4) + Le32(44100) + Le32(176400) + std::string("\x04\x00\x10\x00", 4) +
                    "data" + Le32(uint32_t(raw.size())) + raw);
  auto* audio = NewObject<TZelAudioFile>(owner.get());
  audio->SetFileName(wav);
  auto* file = NewObject<TZelWaveFile>(owner.get());
  file->GetWave()->SetFileName(wav);
  // Untimed first pulls. The audio file may deliver more than the data, but not less; the wave
  // file must match it exactly.
  if (PullAudioFile(audio, ours) < int64_t(raw.size()) || PullWaveFile(file, peer) != int64_t(raw.size()))
    throw std::runtime_error("the WAV pulls differ in length");
  bench.Compare(
      "60 s WAV : wave file", [&] { DoNotOptimize(PullAudioFile(audio, ours)); },
      [&] { DoNotOptimize(PullWaveFile(file, peer)); });

  // The virtual disc on drive T: one track of the minute.
  WriteAll(folder + "\\disc.raw", raw);
  WriteAll(folder + "\\disc.toc", "0 4500\n");
  WriteAll(folder + "\\Track01.cda", "");
  char prefix[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH)) throw std::runtime_error("no Wine prefix");
  const std::string link = std::string(prefix) + "/dosdevices/t:";
  // An old link has to go first: ln would otherwise follow it and put the new link inside the
  // folder it points to.
  if (testsupport::RunUnix("rm -f " + link + " && ln -s " + dir + " " + link) != 0)
    throw std::runtime_error("cannot map T:");
  SetEnvironmentVariableA("ZELCDDA_VIRTUAL", ("T=" + folder).c_str());
  auto* cd = NewObject<TZelAudioFile>(owner.get());
  cd->SetFileName("T:\\Track01.cda");
  const std::string image = folder + "\\disc.raw";
  if (PullAudioFile(cd, ours) < int64_t(raw.size()) || ReadAllOf(image, peer) != int64_t(raw.size()))
    throw std::runtime_error("the CD pulls differ in length");
  bench.Compare(
      "60 s CD track : ReadFile", [&] { DoNotOptimize(PullAudioFile(cd, ours)); },
      [&] { DoNotOptimize(ReadAllOf(image, peer)); });
  // Freed here rather than by owner at the end of the scope, so that the component is gone before
  // its drive is.
  cd->Free();
  testsupport::RunUnix("rm -f " + link);
}
