// The form skin: attaching to a window, its message table, the skinned frame (metrics,
// non-client size and hit test, painting, caption buttons, system menu, region) and
// detaching.
#include "WinSkinForm.h"

#include <algorithm>

#include "classlib/Canvas.h"
#include "classlib/Forms.h"
#include "classlib/GdiHandles.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/ImageList.h"
#include "classlib/Menus.h"
#include "classlib/MessageWindow.h"
#include "classlib/SysUtils.h"
#include "classlib/Timer.h"
#include "skin/SkinManager.h"
#include "skin/WinSkinData.h"
#include "skin/WinSubClass.h"

IMPLEMENT_CLASS(TNCObject, TObject)
IMPLEMENT_CLASS(TWinSysButton, TNCObject)
IMPLEMENT_CLASS(TWinSkinForm, TComponent)

namespace {

constexpr int SysMenuTag = 33333;

LONG_PTR StyleOf(HWND w) { return GetWindowLongPtrA(w, GWL_STYLE); }

bool Windows9x() { return Win32Platform != VER_PLATFORM_WIN32_NT; }
bool NT4OrOlder() { return Win32Platform == VER_PLATFORM_WIN32_NT && Win32MajorVersion <= 4; }

// Sides are numbered 1 left, 2 right, 3 top, and anything else means the bottom, for which the
// callers pass 4. SidePicture relies on top and bottom being 3 and up.
const TDataSkinObject* SideElement(const TSkinElements& Elements, int Side) {
  switch (Side) {
    case 1: return Elements.Left.get();
    case 2: return Elements.Right.get();
    case 3: return Elements.Top.get();
    default: return Elements.Bottom.get();
  }
}

}  // namespace

// ---- Non-client objects

void TNCObject::MouseDown() {
  // The object that was hot leaves first, because its MouseLeave clears the form's hot object and
  // would wipe out this one if it came later.
  TNCObject* hot = FForm->GetHotObject();
  if (hot && hot != this) hot->MouseLeave();
  if (!FVisible) return;
  FForm->SetHotObject(this);
  // The states are 1 at rest, 2 pressed and 3 under the mouse. DrawSysButton uses the number as
  // the frame to draw.
  FState = 2;
  Paint();
}

// Back to the hover state, since the mouse is still over the object. It stays the hot object.
void TNCObject::MouseUp() {
  if (!FVisible) return;
  FState = 3;
  Paint();
}

void TNCObject::MouseEnter() {
  TNCObject* hot = FForm->GetHotObject();
  if (hot && hot != this) hot->MouseLeave();
  // Mouse moves arrive in a stream; an object that is already hot returns here and is not painted
  // again for each of them.
  if (FForm->GetHotObject() == this || !FVisible) return;
  FForm->SetHotObject(this);
  FState = 3;
  Paint();
}

// Also called by the hover timer when the mouse has left the window without a further message.
void TNCObject::MouseLeave() {
  if (!FVisible) return;
  FForm->SetHotObject(nullptr);
  FState = 1;
  Paint();
}

void TWinSysButton::Paint() { FForm->DrawSysButton(this); }

// ---- Life

TWinSkinForm::TWinSkinForm(TComponent* AOwner)
    : TComponent(AOwner),
      FCaptionFont(NewObject<TFont>()),
      FIconBitmap(NewObject<TBitmap>()),
      FCaptionBitmap(NewObject<TBitmap>()),
      FMenuCanvas(NewObject<TCanvas>()),
      FControlCanvas(NewObject<TCanvas>()) {
  // ShowSystemMenu uses it to tell a second click on the icon from a new request for the menu.
  FDoubleClickTime = GetDoubleClickTime();
  // The system's caption font, used for measuring and drawing the title. If the query fails the
  // font object keeps its defaults.
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    FCaptionFont->SetHandle(CreateFontIndirectA(&metrics.lfCaptionFont));
  // A memory bitmap of this depth takes the direct way in DrawTransparent, so buttons are drawn
  // onto the caption without a read-back.
  FCaptionBitmap->SetPixelFormat(pf32bit);
}

TWinSkinForm::~TWinSkinForm() {
  // A set instance means the window procedure is still ours. A living window is put back fully,
  // while for one that is gone just the hooks and control skins are dropped.
  if (FObjectInstance) {
    if (IsWindow(FHandle))
      Unskin();
    else
      DetachOnDestroy();
  }
  // Does nothing after either branch above, which have emptied the list; it serves a skin that was
  // detached before.
  FreeControlSkins();
  // The painter may outlive this object, so its pointer to the skin data is cleared.
  if (FMenuPainter) FMenuPainter->SkinData = nullptr;
  if (ISkinManager* manager = SkinManager()) manager->FormSkinGone(this);
  // DrawTitleText lends this canvas other people's DCs, so it must not be left holding one.
  FMenuCanvas->SetHandle(nullptr);
  FControlCanvas->SetHandle(nullptr);
}

// Attaches to a form of the class library: the window is set up by InitWindow, and a second hook
// on the form's WindowProc catches messages the library sends to the form itself, such as
// SKM_REFRESH and CM_DIALOGCHAR.
void TWinSkinForm::InitForm(TSkinData* SkinData, TCustomForm* Form) {
  FForm = Form;
  SetPropByName(Form, "AutoScroll", "False");
  // InitWindow reads everything from this handle, so it has to be known first.
  FHandle = Form->GetHandle();
  InitWindow(SkinData);
  if (FFrameSkinned && !FOldFormWindowProc) {
    FOldFormWindowProc = Form->WindowProc;
    Form->WindowProc = [this](TMessage& m) { FormWindowProc(m); };
  }
  // Unskin and DetachPlain give the form this colour back, so it is read before the skin's colour
  // is set.
  FSavedColor = Form->GetColor();
  Form->SetColor(SkinData->GetColours().ButtonFace);
  if (SkinData->GetSkinControls().Contains(xcMenuItem)) SetMainMenusOwnerDraw(true);
}

// Reads the window's styles, sorts it into kinds and takes over its window procedure. FAttachState
// stays 0 for a skinned frame until SKM_FINISH calls FinishAttach, and until then WndProc holds
// back frame painting. A window that is already attached is left alone.
void TWinSkinForm::InitWindow(TSkinData* SkinData) {
  if (FObjectInstance) return;
  FSkinData = SkinData;
  if (ISkinManager* manager = SkinManager()) manager->FormSkinAttaching(this);
  // The hover timer, four ticks a second. It stays off until EnableTimer is called in an attached
  // state.
  FTimer.reset(NewObject<TTimer>(nullptr));
  FTimer->SetEnabled(false);
  FTimer->SetInterval(250);
  FTimer->SetOnTimer([this](TObject* Sender) { TimerTick(Sender); });
  // The main menu option of the skin decides whether the whole frame is skinned; without it just
  // the client area and the controls are.
  FFrameSkinned = SkinData->GetSkinControls().Contains(xcMainMenu);
  // The styles as found. Later code takes bits off the window, so SetSysMenuStyle and the title
  // layout look here for the original ones.
  FStyle = DWORD(StyleOf(FHandle));
  const DWORD ex = DWORD(GetWindowLongPtrA(FHandle, GWL_EXSTYLE));
  FRightToLeft = ex & WS_EX_LEFTSCROLLBAR;
  FChild = FStyle & WS_CHILD;
  FClassName = WindowClassOf(FHandle);
  FOwnerWindow = GetWindow(FHandle, GW_OWNER);
  // Bits: 1 maximise box, 2 minimise box, 8 system menu. A usual main window has 1 + 2 + 8 = 11.
  // Bit 16, set further down, marks windows whose caption style is taken off.
  FBorderIcons = (FStyle & WS_MAXIMIZEBOX ? 1 : 0) | (FStyle & WS_MINIMIZEBOX ? 2 : 0) | (FStyle & WS_SYSMENU ? 8 : 0);
  ReadWindowState();
  FSizeable = FStyle & WS_THICKFRAME;
  // A window with an MDI client is an MDI parent, kind 1. MDI children are kind 2 and everything
  // else keeps the initial kind.
  FMDIClient = FindWindowExA(FHandle, nullptr, "MDIClient", nullptr);
  if (FMDIClient) FWindowKind = 1;
  if (ex & WS_EX_MDICHILD) {
    FWindowKind = 2;
    // The option leaves MDI children with the system's border.
    if (SkinData->GetOptions().Contains(xoMDIChildBorder)) FFrameSkinned = false;
  }
  // Frame kinds: 0 sizeable, 1 fixed with a caption, 2 without a caption, 3 dialog. WS_CAPTION
  // consists of two bits, so it is compared as a whole; a window with just a border has one of
  // them and counts as having no caption.
  FFrameKind = 1;
  if ((FStyle & WS_CAPTION) != WS_CAPTION)
    FFrameKind = 2;
  else if (FStyle & WS_THICKFRAME)
    FFrameKind = 0;
  else if (FStyle & DS_MODALFRAME)
    FFrameKind = 3;
  // Overrides what was found above, even for a window without a caption.
  if (ex & WS_EX_DLGMODALFRAME) FFrameKind = 3;
  if (FClassName == "#32770" || FClassName == "TMessageForm") {
    FFrameKind = 3;
    // Dialogs and message boxes may be widened for their title in FitWindowToFrame.
    FDialogClass = true;
  }
  // Windows 2000 draws the caption of these windows itself unless it loses its style.
  if (Win32Platform == VER_PLATFORM_WIN32_NT && Win32MajorVersion > 4 && Win32MinorVersion == 0 &&
      ((ex & WS_EX_APPWINDOW) || (!FOwnerWindow && FWindowKind != 2)))
    FBorderIcons |= 16;
  // Decides between the wide and the narrow calls from here on. They must match the window, or its
  // text would be converted on the way.
  FWide = IsWindowUnicode(FHandle);
  // Painting is switched off so that the system's frame does not flash up first. FinishAttach
  // switches it on again under the same three conditions; if the two tests differed, a window
  // could stay frozen.
  const bool suspend = !FChild && FFrameSkinned && FFrameKind != 2;
  if (suspend) SendMessageA(FHandle, WM_SETREDRAW, FALSE, 0);
  if (Windows9x()) SkinData->SetSkinControls(SkinData->GetSkinControls() - TSkinControlTypes{xcSystemMenu});
  if (FWindowKind == 1) {
    // Creating an MDI child turns menu updates off; this value comes back when the last child is
    // gone.
    FSavedMenuUpdate = SkinData->GetMenuUpdate();
    // Turns the method into a plain window procedure. The instance must be freed once the old
    // procedure is back.
    FMDIObjectInstance = MakeObjectInstance([this](TMessage& m) { MDIClientWndProc(m); });
    FMDIPrevWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(FMDIClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FMDIObjectInstance)));
  }
  // From the next statement on messages reach WndProc, so the fields it reads have been filled in
  // above.
  FObjectInstance = MakeObjectInstance([this](TMessage& m) { WndProc(m); });
  FPrevWndProc = reinterpret_cast<WNDPROC>(
      FWide ? SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FObjectInstance))
            : SetWindowLongPtrA(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FObjectInstance)));
  if (FFrameSkinned) {
    FWindowMenu = GetMenu(FHandle);
    // The skinned bar replaces the window's menu. An MDI child gets none, as its menu appears in
    // the parent.
    if (FWindowMenu && FWindowKind != 2) {
      FMenuBar.reset(NewObject<TWinSkinMenu>(this));
      FMenuHeight = GetSystemMetrics(SM_CYMENU);
      if (FForm) FMenuBar->SetMenu(FForm->GetMenu());
      FMenuBar->ReadMenu();
    }
    // A minimised window is drawn from its caption and keeps the style.
    if (FWindowState != 2) SetCaptionStyle(false);
    ReadFrameMetrics();
  } else {
    // No frame has to be finished, so the window counts as attached at once.
    FAttachState = 1;
  }
}

