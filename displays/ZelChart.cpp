/*
 * Keeps a chart's plot in an off-screen canvas, copies it to the screen and lets the mouse select
 * columns or show a value box. UpdateLayout fixes the plot rectangle and the column and row
 * counts; selection and locator then count columns from the plot's left edge, with -1 for none. A
 * left press runs BeginInfo, DrawInfoBox on moves and EndInfo; a right press drags the selection
 * through Selecting until EndDrag reports it. FInfoActive and FDragging exclude each other. A
 * restart makes the other charts of the shared list resync, under the drawing lock that also
 * guards layout changes.
 */
#include "displays/ZelChart.h"

#include <algorithm>
#include <utility>

#include "classlib/Application.h"
#include "classlib/Colors.h"
#include "engine/ZelUtils.h"

IMPLEMENT_CLASS_PROPS(TZelChart, TZelDIBGraphicControl)

// ---- The class-wide list ---------------------------------------------------------------

void TZelChartList::Add(TZelChart* Chart) {
  // Registering a chart twice leaves one entry, so a single Remove is enough to take it out.
  TLockGuard guard(DrawingLock());
  if (std::find(FCharts.begin(), FCharts.end(), Chart) == FCharts.end()) FCharts.push_back(Chart);
}

// A chart that was never added is no error here, so the destructor can call this unconditionally.
void TZelChartList::Remove(TZelChart* Chart) {
  TLockGuard guard(DrawingLock());
  FCharts.erase(std::remove(FCharts.begin(), FCharts.end(), Chart), FCharts.end());
}

bool TZelChartList::Contains(const TZelChart* Chart) const {
  TLockGuard guard(DrawingLock());
  return std::find(FCharts.begin(), FCharts.end(), Chart) != FCharts.end();
}

// The lock is held across the whole loop, so no chart can leave the list while it is being called.
void TZelChartList::ResyncOthers(const TZelChart* Origin) {
  TLockGuard guard(DrawingLock());
  for (TZelChart* c : FCharts)
    if (c != Origin) c->RequestResync();
}

// ---- The chart ---------------------------------------------------------------------------

std::vector<TPropInfo> TZelChart::PublishedProps() {
  using C = TZelChart;
  return {published::Bool<C>("Accelerate", &C::GetAccelerate, &C::SetAccelerate),
          published::Int<C>("BarWidth", &C::GetBarWidth, &C::SetBarWidth),
          published::Int<C>("BarColor", &C::GetBarColor, &C::SetBarColor, &ColorIdents()),
          published::Int<C>("BarTickColor", &C::GetBarTickColor, &C::SetBarTickColor, &ColorIdents()),
          published::Int<C>("SelectionColor", &C::GetSelectionColor, &C::SetSelectionColor, &ColorIdents()),
          published::Int<C>("SelectionDotColor", &C::GetSelectionDotColor, &C::SetSelectionDotColor, &ColorIdents()),
          published::Int<C>("LocatorColor", &C::GetLocatorColor, &C::SetLocatorColor, &ColorIdents()),
          published::Bool<C>("ShowInfo", &C::GetShowInfo, &C::SetShowInfo),
          published::Bool<C>("UseSelection", &C::GetUseSelection, &C::SetUseSelection),
          published::Bool<C>("Locked", &C::GetLocked, &C::SetLocked),
          published::Event<C>("OnSelecting", &C::OnSelecting),
          published::Event<C>("OnSelectEnd", &C::OnSelectEnd)};
}

// The list is kept by reference and used again in the destructor, so it must outlive the chart.
// The chart joins it through RegisterChart, not here.
TZelChart::TZelChart(TComponent* AOwner, TZelChartList& List) : TZelDIBGraphicControl(AOwner), FList(List) {
  SetCursor(crCross);
}

TZelChart::~TZelChart() {
  // Nothing of the desktop stays bound to a control that goes.
  if (FInfoActive) ReleaseInfo();
  // Ends without a report: an OnSelectEnd handler would otherwise be called with a control half
  // destroyed.
  if (FDragging) EndDrag(false);
  UnregisterChart();
}

void TZelChart::RegisterChart() { FList.Add(this); }
void TZelChart::UnregisterChart() { FList.Remove(this); }

