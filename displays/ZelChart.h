// What the time-based displays share: a plot written column by column behind a bar,
// which may scroll the screen image itself instead of redrawing it; the displays of one
// class restarting their charts together; the info box shown under the left button;
// and the span selected with the right button.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlib/GdiHandles.h"
#include "displays/ZelDIBCv.h"

class TZelChart;

// One label of a scale: its text drawn with DrawRotatedText at (X, Y) in Direction.
struct TZelScaleLabel {
  int32_t X;
  int32_t Y;
  int32_t Direction;
  std::string Text;
};

// The charts of one class that exist at run time. Frames may arrive on a delivering
// thread while the main thread adds and frees charts: the list is changed and walked
// only under DrawingLock.
class TZelChartList {
 public:
  // Adds once.
  void Add(TZelChart* Chart);
  void Remove(TZelChart* Chart);
  bool Contains(const TZelChart* Chart) const;
  // Every chart but Origin restarts with its next frame.
  void ResyncOthers(const TZelChart* Origin);

 private:
  std::vector<TZelChart*> FCharts;
};

using TZelChartSelect = std::function<void(TObject* Sender, int32_t Min, int32_t Max)>;

class TZelChart : public TZelDIBGraphicControl {
  DECLARE_CLASS(TZelChart, TZelDIBGraphicControl)

  TZelChart(TComponent* AOwner, TZelChartList& List);
  ~TZelChart() override;
  static std::vector<TPropInfo> PublishedProps();

  // Layout changes happen under DrawingLock, so a frame drawn on another thread sees
  // the plot and the canvas of one size.
  void SetBounds(int Left, int Top, int Width, int Height) override;

  bool GetAccelerate() const { return FAccelerate; }
  // Switched off while scrolling: the chart restarts from the canvas.
  void SetAccelerate(bool Value);
  int32_t GetBarWidth() const { return FBarWidth; }
  void SetBarWidth(int32_t Value);
  TColor GetBarColor() const { return FBarColor; }
  void SetBarColor(TColor Value) { SetColorProp(FBarColor, Value); }
  TColor GetBarTickColor() const { return FBarTickColor; }
  void SetBarTickColor(TColor Value) { SetColorProp(FBarTickColor, Value); }
  TColor GetSelectionColor() const { return FSelectionColor; }
  void SetSelectionColor(TColor Value) { SetColorProp(FSelectionColor, Value); }
  TColor GetSelectionDotColor() const { return FSelectionDotColor; }
  void SetSelectionDotColor(TColor Value) { SetColorProp(FSelectionDotColor, Value); }
  TColor GetLocatorColor() const { return FLocatorColor; }
  void SetLocatorColor(TColor Value) { SetColorProp(FLocatorColor, Value); }
  bool GetShowInfo() const { return FShowInfo; }
  void SetShowInfo(bool Value) { FShowInfo = Value; }
  bool GetUseSelection() const { return FUseSelection; }
  void SetUseSelection(bool Value) { FUseSelection = Value; }
  bool GetLocked() const { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }

  // The selected columns (-1, -1: none) and the locator column (-1: none).
  int32_t GetSelStart() const { return FSelStart; }
  int32_t GetSelEnd() const { return FSelEnd; }
  // A negative bound becomes -1, another is limited to the columns; bounds are ordered;
  // a span of no column is none. Repaints when asked to and something changed.
  void SetSelection(int32_t A, int32_t B, bool Repaint);
  int32_t GetLocator() const { return FLocator; }
  void SetLocator(int32_t Value);

  // The plot in client coordinates, its columns and rows.
  const TRect& GetPlotRect() const { return FPlot; }
  int32_t GetColumns() const { return FColumns; }
  int32_t GetRows() const { return FRows; }
  // The chart's column written next, the columns filled so far, and whether the next
  // frame restarts the chart because another chart of the class restarted.
  int32_t GetWritePos() const { return FWritePos; }
  int32_t GetFilledColumns() const { return FFilledColumns; }
  bool GetResyncPending() const { return FResyncPending; }
  void RequestResync() { FResyncPending = true; }
  bool GetInfoActive() const { return FInfoActive; }
  bool GetSelecting() const { return FDragging; }

  TZelChartSelect OnSelecting;
  TZelChartSelect OnSelectEnd;

