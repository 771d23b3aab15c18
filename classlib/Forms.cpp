/*
 * Implements top-level windows: building a form from its stored description, creating its Win32
 * window, showing, focusing, running modally, closing and printing it. A derived form reads its
 * resource in AfterConstruction while fsCreating holds back showing; after that it is registered
 * with Screen, shown if it is marked visible, and given OnCreate. Showing and hiding end in
 * CMShowingChanged, and window messages enter through Dispatch, which routes them to the menu, the
 * active control or the base class. Closing asks CloseQuery first and then OnClose. A modal form
 * runs its own message loop in ShowModal until FModalResult holds a result that CloseModal
 * accepts.
 */
#include "Forms.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "Application.h"
#include "FormReader.h"
#include "Printers.h"
#include "Screen.h"

IMPLEMENT_CLASS_PROPS(TCustomForm, TWinControl)
IMPLEMENT_CLASS_PROPS(TForm, TCustomForm)

namespace {

const TEnumType FormBorderStyleType{
    "TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}};
const TEnumType BorderIconType{"TBorderIcon", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}};
const TEnumType FormStyleType{"TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}};
const TEnumType PositionType{"TPosition",
                             {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                              "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}};
const TEnumType PrintScaleType{"TPrintScale", {"poNone", "poProportional", "poPrintToFit"}};

// Travels through the enumeration's LPARAM. Error carries an exception out of the callback, so
// that it can be rethrown once the system's code is off the stack.
struct TDisableState {
  HWND Active;
  TTaskWindowList* List;
  std::exception_ptr Error;
};

// Records and disables one window. Hidden or already disabled windows are left out of the list, so
// EnableTaskWindows does not later enable a window that was disabled for another reason.
BOOL CALLBACK DisableWindow(HWND Window, LPARAM Data) {
  auto* state = reinterpret_cast<TDisableState*>(Data);
  if (Window != state->Active && IsWindowVisible(Window) && IsWindowEnabled(Window)) {
    // No exception may unwind through the system's enumeration.
    try {
      // Recorded before it is disabled: if the list cannot grow, this window is still enabled and
      // needs no undoing.
      state->List->push_back(Window);
    } catch (...) {
      state->Error = std::current_exception();
      return FALSE;
    }
    EnableWindow(Window, FALSE);
  }
  return TRUE;
}

}  // namespace

// Disables the calling thread's visible top-level windows except ActiveWindow and returns exactly
// those it changed. The caller must hand the list to EnableTaskWindows, or the windows stay
// disabled.
TTaskWindowList DisableTaskWindows(HWND ActiveWindow) {
  TTaskWindowList list;
  TDisableState state{ActiveWindow, &list, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&state));
  if (state.Error) {
    // A failure part way through has already disabled some windows; they are enabled again before
    // the exception goes on.
    EnableTaskWindows(list);
    std::rethrow_exception(state.Error);
  }
  return list;
}

// Windows may have been destroyed since the list was made, so each handle is tested first.
void EnableTaskWindows(const TTaskWindowList& List) {
  for (HWND w : List)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

void RegisterFormClasses() { RegisterClass<TForm>(); }

namespace {
// The application's loop shows the main form and offers key messages to the controls.
void InstallFormsHooks() {
  // Called for each form that is constructed or announced. Only empty hooks are filled, so
  // repeated calls change nothing and a hook set elsewhere is kept.
  if (!Application) return;
  if (!Application->ShowMainFormHook)
    Application->ShowMainFormHook = [] {
      // The main form is looked up when the hook runs, so the hook can be installed before there
      // is one.
      if (TForm* main = Application->GetMainForm()) main->Show();
    };
  if (!Application->CloseMainFormHook)
    Application->CloseMainFormHook = [] {
      if (TForm* main = Application->GetMainForm()) main->Close();
    };
  if (!Application->FormsMessageFilter) Application->FormsMessageFilter = [](MSG& Msg) { return IsKeyMsg(Msg); };
}
}  // namespace

// The first TForm to arrive here becomes the main form, and its window is created before it is
// announced as such. Later forms leave the main form alone.
void FormCreated(TCustomForm* Form) {
  InstallFormsHooks();
  auto* asForm = dynamic_cast<TForm*>(Form);
  if (asForm && !Application->GetMainForm()) {
    Form->HandleNeeded();
    Application->SetMainForm(asForm);
  }
}

// The first single ampersand decides, and a doubled one is skipped. In "Save && E&xit" the pair is
// passed over and the key is x, in either case. A trailing ampersand has nothing after it and is
// ignored, and an empty caption gives false.
bool IsAccel(WORD Key, const std::string& Caption) {
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;  // a literal ampersand
      continue;
    }
    // Only ASCII is folded. Key is a WORD and may lie outside the range toupper accepts, so values
    // from 0x80 up are compared as they are.
    auto upper = [](unsigned C) { return C < 0x80 ? unsigned(std::toupper(int(C))) : C; };
    return upper(static_cast<unsigned char>(Caption[i + 1])) == upper(Key);
  }
  return false;
}

std::vector<TPropInfo> TCustomForm::FormProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomForm;
  // Built once, on the first call; callers then take from it just the names they publish.
  static const std::vector<TPropInfo> all = {
      published::Enum<C>("BorderStyle", &C::GetBorderStyle, &C::SetBorderStyle, FormBorderStyleType),
      published::SetOf<C>("BorderIcons", &C::GetBorderIcons, &C::SetBorderIcons, BorderIconType),
      published::Enum<C>("FormStyle", &C::GetFormStyle, &C::SetFormStyle, FormStyleType),
      published::Enum<C>("Position", &C::GetPosition, &C::SetPosition, PositionType),
      published::Bool<C>("KeyPreview", &C::GetKeyPreview, &C::SetKeyPreview),
      published::Enum<C>("PrintScale", &C::GetPrintScale, &C::SetPrintScale, PrintScaleType),
      published::Object<C>("ActiveControl", &C::GetActiveControl, &C::SetActiveControl),
      published::Object<C>("Menu", &C::GetMenu, &C::SetMenu),
      published::Event<C>("OnCreate", &C::OnCreate),
      published::Event<C>("OnDestroy", &C::OnDestroy),
      published::Event<C>("OnShow", &C::OnShow),
      published::Event<C>("OnHide", &C::OnHide),
      published::Event<C>("OnActivate", &C::OnActivate),
      published::Event<C>("OnDeactivate", &C::OnDeactivate),
      published::Event<C>("OnPaint", &C::OnPaint),
      published::Event<C>("OnClose", &C::OnClose),
      published::Event<C>("OnCloseQuery", &C::OnCloseQuery),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TForm::PublishedProps() {
  auto props = ControlProps({"Align", "Caption", "Color", "Font", "ParentFont", "Visible", "Enabled",
                             "PopupMenu", "ShowHint", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnMouseDown", "OnMouseMove",
                             "OnMouseUp", "OnResize"});
  auto client = std::vector<TPropInfo>{
      published::Int<TForm>("ClientWidth", &TForm::GetClientWidth, &TForm::SetClientWidth),
      published::Int<TForm>("ClientHeight", &TForm::GetClientHeight, &TForm::SetClientHeight),
  };
  auto win = WinControlProps({"OnKeyDown", "OnKeyPress", "OnKeyUp"});
  auto form = FormProps({"BorderStyle", "BorderIcons", "FormStyle", "Position", "KeyPreview", "PrintScale",
                         "ActiveControl",
                         "Menu", "OnCreate", "OnDestroy", "OnShow", "OnHide", "OnActivate", "OnDeactivate",
                         "OnPaint", "OnClose", "OnCloseQuery"});
  for (auto* part : {&client, &win, &form}) props.insert(props.end(), part->begin(), part->end());
  return props;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  FVisible = false;
  FColor = clBtnFace;
  FParentColor = false;
  FParentFont = false;
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FWidth = 320;
  FHeight = 240;
  // Stays on until AfterConstruction has read the description; until then CMVisibleChanged ignores
  // changes of visibility.
  FFormState.Include(fsCreating);
  FCanvas.reset(NewObject<TControlCanvas>());
  FCanvas->SetControl(this);
}

// FCreateNew makes AfterConstruction skip the resource, so a derived class can be built without a
// stored description.
TCustomForm::TCustomForm(TComponent* AOwner, NewTag) : TCustomForm(AOwner) { FCreateNew = true; }

TCustomForm::~TCustomForm() {
  // FScreenEntry was saved as a TForm pointer because a dynamic_cast to TForm no longer succeeds
  // here: the derived part is already gone. It is null when construction failed before the form
  // was registered.
  if (Screen && FScreenEntry) Screen->RemoveForm(FScreenEntry);
  if (Application && FScreenEntry && Application->GetMainForm() == FScreenEntry) Application->SetMainForm(nullptr);
  // Done while this class's Dispatch is still in force, so that WM_DESTROY can take the menu off
  // the window.
  DestroyHandle();
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  // Plain TForm and TCustomForm objects have no description; any other class must have a resource
  // under its class name, or construction fails.
  bool derived = &ClassType() != &TForm::StaticClass() && &ClassType() != &TCustomForm::StaticClass();
  if (!FCreateNew && derived) {
    if (!ReadComponentResource(this, ClassName())) throw EResNotFound("Resource " + ClassName() + " not found");
  }
  FFormState.Exclude(fsCreating);
  InstallFormsHooks();
  if (auto* form = dynamic_cast<TForm*>(this); form && Screen) {
    FScreenEntry = form;
    Screen->AddForm(form);
  }
  // Visible read from the description had no effect while fsCreating was on, so the state is
  // brought up to date now, ahead of OnCreate.
  if (FVisible) UpdateControlState();
  DoCreate();
}

// Runs before any destructor, so OnDestroy still sees the whole derived object. The window is
// hidden directly rather than through Hide, which keeps OnHide from running. A modal form is left
// to ShowModal's own cleanup.
void TCustomForm::BeforeDestruction() {
  Destroying();
  if (HandleAllocated() && FVisible && !FFormState.Contains(fsModal)) {
    FVisible = false;
    ShowWindow(FHandle, SW_HIDE);
  }
  DoDestroy();
  TWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

// Border style and icons become window styles in CreateParams only, so a change needs a new
// window.
void TCustomForm::SetBorderStyle(TFormBorderStyle V) {
  if (ChangeValue(FBorderStyle, V)) RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons V) {
  if (ChangeValue(FBorderIcons, V)) RecreateWnd();
}

// Topmost order can be changed on a live window, so none is recreated. Every style but fsStayOnTop
// puts the form among the ordinary windows.
void TCustomForm::SetFormStyle(TFormStyle V) {
  if (!ChangeValue(FFormStyle, V)) return;
  if (HandleAllocated())
    SetWindowPos(FHandle, V == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  if (FMenu) {
    // The old menu is released from this window only if it is still attached to it; it may have
    // been moved to another since.
    FMenu->RemoveFreeNotification(this);
    if (HandleAllocated() && FMenu->GetWindowHandle() == FHandle) FMenu->SetWindowHandle(nullptr);
  }
  FMenu = Value;
  if (Value) {
    // Asks to be told when the menu is destroyed; Notification then clears FMenu.
    Value->FreeNotification(this);
    if (HandleAllocated()) Value->SetWindowHandle(FHandle);
  }
}

bool TCustomForm::IsShortCut(const TMessage& Message) { return FMenu && FMenu->IsShortCut(Message); }

// A new window starts without the menu, and WM_DESTROY detached it from the previous one, so it is
// attached after every creation.
void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  if (FMenu) FMenu->SetWindowHandle(FHandle);
}

namespace {
// One visible top-level item is enough for a bar; a menu whose items are all hidden takes no
// space.
bool HasMenuBar(TMainMenu* Menu) {
  if (!Menu) return false;
  TMenuItem* items = Menu->GetItems();
  for (int i = 0; i < items->GetCount(); ++i)
    if (items->GetItems(i)->GetVisible()) return true;
  return false;
}
}  // namespace

// With a client height of 240 and a menu line of 20, a form without a window reports 220. Once the
// window exists the system has already left the bar out, so nothing more is taken off.
TRect TCustomForm::GetClientRect() {
  TRect r = TWinControl::GetClientRect();
  // Without a window yet, the bar its menu will take (one line) is not client area.
  if (!HandleAllocated() && HasMenuBar(FMenu)) r.bottom = std::max(0, int(r.bottom) - GetSystemMetrics(SM_CYMENU));
  return r;
}

void TCustomForm::SetClientSize(int Width, int Height) {
  // The menu, which takes its part of the window, is known only once the description
  // is read.
  if (GetComponentState().Contains(csReading)) {
    // Kept for Loaded to apply again. If the client height is read before Menu, the size set below
    // does not yet allow for the bar.
    FPendingClientWidth = Width;
    FPendingClientHeight = Height;
  }
  TWinControl::SetClientSize(Width, Height);
}

void TCustomForm::Loaded() {
  TWinControl::Loaded();
  // Both values are set together, so testing the width is enough. Negative means no size was read,
  // and the reset keeps a later call from resizing the form.
  if (FPendingClientWidth >= 0) SetClientSize(FPendingClientWidth, FPendingClientHeight);
  FPendingClientWidth = FPendingClientHeight = -1;
}

// Clears the raw pointers to a component that is going away, so that focus and menu code does not
// follow them afterwards.
void TCustomForm::Notification(TComponent* Component, TOperation Operation) {
  TWinControl::Notification(Component, Operation);
  if (Operation != opRemove) return;
  if (Component == FMenu) FMenu = nullptr;
  if (Component == FActiveControl) FActiveControl = nullptr;
  if (Component == FFocusedControl) FFocusedControl = nullptr;
}

void TCustomForm::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  // The base class prepares a child window; these styles have no place on a top-level one.
  P.Style &= ~DWORD(WS_CHILD | WS_GROUP | WS_TABSTOP | WS_CLIPSIBLINGS);
  P.ExStyle &= ~DWORD(WS_EX_CONTROLPARENT);
  // Forms belong to the application's hidden window, which stands for the program.
  P.WndParent = GetParentWindow() ? GetParentWindow() : (Application ? Application->GetHandle() : nullptr);
  // poDefault leaves both place and size to the system, the other two only the one they name.
  if (FPosition == poDefault || FPosition == poDefaultPosOnly) P.X = P.Y = CW_USEDEFAULT;
  if (FPosition == poDefault || FPosition == poDefaultSizeOnly) P.Width = P.Height = CW_USEDEFAULT;
  bool tool = FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin;
  switch (FBorderStyle) {
    case bsNone: P.Style |= WS_POPUP; break;
    case bsSingle:
    case bsToolWindow: P.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: P.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      P.Style |= WS_POPUP | WS_CAPTION;
      P.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
  }
  if (tool) P.ExStyle |= WS_EX_TOOLWINDOW;
  if (FBorderStyle != bsNone && FBorderIcons.Contains(biSystemMenu)) P.Style |= WS_SYSMENU;
  if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) {
    if (FBorderIcons.Contains(biMinimize)) P.Style |= WS_MINIMIZEBOX;
    if (FBorderIcons.Contains(biMaximize)) P.Style |= WS_MAXIMIZEBOX;
  }
  // Windows does not combine the help button with minimize or maximize boxes, so it is offered for
  // dialogs, which get neither above.
  if (FBorderStyle == bsDialog && FBorderIcons.Contains(biHelp)) P.ExStyle |= WS_EX_CONTEXTHELP;
  if (FFormStyle == fsStayOnTop) P.ExStyle |= WS_EX_TOPMOST;
}

void TCustomForm::CMVisibleChanged(TMessage& M) {
  // A description that says Visible shows the form once it is whole.
  if (FFormState.Contains(fsCreating) || GetComponentState().Contains(csLoading)) return;
  TWinControl::CMVisibleChanged(M);
}

void TCustomForm::ApplyPosition() {
  // Positions the form on its first showing only, so a form that was moved and hidden reappears
  // where it was left.
  if (FPositioned) return;
  FPositioned = true;
  RECT area;
  TCustomForm* around = nullptr;
  switch (FPosition) {
    case poScreenCenter: SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0); break;
    case poDesktopCenter:
      // The virtual screen covers all monitors and its origin can be negative, so the origin is
      // added to the extent.
      area = Rect(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                  GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN));
      break;
    case poMainFormCenter:
    case poOwnerFormCenter:
      if (FPosition == poOwnerFormCenter) around = dynamic_cast<TCustomForm*>(GetOwner());
      else if (Application) around = Application->GetMainForm();
      // A form cannot be centered on itself or on one without a window; the work area is used
      // instead, as for the main form with poMainFormCenter.
      if (around && around != this && around->HandleAllocated()) {
        area = around->GetBoundsRect();
      } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
      }
      break;
    default: return;
  }
  // In an area from 0 to 1920, a form 320 wide gets left = (1920 - 320) / 2 = 800.
  SetBounds(area.left + (area.right - area.left - FWidth) / 2, area.top + (area.bottom - area.top - FHeight) / 2,
            FWidth, FHeight);
}

