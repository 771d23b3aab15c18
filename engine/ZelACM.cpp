/*
 * Loads the ACM library by name and keeps its entry points in one static binding that the
 * functions here share. InitZelACM clears the old binding, loads the library, asks its version
 * and, if that is high enough, binds the rest; DoneZelACM undoes it. Callers check ACMUsable
 * before calling through ACM(), since the pointers may be null.
 */
#include "ZelACM.h"

#include "engine/ZelUtils.h"

namespace {

struct TBinding {
  HMODULE Library = nullptr;
  TZelACMBinding Bound;
};

TBinding& State() {
  static TBinding binding;
  return binding;
}

}  // namespace

void InitZelACM(const std::string& LibraryName) {
  // Clearing the earlier binding first means that a failed load leaves Present false and the
  // version 0.
  DoneZelACM();
  TBinding& b = State();
  const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  b.Library = LoadLibraryA(LibraryName.c_str());
  SetErrorMode(oldMode);
  if (!b.Library) return;
  TZelACMFunctions& f = b.Bound.Functions;
  BindProc(b.Library, f.acmGetVersion, "acmGetVersion");
  if (!f.acmGetVersion) {
    FreeLibrary(b.Library);
    b.Library = nullptr;
    return;
  }
  b.Bound.Present = true;
  b.Bound.Version = f.acmGetVersion();
  // An older ACM stays loaded, but nothing else of it is bound.
  if (HIWORD(b.Bound.Version) < HIWORD(ZelACMMinVersion)) return;
#define ZEL_BIND(name) BindProc(b.Library, f.name, #name)
  ZEL_BIND(acmMetrics);
  ZEL_BIND(acmDriverEnum);
  ZEL_BIND(acmDriverDetailsA);
  ZEL_BIND(acmDriverAddA);
  ZEL_BIND(acmDriverRemove);
  ZEL_BIND(acmDriverOpen);
  ZEL_BIND(acmDriverClose);
  ZEL_BIND(acmDriverMessage);
  ZEL_BIND(acmDriverID);
  ZEL_BIND(acmDriverPriority);
  ZEL_BIND(acmFormatTagDetailsA);
  ZEL_BIND(acmFormatTagEnumA);
  ZEL_BIND(acmFormatChooseA);
  ZEL_BIND(acmFormatDetailsA);
  ZEL_BIND(acmFormatEnumA);
  ZEL_BIND(acmFormatSuggest);
  ZEL_BIND(acmFilterTagDetailsA);
  ZEL_BIND(acmFilterTagEnumA);
  ZEL_BIND(acmFilterChooseA);
  ZEL_BIND(acmFilterDetailsA);
  ZEL_BIND(acmFilterEnumA);
  ZEL_BIND(acmStreamOpen);
  ZEL_BIND(acmStreamClose);
  ZEL_BIND(acmStreamSize);
  ZEL_BIND(acmStreamConvert);
  ZEL_BIND(acmStreamReset);
  ZEL_BIND(acmStreamPrepareHeader);
  ZEL_BIND(acmStreamUnprepareHeader);
#undef ZEL_BIND
}

void DoneZelACM() {
  TBinding& b = State();
  // The pointers are cleared before the library goes, so none is left pointing into unloaded code.
  b.Bound = TZelACMBinding{};
  if (b.Library) FreeLibrary(b.Library);
  b.Library = nullptr;
}

bool ACMPresent() { return State().Bound.Present; }
DWORD ACMVersion() { return State().Bound.Version; }
bool ACMUsable() {
  const TZelACMBinding& b = State().Bound;
  return b.Present && HIWORD(b.Version) >= HIWORD(ZelACMMinVersion);
}
const TZelACMFunctions& ACM() { return State().Bound.Functions; }

TZelACMBinding ReplaceACMFunctions(const TZelACMFunctions& Functions, DWORD Version) {
  TZelACMBinding previous = State().Bound;
  // Library is untouched, so the saved pointers stay valid for RestoreACMFunctions unless
  // InitZelACM or DoneZelACM runs in between.
  State().Bound = TZelACMBinding{Functions, true, Version};
  return previous;
}

void RestoreACMFunctions(const TZelACMBinding& Binding) { State().Bound = Binding; }
