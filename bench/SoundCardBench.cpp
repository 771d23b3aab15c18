// The sound card's input, live: the time from a tone written to the output until the
// input's buffers show it (through the PulseAudio null sink and its monitor), and the
// processor time that a second of live input costs; against plain waveIn recording the
// same way (same buffers, an event per buffer, the same level test).
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/Bench.h"
#include "bench/PlainWaveIn.h"
#include "classlib/Application.h"
#include "classlib/Thread.h"
#include "engine/ZelEngine.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelWavIn.h"

namespace {

constexpr int Rate = 44100, BufferBytes = 8192, Buffers = 10;
constexpr int Threshold = 3000;  // about -21 dBFS: the burst is -6 dBFS, the sink is silent

bool Loud(const void* Data, DWORD Bytes) {
  const auto* s = static_cast<const int16_t*>(Data);
  for (DWORD i = 0; i < Bytes / 2; ++i)
    if (std::abs(s[i]) > Threshold) return true;
  return false;
}

double Now() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / double(f.QuadPart);
}

// What an input has seen of the bursts: when the first loud buffer came after it was
// armed, and how many quiet buffers came in a row (the last burst is over).
struct TLoudness {
  std::atomic<bool> Armed{false};
  std::atomic<double> LoudAt{0};
  std::atomic<int> QuietRun{0};
  void See(const void* Data, DWORD Bytes) {
    if (!Loud(Data, Bytes)) {
      ++QuietRun;
      return;
    }
    QuietRun = 0;
    if (Armed.exchange(false)) LoudAt = Now();
  }
};

WAVEFORMATEX Cd() {
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, 16, 2, Rate);
}

// A 60 ms burst of 1 kHz, played through the raw output each time it is asked for.
class TBurst {
 public:
  TBurst() : FFormat(Cd()), FSamples(size_t(Rate) * 6 / 100 * 2) {
    for (size_t i = 0; i < FSamples.size() / 2; ++i)
      FSamples[2 * i] = FSamples[2 * i + 1] =
          int16_t(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * double(i) / Rate)));
    if (waveOutOpen(&FOut, WAVE_MAPPER, &FFormat, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
      throw std::runtime_error("no output device");
    FHeader.lpData = reinterpret_cast<LPSTR>(FSamples.data());
    FHeader.dwBufferLength = DWORD(FSamples.size() * 2);
    waveOutPrepareHeader(FOut, &FHeader, sizeof FHeader);
  }
  ~TBurst() {
    waveOutReset(FOut);
    waveOutUnprepareHeader(FOut, &FHeader, sizeof FHeader);
    waveOutClose(FOut);
  }
  void Play() {
    waveOutReset(FOut);
    FHeader.dwFlags &= ~DWORD(WHDR_DONE);
    waveOutWrite(FOut, &FHeader, sizeof FHeader);
  }

 private:
  WAVEFORMATEX FFormat;
  std::vector<int16_t> FSamples;
  HWAVEOUT FOut = nullptr;
  WAVEHDR FHeader{};
};

// Plain waveIn: a ring of buffers re-queued from an event loop on its own thread.
class TPlainInput {
 public:
  TLoudness Seen;
  TPlainInput() : FIn(Cd(), BufferBytes, Buffers, [this](const void* Data, DWORD Bytes) { Seen.See(Data, Bytes); }) {}

 private:
  TPlainWaveIn FIn;
};

// The program's own input as the live analysis runs it: thread delivery.
class TOwnInput {
 public:
  TLoudness Seen;
  TOwnInput() : FIn(NewObject<TZelWaveIn>(nullptr)) {
    FIn->SetDeviceID(MapperId);
    FIn->SetSampleRate(Rate);
    FIn->SetBitLength(b16Bit);
    FIn->SetMode(mStereo);
    FIn->SetBufferSize(BufferBytes);
    FIn->SetNumBuffers(Buffers);
    FIn->SetCallBackMode(cmThread);
    FIn->OnBufferReady = [this](TObject*, PWaveHdr h) { Seen.See(h->lpData, h->dwBytesRecorded); };
    FIn->Start();
  }
  ~TOwnInput() { FIn->Close(); }

 private:
  TOwned<TZelWaveIn> FIn;
};

// Seconds from a burst played until the input has a buffer that holds it; the wait for
// the last burst to be over comes first and does not count.
template <class Input>
double Roundtrip(Input& In, TBurst& Burst) {
  for (const DWORD until = GetTickCount() + 3000; In.Seen.QuietRun < 3 && GetTickCount() < until;) Sleep(5);
  In.Seen.LoudAt = 0;
  In.Seen.Armed = true;
  const double start = Now();
  Burst.Play();
  for (const DWORD until = GetTickCount() + 3000; In.Seen.LoudAt == 0;) {
    if (GetTickCount() > until) throw std::runtime_error("the burst never arrived");
    Sleep(1);
  }
  return In.Seen.LoudAt - start;
}

// The processor time of the whole process per second of live input, once the input runs
// steadily. The process times come in 10 ms ticks, so a stretch of several seconds keeps
// a tick's error to a few per cent of the figure.
constexpr int CpuSeconds = 5;

template <class Input>
double CpuOfASecond() {
  Input input;
  Sleep(300);
  const double before = ProcessCpuSeconds();
  Sleep(1000 * CpuSeconds);
  return (ProcessCpuSeconds() - before) / CpuSeconds;
}

}  // namespace

BENCHMARK(SoundCardInputLatency) {
  InitApplication();
  InitEngine();
  TBurst burst;
  TOwnInput own;
  TPlainInput plain;
  Sleep(500);
  bench.CompareMeasured("tone to buffer, 8192-byte buffers", [&] { return Roundtrip(own, burst); },
                        [&] { return Roundtrip(plain, burst); });
}

BENCHMARK(SoundCardInputCpu) {
  InitApplication();
  InitEngine();
  bench.CompareMeasured("CPU per 1 s of live input, 5 s runs", [] { return CpuOfASecond<TOwnInput>(); },
                        [] { return CpuOfASecond<TPlainInput>(); });
}
