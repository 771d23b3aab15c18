// The window-hook component: a non-visual component that subclasses the window of the
// form owning it, so that a descendant sees the form's messages before the form does.
#pragma once

#include <windows.h>

#include <vector>

#include "classlib/Forms.h"
#include "classlib/Messages.h"
#include "engine/ZelObj.h"

class TZelWndProcComponent : public TZelNonVisualComponent {
  DECLARE_CLASS(TZelWndProcComponent, TZelNonVisualComponent)

  // Owner must be a form, else Exception "Owner must be a Form".
  explicit TZelWndProcComponent(TComponent* AOwner);
  ~TZelWndProcComponent() override;
  void BeforeDestruction() override;

  // Installs the component's own window procedure on the form's window (made when
  // needed); nothing when hooked already or when the form can have no window.
  virtual void Hook();
  // Takes the own procedure out of the chain. When another hook component saved it,
  // that one takes over the saved procedure; when the own procedure is the window's,
  // the saved one goes back. When something else has subclassed the window since, the
  // own procedure stays as a plain pass-through until it can leave the chain or the
  // window goes, so nobody above is cut off or left calling freed code.
  virtual void Unhook();
  // The form's messages; the default hands them to CallDefault.
  virtual void WndProc(TMessage& Message);
  // The procedure that was the window's before this one; 0 when not hooked.
  virtual LRESULT CallDefault(UINT Msg, WPARAM WParam, LPARAM LParam);

  bool GetHooked() const { return FHooked; }
  HWND GetHookedWindow() const { return FHandle; }
  TCustomForm* GetForm() const { return FForm; }
  // The component's own window procedure while it is hooked.
  WNDPROC GetOwnProc() const;

  static std::vector<TPropInfo> PublishedProps() { return {}; }

  // One own procedure in a window's chain (the unit's own bookkeeping).
  struct TLink;

 protected:
  // The hooked window is being destroyed (WM_NCDESTROY has passed down the chain): the
  // component has let go of it and is no longer hooked.
  virtual void WindowDestroyed() {}

 private:
  static void LinkProc(TLink* Link, TMessage& Message);
  void ReleaseWindow();

  TLink* FLink = nullptr;  // the saved and own procedures, the window
  HWND FHandle = nullptr;
  TCustomForm* FForm = nullptr;
  bool FHooked = false;
};

// The hooked components of the process, in hooking order.
const std::vector<TZelWndProcComponent*>& HookList();

// Makes TZelWndProcComponent known to stored forms.
void RegisterZelHook();
