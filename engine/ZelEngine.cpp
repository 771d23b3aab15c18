#include "ZelEngine.h"

#include "classlib/ClassLib.h"
#include "engine/ZelObj.h"
#include "engine/ZelPanel.h"
#include "engine/ZelPeak.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelUtils.h"
#include "engine/ZelACM.h"
#include "engine/ZelHTimer.h"
#include "engine/ZelTimer.h"

void InitEngine() {
  InitClassLib();
  InitZelUtils();
  InitZelObj();
  InitZelACM();
  RegisterZelHTimer();
  RegisterZelPanel();
  RegisterZelTrigg();
  RegisterZelPeak();
}

void DoneEngine() {
  KillSharedTimer();
  DoneZelACM();
}
