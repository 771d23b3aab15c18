/*
 * Builds a window in code, with a read-only memo over a panel of buttons and options, and saves
 * the memo's text on request. The constructor creates the controls and attaches the handlers
 * directly, without registering names for them. The window's position passes through the registry:
 * OnShow reads it and OnClose writes it back.
 */
#include "app/u_results.h"

#include "app/uMain.h"
#include "classlib/Dialogs.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Lists.h"
#include "classlib/StdCtrls.h"
#include "classlib/Variant.h"
#include "engine/ZelUtils.h"

Tf_result* f_result = nullptr;

Tf_result::Tf_result(TComponent* AOwner) : TForm(AOwner, NewTag{}) {
  SetCaption("Results of decodated files");
  SetClientSize(560, 330);
  TPanel* bottom = NewObject<TPanel>(this);
  bottom->SetParent(this);
  bottom->SetHeight(90);
  bottom->SetAlign(alBottom);
  bottom->SetCaption("");
  mem_result = NewObject<TMemo>(this);
  mem_result->SetParent(this);
  // alClient takes the area that the bottom panel leaves free.
  mem_result->SetAlign(alClient);
  mem_result->SetScrollBars(ssVertical);
  mem_result->SetReadOnly(true);
  btnClose = NewObject<TButton>(this);
  btnClose->SetParent(bottom);
  btnClose->SetBounds(8, 10, 100, 26);
  btnClose->SetCaption("Close");
  btnClose->OnClick = [this](TObject*) { Close(); };
  btnSave = NewObject<TButton>(this);
  btnSave->SetParent(bottom);
  btnSave->SetBounds(8, 50, 100, 26);
  btnSave->SetCaption("Save to Textfile");
  btnSave->OnClick = [this](TObject* S) { SaveClick(S); };
  rg_text = NewObject<TRadioGroup>(this);
  rg_text->SetParent(bottom);
  rg_text->SetBounds(120, 4, 220, 80);
  rg_text->SetCaption("Textfile Options ");
  rg_text->GetItems()->Add("Save with Date and Filename");
  rg_text->GetItems()->Add("Save only the result");
  rg_text->SetItemIndex(0);
  cb_clip = NewObject<TCheckBox>(this);
  cb_clip->SetParent(bottom);
  cb_clip->SetBounds(350, 30, 205, 20);
  cb_clip->SetCaption("Copy the result to Clipboard");
  cb_clip->SetChecked(true);
  SaveDialog1 = NewObject<TSaveDialog>(this);
  SaveDialog1->SetDefaultExt("txt");
  // One bar between the name and the pattern: a doubled one leaves the pattern empty.
  SaveDialog1->SetFilter("Text files (*.txt)|*.txt");
  // Added to the options already set, not put in their place. The dialog asks before an existing
  // file is accepted, so SaveClick can write without asking.
  SaveDialog1->SetOptions(SaveDialog1->GetOptions() + TOpenOptions{ofOverwritePrompt});
  OnShow = [this](TObject*) {
    Variant v;
    // The key and value names must match those in OnClose, or the window would not return to where
    // it was closed.
    ReadVariantFromRegistry(HKEY_CURRENT_USER, MainRegistryKey, "Left", v, Variant(int32_t(0)));
    SetLeft(v.AsInteger());
    ReadVariantFromRegistry(HKEY_CURRENT_USER, MainRegistryKey, "Top", v, Variant(int32_t(0)));
    SetTop(v.AsInteger());
  };
  OnClose = [this](TObject*, TCloseAction&) {
    SaveVariantToRegistry(HKEY_CURRENT_USER, MainRegistryKey, "Left", Variant(int32_t(GetLeft())));
    SaveVariantToRegistry(HKEY_CURRENT_USER, MainRegistryKey, "Top", Variant(int32_t(GetTop())));
  };
}

void Tf_result::SaveClick(TObject*) {
  // A cancelled dialog writes nothing; otherwise the memo's lines are saved as they stand.
  if (SaveDialog1->Execute()) mem_result->GetLines()->SaveToFile(SaveDialog1->GetFileName());
}

IMPLEMENT_CLASS(Tf_result, TForm)

void RegisterU_results() { RegisterClass<Tf_result>(); }
