// The drawing surface: a device context with a font, a pen and a brush selected as
// each call needs them. Every drawing call fires OnChanging before and OnChange after.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "Colors.h"
#include "Component.h"
#include "GraphicsObjects.h"
#include "Persistent.h"
#include "SyncObjs.h"
#include "Types.h"

class TGraphic;
class TBitmap;

enum TCanvasStateItem { csHandleValid, csFontValid, csPenValid, csBrushValid };
using TCanvasState = TSet<TCanvasStateItem>;
enum TFillStyle { fsSurface, fsBorder };

using TCopyMode = int32_t;
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmDstInvert = DSTINVERT;
constexpr TCopyMode cmMergeCopy = MERGECOPY;
constexpr TCopyMode cmMergePaint = MERGEPAINT;
constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
constexpr TCopyMode cmNotSrcErase = NOTSRCERASE;
constexpr TCopyMode cmPatCopy = PATCOPY;
constexpr TCopyMode cmPatInvert = PATINVERT;
constexpr TCopyMode cmPatPaint = PATPAINT;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcErase = SRCERASE;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmWhiteness = WHITENESS;

class TCanvas : public TPersistent {
  DECLARE_CLASS(TCanvas, TPersistent)
  TCanvas();
  ~TCanvas() override;

  // The device context. Without one, CreateHandle is asked for it; a canvas that still
  // has none raises EInvalidOperation "Canvas does not allow drawing".
  HDC GetHandle();
  // Attaches a device context that someone else owns, or with nullptr lets go of it
  // (the tools are deselected first; the context is never deleted here).
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  // A lock per canvas, re-entrant, for drawing from more than one thread.
  void Lock();
  void Unlock();
  bool TryLock();
  int GetLockCount() const { return FLockCount; }

  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TPen* GetPen() const { return FPen.get(); }
  void SetPen(TPen* Value) { FPen->Assign(Value); }
  TBrush* GetBrush() const { return FBrush.get(); }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }

  TPoint GetPenPos();
  void SetPenPos(TPoint Value) { MoveTo(Value.x, Value.y); }
  TCopyMode GetCopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode Value) { FCopyMode = Value; }
  TRect GetClipRect();

  // Pixels[x][y]; system colours are resolved when set.
  TColor GetPixels(int X, int Y);
  void SetPixels(int X, int Y, TColor Color);

  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);  // the end point is not drawn
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& R) { Rectangle(R.left, R.top, R.right, R.bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& R) { Ellipse(R.left, R.top, R.right, R.bottom); }
  void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Polygon(std::span<const TPoint> Points);
  void Polygon(std::initializer_list<TPoint> Points) { Polygon(std::span<const TPoint>(Points.begin(), Points.size())); }
  void Polyline(std::span<const TPoint> Points);
  void Polyline(std::initializer_list<TPoint> Points) { Polyline(std::span<const TPoint>(Points.begin(), Points.size())); }
  void PolyBezier(std::span<const TPoint> Points);
  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);
  void DrawFocusRect(const TRect& R);
  void FloodFill(int X, int Y, TColor Color, TFillStyle Style);

  // Text in the font's colour, on the brush colour unless the brush is clear. TextOut
  // leaves the pen position after the text.
  void TextOut(int X, int Y, const std::string& Text);
  // Text at (x, y) clipped to r; a solid brush fills r first.
  void TextRect(const TRect& R, int X, int Y, const std::string& Text);
  // Text laid out in r by DrawText with its DT_ flags (alignment, word breaks, ellipses,
  // prefixes); with DT_CALCRECT r receives the size the text needs and nothing is drawn.
  void TextRect(TRect& R, const std::string& Text, UINT DrawTextFormat);
  void TextRect(const TRect& R, const std::string& Text, UINT DrawTextFormat) {
    TRect copy = R;
    TextRect(copy, Text, DrawTextFormat & ~UINT(DT_CALCRECT));
  }
  TSize TextExtent(const std::string& Text);
  int TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  int TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

  // A graphic at its size, or stretched into r; a null or empty graphic draws nothing.
  void Draw(int X, int Y, TGraphic* Graphic);
  void StretchDraw(const TRect& R, TGraphic* Graphic);
  // Copies source of canvas into dest (stretching) with CopyMode.
  void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);
  // Copies source of bitmap into dest with the pixels of color replaced by the brush
  // (a clear brush lets the destination show through them).
  void BrushCopy(const TRect& Dest, TBitmap* Bitmap, const TRect& Source, TColor Color);

  // Deselects the tools; the next drawing call selects them again.
  void Refresh() { DeselectHandles(); }

  virtual void Changing();
  virtual void Changed();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  // Descendants make their device context here (a bitmap's memory context, a control's
  // window context) and hand it to SetHandle.
  virtual void CreateHandle() {}
  void RequiredState(TCanvasState Required);
  void DeselectHandles();

 private:
  void FontChanged(TObject*);
  void PenChanged(TObject*);
  void BrushChanged(TObject*);

  HDC FHandle = nullptr;
  TCanvasState FState;
  TOwned<TFont> FFont;
  TOwned<TPen> FPen;
  TOwned<TBrush> FBrush;
  TCopyMode FCopyMode = cmSrcCopy;
  // The context's own tools, put back when ours are deselected.
  HGDIOBJ FOldFont = nullptr, FOldPen = nullptr, FOldBrush = nullptr;
  TCriticalSection FLock;
  int FLockCount = 0;
};

// A 3-D frame inside rect, width pixels thick: per pixel, the left and top edges in
// topColor and the right and bottom edges in bottomColor. rect becomes the inner
// rectangle.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width);

// A push-button face over client: a black outline when focused, then the raised (or,
// when down, sunken) bevels, bevelWidth pixels of inner bevel, and the face filled with
// clBtnFace. Returns the face rectangle inside the bevels.
TRect DrawButtonFace(TCanvas* Canvas, const TRect& Client, int BevelWidth, bool IsDown, bool IsFocused);
