/*
 * Decides which windows of the current thread get a skin, and creates, tracks and releases the
 * objects that paint them. A CBT hook passes window creation, activation and destruction to the
 * manager in `current`, which skins size grips, popup menus, MDI children and activated windows
 * when the skin data allows it. Bulk work goes through PostAction, which keeps one pending action
 * for the timer; DoTimer then runs it for FCurrentSkinData. Window skins are listed in FFormSkins,
 * and those without an owning control also in FMadeHere, because the manager must free them; popup
 * skins belong to FPopupSkins. FActiveState 4 is final: it is set on destruction and turns the
 * hook, the timer and the skinning calls into no-ops.
 */
#include "WinSkinDlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "classlib/Controls.h"
#include "classlib/Forms.h"
#include "classlib/Screen.h"
#include "classlib/Timer.h"
#include "skin/SkinMessages.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"
#include "skin/WinSkinMenu.h"

// The linker places this symbol at the module's load address, so its address is the module's
// HINSTANCE, in a DLL as well as in a program.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// A hook procedure gets no user data, so it finds the manager here. The manager constructed last
// is the one that receives the hook's calls.
TSkinManage* current = nullptr;

// The instance the class library names its key after: this module.
HINSTANCE ProgramInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// The name joins the low 32 bits of the module address and the thread id, eight hex digits each:
// module 0x400000 on thread 0x1A2C gives "ControlOfs0040000000001A2C". FindVCLControl works only
// if the class library stores its window property under this same name.
struct TControlKey {
  std::string Name;
  UINT Message = 0;
  ATOM Atom = 0;
  TControlKey() {
    char name[64];
    std::snprintf(name, sizeof name, "ControlOfs%.8lX%.8lX",
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(ProgramInstance()) & 0xFFFFFFFFu),
                  static_cast<unsigned long>(GetCurrentThreadId()));
    Name = name;
    Message = RegisterWindowMessageA(name);
    Atom = GlobalAddAtomA(name);
  }
  // Global atoms outlive the process unless they are deleted; this gives back the one reference
  // the constructor took.
  ~TControlKey() {
    if (Atom) GlobalDeleteAtom(Atom);
  }
};

// Built on the first call, so the thread id in the name is that of the first caller and stays so
// for later calls from other threads.
const TControlKey& ControlKey() {
  static const TControlKey key;
  return key;
}

std::string Lower(std::string Text) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values that a
  // signed char has above 127.
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return Text;
}

// The window's class; empty when it cannot be read (a window on its way out).
std::string ClassOf(HWND Window) {
  char name[256];
  const int n = GetClassNameA(Window, name, sizeof name);
  return n > 0 ? std::string(name, size_t(n)) : std::string();
}

// The popup menu class is the integer atom #32768, whether given as that atom or by
// its name (which has no letters to compare without case). Other atoms are other classes.
bool MayBePopupMenuClass(LPCSTR ClassName) {
  // With no class given nothing can be ruled out, so the caller goes on to read the real name.
  // Below, 0x8000 is 32768, the atom's number.
  if (!ClassName) return true;
  if (IS_INTRESOURCE(ClassName)) return LOWORD(reinterpret_cast<ULONG_PTR>(ClassName)) == 0x8000;
  return std::strcmp(ClassName, "#32768") == 0;
}

bool IsOwnThreadWindow(HWND Window) {
  return IsWindow(Window) && GetWindowThreadProcessId(Window, nullptr) == GetCurrentThreadId();
}

// Null for a component that is not a form and for a form without a window, so callers must not
// match the result against a null window.
HWND FormHandle(TComponent* Component) {
  auto* form = dynamic_cast<TCustomForm*>(Component);
  return form && form->HandleAllocated() ? form->GetHandle() : nullptr;
}

}  // namespace

const std::string& ControlKeyName() { return ControlKey().Name; }

TWinControl* FindVCLControl(HWND Window) {
  // The property holds a pointer that means something only in this process, so windows of other
  // threads, and with them other processes, are refused before it is read.
  if (!Window || !IsOwnThreadWindow(Window)) return nullptr;
  return static_cast<TWinControl*>(GetPropA(Window, MAKEINTATOM(ControlKey().Atom)));
}

