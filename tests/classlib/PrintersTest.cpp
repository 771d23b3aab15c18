// SetPrinter is also a Win32 macro: seen the way the printer's own source sees it.
#include <windows.h>
#include <winspool.h>

#include "classlib/Printers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "classlib/Application.h"
#include "classlib/Bitmap.h"
#include "classlib/Dialogs.h"
#include "classlib/Forms.h"
#include "tests/support/DialogScript.h"
#include "tests/support/UnixProcess.h"

namespace {

using testsupport::RunUnix;
using testsupport::UnixTempPath;
using testsupport::WindowsPathOfUnix;

// The runtime's printer leaves every job's PostScript in this folder.
std::string JobFolder() {
  // getenv gives null for an unset variable, and a std::string must not be built from null, so an
  // unset variable becomes an empty name.
  const char* dir = std::getenv("SONARWICK_PRINTER_JOBS");
  return dir ? dir : "";
}

std::string ReadFile(const std::string& windowsPath) {
  // Binary mode keeps line ends as they were written, which matters because WaitForJob searches
  // for a title followed by a bare newline. A file that cannot be opened reads as an empty string,
  // so it simply fails to match.
  std::ifstream in(windowsPath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The Unix path of the finished job with this title, or "" when none came in time.
std::string WaitForJob(const std::string& title) {
  const std::string folder = JobFolder();
  // The newline belongs to the mark so that only a whole title matches: looking for "FormPrint7s1"
  // must not find a job titled "FormPrint7s12".
  const std::string mark = "%%Title: " + title + "\n";
  // 300 rounds with a sleep of 100 ms give a job about 30 seconds to appear, plus the time spent
  // reading files.
  for (int attempt = 0; attempt < 300; ++attempt) {
    WIN32_FIND_DATAA found;
    // Files are searched and read here through their Windows path, while the path returned stays a
    // Unix one, because RenderPage and the final rm hand it to Unix commands.
    HANDLE find = FindFirstFileA((WindowsPathOfUnix(folder) + "\\job-*.ps").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      std::string match;
      do {
        const std::string path = folder + "/" + found.cFileName;
        if (ReadFile(WindowsPathOfUnix(path)).find(mark) != std::string::npos) match = path;
      } while (match.empty() && FindNextFileA(find, &found));
      // The search handle is closed before the match is returned, so neither a hit nor another
      // round leaves it open.
      FindClose(find);
      if (!match.empty()) return match;
    }
    Sleep(100);
  }
  return "";
}

// The job's first page as the paper would show it, at the screen's resolution.
TBitmap* RenderPage(const std::string& job, int dpi) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // page.
  const std::string out = UnixTempPath("page-" + std::to_string(GetCurrentProcessId()) + ".bmp");
  const int rc = RunUnix("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bmp16m -r" + std::to_string(dpi) +
                         " -dLastPage=1 -sOutputFile=" + out + " " + job);
  // The exit code is checked before the bitmap is created, so a failed rendering leaves no object
  // behind.
  if (rc != 0) throw Exception("Ghostscript failed with " + std::to_string(rc));
  // The caller owns this bitmap and must free it; the form test wraps it in a TOwned.
  auto* page = NewObject<TBitmap>();
  page->LoadFromFile(WindowsPathOfUnix(out));
  DeleteFileA(WindowsPathOfUnix(out).c_str());
  return page;
}

// The page's pixels, row by row from the top, as COLORREFs.
struct Pixels {
  int width, height;
  std::vector<COLORREF> rgb;
  // Rows follow each other without gaps: in a picture 100 wide, the pixel at (5, 2) is element
  // 205. Callers must keep x below width and y below height, with neither negative.
  COLORREF At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

Pixels PixelsOf(TBitmap* page) {
  Pixels p{page->GetWidth(), page->GetHeight(), {}};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = p.width;
  // A negative height asks GetDIBits for rows from the top down. With a positive one the first row
  // would be the bottom of the page, and At would read the picture upside down.
  info.bmiHeader.biHeight = -p.height;
  info.bmiHeader.biPlanes = 1;
  // With 32 bits a pixel fills exactly one DWORD and rows need no padding, so width times height
  // elements hold the whole picture.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> bgr(size_t(p.width) * size_t(p.height));
  GetDIBits(page->GetCanvas()->GetHandle(), page->GetHandle(), 0, UINT(p.height), bgr.data(), &info,
            DIB_RGB_COLORS);
  p.rgb.reserve(bgr.size());
  // The bitmap keeps blue in the low byte and a COLORREF keeps red there, so the two are swapped:
  // 0x00FF0000 from the bitmap is pure red and becomes RGB(255, 0, 0), which is 0x000000FF.
  for (DWORD v : bgr) p.rgb.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
  return p;
}

bool Near(COLORREF a, COLORREF b) {
  // Each channel may differ by up to 23, which absorbs small colour shifts from printing and
  // rendering: 240 against 255 passes, 231 against 255 does not. The channels widen to int before
  // subtracting, so a negative difference is handled by abs.
  return std::abs(GetRValue(a) - GetRValue(b)) < 24 && std::abs(GetGValue(a) - GetGValue(b)) < 24 &&
         std::abs(GetBValue(a) - GetBValue(b)) < 24;
}

// A form never shown, 160 x 100: red left half, blue right half, a green band along the
// bottom.
TForm* NewPictureForm() {
  InitApplication();
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  // Without a border or caption, the client size set below is the size of the whole window.
  form->SetBorderStyle(bsNone);
  form->SetColor(clWhite);
  form->SetClientWidth(160);
  form->SetClientHeight(100);
  // The handler keeps a plain pointer to the form, which holds because the form itself stores the
  // handler. The three rectangles exclude their right and bottom edges and together cover all 160
  // x 100 pixels, so no white remains and the box of coloured pixels found on paper is the full
  // picture.
  form->OnPaint = [form](TObject*) {
    TCanvas* c = form->GetCanvas();
    c->GetBrush()->SetColor(clRed);
    c->FillRect(TRect{0, 0, 80, 70});
    c->GetBrush()->SetColor(clBlue);
    c->FillRect(TRect{80, 0, 160, 70});
    c->GetBrush()->SetColor(clLime);
    c->FillRect(TRect{0, 70, 160, 100});
  };
  return form;
}

TEST(Printer, TheRuntimePrinterIsListedAndIsTheDefault) {
  TOwned<TPrinter> printer(NewObject<TPrinter>());
  const int index = printer->GetPrinters()->IndexOf("Sonarwick");
  ASSERT_GE(index, 0);
  EXPECT_EQ(printer->GetPrinterIndex(), index);
  EXPECT_EQ(printer->GetPrinterName(), "Sonarwick");
  EXPECT_GT(printer->GetPageWidth(), 1000);
  EXPECT_GT(printer->GetPageHeight(), printer->GetPageWidth());
  printer->SetOrientation(poLandscape);
  EXPECT_EQ(printer->GetOrientation(), poLandscape);
  EXPECT_GT(printer->GetPageWidth(), printer->GetPageHeight());
  // Turning back to portrait shows that the page size follows the orientation both ways and is not
  // fixed by the first change.
  printer->SetOrientation(poPortrait);
  EXPECT_LT(printer->GetPageWidth(), printer->GetPageHeight());
}

TEST(Printer, RefusesWhatIsNotValid) {
  TOwned<TPrinter> printer(NewObject<TPrinter>());
  const int count = printer->GetPrinters()->GetCount();
  // The count is the first index past the end and -2 the first one below -1. The value -1 is left
  // out because it is valid: it selects the default printer.
  for (int bad : {count, count + 5, -2}) {
    try {
      printer->SetPrinterIndex(bad);
      ADD_FAILURE() << "index " << bad << " taken";
    } catch (const EPrinter& e) {
      EXPECT_EQ(e.Message, "Printer selected is not valid");
    }
  }
  // The refused indexes must leave the earlier selection, the default printer, in place.
  EXPECT_EQ(printer->GetPrinterIndex(), printer->GetPrinters()->IndexOf("Sonarwick"));
  EXPECT_THROW(printer->EndDoc(), EPrinter);
  EXPECT_THROW(printer->NewPage(), EPrinter);
  EXPECT_THROW(printer->Abort(), EPrinter);
  printer->SetTitle("Refused" + std::to_string(GetCurrentProcessId()));
  // From here a job is open, which turns the rules round: a second BeginDoc and changes of printer
  // or orientation are refused until Abort ends the job.
  printer->BeginDoc();
  EXPECT_TRUE(printer->GetPrinting());
  EXPECT_THROW(printer->BeginDoc(), EPrinter);
  EXPECT_THROW(printer->SetPrinterIndex(-1), EPrinter);
  EXPECT_THROW(printer->SetOrientation(poLandscape), EPrinter);
  printer->Abort();
  EXPECT_FALSE(printer->GetPrinting());
  // The aborted state outlives the job, so it can still be asked for when GetPrinting is already
  // false.
  EXPECT_TRUE(printer->GetAborted());
}

// The system's default printer is the user's setting "Device" ("name,driver,port"),
// taken away for one test and put back whatever happens.
class WithoutDefaultPrinter {
 public:
  WithoutDefaultPrinter() {
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, &FKey) != ERROR_SUCCESS)
      throw Exception("no printer settings");
    char device[512] = {};
    // One byte is held back so that the zeroed buffer still ends in a zero when the stored text
    // comes without one.
    DWORD size = sizeof device - 1;
    if (RegQueryValueExA(FKey, "Device", nullptr, nullptr, reinterpret_cast<BYTE*>(device), &size) ==
        ERROR_SUCCESS)
      FDevice = device;
    RegDeleteValueA(FKey, "Device");
  }
  ~WithoutDefaultPrinter() {
    // An empty FDevice means that no setting was read, so none is written back.
    if (!FDevice.empty())
      RegSetValueExA(FKey, "Device", 0, REG_SZ, reinterpret_cast<const BYTE*>(FDevice.c_str()),
                     DWORD(FDevice.size() + 1));
    RegCloseKey(FKey);
  }

 private:
  HKEY FKey = nullptr;
  std::string FDevice;
};

TEST(Printer, WithoutADefaultPrinterTheDefaultCannotBeChosen) {
  TOwned<TPrinter> printer(NewObject<TPrinter>());
  // The index is looked up while the default still exists, so that the printer can be chosen by
  // number once it is gone.
  const int index = printer->GetPrinters()->IndexOf("Sonarwick");
  {
    WithoutDefaultPrinter noDefault;
    // The first round asks for the current index and the second selects -1. The printer object was
    // made while a default existed, so the error expected in both shows that the default is looked
    // up when needed, not remembered from creation.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        if (attempt == 0) printer->GetPrinterIndex();
        else printer->SetPrinterIndex(-1);
        ADD_FAILURE() << "a default printer was chosen";
      } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message, "There is no default printer currently selected");
      }
    }
    // A printer chosen by its index needs no default.
    printer->SetPrinterIndex(index);
    EXPECT_EQ(printer->GetPrinterName(), "Sonarwick");
  }
  // The block's end has put the setting back, so the same call that raised inside it must now
  // succeed.
  printer->SetPrinterIndex(-1);
  EXPECT_EQ(printer->GetPrinterIndex(), index);
}

