// The skinned menu bar: reading the window's menu, layout and painting, opening the
// bar's popups with a message filter that keeps bar navigation working, the keyboard's
// way in, and menu items drawn with the skin.
#include <algorithm>
#include <cwctype>

#include "WinSkinForm.h"
#include "classlib/Canvas.h"
#include "classlib/Forms.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/ImageList.h"
#include "classlib/Menus.h"
#include "classlib/SysUtils.h"
#include "skin/SkinManager.h"
#include "skin/WinSkinData.h"
#include "skin/WinSubClass.h"

IMPLEMENT_CLASS(TMenuBtn, TNCObject)
IMPLEMENT_CLASS(TWinSkinMenu, TComponent)

namespace {

// True for Windows 9x and for NT up to version 4, where ReadMenu takes the bar from the form's
// item objects instead of the native menu.
bool OldMenuSystem() {
  return Win32Platform != VER_PLATFORM_WIN32_NT || Win32MajorVersion <= 4;
}

// The popup tracking of the one bar whose popup is open.
struct TMenuTracking {
  // Exists only while OpenMenuButton has a popup open.
  HHOOK Hook = nullptr;
  TWinSkinMenu* Bar = nullptr;
  TWinSkinForm* Form = nullptr;
  // The bar index of the open popup, from which Left and Right count; -1 when none is open.
  int Index = -1;
  HMENU SelectedMenu = nullptr;     // the menu holding the selection
  bool SelectedHasPopup = false;    // the selection opens a submenu
  bool SelectedRightToLeft = false; // the selection is an item of a right-to-left menu
  // Where the cursor was last seen, so that a mouse message without real movement does not switch
  // popups.
  POINT LastCursor{};
  // The popup closes to make way for another one. MenuSelect then leaves the form's tracking state
  // on.
  bool Switched = false;
  // Whether the Down key that selects the popup's first item has been posted.
  bool FirstKey = false;
};
TMenuTracking Tracking;

// The character after a single '&', upper-cased; 0 without one.
WCHAR AccelOf(const std::wstring& Caption) {
  // "&&" is a literal ampersand and is skipped as a pair: "Save && E&xit" gives 'X'. The loop
  // stops before the last character, so a trailing "&" gives 0.
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != L'&') continue;
    if (Caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    return WCHAR(std::towupper(Caption[i + 1]));
  }
  return 0;
}

// Works through the menu and its submenus by position. An item whose data cannot be read is passed
// over together with its submenu.
void SetOwnerDrawFlags(HMENU Menu) {
  const int count = GetMenuItemCount(Menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
    if (!GetMenuItemInfoA(Menu, UINT(i), TRUE, &info)) continue;
    if (!(info.fType & MFT_OWNERDRAW)) {
      // Only the type is written back, with its other bits kept, so a separator stays a separator
      // and the submenu is not touched.
      info.fMask = MIIM_FTYPE;
      info.fType |= MFT_OWNERDRAW;
      SetMenuItemInfoA(Menu, UINT(i), TRUE, &info);
    }
    if (info.hSubMenu) SetOwnerDrawFlags(info.hSubMenu);
  }
}

// Separators at the ends and all but the last of a run are hidden; one hidden before
// that is now followed by a visible item shows again.
void HideEdgeSeparators(TMenuItem* Parent) {
  // pending is the last separator with no visible item after it yet, content tells whether a
  // visible item came earlier. In "-, A, -, -, B, -" only the third separator, the one right
  // before B, stays visible.
  TMenuItem* pending = nullptr;
  bool content = false;
  for (int i = 0; i < Parent->GetCount(); ++i) {
    TMenuItem* item = Parent->GetItems(i);
    if (item->IsLine()) {
      if (pending) pending->SetVisible(false);
      pending = item;
      continue;
    }
    // Hidden items are ignored, so separators on both sides of them count as one run.
    if (!item->GetVisible()) continue;
    if (pending) pending->SetVisible(content);
    pending = nullptr;
    content = true;
  }
  if (pending) pending->SetVisible(false);
}

LRESULT CALLBACK MenuMsgFilterProc(int Code, WPARAM WParam, LPARAM LParam);

// Leaves Index alone; OpenMenuButton sets it. It must run before the popup is tracked, as tracking
// returns only when the popup has closed.
void InstallMenuHook(TWinSkinMenu* Bar, TWinSkinForm* Form) {
  Tracking.Switched = false;
  Tracking.FirstKey = false;
  Tracking.Bar = Bar;
  Tracking.Form = Form;
  Tracking.SelectedMenu = nullptr;
  Tracking.SelectedHasPopup = false;
  Tracking.SelectedRightToLeft = false;
  // The resting position is the starting point; otherwise the first mouse message could switch to
  // another bar item without any movement.
  GetCursorPos(&Tracking.LastCursor);
  // The hook is limited to this thread, whose menu loop passes its messages through it. A hook
  // already in place is kept.
  if (!Tracking.Hook) Tracking.Hook = SetWindowsHookExA(WH_MSGFILTER, MenuMsgFilterProc, nullptr, GetCurrentThreadId());
}

// Resets everything but the last cursor place and Switched, which InstallMenuHook sets anew for
// the next popup.
void RemoveMenuHook() {
  if (Tracking.Hook) UnhookWindowsHookEx(Tracking.Hook);
  Tracking.Hook = nullptr;
  Tracking.SelectedMenu = nullptr;
  Tracking.SelectedHasPopup = false;
  Tracking.SelectedRightToLeft = false;
  Tracking.Index = -1;
  Tracking.FirstKey = false;
  Tracking.Bar = nullptr;
  Tracking.Form = nullptr;
}

// Ends the open popup and opens bar item Index once the menu loop is over: a click
// posted into the loop would not end it.
void SwitchTo(int Index) {
  // Set before the menu ends, so that MenuSelect can tell this closing from a real one.
  Tracking.Switched = true;
  HWND window = Tracking.Form->GetHandle();
  EndMenu();
  // Sent counting from 1, because OpenItem takes 0 as "find the item by its screen point": bar
  // item 2 travels as 3.
  PostMessageA(window, SKM_OPENMENUITEM, WPARAM(Index + 1), 0);
}

