// The slot window: the four frozen-spectrum slots with their keys and file names, each
// slot's file chosen here with its "Load" button.
#pragma once

#include "classlib/Forms.h"

class TZelLEDLABEL;
class TImage;

class TFrmSavBin : public TForm {
  DECLARE_CLASS(TFrmSavBin, TForm)
  explicit TFrmSavBin(TComponent* AOwner);

  // The slots' file names, one label per slot (F9..F12).
  TZelLEDLABEL* SlotLabels[4] = {};
  TImage* imgKeys = nullptr;

  // The value-file folder made current (created when missing; failures ignored) and
  // the main window's shared load dialog set for value files.
  void PrepareLoadDialog();
  // Row N (1..4): the chosen value file becomes slot N's and its label shows its name.
  void LoadSlot(int N);
  void SpeedButton7Click(TObject*) { LoadSlot(1); }
  void SpeedButton9Click(TObject*) { LoadSlot(2); }
  void SpeedButton11Click(TObject*) { LoadSlot(3); }
  void SpeedButton13Click(TObject*) { LoadSlot(4); }

 protected:
  void Loaded() override;
};

extern TFrmSavBin* FrmSavBin;

void RegisterUBins();
