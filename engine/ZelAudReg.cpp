#include "ZelAudReg.h"

#include "engine/ZelAudio.h"
#include "engine/ZelWave.h"

void RegisterAudioFileClasses() { RegisterFileClass(FileClassOf<TZelWaveFile>(), 5); }