LRESULT CALLBACK MenuMsgFilterProc(int Code, WPARAM WParam, LPARAM LParam) {
  // In a right-to-left menu Left points to the next bar item and Right to the previous:
  // the keys are swapped before the menu loop and the lines below see them.
  if (Code == MSGF_MENU && Tracking.Bar && Tracking.SelectedRightToLeft) {
    MSG& key = *reinterpret_cast<MSG*>(LParam);
    if ((key.message == WM_KEYDOWN || key.message == WM_KEYUP) && (key.wParam == VK_LEFT || key.wParam == VK_RIGHT))
      key.wParam = key.wParam == VK_LEFT ? VK_RIGHT : VK_LEFT;
  }
  // Other hooks come first. If one of them claims the message, it is not used for bar navigation.
  const LRESULT next = CallNextHookEx(Tracking.Hook, Code, WParam, LParam);
  if (next || Code != MSGF_MENU || !Tracking.Bar) return next;
  MSG& msg = *reinterpret_cast<MSG*>(LParam);
  // The first message of the menu loop is the first chance to send a key into it; Down selects the
  // popup's first item.
  if (!Tracking.FirstKey) {
    Tracking.FirstKey = true;
    PostMessageA(msg.hwnd, WM_KEYDOWN, VK_DOWN, 0);
  }
  TWinSkinMenu* bar = Tracking.Bar;
  const int count = bar->GetCount();
  int target = -1;
  switch (msg.message) {
    case WM_KEYDOWN:
      switch (msg.wParam) {
        case VK_RETURN:
        // Return and Escape really end the menu, so MenuSelect may switch the form's tracking off.
        case VK_ESCAPE: Tracking.Switched = false; break;
        case VK_LEFT:
          // Left inside a deeper submenu closes that submenu only.
          if (Tracking.SelectedMenu && Tracking.SelectedMenu != Tracking.Form->GetTrackedSubmenu()) break;
          // Adding count keeps the remainder from going negative: with three items, Left on item 0
          // gives (0 - 1 + 3) % 3 = 2.
          if (count > 0) target = (Tracking.Index - 1 + count) % count;
          break;
        case VK_RIGHT:
          // Right on an item with a submenu opens it.
          if (Tracking.SelectedHasPopup) break;
          // Wraps at the end: with three items, Right on item 2 leads to 0.
          if (count > 0) target = (Tracking.Index + 1) % count;
          break;
        default: break;
      }
      break;
    case WM_SYSKEYDOWN:
      // Pressing Alt leaves menu mode, so the form's tracking state ends here without waiting for
      // the popup to close.
      if (msg.wParam == VK_MENU) Tracking.Form->SetMenuTracking(false);
      return 0;
    case WM_MOUSEMOVE: {
      const POINT p = msg.pt;
      if (p.x != Tracking.LastCursor.x || p.y != Tracking.LastCursor.y) {
        // The message holds a screen point, while the bar's items are laid out in window
        // coordinates.
        if (TMenuBtn* item = bar->FindMenuButton(Tracking.Form->WindowPoint(p))) target = item->FIndex;
        Tracking.LastCursor = p;
      }
      break;
    }
    default: break;
  }
  // Without this check, moving the mouse over the open popup's own bar item would close and reopen
  // it.
  if (target >= 0 && target != Tracking.Index) SwitchTo(target);
  // Zero lets the menu loop handle the message as usual, even after a switch was started.
  return 0;
}

// The square kept free for a check mark when the menu has no image list.
constexpr int MenuGlyph = 16;

// Drawing and measuring both add this width; if only one did, captions would be cut off or leave a
// gap. A skin without a menu item element adds nothing.
int LeftCap(TSkinData* SkinData) {
  const TDataSkinObject* e = SkinData ? SkinData->GetElements().MenuItem.get() : nullptr;
  return e ? e->LeftWidth : 0;
}

// The caption up to a tab, and the text after it.
void SplitCaption(const std::string& Caption, std::string& Text, std::string& Tail) {
  // "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab the whole caption is the text.
  const size_t tab = Caption.find('\t');
  Text = Caption.substr(0, tab);
  Tail = tab == std::string::npos ? std::string() : Caption.substr(tab + 1);
}

