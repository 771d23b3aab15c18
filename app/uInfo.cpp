#include "app/uInfo.h"

#include "app/uMain.h"
#include "classlib/Shell.h"

TFrmInfo* FrmInfo = nullptr;

TFrmInfo::TFrmInfo(TComponent* AOwner) : TForm(AOwner) {
  // Hiding is closing here: the window lives as long as the program.
  auto hide = [this](TObject*) { Hide(); };
  RegisterMethod<TNotifyEvent>("Image1Click", hide);
  RegisterMethod<TNotifyEvent>("labCloseClick", hide);
  // The shell reports nothing when it fails.
  RegisterMethod<TNotifyEvent>("labWebClick", [](TObject*) { ShellOpen(MakerWebPage); });
  RegisterMethod<TNotifyEvent>("labMailClick", [](TObject*) { ShellOpen(std::string("mailto:") + MakerMailAddress); });
}

IMPLEMENT_CLASS(TFrmInfo, TForm)

void RegisterUInfo() { RegisterClass<TFrmInfo>(); }
