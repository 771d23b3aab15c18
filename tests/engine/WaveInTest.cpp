// The sound card's input on Wine's real device: it records what the runtime plays into
// the PulseAudio null sink, whose monitor is the default source.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Thread.h"
#include "engine/ZelPeak.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavIn.h"
#include "../support/RecordingSink.h"
#include "../support/Pump.h"
#include "../support/Tone.h"
#include "../support/UnixProcess.h"

using namespace testsupport;

namespace {

// A trailing odd byte is dropped: 5 bytes give 2 samples and 4 bytes are copied.
std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// input -> capture sink, at 44100 Hz, 16 bits, stereo.
struct Recording {
  // Members are destroyed in reverse order of declaration, so without the destructor below Sink
  // would go before In.
  TOwned<TZelWaveIn> In{NewObject<TZelWaveIn>(nullptr)};
  TOwned<TRecordingSink> Sink{NewObject<TRecordingSink>(nullptr)};
  // One entry for each OnStop, holding the id of the thread it ran on, so the size also tells how
  // often the input stopped. The handler captures this, so a Recording must stay at its address.
  std::vector<DWORD> StopThreads;
  Recording() {
    In->SetOutput(Sink.get());
    In->SetDeviceID(MapperId);
    In->SetSampleRate(44100);
    In->SetBitLength(b16Bit);
    In->SetMode(mStereo);
    // 8192 bytes are 2048 stereo frames, about 46 ms at 176400 bytes a second.
    In->SetBufferSize(8192);
    In->OnStop = [this](TObject*) { StopThreads.push_back(GetCurrentThreadId()); };
  }
  // The input goes first: a buffer it still has in work reaches a living sink.
  ~Recording() {
    In->SetOutput(nullptr);
    In.reset();
  }
};

// Message boxes raised during a test are kept in boxes as "caption: text" for the test to compare.
class WaveIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answering IDOK at once keeps a test from waiting for a click. The handler captures this, so
    // TearDown has to put the former one back before the fixture goes.
    previous_ = SetMessageBoxHandler([this](const std::string& text, const std::string& caption, UINT) {
      boxes.push_back(caption + ": " + text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(previous_);
    // A test that leaves early through an ASSERT skips its own reset of the flags; doing it here
    // keeps the Windows 95 setting out of the next test.
    SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_NT, 6, 1));
  }
  std::vector<std::string> boxes;
  TMessageBoxHandler previous_;
};

