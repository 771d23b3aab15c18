/*
 * Brings up the engine and then registers each control unit's classes in turn, all from the one
 * function InitControls, so a unit takes part in start-up only through its line there.
 */
#include "ZelControls.h"

#include "controls/ZelBmpBtn.h"
#include "controls/ZelBmpLst.h"
#include "controls/ZelButton.h"
#include "controls/ZelClrBtn.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelDesign.h"
#include "controls/ZelEdit.h"
#include "controls/ZelFill.h"
#include "controls/ZelGauge.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelLEDS.h"
#include "controls/ZelLabel.h"
#include "controls/ZelSlider.h"
#include "controls/ZelSpin.h"
#include "engine/ZelEngine.h"

void InitControls() {
  InitEngine();
  // A class left unregistered stays unknown to stored forms.
  RegisterZelButton();
  RegisterZelSpin();
  RegisterZelLEDS();
  RegisterZelEdit();
  RegisterZelClrBtn();
  RegisterZelGauge();
  RegisterZelLEDLbl();
  RegisterZelSlider();
  RegisterZelBmpLst();
  RegisterZelFill();
  RegisterZelBmpBtn();
  RegisterZelLabel();
  RegisterZelCstDlg();
  RegisterZelDesign();
}
