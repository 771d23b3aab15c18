/*
 * Keeps one registry key open under a root and reads and writes typed values in it. Key operations
 * first pass their path through StripRoot and BaseKey, which settle whether it starts at the root
 * or at the current key. Reads ask QueryInfo for type and size before fetching data, and writes
 * end in PutData. Value operations need a successful OpenKey first: without a current key, writes
 * and reads of numbers throw, while queries report false, -1 or an empty list.
 */
#include "Registry.h"

#include "Exceptions.h"

IMPLEMENT_CLASS(TRegistry, TObject)

namespace {

// Types outside the four listed, such as REG_MULTI_SZ, become rdUnknown; ReadBinaryData still
// accepts those, while ReadFixed rejects them.
TRegDataType DataTypeOf(DWORD Type) {
  switch (Type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

[[noreturn]] void ReadError(const std::string& Name) {
  throw ERegistryException("Invalid data type for '" + Name + "'");
}

[[noreturn]] void GetDataError(const std::string& Name) {
  throw ERegistryException("Failed to get data for '" + Name + "'");
}

// Splits a key into its path below the base and whether it is relative.
std::string StripRoot(const std::string& Key, bool& Relative) {
  // One leading backslash marks a path from the root and is removed: "\Software\App" gives
  // "Software\App" with Relative false, while "App" stays as it is with Relative true.
  Relative = Key.empty() || Key[0] != '\\';
  return Relative ? Key : Key.substr(1);
}

}  // namespace

TRegistry::~TRegistry() { CloseKey(); }

// The current key was opened under the old root, so it is closed before the switch. The root
// handle itself is just stored; this class does not close it.
void TRegistry::SetRootKey(HKEY Value) {
  if (Value == FRootKey) return;
  CloseKey();
  FRootKey = Value;
}

HKEY TRegistry::BaseKey(bool Relative) const {
  return FCurrentKey && Relative ? FCurrentKey : FRootKey;
}

// The new key is opened before the old one is closed, because a relative path needs the old handle
// as its base. On failure the current key and path stay as they were.
bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  bool relative;
  const std::string path = StripRoot(Key, relative);
  HKEY opened = nullptr;
  LONG r;
  if (!CanCreate || path.empty()) {
    r = RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, FAccess, &opened);
  } else {
    DWORD disposition;
    r = RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        FAccess, nullptr, &opened, &disposition);
  }
  if (r != ERROR_SUCCESS) return false;
  // With "Software" open, "App" gives "Software\App", while "\App" gives just "App". This must be
  // worked out before CloseKey clears FCurrentPath.
  std::string full = path;
  if (FCurrentKey && relative)
    full = path.empty() ? FCurrentPath : FCurrentPath.empty() ? path : FCurrentPath + "\\" + path;
  CloseKey();
  FCurrentKey = opened;
  FCurrentPath = full;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  const REGSAM saved = FAccess;
  FAccess = KEY_READ;
  const bool ok = OpenKey(Key, false);
  // On success FAccess stays KEY_READ, so later opens through this object ask for read access
  // until SetAccess changes it.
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

bool TRegistry::CreateKey(const std::string& Key) {
  bool relative;
  const std::string path = StripRoot(Key, relative);
  HKEY created = nullptr;
  DWORD disposition;
  if (RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      FAccess, nullptr, &created, &disposition) != ERROR_SUCCESS)
    throw ERegistryException("Failed to create key " + Key);
  // RegCreateKeyExA also succeeds for a key that exists, so creating one twice is no error.
  RegCloseKey(created);
  return true;
}

