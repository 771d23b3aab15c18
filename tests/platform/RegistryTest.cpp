// The runtime's registry: what one process writes under HKCU, another reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a Windows command line and returns what it wrote to standard output.
std::string CaptureOutput(std::string commandLine) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return {};
  // Both ends were created inheritable. The child needs only the write end, so the read end is
  // taken out of inheritance.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  // The parent must drop its own write handle before reading. ReadFile reports the end of the pipe
  // only when no write handle is left, so the loop below would otherwise wait forever.
  CloseHandle(writeEnd);
  std::string output;
  if (started) {
    char chunk[512];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) output.append(chunk, got);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(readEnd);
  return output;
}

TEST(Registry, ValueWrittenUnderCurrentUserReadsBackInANewProcess) {
  const std::string key = "Software\\Sonarwick Tests\\Runtime";
  // The process id makes the text differ between runs, so a value left behind by an earlier run is
  // unlikely to pass for this one.
  const std::string value = "written by " + std::to_string(GetCurrentProcessId());
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  // The size of a REG_SZ value includes the terminating null, hence the extra byte.
  ASSERT_EQ(RegSetValueExA(k, "Probe", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(k);

  // The key name contains a space and has to be quoted to reach reg.exe as one argument.
  const std::string out = CaptureOutput("reg.exe query \"HKCU\\" + key + "\" /v Probe");
  EXPECT_NE(out.find(value), std::string::npos) << out;

  RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

}  // namespace
