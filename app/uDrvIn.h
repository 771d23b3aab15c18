// The input preferences: the sound card and callback mode of the live input. The output
// preferences (uDrvOut) are the same dialog over the output; both build on
// TfDevicePrefs.
#pragma once

#include <string>

#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"
#include "engine/ZelObj.h"

class TZelCustomSoundComponent;

// A device dialog: entry 0 of the list is the mapper (device -1), entry k + 1 device k.
// Shown, it reflects the component's device and callback mode; "OK" hands the choice
// to it, "Cancel" leaves it as it was.
class TfDevicePrefs : public TForm {
  DECLARE_CLASS(TfDevicePrefs, TForm)
  explicit TfDevicePrefs(TComponent* AOwner);

  TComboBox* PlayCombo = nullptr;
  TRadioButton *radioWindow = nullptr, *radioThread = nullptr, *radioInterrupt = nullptr;
  TButton *btnOk = nullptr, *btnCancel = nullptr;

  void FormShow(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);

 protected:
  void Loaded() override;
  // The component the dialog works on (nullptr: none yet), its kind's device count and
  // a device's name (-1: the mapper).
  virtual TZelCustomSoundComponent* Device() = 0;
  virtual int DeviceCount() = 0;
  virtual std::string DeviceName(TZelDeviceId Id) = 0;
};

class TfDrvIn : public TfDevicePrefs {
  DECLARE_CLASS(TfDrvIn, TfDevicePrefs)
  using TfDevicePrefs::TfDevicePrefs;

 protected:
  TZelCustomSoundComponent* Device() override;
  int DeviceCount() override;
  std::string DeviceName(TZelDeviceId Id) override;
};

extern TfDrvIn* fDrvIn;

void RegisterUDrvIn();
