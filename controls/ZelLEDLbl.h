// A dot-matrix LED text label: glyph cells copied from a recoloured bitmap font, laid
// out one cell per character, optionally scrolled as a marquee by a window timer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "classlib/Bitmap.h"
#include "classlib/Timer.h"
#include "engine/ZelObj.h"

enum TZelLEDFontSize { fs11x13, fs16x20, fs11x13_bold };
extern const TEnumType ZelLEDFontSizeType;

using TZelLabelDrawEvent = std::function<void(TObject* Sender, TBitmap* aBitmap, const TRect& aRect)>;

// The glyph code of a code-page 1252 character: the umlauts, sharp s and plus-minus
// have cells of their own, every other code stays itself.
uint8_t LEDGlyphCode(uint8_t Char);

class TZelLEDLABEL : public TZelGraphicControl {
  DECLARE_CLASS(TZelLEDLABEL, TZelGraphicControl)
  explicit TZelLEDLABEL(TComponent* AOwner);
  ~TZelLEDLABEL() override;

  TZelLEDFontSize GetFontSize() const { return FFontSize; }
  void SetFontSize(TZelLEDFontSize Value);
  TColor GetLEDColor() const { return FLEDColor; }
  void SetLEDColor(TColor Value);
  TColor GetInactiveColor() const { return FInactiveColor; }
  void SetInactiveColor(TColor Value);
  bool GetDrawInactive() const { return FDrawInactive; }
  void SetDrawInactive(bool Value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  int32_t GetNumChars() const { return FNumChars; }
  void SetNumChars(int32_t Value);
  int32_t GetLEDSpace() const { return FLEDSpace; }
  // Only above 0.
  void SetLEDSpace(int32_t Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  int32_t GetScrollSpeed() const { return FScrollSpeed; }
  void SetScrollSpeed(int32_t Value);
  int32_t GetStartStep() const { return FStartStep; }
  void SetStartStep(int32_t Value);
  int32_t GetCurrentStep() const { return FCurrentStep; }
  void SetCurrentStep(int32_t Value);
  bool GetAutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  bool GetDoubleBuffer() const { return FDoubleBuffer; }
  void SetDoubleBuffer(bool Value);
  int32_t GetTag2() const { return FTag2; }
  void SetTag2(int32_t Value) { FTag2 = Value; }

  // The cell size of the loaded font and the recoloured font itself.
  int32_t CellWidth() const { return FCellWidth; }
  int32_t CellHeight() const { return FCellHeight; }
  TBitmap* FontBitmap() const { return FFont.get(); }
  TBitmap* Buffer() const { return FBuffer.get(); }
  TTimer* Timer() const { return FTimer.get(); }
  // The NumChars characters shown now, padded with blanks.
  std::string VisibleText() const;
  // The source rectangle of a glyph code's cell in the font.
  TRect GlyphCell(uint8_t Code) const;

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Loaded() override;

  TNotifyEvent OnBegin, OnStep, OnEnd;
  TZelLabelDrawEvent OnDrawBitmap;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void BevelChanged(TObject* Sender) override;
  // One marquee step.
  virtual void TimerTick(TObject* Sender);
  void LoadFont();
  // Sizes the control; KeepNumChars lets the width follow NumChars instead of the other way.
  void Layout(bool KeepNumChars = false);
  void DrawLEDText();
  void UpdateBuffer();
  bool Loading() const;

  TZelLEDFontSize FFontSize = fs16x20;
  TColor FLEDColor = clLime;
  TColor FInactiveColor = clGreen;
  bool FDrawInactive = true;
  bool FAutoSize = true;
  int32_t FNumChars = 11;
  int32_t FLEDSpace = 1;
  TAlignment FAlignment = taLeftJustify;
  int32_t FScrollSpeed = 100;
  int32_t FStartStep = 0;
  int32_t FCurrentStep = 0;
  bool FAutoScroll = false;
  bool FDoubleBuffer = false;
  int32_t FTag2 = 0;
  int32_t FCellWidth = 0;
  int32_t FCellHeight = 0;
  bool FLayingOut = false;
  TOwned<TBitmap> FFont;
  TOwned<TBitmap> FBuffer;
  TOwned<TTimer> FTimer;
};

// Makes TZelLEDLABEL known to stored forms.
void RegisterZelLEDLbl();
