/*
 * Implements the class descriptors behind type checks, published properties and creation by name.
 * Each descriptor points to its parent's, and lookups walk that chain up to the root. Registering
 * a class builds the property tables of its whole chain, then files its descriptor and factory
 * under its name.
 */
#include "Object.h"

#include <map>

#include "Exceptions.h"
#include "Properties.h"
#include "SysUtils.h"

TClassInfo::TClassInfo(const char* Name, const TClassInfo* Parent, PropBuilder Props)
    : FName(Name), FParent(Parent), FBuildProps(Props) {}

TClassInfo::~TClassInfo() = default;

// Compares addresses, which works because StaticClass holds one static descriptor per class. A
// class inherits from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& Other) const {
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (c == &Other) return true;
  return false;
}

bool TClassInfo::InheritsFrom(std::string_view ClassName) const {
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (SameText(c->FName, ClassName)) return true;
  return false;
}

const std::vector<TPropInfo>& TClassInfo::OwnProps() const {
  // Built on first use: the builders capture member pointers, not other statics.
  if (!FProps) FProps = std::make_unique<std::vector<TPropInfo>>(FBuildProps ? FBuildProps() : std::vector<TPropInfo>{});
  return *FProps;
}

// The nearest class wins, so a property published again hides the ancestor's. The pointer stays
// valid because each table is built once.
const TPropInfo* TClassInfo::FindProp(std::string_view Name) const {
  for (const TClassInfo* c = this; c; c = c->FParent)
    for (const TPropInfo& p : c->OwnProps())
      if (SameText(p.Name, Name)) return &p;
  return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::AllProps() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c; c = c->FParent) chain.insert(chain.begin(), c);
  std::vector<const TPropInfo*> all;
  for (const TClassInfo* c : chain)
    for (const TPropInfo& p : c->OwnProps()) all.push_back(&p);
  return all;
}

const TClassInfo& TObject::StaticClass() {
  static const TClassInfo info("TObject", nullptr);
  return info;
}

void TObject::Free() {
  // Must precede delete: once destructors run, virtual calls no longer reach the descendant.
  BeforeDestruction();
  delete this;
}

namespace {

struct NameLess {
  bool operator()(std::string_view A, std::string_view B) const { return CompareText(A, B) < 0; }
};

std::map<std::string, TRegisteredClass, NameLess>& ClassRegistry() {
  // Created on first call, so registration works even during static initialization.
  static std::map<std::string, TRegisteredClass, NameLess> registry;
  return registry;
}

}  // namespace

void RegisterClassInfo(const TClassInfo& Info, TClassInfo::Factory Factory) {
  // The property tables are built now, so that a name a class publishes by mistake
  // fails here rather than in some stored form later.
  try {
    Info.AllProps();
  } catch (const EPropertyError& e) {
    throw EPropertyError(std::string(Info.Name()) + ": " + e.Message);
  }
  // Registering a name again replaces its entry in place.
  ClassRegistry()[Info.Name()] = TRegisteredClass{&Info, Factory};
}

std::vector<const TRegisteredClass*> RegisteredClasses() {
  std::vector<const TRegisteredClass*> all;
  // Map nodes do not move, so these pointers survive later registrations.
  for (const auto& [name, registered] : ClassRegistry()) all.push_back(&registered);
  return all;
}

const TRegisteredClass* FindClass(std::string_view Name) {
  auto& registry = ClassRegistry();
  auto it = registry.find(std::string(Name));
  return it == registry.end() ? nullptr : &it->second;
}
