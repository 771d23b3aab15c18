#include "app/uSwap.h"

TfSwap* fSwap = nullptr;

TfSwap::TfSwap(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("Swap channels in a wave file"); }

IMPLEMENT_CLASS(TfSwap, TForm)

void RegisterUSwap() { RegisterClass<TfSwap>(); }
