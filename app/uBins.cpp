/*
 * Lets the user assign a saved value file to each of four slots, shown beside drawn key caps. A
 * button handler calls LoadSlot, which prepares the main window's shared open dialog, runs it and
 * puts the chosen name in the slot's label and in FrmMain->SlotFiles. The file itself is not
 * opened here.
 */
#include "app/uBins.h"

#include <string>

#include "app/uMain.h"
#include "classlib/Bitmap.h"
#include "classlib/ExtCtrls.h"
#include "classlib/SysUtils.h"
#include "controls/ZelLEDLbl.h"

TFrmSavBin* FrmSavBin = nullptr;

namespace {

// The four keys of the slots, F9..F12, as key caps on black.
void DrawKeys(TImage* Image) {
  TBitmap* b = Image->GetPicture()->GetBitmap();
  b->SetSize(Image->GetWidth(), Image->GetHeight());
  TCanvas* c = b->GetCanvas();
  c->GetBrush()->SetColor(clBlack);
  c->FillRect(TRect{0, 0, b->GetWidth(), b->GetHeight()});
  const char* keys[] = {"F9", "F10", "F11", "F12"};
  const int row = b->GetHeight() / 4;
  for (int i = 0; i < 4; ++i) {
    // Neighbouring caps are 6 pixels apart: at height 200 a row is 50, so F9 spans 2 to 46 and F10
    // starts at 52.
    const TRect cap{4, i * row + 2, b->GetWidth() - 4, (i + 1) * row - 4};
    c->GetBrush()->SetColor(clGray);
    c->FillRect(cap);
    c->GetBrush()->SetColor(clSilver);
    c->FillRect(TRect{cap.left + 2, cap.top + 2, cap.right - 2, cap.bottom - 4});
    c->GetFont()->SetColor(clBlack);
    const int w = c->TextWidth(keys[i]), h = c->TextHeight(keys[i]);
    // The extra 2 lifts the text one pixel, to the middle of the silver face, which is inset 2 at
    // the top but 4 at the bottom.
    c->TextOut(cap.left + (cap.right - cap.left - w) / 2, cap.top + (cap.bottom - cap.top - 2 - h) / 2, keys[i]);
  }
}

}  // namespace

TFrmSavBin::TFrmSavBin(TComponent* AOwner) : TForm(AOwner) {
  RegisterMethod<TNotifyEvent>("btnCloseClick", [this](TObject*) { Close(); });
  RegisterMethod<TNotifyEvent>("SpeedButton7Click", [this](TObject* S) { SpeedButton7Click(S); });
  RegisterMethod<TNotifyEvent>("SpeedButton9Click", [this](TObject* S) { SpeedButton9Click(S); });
  RegisterMethod<TNotifyEvent>("SpeedButton11Click", [this](TObject* S) { SpeedButton11Click(S); });
  RegisterMethod<TNotifyEvent>("SpeedButton13Click", [this](TObject* S) { SpeedButton13Click(S); });
}

void TFrmSavBin::Loaded() {
  inherited::Loaded();
  for (int i = 0; i < 4; ++i)
    SlotLabels[i] = dynamic_cast<TZelLEDLABEL*>(FindComponent("labSlot" + std::to_string(i + 1)));
  imgKeys = dynamic_cast<TImage*>(FindComponent("imgKeys"));
  if (imgKeys) DrawKeys(imgKeys);
}

void TFrmSavBin::PrepareLoadDialog() {
  const std::string folder = TFrmMain::ProgramFolder() + PeakDataFolderName;
  if (!DirectoryExists(folder)) CreateDir(folder);
  SetCurrentDir(folder);
  if (!FrmMain || !FrmMain->OpenDialog1) return;
  TOpenDialog* dialog = FrmMain->OpenDialog1;
  // Set again for each load because the dialog is shared: the MP3 conversion gives it another
  // filter, extension and title.
  dialog->SetFilter("Spectrum Halvion Data Value |*.sav");
  dialog->SetDefaultExt("sav");
  dialog->SetTitle("Spectrum Halvion Data Value");
}

void TFrmSavBin::LoadSlot(int N) {
  PrepareLoadDialog();
  // A cancelled dialog leaves the slot's earlier file and label in place.
  if (!FrmMain || !FrmMain->OpenDialog1 || !FrmMain->OpenDialog1->Execute()) return;
  const std::string name = FrmMain->OpenDialog1->GetFileName();
  if (SlotLabels[N - 1]) SlotLabels[N - 1]->SetCaption(UpperCase(ExtractFileName(name)));
  FrmMain->SlotFiles[N - 1] = name;
}

IMPLEMENT_CLASS(TFrmSavBin, TForm)

void RegisterUBins() { RegisterClass<TFrmSavBin>(); }
