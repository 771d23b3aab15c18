// Controls: the windowless and windowed bases every visual component stands on.
// Messages flow WindowProc (replaceable) -> WndProc -> Dispatch -> DefaultHandler;
// graphic controls live in their parent's window, which paints them and routes the
// mouse to them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Canvas.h"
#include "Colors.h"
#include "Component.h"
#include "GdiHandles.h"
#include "Messages.h"
#include "Screen.h"
#include "Types.h"

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// Form borders; controls use the first two.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
// Stored forms' names of the alignments and of the two borders a control may have.
extern const TEnumType AlignmentType;
extern const TEnumType BorderStyleType;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TControlStyleItem {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed,
  csSetCaption, csOpaque, csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible,
  csReplicatable, csNoStdEvents, csDisplayDragImage, csReflector, csActionClient,
  csMenuEvents,
};
using TControlStyle = TSet<TControlStyleItem>;

enum TControlStateItem {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing,
  csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking,
};
using TControlState = TSet<TControlStateItem>;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

// Drag and drop. A control in dmAutomatic starts dragging once the left button has
// moved the system's drag distance; the control under the cursor is asked with CM_DRAG.
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
// CM_DRAG's wParam; lParam is a TDragRec (none for dmDragStart). A target answers
// non-zero to enter and move when it accepts the source.
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragStart, dmDragEnd };
struct TDragRec {
  TPoint Pos;          // in the receiver's client coordinates
  TControl* Source;
  TControl* Target;    // dmDragEnd: the control that took the drop, or nullptr
};
using TStartDragEvent = std::function<void(TObject* Sender)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;

struct TCreateParams {
  std::string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSA WindowClass{};
  std::string WinClassName;
};

class TControl : public TComponent {
  DECLARE_CLASS(TControl, TComponent)

  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // Messages. WindowProc starts as WndProc; whoever replaces it keeps the old one and
  // calls it for what it does not handle.
  std::function<void(TMessage&)> WindowProc;
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual void WndProc(TMessage& message);
  virtual void Dispatch(TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  // Geometry, in the parent's client coordinates (screen coordinates for forms).
  int GetLeft() const { return FLeft; }
  int GetTop() const { return FTop; }
  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect GetBoundsRect() const { return Rect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
  virtual TRect GetClientRect();
  int GetClientWidth() { return GetClientRect().right; }
  int GetClientHeight() { return GetClientRect().bottom; }
  void SetClientWidth(int v) { SetClientSize(v, GetClientHeight()); }
  void SetClientHeight(int v) { SetClientSize(GetClientWidth(), v); }
  TPoint ClientToScreen(TPoint p);
  TPoint ScreenToClient(TPoint p);
  virtual TPoint GetClientOrigin();

  TAlign GetAlign() const { return FAlign; }
  void SetAlign(TAlign v);

  TWinControl* GetParent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* parent) override;

  bool GetVisible() const { return FVisible; }
  void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent.
  virtual bool GetShowing() const;
  bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);

  TColor GetColor() const { return FColor; }
  void SetColor(TColor v);
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool v);
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* v) { FFont->Assign(v); }
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool v);

  std::string GetCaption() const { return GetText(); }
  void SetCaption(const std::string& v) { SetText(v); }
  virtual std::string GetText() const;
  void SetText(const std::string& v);

  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& v) { FHint = v; }
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool v);
  bool GetParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool v);
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor v);
  // The context menu: WM_CONTEXTMENU pops it up (with AutoPopup) for this control.
  TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);

  TDragMode GetDragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  // The cursor over a target that accepts (crNoDrop elsewhere).
  TCursor GetDragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  // Takes the mouse; the drag starts now (Immediate) or once the mouse has moved
  // Threshold pixels (the system's drag distance when negative). Escape, a release
  // over no accepting target or a lost capture cancel it.
  void BeginDrag(bool Immediate, int Threshold = -1);
  void EndDrag(bool Drop);
  bool Dragging() const;

  TControlStyle GetControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle v) { FControlStyle = v; }
  TControlState GetControlState() const { return FControlState; }
  void SetControlState(TControlState v) { FControlState = v; }

  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  bool GetMouseCapture() const;
  void SetMouseCapture(bool v);

  std::string GetNamePath() override;
  void Loaded() override;

  TNotifyEvent OnClick, OnDblClick, OnResize;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

  // The click and mouse handling, also for code that drives a control from outside
  // (a skin clicks the control whose look it draws).
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

  // The published properties a descendant chooses to publish, by name.
  static std::vector<TPropInfo> ControlProps(std::initializer_list<std::string_view> names);
  static std::vector<TPropInfo> PublishedProps();

 protected:
  virtual void SetClientSize(int width, int height);
  void RequestAlign();
  virtual void Resize();
  virtual void VisibleChanging() {}
  void InvalidateControl(bool isVisible, bool isOpaque);
  // The palette the control's drawing wants realised (none by default).
  virtual HPALETTE GetPalette() { return nullptr; }

  // Message handlers that descendants override and chain.
  virtual void CMEnabledChanged(TMessage& m);
  virtual void CMVisibleChanged(TMessage& m);
  virtual void CMColorChanged(TMessage& m);
  virtual void CMFontChanged(TMessage& m);
  virtual void CMTextChanged(TMessage& m);
  virtual void CMParentColorChanged(TMessage& m);
  virtual void CMParentFontChanged(TMessage& m);
  virtual void CMParentShowHintChanged(TMessage& m);
  virtual void CMMouseEnter(TMessage& m);
  virtual void CMMouseLeave(TMessage& m);
  virtual void CMHitTest(TMessage& m) { m.Result = HTCLIENT; }
  // Pops up PopupMenu at the message's screen point (at the client origin for the
  // keyboard's -1, -1) and answers 1; answers 0 when the control has none to show.
  virtual void WMContextMenu(TMessage& Message);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void CMDrag(TMessage& Message);
  virtual void DoStartDrag();
  // Accept starts true when OnDragOver is set (a control takes what its handler allows).
  virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DragDrop(TObject* Source, int X, int Y);
  virtual void DoEndDrag(TObject* Target, int X, int Y);

  // The setter of a ParentX property: switched on (not while reading), the control
  // takes the parent's value now, through message.
  void SetParentFlag(bool& flag, bool value, UINT message);

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor = clWindow;
  bool FParentColor = true;
  TOwned<TFont> FFont;
  bool FParentFont = true;
  std::string FText;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  TControlStyle FControlStyle;
  TControlState FControlState;

 private:
  void FontChanged();
  void DoMouseDown(TMessage& m, TMouseButton button, TShiftState shift);
  void DoMouseUp(TMessage& m, TMouseButton button);
  friend class TWinControl;
};

