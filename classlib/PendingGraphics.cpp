// TEMPORARY: see PendingGraphics.h.
#include "PendingGraphics.h"

#include <cmath>

IMPLEMENT_CLASS_PROPS(TFont, TPersistent)
IMPLEMENT_CLASS(TBrush, TPersistent)
IMPLEMENT_CLASS(TCanvas, TPersistent)
IMPLEMENT_CLASS(TBitmap, TPersistent)

namespace {
// The order follows TFontStyle, because entry n names bit n of the set: fsItalic is entry 1, so a
// style of italic alone has Bits() 2.
const TEnumType FontStyleType{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
}

const TIdentMap& ColorIdents() {
  static const TIdentMap idents = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clNavy, "clNavy"},
    {clGray, "clGray"}, {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"},
    {clYellow, "clYellow"}, {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},
    {clWhite, "clWhite"}, {clTeal, "clTeal"}, {clOlive, "clOlive"}, {clPurple, "clPurple"},
    {clWindow, "clWindow"}, {clWindowText, "clWindowText"}, {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"}, {clBtnHighlight, "clBtnHighlight"}, {clBtnText, "clBtnText"},
    {clWindowFrame, "clWindowFrame"}, {clNone, "clNone"}, {clDefault, "clDefault"},
  };
  return idents;
}

COLORREF ColorToRGB(TColor color) {
  // System colours have the top byte 0xFF, which makes them negative, and carry the GetSysColor
  // index in the low byte: clWindow is 0xFF000005 and asks for index 5. Other values are passed on
  // unchanged.
  if (color < 0) return GetSysColor(color & 0xFF);
  return COLORREF(color);
}

std::vector<TPropInfo> TFont::PublishedProps() {
  return {
      published::Int<TFont>("Color", &TFont::GetColor, &TFont::SetColor, &ColorIdents()),
      published::Int<TFont>("Height", &TFont::GetHeight, &TFont::SetHeight),
      published::Str<TFont>("Name", &TFont::GetName, &TFont::SetName),
      published::SetOf<TFont>("Style", &TFont::GetStyle, &TFont::SetStyle, FontStyleType),
  };
}

TFont::TFont() = default;
TFont::~TFont() {
  if (FHandle) DeleteObject(FHandle);
}
// The cached handle goes before OnChange runs, so a handler that calls GetHandle gets a font built
// from the new fields.
void TFont::Changed() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  if (OnChange) OnChange(this);
}
// Copies the fields without the setters, so OnChange fires once for the whole copy, even if
// nothing differs. The handler itself is not copied. A null or non-font source is left to the
// base.
void TFont::Assign(TPersistent* source) {
  if (auto f = dynamic_cast<TFont*>(source)) {
    FColor = f->FColor;
    FHeight = f->FHeight;
    FName = f->FName;
    FStyle = f->FStyle;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}
void TFont::SetColor(TColor v) {
  if (v != FColor) { FColor = v; Changed(); }
}
void TFont::SetHeight(int v) {
  if (v != FHeight) { FHeight = v; Changed(); }
}
// Points at 96 pixels per inch with the sign turned: height -11 gives -8.25, rounded to -8, so the
// size is 8.
int TFont::GetSize() const { return -int(std::lround(FHeight * 72.0 / 96)); }
// The reverse of GetSize: 8 * 96 / 72 is 10.67, which MulDiv rounds to 11, so the height becomes
// -11.
void TFont::SetSize(int v) { SetHeight(-MulDiv(v, 96, 72)); }
void TFont::SetName(const std::string& v) {
  if (v != FName) { FName = v; Changed(); }
}
void TFont::SetStyle(TFontStyles v) {
  if (!(v == FStyle)) { FStyle = v; Changed(); }
}
// Creates the font on first use and keeps it until Changed or the destructor deletes it. Callers
// must not delete the handle or hold it across a change.
HFONT TFont::GetHandle() {
  if (!FHandle) {
    LOGFONTA lf{};
    lf.lfHeight = FHeight;
    lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, FName.c_str(), LF_FACESIZE);
    FHandle = CreateFontIndirectA(&lf);
  }
  return FHandle;
}

