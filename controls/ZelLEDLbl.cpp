/*
 * Shows a caption as LED characters copied cell by cell from a bitmap font that is recoloured
 * whenever a colour or size changes. Width and character count depend on each other: SetBounds
 * derives one from the other, and Layout decides which leads. While stored properties load, the
 * setters mostly just record values, and Loaded then does the layout, the buffer and the
 * scrolling. The timer advances the current step, from which VisibleText picks the characters that
 * DrawLEDText draws, either straight to the control or through an optional buffer.
 */
#include "ZelLEDLbl.h"

#include <windows.h>

#include <algorithm>

#include "engine/ZelString.h"
#include "engine/ZelUtils.h"

const TEnumType ZelLEDFontSizeType{"TZelLEDFontSize", {"fs11x13", "fs16x20", "fs11x13_bold"}};

uint8_t LEDGlyphCode(uint8_t Char) {
  switch (Char) {
    case 223: return 149;
    case 177: return 150;
    // Capital and small umlauts share a cell: 196 and 228 both give 135, in the font's second row.
    case 196: case 228: return 135;
    case 214: case 246: return 140;
    case 220: case 252: return 137;
    default: return Char;
  }
}

IMPLEMENT_CLASS_PROPS(TZelLEDLABEL, TZelGraphicControl)

