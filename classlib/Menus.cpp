/*
 * Keeps trees of menu items in step with native Windows menu handles and routes menu messages back
 * to the items. Each item holds a process-wide command number, the key by which commands,
 * measuring and drawing find it again. A handle is made on first request. From then on an edit
 * refills the affected handles, climbs to the root item and lets the menu there tell its window.
 * Main menus are attached to a window, while popup menus register in a shared list served by one
 * message window.
 */
#include "Menus.h"

#include <algorithm>
#include <vector>

#include "GdiHandles.h"
#include "MessageWindow.h"

IMPLEMENT_CLASS_PROPS(TMenuItem, TComponent)
IMPLEMENT_CLASS_PROPS(TMenu, TComponent)
IMPLEMENT_CLASS_PROPS(TMainMenu, TMenu)
IMPLEMENT_CLASS_PROPS(TPopupMenu, TMenu)

namespace {

// Menu commands share one range with the system's (SC_ from 0xF000 on). Menus live on
// the main thread only.
constexpr WORD kFirstSystemCommand = 0xF000;

// Indexed by command number. Entry 0 is never handed out, because 0 stands for no command, both in
// ReleaseCommand and in what TrackPopupMenu returns.
std::vector<bool>& UsedCommands() {
  static std::vector<bool> used(kFirstSystemCommand);
  return used;
}

// Takes the lowest free number from 1 to 0xEFFF, so a released number is soon used again. With 1,
// 2 and 4 taken, the next item gets 3.
WORD AllocateCommand() {
  auto& used = UsedCommands();
  for (WORD c = 1; c < kFirstSystemCommand; ++c)
    if (!used[c]) {
      used[c] = true;
      return c;
    }
  throw EOutOfResources("No menu command is left");
}

// Zero is ignored. Other values must come from AllocateCommand, as the vector access does no range
// check.
void ReleaseCommand(WORD Command) {
  if (Command) UsedCommands()[Command] = false;
}

// Layout of the default item: the check or image column, then the caption, then the
// shortcut at the right.
constexpr int kGlyphSize = 16;   // the column without an image list
constexpr int kMargin = 2;       // before the column
constexpr int kTextGap = 6;      // column to caption
constexpr int kShortCutGap = 16; // caption to shortcut
constexpr int kRightMargin = 8;
constexpr int kBarPadding = 6;   // each side of a bar item's caption
constexpr int kSeparatorHeight = 8;

// A canvas over a DC lent for one measuring or drawing, in the menu font; the DC's
// state comes back afterwards.
class TMenuCanvas {
 public:
  // The DC's state is saved before the canvas touches it. That relies on FSaved being declared
  // ahead of FCanvas, since members are initialised in declaration order.
  explicit TMenuCanvas(HDC Dc) : FDC(Dc), FSaved(SaveDC(Dc)), FCanvas(NewObject<TCanvas>()) {
    NONCLIENTMETRICSA metrics{};
    // The size stops after lfMessageFont, leaving out the padded border field that newer headers
    // append: Windows versions before Vista reject the longer structure.
    metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
      if (HFONT font = CreateFontIndirectA(&metrics.lfMenuFont)) FCanvas->GetFont()->SetHandle(font);
    FCanvas->GetFont()->SetColor(clMenuText);
    FCanvas->SetHandle(Dc);
  }
  ~TMenuCanvas() {
    // The canvas lets go of the DC first. RestoreDC then puts the earlier objects back, and
    // destroying FCanvas afterwards no longer involves the DC.
    FCanvas->SetHandle(nullptr);
    RestoreDC(FDC, FSaved);
  }
  // A copy would restore the same saved state twice.
  TMenuCanvas(const TMenuCanvas&) = delete;
  TMenuCanvas& operator=(const TMenuCanvas&) = delete;
  TCanvas* Get() const { return FCanvas.get(); }

