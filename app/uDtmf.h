// The DTMF frequencies window.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfDtmf : public TForm {
  DECLARE_CLASS(TfDtmf, TForm)
  explicit TfDtmf(TComponent* AOwner);
};

extern TfDtmf* fDtmf;

void RegisterUDtmf();
