// Playing a wave file in the main window: the processor time a second of playback costs
// with every display of the window at work, against the same file through the output
// alone; the time from a click on Start until the sound reaches the null sink's monitor,
// and from a click on "10 % Forward" until the new place is heard, against the same
// steps done with plain waveOut calls.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/Bench.h"
#include "bench/PlainWaveIn.h"
#include "controls/ZelBmpBtn.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWRec.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWavOut.h"
#include "engine/ZelWave.h"
#include "tests/app/MainWindowDriver.h"
#include "tests/support/WaveFiles.h"

namespace {

using maintest::TScript;
constexpr auto After = &TScript::After;
constexpr auto Wait = &TScript::Wait;

constexpr int Rate = 44100;
// Below this the monitor counts as quiet: the loud tone is at -8 dBFS, the quiet one at
// -30 dBFS.
constexpr int Threshold = 3000;

double Seconds() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / double(f.QuadPart);
}

// Stereo 16-bit 44.1 kHz: Length seconds of a 1 kHz tone, quiet for the first QuietSeconds and
// loud after, so that a jump out of the quiet part is heard as the tone getting loud.
std::vector<int16_t> Tone(double Length, double QuietSeconds) {
  const size_t frames = size_t(Length * Rate), quiet = size_t(QuietSeconds * Rate);
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double amplitude = i < quiet ? 1000 : 13000;
    s[2 * i] = s[2 * i + 1] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000 * double(i) / Rate)));
  }
  return s;
}

void WriteWave(const std::string& Name, const std::vector<int16_t>& S) {
  using namespace testsupport;
  const std::string f =
      Riff(PcmFmt(16, 2, Rate) + Chunk("data", std::string(reinterpret_cast<const char*>(S.data()), S.size() * 2)));
  HANDLE h = CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (h == INVALID_HANDLE_VALUE || !WriteFile(h, f.data(), DWORD(f.size()), &written, nullptr))
    throw std::runtime_error("cannot write " + Name);
  CloseHandle(h);
}

std::string TempName(const char* Name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "playback-bench-" + std::to_string(GetCurrentProcessId()) + "-" + Name;
}

// Pumps the thread's messages for Ms (nothing here keeps the queue full).
void PumpMs(DWORD Ms) {
  maintest::Until([] { return false; }, Ms);
}

// The null sink's monitor, recorded with plain waveIn in 10 ms buffers on a thread of its
// own: when the first loud buffer came after it was armed.
class TMonitor {
 public:
  TMonitor() : FIn(MonitorFormat(), BufferBytes, Buffers, [this](const void* Data, DWORD Bytes) { See(Data, Bytes); }) {}
  // Waits until the monitor has been quiet for a while (no messages: it may be called
  // from inside the displays' pump), then arms it.
  void ArmWhenQuiet() {
    for (const DWORD until = GetTickCount() + 5000; FQuietRun < 10 && GetTickCount() < until;) Sleep(5);
    FLoudAt = 0;
    FArmed = true;
  }
  double LoudAt() const { return FLoudAt; }

 private:
  static constexpr int BufferBytes = Rate / 100 * 4, Buffers = 20;
  static WAVEFORMATEX MonitorFormat() {
    WAVEFORMATEX f{};
    return BuildPCMFormat(f, 16, 2, Rate);
  }
  void See(const void* Data, DWORD Bytes) {
    const auto* s = static_cast<const int16_t*>(Data);
    bool loud = false;
    for (DWORD i = 0; i < Bytes / 2 && !loud; ++i) loud = std::abs(s[i]) > Threshold;
    if (!loud) {
      ++FQuietRun;
      return;
    }
    FQuietRun = 0;
    if (FArmed.exchange(false)) FLoudAt = Seconds();
  }
  std::atomic<bool> FArmed{false};
  std::atomic<int> FQuietRun{0};
  std::atomic<double> FLoudAt{0};
  // Last: its thread calls See, which uses the members above.
  TPlainWaveIn FIn;
};

