// The wave open and save dialogs: the request they hand the system, the preview template
// run on its own (format text, picture, drawing, playback into the null sink), and the
// real system dialogs driven from inside their modal loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "../support/DialogScript.h"
#include "../support/MonitorRecording.h"
#include "../support/Pump.h"
#include "../support/UnixProcess.h"
#include "../support/WaveFiles.h"
#include "ControlsFixture.h"
#include "classlib/Application.h"
#include "classlib/FormReader.h"
#include "classlib/SysUtils.h"
#include "controls/ZelCstDlg.h"
#include "engine/ZelADCvt.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavOut.h"
#include "engine/ZelWave.h"

using namespace testsupport;

namespace {

// ---- Fixture files -------------------------------------------------------------------

// Interleaved 16-bit samples of a sine of Hz at 44100 Hz.
std::string Sine16(int Frames, int Channels, double Hz, double Amplitude = 0.8) {
  std::string s;
  // Two bytes for each sample of each channel, reserved at once so that megabytes of samples do
  // not make the string grow step by step.
  s.reserve(size_t(Frames) * size_t(Channels) * 2);
  for (int i = 0; i < Frames; ++i) {
    // The default of 0.8 gives a peak of 0.8 * 32767, rounded to 26214, a number the playback test
    // looks for in its recording.
    const auto v = int16_t(std::lround(Amplitude * 32767 * std::sin(2 * std::numbers::pi * Hz * i / 44100.0)));
    // All channels get the same sample. The cast to unsigned keeps the bits, so negative samples
    // are written in two's complement.
    for (int c = 0; c < Channels; ++c) s += Le16(uint16_t(v));
  }
  return s;
}

// Bytes is the size of the sample data alone, at 4 bytes a frame: 1 << 20 gives 262144 frames. The
// headers add 44 bytes to the file.
std::string Pcm16Stereo(int Bytes, double Hz = 1000) {
  return Riff(PcmFmt(16, 2, 44100) + Chunk("data", Sine16(Bytes / 4, 2, Hz)));
}

// Two seconds of 16-bit stereo 44100 Hz: tones that swell and fade, as speech or music
// would, so that the drawing has a shape to see.
std::string Swelling() {
  std::string s;
  const int frames = 88200;
  for (int i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    // The squared sine gives six swells in the two seconds. The last factor falls from 1 to 0.2,
    // so each swell is lower than the one before, and the envelope stays between 0.1 and 0.9.
    const double envelope = 0.1 + 0.8 * std::pow(std::sin(std::numbers::pi * 3 * t), 2) * (1 - t / 2.5);
    const auto v = int16_t(std::lround(32767 * envelope * std::sin(2 * std::numbers::pi * 440 * t)));
    // The right channel is half as loud as the left.
    s += Le16(uint16_t(v)) + Le16(uint16_t(v / 2));
  }
  return Riff(PcmFmt(16, 2, 44100) + Chunk("data", s));
}

// Eight-bit wave samples are unsigned with silence at 128, so this sine runs from 28 to 228.
std::string Pcm8Mono(int Frames) {
  std::string s;
  for (int i = 0; i < Frames; ++i)
    s += char(uint8_t(128 + std::lround(100 * std::sin(2 * std::numbers::pi * 440 * i / 8000.0))));
  return Riff(PcmFmt(8, 1, 8000) + Chunk("data", s));
}

std::string Pcm24(int Frames) {
  std::string s;
  // Three bytes make one little-endian sample. The value does not vary, as this file is there to
  // test that 24 bits are not drawn.
  for (int i = 0; i < Frames; ++i) s += std::string("\x01\x80\x7F", 3);
  return Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 44100 * 3, 3, 24)) + Chunk("data", s));
}

// A packed 24-bit DIB of one colour (blue, green, red bytes).
std::string SolidDib(int Width, int Height, uint8_t B, uint8_t G, uint8_t R) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = Width;
  h.biHeight = Height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  // Rows of a DIB are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16,
  // while 8 pixels take exactly 24.
  const int stride = (Width * 3 + 3) & ~3;
  std::string dib(reinterpret_cast<const char*>(&h), sizeof h);
  // All rows are alike, so it does not matter that a positive height means that the bottom row
  // comes first.
  for (int y = 0; y < Height; ++y) {
    std::string row;
    for (int x = 0; x < Width; ++x) row += std::string{char(B), char(G), char(R)};
    row.resize(size_t(stride), '\0');
    dib += row;
  }
  return dib;
}

// A DISP chunk starts with the clipboard format as a 32-bit number, and the packed DIB follows
// directly.
std::string WithDisp(const std::string& Dib) {
  return Riff(PcmFmt(16, 2, 44100) + Chunk("data", Sine16(4000, 2, 500)) + Chunk("DISP", Le32(CF_DIB) + Dib));
}

// The top byte is masked off so that the result compares equal to plain colour constants.
TColor Pixel(TBitmap* Shot, int X, int Y) { return TColor(Shot->GetCanvas()->GetPixels(X, Y) & 0xFFFFFF); }

// The columns of a shot (inside X0 .. X1) that hold at least one pixel of Color.
int ColumnsWith(TBitmap* Shot, TColor Color, int X0, int X1, int Y0, int Y1) {
  // The upper bounds are exclusive. Leaving the inner loop at the first hit counts a column once
  // however many of its pixels match.
  int n = 0;
  for (int x = X0; x < X1; ++x)
    for (int y = Y0; y < Y1; ++y)
      if (Pixel(Shot, x, y) == Color) {
        ++n;
        break;
      }
  return n;
}

// ---- The dialog with its inner operations at hand -----------------------------------

class TTestWaveDialog : public TZelWaveOpenDialog {
  // Makes two inner operations callable from tests and watches the drawing through ColumnDrawn.
  // Selection and checkbox handling can then be driven without the system's dialog.
  DECLARE_CLASS(TTestWaveDialog, TZelWaveOpenDialog)
  using TZelWaveOpenDialog::Command;
  using TZelWaveOpenDialog::SelectionChanged;
  using TZelWaveOpenDialog::TZelWaveOpenDialog;

  // Per drawing: whether the column after each drawn column showed the mark.
  std::vector<bool> Marks;
  int Drawings = 0;
  // The area inside the frame, in the coordinates of the DC drawn to. It has to be set before a
  // drawing starts, or the mark is looked for in the wrong place.
  RECT Inner{};

 protected:
  // X counts columns from 0 inside the frame, so 0 means that a new drawing has begun and the old
  // marks are dropped. The pixel tested is one column ahead. After the last column that is already
  // outside the inner area, where no mark may appear.
  void ColumnDrawn(HDC DC, int X) override {
    if (X == 0) {
      ++Drawings;
      Marks.clear();
    }
    Marks.push_back(GetPixel(DC, Inner.left + X + 1, Inner.top + 1) == COLORREF(ColorToRGB(GetLocatorColor())));
  }
};
IMPLEMENT_CLASS(TTestWaveDialog, TZelWaveOpenDialog)

// The bytes of a literal with its inner NULs, without the closing one.
template <size_t N>
std::string Bytes(const char (&Literal)[N]) {
  // N counts the closing NUL too. Building the string from a plain pointer would stop at the first
  // inner NUL and lose the rest of the buffer.
  return std::string(Literal, N - 1);
}

// ---- Pure parts ----------------------------------------------------------------------

TEST(WaveDialogNames, MultiSelectionBuffersGiveTheirFiles) {
  // With several strings the first is the folder and the others are joined to it, unless a name is
  // a full path itself, by drive or by server. A single string is already the whole file name.
  struct Case {
    std::string Buffer;
    std::vector<std::string> Files;
  } cases[] = {
      {Bytes("C:\\W\0a.wav\0b.wav\0\0"), {"C:\\W\\a.wav", "C:\\W\\b.wav"}},
      {Bytes("C:\\W\\a.wav\0\0"), {"C:\\W\\a.wav"}},
      // A drive root ends in its backslash already: no second one.
      {Bytes("C:\\\0a.wav\0b.wav\0\0"), {"C:\\a.wav", "C:\\b.wav"}},
      {Bytes("C:\\W\0D:\\x\\y.wav\0\\\\srv\\z.wav\0c.wav\0\0"), {"D:\\x\\y.wav", "\\\\srv\\z.wav", "C:\\W\\c.wav"}},
      {Bytes("\0\0"), {}},
      // A buffer without its closing NULs ends at its size.
      {Bytes("C:\\W\0abc"), {"C:\\W\\abc"}},
  };
  for (const Case& c : cases) {
    // The size goes along because the last row has no closing NULs, and reading has to stop at the
    // end of the buffer.
    EXPECT_EQ(TZelCustomOpenDialog::GetFileNames(c.Buffer.data(), c.Buffer.size()), c.Files) << c.Buffer;
  }
}

