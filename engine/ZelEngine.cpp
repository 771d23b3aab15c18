#include "ZelEngine.h"

#include "engine/ZelObj.h"
#include "engine/ZelPanel.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelUtils.h"

void InitEngine() {
  InitZelUtils();
  InitZelObj();
  RegisterZelPanel();
  RegisterZelTrigg();
}
