// Published properties: what a class offers to stored forms, to Assign and to anyone
// who asks "does this class publish X". Each class lists its own in PublishedProps().
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "Object.h"

// A set of up to 32 enumerators, bit n for ordinal n.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Items) {
    for (E e : Items) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(uint32_t Bits) {
    TSet s;
    s.FBits = Bits;
    return s;
  }
  constexpr uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E Item) const { return FBits & Bit(Item); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E Item) { FBits |= Bit(Item); return *this; }
  constexpr TSet& Exclude(E Item) { FBits &= ~Bit(Item); return *this; }
  constexpr TSet operator+(TSet O) const { return FromBits(FBits | O.FBits); }
  constexpr TSet operator-(TSet O) const { return FromBits(FBits & ~O.FBits); }
  constexpr TSet operator*(TSet O) const { return FromBits(FBits & O.FBits); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint32_t Bit(E Item) { return uint32_t(1) << static_cast<unsigned>(Item); }
  uint32_t FBits = 0;
};

// The names of an enumeration's values, in ordinal order.
struct TEnumType {
  const char* Name;
  std::vector<std::string> Values;
  int Ordinal(std::string_view Name) const;  // case-insensitive; -1 when unknown
};
extern const TEnumType BooleanType;  // False, True

// Named integer constants of a property type (colours, cursors, device ids).
struct TIdentEntry {
  int Value;
  const char* Name;
};
using TIdentMap = std::vector<TIdentEntry>;
bool IdentToInt(const TIdentMap& Map, std::string_view Ident, int& Value);  // case-insensitive
bool IntToIdent(const TIdentMap& Map, int Value, std::string& Ident);

enum class TTypeKind { Integer, Enumeration, Set, Float, String, Class, Method };

// A property's value in transit: ordinals, enumerations and sets as integers.
using TPropValue = std::variant<std::monostate, int64_t, long double, std::string, TObject*, std::any>;

struct TPropInfo {
  std::string Name;
  TTypeKind Kind;
  std::function<TPropValue(TObject*)> Get;
  std::function<void(TObject*, const TPropValue&)> Set;  // empty for read-only
  const TEnumType* Enum = nullptr;       // enumerations, and the elements of sets
  const TIdentMap* Idents = nullptr;     // integers that have names
  const TClassInfo* PropClass = nullptr; // class properties: the declared class
  // What the setter's type holds: integers within [MinInt, MaxInt], floats up to
  // MaxFloat in magnitude. A stored form's value outside is refused, not narrowed.
  int64_t MinInt = std::numeric_limits<int64_t>::min();
  int64_t MaxInt = std::numeric_limits<int64_t>::max();
  long double MaxFloat = std::numeric_limits<long double>::max();
  // Whether the property is a component reference (resolved by name once every
  // component of a stored form exists) rather than a nested object.
  bool IsComponentRef() const;
};

// The properties of all that are named, in the order of names. A name that all does not
// hold raises EPropertyError, unless it is one the class library does not offer yet.
std::vector<TPropInfo> SelectProps(const std::vector<TPropInfo>& All, std::initializer_list<std::string_view> Names);

// The property names that classes publish in the original but that the class library
// does not offer yet; SelectProps passes over them. Empty once all are offered.
const std::vector<std::string_view>& PropsNotOfferedYet();

// For a property's setter: stores value in field; false when field held it already,
// so that the setter can return before telling anyone.
template <class T, class U>
bool ChangeValue(T& Field, const U& Value) {
  if (Field == Value) return false;
  Field = Value;
  return true;
}

