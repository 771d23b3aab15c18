// The print setup window: the page's header texts, its memo, the frozen spectrum (a
// value file) and the colour scheme; "Print" prints one page with them.
#pragma once

#include <string>

#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

class TfSetupPrint : public TForm {
  DECLARE_CLASS(TfSetupPrint, TForm)
  explicit TfSetupPrint(TComponent* AOwner);

  TEdit *edMain = nullptr, *edProd = nullptr;
  TMemo* Memo1 = nullptr;
  TLabel* labFreezed = nullptr;
  TRadioGroup* rgBackground = nullptr;

  // The value file chosen here, full path; empty until one is chosen.
  std::string FreezedFile;

  // Lets the main window's load dialog choose the value file.
  void btnFreezClick(TObject* Sender);
  // Writes the memo to "Memo field.txt" and prints a page, which goes once printed.
  void Button1Click(TObject* Sender);

  // "Halvion Peak Data\Memo field.txt" below the program's folder.
  static std::string MemoFile();

 protected:
  void Loaded() override;
};

extern TfSetupPrint* fSetupPrint;

void RegisterUSetupPrint();
