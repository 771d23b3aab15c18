/*
 * Draws LED-style controls: a plain lamp, a mode indicator, single digits, a multi-digit panel and
 * a panel paired with a spin button. Except for the lamp, pictures come from resource strips
 * recoloured to the control's colours, and painting copies one cell of the strip. Digits share
 * strips through a reference-counted cache. A number set on the spin control goes to its panel,
 * then to the units digit, which passes the higher places along a chain of linked digits. Size
 * flows the other way: the strip fixes the digit's size, digits fix the panel's, and panel and
 * button fix the spin control's.
 */
#include "ZelLEDS.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/ZelUtils.h"

// Listed by ordinal: TZelLEDDigit::CellIndex also uses that ordinal as the cell number for the
// non-digit types, so reordering would change the picture shown.
const TEnumType ZelLEDTypeType{"TZelLEDType", {"ltDigit", "ltPeriod", "ltColon", "ltMinus"}};
// Runs in the same order as the suffix table in LEDSizeSuffix; a new size needs an entry at the
// same position in both.
const TEnumType ZelLEDSizeType{"TZelLEDSize",
                               {"ls06x07", "ls07x11", "ls08x13", "ls11x19", "ls13x20", "ls13x21", "ls15x24",
                                "ls15x25", "ls17x29", "ls18x25", "ls19x33", "ls21x37", "ls23x41"}};

// Turns a size into the tail of a resource name. A value outside the table, such as one cast from
// a bad integer, falls back to 13X21 instead of reading past the array.
const char* LEDSizeSuffix(TZelLEDSize Size) {
  static const char* const suffixes[] = {"06X07", "07X11", "08X13", "11X19", "13X20", "13X21", "15X24",
                                         "15X25", "17X29", "18X25", "19X33", "21X37", "23X41"};
  const int i = int(Size);
  return i >= 0 && i < int(std::size(suffixes)) ? suffixes[i] : suffixes[ls13x21];
}

// Shared by every TZelLEDDigit. The digit constructor creates it when it is null, and a digit's
// destructor deletes it once it holds no entries, so it must be tested for null before use.
TDigitCache* DigitCache = nullptr;

namespace {

// True while properties are being streamed in. Setters then run one by one on a half-configured
// control, so costly updates and events are held back until Loaded.
bool Loading(const TComponent* c) {
  const auto state = c->GetComponentState();
  return state.Contains(csLoading) || state.Contains(csReading);
}

// Returns a new bitmap owned by the caller. The colours are baked into the pixels, background
// included, so a change to any of them means loading the resource again.
TOwned<TBitmap> LoadRecoloured(const std::string& Name, bool DrawInactive, TColor LEDColor, TColor InactiveColor,
                               TColor Color) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  // A null module name yields the handle of the running executable, so the strips must be linked
  // into the program itself, not into a DLL.
  b->LoadFromResourceName(GetModuleHandleA(nullptr), Name);
  b->SetPixelFormat(pf24bit);
  // The argument order differs from this function's own: the background Color comes before
  // InactiveColor here.
  RecolorBitmap(b.get(), DrawInactive, LEDColor, Color, InactiveColor);
  return b;
}

}  // namespace

// ---- TDigitCache --------------------------------------------------------------------
TDigitCache::~TDigitCache() {
  // Frees the bitmaps whatever their RefCount, so no digit may still be using one when the cache
  // is deleted.
  for (TDigitCacheEntry& e : FEntries) e.Bitmap->Free();
}

// Looks for an entry that matches in all six attributes and adds a reference, or loads the strip
// with a count of 1. Each call must be paired with one ReleaseBitmap; the cache keeps ownership,
// so callers never free the result themselves.
TBitmap* TDigitCache::GetBitmap(TZelLEDType DisplayType, TZelLEDSize DigitSize, bool DrawInactive, TColor LEDColor,
                                TColor InactiveColor, TColor Color) {
  for (TDigitCacheEntry& e : FEntries) {
    if (e.DisplayType == DisplayType && e.DigitSize == DigitSize && e.DrawInactive == DrawInactive &&
        e.Color == Color && e.LEDColor == LEDColor && e.InactiveColor == InactiveColor) {
      ++e.RefCount;
      return e.Bitmap;
    }
  }
  // Digits have their own strip, while period, colon and minus share another: ltColon at ls08x13
  // loads LCDS_08X13. DisplayType is still part of the key, so these three get separate entries
  // even when their pictures are equal.
  const std::string name = std::string(DisplayType == ltDigit ? "LCD_" : "LCDS_") + LEDSizeSuffix(DigitSize);
  TOwned<TBitmap> b = LoadRecoloured(name, DrawInactive, LEDColor, InactiveColor, Color);
  // The entry is stored while b still owns the bitmap, so a failing push_back frees it; ownership
  // passes to the cache only at the release below.
  FEntries.push_back({b.get(), DisplayType, DigitSize, DrawInactive, Color, LEDColor, InactiveColor, 1});
  return b.release();
}

// Gives back one reference and frees the bitmap with the last one. The caller's pointer is set to
// null only in that last case; while others share the bitmap it keeps its value, and the caller
// must stop using it. Null or unknown bitmaps are ignored.
void TDigitCache::ReleaseBitmap(TBitmap*& Bitmap) {
  if (!Bitmap || FEntries.empty()) return;
  auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const TDigitCacheEntry& e) { return e.Bitmap == Bitmap; });
  if (it == FEntries.end()) return;
  if (--it->RefCount > 0) return;
  it->Bitmap->Free();
  FEntries.erase(it);
  Bitmap = nullptr;
}

// ---- TZelLED ------------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelLED, TZelGraphicControl)

