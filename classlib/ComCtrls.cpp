/*
 * Wraps the system's tab control and status bar windows, keeping the real state in C++ objects and
 * copying it to the window whenever one exists. Setters store first and send messages only if the
 * handle is allocated; CreateWnd replays the stored state, so a window can be destroyed and
 * recreated without loss. A page control's page list and the window's tab list must stay in the
 * same order, since pages and tabs are matched by index alone. User actions come back through
 * Dispatch, which turns them into the change events or panel drawing.
 */
#include "ComCtrls.h"

#include <algorithm>

#include "Exceptions.h"

// The _PROPS form is for the classes that declare a PublishedProps of their own.
IMPLEMENT_CLASS(TCustomTabControl, TWinControl)
IMPLEMENT_CLASS_PROPS(TTabSheet, TWinControl)
IMPLEMENT_CLASS_PROPS(TPageControl, TCustomTabControl)
IMPLEMENT_CLASS_PROPS(TStatusPanel, TPersistent)
IMPLEMENT_CLASS(TStatusPanels, TPersistent)
IMPLEMENT_CLASS_PROPS(TCustomStatusBar, TWinControl)
IMPLEMENT_CLASS_PROPS(TStatusBar, TCustomStatusBar)

namespace {

// The names follow the order of the enumerators in TTabPosition; the two tables below do the same
// for their enums.
const TEnumType TabPositionType{"TTabPosition", {"tpTop", "tpBottom", "tpLeft", "tpRight"}};
const TEnumType PanelBevelType{"TStatusPanelBevel", {"pbNone", "pbLowered", "pbRaised"}};
const TEnumType PanelStyleType{"TStatusPanelStyle", {"psText", "psOwnerDraw"}};

// Registers the window classes of one group of common controls. CreateParams calls it first,
// because CreateSubClass names a system class that has to exist by then.
void InitCommonControlClass(DWORD Classes) {
  INITCOMMONCONTROLSEX init{sizeof init, Classes};
  InitCommonControlsEx(&init);
}

// First is taken by value, so the additions go to a copy and the caller's list stays as it was.
std::vector<TPropInfo> Joined(std::vector<TPropInfo> First, const std::vector<TPropInfo>& More) {
  First.insert(First.end(), More.begin(), More.end());
  return First;
}

}  // namespace

// The panel classes are not listed: a bar makes its own TStatusPanels, and that list makes the
// panels.
void RegisterComCtrlsClasses() { RegisterClasses<TPageControl, TTabSheet, TStatusBar>(); }

// ------------------------------------------------------------------------- TCustomTabControl

TCustomTabControl::TCustomTabControl(TComponent* AOwner) : TWinControl(AOwner) {
  // The fields are set directly, not through setters, as there is no window to update yet.
  FControlStyle = {csAcceptsControls, csDoubleClicks};
  FWidth = 289;
  FHeight = 193;
  FTabStop = true;
  FColor = clBtnFace;
  FParentColor = false;
}

// The base fills Params first; the subclassing and the style bits then build on that. The tab
// position exists only as style bits here, which is why SetTabPosition has to recreate the window.
void TCustomTabControl::CreateParams(TCreateParams& Params) {
  InitCommonControlClass(ICC_TAB_CLASSES);
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_TABCONTROLA);
  // Keeps the tab control from painting over the pages, which are its child windows.
  Params.Style |= WS_CLIPCHILDREN;
  switch (FTabPosition) {
    case tpTop: break;
    case tpBottom: Params.Style |= TCS_BOTTOM; break;
    // The system requires TCS_MULTILINE with vertical tabs.
    case tpLeft: Params.Style |= TCS_VERTICAL | TCS_MULTILINE; break;
    case tpRight: Params.Style |= TCS_VERTICAL | TCS_RIGHT | TCS_MULTILINE; break;
  }
}

