// The split and swap windows, opened from the main menu and driven through their buttons
// and the open dialog: their files against sox, the inputs they refuse, their labels,
// and failures that must leave the source and existing targets as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/uCon.h"
#include "app/uMain.h"
#include "app/uSplit.h"
#include "app/uSwap.h"
#include "classlib/Application.h"
#include "classlib/Dialogs.h"
#include "classlib/Graphics.h"
#include "classlib/Menus.h"
#include "classlib/Screen.h"
#include "classlib/StdCtrls.h"
#include "engine/ZelWave.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Pump.h"
#include "tests/support/UnixProcess.h"
#include "tests/support/Watchdog.h"
#include "tests/support/WaveFiles.h"

namespace {

using namespace testsupport;

// ---- Wave images ------------------------------------------------------------------------

// Frames of 16-bit stereo noise with left and right unlike, then Extra stray bytes.
std::string StereoSamples(int Frames, int Seed, int Extra = 0) {
  // The sequence of std::mt19937 is fixed by the C++ standard, so the same seed gives the same
  // samples again and a failure can be repeated.
  std::mt19937 random{uint32_t(Seed)};
  std::string data;
  for (int i = 0; i < Frames; ++i) data += Le16(uint16_t(random())) + Le16(uint16_t(random() ^ 0x5A5A));
  // The stray bytes count up as 0x11, 0x22, 0x33, so with Extra = 3 the data ends in three bytes
  // that make no whole frame.
  for (int i = 0; i < Extra; ++i) data += char(0x11 * (i + 1));
  return data;
}

// The seed is Rate + Frames, for example 8000 + 4096 = 12096, so equal arguments give an equal
// image. The optional Info chunk goes between "fmt " and "data", so a reader that expects the data
// right after the format fails on it.
std::string Stereo16(uint32_t Rate, int Frames, int Extra = 0, bool WithInfo = false) {
  return Riff(PcmFmt(16, 2, Rate) + (WithInfo ? Info({{"INAM", "tone"}, {"ICMT", "made here"}}) : "") +
              Chunk("data", StereoSamples(Frames, int(Rate) + Frames, Extra)));
}

// The body of a top-level chunk, or "(none)".
std::string ChunkBody(const std::string& File, const std::string& Id) {
  // The walk starts at 12, past "RIFF", the size and "WAVE", and goes on while a whole 8-byte
  // chunk header still fits.
  for (size_t pos = 12; pos + 8 <= File.size();) {
    uint32_t size;
    std::memcpy(&size, &File[pos + 4], 4);
    // A size that runs past the end of the file gives just the bytes that are there, as substr
    // cuts the length.
    if (File.compare(pos, 4, Id) == 0) return File.substr(pos + 8, size);
    // Chunks are padded to an even length without the pad byte being counted in the size: a body
    // of 5 bytes moves pos on by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  // This differs from the empty string that a present chunk of size 0 gives, so a missing data
  // chunk can be told from an empty one.
  return "(none)";
}

// The format fields that a plain PCM "fmt " chunk holds.
std::string PcmFields(const std::string& File) { return ChunkBody(File, "fmt ").substr(0, 16); }

// One channel's samples of 16-bit stereo data (0 left, 1 right), whole frames only.
std::string Channel(const std::string& Data, int Which) {
  std::string out;
  // A frame is 4 bytes and the right sample starts at offset 2. With 10 bytes the loop takes the
  // frames at 0 and 4 and drops the last two bytes.
  for (size_t i = 0; i + 4 <= Data.size(); i += 4) out += Data.substr(i + 2 * size_t(Which), 2);
  return out;
}

std::string Swapped(const std::string& Data) {
  std::string out;
  // The bytes of a frame a b c d become c d a b: the samples change places but keep their own byte
  // order. A part frame at the end is dropped.
  for (size_t i = 0; i + 4 <= Data.size(); i += 4) out += Data.substr(i + 2, 2) + Data.substr(i, 2);
  return out;
}

// ---- The windows --------------------------------------------------------------------------

HWND FileNameField(HWND Dialog) {
  // The file name field is looked for under two ids. Null means neither control is there, which
  // RunTool takes as a dialog that is not ready yet.
  HWND field = FindDialogItem(Dialog, 1152);
  return field ? field : FindDialogItem(Dialog, 1148);
}

// Writes the window as the screen shows it into the folder SONARWICK_TOOL_SHOTS names
// (a Unix path); nothing without it.
void ShootWindow(HWND Window, const std::string& Name) {
  const char* folder = getenv("SONARWICK_TOOL_SHOTS");
  if (!folder || !Window) return;
  // The picture is copied from the screen, not from the window, so pending messages are handled
  // first and the window and its children are then painted at once.
  PumpFor(150);
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r{};
  GetWindowRect(Window, &r);
  TOwned<TBitmap> shot(NewObject<TBitmap>());
  shot->SetPixelFormat(pf24bit);
  shot->SetSize(r.right - r.left, r.bottom - r.top);
  // The DC of the whole screen uses the same coordinates as GetWindowRect, so r.left and r.top are
  // the source position as they stand. Whatever covers the window gets into the picture.
  HDC screen = GetDC(nullptr);
  BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, shot->GetWidth(), shot->GetHeight(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  shot->SaveToFile(WindowsPathOfUnix(std::string(folder) + "/" + Name + ".bmp"));
}

// The main window and the two tool windows, made as the program makes them; boxes are
// captured.
class WaveTools : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    InitApp();
    Main.reset(NewObject<TFrmMain>(nullptr));
    Split.reset(NewObject<TfSplit>(nullptr));
    Swap.reset(NewObject<TfSwap>(nullptr));
    // These globals only borrow the forms. The fixture owns them through Split and Swap, and
    // TearDown clears the globals before the forms go.
    fSplit = Split.get();
    fSwap = Swap.get();
    // Answering IDOK at once lets a run with a message go on without a real box. The handler
    // refers to this fixture, so it must be taken off before the fixture is destroyed.
    FPreviousBoxes = SetMessageBoxHandler([this](const std::string& Text, const std::string&, UINT) {
      Boxes.push_back(Text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(FPreviousBoxes);
    fSplit = nullptr;
    fSwap = nullptr;
  }

  // The pointers are borrowed from the fixture's forms, so a TTool is cheap to copy and good only
  // within the test that made it.
  struct TTool {
    const char* MenuItem;
    TForm* Form;
    TButton *Run, *Done;
  };
  TTool SplitTool() { return {"SplitStereo1", Split.get(), Split->Button1, Split->Button2}; }
  TTool SwapTool() { return {"Swapchannel1", Swap.get(), Swap->Button1, Swap->Button2}; }

  // Opens the tool from its menu item and runs it once per file, choosing the file in
  // the open dialog; gives the boxes of each run. DuringRun is a step of the script
  // once the file is chosen; AfterRun runs while the window is still up.
  std::vector<std::vector<std::string>> RunTool(const TTool& Tool, const std::vector<std::string>& Files,
                                                const std::function<void(size_t)>& AfterRun = {},
                                                const TDialogScript::TStep& DuringRun = {}) {
    // The cast gives null both for a missing component and for one that is no menu item. A fatal
    // gtest assertion cannot be used in a function that returns a value, hence the check and the
    // early return.
    auto* item = dynamic_cast<TMenuItem*>(Main->FindComponent(Tool.MenuItem));
    EXPECT_NE(item, nullptr);
    if (!item) return {};
    std::vector<std::vector<std::string>> result;
    int finished = 0;
    bool running = false;
    // The button's own handler, counted, so that the script knows when a run is over.
    TNotifyEvent original = Tool.Run->OnClick;
    Tool.Run->OnClick = [&](TObject* Sender) {
      // The count is made in a destructor so that a handler that ends with an exception counts as
      // finished too. Otherwise the script would wait for it until the time limit.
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
    for (size_t i = 0; i < Files.size(); ++i) {
      // A step gives false while its moment has not come. This one waits until the tool's window
      // is up and no earlier run is still inside the handler.
      steps.push_back([&, Tool] {
        if (!Tool.Form->HandleAllocated() || !IsWindowVisible(Tool.Form->GetHandle()) || running) return false;
        Boxes.clear();
        // The click is posted, not sent: a sent click would hold this step until the handler
        // returned, and the handler waits in the open dialog that the next step has to fill in.
        PostMessageA(Tool.Run->GetHandle(), BM_CLICK, 0, 0);
        return true;
      });
      // The file name is copied into the step, since the loop variable is gone by the time the
      // script runs.
      steps.push_back([&, Tool, file = Files[i]] {
        // The dialog of the split window is the one looked at for both tools, also when the swap
        // window runs.
        TOpenDialog* dialog = Split->OpenDialog1;
        HWND window = dialog->GetHandle();
        HWND field = window ? FileNameField(window) : nullptr;
        if (!field || !IsWindowVisible(window)) return false;
        SetWindowTextA(field, file.c_str());
        return PressButton(window, IDOK);
      });
      if (DuringRun) steps.push_back(DuringRun);
      // For file i the step waits until i + 1 handlers have returned, so Boxes is complete. The
      // next click comes after AfterRun, so the labels still show this file.
      steps.push_back([&, i] {
        if (finished < int(i) + 1) return false;
        result.push_back(Boxes);
        if (AfterRun) AfterRun(i);
        return true;
      });
    }
    steps.push_back([&, Tool] {
      PostMessageA(Tool.Done->GetHandle(), BM_CLICK, 0, 0);
      return true;
    });
    TWatchdog watchdog(60000);
    watchdog.Start(0);
    // The steps refer to the locals above. The script is declared after them and so is destroyed
    // before them.
    TDialogScript script(steps);
    // The menu command is posted so that control gets to the pump below, which ends when the
    // script is through and the tool's window is hidden again.
    PostMessageA(Main->GetHandle(), WM_COMMAND, item->GetCommand(), 0);
    PumpUntil([&] { return script.Finished() && !IsWindowVisible(Tool.Form->GetHandle()); }, 60000);
    // The counting handler refers to locals of this call, while the form lives on and may be run
    // again in the same test.
    Tool.Run->OnClick = original;
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(result.size(), Files.size());
    return result;
  }

  // Members are destroyed in reverse order, so the two tool windows go before the main window.
  TOwned<TFrmMain> Main;
  TOwned<TfSplit> Split;
  TOwned<TfSwap> Swap;
  std::vector<std::string> Boxes;

 private:
  TMessageBoxHandler FPreviousBoxes;
};

const std::vector<std::string> kNoBox;
const std::vector<std::string> kRefused = {"This is not a valid input file!"};

// ---- Against sox ----------------------------------------------------------------------------

TEST_F(WaveTools, SplitAndSwapWriteWhatSoxWrites) {
  // Rates, lengths across and beside the 16384-byte chunks, an odd data chunk and a
  // stray half frame, optional chunks before the data.
  struct Case {
    // With 4 bytes a frame, 4096 frames fill one chunk exactly, 10001 frames and 2 stray bytes
    // give 40006, 8193 frames go 4 bytes past two chunks before the stray byte, and the last case
    // holds 7 bytes with one whole frame.
    uint32_t Rate;
    int Frames, Extra;
    bool Info;
  } cases[] = {{8000, 4096, 0, false}, {44100, 10001, 2, true}, {48000, 8193, 1, true}, {44100, 1, 3, false}};
  std::vector<TUnixFile> sources;
  sources.reserve(std::size(cases));  // a file goes with the object that named it
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    sources.emplace_back("tools" + std::to_string(i) + ".wav");
    WriteBytes(sources.back().Windows, Stereo16(c.Rate, c.Frames, c.Extra, c.Info));
    names.push_back(sources.back().Windows);
  }
  std::vector<std::string> made;
  for (const std::string& name : names)
    for (const char* suffix : {"_L", "_R", "_Swap"}) made.push_back(DerivedFileName(name, suffix));
  // The guard stands before the runs, so the targets are deleted even when a failed ASSERT leaves
  // the test early.
  struct TCleanup {
    std::vector<std::string>& Files;
    ~TCleanup() {
      for (const std::string& f : Files) DeleteFileA(f.c_str());
    }
  } cleanup{made};

  // An empty result would make this loop check nothing, but RunTool itself has then reported the
  // failure.
  for (const auto& boxes : RunTool(SplitTool(), names)) EXPECT_EQ(boxes, kNoBox);
  for (const auto& boxes : RunTool(SwapTool(), names)) EXPECT_EQ(boxes, kNoBox);

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const TUnixFile& source = sources[i];
    TUnixFile left("sox-l" + std::to_string(i) + ".wav"), right("sox-r" + std::to_string(i) + ".wav"),
        swapped("sox-s" + std::to_string(i) + ".wav");
    // The option -D turns dithering off, so sox copies the samples unchanged. "remix 1" and "remix
    // 2" pick one channel, and "remix 2 1" gives both in reverse order.
    ASSERT_EQ(RunUnix("sox -D " + source.Unix + " " + left.Unix + " remix 1"), 0);
    ASSERT_EQ(RunUnix("sox -D " + source.Unix + " " + right.Unix + " remix 2"), 0);
    ASSERT_EQ(RunUnix("sox -D " + source.Unix + " " + swapped.Unix + " remix 2 1"), 0);
    const std::string ours[] = {ReadBytes(DerivedFileName(source.Windows, "_L")),
                                ReadBytes(DerivedFileName(source.Windows, "_R")),
                                ReadBytes(DerivedFileName(source.Windows, "_Swap"))};
    const std::string theirs[] = {ReadBytes(left.Windows), ReadBytes(right.Windows), ReadBytes(swapped.Windows)};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(PcmFields(ours[k]), PcmFields(theirs[k]));
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing the sample data into the log.
      EXPECT_TRUE(ChunkBody(ours[k], "data") == ChunkBody(theirs[k], "data"));
    }
    // And what they hold, from the source itself: whole frames only.
    const std::string data = ChunkBody(ReadBytes(source.Windows), "data");
    EXPECT_TRUE(ChunkBody(ours[0], "data") == Channel(data, 0));
    EXPECT_TRUE(ChunkBody(ours[1], "data") == Channel(data, 1));
    EXPECT_TRUE(ChunkBody(ours[2], "data") == Swapped(data));
    // In the second case the source holds 40006 data bytes and the target must hold 10001 * 4 =
    // 40004.
    EXPECT_EQ(ChunkBody(ours[2], "data").size(), size_t(cases[i].Frames) * 4);
  }
}

// ---- What they take --------------------------------------------------------------------------

TEST_F(WaveTools, OnlySixteenBitStereoPcmIsSplitOrSwappedAndARefusalWritesNothing) {
  const std::string adpcmFmt = Chunk("fmt ", FmtBody(0x11, 2, 8000, 8110, 1024, 4) + Le16(2) + Le16(1017));
  // The plain PCM images that are refused hold whole frames (200, 200 and 100), so it is the
  // format that decides and not a stray length. An empty data chunk is no reason to refuse.
  struct Case {
    const char* Name;
    std::string Image;
    bool Taken;
  } cases[] = {
      {"stereo16", Stereo16(22050, 100), true},
      {"empty", Riff(PcmFmt(16, 2, 22050) + Chunk("data", "")), true},
      {"stereo8", Riff(PcmFmt(8, 2, 22050) + Chunk("data", std::string(400, 'x'))), false},
      {"mono16", Riff(PcmFmt(16, 1, 22050) + Chunk("data", std::string(400, 'x'))), false},
      {"stereo24", Riff(PcmFmt(24, 2, 22050) + Chunk("data", std::string(600, 'x'))), false},
      {"adpcm", Riff(adpcmFmt + Chunk("fact", Le32(1017)) + Chunk("data", std::string(1024, 'x'))), false},
  };
  for (const TTool& tool : {SplitTool(), SwapTool()}) {
    SCOPED_TRACE(tool.MenuItem);
    // A folder for each tool keeps the targets of the first out of the file count of the second.
    TFolder folder;
    std::vector<std::string> names;
    for (const Case& c : cases) {
      names.push_back(folder / (std::string(c.Name) + ".wav"));
      WriteBytes(names.back(), c.Image);
    }
    const auto boxes = RunTool(tool, names);
    ASSERT_EQ(boxes.size(), std::size(cases));
    // This picks the suffixes and the expected file count. The two accepted images add two targets
    // each for split, 6 + 4 = 10 files, and one each for swap, 6 + 2 = 8.
    const bool split = tool.Form == Split.get();
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.Name);
      EXPECT_EQ(boxes[i], c.Taken ? kNoBox : kRefused);
      const std::vector<std::string> suffixes =
          split ? std::vector<std::string>{"_L", "_R"} : std::vector<std::string>{"_Swap"};
      for (const std::string& suffix : suffixes) {
        const std::string target = DerivedFileName(names[i], suffix);
        // A target must exist exactly when its image was taken, so a refusal that leaves an empty
        // file behind fails here.
        EXPECT_EQ(GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES, c.Taken) << target;
      }
    }
    // Nothing else: no temporary file stays behind.
    EXPECT_EQ(folder.Files().size(), std::size(cases) + 2 * (split ? 2 : 1));
    EXPECT_EQ(Screen->GetCursor(), crDefault);
  }
}