// UpdateLayout takes the same lock again, so the lock has to be re-entrant. Holding it here keeps
// a drawing thread from seeing new bounds with the old plot size.
void TZelChart::SetBounds(int Left, int Top, int Width, int Height) {
  TLockGuard guard(DrawingLock());
  inherited::SetBounds(Left, Top, Width, Height);
  UpdateLayout();
}

TRect TZelChart::PlotArea() { return GetInnerRect(); }

// Recomputes all sizes from the plot area. The minimum of 4 keeps the canvas and the row
// arithmetic valid for a collapsed control: a plot 0 wide still gets 4 columns. Selection and
// locator are dropped even when the size is unchanged, because their columns belong to the old
// layout. LayoutChanged runs once the new sizes stand.
void TZelChart::UpdateLayout() {
  TLockGuard guard(DrawingLock());
  FPlot = PlotArea();
  FColumns = std::max<int32_t>(FPlot.right - FPlot.left, 4);
  FRows = std::max<int32_t>(FPlot.bottom - FPlot.top, 4);
  if (FDIBCanvas) FDIBCanvas->SetBounds(FColumns, FRows);
  FSelStart = FSelEnd = FLocator = -1;
  LayoutChanged();
  Invalidate();
}

void TZelChart::SetAccelerate(bool Value) {
  if (Value == FAccelerate) return;
  FAccelerate = Value;
  // An accelerated chart has its picture on the screen only, so leaving that mode needs a full
  // repaint.
  if (!Value && FScroll) Invalidate();
}

void TZelChart::SetBarWidth(int32_t Value) {
  FBarWidth = std::max(Value, FMinBarWidth);
  Invalidate();
}

void TZelChart::SetColorProp(TColor& Field, TColor Value) {
  if (Field == Value) return;
  Field = Value;
  Invalidate();
}

// Brings any pair into one form: negative becomes -1, the rest is capped at FColumns, the ends are
// put in order and an empty span becomes -1, -1. With 100 columns, 60 and 20 are stored as 20 and
// 60, while 50 and 50 clear the selection.
void TZelChart::SetSelection(int32_t A, int32_t B, bool Repaint) {
  A = A < 0 ? -1 : std::min(A, FColumns);
  B = B < 0 ? -1 : std::min(B, FColumns);
  if (B < A) std::swap(A, B);
  if (B - A <= 0) A = B = -1;
  const bool changed = A != FSelStart || B != FSelEnd;
  FSelStart = A;
  FSelEnd = B;
  if (Repaint && changed) Invalidate();
}

void TZelChart::SetLocator(int32_t Value) {
  Value = Value < 0 ? -1 : Value;
  if (Value == FLocator) return;
  FLocator = Value;
  Invalidate();
}

// Puts the write position a full bar width left of the plot, so that the bar enters from the edge:
// with FBarWidth 10 it spans columns -9 to 0. A restart that is itself a resync isn't passed on,
// or the charts would keep restarting each other.
void TZelChart::RestartChart(bool Resync) {
  FWritePos = -FBarWidth;
  FFilledColumns = 0;
  if (!Resync) FList.ResyncOthers(this);
}

// ---- Drawing ------------------------------------------------------------------------------

namespace {
// Row of tick K counted from the bottom: 0 gives the last row and Divisions gives row 0. With 101
// rows and 4 divisions, K = 1 gives 101 - 25 - 1 = 75. The product is taken in 64 bits so it can't
// overflow. Divisions must not be 0, which the callers ensure with max(..., 1).
int32_t TickRow(int32_t Rows, int32_t K, int32_t Divisions) {
  return Rows - int32_t(int64_t(K) * (Rows - 1) / Divisions) - 1;
}
}  // namespace

void TZelChart::DrawBarInCanvas() {
  // Column spans [from, to): none, one, or, gone round, from behind the write position
  // to the right edge and then from the left.
  std::pair<int32_t, int32_t> spans[2] = {{0, 0}, {0, 0}};
  // The bar lies between the write position and FFilledColumns, its last column. Write position 49
  // and filled 59 give columns 50 to 59.
  if (FFilledColumns >= FWritePos + 1) {
    spans[0] = {FWritePos + 1, FFilledColumns + 1};
  } else if (FFilledColumns < FWritePos) {
    // The bar has wrapped: with 200 columns, write position 195 and filled 4 it covers 196 to 199
    // and then 0 to 4. When both positions are equal neither branch runs and nothing is drawn.
    spans[0] = {FWritePos + 1, FColumns};
    spans[1] = {0, FFilledColumns + 1};
  }
  const int32_t n = std::max(BarDivisions(), 1);
  for (const auto& [from, to] : spans) {
    if (to <= from) continue;
    FDIBCanvas->SetDrawColor(FBarColor);
    DIBFillRect(TRect{from, 0, to, FRows});
    FDIBCanvas->SetDrawColor(FBarTickColor);
    for (int32_t k = 0; k <= n; ++k) DIBHLine(from, to, TickRow(FRows, k, n));
  }
}