// Builders for PublishedProps(). C is the publishing class; get and set are its member
// functions (set may be nullptr for read-only properties).
namespace published {

namespace detail {
template <class M>
struct SetterArg;
template <class C, class R, class A>
struct SetterArg<R (C::*)(A)> {
  using type = std::remove_cvref_t<A>;
};
template <class C, class TGetter, class TSetter, class Conv, class Back>
TPropInfo Make(const char* Name, TTypeKind Kind, TGetter Getter, TSetter Setter, Conv ToValue, Back FromValue) {
  TPropInfo p{Name, Kind};
  p.Get = [Getter, ToValue](TObject* O) -> TPropValue { return ToValue((static_cast<C*>(O)->*Getter)()); };
  if constexpr (!std::is_same_v<TSetter, std::nullptr_t>) {
    p.Set = [Setter, FromValue](TObject* O, const TPropValue& V) {
      using Arg = typename SetterArg<TSetter>::type;
      (static_cast<C*>(O)->*Setter)(static_cast<Arg>(FromValue(V)));
    };
  }
  return p;
}
// The range of the setter's argument type (an enumeration's underlying type).
template <class TSetter>
void SetRange(TPropInfo& P) {
  if constexpr (!std::is_same_v<TSetter, std::nullptr_t>) {
    using Arg = typename SetterArg<TSetter>::type;
    if constexpr (std::is_floating_point_v<Arg>) {
      P.MaxFloat = (long double)std::numeric_limits<Arg>::max();
    } else {
      using Int = typename std::conditional_t<std::is_enum_v<Arg>, std::underlying_type<Arg>,
                                              std::type_identity<Arg>>::type;
      P.MinInt = int64_t(std::numeric_limits<Int>::min());
      P.MaxInt = uint64_t(std::numeric_limits<Int>::max()) > uint64_t(std::numeric_limits<int64_t>::max())
                     ? std::numeric_limits<int64_t>::max()
                     : int64_t(std::numeric_limits<Int>::max());
    }
  }
}
inline int64_t AsInt(const TPropValue& V) {
  if (auto i = std::get_if<int64_t>(&V)) return *i;
  if (auto f = std::get_if<long double>(&V)) return int64_t(*f);
  return 0;
}
}  // namespace detail

template <class C, class TGetter, class TSetter>
TPropInfo Int(const char* Name, TGetter Getter, TSetter Setter, const TIdentMap* Idents = nullptr) {
  auto p = detail::Make<C>(Name, TTypeKind::Integer, Getter, Setter,
                           [](auto V) { return TPropValue(int64_t(V)); }, detail::AsInt);
  p.Idents = Idents;
  detail::SetRange<TSetter>(p);
  return p;
}

template <class C, class TGetter, class TSetter>
TPropInfo Enum(const char* Name, TGetter Getter, TSetter Setter, const TEnumType& Type) {
  auto p = detail::Make<C>(Name, TTypeKind::Enumeration, Getter, Setter,
                           [](auto V) { return TPropValue(int64_t(V)); }, detail::AsInt);
  p.Enum = &Type;
  return p;
}

template <class C, class TGetter, class TSetter>
TPropInfo Bool(const char* Name, TGetter Getter, TSetter Setter) {
  auto p = detail::Make<C>(Name, TTypeKind::Enumeration, Getter, Setter,
                           [](bool V) { return TPropValue(int64_t(V ? 1 : 0)); },
                           [](const TPropValue& V) { return detail::AsInt(V) != 0; });
  p.Enum = &BooleanType;
  return p;
}

// Sets are TSet<E>; type names the elements.
template <class C, class TGetter, class TSetter>
TPropInfo SetOf(const char* Name, TGetter Getter, TSetter Setter, const TEnumType& Type) {
  using S = std::remove_cvref_t<decltype((std::declval<C*>()->*Getter)())>;
  auto p = detail::Make<C>(Name, TTypeKind::Set, Getter, Setter,
                           [](S V) { return TPropValue(int64_t(V.Bits())); },
                           [](const TPropValue& V) { return S::FromBits(uint32_t(detail::AsInt(V))); });
  p.Enum = &Type;
  return p;
}

template <class C, class TGetter, class TSetter>
TPropInfo Str(const char* Name, TGetter Getter, TSetter Setter) {
  return detail::Make<C>(Name, TTypeKind::String, Getter, Setter,
                         [](const std::string& V) { return TPropValue(V); },
                         [](const TPropValue& V) {
                           auto s = std::get_if<std::string>(&V);
                           return s ? *s : std::string();
                         });
}

template <class C, class TGetter, class TSetter>
TPropInfo Float(const char* Name, TGetter Getter, TSetter Setter) {
  auto p = detail::Make<C>(Name, TTypeKind::Float, Getter, Setter,
                           [](auto V) { return TPropValue((long double)V); },
                           [](const TPropValue& V) -> long double {
                             if (auto f = std::get_if<long double>(&V)) return *f;
                             return (long double)detail::AsInt(V);
                           });
  detail::SetRange<TSetter>(p);
  return p;
}

// A nested persistent object (Bevel, Font) or a component reference (Input): the
// declared class O tells which.
template <class C, class TGetter, class TSetter>
TPropInfo Object(const char* Name, TGetter Getter, TSetter Setter) {
  using O = std::remove_pointer_t<std::remove_cvref_t<decltype((std::declval<C*>()->*Getter)())>>;
  auto p = detail::Make<C>(Name, TTypeKind::Class, Getter, Setter,
                           [](O* V) { return TPropValue(static_cast<TObject*>(V)); },
                           [](const TPropValue& V) -> O* {
                             auto o = std::get_if<TObject*>(&V);
                             return o ? dynamic_cast<O*>(*o) : nullptr;
                           });
  p.PropClass = &O::StaticClass();
  return p;
}

// An event: a std::function member. Stored forms name a method of the form, which the
// form offers through its method table (see TComponent::MethodAddress).
template <class C, class Ev>
TPropInfo Event(const char* Name, Ev C::*Field) {
  TPropInfo p{Name, TTypeKind::Method};
  p.Get = [Field](TObject* O) -> TPropValue { return std::any(static_cast<C*>(O)->*Field); };
  p.Set = [Field](TObject* O, const TPropValue& V) {
    auto a = std::get_if<std::any>(&V);
    if (!a || !a->has_value()) static_cast<C*>(O)->*Field = nullptr;
    else if (auto f = std::any_cast<Ev>(a)) static_cast<C*>(O)->*Field = *f;
  };
  return p;
}

}  // namespace published

// Reading and writing a property by name; false when the class does not publish it
// (a missing property is silent) or it is read-only.
bool GetPropValue(TObject* Object, std::string_view Name, TPropValue& Value);
bool SetPropValue(TObject* Object, std::string_view Name, const TPropValue& Value);
