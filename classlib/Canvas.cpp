#include "Canvas.h"

#include <vector>

#include "Bitmap.h"
#include "Exceptions.h"
#include "GdiHandles.h"
#include "Graphic.h"

IMPLEMENT_CLASS(TCanvas, TPersistent)

TCanvas::TCanvas()
    : FFont(NewObject<TFont>()), FPen(NewObject<TPen>()), FBrush(NewObject<TBrush>()) {
  FFont->OnChange = [this](TObject* s) { FontChanged(s); };
  FPen->OnChange = [this](TObject* s) { PenChanged(s); };
  FBrush->OnChange = [this](TObject* s) { BrushChanged(s); };
}

TCanvas::~TCanvas() {
  SetHandle(nullptr);
}

HDC TCanvas::GetHandle() {
  RequiredState({csHandleValid});
  return FHandle;
}

void TCanvas::SetHandle(HDC value) {
  if (value == FHandle) return;
  if (FHandle) {
    DeselectHandles();
    FHandle = nullptr;
    FState.Exclude(csHandleValid);
  }
  if (value) {
    FHandle = value;
    FState.Include(csHandleValid);
  }
}

void TCanvas::DeselectHandles() {
  if (FHandle) {
    // Put the context's own tools back, so that ours can be deleted and a foreign
    // context goes back as it came.
    if (FState.Contains(csFontValid) && FOldFont) SelectObject(FHandle, FOldFont);
    if (FState.Contains(csPenValid) && FOldPen) SelectObject(FHandle, FOldPen);
    if (FState.Contains(csBrushValid) && FOldBrush) SelectObject(FHandle, FOldBrush);
  }
  FOldFont = FOldPen = FOldBrush = nullptr;
  FState = FState - TCanvasState{csFontValid, csPenValid, csBrushValid};
}

void TCanvas::RequiredState(TCanvasState required) {
  const TCanvasState needed = required - FState;
  if (needed.Empty()) return;
  if (needed.Contains(csHandleValid)) {
    CreateHandle();
    if (!FHandle) throw EInvalidOperation("Canvas does not allow drawing");
    FState.Include(csHandleValid);
  }
  if (needed.Contains(csFontValid)) {
    HGDIOBJ old = SelectObject(FHandle, FFont->GetHandle());
    if (!FOldFont) FOldFont = old;
    SetTextColor(FHandle, ColorToRGB(FFont->GetColor()));
    FState.Include(csFontValid);
  }
  if (needed.Contains(csPenValid)) {
    HGDIOBJ old = SelectObject(FHandle, FPen->GetHandle());
    if (!FOldPen) FOldPen = old;
    SetROP2(FHandle, FPen->ROP2());
    FState.Include(csPenValid);
  }
  if (needed.Contains(csBrushValid)) {
    HBRUSH brush = FBrush->GetHandle();
    UnrealizeObject(brush);
    HGDIOBJ old = SelectObject(FHandle, brush);
    if (!FOldBrush) FOldBrush = old;
    const COLORREF color = ColorToRGB(FBrush->GetColor());
    if (FBrush->GetStyle() == bsSolid) {
      SetBkColor(FHandle, color);
      SetBkMode(FHandle, OPAQUE);
    } else {
      // Hatches and clear brushes leave the gaps (and the text background) untouched.
      SetBkColor(FHandle, ~color & 0xFFFFFF);
      SetBkMode(FHandle, TRANSPARENT);
    }
    FState.Include(csBrushValid);
  }
}

void TCanvas::FontChanged(TObject*) {
  if (FState.Contains(csFontValid)) {
    if (FOldFont) SelectObject(FHandle, FOldFont);
    FState.Exclude(csFontValid);
  }
}

void TCanvas::PenChanged(TObject*) {
  if (FState.Contains(csPenValid)) {
    if (FOldPen) SelectObject(FHandle, FOldPen);
    FState.Exclude(csPenValid);
  }
}

void TCanvas::BrushChanged(TObject*) {
  if (FState.Contains(csBrushValid)) {
    if (FOldBrush) SelectObject(FHandle, FOldBrush);
    FState.Exclude(csBrushValid);
  }
}