// Print puts the picture at the printable area's corner, as large as the scale says,
// with its colours where the form has them.
TEST(Printer, FormPrintsItsPictureScaledAsAsked) {
  TOwned<TForm> form(NewPictureForm());
  TPrinter* printer = Printer();
  HDC info = printer->GetCanvas()->GetHandle();
  const int dpi = GetDeviceCaps(info, LOGPIXELSX);
  // These are the distances from the paper's edge to the printable area, in printer pixels. The
  // rendered page shows the whole paper, so the picture is expected to start at this offset and
  // not at 0.
  const int offsetX = GetDeviceCaps(info, PHYSICALOFFSETX), offsetY = GetDeviceCaps(info, PHYSICALOFFSETY);
  const int pageW = printer->GetPageWidth();
  HDC screen = GetDC(nullptr);
  const int screenDpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // Rendered at the screen's resolution, proportional printing gives the form's size.
  const int render = screenDpi;
  // Converts printer pixels to pixels of the rendered page, rounding to the nearest: with a 600
  // dpi printer and a 96 dpi screen, 160 becomes 25.6 and so 26.
  auto toRender = [&](int printerPixels) { return MulDiv(printerPixels, render, dpi); };
  struct Case {
    TPrintScale scale;
    int width, height;
  };
  // With poNone one form pixel is one printer pixel, so the result shrinks by the ratio of the
  // resolutions. With poPrintToFit the width fills the page and the height keeps the form's
  // proportions: a page 4800 pixels wide gives a height of 3000.
  const Case cases[] = {
      {poProportional, 160, 100},
      {poNone, toRender(160), toRender(100)},
      {poPrintToFit, toRender(pageW), toRender(MulDiv(100, pageW, 160))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale));
    // Process id and scale make the title unique, so WaitForJob cannot pick up another process's
    // job or that of an earlier round.
    const std::string title = "FormPrint" + std::to_string(GetCurrentProcessId()) + "s" + std::to_string(c.scale);
    form->SetPrintScale(c.scale);
    printer->SetTitle(title);
    form->Print();
    EXPECT_FALSE(printer->GetPrinting());
    const std::string job = WaitForJob(title);
    ASSERT_FALSE(job.empty()) << "no job came out";
    TOwned<TBitmap> page(RenderPage(job, render));
    const Pixels pixels = PixelsOf(page.get());
    // The box of what is not white.
    int left = pixels.width, top = pixels.height, right = -1, bottom = -1;
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x)
        if (!Near(pixels.At(x, y), RGB(255, 255, 255))) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    // This must stop the test, because the width worked out from an empty box would be negative
    // and the samples below would fall outside the pixels.
    ASSERT_GE(right, 0) << "blank page";
    EXPECT_NEAR(left, toRender(offsetX), 1);
    EXPECT_NEAR(top, toRender(offsetY), 1);
    // Both edges are part of the box, hence the 1: from 10 to 169 there are 160 pixels.
    const int w = right - left + 1, h = bottom - top + 1;
    EXPECT_NEAR(w, c.width, 2);
    EXPECT_NEAR(h, c.height, 2);
    // Samples are taken at fractions of the measured box, so the same points serve every scale.
    // For a box of 160 x 100, (0.25, 0.35) is pixel (40, 35) in the red half, and 0.85 is row 85,
    // inside the band that begins at row 70.
    auto at = [&](double fx, double fy) { return pixels.At(left + int(fx * w), top + int(fy * h)); };
    EXPECT_TRUE(Near(at(0.25, 0.35), RGB(255, 0, 0))) << std::hex << at(0.25, 0.35);
    EXPECT_TRUE(Near(at(0.75, 0.35), RGB(0, 0, 255))) << std::hex << at(0.75, 0.35);
    EXPECT_TRUE(Near(at(0.5, 0.85), RGB(0, 255, 0))) << std::hex << at(0.5, 0.85);
    EXPECT_TRUE(Near(at(0.1, 0.85), RGB(0, 255, 0)));
    RunUnix("rm -f " + job);
  }
}