TEST_F(WaveTools, LabelsShowTheNamesAndTheDataSizesInKb) {
  TFolder folder;
  const std::string source = folder / "voice.wav";
  WriteBytes(source, Stereo16(44100, 10000));  // 40000 bytes: 39 kb, each channel 19 kb
  RunTool(SplitTool(), {source}, [&](size_t) {
    // Sizes are in units of 1024 bytes, rounded down: 40000 / 1024 is 39.06 and 20000 / 1024 is
    // 19.53, shown as 39 and 19.
    EXPECT_EQ(Split->labSource->GetCaption(), "voice.wav  39 kb");
    EXPECT_EQ(Split->labdest->GetCaption(), "voice_L.wav  19 kb");
    EXPECT_EQ(Split->Label2->GetCaption(), "voice_R.wav  19 kb");
    ShootWindow(Split->GetHandle(), "split-after-run");
  });
  RunTool(SwapTool(), {source}, [&](size_t) {
    EXPECT_EQ(Swap->labSource->GetCaption(), "voice.wav  39 kb");
    EXPECT_EQ(Swap->labdest->GetCaption(), "voice_Swap.wav  39 kb");
    ShootWindow(Swap->GetHandle(), "swap-after-run");
  });
  // The wave object still knows its full path after the run, although the label shows the bare
  // name. SameText ignores case, as Windows file names do.
  EXPECT_TRUE(SameText(Split->LeftFile->GetWave()->GetFileName(), folder / "voice_L.wav"));
}

