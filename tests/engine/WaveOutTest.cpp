// The sound card's output on Wine's real device over the PulseAudio null sink: what it
// plays is recorded back from the sink's monitor.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Thread.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavOut.h"
#include "../support/RecordingSink.h"
#include "../support/MemorySource.h"
#include "../support/MonitorRecording.h"
#include "../support/Pump.h"
#include "../support/UnixProcess.h"

using namespace testsupport;

namespace {

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

std::vector<uint8_t> ReadBytes(const std::string& WindowsPath) {
  std::ifstream f(WindowsPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// How a recording of the sink holds what was played (left channels). Under load the
// sound server runs short now and then: it adds silence and drops a few hundred frames
// after it, and it drifts by a few frames at a start. So the played sound is followed
// block by block through the recording with its silences taken out; a buffer of the
// output lost or played twice moves the match by a whole buffer (2048 frames and more
// in these tests, beyond the 1500 searched), so every later block goes unfound. A
// short run spoils only the block it falls into: small blocks keep that share small.
struct PlayedBack {
  int Blocks = 0;      // blocks of the played sound
  int Found = 0;       // of them, found in order near where the one before left off
  long LargestJump = 0;  // frames, between the places of two blocks found one after the other
  double Silence = 0;  // seconds of silence between the first and the last sound
};

double Correlation(const int16_t* X, const int16_t* Y, long Count) {
  double xy = 0, xx = 0, yy = 0;
  for (long i = 0; i < Count; ++i) {
    xy += double(X[i]) * Y[i];
    xx += double(X[i]) * X[i];
    yy += double(Y[i]) * Y[i];
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

PlayedBack Compare(const std::vector<int16_t>& Recorded, const std::vector<int16_t>& Played) {
  constexpr long Block = 500, Quiet = 64, QuietRun = 32, Near = 1500;
  std::vector<int16_t> sound, played;
  for (size_t i = 0; i < Played.size(); i += 2) played.push_back(Played[i]);
  // The left channel without runs of silence, counting those inside the sound.
  long silent = 0, run = 0;
  std::vector<int16_t> pending;
  for (size_t i = 0; i < Recorded.size(); i += 2) {
    const int16_t x = Recorded[i];
    if (std::abs(x) < Quiet) {
      pending.push_back(x);
      ++run;
      continue;
    }
    if (run <= QuietRun) sound.insert(sound.end(), pending.begin(), pending.end());
    else if (!sound.empty()) silent += run;
    pending.clear();
    run = 0;
    sound.push_back(x);
  }
  PlayedBack result;
  result.Silence = double(silent) / 44100;
  const long frames = long(played.size()), length = long(sound.size());
  long lag = 0;
  for (long start = 0; start + Block <= frames; start += Block) {
    ++result.Blocks;
    double best = 0;
    long bestLag = lag;
    for (long l = lag - Near; l <= lag + Near; ++l) {
      if (start + l < 0 || start + l + Block > length) continue;
      const double c = Correlation(&sound[size_t(start + l)], &played[size_t(start)], Block);
      if (c > best) {
        best = c;
        bestLag = l;
      }
    }
    if (best > 0.95) {
      if (result.Found > 0) result.LargestJump = std::max(result.LargestJump, std::abs(bestLag - lag));
      ++result.Found;
      lag = bestLag;
    }
  }
  return result;
}

// A capture sink that also keeps each pushed buffer apart, with the bytes of the header
// the output names as the one that plays next.
class TNextHeaderSink : public TRecordingSink {
  DECLARE_CLASS(TNextHeaderSink, TRecordingSink)
  using TRecordingSink::TRecordingSink;

  void BufferReady(PWaveHdr h) override {
    {
      std::lock_guard<std::mutex> lock(FPushLock);
      FPushed.emplace_back(h->lpData, h->lpData + h->dwBytesRecorded);
      const TZelBufferHeader* next = h->NextHeader;
      FNext.push_back(next ? std::vector<uint8_t>(next->lpData, next->lpData + next->dwBytesRecorded)
                           : std::vector<uint8_t>{});
    }
    inherited::BufferReady(h);
  }
  // Of the pushes but the last: those whose next header held what was pushed next.
  int NextHeadersRight() {
    std::lock_guard<std::mutex> lock(FPushLock);
    int right = 0;
    for (size_t i = 0; i + 1 < FPushed.size(); ++i) right += FNext[i] == FPushed[i + 1];
    return right;
  }

 private:
  std::mutex FPushLock;
  std::vector<std::vector<uint8_t>> FPushed, FNext;
};
IMPLEMENT_CLASS(TNextHeaderSink, TRecordingSink)

// Driver callbacks are taken on Windows 95 only: the tests of that mode run as there.
void UseDelivery(TZelWaveOut* Out, TZelCBMode Mode) {
  if (Mode == cmCallback) SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0));
  else SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_NT, 6, 1));
  Out->SetCallBackMode(Mode);
  EXPECT_EQ(Out->GetCallBackMode(), Mode);
}

// file source -> output -> capture sink, with the sweep that the tests play.
struct Playback {
  TOwned<TMemorySource> Source{NewObject<TMemorySource>(nullptr)};
  TOwned<TZelWaveOut> Out{NewObject<TZelWaveOut>(nullptr)};
  TOwned<TNextHeaderSink> Sink{NewObject<TNextHeaderSink>(nullptr)};
  std::vector<DWORD> StopThreads;
  int Loops = 0;
  explicit Playback(const std::vector<uint8_t>& Sound) {
    Source->SetPCM(16, 2, 44100);
    Source->SetData(Sound);
    Out->SetInput(Source.get());
    Out->SetOutput(Sink.get());
    Out->SetDeviceID(MapperId);
    Out->OnStop = [this](TObject*) { StopThreads.push_back(GetCurrentThreadId()); };
    Out->OnLooping = [this](TObject*) { ++Loops; };
  }
  // The output goes first: a buffer it still has in work reaches a living sink.
  ~Playback() {
    Out->SetOutput(nullptr);
    Out->SetInput(nullptr);
    Out.reset();
  }
  bool Playing() const { return Out->GetState() & dsStarted; }
};

// A sweep made by sox, as 16-bit stereo PCM at 44100 Hz.
const std::vector<uint8_t>& Sweep() {
  static const std::vector<uint8_t> sound = [] {
    const std::string path = UnixTempPath("sweep-" + std::to_string(GetCurrentProcessId()) + ".raw");
    if (RunUnix("sox -q -n -r 44100 -c 2 -b 16 -e signed -t raw " + path + " synth 0.8 sine 300-3000 vol 0.5") != 0)
      return std::vector<uint8_t>{};
    std::vector<uint8_t> bytes = ReadBytes(WindowsPathOfUnix(path));
    RunUnix("rm -f " + path);
    return bytes;
  }();
  return sound;
}

class WaveOut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Sweep().empty()) << "sox made no fixture";
    previous_ = SetMessageBoxHandler([this](const std::string& text, const std::string& caption, UINT) {
      boxes.push_back(caption + ": " + text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(previous_);
    SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_NT, 6, 1));
  }
  std::vector<std::string> boxes;
  TMessageBoxHandler previous_;
};