// Paints one bar column, the one at FFilledColumns, straight to the screen. Coordinates include
// the plot's offset here, unlike in the canvas methods, and the ticks use the same TickRow so both
// ways of drawing match.
void TZelChart::DrawBarOnScreen(HDC DC) {
  const int32_t x = FPlot.left + FFilledColumns;
  const TGdiObject<HBRUSH> brush(CreateSolidBrush(ColorToRGB(FBarColor)));
  const RECT line{x, FPlot.top, x + 1, FPlot.top + FRows};
  FillRect(DC, &line, brush.Get());
  const COLORREF tick = ColorToRGB(FBarTickColor);
  const int32_t n = std::max(BarDivisions(), 1);
  for (int32_t k = 0; k <= n; ++k) SetPixelV(DC, x, FPlot.top + TickRow(FRows, k, n), tick);
}

void TZelChart::DrawSelectionBand() {
  if (FSelStart < 0 || FSelEnd < 0) return;
  FDIBCanvas->SetDrawColor(FSelectionColor);
  // Both end columns belong to the selection, hence the + 1: 20 to 60 fills 41 columns.
  DIBFillRect(TRect{FSelStart, 0, FSelEnd + 1, FRows});
}

void TZelChart::DrawSelectionFrame() {
  if (FSelStart < 0 || FSelEnd < 0) return;
  FDIBCanvas->SetDrawColor(FSelectionDotColor);
  DIBDashHLine(FSelStart, FSelEnd + 1, 0);
  DIBDashHLine(FSelStart, FSelEnd + 1, FRows - 1);
  DIBDashVLine(0, FRows, FSelStart);
  DIBDashVLine(0, FRows, FSelEnd);
}

void TZelChart::DrawLocator() {
  if (FLocator < 0) return;
  FDIBCanvas->SetDrawColor(FLocatorColor);
  DIBVLine(0, FRows, FLocator);
}

void TZelChart::BlitPlot(HDC DC) { FDIBCanvas->CopyToDC(DC, FPlot, 0, 0); }

void TZelChart::BlitColumn(HDC DC, int32_t Column) {
  // Columns outside the plot are skipped, such as the negative write positions after a restart.
  if (Column < 0 || Column >= FColumns) return;
  const TRect target{FPlot.left + Column, FPlot.top, FPlot.left + Column + 1, FPlot.top + FRows};
  FDIBCanvas->CopyToDC(DC, target, Column, 0);
}

void TZelChart::ScrollScreen(HDC DC) {
  // Pixels only: nothing is invalidated or erased, and no window is moved, so no
  // message goes to the window's thread when a frame arrives on another one.
  RECT area{FPlot.left, FPlot.top, FPlot.left + FColumns - std::max(FBarWidth - 1, 0), FPlot.top + FRows};
  // A shift by one pixel needs at least two columns. The area leaves out the last FBarWidth - 1
  // columns: 200 columns with a bar of 10 move 191. The column uncovered at its right end keeps
  // its old pixels until the caller paints it.
  if (area.right - area.left < 2) return;
  ScrollDC(DC, -1, 0, &area, &area, nullptr, nullptr);
}

// ---- The info box ----------------------------------------------------------------------