// Negative codes must be passed on untouched. The result is whatever the next hook returns, so
// this hook itself never blocks a creation, activation or destruction.
LRESULT CALLBACK SkinCBTHookProc(int Code, WPARAM WParam, LPARAM LParam) {
  TSkinManage* manager = current;
  HHOOK hook = manager ? manager->GetHook() : nullptr;
  if (Code >= 0 && manager && manager->GetActiveState() != 4) {
    HWND window = reinterpret_cast<HWND>(WParam);
    switch (Code) {
      case HCBT_CREATEWND:
        manager->WindowCreated(window, reinterpret_cast<const CBT_CREATEWNDA*>(LParam));
        break;
      case HCBT_DESTROYWND:
        // Only popup skins are dropped here; form skins leave the lists through FormSkinGone or
        // Purge.
        manager->UnskinPopupMenu(window);
        break;
      case HCBT_ACTIVATE:
        manager->WindowActivated(window);
        break;
      default:
        break;
    }
  }
  return CallNextHookEx(hook, Code, WParam, LParam);
}

// ---- The manager

TSkinManage::TSkinManage() : FTimer(NewObject<TTimer>(nullptr)) {
  // Fixes the key's thread id now, unless it has been built before.
  ControlKey();
  FTimer->SetEnabled(false);
  // Only a starting value: PostAction sets the interval anew before it enables the timer.
  FTimer->SetInterval(250);
  FTimer->SetOnTimer([this](TObject*) { DoTimer(); });
  current = this;
}

TSkinManage::~TSkinManage() {
  // Set before anything is torn down, so that hook calls and timer ticks arriving during the
  // clean-up do nothing.
  FActiveState = 4;
  FEnabled = false;
  RemoveHook();
  FTimer.reset();
  // Walks a copy because FreeFormSkin changes the list. Skins outside FMadeHere are not freed
  // here, only forgotten when the list is cleared.
  for (TWinSkinForm* skin : std::vector<TWinSkinForm*>(FFormSkins)) {
    if (!FMadeHere.count(skin)) continue;
    // Unskin needs a live window; a skin in state 6 is treated as if its window had already gone.
    if (IsWindow(skin->GetHandle()) && skin->GetAttachState() != 6)
      skin->Unskin();
    else
      skin->DetachOnDestroy();
    FreeFormSkin(skin);
  }
  FFormSkins.clear();
  FMadeHere.clear();
  FPopupSkins.clear();
  if (current == this) current = nullptr;
}

TSkinManage* TSkinManage::Current() { return current; }

void TSkinManage::InstallHook() {
  if (FHook) return;
  // The module is null because the procedure lies in this process and the hook covers this thread
  // only.
  FHook = SetWindowsHookExA(WH_CBT, SkinCBTHookProc, nullptr, GetCurrentThreadId());
}

void TSkinManage::RemoveHook() {
  if (FHook) UnhookWindowsHookEx(FHook);
  FHook = nullptr;
}

// Null and duplicates are ignored. The first sfMainform entry becomes the main one, and
// FCurrentSkinData is filled only when empty, so an action already waiting keeps its target.
void TSkinManage::AddSkinData(TSkinData* SkinData) {
  if (!SkinData || std::find(FSkinDatas.begin(), FSkinDatas.end(), SkinData) != FSkinDatas.end()) return;
  FSkinDatas.push_back(SkinData);
  if (!FMainSkinData && SkinData->GetSkinFormtype() == sfMainform) FMainSkinData = SkinData;
  if (!FCurrentSkinData) FCurrentSkinData = SkinData;
}

