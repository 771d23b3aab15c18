#include "ZelHook.h"

#include <algorithm>

#include "classlib/CallbackGuard.h"
#include "classlib/Exceptions.h"
#include "classlib/MessageWindow.h"

IMPLEMENT_CLASS_PROPS(TZelWndProcComponent, TZelNonVisualComponent)

void RegisterZelHook() { RegisterClass<TZelWndProcComponent>(); }

// One own window procedure in a window's chain. It outlives its component when it has
// to stay in the chain as a pass-through (Owner empty then).
struct TZelWndProcComponent::TLink {
  TZelWndProcComponent* Owner;
  HWND Window;
  WNDPROC Saved = nullptr;  // the procedure it replaced, which it calls on
  WNDPROC Own = nullptr;
  int Depth = 0;      // calls in progress
  bool Dead = false;  // out of every chain: freed when the last call returns
};

namespace {

using TLink = TZelWndProcComponent::TLink;

// Every own procedure still in a chain, hooked or pass-through.
std::vector<TLink*>& Links() {
  static std::vector<TLink*> links;
  return links;
}

std::vector<TZelWndProcComponent*>& Hooked() {
  static std::vector<TZelWndProcComponent*> list;
  return list;
}

template <class T>
void EraseFrom(std::vector<T*>& List, T* Item) {
  auto it = std::find(List.begin(), List.end(), Item);
  if (it != List.end()) List.erase(it);
}

WNDPROC WindowProcOf(HWND Window) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Window, GWLP_WNDPROC)); }

// The link leaves every chain: its code goes once no call of it is running.
void DropLink(TLink* Link) {
  EraseFrom(Links(), Link);
  FreeObjectInstance(Link->Own);  // deferred by the instance itself while in a call
  Link->Dead = true;
  if (Link->Depth == 0) delete Link;
}

// Takes link out of its window's chain when that can be done without cutting anyone
// off: a link that saved it takes over its saved procedure, or, when it is the window's
// procedure, the saved one goes back. True when it is out.
bool Unchain(TLink* Link) {
  bool taken = false;
  for (TLink* other : Links())
    if (other != Link && other->Saved == Link->Own) {
      other->Saved = Link->Saved;
      taken = true;
    }
  if (!taken) {
    if (IsWindow(Link->Window) && WindowProcOf(Link->Window) != Link->Own) return false;
    if (IsWindow(Link->Window)) SetWindowLongPtrA(Link->Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Link->Saved));
  }
  DropLink(Link);
  return true;
}

}  // namespace

const std::vector<TZelWndProcComponent*>& HookList() { return Hooked(); }

TZelWndProcComponent::TZelWndProcComponent(TComponent* AOwner) : TZelNonVisualComponent(AOwner) {
  FForm = dynamic_cast<TCustomForm*>(AOwner);
  if (!FForm) throw Exception("Owner must be a Form");
}

TZelWndProcComponent::~TZelWndProcComponent() { TZelWndProcComponent::Unhook(); }

void TZelWndProcComponent::BeforeDestruction() {
  Unhook();
  TZelNonVisualComponent::BeforeDestruction();
}

WNDPROC TZelWndProcComponent::GetOwnProc() const { return FLink ? FLink->Own : nullptr; }

void TZelWndProcComponent::Hook() {
  if (FHooked || !FForm) return;
  HWND window = FForm->GetHandle();
  if (!window) return;
  auto* link = new TLink{this, window};
  try {
    link->Own = MakeObjectInstance([link](TMessage& M) { LinkProc(link, M); });
  } catch (...) {
    delete link;
    throw;
  }
  link->Saved =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(link->Own)));
  Links().push_back(link);
  Hooked().push_back(this);
  FLink = link;
  FHandle = window;
  FHooked = true;
}

void TZelWndProcComponent::Unhook() {
  if (!FHooked) return;
  FHooked = false;
  if (!FHandle) return;
  EraseFrom(Hooked(), this);
  TLink* link = FLink;
  FLink = nullptr;
  FHandle = nullptr;
  link->Owner = nullptr;
  Unchain(link);  // else it stays as a pass-through
}

void TZelWndProcComponent::WndProc(TMessage& Message) {
  Message.Result = CallDefault(Message.Msg, Message.WParam, Message.LParam);
}

LRESULT TZelWndProcComponent::CallDefault(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (!FHooked || !FLink) return 0;
  return CallWindowProcA(FLink->Saved, FHandle, Msg, WParam, LParam);
}

void TZelWndProcComponent::ReleaseWindow() {
  EraseFrom(Hooked(), this);
  FLink = nullptr;
  FHandle = nullptr;
  FHooked = false;
}

void TZelWndProcComponent::LinkProc(TLink* Link, TMessage& Message) {
  ++Link->Depth;
  const HWND window = Link->Window;
  if (TZelWndProcComponent* owner = Link->Owner) {
    GuardedCall([&] { owner->WndProc(Message); }, owner);
  } else {
    Message.Result = CallWindowProcA(Link->Saved, window, Message.Msg, Message.WParam, Message.LParam);
    // A pass-through leaves as soon as it is the window's procedure again.
    if (Message.Msg != WM_NCDESTROY && !Link->Dead && WindowProcOf(window) == Link->Own) Unchain(Link);
  }
  if (Message.Msg == WM_NCDESTROY && !Link->Dead) {
    // The window is gone: nothing may be written to its handle any more, which the
    // system may give to a new window.
    TZelWndProcComponent* owner = Link->Owner;
    Link->Owner = nullptr;
    DropLink(Link);
    if (owner && owner->FLink == Link) {
      owner->ReleaseWindow();
      GuardedCall([&] { owner->WindowDestroyed(); }, owner);
    }
  }
  if (--Link->Depth == 0 && Link->Dead) delete Link;
}