// Plain waveOut: the file's samples from a frame on, in 6144-byte buffers as the player
// plays them, refilled from an event on the calling thread.
class TPlainPlayer {
 public:
  explicit TPlainPlayer(const std::vector<int16_t>& Samples) : FSamples(Samples), FHeaders(Buffers) {
    WAVEFORMATEX f{};
    BuildPCMFormat(f, 16, 2, Rate);
    FEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (waveOutOpen(&FOut, WAVE_MAPPER, &f, DWORD_PTR(FEvent), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR)
      throw std::runtime_error("no output device");
    FThread = std::thread([this] { Run(); });
  }
  ~TPlainPlayer() {
    FQuit = true;
    SetEvent(FEvent);
    FThread.join();
    waveOutReset(FOut);
    for (auto& h : FHeaders)
      if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(FOut, &h, sizeof(WAVEHDR));
    waveOutClose(FOut);
    CloseHandle(FEvent);
  }
  // Plays from Frame on, dropping what is queued (a seek).
  void PlayFrom(size_t Frame) {
    FSeek = Frame;
    SetEvent(FEvent);
    while (FSeek != SIZE_MAX) Sleep(0);
  }

 private:
  static constexpr int BufferBytes = 6144, Buffers = 8;
  void Fill(WAVEHDR& H) {
    const size_t frames = BufferBytes / 4;
    if (FNext * 2 >= FSamples.size()) return;
    const size_t n = std::min(frames, FSamples.size() / 2 - FNext);
    H.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(&FSamples[FNext * 2]));
    H.dwBufferLength = DWORD(n * 4);
    H.dwFlags = 0;
    waveOutPrepareHeader(FOut, &H, sizeof(WAVEHDR));
    waveOutWrite(FOut, &H, sizeof(WAVEHDR));
    FNext += n;
  }
  void Run() {
    while (!FQuit) {
      WaitForSingleObject(FEvent, 50);
      if (FSeek != SIZE_MAX) {
        waveOutReset(FOut);
        for (auto& h : FHeaders)
          if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(FOut, &h, sizeof(WAVEHDR));
        FNext = FSeek;
        for (auto& h : FHeaders) Fill(h);
        FSeek = SIZE_MAX;
        continue;
      }
      for (auto& h : FHeaders)
        if ((h.dwFlags & WHDR_DONE) && !FQuit) {
          waveOutUnprepareHeader(FOut, &h, sizeof(WAVEHDR));
          Fill(h);
        }
    }
  }
  const std::vector<int16_t>& FSamples;
  std::vector<WAVEHDR> FHeaders;
  HANDLE FEvent = nullptr;
  HWAVEOUT FOut = nullptr;
  std::thread FThread;
  size_t FNext = 0;
  std::atomic<size_t> FSeek{SIZE_MAX};
  std::atomic<bool> FQuit{false};
};

void StopAll(TFrmMain* Main) {
  Main->wavRecorder->Stop();
  Main->Trigger->Close();
  Main->ZelWaveOut1->Close();
  Main->CloseInput();
}

// The main window, shown, its live input stopped, with the file in its player.
struct TWindow {
  maintest::TMainWindows w;
  TFrmMain* m = w.main.get();
  explicit TWindow(const std::string& File) {
    w.Show();
    SetWindowPos(m->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m->CloseInput();
    m->WavePlayer->GetWave()->SetFileName(File);
    m->ShowWaveInPlayer();
  }
  void Run(std::vector<TScript::TStep> Steps) {
    TScript script(std::move(Steps), [this] { StopAll(m); }, 30000);
    if (!script.Run()) throw std::runtime_error("the window's steps ran out of time");
  }
};

constexpr DWORD CpuMs = 4000;

}  // namespace

