/*
 * Draws a push button with glyph and caption, and keeps the rendered glyph pictures in lists
 * shared by glyphs whose cells have the same size. Paint goes through DrawFace to
 * TButtonGlyph::Draw, which lays out the parts, has MakeStateCell render the picture for the state
 * on first use, and draws it by index. Those pictures are kept until the glyph, its cell count or
 * the system colours change; Invalidate then gives them back. FDown holds the latch and FState the
 * look, and buttons of one group under one parent release each other through a broadcast
 * CM_BUTTONPRESSED.
 */
#include "ZelButton.h"

#include <windows.h>

#include "classlib/Forms.h"
#include "classlib/GdiHandles.h"
#include "engine/ZelUtils.h"

const TEnumType ButtonLayoutType{"TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}};
const TEnumType BevelStyleType{"TBevelStyle", {"bsLowered", "bsRaised"}};

// Shared by all TButtonGlyph objects: made by the first that needs it, deleted by a destructor
// that finds it empty.
TGlyphCache* GlyphCache = nullptr;

namespace {


// A plain 24-bit bitmap of the given size filled with Color.
TOwned<TBitmap> NewCellBitmap(int width, int height, TColor color) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(width, height);
  TCanvas* c = b->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(color);
  c->FillRect(Rect(0, 0, width, height));
  return b;
}

}  // namespace

// ---- TGlyphList ---------------------------------------------------------------------
IMPLEMENT_CLASS(TBitPool, TBits)
IMPLEMENT_CLASS(TGlyphList, TImageList)

TGlyphList::TGlyphList(int AWidth, int AHeight) : TImageList(nullptr), FUsed(NewObject<TBitPool>()) {
  SetWidth(AWidth);
  SetHeight(AHeight);
  SetMasked(true);
}

TGlyphList::~TGlyphList() = default;

int TGlyphList::ReserveIndex() {
  // Takes the first free slot, so places given up by DeleteCell are used again before the image
  // list grows.
  int index = FUsed->OpenBit();
  if (index >= GetCount()) {
    // Every slot is taken: the list grows by one blank image.
    TOwned<TBitmap> blank = NewCellBitmap(GetWidth(), GetHeight(), clBlack);
    index = Add(blank.get(), nullptr);
  }
  // The bit set may be shorter than the image list; it is stretched to cover the index before the
  // bit is set.
  if (index >= FUsed->GetSize()) FUsed->SetSize(index + 1);
  FUsed->SetBits(index, true);
  return index;
}

// The reference holds only until the next call that enlarges the vector, so it must not be kept
// across another reservation.
TGlyphList::TCellImage& TGlyphList::CellImage(int Index) {
  if (int(FCellImages.size()) <= Index) FCellImages.resize(size_t(Index) + 1);
  return FCellImages[size_t(Index)];
}

int TGlyphList::AddCell(TBitmap* Image) {
  const int index = ReserveIndex();
  TCellImage& cell = CellImage(index);
  cell.Image.reset(NewObject<TBitmap>());
  cell.Image->Assign(Image);
  // A missing mask tells DrawCell to copy the cell as a solid rectangle.
  cell.Mask.reset();
  // An all-black mask: every pixel of the cell is drawn.
  TOwned<TBitmap> mask(NewObject<TBitmap>());
  mask->SetMonochrome(true);
  mask->SetSize(GetWidth(), GetHeight());
  mask->GetCanvas()->GetBrush()->SetColor(clBlack);
  mask->GetCanvas()->FillRect(Rect(0, 0, GetWidth(), GetHeight()));
  Replace(index, Image, mask.get());
  ++FCount;
  return index;
}

