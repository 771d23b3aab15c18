// A chain member at the end of a chain that keeps what is pushed to it and on which
// thread, for tests of the devices that push.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/ZelDSPObj.h"

namespace testsupport {

class TRecordingSink : public TZelDSPComponent {
  DECLARE_CLASS(TRecordingSink, TZelDSPComponent)
  using TZelDSPComponent::TZelDSPComponent;
  static std::vector<TPropInfo> PublishedProps() { return {PublishInput<TRecordingSink>()}; }

  // Runs BeforePush, keeps the bytes, passes the buffer on.
  void BufferReady(PWaveHdr h) override {
    if (BeforePush) BeforePush();
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FBytes.insert(FBytes.end(), h->lpData, h->lpData + h->dwBytesRecorded);
      FThreads.push_back(GetCurrentThreadId());
    }
    ++Pushes;
    inherited::BufferReady(h);
  }
  std::vector<uint8_t> Bytes() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FBytes;
  }
  std::vector<DWORD> Threads() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FThreads;
  }

  // Runs at the start of every push, on the pushing thread: tests block or look there.
  std::function<void()> BeforePush;
  std::atomic<int> Pushes{0};

 private:
  std::mutex FMutex;
  std::vector<uint8_t> FBytes;
  std::vector<DWORD> FThreads;
};

}  // namespace testsupport
