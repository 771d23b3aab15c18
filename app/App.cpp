/*
 * Brings the program up in two steps that depend on their order: InitApp makes the controls,
 * displays, skin and form classes known, then CreateAppForms builds the windows into their global
 * pointers. Errors are left to the caller.
 */
#include "app/App.h"

#include "app/uBins.h"
#include "app/uCon.h"
#include "app/uCovert.h"
#include "app/uDrvIn.h"
#include "app/uDrvOut.h"
#include "app/uDtmf.h"
#include "app/uInfo.h"
#include "app/uMain.h"
#include "app/uNormalize.h"
#include "app/uPrint.h"
#include "app/uSetupPrint.h"
#include "app/uSpecBack.h"
#include "app/uSpecOutfit.h"
#include "app/uSplit.h"
#include "app/uSwap.h"
#include "app/u_results.h"
#include "classlib/Application.h"
#include "controls/ZelControls.h"
#include "displays/ZelDisplays.h"
#include "skin/SkinEngine.h"

void InitApp() {
  InitControls();
  InitDisplays();
  InitSkin();
  RegisterUInfo();
  RegisterUMain();
  RegisterUSetupPrint();
  RegisterUPrint();
  RegisterUBins();
  RegisterUSpecOutfit();
  RegisterUDrvIn();
  RegisterUDrvOut();
  RegisterUSpecBack();
  RegisterUNormalize();
  RegisterUCovert();
  RegisterUSplit();
  RegisterUSwap();
  RegisterUDtmf();
  RegisterUCon();
  RegisterU_results();
}

void CreateAppForms() {
  // The splash is painted before anything else is made.
  FrmInfo = NewObject<TFrmInfo>(Application);
  FrmInfo->Show();
  // Show alone can leave the painting to a queued message, and no message loop runs yet, so Update
  // forces the paint before the forms below are built.
  FrmInfo->Update();
  Application->Initialize();
  Application->SetTitle("Halvion Warden");
  // The main window comes before the tool windows, some of which reach its dialogs and devices
  // through FrmMain.
  Application->CreateForm(FrmMain);
  Application->CreateForm(fSetupPrint);
  Application->CreateForm(FrmSavBin);
  Application->CreateForm(fOutfitSpec);
  Application->CreateForm(fDrvIn);
  Application->CreateForm(fDrvOut);
  Application->CreateForm(fSpecBack);
  Application->CreateForm(fNormalize);
  Application->CreateForm(fConvert);
  Application->CreateForm(fSplit);
  Application->CreateForm(fSwap);
  Application->CreateForm(fDtmf);
  Application->CreateForm(fCon);
  Application->CreateForm(f_result);
}
