#include "SkinEngine.h"

#include "skin/WinSkinData.h"

void InitSkin() {
  LookUpSkinUser32();
  RegisterWinSkinData();
}
