// Swapping the channels of a 16-bit stereo wave file into a copy "_Swap" beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "classlib/Forms.h"

class TLabel;
class TButton;
class TZelWaveFile;

class TfSwap : public TForm {
  DECLARE_CLASS(TfSwap, TForm)
  explicit TfSwap(TComponent* AOwner);

  // Uses the split window's open dialog.
  void Button1Click(TObject* Sender);
  // What the button does once the open dialog gave FileName.
  void SwapFile(const std::string& FileName);

  TLabel *labSource = nullptr, *labdest = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr;
  TZelWaveFile *SrcFile = nullptr, *DstFile = nullptr;

  // Answers whether FileName's disk has room for Bytes more before each write. Tests
  // stand for a full disk with their own.
  std::function<bool(const std::string& FileName, int32_t Bytes)> DiskSpaceCheck;

 protected:
  void Loaded() override;
};

extern TfSwap* fSwap;

void RegisterUSwap();