TEST(WaveDialogNames, TheLastSelectedFileOfASelectionText) {
  // The name field holds either one plain path or quoted names, with the folder in front or as the
  // first quoted item. The last quoted name counts and is joined to the folder, unless it is a
  // full path. A quote left open, as in b.w, runs to the end of the text.
  struct Case {
    const char* Text;
    const char* File;
  } cases[] = {
      {"C:\\W\\a.wav", "C:\\W\\a.wav"},
      {"C:\\W\\\"a.wav\" \"b.wav\"", "C:\\W\\b.wav"},
      {"\"C:\\W\" \"a.wav\" \"b.wav\"", "C:\\W\\b.wav"},
      {"C:\\\"a.wav\" \"b.wav\"", "C:\\b.wav"},
      {"C:\\W\\\"a.wav\" \"D:\\x.wav\"", "D:\\x.wav"},
      {"\"C:\\x.wav\"", "C:\\x.wav"},
      {"C:\\W\\\"a.wav\" \"b.w", "C:\\W\\b.w"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TZelCustomOpenDialog::LastSelectedFile(c.Text), c.File) << c.Text;
}

TEST(WaveDialogNames, InitialDirLosesATrailingBackslashExceptAtADriveRoot) {
  struct Case {
    const char* Value;
    const char* Stored;
  } cases[] = {
      {"C:\\Music\\", "C:\\Music"},           {"C:\\Music", "C:\\Music"}, {"C:\\", "C:\\"}, {"\\", "\\"}, {"", ""},
      {"\\\\srv\\share\\", "\\\\srv\\share"},
  };
  // No owner is given, so TOwned has to free the dialog.
  TOwned<TZelWaveOpenDialog> dialog(NewObject<TZelWaveOpenDialog>(nullptr));
  for (const Case& c : cases) {
    dialog->SetInitialDir(c.Value);
    EXPECT_EQ(dialog->GetInitialDir(), c.Stored) << c.Value;
  }
}

TEST(WaveDialogRequest, FilterFlagsBuffersAndTexts) {
  // This test has no fixture, so it sets up the application and the controls itself before it
  // makes a dialog.
  InitApplication();
  InitControls();
  // Each bar becomes a NUL, and a second NUL closes the list, as the Windows file dialogs expect.
  EXPECT_EQ(DialogFilter("Wave Files(*.wav)|*.wav"), Bytes("Wave Files(*.wav)\0*.wav\0\0"));
  EXPECT_EQ(DialogFilter(""), "");

  TOwned<TZelWaveOpenDialog> dialog(NewObject<TZelWaveOpenDialog>(nullptr));
  EXPECT_EQ(dialog->GetTitle(), "Open Wave File");
  EXPECT_EQ(dialog->GetFilter(), "Wave Files(*.wav)|*.wav");
  EXPECT_EQ(dialog->GetTemplate(), "CustomWaveOpenDlg");
  TOwned<TZelWaveSaveDialog> save(NewObject<TZelWaveSaveDialog>(nullptr));
  EXPECT_EQ(save->GetTitle(), "Save Wave File");

  // The defaults: hook, explorer style and the template by name, no places bar.
  {
    // The request owns the buffers that the structure points to, so those pointers are good only
    // as long as r lives.
    auto r = dialog->MakeRequest();
    EXPECT_EQ(r->Ofn.lStructSize, sizeof(OPENFILENAMEA));
    // The whole flag word is compared here, so an extra flag would fail as well as a missing one.
    const DWORD expected = OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY | OFN_NONETWORKBUTTON;
    EXPECT_EQ(r->Ofn.Flags, expected);
    EXPECT_EQ(r->Ofn.FlagsEx, DWORD(OFN_EX_NOPLACESBAR));
    EXPECT_STREQ(r->Ofn.lpTemplateName, "CustomWaveOpenDlg");
    // A name alone proves nothing: the template has to exist in the very module that the request
    // names.
    EXPECT_NE(FindResourceA(r->Ofn.hInstance, r->Ofn.lpTemplateName, RT_DIALOG), nullptr);
    // The text has 17 characters and the pattern 5. With the NUL between them and two at the end
    // that makes 25, and the explicit length lets the comparison reach past the first NUL.
    EXPECT_EQ(std::string(r->Ofn.lpstrFilter, 25), Bytes("Wave Files(*.wav)\0*.wav\0\0"));
    EXPECT_EQ(r->Ofn.nFilterIndex, 1u);
    EXPECT_STREQ(r->Ofn.lpstrDefExt, "wav");
    // The hook receives only the structure, so this field is its way back to the dialog object.
    EXPECT_EQ(reinterpret_cast<TZelWaveOpenDialog*>(r->Ofn.lCustData), dialog.get());
    EXPECT_EQ(r->Ofn.lpstrInitialDir, nullptr);
  }

  // Each option adds its own flag.
  struct FlagCase {
    TOpenOption Option;
    DWORD Flag;
  } flags[] = {{ofOverwritePrompt, OFN_OVERWRITEPROMPT},
               {ofFileMustExist, OFN_FILEMUSTEXIST},
               {ofPathMustExist, OFN_PATHMUSTEXIST},
               {ofNoChangeDir, OFN_NOCHANGEDIR},
               {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
               {ofCreatePrompt, OFN_CREATEPROMPT},
               {ofShareAware, OFN_SHAREAWARE},
               {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN}};
  const TOpenOptions defaults = dialog->GetOptions();
  for (const FlagCase& f : flags) {
    // Adds one option to the defaults instead of replacing them, so the flags masked off below are
    // the same in each round.
    dialog->SetOptions(defaults + TOpenOptions{f.Option});
    auto r = dialog->MakeRequest();
    EXPECT_EQ(r->Ofn.Flags &
                  ~DWORD(OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY | OFN_NONETWORKBUTTON),
              f.Flag)
        << f.Option;
  }
  dialog->SetOptions(defaults);

  // The name buffer: its size by multi-selection, a long name cut to it, two NULs at its end.
  struct BufferCase {
    // The buffer is 262 bytes for one file and 65521 for many. The last two bytes stay NUL, so a
    // name of 5003 characters is cut to 260, while one of 13 goes in whole.
    bool Multi;
    size_t NameLength;
    DWORD Size;
  } buffers[] = {{false, 10, 262}, {false, 5000, 262}, {true, 10, 65521}, {true, 70000, 65521}};
  for (const BufferCase& b : buffers) {
    dialog->SetOptions(b.Multi ? defaults + TOpenOptions{ofAllowMultiSelect} : defaults);
    // The three characters of the drive root come on top of NameLength, which is why 3 is added in
    // the length check.
    dialog->SetFileName("C:\\" + std::string(b.NameLength, 'n'));
    auto r = dialog->MakeRequest();
    EXPECT_EQ(r->Ofn.nMaxFile, b.Size);
    EXPECT_EQ(r->File.size(), size_t(b.Size));
    EXPECT_EQ(strnlen(r->Ofn.lpstrFile, r->File.size()), std::min(b.NameLength + 3, size_t(b.Size) - 2));
    EXPECT_EQ(r->File[b.Size - 1], '\0');
    EXPECT_EQ(r->File[b.Size - 2], '\0');
  }
  dialog->SetOptions(defaults);
  dialog->SetFileName("");

  // Folder and title go whole, however long.
  const std::string folder = "C:\\" + std::string(120, 'f') + "\\" + std::string(80, 'g');
  // The folder has 3 + 120 + 1 + 80 = 204 characters and the title 150. The backslash appended to
  // the folder is dropped by SetInitialDir, so the request holds the folder without it.
  const std::string title = std::string(150, 't');
  dialog->SetInitialDir(folder + "\\");
  dialog->SetTitle(title);
  {
    auto r = dialog->MakeRequest();
    EXPECT_EQ(r->Ofn.lpstrInitialDir, folder);
    EXPECT_EQ(r->Ofn.lpstrTitle, title);
  }

  // Older systems: the classic size without the extended flags; without new-style
  // controls no explorer style, and the template stays the one the program has.
  const TZelOSFlags real = OSFlags();
  // The system flags are shared by the whole program. They are put back further down, since no
  // fixture does it and later tests would otherwise build requests for an old system.
  SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_NT, 4, 0));
  {
    auto r = dialog->MakeRequest();
    // A structure of this size ends before the extended flags, which older systems do not know.
    EXPECT_EQ(r->Ofn.lStructSize, DWORD(OPENFILENAME_SIZE_VERSION_400A));
    EXPECT_EQ(r->Ofn.FlagsEx, 0u);
    EXPECT_TRUE(r->Ofn.Flags & OFN_EXPLORER);
  }
  SetOSFlags(OSFlagsFromVersion(VER_PLATFORM_WIN32_NT, 3, 51));
  {
    auto r = dialog->MakeRequest();
    EXPECT_FALSE(r->Ofn.Flags & OFN_EXPLORER);
    EXPECT_STREQ(r->Ofn.lpTemplateName, "CustomWaveOpenDlg");
  }
  SetOSFlags(real);
  // A name of 300 characters is cut to 257.
  EXPECT_EQ(DialogTemplateName(std::string(300, 'x'), true).size(), 257u);
}

