// Starting Unix programs from a test that runs under Wine.
#pragma once

#include <string>

namespace testsupport {

// A Unix command line run through /bin/sh (Wine starts Unix programs for us). Wine
// gives no process handle for them, so the command leaves its exit code in a file.
// The command must not contain double quotes. The destructor waits for the command.
class UnixCommand {
 public:
  explicit UnixCommand(const std::string& ShellCommand);
  ~UnixCommand();
  UnixCommand(const UnixCommand&) = delete;
  UnixCommand& operator=(const UnixCommand&) = delete;

  // The exit code; -1 when it could not start, -2 on time-out.
  int Wait(unsigned TimeoutMs = 30000);

 private:
  std::string FDoneFile;
  int FExitCode = -2;
  bool FFinished = false;
};

inline int RunUnix(const std::string& ShellCommand, unsigned TimeoutMs = 30000) {
  return UnixCommand(ShellCommand).Wait(TimeoutMs);
}

// A path in the runtime's private folder (Unix form), and the same path for Windows.
std::string UnixTempPath(const std::string& Name);
std::string WindowsPathOfUnix(const std::string& UnixPath);

}  // namespace testsupport
