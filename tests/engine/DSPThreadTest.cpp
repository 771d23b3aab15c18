// Device threads: the synchronised hand-over and the process-wide thread list.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "classlib/Thread.h"
#include "engine/ZelDSPObj.h"

namespace {

// A device thread that runs one method through SynchronizeIfDSPThread.
class TProbeThread : public TZelDSPThread {
  DECLARE_CLASS(TProbeThread, TZelDSPThread)
  using TZelDSPThread::TZelDSPThread;
  DWORD ranOn = 0;

 protected:
  void Execute() override {
    SynchronizeIfDSPThread([this] { ranOn = GetCurrentThreadId(); });
  }
};
IMPLEMENT_CLASS(TProbeThread, TZelDSPThread)

TEST(SynchronizeIfDSPThread, RunsOnTheMainThreadOnlyForDeviceThreads) {
  ASSERT_EQ(GetCurrentThreadId(), MainThreadID());
  DWORD ranOn = 0;
  SynchronizeIfDSPThread([&] { ranOn = GetCurrentThreadId(); });
  EXPECT_EQ(ranOn, MainThreadID()) << "main thread: at once";

  DWORD foreignId = 0;
  std::thread foreign([&] {
    foreignId = GetCurrentThreadId();
    SynchronizeIfDSPThread([&] { ranOn = GetCurrentThreadId(); });
  });
  foreign.join();  // would never return if the call waited for the main thread
  EXPECT_EQ(ranOn, foreignId) << "a thread that is not a device thread: at once";

  const int before = DSPThreadCount();
  TOwned<TProbeThread> device(NewObject<TProbeThread>(nullptr));
  EXPECT_TRUE(device->GetSuspended());
  EXPECT_EQ(DSPThreadCount(), before + 1);
  device->Resume();
  device->WaitFor();  // services the thread's synchronised call
  EXPECT_EQ(device->ranOn, MainThreadID()) << "a device thread: on the main thread";
  device.reset();
  EXPECT_EQ(DSPThreadCount(), before);
}

// Threads that free themselves come and go while another thread keeps asking.
TEST(SynchronizeIfDSPThread, ThreadsThatFreeThemselvesWhileOthersLookUp) {
  struct TShort : TZelDSPThread {
    using TZelDSPThread::TZelDSPThread;
    std::atomic<long>* runs = nullptr;
    void Execute() override {
      SynchronizeIfDSPThread([this] { ++*runs; });
    }
  };
  const int before = DSPThreadCount();
  std::atomic<bool> stop{false};
  std::atomic<long> asked{0}, runs{0};
  std::thread asker([&] {
    while (!stop) {
      SynchronizeIfDSPThread([&] { ++asked; });
    }
  });
  constexpr int kThreads = 200;
  for (int i = 0; i < kThreads; ++i) {
    auto* t = NewObject<TShort>(nullptr);
    t->runs = &runs;
    t->SetFreeOnTerminate(true);
    t->Resume();
    CheckSynchronize(0);
  }
  for (int i = 0; i < 5000 && (DSPThreadCount() > before || runs < kThreads); ++i) CheckSynchronize(2);
  stop = true;
  asker.join();
  EXPECT_EQ(runs.load(), kThreads);
  EXPECT_EQ(DSPThreadCount(), before);
  EXPECT_GT(asked.load(), 0);
}

}  // namespace
