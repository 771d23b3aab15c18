#include "Component.h"

#include <algorithm>
#include <cctype>

#include "Exceptions.h"
#include "FormReader.h"
#include "SysUtils.h"

IMPLEMENT_CLASS_PROPS(TComponent, TPersistent)

std::vector<TPropInfo> TComponent::PublishedProps() {
  return {
      published::Str<TComponent>("Name", &TComponent::GetName, &TComponent::SetName),
      published::Int<TComponent>("Tag", &TComponent::GetTag, &TComponent::SetTag),
  };
}

bool IsValidIdent(std::string_view Name) {
  if (Name.empty()) return false;
  auto alpha = [](char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_'; };
  if (!alpha(Name[0])) return false;
  return std::all_of(Name.begin() + 1, Name.end(), [&](char C) {
    return alpha(C) || std::isdigit(static_cast<unsigned char>(C));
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

TComponent* TComponent::GetComponents(int Index) const {
  if (Index < 0 || Index >= GetComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[Index];
}

int TComponent::GetComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view Name) const {
  if (Name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, Name)) return c;
  return nullptr;
}

void TComponent::SetName(const std::string& Name) {
  if (Name == FName) return;
  if (!Name.empty() && !IsValidIdent(Name))
    throw EComponentError("'" + Name + "' is not a valid component name");
  if (FOwner && !Name.empty()) {
    TComponent* other = FOwner->FindComponent(Name);
    if (other && other != this)
      throw EComponentError("A component named " + Name + " already exists");
  }
  FName = Name;
}

void TComponent::SetComponentState(TComponentStateItem Item, bool Value) {
  if (Value) FComponentState.Include(Item);
  else FComponentState.Exclude(Item);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::EndConstruction() {
  FComponentState.Exclude(csConstructing);
  // The owner hears of a newcomer once it is whole (see InsertComponent).
  if (FOwner) FOwner->Notification(this, opInsert);
}

void TComponent::InsertComponent(TComponent* Component) {
  if (Component->FOwner) Component->FOwner->RemoveComponent(Component);
  if (!Component->FName.empty() && FindComponent(Component->FName))
    throw EComponentError("A component named " + Component->FName + " already exists");
  Insert(Component);
  // The design state is the whole owner tree's: the newcomer and what it owns take it.
  const bool designing = FComponentState.Contains(csDesigning);
  if (Component->FComponentState.Contains(csDesigning) != designing) Component->SetDesigning(designing);
  // One still being constructed is announced by its EndConstruction, as its real class.
  if (!Component->FComponentState.Contains(csConstructing)) Notification(Component, opInsert);
}

void TComponent::RemoveComponent(TComponent* Component) {
  Notification(Component, opRemove);
  Remove(Component);
}

void TComponent::Insert(TComponent* Component) {
  FComponents.push_back(Component);
  Component->FOwner = this;
}

void TComponent::Remove(TComponent* Component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), Component);
  if (it != FComponents.end()) FComponents.erase(it);
  Component->FOwner = nullptr;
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

void TComponent::Notification(TComponent* Component, TOperation Operation) {
  if (Operation == opRemove && Component) RemoveFreeNotification(Component);
  // Owned components hear of it too; the list may shrink while they react.
  for (size_t i = FComponents.size(); i-- > 0;)
    if (i < FComponents.size()) FComponents[i]->Notification(Component, Operation);
}

void TComponent::FreeNotification(TComponent* Component) {
  if (!Component || Component == this) return;
  FComponentState.Include(csFreeNotification);
  if (FOwner && Component->FOwner == FOwner) {
    // Siblings are told by their owner, which announces the removal of each component
    // marked so (also while it frees them all).
    Component->FComponentState.Include(csFreeNotification);
    return;
  }
  AddFreeNotifier(Component);
  Component->AddFreeNotifier(this);
}

void TComponent::RemoveFreeNotification(TComponent* Component) {
  RemoveFreeNotifier(Component);
  if (Component) Component->RemoveFreeNotifier(this);
}

void TComponent::AddFreeNotifier(TComponent* Component) {
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Component) == FFreeNotifies.end())
    FFreeNotifies.push_back(Component);
}

void TComponent::RemoveFreeNotifier(TComponent* Component) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Component);
  if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  SetComponentState(csDesigning, Value);
  if (SetChildren)
    for (TComponent* c : FComponents) c->SetDesigning(Value, true);
}

void TComponent::DefineProperties(TFiler& Filer) {
  // Controls publish their own Left and Top.
  if (ClassType().FindProp("Left")) return;
  auto word = [this](int Shift) {
    return [this, Shift](TReader& Reader) {
      const int64_t v = Reader.ReadInteger();
      const uint32_t mask = uint32_t(0xFFFF) << Shift;
      FDesignInfo = int32_t((uint32_t(FDesignInfo) & ~mask) | ((uint32_t(v) & 0xFFFF) << Shift));
    };
  };
  Filer.DefineProperty("Left", word(0), nullptr, FDesignInfo != 0);
  Filer.DefineProperty("Top", word(16), nullptr, FDesignInfo != 0);
}

std::any TComponent::MethodAddress(std::string_view Name) const {
  auto it = FMethods.find(Name);
  return it == FMethods.end() ? std::any() : it->second;
}
