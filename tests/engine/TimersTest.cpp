// The shared 25 ms timer and the high-resolution timer component, on the real
// multimedia timers.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/Thread.h"
#include "engine/ZelHTimer.h"
#include "engine/ZelTimer.h"
#include "engine/ZelUtils.h"
#include "../support/Pump.h"

using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// Runs both kinds of timer against real time, so the checks use bounds and ratios where an exact
// count would depend on the machine. The counts are atomic because a call may come on another
// thread than the one that reads them. The shared timer has one client list for the process, which
// its fixture clears after each test; the component tests create a timer each, and their fixture
// puts back the message box handler, system flags and exception handler they replace.
struct Counter {
  std::atomic<int> Calls{0};
};

// The lambda captures nothing: the counter to raise arrives as Owner, so one procedure serves
// several clients with separate or shared counters.
TZelTimerProc Count() {
  return [](PZelTimerClient, void* Owner) { ++static_cast<Counter*>(Owner)->Calls; };
}

class SharedTimer : public ::testing::Test {
 protected:
  // A failed ASSERT leaves a test before it removes its clients; this stops the timer anyway, so
  // the next test starts with an empty list.
  void TearDown() override { KillSharedTimer(); }
};

TEST_F(SharedTimer, CallsEachClientAtItsIntervalInWholeTicks) {
  // One multimedia timer serves both, so their calls keep a fixed ratio whatever the
  // machine's timing: the 10 ms client is called every tick, the 60 ms one every third.
  Counter everyTick, everyThird;
  PZelTimerClient a = AddTimerClient(10, false, Count(), &everyTick);
  PZelTimerClient b = AddTimerClient(60, false, Count(), &everyThird);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Interval, 25) << "intervals below a tick are one tick";
  // The interval is kept as given; only the calls fall on whole ticks. 60 ms is reached at the
  // third tick, after 25, 50 and 75 ms.
  EXPECT_EQ(b->Interval, 60);
  EXPECT_NE(SharedTimerId(), 0u);
  EXPECT_EQ(TimerClientCount(), 2);
  // 800 ms hold 32 ticks of 25 ms. The bounds below, more than 5 and at most 40, allow for a slow
  // machine and for late ticks.
  Sleep(800);
  RemoveTimerClient(b);
  RemoveTimerClient(a);
  const int ticks = everyTick.Calls, thirds = everyThird.Calls;
  EXPECT_GT(ticks, 5);
  EXPECT_LE(ticks, 40) << "no faster than one call per 25 ms";
  // With 32 ticks, 32 / 3 is 10, so 9 to 11 calls pass; the spare one covers a tick that falls
  // between the two additions or the two removals.
  EXPECT_NEAR(thirds, ticks / 3, 1);
}

TEST_F(SharedTimer, PausedClientsWaitAFullIntervalAfterResuming) {
  Counter paused, running;
  PZelTimerClient p = AddTimerClient(100, true, Count(), &paused);
  PZelTimerClient r = AddTimerClient(25, false, Count(), &running);
  // Three full intervals of the paused client; the running one shows that ticks did come in that
  // time.
  Sleep(300);
  EXPECT_EQ(paused.Calls, 0) << "added paused: never called";
  EXPECT_GT(running.Calls, 0);
  EXPECT_EQ(p->Elapsed, 0);

  ResumeTimerClient(p);
  ASSERT_TRUE(PumpUntil([&] { return paused.Calls >= 2; }));
  PauseTimerClient(p);
  // Pauses are counted: two make 2, the single resume below leaves 1, and the client runs again
  // only at 0.
  PauseTimerClient(p);
  EXPECT_EQ(p->Elapsed, 0) << "pausing clears the elapsed time";
  ResumeTimerClient(p);
  const int before = paused.Calls;
  // Two intervals of 100 ms, enough for a call if one resume had been sufficient.
  Sleep(200);
  EXPECT_EQ(paused.Calls, before) << "paused twice, resumed once: still paused";
  ResumeTimerClient(p);
  ResumeTimerClient(p);
  EXPECT_EQ(p->PauseCount, 0) << "the count never goes below 0";
  RemoveTimerClient(p);
  RemoveTimerClient(r);
}