 private:
  HDC FDC;
  int FSaved;
  TOwned<TCanvas> FCanvas;
};

// The system's check mark, in color, centred in box.
void DrawCheckMark(HDC Dc, const RECT& Box, COLORREF Color) {
  const int w = GetSystemMetrics(SM_CXMENUCHECK), h = GetSystemMetrics(SM_CYMENUCHECK);
  const int x = Box.left + (Box.right - Box.left - w) / 2, y = Box.top + (Box.bottom - Box.top - h) / 2;
  // A one-bit bitmap serves as the mask, so the mark's shape comes from the system and its color
  // from the brush.
  TMemoryDC mask(Dc, TGdiObject<HBITMAP>(CheckGdi(CreateBitmap(w, h, 1, 1, nullptr))));
  RECT r{0, 0, w, h};
  DrawFrameControl(mask.Get(), &r, DFC_MENU, DFCS_MENUCHECK);  // a black mark on white
  TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(Color)));
  TSelectedObject selectedBrush(Dc, brush.Get());
  // Copying from a monochrome DC turns 0 bits into the target's text color and 1 bits into its
  // background color. Pure black and white are needed here, or the raster operation would mix
  // brush and destination.
  COLORREF oldText = SetTextColor(Dc, RGB(0, 0, 0));
  COLORREF oldBack = SetBkColor(Dc, RGB(255, 255, 255));
  // The brush where the mask is black, the destination where it is white.
  constexpr DWORD kBrushWhereBlack = 0x00B8074A;
  BitBlt(Dc, x, y, w, h, mask.Get(), 0, 0, kBrushWhereBlack);
  SetBkColor(Dc, oldBack);
  SetTextColor(Dc, oldText);
}

struct TTextSize {
  int Width, Height;
};

// With DT_CALCRECT nothing is drawn; the call writes the needed extent into r. Format must agree
// with the later drawing: without DT_NOPREFIX an ampersand marks the next letter and takes no
// width.
TTextSize TextSize(TCanvas* Canvas, const std::string& Text, UINT Format) {
  TRect r{0, 0, 0, 0};
  Canvas->TextRect(r, Text, Format | DT_CALCRECT | DT_SINGLELINE);
  return TTextSize{int(r.right - r.left), int(r.bottom - r.top)};
}

// Each row pairs a virtual-key code, written as a one-character string, with its label. The lookup
// reads just that first character.
const char* const kKeyNames[][2] = {
    {"\x08", "BkSp"}, {"\x09", "Tab"},  {"\x0D", "Enter"}, {"\x1B", "Esc"},   {"\x20", "Space"},
    {"\x21", "PgUp"}, {"\x22", "PgDn"}, {"\x23", "End"},   {"\x24", "Home"},  {"\x25", "Left"},
    {"\x26", "Up"},   {"\x27", "Right"}, {"\x28", "Down"},  {"\x2D", "Ins"},   {"\x2E", "Del"},
};

}  // namespace

// The low byte carries the key and the modifiers are flags added to it, so a key above 0xFF gives
// scNone. Ctrl with 'S' (0x53) becomes scCtrl | 0x53, which ShortCutToText turns into "Ctrl+S".
TShortCut ShortCut(WORD Key, TShiftState Shift) {
  if (Key & 0xFF00) return scNone;
  TShortCut result = Key;
  if (Shift.Contains(ssShift)) result |= scShift;
  if (Shift.Contains(ssCtrl)) result |= scCtrl;
  if (Shift.Contains(ssAlt)) result |= scAlt;
  return result;
}

