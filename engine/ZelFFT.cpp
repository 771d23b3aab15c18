#include "ZelFFT.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "classlib/Arith.h"
#include "classlib/SysUtils.h"
#include "engine/ZelUtils.h"

const TEnumType ZelFFTWindowType{
    "TZelFFTWindow", {"fwRectangular", "fwHamming", "fwHanning", "fwBlackman", "fwGaussian", "fwWelch", "fwParzen"}};

namespace {

const long double Pi = 3.141592653589793238462643383279502884L;

// ---- The complex stage ---------------------------------------------------------------
// The N/2 points Z[n] = x[2n] + i x[2n+1] are transformed by radix-2 decimation in
// frequency, two stages at a time (radix 4) while at least four butterflies share a
// factor set, the last one or two stages without factors. Each radix-4 butterfly writes
// its outputs in the order of two radix-2 stages, so the result is in bit-reversed
// order, as a plain radix-2 pass would leave it.
//
// A pass of quarter span L runs over blocks of 4L points; for j < L, with w = e^(-2 pi i
// j / 4L):  a0 = x0 + x2, d0 = x0 - x2, a1 = x1 + x3, d1 = -i (x1 - x3);
//           y0 = a0 + a1, y1 = (a0 - a1) w^2, y2 = (d0 + d1) w, y3 = (d0 - d1) w^3.

// Twiddle floats a pass of quarter span L uses: L/2 pairs of three factors, each as two
// vectors of four.
constexpr size_t TwiddleFloatsOfPass(uint32_t L) { return size_t(L) * 12; }

// Points of the complex stage; the radix-4 passes have L = M/4, M/16, ... >= 2.
uint32_t ComplexPoints(const TZelFFTPlan* plan) { return plan->N / 2; }

void FillTwiddles(float* t, uint32_t M) {
  for (uint32_t L = M / 4; L >= 2; L /= 4) {
    for (uint32_t j = 0; j < L; j += 2) {
      for (int power = 1; power <= 3; ++power) {
        float* re = t;
        float* im = t + 4;
        for (uint32_t lane = 0; lane < 2; ++lane) {
          const long double angle = 2 * Pi * (long double)(power * (j + lane)) / (long double)(4 * L);
          const float wr = float(cosl(angle));
          const float wi = float(-sinl(angle));
          re[2 * lane] = re[2 * lane + 1] = wr;
          im[2 * lane] = -wi;
          im[2 * lane + 1] = wi;
        }
        t += 8;
      }
    }
  }
}

// ---- Portable kernel -----------------------------------------------------------------
struct Complex {
  float re, im;
};

inline Complex Twiddle(const float* vectors, uint32_t lane) {
  return {vectors[2 * lane], vectors[4 + 2 * lane + 1]};
}

inline Complex Mul(Complex a, Complex w) { return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re}; }

void Radix4PassPortable(Complex* z, uint32_t M, uint32_t L, const float* t) {
  for (uint32_t block = 0; block < M; block += 4 * L) {
    Complex* p = z + block;
    const float* tw = t;
    for (uint32_t j = 0; j < L; ++j) {
      const uint32_t lane = j & 1;
      const Complex w1 = Twiddle(tw, lane), w2 = Twiddle(tw + 8, lane), w3 = Twiddle(tw + 16, lane);
      if (lane) tw += 24;
      const Complex x0 = p[j], x1 = p[j + L], x2 = p[j + 2 * L], x3 = p[j + 3 * L];
      const Complex a0{x0.re + x2.re, x0.im + x2.im}, d0{x0.re - x2.re, x0.im - x2.im};
      const Complex a1{x1.re + x3.re, x1.im + x3.im}, d1{x1.im - x3.im, x3.re - x1.re};
      p[j] = {a0.re + a1.re, a0.im + a1.im};
      p[j + L] = Mul({a0.re - a1.re, a0.im - a1.im}, w2);
      p[j + 2 * L] = Mul({d0.re + d1.re, d0.im + d1.im}, w1);
      p[j + 3 * L] = Mul({d0.re - d1.re, d0.im - d1.im}, w3);
    }
  }
}

