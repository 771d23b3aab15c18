// Integer scaling with a 64-bit intermediate. A zero divisor raises EDivByZero; a
// signed result that does not fit 32 bits raises EIntOverflow instead of wrapping.
#pragma once

#include <cstdint>

// a * b / c, truncated toward zero.
int32_t MulDiv32(int32_t A, int32_t B, int32_t C);
// a * b / c, rounded to nearest with halves away from zero.
int32_t MulDivRound(int32_t A, int32_t B, int32_t C);
// (a * b + c div 2) div c, unsigned.
uint32_t MulDivRoundU(uint32_t A, uint32_t B, uint32_t C);
// Round(x * num / den) in extended precision, halves to even.
int64_t MulDiv64(int64_t Den, int64_t Num, int64_t X);
// Arithmetic right shift: the sign is kept, so -1 stays -1.
int32_t ShiftRightArith(int32_t Value, int Bits);
