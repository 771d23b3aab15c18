#include "displays/ZelDisplays.h"

#include "displays/ZelConect.h"
#include "engine/ZelEngine.h"

void InitDisplays() {
  InitEngine();
  RegisterZelConect();
}