// At 16 bits the size goes by rate: 1024 bytes at up to 15000 Hz, 2048 at 15001, 4096 at 32000,
// 6144 at 44100 and 48000, 8192 from 48001. The bits then scale it. At 44100 Hz, 24 bits double
// 6144 to 12288, and 4 bits take a sixteenth, 384. Eight bits double it as well: 22050 Hz gives
// 4096.
TEST(WaveDialogRequest, PreviewBufferSizesByRateAndBitsNeverGrow) {
  struct Case {
    DWORD Rate;
    WORD Bits;
    int32_t Size;
  } cases[] = {
      {8000, 8, 2048},    {11025, 16, 1024},  {15000, 16, 1024}, {15001, 16, 2048}, {22050, 8, 4096},
      {24001, 16, 4096},  {32000, 16, 4096},  {44100, 16, 6144}, {48000, 16, 6144}, {48001, 16, 8192},
      {96000, 16, 8192},  {192000, 8, 16384}, {44100, 4, 384},   {44100, 1, 192},   {44100, 6, 768},
      {44100, 24, 12288}, {96000, 32, 16384},
  };
  for (const Case& c : cases) {
    // Cleared first, so that the fields not filled in are zero and the same for each case.
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = c.Rate;
    f.wBitsPerSample = c.Bits;
    EXPECT_EQ(PreviewBufferSize(&f), c.Size) << c.Rate << " Hz, " << c.Bits << " bits";
    // Asked again (another file of the same kind), the size stays.
    EXPECT_EQ(PreviewBufferSize(&f), c.Size);
  }
}

// The main window keeps its wave dialogs in its stored form.
TEST(WaveDialogStored, AStoredFormSetsTheDialogs) {
  InitApplication();
  InitControls();
  // Nothing owns this form but the local TOwned, which frees it together with the dialogs read
  // into it.
  TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  ReadComponentText(form.get(), R"(object Form1: TForm
  object OpenMp3: TZelWaveOpenDialog
    DeviceID = MapperId
    Filter = 'Wave-Files(*.wav)|*.wav'
    Options = [ofHideReadOnly, ofFileMustExist]
    Preview = True
    AutoPlay = True
    ForeColor = clYellow
    Title = 'Open'
  end
  object recWavDlg: TZelWaveSaveDialog
    InitialDir = 'C:\Rec\'
    Options = [ofOverwritePrompt, ofHideReadOnly]
  end
end
)");
  // The names from the text are looked up in the finished form. A dialog is not a visual control,
  // so only the component list can give it back.
  auto* open = dynamic_cast<TZelWaveOpenDialog*>(form->FindComponent("OpenMp3"));
  auto* save = dynamic_cast<TZelWaveSaveDialog*>(form->FindComponent("recWavDlg"));
  ASSERT_NE(open, nullptr);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(open->GetDeviceID(), MapperId);
  EXPECT_EQ(open->GetFilter(), "Wave-Files(*.wav)|*.wav");
  EXPECT_EQ(open->GetOptions(), (TOpenOptions{ofHideReadOnly, ofFileMustExist}));
  EXPECT_TRUE(open->GetPreview());
  EXPECT_TRUE(open->GetAutoPlay());
  EXPECT_EQ(open->GetForeColor(), clYellow);
  EXPECT_EQ(open->GetTitle(), "Open");
  // The text does not mention the template, or the title of the save dialog. Both have to keep
  // what the constructors set.
  EXPECT_EQ(open->GetTemplate(), "CustomWaveOpenDlg");
  EXPECT_EQ(save->GetTitle(), "Save Wave File");
  // The text has a trailing backslash, so reading went through the setter that removes it.
  EXPECT_EQ(save->GetInitialDir(), "C:\\Rec");
  EXPECT_TRUE(save->MakeRequest()->Ofn.Flags & OFN_OVERWRITEPROMPT);
}

// ---- The template on its own ---------------------------------------------------------

class WaveDialogTemplate : public ctltest::ControlsTest {
 protected:
  // Builds what the system's dialog would build: a parent window, the request and the template as
  // its child, with the real hook procedure. The hook finds the dialog object through the
  // request's custom data when the window is initialised, so the dialog and the request must exist
  // before the window is made.
  void SetUp() override {
    ControlsTest::SetUp();
    Parent = NewForm(640, 160, 20, 20);
    Parent->Show();
    Dialog.reset(NewObject<TTestWaveDialog>(nullptr));
    // Set before the window exists, because the checkbox takes its starting state from it.
    Dialog->SetPreview(true);
    Request = Dialog->MakeRequest();
    Window = CreateDialogParamA(GetModuleHandleA(nullptr), "CUSTOMWAVEOPENDLG", Parent->GetHandle(),
                                reinterpret_cast<DLGPROC>(&TZelCustomOpenDialog::HookProc),
                                reinterpret_cast<LPARAM>(&Request->Ofn));
    // The tests work through this window, so SetUp stops here when the template could not be made.
    ASSERT_NE(Window, nullptr);
    SetWindowPos(Window, nullptr, 4, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    ctltest::Pump();
    RECT r;
    GetClientRect(Area(), &r);
    Width = r.right;
    Height = r.bottom;
    // The sunken frame is two pixels wide on each side, so the drawing has Width - 4 columns,
    // counted from x = 2.
    Dialog->Inner = RECT{2, 2, Width - 2, Height - 2};
  }
  // The window goes first, while the dialog object its hook works with is still alive. The base
  // class comes last, as it owns the parent form. A test that has destroyed the window itself sets
  // Window to null.
  void TearDown() override {
    if (Window && IsWindow(Window)) DestroyWindow(Window);
    Dialog.reset();
    ControlsTest::TearDown();
  }
  HWND Area() const { return GetDlgItem(Window, idcPreviewArea); }
  std::string Text(int Id) const {
    char b[512] = {};
    GetDlgItemTextA(Window, Id, b, sizeof b);
    return b;
  }
  bool Enabled(int Id) const { return IsWindowEnabled(GetDlgItem(Window, Id)) != FALSE; }
  // Writes into the test's own folder and returns the full path. Writing the same name again
  // replaces the file.
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string path = Folder / Name;
    WriteBytes(path, Bytes);
    return path;
  }
  // Selects a file as the system dialog does and waits for the drawing.
  void Select(const std::string& Path) {
    // Selecting loads the file at once but leaves the drawing pending until a short pause has
    // passed. Without the wait a test would look at the previous picture.
    Dialog->SelectionChanged(Path);
    ASSERT_TRUE(PumpUntil([&] { return !Dialog->GetUpdatePending(); }, 5000));
  }
  // Lets the control paint itself into a bitmap, so windows lying over it do not matter. The
  // bitmap starts in the marker colour, which shows any pixel that the control left alone.
  TOwned<TBitmap> Shot(int Id) {
    HWND w = GetDlgItem(Window, Id);
    RECT r;
    GetClientRect(w, &r);
    TOwned<TBitmap> b = MarkedSurface(r.right, r.bottom, ctltest::kMarker);
    SendMessageA(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(b->GetCanvas()->GetHandle()), PRF_CLIENT);
    return b;
  }
  // The drawing of the selected file into a bitmap of the area's size.
  TOwned<TBitmap> Drawn() {
    // Unlike Shot, this reads the file again and draws its columns straight into the bitmap,
    // without the frame around them. The marker colour therefore stays visible in the two-pixel
    // border.
    TOwned<TBitmap> b = MarkedSurface(Width, Height, ctltest::kMarker);
    Dialog->DrawPreview(b->GetCanvas()->GetHandle(), RECT{0, 0, Width, Height});
    return b;
  }

