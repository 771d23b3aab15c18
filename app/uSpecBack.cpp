#include "app/uSpecBack.h"

TfSpecBack* fSpecBack = nullptr;

TfSpecBack::TfSpecBack(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("fSpecBack"); }

IMPLEMENT_CLASS(TfSpecBack, TForm)

void RegisterUSpecBack() { RegisterClass<TfSpecBack>(); }
