#include "app/uDtmf.h"

TfDtmf* fDtmf = nullptr;

TfDtmf::TfDtmf(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("Frequencies settings"); }

IMPLEMENT_CLASS(TfDtmf, TForm)

void RegisterUDtmf() { RegisterClass<TfDtmf>(); }
