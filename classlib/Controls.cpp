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

HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// Named for this module and thread so that another copy of the library in the process
// never takes it.
ATOM ControlAtom() {
  static ATOM atom = [] {
    char name[64];
    std::snprintf(name, sizeof name, "ControlOfs%.8lX%.8lX",
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(ModuleInstance()) & 0xFFFFFFFFu),
                  static_cast<unsigned long>(GetCurrentThreadId()));
    return GlobalAddAtomA(name);
  }();
  return atom;
}

thread_local TWinControl* creationControl = nullptr;
TControl* captureControl = nullptr;
TControl* mouseControl = nullptr;

HCURSOR CursorHandle(TCursor cursor) {
  return Screen ? Screen->GetCursors(cursor) : LoadCursorA(nullptr, IDC_ARROW);
}

void SetMouseControl(TControl* control) {
  if (control == mouseControl) return;
  TControl* old = mouseControl;
  mouseControl = control;
  if (old) old->Perform(CM_MOUSELEAVE);
  if (control && control == mouseControl) control->Perform(CM_MOUSEENTER);
}

bool IsWindowed(const TControl* c) { return dynamic_cast<const TWinControl*>(c) != nullptr; }

void MoveWindowOrg(HDC dc, int dx, int dy) {
  POINT p;
  GetWindowOrgEx(dc, &p);
  SetWindowOrgEx(dc, p.x - dx, p.y - dy, nullptr);
}

}  // namespace controls_detail

TShiftState KeysToShiftState(WORD keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s.Include(ssShift);
  if (keys & MK_CONTROL) s.Include(ssCtrl);
  if (keys & MK_LBUTTON) s.Include(ssLeft);
  if (keys & MK_RBUTTON) s.Include(ssRight);
  if (keys & MK_MBUTTON) s.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (keyData & 0x20000000) s.Include(ssAlt);
  return s;
}

TWinControl* FindControl(HWND window) {
  if (!window) return nullptr;
  DWORD pid = 0;
  if (GetWindowThreadProcessId(window, &pid) == 0 || pid != GetCurrentProcessId()) return nullptr;
  return static_cast<TWinControl*>(GetPropA(window, MAKEINTATOM(ControlAtom())));
}

TControl* FindDragTarget(TPoint screenPos, bool allowDisabled) {
  HWND w = WindowFromPoint(screenPos);
  TWinControl* wc = nullptr;
  while (w && !(wc = FindControl(w))) w = GetParent(w);
  if (!wc) return nullptr;
  if (TControl* c = wc->ControlAtPos(wc->ScreenToClient(screenPos), allowDisabled)) return c;
  return wc;
}

TControl* GetCaptureControl() {
  TControl* r = FindControl(GetCapture());
  if (r && captureControl && captureControl->GetParent() == r) r = captureControl;
  return r;
}

void SetCaptureControl(TControl* control) {
  ReleaseCapture();
  captureControl = nullptr;
  if (!control) return;
  if (auto* wc = dynamic_cast<TWinControl*>(control)) {
    SetCapture(wc->GetHandle());
    return;
  }
  if (!control->GetParent()) return;
  captureControl = control;
  SetCapture(control->GetParent()->GetHandle());
}

TCustomForm* GetParentForm(TControl* control) {
  while (control && control->GetParent()) control = control->GetParent();
  return dynamic_cast<TCustomForm*>(control);
}

bool IsKeyMsg(MSG& msg) {
  if (DragKeyMessage(msg)) return true;
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN && msg.message != WM_CHAR &&
      msg.message != WM_SYSCHAR && msg.message != WM_KEYUP)
    return false;
  // The focused window may be a foreign child (an edit of a combo box): its nearest
  // control ancestor answers for it.
  HWND w = msg.hwnd;
  while (w && !FindControl(w)) w = GetParent(w);
  if (!w) return false;
  return SendMessageA(w, CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
}

// ---------------------------------------------------------------------------- TControl

std::vector<TPropInfo> TControl::ControlProps(std::initializer_list<std::string_view> names) {
  using C = TControl;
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
  return SelectProps(all, names);
}