std::vector<TPropInfo> TZelLEDLABEL::PublishedProps() {
  using L = TZelLEDLABEL;
  auto props = ControlProps({"Align", "Caption", "Color", "DragCursor", "DragMode", "Enabled", "ParentColor",
                             "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "OnClick", "OnDblClick",
                             "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                             "OnStartDrag"});
  // In this order: StartStep also sets CurrentStep.
  props.push_back(published::Enum<L>("FontSize", &L::GetFontSize, &L::SetFontSize, ZelLEDFontSizeType));
  props.push_back(published::Int<L>("LEDColor", &L::GetLEDColor, &L::SetLEDColor, &ColorIdents()));
  props.push_back(published::Int<L>("InactiveColor", &L::GetInactiveColor, &L::SetInactiveColor, &ColorIdents()));
  props.push_back(published::Bool<L>("DrawInactive", &L::GetDrawInactive, &L::SetDrawInactive));
  props.push_back(published::Bool<L>("AutoSize", &L::GetAutoSize, &L::SetAutoSize));
  props.push_back(published::Int<L>("NumChars", &L::GetNumChars, &L::SetNumChars));
  props.push_back(published::Int<L>("LEDSpace", &L::GetLEDSpace, &L::SetLEDSpace));
  props.push_back(published::Enum<L>("Alignment", &L::GetAlignment, &L::SetAlignment, AlignmentType));
  props.push_back(published::Int<L>("ScrollSpeed", &L::GetScrollSpeed, &L::SetScrollSpeed));
  props.push_back(published::Int<L>("StartStep", &L::GetStartStep, &L::SetStartStep));
  props.push_back(published::Int<L>("CurrentStep", &L::GetCurrentStep, &L::SetCurrentStep));
  props.push_back(published::Bool<L>("AutoScroll", &L::GetAutoScroll, &L::SetAutoScroll));
  props.push_back(published::Bool<L>("DoubleBuffer", &L::GetDoubleBuffer, &L::SetDoubleBuffer));
  props.push_back(published::Object<L>("Bevel", &L::GetBevel, &L::SetBevel));
  props.push_back(published::Int<L>("Tag2", &L::GetTag2, &L::SetTag2));
  props.push_back(published::Event<L>("OnBegin", &L::OnBegin));
  props.push_back(published::Event<L>("OnDrawBitmap", &L::OnDrawBitmap));
  props.push_back(published::Event<L>("OnEnd", &L::OnEnd));
  props.push_back(published::Event<L>("OnStep", &L::OnStep));
  return props;
}

TZelLEDLABEL::TZelLEDLABEL(TComponent* AOwner)
    : TZelGraphicControl(AOwner), FFont(NewObject<TBitmap>()), FTimer(NewObject<TTimer>(nullptr)) {
  // Keeps the control's name from becoming the caption, which would be shown as LED text.
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  FTimer->SetEnabled(false);
  FTimer->SetOnTimer([this](TObject* Sender) { TimerTick(Sender); });
  FBevel->SetBorderSpace(2);
  SetColor(clBlack);
  // If setting the colour sent CM_COLORCHANGED, Dispatch has loaded the font already and the cell
  // width is no longer 0.
  if (FCellWidth == 0) LoadFont();
  Layout();
}

TZelLEDLABEL::~TZelLEDLABEL() {
  // The timer's handler holds a pointer to this label, so ticking must stop before the label's
  // members go.
  FTimer->SetEnabled(false);
  FTimer.reset();
}

bool TZelLEDLABEL::Loading() const {
  const auto state = GetComponentState();
  return state.Contains(csLoading) || state.Contains(csReading);
}

void TZelLEDLABEL::LoadFont() {
  static const char* const names[] = {"FONT_11X13", "FONT_16X20", "FONT_11X13_BOLD"};
  // The font is loaded afresh each time because recolouring overwrites the colours it starts from.
  // The font size serves as index into the names, so their order must match the enumeration.
  FFont->LoadFromResourceName(GetModuleHandleA(nullptr), names[FFontSize]);
  FFont->SetPixelFormat(pf24bit);
  RecolorBitmap(FFont.get(), FDrawInactive, FLEDColor, GetColor(), FInactiveColor);
  // The bitmap holds two rows of 63 cells with two pixel rows between them. A bitmap of 1008 by 42
  // would give cells of 16 by 20.
  FCellWidth = FFont->GetWidth() / 63;
  FCellHeight = (FFont->GetHeight() - 2) / 2;
}

void TZelLEDLABEL::SetFontSize(TZelLEDFontSize Value) {
  if (!ChangeValue(FFontSize, Value)) return;
  LoadFont();
  Layout();
  Invalidate();
}

void TZelLEDLABEL::SetLEDColor(TColor Value) {
  if (!ChangeValue(FLEDColor, Value)) return;
  LoadFont();
  Invalidate();
}

void TZelLEDLABEL::SetInactiveColor(TColor Value) {
  if (!ChangeValue(FInactiveColor, Value)) return;
  LoadFont();
  Invalidate();
}

void TZelLEDLABEL::SetDrawInactive(bool Value) {
  if (!ChangeValue(FDrawInactive, Value)) return;
  LoadFont();
  Invalidate();
}

void TZelLEDLABEL::SetAutoSize(bool Value) {
  if (ChangeValue(FAutoSize, Value)) Layout();
}

void TZelLEDLABEL::SetNumChars(int32_t Value) {
  if (Value < 0 || !ChangeValue(FNumChars, Value)) return;
  // The width follows the new count. With AutoSize on, Layout puts the caption's length back in
  // place of the count.
  Layout(true);
  Invalidate();
}

void TZelLEDLABEL::SetLEDSpace(int32_t Value) {
  // A space of 1 sets the cells edge to edge; refusing 0 and less keeps the pitch from falling
  // below the cell width.
  if (Value <= 0 || !ChangeValue(FLEDSpace, Value)) return;
  Layout(true);
  Invalidate();
}

void TZelLEDLABEL::SetAlignment(TAlignment Value) {
  if (ChangeValue(FAlignment, Value)) Invalidate();
}

void TZelLEDLABEL::SetScrollSpeed(int32_t Value) {
  FScrollSpeed = Value;
  FTimer->SetInterval(Value);
}

void TZelLEDLABEL::SetStartStep(int32_t Value) {
  // A stored start may come before the caption it lies in.
  if (Value < 0 || Value == FStartStep) return;
  // A step equal to the caption's length is accepted and shows blanks.
  if (!Loading() && Value > int32_t(GetText().size())) return;
  FStartStep = FCurrentStep = Value;
  Invalidate();
}

void TZelLEDLABEL::SetCurrentStep(int32_t Value) {
  if (Value < 0 || Value == FCurrentStep) return;
  if (!Loading() && Value > int32_t(GetText().size())) return;
  FCurrentStep = Value;
  Invalidate();
}

void TZelLEDLABEL::SetAutoScroll(bool Value) {
  FAutoScroll = Value;
  if (Value) {
    // While loading, just the flag is kept and Loaded calls again. A marquee already running is
    // not restarted, so OnBegin does not fire twice.
    if (!FTimer->GetEnabled() && !Loading()) {
      if (FCurrentStep > int32_t(GetText().size())) FCurrentStep = FStartStep;
      // VisibleText heeds the current step in its left-justified branch only, so another alignment
      // would not scroll.
      FAlignment = taLeftJustify;
      if (OnBegin) OnBegin(this);
      FTimer->SetInterval(FScrollSpeed);
      FTimer->SetEnabled(true);
    }
  } else {
    FTimer->SetEnabled(false);
  }
  Invalidate();
}

void TZelLEDLABEL::SetDoubleBuffer(bool Value) {
  const bool changed = Value != FDoubleBuffer;
  FDoubleBuffer = Value;
  // This runs even for an unchanged value, since Loaded passes the stored one to create the buffer
  // that was put off during loading.
  UpdateBuffer();
  if (changed) Invalidate();
}

void TZelLEDLABEL::UpdateBuffer() {
  const bool wanted = FDoubleBuffer && !Loading() && !GetComponentState().Contains(csDesigning);
  if (!wanted) {
    FBuffer.reset();
    return;
  }
  const int32_t b = BevelExtent();
  if (!FBuffer) FBuffer.reset(NewObject<TBitmap>());
  // The buffer covers the area inside the bevel; a control smaller than its bevel gets size 0
  // instead of a negative one.
  FBuffer->SetSize(std::max(GetWidth() - 2 * b, 0), std::max(GetHeight() - 2 * b, 0));
}

void TZelLEDLABEL::Loaded() {
  inherited::Loaded();
  // The layout comes first so that the buffer is made for the final size and the marquee starts on
  // a finished label.
  Layout();
  SetDoubleBuffer(FDoubleBuffer);
  if (FAutoScroll) SetAutoScroll(true);
}

void TZelLEDLABEL::Layout(bool KeepNumChars) {
  if (Loading() || FCellWidth == 0) return;
  if (FAutoSize) FNumChars = int32_t(GetText().size());
  // A width of -1 tells SetBounds to keep the character count and work out the width from it.
  SetBounds(GetLeft(), GetTop(), KeepNumChars || FAutoSize ? -1 : GetWidth(), GetHeight());
}

void TZelLEDLABEL::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (!Loading() && FCellWidth > 0) {
    const int32_t b = BevelExtent();
    const int32_t pitch = FCellWidth + FLEDSpace - 1;
    // Both formulas mirror each other. With cells of 16, a space of 3 and a bevel extent of 2 the
    // pitch is 18: a width of 210 holds 208 / 18 = 11 characters, and those need 4 + 198 - 3 + 1 =
    // 200, so the control shrinks to 200.
    if (FAutoSize) FNumChars = int32_t(GetText().size());
    else if (AWidth >= 0) FNumChars = std::max((AWidth + FLEDSpace - 2 * b - 1) / pitch, 0);
    const TAlign align = GetAlign();
    // A label aligned to the top or bottom keeps the width it is given, even if the characters do
    // not fill it.
    if (align != alTop && align != alBottom) AWidth = 2 * b + pitch * FNumChars - FLEDSpace + 1;
    AHeight = 2 * b + FCellHeight;
  }
  if (AWidth < 0) AWidth = GetWidth();
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FBuffer) UpdateBuffer();
}

