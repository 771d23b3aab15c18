// The input preferences: the sound card and callback mode of the live input.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfDrvIn : public TForm {
  DECLARE_CLASS(TfDrvIn, TForm)
  explicit TfDrvIn(TComponent* AOwner);
};

extern TfDrvIn* fDrvIn;

void RegisterUDrvIn();
