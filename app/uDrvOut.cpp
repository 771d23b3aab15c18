/*
 * Supplies the shared device-preferences window with the output side: the main window's output
 * component, the number of system wave outputs and their names.
 */
#include "app/uDrvOut.h"

#include <windows.h>
#include <mmsystem.h>

#include "app/uMain.h"
#include "engine/ZelWavOut.h"

TfDrvOut* fDrvOut = nullptr;

TZelCustomSoundComponent* TfDrvOut::Device() { return FrmMain ? FrmMain->ZelWaveOut1 : nullptr; }

int TfDrvOut::DeviceCount() { return int(waveOutGetNumDevs()); }

std::string TfDrvOut::DeviceName(TZelDeviceId Id) { return GetWaveOutDeviceName(Id); }

IMPLEMENT_CLASS(TfDrvOut, TfDevicePrefs)

void RegisterUDrvOut() { RegisterClass<TfDrvOut>(); }