// Each mode gets the same tone, checked twice: in the recorded bytes (length, frequency, level)
// and in the spectra taken as the buffers pass.
TEST_F(WaveIn, RecordsAToneInEachDeliveryMode) {
  struct Case {
    TZelCBMode mode;
    bool windows95;
  } cases[] = {{cmWindow, false}, {cmThread, false}, {cmCallback, true}};
  for (const Case& c : cases) {
    // This has to come before SetCallBackMode, which refuses cmCallback under the NT flags and
    // stays at cmWindow.
    if (c.windows95) SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0));
    // The peak detector between input and sink: 1000 Hz lies 0.22 bins above bin 23 of
    // a 1024-point transform, where a half-scale sine under the Hanning window reads
    // 16384 x 0.5 x 0.969.
    TOwned<TZelPeakDetect> peak(NewObject<TZelPeakDetect>(nullptr));
    peak->SetFFTLength(1024);
    peak->SetWindow(fwHanning);
    peak->SetChannel(chLeft);
    // Declared after the peak detector, so it is destroyed first: the input is gone before the
    // object it pushes into.
    Recording r;
    r.In->SetOutput(peak.get());
    peak->SetOutput(r.Sink.get());
    const int32_t toneBin = peak->FrequencyToBin(1000);
    EXPECT_EQ(toneBin, 23);
    struct TSpectrum {
      int32_t Loudest, ToneBin, Far;
    };
    std::mutex spectraLock;
    std::vector<TSpectrum> spectra;
    // The peak detector sits ahead of the sink, so in this hook its bins belong to the buffer
    // being pushed. In the modes other than cmWindow this runs off the main thread.
    r.Sink->BeforePush = [&] {
      // Far is the louder of bins 11 (23 / 2, rounded down) and 46 (23 * 2).
      TSpectrum s{0, peak->GetPeak(toneBin), std::max(peak->GetPeak(toneBin / 2), peak->GetPeak(toneBin * 2))};
      // A 1024-point transform has 512 bins below half the sample rate. Bin 0 is the starting
      // candidate, and a tie keeps the lower bin.
      for (int32_t k = 1; k < 512; ++k)
        if (peak->GetPeak(k) > peak->GetPeak(s.Loudest)) s.Loudest = k;
      std::lock_guard<std::mutex> lock(spectraLock);
      spectra.push_back(s);
    };
    r.In->SetCallBackMode(c.mode);
    ASSERT_EQ(r.In->GetCallBackMode(), c.mode);
    r.In->Start();
    ASSERT_EQ(r.In->GetState(), dsOpened | dsStarted);
    {
      UnixCommand play("sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 1.5 sine 1000 vol 0.5 | "
                       "paplay --raw --rate=44100 --channels=2 --format=s16le");
      // 352800 bytes are two seconds, so the 1.5 s tone fits in with half a second to spare for
      // the player's start.
      EXPECT_TRUE(PumpUntil([&] { return r.Sink->Bytes().size() >= 44100 * 4 * 2; })) << c.mode;
      EXPECT_EQ(play.Wait(), 0);
    }
    const int32_t position = r.In->GetPosition();
    r.In->Stop();
    EXPECT_EQ(r.In->GetState(), dsOpened) << c.mode;
    r.In->Close();
    EXPECT_EQ(r.In->GetState(), dsClosed) << c.mode;
    // The position was read before Stop, and buffers may still arrive in between. Ten buffers,
    // 81920 bytes or about 0.46 s, are allowed for that.
    EXPECT_GE(position, int32_t(r.Sink->Bytes().size()) - 8192 * 10) << "the position counts recorded bytes";

    const auto tone = MeasureTone(AsSamples(r.Sink->Bytes()), 2, 0, 44100);
    EXPECT_GT(tone.seconds, 1.0) << c.mode;
    EXPECT_NEAR(tone.frequency, 1000.0, 2.0) << c.mode;
    // Half of full scale is 20 x log10(0.5) = -6.02 dB.
    EXPECT_NEAR(tone.levelDbfs, -6.02, 0.5) << c.mode;
    const std::vector<DWORD> threads = r.Sink->Threads();
    ASSERT_FALSE(threads.empty());
    // Two truths are compared: with cmWindow the first push must be on the main thread, with the
    // other modes it must not be.
    EXPECT_EQ(threads.front() == MainThreadID(), c.mode == cmWindow) << c.mode;

    // The buffers that hold the tone, as the peak detector saw them: the loudest bin is
    // 1 kHz's, at its level, with nothing at half or twice the frequency. A short run of
    // the sound server now and then spoils a buffer: most must hold.
    int toneBuffers = 0, onBin = 0;
    std::vector<int32_t> levels;
    for (const TSpectrum& s : spectra) {
      // About a quarter of the expected 7940: silent buffers, and those holding too little of the
      // tone's start or end, are not judged.
      if (s.ToneBin < 2000) continue;
      ++toneBuffers;
      levels.push_back(s.ToneBin);
      if (s.Loudest == toneBin && s.Far < s.ToneBin / 100) ++onBin;
    }
    EXPECT_GE(toneBuffers, 25) << c.mode << ": 1.5 s of tone fill 32 buffers";
    // In whole numbers: of 32 tone buffers 28 must hold, so 4 may be spoilt.
    EXPECT_GE(onBin, toneBuffers * 9 / 10) << c.mode;
    // The count check above does not end the test, so an empty list can get here, and it has no
    // median to read.
    if (!levels.empty()) {
      // The median is taken because a few spoilt buffers would pull an average. 16384 x 0.5 x
      // 0.969 gives about 7938.
      std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
      EXPECT_NEAR(levels[levels.size() / 2], 7940, 800) << c.mode << ": the bin reads the tone's level";
    }
    SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_NT, 6, 1));
  }
}

