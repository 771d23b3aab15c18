// The drawing tools of a canvas: font, pen and brush. Each keeps its GDI handle, made
// on first use; changing a property drops the handle and fires OnChange.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Colors.h"
#include "Component.h"
#include "Persistent.h"
#include "Properties.h"

class TBitmap;

class TGraphicsObject : public TPersistent {
  DECLARE_CLASS(TGraphicsObject, TPersistent)
  ~TGraphicsObject() override;

  bool HandleAllocated() const { return FHandle != nullptr; }
  TNotifyEvent OnChange;

 protected:
  // Forgets the handle and reports the change; the old handle is deleted only after
  // the report, so that a canvas holding it selected can let go of it first.
  virtual void Changed();
  void FreeHandle();

  HGDIOBJ FHandle = nullptr;
  bool FOwnsHandle = true;  // stock objects are shared, never deleted
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;
extern const TEnumType FontStyleType;
extern const TEnumType FontPitchType;
const TIdentMap& CharsetIdents();

// The logical pixels per inch of the screen, which Size and Height convert by.
int ScreenPixelsPerInch();

class TFont : public TGraphicsObject {
  DECLARE_CLASS(TFont, TGraphicsObject)
  // The system's message font (NONCLIENTMETRICS) in the window-text colour.
  TFont();

  void Assign(TPersistent* Source) override;

  HFONT GetHandle();
  // Adopts a font handle (owned from now on); the properties follow its LOGFONT, so
  // a rotated copy made through LOGFONT keeps its escapement.
  void SetHandle(HFONT Handle);

  const std::string& GetName() const { return FName; }
  void SetName(const std::string& Value);
  int GetHeight() const { return FHeight; }
  void SetHeight(int Value);
  // Points: -Height * 72 / PixelsPerInch, rounded.
  int GetSize() const;
  void SetSize(int Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontCharset GetCharset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  TFontPitch GetPitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  // Escapement and orientation in tenths of a degree.
  int GetOrientation() const { return FOrientation; }
  void SetOrientation(int Value);
  int GetPixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value > 0 ? Value : ScreenPixelsPerInch(); }

  LOGFONTA GetLogFont() const;

  static std::vector<TPropInfo> PublishedProps();

 private:
  void SetFromLogFont(const LOGFONTA& Lf);

  std::string FName;
  int FHeight = 0;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
  int FOrientation = 0;
  int FPixelsPerInch;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
extern const TEnumType PenStyleType;
extern const TEnumType PenModeType;

class TPen : public TGraphicsObject {
  DECLARE_CLASS(TPen, TGraphicsObject)
  void Assign(TPersistent* Source) override;

  HPEN GetHandle();
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  int GetWidth() const { return FWidth; }
  void SetWidth(int Value);
  TPenStyle GetStyle() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  // The raster operation of lines, which the canvas applies with SetROP2.
  TPenMode GetMode() const { return FMode; }
  void SetMode(TPenMode Value);
  int ROP2() const;

  static std::vector<TPropInfo> PublishedProps();

 private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
extern const TEnumType BrushStyleType;

class TBrush : public TGraphicsObject {
  DECLARE_CLASS(TBrush, TGraphicsObject)
  void Assign(TPersistent* Source) override;

  HBRUSH GetHandle();
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);  // a clear brush becomes solid
  TBrushStyle GetStyle() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  // A pattern: the brush paints with the bitmap (borrowed, not owned) while it is set
  // and not empty.
  TBitmap* GetBitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* Value);

  static std::vector<TPropInfo> PublishedProps();

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
};
