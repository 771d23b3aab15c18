// The speed button: a windowless push button with a glyph strip and a caption that can
// latch down, alone or in a group; and the glyph images behind it, built per state on
// first paint and shared by cell size between all buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/ImageList.h"
#include "classlib/Lists.h"
#include "engine/ZelObj.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
// Up, disabled, pressed (held with the mouse), latched (Down); also the cell index.
enum TButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };
enum TBevelStyle { bsLowered, bsRaised };
extern const TEnumType ButtonLayoutType;
extern const TEnumType BevelStyleType;

// The used slots of a glyph list.
class TBitPool : public TBits {
  DECLARE_CLASS(TBitPool, TBits)
};

// Cells of one size; freed slots are reused before the list grows.
class TGlyphList : public TImageList {
  DECLARE_CLASS(TGlyphList, TImageList)
  TGlyphList(int AWidth, int AHeight);
  ~TGlyphList() override;

  int ReserveIndex();
  // Puts Image into a reserved slot, opaque or with MaskColor transparent.
  int AddCell(TBitmap* Image);
  int AddMaskedCell(TBitmap* Image, TColor MaskColor);
  void DeleteCell(int Index);
  int GetUsedCount() const { return FCount; }
  // Draws a cell with plain blits (the system list's own drawing makes scratch
  // bitmaps on every call).
  void DrawCell(TCanvas* Canvas, int X, int Y, int Index);

 private:
  // A cell's picture for drawing: opaque, or with its transparent pixels black and a
  // mask in which they are set.
  struct TCellImage {
    TOwned<TBitmap> Image;
    TOwned<TBitmap> Mask;
  };
  TCellImage& CellImage(int Index);

  TOwned<TBitPool> FUsed;
  int FCount = 0;
  std::vector<TCellImage> FCellImages;
};

// The glyph lists of all buttons, one per cell size.
class TGlyphCache : public TObject {
 public:
  ~TGlyphCache() override;
  TGlyphList* GetList(int AWidth, int AHeight);
  // Frees List once no cell of it is used.
  void ReleaseList(TGlyphList* List);
  bool IsEmpty() const { return FLists.empty(); }

 private:
  std::vector<TGlyphList*> FLists;
};

// The process's glyph lists: from the first glyph until a glyph going finds it empty.
extern TGlyphCache* GlyphCache;

// One button's glyph: the source strip and the list cell of each state built so far.
class TButtonGlyph : public TObject {
 public:
  TButtonGlyph();
  ~TButtonGlyph() override;

  TBitmap* GetGlyph() const { return FOriginal.get(); }
  // Takes a copy; a strip whose width is a whole multiple of its height sets
  // NumGlyphs (1 when that is above 4).
  void SetGlyph(TBitmap* Value);
  uint8_t GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int Value);
  TColor GetTransparentColor() const { return FTransparentColor; }
  // Drops the built cells (they are built again when drawn).
  void Invalidate();
  // Glyph and caption laid out in Client for State; the caption's rectangle.
  TRect Draw(TCanvas* Canvas, const TRect& Client, const std::string& Caption, TButtonLayout Layout,
             int Margin, int Spacing, TButtonState State);
  // The cell for State, built when missing; -1 without a glyph.
  int MakeStateCell(TButtonState State);
  TGlyphList* GetGlyphList() const { return FGlyphList; }

  TNotifyEvent OnChange;

 private:
  void GlyphChanged(TObject* Sender);
  void LayoutGlyphAndCaption(TCanvas* Canvas, const TRect& Client, const std::string& Caption,
                             TButtonLayout Layout, int Margin, int Spacing, TPoint& GlyphPos, TRect& TextBounds);
  void DrawCaption(TCanvas* Canvas, const std::string& Caption, TRect TextBounds, TButtonState State);
  void Emboss(TCanvas* Scratch, int Width, int Height, int SourceX);

  TOwned<TBitmap> FOriginal;
  TGlyphList* FGlyphList = nullptr;
  int FIndexs[4] = {-1, -1, -1, -1};
  TColor FTransparentColor;
  uint8_t FNumGlyphs = 1;
};

class TZelSpeedButton : public TZelGraphicControl {
  DECLARE_CLASS(TZelSpeedButton, TZelGraphicControl)

  explicit TZelSpeedButton(TComponent* AOwner);
  ~TZelSpeedButton() override;

  TBitmap* GetGlyph() const { return FGlyph->GetGlyph(); }
  void SetGlyph(TBitmap* Value);
  int GetNumGlyphs() const { return FGlyph->GetNumGlyphs(); }
  void SetNumGlyphs(int Value);
  bool GetDown() const { return FDown; }
  void SetDown(bool Value);
  int32_t GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t Value);
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  int32_t GetSpacing() const { return FSpacing; }
  void SetSpacing(int32_t Value);
  int32_t GetMargin() const { return FMargin; }
  void SetMargin(int32_t Value);
  // Published as Bevel: the raised or lowered face.
  TBevelStyle GetBevelStyle() const { return FBevelStyle; }
  void SetBevelStyle(TBevelStyle Value);
  TColor GetBevelColor() const { return FBevelColor; }
  void SetBevelColor(TColor Value);
  TColor GetDownColor() const { return FDownColor; }
  void SetDownColor(TColor Value);
  TButtonState GetState() const { return FState; }
  // Shows State at once (the keyboard presses and releases parts this way).
  void SetState(TButtonState Value);
  TButtonGlyph* GetButtonGlyph() const { return FGlyph.get(); }

  // Glyph and caption for the current state, inside Rect.
  void DrawGlyphAndCaption(TCanvas* Canvas, const TRect& Rect);
  void Click() override;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Dispatch(TMessage& Message) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // The face over the whole client area; the rectangle left for glyph and caption.
  virtual TRect DrawFace();
  void UpdateExclusive();
  // The disabled-state rule of painting: a disabled button shows disabled and stops
  // dragging; an enabled one leaves the disabled state.
  void UpdateStateFromEnabled();
  bool Inside(int X, int Y);

  TOwned<TButtonGlyph> FGlyph;
  int32_t FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = blGlyphLeft;
  int32_t FSpacing = 4;
  int32_t FMargin = -1;
  TBevelStyle FBevelStyle = bsRaised;
  TColor FDownColor = clWhite;
  TColor FBevelColor = clBlack;
  TButtonState FState = bsUp;
  bool FDragging = false;
};

// Makes the speed button known to stored forms.
void RegisterZelButton();
