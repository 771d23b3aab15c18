// Normalising a wave file to a chosen target.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfNormalize : public TForm {
  DECLARE_CLASS(TfNormalize, TForm)
  explicit TfNormalize(TComponent* AOwner);
};

extern TfNormalize* fNormalize;

void RegisterUNormalize();
