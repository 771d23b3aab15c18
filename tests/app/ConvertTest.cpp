// The MP3-to-wave window, opened from the main menu and driven through its button, the
// main window's load dialog and its wave save dialog: its files against mpg123, the run
// as the window shows it, broken MP3 files, a target naming the source, a disk that fills
// and closing the main window while a conversion runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "app/uCovert.h"
#include "app/uMain.h"
#include "app/uSplit.h"
#include "classlib/Application.h"
#include "classlib/Dialogs.h"
#include "classlib/Graphics.h"
#include "classlib/Menus.h"
#include "classlib/StdCtrls.h"
#include "classlib/SysUtils.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelGauge.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWave.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Pump.h"
#include "tests/support/UnixProcess.h"
#include "tests/support/Watchdog.h"
#include "tests/support/WaveFiles.h"

namespace {

using namespace testsupport;

// The MP3 files, made once per run by sox and lame, and mpg123's decodings of them
// ("NAME.peer.wav") with the stand-in's settings: the generic synthesis, gapless trimming.
struct TMp3Fixtures {
  std::string Unix;
  TMp3Fixtures() : Unix(UnixTempPath("mp3tool-" + std::to_string(GetCurrentProcessId()))) {
    const std::string d = Unix;
    const std::string make =
        "mkdir -p " + d + " && cd " + d +
        " && sox -q -n -r 32000 -c 1 -b 16 m32.wav synth 2 sine 1000 vol 0.5"
        " && sox -q -n -r 44100 -c 2 -b 16 s44.wav synth 2 sine 440 sine 660 vol 0.5"
        " && sox -q -n -r 48000 -c 2 -b 16 s48.wav synth 2 sine 440 sine 880 vol 0.5"
        " && sox -q -n -r 44100 -c 2 -b 16 long.wav synth 40 sine 440 sine 660 vol 0.5"
        " && lame --quiet -b 64 -m m m32.wav mono32.mp3"
        " && lame --quiet -V 4 s44.wav vbr44.mp3"
        " && lame --quiet -b 128 s44.wav cbr44.mp3"
        " && lame --quiet -b 160 -t s48.wav notag48.mp3"
        " && lame --quiet -b 128 long.wav long.mp3"
        " && for f in mono32 vbr44 cbr44 notag48; do mpg123 -q --cpu generic -w $f.peer.wav $f.mp3; done"
        // Broken files: cut in a frame, garbage after a good start, a text, nothing.
        " && head -c 20011 cbr44.mp3 > truncated.mp3"
        " && sox -R -q -n -t raw -r 20000 -b 8 -c 1 -e unsigned-integer junk.raw synth 1 whitenoise"
        " && head -c 8000 cbr44.mp3 > garbage.mp3 && cat junk.raw >> garbage.mp3"
        " && printf 'This is a text file, not an MP3.' > text.mp3 && : > empty.mp3"
        " && rm -f *.wav.tmp junk.raw m32.wav s44.wav s48.wav long.wav";
    Made = RunUnix(make, 120000) == 0;
  }
  ~TMp3Fixtures() { RunUnix("rm -rf " + Unix); }
  std::string operator[](const std::string& Name) const { return WindowsPathOfUnix(Unix + "/" + Name); }
  bool Made = false;
};

const TMp3Fixtures& Mp3() {
  static TMp3Fixtures fixtures;
  return fixtures;
}

std::string ChunkBody(const std::string& File, const std::string& Id) {
  for (size_t pos = 12; pos + 8 <= File.size();) {
    uint32_t size;
    std::memcpy(&size, &File[pos + 4], 4);
    if (File.compare(pos, 4, Id) == 0) return File.substr(pos + 8, size);
    pos += 8 + size + (size & 1);
  }
  return "(none)";
}

HWND FileNameField(HWND Dialog) {
  HWND field = FindDialogItem(Dialog, 1152);
  return field ? field : FindDialogItem(Dialog, 1148);
}

// A step that types Name into the dialog's name field and presses OK, once the dialog
// has settled: while it starts up it may still fill the field itself.
TDialogScript::TStep Choose(std::function<HWND()> Dialog, std::string Name) {
  auto seen = std::make_shared<std::pair<HWND, DWORD>>(nullptr, 0);
  return [Dialog, Name, seen] {
    HWND window = Dialog();
    HWND field = window ? FileNameField(window) : nullptr;
    if (!field || !IsWindowVisible(window)) return false;
    if (seen->first != window) *seen = {window, GetTickCount()};
    if (GetTickCount() - seen->second < 300) return false;
    SetWindowTextA(field, Name.c_str());
    return PressButton(window, IDOK);
  };
}

void ShootWindow(HWND Window, const std::string& Name) {
  const char* folder = getenv("SONARWICK_TOOL_SHOTS");
  if (!folder || !Window) return;
  PumpFor(150);
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r{};
  GetWindowRect(Window, &r);
  TOwned<TBitmap> shot(NewObject<TBitmap>());
  shot->SetPixelFormat(pf24bit);
  shot->SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, shot->GetWidth(), shot->GetHeight(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  shot->SaveToFile(WindowsPathOfUnix(std::string(folder) + "/" + Name + ".bmp"));
}

class Mp3Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Mp3().Made) << "sox, lame or mpg123 did not make the fixtures";
    InitApplication();
    InitApp();
    Main.reset(NewObject<TFrmMain>(nullptr));
    Tool.reset(NewObject<TfConvert>(nullptr));
    fConvert = Tool.get();
    FPreviousBoxes = SetMessageBoxHandler([this](const std::string& Text, const std::string&, UINT) {
      Boxes.push_back(Text);
      return IDOK;
    });
    // What the window shows when the run starts and when the data end.
    TNotifyEvent start = Tool->Trigger->OnStart, stop = Tool->Trigger->OnStop;
    Tool->Trigger->OnStart = [this, start](TObject* S) {
      start(S);
      ButtonEnabledWhileRunning = IsWindowEnabled(Tool->btnConvert->GetHandle()) != FALSE;
    };
    Tool->Trigger->OnStop = [this, stop](TObject* S) {
      GaugeAtEnd = Tool->Gauge->GetProgress();
      stop(S);
    };
  }
  void TearDown() override {
    Tool.reset();
    fConvert = nullptr;
    SetMessageBoxHandler(FPreviousBoxes);
  }

  struct TRun {
    std::string Mp3, Target;
    // Steps once the target is chosen, such as answering the overwrite question.
    std::vector<TDialogScript::TStep> During = {};
    // A file that cannot be read ends the run at the load: no target is asked for.
    bool AsksTarget = true;
    std::vector<std::string> Boxes = {};
  };

  // Opens the window from its menu item and converts each run's MP3 into its target,
  // waiting for each conversion to end; AfterRun runs while the window is up.
  void RunTool(std::vector<TRun>& Runs, const std::function<void(size_t)>& AfterRun = {}) {
    auto* item = dynamic_cast<TMenuItem*>(Main->FindComponent("ConvertMp3toWav1"));
    ASSERT_NE(item, nullptr);
    int finished = 0;
    bool running = false;
    TNotifyEvent original = Tool->btnConvert->OnClick;
    Tool->btnConvert->OnClick = [&](TObject* Sender) {
      struct TCount {
        bool& Running;
        int& Finished;
        ~TCount() {
          Running = false;
          ++Finished;
        }
      } count{running, finished};
      running = true;
      original(Sender);
    };
    std::vector<TDialogScript::TStep> steps;
    for (size_t i = 0; i < Runs.size(); ++i) {
      steps.push_back([&] {
        if (!IsWindowVisible(Tool->GetHandle()) || running || Tool->Converting()) return false;
        Boxes.clear();
        PostMessageA(Tool->btnConvert->GetHandle(), BM_CLICK, 0, 0);
        return true;
      });
      steps.push_back(Choose([this] { return Main->OpenDialog1->GetHandle(); }, Runs[i].Mp3));
      if (Runs[i].AsksTarget) {
        steps.push_back(Choose([this] { return Main->recWavDlg->GetHandle(); }, Runs[i].Target));
        for (const auto& step : Runs[i].During) steps.push_back(step);
      }
      steps.push_back([&, i] {
        if (finished < int(i) + 1 || Tool->Converting()) return false;
        Runs[i].Boxes = Boxes;
        if (AfterRun) AfterRun(i);
        return true;
      });
    }
    steps.push_back([&] {
      PostMessageA(Tool->Button2->GetHandle(), BM_CLICK, 0, 0);
      return true;
    });
    TWatchdog watchdog(90000);
    watchdog.Start(0);
    TDialogScript script(steps);
    PostMessageA(Main->GetHandle(), WM_COMMAND, item->GetCommand(), 0);
    PumpUntil([&] { return script.Finished() && !IsWindowVisible(Tool->GetHandle()); }, 90000);
    Tool->btnConvert->OnClick = original;
    EXPECT_TRUE(script.Finished());
  }

  // A step that answers the system's question whether to replace an existing file.
  TDialogScript::TStep AnswerReplace() {
    return [this] {
      HWND box = FindOtherDialog(Main->recWavDlg->GetHandle());
      if (!box || !FindDialogItem(box, IDYES)) return false;
      return PressButton(box, IDYES);
    };
  }

  TOwned<TFrmMain> Main;
  TOwned<TfConvert> Tool;
  std::vector<std::string> Boxes;
  bool ButtonEnabledWhileRunning = true;
  int GaugeAtEnd = -1;

 private:
  TMessageBoxHandler FPreviousBoxes;
};

