#include "ZelEngine.h"

#include "classlib/ClassLib.h"
#include "engine/ZelObj.h"
#include "engine/ZelPanel.h"
#include "engine/ZelPeak.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWave.h"
#include "engine/ZelACM.h"
#include "engine/ZelAudReg.h"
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
  RegisterZelWave();
  RegisterAudioFileClasses();
}

void DoneEngine() {
  KillSharedTimer();
  DoneZelACM();
}
