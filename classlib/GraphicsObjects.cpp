/*
 * Turns the properties of fonts, pens and brushes into GDI objects on demand, and reads a font's
 * properties back from a handle. GetHandle creates the object while FHandle is null and keeps it
 * for later calls. Setters that alter what the object is made from go through Changed, which
 * empties FHandle, fires OnChange and then deletes the old object, so the next GetHandle builds
 * from the new values. A font's colour and a pen's mode are not part of the object, so their
 * setters fire OnChange alone.
 */
#include "GraphicsObjects.h"

#include <cstring>

#include "Bitmap.h"
#include "Exceptions.h"
#include "GdiHandles.h"

IMPLEMENT_CLASS(TGraphicsObject, TPersistent)
IMPLEMENT_CLASS_PROPS(TFont, TGraphicsObject)
IMPLEMENT_CLASS_PROPS(TPen, TGraphicsObject)
IMPLEMENT_CLASS_PROPS(TBrush, TGraphicsObject)

TGraphicsObject::~TGraphicsObject() { FreeHandle(); }

// Called from the destructor: it deletes without firing OnChange. An object that is not owned is
// merely forgotten, and FOwnsHandle goes back to true so that the next object counts as owned.
void TGraphicsObject::FreeHandle() {
  if (FHandle && FOwnsHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FOwnsHandle = true;
}

// Handle and ownership are copied to locals first because both fields are reset before the report:
// HandleAllocated is already false inside an OnChange handler. The saved flag keeps the stock
// brush of a clear TBrush from being deleted here.
void TGraphicsObject::Changed() {
  HGDIOBJ old = FHandle;
  const bool owned = FOwnsHandle;
  FHandle = nullptr;
  FOwnsHandle = true;
  if (OnChange) OnChange(this);
  if (old && owned) DeleteObject(old);
}

// ---- TFont

const TEnumType FontStyleType{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
const TEnumType FontPitchType{"TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}};

// Built on the first call and shared by later ones, so the address that TFont::PublishedProps
// takes stays valid.
const TIdentMap& CharsetIdents() {
  static const TIdentMap map = {
      {ANSI_CHARSET, "ANSI_CHARSET"},         {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
      {SYMBOL_CHARSET, "SYMBOL_CHARSET"},     {MAC_CHARSET, "MAC_CHARSET"},
      {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"}, {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
      {JOHAB_CHARSET, "JOHAB_CHARSET"},       {GB2312_CHARSET, "GB2312_CHARSET"},
      {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"}, {GREEK_CHARSET, "GREEK_CHARSET"},
      {TURKISH_CHARSET, "TURKISH_CHARSET"},   {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
      {HEBREW_CHARSET, "HEBREW_CHARSET"},     {ARABIC_CHARSET, "ARABIC_CHARSET"},
      {BALTIC_CHARSET, "BALTIC_CHARSET"},     {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
      {THAI_CHARSET, "THAI_CHARSET"},         {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
      {OEM_CHARSET, "OEM_CHARSET"},
  };
  return map;
}

// The temporary screen DC lives until the end of the full expression, so it still exists when
// GetDeviceCaps reads it. The result is above zero even if GDI reports 0, because TFont divides by
// it.
int ScreenPixelsPerInch() {
  const int ppi = GetDeviceCaps(TScreenDC().Get(), LOGPIXELSY);
  return ppi > 0 ? ppi : 96;
}

// Fields are written directly, without Changed, since a new font has neither a handle nor a
// listener. No GDI font is made until GetHandle is called.
TFont::TFont() : FPixelsPerInch(ScreenPixelsPerInch()) {
  NONCLIENTMETRICSA metrics{};
  // The size of the structure before Vista's padding field, which older systems refuse.
  metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
    SetFromLogFont(metrics.lfMessageFont);
    FOrientation = 0;
  } else {
    // Used when the system gives no metrics. A height of -11 is 8 points at 96 pixels per inch: 11
    // * 72 / 96 = 8.25, rounded to 8.
    FName = "MS Sans Serif";
    FHeight = -11;
  }
}

// Writes the fields only; a caller whose font may already have a handle must call Changed
// afterwards, as SetHandle does.
void TFont::SetFromLogFont(const LOGFONTA& Lf) {
  // The face name is a fixed array, so strnlen stops at its end even if no terminator is found.
  FName.assign(Lf.lfFaceName, strnlen(Lf.lfFaceName, LF_FACESIZE));
  FHeight = Lf.lfHeight;
  FStyle = {};
  // Weights shrink to two values: 600 reads as not bold and 800 as bold, and GetLogFont then
  // writes them as FW_NORMAL and FW_BOLD.
  if (Lf.lfWeight >= FW_BOLD) FStyle.Include(fsBold);
  if (Lf.lfItalic) FStyle.Include(fsItalic);
  if (Lf.lfUnderline) FStyle.Include(fsUnderline);
  if (Lf.lfStrikeOut) FStyle.Include(fsStrikeOut);
  FCharset = Lf.lfCharSet;
  // The low two bits hold the pitch. The font family in the higher bits is not kept, so GetLogFont
  // leaves it at zero.
  switch (Lf.lfPitchAndFamily & 3) {
    case VARIABLE_PITCH: FPitch = fpVariable; break;
    case FIXED_PITCH: FPitch = fpFixed; break;
    default: FPitch = fpDefault;
  }
  FOrientation = Lf.lfEscapement;
}

// The reverse of SetFromLogFont. The one stored angle goes to both escapement and orientation, so
// the characters turn together with their baseline.
LOGFONTA TFont::GetLogFont() const {
  LOGFONTA lf{};
  lf.lfHeight = FHeight;
  lf.lfEscapement = FOrientation;
  lf.lfOrientation = FOrientation;
  lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = FStyle.Contains(fsItalic);
  lf.lfUnderline = FStyle.Contains(fsUnderline);
  lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
  lf.lfCharSet = FCharset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = FPitch == fpVariable ? VARIABLE_PITCH : FPitch == fpFixed ? FIXED_PITCH : DEFAULT_PITCH;
  // Copies at most 31 characters. The structure started zeroed, so the last byte remains the
  // terminator even when a longer name is cut.
  std::strncpy(lf.lfFaceName, FName.c_str(), LF_FACESIZE - 1);
  return lf;
}

HFONT TFont::GetHandle() {
  if (!FHandle) {
    const LOGFONTA lf = GetLogFont();
    FHandle = CheckGdi(CreateFontIndirectA(&lf));
  }
  return static_cast<HFONT>(FHandle);
}

// A null handle leaves the properties alone and just drops the present object, so the next
// GetHandle builds one from them. The size test throws before anything has changed, as an object
// of another kind does not fill a whole LOGFONTA.
void TFont::SetHandle(HFONT Handle) {
  LOGFONTA lf{};
  if (Handle && GetObjectA(Handle, sizeof lf, &lf) != sizeof lf)
    throw EInvalidGraphicOperation("Invalid font handle");
  if (Handle) SetFromLogFont(lf);
  // Must come before FHandle is set: Changed empties the field and deletes what it held, which
  // would otherwise be the handle being adopted. It also sets FOwnsHandle to true.
  Changed();
  FHandle = Handle;
}

// Copies properties, never the handle: each font makes its own GDI object. This font keeps its own
// FPixelsPerInch, and OnChange fires once for the whole copy.
void TFont::Assign(TPersistent* Source) {
  if (auto* font = dynamic_cast<TFont*>(Source)) {
    if (font == this) return;
    FName = font->FName;
    // Heights are pixels of the source's resolution; keep the point size.
    FHeight = font->FPixelsPerInch == FPixelsPerInch
                  ? font->FHeight
                  : MulDiv(font->FHeight, FPixelsPerInch, font->FPixelsPerInch);
    FColor = font->FColor;
    FStyle = font->FStyle;
    FCharset = font->FCharset;
    FPitch = font->FPitch;
    FOrientation = font->FOrientation;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

// An empty name is ignored, so the font keeps the face it has.
void TFont::SetName(const std::string& Value) {
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}
void TFont::SetHeight(int Value) {
  if (ChangeValue(FHeight, Value)) Changed();
}
// GDI takes a negative height as the character height without internal leading, hence the sign
// change. A positive FHeight therefore gives a negative size.
int TFont::GetSize() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }
// Size is not stored but rounded into whole pixels: 10 points at 96 pixels per inch give 13.33,
// stored as -13, which GetSize turns into 9.75 and rounds back to 10.
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }
void TFont::SetColor(TColor Value) {
  if (!ChangeValue(FColor, Value)) return;
  // The colour is not part of the GDI font: report without dropping the handle.
  if (OnChange) OnChange(this);
}
void TFont::SetStyle(TFontStyles Value) {
  if (ChangeValue(FStyle, Value)) Changed();
}
void TFont::SetCharset(TFontCharset Value) {
  if (ChangeValue(FCharset, Value)) Changed();
}
void TFont::SetPitch(TFontPitch Value) {
  if (ChangeValue(FPitch, Value)) Changed();
}
void TFont::SetOrientation(int Value) {
  if (ChangeValue(FOrientation, Value)) Changed();
}

// Height and Size are two views of FHeight, so setting either one changes what the other reads.
std::vector<TPropInfo> TFont::PublishedProps() {
  return {
      published::Int<TFont>("Charset", &TFont::GetCharset, &TFont::SetCharset, &CharsetIdents()),
      published::Int<TFont>("Color", &TFont::GetColor, &TFont::SetColor, &ColorIdents()),
      published::Int<TFont>("Height", &TFont::GetHeight, &TFont::SetHeight),
      published::Str<TFont>("Name", &TFont::GetName, &TFont::SetName),
      published::Enum<TFont>("Pitch", &TFont::GetPitch, &TFont::SetPitch, FontPitchType),
      published::Int<TFont>("Size", &TFont::GetSize, &TFont::SetSize),
      published::SetOf<TFont>("Style", &TFont::GetStyle, &TFont::SetStyle, FontStyleType),
  };
}

// ---- TPen

const TEnumType PenStyleType{"TPenStyle",
                             {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"}};
const TEnumType PenModeType{"TPenMode",
                            {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
                             "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask",
                             "pmNotMask", "pmXor", "pmNotXor"}};

// The tables here and in ROP2 are indexed by the enum value, so their order must follow TPenStyle
// and TPenMode in the header. FMode is not used here; a caller takes it from ROP2.
HPEN TPen::GetHandle() {
  if (!FHandle) {
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    FHandle = CheckGdi(CreatePen(styles[FStyle], FWidth, ColorToRGB(FColor)));
  }
  return static_cast<HPEN>(FHandle);
}

int TPen::ROP2() const {
  static const int modes[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                              R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                              R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                              R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
  return modes[FMode];
}

void TPen::Assign(TPersistent* Source) {
  if (auto* pen = dynamic_cast<TPen*>(Source)) {
    if (pen == this) return;
    FColor = pen->FColor;
    FWidth = pen->FWidth;
    FStyle = pen->FStyle;
    FMode = pen->FMode;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

void TPen::SetColor(TColor Value) {
  if (ChangeValue(FColor, Value)) Changed();
}
// Negative widths are ignored. Zero is allowed: GDI draws such a pen one pixel wide whatever the
// transformation.
void TPen::SetWidth(int Value) {
  if (Value < 0 || Value == FWidth) return;
  FWidth = Value;
  Changed();
}
void TPen::SetStyle(TPenStyle Value) {
  if (ChangeValue(FStyle, Value)) Changed();
}
void TPen::SetMode(TPenMode Value) {
  if (!ChangeValue(FMode, Value)) return;
  // The mode lives in the device context, not in the pen: keep the handle.
  if (OnChange) OnChange(this);
}

std::vector<TPropInfo> TPen::PublishedProps() {
  return {
      published::Int<TPen>("Color", &TPen::GetColor, &TPen::SetColor, &ColorIdents()),
      published::Enum<TPen>("Mode", &TPen::GetMode, &TPen::SetMode, PenModeType),
      published::Enum<TPen>("Style", &TPen::GetStyle, &TPen::SetStyle, PenStyleType),
      published::Int<TPen>("Width", &TPen::GetWidth, &TPen::SetWidth),
  };
}

// ---- TBrush

const TEnumType BrushStyleType{"TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                                               "bsBDiagonal", "bsCross", "bsDiagCross"}};

// Chooses the kind of brush in order of precedence: a bitmap that is not empty wins over any
// style, even bsClear. An empty bitmap is passed over, and style and colour decide.
HBRUSH TBrush::GetHandle() {
  if (!FHandle) {
    if (FBitmap && !FBitmap->GetEmpty()) {
      FHandle = CreatePatternBrush(FBitmap->GetHandle());
    } else if (FStyle == bsClear) {
      FHandle = GetStockObject(NULL_BRUSH);
      // The stock brush belongs to the system. This flag stops Changed and FreeHandle from
      // deleting it, and both set it back to true for the next brush.
      FOwnsHandle = false;
    } else if (FStyle == bsSolid) {
      FHandle = CreateSolidBrush(ColorToRGB(FColor));
    } else {
      static const int hatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
      // Hatched styles start at bsHorizontal, so that is subtracted to index the table:
      // bsHorizontal (2) gives entry 0 and bsDiagCross (7) gives entry 5.
      FHandle = CreateHatchBrush(hatches[FStyle - bsHorizontal], ColorToRGB(FColor));
    }
    CheckGdi(FHandle);
  }
  return static_cast<HBRUSH>(FHandle);
}

// The bitmap is shared as a pointer, not copied, so it has to outlive both brushes for as long as
// they refer to it.
void TBrush::Assign(TPersistent* Source) {
  if (auto* brush = dynamic_cast<TBrush*>(Source)) {
    if (brush == this) return;
    FColor = brush->FColor;
    FStyle = brush->FStyle;
    FBitmap = brush->FBitmap;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

// Setting the present colour is not always a no-op: on a clear brush it still switches the style
// to bsSolid and drops the stock handle.
void TBrush::SetColor(TColor Value) {
  if (Value == FColor && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle Value) {
  if (ChangeValue(FStyle, Value)) Changed();
}
// What counts as a change is the pointer, so handing over the same bitmap with new pixels does not
// go through Changed.
void TBrush::SetBitmap(TBitmap* Value) {
  if (ChangeValue(FBitmap, Value)) Changed();
}

std::vector<TPropInfo> TBrush::PublishedProps() {
  return {
      published::Int<TBrush>("Color", &TBrush::GetColor, &TBrush::SetColor, &ColorIdents()),
      published::Enum<TBrush>("Style", &TBrush::GetStyle, &TBrush::SetStyle, BrushStyleType),
  };
}