int TGlyphList::AddMaskedCell(TBitmap* Image, TColor MaskColor) {
  const int index = ReserveIndex();
  TCellImage& cell = CellImage(index);
  cell.Mask.reset(CreateMaskBitmap(Image, MaskColor));
  cell.Image.reset(NewObject<TBitmap>());
  cell.Image->Assign(Image);
  {
    // The transparent pixels black: image AND NOT mask (the mask's set bits white).
    HDC dc = cell.Image->GetCanvas()->GetHandle();
    // These two colours steer the blit from the one-bit mask: clear bits arrive black, set bits
    // white. Set bits therefore blank the picture and clear bits leave it alone, which the OR step
    // of DrawCell relies on.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, 0, 0, GetWidth(), GetHeight(), cell.Mask->GetCanvas()->GetHandle(), 0, 0, 0x00220326);
  }
  ReplaceMasked(index, Image, MaskColor);
  ++FCount;
  return index;
}

void TGlyphList::DrawCell(TCanvas* Canvas, int X, int Y, int Index) {
  // Covers the -1 that MakeStateCell gives for no picture, and slots emptied by DeleteCell.
  if (Index < 0 || Index >= int(FCellImages.size()) || !FCellImages[size_t(Index)].Image) return;
  TCellImage& cell = FCellImages[size_t(Index)];
  HDC dc = Canvas->GetHandle();
  const int w = GetWidth(), h = GetHeight();
  if (!cell.Mask) {
    BitBlt(dc, X, Y, w, h, cell.Image->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    return;
  }
  // The opaque pixels cleared through the mask, then the picture ORed in.
  const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
  // Where the mask is white, the target survives the AND, and ORing in black leaves it as it was.
  // Where the mask is black, the target becomes 0 and the OR puts in the picture's pixel.
  BitBlt(dc, X, Y, w, h, cell.Mask->GetCanvas()->GetHandle(), 0, 0, SRCAND);
  BitBlt(dc, X, Y, w, h, cell.Image->GetCanvas()->GetHandle(), 0, 0, SRCPAINT);
  // The canvas belongs to the caller, so its text and background colours are put back.
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
}

void TGlyphList::DeleteCell(int Index) {
  // A second delete of the same index stops here; FCount would otherwise drop twice and the list
  // could be freed while cells are in use.
  if (Index < 0 || Index >= FUsed->GetSize() || !FUsed->GetBits(Index)) return;
  // The image list keeps its slot. Only the bit and the kept pictures go, so the indexes of other
  // glyphs stay valid.
  FUsed->SetBits(Index, false);
  --FCount;
  if (Index < int(FCellImages.size())) FCellImages[size_t(Index)] = TCellImage{};
}

// ---- TGlyphCache --------------------------------------------------------------------
TGlyphCache::~TGlyphCache() {
  for (TGlyphList* list : FLists) list->Free();
}

// Looks for a list with exactly this cell size and makes one if there is none. The cache owns it;
// callers hand it back through ReleaseList.
TGlyphList* TGlyphCache::GetList(int AWidth, int AHeight) {
  for (TGlyphList* list : FLists)
    if (list->GetWidth() == AWidth && list->GetHeight() == AHeight) return list;
  TGlyphList* list = NewObject<TGlyphList>(AWidth, AHeight);
  FLists.push_back(list);
  return list;
}

void TGlyphCache::ReleaseList(TGlyphList* List) {
  // A list with cells still in use is left alone, as other glyphs may draw from it. Once this call
  // has freed a list, the caller's pointer is dead, which is why Invalidate sets its own to null.
  if (!List || List->GetUsedCount() != 0) return;
  std::erase(FLists, List);
  List->Free();
}

// ---- TButtonGlyph -------------------------------------------------------------------
TButtonGlyph::TButtonGlyph() : FOriginal(NewObject<TBitmap>()), FTransparentColor(clOlive) {
  FOriginal->OnChange = [this](TObject* Sender) { GlyphChanged(Sender); };
  if (!GlyphCache) GlyphCache = new TGlyphCache;
}

TButtonGlyph::~TButtonGlyph() {
  FOriginal->OnChange = nullptr;
  // Gives back this glyph's cells first, otherwise the cache could not be found empty below.
  Invalidate();
  if (GlyphCache && GlyphCache->IsEmpty()) {
    delete GlyphCache;
    GlyphCache = nullptr;
  }
}

// Cells are deleted before the list is released, because ReleaseList frees only a list without
// used cells. Afterwards each index is -1 and MakeStateCell renders anew, possibly in a list of
// another size.
void TButtonGlyph::Invalidate() {
  for (int& index : FIndexs) {
    if (index != -1 && FGlyphList) FGlyphList->DeleteCell(index);
    index = -1;
  }
  if (FGlyphList && GlyphCache) GlyphCache->ReleaseList(FGlyphList);
  FGlyphList = nullptr;
}

// Runs when the original bitmap is edited in place. The transparent colour is read again first,
// since new cells are keyed on it.
void TButtonGlyph::GlyphChanged(TObject*) {
  if (!FOriginal->GetEmpty()) FTransparentColor = FOriginal->GetTransparentColor();
  Invalidate();
  if (OnChange) OnChange(this);
}

void TButtonGlyph::SetGlyph(TBitmap* Value) {
  Invalidate();
  FOriginal->Assign(Value);
  if (Value && !Value->GetEmpty()) {
    FTransparentColor = Value->GetTransparentColor();
    const int width = Value->GetWidth(), height = Value->GetHeight();
    if (height > 0 && width % height == 0) {
      // A strip of square cells reveals its count: 64 x 16 gives 4. 80 x 16 would give 5, more
      // than the four states, and is taken as one wide picture. 40 x 16 does not divide evenly and
      // leaves the count as it was.
      const int count = width / height;
      SetNumGlyphs(count > 4 ? 1 : count);
    }
  }
}

void TButtonGlyph::SetNumGlyphs(int Value) {
  // The count is a divisor in MakeStateCell and in the layout, so zero and negative values are
  // refused.
  if (Value == FNumGlyphs || Value <= 0) return;
  Invalidate();
  FNumGlyphs = uint8_t(Value > 4 ? 4 : Value);
  if (OnChange) OnChange(this);
}

// Renders the cell for a state once and keeps its index in FIndexs. Returns -1 when there is
// nothing to draw: an empty bitmap, or one with fewer columns than cells, such as 3 pixels for 4
// glyphs.
int TButtonGlyph::MakeStateCell(TButtonState State) {
  // Without a third cell the pressed look shares the picture of bsUp. Switching the state before
  // the lookup keeps one index from being stored twice and deleted twice.
  if (State == bsDown && FNumGlyphs < 3) State = bsUp;
  if (FIndexs[State] != -1) return FIndexs[State];
  if (FOriginal->GetEmpty()) return -1;
  const int width = FOriginal->GetWidth() / FNumGlyphs, height = FOriginal->GetHeight();
  if (width <= 0 || height <= 0) return -1;
  // The cache may be gone by now: a glyph destroyed in the meantime deletes it when no list is
  // left, even though this glyph still exists.
  if (!GlyphCache) GlyphCache = new TGlyphCache;
  if (!FGlyphList) FGlyphList = GlyphCache->GetList(width, height);
  // The state's number picks the cell, and a strip too short for it falls back to cell 0. In a 32
  // x 16 strip of 2, state number 1 reads columns 16 to 31.
  const int cell = State < FNumGlyphs ? State : 0;
  const TRect source = Rect(cell * width, 0, (cell + 1) * width, height);
  const TRect target = Rect(0, 0, width, height);
  TOwned<TBitmap> scratch = NewCellBitmap(width, height, clBtnFace);
  TCanvas* canvas = scratch->GetCanvas();
  switch (State) {
    case bsUp:
    case bsDown:
    case bsDisabled:
      if (State == bsDisabled && FNumGlyphs == 1) {
        // With a single picture the disabled look has to be derived from it; with two or more the
        // strip supplies its own.
        Emboss(canvas, width, height, 0);
      } else {
        // Transparent pixels take on the button face colour of the scratch bitmap, so these cells
        // are opaque. As the face colour is baked in, a change of system colours has to drop them.
        canvas->BrushCopy(target, FOriginal.get(), source, FTransparentColor);
      }
      FIndexs[State] = FGlyphList->AddCell(scratch.get());
      break;
    case bsExclusive:
      // The latched button lies on a checkerboard that must show through, so this cell keeps its
      // transparent colour and gets a mask instead of a filled background.
      canvas->CopyRect(target, FOriginal->GetCanvas(), source);
      FIndexs[State] = FGlyphList->AddMaskedCell(scratch.get(), FTransparentColor);
      break;
  }
  return FIndexs[State];
}

// Builds a disabled picture in three blits over the face colour: a white silhouette moved by
// (1,1), the silhouette in black at the origin, then the shadow colour added there. What stays
// visible of the white is the lit edge at the lower right.
void TButtonGlyph::Emboss(TCanvas* Scratch, int Width, int Height, int SourceX) {
  // The monochrome copy keys on the glyph's transparent colour: those pixels become
  // white (background), every other pixel black (ink).
  const TMemoryDC mono(nullptr, TGdiObject<HBITMAP>(CheckGdi(CreateBitmap(Width, Height, 1, 1, nullptr))));
  HDC source = FOriginal->GetCanvas()->GetHandle();
  const COLORREF oldBk = SetBkColor(source, ColorToRGB(FTransparentColor));
  // Colour to monochrome: pixels equal to the source's background colour become 1, the others 0.
  // The background colour must therefore be set just before this blit, and is restored because the
  // canvas belongs to the original bitmap.
  BitBlt(mono.Get(), 0, 0, Width, Height, source, SourceX, 0, SRCCOPY);
  SetBkColor(source, oldBk);

  HDC dc = Scratch->GetHandle();
  // Mono to colour: ink (0) takes the text colour, background (1) the background colour.
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  // MERGEPAINT ORs in the inverted source: ink 0 turns into white, background white turns into 0
  // and changes nothing.
  BitBlt(dc, 1, 1, Width, Height, mono.Get(), 0, 0, MERGEPAINT);  // ink: white, offset
  // Clears the ink pixels to 0, so that the OR below yields exactly the shadow colour instead of a
  // mixture.
  BitBlt(dc, 0, 0, Width, Height, mono.Get(), 0, 0, SRCAND);      // ink: black
  SetTextColor(dc, ColorToRGB(clBtnShadow));
  SetBkColor(dc, RGB(0, 0, 0));
  BitBlt(dc, 0, 0, Width, Height, mono.Get(), 0, 0, SRCPAINT);    // ink: shadow
}

// Works along one axis, the width for left and right and the height for top and bottom, and
// centres on the other. Positions count from the client's corner until the last lines add its
// origin. -1 for Margin or Spacing means that the gap is computed.
void TButtonGlyph::LayoutGlyphAndCaption(TCanvas* Canvas, const TRect& Client, const std::string& Caption,
                                         TButtonLayout Layout, int Margin, int Spacing, TPoint& GlyphPos,
                                         TRect& TextBounds) {
  const int clientWidth = Client.right - Client.left, clientHeight = Client.bottom - Client.top;
  TPoint glyphSize{0, 0};
  if (!FOriginal->GetEmpty()) glyphSize = Point(FOriginal->GetWidth() / FNumGlyphs, FOriginal->GetHeight());
  TPoint textSize{0, 0};
  TextBounds = Rect(0, 0, clientWidth, 0);
  if (!Caption.empty()) {
    DrawTextA(Canvas->GetHandle(), Caption.c_str(), int(Caption.size()), &TextBounds, DT_CALCRECT);
    textSize = Point(TextBounds.right - TextBounds.left, TextBounds.bottom - TextBounds.top);
  } else {
    TextBounds = Rect(0, 0, 0, 0);
  }
  const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
  if (horizontal) {
    // The added 1 rounds an odd remainder up: a 16-pixel glyph in 25 pixels starts at (25 - 16 +
    // 1) / 2 = 5.
    GlyphPos.y = (clientHeight - glyphSize.y + 1) / 2;
    TextBounds.top = TextBounds.bottom = (clientHeight - textSize.y + 1) / 2;
  } else {
    GlyphPos.x = (clientWidth - glyphSize.x + 1) / 2;
    TextBounds.left = TextBounds.right = (clientWidth - textSize.x + 1) / 2;
  }
  // A gap makes sense only between two parts. This also turns a Spacing of -1 into 0, so that a
  // lone glyph or caption with automatic margin is centred.
  if (textSize.x == 0 || glyphSize.x == 0) Spacing = 0;
  const int extent = horizontal ? clientWidth : clientHeight;
  const int glyphExtent = horizontal ? glyphSize.x : glyphSize.y;
  const int textExtent = horizontal ? textSize.x : textSize.y;
  if (Margin == -1) {
    if (Spacing == -1) {
      // Three equal gaps: extent 100, glyph 16 and text 54 leave 30, so margin and spacing are 10
      // each.
      Margin = (extent - glyphExtent - textExtent) / 3;
      Spacing = Margin;
    } else {
      // Centres the pair as one block: with a spacing of 4 the block is 74 long, and (100 - 74 +
      // 1) / 2 = 13 puts the glyph at 13 and the text at 33.
      Margin = (extent - (glyphExtent + Spacing + textExtent) + 1) / 2;
    }
  } else if (Spacing == -1) {
    // Centres the text in what the glyph leaves over: margin 4 gives (100 - 4 - 16 - 54) / 2 = 13
    // before the text and 13 after it.
    Spacing = (extent - Margin - glyphExtent - textExtent) / 2;
  }
  int glyph = 0, text = 0;
  switch (Layout) {
    case blGlyphLeft:
    case blGlyphTop:
      glyph = Margin;
      text = glyph + glyphExtent + Spacing;
      break;
    case blGlyphRight:
    case blGlyphBottom:
      // Measured from the far edge: margin 13 puts a 16-pixel glyph at 71 of 100, and with a
      // spacing of 4 a 54-pixel text at 13.
      glyph = extent - Margin - glyphExtent;
      text = glyph - Spacing - textExtent;
      break;
  }
  if (horizontal) {
    GlyphPos.x = glyph;
    TextBounds.left = text;
  } else {
    GlyphPos.y = glyph;
    TextBounds.top = text;
  }
  // Centring collapsed the text rectangle to a single line or column, so its far edges are rebuilt
  // from the measured size.
  TextBounds.right = TextBounds.left + textSize.x;
  TextBounds.bottom = TextBounds.top + textSize.y;
  GlyphPos.x += Client.left;
  GlyphPos.y += Client.top;
  OffsetRect(&TextBounds, Client.left, Client.top);
}

void TButtonGlyph::DrawCaption(TCanvas* Canvas, const std::string& Caption, TRect TextBounds, TButtonState State) {
  if (Caption.empty()) return;
  Canvas->GetBrush()->SetStyle(bsClear);
  if (State == bsDisabled) {
    const TColor old = Canvas->GetFont()->GetColor();
    // A white copy one pixel down and right, then grey on top, matches the embossed glyph.
    // TextBounds is passed by value, so the rectangle returned by Draw does not move.
    OffsetRect(&TextBounds, 1, 1);
    Canvas->GetFont()->SetColor(clWhite);
    Canvas->TextRect(TextBounds, Caption, 0);
    OffsetRect(&TextBounds, -1, -1);
    Canvas->GetFont()->SetColor(clGray);
    Canvas->TextRect(TextBounds, Caption, 0);
    Canvas->GetFont()->SetColor(old);
  } else {
    Canvas->TextRect(TextBounds, Caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

TRect TButtonGlyph::Draw(TCanvas* Canvas, const TRect& Client, const std::string& Caption, TButtonLayout Layout,
                         int Margin, int Spacing, TButtonState State) {
  TPoint glyphPos{0, 0};
  TRect textBounds{};
  LayoutGlyphAndCaption(Canvas, Client, Caption, Layout, Margin, Spacing, glyphPos, textBounds);
  const int index = MakeStateCell(State);
  if (index >= 0 && FGlyphList) FGlyphList->DrawCell(Canvas, glyphPos.x, glyphPos.y, index);
  DrawCaption(Canvas, Caption, textBounds, State);
  return textBounds;
}

// ---- TZelSpeedButton ----------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelSpeedButton, TZelGraphicControl)

std::vector<TPropInfo> TZelSpeedButton::PublishedProps() {
  using B = TZelSpeedButton;
  auto props = ControlProps({"Caption", "DragCursor", "DragMode", "Enabled", "Font", "ParentFont",
                             "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "OnClick", "OnDblClick",
                             "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove",
                             "OnMouseUp", "OnStartDrag"});
  props.push_back(published::Bool<B>("AllowAllUp", &B::GetAllowAllUp, &B::SetAllowAllUp));
  props.push_back(published::Enum<B>("Bevel", &B::GetBevelStyle, &B::SetBevelStyle, BevelStyleType));
  props.push_back(published::Int<B>("BevelColor", &B::GetBevelColor, &B::SetBevelColor, &ColorIdents()));
  props.push_back(published::Int<B>("DownColor", &B::GetDownColor, &B::SetDownColor, &ColorIdents()));
  // GroupIndex comes before Down because SetDown refuses to latch in group 0; Glyph comes before
  // NumGlyphs because SetGlyph guesses a count that the stored one then replaces. Keep this order
  // for loading one property after another.
  props.push_back(published::Int<B>("GroupIndex", &B::GetGroupIndex, &B::SetGroupIndex));
  props.push_back(published::Bool<B>("Down", &B::GetDown, &B::SetDown));
  props.push_back(published::Object<B>("Glyph", &B::GetGlyph, &B::SetGlyph));
  props.push_back(published::Enum<B>("Layout", &B::GetLayout, &B::SetLayout, ButtonLayoutType));
  props.push_back(published::Int<B>("Margin", &B::GetMargin, &B::SetMargin));
  props.push_back(published::Int<B>("NumGlyphs", &B::GetNumGlyphs, &B::SetNumGlyphs));
  props.push_back(published::Int<B>("Spacing", &B::GetSpacing, &B::SetSpacing));
  return props;
}

TZelSpeedButton::TZelSpeedButton(TComponent* AOwner) : TZelGraphicControl(AOwner), FGlyph(new TButtonGlyph) {
  SetBounds(0, 0, 25, 25);
  SetControlStyle(TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks});
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  SetParentFont(true);
}

TZelSpeedButton::~TZelSpeedButton() {
  // The glyph is destroyed after this body has run, and its hook would then call Invalidate on a
  // button already half gone.
  if (FGlyph) FGlyph->OnChange = nullptr;
}

void TZelSpeedButton::SetGlyph(TBitmap* Value) {
  FGlyph->SetGlyph(Value);
  Invalidate();
}

void TZelSpeedButton::SetNumGlyphs(int Value) {
  if (Value > 4) Value = 4;
  if (Value <= 0 || Value == FGlyph->GetNumGlyphs()) return;
  FGlyph->SetNumGlyphs(Value);
  Invalidate();
}

// Only a button in a nonzero group can latch. A latched one cannot be let up here unless
// AllowAllUp is set; otherwise it comes up when another button of its group goes down.
void TZelSpeedButton::SetDown(bool Value) {
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  FState = Value ? bsExclusive : bsUp;
  Invalidate();
  // Sent after FDown is set, because the receivers read it from the sender.
  if (Value) UpdateExclusive();
}

void TZelSpeedButton::SetGroupIndex(int32_t Value) {
  // Broadcasts even when the button is up: the others in the new group take over its AllowAllUp,
  // and release themselves only if it is down.
  if (ChangeValue(FGroupIndex, Value)) UpdateExclusive();
}

void TZelSpeedButton::SetAllowAllUp(bool Value) {
  if (ChangeValue(FAllowAllUp, Value)) UpdateExclusive();
}

void TZelSpeedButton::SetLayout(TButtonLayout Value) {
  if (ChangeValue(FLayout, Value)) Invalidate();
}

void TZelSpeedButton::SetSpacing(int32_t Value) {
  if (ChangeValue(FSpacing, Value)) Invalidate();
}

void TZelSpeedButton::SetMargin(int32_t Value) {
  // -1 asks for an automatic margin; lower values are ignored.
  if (Value == FMargin || Value < -1) return;
  FMargin = Value;
  Invalidate();
}

void TZelSpeedButton::SetBevelStyle(TBevelStyle Value) {
  if (ChangeValue(FBevelStyle, Value)) Invalidate();
}

void TZelSpeedButton::SetBevelColor(TColor Value) {
  if (ChangeValue(FBevelColor, Value)) Invalidate();
}

// Sets the look without touching FDown. Paint may correct it at once: a button disabled at run
// time goes back to bsDisabled, and an enabled one does not keep that state.
void TZelSpeedButton::SetState(TButtonState Value) {
  FState = Value;
  Repaint();
}

void TZelSpeedButton::SetDownColor(TColor Value) {
  if (ChangeValue(FDownColor, Value)) Invalidate();
}

void TZelSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !GetParent()) return;
  TMessage m{CM_BUTTONPRESSED, WPARAM(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
  GetParent()->Broadcast(m);
}

void TZelSpeedButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_BUTTONPRESSED: {
      if (int32_t(Message.WParam) != FGroupIndex) return;
      auto* sender = reinterpret_cast<TZelSpeedButton*>(Message.LParam);
      // The broadcast also comes back to its sender, which must not release itself.
      if (!sender || sender == this) return;
      if (sender->FDown && FDown) {
        // Written to the field directly, since SetDown would refuse to raise a latched button
        // without AllowAllUp.
        FDown = false;
        FState = bsUp;
        Invalidate();
      }
      FAllowAllUp = sender->FAllowAllUp;
      return;
    }
    case CM_SYSCOLORCHANGE:
      // The rendered cells contain the old face and shadow colours, so repainting alone would show
      // them again.
      FGlyph->Invalidate();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(WORD(Message.WParam), GetCaption()) && GetEnabled() && GetShowing()) {
        Click();
        Message.Result = 1;
      }
      return;
    case CM_HINTSHOW:
      // A nonzero result keeps the hint from showing, here for a disabled button.
      Message.Result = GetEnabled() ? 0 : 1;
      return;
    case WM_LBUTTONDBLCLK: {
      // A double click is a second press; it reports a double click only while latched.
      TMessage press = Message;
      press.Msg = WM_LBUTTONDOWN;
      inherited::Dispatch(press);
      // A press leaves FDown alone, so this tests what the first click did: if it latched the
      // button, a double click is reported; if it released it, none is.
      if (FDown) DblClick();
      return;
    }
    default: inherited::Dispatch(Message);
  }
}

