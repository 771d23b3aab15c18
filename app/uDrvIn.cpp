#include "app/uDrvIn.h"

TfDrvIn* fDrvIn = nullptr;

TfDrvIn::TfDrvIn(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("Input Preferences"); }

IMPLEMENT_CLASS(TfDrvIn, TForm)

void RegisterUDrvIn() { RegisterClass<TfDrvIn>(); }
