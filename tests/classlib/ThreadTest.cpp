// Threads and their hand-over to the main thread, in the real message loop.
#include "classlib/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/SyncObjs.h"

namespace {

// Runs real threads against the main thread and checks what passes between them: synchronized and
// queued calls, OnTerminate, exceptions, locks and the freeing of thread objects. A test hands its
// thread body over as a lambda that Execute runs, and events, atomics or WaitFor set the order
// between the two sides. Synchronized calls wait until the main thread services them, in a message
// loop or in WaitFor, so a main thread that merely blocked would hang such a test. The fixture
// replaces the message box handler, so boxes are recorded instead of waiting for a click.
class TBodyThread : public TThread {
  DECLARE_CLASS(TBodyThread, TThread)
  using Body = std::function<void(TBodyThread&)>;
  // The base is constructed before FBody is set, so a thread that is not created suspended must
  // not reach Execute until the whole object is built.
  TBodyThread(bool suspended, Body body) : TThread(suspended), FBody(std::move(body)) {}
  ~TBodyThread() override {
    // Signals from the destructor, before the base part is torn down. The event must outlive the
    // thread object.
    if (FDestroyed) FDestroyed->SetEvent();
  }
  // Optional and not owned; null means nobody waits for the destruction.
  TEvent* FDestroyed = nullptr;
  using TThread::SetReturnValue;

 protected:
  void Execute() override { FBody(*this); }

 private:
  Body FBody;
};
IMPLEMENT_CLASS(TBodyThread, TThread)

struct TCapturedBox {
  std::string Text, Caption;
  UINT Flags;
};

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    FPrevious = SetMessageBoxHandler([this](const std::string& text, const std::string& caption, UINT flags) {
      boxes.push_back({text, caption, flags});
      return IDOK;
    });
  }
  // The handler captures the fixture, so it must not stay installed once the case is over.
  void TearDown() override { SetMessageBoxHandler(FPrevious); }

  // Runs the message loop until event is set (no time limit: ctest's own stops a hang).
  static void PumpUntil(HANDLE event) {
    // The wait gives WAIT_OBJECT_0 for the event and the next value for input. Input that was
    // already seen does not wake it again, so ProcessMessages has to empty the queue in between.
    while (MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
      Application->ProcessMessages();
  }

  std::vector<TCapturedBox> boxes;
  TMessageBoxHandler FPrevious;
};

// Workers that each hand a number of calls to the main thread and count them there.
struct TSyncWorkers {
  static constexpr int Threads = 4, CallsEach = 25;
  std::vector<TOwned<TBodyThread>> threads;
  // Plain integers suffice while the calls run on the main thread, one after another; ranElsewhere
  // shows when that fails.
  int ranOnMain = 0, ranElsewhere = 0;
  // Atomic because the workers count themselves off on their own threads; the one that reaches 4
  // sets the event.
  std::atomic<int> finished{0};
  // Manual reset, so it stays set for whoever waits later.
  TEvent allDone{true, false};

  // The threads start at once and hold a pointer to this struct, so it must stay in place until
  // they end. duringCall runs inside the synchronized call, right after the count.
  void Start(std::function<void()> duringCall = nullptr) {
    for (int i = 0; i < Threads; ++i)
      threads.emplace_back(NewObject<TBodyThread>(false, [this, duringCall](TBodyThread& t) {
        // Synchronize returns after the call has run, so its lambda may refer to locals of this
        // loop. Four workers with 25 calls make 100.
        for (int k = 0; k < CallsEach; ++k)
          t.Synchronize([&] {
            (GetCurrentThreadId() == MainThreadID() ? ranOnMain : ranElsewhere)++;
            if (duringCall) duringCall();
          });
        if (++finished == Threads) allDone.SetEvent();
      }));
  }
};

