/*
 * Keeps the name-to-record map behind class streaming; registration and lookup share it through
 * StreamClasses.
 */
#include "ZelObjLst.h"

#include <map>
#include <string>

#include "classlib/SysUtils.h"

namespace {

struct TNameLess {
  bool operator()(const std::string& A, const std::string& B) const { return CompareText(A, B) < 0; }
};

std::map<std::string, TZelStreamClassRec, TNameLess>& StreamClasses() {
  // Built on the first call, so a registration during static start-up finds it ready.
  static std::map<std::string, TZelStreamClassRec, TNameLess> classes;
  return classes;
}

}  // namespace

void RegisterStreamClass(const TClassInfo& Class, TObject* (*Create)(), TZelStreamProc Load, TZelStreamProc Store) {
  StreamClasses().try_emplace(Class.Name(), TZelStreamClassRec{&Class, Create, Load, Store});
}

const TZelStreamClassRec* FindStreamClass(std::string_view ClassName) {
  const auto& classes = StreamClasses();
  const auto found = classes.find(std::string(ClassName));
  // The pointer stays valid, since map entries do not move and none is removed.
  return found == classes.end() ? nullptr : &found->second;
}
