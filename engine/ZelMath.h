// Floating-point helpers in extended precision.
#pragma once

#include <cstdint>

#include "classlib/Arith.h"  // Floor, Trunc, Round

long double MaxFloat(long double A, long double B);
// Value clamped into [Min, Max]; the upper bound wins when the bounds are crossed.
long double MinMaxFloat(long double Value, long double Min, long double Max);
// b - a * Trunc(b / a): the remainder of b by a. EDivByZero for a = 0.
long double FloatMod(long double A, long double B);
long double Log2(long double X);
long double NaturalLog(long double X);  // via Log2
long double Log10(long double X);       // via Log2
// 2^(y * log2 x).
long double Power(long double X, long double Y);
