#include <algorithm>

#include "CallbackGuard.h"
#include "Controls.h"
#include "ControlsInternal.h"
#include "Exceptions.h"
#include "Forms.h"
#include "Menus.h"

using namespace controls_detail;

IMPLEMENT_CLASS_PROPS(TWinControl, TControl)

// ------------------------------------------------------------------------- window proc

LRESULT CALLBACK ControlWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = FindControl(window);
  if (!control) {
    control = creationControl;
    if (!control) return DefWindowProcA(window, msg, wParam, lParam);
    creationControl = nullptr;
    control->AttachHandle(window);
  }
  TMessage m{msg, wParam, lParam, 0};
  GuardedCall([&] { control->WindowProc(m); }, control);
  if (msg == WM_DESTROY) FreeDeviceContextsOf(window);
  // The control may be gone now (CM_RELEASE frees it): only a window still mapped to
  // it proves it alive. A replaced WindowProc that swallowed the last message must not
  // leave the control holding a dead window.
  if (msg == WM_NCDESTROY && GetPropA(window, MAKEINTATOM(ControlAtom())) == control) control->DetachHandle();
  return m.Result;
}

void TWinControl::AttachHandle(HWND h) {
  FHandle = h;
  SetPropA(h, MAKEINTATOM(ControlAtom()), this);
}

void TWinControl::DetachHandle() {
  if (!FHandle) return;
  RemovePropA(FHandle, MAKEINTATOM(ControlAtom()));
  FHandle = nullptr;
  FControlID = 0;
  FTrackingLeave = false;
  if (mouseControl == this) mouseControl = nullptr;
}

// ------------------------------------------------------------------------- TWinControl

std::vector<TPropInfo> TWinControl::WinControlProps(std::initializer_list<std::string_view> names) {
  using C = TWinControl;
  static const std::vector<TPropInfo> all = {
      published::Int<C>("TabOrder", &C::GetTabOrder, &C::SetTabOrder),
      published::Bool<C>("TabStop", &C::GetTabStop, &C::SetTabStop),
      published::Bool<C>("Ctl3D", &C::GetCtl3D, &C::SetCtl3D),
      published::Bool<C>("ParentCtl3D", &C::GetParentCtl3D, &C::SetParentCtl3D),
      published::Event<C>("OnEnter", &C::OnEnter),
      published::Event<C>("OnExit", &C::OnExit),
      published::Event<C>("OnKeyDown", &C::OnKeyDown),
      published::Event<C>("OnKeyPress", &C::OnKeyPress),
      published::Event<C>("OnKeyUp", &C::OnKeyUp),
  };
  return SelectProps(all, names);
}

std::vector<TPropInfo> TWinControl::PublishedProps() { return {}; }

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

void TWinControl::BeforeDestruction() {
  Destroying();
  // The window goes while the object is whole, so every override and a replaced
  // WindowProc see its last messages; then partners hear of the removal.
  DestroyHandle();
  TControl::BeforeDestruction();
}

TWinControl::~TWinControl() {
  Destroying();
  if (FParent) FParent->RemoveControl(this);
  DestroyHandle();
  // Children still here go with their parent.
  while (!FControls.empty() || !FWinControls.empty()) {
    TControl* c = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FControls.back();
    RemoveControl(c);
    c->Free();
  }
}

HWND TWinControl::GetHandle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

void TWinControl::SetParentWindow(HWND w) {
  if (FParent || w == FParentWindow) return;
  if (FHandle) {
    FParentWindow = w;
    RecreateWnd();
  } else {
    FParentWindow = w;
  }
}

void TWinControl::CreateParams(TCreateParams& p) {
  p = TCreateParams{};
  p.Caption = FText;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FControlStyle.Contains(csAcceptsControls)) {
    p.Style |= WS_CLIPCHILDREN;
    p.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (!FEnabled) p.Style |= WS_DISABLED;
  if (FTabStop) p.Style |= WS_TABSTOP;
  p.X = FLeft;
  p.Y = FTop;
  p.Width = FWidth;
  p.Height = FHeight;
  p.WndParent = FParent ? FParent->GetHandle() : FParentWindow;
  p.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  p.WindowClass.lpfnWndProc = DefWindowProcA;
  p.WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  p.WindowClass.hInstance = ModuleInstance();
  p.WinClassName = ClassName();
}