// The printer dialogs work on a printer of their own, which goes afterwards.
class PrinterDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    // SetPrinter hands back the printer it replaces, which is kept so that TearDown can reinstate
    // it.
    FPrevious = SetPrinter(NewObject<TPrinter>());
  }
  void TearDown() override {
    // The old printer is put back first and the test's own freed after that, so the shared printer
    // never refers to a freed object.
    if (TPrinter* used = SetPrinter(FPrevious)) used->Free();
  }

 private:
  TPrinter* FPrevious = nullptr;
};

TEST_F(PrinterDialogTest, TheChosenSettingsStayWithThePrinterAndTheNextDialogStartsFromThem) {
  using testsupport::FindDialogItem;
  using testsupport::PressButton;
  using testsupport::TDialogScript;
  constexpr int Portrait = 1056, Landscape = 1057, CopiesEdit = 1154;
  TOwned<TPrinterSetupDialog> setup(NewObject<TPrinterSetupDialog>(nullptr));
  int shown = 0;
  setup->OnShow = [&](TObject*) { ++shown; };
  {
    // The script is set up before Execute, which does not return until the dialog closes. The step
    // reports false while the button is missing or the window is not yet visible.
    TDialogScript script({[&] {
      HWND window = setup->GetHandle();
      HWND landscape = window ? FindDialogItem(window, Landscape) : nullptr;
      if (!landscape || !IsWindowVisible(window)) return false;
      // SendMessage returns only after the button has handled the click, so landscape is already
      // chosen when OK is pressed.
      SendMessageA(landscape, BM_CLICK, 0, 0);
      return PressButton(window, IDOK);
    }});
    ASSERT_TRUE(setup->Execute());
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Printer()->GetPrinterName(), "Sonarwick");
  EXPECT_EQ(Printer()->GetOrientation(), poLandscape);
  EXPECT_GT(Printer()->GetPageWidth(), Printer()->GetPageHeight());

  // -1 is neither BST_CHECKED nor BST_UNCHECKED, so the checks below cannot pass unless the script
  // really read both buttons.
  LRESULT landscapeShown = -1, portraitShown = -1;
  {
    TDialogScript script({[&] {
      HWND window = setup->GetHandle();
      if (!window || !FindDialogItem(window, Landscape)) return false;
      landscapeShown = SendMessageA(FindDialogItem(window, Landscape), BM_GETCHECK, 0, 0);
      portraitShown = SendMessageA(FindDialogItem(window, Portrait), BM_GETCHECK, 0, 0);
      return PressButton(window, IDCANCEL);
    }});
    EXPECT_FALSE(setup->Execute());
  }
  EXPECT_EQ(landscapeShown, BST_CHECKED);
  EXPECT_EQ(portraitShown, BST_UNCHECKED);
  EXPECT_EQ(Printer()->GetOrientation(), poLandscape);  // a cancelled dialog changes nothing

  TOwned<TPrintDialog> print(NewObject<TPrintDialog>(nullptr));
  {
    TDialogScript script({[&] {
      HWND window = print->GetHandle();
      HWND copies = window ? FindDialogItem(window, CopiesEdit) : nullptr;
      if (!copies || !IsWindowVisible(window)) return false;
      SetWindowTextA(copies, "3");
      return PressButton(window, IDOK);
    }});
    ASSERT_TRUE(print->Execute());
  }
  EXPECT_EQ(print->GetCopies(), 3);
  // The print dialog works on the same shared printer, and confirming it with a new number of
  // copies must not reset the orientation.
  EXPECT_EQ(Printer()->GetOrientation(), poLandscape);
}

}  // namespace