// The limit falls inside a buffer: 21 buffers of 8192 make 172032 bytes, and the last 4368 come
// from the 22nd. An input that stopped only at whole buffers would miss 176400.
TEST_F(WaveIn, StopsItselfExactlyAtTheRecordTime) {
  for (TZelCBMode mode : {cmThread, cmWindow}) {
    Recording r;
    r.In->SetCallBackMode(mode);
    // Set before the limit, because the 1000 is read in this unit.
    r.In->SetTimeFormat(tfMillisecond);
    r.In->SetMaxRecordTime(1000);
    EXPECT_EQ(r.In->GetByteLimit(), 176400u);
    r.In->Start();
    ASSERT_TRUE(PumpUntil([&] { return !(r.In->GetState() & dsStarted); })) << mode;
    EXPECT_EQ(r.Sink->Bytes().size(), 176400u) << mode;
    ASSERT_EQ(r.StopThreads.size(), 1u) << mode;
    EXPECT_EQ(r.StopThreads[0], MainThreadID()) << "the stop reaches the main thread";
    EXPECT_EQ(r.In->GetState(), dsOpened);
    r.In->SetTimeFormat(tfSample);
    // The same limit read in the new unit: one second is 44100 samples, counted per channel.
    EXPECT_EQ(r.In->GetMaxRecordTime(), 44100);
    r.In->Close();
  }
}

// Stop is called from within the delivery of a buffer, in cmThread on another thread than the
// test's, hence the atomics. The stop may only take effect once that push has returned.
TEST_F(WaveIn, AStopAskedDuringAPushCompletesAfterIt) {
  for (TZelCBMode mode : {cmWindow, cmThread}) {
    Recording r;
    r.In->SetCallBackMode(mode);
    std::atomic<int> pushed{0};
    std::atomic<bool> stoppedInside{false};
    r.Sink->BeforePush = [&] {
      // The count goes on after the second push, so a buffer delivered after the stop shows up in
      // the last check.
      if (++pushed == 2) {
        r.In->Stop();
        stoppedInside = !(r.In->GetState() & dsStarted);
      }
    };
    r.In->Start();
    ASSERT_TRUE(PumpUntil([&] { return !(r.In->GetState() & dsStarted); })) << mode;
    EXPECT_FALSE(stoppedInside) << "completed after the push";
    ASSERT_EQ(r.StopThreads.size(), 1u);
    EXPECT_EQ(r.StopThreads[0], MainThreadID());
    // Longer than two buffers of 46 ms, so an input that still recorded would push again in this
    // time.
    PumpFor(100);
    EXPECT_EQ(pushed, 2) << mode << ": nothing after the stop";
    r.In->Close();
  }
}

TEST_F(WaveIn, ClampsAndRefusesItsSettings) {
  TOwned<TZelWaveIn> in(NewObject<TZelWaveIn>(nullptr));
  EXPECT_GE(in->GetDeviceCount(), 1);
  struct Case {
    std::function<void()> set;
    std::function<int()> get;
    int expected;
    const char* what;
  } cases[] = {
      {[&] { in->SetNumBuffers(1); }, [&] { return in->GetNumBuffers(); }, 10, "NumBuffers 1 is ignored"},
      {[&] { in->SetNumBuffers(5000); }, [&] { return in->GetNumBuffers(); }, 4096, "NumBuffers 5000"},
      {[&] { in->SetSampleRate(4000); }, [&] { return in->GetSampleRate(); }, 8000, "SampleRate 4000"},
      {[&] { in->SetSampleRate(200000); }, [&] { return in->GetSampleRate(); }, 100000, "SampleRate 200000"},
      {[&] { in->SetChannels(0); }, [&] { return in->GetChannels(); }, 1, "Channels 0"},
      {[&] { in->SetChannels(3); }, [&] { return int(in->GetMode()); }, int(mMultiChannel), "3 channels"},
      {[&] { in->SetMode(mMultiChannel); }, [&] { return in->GetChannels(); }, 3, "mMultiChannel is ignored"},
      {[&] { in->SetMode(mStereo); }, [&] { return int(in->GetWaveFormat()->nChannels); }, 2, "the format follows"},
      {[&] { in->SetBufferSize(10); }, [&] { return in->GetBufferSize(); }, 32, "BufferSize 10"},
      {[&] { in->SetDeviceID(99); }, [&] { return in->GetDeviceID(); }, InvalidId, "DeviceID 99"},
  };
  // The order matters, as the cases share one object: the ignored mMultiChannel still reads the 3
  // channels set before it, and DeviceID 99 leaves the invalid device that the checks after the
  // loop need.
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(c.get(), c.expected) << c.what;
  }
  EXPECT_EQ(in->GetProductName(), "No wave audio recording device found");
  try {
    in->Open();
    // Reached only if Open returned without throwing.
    ADD_FAILURE();
  } catch (const EZelWaveInError& e) {
    EXPECT_EQ(e.Message, "Invalid DeviceID");
  }
  in->SetDeviceID(MapperId);
  EXPECT_EQ(in->GetProductName(), GetWaveInDeviceName(MapperId));
  in->Open();
  EXPECT_EQ(in->GetState(), dsOpened);
  try {
    in->SetSampleRate(22050);
    ADD_FAILURE();
  } catch (const EZelWaveInError& e) {
    EXPECT_EQ(e.Message, "Change to property while device was open");
  }
  in->Close();
  // Without the Windows 95 flags the mode is refused: it stays cmWindow, and the reason goes to a
  // message box, which the fixture caught.
  in->SetCallBackMode(cmCallback);
  EXPECT_EQ(in->GetCallBackMode(), cmWindow);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "TZelWaveIn: \"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95");
}