  TFolder Folder;
  TCustomForm* Parent = nullptr;
  TOwned<TTestWaveDialog> Dialog;
  // Kept as a member because the window's hook was given a pointer into it. It has to outlive the
  // window.
  std::unique_ptr<TZelOpenRequest> Request;
  HWND Window = nullptr;
  int Width = 0, Height = 0;
};

// Covers the state before any file is chosen and the whole life of the playing chain, which exists
// from the window's creation to its destruction.
TEST_F(WaveDialogTemplate, StartsWithItsTextsAndThePreviewChain) {
  for (int id : {idcPlay, idcPreview, idcAutoPlay, idcFormatText, idcPreviewArea, idcPicture})
    EXPECT_NE(GetDlgItem(Window, id), nullptr) << id;
  EXPECT_EQ(Text(idcPreview), "Preview");
  EXPECT_EQ(Text(idcFormatText), "Unknown");
  EXPECT_EQ(Text(idcPlay), "Play");
  // Play and Preview act on a file and are off until one is selected. AutoPlay is a setting and
  // needs only an output device.
  EXPECT_FALSE(Enabled(idcPlay));
  EXPECT_FALSE(Enabled(idcPreview));
  EXPECT_TRUE(Enabled(idcAutoPlay)) << "the null sink is an output device";
  EXPECT_EQ(IsDlgButtonChecked(Window, idcPreview), UINT(BST_CHECKED));
  EXPECT_EQ(CurrentOpenDialog(), Dialog.get());
  ASSERT_NE(Dialog->GetWaveOut(), nullptr);
  // Sound is pulled from the end: the output reads from the converter, and the converter from the
  // wave file.
  EXPECT_EQ(Dialog->GetWaveOut()->GetInput(), Dialog->GetConverter());
  EXPECT_EQ(Dialog->GetConverter()->GetInput(), Dialog->GetWaveFile());
  EXPECT_EQ(Dialog->GetWave()->GetTimeFormat(), tfByte);
  EXPECT_GT(Width, 100);

  // Without a file the area shows the grey middle line inside its sunken frame.
  TOwned<TBitmap> shot = Shot(idcPreviewArea);
  EXPECT_EQ(Pixel(shot.get(), 0, 0), TColor(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(Pixel(shot.get(), Width - 1, Height - 1), TColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
  // The middle row of the inner area, shifted by the two pixels of frame. With Height 44 it is 20
  // + 2 = 22.
  EXPECT_EQ(Pixel(shot.get(), Width / 2, (Height - 4) / 2 + 2), TColor(0x808080));
  EXPECT_EQ(Pixel(shot.get(), 3, (Height - 4) / 2 + 2), clBlack) << "5 pixels short of the side";

  // The chain goes with the window.
  DestroyWindow(Window);
  // Tells TearDown that there is no window left to destroy.
  Window = nullptr;
  // The global current dialog and the chain are let go together with the window, so the dialog
  // object can be shown again later.
  EXPECT_EQ(Dialog->GetWaveOut(), nullptr);
  EXPECT_EQ(CurrentOpenDialog(), nullptr);
  EXPECT_EQ(Dialog->GetDialogWindow(), nullptr);
}

TEST_F(WaveDialogTemplate, SixteenBitStereoIsDrawnOneColumnPerPixelInsideTheFrame) {
  // One MiB of samples plus the 44 bytes of headers, divided by 1024 and rounded down, gives the
  // 1024 KB expected in the format text.
  const std::string file = Write("sine.wav", Pcm16Stereo(1 << 20));
  Select(file);
  // The wave keeps the expanded form of the path, so the expected name is expanded in the same
  // way.
  EXPECT_EQ(Dialog->GetWave()->GetFileName(), ExpandUNCFileName(file));
  const std::string info = Text(idcFormatText);
  EXPECT_TRUE(info.ends_with("; 1024 KB")) << info;
  EXPECT_TRUE(info.starts_with("PCM; ")) << info;
  EXPECT_TRUE(Enabled(idcPreview));
  EXPECT_TRUE(Enabled(idcPlay));
  EXPECT_EQ(Dialog->GetWaveOut()->GetBufferSize(), 6144) << "44100 Hz, 16 bits";

  // Drawn: every inner column and nothing of the frame.
  TOwned<TBitmap> drawn = Drawn();
  // Counting over the full width proves two things when the result is Width - 4: no inner column
  // is empty and none of the four frame columns is lime.
  EXPECT_EQ(ColumnsWith(drawn.get(), clLime, 0, Width, 0, Height), Width - 4);
  for (int x : {0, 1, Width - 2, Width - 1}) EXPECT_EQ(Pixel(drawn.get(), x, Height / 2), ctltest::kMarker) << x;
  // A sine of 0.8 full scale reaches into the top and bottom fifths of the inner area
  // in every column, and not beyond it.
  const int fifth = (Height - 4) / 5;
  // Each column sums up many periods: over 400 columns it would be 655 frames, about 15 periods of
  // 44.1 frames. So every column should reach both peaks. At 0.8 of full scale a peak lies a tenth
  // of the height from the edge, inside the fifth tested.
  EXPECT_EQ(ColumnsWith(drawn.get(), clLime, 2, Width - 2, 2, 2 + fifth), Width - 4);
  EXPECT_EQ(ColumnsWith(drawn.get(), clLime, 2, Width - 2, Height - 2 - fifth, Height - 2), Width - 4);
  // The outermost rows stay empty, as only a full-scale sample would get there.
  EXPECT_EQ(ColumnsWith(drawn.get(), clLime, 2, Width - 2, 2, 3), 0);
  EXPECT_EQ(ColumnsWith(drawn.get(), clLime, 2, Width - 2, Height - 3, Height - 2), 0);

  // Painted again from the stored columns, framed.
  TOwned<TBitmap> painted = Shot(idcPreviewArea);
  EXPECT_EQ(ColumnsWith(painted.get(), clLime, 0, Width, 0, Height), Width - 4);
  EXPECT_EQ(Pixel(painted.get(), 1, 1), TColor(GetSysColor(COLOR_WINDOWFRAME)));
  EXPECT_EQ(Pixel(painted.get(), Width - 2, Height - 2), TColor(GetSysColor(COLOR_3DLIGHT)));

  // Preview off: the grey line; on again: drawn again.
  CheckDlgButton(Window, idcPreview, BST_UNCHECKED);
  // CheckDlgButton changes the box without telling the dialog, so the command a real click would
  // send is called by hand.
  Dialog->Command(Window, Parent->GetHandle(), idcPreview);
  EXPECT_FALSE(Dialog->GetPreview());
  EXPECT_EQ(ColumnsWith(Shot(idcPreviewArea).get(), clLime, 0, Width, 0, Height), 0);
  CheckDlgButton(Window, idcPreview, BST_CHECKED);
  Dialog->Command(Window, Parent->GetHandle(), idcPreview);
  // The columns are there without a new selection: switching Preview back on draws the current
  // file again.
  EXPECT_EQ(ColumnsWith(Shot(idcPreviewArea).get(), clLime, 0, Width, 0, Height), Width - 4);
}

TEST_F(WaveDialogTemplate, WhatEachKindOfFileShows) {
  // This file comes from sox, so decoding is tested on bytes that the helpers here did not make.
  // Half a second is enough to see that it opens and can be played.
  TUnixFile adpcm("adpcm.wav", "dlg-");
  ASSERT_EQ(RunUnix("sox -n -r 22050 -c 1 -e ms-adpcm " + adpcm.Unix + " synth 0.5 sine 1000"), 0);
  struct Case {
    std::string Name, Path;
    // The two are independent. ADPCM and 24-bit files can be played but have no drawing, while a
    // file with no samples or no wave header has neither.
    bool Drawn, Playable;
    const char* InfoStart;
  } cases[] = {
      {"8-bit mono", Write("mono8.wav", Pcm8Mono(16000)), true, true, "PCM; "},
      {"MS ADPCM", adpcm.Windows, false, true, ""},
      // The extremes are found for 8 and 16 bits only: 24 bits get the grey line.
      {"24-bit", Write("pcm24.wav", Pcm24(20000)), false, true, "PCM; "},
      {"no data", Write("empty.wav", Riff(PcmFmt(16, 2, 44100) + Chunk("data", ""))), false, false, "PCM; "},
      {"text named .wav", Write("text.wav", std::string(3000, 'x')), false, false, "Unknown"},
      {"16-bit stereo", Write("s16.wav", Pcm16Stereo(200000)), true, true, "PCM; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Select(c.Path);
    EXPECT_TRUE(Text(idcFormatText).starts_with(c.InfoStart)) << Text(idcFormatText);
    EXPECT_EQ(Enabled(idcPreview), c.Drawn);
    EXPECT_EQ(Enabled(idcPlay), c.Playable);
    TOwned<TBitmap> shot = Shot(idcPreviewArea);
    const int middle = (Height - 4) / 2 + 2;
    if (c.Drawn) {
      // Three quarters and not all columns, so that the same bound holds for each format and
      // length in the table.
      EXPECT_GT(ColumnsWith(shot.get(), clLime, 0, Width, 0, Height), Width * 3 / 4);
    } else {
      EXPECT_EQ(ColumnsWith(shot.get(), clLime, 0, Width, 0, Height), 0);
      // The grey line shows that the area was painted for this file, and that the drawing of an
      // earlier one is gone.
      EXPECT_EQ(Pixel(shot.get(), Width / 2, middle), TColor(0x808080));
    }
  }
  // The ADPCM file plays through the converter as 16-bit PCM.
  Select(adpcm.Windows);
  EXPECT_TRUE(Dialog->GetConverter()->GetEnabled());
  EXPECT_EQ(Dialog->GetWaveOut()->GetWaveFormat()->wFormatTag, WAVE_FORMAT_PCM);
}

// A handler that raises inside the hook reaches the application's exception handling;
// the dialog goes on.
TEST_F(WaveDialogTemplate, AnExceptionInTheHookIsReportedAndTheDialogGoesOn) {
  std::vector<std::string> reported;
  // Collects what the application reports instead of letting it show a message, which would wait
  // for a user.
  Application->OnException = [&](TObject*, Exception& E) { reported.push_back(E.Message); };
  // Raises for the preview checkbox alone, so other commands sent along the way are not disturbed.
  Dialog->OnCommand = [](TObject*, HWND, HWND, int Id) {
    if (Id == idcPreview) throw Exception("handler failed");
  };
  CheckDlgButton(Window, idcPreview, BST_UNCHECKED);
  // Goes through the real window procedure, unlike the direct calls to Command elsewhere. The
  // exception has to be caught in the hook, because it must not travel through the system's code
  // that called it.
  SendMessageA(Window, WM_COMMAND, MAKEWPARAM(idcPreview, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(Window, idcPreview)));
  // The handler refers to the local list and must be gone before the test returns.
  Application->OnException = nullptr;
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "handler failed");
  EXPECT_FALSE(Dialog->GetPreview()) << "the dialog's own work came first";
  // A further selection shows that the hook still works after the exception.
  Select(Write("after.wav", Pcm8Mono(4000)));
  EXPECT_TRUE(Text(idcFormatText).starts_with("PCM; "));
}

// The mark is painted one column ahead of the drawing and only for files that take a while: 3 MiB
// has it, 1 MiB does not.
TEST_F(WaveDialogTemplate, LargeFilesShowAMovingMarkWhileDrawing) {
  for (int megabytes : {1, 3}) {
    SCOPED_TRACE(megabytes);
    Select(Write("big" + std::to_string(megabytes) + ".wav", Pcm16Stereo(megabytes << 20)));
    // Select has already caused a drawing, so the count starts anew for the one made here.
    Dialog->Drawings = 0;
    TOwned<TBitmap> drawn = Drawn();
    ASSERT_EQ(Dialog->Drawings, 1);
    ASSERT_EQ(int(Dialog->Marks.size()), Width - 4);
    // The last entry looks past the inner area and is checked on its own. That leaves Width - 5
    // columns which can have a mark in front of them.
    const int marked = int(std::count(Dialog->Marks.begin(), Dialog->Marks.end() - 1, true));
    EXPECT_EQ(marked, megabytes == 3 ? Width - 5 : 0);
    EXPECT_FALSE(Dialog->Marks.back()) << "no mark after the last column";
    EXPECT_EQ(ColumnsWith(drawn.get(), clRed, 0, Width, 0, Height), 0) << "the mark is gone at the end";
  }
}

TEST_F(WaveDialogTemplate, DataThatEndsEarlyEndsInAFlatMiddleLine) {
  const int middle = (Height - 4) / 2 + 2;
  // True when each column from From to the frame has lime in the middle row and black three rows
  // above and below it. That tells a flat line from a wave, which would also cross the middle.
  auto flatFrom = [&](TBitmap* B, int From) {
    for (int x = From; x < Width - 2; ++x) {
      if (Pixel(B, x, middle) != clLime || Pixel(B, x, middle - 3) != clBlack || Pixel(B, x, middle + 3) != clBlack)
        return false;
    }
    return true;
  };
  // A recording cut off: the data chunk claims 1 MB, 200 bytes are there (50 columns
  // of 4 bytes).
  const std::string cut = Riff(PcmFmt(16, 2, 44100) + "data" + Le32(1 << 20) + Sine16(50, 2, 3000, 0.9));
  Select(Write("cut.wav", cut));
  // The size comes from what the file really holds, 50 frames of 4 bytes, and not from the 1048576
  // its header claims.
  ASSERT_EQ(Dialog->GetWave()->GetDataSize(), 200);
  TOwned<TBitmap> drawn = Drawn();
  // Fifty frames fill one column each. One more column is left as tolerance before the line has to
  // be flat.
  EXPECT_TRUE(flatFrom(drawn.get(), 2 + 51));
  EXPECT_LT(ColumnsWith(drawn.get(), clLime, 2, 2 + 50, 2, middle - 3), 51);

  // A file that shrinks after it was chosen: what is there, then the flat line.
  const std::string path = Write("shrinks.wav", Pcm16Stereo(1 << 20));
  Select(path);
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Keeps the 44 bytes of headers and 262144 bytes of data, a quarter of what was there when the
  // file was selected.
  SetFilePointer(h, 44 + (1 << 18), nullptr, FILE_BEGIN);
  SetEndOfFile(h);
  CloseHandle(h);
  drawn = Drawn();
  // Each column stands for a fixed share of the original size, so a quarter of the data fills a
  // quarter of the columns. The checks leave two columns on either side of the boundary.
  const int kept = (Width - 4) / 4;
  EXPECT_GT(ColumnsWith(drawn.get(), clLime, 2, 2 + kept - 2, 2, 6), kept / 2) << "the quarter still there is drawn";
  EXPECT_TRUE(flatFrom(drawn.get(), 2 + kept + 2));
}

// Loading happens with each selection, but each new one starts the drawing pause again. Ten quick
// selections therefore end in one drawing, that of the last file.
TEST_F(WaveDialogTemplate, FastBrowsingLoadsEachFileButDrawsOnlyTheLast) {
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) files.push_back(Write("f" + std::to_string(i) + ".wav", Pcm16Stereo(40000 + 400 * i)));
  Dialog->Drawings = 0;
  for (const std::string& f : files) {
    Dialog->SelectionChanged(f);
    EXPECT_EQ(Dialog->GetWave()->GetFileName(), ExpandUNCFileName(f));
    EXPECT_TRUE(Dialog->GetUpdatePending());
    // Handles what is waiting and returns, which is too short for the pause to run out between two
    // files.
    ctltest::Pump();
  }
  ASSERT_TRUE(PumpUntil([&] { return !Dialog->GetUpdatePending(); }, 5000));
  // Waits on after the first drawing, so that a second one still to come would be counted.
  ctltest::PumpFor(150);
  EXPECT_EQ(Dialog->Drawings, 1);
  // The tenth file has 40000 + 9 * 400 = 43600 bytes of samples. With 44 bytes of headers that is
  // 43644, or 42 KB rounded down.
  EXPECT_TRUE(Text(idcFormatText).ends_with("; " + std::to_string((40000 + 3600 + 44) / 1024) + " KB"));
}

TEST_F(WaveDialogTemplate, ThePictureIsTheFilesOwnWhenItIsSoundElseTheDefault) {
  HWND picture = GetDlgItem(Window, idcPicture);
  RECT r;
  GetClientRect(picture, &r);
  // The spots tested below need a control with some room in it.
  ASSERT_GT(r.right, 10);
  // The default picture: its page is white, its bottom-left corner lets the dialog through.
  auto isDefault = [&](TBitmap* B) { return Pixel(B, 2 + 15, 2 + 25) == clWhite && Pixel(B, 2 + 3, 2 + 3) != clWhite; };

  Select(Write("blue.wav", WithDisp(SolidDib(8, 8, 255, 0, 0))));
  TOwned<TBitmap> shot = Shot(idcPicture);
  // Centre and corner are both blue, so the 8 x 8 picture was stretched over the whole inside of
  // the frame.
  EXPECT_EQ(Pixel(shot.get(), r.right / 2, r.bottom / 2), clBlue);
  EXPECT_EQ(Pixel(shot.get(), 2, 2), clBlue);

  // Headers that lie about the picture's size.
  std::string huge = SolidDib(8, 8, 0, 0, 255);
  // A row would now need 300000 bytes, while the whole picture holds 192.
  reinterpret_cast<BITMAPINFOHEADER*>(huge.data())->biWidth = 100000;
  std::string many = SolidDib(8, 8, 0, 0, 255);
  // At 4 bytes an entry, this colour count gives a palette size that no longer fits in 32 bits, so
  // a careless sum would wrap to something that looks small.
  reinterpret_cast<BITMAPINFOHEADER*>(many.data())->biClrUsed = 0x7FFFFFFF;
  reinterpret_cast<BITMAPINFOHEADER*>(many.data())->biBitCount = 8;
  // Cut to 30 bytes, less than the 40 that the header itself needs.
  std::string shortHeader = SolidDib(8, 8, 0, 0, 255).substr(0, 30);
  std::string tall = SolidDib(8, 8, 0, 0, 255);
  // A negative height is legal and means that the top row comes first, so it is the size and not
  // the sign that has to be refused: 5000 rows of 24 bytes.
  reinterpret_cast<BITMAPINFOHEADER*>(tall.data())->biHeight = -5000;
  for (const std::string& dib : {huge, many, shortHeader, tall}) {
    Select(Write("hostile.wav", WithDisp(dib)));
    // A bad picture must not cost the user the file: the wave still loads, and only the picture
    // falls back.
    ASSERT_FALSE(Dialog->GetWave()->IsEmpty());
    EXPECT_TRUE(isDefault(Shot(idcPicture).get()));
  }
  Select(Write("plain.wav", Pcm8Mono(1000)));
  EXPECT_TRUE(isDefault(Shot(idcPicture).get()));
}

TEST_F(WaveDialogTemplate, BrowsingTheMutatedWaveCorpusNeverCrashes) {
  // One seed for each branch of the loading code: a picture, 8 and 24 bits, ADPCM and a text tag.
  // The ADPCM one is consistent before it is changed: its 32 extra bytes are two 16-bit numbers
  // and 28 bytes of coefficients. A block of 512 bytes holds (512 - 7) * 2 + 2 = 1012 samples, so
  // 1024 bytes of data make 2024.
  const std::vector<std::string> seeds = {
      WithDisp(SolidDib(4, 4, 1, 2, 3)),
      Pcm8Mono(3000),
      Pcm24(500),
      Riff(Chunk("fmt ", FmtBody(2, 1, 22050, 11155, 512, 4) + Le16(32) + Le16(1012) + Le16(7) +
                             std::string("\x00\x01\x00\x00\x00\x02\x00\xff\x00\x00\x00\x00\xc0\x00\x40\x00\xf0\x00"
                                         "\x00\x00\xcc\x01\x30\xff\x88\x01\x18\xff",
                                         28)) +
           Chunk("fact", Le32(2024)) + Chunk("data", std::string(1024, '\x17'))),
      Riff(PcmFmt(16, 2, 44100) + Chunk("data", Sine16(3000, 2, 700)) + Info({{"INAM", "x"}})),
  };
  // A fixed seed gives the same mutations in each run, so a failure can be repeated.
  std::mt19937 random(20261213);
  const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  int loaded = 0;
  // With five seeds each one is mutated 80 times. The two file names take turns, so the file being
  // written is not the one selected in the round before.
  for (int round = 0; round < 400; ++round) {
    const std::string path =
        Write("m" + std::to_string(round % 2) + ".wav", MutateWave(seeds[size_t(round) % seeds.size()], random));
    Dialog->SelectionChanged(path);
    // Draws now instead of waiting for the pause, which would be too slow for 400 rounds.
    Dialog->UpdatePreview();
    loaded += Dialog->GetWave()->GetWaveFormat() != nullptr;
    Drawn();
    Shot(idcPicture);
    Shot(idcPreviewArea);
    ctltest::Pump();
  }
  // Makes sure that enough mutated files get past the header check. If nearly all were refused
  // there, the drawing and picture code would hardly be tested.
  EXPECT_GT(loaded, 50);
  // Each round paints three bitmaps, so a single handle lost per round would show up as hundreds.
  // Two are allowed for objects made once and kept.
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore + 2) << "no GDI object left behind";
}

// Play sends the selected file to the sound card: the locator moves, the button says
// Stop, and the tone is recorded back from the null sink.
TEST_F(WaveDialogTemplate, PlayIsHeardInTheSinkWithAMovingLocator) {
  // Half as much again as one second of 4-byte frames: 264600 bytes, 66150 frames, 1.5 s.
  const std::string file = Write("tone.wav", Pcm16Stereo(44100 * 4 * 3 / 2, 1000));
  Select(file);
  ASSERT_TRUE(Enabled(idcPlay));
  std::vector<int32_t> positions;
  // Recording starts before Play is pressed, so that the beginning of the tone is not missed.
  MonitorRecording recording;
  HWND play = GetDlgItem(Window, idcPlay);
  SendMessageA(Window, WM_COMMAND, MAKEWPARAM(idcPlay, BN_CLICKED), reinterpret_cast<LPARAM>(play));
  EXPECT_EQ(Text(idcPlay), "Stop");
  EXPECT_TRUE(Dialog->IsPlaying());
  // The condition is evaluated while messages are pumped and serves as a sampler too: it notes
  // each new locator position until playing ends. Ten seconds is only the limit for a sink that
  // never finishes.
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (Dialog->GetLocatorPosition() > 0 && (positions.empty() || positions.back() != Dialog->GetLocatorPosition()))
          positions.push_back(Dialog->GetLocatorPosition());
        return !Dialog->IsPlaying();
      },
      10000));
  EXPECT_EQ(Text(idcPlay), "Play");
  EXPECT_EQ(Dialog->GetLocatorPosition(), -1);
  EXPECT_GT(positions.size(), 5u) << "the locator moved every 50 ms";
  // Equal neighbours were not recorded, so a sorted list means that the locator only ever moved
  // forward.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(ColumnsWith(Shot(idcPreviewArea).get(), clRed, 0, Width, 0, Height), 0) << "the locator is erased";

  // The left channel: about 1.5 s of a 1 kHz tone at its level. Under load the sound
  // server may put short silences in: the pitch comes from the periods between rising
  // zero crossings in loud stretches, the length from the loud samples (a sine of 0.8
  // full scale is above 8000 for 80% of its time).
  const std::vector<int16_t> samples = recording.Samples();
  int loud = 0, peak = 0;
  std::vector<size_t> periods;
  size_t lastRise = 0;
  // The samples alternate between left and right, so steps of two stay on the left channel.
  // Starting at 2 leaves room to look at the sample before.
  for (size_t i = 2; i < samples.size(); i += 2) {
    const int v = samples[i];
    if (std::abs(v) > 8000) ++loud;
    peak = std::max(peak, std::abs(v));
    if (samples[i - 2] < 0 && v >= 0) {
      // Distances are in array elements, two to a frame. A period of the tone is about 88
      // elements, so the limit of 200 drops those stretched by a silence. Halving gives frames.
      if (lastRise && i - lastRise < 200) periods.push_back((i - lastRise) / 2);
      lastRise = i;
    }
  }
  // Loud samples make up 80% of the tone, so about 52900 of the 66150 frames are expected.
  // Dividing by 0.8 gives the full length, and silences put in between do not add to it.
  EXPECT_NEAR(loud / 44100.0 / 0.8, 1.5, 0.2);
  EXPECT_NEAR(peak, 26214, 1500);
  // About 1500 periods fit into 1.5 s. A thousand leaves room for those lost around silences.
  ASSERT_GT(periods.size(), 1000u);
  // The median ignores the few odd periods that an average would be pulled by. nth_element finds
  // it without sorting the whole list.
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  EXPECT_NEAR(double(periods[periods.size() / 2]), 44.1, 1.0) << "1 kHz";

  // Stop in the middle.
  SendMessageA(Window, WM_COMMAND, MAKEWPARAM(idcPlay, BN_CLICKED), reinterpret_cast<LPARAM>(play));
  ASSERT_TRUE(Dialog->IsPlaying());
  testsupport::PumpFor(300);
  // The same button and command as for starting: what it does depends on whether something is
  // playing.
  SendMessageA(Window, WM_COMMAND, MAKEWPARAM(idcPlay, BN_CLICKED), reinterpret_cast<LPARAM>(play));
  EXPECT_FALSE(Dialog->IsPlaying());
  EXPECT_EQ(Text(idcPlay), "Play");
}

