// The off-screen drawing surface of the analysis displays (an 8- or 24-bit DIB section
// in a memory DC, with a palette, animated colours and an optional background picture),
// the fast primitives that write its bits directly, and the display control that owns
// one and paints it straight onto its parent outside paint messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/Canvas.h"
#include "classlib/Exceptions.h"
#include "classlib/SyncObjs.h"
#include "engine/ZelObj.h"

DECLARE_EXCEPTION(EZelDIBError, Exception);

class TZelDIBGraphicControl;

// Held from BeginDraw to EndDraw: one canvas is drawn at a time in the process. A thread
// that also holds a connector's lock took that one first.
TCriticalSection& DrawingLock();

class TZelDIBCanvas : public TCanvas {
  DECLARE_CLASS(TZelDIBCanvas, TCanvas)

  explicit TZelDIBCanvas(TZelDIBGraphicControl* AOwner);
  ~TZelDIBCanvas() override;
  static std::vector<TPropInfo> PublishedProps();

  int32_t GetBitsPerPixel() const { return FBitsPerPixel; }
  // 8 or 24, else EZelDIBError; rebuilds.
  void SetBitsPerPixel(int32_t Value);
  bool GetPaletteRealize() const { return FPaletteRealize; }
  void SetPaletteRealize(bool Value);
  // Stored only: CopyToDC realises the palette in the foreground when set.
  bool GetPaletteMapped() const { return FPaletteMapped; }
  void SetPaletteMapped(bool Value) { FPaletteMapped = Value; }
  TBitmap* GetBackGroundBitmap() const { return FBackGroundBitmap.get(); }
  // Takes a copy.
  void SetBackGroundBitmap(TBitmap* Value);
  bool GetStretchBackGround() const { return FStretchBackGround; }
  void SetStretchBackGround(bool Value);
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value) { SetBounds(Value, FHeight); }
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t Value) { SetBounds(FWidth, Value); }
  // A new size: the DIB is rebuilt when next needed.
  virtual void SetBounds(int32_t Width, int32_t Height);
  // Copies a LOGPALETTE (version 0x300 or later, at most 256 entries) whose entries
  // 10 .. 246 fill the palette; none or an unfit one: no custom palette. Rebuilds.
  void SetCustomPalette(const LOGPALETTE* LogPalette);

  // Rebuilds now; EZelDIBError while drawing.
  void RecreateDIB();
  // Rebuilds when a size change asked for it.
  void NeedDIB();
  // Puts the DIB from (SrcX, SrcY) at Rect's top-left corner in DC.
  void CopyToDC(HDC DC, const TRect& Rect, int32_t SrcX, int32_t SrcY);

  // RGB for 24 bits (red in the low byte), the nearest palette index for 8 bits.
  uint32_t ColorToPixel(TColor Color);
  void SetDrawColor(TColor Color);
  // A raw pixel value: RGB, or a palette index.
  void SetDrawPixel(uint32_t Value);

  // Enters DrawingLock and loads the process-wide drawing state from this canvas; the
  // lock is left again when anything on the way fails.
  void BeginDraw();
  // Clears the drawing state and leaves DrawingLock, also when OnChange raises.
  void EndDraw();
  bool GetDrawing() const { return !FNotDrawing; }

  // 0 .. 236 colours at the top of the palette that change without a rebuild.
  void SetAnimatedCount(int32_t Value);
  int32_t GetAnimatedCount() const { return FAnimatedCount; }
  int32_t AnimatedIndex(int32_t I) const { return FFirstAnimated + I; }
  void SetAnimatedColor(int32_t I, TColor Color);
  // Between them SetAnimatedColor only records; the outermost EndAnimation writes all.
  void BeginAnimation();
  void EndAnimation();

  HPALETTE GetPaletteHandle() const { return FPalette; }
  HBITMAP GetDIBHandle() const { return FDIB; }
  // The bits of the drawing and the background DIB (bottom-up rows), or none.
  uint8_t* GetDIBBits() const { return FDIBBits; }
  uint8_t* GetBackGroundBits() const { return FBackBits; }
  TZelDIBGraphicControl* GetOwnerControl() const { return FOwner; }

 protected:
  void CreateHandle() override;

 private:
  void CheckNotDrawing();
  void CreateDIB();
  void FreeDIB();
  void BuildPalette(LOGPALETTE& Pal);
  void DrawBackGround();
  void BackGroundChanged(TObject* Sender);

  TZelDIBGraphicControl* FOwner;
  HDC FMemoryDC = nullptr;
  int32_t FBitsPerPixel = 8;
  HGDIOBJ FOldBitmap = nullptr;
  HBITMAP FDIB = nullptr;
  HBITMAP FBackDIB = nullptr;
  BITMAPINFOHEADER* FInfo = nullptr;  // with a 256-entry colour table
  HPALETTE FPalette = nullptr;
  std::vector<uint8_t> FCustomPalette;  // a LOGPALETTE, or empty
  bool FPaletteRealize = false;
  bool FPaletteMapped = false;
  uint8_t* FDIBBits = nullptr;
  uint8_t* FBackBits = nullptr;
  int32_t FWidth = 1;
  int32_t FHeight = 1;
  TOwned<TBitmap> FBackGroundBitmap;
  bool FStretchBackGround = true;
  bool FNeedRebuild = true;
  bool FNotDrawing = true;
  int32_t FFirstAnimated = 256;
  int32_t FAnimationNesting = 0;
  std::vector<RGBQUAD> FPendingColors;  // during a batch, the animated range
  int32_t FAnimatedCount = 0;
};

