#include "app/uSplit.h"

TfSplit* fSplit = nullptr;

TfSplit::TfSplit(TComponent* AOwner) : TForm(AOwner, NewTag{}) {
  SetCaption("Split Stereo Wave file in two Mono files");
}

IMPLEMENT_CLASS(TfSplit, TForm)

void RegisterUSplit() { RegisterClass<TfSplit>(); }
