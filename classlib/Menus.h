// Menus over real menu handles: the system shows them (menu bars, TrackPopupMenu), the
// items here keep the handles in step with every change and take the commands,
// shortcuts and owner drawing that come back.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Component.h"
#include "Controls.h"
#include "Exceptions.h"
#include "ImageList.h"

class TMenu;

DECLARE_EXCEPTION(EMenuError, Exception);

// A key with its modifiers: the virtual key in the low byte.
using TShortCut = WORD;
constexpr TShortCut scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
TShortCut ShortCut(WORD Key, TShiftState Shift);
// "Ctrl+S", "Shift+F5", "Del"; empty for none.
std::string ShortCutToText(TShortCut ShortCut);

enum TFindItemKind { fkCommand, fkHandle, fkShortCut };

using TMenuDrawItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected)>;
using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;

class TMenuItem : public TComponent {
  DECLARE_CLASS(TMenuItem, TComponent)

  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  // "-" makes a separator; "&" marks the access key, "&&" shows one ampersand.
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // A hidden item is absent from its menu's handle.
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool Value);
  bool GetDefault() const { return FDefault; }
  void SetDefault(bool Value);
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool IsLine() const { return FCaption == "-"; }

  // Unique in the process, never 0, below the system commands (0xF000).
  WORD GetCommand() const { return FCommand; }
  // The item's popup menu: its submenu in the parent's handle once it has items.
  HMENU GetHandle();

  int GetCount() const { return int(FItems.size()); }
  TMenuItem* GetItems(int Index) const;  // EListError when out of range
  int IndexOf(const TMenuItem* Item) const;
  TMenuItem* GetParent() const { return FParent; }
  TMenu* GetParentMenu() const;
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  // Takes the item out (the caller frees it).
  void Remove(TMenuItem* Item);
  // Takes out and frees the item at Index.
  void Delete(int Index);

  // OnClick, unless the item is disabled.
  virtual void Click();
  // Actions are not offered; kept for callers that update an item before reading it.
  void InitiateAction() {}
  // The default size (menu font, caption, shortcut, image or check column), then
  // OnMeasureItem.
  virtual void MeasureItem(TCanvas* ACanvas, int& Width, int& Height);
  // OnDrawItem, else the default look of the item.
  virtual void DrawItem(TCanvas* ACanvas, TRect ARect, bool Selected);

  TNotifyEvent OnClick;
  TMenuDrawItemEvent OnDrawItem;
  TMenuMeasureItemEvent OnMeasureItem;

  bool HasParent() const override { return true; }
  // Stored forms nest items in a menu or in another item.
  void SetParentComponent(TComponent* Value) override;
  static std::vector<TPropInfo> PublishedProps();

 private:
  friend class TMenu;
  // Puts the visible children into the handle again.
  void RebuildHandle();
  // The item's entry in its parent's handle changed.
  void Changed(bool Structure);
  void MenuChanged();
  void DefaultDrawItem(TCanvas* ACanvas, TRect ARect, bool Selected);
  bool IsBarItem() const;
  void DestroyHandle();

  std::string FCaption;
  bool FEnabled = true;
  bool FVisible = true;
  bool FChecked = false;
  bool FDefault = false;
  TShortCut FShortCut = scNone;
  std::string FHint;
  int FImageIndex = -1;
  WORD FCommand = 0;
  HMENU FHandle = nullptr;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // of the menu's root item
  std::vector<TMenuItem*> FItems;
};

class TMenu : public TComponent {
  DECLARE_CLASS(TMenu, TComponent)

  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;

  TMenuItem* GetItems() const { return FItems; }
  HMENU GetHandle() { return FItems->GetHandle(); }
  TImageList* GetImages() const { return FImages; }
  void SetImages(TImageList* Value);
  bool GetOwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool Value);
  // Items are drawn by the menu (MeasureItem, DrawItem) with OwnerDraw or Images.
  bool IsOwnerDraw() const { return FOwnerDraw || FImages; }

  // Value: the command, the submenu handle (cast) or the shortcut.
  TMenuItem* FindItem(UINT_PTR Value, TFindItemKind Kind) const;
  // Clicks the item of the command; false when no item has it.
  bool DispatchCommand(WORD ACommand);
  // Clicks the item whose submenu opens; false when no item has that handle.
  bool DispatchPopup(HMENU AMenu);
  // A key message (WM_KEYDOWN, WM_SYSKEYDOWN): clicks the item with its shortcut when
  // it and every item above it are enabled; true then.
  bool IsShortCut(const TMessage& Message);
  // WM_MEASUREITEM and WM_DRAWITEM of a menu item of this menu; false when the item is
  // not one of it.
  bool MeasureMenuItem(MEASUREITEMSTRUCT& Measure);
  bool DrawMenuItem(const DRAWITEMSTRUCT& Draw);

  static std::vector<TPropInfo> PublishedProps();

 protected:
  friend class TMenuItem;
  virtual HMENU CreateMenuHandle() { return CreatePopupMenu(); }
  // Any change to the items (not while the menu is read from a stored form).
  virtual void MenuChanged() {}
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void OwnerDrawChanged();
  TMenuItem* FItems;
  TImageList* FImages = nullptr;
  bool FOwnerDraw = false;
};

// A form's menu bar. Any change to its items sends CM_MENUCHANGED to the window it is
// attached to.
class TMainMenu : public TMenu {
  DECLARE_CLASS(TMainMenu, TMenu)
  explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
  ~TMainMenu() override;
  HWND GetWindowHandle() const { return FWindowHandle; }
  // Attaches the menu to the window (nullptr: to none); the window's own menu goes.
  void SetWindowHandle(HWND Value);
  static std::vector<TPropInfo> PublishedProps();

 protected:
  HMENU CreateMenuHandle() override { return CreateMenu(); }
  void MenuChanged() override;

 private:
  HWND FWindowHandle = nullptr;
};

class TPopupMenu : public TMenu {
  DECLARE_CLASS(TPopupMenu, TMenu)
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  bool GetAutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  // The control whose context menu this is while it pops up.
  TComponent* GetPopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value);
  // Shows the menu at the screen point and runs the chosen item's OnClick before it
  // returns.
  virtual void Popup(int X, int Y);
  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool FAutoPopup = true;
  TComponent* FPopupComponent = nullptr;
};

// The hidden window that owns the popup menus while they show: their commands, their
// submenus opening and their owner drawing come to it.
HWND PopupListWindow();

void RegisterMenuClasses();
