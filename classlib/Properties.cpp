/*
 * Finds things by name for the property system: enumeration values, named integer constants and a
 * class's published properties, which are then read or written through the Get and Set functions
 * in their TPropInfo. A failed lookup gives -1 or false and leaves the caller's output untouched,
 * while SelectProps throws.
 */
#include "Properties.h"

#include <algorithm>

#include "Component.h"
#include "Exceptions.h"
#include "SysUtils.h"

// False comes first so that the ordinals are the 0 and 1 that published::Bool stores.
const TEnumType BooleanType{"Boolean", {"False", "True"}};

int TEnumType::Ordinal(std::string_view Name) const {
  for (size_t i = 0; i < Values.size(); ++i)
    if (SameText(Values[i], Name)) return int(i);
  return -1;
}

bool IdentToInt(const TIdentMap& Map, std::string_view Ident, int& Value) {
  for (const TIdentEntry& e : Map)
    if (SameText(e.Name, Ident)) {
      Value = e.Value;
      return true;
    }
  return false;
}

bool IntToIdent(const TIdentMap& Map, int Value, std::string& Ident) {
  // The first entry with the value wins, so the order of the map decides between synonyms.
  for (const TIdentEntry& e : Map)
    if (e.Value == Value) {
      Ident = e.Name;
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

std::vector<TPropInfo> SelectProps(const std::vector<TPropInfo>& All, std::initializer_list<std::string_view> Names) {
  std::vector<TPropInfo> chosen;
  for (std::string_view n : Names) {
    // Unlike the lookups above, this match is case-sensitive. A name given twice is selected
    // twice.
    auto found = std::find_if(All.begin(), All.end(), [n](const TPropInfo& P) { return P.Name == n; });
    if (found != All.end()) {
      chosen.push_back(*found);
    } else if (std::find(PropsNotOfferedYet().begin(), PropsNotOfferedYet().end(), n) == PropsNotOfferedYet().end()) {
      throw EPropertyError("Unknown published property " + std::string(n));
    }
  }
  return chosen;
}

bool GetPropValue(TObject* Object, std::string_view Name, TPropValue& Value) {
  const TPropInfo* p = Object ? Object->ClassType().FindProp(Name) : nullptr;
  if (!p || !p->Get) return false;
  Value = p->Get(Object);
  return true;
}

bool SetPropValue(TObject* Object, std::string_view Name, const TPropValue& Value) {
  const TPropInfo* p = Object ? Object->ClassType().FindProp(Name) : nullptr;
  // An empty Set marks a read-only property.
  if (!p || !p->Set) return false;
  p->Set(Object, Value);
  return true;
}
