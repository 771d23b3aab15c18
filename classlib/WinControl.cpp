/*
 * Ties a control object to a native window: makes, remakes and destroys the window, routes its
 * messages and keeps children in step with it. ControlWindowProc receives a message and hands it
 * to the control; WndProc takes out mouse input meant for graphic children, and Dispatch handles
 * the message, reflects it to the child it concerns, or leaves it to DefaultHandler and the window
 * procedure saved in FDefWndProc. Children live in two lists, FControls for those without a window
 * and FWinControls for those with one, both from bottom to top, while FTabList holds the tab
 * order. A parent's window must exist before a child's, so creation runs downwards through
 * UpdateControlState. Bounds, text and visibility are kept in fields, which lets a window be
 * destroyed and made again from them.
 */
#include <algorithm>
#include <utility>

#include "CallbackGuard.h"
#include "Controls.h"
#include "ControlsInternal.h"
#include "Exceptions.h"
#include "Forms.h"
#include "Menus.h"

using namespace controls_detail;

IMPLEMENT_CLASS_PROPS(TWinControl, TControl)

// ------------------------------------------------------------------------- window proc

LRESULT CALLBACK ControlWindowProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* control = FindControl(Window);
  // CreateWindowExA sends messages before it returns, when no property names the control yet. The
  // first of them takes the control from creationControl and clears it, so that a window made
  // while handling that message is not attached to the same control.
  if (!control) {
    control = creationControl;
    if (!control) return DefWindowProcA(Window, Msg, WParam, LParam);
    creationControl = nullptr;
    control->AttachHandle(Window);
  }
  // Result starts at 0, which is what Windows gets when no handler sets it.
  TMessage m{Msg, WParam, LParam, 0};
  GuardedCall([&] { control->WindowProc(m); }, control);
  if (Msg == WM_DESTROY) FreeDeviceContextsOf(Window);
  // The control may be gone now (CM_RELEASE frees it): only a window still mapped to
  // it proves it alive. A replaced WindowProc that swallowed the last message must not
  // leave the control holding a dead window.
  if (Msg == WM_NCDESTROY && GetPropA(Window, MAKEINTATOM(ControlAtom())) == control) control->DetachHandle();
  return m.Result;
}

// Links both ways: the field leads from control to window, the property from window to control.
// DetachHandle undoes both.
void TWinControl::AttachHandle(HWND H) {
  FHandle = H;
  SetPropA(H, MAKEINTATOM(ControlAtom()), this);
}

// Forgets the window and the state that belongs to it alone. With FTrackingLeave cleared,
// TrackMouse asks for WM_MOUSELEAVE again on the next window. A second call finds no handle and
// does nothing.
void TWinControl::DetachHandle() {
  if (!FHandle) return;
  RemovePropA(FHandle, MAKEINTATOM(ControlAtom()));
  FHandle = nullptr;
  FControlID = 0;
  FTrackingLeave = false;
  if (mouseControl == this) mouseControl = nullptr;
}

// ------------------------------------------------------------------------- TWinControl

std::vector<TPropInfo> TWinControl::WinControlProps(std::initializer_list<std::string_view> Names) {
  using C = TWinControl;
  // Built on the first call and kept; later calls only select from it by name.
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
  return SelectProps(all, Names);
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
  // The parent lets go first: RemoveControl moves the focus away, destroys the window and takes
  // this control out of the parent's lists while the object can still answer. The DestroyHandle
  // that follows then has work only if a window is left, as with a control that has no parent.
  if (FParent) FParent->RemoveControl(this);
  DestroyHandle();
  // Children still here go with their parent.
  while (!FControls.empty() || !FWinControls.empty()) {
    // Windowed children go first, each list from its back. RemoveControl takes the child off its
    // list and clears its FParent before Free, so the loop gets shorter each time and the child's
    // destructor has no parent left to call.
    TControl* c = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FControls.back();
    RemoveControl(c);
    c->Free();
  }
}

// Creates the window if there is none, along with missing windows of its ancestors. Code that only
// wants to look must test FHandle instead.
HWND TWinControl::GetHandle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  // The parent's window comes first because CreateParams needs its handle. Making it may already
  // make this one, through UpdateControlState in the parent's CreateHandle; the call below then
  // returns at once.
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

// Applies only to a control without a parent control. The field is set before RecreateWnd because
// CreateParams reads the new parent window from it.
void TWinControl::SetParentWindow(HWND W) {
  if (FParent || W == FParentWindow) return;
  if (FHandle) {
    FParentWindow = W;
    RecreateWnd();
  } else {
    FParentWindow = W;
  }
}

void TWinControl::CreateParams(TCreateParams& P) {
  P = TCreateParams{};
  P.Caption = FText;
  P.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FControlStyle.Contains(csAcceptsControls)) {
    // WS_CLIPCHILDREN keeps this window's painting off its child windows; WS_EX_CONTROLPARENT lets
    // dialog navigation step into them.
    P.Style |= WS_CLIPCHILDREN;
    P.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (!FEnabled) P.Style |= WS_DISABLED;
  if (FTabStop) P.Style |= WS_TABSTOP;
  P.X = FLeft;
  P.Y = FTop;
  P.Width = FWidth;
  P.Height = FHeight;
  // GetHandle creates the parent's window if it is missing, so calling CreateParams can have that
  // side effect. GetClientRect takes care to avoid it.
  P.WndParent = FParent ? FParent->GetHandle() : FParentWindow;
  P.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // Names the procedure that unhandled messages end in, not the one that gets registered:
  // CreateWnd saves it in FDefWndProc and registers ControlWindowProc in its place.
  P.WindowClass.lpfnWndProc = DefWindowProcA;
  P.WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  P.WindowClass.hInstance = ModuleInstance();
  P.WinClassName = ClassName();
}

