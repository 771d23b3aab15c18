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
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }
  constexpr uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E e) const { return FBits & Bit(e); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E e) { FBits |= Bit(e); return *this; }
  constexpr TSet& Exclude(E e) { FBits &= ~Bit(e); return *this; }
  constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint32_t Bit(E e) { return uint32_t(1) << static_cast<unsigned>(e); }
  uint32_t FBits = 0;
};

// The names of an enumeration's values, in ordinal order.
struct TEnumType {
  const char* Name;
  std::vector<std::string> Values;
  int Ordinal(std::string_view name) const;  // case-insensitive; -1 when unknown
};
extern const TEnumType BooleanType;  // False, True

// Named integer constants of a property type (colours, cursors, device ids).
struct TIdentEntry {
  int Value;
  const char* Name;
};
using TIdentMap = std::vector<TIdentEntry>;
bool IdentToInt(const TIdentMap& map, std::string_view ident, int& value);  // case-insensitive
bool IntToIdent(const TIdentMap& map, int value, std::string& ident);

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
std::vector<TPropInfo> SelectProps(const std::vector<TPropInfo>& all, std::initializer_list<std::string_view> names);

// The property names that classes publish in the original but that the class library
// does not offer yet; SelectProps passes over them. Empty once all are offered.
const std::vector<std::string_view>& PropsNotOfferedYet();

// For a property's setter: stores value in field; false when field held it already,
// so that the setter can return before telling anyone.
template <class T, class U>
bool ChangeValue(T& field, const U& value) {
  if (field == value) return false;
  field = value;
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
template <class C, class Get, class Set, class Conv, class Back>
TPropInfo Make(const char* name, TTypeKind kind, Get get, Set set, Conv toValue, Back fromValue) {
  TPropInfo p{name, kind};
  p.Get = [get, toValue](TObject* o) -> TPropValue { return toValue((static_cast<C*>(o)->*get)()); };
  if constexpr (!std::is_same_v<Set, std::nullptr_t>) {
    p.Set = [set, fromValue](TObject* o, const TPropValue& v) {
      using Arg = typename SetterArg<Set>::type;
      (static_cast<C*>(o)->*set)(static_cast<Arg>(fromValue(v)));
    };
  }
  return p;
}
// The range of the setter's argument type (an enumeration's underlying type).
template <class Set>
void SetRange(TPropInfo& p) {
  if constexpr (!std::is_same_v<Set, std::nullptr_t>) {
    using Arg = typename SetterArg<Set>::type;
    if constexpr (std::is_floating_point_v<Arg>) {
      p.MaxFloat = (long double)std::numeric_limits<Arg>::max();
    } else {
      using Int = typename std::conditional_t<std::is_enum_v<Arg>, std::underlying_type<Arg>,
                                              std::type_identity<Arg>>::type;
      p.MinInt = int64_t(std::numeric_limits<Int>::min());
      p.MaxInt = uint64_t(std::numeric_limits<Int>::max()) > uint64_t(std::numeric_limits<int64_t>::max())
                     ? std::numeric_limits<int64_t>::max()
                     : int64_t(std::numeric_limits<Int>::max());
    }
  }
}
inline int64_t AsInt(const TPropValue& v) {
  if (auto i = std::get_if<int64_t>(&v)) return *i;
  if (auto f = std::get_if<long double>(&v)) return int64_t(*f);
  return 0;
}
}  // namespace detail

template <class C, class Get, class Set>
TPropInfo Int(const char* name, Get get, Set set, const TIdentMap* idents = nullptr) {
  auto p = detail::Make<C>(name, TTypeKind::Integer, get, set,
                           [](auto v) { return TPropValue(int64_t(v)); }, detail::AsInt);
  p.Idents = idents;
  detail::SetRange<Set>(p);
  return p;
}

template <class C, class Get, class Set>
TPropInfo Enum(const char* name, Get get, Set set, const TEnumType& type) {
  auto p = detail::Make<C>(name, TTypeKind::Enumeration, get, set,
                           [](auto v) { return TPropValue(int64_t(v)); }, detail::AsInt);
  p.Enum = &type;
  return p;
}

template <class C, class Get, class Set>
TPropInfo Bool(const char* name, Get get, Set set) {
  auto p = detail::Make<C>(name, TTypeKind::Enumeration, get, set,
                           [](bool v) { return TPropValue(int64_t(v ? 1 : 0)); },
                           [](const TPropValue& v) { return detail::AsInt(v) != 0; });
  p.Enum = &BooleanType;
  return p;
}

// Sets are TSet<E>; type names the elements.
template <class C, class Get, class Set>
TPropInfo SetOf(const char* name, Get get, Set set, const TEnumType& type) {
  using S = std::remove_cvref_t<decltype((std::declval<C*>()->*get)())>;
  auto p = detail::Make<C>(name, TTypeKind::Set, get, set,
                           [](S v) { return TPropValue(int64_t(v.Bits())); },
                           [](const TPropValue& v) { return S::FromBits(uint32_t(detail::AsInt(v))); });
  p.Enum = &type;
  return p;
}

template <class C, class Get, class Set>
TPropInfo Str(const char* name, Get get, Set set) {
  return detail::Make<C>(name, TTypeKind::String, get, set,
                         [](const std::string& v) { return TPropValue(v); },
                         [](const TPropValue& v) {
                           auto s = std::get_if<std::string>(&v);
                           return s ? *s : std::string();
                         });
}

template <class C, class Get, class Set>
TPropInfo Float(const char* name, Get get, Set set) {
  auto p = detail::Make<C>(name, TTypeKind::Float, get, set,
                           [](auto v) { return TPropValue((long double)v); },
                           [](const TPropValue& v) -> long double {
                             if (auto f = std::get_if<long double>(&v)) return *f;
                             return (long double)detail::AsInt(v);
                           });
  detail::SetRange<Set>(p);
  return p;
}

// A nested persistent object (Bevel, Font) or a component reference (Input): the
// declared class O tells which.
template <class C, class Get, class Set>
TPropInfo Object(const char* name, Get get, Set set) {
  using O = std::remove_pointer_t<std::remove_cvref_t<decltype((std::declval<C*>()->*get)())>>;
  auto p = detail::Make<C>(name, TTypeKind::Class, get, set,
                           [](O* v) { return TPropValue(static_cast<TObject*>(v)); },
                           [](const TPropValue& v) -> O* {
                             auto o = std::get_if<TObject*>(&v);
                             return o ? dynamic_cast<O*>(*o) : nullptr;
                           });
  p.PropClass = &O::StaticClass();
  return p;
}

// An event: a std::function member. Stored forms name a method of the form, which the
// form offers through its method table (see TComponent::MethodAddress).
template <class C, class Ev>
TPropInfo Event(const char* name, Ev C::*field) {
  TPropInfo p{name, TTypeKind::Method};
  p.Get = [field](TObject* o) -> TPropValue { return std::any(static_cast<C*>(o)->*field); };
  p.Set = [field](TObject* o, const TPropValue& v) {
    auto a = std::get_if<std::any>(&v);
    if (!a || !a->has_value()) static_cast<C*>(o)->*field = nullptr;
    else if (auto f = std::any_cast<Ev>(a)) static_cast<C*>(o)->*field = *f;
  };
  return p;
}

}  // namespace published

// Reading and writing a property by name; false when the class does not publish it
// (a missing property is silent) or it is read-only.
bool GetPropValue(TObject* object, std::string_view name, TPropValue& value);
bool SetPropValue(TObject* object, std::string_view name, const TPropValue& value);
