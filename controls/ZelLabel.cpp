/*
 * Draws a caption as a three-dimensional label and keeps the settings that give it depth. Setters
 * store a value and invalidate; all drawing waits for Paint, which composes the label in an
 * off-screen bitmap and copies it to the canvas in one go. A preset style writes the depth,
 * direction and highlight colour fields together, while changing a depth or direction singly turns
 * the style into the custom one. The mouse handlers give the button behaviour by switching between
 * the raised and sunken presets, so a press is shown by the same painting code.
 */
#include "ZelLabel.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/ZelUtils.h"

// The names stand in the order of the enum's values, as do those of the two lists below; a value
// added to an enum needs its name at the same place.
const TEnumType ZelLabelStyleType{"TZelLabelStyle", {"lsNone", "lsCustom", "lsRaised", "lsSunken", "lsShadow", "lsFlying"}};
const TEnumType ZelLabelDirectionType{
    "TZelLabelDirection",
    {"ldNone", "ldUp", "ldUpRight", "ldRight", "ldDownRight", "ldDown", "ldDownLeft", "ldLeft", "ldUpLeft"}};
const TEnumType ZelLabelOptionType{"TZelLabelOption", {"loNormal", "loExtrude"}};

// The table is indexed by the enum's value and y grows downwards, so ldUpLeft gives (-1, -1). A
// value outside the nine directions gives no offset.
TPoint LabelDirectionOffset(TZelLabelDirection Direction) {
  static const TPoint offsets[] = {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
  const int i = int(Direction);
  return i >= 0 && i < 9 ? offsets[i] : TPoint{0, 0};
}

IMPLEMENT_CLASS_PROPS(TZelLabel, TZelGraphicControl)

std::vector<TPropInfo> TZelLabel::PublishedProps() {
  using L = TZelLabel;
  auto props = ControlProps({"Align", "Caption", "Color", "DragCursor", "DragMode", "Enabled", "Font",
                             "ParentColor", "ParentFont", "ParentShowHint", "ShowHint", "Visible", "OnClick",
                             "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove",
                             "OnMouseUp", "OnStartDrag"});
  props.push_back(published::Object<L>("Bevel", &L::GetBevel, &L::SetBevel));
  // The preset first: the settings stored after it are the label's own.
  props.push_back(published::Enum<L>("EffectStyle", &L::GetEffectStyle, &L::SetEffectStyle, ZelLabelStyleType));
  props.push_back(published::Int<L>("DepthHighlight", &L::GetDepthHighlight, &L::SetDepthHighlight));
  props.push_back(published::Int<L>("DepthShadow", &L::GetDepthShadow, &L::SetDepthShadow));
  props.push_back(published::Enum<L>("DirectionHighlight", &L::GetDirectionHighlight, &L::SetDirectionHighlight,
                                     ZelLabelDirectionType));
  props.push_back(
      published::Enum<L>("DirectionShadow", &L::GetDirectionShadow, &L::SetDirectionShadow, ZelLabelDirectionType));
  props.push_back(published::Int<L>("ColourHighlight", &L::GetColourHighlight, &L::SetColourHighlight, &ColorIdents()));
  props.push_back(published::Int<L>("ColourShadow", &L::GetColourShadow, &L::SetColourShadow, &ColorIdents()));
  props.push_back(published::Enum<L>("StyleHighlight", &L::GetStyleHighlight, &L::SetStyleHighlight, ZelLabelOptionType));
  props.push_back(published::Enum<L>("StyleShadow", &L::GetStyleShadow, &L::SetStyleShadow, ZelLabelOptionType));
  // Setting this to true applies the raised preset unless it is already in force, which replaces
  // depths and directions read before it.
  props.push_back(published::Bool<L>("AsButton", &L::GetAsButton, &L::SetAsButton));
  // A turn other than 0 resets the alignment to left, so the angle has to be read before the
  // alignment stored with it.
  props.push_back(published::Int<L>("Angle", &L::GetAngle, &L::SetAngle));
  props.push_back(published::Enum<L>("Alignment", &L::GetAlignment, &L::SetAlignment, AlignmentType));
  props.push_back(published::Bool<L>("Transparent", &L::GetTransparent, &L::SetTransparent));
  props.push_back(published::Object<L>("Bitmap", &L::GetBitmap, &L::SetBitmap));
  return props;
}

TZelLabel::TZelLabel(TComponent* AOwner) : TZelGraphicControl(AOwner), FBitmap(NewObject<TBitmap>()) {
  // Without csSetCaption the control's name is not taken over as its caption.
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  FBevel->SetBevelOuter(bvNone);
  // A change inside the bitmap reaches the label through this handler, since SetBitmap itself does
  // not invalidate.
  FBitmap->OnChange = [this](TObject*) { Invalidate(); };
  GetFont()->SetName("Times New Roman");
  GetFont()->SetSize(20);
  GetFont()->SetColor(clBlack);
  SetTransparent(true);
  SetBounds(0, 0, 142, 33);
}

void TZelLabel::Customised() {
  // A stored form holds the preset and the values it gave; reading them back is no
  // change by hand.
  const auto state = GetComponentState();
  // The field is written directly because SetEffectStyle would also reset the highlight colour and
  // the button flag.
  if (!FApplyingPreset && !state.Contains(csReading) && !state.Contains(csLoading)) FEffectStyle = lsCustom;
  Invalidate();
}

void TZelLabel::SetEffectStyle(TZelLabelStyle Value) {
  // Choosing the current style again leaves the fields as they are. The mouse handlers rely on
  // this when they ask for the same look on each move.
  if (Value == FEffectStyle) return;
  FEffectStyle = Value;
  FApplyingPreset = true;
  // Each change of style puts the highlight back to white, and lsFlying then overrides it; the
  // shadow colour is left alone.
  FColourHighlight = clWhite;
  switch (Value) {
    case lsNone:
      FDirectionHighlight = FDirectionShadow = ldNone;
      FDepthHighlight = FDepthShadow = 0;
      FAsButton = false;
      break;
    case lsCustom: FAsButton = false; break;
    // Raised and sunken leave FAsButton untouched, unlike the other styles, which clear it. A
    // button moves between these two while pressed and would otherwise stop being one.
    case lsRaised:
      FDirectionHighlight = ldUpLeft, FDepthHighlight = 1;
      FDirectionShadow = ldDownRight, FDepthShadow = 1;
      break;
    case lsSunken:
      FDirectionHighlight = ldDownRight, FDepthHighlight = 1;
      FDirectionShadow = ldUpLeft, FDepthShadow = 1;
      break;
    case lsShadow:
      FDirectionHighlight = ldNone, FDepthHighlight = 0;
      FDirectionShadow = ldDownRight, FDepthShadow = 2;
      FAsButton = false;
      break;
    // Both copies lie down and to the right, the grey one at 1 and the shadow at 5, so the face
    // seems to float above its shadow.
    case lsFlying:
      FDirectionHighlight = ldDownRight, FDepthHighlight = 1;
      FDirectionShadow = ldDownRight, FDepthShadow = 5;
      FColourHighlight = TColor(0x808080);
      FAsButton = false;
      break;
  }
  FApplyingPreset = false;
  Invalidate();
}

void TZelLabel::SetDepthHighlight(TZelLabelDepth Value) {
  // The type is unsigned, so an upper limit is enough: 25 becomes 20.
  FDepthHighlight = std::min<TZelLabelDepth>(Value, 20);
  Customised();
}

void TZelLabel::SetDepthShadow(TZelLabelDepth Value) {
  FDepthShadow = std::min<TZelLabelDepth>(Value, 20);
  Customised();
}

void TZelLabel::SetDirectionHighlight(TZelLabelDirection Value) {
  FDirectionHighlight = Value;
  Customised();
}

void TZelLabel::SetDirectionShadow(TZelLabelDirection Value) {
  FDirectionShadow = Value;
  Customised();
}

void TZelLabel::SetColourHighlight(TColor Value) {
  if (ChangeValue(FColourHighlight, Value)) Invalidate();
}

void TZelLabel::SetColourShadow(TColor Value) {
  if (ChangeValue(FColourShadow, Value)) Invalidate();
}

void TZelLabel::SetStyleHighlight(TZelLabelOption Value) {
  if (ChangeValue(FStyleHighlight, Value)) Invalidate();
}

void TZelLabel::SetStyleShadow(TZelLabelOption Value) {
  if (ChangeValue(FStyleShadow, Value)) Invalidate();
}

void TZelLabel::SetAsButton(bool Value) {
  // The preset comes first because changing the style may clear the flag, which is then set on the
  // next line. Turning the button off keeps the present look.
  if (Value) SetEffectStyle(lsRaised);
  FAsButton = Value;
}

void TZelLabel::SetAngle(TZelAngle Value) {
  // The angle is limited, not wrapped: 400 becomes 360 and -90 becomes 0. 360 still takes the
  // rotated drawing path, because Paint tests for 0.
  FAngle = std::clamp(Value, 0, 360);
  const double a = FAngle * std::numbers::pi / 180;
  // The sine and cosine are kept for Paint, so FAngle must not be changed without them.
  FCos = std::cos(a);
  FSin = std::sin(a);
  if (FAngle != 0) FAlignment = taLeftJustify;
  Invalidate();
}

void TZelLabel::SetAlignment(TAlignment Value) {
  if (ChangeValue(FAlignment, Value)) Invalidate();
}

HPALETTE TZelLabel::GetPalette() { return FBitmap->GetEmpty() ? nullptr : FBitmap->GetPalette(); }

void TZelLabel::Dispatch(TMessage& Message) {
  inherited::Dispatch(Message);
  if (Message.Msg == CM_TEXTCHANGED || Message.Msg == CM_FONTCHANGED) Invalidate();
}

// ---- Button behaviour -----------------------------------------------------------------
void TZelLabel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The look changes before the inherited call, so a mouse handler run from there already finds
  // the label sunken.
  if (FAsButton && GetEnabled() && Button == mbLeft) SetEffectStyle(lsSunken);
  inherited::MouseDown(Button, Shift, X, Y);
}

