// The trigger pump: a memory source pumped to its end through the worker, a wave file
// pumped through the peak detector, the stop on the main thread, errors, pause, and stop, close and destruction while a step runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Thread.h"
#include "engine/ZelPeak.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWave.h"
#include "tests/support/MemorySource.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/WaveFiles.h"

using testsupport::TMemorySource;
using testsupport::TRecordingSink;

namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + i / 251);
  return v;
}

// A manual-reset event that a blocked push or pull waits on.
struct TGate {
  HANDLE Open = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE Reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~TGate() {
    CloseHandle(Open);
    CloseHandle(Reached);
  }
  void Wait() {
    SetEvent(Reached);
    WaitForSingleObject(Open, 10000);
  }
  void Release() { SetEvent(Open); }
  bool WaitReached() { return WaitForSingleObject(Reached, 10000) == WAIT_OBJECT_0; }
};

// source -> trigger -> sink, with the trigger's events counted.
struct TRig {
  TRig() {
    source->SetPCM(16, 2, 44100);
    trigger->SetInput(source);
    trigger->SetOutput(sink);
    trigger->SetBufferSize(1024);
    trigger->OnStop = [this](TObject*) {
      ++stops;
      stopThread = GetCurrentThreadId();
    };
    trigger->OnClose = [this](TObject*) { ++closes; };
    trigger->OnError = [this](TObject*) { ++errors; };
    trigger->OnBufferFilled = [this](TObject*, PWaveHdr h) { filled.push_back(h->dwBytesRecorded); };
  }
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  TMemorySource* source = NewObject<TMemorySource>(form.get());
  TZelTrigger* trigger = NewObject<TZelTrigger>(form.get());
  TRecordingSink* sink = NewObject<TRecordingSink>(form.get());
  std::atomic<int> stops{0}, closes{0}, errors{0};
  DWORD stopThread = 0;
  std::vector<DWORD> filled;
};

class Trigger : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    Application->OnException = [this](TObject*, Exception& e) { shown.push_back(e.Message); };
  }
  void TearDown() override { Application->OnException = nullptr; }

  // Runs the main thread's messages and synchronised calls until done() or the time
  // is up.
  template <class F>
  static bool PumpUntil(F done, DWORD ms = 10000) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > ms) return false;
      Application->ProcessMessages();
      HANDLE sync = SynchronizeEvent();
      MsgWaitForMultipleObjects(1, &sync, FALSE, 1, QS_ALLINPUT);
    }
    return true;
  }
  static void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
  }

  std::vector<std::string> shown;
};

TEST_F(Trigger, PumpsTheSourceToItsEndAndStopsOnTheMainThread) {
  struct Case {
    size_t bytes;
    bool synchronize;
    int pulls;  // one per buffer: the pull of the final bytes says no more follow
  };
  for (const Case& c : {Case{100, false, 1}, Case{4096, false, 4}, Case{10000, false, 10}, Case{10000, true, 10}}) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.synchronize ? " synchronised" : ""));
    TRig r;
    const std::vector<uint8_t> data = Pattern(c.bytes);
    r.source->SetData(data);
    r.trigger->SetSynchronize(c.synchronize);
    r.trigger->Start();
    EXPECT_EQ(r.trigger->GetState() & (tsOpened | tsStarted), tsOpened | tsStarted);
    ASSERT_TRUE(PumpUntil([&] { return r.stops > 0; }));
    PumpFor(30);
    EXPECT_EQ(r.stops, 1);
    EXPECT_EQ(r.stopThread, MainThreadID());
    EXPECT_EQ(r.trigger->GetState(), tsOpened);
    EXPECT_EQ(r.sink->Bytes(), data) << "every byte once, in order";
    EXPECT_EQ(r.source->Pulls, c.pulls);
    EXPECT_EQ(int(r.filled.size()), c.pulls);
    for (DWORD t : r.sink->Threads()) {
      if (c.synchronize) EXPECT_EQ(t, MainThreadID());
      else EXPECT_NE(t, MainThreadID()) << "pushed on the worker";
    }
    r.trigger->Close();
    EXPECT_EQ(r.trigger->GetState(), tsClosed);
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(r.errors, 0);
  }
}

