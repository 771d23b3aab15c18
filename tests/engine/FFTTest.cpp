// The real FFT against a naive DFT in long double, its fixed cases and result layout,
// for every kernel the processor runs; the window and bit-reversal tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/ZelFFT.h"

namespace {

// Checks an in-place, plan-based transform against a slow direct sum. CreateFFT makes a plan for N
// = 2^order points, DoRealFFT overwrites N floats with it, and bin k is then read from floats 2k
// and 2k+1. Transform runs those steps on a copy, so one input can serve each kernel that Kernels
// returns, while NaiveDFT supplies the reference bins. Random signals cover orders 1 to 16,
// signals with known spectra pin down scale and layout, and the other tests compare plan fields
// and integer tables with literal values.
const long double Pi = 3.141592653589793238462643383279502884L;

struct Bin {
  long double re, im;
};

// X[k] = sum x[n] e^(-2 pi i k n / N), the angles taken from an exact table.
class NaiveDFT {
 public:
  // Keeps a reference to x, so the vector must outlive this object and stay unchanged. Its size
  // must be a power of two, because operator() wraps its index with a mask.
  explicit NaiveDFT(const std::vector<float>& x) : FX(x), FN(x.size()), FCos(FN), FSin(FN) {
    for (size_t m = 0; m < FN; ++m) {
      FCos[m] = cosl(2 * Pi * (long double)m / (long double)FN);
      FSin[m] = sinl(2 * Pi * (long double)m / (long double)FN);
    }
  }
  Bin operator()(size_t k) const {
    Bin b{0, 0};
    size_t m = 0;
    // m is i * k modulo N, kept by adding k and masking, so the angle never grows and loses no
    // precision. With N = 8 and k = 3 it runs 0, 3, 6, 1, 4, 7, 2, 5.
    for (size_t i = 0; i < FN; ++i, m = (m + k) & (FN - 1)) {
      b.re += FX[i] * FCos[m];
      b.im -= FX[i] * FSin[m];
    }
    return b;
  }

 private:
  const std::vector<float>& FX;
  size_t FN;
  std::vector<long double> FCos, FSin;
};

std::vector<TZelFFTKernel> Kernels() {
  std::vector<TZelFFTKernel> kernels{fkPortable};
  if (FFTKernelAvailable(fkSSE2)) kernels.push_back(fkSSE2);
  return kernels;
}

const char* KernelName(TZelFFTKernel k) { return k == fkSSE2 ? "SSE2" : "portable"; }

// Works on a copy because the transform overwrites its input. If no plan comes back, the
// expectation fails and the data returns untransformed, since DoRealFFT does nothing without a
// plan.
std::vector<float> Transform(const std::vector<float>& x, int order, TZelFFTKernel kernel) {
  TZelFFTPlanPtr plan(CreateFFT(order, kernel));
  EXPECT_NE(plan, nullptr);
  std::vector<float> data = x;
  DoRealFFT(plan.get(), data.data(), 1);
  return data;
}

// Valid for k from 1 to N/2 - 1. Slot 0 is different: it holds the plain sum of the samples
// followed by a zero.
Bin Slot(const std::vector<float>& data, size_t k) { return {data[2 * k], data[2 * k + 1]}; }

// The reference bins are computed once per order and shared by the kernels, since each one costs N
// steps. Order 1 has no bin between 0 and N/2, so just slot 0 is checked there.
TEST(FFT, MatchesNaiveDFTForEveryOrder) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (int order = 1; order <= 16; ++order) {
    const size_t n = size_t(1) << order;
    std::vector<float> x(n);
    long double energy = 0;
    for (float& v : x) {
      v = uniform(rng);
      energy += (long double)v * v;
    }
    // The bin magnitude's mean square is the energy (Parseval over N bins).
    const long double tolerance = 1e-5L * sqrtl(energy);
    // Every bin while cheap; a spread of bins (both ends, the middle, random) beyond.
    std::vector<size_t> bins;
    if (n <= 4096) {
      for (size_t k = 1; k < n / 2; ++k) bins.push_back(k);
    } else {
      for (size_t k : {size_t(1), size_t(2), n / 4 - 1, n / 4, n / 4 + 1, n / 2 - 2, n / 2 - 1}) bins.push_back(k);
      std::uniform_int_distribution<size_t> anyBin(1, n / 2 - 1);
      for (int i = 0; i < 200; ++i) bins.push_back(anyBin(rng));
    }
    const NaiveDFT dft(x);
    std::vector<Bin> expected;
    for (size_t k : bins) expected.push_back(dft(k));
    const Bin sum = dft(0);
    for (TZelFFTKernel kernel : Kernels()) {
      SCOPED_TRACE(std::string(KernelName(kernel)) + " order " + std::to_string(order));
      const std::vector<float> y = Transform(x, order, kernel);
      EXPECT_NEAR(y[0], (double)sum.re, (double)tolerance);
      EXPECT_EQ(y[1], 0.0f);
      long double worst = 0;
      size_t worstBin = 0;
      for (size_t i = 0; i < bins.size(); ++i) {
        const Bin got = Slot(y, bins[i]);
        const long double err = hypotl(got.re - expected[i].re, got.im - expected[i].im);
        // Keeps the largest error and its bin, so a failing order reports one line instead of
        // thousands.
        if (err > worst) worst = err, worstBin = bins[i];
      }
      EXPECT_LE((double)worst, (double)tolerance) << "bin " << worstBin;
    }
  }
}