void LastRadix4Portable(Complex* z, uint32_t M) {
  for (uint32_t b = 0; b < M; b += 4) {
    Complex* p = z + b;
    const Complex a0{p[0].re + p[2].re, p[0].im + p[2].im}, d0{p[0].re - p[2].re, p[0].im - p[2].im};
    const Complex a1{p[1].re + p[3].re, p[1].im + p[3].im}, d1{p[1].im - p[3].im, p[3].re - p[1].re};
    p[0] = {a0.re + a1.re, a0.im + a1.im};
    p[1] = {a0.re - a1.re, a0.im - a1.im};
    p[2] = {d0.re + d1.re, d0.im + d1.im};
    p[3] = {d0.re - d1.re, d0.im - d1.im};
  }
}

void LastRadix2Portable(Complex* z, uint32_t M) {
  for (uint32_t b = 0; b < M; b += 2) {
    const Complex x0 = z[b], x1 = z[b + 1];
    z[b] = {x0.re + x1.re, x0.im + x1.im};
    z[b + 1] = {x0.re - x1.re, x0.im - x1.im};
  }
}

// X[k] = Z[k] A + Y B and X[M-k] = conj(Z[k] B + Y A), with Y = conj(Z[M-k]),
// A = (s1, -s0) and B = (1 - s1, s0) from the split pair (s0, s1) of k.
inline void SplitPairPortable(Complex* z, uint32_t M, uint32_t k, const float* split) {
  const float s0 = split[2 * (k - 1)], s1 = split[2 * (k - 1) + 1];
  const Complex A{s1, -s0}, B{1.0f - s1, s0};
  const Complex Z = z[k], Y{z[M - k].re, -z[M - k].im};
  const Complex za = Mul(Z, A), yb = Mul(Y, B), zb = Mul(Z, B), ya = Mul(Y, A);
  z[k] = {za.re + yb.re, za.im + yb.im};
  if (k != M - k) z[M - k] = {zb.re + ya.re, -(zb.im + ya.im)};
}

void ComplexStagePortable(const TZelFFTPlan* plan, Complex* z) {
  const uint32_t M = ComplexPoints(plan);
  if (M < 2) return;
  const float* t = plan->Twiddle;
  uint32_t L = M / 4;
  for (; L >= 2; L /= 4) {
    Radix4PassPortable(z, M, L, t);
    t += TwiddleFloatsOfPass(L);
  }
  if (L == 1) LastRadix4Portable(z, M);
  else LastRadix2Portable(z, M);
}

void SplitPortable(const TZelFFTPlan* plan, Complex* z) {
  const uint32_t M = ComplexPoints(plan);
  for (uint32_t k = 1; k <= M / 2; ++k) SplitPairPortable(z, M, k, plan->Split);
}

// ---- SSE2 kernel ---------------------------------------------------------------------
// Two complex points per vector: (re0, im0, re1, im1).
#define SSE2_FN static inline __attribute__((target("sse2"), always_inline))

SSE2_FN __m128 SwapReIm(__m128 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }

// a x w with w given as (re, re, re', re') and (-im, im, -im', im').
SSE2_FN __m128 CMul(__m128 a, __m128 wre, __m128 wim) {
  return _mm_add_ps(_mm_mul_ps(a, wre), _mm_mul_ps(SwapReIm(a), wim));
}

SSE2_FN __m128 SignMask(float a, float b, float c, float d) {
  return _mm_set_ps(d, c, b, a);  // lanes 0..3 = a, b, c, d
}

// -i a: (im, -re) per point.
SSE2_FN __m128 MulMinusI(__m128 a, __m128 negOdd) { return _mm_xor_ps(SwapReIm(a), negOdd); }