BENCHMARK(PlaybackCpu) {
  const std::string file = TempName("minute.wav");
  const std::vector<int16_t> samples = Tone(60, 0);
  WriteWave(file, samples);
  TWindow window(file);
  TFrmMain* m = window.m;
  bench.CompareMeasured(
      "CPU s per s, CD file, all displays",
      [&] {
        double before = 0, start = 0, cpu = 0;
        window.Run({After(0,
                          [&] {
                            m->WavePlayer->GetWave()->SetPosition(0);
                            maintest::Click(m->btnStart);
                          }),
                    After(500,
                          [&] {
                            before = ProcessCpuSeconds();
                            start = Seconds();
                          }),
                    After(CpuMs, [&] {
                      cpu = (ProcessCpuSeconds() - before) / (Seconds() - start);
                      maintest::Click(m->btnStop);
                    })});
        return cpu;
      },
      [&] {
        // The peer: the same file through a wave file and an output of the library, and
        // nothing else.
        TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
        auto* player = NewObject<TZelWaveFile>(owner.get());
        auto* out = NewObject<TZelWaveOut>(owner.get());
        player->GetWave()->SetFileName(file);
        out->SetDeviceID(MapperId);
        out->SetCallBackMode(cmThread);
        out->SetBufferSize(6144);
        out->SetInput(player);
        out->Start();
        PumpMs(500);
        const double before = ProcessCpuSeconds(), start = Seconds();
        PumpMs(CpuMs);
        const double cpu = (ProcessCpuSeconds() - before) / (Seconds() - start);
        out->Close();
        return cpu;
      });
  DeleteFileA(file.c_str());
}

BENCHMARK(PlaybackStartLatency) {
  const std::string file = TempName("start.wav");
  const std::vector<int16_t> samples = Tone(20, 0);
  WriteWave(file, samples);
  TWindow window(file);
  TFrmMain* m = window.m;
  TMonitor monitor;
  bench.CompareMeasured(
      "click on Start to sound in the monitor",
      [&] {
        double clicked = 0;
        monitor.ArmWhenQuiet();
        window.Run({After(0,
                          [&] {
                            m->WavePlayer->GetWave()->SetPosition(0);
                            clicked = Seconds();
                            maintest::Click(m->btnStart);
                          }),
                    Wait([&] { return monitor.LoudAt() > 0; }, 5000),
                    After(0, [&] { maintest::Click(m->btnStop); })});
        return monitor.LoudAt() - clicked;
      },
      [&] {
        monitor.ArmWhenQuiet();
        const double start = Seconds();
        TPlainPlayer plain(samples);
        plain.PlayFrom(0);
        for (const DWORD until = GetTickCount() + 5000; monitor.LoudAt() == 0 && GetTickCount() < until;) Sleep(1);
        if (monitor.LoudAt() == 0) throw std::runtime_error("the plain output was never heard");
        return monitor.LoudAt() - start;
      });
  DeleteFileA(file.c_str());
}

BENCHMARK(PlaybackSeekLatency) {
  // Twenty seconds: quiet for the first two, so that "10 % Forward" from the start lands
  // in the loud part.
  const std::string file = TempName("seek.wav");
  const std::vector<int16_t> samples = Tone(20, 2.0);
  WriteWave(file, samples);
  TWindow window(file);
  TFrmMain* m = window.m;
  TMonitor monitor;
  bench.CompareMeasured(
      "click on seek to the new place heard",
      [&] {
        double clicked = 0;
        window.Run({After(0,
                          [&] {
                            m->WavePlayer->GetWave()->SetPosition(0);
                            maintest::Click(m->btnStart);
                          }),
                    After(400,
                          [&] {
                            monitor.ArmWhenQuiet();
                            clicked = Seconds();
                            maintest::Click(m->ZelBitmapButton3);
                          }),
                    Wait([&] { return monitor.LoudAt() > 0; }, 5000),
                    After(0, [&] { maintest::Click(m->btnStop); })});
        if (monitor.LoudAt() == 0) throw std::runtime_error("the seek was never heard");
        return monitor.LoudAt() - clicked;
      },
      [&] {
        TPlainPlayer plain(samples);
        plain.PlayFrom(0);
        PumpMs(400);
        monitor.ArmWhenQuiet();
        const double start = Seconds();
        plain.PlayFrom(samples.size() / 2 / 10 + size_t(0.4 * Rate));
        for (const DWORD until = GetTickCount() + 5000; monitor.LoudAt() == 0 && GetTickCount() < until;) Sleep(1);
        if (monitor.LoudAt() == 0) throw std::runtime_error("the plain seek was never heard");
        return monitor.LoudAt() - start;
      });
  DeleteFileA(file.c_str());
}