TEST_F(ThreadTest, PriorityMapsToTheWindowsValues) {
  // Indexed by the priority itself: tpIdle gives -15, tpTimeCritical 15.
  const int expected[] = {-15, -2, -1, 0, 1, 2, 15};
  // Created suspended: the handle already exists for setting priorities, while the body does not
  // run.
  TOwned<TBodyThread> t(NewObject<TBodyThread>(true, [](TBodyThread&) {}));
  for (int p = tpIdle; p <= tpTimeCritical; ++p) {
    EXPECT_EQ(ThreadPriorityValue(TThreadPriority(p)), expected[p]);
    EXPECT_EQ(ThreadPriorityFromValue(expected[p]), TThreadPriority(p));
    t->SetPriority(TThreadPriority(p));
    EXPECT_EQ(GetThreadPriority(t->GetHandle()), expected[p]);
    EXPECT_EQ(t->GetPriority(), TThreadPriority(p));
  }
  // Values between them (a real-time class has some) give the nearest.
  const struct {
    // The nearest value wins: -7 is 5 away from -2 but 8 from -15, while -9 is 7 and 6 away. The
    // limits of int check that measuring the distance does not overflow.
    int value;
    TThreadPriority nearest;
  } between[] = {{-3, tpLowest}, {-7, tpLowest}, {-9, tpIdle}, {INT_MIN, tpIdle},
                 {3, tpHighest}, {6, tpHighest}, {9, tpTimeCritical}, {INT_MAX, tpTimeCritical}};
  for (const auto& c : between) EXPECT_EQ(ThreadPriorityFromValue(c.value), c.nearest) << c.value;
}

TEST_F(ThreadTest, SynchronizeFromSeveralWorkersWhileTheMainThreadProcessesMessages) {
  TSyncWorkers w;
  w.Start();
  PumpUntil(w.allDone.GetHandle());
  EXPECT_EQ(w.ranOnMain, TSyncWorkers::Threads * TSyncWorkers::CallsEach);
  EXPECT_EQ(w.ranElsewhere, 0);
}

TEST_F(ThreadTest, SynchronizeIsServicedByANestedHandleMessageLoopWithIdleTime) {
  TSyncWorkers w;
  int idles = 0;
  Application->OnIdle = [&](TObject* sender, bool& done) {
    EXPECT_EQ(sender, Application);
    ++idles;
    done = true;
  };
  w.Start();
  // A modal loop of the forms kind: HandleMessage until its own condition, changed on
  // the main thread, holds.
  while (w.ranOnMain < TSyncWorkers::Threads * TSyncWorkers::CallsEach) Application->HandleMessage();
  // The handler refers to locals of this test, so it must be gone before they are.
  Application->OnIdle = nullptr;
  EXPECT_EQ(w.ranOnMain, TSyncWorkers::Threads * TSyncWorkers::CallsEach);
  EXPECT_GT(idles, 0);
}

// Enumeration callback that presses OK in a visible message box and sets the flag passed in
// closed.
BOOL CALLBACK CloseMessageBox(HWND window, LPARAM closed) {
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  // "#32770" is the Windows class name of dialogs, message boxes included.
  if (std::string(cls) == "#32770" && IsWindowVisible(window)) {
    // Posted, not sent, so the synchronized call that runs this can return before the box acts on
    // the command.
    PostMessageA(window, WM_COMMAND, IDOK, 0);
    *reinterpret_cast<std::atomic<bool>*>(closed) = true;
  }
  return TRUE;
}

// A modal loop that is not ours: the system's message box. The calls reach the main
// thread through the knock on the application's window.
TEST_F(ThreadTest, SynchronizeRunsInsideASystemModalLoop) {
  SetMessageBoxHandler(nullptr);  // the real box
  bool insideBox = false;
  int callsInsideBox = 0;
  TSyncWorkers w;
  // Adds 1 for a call that arrives while the box is open. The main thread services nothing between
  // Start and the box, so the full 100 are expected inside it.
  w.Start([&] { callsInsideBox += insideBox; });
  std::atomic<bool> closed{false};
  TOwned<TBodyThread> closer(NewObject<TBodyThread>(false, [&](TBodyThread& t) {
    w.allDone.WaitFor();
    // Repeats because the box may not be visible yet when the workers have finished.
    while (!closed)
      t.Synchronize([&] {
        // Runs on the main thread through Synchronize, so the current thread id is that of the
        // box's owner.
        EnumThreadWindows(GetCurrentThreadId(), CloseMessageBox, reinterpret_cast<LPARAM>(&closed));
      });
  }));
  insideBox = true;
  const int answer = Application->MessageBox("Waiting for the workers", "Modal", MB_OK);
  insideBox = false;
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(callsInsideBox, TSyncWorkers::Threads * TSyncWorkers::CallsEach);
  // The closer uses w and closed, so it must end before they go out of scope.
  closer->WaitFor();
}