std::vector<TPropInfo> TControl::PublishedProps() {
  return ControlProps({"Left", "Top", "Width", "Height", "Cursor", "Hint"});
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  WindowProc = [this](TMessage& m) { WndProc(m); };
  FFont.reset(NewObject<TFont>());
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

TControl::~TControl() {
  if (Application) Application->ControlDestroyed(this);
  DragControlDestroyed(this);
  if (mouseControl == this) mouseControl = nullptr;
  if (captureControl == this) SetCaptureControl(nullptr);
  if (FParent) FParent->RemoveControl(this);
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  // Controls that do not take double clicks see a second press instead.
  if (!FControlStyle.Contains(csDoubleClicks) &&
      (m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK))
    m.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
  // The application's hints follow the mouse over every control.
  if ((m.Msg == WM_MOUSEMOVE || m.Msg == CM_MOUSELEAVE) && Application) Application->HintMouseMessage(this, m);
  Dispatch(m);
}

void TControl::DoMouseDown(TMessage& m, TMouseButton button, TShiftState shift) {
  if (button == mbLeft) {
    if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
    if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
    if (FDragMode == dmAutomatic && !shift.Contains(ssDouble)) BeginDrag(false);
  }
  if (!FControlStyle.Contains(csNoStdEvents))
    MouseDown(button, KeysToShiftState(WORD(m.WParam)) + shift, m.XPos(), m.YPos());
}

void TControl::DoMouseUp(TMessage& m, TMouseButton button) {
  if (button == mbLeft) {
    if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
    if (FControlState.Contains(csClicked)) {
      FControlState.Exclude(csClicked);
      TRect r = GetClientRect();
      POINT p{m.XPos(), m.YPos()};
      if (PtInRect(&r, p)) Click();
    }
  }
  if (!FControlStyle.Contains(csNoStdEvents))
    MouseUp(button, KeysToShiftState(WORD(m.WParam)), m.XPos(), m.YPos());
}

void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      DefaultHandler(m);
      bool dbl = m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK;
      TMouseButton b = (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) ? mbLeft
                       : (m.Msg == WM_RBUTTONDOWN || m.Msg == WM_RBUTTONDBLCLK) ? mbRight
                                                                                : mbMiddle;
      if (dbl && b == mbLeft) DblClick();
      DoMouseDown(m, b, dbl ? TShiftState{ssDouble} : TShiftState{});
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      DefaultHandler(m);
      DoMouseUp(m, m.Msg == WM_LBUTTONUP ? mbLeft : m.Msg == WM_RBUTTONUP ? mbRight : mbMiddle);
      return;
    case WM_MOUSEMOVE:
      DefaultHandler(m);
      if (!FControlStyle.Contains(csNoStdEvents))
        MouseMove(KeysToShiftState(WORD(m.WParam)), m.XPos(), m.YPos());
      return;
    case CM_ENABLEDCHANGED: CMEnabledChanged(m); return;
    case CM_VISIBLECHANGED: CMVisibleChanged(m); return;
    case CM_COLORCHANGED: CMColorChanged(m); return;
    case CM_FONTCHANGED: CMFontChanged(m); return;
    case CM_TEXTCHANGED: CMTextChanged(m); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(m); return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(m); return;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(m); return;
    case CM_MOUSEENTER: CMMouseEnter(m); return;
    case CM_MOUSELEAVE: CMMouseLeave(m); return;
    case CM_HITTEST: CMHitTest(m); return;
    case WM_CONTEXTMENU: WMContextMenu(m); return;
    case CM_DRAG: CMDrag(m); return;
    default: DefaultHandler(m);
  }
}

void TControl::DefaultHandler(TMessage& m) {
  // A windowless control keeps its text itself.
  switch (m.Msg) {
    case WM_GETTEXT:
      if (m.WParam > 0 && m.LParam) {
        size_t n = std::min<size_t>(FText.size(), m.WParam - 1);
        char* dest = reinterpret_cast<char*>(m.LParam);
        std::copy_n(FText.data(), n, dest);
        dest[n] = 0;
        m.Result = LRESULT(n);
      }
      break;
    case WM_GETTEXTLENGTH: m.Result = LRESULT(FText.size()); break;
    case WM_SETTEXT:
      FText = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
      m.Result = TRUE;
      break;
    default: break;
  }
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::WMContextMenu(TMessage& Message) {
  Message.Result = 0;
  if (!FPopupMenu || !FPopupMenu->GetAutoPopup()) return;
  TPoint p = Point(short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam)));
  if (p.x == -1 && p.y == -1) p = ClientToScreen(Point(0, 0));
  Message.Result = 1;
  FPopupMenu->SetPopupComponent(this);
  FPopupMenu->Popup(p.x, p.y);
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }
void TControl::CMVisibleChanged(TMessage&) {
  // A control that goes leaves its place to the parent's background.
  InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque));
}
void TControl::CMColorChanged(TMessage&) { Invalidate(); }
void TControl::CMFontChanged(TMessage&) { Invalidate(); }
void TControl::CMTextChanged(TMessage&) { Invalidate(); }

void TControl::CMParentColorChanged(TMessage& m) {
  if (!FParentColor) return;
  SetColor(m.WParam ? TColor(m.LParam) : (FParent ? FParent->GetColor() : FColor));
  FParentColor = true;
}

void TControl::CMParentFontChanged(TMessage& m) {
  if (!FParentFont) return;
  TFont* source = m.WParam ? reinterpret_cast<TFont*>(m.LParam) : (FParent ? FParent->GetFont() : nullptr);
  if (source) FFont->Assign(source);
  FParentFont = true;
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (FParentShowHint && FParent) {
    SetShowHint(FParent->GetShowHint());
    FParentShowHint = true;
  }
}