void TCustomTabControl::SetTabPosition(TTabPosition Value) {
  if (Value == FTabPosition) return;
  FTabPosition = Value;
  RecreateWnd();
}

void TCustomTabControl::AdjustClientRect(TRect& Rect) {
  TWinControl::AdjustClientRect(Rect);
  // FALSE asks for the display area that belongs to a given window rectangle, and the answer
  // overwrites Rect. Without a window the tabs take no space, and the base's result stands.
  if (HandleAllocated()) Perform(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&Rect));
}

TRect TCustomTabControl::GetDisplayRect() {
  TRect r = GetClientRect();
  AdjustClientRect(r);
  return r;
}

// Without a handler the change is allowed; a handler can refuse it by clearing the flag.
bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

// Assumes a window: the callers here check HandleAllocated or run after the window is created. The
// cast is needed because TCITEMA has a non-const pointer, though the text is only read when
// inserting.
void TCustomTabControl::InsertTab(int Index, const std::string& Text) {
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(Text.c_str());
  Perform(TCM_INSERTITEMA, WPARAM(Index), reinterpret_cast<LPARAM>(&item));
}

void TCustomTabControl::DeleteTab(int Index) { Perform(TCM_DELETEITEM, WPARAM(Index)); }

void TCustomTabControl::SetTabText(int Index, const std::string& Text) {
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(Text.c_str());
  Perform(TCM_SETITEMA, WPARAM(Index), reinterpret_cast<LPARAM>(&item));
  Realign();  // the tabs may take another row
}

// -1 means that no tab is selected or that there is no window.
int TCustomTabControl::GetTabIndex() { return HandleAllocated() ? int(Perform(TCM_GETCURSEL)) : -1; }

// TCM_SETCURSEL sends no TCN_SELCHANGING or TCN_SELCHANGE, so selecting from code raises no
// events. Without a window the call does nothing, and TPageControl::CreateWnd makes the selection
// later.
void TCustomTabControl::SetTabIndex(int Index) {
  if (HandleAllocated()) Perform(TCM_SETCURSEL, WPARAM(Index));
}

void TCustomTabControl::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_SETFONT) {
    // The tabs take the font's height: the pages' area changes with it.
    TWinControl::Dispatch(Message);
    Realign();
    return;
  }
  if (Message.Msg == CN_NOTIFY) {
    switch (reinterpret_cast<NMHDR*>(Message.LParam)->code) {
      // The sense is inverted: a TRUE result tells the tab control to refuse the change.
      case TCN_SELCHANGING: Message.Result = CanChange() ? FALSE : TRUE; return;
      case TCN_SELCHANGE: Change(); return;
      default: break;
    }
  }
  TWinControl::Dispatch(Message);
}

// ------------------------------------------------------------------------- TTabSheet

std::vector<TPropInfo> TTabSheet::PublishedProps() {
  // Align and Visible are not published, as the page control sets each page's bounds and
  // visibility itself.
  return Joined(ControlProps({"Caption", "Color", "Enabled", "Font", "ParentColor", "ParentFont",
                              "ParentShowHint", "ShowHint"}),
                WinControlProps({"OnEnter", "OnExit"}));
}

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FVisible = false;  // the page control shows its active page
}

// Takes the page out of its control's list, so that no pointer to a destroyed page is left there.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

