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
  Variant(int16_t V) : FType(varSmallint), FInt(V) {}
  Variant(int32_t V) : FType(varInteger), FInt(V) {}
  Variant(uint8_t V) : FType(varByte), FInt(V) {}
  Variant(bool V) : FType(varBoolean), FInt(V) {}
  // Other integers: an integer when the value fits 32 bits, else a double.
  template <std::integral T>
  Variant(T V) {
    if (int64_t(V) >= INT32_MIN && int64_t(V) <= INT32_MAX && (std::is_signed_v<T> || uint64_t(V) <= INT32_MAX)) {
      FType = varInteger;
      FInt = int32_t(V);
    } else {
      FType = varDouble;
      FFloat = double(V);
    }
  }
  Variant(float V) : FType(varSingle), FFloat(V) {}
  Variant(double V) : FType(varDouble), FFloat(V) {}
  Variant(Currency V) : FType(varCurrency), FCurrency(V.Scaled) {}
  Variant(std::string V) : FType(varString), FString(std::move(V)) {}
  Variant(const char* V) : FType(varString), FString(V ? V : "") {}
  static Variant FromDate(TDateTime Date);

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

  bool operator==(const Variant& Other) const;

 private:
  [[noreturn]] void ConvertError(TVarType To) const;

  TVarType FType = varEmpty;
  int32_t FInt = 0;        // smallint, integer, byte, Boolean
  double FFloat = 0;       // single (stored widened), double, date
  int64_t FCurrency = 0;   // scaled by 10000
  std::string FString;
};

inline TVarType VarType(const Variant& V) { return V.VarType(); }
// Delphi's name of a type: "Integer", "String", ...
const char* VarTypeName(TVarType Type);
