// The slot window: the four frozen-spectrum slots with their keys and file names.
#pragma once

#include "classlib/Forms.h"

class TZelLEDLABEL;

class TFrmSavBin : public TForm {
  DECLARE_CLASS(TFrmSavBin, TForm)
  explicit TFrmSavBin(TComponent* AOwner);

  // The slots' file names, one label per slot (F9..F12).
  TZelLEDLABEL* SlotLabels[4] = {};

 protected:
  void Loaded() override;
};

extern TFrmSavBin* FrmSavBin;

void RegisterUBins();