void TControl::CMMouseEnter(TMessage& m) {
  // The parents hear of it too, with the control in lParam.
  if (FParent) FParent->Perform(CM_MOUSEENTER, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::CMMouseLeave(TMessage& m) {
  if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  bool sized = width != FWidth || height != FHeight;
  InvalidateControl(GetVisible(), false);
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Invalidate();
  RequestAlign();
  if (sized) Resize();
}

TRect TControl::GetClientRect() { return Rect(0, 0, FWidth, FHeight); }

void TControl::SetClientSize(int width, int height) {
  TRect r = GetClientRect();
  SetBounds(FLeft, FTop, FWidth - r.right + width, FHeight - r.bottom + height);
}

TPoint TControl::GetClientOrigin() {
  if (!FParent) throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
  TPoint p = FParent->GetClientOrigin();
  return Point(p.x + FLeft, p.y + FTop);
}

TPoint TControl::ClientToScreen(TPoint p) {
  TPoint o = GetClientOrigin();
  return Point(p.x + o.x, p.y + o.y);
}

TPoint TControl::ScreenToClient(TPoint p) {
  TPoint o = GetClientOrigin();
  return Point(p.x - o.x, p.y - o.y);
}

void TControl::SetAlign(TAlign v) {
  if (v == FAlign) return;
  TAlign old = FAlign;
  FAlign = v;
  // A control turned from a top/bottom band into a left/right one keeps its thickness.
  auto horizontal = [](TAlign a) { return a == alTop || a == alBottom; };
  auto vertical = [](TAlign a) { return a == alLeft || a == alRight; };
  if (!GetComponentState().Contains(csLoading) &&
      ((horizontal(old) && vertical(v)) || (vertical(old) && horizontal(v))))
    SetBounds(FLeft, FTop, FHeight, FWidth);
  RequestAlign();
}

void TControl::RequestAlign() {
  if (FParent) FParent->AlignControl(this);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* parent) {
  if (auto* wc = dynamic_cast<TWinControl*>(parent)) SetParent(wc);
}

bool TControl::GetShowing() const { return FVisible && FParent && FParent->GetShowing(); }

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  VisibleChanging();
  FVisible = v;
  Perform(CM_VISIBLECHANGED, v);
  RequestAlign();
}

void TControl::SetParentFlag(bool& flag, bool value, UINT message) {
  if (ChangeValue(flag, value) && value && FParent && !GetComponentState().Contains(csReading)) Perform(message);
}

void TControl::SetEnabled(bool v) {
  if (ChangeValue(FEnabled, v)) Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor v) {
  if (!ChangeValue(FColor, v)) return;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool v) {
  SetParentFlag(FParentColor, v, CM_PARENTCOLORCHANGED);
}

void TControl::FontChanged() {
  FParentFont = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool v) {
  SetParentFlag(FParentFont, v, CM_PARENTFONTCHANGED);
}

std::string TControl::GetText() const { return FText; }

void TControl::SetText(const std::string& v) {
  if (v == GetText()) return;
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(v.c_str()));
  Perform(CM_TEXTCHANGED);
}

void TControl::SetShowHint(bool v) {
  if (!ChangeValue(FShowHint, v)) return;
  FParentShowHint = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
  SetParentFlag(FParentShowHint, v, CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetCursor(TCursor v) {
  if (!ChangeValue(FCursor, v)) return;
  Perform(CM_CURSORCHANGED);
  // Under the mouse the new cursor shows at once, not at the next move.
  POINT p;
  if (!GetCursorPos(&p) || FindDragTarget(p, true) != this) return;
  auto* window = IsWindowed(this) ? static_cast<TWinControl*>(this) : FParent;
  if (window && window->HandleAllocated())
    SendMessageA(window->GetHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window->GetHandle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void TControl::InvalidateControl(bool isVisible, bool isOpaque) {
  if (!isVisible || !FParent || !FParent->HandleAllocated()) return;
  TRect r = GetBoundsRect();
  // A see-through control makes the parent draw its background there again.
  InvalidateRect(FParent->GetHandle(), &r, !isOpaque);
}

void TControl::Invalidate() { InvalidateControl(GetVisible(), FControlStyle.Contains(csOpaque)); }

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  if (!FVisible || !FParent || !FParent->HandleAllocated()) return;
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
    if (auto* wc = dynamic_cast<TWinControl*>(this); wc && wc->HandleAllocated())
      SetWindowPos(wc->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return;
  }
  TWinControl* p = FParent;
  if (auto* wc = dynamic_cast<TWinControl*>(this)) {
    auto& list = p->FWinControls;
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

void TControl::SetMouseCapture(bool v) {
  if (GetMouseCapture() == v) return;
  SetCaptureControl(v ? this : nullptr);
}

std::string TControl::GetNamePath() { return GetName().empty() ? TComponent::GetNamePath() : GetName(); }

void TControl::Loaded() {
  TComponent::Loaded();
  // Inherited colours and fonts were not applied while the properties were read.
  if (FParent) {
    if (FParentColor) {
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
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