TEST_F(WaveOut, PlaysAWaveFileThatIsRecordedBackFromTheSink) {
  for (TZelCBMode mode : {cmWindow, cmThread, cmCallback}) {
    Playback p(Sweep());
    UseDelivery(p.Out.get(), mode);
    p.Out->SetBufferSize(8192);
    MonitorRecording recording;
    p.Out->Start();
    EXPECT_TRUE(p.Playing());
    int64_t last = 0;
    bool monotonic = true;
    // The stop runs on this thread (inside the pump), so a playing output stays playing
    // while its position is read.
    ASSERT_TRUE(PumpUntil([&] {
      if (!p.Playing()) return true;
      const int64_t position = p.Out->GetPosition();
      monotonic = monotonic && position >= last;
      last = position;
      return false;
    })) << mode;
    EXPECT_TRUE(monotonic) << "the position never goes back";
    EXPECT_GE(last, int64_t(Sweep().size()) * 9 / 10) << mode;
    ASSERT_EQ(p.StopThreads.size(), 1u) << "the output stops itself at the end";
    EXPECT_EQ(p.StopThreads[0], MainThreadID());
    EXPECT_EQ(p.Sink->Bytes(), Sweep()) << "every played buffer pushed on once, in order";
    EXPECT_EQ(p.Sink->NextHeadersRight(), p.Sink->Pushes - 1) << mode << ": each next header holds what plays next";
    const std::vector<DWORD> threads = p.Sink->Threads();
    EXPECT_EQ(threads.front() == MainThreadID(), mode == cmWindow) << mode;
    p.Out->Close();
    EXPECT_EQ(p.Out->GetState(), dsClosed);

    const PlayedBack back = Compare(recording.Samples(), AsSamples(Sweep()));
    EXPECT_GE(back.Found, back.Blocks * 9 / 10) << mode << ": the sweep is heard in order";
    EXPECT_LT(back.LargestJump, 1500) << mode << ": no buffer lost or played twice";
  }
}

