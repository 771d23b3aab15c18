// The registry of streamable classes: each class name with the class, a way to make an
// object of it and the procedures that load it from and store it to a stream. It lives
// from the first registration to the end of the program.
#pragma once

#include <string_view>

#include "classlib/Object.h"

class TStream;

using TZelStreamProc = void (*)(TObject* Instance, TStream* Stream);

struct TZelStreamClassRec {
  const TClassInfo* ClassRef;
  TObject* (*Create)();
  TZelStreamProc Load;
  TZelStreamProc Store;
};

// A class already registered under its name keeps its first record.
void RegisterStreamClass(const TClassInfo& Class, TObject* (*Create)(), TZelStreamProc Load, TZelStreamProc Store);
template <class T>
void RegisterStreamClass(TZelStreamProc Load, TZelStreamProc Store) {
  RegisterStreamClass(T::StaticClass(), [] { return static_cast<TObject*>(new T); }, Load, Store);
}
// The record of the class of that name (case-insensitive), or nullptr.
const TZelStreamClassRec* FindStreamClass(std::string_view ClassName);