std::string ShortCutToText(TShortCut ShortCut) {
  const BYTE key = BYTE(ShortCut & 0xFF);
  std::string name;
  // Virtual-key codes of digits and letters equal their ASCII codes, so the byte is its own label.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    name = char(key);
  } else if (key >= VK_F1 && key <= VK_F24) {
    // VK_F1 is 0x70, so 0x74 gives 4 + 1 and the name "F5".
    name = "F" + std::to_string(key - VK_F1 + 1);
  } else {
    for (auto& entry : kKeyNames)
      if (BYTE(entry[0][0]) == key) name = entry[1];
    if (name.empty() && key) {
      char text[64] = {};
      // GetKeyNameText expects the scan code in bits 16 to 23 of a key message's LParam, hence the
      // shift. This fallback names keys by the current keyboard layout.
      if (GetKeyNameTextA(LONG(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16, text, sizeof text) > 0) name = text;
    }
  }
  // A key without a name gives an empty text even when modifiers are set, so a bare "Ctrl+" never
  // appears.
  if (name.empty()) return "";
  std::string prefix;
  if (ShortCut & scShift) prefix += "Shift+";
  if (ShortCut & scCtrl) prefix += "Ctrl+";
  if (ShortCut & scAlt) prefix += "Alt+";
  return prefix + name;
}

// ---------------------------------------------------------------------------- TMenuItem

std::vector<TPropInfo> TMenuItem::PublishedProps() {
  using C = TMenuItem;
  return {
      published::Str<C>("Caption", &C::GetCaption, &C::SetCaption),
      published::Bool<C>("Checked", &C::GetChecked, &C::SetChecked),
      published::Bool<C>("Default", &C::GetDefault, &C::SetDefault),
      published::Bool<C>("Enabled", &C::GetEnabled, &C::SetEnabled),
      published::Str<C>("Hint", &C::GetHint, &C::SetHint),
      published::Int<C>("ImageIndex", &C::GetImageIndex, &C::SetImageIndex),
      published::Int<C>("ShortCut", &C::GetShortCut, &C::SetShortCut),
      published::Bool<C>("Visible", &C::GetVisible, &C::SetVisible),
      published::Event<C>("OnClick", &C::OnClick),
      published::Event<C>("OnDrawItem", &C::OnDrawItem),
      published::Event<C>("OnMeasureItem", &C::OnMeasureItem),
  };
}

// The number is held for the item's whole life, so no two living items share one and a lookup by
// command is unambiguous.
TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(AllocateCommand()) {}

// The order matters. Leaving the parent first takes this item's submenu out of the parent's handle
// before that submenu is destroyed. Each child removes itself from FItems in its own destructor,
// which is what ends the loop. The command number is given back last.
TMenuItem::~TMenuItem() {
  if (FParent) FParent->Remove(this);
  while (!FItems.empty()) FItems.back()->Free();
  DestroyHandle();
  ReleaseCommand(FCommand);
}

void TMenuItem::DestroyHandle() {
  if (!FHandle) return;
  // The submenus are their items' own: empty the handle so that none goes with it.
  while (GetMenuItemCount(FHandle) > 0)
    if (!RemoveMenu(FHandle, 0, MF_BYPOSITION)) break;
  DestroyMenu(FHandle);
  FHandle = nullptr;
}

// The root item lets its menu choose the kind of handle; other items get a popup. FHandle is set
// before RebuildHandle, which does nothing without one. RebuildHandle calls back here for items
// with children, so one request builds the whole visible tree below.
HMENU TMenuItem::GetHandle() {
  if (!FHandle) {
    FHandle = FMenu ? FMenu->CreateMenuHandle() : CreatePopupMenu();
    if (!FHandle) throw EOutOfResources("Cannot create a menu");
    RebuildHandle();
  }
  return FHandle;
}

