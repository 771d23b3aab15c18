// The standard controls: the label the parent paints, and the system's button, edit,
// combo box and list box windows under controls of their own window classes (a
// TButton's window is of class "TButton", made from BUTTON). State changes reach the
// window as sent messages and its notifications come back reflected (CN_COMMAND ...),
// all through WindowProc, so whoever replaces it sees them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Controls.h"
#include "Lists.h"

// ------------------------------------------------------------------------- label

class TCustomLabel : public TGraphicControl {
  DECLARE_CLASS(TCustomLabel, TGraphicControl)
  explicit TCustomLabel(TComponent* AOwner);

  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // The label takes the size of its text (its width stays with WordWrap).
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // Transparent: the parent shows between the letters.
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // "&x" underlines x and "&&" shows "&"; off, every '&' shows as it is.
  bool GetShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);

  static std::vector<TPropInfo> LabelProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void Paint() override;
  void Loaded() override;
  void Dispatch(TMessage& Message) override;
  // Draws the caption into Rect with the DrawText flags (DT_CALCRECT measures).
  void DoDrawText(TRect& Rect, UINT Flags);
  virtual void AdjustBounds();

 private:
  void DrawCaption(TCanvas* Canvas, TRect& Rect, UINT Flags);
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FShowAccelChar = true;
};

class TLabel : public TCustomLabel {
  DECLARE_CLASS(TLabel, TCustomLabel)
  using TCustomLabel::TCustomLabel;
  static std::vector<TPropInfo> PublishedProps();
};

// ------------------------------------------------------------------------- buttons

// The base of the BUTTON controls. While clicks are disabled, state setters change the
// state without a click.
class TButtonControl : public TWinControl {
  DECLARE_CLASS(TButtonControl, TWinControl)
  explicit TButtonControl(TComponent* AOwner);

 protected:
  bool ClicksDisabled() const;
  void DisableClicks() { ++FClicksDisabled; }
  void EnableClicks() { --FClicksDisabled; }
  void Dispatch(TMessage& Message) override;

 private:
  int FClicksDisabled = 0;
  friend class TCustomRadioGroup;
};

class TButton : public TButtonControl {
  DECLARE_CLASS(TButton, TButtonControl)
  explicit TButton(TComponent* AOwner);

  // The button that Enter clicks while no other button has the focus.
  bool GetDefault() const { return FDefault; }
  void SetDefault(bool Value);
  // The button that Escape clicks.
  bool GetCancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  // What a click sets the form's ModalResult to (mrNone: nothing).
  int GetModalResult() const { return FModalResult; }
  void SetModalResult(int Value) { FModalResult = Value; }

  void Click() override;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  void CMDialogKey(TMessage& Message) override;
  void CMDialogChar(TMessage& Message) override;
  void CMFocusChanged(TMessage& Message) override;

 private:
  void SetButtonStyle(bool ADefault);
  bool FDefault = false;
  bool FCancel = false;
  bool FActive = false;  // drawn as the default button
  int FModalResult = 0;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
  DECLARE_CLASS(TCustomCheckBox, TButtonControl)
  explicit TCustomCheckBox(TComponent* AOwner);

  // A change clicks (OnClick), except while the form is read.
  TCheckBoxState GetState() const { return FState; }
  void SetState(TCheckBoxState Value);
  bool GetChecked() const { return FState == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  // Whether a click passes through the grayed state.
  bool GetAllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
  // Where the text is: taRightJustify puts it right of the box.
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // What a user's click does: the next state.
  virtual void Toggle();

  static std::vector<TPropInfo> CheckBoxProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;
  void CMDialogChar(TMessage& Message) override;

 private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
  DECLARE_CLASS(TCheckBox, TCustomCheckBox)
  using TCustomCheckBox::TCustomCheckBox;
  static std::vector<TPropInfo> PublishedProps();
};

class TRadioButton : public TButtonControl {
  DECLARE_CLASS(TRadioButton, TButtonControl)
  explicit TRadioButton(TComponent* AOwner);

  // Checking unchecks the radio buttons beside it and clicks; unchecking does not click.
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;
  void CMDialogChar(TMessage& Message) override;

 private:
  void TurnSiblingsOff();
  bool FChecked = false;
  TAlignment FAlignment = taRightJustify;
};

// ------------------------------------------------------------------------- group box

// A container with an etched frame and its caption in the top edge, painted by the
// library: a BUTTON group box would answer HTTRANSPARENT and let no click reach a
// label inside it.
class TCustomGroupBox : public TCustomControl {
  DECLARE_CLASS(TCustomGroupBox, TCustomControl)
  explicit TCustomGroupBox(TComponent* AOwner);

