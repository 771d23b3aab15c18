#include "UnixProcess.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

std::string UnixTempPath(const std::string& name) {
  const char* runtime = std::getenv("SONARWICK_RUNTIME");
  return std::string(runtime && *runtime ? runtime : "/tmp") + "/" + name;
}

std::string WindowsPathOfUnix(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

UnixCommand::UnixCommand(const std::string& shellCommand) {
  static int serial = 0;
  const std::string done = UnixTempPath("unix-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        std::to_string(++serial));
  doneFile_ = WindowsPathOfUnix(done);
  std::string cmd = "/bin/sh -c \"(" + shellCommand + "); echo $? > " + done + ".tmp && mv " +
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

int UnixCommand::Wait(unsigned timeoutMs) {
  for (DWORD start = GetTickCount(); !FFinished && GetTickCount() - start < timeoutMs; Sleep(20)) {
    FILE* f = std::fopen(doneFile_.c_str(), "r");
    if (!f) continue;
    if (std::fscanf(f, "%d", &FExitCode) != 1) FExitCode = -1;
    std::fclose(f);
    DeleteFileA(doneFile_.c_str());
    FFinished = true;
  }
  return FExitCode;
}

}  // namespace testsupport
