// The printer: the installed printers, the one chosen with its settings, and print
// jobs drawn on a canvas.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Canvas.h"
#include "Exceptions.h"
#include "Lists.h"
#include "Object.h"

DECLARE_EXCEPTION(EPrinter, Exception);

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter : public TObject {
  DECLARE_CLASS(TPrinter, TObject)
  TPrinter();
  ~TPrinter() override;

  // Starts a job titled Title and its first page; the canvas then draws on the page.
  void BeginDoc();
  // Ends the last page and hands the job to the spooler.
  void EndDoc();
  // Throws the job away.
  void Abort();
  void NewPage();
  bool GetPrinting() const { return FPrinting; }
  bool GetAborted() const { return FAborted; }
  int GetPageNumber() const { return FPageNumber; }

  std::string GetTitle() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }

  // The printer's canvas; outside a job it measures for the printer (nothing prints).
  TCanvas* GetCanvas();
  // The printable area in device pixels.
  int GetPageWidth();
  int GetPageHeight();
  TPrinterOrientation GetOrientation();
  void SetOrientation(TPrinterOrientation Value);

  // The installed printers' names, read once (Refresh reads them again).
  TStrings* GetPrinters();
  // The chosen printer; -1 chooses the system's default. EPrinter "Printer selected is
  // not valid" outside the list, "There is no default printer currently selected" when
  // the default is wanted and there is none.
  int GetPrinterIndex();
  void SetPrinterIndex(int Value);
  // Forgets the list and the chosen printer's settings; the default is chosen again.
  void Refresh();

  // For the printer dialogs: the chosen printer's name and its settings (the driver's
  // DEVMODE, which SetDevMode copies in; the choices hold for the jobs that follow).
  std::string GetPrinterName();
  const DEVMODEA* GetDevMode();
  void SetDevMode(const DEVMODEA* Value);

 private:
  void CheckNotPrinting();
  void SetToDefaultPrinter();
  void DevModeNeeded();
  HDC DCNeeded();
  void FreeDC();
  void EndJob();

  TOwned<TStringList> FPrinters;
  int FPrinterIndex = -1;
  std::vector<BYTE> FDevMode;
  HDC FDC = nullptr;
  TOwned<TCanvas> FCanvas;
  std::string FTitle;
  bool FPrinting = false;
  bool FAborted = false;
  int FPageNumber = 0;
};

// The application's printer, made on first use.
TPrinter* Printer();
// Puts another printer in its place (or none) and returns the former one for the
// caller to free.
TPrinter* SetPrinter(TPrinter* NewPrinter);
