// Converting and normalising a wave file for the DTMF scan: a 16-bit stereo 44100 Hz
// copy ("_acm") and a copy of that scaled to full scale ("_norm"), with their progress
// on two gauges. Also the derived file names the wave tools write beside a source, and
// the normalisation both this window and the normalise window use.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "classlib/Forms.h"

class TButton;
class TLabel;
class TZelGauge;
class TZelWave;
class TZelWaveFile;
class TZelWaveOpenDialog;

// The source's path without its own extension, then Suffix, then that extension:
// "c:\a.wav\take.wav" with "_acm" gives "c:\a.wav\take_acm.wav", "take" gives
// "take_acm".
std::string DerivedFileName(const std::string& Source, const std::string& Suffix);

// Scaling a PCM wave to full scale (32767 for 16 bits, 127 for 8 bits around 128).
namespace WaveNormalize {

struct TPeak {
  // The stored value of the sample of greatest magnitude (16 bits signed, 8 bits the
  // unsigned byte); the first of equal magnitudes, channel by channel per chunk.
  int32_t Value = 0;
  int32_t Magnitude = 0;
};

// Percent of the data done.
using TProgress = std::function<void(int Percent)>;

// The peak pass over the open source, from its start, in 4096-byte chunks.
TPeak FindPeak(TZelWave* Source, const TProgress& Progress);
int32_t FullScale(int BitLength);
// One sample scaled: rounded half to even and clamped.
int32_t ScaleSample(int32_t Stored, int BitLength, long double Factor);
// Scales the source from its start into a new file Target of the source's format. The
// data goes to a temporary file beside the target that takes the target's place only
// once whole: a failure leaves any old target as it was and no file behind.
void WriteScaled(TZelWave* Source, TZelWave* Target, const std::string& TargetName, long double Factor,
                 const TProgress& Progress);
// "%7.4f db".
std::string GainText(long double Factor);
// The same file, by full names without regard to case.
bool SameFile(const std::string& A, const std::string& B);

}  // namespace WaveNormalize

class TfCon : public TForm {
  DECLARE_CLASS(TfCon, TForm)
  explicit TfCon(TComponent* AOwner);

  // The converted copy's name, or '' for a source that is not PCM.
  std::string ConvertFile(const std::string& Source);
  // The name of the file to scan: the normalised copy, the source itself when it needs
  // no scaling (already at full scale, or silent), '' when it is not PCM.
  std::string NormalizeFile(const std::string& Source);
  void ConvertProgress(TObject* Sender, int32_t Done, int32_t Total, bool& Cancel);
  void Button1Click(TObject* Sender);

  TZelGauge *Gauge1 = nullptr, *Gauge = nullptr;
  TLabel *Label2 = nullptr, *LabGain = nullptr, *labdest = nullptr;
  TButton *Button1 = nullptr, *btnDone = nullptr;
  TZelWaveOpenDialog* OpenDialog = nullptr;
  TZelWaveFile *WaveFile = nullptr, *SrcFile = nullptr, *DstFile = nullptr;
};

extern TfCon* fCon;

void RegisterUCon();