// The fixed cases: an impulse, a constant, a cosine on a bin, the alternating signal.
TEST(FFT, FixedSignals) {
  struct Case {
    const char* name;
    int order;
    std::function<float(size_t n, size_t N)> x;
    std::function<Bin(size_t k, size_t N)> X;  // for k >= 1
    float slot0;
  };
  // The cosine completes five whole periods in 128 samples, so it falls on bin 5 alone, with the
  // value N/2 = 64.
  const size_t k0 = 5;
  // Slot 0 is the sum of the samples: 64 x 0.75 = 48 for the constant. The alternating signal has
  // all its energy in bin N/2, which the result has no slot for, so zeros are expected throughout.
  const std::vector<Case> cases{
      {"impulse", 3, [](size_t n, size_t) { return n == 0 ? 1.0f : 0.0f; }, [](size_t, size_t) { return Bin{1, 0}; }, 1},
      {"constant", 6, [](size_t, size_t) { return 0.75f; }, [](size_t, size_t) { return Bin{0, 0}; }, 48},
      {"cosine", 7,
       [k0](size_t n, size_t N) { return float(cosl(2 * Pi * (long double)(k0 * n) / (long double)N)); },
       [k0](size_t k, size_t N) { return k == k0 ? Bin{(long double)N / 2, 0} : Bin{0, 0}; }, 0},
      {"alternating", 10, [](size_t n, size_t) { return n % 2 ? -1.0f : 1.0f; },
       [](size_t, size_t) { return Bin{0, 0}; }, 0},
  };
  for (const Case& c : cases) {
    for (TZelFFTKernel kernel : Kernels()) {
      SCOPED_TRACE(std::string(c.name) + " " + KernelName(kernel));
      const size_t N = size_t(1) << c.order;
      std::vector<float> x(N);
      for (size_t n = 0; n < N; ++n) x[n] = c.x(n, N);
      const std::vector<float> y = Transform(x, c.order, kernel);
      EXPECT_NEAR(y[0], c.slot0, 1e-4);
      EXPECT_EQ(y[1], 0.0f);
      for (size_t k = 1; k < N / 2; ++k) {
        const Bin want = c.X(k, N);
        EXPECT_NEAR(y[2 * k], (double)want.re, 1e-4 * N) << "k " << k;
        EXPECT_NEAR(y[2 * k + 1], (double)want.im, 1e-4 * N) << "k " << k;
      }
    }
  }
}

