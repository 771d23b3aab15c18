// The frozen-spectrum slots, the background spectrum and the bar colours, driven through
// the main window with real messages: menu commands, function keys, clicks, and the
// save and load dialogs answered from a timer.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "classlib/IniFiles.h"
#include "classlib/SysUtils.h"
#include "controls/ZelButton.h"
#include "controls/ZelClrBtn.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelLEDS.h"
#include "displays/ZelLevel.h"
#include "displays/ZelSpectr.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWavOut.h"
#include "skin/SkinMessages.h"
#include "tests/app/MainWindowDriver.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WaveFiles.h"

namespace {

using maintest::Click;
using maintest::ClickRadio;
using maintest::Command;
using maintest::TBoxAnswerer;
using maintest::TMainWindows;
using maintest::TScript;
using maintest::Until;
using testsupport::FindDialogItem;
using testsupport::FindOtherDialog;
using testsupport::PressButton;
using testsupport::TDialogScript;
using Step = TScript::TStep;
constexpr auto After = &TScript::After;
constexpr auto Wait = &TScript::Wait;

void WriteText(const std::string& File, const std::string& Text) {
  HANDLE h = CreateFileA(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << File;
  DWORD n = 0;
  WriteFile(h, Text.data(), DWORD(Text.size()), &n, nullptr);
  CloseHandle(h);
}

std::string ReadText(const std::string& File) {
  std::string text;
  HANDLE h = CreateFileA(File.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n) text.append(buf, n);
  CloseHandle(h);
  return text;
}

// The main spectrum's 1024 bins: loud from First to Last, silent elsewhere.
constexpr int kLoud = 1 << 24;
std::string ValueText(int First, int Last) {
  std::string text;
  for (int bin = 0; bin < 1024; ++bin) text += std::to_string(bin >= First && bin <= Last ? kLoud : 0) + "\r\n";
  return text;
}
// Two bands far apart on the frequency axis, and a quiet stretch between them.
constexpr int kA1 = 30, kA2 = 120, kB1 = 400, kB2 = 600, kQuiet1 = 200, kQuiet2 = 280;

// The value-file folder below the program's folder, made for the test when it is not
// there and removed afterwards with what the test left in it.
struct TPeakFolder {
  TPeakFolder() : path(TFrmMain::PeakDataFolder()), made(!DirectoryExists(path)) {
    if (made) CreateDirectoryA(path.c_str(), nullptr);
  }
  ~TPeakFolder() {
    for (const std::string& f : created) {
      SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(f.c_str());
    }
    DeleteFileA(TFrmMain::WorkingValueFile().c_str());
    if (made) RemoveDirectoryA(path.c_str());
  }
  std::string operator/(const std::string& Name) {
    created.push_back(path + "\\" + Name);
    return created.back();
  }
  std::string path;
  bool made;
  std::vector<std::string> created;
};

// Types Name into the file dialog that Dialog shows and presses OK; a question about
// replacing a file is answered with Answer. True once the dialog has its name.
std::vector<TDialogScript::TStep> ChooseSteps(TOpenDialog* Dialog, const std::string& Name, int Answer = 0,
                                              std::string* Question = nullptr) {
  std::vector<TDialogScript::TStep> steps{[=] {
    HWND window = Dialog->GetHandle();
    if (!window || !IsWindowVisible(window)) return false;
    HWND edit = FindDialogItem(window, 1152);
    if (!edit) edit = FindDialogItem(window, 1148);
    if (!edit) return false;
    SetWindowTextA(edit, Name.c_str());
    return PressButton(window, IDOK);
  }};
  if (Answer)
    steps.push_back([=] {
      HWND box = FindOtherDialog(Dialog->GetHandle());
      if (!box) return false;
      if (Question) {
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        *Question = text;
      }
      return PressButton(box, Answer);
    });
  return steps;
}

// A function key as the keyboard sends it, through the program's loop.
void PostKey(TFrmMain* Main, WORD Key) {
  PostMessageA(Main->GetHandle(), Key == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN, Key, 1);
}

// The main window shown, with the program's loop offering keys to the forms.
struct TSlotWindows {
  TSlotWindows() {
    previousFilter = Application->FormsMessageFilter;
    Application->FormsMessageFilter = [](MSG& Msg) { return IsKeyMsg(Msg); };
    // Whatever place an earlier window left in the registry.
    m->SetBounds(0, 0, 1000, 740);
    w.Show();
    SetForegroundWindow(m->GetHandle());
  }
  ~TSlotWindows() {
    StopAll();
    Application->FormsMessageFilter = previousFilter;
  }
  void StopAll() {
    m->ZelWaveOut1->Close();
    m->CloseInput();
  }
  TMainWindows w;
  TFrmMain* m = w.main.get();
  std::function<bool(MSG&)> previousFilter;
};

// Pixels of a rectangle of a window's client area as the screen shows it.
struct TScreenPixels {
  TScreenPixels(HWND Window, const TRect& R) : left(R.left), top(R.top), width(R.right - R.left), height(R.bottom - R.top) {
    HDC dc = GetDC(Window);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, section);
    BitBlt(mem, 0, 0, width, height, dc, left, top, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    pixels.assign(p, p + size_t(width) * size_t(height));
    SelectObject(mem, old);
    DeleteObject(section);
    DeleteDC(mem);
    ReleaseDC(Window, dc);
  }
  // In the window's client coordinates.
  COLORREF At(int X, int Y) const {
    const uint32_t v = pixels[size_t(Y - top) * size_t(width) + size_t(X - left)];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  int left, top, width, height;
  std::vector<uint32_t> pixels;
};

// Pixels of a bitmap.
struct TBitmapPixels {
  explicit TBitmapPixels(TBitmap* B) : width(B->GetWidth()), height(B->GetHeight()) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    pixels.resize(size_t(width) * size_t(height));
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, B->GetHandle(), 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
  }
  COLORREF At(int X, int Y) const {
    const uint32_t v = pixels[size_t(Y) * size_t(width) + size_t(X)];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  int width, height;
  std::vector<uint32_t> pixels;
};

bool NearColor(COLORREF C, COLORREF Want) {
  return std::abs(GetRValue(C) - GetRValue(Want)) < 48 && std::abs(GetGValue(C) - GetGValue(Want)) < 48 &&
         std::abs(GetBValue(C) - GetBValue(Want)) < 48;
}
constexpr COLORREF kAqua = RGB(0, 255, 255);

// The middle column (spectrum coordinates) of each bar of the spectrum showing bins
// First .. Last; a bar is the run of columns from one with a start bin to the next, and
// shows the bins from its start to its end (when it has more than one).
std::vector<int> ColumnsOf(TZelSpectrum* S, int First, int Last) {
  std::vector<int> xs;
  const int cols = S->GetColumns();
  for (int col = 0; col < cols; ++col) {
    const int start = S->ColumnStart(col);
    if (start < 0 || start > Last || std::max(start, S->ColumnEnd(col)) < First) continue;
    int end = col + 1;
    while (end < cols && S->ColumnStart(end) < 0) ++end;
    xs.push_back(S->GetDrawRect().left + (col + end - 1) / 2);
  }
  return xs;
}

// How many of the columns Xs have pixels that Lit accepts in the rows Top .. Bottom - 1
// (spectrum coordinates).
template <class Pixels, class Lit>
int LitColumns(const Pixels& P, int Dx, int Dy, const std::vector<int>& Xs, int Top, int Bottom, Lit IsLit) {
  int lit = 0;
  for (int x : Xs) {
    int n = 0;
    for (int y = Top; y < Bottom; ++y) n += IsLit(P.At(Dx + x, Dy + y));
    lit += n > 0;
  }
  return lit;
}
bool IsAqua(COLORREF C) { return NearColor(C, kAqua); }
// A line of the background: neither its black ground nor its grey grid.
bool IsLine(COLORREF C) { return C != RGB(0, 0, 0) && !NearColor(C, RGB(128, 128, 128)); }

// The main spectrum's bars as the screen shows them: how many of the columns of bins
// First .. Last are lit in the lowest quarter of the drawing area.
int LitOnScreen(TFrmMain* Main, int First, int Last) {
  TZelSpectrum* s = Main->ZelSpectrum1;
  const TRect area = s->GetDrawRect();
  TScreenPixels screen(Main->GetHandle(), TRect{s->GetLeft(), s->GetTop(), s->GetLeft() + s->GetWidth(),
                                                 s->GetTop() + s->GetHeight()});
  const int quarter = (area.bottom - area.top) / 4;
  return LitColumns(screen, s->GetLeft(), s->GetTop(), ColumnsOf(s, First, Last), area.bottom - quarter,
                    area.bottom - 1, IsAqua);
}

// The background picture (it lies under the drawing area) and its lines: how many of the main spectrum's columns of bins
// First .. Last carry the line in the upper half of the drawing area.
int LitInBackground(TFrmMain* Main, int First, int Last) {
  TZelSpectrum* s = Main->ZelSpectrum1;
  TBitmapPixels back(s->GetBackGroundDIB());
  const TRect area = s->GetDrawRect();
  return LitColumns(back, -area.left, -area.top, ColumnsOf(s, First, Last), area.top, (area.top + area.bottom) / 2,
                    IsLine);
}

std::string SlotLabel(int Slot) { return FrmSavBin->SlotLabels[Slot]->GetCaption(); }

// ---- Storing --------------------------------------------------------------------------

TEST(SpectrumSlots, StoreMovesTheSpectrumsValuesToTheChosenFileOrSaysWhyNot) {
  TSlotWindows sw;
  TFrmMain* m = sw.m;
  sw.StopAll();
  TPeakFolder peak;
  testsupport::TFolder elsewhere;
  for (int k = 0; k < 1024; ++k) m->ZelSpectrum1->Values()[k] = k * 3;
  const std::string stored = [] {
    std::string t;
    for (int k = 0; k < 1024; ++k) t += std::to_string(k * 3) + "\r\n";
    return t;
  }();
  const std::string oldSlot = "C:\\older.sav";
  struct Case {
    const char* Name;
    std::string Target;
    const char* Before;  // the target's content beforehand, nullptr: none
    int Answer;  // to the question about replacing
    bool Stored;
  } cases[] = {
      {"a new name in another folder", elsewhere / "elsewhere.sav", nullptr, 0, true},
      {"over an existing file, replacing it", peak / "taken.sav", "1\r\n2\r\n", IDYES, true},
      {"into a folder where nothing can be written", "Z:\\proc\\sonarwick.sav", nullptr, 0, false},
  };
  WORD key = VK_F5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int slot = key - VK_F5;
    m->SlotFiles[slot] = oldSlot;
    if (c.Before) WriteText(c.Target, c.Before);
    const std::string label = SlotLabel(slot);
    TBoxAnswerer boxes;
    std::string question;
    TDialogScript script(ChooseSteps(m->SaveDialog1, c.Target, c.Answer, &question));
    PostKey(m, key++);
    EXPECT_TRUE(Until([&] { return script.Finished() && !IsWindowVisible(m->SaveDialog1->GetHandle()); }));
    maintest::For(200);
    EXPECT_EQ(m->SaveDialog1->GetTitle(), "Save Spectrum Halvion Peak Data");
    EXPECT_EQ(m->SaveDialog1->GetFilter(), "Spectrum Halvion Peak Data |*.sav");
    if (c.Answer) {
      EXPECT_NE(question.find("replace"), std::string::npos) << question;
    }
    if (c.Stored) {
      EXPECT_TRUE(boxes.Texts.empty());
      EXPECT_TRUE(SameText(m->SlotFiles[slot], c.Target)) << m->SlotFiles[slot];
      EXPECT_TRUE(ReadText(c.Target) == stored) << "the target holds the spectrum's values";
      EXPECT_FALSE(FileExists(TFrmMain::WorkingValueFile())) << "the working file was moved";
    } else {
      ASSERT_EQ(boxes.Texts.size(), 1u);
      EXPECT_NE(boxes.Texts[0].find(c.Target), std::string::npos) << boxes.Texts[0];
      EXPECT_EQ(m->SlotFiles[slot], oldSlot) << "the slot keeps its file";
      EXPECT_EQ(ReadText(c.Target), "(missing)");
      EXPECT_TRUE(ReadText(TFrmMain::WorkingValueFile()) == stored) << "the working file stays";
    }
    EXPECT_EQ(SlotLabel(slot), label) << "the slot window's labels follow only its own buttons";
    for (int other = 0; other < 4; ++other)
      if (other != slot) {
        EXPECT_NE(m->SlotFiles[other], c.Target);
      }
  }
}

// Without the value-file folder the working file cannot be written: the class library's
// file error, no dialog, the slot as it was.
TEST(SpectrumSlots, StoreWithoutTheValueFolderReportsTheFileError) {
  TSlotWindows sw;
  TFrmMain* m = sw.m;
  sw.StopAll();
  TPeakFolder peak;
  if (!RemoveDirectoryA(peak.path.c_str())) GTEST_SKIP() << "the value-file folder holds other files";
  m->SlotFiles[3] = "C:\\older.sav";
  TBoxAnswerer boxes;
  PostKey(m, VK_F8);
  Until([&] { return !boxes.Texts.empty(); }, 3000);
  EXPECT_EQ(boxes.Texts.size(), 1u);
  EXPECT_FALSE(m->SaveDialog1->GetHandle() && IsWindowVisible(m->SaveDialog1->GetHandle()));
  EXPECT_EQ(m->SlotFiles[3], "C:\\older.sav");
  EXPECT_FALSE(DirectoryExists(peak.path));
  if (!peak.made) CreateDirectoryA(peak.path.c_str(), nullptr);
}

// ---- Loading ---------------------------------------------------------------------------

TEST(SpectrumSlots, LoadingASlotStillsTheSpectrumOnItsValuesOrGoesBackToTheLiveInput) {
  TSlotWindows sw;
  TFrmMain* m = sw.m;
  testsupport::TFolder folder;
  const std::string band = folder / "band.sav", letters = folder / "letters.sav", huge = folder / "huge.sav",
                    gone = folder / "gone.sav";
  WriteText(band, ValueText(kA1, kA2));
  WriteText(letters, "12\r\n3a\r\n");
  {
    std::string many;
    many.reserve(3000000);
    for (int i = 0; i < 1000000; ++i) many += "1\r\n";
    WriteText(huge, many);
  }
  const std::string hugeText = ReadText(huge);
  struct Row {
    const char* Name;
    std::string File;
    bool Still;
  } rows[] = {
      {"a stored slot", band, true},
      {"an empty slot", "", false},
      {"a file deleted since it was stored", gone, false},
      {"a file with letters", letters, false},
      {"a file of a million lines", huge, false},
  };
  TBoxAnswerer boxes;
  std::vector<Step> steps;
  size_t boxesBefore = 0;
  for (const Row& r : rows) {
    steps.push_back(After(300, [&, &r = r] {
      m->SlotFiles[0] = r.File;
      FrmSavBin->Hide();
      boxesBefore = boxes.Texts.size();
      PostKey(m, VK_F9);
    }));
    steps.push_back(Wait(
        [&, &r = r] {
          return r.Still ? !m->ZelSpectrum1->GetEnabled() && !(m->ZelWaveIn1->GetState() & dsStarted)
                         : (m->ZelWaveIn1->GetState() & dsStarted) &&
                               (boxes.Texts.size() > boxesBefore || IsWindowVisible(FrmSavBin->GetHandle()));
        },
        5000));
    steps.push_back(After(600, [&, &r = r] {
      SCOPED_TRACE(r.Name);
      EXPECT_EQ(m->SlotFiles[0], r.File) << "the slot keeps its file";
      if (r.Still) {
        EXPECT_TRUE(boxes.Texts.size() == boxesBefore);
        UpdateWindow(m->GetHandle());
        const int a = int(ColumnsOf(m->ZelSpectrum1, kA1, kA2).size());
        ASSERT_GT(a, 2);
        EXPECT_EQ(LitOnScreen(m, kA1, kA2), a) << "the stored band shows";
        EXPECT_EQ(LitOnScreen(m, kQuiet1, kQuiet2), 0) << "nothing else";
        EXPECT_EQ(LitOnScreen(m, kB1, kB2), 0);
        testsupport::KeepWindowShot(m->GetHandle(), "slot-frozen");
      } else {
        EXPECT_TRUE(m->ZelSpectrum1->GetEnabled()) << "the live display is back";
        if (r.File.empty()) {
          EXPECT_TRUE(IsWindowVisible(FrmSavBin->GetHandle())) << "the slot window shows";
          EXPECT_EQ(boxes.Texts.size(), boxesBefore);
        } else {
          ASSERT_EQ(boxes.Texts.size(), boxesBefore + 1);
          EXPECT_NE(boxes.Texts.back().find(r.File), std::string::npos) << boxes.Texts.back();
          EXPECT_FALSE(IsWindowVisible(FrmSavBin->GetHandle()));
        }
      }
    }));
  }
  TScript script(steps, [&] { sw.StopAll(); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  EXPECT_EQ(ReadText(letters), "12\r\n3a\r\n");
  EXPECT_TRUE(ReadText(huge) == hugeText);
  FrmSavBin->Hide();
}

// The slot window's "Load" buttons choose a slot's file from the value-file folder,
// which they make when it is missing.
TEST(SpectrumSlots, TheSlotWindowsLoadButtonsSetTheirSlotAndLabel) {
  TSlotWindows sw;
  TFrmMain* m = sw.m;
  sw.StopAll();
  TPeakFolder peak;
  // Missing (when nothing else keeps files there), the buttons make it.
  const bool missing = RemoveDirectoryA(peak.path.c_str()) != 0;
  Command(m, "HalvionEditor1");
  ASSERT_TRUE(Until([&] { return IsWindowVisible(FrmSavBin->GetHandle()) != 0; })) << "shown, not modal";
  EXPECT_EQ(FrmSavBin->imgKeys->GetHint(), "You can load Short cut for the keyboard here");
  testsupport::TFolder folder;
  const char* buttons[] = {"SpeedButton7", "SpeedButton9", "SpeedButton11", "SpeedButton13"};
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(buttons[slot]);
    const std::string file = folder / ("Slot file " + std::to_string(slot) + ".sav");
    WriteText(file, ValueText(kA1, kA2));
    const std::vector<std::string> before(m->SlotFiles, m->SlotFiles + 4);
    TDialogScript script(ChooseSteps(m->OpenDialog1, file));
    Click(dynamic_cast<TControl*>(FrmSavBin->FindComponent(buttons[slot])));
    EXPECT_TRUE(script.Finished());
    if (slot == 0 && missing) {
      EXPECT_TRUE(DirectoryExists(peak.path)) << "the value-file folder was made";
    }
    EXPECT_EQ(m->OpenDialog1->GetTitle(), "Spectrum Halvion Data Value");
    EXPECT_EQ(m->OpenDialog1->GetFilter(), "Spectrum Halvion Data Value |*.sav");
    EXPECT_TRUE(SameText(m->SlotFiles[slot], file)) << m->SlotFiles[slot];
    EXPECT_EQ(SlotLabel(slot), "SLOT FILE " + std::to_string(slot) + ".SAV");
    for (int other = 0; other < 4; ++other)
      if (other != slot) {
        EXPECT_EQ(m->SlotFiles[other], before[size_t(other)]);
      }
  }
  testsupport::KeepWindowShot(FrmSavBin->GetHandle(), "slot-window");
  FrmSavBin->Hide();
}

// ---- Background ------------------------------------------------------------------------

TEST(SpectrumBackground, IsDrawnFromItsOwnFileAtTheSpectrumsSizeAndFollowsTheGain) {
  TSlotWindows sw;
  TFrmMain* m = sw.m;
  sw.StopAll();
  TPeakFolder peak;
  testsupport::TFolder folder;
  const std::string a = folder / "a.sav", b = folder / "b.sav", letters = folder / "letters.sav",
                    project = folder / "some.prj";
  WriteText(a, ValueText(kA1, kA2));
  WriteText(b, ValueText(kB1, kB2));
  WriteText(letters, "12\r\nab\r\n");
  WriteText(project, "[TRadioGroup]\r\nIndex50=0\r\n");
  TBoxAnswerer boxes;
  TOpenDialog* shared = m->OpenDialog1;
  TZelSpectrum* s = m->ZelSpectrum1;
  auto loadBackground = [&](const std::string& File) {
    TDialogScript script(ChooseSteps(shared, File));
    Command(m, "LoadfreezedBackground1");
    EXPECT_TRUE(script.Finished());
  };
  // The picture covers the main spectrum's drawing area as it is now.
  auto sameSize = [&] {
    const TRect area = s->GetDrawRect();
    return s->GetBackGroundDIB()->GetWidth() == area.right - area.left &&
           s->GetBackGroundDIB()->GetHeight() == area.bottom - area.top;
  };
  const int bandA = int(ColumnsOf(s, kA1, kA2).size());
  ASSERT_GT(bandA, 2);

  // Before any background the gain draws nothing, whatever the load dialog chose last.
  shared->SetFileName(project);
  ClickRadio(m->rgGain, 2);
  EXPECT_TRUE(boxes.Texts.empty());
  EXPECT_FALSE(s->GetUseBackGroundDIB());

  loadBackground(a);
  EXPECT_EQ(shared->GetTitle(), "Load Spectrum Halvion Peak Data");
  EXPECT_EQ(shared->GetFilter(), "Spectrum Halvion Peak Data |*.sav");
  ASSERT_TRUE(s->GetUseBackGroundDIB());
  EXPECT_TRUE(sameSize());
  EXPECT_EQ(LitInBackground(m, kA1, kA2), bandA);
  EXPECT_EQ(LitInBackground(m, kQuiet1, kQuiet2), 0);
  EXPECT_EQ(fSpecBack->SpeckBack->GetGain(), sg6db);
  EXPECT_EQ(fSpecBack->SpeckBack->GetKind(), skLines);

  // A file that is not a value file: the message, the background as it was.
  loadBackground(letters);
  ASSERT_EQ(boxes.Texts.size(), 1u);
  EXPECT_EQ(boxes.Texts[0], TfSpecBack::IncompatibleMessage);
  EXPECT_TRUE(s->GetUseBackGroundDIB());
  EXPECT_EQ(fSpecBack->GetBackgroundFile(), a);
  EXPECT_EQ(LitInBackground(m, kA1, kA2), bandA);

  // Another command's choice in the shared dialog does not become the background.
  shared->SetFileName(b);
  ClickRadio(m->rgGain, 0);
  EXPECT_EQ(boxes.Texts.size(), 1u);
  EXPECT_EQ(fSpecBack->SpeckBack->GetGain(), sgNone) << "drawn again with the new gain";
  EXPECT_EQ(LitInBackground(m, kA1, kA2), bandA);
  EXPECT_EQ(LitInBackground(m, kB1, kB2), 0);

  // Its file gone: the message, the picture stays.
  DeleteFileA(a.c_str());
  ClickRadio(m->rgGain, 1);
  EXPECT_EQ(boxes.Texts.size(), 2u);
  EXPECT_TRUE(s->GetUseBackGroundDIB());
  EXPECT_EQ(LitInBackground(m, kA1, kA2), bandA);

  // A narrower window: the picture takes the spectrum's new size and its columns.
  const int width = s->GetWidth();
  m->SetWidth(m->GetWidth() - 250);
  Until([&] { return s->GetWidth() != width; }, 2000);
  ASSERT_EQ(s->GetWidth(), width - 250);
  EXPECT_TRUE(sameSize()) << s->GetBackGroundDIB()->GetWidth() << " x " << s->GetBackGroundDIB()->GetHeight();
  EXPECT_EQ(LitInBackground(m, kA1, kA2), int(ColumnsOf(s, kA1, kA2).size()));
  EXPECT_EQ(LitInBackground(m, kQuiet1, kQuiet2), 0);

  // Cleared, it stays cleared through a gain change.
  Command(m, "ClearfreezedBackground1");
  EXPECT_FALSE(s->GetUseBackGroundDIB());
  ClickRadio(m->rgGain, 0);
  EXPECT_FALSE(s->GetUseBackGroundDIB());
  EXPECT_EQ(boxes.Texts.size(), 2u);
}

// A stored slot stilled over a background, as the user sees it.
TEST(SpectrumBackground, AFrozenSlotShowsOverTheBackground) {
  TSlotWindows sw;
  TFrmMain* m = sw.m;
  TPeakFolder peak;
  testsupport::TFolder folder;
  const std::string a = folder / "a.sav", b = folder / "b.sav";
  WriteText(a, ValueText(kA1, kA2));
  WriteText(b, ValueText(kB1, kB2));
  TBoxAnswerer boxes;
  fOutfitSpec->ColorButtons[6]->SetValue(clYellow);
  m->SlotFiles[1] = b;
  bool loaded = false;
  std::vector<Step> steps{
      After(300,
            [&] {
              TDialogScript script(ChooseSteps(m->OpenDialog1, a));
              Command(m, "LoadfreezedBackground1");
              loaded = script.Finished();
            }),
      After(100, [&] { PostKey(m, VK_F10); }),
      Wait([&] { return !m->ZelSpectrum1->GetEnabled(); }, 5000),
      After(600,
            [&] {
              EXPECT_TRUE(loaded);
              UpdateWindow(m->GetHandle());
              TZelSpectrum* s = m->ZelSpectrum1;
              EXPECT_EQ(LitOnScreen(m, kB1, kB2), int(ColumnsOf(s, kB1, kB2).size())) << "the slot's bars";
              // The background's line in its own colour above the quiet bars.
              const TRect area = s->GetDrawRect();
              TScreenPixels screen(m->GetHandle(), TRect{s->GetLeft(), s->GetTop(), s->GetLeft() + s->GetWidth(),
                                                         s->GetTop() + s->GetHeight()});
              int yellow = 0;
              for (int x : ColumnsOf(s, kA1, kA2))
                for (int y = area.top; y < (area.top + area.bottom) / 2; ++y)
                  yellow += NearColor(screen.At(s->GetLeft() + x, s->GetTop() + y), RGB(255, 255, 0));
              EXPECT_GT(yellow, 0) << "the background shows under the slot";
              testsupport::KeepWindowShot(m->GetHandle(), "slot-over-background");
            }),
  };
  TScript script(steps, [&] { sw.StopAll(); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  EXPECT_TRUE(boxes.Texts.empty());
}

// ---- Bar colours -----------------------------------------------------------------------

TEST(BarPreferences, PointsAndColoursReachTheDisplaysAndTravelThroughTheProjectFile) {
  TSlotWindows sw;
  TFrmMain* m = sw.m;
  sw.StopAll();
  TfOutfitSpec* o = fOutfitSpec;
  TZelSpectrum* main = m->ZelSpectrum1;
  TZelSpectrum* back = fSpecBack->SpeckBack;
  TZelLevel* bars[] = {m->ZelLevel1, m->ZelLevel2};
  struct Row {
    const char* Name;
    std::function<void(int)> Set;
    std::function<int()> Get;
    int Value;
    std::function<std::vector<int>()> Applied;  // each must equal Value
  };
  auto color = [&](int i) {
    return std::pair<std::function<void(int)>, std::function<int()>>{
        [o, i](int v) { o->ColorButtons[i]->SetValue(TColor(v)); }, [o, i] { return int(o->ColorButtons[i]->GetValue()); }};
  };
  auto spin = [](TZelLEDSpin* S) {
    return std::pair<std::function<void(int)>, std::function<int()>>{[S](int v) { S->SetValue(v); },
                                                                     [S] { return S->GetValue(); }};
  };
  std::vector<Row> rows;
  auto add = [&](const char* Name, auto Access, int Value, std::function<std::vector<int>()> Applied) {
    rows.push_back({Name, Access.first, Access.second, Value, std::move(Applied)});
  };
  add("main low point", spin(o->ZelLEDSpin55), 40,
      [&] { return std::vector<int>{main->GetPoint1(), bars[0]->GetPoint1(), bars[1]->GetPoint1()}; });
  add("main high point", spin(o->ZelLEDSpin1), 77,
      [&] { return std::vector<int>{main->GetPoint2(), bars[0]->GetPoint2(), bars[1]->GetPoint2()}; });
  add("main base colour", color(1), 0x102030, [&] {
    return std::vector<int>{int(main->GetColorOf(0)), int(main->GetColorOf(3)), int(bars[0]->GetColorOf<0>()),
                            int(bars[1]->GetColorOf<0>())};
  });
  add("main low colour", color(2), 0x112233, [&] {
    return std::vector<int>{int(main->GetColorOf(1)), int(main->GetColorOf(4)), int(bars[0]->GetColorOf<1>()),
                            int(bars[1]->GetColorOf<1>())};
  });
  add("main high colour", color(3), 0x0000C0, [&] {
    return std::vector<int>{int(main->GetColorOf(2)), int(main->GetColorOf(5)), int(bars[0]->GetColorOf<2>()),
                            int(bars[1]->GetColorOf<2>())};
  });
  add("main grid colour", color(4), 0x404040, [&] { return std::vector<int>{int(main->GetColorOf(8))}; });
  add("main scale colour", color(5), 0x00FF00,
      [&] { return std::vector<int>{int(main->GetColorOf(6)), int(main->GetColorOf(7))}; });
  add("background low point", spin(o->ZelLEDSpin5), 30, [&] { return std::vector<int>{back->GetPoint1()}; });
  add("background high point", spin(o->ZelLEDSpin6), 60, [&] { return std::vector<int>{back->GetPoint2()}; });
  add("background base colour", color(6), 0x00FFFF,
      [&] { return std::vector<int>{int(back->GetColorOf(0)), int(back->GetColorOf(3))}; });
  add("background low colour", color(7), 0x008080,
      [&] { return std::vector<int>{int(back->GetColorOf(1)), int(back->GetColorOf(4))}; });
  add("background high colour", color(8), 0xFF00FF,
      [&] { return std::vector<int>{int(back->GetColorOf(2)), int(back->GetColorOf(5))}; });
  add("background grid colour", color(9), 0x202020, [&] { return std::vector<int>{int(back->GetColorOf(8))}; });
  add("background scale colour", color(10), 0x808000,
      [&] { return std::vector<int>{int(back->GetColorOf(6)), int(back->GetColorOf(7))}; });

  auto expectApplied = [&](const char* When) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(When) + ": " + r.Name);
      EXPECT_EQ(r.Get(), r.Value);
      for (int v : r.Applied()) EXPECT_EQ(v, r.Value);
    }
  };
  for (const Row& r : rows) r.Set(r.Value);
  expectApplied("set");

  testsupport::TFolder folder;
  const std::string project = folder / "colours.prj";
  m->SaveSettings(project);
  TIniFile ini(project);
  const char* keys[] = {"Bar5", "Bar1", "Color1", "Color2", "Color3", "Color4", "Color5",
                        "Bar6", "Bar7", "Color6", "Color7", "Color8", "Color9", "Color10"};
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(ini.ReadInteger(keys[i][0] == 'B' ? "Bars" : "Color", keys[i], -2), rows[i].Value) << keys[i];

  // Back to the stored form's values, then the project file again.
  const int stored[] = {50, 85, int(clAqua), int(clAqua), int(clRed), int(clGray), int(clAqua),
                        50, 85, int(clAqua), int(clAqua), int(clRed), int(clGray), int(clAqua)};
  for (size_t i = 0; i < rows.size(); ++i) rows[i].Set(stored[i]);
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_NE(rows[i].Applied()[0], rows[i].Value) << rows[i].Name;
  m->LoadSettings(project);
  expectApplied("loaded");

  Command(m, "CheckBackgroundcolors1");
  ASSERT_TRUE(Until([&] { return IsWindowVisible(o->GetHandle()) != 0; })) << "shown, not modal";
  testsupport::KeepWindowShot(o->GetHandle(), "bar-preferences");
  o->Hide();
}

// The LED spins of the bar-preferences window and of the main window's panels keep their
// black face and their dark unlit segments under the skin: the lit segments, and so the
// value, can be read. A value with more lit segments shows more bright green.
TEST(BarPreferences, TheLedSpinsStayReadableUnderTheSkin) {
  TSlotWindows sw;
  TFrmMain* m = sw.m;
  sw.StopAll();
  TfOutfitSpec* o = fOutfitSpec;
  o->Show();
  struct Row {
    const char* Name;
    TZelLEDSpin* Spin;
    std::function<void()> ShowIt;
    int Few, Many;  // values with few and with many lit segments
  } rows[] = {
      {"low point", o->ZelLEDSpin55, [] {}, 11, 88},
      {"high point", o->ZelLEDSpin1, [] {}, 11, 88},
      {"background low point", o->ZelLEDSpin5, [] {}, 11, 88},
      {"background high point", o->ZelLEDSpin6, [] {}, 11, 88},
      {"frequency zoom", m->LEDSpinYScale, [m] { m->ShowAnalysisPanels(); }, 1, 8},
      {"decay", m->ZelLEDSpin55, [m] { m->ShowAnalysisPanels(); }, 7, 8},
      {"generator frequency", m->SpinFreq1, [m] { m->ShowGeneratorPanel(); }, 11111, 18888},
  };
  auto skinned = [](TWinControl* W) { return SendMessageA(W->GetHandle(), SKM_QUERY, 0, 0) == 1; };
  EXPECT_TRUE(Until([&] { return skinned(m) && skinned(o); }, 5000)) << "both windows are skinned";
  // Bright green pixels of the spin's LED panel and how many are the ground's black.
  auto look = [](TZelLEDSpin* Spin, int& Lit, int& Black, int& All) {
    RECT r;
    GetWindowRect(Spin->GetPanel()->GetHandle(), &r);
    TScreenPixels screen(nullptr, TRect{r.left, r.top, r.right, r.bottom});
    Lit = Black = All = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x, ++All) {
        const COLORREF c = screen.At(x, y);
        Lit += NearColor(c, RGB(0, 255, 0));
        Black += c == RGB(0, 0, 0);
      }
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    r.ShowIt();
    SetForegroundWindow(GetParentForm(r.Spin)->GetHandle());
    int lit[2], black[2], all[2];
    const int values[] = {r.Few, r.Many};
    for (int i = 0; i < 2; ++i) {
      r.Spin->SetValue(values[i]);
      maintest::For(300);
      UpdateWindow(GetParentForm(r.Spin)->GetHandle());
      look(r.Spin, lit[i], black[i], all[i]);
      EXPECT_GT(black[i] * 3, all[i]) << "the black ground: " << black[i] << " of " << all[i];
    }
    EXPECT_GT(lit[1], lit[0] * 5 / 4) << "lit segments follow the value: " << lit[0] << " then " << lit[1];
  }
  testsupport::KeepWindowShot(m->GetHandle(), "led-spins-main");
  for (int i = 0; i < 4; ++i) rows[i].Spin->SetValue(10 * (i + 1) + 5);
  SetForegroundWindow(o->GetHandle());
  testsupport::KeepWindowShot(o->GetHandle(), "bar-preferences");
  o->Hide();
}

}  // namespace
