#include "Dialogs.h"

#include "Forms.h"

IMPLEMENT_CLASS_PROPS(TCommonDialog, TComponent)

std::vector<TPropInfo> TCommonDialog::PublishedProps() {
  using C = TCommonDialog;
  return {
      published::Bool<C>("Ctl3D", &C::GetCtl3D, &C::SetCtl3D),
      published::Int<C>("HelpContext", &C::GetHelpContext, &C::SetHelpContext),
      published::Event<C>("OnShow", &C::OnShow),
      published::Event<C>("OnClose", &C::OnClose),
  };
}

TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

void TCommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

void TCommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}

bool TCommonDialog::TaskModalDialog(const std::function<bool()>& task) {
  HWND activeWindow = GetActiveWindow();
  HWND focus = GetFocus();
  TTaskWindowList disabled = DisableTaskWindows(nullptr);
  struct Restore {
    TTaskWindowList& disabled;
    HWND active, focus;
    ~Restore() {
      EnableTaskWindows(disabled);
      if (active && IsWindow(active)) SetActiveWindow(active);
      if (focus && IsWindow(focus)) SetFocus(focus);
    }
  } restore{disabled, activeWindow, focus};
  return task();
}
