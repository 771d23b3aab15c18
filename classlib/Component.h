// Components: objects with an owner that frees them, a name, and notifications when a
// partner goes away.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Persistent.h"
#include "Properties.h"

enum TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  // From the constructor until AfterConstruction has returned: not whole yet.
  csConstructing,
};
using TComponentState = TSet<TComponentStateItem>;

enum TOperation { opInsert, opRemove };

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TPersistent {
  DECLARE_CLASS(TComponent, TPersistent)

  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  // Destroying, then the removal is announced to the free-notified partners and the
  // owner while the object is still whole (its own class, its overrides).
  void BeforeDestruction() override;

  TComponent* GetOwner() const override { return FOwner; }
  int GetComponentCount() const { return int(FComponents.size()); }
  TComponent* GetComponents(int Index) const;  // EListError when out of range
  int GetComponentIndex() const;               // the index in the owner's list, -1 without owner
  TComponent* FindComponent(std::string_view Name) const;  // case-insensitive

  const std::string& GetName() const { return FName; }
  // EComponentError for a name that is not an identifier or is taken in the owner.
  void SetName(const std::string& Name);
  int GetTag() const { return FTag; }
  void SetTag(int Tag) { FTag = Tag; }
  // Where a designer places a component that is no control: x in the low and y in the
  // high 16 bits. Stored forms give it as Left and Top.
  int32_t GetDesignInfo() const { return FDesignInfo; }
  void SetDesignInfo(int32_t Value) { FDesignInfo = Value; }
  TComponentState GetComponentState() const { return FComponentState; }

  void InsertComponent(TComponent* Component);
  void RemoveComponent(TComponent* Component);
  void DestroyComponents();
  // Marks this component and its owned components as being destroyed.
  void Destroying();

  // Asks component to be told (Notification opRemove) when this one goes, and the
  // other way round.
  void FreeNotification(TComponent* Component);
  void RemoveFreeNotification(TComponent* Component);

  // Design state of this component and, with setChildren, of the components it owns.
  virtual void SetDesigning(bool Value, bool SetChildren = true);

  // The method that a stored form names for an event, as the event's own function
  // type (in a std::any); empty when this component offers no such method.
  std::any MethodAddress(std::string_view Name) const;

  // Stored forms: whether this component sits inside a parent (controls), and the
  // parent's setter. The reader calls SetParentComponent for nested objects.
  virtual bool HasParent() const { return false; }
  virtual void SetParentComponent(TComponent* /*parent*/) {}

  // The reader's and the form's access to the state flags.
  void SetComponentState(TComponentStateItem Item, bool Value);
  virtual void Loaded();  // clears csLoading

  static std::vector<TPropInfo> PublishedProps();

  // Left and Top of a component that is no control (its DesignInfo).
  void DefineProperties(TFiler& Filer) override;

 protected:
  // opInsert comes once the newcomer is constructed; opRemove from the removed one's
  // BeforeDestruction (csDestroying set, its class and overrides still its own, its
  // window already gone), or from its owner just before the owner frees it.
  virtual void Notification(TComponent* Component, TOperation Operation);
  void EndConstruction() override;
  // A form registers the methods its stored description names for events.
  template <class Event>
  void RegisterMethod(const std::string& Name, Event Method) {
    FMethods[Name] = std::any(std::move(Method));
  }

 private:
  void Insert(TComponent* Component);
  void Remove(TComponent* Component);
  void AddFreeNotifier(TComponent* Component);
  void RemoveFreeNotifier(TComponent* Component);
  void NotifyFreeNotifies();

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  std::string FName;
  int FTag = 0;
  int32_t FDesignInfo = 0;
  TComponentState FComponentState;
  bool FRemovalAnnounced = false;  // the owner has heard of this one's removal
  std::map<std::string, std::any, std::less<>> FMethods;

  friend class TReader;
};

// Whether name is a valid identifier for a component.
bool IsValidIdent(std::string_view Name);
