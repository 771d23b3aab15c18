// The skin of a top-level window and the drawing layer every skin paints with.
//
// Drawing: skin images hold FrameCount equal frames side by side (or stacked), frame n
// 1-based; fuchsia (0xFF00FF) is the transparent key. Routines return without drawing
// for an inverted target rectangle.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/Component.h"
#include "classlib/GdiHandles.h"
#include "classlib/Messages.h"
#include "classlib/Types.h"
#include "skin/SkinMessages.h"

class TCanvas;
class TControl;
class TWinControl;
class TCustomForm;
class TDataSkinSysButton;
class TFont;
class TMainMenu;
class TMenu;
class TMenuItem;
class TPopupMenu;
class TSkinControl;
class TSkinData;
class TTimer;
class TWinSkinForm;
class TWinSkinMenu;

constexpr TColor SkinKeyColour = 0xFF00FF;

// Cap widths, not coordinates: the left cap's width, the top cap's height and so on.
struct TSkinMargins {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A 32-bit off-screen surface with a memory DC and COLORONCOLOR stretching, black when
// taken: the compositions' scratch. Surfaces are lent from a small pool and given back
// when they go, because a fresh DIB section costs far more at its first copy than the
// drawing on it.
class TSkinSurface {
 public:
  TSkinSurface(int Width, int Height);
  ~TSkinSurface();
  TSkinSurface(const TSkinSurface&) = delete;
  TSkinSurface& operator=(const TSkinSurface&) = delete;
  HDC DC() const;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Row Y's pixels (blue, green, red, unused), the top row first.
  const BYTE* Row(int Y) const;

  struct TBuffer;

 private:
  int FWidth, FHeight;
  TBuffer* FBuffer;
};

// The shared scratch surface (COLORONCOLOR stretching). Whoever draws on it sets its
// size first and keeps nothing in it between calls; nullptr before InitSkin.
TBitmap* SkinWorkBitmap();

// A region (the caller's) of every pixel outside the key range, each moved by (X, Y).
// A channel is in range from its key value up to key + tolerance (capped at 255). The
// bitmap becomes 32 bits per pixel.
HRGN CreateRegionFromBitmap(TBitmap* Bitmap, int X, int Y, TColor Key, int RedTolerance, int GreenTolerance,
                            int BlueTolerance);

// The nine-slice picture of frame Frame, at the target's size (the caller's). Caps that
// do not fit the target go; the centre is tiled or stretched; the right and bottom sides
// come after the centre and cover a tile's overhang.
TOwned<TBitmap> BuildSkinElement(const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                                 int FrameCount, bool Tile, bool Vertical);
// The same composition into the whole of Surface.
void ComposeSkinElement(TSkinSurface& Surface, TBitmap* Image, const TSkinMargins& Margins, int Frame, int FrameCount,
                        bool Tile, bool Vertical);
// CreateRegionFromBitmap over a surface's pixels.
HRGN CreateRegionFromSurface(const TSkinSurface& Surface, int X, int Y, TColor Key, int RedTolerance,
                             int GreenTolerance, int BlueTolerance);
// BuildSkinElement's picture drawn at Target, the key colour left out when Transparent.
void DrawSkinElement(HDC DC, const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                     int FrameCount, bool Transparent, bool Tile, bool Vertical);
// Left cap, repeated middle and right cap of the frame, the height stretched; a frame
// whose caps leave no middle gives the caps only.
void DrawSkinStrip(TCanvas* Canvas, const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                   int FrameCount, bool Transparent, bool Vertical);
// Left cap, stretched middle and right cap; a frame wider than the target is stretched
// whole. Only the left and right margins count.
void StretchSkinStrip(HDC DC, const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                      int FrameCount, bool Vertical);
// One frame of a horizontal strip, stretched to the target.
void DrawSkinFrame(HDC DC, const TRect& Target, TBitmap* Image, int Frame, int FrameCount, bool Transparent);
// One frame of a horizontal strip at its own size, centred in the target (clipped by
// the DC when larger).
void DrawSkinFrameCentred(HDC DC, const TRect& Target, TBitmap* Image, int Frame, int FrameCount,
                          bool Transparent);
// The bitmap from its top left corner into Target at Target's size, unscaled; pixels of
// Key leave the destination as it was.
void DrawTransparent(HDC DC, const TRect& Target, TBitmap* Bitmap, TColor Key);
void DrawTransparent(HDC DC, const TRect& Target, HDC Source, TColor Key);
// Source of the bitmap repeated over Dest from its top left; the last column and row
// may overhang. Nothing for an empty source.
void TileBitmapRect(TCanvas* Canvas, const TRect& Dest, TBitmap* Bitmap, const TRect& Source);
// The control's parent painted into DC (erase, then paint) so that the control's
// client area lands at the DC's origin.
void PaintParentBackground(TControl* Control, HDC DC);

std::wstring WindowTextOf(HWND Window);
std::string WindowTextAnsiOf(HWND Window);
std::string WindowClassOf(HWND Window);

// ---- The skinned frame

// A thing in the skinned non-client area that reacts to the mouse: a caption button or
// a menu-bar item. Rect is in window points (from the window's top left corner).
class TNCObject : public TObject {
  DECLARE_CLASS(TNCObject, TObject)
  explicit TNCObject(TWinSkinForm* Form) : FForm(Form) {}
  virtual void MouseDown();
  virtual void MouseUp();
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void Paint() {}

