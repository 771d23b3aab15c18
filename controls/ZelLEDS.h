// LED and LCD look-alikes: the lamp, the mono/stereo indicator, the seven-segment digit,
// the panel of digits that shows one integer, and the LED spin (a panel with a spin
// button); digit bitmaps are recoloured once per look and shared through DigitCache.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "controls/ZelSpin.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelObj.h"

enum TZelLEDType { ltDigit, ltPeriod, ltColon, ltMinus };
enum TZelLEDSize {
  ls06x07, ls07x11, ls08x13, ls11x19, ls13x20, ls13x21, ls15x24, ls15x25, ls17x29, ls18x25, ls19x33, ls21x37, ls23x41,
};
extern const TEnumType ZelLEDTypeType;
extern const TEnumType ZelLEDSizeType;
// The resource name suffix of a size ("13X21").
const char* LEDSizeSuffix(TZelLEDSize Size);

using TZelPaintEvent = std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& Rect)>;

// ---- TDigitCache --------------------------------------------------------------------
struct TDigitCacheEntry {
  TBitmap* Bitmap;
  TZelLEDType DisplayType;
  TZelLEDSize DigitSize;
  bool DrawInactive;
  TColor Color, LEDColor, InactiveColor;
  int32_t RefCount;
};

class TDigitCache : public TObject {
 public:
  ~TDigitCache() override;
  // The strip of that look, loaded and recoloured on first use; one more user.
  TBitmap* GetBitmap(TZelLEDType DisplayType, TZelLEDSize DigitSize, bool DrawInactive, TColor LEDColor,
                     TColor InactiveColor, TColor Color);
  // One user less; the last one frees the bitmap and gets nullptr back.
  void ReleaseBitmap(TBitmap*& Bitmap);
  bool IsEmpty() const { return FEntries.empty(); }
  const std::vector<TDigitCacheEntry>& Entries() const { return FEntries; }

 private:
  std::vector<TDigitCacheEntry> FEntries;
};

// The process's digit bitmaps: from the first digit until the last one goes.
extern TDigitCache* DigitCache;

// ---- TZelLED ------------------------------------------------------------------------
// A lamp: lit (Enabled) in LEDColor, dark in Color. Enabled is the lamp's own flag; the
// lamp takes the mouse either way.
class TZelLED : public TZelGraphicControl {
  DECLARE_CLASS(TZelLED, TZelGraphicControl)
  explicit TZelLED(TComponent* AOwner);

  bool GetEnabled() const { return FLit; }
  // Without a caption the fill is painted at once, without erasing, while shown.
  void SetEnabled(bool Value) override;
  TColor GetLEDColor() const { return FLEDColor; }
  void SetLEDColor(TColor Value);
  const TRect& GetLampRect() const { return FInnerRect; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  TZelPaintEvent OnPaint;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Dispatch(TMessage& Message) override;
  void Paint() override;
  void BevelChanged(TObject* Sender) override;
  void DrawLamp();
  void UpdateInnerRect();

  bool FLit = true;
  TColor FLEDColor = clLime;
  TRect FInnerRect{};
};

// ---- TZelLEDMode --------------------------------------------------------------------
class TZelLEDMode : public TZelGraphicControl {
  DECLARE_CLASS(TZelLEDMode, TZelGraphicControl)
  explicit TZelLEDMode(TComponent* AOwner);

  TZelMode GetMode() const { return FMode; }
  void SetMode(TZelMode Value);
  bool GetEnabled() const { return FLit; }
  // Own flag: disabled shows the blank cell.
  void SetEnabled(bool Value) override;
  TColor GetLEDColor() const { return FLEDColor; }
  void SetLEDColor(TColor Value);
  TColor GetInactiveColor() const { return FInactiveColor; }
  void SetInactiveColor(TColor Value);
  bool GetDrawInactive() const { return FDrawInactive; }
  void SetDrawInactive(bool Value);
  TBitmap* GetModeBitmap() const { return FBitmap.get(); }

  void AfterConstruction() override;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Dispatch(TMessage& Message) override;
  void Paint() override;
  void UpdateBitmap();

  TZelMode FMode = mMono;
  bool FLit = true;
  TColor FLEDColor = clLime;
  TColor FInactiveColor = clGreen;
  bool FDrawInactive = true;
  TOwned<TBitmap> FBitmap;
};

// ---- Digits -------------------------------------------------------------------------
class TZelCustomLEDDigit : public TZelGraphicControl {
  DECLARE_CLASS(TZelCustomLEDDigit, TZelGraphicControl)
  using TZelGraphicControl::TZelGraphicControl;
};

class TZelLEDDigit : public TZelCustomLEDDigit {
  DECLARE_CLASS(TZelLEDDigit, TZelCustomLEDDigit)
  explicit TZelLEDDigit(TComponent* AOwner);
  ~TZelLEDDigit() override;

