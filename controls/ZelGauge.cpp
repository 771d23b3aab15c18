/*
 * Turns a progress value within a range into a whole percentage and draws it as a face with
 * optional text. The setters keep minimum, progress and maximum in order and ask for a repaint; a
 * paint draws the bevel, builds face and text in a bitmap of the inner size, then copies that to
 * the control in one go, which avoids flicker. Every shape takes its size from the same
 * percentage, so bar, pie, needle and text agree.
 */
#include "ZelGauge.h"

#include <windows.h>

#include <cmath>
#include <numbers>

#include "classlib/Arith.h"
#include "classlib/Bitmap.h"

// The names stand in the order of the enumeration's values.
const TEnumType ZelGaugeKindType{"TZelGaugeKind",
                                 {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"}};

IMPLEMENT_CLASS(TZelCustomGauge, TZelGraphicControl)

TZelCustomGauge::TZelCustomGauge(TComponent* AOwner) : TZelGraphicControl(AOwner) {
  // Without this style the control's name does not become its caption, which would otherwise show
  // up in front of the percentage.
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  SetBounds(0, 0, 150, 18);
}

void TZelCustomGauge::SetKind(TZelGaugeKind Value) {
  if (ChangeValue(FKind, Value)) Refresh();
}

void TZelCustomGauge::SetShowText(bool Value) {
  if (ChangeValue(FShowText, Value)) Refresh();
}

void TZelCustomGauge::SetForeColor(TColor Value) {
  if (ChangeValue(FForeColor, Value)) Refresh();
}

void TZelCustomGauge::SetBackColor(TColor Value) {
  if (ChangeValue(FBackColor, Value)) Refresh();
}

void TZelCustomGauge::SetBWText(bool Value) {
  if (ChangeValue(FBWText, Value)) Refresh();
}

void TZelCustomGauge::SetMinValue(int32_t Value) {
  // The lowest 32-bit value stays out: the range's width must fit.
  if (Value < -2147483647) Value = -2147483647;
  // A minimum above the maximum is cut to it: with a maximum of 100, asking for 150 gives 100, an
  // empty range that reads as 0 percent.
  if (Value > FMaxValue) Value = FMaxValue;
  if (!ChangeValue(FMinValue, Value)) return;
  // The field is set directly because the refresh below already covers the moved progress.
  if (FProgress < FMinValue) FProgress = FMinValue;
  Refresh();
}

void TZelCustomGauge::SetMaxValue(int32_t Value) {
  if (Value < FMinValue) Value = FMinValue;
  if (!ChangeValue(FMaxValue, Value)) return;
  if (FProgress > FMaxValue) FProgress = FMaxValue;
  Refresh();
}

void TZelCustomGauge::SetProgress(int32_t Value) {
  if (Value < FMinValue) Value = FMinValue;
  if (Value > FMaxValue) Value = FMaxValue;
  if (Value == FProgress) return;
  // The old percentage is taken before the value is stored. In a range of 0 to 1000, going from
  // 500 to 505 stays at 50 percent and paints nothing, yet 505 is kept; going on to 510 gives 51
  // and repaints.
  const int32_t before = GetPercent();
  FProgress = Value;
  if (GetPercent() != before) Repaint();
}

int32_t TZelCustomGauge::GetPercent() const {
  // The width needs 64 bits: from -2147483647 to 2147483647 it is 4294967294. The division drops
  // the fraction, so 999 of 1000 is 99 percent and 100 appears only at the maximum.
  const int64_t range = int64_t(FMaxValue) - FMinValue;
  if (range <= 0) return 0;
  return int32_t((int64_t(FProgress) - FMinValue) * 100 / range);
}

std::string TZelCustomGauge::PercentText() const {
  const std::string number = std::to_string(GetPercent()) + "%";
  const std::string caption = GetText();
  return caption.empty() ? number : caption + " " + number;
}

void TZelCustomGauge::Dispatch(TMessage& Message) {
  inherited::Dispatch(Message);
  // The caption is part of the drawn text and the font sets its look, so either change needs a new
  // picture.
  if (Message.Msg == CM_TEXTCHANGED || Message.Msg == CM_FONTCHANGED) Refresh();
}

void TZelCustomGauge::Paint() {
  ++FPaintCount;
  TRect inner;
  // The bevel reports through inner what it leaves free; face and text are then drawn with their
  // origin at 0, 0.
  FBevel->Paint(GetCanvas(), GetClientRect(), inner, true);
  const int w = inner.right - inner.left, h = inner.bottom - inner.top;
  if (w <= 0 || h <= 0) return;
  TOwned<TBitmap> face(NewObject<TBitmap>());
  face->SetSize(w, h);
  const TRect r{0, 0, w, h};
  DrawFace(face->GetCanvas(), r);
  if (FShowText) DrawPercentText(face->GetCanvas(), r);
  GetCanvas()->Draw(inner.left, inner.top, face.get());
}

void TZelCustomGauge::DrawFace(TCanvas* Canvas, const TRect& R) {
  switch (FKind) {
    case gkHorizontalBar: DrawBar(Canvas, R, true); break;
    case gkVerticalBar: DrawBar(Canvas, R, false); break;
    case gkPie: DrawPie(Canvas, R); break;
    case gkNeedle: DrawNeedle(Canvas, R); break;
    case gkText: DrawPlain(Canvas, R); break;
  }
}

namespace {

void Fill(TCanvas* Canvas, const TRect& R, TColor Color) {
  // The style is set first because a clear brush would fill nothing; callers that afterwards
  // change just the colour rely on the brush staying solid.
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(Color);
  Canvas->FillRect(R);
}

void UsePen(TCanvas* Canvas, TColor Color) {
  Canvas->GetPen()->SetStyle(psSolid);
  Canvas->GetPen()->SetMode(pmCopy);
  Canvas->GetPen()->SetWidth(1);
  Canvas->GetPen()->SetColor(Color);
}

}  // namespace

void TZelCustomGauge::DrawBar(TCanvas* Canvas, const TRect& R, bool Horizontal) {
  Fill(Canvas, R, FBackColor);
  UsePen(Canvas, FForeColor);
  const int32_t p = GetPercent();
  if (Horizontal) {
    // A width of 148 at 50 percent fills 74 pixels; a part that rounds down to 0 is not drawn.
    const int32_t w = PartOf(R.right - R.left, p);
    if (w > 0) Fill(Canvas, TRect{R.left, R.top, R.left + w, R.bottom}, FForeColor);
  } else {
    const int32_t h = PartOf(R.bottom - R.top, p);
    // The filled part is measured up from the bottom edge, so the bar rises.
    if (h > 0) Fill(Canvas, TRect{R.left, R.bottom - h, R.right, R.bottom}, FForeColor);
  }
}

void TZelCustomGauge::DrawPie(TCanvas* Canvas, const TRect& R) {
  Fill(Canvas, R, GetColor());
  UsePen(Canvas, FForeColor);
  Canvas->GetBrush()->SetColor(FBackColor);
  Canvas->Ellipse(R);
  const int32_t p = GetPercent();
  // At 0 percent both radial points would coincide, and GDI would then draw the whole ellipse as
  // filled.
  if (p <= 0) return;
  const double hw = (R.right - R.left) / 2.0, hh = (R.bottom - R.top) / 2.0;
  // The angle starts at the top and runs clockwise. At 25 percent it is pi, which puts the first
  // point at the middle of the right edge; GDI fills counterclockwise from there to the top
  // centre, giving the upper right quarter. At 100 percent the two points meet and the pie is
  // full.
  const double a = (p / 50.0 + 0.5) * std::numbers::pi;
  Canvas->GetBrush()->SetColor(FForeColor);
  Canvas->Pie(R.left, R.top, R.right, R.bottom, R.left + int(Round((1 - std::cos(a)) * hw)),
              R.top + int(Round((1 - std::sin(a)) * hh)), R.left + int(Round(hw)), R.top);
}

void TZelCustomGauge::DrawNeedle(TCanvas* Canvas, const TRect& R) {
  Fill(Canvas, R, GetColor());
  UsePen(Canvas, FForeColor);
  Canvas->GetBrush()->SetColor(FBackColor);
  const int w = R.right - R.left, h = R.bottom - R.top;
  // The upper half of an ellipse standing on the face's last row.
  Canvas->Pie(R.left, R.top, R.left + w, R.top + 2 * h - 1, R.right, R.bottom - 1, R.left, R.bottom - 1);
  Canvas->MoveTo(R.left, R.bottom);
  Canvas->LineTo(R.right, R.bottom);
  const int32_t p = GetPercent();
  if (p <= 0) return;
  // The pivot sits in the middle of the face, whatever the bevel around it.
  const double cx = w / 2.0;
  // Half a turn covers the range from left to right: 50 percent gives pi / 2, a needle pointing
  // straight up, and 100 percent gives pi, a needle lying to the right.
  const double a = p / 100.0 * std::numbers::pi;
  const int bottom = R.bottom - 1;
  Canvas->MoveTo(R.left + int(Round(cx)), bottom);
  Canvas->LineTo(R.left + int(Round((1 - std::cos(a)) * cx)), int(Round((1 - std::sin(a)) * bottom)));
}

void TZelCustomGauge::DrawPlain(TCanvas* Canvas, const TRect& R) { Fill(Canvas, R, FBackColor); }

void TZelCustomGauge::DrawPercentText(TCanvas* Canvas, const TRect& R) {
  const std::string text = PercentText();
  const bool bar = FKind == gkHorizontalBar || FKind == gkVerticalBar;
  // In this mode the text is drawn twice at the same place, clipped once to the empty part and
  // once to the filled part, so a character across the bar's end changes colour inside itself.
  if (bar && FBWText) {
    Canvas->SetFont(GetFont());
    Canvas->GetBrush()->SetStyle(bsClear);
    const TSize size = Canvas->TextExtent(text);
    const int x = R.left + (R.right - R.left - size.cx) / 2, y = R.top + (R.bottom - R.top - size.cy) / 2;
    const int32_t p = GetPercent();
    TRect filled = R, empty = R;
    // The split uses the same PartOf as DrawBar; any other rounding would move the colour change
    // off the bar's edge.
    if (FKind == gkHorizontalBar) {
      filled.right = empty.left = R.left + PartOf(R.right - R.left, p);
    } else {
      filled.top = empty.bottom = R.bottom - PartOf(R.bottom - R.top, p);
    }
    // A system colour holds an index instead of RGB parts, so it is resolved before its bits are
    // inverted below.
    const TColor fontColor = TColor(ColorToRGB(GetFont()->GetColor()));
    Canvas->GetFont()->SetColor(fontColor);
    Canvas->TextRect(empty, x, y, text);
    Canvas->GetFont()->SetColor(TColor(0xFFFFFF ^ fontColor));
    Canvas->TextRect(filled, x, y, text);
    return;
  }
  const int w = R.right - R.left, h = R.bottom - R.top;
  // The other way needs no knowledge of the face: white text on a black mask is combined by
  // exclusive or. Black leaves a pixel as it is and white inverts it, so text over a white face
  // comes out black. The font's own colour plays no part here.
  TOwned<TBitmap> mask(NewObject<TBitmap>());
  mask->SetSize(w, h);
  TCanvas* m = mask->GetCanvas();
  Fill(m, TRect{0, 0, w, h}, clBlack);
  m->SetFont(GetFont());
  m->GetFont()->SetColor(clWhite);
  m->GetBrush()->SetStyle(bsClear);
  const TSize size = m->TextExtent(text);
  m->TextOut((w - size.cx) / 2, (h - size.cy) / 2, text);
  BitBlt(Canvas->GetHandle(), R.left, R.top, w, h, m->GetHandle(), 0, 0, SRCINVERT);
}

// ---- TZelGauge ----------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelGauge, TZelCustomGauge)

std::vector<TPropInfo> TZelGauge::PublishedProps() {
  using G = TZelGauge;
  auto props = ControlProps({"Align", "Caption", "Enabled", "Font", "ParentFont", "ParentShowHint", "PopupMenu",
                             "ShowHint", "Visible"});
  props.push_back(published::Object<G>("Bevel", &G::GetBevel, &G::SetBevel));
  props.push_back(published::Int<G>("BackColor", &G::GetBackColor, &G::SetBackColor, &ColorIdents()));
  props.push_back(published::Bool<G>("BWText", &G::GetBWText, &G::SetBWText));
  props.push_back(published::Int<G>("ForeColor", &G::GetForeColor, &G::SetForeColor, &ColorIdents()));
  props.push_back(published::Enum<G>("Kind", &G::GetKind, &G::SetKind, ZelGaugeKindType));
  // The range is published before Progress, and the maximum before the minimum. For a stored range
  // of 200 to 300, a minimum set first would be cut to the default maximum of 100.
  props.push_back(published::Int<G>("MaxValue", &G::GetMaxValue, &G::SetMaxValue));
  props.push_back(published::Int<G>("MinValue", &G::GetMinValue, &G::SetMinValue));
  props.push_back(published::Int<G>("Progress", &G::GetProgress, &G::SetProgress));
  props.push_back(published::Bool<G>("ShowText", &G::GetShowText, &G::SetShowText));
  return props;
}

void RegisterZelGauge() { RegisterClass<TZelGauge>(); }
