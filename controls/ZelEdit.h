// The number edit: the class library's edit narrowed to whole numbers between
// MinValue and MaxValue, refusing other keys with a beep and clamping on leaving.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlib/StdCtrls.h"

// The beep of a refused key; tests replace it (an empty handler restores MessageBeep).
using TBeepHandler = std::function<void(UINT Type)>;
TBeepHandler SetBeepHandler(TBeepHandler Handler);
void Beep(UINT Type);

// The text as a whole number: decimal with an optional sign, or "$" and hexadecimal;
// beyond 32 bits it saturates. False when the text is not a number.
bool TextToValue(const std::string& Text, int32_t& Value);

class TZelNumberEdit : public TCustomEdit {
  DECLARE_CLASS(TZelNumberEdit, TCustomEdit)
  explicit TZelNumberEdit(TComponent* AOwner);

  int32_t GetMinValue() const { return FMinValue; }
  void SetMinValue(int32_t Value) { FMinValue = Value; }
  int32_t GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t Value) { FMaxValue = Value; }
  // The text's number; MinValue when it is none.
  int32_t GetValue() const;
  // Clamped to MinValue .. MaxValue unless the two are equal.
  void SetValue(int32_t Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

  virtual bool CharAllowed(char Key);

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  void KeyPress(char& Key) override;
  void CMEnter(TMessage& Message) override;
  void CMExit(TMessage& Message) override;

  int32_t FMinValue = 0;
  int32_t FMaxValue = 1000;
  TAlignment FAlignment = taLeftJustify;
};

// Makes the number edit known to stored forms.
void RegisterZelEdit();
