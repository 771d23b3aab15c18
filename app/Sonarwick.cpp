// The program: the splash, the main window and its tool windows, the message loop.
#include <windows.h>

#include "app/App.h"
#include "classlib/Application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  InitApplication();
  InitApp();
  try {
    CreateAppForms();
  } catch (...) {
    Application->HandleException(Application);
    DoneApplication();
    return 1;
  }
  Application->Run();
  const int code = Application->GetExitCode();
  DoneApplication();
  return code;
}