  int32_t GetMinValue() const { return FMinValue; }
  void SetMinValue(int32_t Value);
  int32_t GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t Value);
  int32_t GetValue() const { return FValue; }
  void SetValue(int32_t Value) { SetPlaceValue(Value); }
  // The value setter for a number beyond 32 bits: Connect gets V div 10, this digit
  // V mod 10.
  void SetPlaceValue(int64_t V);
  bool GetDrawInactive() const { return FDrawInactive; }
  void SetDrawInactive(bool Value);
  bool GetZeroBlank() const { return FZeroBlank; }
  void SetZeroBlank(bool Value);
  TColor GetInactiveColor() const { return FInactiveColor; }
  void SetInactiveColor(TColor Value);
  TColor GetLEDColor() const { return FLEDColor; }
  void SetLEDColor(TColor Value);
  bool GetEnabled() const { return FLit; }
  // Own flag: disabled shows the blank cell.
  void SetEnabled(bool Value) override;
  TZelLEDSize GetDigitSize() const { return FDigitSize; }
  void SetDigitSize(TZelLEDSize Value);
  TZelLEDType GetDisplayType() const { return FDisplayType; }
  void SetDisplayType(TZelLEDType Value);
  bool GetCascadeValues() const { return FCascadeValues; }
  void SetCascadeValues(bool Value) { FCascadeValues = Value; }
  TZelCustomLEDDigit* GetConnect() const { return FConnect; }
  void SetConnect(TZelCustomLEDDigit* Value);
  TBitmap* GetBitmap() const { return FBitmap; }
  // The cell painted now: 0 blank, 1 + digit, or the sign's cell.
  int CellIndex() const;

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Loaded() override;
  void AfterConstruction() override;

  TNotifyEvent OnRollForward, OnRollBackward;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Dispatch(TMessage& Message) override;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void RollForward();
  virtual void RollBackward();
  void UpdateBitmap();

  int32_t FMinValue = 0;
  int32_t FMaxValue = 9;
  int32_t FValue = 0;
  bool FDrawInactive = true;
  bool FZeroBlank = false;
  TColor FInactiveColor = clGreen;
  TColor FLEDColor = clLime;
  bool FLit = true;
  TZelLEDSize FDigitSize = ls13x21;
  TZelLEDType FDisplayType = ltDigit;
  bool FCascadeValues = false;
  TZelCustomLEDDigit* FConnect = nullptr;
  TBitmap* FBitmap = nullptr;
  bool FConstructing = true;
};

// ---- TZelLEDPanel -------------------------------------------------------------------
class TZelLEDPanel : public TZelCustomPanel {
  DECLARE_CLASS(TZelLEDPanel, TZelCustomPanel)
  explicit TZelLEDPanel(TComponent* AOwner);
  ~TZelLEDPanel() override;

  int32_t GetMinValue() const { return FMinValue; }
  void SetMinValue(int32_t Value);
  int32_t GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t Value);
  int32_t GetValue() const { return FValue; }
  void SetValue(int32_t Value);
  TZelLEDSize GetDigitSize() const { return FDigitSize; }
  void SetDigitSize(TZelLEDSize Value);
  int32_t GetLEDSpace() const { return FLEDSpace; }
  void SetLEDSpace(int32_t Value);
  TColor GetLEDColor() const { return FLEDColor; }
  void SetLEDColor(TColor Value);
  TColor GetInactiveColor() const { return FInactiveColor; }
  void SetInactiveColor(TColor Value);
  bool GetDrawInactive() const { return FDrawInactive; }
  void SetDrawInactive(bool Value);
  bool GetZeroBlank() const { return FZeroBlank; }
  void SetZeroBlank(bool Value);
  int32_t GetNumDigits() const { return FNumDigits; }
  void SetNumDigits(int32_t Value);
  void SetEnabled(bool Value) override;
  // Digit i: 0 is the rightmost, least significant.
  TZelLEDDigit* GetDigit(int Index) const { return Index >= 0 && Index < FNumDigits ? FDigits[Index] : nullptr; }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Loaded() override;
  void CalcSize(int& W, int& H);

  TNotifyEvent OnChange;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Dispatch(TMessage& Message) override;
  void BevelChanged(TObject* Sender) override;
  // A new digit of the panel; descendants may make their own kind.
  virtual TZelLEDDigit* NewDigit();
  virtual void Change();
  void CreateDigit(int Index);
  void CreateDigits();
  void FreeDigits();
  void UpdateSize();
  bool IsLoading() const;

  int32_t FMinValue = 0;
  int32_t FMaxValue = 100;
  int32_t FValue = 0;
  TZelLEDSize FDigitSize = ls13x21;
  int32_t FLEDSpace = 1;
  TColor FLEDColor = clLime;
  TColor FInactiveColor = clGreen;
  bool FDrawInactive = true;
  bool FZeroBlank = false;
  int32_t FNumDigits = 0;
  TZelLEDDigit* FDigits[9] = {};
};

