// What the classes that stored forms can create publish: real properties only.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "classlib/Application.h"
#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "classlib/SysUtils.h"
#include "engine/ZelEngine.h"

namespace {

// Walks the property tables of the registered classes, then tries two classes whose own tables ask
// for names they cannot have. Both tests work on the one class registry of the process: the first
// reads it once the application and engine are set up, the second adds to it. A name nobody knows
// stops the registration, while a name on the not-offered list is dropped and the class registers
// without it.
TEST(PublishedProperties, EveryRegisteredClassPublishesEachRealPropertyOnce) {
  InitApplication();
  InitEngine();
  const auto classes = RegisteredClasses();
  // Guards the loop below: with an empty registry it would check nothing and still pass.
  ASSERT_NE(FindClass("TZelPanel"), nullptr);
  ASSERT_NE(FindClass("TForm"), nullptr);
  for (const TRegisteredClass* c : classes) {
    SCOPED_TRACE(c->Info->Name());
    std::set<std::string> seen;
    for (const TPropInfo* p : c->Info->AllProps()) {
      // Names are compared in upper case, so Width and WIDTH would count as one property published
      // twice.
      EXPECT_TRUE(seen.insert(UpperCase(p->Name)).second) << "published twice: " << p->Name;
      EXPECT_TRUE(p->Get) << p->Name;
    }
    for (std::string_view name : PropsNotOfferedYet())
      EXPECT_EQ(c->Info->FindProp(name), nullptr) << name << " is offered now: take it off the list";
  }
}

// A class whose table names a property that does not exist, and one whose table names
// a property not offered yet.
template <int Kind>
class TNaming : public TComponent {
 public:
  using TComponent::TComponent;
  int GetWidth() const { return 0; }
  void SetWidth(int) {}
  // The source table holds Width alone, so any other name a derived class asks for has to be
  // refused or dropped.
  static std::vector<TPropInfo> Select(std::initializer_list<std::string_view> names) {
    return SelectProps({published::Int<TNaming>("Width", &TNaming::GetWidth, &TNaming::SetWidth)}, names);
  }
};

class TMistyped : public TNaming<0> {
  DECLARE_CLASS(TMistyped, TComponent)
  using TNaming::TNaming;
  static std::vector<TPropInfo> PublishedProps() { return Select({"Width", "Widht"}); }
};
IMPLEMENT_CLASS_PROPS(TMistyped, TComponent)

class TAhead : public TNaming<1> {
  DECLARE_CLASS(TAhead, TComponent)
  using TNaming::TNaming;
  static std::vector<TPropInfo> PublishedProps() { return Select({"Width", PropsNotOfferedYet().front()}); }
};
IMPLEMENT_CLASS_PROPS(TAhead, TComponent)

TEST(PublishedProperties, AnUnknownNameIsRefusedAtRegistration) {
  try {
    RegisterClass<TMistyped>();
    ADD_FAILURE() << "registered";
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message, "TMistyped: Unknown published property Widht");
  }
  EXPECT_EQ(FindClass("TMistyped"), nullptr);

  // Must come before the registration: the table of TAhead calls front(), which is undefined on an
  // empty list.
  if (PropsNotOfferedYet().empty()) GTEST_SKIP() << "every name is offered now";
  RegisterClass<TAhead>();
  ASSERT_NE(FindClass("TAhead"), nullptr);
  EXPECT_NE(TAhead::StaticClass().FindProp("Width"), nullptr);
  EXPECT_EQ(TAhead::StaticClass().FindProp(PropsNotOfferedYet().front()), nullptr);
}

}  // namespace
