// Skinned windows in programs of their own, under the settings a Wine prefix can give
// one program: managed and decorated under a real window manager, where a window with a
// region must show its own frame with no decorations of the window manager around it
// (on a display of its own with openbox, read back from that screen); and the Windows
// versions whose branches the frame takes (Windows 2000, NT 4, 98).
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../support/UnixProcess.h"

using namespace testsupport;

namespace {

const char kProbe[] = "skin_managed_probe.exe";
const char kVersionProbe[] = "skin_version_probe.exe";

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

// Settings of one program in the prefix: values under its key (or a subkey), all gone
// with this object.
class TAppDefaults {
 public:
  TAppDefaults(const std::string& Program, const std::string& SubKey,
               const std::vector<std::pair<std::string, std::string>>& Values)
      : FBase("Software\\Wine\\AppDefaults\\" + Program), FKey(SubKey.empty() ? FBase : FBase + "\\" + SubKey) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, FKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return;
    for (const auto& [name, value] : Values)
      RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     DWORD(value.size() + 1));
    RegCloseKey(key);
  }
  ~TAppDefaults() {
    if (FKey != FBase) RegDeleteKeyA(HKEY_CURRENT_USER, FKey.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, FBase.c_str());
  }

 private:
  std::string FBase, FKey;
};

std::string BesideThisProgram(const char* Name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of("\\/") + 1) + Name;
}

// The Unix path of a program beside this one.
std::string UnixPathBesideThisProgram(const char* Name) {
  std::string p = BesideThisProgram(Name);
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
  TAppDefaults managed(kProbe, "X11 Driver", {{"Managed", "Y"}, {"Decorated", "Y"}});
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

// The version each setting gives the program, as the class library reads it, and the
// frame's branches: Windows 2000 toggles the caption style, NT 4 builds its own fixed
// system menu, the 9x family leaves the system menu unskinned.
TEST(ProgramVersions, TheFrameTakesTheBranchesOfTheVersionThePrefixGives) {
  struct Case {
    const char* Version;  // "" for the prefix's own
    int Platform, Major, Minor;
    bool CaptionToggling, SystemMenuSkinned, FixedSystemMenu;
  } cases[] = {
      {"", VER_PLATFORM_WIN32_NT, 6, 1, false, true, false},
      {"win2k", VER_PLATFORM_WIN32_NT, 5, 0, true, true, false},
      {"nt40", VER_PLATFORM_WIN32_NT, 4, 0, false, true, true},
      {"win98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, false, false, false},
  };
  const std::string fixedMenu = " Restore | Maximize | Minimize |-| Close |";
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.Version ? c.Version : "the prefix's own");
    std::unique_ptr<TAppDefaults> version;
    if (*c.Version) {
      version = std::make_unique<TAppDefaults>(kVersionProbe, "",
                                               std::vector<std::pair<std::string, std::string>>{{"Version", c.Version}});
    }
    const std::string out = WindowsPathOfUnix(UnixTempPath("version-" + std::to_string(GetCurrentProcessId())));
    DeleteFileA(out.c_str());
    std::string commandLine = std::string(kVersionProbe) + " " + out;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(BesideThisProgram(kVersionProbe).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                               0, nullptr, nullptr, &startup, &process));
    const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(ended);
    std::ifstream in(out);
    int platform = -1, major = -1, minor = -1, toggling = -1, skinned = -1;
    std::string menu;
    in >> platform >> major >> minor >> toggling >> skinned;
    in.get();
    std::getline(in, menu);
    in.close();
    DeleteFileA(out.c_str());
    EXPECT_EQ(platform, c.Platform);
    if (*c.Version) {
      EXPECT_EQ(major, c.Major);
      EXPECT_EQ(minor, c.Minor);
    } else {
      EXPECT_GE(major * 100 + minor, c.Major * 100 + c.Minor) << "Windows 7 or later";
    }
    EXPECT_EQ(toggling, int(c.CaptionToggling));
    EXPECT_EQ(skinned, int(c.SystemMenuSkinned));
    EXPECT_EQ(menu == fixedMenu, c.FixedSystemMenu) << menu;
    if (c.SystemMenuSkinned) {
      EXPECT_FALSE(menu.empty()) << "Alt+Space opens the skinned system menu";
    }
  }
}

}  // namespace
