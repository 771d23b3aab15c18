// The common controls a form holds: the page control with its sheets over the system's
// tab control, and the status bar.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "Persistent.h"

// ------------------------------------------------------------------------- tab control

enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// The base of the tab controls: a SysTabControl32 window whose tab changes come back
// as CN_NOTIFY.
class TCustomTabControl : public TWinControl {
  DECLARE_CLASS(TCustomTabControl, TWinControl)
  explicit TCustomTabControl(TComponent* AOwner);

  TTabPosition GetTabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition Value);
  // The area the tabs leave for the pages, in client coordinates.
  TRect GetDisplayRect();

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void AdjustClientRect(TRect& Rect) override;
  void Dispatch(TMessage& Message) override;
  virtual bool CanChange();
  virtual void Change();
  // The tabs' own list in the window.
  void InsertTab(int Index, const std::string& Text);
  void DeleteTab(int Index);
  void SetTabText(int Index, const std::string& Text);
  int GetTabIndex();
  void SetTabIndex(int Index);

 private:
  TTabPosition FTabPosition = tpTop;
};

class TPageControl;

// A page of a page control: shown while it is the active page, its caption the text
// of its tab.
class TTabSheet : public TWinControl {
  DECLARE_CLASS(TTabSheet, TWinControl)
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;

  TPageControl* GetPageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* Value);
  // The place among the pages.
  int GetPageIndex() const;
  void SetPageIndex(int Value);
  int GetTabIndex() const { return GetPageIndex(); }
  void SetParentComponent(TComponent* AParent) override;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Dispatch(TMessage& Message) override;

 private:
  TPageControl* FPageControl = nullptr;
  friend class TPageControl;
};

class TPageControl : public TCustomTabControl {
  DECLARE_CLASS(TPageControl, TCustomTabControl)
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  int GetPageCount() const { return int(FPages.size()); }
  TTabSheet* GetPages(int Index) const;
  TTabSheet* GetActivePage() const { return FActivePage; }
  // Shows the page (which must be one of these) and hides the one before.
  void SetActivePage(TTabSheet* Value);
  int GetActivePageIndex() const;
  void SetActivePageIndex(int Value);
  // The page after (or before) current, wrapping round; nullptr when there is none.
  TTabSheet* FindNextPage(TTabSheet* Current, bool GoForward) const;
  void SelectNextPage(bool GoForward);

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void CreateWnd() override;
  void Loaded() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void Change() override;

 private:
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void PageCaptionChanged(TTabSheet* Page);
  void ShowActivePage();
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  friend class TTabSheet;
};

// ------------------------------------------------------------------------- status bar

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
enum TStatusPanelStyle { psText, psOwnerDraw };

class TCustomStatusBar;

class TStatusPanel : public TPersistent {
  DECLARE_CLASS(TStatusPanel, TPersistent)
  explicit TStatusPanel(TCustomStatusBar* AStatusBar = nullptr) : FStatusBar(AStatusBar) {}

  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  int GetWidth() const { return FWidth; }
  void SetWidth(int Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TStatusPanelBevel GetBevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel Value);
  TStatusPanelStyle GetStyle() const { return FStyle; }
  void SetStyle(TStatusPanelStyle Value);
  int GetIndex() const;
  void Assign(TPersistent* Source) override;

  static std::vector<TPropInfo> PublishedProps();

 private:
  void Changed(bool AllPanels);
  TCustomStatusBar* FStatusBar;
  std::string FText;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelBevel FBevel = pbLowered;
  TStatusPanelStyle FStyle = psText;
  friend class TStatusPanels;
};

class TStatusPanels : public TPersistent {
  DECLARE_CLASS(TStatusPanels, TPersistent)
  explicit TStatusPanels(TCustomStatusBar* AStatusBar = nullptr) : FStatusBar(AStatusBar) {}
  ~TStatusPanels() override;

  TStatusPanel* Add();
  void Delete(int Index);
  void Clear();
  int GetCount() const { return int(FItems.size()); }
  TStatusPanel* GetItems(int Index) const;
  int IndexOf(const TStatusPanel* Panel) const;
  void Assign(TPersistent* Source) override;

 private:
  TCustomStatusBar* FStatusBar;
  std::vector<TStatusPanel*> FItems;
};

using TDrawPanelEvent = std::function<void(TCustomStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

// A msctls_statusbar32 window: panels, or one simple text.
class TCustomStatusBar : public TWinControl {
  DECLARE_CLASS(TCustomStatusBar, TWinControl)
  explicit TCustomStatusBar(TComponent* AOwner);
  ~TCustomStatusBar() override;

  TStatusPanels* GetPanels() const { return FPanels; }
  void SetPanels(TStatusPanels* Value) { FPanels->Assign(Value); }
  bool GetSimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value);
  const std::string& GetSimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::string& Value);
  bool GetSizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool Value);
  // The canvas OnDrawPanel draws on.
  TCanvas* GetCanvas() const { return FCanvas; }

  // Draws the owner-draw panels.
  TDrawPanelEvent OnDrawPanel;

  static std::vector<TPropInfo> StatusBarProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;
  virtual void DrawPanel(TStatusPanel* Panel, const TRect& Rect);

 private:
  void UpdatePanels(bool UpdateRects, bool UpdateText);
  void UpdatePanel(int Index);
  void UpdateSimpleText();
  TStatusPanels* FPanels;
  TCanvas* FCanvas;
  bool FSimplePanel = false;
  std::string FSimpleText;
  bool FSizeGrip = true;
  friend class TStatusPanel;
  friend class TStatusPanels;
};

class TStatusBar : public TCustomStatusBar {
  DECLARE_CLASS(TStatusBar, TCustomStatusBar)
  using TCustomStatusBar::TCustomStatusBar;
  static std::vector<TPropInfo> PublishedProps();
};

// Registers the page control, its sheets and the status bar for stored forms.
void RegisterComCtrlsClasses();
