// The print setup window: the page's texts, memo, value file and colours.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class TfSetupPrint : public TForm {
  DECLARE_CLASS(TfSetupPrint, TForm)
  explicit TfSetupPrint(TComponent* AOwner);
};

extern TfSetupPrint* fSetupPrint;

void RegisterUSetupPrint();
