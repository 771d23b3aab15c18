#include "Properties.h"

#include <algorithm>

#include "Component.h"
#include "Exceptions.h"
#include "SysUtils.h"

const TEnumType BooleanType{"Boolean", {"False", "True"}};

int TEnumType::Ordinal(std::string_view name) const {
  for (size_t i = 0; i < Values.size(); ++i)
    if (SameText(Values[i], name)) return int(i);
  return -1;
}

bool IdentToInt(const TIdentMap& map, std::string_view ident, int& value) {
  for (const TIdentEntry& e : map)
    if (SameText(e.Name, ident)) {
      value = e.Value;
      return true;
    }
  return false;
}

bool IntToIdent(const TIdentMap& map, int value, std::string& ident) {
  for (const TIdentEntry& e : map)
    if (e.Value == value) {
      ident = e.Name;
      return true;
    }
  return false;
}

bool TPropInfo::IsComponentRef() const {
  return Kind == TTypeKind::Class && PropClass && PropClass->InheritsFrom(TComponent::StaticClass());
}

const std::vector<std::string_view>& PropsNotOfferedYet() {
  // Every name the stored forms use is offered.
  static const std::vector<std::string_view> names;
  return names;
}

std::vector<TPropInfo> SelectProps(const std::vector<TPropInfo>& all, std::initializer_list<std::string_view> names) {
  std::vector<TPropInfo> chosen;
  for (std::string_view n : names) {
    auto found = std::find_if(all.begin(), all.end(), [n](const TPropInfo& p) { return p.Name == n; });
    if (found != all.end()) {
      chosen.push_back(*found);
    } else if (std::find(PropsNotOfferedYet().begin(), PropsNotOfferedYet().end(), n) == PropsNotOfferedYet().end()) {
      throw EPropertyError("Unknown published property " + std::string(n));
    }
  }
  return chosen;
}

bool GetPropValue(TObject* object, std::string_view name, TPropValue& value) {
  const TPropInfo* p = object ? object->ClassType().FindProp(name) : nullptr;
  if (!p || !p->Get) return false;
  value = p->Get(object);
  return true;
}

bool SetPropValue(TObject* object, std::string_view name, const TPropValue& value) {
  const TPropInfo* p = object ? object->ClassType().FindProp(name) : nullptr;
  if (!p || !p->Set) return false;
  p->Set(object, value);
  return true;
}
