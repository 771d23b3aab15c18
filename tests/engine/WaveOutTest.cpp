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

// Records the sink's monitor with PulseAudio's own client until the samples are asked
// for, in small fragments (its default holds seconds back).
class MonitorRecording {
 public:
  MonitorRecording()
      : FPath(UnixTempPath("monitor-" + std::to_string(GetCurrentProcessId()) + ".raw")),
        FCommand("parec --raw --latency-msec=20 --rate=44100 --channels=2 --format=s16le > " + FPath + " & echo $! > " +
                 FPath + ".pid; wait") {
    // The monitor delivers silence from the start: the first bytes say it records.
    for (int i = 0; i < 1000; ++i) {
      WIN32_FILE_ATTRIBUTE_DATA a{};
      if (GetFileAttributesExA(WindowsPathOfUnix(FPath).c_str(), GetFileExInfoStandard, &a) && a.nFileSizeLow > 0)
        break;
      Sleep(10);
    }
  }
  // A test that ends early stops the recording too.
  ~MonitorRecording() {
    if (!FStopped) Stop();
  }
  // Stops the recording once the sound server has passed on what was played.
  std::vector<int16_t> Samples() {
    Sleep(200);
    Stop();
    const std::vector<int16_t> s = AsSamples(ReadBytes(WindowsPathOfUnix(FPath)));
    RunUnix("rm -f " + FPath + " " + FPath + ".pid");
    return s;
  }

 private:
  void Stop() {
    FStopped = true;
    RunUnix("kill -INT $(cat " + FPath + ".pid)");
    FCommand.Wait();
  }
  std::string FPath;
  UnixCommand FCommand;
  bool FStopped = false;
};

// How a recording of the sink holds what was played (left channels). Under load the
// sound server runs short now and then: it adds silence and drops a few hundred frames
// after it, and it drifts by a few frames at a start. So the played sound is followed
// block by block through the recording with its silences taken out; a buffer of the
// output lost or played twice moves the match by a whole buffer.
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
  constexpr long Block = 1000, Quiet = 64, QuietRun = 32, Near = 1500;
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

// file source -> output -> capture sink, with the sweep that the tests play.
struct Playback {
  TOwned<TMemorySource> Source{NewObject<TMemorySource>(nullptr)};
  TOwned<TZelWaveOut> Out{NewObject<TZelWaveOut>(nullptr)};
  TOwned<TRecordingSink> Sink{NewObject<TRecordingSink>(nullptr)};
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
  for (TZelCBMode mode : {cmWindow, cmThread}) {
    Playback p(Sweep());
    p.Out->SetCallBackMode(mode);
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
  for (TZelCBMode mode : {cmWindow, cmThread}) {
    Playback p(shortSound);
    p.Out->SetCallBackMode(mode);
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
  for (TZelCBMode mode : {cmWindow, cmThread}) {
    Playback p(longer);
    p.Out->SetCallBackMode(mode);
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