// A loop that is not ours (a system modal loop) services calls only through the knock
// on the application's window: a main window hook that takes every message must not
// swallow it.
TEST_F(ThreadTest, TheKnockOfASynchronizedCallPassesMainWindowHooks) {
  // Returning true claims the message as handled, for whatever arrives.
  const int id = Application->HookMainWindow([](TMessage&) { return true; });
  bool ran = false;
  TOwned<TBodyThread> t(NewObject<TBodyThread>(false, [&](TBodyThread& self) {
    self.Synchronize([&] { ran = true; });
  }));
  MSG msg;
  do {
    // A bare loop on the application's window, without the library's own message processing, as a
    // system modal loop would run it.
    ASSERT_GT(GetMessageA(&msg, Application->GetHandle(), 0, 0), 0);
    DispatchMessageA(&msg);
  } while (msg.message != WM_NULL);
  // WM_NULL is the knock, and it is dispatched before the loop tests for it, so the call must have
  // run by now.
  EXPECT_TRUE(ran);
  Application->UnhookMainWindow(id);
  t->WaitFor();  // runs the call if the knock was lost
}

TEST_F(ThreadTest, WaitForKeepsServicingTheThreadsSynchronizeAndGivesTheReturnValue) {
  int calls = 0;
  TOwned<TBodyThread> t(NewObject<TBodyThread>(false, [&](TBodyThread& self) {
    for (int i = 0; i < 10; ++i) self.Synchronize([&] { ++calls; });
    self.SetReturnValue(42);
  }));
  EXPECT_EQ(t->WaitFor(), 42);  // no message loop around: WaitFor alone must service them
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(t->GetReturnValue(), 42);
  EXPECT_TRUE(t->GetFinished());
}

TEST_F(ThreadTest, OnTerminateRunsOnTheMainThreadAndFreeOnTerminateFreesTheObject) {
  TEvent destroyed;
  DWORD terminateThread = 0;
  TObject* terminateSender = nullptr;
  // Suspended, so that the event, FreeOnTerminate and OnTerminate are in place before the thread
  // can run and free itself.
  auto* t = NewObject<TBodyThread>(true, [](TBodyThread&) {});
  t->FDestroyed = &destroyed;
  t->SetFreeOnTerminate(true);
  t->OnTerminate = [&](TObject* sender) {
    terminateThread = GetCurrentThreadId();
    terminateSender = sender;
  };
  EXPECT_TRUE(t->GetSuspended());
  t->Resume();
  PumpUntil(destroyed.GetHandle());
  EXPECT_EQ(terminateThread, MainThreadID());
  // By now the object is being freed or is gone; the pointer is compared, not followed.
  EXPECT_EQ(terminateSender, static_cast<TObject*>(t));
}

TEST_F(ThreadTest, ConstructionCompletesBeforeExecuteAndSuspendedThreadsWaitForResume) {
  // A descendant's members set in its constructor are visible to Execute.
  struct TLate : TThread {
    // Passes false to the base before value is set; a thread that started right there could read
    // value too early.
    explicit TLate(int v) : TThread(false), value(v) {}
    void Execute() override { seen = value; }
    int value, seen = 0;
  };
  TOwned<TLate> late(NewObject<TLate>(7));
  late->WaitFor();
  EXPECT_EQ(late->seen, 7);

  std::atomic<bool> ran{false};
  TOwned<TBodyThread> t(NewObject<TBodyThread>(true, [&](TBodyThread&) { ran = true; }));
  EXPECT_NE(t->GetHandle(), nullptr);
  EXPECT_NE(t->GetThreadID(), 0u);
  t->Resume();
  EXPECT_FALSE(t->GetSuspended());
  t->WaitFor();
  EXPECT_TRUE(ran);
}

