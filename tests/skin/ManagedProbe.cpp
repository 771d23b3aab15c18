// A skinned window with a region, shown for the test that runs this program on a
// display of its own under a window manager, managed and decorated: it writes the
// window's screen rectangle to the file named by its argument, then stays until the
// test removes that file (or 30 s have passed). A second argument names the skin.
#include <windows.h>

#include <cstdio>
#include <string>

#include "SkinWindows.h"
#include "classlib/ClassLib.h"
#include "skin/SkinEngine.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string file = argv[1];
  InitApplication();
  InitSkin();
  InitClassLib();
  auto data = skinwindows::ProbeData(argc > 2 ? argv[2] : "probe");
  skinwindows::TLoggedWindow window(WS_OVERLAPPEDWINDOW, nullptr, 100, 100, 320, 220, "Managed");
  auto skin = skinwindows::SkinWindow(window.Handle(), data.get());
  skinwindows::ShowOnTop(window.Handle());
  skinwindows::Pump(1000);
  RECT r{};
  GetWindowRect(window.Handle(), &r);
  const std::string temporary = file + ".part";
  if (FILE* f = std::fopen(temporary.c_str(), "w")) {
    std::fprintf(f, "%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    std::fclose(f);
  }
  MoveFileA(temporary.c_str(), file.c_str());
  const DWORD end = GetTickCount() + 30000;
  while (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES && int(end - GetTickCount()) > 0)
    skinwindows::Pump(50);
  return 0;
}