// Refills the existing handle instead of making a new one, so windows and parent entries that
// refer to it stay valid. RemoveMenu detaches submenus without destroying them. Without a handle
// there is nothing to update, as GetHandle will fill it later.
void TMenuItem::RebuildHandle() {
  if (!FHandle) return;
  while (GetMenuItemCount(FHandle) > 0)
    if (!RemoveMenu(FHandle, 0, MF_BYPOSITION)) break;
  TMenu* menu = GetParentMenu();
  const bool ownerDraw = menu && menu->IsOwnerDraw();
  // Counts visible items only: for A, hidden B and C, the native positions are 0 for A and 1 for
  // C. It is therefore not an index into FItems.
  UINT position = 0;
  for (TMenuItem* item : FItems) {
    if (!item->FVisible) continue;
    std::string text = item->FCaption;
    // Windows puts the text after a tab in a separate column at the right.
    if (item->FShortCut) text += "\t" + ShortCutToText(item->FShortCut);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    info.fType = (item->IsLine() ? MFT_SEPARATOR : MFT_STRING) | (ownerDraw ? MFT_OWNERDRAW : 0);
    info.fState = (item->FChecked ? MFS_CHECKED : 0) | (item->FEnabled ? 0 : MFS_GRAYED) |
                  (item->FDefault ? MFS_DEFAULT : 0);
    // Separators get their number too, because owner drawing looks them up by it.
    info.wID = item->FCommand;
    // A submenu that has a handle is attached as it stands; otherwise it is built now. An item
    // whose last child has gone becomes a plain command again, though it keeps its own handle for
    // later use.
    info.hSubMenu = item->FItems.empty() ? nullptr : item->GetHandle();
    if (!item->IsLine()) {
      info.fMask |= MIIM_STRING;
      info.dwTypeData = text.data();
      info.cch = UINT(text.size());
    }
    if (!InsertMenuItemA(FHandle, position, TRUE, &info)) throw EOutOfResources("Cannot add a menu item");
    ++position;
  }
}

// Structure means that this item's children changed, so its own handle is refilled too. The
// parent's handle is refilled either way, since this item's entry lives there: adding a first
// child, for instance, turns that entry from a command into a submenu.
void TMenuItem::Changed(bool Structure) {
  if (Structure) RebuildHandle();
  if (FParent) FParent->RebuildHandle();
  MenuChanged();
}

// Only the root item has FMenu set, so a subtree not yet placed in a menu notifies nobody. Loading
// and destroying menus stay quiet as well, which spares the window a notice for each property or
// item.
void TMenuItem::MenuChanged() {
  const TMenuItem* root = this;
  while (root->FParent) root = root->FParent;
  TMenu* menu = root->FMenu;
  if (!menu) return;
  const TComponentState state = menu->GetComponentState();
  if (state.Contains(csLoading) || state.Contains(csDestroying)) return;
  menu->MenuChanged();
}

// As in the setters below, an equal value returns early, which avoids refilling the parent's
// handle and notifying the window for nothing.
void TMenuItem::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed(false);
}

void TMenuItem::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Changed(false);
}

void TMenuItem::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed(false);
}

void TMenuItem::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  Changed(false);
}

void TMenuItem::SetDefault(bool Value) {
  if (Value == FDefault) return;
  FDefault = Value;
  Changed(false);
}

void TMenuItem::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  Changed(false);
}

void TMenuItem::SetImageIndex(int Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Changed(false);
}

TMenuItem* TMenuItem::GetItems(int Index) const {
  if (Index < 0 || Index >= GetCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[size_t(Index)];
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->FParent) root = root->FParent;
  return root->FMenu;
}

// The root item stands for the bar itself, so only its direct children in a main menu qualify. The
// top entries of a popup menu do not.
bool TMenuItem::IsBarItem() const {
  return FParent && FParent->FMenu && FParent->FMenu->InheritsFrom("TMainMenu");
}

void TMenuItem::Add(TMenuItem* Item) { Insert(GetCount(), Item); }

// All checks come before the first change, so a refused insertion leaves both items as they were.
// An Index equal to the count appends, and a null Item is ignored.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item) return;
  if (Item->FParent) throw EMenuError("Menu inserted twice");
  if (Index < 0 || Index > GetCount()) throw EMenuError("Menu index out of range");
  // Starts at this item and climbs, so it catches inserting an item into itself as well as into
  // one of its descendants. Such a cycle would make the walks to the root endless.
  for (const TMenuItem* p = this; p; p = p->FParent)
    if (p == Item) throw EMenuError("A menu item cannot hold itself");
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Changed(true);
}

