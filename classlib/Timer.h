// The window timer component: OnTimer every Interval milliseconds while Enabled,
// delivered by the message loop.
#pragma once

#include <windows.h>

#include "Component.h"
#include "MessageWindow.h"

class TTimer : public TComponent {
  DECLARE_CLASS(TTimer, TComponent)

  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  // Each setter (re)starts the timer when Interval is not 0, Enabled is true and
  // OnTimer is assigned; when Windows has no timer left: EOutOfResources.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  int Interval() const { return interval_; }
  void SetInterval(int value);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent value);

  void Loaded() override;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  // Fires OnTimer.
  virtual void Timer();

 private:
  void UpdateTimer();
  void WndProc(TMessage& message);

  HWND window_ = nullptr;
  bool enabled_ = true;
  int interval_ = 1000;
  TNotifyEvent onTimer_;
};

// Makes TTimer known to stored forms.
void RegisterTimerClasses();
