// Converting and normalising a wave file for the DTMF scan.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfCon : public TForm {
  DECLARE_CLASS(TfCon, TForm)
  explicit TfCon(TComponent* AOwner);
};

extern TfCon* fCon;

void RegisterUCon();
