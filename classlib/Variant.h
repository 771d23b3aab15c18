// A small tagged value with Delphi's variant types and conversions, for the settings
// kept in the registry (read back as the type of a default value).
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "Exceptions.h"
#include "SysUtils.h"

DECLARE_EXCEPTION(EVariantError, Exception);

// Delphi's numbering.
enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varBoolean = 0x000B,
  varByte = 0x0011,
  varString = 0x0100,
};

class Variant {
 public:
  Variant() = default;
  Variant(int16_t v) : FType(varSmallint), FInt(v) {}
  Variant(int32_t v) : FType(varInteger), FInt(v) {}
  Variant(uint8_t v) : FType(varByte), FInt(v) {}
  Variant(bool v) : FType(varBoolean), FInt(v) {}
  // Other integers: an integer when the value fits 32 bits, else a double.
  template <std::integral T>
  Variant(T v) {
    if (int64_t(v) >= INT32_MIN && int64_t(v) <= INT32_MAX && (std::is_signed_v<T> || uint64_t(v) <= INT32_MAX)) {
      FType = varInteger;
      FInt = int32_t(v);
    } else {
      FType = varDouble;
      FFloat = double(v);
    }
  }
  Variant(float v) : FType(varSingle), FFloat(v) {}
  Variant(double v) : FType(varDouble), FFloat(v) {}
  Variant(Currency v) : FType(varCurrency), FCurrency(v.Scaled) {}
  Variant(std::string v) : FType(varString), FString(std::move(v)) {}
  Variant(const char* v) : FType(varString), FString(v ? v : "") {}
  static Variant FromDate(TDateTime date);

  TVarType VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }

  // Conversions as Delphi's: floats round halves to even, True is -1 as a number,
  // empty is 0 or "". A value that cannot be converted raises EVariantError
  // "Could not convert variant of type (FROM) into type (TO)".
  int32_t AsInteger() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDate() const;
  bool AsBoolean() const;
  std::string AsString() const;

  bool operator==(const Variant& other) const;

 private:
  [[noreturn]] void ConvertError(TVarType to) const;

  TVarType FType = varEmpty;
  int32_t FInt = 0;        // smallint, integer, byte, Boolean
  double FFloat = 0;       // single (stored widened), double, date
  int64_t FCurrency = 0;   // scaled by 10000
  std::string FString;
};

inline TVarType VarType(const Variant& v) { return v.VarType(); }
// Delphi's name of a type: "Integer", "String", ...
const char* VarTypeName(TVarType type);
