// The program as the user starts it: Sonarwick.exe under Wine shows its splash, then the
// main window with the live spectrum of the sound card's input (the null sink's monitor,
// into which the test plays a tone), and ends on WM_CLOSE with its place stored. Without
// a sound driver it shows the input's error and keeps the splash.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/uMain.h"
#include "classlib/Application.h"
#include "classlib/Registry.h"
#include "classlib/SysUtils.h"
#include "displays/ZelSpectr.h"
#include "engine/ZelUtils.h"
#include "tests/support/Pump.h"
#include "tests/support/UnixProcess.h"

namespace {

using testsupport::UnixCommand;
using testsupport::UnixTempPath;
using testsupport::WindowsPathOfUnix;

// A visible top-level window of a process, by class and caption.
struct TSearch {
  DWORD Pid;
  const char *Class, *Caption;
  HWND Found;
};
BOOL CALLBACK MatchWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = {}, text[128] = {};
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, text, sizeof text);
  if (pid == s->Pid && IsWindowVisible(w) && (!s->Class || std::string(cls) == s->Class) &&
      (!s->Caption || std::string(text) == s->Caption)) {
    s->Found = w;
    return FALSE;
  }
  return TRUE;
}

// The main window's top bar and level-bar panel, in its client coordinates.
struct TPanels {
  HWND Main;
  RECT Top{}, Levels{};
};
BOOL CALLBACK FindPanels(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TPanels*>(p);
  if (GetParent(w) != s->Main) return TRUE;
  RECT r;
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, s->Main, reinterpret_cast<POINT*>(&r), 2);
  if (r.top == 0 && r.left == 0 && r.bottom - r.top == 41) s->Top = r;
  if (r.right - r.left == 64 && r.top > 0) s->Levels = r;
  return TRUE;
}

// The text of a message box.
BOOL CALLBACK BoxText(HWND w, LPARAM p) {
  char cls[32] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) == "Static" && GetWindowTextLengthA(w) > 0) GetWindowTextA(w, reinterpret_cast<char*>(p), 511);
  return TRUE;
}

// The program in the build tree, as Windows names it.
std::string ProgramExe() { return WindowsPathOfUnix(SONARWICK_BUILD_DIR "/Sonarwick.exe"); }

struct TProgram {
  PROCESS_INFORMATION Info{};
  bool Started = false;
  TProgram() {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string exe = ProgramExe();
    std::string cmd = "\"" + exe + "\"";
    Started = CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, ExtractFilePath(exe).c_str(),
                             &si, &Info) != 0;
  }
  ~TProgram() {
    if (!Started) return;
    if (WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(Info.hProcess, 9);
      WaitForSingleObject(Info.hProcess, 5000);
    }
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
  }
  // The program's visible top-level window of that class (or caption), or nullptr.
  HWND Window(const char* Class, const char* Caption = nullptr) const {
    TSearch s{Info.dwProcessId, Class, Caption, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&s));
    return s.Found;
  }
  bool Ended(DWORD Ms) const { return WaitForSingleObject(Info.hProcess, Ms) == WAIT_OBJECT_0; }
};

template <class F>
bool WaitFor(F Done, DWORD Ms) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < Ms; Sleep(50))
    if (Done()) return true;
  return Done();
}

int RegInteger(const char* Name) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(std::string("\\") + MainRegistryKey) || !reg.ValueExists(Name)) return INT32_MIN;
  return reg.ReadInteger(Name);
}

// A screenshot of the X display, as the user's eyes see it.
struct TScreenshot {
  int Width = 0, Height = 0;
  std::vector<unsigned char> Rgb;
  bool Take(const std::string& UnixFile) {
    if (UnixCommand("import -window root -depth 8 ppm:" + UnixFile).Wait(20000) != 0) return false;
    FILE* f = std::fopen(WindowsPathOfUnix(UnixFile).c_str(), "rb");
    if (!f) return false;
    int maxval = 0;
    const bool ok = std::fscanf(f, "P6 %d %d %d", &Width, &Height, &maxval) == 3 && maxval == 255;
    std::fgetc(f);
    Rgb.resize(size_t(Width) * Height * 3);
    const bool read = ok && std::fread(Rgb.data(), 1, Rgb.size(), f) == Rgb.size();
    std::fclose(f);
    return read;
  }
  COLORREF Pixel(int X, int Y) const {
    const unsigned char* p = &Rgb[(size_t(Y) * Width + X) * 3];
    return RGB(p[0], p[1], p[2]);
  }
};

