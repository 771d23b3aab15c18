/*
 * Links observers and observables in both directions and undoes the link when either side is
 * destroyed. AddObserver and RemoveObserver change FObservers and FSubject together, which keeps
 * the two in agreement.
 */
#include "ZelObsrv.h"

#include <algorithm>

IMPLEMENT_CLASS(TZelObserver, TObject)
IMPLEMENT_CLASS(TZelObservable, TObject)

TZelObserver::~TZelObserver() {
  if (FSubject) FSubject->RemoveObserver(this);
}

void TZelObserver::Update(TObject* Data) {
  if (!FLocked) DoUpdate(Data);
}

void TZelObserver::DoUpdate(TObject* Data) {
  if (OnUpdate) OnUpdate(this, Data);
}

TZelObservable::~TZelObservable() {
  while (!FObservers.empty()) RemoveObserver(FObservers.back());
}

void TZelObservable::AddObserver(TZelObserver* Observer) {
  if (!Observer) return;
  if (Observer->FSubject) Observer->FSubject->RemoveObserver(Observer);
  FObservers.push_back(Observer);
  Observer->FSubject = this;
}

void TZelObservable::RemoveObserver(TZelObserver* Observer) {
  if (!Observer || Observer->FSubject != this) return;
  std::erase(FObservers, Observer);
  Observer->FSubject = nullptr;
}

void TZelObservable::Notify(TObject* Data) {
  if (FLocked) return;
  // Counts down, so that an observer removing itself shifts just those already told.
  for (size_t i = FObservers.size(); i-- > 0;) {
    if (i >= FObservers.size()) continue;  // observers left during an update
    FObservers[i]->Update(Data);
  }
}