// Draws the glyph, caption and shortcut over a background that the caller has already put in DC.
// Coordinates are those of R, and a separator needs only its line.
void DrawItemContent(TSkinData* SkinData, TMenuItem* Item, HDC DC, const TRect& R, bool Selected) {
  const TSkinColours& colours = SkinData->GetColours();
  // Comes before the caption and state are read, because an action linked to the item may update
  // them now.
  Item->InitiateAction();
  std::string text, tail;
  SplitCaption(Item->GetCaption(), text, tail);
  const bool line = Item->IsLine();
  TMenu* menu = Item->GetParentMenu();
  TImageList* images = menu ? menu->GetImages() : nullptr;
  int glyph = images ? images->GetWidth() : MenuGlyph;
  // A check mark needs its full square even beside a list of smaller images.
  if (Item->GetChecked()) glyph = std::max(glyph, MenuGlyph);
  // With R.left 0, a left cap of 4 and a glyph of 16, the box runs from 5 to 21 and the caption
  // starts at 24.
  const TRect box = Bounds(R.left + 1 + LeftCap(SkinData), R.top + 1, glyph, glyph);
  if (!line) {
    if (images && Item->GetImageIndex() >= 0 && Item->GetImageIndex() < images->GetCount()) {
      // An image leaves no room for a check mark, so a checked item gets a light, sunken box
      // behind its image.
      if (Item->GetChecked()) {
        RECT frame = box;
        const TGdiObject<HBRUSH> face(CreateSolidBrush(ColorToRGB(clBtnHighlight)));
        FillRect(DC, &frame, face.Get());
        DrawEdge(DC, &frame, BDR_SUNKENOUTER, BF_RECT);
      }
      ImageList_DrawEx(images->GetHandle(), Item->GetImageIndex(), DC, box.left, box.top, 0, 0, CLR_NONE, CLR_NONE,
                       Item->GetEnabled() ? ILD_NORMAL : ILD_BLEND50);
    } else if (Item->GetChecked()) {
      // The system's check mark, in the button-text colour where it is black.
      const int cw = GetSystemMetrics(SM_CXMENUCHECK), ch = GetSystemMetrics(SM_CYMENUCHECK);
      // The mark is drawn into a one-bit bitmap and serves as a stencil: the raster operation
      // below puts the brush where it is black and keeps the background elsewhere.
      TMemoryDC mark(DC, TGdiObject<HBITMAP>(CheckGdi(CreateBitmap(cw, ch, 1, 1, nullptr))));
      RECT all{0, 0, cw, ch};
      DrawFrameControl(mark.Get(), &all, DFC_MENU, DFCS_MENUCHECK);
      const TGdiObject<HBRUSH> ink(CreateSolidBrush(ColorToRGB(clBtnText)));
      const TSelectedObject brush(DC, ink.Get());
      // A one-bit source takes its black and white from the target's text and background colours,
      // so both must be exact for the stencil to work.
      const COLORREF oldText = SetTextColor(DC, RGB(0, 0, 0)), oldBack = SetBkColor(DC, RGB(255, 255, 255));
      constexpr DWORD PatternWhereBlack = 0x00B8074A;
      BitBlt(DC, box.left + (glyph - cw) / 2 + 1, R.top + (RectHeight(R) - ch) / 2, cw, ch, mark.Get(), 0, 0,
             PatternWhereBlack);
      SetTextColor(DC, oldText);
      SetBkColor(DC, oldBack);
    }
  }
  RECT textBox{box.right + 3, R.top, R.right - 1, R.bottom};
  SetBkMode(DC, TRANSPARENT);
  if (line) {
    // The line starts at the caption column, four pixels below the top, and leaves the glyph
    // column free.
    RECT edge{textBox.left, textBox.top + 4, textBox.right, textBox.top + 6};
    DrawEdge(DC, &edge, EDGE_ETCHED, BF_TOP);
    return;
  }
  // Disabled text takes the skin's shadow colour. If that equals the normal text colour the item
  // would look enabled, so the system's shadow colour replaces it.
  COLORREF ink;
  if (Item->GetEnabled())
    ink = ColorToRGB(Selected ? colours.HilightText : colours.MenuText);
  else
    ink = ColorToRGB(colours.ButtonShadow == colours.MenuText ? TColor(clBtnShadow) : colours.ButtonShadow);
  SetTextColor(DC, ink);
  // Declared outside the block because the font has to live until the old one is selected back at
  // the end.
  TGdiObject<HFONT> bold;
  HGDIOBJ oldFont = nullptr;
  if (Item->GetDefault()) {
    LOGFONTA lf{};
    GetObjectA(GetCurrentObject(DC, OBJ_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    bold.Reset(CreateFontIndirectA(&lf));
    oldFont = SelectObject(DC, bold.Get());
  }
  // An empty caption is measured as one blank, so the row still has a text height to centre on.
  const std::wstring wide = StringToWide(text.empty() ? std::string(" ") : text);
  RECT measure = textBox;
  DrawTextWide(DC, wide, measure, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
  const int th = measure.bottom - measure.top;
  // Centres the text vertically: a row of 20 with text 13 high starts it 3 pixels down.
  RECT place{textBox.left, R.top + (RectHeight(R) - th) / 2, textBox.right, 0};
  place.bottom = place.top + th;
  DrawTextWide(DC, wide, place, DT_SINGLELINE | DT_EXPANDTABS | DT_LEFT);
  // The item's own shortcut wins; the text after the tab is shown only when there is none.
  const std::string shortcut = Item->GetShortCut() != scNone ? ShortCutToText(Item->GetShortCut()) : tail;
  if (!shortcut.empty()) {
    // The shortcut gets the space from the caption's end to 11 pixels before the right edge and is
    // set against that edge.
    RECT right{measure.right, place.top, R.right - 11, place.bottom};
    DrawTextWide(DC, StringToWide(shortcut), right, DT_SINGLELINE | DT_RIGHT);
  }
  if (oldFont) SelectObject(DC, oldFont);
}

HFONT SystemMenuFont() {
  // Created once and shared by measuring, the bar and the popup items. Callers must not delete it,
  // and a later change of the system's menu font is not picked up.
  static TGdiObject<HFONT> font;
  if (!font) {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font.Reset(CreateFontIndirectA(&metrics.lfMenuFont));
  }
  return font.Get();
}

// Copies the part of the popup window's skinned background that lies under R; false
// when no popup skin has a picture.
bool CopyPopupBackground(HDC Target, HMENU Menu, TMenuItem* Item, const TRect& R, HDC Into) {
  ISkinManager* manager = SkinManager();
  if (!manager) return false;
  // The menu is needed to find the right popup skin. DrawItem passes it for its passing items,
  // which have no parent to ask.
  if (!Menu && Item && Item->GetParent()) Menu = Item->GetParent()->GetHandle();
  POINT origin{};
  TBitmap* picture = manager->PopupItemBackground(WindowFromDC(Target), Menu, origin);
  if (!picture) return false;
  // R is shifted by origin to find its place on the picture: with an origin of (3, 3), an item at
  // (0, 20) is copied from (3, 23).
  BitBlt(Into, 0, 0, RectWidth(R), RectHeight(R), picture->GetCanvas()->GetHandle(), R.left + origin.x,
         R.top + origin.y, SRCCOPY);
  return true;
}

void PaintMenuItem(TSkinData* SkinData, TMenuItem* Item, TCanvas* Canvas, const TRect& R, bool Selected,
                   bool Separators, HMENU Menu = nullptr) {
  // The item is put together in memory, and one that is no skinned separator reaches the target in
  // a single copy, so no half-drawn state shows.
  const int w = RectWidth(R), h = RectHeight(R);
  if (w <= 0 || h <= 0) return;
  const TSkinColours& colours = SkinData->GetColours();
  const TDataSkinObject* element = SkinData->GetElements().MenuItem.get();
  TSkinSurface picture(w, h);
  HDC pdc = picture.DC();
  const TSelectedObject font(pdc, SystemMenuFont());
  const TRect local = Rect(0, 0, w, h);
  HDC target = Canvas->GetHandle();
  // The skin's items lie on the popup's skinned background; flat ones on the plain colours.
  if (!element || !CopyPopupBackground(target, Menu, Item, R, pdc)) {
    // The highlight colour is used only without a skin element. With one, the selected look comes
    // from the element's own frame.
    const TGdiObject<HBRUSH> back(CreateSolidBrush(ColorToRGB(!element && Selected ? colours.Hilight : colours.Menu)));
    FillRect(pdc, &local, back.Get());
  }
  if (element && Separators && Item->IsLine()) {
    // The background must be on the target first, because the strip below starts as a copy of it.
    BitBlt(target, R.left, R.top, w, h, pdc, 0, 0, SRCCOPY);
    // Frame 2 as a three-part strip; the bottom of an image taller than the item.
    TBitmap* image = element->Image.get();
    // Frames lie side by side: an image 60 pixels wide with 5 frames has frames of 12, so frame 2
    // starts at x 12.
    const int fw = image->GetWidth() / std::max(element->Frame, 1), ih = image->GetHeight();
    // An image 10 high on an item 6 high is read from row 4 on, 6 rows.
    const int sy = ih > h ? ih - h : 0, sh = std::min(ih, h);
    TSkinSurface strip(w, h);
    HDC sdc = strip.DC();
    BitBlt(sdc, 0, 0, w, h, target, R.left, R.top, SRCCOPY);
    SetStretchBltMode(sdc, COLORONCOLOR);
    HDC src = image->GetCanvas()->GetHandle();
    // The caps may not overlap on a narrow item: with a width of 10 and caps of 8 and 6, the left
    // keeps 8 and the right gets 2.
    const int l = std::min(element->LeftWidth, w), r = std::min(element->RightWidth, w - l);
    const int x0 = fw;  // frame 2
    StretchBlt(sdc, 0, 0, l, h, src, x0, sy, l, sh, SRCCOPY);
    StretchBlt(sdc, l, 0, w - l - r, h, src, x0 + l, sy, fw - element->LeftWidth - element->RightWidth, sh, SRCCOPY);
    StretchBlt(sdc, w - r, 0, r, h, src, x0 + fw - element->RightWidth, sy, r, sh, SRCCOPY);
    DrawTransparent(target, R, strip.DC(), SkinKeyColour);
    return;
  }
  if (element) {
    const TSkinMargins margins{element->LeftWidth, element->TopHeight, element->RightWidth, element->BottomHeight};
    // Of five frames, 4 is the selected look and 1 the normal one.
    DrawSkinElement(pdc, local, element->Image.get(), margins, Selected ? 4 : 1, 5, element->Trans == 1,
                    element->Tile != 0, false);
  }
  DrawItemContent(SkinData, Item, pdc, local, Selected);
  BitBlt(target, R.left, R.top, w, h, pdc, 0, 0, SRCCOPY);
}

void Measure(TSkinData* SkinData, TMenuItem* Item, TCanvas* Canvas, int& Width, int& Height, int Extra) {
  // The item's own measuring, without the skin's handler that brought us here.
  TMenuMeasureItemEvent own = std::move(Item->OnMeasureItem);
  // The item's measuring would otherwise call the skin's handler again, without end. A handler
  // that was moved from is not sure to be empty, so it is cleared explicitly.
  Item->OnMeasureItem = nullptr;
  Item->MeasureItem(Canvas, Width, Height);
  Item->OnMeasureItem = std::move(own);
  TMenu* menu = Item->GetParentMenu();
  // Extra is added only without an image list. With a left cap of 4 and an Extra of 25 the item
  // grows by 29, with images only by 4.
  Width += LeftCap(SkinData) + (menu && menu->GetImages() ? 0 : Extra);
}

}  // namespace

// Separators get the skin's own frame here, unlike the passing items in DrawItem, whose separators
// are etched lines.
void DrawSkinMenuItem(TSkinData* SkinData, TMenuItem* Item, TCanvas* Canvas, const TRect& Rect, bool Selected) {
  PaintMenuItem(SkinData, Item, Canvas, Rect, Selected, true);
}

void MeasureSkinItem(TSkinData* SkinData, TMenuItem* Item, TCanvas* Canvas, int& Width, int& Height) {
  Measure(SkinData, Item, Canvas, Width, Height, 25);
  Width += 10;
}

// Without images both variants add 35 pixels besides the left cap (23 + 12 here, 25 + 10 for the
// other). With images this one is two pixels wider.
void MeasureSysMenuItem(TSkinData* SkinData, TMenuItem* Item, TCanvas* Canvas, int& Width, int& Height) {
  Measure(SkinData, Item, Canvas, Width, Height, 23);
  Width += 12;
}

// ---- Bar items

void TMenuBtn::Paint() {
  // Repaints one item straight onto the window, between two paints of the whole bar. It depends on
  // the band, bar picture and rectangles that PaintBar left behind.
  TWinSkinMenu& bar = *FBar;
  HWND window = FForm->GetHandle();
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  const TRect& band = bar.FBand;
  // The stored bar picture has no captions, so copying it wipes the old text and edge. Subtracting
  // the band's corner turns window into picture coordinates: x 30 in a band starting at 4 is 26.
  if (bar.FBarBitmap && !bar.FBarBitmap->GetEmpty())
    BitBlt(dc, FRect.left, FRect.top, RectWidth(FRect), RectHeight(FRect), bar.FBarBitmap->GetCanvas()->GetHandle(),
           FRect.left - band.left, FRect.top - band.top, SRCCOPY);
  const TSkinColours& colours = bar.FSkinData->GetColours();
  if (FState == 2 || FState == 3) {
    const TGdiObject<HBRUSH> edge(CreateSolidBrush(ColorToRGB(colours.ButtonHilight)));
    FrameRect(dc, &FRect, edge.Get());
  }
  const TSelectedObject font(dc, bar.MenuFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(FEnabled ? colours.MenuBarText : TColor(clBtnShadow)));
  RECT r = FRect;
  DrawTextWide(dc, FCaption, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  ReleaseDC(window, dc);
}

// ---- The bar

TWinSkinMenu::TWinSkinMenu(TWinSkinForm* Form)
    : TComponent(nullptr), FForm(Form), FSkinData(Form->GetSkinData()), FBarBitmap(NewObject<TBitmap>()) {
  FBarBitmap->SetPixelFormat(pf32bit);
}

TWinSkinMenu::~TWinSkinMenu() {
  // Tracking holds a plain pointer to the bar, which the hook would follow after the bar is gone.
  if (Tracking.Bar == this) RemoveMenuHook();
}

HFONT TWinSkinMenu::MenuFont() { return SystemMenuFont(); }

// Fills the bar from the window's native menu, then takes that menu off the window so that Windows
// draws no bar of its own. Where the form's menu has a matching item, its values replace the
// native ones.
void TWinSkinMenu::ReadMenu() {
  if (OldMenuSystem() && FMenu) {
    ReadVCLMenu();
    return;
  }
  HWND window = FForm->GetHandle();
  HMENU menu = ::GetMenu(window);
  // After the first read the window has no menu any more; the handle kept here lets later calls
  // read it again.
  if (menu)
    FWindowMenu = menu;
  else
    menu = FWindowMenu;
  // A form without a menu of its own keeps the items it had, and its native menu stays where it
  // is.
  if (!menu || (FForm->GetForm() && !FMenu)) return;
  FItems.clear();
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Room for 80 characters and the terminator; a longer caption is cut.
    wchar_t text[81] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = 80;
    if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &info)) continue;
    TOwned<TMenuBtn> b(NewObject<TMenuBtn>(FForm, this));
    b->FIndex = i;
    b->FSubmenu = info.hSubMenu;
    b->FEnabled = !(info.fState & (MFS_GRAYED | MFS_DISABLED));
    b->FVisible = true;
    b->FCommand = info.wID;
    b->FCaption = text;
    if (FMenu) {
      TMenuItem* item = FMenu->FindItem(info.wID, fkCommand);
      // An item that opens a submenu may not be found by its command, so the submenu's handle is
      // tried next.
      if (!item && info.hSubMenu) item = FMenu->FindItem(reinterpret_cast<UINT_PTR>(info.hSubMenu), fkHandle);
      if (item) {
        item->InitiateAction();
        b->FCaption = GetWidePropByName(item, "Caption");
        b->FEnabled = item->GetEnabled();
        b->FItem = item;
        b->FCommand = item->GetCommand();
        // An item without children gets no submenu, and OpenMenuButton then only posts its
        // command.
        b->FSubmenu = item->GetCount() > 0 ? item->GetHandle() : nullptr;
      }
    }
    FItems.push_back(std::move(b));
  }
  // SetMenu does not destroy the menu it replaces, so the stored handle and the submenus remain
  // usable.
  if (::GetMenu(window)) ::SetMenu(window, nullptr);
}

