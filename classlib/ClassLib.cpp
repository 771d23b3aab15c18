#include "ClassLib.h"

#include "ExtCtrls.h"
#include "Forms.h"
#include "ImageList.h"
#include "Menus.h"
#include "Timer.h"

void InitClassLib() {
  RegisterTimerClasses();
  RegisterGraphicsClasses();
  RegisterExtCtrlsClasses();
  RegisterFormClasses();
  RegisterMenuClasses();
}