__attribute__((target("sse2"))) void Radix4PassSSE2(float* z, uint32_t M, uint32_t L, const float* t) {
  const __m128 negOdd = SignMask(0.0f, -0.0f, 0.0f, -0.0f);
  const uint32_t q = 2 * L;  // floats per quarter
  for (uint32_t block = 0; block < M; block += 4 * L) {
    float* p = z + 2 * block;
    const float* tw = t;
    for (uint32_t j = 0; j < q; j += 4, tw += 24) {
      const __m128 x0 = _mm_loadu_ps(p + j), x1 = _mm_loadu_ps(p + j + q);
      const __m128 x2 = _mm_loadu_ps(p + j + 2 * q), x3 = _mm_loadu_ps(p + j + 3 * q);
      const __m128 a0 = _mm_add_ps(x0, x2), d0 = _mm_sub_ps(x0, x2);
      const __m128 a1 = _mm_add_ps(x1, x3), d1 = MulMinusI(_mm_sub_ps(x1, x3), negOdd);
      _mm_storeu_ps(p + j, _mm_add_ps(a0, a1));
      _mm_storeu_ps(p + j + q, CMul(_mm_sub_ps(a0, a1), _mm_load_ps(tw + 8), _mm_load_ps(tw + 12)));
      _mm_storeu_ps(p + j + 2 * q, CMul(_mm_add_ps(d0, d1), _mm_load_ps(tw), _mm_load_ps(tw + 4)));
      _mm_storeu_ps(p + j + 3 * q, CMul(_mm_sub_ps(d0, d1), _mm_load_ps(tw + 16), _mm_load_ps(tw + 20)));
    }
  }
}

__attribute__((target("sse2"))) void LastRadix4SSE2(float* z, uint32_t M) {
  // Lane 3 negated: -i applied to the second point of (a1, x1 - x3).
  const __m128 neg3 = SignMask(0.0f, 0.0f, 0.0f, -0.0f);
  for (uint32_t b = 0; b < 2 * M; b += 8) {
    const __m128 lo = _mm_loadu_ps(z + b), hi = _mm_loadu_ps(z + b + 4);  // (x0, x1), (x2, x3)
    const __m128 a = _mm_add_ps(lo, hi), d = _mm_sub_ps(lo, hi);          // (a0, a1), (d0, x1-x3)
    const __m128 first = _mm_movelh_ps(a, d);                              // (a0, d0)
    __m128 second = _mm_movehl_ps(d, a);                                   // (a1, x1-x3)
    second = _mm_xor_ps(_mm_shuffle_ps(second, second, _MM_SHUFFLE(2, 3, 1, 0)), neg3);  // (a1, d1)
    const __m128 s = _mm_add_ps(first, second), t = _mm_sub_ps(first, second);  // (y0, y2), (y1, y3)
    _mm_storeu_ps(z + b, _mm_movelh_ps(s, t));
    _mm_storeu_ps(z + b + 4, _mm_movehl_ps(t, s));
  }
}

__attribute__((target("sse2"))) void LastRadix2SSE2(float* z, uint32_t M) {
  const __m128 negHigh = SignMask(0.0f, 0.0f, -0.0f, -0.0f);
  for (uint32_t b = 0; b < 2 * M; b += 4) {
    const __m128 v = _mm_loadu_ps(z + b);
    _mm_storeu_ps(z + b, _mm_add_ps(_mm_movelh_ps(v, v), _mm_xor_ps(_mm_movehl_ps(v, v), negHigh)));
  }
}

