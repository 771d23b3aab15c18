/*
 * Builds the frequencies window in code and moves its state between the edits, the registry and
 * whoever asks through Frequency. Showing the window runs LoadStored and closing it runs
 * FormClose, which read and write the same value names. The radio group decides which frequencies
 * count: item 1 leaves the edits to the user, while another choice puts the decoder's standard
 * values back.
 */
#include "app/uDtmf.h"

#include <string>

#include "app/uDtmfDecoder.h"
#include "app/uMain.h"
#include "classlib/ExtCtrls.h"
#include "classlib/StdCtrls.h"
#include "classlib/Variant.h"
#include "controls/ZelEdit.h"
#include "controls/ZelLEDS.h"
#include "engine/ZelUtils.h"

TfDtmf* fDtmf = nullptr;

namespace {

int32_t ReadFrequencyKey(const std::string& Name, int32_t Default) {
  Variant v;
  ReadVariantFromRegistry(HKEY_CURRENT_USER, FrequencyRegistryKey, Name, v, Variant(Default));
  return v.AsInteger();
}
void WriteFrequencyKey(const std::string& Name, int32_t Value) {
  SaveVariantToRegistry(HKEY_CURRENT_USER, FrequencyRegistryKey, Name, Variant(Value));
}

}  // namespace

TfDtmf::TfDtmf(TComponent* AOwner) : TForm(AOwner, NewTag{}) {
  SetCaption("Frequencies settings");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(380, 260);
  // The keypad: columns left to right, rows top to bottom.
  static const char* const keys[4][4] = {
      {"1", "2", "3", "A"}, {"4", "5", "6", "B"}, {"7", "8", "9", "C"}, {"*", "0", "#", "D"}};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      TLabel* key = NewObject<TLabel>(this);
      key->SetParent(this);
      key->SetBounds(80 + col * 50, 40 + row * 30, 20, 16);
      key->SetCaption(keys[row][col]);
    }
  for (int i = 0; i < 8; ++i) {
    N[i] = NewObject<TZelNumberEdit>(this);
    N[i]->SetName("n" + std::to_string(i + 1));
    N[i]->SetParent(this);
    // The first four edits stand in a row above the keypad's columns, the last four in a column
    // left of its rows: N[5] lands at x 10, y 36 + 1 * 30 = 66.
    if (i < 4)
      N[i]->SetBounds(70 + i * 50, 10, 46, 21);
    else
      N[i]->SetBounds(10, 36 + (i - 4) * 30, 50, 21);
    N[i]->SetMinValue(0);
    N[i]->SetMaxValue(22000);
    N[i]->SetValue(TDtmfDecoder::StandardFrequencies[i]);
    N[i]->SetEnabled(false);
  }
  rgCustom = NewObject<TRadioGroup>(this);
  rgCustom->SetParent(this);
  rgCustom->SetBounds(10, 165, 160, 60);
  rgCustom->GetItems()->Add("DTMF Signals");
  rgCustom->GetItems()->Add("Custom");
  rgCustom->SetItemIndex(0);
  rgCustom->OnClick = [this](TObject* S) { rgCustomClick(S); };
  TLabel* factor = NewObject<TLabel>(this);
  factor->SetParent(this);
  factor->SetBounds(180, 165, 190, 16);
  factor->SetCaption("Increment or decrement Freq. Factor");
  spFact = NewObject<TZelLEDSpin>(this);
  spFact->SetParent(this);
  spFact->SetBounds(180, 185, 110, 30);
  spFact->SetMinValue(-1633);
  spFact->SetMaxValue(1633);
  spFact->SetIncrement(1);
  spFact->SetValue(0);
  spFact->OnChange = [this](TObject* S) { spFactChange(S); };
  btnClose = NewObject<TButton>(this);
  btnClose->SetParent(this);
  btnClose->SetBounds(280, 228, 90, 26);
  btnClose->SetCaption("Close");
  btnClose->OnClick = [this](TObject*) { Close(); };
  OnShow = [this](TObject*) { LoadStored(); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
}

void TfDtmf::LoadStored() {
  rgCustom->SetItemIndex(ReadFrequencyKey("Custom", rgCustom->GetItemIndex()));
  spFact->SetValue(ReadFrequencyKey("Factor", spFact->GetValue()));
  if (rgCustom->GetItemIndex() != 1) {
    for (int i = 0; i < 8; ++i) N[i]->SetValue(TDtmfDecoder::StandardFrequencies[i]);
  } else {
    // These come last, so stored values replace what the edits held before; a value that is not
    // stored leaves its edit as it is.
    for (int i = 0; i < 8; ++i) N[i]->SetValue(ReadFrequencyKey("N" + std::to_string(i + 1), N[i]->GetValue()));
  }
}

void TfDtmf::rgCustomClick(TObject*) {
  const bool custom = rgCustom->GetItemIndex() == 1;
  for (int i = 0; i < 8; ++i) {
    N[i]->SetEnabled(custom);
    if (!custom) N[i]->SetValue(TDtmfDecoder::StandardFrequencies[i]);
  }
}

void TfDtmf::spFactChange(TObject*) {
  rgCustom->SetItemIndex(1);
  // The factor is added to the standard frequencies, not to the present ones, so steps do not pile
  // up: 10 gives 1219 for N[0], and 11 then gives 1220. Typed values are overwritten.
  for (int i = 0; i < 8; ++i) N[i]->SetValue(TDtmfDecoder::StandardFrequencies[i] + spFact->GetValue());
}

void TfDtmf::FormClose(TObject*, TCloseAction&) {
  WriteFrequencyKey("Custom", rgCustom->GetItemIndex());
  WriteFrequencyKey("Factor", spFact->GetValue());
  // The eight values are written for the custom choice only, so a stored custom set survives while
  // the standard one is in use.
  if (rgCustom->GetItemIndex() == 1)
    for (int i = 0; i < 8; ++i) WriteFrequencyKey("N" + std::to_string(i + 1), N[i]->GetValue());
}

// Index runs from 0 to 7 and is not checked.
int32_t TfDtmf::Frequency(int Index) const { return N[Index]->GetValue(); }

IMPLEMENT_CLASS(TfDtmf, TForm)

void RegisterUDtmf() { RegisterClass<TfDtmf>(); }