void TSkinManage::RemoveSkinData(TSkinData* SkinData) {
  FSkinDatas.erase(std::remove(FSkinDatas.begin(), FSkinDatas.end(), SkinData), FSkinDatas.end());
  // No other entry is promoted to main; while there is none, CanSkin accepts every class.
  if (FMainSkinData == SkinData) FMainSkinData = nullptr;
  if (FCurrentSkinData == SkinData) FCurrentSkinData = nullptr;
  // Nothing may keep painting with elements that are about to go.
  for (auto it = FPopupSkins.begin(); it != FPopupSkins.end();)
    if ((*it)->GetSkinData() == SkinData)
      it = FPopupSkins.erase(it);
    else
      ++it;
  // During shutdown the form skins are left to the destructor.
  if (FActiveState == 4) return;
  for (TWinSkinForm* skin : std::vector<TWinSkinForm*>(FFormSkins))
    if (skin->GetSkinData() == SkinData) UnskinAndFree(skin);
}

void TSkinManage::SetActive(bool Value) {
  if (FActiveState == 4) return;
  // Activating raises 0 to 1 but never lowers a higher state: 2 stays 2.
  if (Value)
    FActiveState = std::max(FActiveState, 1);
  else
    FActiveState = 0;
}

void TSkinManage::DropCaptionButtons(TSkinData* SkinData) {
  for (TWinSkinForm* skin : FFormSkins)
    if (skin->GetSkinData() == SkinData) skin->DropCaptionButtons();
}

// The search keeps a skin from being listed twice, whoever reports it.
void TSkinManage::FormSkinAttaching(TWinSkinForm* Skin) {
  if (std::find(FFormSkins.begin(), FFormSkins.end(), Skin) == FFormSkins.end()) FFormSkins.push_back(Skin);
}

// Only forgets the skin and does not free it. Both containers must drop it, or later loops would
// use a dead pointer.
void TSkinManage::FormSkinGone(TWinSkinForm* Skin) {
  FFormSkins.erase(std::remove(FFormSkins.begin(), FFormSkins.end(), Skin), FFormSkins.end());
  FMadeHere.erase(Skin);
}

void TSkinManage::SetMenuTracking(int Kind) {
  // The form skins say 1 for a window's menu, 3 for a menu-bar popup, 2 for the system
  // menu; a context menu is what is left.
  FMenuKind = Kind == 2 ? 2 : (Kind == 1 || Kind == 3) ? 1 : 0;
  // SkinPopupMenu hands this flag to the next popup as its mark. Kind 3 thus gives FMenuKind 1
  // with the flag set, while kind 1 gives the same FMenuKind without it.
  FMenuFlag = Kind == 3;
}

void TSkinManage::SetMDIMaximized(bool Maximized) {
  if (Maximized == FMDIMaximized) return;
  // Recorded before the option is checked, so the state stays right even when xoMDIChildBorder
  // leaves the children's frames alone.
  FMDIMaximized = Maximized;
  if (FMainSkinData && FMainSkinData->GetOptions().Contains(xoMDIChildBorder)) return;
  for (TWinSkinForm* skin : std::vector<TWinSkinForm*>(FFormSkins)) {
    if (!(GetWindowLongPtrA(skin->GetHandle(), GWL_EXSTYLE) & WS_EX_MDICHILD)) continue;
    if (Maximized) {
      // A maximized child goes without its window region; on restoring it is computed again.
      // FrameChanged comes after the region change in both cases.
      skin->DropRegion();
      skin->FrameChanged();
    } else {
      skin->UpdateRegion();
      skin->FrameChanged();
    }
  }
}

TWinSkinForm* TSkinManage::FindFormSkin(HWND Window) const {
  for (TWinSkinForm* skin : FFormSkins)
    if (skin->GetHandle() == Window) return skin;
  return nullptr;
}

TWinSkinPopMenu* TSkinManage::FindPopupSkin(HWND Window) const {
  for (const auto& skin : FPopupSkins)
    if (skin->GetHandle() == Window) return skin.get();
  return nullptr;
}

void TSkinManage::MarkPopupSkins() {
  for (const auto& skin : FPopupSkins) skin->SetMark(true);
}