TEST_F(WaveDialogTemplate, AutoPlayStartsTheNextSelection) {
  CheckDlgButton(Window, idcAutoPlay, BST_CHECKED);
  Dialog->Command(Window, Parent->GetHandle(), idcAutoPlay);
  EXPECT_TRUE(Dialog->GetAutoPlay());
  // 400000 bytes last about 2.3 s, so the sound is still running when Select returns after the
  // drawing pause.
  Select(Write("a.wav", Pcm16Stereo(400000)));
  EXPECT_TRUE(Dialog->IsPlaying());
  // Another selection stops what plays; its own start follows.
  Select(Write("b.wav", Pcm8Mono(40000)));
  EXPECT_TRUE(Dialog->IsPlaying());
  // Eight bits can only be the second file, so what is playing now is not the first one carried
  // on.
  EXPECT_EQ(Dialog->GetWave()->GetBitLength(), 8);
  CheckDlgButton(Window, idcAutoPlay, BST_UNCHECKED);
  Dialog->Command(Window, Parent->GetHandle(), idcAutoPlay);
  // Taking the check off also stops the current sound, not just the next automatic start.
  EXPECT_FALSE(Dialog->IsPlaying());
}

// ---- The system's dialogs ------------------------------------------------------------

class WaveDialogSystem : public ctltest::ControlsTest {
 protected:
  // Replaces the message box, because a real one would wait for a user inside the dialog's own
  // modal loop. The current folder is noted, as a system dialog may change it.
  void SetUp() override {
    ControlsTest::SetUp();
    FBefore = GetCurrentDir();
    Form = NewForm(200, 100, 10, 10);
    Form->Show();
    FPrevious = SetMessageBoxHandler([this](const std::string& Text, const std::string&, UINT Flags) {
      Boxes.push_back(Text);
      BoxFlags = Flags;
      return IDOK;
    });
  }
  // The current folder is set back before the Folder member is destroyed, since Windows does not
  // delete a folder that a process is standing in.
  void TearDown() override {
    SetMessageBoxHandler(FPrevious);
    SetCurrentDir(FBefore);
    ControlsTest::TearDown();
  }
  // The name field of the explorer dialog.
  static HWND NameField(HWND Frame) {
    // The name field can have either of two ids, so the second is tried when the first is not
    // found.
    HWND f = FindDialogItem(Frame, 1148);
    return f ? f : FindDialogItem(Frame, 1152);
  }
  // Makes a step that types a name and presses OK. The name is copied into it because the step
  // runs later, from inside the modal loop. A step that returns false is not done yet and is tried
  // again.
  TDialogScript::TStep Choose(TZelCustomOpenDialog* Dialog, std::string Name) {
    return [Dialog, Name] {
      HWND frame = Dialog->GetHandle();
      HWND edit = frame ? NameField(frame) : nullptr;
      if (!edit || !IsWindowVisible(frame)) return false;
      SetWindowTextA(edit, Name.c_str());
      return PressButton(frame, IDOK);
    };
  }