  TWinSkinForm* FForm;
  TRect FRect{};
  bool FVisible = false;
  BYTE FState = 1;  // 1 normal, 2 pressed, 3 hot
};

// A caption button, drawn from its element.
class TWinSysButton : public TNCObject {
  DECLARE_CLASS(TWinSysButton, TNCObject)
  TWinSysButton(TWinSkinForm* Form, TDataSkinSysButton* Element) : TNCObject(Form), FElement(Element) {}
  void Paint() override;
  TDataSkinSysButton* FElement;
};

// The skin data the skin's menu-item handlers draw with, while the form skin lives.
struct TMenuPainter {
  TSkinData* SkinData = nullptr;
};

// The skin of one top-level window: a class library form, a "#32770" dialog or any
// other window of the process. It sits in front of the window's procedure (and of a
// form's WindowProc), paints the frame, caption buttons and menu bar, and hands the
// controls to their skins.
class TWinSkinForm : public TComponent {
  DECLARE_CLASS(TWinSkinForm, TComponent)
  explicit TWinSkinForm(TComponent* AOwner);
  ~TWinSkinForm() override;

  // A form of the class library: InitWindow, the form's WindowProc hook, its colour.
  void InitForm(TSkinData* SkinData, TCustomForm* Form);
  // Attaches to the window of Handle (set with SetHandle first).
  void InitWindow(TSkinData* SkinData);
  void SetHandle(HWND Value) { FHandle = Value; }
  HWND GetHandle() const { return FHandle; }

  void WndProc(TMessage& Message);
  void FormWindowProc(TMessage& Message);
  void RepaintWindow(HWND Window);
  void FrameChanged();
  void RefreshSkin();
  void FitWindowToFrame(bool KeepClientSize);
  void Unskin();
  void DetachOnDestroy();
  void DetachPlain();

  // The frame.
  void ReadFrameMetrics();
  void PaintFrame(HDC DC = nullptr);
  void UpdateRegion();
  void DropRegion();
  void ShowSystemMenu(TPoint Screen);
  void CaptionButtonAction(TWinSysButton* Button, TPoint Screen);
  void ToggleMaximize();
  void ToggleMinimize();
  void RestoreWindow();
  bool IsCaptionButtonVisible(TWinSysButton* Button);
  void DrawSysButton(TWinSysButton* Button);
  // A screen point as a window point.
  TPoint WindowPoint(TPoint Screen);

