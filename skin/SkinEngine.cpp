/*
 * Looks up the optional user32 functions, then registers the skin units.
 */
#include "SkinEngine.h"

#include "skin/WinSkinData.h"
#include "skin/WinSkinDlg.h"
#include "skin/WinSkinForm.h"

void InitSkin() {
  LookUpSkinUser32();
  RegisterWinSkinData();
  RegisterWinSkinForm();
  RegisterWinSkinDlg();
}