TEST(Program, ShowsTheLiveSpectrumOfAToneAndStoresItsPlaceWhenClosed) {
  InitApplication();
  InitApp();
  TRegistry reg;
  reg.DeleteKey(std::string("\\") + MainRegistryKey);
  for (auto [name, value] : {std::pair{"left", 20}, {"top", 10}, {"wide", 1061}, {"hei", 766}})
    SaveVariantToRegistry(HKEY_CURRENT_USER, MainRegistryKey, name, Variant(int32_t(value)));

  // What the program's spectrum looks like at this size: a window made here from the
  // same stored form and registry, never shown.
  TOwned<TFrmMain> reference(NewObject<TFrmMain>(nullptr));
  TZelSpectrum* spectrum = reference->ZelSpectrum1;
  spectrum->SetLogFreq(true);

  TProgram program;
  ASSERT_TRUE(program.Started) << ProgramExe();
  HWND main = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (main = program.Window("TFrmMain")) != nullptr; }, 30000));
  ASSERT_TRUE(WaitFor([&] { return program.Window("TFrmInfo") == nullptr; }, 15000)) << "the splash closes";
  RECT placed;
  GetWindowRect(main, &placed);
  EXPECT_EQ(placed.left, 20);
  EXPECT_EQ(placed.top, 10);
  // The spectrum fills the client area between the top bar and the level bars (both
  // windows of their own), as in the reference at the program's size.
  TPanels panels{main};
  EnumChildWindows(main, FindPanels, reinterpret_cast<LPARAM>(&panels));
  ASSERT_GT(panels.Levels.left, 0);
  spectrum->SetBounds(0, panels.Top.bottom, panels.Levels.left, panels.Levels.bottom - panels.Levels.top);
  const TRect area = spectrum->GetBoundsRect();
  std::vector<double> columnHz;
  for (int x = 0; x < spectrum->GetColumns(); ++x)
    columnHz.push_back(std::atof(spectrum->InfoText(x, 0).c_str()) * 1000);

  UnixCommand play(
      "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 6 sine 1000 vol 0.5 | "
      "paplay --raw --rate=44100 --channels=2 --format=s16le");
  Sleep(2500);
  TScreenshot shot;
  ASSERT_TRUE(shot.Take(UnixTempPath("sonarwick-e2e.ppm")));
  // InfoText counts the columns of the drawing area, inside the amplitude scale.
  POINT origin{area.left + spectrum->GetDrawRect().left, area.top + spectrum->GetDrawRect().top};
  ClientToScreen(main, &origin);
  // The peak column: the one whose lit run from the bottom of the drawing area is the
  // tallest (bars in their aqua and red).
  auto lit = [&](int x, int y) {
    const COLORREF c = shot.Pixel(x, y);
    return c == RGB(0, 255, 255) || c == RGB(255, 0, 0);
  };
  int peakX = -1, peakHeight = 0;
  const int height = spectrum->GetDrawRect().bottom - spectrum->GetDrawRect().top;
  for (int x = 0; x < int(columnHz.size()); ++x) {
    int run = 0;
    for (int y = 0; y < height; ++y)
      if (lit(origin.x + x, origin.y + y)) ++run;
    if (run > peakHeight) {
      peakHeight = run;
      peakX = x;
    }
  }
  int toneX = 0;
  while (toneX + 1 < int(columnHz.size()) && columnHz[toneX] < 1000) ++toneX;
  // One column: the pixels that show the same frequencies as the tone's column.
  int left = toneX, right = toneX;
  while (left > 0 && columnHz[left - 1] == columnHz[toneX]) --left;
  while (right + 1 < int(columnHz.size()) && columnHz[right + 1] == columnHz[toneX]) ++right;
  const int pitch = right - left + 1;
  EXPECT_GT(peakHeight, height / 4) << "the tone stands up";
  EXPECT_LE(std::abs(peakX - toneX), pitch + 1)
      << "peak at x " << peakX << " (" << columnHz[std::max(peakX, 0)] << " Hz), 1 kHz at x " << toneX;
  if (const char* path = std::getenv("SONARWICK_SCREENSHOT")) {
    RECT r;
    GetWindowRect(main, &r);
    UnixCommand("convert " + UnixTempPath("sonarwick-e2e.ppm") + " -crop " + std::to_string(r.right - r.left) + "x" +
                std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) + "+" + std::to_string(r.top) + " " +
                path)
        .Wait();
  }
  play.Wait();

  // Closing ends the program and leaves its place and the default project behind.
  MoveWindow(main, 30, 40, 1000, 740, TRUE);
  Sleep(300);
  PostMessageA(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(program.Ended(15000));
  DWORD code = 1;
  GetExitCodeProcess(program.Info.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(RegInteger("left"), 30);
  EXPECT_EQ(RegInteger("top"), 40);
  EXPECT_EQ(RegInteger("wide"), 1000);
  EXPECT_EQ(RegInteger("hei"), 740);
  EXPECT_TRUE(FileExists(ExtractFilePath(ProgramExe()) + "Halvion Projects\\Default.prj"));
}

TEST(Program, WithoutASoundDriverShowsTheInputsErrorAndKeepsTheSplash) {
  // No audio driver for the processes started from now on.
  TRegistry drivers;
  ASSERT_TRUE(drivers.OpenKey("\\Software\\Wine\\Drivers", true));
  const bool had = drivers.ValueExists("Audio");
  const std::string previous = had ? drivers.ReadString("Audio") : "";
  drivers.WriteString("Audio", "");
  struct TRestore {
    TRegistry& R;
    bool Had;
    std::string Value;
    ~TRestore() {
      if (Had) R.WriteString("Audio", Value);
      else R.DeleteValue("Audio");
    }
  } restore{drivers, had, previous};

  TProgram program;
  ASSERT_TRUE(program.Started);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = program.Window("#32770", "Halvion Warden")) != nullptr; }, 30000))
      << "the exception box";
  char text[512] = {};
  EnumChildWindows(box, BoxText, reinterpret_cast<LPARAM>(text));
  EXPECT_NE(std::string(text), "") << "the input's error";
  EXPECT_NE(program.Window("TFrmInfo"), nullptr) << "the splash stays";
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitFor([&] { return program.Window("#32770", "Halvion Warden") == nullptr; }, 5000));
  EXPECT_NE(program.Window("TFrmInfo"), nullptr) << "until it is clicked";
  HWND main = program.Window("TFrmMain");
  ASSERT_NE(main, nullptr);
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.Ended(15000));
}

}  // namespace
