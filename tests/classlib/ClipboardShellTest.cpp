// The clipboard and the shell, for real.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "classlib/Application.h"
#include "classlib/Clipboard.h"
#include "classlib/Shell.h"

namespace {

// One test: the clipboard is shared by the test processes running side by side.
TEST(Clipboard, TextRoundTripClearAndSeveralFormats) {
  InitApplication();
  Clipboard()->SetAsText("Peak -6.02 dB");
  // SetAsText needs no explicit Open, so a single call replaces what the clipboard held.
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_EQ(Clipboard()->AsText(), "Peak -6.02 dB");
  Clipboard()->SetTextBuf("second");
  EXPECT_EQ(Clipboard()->AsText(), "second");
  Clipboard()->Clear();
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_EQ(Clipboard()->AsText(), "");

  // Formats put within one Open stay together.
  const UINT custom = RegisterClipboardFormatA("Sonarwick test data");
  const char data[] = {1, 2, 3, 4};
  // The outer Open spans both writes. Without it the second would begin a new session and empty
  // the text just placed.
  Clipboard()->Open();
  Clipboard()->SetAsText("with data");
  Clipboard()->SetBuffer(custom, data, sizeof data);
  Clipboard()->Close();
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  ASSERT_TRUE(Clipboard()->HasFormat(custom));
  Clipboard()->Open();
  // The handle is fetched while the clipboard is open and stays the clipboard's property, so it is
  // locked and unlocked here but not freed.
  HANDLE h = Clipboard()->GetAsHandle(custom);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::memcmp(GlobalLock(h), data, sizeof data), 0);
  GlobalUnlock(h);
  Clipboard()->Close();
  // A new Open empties before the first entry.
  Clipboard()->SetAsText("alone");
  EXPECT_FALSE(Clipboard()->HasFormat(custom));
}

TEST(Shell, AMissingDocumentGivesAClearFailure) {
  const std::string name = "C:\\no such folder\\missing.wav";
  const TShellResult r = ShellOpen(name);
  EXPECT_FALSE(r.Ok);
  // The shell reports success with values above 32; 32 and below are error codes.
  EXPECT_LE(r.Code, 32);
  EXPECT_NE(r.Message.find(name), std::string::npos);
  EXPECT_NE(r.Message.find("not found"), std::string::npos);
}

TEST(Shell, OpensAProgram) {
  const TShellResult r = ShellOpen("cmd.exe", "/c exit 0", "", SW_HIDE);
  EXPECT_TRUE(r.Ok) << r.Message;
  EXPECT_GT(r.Code, 32);
  EXPECT_TRUE(r.Message.empty());
}

TEST(Shell, AHandlerCapturesWhatWouldBeOpened) {
  std::string seen;
  // The handler receives the request in place of the shell, so nothing is started.
  auto previous = SetShellOpenHandler([&](const std::string& target, const std::string& params,
                                          const std::string&, int) {
    seen = target + " " + params;
    return TShellResult{true, 33, ""};
  });
  EXPECT_TRUE(ShellOpen("http://example.invalid/help", "x").Ok);
  // Restored before seen goes out of scope, because the handler holds a reference to it.
  SetShellOpenHandler(previous);
  EXPECT_EQ(seen, "http://example.invalid/help x");
}

}  // namespace
