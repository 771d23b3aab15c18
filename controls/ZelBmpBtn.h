// A graphic button whose look is a strip of equal glyph cells (normal, disabled,
// pressed, down) of one bitmap-list picture, with eight frame styles, a caption in nine
// places, a toggle mode, hot tracking and an optional back buffer.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/ZelBmpLst.h"

// Scoped: bsNone is also a border style.
enum class TZelButtonStyle { bsRegular, bsIndent, bsLight, bsDark, bsMono, bsExplorer, bsHighLight, bsNone };
enum TZelTextAlign { ttaTopLeft, ttaTop, ttaTopRight, ttaRight, ttaBottomRight, ttaBottom, ttaBottomLeft, ttaLeft, ttaCenter };
extern const TEnumType ZelButtonStyleType;
extern const TEnumType ZelTextAlignType;

using TZelGetGylphIndex = std::function<void(TObject* Sender, bool IsDown, int32_t& Index)>;

// Every pixel grey: (R * WeightRed + G * WeightGreen + B * WeightBlue) div their sum.
void GrayScaleBitmap(TBitmap* Bitmap, int WeightRed, int WeightGreen, int WeightBlue);
// The bitmap's dark shape embossed in button highlight and shadow on button face.
void EmbossBitmap(TBitmap* Bitmap);
// White and the top-left colour become the background, every other colour the shape;
// then EmbossBitmap.
void MonoEmbossBitmap(TBitmap* Bitmap);

class TZelBitmapButton : public TZelCustomBitmapListControl {
  DECLARE_CLASS(TZelBitmapButton, TZelCustomBitmapListControl)
  using enum TZelButtonStyle;
  explicit TZelBitmapButton(TComponent* AOwner);
  ~TZelBitmapButton() override;

  TZelButtonStyle GetButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TZelButtonStyle Value);
  int32_t GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int32_t Value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetAutoGray() const { return FAutoGray; }
  void SetAutoGray(bool Value);
  bool GetShowDisabled() const { return FShowDisabled; }
  void SetShowDisabled(bool Value);
  bool GetShowPressed() const { return FShowPressed; }
  void SetShowPressed(bool Value) { FShowPressed = Value; }
  TZelTextAlign GetTextAlign() const { return FTextAlign; }
  void SetTextAlign(TZelTextAlign Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  int32_t GetSpacing() const { return FSpacing; }
  void SetSpacing(int32_t Value);
  uint32_t GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(uint32_t Value);
  int32_t GetDownIndentHoriz() const { return FDownIndentHoriz; }
  void SetDownIndentHoriz(int32_t Value);
  int32_t GetDownIndentVert() const { return FDownIndentVert; }
  void SetDownIndentVert(int32_t Value);
  bool GetDown() const { return FDown; }
  void SetDown(bool Value);
  bool GetSwitch() const { return FSwitch; }
  void SetSwitch(bool Value) { FSwitch = Value; }
  bool GetDoubleBuffer() const { return FDoubleBuffer; }
  void SetDoubleBuffer(bool Value);
  bool GetAllowRightMouse() const { return FAllowRightMouse; }
  void SetAllowRightMouse(bool Value) { FAllowRightMouse = Value; }

  // The strip the cells are drawn from, and the state.
  TBitmap* GlyphStrip() const { return FGlyphStrip; }
  bool OwnsGlyphStrip() const { return FOwnsGlyphStrip; }
  TBitmap* BackBuffer() const { return FBackBuffer.get(); }
  bool GetTracking() const { return FTracking; }
  bool GetPressed() const { return FPressed; }
  bool GetDrawDown() const { return FDrawDown; }
  bool GetMouseInside() const { return FMouseInside; }
  // The cell drawn in the present state (-1: none).
  int32_t GlyphIndex();
  TRect CellRect(int32_t Index) const;
  bool PtInClient(int X, int Y) const;

  void Loaded() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  TZelGetGylphIndex OnGetGlyphIndex;
  TNotifyEvent OnMouseEnter, OnMouseExit;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Paint() override;
  void BitmapChanged() override;
  void CMTransparentChanged(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void GuessNumGlyphs();
  void BuildGlyphs();
  void PaintButton(TCanvas* Canvas);
  void DrawContent(TCanvas* Canvas);
  void DrawGlyph(TCanvas* Canvas, TRect R);
  void DrawCaption(TCanvas* Canvas, const TRect& G);
  void RedrawNow();
  bool Counts(TMouseButton Button) const { return Button == mbLeft || (Button == mbRight && FAllowRightMouse); }
  bool Busy() const;
  void FreeStrip();

  TZelButtonStyle FButtonStyle = bsExplorer;
  int32_t FNumGlyphs = 1;
  bool FAutoSize = false;
  bool FAutoGray = true;
  bool FShowDisabled = true;
  bool FShowPressed = true;
  TZelTextAlign FTextAlign = ttaCenter;
  bool FWordWrap = false;
  int32_t FSpacing = 2;
  uint32_t FBorderWidth = 1;
  int32_t FDownIndentHoriz = 1, FDownIndentVert = 1;
  bool FDown = false;
  bool FSwitch = false;
  bool FDoubleBuffer = false;
  bool FAllowRightMouse = false;
  TBitmap* FGlyphStrip = nullptr;
  bool FOwnsGlyphStrip = false;
  TOwned<TBitmap> FBackBuffer;
  bool FTracking = false, FPressed = false, FDrawDown = false, FMouseInside = false;
};

// Makes TZelBitmapButton known to stored forms.
void RegisterZelBmpBtn();
