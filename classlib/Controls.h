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

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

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
  LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  virtual void WndProc(TMessage& Message);
  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

  // Geometry, in the parent's client coordinates (screen coordinates for forms).
  int GetLeft() const { return FLeft; }
  int GetTop() const { return FTop; }
  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  void SetLeft(int V) { SetBounds(V, FTop, FWidth, FHeight); }
  void SetTop(int V) { SetBounds(FLeft, V, FWidth, FHeight); }
  void SetWidth(int V) { SetBounds(FLeft, FTop, V, FHeight); }
  void SetHeight(int V) { SetBounds(FLeft, FTop, FWidth, V); }
  virtual void SetBounds(int Left, int Top, int Width, int Height);
  TRect GetBoundsRect() const { return Rect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.left, R.top, R.right - R.left, R.bottom - R.top); }
  virtual TRect GetClientRect();
  int GetClientWidth() { return GetClientRect().right; }
  int GetClientHeight() { return GetClientRect().bottom; }
  void SetClientWidth(int V) { SetClientSize(V, GetClientHeight()); }
  void SetClientHeight(int V) { SetClientSize(GetClientWidth(), V); }
  TPoint ClientToScreen(TPoint P);
  TPoint ScreenToClient(TPoint P);
  virtual TPoint GetClientOrigin();

  TAlign GetAlign() const { return FAlign; }
  void SetAlign(TAlign V);

  TWinControl* GetParent() const { return FParent; }
  virtual void SetParent(TWinControl* Parent);
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* Parent) override;

  bool GetVisible() const { return FVisible; }
  void SetVisible(bool V);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent.
  virtual bool GetShowing() const;
  bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool V);

  TColor GetColor() const { return FColor; }
  void SetColor(TColor V);
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool V);
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* V) { FFont->Assign(V); }
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool V);

  std::string GetCaption() const { return GetText(); }
  void SetCaption(const std::string& V) { SetText(V); }
  virtual std::string GetText() const;
  void SetText(const std::string& V);

  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& V) { FHint = V; }
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool V);
  bool GetParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool V);
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor V);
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
  void SetControlStyle(TControlStyle V) { FControlStyle = V; }
  TControlState GetControlState() const { return FControlState; }
  void SetControlState(TControlState V) { FControlState = V; }

  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  bool GetMouseCapture() const;
  void SetMouseCapture(bool V);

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
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

  // The published properties a descendant chooses to publish, by name.
  static std::vector<TPropInfo> ControlProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps();

 protected:
  virtual void SetClientSize(int Width, int Height);
  void RequestAlign();
  virtual void Resize();
  virtual void VisibleChanging() {}
  void InvalidateControl(bool IsVisible, bool IsOpaque);
  // The palette the control's drawing wants realised (none by default).
  virtual HPALETTE GetPalette() { return nullptr; }

  // Message handlers that descendants override and chain.
  virtual void CMEnabledChanged(TMessage& M);
  virtual void CMVisibleChanged(TMessage& M);
  virtual void CMColorChanged(TMessage& M);
  virtual void CMFontChanged(TMessage& M);
  virtual void CMTextChanged(TMessage& M);
  virtual void CMParentColorChanged(TMessage& M);
  virtual void CMParentFontChanged(TMessage& M);
  virtual void CMParentShowHintChanged(TMessage& M);
  virtual void CMMouseEnter(TMessage& M);
  virtual void CMMouseLeave(TMessage& M);
  virtual void CMHitTest(TMessage& M) { M.Result = HTCLIENT; }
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
  void SetParentFlag(bool& Flag, bool Value, UINT Message);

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
  void DoMouseDown(TMessage& M, TMouseButton Button, TShiftState Shift);
  void DoMouseUp(TMessage& M, TMouseButton Button);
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
  void SetParentWindow(HWND W);
  void RecreateWnd();

  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  void SetBounds(int Left, int Top, int Width, int Height) override;
  std::string GetText() const override;
  TRect GetClientRect() override;
  TPoint GetClientOrigin() override;
  bool GetShowing() const override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;

  int GetControlCount() const { return int(FControls.size() + FWinControls.size()); }
  TControl* GetControls(int Index) const;
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);
  bool ContainsControl(const TControl* Control) const;
  // The topmost enabled, visible graphic child at a client point (or any when
  // allowDisabled), or nullptr.
  TControl* ControlAtPos(TPoint P, bool AllowDisabled, bool AllowWinControls = false);
  void Broadcast(TMessage& Message);
  void NotifyControls(UINT Msg);

  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  void Realign();

  // Graphic children painted into dc, from first on (nullptr: all).
  void PaintControls(HDC Dc, TControl* First);
  // Paints this control and its children into dc with the window's top left corner at
  // (x, y), whether shown or not: the border edges, then the client area where the
  // window has it.
  void PaintTo(HDC Dc, int X, int Y);

  // Focus and tab order.
  int GetTabOrder() const;
  void SetTabOrder(int V);
  bool GetTabStop() const { return FTabStop; }
  void SetTabStop(bool V);
  bool GetCtl3D() const { return FCtl3D; }
  void SetCtl3D(bool V);
  bool GetParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool V);
  virtual bool CanFocus();
  bool Focused();
  virtual void SetFocus();
  void GetTabOrderList(std::vector<TWinControl*>& List);
  TWinControl* FindNextControl(TWinControl* Current, bool GoForward, bool CheckTabStop, bool CheckParent);
  void SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop);

  virtual void UpdateControlState();
  void Loaded() override;

  TNotifyEvent OnEnter, OnExit;
  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;

  static std::vector<TPropInfo> WinControlProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps();

 protected:
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  void CreateHandle();
  void DestroyHandle();
  // Makes the window a subclass of a system window class (BUTTON, EDIT ...).
  void CreateSubClass(TCreateParams& Params, const char* ControlClassName);
  void SetClientSize(int Width, int Height) override;

  virtual void AlignControls(TControl* Control, TRect& Rect);
  virtual void AdjustClientRect(TRect& Rect) { (void)Rect; }
  void AlignControl(TControl* Control);

  // Painting: the window's own drawing with the given DC (background already there).
  virtual void PaintWindow(HDC Dc);
  // PaintTo without the window's frame: the client area at (x, y).
  void PaintClientTo(HDC Dc, int X, int Y);
  void PaintHandler(TMessage& M);

  virtual bool DoKeyDown(TMessage& M);
  virtual bool DoKeyPress(TMessage& M);
  virtual bool DoKeyUp(TMessage& M);
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  virtual void DoEnter();
  virtual void DoExit();

  virtual void CMEnter(TMessage&) { DoEnter(); }
  virtual void CMExit(TMessage&) { DoExit(); }
  virtual void CMDialogKey(TMessage& M) { Broadcast(M); }
  virtual void CMDialogChar(TMessage& M) { Broadcast(M); }
  // Every control in the form hears which control took the focus.
  virtual void CMFocusChanged(TMessage& M) { Broadcast(M); }
  void CMEnabledChanged(TMessage& M) override;
  void CMVisibleChanged(TMessage& M) override;
  void CMColorChanged(TMessage& M) override;
  void CMFontChanged(TMessage& M) override;
  virtual void CMRecreateWnd(TMessage& M);
  virtual void CMShowingChanged(TMessage& M);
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
  bool IsControlMouseMsg(TMessage& M);
  // A shortcut of a context menu of this control or its parents, or of the form's menu.
  bool IsMenuKey(const TMessage& Message);
  void TrackMouse(TMessage& M);
  bool ReflectToChild(HWND Child, TMessage& M);
  bool ReflectToChild(UINT Id, TMessage& M);
  // A key-down or key-up message: to the form first when it previews keys, then to
  // event; true when handled (the key was cleared).
  bool DoKeyEvent(TMessage& M, bool (TWinControl::*Preview)(TMessage&), void (TWinControl::*Event)(WORD&, TShiftState));
  // Excludes the visible opaque graphic children from dc's clipping; the region left.
  int ExcludeOpaqueChildren(HDC Dc);
  void UpdateBounds();
  HWND WindowAbove() const;
  void UpdateTabOrder(int Order);
  void ApplyShowing();
  void AttachHandle(HWND H);
  void DetachHandle();
  void RemoveFocus(bool Removing);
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
  void SetControl(TControl* Control);
  void FreeHandle();
  // Lends dc to the canvas for one painting: locked, any DC it holds given back first,
  // and dc let go of afterwards, also when paint throws.
  void PaintOn(HDC Dc, const std::function<void()>& Paint);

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
  void SetBounds(int Left, int Top, int Width, int Height) override;
  void SetParent(TWinControl* Parent) override;

 protected:
  void Dispatch(TMessage& Message) override;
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
  void Dispatch(TMessage& Message) override;
  void PaintWindow(HDC Dc) override;
  virtual void Paint() {}

 private:
  TOwned<TControlCanvas> FCanvas;
};

// Gives back the DCs that control canvases took outside painting.
void FreeDeviceContexts();
// The control of a window of this thread, or nullptr.
TWinControl* FindControl(HWND Window);
// The control under a screen point, graphic controls included (allowDisabled: also
// disabled ones).
TControl* FindDragTarget(TPoint ScreenPos, bool AllowDisabled);
// The control the mouse is captured to, graphic controls included.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);
// The form (top-level TCustomForm) a control sits on, or nullptr.
TCustomForm* GetParentForm(TControl* Control);
TShiftState KeyDataToShiftState(LPARAM KeyData);
TShiftState KeysToShiftState(WORD Keys);
// The message loop's hook: offers a key message to the control it is for as CN_KEYDOWN,
// CN_CHAR ...; true when the control consumed it (then it is not translated or
// dispatched).
bool IsKeyMsg(MSG& Msg);
