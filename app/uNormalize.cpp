/*
 * Raises a PCM wave file to full scale in two passes over the source. The button handler asks for
 * a source and hands it to NormalizeFile, which first searches for the peak, then derives one gain
 * from it, asks for a target and writes the scaled samples there. The source wave stays open
 * across both passes and the dialog between them. One progress callback drives the gauge in each
 * pass.
 */
#include "app/uNormalize.h"

#include "app/uCon.h"
#include "app/uMain.h"
#include "classlib/Application.h"
#include "classlib/Screen.h"
#include "classlib/StdCtrls.h"
#include "classlib/SysUtils.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelGauge.h"
#include "engine/ZelWave.h"

TfNormalize* fNormalize = nullptr;

namespace {

// The form is owner as well as parent, so the pointer can be dropped for captions that never
// change.
TLabel* AddLabel(TForm* Form, int Left, int Top, const std::string& Caption) {
  TLabel* l = NewObject<TLabel>(Form);
  l->SetParent(Form);
  l->SetBounds(Left, Top, 200, 16);
  l->SetCaption(Caption);
  return l;
}

}  // namespace

TfNormalize::TfNormalize(TComponent* AOwner) : TForm(AOwner, NewTag{}) {
  SetCaption("Normalize Wave file");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(420, 190);
  Gauge = NewObject<TZelGauge>(this);
  Gauge->SetParent(this);
  Gauge->SetBounds(10, 10, 400, 20);
  AddLabel(this, 10, 42, "Peak:");
  Label2 = AddLabel(this, 60, 42, "");
  AddLabel(this, 200, 42, "Gain:");
  LabGain = AddLabel(this, 250, 42, "");
  AddLabel(this, 10, 66, "Wave file :");
  labSource = AddLabel(this, 120, 66, "");
  AddLabel(this, 10, 90, "Normalized wave file: ");
  labdest = AddLabel(this, 160, 90, "");
  btnFile = NewObject<TButton>(this);
  btnFile->SetParent(this);
  btnFile->SetBounds(10, 150, 120, 28);
  btnFile->SetCaption("Load wave file");
  btnFile->OnClick = [this](TObject* S) { btnFileClick(S); };
  btnDone = NewObject<TButton>(this);
  btnDone->SetParent(this);
  btnDone->SetBounds(290, 150, 120, 28);
  btnDone->SetCaption("Done");
  btnDone->OnClick = [this](TObject*) { Close(); };
  // Both waves use the byte time format, so their positions compare directly; the target is
  // allowed not to exist yet.
  SrcFile = NewObject<TZelWaveFile>(this);
  SrcFile->GetWave()->SetTimeFormat(tfByte);
  DstFile = NewObject<TZelWaveFile>(this);
  DstFile->GetWave()->SetTimeFormat(tfByte);
  DstFile->GetWave()->SetFileMustExist(false);
  SaveDialog = NewObject<TZelWaveSaveDialog>(this);
  SaveDialog->SetFilter("Wave-Files(*.wav)|*.wav");
  OpenDialog = NewObject<TZelWaveOpenDialog>(this);
  OpenDialog->SetTitle("Open Wave File");
  OpenDialog->SetFilter("Wave-Files(*.wav)|*.wav");
}

// False comes back only before the source is opened, for a missing format or a tag other than PCM.
// Every later return is true, even when the user cancels and nothing is written.
bool TfNormalize::NormalizeFile(const std::string& Source) {
  using namespace WaveNormalize;
  TZelWave* src = SrcFile->GetWave();
  src->SetFileName(Source);
  if (!src->GetWaveFormat() || src->GetFormatTag() != WAVE_FORMAT_PCM) return false;
  // Declared ahead of OpenFile so that every way out from here, an exception included, closes and
  // clears the source and takes the hourglass away.
  struct TClose {
    TZelWave* Wave;
    ~TClose() {
      Wave->CloseFile();
      Wave->Clear();
      if (Screen) Screen->SetCursor(crDefault);
    }
  } closeSource{src};
  src->OpenFile();
  if (Screen) Screen->SetCursor(crHourGlass);
  Gauge->SetVisible(true);
  // The gauge repaints itself at once when its percent changes: a repaint per chunk
  // would cost more than the pass.
  auto progress = [this](int P) { Gauge->SetProgress(P); };
  const TPeak peak = FindPeak(src, progress);
  Label2->SetCaption(std::to_string(peak.Value));
  Label2->Repaint();
  const int bits = src->GetBitLength();
  // This test also keeps a magnitude of zero out of the division below.
  if (peak.Magnitude == 0 || peak.Magnitude >= FullScale(bits)) {
    // Nothing to scale: silence has no level to bring up, full scale is there already.
    labdest->SetCaption("");
    if (Screen) Screen->SetCursor(crDefault);
    ShowMessageBox(peak.Magnitude == 0 ? "The wave file is silent: no scaling is done."
                                       : "The wave file is at full scale: no scaling is needed.",
                   "", MB_OK | MB_ICONINFORMATION);
    return true;
  }
  // The cast forces a floating-point division: a full scale of 30000 over a peak of 20000 gives
  // 1.5, not 1. The factor is above 1 here, as peaks at full scale have already returned.
  const long double factor = (long double)FullScale(bits) / peak.Magnitude;
  LabGain->SetCaption(GainText(factor));
  LabGain->Repaint();
  if (Screen) Screen->SetCursor(crDefault);
  TZelWaveSaveDialog* dialog = TargetDialog();
  const std::string sharedTitle = dialog->GetTitle();
  dialog->SetTitle("Save Normalized File as");
  const bool chosen = dialog->Execute();
  // The recording and the converter open the main window's dialog under its own title.
  if (dialog != SaveDialog) dialog->SetTitle(sharedTitle);
  if (!chosen) return true;
  const std::string target = dialog->GetFileName();
  labdest->SetCaption(ExtractFileName(target));
  // Checked before the target is touched, because WriteScaled still takes its samples from the
  // open source.
  if (SameFile(target, Source)) {
    ShowMessageBox("The normalized file cannot replace its own source.", "", MB_OK | MB_ICONERROR);
    labdest->SetCaption("");
    return true;
  }
  if (Screen) Screen->SetCursor(crHourGlass);
  Gauge->SetCaption("Normalize...");
  WriteScaled(src, DstFile->GetWave(), target, factor, progress);
  return true;
}

// Cancelling leaves the labels of the previous run standing.
void TfNormalize::btnFileClick(TObject*) {
  TZelWaveOpenDialog* dialog = SourceDialog();
  if (!dialog->Execute()) return;
  labSource->SetCaption(ExtractFileName(dialog->GetFileName()));
  NormalizeFile(dialog->GetFileName());
}

// Looked up at each use instead of being stored, so the choice follows whether the main window and
// its dialog exist at that moment.
TZelWaveOpenDialog* TfNormalize::SourceDialog() const {
  return FrmMain && FrmMain->OpenMp3 ? FrmMain->OpenMp3 : OpenDialog;
}

TZelWaveSaveDialog* TfNormalize::TargetDialog() const {
  return FrmMain && FrmMain->recWavDlg ? FrmMain->recWavDlg : SaveDialog;
}

IMPLEMENT_CLASS(TfNormalize, TForm)

void RegisterUNormalize() { RegisterClass<TfNormalize>(); }