 protected:
  // The plot rectangle for the current size; the base's is the client less the bevel.
  virtual TRect PlotArea();
  // After a layout change, under DrawingLock: the descendant's own sizes.
  virtual void LayoutChanged() {}
  // The info box's text at a point inside the plot.
  virtual std::string InfoText(TPoint P) = 0;
  // The divisions whose ticks the bar carries.
  virtual int32_t BarDivisions() const = 0;
  // The palette the info box's saved patch is taken and put back with, or none.
  virtual HPALETTE SaveUnderPalette() { return nullptr; }
  // Recomputes the plot, sizes the canvas to it and clears the selection and locator.
  void UpdateLayout();
  // Paints the vertical scales 32 pixels wide at both sides, Height high: the line along
  // the plot, a tick at each of TickRows and the labels Labels gives for each side.
  void PaintSideScales(int32_t Height, const std::vector<int32_t>& TickRows, TColor LineColor, TColor TextColor,
                       const std::function<std::vector<TZelScaleLabel>(bool Left)>& Labels);

  void RegisterChart();
  void UnregisterChart();
  // Between BeginDraw and EndDraw: the chart starts again from the left; unless this
  // follows another chart's restart, the other charts of the class restart too.
  void RestartChart(bool Resync);

  // Drawing, between BeginDraw and EndDraw. Columns are canvas columns. The bar covers
  // the columns after WritePos up to FilledColumns, across the right edge when the
  // chart wraps and FilledColumns has gone round before WritePos.
  void DrawBarInCanvas();
  void DrawSelectionBand();
  void DrawSelectionFrame();
  void DrawLocator();
  // On DC, a device context at the control's origin (as DrawDirect and Paint hand it).
  void DrawBarOnScreen(HDC DC);
  void BlitPlot(HDC DC);
  void BlitColumn(HDC DC, int32_t Column);
  // Moves the chart on the screen one pixel to the left; the bar's columns stay.
  void ScrollScreen(HDC DC);

  // Fires OnSelecting / OnSelectEnd after storing the span (with / without a repaint).
  virtual void Selecting(int32_t A, int32_t B);
  virtual void SelectEnd(int32_t A, int32_t B);

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Dispatch(TMessage& Message) override;
  void CMEnabledChanged(TMessage& M) override;
  void CMVisibleChanged(TMessage& M) override;

  // Takes the info box down as a left release at the cursor's position would.
  void EndInfo();
  // Ends a selection drag as a right release would (Report: fire the events).
  void EndDrag(bool Report);
  void DrawInfoBox(TPoint P);

  void SetColorProp(TColor& Field, TColor Value);

  TZelChartList& FList;
  TRect FPlot{0, 0, 4, 4};
  int32_t FColumns = 4;
  int32_t FRows = 4;
  int32_t FWritePos = -5;
  int32_t FFilledColumns = 0;
  std::atomic<bool> FResyncPending{false};
  bool FScroll = false;
  bool FAccelerate = true;
  bool FShowInfo = true;
  bool FUseSelection = false;
  bool FLocked = false;
  int32_t FBarWidth = 5;
  int32_t FMinBarWidth = 1;
  TColor FBarColor = clGray;
  TColor FBarTickColor = clWhite;
  TColor FSelectionColor = clRed;
  TColor FSelectionDotColor = clRed;
  TColor FLocatorColor = clYellow;
  int32_t FSelStart = -1;
  int32_t FSelEnd = -1;
  int32_t FLocator = -1;

 private:
  void BeginInfo(TPoint P);
  void RestoreSaveUnder();
  // Copies between the canvas and the saved patch with the save-under palette selected.
  void CopySaveUnder(HDC Target, int X, int Y, int Width, int Height, HDC Source, int SrcX, int SrcY);
  void UpdateHoverCursor(int X);
  void ReleaseInfo();

  bool FInfoActive = false;
  bool FHintSaved = false;
  // The canvas patch under the info box: where it was taken and the memory copy.
  TRect FSavedRect{};
  TGdiObject<HBITMAP> FSaveBitmap;
  HDC FSaveDC = nullptr;
  HGDIOBJ FSaveOld = nullptr;
  SIZE FSaveSize{0, 0};

  bool FDragging = false;
  bool FMovingSpan = false;
  int32_t FAnchor = 0;
  int32_t FLower = 0;
  int32_t FUpper = 0;
  // The control's cursor from before the selection changed it.
  TCursor FRestCursor = crCross;
  bool FCursorChanged = false;
};