void TZelLEDLABEL::BevelChanged(TObject* Sender) {
  // A different bevel changes the space around the text; the count stays and the bounds adapt.
  Layout(true);
  inherited::BevelChanged(Sender);
}

void TZelLEDLABEL::Dispatch(TMessage& Message) {
  inherited::Dispatch(Message);
  switch (Message.Msg) {
    case CM_COLORCHANGED:
      // The control's colour is the background within the glyph cells, so the font must be
      // recoloured too.
      LoadFont();
      Invalidate();
      break;
    case CM_TEXTCHANGED:
      Layout(true);
      Invalidate();
      break;
    default: break;
  }
}

std::string TZelLEDLABEL::VisibleText() const {
  const std::string caption = GetText();
  const int32_t length = int32_t(caption.size());
  auto copy = [&](int32_t start) {
    // A caption shorter than the label gives a negative start when right-justified or centred; it
    // then begins at 0 and is padded. For "HELLO WORLD" in 5 characters, step 6 shows "WORLD",
    // step 9 shows "LD" and three blanks, and centring starts at 3 with "LO WO".
    start = std::max(start, 0);
    if (start >= length) return std::string();
    return caption.substr(size_t(start), size_t(std::max(FNumChars, 0)));
  };
  switch (FAlignment) {
    case taRightJustify: return PadLeft(copy(length - FNumChars), ' ', FNumChars);
    case taCenter: return PadCenter(copy((length - FNumChars) / 2), ' ', FNumChars);
    default: return PadRight(copy(FCurrentStep), ' ', FNumChars);
  }
}