// Bases the window on an existing class, such as a system control, whose procedure then becomes
// FDefWndProc. System classes are looked up before those of this module. Call it after the
// inherited CreateParams has filled P, since some of P's class style is kept.
void TWinControl::CreateSubClass(TCreateParams& P, const char* ControlClassName) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, ControlClassName, &wc) && !GetClassInfoA(ModuleInstance(), ControlClassName, &wc))
    throw EOutOfResources(std::string("Window class ") + ControlClassName + " not found");
  // The redraw and double-click bits come from P, all others from the base class except
  // CS_GLOBALCLASS. If P has only CS_DBLCLKS and the base class has CS_HREDRAW and CS_PARENTDC,
  // the result is CS_DBLCLKS and CS_PARENTDC.
  UINT keep = P.WindowClass.style & (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS);
  P.WindowClass = wc;
  P.WindowClass.style = (wc.style & ~(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_GLOBALCLASS)) | keep;
  P.WindowClass.hInstance = ModuleInstance();
}

// Registers the window class if need be and makes the window. Throws when a child style has no
// parent window, when the class cannot be registered and when no window results, so a normal
// return means FHandle is set.
void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if ((p.Style & WS_CHILD) && !p.WndParent)
    throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
  // Only a child of a parent control is born visible. A parentless window is shown afterwards by
  // ApplyShowing.
  if (FParent && FVisible) p.Style |= WS_VISIBLE;
  // DefaultHandler calls this procedure. It is taken from the class description before the
  // registered copy gets ControlWindowProc; saving that one instead would send unhandled messages
  // round in a circle.
  FDefWndProc = p.WindowClass.lpfnWndProc;
  WNDCLASSA existing{};
  bool registered = GetClassInfoA(p.WindowClass.hInstance, p.WinClassName.c_str(), &existing);
  // A class of this name with another procedure would bypass the control, so it is replaced.
  // Windows refuses to unregister a class that still has windows; registering then fails too, and
  // the exception below reports it.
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
UINT FreeChildID(HWND Parent) {
  std::vector<UINT> used;
  for (HWND w = GetWindow(Parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) used.push_back(UINT(GetDlgCtrlID(w)));
  // Sorted, the first gap shows up in one pass. With IDs 5, 0x100, 0x101 and 0x103, 5 matches
  // neither test, id climbs to 0x102, and 0x103 ends the loop with 0x102 as the answer. Without
  // children the result is kFirstChildID.
  std::sort(used.begin(), used.end());
  UINT id = kFirstChildID;
  for (UINT u : used)
    if (u == id) ++id;
    else if (u > id) break;
  return id;
}
}  // namespace

void TWinControl::CreateWindowHandle(const TCreateParams& P) {
  // Notifications that name the child by its ID alone (WM_MEASUREITEM) find it by this
  // ID, also while its window is being made.
  FControlID = (P.Style & WS_CHILD) ? FreeChildID(P.WndParent) : 0;
  // ControlWindowProc picks this up at the first message. It is set right before the call and
  // cleared right after, in case no message took it.
  creationControl = this;
  HWND h = CreateWindowExA(P.ExStyle, P.WinClassName.c_str(), P.Caption.c_str(), P.Style, P.X, P.Y,
                           P.Width, P.Height, P.WndParent, reinterpret_cast<HMENU>(UINT_PTR(FControlID)),
                           P.WindowClass.hInstance, P.Param);
  creationControl = nullptr;
  // Without a window the ID is free again and must not match a notification in ReflectToChild.
  if (!h) FControlID = 0;
  // Usually the first message has attached the window already; this attaches it when none did.
  if (h && !FHandle) AttachHandle(h);
}

// Makes the window, puts it in its place among its siblings, gives it the font and then lets the
// children make theirs. The children come last because UpdateControlState does nothing for a child
// whose parent has no window.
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
  // FWinControls runs from bottom to top, so siblings above come later in the list. With A, B and
  // C in that order and B being made, C's window is returned if it exists, which puts B just below
  // it; otherwise B goes to the top. Needs FParent.
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end())
    for (++it; it != list.end(); ++it)
      if ((*it)->FHandle) return (*it)->FHandle;
  return HWND_TOP;
}

void TWinControl::DestroyWnd() {
  // Read while the window still exists: it holds the current text. CreateParams passes FText on as
  // the caption of the next window.
  FText = GetText();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  FControlState.Include(csDestroyingHandle);
  HWND h = FHandle;
  // When DestroyWindow succeeds, WM_NCDESTROY has detached the control by the time it returns.
  // When it fails no such message comes, so the link is cut here.
  if (!DestroyWindow(h)) DetachHandle();
  FControlState.Exclude(csDestroyingHandle);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Destroying this window would take the child windows along without their DestroyWnd, and their
  // text would be lost. Going through the children first lets each one save it.
  for (TWinControl* child : FWinControls) child->DestroyHandle();
  DestroyWnd();
}

// Without a window there is nothing to do: the changed settings are read when one is made.
void TWinControl::RecreateWnd() {
  if (FHandle) Perform(CM_RECREATEWND);
}

void TWinControl::CMRecreateWnd(TMessage&) {
  // The focus goes with the windows; it comes back to the control that had it.
  TWinControl* focused = nullptr;
  // The focused window may be an inner part with no control of its own, such as the edit field of
  // a combo box, so the search climbs to the nearest window that has one.
  for (HWND w = GetFocus(); w && !focused; w = ::GetParent(w)) focused = FindControl(w);
  // A focus outside this control and its descendants is left alone. With no focused control at
  // all, ContainsControl gets null and answers false.
  if (!ContainsControl(focused)) focused = nullptr;
  DestroyHandle();
  // Makes the window again and, through CreateHandle, those of the children. It may make none, for
  // instance when the parent has no window, hence the handle test before the focus is given back.
  UpdateControlState();
  if (focused && focused->FHandle) ::SetFocus(focused->FHandle);
}

std::string TWinControl::GetText() const {
  if (!FHandle) return FText;
  int n = GetWindowTextLengthA(FHandle);
  // One byte more than the length, for the terminator that GetWindowTextA writes. For "abc" the
  // buffer has 4 bytes and is cut to 3. The second call gives the real count, which can be less
  // than the length reported first.
  std::string s(size_t(n) + 1, '\0');
  n = GetWindowTextA(FHandle, s.data(), n + 1);
  s.resize(size_t(std::max(n, 0)));
  return s;
}