void TZelLabel::MouseMove(TShiftState Shift, int X, int Y) {
  // The mask keeps the mouse buttons of Shift and ignores keys such as Ctrl. The left button must
  // be the sole one held; dragging off the label raises it and dragging back sinks it again.
  if (FAsButton && GetEnabled() && (Shift * TShiftState{ssLeft, ssRight, ssMiddle}) == TShiftState{ssLeft}) {
    const bool inside = X >= 0 && Y >= 0 && X < GetWidth() && Y < GetHeight();
    SetEffectStyle(inside ? lsSunken : lsRaised);
  }
  inherited::MouseMove(Shift, X, Y);
}

void TZelLabel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A release outside needs no action here, as MouseMove has already raised the label on the way
  // out.
  if (FAsButton && GetEnabled() && X >= 0 && Y >= 0 && X < GetWidth() && Y < GetHeight()) SetEffectStyle(lsRaised);
  inherited::MouseUp(Button, Shift, X, Y);
}

// ---- Painting -------------------------------------------------------------------------
namespace {

// A rotated copy of Font turned by Angle degrees, drawn only with TrueType outlines.
HFONT RotatedFont(TFont* Font, int Angle) {
  LOGFONTA lf{};
  GetObjectA(Font->GetHandle(), sizeof lf, &lf);
  // GDI counts in tenths of a degree, so 45 becomes 450. The caller owns the font returned and
  // must delete it.
  lf.lfEscapement = lf.lfOrientation = Angle * 10;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  return CreateFontIndirectA(&lf);
}

}  // namespace