TEST_F(WaveOut, ExactlyFilledRingPlaysToTheEndAndStopsItself) {
  std::vector<uint8_t> exact = Sweep();
  exact.resize(4 * 4096);
  Playback p(exact);
  p.Out->SetNumBuffers(4);
  p.Out->SetBufferSize(4096);
  p.Out->Start();
  ASSERT_TRUE(PumpUntil([&] { return !p.Playing(); }));
  EXPECT_EQ(p.Sink->Bytes().size(), exact.size());
  EXPECT_EQ(p.StopThreads.size(), 1u);
}

TEST_F(WaveOut, LoopsTheAskedNumberOfTimes) {
  std::vector<uint8_t> shortSound = Sweep();
  shortSound.resize(10000);
  for (TZelCBMode mode : {cmWindow, cmThread, cmCallback}) {
    Playback p(shortSound);
    UseDelivery(p.Out.get(), mode);
    p.Out->SetBufferSize(4096);
    p.Out->SetLooping(true);
    p.Out->SetLoopCount(2);
    p.Out->Start();
    ASSERT_TRUE(PumpUntil([&] { return !p.Playing(); })) << mode;
    std::vector<uint8_t> thrice;
    for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), shortSound.begin(), shortSound.end());
    EXPECT_EQ(p.Sink->Bytes(), thrice) << mode << ": the first play and two loops";
    EXPECT_EQ(p.Loops, 2) << mode;
  }
}

TEST_F(WaveOut, PauseAndRestartLoseNothing) {
  Playback p(Sweep());
  p.Out->SetBufferSize(8192);
  p.Out->SetCallBackMode(cmThread);
  MonitorRecording recording;
  p.Out->Start();
  PumpFor(300);
  p.Out->Pause();
  const DWORD pausedAt = GetTickCount();
  EXPECT_TRUE(p.Out->GetState() & dsPaused);
  const int64_t atPause = p.Out->GetPosition();
  PumpFor(400);
  EXPECT_LE(p.Out->GetPosition() - atPause, 8192) << "no more than a buffer plays on";
  const DWORD pausedMs = GetTickCount() - pausedAt;
  p.Out->Restart();
  EXPECT_FALSE(p.Out->GetState() & dsPaused);
  ASSERT_TRUE(PumpUntil([&] { return !p.Playing(); }));
  EXPECT_EQ(p.Sink->Bytes(), Sweep());

  // The recording holds the whole sweep in order, with a silence as long as the pause.
  const PlayedBack back = Compare(recording.Samples(), AsSamples(Sweep()));
  EXPECT_GE(back.Found, back.Blocks * 9 / 10) << "the sweep is heard in order";
  EXPECT_LT(back.LargestJump, 1500) << "no buffer lost or played twice at the pause";
  // The pause is heard as silence (the sound server's short runs add a little).
  EXPECT_GE(back.Silence, pausedMs / 1000.0 - 0.05);
  EXPECT_LT(back.Silence, pausedMs / 1000.0 + 0.5);
}