// What CM_HINTSHOW hands the hint control (lParam) before its hint shows. The control
// may change the text, the place and the colour, or answer non-zero: no hint.
struct THintInfo {
  TControl* HintControl = nullptr;
  TPoint HintPos{};       // screen: the hint window's top left corner (below the cursor)
  int HintMaxWidth = 0;   // the text wraps at words to fit
  TColor HintColor = 0;   // the application's HintColor
  std::string HintStr;    // the control's Hint
  TRect CursorRect{};     // client coordinates: the hint holds while the mouse is inside
};

class TWinControl : public TControl {
  DECLARE_CLASS(TWinControl, TControl)

  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;
  void BeforeDestruction() override;

  HWND GetHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded();
  // The parent window of a control without a parent control (e.g. a form inside a
  // foreign window).
  HWND GetParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND w);
  void RecreateWnd();

  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  void SetBounds(int left, int top, int width, int height) override;
  std::string GetText() const override;
  TRect GetClientRect() override;
  TPoint GetClientOrigin() override;
  bool GetShowing() const override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;

  int GetControlCount() const { return int(FControls.size() + FWinControls.size()); }
  TControl* GetControls(int index) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(const TControl* control) const;
  // The topmost enabled, visible graphic child at a client point (or any when
  // allowDisabled), or nullptr.
  TControl* ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls = false);
  void Broadcast(TMessage& message);
  void NotifyControls(UINT msg);

  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  void Realign();

  // Graphic children painted into dc, from first on (nullptr: all).
  void PaintControls(HDC dc, TControl* first);
  // Paints this control and its children into dc with the window's top left corner at
  // (x, y), whether shown or not: the border edges, then the client area where the
  // window has it.
  void PaintTo(HDC dc, int x, int y);

  // Focus and tab order.
  int GetTabOrder() const;
  void SetTabOrder(int v);
  bool GetTabStop() const { return FTabStop; }
  void SetTabStop(bool v);
  bool GetCtl3D() const { return FCtl3D; }
  void SetCtl3D(bool v);
  bool GetParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool v);
  virtual bool CanFocus();
  bool Focused();
  virtual void SetFocus();
  void GetTabOrderList(std::vector<TWinControl*>& list);
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent);
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

  virtual void UpdateControlState();
  void Loaded() override;

  TNotifyEvent OnEnter, OnExit;
  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;

  static std::vector<TPropInfo> WinControlProps(std::initializer_list<std::string_view> names);
  static std::vector<TPropInfo> PublishedProps();

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& params);
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  void CreateHandle();
  void DestroyHandle();
  // Makes the window a subclass of a system window class (BUTTON, EDIT ...).
  void CreateSubClass(TCreateParams& params, const char* controlClassName);
  void SetClientSize(int width, int height) override;

  virtual void AlignControls(TControl* control, TRect& rect);
  virtual void AdjustClientRect(TRect& rect) { (void)rect; }
  void AlignControl(TControl* control);

  // Painting: the window's own drawing with the given DC (background already there).
  virtual void PaintWindow(HDC dc);
  // PaintTo without the window's frame: the client area at (x, y).
  void PaintClientTo(HDC dc, int x, int y);
  void PaintHandler(TMessage& m);

  virtual bool DoKeyDown(TMessage& m);
  virtual bool DoKeyPress(TMessage& m);
  virtual bool DoKeyUp(TMessage& m);
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void DoEnter();
  virtual void DoExit();

  virtual void CMEnter(TMessage&) { DoEnter(); }
  virtual void CMExit(TMessage&) { DoExit(); }
  virtual void CMDialogKey(TMessage& m) { Broadcast(m); }
  virtual void CMDialogChar(TMessage& m) { Broadcast(m); }
  // Every control in the form hears which control took the focus.
  virtual void CMFocusChanged(TMessage& m) { Broadcast(m); }
  void CMEnabledChanged(TMessage& m) override;
  void CMVisibleChanged(TMessage& m) override;
  void CMColorChanged(TMessage& m) override;
  void CMFontChanged(TMessage& m) override;
  virtual void CMRecreateWnd(TMessage& m);
  virtual void CMShowingChanged(TMessage& m);
  // The graphic child under the point first, then this control; else the parent
  // window hears of it.
  void WMContextMenu(TMessage& Message) override;

  HWND FHandle = nullptr;
  HWND FParentWindow = nullptr;
  WNDPROC FDefWndProc = nullptr;
  std::vector<TControl*> FControls;     // graphic children, in z-order
  std::vector<TWinControl*> FWinControls;
  std::vector<TWinControl*> FTabList;
  bool FTabStop = false;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  int FPendingTabOrder = -1;  // read from a description, applied at Loaded
  int FAlignLevel = 0;
  TGdiObject<HBRUSH> FBrush;

 private:
  HBRUSH BrushHandle();
  bool IsControlMouseMsg(TMessage& m);
  // A shortcut of a context menu of this control or its parents, or of the form's menu.
  bool IsMenuKey(const TMessage& Message);
  void TrackMouse(TMessage& m);
  bool ReflectToChild(HWND child, TMessage& m);
  bool ReflectToChild(UINT id, TMessage& m);
  // A key-down or key-up message: to the form first when it previews keys, then to
  // event; true when handled (the key was cleared).
  bool DoKeyEvent(TMessage& m, bool (TWinControl::*preview)(TMessage&), void (TWinControl::*event)(WORD&, TShiftState));
  // Excludes the visible opaque graphic children from dc's clipping; the region left.
  int ExcludeOpaqueChildren(HDC dc);
  void UpdateBounds();
  HWND WindowAbove() const;
  void UpdateTabOrder(int order);
  void ApplyShowing();
  void AttachHandle(HWND h);
  void DetachHandle();
  void RemoveFocus(bool removing);
  bool FTrackingLeave = false;
  UINT FControlID = 0;  // of the child window, made or being made
  friend class TControl;
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
};

