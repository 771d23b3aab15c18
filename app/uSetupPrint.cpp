#include "app/uSetupPrint.h"

TfSetupPrint* fSetupPrint = nullptr;

TfSetupPrint::TfSetupPrint(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("Setup"); }

IMPLEMENT_CLASS(TfSetupPrint, TForm)

void RegisterUSetupPrint() { RegisterClass<TfSetupPrint>(); }
