#include "app/uCovert.h"

#include <windows.h>

#include <algorithm>

#include "app/uMain.h"
#include "app/uSplit.h"
#include "classlib/Application.h"
#include "classlib/Arith.h"
#include "classlib/Dialogs.h"
#include "classlib/StdCtrls.h"
#include "classlib/SysUtils.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelGauge.h"
#include "engine/ZelAudio.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWave.h"
#include "engine/ZelWaveIO.h"

TfConvert* fConvert = nullptr;

namespace {

// The worker's progress, handed to the window's thread.
constexpr UINT WM_CONVERT_PROGRESS = WM_APP + 1;

// Whether the closed wave file Name holds Bytes of data.
bool HoldsData(const std::string& Name, int64_t Bytes) {
  TZelWaveIOBlock* block = nullptr;
  if (OpenWaveFileInfo(block, Name.c_str(), WaveFormType, wioFile) != wioOK) return false;
  const bool whole = block->DataBytes == Bytes;
  FreeWaveFileInfo(block);
  return whole;
}

}  // namespace

TfConvert::TfConvert(TComponent* AOwner) : TForm(AOwner) {
  RegisterMethod<TNotifyEvent>("btnConvertClick", [this](TObject* S) { btnConvertClick(S); });
  RegisterMethod<TNotifyEvent>("Button2Click", [this](TObject*) { Close(); });
  RegisterMethod<TNotifyEvent>("TriggerStart", [this](TObject* S) { TriggerStart(S); });
  RegisterMethod<TNotifyEvent>("TriggerStop", [this](TObject* S) { TriggerStop(S); });
  // On the trigger's thread: the gauge itself is set on the window's.
  RegisterMethod<TZelBufferEvent>("TriggerBufferReady", [this](TObject*, PWaveHdr Header) {
    FBytes += Header->dwBytesRecorded;
    // A broken file may have no length.
    const int32_t length = AudioFile->GetLength();
    const int32_t percent =
        length > 0 ? int32_t(std::clamp<int64_t>(Round((long double)AudioFile->GetPosition() * 100 / length), 0, 100))
                   : 0;
    FPercent = percent;
    if (HWND window = FProgressWindow) PostMessageA(window, WM_CONVERT_PROGRESS, 0, 0);
  });
}

TfConvert::~TfConvert() {
  if (fConvert == this) fConvert = nullptr;
}

void TfConvert::BeforeDestruction() {
  Abandon();
  inherited::BeforeDestruction();
}

void TfConvert::Loaded() {
  inherited::Loaded();
  Gauge = dynamic_cast<TZelGauge*>(FindComponent("Gauge"));
  labSource = dynamic_cast<TLabel*>(FindComponent("labSource"));
  labDec = dynamic_cast<TLabel*>(FindComponent("labDec"));
  btnConvert = dynamic_cast<TButton*>(FindComponent("btnConvert"));
  Button2 = dynamic_cast<TButton*>(FindComponent("Button2"));
  AudioFile = dynamic_cast<TZelAudioFile*>(FindComponent("AudioFile"));
  Trigger = dynamic_cast<TZelTrigger*>(FindComponent("Trigger"));
  WaveFile = dynamic_cast<TZelWaveFile*>(FindComponent("WaveFile"));
  // A failed step is shown by the trigger and closes it; the result is then no file.
  Trigger->OnError = [this](TObject*) { FFailed = true; };
  // The chain is closed and the sink's file finished: the end of every run.
  Trigger->OnClose = [this](TObject*) { Finish(!FAbandoned && !FFailed); };
}

void TfConvert::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_CONVERT_PROGRESS) {
    // A message that comes after the run's end is not shown.
    if (FTargets) Gauge->SetProgress(FPercent);
    return;
  }
  inherited::Dispatch(Message);
}

