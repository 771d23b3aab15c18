// Swapping the channels of a wave file.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfSwap : public TForm {
  DECLARE_CLASS(TfSwap, TForm)
  explicit TfSwap(TComponent* AOwner);
};

extern TfSwap* fSwap;

void RegisterUSwap();
