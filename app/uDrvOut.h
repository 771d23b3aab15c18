// The output preferences: the sound card and callback mode of the output.
#pragma once

#include "app/uDrvIn.h"

class TfDrvOut : public TfDevicePrefs {
  DECLARE_CLASS(TfDrvOut, TfDevicePrefs)
  using TfDevicePrefs::TfDevicePrefs;

 protected:
  TZelCustomSoundComponent* Device() override;
  int DeviceCount() override;
  std::string DeviceName(TZelDeviceId Id) override;
};

extern TfDrvOut* fDrvOut;

void RegisterUDrvOut();
