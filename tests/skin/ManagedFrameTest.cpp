// A skinned window in a managed, decorated Wine prefix under a real window manager: it
// has a region, so it must show its own frame with no decorations of the window manager
// around it. The window runs in a program of its own (the prefix setting is read per
// program) on a display of its own with openbox, and is read back from that screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/UnixProcess.h"

using namespace testsupport;

namespace {

const char kProbe[] = "skin_managed_probe.exe";

// An X display of its own with openbox on it, stopped by the ids it left behind.
class TManagedDisplay {
 public:
  TManagedDisplay() : FDir(UnixTempPath("managed-" + std::to_string(GetCurrentProcessId()))) {
    RunUnix("rm -rf " + FDir + " && mkdir -p " + FDir +
            " && for n in $(seq 91 140); do [ -e /tmp/.X$n-lock ] || { echo $n > " + FDir + "/display; break; }; done");
    std::ifstream in(WindowsPathOfUnix(FDir + "/display"));
    in >> FDisplay;
    if (FDisplay.empty()) return;
    const std::string x = "/tmp/.X11-unix/X" + FDisplay;
    FReady = RunUnix("cd " + FDir + " && (Xvfb :" + FDisplay +
                     " -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 & echo $! > xvfb.pid)" +
                     " && for i in $(seq 100); do [ -e " + x + " ] && break; sleep 0.1; done && [ -e " + x + " ]" +
                     " && (DISPLAY=:" + FDisplay + " openbox --sm-disable >/dev/null 2>&1 & echo $! > wm.pid)" +
                     " && sleep 1") == 0;
  }
  ~TManagedDisplay() {
    RunUnix("cd " + FDir + " && kill $(cat wm.pid) $(cat xvfb.pid) 2>/dev/null; sleep 0.2; cd / && rm -rf " + FDir);
  }
  bool Ready() const { return FReady; }
  const std::string& Display() const { return FDisplay; }
  const std::string& Dir() const { return FDir; }

 private:
  std::string FDir, FDisplay;
  bool FReady = false;
};

// The per-program settings of the X11 driver, for the probe program only.
class TProbeAppDefaults {
 public:
  TProbeAppDefaults() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (FBase + "\\X11 Driver").c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      return;
    for (const char* name : {"Managed", "Decorated"}) RegSetValueExA(key, name, 0, REG_SZ, LPBYTE("Y"), 2);
    RegCloseKey(key);
  }
  ~TProbeAppDefaults() {
    RegDeleteKeyA(HKEY_CURRENT_USER, (FBase + "\\X11 Driver").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, FBase.c_str());
  }

 private:
  std::string FBase = std::string("Software\\Wine\\AppDefaults\\") + kProbe;
};

// The Unix path of a program beside this one.
std::string UnixPathBesideThisProgram(const char* Name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  p = p.substr(0, p.find_last_of("\\/") + 1) + Name;
  if (p.size() > 2 && p[1] == ':') p = p.substr(2);  // the Unix root's drive
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// A screenshot in binary PPM, 8 bits per channel.
struct TScreen {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  bool Read(const std::string& WindowsPath) {
    std::ifstream in(WindowsPath, std::ios::binary);
    std::string magic;
    int depth = 0;
    in >> magic >> Width >> Height >> depth;
    in.get();
    if (magic != "P6" || depth != 255 || Width <= 0 || Height <= 0) return false;
    Pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return Pixels.size() == size_t(Width) * size_t(Height) * 3;
  }
  COLORREF At(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height) return CLR_INVALID;
    const uint8_t* p = &Pixels[(size_t(Y) * size_t(Width) + size_t(X)) * 3];
    return RGB(p[0], p[1], p[2]);
  }
};

TEST(ManagedFrame, ASkinnedWindowWithARegionShowsItsOwnFrameWithoutDecorations) {
  TManagedDisplay display;
  ASSERT_TRUE(display.Ready()) << "Xvfb and openbox on a display of their own";
  TProbeAppDefaults managed;
  // The skin with a hole in its corner, and one whose region is the whole rectangle.
  for (const char* skin : {"probe", "probe-trans0"}) {
    SCOPED_TRACE(skin);
    const std::string rectFile = display.Dir() + "/rect-" + skin;
    // Started by the Unix side, which hands the new display to the program's X11 driver.
    struct TProbe {
      std::string RectFile;
      UnixCommand Command;
      // The probe leaves once its file is gone.
      ~TProbe() { DeleteFileA(WindowsPathOfUnix(RectFile).c_str()); }
    } probe{rectFile, UnixCommand("DISPLAY=:" + display.Display() + " $SONARWICK_WINE " +
                                  UnixPathBesideThisProgram(kProbe) + " '" + WindowsPathOfUnix(rectFile) + "' " +
                                  skin + " >/dev/null 2>&1")};

    RECT r{};
    for (int i = 0; i < 600; ++i) {
      std::ifstream in(WindowsPathOfUnix(rectFile));
      if (in >> r.left >> r.top >> r.right >> r.bottom) break;
      Sleep(50);
    }
    ASSERT_GT(r.right - r.left, 0) << "the probe shows its window";
    const std::string shot = display.Dir() + "/screen";
    ASSERT_EQ(RunUnix("DISPLAY=:" + display.Display() + " import -window root -depth 8 ppm:" + shot + ".ppm"), 0);
    RunUnix("convert " + shot + ".ppm " + UnixTempPath("managed-" + std::string(skin) + ".png"));  // for a look
    TScreen screen;
    ASSERT_TRUE(screen.Read(WindowsPathOfUnix(shot + ".ppm")));

    // The probe skin's top border (element 3) in either of its frames: red 15, blue 0x5A.
    auto isTopBorder = [](COLORREF c) { return GetRValue(c) == 15 && GetBValue(c) == 0x5A; };
    const COLORREF background = screen.At(2, screen.Height - 3);
    const int x = r.left + 7;  // past the region's hole at the corner
    EXPECT_TRUE(isTopBorder(screen.At(x, r.top)))
        << "the skin's own frame where the window is, at (" << r.left << ", " << r.top << "): " << std::hex
        << screen.At(x, r.top);
    EXPECT_TRUE(isTopBorder(screen.At(r.right - 20, r.top))) << std::hex << screen.At(r.right - 20, r.top);
    int decorated = 0;
    for (int dy = 1; dy <= 30; ++dy) decorated += screen.At(x, r.top - dy) != background;
    for (int dx = 1; dx <= 8; ++dx) decorated += screen.At(r.left - dx, (r.top + r.bottom) / 2) != background;
    EXPECT_EQ(decorated, 0) << "no title bar or border of the window manager around the window at (" << r.left
                            << ", " << r.top << ")";
  }
}

}  // namespace