  // Selects Name in the explorer dialog's file list as a click would (adding to what is
  // selected); false while the list or the name is not there yet.
  static bool SelectInList(HWND Frame, const char* Name) {
    // The list is two levels down, inside the shell's view, and is created some time after the
    // frame. Null here is therefore the normal state at first.
    HWND list =
        FindWindowExA(FindWindowExA(Frame, nullptr, "SHELLDLL_DefView", nullptr), nullptr, "SysListView32", nullptr);
    if (!list) return false;
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = Name;
    // The search starts before the first item and returns -1 while the folder's contents are still
    // being filled in.
    const int item = int(SendMessageA(list, LVM_FINDITEMA, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
    if (item < 0) return false;
    LVITEMA state{};
    // Only the bits named in the mask change, and only on this item, so items selected earlier
    // stay selected.
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&state));
    return true;
  }

  TFolder Folder;
  TCustomForm* Form = nullptr;
  std::vector<std::string> Boxes;
  UINT BoxFlags = 0;

 private:
  std::string FBefore;
  TMessageBoxHandler FPrevious;
};

TEST_F(WaveDialogSystem, OpenRefusesATextFileNamedWavAndShowsThePreview) {
  WriteBytes(Folder / "good.wav", Swelling());
  WriteBytes(Folder / "text.wav", "just some text, no RIFF");
  TOwned<TTestWaveDialog> dialog(NewObject<TTestWaveDialog>(nullptr));
  dialog->SetInitialDir(Folder.Path());
  dialog->SetPreview(true);
  // The script only notes what it sees, and the checks follow when the dialog has closed. A step
  // that gave up halfway would leave the modal loop running.
  bool openAfterRefusal = false, templateInside = false, drawn = false, playable = false;
  HWND frameSeen = nullptr;
  // When this variable is set, a picture of the finished dialog is saved for a person to look at.
  // The test's result does not depend on it.
  const char* shotPath = getenv("SONARWICK_DIALOG_SHOT");
  TDialogScript script({
      [&] {
        HWND frame = dialog->GetHandle();
        // The handle is null until the system has made the window, and the window is hidden for a
        // while after that.
        if (!frame || !IsWindowVisible(frame)) return false;
        frameSeen = frame;
        templateInside = IsChild(frame, GetDlgItem(dialog->GetDialogWindow(), idcPreviewArea)) != FALSE;
        // Select good.wav in the file list, as a click would.
        return SelectInList(frame, "good.wav");
      },
      [&] {
        // The selection reached the preview, which draws after its pause.
        if (!SameText(dialog->GetWave()->GetFileName(), Folder / "good.wav") || dialog->GetUpdatePending())
          return false;
        HWND area = GetDlgItem(dialog->GetDialogWindow(), idcPreviewArea);
        RECT r;
        GetClientRect(area, &r);
        // Reads what is really on the window, while the template tests ask the control to paint
        // into a bitmap. This shows that the drawing reached the screen without a repaint.
        HDC dc = GetDC(area);
        int lime = 0;
        for (int x = 2; x < r.right - 2; ++x)
          for (int y = 2; y < r.bottom - 2; ++y)
            if (GetPixel(dc, x, y) == RGB(0, 255, 0)) {
              ++lime;
              break;
            }
        ReleaseDC(area, dc);
        drawn = lime == r.right - 4;
        playable = IsWindowEnabled(GetDlgItem(dialog->GetDialogWindow(), idcPlay)) != FALSE;
        return true;
      },
      [&, ticks = 0]() mutable {
        // A look at the whole dialog once the system has shown what changed.
        if (++ticks < 4) return false;
        // The earlier calls returned false to give the system time for its own painting.
        if (shotPath) {
          RECT w;
          GetWindowRect(dialog->GetHandle(), &w);
          // Copied from the screen and not from the window, so that child windows and the title
          // bar are in it too.
          TOwned<TBitmap> shot = MarkedSurface(w.right - w.left, w.bottom - w.top, clBlack);
          HDC screen = GetDC(nullptr);
          BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, shot->GetWidth(), shot->GetHeight(), screen, w.left, w.top,
                 SRCCOPY);
          ReleaseDC(nullptr, screen);
          shot->SaveToFile(shotPath);
        }
        return true;
      },
      Choose(dialog.get(), "text.wav"),
      [&] {
        // The refusal comes after the OK press has returned, so this step waits for the message
        // before it looks at the frame.
        if (Boxes.empty()) return false;
        openAfterRefusal = IsWindow(frameSeen) && IsWindowVisible(frameSeen);
        return true;
      },
      Choose(dialog.get(), "good.wav"),
  });
  // Returns when the dialog has closed. The whole script runs inside this call, and its last step
  // gives the dialog a file that it accepts.
  ASSERT_TRUE(dialog->Execute());
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(templateInside) << "the template lies inside the system's dialog";
  EXPECT_TRUE(drawn) << "the preview showed the selected file";
  EXPECT_TRUE(playable);
  // Exactly one message: text.wav was refused, and good.wav afterwards passed without a word.
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "Invalid WaveFile...");
  EXPECT_EQ(BoxFlags & MB_ICONMASK, UINT(MB_ICONERROR));
  EXPECT_TRUE(openAfterRefusal) << "the dialog stays open after the refusal";
  EXPECT_TRUE(SameText(dialog->GetFileName(), Folder / "good.wav")) << dialog->GetFileName();
  ASSERT_EQ(dialog->GetFiles()->GetCount(), 1);
  EXPECT_EQ(dialog->GetWaveOut(), nullptr) << "the chain went with the window";
  EXPECT_EQ(CurrentOpenDialog(), nullptr);
  // The modal dialog disabled its owner and has to leave it usable again.
  EXPECT_TRUE(IsWindowEnabled(Form->GetHandle()));
}