TEST_F(ThreadTest, FreeingANeverStartedThreadEndsItWithoutExecute) {
  std::atomic<bool> ran{false};
  bool terminated = false;
  auto* t = NewObject<TBodyThread>(true, [&](TBodyThread&) { ran = true; });
  t->OnTerminate = [&](TObject*) { terminated = true; };
  // Free has to bring the suspended thread to its end: the body is skipped, but OnTerminate still
  // runs.
  t->Free();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(terminated);
}

// Counts its destructions, in a place that outlives it.
std::atomic<int> countedDestructions{0};
class TCountedThread : public TThread {
  DECLARE_CLASS(TCountedThread, TThread)
  using TThread::TThread;
  ~TCountedThread() override { ++countedDestructions; }

 protected:
  void Execute() override {}
};
IMPLEMENT_CLASS(TCountedThread, TThread)

TEST_F(ThreadTest, FreeingANeverStartedSelfFreeingThreadFreesItOnce) {
  // The counter is global, so a repeated run would otherwise start from the old count.
  countedDestructions = 0;
  auto* t = NewObject<TCountedThread>(true);
  t->SetFreeOnTerminate(true);
  t->Free();  // waits for the thread's end
  // Both Free and the thread's own end could delete the object; a count of 2 would mean both did.
  EXPECT_EQ(countedDestructions, 1);
}

TEST_F(ThreadTest, QueuedCallsOfOneThreadRunInOrderAcrossNestedMessageLoops) {
  std::vector<std::string> order;
  TEvent firstTwoQueued, firstRunning, thirdQueued, allRan;
  auto* worker = NewObject<TBodyThread>(false, [&](TBodyThread&) {
    // A queued call does not hold up the worker, so the first two can be waiting together before
    // the main thread looks.
    QueueOnMainThread([&] {
      order.push_back("Q1");
      firstRunning.SetEvent();
      // Holds the first call open until the third is queued. The nested loop then finds Q2 and Q3
      // waiting and must not let Q3 overtake.
      thirdQueued.WaitFor();
      Application->ProcessMessages();  // as a handler that shows a box does
    });
    QueueOnMainThread([&] { order.push_back("Q2"); });
    firstTwoQueued.SetEvent();
    firstRunning.WaitFor();
    QueueOnMainThread([&] {
      order.push_back("Q3");
      allRan.SetEvent();
    });
    thirdQueued.SetEvent();
  });
  firstTwoQueued.WaitFor();  // both wait for the main thread's next pass
  PumpUntil(allRan.GetHandle());
  // One more pass would reveal a call that is run twice.
  Application->ProcessMessages();
  worker->Free();
  EXPECT_EQ(order, (std::vector<std::string>{"Q1", "Q2", "Q3"}));
}