bool TRegistry::DeleteKey(const std::string& Key) {
  bool relative;
  const std::string path = StripRoot(Key, relative);
  if (path.empty()) return false;  // never the root or the current key itself
  HKEY base = BaseKey(relative);
  HKEY doomed = nullptr;
  if (RegOpenKeyExA(base, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &doomed) ==
      ERROR_SUCCESS) {
    // Windows deletes only leaf keys: the sub-keys go first.
    std::vector<std::string> children;
    char name[256];
    // Names are collected before anything is deleted, since a deletion during the enumeration
    // would shift the indexes and skip keys.
    for (DWORD i = 0;; ++i) {
      // RegEnumKeyExA replaces len with the name's length, so the buffer size must be set again
      // for the next key.
      DWORD len = sizeof name;
      if (RegEnumKeyExA(doomed, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      children.emplace_back(name, len);
    }
    RegCloseKey(doomed);
    for (const std::string& child : children) {
      // A second object does the recursion with base as its root and no current key, so the path
      // resolves against base. Its destructor leaves base open, because base was not its current
      // key.
      TRegistry sub(FAccess);
      sub.SetRootKey(base);
      sub.DeleteKey(path + "\\" + child);
    }
  }
  // A child that could not be deleted shows up here: the parent is then no leaf, and this call
  // fails.
  return RegDeleteKeyA(base, path.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string& Key) {
  bool relative;
  const std::string path = StripRoot(Key, relative);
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

// The null data pointer makes the query return just type and size. Without a current key the
// outputs are REG_NONE and 0.
bool TRegistry::QueryInfo(const std::string& Name, DWORD& Type, DWORD& Size) {
  Type = REG_NONE;
  Size = 0;
  return FCurrentKey &&
         RegQueryValueExA(FCurrentKey, Name.c_str(), nullptr, &Type, nullptr, &Size) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& Name) {
  DWORD type, size;
  return QueryInfo(Name, type, size);
}

bool TRegistry::DeleteValue(const std::string& Name) {
  return FCurrentKey && RegDeleteValueA(FCurrentKey, Name.c_str()) == ERROR_SUCCESS;
}

TRegDataType TRegistry::GetDataType(const std::string& Name) {
  DWORD type, size;
  return QueryInfo(Name, type, size) ? DataTypeOf(type) : rdUnknown;
}

int TRegistry::GetDataSize(const std::string& Name) {
  DWORD type, size;
  return QueryInfo(Name, type, size) ? int(size) : -1;
}

// Type and size are checked before Buffer is touched. The second query gets actual, now equal to
// Size, as its capacity, so a value that grew in between fails instead of overrunning Buffer.
void TRegistry::ReadFixed(const std::string& Name, TRegDataType Kind, void* Buffer, DWORD Size) {
  DWORD type, actual;
  if (!QueryInfo(Name, type, actual)) GetDataError(Name);
  if (DataTypeOf(type) != Kind || actual != Size) ReadError(Name);
  if (RegQueryValueExA(FCurrentKey, Name.c_str(), nullptr, &type, static_cast<BYTE*>(Buffer), &actual) !=
      ERROR_SUCCESS)
    GetDataError(Name);
}

void TRegistry::PutData(const std::string& Name, const void* Buffer, DWORD Size, DWORD Type) {
  if (!FCurrentKey ||
      RegSetValueExA(FCurrentKey, Name.c_str(), 0, Type, static_cast<const BYTE*>(Buffer), Size) !=
          ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + Name + "'");
}

std::string TRegistry::ReadString(const std::string& Name) {
  DWORD type, size;
  // An empty value returns here before its type is looked at, so a zero-length binary value also
  // reads as "".
  if (!QueryInfo(Name, type, size) || size == 0) return std::string();
  if (type != REG_SZ && type != REG_EXPAND_SZ) ReadError(Name);
  std::string value(size, '\0');
  if (RegQueryValueExA(FCurrentKey, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                       &size) != ERROR_SUCCESS)
    GetDataError(Name);
  // Stored data may or may not end in a null, so the text is cut at the first one: "abc" stored
  // with its null has size 4 and comes back with length 3.
  value.resize(std::min<size_t>(size, value.size()));
  const size_t end = value.find('\0');
  if (end != std::string::npos) value.resize(end);
  return value;
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  PutData(Name, Value.c_str(), DWORD(Value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
  PutData(Name, Value.c_str(), DWORD(Value.size() + 1), REG_EXPAND_SZ);
}

int TRegistry::ReadInteger(const std::string& Name) {
  int32_t value = 0;
  ReadFixed(Name, rdInteger, &value, sizeof value);
  return value;
}

void TRegistry::WriteInteger(const std::string& Name, int Value) {
  const int32_t v = Value;
  PutData(Name, &v, sizeof v, REG_DWORD);
}

bool TRegistry::ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }

void TRegistry::WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

double TRegistry::ReadFloat(const std::string& Name) {
  double value = 0;
  // Currency is stored as 8 binary bytes too, so a value from WriteCurrency passes this check; the
  // caller must know which kind was written.
  ReadFixed(Name, rdBinary, &value, sizeof value);
  return value;
}

void TRegistry::WriteFloat(const std::string& Name, double Value) {
  PutData(Name, &Value, sizeof Value, REG_BINARY);
}

TDateTime TRegistry::ReadDate(const std::string& Name) { return ReadFloat(Name); }

void TRegistry::WriteDate(const std::string& Name, TDateTime Value) { WriteFloat(Name, Value); }

Currency TRegistry::ReadCurrency(const std::string& Name) {
  Currency value;
  ReadFixed(Name, rdBinary, &value.Scaled, sizeof value.Scaled);
  return value;
}

void TRegistry::WriteCurrency(const std::string& Name, Currency Value) {
  PutData(Name, &Value.Scaled, sizeof Value.Scaled, REG_BINARY);
}

int TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int BufSize) {
  DWORD type, size;
  if (!QueryInfo(Name, type, size)) GetDataError(Name);
  const TRegDataType kind = DataTypeOf(type);
  // A negative size is caught before the cast, which would turn -1 into 4294967295 and let a large
  // value through. Types mapped to rdUnknown are read as raw bytes; strings and integers are
  // refused.
  if ((kind != rdBinary && kind != rdUnknown) || BufSize < 0 || size > DWORD(BufSize)) ReadError(Name);
  if (RegQueryValueExA(FCurrentKey, Name.c_str(), nullptr, &type, static_cast<BYTE*>(Buffer), &size) !=
      ERROR_SUCCESS)
    GetDataError(Name);
  return int(size);
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize) {
  if (BufSize < 0) throw ERegistryException("Failed to set data for '" + Name + "'");
  PutData(Name, Buffer, DWORD(BufSize), REG_BINARY);
}