// A reset (a seek or a flush) drops what the device holds and refills the ring from the
// input, which starts again: what was pushed on before it, in whole buffers, then the
// whole sweep. Also while paused (nothing plays until the restart) and while a buffer is
// in work on the delivery thread (the reset waits for it).
TEST_F(WaveOut, ResetDropsWhatIsQueuedAndRefillsTheRing) {
  struct Case {
    TZelCBMode mode;
    bool paused, inWork;
  } cases[] = {{cmWindow, false, false}, {cmThread, false, false}, {cmCallback, false, false},
               {cmThread, true, false},  {cmThread, false, true},  {cmCallback, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.paused ? " paused" : "") + (c.inWork ? " in work" : ""));
    Playback p(Sweep());
    UseDelivery(p.Out.get(), c.mode);
    p.Out->SetBufferSize(4096);
    p.Out->SetNumBuffers(4);
    std::atomic<bool> slow{false}, inside{false};
    p.Sink->BeforePush = [&] {
      if (!slow) return;
      inside = true;
      Sleep(40);
      inside = false;
    };
    p.Out->Start();
    ASSERT_TRUE(PumpUntil([&] { return p.Sink->Pushes >= 3 && p.Out->GetPosition() > 30000; }));
    if (c.paused) p.Out->Pause();
    if (c.inWork) {
      slow = true;
      ASSERT_TRUE(PumpUntil([&] { return inside.load(); }));
    }
    const int64_t positionBefore = p.Out->GetPosition();
    p.Out->Reset();
    slow = false;
    EXPECT_FALSE(inside) << "the buffer in work was done first";
    // Wine counts what it has taken in as played: at most the refilled ring.
    const int64_t positionAfter = p.Out->GetPosition();
    EXPECT_LE(positionAfter, 4 * 4096) << "the position starts again";
    EXPECT_LT(positionAfter, positionBefore);
    EXPECT_TRUE(p.Playing());
    if (c.paused) {
      const int pushes = p.Sink->Pushes;
      PumpFor(300);
      EXPECT_EQ(p.Sink->Pushes, pushes) << "nothing plays while paused";
      EXPECT_TRUE(p.Out->GetState() & dsPaused);
      p.Out->Restart();
    }
    ASSERT_TRUE(PumpUntil([&] { return !p.Playing(); }));
    EXPECT_EQ(p.StopThreads.size(), 1u);
    const std::vector<uint8_t> bytes = p.Sink->Bytes();
    const std::vector<uint8_t>& sweep = Sweep();
    ASSERT_GT(bytes.size(), sweep.size());
    const size_t before = bytes.size() - sweep.size();
    EXPECT_EQ(before % 4096, 0u) << "whole buffers before the reset";
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + long(before), sweep.begin())) << "the start, in order";
    EXPECT_TRUE(std::equal(bytes.begin() + long(before), bytes.end(), sweep.begin())) << "then all of it again";
    EXPECT_EQ(p.Sink->NextHeadersRight(), p.Sink->Pushes - 2) << "the next headers, but where the reset cut in";
  }
}

// The real driver, with the calls a test wants to fail (or to count differently)
// replaced.
class TFailingWaveOut : public TZelWaveOut {
  DECLARE_CLASS(TFailingWaveOut, TZelWaveOut)
  using TZelWaveOut::TZelWaveOut;
  static inline UINT Devices = 1;
  static inline MMRESULT OpenResult = MMSYSERR_NOERROR;
  static inline bool QueryRefused = false;
  // The write that fails (counting from 1), 0 for none.
  static inline int FailingWrite = 0;
  static inline std::atomic<int> Writes{0};
  // A sample counter of 20 bits that starts WrapAfter samples before its wrap; 0: the
  // driver's own.
  static inline uint32_t WrapAfter = 0;

 protected:
  void InitDriver() override {
    TZelWaveOut::InitDriver();
    FDriver.GetNumDevs = &NumDevs;
    FDriver.Open = &OpenDevice;
    FDriver.Write = &Write;
    FDriver.GetPosition = &Position;
  }

 private:
  static UINT WINAPI NumDevs() { return Devices; }
  static MMRESULT WINAPI OpenDevice(LPHWAVEOUT h, UINT id, LPCWAVEFORMATEX f, DWORD_PTR cb, DWORD_PTR inst,
                                    DWORD flags) {
    if (flags & WAVE_FORMAT_QUERY) return QueryRefused ? WAVERR_BADFORMAT : MMSYSERR_NOERROR;
    if (OpenResult != MMSYSERR_NOERROR) return OpenResult;
    return waveOutOpen(h, id, f, cb, inst, flags);
  }
  static MMRESULT WINAPI Write(HWAVEOUT h, LPWAVEHDR header, UINT size) {
    if (++Writes == FailingWrite) return MMSYSERR_NODRIVER;
    return waveOutWrite(h, header, size);
  }
  static MMRESULT WINAPI Position(HWAVEOUT h, LPMMTIME time, UINT size) {
    const MMRESULT r = waveOutGetPosition(h, time, size);
    if (r == MMSYSERR_NOERROR && WrapAfter && time->wType == TIME_SAMPLES)
      time->u.sample = (time->u.sample + 0x100000u - WrapAfter) & 0xFFFFFu;
    return r;
  }
};
IMPLEMENT_CLASS(TFailingWaveOut, TZelWaveOut)