// ---- Against mpg123 -----------------------------------------------------------------------

TEST_F(Mp3Tool, TheWaveFileIsWhatMpg123WritesAndTheWindowShowsTheRun) {
  TFolder folder;
  const char* names[] = {"mono32", "vbr44", "cbr44", "notag48"};
  std::vector<TRun> runs;
  for (const char* n : names) runs.push_back({Mp3()[std::string(n) + ".mp3"], folder / (std::string(n) + ".wav")});
  // The last file once more: it starts again from its beginning.
  runs.push_back({Mp3()["notag48.mp3"], folder / "again.wav"});
  std::vector<bool> disabled;
  std::vector<int> gauges;
  RunTool(runs, [&](size_t i) {
    disabled.push_back(!ButtonEnabledWhileRunning);
    gauges.push_back(GaugeAtEnd);
    // After the run: the button is back, the gauge at 0, the labels name the files.
    EXPECT_TRUE(IsWindowEnabled(Tool->btnConvert->GetHandle()));
    EXPECT_EQ(Tool->Gauge->GetProgress(), 0);
    if (i < std::size(names)) {
      EXPECT_EQ(Tool->labSource->GetCaption(), std::string(names[i]) + ".mp3");
      EXPECT_EQ(Tool->labDec->GetCaption(), std::string(names[i]) + ".wav");
    }
    if (i == 1) ShootWindow(Tool->GetHandle(), "convert-after-run");
  });
  ASSERT_EQ(runs.size(), std::size(names) + 1);
  EXPECT_TRUE(ReadBytes(runs.back().Target) == ReadBytes(runs[std::size(names) - 1].Target));
  EXPECT_EQ(runs.back().Boxes, std::vector<std::string>{});
  runs.pop_back();
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(runs[i].Boxes, std::vector<std::string>{});
    EXPECT_TRUE(disabled[i]) << "the button is disabled while converting";
    EXPECT_EQ(gauges[i], 100);
    const std::string ours = ReadBytes(runs[i].Target), theirs = ReadBytes(Mp3()[std::string(names[i]) + ".peer.wav"]);
    EXPECT_EQ(ChunkBody(ours, "fmt ").substr(0, 16), ChunkBody(theirs, "fmt ").substr(0, 16));
    const std::string a = ChunkBody(ours, "data"), b = ChunkBody(theirs, "data");
    ASSERT_EQ(a.size(), b.size());
    // The audio file rises from silence over its first millisecond and falls to it over
    // its last (its de-click ramps); everything between is mpg123's sample for sample,
    // and the ramps only scale mpg123's samples down.
    const std::string fmt = ChunkBody(ours, "fmt ");
    const uint32_t rate = uint8_t(fmt[4]) | uint8_t(fmt[5]) << 8 | uint8_t(fmt[6]) << 16;
    const size_t frame = size_t(uint8_t(fmt[12])), ramp = (rate / 1000 + 2) * frame;
    ASSERT_GT(a.size(), 4 * ramp);
    EXPECT_TRUE(a.compare(ramp, a.size() - 2 * ramp, b, ramp, b.size() - 2 * ramp) == 0)
        << "the samples differ from mpg123's";
    int louder = 0;
    for (size_t k = 0; k + 1 < a.size(); k += 2) {
      if (k >= ramp && k < a.size() - ramp) continue;
      const int x = int16_t(uint8_t(a[k]) | uint8_t(a[k + 1]) << 8),
                y = int16_t(uint8_t(b[k]) | uint8_t(b[k + 1]) << 8);
      if (std::abs(x) > std::abs(y) + 1) ++louder;
    }
    EXPECT_EQ(louder, 0);
  }
  // Nothing but the targets is left in their folder.
  EXPECT_EQ(folder.Files().size(), runs.size() + 1);
}

