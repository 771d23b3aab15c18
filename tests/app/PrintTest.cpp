// Printing a frozen spectrum: the page's layout and colour schemes, real jobs to the
// test runtime's printer rendered back with ghostscript, the value file that is
// printed, bad files, a missing printer and the page's lifetime.
// SetPrinter is also a Win32 macro: seen the way the printer's own source sees it.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/uMain.h"
#include "app/uPrint.h"
#include "app/uSetupPrint.h"
#include "classlib/Application.h"
#include "classlib/Dialogs.h"
#include "classlib/Menus.h"
#include "classlib/Printers.h"
#include "classlib/SysUtils.h"
#include "displays/ZelSpectr.h"
#include "tests/support/DialogScript.h"
#include "tests/support/PrintJobs.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshot.h"
#include "tests/support/UnixProcess.h"

namespace {

using testsupport::FindDialogItem;
using testsupport::NearColor;
using testsupport::PressButton;
using testsupport::TDialogScript;
using testsupport::TPagePixels;

// GetTempPathA hands back a path that ends in a backslash, so the name is appended to it directly.
std::string TempFile(const std::string& Name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + Name;
}

// CREATE_ALWAYS truncates a file left by an earlier run. The bytes go out as they are, with no
// newline translation, so callers put \r\n into the text themselves.
void WriteText(const std::string& File, const std::string& Text) {
  HANDLE h = CreateFileA(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(h, Text.data(), DWORD(Text.size()), &n, nullptr);
  CloseHandle(h);
}

// A value file of the main spectrum's 512 bins: loud from First to Last, silent
// elsewhere.
constexpr int kLoud = 1 << 24;
// Writes one decimal number per line, so the line's place is the bin's number. Both ends belong to
// the band: First 20 and Last 40 give 21 lines of 16777216 and 491 lines of 0.
std::string ValueFile(const std::string& Name, int First, int Last) {
  std::string text;
  for (int bin = 0; bin < 512; ++bin) text += std::to_string(bin >= First && bin <= Last ? kLoud : 0) + "\r\n";
  const std::string file = TempFile(Name);
  WriteText(file, text);
  return file;
}

// The band of file A and of file B, far apart on the frequency axis.
constexpr int kA1 = 20, kA2 = 40, kB1 = 300, kB2 = 340;

// The main window and the print setup window, made as the program makes them.
struct TPrintWindows {
  // The application is set up before the forms are made, and the main window comes before the
  // setup window. The global fSetupPrint then points at the setup window that the tests fill in.
  TPrintWindows() {
    InitApplication();
    InitApp();
    main.reset(NewObject<TFrmMain>(nullptr));
    setup.reset(NewObject<TfSetupPrint>(nullptr));
    fSetupPrint = setup.get();
    fileA = ValueFile("sonarwick-print-a.sav", kA1, kA2);
    fileB = ValueFile("sonarwick-print-b.sav", kB1, kB2);
    // A first title is set here, so a test that prints without calling TitleJobs itself still has
    // jobs of its own name.
    TitleJobs();
  }
  // The body runs before the members are destroyed, so the global is cleared while the setup
  // window still exists and is not left pointing at a freed form.
  ~TPrintWindows() {
    fSetupPrint = nullptr;
    DeleteFileA(fileA.c_str());
    DeleteFileA(fileB.c_str());
  }
  // The jobs that follow carry a title of their own.
  std::string TitleJobs() {
    // The process number keeps two runs apart and the counter keeps jobs within a run apart: the
    // third title of process 312 is "SpectrumPage312-3". WaitForJob later finds the job by this
    // text.
    title = "SpectrumPage" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++jobs);
    // The title goes to whichever printer is current at this moment. A printer put in place
    // afterwards with SetPrinter does not get it from here.
    Printer()->SetTitle(title);
    return title;
  }
  // The pages alive now.
  int Pages() const {
    // The count goes through the components that Application holds, which is how a test sees
    // whether the Print button left a page behind.
    int n = 0;
    for (int i = 0; i < Application->GetComponentCount(); ++i)
      if (dynamic_cast<TfPrint*>(Application->GetComponents(i))) ++n;
    return n;
  }
  // A page made and kept by the test (it prints too).
  TOwned<TfPrint> NewPage() { return TOwned<TfPrint>(NewObject<TfPrint>(nullptr)); }
  // Members are destroyed in reverse order, so the setup window goes before the main window.
  TOwned<TFrmMain> main;
  TOwned<TfSetupPrint> setup;
  std::string fileA, fileB, title;
  static inline int jobs = 0;  // titles stay unique across the tests of one run
};

// Chooses File in the shared load dialog while Run runs it.
void ChooseInLoadDialog(TOpenDialog* Dialog, const std::string& File, const std::function<void()>& Run) {
  // The script has to exist before Run is called, because Run does not come back until the dialog
  // is closed. The step is tried again as long as it returns false.
  TDialogScript script({[=] {
    HWND window = Dialog->GetHandle();
    // Until the dialog has a visible window there is nothing to fill in, so the step asks to be
    // called again.
    if (!window || !IsWindowVisible(window)) return false;
    // The name field is looked up under two control ids, 1152 first and then 1148. With neither
    // present the dialog is taken as not ready yet.
    HWND edit = FindDialogItem(window, 1152);
    if (!edit) edit = FindDialogItem(window, 1148);
    if (!edit) return false;
    SetWindowTextA(edit, File.c_str());
    return PressButton(window, IDOK);
  }});
  Run();
  // Without this check a dialog that never opened would go unnoticed, since Run returns normally
  // in that case too.
  EXPECT_TRUE(script.Finished());
}

// The middle (in page pixels) of each bar of the page's spectrum that shows bins
// First .. Last; a bar is the run of columns from one with a start bin to the next.
std::vector<int> ColumnsOf(TfPrint* Page, int First, int Last) {
  // Walks the spectrum's pixel columns. A negative ColumnStart marks a column that continues the
  // bar to its left. The result is empty when no bar overlaps the asked bins, so callers that
  // index it check for that first.
  std::vector<int> xs;
  TZelSpectrum* s = Page->Spectrum;
  const int cols = s->GetColumns();
  for (int col = 0; col < cols; ++col) {
    const int start = s->ColumnStart(col);
    // ColumnEnd is the bin after the bar's last one, which makes this an overlap test: a bar
    // holding bins 18 to 21 ends at 22 and counts for 20 .. 40, while one ending at 20 does not.
    if (start < 0 || start > Last || s->ColumnEnd(col) <= First) continue;
    int end = col + 1;
    while (end < cols && s->ColumnStart(end) < 0) ++end;
    // Adds the control's place on the page and the drawing area's place in the control. A bar
    // starting at column 10 with the next start at 13 has its middle at (10 + 13 - 1) / 2 = 11.
    xs.push_back(s->GetLeft() + s->GetDrawRect().left + (col + end - 1) / 2);
  }
  return xs;
}

// How many of the columns have bar pixels in the lowest quarter of the drawing area.
template <class Pixel>
int BarColumns(TfPrint* Page, const std::vector<int>& Xs, Pixel At, COLORREF Bar) {
  // At is any callable that takes page pixels, so the same count serves the form's picture and the
  // rendered paper. Callers compare the result with Xs.size() for "all bars stand" or with 0 for
  // "none does".
  TZelSpectrum* s = Page->Spectrum;
  const int bottom = s->GetTop() + s->GetDrawRect().bottom - 2;
  const int quarter = (s->GetDrawRect().bottom - s->GetDrawRect().top) / 4;
  int lit = 0;
  for (int x : Xs) {
    // NearColor adds 1 per matching pixel. With a quarter of 90 rows a bar needs more than 30
    // matches, which leaves room for the gaps but not for a stray spot.
    int n = 0;
    for (int y = bottom - quarter; y < bottom; ++y) n += NearColor(At(x, y), Bar);
    // Spots with gaps between them.
    lit += n > quarter / 3;
  }
  return lit;
}

// Dark pixels in a rectangle of the page.
template <class Pixel>
int DarkPixels(Pixel At, int Left, int Top, int Right, int Bottom) {
  // Right and Bottom are exclusive. A pixel counts when its three channels add up to less than
  // 200, so the grey 60,60,60 (180) is dark and 70,70,70 (210) is not.
  int n = 0;
  for (int y = Top; y < Bottom; ++y)
    for (int x = Left; x < Right; ++x) n += GetRValue(At(x, y)) + GetGValue(At(x, y)) + GetBValue(At(x, y)) < 200;
  return n;
}

// ---- The page -------------------------------------------------------------------------

TEST(PrintPage, LaysOutTheHeaderTheSpectrumAndTheMemo) {
  // Everything the page takes from the setup and main windows is put in place before NewPage,
  // because the page is already filled when its creation returns; changes made later would not
  // show in the checks.
  TPrintWindows w;
  w.setup->edMain->SetText("Room 4 Survey");
  w.setup->edProd->SetText("Acme Acoustics");
  w.setup->Memo1->GetLines()->SetText("First line\r\n\tIndented line");
  w.setup->FreezedFile = w.fileA;
  // Settings of the main spectrum the page copies.
  w.main->ZelSpectrum1->SetFrequencyScale(2);
  // Gain, grid and frequency scale are set to known values here and compared with literals below.
  // The other settings are compared with whatever the main spectrum holds.
  w.main->ZelSpectrum1->SetGain(sg6db);
  w.main->ZelSpectrum1->SetDrawGrid(false);
  TOwned<TfPrint> page = w.NewPage();
  ASSERT_TRUE(page->Printed);
  EXPECT_EQ(page->GetColor(), clWhite);
  EXPECT_EQ(page->GetBorderStyle(), bsNone);
  // HandleAllocated is asked first, so the handle is read only when there already is one.
  EXPECT_FALSE(page->HandleAllocated() && IsWindowVisible(page->GetHandle())) << "never shown";

  struct Label {
    TLabel* Control;
    int Left, Top, Width, Height;  // 0: sized by its text
    std::string Text, Font;
    int Pixels;
    bool Bold;
  } labels[] = {
      {page->Label1, 15, 24, 730, 64, "Room 4 Survey", "Times New Roman", 56, false},
      {page->Label2, 320, 92, 0, 0, "Tarv-Products", "Times New Roman", 21, false},
      {page->Label3, 293, 120, 0, 0, "programmable analysis software", "Times New Roman", 13, false},
      {page->Label4, 311, 140, 0, 0, "www.example.com", "Times New Roman", 13, false},
      {page->labProd, 32, 180, 709, 21, "Acme Acoustics", "Times New Roman", 16, true},
      {page->Label5, 32, 672, 705, 305, "First line\r\n\tIndented line\r\n", "Arial", 16, false},
  };
  // A zero width in the table skips the size checks, since such a label takes its size from its
  // text and font.
  for (const Label& l : labels) {
    SCOPED_TRACE(l.Text);
    EXPECT_EQ(l.Control->GetLeft(), l.Left);
    EXPECT_EQ(l.Control->GetTop(), l.Top);
    if (l.Width) {
      EXPECT_EQ(l.Control->GetWidth(), l.Width);
      EXPECT_EQ(l.Control->GetHeight(), l.Height);
    }
    EXPECT_EQ(l.Control->GetCaption(), l.Text);
    EXPECT_EQ(l.Control->GetFont()->GetName(), l.Font);
    // A negative font height means the height of the characters in pixels, without the extra
    // leading, hence 56 in the table and -56 here.
    EXPECT_EQ(l.Control->GetFont()->GetHeight(), -l.Pixels);
    EXPECT_EQ(l.Control->GetFont()->GetStyle().Contains(fsBold), l.Bold);
    if (l.Control != page->Label5) {
      EXPECT_EQ(l.Control->GetAlignment(), taCenter);
    }
  }
  EXPECT_TRUE(page->Label5->GetWordWrap());
  EXPECT_FALSE(page->Label5->GetAutoSize());

  TZelSpectrum* s = page->Spectrum;
  // Stops the test here, because the lines below read through the pointer.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetOwner(), page.get());
  // The rectangle is left, top, right, bottom: 742 wide and 427 high. It lies between the
  // production line, which ends at 201, and the memo, which begins at 672.
  EXPECT_EQ(s->GetBoundsRect(), (TRect{7, 222, 749, 649}));
  EXPECT_FALSE(s->GetEnabled());
  TZelSpectrum* m = w.main->ZelSpectrum1;
  EXPECT_EQ(s->GetLogAmp(), m->GetLogAmp());
  EXPECT_EQ(s->GetFFTLength(), m->GetFFTLength());
  EXPECT_EQ(s->GetLogFreq(), m->GetLogFreq());
  EXPECT_EQ(s->GetSpotSpace(), m->GetSpotSpace());
  EXPECT_EQ(s->GetGain(), sg6db);
  EXPECT_EQ(s->GetDecayMode(), m->GetDecayMode());
  EXPECT_EQ(s->GetWindow(), m->GetWindow());
  EXPECT_EQ(s->GetVerticalScale(), m->GetVerticalScale());
  EXPECT_EQ(s->GetDrawAmpScale(), m->GetDrawAmpScale());
  EXPECT_EQ(s->GetDrawFreqScale(), m->GetDrawFreqScale());
  EXPECT_FALSE(s->GetDrawGrid());
  EXPECT_EQ(s->GetDisplayPeak(), m->GetDisplayPeak());
  EXPECT_EQ(s->GetFrequencyScale(), 2);
  EXPECT_EQ(s->GetSampleRate(), m->GetSampleRate());
  // Bin 20 is the first loud line of file A, so this shows that the values were read from the file
  // and landed in the right bin.
  EXPECT_EQ(s->Values()[kA1], kLoud);

  // The caller owns the bitmap. Its 766 by 996 pixels are the size that the paper is compared
  // against in the printing test.
  TOwned<TBitmap> image(page->GetFormImage());
  EXPECT_EQ(image->GetWidth(), 766);
  EXPECT_EQ(image->GetHeight(), 996);
}

TEST(PrintPage, TheSchemesColourThePageAndItsBars) {
  TPrintWindows w;
  w.setup->FreezedFile = w.fileA;
  w.setup->Memo1->GetLines()->SetText("Memo");
  // The user's bar colours on the main spectrum.
  TZelSpectrum* m = w.main->ZelSpectrum1;
  // The three colours differ from each other and from black. A swapped index shows in the first
  // scheme, and a colour that was copied instead of replaced shows in the second.
  m->SetIndexedColor<0>(clLime);
  m->SetIndexedColor<1>(clYellow);
  m->SetIndexedColor<2>(clFuchsia);
  struct Case {
    int Index;
    TColor Background;
    TColor Bars[3];
  } cases[] = {
      {0, clBlack, {clLime, clYellow, clFuchsia}},
      {1, clWhite, {clBlack, clBlack, clBlack}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scheme " + std::to_string(c.Index));
    // The scheme is chosen before the page is made, so each round needs a new page.
    w.setup->rgBackground->SetItemIndex(c.Index);
    TOwned<TfPrint> page = w.NewPage();
    TZelSpectrum* s = page->Spectrum;
    EXPECT_EQ(s->GetColor(), c.Background);
    EXPECT_EQ(s->GetIndexedColor<0>(), c.Bars[0]);
    EXPECT_EQ(s->GetIndexedColor<1>(), c.Bars[1]);
    EXPECT_EQ(s->GetIndexedColor<2>(), c.Bars[2]);
    TOwned<TBitmap> image(page->GetFormImage());
    // The picture is written only when the environment variable names a folder; the checks do not
    // depend on it.
    if (const char* dir = std::getenv("SONARWICK_SCREENSHOT_DIR"))
      image->SaveToFile(testsupport::WindowsPathOfUnix(std::string(dir) + "/page-image-" + std::to_string(c.Index) + ".bmp"));
    const TPagePixels p = testsupport::PixelsOfBitmap(image.get());
    auto at = [&](int x, int y) { return p.At(x, y); };
    EXPECT_TRUE(NearColor(at(3, 3), RGB(255, 255, 255))) << "white page";
    // The spectrum's own background shows between the spots of a silent bar.
    const std::vector<int> silent = ColumnsOf(page.get(), kB1, kB1);
    // The first silent bar is indexed right below, so an empty list has to end the test here.
    ASSERT_FALSE(silent.empty());
    // Counts the background colour down one column of the drawing area. A tenth of the height is
    // enough, since spots cover part of a bar even when it is silent.
    int background = 0;
    const int y0 = s->GetTop() + s->GetDrawRect().top, y1 = s->GetTop() + s->GetDrawRect().bottom;
    for (int y = y0; y < y1; ++y) background += NearColor(at(silent[0], y), ColorToRGB(c.Background), 8);
    EXPECT_GT(background, (y1 - y0) / 10);
    // Both lists come from the same page, so the two counts below differ only by the band they
    // look at.
    const std::vector<int> a = ColumnsOf(page.get(), kA1, kA2), b = ColumnsOf(page.get(), kB1, kB2);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(BarColumns(page.get(), a, at, ColorToRGB(c.Bars[0])), int(a.size())) << "the loud band stands up";
    EXPECT_EQ(BarColumns(page.get(), b, at, ColorToRGB(c.Bars[0])), 0) << "the silent band does not";
  }
}

// ---- Real printing -------------------------------------------------------------------

// A printed page rendered at the screen's resolution, where the page's pixels are the
// form's pixels from the printable area's corner on.
struct TPrinted {
  TPagePixels P;
  int OffX = 0, OffY = 0;
  // Callers ask in form pixels. With an offset of 24, the form's x of 15 is read from x 39 of the
  // rendering.
  COLORREF At(int X, int Y) const { return P.At(OffX + X, OffY + Y); }
};

// The unprintable margin is asked from the current printer, so this has to run while the printer
// that took the job is still the current one.
TPrinted RenderPrinted(const std::string& Job, const std::string& Png = "") {
  HDC info = Printer()->GetCanvas()->GetHandle();
  const int dpi = GetDeviceCaps(info, LOGPIXELSX);
  HDC screen = GetDC(nullptr);
  const int screenDpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  TPrinted r;
  // Turns the margin from printer dots into screen pixels: 100 dots at 600 dpi become 16 pixels at
  // 96 dpi. The horizontal resolution is used for both axes, which presumes square dots.
  r.OffX = MulDiv(GetDeviceCaps(info, PHYSICALOFFSETX), screenDpi, dpi);
  r.OffY = MulDiv(GetDeviceCaps(info, PHYSICALOFFSETY), screenDpi, dpi);
  r.P = testsupport::RenderJob(Job, screenDpi, Png);
  return r;
}

// Finds the button by its component name. Callers use the result without a check, so the name in
// the form has to stay "Button1".
TButton* PrintButton(TfSetupPrint* Setup) { return dynamic_cast<TButton*>(Setup->FindComponent("Button1")); }

// Runs the print setup window from the menu and clicks "Print" in it, as the user does.
void PrintFromTheMenu(TPrintWindows& W) {
  // The first step waits until the window is on the screen; only then does the second one take the
  // picture and click.
  TDialogScript script({[&] { return W.setup->HandleAllocated() && IsWindowVisible(W.setup->GetHandle()) != 0; },
                        [&] {
                          testsupport::KeepWindowShot(W.setup->GetHandle(), "print-setup");
                          // SendMessage returns after the click has been handled, so the printing
                          // is over before the close is asked for. The close is posted instead, to
                          // be handled after this step has returned.
                          SendMessageA(PrintButton(W.setup.get())->GetHandle(), BM_CLICK, 0, 0);
                          PostMessageA(W.setup->GetHandle(), WM_CLOSE, 0, 0);
                          return true;
                        }});
  dynamic_cast<TMenuItem*>(W.main->FindComponent("PrintSpectrumSetup1"))->Click();
  EXPECT_TRUE(script.Finished());
}

// Where rendered pages are kept to look at, when asked for.
std::string KeptPng(const std::string& Name) {
  // Without the variable the result is an empty string, the same value RenderPrinted takes by
  // default.
  const char* dir = std::getenv("SONARWICK_SCREENSHOT_DIR");
  return dir ? std::string(dir) + "/" + Name : "";
}

TEST(Printing, PrintSendsOnePageInEachSchemeAndRewritesTheMemoFile) {
  TPrintWindows w;
  w.setup->FreezedFile = w.fileA;
  // Bar is the colour expected on paper. The first scheme keeps the main spectrum's own colour,
  // checked below to be clAqua, which is 0,255,255; the second prints black.
  struct Case {
    int Index;
    const char* Memo;
    COLORREF Bar;
  } cases[] = {
      {0, "Black scheme\r\nsecond line", RGB(0, 255, 255)},
      {1, "White scheme", RGB(0, 0, 0)},
  };
  // The main spectrum's colours, as the stored form gives them.
  ASSERT_EQ(w.main->ZelSpectrum1->GetIndexedColor<0>(), clAqua);
  for (const Case& c : cases) {
    SCOPED_TRACE("scheme " + std::to_string(c.Index));
    w.setup->rgBackground->SetItemIndex(c.Index);
    w.setup->Memo1->GetLines()->SetText(c.Memo);
    // A new title for each scheme, so that the job waited for cannot be the one of the round
    // before.
    const std::string title = w.TitleJobs();
    PrintFromTheMenu(w);
    EXPECT_EQ(w.Pages(), 0) << "the page goes once printed";
    // The memo's last line gets a line break in the file even though the text set above ends
    // without one.
    EXPECT_EQ(testsupport::ReadWholeFile(TfSetupPrint::MemoFile()), std::string(c.Memo) + "\r\n");
    const std::string job = testsupport::WaitForJob(title);
    ASSERT_FALSE(job.empty()) << "no job came out";
    // Leaves time for a second job of the same title to appear, which the count would otherwise
    // miss.
    Sleep(300);
    EXPECT_EQ(testsupport::JobsTitled(title), 1) << "one job";
    const TPrinted printed = RenderPrinted(job, KeptPng("printed-page-" + std::to_string(c.Index) + ".png"));
    auto at = [&](int x, int y) { return printed.At(x, y); };

    // A reference page, to know where the spectrum draws.
    w.TitleJobs();
    // Creating a page prints as well, which is why a fresh title was set just before: this page's
    // job stays out of the count above.
    TOwned<TfPrint> page = w.NewPage();
    // The paper shows the page at its size and shape: the form's picture and the
    // rendered page agree nearly everywhere, to its far corner.
    TOwned<TBitmap> image(page->GetFormImage());
    // The two size checks that follow make sure the probes and rectangles below stay inside the
    // rendering.
    const TPagePixels screen = testsupport::PixelsOfBitmap(image.get());
    ASSERT_LE(printed.OffX + 766, printed.P.Width);
    ASSERT_LE(printed.OffY + 996, printed.P.Height);
    // Resampling for the printer and back may move an edge by a pixel.
    auto nearby = [&](int x, int y) {
      // A probe agrees when any of the nine form pixels around it is close in colour.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (NearColor(at(x, y), screen.At(x + dx, y + dy), 60)) return true;
      return false;
    };
    // The probes start at 1 and end before 995 and 765, so the neighbours one pixel away stay
    // inside the form. That makes 199 rows of 153 probes, 30447 in all, of which more than 29533
    // have to agree.
    int same = 0, probes = 0;
    for (int y = 1; y < 995; y += 5)
      for (int x = 1; x < 765; x += 5, ++probes) same += nearby(x, y);
    EXPECT_GT(same, probes * 97 / 100) << same << " of " << probes;
    EXPECT_EQ(BarColumns(page.get(), ColumnsOf(page.get(), kA1, kA2), at, c.Bar),
              int(ColumnsOf(page.get(), kA1, kA2).size()))
        << "the bars in the spectrum's box";
    EXPECT_EQ(BarColumns(page.get(), ColumnsOf(page.get(), kB1, kB2), at, c.Bar), 0);
    // These rectangles are those of the labels in the layout test: the title's box at 15,24 is 730
    // by 64, which ends at 745,88.
    EXPECT_GT(DarkPixels(at, 15, 24, 745, 88), 200) << "the title";
    EXPECT_GT(DarkPixels(at, 32, 180, 741, 201), 50) << "the production line";
    EXPECT_GT(DarkPixels(at, 32, 672, 737, 720), 50) << "the memo";
    // The memo's box reaches down to 672 + 305 = 977, but two lines of 16 pixel text end above
    // 740, so the rest has to be blank.
    EXPECT_EQ(DarkPixels(at, 32, 740, 737, 977), 0) << "below the memo's lines";
  }
  // Printing writes the memo file, so the tests that click Print remove it at their end.
  DeleteFileA(TfSetupPrint::MemoFile().c_str());
}

TEST(Printing, PrintsTheFileChosenHereEvenWhenTheLoadDialogChoseAnotherSince) {
  TPrintWindows w;
  TOpenDialog* shared = w.main->OpenDialog1;
  ChooseInLoadDialog(shared, w.fileA, [&] { dynamic_cast<TButton*>(w.setup->FindComponent("btnFreez"))->Click(); });
  // SameText ignores case, so a path that comes back from the dialog in other capitals still
  // matches.
  EXPECT_TRUE(SameText(w.setup->labFreezed->GetCaption(), w.fileA)) << w.setup->labFreezed->GetCaption();
  EXPECT_EQ(shared->GetTitle(), "Load Spectrum Halvion Peak Data");
  EXPECT_EQ(shared->GetFilter(), "Halvion Peak Data |*.sav");
  // Another command (the background's) takes the shared dialog to file B.
  ChooseInLoadDialog(shared, w.fileB, [&] { shared->Execute(); });
  // The rest proves something only if the shared dialog really names file B by now.
  ASSERT_TRUE(SameText(shared->GetFileName(), w.fileB));

  w.setup->rgBackground->SetItemIndex(1);
  const std::string title = w.TitleJobs();
  // Clicks the button directly; the setup window need not be shown for it.
  PrintButton(w.setup.get())->Click();
  const std::string job = testsupport::WaitForJob(title);
  ASSERT_FALSE(job.empty());
  const TPrinted printed = RenderPrinted(job);
  auto at = [&](int x, int y) { return printed.At(x, y); };
  w.TitleJobs();
  // This page serves for the bars' places. The colours are read from the rendered job.
  TOwned<TfPrint> page = w.NewPage();
  const std::vector<int> a = ColumnsOf(page.get(), kA1, kA2), b = ColumnsOf(page.get(), kB1, kB2);
  EXPECT_EQ(BarColumns(page.get(), a, at, RGB(0, 0, 0)), int(a.size())) << "A's bars are printed";
  EXPECT_EQ(BarColumns(page.get(), b, at, RGB(0, 0, 0)), 0) << "B's are not";
  DeleteFileA(TfSetupPrint::MemoFile().c_str());
}

TEST(Printing, WithoutAReadableValueFileNothingIsPrintedAndNoPageStays) {
  TPrintWindows w;
  const std::string notValues = TempFile("sonarwick-not-values.sav");
  WriteText(notValues, "RIFF\r\nnot a spectrum\r\n");
  // This file is never created, which at the time of printing looks the same as one deleted after
  // it was chosen.
  const std::string deleted = TempFile("sonarwick-deleted.sav");
  const char* oldFile =
      "Tarv-Products change the code of this files to make it 400 % faster.\r"
      "Unfortunately the old files are not anymore compatible with the new files.\r"
      "You have to create new frozen files\r\r"
      "If you have important files from your projects, ask us for a converter tool.";
  struct Case {
    const char* Name;
    std::string File;
    std::string Box;
  } cases[] = {
      {"none chosen", "", "Please select a freezed Background!"},
      {"not a value file", notValues, oldFile},
      {"deleted after it was chosen", deleted, oldFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    w.setup->FreezedFile = c.File;
    std::vector<std::string> boxes;
    // Message boxes are caught here, recorded and answered with OK, so no modal box holds up the
    // run.
    TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& Text, const std::string&, UINT) {
      boxes.push_back(Text);
      return IDOK;
    });
    const std::string title = w.TitleJobs();
    PrintButton(w.setup.get())->Click();
    // The handler refers to this round's list, so it is taken out before the list goes out of
    // scope.
    SetMessageBoxHandler(previous);
    EXPECT_EQ(boxes, std::vector<std::string>{c.Box});
    EXPECT_EQ(w.Pages(), 0) << "no page left behind";
    // That nothing comes can only be shown for a while: the wait gives up after 1.5 seconds and
    // then returns an empty name.
    EXPECT_EQ(testsupport::WaitForJob(title, 1500), "") << "no job";
  }
  DeleteFileA(notValues.c_str());
  DeleteFileA(TfSetupPrint::MemoFile().c_str());
}

// The system's default printer is the user's setting "Device", taken away for one test
// and put back whatever happens.
class TWithoutDefaultPrinter {
 public:
  // Reading the value needs the query right, and deleting and restoring it needs the set right.
  // The key stays open until the destructor writes the value back.
  TWithoutDefaultPrinter() {
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                  KEY_QUERY_VALUE | KEY_SET_VALUE, &FKey);
    char device[512] = {};
    // The buffer is zeroed and one byte is held back, so the text is terminated even when the
    // stored value carries no terminator.
    DWORD size = sizeof device - 1;
    if (RegQueryValueExA(FKey, "Device", nullptr, nullptr, reinterpret_cast<BYTE*>(device), &size) == ERROR_SUCCESS)
      FDevice = device;
    RegDeleteValueA(FKey, "Device");
    // A new printer object replaces the current one, which may already hold a printer. SetPrinter
    // hands back the old one, and it is kept for the destructor.
    FPrevious = SetPrinter(NewObject<TPrinter>());
  }
  ~TWithoutDefaultPrinter() {
    // The earlier printer is put back before the temporary one is freed, so Printer() does not
    // refer to a freed object in between.
    if (TPrinter* used = SetPrinter(FPrevious)) used->Free();
    // An empty text means there was no value before, and then none is written. The size includes
    // the terminator, as REG_SZ data should.
    if (!FDevice.empty())
      RegSetValueExA(FKey, "Device", 0, REG_SZ, reinterpret_cast<const BYTE*>(FDevice.c_str()),
                     DWORD(FDevice.size() + 1));
    RegCloseKey(FKey);
  }