  // The control skins' dispatch: every control of a form of the class library, or
  // every child window of another window, gets the skin of its kind.
  void SkinAllControls(TCustomForm* Form);
  void SkinComponents(TComponent* Container);
  void SkinChildren(TWinControl* Control);
  void SkinControl(TControl* Control, TComponent* Container);
  // True when the skin data's Skin3rd list names the class (upper case); the line's
  // kind then decided, even when it skins nothing.
  bool SkinControl3rd(const std::string& ClassName, TControl* Control);
  void SkinChildWindows(HWND Window);
  void SkinChildWindow(HWND Window);
  // It answers SKM_QUERY with 1, or a skin of the list belongs to it.
  bool IsSkinned(TControl* Control);
  // A control's scroll-bar skin made anew after its window was re-created.
  void RecreateScrollbars(HWND Control);
  // The skin of the list that paints the control or the window; nullptr when none.
  TSkinControl* FindControlSkin(const TControl* Control) const;
  TSkinControl* FindControlSkin(HWND Window) const;

  // The control skins of this window.
  bool RegisterControlSkin(TSkinControl* Skin);
  void UnregisterControlSkin(TSkinControl* Skin);
  void FreeControlSkins();
  void FreeDeferredSkins();
  const std::vector<TSkinControl*>& GetControlSkins() const { return FControlSkins; }
  TSkinControl* GetHotControlSkin() const { return FHotControlSkin; }
  void SetHotControlSkin(TSkinControl* Value) { FHotControlSkin = Value; }
  TCanvas* GetControlCanvas() const { return FControlCanvas.get(); }

  // Owner-drawn menus of a form drawn with the skin's menu item.
  void SetMainMenusOwnerDraw(bool On);
  void SetPopupMenusOwnerDraw(bool On);
  // One item tree: on gives both handlers (the system menu's measuring when System),
  // off takes the drawing one.
  void SetMenuItemsOwnerDraw(TMenuItem* Item, bool On, bool System = true);

  TSkinData* GetSkinData() const { return FSkinData; }
  TCustomForm* GetForm() const { return FForm; }
  int GetAttachState() const { return FAttachState; }
  bool GetFrameSkinned() const { return FFrameSkinned; }
  bool GetActive() const { return FActive; }
  int GetWindowState() const { return FWindowState; }
  int GetFrameKind() const { return FFrameKind; }
  int GetBorderIcons() const { return FBorderIcons; }
  bool GetRightToLeft() const { return FRightToLeft; }
  int GetLeftWidth() const { return FLeftWidth; }
  int GetTopHeight() const { return FTopHeight; }
  int GetRightWidth() const { return FRightWidth; }
  int GetBottomHeight() const { return FBottomHeight; }
  int GetMenuHeight() const { return FMenuHeight; }
  const TRect& GetCaptionTextRect() const { return FCaptionTextRect; }
  const std::vector<TOwned<TWinSysButton>>& GetButtons() const { return FButtons; }
  TNCObject* GetHotObject() const { return FHotObject; }
  void SetHotObject(TNCObject* Value) { FHotObject = Value; }
  TWinSkinMenu* GetMenuBar() const { return FMenuBar.get(); }
  TPopupMenu* GetSystemMenuPopup() const { return FSystemMenuPopup.get(); }
  bool GetMenuTracking() const { return FMenuTracking; }
  void SetMenuTracking(bool Value) { FMenuTracking = Value; }
  HMENU GetTrackedSubmenu() const { return FTrackedSubmenu; }
  TFont* GetCaptionFont() const { return FCaptionFont.get(); }
  TTimer* GetTimer() const { return FTimer.get(); }

  void TimerTick(TObject* Sender);
  // The caption buttons go (their elements may be about to go with a reloaded skin);
  // ReadFrameMetrics makes them again.
  void DropCaptionButtons() {
    FButtons.clear();
    FHotObject = nullptr;
  }

