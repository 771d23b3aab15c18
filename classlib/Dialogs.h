// The base of the common dialogs: a component that runs a system dialog modally.
#pragma once

#include <windows.h>

#include <functional>

#include "Component.h"

class TCommonDialog : public TComponent {
  DECLARE_CLASS(TCommonDialog, TComponent)
  explicit TCommonDialog(TComponent* AOwner);

  // Shows the dialog; true when the user accepted it.
  virtual bool Execute() = 0;

  bool GetCtl3D() const { return FCtl3D; }
  void SetCtl3D(bool v) { FCtl3D = v; }
  int GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int v) { FHelpContext = v; }
  // The dialog's window while it is shown.
  HWND GetHandle() const { return FHandle; }

  TNotifyEvent OnShow, OnClose;
  static std::vector<TPropInfo> PublishedProps();

 protected:
  // Runs task (the system dialog call) with the other windows of the task disabled;
  // afterwards, whatever happened, they are enabled again and the active window and
  // the focus are what they were.
  bool TaskModalDialog(const std::function<bool()>& task);
  // A hook calls these when the dialog window appears and goes.
  virtual void DoShow();
  virtual void DoClose();
  void SetHandle(HWND window) { FHandle = window; }

 private:
  bool FCtl3D = true;
  int FHelpContext = 0;
  HWND FHandle = nullptr;
};
