#include "app/uBins.h"

#include <string>

#include "controls/ZelLEDLbl.h"

TFrmSavBin* FrmSavBin = nullptr;

TFrmSavBin::TFrmSavBin(TComponent* AOwner) : TForm(AOwner) {
  RegisterMethod<TNotifyEvent>("btnCloseClick", [this](TObject*) { Close(); });
}

void TFrmSavBin::Loaded() {
  inherited::Loaded();
  for (int i = 0; i < 4; ++i)
    SlotLabels[i] = dynamic_cast<TZelLEDLABEL*>(FindComponent("labSlot" + std::to_string(i + 1)));
}

IMPLEMENT_CLASS(TFrmSavBin, TForm)

void RegisterUBins() { RegisterClass<TFrmSavBin>(); }
