#include "Timer.h"

#include "CallbackGuard.h"
#include "Exceptions.h"

IMPLEMENT_CLASS_PROPS(TTimer, TComponent)

std::vector<TPropInfo> TTimer::PublishedProps() {
  return {
      published::Bool<TTimer>("Enabled", &TTimer::GetEnabled, &TTimer::SetEnabled),
      published::Int<TTimer>("Interval", &TTimer::GetInterval, &TTimer::SetInterval),
      published::Event<TTimer>("OnTimer", &TTimer::onTimer_),
  };
}

void RegisterTimerClasses() { RegisterClass<TTimer>(); }

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  window_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TTimer::~TTimer() {
  enabled_ = false;
  KillTimer(window_, 1);
  DeallocateHWnd(window_);
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  UpdateTimer();
}

void TTimer::SetInterval(int value) {
  if (value < 0) value = 0;  // an interval is unsigned: no negative wraps to days
  if (value == interval_) return;
  interval_ = value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent value) {
  onTimer_ = std::move(value);
  UpdateTimer();
}

void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();  // a stored form sets OnTimer directly
}

void TTimer::UpdateTimer() {
  KillTimer(window_, 1);
  if (interval_ != 0 && enabled_ && onTimer_)
    if (SetTimer(window_, 1, UINT(interval_), nullptr) == 0)
      throw EOutOfResources("Not enough timers available");
}

void TTimer::Timer() {
  if (onTimer_) onTimer_(this);
}

void TTimer::WndProc(TMessage& message) {
  if (message.Msg == WM_TIMER) {
    GuardedCall([this] { Timer(); }, this);
  } else {
    message.Result = DefWindowProcA(window_, message.Msg, message.WParam, message.LParam);
  }
}