void TWinControl::CreateSubClass(TCreateParams& p, const char* controlClassName) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, controlClassName, &wc) && !GetClassInfoA(ModuleInstance(), controlClassName, &wc))
    throw EOutOfResources(std::string("Window class ") + controlClassName + " not found");
  UINT keep = p.WindowClass.style & (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS);
  p.WindowClass = wc;
  p.WindowClass.style = (wc.style & ~(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_GLOBALCLASS)) | keep;
  p.WindowClass.hInstance = ModuleInstance();
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if ((p.Style & WS_CHILD) && !p.WndParent)
    throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
  if (FParent && FVisible) p.Style |= WS_VISIBLE;
  FDefWndProc = p.WindowClass.lpfnWndProc;
  WNDCLASSA existing{};
  bool registered = GetClassInfoA(p.WindowClass.hInstance, p.WinClassName.c_str(), &existing);
  if (!registered || existing.lpfnWndProc != ControlWindowProc) {
    if (registered) UnregisterClassA(p.WinClassName.c_str(), p.WindowClass.hInstance);
    WNDCLASSA wc = p.WindowClass;
    wc.lpfnWndProc = ControlWindowProc;
    wc.lpszClassName = p.WinClassName.c_str();
    if (!RegisterClassA(&wc)) throw EOutOfResources("Cannot register the window class " + p.WinClassName);
  }
  CreateWindowHandle(p);
  if (!FHandle) throw EOutOfResources("Error creating window of " + ClassName());
}

namespace {
// Clear of the standard command IDs (IDOK ...) that a dialog parent acts on.
constexpr UINT kFirstChildID = 0x100;

// The lowest child window ID that no window in parent has.
UINT FreeChildID(HWND parent) {
  std::vector<UINT> used;
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) used.push_back(UINT(GetDlgCtrlID(w)));
  std::sort(used.begin(), used.end());
  UINT id = kFirstChildID;
  for (UINT u : used)
    if (u == id) ++id;
    else if (u > id) break;
  return id;
}
}  // namespace

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
  // Notifications that name the child by its ID alone (WM_MEASUREITEM) find it by this
  // ID, also while its window is being made.
  FControlID = (p.Style & WS_CHILD) ? FreeChildID(p.WndParent) : 0;
  creationControl = this;
  HWND h = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y,
                           p.Width, p.Height, p.WndParent, reinterpret_cast<HMENU>(UINT_PTR(FControlID)),
                           p.WindowClass.hInstance, p.Param);
  creationControl = nullptr;
  if (!h) FControlID = 0;
  if (h && !FHandle) AttachHandle(h);
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  if (FParent) SetWindowPos(FHandle, WindowAbove(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Perform(WM_SETFONT, reinterpret_cast<WPARAM>(FFont->GetHandle()), 0);
  for (TWinControl* child : FWinControls) child->UpdateControlState();
}

HWND TWinControl::WindowAbove() const {
  // A window made again goes back to its place among its siblings: just below the
  // nearest one above it that has a window.
  auto& list = FParent->FWinControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end())
    for (++it; it != list.end(); ++it)
      if ((*it)->FHandle) return (*it)->FHandle;
  return HWND_TOP;
}

void TWinControl::DestroyWnd() {
  FText = GetText();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  FControlState.Include(csDestroyingHandle);
  HWND h = FHandle;
  if (!DestroyWindow(h)) DetachHandle();
  FControlState.Exclude(csDestroyingHandle);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  for (TWinControl* child : FWinControls) child->DestroyHandle();
  DestroyWnd();
}

void TWinControl::RecreateWnd() {
  if (FHandle) Perform(CM_RECREATEWND);
}

void TWinControl::CMRecreateWnd(TMessage&) {
  // The focus goes with the windows; it comes back to the control that had it.
  TWinControl* focused = nullptr;
  for (HWND w = GetFocus(); w && !focused; w = ::GetParent(w)) focused = FindControl(w);
  if (!ContainsControl(focused)) focused = nullptr;
  DestroyHandle();
  UpdateControlState();
  if (focused && focused->FHandle) ::SetFocus(focused->FHandle);
}

std::string TWinControl::GetText() const {
  if (!FHandle) return FText;
  int n = GetWindowTextLengthA(FHandle);
  std::string s(size_t(n) + 1, '\0');
  n = GetWindowTextA(FHandle, s.data(), n + 1);
  s.resize(size_t(std::max(n, 0)));
  return s;
}