 protected:
  void AdjustClientRect(TRect& Rect) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void CMDialogChar(TMessage& Message) override;
};

class TGroupBox : public TCustomGroupBox {
  DECLARE_CLASS(TGroupBox, TCustomGroupBox)
  using TCustomGroupBox::TCustomGroupBox;
  static std::vector<TPropInfo> PublishedProps();
};

// ------------------------------------------------------------------------- edits

class TCustomEdit : public TWinControl {
  DECLARE_CLASS(TCustomEdit, TWinControl)
  explicit TCustomEdit(TComponent* AOwner);

  // At most this many characters are typed (0: no limit).
  int GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // Entering the edit by the keyboard selects its text.
  bool GetAutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool GetModified();
  void SetModified(bool Value);

  int GetSelStart();
  void SetSelStart(int Value);
  int GetSelLength();
  void SetSelLength(int Value);
  std::string GetSelText();
  void SetSelText(const std::string& Value);
  // These work on a hidden edit too (its window is made for them).
  void SelectAll();
  void ClearSelection() { SetSelText(""); }
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Clear() { SetText(""); }

  TNotifyEvent OnChange;

  static std::vector<TPropInfo> EditProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;
  void CMEnter(TMessage& Message) override;
  virtual void Change();

 private:
  int FMaxLength = 0;
  bool FReadOnly = false;
  bool FAutoSelect = true;
  TBorderStyle FBorderStyle = bsSingle;
};

class TEdit : public TCustomEdit {
  DECLARE_CLASS(TEdit, TCustomEdit)
  using TCustomEdit::TCustomEdit;
  static std::vector<TPropInfo> PublishedProps();
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TCustomMemo : public TCustomEdit {
  DECLARE_CLASS(TCustomMemo, TCustomEdit)
  explicit TCustomMemo(TComponent* AOwner);
  ~TCustomMemo() override;

  // The typed lines: the text split at its line breaks, whatever the window's wrapping
  // shows on the screen.
  TStrings* GetLines() const { return FLines; }
  void SetLines(TStrings* Value) { FLines->Assign(Value); }
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool GetWantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  bool GetWantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }

  static std::vector<TPropInfo> MemoProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;

 private:
  TStrings* FLines;
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
  bool FWantTabs = false;
  bool FWantReturns = true;
};

class TMemo : public TCustomMemo {
  DECLARE_CLASS(TMemo, TCustomMemo)
  using TCustomMemo::TCustomMemo;
  static std::vector<TPropInfo> PublishedProps();
};

// ------------------------------------------------------------------------- lists

// The items of a combo box or list box: the window's own list while it has a window,
// kept here while it has none.
class TWinListStrings;

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TCustomComboBox : public TWinControl {
  DECLARE_CLASS(TCustomComboBox, TWinControl)
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;

  TComboBoxStyle GetStyle() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  TStrings* GetItems() const;
  void SetItems(TStrings* Value);
  // Setting selects without OnChange; outside the items: none (-1). A value read from a
  // stored form applies once the items are there.
  int GetItemIndex();
  void SetItemIndex(int Value);
  int GetDropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value);
  bool GetDroppedDown();
  void SetDroppedDown(bool Value);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  // A user's choice or typing.
  TNotifyEvent OnChange;

  static std::vector<TPropInfo> ComboProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Loaded() override;
  void Dispatch(TMessage& Message) override;
  virtual void Change();

 private:
  void ApplyDropDownHeight();
  TWinListStrings* FItems;
  TComboBoxStyle FStyle = csDropDown;
  int FItemIndex = -1;  // while there is no window
  int FDropDownCount = 8;
};

class TComboBox : public TCustomComboBox {
  DECLARE_CLASS(TComboBox, TCustomComboBox)
  using TCustomComboBox::TCustomComboBox;
  static std::vector<TPropInfo> PublishedProps();
};

class TCustomListBox : public TWinControl {
  DECLARE_CLASS(TCustomListBox, TWinControl)
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;

  TStrings* GetItems() const;
  void SetItems(TStrings* Value);
  // The selected item; with MultiSelect the one with the focus rectangle. Setting
  // fires nothing; outside the items: none (-1).
  int GetItemIndex();
  void SetItemIndex(int Value);
  bool GetMultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool GetSelected(int Index);
  void SetSelected(int Index, bool Value);
  int GetSelCount();
  void Clear();

  static std::vector<TPropInfo> ListBoxProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Loaded() override;
  void Dispatch(TMessage& Message) override;

 private:
  void CheckIndex(int Index) const;
  TWinListStrings* FItems;
  int FItemIndex = -1;  // while there is no window
  std::vector<bool> FSavedSelection;
  bool FMultiSelect = false;
  bool FSorted = false;
  TBorderStyle FBorderStyle = bsSingle;
};

class TListBox : public TCustomListBox {
  DECLARE_CLASS(TListBox, TCustomListBox)
  using TCustomListBox::TCustomListBox;
  static std::vector<TPropInfo> PublishedProps();
};

// Registers the standard controls for stored forms.
void RegisterStdCtrlsClasses();
