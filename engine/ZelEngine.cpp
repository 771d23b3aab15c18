#include "ZelEngine.h"

#include "classlib/ClassLib.h"
#include "engine/ZelObj.h"
#include "engine/ZelPanel.h"
#include "engine/ZelPeak.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelUtils.h"

void InitEngine() {
  InitClassLib();
  InitZelUtils();
  InitZelObj();
  RegisterZelPanel();
  RegisterZelTrigg();
  RegisterZelPeak();
}
