/*
 * Gives TControl its base behaviour, whether or not the control has a window of its own, plus the
 * capture, hover and key-state helpers controls share. A message enters through Perform, goes to
 * the WindowProc function object, on to WndProc and then to Dispatch, which picks a handler or
 * falls back to DefaultHandler. Setters such as SetEnabled and SetColor store the value first and
 * then send the control a CM_ message along that path. Colour, font and ShowHint follow the parent
 * while their FParent flags are set. Changing such a value clears its flag, so code that copies
 * from the parent must set the flag again afterwards.
 */
#include "Controls.h"

#include <algorithm>
#include <cstdio>

#include "Application.h"
#include "ControlsInternal.h"
#include "Exceptions.h"
#include "Forms.h"
#include "GdiHandles.h"
#include "Menus.h"
#include "Screen.h"

using namespace controls_detail;

IMPLEMENT_CLASS_PROPS(TControl, TComponent)

extern "C" IMAGE_DOS_HEADER __ImageBase;


namespace {
const TEnumType AlignType{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}};
const TEnumType DragModeType{"TDragMode", {"dmManual", "dmAutomatic"}};
}  // namespace

const TEnumType AlignmentType{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
const TEnumType BorderStyleType{"TBorderStyle", {"bsNone", "bsSingle"}};

namespace controls_detail {

// The linker places __ImageBase at the start of the module, so its address is the module handle.
// Inside a DLL this names the DLL itself, where GetModuleHandle(nullptr) would name the
// executable.
HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// Named for this module and thread so that another copy of the library in the process
// never takes it.
ATOM ControlAtom() {
  // The initialiser runs once, so the name carries the id of whichever thread calls first; later
  // callers on other threads get the same atom, and with it the same window property.
  static ATOM atom = [] {
    char name[64];
    // Masking to 32 bits keeps each number at exactly eight digits: 10 + 8 + 8 characters and the
    // terminator take 27 of the 64 bytes.
    std::snprintf(name, sizeof name, "ControlOfs%.8lX%.8lX",
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(ModuleInstance()) & 0xFFFFFFFFu),
                  static_cast<unsigned long>(GetCurrentThreadId()));
    return GlobalAddAtomA(name);
  }();
  return atom;
}

thread_local TWinControl* creationControl = nullptr;
// The windowless control for which its parent's window holds the capture. Windows knows just the
// parent's window, so this remembers the real target; it is null when a windowed control captures.
TControl* captureControl = nullptr;
// The control that last became the hover target through SetMouseControl. The destructor of
// TControl clears it, so no leave message goes to a dead object.
TControl* mouseControl = nullptr;

HCURSOR CursorHandle(TCursor Cursor) {
  // Without a Screen object the plain arrow serves for any cursor number.
  return Screen ? Screen->GetCursors(Cursor) : LoadCursorA(nullptr, IDC_ARROW);
}

void SetMouseControl(TControl* Control) {
  if (Control == mouseControl) return;
  TControl* old = mouseControl;
  mouseControl = Control;
  if (old) old->Perform(CM_MOUSELEAVE);
  // The leave handler may have moved the hover on, or freed the new control, which resets
  // mouseControl. The enter message goes out only if the control is still the current one.
  if (Control && Control == mouseControl) Control->Perform(CM_MOUSEENTER);
}

bool IsWindowed(const TControl* C) { return dynamic_cast<const TWinControl*>(C) != nullptr; }

void MoveWindowOrg(HDC Dc, int Dx, int Dy) {
  POINT p;
  GetWindowOrgEx(Dc, &p);
  // Lowering the window origin moves later drawing right and down: from origin (0, 0), a Dx of 10
  // gives origin x -10, so logical x 0 lands 10 pixels further right.
  SetWindowOrgEx(Dc, p.x - Dx, p.y - Dy, nullptr);
}

}  // namespace controls_detail

TShiftState KeysToShiftState(WORD Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  // The key flags of a mouse message have no bit for Alt, so it is read from the keyboard state.
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  // Bit 29 of a key message's lParam is the context code, set while Alt is held.
  if (KeyData & 0x20000000) s.Include(ssAlt);
  return s;
}