// Makes the window if it is due and matches its visibility to FVisible. A child waits until its
// parent has a window, then gets one even while hidden. A control without a parent gets one if it
// has a foreign parent window or is a visible form.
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
  // Looks at the window's own style bit. IsWindowVisible would also say no when only an ancestor
  // is hidden, and CM_SHOWINGCHANGED would be sent for nothing.
  bool shown = (GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != FVisible) Perform(CM_SHOWINGCHANGED);
}

void TWinControl::CMShowingChanged(TMessage&) {
  if (FHandle)
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (FVisible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// Unlike FVisible, true only if the windows above this one are visible too.
bool TWinControl::GetShowing() const { return FHandle && IsWindowVisible(FHandle); }

void TWinControl::CMVisibleChanged(TMessage& M) {
  // The form hears of it before the window is hidden, while the control is still in place.
  // CMEnabledChanged keeps the same order.
  if (!FVisible && FParent) RemoveFocus(false);
  UpdateControlState();
  (void)M;
}

void TWinControl::CMEnabledChanged(TMessage& M) {
  if (!FEnabled && FParent) RemoveFocus(false);
  if (FHandle) EnableWindow(FHandle, FEnabled);
  TControl::CMEnabledChanged(M);
}

// Made on first use from FColor and kept until the colour or the system colours change. FBrush
// owns the handle: callers must not delete it or hold on to it across such a change.
HBRUSH TWinControl::BrushHandle() {
  if (!FBrush) FBrush.Reset(CheckGdi(CreateSolidBrush(ColorToRGB(FColor))));
  return FBrush.Get();
}

void TWinControl::CMColorChanged(TMessage& M) {
  FBrush.Reset();
  NotifyControls(CM_PARENTCOLORCHANGED);
  TControl::CMColorChanged(M);
}

void TWinControl::CMFontChanged(TMessage& M) {
  if (FHandle) Perform(WM_SETFONT, reinterpret_cast<WPARAM>(FFont->GetHandle()), 0);
  NotifyControls(CM_PARENTFONTCHANGED);
  TControl::CMFontChanged(M);
}

// Moves the control from the program's side; UpdateBounds takes over changes from the window's
// side. Equal bounds return early, which also stops alignment from going round.
void TWinControl::SetBounds(int Left, int Top, int Width, int Height) {
  if (Left == FLeft && Top == FTop && Width == FWidth && Height == FHeight) return;
  bool sized = Width != FWidth || Height != FHeight;
  // The fields are set before SetWindowPos, so the WM_SIZE and WM_MOVE it causes find them equal
  // in UpdateBounds and start no second alignment. If the window settles on another size,
  // UpdateBounds corrects them.
  FLeft = Left;
  FTop = Top;
  FWidth = Width;
  FHeight = Height;
  // A minimized window is not moved; only the fields take the new bounds.
  if (FHandle && !IsIconic(FHandle))
    SetWindowPos(FHandle, nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
  RequestAlign();
  if (sized) {
    Realign();
    Resize();
  }
}

void TWinControl::UpdateBounds() {
  // The rectangle of a minimized window is not its real size and must not overwrite the fields.
  if (!FHandle || IsIconic(FHandle)) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  if (GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_CHILD) {
    HWND parent = ::GetParent(FHandle);
    // GetWindowRect gives screen coordinates, but a child's bounds count from its parent's client
    // area. With that area at (100, 50), a child at (110, 70)-(190, 95) becomes (10, 20)-(90, 45),
    // so 80 by 25.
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
  // CreateParams asks for the parent's handle, so it is called only if there is no parent or the
  // parent's window exists. Otherwise the frame counts as 0 and the whole bounds are returned.
  if (!FParent || FParent->HandleAllocated()) {
    TCreateParams p;
    CreateParams(p);
    AdjustWindowRectEx(&frame, p.Style, FALSE, p.ExStyle);
  }
  // Starting from an empty rectangle, AdjustWindowRectEx returns just the frame. With (-2, -2, 2,
  // 2) and a width of 100, 96 is left. The result never goes below 0.
  return Rect(0, 0, std::max(0, FWidth - int(frame.right - frame.left)),
              std::max(0, FHeight - int(frame.bottom - frame.top)));
}

void TWinControl::SetClientSize(int Width, int Height) {
  TRect r = GetClientRect();
  // The client area starts at 0, so FWidth - r.right is the width of the frame. At 104 outside and
  // 100 inside, a wanted width of 200 gives bounds of 204.
  SetBounds(FLeft, FTop, FWidth - r.right + Width, FHeight - r.bottom + Height);
}

TPoint TWinControl::GetClientOrigin() {
  POINT p{0, 0};
  ::ClientToScreen(GetHandle(), &p);
  return p;
}

TControl* TWinControl::GetControls(int Index) const {
  int n = int(FControls.size());
  if (Index < 0 || Index >= GetControlCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  // One index runs over both lists, graphic children first. With 2 graphic children, index 3 is
  // FWinControls[1].
  return Index < n ? FControls[size_t(Index)] : FWinControls[size_t(Index - n)];
}

// Climbs from Control towards the root. A control contains itself; null is contained nowhere.
bool TWinControl::ContainsControl(const TControl* Control) const {
  while (Control && Control != this) Control = Control->GetParent();
  return Control == this;
}

void TWinControl::InsertControl(TControl* C) {
  // C must have left an earlier parent, since only this control's lists are changed here. The link
  // is set first because the child's window and the messages below depend on it.
  C->FParent = this;
  if (auto* wc = dynamic_cast<TWinControl*>(C)) {
    // Added at the end, the child is topmost among its windowed siblings and last in the tab
    // order.
    FWinControls.push_back(wc);
    FTabList.push_back(wc);
    if (FHandle) wc->UpdateControlState();
  } else {
    FControls.push_back(C);
  }
  // For a child still being read, these messages wait until Loaded of the parent sends them.
  if (!C->GetComponentState().Contains(csReading)) {
    C->Perform(CM_PARENTCOLORCHANGED);
    C->Perform(CM_PARENTFONTCHANGED);
    C->Perform(CM_PARENTSHOWHINTCHANGED);
  }
  // Passing C rather than calling Realign puts it first in its group in AlignControls.
  if (C->FAlign != alNone) AlignControl(C);
  C->Invalidate();
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(C), TRUE);
}

// Undoes InsertControl but does not free C. A control that is not a child here is ignored, so
// repeated calls do no harm. While this control is being destroyed, notification, repainting and
// alignment are left out.
void TWinControl::RemoveControl(TControl* C) {
  if (C->FParent != this) return;
  bool destroying = GetComponentState().Contains(csDestroying);
  if (!destroying) Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(C), FALSE);
  if (auto* wc = dynamic_cast<TWinControl*>(C)) {
    // The focus leaves before the window is destroyed and while FParent still leads to the form.
    wc->RemoveFocus(true);
    wc->DestroyHandle();
    FWinControls.erase(std::remove(FWinControls.begin(), FWinControls.end(), wc), FWinControls.end());
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), wc), FTabList.end());
  } else {
    // A graphic child is drawn on this window, so the spot it leaves must be repainted. That needs
    // the child still linked to its parent.
    if (FHandle && !destroying) C->InvalidateControl(C->GetVisible(), false);
    FControls.erase(std::remove(FControls.begin(), FControls.end(), C), FControls.end());
  }
  // The shared pointers must not outlive the link: mouse messages would otherwise go on to a
  // control that is no longer here.
  if (captureControl == C) SetCaptureControl(nullptr);
  if (mouseControl == C) mouseControl = nullptr;
  C->FParent = nullptr;
  if (!destroying) Realign();
}

