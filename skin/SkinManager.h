// What the skin data asks of the process-wide skin manager: the manager keeps the skin
// data components, the form skins and the CBT hook, and runs skin actions on a one-shot
// timer. Its unit registers a factory at start-up; CreateSkinManager makes the one
// manager from it on first need.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

class TBitmap;
class TComponent;
class TSkinData;
class TWinSkinForm;

// The manager's actions, posted with a delay.
enum TSkinAction { saSkinAll = 1, saUnskinAll = 2, saRefresh = 3, saPurge = 6 };

class ISkinManager {
 public:
  virtual ~ISkinManager() = default;

  virtual void AddSkinData(TSkinData* SkinData) = 0;
  // Forgets a skin data component (its destructor calls this).
  virtual void RemoveSkinData(TSkinData* SkinData) = 0;
  // One more skin data that skins only its own form, dialogs or a library's windows.
  virtual void AddNonMainSkinData() = 0;
  // Skins a form at once.
  virtual void SkinForm(TComponent* Form) = 0;
  // The CBT hook of the main thread.
  virtual void InstallHook() = 0;
  virtual void SetCurrentSkinData(TSkinData* SkinData) = 0;
  virtual void PostAction(TSkinAction Action, unsigned DelayMs) = 0;
  virtual bool GetActive() const = 0;
  virtual void SetActive(bool Value) = 0;
  // Windows are skinned only while the manager is enabled.
  virtual bool GetEnabled() const { return false; }
  // The form skins attached to SkinData drop their caption buttons, to make them again
  // from the new elements.
  virtual void DropCaptionButtons(TSkinData* SkinData) = 0;

  // What the form skins tell the manager; nothing by default.
  // A window is being skinned, and its skin goes.
  virtual void FormSkinAttaching(TWinSkinForm*) {}
  virtual void FormSkinGone(TWinSkinForm*) {}
  // A menu is being tracked: 1 a window's menu, 2 the system menu, 3 a menu-bar popup.
  virtual void SetMenuTracking(int) {}
  // The MDI children are maximised.
  virtual void SetMDIMaximized(bool) {}
  // The picture behind a popup menu's items: that of the popup skin of Window, else of
  // the one serving Menu, else of the one that last painted without a menu; Origin is
  // where the window's client area starts on it. nullptr before any popup skin painted.
  virtual TBitmap* PopupItemBackground(HWND, HMENU, POINT&) const { return nullptr; }
};

using TSkinManagerFactory = std::function<std::unique_ptr<ISkinManager>()>;
// Installs the factory (an empty one removes it) and gives the previous one.
TSkinManagerFactory SetSkinManagerFactory(TSkinManagerFactory Factory);
// The manager, or nullptr while none has been made.
ISkinManager* SkinManager();
// The manager, made from the factory when there is none yet; nullptr without a factory.
ISkinManager* CreateSkinManager();
// Frees the manager (at the end, and between tests).
void FreeSkinManager();
