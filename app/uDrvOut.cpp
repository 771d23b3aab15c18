#include "app/uDrvOut.h"

TfDrvOut* fDrvOut = nullptr;

TfDrvOut::TfDrvOut(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("Output Preferences"); }

IMPLEMENT_CLASS(TfDrvOut, TForm)

void RegisterUDrvOut() { RegisterClass<TfDrvOut>(); }