// Without a previous procedure, as for a message that arrives while the procedures are being
// exchanged, the system's default answers.
void TWinSkinForm::CallDefault(TMessage& Message) {
  if (!FPrevWndProc) {
    Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  Message.Result = FWide ? CallWindowProcW(FPrevWndProc, FHandle, Message.Msg, Message.WParam, Message.LParam)
                         : CallWindowProcA(FPrevWndProc, FHandle, Message.Msg, Message.WParam, Message.LParam);
}

// RDW_UPDATENOW makes the painting happen before the call returns.
void TWinSkinForm::RepaintWindow(HWND Window) {
  RedrawWindow(Window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Makes the system ask for the client area again with WM_NCCALCSIZE and repaint the frame, without
// moving, sizing or activating the window.
void TWinSkinForm::FrameChanged() {
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// 0 is normal, 1 maximised and 2 minimised.
void TWinSkinForm::ReadWindowState() {
  FWindowState = IsZoomed(FHandle) ? 1 : IsIconic(FHandle) ? 2 : 0;
}

void TWinSkinForm::ReadClientMetrics() {
  RECT client{}, window{};
  GetClientRect(FHandle, &client);
  GetWindowRect(FHandle, &window);
  FClientRect = client;
  // What the system's own frame adds around the client area: a window of 408 by 334 with a client
  // of 400 by 300 gives 8 by 34. It has to be measured before the skin's frame sizes take effect,
  // because Unskin uses it to bring back the old size.
  FSystemFrameSize = {(window.right - window.left) - client.right, (window.bottom - window.top) - client.bottom};
}

// Tries the small icon, then the large one. A window that has neither leaves the bitmap as it was.
void TWinSkinForm::LoadIconBitmap() {
  HICON icon = HICON(SendMessageA(FHandle, WM_GETICON, ICON_SMALL, 0));
  if (!icon) icon = HICON(SendMessageA(FHandle, WM_GETICON, ICON_BIG, 0));
  if (!icon) return;
  const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  FIconBitmap->SetPixelFormat(pf24bit);
  FIconBitmap->SetSize(cx, cy);
  TCanvas* c = FIconBitmap->GetCanvas();
  // What the icon leaves transparent keeps the key colour, so DrawTransparent can take it out
  // later.
  c->GetBrush()->SetColor(SkinKeyColour);
  c->FillRect(Rect(0, 0, cx, cy));
  DrawIconEx(c->GetHandle(), 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
}

// Works just on windows marked with bit 16; the others keep their caption style. An unchanged
// style is not written, which spares the window the style messages.
void TWinSkinForm::SetCaptionStyle(bool On) {
  if (!(FBorderIcons & 16)) return;
  const LONG_PTR style = StyleOf(FHandle);
  const LONG_PTR wanted = On ? style | WS_CAPTION : style & ~LONG_PTR(WS_CAPTION);
  if (wanted != style) SetWindowLongPtrA(FHandle, GWL_STYLE, wanted);
}

// The counterpart for windows without bit 16. The style is taken off while the skin paints the
// frame, and it comes back just for windows that had it when they were attached.
void TWinSkinForm::SetSysMenuStyle(bool On) {
  if (FBorderIcons & 16) return;
  const LONG_PTR style = StyleOf(FHandle);
  LONG_PTR wanted = style & ~LONG_PTR(WS_SYSMENU);
  if (On && (FStyle & WS_SYSMENU)) wanted |= WS_SYSMENU;
  if (wanted != style) SetWindowLongPtrA(FHandle, GWL_STYLE, wanted);
}

// Second half of attaching, run by SKM_FINISH: it reads what belongs to the old frame, resumes
// painting, skins the controls and then gives the window its new frame size and shape.
void TWinSkinForm::FinishAttach() {
  FSysMenu = GetSystemMenu(FHandle, FALSE);
  if (FSysMenu) FBorderIcons |= 8;
  LoadIconBitmap();
  // Still the system's frame at this point, which is what the measurement needs.
  ReadClientMetrics();
  if (!FChild && FFrameSkinned && FFrameKind != 2) {
    // Undoes the WM_SETREDRAW of InitWindow.
    SendMessageA(FHandle, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(FHandle, nullptr, nullptr, RDW_ERASE | RDW_INTERNALPAINT | RDW_INVALIDATE);
  }
  if (FForm)
    SkinAllControls(FForm);
  else
    SkinChildWindows(FHandle);
  // A window that InitWindow already set to 1 has no skinned frame and needs no fitting.
  if (FAttachState == 0) {
    ISkinManager* manager = SkinManager();
    if (FWindowKind == 2) {
      if (FWindowState == 1) {
        if (FMDIClient) PostMessageA(GetParent(FHandle), SKM_REDRAWMDI, WPARAM(FHandle), 0);
      } else if (FWindowState == 2) {
        SetCaptionStyle(true);
      } else {
        // State 5 lasts for the resize. Being other than 0 it lets WndProc answer WM_NCCALCSIZE
        // with the skin's sizes; being neither 1 nor 3 it keeps PaintFrame, and the region update
        // in Size, from running on a half-fitted window.
        FAttachState = 5;
        FitWindowToFrame(false);
        FAttachState = 1;
        UpdateRegion();
      }
    } else if (!FChild && FFrameKind != 2 && FWindowState != 2) {
      // The same detour through state 5 as for the MDI child above.
      FAttachState = 5;
      FitWindowToFrame(false);
      FAttachState = 1;
      if (FWindowState == 0)
        UpdateRegion();
      else
        FrameChanged();
    }
    (void)manager;
  }
  // Before the timer, because EnableTimer starts it in states 1 and 3 alone.
  FAttachState = 1;
  EnableTimer(true);
}

// Gives the window the size of its client area plus the skin's borders. On attaching, the client
// size comes from the form or from ReadClientMetrics; on a refresh it is the present one, so that
// new borders go around an unchanged client.
void TWinSkinForm::FitWindowToFrame(bool KeepClientSize) {
  UINT flags = SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE;
  // State 3 is a refresh, which must not bring the window to the front.
  if (FAttachState == 3) flags |= SWP_NOACTIVATE;
  // A maximised window keeps its size and just has its frame worked out anew.
  if (FWindowState == 1) {
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE);
    return;
  }
  int cw, ch;
  if (KeepClientSize) {
    RECT c{};
    GetClientRect(FHandle, &c);
    cw = c.right;
    ch = c.bottom;
  } else if (FForm) {
    cw = FForm->GetClientWidth();
    // The menu's height is taken off here and added again below, so a form keeps its outer height
    // when the bar appears. With a client height of 300, a menu of 19 and borders of 30 and 4 this
    // gives 281 and then 334; a window that is no form comes to 353.
    ch = FForm->GetClientHeight() - (FWindowKind == 2 ? 0 : FMenuHeight);
  } else {
    cw = RectWidth(FClientRect);
    ch = RectHeight(FClientRect);
  }
  int w = cw + FLeftWidth + FRightWidth;
  const int h = ch + FTopHeight + FBottomHeight + FMenuHeight;
  if (FDialogClass && !KeepClientSize) {
    // A dialog whose title does not fit grows, its controls moved to stay centred.
    HDC dc = GetDC(FHandle);
    const TSelectedObject font(dc, FCaptionFont->GetHandle());
    SIZE text{};
    const std::string title = FPrefix + WindowTextAnsiOf(FHandle) + FSuffix;
    GetTextExtentPoint32A(dc, title.c_str(), int(title.size()), &text);
    ReleaseDC(FHandle, dc);
    const TDataSkinTitle& t = *FSkinData->GetElements().Title;
    const int needed = t.LeftWidth + text.cx + t.RightWidth;
    if (needed > w) {
      // Half of the growth: from 200 to 260 moves each child 30 to the right.
      const int shift = (needed - w) / 2;
      for (HWND child = GetWindow(FHandle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        // Child rectangles come in screen coordinates, but SetWindowPos wants them relative to the
        // parent's client area.
        GetWindowRect(child, &r);
        POINT p{r.left, r.top};
        ScreenToClient(FHandle, &p);
        SetWindowPos(child, nullptr, p.x + shift, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      w = needed;
    }
  }
  SetWindowPos(FHandle, nullptr, 0, 0, w, h, flags);
}

// Applies changed skin data to an attached window. State 3 stands for the refresh: the frame may
// be painted, the window is not activated, and UpdateRegion rebuilds the shape even though the
// size is the same.
void TWinSkinForm::RefreshSkin() {
  if (FForm) {
    FForm->SetColor(FSkinData->GetColours().ButtonFace);
    // Forms owned by this one take the colour along.
    for (int i = 0; i < FForm->GetComponentCount(); ++i)
      if (auto* child = dynamic_cast<TCustomForm*>(FForm->GetComponents(i)))
        child->SetColor(FSkinData->GetColours().ButtonFace);
  }
  // Walks over a copy, so a Refresh that registers or unregisters a skin cannot upset the loop.
  for (TSkinControl* skin : std::vector<TSkinControl*>(FControlSkins)) skin->Refresh();
  FAttachState = 3;
  if (FFrameSkinned) {
    if (FSkinData->GetSkinControls().Contains(xcPopupMenu)) SetPopupMenusOwnerDraw(true);
    FitWindowToFrame(true);
  }
  if (FForm) {
    // One pixel up and down again makes the form go through real size changes, so its layout and
    // the region are worked out again.
    FForm->SetHeight(FForm->GetHeight() + 1);
    FForm->SetHeight(FForm->GetHeight() - 1);
  }
  FAttachState = 1;
}

// ---- Messages

void TWinSkinForm::WndProc(TMessage& Message) {
  // Until attaching is finished the frame is not painted at all. A system caption drawn now would
  // be replaced a moment later.
  if (FAttachState == 0) {
    if (Message.Msg == WM_NCPAINT || (Message.Msg == WM_NCACTIVATE && FWindowKind != 2)) {
      Message.Result = 0;
      return;
    }
  }
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      CallDefault(Message);
      // Forms erase themselves in the colour that InitForm gave them. Other windows are filled
      // after the default handling, so that the skin's face colour is what remains.
      if (!FForm) {
        RECT r{};
        GetClientRect(FHandle, &r);
        FillRect(reinterpret_cast<HDC>(Message.WParam), &r, FSkinData->GetFaceBrush()->GetHandle());
        Message.Result = 1;
      }
      return;
    case WM_NCDESTROY:
      // State 4 tells FreeControlSkins that the window takes its controls along. The procedures go
      // back before the default handling, which still finds the old one in FPrevWndProc; state 6
      // then marks the window as gone.
      FAttachState = 4;
      DetachOnDestroy();
      CallDefault(Message);
      FAttachState = 6;
      return;
    case WM_INITMENUPOPUP:
      // The high word is set for the system menu, which is menu kind 2; a menu from the bar is 1.
      if (ISkinManager* manager = SkinManager()) manager->SetMenuTracking(HIWORD(Message.LParam) ? 2 : 1);
      CallDefault(Message);
      return;
    case WM_CTLCOLORBTN:
      CallDefault(Message);
      if (!FForm) SetBkMode(reinterpret_cast<HDC>(Message.WParam), TRANSPARENT);
      return;
    case WM_CTLCOLORSTATIC:
      CallDefault(Message);
      if (!FForm) {
        SetBkMode(reinterpret_cast<HDC>(Message.WParam), TRANSPARENT);
        // The brush returned here paints the background behind static text, so it matches the face
        // colour of WM_ERASEBKGND.
        Message.Result = reinterpret_cast<LRESULT>(FSkinData->GetFaceBrush()->GetHandle());
      }
      return;
    case SKM_FINISH: FinishAttach(); return;
    case SKM_RECREATESCROLLBARS:
      RecreateScrollbars(reinterpret_cast<HWND>(Message.WParam));
      return;
    // The answer 1 shows the sender that this window has a skin.
    case SKM_QUERY: Message.Result = 1; return;
    default: break;
  }
  // Windows whose frame is left to the system stop here, as do child windows other than MDI
  // children.
  if (!FFrameSkinned || (FChild && FWindowKind != 2)) {
    CallDefault(Message);
    return;
  }
  // First the messages that count in every state, then those that need a finished frame. A
  // maximised MDI child has no frame of its own to draw, so the second group passes it by.
  if (HandleFrameMessage(Message)) return;
  const bool maximisedMDIChild = FWindowKind == 2 && FWindowState == 1;
  if (FAttachState != 0 && !maximisedMDIChild && HandleAttachedMessage(Message)) return;
  CallDefault(Message);
  // The system draws its own caption when the text changes: ours goes back on top.
  if (Message.Msg == WM_SETTEXT && !FForm && (FAttachState == 1 || FAttachState == 3)) {
    // This is for windows that are no forms; for forms FormWindowProc does the same.
    if (FWindowState == 2)
      PaintFrame();
    else
      FrameChanged();
  }
}

// True means the message is dealt with and its result set. False lets WndProc go on to
// HandleAttachedMessage and the default handling.
bool TWinSkinForm::HandleFrameMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE: Size(Message); return true;
    case WM_ACTIVATE:
      FActive = LOWORD(Message.WParam) != WA_INACTIVE;
      CallDefault(Message);
      return true;
    case WM_GETMINMAXINFO:
      CallDefault(Message);
      ReadWindowState();
      // Minimised windows and maximised MDI children need the system's caption style; in the other
      // states the skin draws the caption.
      SetCaptionStyle(FWindowState == 2 || (FWindowKind == 2 && FWindowState == 1));
      return true;
    case WM_WINDOWPOSCHANGED:
      // Before the default handling, because that sends WM_SIZE from within this message.
      ReadWindowState();
      CallDefault(Message);
      return true;
    case WM_COMMAND:
      // Menu commands carrying system command ids are posted on as WM_SYSCOMMAND. The low four
      // bits are masked off: 0xF063 becomes 0xF060, which is SC_CLOSE.
      switch (LOWORD(Message.WParam) & 0xFFF0) {
        case SC_SIZE: case SC_MOVE: case SC_MINIMIZE: case SC_MAXIMIZE: case SC_NEXTWINDOW:
        case SC_PREVWINDOW: case SC_CLOSE: case SC_RESTORE:
          if (LOWORD(Message.WParam) >= 0xF000) {
            PostMessageA(FHandle, WM_SYSCOMMAND, LOWORD(Message.WParam), 0);
            return true;
          }
          break;
        default: break;
      }
      CallDefault(Message);
      return true;
    case WM_SYSCOMMAND: SysCommand(Message); return true;
    case SKM_OPENMENUITEM:
      if (FMenuBar) FMenuBar->OpenItem(Message.WParam, Message.LParam);
      return true;
    case CM_MENUCHANGED: {
      const bool painting = FSkinData->GetFramePainting();
      // Frame painting is held back while the default handling may put the system's menu on the
      // window and redraw it.
      FSkinData->SetFramePainting(false);
      CallDefault(Message);
      FSkinData->SetFramePainting(painting);
      // Read first, then remove: the skinned bar takes its items while the window still has the
      // menu, and afterwards the system's bar must go so as not to show beside it.
      if (FMenuBar && FSkinData->GetMenuUpdate() && GetMenu(FHandle)) FMenuBar->ReadMenu();
      if (GetMenu(FHandle)) ::SetMenu(FHandle, nullptr);
      return true;
    }
    case WM_MENUSELECT:
      // Sent, never queued: the bar's message filter would not see it.
      if (FMenuBar) FMenuBar->MenuSelect(Message);
      CallDefault(Message);
      return true;
    // Notes the state even when the skin is not finished, and returns false so that NCActivate can
    // still do the painting.
    case WM_NCACTIVATE: FActive = Message.WParam != 0; return false;
    default: return false;
  }
}

bool TWinSkinForm::HandleAttachedMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MEASUREITEM:
      // Without a menu bar, or when the bar does not know the item, the result is false and the
      // default handling gets the message.
      return FMenuBar && FMenuBar->MeasureItem(Message);
    case WM_DRAWITEM:
      return FMenuBar && FMenuBar->DrawItem(Message);
    case WM_WINDOWPOSCHANGING: CallDefault(Message); return true;
    case WM_NCCALCSIZE: NCCalcSize(Message); return true;
    case WM_NCHITTEST: NCHitTest(Message); return true;
    case WM_NCPAINT:
      // Before painting, since the system may draw its own caption buttons over the skin as long
      // as the style is set.
      SetSysMenuStyle(false);
      if (FSkinData->GetFramePainting()) {
        // A window without a caption is drawn by the system; its skin borders are all 0.
        if (FFrameKind == 2 || (FWindowKind == 2 && FWindowState == 1))
          CallDefault(Message);
        else
          PaintFrame();
      }
      Message.Result = 0;
      return true;
    case WM_NCACTIVATE: NCActivate(Message); return true;
    case WM_NCMOUSEMOVE: NCMouseMove(Message); return true;
    case WM_NCLBUTTONDOWN: NCLButtonDown(Message); return true;
    case WM_NCLBUTTONUP: NCLButtonUp(Message); return true;
    case WM_NCLBUTTONDBLCLK: NCLButtonDblClk(Message); return true;
    case WM_NCRBUTTONDOWN: NCRButtonDown(Message); return true;
    case SKM_PAINTFRAME: PaintFrame(); return true;
    default: return false;
  }
}

// The kind of sizing is in WParam. Values other than the three tested leave the state as it is.
void TWinSkinForm::Size(TMessage& Message) {
  CallDefault(Message);
  if (Message.WParam == SIZE_RESTORED)
    FWindowState = 0;
  else if (Message.WParam == SIZE_MINIMIZED)
    FWindowState = 2;
  else if (Message.WParam == SIZE_MAXIMIZED)
    FWindowState = 1;
  if (FWindowState == 2 || (FWindowKind == 2 && FWindowState != 0)) return;
  // The resize in state 5 is left out; FinishAttach updates the region itself when it is done.
  if (FAttachState == 1 || FAttachState == 3) UpdateRegion();
}

void TWinSkinForm::NCCalcSize(TMessage& Message) {
  CallDefault(Message);
  // Without the full parameters there are no rectangles to set up, so the default answer stands.
  if (!Message.WParam) {
    Message.Result = 0;
    return;
  }
  auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
  // These windows keep the client area that the default handling has just worked out in rgrc[0].
  if ((FWindowKind == 2 && FWindowState != 0) || FFrameKind == 2) {
    params->rgrc[1] = params->rgrc[0];
    Message.Result = WVR_VALIDRECTS;
    return;
  }
  const WINDOWPOS& pos = *params->lppos;
  // The client area follows from the proposed window position. At (100, 50) with a size of 400 by
  // 300, borders of 4, 30, 4 and 4 and a menu of 19 it runs from (104, 99) to (496, 346).
  const RECT client{pos.x + FLeftWidth, pos.y + FTopHeight + FMenuHeight, pos.x + pos.cx - FRightWidth,
                    pos.y + pos.cy - FBottomHeight};
  params->rgrc[0] = client;
  params->rgrc[1] = client;
  Message.Result = WVR_VALIDRECTS;
}

// Turns a screen point into one counted from the window's top left corner, the system in which
// buttons and menu items keep their rectangles. With a left border of 4, a caption of 30 and a
// menu of 19 the client point (10, -40) becomes (14, 9), inside the caption.
TPoint TWinSkinForm::WindowPoint(TPoint Screen) {
  POINT p = Screen;
  ScreenToClient(FHandle, &p);
  if (FWindowKind == 2 && FWindowState == 2) return p;
  return TPoint{p.x + FLeftWidth, p.y + FTopHeight + FMenuHeight};
}

void TWinSkinForm::NCHitTest(TMessage& Message) {
  CallDefault(Message);
  // Borders, corners and the client area stay as the system sees them, so sizing works as usual.
  // Just the caption and points it cannot place are decided here.
  if (Message.Result != HTNOWHERE && Message.Result != HTCAPTION) return;
  // The casts keep the sign: coordinates are negative on a monitor to the left of or above the
  // main one.
  const TPoint p = WindowPoint(TPoint{short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))});
  // The top three rows keep the default answer.
  if (p.y >= 3) Message.Result = HTCAPTION;
  // Overrides the caption for points at or below its height, where the skinned menu bar lies.
  if (FMenuHeight > 0 && p.y >= FTopHeight) Message.Result = HTMENU;
}

// Caption buttons come before menu items. An action below 0 marks a button that is drawn but does
// not react. IsCaptionButton tells the callers which class the result has, which is what makes
// their casts valid.
TNCObject* TWinSkinForm::FindObject(TPoint WindowPt, bool& IsCaptionButton) {
  IsCaptionButton = false;
  for (const auto& b : FButtons) {
    if (b->FVisible && b->FElement->Action >= 0 && PtInRect(&b->FRect, WindowPt)) {
      IsCaptionButton = true;
      return b.get();
    }
  }
  return FMenuBar ? FMenuBar->FindMenuButton(WindowPt) : nullptr;
}

namespace {
TPoint MessagePoint(const TMessage& m) { return TPoint{short(LOWORD(m.LParam)), short(HIWORD(m.LParam))}; }
}  // namespace

void TWinSkinForm::NCMouseMove(TMessage& Message) {
  // Objects in an inactive window do not light up.
  if (!FActive) {
    Message.Result = 0;
    return;
  }
  bool button;
  if (TNCObject* found = FindObject(WindowPoint(MessagePoint(Message)), button)) {
    found->MouseEnter();
    Message.Result = 0;
    return;
  }
  // Over no object any more, so the last one goes back to rest.
  if (FHotObject) FHotObject->MouseLeave();
  CallDefault(Message);
}

void TWinSkinForm::NCLButtonDown(TMessage& Message) {
  bool button;
  if (TNCObject* found = FindObject(WindowPoint(MessagePoint(Message)), button)) {
    // The click does not reach the default handling, which would have activated the window.
    if (!FActive) SetForegroundWindow(FHandle);
    found->MouseDown();
    // An object that is no caption button can come from FMenuBar alone, so the bar exists here.
    if (!button) FMenuBar->OpenMenuButton(static_cast<TMenuBtn*>(found));
    Message.Result = 0;
    return;
  }
  // A maximised window is not dragged by its caption.
  if (FWindowState == 1 && FActive && Message.WParam == HTCAPTION) Message.WParam = HTMENU;
  CallDefault(Message);
}

void TWinSkinForm::NCLButtonUp(TMessage& Message) {
  bool button;
  if (TNCObject* found = FindObject(WindowPoint(MessagePoint(Message)), button)) {
    // The action needs the button under the mouse to be the hot one still, as MouseDown left it.
    // Dragging off the button before letting go cancels the click.
    if (button && found == FHotObject) {
      found->MouseUp();
      CaptionButtonAction(static_cast<TWinSysButton*>(found), MessagePoint(Message));
    }
    Message.Result = 0;
    return;
  }
  CallDefault(Message);
}

void TWinSkinForm::NCLButtonDblClk(TMessage& Message) {
  bool button;
  if (TNCObject* found = FindObject(WindowPoint(MessagePoint(Message)), button); found && button) {
    const int action = static_cast<TWinSysButton*>(found)->FElement->Action;
    // These two actions are the window's icon, where a double click closes as on a system caption.
    // On other buttons it is swallowed, so it does not maximise the window.
    if (action == 3 || action == 11) {
      StopTimer();
      PostMessageA(FHandle, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    Message.Result = 0;
    return;
  }
  // A double click on the caption restores a maximised or minimised window and otherwise maximises
  // it, provided it has the box for that.
  if (FWindowState != 0) {
    RestoreWindow();
  } else if (FBorderIcons & 1) {
    ToggleMaximize();
  } else {
    CallDefault(Message);
    return;
  }
  Message.Result = 0;
}

void TWinSkinForm::NCRButtonDown(TMessage& Message) {
  // An MDI child is left to the default handling.
  if (Message.WParam == HTCAPTION && FWindowKind != 2) {
    ShowSystemMenu(MessagePoint(Message));
    Message.Result = 0;
    return;
  }
  CallDefault(Message);
}

void TWinSkinForm::NCActivate(TMessage& Message) {
  FActive = Message.WParam != 0;
  // Hovering is followed in the active window alone.
  EnableTimer(FActive);
  // Top-level windows do not reach the default handling here, because it would draw the system's
  // caption. An MDI parent passes the change to its client so that the active child changes along;
  // an MDI child does need the default.
  if (FWindowKind == 1 && FMDIClient)
    SendMessageA(FMDIClient, WM_NCACTIVATE, Message.WParam, Message.LParam);
  else if (FWindowKind == 2)
    CallDefault(Message);
  if (!(FWindowKind == 2 && FWindowState == 1)) PaintFrame();
  // Lets the activation go ahead.
  Message.Result = 1;
}

void TWinSkinForm::SysCommand(TMessage& Message) {
  // The menu bar gets the first look, since Alt and the accelerator keys arrive as system
  // commands.
  if (FMenuBar && FMenuBar->SysCommandKey(Message)) return;
  // Alt+Space in a window without a skinned bar opens the skin's system menu in place of the
  // system's.
  if (!FMenuBar && (Message.WParam & 0xFFF0) == SC_KEYMENU && Message.LParam == ' ' && !FMenuTracking) {
    ShowSystemMenu(ClientToScreenOrigin());
    Message.Result = 0;
    return;
  }
  // The system keeps extra information in the low four bits: 0xF012 is still SC_MOVE. The new
  // state is noted before the default handling, so the size messages it sends already find it.
  switch (Message.WParam & 0xFFF0) {
    case SC_MINIMIZE:
      FWindowState = 2;
      if (FWindowKind == 2) SetCaptionStyle(true);
      break;
    case SC_MAXIMIZE: FWindowState = 1; break;
    case SC_RESTORE:
      FWindowState = 0;
      if (FWindowKind == 2) {
        SetCaptionStyle(false);
        if (ISkinManager* manager = SkinManager()) manager->SetMDIMaximized(false);
      }
      break;
    default: break;
  }
  CallDefault(Message);
}

// The system menu opens here when the keyboard calls it.
TPoint TWinSkinForm::ClientToScreenOrigin() {
  POINT p{0, 0};
  ClientToScreen(FHandle, &p);
  return p;
}

// ---- Frame metrics and painting

void TWinSkinForm::ReadFrameMetrics() {
  // Elements of a skin that is still loading have no usable sizes yet.
  if (FSkinData->GetComponentState().Contains(csLoading)) return;
  const TSkinElements& el = FSkinData->GetElements();
  // Buttons are made anew, so a hot pointer to one of them would dangle and is cleared with them.
  FButtons.clear();
  FHotObject = nullptr;
  if (FFrameKind == 2) {
    FLeftWidth = FTopHeight = FRightWidth = FBottomHeight = 0;
    FMenuHeight = 0;
  } else {
    // Frames of the left and right side lie next to each other, those of the top and bottom one
    // above the other. A left image 16 wide with 2 frames thus gives a border of 8.
    auto across = [](const TDataSkinObject& e) { return e.Image->GetWidth() / std::max(e.Frame, 1); };
    auto down = [](const TDataSkinObject& e) { return e.Image->GetHeight() / std::max(e.Frame, 1); };
    FLeftWidth = across(*el.Left);
    FRightWidth = across(*el.Right);
    FTopHeight = down(*el.Top);
    FBottomHeight = down(*el.Bottom);
  }
  for (const auto& e : el.CaptionButtons) {
    if (e->Action == 3 || e->Action == 11) {
      LoadIconBitmap();
      // A skin without its own picture for the icon takes the window's. It is stored in the shared
      // skin data, so windows that come later find it there already.
      if (e->Image->GetEmpty() && !FIconBitmap->GetEmpty()) e->Image->Assign(FIconBitmap.get());
      if (FSkinData->GetIconBitmap()->GetEmpty() && !FIconBitmap->GetEmpty())
        FSkinData->GetIconBitmap()->Assign(FIconBitmap.get());
      e->Frame = 1;
    }
    // The button refers to the skin's element and does not copy it, so the elements have to
    // outlive the buttons.
    FButtons.emplace_back(NewObject<TWinSysButton>(this, e.get()));
  }
}

// One side composed at its full size. Painting and the region both come through here, so the
// window's outline follows the picture that is drawn.
std::unique_ptr<TSkinSurface> TWinSkinForm::SidePicture(int Side, int Width, int Height) {
  const TDataSkinObject& e = *SideElement(FSkinData->GetElements(), Side);
  const bool vertical = Side >= 3;
  const TSkinMargins margins{e.LeftWidth, e.TopHeight, e.RightWidth, e.BottomHeight};
  // Frame 1 is the active look and 2 the inactive one; a side with a single frame shows it in both
  // cases.
  const int frame = FActive || e.Frame == 1 ? 1 : 2;
  auto picture = std::make_unique<TSkinSurface>(Width, Height);
  // The side's Tile field holds its Stretch key: 1 stretches.
  ComposeSkinElement(*picture, e.Image.get(), margins, frame, e.Frame, e.Tile != 1, vertical);
  return picture;
}

void TWinSkinForm::DrawFrameSide(HDC DC, int Side, const TRect& R) {
  if (RectWidth(R) <= 0 || RectHeight(R) <= 0) return;
  const auto picture = SidePicture(Side, RectWidth(R), RectHeight(R));
  BitBlt(DC, R.left, R.top, RectWidth(R), RectHeight(R), picture->DC(), 0, 0, SRCCOPY);
}

// Paints into the given DC, or into the window's own when there is none. States 1 and 3 allow it;
// windows without a caption and maximised MDI children have nothing to paint.
void TWinSkinForm::PaintFrame(HDC DC) {
  if ((FAttachState != 1 && FAttachState != 3) || FFrameKind == 2 || (FWindowKind == 2 && FWindowState == 1) ||
      !SkinWorkBitmap())
    return;
  HDC dc = DC ? DC : GetWindowDC(FHandle);
  if (!dc) return;
  try {
    RECT wr{};
    GetWindowRect(FHandle, &wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    if (FWindowState != 2) {
      // The sides run over the full height and go first, because PaintCaption picks up the corners
      // they leave in the caption's area.
      DrawFrameSide(dc, 1, Rect(0, 0, FLeftWidth, H));
      DrawFrameSide(dc, 2, Rect(W - FRightWidth, 0, W, H));
      DrawFrameSide(dc, 4, Rect(FLeftWidth, H - FBottomHeight, W - FRightWidth, H));
    }
    PaintCaption(dc, W, H);
    if (FWindowState != 2 && FMenuHeight > 0) {
      const TRect band = Rect(FLeftWidth, FTopHeight, W - FRightWidth, FTopHeight + FMenuHeight);
      if (FMenuBar)
        FMenuBar->PaintBar(dc, band);
      else
        FillRect(dc, &band, FSkinData->GetFaceBrush()->GetHandle());
    }
  } catch (...) {
    // A frame that cannot be painted keeps what it shows.
  }
  // The layout has just been redrawn with its buttons at rest, so none may count as hot; the next
  // mouse move lights one up again.
  FHotObject = nullptr;
  // A DC passed in stays the caller's.
  if (!DC) ReleaseDC(FHandle, dc);
}

// Builds the caption in FCaptionBitmap and copies it in one step, so its layers do not flicker. A
// minimised window is all caption, and its bitmap covers the whole height.
void TWinSkinForm::PaintCaption(HDC DC, int W, int H) {
  const bool minimised = FWindowState == 2;
  const int height = minimised ? H : FTopHeight;
  if (W <= 0 || height <= 0) return;
  FCaptionBitmap->SetSize(W, height);
  HDC cb = FCaptionBitmap->GetCanvas()->GetHandle();
  TRect caption;
  if (minimised) {
    const TRect all = Rect(0, 0, W, H);
    FillRect(cb, &all, FSkinData->GetFaceBrush()->GetHandle());
    caption = Rect(0, 0, W, FTopHeight);
  } else {
    // The corners the side borders drew stay.
    BitBlt(cb, 0, 0, W, height, DC, 0, 0, SRCCOPY);
    caption = Rect(FLeftWidth, 0, W - FRightWidth, FTopHeight);
  }
  DrawFrameSide(cb, 3, caption);
  // Title before buttons, since some buttons are placed beside the text. The title in turn is cut
  // at the button edge of the previous layout.
  DrawTitleText(cb, caption);
  LayoutCaptionButtons(W);
  DrawCaptionButtons(cb);
  BitBlt(DC, 0, 0, W, height, cb, 0, 0, SRCCOPY);
  SetBkMode(DC, OPAQUE);
}

void TWinSkinForm::DrawTitleText(HDC DC, const TRect& Caption) {
  const TDataSkinTitle& t = *FSkinData->GetElements().Title;
  const TSkinColours& colours = FSkinData->GetColours();
  const std::wstring text =
      StringToWide(FPrefix) + (FWide ? WindowTextOf(FHandle) : StringToWide(WindowTextAnsiOf(FHandle))) +
      StringToWide(FSuffix);
  const TSelectedObject font(DC, FCaptionFont->GetHandle());
  SetBkMode(DC, TRANSPARENT);
  // The title's own colours where the skin gives them, else the skin's colour keys.
  TColor colour = FActive ? t.ActiveTextColour : t.InactiveTextColour;
  if (colour == TDataSkinTitle::NoColour) colour = FActive ? colours.TitleTextActive : colours.TitleTextNoActive;
  SetTextColor(DC, ColorToRGB(colour));
  RECT measure{0, 0, 0, 0};
  DrawTextWide(DC, text, measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  // The width includes the two end pieces of the picture behind the title, so alignment applies to
  // text and picture together.
  const int tw = measure.right + t.TXTBackleft + t.TXTBackRight, th = measure.bottom;
  const int cw = RectWidth(Caption), ch = RectHeight(Caption);
  int x;
  // Right-to-left windows align right whatever the skin says. With a caption of 300, a title of
  // 100 and a right part of 20, centring gives x = 100 and right alignment 180.
  switch (FRightToLeft ? 2 : t.TextAlignment) {
    case 0: x = t.LeftWidth; break;
    case 1: x = (cw - tw) / 2; break;
    case 2: x = cw - t.RightWidth - tw; break;
    default: x = 0; break;
  }
  const int y = (ch - th) / 2 + t.TopHeight / 2;
  TRect r = Rect(Caption.left + x, Caption.top + y, Caption.left + x + tw, Caption.top + y + th);
  // How far the title may reach. In popup windows with right-aligned buttons it stops 5 pixels
  // before the button edge; otherwise it stops at the right part of the title element.
  const int clip = (FStyle & WS_POPUP) && FButtonEdge > 5 ? FButtonEdge - 5 : Caption.right - t.RightWidth;
  if (r.right > clip) r.right = clip;
  if (FFrameKind == 3 && t.TextAlignment == 0) r.left -= 16;
  // LayoutCaptionButtons places the buttons next to the text by this rectangle.
  FCaptionTextRect = r;
  if (!t.Image->GetEmpty()) {
    // The canvas borrows the DC for one drawing and is freed of it right after, because it does
    // not own it.
    FMenuCanvas->SetHandle(DC);
    DrawSkinStrip(FMenuCanvas.get(), Rect(r.left, Caption.top, r.right, Caption.bottom), t.Image.get(),
                  TSkinMargins{t.TXTBackleft, 0, t.TXTBackRight, 0}, FActive ? 1 : 2, 2, true, true);
    FMenuCanvas->SetHandle(nullptr);
  }
  // Inside the end pieces. A title that was cut ends in an ellipsis.
  RECT tr{r.left + t.TXTBackleft, r.top, r.right - t.TXTBackRight, r.bottom};
  DrawTextWide(DC, text, tr, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | (FRightToLeft ? DT_RIGHT : 0));
}

// A button shows when both of its codes agree and the window has what the action needs. With codes
// 6 and 1 it appears on a maximised window that has a maximise box and a system menu. The result
// is stored in the button, where FindObject and DrawCaptionButtons read it.
bool TWinSkinForm::IsCaptionButtonVisible(TWinSysButton* Button) {
  const TDataSkinSysButton& e = *Button->FElement;
  const bool maximised = FWindowState == 1, maxBox = FBorderIcons & 1, minBox = FBorderIcons & 2,
             sysMenu = FBorderIcons & 8;
  // The parameter first tells the two codes apart: for the first one, 6 and 8 also ask for a
  // system menu, and 1000 to 2000 put the question to the window by message. As a second code that
  // range simply agrees.
  auto condition = [&](int code, bool first) -> bool {
    if (code == -1) return false;  // a negative code never shows
    if (code >= 10 && code <= 99) return false;
    if (code >= 201 && code <= 999) return true;
    if (code >= 1000 && code <= 2000)
      return !first || SendMessageA(FHandle, SKM_BUTTONVISIBLE, WPARAM(code), LPARAM(e.Action)) > 0;
    switch (code) {
      case 0: return true;
      case 1: return maximised;
      case 2: return !maximised;
      case 3: return FActive;
      case 4: return !FActive;
      case 6: return first ? maxBox && sysMenu : maxBox;
      case 7: return !maxBox;
      case 8: return first ? minBox && sysMenu : minBox;
      case 9: return !minBox;
      case 100: return false;  // an MDI parent's maximised child: this program has none
      case 200: return FFrameKind == 3 && !FDialogClass;
      default: return false;
    }
  };
  bool visible = condition(e.Visibility, true) && condition(e.Visibility1, false);
  // Whatever the codes say, closing needs a system menu, maximising and minimising need their
  // boxes, and the icon and menu buttons do not appear on dialogs.
  switch (e.Action) {
    case 0: visible = visible && sysMenu; break;
    case 1: visible = visible && maxBox; break;
    case 2: visible = visible && minBox; break;
    case 3: case 11: case 12: visible = visible && FFrameKind != 3; break;
    default: break;
  }
  Button->FVisible = visible;
  return visible;
}

void TWinSkinForm::LayoutCaptionButtons(int W) {
  // Worked out anew from the right-aligned buttons; 0 means there are none.
  FButtonEdge = 0;
  const TDataSkinObject* bar = FSkinData->GetElements().MenuBar.get();
  const int barCap = bar ? bar->LeftWidth : 0;
  for (const auto& b : FButtons) {
    const TDataSkinSysButton& e = *b->FElement;
    if (!IsCaptionButtonVisible(b.get()) || e.Image->GetEmpty()) continue;
    // Button frames lie side by side, so one button is as wide as its share of the image.
    const int bw = e.Image->GetWidth() / std::max(e.Frame, 1), bh = e.Image->GetHeight();
    int left, top = e.Ycoord;
    // Alignments: 0 counts from the left edge, 1 from the right, 2 and 8 lie before the title, 3
    // and 9 after it, and 100 lies in the menu bar. Others are skipped and keep their old
    // rectangle.
    switch (e.Align) {
      case 0: left = e.Xcoord; break;
      case 1:
        // Xcoord reaches from the right edge to the button's left: 25 in a window 400 wide puts it
        // at 375.
        left = W - e.Xcoord;
        FButtonEdge = std::max(FButtonEdge, left);
        break;
      case 2: case 8: left = FCaptionTextRect.left - bw - e.Xcoord; break;
      case 3: case 9: left = FCaptionTextRect.right + e.Xcoord; break;
      case 100:
        // Centred in the height of the menu bar below the caption.
        top = FTopHeight + (FMenuHeight - bh) / 2;
        left = FRightToLeft ? FLeftWidth + e.Xcoord + barCap : W - e.Xcoord - FRightWidth - barCap;
        break;
      default: continue;
    }
    b->FRect = Bounds(left, top, bw, bh);
  }
}

// Asks the window each time, so a changed icon shows at the next painting. The stored bitmap is
// used when the window gives none.
void TWinSkinForm::DrawButtonIcon(HDC DC, const TRect& R) {
  HICON icon = HICON(SendMessageA(FHandle, WM_GETICON, ICON_SMALL, 0));
  if (!icon) icon = HICON(SendMessageA(FHandle, WM_GETICON, ICON_BIG, 0));
  if (icon)
    DrawIconEx(DC, R.left, R.top, icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0, nullptr,
               DI_NORMAL);
  else if (!FIconBitmap->GetEmpty())
    DrawTransparent(DC, R, FIconBitmap.get(), SkinKeyColour);
}

void TWinSkinForm::DrawCaptionButtons(HDC DC) {
  for (const auto& b : FButtons) {
    const TDataSkinSysButton& e = *b->FElement;
    if (!b->FVisible || e.Image->GetEmpty() || e.Visibility == 100) continue;
    // An inactive window shows frame 4 of a button that has at least four frames, and frame 1 of
    // the others.
    if (e.Action == 3 || e.Action == 11)
      DrawButtonIcon(DC, b->FRect);
    else
      DrawSkinFrame(DC, b->FRect, e.Image.get(), FActive || e.Frame < 4 ? 1 : 4, e.Frame, true);
  }
}

// Paints one button straight onto the window when its state changes, without composing the whole
// caption again.
void TWinSkinForm::DrawSysButton(TWinSysButton* Button) {
  const TDataSkinSysButton& e = *Button->FElement;
  if (e.Image->GetEmpty() || (FAttachState != 1 && FAttachState != 3)) return;
  HDC dc = GetWindowDC(FHandle);
  if (!dc) return;
  if (e.Action == 3 || e.Action == 11) {
    DrawButtonIcon(dc, Button->FRect);
  } else {
    // The state serves as the frame number. Buttons of visibility 100 keep their hover picture in
    // frame 4.
    const int frame = Button->FState == 3 && e.Visibility == 100 ? 4 : Button->FState;
    DrawSkinFrame(dc, Button->FRect, e.Image.get(), frame, e.Frame, true);
  }
  ReleaseDC(FHandle, dc);
}

// ---- Caption-button actions and the system menu

void TWinSkinForm::CaptionButtonAction(TWinSysButton* Button, TPoint Screen) {
  const int action = Button->FElement->Action;
  switch (action) {
    case 0:
      // GetMenuState gives -1 when the system menu has no close item; a window that took it out
      // cannot be closed by the button either. On the older systems the check is left out.
      if (NT4OrOlder() || Windows9x() || (FSysMenu && GetMenuState(FSysMenu, SC_CLOSE, MF_BYCOMMAND) != UINT(-1))) {
        StopTimer();
        PostMessageA(FHandle, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    case 1: case 22: ToggleMaximize(); break;
    case 2: case 23: ToggleMinimize(); break;
    case 3: case 11: case 12: ShowSystemMenu(TPoint{Screen.x + 1, Screen.y + 1}); break;
    case 7: case 60: case 8: case 61: case 9: case 62:
      if (FWindowKind == 1 && FMDIClient) {
        HWND child = HWND(SendMessageA(FMDIClient, WM_MDIGETACTIVE, 0, 0));
        // The codes come in pairs: 7 and 60 minimise, 8 and 61 restore, 9 and 62 close the active
        // MDI child.
        const WPARAM command = action == 7 || action == 60 ? SC_MINIMIZE : action == 8 || action == 61 ? SC_RESTORE
                                                                                                      : SC_CLOSE;
        if (child) SendMessageA(child, WM_SYSCOMMAND, command, 0);
      }
      break;
    // Actions not known here are left to the window, which gets the code in WParam.
    default: PostMessageA(FHandle, SKM_BUTTONACTION, WPARAM(action), 0); break;
  }
}

// The state changes at once, while the command is posted and runs after the current message is
// finished.
void TWinSkinForm::RestoreWindow() {
  FWindowState = 0;
  PostMessageA(FHandle, WM_SYSCOMMAND, SC_RESTORE, 0);
}

void TWinSkinForm::ToggleMaximize() {
  if (FWindowState == 1) {
    RestoreWindow();
    return;
  }
  if (FWindowKind == 2)
    if (ISkinManager* manager = SkinManager()) manager->SetMDIMaximized(true);
  FWindowState = 1;
  PostMessageA(FHandle, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  FHotObject = nullptr;
}

void TWinSkinForm::ToggleMinimize() {
  if (FWindowState == 2) {
    RestoreWindow();
    return;
  }
  StopTimer();
  FWindowState = 2;
  // Painting has taken this style off; it has to be back before the window is minimised.
  SetSysMenuStyle(true);
  PostMessageA(FHandle, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

// A second call within the double-click time means the icon was double-clicked and closes the
// window. The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 are 32
// milliseconds. The flag covers the first call, when there is no earlier tick.
void TWinSkinForm::ShowSystemMenu(TPoint Screen) {
  const DWORD now = GetTickCount();
  if (!FHadSysMenuTick || now - FLastSysMenuTick > FDoubleClickTime) {
    if (ISkinManager* manager = SkinManager()) manager->SetMenuTracking(2);
    // Noted before Popup, which does not return until the menu is closed.
    FLastSysMenuTick = now;
    FHadSysMenuTick = true;
    BuildSystemMenu();
    FSystemMenuPopup->Popup(Screen.x, Screen.y);
  } else if (FHotObject) {
    StopTimer();
    PostMessageA(FHandle, WM_CLOSE, 0, 0);
  }
}

// Builds the menu afresh each time, so its items show the window's present state. The reset frees
// the menu of the last call.
void TWinSkinForm::BuildSystemMenu() {
  FSystemMenuPopup.reset(NewObject<TPopupMenu>(nullptr));
  TPopupMenu* popup = FSystemMenuPopup.get();
  popup->SetTag(SysMenuTag);
  popup->SetImages(FSkinData->GetMenuImages());
  popup->SetOwnerDraw(true);
  const HWND window = FHandle;
  auto add = [&](const std::string& caption, int tag, int image, bool enabled, bool checked) {
    auto* item = NewObject<TMenuItem>(popup);
    item->SetCaption(caption);
    item->SetTag(tag);
    item->SetImageIndex(image);
    item->SetEnabled(enabled);
    item->SetChecked(checked);
    popup->GetItems()->Add(item);
    return item;
  };
  // Fixed items for the older systems; elsewhere the items are read from the window's own system
  // menu, so additions by the program appear too.
  if (NT4OrOlder()) {
    add(" Restore ", 0, 0, true, false)->OnClick = [this](TObject*) { RestoreWindow(); };
    if (FBorderIcons & 1) add(" Maximize ", 1, 1, true, false)->OnClick = [this](TObject*) { ToggleMaximize(); };
    if (FBorderIcons & 2) add(" Minimize ", 2, 2, true, false)->OnClick = [this](TObject*) { ToggleMinimize(); };
    add("-", 100, -1, true, false);
    TMenuItem* close = add(" Close ", 3, 3, true, false);
    close->SetShortCut(ShortCut(VK_F4, {ssAlt}));
    close->OnClick = [this](TObject*) {
      StopTimer();
      PostMessageA(FHandle, WM_CLOSE, 0, 0);
    };
  } else if (FSysMenu) {
    const int count = GetMenuItemCount(FSysMenu);
    for (int i = 0; i < count; ++i) {
      char text[81] = {};
      MENUITEMINFOA info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_ID | MIIM_STATE | MIIM_TYPE;
      info.dwTypeData = text;
      // One character less than the buffer, which was filled with zeros, so the text stays
      // terminated.
      info.cch = sizeof text - 1;
      if (!GetMenuItemInfoA(FSysMenu, UINT(i), TRUE, &info)) continue;
      // Separators and items without text become the class library's separator caption.
      std::string caption = (info.fType & MFT_SEPARATOR) || !text[0] ? "-" : text;
      const UINT id = info.wID;
      bool enabled = true;
      int image = -1;
      // The low four bits are masked as for WM_SYSCOMMAND. Images and availability come from the
      // skin's own record of state and boxes, because the skin has changed the styles on which the
      // system bases its items.
      switch (id & 0xFFF0) {
        case SC_SIZE: case SC_MOVE: enabled = FWindowState != 1; break;
        case SC_MINIMIZE:
          image = 2;
          enabled = FWindowState != 2 && (FBorderIcons & 2);
          break;
        case SC_MAXIMIZE:
          image = 1;
          enabled = FWindowState != 1 && (FBorderIcons & 1);
          break;
        case SC_CLOSE: image = 3; break;
        case SC_RESTORE:
          image = 0;
          enabled = FWindowState != 0;
          break;
        default: break;
      }
      // An item the system shows grey stays off, whatever was worked out above.
      if ((info.fState & MFS_GRAYED) && (info.fState & MFS_DISABLED)) enabled = false;
      TMenuItem* item = add(caption, int(id), image, enabled, info.fState & MFS_CHECKED);
      // Captures the handle and the id by value, so the handler needs neither this object nor the
      // loop's variables.
      item->OnClick = [window, id](TObject*) { PostMessageA(window, WM_SYSCOMMAND, id, 0); };
    }
  }
  SetMenuItemsOwnerDraw(popup->GetItems(), true, true);
}

// ---- Region

void TWinSkinForm::UpdateRegion() {
  // State 6 is a destroyed window.
  if (FAttachState == 6 || !FFrameSkinned) return;
  RECT wr{};
  GetWindowRect(FHandle, &wr);
  const int W = wr.right - wr.left, H = wr.bottom - wr.top;
  if (W == 0 || H == 0) return;
  if (FWindowKind == 2 && FWindowState != 0) return;
  // Building a region is costly and the same size gives the same shape. MDI children and a refresh
  // with other skin data rebuild it all the same.
  if (W == FRegionSize.cx && H == FRegionSize.cy && FWindowKind != 2 && FAttachState != 3) return;
  const TSkinElements& el = FSkinData->GetElements();
  const int L = FLeftWidth, T = FTopHeight, R = FRightWidth, B = FBottomHeight;
  HRGN region;
  // With no transparent side the window is a plain rectangle.
  if (!el.Left->Trans && !el.Right->Trans && !el.Top->Trans && !el.Bottom->Trans) {
    region = CheckGdi(CreateRectRgn(0, 0, W, H));
  } else {
    // Starts with the inside, without borders; each side is then joined on, either cut along its
    // key colour or as a full strip.
    region = CheckGdi(CreateRectRgn(L, T, W - R, H - B));
    if (FFrameKind != 2) {
      auto cut = [&](int side, int w, int h, int x, int y) {
        const auto picture = SidePicture(side, w, h);
        // A tolerance of 1 per channel also takes pixels that lie just above the key colour for
        // transparent.
        return CreateRegionFromSurface(*picture, x, y, SkinKeyColour, 1, 1, 1);
      };
      // Takes over the part and deletes it, as CombineRgn copies what it needs.
      auto add = [&](HRGN part) {
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
      };
      // A side is cut when it is marked transparent and has some extent. In a window 300 high with
      // a left border of 4 this is the strip from (0, 0) to (4, 300).
      add(el.Left->Trans == 1 && H > 1 && L > 0 ? cut(1, L, H, 0, 0) : CreateRectRgn(0, 0, L, H));
      add(el.Right->Trans == 1 && H > 1 && R > 0 ? cut(2, R, H, W - R, 0) : CreateRectRgn(W - R, 0, W, H));
      add(el.Bottom->Trans == 1 && B >= 2 && W - L - R > 0 ? cut(4, W - L - R, B, L, H - B)
                                                             : CreateRectRgn(L, H - B, W - R, H));
      add(el.Top->Trans == 1 && T > 1 && W - L - R > 0 ? cut(3, W - L - R, T, L, 0) : CreateRectRgn(L, 0, W - R, T));
    }
  }
  // The window owns the region from here on.
  SetWindowRgn(FHandle, region, TRUE);
  FRegionSize = {W, H};
}

// The remembered size is cleared along with the region; otherwise the next UpdateRegion at the
// same size would think the shape still in place.
void TWinSkinForm::DropRegion() {
  SetWindowRgn(FHandle, nullptr, TRUE);
  FRegionSize = {};
}

// ---- The hover timer

void TWinSkinForm::TimerTick(TObject*) {
  if (FMenuTracking) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  // A mouse that leaves the window quickly sends no further non-client message, so the last hot
  // button would stay lit without this check.
  if (FHotObject && !PtInRect(&FHotObject->FRect, WindowPoint(cursor))) FHotObject->MouseLeave();
  // The same for skinned controls in windows that are not forms: they get the leave message when
  // the cursor is outside their rectangle.
  if (!FForm && FHotControlSkin) {
    RECT r{};
    GetWindowRect(FHotControlSkin->GetHandle(), &r);
    if (!PtInRect(&r, cursor)) SendMessageA(FHotControlSkin->GetHandle(), WM_MOUSELEAVE, 0, 0);
  }
}

// Starting needs an attached window, in state 1 or 3; stopping works in any state.
void TWinSkinForm::EnableTimer(bool On) {
  if (!FTimer) return;
  if (!On) {
    StopTimer();
    return;
  }
  if (FAttachState == 1 || FAttachState == 3) FTimer->SetEnabled(true);
}

void TWinSkinForm::StopTimer() {
  if (FTimer) FTimer->SetEnabled(false);
  // With the timer off nobody would notice the mouse leaving the control, so it is told now.
  if (!FForm && FHotControlSkin) SendMessageA(FHotControlSkin->GetHandle(), WM_MOUSELEAVE, 0, 0);
}

// ---- The form hook and the MDI client

void TWinSkinForm::FormWindowProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETTEXT:
      // The form takes the new text first, so the caption is redrawn with it.
      FOldFormWindowProc(Message);
      if (FAttachState != 1 && FAttachState != 3) return;
      if (FWindowKind == 2 && FWindowState == 1) {
        // A maximised child shows its title in the parent's frame, so the parent is asked to
        // redraw.
        if (FMDIClient) PostMessageA(GetParent(FHandle), SKM_REDRAWMDI, WPARAM(FHandle), 0);
      } else if (FWindowState == 2) {
        PaintFrame();
      } else {
        FrameChanged();
      }
      return;
    case SKM_REFRESH: RefreshSkin(); return;
    case CM_DIALOGCHAR: DialogChar(Message); return;
    default: FOldFormWindowProc(Message); return;
  }
}

void TWinSkinForm::DialogChar(TMessage& Message) {
  // The form and its controls have first claim on the key; the menu bar is tried when none of them
  // took it.
  FOldFormWindowProc(Message);
  if (Message.Result != 0) return;
  // GetKeyState is negative while a key is down. Combinations with Shift or Control do not open
  // menus.
  const bool onlyAlt =
      GetKeyState(VK_MENU) < 0 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0;
  if (onlyAlt && FMenuBar) {
    if (TMenuBtn* item = FMenuBar->FindAccelButton(WCHAR(Message.WParam))) {
      FMenuBar->OpenMenuButton(item);
      Message.Result = 1;
      return;
    }
  }
  Message.Result = 0;
  FOldFormWindowProc(Message);
}

void TWinSkinForm::MDIClientWndProc(TMessage& Message) {
  // Every case that hands the message on does so through here, and the order matters: some steps
  // must come before the client's own handling and others after it.
  auto pass = [&] {
    Message.Result = CallWindowProcA(FMDIPrevWndProc, FMDIClient, Message.Msg, Message.WParam, Message.LParam);
  };
  switch (Message.Msg) {
    case WM_NCDESTROY:
      // The client finishes first; then its old procedure goes back and the instance is freed,
      // which also keeps RestoreMDIClientProc from touching the client later.
      pass();
      SetWindowLongPtrA(FMDIClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FMDIPrevWndProc));
      FreeObjectInstance(FMDIObjectInstance);
      FMDIObjectInstance = nullptr;
      FMDIPrevWndProc = nullptr;
      return;
    case WM_NCCALCSIZE:
      // The scroll bar styles are taken off before the client works out its area, as it may have
      // set them again since the last time.
      if (FFrameSkinned && !FSkinData->GetOptions().Contains(xoMDIScrollbar))
        SetWindowLongPtrA(FMDIClient, GWL_STYLE, StyleOf(FMDIClient) & ~LONG_PTR(WS_HSCROLL | WS_VSCROLL));
      pass();
      return;
    case WM_MDICREATE:
      // Stops CM_MENUCHANGED from reading the menu into the bar while children are open.
      FSkinData->SetMenuUpdate(false);
      pass();
      return;
    case WM_MDIDESTROY:
      pass();
      // Without any criteria this finds any child at all, so null means the last one has closed.
      // The parent's own menu is then read again.
      if (!FindWindowExA(FMDIClient, nullptr, nullptr, nullptr)) {
        FSkinData->SetMenuUpdate(FSavedMenuUpdate);
        if (FMenuBar) FMenuBar->ReadMenu();
      }
      return;
    case WM_MDITILE:
    case WM_MDICASCADE:
      if (ISkinManager* manager = SkinManager()) manager->SetMDIMaximized(false);
      pass();
      return;
    case WM_MDISETMENU:
      pass();
      // The client has just put a merged menu on the parent. The bar takes it over, then it is
      // removed from the window so that the system draws no second bar.
      if (Message.WParam && FMenuBar) {
        FMenuBar->ReadMenu();
        if (GetMenu(FHandle)) ::SetMenu(FHandle, nullptr);
      }
      return;
    case SKM_REDRAWMDI:
      RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      return;
    default: pass(); return;
  }
}

// ---- Detaching

void TWinSkinForm::RestoreWindowProcs() {
  // The form's hook goes first and separately, as it may exist or not whatever the window has.
  if (FForm && FOldFormWindowProc) {
    FForm->WindowProc = FOldFormWindowProc;
    FOldFormWindowProc = nullptr;
  }
  if (!FObjectInstance) return;
  // The same wide or narrow call as on attaching.
  if (FWide)
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevWndProc));
  else
    SetWindowLongPtrA(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevWndProc));
  // Safe inside the instance's own call: it goes when that call returns.
  FreeObjectInstance(FObjectInstance);
  // Marks the skin as detached, which makes a second call harmless and lets InitWindow attach
  // again. FPrevWndProc is kept, because WM_NCDESTROY still passes its message on through
  // CallDefault.
  FObjectInstance = nullptr;
}

void TWinSkinForm::RestoreMDIClientProc() {
  // Already cleared when the client was destroyed before its parent.
  if (!FMDIObjectInstance) return;
  SetWindowLongPtrA(FMDIClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FMDIPrevWndProc));
  FreeObjectInstance(FMDIObjectInstance);
  FMDIObjectInstance = nullptr;
}

// Takes the skin off a living window and gives back its procedure, controls, menus, colour,
// styles, size and shape. The skin data must still exist, since its options say what has to be
// undone.
void TWinSkinForm::Unskin() {
  FSystemMenuPopup.reset();
  StopTimer();
  const bool destroying = FAttachState == 4 || (FForm && FForm->GetComponentState().Contains(csDestroying));
  // Early on, so the style and size changes below are answered by the window's old procedure and
  // get the system's frame.
  RestoreWindowProcs();
  FreeControlSkins();
  SetPopupMenusOwnerDraw(false);
  if (FSkinData->GetSkinControls().Contains(xcMenuItem)) SetMainMenusOwnerDraw(false);
  if (FForm && !destroying && FSavedColor != clNone) FForm->SetColor(FSavedColor);
  SetSysMenuStyle(true);
  SetCaptionStyle(true);
  // A form's menu is attached again through the class library. Other windows get the handle found
  // on attaching, if it is still a menu.
  if (FMenuBar) {
    if (FForm && FForm->GetMenu())
      FForm->GetMenu()->SetWindowHandle(FHandle);
    else if (FWindowMenu && IsMenu(FWindowMenu))
      ::SetMenu(FHandle, FWindowMenu);
    FMenuBar.reset();
  }
  RestoreMDIClientProc();
  if (FFrameSkinned && !destroying && !(FChild && FWindowKind != 2)) {
    RECT wr{};
    GetWindowRect(FHandle, &wr);
    // Exchanges the skin's borders for the system's, so the client area keeps its size. A height
    // of 353 with skin borders of 30 + 4 + 19 and a system frame of 34 becomes 334, which leaves a
    // client of 300.
    const int w = wr.right - wr.left + FSystemFrameSize.cx - (FLeftWidth + FRightWidth);
    const int h = wr.bottom - wr.top + FSystemFrameSize.cy - (FTopHeight + FBottomHeight + FMenuHeight);
    SetWindowPos(FHandle, nullptr, 0, 0, w, h, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
  }
  if (FFrameSkinned) SetWindowRgn(FHandle, nullptr, TRUE);
  // Cleared with the region, so that attaching again builds a new one.
  FRegionSize = {};
  FAttachState = 0;
}

// For a window that is going or gone: styles, size, menu and region are not worth restoring, just
// the procedures and control skins.
void TWinSkinForm::DetachOnDestroy() {
  StopTimer();
  RestoreWindowProcs();
  FreeControlSkins();
}

// Leaves frame, menu bar and region alone and undoes the rest. Unlike in Unskin the control skins
// go before the window procedures.
void TWinSkinForm::DetachPlain() {
  const bool destroying = FAttachState == 4 || (FForm && FForm->GetComponentState().Contains(csDestroying));
  StopTimer();
  FreeControlSkins();
  SetPopupMenusOwnerDraw(false);
  if (FForm && !destroying && FSavedColor != clNone) FForm->SetColor(FSavedColor);
  RestoreWindowProcs();
  RestoreMDIClientProc();
  // The controls repaint in their own look, now that their skins are gone.
  if (FForm && !destroying)
    for (int i = 0; i < FForm->GetControlCount(); ++i) FForm->GetControls(i)->Invalidate();
}

// ---- Control skins

bool TWinSkinForm::RegisterControlSkin(TSkinControl* Skin) {
  // True means it was registered before. A skin must be in the list once, since FreeControlSkins
  // frees every entry.
  if (std::find(FControlSkins.begin(), FControlSkins.end(), Skin) != FControlSkins.end()) return true;
  FControlSkins.push_back(Skin);
  return false;
}

void TWinSkinForm::UnregisterControlSkin(TSkinControl* Skin) {
  FControlSkins.erase(std::remove(FControlSkins.begin(), FControlSkins.end(), Skin), FControlSkins.end());
  // The hover timer sends messages through this pointer, so it must not outlast the skin.
  if (FHotControlSkin == Skin) FHotControlSkin = nullptr;
}

namespace {
// State 6 says that the control's window is gone; the other test catches a control that is just
// being destroyed. Neither may be unskinned any more.
bool ControlGone(TSkinControl* Skin) {
  return Skin->GetState() == 6 ||
         (Skin->GetControl() && Skin->GetControl()->GetComponentState().Contains(csDestroying));
}
}  // namespace

void TWinSkinForm::FreeControlSkins() {
  // Takes the first entry until none is left, so skins that vanish from the list in between do not
  // upset the loop.
  while (!FControlSkins.empty()) {
    TSkinControl* skin = FControlSkins.front();
    // The window going takes its controls along: skins leave them as they are.
    if (FAttachState == 4 && skin->GetState() != 6) skin->SetState(4);
    if (!ControlGone(skin)) skin->Unskin();
    // Out of the list before it is freed, so that the list does not hold a pointer to a deleted
    // skin.
    FControlSkins.erase(FControlSkins.begin());
    skin->Free();
  }
  FHotControlSkin = nullptr;
}

// Frees the skins whose controls have gone while the window lives on.
void TWinSkinForm::FreeDeferredSkins() {
  // Collected first, because unregistering changes the list being walked.
  std::vector<TSkinControl*> gone;
  for (TSkinControl* skin : FControlSkins)
    if (ControlGone(skin)) gone.push_back(skin);
  for (TSkinControl* skin : gone) {
    UnregisterControlSkin(skin);
    skin->Free();
  }
}
