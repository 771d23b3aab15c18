#include "ZelControls.h"

#include "controls/ZelButton.h"
#include "controls/ZelClrBtn.h"
#include "controls/ZelEdit.h"
#include "controls/ZelGauge.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelLEDS.h"
#include "controls/ZelSpin.h"
#include "engine/ZelEngine.h"

void InitControls() {
  InitEngine();
  RegisterZelButton();
  RegisterZelSpin();
  RegisterZelLEDS();
  RegisterZelEdit();
  RegisterZelClrBtn();
  RegisterZelGauge();
  RegisterZelLEDLbl();
}
