/* Keeps a Wine session warm for the test runtime: brings up the desktop process (so
   that no test's window starts it with the test's output handles) and then waits until
   its standard input closes. */
#include <windows.h>

int main(void) {
  char buffer[64];
  DWORD got;
  GetDesktopWindow();
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, NULL) && got > 0) {
  }
  return 0;
}