// Called at each paint to bring FState in line with Enabled. Disabling also ends a press in
// progress; on enabling, the latched look is taken from FDown. At design time a disabled button
// keeps its normal look.
void TZelSpeedButton::UpdateStateFromEnabled() {
  if (!GetEnabled() && !GetComponentState().Contains(csDesigning)) {
    FState = bsDisabled;
    FDragging = false;
  } else if (FState == bsDisabled) {
    FState = FDown && FGroupIndex != 0 ? bsExclusive : bsUp;
  }
}

// Fills the face, draws the bevel and returns the area for the contents. A 25 x 25 button gives
// (0,0,24,24), or (1,1,25,25) when pressed, and that one-pixel shift makes the contents move with
// the press.
TRect TZelSpeedButton::DrawFace() {
  TCanvas* c = GetCanvas();
  const int width = GetWidth(), height = GetHeight();
  TRect r = Rect(0, 0, width, height);
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(clBtnFace);
  c->FillRect(r);
  const bool pressed = FState == bsDown || FState == bsExclusive;
  if (pressed) {
    TRect frame = r;
    Frame3D(c, frame, FBevelColor, clBtnHighlight, 1);
    Frame3D(c, frame, clBtnShadow, clBtnFace, 1);
  } else if (FBevelStyle == bsRaised) {
    TRect frame = r;
    Frame3D(c, frame, clBtnHighlight, FBevelColor, 1);
    Frame3D(c, frame, clBtnFace, clBtnShadow, 1);
  } else {
    // An etched frame: one rectangle in the bevel colour, with highlight lines just inside its
    // left and top edges and just outside its right and bottom edges.
    c->GetPen()->SetColor(FBevelColor);
    c->GetBrush()->SetStyle(bsClear);
    c->Rectangle(0, 0, width - 1, height - 1);
    c->GetPen()->SetColor(clBtnHighlight);
    c->MoveTo(1, height - 3);
    c->LineTo(1, 1);
    c->LineTo(width - 2, 1);
    c->MoveTo(width - 1, 0);
    c->LineTo(width - 1, height - 1);
    // LineTo leaves out its end point, so going to -1 is what paints column 0.
    c->LineTo(-1, height - 1);
  }
  TRect inner = Rect(0, 0, width - 1, height - 1);
  if (pressed) OffsetRect(&inner, 1, 1);
  return inner;
}

