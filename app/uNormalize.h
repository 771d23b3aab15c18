// Normalising a wave file into a file the user names: the same scaling as the DTMF
// scan's copy, to full scale, with the peak, the gain and the progress shown.
#pragma once

#include <functional>
#include <string>

#include "classlib/Forms.h"

class TButton;
class TLabel;
class TZelGauge;
class TZelWaveFile;
class TZelWaveOpenDialog;
class TZelWaveSaveDialog;

class TfNormalize : public TForm {
  DECLARE_CLASS(TfNormalize, TForm)
  explicit TfNormalize(TComponent* AOwner);

  // True for a PCM source. A silent source, or one already at full scale, is said to
  // need no scaling and nothing is written; so is a target that names the source.
  bool NormalizeFile(const std::string& Source);
  void btnFileClick(TObject* Sender);

  TZelGauge* Gauge = nullptr;
  TLabel *Label2 = nullptr, *LabGain = nullptr, *labSource = nullptr, *labdest = nullptr;
  TButton *btnFile = nullptr, *btnDone = nullptr;
  TZelWaveFile *SrcFile = nullptr, *DstFile = nullptr;
  // The main window's wave dialogs choose source and target; these stand in while
  // there is no main window. The target's dialog is titled "Save Normalized File as".
  TZelWaveSaveDialog* SaveDialog = nullptr;
  TZelWaveOpenDialog* OpenDialog = nullptr;

 private:
  TZelWaveOpenDialog* SourceDialog() const;
  TZelWaveSaveDialog* TargetDialog() const;
};

extern TfNormalize* fNormalize;

void RegisterUNormalize();
