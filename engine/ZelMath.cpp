#include "ZelMath.h"

#include <cmath>

#include "classlib/Exceptions.h"

namespace {
constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
constexpr long double kLog10Of2 = 0.301029995663981195213738894724493027L;
}  // namespace

long double MaxFloat(long double a, long double b) { return a > b ? a : b; }

long double MinMaxFloat(long double Value, long double Min, long double Max) {
  if (Value < Min) Value = Min;
  if (Value > Max) Value = Max;
  return Value;
}

long double FloatMod(long double a, long double b) {
  if (a == 0) throw EDivByZero("Division by zero");
  return b - a * std::trunc(b / a);
}

long double Log2(long double x) { return std::log2(x); }
long double NaturalLog(long double x) { return Log2(x) * kLn2; }
long double Log10(long double x) { return Log2(x) * kLog10Of2; }
long double Power(long double x, long double y) { return std::exp2(y * Log2(x)); }
