// The visual bases on real windows, probed through snapshots. Colours are compared with
// what the system reports, never with fixed values.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "engine/ZelObj.h"
#include "engine/ZelPanel.h"
#include "engine/ZelUtils.h"
#include "../support/Surface.h"

namespace {

using testsupport::SysColor;

// Builds borderless forms holding panels and probe controls, then reads single pixels to tell who
// painted where. A test sets properties, pumps the message queue so that pending layout and
// painting happen, and takes a snapshot whose coordinates are the form's own. The form must be
// shown before the first pump. The four colours differ from each other, so a pixel names its
// painter: kMarker is the bare form, kFill a control's own colour, kSpace a handler's fill and
// kBorder the brush colour a handler leaves behind.
constexpr TColor kMarker = 0x0A0B0C, kBorder = 0x123456, kSpace = 0x654321, kFill = 0x00C000;

TOwned<TBitmap> Surface(int width, int height) { return testsupport::MarkedSurface(width, height, kMarker); }

// Returns as soon as the queue is empty instead of waiting. Windows hands out WM_PAINT once
// nothing else is queued, so invalidated windows have been painted by then.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

TCustomForm* NewForm(int width, int height) {
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  // Without a frame the client area starts at the form's corner, so child positions can be used
  // directly as snapshot pixels.
  form->SetBorderStyle(bsNone);
  form->SetColor(kMarker);
  form->SetBounds(0, 0, width, height);
  return form;
}

// What the form's window shows, copied into a bitmap.
TOwned<TBitmap> Snapshot(TWinControl* form) {
  TOwned<TBitmap> b = Surface(form->GetWidth(), form->GetHeight());
  form->PaintTo(b->GetCanvas()->GetHandle(), 0, 0);
  return b;
}

// Adds nothing but the class registration, so whatever appears on screen comes from the base
// class. The DECLARE_CLASS and IMPLEMENT_CLASS lines must name the same base.
class TProbeGraphic : public TZelGraphicControl {
  DECLARE_CLASS(TProbeGraphic, TZelGraphicControl)
  using TZelGraphicControl::TZelGraphicControl;
};
IMPLEMENT_CLASS(TProbeGraphic, TZelGraphicControl)

class TProbeControl : public TZelCustomControl {
  DECLARE_CLASS(TProbeControl, TZelCustomControl)
  using TZelCustomControl::TZelCustomControl;
};
IMPLEMENT_CLASS(TProbeControl, TZelCustomControl)

TEST(ZelVisualBases, ControlsPaintTheirBevelThenTheirColourUnlessTransparent) {
  TOwned<TCustomForm> form(NewForm(200, 100));
  auto* control = NewObject<TProbeControl>(form.get());
  control->SetBounds(10, 10, 40, 30);
  control->SetColor(kFill);
  control->SetParent(form.get());
  auto* opaque = NewObject<TProbeGraphic>(form.get());
  opaque->SetBounds(60, 10, 40, 30);
  opaque->SetColor(kFill);
  opaque->SetParent(form.get());
  auto* clear = NewObject<TProbeGraphic>(form.get());
  clear->SetBounds(110, 10, 40, 30);
  // The same colour as the opaque control: finding kMarker inside this one later shows that the
  // colour was skipped, not that none was set.
  clear->SetColor(kFill);
  clear->SetParent(form.get());
  clear->SetTransparent(true);
  EXPECT_FALSE(clear->GetControlStyle().Contains(csOpaque));
  EXPECT_TRUE(opaque->GetControlStyle().Contains(csOpaque));

  // The default bevel: one lowered pixel.
  for (TControl* c : std::initializer_list<TControl*>{control, opaque, clear})
    EXPECT_TRUE(dynamic_cast<TZelGraphicControl*>(c) ? static_cast<TZelGraphicControl*>(c)->GetInnerRect() == Rect(1, 1, 39, 29)
                                                     : static_cast<TZelCustomControl*>(c)->GetInnerRect() == Rect(1, 1, 39, 29));
  form->Show();
  Pump();
  TOwned<TBitmap> shot = Snapshot(form.get());
  TCanvas* s = shot->GetCanvas();
  // Row 25 crosses all three controls, which span rows 10 to 39. A lowered bevel is dark on the
  // left and light on the right; the right edge is column left + 39, for example 49 for the first
  // control.
  for (int left : {10, 60, 110}) {
    EXPECT_EQ(s->GetPixels(left, 25), SysColor(COLOR_BTNSHADOW)) << left;
    EXPECT_EQ(s->GetPixels(left + 39, 25), SysColor(COLOR_BTNHIGHLIGHT)) << left;
  }
  EXPECT_EQ(s->GetPixels(30, 25), kFill);
  EXPECT_EQ(s->GetPixels(80, 25), kFill);
  EXPECT_EQ(s->GetPixels(130, 25), kMarker) << "a transparent control paints only its bevel";

  // Setting Bevel copies the settings; the control keeps its own object.
  TOwned<TZelBevel> wide(NewObject<TZelBevel>());
  // The default outer bevel of 1 plus this border of 4 gives the extent 5 checked below.
  wide->SetBorderWidth(4);
  opaque->SetBevel(wide.get());
  EXPECT_NE(opaque->GetBevel(), wide.get());
  EXPECT_EQ(opaque->BevelExtent(), 5);
  Pump();
  shot = Snapshot(form.get());
  // Column 63 is the control's column 3. Column 0 is the bevel and 1 to 4 the border, so this
  // pixel was fill before and is border now.
  EXPECT_EQ(shot->GetCanvas()->GetPixels(63, 25), SysColor(COLOR_BTNFACE)) << "the snapshot shows the wider border";
}

TEST(ZelPanel, ChildrenAlignInsideTheBevelAndHandlersReplacePainting) {
  TOwned<TCustomForm> form(NewForm(200, 120));
  auto* panel = NewObject<TZelPanel>(form.get());
  panel->SetBounds(10, 10, 120, 80);
  panel->SetColor(kFill);
  panel->SetParent(form.get());
  EXPECT_EQ(panel->GetBevelOuter(), bvNone) << "the class library's own bevels are off";
  EXPECT_EQ(panel->GetBorderWidth(), 0);
  // Edits the panel's own bevel in place; the panel has to notice it through the bevel's change
  // report. The extent becomes 1 + 5 = 6.
  panel->GetBevel()->SetBorderWidth(5);
  auto* child = NewObject<TPanel>(form.get());
  child->SetParent(panel);
  child->SetAlign(alClient);
  const int e = panel->BevelExtent();
  EXPECT_EQ(e, 6);
  EXPECT_TRUE(child->GetBoundsRect() == Rect(e, e, 120 - e, 80 - e));
  // The extent shrinks to 1 + 1 = 2 and the child must follow without any call on the panel
  // itself.
  panel->GetBevel()->SetBorderWidth(1);  // realigns
  EXPECT_TRUE(child->GetBoundsRect() == Rect(2, 2, 118, 78));
  form->Show();
  const TPoint p = ClientToClient(form.get(), child, Point(3, 4));
  // Both coordinates are packed into one number: (15, 16) becomes 15016. The child adds 2 for the
  // bevel and the panel 10 for its place on the form.
  EXPECT_EQ(p.x * 1000 + p.y, (10 + 2 + 3) * 1000 + (10 + 2 + 4)) << "child -> panel -> form";
  // The child fills the whole inside and would hide the panel's painting from the probes that
  // follow. The form owns it, but it may be freed early.
  child->Free();

  form->Show();
  Pump();
  EXPECT_EQ(Snapshot(form.get())->GetCanvas()->GetPixels(70, 50), kFill);

  std::vector<TRect> fills;
  // Runs inside the panel's painting and captures locals by reference, so it must not be called
  // once they are gone.
  panel->InnerFillHandler = [&](TObject* sender, TCanvas* canvas, const TRect& inner) {
    EXPECT_EQ(sender, panel);
    fills.push_back(inner);
    canvas->GetBrush()->SetColor(kSpace);
    canvas->FillRect(inner);
  };
  panel->Invalidate();
  Pump();
  TOwned<TBitmap> shot = Snapshot(form.get());
  // How often the panel paints is not fixed, since both the pump and the snapshot may trigger it.
  // The test therefore asks for at least one fill and looks at the last.
  ASSERT_FALSE(fills.empty());
  EXPECT_TRUE(fills.back() == panel->GetInnerRect());
  EXPECT_EQ(shot->GetCanvas()->GetPixels(70, 50), kSpace);

  int painted = 0;
  panel->PaintHandler = [&](TObject* sender) {
    EXPECT_EQ(sender, panel);
    ++painted;
  };
  // InnerFillHandler is still set here, so an empty list afterwards shows that PaintHandler took
  // precedence over it.
  fills.clear();
  panel->Invalidate();
  Pump();
  // The picture is dropped; the call is there to force a paint.
  Snapshot(form.get());
  EXPECT_GT(painted, 0);
  EXPECT_TRUE(fills.empty()) << "the paint handler paints alone";
  // Back to the built-in painting, which the caption comparison needs in both of its snapshots.
  panel->PaintHandler = nullptr;
  panel->InnerFillHandler = nullptr;

  // The caption changes pixels in a band around the vertical middle.
  shot = Snapshot(form.get());
  panel->SetCaption("WWWW");
  Pump();
  TOwned<TBitmap> captioned = Snapshot(form.get());
  int changed = 0;
  // With an extent of 2, the panel's inside covers form columns 12 to 127; row 50 is its vertical
  // middle.
  for (int x = 12; x < 128; ++x)
    if (captioned->GetCanvas()->GetPixels(x, 50) != shot->GetCanvas()->GetPixels(x, 50)) ++changed;
  EXPECT_GT(changed, 0);
  // Same column but near the top edge, where a centred single line does not reach.
  EXPECT_EQ(captioned->GetCanvas()->GetPixels(70, 14), shot->GetCanvas()->GetPixels(70, 14));

  // Over a handler's fill the caption leaves the fill between its letters: the colour
  // the handler last used must not box the text.
  panel->InnerFillHandler = [&](TObject*, TCanvas* canvas, const TRect& inner) {
    canvas->GetBrush()->SetColor(kSpace);
    canvas->FillRect(inner);
    // Leaves the brush in another colour than the fill. Text drawn with an opaque background would
    // show kBorder between the letters.
    canvas->GetBrush()->SetColor(kBorder);
    // Uses the new colour once, at form pixel (12, 12), well away from row 50, so it cannot count
    // as boxed.
    canvas->FillRect(Rect(inner.left, inner.top, inner.left + 1, inner.top + 1));
  };
  panel->Invalidate();
  Pump();
  captioned = Snapshot(form.get());
  int fill = 0, boxed = 0;
  for (int x = 12; x < 128; ++x) {
    const TColor c = captioned->GetCanvas()->GetPixels(x, 50);
    // Each comparison adds 0 or 1; pixels of the letters themselves match neither colour and are
    // left out of both counts.
    fill += c == kSpace;
    boxed += c == kBorder;
  }
  EXPECT_GT(fill, 0);
  EXPECT_EQ(boxed, 0);
}

TEST(ZelVisualBases, SetDesigningReachesOwnedComponents) {
  // No parent is set, so the state has to reach the owned component without a window being
  // involved.
  TOwned<TProbeControl> control(NewObject<TProbeControl>(nullptr));
  auto* owned = NewObject<TZelNonVisualComponent>(control.get());
  control->SetDesigning(true);
  EXPECT_TRUE(control->GetComponentState().Contains(csDesigning));
  EXPECT_TRUE(owned->GetComponentState().Contains(csDesigning));
  control->SetDesigning(false);
  EXPECT_FALSE(owned->GetComponentState().Contains(csDesigning));

  TOwned<TCustomForm> form(NewForm(50, 50));
  auto* panel = NewObject<TZelPanel>(form.get());
  panel->SetParent(form.get());
  panel->SetDesigning(true);  // a control in a window updates its state too
  EXPECT_TRUE(panel->GetComponentState().Contains(csDesigning));
}

}  // namespace
