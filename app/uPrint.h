// The printed page: a white 766 x 996 window, never shown, with a header of labels, the
// frozen spectrum drawn by a spectrum set up like the main window's, and the memo below.
// Made from the print setup window's choices, it prints its own picture while it is
// being made.
#pragma once

#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

class TZelSpectrum;

class TfPrint : public TForm {
  DECLARE_CLASS(TfPrint, TForm)
  explicit TfPrint(TComponent* AOwner);

  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *labProd = nullptr;
  // The page's spectrum, made and owned by the page.
  TZelSpectrum* Spectrum = nullptr;
  // Whether the page went to the printer.
  bool Printed = false;

  // Lays the page out, loads the value file and prints.
  void FormCreate(TObject* Sender);

 protected:
  void Loaded() override;
};

void RegisterUPrint();