// Removing is true when the control leaves its parent, false when it is only hidden or disabled.
void TWinControl::RemoveFocus(bool Removing) {
  if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, Removing);
}

// Searches from the top down: windowed children lie above graphic ones, and later entries above
// earlier ones. p is in client coordinates, and CM_HITTEST gets it relative to the child. A child
// at left 10 with width 20 is hit from x 10 to 29 and is asked about 0 to 19. If it answers 0, the
// search goes on to what lies below it.
TControl* TWinControl::ControlAtPos(TPoint p, bool AllowDisabled, bool AllowWinControls) {
  auto hit = [&](TControl* C) {
    if (!C->GetVisible() || !(C->GetEnabled() || AllowDisabled)) return false;
    TRect r = C->GetBoundsRect();
    if (!PtInRect(&r, p)) return false;
    return C->Perform(CM_HITTEST, 0, MAKELPARAM(p.x - C->GetLeft(), p.y - C->GetTop())) != 0;
  };
  if (AllowWinControls)
    for (size_t i = FWinControls.size(); i-- > 0;)
      if (hit(FWinControls[i])) return FWinControls[i];
  for (size_t i = FControls.size(); i-- > 0;)
    if (hit(FControls[i])) return FControls[i];
  return nullptr;
}

// Stops at the first child that sets a result. The count is read anew each time round, since a
// handler may add or remove children.
void TWinControl::Broadcast(TMessage& M) {
  for (int i = 0; i < GetControlCount(); ++i) {
    GetControls(i)->WindowProc(M);
    if (M.Result != 0) return;
  }
}

// Passes one message record from child to child. Unlike in Broadcast, a result does not end the
// round.
void TWinControl::NotifyControls(UINT Msg) {
  TMessage m{Msg, 0, 0, 0};
  for (int i = 0; i < GetControlCount(); ++i) GetControls(i)->WindowProc(m);
}