// With several files selected the preview shows the last one named, and each file
// passes the check on its own.
TEST_F(WaveDialogSystem, MultiSelectionPreviewsTheLastNamedFileAndChecksEachFile) {
  WriteBytes(Folder / "a.wav", Pcm8Mono(8000));
  WriteBytes(Folder / "b.wav", Pcm16Stereo(100000));
  TOwned<TZelWaveOpenDialog> dialog(NewObject<TZelWaveOpenDialog>(nullptr));
  dialog->SetInitialDir(Folder.Path());
  dialog->SetOptions(dialog->GetOptions() + TOpenOptions{ofAllowMultiSelect});
  std::vector<std::string> checked;
  // Notes each name and leaves the answer as it came, so the check goes on as if no handler were
  // there.
  dialog->OnFileOK = [&](TObject*, const std::string& Name, bool&) { checked.push_back(Name); };
  std::vector<std::string> previewed;
  TDialogScript script({
      [&] {
        HWND frame = dialog->GetHandle();
        return frame && IsWindowVisible(frame) && SelectInList(frame, "a.wav");
      },
      [&] {
        // The system reports a selection some time after it is made. The second file is added only
        // when the first has been loaded, so the order of the previews is certain.
        if (!SameText(dialog->GetWave()->GetFileName(), Folder / "a.wav")) return false;
        previewed.push_back(dialog->GetWave()->GetFileName());
        return SelectInList(dialog->GetHandle(), "b.wav");
      },
      [&] {
        // Both are selected now; the name text lists them quoted.
        char text[512] = {};
        GetWindowTextA(NameField(dialog->GetHandle()), text, sizeof text);
        // Waits until the name text is quoted, which is the sign of more than one file, and until
        // the preview has left the first one.
        if (!std::string(text).starts_with("\"") || dialog->GetWave()->GetFileName().empty() ||
            SameText(dialog->GetWave()->GetFileName(), Folder / "a.wav"))
          return false;
        previewed.push_back(dialog->GetWave()->GetFileName());
        return PressButton(dialog->GetHandle(), IDOK);
      },
  });
  ASSERT_TRUE(dialog->Execute());
  ASSERT_EQ(previewed.size(), 2u);
  EXPECT_TRUE(SameText(previewed[1], Folder / "b.wav")) << previewed[1];
  ASSERT_EQ(dialog->GetFiles()->GetCount(), 2);
  std::vector<std::string> files{dialog->GetFiles()->GetStrings(0), dialog->GetFiles()->GetStrings(1)};
  // The order in which the system lists the files is not part of what is tested, so the names are
  // sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_TRUE(SameText(files[0], Folder / "a.wav")) << files[0];
  EXPECT_TRUE(SameText(files[1], Folder / "b.wav")) << files[1];
  std::sort(checked.begin(), checked.end());
  // One call for each file, not one for the whole selection.
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_TRUE(SameText(checked[1], Folder / "b.wav")) << checked[1];
}