TEST_F(SharedTimer, TheLastClientStopsTheTimerAndANewFirstOneStartsIt) {
  Counter c;
  PZelTimerClient a = AddTimerClient(25, false, Count(), &c);
  PZelTimerClient b = AddTimerClient(25, false, Count(), &c);
  RemoveTimerClient(a);
  EXPECT_NE(SharedTimerId(), 0u) << "one client left";
  RemoveTimerClient(a);  // no longer in the list: left alone
  EXPECT_EQ(TimerClientCount(), 1);
  RemoveTimerClient(b);
  EXPECT_EQ(SharedTimerId(), 0u);
  EXPECT_EQ(TimerClientCount(), 0);
  const int stopped = c.Calls;
  // Four ticks' worth of time, in which a timer still running would have raised the count.
  Sleep(100);
  EXPECT_EQ(c.Calls, stopped) << "no tick after the last client left";

  PZelTimerClient again = AddTimerClient(25, false, Count(), &c);
  EXPECT_NE(SharedTimerId(), 0u);
  Sleep(150);
  EXPECT_GT(c.Calls, stopped);
  RemoveTimerClient(again);
  // Nothing to do for none, or after shut-down.
  RemoveTimerClient(nullptr);
  PauseTimerClient(nullptr);
}

TEST_F(SharedTimer, ShutDownForgetsTheClientsThatRemain) {
  Counter c;
  PZelTimerClient left = AddTimerClient(25, false, Count(), &c);
  // Drops the list with a client still in it, so from here on left refers to a client the timer no
  // longer knows.
  KillSharedTimer();
  EXPECT_EQ(SharedTimerId(), 0u);
  EXPECT_EQ(TimerClientCount(), 0);
  // A component freed after shut-down still removes its client: nothing happens.
  RemoveTimerClient(left);
  PauseTimerClient(left);
  ResumeTimerClient(left);
  EXPECT_EQ(TimerClientCount(), 0);
}

TEST_F(SharedTimer, ATickThatFindsAnotherRunningIsSkipped) {
  // A client's call runs inside a tick; a tick started from there finds it busy.
  struct Probe {
    std::atomic<int> Calls{0};
    // -1 means not measured yet, so only the first call starts a nested tick, and the test can
    // wait for 0 or more.
    std::atomic<int> Nested{-1};
  } probe;
  PZelTimerClient c = AddTimerClient(25, false, [](PZelTimerClient, void* Owner) {
    auto* p = static_cast<Probe*>(Owner);
    const int before = ++p->Calls;
    if (p->Nested < 0) {
      SharedTimerTick();
      // The count was taken after this call's own increment, so a skipped tick gives 0, while one
      // that called the client again would give more.
      p->Nested = p->Calls - before;
    }
  }, &probe);
  ASSERT_TRUE(PumpUntil([&] { return probe.Nested >= 0; }));
  RemoveTimerClient(c);
  EXPECT_EQ(probe.Nested, 0);
}

TEST_F(SharedTimer, AClientThatRaisesIsReportedAndTicksGoOn) {
  std::vector<std::string> reported;
  Application->OnException = [&](TObject*, Exception& e) { reported.push_back(e.Message); };
  Counter calm;
  PZelTimerClient bad = AddTimerClient(25, false, [](PZelTimerClient, void*) { throw EInOutError("peak hold"); },
                                       nullptr);
  PZelTimerClient good = AddTimerClient(25, false, Count(), &calm);
  // Waits for both: repeated reports show that the failing client stays in the list, and the calm
  // count that the other one is still served.
  EXPECT_TRUE(PumpUntil([&] { return reported.size() >= 5 && calm.Calls >= 5; }));
  RemoveTimerClient(bad);
  RemoveTimerClient(good);
  // Lets reports already under way arrive while the handler is still set.
  PumpFor(50);
  Application->OnException = nullptr;
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), "peak hold");
}

TEST_F(SharedTimer, RemovingTheLastClientWhileTicksRunNeverTouchesWhatIsGone) {
  // Each round starts the timer and stops it again at once, so that some stops meet a
  // tick on its way in; a tick must find its lock and list intact.
  std::atomic<int> calls{0};
  // Every third round waits about one tick, so that the removal is likely to meet a running call;
  // the others remove the client at once, usually before the first tick.
  for (int i = 0; i < 300; ++i) {
    PZelTimerClient c = AddTimerClient(25, false, [](PZelTimerClient, void* Owner) {
      ++*static_cast<std::atomic<int>*>(Owner);
      // Stretches the call, so that a removal has a better chance of falling inside it.
      Sleep(1);
    }, &calls);
    ASSERT_NE(c, nullptr);
    if (i % 3 == 0) Sleep(25);
    RemoveTimerClient(c);
    ASSERT_EQ(SharedTimerId(), 0u);
  }
  EXPECT_GT(calls, 0);
}