// Called only when FMenu is set. Hidden items are read too and marked invisible, so indexes match
// the positions in the form's menu.
void TWinSkinMenu::ReadVCLMenu() {
  FItems.clear();
  TMenuItem* root = FMenu->GetItems();
  for (int i = 0; i < root->GetCount(); ++i) {
    TMenuItem* item = root->GetItems(i);
    TOwned<TMenuBtn> b(NewObject<TMenuBtn>(FForm, this));
    b->FIndex = i;
    b->FVisible = item->GetVisible();
    b->FEnabled = item->GetEnabled();
    b->FCommand = item->GetCommand();
    b->FCaption = GetWidePropByName(item, "Caption");
    b->FItem = item;
    b->FSubmenu = item->GetCount() > 0 ? item->GetHandle() : nullptr;
    FItems.push_back(std::move(b));
  }
  HWND window = FForm->GetHandle();
  if (::GetMenu(window)) ::SetMenu(window, nullptr);
}

// Places the visible items one after another, from the left or, for a right-to-left form, from the
// right. Results are window coordinates, as hit-testing and painting expect.
void TWinSkinMenu::LayoutBar(const TRect& Band) {
  const TDataSkinObject* element = FSkinData->GetElements().MenuBar.get();
  const bool rtl = FForm->GetRightToLeft();
  const int bandWidth = RectWidth(Band), bandHeight = RectHeight(Band);
  int offset = 6;
  if (element) {
    offset = rtl ? element->RightWidth + 8 : element->LeftWidth + 4;
    // A band too narrow for the skin's cap falls back to a small fixed margin.
    if (bandWidth < offset) offset = 12;
  }
  HDC dc = GetDC(nullptr);
  const TSelectedObject font(dc, MenuFont());
  for (const auto& b : FItems) {
    if (!b->FVisible) {
      // An empty rectangle keeps the place a hidden item had before from being used.
      b->FRect = TRect{};
      continue;
    }
    RECT m{0, 0, 0, 0};
    DrawTextWide(dc, b->FCaption, m, DT_CALCRECT | DT_SINGLELINE);
    // A caption 40 pixels wide gets 50, five on each side once centred; an empty one takes no
    // space.
    const int width = m.right > 0 ? m.right + 10 : 0;
    // In a band 300 wide with an offset of 8, an item of 50 lies from 242 to 292 in right-to-left
    // order. The next one ends where it starts.
    const TRect local = rtl ? Rect(bandWidth - offset - width, 0, bandWidth - offset, bandHeight - 1)
                            : Rect(offset, 0, offset + width, bandHeight - 1);
    offset += width;
    b->FRect = Rect(local.left + Band.left, local.top + Band.top, local.right + Band.left, local.bottom + Band.top);
  }
  ReleaseDC(nullptr, dc);
}

