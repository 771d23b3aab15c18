// What the skinned frame takes from the Windows version, for the test that runs this
// program under the versions a Wine prefix can give one program: it writes to the file
// named by its argument the version the class library read, whether the frame toggles
// the caption style (Windows 2000), whether the skin keeps the system menu skinned (not
// on the 9x family) and the captions of the skinned system menu that Alt+Space opens.
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "SkinWindows.h"
#include "../support/MenuScript.h"
#include "classlib/ClassLib.h"
#include "classlib/Menus.h"
#include "classlib/SysUtils.h"
#include "skin/SkinEngine.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  InitApplication();
  InitSkin();
  InitClassLib();
  auto data = skinwindows::ProbeData();
  skinwindows::TLoggedWindow window(WS_OVERLAPPEDWINDOW, nullptr, 150, 150, 360, 240, "Version");
  auto skin = skinwindows::SkinWindow(window.Handle(), data.get());
  skinwindows::ShowOnTop(window.Handle());
  std::vector<std::string> captions;
  {
    testsupport::TMenuScript script({[&] {
      if (TPopupMenu* popup = skin->GetSystemMenuPopup())
        for (int i = 0; i < popup->GetItems()->GetCount(); ++i)
          captions.push_back(popup->GetItems()->GetItems(i)->GetCaption());
    }});
    SendMessageA(window.Handle(), WM_SYSCOMMAND, SC_KEYMENU, ' ');
    for (int i = 0; i < 300 && !script.Done(); ++i) skinwindows::Pump(10);
  }
  std::ofstream out(argv[1]);
  out << Win32Platform << ' ' << Win32MajorVersion << ' ' << Win32MinorVersion << '\n'
      << ((skin->GetBorderIcons() & 16) ? 1 : 0) << '\n'
      << (data->GetSkinControls().Contains(xcSystemMenu) ? 1 : 0) << '\n';
  for (const std::string& c : captions) out << c << '|';
  out << '\n';
  return 0;
}
