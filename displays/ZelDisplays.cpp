#include "displays/ZelDisplays.h"

#include "displays/ZelConect.h"
#include "displays/ZelLevel.h"
#include "engine/ZelEngine.h"

void InitDisplays() {
  InitEngine();
  RegisterZelConect();
  RegisterZelLevel();
}