// Only unlinks: the item lives on without a parent, and the caller decides what becomes of it.
void TMenuItem::Remove(TMenuItem* Item) {
  const int index = IndexOf(Item);
  if (index < 0) throw EMenuError("Menu item not found");
  FItems.erase(FItems.begin() + index);
  Item->FParent = nullptr;
  // The handle lets go of the item's submenu at once, also while things are freed.
  RebuildHandle();
  // Losing the last child changes this item's own entry one level up, from a submenu to a command.
  if (FParent) FParent->RebuildHandle();
  if (!GetComponentState().Contains(csDestroying)) MenuChanged();
}

// Freeing is enough, since the item's destructor takes it out of FItems.
void TMenuItem::Delete(int Index) { GetItems(Index)->Free(); }

// Leaves the old parent first, because Insert refuses an item that still has one. Null leaves the
// item without a parent.
void TMenuItem::SetParentComponent(TComponent* Value) {
  if (FParent) FParent->Remove(this);
  if (!Value) return;
  if (auto* menu = dynamic_cast<TMenu*>(Value)) menu->GetItems()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(Value)) item->Add(this);
  else throw EMenuError("A menu item belongs in a menu or in a menu item, not in " + Value->ClassName());
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  InitiateAction();
  if (OnClick) OnClick(this);
}

// The computed size is only a proposal: OnMeasureItem runs last and may replace it.
void TMenuItem::MeasureItem(TCanvas* ACanvas, int& Width, int& Height) {
  if (IsLine()) {
    Width = 0;
    Height = kSeparatorHeight;
  } else {
    // Bold has to be set before measuring, since DefaultDrawItem draws the default item in bold
    // and bold text is wider.
    if (FDefault) ACanvas->GetFont()->SetStyle(ACanvas->GetFont()->GetStyle().Include(fsBold));
    // An empty caption is measured as a blank, so that the row keeps the height of a line of text.
    const TTextSize caption = TextSize(ACanvas, FCaption.empty() ? " " : FCaption, 0);
    if (IsBarItem()) {
      Width = caption.Width + 2 * kBarPadding;
      Height = std::max(caption.Height + 4, GetSystemMetrics(SM_CYMENU));
    } else {
      TMenu* menu = GetParentMenu();
      TImageList* images = menu ? menu->GetImages() : nullptr;
      const int glyphWidth = images ? images->GetWidth() : kGlyphSize;
      const int glyphHeight = images ? images->GetHeight() : kGlyphSize;
      // Without images, a caption 50 wide gives 2 + 16 + 6 + 50 + 8 = 82. A shortcut text 40 wide
      // adds 16 + 40, making 138.
      Width = kMargin + glyphWidth + kTextGap + caption.Width + kRightMargin;
      if (FShortCut) Width += kShortCutGap + TextSize(ACanvas, ShortCutToText(FShortCut), DT_NOPREFIX).Width;
      Height = std::max(caption.Height, glyphHeight) + 4;
    }
  }
  if (OnMeasureItem) OnMeasureItem(this, ACanvas, Width, Height);
}

void TMenuItem::DrawItem(TCanvas* ACanvas, TRect ARect, bool Selected) {
  if (OnDrawItem) OnDrawItem(this, ACanvas, ARect, Selected);
  else DefaultDrawItem(ACanvas, ARect, Selected);
}