void TWinControl::UpdateControlState() {
  if (FParent) {
    if (!FParent->HandleAllocated()) return;
    if (!FHandle) CreateHandle();
  } else if (!FParentWindow && !FHandle && (!FVisible || !InheritsFrom("TCustomForm"))) {
    return;  // a parentless control that is no form has nowhere to show
  } else if (!FHandle) {
    CreateHandle();
  }
  ApplyShowing();
}

void TWinControl::ApplyShowing() {
  if (!FHandle) return;
  bool shown = (GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != FVisible) Perform(CM_SHOWINGCHANGED);
}

void TWinControl::CMShowingChanged(TMessage&) {
  if (FHandle)
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (FVisible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

bool TWinControl::GetShowing() const { return FHandle && IsWindowVisible(FHandle); }

void TWinControl::CMVisibleChanged(TMessage& m) {
  if (!FVisible && FParent) RemoveFocus(false);
  UpdateControlState();
  (void)m;
}

void TWinControl::CMEnabledChanged(TMessage& m) {
  if (!FEnabled && FParent) RemoveFocus(false);
  if (FHandle) EnableWindow(FHandle, FEnabled);
  TControl::CMEnabledChanged(m);
}

HBRUSH TWinControl::BrushHandle() {
  if (!FBrush) FBrush.Reset(CheckGdi(CreateSolidBrush(ColorToRGB(FColor))));
  return FBrush.Get();
}

void TWinControl::CMColorChanged(TMessage& m) {
  FBrush.Reset();
  NotifyControls(CM_PARENTCOLORCHANGED);
  TControl::CMColorChanged(m);
}

void TWinControl::CMFontChanged(TMessage& m) {
  if (FHandle) Perform(WM_SETFONT, reinterpret_cast<WPARAM>(FFont->GetHandle()), 0);
  NotifyControls(CM_PARENTFONTCHANGED);
  TControl::CMFontChanged(m);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  bool sized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (FHandle && !IsIconic(FHandle))
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  RequestAlign();
  if (sized) {
    Realign();
    Resize();
  }
}

void TWinControl::UpdateBounds() {
  if (!FHandle || IsIconic(FHandle)) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  if (GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_CHILD) {
    HWND parent = ::GetParent(FHandle);
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  int w = r.right - r.left, h = r.bottom - r.top;
  if (r.left == FLeft && r.top == FTop && w == FWidth && h == FHeight) return;
  bool sized = w != FWidth || h != FHeight;
  FLeft = r.left;
  FTop = r.top;
  FWidth = w;
  FHeight = h;
  if (sized) {
    RequestAlign();
    Realign();
    Resize();
  }
}

TRect TWinControl::GetClientRect() {
  RECT r{0, 0, 0, 0};
  if (FHandle) {
    ::GetClientRect(FHandle, &r);
    return r;
  }
  // No window yet: what its frame would leave of the bounds. A child's parent window
  // must not be made for this.
  RECT frame{0, 0, 0, 0};
  if (!FParent || FParent->HandleAllocated()) {
    TCreateParams p;
    CreateParams(p);
    AdjustWindowRectEx(&frame, p.Style, FALSE, p.ExStyle);
  }
  return Rect(0, 0, std::max(0, FWidth - int(frame.right - frame.left)),
              std::max(0, FHeight - int(frame.bottom - frame.top)));
}

void TWinControl::SetClientSize(int width, int height) {
  TRect r = GetClientRect();
  SetBounds(FLeft, FTop, FWidth - r.right + width, FHeight - r.bottom + height);
}

TPoint TWinControl::GetClientOrigin() {
  POINT p{0, 0};
  ::ClientToScreen(GetHandle(), &p);
  return p;
}

TControl* TWinControl::GetControls(int index) const {
  int n = int(FControls.size());
  if (index < 0 || index >= GetControlCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return index < n ? FControls[size_t(index)] : FWinControls[size_t(index - n)];
}

bool TWinControl::ContainsControl(const TControl* control) const {
  while (control && control != this) control = control->GetParent();
  return control == this;
}

void TWinControl::InsertControl(TControl* c) {
  c->FParent = this;
  if (auto* wc = dynamic_cast<TWinControl*>(c)) {
    FWinControls.push_back(wc);
    FTabList.push_back(wc);
    if (FHandle) wc->UpdateControlState();
  } else {
    FControls.push_back(c);
  }
  if (!c->GetComponentState().Contains(csReading)) {
    c->Perform(CM_PARENTCOLORCHANGED);
    c->Perform(CM_PARENTFONTCHANGED);
    c->Perform(CM_PARENTSHOWHINTCHANGED);
  }
  if (c->FAlign != alNone) AlignControl(c);
  c->Invalidate();
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(c), TRUE);
}

void TWinControl::RemoveControl(TControl* c) {
  if (c->FParent != this) return;
  bool destroying = GetComponentState().Contains(csDestroying);
  if (!destroying) Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(c), FALSE);
  if (auto* wc = dynamic_cast<TWinControl*>(c)) {
    wc->RemoveFocus(true);
    wc->DestroyHandle();
    FWinControls.erase(std::remove(FWinControls.begin(), FWinControls.end(), wc), FWinControls.end());
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), wc), FTabList.end());
  } else {
    if (FHandle && !destroying) c->InvalidateControl(c->GetVisible(), false);
    FControls.erase(std::remove(FControls.begin(), FControls.end(), c), FControls.end());
  }
  if (captureControl == c) SetCaptureControl(nullptr);
  if (mouseControl == c) mouseControl = nullptr;
  c->FParent = nullptr;
  if (!destroying) Realign();
}