void TWinControl::EnableAlign() {
  // Pairs with DisableAlign and may be nested: only the outermost call aligns, and only if a
  // request came in meanwhile.
  if (--FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* Control) {
  if (GetComponentState().Contains(csDestroying)) return;
  // While alignment is locked or the control is loading, the request is only noted, for
  // EnableAlign or Loaded to carry out.
  if (FAlignLevel != 0 || GetComponentState().Contains(csLoading)) {
    FControlState.Include(csAlignmentNeeded);
    return;
  }
  // Children moved below may ask for alignment again, and the lock turns that into the flag.
  // Clearing the flag before EnableAlign keeps this pass from starting another one.
  DisableAlign();
  TRect r = GetClientRect();
  AlignControls(Control, r);
  FControlState.Exclude(csAlignmentNeeded);
  EnableAlign();
}

// Hands out the client area in strips, each group taking from what the ones before it left. In 200
// by 100, a top control 20 high gets the full width, a left control 50 wide gets (0, 20) with
// height 80, and a client control gets (50, 20) with 150 by 80. Several client controls share the
// same rectangle, as they take nothing away.
void TWinControl::AlignControls(TControl* Control, TRect& Rect) {
  AdjustClientRect(Rect);
  // Sorts a group by present position, outermost first, so that repeated passes keep the
  // arrangement. At equal positions a top or left control goes behind the one already listed, a
  // bottom or right one ahead of it.
  auto insertBefore = [](TControl* A, TControl* B, TAlign Al) {
    switch (Al) {
      case alTop: return A->GetTop() < B->GetTop();
      case alBottom: return A->GetTop() + A->GetHeight() >= B->GetTop() + B->GetHeight();
      case alLeft: return A->GetLeft() < B->GetLeft();
      case alRight: return A->GetLeft() + A->GetWidth() >= B->GetLeft() + B->GetWidth();
      default: return false;
    }
  };
  for (TAlign al : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    // The control that asked keeps its place ahead of its fellows.
    if (Control && Control->GetAlign() == al && Control->GetVisible() && Control->GetParent() == this)
      list.push_back(Control);
    for (int i = 0; i < GetControlCount(); ++i) {
      TControl* c = GetControls(i);
      if (c == Control || c->GetAlign() != al || !c->GetVisible()) continue;
      size_t j = 0;
      while (j < list.size() && !insertBefore(c, list[j], al)) ++j;
      list.insert(list.begin() + long(j), c);
    }
    for (TControl* c : list) {
      // Position and size are read before Rect shrinks, which is right for top and left. Bottom
      // and right shrink it first and use the new edge: with Rect.bottom 100 and height 10, the
      // control lands at 90.
      int l = Rect.left, t = Rect.top, w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
      switch (al) {
        case alTop: h = c->GetHeight(); Rect.top += h; break;
        case alBottom: h = c->GetHeight(); Rect.bottom -= h; t = Rect.bottom; break;
        case alLeft: w = c->GetWidth(); Rect.left += w; break;
        case alRight: w = c->GetWidth(); Rect.right -= w; l = Rect.right; break;
        default: break;
      }
      c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
      // A control that would not take the size it was given keeps the rest honest.
      if (c->GetHeight() != h) {
        // If a top control was to be 20 high and ends up 25, Rect.top moves by 5 more, so the next
        // control does not overlap it. The other sides work the same way.
        if (al == alTop) Rect.top -= h - c->GetHeight();
        else if (al == alBottom) Rect.bottom += h - c->GetHeight();
      }
      if (c->GetWidth() != w) {
        if (al == alLeft) Rect.left -= w - c->GetWidth();
        else if (al == alRight) Rect.right += w - c->GetWidth();
      }
    }
  }
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Tab orders read from a description take effect together, in their order.
  std::stable_sort(FTabList.begin(), FTabList.end(), [](TWinControl* A, TWinControl* B) {
    // A child with no order of its own counts as last, and the stable sort keeps such children in
    // the order they were added. Pending orders 2, -1, 0 become 0, 2, -1.
    int ka = A->FPendingTabOrder < 0 ? INT32_MAX : A->FPendingTabOrder;
    int kb = B->FPendingTabOrder < 0 ? INT32_MAX : B->FPendingTabOrder;
    return ka < kb;
  });
  for (TWinControl* c : FTabList) c->FPendingTabOrder = -1;
  NotifyControls(CM_PARENTCOLORCHANGED);
  NotifyControls(CM_PARENTFONTCHANGED);
  NotifyControls(CM_PARENTSHOWHINTCHANGED);
  // Also carries out alignment that was put off while loading.
  Realign();
}

// The order is not stored but is the place in the parent's list, so it shifts when siblings move.
// Without a parent it is the pending value.
int TWinControl::GetTabOrder() const {
  if (!FParent) return FPendingTabOrder;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int V) {
  // While reading, later siblings may not exist yet, so the number is only kept; the parent's
  // Loaded sorts by it.
  if (GetComponentState().Contains(csReading) || !FParent) {
    FPendingTabOrder = V;
    return;
  }
  UpdateTabOrder(V);
}

void TWinControl::UpdateTabOrder(int Order) {
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // Clamped after the control is taken out, so the limit is the count of the others. Among 3
  // controls, Order 9 becomes 2, the last place; a negative one becomes 0.
  Order = std::clamp(Order, 0, int(list.size()));
  list.insert(list.begin() + Order, this);
}

void TWinControl::SetTabStop(bool V) {
  if (!ChangeValue(FTabStop, V)) return;
  // A live window needs the style changed too; a later one gets it from CreateParams.
  if (FHandle) {
    LONG_PTR style = GetWindowLongPtrA(FHandle, GWL_STYLE);
    SetWindowLongPtrA(FHandle, GWL_STYLE, V ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED);
}

void TWinControl::SetCtl3D(bool V) {
  if (!ChangeValue(FCtl3D, V)) return;
  // A value set directly ends following the parent. The handler of CM_PARENTCTL3DCHANGED comes
  // through here as well and therefore sets the flag again afterwards.
  FParentCtl3D = false;
  Perform(CM_CTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool V) {
  SetParentFlag(FParentCtl3D, V, CM_PARENTCTL3DCHANGED);
}

// Requires a form and needs it, this control and those between to be visible and enabled. It tests
// fields only and creates no window.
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
  // Inside a form the form decides, so that its record of the focused control stays right. Only
  // the form itself or a control without one sets the focus directly, making its window if needed.
  if (form && form != this) {
    form->FocusControl(this);
    return;
  }
  if (!FVisible || !FEnabled) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  ::SetFocus(GetHandle());
}

// Lists each control right before its own descendants: A with children A1 and A2, followed by B,
// gives A, A1, A2, B.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* c : FTabList) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* Current, bool GoForward, bool CheckTabStop, bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = int(list.size());
  auto it = std::find(list.begin(), list.end(), Current);
  // If Current is not in the list, the start is chosen so that the first step lands on an end:
  // going forward from n - 1 reaches 0, going back from 0 reaches n - 1.
  int start = it == list.end() ? (GoForward ? n - 1 : 0) : int(it - list.begin());
  int i = start;
  for (int k = 0; k < n; ++k) {
    i = GoForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[size_t(i)];
    // Back at Current the circle is complete and no other control qualified.
    if (c == Current) break;
    if ((!CheckTabStop || c->GetTabStop()) && (!CheckParent || c->GetParent() == this) && c->CanFocus())
      return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop) {
  // With CheckTabStop, descendants at any depth qualify; without it, only direct children, whether
  // tab stops or not.
  if (TWinControl* next = FindNextControl(Current, GoForward, CheckTabStop, !CheckTabStop)) next->SetFocus();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

// Serves key down and key up. A form with key preview goes first, through the same method called
// on it, then this control's own event. True means the key is used up and Dispatch skips the
// default handling. A handler uses up a key by setting it to 0; any other change is passed on in
// WParam.
bool TWinControl::DoKeyEvent(TMessage& M, bool (TWinControl::*Preview)(TMessage&),
                             void (TWinControl::*Event)(WORD&, TShiftState)) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview() && (static_cast<TWinControl*>(form)->*Preview)(M)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  WORD key = WORD(M.WParam);
  (this->*Event)(key, KeyDataToShiftState(M.LParam));
  if (key == 0) return true;
  M.WParam = key;
  return false;
}

bool TWinControl::DoKeyDown(TMessage& M) { return DoKeyEvent(M, &TWinControl::DoKeyDown, &TWinControl::KeyDown); }

bool TWinControl::DoKeyUp(TMessage& M) { return DoKeyEvent(M, &TWinControl::DoKeyUp, &TWinControl::KeyUp); }

// Works like DoKeyEvent, but for a character and without the shift state.
bool TWinControl::DoKeyPress(TMessage& M) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview() && static_cast<TWinControl*>(form)->DoKeyPress(M)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  char key = char(M.WParam);
  KeyPress(key);
  if (key == 0) return true;
  // The cast through unsigned char keeps characters above 0x7F from being sign-extended: 0xE9
  // stays 0xE9.
  M.WParam = WPARAM(static_cast<unsigned char>(key));
  return false;
}

// Sends a notification that Windows gave the parent back to the control it came from, as CN_BASE
// plus the message. False means no other control was found and the caller goes on with default
// handling.
bool TWinControl::ReflectToChild(HWND Child, TMessage& M) {
  TWinControl* c = FindControl(Child);
  if (!c || c == this) return false;
  M.Result = c->Perform(CN_BASE + M.Msg, M.WParam, M.LParam);
  return true;
}

bool TWinControl::ReflectToChild(UINT Id, TMessage& M) {
  auto it = std::find_if(FWinControls.begin(), FWinControls.end(),
                         [Id](TWinControl* C) { return Id != 0 && C->FControlID == Id; });
  if (it == FWinControls.end()) return false;
  M.Result = (*it)->Perform(CN_BASE + M.Msg, M.WParam, M.LParam);
  return true;
}

void TWinControl::TrackMouse(TMessage& M) {
  POINT p{M.XPos(), M.YPos()};
  TRect r = GetClientRect();
  TControl* now = nullptr;
  if (PtInRect(&r, p)) {
    // Disabled children count here, though clicks pass them by in IsControlMouseMsg. Outside the
    // client area, which a captured mouse can reach, there is no mouse control.
    now = ControlAtPos(p, true);
    if (!now) now = this;
  }
  SetMouseControl(now);
  // Windows drops the request once WM_MOUSELEAVE is sent. Dispatch clears the flag then, and the
  // next move asks again.
  if (now && !FTrackingLeave) {
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, FHandle, 0};
    FTrackingLeave = TrackMouseEvent(&t) != FALSE;
  }
}