// The real driver, with the calls a test wants to fail replaced.
class TFailingWaveIn : public TZelWaveIn {
  DECLARE_CLASS(TFailingWaveIn, TZelWaveIn)
  using TZelWaveIn::TZelWaveIn;
  // Static because the driver's entry points are plain functions with no object to ask. The values
  // outlive a test, so whoever changes them puts them back.
  static inline UINT Devices = 1;
  static inline MMRESULT OpenResult = MMSYSERR_NOERROR;
  static inline bool QueryRefused = false;

 protected:
  void InitDriver() override {
    // The base comes first, so that the two replacements are written last and stay.
    TZelWaveIn::InitDriver();
    FDriver.GetNumDevs = &NumDevs;
    FDriver.Open = &OpenDevice;
  }

 private:
  static UINT WINAPI NumDevs() { return Devices; }
  static MMRESULT WINAPI OpenDevice(LPHWAVEIN h, UINT id, LPCWAVEFORMATEX f, DWORD_PTR cb, DWORD_PTR inst,
                                    DWORD flags) {
    // A query only asks whether the format is accepted and opens nothing. It is answered apart
    // from OpenResult, so a busy device passes the query and fails at the real open.
    if (flags & WAVE_FORMAT_QUERY) return QueryRefused ? WAVERR_BADFORMAT : MMSYSERR_NOERROR;
    if (OpenResult != MMSYSERR_NOERROR) return OpenResult;
    return waveInOpen(h, id, f, cb, inst, flags);
  }
};
IMPLEMENT_CLASS(TFailingWaveIn, TZelWaveIn)

