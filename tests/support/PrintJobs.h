// The jobs of the test runtime's printer: each finished job's PostScript lands in
// $SONARWICK_PRINTER_JOBS; ghostscript renders a page to pixels.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/Exceptions.h"
#include "tests/support/UnixProcess.h"

namespace testsupport {

inline std::string PrinterJobFolder() {
  const char* dir = std::getenv("SONARWICK_PRINTER_JOBS");
  return dir ? dir : "";
}

inline std::string ReadWholeFile(const std::string& WindowsPath) {
  std::ifstream in(WindowsPath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The jobs in the folder now (Unix paths).
inline std::vector<std::string> PrinterJobs() {
  std::vector<std::string> jobs;
  const std::string folder = PrinterJobFolder();
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((WindowsPathOfUnix(folder) + "\\job-*.ps").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return jobs;
  do jobs.push_back(folder + "/" + found.cFileName);
  while (FindNextFileA(find, &found));
  FindClose(find);
  return jobs;
}

// How many finished jobs carry this title.
inline int JobsTitled(const std::string& Title) {
  int n = 0;
  for (const std::string& job : PrinterJobs())
    n += ReadWholeFile(WindowsPathOfUnix(job)).find("%%Title: " + Title + "\n") != std::string::npos;
  return n;
}

// The Unix path of the finished job with this title, or "" when none came within Ms.
inline std::string WaitForJob(const std::string& Title, DWORD Ms = 30000) {
  const std::string mark = "%%Title: " + Title + "\n";
  const DWORD end = GetTickCount() + Ms;
  do {
    for (const std::string& job : PrinterJobs()) {
      const std::string text = ReadWholeFile(WindowsPathOfUnix(job));
      // The backend puts a job in place whole.
      if (text.find(mark) != std::string::npos) return job;
    }
    Sleep(50);
  } while (int(end - GetTickCount()) > 0);
  return "";
}

// A job's first page as pixels (row by row from the top, COLORREFs), at Dpi.
struct TPagePixels {
  int Width = 0, Height = 0;
  std::vector<COLORREF> Rgb;
  COLORREF At(int X, int Y) const { return Rgb[size_t(Y) * size_t(Width) + size_t(X)]; }
};

inline TPagePixels PixelsOfBitmap(TBitmap* Page) {
  TPagePixels p{Page->GetWidth(), Page->GetHeight(), {}};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = p.Width;
  info.bmiHeader.biHeight = -p.Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> bgr(size_t(p.Width) * size_t(p.Height));
  GetDIBits(Page->GetCanvas()->GetHandle(), Page->GetHandle(), 0, UINT(p.Height), bgr.data(), &info,
            DIB_RGB_COLORS);
  p.Rgb.reserve(bgr.size());
  for (DWORD v : bgr) p.Rgb.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
  return p;
}

// Renders the job's first page with ghostscript; PngCopy (Unix path, optional) keeps
// a PNG of it to look at.
inline TPagePixels RenderJob(const std::string& Job, int Dpi, const std::string& PngCopy = "") {
  const std::string out = UnixTempPath("page-" + std::to_string(GetCurrentProcessId()) + ".bmp");
  const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -r" + std::to_string(Dpi) + " -dLastPage=1 ";
  if (RunUnix(gs + "-sDEVICE=bmp16m -sOutputFile=" + out + " " + Job) != 0) throw Exception("ghostscript failed");
  if (!PngCopy.empty()) RunUnix(gs + "-sDEVICE=png16m -sOutputFile=" + PngCopy + " " + Job);
  TOwned<TBitmap> page(NewObject<TBitmap>());
  page->LoadFromFile(WindowsPathOfUnix(out));
  DeleteFileA(WindowsPathOfUnix(out).c_str());
  return PixelsOfBitmap(page.get());
}

inline bool NearColor(COLORREF A, COLORREF B, int Tolerance = 40) {
  return std::abs(GetRValue(A) - GetRValue(B)) < Tolerance && std::abs(GetGValue(A) - GetGValue(B)) < Tolerance &&
         std::abs(GetBValue(A) - GetBValue(B)) < Tolerance;
}

}  // namespace testsupport
