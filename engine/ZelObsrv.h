// The observer list: an observable tells each attached observer of a change, the one
// attached last first. A wave tells its owner this way; the bitmap list does too.
#pragma once

#include <functional>
#include <vector>

#include "classlib/Object.h"

class TZelObservable;

// Sender is the observer, Data what the observable passed (the changed object).
using TZelObserverUpdate = std::function<void(TObject* Sender, TObject* Data)>;

class TZelObserver : public TObject {
  DECLARE_CLASS(TZelObserver, TObject)

  TZelObserver() = default;
  // Leaves its subject.
  ~TZelObserver() override;

  // DoUpdate unless locked.
  virtual void Update(TObject* Data);

  TZelObservable* GetSubject() const { return FSubject; }
  bool GetLocked() const { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }

  TZelObserverUpdate OnUpdate;

 protected:
  virtual void DoUpdate(TObject* Data);

 private:
  friend class TZelObservable;
  TZelObservable* FSubject = nullptr;
  bool FLocked = false;
};

class TZelObservable : public TObject {
  DECLARE_CLASS(TZelObservable, TObject)

  TZelObservable() = default;
  // Lets every observer go, the last first; the observers themselves live on.
  ~TZelObservable() override;

  // Takes Observer from its present subject and appends it; nothing for none.
  void AddObserver(TZelObserver* Observer);
  // Only an observer of this observable.
  void RemoveObserver(TZelObserver* Observer);
  // Updates the observers from the last attached to the first, unless locked. An
  // observer may leave during its update.
  void Notify(TObject* Data);

  int GetCount() const { return int(FObservers.size()); }
  bool GetLocked() const { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }

 private:
  std::vector<TZelObserver*> FObservers;
  bool FLocked = false;
};