// The refusal is the system's real box, with the stop icon's text and an OK button.
TEST_F(WaveTools, TheRefusalIsAnErrorBox) {
  TFolder folder;
  const std::string source = folder / "mono.wav";
  WriteBytes(source, Riff(PcmFmt(16, 1, 8000) + Chunk("data", std::string(64, 'x'))));
  // An empty handler takes the fixture's capture off, so a real box opens. TearDown still puts
  // back the handler from before the test.
  SetMessageBoxHandler({});
  std::string text;
  // The step after the file choice has to close the box. Until then the button's handler does not
  // return and the run never counts as finished.
  RunTool(SplitTool(), {source}, {}, [&] {
    HWND box = FindOtherDialog(nullptr);
    HWND message = box ? FindDialogItem(box, 0xFFFF) : nullptr;
    if (!message) return false;
    char buffer[256] = {};
    GetWindowTextA(message, buffer, sizeof buffer);
    text = buffer;
    ShootWindow(box, "refusal-box");
    return PressButton(box, IDOK);
  });
  EXPECT_EQ(text, "This is not a valid input file!");
}

// ---- Failures -------------------------------------------------------------------------------

TEST_F(WaveTools, AFailureLeavesTheSourceAndExistingTargetsAsTheyWere) {
  TFolder folder;
  const std::string source = folder / "long.wav";
  const std::string image = Stereo16(44100, 20000);  // five chunks
  WriteBytes(source, image);
  // The short text "keep" is no wave file, so even a partly written target would show.
  for (const char* suffix : {"_L", "_R", "_Swap"}) WriteBytes(DerivedFileName(source, suffix), "keep");
  const auto before = folder.Files();
  auto expectUntouched = [&] {
    EXPECT_TRUE(ReadBytes(source) == image);
    for (const char* suffix : {"_L", "_R", "_Swap"}) EXPECT_EQ(ReadBytes(DerivedFileName(source, suffix)), "keep");
    EXPECT_EQ(folder.Files(), before);
    EXPECT_EQ(Screen->GetCursor(), crDefault);
  };

  // The disk fills after a few writes.
  int room = 3;
  // The answer is yes three times, while room goes from 3 to 0, and no from then on. Both forms
  // hold copies of this function that share the one counter by reference.
  auto fullDisk = [&room](const std::string&, int32_t) { return room-- > 0; };
  Split->DiskSpaceCheck = fullDisk;
  Swap->DiskSpaceCheck = fullDisk;
  for (const TTool& tool : {SplitTool(), SwapTool()}) {
    SCOPED_TRACE(tool.MenuItem);
    // The run before has used the counter up, so it is set again for each tool.
    room = 3;
    const auto boxes = RunTool(tool, {source});
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(boxes[0].size(), 1u);
    EXPECT_NE(boxes[0][0].find("Unable to write wave file"), std::string::npos) << boxes[0][0];
    expectUntouched();
  }
  // A wave left open after the failure would keep its file in use.
  for (TZelWaveFile* wave : {Split->SrcFile, Split->LeftFile, Split->RightFile, Swap->SrcFile, Swap->DstFile})
    EXPECT_FALSE(wave->GetWave()->IsOpened());

  // The right target cannot be replaced (a folder has its name): the left one, already
  // in place, goes back to what it was.
  Split->DiskSpaceCheck = [](const std::string&, int32_t) { return true; };
  // The file has to go first, because a folder cannot be created under a name that is taken.
  DeleteFileA(DerivedFileName(source, "_R").c_str());
  ASSERT_TRUE(CreateDirectoryA(DerivedFileName(source, "_R").c_str(), nullptr));
  const auto boxes = RunTool(SplitTool(), {source});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].size(), 1u);
  EXPECT_EQ(ReadBytes(DerivedFileName(source, "_L")), "keep");
  // There were four files, the source and three targets. With the right target now a folder three
  // are left, and a forgotten temporary file would show as one more.
  EXPECT_EQ(folder.Files().size(), before.size() - 1);
  EXPECT_EQ(GetFileAttributesA(DerivedFileName(source, "_R").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            DWORD(FILE_ATTRIBUTE_DIRECTORY));
  RemoveDirectoryA(DerivedFileName(source, "_R").c_str());
}