TEST_F(Trigger, PropertiesAndRefusals) {
  TRig r;
  r.trigger->SetInterval(-5);
  EXPECT_EQ(r.trigger->GetInterval(), 0);
  r.trigger->SetBufferSize(10);
  EXPECT_EQ(r.trigger->GetBufferSize(), 32);
  r.trigger->SetBufferSize(1024);

  // An empty source cannot start: the error, and the trigger closed.
  try {
    r.trigger->Start();
    ADD_FAILURE() << "no error";
  } catch (const EZelTriggerError& e) {
    EXPECT_EQ(e.Message, "TriggerStart:\n\rUnable to start device");
  }
  EXPECT_EQ(r.trigger->GetState(), tsClosed);
  EXPECT_EQ(r.errors, 2) << "the error, then the failing operation's own report";

  // No change of buffer size while open.
  r.source->SetData(Pattern(1 << 20));
  r.trigger->Open();
  EXPECT_EQ(r.trigger->GetState(), tsOpened);
  EXPECT_THROW(r.trigger->SetBufferSize(2048), EZelTriggerError);
  EXPECT_EQ(r.trigger->GetBufferSize(), 1024);
  r.trigger->Close();

  // Without a format.
  r.source->SetWaveFormat(nullptr);
  try {
    r.trigger->Open();
    ADD_FAILURE() << "no error";
  } catch (const EZelTriggerError& e) {
    EXPECT_EQ(e.Message, "TriggerOpen:\n\rInvalid wave format");
  }
  EXPECT_EQ(r.trigger->GetState(), tsClosed);

  // Published for stored forms.
  for (const char* name : {"Input", "Output", "BufferSize", "Interval", "TimeFormat", "Synchronize", "OnBufferReady",
                           "OnBufferLoad", "OnBufferFilled", "OnError", "OnErrorEx", "OnOpen", "OnStart", "OnPause",
                           "OnRestart", "OnStop", "OnClose"})
    EXPECT_NE(r.trigger->ClassType().FindProp(name), nullptr) << name;
}

// Stop and Close while a push runs: the step ends without another pull; the stop and
// then the close complete on the main thread after it.
TEST_F(Trigger, StopAndCloseWhileAStepRuns) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "Close" : "Stop");
    TRig r;
    r.source->SetData(Pattern(1 << 20));
    TGate gate;
    r.sink->BeforePush = [&] { gate.Wait(); };
    r.trigger->Start();
    ASSERT_TRUE(gate.WaitReached());
    if (closing) r.trigger->Close();
    else r.trigger->Stop();
    EXPECT_EQ(r.stops, 0) << "the stop waits for the step";
    EXPECT_TRUE(r.trigger->GetState() & tsStarted);
    EXPECT_EQ(bool(r.trigger->GetState() & tsClosePending), closing) << "a waiting close says so";
    gate.Release();
    ASSERT_TRUE(PumpUntil([&] { return r.stops > 0 && (!closing || r.closes > 0); }));
    EXPECT_EQ(r.stops, 1);
    EXPECT_EQ(r.closes, closing ? 1 : 0);
    EXPECT_EQ(r.source->Pulls, 1) << "nothing is pulled after the stop";
    EXPECT_EQ(r.sink->Pushes, 1);
    EXPECT_EQ(r.trigger->GetState(), closing ? tsClosed : tsOpened);
  }
}