void TWinControl::RemoveFocus(bool removing) {
  if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, removing);
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) {
  auto hit = [&](TControl* c) {
    if (!c->GetVisible() || !(c->GetEnabled() || allowDisabled)) return false;
    TRect r = c->GetBoundsRect();
    if (!PtInRect(&r, p)) return false;
    return c->Perform(CM_HITTEST, 0, MAKELPARAM(p.x - c->GetLeft(), p.y - c->GetTop())) != 0;
  };
  if (allowWinControls)
    for (size_t i = FWinControls.size(); i-- > 0;)
      if (hit(FWinControls[i])) return FWinControls[i];
  for (size_t i = FControls.size(); i-- > 0;)
    if (hit(FControls[i])) return FControls[i];
  return nullptr;
}

void TWinControl::Broadcast(TMessage& m) {
  for (int i = 0; i < GetControlCount(); ++i) {
    GetControls(i)->WindowProc(m);
    if (m.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT msg) {
  TMessage m{msg, 0, 0, 0};
  for (int i = 0; i < GetControlCount(); ++i) GetControls(i)->WindowProc(m);
}

void TWinControl::EnableAlign() {
  if (--FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* control) {
  if (GetComponentState().Contains(csDestroying)) return;
  if (FAlignLevel != 0 || GetComponentState().Contains(csLoading)) {
    FControlState.Include(csAlignmentNeeded);
    return;
  }
  DisableAlign();
  TRect r = GetClientRect();
  AlignControls(control, r);
  FControlState.Exclude(csAlignmentNeeded);
  EnableAlign();
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  AdjustClientRect(rect);
  auto insertBefore = [](TControl* a, TControl* b, TAlign al) {
    switch (al) {
      case alTop: return a->GetTop() < b->GetTop();
      case alBottom: return a->GetTop() + a->GetHeight() >= b->GetTop() + b->GetHeight();
      case alLeft: return a->GetLeft() < b->GetLeft();
      case alRight: return a->GetLeft() + a->GetWidth() >= b->GetLeft() + b->GetWidth();
      default: return false;
    }
  };
  for (TAlign al : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    // The control that asked keeps its place ahead of its fellows.
    if (control && control->GetAlign() == al && control->GetVisible() && control->GetParent() == this)
      list.push_back(control);
    for (int i = 0; i < GetControlCount(); ++i) {
      TControl* c = GetControls(i);
      if (c == control || c->GetAlign() != al || !c->GetVisible()) continue;
      size_t j = 0;
      while (j < list.size() && !insertBefore(c, list[j], al)) ++j;
      list.insert(list.begin() + long(j), c);
    }
    for (TControl* c : list) {
      int l = rect.left, t = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
      switch (al) {
        case alTop: h = c->GetHeight(); rect.top += h; break;
        case alBottom: h = c->GetHeight(); rect.bottom -= h; t = rect.bottom; break;
        case alLeft: w = c->GetWidth(); rect.left += w; break;
        case alRight: w = c->GetWidth(); rect.right -= w; l = rect.right; break;
        default: break;
      }
      c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
      // A control that would not take the size it was given keeps the rest honest.
      if (c->GetHeight() != h) {
        if (al == alTop) rect.top -= h - c->GetHeight();
        else if (al == alBottom) rect.bottom += h - c->GetHeight();
      }
      if (c->GetWidth() != w) {
        if (al == alLeft) rect.left -= w - c->GetWidth();
        else if (al == alRight) rect.right += w - c->GetWidth();
      }
    }
  }
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Tab orders read from a description take effect together, in their order.
  std::stable_sort(FTabList.begin(), FTabList.end(), [](TWinControl* a, TWinControl* b) {
    int ka = a->FPendingTabOrder < 0 ? INT32_MAX : a->FPendingTabOrder;
    int kb = b->FPendingTabOrder < 0 ? INT32_MAX : b->FPendingTabOrder;
    return ka < kb;
  });
  for (TWinControl* c : FTabList) c->FPendingTabOrder = -1;
  NotifyControls(CM_PARENTCOLORCHANGED);
  NotifyControls(CM_PARENTFONTCHANGED);
  NotifyControls(CM_PARENTSHOWHINTCHANGED);
  Realign();
}

int TWinControl::GetTabOrder() const {
  if (!FParent) return FPendingTabOrder;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int v) {
  if (GetComponentState().Contains(csReading) || !FParent) {
    FPendingTabOrder = v;
    return;
  }
  UpdateTabOrder(v);
}

void TWinControl::UpdateTabOrder(int order) {
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  order = std::clamp(order, 0, int(list.size()));
  list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool v) {
  if (!ChangeValue(FTabStop, v)) return;
  if (FHandle) {
    LONG_PTR style = GetWindowLongPtrA(FHandle, GWL_STYLE);
    SetWindowLongPtrA(FHandle, GWL_STYLE, v ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED);
}

void TWinControl::SetCtl3D(bool v) {
  if (!ChangeValue(FCtl3D, v)) return;
  FParentCtl3D = false;
  Perform(CM_CTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool v) {
  SetParentFlag(FParentCtl3D, v, CM_PARENTCTL3DCHANGED);
}

bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form || !form->GetVisible() || !form->GetEnabled()) return false;
  for (TControl* c = this; c && c != form; c = c->GetParent())
    if (!c->GetVisible() || !c->GetEnabled()) return false;
  return true;
}

bool TWinControl::Focused() { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this) {
    form->FocusControl(this);
    return;
  }
  if (!FVisible || !FEnabled) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  ::SetFocus(GetHandle());
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  for (TWinControl* c : FTabList) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = int(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  int start = it == list.end() ? (goForward ? n - 1 : 0) : int(it - list.begin());
  int i = start;
  for (int k = 0; k < n; ++k) {
    i = goForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[size_t(i)];
    if (c == current) break;
    if ((!checkTabStop || c->GetTabStop()) && (!checkParent || c->GetParent() == this) && c->CanFocus())
      return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) next->SetFocus();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

bool TWinControl::DoKeyEvent(TMessage& m, bool (TWinControl::*preview)(TMessage&),
                             void (TWinControl::*event)(WORD&, TShiftState)) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview() && (static_cast<TWinControl*>(form)->*preview)(m)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  WORD key = WORD(m.WParam);
  (this->*event)(key, KeyDataToShiftState(m.LParam));
  if (key == 0) return true;
  m.WParam = key;
  return false;
}

bool TWinControl::DoKeyDown(TMessage& m) { return DoKeyEvent(m, &TWinControl::DoKeyDown, &TWinControl::KeyDown); }

bool TWinControl::DoKeyUp(TMessage& m) { return DoKeyEvent(m, &TWinControl::DoKeyUp, &TWinControl::KeyUp); }

bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview() && static_cast<TWinControl*>(form)->DoKeyPress(m)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  char key = char(m.WParam);
  KeyPress(key);
  if (key == 0) return true;
  m.WParam = WPARAM(static_cast<unsigned char>(key));
  return false;
}

bool TWinControl::ReflectToChild(HWND child, TMessage& m) {
  TWinControl* c = FindControl(child);
  if (!c || c == this) return false;
  m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
  return true;
}

bool TWinControl::ReflectToChild(UINT id, TMessage& m) {
  auto it = std::find_if(FWinControls.begin(), FWinControls.end(),
                         [id](TWinControl* c) { return id != 0 && c->FControlID == id; });
  if (it == FWinControls.end()) return false;
  m.Result = (*it)->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
  return true;
}

void TWinControl::TrackMouse(TMessage& m) {
  POINT p{m.XPos(), m.YPos()};
  TRect r = GetClientRect();
  TControl* now = nullptr;
  if (PtInRect(&r, p)) {
    now = ControlAtPos(p, true);
    if (!now) now = this;
  }
  SetMouseControl(now);
  if (now && !FTrackingLeave) {
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, FHandle, 0};
    FTrackingLeave = TrackMouseEvent(&t) != FALSE;
  }
}

bool TWinControl::IsMenuKey(const TMessage& Message) {
  TCustomForm* form = GetParentForm(this);
  // A form that a modal window has disabled takes no shortcuts.
  if (form && form->HandleAllocated() && !IsWindowEnabled(form->GetHandle())) return false;
  for (TControl* c = this; c; c = c->GetParent())
    if (c->GetPopupMenu() && c->GetPopupMenu()->IsShortCut(Message)) return true;
  return form && form->IsShortCut(Message);
}

void TWinControl::WMContextMenu(TMessage& Message) {
  Message.Result = 0;
  const TPoint p = Point(short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam)));
  // The keyboard's menu (-1, -1) is the focused window's: no graphic control has the
  // focus.
  if (!(p.x == -1 && p.y == -1) && FHandle)
    if (TControl* child = ControlAtPos(ScreenToClient(p), false)) {
      Message.Result = child->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam);
      if (Message.Result) return;
    }
  TControl::WMContextMenu(Message);
}

bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TControl* target;
  if (GetCapture() == FHandle)
    target = (captureControl && captureControl->GetParent() == this) ? captureControl : nullptr;
  else
    target = ControlAtPos(Point(m.XPos(), m.YPos()), false);
  if (!target) return false;
  POINT p{m.XPos() - target->GetLeft(), m.YPos() - target->GetTop()};
  m.Result = target->Perform(m.Msg, m.WParam, MAKELPARAM(p.x, p.y));
  // The system makes the context menu's message from the window's right button
  // release; WMContextMenu finds the graphic control again.
  if (m.Msg == WM_RBUTTONUP && FHandle) {
    TMessage release{m.Msg, m.WParam, m.LParam, 0};
    DefaultHandler(release);
  }
  return true;
}

void TWinControl::WndProc(TMessage& m) {
  if (m.Msg >= WM_MOUSEMOVE && m.Msg <= WM_MBUTTONDBLCLK) {
    if (DragMouseMessage(m)) return;
    if (m.Msg == WM_MOUSEMOVE && FHandle) TrackMouse(m);
    if (IsControlMouseMsg(m)) return;
  }
  TControl::WndProc(m);
}

void TWinControl::PaintWindow(HDC dc) {
  // A system control draws itself; our own windows have only their background.
  if (FDefWndProc && FDefWndProc != DefWindowProcA) {
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
    DefaultHandler(m);
  }
}