TEST_F(WaveIn, DriverFailuresGiveTheirTextsAndLeaveItClosed) {
  char busy[256] = {};
  // The expected text is fetched from the system, since its wording depends on the installation.
  waveInGetErrorTextA(MMSYSERR_ALLOCATED, busy, 255);
  struct Case {
    UINT devices;
    MMRESULT open;
    bool refused;
    std::string text;
  } cases[] = {
      {0, MMSYSERR_NOERROR, false, "No wave audio recording device found"},
      {1, MMSYSERR_ALLOCATED, false, "WaveInOpen:\n\r" + std::string(busy)},
      {1, MMSYSERR_NODRIVER, false, ""},
      {1, MMSYSERR_NOERROR, true, "WaveInOpen:\n\rThe actual device can''t record this format"},
  };
  for (const Case& c : cases) {
    // Set before the object is made, so that its first driver call already meets them.
    TFailingWaveIn::Devices = c.devices;
    TFailingWaveIn::OpenResult = c.open;
    TFailingWaveIn::QueryRefused = c.refused;
    TOwned<TFailingWaveIn> in(NewObject<TFailingWaveIn>(nullptr));
    int errors = 0, closes = 0;
    in->OnError = [&](TObject*) { ++errors; };
    in->OnClose = [&](TObject*) { ++closes; };
    std::string expected = c.text;
    if (c.open == MMSYSERR_NODRIVER) {
      char text[256] = {};
      waveInGetErrorTextA(MMSYSERR_NODRIVER, text, 255);
      expected = "WaveInOpen:\n\r" + std::string(text);
    }
    try {
      // Start opens a closed input by itself, so failures of the open come out of this call.
      in->Start();
      ADD_FAILURE() << expected;
    } catch (const EZelWaveInError& e) {
      EXPECT_EQ(e.Message, expected);
    }
    EXPECT_EQ(in->GetState(), dsClosed) << expected;
    EXPECT_EQ(in->GetHandle(), nullptr);
    EXPECT_GE(errors, 1) << expected;
  }
  // The checks in the loop are EXPECTs, which do not leave the test, so a failed one still gets
  // here.
  TFailingWaveIn::Devices = 1;
  TFailingWaveIn::OpenResult = MMSYSERR_NOERROR;
  TFailingWaveIn::QueryRefused = false;
}

TEST_F(WaveIn, SurvivesOperationsInAnyOrderWhileBuffersFlow) {
  // The fixed seed repeats the same choice of operations in every run; only the timing differs.
  // The generator runs on across the modes, so each gets its own sequence.
  std::mt19937 random(104);
  for (TZelCBMode mode : {cmWindow, cmThread, cmCallback}) {
    // Driver callbacks are taken on Windows 95 only.
    if (mode == cmCallback) SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0));
    Recording r;
    r.In->SetCallBackMode(mode);
    ASSERT_EQ(r.In->GetCallBackMode(), mode);
    // 1024 bytes last about 5.8 ms and the ring of four about 23 ms, so pumping for up to 29 ms
    // between operations can run through the whole ring.
    r.In->SetBufferSize(1024);
    r.In->SetNumBuffers(4);
    // Taken before the first open; after the last close the count must come back to it, or a
    // delivery thread was left behind.
    const int threads = DSPThreadCount();
    for (int i = 0; i < 100; ++i) {
      switch (random() % 7) {
        case 0: r.In->Open(); break;
        case 1:
        case 2: r.In->Start(); break;
        case 3: r.In->Pause(); break;
        case 4: r.In->Restart(); break;
        case 5:
          r.In->Stop();
          // The stop may complete only while messages are pumped, so the state is waited for and
          // not read at once.
          EXPECT_TRUE(PumpUntil([&] { return !(r.In->GetState() & dsStarted); }, 3000)) << "a stop is never lost";
          break;
        case 6: r.In->Close(); break;
      }
      PumpFor(random() % 30);
    }
    r.In->Close();
    EXPECT_TRUE(PumpUntil([&] { return r.In->GetState() == dsClosed; }, 3000)) << mode;
    EXPECT_TRUE(PumpUntil([&] { return DSPThreadCount() == threads; }, 6000)) << mode;
  }
}

TEST_F(WaveIn, FreeingTheInputWhileABufferIsInWorkWaitsForIt) {
  for (int round = 0; round < 4; ++round) {
    const int threads = DSPThreadCount();
    // On the heap, so that the test picks the moment of destruction.
    auto r = std::make_unique<Recording>();
    r->In->SetCallBackMode(cmThread);
    r->In->SetBufferSize(1024);
    std::atomic<bool> inside{false};
    // The flag is true for the 30 ms that the delivery thread spends in here, which gives the main
    // thread time to free the input meanwhile.
    r->Sink->BeforePush = [&] {
      inside = true;
      Sleep(30);
      inside = false;
    };
    r->In->Start();
    PumpUntil([&] { return inside.load(); });
    r.reset();
    // Had the destructor not waited for the push, the thread would still be asleep in the hook and
    // the flag still true.
    EXPECT_FALSE(inside);
    EXPECT_TRUE(PumpUntil([&] { return DSPThreadCount() == threads; }, 6000));
  }
}

}  // namespace