void TZelChart::BeginInfo(TPoint P) {
  TWinControl* parent = GetParent();
  if (!parent || !parent->HandleAllocated()) return;
  TPoint topLeft = ClientToScreen(TPoint{FPlot.left, FPlot.top});
  const RECT clip{topLeft.x, topLeft.y, topLeft.x + FColumns, topLeft.y + FRows};
  // The clip applies to the whole desktop, not just this control, so each way out of the info box
  // has to pass through ReleaseInfo.
  ClipCursor(&clip);
  FInfoActive = true;
  if (GetShowHint()) {
    // Remembered only when hints were on, so ReleaseInfo doesn't switch on hints that were off
    // before.
    FHintSaved = true;
    SetShowHint(false);
    if (Application) Application->CancelHint();
  }
  SetMouseCapture(true);
  // An accelerated chart lives on the screen only: take it back into the canvas.
  FDIBCanvas->BeginDraw();
  try {
    // The control draws on its parent's window, so the source position is its own offset in the
    // parent plus that of the plot.
    const TWindowDC dc(parent->GetHandle());
    BitBlt(FDIBCanvas->GetHandle(), 0, 0, FColumns, FRows, dc.Get(), GetLeft() + FPlot.left, GetTop() + FPlot.top,
           SRCCOPY);
    GdiFlush();
  } catch (...) {
    FDIBCanvas->EndDraw();
    throw;
  }
  FDIBCanvas->EndDraw();
  // Called after EndDraw because DrawInfoBox opens and closes its own drawing section.
  DrawInfoBox(P);
}

// Copies in both directions, saving a patch or putting it back; the palette goes into FSaveDC
// whichever side that is.
void TZelChart::CopySaveUnder(HDC Target, int X, int Y, int Width, int Height, HDC Source, int SrcX, int SrcY) {
  // Selected only while it copies: a palette that changes meanwhile is never left
  // selected into the memory context.
  const HPALETTE palette = SaveUnderPalette();
  if (palette) SelectPalette(FSaveDC, palette, TRUE);
  BitBlt(Target, X, Y, Width, Height, Source, SrcX, SrcY, SRCCOPY);
  if (palette) SelectPalette(FSaveDC, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), TRUE);
}

// Puts back the pixels under the last box. Emptying FSavedRect marks the patch as used, so a
// second call can't paste stale pixels over a newer picture.
void TZelChart::RestoreSaveUnder() {
  if (!FSaveDC || FSavedRect.right <= FSavedRect.left) return;
  CopySaveUnder(FDIBCanvas->GetHandle(), FSavedRect.left, FSavedRect.top, FSavedRect.right - FSavedRect.left,
                FSavedRect.bottom - FSavedRect.top, FSaveDC, 0, 0);
  FSavedRect = TRect{};
}

