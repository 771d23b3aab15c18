/*
 * Implements change notification, the bevel painter and the visual bases that draw with it. A
 * bevel setter stores a value that differs and calls Changed; outside an update this fires
 * OnChange, which the owning control routes to BevelChanged for a repaint. When painting, a
 * control hands its client rectangle to the bevel and gets back the inner rectangle to fill.
 * BorderExtent and TZelBevel::Paint work out the same widths separately, so they have to change
 * together. InitZelObj has an effect just once Screen exists.
 */
#include "ZelObj.h"

#include <windows.h>

#include "classlib/Screen.h"
#include "classlib/SysUtils.h"


const TEnumType ZelBevelCutType{"TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}};
const TEnumType ZelBorderStyleType{"TBorderStyle", {"bsNone", "bsSingle"}};

void InitZelObj() {
  if (!Screen) return;
  HINSTANCE module = GetModuleHandleA(nullptr);
  // The resource id doubles as the index in the screen's table, so a control selects one of these
  // cursors by the same number.
  for (int id = ZelFirstCursor; id <= ZelLastCursor; ++id)
    Screen->SetCursors(id, LoadCursorA(module, MAKEINTRESOURCEA(id)));
}

// ---- TZelObject ---------------------------------------------------------------------
IMPLEMENT_CLASS(TZelObject, TPersistent)

void TZelObject::BeginUpdate() {
  // DoChange runs before the count goes up because Changing stays silent while the count is above
  // 0; the other order would lose OnChanging.
  if (FUpdateCount == 0) DoChange(true);
  ++FUpdateCount;
}

void TZelObject::EndUpdate() {
  if (FUpdateCount <= 0) return;
  // The count drops first, so that Changed sees 0 and fires. With two nested BeginUpdate calls the
  // first EndUpdate leaves 1 and reports nothing, the second reports once.
  --FUpdateCount;
  if (FUpdateCount == 0) DoChange(false);
}

void TZelObject::DoChange(bool IsChanging) {
  if (IsChanging) Changing();
  else Changed();
}

void TZelObject::Changing() {
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
}

void TZelObject::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

// ---- TZelBevel ----------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelBevel, TZelObject)

std::vector<TPropInfo> TZelBevel::PublishedProps() {
  using B = TZelBevel;
  return {
      published::Enum<B>("BevelInner", &B::GetBevelInner, &B::SetBevelInner, ZelBevelCutType),
      published::Enum<B>("BevelOuter", &B::GetBevelOuter, &B::SetBevelOuter, ZelBevelCutType),
      published::Int<B>("BevelInnerWidth", &B::GetBevelInnerWidth, &B::SetBevelInnerWidth),
      published::Int<B>("BevelOuterWidth", &B::GetBevelOuterWidth, &B::SetBevelOuterWidth),
      published::Enum<B>("BorderStyle", &B::GetBorderStyle, &B::SetBorderStyle, ZelBorderStyleType),
      published::Int<B>("BorderWidth", &B::GetBorderWidth, &B::SetBorderWidth),
      published::Int<B>("BorderSpace", &B::GetBorderSpace, &B::SetBorderSpace),
      published::Int<B>("BorderColor", &B::GetBorderColor, &B::SetBorderColor, &ColorIdents()),
      published::Int<B>("BorderSpaceColor", &B::GetBorderSpaceColor, &B::SetBorderSpaceColor, &ColorIdents()),
      published::Int<B>("InnerLightColor", &B::GetInnerLightColor, &B::SetInnerLightColor, &ColorIdents()),
      published::Int<B>("InnerShadowColor", &B::GetInnerShadowColor, &B::SetInnerShadowColor, &ColorIdents()),
      published::Int<B>("OuterLightColor", &B::GetOuterLightColor, &B::SetOuterLightColor, &ColorIdents()),
      published::Int<B>("OuterShadowColor", &B::GetOuterShadowColor, &B::SetOuterShadowColor, &ColorIdents()),
  };
}

TZelBevel::TZelBevel()
    : FBorderColor(clBtnFace),
      FBorderSpaceColor(clBlack),
      FInnerLightColor(clBtnHighlight),
      FInnerShadowColor(clBtnShadow),
      FOuterLightColor(clBtnHighlight),
      FOuterShadowColor(clBtnShadow) {}

template <class T>
void TZelBevel::Store(T& Field, T Value) {
  if (Field == Value) return;
  Field = Value;
  Changed();
}

void TZelBevel::SetBevelInner(TBevelCut Value) { Store(FBevelInner, Value); }
void TZelBevel::SetBevelOuter(TBevelCut Value) { Store(FBevelOuter, Value); }
// A bevel is switched off with bvNone, not with width 0: anything below 1 is stored as 1. The
// clamp comes before the comparison in Store, so setting 0 over 1 reports no change.
void TZelBevel::SetBevelInnerWidth(TBevelWidth Value) { Store(FBevelInnerWidth, Value < 1 ? 1 : Value); }
void TZelBevel::SetBevelOuterWidth(TBevelWidth Value) { Store(FBevelOuterWidth, Value < 1 ? 1 : Value); }
void TZelBevel::SetBorderStyle(TBorderStyle Value) { Store(FBorderStyle, Value == bsNone ? bsNone : bsSingle); }
void TZelBevel::SetBorderWidth(TBorderWidth Value) { Store(FBorderWidth, Value < 0 ? 0 : Value); }
void TZelBevel::SetBorderSpace(TBorderWidth Value) { Store(FBorderSpace, Value < 0 ? 0 : Value); }
void TZelBevel::SetBorderColor(TColor Value) { Store(FBorderColor, Value); }
void TZelBevel::SetBorderSpaceColor(TColor Value) { Store(FBorderSpaceColor, Value); }
void TZelBevel::SetInnerLightColor(TColor Value) { Store(FInnerLightColor, Value); }
void TZelBevel::SetInnerShadowColor(TColor Value) { Store(FInnerShadowColor, Value); }
void TZelBevel::SetOuterLightColor(TColor Value) { Store(FOuterLightColor, Value); }
void TZelBevel::SetOuterShadowColor(TColor Value) { Store(FOuterShadowColor, Value); }

void TZelBevel::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TZelBevel*>(Source);
  // A null or foreign source ends up here, as the cast gives null for both, and is left to the
  // base class.
  if (!source) {
    inherited::Assign(Source);
    return;
  }
  if (source == this) return;
  // The setters below would each report their own change; inside the update the owner hears one
  // OnChange, after the last field is set. It comes even when no field differed.
  BeginUpdate();
  SetBevelInner(source->FBevelInner);
  SetBevelOuter(source->FBevelOuter);
  SetBevelInnerWidth(source->FBevelInnerWidth);
  SetBevelOuterWidth(source->FBevelOuterWidth);
  SetBorderStyle(source->FBorderStyle);
  SetBorderWidth(source->FBorderWidth);
  SetBorderSpace(source->FBorderSpace);
  SetBorderColor(source->FBorderColor);
  SetBorderSpaceColor(source->FBorderSpaceColor);
  SetInnerLightColor(source->FInnerLightColor);
  SetInnerShadowColor(source->FInnerShadowColor);
  SetOuterLightColor(source->FOuterLightColor);
  SetOuterShadowColor(source->FOuterShadowColor);
  EndUpdate();
}