void TSkinManage::SetPopupMenuHandle(HMENU Menu) {
  // SkinPopupMenu attaches popups with a null menu, because the handle is not known at creation.
  // The newest popup still lacking one gets it.
  for (auto it = FPopupSkins.rbegin(); it != FPopupSkins.rend(); ++it)
    if (!(*it)->GetMenu()) {
      (*it)->SetMenu(Menu);
      return;
    }
}

// Takes the oldest popup of this menu that has a background, else the one painted last, even if
// that belongs to another menu. Null when neither exists.
TBitmap* TSkinManage::PopupBackground(HMENU Menu) const {
  for (const auto& skin : FPopupSkins)
    if (skin->GetMenu() == Menu && !skin->GetBackground()->GetEmpty()) return skin->GetBackground();
  TWinSkinPopMenu* last = TWinSkinPopMenu::LastPainted();
  return last && !last->GetBackground()->GetEmpty() ? last->GetBackground() : nullptr;
}

TBitmap* TSkinManage::PopupItemBackground(HWND Window, HMENU Menu, POINT& Origin) const {
  // The window's own popup comes first, then one with the same menu, then the last painted. The
  // loop does not stop at a match, so the newest match wins. Origin is written only when a bitmap
  // is returned.
  TWinSkinPopMenu* skin = Window ? FindPopupSkin(Window) : nullptr;
  if (!skin || skin->GetBackground()->GetEmpty())
    for (const auto& s : FPopupSkins)
      if (Menu && s->GetMenu() == Menu && !s->GetBackground()->GetEmpty()) skin = s.get();
  if (!skin || skin->GetBackground()->GetEmpty()) skin = TWinSkinPopMenu::LastPainted();
  if (!skin || skin->GetBackground()->GetEmpty()) return nullptr;
  Origin = skin->ClientOrigin();
  return skin->GetBackground();
}

// ---- The hook's cases

void TSkinManage::WindowCreated(HWND Window, const CBT_CREATEWNDA* Create) {
  // Without a creation record the styles and parent are read from the window itself.
  const CREATESTRUCTA* record = Create ? Create->lpcs : nullptr;
  const LONG_PTR style = record ? LONG_PTR(record->style) : GetWindowLongPtrA(Window, GWL_STYLE);
  const LONG_PTR ex = record ? LONG_PTR(record->dwExStyle) : GetWindowLongPtrA(Window, GWL_EXSTYLE);
  // Reading a class name is a round trip to the window server under Wine, and every
  // window of the thread passes here: the record's styles, parent and class first rule
  // out what cannot be a size grip of a skinned window, a popup menu or an MDI child.
  const bool mayBeGrip = (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) &&
                         FindFormSkin(record ? record->hwndParent : GetParent(Window)) != nullptr;
  const bool mayBeMenu = !(style & WS_CHILD) && (!record || MayBePopupMenuClass(record->lpszClass));
  if (!mayBeGrip && !mayBeMenu && !(ex & WS_EX_MDICHILD)) return;
  // System classes come as atoms in the creation record: the name is read back.
  const std::string name = Lower(ClassOf(Window));
  if (name.empty()) return;
  // The class must be checked again because low style bits mean different things per class: an
  // edit box with ES_UPPERCASE (0x8) also passes the SBS_SIZEBOX test.
  if (name == "scrollbar" && (style & (SBS_SIZEBOX | SBS_SIZEGRIP))) {
    if (TWinSkinForm* parent = FindFormSkin(GetParent(Window))) parent->SkinChildWindow(Window);
  } else if (name == "#32768" && !(style & WS_CHILD)) {
    SkinPopupMenu(Window);
  } else if (ex & WS_EX_MDICHILD) {
    SkinWindow(Window);
  }
}

void TSkinManage::WindowActivated(HWND Window) {
  // Leaving state 0 lets PostAction start the timer from now on. SkinWindow still refuses while
  // FEnabled is false.
  if (FActiveState == 0) FActiveState = 1;
  SkinWindow(Window);
}

// ---- Skinning windows

void TSkinManage::Purge() {
  if (FActiveState == 4) return;
  for (TWinSkinForm* skin : std::vector<TWinSkinForm*>(FFormSkins))
    if (skin->GetAttachState() == 6 && (FMadeHere.count(skin) || skin->GetOwner())) FreeFormSkin(skin);
}