std::string WaveOutText(MMRESULT Result) {
  char text[256] = {};
  waveOutGetErrorTextA(Result, text, 255);
  return text;
}

// Failures that reach the application's handler, captured instead of shown.
struct TCapturedErrors {
  TExceptionEvent Old = Application->OnException;
  std::vector<std::string> Messages;
  TCapturedErrors() {
    Application->OnException = [this](TObject*, Exception& e) { Messages.push_back(e.Message); };
  }
  ~TCapturedErrors() { Application->OnException = Old; }
};

struct TFailingPlayback {
  TOwned<TMemorySource> Source{NewObject<TMemorySource>(nullptr)};
  TOwned<TFailingWaveOut> Out{NewObject<TFailingWaveOut>(nullptr)};
  int Errors = 0;
  TFailingPlayback() {
    Source->SetPCM(16, 2, 44100);
    Source->SetData(Sweep());
    Out->SetInput(Source.get());
    Out->SetDeviceID(TFailingWaveOut::Devices ? MapperId : 0);
    Out->SetBufferSize(4096);
    Out->SetNumBuffers(4);
    Out->OnError = [this](TObject*) { ++Errors; };
  }
  ~TFailingPlayback() {
    Out->SetInput(nullptr);
    Out.reset();
  }
};

// A device that is missing, busy, without a driver, refusing the format or refusing a
// buffer: the call's name and the driver's text, and the output left closed.
TEST_F(WaveOut, DriverFailuresGiveTheirTextsAndLeaveItClosed) {
  struct Case {
    UINT devices;
    MMRESULT open;
    bool refused;
    int failingWrite;
    std::string text;
  } cases[] = {
      {0, MMSYSERR_NOERROR, false, 0, "No wave audio playing device found"},
      {1, MMSYSERR_ALLOCATED, false, 0, "WaveOutOpen:\n\r" + WaveOutText(MMSYSERR_ALLOCATED)},
      {1, MMSYSERR_NODRIVER, false, 0, "WaveOutOpen:\n\r" + WaveOutText(MMSYSERR_NODRIVER)},
      {1, MMSYSERR_NOERROR, true, 0, "WaveOutOpen:\n\rThe actual device can''t play this format"},
      {1, MMSYSERR_NOERROR, false, 2, "WaveOutWrite:\n\r" + WaveOutText(MMSYSERR_NODRIVER)},
  };
  for (const Case& c : cases) {
    TFailingWaveOut::Devices = c.devices;
    TFailingWaveOut::OpenResult = c.open;
    TFailingWaveOut::QueryRefused = c.refused;
    TFailingWaveOut::FailingWrite = c.failingWrite;
    TFailingWaveOut::Writes = 0;
    TFailingPlayback p;
    if (c.devices == 0) {
      EXPECT_EQ(p.Out->GetProductName(), "No wave audio playing device found");
    }
    try {
      p.Out->Start();
      ADD_FAILURE() << c.text;
    } catch (const EZelWaveOutError& e) {
      EXPECT_EQ(e.Message, c.text);
    }
    EXPECT_EQ(p.Out->GetState(), dsClosed) << c.text;
    EXPECT_EQ(p.Out->GetHandle(), nullptr) << c.text;
    EXPECT_GE(p.Errors, 1) << c.text;
  }
  TFailingWaveOut::Devices = 1;
  TFailingWaveOut::OpenResult = MMSYSERR_NOERROR;
  TFailingWaveOut::QueryRefused = false;
  TFailingWaveOut::FailingWrite = 0;
}

// A driver whose sample counter wraps at 20 bits: the position read after each played
// buffer's handling keeps rising past the wrap (the wrap is taken as 0xFFFFF samples,
// one short of the counter's range).
TEST_F(WaveOut, APositionKeepsRisingWhenTheDriversCounterWraps) {
  TFailingWaveOut::WrapAfter = 8000;
  {
    TFailingPlayback p;
    p.Out->SetCallBackMode(cmThread);
    p.Out->SetTimeFormat(tfSample);
    std::mutex lock;
    std::vector<int64_t> positions;
    p.Out->OnBufferFilled = [&](TObject*, PWaveHdr) {
      const int64_t position = p.Out->GetPosition();
      std::lock_guard<std::mutex> guard(lock);
      positions.push_back(position);
    };
    p.Out->Start();
    ASSERT_TRUE(PumpUntil([&] { return !(p.Out->GetState() & dsStarted); }));
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_GE(positions.size(), 10u);
    int falls = 0;
    for (size_t i = 1; i < positions.size(); ++i) falls += positions[i] < positions[i - 1] - 1;
    EXPECT_EQ(falls, 0);
    EXPECT_LT(positions.front(), 0x100000) << "before the wrap";
    EXPECT_GT(positions.back(), 0x100000 + 8000) << "past it";
  }
  TFailingWaveOut::WrapAfter = 0;
}

