/*
 * Takes over the window procedure of a popup menu and paints the skin's picture as its frame and
 * background. Messages arrive in WndProc through the instance made by Attach; while the skin
 * manager is off, nearly all go straight on to the previous procedure. The painting paths rely on
 * Compose, which builds a picture of the whole window, and then copy all or part of it. The
 * picture stays between paints so that owner-drawn items can take their background from it.
 * Destroying the window detaches the skin.
 */
#include "WinSkinMenu.h"

#include <algorithm>

#include "classlib/Canvas.h"
#include "classlib/GdiHandles.h"
#include "classlib/MessageWindow.h"
#include "skin/SkinManager.h"
#include "skin/SkinMessages.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

IMPLEMENT_CLASS(TWinSkinPopMenu, TObject)

namespace {

// The menu window's own message for its menu handle.
constexpr UINT MenuGetHMenu = 0x01E1;

// Set by Compose for a popup whose menu is unknown and cleared by the destructor, so it does not
// point to a deleted object.
TWinSkinPopMenu* lastPainted = nullptr;

bool ManagerEnabled() {
  ISkinManager* manager = SkinManager();
  return manager && manager->GetEnabled();
}

}  // namespace

TWinSkinPopMenu* TWinSkinPopMenu::LastPainted() { return lastPainted; }

TWinSkinPopMenu::TWinSkinPopMenu() : FBackground(NewObject<TBitmap>()) {}

TWinSkinPopMenu::~TWinSkinPopMenu() {
  // The window may outlive this object, so its old procedure goes back before the instance that
  // captures this is lost.
  Detach();
  if (lastPainted == this) lastPainted = nullptr;
}

void TWinSkinPopMenu::Attach(HWND Window, TSkinData* SkinData, HMENU Menu) {
  // A second Attach must not run: it would store our own instance as the previous procedure, and
  // CallDefault would call itself without end.
  if (FObjectInstance) return;
  FHandle = Window;
  FSkinData = SkinData;
  FMenu = Menu;
  // The same A or W variant must set, call and restore the procedure, or text in messages would be
  // converted wrongly.
  FWide = IsWindowUnicode(Window) != FALSE;
  FObjectInstance = MakeObjectInstance([this](TMessage& m) { WndProc(m); });
  FPrevWndProc = reinterpret_cast<WNDPROC>(
      FWide ? SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FObjectInstance))
            : SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FObjectInstance)));
  FMark = false;
}

void TWinSkinPopMenu::Detach() {
  if (!FObjectInstance) return;
  // The window can already be gone; then only the instance is left to free.
  if (IsWindow(FHandle)) {
    if (FWide)
      SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevWndProc));
    else
      SetWindowLongPtrA(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevWndProc));
  }
  // Safe inside the instance's own call: it goes when that call returns.
  FreeObjectInstance(FObjectInstance);
  FObjectInstance = nullptr;
  FBackground->SetWidth(0);
  FBackground->SetHeight(0);
}