// ---- TZelHiTimer ---------------------------------------------------------------------
class HiTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Collects the texts instead of showing a dialog, which would hold up the run until someone
    // closed it.
    FPrevious = SetMessageBoxHandler([this](const std::string& text, const std::string& caption, UINT) {
      boxes.push_back(caption + ": " + text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(FPrevious);
    // Undoes the switch to Windows 95 flags made by the callback test, also when that test ends
    // early.
    SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_NT, 6, 1));
    Application->OnException = nullptr;
  }
  std::vector<std::string> boxes;
  TMessageBoxHandler FPrevious;
};

TEST_F(HiTimer, RunsAMultimediaTimerOnlyWithAnIntervalAnEventAndEnabled) {
  TOwned<TZelHiTimer> timer(NewObject<TZelHiTimer>(nullptr));
  EXPECT_EQ(timer->GetCallBackMode(), cmWindow);
  EXPECT_TRUE(timer->GetEnabled());
  EXPECT_EQ(timer->GetInterval(), 1000);
  EXPECT_EQ(timer->GetPriority(), tpNormal);
  EXPECT_TRUE(timer->GetSynchronize());
  EXPECT_FALSE(timer->GetWaitForTerminate());
  EXPECT_EQ(timer->GetTimerId(), 0u) << "no OnTimer";

  timer->SetOnTimer([](TObject*) {});
  EXPECT_NE(timer->GetTimerId(), 0u);
  EXPECT_NE(timer->GetWindow(), nullptr);
  timer->SetInterval(0);
  EXPECT_EQ(timer->GetTimerId(), 0u) << "Interval 0";
  EXPECT_EQ(timer->GetWindow(), nullptr);
  // Each condition is broken alone: the interval is valid again before Enabled is cleared, so the
  // missing timer below has one cause.
  timer->SetInterval(20);
  timer->SetEnabled(false);
  EXPECT_EQ(timer->GetTimerId(), 0u) << "disabled";
  timer->SetEnabled(true);
  timer->SetDesigning(true);
  EXPECT_EQ(timer->GetTimerId(), 0u) << "at design time";
  timer->SetDesigning(false);
  // Leaving design mode is enough to start the timer; no property has to be set again.
  EXPECT_NE(timer->GetTimerId(), 0u);
}

TEST_F(HiTimer, DeliversOnTheThreadItsModeChooses) {
  struct Case {
    TZelCBMode mode;
    bool synchronize;
    // The expected result: with Synchronize the worker hands the call to the main thread, without
    // it the worker makes the call itself.
    bool onMain;
  } cases[] = {{cmWindow, true, true}, {cmThread, true, true}, {cmThread, false, false}};
  for (const Case& c : cases) {
    TOwned<TZelHiTimer> timer(NewObject<TZelHiTimer>(nullptr));
    timer->SetSynchronize(c.synchronize);
    timer->SetInterval(10);
    timer->SetCallBackMode(c.mode);
    std::atomic<int> ticks{0};
    std::atomic<DWORD> thread{0};
    timer->SetOnTimer([&](TObject* Sender) {
      EXPECT_EQ(Sender, timer.get());
      thread = GetCurrentThreadId();
      ++ticks;
    });
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; })) << c.mode;
    // The handler refers to ticks and thread, which are declared after the timer and would be
    // destroyed before it; freeing the timer here ends the calls first.
    timer.reset();
    EXPECT_EQ(thread == MainThreadID(), c.onMain) << c.mode << " " << c.synchronize;
  }
}

TEST_F(HiTimer, CallbacksAreRefusedOutsideWindows95) {
  TOwned<TZelHiTimer> timer(NewObject<TZelHiTimer>(nullptr));
  timer->SetCallBackMode(cmCallback);
  // The refused mode leaves the former one in place, and the user is told once.
  EXPECT_EQ(timer->GetCallBackMode(), cmWindow);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "TZelHiTimer: \"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95");

  SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0));
  timer->SetCallBackMode(cmCallback);
  EXPECT_EQ(timer->GetCallBackMode(), cmCallback);
  std::atomic<DWORD> thread{0};
  timer->SetInterval(10);
  timer->SetOnTimer([&](TObject*) { thread = GetCurrentThreadId(); });
  EXPECT_TRUE(PumpUntil([&] { return thread != 0; }));
  // Stops the calls before thread is compared and goes out of scope.
  timer->SetEnabled(false);
  EXPECT_NE(thread, MainThreadID()) << "on the timer's own thread";
}

