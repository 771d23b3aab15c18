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

TComponent::TComponent(TComponent* AOwner) {
  FComponentState.Include(csConstructing);
  if (AOwner) AOwner->InsertComponent(this);
}

void TComponent::BeforeDestruction() {
  if (!FComponentState.Contains(csDestroying)) Destroying();
  // Announced while the object is whole, so that receivers see its real class.
  NotifyFreeNotifies();
  if (FOwner && !FRemovalAnnounced) {
    FRemovalAnnounced = true;
    FOwner->Notification(this, opRemove);
  }
}

TComponent::~TComponent() {
  Destroying();
  // Free has told everyone in BeforeDestruction; these passes are for objects deleted
  // without it, which can only be announced as a bare TComponent.
  NotifyFreeNotifies();
  DestroyComponents();
  if (FOwner) {
    if (FRemovalAnnounced) FOwner->Remove(this);
    else FOwner->RemoveComponent(this);
  }
}

void TComponent::NotifyFreeNotifies() {
  // Tell everyone who asked, then forget them.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    other->RemoveFreeNotifier(this);
    other->Notification(this, opRemove);
  }
}

TComponent* TComponent::GetComponents(int index) const {
  if (index < 0 || index >= GetComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FComponents[index];
}

int TComponent::GetComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::SetName(const std::string& name) {
  if (name == FName) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  if (FOwner && !name.empty()) {
    TComponent* other = FOwner->FindComponent(name);
    if (other && other != this)
      throw EComponentError("A component named " + name + " already exists");
  }
  FName = name;
}

void TComponent::SetComponentState(TComponentStateItem item, bool on) {
  if (on) FComponentState.Include(item);
  else FComponentState.Exclude(item);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::EndConstruction() {
  FComponentState.Exclude(csConstructing);
  // The owner hears of a newcomer once it is whole (see InsertComponent).
  if (FOwner) FOwner->Notification(this, opInsert);
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  if (!component->FName.empty() && FindComponent(component->FName))
    throw EComponentError("A component named " + component->FName + " already exists");
  Insert(component);
  // The design state is the whole owner tree's: the newcomer and what it owns take it.
  const bool designing = FComponentState.Contains(csDesigning);
  if (component->FComponentState.Contains(csDesigning) != designing) component->SetDesigning(designing);
  // One still being constructed is announced by its EndConstruction, as its real class.
  if (!component->FComponentState.Contains(csConstructing)) Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  FComponents.push_back(component);
  component->FOwner = this;
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  if (it != FComponents.end()) FComponents.erase(it);
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // The last created goes first.
  while (!FComponents.empty()) {
    TComponent* component = FComponents.back();
    if (component->FComponentState.Contains(csFreeNotification)) RemoveComponent(component);
    else Remove(component);
    component->Free();
  }
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // Owned components hear of it too; the list may shrink while they react.
  for (size_t i = FComponents.size(); i-- > 0;)
    if (i < FComponents.size()) FComponents[i]->Notification(component, operation);
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  FComponentState.Include(csFreeNotification);
  if (FOwner && component->FOwner == FOwner) {
    // Siblings are told by their owner, which announces the removal of each component
    // marked so (also while it frees them all).
    component->FComponentState.Include(csFreeNotification);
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
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
    FFreeNotifies.push_back(component);
}

void TComponent::RemoveFreeNotifier(TComponent* component) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component);
  if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::SetDesigning(bool value, bool setChildren) {
  SetComponentState(csDesigning, value);
  if (setChildren)
    for (TComponent* c : FComponents) c->SetDesigning(value, true);
}

std::any TComponent::MethodAddress(std::string_view name) const {
  auto it = FMethods.find(name);
  return it == FMethods.end() ? std::any() : it->second;
}