void TMenuItem::DefaultDrawItem(TCanvas* ACanvas, TRect ARect, bool Selected) {
  ACanvas->GetBrush()->SetStyle(bsSolid);
  ACanvas->GetBrush()->SetColor(Selected && !IsLine() ? clHighlight : clMenu);
  ACanvas->FillRect(ARect);
  HDC dc = ACanvas->GetHandle();
  if (IsLine()) {
    RECT line = ARect;
    // The etched edge is two pixels thick, so it starts one above the middle: in a row of 8 it
    // covers rows 3 and 4.
    line.top += (ARect.bottom - ARect.top) / 2 - 1;
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  // Disabled wins over selected, so a disabled item under the cursor shows gray text on the
  // highlight color.
  const TColor text = !FEnabled ? clGrayText : Selected ? clHighlightText : clMenuText;
  const bool bar = IsBarItem();
  int textLeft = ARect.left + kBarPadding;
  if (!bar) {
    TMenu* menu = GetParentMenu();
    TImageList* images = menu ? menu->GetImages() : nullptr;
    const int glyphWidth = images ? images->GetWidth() : kGlyphSize;
    const int glyphHeight = images ? images->GetHeight() : kGlyphSize;
    RECT box{ARect.left + kMargin, ARect.top + (ARect.bottom - ARect.top - glyphHeight) / 2, 0, 0};
    box.right = box.left + glyphWidth;
    box.bottom = box.top + glyphHeight;
    // An image index outside the list counts as no image. A checked item with an image gets a
    // sunken frame around it, and one without gets the check mark.
    if (images && FImageIndex >= 0 && FImageIndex < images->GetCount()) {
      if (FChecked) {
        RECT frame = box;
        InflateRect(&frame, 1, 1);
        DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT);
      }
      images->Draw(ACanvas, box.left, box.top, FImageIndex, FEnabled);
    } else if (FChecked) {
      DrawCheckMark(dc, box, ColorToRGB(text));
    }
    // Must match the sum in MeasureItem: without images the caption starts 2 + 16 + 6 = 24 pixels
    // from the left.
    textLeft = box.right + kTextGap;
  }
  TFont* font = ACanvas->GetFont();
  font->SetColor(text);
  if (FDefault) font->SetStyle(font->GetStyle().Include(fsBold));
  // A clear brush keeps the text from painting its own background over the fill.
  ACanvas->GetBrush()->SetStyle(bsClear);
  const TRect textRect{textLeft, ARect.top, ARect.right - (bar ? kBarPadding : kRightMargin), ARect.bottom};
  ACanvas->TextRect(textRect, FCaption, DT_SINGLELINE | DT_VCENTER | (bar ? DT_CENTER : DT_LEFT));
  // Shares the caption's rectangle and is aligned to its right end; MeasureItem has reserved the
  // width for both. Bar items show no shortcut, and none is measured for them.
  if (FShortCut && !bar)
    ACanvas->TextRect(textRect, ShortCutToText(FShortCut), DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------- TMenu

std::vector<TPropInfo> TMenu::PublishedProps() {
  return {
      published::Object<TMenu>("Images", &TMenu::GetImages, &TMenu::SetImages),
      published::Bool<TMenu>("OwnerDraw", &TMenu::GetOwnerDraw, &TMenu::SetOwnerDraw),
  };
}

// The root item is never shown itself: it holds the top entries and links the tree to this menu.
// It has no owner, so the destructor frees it, and its children with it.
TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(NewObject<TMenuItem>(nullptr)) { FItems->FMenu = this; }

TMenu::~TMenu() { FItems->Free(); }

// The free notification lets Notification clear FImages when the list is freed first. Handles are
// refilled because the list's image size enters into the measured rows.
void TMenu::SetImages(TImageList* Value) {
  if (Value == FImages) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value) Value->FreeNotification(this);
  OwnerDrawChanged();
}

void TMenu::SetOwnerDraw(bool Value) {
  if (Value == FOwnerDraw) return;
  FOwnerDraw = Value;
  OwnerDrawChanged();
}

// Walks the tree with its own stack and sends a single notice at the end, rather than one for each
// item.
void TMenu::OwnerDrawChanged() {
  // Every entry of every handle changes its type.
  std::vector<TMenuItem*> pending{FItems};
  while (!pending.empty()) {
    TMenuItem* item = pending.back();
    pending.pop_back();
    item->RebuildHandle();
    pending.insert(pending.end(), item->FItems.begin(), item->FItems.end());
  }
  FItems->MenuChanged();
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) SetImages(nullptr);
}

