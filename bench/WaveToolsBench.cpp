// The split and swap tools on ten minutes of 44.1 kHz stereo, against sox doing the same
// ("remix 1" and "remix 2" into two files; "remix 2 1"), each side timed around its own
// work on the same disk.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/App.h"
#include "app/uCon.h"
#include "app/uCovert.h"
#include "app/uSplit.h"
#include "app/uSwap.h"
#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/SysUtils.h"
#include "classlib/Thread.h"
#include "engine/ZelUtils.h"
#include "tests/support/UnixProcess.h"

namespace {

double Seconds() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / double(f.QuadPart);
}

// Made once by sox into the benchmarks' input folder (a Unix name).
std::string TenMinutes() {
  const std::string dir = SONARWICK_BENCH_INPUTS;
  const std::string wav = dir + "/tenminutes.wav";
  if (!FileExists(testsupport::WindowsPathOfUnix(wav)) &&
      testsupport::RunUnix("mkdir -p " + dir + " && sox -q -n -r 44100 -c 2 -b 16 " + wav +
                               ".part.wav synth 600 sine 440 sine 660 vol 0.5 && mv " + wav + ".part.wav " + wav,
                           300000) != 0)
    throw std::runtime_error("sox did not make the input");
  return wav;
}

// The same ten minutes as a 128 kbit/s MP3, made once by lame.
std::string TenMinutesMp3() {
  const std::string wav = TenMinutes();
  const std::string mp3 = std::string(SONARWICK_BENCH_INPUTS) + "/tenminutes.mp3";
  if (!FileExists(testsupport::WindowsPathOfUnix(mp3)) &&
      testsupport::RunUnix("lame --quiet -b 128 " + wav + " " + mp3 + ".part && mv " + mp3 + ".part " + mp3, 600000) !=
          0)
    throw std::runtime_error("lame did not make the MP3");
  return mp3;
}

// Seconds that the shell command takes, measured in the shell around it.
double ShellSeconds(const std::string& Command) {
  const std::string out = testsupport::UnixTempPath("wavetools-bench-ns");
  if (testsupport::RunUnix("s=$(date +%s%N); " + Command + "; e=$(date +%s%N); echo $((e - s)) > " + out, 300000) != 0)
    throw std::runtime_error("the peer did not run");
  long long ns = 0;
  FILE* f = std::fopen(testsupport::WindowsPathOfUnix(out).c_str(), "r");
  const bool read = f && std::fscanf(f, "%lld", &ns) == 1;
  if (f) std::fclose(f);
  if (!read) throw std::runtime_error("no time from the peer");
  return double(ns) / 1e9;
}

// Both writers put a 44-byte header before the data and nothing after it: the sizes must
// be equal and so must the last megabyte.
bool SameData(const std::string& A, const std::string& B) {
  HANDLE a = CreateFileA(A.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE b = CreateFileA(B.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE;
  LARGE_INTEGER sa{}, sb{};
  same = same && GetFileSizeEx(a, &sa) && GetFileSizeEx(b, &sb) && sa.QuadPart == sb.QuadPart;
  std::string da(1 << 20, '\0'), db(1 << 20, '\0');
  DWORD ga = 0, gb = 0;
  LARGE_INTEGER pa{}, pb{};
  pa.QuadPart = sa.QuadPart - LONGLONG(da.size());
  pb.QuadPart = sb.QuadPart - LONGLONG(db.size());
  same = same && SetFilePointerEx(a, pa, nullptr, FILE_BEGIN) && SetFilePointerEx(b, pb, nullptr, FILE_BEGIN) &&
         ReadFile(a, da.data(), DWORD(da.size()), &ga, nullptr) &&
         ReadFile(b, db.data(), DWORD(db.size()), &gb, nullptr) && ga == gb && da == db;
  if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
  if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
  return same;
}

}  // namespace

BENCHMARK(WaveTools) {
  InitApplication();
  InitApp();
  TOwned<TfSplit> split(NewObject<TfSplit>(nullptr));
  TOwned<TfSwap> swap(NewObject<TfSwap>(nullptr));
  fSplit = split.get();
  const std::string unixName = TenMinutes();
  const std::string name = testsupport::WindowsPathOfUnix(unixName);
  const std::string dir = SONARWICK_BENCH_INPUTS;
  const std::string soxLeft = dir + "/sox_L.wav", soxRight = dir + "/sox_R.wav", soxSwap = dir + "/sox_Swap.wav";
  const std::string soxSplit =
      "sox -D " + unixName + " " + soxLeft + " remix 1 && sox -D " + unixName + " " + soxRight + " remix 2";
  const std::string soxSwapCommand = "sox -D " + unixName + " " + soxSwap + " remix 2 1";

  auto timed = [](const std::function<void()>& Work) {
    const double start = Seconds();
    Work();
    return Seconds() - start;
  };
  timed([&] { split->SplitFile(name); });
  timed([&] { swap->SwapFile(name); });
  ShellSeconds(soxSplit);
  ShellSeconds(soxSwapCommand);
  if (!SameData(DerivedFileName(name, "_L"), testsupport::WindowsPathOfUnix(soxLeft)) ||
      !SameData(DerivedFileName(name, "_R"), testsupport::WindowsPathOfUnix(soxRight)) ||
      !SameData(DerivedFileName(name, "_Swap"), testsupport::WindowsPathOfUnix(soxSwap)))
    throw std::runtime_error("the tools and sox wrote different files");

  bench.CompareMeasured(
      "split 10 min 44.1k stereo : sox", [&] { return timed([&] { split->SplitFile(name); }); },
      [&] { return ShellSeconds(soxSplit); });
  bench.CompareMeasured(
      "swap 10 min 44.1k stereo : sox", [&] { return timed([&] { swap->SwapFile(name); }); },
      [&] { return ShellSeconds(soxSwapCommand); });
  for (const char* suffix : {"_L", "_R", "_Swap"}) DeleteFileA(DerivedFileName(name, suffix).c_str());
  testsupport::RunUnix("rm -f " + soxLeft + " " + soxRight + " " + soxSwap);
  fSplit = nullptr;
}

// The MP3 tool's whole run, from its start until the wave file has its name, against
// mpg123 writing a wave file with the same decoder settings.
BENCHMARK(Mp3ToWave) {
  InitApplication();
  InitApp();
  TOwned<TfConvert> convert(NewObject<TfConvert>(nullptr));
  const std::string unixMp3 = TenMinutesMp3();
  const std::string mp3 = testsupport::WindowsPathOfUnix(unixMp3);
  const std::string dir = SONARWICK_BENCH_INPUTS;
  const std::string ours = testsupport::WindowsPathOfUnix(dir + "/ours.wav"), theirs = dir + "/mpg123.wav";
  const std::string peer = "mpg123 -q --cpu generic -w " + theirs + " " + unixMp3;
  auto run = [&] {
    const double start = Seconds();
    convert->Convert(mp3, ours);
    while (convert->Converting()) {
      Application->ProcessMessages();
      CheckSynchronize(1);
    }
    return Seconds() - start;
  };
  run();
  ShellSeconds(peer);
  const int64_t size = FileSizeOf(ours);
  if (size < 600LL * 44100 * 4 || size != FileSizeOf(testsupport::WindowsPathOfUnix(theirs)))
    throw std::runtime_error("the tool and mpg123 wrote files of different sizes");
  bench.CompareMeasured("10 min 128k stereo : mpg123 -w", run, [&] { return ShellSeconds(peer); });
  DeleteFileA(ours.c_str());
  testsupport::RunUnix("rm -f " + theirs);
}
