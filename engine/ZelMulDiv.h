// Integer scaling with a 64-bit intermediate. A zero divisor raises EDivByZero; a
// signed result that does not fit 32 bits raises EIntOverflow instead of wrapping.
#pragma once

#include <cstdint>

// a * b / c, truncated toward zero.
int32_t MulDiv32(int32_t a, int32_t b, int32_t c);
// a * b / c, rounded to nearest with halves away from zero.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
// (a * b + c div 2) div c, unsigned.
uint32_t MulDivRoundU(uint32_t a, uint32_t b, uint32_t c);
// Round(x * num / den) in extended precision, halves to even.
int64_t MulDiv64(int64_t den, int64_t num, int64_t x);
// Arithmetic right shift: the sign is kept, so -1 stays -1.
int32_t ShiftRightArith(int32_t Value, int Bits);