// ---- TZelLEDSpin --------------------------------------------------------------------
class TZelLEDSpin : public TZelWinControl {
  DECLARE_CLASS(TZelLEDSpin, TZelWinControl)
  explicit TZelLEDSpin(TComponent* AOwner);
  ~TZelLEDSpin() override;

  TZelLEDPanel* GetPanel() const { return FPanel; }
  TZelSpinButton* GetSpinButton() const { return FSpinButton; }

  // To the panel.
  TZelBevel* GetBevel() const { return FPanel->GetBevel(); }
  void SetBevel(TZelBevel* Value) { FPanel->SetBevel(Value); }
  int32_t GetNumDigits() const { return FPanel->GetNumDigits(); }
  void SetNumDigits(int32_t Value) { FPanel->SetNumDigits(Value); }
  int32_t GetLEDSpace() const { return FPanel->GetLEDSpace(); }
  void SetLEDSpace(int32_t Value) { FPanel->SetLEDSpace(Value); }
  TColor GetPanelColor() const { return FPanel->GetColor(); }
  void SetPanelColor(TColor Value) { FPanel->SetColor(Value); }
  TColor GetLEDColor() const { return FPanel->GetLEDColor(); }
  void SetLEDColor(TColor Value) { FPanel->SetLEDColor(Value); }
  TColor GetInactiveColor() const { return FPanel->GetInactiveColor(); }
  void SetInactiveColor(TColor Value) { FPanel->SetInactiveColor(Value); }
  bool GetDrawInactive() const { return FPanel->GetDrawInactive(); }
  void SetDrawInactive(bool Value) { FPanel->SetDrawInactive(Value); }
  TZelLEDSize GetDigitSize() const { return FPanel->GetDigitSize(); }
  void SetDigitSize(TZelLEDSize Value) { FPanel->SetDigitSize(Value); }
  bool GetZeroBlank() const { return FPanel->GetZeroBlank(); }
  void SetZeroBlank(bool Value) { FPanel->SetZeroBlank(Value); }
  // To the spin button.
  int32_t GetIncrement() const { return FSpinButton->GetIncrement(); }
  void SetIncrement(int32_t Value) { FSpinButton->SetIncrement(Value); }
  TBitmap* GetUpGlyph() const { return FSpinButton->GetUpGlyph(); }
  void SetUpGlyph(TBitmap* Value) { FSpinButton->SetUpGlyph(Value); }
  TBitmap* GetDownGlyph() const { return FSpinButton->GetDownGlyph(); }
  void SetDownGlyph(TBitmap* Value) { FSpinButton->SetDownGlyph(Value); }
  int GetUpNumGlyphs() const { return FSpinButton->GetUpNumGlyphs(); }
  void SetUpNumGlyphs(int Value) { FSpinButton->SetUpNumGlyphs(Value); }
  int GetDownNumGlyphs() const { return FSpinButton->GetDownNumGlyphs(); }
  void SetDownNumGlyphs(int Value) { FSpinButton->SetDownNumGlyphs(Value); }
  TZelBevel* GetSpinBevel() const { return FSpinButton->GetBevel(); }
  void SetSpinBevel(TZelBevel* Value) { FSpinButton->SetBevel(Value); }
  bool GetButtonFace() const { return FSpinButton->GetButtonFace(); }
  void SetButtonFace(bool Value);
  bool GetMiddleButton() const { return FSpinButton->GetMiddleButton(); }
  void SetMiddleButton(bool Value);
  // To both, read from the panel.
  int32_t GetMinValue() const { return FPanel->GetMinValue(); }
  void SetMinValue(int32_t Value);
  int32_t GetMaxValue() const { return FPanel->GetMaxValue(); }
  void SetMaxValue(int32_t Value);
  int32_t GetValue() const { return FPanel->GetValue(); }
  void SetValue(int32_t Value);
  int32_t GetSpace() const { return FSpace; }
  void SetSpace(int32_t Value);
  void SetEnabled(bool Value) override;
  void SetTabStopBoth(bool Value);

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void CalcSize(int& W, int& H);
  // The LED part takes the spin's Tag: what looks at a window's tag (the skin leaves
  // tagged windows alone) finds it on the part's own window too.
  void Loaded() override;

  TNotifyEvent OnChange, OnUpClick, OnDownClick;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  void Click() override;
  virtual void UpClick();
  virtual void DownClick();
  virtual void SpinChanged(TObject* Sender);
  virtual void Change();
  virtual void UpdateLayout();
  void FocusSpinButton();
  bool IsLoading() const;

  TZelLEDPanel* FPanel = nullptr;
  TZelSpinButton* FSpinButton = nullptr;
  int32_t FSpace = 2;
};

// Makes the LED controls known to stored forms.
void RegisterZelLEDS();
