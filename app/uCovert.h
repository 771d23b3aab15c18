// Converting an MP3 file to a wave file.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfConvert : public TForm {
  DECLARE_CLASS(TfConvert, TForm)
  explicit TfConvert(TComponent* AOwner);
};

extern TfConvert* fConvert;

void RegisterUCovert();