 private:
  HKEY FKey = nullptr;
  std::string FDevice;
  TPrinter* FPrevious = nullptr;
};

TEST(Printing, WithoutAPrinterThePrintersErrorComesAndNoPageStays) {
  TPrintWindows w;
  w.setup->FreezedFile = w.fileA;
  // Declared after the windows, so it is destroyed before them and the user's printer is back by
  // then, also when a check throws.
  TWithoutDefaultPrinter none;
  try {
    PrintButton(w.setup.get())->Click();
    // Reached only when the click returned without an exception.
    ADD_FAILURE() << "printed without a printer";
  } catch (const EPrinter& e) {
    EXPECT_EQ(e.Message, "There is no default printer currently selected");
  }
  EXPECT_EQ(w.Pages(), 0);
  DeleteFileA(TfSetupPrint::MemoFile().c_str());
}

TEST(Printing, PrinterSetupRunsThePrintDialogWhoseChoiceThePrinterKeeps) {
  TPrintWindows w;
  // A printer object of its own takes the landscape choice, so it does not carry over into the
  // tests that follow.
  TPrinter* previous = SetPrinter(NewObject<TPrinter>());
  constexpr int Landscape = 1057, PrinterList = 1136;
  auto* dialog = dynamic_cast<TPrinterSetupDialog*>(w.main->FindComponent("PrinterSetupDialog1"));
  ASSERT_NE(dialog, nullptr);
  std::string listed;
  {
    // The dialog has its controls a little later than its window, so the step returns false until
    // the orientation button is there and visible.
    TDialogScript script({[&] {
      HWND window = dialog->GetHandle();
      HWND landscape = window ? FindDialogItem(window, Landscape) : nullptr;
      if (!landscape || !IsWindowVisible(window)) return false;
      char name[128] = {};
      if (HWND list = FindDialogItem(window, PrinterList)) GetWindowTextA(list, name, sizeof name);
      listed = name;
      // Sent, not posted, so landscape is already selected when OK is pressed.
      SendMessageA(landscape, BM_CLICK, 0, 0);
      return PressButton(window, IDOK);
    }});
    dynamic_cast<TMenuItem*>(w.main->FindComponent("PrinterSetup1"))->Click();
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(listed, "Sonarwick") << "the dialog offers the test printer";
  EXPECT_EQ(Printer()->GetPrinterName(), "Sonarwick");
  EXPECT_EQ(Printer()->GetOrientation(), poLandscape) << "the printer keeps the choice";
  if (TPrinter* used = SetPrinter(previous)) used->Free();
}

TEST(Printing, TwentyPrintsLeaveTheObjectCountsFlat) {
  TPrintWindows w;
  w.setup->FreezedFile = w.fileA;
  w.setup->Memo1->GetLines()->SetText("Leak check");
  auto print = [&] { PrintButton(w.setup.get())->Click(); };
  // Two prints come first so that whatever is created once and then kept is part of the baseline.
  print();
  print();
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  for (int i = 0; i < 20; ++i) print();
  EXPECT_EQ(w.Pages(), 0);
  // The margin is 4 objects over 20 prints. A single object leaked per print would add 20 and
  // fail.
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi + 4);
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user + 4);
  DeleteFileA(TfSetupPrint::MemoFile().c_str());
}

}  // namespace