bool TWinControl::IsMenuKey(const TMessage& Message) {
  TCustomForm* form = GetParentForm(this);
  // A form that a modal window has disabled takes no shortcuts.
  if (form && form->HandleAllocated() && !IsWindowEnabled(form->GetHandle())) return false;
  // The nearest popup menu wins: this control's own, then those of its ancestors, and the form's
  // shortcuts last.
  for (TControl* c = this; c; c = c->GetParent())
    if (c->GetPopupMenu() && c->GetPopupMenu()->IsShortCut(Message)) return true;
  return form && form->IsShortCut(Message);
}

void TWinControl::WMContextMenu(TMessage& Message) {
  Message.Result = 0;
  // The casts keep the sign: screen coordinates can be negative with several monitors, and the
  // keyboard sends -1.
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

bool TWinControl::IsControlMouseMsg(TMessage& M) {
  TControl* target;
  // While this window has the capture, position does not matter: messages go to the graphic child
  // that holds the mouse, or to the window itself if none does.
  if (GetCapture() == FHandle)
    target = (captureControl && captureControl->GetParent() == this) ? captureControl : nullptr;
  else
    target = ControlAtPos(Point(M.XPos(), M.YPos()), false);
  if (!target) return false;
  // The child gets its own coordinates: a click at (35, 12) on a child at (30, 10) arrives as (5,
  // 2).
  POINT p{M.XPos() - target->GetLeft(), M.YPos() - target->GetTop()};
  M.Result = target->Perform(M.Msg, M.WParam, MAKELPARAM(p.x, p.y));
  // The system makes the context menu's message from the window's right button
  // release; WMContextMenu finds the graphic control again.
  if (M.Msg == WM_RBUTTONUP && FHandle) {
    // A separate record, so that the default handling does not overwrite the child's result.
    TMessage release{M.Msg, M.WParam, M.LParam, 0};
    DefaultHandler(release);
  }
  return true;
}

void TWinControl::WndProc(TMessage& M) {
  // The range ends at the middle button's double click, so the mouse wheel is not included. A drag
  // comes first, then tracking, then the graphic children; what is left goes to the inherited
  // handling.
  if (M.Msg >= WM_MOUSEMOVE && M.Msg <= WM_MBUTTONDBLCLK) {
    if (DragMouseMessage(M)) return;
    if (M.Msg == WM_MOUSEMOVE && FHandle) TrackMouse(M);
    if (IsControlMouseMsg(M)) return;
  }
  TControl::WndProc(M);
}

void TWinControl::PaintWindow(HDC Dc) {
  // A system control draws itself; our own windows have only their background.
  if (FDefWndProc && FDefWndProc != DefWindowProcA) {
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(Dc), 0, 0};
    DefaultHandler(m);
  }
}

// Takes visible opaque graphic children out of the clip region and returns what kind of region is
// left. NULLREGION means nothing is left to paint. The change stays in Dc, so callers save and
// restore it.
int TWinControl::ExcludeOpaqueChildren(HDC Dc) {
  int clip = SIMPLEREGION;
  for (TControl* c : FControls)
    if (c->GetVisible() && c->GetControlStyle().Contains(csOpaque)) {
      clip = ExcludeClipRect(Dc, c->GetLeft(), c->GetTop(), c->GetLeft() + c->GetWidth(), c->GetTop() + c->GetHeight());
      if (clip == NULLREGION) break;
    }
  return clip;
}

void TWinControl::PaintHandler(TMessage& M) {
  HDC dc = reinterpret_cast<HDC>(M.WParam);
  PAINTSTRUCT ps{};
  // A DC in WParam comes from the sender, as in PaintClientTo; BeginPaint and EndPaint are used
  // only without one.
  if (!dc) dc = BeginPaint(FHandle, &ps);
  int saved = SaveDC(dc);
  // Opaque graphic children cover their part: the window does not paint under them.
  if (ExcludeOpaqueChildren(dc) != NULLREGION) PaintWindow(dc);
  // The full clip region must be back before the children paint, or the opaque ones would be cut
  // out of their own area.
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
  if (!M.WParam) EndPaint(FHandle, &ps);
}