 private:
  friend class TWinSkinMenu;
  void CallDefault(TMessage& Message);
  std::unique_ptr<TSkinSurface> SidePicture(int Side, int Width, int Height);
  TPoint ClientToScreenOrigin();
  void FinishAttach();
  void ReadWindowState();
  void ReadClientMetrics();
  void LoadIconBitmap();
  void SetCaptionStyle(bool On);
  void SetSysMenuStyle(bool On);
  void BuildSystemMenu();
  void PaintCaption(HDC DC, int W, int H);
  void DrawFrameSide(HDC DC, int Side, const TRect& Rect);
  void DrawTitleText(HDC DC, const TRect& Caption);
  void LayoutCaptionButtons(int W);
  void DrawCaptionButtons(HDC DC);
  void DrawButtonIcon(HDC DC, const TRect& Rect);
  TNCObject* FindObject(TPoint WindowPt, bool& IsCaptionButton);
  bool HandleFrameMessage(TMessage& Message);
  bool HandleAttachedMessage(TMessage& Message);
  void NCCalcSize(TMessage& Message);
  void NCHitTest(TMessage& Message);
  void NCMouseMove(TMessage& Message);
  void NCLButtonDown(TMessage& Message);
  void NCLButtonUp(TMessage& Message);
  void NCLButtonDblClk(TMessage& Message);
  void NCRButtonDown(TMessage& Message);
  void NCActivate(TMessage& Message);
  void SysCommand(TMessage& Message);
  void Size(TMessage& Message);
  void DialogChar(TMessage& Message);
  void MDIClientWndProc(TMessage& Message);
  void StopTimer();
  void EnableTimer(bool On);
  // The window's, the form's and the MDI client's own procedures back in place.
  void RestoreWindowProcs();
  void RestoreMDIClientProc();

  // The window and its procedures.
  HWND FHandle = nullptr;
  WNDPROC FPrevWndProc = nullptr;
  WNDPROC FObjectInstance = nullptr;
  bool FWide = false;
  std::function<void(TMessage&)> FOldFormWindowProc;
  TSkinData* FSkinData = nullptr;
  TCustomForm* FForm = nullptr;
  bool FFrameSkinned = false;
  int FWindowKind = 0;   // 0 ordinary, 1 MDI parent, 2 MDI child
  int FFrameKind = 1;    // 0 sizeable, 1 single, 2 captionless, 3 dialog
  int FBorderIcons = 0;  // 1 maximise, 2 minimise, 8 system menu, 16 caption toggling
  int FWindowState = 0;  // 0 normal, 1 maximised, 2 minimised
  int FAttachState = 0;  // 0 attaching, 1 skinned, 3 refreshing, 4 destroying, 5 fitting, 6 destroyed
  bool FActive = true;
  bool FChild = false;
  bool FSizeable = false;
  bool FRightToLeft = false;
  bool FDialogClass = false;
  std::string FClassName;
  HWND FOwnerWindow = nullptr;
  DWORD FStyle = 0;
  HMENU FSysMenu = nullptr;
  HMENU FWindowMenu = nullptr;
  TColor FSavedColor = clNone;

  // Frame metrics and caption.
  int FLeftWidth = 0, FTopHeight = 0, FRightWidth = 0, FBottomHeight = 0, FMenuHeight = 0;
  TSize FLastSize{};
  TRect FCaptionTextRect{};
  int FButtonEdge = 0;  // the largest left of a right-aligned caption button
  std::vector<TOwned<TWinSysButton>> FButtons;
  TNCObject* FHotObject = nullptr;
  TOwned<TFont> FCaptionFont;
  std::string FPrefix = "  ", FSuffix = " ";
  TOwned<TBitmap> FIconBitmap;
  TOwned<TBitmap> FCaptionBitmap;

  // Region.
  TSize FRegionSize{};

  // Menus.
  TOwned<TWinSkinMenu> FMenuBar;
  TOwned<TPopupMenu> FSystemMenuPopup;
  bool FMenuTracking = false;
  HMENU FTrackedSubmenu = nullptr;

  std::vector<TSkinControl*> FControlSkins;
  TSkinControl* FHotControlSkin = nullptr;

  TOwned<TTimer> FTimer;
  UINT FDoubleClickTime = 0;
  DWORD FLastSysMenuTick = 0;
  bool FHadSysMenuTick = false;

  // MDI parent.
  HWND FMDIClient = nullptr;
  WNDPROC FMDIPrevWndProc = nullptr;
  WNDPROC FMDIObjectInstance = nullptr;
  bool FSavedMenuUpdate = true;

