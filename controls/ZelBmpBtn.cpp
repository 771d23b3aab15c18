/*
 * Draws and runs a button whose look follows a few state flags. BuildGlyphs turns the current
 * picture into a strip of cells, GlyphIndex picks a cell from the state, and PaintButton draws the
 * frame and then, through DrawContent, glyph and caption. The mouse handlers and Dispatch change
 * FTracking, FPressed, FDrawDown and FMouseInside and have the button redrawn at once where its
 * look depends on them. Setters that affect the cells rebuild the strip, while those of mere
 * layout only invalidate. No strip is built while the component loads, so Loaded catches up
 * afterwards.
 */
#include "ZelBmpBtn.h"

#include <windows.h>

#include <algorithm>

#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "engine/ZelUtils.h"

// The names stand in the order of the TZelButtonStyle enumerators, so a new style has to go at the
// same place in both lists.
const TEnumType ZelButtonStyleType{
    "TZelButtonStyle", {"bsRegular", "bsIndent", "bsLight", "bsDark", "bsMono", "bsExplorer", "bsHighLight", "bsNone"}};
const TEnumType ZelTextAlignType{"TZelTextAlign",
                                 {"ttaTopLeft", "ttaTop", "ttaTopRight", "ttaRight", "ttaBottomRight", "ttaBottom",
                                  "ttaBottomLeft", "ttaLeft", "ttaCenter"}};

// ---- Glyph routines -----------------------------------------------------------------
void GrayScaleBitmap(TBitmap* Bitmap, int WeightRed, int WeightGreen, int WeightBlue) {
  if (!Bitmap || Bitmap->GetEmpty()) return;
  const int sum = WeightRed + WeightGreen + WeightBlue;
  // Weights that add up to zero would divide by zero below, so the picture is left unchanged.
  if (sum == 0) return;
  TCanvas* c = Bitmap->GetCanvas();
  HDC dc = c->GetHandle();
  for (int y = 0; y < Bitmap->GetHeight(); ++y) {
    for (int x = 0; x < Bitmap->GetWidth(); ++x) {
      const COLORREF p = GetPixel(dc, x, y);
      // The division drops the remainder: with weights 1, 1, 1 the colour (30, 60, 91) gives 181 /
      // 3 = 60.
      const int g = (GetRValue(p) * WeightRed + GetGValue(p) * WeightGreen + GetBValue(p) * WeightBlue) / sum;
      SetPixel(dc, x, y, RGB(g, g, g));
    }
  }
  // The pixels were written through the device context, past the canvas, so the canvas has to be
  // told of the change.
  c->Changed();
}

// A monochrome copy serves as the mask and a fresh bitmap takes the drawing. The caller's bitmap
// is replaced only at the end, by one of the same size.
void EmbossBitmap(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->GetEmpty()) return;
  const int w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
  TOwned<TBitmap> mono(NewObject<TBitmap>());
  mono->Assign(Bitmap);
  mono->GetCanvas()->GetFont()->SetColor(clWhite);
  mono->GetCanvas()->GetBrush()->SetColor(clBlack);
  mono->SetMonochrome(true);
  TOwned<TBitmap> result(NewObject<TBitmap>());
  result->SetSize(w, h);
  TCanvas* c = result->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(clBtnFace);
  c->FillRect(TRect{0, 0, w, h});
  HDC dc = c->GetHandle();
  HDC source = mono->GetCanvas()->GetHandle();
  // GDI expands a one-bit source with these colours, 0 to the text colour and 1 to the background.
  // Black and white make the two cases all zeros and all ones, which the raster operation needs as
  // a mask.
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  // Read from the name, the result is D xor (S and (P xor D)): a white source pixel takes the
  // brush, a black one leaves the destination alone.
  constexpr DWORD DSPDxax = 0x00E20746;
  const auto emboss = [&](TColor Colour, int Offset, int W, int H) {
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Colour));
    HGDIOBJ old = SelectObject(dc, brush);
    BitBlt(dc, Offset, Offset, W, H, source, 0, 0, DSPDxax);
    SelectObject(dc, old);
    DeleteObject(brush);
  };
  // The highlight goes first, one pixel right and down. The shadow then covers all but the rim of
  // it, and swapping the two calls would let the highlight cover the shadow.
  emboss(clBtnHighlight, 1, w + 1, h + 1);
  emboss(clBtnShadow, 0, w, h);
  c->Changed();
  Bitmap->Assign(result.get());
}

