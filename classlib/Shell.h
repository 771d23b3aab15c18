// Opening a document, folder, address or program the way the shell does ("open").
#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct TShellResult {
  bool Ok;
  int Code;             // ShellExecute's value: above 32 on success
  std::string Message;  // empty on success
};

// target is a document, folder, URL or program; params go to a program.
TShellResult ShellOpen(const std::string& Target, const std::string& Params = "",
                       const std::string& Directory = "", int ShowCommand = SW_SHOWNORMAL);

// Tests install a handler to capture what would be opened; an empty one restores the
// shell. Gives the previous handler.
using TShellOpenHandler = std::function<TShellResult(const std::string& Target, const std::string& Params,
                                                     const std::string& Directory, int ShowCommand)>;
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler Handler);
