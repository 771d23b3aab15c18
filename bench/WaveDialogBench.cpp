// The wave open dialog's preview: a 3 MB file (44.1 kHz 16-bit stereo) drawn column by
// column into the preview area, against plain code doing the same work (the file read
// in the same blocks with ReadFile under the hourglass, a loop for each channel's extremes
// in time order per block, the same lines and fills and a GDI flush per column).
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/Forms.h"
#include "controls/ZelControls.h"
#include "controls/ZelCstDlg.h"
#include "engine/ZelWave.h"

namespace {

class TBenchWaveDialog : public TZelWaveOpenDialog {
  DECLARE_CLASS(TBenchWaveDialog, TZelWaveOpenDialog)
  using TZelWaveOpenDialog::SelectionChanged;
  using TZelWaveOpenDialog::TZelWaveOpenDialog;
};
IMPLEMENT_CLASS(TBenchWaveDialog, TZelWaveOpenDialog)

std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }

// A 3 MB wave of a swelling 440 Hz tone, written to the temporary folder.
std::string WriteFile3MB() {
  const uint32_t data = 3u << 20;
  std::string s = "RIFF" + Le32(36 + data) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(2) + Le32(44100) + Le32(44100 * 4) +
                  Le16(4) + Le16(16) + "data" + Le32(data);
  for (uint32_t i = 0; i < data / 4; ++i) {
    const double t = i / 44100.0;
    const auto v = int16_t(std::lround(30000 * std::sin(t) * std::sin(2 * std::numbers::pi * 440 * t)));
    s += Le16(uint16_t(v)) + Le16(uint16_t(-v));
  }
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string name = std::string(temp) + "bench-preview-" + std::to_string(GetCurrentProcessId()) + ".wav";
  HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, s.data(), DWORD(s.size()), &written, nullptr);
  CloseHandle(h);
  if (written != s.size()) throw std::runtime_error("cannot write the benchmark's wave");
  return name;
}

void Fill(HDC DC, const RECT& R, COLORREF Color) {
  HBRUSH b = CreateSolidBrush(Color);
  FillRect(DC, &R, b);
  DeleteObject(b);
}

int Y(const RECT& R, int V) {
  const int h = R.bottom - R.top;
  return std::clamp(int(R.bottom - 1 - MulDiv(V + 32767, h, 65535)), int(R.top), int(R.bottom - 1));
}

// The same drawing done plainly: ReadFile in blocks, a min/max loop, lines and fills.
void PlainPreview(const std::string& Name, HDC DC, const RECT& Rect) {
  RECT r = Rect;
  InflateRect(&r, -2, -2);
  const int w = r.right - r.left, middle = r.top + (r.bottom - r.top) / 2;
  Fill(DC, r, RGB(0, 0, 0));
  // The hourglass while the whole file is read, as the dialog shows it.
  const HCURSOR cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  HANDLE h = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFilePointer(h, 44, nullptr, FILE_BEGIN);
  const int32_t bytes = std::max(((3 << 20) / w) & ~3, 4);
  std::vector<int16_t> block(size_t(bytes) / 2);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HGDIOBJ old = SelectObject(DC, pen);
  MoveToEx(DC, r.left, middle, nullptr);
  for (int x = 0; x < w; ++x) {
    DWORD got = 0;
    if (!ReadFile(h, block.data(), DWORD(bytes), &got, nullptr) || got == 0) break;
    // Per channel the least and greatest sample (first occurrences), in time order.
    int lo[2] = {INT_MAX, INT_MAX}, hi[2] = {INT_MIN, INT_MIN};
    size_t loAt[2] = {0, 0}, hiAt[2] = {0, 0};
    for (size_t i = 0; i < got / 2; ++i) {
      const int c = int(i & 1), v = block[i];
      if (v < lo[c]) lo[c] = v, loAt[c] = i;
      if (v > hi[c]) hi[c] = v, hiAt[c] = i;
    }
    int first[2], second[2];
    for (int c = 0; c < 2; ++c) {
      first[c] = loAt[c] <= hiAt[c] ? lo[c] : hi[c];
      second[c] = loAt[c] <= hiAt[c] ? hi[c] : lo[c];
    }
    Fill(DC, RECT{r.left + x, r.top, r.left + x + 1, r.bottom}, RGB(0, 0, 0));
    LineTo(DC, r.left + x, Y(r, std::min(first[0], first[1])));
    LineTo(DC, r.left + x, Y(r, std::max(second[0], second[1])));
    if (x < w - 1) Fill(DC, RECT{r.left + x + 1, r.top, r.left + x + 2, r.bottom}, RGB(255, 0, 0));
    GdiFlush();
  }
  SelectObject(DC, old);
  DeleteObject(pen);
  CloseHandle(h);
  SetCursor(cursor);
}

}  // namespace

BENCHMARK(WavePreviewDrawing) {
  InitApplication();
  InitControls();
  const std::string name = WriteFile3MB();
  TOwned<TForm> parent(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  parent->SetBorderStyle(bsNone);
  parent->SetBounds(0, 0, 640, 160);
  parent->Show();
  TOwned<TBenchWaveDialog> dialog(NewObject<TBenchWaveDialog>(nullptr));
  dialog->SetPreview(true);
  auto request = dialog->MakeRequest();
  HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), "CUSTOMWAVEOPENDLG", parent->GetHandle(),
                                   reinterpret_cast<DLGPROC>(&TZelCustomOpenDialog::HookProc),
                                   reinterpret_cast<LPARAM>(&request->Ofn));
  if (!window) throw std::runtime_error("no preview template");
  dialog->SelectionChanged(name);
  if (dialog->GetWave()->GetDataSize() != (3 << 20)) throw std::runtime_error("the wave did not load");
  RECT area;
  GetClientRect(GetDlgItem(window, idcPreviewArea), &area);
  // Both draw into bitmaps of the area's size on the screen's format.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Both draw the same picture.
  auto picture = [&] {
    std::vector<uint32_t> pixels(size_t(area.right) * size_t(area.bottom));
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), area.right, -area.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SelectObject(dc, old);
    GetDIBits(dc, bitmap, 0, UINT(area.bottom), pixels.data(), &info, DIB_RGB_COLORS);
    SelectObject(dc, bitmap);
    return pixels;
  };
  dialog->DrawPreview(dc, area);
  const std::vector<uint32_t> oursPicture = picture();
  PlainPreview(name, dc, area);
  if (picture() != oursPicture) throw std::runtime_error("the plain drawing differs");
  bench.Compare(
      "3 MB, " + std::to_string(area.right - 4) + " columns", [&] { dialog->DrawPreview(dc, area); },
      [&] { PlainPreview(name, dc, area); });
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DestroyWindow(window);
  DeleteFileA(name.c_str());
}