int TWinControl::ExcludeOpaqueChildren(HDC dc) {
  int clip = SIMPLEREGION;
  for (TControl* c : FControls)
    if (c->GetVisible() && c->GetControlStyle().Contains(csOpaque)) {
      clip = ExcludeClipRect(dc, c->GetLeft(), c->GetTop(), c->GetLeft() + c->GetWidth(), c->GetTop() + c->GetHeight());
      if (clip == NULLREGION) break;
    }
  return clip;
}

void TWinControl::PaintHandler(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  PAINTSTRUCT ps{};
  if (!dc) dc = BeginPaint(FHandle, &ps);
  int saved = SaveDC(dc);
  // Opaque graphic children cover their part: the window does not paint under them.
  if (ExcludeOpaqueChildren(dc) != NULLREGION) PaintWindow(dc);
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
  if (!m.WParam) EndPaint(FHandle, &ps);
}

namespace {
// Marks a control as painted into a copy (PaintTo) for one painting; a mark it already
// had stays.
class TPaintCopyScope {
 public:
  TPaintCopyScope(TControl* control, bool copy)
      : FControl(copy && !control->GetControlState().Contains(csPaintCopy) ? control : nullptr) {
    if (FControl) FControl->SetControlState(FControl->GetControlState().Include(csPaintCopy));
  }
  ~TPaintCopyScope() {
    if (FControl) FControl->SetControlState(FControl->GetControlState().Exclude(csPaintCopy));
  }
  TPaintCopyScope(const TPaintCopyScope&) = delete;
  TPaintCopyScope& operator=(const TPaintCopyScope&) = delete;

