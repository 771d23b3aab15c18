/*
 * Gives each timer object its own window and turns that window's WM_TIMER messages into calls of
 * the handler. The setters and Loaded lead to UpdateTimer, which stops the Windows timer and
 * starts it again if the conditions hold. Ticks then pass through WndProc and Timer.
 */
#include "Timer.h"

#include "CallbackGuard.h"
#include "Exceptions.h"

IMPLEMENT_CLASS_PROPS(TTimer, TComponent)

std::vector<TPropInfo> TTimer::PublishedProps() {
  return {
      published::Bool<TTimer>("Enabled", &TTimer::GetEnabled, &TTimer::SetEnabled),
      published::Int<TTimer>("Interval", &TTimer::GetInterval, &TTimer::SetInterval),
      published::Event<TTimer>("OnTimer", &TTimer::FOnTimer),
  };
}

void RegisterTimerClasses() { RegisterClass<TTimer>(); }

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  FWindow = AllocateHWnd([this](TMessage& M) { WndProc(M); });
}

TTimer::~TTimer() {
  FEnabled = false;
  KillTimer(FWindow, 1);
  DeallocateHWnd(FWindow);
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(int Value) {
  if (Value < 0) Value = 0;  // an interval is unsigned: no negative wraps to days
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();  // a stored form sets OnTimer directly
}

void TTimer::UpdateTimer() {
  // Stopping first makes a change begin a full interval: going from 1000 to 500 after 900 ms fires
  // 500 ms later. It also leaves the timer off when a condition below fails.
  KillTimer(FWindow, 1);
  if (FInterval != 0 && FEnabled && FOnTimer)
    if (SetTimer(FWindow, 1, UINT(FInterval), nullptr) == 0)
      throw EOutOfResources("Not enough timers available");
}

void TTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}

void TTimer::WndProc(TMessage& Message) {
  if (Message.Msg == WM_TIMER) {
    // An exception from the handler must not unwind through the window procedure into Windows.
    GuardedCall([this] { Timer(); }, this);
  } else {
    Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
  }
}
