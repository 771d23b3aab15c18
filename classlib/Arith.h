// The arithmetic words of the runtime: rounding and cutting floats to integers, integer
// division, and Delphi's pseudo-random generator. Win32's MulDiv (a x b / c rounded,
// halves away from zero; -1 for a zero divisor or an overflow) is used as it is.
#pragma once

#include <cstdint>

// The nearest integer in the FPU's current rounding mode: halves to the even one by
// default. Values outside the 64-bit range (and NaN) give INT64_MIN, as the FPU does.
int64_t Round(long double X);
// Cut toward zero; out of range as Round.
int64_t Trunc(long double X);
// Toward minus / plus infinity, as 32-bit integers.
int32_t Floor(long double X);
int32_t Ceil(long double X);
// x - Trunc(x), with x's sign.
long double Frac(long double X);
long double Int(long double X);

// Integer division cut toward zero and its remainder (with the dividend's sign). A zero
// divisor raises EDivByZero "Division by zero"; the one overflow (MIN div -1) wraps.
int32_t Div(int32_t A, int32_t B);
int32_t Mod(int32_t A, int32_t B);
int64_t Div(int64_t A, int64_t B);
int64_t Mod(int64_t A, int64_t B);

// Delphi's linear congruential generator: RandSeed := RandSeed x $08088405 + 1.
extern int32_t RandSeed;
// 0 <= result < range (the high half of the 32-bit seed times range); 0 for range <= 0.
int32_t Random(int32_t Range);
// 0 <= result < 1.
double Random();
// Seeds from the performance counter.
void Randomize();
