#include "app/uSetupPrint.h"

#include <windows.h>

#include "app/uMain.h"
#include "app/uPrint.h"
#include "classlib/Dialogs.h"
#include "classlib/SysUtils.h"

TfSetupPrint* fSetupPrint = nullptr;

TfSetupPrint::TfSetupPrint(TComponent* AOwner) : TForm(AOwner) {
  RegisterMethod<TNotifyEvent>("btnFreezClick", [this](TObject* S) { btnFreezClick(S); });
  RegisterMethod<TNotifyEvent>("Button1Click", [this](TObject* S) { Button1Click(S); });
}

void TfSetupPrint::Loaded() {
  inherited::Loaded();
  edMain = dynamic_cast<TEdit*>(FindComponent("edMain"));
  edProd = dynamic_cast<TEdit*>(FindComponent("edProd"));
  Memo1 = dynamic_cast<TMemo*>(FindComponent("Memo1"));
  labFreezed = dynamic_cast<TLabel*>(FindComponent("labFreezed"));
  rgBackground = dynamic_cast<TRadioGroup*>(FindComponent("rgBackground"));
}

std::string TfSetupPrint::MemoFile() {
  return TFrmMain::ProgramFolder() + PeakDataFolderName + "\\Memo field.txt";
}

void TfSetupPrint::btnFreezClick(TObject*) {
  SetCurrentDir(TFrmMain::ProgramFolder() + PeakDataFolderName);
  TOpenDialog* dialog = FrmMain ? FrmMain->OpenDialog1 : nullptr;
  if (!dialog) return;
  dialog->SetFilter("Halvion Peak Data |*.sav");
  dialog->SetDefaultExt("sav");
  dialog->SetTitle("Load Spectrum Halvion Peak Data");
  if (!dialog->Execute()) return;
  FreezedFile = dialog->GetFileName();
  labFreezed->SetCaption(FreezedFile);
}

void TfSetupPrint::Button1Click(TObject*) {
  // The file chosen here: the shared load dialog's last file may since be another
  // command's, and the page would show a spectrum other than the one named here.
  if (FreezedFile.empty()) {
    ShowMessageBox("Please select a freezed Background!", Application->GetTitle(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  const std::string folder = TFrmMain::ProgramFolder() + PeakDataFolderName;
  if (!DirectoryExists(folder)) CreateDir(folder);
  Memo1->GetLines()->SaveToFile(MemoFile());
  // The page prints itself while it is made; it then goes, with its spectrum on the
  // shared timer, also when its value file could not be loaded.
  TOwned<TfPrint> page(NewObject<TfPrint>(Application));
}

IMPLEMENT_CLASS(TfSetupPrint, TForm)

void RegisterUSetupPrint() { RegisterClass<TfSetupPrint>(); }
