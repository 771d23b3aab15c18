/*
 * Writes a copy of a stereo wave with left and right exchanged, using the wave helpers declared in
 * app/uSplit.h. SwapFile reads the source in chunks, swaps the frames in the buffer and writes it
 * to a temporary file, which Commit renames once FinishWave has confirmed its size. On failure
 * both waves are let go before the temporary file is deleted.
 */
#include "app/uSwap.h"

#include <windows.h>

#include <utility>

#include "app/uCon.h"
#include "app/uSplit.h"
#include "classlib/Dialogs.h"
#include "classlib/StdCtrls.h"
#include "engine/ZelWave.h"

TfSwap* fSwap = nullptr;

TfSwap::TfSwap(TComponent* AOwner) : TForm(AOwner) {
  RegisterMethod<TNotifyEvent>("Button1Click", [this](TObject* S) { Button1Click(S); });
  RegisterMethod<TNotifyEvent>("Button2Click", [this](TObject*) { Close(); });
  DiskSpaceCheck = CachedDiskSpaceCheck();
}

void TfSwap::Loaded() {
  inherited::Loaded();
  labSource = dynamic_cast<TLabel*>(FindComponent("labSource"));
  labdest = dynamic_cast<TLabel*>(FindComponent("labdest"));
  Button1 = dynamic_cast<TButton*>(FindComponent("Button1"));
  Button2 = dynamic_cast<TButton*>(FindComponent("Button2"));
  SrcFile = dynamic_cast<TZelWaveFile*>(FindComponent("SrcFile"));
  DstFile = dynamic_cast<TZelWaveFile*>(FindComponent("DstFile"));
}

void TfSwap::Button1Click(TObject*) {
  // The dialog belongs to the split window, so nothing happens when that window or its dialog is
  // absent.
  if (fSplit && fSplit->OpenDialog1 && fSplit->OpenDialog1->Execute()) SwapFile(fSplit->OpenDialog1->GetFileName());
}

void TfSwap::SwapFile(const std::string& FileName) {
  TZelWave* source = SrcFile->GetWave();
  source->SetFileName(FileName);
  // Exchanging 16-bit words is a channel swap only for 16-bit stereo PCM.
  if (!CheckSplitSource(source)) return;
  labSource->SetCaption(SizeCaption(source->GetFileName(), source->GetDataSize()));

  const std::string target = DerivedFileName(source->GetFileName(), "_Swap");
  TZelWave* destination = DstFile->GetWave();
  TToolTargets targets;
  THourGlass hourGlass;
  int32_t written = 0;
  try {
    source->OpenFile();
    destination->CreateFile(targets.Add(target), source->GetWaveFormat());
    ReadWaveChunks(source, 16384, [&](char* Data, int32_t Count) {
      // Bytes 0 1 2 3 become 2 3 0 1. One to three bytes past the last whole frame are written
      // unswapped, so the copy is as long as the source. The chunk size must stay a multiple of 4,
      // or a frame would be cut between two chunks.
      for (int32_t i = 0; i + 4 <= Count; i += 4) {
        std::swap(Data[i], Data[i + 2]);
        std::swap(Data[i + 1], Data[i + 3]);
      }
      WriteWaveBytes(destination, Data, Count, DiskSpaceCheck);
      written += Count;
    });
    source->CloseFile();
    FinishWave(destination, written);
    targets.Commit();
  } catch (...) {
    source->CloseFile();
    destination->Clear();
    throw;
  }
  destination->SetFileName(target);
  labdest->SetCaption(SizeCaption(target, written));
}

IMPLEMENT_CLASS(TfSwap, TForm)

void RegisterUSwap() { RegisterClass<TfSwap>(); }
