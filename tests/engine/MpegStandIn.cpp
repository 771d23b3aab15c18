// Old decoder libraries for the binding's refusals: one reports interface version 24,
// the other the right version but lacks an entry point.
#include <stdint.h>

extern "C" {

#ifdef STAND_IN_OldVersion
__declspec(dllexport) int32_t __stdcall mpeg_Version() { return 24; }
#else
__declspec(dllexport) int32_t __stdcall mpeg_Version() { return 25; }
__declspec(dllexport) void* __stdcall mpeg_Init(int32_t* Code, void*, void*) {
  *Code = 0;
  return nullptr;
}
#endif
}
