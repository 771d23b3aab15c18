// Runs the registered benchmarks: sonarwick-bench.exe [--runs N] [filter]
// Rows go to standard output as tab-separated values under a header line; progress and
// failures go to standard error. Only benchmarks whose name contains the filter run.
#include "bench/Bench.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

// Name is kept as a pointer, not copied, so it must outlive the registry; BENCHMARK passes a
// string literal.
struct TRegistered {
  const char* Name;
  TBenchBody Body;
};

// A static inside the function, because the BENCHMARK lines register from static initialisers in
// other source files, whose order is not defined. A plain global vector could be used there before
// it was constructed.
std::vector<TRegistered>& Registry() {
  static std::vector<TRegistered> registry;
  return registry;
}

// Rounds per row, set by --runs and kept at 1 or more.
int Runs = 9;
// Long enough that the timer's resolution and a stray interruption weigh little.
constexpr double SampleSeconds = 0.02;

double Now() {
  static const double tick = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1.0 / double(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * tick;
}

// Seconds per call of Body, over Calls calls.
double Time(const std::function<void()>& Body, long Calls) {
  const double start = Now();
  for (long i = 0; i < Calls; ++i) Body();
  return (Now() - start) / double(Calls);
}

// A body of 0.3 ms gets long(66.7) + 1 = 67 calls, one of a second gets 1. The floor of 1 ns
// avoids a division by zero and holds the quotient near 20 million, which fits a 32-bit long.
long CallsPerSample(const std::function<void()>& Body) {
  const double once = std::max(Time(Body, 1), 1e-9);
  return std::clamp(long(SampleSeconds / once) + 1, 1L, 1L << 30);
}

// Sorts its own copy, so the caller's rounds stay paired by index. Values must not be empty. {3,
// 1, 2} gives 2; {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

}  // namespace

// The result exists only so that BENCHMARK can call this as the initialiser of a static.
bool RegisterBenchmark(const char* Name, TBenchBody Body) {
  Registry().push_back({Name, Body});
  return true;
}

void TBench::Compare(const std::string& Size, const std::function<void()>& Ours,
                     const std::function<void()>& Peer) {
  // The first calls warm caches and the file system and set how many calls a sample takes.
  Ours();
  Peer();
  const long oursCalls = CallsPerSample(Ours), peerCalls = CallsPerSample(Peer);
  std::vector<double> ours, peer;
  for (int round = 0; round < Runs; ++round) {
    // Alternating the order keeps whatever the first side leaves behind from favouring
    // one of them.
    double o, p;
    if (round % 2) {
      p = Time(Peer, peerCalls);
      o = Time(Ours, oursCalls);
    } else {
      o = Time(Ours, oursCalls);
      p = Time(Peer, peerCalls);
    }
    ours.push_back(o * 1e9);
    peer.push_back(p * 1e9);
  }
  Print(Size, ours, peer);
}

void TBench::CompareMeasured(const std::string& Size, const std::function<double()>& Ours,
                             const std::function<double()>& Peer, int Rounds, bool WarmUp) {
  if (WarmUp) {
    Ours();
    Peer();
  }
  // Rounds can lower the number but not raise it: with Runs at 9, 3 gives 3 and 20 gives 9.
  const int rounds = Rounds > 0 ? std::min(Runs, Rounds) : Runs;
  std::vector<double> ours, peer;
  for (int round = 0; round < rounds; ++round) {
    double o, p;
    if (round % 2) {
      p = Peer();
      o = Ours();
    } else {
      o = Ours();
      p = Peer();
    }
    ours.push_back(o * 1e9);
    peer.push_back(p * 1e9);
  }
  Print(Size, ours, peer);
}

// Ratios are taken round by round, so a disturbance that slows both sides of a round largely
// cancels. Their median need not equal the ratio of the medians: ours 10, 20, 30 against 10, 10,
// 20 gives ratios 1, 2, 1.5 and a median of 1.5, while the medians give 2.
void TBench::Print(const std::string& Size, const std::vector<double>& OursNs, const std::vector<double>& PeerNs) {
  std::vector<double> ratios;
  for (size_t i = 0; i < OursNs.size(); ++i) ratios.push_back(OursNs[i] / PeerNs[i]);
  const auto [least, greatest] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("%s\t%s\t%.1f\t%.1f\t%.3f\t%.3f\t%.3f\n", FName.c_str(), Size.c_str(),
              Median(OursNs), Median(PeerNs), Median(ratios), *least, *greatest);
  // Sends the row out at once, even when output goes to a pipe or a file.
  std::fflush(stdout);
  std::fprintf(stderr, "[bench] %s, %s: ratio %.3f\n", FName.c_str(), Size.c_str(),
               Median(ratios));
}

int main(int argc, char** argv) {
  std::string filter;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      // Text that is no number reads as 0 and becomes 1, since Median needs at least one round.
      Runs = std::max(1, std::atoi(argv[++i]));
    } else {
      filter = arg;
    }
  }
  std::printf("name\tsize\tours_ns\tpeer_ns\tratio\tmin_ratio\tmax_ratio\n");
  int failed = 0, ran = 0;
  for (const TRegistered& b : Registry()) {
    // An empty filter is found in every name, so without one everything runs.
    if (std::string(b.Name).find(filter) == std::string::npos) continue;
    ++ran;
    // A benchmark that throws is counted and the next one still runs; the exit code reports it at
    // the end.
    try {
      TBench bench(b.Name);
      b.Body(bench);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[bench] %s failed: %s\n", b.Name, e.what());
      ++failed;
    }
  }
  if (ran == 0) std::fprintf(stderr, "[bench] no benchmark matches \"%s\"\n", filter.c_str());
  return failed || ran == 0 ? 1 : 0;
}

double ProcessCpuSeconds(void* Process) {
  FILETIME created, ended, kernel, user;
  GetProcessTimes(Process ? HANDLE(Process) : GetCurrentProcess(), &created, &ended, &kernel, &user);
  // A FILETIME counts units of 100 ns in two halves. The high half is widened before the shift, or
  // its bits would be lost.
  auto seconds = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7; };
  return seconds(kernel) + seconds(user);
}

std::vector<uint8_t> MinuteOfPcm() {
  // 2646000 frames of 4 bytes, left sample then right: 10584000 bytes.
  constexpr int frames = 60 * 44100;
  std::vector<uint8_t> pcm(size_t(frames) * 4);
  for (int i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    const int16_t left = int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * 440 * t)));
    const int16_t right = int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * 660 * t)));
    std::memcpy(&pcm[size_t(i) * 4], &left, 2);
    std::memcpy(&pcm[size_t(i) * 4 + 2], &right, 2);
  }
  return pcm;
}
