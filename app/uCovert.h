// Decoding an MP3 file into a wave file: the audio file is pumped through a trigger into
// a wave file sink, with a gauge of the progress.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "classlib/Forms.h"

class TLabel;
class TButton;
class TZelGauge;
class TZelAudioFile;
class TZelTrigger;
class TZelWaveFile;
class TToolTargets;

class TfConvert : public TForm {
  DECLARE_CLASS(TfConvert, TForm)
  explicit TfConvert(TComponent* AOwner);
  ~TfConvert() override;
  // A conversion still running is abandoned while the window is whole.
  void BeforeDestruction() override;

  void btnConvertClick(TObject* Sender);
  // What the button does once the dialogs gave the names: starts the conversion, or
  // refuses a target that names the source.
  void Convert(const std::string& Mp3File, const std::string& WaveFile);
  // Ends a running conversion without a result: the trigger is closed, and the target
  // stays as it was. The main window does this before it closes.
  void Abandon();
  bool Converting() const { return FTargets != nullptr; }

  TZelGauge* Gauge = nullptr;
  TLabel *labSource = nullptr, *labDec = nullptr;
  TButton *btnConvert = nullptr, *Button2 = nullptr;
  TZelAudioFile* AudioFile = nullptr;
  TZelTrigger* Trigger = nullptr;
  TZelWaveFile* WaveFile = nullptr;

 protected:
  void Loaded() override;
  void Dispatch(TMessage& Message) override;

 private:
  void TriggerStart(TObject* Sender);
  void TriggerStop(TObject* Sender);
  // Ends the run on the main thread: the target takes the finished file when Keep.
  void Finish(bool Keep);

  std::unique_ptr<TToolTargets> FTargets;
  std::string FTarget;
  std::atomic<HWND> FProgressWindow{nullptr};
  std::atomic<int32_t> FPercent{0};
  std::atomic<int64_t> FBytes{0};
  std::atomic<bool> FFailed{false};
  bool FAbandoned = false;
};

extern TfConvert* fConvert;

void RegisterUCovert();
