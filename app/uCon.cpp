#include "app/uCon.h"

TfCon* fCon = nullptr;

TfCon::TfCon(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("Convert and Normalize a wavefile"); }

IMPLEMENT_CLASS(TfCon, TForm)

void RegisterUCon() { RegisterClass<TfCon>(); }
