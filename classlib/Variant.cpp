/*
 * Converts a tagged value to the type a caller asks for. The tag selects which field holds the
 * value; text is parsed on demand, and what cannot be converted ends in ConvertError. Currency and
 * date requests fall back on AsDouble, so they share its rules.
 */
#include "Variant.h"

#include <cmath>

#include "Arith.h"

// The double constructor tags the value varDouble; without the new tag AsString would print a
// number instead of a date.
Variant Variant::FromDate(TDateTime Date) {
  Variant v{double(Date)};
  v.FType = varDate;
  return v;
}

const char* VarTypeName(TVarType Type) {
  switch (Type) {
    case varEmpty: return "Empty";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varBoolean: return "Boolean";
    case varByte: return "Byte";
    case varString: return "String";
  }
  return "Unknown";
}

void Variant::ConvertError(TVarType To) const {
  throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(FType) +
                      ") into type (" + VarTypeName(To) + ")");
}

int32_t Variant::AsInteger() const {
  long double x;
  switch (FType) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varByte: return FInt;
    case varBoolean: return FInt ? -1 : 0;
    // A currency of 2.5 is held as 25000, becomes 2.5 here and rounds to the even 2.
    case varCurrency: x = (long double)FCurrency / 10000; break;
    case varString: {
      int32_t i;
      if (TryStrToInt(FString, i)) return i;
      // Text that is no integer is tried as a float, then range-checked and rounded below.
      if (!TryStrToFloat(FString, x)) ConvertError(varInteger);
      break;
    }
    default: x = FFloat; break;
  }
  // Checked before rounding, since 2147483647.5 would round up past the largest int32_t. The
  // negated form also rejects NaN, which fails both comparisons.
  if (!(x > -2147483648.5L && x < 2147483647.5L)) ConvertError(varInteger);
  return int32_t(Round(x));
}

double Variant::AsDouble() const {
  switch (FType) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varByte: return FInt;
    case varBoolean: return FInt ? -1 : 0;
    case varCurrency: return double(FCurrency) / 10000.0;
    case varString: {
      long double x;
      if (!TryStrToFloat(FString, x)) ConvertError(varDouble);
      return double(x);
    }
    default: return FFloat;
  }
}

Currency Variant::AsCurrency() const {
  // Passes the scaled integer on unchanged; a detour through double could lose digits of large
  // amounts.
  if (FType == varCurrency) return Currency{FCurrency};
  const double x = AsDouble();
  // Currency is an int64_t scaled by 10000, so its limit is about 922337203685477.58; staying
  // below the whole part keeps the scaled value in range. NaN fails too.
  if (!(std::fabs(x) < 922337203685477.0)) ConvertError(varCurrency);
  return Currency::FromDouble(x);
}

TDateTime Variant::AsDate() const {
  // Text is refused here because AsDouble would accept a numeric string as a date.
  if (FType == varString) ConvertError(varDate);
  return AsDouble();
}

bool Variant::AsBoolean() const {
  switch (FType) {
    case varEmpty: return false;
    case varSmallint:
    case varInteger:
    case varByte:
    case varBoolean: return FInt != 0;
    case varCurrency: return FCurrency != 0;
    case varString: {
      if (SameText(FString, "True")) return true;
      if (SameText(FString, "False")) return false;
      long double x;
      if (!TryStrToFloat(FString, x)) ConvertError(varBoolean);
      return x != 0;
    }
    default: return FFloat != 0;
  }
}

std::string Variant::AsString() const {
  switch (FType) {
    case varEmpty: return {};
    case varSmallint:
    case varInteger:
    case varByte: return IntToStr(FInt);
    case varBoolean: return FInt ? "True" : "False";
    case varSingle: return Format("%.7g", {FFloat});  // a single's own digits
    case varDouble: return FloatToStr(FFloat);
    case varCurrency: return CurrToStr(Currency{FCurrency});
    case varDate: return DateTimeToStr(FFloat);
    case varString: return FString;
  }
  return {};
}

bool Variant::operator==(const Variant& Other) const {
  // No conversion takes place: integer 1 and double 1.0 are unequal.
  if (FType != Other.FType) return false;
  switch (FType) {
    case varEmpty: return true;
    case varCurrency: return FCurrency == Other.FCurrency;
    case varString: return FString == Other.FString;
    case varSingle:
    case varDouble:
    case varDate: return FFloat == Other.FFloat;
    default: return FInt == Other.FInt;
  }
}