namespace {
// Marks a control as painted into a copy (PaintTo) for one painting; a mark it already
// had stays.
class TPaintCopyScope {
 public:
  TPaintCopyScope(TControl* Control, bool Copy)
      : FControl(Copy && !Control->GetControlState().Contains(csPaintCopy) ? Control : nullptr) {
    if (FControl) FControl->SetControlState(FControl->GetControlState().Include(csPaintCopy));
  }
  ~TPaintCopyScope() {
    if (FControl) FControl->SetControlState(FControl->GetControlState().Exclude(csPaintCopy));
  }
  TPaintCopyScope(const TPaintCopyScope&) = delete;
  TPaintCopyScope& operator=(const TPaintCopyScope&) = delete;

 private:
  // Null if there is nothing to undo: no copy is being made, or the control was marked before.
  TControl* FControl;
};
}  // namespace

void TWinControl::PaintControls(HDC Dc, TControl* First) {
  const bool copy = FControlState.Contains(csPaintCopy);
  size_t i = 0;
  if (First) {
    auto it = std::find(FControls.begin(), FControls.end(), First);
    // Starts at First and goes upwards; a First that is not in the list means painting them all.
    i = it == FControls.end() ? 0 : size_t(it - FControls.begin());
  }
  for (; i < FControls.size(); ++i) {
    TControl* c = FControls[i];
    if (!c->GetVisible()) continue;
    RECT r = c->GetBoundsRect();
    if (!RectVisible(Dc, &r)) continue;
    int saved = SaveDC(Dc);
    // The child paints as if it began at (0, 0), and the clip keeps it within its bounds.
    // RestoreDC undoes both before the next child.
    MoveWindowOrg(Dc, c->GetLeft(), c->GetTop());
    IntersectClipRect(Dc, 0, 0, c->GetWidth(), c->GetHeight());
    {
      TPaintCopyScope scope(c, copy);
      c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dc), 0);
    }
    RestoreDC(Dc, saved);
  }
}

namespace {
// The window's border edges as the system draws them, from the outside in, within r (the
// window). A caption, a menu and scroll bars are not drawn.
void PaintBorders(HDC Dc, HWND Window, RECT R) {
  LONG_PTR style = GetWindowLongPtrA(Window, GWL_STYLE), ex = GetWindowLongPtrA(Window, GWL_EXSTYLE);
  if ((ex & (WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME)) == WS_EX_STATICEDGE)
    DrawEdge(Dc, &R, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so this is true only for a thin border
  // without a dialog frame.
  if ((style & WS_CAPTION) == WS_BORDER) {
    FrameRect(Dc, &R, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&R, -1, -1);
  }
  if (ex & WS_EX_CLIENTEDGE) DrawEdge(Dc, &R, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
}
}  // namespace

void TWinControl::PaintTo(HDC Dc, int X, int Y) {
  HandleNeeded();
  RECT window;
  GetWindowRect(FHandle, &window);
  POINT client{0, 0};
  ::ClientToScreen(FHandle, &client);
  int saved = SaveDC(Dc);
  MoveWindowOrg(Dc, X, Y);
  RECT frame{0, 0, window.right - window.left, window.bottom - window.top};
  IntersectClipRect(Dc, frame.left, frame.top, frame.right, frame.bottom);
  PaintBorders(Dc, FHandle, frame);
  // The client area starts inside the frame: with the window at (100, 100) and its client origin
  // at (102, 102), it is painted at (2, 2).
  PaintClientTo(Dc, client.x - window.left, client.y - window.top);
  RestoreDC(Dc, saved);
}

void TWinControl::PaintClientTo(HDC Dc, int X, int Y) {
  HandleNeeded();
  TPaintCopyScope scope(this, true);
  int saved = SaveDC(Dc);
  MoveWindowOrg(Dc, X, Y);
  TRect cr = GetClientRect();
  IntersectClipRect(Dc, 0, 0, cr.right, cr.bottom);
  // Sent with a DC, so PaintHandler draws into it and does not call BeginPaint. Graphic children
  // are painted as part of WM_PAINT; windowed ones follow here, from the bottom up.
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(Dc), 0);
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dc), 0);
  for (TWinControl* c : FWinControls)
    if (c->GetVisible()) c->PaintTo(Dc, c->GetLeft(), c->GetTop());
  RestoreDC(Dc, saved);
}

