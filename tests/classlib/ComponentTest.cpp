// Ownership, names and notifications of components.
#include "classlib/Component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"

namespace {

// Builds small trees of components, frees or moves parts of them, and checks who was told and in
// what order. TRecorder writes its destruction and the removals it hears of into this journal,
// which all tests share, so a test that reads it clears it first. Other helper classes note the
// class a notification shows, the state of a sibling during destruction, or the state during
// construction. A component with an owner is freed by that owner; one without is held by TOwned or
// freed by the test.
std::vector<std::string> journal;

class TRecorder : public TComponent {
  DECLARE_CLASS(TRecorder, TComponent)
  using TComponent::TComponent;
  ~TRecorder() override { journal.push_back("destroy " + GetName()); }
  TComponent* partner = nullptr;

 protected:
  // Clearing the partner on removal keeps the recorder from holding a pointer to a freed
  // component. The base class is called first so that its own bookkeeping is done.
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove) {
      journal.push_back(GetName() + " told of " + c->GetName());
      if (c == partner) partner = nullptr;
    }
  }
};
IMPLEMENT_CLASS(TRecorder, TComponent)

TRecorder* Make(TComponent* AOwner, const std::string& name) {
  auto* r = NewObject<TRecorder>(AOwner);
  r->SetName(name);
  return r;
}

TEST(Component, OwnerFreesOwnedComponentsLastFirstAndKeepsCreationOrder) {
  journal.clear();
  // Held by a plain pointer because the test frees it itself to watch the order.
  TRecorder* form = Make(nullptr, "Form");
  Make(form, "A");
  Make(form, "B");
  Make(form, "C");
  ASSERT_EQ(form->GetComponentCount(), 3);
  EXPECT_EQ(form->GetComponents(1)->GetName(), "B");
  // The lookup ignores case, and indexes start at 0, so the third component has index 2.
  EXPECT_EQ(form->FindComponent("c")->GetComponentIndex(), 2);
  EXPECT_THROW(form->GetComponents(3), EListError);
  form->Free();
  // The owner's own destructor body runs before it frees what it owns.
  const std::vector<std::string> destroyed = {"destroy Form", "destroy C", "destroy B", "destroy A"};
  // Drops the notification lines, which are mixed in with the destructions.
  std::vector<std::string> got;
  for (auto& line : journal)
    if (line.rfind("destroy", 0) == 0) got.push_back(line);
  EXPECT_EQ(got, destroyed);
}

TEST(Component, NamesAreIdentifiersAndUniqueInTheOwner) {
  TOwned<TRecorder> form(Make(nullptr, "Form"));
  TRecorder* a = Make(form.get(), "A");
  EXPECT_THROW(a->SetName("1x"), EComponentError);
  TRecorder* b = Make(form.get(), "B");
  // Differs from the sibling's name only in case, which still counts as a duplicate. The refused
  // name leaves the old one in place.
  EXPECT_THROW(b->SetName("a"), EComponentError);
  EXPECT_EQ(b->GetName(), "B");
}

TEST(Component, SiblingIsToldWhenItsPartnerIsFreed) {
  journal.clear();
  TOwned<TRecorder> form(Make(nullptr, "Form"));
  TRecorder* a = Make(form.get(), "A");
  TRecorder* b = Make(form.get(), "B");
  // No free notification is requested: components with the same owner hear of each other's removal
  // anyway.
  a->partner = b;
  b->Free();
  EXPECT_EQ(a->partner, nullptr);
  EXPECT_EQ(form->GetComponentCount(), 1);
}

TEST(Component, FreeNotificationWorksAcrossOwnersBothWays) {
  journal.clear();
  TOwned<TRecorder> form1(Make(nullptr, "Form1"));
  TOwned<TRecorder> form2(Make(nullptr, "Form2"));
  TRecorder* a = Make(form1.get(), "A");
  TRecorder* b = Make(form2.get(), "B");
  TRecorder* c = Make(form2.get(), "C");
  a->partner = b;
  b->partner = a;
  // The two have different owners, so the removal would go unnoticed without this request.
  a->FreeNotification(b);
  b->Free();
  EXPECT_EQ(a->partner, nullptr);

  c->partner = a;
  c->FreeNotification(a);  // the other direction
  a->Free();
  EXPECT_EQ(c->partner, nullptr);

  // A removed free notification is not told.
  TRecorder* d = Make(form1.get(), "D");
  TRecorder* e = Make(form2.get(), "E");
  e->partner = d;
  e->FreeNotification(d);
  e->RemoveFreeNotification(d);
  d->Free();
  // The pointer is stale by now and is only compared, not followed. It is unchanged because nobody
  // told this component.
  EXPECT_EQ(e->partner, d);
}