TEST_F(ThreadTest, ExceptionsOfExecuteAreKeptAndThoseOfSynchronizedCallsReachTheCaller) {
  TOwned<TBodyThread> fatal(NewObject<TBodyThread>(false, [](TBodyThread&) { throw EThread("boom"); }));
  fatal->WaitFor();
  // Rethrowing an empty exception pointer is undefined, so the test stops here without one.
  ASSERT_TRUE(fatal->GetFatalException());
  try {
    std::rethrow_exception(fatal->GetFatalException());
  } catch (EThread& e) {
    EXPECT_EQ(e.Message, "boom");
  }

  std::string caught;
  TOwned<TBodyThread> t(NewObject<TBodyThread>(false, [&](TBodyThread& self) {
    try {
      // Thrown on the main thread, carried across, and raised again on the worker out of
      // Synchronize.
      self.Synchronize([] { throw EConvertError("bad value"); });
    } catch (EConvertError& e) {
      caught = e.Message;
    }
  }));
  t->WaitFor();
  EXPECT_EQ(caught, "bad value");
  // Neither exception may be shown to the user: one is kept in the thread, the other was caught.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ThreadTest, AWorkersExceptionIsShownOnTheMainThreadThroughTheBoxHandler) {
  Application->SetTitle("Sonarwick");
  TEvent shown;
  DWORD shownOn = 0;
  // Replaces the fixture's handler with one that also notes the thread and signals the waiting
  // loop.
  SetMessageBoxHandler([&](const std::string& text, const std::string& caption, UINT flags) {
    boxes.push_back({text, caption, flags});
    shownOn = GetCurrentThreadId();
    shown.SetEvent();
    return IDOK;
  });
  TOwned<TBodyThread> t(NewObject<TBodyThread>(false, [](TBodyThread& self) {
    try {
      throw EInOutError("Disk full");
    } catch (...) {
      // Called inside the catch block, while the exception is still the current one of this
      // worker.
      Application->HandleException(&self);
    }
  }));
  PumpUntil(shown.GetHandle());
  t->WaitFor();
  ASSERT_EQ(boxes.size(), 1u);
  // The report adds the final period; the exception's own text has none.
  EXPECT_EQ(boxes[0].Text, "Disk full.");
  EXPECT_EQ(boxes[0].Caption, "Sonarwick");
  EXPECT_EQ(boxes[0].Flags, UINT(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(shownOn, MainThreadID());
}

TEST_F(ThreadTest, AFailureOfAThreadFreeingItselfIsReportedNotRaisedOutOfTheThread) {
  struct TFailingCleanup : TBodyThread {
    using TBodyThread::TBodyThread;
    // Part of freeing the object: the base does its share first, then the throw makes the freeing
    // fail.
    void BeforeDestruction() override {
      TBodyThread::BeforeDestruction();
      throw EInOutError("Cleanup failed");
    }
  };
  TEvent shown;
  SetMessageBoxHandler([&](const std::string& text, const std::string& caption, UINT flags) {
    boxes.push_back({text, caption, flags});
    shown.SetEvent();
    return IDOK;
  });
  auto* t = NewObject<TFailingCleanup>(true, [](TBodyThread&) {});
  t->SetFreeOnTerminate(true);
  t->Resume();
  PumpUntil(shown.GetHandle());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Cleanup failed.");
}

TEST_F(ThreadTest, CheckSynchronizeRefusesOtherThreads) {
  bool raised = false;
  TOwned<TBodyThread> t(NewObject<TBodyThread>(false, [&](TBodyThread&) {
    try {
      CheckSynchronize();
    } catch (EThread&) {
      raised = true;
    }
  }));
  // After WaitFor the worker has ended, so raised can be read without a lock.
  t->WaitFor();
  EXPECT_TRUE(raised);
}

TEST_F(ThreadTest, CriticalSectionsAreReentrantAndExcludeOtherThreads) {
  TCriticalSection lock;
  TEvent held, release;
  TOwned<TBodyThread> holder(NewObject<TBodyThread>(false, [&](TBodyThread&) {
    TLockGuard guard(lock);
    held.SetEvent();
    release.WaitFor();
  }));
  // Makes sure the other thread owns the lock before TryEnter is tested.
  ASSERT_EQ(held.WaitFor(), wrSignaled);
  EXPECT_FALSE(lock.TryEnter());
  release.SetEvent();
  holder->WaitFor();
  ASSERT_TRUE(lock.TryEnter());
  EXPECT_TRUE(lock.TryEnter());  // the owner enters again
  // Two entries need two exits before another thread could get in.
  lock.Leave();
  lock.Leave();

  // The arguments are manual reset and initial state: this one starts signalled, and the first
  // wait uses the signal up.
  TEvent automatic(false, true);
  EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
  EXPECT_EQ(automatic.WaitFor(0), wrTimeout);  // an automatic event resets itself
  TEvent manual(true, false);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);
}

TEST_F(ThreadTest, WaitForRefusesAThreadThatFreesItself) {
  TEvent go, destroyed;
  // Keeps the thread alive until WaitFor has been tried; otherwise it could free itself first.
  auto* t = NewObject<TBodyThread>(false, [&](TBodyThread&) { go.WaitFor(); });
  t->FDestroyed = &destroyed;
  t->SetFreeOnTerminate(true);
  EXPECT_THROW(t->WaitFor(), EThread);
  go.SetEvent();
  // The thread uses both events, which are locals here, so the test must not return before its
  // destructor has signalled.
  destroyed.WaitFor();
}

}  // namespace
