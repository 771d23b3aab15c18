#include "ZelMulDiv.h"

#include <cmath>

#include "classlib/Exceptions.h"

namespace {

void CheckDivisor(int64_t c) {
  if (c == 0) throw EDivByZero("Division by zero");
}

int32_t Checked32(int64_t q) {
  if (q < INT32_MIN || q > INT32_MAX) throw EIntOverflow("Arithmetic overflow");
  return int32_t(q);
}

}  // namespace

int32_t MulDiv32(int32_t a, int32_t b, int32_t c) {
  CheckDivisor(c);
  return Checked32(int64_t(a) * b / c);
}

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  CheckDivisor(c);
  const int64_t p = int64_t(a) * b;
  int64_t q = p / c;
  const int64_t r = p % c;
  // |r| >= |c| / 2 rounds away from zero; q already carries the sign of p / c.
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -int64_t(c) : int64_t(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
  return Checked32(q);
}

uint32_t MulDivRoundU(uint32_t a, uint32_t b, uint32_t c) {
  CheckDivisor(c);
  return uint32_t((uint64_t(a) * b + c / 2) / c);
}

int64_t MulDiv64(int64_t den, int64_t num, int64_t x) {
  CheckDivisor(den);
  return std::llrint((long double)x * (long double)num / (long double)den);
}

int32_t ShiftRightArith(int32_t Value, int Bits) {
  // C++20 defines >> on negative values as arithmetic.
  return Value >> Bits;
}