void TSkinManage::FreeFormSkin(TWinSkinForm* Skin) {
  // The destructor takes it off the lists; skins made by others are only let go.
  if (FMadeHere.count(Skin) || Skin->GetOwner()) {
    Skin->Free();
  } else {
    FormSkinGone(Skin);
  }
}

// A live window gets its own look back and is repainted. Either way the skin leaves the lists and
// may be freed, so the pointer must not be used afterwards; the saUnskinAll loop relies on this to
// end.
void TSkinManage::UnskinAndFree(TWinSkinForm* Skin) {
  if (IsWindow(Skin->GetHandle()) && Skin->GetAttachState() != 6) {
    Skin->Unskin();
    Skin->RepaintWindow(Skin->GetHandle());
  } else {
    Skin->DetachOnDestroy();
  }
  FreeFormSkin(Skin);
}

// Returns true only when a new skin was attached; false also covers a window that already has one.
bool TSkinManage::SkinWindow(HWND Window) {
  if (!FEnabled || FActiveState == 4) return false;
  // Windows of other threads keep their own look: their messages do not come here.
  if (!IsOwnThreadWindow(Window)) return false;
  // Windows reuses handles, so a finished skin still listed under this handle would make the new
  // window look skinned already.
  Purge();
  if (FindFormSkin(Window)) return false;
  // An answer of 1 means the window already has a skin. Sending runs the window's own code, which
  // may destroy it, hence the second IsWindow.
  if (SendMessageA(Window, SKM_QUERY, 0, 0) == 1 || !IsWindow(Window)) return false;
  TComponent* control = nullptr;
  if (Screen)
    for (int i = 0; i < Screen->GetFormCount() && !control; ++i)
      if (FormHandle(Screen->GetForms(i)) == Window) control = Screen->GetForms(i);
  if (!control) control = FindVCLControl(Window);
  const LONG_PTR style = GetWindowLongPtrA(Window, GWL_STYLE), ex = GetWindowLongPtrA(Window, GWL_EXSTYLE);
  const bool mdiChild = (ex & WS_EX_MDICHILD) != 0;
  // Child windows are refused unless they are MDI children, sit directly in an MDI client, or a
  // saSkinAll action has lifted the check.
  if (!FSkinChildren && (style & WS_CHILD) && !mdiChild && Lower(ClassOf(GetParent(Window))) != "mdiclient")
    return false;
  const std::string name = ClassOf(Window);
  if (name.empty()) return false;
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(Window, GWLP_HINSTANCE));
  // A window without a control must come from this module, the program or the standard dialog
  // class, so windows created by other libraries keep their look.
  if (!control && instance != ProgramInstance() && instance != GetModuleHandleA(nullptr) && name != "#32770")
    return false;
  RECT r{};
  GetWindowRect(Window, &r);
  // Empty windows are skipped, but an MDI child may arrive from the creation hook before its final
  // size is known.
  if ((r.right <= r.left || r.bottom <= r.top) && !mdiChild) return false;
  // The value itself, whatever the skin data's DisableTag says.
  if (control && control->GetTag() == 99) return false;
  if (name.find("TcxPopupEditPopupWindow") != std::string::npos || name == "TApplication") return false;
  if (!CanSkin(name)) return false;
  TSkinData* data = FindSkinData(Window);
  if (!data || !data->GetSkinLoaded()) return false;
  TWinSkinForm* skin = NewObject<TWinSkinForm>(control);
  // With a control, that control owns the skin and frees it; without one, this entry makes the
  // manager responsible.
  if (!control) FMadeHere.insert(skin);
  skin->SetHandle(Window);
  if (auto* form = dynamic_cast<TCustomForm*>(control))
    skin->InitForm(data, form);
  else
    skin->InitWindow(data);
  FormSkinAttaching(skin);
  // Posted rather than sent, so it is handled after the creation or activation now in progress.
  PostMessageA(Window, SKM_FINISH, 0, 1000);
  return true;
}