 private:
  TControl* FControl;
};
}  // namespace

void TWinControl::PaintControls(HDC dc, TControl* first) {
  const bool copy = FControlState.Contains(csPaintCopy);
  size_t i = 0;
  if (first) {
    auto it = std::find(FControls.begin(), FControls.end(), first);
    i = it == FControls.end() ? 0 : size_t(it - FControls.begin());
  }
  for (; i < FControls.size(); ++i) {
    TControl* c = FControls[i];
    if (!c->GetVisible()) continue;
    RECT r = c->GetBoundsRect();
    if (!RectVisible(dc, &r)) continue;
    int saved = SaveDC(dc);
    MoveWindowOrg(dc, c->GetLeft(), c->GetTop());
    IntersectClipRect(dc, 0, 0, c->GetWidth(), c->GetHeight());
    {
      TPaintCopyScope scope(c, copy);
      c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    }
    RestoreDC(dc, saved);
  }
}

namespace {
// The window's border edges as the system draws them, from the outside in, within r (the
// window). A caption, a menu and scroll bars are not drawn.
void PaintBorders(HDC dc, HWND window, RECT r) {
  LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE), ex = GetWindowLongPtrA(window, GWL_EXSTYLE);
  if ((ex & (WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME)) == WS_EX_STATICEDGE)
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if ((style & WS_CAPTION) == WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (ex & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
}
}  // namespace

void TWinControl::PaintTo(HDC dc, int x, int y) {
  HandleNeeded();
  RECT window;
  GetWindowRect(FHandle, &window);
  POINT client{0, 0};
  ::ClientToScreen(FHandle, &client);
  int saved = SaveDC(dc);
  MoveWindowOrg(dc, x, y);
  RECT frame{0, 0, window.right - window.left, window.bottom - window.top};
  IntersectClipRect(dc, frame.left, frame.top, frame.right, frame.bottom);
  PaintBorders(dc, FHandle, frame);
  PaintClientTo(dc, client.x - window.left, client.y - window.top);
  RestoreDC(dc, saved);
}

void TWinControl::PaintClientTo(HDC dc, int x, int y) {
  HandleNeeded();
  TPaintCopyScope scope(this, true);
  int saved = SaveDC(dc);
  MoveWindowOrg(dc, x, y);
  TRect cr = GetClientRect();
  IntersectClipRect(dc, 0, 0, cr.right, cr.bottom);
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  for (TWinControl* c : FWinControls)
    if (c->GetVisible()) c->PaintTo(dc, c->GetLeft(), c->GetTop());
  RestoreDC(dc, saved);
}

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      if (m.WParam || FControlState.Contains(csCustomPaint) || !FControls.empty() ||
          FDefWndProc == DefWindowProcA)
        PaintHandler(m);
      else
        DefaultHandler(m);
      return;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      int saved = SaveDC(dc);
      ExcludeOpaqueChildren(dc);
      RECT r = GetClientRect();
      FillRect(dc, &r, BrushHandle());
      RestoreDC(dc, saved);
      m.Result = 1;
      return;
    }
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM:
      if (m.LParam && ReflectToChild(reinterpret_cast<HWND>(m.LParam), m)) return;
      break;
    case WM_NOTIFY:
      if (ReflectToChild(reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom, m)) return;
      break;
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
      if (d->CtlType != ODT_MENU && ReflectToChild(d->hwndItem, m)) return;
      break;
    }
    case WM_MEASUREITEM: {
      auto* d = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
      if (d->CtlType != ODT_MENU && ReflectToChild(UINT(d->CtlID), m)) return;
      break;
    }
    case WM_COMPAREITEM:
      if (ReflectToChild(reinterpret_cast<COMPAREITEMSTRUCT*>(m.LParam)->hwndItem, m)) return;
      break;
    case WM_DELETEITEM:
      if (ReflectToChild(reinterpret_cast<DELETEITEMSTRUCT*>(m.LParam)->hwndItem, m)) return;
      break;
    case WM_SETFOCUS:
      if (TCustomForm* form = GetParentForm(this); form && !form->SetFocusedControl(this)) return;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (DoKeyDown(m)) return;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (DoKeyUp(m)) return;
      break;
    case WM_CHAR:
      if (DoKeyPress(m)) return;
      break;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: {
      m.Result = 1;
      // Menu shortcuts come before the control's own keys and the dialog keys.
      if (IsMenuKey(m)) return;
      UINT mask = 0;
      switch (m.WParam) {
        case VK_TAB: mask = DLGC_WANTTAB; break;
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
        case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
        default: break;
      }
      TCustomForm* form = GetParentForm(this);
      if (mask && form && Perform(CM_WANTSPECIALKEY, m.WParam) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0 &&
          form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0)
        return;
      m.Result = 0;
      return;
    }
    case CN_CHAR:
    case CN_SYSCHAR: {
      m.Result = 1;
      TCustomForm* form = GetParentForm(this);
      if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0 && form &&
          form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0)
        return;
      m.Result = 0;
      return;
    }
    case WM_SIZE:
    case WM_MOVE:
      DefaultHandler(m);
      UpdateBounds();
      return;
    case WM_SETCURSOR:
      if (LOWORD(m.LParam) == HTCLIENT && reinterpret_cast<HWND>(m.WParam) == FHandle) {
        POINT p;
        GetCursorPos(&p);
        TControl* c = ControlAtPos(ScreenToClient(p), false);
        TCursor cursor = Screen ? Screen->GetCursor() : crDefault;
        if (cursor == crDefault && c) cursor = c->GetCursor();
        if (cursor == crDefault) cursor = FCursor;
        if (cursor != crDefault) {
          ::SetCursor(CursorHandle(cursor));
          m.Result = TRUE;
          return;
        }
      }
      break;
    case WM_MOUSELEAVE:
      FTrackingLeave = false;
      if (mouseControl && (mouseControl == this || (mouseControl->GetParent() == this && !IsWindowed(mouseControl))))
        SetMouseControl(nullptr);
      break;
    case WM_CAPTURECHANGED:
      if (captureControl && captureControl->GetParent() == this) captureControl = nullptr;
      DragCaptureLost(FHandle);
      break;
    case WM_NCDESTROY:
      DefaultHandler(m);
      DetachHandle();
      return;
    case WM_CONTEXTMENU:
      WMContextMenu(m);
      if (!m.Result) DefaultHandler(m);
      return;
    case CN_CTLCOLORMSGBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORDLG:
    case CN_CTLCOLORSCROLLBAR:
    case CN_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      SetTextColor(dc, ColorToRGB(FFont->GetColor()));
      SetBkColor(dc, ColorToRGB(FColor));
      m.Result = reinterpret_cast<LRESULT>(BrushHandle());
      return;
    }
    case CM_CTL3DCHANGED:
      RecreateWnd();
      NotifyControls(CM_PARENTCTL3DCHANGED);
      return;
    case CM_PARENTCTL3DCHANGED:
      if (FParentCtl3D && FParent) {
        SetCtl3D(FParent->GetCtl3D());
        FParentCtl3D = true;
      }
      return;
    case CM_SHOWHINTCHANGED: NotifyControls(CM_PARENTSHOWHINTCHANGED); return;
    case CM_ENTER: CMEnter(m); return;
    case CM_EXIT: CMExit(m); return;
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case CM_DIALOGCHAR: CMDialogChar(m); return;
    case CM_FOCUSCHANGED: CMFocusChanged(m); return;
    case CM_RECREATEWND: CMRecreateWnd(m); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(m); return;
    case CM_SYSCOLORCHANGE:
    case CM_WININICHANGE:
    case CM_FONTCHANGE:
      FBrush.Reset();
      NotifyControls(m.Msg);
      return;
    default:
      TControl::Dispatch(m);
      return;
  }
  DefaultHandler(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (!FHandle) {
    TControl::DefaultHandler(m);
    return;
  }
  WNDPROC proc = FDefWndProc ? FDefWndProc : DefWindowProcA;
  m.Result = CallWindowProcA(proc, FHandle, m.Msg, m.WParam, m.LParam);
}