TBrush::~TBrush() {
  if (FHandle) DeleteObject(FHandle);
}
void TBrush::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
}
HBRUSH TBrush::GetHandle() {
  if (!FHandle) FHandle = CreateSolidBrush(ColorToRGB(FColor));
  return FHandle;
}

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() { SetHandle(nullptr); }
HDC TCanvas::GetHandle() {
  RequiredState();
  return FHandle;
}
void TCanvas::RequiredState() {
  // The base CreateHandle does nothing, so a plain canvas with no context still gives null; a
  // descendant attaches one through SetHandle.
  if (!FHandle) CreateHandle();
}
void TCanvas::SetHandle(HDC dc) {
  if (FHandle && FOldFont) SelectObject(FHandle, FOldFont);
  FOldFont = nullptr;
  FHandle = dc;
}
void TCanvas::FillRect(const TRect& r) { ::FillRect(GetHandle(), &r, FBrush.GetHandle()); }
void TCanvas::TextRect(const TRect& r, const std::string& text, UINT format) {
  HDC dc = GetHandle();
  HGDIOBJ old = SelectObject(dc, FFont.GetHandle());
  SetTextColor(dc, ColorToRGB(FFont.GetColor()));
  SetBkMode(dc, TRANSPARENT);
  // DrawTextA may write to its rectangle, as it does with DT_CALCRECT, so it gets a copy.
  RECT rc = r;
  DrawTextA(dc, text.c_str(), int(text.size()), &rc, format);
  // GDI does not delete a font properly while it is selected, so it is taken out before FFont can
  // drop it.
  SelectObject(dc, old);
}
int TCanvas::TextHeight(const std::string& text) {
  HDC dc = GetHandle();
  HGDIOBJ old = SelectObject(dc, FFont.GetHandle());
  SIZE sz{};
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &sz);
  SelectObject(dc, old);
  return sz.cy;
}

// Draws width one-pixel rings and shrinks rect past each, so the caller gets back the inner area.
// For {0, 0, 10, 10} the top strip ends at x 9 and the left one at y 9, which leaves the top right
// and bottom left corners to bottomColor. With width 2, rect ends as {2, 2, 8, 8}.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
  HDC dc = canvas->GetHandle();
  for (int i = 0; i < width; ++i) {
    HBRUSH top = CreateSolidBrush(ColorToRGB(topColor));
    HBRUSH bottom = CreateSolidBrush(ColorToRGB(bottomColor));
    RECT r{rect.left, rect.top, rect.right - 1, rect.top + 1};
    ::FillRect(dc, &r, top);
    r = {rect.left, rect.top, rect.left + 1, rect.bottom - 1};
    ::FillRect(dc, &r, top);
    r = {rect.left, rect.bottom - 1, rect.right, rect.bottom};
    ::FillRect(dc, &r, bottom);
    r = {rect.right - 1, rect.top, rect.right, rect.bottom};
    ::FillRect(dc, &r, bottom);
    DeleteObject(top);
    DeleteObject(bottom);
    InflateRect(&rect, -1, -1);
  }
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() {
  // The order matters: the canvas lets go of the context, the bitmap is selected out of it, and
  // only then are both deleted.
  FCanvas.SetHandle(nullptr);
  if (FDC) {
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
  }
  if (FBitmap) DeleteObject(FBitmap);
}
// Rebuilds the bitmap and its context even for an unchanged size, so the old picture is lost and
// handles fetched earlier become invalid.
void TBitmap::SetSize(int w, int h) {
  FCanvas.SetHandle(nullptr);
  if (FDC) {
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
    FDC = nullptr;
  }
  if (FBitmap) DeleteObject(FBitmap);
  FWidth = w;
  FHeight = h;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  FBitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  FDC = CreateCompatibleDC(nullptr);
  FOld = SelectObject(FDC, FBitmap);
  FCanvas.SetHandle(FDC);
}