void TfConvert::btnConvertClick(TObject*) {
  if (!FrmMain || !FrmMain->OpenDialog1 || !FrmMain->recWavDlg) return;
  TOpenDialog* load = FrmMain->OpenDialog1;
  load->SetFilter("Mp3 files |*.mp3");
  load->SetDefaultExt("mp3");
  load->SetTitle("Load Mp3 file");
  if (!load->Execute()) return;
  AudioFile->SetFileName(load->GetFileName());
  labSource->SetCaption(ExtractFileName(AudioFile->GetFileName()));
  if (FrmMain->recWavDlg->Execute()) Convert(AudioFile->GetFileName(), FrmMain->recWavDlg->GetFileName());
}

void TfConvert::Convert(const std::string& Mp3File, const std::string& WaveFileName) {
  if (Converting()) return;
  AudioFile->SetFileName(Mp3File);
  labSource->SetCaption(ExtractFileName(AudioFile->GetFileName()));
  const std::string source = AudioFile->GetFileName();
  if (source.empty()) return;
  // The sink would delete the source before reading it.
  if (SameFileName(WaveFileName, source)) {
    Application->MessageBox("The wave file cannot take the place of the Mp3 file it is made from!",
                            Application->GetTitle(), MB_OK | MB_ICONERROR);
    return;
  }
  // The sink writes a temporary file beside the target, which takes the target's place
  // only at a normal end. The sink makes the file itself: it needs the name free.
  auto targets = std::make_unique<TToolTargets>();
  const std::string temporary = targets->Add(WaveFileName);
  DeleteFileA(temporary.c_str());
  WaveFile->GetWave()->SetFileName(temporary);
  labDec->SetCaption(ExtractFileName(WaveFileName));
  FTarget = ExpandFileName(WaveFileName);
  FTargets = std::move(targets);
  FBytes = 0;
  FPercent = 0;
  FFailed = false;
  FAbandoned = false;
  FProgressWindow = HandleAllocated() ? GetHandle() : nullptr;
  try {
    // The same file chosen again stays open where the last run left it: at its end.
    AudioFile->SetPosition(0);
    Trigger->Start();
  } catch (...) {
    FFailed = true;
    Finish(false);
    throw;
  }
}

void TfConvert::TriggerStart(TObject*) { btnConvert->SetEnabled(false); }

void TfConvert::TriggerStop(TObject*) {
  // A sink whose write failed has closed itself: what it holds is not the whole sound.
  if (FTargets && !WaveFile->IsFileOpened()) {
    FFailed = true;
    if (!FAbandoned)
      Application->MessageBox("Unable to write wave file " + FTarget + ": the disk may be full",
                              Application->GetTitle(), MB_OK | MB_ICONERROR);
  }
  // Closing finishes the sink's file; the run ends in the trigger's close event.
  Trigger->Close();
}

void TfConvert::Finish(bool Keep) {
  if (!FTargets) return;
  std::unique_ptr<TToolTargets> targets = std::move(FTargets);
  FProgressWindow = nullptr;
  const std::string temporary = WaveFile->GetWave()->GetFileName();
  if (Keep && !HoldsData(temporary, FBytes)) {
    Keep = false;
    Application->MessageBox("Unable to write wave file " + FTarget + ": the disk may be full", Application->GetTitle(),
                            MB_OK | MB_ICONERROR);
  }
  WaveFile->GetWave()->Clear();
  if (btnConvert) btnConvert->SetEnabled(true);
  if (Gauge) Gauge->SetProgress(0);
  if (!Keep) return;  // the temporary file goes with the targets
  // The close event swallows what escapes it: the failure is shown here.
  try {
    targets->Commit();
  } catch (...) {
    Application->HandleException(this);
  }
}

void TfConvert::Abandon() {
  if (!FTargets || !Trigger) return;
  FAbandoned = true;
  Trigger->Close();
  // A close asked for while a step works completes when that step ends.
  const DWORD until = GetTickCount() + 5000;
  while (FTargets && !(Trigger->GetState() & tsClosed) && int(until - GetTickCount()) > 0) {
    Application->ProcessMessages();
    Sleep(1);
  }
  Finish(false);
}

IMPLEMENT_CLASS(TfConvert, TForm)

void RegisterUCovert() { RegisterClass<TfConvert>(); }