// While paused no step runs; a paused trigger stops and closes at once, also when it
// was paused in the middle of a step.
TEST_F(Trigger, PauseRestartAndStopWhilePaused) {
  TRig r;
  r.source->SetData(Pattern(1 << 22));
  r.trigger->SetInterval(1);
  r.trigger->Start();
  ASSERT_TRUE(PumpUntil([&] { return r.sink->Pushes >= 3; }));
  r.trigger->Pause();
  EXPECT_TRUE(r.trigger->GetState() & tsPaused);
  const int pushed = r.sink->Pushes;
  PumpFor(60);
  EXPECT_EQ(r.sink->Pushes, pushed) << "no step while paused";
  r.trigger->Restart();
  ASSERT_TRUE(PumpUntil([&] { return r.sink->Pushes > pushed + 2; }));

  // Paused while a push runs: Pause lets that step finish.
  TGate gate;
  r.sink->BeforePush = [&] { gate.Wait(); };
  ASSERT_TRUE(gate.WaitReached());
  std::thread releaser([&] {
    Sleep(100);
    gate.Release();
  });
  r.trigger->Pause();
  releaser.join();
  r.sink->BeforePush = nullptr;
  EXPECT_TRUE(r.trigger->GetState() & tsPaused);
  r.trigger->Close();
  EXPECT_EQ(r.stops, 1);
  EXPECT_EQ(r.closes, 1);
  EXPECT_EQ(r.trigger->GetState(), tsClosed);
}

// A failing step: absorbed by OnErrorEx the pump goes on; otherwise the worker ends,
// the failure is shown and the trigger is closed on the main thread.
TEST_F(Trigger, FailuresInAStep) {
  TRig r;
  r.source->SetData(Pattern(8192));
  int failures = 0;
  bool failed = false;  // the third push fails once
  r.sink->BeforePush = [&] {
    if (r.sink->Pushes == 2 && !failed) {
      failed = true;
      throw Exception("sink failed");
    }
  };
  r.trigger->OnErrorEx = [&](TObject*, bool& handled) {
    ++failures;
    handled = true;
  };
  r.trigger->Start();
  ASSERT_TRUE(PumpUntil([&] { return r.stops > 0; }));
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(r.trigger->GetState(), tsOpened);
  r.trigger->Close();

  r.source->SetData(Pattern(8192));
  r.sink->Pushes = 0;
  failed = false;
  r.trigger->OnErrorEx = nullptr;
  r.errors = 0;
  r.trigger->Start();
  ASSERT_TRUE(PumpUntil([&] { return r.trigger->GetState() == tsClosed && !shown.empty(); }));
  EXPECT_EQ(shown, (std::vector<std::string>{"sink failed"}));
  EXPECT_GE(r.errors, 1);
  EXPECT_EQ(r.closes, 2);
  // Opens and pumps again afterwards.
  r.source->SetData(Pattern(4096));
  r.sink->BeforePush = nullptr;
  r.stops = 0;
  r.trigger->Start();
  EXPECT_TRUE(PumpUntil([&] { return r.stops > 0; }));
}

// Destroyed from the main thread while a step runs (also one that waits for the main
// thread): the step finishes, nothing hangs, nothing is used after it is freed.
TEST_F(Trigger, DestroyedWhileAStepRuns) {
  for (const bool synchronize : {false, true}) {
    SCOPED_TRACE(synchronize ? "synchronised" : "on the worker");
    TRig r;
    r.source->SetData(Pattern(1 << 20));
    r.trigger->SetSynchronize(synchronize);
    std::atomic<bool> inStep{false};
    HANDLE stepping = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    r.source->BeforePull = [&] {
      if (GetCurrentThreadId() == MainThreadID()) return;
      SetEvent(stepping);
      inStep = true;
      Sleep(50);
      inStep = false;
    };
    r.trigger->Start();
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(stepping, 0) == WAIT_OBJECT_0; }));
    r.trigger->Free();
    EXPECT_FALSE(inStep);
    EXPECT_EQ(r.stops, 1);
    EXPECT_EQ(r.closes, 1);
    CloseHandle(stepping);
  }
}

