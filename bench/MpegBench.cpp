// A minute of 128 kbit/s stereo MP3 decoded through the MPEG file class and
// ZelMPEG32.DLL, pulled in buffers as a device pulls them, against a bare libmpg123 loop
// over the same libmpg123 DLL; and, for reference, native mpg123 (generic and its best
// decoder) against that bare loop under Wine.
#include <windows.h>

#include <mpg123.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Component.h"
#include "classlib/SysUtils.h"
#include "engine/ZelMPEG.h"
#include "tests/support/UnixProcess.h"

namespace {

constexpr int32_t Block = 32768;  // the MP3 tool's trigger buffer

// Made once by sox and lame into the benchmarks' input folder.
std::string MinuteOfMp3() {
  const std::string dir = SONARWICK_BENCH_INPUTS;
  const std::string mp3 = dir + "/minute128.mp3";
  const std::string name = testsupport::WindowsPathOfUnix(mp3);
  if (!FileExists(name) &&
      testsupport::RunUnix("mkdir -p " + dir + " && sox -q -n -r 44100 -c 2 -b 16 " + dir +
                               "/minute.wav synth 60 sine 440 sine 660 vol 0.5 && lame --quiet -b 128 " + dir +
                               "/minute.wav " + mp3 + ".part && mv " + mp3 + ".part " + mp3 + " && rm " + dir +
                               "/minute.wav",
                           120000) != 0)
    throw std::runtime_error("sox or lame did not make the MP3");
  return name;
}

double Seconds() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / double(f.QuadPart);
}

// Decoded bytes through the file class, pulled as a device pulls.
int64_t DecodeThroughFile(TZelMPEGFile* File, std::vector<char>& Block_) {
  std::vector<char>& block = Block_;
  TZelBufferHeader h{};
  h.lpData = block.data();
  h.dwBufferLength = DWORD(block.size());
  File->SetPosition(0);  // the file keeps its position when it closes
  File->Opened();
  File->Started();
  int64_t total = 0;
  for (bool more = true; more;) {
    more = false;
    h.dwBytesRecorded = 0;
    File->BufferLoad(&h, more);
    total += h.dwBytesRecorded;
  }
  File->Closed();
  return total;
}

int64_t DecodeBare(const std::string& Name, std::vector<char>& Block_) {
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh || mpg123_open(mh, Name.c_str()) != MPG123_OK) throw std::runtime_error("libmpg123 cannot open the MP3");
  int64_t total = 0;
  size_t got = 0;
  int r;
  while ((r = mpg123_read(mh, reinterpret_cast<unsigned char*>(Block_.data()), Block_.size(), &got)) == MPG123_OK ||
         r == MPG123_NEW_FORMAT || got > 0) {
    total += int64_t(got);
    if (r == MPG123_DONE) break;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return total;
}

// Seconds that native mpg123 takes, measured in the shell around it.
double NativeSeconds(const std::string& Mp3, const std::string& Cpu) {
  const std::string out = testsupport::UnixTempPath("mpg123-bench-ns");
  const std::string cpu = Cpu.empty() ? "" : " --cpu " + Cpu;
  if (testsupport::RunUnix("s=$(date +%s%N); mpg123 -q -s" + cpu + " " + Mp3 + " > /dev/null; e=$(date +%s%N); echo $((e - s)) > " +
                           out) != 0)
    throw std::runtime_error("mpg123 did not run");
  long long ns = 0;
  FILE* f = std::fopen(testsupport::WindowsPathOfUnix(out).c_str(), "r");
  if (!f || std::fscanf(f, "%lld", &ns) != 1) throw std::runtime_error("no time from mpg123");
  std::fclose(f);
  return double(ns) / 1e9;
}

}  // namespace

BENCHMARK(MpegDecode) {
  const std::string name = MinuteOfMp3();
  const std::string unixName = std::string(SONARWICK_BENCH_INPUTS) + "/minute128.mp3";
  if (!LoadMpegDll()) throw std::runtime_error("ZelMPEG32.DLL does not load");
  TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
  auto* file = NewObject<TZelMPEGFile>(owner.get());
  file->SetFileName(name);
  std::vector<char> ours(Block), peer(Block);
  const int64_t oursBytes = DecodeThroughFile(file, ours), peerBytes = DecodeBare(name, peer);
  if (oursBytes != peerBytes || oursBytes < 60 * 44100 * 4)
    throw std::runtime_error("the two decodings differ in length");
  bench.Compare(
      "60 s 128k stereo, file class", [&] { DoNotOptimize(DecodeThroughFile(file, ours)); },
      [&] { DoNotOptimize(DecodeBare(name, peer)); });
  for (const char* cpu : {"generic", ""}) {
    bench.CompareMeasured(
        std::string("native mpg123 ") + (*cpu ? cpu : "best") + " : bare",
        [&] { return NativeSeconds(unixName, cpu); },
        [&] {
          const double start = Seconds();
          DoNotOptimize(DecodeBare(name, peer));
          return Seconds() - start;
        });
  }
}