// Reduces the picture to two colours before embossing. With a silver top-left pixel, silver and
// white pixels turn silver and a red one turns black.
void MonoEmbossBitmap(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->GetEmpty()) return;
  TCanvas* c = Bitmap->GetCanvas();
  HDC dc = c->GetHandle();
  const COLORREF top = GetPixel(dc, 0, 0);
  for (int y = 0; y < Bitmap->GetHeight(); ++y) {
    for (int x = 0; x < Bitmap->GetWidth(); ++x) {
      const COLORREF p = GetPixel(dc, x, y);
      SetPixel(dc, x, y, p == RGB(255, 255, 255) || p == top ? top : RGB(0, 0, 0));
    }
  }
  c->Changed();
  EmbossBitmap(Bitmap);
}

// ---- TZelBitmapButton -----------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelBitmapButton, TZelCustomBitmapListControl)

std::vector<TPropInfo> TZelBitmapButton::PublishedProps() {
  using B = TZelBitmapButton;
  auto props = ControlProps({"Caption", "Color", "DragCursor", "Enabled", "Font", "ParentColor", "ParentFont",
                             "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "OnClick", "OnDragDrop",
                             "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
  auto list = BitmapListControlProps();
  props.insert(props.end(), list.begin(), list.end());
  props.push_back(published::Enum<B>("ButtonStyle", &B::GetButtonStyle, &B::SetButtonStyle, ZelButtonStyleType));
  props.push_back(published::Int<B>("NumGlyphs", &B::GetNumGlyphs, &B::SetNumGlyphs));
  props.push_back(published::Bool<B>("AutoSize", &B::GetAutoSize, &B::SetAutoSize));
  props.push_back(published::Bool<B>("AutoGray", &B::GetAutoGray, &B::SetAutoGray));
  props.push_back(published::Bool<B>("ShowDisabled", &B::GetShowDisabled, &B::SetShowDisabled));
  props.push_back(published::Bool<B>("ShowPressed", &B::GetShowPressed, &B::SetShowPressed));
  props.push_back(published::Enum<B>("TextAlign", &B::GetTextAlign, &B::SetTextAlign, ZelTextAlignType));
  props.push_back(published::Bool<B>("WordWrap", &B::GetWordWrap, &B::SetWordWrap));
  props.push_back(published::Int<B>("Spacing", &B::GetSpacing, &B::SetSpacing));
  props.push_back(published::Int<B>("BorderWidth", &B::GetBorderWidth, &B::SetBorderWidth));
  props.push_back(published::Int<B>("DownIndentHoriz", &B::GetDownIndentHoriz, &B::SetDownIndentHoriz));
  props.push_back(published::Int<B>("DownIndentVert", &B::GetDownIndentVert, &B::SetDownIndentVert));
  props.push_back(published::Bool<B>("Down", &B::GetDown, &B::SetDown));
  props.push_back(published::Bool<B>("Switch", &B::GetSwitch, &B::SetSwitch));
  props.push_back(published::Bool<B>("DoubleBuffer", &B::GetDoubleBuffer, &B::SetDoubleBuffer));
  props.push_back(published::Bool<B>("AllowRightMouse", &B::GetAllowRightMouse, &B::SetAllowRightMouse));
  props.push_back(published::Bool<B>("Transparent", &B::GetTransparent, &B::SetTransparent));
  props.push_back(published::Event<B>("OnGetGlyphIndex", &B::OnGetGlyphIndex));
  props.push_back(published::Event<B>("OnMouseEnter", &B::OnMouseEnter));
  props.push_back(published::Event<B>("OnMouseExit", &B::OnMouseExit));
  return props;
}

TZelBitmapButton::TZelBitmapButton(TComponent* AOwner) : TZelCustomBitmapListControl(AOwner) {
  // The button raises its clicks itself.
  SetControlStyle(GetControlStyle() - TControlStyle{csClickEvents, csDoubleClicks, csOpaque, csSetCaption});
  // PaintButton draws the frames for each style, so the inherited bevel is switched off.
  FBevel->SetBevelOuter(bvNone);
  SetBounds(0, 0, 40, 40);
  SetTransparent(true);
}

TZelBitmapButton::~TZelBitmapButton() {
  FBackBuffer.reset();
  FreeStrip();
}

// Frees the strip only if BuildGlyphs made it, since a borrowed strip is the list's own picture.
// Pointer and flag are cleared together, so a second call does nothing.
void TZelBitmapButton::FreeStrip() {
  if (FOwnsGlyphStrip && FGlyphStrip) FGlyphStrip->Free();
  FGlyphStrip = nullptr;
  FOwnsGlyphStrip = false;
}

// True while properties are still arriving or the button is being destroyed, when picture and
// glyph count may not belong together. GuessNumGlyphs and BuildGlyphs then return at once.
bool TZelBitmapButton::Busy() const {
  const auto state = GetComponentState();
  return state.Contains(csLoading) || state.Contains(csReading) || state.Contains(csDestroying);
}

// ---- Setters --------------------------------------------------------------------------
void TZelBitmapButton::SetButtonStyle(TZelButtonStyle Value) {
  if (ChangeValue(FButtonStyle, Value)) BuildGlyphs();
}

void TZelBitmapButton::SetNumGlyphs(int32_t Value) {
  // Cell widths are divided by this count, so it is held at 1 or more.
  if (ChangeValue(FNumGlyphs, std::max(Value, 1))) BuildGlyphs();
}

// Rebuilds even if the value is the same, so setting true again fits a button that was resized
// meanwhile back to its cell.
void TZelBitmapButton::SetAutoSize(bool Value) {
  FAutoSize = Value;
  BuildGlyphs();
}

void TZelBitmapButton::SetAutoGray(bool Value) {
  if (ChangeValue(FAutoGray, Value)) BuildGlyphs();
}

// Despite its name this concerns the enabled button: GlyphIndex uses it to show a dimmed cell in
// the bsExplorer and bsHighLight styles while the mouse is elsewhere.
void TZelBitmapButton::SetShowDisabled(bool Value) {
  if (ChangeValue(FShowDisabled, Value)) Invalidate();
}

void TZelBitmapButton::SetTextAlign(TZelTextAlign Value) {
  if (ChangeValue(FTextAlign, Value)) Invalidate();
}

void TZelBitmapButton::SetWordWrap(bool Value) {
  if (ChangeValue(FWordWrap, Value)) Invalidate();
}

void TZelBitmapButton::SetSpacing(int32_t Value) {
  if (ChangeValue(FSpacing, Value)) Invalidate();
}

void TZelBitmapButton::SetBorderWidth(uint32_t Value) {
  if (ChangeValue(FBorderWidth, Value)) Invalidate();
}

void TZelBitmapButton::SetDownIndentHoriz(int32_t Value) {
  if (ChangeValue(FDownIndentHoriz, std::max(Value, 0))) Invalidate();
}

void TZelBitmapButton::SetDownIndentVert(int32_t Value) {
  if (ChangeValue(FDownIndentVert, std::max(Value, 0))) Invalidate();
}

// FPressed and FDrawDown follow FDown, so a button that is held down paints as pressed without any
// mouse button. Setting the present value again changes none of them.
void TZelBitmapButton::SetDown(bool Value) {
  if (!ChangeValue(FDown, Value)) return;
  FPressed = FDrawDown = Value;
  Refresh();
}

// The flag is stored at once, but the buffer is made only at run time and after loading. Loaded
// calls again with the stored flag, so an unchanged value must not end the call early here.
void TZelBitmapButton::SetDoubleBuffer(bool Value) {
  if (!Value) {
    if (!FDoubleBuffer) return;
    FDoubleBuffer = false;
    if (FBackBuffer) {
      FBackBuffer.reset();
      Repaint();
    }
    return;
  }
  FDoubleBuffer = true;
  const auto state = GetComponentState();
  if (state.Contains(csDesigning) || state.Contains(csLoading) || state.Contains(csReading) || FBackBuffer) return;
  FBackBuffer.reset(NewObject<TBitmap>());
  // Twice the button's height: the upper half is where the button is composed, the lower half
  // keeps the background. A 40 x 30 button gets a 40 x 60 buffer.
  FBackBuffer->SetSize(GetWidth(), 2 * GetHeight());
  Repaint();
}

void TZelBitmapButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Compared before the inherited call, while GetWidth and GetHeight still give the old size.
  if (FBackBuffer && (AWidth != GetWidth() || AHeight != GetHeight())) FBackBuffer->SetSize(AWidth, 2 * AHeight);
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// The inherited call comes first because BuildGlyphs does nothing while the component still counts
// as loading.
void TZelBitmapButton::Loaded() {
  inherited::Loaded();
  BuildGlyphs();
  SetDoubleBuffer(FDoubleBuffer);
}

// Right and bottom edges are outside: at width 40, X = 39 is in and X = 40 is not.
bool TZelBitmapButton::PtInClient(int X, int Y) const {
  return X >= 0 && Y >= 0 && X < GetWidth() && Y < GetHeight();
}

// ---- Glyphs ---------------------------------------------------------------------------
void TZelBitmapButton::BitmapChanged() {
  // The count is guessed first because BuildGlyphs divides the picture by it.
  if (HasBitmap()) GuessNumGlyphs();
  BuildGlyphs();
  inherited::BitmapChanged();
}

void TZelBitmapButton::CMTransparentChanged(TMessage& Message) {
  BuildGlyphs();
  inherited::CMTransparentChanged(Message);
}

// Takes the cells to be square if the width is a multiple of the height: 64 x 16 gives 4, while 40
// x 16 leaves the count at 1. A count other than 1 is kept, whether it was set or guessed earlier.
void TZelBitmapButton::GuessNumGlyphs() {
  if (Busy() || FNumGlyphs != 1 || !HasBitmap()) return;
  TBitmap* b = CurrentBitmap();
  const int w = b->GetWidth(), h = b->GetHeight();
  if (h > 0 && w % h == 0) FNumGlyphs = std::clamp(w / h, 1, 4);
}

void TZelBitmapButton::BuildGlyphs() {
  if (Busy()) return;
  TBitmap* b = CurrentBitmap();
  if (!b || b->GetEmpty()) {
    FreeStrip();
    return;
  }
  const int cellW = b->GetWidth() / FNumGlyphs, h = b->GetHeight();
  if (FAutoSize && cellW > 0 && h > 0) SetBounds(GetLeft(), GetTop(), cellW, h);
  // Two made cells are needed when a lone glyph must also serve the disabled state, or when a
  // hot-tracking style wants its grey cell. Otherwise the picture itself can be the strip.
  const bool extra = FNumGlyphs == 1 || ((FButtonStyle == bsExplorer || FButtonStyle == bsHighLight) && FAutoGray);
  if (extra && cellW > 0) {
    // An owned strip is reused and resized. A borrowed one is only let go of, as drawing into it
    // would change the list's picture.
    if (!FGlyphStrip || !FOwnsGlyphStrip) {
      FGlyphStrip = NewObject<TBitmap>();
      FOwnsGlyphStrip = true;
    }
    FGlyphStrip->SetHandleType(b->GetHandleType());
    // The grey cell lands at index FNumGlyphs and the embossed one right after it. One glyph 16
    // wide gives a strip of 48, with the original at 0, grey at 16 and embossed at 32.
    FGlyphStrip->SetSize((FNumGlyphs + 2) * cellW, h);
    TCanvas* strip = FGlyphStrip->GetCanvas();
    strip->Draw(0, 0, b);
    const TRect cell0{0, 0, cellW, h};
    TOwned<TBitmap> scratch(NewObject<TBitmap>());
    scratch->SetSize(cellW, h);
    scratch->GetCanvas()->CopyRect(cell0, b->GetCanvas(), cell0);
    GrayScaleBitmap(scratch.get(), 11, 59, 30);
    strip->Draw(FNumGlyphs * cellW, 0, scratch.get());
    // GrayScaleBitmap worked in place, so the first cell is copied afresh before it is embossed.
    scratch->SetSize(cellW, h);
    scratch->GetCanvas()->CopyRect(cell0, b->GetCanvas(), cell0);
    MonoEmbossBitmap(scratch.get());
    strip->Draw((FNumGlyphs + 1) * cellW, 0, scratch.get());
  } else {
    // An owned strip must be freed before the pointer is overwritten with the borrowed picture.
    if (FOwnsGlyphStrip) FreeStrip();
    FGlyphStrip = b;
    FOwnsGlyphStrip = false;
  }
  Invalidate();
}

// The cell width comes from the picture, not the strip, so indexes from FNumGlyphs on reach the
// made cells. With 3 glyphs in 48 pixels, index 3 covers 48 to 64.
TRect TZelBitmapButton::CellRect(int32_t Index) const {
  TBitmap* b = CurrentBitmap();
  if (!b) return TRect{};
  const int cellW = b->GetWidth() / FNumGlyphs;
  return TRect{cellW * Index, 0, cellW * (Index + 1), b->GetHeight()};
}

int32_t TZelBitmapButton::GlyphIndex() {
  int32_t index = -1;
  // The handler starts with -1, and leaving it there hands the choice to the rules below. Another
  // value is returned as it is, and DrawGlyph checks its range.
  if (OnGetGlyphIndex) OnGetGlyphIndex(this, FDrawDown, index);
  if (index != -1) return index;
  const bool enabled = GetEnabled();
  index = 0;
  switch (FNumGlyphs) {
    case 2: index = enabled ? 0 : 1; break;
    case 3: index = !enabled ? 1 : FDrawDown ? 2 : 0; break;
    // Disabled wins over down, and down over pressed. A held button therefore shows cell 3 even
    // during a new press.
    case 4: index = !enabled ? 1 : FDown ? 3 : FDrawDown ? 2 : 0; break;
    default: break;
  }
  // An enabled, raised button in a hot-tracking style looks dimmed until the mouse enters. With 2
  // glyphs that is the made grey cell 2, or the picture's own cell 1 when FAutoGray is off.
  if ((FButtonStyle == bsExplorer || FButtonStyle == bsHighLight) && enabled && !FDown && !FMouseInside &&
      FShowDisabled) {
    if (FAutoGray) index = FNumGlyphs;
    else if (FNumGlyphs > 1) index = 1;
  }
  // With one glyph, 2 is the embossed cell, which BuildGlyphs makes for this count whatever the
  // style.
  if (!enabled && FNumGlyphs == 1) index = 2;
  return index;
}

void TZelBitmapButton::DrawGlyph(TCanvas* Canvas, TRect R) {
  if (!HasBitmap() || !FGlyphStrip) return;
  TBitmap* b = CurrentBitmap();
  const int32_t index = GlyphIndex();
  const TRect cell = CellRect(index);
  // A cell the strip does not hold (a handler's index out of range) draws nothing.
  if (index < 0 || cell.right > FGlyphStrip->GetWidth() || cell.right <= cell.left) return;
  // R is a copy, so the shift does not reach the caption, which DrawCaption moves by the same
  // amount itself.
  if (FDrawDown && FShowPressed) OffsetRect(&R, FDownIndentHoriz, FDownIndentVert);
  // Without transparency the key is the bottom-left pixel of the chosen cell, so each cell can
  // have its own background colour.
  const TColor key = FTransparent
                         ? GetTransparentColor()
                         : GetBitmapPixel(FGlyphStrip, TPoint{b->GetWidth() * index / FNumGlyphs, b->GetHeight() - 1});
  DrawTransparentRect(Canvas->GetHandle(), FGlyphStrip, R.left, key, cell, R.top);
}

// Places the glyph opposite the caption. In a 40 x 40 button with a 16 x 16 glyph, spacing 2 and
// ttaBottom, the glyph sits at left 12, top 2, and the caption starts at 18 + 2 = 20. Without a
// picture the glyph rectangle is empty, but it still anchors the caption.
void TZelBitmapButton::DrawContent(TCanvas* Canvas) {
  int gw = 0, gh = 0;
  if (HasBitmap()) {
    TBitmap* b = CurrentBitmap();
    const int cellW = b->GetWidth() / FNumGlyphs;
    gw = cellW ? cellW : b->GetWidth();
    gh = b->GetHeight();
  }
  const int w = GetWidth(), h = GetHeight();
  int top, left;
  switch (FTextAlign) {
    case ttaBottomRight: case ttaBottom: case ttaBottomLeft: top = FSpacing; break;
    case ttaTopLeft: case ttaTop: case ttaTopRight: top = h - gh - FSpacing; break;
    default: top = (h - gh) / 2;
  }
  switch (FTextAlign) {
    case ttaLeft: left = w - gw - FSpacing; break;
    case ttaRight: left = FSpacing; break;
    default: left = (w - gw) / 2;
  }
  const TRect g{left, top, left + gw, top + gh};
  if (HasBitmap()) DrawGlyph(Canvas, g);
  if (!GetText().empty()) DrawCaption(Canvas, g);
}

void TZelBitmapButton::DrawCaption(TCanvas* Canvas, const TRect& G) {
  const std::string caption = GetText();
  Canvas->SetFont(GetFont());
  const UINT lines = FWordWrap ? DT_WORDBREAK : DT_SINGLELINE;
  TRect r{0, 0, GetWidth(), GetHeight()};
  // DT_CALCRECT only measures: r comes back with the text's size, and nothing is drawn. The same
  // line flags are used for drawing, so both passes break the text alike.
  Canvas->TextRect(r, caption, DT_CALCRECT | DT_END_ELLIPSIS | lines);
  const int tw = r.right - r.left, th = r.bottom - r.top, w = GetWidth(), h = GetHeight();
  int dx = 0, dy = 0;
  switch (FTextAlign) {
    case ttaTopLeft: dx = FSpacing, dy = G.top - th - FSpacing; break;
    case ttaTop: dx = w / 2 - tw / 2, dy = G.top - th - FSpacing; break;
    case ttaTopRight: dx = w - tw - FSpacing, dy = G.top - th - FSpacing; break;
    case ttaRight: dx = w - tw - FSpacing, dy = h / 2 - th / 2; break;
    case ttaBottomRight: dx = w - tw - FSpacing, dy = G.bottom + FSpacing; break;
    case ttaBottom: dx = w / 2 - tw / 2, dy = G.bottom + FSpacing; break;
    case ttaBottomLeft: dx = FSpacing, dy = G.bottom + FSpacing; break;
    case ttaLeft: dx = FSpacing, dy = h / 2 - th / 2; break;
    case ttaCenter: dx = w / 2 - tw / 2 - 7, dy = h / 2 - th / 2; break;
  }
  if (FDrawDown && FShowPressed) dx += FDownIndentHoriz, dy += FDownIndentVert;
  OffsetRect(&r, dx, dy);
  Canvas->GetBrush()->SetStyle(bsClear);
  const UINT format = DT_END_ELLIPSIS | DT_CENTER | DT_NOCLIP | lines;
  if (GetEnabled()) {
    Canvas->TextRect(r, caption, format);
    return;
  }
  // A disabled caption is drawn twice: the highlight copy one pixel right and down, then the
  // shadow copy over it, for an engraved look.
  TRect shifted = r;
  OffsetRect(&shifted, 1, 1);
  Canvas->GetFont()->SetColor(clBtnHighlight);
  Canvas->TextRect(shifted, caption, format);
  Canvas->GetFont()->SetColor(clBtnShadow);
  Canvas->TextRect(r, caption, format);
}

// ---- Painting -------------------------------------------------------------------------
void TZelBitmapButton::PaintButton(TCanvas* Canvas) {
  const int w = GetWidth(), h = GetHeight();
  const int bw = int(FBorderWidth);
  const bool designing = GetComponentState().Contains(csDesigning);
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(GetColor());
  TPen* pen = Canvas->GetPen();
  pen->SetStyle(psSolid);
  pen->SetMode(pmCopy);
  pen->SetColor(clBlack);
  pen->SetWidth(bw);
  // A transparent button must not cover the background that its parent painted.
  auto fill = [&] {
    if (FTransparent) return;
    Canvas->GetBrush()->SetStyle(bsSolid);
    Canvas->GetBrush()->SetColor(GetColor());
    Canvas->FillRect(TRect{0, 0, w, h});
  };
  auto outline = [&](TColor Top, TColor Bottom) {
    if (!designing) return;
    TRect r{0, 0, w, h};
    Frame3D(Canvas, r, Top, Bottom, 1);
  };
  TRect r{0, 0, w, h};
  // All calls share r, which Frame3D shrinks by the width drawn, so a second frame nests inside
  // the first.
  auto frame = [&](TColor Top, TColor Bottom, int Width) { Frame3D(Canvas, r, Top, Bottom, Width); };
  auto raisedOrPushed = [&] {
    if (FDrawDown && FShowPressed) {
      frame(clBlack, clBtnHighlight, bw);
      frame(clBtnShadow, clBtnFace, bw);
    } else if (FButtonStyle == bsRegular || !FDrawDown) {
      frame(clBtnHighlight, clBlack, bw);
      frame(clBtnFace, clBtnShadow, bw);
    }
  };
  switch (FButtonStyle) {
    case bsRegular: {
      // Rectangle fills its inside with the brush, so the transparent button draws only an outline
      // with Frame3D.
      if (!FTransparent) {
        Canvas->Rectangle(1, 1, w, h);
      } else {
        TRect b{1, 1, w, h};
        Frame3D(Canvas, b, clBlack, clBlack, bw);
      }
      raisedOrPushed();
      break;
    }
    case bsIndent: {
      if (!FTransparent) {
        pen->SetColor(clBtnShadow);
        Canvas->Rectangle(0, 0, w - 1, h - 1);
      } else {
        TRect b{0, 0, w - 1, h - 1};
        Frame3D(Canvas, b, clBtnShadow, clBtnShadow, bw);
      }
      // One pixel right and down from the shadow rectangle, so the two lines together look like a
      // groove.
      TRect l{1, 1, w, h};
      Frame3D(Canvas, l, clBtnHighlight, clBtnHighlight, bw);
      if (FDrawDown && FShowPressed) {
        frame(clBlack, clBtnHighlight, bw);
        frame(clBtnShadow, clBtnFace, bw);
      } else if (!FDrawDown) {
        frame(clBtnShadow, clBtnHighlight, bw);
      }
      break;
    }
    case bsLight:
    case bsDark:
    case bsMono: {
      static const TColor light[] = {clBtnHighlight, clBtnFace, clBtnHighlight};
      static const TColor dark[] = {clBtnShadow, cl3DDkShadow, cl3DDkShadow};
      // Index into the two colour tables: bsLight is 0, bsDark 1 and bsMono 2. This relies on the
      // three styles staying adjacent in the enumeration.
      const int k = int(FButtonStyle) - int(bsLight);
      fill();
      outline(light[k], dark[k]);
      if (FDrawDown && FShowPressed) frame(dark[k], light[k], 1);
      else if (!FDrawDown) frame(light[k], dark[k], 1);
      break;
    }
    case bsExplorer: {
      fill();
      outline(clBtnHighlight, clBtnShadow);
      // This style is flat until the mouse enters. A press dragged outside loses its frame as
      // well, unless the button is held down.
      if (FDrawDown) {
        if (FMouseInside || FDown) {
          if (FShowPressed) frame(clBtnShadow, clBtnHighlight, bw);
          else frame(clBtnHighlight, clBtnShadow, bw);
        }
      } else if (FMouseInside) {
        frame(clBtnHighlight, clBtnShadow, bw);
      }
      break;
    }
    case bsHighLight:
    case bsNone: {
      fill();
      // These styles have no frame, so a dotted outline shows the button's extent in the designer.
      if (designing) {
        pen->SetStyle(psDot);
        pen->SetWidth(1);
        Canvas->GetBrush()->SetStyle(bsClear);
        Canvas->Rectangle(0, 0, w, h);
      }
      break;
    }
  }
  HDC dc = Canvas->GetHandle();
  // The caption is drawn with DT_NOCLIP and the glyph may be shifted, so the clip keeps both
  // inside the button. In the back buffer it also protects the saved background just below.
  // RestoreDC lifts the clip again.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, 0, 0, w, h);
  DrawContent(Canvas);
  RestoreDC(dc, saved);
}

void TZelBitmapButton::Paint() {
  // The background has to be saved before PaintButton draws over it, since RedrawNow later starts
  // from this copy.
  if (FBackBuffer && !GetComponentState().Contains(csDesigning)) {
    // What the parent painted beneath the button.
    BitBlt(FBackBuffer->GetCanvas()->GetHandle(), 0, GetHeight(), GetWidth(), GetHeight(),
           GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
  }
  PaintButton(GetCanvas());
}

// Shows a state change at once instead of waiting for a paint message. With a buffer, the button
// is composed out of sight and copied over in one step, which avoids flicker.
void TZelBitmapButton::RedrawNow() {
  if (!GetVisible()) return;
  if (GetComponentState().Contains(csDesigning)) {
    Repaint();
    return;
  }
  if (FBackBuffer) {
    HDC buffer = FBackBuffer->GetCanvas()->GetHandle();
    const int w = GetWidth(), h = GetHeight();
    // Putting the saved background back wipes the previous glyph and frame before the new state is
    // painted over it.
    BitBlt(buffer, 0, 0, w, h, buffer, 0, h, SRCCOPY);
    PaintButton(FBackBuffer->GetCanvas());
    if (GetParent() && GetParent()->HandleAllocated())
      BitBlt(GetCanvas()->GetHandle(), 0, 0, w, h, FBackBuffer->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    return;
  }
  // A transparent button without a buffer has its parent paint the background again,
  // so the cell drawn before does not show through the new one's transparent pixels.
  if (FTransparent) Repaint();
  else if (GetParent() && GetParent()->HandleAllocated()) PaintButton(GetCanvas());
}

// ---- Mouse and messages ---------------------------------------------------------------
void TZelBitmapButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Counts(Button)) {
    inherited::MouseDown(Button, Shift, X, Y);
    return;
  }
  // A second counted button pressed during a press is ignored, so one press has one owner until it
  // is released.
  if (!GetEnabled() || FTracking) return;
  SetMouseCapture(true);
  FTracking = true;
  if (PtInClient(X, Y)) {
    FPressed = FDrawDown = true;
    RedrawNow();
  }
  // Called after the state has changed and been drawn, so a mouse-down handler already finds the
  // button pressed.
  inherited::MouseDown(Button, Shift, X, Y);
  TPopupMenu* menu = GetPopupMenu();
  if (menu && menu->GetAutoPopup()) {
    menu->SetPopupComponent(this);
    const TPoint p = ClientToScreen(TPoint{0, GetHeight() + 2});
    menu->Popup(p.x, p.y);
    MSG msg;
    // Mouse messages left over from closing the menu are thrown away, so the click that dismissed
    // it does not press the button again.
    while (PeekMessageA(&msg, nullptr, WM_MOUSEFIRST, 0x20A, PM_REMOVE)) {
    }
    // The menu took the real release, so the press is ended by hand. The coordinates are those of
    // the press, so a press inside the button also leads to Click.
    MouseUp(Button, Shift, X, Y);
    SetMouseCapture(false);
  }
}

// During a press the button rises when the mouse leaves it and sinks when it returns, with a
// redraw only at the crossing. A held button stays down wherever the mouse goes.
void TZelBitmapButton::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  if (!FPressed || FDown) return;
  const bool inside = PtInClient(X, Y);
  if (inside == FDrawDown) return;
  FDrawDown = inside;
  RedrawNow();
}

void TZelBitmapButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Counts(Button)) {
    inherited::MouseUp(Button, Shift, X, Y);
    return;
  }
  if (!GetEnabled() || !FTracking) return;
  const bool inside = PtInClient(X, Y);
  FTracking = false;
  FPressed = false;
  // A button held by FDown keeps its pressed look after the release.
  if (!FDown) FDrawDown = false;
  FMouseInside = inside;
  // A switch toggles only on a release inside, and SetDown does the redraw. The first click sets
  // FDown, FPressed and FDrawDown, and the next one clears all three.
  if (!FSwitch) RedrawNow();
  else if (inside) SetDown(!FDown);
  inherited::MouseUp(Button, Shift, X, Y);
  SetMouseCapture(false);
  // Click comes last, so its handler finds the new state in place and the mouse capture released.
  if (inside) Click();
}

void TZelBitmapButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR:
      if (GetEnabled() && IsAccel(WORD(Message.WParam), GetText())) {
        Click();
        // A nonzero result marks the accelerator as handled, so the search for a matching control
        // ends here.
        Message.Result = 1;
        return;
      }
      break;
    case CM_ENABLEDCHANGED:
      inherited::Dispatch(Message);
      if (!GetEnabled()) {
        // A press in progress ends here: its release would be ignored and keep the mouse.
        if (FTracking) SetMouseCapture(false);
        // FDown is left alone, so a toggled button is still down when it is enabled again.
        FDrawDown = FPressed = FTracking = FMouseInside = false;
      }
      Repaint();
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
      inherited::Dispatch(Message);
      // An LParam of 0 or this button means the message is about the button itself. Others concern
      // a different control and must not change the hover state.
      if (Message.LParam != 0 && Message.LParam != reinterpret_cast<LPARAM>(this)) return;
      // A disabled or held button does not track the mouse, so its enter and exit events do not
      // fire either.
      if (!GetEnabled() || FDown) return;
      const bool enter = Message.Msg == CM_MOUSEENTER;
      FMouseInside = enter;
      // The other styles do not look at FMouseInside when painting, so a redraw would change
      // nothing for them.
      if (FButtonStyle == bsExplorer || FButtonStyle == bsHighLight) RedrawNow();
      const TNotifyEvent& event = enter ? OnMouseEnter : OnMouseExit;
      if (event) event(this);
      return;
    }
    case CM_TEXTCHANGED:
      inherited::Dispatch(Message);
      // The caption is measured anew at each paint, so invalidating is enough.
      Invalidate();
      return;
    default: break;
  }
  inherited::Dispatch(Message);
}

void RegisterZelBmpBtn() { RegisterClass<TZelBitmapButton>(); }
