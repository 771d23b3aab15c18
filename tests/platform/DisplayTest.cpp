// The runtime's display: a real window on Xvfb, painted and read back.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Paints a red rectangle in a white window and reads pixels back through the window's own device
// context and then the screen's. The procedure paints only in answer to WM_PAINT, so the test
// forces that message through with UpdateWindow before it reads anything.
LRESULT CALLBACK PaintRed(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{10, 10, 50, 30};
    FillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(wnd, &ps);
    return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

TEST(Display, PaintedWindowReadsBack) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PaintRed;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "SonarwickDisplayProbe";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND wnd = CreateWindowExA(0, wc.lpszClassName, "probe", WS_POPUP | WS_VISIBLE, 100, 100, 200,
                             100, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(wnd);
  UpdateWindow(wnd);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

  HDC dc = GetDC(wnd);
  EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 0, 0));
  // FillRect leaves out the right and bottom edges, so (49, 29) is the last red pixel and (50, 30)
  // is already background.
  EXPECT_EQ(GetPixel(dc, 49, 29), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 50, 30), RGB(255, 255, 255));
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32) << "the display runs at 24-bit depth";
  ReleaseDC(wnd, dc);

  // The same pixels as the screen shows them.
  HDC screen = GetDC(nullptr);
  // A popup without a border has its client area at the window's corner, so client (20, 20) is
  // screen (120, 120).
  EXPECT_EQ(GetPixel(screen, 120, 120), RGB(255, 0, 0));
  ReleaseDC(nullptr, screen);
  DestroyWindow(wnd);
  UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

}  // namespace