// Orders 0, 32 and -1 give a null plan. The plan is held as a raw pointer here because FreeFFT
// sets the caller's pointer to null, which makes the second call at the end a call on null.
TEST(FFT, PlanFieldsAndRefusedOrders) {
  EXPECT_EQ(CreateFFT(0), nullptr);
  EXPECT_EQ(CreateFFT(32), nullptr);
  EXPECT_EQ(CreateFFT(-1), nullptr);
  TZelFFTPlan* plan = CreateFFT(4);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->Order, 4);
  EXPECT_EQ(plan->N, 16u);
  EXPECT_FLOAT_EQ(plan->InvN, 1.0f / 16);
  // For N = 16 the compared entries are 3-bit reversals, covering N/2 indexes: 1 is 001 and
  // becomes 100, which is 4.
  EXPECT_EQ((std::vector<int32_t>(plan->BitReverse, plan->BitReverse + 8)),
            (std::vector<int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
  // The split pair of k = 2 of 16: (0.5 cos(pi/4), 0.5 - 0.5 sin(pi/4)).
  EXPECT_FLOAT_EQ(plan->Split[2], 0.5f * float(cosl(Pi / 4)));
  // The angle is 2 pi x 2 / 16 = pi/4, so the pair is about 0.3536 and 0.1464.
  EXPECT_FLOAT_EQ(plan->Split[3], 0.5f - 0.5f * float(sinl(Pi / 4)));
  // No plan or no data: nothing happens.
  float data[16] = {1};
  DoRealFFT(nullptr, data, 1);
  DoRealFFT(plan, nullptr, 1);
  EXPECT_EQ(data[0], 1.0f);
  FreeFFT(plan);
  EXPECT_EQ(plan, nullptr);
  FreeFFT(plan);
}

// A negative direction gives the forward result times 1/N and does not turn the sign of the
// exponent, so it does not undo a forward transform by itself.
TEST(FFT, InverseDirectionScalesByOneOverN) {
  std::vector<float> x(64);
  for (size_t i = 0; i < x.size(); ++i) x[i] = float(i % 7) - 3;
  TZelFFTPlanPtr plan(CreateFFT(6));
  std::vector<float> forward = x, inverse = x;
  DoRealFFT(plan.get(), forward.data(), 5);  // clamped to 1
  DoRealFFT(plan.get(), inverse.data(), -9);  // clamped to -1
  for (size_t i = 0; i < x.size(); ++i) EXPECT_FLOAT_EQ(inverse[i], forward[i] / 64) << i;
}

// The transform reads and writes unaligned data too (callers pass any float array).
TEST(FFT, UnalignedData) {
  std::vector<float> storage(1024 + 1);
  // One float past the start puts the data four bytes off any 16-byte boundary the storage begins
  // on.
  float* data = storage.data() + 1;
  std::vector<float> x(1024);
  for (size_t i = 0; i < x.size(); ++i) x[i] = float(sinl(i * 0.37L) + 0.25L * cosl(i * 1.9L));
  for (TZelFFTKernel kernel : Kernels()) {
    SCOPED_TRACE(KernelName(kernel));
    std::copy(x.begin(), x.end(), data);
    TZelFFTPlanPtr plan(CreateFFT(10, kernel));
    DoRealFFT(plan.get(), data, 1);
    const std::vector<float> aligned = Transform(x, 10, kernel);
    // Compared exactly, without a tolerance: for one kernel the result must not depend on the
    // address of the data.
    EXPECT_TRUE(std::equal(aligned.begin(), aligned.end(), data));
  }
}

// Values are the window times 32767, rounded to nearest: the second Hanning entry is 0.14645 x
// 32767 = 4798.6, stored as 4799. The period is N, so the peak sits at N/2 and the first value is
// not repeated at the end. An unknown kind gives the rectangular table.
TEST(FFTTables, WindowTables) {
  struct Case {
    TZelFFTWindow kind;
    int order;
    std::vector<int32_t> table;
  };
  const std::vector<Case> cases{
      {fwHanning, 3, {0, 4799, 16384, 27968, 32767, 27968, 16384, 4799}},
      {fwRectangular, 2, {32767, 32767, 32767, 32767}},
      {TZelFFTWindow(99), 1, {32767, 32767}},
      // 0.54 - 0.46 cos(2 pi i / 4): 0.08, 0.54, 1, 0.54.
      {fwHamming, 2, {2621, 17694, 32767, 17694}},
      // 0.42 - 0.5 cos + 0.08 cos(2x): 0, 0.34, 1, 0.34 (the first rounds to single first).
      {fwBlackman, 2, {0, 11141, 32767, 11141}},
      // c = 2i - 4, d = c / 5: 1 - d^2 = 0.36, 0.84, 1, 0.84; 1 - |d| = 0.2, 0.6, 1, 0.6.
      {fwWelch, 2, {11796, 27524, 32767, 27524}},
      {fwParzen, 2, {6553, 19660, 32767, 19660}},
      // exp(-5 c^2 / 16): e^-5, e^-1.25, 1, e^-1.25.
      {fwGaussian, 2, {221, 9388, 32767, 9388}},
  };
  for (const Case& c : cases) {
    // The clamp to 6 serves the label lookup alone; MakeWindowTable still receives kind 99.
    SCOPED_TRACE(ZelFFTWindowType.Values[std::min<size_t>(size_t(c.kind), 6)] + " order " + std::to_string(c.order));
    std::vector<int32_t> table(size_t(1) << c.order);
    MakeWindowTable(table.data(), c.kind, c.order);
    EXPECT_EQ(table, c.table);
  }
}

TEST(FFTTables, BitReverseTables) {
  const std::vector<std::pair<int, std::vector<int32_t>>> cases{
      {0, {0}}, {1, {0, 1}}, {2, {0, 2, 1, 3}}, {3, {0, 4, 2, 6, 1, 5, 3, 7}}};
  for (const auto& [bits, want] : cases) {
    // Filled with -1, which is no valid index, so an entry left unwritten shows up.
    std::vector<int32_t> table(want.size(), -1);
    MakeBitReverseTable(table.data(), bits);
    EXPECT_EQ(table, want) << bits << " bits";
  }
}

}  // namespace