// The form is positioned and OnShow runs before the window appears, so changes made there are not
// seen happening. Hiding goes the other way: OnHide runs once the window is gone.
void TCustomForm::CMShowingChanged(TMessage&) {
  if (!HandleAllocated()) return;
  if (FVisible) {
    ApplyPosition();
    DoShow();
    ShowWindow(FHandle, SW_SHOWNORMAL);
    if (FActiveControl && FActiveControl->CanFocus()) ::SetFocus(FActiveControl->GetHandle());
  } else {
    ShowWindow(FHandle, SW_HIDE);
    DoHide();
  }
}

void TCustomForm::Show() {
  SetVisible(true);
  // Also raises a form that was visible already, for which SetVisible has nothing to change.
  if (HandleAllocated()) BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (Control == FActiveControl) return;
  // The control must lie inside this form and not be the form itself. Null is accepted and clears
  // the active control.
  if (Control && (Control == this || GetParentForm(Control) != this))
    throw EInvalidOperation("Invalid active control");
  // On a visible form the focus moves at once. Otherwise the control is only remembered, and gets
  // the focus when the form is shown or activated.
  if (Control && !GetComponentState().Contains(csLoading) && GetVisible() && HandleAllocated()) {
    FocusControl(Control);
    return;
  }
  FActiveControl = Control;
}

