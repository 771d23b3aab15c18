// The information window: the start-up splash and the "About" window.
#pragma once

#include "classlib/Forms.h"

class TFrmInfo : public TForm {
  DECLARE_CLASS(TFrmInfo, TForm)
  explicit TFrmInfo(TComponent* AOwner);
};

extern TFrmInfo* FrmInfo;

void RegisterUInfo();
