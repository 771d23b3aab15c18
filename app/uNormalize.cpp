#include "app/uNormalize.h"

TfNormalize* fNormalize = nullptr;

TfNormalize::TfNormalize(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("Normalize Wave file"); }

IMPLEMENT_CLASS(TfNormalize, TForm)

void RegisterUNormalize() { RegisterClass<TfNormalize>(); }
