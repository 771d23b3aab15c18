// The window timer in the real message loop.
#include "classlib/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/Exceptions.h"
#include "classlib/Thread.h"

namespace {

// Runs timers in the real message loop and checks ticking, failing handlers, a refused timer and
// creation by class name. The loops pump messages until the handler has counted enough ticks, so a
// timer that stops firing makes a test hang, not fail. Handlers run on the main thread, so plain
// counters are enough. The fixture records box texts and restores the previous box handler
// afterwards.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    FPrevious = SetMessageBoxHandler([this](const std::string& text, const std::string&, UINT) {
      boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxHandler(FPrevious); }
  std::vector<std::string> boxes;
  TMessageBoxHandler FPrevious;
};

TEST_F(TimerTest, FiresInTheMessageLoopUntilDisabled) {
  TOwned<TTimer> timer(NewObject<TTimer>(nullptr));
  EXPECT_TRUE(timer->GetEnabled());
  EXPECT_EQ(timer->GetInterval(), 1000);
  int ticks = 0;
  timer->SetInterval(10);
  timer->SetOnTimer([&](TObject* sender) {
    EXPECT_EQ(sender, timer.get());
    EXPECT_EQ(GetCurrentThreadId(), MainThreadID());
    // The third tick switches the timer off from inside its own handler, which must be allowed
    // while the tick is being delivered.
    if (++ticks == 3) timer->SetEnabled(false);
  });
  while (ticks < 3) Application->HandleMessage();
  EXPECT_EQ(ticks, 3);

  timer->SetInterval(-5);
  // Windows takes the interval unsigned: -5 would become 4294967291 milliseconds, nearly 50 days.
  EXPECT_EQ(timer->GetInterval(), 0) << "a negative interval is no interval, not days";
}

TEST_F(TimerTest, AFailingHandlerIsReportedAndTheTimerGoesOn) {
  TOwned<TTimer> timer(NewObject<TTimer>(nullptr));
  int ticks = 0;
  TObject* failedSender = nullptr;
  // Takes the exception here and adds its text to boxes, so a second report through the box
  // handler would show as an extra entry.
  Application->OnException = [&](TObject* sender, Exception& e) {
    failedSender = sender;
    boxes.push_back(e.Message);
  };
  timer->SetInterval(10);
  timer->SetOnTimer([&](TObject*) {
    // Fails on the first tick; the loop below ends only if a second one still comes.
    if (++ticks == 1) throw EInOutError("Cannot write the value file");
  });
  while (ticks < 2) Application->HandleMessage();
  // The handler refers to locals, so it is removed before they go.
  Application->OnException = nullptr;
  timer->SetEnabled(false);
  EXPECT_EQ(boxes, std::vector<std::string>{"Cannot write the value file"});
  EXPECT_EQ(failedSender, timer.get());
}

BOOL CALLBACK CollectUtilWindows(HWND window, LPARAM list) {
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  // list carries the address of the vector through the callback's integer parameter.
  if (std::string(cls) == "TPUtilWindow") reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Asks for windows of the calling thread, so it must be called on the thread that creates the
// timers.
std::vector<HWND> UtilWindows() {
  std::vector<HWND> list;
  EnumThreadWindows(GetCurrentThreadId(), CollectUtilWindows, reinterpret_cast<LPARAM>(&list));
  return list;
}

TEST_F(TimerTest, SetTimerRefusedRaisesOutOfResources) {
  // Windows refuses a timer on a window that is gone: the timer's window is destroyed
  // behind its back.
  const std::vector<HWND> before = UtilWindows();
  TOwned<TTimer> timer(NewObject<TTimer>(nullptr));
  timer->SetEnabled(false);
  timer->SetOnTimer([](TObject*) {});
  HWND window = nullptr;
  for (HWND w : UtilWindows())
    if (std::find(before.begin(), before.end(), w) == before.end()) window = w;
  ASSERT_NE(window, nullptr);
  DestroyWindow(window);
  try {
    // Enabling must ask Windows for a timer on the destroyed window, which is refused.
    timer->SetEnabled(true);
    FAIL() << "no exception";
  } catch (EOutOfResources& e) {
    EXPECT_EQ(e.Message, "Not enough timers available");
  }
}

TEST_F(TimerTest, StoredFormsCreateItAndSetItsPublishedProperties) {
  InitClassLib();
  // Found under a lower-case name, so the lookup ignores case.
  const TRegisteredClass* cls = FindClass("ttimer");
  ASSERT_NE(cls, nullptr);
  TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
  // Created with an owner, so the test keeps a plain pointer and does not free the timer itself.
  TComponent* made = cls->Create(owner.get());
  auto* timer = dynamic_cast<TTimer*>(made);
  ASSERT_NE(timer, nullptr);
  // Marks the component as being loaded while its properties are set; Loaded below ends that
  // phase.
  timer->SetComponentState(csLoading, true);
  EXPECT_TRUE(SetPropValue(timer, "Interval", TPropValue(int64_t(250))));
  EXPECT_TRUE(SetPropValue(timer, "Enabled", TPropValue(int64_t(0))));
  int fired = 0;
  // The event travels inside std::any, which gives a value back only under its exact type, hence
  // the explicit TNotifyEvent around the lambda.
  EXPECT_TRUE(SetPropValue(timer, "OnTimer", TPropValue(std::any(TNotifyEvent([&](TObject*) { ++fired; })))));
  timer->Loaded();
  EXPECT_EQ(timer->GetInterval(), 250);
  EXPECT_FALSE(timer->GetEnabled());
  ASSERT_TRUE(timer->GetOnTimer());
  TPropValue v;
  EXPECT_TRUE(GetPropValue(timer, "Interval", v));
  // std::get throws if the value came back as another type than the 64-bit integer.
  EXPECT_EQ(std::get<int64_t>(v), 250);
}

}  // namespace
