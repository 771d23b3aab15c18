// The engine's spectral arithmetic: analysis windows, their Q15 tables and the forward
// real FFT of 2^Order single floats, computed in place through a precomputed plan.
//
// Result layout of DoRealFFT (forward, unscaled): slot 0 = X[0] (the sum of the
// samples), slot 1 = 0 (the N/2 term is dropped), slots 2k and 2k+1 = Re X[k] and
// Im X[k] for k = 1 .. N/2 - 1, where X[k] = sum x[n] e^(-2 pi i k n / N).
#pragma once

#include <cstdint>
#include <memory>

#include "classlib/Properties.h"

enum TZelFFTWindow { fwRectangular, fwHamming, fwHanning, fwBlackman, fwGaussian, fwWelch, fwParzen };
extern const TEnumType ZelFFTWindowType;

// The code that runs a plan's passes: portable C++ or SSE2 (chosen by CreateFFT when the
// processor has it; the 32-bit program also runs on processors without).
enum TZelFFTKernel { fkPortable, fkSSE2 };
bool FFTKernelAvailable(TZelFFTKernel Kernel);

// One zero-filled block holding these fields and the tables they point at.
struct TZelFFTPlan {
  int32_t Order;      // the transform length is N = 2^Order
  uint32_t N;
  float InvN;         // the scale of the inverse direction
  int32_t* BitReverse;  // N/2 entries: the permutation of Order-1 bits
  // Factors of the N/2-point complex stage, per radix-4 pass and pair of butterflies:
  // w^j, w^2j, w^3j, each as (re, re, re', re') and (-im, im, -im', im').
  float* Twiddle;
  // For k = 1 .. N/4: (0.5 cos(2 pi k/N), 0.5 - 0.5 sin(2 pi k/N)).
  float* Split;
  TZelFFTKernel Kernel;
};

// The window's value at sample i of N.
long double FFTWindowValue(TZelFFTWindow Kind, int32_t I, int32_t N);
// N = 2^Order entries of Floor(single(window value) x 32767 + 0.5).
void MakeWindowTable(int32_t* Table, TZelFFTWindow Kind, int32_t Order);
// Entry i (0 .. 2^Bits - 1) is i with its Bits lowest bits reversed.
void MakeBitReverseTable(int32_t* Table, int32_t Bits);

// A new plan, or none when Order is not in 1 .. 31; EOutOfMemory when memory is short.
// The kernel is SSE2 where the processor has it.
TZelFFTPlan* CreateFFT(int32_t Order);
TZelFFTPlan* CreateFFT(int32_t Order, TZelFFTKernel Kernel);
// Frees the plan and sets it to none; nothing when none.
void FreeFFT(TZelFFTPlan*& Plan);
// Transforms the plan's N floats at Data in place; nothing without plan or data.
// Direction is clamped into -1 .. 1: -1 scales the result by 1/N afterwards.
void DoRealFFT(const TZelFFTPlan* Plan, float* Data, int32_t Direction);

// Owns a plan for a component that keeps one.
struct TZelFFTPlanFree {
  void operator()(TZelFFTPlan* Plan) const { FreeFFT(Plan); }
};
using TZelFFTPlanPtr = std::unique_ptr<TZelFFTPlan, TZelFFTPlanFree>;
