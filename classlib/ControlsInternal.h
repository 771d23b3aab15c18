// Shared state and helpers of the control units (Controls.cpp, WinControl.cpp,
// ControlCanvas.cpp); not part of the interface.
#pragma once

#include <windows.h>

#include "Controls.h"

namespace controls_detail {

HINSTANCE ModuleInstance();
// The atom of the window property that leads from a window to its control.
ATOM ControlAtom();
// The control whose window is being created (its first messages find it here).
extern thread_local TWinControl* creationControl;
// The graphic control holding the capture on its parent's behalf.
extern TControl* captureControl;
// The control under the mouse.
extern TControl* mouseControl;

HCURSOR CursorHandle(TCursor Cursor);
// Sends CM_MOUSELEAVE to the control the mouse left and CM_MOUSEENTER to the new one.
void SetMouseControl(TControl* Control);
bool IsWindowed(const TControl* C);
// Gives back the DCs that control canvases hold of a window that goes.
void FreeDeviceContextsOf(HWND Window);
// Moves the DC's origin to (dx, dy) of its current coordinates.
void MoveWindowOrg(HDC Dc, int Dx, int Dy);

// The drag's share of the messages: a mouse message of the window holding the capture
// (true: the drag took it), Escape from the message loop, the capture lost, a control
// going away.
bool DragMouseMessage(TMessage& M);
bool DragKeyMessage(const MSG& Msg);
void DragCaptureLost(HWND Window);
void DragControlDestroyed(TControl* Control);

}  // namespace controls_detail
