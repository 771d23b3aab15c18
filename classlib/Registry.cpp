#include "Registry.h"

#include "Exceptions.h"

IMPLEMENT_CLASS(TRegistry, TObject)

namespace {

TRegDataType DataTypeOf(DWORD type) {
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

[[noreturn]] void ReadError(const std::string& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

[[noreturn]] void GetDataError(const std::string& name) {
  throw ERegistryException("Failed to get data for '" + name + "'");
}

// Splits a key into its path below the base and whether it is relative.
std::string StripRoot(const std::string& key, bool& relative) {
  relative = key.empty() || key[0] != '\\';
  return relative ? key : key.substr(1);
}

}  // namespace

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY value) {
  if (value == FRootKey) return;
  CloseKey();
  FRootKey = value;
}

HKEY TRegistry::BaseKey(bool relative) const {
  return FCurrentKey && relative ? FCurrentKey : FRootKey;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  bool relative;
  const std::string path = StripRoot(key, relative);
  HKEY opened = nullptr;
  LONG r;
  if (!canCreate || path.empty()) {
    r = RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, FAccess, &opened);
  } else {
    DWORD disposition;
    r = RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        FAccess, nullptr, &opened, &disposition);
  }
  if (r != ERROR_SUCCESS) return false;
  std::string full = path;
  if (FCurrentKey && relative)
    full = path.empty() ? FCurrentPath : FCurrentPath.empty() ? path : FCurrentPath + "\\" + path;
  CloseKey();
  FCurrentKey = opened;
  FCurrentPath = full;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const REGSAM saved = FAccess;
  FAccess = KEY_READ;
  const bool ok = OpenKey(key, false);
  if (!ok) FAccess = saved;
  return ok;
}

void TRegistry::CloseKey() {
  if (!FCurrentKey) return;
  if (!FLazyWrite) RegFlushKey(FCurrentKey);
  RegCloseKey(FCurrentKey);
  FCurrentKey = nullptr;
  FCurrentPath.clear();
}