TEST(Component, OwnerFreeingItsComponentsTellsTheSurvivorOfItsPartnersRemoval) {
  // B, created last, goes first; A holds it, whichever of the two asked.
  for (bool aAsked : {true, false}) {
    journal.clear();
    TRecorder* form = Make(nullptr, "Form");
    TRecorder* a = Make(form, "A");
    TRecorder* b = Make(form, "B");
    a->partner = b;
    // The request links both components, so it makes no difference which of them made it.
    if (aAsked) a->FreeNotification(b);
    else b->FreeNotification(a);
    form->Free();
    const auto told = std::find(journal.begin(), journal.end(), "A told of B");
    const auto gone = std::find(journal.begin(), journal.end(), "destroy A");
    // Also fails if A was never told: the search then gives the end of the journal, which is not
    // before any entry.
    EXPECT_TRUE(told < gone) << (aAsked ? "A asked" : "B asked");
  }
}

// A component with a virtual of its own, and one that notes what it hears of others.
class TKinded : public TComponent {
  DECLARE_CLASS(TKinded, TComponent)
  using TComponent::TComponent;
  // Reachable only while the object is still a TKinded. Once its destructor has handed over to the
  // base class, a cast to this type fails.
  virtual std::string Kind() const { return "kinded"; }
};
IMPLEMENT_CLASS(TKinded, TComponent)

class TListener : public TComponent {
  DECLARE_CLASS(TListener, TComponent)
  using TComponent::TComponent;
  std::vector<std::string> heard;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    // Gives null, noted as a question mark, if the notification comes too late in the destruction
    // or too early in the construction.
    auto* kinded = dynamic_cast<TKinded*>(c);
    // Notifications about the listener itself are left out, so that the expected lists hold only
    // the subject.
    if (c != this)
      heard.push_back((op == opInsert ? "insert " : "remove ") + c->ClassName() + " " +
                      (kinded ? kinded->Kind() : "?") + (c->InheritsFrom("TKinded") ? " inherits" : ""));
  }
};
IMPLEMENT_CLASS(TListener, TComponent)

TEST(Component, NotificationsSeeTheComponentAsItsOwnClass) {
  const std::string removed = "remove TKinded kinded inherits";
  const std::string inserted = "insert TKinded kinded inherits";
  enum Setup { PartnerWithoutOwner, SiblingFreedAlone, PartnerUnderAnotherOwner, OwnerOfIt };
  for (Setup setup : {PartnerWithoutOwner, SiblingFreedAlone, PartnerUnderAnotherOwner, OwnerOfIt}) {
    TOwned<TComponent> form1(NewObject<TComponent>(nullptr));
    TOwned<TComponent> form2(NewObject<TComponent>(nullptr));
    TListener* listener = NewObject<TListener>(setup == PartnerWithoutOwner ? nullptr : form1.get());
    // Takes charge of the listener only when it has no owner; otherwise the form frees it, and two
    // owners would free it twice.
    TOwned<TListener> keep(setup == PartnerWithoutOwner ? listener : nullptr);
    TComponent* subjectOwner = setup == PartnerWithoutOwner ? nullptr
                               : setup == SiblingFreedAlone ? form1.get()
                               : setup == OwnerOfIt        ? static_cast<TComponent*>(listener)
                                                           : form2.get();
    auto* subject = NewObject<TKinded>(subjectOwner);
    // Asked for only where no common owner or ownership link exists. In the other two setups the
    // notification must arrive by itself.
    if (setup == PartnerWithoutOwner || setup == PartnerUnderAnotherOwner) listener->FreeNotification(subject);
    subject->Free();
    std::vector<std::string> expected = {removed};
    // An insertion is heard by the owner and by siblings; the listener in the other setups has no
    // part in it.
    if (setup == OwnerOfIt || setup == SiblingFreedAlone) expected.insert(expected.begin(), inserted);
    EXPECT_EQ(listener->heard, expected) << "setup " << setup;
  }
}

