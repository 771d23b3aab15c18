// The registry object: one open key at a time under a root key, typed values in the
// standard layouts (strings REG_SZ, integers and Booleans REG_DWORD, floating-point
// numbers, dates and currency as 8 bytes of REG_BINARY).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Object.h"
#include "SysUtils.h"

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
  DECLARE_CLASS(TRegistry, TObject)

  TRegistry() = default;
  explicit TRegistry(REGSAM Access) : FAccess(Access) {}
  ~TRegistry() override;

  HKEY GetRootKey() const { return FRootKey; }
  void SetRootKey(HKEY Value);  // closes the current key
  HKEY GetCurrentKey() const { return FCurrentKey; }
  const std::string& GetCurrentPath() const { return FCurrentPath; }
  REGSAM GetAccess() const { return FAccess; }
  void SetAccess(REGSAM Value) { FAccess = Value; }
  // Without LazyWrite, closing a key flushes it to disk first.
  bool GetLazyWrite() const { return FLazyWrite; }
  void SetLazyWrite(bool Value) { FLazyWrite = Value; }

  // Makes key the current key; a key starting with a backslash is taken from the root,
  // any other from the current key (or the root when none is open). With canCreate a
  // missing key is created. False when it cannot be opened.
  bool OpenKey(const std::string& Key, bool CanCreate);
  bool OpenKeyReadOnly(const std::string& Key);
  void CloseKey();
  // Creates key (relative as OpenKey) without opening it; ERegistryException on failure.
  bool CreateKey(const std::string& Key);
  // Deletes key with everything under it.
  bool DeleteKey(const std::string& Key);
  bool KeyExists(const std::string& Key);
  bool HasSubKeys();
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  bool ValueExists(const std::string& Name);
  bool DeleteValue(const std::string& Name);
  TRegDataType GetDataType(const std::string& Name);
  int GetDataSize(const std::string& Name);  // -1 when the value cannot be read

  // Reading a missing value raises "Failed to get data for 'name'" (ReadString gives
  // ""), a value of another type or size "Invalid data type for 'name'"; a failed
  // write raises "Failed to set data for 'name'". All ERegistryException.
  std::string ReadString(const std::string& Name);
  void WriteString(const std::string& Name, const std::string& Value);
  void WriteExpandString(const std::string& Name, const std::string& Value);
  int ReadInteger(const std::string& Name);
  void WriteInteger(const std::string& Name, int Value);
  bool ReadBool(const std::string& Name);
  void WriteBool(const std::string& Name, bool Value);
  double ReadFloat(const std::string& Name);
  void WriteFloat(const std::string& Name, double Value);
  TDateTime ReadDate(const std::string& Name);
  void WriteDate(const std::string& Name, TDateTime Value);
  Currency ReadCurrency(const std::string& Name);  // the 64-bit scaled value
  void WriteCurrency(const std::string& Name, Currency Value);
  // The size read; a value larger than bufSize or not binary is an invalid data type.
  int ReadBinaryData(const std::string& Name, void* Buffer, int BufSize);
  void WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize);

 private:
  HKEY BaseKey(bool Relative) const;
  bool QueryInfo(const std::string& Name, DWORD& Type, DWORD& Size);
  // Reads exactly size bytes of a value of the given kind.
  void ReadFixed(const std::string& Name, TRegDataType Kind, void* Buffer, DWORD Size);
  void PutData(const std::string& Name, const void* Buffer, DWORD Size, DWORD Type);

  HKEY FRootKey = HKEY_CURRENT_USER;
  HKEY FCurrentKey = nullptr;
  std::string FCurrentPath;
  REGSAM FAccess = KEY_ALL_ACCESS;
  bool FLazyWrite = true;
};