TWinControl* FindControl(HWND Window) {
  if (!Window) return nullptr;
  DWORD pid = 0;
  // The property holds a pointer, which means something only in the process that stored it.
  // Windows of other processes, and handles that are no longer valid, therefore give null.
  if (GetWindowThreadProcessId(Window, &pid) == 0 || pid != GetCurrentProcessId()) return nullptr;
  return static_cast<TWinControl*>(GetPropA(Window, MAKEINTATOM(ControlAtom())));
}

// Climbs from the window under the point to the nearest one that belongs to a control, then
// prefers a child that ControlAtPos finds there over the window's own control.
TControl* FindDragTarget(TPoint ScreenPos, bool AllowDisabled) {
  HWND w = WindowFromPoint(ScreenPos);
  TWinControl* wc = nullptr;
  while (w && !(wc = FindControl(w))) w = GetParent(w);
  if (!wc) return nullptr;
  if (TControl* c = wc->ControlAtPos(wc->ScreenToClient(ScreenPos), AllowDisabled)) return c;
  return wc;
}

TControl* GetCaptureControl() {
  TControl* r = FindControl(GetCapture());
  // captureControl counts only while its parent's window really holds the capture. If Windows has
  // since given the capture to another window, the remembered control is ignored.
  if (r && captureControl && captureControl->GetParent() == r) r = captureControl;
  return r;
}

void SetCaptureControl(TControl* Control) {
  // The old capture goes first in all cases, so a null Control, or a windowless one without a
  // parent, simply leaves the mouse uncaptured.
  ReleaseCapture();
  captureControl = nullptr;
  if (!Control) return;
  if (auto* wc = dynamic_cast<TWinControl*>(Control)) {
    SetCapture(wc->GetHandle());
    return;
  }
  if (!Control->GetParent()) return;
  captureControl = Control;
  SetCapture(Control->GetParent()->GetHandle());
}

TCustomForm* GetParentForm(TControl* Control) {
  while (Control && Control->GetParent()) Control = Control->GetParent();
  // The climb ends at the outermost parent, so a form placed inside another control yields the
  // outer form. The result is null if the root is no form or Control was null.
  return dynamic_cast<TCustomForm*>(Control);
}