TEST(Component, DestroyingMarksOwnedComponentsBeforeAnyDestructorRuns) {
  TRecorder* form = Make(nullptr, "Form");
  TRecorder* a = Make(form, "A");
  bool sawDestroying = false;
  struct TWatcher : TRecorder {
    using TRecorder::TRecorder;
    bool* flag = nullptr;
    TComponent* other = nullptr;
    // Reads the state of a component that has not been freed yet, so the flag can only be there if
    // the owner marked all its components beforehand.
    ~TWatcher() override { *flag = other->GetComponentState().Contains(csDestroying); }
  };
  auto* w = NewObject<TWatcher>(form);
  // Both pointers must be set before the form is freed, since the destructor follows them
  // unchecked.
  w->flag = &sawDestroying;
  w->other = a;  // created before w, so freed after it
  form->Free();
  EXPECT_TRUE(sawDestroying);
}

TEST(Component, AComponentTakesItsNewOwnersDesignState) {
  TOwned<TRecorder> designed(Make(nullptr, "Designed"));
  TOwned<TRecorder> running(Make(nullptr, "Running"));
  designed->SetDesigning(true);
  auto designing = [](TComponent* c) { return c->GetComponentState().Contains(csDesigning); };
  TRecorder* a = Make(designed.get(), "A");
  EXPECT_TRUE(designing(a)) << "created in a designed owner";
  TRecorder* inner = Make(a, "Inner");
  EXPECT_TRUE(designing(inner));
  // Inserting into a new owner also takes the component away from the old one, and its design
  // state is set anew.
  running->InsertComponent(a);
  EXPECT_FALSE(designing(a)) << "moved to an owner at run time";
  EXPECT_FALSE(designing(inner)) << "what it owns moves along";
  designed->InsertComponent(a);
  EXPECT_TRUE(designing(a));
  EXPECT_TRUE(designing(inner));
}

// Notes whether it is being constructed in its constructor and its AfterConstruction.
class TBuilt : public TComponent {
  DECLARE_CLASS(TBuilt, TComponent)
  explicit TBuilt(TComponent* AOwner) : TComponent(AOwner) { seen.push_back(Constructing()); }
  // Adds the second entry to the list; the constructor added the first.
  void AfterConstruction() override {
    TComponent::AfterConstruction();
    seen.push_back(Constructing());
  }
  bool Constructing() const { return GetComponentState().Contains(csConstructing); }
  std::vector<bool> seen;
};
IMPLEMENT_CLASS(TBuilt, TComponent)

TEST(Component, BeingConstructedLastsUntilAfterConstructionHasRun) {
  // FindClass looks classes up by name, so the class has to be registered first.
  RegisterClass<TBuilt>();
  TOwned<TBuilt> made(NewObject<TBuilt>(nullptr));
  // Creation through the class registry is the second way to make an object and must keep the same
  // order as NewObject. The result is owned by the first object, which frees it.
  auto* registered = static_cast<TBuilt*>(FindClass("TBuilt")->Create(made.get()));
  for (TBuilt* b : {made.get(), registered}) {
    EXPECT_EQ(b->seen, (std::vector<bool>{true, true}));
    EXPECT_FALSE(b->Constructing());
  }
}

TEST(Component, AssignBetweenUnrelatedClassesRaisesConvertError) {
  TOwned<TRecorder> a(Make(nullptr, "A"));
  TOwned<TRecorder> b(Make(nullptr, "B"));
  // Caught by hand because the message is checked as well; it names the classes, not the
  // components A and B.
  try {
    a->Assign(b.get());
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "Cannot assign a TRecorder to a TRecorder");
  }
}

TEST(Component, PublishedPropertiesAreFoundByNameIgnoringCase) {
  TOwned<TRecorder> a(Make(nullptr, "A"));
  EXPECT_TRUE(SetPropValue(a.get(), "tag", TPropValue(int64_t(42))));
  EXPECT_EQ(a->GetTag(), 42);
  TPropValue v;
  // The name is matched without regard to case, and the value comes back as a variant, here
  // holding a string.
  EXPECT_TRUE(GetPropValue(a.get(), "NAME", v));
  EXPECT_EQ(std::get<std::string>(v), "A");
  // An unknown property is reported by the return value, not by an exception.
  EXPECT_FALSE(SetPropValue(a.get(), "Output", TPropValue(int64_t(1)))) << "missing is silent";
  EXPECT_TRUE(a->InheritsFrom("tcomponent"));
  EXPECT_FALSE(a->InheritsFrom("TControl"));
}

}  // namespace