// ---- Bad input ---------------------------------------------------------------------------

TEST_F(Mp3Tool, BrokenMp3FilesAndATargetNamingTheSourceLoseNothing) {
  TFolder folder;
  const std::string existing = folder / "existing.wav";
  const std::string keep = "keep this file";
  WriteBytes(existing, keep);
  const std::string source = folder / "self.mp3";
  WriteBytes(source, ReadBytes(Mp3()["cbr44.mp3"]));
  const std::string sourceBytes = ReadBytes(source);
  std::vector<TRun> runs = {
      {Mp3()["text.mp3"], "", {}, false},
      {Mp3()["empty.mp3"], "", {}, false},
      {Mp3()["truncated.mp3"], existing, {AnswerReplace()}},
      {Mp3()["garbage.mp3"], existing, {AnswerReplace()}},
      // The source chosen as its own target: refused before anything is written.
      {source, source, {AnswerReplace()}},
  };
  std::vector<std::string> results;
  RunTool(runs, [&](size_t) {
    results.push_back(ReadBytes(existing));
    WriteBytes(existing, keep);
  });
  ASSERT_EQ(results.size(), runs.size());
  for (size_t i : {0, 1}) {
    SCOPED_TRACE(runs[i].Mp3);
    ASSERT_EQ(runs[i].Boxes.size(), 1u);
    EXPECT_EQ(results[i], keep);
  }
  for (size_t i : {2, 3}) {
    SCOPED_TRACE(runs[i].Mp3);
    // A message and the old file, or a whole wave file.
    if (!runs[i].Boxes.empty()) {
      EXPECT_EQ(runs[i].Boxes.size(), 1u);
      EXPECT_EQ(results[i], keep);
    } else {
      EXPECT_EQ(results[i].substr(0, 4), "RIFF");
      EXPECT_NE(ChunkBody(results[i], "data"), "(none)");
    }
  }
  EXPECT_EQ(runs[4].Boxes,
            std::vector<std::string>{"The wave file cannot take the place of the Mp3 file it is made from!"});
  EXPECT_TRUE(ReadBytes(source) == sourceBytes);
  EXPECT_EQ(folder.Files().size(), 2u);
}