// A control's canvas: the control's window DC, or for a graphic control the parent's
// DC moved to the control's origin and clipped to it.
class TControlCanvas : public TCanvas {
  DECLARE_CLASS(TControlCanvas, TCanvas)
  ~TControlCanvas() override;
  // A DC taken outside painting is kept for a while: at most a few are held at once,
  // FreeDeviceContexts (the application's idle time) gives them back, and they go with
  // their window. A locked canvas keeps its DC.
  TControl* GetControl() const { return FControl; }
  void SetControl(TControl* control);
  void FreeHandle();
  // Lends dc to the canvas for one painting: locked, any DC it holds given back first,
  // and dc let go of afterwards, also when paint throws.
  void PaintOn(HDC dc, const std::function<void()>& paint);

 protected:
  void CreateHandle() override;

 private:
  TControl* FControl = nullptr;
  HDC FDeviceContext = nullptr;
  HWND FWindowHandle = nullptr;
};

// A windowless control drawn by its parent.
class TGraphicControl : public TControl {
  DECLARE_CLASS(TGraphicControl, TControl)
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* GetCanvas() const { return FCanvas.get(); }
  void SetBounds(int left, int top, int width, int height) override;
  void SetParent(TWinControl* parent) override;

 protected:
  void Dispatch(TMessage& message) override;
  virtual void Paint() {}

 private:
  TOwned<TControlCanvas> FCanvas;
};

// A windowed control that paints itself on its Canvas.
class TCustomControl : public TWinControl {
  DECLARE_CLASS(TCustomControl, TWinControl)
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* GetCanvas() const { return FCanvas.get(); }

 protected:
  void Dispatch(TMessage& message) override;
  void PaintWindow(HDC dc) override;
  virtual void Paint() {}

 private:
  TOwned<TControlCanvas> FCanvas;
};

// Gives back the DCs that control canvases took outside painting.
void FreeDeviceContexts();
// The control of a window of this thread, or nullptr.
TWinControl* FindControl(HWND window);
// The control under a screen point, graphic controls included (allowDisabled: also
// disabled ones).
TControl* FindDragTarget(TPoint screenPos, bool allowDisabled);
// The control the mouse is captured to, graphic controls included.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
// The form (top-level TCustomForm) a control sits on, or nullptr.
TCustomForm* GetParentForm(TControl* control);
TShiftState KeyDataToShiftState(LPARAM keyData);
TShiftState KeysToShiftState(WORD keys);
// The message loop's hook: offers a key message to the control it is for as CN_KEYDOWN,
// CN_CHAR ...; true when the control consumed it (then it is not translated or
// dispatched).
bool IsKeyMsg(MSG& msg);