bool IsKeyMsg(MSG& Msg) {
  // A drag in progress gets the first look at the message, before the focused control is asked.
  if (DragKeyMessage(Msg)) return true;
  if (Msg.message != WM_KEYDOWN && Msg.message != WM_SYSKEYDOWN && Msg.message != WM_CHAR &&
      Msg.message != WM_SYSCHAR && Msg.message != WM_KEYUP)
    return false;
  // The focused window may be a foreign child (an edit of a combo box): its nearest
  // control ancestor answers for it.
  HWND w = Msg.hwnd;
  while (w && !FindControl(w)) w = GetParent(w);
  if (!w) return false;
  // The key message is offered to the control under a number shifted by CN_BASE, so it can be told
  // from the real one. A nonzero answer makes this function return true.
  return SendMessageA(w, CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

// ---------------------------------------------------------------------------- TControl

std::vector<TPropInfo> TControl::ControlProps(std::initializer_list<std::string_view> Names) {
  using C = TControl;
  // Built once, at the first call, and shared by all classes that pick from it. A class publishes
  // a subset by naming it, as PublishedProps below does with six names.
  static const std::vector<TPropInfo> all = {
      published::Int<C>("Left", &C::GetLeft, &C::SetLeft),
      published::Int<C>("Top", &C::GetTop, &C::SetTop),
      published::Int<C>("Width", &C::GetWidth, &C::SetWidth),
      published::Int<C>("Height", &C::GetHeight, &C::SetHeight),
      published::Enum<C>("Align", &C::GetAlign, &C::SetAlign, AlignType),
      published::Bool<C>("Visible", &C::GetVisible, &C::SetVisible),
      published::Bool<C>("Enabled", &C::GetEnabled, &C::SetEnabled),
      published::Int<C>("Color", &C::GetColor, &C::SetColor, &ColorIdents()),
      published::Bool<C>("ParentColor", &C::GetParentColor, &C::SetParentColor),
      published::Object<C>("Font", &C::GetFont, &C::SetFont),
      published::Bool<C>("ParentFont", &C::GetParentFont, &C::SetParentFont),
      published::Str<C>("Caption", &C::GetCaption, &C::SetCaption),
      published::Str<C>("Text", &C::GetText, &C::SetText),
      published::Str<C>("Hint", &C::GetHint, &C::SetHint),
      published::Bool<C>("ShowHint", &C::GetShowHint, &C::SetShowHint),
      published::Bool<C>("ParentShowHint", &C::GetParentShowHint, &C::SetParentShowHint),
      published::Int<C>("Cursor", &C::GetCursor, &C::SetCursor, &CursorIdents()),
      published::Object<C>("PopupMenu", &C::GetPopupMenu, &C::SetPopupMenu),
      published::Enum<C>("DragMode", &C::GetDragMode, &C::SetDragMode, DragModeType),
      published::Int<C>("DragCursor", &C::GetDragCursor, &C::SetDragCursor, &CursorIdents()),
      published::Event<C>("OnClick", &C::OnClick),
      published::Event<C>("OnDblClick", &C::OnDblClick),
      published::Event<C>("OnResize", &C::OnResize),
      published::Event<C>("OnMouseDown", &C::OnMouseDown),
      published::Event<C>("OnMouseMove", &C::OnMouseMove),
      published::Event<C>("OnMouseUp", &C::OnMouseUp),
      published::Event<C>("OnStartDrag", &C::OnStartDrag),
      published::Event<C>("OnDragOver", &C::OnDragOver),
      published::Event<C>("OnDragDrop", &C::OnDragDrop),
      published::Event<C>("OnEndDrag", &C::OnEndDrag),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TControl::PublishedProps() {
  return ControlProps({"Left", "Top", "Width", "Height", "Cursor", "Hint"});
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // Perform calls this function object and not WndProc directly, so a replacement sees messages
  // first. It must be set before anything can call Perform, since calling an empty std::function
  // throws.
  WindowProc = [this](TMessage& M) { WndProc(M); };
  FFont.reset(NewObject<TFont>());
  // Any change to the font object, even one made through GetFont, ends in FontChanged, which drops
  // the inheritance from the parent and sends CM_FONTCHANGED.
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

TControl::~TControl() {
  if (Application) Application->ControlDestroyed(this);
  DragControlDestroyed(this);
  // Cleared directly, because SetMouseControl would send CM_MOUSELEAVE to this half-destroyed
  // object.
  if (mouseControl == this) mouseControl = nullptr;
  if (captureControl == this) SetCaptureControl(nullptr);
  if (FParent) FParent->RemoveControl(this);
}

// Runs the handler synchronously without the message queue, so it also works for a control with no
// window. The result is 0 unless a handler sets it.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  WindowProc(m);
  return m.Result;
}

// The double-click and press codes of each button differ by 2, so one subtraction serves all
// three: WM_RBUTTONDBLCLK 0x206 becomes WM_RBUTTONDOWN 0x204. This happens before Dispatch, which
// then sees an ordinary press.
void TControl::WndProc(TMessage& M) {
  // Controls that do not take double clicks see a second press instead.
  if (!FControlStyle.Contains(csDoubleClicks) &&
      (M.Msg == WM_LBUTTONDBLCLK || M.Msg == WM_RBUTTONDBLCLK || M.Msg == WM_MBUTTONDBLCLK))
    M.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
  // The application's hints follow the mouse over every control.
  if ((M.Msg == WM_MOUSEMOVE || M.Msg == CM_MOUSELEAVE) && Application) Application->HintMouseMessage(this, M);
  Dispatch(M);
}

void TControl::DoMouseDown(TMessage& M, TMouseButton Button, TShiftState Shift) {
  if (Button == mbLeft) {
    // With the capture, the release reaches this control even if the mouse has left it by then.
    if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
    // Marks a press that may become a click; DoMouseUp uses the mark up.
    if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
    if (FDragMode == dmAutomatic && !Shift.Contains(ssDouble)) BeginDrag(false);
  }
  if (!FControlStyle.Contains(csNoStdEvents))
    MouseDown(Button, KeysToShiftState(WORD(M.WParam)) + Shift, M.XPos(), M.YPos());
}

void TControl::DoMouseUp(TMessage& M, TMouseButton Button) {
  if (Button == mbLeft) {
    // The capture ends before Click runs, so a handler that opens another window does not start
    // with the mouse still captured here.
    if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
    if (FControlState.Contains(csClicked)) {
      // Cleared before Click, so one press gives at most one click, even if the handler causes
      // further messages.
      FControlState.Exclude(csClicked);
      TRect r = GetClientRect();
      POINT p{M.XPos(), M.YPos()};
      // A release outside the control is no click. PtInRect leaves out the right and bottom edges:
      // at width 100, x = 99 counts and x = 100 does not.
      if (PtInRect(&r, p)) Click();
    }
  }
  if (!FControlStyle.Contains(csNoStdEvents))
    MouseUp(Button, KeysToShiftState(WORD(M.WParam)), M.XPos(), M.YPos());
}

void TControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      DefaultHandler(M);
      bool dbl = M.Msg == WM_LBUTTONDBLCLK || M.Msg == WM_RBUTTONDBLCLK || M.Msg == WM_MBUTTONDBLCLK;
      TMouseButton b = (M.Msg == WM_LBUTTONDOWN || M.Msg == WM_LBUTTONDBLCLK) ? mbLeft
                       : (M.Msg == WM_RBUTTONDOWN || M.Msg == WM_RBUTTONDBLCLK) ? mbRight
                                                                                : mbMiddle;
      // A left double click calls DblClick first, then MouseDown with ssDouble. DoMouseDown sets
      // the click mark again, so with csClickEvents the second release calls Click as well.
      if (dbl && b == mbLeft) DblClick();
      DoMouseDown(M, b, dbl ? TShiftState{ssDouble} : TShiftState{});
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      DefaultHandler(M);
      DoMouseUp(M, M.Msg == WM_LBUTTONUP ? mbLeft : M.Msg == WM_RBUTTONUP ? mbRight : mbMiddle);
      return;
    case WM_MOUSEMOVE:
      DefaultHandler(M);
      if (!FControlStyle.Contains(csNoStdEvents))
        MouseMove(KeysToShiftState(WORD(M.WParam)), M.XPos(), M.YPos());
      return;
    case CM_ENABLEDCHANGED: CMEnabledChanged(M); return;
    case CM_VISIBLECHANGED: CMVisibleChanged(M); return;
    case CM_COLORCHANGED: CMColorChanged(M); return;
    case CM_FONTCHANGED: CMFontChanged(M); return;
    case CM_TEXTCHANGED: CMTextChanged(M); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(M); return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(M); return;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(M); return;
    case CM_MOUSEENTER: CMMouseEnter(M); return;
    case CM_MOUSELEAVE: CMMouseLeave(M); return;
    case CM_HITTEST: CMHitTest(M); return;
    case WM_CONTEXTMENU: WMContextMenu(M); return;
    case CM_DRAG: CMDrag(M); return;
    default: DefaultHandler(M);
  }
}

void TControl::DefaultHandler(TMessage& M) {
  // A windowless control keeps its text itself.
  switch (M.Msg) {
    case WM_GETTEXT:
      if (M.WParam > 0 && M.LParam) {
        // WParam is the buffer size including the terminator: "Hello" with a size of 4 copies
        // "Hel" and returns 3. The test above keeps a size of 0 from wrapping around in the
        // subtraction.
        size_t n = std::min<size_t>(FText.size(), M.WParam - 1);
        char* dest = reinterpret_cast<char*>(M.LParam);
        std::copy_n(FText.data(), n, dest);
        dest[n] = 0;
        M.Result = LRESULT(n);
      }
      break;
    case WM_GETTEXTLENGTH: M.Result = LRESULT(FText.size()); break;
    case WM_SETTEXT:
      // A null pointer sets the empty text.
      FText = M.LParam ? reinterpret_cast<const char*>(M.LParam) : "";
      M.Result = TRUE;
      break;
    default: break;
  }
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  // Registers for the menu's removal, so that Notification can reset FPopupMenu; without this the
  // pointer would dangle once the menu is freed.
  if (Value) Value->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::WMContextMenu(TMessage& Message) {
  Message.Result = 0;
  if (!FPopupMenu || !FPopupMenu->GetAutoPopup()) return;
  // The words are cast to short because screen coordinates can be negative on a monitor left of or
  // above the primary one: 0xFFF6 means -10.
  TPoint p = Point(short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam)));
  // A position of (-1, -1) means that the menu was asked for by keyboard, so it opens at the
  // control's top left corner.
  if (p.x == -1 && p.y == -1) p = ClientToScreen(Point(0, 0));
  Message.Result = 1;
  FPopupMenu->SetPopupComponent(this);
  FPopupMenu->Popup(p.x, p.y);
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }
// FVisible already has its new value here, so true is passed for visibility; otherwise hiding a
// control would leave its picture on the parent.
void TControl::CMVisibleChanged(TMessage&) {
  // A control that goes leaves its place to the parent's background.
  InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque));
}
void TControl::CMColorChanged(TMessage&) { Invalidate(); }
void TControl::CMFontChanged(TMessage&) { Invalidate(); }
void TControl::CMTextChanged(TMessage&) { Invalidate(); }