void TSkinManage::SkinForm(TComponent* Form) {
  auto* form = dynamic_cast<TCustomForm*>(Form);
  // Hidden forms and those without a window are passed over; the hook reaches them when they are
  // activated.
  if (!form || !form->GetVisible() || !form->HandleAllocated()) return;
  if (GetWindowLongPtrA(form->GetHandle(), GWL_STYLE) & WS_CHILD) return;
  SkinWindow(form->GetHandle());
}

bool TSkinManage::CanSkin(const std::string& ClassName) const {
  if (!FMainSkinData) return true;
  // Without xoPreview, a class with "preview" anywhere in its name is refused in any case, for
  // example TPrintPreviewForm.
  if (!FMainSkinData->GetOptions().Contains(xoPreview) && Lower(ClassName).find("preview") != std::string::npos)
    return false;
  return FMainSkinData->CanSkinForm(ClassName);
}

TComponent* TSkinManage::OwnerForm(TSkinData* SkinData) const {
  TComponent* owner = SkinData->GetOwner();
  return dynamic_cast<TCustomForm*>(owner) ? owner : nullptr;
}

// Goes from the most specific to the most general: the form's own entry, then sfDialog for message
// boxes and dialogs, then sfMainform, the newest first in each group. The last resort is the
// oldest entry, whatever its type, so the result is null only for an empty list.
TSkinData* TSkinManage::FindSkinData(HWND Window) const {
  if (FSkinDatas.empty()) return nullptr;
  // Window is tested because an owner form without a handle yields null, which would otherwise
  // match a null window.
  for (auto it = FSkinDatas.rbegin(); it != FSkinDatas.rend(); ++it)
    if ((*it)->GetSkinFormtype() == sfOnlyThisForm && Window && FormHandle(OwnerForm(*it)) == Window) return *it;
  const std::string name = Lower(ClassOf(Window));
  if (name == "tmessageform" || name == "#32770")
    for (auto it = FSkinDatas.rbegin(); it != FSkinDatas.rend(); ++it)
      if ((*it)->GetSkinFormtype() == sfDialog) return *it;
  for (auto it = FSkinDatas.rbegin(); it != FSkinDatas.rend(); ++it)
    if ((*it)->GetSkinFormtype() == sfMainform) return *it;
  return FSkinDatas.front();
}

void TSkinManage::SkinPopupMenu(HWND Window) {
  if (!FEnabled || FActiveState == 4) return;
  if (SendMessageA(Window, SKM_QUERY, 0, 0) == 1 || FindPopupSkin(Window)) return;
  TSkinData* data = FindSkinData(Window);
  if (!data || !data->GetSkinLoaded()) return;
  const TSkinControlTypes kinds = data->GetSkinControls();
  // FMenuKind decides which option counts. A menu-bar popup has kind 1 and needs xcMainMenu or
  // xcMenuItem; a context menu has kind 0 and needs xcPopupMenu.
  const bool allowed = FMenuKind == 0   ? kinds.Contains(xcPopupMenu)
                       : FMenuKind == 1 ? kinds.Contains(xcMainMenu) || kinds.Contains(xcMenuItem)
                                        : kinds.Contains(xcSystemMenu);
  if (!allowed) return;
  TOwned<TWinSkinPopMenu> skin(NewObject<TWinSkinPopMenu>());
  skin->Attach(Window, data, nullptr);
  skin->SetMark(FMenuFlag);
  FPopupSkins.push_back(std::move(skin));
}

void TSkinManage::UnskinPopupMenu(HWND Window) {
  for (auto it = FPopupSkins.begin(); it != FPopupSkins.end(); ++it)
    if ((*it)->GetHandle() == Window) {
      (*it)->Detach();
      FPopupSkins.erase(it);
      break;
    }
  // Submenus keep the kind of their menu while any popup is open; once the last has closed, the
  // next popup counts as a context menu again.
  if (FPopupSkins.empty()) {
    FMenuFlag = false;
    FMenuKind = 0;
  }
}

// ---- Actions

