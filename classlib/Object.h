// The root of the class library's objects: class names, inheritance by name, published
// property tables and the registry of classes that stored forms can create.
#pragma once

// Windows' headers first: several class library names are also Win32 macros
// (RegisterClass, MessageBox, TextOut); seeing the macro everywhere keeps them consistent.
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TObject;
class TComponent;
struct TPropInfo;

// What a class publishes and how a stored form creates it.
class TClassInfo {
 public:
  using Factory = TComponent* (*)(TComponent* AOwner);
  using PropBuilder = std::vector<TPropInfo> (*)();

  TClassInfo(const char* Name, const TClassInfo* Parent, PropBuilder Props = nullptr);
  ~TClassInfo();

  const char* Name() const { return FName; }
  const TClassInfo* Parent() const { return FParent; }
  bool InheritsFrom(const TClassInfo& Other) const;
  bool InheritsFrom(std::string_view ClassName) const;  // case-insensitive

  // The published properties, the ancestors' first; a missing name gives nullptr.
  const TPropInfo* FindProp(std::string_view Name) const;
  std::vector<const TPropInfo*> AllProps() const;
  const std::vector<TPropInfo>& OwnProps() const;

 private:
  const char* FName;
  const TClassInfo* FParent;
  PropBuilder FBuildProps;
  mutable std::unique_ptr<std::vector<TPropInfo>> FProps;
};

// Inside a class body: DECLARE_CLASS(TMine, TParent). Leaves the access public.
#define DECLARE_CLASS(Class, Parent)                                                 \
 public:                                                                             \
  using inherited = Parent;                                                          \
  static const TClassInfo& StaticClass();                                            \
  const TClassInfo& ClassType() const override { return Class::StaticClass(); }

// In the class's source file. The second form also names the function that lists the
// properties the class publishes itself: std::vector<TPropInfo> Class::PublishedProps().
#define IMPLEMENT_CLASS(Class, Parent)                                               \
  const TClassInfo& Class::StaticClass() {                                           \
    static const TClassInfo info(#Class, &Parent::StaticClass());                    \
    return info;                                                                     \
  }
#define IMPLEMENT_CLASS_PROPS(Class, Parent)                                         \
  const TClassInfo& Class::StaticClass() {                                           \
    static const TClassInfo info(#Class, &Parent::StaticClass(), &Class::PublishedProps); \
    return info;                                                                     \
  }

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const TClassInfo& StaticClass();
  virtual const TClassInfo& ClassType() const { return StaticClass(); }
  std::string ClassName() const { return ClassType().Name(); }
  bool InheritsFrom(std::string_view ClassName) const { return ClassType().InheritsFrom(ClassName); }

  // Runs once the object is whole, so that a construction step may call a descendant's
  // virtual. Construction ends when the most derived one returns.
  virtual void AfterConstruction() {}
  // Runs while the object is still whole, before its destructors. Free calls it.
  virtual void BeforeDestruction() {}

  // Completes construction: AfterConstruction, then EndConstruction. NewObject,
  // CreateForm and every factory of the class registry call it.
  void CompleteConstruction() {
    AfterConstruction();
    EndConstruction();
  }

  // Destroys the object the class library's way: BeforeDestruction, then delete.
  void Free();

 protected:
  // The end of construction, after every AfterConstruction (components leave their
  // being-constructed state here).
  virtual void EndConstruction() {}
};

// Creates an object and completes its construction.
template <class T, class... TArgs>
T* NewObject(TArgs&&... Args) {
  T* object = new T(std::forward<TArgs>(Args)...);
  try {
    object->CompleteConstruction();
  } catch (...) {
    object->Free();
    throw;
  }
  return object;
}

template <class T>
void FreeAndNil(T*& Object) {
  T* doomed = Object;
  Object = nullptr;
  if (doomed) doomed->Free();
}

// Owning pointer for objects that are freed with Free.
struct TObjectDeleter {
  void operator()(TObject* Object) const {
    if (Object) Object->Free();
  }
};
template <class T>
using TOwned = std::unique_ptr<T, TObjectDeleter>;

// The registry of classes that stored forms can create by name.
template <class T>
TComponent* CreateRegistered(TComponent* AOwner) {
  return NewObject<T>(AOwner);
}
struct TRegisteredClass {
  const TClassInfo* Info;
  TClassInfo::Factory Create;
};
// Registers a class; EPropertyError when its published properties name one that does
// not exist.
void RegisterClassInfo(const TClassInfo& Info, TClassInfo::Factory Factory);
template <class T>
void RegisterClass() {
  RegisterClassInfo(T::StaticClass(), &CreateRegistered<T>);
}
template <class... T>
void RegisterClasses() {
  (RegisterClass<T>(), ...);
}
// The registered class of that name (case-insensitive), or nullptr.
const TRegisteredClass* FindClass(std::string_view Name);
// Every registered class, by name.
std::vector<const TRegisteredClass*> RegisteredClasses();
