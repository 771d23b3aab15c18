/*
 * Gathers the register calls of seven display units behind one entry point, so that a program
 * starts them all with one call.
 */
#include "displays/ZelDisplays.h"

#include "displays/ZelConect.h"
#include "displays/ZelLevel.h"
#include "displays/ZelLight.h"
#include "displays/ZelMeter.h"
#include "displays/ZelSpectr.h"
#include "displays/ZelOscope.h"
#include "displays/ZelSpGram.h"
#include "engine/ZelEngine.h"

void InitDisplays() {
  InitEngine();
  RegisterZelConect();
  RegisterZelLevel();
  RegisterZelSpectr();
  RegisterZelOscope();
  RegisterZelMeter();
  RegisterZelLight();
  RegisterZelSpGram();
}