// Searches depth first in display order and returns the first match, so of two items with one
// shortcut the upper wins. Children are pushed in reverse: for A (with A1, A2) and B the visits
// run A, A1, A2, B. The root is tested for its handle only. Hidden items are searched too.
TMenuItem* TMenu::FindItem(UINT_PTR Value, TFindItemKind Kind) const {
  auto matches = [&](const TMenuItem* Item) {
    switch (Kind) {
      case fkCommand: return Item->FCommand == Value;
      case fkHandle: return Item->FHandle && reinterpret_cast<UINT_PTR>(Item->FHandle) == Value;
      case fkShortCut: return Item->FShortCut != scNone && Item->FShortCut == Value;
    }
    return false;
  };
  if (Kind == fkHandle && matches(FItems)) return FItems;
  std::vector<TMenuItem*> pending(FItems->FItems.rbegin(), FItems->FItems.rend());
  while (!pending.empty()) {
    TMenuItem* item = pending.back();
    pending.pop_back();
    if (matches(item)) return item;
    pending.insert(pending.end(), item->FItems.rbegin(), item->FItems.rend());
  }
  return nullptr;
}

// True means that the command belongs to this menu, even if the item is disabled and Click did
// nothing.
bool TMenu::DispatchCommand(WORD ACommand) {
  TMenuItem* item = FindItem(ACommand, fkCommand);
  if (!item) return false;
  item->Click();
  return true;
}

// Runs the OnClick of the item whose submenu is about to open, so a handler can adjust the entries
// before they show. The root has no entry of its own and is only recognised.
bool TMenu::DispatchPopup(HMENU AMenu) {
  TMenuItem* item = FindItem(reinterpret_cast<UINT_PTR>(AMenu), fkHandle);
  if (!item) return false;
  if (item != FItems) item->Click();
  return true;
}

bool TMenu::IsShortCut(const TMessage& Message) {
  const TShortCut shortCut = ShortCut(WORD(Message.WParam), KeyDataToShiftState(Message.LParam));
  if (shortCut == scNone) return false;
  TMenuItem* item = FindItem(shortCut, fkShortCut);
  if (!item) return false;
  // Click looks at the item's own state only, so a disabled parent, up to the root, has to be
  // caught here. The false result leaves the key to the caller.
  for (const TMenuItem* p = item; p; p = p->FParent)
    if (!p->FEnabled) return false;
  item->Click();
  return true;
}

bool TMenu::MeasureMenuItem(MEASUREITEMSTRUCT& Measure) {
  if (Measure.CtlType != ODT_MENU) return false;
  TMenuItem* item = FindItem(Measure.itemID, fkCommand);
  if (!item) return false;
  // Measuring comes without a DC, so the screen's is borrowed. It is declared before the canvas
  // and thus outlives it, which lets the canvas restore the DC's state while it is still held.
  TScreenDC screen;
  TMenuCanvas canvas(screen.Get());
  int width = int(Measure.itemWidth), height = int(Measure.itemHeight);
  item->MeasureItem(canvas.Get(), width, height);
  // The fields are unsigned: a handler's width of -1 would otherwise become 4294967295.
  Measure.itemWidth = UINT(std::max(width, 0));
  Measure.itemHeight = UINT(std::max(height, 0));
  return true;
}

bool TMenu::DrawMenuItem(const DRAWITEMSTRUCT& Draw) {
  if (Draw.CtlType != ODT_MENU) return false;
  TMenuItem* item = FindItem(Draw.itemID, fkCommand);
  if (!item) return false;
  TMenuCanvas canvas(Draw.hDC);
  item->DrawItem(canvas.Get(), Draw.rcItem, (Draw.itemState & ODS_SELECTED) != 0);
  return true;
}

// ---------------------------------------------------------------------------- TMainMenu

std::vector<TPropInfo> TMainMenu::PublishedProps() { return {}; }

// Detaches from the window while the handle still exists; the base destructor frees the items and
// their handles afterwards.
TMainMenu::~TMainMenu() { SetWindowHandle(nullptr); }

