// The colour button: a swatch of Value with a drop-down arrow; its popup offers 20
// colours, the current colour and a button that opens the system colour dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Dialogs.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"
#include "controls/ZelButton.h"

// Posted to the colour button to open the colour dialog.
constexpr UINT CM_CUSTOMCOLOR = 0x8001;

class TZelCustomColorButton;

// The popup's push button: Escape goes to the popup.
class TZelCustomButton : public TButton {
  DECLARE_CLASS(TZelCustomButton, TButton)
  using TButton::TButton;

 protected:
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void Dispatch(TMessage& Message) override;
};

// The drop-down face over the whole colour button: swatch, separator, arrow.
class TZelColorSpeedButton : public TZelSpeedButton {
  DECLARE_CLASS(TZelColorSpeedButton, TZelSpeedButton)
  using TZelSpeedButton::TZelSpeedButton;

 protected:
  void Paint() override;
};

class TZelColorPopUp : public TZelCustomControl {
  DECLARE_CLASS(TZelColorPopUp, TZelCustomControl)
  explicit TZelColorPopUp(TComponent* AOwner);
  ~TZelColorPopUp() override;

  static constexpr int CellSize = 18;
  static constexpr int ClientWidthPx = 78, ClientHeightPx = 119;

  bool GetActive() const { return FActive; }
  // 0 .. 19 a grid cell; -1 the current-colour cell or none.
  int32_t GetSelection() const { return FSelection; }
  bool GetShowCurrent() const { return FShowCurrent; }
  TColor GetColor(int Index) const { return FColors[Index]; }
  TZelCustomButton* GetCustomButton() const { return FCustomButton; }
  // The grid cell at a client point, -2 for the current-colour cell, -1 for none.
  int CellAt(int X, int Y) const;
  // The grid colour equal (as RGB) to Color, or -1.
  int IndexOfColor(TColor Color) const;

  void Popup();
  void CloseUp(bool Accept);
  // The focus went from the popup or its button to Window.
  void FocusLeft(HWND Window);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void Select(int Cell);
  void CustomClick(TObject* Sender);
  void CustomExit(TObject* Sender);
  void DrawCell(TCanvas* Canvas, const TRect& Cell, TColor Color, bool Selected);
  TZelCustomColorButton* ColorButton() const;

  bool FActive = false;
  int32_t FSelection = -1;
  TColor FColors[20] = {};
  bool FShowCurrent = false;
  TZelCustomButton* FCustomButton = nullptr;
  TTaskWindowList FDisabledWindows;
};

class TZelCustomColorButton : public TZelCustomControl {
  DECLARE_CLASS(TZelCustomColorButton, TZelCustomControl)
  explicit TZelCustomColorButton(TComponent* AOwner);
  ~TZelCustomColorButton() override;
  void BeforeDestruction() override;

  TColor GetValue() const { return FValue; }
  void SetValue(TColor Value);
  TColor GetFocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor Value);
  const std::string& GetButtonCaption() const { return FButtonCaption; }
  // Empty gives "&Other...".
  void SetButtonCaption(const std::string& Value);
  bool GetShowCurrent() const { return FShowCurrent; }
  void SetShowCurrent(bool Value) { FShowCurrent = Value; }
  TBitmap* GetGlyph() const { return FButton->GetGlyph(); }
  // An empty glyph loads the drop-down arrow.
  void SetGlyph(TBitmap* Value);
  int GetNumGlyphs() const { return FButton->GetNumGlyphs(); }
  void SetNumGlyphs(int Value) { FButton->SetNumGlyphs(Value); }
  TStrings* GetCustomColors() const { return FColorDialog->GetCustomColors(); }
  void SetCustomColors(TStrings* Value) { FColorDialog->SetCustomColors(Value); }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  TZelColorSpeedButton* GetDropDownButton() const { return FButton; }
  TZelColorPopUp* GetPopup() const { return FPopup; }
  TColorDialog* GetColorDialog() const { return FColorDialog; }
  void DropDown();

  TNotifyEvent OnChange;

 protected:
  void Dispatch(TMessage& Message) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  virtual void Change();

  TZelColorSpeedButton* FButton = nullptr;
  TColor FValue = clBlack;
  TColor FFocusColor = clBlack;
  TZelColorPopUp* FPopup = nullptr;
  TColorDialog* FColorDialog = nullptr;
  std::string FButtonCaption = "&Other...";
  bool FShowCurrent = false;
};

class TZelColorButton : public TZelCustomColorButton {
  DECLARE_CLASS(TZelColorButton, TZelCustomColorButton)
  using TZelCustomColorButton::TZelCustomColorButton;
  static std::vector<TPropInfo> PublishedProps();
};

// Makes the colour button known to stored forms.
void RegisterZelClrBtn();