int32_t TZelBevel::BorderExtent() const {
  // Bands without paint still count. A single border, a lowered outer bevel of 1, no inner bevel
  // and a border width of 2 give 2 + 0 + 1 + 0 + 1 = 4.
  return FBorderWidth + FBorderSpace + (FBevelOuter != bvNone ? FBevelOuterWidth : 0) +
         (FBevelInner != bvNone ? FBevelInnerWidth : 0) + (FBorderStyle != bsNone ? 1 : 0);
}

// ---- Bevel painting -----------------------------------------------------------------
namespace {

// One bevel band; a space band takes its width without paint.
void PaintCut(TCanvas* Canvas, TRect& Rect, TBevelCut Cut, int Width, TColor Light, TColor Shadow) {
  // Frame3D takes the top-left colour first, so lowered and raised differ just in the order of the
  // two colours. Both it and InflateRect shrink Rect, which hands the next band its place.
  switch (Cut) {
    case bvLowered: Frame3D(Canvas, Rect, Shadow, Light, Width); break;
    case bvRaised: Frame3D(Canvas, Rect, Light, Shadow, Width); break;
    case bvSpace: InflateRect(&Rect, -Width, -Width); break;
    case bvNone: break;
  }
}

}  // namespace

void TZelBevel::Paint(TCanvas* Canvas, const TRect& Rect, TRect& InnerRect, bool DrawBorder) {
  TRect r = Rect;
  if (FBorderStyle != bsNone) Frame3D(Canvas, r, clWindowFrame, clWindowFrame, 1);
  PaintCut(Canvas, r, FBevelOuter, FBevelOuterWidth, FOuterLightColor, FOuterShadowColor);
  if (FBorderWidth > 0) {
    if (DrawBorder) Frame3D(Canvas, r, FBorderColor, FBorderColor, FBorderWidth);
    else InflateRect(&r, -FBorderWidth, -FBorderWidth);
  }
  PaintCut(Canvas, r, FBevelInner, FBevelInnerWidth, FInnerLightColor, FInnerShadowColor);
  if (FBorderSpace > 0) Frame3D(Canvas, r, FBorderSpaceColor, FBorderSpaceColor, FBorderSpace);
  InnerRect = r;
}