TEST_F(WaveDialogSystem, SaveTakesAnyName) {
  WriteBytes(Folder / "text.wav", "not a wave");
  TOwned<TZelWaveSaveDialog> dialog(NewObject<TZelWaveSaveDialog>(nullptr));
  dialog->SetInitialDir(Folder.Path());
  int okCalls = 0;
  // The handler gets true as the starting answer: nothing in the save dialog has objected to the
  // name before.
  dialog->OnFileOK = [&](TObject*, const std::string&, bool& CanClose) {
    ++okCalls;
    EXPECT_TRUE(CanClose);
  };
  // A file that exists but is no wave, a name with another ending and one that does not exist yet.
  // Opening would refuse the first, while saving only needs a place to write to.
  for (const char* name : {"text.wav", "notes.txt", "new.wav"}) {
    // A script plays once, so each run of the dialog gets a new one. It has to exist before
    // Execute, which does not return until the dialog closes.
    TDialogScript script({Choose(dialog.get(), name)});
    ASSERT_TRUE(dialog->Execute()) << name;
    EXPECT_TRUE(SameText(dialog->GetFileName(), Folder / name)) << dialog->GetFileName();
  }
  EXPECT_EQ(okCalls, 3);
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(WaveDialogSystem, ALongInitialFolderOpensWhole) {
  // 200 characters of folder in steps of at most 60.
  std::string folder = ExcludeTrailingBackslash(Folder.Path());
  std::vector<std::string> made;
  while (folder.size() < 200) {
    // One character goes to the backslash, so the last step fills up to exactly 200. From 50 the
    // lengths are 111, 172 and then 172 + 1 + 27 = 200.
    folder += "\\" + std::string(std::min<size_t>(60, 200 - folder.size() - 1), 'd');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    made.push_back(folder);
  }
  ASSERT_EQ(folder.size(), 200u);
  // A shorter sibling that a folder cut to 79 characters would reach instead.
  TOwned<TZelWaveOpenDialog> dialog(NewObject<TZelWaveOpenDialog>(nullptr));
  dialog->SetInitialDir(folder);
  std::string shown;
  TDialogScript script({[&] {
    HWND frame = dialog->GetHandle();
    if (!frame || !IsWindowVisible(frame)) return false;
    char path[MAX_PATH] = {};
    // Asks the dialog which folder it is showing, since a folder it could not open would be
    // replaced by another without an error.
    SendMessageA(frame, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
    shown = path;
    // Cancelling makes Execute return false, and no file is needed.
    return PressButton(frame, IDCANCEL);
  }});
  EXPECT_FALSE(dialog->Execute());
  EXPECT_TRUE(SameText(shown, folder)) << shown;
  // Deepest first, because RemoveDirectoryA removes only empty folders.
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryA(it->c_str());
}

}  // namespace
