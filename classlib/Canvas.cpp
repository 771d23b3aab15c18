/*
 * Draws through a GDI device context that is obtained, and given its font, pen and brush, only
 * when a call needs them. A drawing method calls Changing, then RequiredState with what it depends
 * on, then GDI, then Changed. FState records which tools are selected at the moment; a change to a
 * tool object clears its bit, so the next call selects it afresh. Frame3D and DrawButtonFace sit
 * on top of these calls and steer the canvas by altering its pen and brush.
 */
#include "Canvas.h"

#include <vector>

#include "Bitmap.h"
#include "Exceptions.h"
#include "GdiHandles.h"
#include "Graphic.h"

IMPLEMENT_CLASS(TCanvas, TPersistent)

TCanvas::TCanvas()
    : FFont(NewObject<TFont>()), FPen(NewObject<TPen>()), FBrush(NewObject<TBrush>()) {
  // The canvas follows its tools through their OnChange, so code may alter GetPen() or GetBrush()
  // directly without telling the canvas.
  FFont->OnChange = [this](TObject* S) { FontChanged(S); };
  FPen->OnChange = [this](TObject* S) { PenChanged(S); };
  FBrush->OnChange = [this](TObject* S) { BrushChanged(S); };
}

TCanvas::~TCanvas() {
  // Runs before the members are destroyed, so our tools are out of the context by the time their
  // objects go.
  SetHandle(nullptr);
}

// Guarantees a context but selects no tools, so a caller that draws with the raw handle cannot
// count on the canvas's font, pen or brush being in it.
HDC TCanvas::GetHandle() {
  RequiredState({csHandleValid});
  return FHandle;
}

// The old context must still exist here, because its tools are put back into it; an owner detaches
// it first and deletes it afterwards. The new context starts with no tool bits set, so each tool
// is selected on first need.
void TCanvas::SetHandle(HDC Value) {
  if (Value == FHandle) return;
  if (FHandle) {
    DeselectHandles();
    FHandle = nullptr;
    FState.Exclude(csHandleValid);
  }
  if (Value) {
    FHandle = Value;
    FState.Include(csHandleValid);
  }
}

// A tool whose bit is clear is skipped: it was never selected, or its change handler has already
// put the old one back. The saved handles are then forgotten, since they belong to this context
// and not to the next. csHandleValid stays set.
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