bool TRegistry::CreateKey(const std::string& key) {
  bool relative;
  const std::string path = StripRoot(key, relative);
  HKEY created = nullptr;
  DWORD disposition;
  if (RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      FAccess, nullptr, &created, &disposition) != ERROR_SUCCESS)
    throw ERegistryException("Failed to create key " + key);
  RegCloseKey(created);
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  bool relative;
  const std::string path = StripRoot(key, relative);
  if (path.empty()) return false;  // never the root or the current key itself
  HKEY base = BaseKey(relative);
  HKEY doomed = nullptr;
  if (RegOpenKeyExA(base, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &doomed) ==
      ERROR_SUCCESS) {
    // Windows deletes only leaf keys: the sub-keys go first.
    std::vector<std::string> children;
    char name[256];
    for (DWORD i = 0;; ++i) {
      DWORD len = sizeof name;
      if (RegEnumKeyExA(doomed, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      children.emplace_back(name, len);
    }
    RegCloseKey(doomed);
    for (const std::string& child : children) {
      TRegistry sub(FAccess);
      sub.SetRootKey(base);
      sub.DeleteKey(path + "\\" + child);
    }
  }
  return RegDeleteKeyA(base, path.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string& key) {
  bool relative;
  const std::string path = StripRoot(key, relative);
  HKEY probe = nullptr;
  if (RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) return false;
  RegCloseKey(probe);
  return true;
}

bool TRegistry::HasSubKeys() {
  DWORD count = 0;
  return FCurrentKey &&
         RegQueryInfoKeyA(FCurrentKey, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         count > 0;
}

std::vector<std::string> TRegistry::GetKeyNames() {
  std::vector<std::string> names;
  if (!FCurrentKey) return names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD len = sizeof name;
    if (RegEnumKeyExA(FCurrentKey, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, len);
  }
  return names;
}

std::vector<std::string> TRegistry::GetValueNames() {
  std::vector<std::string> names;
  if (!FCurrentKey) return names;
  std::vector<char> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD len = DWORD(name.size());
    if (RegEnumValueA(FCurrentKey, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    names.emplace_back(name.data(), len);
  }
  return names;
}

bool TRegistry::QueryInfo(const std::string& name, DWORD& type, DWORD& size) {
  type = REG_NONE;
  size = 0;
  return FCurrentKey &&
         RegQueryValueExA(FCurrentKey, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& name) {
  DWORD type, size;
  return QueryInfo(name, type, size);
}

bool TRegistry::DeleteValue(const std::string& name) {
  return FCurrentKey && RegDeleteValueA(FCurrentKey, name.c_str()) == ERROR_SUCCESS;
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
  DWORD type, size;
  return QueryInfo(name, type, size) ? DataTypeOf(type) : rdUnknown;
}

int TRegistry::GetDataSize(const std::string& name) {
  DWORD type, size;
  return QueryInfo(name, type, size) ? int(size) : -1;
}

void TRegistry::ReadFixed(const std::string& name, TRegDataType kind, void* buffer, DWORD size) {
  DWORD type, actual;
  if (!QueryInfo(name, type, actual)) GetDataError(name);
  if (DataTypeOf(type) != kind || actual != size) ReadError(name);
  if (RegQueryValueExA(FCurrentKey, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &actual) !=
      ERROR_SUCCESS)
    GetDataError(name);
}

void TRegistry::PutData(const std::string& name, const void* buffer, DWORD size, DWORD type) {
  if (!FCurrentKey ||
      RegSetValueExA(FCurrentKey, name.c_str(), 0, type, static_cast<const BYTE*>(buffer), size) !=
          ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + name + "'");
}

std::string TRegistry::ReadString(const std::string& name) {
  DWORD type, size;
  if (!QueryInfo(name, type, size) || size == 0) return std::string();
  if (type != REG_SZ && type != REG_EXPAND_SZ) ReadError(name);
  std::string value(size, '\0');
  if (RegQueryValueExA(FCurrentKey, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                       &size) != ERROR_SUCCESS)
    GetDataError(name);
  value.resize(std::min<size_t>(size, value.size()));
  const size_t end = value.find('\0');
  if (end != std::string::npos) value.resize(end);
  return value;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), DWORD(value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), DWORD(value.size() + 1), REG_EXPAND_SZ);
}

int TRegistry::ReadInteger(const std::string& name) {
  int32_t value = 0;
  ReadFixed(name, rdInteger, &value, sizeof value);
  return value;
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  const int32_t v = value;
  PutData(name, &v, sizeof v, REG_DWORD);
}

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

double TRegistry::ReadFloat(const std::string& name) {
  double value = 0;
  ReadFixed(name, rdBinary, &value, sizeof value);
  return value;
}

void TRegistry::WriteFloat(const std::string& name, double value) {
  PutData(name, &value, sizeof value, REG_BINARY);
}

TDateTime TRegistry::ReadDate(const std::string& name) { return ReadFloat(name); }

void TRegistry::WriteDate(const std::string& name, TDateTime value) { WriteFloat(name, value); }

Currency TRegistry::ReadCurrency(const std::string& name) {
  Currency value;
  ReadFixed(name, rdBinary, &value.Scaled, sizeof value.Scaled);
  return value;
}

void TRegistry::WriteCurrency(const std::string& name, Currency value) {
  PutData(name, &value.Scaled, sizeof value.Scaled, REG_BINARY);
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufSize) {
  DWORD type, size;
  if (!QueryInfo(name, type, size)) GetDataError(name);
  const TRegDataType kind = DataTypeOf(type);
  if ((kind != rdBinary && kind != rdUnknown) || bufSize < 0 || size > DWORD(bufSize)) ReadError(name);
  if (RegQueryValueExA(FCurrentKey, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    GetDataError(name);
  return int(size);
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int bufSize) {
  if (bufSize < 0) throw ERegistryException("Failed to set data for '" + name + "'");
  PutData(name, buffer, DWORD(bufSize), REG_BINARY);
}