// Two values of k per step: k, k+1 against M-k, M-k-1.
__attribute__((target("sse2"))) void SplitSSE2(const TZelFFTPlan* plan, float* z) {
  const uint32_t M = ComplexPoints(plan);
  const float* split = plan->Split;
  const __m128 negOdd = SignMask(0.0f, -0.0f, 0.0f, -0.0f);
  const __m128 one = _mm_set1_ps(1.0f);
  uint32_t k = 1;
  for (; k + 1 < M / 2; k += 2) {
    const __m128 s = _mm_loadu_ps(split + 2 * (k - 1));                 // (s0, s1, s0', s1')
    const __m128 s1 = _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 1, 1));    // (s1, s1, s1', s1')
    const __m128 s0 = _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 2, 0, 0));    // (s0, s0, s0', s0')
    // A = (s1, -s0): re (s1, s1), signed im (s0, -s0); B = (1 - s1, s0): (1-s1), (-s0, s0).
    const __m128 aRe = s1, aIm = _mm_xor_ps(s0, negOdd);
    const __m128 bRe = _mm_sub_ps(one, s1), bIm = _mm_xor_ps(aIm, _mm_set1_ps(-0.0f));
    const __m128 Z = _mm_loadu_ps(z + 2 * k);
    __m128 Y = _mm_loadu_ps(z + 2 * (M - k - 1));                        // (Z[M-k-1], Z[M-k])
    Y = _mm_xor_ps(_mm_shuffle_ps(Y, Y, _MM_SHUFFLE(1, 0, 3, 2)), negOdd);  // conj (Z[M-k], Z[M-k-1])
    const __m128 low = _mm_add_ps(CMul(Z, aRe, aIm), CMul(Y, bRe, bIm));
    __m128 high = _mm_xor_ps(_mm_add_ps(CMul(Z, bRe, bIm), CMul(Y, aRe, aIm)), negOdd);
    high = _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 0, 3, 2));
    _mm_storeu_ps(z + 2 * k, low);
    _mm_storeu_ps(z + 2 * (M - k - 1), high);
  }
  Complex* c = reinterpret_cast<Complex*>(z);
  for (; k <= M / 2; ++k) SplitPairPortable(c, M, k, split);
}

// Called from any thread: the 32-bit ABI promises no 16-byte stack alignment.
__attribute__((target("sse2"), force_align_arg_pointer)) void ComplexStageSSE2(const TZelFFTPlan* plan,
                                                                                  float* z) {
  const uint32_t M = ComplexPoints(plan);
  if (M < 2) return;
  const float* t = plan->Twiddle;
  uint32_t L = M / 4;
  for (; L >= 2; L /= 4) {
    Radix4PassSSE2(z, M, L, t);
    t += TwiddleFloatsOfPass(L);
  }
  if (L == 1) LastRadix4SSE2(z, M);
  else LastRadix2SSE2(z, M);
}

__attribute__((target("sse2"), force_align_arg_pointer)) void SplitStageSSE2(const TZelFFTPlan* plan, float* z) {
  SplitSSE2(plan, z);
}

void BitReverse(const TZelFFTPlan* plan, float* data) {
  const uint32_t M = ComplexPoints(plan);
  const int32_t* rev = plan->BitReverse;
  uint64_t* z = reinterpret_cast<uint64_t*>(data);
  for (uint32_t i = 0; i < M; ++i) {
    const uint32_t j = uint32_t(rev[i]);
    if (i < j) {
      uint64_t a, b;
      std::memcpy(&a, z + i, 8);
      std::memcpy(&b, z + j, 8);
      std::memcpy(z + i, &b, 8);
      std::memcpy(z + j, &a, 8);
    }
  }
}

bool CpuHasSSE2() {
#if defined(__x86_64__)
  return true;
#else
  return __builtin_cpu_supports("sse2");
#endif
}

// Rounds up to a multiple of 16.
constexpr uint64_t Align16(uint64_t n) { return (n + 15) & ~uint64_t(15); }

}  // namespace

bool FFTKernelAvailable(TZelFFTKernel Kernel) { return Kernel == fkPortable || (Kernel == fkSSE2 && CpuHasSSE2()); }

long double FFTWindowValue(TZelFFTWindow Kind, int32_t i, int32_t N) {
  const long double n = N, x = i;
  const long double c = 2 * x - n;
  const long double d = c / (n + 1);
  switch (Kind) {
    case fwHamming: return 0.54L - 0.46L * cosl(2 * Pi * x / n);
    case fwHanning: return 0.5L - 0.5L * cosl(2 * Pi * x / n);
    case fwBlackman: return 0.42L - 0.5L * cosl(2 * Pi * x / n) + 0.08L * cosl(4 * Pi * x / n);
    case fwGaussian: return expl(-5 * c * c / (n * n));
    case fwWelch: return 1 - d * d;
    case fwParzen: return 1 - fabsl(d);
    default: return 1;
  }
}

