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
  void SetHandle(HDC value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  // A lock per canvas, re-entrant, for drawing from more than one thread.
  void Lock();
  void Unlock();
  bool TryLock();
  int GetLockCount() const { return FLockCount; }

  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* value) { FFont->Assign(value); }
  TPen* GetPen() const { return FPen.get(); }
  void SetPen(TPen* value) { FPen->Assign(value); }
  TBrush* GetBrush() const { return FBrush.get(); }
  void SetBrush(TBrush* value) { FBrush->Assign(value); }

  TPoint GetPenPos();
  void SetPenPos(TPoint value) { MoveTo(value.x, value.y); }
  TCopyMode GetCopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode value) { FCopyMode = value; }
  TRect GetClipRect();

  // Pixels[x][y]; system colours are resolved when set.
  TColor GetPixels(int x, int y);
  void SetPixels(int x, int y, TColor color);

  void MoveTo(int x, int y);
  void LineTo(int x, int y);  // the end point is not drawn
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Polygon(std::span<const TPoint> points);
  void Polygon(std::initializer_list<TPoint> points) { Polygon(std::span<const TPoint>(points.begin(), points.size())); }
  void Polyline(std::span<const TPoint> points);
  void Polyline(std::initializer_list<TPoint> points) { Polyline(std::span<const TPoint>(points.begin(), points.size())); }
  void PolyBezier(std::span<const TPoint> points);
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void DrawFocusRect(const TRect& r);
  void FloodFill(int x, int y, TColor color, TFillStyle style);

  // Text in the font's colour, on the brush colour unless the brush is clear. TextOut
  // leaves the pen position after the text.
  void TextOut(int x, int y, const std::string& text);
  // Text at (x, y) clipped to r; a solid brush fills r first.
  void TextRect(const TRect& r, int x, int y, const std::string& text);
  // Text laid out in r by DrawText with its DT_ flags (alignment, word breaks, ellipses,
  // prefixes); with DT_CALCRECT r receives the size the text needs and nothing is drawn.
  void TextRect(TRect& r, const std::string& text, UINT drawTextFormat);
  void TextRect(const TRect& r, const std::string& text, UINT drawTextFormat) {
    TRect copy = r;
    TextRect(copy, text, drawTextFormat & ~UINT(DT_CALCRECT));
  }
  TSize TextExtent(const std::string& text);
  int TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int TextHeight(const std::string& text) { return TextExtent(text).cy; }

  // A graphic at its size, or stretched into r; a null or empty graphic draws nothing.
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& r, TGraphic* graphic);
  // Copies source of canvas into dest (stretching) with CopyMode.
  void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);
  // Copies source of bitmap into dest with the pixels of color replaced by the brush
  // (a clear brush lets the destination show through them).
  void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color);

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
  void RequiredState(TCanvasState required);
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
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

// A push-button face over client: a black outline when focused, then the raised (or,
// when down, sunken) bevels, bevelWidth pixels of inner bevel, and the face filled with
// clBtnFace. Returns the face rectangle inside the bevels.
TRect DrawButtonFace(TCanvas* canvas, const TRect& client, int bevelWidth, bool isDown, bool isFocused);