void TCustomForm::FocusControl(TWinControl* Control) {
  if (!Control->CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FActiveControl = Control;
  ::SetFocus(Control->GetHandle());
}

// Both fields are updated before any notification, so handlers see the new state. If the focus
// goes from an edit in panel A to a button in panel B, both on one page, the edit and panel A get
// CM_EXIT, then panel B and the button get CM_ENTER; the page holds both and hears nothing.
bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  if (Control == FFocusedControl) return true;
  TWinControl* old = FFocusedControl;
  FFocusedControl = Control;
  // When the form itself takes the focus, the active control is kept so that it can get the focus
  // back later.
  if (Control != this) FActiveControl = Control;
  // Leave the old control and its parents that do not hold the new one, then enter
  // the new one's parents that did not hold the old one, outermost first.
  for (TWinControl* w = old; w && w != this && !w->ContainsControl(Control); w = w->GetParent())
    w->Perform(CM_EXIT);
  // Collected from the inside out and therefore walked backwards below.
  std::vector<TWinControl*> entered;
  for (TWinControl* w = Control; w && w != this && !(old && w->ContainsControl(old)); w = w->GetParent())
    entered.push_back(w);
  for (auto it = entered.rbegin(); it != entered.rend(); ++it) (*it)->Perform(CM_ENTER);
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
  return true;
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
  // A control being removed must not stay recorded, nor may anything inside it; its parent takes
  // its place.
  if (Removing && Control->ContainsControl(FFocusedControl)) FFocusedControl = Control->GetParent();
  // Cleared before the focus moves: otherwise the form's WM_SETFOCUS could hand the focus straight
  // back to the control being left.
  if (Control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
  HWND focus = GetFocus();
  if (Control->HandleAllocated() && focus && (focus == Control->GetHandle() || IsChild(Control->GetHandle(), focus)) &&
      HandleAllocated())
    ::SetFocus(FHandle);
}

void TCustomForm::CMDialogKey(TMessage& M) {
  // GetKeyState is negative while a key is down, so this means Alt is up. Tab moves forward, or
  // backward with Shift; the arrows move among the active control's siblings. A result of 1 marks
  // the key as used, and everything else goes to the base class.
  if (GetKeyState(VK_MENU) >= 0) {
    switch (M.WParam) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
          M.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        if (FActiveControl && FActiveControl->GetParent()) {
          FActiveControl->GetParent()->SelectNext(FActiveControl, M.WParam == VK_RIGHT || M.WParam == VK_DOWN, false);
          M.Result = 1;
          return;
        }
        break;
      default: break;
    }
  }
  TWinControl::CMDialogKey(M);
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  // A modal form only records the result here. ShowModal's loop then runs CloseModal, which asks
  // CloseQuery itself, so the question is not put twice.
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the program.
  if (Application && static_cast<TCustomForm*>(Application->GetMainForm()) == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caNone: break;
    case caHide: Hide(); break;
    case caMinimize:
      if (HandleAllocated()) ShowWindow(FHandle, SW_MINIMIZE);
      break;
    case caFree: Release(); break;
  }
}