std::vector<TPropInfo> TZelLED::PublishedProps() {
  using L = TZelLED;
  // Enabled is left out of the common list because it is published below through this class's own
  // accessors, where it means lit or unlit.
  auto props = ControlProps({"Caption", "Color", "DragCursor", "DragMode", "Font", "ParentColor", "ParentFont",
                             "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "OnClick", "OnDblClick",
                             "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                             "OnStartDrag"});
  props.push_back(published::Object<L>("Bevel", &L::GetBevel, &L::SetBevel));
  props.push_back(published::Bool<L>("Enabled", &L::GetEnabled, &L::SetEnabled));
  props.push_back(published::Int<L>("LEDColor", &L::GetLEDColor, &L::SetLEDColor, &ColorIdents()));
  props.push_back(published::Event<L>("OnPaint", &L::OnPaint));
  return props;
}

TZelLED::TZelLED(TComponent* AOwner) : TZelGraphicControl(AOwner) {
  // Without csSetCaption the caption does not follow the component's Name, so a new lamp carries
  // no text.
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  // The control's Color is the unlit colour; DrawLamp uses FLEDColor when lit.
  SetColor(clGreen);
  SetBounds(0, 0, 16, 8);
}

// DrawLamp fills the cached FInnerRect, so it has to be refreshed whenever the bounds or the bevel
// change.
void TZelLED::UpdateInnerRect() { FInnerRect = GetInnerRect(); }

void TZelLED::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  UpdateInnerRect();
}

void TZelLED::BevelChanged(TObject* Sender) {
  // Refreshed before the inherited handler, so a repaint started there already sees the new
  // rectangle.
  UpdateInnerRect();
  inherited::BevelChanged(Sender);
}

void TZelLED::SetLEDColor(TColor Value) {
  if (ChangeValue(FLEDColor, Value)) Invalidate();
}

// Switches the lamp by changing FLit alone; the inherited enabled state is not touched.
void TZelLED::SetEnabled(bool Value) {
  if (!ChangeValue(FLit, Value)) return;
  // A hidden lamp stays off its parent's face.
  if (!GetShowing()) return;
  // With no caption the fill covers the previous state completely, so drawing directly avoids a
  // full repaint. Caption text is drawn with DT_NOCLIP and can reach outside FInnerRect, which the
  // fill alone would not clear.
  if (GetCaption().empty()) DrawLamp();
  else Repaint();
}

void TZelLED::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_TEXTCHANGED) {
    // The inherited handling runs first, so the refresh draws after the change has been processed.
    inherited::Dispatch(Message);
    Refresh();
    return;
  }
  inherited::Dispatch(Message);
}

void TZelLED::Paint() {
  inherited::Paint();
  DrawLamp();
}

// Called from Paint and also straight from SetEnabled, so an OnPaint handler can run outside a
// paint cycle. Such a handler replaces the fill and the caption entirely.
void TZelLED::DrawLamp() {
  // A graphic control has no window of its own and draws on its parent's, so there is nothing to
  // draw on until that window exists.
  if (!GetParent() || !GetParent()->HandleAllocated()) return;
  TCanvas* c = GetCanvas();
  if (OnPaint) {
    OnPaint(this, c, GetClientRect());
    return;
  }
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(FLit ? FLEDColor : GetColor());
  c->FillRect(FInnerRect);
  const std::string caption = GetCaption();
  if (caption.empty()) return;
  // A clear brush keeps the text from painting a background box over the lamp colour just filled
  // in.
  c->GetBrush()->SetStyle(bsClear);
  c->SetFont(GetFont());
  const int h = c->TextHeight("W");
  TRect band = FInnerRect;
  // Centres one text line vertically. With an inner rectangle from 2 to 22 and a height of 13, the
  // band runs from (24 - 13) / 2 = 5 to 18. Text taller than the lamp gives a band that sticks out
  // above and below.
  band.top = (FInnerRect.top + FInnerRect.bottom - h) / 2;
  band.bottom = band.top + h;
  c->TextRect(band, caption, DT_CENTER | DT_EXPANDTABS | DT_SINGLELINE | DT_NOCLIP);
}

// ---- TZelLEDMode --------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelLEDMode, TZelGraphicControl)

std::vector<TPropInfo> TZelLEDMode::PublishedProps() {
  using M = TZelLEDMode;
  auto props = ControlProps({"Color", "DragCursor", "DragMode", "ParentColor", "ParentShowHint", "PopupMenu",
                             "ShowHint", "Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver",
                             "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
  props.push_back(published::Bool<M>("DrawInactive", &M::GetDrawInactive, &M::SetDrawInactive));
  props.push_back(published::Bool<M>("Enabled", &M::GetEnabled, &M::SetEnabled));
  props.push_back(published::Int<M>("InactiveColor", &M::GetInactiveColor, &M::SetInactiveColor, &ColorIdents()));
  props.push_back(published::Int<M>("LEDColor", &M::GetLEDColor, &M::SetLEDColor, &ColorIdents()));
  props.push_back(published::Enum<M>("Mode", &M::GetMode, &M::SetMode, ZelModeType));
  return props;
}

TZelLEDMode::TZelLEDMode(TComponent* AOwner) : TZelGraphicControl(AOwner), FBitmap(NewObject<TBitmap>()) {
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  SetBounds(0, 0, 27, 11);
}

// The strip is first loaded here, once construction is complete; the setters reload it after that.
void TZelLEDMode::AfterConstruction() {
  inherited::AfterConstruction();
  UpdateBitmap();
}

void TZelLEDMode::SetMode(TZelMode Value) {
  FMode = Value;
  Invalidate();
}

// Only selects which cell Paint copies, so the strip needs no reload, unlike the colour setters
// below.
void TZelLEDMode::SetEnabled(bool Value) {
  FLit = Value;
  Invalidate();
}

void TZelLEDMode::SetLEDColor(TColor Value) {
  if (!ChangeValue(FLEDColor, Value)) return;
  UpdateBitmap();
  Invalidate();
}

void TZelLEDMode::SetInactiveColor(TColor Value) {
  if (!ChangeValue(FInactiveColor, Value)) return;
  UpdateBitmap();
  Invalidate();
}

void TZelLEDMode::SetDrawInactive(bool Value) {
  if (!ChangeValue(FDrawInactive, Value)) return;
  UpdateBitmap();
  Invalidate();
}

// Replaces the content of the control's own FBitmap; the freshly loaded bitmap is destroyed on
// return. This strip does not go through DigitCache.
void TZelLEDMode::UpdateBitmap() {
  if (!FBitmap) return;
  TOwned<TBitmap> b = LoadRecoloured("LCD_MODE", FDrawInactive, FLEDColor, FInactiveColor, GetColor());
  FBitmap->Assign(b.get());
}

void TZelLEDMode::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_COLORCHANGED) {
    // The background colour is part of the recoloured pixels, so a new Color needs a new strip and
    // not just a repaint.
    UpdateBitmap();
    Invalidate();
    return;
  }
  inherited::Dispatch(Message);
}