// The device goes away while playing: the refill's write fails on the thread that
// handles played buffers; the failure is reported and the output stops and closes.
TEST_F(WaveOut, ADeviceLostWhilePlayingClosesTheOutput) {
  for (TZelCBMode mode : {cmWindow, cmThread, cmCallback}) {
    TCapturedErrors errors;
    TFailingWaveOut::FailingWrite = 7;  // the ring holds 4: a refill
    TFailingWaveOut::Writes = 0;
    int closes = 0;
    {
      TFailingPlayback p;
      UseDelivery(p.Out.get(), mode);
      p.Out->OnClose = [&](TObject*) { ++closes; };
      p.Out->Start();
      EXPECT_TRUE(PumpUntil([&] { return p.Out->GetState() == dsClosed; })) << mode;
      EXPECT_EQ(p.Out->GetHandle(), nullptr) << mode;
      EXPECT_GE(p.Errors, 1) << mode;
      PumpFor(50);
    }
    EXPECT_EQ(closes, 1) << mode;
    ASSERT_EQ(errors.Messages.size(), 1u) << mode;
    EXPECT_EQ(errors.Messages[0], "WaveOutWrite:\n\r" + WaveOutText(MMSYSERR_NODRIVER)) << mode;
  }
  TFailingWaveOut::FailingWrite = 0;
}

TEST_F(WaveOut, AnEmptyInputCannotStart) {
  Playback p({});
  try {
    p.Out->Start();
    ADD_FAILURE() << "started without data";
  } catch (const EZelWaveOutError& e) {
    EXPECT_EQ(e.Message, "WaveOutStart:\n\rUnable to start device");
  }
  EXPECT_EQ(p.Out->GetState(), dsClosed);
  EXPECT_EQ(p.Out->GetHandle(), nullptr);
}

TEST_F(WaveOut, RefusesBadSettingsWithTheLibrarysTexts) {
  TOwned<TZelWaveOut> out(NewObject<TZelWaveOut>(nullptr));
  EXPECT_GE(out->GetDeviceCount(), 1);
  EXPECT_EQ(out->GetNumBuffers(), 10);
  out->SetNumBuffers(1);
  EXPECT_EQ(out->GetNumBuffers(), 10);
  out->SetNumBuffers(600);
  EXPECT_EQ(out->GetNumBuffers(), 500);
  out->SetBufferSize(10);
  EXPECT_EQ(out->GetBufferSize(), 32);
  EXPECT_EQ(out->GetProductName(), GetWaveOutDeviceName(0));
  EXPECT_EQ(GetWaveOutDeviceName(99), "");

  int errors = 0;
  out->OnError = [&](TObject*) { ++errors; };
  auto openFails = [&](const std::string& text) {
    try {
      out->Open();
      ADD_FAILURE() << "opened; expected " << text;
    } catch (const EZelWaveOutError& e) {
      EXPECT_EQ(e.Message, text);
    }
    EXPECT_EQ(out->GetState(), dsClosed) << text;
  };
  openFails("WaveOutOpen:\n\rInvalid wave format");
  WAVEFORMATEX f{};
  BuildPCMFormat(f, 16, 2, 44100);
  out->SetWaveFormat(&f);
  out->SetDeviceID(99);
  EXPECT_EQ(out->GetDeviceID(), InvalidId);
  EXPECT_EQ(out->GetProductName(), "No wave audio playing device found");
  openFails("Invalid DeviceID");
  out->SetDeviceID(MapperId);
  WAVEFORMATEX odd = f;
  odd.wFormatTag = 0x2222;  // no device and no converter knows this tag
  out->SetWaveFormat(&odd);
  openFails("WaveOutOpen:\n\rThe actual device can''t play this format");
  EXPECT_GE(errors, 3);

  out->SetWaveFormat(&f);
  out->Open();
  EXPECT_EQ(out->GetState(), dsOpened);
  for (auto change : std::vector<std::function<void()>>{[&] { out->SetBufferSize(8192); },
                                                        [&] { out->SetNumBuffers(4); },
                                                        [&] { out->SetDeviceID(0); }}) {
    try {
      change();
      ADD_FAILURE() << "changed while open";
    } catch (const EZelWaveOutError& e) {
      EXPECT_EQ(e.Message, "Change to property while device was open");
    }
  }
  out->Close();
  EXPECT_EQ(out->GetState(), dsClosed);

  out->SetCallBackMode(cmCallback);
  EXPECT_EQ(out->GetCallBackMode(), cmWindow);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "TZelWaveOut: \"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95");
}