// Posted rather than freed at once, so the handler that asked for it can finish with the form
// still alive. Dispatch frees the form when the message arrives.
void TCustomForm::Release() { PostMessageA(GetHandle(), CM_RELEASE, 0, 0); }

// A refusal by CloseQuery, or caNone from OnClose, resets the result to mrNone and so keeps
// ShowModal's loop running. With other actions the result stands and the loop ends.
void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  switch (action) {
    case caNone: FModalResult = mrNone; break;
    case caFree: Release(); break;
    default: break;
  }
}

TModalResult TCustomForm::ShowModal() {
  if (FVisible || !FEnabled || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  // Ends a drag or other mouse capture, which would otherwise keep input going to a window about
  // to be disabled.
  if (HWND capture = GetCapture()) SendMessageA(capture, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  // The handle must exist before DisableTaskWindows, which uses it to spare this form.
  HandleNeeded();
  FFormState.Include(fsModal);
  HWND activeWindow = GetActiveWindow();
  TTaskWindowList disabled = DisableTaskWindows(FHandle);
  // The cleanup is in a destructor so that it runs on an exception as well as on return. The other
  // windows are enabled before the earlier one is made active again.
  struct Restore {
    TCustomForm* form;
    TTaskWindowList& disabled;
    HWND active;
    ~Restore() {
      if (form->HandleAllocated() && form->GetVisible()) form->Hide();
      EnableTaskWindows(disabled);
      if (active && IsWindow(active)) SetActiveWindow(active);
      form->FFormState.Exclude(fsModal);
    }
  } restore{this, disabled, activeWindow};
  // Cleared before Show, because OnShow may set a result that must not be lost.
  FModalResult = mrNone;
  Show();
  Perform(CM_ACTIVATE);
  // OnShow may already have decided: the close handling runs for that result too.
  for (;;) {
    if (FModalResult != mrNone) {
      CloseModal();
      // Tested again since CloseModal may have put the result back to mrNone.
      if (FModalResult != mrNone) break;
    }
    if (!Application) throw EInvalidOperation("A modal form needs the application's message loop");
    Application->HandleMessage();
    // The program is ending: the loop stops without asking CloseQuery.
    if (Application->GetTerminated()) {
      FModalResult = mrCancel;
      break;
    }
  }
  Perform(CM_DEACTIVATE);
  // The value is taken before the cleanup hides the form, so OnHide cannot change what the caller
  // gets.
  return FModalResult;
}

// The caller owns the bitmap. It is filled with the form's color first and the client area painted
// over it; TOwned frees it if painting fails.
TBitmap* TCustomForm::GetFormImage() {
  HandleNeeded();
  TRect r = GetClientRect();
  TOwned<TBitmap> image(NewObject<TBitmap>());
  image->SetSize(r.right, r.bottom);
  image->GetCanvas()->GetBrush()->SetColor(FColor);
  image->GetCanvas()->FillRect(r);
  PaintClientTo(image->GetCanvas()->GetHandle(), 0, 0);
  return image.release();
}

void TCustomForm::Print() {
  TOwned<TBitmap> image(GetFormImage());
  const int w = image->GetWidth(), h = image->GetHeight();
  // The printer gets the pixels as a device-independent picture; it cannot take them
  // from a screen-compatible bitmap.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // Rows of a 24-bit picture are padded to four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
  // gives 16.
  std::vector<BYTE> bits(size_t((w * 3 + 3) & ~3) * size_t(h));
  if (w > 0 && h > 0 &&
      !GetDIBits(image->GetCanvas()->GetHandle(), image->GetHandle(), 0, UINT(h), bits.data(), &info,
                 DIB_RGB_COLORS))
    throw EOutOfResources("The form's picture cannot be read");

  // The job starts only after the pixels have been read, so a failure there leaves no open
  // document.
  TPrinter* printer = Printer();
  printer->BeginDoc();
  try {
    HDC dc = printer->GetCanvas()->GetHandle();
    int pw = w, ph = h;
    if (FPrintScale == poProportional) {
      // Keeps the size in inches: 480 pixels at 96 per inch are 5 inches, which is 3000 dots on a
      // 600 dpi printer. Each axis uses its own resolution.
      const int screen = ScreenPixelsPerInch();
      pw = MulDiv(w, GetDeviceCaps(dc, LOGPIXELSX), screen);
      ph = MulDiv(h, GetDeviceCaps(dc, LOGPIXELSY), screen);
    } else if (FPrintScale == poPrintToFit && w > 0 && h > 0) {
      const int pageW = printer->GetPageWidth(), pageH = printer->GetPageHeight();
      // Fits the width first, then the height if that overflows. A 400 by 800 form on a 4000 by
      // 6000 page would need a height of 8000, so it becomes 3000 by 6000.
      pw = pageW;
      ph = MulDiv(h, pageW, w);
      if (ph > pageH) {
        ph = pageH;
        pw = MulDiv(w, pageH, h);
      }
    }
    if (w > 0 && h > 0 &&
        StretchDIBits(dc, 0, 0, pw, ph, 0, 0, w, h, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY) ==
            int(GDI_ERROR))
      throw EPrinter("The form's picture cannot be printed");
    printer->EndDoc();
  } catch (...) {
    // The job may already have ended when the exception came, so it is aborted only while still
    // printing.
    if (printer->GetPrinting()) printer->Abort();
    throw;
  }
}

void TCustomForm::PaintWindow(HDC Dc) {
  FCanvas->PaintOn(Dc, [this] { Paint(); });
}

void TCustomForm::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_PAINT:
      FControlState.Include(csCustomPaint);
      TWinControl::Dispatch(M);
      FControlState.Exclude(csCustomPaint);
      return;
    // Not passed on: the default handling would destroy the window, whereas Close lets the
    // handlers decide.
    case WM_CLOSE: Close(); return;
    // The object is gone after Free, so nothing may touch it before returning.
    case CM_RELEASE: Free(); return;
    case WM_ACTIVATE:
      TWinControl::Dispatch(M);
      if (LOWORD(M.WParam) != WA_INACTIVE) {
        FFormState.Include(fsActivated);
        Activate();
        if (FActiveControl && FActiveControl->HandleAllocated() && FActiveControl->CanFocus())
          ::SetFocus(FActiveControl->GetHandle());
      } else {
        Deactivate();
      }
      return;
    case WM_SETFOCUS:
      // The form passes the focus on to its active control.
      if (FActiveControl && FActiveControl->HandleAllocated() && FActiveControl->CanFocus()) {
        ::SetFocus(FActiveControl->GetHandle());
        return;
      }
      // No active control can take the focus, so the form itself becomes the focused control.
      SetFocusedControl(this);
      DefaultHandler(M);
      return;
    case WM_SYSCOLORCHANGE:
      NotifyControls(CM_SYSCOLORCHANGE);
      DefaultHandler(M);
      return;
    case WM_COMMAND:
      // A menu's command (an accelerator's too) has no control window.
      if (M.LParam == 0 && FMenu && FMenu->DispatchCommand(LOWORD(M.WParam))) return;
      TWinControl::Dispatch(M);
      return;
    case WM_INITMENUPOPUP:
      if (FMenu) FMenu->DispatchPopup(reinterpret_cast<HMENU>(M.WParam));
      DefaultHandler(M);
      return;
    case WM_MEASUREITEM:
      // The menu is asked first; an item it does not recognize as its own goes to the base class.
      if (FMenu && FMenu->MeasureMenuItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(M.LParam))) {
        M.Result = TRUE;
        return;
      }
      TWinControl::Dispatch(M);
      return;
    case WM_DRAWITEM:
      if (FMenu && FMenu->DrawMenuItem(*reinterpret_cast<DRAWITEMSTRUCT*>(M.LParam))) {
        M.Result = TRUE;
        return;
      }
      TWinControl::Dispatch(M);
      return;
    case CM_MENUCHANGED:
      // Put the menu back on the window (it may have been taken off) and show the bar
      // as it is now.
      if (FMenu && HandleAllocated()) FMenu->SetWindowHandle(FHandle);
      return;
    case WM_DESTROY:
      // The system would destroy the menu with the window; it is the menu's own.
      if (FMenu && FMenu->GetWindowHandle() == FHandle) FMenu->SetWindowHandle(nullptr);
      TWinControl::Dispatch(M);
      return;
    default: TWinControl::Dispatch(M);
  }
}
