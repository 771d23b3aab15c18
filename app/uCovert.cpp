#include "app/uCovert.h"

TfConvert* fConvert = nullptr;

TfConvert::TfConvert(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("MP3 To Wave file"); }

IMPLEMENT_CLASS(TfConvert, TForm)

void RegisterUCovert() { RegisterClass<TfConvert>(); }
