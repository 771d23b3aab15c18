#include "ZelControls.h"

#include "controls/ZelButton.h"
#include "controls/ZelSpin.h"
#include "engine/ZelEngine.h"

void InitControls() {
  InitEngine();
  RegisterZelButton();
  RegisterZelSpin();
}
