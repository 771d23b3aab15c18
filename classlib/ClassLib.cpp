/*
 * Calls the registration function of each unit in turn; a further unit with storable classes needs
 * its own call here.
 */
#include "ClassLib.h"

#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "ImageList.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "Timer.h"

void InitClassLib() {
  RegisterTimerClasses();
  RegisterGraphicsClasses();
  RegisterStdCtrlsClasses();
  RegisterExtCtrlsClasses();
  RegisterComCtrlsClasses();
  RegisterDialogsClasses();
  RegisterFormClasses();
  RegisterMenuClasses();
}
