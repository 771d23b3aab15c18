// Splitting a stereo wave file into two mono files.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfSplit : public TForm {
  DECLARE_CLASS(TfSplit, TForm)
  explicit TfSplit(TComponent* AOwner);
};

extern TfSplit* fSplit;

void RegisterUSplit();
