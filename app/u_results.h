// The results of the decoded files: one entry per scan, saved to a text file on demand.
#pragma once

#include "classlib/Forms.h"

class TMemo;
class TButton;
class TRadioGroup;
class TCheckBox;
class TSaveDialog;

class Tf_result : public TForm {
  DECLARE_CLASS(Tf_result, TForm)
  explicit Tf_result(TComponent* AOwner);

  void SaveClick(TObject* Sender);

  TMemo* mem_result = nullptr;
  TButton *btnClose = nullptr, *btnSave = nullptr;
  // 0: "Save with Date and Filename", 1: "Save only the result".
  TRadioGroup* rg_text = nullptr;
  TCheckBox* cb_clip = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
};

extern Tf_result* f_result;

void RegisterU_results();