// Does only the work whose bits are missing from FState, so repeated calls with unchanged tools
// cost no GDI calls. The tool branches use FHandle directly, so Required must include
// csHandleValid whenever it names a tool.
void TCanvas::RequiredState(TCanvasState Required) {
  const TCanvasState needed = Required - FState;
  if (needed.Empty()) return;
  if (needed.Contains(csHandleValid)) {
    CreateHandle();
    // The base CreateHandle does nothing, so a plain canvas with no context attached ends here.
    if (!FHandle) throw EInvalidOperation("Canvas does not allow drawing");
    FState.Include(csHandleValid);
  }
  if (needed.Contains(csFontValid)) {
    HGDIOBJ old = SelectObject(FHandle, FFont->GetHandle());
    // Only the first selection saves the context's own font; later ones must not replace it, or
    // DeselectHandles would restore the wrong object.
    if (!FOldFont) FOldFont = old;
    // The colour belongs to the context, not to the font handle. A system colour is resolved now
    // and stays as it is until the font is selected again.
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
    // A solid brush gives text and pen gaps its own colour as background. Otherwise the background
    // colour is the inverse, with the top byte masked off to leave a plain RGB value: red 0x0000FF
    // becomes 0xFFFF00.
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

// Takes our font out of the context, because GDI objects should not be deleted while selected, and
// clears the bit so that the next text call selects the new one. FOldFont is kept for that next
// round. The pen and brush handlers work alike.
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

// The count changes only while the lock is held: raised after entering, lowered before leaving.
// Each Lock or successful TryLock needs one Unlock on the same thread.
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

TColor TCanvas::GetPixels(int X, int Y) {
  RequiredState({csHandleValid});
  // Outside the clipping region GDI returns CLR_INVALID, which is passed on as it is.
  return TColor(::GetPixel(FHandle, X, Y));
}

void TCanvas::SetPixels(int X, int Y, TColor Color) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  ::SetPixel(FHandle, X, Y, ColorToRGB(Color));
  Changed();
}

// Moves the position without drawing, so neither event fires.
void TCanvas::MoveTo(int X, int Y) {
  RequiredState({csHandleValid});
  MoveToEx(FHandle, X, Y, nullptr);
}

void TCanvas::LineTo(int X, int Y) {
  Changing();
  // The brush matters for lines too: its background colour and mode decide whether the gaps of a
  // dashed pen are filled.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::LineTo(FHandle, X, Y);
  Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Rectangle(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
  Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Ellipse(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Arc(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Pie(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Chord(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::Polygon(std::span<const TPoint> Points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polygon(FHandle, Points.data(), int(Points.size()));
  Changed();
}

void TCanvas::Polyline(std::span<const TPoint> Points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polyline(FHandle, Points.data(), int(Points.size()));
  Changed();
}

// GDI expects one starting point plus three per curve: 4 points for one curve, 7 for two.
void TCanvas::PolyBezier(std::span<const TPoint> Points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::PolyBezier(FHandle, Points.data(), DWORD(Points.size()));
  Changed();
}

void TCanvas::FillRect(const TRect& R) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FillRect(FHandle, &R, FBrush->GetHandle());
  Changed();
}

void TCanvas::FrameRect(const TRect& R) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FrameRect(FHandle, &R, FBrush->GetHandle());
  Changed();
}

// The rectangle is drawn by XOR, so a second call with the same R removes it.
void TCanvas::DrawFocusRect(const TRect& R) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::DrawFocusRect(FHandle, &R);
  Changed();
}

void TCanvas::FloodFill(int X, int Y, TColor Color, TFillStyle Style) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  // With fsSurface the fill spreads while pixels have Color; with fsBorder it spreads until it
  // meets Color.
  ExtFloodFill(FHandle, X, Y, ColorToRGB(Color), Style == fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
  Changed();
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  ::TextOutA(FHandle, X, Y, Text.data(), int(Text.size()));
  // By default TextOutA leaves the current position alone, so the text is measured with the same
  // font and the position moved by hand: X = 10 and a width of 42 give 52, with Y unchanged.
  SIZE size{};
  GetTextExtentPoint32A(FHandle, Text.data(), int(Text.size()), &size);
  MoveToEx(FHandle, X + size.cx, Y, nullptr);
  Changed();
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  UINT options = ETO_CLIPPED;
  if (FBrush->GetStyle() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutA(FHandle, X, Y, options, &R, Text.data(), UINT(Text.size()), nullptr);
  Changed();
}

void TCanvas::TextRect(TRect& R, const std::string& Text, UINT DrawTextFormat) {
  // Measuring draws nothing, so the change events are held back, but the font must still be
  // selected for the size to be right.
  const bool measure = DrawTextFormat & DT_CALCRECT;
  if (!measure) Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  DrawTextA(FHandle, Text.data(), int(Text.size()), &R, DrawTextFormat);
  if (!measure) Changed();
}

TSize TCanvas::TextExtent(const std::string& Text) {
  RequiredState({csHandleValid, csFontValid});
  SIZE size{};
  GetTextExtentPoint32A(FHandle, Text.data(), int(Text.size()), &size);
  return size;
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  StretchDraw(Bounds(X, Y, Graphic->GetWidth(), Graphic->GetHeight()), Graphic);
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic) {
  // Tested before Changing, so an empty graphic fires no events.
  if (!Graphic || Graphic->GetEmpty()) return;
  Changing();
  RequiredState({csHandleValid});
  Graphic->Draw(this, R);
  Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
  if (!Canvas) return;
  Changing();
  // The blit can depend on all of these: copy modes such as cmPatCopy use the brush, and a
  // monochrome source takes the destination's text and background colours.
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // When a colour source is copied to a monochrome destination, the source's background colour
  // decides which pixels turn white.
  Canvas->RequiredState({csHandleValid, csBrushValid});
  StretchBlt(FHandle, Dest.left, Dest.top, RectWidth(Dest), RectHeight(Dest), Canvas->FHandle, Source.left,
             Source.top, RectWidth(Source), RectHeight(Source), DWORD(FCopyMode));
  Changed();
}

namespace {

// A memory context like another with a bitmap of its own, freed together.
TMemoryDC ScratchDC(HDC Like, int Width, int Height, bool Monochrome) {
  // The colour bitmap is made compatible with Like and not with the new memory context, which
  // starts with a monochrome bitmap and would yield another.
  return TMemoryDC(Like, TGdiObject<HBITMAP>(CheckGdi(Monochrome ? CreateBitmap(Width, Height, 1, 1, nullptr)
                                                                  : CreateCompatibleBitmap(Like, Width, Height))));
}

}  // namespace

// Composes the result off screen and copies it to the canvas in a single blit, so no half-finished
// state shows. Empty bitmaps and empty or reversed Dest rectangles return before any event fires.
void TCanvas::BrushCopy(const TRect& Dest, TBitmap* Bitmap, const TRect& Source, TColor Color) {
  if (!Bitmap || Bitmap->GetEmpty()) return;
  const int w = RectWidth(Dest), h = RectHeight(Dest);
  if (w <= 0 || h <= 0) return;
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  HDC src = Bitmap->GetCanvas()->GetHandle();

  // The picture at the destination's size, and a mask with the key colour's pixels set.
  const TMemoryDC picture = ScratchDC(FHandle, w, h, false);
  StretchBlt(picture.Get(), 0, 0, w, h, src, Source.left, Source.top, RectWidth(Source), RectHeight(Source), SRCCOPY);
  const TMemoryDC mask = ScratchDC(FHandle, w, h, true);
  // A colour to monochrome blit writes 1 where a pixel equals the source's background colour and 0
  // elsewhere, so making the key the background turns this copy into a comparison. It runs after
  // scaling, so blended pixels no longer match.
  const COLORREF oldSrcBk = SetBkColor(picture.Get(), ColorToRGB(Color));
  BitBlt(mask.Get(), 0, 0, w, h, picture.Get(), 0, 0, SRCCOPY);
  SetBkColor(picture.Get(), oldSrcBk);

  // Key pixels of the picture to black: the mask blits as white (1) and black (0).
  SetTextColor(picture.Get(), RGB(255, 255, 255));
  // In a monochrome to colour blit, 1 bits take the target's background colour and 0 bits its text
  // colour. Key pixels are thus ANDed with black and the others with white, which keeps them.
  SetBkColor(picture.Get(), RGB(0, 0, 0));
  BitBlt(picture.Get(), 0, 0, w, h, mask.Get(), 0, 0, SRCAND);

  // What shows through the key pixels: the brush, or with a clear brush the destination.
  const TMemoryDC back = ScratchDC(FHandle, w, h, false);
  if (FBrush->GetStyle() == bsClear && !FBrush->GetBitmap()) {
    BitBlt(back.Get(), 0, 0, w, h, FHandle, Dest.left, Dest.top, SRCCOPY);
  } else {
    const TSelectedObject brush(back.Get(), FBrush->GetHandle());
    SetTextColor(back.Get(), GetTextColor(FHandle));
    SetBkColor(back.Get(), GetBkColor(FHandle));
    // Shifts the pattern so that it lines up with the canvas: for Dest.left = 10, column 0 here
    // shows the pattern's column 10.
    SetBrushOrgEx(back.Get(), -Dest.left, -Dest.top, nullptr);
    PatBlt(back.Get(), 0, 0, w, h, PATCOPY);
  }
  SetTextColor(back.Get(), RGB(0, 0, 0));
  SetBkColor(back.Get(), RGB(255, 255, 255));
  // The colours are now reversed, so the background survives only at key pixels. The OR that
  // follows merges two halves that never overlap: key pixels give 0 | back, the others picture |
  // 0.
  BitBlt(back.Get(), 0, 0, w, h, mask.Get(), 0, 0, SRCAND);
  BitBlt(back.Get(), 0, 0, w, h, picture.Get(), 0, 0, SRCPAINT);
  BitBlt(FHandle, Dest.left, Dest.top, w, h, back.Get(), 0, 0, SRCCOPY);
  Changed();
}

void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width) {
  TPen* pen = Canvas->GetPen();
  pen->SetWidth(1);
  // Right and bottom are exclusive in a TRect, so they step back onto the last pixels while the
  // loop runs. A 10 by 10 rectangle at the origin is drawn from 0 to 9 and, for Width 1, comes
  // back as (1, 1, 9, 9).
  --Rect.bottom;
  --Rect.right;
  while (Width-- > 0) {
    pen->SetColor(TopColor);
    Canvas->Polyline({Point(Rect.left, Rect.bottom), Point(Rect.left, Rect.top), Point(Rect.right, Rect.top)});
    pen->SetColor(BottomColor);
    // Polyline omits its last point, hence left - 1 to cover the bottom left corner. The top right
    // corner, left out by the first line, gets BottomColor here.
    Canvas->Polyline({Point(Rect.right, Rect.top), Point(Rect.right, Rect.bottom), Point(Rect.left - 1, Rect.bottom)});
    InflateRect(&Rect, -1, -1);
  }
  ++Rect.bottom;
  ++Rect.right;
}

// Each frame shrinks r, so the order of calls runs from the outside in. A focused face with
// BevelWidth 1 loses 1 + 1 + 1 pixels per side: (0, 0, 75, 25) returns (3, 3, 72, 22). A negative
// BevelWidth counts as 0. Pen style and mode are restored; the brush stays solid clBtnFace.
TRect DrawButtonFace(TCanvas* Canvas, const TRect& Client, int BevelWidth, bool IsDown, bool IsFocused) {
  TRect r = Client;
  TPen* pen = Canvas->GetPen();
  const TPenStyle oldStyle = pen->GetStyle();
  const TPenMode oldMode = pen->GetMode();
  pen->SetStyle(psSolid);
  pen->SetMode(pmCopy);
  if (IsFocused) Frame3D(Canvas, r, clWindowFrame, clWindowFrame, 1);
  if (IsDown) {
    Frame3D(Canvas, r, cl3DDkShadow, clBtnHighlight, 1);
    Frame3D(Canvas, r, clBtnShadow, cl3DLight, BevelWidth > 0 ? BevelWidth : 0);
  } else {
    Frame3D(Canvas, r, clBtnHighlight, cl3DDkShadow, 1);
    Frame3D(Canvas, r, cl3DLight, clBtnShadow, BevelWidth > 0 ? BevelWidth : 0);
  }
  pen->SetStyle(oldStyle);
  pen->SetMode(oldMode);
  TBrush* brush = Canvas->GetBrush();
  brush->SetColor(clBtnFace);
  brush->SetStyle(bsSolid);
  Canvas->FillRect(r);
  return r;
}
