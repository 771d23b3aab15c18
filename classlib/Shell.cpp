/*
 * Opens a target through the shell, or through an installed handler that takes the shell's place.
 * ShellOpen picks the route per call, and both routes answer with a TShellResult.
 */
#include "Shell.h"

#include <shellapi.h>

#include "Application.h"

namespace {

// A function-local static is built on first use, so a handler can be installed even during static
// initialization.
TShellOpenHandler& Handler() {
  static TShellOpenHandler handler;
  return handler;
}

std::string ShellErrorText(int Code) {
  switch (Code) {
    case 0: return "The system is out of memory or resources";
    case ERROR_FILE_NOT_FOUND: return "The file was not found";
    case ERROR_PATH_NOT_FOUND: return "The path was not found";
    case ERROR_BAD_FORMAT: return "The program file is invalid";
    case SE_ERR_ACCESSDENIED: return "Access denied";
    case SE_ERR_ASSOCINCOMPLETE: return "The file association is incomplete or invalid";
    case SE_ERR_DDEBUSY:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDETIMEOUT: return "The DDE transaction failed";
    case SE_ERR_DLLNOTFOUND: return "A library was not found";
    case SE_ERR_NOASSOC: return "No program is associated with this kind of file";
    case SE_ERR_OOM: return "Not enough memory";
    case SE_ERR_SHARE: return "A sharing violation occurred";
    default: return "The shell could not open it (error " + std::to_string(Code) + ")";
  }
}

TShellResult ShellExecuteOpen(const std::string& Target, const std::string& Params,
                              const std::string& Directory, int ShowCommand) {
  HWND owner = Application ? Application->GetHandle() : nullptr;
  // ShellExecuteA returns a number disguised as an HINSTANCE. Values above 32 mean success, so 33
  // is a success and 31 (SE_ERR_NOASSOC) becomes an error text followed by the target.
  const auto code = int(reinterpret_cast<INT_PTR>(
      ShellExecuteA(owner, "open", Target.c_str(), Params.empty() ? nullptr : Params.c_str(),
                    Directory.empty() ? nullptr : Directory.c_str(), ShowCommand)));
  if (code > 32) return {true, code, std::string()};
  return {false, code, ShellErrorText(code) + ": " + Target};
}

}  // namespace

TShellResult ShellOpen(const std::string& Target, const std::string& Params, const std::string& Directory,
                       int ShowCommand) {
  const TShellOpenHandler& handler = Handler();
  return handler ? handler(Target, Params, Directory, ShowCommand)
                 : ShellExecuteOpen(Target, Params, Directory, ShowCommand);
}

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler Value) {
  // The old handler is moved out first, then the slot is assigned, because a moved-from
  // std::function has no defined content to rely on.
  TShellOpenHandler previous = std::move(Handler());
  Handler() = std::move(Value);
  return previous;
}
