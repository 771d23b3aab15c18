/*
 * Fills the file class registry, which sorts by priority, so the call order does not matter.
 */
#include "ZelAudReg.h"

#include "engine/ZelAudio.h"
#include "engine/ZelCDA.h"
#include "engine/ZelMPEG.h"
#include "engine/ZelWave.h"

void RegisterAudioFileClasses() {
  RegisterFileClass(FileClassOf<TZelWaveFile>(), 5);
  RegisterFileClass(FileClassOf<TZelMPEGFile>(), 1);
  RegisterFileClass(FileClassOf<TZelCDAFile>(), 4);
}
