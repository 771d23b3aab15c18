/*
 * Builds one printed page and sends it to the printer from within its own FormCreate handler.
 * Loaded first finds the labels of the stored form; FormCreate then fills them from the print
 * setup window, makes a spectrum with the main window's settings, loads the frozen values into it
 * and prints. The setup window and the main spectrum must both exist, otherwise the page stays
 * unprinted.
 */
#include "app/uPrint.h"

#include <windows.h>

#include "app/uMain.h"
#include "app/uSetupPrint.h"
#include "classlib/Screen.h"
#include "displays/ZelSpectr.h"

namespace {

const char* const OldValueFileMessage =
    "Tarv-Products change the code of this files to make it 400 % faster.\r"
    "Unfortunately the old files are not anymore compatible with the new files.\r"
    "You have to create new frozen files\r\r"
    "If you have important files from your projects, ask us for a converter tool.";

}  // namespace

TfPrint::TfPrint(TComponent* AOwner) : TForm(AOwner) {
  RegisterMethod<TNotifyEvent>("FormCreate", [this](TObject* S) { FormCreate(S); });
}

// A name that is missing, or belongs to another class, gives null. FormCreate writes to Label1,
// Label5 and labProd directly, so the stored form must keep those names.
void TfPrint::Loaded() {
  inherited::Loaded();
  Label1 = dynamic_cast<TLabel*>(FindComponent("Label1"));
  Label2 = dynamic_cast<TLabel*>(FindComponent("Label2"));
  Label3 = dynamic_cast<TLabel*>(FindComponent("Label3"));
  Label4 = dynamic_cast<TLabel*>(FindComponent("Label4"));
  Label5 = dynamic_cast<TLabel*>(FindComponent("Label5"));
  labProd = dynamic_cast<TLabel*>(FindComponent("labProd"));
}

void TfPrint::FormCreate(TObject*) {
  SetHeight(996);
  SetWidth(766);
  TfSetupPrint* setup = fSetupPrint;
  TZelSpectrum* main = FrmMain ? FrmMain->ZelSpectrum1 : nullptr;
  if (!setup || !main) return;
  Label5->SetCaption(setup->Memo1->GetLines()->GetText());

  Spectrum = NewObject<TZelSpectrum>(this);
  Spectrum->SetParent(this);
  // Of the 996 in height this takes 222 to 649, leaving the header above and 347 below for the
  // memo text.
  Spectrum->SetBounds(7, 222, 742, 427);
  Spectrum->SetDrawAmpScale(true);
  Spectrum->SetDrawFreqScale(true);
  // The scales follow the main window as it is set at printing time. Size and settings come before
  // the values are loaded, since a new size clears them.
  Spectrum->SetLogAmp(main->GetLogAmp());
  Spectrum->SetFFTLength(main->GetFFTLength());
  Spectrum->SetLogFreq(main->GetLogFreq());
  Spectrum->SetSpotSpace(main->GetSpotSpace());
  Spectrum->SetGain(main->GetGain());
  Spectrum->SetDecayMode(main->GetDecayMode());
  Spectrum->SetWindow(main->GetWindow());
  Spectrum->SetVerticalScale(main->GetVerticalScale());
  Spectrum->SetDrawAmpScale(main->GetDrawAmpScale());
  Spectrum->SetDrawFreqScale(main->GetDrawFreqScale());
  Spectrum->SetDrawGrid(main->GetDrawGrid());
  Spectrum->SetDisplayPeak(main->GetDisplayPeak());
  Spectrum->SetFrequencyScale(main->GetFrequencyScale());
  Spectrum->SetSampleRate(main->GetSampleRate());

  if (setup->rgBackground->GetItemIndex() == 0) {
    // The main spectrum's bars, as the user coloured them, on black.
    Spectrum->SetColor(clBlack);
    Spectrum->SetIndexedColor<0>(main->GetIndexedColor<0>());
    Spectrum->SetIndexedColor<1>(main->GetIndexedColor<1>());
    Spectrum->SetIndexedColor<2>(main->GetIndexedColor<2>());
  } else {
    // Any index other than 0 lands here, also -1 when nothing is selected: black bars on white.
    Spectrum->SetColor(clWhite);
    Spectrum->SetIndexedColor<0>(clBlack);
    Spectrum->SetIndexedColor<1>(clBlack);
    Spectrum->SetIndexedColor<2>(clBlack);
  }
  labProd->SetCaption(setup->edProd->GetText());
  Label1->SetCaption(setup->edMain->GetText());
  Spectrum->SetEnabled(false);

  // Only the load is guarded. A failure ends in the message with Printed still false, and the
  // caller can release the page normally; an exception from Print passes on to the caller.
  try {
    Spectrum->LoadValuesFromFile(setup->FreezedFile);
  } catch (const Exception&) {
    ShowMessageBox(OldValueFileMessage, Application->GetTitle(), MB_OK);
    Screen->SetCursor(crDefault);
    return;
  }
  Print();
  Printed = true;
}

IMPLEMENT_CLASS(TfPrint, TForm)

void RegisterUPrint() { RegisterClass<TfPrint>(); }
