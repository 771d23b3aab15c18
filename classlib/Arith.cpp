#include "Arith.h"

#include <windows.h>

#include <cmath>
#include <type_traits>

#include "Exceptions.h"

namespace {
constexpr long double Two63 = 9223372036854775808.0L;

bool Fits64(long double x) { return x >= -Two63 && x < Two63; }

[[noreturn]] void DivByZero() { throw EDivByZero("Division by zero"); }

// The lowest value div -1 wraps round to itself instead of trapping, and mod -1 is 0.
template <class I>
I DivOf(I a, I b) {
  if (b == 0) DivByZero();
  using U = std::make_unsigned_t<I>;
  if (b == -1) return I(U(0) - U(a));
  return a / b;
}

template <class I>
I ModOf(I a, I b) {
  if (b == 0) DivByZero();
  return b == -1 ? 0 : a % b;
}
}  // namespace

int64_t Round(long double x) {
  const long double r = std::nearbyintl(x);
  return Fits64(r) ? int64_t(r) : INT64_MIN;
}

int64_t Trunc(long double x) {
  const long double t = std::truncl(x);
  return Fits64(t) ? int64_t(t) : INT64_MIN;
}

int32_t Floor(long double x) { return int32_t(uint32_t(uint64_t(Trunc(std::floor(x))))); }

int32_t Ceil(long double x) { return int32_t(uint32_t(uint64_t(Trunc(std::ceil(x))))); }

long double Frac(long double x) { return x - std::truncl(x); }

long double Int(long double x) { return std::truncl(x); }

int32_t Div(int32_t a, int32_t b) { return DivOf(a, b); }
int32_t Mod(int32_t a, int32_t b) { return ModOf(a, b); }
int64_t Div(int64_t a, int64_t b) { return DivOf(a, b); }
int64_t Mod(int64_t a, int64_t b) { return ModOf(a, b); }

int32_t RandSeed = 0;

namespace {
uint32_t NextSeed() {
  RandSeed = int32_t(uint32_t(RandSeed) * 0x08088405u + 1u);
  return uint32_t(RandSeed);
}
}  // namespace

int32_t Random(int32_t range) {
  const uint32_t seed = NextSeed();
  if (range <= 0) return 0;
  return int32_t((uint64_t(seed) * uint32_t(range)) >> 32);
}

double Random() { return double(NextSeed()) / 4294967296.0; }

void Randomize() {
  LARGE_INTEGER counter;
  if (QueryPerformanceCounter(&counter)) RandSeed = int32_t(counter.LowPart);
  else RandSeed = int32_t(GetTickCount());
}