void TSkinManage::PostAction(TSkinAction Action, unsigned DelayMs) {
  FPendingAction = Action;
  if (!FTimer) return;
  FTimer->SetEnabled(false);
  FTimer->SetInterval(int(DelayMs));
  if (FActiveState != 0) {
    FTimer->SetEnabled(true);
  } else if (Action == saSkinAll || Action == saUnskinAll) {
    FEnabled = Action == saSkinAll;
  }
}

void TSkinManage::RunPendingAction() {
  if (FTimer) FTimer->SetEnabled(false);
  DoTimer();
}

void TSkinManage::DoTimer() {
  // Makes the timer one-shot. If there is no current skin data, the action stays in its slot.
  if (FTimer) FTimer->SetEnabled(false);
  TSkinData* data = FCurrentSkinData;
  if (!data || FActiveState == 4) return;
  const int action = FPendingAction;
  FPendingAction = 0;
  // Such skin data touches only the form that owns it, so each case stops at the first match.
  if (data->GetSkinFormtype() == sfOnlyThisForm) {
    switch (action) {
      case saSkinAll: {
        FEnabled = true;
        FSkinChildren = true;
        TComponent* owner = OwnerForm(data);
        if (Screen && owner)
          for (int i = Screen->GetFormCount() - 1; i >= 0; --i)
            if (Screen->GetForms(i) == owner) {
              SkinForm(owner);
              break;
            }
        FSkinChildren = false;
        break;
      }
      case saUnskinAll:
        FEnabled = false;
        Purge();
        // UnskinAndFree removes an entry from this very list and invalidates the iterator, so the
        // loop has to stop right after it.
        for (auto it = FFormSkins.rbegin(); it != FFormSkins.rend(); ++it)
          if ((*it)->GetSkinData() == data) {
            UnskinAndFree(*it);
            break;
          }
        break;
      case saRefresh:
        Purge();
        for (TWinSkinForm* skin : FFormSkins)
          if (skin->GetSkinData() == data) {
            skin->DropCaptionButtons();
            skin->ReadFrameMetrics();
            skin->RefreshSkin();
            break;
          }
        break;
      case saPurge:
        Purge();
        break;
      default:
        break;
    }
  } else {
    switch (action) {
      case saSkinAll:
        FEnabled = true;
        FSkinChildren = true;
        Purge();
        // Skinning sends messages that can close forms, so the index is checked against the count
        // again before each use.
        if (Screen)
          for (int i = Screen->GetFormCount() - 1; i >= 0; --i)
            if (i < Screen->GetFormCount()) SkinForm(Screen->GetForms(i));
        FSkinChildren = false;
        break;
      case saUnskinAll:
        FEnabled = false;
        Purge();
        while (!FFormSkins.empty()) UnskinAndFree(FFormSkins.front());
        break;
      case saRefresh: {
        Purge();
        // Works in two passes, so that all windows have dropped their buttons and read the new
        // metrics before the first is refreshed. The second pass looks each skin up again, since a
        // refresh may have removed it.
        std::vector<TWinSkinForm*> skins;
        for (TWinSkinForm* skin : FFormSkins)
          if (skin->GetSkinData() == data) skins.push_back(skin);
        for (TWinSkinForm* skin : skins) {
          skin->DropCaptionButtons();
          skin->ReadFrameMetrics();
        }
        for (TWinSkinForm* skin : skins)
          if (std::find(FFormSkins.begin(), FFormSkins.end(), skin) != FFormSkins.end()) skin->RefreshSkin();
        break;
      }
      case saPurge:
        Purge();
        break;
      default:
        break;
    }
  }
  // Raised after every action, saPurge included. Clearing the target then makes later ticks do
  // nothing until skin data is set again.
  if (data->OnSkinChanged) data->OnSkinChanged(data);
  FCurrentSkinData = nullptr;
}

void RegisterWinSkinDlg() {
  // Builds the key on the registering thread, before a manager exists.
  ControlKey();
  SetSkinManagerFactory([] { return std::make_unique<TSkinManage>(); });
}