void TMainMenu::SetWindowHandle(HWND Value) {
  // The old window loses its bar only if it still exists and still shows this menu, so a menu set
  // there in the meantime stays.
  if (FWindowHandle && FWindowHandle != Value && IsWindow(FWindowHandle) && GetMenu(FWindowHandle) == GetHandle()) {
    ::SetMenu(FWindowHandle, nullptr);
    DrawMenuBar(FWindowHandle);
  }
  FWindowHandle = Value;
  if (Value) {
    ::SetMenu(Value, GetHandle());
    DrawMenuBar(Value);
  }
}

void TMainMenu::MenuChanged() {
  if (FWindowHandle) SendMessageA(FWindowHandle, CM_MENUCHANGED, 0, 0);
}

// ---------------------------------------------------------------------------- TPopupMenu

namespace {

// Menus holds plain pointers and owns none: the constructor of TPopupMenu adds each and the
// destructor takes it out.
struct TPopupList {
  HWND Window = nullptr;
  std::vector<TPopupMenu*> Menus;
};

TPopupList& PopupList() {
  static TPopupList list;
  return list;
}

void PopupListMessage(TMessage& M) {
  auto& list = PopupList();
  switch (M.Msg) {
    case WM_COMMAND:
      // Both being zero marks a command from a menu, as opposed to one from a control or an
      // accelerator. The loop ends right after a hit, which matters because OnClick may create or
      // free popup menus and so change list.Menus.
      if (M.LParam == 0 && HIWORD(M.WParam) == 0)
        for (TPopupMenu* menu : list.Menus)
          if (menu->DispatchCommand(LOWORD(M.WParam))) return;
      break;
    case WM_INITMENUPOPUP:
      // The inner break leaves only the loop, so the message still reaches DefWindowProc after the
      // item's OnClick has run.
      for (TPopupMenu* menu : list.Menus)
        if (menu->DispatchPopup(reinterpret_cast<HMENU>(M.WParam))) break;
      break;
    case WM_MEASUREITEM:
      for (TPopupMenu* menu : list.Menus)
        if (menu->MeasureMenuItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(M.LParam))) {
          M.Result = TRUE;
          return;
        }
      break;
    case WM_DRAWITEM:
      for (TPopupMenu* menu : list.Menus)
        if (menu->DrawMenuItem(*reinterpret_cast<DRAWITEMSTRUCT*>(M.LParam))) {
          M.Result = TRUE;
          return;
        }
      break;
    default: break;
  }
  M.Result = DefWindowProcA(list.Window, M.Msg, M.WParam, M.LParam);
}

}  // namespace

HWND PopupListWindow() {
  auto& list = PopupList();
  // Created on first use, so a program that never asks for the window does without it.
  if (!list.Window) list.Window = AllocateHWnd(PopupListMessage);
  return list.Window;
}

std::vector<TPropInfo> TPopupMenu::PublishedProps() {
  return {published::Bool<TPopupMenu>("AutoPopup", &TPopupMenu::GetAutoPopup, &TPopupMenu::SetAutoPopup)};
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) { PopupList().Menus.push_back(this); }

// Runs before the TMenu destructor frees the items, so messages no longer reach this menu while
// its tree is taken apart.
TPopupMenu::~TPopupMenu() {
  auto& menus = PopupList().Menus;
  menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
}

void TPopupMenu::SetPopupComponent(TComponent* Value) {
  if (Value == FPopupComponent) return;
  if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = Value;
  if (Value) Value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  // The component is already going away, so the pointer is just cleared, without taking back the
  // free notification.
  if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::Popup(int X, int Y) {
  // The chosen command comes back here rather than as a posted WM_COMMAND, so the
  // item's OnClick has run when Popup returns.
  const UINT command = UINT(TrackPopupMenu(GetHandle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, X, Y, 0,
                                           PopupListWindow(), nullptr));
  // Zero means that the menu was closed without a choice, and no item has that number.
  if (command) DispatchCommand(WORD(command));
}

void RegisterMenuClasses() {
  RegisterClass<TMenuItem>();
  RegisterClass<TMainMenu>();
  RegisterClass<TPopupMenu>();
}