void TZelLabel::Paint() {
  const int width = GetWidth(), height = GetHeight();
  if (width <= 0 || height <= 0) return;
  const TPoint hd = LabelDirectionOffset(FDirectionHighlight), sd = LabelDirectionOffset(FDirectionShadow);
  // m and M are the smallest and largest offsets of the copies, with 0 for the face included.
  // Drawing everything shifted by -m keeps the copies from going off the top or left: raised gives
  // m = -1 and M = 1, so the highlight lands at 0, the face at 1 and the shadow at 2.
  int m = 0, M = 0;
  for (int v : {hd.x * FDepthHighlight, hd.y * FDepthHighlight, sd.x * FDepthShadow, sd.y * FDepthShadow}) {
    m = std::min(m, v);
    M = std::max(M, v);
  }
  // Right-aligned text moves left by the whole spread so that its deepest copy still fits, and
  // centred text by half of it.
  const int s = FAlignment == taLeftJustify ? 0 : FAlignment == taRightJustify ? M - m : (M - m) / 2;
  const std::string caption = GetText();
  const TRect client{0, 0, width, height};

  // The image collects the finished label; the mask is needed just for a textured face.
  TOwned<TBitmap> image(NewObject<TBitmap>()), mask(NewObject<TBitmap>());
  image->SetSize(width, height);
  mask->SetSize(width, height);
  TCanvas* ic = image->GetCanvas();
  TCanvas* mc = mask->GetCanvas();
  // What lies beneath shows through a transparent label.
  BitBlt(ic->GetHandle(), 0, 0, width, height, GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
  ic->SetFont(GetFont());
  mc->SetFont(GetFont());

  int x0 = 0, y0 = 0, c = 0, w = 0, h = 0;
  HFONT rotated[2] = {nullptr, nullptr};
  HGDIOBJ before[2] = {nullptr, nullptr};
  if (FAngle != 0) {
    const TSize size = ic->TextExtent(caption);
    w = size.cx, h = size.cy;
    // The caption is turned about the point (c, c), where c is half the width of the text with
    // three spaces added for margin.
    c = ic->TextWidth(caption + "   ") / 2;
    // TextOut wants the top left corner of the text, so it is worked back from the centre. With w
    // = 100, h = 30 and 90 degrees it is (c - 15, c + 50), from where the text runs upwards.
    x0 = c - int(std::trunc(w / 2.0 * FCos)) - int(std::trunc(h / 2.0 * FSin));
    y0 = c + int(std::trunc(w / 2.0 * FSin)) - int(std::trunc(h / 2.0 * FCos));
    TCanvas* canvases[2] = {ic, mc};
    for (int i = 0; i < 2; ++i) {
      rotated[i] = RotatedFont(GetFont(), FAngle);
      // The font goes into the device context behind the canvas's back; the previous one is kept
      // so that it can be put back before the font is deleted.
      before[i] = SelectObject(canvases[i]->GetHandle(), rotated[i]);
    }
  }
  HDC dc = ic->GetHandle();
  SetBkMode(dc, TRANSPARENT);

  if (!GetTransparent()) {
    ic->GetBrush()->SetStyle(bsSolid);
    ic->GetBrush()->SetColor(GetColor());
    if (FAngle == 0) {
      ic->FillRect(client);
    } else {
      const int cc = c + (M - m + 4) / 2;
      const double rw = w + M + m + 4, rh = h + M + m + 4;
      const double cx = cc + 2, cy = cc + 2;
      TPoint corners[4];
      const double xs[4] = {-rw / 2, rw / 2, rw / 2, -rw / 2}, ys[4] = {-rh / 2, -rh / 2, rh / 2, rh / 2};
      // The corners are turned by the text's own angle. The signs of the sine terms allow for y
      // growing downwards.
      for (int i = 0; i < 4; ++i)
        corners[i] = TPoint{int(std::lround(cx + xs[i] * FCos + ys[i] * FSin)),
                            int(std::lround(cy - xs[i] * FSin + ys[i] * FCos))};
      HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
      HGDIOBJ brush = SelectObject(dc, CreateSolidBrush(ColorToRGB(GetColor())));
      Polygon(dc, reinterpret_cast<POINT*>(corners), 4);
      // Selecting the old brush back returns the one created above, which can then be deleted.
      DeleteObject(SelectObject(dc, brush));
      SelectObject(dc, pen);
    }
    dc = ic->GetHandle();
    SetBkMode(dc, TRANSPARENT);
  }

  static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  // Upright text is cut to 255 characters, while turned text is drawn whole.
  const std::string shown = caption.substr(0, 255);
  auto textAt = [&](HDC Target, int Dx, int Dy, COLORREF Colour) {
    SetTextColor(Target, Colour);
    SetBkMode(Target, TRANSPARENT);
    // Upright text wraps within the label and obeys the alignment; turned text is a single line
    // placed by x0 and y0.
    if (FAngle == 0) {
      RECT r = client;
      OffsetRect(&r, Dx - s, Dy);
      DrawTextA(Target, shown.data(), int(shown.size()), &r, alignments[FAlignment] | DT_WORDBREAK | DT_EXPANDTABS);
    } else {
      TextOutA(Target, x0 + Dx, y0 + Dy, caption.data(), int(caption.size()));
    }
  };
  auto layers = [&](TZelLabelDepth Depth, TPoint Dir, TZelLabelOption Style, TColor Colour) {
    const COLORREF colour = ColorToRGB(Colour);
    // Normal style draws one copy at full depth. Extruding a depth of 3 draws copies at 3, 2 and
    // 1, the farthest first, so nearer ones cover it.
    const int last = Style == loExtrude && Depth > 1 ? 1 : Depth;
    for (int k = Depth; k >= last; --k) textAt(ic->GetHandle(), k * Dir.x - m, k * Dir.y - m, colour);
  };
  // Shadow, highlight and face are drawn in this order, each over the one before.
  layers(FDepthShadow, sd, FStyleShadow, FColourShadow);
  layers(FDepthHighlight, hd, FStyleHighlight, FColourHighlight);

  if (FBitmap->GetEmpty()) {
    textAt(ic->GetHandle(), -m, -m, ColorToRGB(GetFont()->GetColor()));
  } else {
    mc->GetBrush()->SetStyle(bsSolid);
    mc->GetBrush()->SetColor(clWhite);
    mc->FillRect(client);
    // The mask is black where the face's letters are and white elsewhere.
    textAt(mc->GetHandle(), -m, -m, RGB(0, 0, 0));
    const RECT all = client;
    // Inverting with the texture, blacking out the letters and inverting again leaves the
    // background unchanged, since two inversions cancel, and puts the plain texture in the
    // letters. Both tilings must start at the same origin.
    TileBlt(ic->GetHandle(), FBitmap.get(), all, SRCINVERT);
    BitBlt(ic->GetHandle(), 0, 0, width, height, mc->GetHandle(), 0, 0, SRCAND);
    TileBlt(ic->GetHandle(), FBitmap.get(), all, SRCINVERT);
  }
  if (rotated[0]) {
    TCanvas* canvases[2] = {ic, mc};
    for (int i = 0; i < 2; ++i) {
      // The old font goes back first, because a font should not be deleted while it is selected.
      SelectObject(canvases[i]->GetHandle(), before[i]);
      DeleteObject(rotated[i]);
    }
  }
  TRect inner;
  // The bevel is painted last and so lies over any text that reaches the edge.
  FBevel->Paint(ic, client, inner, true);
  HDC target = GetCanvas()->GetHandle();
  HPALETTE palette = FBitmap->GetEmpty() ? nullptr : FBitmap->GetPalette();
  HPALETTE old = nullptr;
  // On a palette display the texture's colours have to be realised before the copy, and the
  // earlier palette is restored after it.
  if (palette) {
    old = SelectPalette(target, palette, TRUE);
    RealizePalette(target);
  }
  BitBlt(target, 0, 0, width, height, ic->GetHandle(), 0, 0, SRCCOPY);
  if (old) SelectPalette(target, old, TRUE);
}

void RegisterZelLabel() { RegisterClass<TZelLabel>(); }
