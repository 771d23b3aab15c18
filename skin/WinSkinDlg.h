// The process-wide skin manager: a CBT hook on the GUI thread tells it about every window
// that is created, activated or destroyed, and it skins top-level windows (forms,
// message boxes, system dialogs), MDI children and popup menus as they come. Skin
// actions (skin all, unskin all, refresh, purge) run on a one-shot timer.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "classlib/Object.h"
#include "skin/SkinManager.h"

class TComponent;
class TSkinData;
class TTimer;
class TWinControl;
class TWinSkinForm;
class TWinSkinPopMenu;

// The class library's control of a window of this process and thread, or nullptr.
TWinControl* FindVCLControl(HWND Window);
// The key under which the class library keeps a window's control (a window message and
// a global atom of the same name).
const std::string& ControlKeyName();

LRESULT CALLBACK SkinCBTHookProc(int Code, WPARAM WParam, LPARAM LParam);

class TSkinManage : public ISkinManager {
 public:
  TSkinManage();
  ~TSkinManage() override;
  TSkinManage(const TSkinManage&) = delete;
  TSkinManage& operator=(const TSkinManage&) = delete;

  // The manager the hook reports to, or nullptr.
  static TSkinManage* Current();

  void AddSkinData(TSkinData* SkinData) override;
  void RemoveSkinData(TSkinData* SkinData) override;
  void AddNonMainSkinData() override { ++FNonMainCount; }
  void SkinForm(TComponent* Form) override;
  void InstallHook() override;
  void SetCurrentSkinData(TSkinData* SkinData) override { FCurrentSkinData = SkinData; }
  void PostAction(TSkinAction Action, unsigned DelayMs) override;
  bool GetActive() const override { return FActiveState != 0; }
  void SetActive(bool Value) override;
  bool GetEnabled() const override { return FEnabled; }
  void DropCaptionButtons(TSkinData* SkinData) override;
  void FormSkinAttaching(TWinSkinForm* Skin) override;
  void FormSkinGone(TWinSkinForm* Skin) override;
  void SetMenuTracking(int Kind) override;
  void SetMDIMaximized(bool Maximized) override;

  // True when a window skin was made for the window.
  bool SkinWindow(HWND Window);
  TSkinData* FindSkinData(HWND Window) const;
  bool CanSkin(const std::string& ClassName) const;
  void SkinPopupMenu(HWND Window);
  void UnskinPopupMenu(HWND Window);
  // The timer's event: runs the pending action.
  void DoTimer();
  // Runs the pending action now instead of when the timer fires.
  void RunPendingAction();

  // For the window skins.
  TWinSkinForm* FindFormSkin(HWND Window) const;
  TWinSkinPopMenu* FindPopupSkin(HWND Window) const;
  void MarkPopupSkins();
  // The newest popup skin without a menu gets Menu.
  void SetPopupMenuHandle(HMENU Menu);
  // The picture of the popup skin that paints Menu, or nullptr.
  TBitmap* PopupBackground(HMENU Menu) const;
  TBitmap* PopupItemBackground(HWND Window, HMENU Menu, POINT& Origin) const override;

  const std::vector<TWinSkinForm*>& GetFormSkins() const { return FFormSkins; }
  const std::vector<TSkinData*>& GetSkinDatas() const { return FSkinDatas; }
  int GetPopupSkinCount() const { return int(FPopupSkins.size()); }
  TSkinData* GetMainSkinData() const { return FMainSkinData; }
  TSkinData* GetCurrentSkinData() const { return FCurrentSkinData; }
  int GetActiveState() const { return FActiveState; }
  int GetPendingAction() const { return FPendingAction; }
  int GetMenuKind() const { return FMenuKind; }
  HHOOK GetHook() const { return FHook; }
  // Takes the hook out again (InstallHook puts it back).
  void RemoveHook();
  TTimer* GetTimer() const { return FTimer.get(); }

  // The hook's cases.
  void WindowCreated(HWND Window, const CBT_CREATEWNDA* Create);
  void WindowActivated(HWND Window);

 private:
  // Frees the finished window skins this manager may free.
  void Purge();
  void FreeFormSkin(TWinSkinForm* Skin);
  void UnskinAndFree(TWinSkinForm* Skin);
  TComponent* OwnerForm(TSkinData* SkinData) const;

  std::vector<TWinSkinForm*> FFormSkins;
  std::set<TWinSkinForm*> FMadeHere;
  std::vector<TOwned<TWinSkinPopMenu>> FPopupSkins;
  std::vector<TSkinData*> FSkinDatas;
  TSkinData* FCurrentSkinData = nullptr;
  TSkinData* FMainSkinData = nullptr;
  int FNonMainCount = 0;
  bool FEnabled = false;
  bool FSkinChildren = false;
  int FActiveState = 0;  // 0 before the first activation, 4 while being destroyed
  int FPendingAction = 0;
  int FMenuKind = 0;  // 0 popup menu, 1 menu-bar menu, 2 system menu
  bool FMenuFlag = false;
  bool FMDIMaximized = false;
  TOwned<TTimer> FTimer;
  HHOOK FHook = nullptr;
};

// Installs the manager's factory; InitSkin calls it.
void RegisterWinSkinDlg();