// Moves the box: restore what was under the old one, save what lies under the new one, draw it,
// then copy the whole plot to the screen. The restore has to come first, or the old box would be
// saved as background. A point outside the plot just erases the box.
void TZelChart::DrawInfoBox(TPoint P) {
  if (!FInfoActive) return;
  TWinControl* parent = GetParent();
  FDIBCanvas->BeginDraw();
  try {
    HDC dc = FDIBCanvas->GetHandle();
    RestoreSaveUnder();
    const bool inside = P.x >= FPlot.left && P.x < FPlot.left + FColumns && P.y >= FPlot.top && P.y < FPlot.top + FRows;
    if (inside) {
      const std::string text = InfoText(P);
      TFont* font = FDIBCanvas->GetFont();
      font->SetName("MS Sans Serif");
      font->SetSize(8);
      font->SetStyle({});
      font->SetColor(clInfoText);
      const int32_t tw = FDIBCanvas->TextWidth(text), th = FDIBCanvas->TextHeight(text);
      TRect box;
      box.left = P.x - FPlot.left;
      // The box starts 15 rows below the pointer and jumps up by 40 if it would leave the plot.
      // With 100 rows, the pointer at row 95 and a box 15 high, 110 to 125 becomes 70 to 85, above
      // the pointer.
      box.top = P.y - FPlot.top + 15;
      box.right = box.left + tw + 4;
      box.bottom = box.top + th + 2;
      if (box.bottom > FRows) box.top -= 40, box.bottom -= 40;
      // Slides the box left until it ends at the plot's edge: with 200 columns, 180 to 244 becomes
      // 136 to 200.
      if (box.right > FColumns) {
        const int32_t shift = box.right - FColumns;
        box.left -= shift;
        box.right -= shift;
      }
      // In a low plot the jump can overshoot the top; the box then sits at row 0 with its full
      // height.
      if (box.top < 0) box.top = 0, box.bottom = th + 2;
      // The patch is taken at the box's own size, however wide its text.
      const int32_t w = box.right - box.left, h = box.bottom - box.top;
      // The save bitmap grows in each direction as needed and is kept until ReleaseInfo: 100 x 15
      // followed by 80 x 20 gives 100 x 20. Its old content can go, since RestoreSaveUnder has
      // already used it.
      if (!FSaveDC || w > FSaveSize.cx || h > FSaveSize.cy) {
        if (FSaveDC) {
          // GDI can't delete a bitmap that is still selected, so the old one is taken out before
          // Reset replaces it.
          SelectObject(FSaveDC, FSaveOld);
          DeleteDC(FSaveDC);
          FSaveDC = nullptr;
        }
        FSaveSize = SIZE{std::max<LONG>(w, FSaveSize.cx), std::max<LONG>(h, FSaveSize.cy)};
        FSaveBitmap.Reset(CreateCompatibleBitmap(dc, FSaveSize.cx, FSaveSize.cy));
        FSaveDC = CreateCompatibleDC(dc);
        FSaveOld = SelectObject(FSaveDC, FSaveBitmap.Get());
      }
      CopySaveUnder(FSaveDC, 0, 0, w, h, dc, box.left, box.top);
      FSavedRect = box;
      FDIBCanvas->GetBrush()->SetStyle(bsSolid);
      FDIBCanvas->GetBrush()->SetColor(clWhite);
      FDIBCanvas->GetPen()->SetColor(clBlack);
      FDIBCanvas->GetPen()->SetStyle(psSolid);
      FDIBCanvas->Rectangle(box.left, box.top, box.right, box.bottom);
      FDIBCanvas->GetBrush()->SetStyle(bsClear);
      RECT textRect = box;
      HDC textDC = FDIBCanvas->GetHandle();
      SetBkMode(textDC, TRANSPARENT);
      DrawTextA(textDC, text.c_str(), int(text.size()), &textRect,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // GDI may batch its calls; flushing completes the drawing before the canvas is copied.
    GdiFlush();
    if (parent && parent->HandleAllocated() && GetVisible()) {
      const TWindowDC screen(parent->GetHandle());
      const TRect target{GetLeft() + FPlot.left, GetTop() + FPlot.top, GetLeft() + FPlot.left + FColumns,
                         GetTop() + FPlot.top + FRows};
      FDIBCanvas->CopyToDC(screen.Get(), target, 0, 0);
    }
  } catch (...) {
    FDIBCanvas->EndDraw();
    throw;
  }
  FDIBCanvas->EndDraw();
}

// Undoes BeginInfo except for the mouse capture, which EndInfo releases. It draws nothing, so the
// destructor and the error path of EndInfo can use it too.
void TZelChart::ReleaseInfo() {
  if (FSaveDC) {
    SelectObject(FSaveDC, FSaveOld);
    DeleteDC(FSaveDC);
    FSaveDC = nullptr;
  }
  FSaveBitmap.Reset();
  FSaveSize = SIZE{0, 0};
  FSavedRect = TRect{};
  FInfoActive = false;
  ClipCursor(nullptr);
  if (FHintSaved) {
    FHintSaved = false;
    SetShowHint(true);
  }
}

void TZelChart::EndInfo() {
  if (!FInfoActive) return;
  if (GetEnabled()) {
    try {
      // A point outside the plot erases the box. If drawing fails, the cursor clip and the hint
      // setting are still given back before the exception goes on.
      DrawInfoBox(TPoint{-1, -1});
    } catch (...) {
      ReleaseInfo();
      throw;
    }
  }
  ReleaseInfo();
  // FInfoActive is already false here, so a WM_CAPTURECHANGED caused by this release finds no info
  // box to end.
  if (GetMouseCapture()) SetMouseCapture(false);
}

// ---- The mouse ------------------------------------------------------------------------------

void TZelChart::Selecting(int32_t A, int32_t B) {
  // The handler receives A and B as passed, not as stored: dragging left from 60 to 20 reports 60,
  // 20 while the selection holds 20, 60.
  SetSelection(A, B, true);
  if (OnSelecting) OnSelecting(this, A, B);
}

// Stores without a repaint; EndDrag passes the ends that Selecting has already stored and shown,
// so they arrive in order.
void TZelChart::SelectEnd(int32_t A, int32_t B) {
  SetSelection(A, B, false);
  if (OnSelectEnd) OnSelectEnd(this, A, B);
}

void TZelChart::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  if (GetComponentState().Contains(csDesigning)) return;
  if (Button == mbLeft) {
    if (FShowInfo && GetEnabled() && !FInfoActive && !FDragging) BeginInfo(TPoint{X, Y});
    return;
  }
  if (Button != mbRight || !FUseSelection || FLocked || FDragging || FInfoActive) return;
  const int32_t b = BevelExtent();
  if (X < b || X >= GetWidth() - b || Y < b || Y >= GetHeight() - b) return;
  const int32_t p = FPlot.left;
  FDragging = true;
  FMovingSpan = false;
  SetMouseCapture(true);
  const bool onScreen = X >= 0 && X <= GetWidth();
  // The start edge can be grabbed from 3 columns before it to 2 after, the end edge from 2 before
  // to 3 after. In a narrow selection the zones overlap and the start wins: with 20 to 22, column
  // 21 grabs the start. The opposite edge becomes the fixed anchor.
  if (onScreen && FSelStart >= 0 && X >= p + FSelStart - 3 && X <= p + FSelStart + 2) {
    FAnchor = FSelEnd;
  } else if (onScreen && FSelEnd >= 0 && X >= p + FSelEnd - 2 && X <= p + FSelEnd + 3) {
    FAnchor = FSelStart;
  } else if (FSelStart >= 0 && X >= p + FSelStart && X <= p + FSelEnd) {
    FMovingSpan = true;
    // The resting cursor is saved once, so a hover cursor already showing isn't mistaken for the
    // one to return to.
    if (!FCursorChanged) FRestCursor = GetCursor(), FCursorChanged = true;
    SetCursor(2004);
    FAnchor = X - p;
    // How far the span may still move each way: 20 to 60 in 100 columns gives -20 and 39, so it
    // can reach 0 to 40 or 59 to 99.
    FLower = -FSelStart;
    FUpper = FColumns - FSelEnd - 1;
  } else {
    if (!FCursorChanged) FRestCursor = GetCursor(), FCursorChanged = true;
    SetCursor(crSizeWE);
    FAnchor = X - p;
    Selecting(-1, -1);
    // A new selection starts one column wide, which EndDrag takes as a click without a drag.
    Selecting(FAnchor, FAnchor + 1);
  }
}

void TZelChart::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  if (FInfoActive) {
    DrawInfoBox(TPoint{X, Y});
    return;
  }
  const int32_t p = FPlot.left;
  if (FDragging) {
    X = std::clamp<int32_t>(X, p, std::max<int32_t>(GetWidth() - p - 1, p));
    if (FMovingSpan) {
      // Anchor and limits move along with the span. After a step of 10, the span 20 to 60 is 30 to
      // 70 and the limits -20 and 39 become -30 and 29, so its width never changes at the edges.
      const int32_t delta = std::clamp<int32_t>(X - p - FAnchor, FLower, std::max(FLower, FUpper));
      Selecting(FSelStart + delta, FSelEnd + delta);
      FAnchor += delta;
      FLower -= delta;
      FUpper -= delta;
    } else {
      // The fixed end comes from FAnchor rather than the stored selection, so a drag can cross it,
      // or pass over it and briefly select nothing, without losing its start.
      Selecting(FAnchor, std::clamp<int32_t>(X - p, 0, std::max<int32_t>(GetWidth() - 2 * p, 0)));
    }
    return;
  }
  UpdateHoverCursor(X);
}