// RemovePage clears FPageControl and InsertPage sets it again, so the field is not touched here. A
// page that moves goes to the end of the new control's list; nullptr only detaches it.
void TTabSheet::SetPageControl(TPageControl* Value) {
  if (Value == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  if (Value) Value->InsertPage(this);
}

// A page control as parent makes this a page with a tab, not just a child window. InsertPage then
// sets the visual parent.
void TTabSheet::SetParentComponent(TComponent* AParent) {
  if (auto* pages = dynamic_cast<TPageControl*>(AParent)) SetPageControl(pages);
  else TWinControl::SetParentComponent(AParent);
}

int TTabSheet::GetPageIndex() const {
  if (!FPageControl) return -1;
  auto& pages = FPageControl->FPages;
  return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// Value is the final place, counted after the page has been taken out. With pages A, B, C, moving
// A to 2 leaves B, C and then gives B, C, A. The window's tabs go through the same two steps.
void TTabSheet::SetPageIndex(int Value) {
  if (!FPageControl) return;
  TPageControl* pages = FPageControl;
  TTabSheet* active = pages->FActivePage;
  int old = GetPageIndex();
  // An attached page is itself in the list, so the count is at least 1 and the range is valid.
  Value = std::clamp(Value, 0, pages->GetPageCount() - 1);
  if (Value == old) return;
  pages->FPages.erase(pages->FPages.begin() + old);
  pages->FPages.insert(pages->FPages.begin() + Value, this);
  if (pages->HandleAllocated()) {
    pages->DeleteTab(old);
    pages->InsertTab(Value, GetCaption());
    // Deleting and inserting tabs can lose or shift the selection, so the active page is selected
    // again at its new index.
    pages->SetTabIndex(active ? active->GetPageIndex() : -1);
  }
}

// The base handles the message first; then the new caption is copied to the tab.
void TTabSheet::Dispatch(TMessage& Message) {
  TWinControl::Dispatch(Message);
  if (Message.Msg == CM_TEXTCHANGED && FPageControl) FPageControl->PageCaptionChanged(this);
}

// ------------------------------------------------------------------------- TPageControl

std::vector<TPropInfo> TPageControl::PublishedProps() {
  using C = TPageControl;
  // The two events are declared in TCustomTabControl, so their member pointers have that class's
  // type, and the template argument names it.
  return Joined(Joined(ControlProps({"Align", "Enabled", "Font", "ParentFont", "ParentShowHint", "ShowHint",
                                     "Visible"}),
                       WinControlProps({"TabOrder", "TabStop", "OnEnter", "OnExit"})),
                std::vector<TPropInfo>{
                    published::Object<C>("ActivePage", &C::GetActivePage, &C::SetActivePage),
                    published::Enum<C>("TabPosition", &C::GetTabPosition, &C::SetTabPosition, TabPositionType),
                    published::Event<TCustomTabControl>("OnChange", &C::OnChange),
                    published::Event<TCustomTabControl>("OnChanging", &C::OnChanging),
                });
}

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}

// With the back pointers cleared, SetPageControl(nullptr) in a page's later destructor returns at
// once and does not call into a destroyed control.
TPageControl::~TPageControl() {
  // Pages still here are freed by their owner; they no longer belong to this control.
  for (TTabSheet* page : FPages) page->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

TTabSheet* TPageControl::GetPages(int Index) const {
  if (Index < 0 || Index >= GetPageCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FPages[size_t(Index)];
}

int TPageControl::GetActivePageIndex() const { return FActivePage ? FActivePage->GetPageIndex() : -1; }

// An index out of range leaves no page active, where GetPages would throw.
void TPageControl::SetActivePageIndex(int Value) {
  SetActivePage(Value >= 0 && Value < GetPageCount() ? FPages[size_t(Value)] : nullptr);
}

// An unknown or null Current starts so that the first step lands on an end: with 3 pages, forward
// starts at 2 and gives 0, backward starts at 0 and gives 2. Adding n - 1 steps back without a
// negative remainder. A sole page that is already Current gives nullptr.
TTabSheet* TPageControl::FindNextPage(TTabSheet* Current, bool GoForward) const {
  if (FPages.empty()) return nullptr;
  int n = GetPageCount();
  auto it = std::find(FPages.begin(), FPages.end(), Current);
  int start = it == FPages.end() ? (GoForward ? n - 1 : 0) : int(it - FPages.begin());
  int i = GoForward ? (start + 1) % n : (start + n - 1) % n;
  TTabSheet* page = FPages[size_t(i)];
  return page == Current ? nullptr : page;
}

// Acts as a user's choice would, asking CanChange and raising OnChange, which SetActivePage alone
// does not do. The page is activated first because Change reads the selected tab back from the
// window.
void TPageControl::SelectNextPage(bool GoForward) {
  TTabSheet* page = FindNextPage(FActivePage, GoForward);
  if (page && page != FActivePage && CanChange()) {
    SetActivePage(page);
    Change();
  }
}

// The page is listed and linked before it can be activated, since SetActivePage ignores a page
// whose FPageControl is not this control.
void TPageControl::InsertPage(TTabSheet* Page) {
  FPages.push_back(Page);
  Page->FPageControl = this;
  Page->SetParent(this);
  if (HandleAllocated()) InsertTab(GetPageCount() - 1, Page->GetCaption());
  // The first page becomes active by itself, except while loading, when Loaded decides once all
  // pages are in. Otherwise ShowActivePage keeps the new page hidden behind the active one.
  if (!FActivePage && !GetComponentState().Contains(csLoading)) SetActivePage(Page);
  else ShowActivePage();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  auto it = std::find(FPages.begin(), FPages.end(), Page);
  if (it == FPages.end()) return;
  int index = int(it - FPages.begin());
  // A neighbour takes the active page's place: the one after it, else the one before.
  TTabSheet* next = nullptr;
  // The neighbour is picked while the indexes still include Page. With A, B, C and C active, index
  // 2 has nothing after it, so B is next.
  if (Page == FActivePage) {
    if (index + 1 < GetPageCount()) next = FPages[size_t(index) + 1];
    else if (index > 0) next = FPages[size_t(index) - 1];
  }
  FPages.erase(it);
  Page->FPageControl = nullptr;
  if (HandleAllocated()) DeleteTab(index);
  // Done after both the page and its tab are gone, so that the index of the next page matches the
  // window's tabs.
  if (Page == FActivePage) {
    FActivePage = nullptr;
    SetActivePage(next);
  }
  // The state tested is the page control's, not the page's: the parent link is left alone only
  // while the whole control is being destroyed.
  if (!GetComponentState().Contains(csDestroying)) Page->SetParent(nullptr);
}

// Without a window nothing is lost, as CreateWnd reads the captions when it adds the tabs.
void TPageControl::PageCaptionChanged(TTabSheet* Page) {
  if (HandleAllocated()) SetTabText(Page->GetPageIndex(), Page->GetCaption());
}

// nullptr is accepted and leaves no page showing; a page of another control is ignored. Neither
// OnChanging nor OnChange is raised.
void TPageControl::SetActivePage(TTabSheet* Value) {
  if (Value && Value->FPageControl != this) return;
  FActivePage = Value;
  SetTabIndex(Value ? Value->GetPageIndex() : -1);
  ShowActivePage();
}

// The active page is placed, raised and shown before the others are hidden, so the area is not
// empty in between. With no active page all are hidden.
void TPageControl::ShowActivePage() {
  TRect r = GetDisplayRect();
  if (FActivePage) {
    FActivePage->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    FActivePage->BringToFront();
    FActivePage->SetVisible(true);
  }
  for (TTabSheet* page : FPages)
    if (page != FActivePage) page->SetVisible(false);
}

void TPageControl::Change() {
  // The user chose a tab: its page comes up before anyone hears of it.
  int index = GetTabIndex();
  if (index >= 0 && index < GetPageCount()) {
    FActivePage = FPages[size_t(index)];
    ShowActivePage();
  }
  TCustomTabControl::Change();
}

// A new window has no tabs, also after RecreateWnd, so they are rebuilt from FPages. Realign comes
// last because the display area depends on the tabs.
void TPageControl::CreateWnd() {
  TCustomTabControl::CreateWnd();
  for (int i = 0; i < GetPageCount(); ++i) InsertTab(i, FPages[size_t(i)]->GetCaption());
  SetTabIndex(GetActivePageIndex());
  Realign();
}

// Completes what InsertPage put off during loading: an active page set by then is kept, otherwise
// the first page is taken.
void TPageControl::Loaded() {
  TCustomTabControl::Loaded();
  if (!FActivePage && !FPages.empty()) SetActivePage(FPages.front());
  else ShowActivePage();
}

// Hidden pages are sized too, so they already fit when they are shown. The area is asked for
// afresh and not taken from Rect.
void TPageControl::AlignControls(TControl* AControl, TRect& Rect) {
  TCustomTabControl::AlignControls(AControl, Rect);
  TRect r = GetDisplayRect();
  for (TTabSheet* page : FPages) page->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// ------------------------------------------------------------------------- status panels

std::vector<TPropInfo> TStatusPanel::PublishedProps() {
  using C = TStatusPanel;
  return {
      published::Enum<C>("Alignment", &C::GetAlignment, &C::SetAlignment, AlignmentType),
      published::Enum<C>("Bevel", &C::GetBevel, &C::SetBevel, PanelBevelType),
      published::Enum<C>("Style", &C::GetStyle, &C::SetStyle, PanelStyleType),
      published::Str<C>("Text", &C::GetText, &C::SetText),
      published::Int<C>("Width", &C::GetWidth, &C::SetWidth),
  };
}

// -1 for a panel without a bar or not in the bar's list; UpdatePanel ignores that index.
int TStatusPanel::GetIndex() const { return FStatusBar ? FStatusBar->FPanels->IndexOf(this) : -1; }

// A new width moves the edges of the parts after it, so it needs all panels updated; other changes
// concern one part only.
void TStatusPanel::Changed(bool AllPanels) {
  if (!FStatusBar) return;
  if (AllPanels) FStatusBar->UpdatePanels(true, true);
  else FStatusBar->UpdatePanel(GetIndex());
}

void TStatusPanel::SetText(const std::string& Value) {
  if (Value == FText) return;
  FText = Value;
  Changed(false);
}

void TStatusPanel::SetWidth(int Value) {
  // Edges are running sums of the widths, and an edge of -1 means "to the right end", so negative
  // widths must not get in.
  Value = std::max(Value, 0);
  if (Value == FWidth) return;
  FWidth = Value;
  Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
  if (Value == FBevel) return;
  FBevel = Value;
  Changed(false);
}

void TStatusPanel::SetStyle(TStatusPanelStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed(false);
}

// The fields are copied directly so that the bar is updated once, not once for each setter. The
// panel stays with its own bar.
void TStatusPanel::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TStatusPanel*>(Source);
  if (!other) {
    TPersistent::Assign(Source);
    return;
  }
  FText = other->FText;
  FWidth = other->FWidth;
  FAlignment = other->FAlignment;
  FBevel = other->FBevel;
  FStyle = other->FStyle;
  Changed(true);
}

// The list owns its panels and frees them.
TStatusPanels::~TStatusPanels() {
  for (TStatusPanel* panel : FItems) panel->Free();
}

TStatusPanel* TStatusPanels::Add() {
  auto* panel = NewObject<TStatusPanel>(FStatusBar);
  FItems.push_back(panel);
  if (FStatusBar) FStatusBar->UpdatePanels(true, true);
  return panel;
}

void TStatusPanels::Delete(int Index) {
  // Throws on a bad index before anything has been changed.
  TStatusPanel* panel = GetItems(Index);
  FItems.erase(FItems.begin() + Index);
  panel->Free();
  if (FStatusBar) FStatusBar->UpdatePanels(true, true);
}

void TStatusPanels::Clear() {
  for (TStatusPanel* panel : FItems) panel->Free();
  FItems.clear();
  if (FStatusBar) FStatusBar->UpdatePanels(true, true);
}

TStatusPanel* TStatusPanels::GetItems(int Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[size_t(Index)];
}

int TStatusPanels::IndexOf(const TStatusPanel* Panel) const {
  auto it = std::find(FItems.begin(), FItems.end(), Panel);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TStatusPanels::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TStatusPanels*>(Source);
  if (!other) {
    TPersistent::Assign(Source);
    return;
  }
  for (TStatusPanel* panel : FItems) panel->Free();
  FItems.clear();
  // Each copy is bound to this list's bar, not the source's, and the window is updated once after
  // the loop.
  for (TStatusPanel* source : other->FItems) {
    auto* panel = NewObject<TStatusPanel>(FStatusBar);
    panel->FText = source->FText;
    panel->FWidth = source->FWidth;
    panel->FAlignment = source->FAlignment;
    panel->FBevel = source->FBevel;
    panel->FStyle = source->FStyle;
    FItems.push_back(panel);
  }
  if (FStatusBar) FStatusBar->UpdatePanels(true, true);
}

// ------------------------------------------------------------------------- TCustomStatusBar

std::vector<TPropInfo> TCustomStatusBar::StatusBarProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomStatusBar;
  // Built on the first call and shared after that. Derived classes choose by name what they
  // publish; TCustomStatusBar itself publishes nothing.
  static const std::vector<TPropInfo> all = {
      published::Object<C>("Panels", &C::GetPanels, &C::SetPanels),
      published::Bool<C>("SimplePanel", &C::GetSimplePanel, &C::SetSimplePanel),
      published::Str<C>("SimpleText", &C::GetSimpleText, &C::SetSimpleText),
      published::Bool<C>("SizeGrip", &C::GetSizeGrip, &C::SetSizeGrip),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TStatusBar::PublishedProps() {
  return Joined(ControlProps({"Align", "Color", "Enabled", "Font", "ParentColor", "ParentFont", "ParentShowHint",
                              "ShowHint", "Visible", "OnClick", "OnDblClick"}),
                StatusBarProps({"Panels", "SimplePanel", "SimpleText", "SizeGrip"}));
}

TCustomStatusBar::TCustomStatusBar(TComponent* AOwner)
    : TWinControl(AOwner), FPanels(NewObject<TStatusPanels>(this)), FCanvas(NewObject<TCanvas>()) {
  FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks};
  FWidth = 200;
  FHeight = 19;
  FAlign = alBottom;
  FColor = clBtnFace;
  FParentColor = false;
}

// The window goes first, while the panels and the canvas that Dispatch uses for drawing still
// exist.
TCustomStatusBar::~TCustomStatusBar() {
  DestroyHandle();
  FPanels->Free();
  FCanvas->Free();
}

void TCustomStatusBar::CreateParams(TCreateParams& Params) {
  InitCommonControlClass(ICC_BAR_CLASSES);
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, STATUSCLASSNAMEA);
  // The library places the bar (Align), not the window itself.
  Params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
  // The grip is a window style, so SetSizeGrip recreates the window to change it.
  if (FSizeGrip) Params.Style |= SBARS_SIZEGRIP;
}

// The panels are sent even in simple mode, so they are ready when SetSimplePanel(false) brings
// them back.
void TCustomStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdatePanels(true, true);
  if (FSimplePanel) {
    Perform(SB_SIMPLE, TRUE);
    UpdateSimpleText();
  }
}

// Without a window only the flag is kept, and CreateWnd applies it.
void TCustomStatusBar::SetSimplePanel(bool Value) {
  if (Value == FSimplePanel) return;
  FSimplePanel = Value;
  if (!HandleAllocated()) return;
  Perform(SB_SIMPLE, Value);
  if (Value) UpdateSimpleText();
}

void TCustomStatusBar::SetSimpleText(const std::string& Value) {
  if (Value == FSimpleText) return;
  FSimpleText = Value;
  UpdateSimpleText();
}

void TCustomStatusBar::SetSizeGrip(bool Value) {
  if (Value == FSizeGrip) return;
  FSizeGrip = Value;
  RecreateWnd();
}

// SB_SIMPLEID addresses the simple mode's text rather than a part. Outside that mode the text just
// waits in FSimpleText until the mode is turned on.
void TCustomStatusBar::UpdateSimpleText() {
  if (HandleAllocated() && FSimplePanel)
    Perform(SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(FSimpleText.c_str()));
}

void TCustomStatusBar::UpdatePanel(int Index) {
  if (!HandleAllocated() || Index < 0 || Index >= FPanels->GetCount()) return;
  TStatusPanel* panel = FPanels->GetItems(Index);
  // The low byte is the part's index and the bits above it the drawing style: a raised panel 2
  // gives 0x0202. pbLowered adds nothing, as a sunken border is the default.
  WPARAM flags = WPARAM(Index);
  if (panel->GetBevel() == pbNone) flags |= SBT_NOBORDERS;
  else if (panel->GetBevel() == pbRaised) flags |= SBT_POPOUT;
  if (panel->GetStyle() == psOwnerDraw) {
    // An owner-drawn part has no text; the bar keeps the pointer as item data and asks for drawing
    // through CN_DRAWITEM.
    Perform(SB_SETTEXTA, flags | SBT_OWNERDRAW, reinterpret_cast<LPARAM>(panel));
    return;
  }
  // The bar centres text after one tab and right-aligns it after two.
  static const char* const prefixes[] = {"", "\t\t", "\t"};
  // The prefix is picked by the numeric value of TAlignment, so the order of the array has to
  // match that enum.
  std::string text = prefixes[panel->GetAlignment()] + panel->GetText();
  Perform(SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(text.c_str()));
}

// Edges go before texts, because a text can only be set on a part that exists.
void TCustomStatusBar::UpdatePanels(bool UpdateRects, bool UpdateText) {
  if (!HandleAllocated()) return;
  int n = FPanels->GetCount();
  if (UpdateRects) {
    // Each part ends where its panel's width ends; the last one reaches the edge.
    std::vector<int> edges;
    int x = 0;
    for (int i = 0; i < n; ++i) {
      // Widths 50, 80 and 60 give the edges 50, 130 and -1; the last width is not used.
      x += FPanels->GetItems(i)->GetWidth();
      edges.push_back(i + 1 < n ? x : -1);
    }
    // With no panels the bar still gets one part across its whole width, and its text is cleared
    // below so that no old text remains.
    if (edges.empty()) edges.push_back(-1);
    Perform(SB_SETPARTS, WPARAM(edges.size()), reinterpret_cast<LPARAM>(edges.data()));
    if (n == 0) Perform(SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
  }
  if (UpdateText)
    for (int i = 0; i < n; ++i) UpdatePanel(i);
}

// Without a handler the part is filled with the brush that Dispatch has set to the bar's colour.
void TCustomStatusBar::DrawPanel(TStatusPanel* Panel, const TRect& Rect) {
  if (OnDrawPanel) OnDrawPanel(this, Panel, Rect);
  else FCanvas->FillRect(Rect);
}

void TCustomStatusBar::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_DRAWITEM) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
    // The comparison is unsigned, so an id of -1 is rejected along with any index past the last
    // panel.
    if (d->itemID < UINT(FPanels->GetCount())) {
      FCanvas->SetHandle(d->hDC);
      // The destructor takes the DC off the canvas even if the drawing handler throws; the DC is
      // only lent for this message.
      struct Release {
        TCanvas* C;
        ~Release() { C->SetHandle(nullptr); }
      } release{FCanvas};
      FCanvas->SetFont(GetFont());
      FCanvas->GetBrush()->SetColor(FColor);
      DrawPanel(FPanels->GetItems(int(d->itemID)), d->rcItem);
    }
    // The message counts as handled even when the id matched no panel and nothing was drawn.
    Message.Result = TRUE;
    return;
  }
  TWinControl::Dispatch(Message);
}