void TZelLEDMode::Paint() {
  if (FBitmap->GetEmpty()) return;
  // The strip holds four equal cells: unlit first, then one for each mode. With a width of 108 a
  // cell is 27 wide, and a lit FMode of 1 copies from x = 54. FMode must stay within 0 to 2 to
  // remain inside the strip.
  const int cell = FBitmap->GetWidth() / 4;
  const int x = FLit ? cell * (int(FMode) + 1) : 0;
  // CopyRect stretches the cell to the client area, so this control may have any size, unlike a
  // digit.
  GetCanvas()->CopyRect(GetClientRect(), FBitmap->GetCanvas(), Rect(x, 0, x + cell, FBitmap->GetHeight()));
}

// ---- TZelLEDDigit -------------------------------------------------------------------
IMPLEMENT_CLASS(TZelCustomLEDDigit, TZelGraphicControl)
IMPLEMENT_CLASS_PROPS(TZelLEDDigit, TZelCustomLEDDigit)

std::vector<TPropInfo> TZelLEDDigit::PublishedProps() {
  using D = TZelLEDDigit;
  // Here too Enabled is published through the digit's own accessors and means lit or unlit.
  auto props = ControlProps({"Color", "DragCursor", "DragMode", "ParentColor", "ParentShowHint", "PopupMenu",
                             "ShowHint", "Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver",
                             "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
  props.push_back(published::Bool<D>("CascadeValues", &D::GetCascadeValues, &D::SetCascadeValues));
  props.push_back(published::Object<D>("Connect", &D::GetConnect, &D::SetConnect));
  props.push_back(published::Enum<D>("DigitSize", &D::GetDigitSize, &D::SetDigitSize, ZelLEDSizeType));
  props.push_back(published::Enum<D>("DisplayType", &D::GetDisplayType, &D::SetDisplayType, ZelLEDTypeType));
  props.push_back(published::Bool<D>("DrawInactive", &D::GetDrawInactive, &D::SetDrawInactive));
  props.push_back(published::Bool<D>("Enabled", &D::GetEnabled, &D::SetEnabled));
  props.push_back(published::Int<D>("InactiveColor", &D::GetInactiveColor, &D::SetInactiveColor, &ColorIdents()));
  props.push_back(published::Int<D>("LEDColor", &D::GetLEDColor, &D::SetLEDColor, &ColorIdents()));
  props.push_back(published::Int<D>("MaxValue", &D::GetMaxValue, &D::SetMaxValue));
  props.push_back(published::Int<D>("MinValue", &D::GetMinValue, &D::SetMinValue));
  props.push_back(published::Int<D>("Value", &D::GetValue, &D::SetValue));
  props.push_back(published::Bool<D>("ZeroBlank", &D::GetZeroBlank, &D::SetZeroBlank));
  props.push_back(published::Event<D>("OnRollBackward", &D::OnRollBackward));
  props.push_back(published::Event<D>("OnRollForward", &D::OnRollForward));
  return props;
}

TZelLEDDigit::TZelLEDDigit(TComponent* AOwner) : TZelCustomLEDDigit(AOwner) {
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  // A provisional size; it holds until a strip is loaded and SetBounds takes over.
  SetBounds(0, 0, 11, 21);
  if (!DigitCache) DigitCache = new TDigitCache;
}

TZelLEDDigit::~TZelLEDDigit() {
  if (DigitCache) {
    // The reference goes back first, since only then can IsEmpty tell whether this digit was the
    // last user.
    DigitCache->ReleaseBitmap(FBitmap);
    if (DigitCache->IsEmpty()) {
      delete DigitCache;
      DigitCache = nullptr;
    }
  }
}

// Until FConstructing is cleared, setters only record their values. The first strip is fetched
// here, or in Loaded if the digit is being streamed in.
void TZelLEDDigit::AfterConstruction() {
  inherited::AfterConstruction();
  FConstructing = false;
  UpdateBitmap();
}

void TZelLEDDigit::Loaded() {
  // The inherited call ends the loading state; before it, UpdateBitmap would return without doing
  // anything.
  inherited::Loaded();
  UpdateBitmap();
}

// Swaps the strip for one that matches the current type, size and colours, then adapts the bounds.
// It does nothing during construction or loading, which spares a resource load for each property
// set.
void TZelLEDDigit::UpdateBitmap() {
  if (FConstructing || Loading(this) || !DigitCache) return;
  TBitmap* old = FBitmap;
  FBitmap = DigitCache->GetBitmap(FDisplayType, FDigitSize, FDrawInactive, FLEDColor, FInactiveColor, GetColor());
  // Released after taking the new one: an unchanged look keeps its entry.
  DigitCache->ReleaseBitmap(old);
  // The width passed is that of the whole strip; SetBounds cuts it down to one cell.
  if (FBitmap) SetBounds(GetLeft(), GetTop(), FBitmap->GetWidth(), FBitmap->GetHeight());
  Invalidate();
}

// Once a strip is loaded the requested width and height are ignored and the digit takes the size
// of one cell. Paint relies on this, as it uses the control's width as the cell width.
void TZelLEDDigit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (FBitmap && !FBitmap->GetEmpty()) {
    // A digit strip has 11 cells, unlit plus 0 to 9; the other strip has 4, unlit plus period,
    // colon and minus. A digit strip 143 wide thus gives a control 13 wide.
    AWidth = FBitmap->GetWidth() / (FDisplayType == ltDigit ? 11 : 4);
    AHeight = FBitmap->GetHeight();
  }
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TZelLEDDigit::SetDigitSize(TZelLEDSize Value) {
  if (ChangeValue(FDigitSize, Value)) UpdateBitmap();
}
void TZelLEDDigit::SetDisplayType(TZelLEDType Value) {
  if (ChangeValue(FDisplayType, Value)) UpdateBitmap();
}
void TZelLEDDigit::SetDrawInactive(bool Value) {
  if (ChangeValue(FDrawInactive, Value)) UpdateBitmap();
}
void TZelLEDDigit::SetLEDColor(TColor Value) {
  if (ChangeValue(FLEDColor, Value)) UpdateBitmap();
}
void TZelLEDDigit::SetInactiveColor(TColor Value) {
  if (ChangeValue(FInactiveColor, Value)) UpdateBitmap();
}
// Blanking and lighting only choose another cell of the same strip, so a repaint is enough here
// and in SetEnabled.
void TZelLEDDigit::SetZeroBlank(bool Value) {
  if (ChangeValue(FZeroBlank, Value)) Invalidate();
}
void TZelLEDDigit::SetEnabled(bool Value) {
  if (ChangeValue(FLit, Value)) Invalidate();
}

// Limits outside 0 to 9 are ignored and the old one stays. A current value below the new minimum
// is raised to it.
void TZelLEDDigit::SetMinValue(int32_t Value) {
  if (Value == FMinValue || Value < 0 || Value > 9) return;
  FMinValue = Value;
  if (FMinValue > FValue) SetValue(FMinValue);
  Invalidate();
}

void TZelLEDDigit::SetMaxValue(int32_t Value) {
  if (Value == FMaxValue || Value < 0 || Value > 9) return;
  FMaxValue = Value;
  if (FMaxValue < FValue) SetValue(FMaxValue);
  Invalidate();
}

// Shows the last decimal place of V and hands the rest to the linked digit: 47 shows 7 here and
// sends 4 on. V must not be negative, because the remainder would be negative too and be rejected
// below.
void TZelLEDDigit::SetPlaceValue(int64_t V) {
  // Passed on before the early return below, as higher places can change while this one stays:
  // going from 17 to 27 leaves the 7 alone. A partner that is not a TZelLEDDigit ends the chain.
  if (FCascadeValues && FConnect) {
    if (auto* next = dynamic_cast<TZelLEDDigit*>(FConnect)) next->SetPlaceValue(V / 10);
  }
  const int32_t d = int32_t(V % 10);
  // A place outside this digit's own limits leaves the old figure showing.
  if (d == FValue || d < FMinValue || d > FMaxValue) return;
  FValue = d;
  Refresh();
}

void TZelLEDDigit::SetConnect(TZelCustomLEDDigit* Value) {
  // SetPlaceValue follows the links recursively, so a chain must end somewhere; a digit linked to
  // itself would never stop.
  if (Value == this || Value == FConnect) return;
  if (FConnect) FConnect->RemoveFreeNotification(this);
  FConnect = Value;
  // Across owners too: a partner going away clears the reference.
  if (FConnect) FConnect->FreeNotification(this);
}

void TZelLEDDigit::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // The partner is being destroyed, so the link is dropped before SetPlaceValue can follow it.
  if (Operation == opRemove && AComponent == FConnect) FConnect = nullptr;
}

// Only raises the event, and not while streaming; it does not change the value.
void TZelLEDDigit::RollForward() {
  if (!Loading(this) && OnRollForward) OnRollForward(this);
}

void TZelLEDDigit::RollBackward() {
  if (!Loading(this) && OnRollBackward) OnRollBackward(this);
}

void TZelLEDDigit::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_COLORCHANGED) {
    UpdateBitmap();
    return;
  }
  inherited::Dispatch(Message);
}