// Uses the same grab zones and the same order as MouseDown; change them together, or the cursor
// will promise a different action from the one a press starts.
void TZelChart::UpdateHoverCursor(int X) {
  const int32_t p = FPlot.left;
  const TCursor now = GetCursor();
  TCursor want = now;
  if (FUseSelection && !FLocked) {
    const bool onScreen = X >= 0 && X <= GetWidth();
    const bool overStart = onScreen && FSelStart >= 0 && X >= p + FSelStart - 3 && X <= p + FSelStart + 2;
    const bool overEnd = onScreen && FSelEnd >= 0 && X >= p + FSelEnd - 2 && X <= p + FSelEnd + 3;
    if (overStart || overEnd) want = crSizeWE;
    else if (FSelStart >= 0 && X >= p + FSelStart && X <= p + FSelEnd) want = 2003;
    else if (now == 2003 || now == 2009 || now == crSizeWE) want = FCursorChanged ? FRestCursor : crDefault;
  } else if (FCursorChanged && now != crCross && now != crHourGlass) {
    want = FRestCursor;
  }
  if (want == now) return;
  if (!FCursorChanged) FRestCursor = now, FCursorChanged = true;
  SetCursor(want);
  // Once the resting cursor is back the flag is cleared, so the next change saves whatever cursor
  // is set by then.
  if (want == FRestCursor) FCursorChanged = false;
}

