/*
 * Starts and stops the engine's units through two functions that keep no state of their own.
 * InitEngine runs the four initialisers first and the class registrations after them; DoneEngine
 * calls the matching closers for a few units only.
 */
#include "ZelEngine.h"

#include "classlib/ClassLib.h"
#include "engine/ZelObj.h"
#include "engine/ZelPanel.h"
#include "engine/ZelPeak.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWave.h"
#include "engine/ZelACM.h"
#include "engine/ZelACMCvt.h"
#include "engine/ZelADCvt.h"
#include "engine/ZelEnvelp.h"
#include "engine/ZelFXGen.h"
#include "engine/ZelAudReg.h"
#include "engine/ZelAudio.h"
#include "engine/ZelCDA.h"
#include "engine/ZelHTimer.h"
#include "engine/ZelHook.h"
#include "engine/ZelMPEG.h"
#include "engine/ZelTimer.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWavOut.h"
#include "engine/ZelWRec.h"

void InitEngine() {
  // An exception from a step leaves the later ones undone, since nothing is caught here.
  InitClassLib();
  InitZelUtils();
  InitZelObj();
  InitZelACM();
  RegisterZelHTimer();
  RegisterZelWavIn();
  RegisterZelWRec();
  RegisterZelWavOut();
  RegisterZelPanel();
  RegisterZelHook();
  RegisterZelTrigg();
  RegisterZelPeak();
  RegisterZelWave();
  RegisterZelACMCvt();
  RegisterZelADCvt();
  RegisterZelFXGen();
  RegisterZelEnvelp();
  RegisterZelMPEG();
  RegisterZelAudio();
  RegisterZelCDA();
  RegisterAudioFileClasses();
}

void DoneEngine() {
  // The shared timer goes first, before the units below are closed.
  KillSharedTimer();
  DoneZelACM();
  DoneZelMPEG();
  DoneZelCDRead();
}