void TControl::CMParentColorChanged(TMessage& M) {
  if (!FParentColor) return;
  // A nonzero WParam says that LParam carries the colour; otherwise the parent is asked.
  SetColor(M.WParam ? TColor(M.LParam) : (FParent ? FParent->GetColor() : FColor));
  // SetColor clears the flag when the colour changes, and this colour is still an inherited one.
  FParentColor = true;
}

void TControl::CMParentFontChanged(TMessage& M) {
  if (!FParentFont) return;
  TFont* source = M.WParam ? reinterpret_cast<TFont*>(M.LParam) : (FParent ? FParent->GetFont() : nullptr);
  if (source) FFont->Assign(source);
  // Assigning the font can run FontChanged through OnChange, which clears the flag.
  FParentFont = true;
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (FParentShowHint && FParent) {
    SetShowHint(FParent->GetShowHint());
    FParentShowHint = true;
  }
}

void TControl::CMMouseEnter(TMessage& M) {
  // The parents hear of it too, with the control in lParam.
  if (FParent) FParent->Perform(CM_MOUSEENTER, 0, M.LParam ? M.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::CMMouseLeave(TMessage& M) {
  // A zero lParam stands for this control itself. A nonzero one is passed on unchanged, so
  // ancestors further up still learn where the message began.
  if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, M.LParam ? M.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  if (Left == FLeft && Top == FTop && Width == FWidth && Height == FHeight) return;
  bool sized = Width != FWidth || Height != FHeight;
  // The old rectangle is invalidated before the fields change, and as not opaque, so that the
  // parent erases the place the control leaves.
  InvalidateControl(GetVisible(), false);
  FLeft = Left;
  FTop = Top;
  FWidth = Width;
  FHeight = Height;
  Invalidate();
  RequestAlign();
  if (sized) Resize();
}

TRect TControl::GetClientRect() { return Rect(0, 0, FWidth, FHeight); }

void TControl::SetClientSize(int Width, int Height) {
  TRect r = GetClientRect();
  // Keeps the difference between outer and client size: with an outer width of 200 and a client
  // width of 184, asking for 300 gives 200 - 184 + 300 = 316.
  SetBounds(FLeft, FTop, FWidth - r.right + Width, FHeight - r.bottom + Height);
}

TPoint TControl::GetClientOrigin() {
  if (!FParent) throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
  TPoint p = FParent->GetClientOrigin();
  // Adds up the offsets along the parents: a parent origin of (100, 50) with Left 10 and Top 20
  // gives (110, 70).
  return Point(p.x + FLeft, p.y + FTop);
}

TPoint TControl::ClientToScreen(TPoint P) {
  TPoint o = GetClientOrigin();
  return Point(P.x + o.x, P.y + o.y);
}

TPoint TControl::ScreenToClient(TPoint P) {
  TPoint o = GetClientOrigin();
  return Point(P.x - o.x, P.y - o.y);
}

void TControl::SetAlign(TAlign V) {
  if (V == FAlign) return;
  TAlign old = FAlign;
  FAlign = V;
  // A control turned from a top/bottom band into a left/right one keeps its thickness.
  auto horizontal = [](TAlign A) { return A == alTop || A == alBottom; };
  auto vertical = [](TAlign A) { return A == alLeft || A == alRight; };
  // Width and height are swapped: a 300 by 40 top band becomes 40 wide and 300 high at the left.
  // While loading, the stored sizes already fit the stored alignment and stay as they are.
  if (!GetComponentState().Contains(csLoading) &&
      ((horizontal(old) && vertical(V)) || (vertical(old) && horizontal(V))))
    SetBounds(FLeft, FTop, FHeight, FWidth);
  RequestAlign();
}

void TControl::RequestAlign() {
  if (FParent) FParent->AlignControl(this);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::SetParent(TWinControl* Parent) {
  if (Parent == FParent) return;
  if (Parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // The control leaves its old parent before it joins the new one, so it is not in two parents'
  // lists at once. A null Parent just detaches it.
  if (FParent) FParent->RemoveControl(this);
  if (Parent) Parent->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* Parent) {
  if (auto* wc = dynamic_cast<TWinControl*>(Parent)) SetParent(wc);
}

bool TControl::GetShowing() const { return FVisible && FParent && FParent->GetShowing(); }

// VisibleChanging runs while the old value still stands, the message after the new one is stored,
// and the parent realigns last.
void TControl::SetVisible(bool V) {
  if (V == FVisible) return;
  VisibleChanging();
  FVisible = V;
  Perform(CM_VISIBLECHANGED, V);
  RequestAlign();
}

void TControl::SetParentFlag(bool& Flag, bool Value, UINT Message) {
  // The message that fetches the parent's value goes out only when the flag turns on. During
  // reading it is held back, as the parent's own properties may not be complete; Loaded catches up
  // for colour and font.
  if (ChangeValue(Flag, Value) && Value && FParent && !GetComponentState().Contains(csReading)) Perform(Message);
}

void TControl::SetEnabled(bool V) {
  if (ChangeValue(FEnabled, V)) Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor V) {
  // Setting the colour the control already has changes nothing, so an inheriting control goes on
  // inheriting.
  if (!ChangeValue(FColor, V)) return;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool V) {
  SetParentFlag(FParentColor, V, CM_PARENTCOLORCHANGED);
}

void TControl::FontChanged() {
  FParentFont = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool V) {
  SetParentFlag(FParentFont, V, CM_PARENTFONTCHANGED);
}

std::string TControl::GetText() const { return FText; }

void TControl::SetText(const std::string& V) {
  if (V == GetText()) return;
  // The text travels as a message, so whatever handles WM_SETTEXT decides where it is kept;
  // DefaultHandler here copies it to FText. The pointer need only last for this synchronous call.
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(V.c_str()));
  Perform(CM_TEXTCHANGED);
}

void TControl::SetShowHint(bool V) {
  if (!ChangeValue(FShowHint, V)) return;
  FParentShowHint = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool V) {
  SetParentFlag(FParentShowHint, V, CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetCursor(TCursor V) {
  if (!ChangeValue(FCursor, V)) return;
  Perform(CM_CURSORCHANGED);
  // Under the mouse the new cursor shows at once, not at the next move.
  POINT p;
  if (!GetCursorPos(&p) || FindDragTarget(p, true) != this) return;
  auto* window = IsWindowed(this) ? static_cast<TWinControl*>(this) : FParent;
  // Imitates the message Windows sends on a mouse move, with the hit code in the low word and the
  // mouse message in the high word. A windowless control uses its parent's window.
  if (window && window->HandleAllocated())
    SendMessageA(window->GetHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window->GetHandle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  if (!IsVisible || !FParent || !FParent->HandleAllocated()) return;
  // The bounds are in the parent's client coordinates, which is what invalidating the parent's
  // window needs. The area is only marked here; painting follows later or with Update.
  TRect r = GetBoundsRect();
  // A see-through control makes the parent draw its background there again.
  InvalidateRect(FParent->GetHandle(), &r, !IsOpaque);
}

void TControl::Invalidate() { InvalidateControl(GetVisible(), FControlStyle.Contains(csOpaque)); }

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  if (!FVisible || !FParent || !FParent->HandleAllocated()) return;
  // An opaque control covers its whole area, so it can be drawn at once on the parent's DC,
  // clipped to its bounds. A see-through one needs the background behind it first and goes through
  // the parent's normal painting.
  if (FControlStyle.Contains(csOpaque)) {
    const TWindowDC dc(FParent->GetHandle());
    IntersectClipRect(dc.Get(), FLeft, FTop, FLeft + FWidth, FTop + FHeight);
    FParent->PaintControls(dc.Get(), this);
  } else {
    Invalidate();
    Update();
  }
}

void TControl::BringToFront() {
  if (!FParent) {
    // A control without a parent has no sibling list to reorder, so only its window, if there is
    // one, is raised.
    if (auto* wc = dynamic_cast<TWinControl*>(this); wc && wc->HandleAllocated())
      SetWindowPos(wc->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return;
  }
  TWinControl* p = FParent;
  if (auto* wc = dynamic_cast<TWinControl*>(this)) {
    auto& list = p->FWinControls;
    // Relies on a control with a parent being in that parent's list, since erasing the end
    // iterator is undefined. The end of the list is the front, and the window order is changed to
    // match.
    list.erase(std::find(list.begin(), list.end(), wc));
    list.push_back(wc);
    if (wc->HandleAllocated()) SetWindowPos(wc->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    auto& list = p->FControls;
    list.erase(std::find(list.begin(), list.end(), this));
    list.push_back(this);
    Invalidate();
  }
}

void TControl::SendToBack() {
  if (!FParent) return;
  TWinControl* p = FParent;
  if (auto* wc = dynamic_cast<TWinControl*>(this)) {
    auto& list = p->FWinControls;
    list.erase(std::find(list.begin(), list.end(), wc));
    // The start of the list is the back, the mirror image of BringToFront.
    list.insert(list.begin(), wc);
    if (wc->HandleAllocated()) SetWindowPos(wc->FHandle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    auto& list = p->FControls;
    list.erase(std::find(list.begin(), list.end(), this));
    list.insert(list.begin(), this);
    Invalidate();
  }
}

bool TControl::GetMouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool V) {
  // Passing false while another control holds the capture returns here, so a control cannot
  // release a capture that is not its own.
  if (GetMouseCapture() == V) return;
  SetCaptureControl(V ? this : nullptr);
}

std::string TControl::GetNamePath() { return GetName().empty() ? TComponent::GetNamePath() : GetName(); }

void TControl::Loaded() {
  TComponent::Loaded();
  // Inherited colours and fonts were not applied while the properties were read.
  if (FParent) {
    if (FParentColor) {
      // A colour that differs from the parent's makes SetColor clear the flag, so it is set again
      // below; the font is treated the same way.
      SetColor(FParent->GetColor());
      FParentColor = true;
    }
    if (FParentFont) {
      FFont->Assign(FParent->GetFont());
      FParentFont = true;
    }
  }
}

void TControl::Click() {
  // An event without a handler is an empty std::function, and calling that would throw, hence the
  // test here and in the methods below.
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

// For a left release this comes after Click, because DoMouseUp settles the click first.
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

