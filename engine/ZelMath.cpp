/*
 * Small long double helpers, in which the other logarithms and Power are built on Log2 and so need
 * an X above zero for a finite logarithm.
 */
#include "ZelMath.h"

#include <cmath>

#include "classlib/Exceptions.h"

namespace {
constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
constexpr long double kLog10Of2 = 0.301029995663981195213738894724493027L;
}  // namespace

long double MaxFloat(long double A, long double B) { return A > B ? A : B; }

long double MinMaxFloat(long double Value, long double Min, long double Max) {
  if (Value < Min) Value = Min;
  if (Value > Max) Value = Max;
  return Value;
}

// A is the divisor: A = 3 and B = 8 give 2, B = -8 gives -2.
long double FloatMod(long double A, long double B) {
  if (A == 0) throw EDivByZero("Division by zero");
  return B - A * std::trunc(B / A);
}

long double Log2(long double X) { return std::log2(X); }
long double NaturalLog(long double X) { return Log2(X) * kLn2; }
long double Log10(long double X) { return Log2(X) * kLog10Of2; }
long double Power(long double X, long double Y) { return std::exp2(Y * Log2(X)); }
