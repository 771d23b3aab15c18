#include "Arith.h"

#include <windows.h>

#include <cmath>
#include <type_traits>

#include "Exceptions.h"

namespace {
constexpr long double Two63 = 9223372036854775808.0L;

bool Fits64(long double X) { return X >= -Two63 && X < Two63; }

[[noreturn]] void DivByZero() { throw EDivByZero("Division by zero"); }

// The lowest value div -1 wraps round to itself instead of trapping, and mod -1 is 0.
template <class I>
I DivOf(I A, I B) {
  if (B == 0) DivByZero();
  using U = std::make_unsigned_t<I>;
  if (B == -1) return I(U(0) - U(A));
  return A / B;
}

template <class I>
I ModOf(I A, I B) {
  if (B == 0) DivByZero();
  return B == -1 ? 0 : A % B;
}
}  // namespace

int64_t Round(long double X) {
  // rintl rounds in the current mode as nearbyintl does, and only may also raise the
  // inexact flag, which nothing here unmasks; the runtime's nearbyintl saves and restores
  // the whole floating-point environment and costs some forty times as much, which
  // matters where a transform's bins are rounded.
  const long double r = std::rintl(X);
  return Fits64(r) ? int64_t(r) : INT64_MIN;
}

int64_t Trunc(long double X) {
  const long double t = std::truncl(X);
  return Fits64(t) ? int64_t(t) : INT64_MIN;
}

int32_t Floor(long double X) { return int32_t(uint32_t(uint64_t(Trunc(std::floor(X))))); }

int32_t Ceil(long double X) { return int32_t(uint32_t(uint64_t(Trunc(std::ceil(X))))); }

long double Frac(long double X) { return X - std::truncl(X); }

long double Int(long double X) { return std::truncl(X); }

int32_t Div(int32_t A, int32_t B) { return DivOf(A, B); }
int32_t Mod(int32_t A, int32_t B) { return ModOf(A, B); }
int64_t Div(int64_t A, int64_t B) { return DivOf(A, B); }
int64_t Mod(int64_t A, int64_t B) { return ModOf(A, B); }

int32_t RandSeed = 0;

namespace {
uint32_t NextSeed() {
  RandSeed = int32_t(uint32_t(RandSeed) * 0x08088405u + 1u);
  return uint32_t(RandSeed);
}
}  // namespace

int32_t Random(int32_t Range) {
  const uint32_t seed = NextSeed();
  if (Range <= 0) return 0;
  return int32_t((uint64_t(seed) * uint32_t(Range)) >> 32);
}

double Random() { return double(NextSeed()) / 4294967296.0; }

void Randomize() {
  LARGE_INTEGER counter;
  if (QueryPerformanceCounter(&counter)) RandSeed = int32_t(counter.LowPart);
  else RandSeed = int32_t(GetTickCount());
}