// ---- Primitives on the canvas between its BeginDraw and EndDraw ---------------------
// Coordinates are pixels with y downward; nothing outside the clip rectangle (the whole
// DIB) is written. Pixel values are RGB or palette indices as SetDrawPixel takes them.
void DIBSetPixel(int32_t X, int32_t Y, uint32_t Value);
// The pixel value (RGB for 24 bits), -1 outside the clip rectangle.
int32_t DIBGetPixel(int32_t X, int32_t Y);
// Ordered by x (by y when vertical), drawn from the first point for Max(|dx|, |dy|)
// pixels: the last point is left out.
void DIBLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
void DIBXorLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
void DIBMoveTo(int32_t X, int32_t Y);
void DIBLineTo(int32_t X, int32_t Y);
// Spans [Min, Max); dashes are 4 on, 4 off; dots one on, Gap (at least 1) off.
void DIBHLine(int32_t X1, int32_t X2, int32_t Y);
void DIBDashHLine(int32_t X1, int32_t X2, int32_t Y);
void DIBDotHLine(int32_t X1, int32_t X2, int32_t Y, int32_t Gap);
void DIBVLine(int32_t Y1, int32_t Y2, int32_t X);
void DIBDashVLine(int32_t Y1, int32_t Y2, int32_t X);
void DIBDotVLine(int32_t Y1, int32_t Y2, int32_t X, int32_t Gap);
void DIBXorVLine(int32_t Y1, int32_t Y2, int32_t X);
void DIBInvertVLine(int32_t Y1, int32_t Y2, int32_t X);
// 8-bit canvases: Bytes[y - Min] goes to row y of the column.
void DIBCopyColumn(int32_t Y1, int32_t Y2, int32_t X, const uint8_t* Bytes);
void DIBFrameRect(const TRect& Rect);
void DIBFillRect(const TRect& Rect);
void DIBXorRect(const TRect& Rect);
// With EverySecondRow only the rows top, top + 2, ... are filled.
void DIBFillRectLines(const TRect& Rect, bool EverySecondRow);
void DIBClear();
// A Height x Width block of SrcBits (a DIB of the canvas's size and depth, possibly its
// own) from (SrcRow, SrcCol) to (DstRow, DstCol); overlapping blocks copy correctly.
void DIBCopyBlock(int32_t SrcRow, int32_t SrcCol, int32_t Height, int32_t Width, int32_t DstRow, int32_t DstCol,
                  const uint8_t* SrcBits);
// Angles in degrees, counter-clockwise from three o'clock; both end points are drawn.
void DIBArc(int32_t CX, int32_t CY, int32_t RX, int32_t RY, int32_t StartAngle, int32_t EndAngle);
void DIBFillEllipse(int32_t CX, int32_t CY, int32_t RX, int32_t RY);

// ---- The display control ------------------------------------------------------------
// Called by DrawDirect with the control's paint canvas handed the parent's DC, moved to
// the control and clipped to it. Mode: 0 after a new frame, 1 for a full repaint.
using TZelDrawDirectProc = std::function<void(void* Data, int32_t Mode)>;

class TZelDIBGraphicControl : public TZelGraphicControl {
  DECLARE_CLASS(TZelDIBGraphicControl, TZelGraphicControl)

  explicit TZelDIBGraphicControl(TComponent* AOwner);
  ~TZelDIBGraphicControl() override;
  static std::vector<TPropInfo> PublishedProps();

  void SetBounds(int left, int top, int width, int height) override;
  void Loaded() override;
  HPALETTE GetPalette() override;

  TZelDIBCanvas* GetDIBCanvas() const { return FDIBCanvas.get(); }
  int32_t GetBitsPerPixel() const { return FDIBCanvas->GetBitsPerPixel(); }
  virtual void SetBitsPerPixel(int32_t Value);
  bool GetPaletteRealize() const { return FDIBCanvas->GetPaletteRealize(); }
  void SetPaletteRealize(bool Value);
  bool GetPaletteMapped() const { return FDIBCanvas->GetPaletteMapped(); }
  void SetPaletteMapped(bool Value);
  TBitmap* GetBackGroundDIB() const { return FBackGroundDIB.get(); }
  void SetBackGroundDIB(TBitmap* Value);
  bool GetUseBackGroundDIB() const { return FUseBackGroundDIB; }
  // On only with a picture in BackGroundDIB; PaletteRealize follows.
  void SetUseBackGroundDIB(bool Value);
  int32_t GetTag2() const { return FTag2; }
  void SetTag2(int32_t Value) { FTag2 = Value; }

  // Between the canvas's BeginDraw and EndDraw: the background picture over the whole
  // DIB, or the control's Color.
  virtual void DrawBackground();
  // Paints now on the parent's DC when the control is visible there; nothing without a
  // parent window.
  void DrawDirect(int32_t Mode, const TZelDrawDirectProc& Callback, void* Data);

 protected:
  // Copies the DIB onto the paint canvas (PaintTo and paint messages).
  void Paint() override;
  void ApplyBackGround();

  int32_t FTag2 = 0;
  TOwned<TZelDIBCanvas> FDIBCanvas;
  TOwned<TBitmap> FBackGroundDIB;
  bool FUseBackGroundDIB = false;
  bool FLoadedUseBackGroundDIB = false;

 private:
  void BackGroundDIBChanged(TObject* Sender);
};