void TCanvas::Lock() {
  FLock.Enter();
  ++FLockCount;
}

void TCanvas::Unlock() {
  --FLockCount;
  FLock.Leave();
}

bool TCanvas::TryLock() {
  if (!FLock.TryEnter()) return false;
  ++FLockCount;
  return true;
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

TPoint TCanvas::GetPenPos() {
  RequiredState({csHandleValid});
  TPoint p{};
  GetCurrentPositionEx(FHandle, &p);
  return p;
}

TRect TCanvas::GetClipRect() {
  RequiredState({csHandleValid});
  TRect r{};
  GetClipBox(FHandle, &r);
  return r;
}

TColor TCanvas::GetPixels(int x, int y) {
  RequiredState({csHandleValid});
  return TColor(::GetPixel(FHandle, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  ::SetPixel(FHandle, x, y, ColorToRGB(color));
  Changed();
}

void TCanvas::MoveTo(int x, int y) {
  RequiredState({csHandleValid});
  MoveToEx(FHandle, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::LineTo(FHandle, x, y);
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Rectangle(FHandle, x1, y1, x2, y2);
  Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::RoundRect(FHandle, x1, y1, x2, y2, x3, y3);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Ellipse(FHandle, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Arc(FHandle, x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Pie(FHandle, x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Chord(FHandle, x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polygon(FHandle, points.data(), int(points.size()));
  Changed();
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polyline(FHandle, points.data(), int(points.size()));
  Changed();
}

void TCanvas::PolyBezier(std::span<const TPoint> points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::PolyBezier(FHandle, points.data(), DWORD(points.size()));
  Changed();
}

void TCanvas::FillRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FillRect(FHandle, &r, FBrush->GetHandle());
  Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FrameRect(FHandle, &r, FBrush->GetHandle());
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::DrawFocusRect(FHandle, &r);
  Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ExtFloodFill(FHandle, x, y, ColorToRGB(color), style == fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
  Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  ::TextOutA(FHandle, x, y, text.data(), int(text.size()));
  SIZE size{};
  GetTextExtentPoint32A(FHandle, text.data(), int(text.size()), &size);
  MoveToEx(FHandle, x + size.cx, y, nullptr);
  Changed();
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  UINT options = ETO_CLIPPED;
  if (FBrush->GetStyle() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutA(FHandle, x, y, options, &r, text.data(), UINT(text.size()), nullptr);
  Changed();
}

void TCanvas::TextRect(TRect& r, const std::string& text, UINT drawTextFormat) {
  const bool measure = drawTextFormat & DT_CALCRECT;
  if (!measure) Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  DrawTextA(FHandle, text.data(), int(text.size()), &r, drawTextFormat);
  if (!measure) Changed();
}

TSize TCanvas::TextExtent(const std::string& text) {
  RequiredState({csHandleValid, csFontValid});
  SIZE size{};
  GetTextExtentPoint32A(FHandle, text.data(), int(text.size()), &size);
  return size;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->GetEmpty()) return;
  StretchDraw(Bounds(x, y, graphic->GetWidth(), graphic->GetHeight()), graphic);
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->GetEmpty()) return;
  Changing();
  RequiredState({csHandleValid});
  graphic->Draw(this, r);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  if (!canvas) return;
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  canvas->RequiredState({csHandleValid, csBrushValid});
  StretchBlt(FHandle, dest.left, dest.top, RectWidth(dest), RectHeight(dest), canvas->FHandle, source.left,
             source.top, RectWidth(source), RectHeight(source), DWORD(FCopyMode));
  Changed();
}

namespace {

// A memory context like another with a bitmap of its own, freed together.
TMemoryDC ScratchDC(HDC like, int width, int height, bool monochrome) {
  return TMemoryDC(like, TGdiObject<HBITMAP>(CheckGdi(monochrome ? CreateBitmap(width, height, 1, 1, nullptr)
                                                                  : CreateCompatibleBitmap(like, width, height))));
}

}  // namespace

void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) {
  if (!bitmap || bitmap->GetEmpty()) return;
  const int w = RectWidth(dest), h = RectHeight(dest);
  if (w <= 0 || h <= 0) return;
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  HDC src = bitmap->GetCanvas()->GetHandle();

  // The picture at the destination's size, and a mask with the key colour's pixels set.
  const TMemoryDC picture = ScratchDC(FHandle, w, h, false);
  StretchBlt(picture.Get(), 0, 0, w, h, src, source.left, source.top, RectWidth(source), RectHeight(source), SRCCOPY);
  const TMemoryDC mask = ScratchDC(FHandle, w, h, true);
  const COLORREF oldSrcBk = SetBkColor(picture.Get(), ColorToRGB(color));
  BitBlt(mask.Get(), 0, 0, w, h, picture.Get(), 0, 0, SRCCOPY);
  SetBkColor(picture.Get(), oldSrcBk);

  // Key pixels of the picture to black: the mask blits as white (1) and black (0).
  SetTextColor(picture.Get(), RGB(255, 255, 255));
  SetBkColor(picture.Get(), RGB(0, 0, 0));
  BitBlt(picture.Get(), 0, 0, w, h, mask.Get(), 0, 0, SRCAND);

  // What shows through the key pixels: the brush, or with a clear brush the destination.
  const TMemoryDC back = ScratchDC(FHandle, w, h, false);
  if (FBrush->GetStyle() == bsClear && !FBrush->GetBitmap()) {
    BitBlt(back.Get(), 0, 0, w, h, FHandle, dest.left, dest.top, SRCCOPY);
  } else {
    const TSelectedObject brush(back.Get(), FBrush->GetHandle());
    SetTextColor(back.Get(), GetTextColor(FHandle));
    SetBkColor(back.Get(), GetBkColor(FHandle));
    SetBrushOrgEx(back.Get(), -dest.left, -dest.top, nullptr);
    PatBlt(back.Get(), 0, 0, w, h, PATCOPY);
  }
  SetTextColor(back.Get(), RGB(0, 0, 0));
  SetBkColor(back.Get(), RGB(255, 255, 255));
  BitBlt(back.Get(), 0, 0, w, h, mask.Get(), 0, 0, SRCAND);
  BitBlt(back.Get(), 0, 0, w, h, picture.Get(), 0, 0, SRCPAINT);
  BitBlt(FHandle, dest.left, dest.top, w, h, back.Get(), 0, 0, SRCCOPY);
  Changed();
}

void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
  TPen* pen = canvas->GetPen();
  pen->SetWidth(1);
  --rect.bottom;
  --rect.right;
  while (width-- > 0) {
    pen->SetColor(topColor);
    canvas->Polyline({Point(rect.left, rect.bottom), Point(rect.left, rect.top), Point(rect.right, rect.top)});
    pen->SetColor(bottomColor);
    canvas->Polyline({Point(rect.right, rect.top), Point(rect.right, rect.bottom), Point(rect.left - 1, rect.bottom)});
    InflateRect(&rect, -1, -1);
  }
  ++rect.bottom;
  ++rect.right;
}

TRect DrawButtonFace(TCanvas* canvas, const TRect& client, int bevelWidth, bool isDown, bool isFocused) {
  TRect r = client;
  TPen* pen = canvas->GetPen();
  const TPenStyle oldStyle = pen->GetStyle();
  const TPenMode oldMode = pen->GetMode();
  pen->SetStyle(psSolid);
  pen->SetMode(pmCopy);
  if (isFocused) Frame3D(canvas, r, clWindowFrame, clWindowFrame, 1);
  if (isDown) {
    Frame3D(canvas, r, cl3DDkShadow, clBtnHighlight, 1);
    Frame3D(canvas, r, clBtnShadow, cl3DLight, bevelWidth > 0 ? bevelWidth : 0);
  } else {
    Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
    Frame3D(canvas, r, cl3DLight, clBtnShadow, bevelWidth > 0 ? bevelWidth : 0);
  }
  pen->SetStyle(oldStyle);
  pen->SetMode(oldMode);
  TBrush* brush = canvas->GetBrush();
  brush->SetColor(clBtnFace);
  brush->SetStyle(bsSolid);
  canvas->FillRect(r);
  return r;
}