// Cell 0 is the unlit picture, used when the digit is off or its zero is blanked. A lit 7 gives
// cell 8, and a lit ltMinus gives its ordinal, 3. Zero blanking has no effect on the non-digit
// types.
int TZelLEDDigit::CellIndex() const {
  if (FDisplayType != ltDigit) return FLit ? int(FDisplayType) : 0;
  const bool blank = FZeroBlank && FValue == 0;
  return FLit && !blank ? FValue + 1 : 0;
}

void TZelLEDDigit::Paint() {
  if (!FBitmap || FBitmap->GetEmpty()) return;
  const int w = GetWidth(), h = GetHeight();
  // Copied without scaling; cell 8 of a digit 13 wide starts at x = 104.
  BitBlt(GetCanvas()->GetHandle(), 0, 0, w, h, FBitmap->GetCanvas()->GetHandle(), CellIndex() * w, 0, SRCCOPY);
}

// ---- TZelLEDPanel -------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelLEDPanel, TZelCustomPanel)

std::vector<TPropInfo> TZelLEDPanel::PublishedProps() {
  using P = TZelLEDPanel;
  auto props = ControlProps({"Align", "Color", "DragCursor", "DragMode", "Enabled", "ParentColor",
                             "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "OnClick", "OnDblClick",
                             "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                             "OnResize", "OnStartDrag"});
  props.push_back(published::Object<P>("Bevel", &P::GetBevel, &P::SetBevel));
  props.push_back(published::Enum<P>("DigitSize", &P::GetDigitSize, &P::SetDigitSize, ZelLEDSizeType));
  props.push_back(published::Bool<P>("DrawInactive", &P::GetDrawInactive, &P::SetDrawInactive));
  props.push_back(published::Int<P>("InactiveColor", &P::GetInactiveColor, &P::SetInactiveColor, &ColorIdents()));
  props.push_back(published::Int<P>("LEDColor", &P::GetLEDColor, &P::SetLEDColor, &ColorIdents()));
  props.push_back(published::Int<P>("LEDSpace", &P::GetLEDSpace, &P::SetLEDSpace));
  props.push_back(published::Int<P>("MaxValue", &P::GetMaxValue, &P::SetMaxValue));
  props.push_back(published::Int<P>("MinValue", &P::GetMinValue, &P::SetMinValue));
  props.push_back(published::Int<P>("NumDigits", &P::GetNumDigits, &P::SetNumDigits));
  props.push_back(published::Int<P>("Value", &P::GetValue, &P::SetValue));
  props.push_back(published::Bool<P>("ZeroBlank", &P::GetZeroBlank, &P::SetZeroBlank));
  props.push_back(published::Event<P>("OnChange", &P::OnChange));
  return props;
}

TZelLEDPanel::TZelLEDPanel(TComponent* AOwner) : TZelCustomPanel(AOwner) {
  // Without csAcceptsControls the form designer does not drop other controls into the panel; its
  // only intended children are the digits it creates.
  SetControlStyle(GetControlStyle() - TControlStyle{csAcceptsControls, csSetCaption});
  SetColor(clBlack);
  // Builds the first digits, so later setters can loop over FDigits without null checks.
  SetNumDigits(2);
}

TZelLEDPanel::~TZelLEDPanel() { FreeDigits(); }

bool TZelLEDPanel::IsLoading() const { return Loading(this); }

TZelLEDDigit* TZelLEDPanel::NewDigit() { return NewObject<TZelLEDDigit>(this); }

// Gives a new digit the panel's present settings, so digits rebuilt by SetNumDigits look like the
// ones they replace. Mouse events are forwarded to make the digits act as part of the panel; X and
// Y stay relative to the digit.
void TZelLEDPanel::CreateDigit(int Index) {
  TZelLEDDigit* d = NewDigit();
  FDigits[Index] = d;
  d->SetParent(this);
  d->SetCascadeValues(true);
  d->SetEnabled(GetEnabled());
  d->SetDigitSize(FDigitSize);
  d->SetInactiveColor(FInactiveColor);
  d->SetLEDColor(FLEDColor);
  d->SetDrawInactive(FDrawInactive);
  d->SetParentShowHint(false);
  d->OnClick = [this](TObject*) { Click(); };
  d->OnDblClick = [this](TObject*) { DblClick(); };
  d->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState S, int X, int Y) { MouseDown(B, S, X, Y); };
  d->OnMouseMove = [this](TObject*, TShiftState S, int X, int Y) { MouseMove(S, X, Y); };
  d->OnMouseUp = [this](TObject*, TMouseButton B, TShiftState S, int X, int Y) { MouseUp(B, S, X, Y); };
}

// Index 0 is the units place, and each digit is linked to the next higher one. The links must be
// in place before SetPlaceValue so the value reaches all of them. At least one digit is required,
// which SetNumDigits ensures.
void TZelLEDPanel::CreateDigits() {
  for (int i = 0; i < FNumDigits; ++i) {
    CreateDigit(i);
    if (i > 0) FDigits[i - 1]->SetConnect(FDigits[i]);
  }
  // The units digit is never blanked, so a value of 0 still shows one zero.
  FDigits[0]->SetZeroBlank(false);
  // Widened before abs, because the lowest int32_t has no positive counterpart in 32 bits.
  FDigits[0]->SetPlaceValue(std::abs(int64_t(FValue)));
  // The sign takes the leftmost place: with three digits, -47 shows as minus, 4, 7.
  FDigits[FNumDigits - 1]->SetDisplayType(FValue < 0 ? ltMinus : ltDigit);
  SetZeroBlank(FZeroBlank);
}

void TZelLEDPanel::FreeDigits() {
  for (int i = FNumDigits - 1; i >= 0; --i) {
    if (!FDigits[i]) continue;
    TZelLEDDigit* d = FDigits[i];
    // The slot is cleared before the digit is freed, so it never holds a pointer to a destroyed
    // digit.
    FDigits[i] = nullptr;
    d->Free();
  }
}

// Accepts 1 to 9 and ignores other counts. The digits are all rebuilt, not added or removed
// singly.
void TZelLEDPanel::SetNumDigits(int32_t Value) {
  if (Value == FNumDigits || Value < 1 || Value > 9) return;
  // Must come before FNumDigits changes, since it walks the array by the old count.
  FreeDigits();
  FNumDigits = Value;
  CreateDigits();
  UpdateSize();
}

void TZelLEDPanel::SetLEDSpace(int32_t Value) {
  if (Value == FLEDSpace || Value < 1) return;
  FLEDSpace = Value;
  UpdateSize();
}

void TZelLEDPanel::SetLEDColor(TColor Value) {
  if (!ChangeValue(FLEDColor, Value)) return;
  for (int i = 0; i < FNumDigits; ++i) FDigits[i]->SetLEDColor(Value);
}

void TZelLEDPanel::SetInactiveColor(TColor Value) {
  if (!ChangeValue(FInactiveColor, Value)) return;
  for (int i = 0; i < FNumDigits; ++i) FDigits[i]->SetInactiveColor(Value);
}

void TZelLEDPanel::SetDrawInactive(bool Value) {
  if (!ChangeValue(FDrawInactive, Value)) return;
  for (int i = 0; i < FNumDigits; ++i) FDigits[i]->SetDrawInactive(Value);
}

void TZelLEDPanel::SetDigitSize(TZelLEDSize Value) {
  if (!ChangeValue(FDigitSize, Value)) return;
  // Each digit resizes itself as it takes its new strip; only then can UpdateSize measure the
  // first one.
  for (int i = 0; i < FNumDigits; ++i) FDigits[i]->SetDigitSize(Value);
  UpdateSize();
}

void TZelLEDPanel::SetEnabled(bool Value) {
  if (Value == GetEnabled()) return;
  inherited::SetEnabled(Value);
  // A digit's Enabled means lit, so disabling the panel shows every place in its unlit picture.
  for (int i = 0; i < FNumDigits; ++i) FDigits[i]->SetEnabled(Value);
}

// Allows blanking only for places above the number's leading figure, so inner zeros stay visible.
// For 205 in five digits, places 1 and 2 are kept because 10 and 100 are below 205, while 3 and 4
// may blank. For 100 the loop stops at p = 100, and place 2 may blank but holds a 1, so it shows.
void TZelLEDPanel::SetZeroBlank(bool Value) {
  FZeroBlank = Value;
  // Only the flag is kept when there are no digits; CreateDigits applies it later.
  if (FNumDigits == 0) return;
  if (!Value) {
    for (int i = 1; i < FNumDigits; ++i) FDigits[i]->SetZeroBlank(false);
    return;
  }
  const int64_t magnitude = std::abs(int64_t(FValue));
  int64_t p = 10;
  int i = 1;
  while (p < magnitude && i < FNumDigits - 1) {
    FDigits[i]->SetZeroBlank(false);
    ++i;
    p *= 10;
  }
  for (; i < FNumDigits; ++i) FDigits[i]->SetZeroBlank(true);
}

// Clamps first, so a request beyond a limit that is already reached counts as no change and raises
// no event.
void TZelLEDPanel::SetValue(int32_t Value) {
  Value = ClampValue(Value, FMinValue, FMaxValue);
  if (Value == FValue) return;
  FValue = Value;
  if (FNumDigits > 0) {
    // Reads FValue to find the leading figure, so the new value has to be stored before this call.
    SetZeroBlank(FZeroBlank);
    FDigits[0]->SetPlaceValue(std::abs(int64_t(Value)));
    FDigits[FNumDigits - 1]->SetDisplayType(Value < 0 ? ltMinus : ltDigit);
  }
  Change();
}

void TZelLEDPanel::SetMinValue(int32_t Value) {
  if (!ChangeValue(FMinValue, Value)) return;
  // The new limit is already stored, so the clamp in SetValue works with it. A value moved this
  // way raises OnChange like any other change.
  if (FMinValue > FValue) SetValue(FMinValue);
  Invalidate();
}

void TZelLEDPanel::SetMaxValue(int32_t Value) {
  if (!ChangeValue(FMaxValue, Value)) return;
  if (FMaxValue < FValue) SetValue(FMaxValue);
  Invalidate();
}

void TZelLEDPanel::Change() {
  if (!IsLoading() && OnChange) OnChange(this);
}

// Works out the panel's size from its digits and places them; W and H stay as passed in when there
// is nothing to measure or loading is under way. With a bevel extent of 1, digits 11 wide, a gap
// of 2 and three digits, W is 2 + 13 * 3 - 2 = 39, the last gap being taken off.
void TZelLEDPanel::CalcSize(int& W, int& H) {
  if (FNumDigits == 0 || !FDigits[0] || IsLoading()) return;
  const int e = BevelExtent();
  const int dw = FDigits[0]->GetWidth(), dh = FDigits[0]->GetHeight();
  W = 2 * e + (dw + FLEDSpace) * FNumDigits - FLEDSpace;
  H = 2 * e + dh;
  int x = e;
  // Goes from the highest index down because the units digit, index 0, belongs at the right edge.
  for (int i = FNumDigits - 1; i >= 0; --i) {
    FDigits[i]->SetBounds(x, e, dw, dh);
    x += dw + FLEDSpace;
  }
}

void TZelLEDPanel::UpdateSize() {
  int w = GetWidth(), h = GetHeight();
  CalcSize(w, h);
  // Calls the inherited SetBounds because CalcSize has already run; the override would only run it
  // again. With the size unchanged a repaint is still needed, as the digits or the bevel may look
  // different.
  if (w != GetWidth() || h != GetHeight()) inherited::SetBounds(GetLeft(), GetTop(), w, h);
  else Invalidate();
}

void TZelLEDPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // The requested width and height are replaced by what the digits need, so outside loading
  // callers can only move the panel.
  CalcSize(AWidth, AHeight);
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TZelLEDPanel::BevelChanged(TObject* Sender) {
  inherited::BevelChanged(Sender);
  UpdateSize();
}

void TZelLEDPanel::Loaded() {
  // The inherited call ends the loading state, during which CalcSize does nothing; the sizing held
  // back until now follows.
  inherited::Loaded();
  UpdateSize();
}

void TZelLEDPanel::Dispatch(TMessage& Message) {
  inherited::Dispatch(Message);
  // Setting the bounds can bring another WM_SIZE, but the second pass finds the size already right
  // and only invalidates, so this comes to rest.
  if (Message.Msg == WM_SIZE) UpdateSize();
}

// ---- TZelLEDSpin --------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelLEDSpin, TZelWinControl)

std::vector<TPropInfo> TZelLEDSpin::PublishedProps() {
  using S = TZelLEDSpin;
  auto props = ControlProps({"DragCursor", "DragMode", "ParentColor", "ParentShowHint", "PopupMenu", "ShowHint",
                             "Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag",
                             "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
  auto win = WinControlProps({"TabOrder", "OnEnter", "OnExit"});
  props.insert(props.end(), win.begin(), win.end());
  props.push_back(published::Object<S>("Bevel", &S::GetBevel, &S::SetBevel));
  props.push_back(published::Bool<S>("ButtonFace", &S::GetButtonFace, &S::SetButtonFace));
  // Color is the panel's background here, not that of the control itself, which follows its
  // parent.
  props.push_back(published::Int<S>("Color", &S::GetPanelColor, &S::SetPanelColor, &ColorIdents()));
  props.push_back(published::Enum<S>("DigitSize", &S::GetDigitSize, &S::SetDigitSize, ZelLEDSizeType));
  props.push_back(published::Object<S>("DownGlyph", &S::GetDownGlyph, &S::SetDownGlyph));
  props.push_back(published::Int<S>("DownNumGlyphs", &S::GetDownNumGlyphs, &S::SetDownNumGlyphs));
  props.push_back(published::Bool<S>("DrawInactive", &S::GetDrawInactive, &S::SetDrawInactive));
  props.push_back(published::Bool<S>("Enabled", &S::GetEnabled, &S::SetEnabled));
  props.push_back(published::Int<S>("InactiveColor", &S::GetInactiveColor, &S::SetInactiveColor, &ColorIdents()));
  props.push_back(published::Int<S>("Increment", &S::GetIncrement, &S::SetIncrement));
  props.push_back(published::Int<S>("LEDColor", &S::GetLEDColor, &S::SetLEDColor, &ColorIdents()));
  props.push_back(published::Int<S>("LEDSpace", &S::GetLEDSpace, &S::SetLEDSpace));
  props.push_back(published::Int<S>("MaxValue", &S::GetMaxValue, &S::SetMaxValue));
  props.push_back(published::Bool<S>("MiddleButton", &S::GetMiddleButton, &S::SetMiddleButton));
  props.push_back(published::Int<S>("MinValue", &S::GetMinValue, &S::SetMinValue));
  props.push_back(published::Int<S>("NumDigits", &S::GetNumDigits, &S::SetNumDigits));
  props.push_back(published::Int<S>("Space", &S::GetSpace, &S::SetSpace));
  props.push_back(published::Object<S>("SpinBevel", &S::GetSpinBevel, &S::SetSpinBevel));
  // Goes through SetTabStopBoth, so that the inner button, which takes the actual focus, gets the
  // same setting.
  props.push_back(published::Bool<S>("TabStop", &S::GetTabStop, &S::SetTabStopBoth));
  props.push_back(published::Object<S>("UpGlyph", &S::GetUpGlyph, &S::SetUpGlyph));
  props.push_back(published::Int<S>("UpNumGlyphs", &S::GetUpNumGlyphs, &S::SetUpNumGlyphs));
  props.push_back(published::Int<S>("Value", &S::GetValue, &S::SetValue));
  props.push_back(published::Bool<S>("ZeroBlank", &S::GetZeroBlank, &S::SetZeroBlank));
  props.push_back(published::Event<S>("OnChange", &S::OnChange));
  props.push_back(published::Event<S>("OnDownClick", &S::OnDownClick));
  props.push_back(published::Event<S>("OnUpClick", &S::OnUpClick));
  return props;
}

TZelLEDSpin::TZelLEDSpin(TComponent* AOwner) : TZelWinControl(AOwner) {
  SetControlStyle(GetControlStyle() - TControlStyle{csAcceptsControls, csSetCaption});
  // Both children must exist before any layout; CalcSize returns early while either pointer is
  // null.
  FSpinButton = NewObject<TZelSpinButton>(this);
  FPanel = NewObject<TZelLEDPanel>(this);
  FPanel->SetParent(this);
  FPanel->SetTabStop(false);
  FPanel->OnClick = [this](TObject*) { Click(); };
  FPanel->OnDblClick = [this](TObject*) { DblClick(); };
  FPanel->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState S, int X, int Y) { MouseDown(B, S, X, Y); };
  FPanel->OnMouseMove = [this](TObject*, TShiftState S, int X, int Y) { MouseMove(S, X, Y); };
  FPanel->OnMouseUp = [this](TObject*, TMouseButton B, TShiftState S, int X, int Y) { MouseUp(B, S, X, Y); };
  // SpinChanged ignores this sender, so the panel's own changes do not feed back into the spin
  // control; only those of the button do.
  FPanel->OnChange = [this](TObject* Sender) { SpinChanged(Sender); };
  FPanel->SetColor(clBlack);
  FPanel->SetParentShowHint(false);
  FSpinButton->SetParent(this);
  FSpinButton->SetFocusControl(this);
  FSpinButton->GetBevel()->OnChange = [this](TObject*) { UpdateLayout(); };
  FSpinButton->SetTabOrder(0);
  FSpinButton->OnUpClick = [this](TObject*) { UpClick(); };
  FSpinButton->OnDownClick = [this](TObject*) { DownClick(); };
  FSpinButton->OnChange = [this](TObject* Sender) { SpinChanged(Sender); };
  FSpinButton->SetParentShowHint(false);
  // The button starts with the panel's range, so both agree before either limit is set.
  FSpinButton->SetMinValue(FPanel->GetMinValue());
  FSpinButton->SetMaxValue(FPanel->GetMaxValue());
  // Attached late, so the panel's resizing during the setup above does not start a layout.
  FPanel->OnResize = [this](TObject*) { UpdateLayout(); };
  SetParentColor(true);
  SetTabStop(true);
  UpdateLayout();
}

TZelLEDSpin::~TZelLEDSpin() {
  // The handlers are detached first, so that freeing the children cannot call back into an object
  // being destroyed. Each pointer is also cleared before its Free, which makes the null checks in
  // CalcSize and SetEnabled hold if they are still reached.
  FPanel->OnResize = nullptr;
  FPanel->OnChange = nullptr;
  FSpinButton->OnChange = nullptr;
  TZelLEDPanel* panel = FPanel;
  FPanel = nullptr;
  panel->Free();
  TZelSpinButton* spin = FSpinButton;
  FSpinButton = nullptr;
  spin->Free();
}

bool TZelLEDSpin::IsLoading() const { return Loading(this); }

void TZelLEDSpin::Loaded() {
  inherited::Loaded();
  FPanel->SetTag(GetTag());
}

void TZelLEDSpin::SetButtonFace(bool Value) {
  if (Value == FSpinButton->GetButtonFace()) return;
  FSpinButton->SetButtonFace(Value);
  UpdateLayout();
}

void TZelLEDSpin::SetMiddleButton(bool Value) {
  if (Value == FSpinButton->GetMiddleButton()) return;
  FSpinButton->SetMiddleButton(Value);
  UpdateLayout();
}

void TZelLEDSpin::SetMinValue(int32_t Value) {
  // The panel goes first: if the button changes its own value in response, SpinChanged clamps it
  // against the panel's new range.
  FPanel->SetMinValue(Value);
  FSpinButton->SetMinValue(Value);
}

void TZelLEDSpin::SetMaxValue(int32_t Value) {
  FPanel->SetMaxValue(Value);
  FSpinButton->SetMaxValue(Value);
}

void TZelLEDSpin::SetValue(int32_t Value) {
  // A stored value is taken while reading, whatever Enabled the form gave first.
  if (Value == FPanel->GetValue() || (!TControl::GetEnabled() && !IsLoading())) return;
  Value = ClampValue(Value, FPanel->GetMinValue(), FPanel->GetMaxValue());
  // The panel is set before the button. If the button then reports its change, SpinChanged calls
  // back in here, finds the value equal to the panel's and returns, which ends the loop.
  FPanel->SetValue(Value);
  FSpinButton->SetValue(Value);
  Change();
}

void TZelLEDSpin::SetSpace(int32_t Value) {
  if (ChangeValue(FSpace, Value)) UpdateLayout();
}

void TZelLEDSpin::SetEnabled(bool Value) {
  inherited::SetEnabled(Value);
  if (FSpinButton) FSpinButton->SetEnabled(Value);
  if (FPanel) FPanel->SetEnabled(Value);
}

void TZelLEDSpin::SetTabStopBoth(bool Value) {
  SetTabStop(Value);
  FSpinButton->SetTabStop(Value);
}

// Only reports the click. The new value arrives separately through the button's OnChange and
// SpinChanged.
void TZelLEDSpin::UpClick() {
  if (OnUpClick) OnUpClick(this);
}

void TZelLEDSpin::DownClick() {
  if (OnDownClick) OnDownClick(this);
}

// Carries a change made on the button over to the panel. During loading it is ignored, so the
// button cannot overwrite a value being read.
void TZelLEDSpin::SpinChanged(TObject* Sender) {
  if (IsLoading() || Sender != FSpinButton) return;
  SetValue(FSpinButton->GetValue());
}

void TZelLEDSpin::Change() {
  if (!IsLoading() && OnChange) OnChange(this);
}

// Takes the natural sizes of panel and button, computes W and H and places both. With a panel 30
// by 25, a button 15 by 20 and a space of 2, W is 47, H is 25 and the button starts at x = 32.
void TZelLEDSpin::CalcSize(int& W, int& H) {
  if (!FPanel || !FSpinButton) return;
  // The last layout stretched the button to the full height. Asking for 1 by 1 makes it settle on
  // its own size again; otherwise the old height would be read back and the control could not
  // shrink.
  FSpinButton->SetBounds(FSpinButton->GetLeft(), FSpinButton->GetTop(), 1, 1);
  const int sw = FSpinButton->GetWidth(), sh = FSpinButton->GetHeight();
  const int pw = FPanel->GetWidth(), ph = FPanel->GetHeight();
  W = pw + sw + FSpace;
  H = std::max(ph, sh);
  FSpinButton->SetBounds(W - sw, 0, sw, H);
  // Aligned to the bottom: a panel 20 high beside a button 26 high starts at y = 6.
  FPanel->SetBounds(0, H - ph, pw, ph);
}

void TZelLEDSpin::UpdateLayout() {
  int w = GetWidth(), h = GetHeight();
  CalcSize(w, h);
  // Calls the inherited SetBounds, since the override would repeat CalcSize with its child moves.
  if (w != GetWidth() || h != GetHeight()) inherited::SetBounds(GetLeft(), GetTop(), w, h);
  else Invalidate();
}

void TZelLEDSpin::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  CalcSize(AWidth, AHeight);
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// Hands the keyboard focus to the button. CanFocus is tested first because focusing a hidden or
// disabled window fails.
void TZelLEDSpin::FocusSpinButton() {
  if (GetTabStop() && FSpinButton->CanFocus() && !FSpinButton->Focused()) FSpinButton->SetFocus();
}

void TZelLEDSpin::Click() {
  FocusSpinButton();
  inherited::Click();
}

void TZelLEDSpin::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // Panel and spin button cover it: its background goes only into the space between.
  Params.Style |= WS_CLIPCHILDREN;
}

void TZelLEDSpin::Dispatch(TMessage& Message) {
  // The inherited handling completes first; after WM_SETFOCUS the focus then moves on from this
  // window to the button.
  inherited::Dispatch(Message);
  switch (Message.Msg) {
    case WM_SIZE: UpdateLayout(); break;
    case WM_SETFOCUS: FocusSpinButton(); break;
    default: break;
  }
}

// Must run before a form naming these classes is read, so they can be created by name.
void RegisterZelLEDS() { RegisterClasses<TZelLED, TZelLEDMode, TZelLEDDigit, TZelLEDPanel, TZelLEDSpin>(); }
