// The spin button: up, down and an optional middle part that step, repeat and drag an
// integer Value between MinValue and MaxValue; it takes over the arrow keys of an edit
// control given as FocusControl by subclassing the edit's window.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/StdCtrls.h"
#include "classlib/Timer.h"
#include "controls/ZelButton.h"

enum TZelOrientation { orVertical, orHorizontal };
extern const TEnumType ZelOrientationType;

enum TTimerButtonFlag { tbAllowTimer, tbDragging, tbFocused };
using TTimerButtonFlags = TSet<TTimerButtonFlag>;

// Which share of the spin button's focus frame a part draws.
enum TFocusFrameShare { ffNone, ffFirst, ffSecond, ffMiddle };

// A speed button part with a flat or 3-D face and auto-repeat while held: a click after
// 400 ms, then every 50 ms while pressed and holding the mouse.
class TZelTimerSpeedButton : public TZelSpeedButton {
  DECLARE_CLASS(TZelTimerSpeedButton, TZelSpeedButton)

  explicit TZelTimerSpeedButton(TComponent* AOwner);
  ~TZelTimerSpeedButton() override;

  bool GetFace() const { return FFace; }
  void SetFace(bool Value);
  TColor GetFocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor Value);
  uint8_t GetFocusStyle() const { return FFocusStyle; }
  void SetFocusStyle(uint8_t Value) { FFocusStyle = Value; }
  TTimerButtonFlags GetButtonFlags() const { return FButtonFlags; }
  void SetButtonFlags(TTimerButtonFlags Value) { FButtonFlags = Value; }
  // The share of the focus frame this part draws, and whether the frame runs down
  // (vertical) or across.
  void SetFrameShare(TFocusFrameShare Share, bool Vertical);
  bool GetDragging() const { return FDragging; }
  TTimer* GetRepeatTimer() const { return FRepeatTimer; }

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void TimerExpired(TObject* Sender);
  void DrawFocusFrame();

  bool FFace = false;
  TColor FFocusColor = clBlack;
  uint8_t FFocusStyle = 1;
  TTimer* FRepeatTimer = nullptr;  // owned (as a component) while the part is held
  TTimerButtonFlags FButtonFlags;
  TFocusFrameShare FFrameShare = ffNone;
  bool FFrameVertical = true;
};

class TEditHook;

class TZelCustomSpinButton : public TZelCustomControl {
  DECLARE_CLASS(TZelCustomSpinButton, TZelCustomControl)

  explicit TZelCustomSpinButton(TComponent* AOwner);
  ~TZelCustomSpinButton() override;

  int32_t GetValue() const { return FValue; }
  void SetValue(int32_t Value);
  int32_t GetMinValue() const { return FMinValue; }
  void SetMinValue(int32_t Value);
  int32_t GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t Value);
  int32_t GetIncrement() const { return FIncrement; }
  void SetIncrement(int32_t Value) { FIncrement = Value; }
  TBitmap* GetUpGlyph() const { return FUpButton->GetGlyph(); }
  // nullptr loads the default arrows of the orientation.
  void SetUpGlyph(TBitmap* Value);
  TBitmap* GetDownGlyph() const { return FDownButton->GetGlyph(); }
  void SetDownGlyph(TBitmap* Value);
  int GetUpNumGlyphs() const { return FUpButton->GetNumGlyphs(); }
  void SetUpNumGlyphs(int Value) { FUpButton->SetNumGlyphs(Value); }
  int GetDownNumGlyphs() const { return FDownButton->GetNumGlyphs(); }
  void SetDownNumGlyphs(int Value) { FDownButton->SetNumGlyphs(Value); }
  TZelOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TZelOrientation Value);
  bool GetMiddleButton() const { return FMiddleButton != nullptr; }
  void SetMiddleButton(bool Value);
  bool GetButtonFace() const { return FButtonFace; }
  void SetButtonFace(bool Value);
  TColor GetFocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor Value);
  TWinControl* GetFocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  void SetEnabled(bool Value) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  TZelTimerSpeedButton* GetUpButton() const { return FUpButton; }
  TZelTimerSpeedButton* GetDownButton() const { return FDownButton; }
  TZelTimerSpeedButton* GetMiddlePart() const { return FMiddleButton; }
  TZelTimerSpeedButton* GetFocusedButton() const { return FFocusedButton; }
  // The minimum size for W x H and the parts placed in it; nothing while loading.
  void CalcLayout(int& W, int& H);
  // A key of Window (this control or the hooked edit): true when it was handled.
  bool FocusKeyDown(HWND Window, UINT Message, WORD Key);

  void Loaded() override;

  TNotifyEvent OnUpClick, OnDownClick, OnChange;

 protected:
  void Dispatch(TMessage& Message) override;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void BevelChanged(TObject* Sender) override;
  virtual void UpClick();
  virtual void DownClick();
  virtual void Change();
  void UpdateLayout();
  void UpdateButtons();
  void EnableButton(TZelTimerSpeedButton* Button, bool Value);
  void ConfigureMiddleButton();
  void SetFocusedButton(TZelTimerSpeedButton* Button);
  void ButtonClick(TObject* Sender);
  void ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  TZelTimerSpeedButton* CreatePart();
  void LoadDefaultGlyph(TZelTimerSpeedButton* Part, bool Up);
  void Unhook();
  void Hook();
  bool IsLoading() const;

  TZelTimerSpeedButton* FUpButton = nullptr;
  TZelTimerSpeedButton* FDownButton = nullptr;
  TZelTimerSpeedButton* FMiddleButton = nullptr;
  TZelTimerSpeedButton* FFocusedButton = nullptr;
  TWinControl* FFocusControl = nullptr;
  TColor FFocusColor = clBlack;
  uint8_t FFocusStyle = 1;
  bool FButtonFace = false;
  TZelOrientation FOrientation = orVertical;
  int32_t FIncrement = 1;
  int32_t FMinValue = 0;
  int32_t FMaxValue = 100;
  int32_t FValue = 0;
  int32_t FDragStartValue = 0;
  int32_t FDragStartPos = 0;
  // The hook of FocusControl's window while it is an edit.
  TEditHook* FHook = nullptr;
  // Whether a part shows the default arrows (they follow the orientation).
  bool FUpDefault = true, FDownDefault = true;
  friend class TEditHook;
};

class TZelSpinButton : public TZelCustomSpinButton {
  DECLARE_CLASS(TZelSpinButton, TZelCustomSpinButton)
  using TZelCustomSpinButton::TZelCustomSpinButton;
  static std::vector<TPropInfo> PublishedProps();
};

// The edits hooked by any spin button: from the first hook until the list is empty.
extern std::vector<TWinControl*>* HookedEditList;

// Clamp(V, Min, Max) with the lower bound tested first; V may lie beyond 32 bits.
int32_t ClampValue(int64_t V, int32_t Min, int32_t Max);

// Makes the spin button known to stored forms.
void RegisterZelSpin();