void TWinSkinPopMenu::CallDefault(TMessage& Message) {
  if (!FPrevWndProc) {
    Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  Message.Result = FWide ? CallWindowProcW(FPrevWndProc, FHandle, Message.Msg, Message.WParam, Message.LParam)
                         : CallWindowProcA(FPrevWndProc, FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TWinSkinPopMenu::WndProc(TMessage& Message) {
  // Answered before the manager check, so the reply is 1 even while skinning is off.
  if (Message.Msg == SKM_QUERY) {
    Message.Result = 1;
    return;
  }
  if (!ManagerEnabled()) {
    CallDefault(Message);
    return;
  }
  switch (Message.Msg) {
    case WM_DESTROY: {
      // Detaching frees the procedure that called us only when the call returns, but
      // the previous procedure must be called through a copy: Detach forgets it.
      const WNDPROC previous = FPrevWndProc;
      const bool wide = FWide;
      const HWND window = FHandle;
      Detach();
      Message.Result = previous ? (wide ? CallWindowProcW(previous, window, Message.Msg, Message.WParam, Message.LParam)
                                        : CallWindowProcA(previous, window, Message.Msg, Message.WParam, Message.LParam))
                                : DefWindowProcA(window, Message.Msg, Message.WParam, Message.LParam);
      return;
    }
    case WM_ERASEBKGND:
      // Whoever fills the background, the result is 1: Windows need not erase again at WM_PAINT.
      if (!FSkinData || !FSkinData->GetOptions().Contains(xoMenuBG)) CallDefault(Message);
      Message.Result = 1;
      return;
    case WM_NCPAINT:
      PaintNonClient(Message);
      return;
    case WM_PRINT:
      Print(Message);
      return;
    case WM_PAINT:
      // The owner-drawn items copy their background from the picture: it must be there
      // before the first of them is drawn.
      if (FBackground->GetEmpty()) Compose();
      // The default painting draws the items; only afterwards can the frame and the gaps between
      // them be restored.
      CallDefault(Message);
      PaintOverClient();
      return;
    default:
      CallDefault(Message);
  }
}

POINT TWinSkinPopMenu::ClientOrigin() const {
  RECT wr{};
  POINT origin{0, 0};
  // For a window at (100, 200) whose client area starts at (103, 203) the result is (3, 3). The
  // frame's width is the fallback when there is no window to ask.
  if (!FHandle || !GetWindowRect(FHandle, &wr) || !ClientToScreen(FHandle, &origin)) return {FrameWidth, FrameWidth};
  return {origin.x - wr.left, origin.y - wr.top};
}

bool TWinSkinPopMenu::Compose() {
  if (!FSkinData || !FSkinData->GetSkinLoaded()) return false;
  const TDataSkinObject* element = FSkinData->GetElements().MenuBackground.get();
  if (!element || element->Image->GetEmpty()) return false;
  RECT wr{};
  // The whole window is measured, not its client area, so the picture's (0, 0) is the window's
  // outer corner.
  if (!GetWindowRect(FHandle, &wr)) return false;
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (w <= 0 || h <= 0) return false;
  const TSkinMargins margins{element->LeftWidth, element->TopHeight, element->RightWidth, element->BottomHeight};
  // Frames are numbered from 1.
  FBackground = BuildSkinElement(Rect(0, 0, w, h), element->Image.get(), margins, 1, std::max(element->Frame, 1),
                                 element->Tile != 0, false);
  if (!FMenu) lastPainted = this;
  return FBackground && !FBackground->GetEmpty();
}

void TWinSkinPopMenu::PaintNonClient(TMessage& Message) {
  if (!Compose()) {
    CallDefault(Message);
    return;
  }
  // In WM_NCPAINT a WParam of 1 means the whole window; a larger one is the handle of the region
  // to update.
  HRGN region = Message.WParam > 1 ? reinterpret_cast<HRGN>(Message.WParam) : nullptr;
  HDC dc = GetDCEx(FHandle, region, DCX_WINDOW | (region ? DCX_INTERSECTRGN : 0) | 0x10000);
  if (!dc) dc = GetWindowDC(FHandle);
  if (!dc) return;
  const int w = FBackground->GetWidth(), h = FBackground->GetHeight();
  HDC src = FBackground->GetCanvas()->GetHandle();
  const int f = FrameWidth;
  BitBlt(dc, 0, 0, w, f, src, 0, 0, SRCCOPY);
  BitBlt(dc, 0, h - f, w, f, src, 0, h - f, SRCCOPY);
  BitBlt(dc, 0, 0, f, h, src, 0, 0, SRCCOPY);
  BitBlt(dc, w - f, 0, f, h, src, w - f, 0, SRCCOPY);
  BitBlt(dc, 0, 0, w, h, src, 0, 0, SRCCOPY);
  ReleaseDC(FHandle, dc);
  Message.Result = 0;
}

void TWinSkinPopMenu::Print(TMessage& Message) {
  if (!Compose()) {
    CallDefault(Message);
    return;
  }
  // The caller supplies the device context in WParam, so it is not released here.
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  const int w = FBackground->GetWidth(), h = FBackground->GetHeight();
  BitBlt(dc, 0, 0, w, h, FBackground->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // The text mode is set before the state is saved, so RestoreDC removes only the clip and the
  // mode needs its own restoring.
  const int saved = SaveDC(dc);
  // Keeps the default drawing off the frame: in a window of 200 by 100 it may touch only (3, 3) to
  // (197, 97).
  IntersectClipRect(dc, FrameWidth, FrameWidth, w - FrameWidth, h - FrameWidth);
  CallDefault(Message);
  RestoreDC(dc, saved);
  SetBkMode(dc, oldMode);
}

void TWinSkinPopMenu::PaintOverClient() {
  RECT wr{}, cr{};
  if (!GetWindowRect(FHandle, &wr) || !GetClientRect(FHandle, &cr)) return;
  // A non-client area of its own keeps the picture that WM_NCPAINT gave it.
  if (cr.right != wr.right - wr.left || cr.bottom != wr.bottom - wr.top) return;
  if (!Compose()) return;
  const int w = FBackground->GetWidth(), h = FBackground->GetHeight(), f = FrameWidth;
  HDC dc = GetDC(FHandle);
  if (!dc) return;
  // The places inside the frame that no item covers.
  HRGN uncovered = CreateRectRgn(f, f, std::max(f, w - f), std::max(f, h - f));
  // The window is asked for its menu because FMenu may still be null.
  HMENU menu = reinterpret_cast<HMENU>(SendMessageA(FHandle, MenuGetHMenu, 0, 0));
  const int count = menu && IsMenu(menu) ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i) {
    RECT ir{};
    if (!GetMenuItemRect(nullptr, menu, UINT(i), &ir)) continue;
    // Item rectangles come in screen coordinates. Client and window sizes are equal here, so
    // subtracting the window's corner fits both the picture and the client area.
    OffsetRect(&ir, -wr.left, -wr.top);
    HRGN item = CreateRectRgnIndirect(&ir);
    CombineRgn(uncovered, uncovered, item, RGN_DIFF);
    DeleteObject(item);
  }
  HRGN frame = CreateRectRgn(0, 0, w, h);
  // std::max keeps the rectangle from turning inside out: with a width of 4, the right edge is 3
  // instead of 1 and the region is empty.
  HRGN inner = CreateRectRgn(f, f, std::max(f, w - f), std::max(f, h - f));
  CombineRgn(frame, frame, inner, RGN_DIFF);
  // The clip is now the outer ring plus the gaps, so the copy below leaves the items just drawn
  // untouched.
  CombineRgn(frame, frame, uncovered, RGN_OR);
  SelectClipRgn(dc, frame);
  BitBlt(dc, 0, 0, w, h, FBackground->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
  // Selecting a region copies it, so the handles can be deleted once the clip is lifted.
  SelectClipRgn(dc, nullptr);
  DeleteObject(inner);
  DeleteObject(frame);
  DeleteObject(uncovered);
  ReleaseDC(FHandle, dc);
}
