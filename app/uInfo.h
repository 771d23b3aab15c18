// The information window: the start-up splash and the "About" window. Black, borderless
// and on top: a picture that closes it, the product's title, the maker's web page and
// mail address (opened through the shell), an introduction and "Close".
#pragma once

#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"

class TFrmInfo : public TForm {
  DECLARE_CLASS(TFrmInfo, TForm)
  explicit TFrmInfo(TComponent* AOwner);

  TImage *Image1 = nullptr, *Image2 = nullptr;

 protected:
  void Loaded() override;
};

extern TFrmInfo* FrmInfo;

void RegisterUInfo();
