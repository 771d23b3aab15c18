// The skin of a popup menu window ("#32768"): its frame and background painted from
// the skin's MenuBackground element; the items are the window skins' owner drawing.
#pragma once

#include <windows.h>

#include "classlib/Bitmap.h"
#include "classlib/Messages.h"
#include "classlib/Object.h"

class TSkinData;

class TWinSkinPopMenu : public TObject {
  DECLARE_CLASS(TWinSkinPopMenu, TObject)
  TWinSkinPopMenu();
  ~TWinSkinPopMenu() override;

  // Subclasses the menu window; Menu is 0 when the menu is not known yet.
  void Attach(HWND Window, TSkinData* SkinData, HMENU Menu);
  // The window's own procedure back in place; the background forgotten.
  void Detach();
  void WndProc(TMessage& Message);

  HWND GetHandle() const { return FHandle; }
  HMENU GetMenu() const { return FMenu; }
  void SetMenu(HMENU Value) { FMenu = Value; }
  TSkinData* GetSkinData() const { return FSkinData; }
  bool GetAttached() const { return FObjectInstance != nullptr; }
  // The picture of the last paint; empty before the first.
  TBitmap* GetBackground() const { return FBackground.get(); }
  bool GetMark() const { return FMark; }
  void SetMark(bool Value) { FMark = Value; }
  int GetIndex() const { return FIndex; }
  void SetIndex(int Value) { FIndex = Value; }

  // Where the client area, in which the items lie, starts on the window's picture: the
  // frame's width where the system gives the window a border of its own, 0 where it
  // does not (Wine).
  POINT ClientOrigin() const;

  // The popup skin that last painted without a menu handle, or nullptr.
  static TWinSkinPopMenu* LastPainted();

  // The frame's width in pixels, painted from the picture's outer edge.
  static constexpr int FrameWidth = 3;

 private:
  void CallDefault(TMessage& Message);
  // The MenuBackground picture at the window's size, kept as the background; false
  // without a loaded skin or without the element's image.
  bool Compose();
  void PaintNonClient(TMessage& Message);
  void Print(TMessage& Message);
  // A window with no non-client area (as Wine makes them) paints its own background
  // and edge over the non-client picture: the frame and the places no item covers are
  // painted again after it.
  void PaintOverClient();

  HWND FHandle = nullptr;
  TSkinData* FSkinData = nullptr;
  HMENU FMenu = nullptr;
  WNDPROC FPrevWndProc = nullptr;
  WNDPROC FObjectInstance = nullptr;
  bool FWide = false;
  TOwned<TBitmap> FBackground;
  bool FMark = false;
  int FIndex = -1;
};