void MakeWindowTable(int32_t* Table, TZelFFTWindow Kind, int32_t Order) {
  const int32_t n = int32_t(1) << Order;
  for (int32_t i = 0; i < n; ++i) {
    const float v = float(FFTWindowValue(Kind, i, n));
    Table[i] = Floor((long double)v * 32767 + 0.5L);
  }
}

void MakeBitReverseTable(int32_t* Table, int32_t Bits) {
  const uint32_t n = uint32_t(1) << Bits;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t r = 0;
    for (int32_t b = 0; b < Bits; ++b) r |= ((i >> b) & 1u) << (Bits - 1 - b);
    Table[i] = int32_t(r);
  }
}

TZelFFTPlan* CreateFFT(int32_t Order) { return CreateFFT(Order, CpuHasSSE2() ? fkSSE2 : fkPortable); }

TZelFFTPlan* CreateFFT(int32_t Order, TZelFFTKernel Kernel) {
  if (Order < 1 || Order > 31 || !FFTKernelAvailable(Kernel)) return nullptr;
  const uint64_t n = uint64_t(1) << Order, m = n / 2;
  uint64_t twiddleFloats = 0;
  for (uint64_t L = m / 4; L >= 2; L /= 4) twiddleFloats += TwiddleFloatsOfPass(uint32_t(L));
  const uint64_t splitFloats = 2 * (n / 4);
  // The plan, then the tables, each 16-byte aligned within the block.
  const uint64_t twiddleAt = Align16(sizeof(TZelFFTPlan));
  const uint64_t splitAt = Align16(twiddleAt + 4 * twiddleFloats);
  const uint64_t reverseAt = Align16(splitAt + 4 * splitFloats);
  const uint64_t bytes = reverseAt + 4 * m + 15;
  if (bytes > std::numeric_limits<SIZE_T>::max()) OutOfMemoryError();
  char* block = static_cast<char*>(GlobalAllocMem(SIZE_T(bytes)));
  // GlobalAlloc aligns to 8 bytes on 32-bit Windows: the tables are placed by offset
  // from the first 16-byte boundary, the plan record stays at the block's start.
  const uintptr_t base = (reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t(15);
  auto* plan = reinterpret_cast<TZelFFTPlan*>(block);
  plan->Order = Order;
  plan->N = uint32_t(n);
  plan->InvN = float(1.0L / (long double)n);
  plan->Twiddle = reinterpret_cast<float*>(base + twiddleAt);
  plan->Split = reinterpret_cast<float*>(base + splitAt);
  plan->BitReverse = reinterpret_cast<int32_t*>(base + reverseAt);
  plan->Kernel = Kernel;
  MakeBitReverseTable(plan->BitReverse, Order - 1);
  FillTwiddles(plan->Twiddle, uint32_t(m));
  for (uint64_t k = 1; k <= n / 4; ++k) {
    const long double angle = 2 * Pi * (long double)k / (long double)n;
    plan->Split[2 * (k - 1)] = float(0.5L * cosl(angle));
    plan->Split[2 * (k - 1) + 1] = float(0.5L - 0.5L * sinl(angle));
  }
  return plan;
}

void FreeFFT(TZelFFTPlan*& Plan) {
  void* block = Plan;
  Plan = nullptr;
  if (block) GlobalFreeMem(block);
}

void DoRealFFT(const TZelFFTPlan* Plan, float* Data, int32_t Direction) {
  if (!Plan || !Data) return;
  if (Plan->Kernel == fkSSE2) ComplexStageSSE2(Plan, Data);
  else ComplexStagePortable(Plan, reinterpret_cast<Complex*>(Data));
  BitReverse(Plan, Data);
  const float sum = Data[0] + Data[1];
  if (Plan->Kernel == fkSSE2) SplitStageSSE2(Plan, Data);
  else SplitPortable(Plan, reinterpret_cast<Complex*>(Data));
  Data[0] = sum;
  Data[1] = 0;
  if (Direction < 0)
    for (uint32_t i = 0; i < Plan->N; ++i) Data[i] *= Plan->InvN;
}