TEST_F(HiTimer, AtMostTenWindowTicksWait) {
  TOwned<TZelHiTimer> timer(NewObject<TZelHiTimer>(nullptr));
  timer->SetInterval(1);
  timer->SetOnTimer([](TObject*) {});
  // About 300 ticks fall due at 1 ms each, far more than may wait.
  Sleep(300);  // the main thread is busy: ticks pile up
  MSG msg;
  // The messages are taken off the queue without being dispatched, so the window procedure does
  // not see them and OnTimer is not called while they are counted.
  int queued = 0;
  while (PeekMessageA(&msg, timer->GetWindow(), ZM_HITIMER, ZM_HITIMER, PM_REMOVE)) ++queued;
  EXPECT_EQ(queued, ZelHiTimerMaxPending);
}

TEST_F(HiTimer, ATickWhoseHandlerRaisesStillLeavesRoomForTheNext) {
  std::vector<std::string> reported;
  Application->OnException = [&](TObject*, Exception& e) { reported.push_back(e.Message); };
  TOwned<TZelHiTimer> timer(NewObject<TZelHiTimer>(nullptr));
  timer->SetInterval(5);
  timer->SetOnTimer([](TObject*) { throw EInOutError("refresh failed"); });
  // More failures than ticks may wait: each failed tick gave its place back.
  EXPECT_TRUE(PumpUntil([&] { return reported.size() >= 2 * ZelHiTimerMaxPending; }));
  timer.reset();
  EXPECT_EQ(reported.front(), "refresh failed");
}

TEST_F(HiTimer, NoTickReachesAComponentThatIsGone) {
  // A slow handler on the worker thread is under way when the component goes: the
  // component waits for it, and nothing is called afterwards.
  for (TZelCBMode mode : {cmThread, cmWindow}) {
    for (int round = 0; round < 10; ++round) {
      // Shared and captured by value: a call that came too late would still find live counters and
      // be noticed by the checks below.
      auto calls = std::make_shared<std::atomic<int>>(0);
      auto inside = std::make_shared<std::atomic<bool>>(false);
      TZelHiTimer* timer = NewObject<TZelHiTimer>(nullptr);
      timer->SetSynchronize(false);
      // Window ticks come faster than a 3 ms handler only on the worker thread: on the
      // main thread they would leave the message pump no moment without a tick.
      timer->SetInterval(mode == cmThread ? 2 : 10);
      timer->SetCallBackMode(mode);
      timer->SetOnTimer([calls, inside](TObject*) {
        *inside = true;
        ++*calls;
        Sleep(3);
        *inside = false;
      });
      // Waits for one, two or three calls in turn, so the component goes at different moments:
      // round 4 gives 4 % 3 = 1 and needs two calls.
      PumpUntil([&] { return *calls > round % 3; });
      timer->Free();
      EXPECT_FALSE(*inside) << mode;
      const int after = *calls;
      // Long enough for several more intervals, and it pumps, so a window tick left in the queue
      // would be delivered now.
      PumpFor(30);
      EXPECT_EQ(*calls, after) << mode;
    }
  }
}

TEST_F(HiTimer, ChangingTheTimerFromItsOwnTickIsSafe) {
  for (TZelCBMode mode : {cmWindow, cmThread}) {
    TOwned<TZelHiTimer> timer(NewObject<TZelHiTimer>(nullptr));
    timer->SetInterval(5);
    timer->SetCallBackMode(mode);
    // A plain int will do: Synchronize is on by default, so both modes call the handler on the
    // main thread.
    int ticks = 0;
    timer->SetOnTimer([&](TObject*) {
      ++ticks;
      // Alternates so that each call brings a new value: the timer starts at 5, tick 1 sets 6,
      // tick 2 sets 5 again.
      timer->SetInterval(ticks % 2 ? 6 : 5);  // rebuilds the timer from inside its tick
    });
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 6; })) << mode;
  }
}

TEST_F(HiTimer, IsAPublishedComponentOfStoredForms) {
  // The class information alone answers this, so no timer has to be created.
  const TClassInfo& info = TZelHiTimer::StaticClass();
  for (const char* name : {"CallBackMode", "Enabled", "Interval", "OnTimer", "Priority", "Synchronize",
                           "WaitForTerminate"})
    EXPECT_NE(info.FindProp(name), nullptr) << name;
}

}  // namespace
