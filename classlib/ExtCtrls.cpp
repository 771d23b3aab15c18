#include "ExtCtrls.h"

#include "Forms.h"

IMPLEMENT_CLASS_PROPS(TCustomPanel, TCustomControl)
IMPLEMENT_CLASS_PROPS(TPanel, TCustomPanel)

namespace {
const TEnumType BevelCutType{"TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}};
const TEnumType AlignmentType{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
const TEnumType BorderStyleType{"TBorderStyle", {"bsNone", "bsSingle"}};
}  // namespace

void RegisterExtCtrlsClasses() { RegisterClass<TPanel>(); }

std::vector<TPropInfo> TCustomPanel::PanelProps(std::initializer_list<std::string_view> names) {
  using C = TCustomPanel;
  static const std::vector<TPropInfo> all = {
      published::Enum<C>("Alignment", &C::GetAlignment, &C::SetAlignment, AlignmentType),
      published::Enum<C>("BevelInner", &C::GetBevelInner, &C::SetBevelInner, BevelCutType),
      published::Enum<C>("BevelOuter", &C::GetBevelOuter, &C::SetBevelOuter, BevelCutType),
      published::Int<C>("BevelWidth", &C::GetBevelWidth, &C::SetBevelWidth),
      published::Int<C>("BorderWidth", &C::GetBorderWidth, &C::SetBorderWidth),
      published::Enum<C>("BorderStyle", &C::GetBorderStyle, &C::SetBorderStyle, BorderStyleType),
  };
  return SelectProps(all, names);
}

std::vector<TPropInfo> TPanel::PublishedProps() {
  auto props = ControlProps({"Align", "Caption", "Color", "DragCursor", "DragMode", "Enabled", "Font",
                             "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "Visible",
                             "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnStartDrag",
                             "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize"});
  auto panel = PanelProps({"Alignment", "BevelInner", "BevelOuter", "BevelWidth", "BorderWidth", "BorderStyle"});
  auto win = WinControlProps({"Ctl3D", "ParentCtl3D", "TabOrder", "TabStop", "OnEnter", "OnExit"});
  props.insert(props.end(), panel.begin(), panel.end());
  props.insert(props.end(), win.begin(), win.end());
  return props;
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                   csOpaque,          csDoubleClicks, csReplicatable};
  FWidth = 185;
  FHeight = 41;
  FColor = clBtnFace;
  FParentColor = false;
}

void TCustomPanel::BordersChanged() {
  Realign();
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment v) {
  if (ChangeValue(FAlignment, v)) Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  if (ChangeValue(FBevelInner, v)) BordersChanged();
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
  if (ChangeValue(FBevelOuter, v)) BordersChanged();
}

void TCustomPanel::SetBevelWidth(TBevelWidth v) {
  if (v < 1) v = 1;
  if (ChangeValue(FBevelWidth, v)) BordersChanged();
}

void TCustomPanel::SetBorderWidth(TBorderWidth v) {
  if (v < 0) v = 0;
  if (ChangeValue(FBorderWidth, v)) BordersChanged();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v) {
  if (ChangeValue(FBorderStyle, v)) RecreateWnd();
}

void TCustomPanel::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  if (FBorderStyle == bsSingle) {
    if (GetCtl3D()) p.ExStyle |= WS_EX_CLIENTEDGE;
    else p.Style |= WS_BORDER;
  }
}

void TCustomPanel::AdjustClientRect(TRect& rect) {
  TCustomControl::AdjustClientRect(rect);
  int inset = FBorderWidth;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  InflateRect(&rect, -inset, -inset);
}

void TCustomPanel::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  // A lowered bevel is dark at the top left; every other cut is drawn raised.
  auto bevel = [&](TBevelCut cut) {
    TColor top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    TColor bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
    Frame3D(canvas, r, top, bottom, FBevelWidth);
  };
  if (FBevelOuter != bvNone) bevel(FBevelOuter);
  Frame3D(canvas, r, FColor, FColor, FBorderWidth);
  if (FBevelInner != bvNone) bevel(FBevelInner);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(r);
  std::string caption = GetCaption();
  if (caption.empty()) return;
  // The caption in a band one text line high, centred in what the borders leave.
  HDC dc = canvas->GetHandle();
  HGDIOBJ oldFont = SelectObject(dc, GetFont()->GetHandle());
  SIZE extent{};
  GetTextExtentPoint32A(dc, "W", 1, &extent);
  TRect band = r;
  band.top = (r.top + r.bottom - extent.cy) / 2;
  band.bottom = band.top + extent.cy;
  static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
  DrawTextA(dc, caption.c_str(), int(caption.size()), &band,
            DT_EXPANDTABS | DT_VCENTER | alignments[FAlignment]);
  SelectObject(dc, oldFont);
}

void TCustomPanel::Dispatch(TMessage& m) {
  // The caption and the font show in the painted face.
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) {
    TCustomControl::Dispatch(m);
    Invalidate();
    return;
  }
  TCustomControl::Dispatch(m);
}
