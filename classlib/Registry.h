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
  explicit TRegistry(REGSAM access) : FAccess(access) {}
  ~TRegistry() override;

  HKEY GetRootKey() const { return FRootKey; }
  void SetRootKey(HKEY value);  // closes the current key
  HKEY GetCurrentKey() const { return FCurrentKey; }
  const std::string& GetCurrentPath() const { return FCurrentPath; }
  REGSAM GetAccess() const { return FAccess; }
  void SetAccess(REGSAM value) { FAccess = value; }
  // Without LazyWrite, closing a key flushes it to disk first.
  bool GetLazyWrite() const { return FLazyWrite; }
  void SetLazyWrite(bool value) { FLazyWrite = value; }

  // Makes key the current key; a key starting with a backslash is taken from the root,
  // any other from the current key (or the root when none is open). With canCreate a
  // missing key is created. False when it cannot be opened.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  // Creates key (relative as OpenKey) without opening it; ERegistryException on failure.
  bool CreateKey(const std::string& key);
  // Deletes key with everything under it.
  bool DeleteKey(const std::string& key);
  bool KeyExists(const std::string& key);
  bool HasSubKeys();
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  bool ValueExists(const std::string& name);
  bool DeleteValue(const std::string& name);
  TRegDataType GetDataType(const std::string& name);
  int GetDataSize(const std::string& name);  // -1 when the value cannot be read

  // Reading a missing value raises "Failed to get data for 'name'" (ReadString gives
  // ""), a value of another type or size "Invalid data type for 'name'"; a failed
  // write raises "Failed to set data for 'name'". All ERegistryException.
  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  int ReadInteger(const std::string& name);
  void WriteInteger(const std::string& name, int value);
  bool ReadBool(const std::string& name);
  void WriteBool(const std::string& name, bool value);
  double ReadFloat(const std::string& name);
  void WriteFloat(const std::string& name, double value);
  TDateTime ReadDate(const std::string& name);
  void WriteDate(const std::string& name, TDateTime value);
  Currency ReadCurrency(const std::string& name);  // the 64-bit scaled value
  void WriteCurrency(const std::string& name, Currency value);
  // The size read; a value larger than bufSize or not binary is an invalid data type.
  int ReadBinaryData(const std::string& name, void* buffer, int bufSize);
  void WriteBinaryData(const std::string& name, const void* buffer, int bufSize);

 private:
  HKEY BaseKey(bool relative) const;
  bool QueryInfo(const std::string& name, DWORD& type, DWORD& size);
  // Reads exactly size bytes of a value of the given kind.
  void ReadFixed(const std::string& name, TRegDataType kind, void* buffer, DWORD size);
  void PutData(const std::string& name, const void* buffer, DWORD size, DWORD type);

  HKEY FRootKey = HKEY_CURRENT_USER;
  HKEY FCurrentKey = nullptr;
  std::string FCurrentPath;
  REGSAM FAccess = KEY_ALL_ACCESS;
  bool FLazyWrite = true;
};