// Stop, pause and restart, and close from the main thread at random moments: every
// run ends stopped with exactly one OnStop, never hanging.
TEST_F(Trigger, RandomStopsPausesAndClosesNeverHangOrLoseTheStop) {
  std::mt19937 rng(77);
  TRig r;
  r.source->SetData(Pattern(1 << 22));
  int starts = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    r.source->SetData(Pattern(1 << 22));
    r.trigger->SetInterval(int32_t(rng() % 2));
    r.trigger->Start();
    ++starts;
    PumpFor(rng() % 6);
    switch (rng() % 4) {
      case 0: r.trigger->Stop(); break;
      case 1:
        r.trigger->Pause();
        PumpFor(rng() % 3);
        r.trigger->Restart();
        r.trigger->Stop();
        break;
      case 2: r.trigger->Close(); break;
      default:
        r.trigger->Pause();
        r.trigger->Stop();
        break;
    }
    ASSERT_TRUE(PumpUntil([&] { return !(r.trigger->GetState() & (tsStarted | tsPaused | tsClosePending)); }))
        << "state " << r.trigger->GetState();
    EXPECT_EQ(r.stops, starts);
  }
  r.trigger->Close();
  EXPECT_EQ(r.trigger->GetState(), tsClosed);
}

// A real wave file through the wave file source, the pump and the peak detector: every
// buffer analysed on the way in the file's order, and one stop on the main thread.
TEST_F(Trigger, PumpsAWaveFileThroughThePeakDetector) {
  // Half a second of 697 Hz, then half a second of 1477 Hz, 16-bit stereo.
  const int rate = 44100, half = rate / 2;
  std::string samples;
  for (int n = 0; n < 2 * half; ++n) {
    const double f = n < half ? 697 : 1477;
    const auto v = uint16_t(int16_t(std::lround(12000 * std::sin(2 * 3.14159265358979 * f * n / rate))));
    samples += testsupport::Le16(v) + testsupport::Le16(v);
  }
  testsupport::TFolder folder;
  testsupport::WriteBytes(folder / "tones.wav",
                          testsupport::Riff(testsupport::PcmFmt(16, 2, rate) + testsupport::Chunk("data", samples)));

  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  auto* file = NewObject<TZelWaveFile>(form.get());
  auto* trigger = NewObject<TZelTrigger>(form.get());
  auto* peak = NewObject<TZelPeakDetect>(form.get());
  auto* sink = NewObject<TRecordingSink>(form.get());
  file->GetWave()->SetFileName(folder / "tones.wav");
  trigger->SetInput(file);
  trigger->SetOutput(peak);
  peak->SetOutput(sink);
  trigger->SetBufferSize(4096);
  peak->SetFFTLength(1024);  // one frame per buffer
  const int32_t low = peak->FrequencyToBin(697), high = peak->FrequencyToBin(1477);
  ASSERT_EQ(low, 16);
  ASSERT_EQ(high, 34);
  // Which tone each analysed buffer holds: 0 the low, 1 the high one.
  std::vector<int> tones;
  int32_t loudest = 0;
  sink->BeforePush = [&] {
    tones.push_back(peak->GetPeak(low) > peak->GetPeak(high) ? 0 : 1);
    loudest = std::max({loudest, peak->GetPeak(low), peak->GetPeak(high)});
  };
  std::atomic<int> stops{0}, fills{0};
  DWORD stopThread = 0;
  trigger->OnStop = [&](TObject*) {
    ++stops;
    stopThread = GetCurrentThreadId();
  };
  trigger->OnBufferFilled = [&](TObject*, PWaveHdr) { ++fills; };

  trigger->Start();
  EXPECT_TRUE(file->IsFileOpened());
  ASSERT_TRUE(PumpUntil([&] { return stops > 0; }));
  PumpFor(30);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(stopThread, MainThreadID());
  const std::vector<uint8_t> pushed = sink->Bytes();
  EXPECT_TRUE(pushed == std::vector<uint8_t>(samples.begin(), samples.end())) << "every byte once, in order";
  EXPECT_EQ(fills, 44) << "176400 bytes in buffers of 4096";
  ASSERT_EQ(tones.size(), 44u);
  EXPECT_TRUE(std::is_sorted(tones.begin(), tones.end())) << "the low tone first, then the high one";
  EXPECT_NEAR(double(std::count(tones.begin(), tones.end(), 0)), 21.5, 1) << "the change half-way through buffer 21";
  EXPECT_GT(loudest, 3000) << "a tone of 12000 under the Hamming window";
  trigger->Close();
  EXPECT_EQ(trigger->GetState(), tsClosed);
  EXPECT_FALSE(file->IsFileOpened()) << "the source closes with the chain";
}

}  // namespace
