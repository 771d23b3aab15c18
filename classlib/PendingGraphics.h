// TEMPORARY: the few graphics objects the controls need, until the graphics units
// (Colors.h, Graphics.h, Canvas.h, Bitmap.h) land. Same names and meanings; removed at
// that merge.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "Component.h"

using TRect = RECT;
using TPoint = POINT;
inline TRect Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
inline TPoint Point(int x, int y) { return POINT{x, y}; }

using TColor = int32_t;
// Sets the sign bit, which is how ColorToRGB tells a system colour from a plain one.
constexpr TColor clSystemColor = int32_t(0xFF000000);
// The bytes are 0x00BBGGRR, as in COLORREF, with red lowest: clRed is 0x0000FF and clBlue is
// 0xFF0000.
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clNavy = 0x800000,
                 clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00,
                 clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                 clWhite = 0xFFFFFF, clTeal = 0x808000, clOlive = 0x008080, clPurple = 0x800080;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
// This and clDefault lie above 0xFFFFFF, so neither equals a plain colour. Both are positive, so
// ColorToRGB returns them as they are.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
COLORREF ColorToRGB(TColor color);
const TIdentMap& ColorIdents();

// The ordinals are the bit numbers in TFontStyles; new values must keep step with the names in
// FontStyleType.
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

class TFont : public TPersistent {
  DECLARE_CLASS(TFont, TPersistent)
  TFont();
  ~TFont() override;
  void Assign(TPersistent* source) override;
  TColor GetColor() const { return FColor; }
  void SetColor(TColor v);
  int GetHeight() const { return FHeight; }
  void SetHeight(int v);
  int GetSize() const;
  void SetSize(int v);
  const std::string& GetName() const { return FName; }
  void SetName(const std::string& v);
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles v);
  HFONT GetHandle();
  // Called synchronously after a setter has changed a field, and after each Assign from another
  // font.
  TNotifyEvent OnChange;
  static std::vector<TPropInfo> PublishedProps();

 private:
  void Changed();
  TColor FColor = clWindowText;
  // Negative as in LOGFONT, meaning character height rather than cell height; -11 is 8 points at
  // 96 pixels per inch.
  int FHeight = -11;
  std::string FName = "MS Sans Serif";
  TFontStyles FStyle;
  // Null until GetHandle needs it, and again after each change.
  HFONT FHandle = nullptr;
};

class TBrush : public TPersistent {
  DECLARE_CLASS(TBrush, TPersistent)
  ~TBrush() override;
  TColor GetColor() const { return FColor; }
  void SetColor(TColor v);
  HBRUSH GetHandle();

 private:
  TColor FColor = clWhite;
  HBRUSH FHandle = nullptr;
};

// Draws on a device context that it does not own: SetHandle only attaches or detaches one, and
// whoever created it deletes it. The font and brush are selected or passed at each drawing call,
// so changes to them need no notice.
class TCanvas : public TPersistent {
  DECLARE_CLASS(TCanvas, TPersistent)
  TCanvas();
  ~TCanvas() override;
  HDC GetHandle();
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return FHandle != nullptr; }
  void Lock() {}
  void Unlock() {}
  TFont* GetFont() { return &FFont; }
  TBrush* GetBrush() { return &FBrush; }
  void FillRect(const TRect& r);
  void TextRect(const TRect& r, const std::string& text, UINT format);
  int TextHeight(const std::string& text);

 protected:
  // An override must call SetHandle, since RequiredState does not look at a result.
  virtual void CreateHandle() {}
  void RequiredState();

 private:
  HDC FHandle = nullptr;
  HGDIOBJ FOldFont = nullptr;
  TFont FFont;
  TBrush FBrush;
};

void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

// A 32-bit picture kept selected in its own memory context, which the canvas borrows. Until
// SetSize is called there is no context, and the canvas has nothing to draw on.
class TBitmap : public TPersistent {
  DECLARE_CLASS(TBitmap, TPersistent)
  TBitmap();
  ~TBitmap() override;
  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  void SetSize(int w, int h);
  TCanvas* GetCanvas() { return &FCanvas; }
  // The bitmap stays owned here and is replaced by SetSize.
  HBITMAP GetHandle() const { return FBitmap; }

 private:
  int FWidth = 0, FHeight = 0;
  HBITMAP FBitmap = nullptr;
  // What the new context held at first; it is selected back before the context is deleted.
  HGDIOBJ FOld = nullptr;
  HDC FDC = nullptr;
  TCanvas FCanvas;
};
