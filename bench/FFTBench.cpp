// The real FFT against FFTW's single-precision real-to-complex transform of the same
// size, both in place from the same input.
#include <fftw3.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "engine/ZelFFT.h"

namespace {

// Owns one FFTW allocation, which has the alignment FFTW's SIMD code wants. Copying is deleted
// because two owners would free the same block.
struct TFloats {
  explicit TFloats(size_t n) : Data(static_cast<float*>(fftwf_malloc(n * sizeof(float)))) {
    if (!Data) throw std::runtime_error("no memory");
  }
  ~TFloats() { fftwf_free(Data); }
  TFloats(const TFloats&) = delete;
  TFloats& operator=(const TFloats&) = delete;
  float* Data;
};

}  // namespace

BENCHMARK(FFTRealForward) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  // The sizes run from 256 to 16384 points, each with its own plans and buffers.
  for (int order = 8; order <= 14; ++order) {
    const size_t n = size_t(1) << order;
    std::vector<float> input(n);
    for (float& v : input) v = uniform(rng);
    TZelFFTPlanPtr plan(CreateFFT(order));
    // In place, the peer needs n + 2 floats: n / 2 + 1 complex bins, so 258 floats for 256 points.
    TFloats ours(n), peer(n + 2);
    // Planning with FFTW_MEASURE overwrites the array, so the input may be copied in only after
    // this call.
    fftwf_plan fftw = fftwf_plan_dft_r2c_1d(int(n), peer.Data, reinterpret_cast<fftwf_complex*>(peer.Data),
                                            FFTW_MEASURE);
    auto runOurs = [&] {
      // The transform overwrites its input, so both sides copy it afresh each round and both pay
      // for that copy.
      std::memcpy(ours.Data, input.data(), n * sizeof(float));
      DoRealFFT(plan.get(), ours.Data, 1);
      DoNotOptimize(ours.Data[3]);
    };
    auto runPeer = [&] {
      std::memcpy(peer.Data, input.data(), n * sizeof(float));
      fftwf_execute(fftw);
      DoNotOptimize(peer.Data[3]);
    };
    // Both give the same spectrum (FFTW keeps X[N/2] where ours has 0 in slot 1).
    runOurs();
    runPeer();
    double scale = 0, worst = 0;
    for (size_t k = 0; k < n / 2; ++k) scale += double(peer.Data[2 * k]) * peer.Data[2 * k] + double(peer.Data[2 * k + 1]) * peer.Data[2 * k + 1];
    scale = std::sqrt(scale / double(n / 2));
    for (size_t k = 1; k < n / 2; ++k)
      worst = std::max(worst, std::hypot(double(ours.Data[2 * k]) - peer.Data[2 * k],
                                         double(ours.Data[2 * k + 1]) - peer.Data[2 * k + 1]));
    worst = std::max(worst, std::fabs(double(ours.Data[0]) - peer.Data[0]));
    // The tolerance follows the RMS bin magnitude: at 256 points of uniform noise that is about
    // sqrt(256 / 3) = 9.2, so a bin may differ by about 9e-5.
    if (worst > 1e-5 * scale) throw std::runtime_error("spectra differ at N = " + std::to_string(n));
    bench.Compare(std::to_string(n) + " points", runOurs, runPeer);
    fftwf_destroy_plan(fftw);
  }
}
