#include "ZelControls.h"

#include "controls/ZelButton.h"
#include "engine/ZelEngine.h"

void InitControls() {
  InitEngine();
  RegisterZelButton();
}
