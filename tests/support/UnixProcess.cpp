/*
 * Runs a shell command as a Unix process and learns its exit code from a file, written under its
 * Unix path and polled by Wait under the Windows form of the same path. Process id and serial keep
 * the files of different commands apart.
 */
#include "UnixProcess.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

std::string UnixTempPath(const std::string& Name) {
  const char* runtime = std::getenv("SONARWICK_RUNTIME");
  return std::string(runtime && *runtime ? runtime : "/tmp") + "/" + Name;
}

std::string WindowsPathOfUnix(const std::string& UnixPath) {
  std::string path = "Z:" + UnixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

UnixCommand::UnixCommand(const std::string& ShellCommand) {
  static int serial = 0;
  const std::string done = UnixTempPath("unix-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        std::to_string(++serial));
  FDoneFile = WindowsPathOfUnix(done);
  // The code goes to a .tmp name first and mv then renames it, so Wait cannot open a file that
  // exists but is still empty.
  std::string cmd = "/bin/sh -c \"(" + ShellCommand + "); echo $? > " + done + ".tmp && mv " +
                    done + ".tmp " + done + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    FExitCode = -1;
    FFinished = true;
    return;
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
}

UnixCommand::~UnixCommand() { Wait(); }

int UnixCommand::Wait(unsigned TimeoutMs) {
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps. A time-out leaves
  // FFinished false, so a later call polls again.
  for (DWORD start = GetTickCount(); !FFinished && GetTickCount() - start < TimeoutMs; Sleep(20)) {
    FILE* f = std::fopen(FDoneFile.c_str(), "r");
    if (!f) continue;
    if (std::fscanf(f, "%d", &FExitCode) != 1) FExitCode = -1;
    std::fclose(f);
    DeleteFileA(FDoneFile.c_str());
    FFinished = true;
  }
  return FExitCode;
}

}  // namespace testsupport
