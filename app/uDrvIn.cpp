#include "app/uDrvIn.h"

#include <windows.h>
#include <mmsystem.h>

#include "app/uMain.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavIn.h"

TfDrvIn* fDrvIn = nullptr;

TfDevicePrefs::TfDevicePrefs(TComponent* AOwner) : TForm(AOwner) {
  RegisterMethod<TNotifyEvent>("FormShow", [this](TObject* S) { FormShow(S); });
  RegisterMethod<TNotifyEvent>("btnOkClick", [this](TObject* S) { btnOkClick(S); });
  RegisterMethod<TNotifyEvent>("btnCancelClick", [this](TObject* S) { btnCancelClick(S); });
}

void TfDevicePrefs::Loaded() {
  inherited::Loaded();
  PlayCombo = dynamic_cast<TComboBox*>(FindComponent("PlayCombo"));
  radioWindow = dynamic_cast<TRadioButton*>(FindComponent("radioWindow"));
  radioThread = dynamic_cast<TRadioButton*>(FindComponent("radioThread"));
  radioInterrupt = dynamic_cast<TRadioButton*>(FindComponent("radioInterrupt"));
  btnOk = dynamic_cast<TButton*>(FindComponent("btnOk"));
  btnCancel = dynamic_cast<TButton*>(FindComponent("btnCancel"));
}

void TfDevicePrefs::FormShow(TObject*) {
  TZelCustomSoundComponent* device = Device();
  if (!device) return;
  PlayCombo->GetItems()->Clear();
  const int count = DeviceCount();
  if (count > 0) {
    PlayCombo->GetItems()->Add(DeviceName(-1));
    for (int i = 0; i < count; ++i) PlayCombo->GetItems()->Add(DeviceName(i));
    // A device beyond the list selects no entry rather than a wrong one.
    PlayCombo->SetItemIndex(device->GetDeviceID() + 1);
  }
  // Driver callbacks are taken on Windows 95 only.
  radioInterrupt->SetEnabled(IsWin95());
  switch (device->GetCallBackMode()) {
    case cmWindow: radioWindow->SetChecked(true); break;
    case cmThread: radioThread->SetChecked(true); break;
    case cmCallback: radioInterrupt->SetChecked(true); break;
  }
}

void TfDevicePrefs::btnOkClick(TObject*) {
  if (TZelCustomSoundComponent* device = Device()) {
    // No entry chosen (no devices, or a stored device beyond them) keeps the device:
    // storing "none" would outlive the devices' return through the registry.
    const int entry = PlayCombo->GetItemIndex();
    if (entry >= 0) device->SetDeviceID(entry - 1);
    const TZelCBMode mode = radioWindow->GetChecked()   ? cmWindow
                            : radioThread->GetChecked() ? cmThread
                                                        : cmCallback;
    // An unchanged mode is left alone: a stored driver callback would be refused again
    // off Windows 95, with its box.
    if (mode != device->GetCallBackMode()) device->SetCallBackMode(mode);
  }
  // Modal, closing would answer Cancel.
  if (GetFormState().Contains(fsModal)) SetModalResult(mrOk);
  else Close();
}

void TfDevicePrefs::btnCancelClick(TObject*) { Close(); }

IMPLEMENT_CLASS(TfDevicePrefs, TForm)

TZelCustomSoundComponent* TfDrvIn::Device() { return FrmMain ? FrmMain->ZelWaveIn1 : nullptr; }

int TfDrvIn::DeviceCount() { return int(waveInGetNumDevs()); }

std::string TfDrvIn::DeviceName(TZelDeviceId Id) { return GetWaveInDeviceName(Id); }

IMPLEMENT_CLASS(TfDrvIn, TfDevicePrefs)

void RegisterUDrvIn() { RegisterClass<TfDrvIn>(); }
