// Skinned windows for the tests: the probe skin's data, plain windows that log their
// messages, skinning and unskinning them, and reading their pixels back.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../support/UnixProcess.h"
#include "SkinFixtures.h"
#include "classlib/Application.h"
#include "classlib/Forms.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"
#include "skin/WinSubClass.h"

namespace skinwindows {

constexpr COLORREF Rgb(int r, int g, int b) { return RGB(r, g, b); }
// The probe skin paints frame f of element e in this colour.
constexpr COLORREF Probe(int element, int frame) { return RGB(5 * element, 10 * frame, 0x5A); }

inline TOwned<TSkinData> ProbeData(const std::string& skin = "probe") {
  TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
  data->GetArchive()->LoadFromFile(skinfixtures::SkinPath(skin + ".skn"));
  data->LoadSkin();
  return data;
}

inline void Pump(int Ms = 50) {
  const DWORD end = GetTickCount() + DWORD(Ms);
  do {
    Application->ProcessMessages();
    Sleep(5);
  } while (int(GetTickCount() - end) < 0);
}

// A top-level window of a class of its own whose procedure logs every message it gets
// (after the skin) and answers the caption-button visibility question with Visible.
class TLoggedWindow {
 public:
  struct Entry {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
  };

  explicit TLoggedWindow(DWORD Style = WS_OVERLAPPEDWINDOW, HMENU Menu = nullptr, int X = 120, int Y = 120,
                         int W = 320, int H = 220, const char* Caption = "Logged") {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
      wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
      wc.lpszClassName = "SkinLoggedWindow";
      RegisterClassA(&wc);
      registered = true;
    }
    FHandle = CreateWindowExA(0, "SkinLoggedWindow", Caption, Style, X, Y, W, H, nullptr, Menu,
                              GetModuleHandleA(nullptr), this);
    SetPropA(FHandle, "SkinTestWindow", this);
  }
  ~TLoggedWindow() {
    if (IsWindow(FHandle)) DestroyWindow(FHandle);
  }
  HWND Handle() const { return FHandle; }
  std::vector<Entry> Log;
  // Whether WM_SYSCOMMAND reaches DefWindowProc (else it is only logged).
  bool PassSysCommands = false;
  LRESULT VisibleAnswer = 0;

  std::vector<WPARAM> SysCommands() const {
    std::vector<WPARAM> out;
    for (const Entry& e : Log)
      if (e.Msg == WM_SYSCOMMAND) out.push_back(e.WParam & 0xFFF0);
    return out;
  }
  int Count(UINT Msg) const {
    int n = 0;
    for (const Entry& e : Log) n += e.Msg == Msg;
    return n;
  }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<TLoggedWindow*>(GetPropA(w, "SkinTestWindow"));
    if (self) {
      self->Log.push_back({m, wp, lp});
      if (m == WM_SYSCOMMAND && !self->PassSysCommands) return 0;
      if (m == SKM_BUTTONVISIBLE) return self->VisibleAnswer;
    }
    if (m == WM_NCDESTROY) RemovePropA(w, "SkinTestWindow");
    return DefWindowProcA(w, m, wp, lp);
  }
  HWND FHandle = nullptr;
};

// Attaches a form skin to the window and finishes attaching as the manager would.
inline TOwned<TWinSkinForm> SkinWindow(HWND Window, TSkinData* Data) {
  TOwned<TWinSkinForm> skin(NewObject<TWinSkinForm>(nullptr));
  skin->SetHandle(Window);
  skin->InitWindow(Data);
  SendMessageA(Window, SKM_FINISH, 0, 1000);
  return skin;
}

// Attaches a form skin (owned by the form) to a form of the class library and finishes
// attaching: every control gets its skin.
inline TWinSkinForm* SkinForm(TCustomForm* Form, TSkinData* Data) {
  TWinSkinForm* skin = NewObject<TWinSkinForm>(Form);
  skin->InitForm(Data, Form);
  SendMessageA(Form->GetHandle(), SKM_FINISH, 0, 1000);
  return skin;
}

// The class name of the skin a control or a window got; empty when none.
template <class T>
std::string SkinClassOf(TWinSkinForm* FormSkin, T Target) {
  TSkinControl* skin = FormSkin->FindControlSkin(Target);
  return skin ? skin->ClassName() : std::string();
}