// ---- Failures ----------------------------------------------------------------------------

TEST_F(Mp3Tool, ADiskThatFillsLeavesTheExistingTargetAndNoTemporaryFile) {
  TFolder folder;
  const std::string existing = folder / "existing.wav";
  WriteBytes(existing, "keep");
  int room = 3;
  Tool->WaveFile->DiskSpaceCheck = [&room](const std::string&, int32_t) { return room-- > 0; };
  // Forty seconds: several buffers.
  std::vector<TRun> runs = {{Mp3()["long.mp3"], existing, {AnswerReplace()}}};
  RunTool(runs);
  ASSERT_EQ(runs[0].Boxes.size(), 1u);
  EXPECT_NE(runs[0].Boxes[0].find("Unable to write wave file"), std::string::npos) << runs[0].Boxes[0];
  EXPECT_EQ(ReadBytes(existing), "keep");
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"existing.wav"});
  EXPECT_TRUE(IsWindowEnabled(Tool->btnConvert->GetHandle()));
}

TEST_F(Mp3Tool, ClosingTheMainWindowDuringAConversionEndsItWithoutAFile) {
  TFolder folder;
  const std::string target = folder / "long.wav";
  bool wasConverting = false;
  // A slow pump, so that the conversion is surely running when the main window closes.
  Tool->Trigger->SetInterval(50);
  std::vector<TRun> runs = {{Mp3()["long.mp3"], target, {[&] {
                               // Once some of the sound is written, the main window closes.
                               if (!Tool->Converting() || Tool->Gauge->GetProgress() == 0) return false;
                               wasConverting = true;
                               PostMessageA(Main->GetHandle(), WM_CLOSE, 0, 0);
                               return true;
                             }}}};
  RunTool(runs);
  EXPECT_TRUE(wasConverting);
  EXPECT_FALSE(Tool->Converting());
  EXPECT_TRUE(Tool->Trigger->GetState() & tsClosed);
  EXPECT_EQ(runs[0].Boxes, std::vector<std::string>{});
  EXPECT_EQ(folder.Files(), std::vector<std::string>{});
}

}  // namespace
