// The DTMF frequencies window: the eight tone frequencies the decoder looks for, the
// standard ones or custom values (typed, or the standard ones moved by a factor), kept
// in the frequencies key of the registry.
#pragma once

#include <cstdint>

#include "classlib/Forms.h"

class TButton;
class TLabel;
class TRadioGroup;
class TZelNumberEdit;
class TZelLEDSpin;

class TfDtmf : public TForm {
  DECLARE_CLASS(TfDtmf, TForm)
  explicit TfDtmf(TComponent* AOwner);

  // What showing the window does: the choice, the factor and the frequencies from the
  // registry. The main window runs it at its first show, so that stored custom
  // frequencies apply before the window has ever been opened.
  void LoadStored();
  void rgCustomClick(TObject* Sender);
  void spFactChange(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // n1..n8.
  int32_t Frequency(int Index) const;

  // n1..n4 the columns, n5..n8 the rows.
  TZelNumberEdit* N[8] = {};
  TRadioGroup* rgCustom = nullptr;
  TZelLEDSpin* spFact = nullptr;
  TButton* btnClose = nullptr;
};

extern TfDtmf* fDtmf;

void RegisterUDtmf();