void TZelChart::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft && FInfoActive) {
    EndInfo();
    return;
  }
  if (Button == mbRight && FDragging) EndDrag(true);
}

void TZelChart::EndDrag(bool Report) {
  if (!FDragging) return;
  // Cleared before the capture is released, so a WM_CAPTURECHANGED arriving from that release
  // doesn't end the drag a second time.
  FDragging = false;
  FMovingSpan = false;
  if (GetMouseCapture()) SetMouseCapture(false);
  if (!Report) return;
  // A selection one column wide counts as a click and is removed; OnSelectEnd then reports -1, -1.
  if (FSelEnd - FSelStart == 1) Selecting(-1, -1);
  SelectEnd(FSelStart, FSelEnd);
}

void TZelChart::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_CAPTURECHANGED) {
    // Whoever took the mouse ends what the buttons began, as their release would.
    if (FInfoActive) EndInfo();
    if (FDragging) EndDrag(true);
    return;
  }
  inherited::Dispatch(Message);
}

// Disabling ends a running info box or drag at once, and the drag still reports its selection.
// EndInfo sees the control disabled and releases without drawing.
void TZelChart::CMEnabledChanged(TMessage& M) {
  if (!GetEnabled()) {
    if (FInfoActive) EndInfo();
    if (FDragging) EndDrag(true);
  }
  inherited::CMEnabledChanged(M);
}

// Hiding ends both as well; DrawInfoBox then restores the canvas but skips the copy to the screen.
void TZelChart::CMVisibleChanged(TMessage& M) {
  if (!GetVisible()) {
    if (FInfoActive) EndInfo();
    if (FDragging) EndDrag(true);
  }
  inherited::CMVisibleChanged(M);
}

void TZelChart::PaintSideScales(int32_t Height, const std::vector<int32_t>& TickRows, TColor LineColor,
                                TColor TextColor, const std::function<std::vector<TZelScaleLabel>(bool Left)>& Labels) {
  constexpr int32_t kWidth = 32;
  const int32_t b = BevelExtent();
  const TColor back = GetParent() ? GetParent()->GetColor() : GetColor();
  // One bitmap serves both sides in turn, so each pass sets the solid brush again and wipes it
  // before drawing. The height is at least 1 to avoid an empty bitmap.
  TOwned<TBitmap> picture(NewObject<TBitmap>());
  picture->SetSize(kWidth, std::max(Height, 1));
  TCanvas* c = picture->GetCanvas();
  for (const bool left : {true, false}) {
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(back);
    c->FillRect(TRect{0, 0, kWidth, Height});
    c->GetPen()->SetColor(LineColor);
    const int32_t line = left ? 31 : 0;
    c->MoveTo(line, b);
    c->LineTo(line, Height - b);
    for (const int32_t row : TickRows) {
      // Ticks are 3 pixels long and touch the scale line on the plot side: LineTo leaves out its
      // end point, so they cover 28 to 30 on the left and 1 to 3 on the right.
      c->MoveTo(left ? 28 : 1, row);
      c->LineTo(left ? 31 : 4, row);
    }
    c->GetFont()->SetColor(TextColor);
    c->GetBrush()->SetStyle(bsClear);
    for (const TZelScaleLabel& l : Labels(left)) DrawRotatedText(c, l.X, l.Y, l.Direction, 10, "ARIAL", l.Text);
    // Each side shows 29 of the 32 columns. The left picture starts at -3, which puts its line
    // from column 31 at 28; the right one loses its last 3 columns past the control's edge. Label
    // positions count in the bitmap, so left labels appear 3 pixels further left.
    GetCanvas()->Draw(left ? -3 : GetWidth() - 29, 0, picture.get());
  }
}
