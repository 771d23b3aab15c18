#include "Object.h"

#include <map>

#include "Properties.h"
#include "SysUtils.h"

TClassInfo::TClassInfo(const char* name, const TClassInfo* parent, PropBuilder props)
    : name_(name), parent_(parent), buildProps_(props) {}

TClassInfo::~TClassInfo() = default;

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

bool TClassInfo::InheritsFrom(std::string_view className) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (SameText(c->name_, className)) return true;
  return false;
}

const std::vector<TPropInfo>& TClassInfo::OwnProps() const {
  // Built on first use: the builders capture member pointers, not other statics.
  if (!props_) props_ = std::make_unique<std::vector<TPropInfo>>(buildProps_ ? buildProps_() : std::vector<TPropInfo>{});
  return *props_;
}

const TPropInfo* TClassInfo::FindProp(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const TPropInfo& p : c->OwnProps())
      if (SameText(p.Name, name)) return &p;
  return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::AllProps() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c; c = c->parent_) chain.insert(chain.begin(), c);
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
  BeforeDestruction();
  delete this;
}

namespace {

struct NameLess {
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

std::map<std::string, TRegisteredClass, NameLess>& ClassRegistry() {
  static std::map<std::string, TRegisteredClass, NameLess> registry;
  return registry;
}

}  // namespace

void RegisterClassInfo(const TClassInfo& info, TClassInfo::Factory factory) {
  ClassRegistry()[info.Name()] = TRegisteredClass{&info, factory};
}

const TRegisteredClass* FindClass(std::string_view name) {
  auto& registry = ClassRegistry();
  auto it = registry.find(std::string(name));
  return it == registry.end() ? nullptr : &it->second;
}