void TWinControl::Invalidate() {
  // An opaque control fills its own area, so erasing first would only flicker.
  if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// A case that returns has dealt with the message; one that breaks goes on to DefaultHandler at the
// end. Messages not listed go to the inherited Dispatch.
void TWinControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_PAINT:
      // A wrapped system control without graphic children or custom painting gets its WM_PAINT
      // untouched. In the other cases PaintHandler is needed to combine window and children.
      if (M.WParam || FControlState.Contains(csCustomPaint) || !FControls.empty() ||
          FDefWndProc == DefWindowProcA)
        PaintHandler(M);
      else
        DefaultHandler(M);
      return;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(M.WParam);
      int saved = SaveDC(dc);
      ExcludeOpaqueChildren(dc);
      RECT r = GetClientRect();
      FillRect(dc, &r, BrushHandle());
      RestoreDC(dc, saved);
      M.Result = 1;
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
      // LParam is 0 when the command comes from a menu or an accelerator, or the scrolling from
      // the window's own scroll bar; then there is no child to tell.
      if (M.LParam && ReflectToChild(reinterpret_cast<HWND>(M.LParam), M)) return;
      break;
    case WM_NOTIFY:
      if (ReflectToChild(reinterpret_cast<NMHDR*>(M.LParam)->hwndFrom, M)) return;
      break;
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(M.LParam);
      // For a menu, hwndItem is a menu handle, not a window.
      if (d->CtlType != ODT_MENU && ReflectToChild(d->hwndItem, M)) return;
      break;
    }
    case WM_MEASUREITEM: {
      auto* d = reinterpret_cast<MEASUREITEMSTRUCT*>(M.LParam);
      if (d->CtlType != ODT_MENU && ReflectToChild(UINT(d->CtlID), M)) return;
      break;
    }
    case WM_COMPAREITEM:
      if (ReflectToChild(reinterpret_cast<COMPAREITEMSTRUCT*>(M.LParam)->hwndItem, M)) return;
      break;
    case WM_DELETEITEM:
      if (ReflectToChild(reinterpret_cast<DELETEITEMSTRUCT*>(M.LParam)->hwndItem, M)) return;
      break;
    case WM_SETFOCUS:
      if (TCustomForm* form = GetParentForm(this); form && !form->SetFocusedControl(this)) return;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (DoKeyDown(M)) return;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (DoKeyUp(M)) return;
      break;
    case WM_CHAR:
      if (DoKeyPress(M)) return;
      break;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: {
      // Nonzero says the key is used up. It goes back to 0 below if neither a shortcut nor the
      // form took it.
      M.Result = 1;
      // Menu shortcuts come before the control's own keys and the dialog keys.
      if (IsMenuKey(M)) return;
      UINT mask = 0;
      switch (M.WParam) {
        case VK_TAB: mask = DLGC_WANTTAB; break;
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
        case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
        default: break;
      }
      TCustomForm* form = GetParentForm(this);
      // The form gets the key only if the control does not claim it. If the control answers
      // WM_GETDLGCODE with DLGC_WANTTAB, Tab is not offered to the form and stays with the
      // control.
      if (mask && form && Perform(CM_WANTSPECIALKEY, M.WParam) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0 &&
          form->Perform(CM_DIALOGKEY, M.WParam, M.LParam) != 0)
        return;
      M.Result = 0;
      return;
    }
    case CN_CHAR:
    case CN_SYSCHAR: {
      M.Result = 1;
      TCustomForm* form = GetParentForm(this);
      if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0 && form &&
          form->Perform(CM_DIALOGCHAR, M.WParam, M.LParam) != 0)
        return;
      M.Result = 0;
      return;
    }
    case WM_SIZE:
    case WM_MOVE:
      // The window's own procedure adapts first; then the fields take over the bounds it ended up
      // with.
      DefaultHandler(M);
      UpdateBounds();
      return;
    case WM_SETCURSOR:
      if (LOWORD(M.LParam) == HTCLIENT && reinterpret_cast<HWND>(M.WParam) == FHandle) {
        POINT p;
        GetCursorPos(&p);
        TControl* c = ControlAtPos(ScreenToClient(p), false);
        // The first cursor that is not the default wins: the screen's, that of the graphic child
        // under the mouse, then this control's. If all are default, the system chooses.
        TCursor cursor = Screen ? Screen->GetCursor() : crDefault;
        if (cursor == crDefault && c) cursor = c->GetCursor();
        if (cursor == crDefault) cursor = FCursor;
        if (cursor != crDefault) {
          ::SetCursor(CursorHandle(cursor));
          M.Result = TRUE;
          return;
        }
      }
      break;
    case WM_MOUSELEAVE:
      FTrackingLeave = false;
      // Only this control or one of its graphic children is cleared; a windowed child has leave
      // tracking of its own.
      if (mouseControl && (mouseControl == this || (mouseControl->GetParent() == this && !IsWindowed(mouseControl))))
        SetMouseControl(nullptr);
      break;
    case WM_CAPTURECHANGED:
      // A graphic child that held the mouse hears that it lost it.
      if (captureControl && captureControl->GetParent() == this) {
        // Cleared before the child is told, so its handler already sees that the capture is gone.
        TControl* lost = std::exchange(captureControl, nullptr);
        lost->Perform(WM_CAPTURECHANGED, 0, M.LParam);
      }
      DragCaptureLost(FHandle);
      break;
    case WM_NCDESTROY:
      // Must come before DetachHandle: without FHandle the message would not reach the window's
      // own procedure, which may release its data here.
      DefaultHandler(M);
      DetachHandle();
      return;
    case WM_CONTEXTMENU:
      WMContextMenu(M);
      if (!M.Result) DefaultHandler(M);
      return;
    case CN_CTLCOLORMSGBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORDLG:
    case CN_CTLCOLORSCROLLBAR:
    case CN_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(M.WParam);
      SetTextColor(dc, ColorToRGB(FFont->GetColor()));
      SetBkColor(dc, ColorToRGB(FColor));
      // The brush stays the control's property; Windows only uses it to fill the background.
      M.Result = reinterpret_cast<LRESULT>(BrushHandle());
      return;
    }
    case CM_CTL3DCHANGED:
      RecreateWnd();
      NotifyControls(CM_PARENTCTL3DCHANGED);
      return;
    case CM_PARENTCTL3DCHANGED:
      if (FParentCtl3D && FParent) {
        SetCtl3D(FParent->GetCtl3D());
        // SetCtl3D has just cleared the flag, but this value came from the parent, so the control
        // goes on following it.
        FParentCtl3D = true;
      }
      return;
    case CM_SHOWHINTCHANGED: NotifyControls(CM_PARENTSHOWHINTCHANGED); return;
    case CM_ENTER: CMEnter(M); return;
    case CM_EXIT: CMExit(M); return;
    case CM_DIALOGKEY: CMDialogKey(M); return;
    case CM_DIALOGCHAR: CMDialogChar(M); return;
    case CM_FOCUSCHANGED: CMFocusChanged(M); return;
    case CM_RECREATEWND: CMRecreateWnd(M); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(M); return;
    case CM_SYSCOLORCHANGE:
    case CM_WININICHANGE:
    case CM_FONTCHANGE:
      // FColor may name a system colour whose actual value has changed; the next BrushHandle looks
      // it up again.
      FBrush.Reset();
      NotifyControls(M.Msg);
      return;
    default:
      TControl::Dispatch(M);
      return;
  }
  DefaultHandler(M);
}

void TWinControl::DefaultHandler(TMessage& M) {
  if (!FHandle) {
    TControl::DefaultHandler(M);
    return;
  }
  // Calls the procedure saved by CreateWnd, so a wrapped system control behaves as usual. M.Result
  // is overwritten with its answer.
  WNDPROC proc = FDefWndProc ? FDefWndProc : DefWindowProcA;
  M.Result = CallWindowProcA(proc, FHandle, M.Msg, M.WParam, M.LParam);
}

