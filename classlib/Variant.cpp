#include "Variant.h"

#include <cmath>

#include "Arith.h"

Variant Variant::FromDate(TDateTime date) {
  Variant v{double(date)};
  v.type_ = varDate;
  return v;
}

const char* VarTypeName(TVarType type) {
  switch (type) {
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

void Variant::ConvertError(TVarType to) const {
  throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(type_) +
                      ") into type (" + VarTypeName(to) + ")");
}

int32_t Variant::AsInteger() const {
  long double x;
  switch (type_) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varByte: return int_;
    case varBoolean: return int_ ? -1 : 0;
    case varCurrency: x = (long double)currency_ / 10000; break;
    case varString: {
      int32_t i;
      if (TryStrToInt(string_, i)) return i;
      if (!TryStrToFloat(string_, x)) ConvertError(varInteger);
      break;
    }
    default: x = float_; break;
  }
  if (!(x > -2147483648.5L && x < 2147483647.5L)) ConvertError(varInteger);
  return int32_t(Round(x));
}

double Variant::AsDouble() const {
  switch (type_) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varByte: return int_;
    case varBoolean: return int_ ? -1 : 0;
    case varCurrency: return double(currency_) / 10000.0;
    case varString: {
      long double x;
      if (!TryStrToFloat(string_, x)) ConvertError(varDouble);
      return double(x);
    }
    default: return float_;
  }
}

Currency Variant::AsCurrency() const {
  if (type_ == varCurrency) return Currency{currency_};
  const double x = AsDouble();
  if (!(std::fabs(x) < 922337203685477.0)) ConvertError(varCurrency);
  return Currency::FromDouble(x);
}

TDateTime Variant::AsDate() const {
  if (type_ == varString) ConvertError(varDate);
  return AsDouble();
}

bool Variant::AsBoolean() const {
  switch (type_) {
    case varEmpty: return false;
    case varSmallint:
    case varInteger:
    case varByte:
    case varBoolean: return int_ != 0;
    case varCurrency: return currency_ != 0;
    case varString: {
      if (SameText(string_, "True")) return true;
      if (SameText(string_, "False")) return false;
      long double x;
      if (!TryStrToFloat(string_, x)) ConvertError(varBoolean);
      return x != 0;
    }
    default: return float_ != 0;
  }
}

std::string Variant::AsString() const {
  switch (type_) {
    case varEmpty: return {};
    case varSmallint:
    case varInteger:
    case varByte: return IntToStr(int_);
    case varBoolean: return int_ ? "True" : "False";
    case varSingle: return Format("%.7g", {float_});  // a single's own digits
    case varDouble: return FloatToStr(float_);
    case varCurrency: return CurrToStr(Currency{currency_});
    case varDate: return DateTimeToStr(float_);
    case varString: return string_;
  }
  return {};
}

bool Variant::operator==(const Variant& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case varEmpty: return true;
    case varCurrency: return currency_ == other.currency_;
    case varString: return string_ == other.string_;
    case varSingle:
    case varDouble:
    case varDate: return float_ == other.float_;
    default: return int_ == other.int_;
  }
}
