// The output preferences: the sound card and callback mode of the output.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfDrvOut : public TForm {
  DECLARE_CLASS(TfDrvOut, TForm)
  explicit TfDrvOut(TComponent* AOwner);
};

extern TfDrvOut* fDrvOut;

void RegisterUDrvOut();
