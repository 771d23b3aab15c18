// The program as a whole: how long Sonarwick.exe takes from its start until its main
// window runs the live analysis (splash gone), against Wine's Notepad reaching its
// window; and the processor time the running window's live analysis takes per second,
// against the same input recorded with nothing shown.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/Thread.h"
#include "displays/ZelConect.h"
#include "engine/ZelWavIn.h"
#include "tests/support/UnixProcess.h"

namespace {

struct TSearch {
  DWORD Pid;
  const char* Class;
  bool Found;
};
BOOL CALLBACK MatchWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (pid == s->Pid && IsWindowVisible(w) && std::string(cls) == s->Class) s->Found = true;
  return !s->Found;
}

struct TStarted {
  PROCESS_INFORMATION Info{};
  explicit TStarted(std::string CommandLine, const std::string& Folder = "") {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        Folder.empty() ? nullptr : Folder.c_str(), &si, &Info))
      throw std::runtime_error("cannot start " + CommandLine);
  }
  ~TStarted() {
    PostThreadMessageA(Info.dwThreadId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(Info.hProcess, 0);
      WaitForSingleObject(Info.hProcess, 5000);
    }
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
  }
  bool HasVisibleWindow(const char* Class) const {
    TSearch s{Info.dwProcessId, Class, false};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&s));
    return s.Found;
  }
};

double Seconds(LARGE_INTEGER From, LARGE_INTEGER To) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(To.QuadPart - From.QuadPart) / double(f.QuadPart);
}

template <class F>
double TimeUntil(F Done) {
  LARGE_INTEGER start, now;
  QueryPerformanceCounter(&start);
  for (DWORD t0 = GetTickCount(); !Done(); Sleep(2))
    if (GetTickCount() - t0 > 60000) throw std::runtime_error("no window within a minute");
  QueryPerformanceCounter(&now);
  return Seconds(start, now);
}

std::string ProgramExe() { return testsupport::WindowsPathOfUnix(SONARWICK_BUILD_DIR "/Sonarwick.exe"); }
std::string ProgramFolder() { return testsupport::WindowsPathOfUnix(SONARWICK_BUILD_DIR); }

// Processor seconds Process takes per second of wall time, over three seconds (the
// process times count in 10 ms ticks).
double CpuPerSecond(HANDLE Process) {
  const double before = ProcessCpuSeconds(Process);
  Sleep(3000);
  return (ProcessCpuSeconds(Process) - before) / 3;
}

}  // namespace

BENCHMARK(ProgramStart) {
  bench.CompareMeasured(
      "start to live analysis",
      [] {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        TStarted program("\"" + ProgramExe() + "\"", ProgramFolder());
        TimeUntil([&] { return program.HasVisibleWindow("TFrmMain") && !program.HasVisibleWindow("TFrmInfo"); });
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return Seconds(start, now);
      },
      [] {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        TStarted notepad("notepad.exe");
        TimeUntil([&] { return notepad.HasVisibleWindow("Notepad"); });
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return Seconds(start, now);
      });
}

BENCHMARK(ProgramLiveAnalysisCpu) {
  InitApplication();
  TStarted program("\"" + ProgramExe() + "\"", ProgramFolder());
  TimeUntil([&] { return program.HasVisibleWindow("TFrmMain") && !program.HasVisibleWindow("TFrmInfo"); });
  testsupport::UnixCommand play(
      "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 40 sine 1000 vol 0.5 | "
      "paplay --raw --rate=44100 --channels=2 --format=s16le");
  // The peer: this process recording the same input into a connector with no displays.
  TOwned<TZelConnector> connector(NewObject<TZelConnector>(nullptr));
  TOwned<TZelWaveIn> in(NewObject<TZelWaveIn>(nullptr));
  in->SetDeviceID(MapperId);
  in->SetSampleRate(44100);
  in->SetBitLength(b16Bit);
  in->SetMode(mStereo);
  in->SetBufferSize(8192);
  in->SetCallBackMode(cmThread);
  in->SetOutput(connector.get());
  in->Start();
  bench.CompareMeasured(
      "CPU s per s, live window", [&] { return CpuPerSecond(program.Info.hProcess); },
      [&] {
        const double before = ProcessCpuSeconds();
        // A message at a time: the input's stream keeps the queue from running empty.
        for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 3000;) {
          MSG msg;
          if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
          } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
          }
          CheckSynchronize(0);
        }
        return (ProcessCpuSeconds() - before) / 3;
      });
  in->Close();
}