void TZelSpeedButton::Paint() {
  // Has to run before anything is drawn, as the face, the pattern and the glyph all depend on
  // FState.
  UpdateStateFromEnabled();
  const TRect inner = DrawFace();
  TCanvas* c = GetCanvas();
  if (FState == bsExclusive) {
    // The latched look: face and DownColor in a checkerboard.
    TOwned<TBitmap> pattern = NewCellBitmap(8, 8, clBtnFace);
    const COLORREF down = ColorToRGB(FDownColor);
    HDC dc = pattern->GetCanvas()->GetHandle();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (x % 2 == y % 2) SetPixelV(dc, x, y, down);
    const TGdiObject<HBRUSH> brush(CheckGdi(CreatePatternBrush(pattern->GetHandle())));
    // One pixel short at right and bottom: on a 25 x 25 button it covers pixels 1 to 23 and leaves
    // the outer frame line visible.
    const RECT fill{inner.left, inner.top, inner.right - 1, inner.bottom - 1};
    FillRect(c->GetHandle(), &fill, brush.Get());
  }
  DrawGlyphAndCaption(c, inner);
}

void TZelSpeedButton::DrawGlyphAndCaption(TCanvas* Canvas, const TRect& Rect) {
  const std::string caption = GetCaption();
  // Only a caption needs the font (taking it makes a new font handle).
  if (!caption.empty()) Canvas->SetFont(GetFont());
  FGlyph->Draw(Canvas, Rect, caption, FLayout, FMargin, FSpacing, FState);
}