TRect TZelLEDLABEL::GlyphCell(uint8_t Code) const {
  int x = 0, y = 0;
  // With cells 16 wide and 20 high, code 65 lies at x 528 in the first row and code 135 at x 640,
  // y 22 in the second. Codes outside 32 to 157 use the cell of code 32.
  if (Code >= 32 && Code <= 94) x = (Code - 32) * FCellWidth;
  else if (Code >= 95 && Code <= 157) x = (Code - 95) * FCellWidth, y = FCellHeight + 2;
  return TRect{x, y, x + FCellWidth, y + FCellHeight};
}

void TZelLEDLABEL::DrawLEDText() {
  // A graphic control draws on its parent's window, which may not exist yet when a timer tick
  // comes.
  if (!GetParent() || !GetParent()->HandleAllocated() || FCellWidth == 0) return;
  const std::string text = VisibleText();
  const int32_t b = BevelExtent();
  const int32_t pitch = FCellWidth + FLEDSpace - 1;
  TCanvas* target = FBuffer ? FBuffer->GetCanvas() : GetCanvas();
  // The buffer leaves the bevel out, so its cells start at 0; drawn directly, they start inside
  // the bevel.
  const int32_t origin = FBuffer ? 0 : b;
  HDC dc = target->GetHandle();
  HDC font = FFont->GetCanvas()->GetHandle();
  const size_t count = std::min(text.size(), size_t(std::max(FNumChars, 0)));
  if (FBuffer) {
    target->GetBrush()->SetStyle(bsSolid);
    target->GetBrush()->SetColor(GetColor());
    // Cells wider apart than their width leave gaps that the copying below does not touch, so the
    // old picture is wiped first.
    target->FillRect(TRect{0, 0, FBuffer->GetWidth(), FBuffer->GetHeight()});
  }
  for (size_t i = 0; i < count; ++i) {
    const TRect cell = GlyphCell(LEDGlyphCode(uint8_t(text[i])));
    BitBlt(dc, origin + int(i) * pitch, origin, FCellWidth, FCellHeight, font, cell.left, cell.top, SRCCOPY);
  }
  if (!FBuffer) return;
  // The control's canvas is the parent's DC moved to the control and clipped to it.
  if (OnDrawBitmap) {
    // The handler takes over the final copy and receives the finished buffer; without a buffer it
    // is not called.
    OnDrawBitmap(this, FBuffer.get(), GetInnerRect());
  } else {
    BitBlt(GetCanvas()->GetHandle(), b, b, FBuffer->GetWidth(), FBuffer->GetHeight(),
           FBuffer->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
  }
}

void TZelLEDLABEL::Paint() {
  inherited::Paint();
  DrawLEDText();
}

void TZelLEDLABEL::TimerTick(TObject*) {
  // The step moves before drawing and wraps after it: a caption of 5 characters is drawn blank at
  // step 5, and then the step returns to the start.
  ++FCurrentStep;
  if (GetShowing() || GetComponentState().Contains(csDesigning)) DrawLEDText();
  // Reaching or passing the end: a caption shortened under a running marquee restarts it.
  if (FCurrentStep >= int32_t(GetText().size())) {
    // The step is reset before OnEnd, so the handler sees the start step and can still set
    // another. The tick that ends a pass does not fire OnStep.
    FCurrentStep = FStartStep;
    if (OnEnd) OnEnd(this);
  } else if (OnStep) {
    OnStep(this);
  }
}

void RegisterZelLEDLbl() { RegisterClass<TZelLEDLABEL>(); }
