// The window timer component: OnTimer every Interval milliseconds while Enabled,
// delivered by the message loop.
#pragma once

#include <windows.h>

#include "Component.h"
#include "MessageWindow.h"

class TTimer : public TComponent {
  DECLARE_CLASS(TTimer, TComponent)

  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  // Each setter (re)starts the timer when Interval is not 0, Enabled is true and
  // OnTimer is assigned; when Windows has no timer left: EOutOfResources.
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  int GetInterval() const { return FInterval; }
  void SetInterval(int Value);
  const TNotifyEvent& GetOnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);

  void Loaded() override;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  // Fires OnTimer.
  virtual void Timer();

 private:
  void UpdateTimer();
  void WndProc(TMessage& Message);

  HWND FWindow = nullptr;
  bool FEnabled = true;
  int FInterval = 1000;
  TNotifyEvent FOnTimer;
};

// Makes TTimer known to stored forms.
void RegisterTimerClasses();