  TRect FClientRect{};
  TSize FSystemFrameSize{};
  TOwned<TCanvas> FMenuCanvas;
  TOwned<TCanvas> FControlCanvas;
  // What the skin's menu-item handlers draw with; cleared when this skin goes, so a
  // menu that outlives it draws its items itself.
  std::shared_ptr<TMenuPainter> FMenuPainter;
};

// ---- The skinned menu bar

// A menu-bar item.
class TMenuBtn : public TNCObject {
  DECLARE_CLASS(TMenuBtn, TNCObject)
  TMenuBtn(TWinSkinForm* Form, TWinSkinMenu* Bar) : TNCObject(Form), FBar(Bar) {}
  void Paint() override;

  TWinSkinMenu* FBar;
  TMenuItem* FItem = nullptr;  // of a form's menu
  int FIndex = 0;
  std::wstring FCaption;
  bool FEnabled = true;
  HMENU FSubmenu = nullptr;  // none for a command item
  UINT FCommand = 0;
};

// The menu bar a skinned window draws in its menu band instead of the system's: the
// window's menu items, their popups opened with the keyboard and mouse navigation
// between bar items kept working, and the menu items owner-drawn with the skin.
class TWinSkinMenu : public TComponent {
  DECLARE_CLASS(TWinSkinMenu, TComponent)
  explicit TWinSkinMenu(TWinSkinForm* Form);
  ~TWinSkinMenu() override;

  // A form's menu, whose items the bar's entries stand for.
  void SetMenu(TMainMenu* Value) { FMenu = Value; }
  TMainMenu* GetMenu() const { return FMenu; }
  // Reads the window's menu into the bar and takes it off the window.
  void ReadMenu();
  void ReadVCLMenu();
  void LayoutBar(const TRect& Band);
  void PaintBar(HDC DC, const TRect& Band);
  // Posts the item's command; opens its popup and tracks it. False for a command item.
  bool OpenMenuButton(TMenuBtn* Item);
  // SKM_OPENMENUITEM: wParam > 0 opens item wParam - 1, else the item under the screen
  // point in lParam.
  void OpenItem(WPARAM Index, LPARAM Screen);
  TMenuBtn* FindMenuButton(TPoint WindowPt);
  TMenuBtn* FindAccelButton(WCHAR Key);
  // The keyboard's way into the bar (SC_KEYMENU); true when consumed.
  bool SysCommandKey(TMessage& Message);
  // WM_MENUSELECT of the window while a bar popup is open.
  void MenuSelect(const TMessage& Message);
  // WM_MEASUREITEM and WM_DRAWITEM of menu items; true when answered.
  bool MeasureItem(TMessage& Message);
  bool DrawItem(TMessage& Message);

  int GetCount() const { return int(FItems.size()); }
  TMenuBtn* GetItems(int Index) const { return FItems[size_t(Index)].get(); }
  const TRect& GetBand() const { return FBand; }

 private:
  friend class TMenuBtn;
  HFONT MenuFont();

  TWinSkinForm* FForm;
  TSkinData* FSkinData;
  std::vector<TOwned<TMenuBtn>> FItems;
  TMainMenu* FMenu = nullptr;
  TRect FBand{};
  TOwned<TBitmap> FBarBitmap;
  HMENU FWindowMenu = nullptr;
  TGdiObject<HFONT> FMenuFont;
};

// Menu items drawn and measured with the skin's MenuItem element (a flat look without
// one). Background: the skin's popup picture where there is one, else its Menu colour.
void DrawSkinMenuItem(TSkinData* SkinData, TMenuItem* Item, TCanvas* Canvas, const TRect& Rect, bool Selected);
void MeasureSkinItem(TSkinData* SkinData, TMenuItem* Item, TCanvas* Canvas, int& Width, int& Height);
void MeasureSysMenuItem(TSkinData* SkinData, TMenuItem* Item, TCanvas* Canvas, int& Width, int& Height);

// Makes the shared scratch surface; InitSkin calls it.
void RegisterWinSkinForm();
