// The benchmark harness. `tools/bench.sh [filter]` builds every file in bench/ into one
// program, runs it under Wine and prints one table; build/bench-results.tsv keeps the rows.
//
// To add a benchmark, drop a .cpp file into bench/ (nothing else to change):
//
//   #include "bench/Bench.h"
//
//   BENCHMARK(FFTForward) {                    // the name shown and matched by the filter
//     std::vector<float> data = ...;           // set-up: not timed
//     bench.Compare("1024 points",             // the size column; one row per Compare
//                   [&] { ...our code... },
//                   [&] { ...the peer, or plain code doing the same work... });
//   }
//
// Compare times the two sides in alternating rounds. In a round each side is called until
// it has run for a while; the row holds the median time of one call of each side, and the
// median, least and greatest of the rounds' ratios ours / peer (below 1: ours is faster).
// Check once, before comparing, that both sides give the same result; throw if they do
// not. Keep results that the optimiser could drop alive with DoNotOptimize.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TBench {
 public:
  explicit TBench(std::string Name) : FName(std::move(Name)) {}
  void Compare(const std::string& Size, const std::function<void()>& Ours,
               const std::function<void()>& Peer);
  // For figures that a call measures itself, where the settling around it must not
  // count (a latency, the processor time of a stretch): each side returns the seconds it
  // measured, one call per round, the rounds alternating as in Compare. Rounds, when
  // given, bounds the number of rounds (for calls of minutes); without WarmUp the first
  // round counts (the caller has warmed both sides already).
  void CompareMeasured(const std::string& Size, const std::function<double()>& Ours,
                       const std::function<double()>& Peer, int Rounds = 0, bool WarmUp = true);

 private:
  void Print(const std::string& Size, const std::vector<double>& OursNs, const std::vector<double>& PeerNs);
  std::string FName;
};

using TBenchBody = void (*)(TBench& bench);
bool RegisterBenchmark(const char* Name, TBenchBody Body);

template <typename T>
inline void DoNotOptimize(const T& Value) {
  asm volatile("" : : "g"(&Value) : "memory");
}

#define BENCHMARK(Name)                                                               \
  static void Name##Benchmark(TBench& bench);                                         \
  [[maybe_unused]] static const bool Name##Registered =                               \
      RegisterBenchmark(#Name, &Name##Benchmark);                                     \
  static void Name##Benchmark(TBench& bench)

// The processor seconds (kernel and user) a process has used so far; null: this process.
// Windows counts them in 10 ms ticks, so measure stretches of seconds.
double ProcessCpuSeconds(void* Process = nullptr);

// 60 s of 44.1 kHz stereo 16-bit PCM (440 Hz left, 660 Hz right), the input of the
// benchmarks that read, write or convert a minute of sound.
std::vector<uint8_t> MinuteOfPcm();