// The order matters: background first, then a copy kept without captions, then the layout, then
// the captions, and last a single copy to DC.
void TWinSkinMenu::PaintBar(HDC DC, const TRect& Band) {
  const int w = RectWidth(Band), h = RectHeight(Band);
  TBitmap* work = SkinWorkBitmap();
  if (w <= 0 || h <= 0 || !work) return;
  work->SetSize(w, h);
  HDC wdc = work->GetCanvas()->GetHandle();
  SetStretchBltMode(wdc, COLORONCOLOR);
  const TRect local = Rect(0, 0, w, h);
  const TDataSkinObject* element = FSkinData->GetElements().MenuBar.get();
  if (element && !element->Image->GetEmpty()) {
    // Frame 1 is for the active window, 2 for an inactive one.
    const int frame = FForm->GetActive() ? 1 : 2;
    const TSkinMargins caps{element->LeftWidth, 0, element->RightWidth, 0};
    if (element->Tile == 1)
      DrawSkinElement(wdc, local, element->Image.get(), caps, frame, 2, false, false, true);
    else
      DrawSkinStrip(work->GetCanvas(), local, element->Image.get(), caps, frame, 2, false, true);
  } else {
    const TGdiObject<HBRUSH> fill(CreateSolidBrush(ColorToRGB(FSkinData->GetColours().Menubar)));
    FillRect(wdc, &local, fill.Get());
  }
  FBand = Band;
  // Taken before any caption is drawn, since TMenuBtn::Paint uses this picture to erase a single
  // item.
  FBarBitmap->SetSize(w, h);
  BitBlt(FBarBitmap->GetCanvas()->GetHandle(), 0, 0, w, h, wdc, 0, 0, SRCCOPY);
  LayoutBar(Band);
  {
    // The block ends the font's selection before the work bitmap is copied out and left for its
    // next user.
    const TSelectedObject font(wdc, MenuFont());
    SetBkMode(wdc, TRANSPARENT);
    for (const auto& b : FItems) {
      if (!b->FVisible) continue;
      SetTextColor(wdc, ColorToRGB(b->FEnabled ? FSkinData->GetColours().MenuBarText : TColor(clBtnShadow)));
      RECT r{b->FRect.left - Band.left, b->FRect.top - Band.top, b->FRect.right - Band.left,
             b->FRect.bottom - Band.top};
      DrawTextWide(wdc, b->FCaption, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
  }
  BitBlt(DC, Band.left, Band.top, w, h, wdc, 0, 0, SRCCOPY);
}

TMenuBtn* TWinSkinMenu::FindMenuButton(TPoint WindowPt) {
  for (const auto& b : FItems)
    if (b->FVisible && PtInRect(&b->FRect, WindowPt)) return b.get();
  return nullptr;
}

TMenuBtn* TWinSkinMenu::FindAccelButton(WCHAR Key) {
  // Key must not be 0: a caption without an accelerator also yields 0 and would match.
  // SysCommandKey deals with 0 before it calls this.
  const WCHAR key = WCHAR(std::towupper(Key));
  for (const auto& b : FItems)
    if (b->FVisible && b->FEnabled && AccelOf(b->FCaption) == key) return b.get();
  return nullptr;
}

// Returns only after the popup has closed. The result is true when the item has a submenu, even if
// it was disabled and nothing opened.
bool TWinSkinMenu::OpenMenuButton(TMenuBtn* Item) {
  if (!Item) return false;
  HWND window = FForm->GetHandle();
  // Posted, not sent, so it waits for a message loop; with a popup open that is the menu's own
  // loop.
  PostMessageA(window, WM_COMMAND, Item->FCommand, 0);
  if (!Item->FSubmenu) return false;
  // Done on each opening, because items may have been shown or hidden since the last one.
  if (Item->FItem) HideEdgeSeparators(Item->FItem);
  Tracking.Index = Item->FIndex;
  if (!(Win32Platform == VER_PLATFORM_WIN32_NT && Win32MajorVersion <= 4)) SetOwnerDrawFlags(Item->FSubmenu);
  // Stays on while the popup is open; SysCommandKey refuses menu keys during that time.
  FForm->SetMenuTracking(true);
  RECT wr{};
  GetWindowRect(window, &wr);
  const bool rtl = FForm->GetRightToLeft();
  // The item's window coordinates plus the window's corner give the screen point: x 30 in a window
  // at 100 is 130. Right-to-left popups hang from the item's right edge.
  const int x = (rtl ? Item->FRect.right : Item->FRect.left) + wr.left, y = Item->FRect.bottom + wr.top;
  if (ISkinManager* manager = SkinManager()) manager->SetMenuTracking(3);
  // The message filter compares the selection's menu with this one to tell the first level from
  // deeper submenus.
  FForm->FTrackedSubmenu = Item->FSubmenu;
  InstallMenuHook(this, FForm);
  Tracking.Index = Item->FIndex;
  if (Item->FEnabled)
    TrackPopupMenu(Item->FSubmenu, TPM_RIGHTBUTTON | TPM_NONOTIFY | (rtl ? TPM_RIGHTALIGN : 0), x, y, 0, window,
                   nullptr);
  // A switch to another item was only posted, so this cleaning up is finished before the next
  // popup opens.
  RemoveMenuHook();
  FForm->SetMenuTracking(false);
  // The mouse may have left during the menu loop without the item being told, so its hot look is
  // ended here.
  if (FForm->GetHotObject() == Item) Item->MouseLeave();
  return true;
}

// Index counts from 1. Any other value means the item under the screen point, and a point of 0
// means under the cursor.
void TWinSkinMenu::OpenItem(WPARAM Index, LPARAM Screen) {
  TMenuBtn* item = nullptr;
  if (Index > 0 && Index <= FItems.size()) {
    item = FItems[Index - 1].get();
  } else {
    // The casts to short keep the sign, as screens left of or above the main one have negative
    // coordinates: 0xFFF6 is -10.
    POINT p{short(LOWORD(Screen)), short(HIWORD(Screen))};
    if (!Screen) GetCursorPos(&p);
    item = FindMenuButton(FForm->WindowPoint(p));
  }
  if (!item) return;
  item->MouseDown();
  OpenMenuButton(item);
}

bool TWinSkinMenu::SysCommandKey(TMessage& Message) {
  // Windows uses the low four bits of a system command itself, so they are masked off before
  // comparing.
  if ((Message.WParam & 0xFFF0) != SC_KEYMENU || FForm->GetMenuTracking()) return false;
  const WPARAM key = WPARAM(Message.LParam);
  // Alt+Space opens the system menu, placed at the client area's top left corner.
  if (key == ' ') {
    POINT origin{0, 0};
    ClientToScreen(FForm->GetHandle(), &origin);
    FForm->ShowSystemMenu(origin);
    Message.Result = 0;
    return true;
  }
  // Alt+Minus belongs to the menu of an MDI child, and during a mouse capture no menu may open.
  if (key == '-' || GetCapture()) return false;
  // Alt or F10 alone arrives without a character and opens the first item. The key counts as
  // handled even when the bar is empty.
  if (key == 0) {
    if (!FItems.empty()) OpenMenuButton(FItems.front().get());
    Message.Result = 1;
    return true;
  }
  // An accelerator is Alt with the key alone, as for a form's dialog characters.
  if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) return false;
  if (TMenuBtn* item = FindAccelButton(WCHAR(key))) {
    item->MouseDown();
    OpenMenuButton(item);
    Message.Result = 1;
    return true;
  }
  return false;
}

void TWinSkinMenu::MenuSelect(const TMessage& Message) {
  // Selections in menus that this bar did not open must not change the tracking state.
  if (Tracking.Bar != this) return;
  const UINT flags = HIWORD(Message.WParam);
  const HMENU menu = reinterpret_cast<HMENU>(Message.LParam);
  // This pair of values is how Windows reports that the menu has closed. During a switch the
  // tracking state stays on for the next popup.
  if (flags == 0xFFFF && !menu) {
    if (!Tracking.Switched) FForm->SetMenuTracking(false);
    return;
  }
  // A new selection means a popup is alive, so an earlier switch is over.
  Tracking.Switched = false;
  Tracking.SelectedMenu = menu;
  Tracking.SelectedHasPopup = (flags & MF_POPUP) != 0;
  // A right-to-left menu marks its items so (a submenu's item by position, others by
  // command).
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE;
  Tracking.SelectedRightToLeft = menu &&
                                 GetMenuItemInfoA(menu, LOWORD(Message.WParam), (flags & MF_POPUP) != 0, &info) &&
                                 (info.fType & MFT_RIGHTORDER);
}

// True means the size is filled in and the message is done; false leaves it to the caller.
bool TWinSkinMenu::MeasureItem(TMessage& Message) {
  auto& mis = *reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
  if (mis.CtlType != ODT_MENU || !FForm->FWindowMenu) return false;
  HDC dc = GetWindowDC(FForm->GetHandle());
  TOwned<TCanvas> canvas(NewObject<TCanvas>());
  canvas->SetHandle(dc);
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  canvas->GetFont()->SetHandle(CreateFontIndirectA(&metrics.lfMenuFont));
  bool done = false;
  if (FForm->GetForm()) {
    if (TMenuItem* item = FMenu ? FMenu->FindItem(mis.itemID, fkCommand) : nullptr) {
      int w = 0, h = 0;
      MeasureSkinItem(FSkinData, item, canvas.get(), w, h);
      mis.itemWidth = UINT(std::max(w, 0));
      mis.itemHeight = UINT(std::max(h, 0));
      done = true;
    } else if (mis.itemID >= 1 && mis.itemID <= 4095) {
      // The canvas must let go of the device context before it is released; the same holds at the
      // end.
      canvas->SetHandle(nullptr);
      ReleaseDC(FForm->GetHandle(), dc);
      return false;
    }
  }
  if (!done) {
    char text[81] = {};
    if (FForm->FTrackedSubmenu) GetMenuStringA(FForm->FTrackedSubmenu, mis.itemID, text, 80, MF_BYCOMMAND);
    const TSelectedObject font(dc, SystemMenuFont());
    SIZE size{};
    GetTextExtentPoint32A(dc, text, int(strlen(text)), &size);
    // A text 60 pixels wide with a left cap of 4 gives 90.
    mis.itemWidth = UINT(size.cx + 26 + LeftCap(FSkinData));
    // An entry without text is taken for a separator and gets a height of 8.
    mis.itemHeight = text[0] ? UINT(size.cy + 4) : 8;
    if (Win32Platform != VER_PLATFORM_WIN32_NT) mis.itemHeight += 4;
  }
  canvas->SetHandle(nullptr);
  ReleaseDC(FForm->GetHandle(), dc);
  Message.Result = TRUE;
  return true;
}

bool TWinSkinMenu::DrawItem(TMessage& Message) {
  auto& dis = *reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
  if (dis.CtlType != ODT_MENU || !FForm->FWindowMenu) return false;
  if (FForm->GetForm() && FMenu) {
    if (TMenuItem* item = FMenu->FindItem(dis.itemID, fkCommand)) {
      TOwned<TCanvas> canvas(NewObject<TCanvas>());
      canvas->SetHandle(dis.hDC);
      DrawSkinMenuItem(FSkinData, item, canvas.get(), dis.rcItem, dis.itemState & ODS_SELECTED);
      // The device context belongs to the sender of the message, so the canvas is parted from it
      // before it is destroyed.
      canvas->SetHandle(nullptr);
      Message.Result = TRUE;
      return true;
    }
    if (dis.itemID >= 1 && dis.itemID <= 4095) return false;
  }
  // An entry of no form menu: a passing item made from it.
  HMENU menu = reinterpret_cast<HMENU>(dis.hwndItem);
  char text[81] = {};
  GetMenuStringA(menu, dis.itemID, text, 80, MF_BYCOMMAND);
  const UINT state = GetMenuState(menu, dis.itemID, MF_BYCOMMAND);
  TOwned<TMenuItem> temp(NewObject<TMenuItem>(nullptr));
  // An entry without text becomes "-", the caption of a separator.
  temp->SetCaption(text[0] ? text : "-");
  temp->SetEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
  temp->SetChecked(state & MF_CHECKED);
  TOwned<TCanvas> canvas(NewObject<TCanvas>());
  canvas->SetHandle(dis.hDC);
  // The passing item has no parent, so the menu is handed over for finding the popup's background.
  PaintMenuItem(FSkinData, temp.get(), canvas.get(), dis.rcItem, dis.itemState & ODS_SELECTED, false, menu);
  canvas->SetHandle(nullptr);
  Message.Result = TRUE;
  return true;
}

// ---- Owner-drawn menus of a form

void TWinSkinForm::SetMenuItemsOwnerDraw(TMenuItem* Item, bool On, bool System) {
  // The painter is made once and shared by the handlers of this form's menu items.
  if (!FMenuPainter) {
    FMenuPainter = std::make_shared<TMenuPainter>();
    FMenuPainter->SkinData = FSkinData;
  }
  // The handlers live in the menu items and may outlast the painter. A weak pointer lets them
  // notice that instead of using a skin that is gone.
  std::weak_ptr<TMenuPainter> painter = FMenuPainter;
  for (int i = 0; i < Item->GetCount(); ++i) {
    TMenuItem* child = Item->GetItems(i);
    if (On) {
      child->OnDrawItem = [painter](TObject* Sender, TCanvas* Canvas, TRect Rect, bool Selected) {
        auto* self = static_cast<TMenuItem*>(Sender);
        auto p = painter.lock();
        if (p && p->SkinData) {
          DrawSkinMenuItem(p->SkinData, self, Canvas, Rect, Selected);
        } else {
          // The skin went: the item draws itself.
          TMenuDrawItemEvent keep = std::move(self->OnDrawItem);
          // keep owns the handler that is still running until this call ends. It is not put back,
          // so from now on the item draws itself.
          self->OnDrawItem = nullptr;
          self->DrawItem(Canvas, Rect, Selected);
        }
      };
      child->OnMeasureItem = [painter, System](TObject* Sender, TCanvas* Canvas, int& Width, int& Height) {
        auto p = painter.lock();
        // Without a skin the sizes passed in stay as they are.
        if (!p || !p->SkinData) return;
        auto* self = static_cast<TMenuItem*>(Sender);
        // The item's own measuring supplies the size, and the skin's additions come on top of it.
        Width = Height = 0;
        if (System)
          MeasureSysMenuItem(p->SkinData, self, Canvas, Width, Height);
        else
          MeasureSkinItem(p->SkinData, self, Canvas, Width, Height);
      };
    } else {
      // Only the drawing handler goes here; the two callers below clear the measuring handlers
      // themselves.
      child->OnDrawItem = nullptr;
    }
    // Item itself is not changed, only what lies below it, at each level.
    SetMenuItemsOwnerDraw(child, On, System);
  }
}

void TWinSkinForm::SetMainMenusOwnerDraw(bool On) {
  if (!FForm) return;
  for (int i = 0; i < FForm->GetComponentCount(); ++i) {
    auto* menu = dynamic_cast<TMainMenu*>(FForm->GetComponents(i));
    if (!menu) continue;
    if (On) menu->SetOwnerDraw(true);
    // The bar's own items are the skin's bar; the items below it are drawn by the skin.
    TMenuItem* root = menu->GetItems();
    for (int j = 0; j < root->GetCount(); ++j) {
      TMenuItem* top = root->GetItems(j);
      if (On) {
        SetMenuItemsOwnerDraw(top, true, false);
      } else {
        // Walks the tree below the bar item with an explicit stack, so its children and theirs
        // lose both handlers. The bar item itself is left alone.
        std::vector<TMenuItem*> stack{top};
        while (!stack.empty()) {
          TMenuItem* item = stack.back();
          stack.pop_back();
          for (int k = 0; k < item->GetCount(); ++k) {
            item->GetItems(k)->OnDrawItem = nullptr;
            item->GetItems(k)->OnMeasureItem = nullptr;
            stack.push_back(item->GetItems(k));
          }
        }
      }
    }
  }
}

void TWinSkinForm::SetPopupMenusOwnerDraw(bool On) {
  if (!FForm) return;
  // Popup menus are looked for on the form and on the forms it owns directly, not deeper.
  std::vector<TComponent*> owners{FForm};
  for (int i = 0; i < FForm->GetComponentCount(); ++i)
    if (auto* child = dynamic_cast<TCustomForm*>(FForm->GetComponents(i)))
      if (child->ClassName() != "TwwRichEditForm") owners.push_back(child);
  for (TComponent* owner : owners) {
    for (int i = 0; i < owner->GetComponentCount(); ++i) {
      auto* popup = dynamic_cast<TPopupMenu*>(owner->GetComponents(i));
      // A popup carrying the skin's disable tag keeps its own look, whether skinning is switched
      // on or off.
      if (!popup || popup->GetTag() == FSkinData->GetDisableTag()) continue;
      if (On) popup->SetOwnerDraw(true);
      SetMenuItemsOwnerDraw(popup->GetItems(), On, true);
      if (!On) {
        // The call above removed the drawing handlers; this walk removes the measuring ones, which
        // would otherwise go on adding the skin's widths.
        std::vector<TMenuItem*> stack{popup->GetItems()};
        while (!stack.empty()) {
          TMenuItem* item = stack.back();
          stack.pop_back();
          for (int k = 0; k < item->GetCount(); ++k) {
            item->GetItems(k)->OnMeasureItem = nullptr;
            stack.push_back(item->GetItems(k));
          }
        }
      }
    }
  }
}
