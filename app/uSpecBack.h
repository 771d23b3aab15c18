// The hidden window whose spectrum becomes the main spectrum's background.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfSpecBack : public TForm {
  DECLARE_CLASS(TfSpecBack, TForm)
  explicit TfSpecBack(TComponent* AOwner);
};

extern TfSpecBack* fSpecBack;

void RegisterUSpecBack();
