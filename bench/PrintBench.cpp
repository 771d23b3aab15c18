// Printing a frozen spectrum: the time from "Print" until the job's PostScript lies in
// the test printer's spool folder, against a plain form of the same size (one picture,
// nothing to build) printed through the same form printing; the size column gives both
// jobs' sizes.
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/App.h"
#include "app/uMain.h"
#include "app/uPrint.h"
#include "app/uSetupPrint.h"
#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/Forms.h"
#include "classlib/Printers.h"
#include "classlib/StdCtrls.h"
#include "tests/support/PrintJobs.h"

namespace {

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) / double(f.QuadPart);
}

// Runs Print and gives the seconds until a new job is in the spool folder, and its
// size.
double TimeToSpool(const std::function<void()>& Print, size_t* Size = nullptr) {
  const size_t before = testsupport::PrinterJobs().size();
  const double start = Now();
  Print();
  for (int i = 0; i < 20000; ++i) {
    const auto jobs = testsupport::PrinterJobs();
    if (jobs.size() > before) {
      const double took = Now() - start;
      if (Size) *Size = testsupport::ReadWholeFile(testsupport::WindowsPathOfUnix(jobs.back())).size();
      return took;
    }
    Sleep(1);
  }
  throw std::runtime_error("no job came out");
}

std::string Megabytes(size_t Bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.2f MB", double(Bytes) / 1e6);
  return text;
}

}  // namespace

BENCHMARK(PrintPage) {
  InitApplication();
  InitApp();
  TOwned<TFrmMain> main(NewObject<TFrmMain>(nullptr));
  TOwned<TfSetupPrint> setup(NewObject<TfSetupPrint>(nullptr));
  fSetupPrint = setup.get();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string values = std::string(temp) + "sonarwick-bench-print.sav";
  {
    std::string text;
    for (int bin = 0; bin < 512; ++bin) text += std::to_string(bin % 40 < 8 ? 1 << 22 : 1 << 12) + "\r\n";
    HANDLE h = CreateFileA(values.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, text.data(), DWORD(text.size()), &n, nullptr);
    CloseHandle(h);
  }
  setup->FreezedFile = values;
  setup->Memo1->GetLines()->SetText("Measured in the bench\r\nsecond line");
  auto* print = dynamic_cast<TButton*>(setup->FindComponent("Button1"));

  // The plain form: the page's picture, taken once, painted as it is.
  TOwned<TForm> plain(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  plain->SetBorderStyle(bsNone);
  plain->SetClientWidth(766);
  plain->SetClientHeight(996);
  TOwned<TBitmap> picture;
  {
    TOwned<TfPrint> page(NewObject<TfPrint>(nullptr));
    picture.reset(page->GetFormImage());
  }
  plain->OnPaint = [&](TObject*) { plain->GetCanvas()->Draw(0, 0, picture.get()); };

  Printer()->SetTitle("bench");
  size_t ours = 0, peer = 0;
  TimeToSpool([&] { print->Click(); }, &ours);
  TimeToSpool([&] { plain->Print(); }, &peer);
  bench.CompareMeasured("one page, job " + Megabytes(ours) + " vs " + Megabytes(peer),
                        [&] { return TimeToSpool([&] { print->Click(); }); },
                        [&] { return TimeToSpool([&] { plain->Print(); }); });
  fSetupPrint = nullptr;
  DeleteFileA(values.c_str());
  DeleteFileA(TfSetupPrint::MemoFile().c_str());
}