TEST_F(WaveTools, BrokenWaveFilesGiveAMessageAndLoseNothing) {
  TFolder folder;
  // The fixed seed gives the same 24 damaged images again, so the file number in a failure message
  // leads back to the same bytes.
  std::mt19937 random(37);
  const std::string seed = Stereo16(11025, 300, 0, true);
  std::vector<std::string> images = {"", "This is a text file, not a wave.\r\n"};
  for (int i = 0; i < 24; ++i) images.push_back(MutateWave(seed, random));
  std::vector<std::string> names;
  for (size_t i = 0; i < images.size(); ++i) {
    names.push_back(folder / ("m" + std::to_string(i) + ".wav"));
    WriteBytes(names.back(), images[i]);
    for (const char* suffix : {"_L", "_R", "_Swap"}) WriteBytes(DerivedFileName(names.back(), suffix), "keep");
  }
  for (const TTool& tool : {SplitTool(), SwapTool()}) {
    SCOPED_TRACE(tool.MenuItem);
    const bool split = tool.Form == Split.get();
    const auto boxes = RunTool(tool, names);
    ASSERT_EQ(boxes.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE("file " + std::to_string(i));
      // The source must stay unchanged whether the run was refused or went through.
      EXPECT_TRUE(ReadBytes(names[i]) == images[i]);
      // A run either ends with one box and the old targets, or writes whole wave files.
      for (const char* suffix : split ? std::vector<const char*>{"_L", "_R"} : std::vector<const char*>{"_Swap"}) {
        const std::string target = ReadBytes(DerivedFileName(names[i], suffix));
        // Some damaged images may still be readable, so the boxes of the run decide which outcome
        // is checked. Boxes and changed targets together are a failure.
        if (!boxes[i].empty()) {
          EXPECT_EQ(boxes[i].size(), 1u);
          EXPECT_EQ(target, "keep");
        } else {
          EXPECT_EQ(target.substr(0, 4), "RIFF");
          EXPECT_NE(ChunkBody(target, "data"), "(none)");
        }
      }
    }
  }
  // Each of the 26 images has its source and three targets, 104 files, whether the targets were
  // replaced or kept.
  EXPECT_EQ(folder.Files().size(), names.size() * 4);
}

}  // namespace
