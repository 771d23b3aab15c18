#include "ZelMulDiv.h"

#include <cmath>

#include "classlib/Exceptions.h"

namespace {

void CheckDivisor(int64_t C) {
  if (C == 0) throw EDivByZero("Division by zero");
}

int32_t Checked32(int64_t Q) {
  if (Q < INT32_MIN || Q > INT32_MAX) throw EIntOverflow("Arithmetic overflow");
  return int32_t(Q);
}

}  // namespace

int32_t MulDiv32(int32_t A, int32_t B, int32_t C) {
  CheckDivisor(C);
  return Checked32(int64_t(A) * B / C);
}

int32_t MulDivRound(int32_t A, int32_t B, int32_t C) {
  CheckDivisor(C);
  const int64_t p = int64_t(A) * B;
  int64_t q = p / C;
  const int64_t r = p % C;
  // |r| >= |c| / 2 rounds away from zero; q already carries the sign of p / c.
  if (2 * (r < 0 ? -r : r) >= (C < 0 ? -int64_t(C) : int64_t(C))) q += ((p < 0) != (C < 0)) ? -1 : 1;
  return Checked32(q);
}

uint32_t MulDivRoundU(uint32_t A, uint32_t B, uint32_t C) {
  CheckDivisor(C);
  return uint32_t((uint64_t(A) * B + C / 2) / C);
}

int64_t MulDiv64(int64_t Den, int64_t Num, int64_t X) {
  CheckDivisor(Den);
  return std::llrint((long double)X * (long double)Num / (long double)Den);
}

int32_t ShiftRightArith(int32_t Value, int Bits) {
  // C++20 defines >> on negative values as arithmetic.
  return Value >> Bits;
}