inline void ShowOnTop(HWND Window) {
  ShowWindow(Window, SW_SHOW);
  SetWindowPos(Window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(Window);
  UpdateWindow(Window);
  Pump(60);
}

// A pixel of the window's own surface, in window points.
inline COLORREF WindowPixel(HWND Window, int X, int Y) {
  HDC dc = GetWindowDC(Window);
  const COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Window, dc);
  return c;
}

// A pixel of the screen.
inline COLORREF ScreenPixel(int X, int Y) {
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(nullptr, dc);
  return c;
}

inline SIZE WindowSize(HWND Window) {
  RECT r{};
  GetWindowRect(Window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// A window point as the screen point the mouse messages carry.
inline LPARAM ScreenPointOf(HWND Window, int X, int Y) {
  RECT r{};
  GetWindowRect(Window, &r);
  return MAKELPARAM(r.left + X, r.top + Y);
}

// The real mouse and keyboard; the Raw forms only queue the input.
inline void RawMouseTo(int X, int Y) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in.mi.dx = LONG((X * 65535 + GetSystemMetrics(SM_CXSCREEN) / 2) / (GetSystemMetrics(SM_CXSCREEN) - 1));
  in.mi.dy = LONG((Y * 65535 + GetSystemMetrics(SM_CYSCREEN) / 2) / (GetSystemMetrics(SM_CYSCREEN) - 1));
  SendInput(1, &in, sizeof in);
}

inline void RawMouseButton(bool Down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
}

// Runs Script on a thread of its own while this thread pumps: input whose handling
// enters a modal loop (a scroll bar's tracking) is released from there.
template <class Script>
void RunInput(Script script, DWORD Ms = 10000) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    script();
    done = true;
  });
  const DWORD end = GetTickCount() + Ms;
  while (!done && int(end - GetTickCount()) > 0) Pump(10);
  worker.join();
  Pump(60);
}

inline void MouseTo(int X, int Y) {
  RawMouseTo(X, Y);
  Pump(40);
}

inline void MouseButton(bool Down) {
  RawMouseButton(Down);
  Pump(40);
}

inline void KeyPress(WORD Key, bool Down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = Key;
  in.ki.dwFlags = Down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof in);
  Pump(40);
}

// A client point of a window on the screen.
inline POINT ScreenOf(HWND Window, int X, int Y) {
  POINT p{X, Y};
  ClientToScreen(Window, &p);
  return p;
}

// A pixel of the window's client area as the screen shows it.
inline COLORREF ClientPixel(HWND Window, int X, int Y) {
  const POINT p = ScreenOf(Window, X, Y);
  return ScreenPixel(p.x, p.y);
}

// The window as the screen shows it, written as a bitmap into the folder that
// SONARWICK_SKIN_SHOTS names (a Unix path); nothing without it.
inline void ShootWindow(HWND Window, const std::string& Name) {
  const char* folder = getenv("SONARWICK_SKIN_SHOTS");
  if (!folder) return;
  Pump(80);
  RECT r{};
  GetWindowRect(Window, &r);
  TOwned<TBitmap> shot(NewObject<TBitmap>());
  shot->SetPixelFormat(pf24bit);
  shot->SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, shot->GetWidth(), shot->GetHeight(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  shot->SaveToFile(testsupport::WindowsPathOfUnix(std::string(folder) + "/" + Name + ".bmp"));
}

// The client area of a window as the screen shows it, read at once.
class TScreenShot {
 public:
  explicit TScreenShot(HWND Window) {
    RECT r{};
    GetClientRect(Window, &r);
    FWidth = r.right;
    FHeight = r.bottom;
    const POINT origin = ScreenOf(Window, 0, 0);
    FPixels.resize(size_t(FWidth) * size_t(FHeight));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), FWidth, -FHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, FWidth, FHeight, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const DWORD*>(bits);
    for (size_t i = 0; i < FPixels.size(); ++i) FPixels[i] = RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  COLORREF At(int X, int Y) const { return FPixels[size_t(Y) * size_t(FWidth) + size_t(X)]; }

 private:
  int FWidth = 0, FHeight = 0;
  std::vector<COLORREF> FPixels;
};

}  // namespace skinwindows