// ---- Component bases ----------------------------------------------------------------
IMPLEMENT_CLASS(TZelComponent, TComponent)
IMPLEMENT_CLASS(TZelNonVisualComponent, TZelComponent)
IMPLEMENT_CLASS(TZelThreadEx, TThread)

// ---- Visual bases -------------------------------------------------------------------
IMPLEMENT_CLASS(TZelWinControl, TWinControl)

IMPLEMENT_CLASS(TZelCustomControl, TCustomControl)

TZelCustomControl::TZelCustomControl(TComponent* AOwner) : TZelBevelled(AOwner) {
  SetControlStyle(GetControlStyle() + TControlStyle{csOpaque});
}

void TZelCustomControl::Paint() {
  TRect inner;
  FBevel->Paint(GetCanvas(), GetClientRect(), inner, true);
  GetCanvas()->GetBrush()->SetStyle(bsSolid);
  GetCanvas()->GetBrush()->SetColor(GetColor());
  GetCanvas()->FillRect(inner);
}

IMPLEMENT_CLASS(TZelCustomPanel, TCustomPanel)

TZelCustomPanel::TZelCustomPanel(TComponent* AOwner) : TZelBevelled(AOwner) {
  // The base panel has bevel and border settings of its own; they are cleared so that FBevel alone
  // takes room at the edge.
  SetBevelOuter(bvNone);
  SetBevelInner(bvNone);
  SetBorderWidth(0);
}

void TZelCustomPanel::SetDrawBorder(bool Value) {
  // The border band keeps its width either way, so a repaint is enough and the children need no
  // realignment.
  if (ChangeValue(FDrawBorder, Value)) Invalidate();
}

void TZelCustomPanel::AlignControls(TControl* AControl, TRect& Rect) {
  // Children are aligned inside the bevel: with an extent of 4 a 100 x 50 area shrinks to 92 x 42
  // before the base class places them.
  const int32_t extent = BevelExtent();
  InflateRect(&Rect, -extent, -extent);
  inherited::AlignControls(AControl, Rect);
}

void TZelCustomPanel::BevelChanged(TObject*) {
  Realign();
  Invalidate();
}

void TZelCustomPanel::Paint() {
  // A handler here replaces everything, the bevel and the caption included; InnerFillHandler below
  // replaces just the fill.
  if (PaintHandler) {
    PaintHandler(this);
    return;
  }
  TCanvas* canvas = GetCanvas();
  TRect inner;
  FBevel->Paint(canvas, GetClientRect(), inner, FDrawBorder);
  if (InnerFillHandler) {
    InnerFillHandler(this, canvas, inner);
  } else {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(inner);
  }
  const std::string caption = GetCaption();
  if (caption.empty()) return;
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->SetFont(GetFont());
  const int h = canvas->TextHeight("W");
  TRect band = inner;
  band.top = inner.top + (RectHeight(inner) - h) / 2;
  band.bottom = band.top + h;
  // Indexed by the alignment value, so the order has to stay left, right, centre as in the
  // enumeration.
  static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  // Through the canvas, which sets the transparent background mode of the clear brush.
  canvas->TextRect(band, caption, DT_EXPANDTABS | DT_SINGLELINE | alignments[GetAlignment()]);
}

IMPLEMENT_CLASS(TZelGraphicControl, TGraphicControl)

TZelGraphicControl::TZelGraphicControl(TComponent* AOwner) : TZelBevelled(AOwner) {
  SetControlStyle(GetControlStyle() + TControlStyle{csOpaque});
}

void TZelGraphicControl::SetTransparent(bool Value) {
  if (!ChangeValue(FTransparent, Value)) return;
  if (Value) SetControlStyle(GetControlStyle() - TControlStyle{csOpaque});
  else SetControlStyle(GetControlStyle() + TControlStyle{csOpaque});
  Refresh();
}

void TZelGraphicControl::Paint() {
  TRect inner;
  FBevel->Paint(GetCanvas(), GetClientRect(), inner, true);
  // The bevel is drawn all the same; just the inside is left as the parent painted it.
  if (FTransparent) return;
  GetCanvas()->GetBrush()->SetStyle(bsSolid);
  GetCanvas()->GetBrush()->SetColor(GetColor());
  GetCanvas()->FillRect(inner);
}

IMPLEMENT_CLASS(TZelCommonDialog, TCommonDialog)

// ---- Device ids and texts -----------------------------------------------------------
const TIdentMap& ZelDeviceIdIdents() {
  static const TIdentMap idents{{MapperId, "MapperId"}, {InvalidId, "InvalidId"}};
  return idents;
}

std::string LoadResStr(int N) { return LoadStr(unsigned(ZelTextBase + N)); }
