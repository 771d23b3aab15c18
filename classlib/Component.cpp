#include "Component.h"

#include <algorithm>
#include <cctype>

#include "Exceptions.h"
#include "SysUtils.h"

IMPLEMENT_CLASS_PROPS(TComponent, TPersistent)

std::vector<TPropInfo> TComponent::PublishedProps() {
  return {
      published::Str<TComponent>("Name", &TComponent::GetName, &TComponent::SetName),
      published::Int<TComponent>("Tag", &TComponent::GetTag, &TComponent::SetTag),
  };
}

bool IsValidIdent(std::string_view name) {
  if (name.empty()) return false;
  auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  if (!alpha(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) {
    return alpha(c) || std::isdigit(static_cast<unsigned char>(c));
  });
}

TComponent::TComponent(TComponent* owner) {
  state_.Include(csConstructing);
  if (owner) owner->InsertComponent(this);
}

void TComponent::BeforeDestruction() {
  if (!state_.Contains(csDestroying)) Destroying();
}

TComponent::~TComponent() {
  Destroying();
  // Tell everyone who asked, then forget them.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    other->RemoveFreeNotifier(this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::GetComponents(int index) const {
  if (index < 0 || index >= GetComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return components_[index];
}

int TComponent::GetComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  if (owner_ && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
    if (other && other != this)
      throw EComponentError("A component named " + name + " already exists");
  }
  name_ = name;
}

void TComponent::SetComponentState(TComponentStateItem item, bool on) {
  if (on) state_.Include(item);
  else state_.Exclude(item);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::EndConstruction() { state_.Exclude(csConstructing); }

void TComponent::InsertComponent(TComponent* component) {
  if (component->owner_) component->owner_->RemoveComponent(component);
  if (!component->name_.empty() && FindComponent(component->name_))
    throw EComponentError("A component named " + component->name_ + " already exists");
  Insert(component);
  // The design state is the whole owner tree's: the newcomer and what it owns take it.
  const bool designing = state_.Contains(csDesigning);
  if (component->state_.Contains(csDesigning) != designing) component->SetDesigning(designing);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  // The last created goes first.
  while (!components_.empty()) {
    TComponent* component = components_.back();
    if (component->state_.Contains(csFreeNotification)) RemoveComponent(component);
    else Remove(component);
    component->Free();
  }
}

void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // Owned components hear of it too; the list may shrink while they react.
  for (size_t i = components_.size(); i-- > 0;)
    if (i < components_.size()) components_[i]->Notification(component, operation);
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  state_.Include(csFreeNotification);
  if (owner_ && component->owner_ == owner_) {
    // Siblings are told by their owner, which announces the removal of each component
    // marked so (also while it frees them all).
    component->state_.Include(csFreeNotification);
    return;
  }
  AddFreeNotifier(component);
  component->AddFreeNotifier(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  RemoveFreeNotifier(component);
  if (component) component->RemoveFreeNotifier(this);
}

void TComponent::AddFreeNotifier(TComponent* component) {
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
}

void TComponent::RemoveFreeNotifier(TComponent* component) {
  auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
  if (it != freeNotifies_.end()) freeNotifies_.erase(it);
}

void TComponent::SetDesigning(bool value, bool setChildren) {
  SetComponentState(csDesigning, value);
  if (setChildren)
    for (TComponent* c : components_) c->SetDesigning(value, true);
}

std::any TComponent::MethodAddress(std::string_view name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? std::any() : it->second;
}