void TZelSpeedButton::Click() { inherited::Click(); }

bool TZelSpeedButton::Inside(int X, int Y) {
  return X >= 0 && X < GetClientWidth() && Y >= 0 && Y < GetClientHeight();
}

void TZelSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && GetEnabled()) {
    // A latched button keeps its pressed look. FDragging is set in both cases and is what lets
    // MouseMove and MouseUp act.
    if (!FDown) {
      FState = bsDown;
      Repaint();
    }
    FDragging = true;
  }
}

void TZelSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  // While held, an unlatched button goes up when the pointer leaves it and down when it returns; a
  // latched one looks the same either way, so it is not repainted.
  TButtonState state = FDown ? bsExclusive : bsUp;
  if (Inside(X, Y)) state = FDown ? bsExclusive : bsDown;
  if (state != FState) {
    FState = state;
    Repaint();
  }
}

void TZelSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  const bool inside = Inside(X, Y);
  // Starts from the released look, and the branches below put bsExclusive back where the button is
  // latched.
  FState = bsUp;
  if (FGroupIndex == 0) {
    Repaint();
  } else if (inside) {
    SetDown(!FDown);
    // Needed when SetDown refused: clicking a latched button without AllowAllUp returns early
    // there, with FDown still true and FState at bsUp.
    if (FDown) FState = bsExclusive;
    Repaint();
  } else {
    if (FDown) FState = bsExclusive;
    Repaint();
  }
  // Last, so that a click handler finds Down and the look already settled. A release outside the
  // button changes nothing and is no click.
  if (inside) Click();
}

void RegisterZelButton() { RegisterClass<TZelSpeedButton>(); }
