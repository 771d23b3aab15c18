// The bar-preferences window: overload points and colours of the main spectrum and its
// level bars, and of the background spectrum. Each change applies at once.
#pragma once

#include "classlib/Forms.h"

class TZelLEDSpin;
class TZelColorButton;

class TfOutfitSpec : public TForm {
  DECLARE_CLASS(TfOutfitSpec, TForm)
  explicit TfOutfitSpec(TComponent* AOwner);

  // Main: low and high overload points; background: low and high.
  TZelLEDSpin *ZelLEDSpin55 = nullptr, *ZelLEDSpin1 = nullptr, *ZelLEDSpin5 = nullptr, *ZelLEDSpin6 = nullptr;
  // 1..10 as named; [0] is unused.
  TZelColorButton* ColorButtons[11] = {};

 protected:
  void Loaded() override;
};

extern TfOutfitSpec* fOutfitSpec;

void RegisterUSpecOutfit();