TEST_F(WaveOut, AStopAskedDuringAPushCompletesAfterIt) {
  for (TZelCBMode mode : {cmWindow, cmThread}) {
    Playback p(Sweep());
    p.Out->SetCallBackMode(mode);
    p.Out->SetBufferSize(4096);
    std::atomic<int> pushed{0};
    std::atomic<bool> stopped{false};
    p.Sink->BeforePush = [&] {
      if (++pushed == 2) {
        p.Out->Stop();
        stopped = !(p.Out->GetState() & dsStarted);  // not yet: the buffer is in work
      }
    };
    p.Out->Start();
    ASSERT_TRUE(PumpUntil([&] { return !p.Playing(); })) << mode;
    EXPECT_FALSE(stopped) << mode;
    EXPECT_EQ(pushed, 2) << mode;
    ASSERT_EQ(p.StopThreads.size(), 1u);
    EXPECT_EQ(p.StopThreads[0], MainThreadID());
  }
}

TEST_F(WaveOut, FreeingTheOutputWhileABufferIsInWorkWaitsForIt) {
  // The program closes while playing: the chain goes with a buffer in work on the
  // delivery thread (a slow analyser downstream).
  for (int round = 0; round < 4; ++round) {
    const int threads = DSPThreadCount();
    auto p = std::make_unique<Playback>(Sweep());
    p->Out->SetCallBackMode(cmThread);
    p->Out->SetBufferSize(2048);
    std::atomic<bool> inside{false};
    std::atomic<int> pushed{0};
    p->Sink->BeforePush = [&] {
      inside = true;
      ++pushed;
      Sleep(30);
      inside = false;
    };
    p->Out->Start();
    PumpUntil([&] { return inside.load(); });
    p->Out->SetInput(nullptr);  // the owner's chain comes apart while playing
    p.reset();
    EXPECT_FALSE(inside);
    const int after = pushed;
    PumpFor(100);
    EXPECT_EQ(pushed, after);
    EXPECT_TRUE(PumpUntil([&] { return DSPThreadCount() == threads; }, 6000));
  }
}

TEST_F(WaveOut, SurvivesOperationsInAnyOrderWhileBuffersFlow) {
  std::mt19937 random(14);
  const std::vector<uint8_t>& longer = Sweep();
  for (TZelCBMode mode : {cmWindow, cmThread, cmCallback}) {
    Playback p(longer);
    UseDelivery(p.Out.get(), mode);
    p.Out->SetBufferSize(2048);
    p.Out->SetNumBuffers(4);
    p.Out->SetLooping(true);  // endless: buffers keep flowing
    const int threads = DSPThreadCount();
    for (int i = 0; i < 80; ++i) {
      switch (random() % 7) {
        case 0: p.Out->Open(); break;
        case 1:
        case 2: p.Out->Start(); break;
        case 3: p.Out->Pause(); break;
        case 4: p.Out->Restart(); break;
        case 5:
          p.Out->Stop();
          EXPECT_TRUE(PumpUntil([&] { return !(p.Out->GetState() & dsStarted); }, 3000)) << "a stop is never lost";
          break;
        case 6: p.Out->Close(); break;
      }
      PumpFor(random() % 40);
    }
    p.Out->Close();
    EXPECT_TRUE(PumpUntil([&] { return p.Out->GetState() == dsClosed; }, 3000)) << mode;
    EXPECT_TRUE(PumpUntil([&] { return DSPThreadCount() == threads; }, 6000));
  }
}

}  // namespace
