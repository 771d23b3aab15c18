// Hidden message windows and per-instance window procedures, both handing the
// messages to a method (a std::function) of some object.
#pragma once

#include <windows.h>

#include <functional>

#include "Messages.h"  // TMessage

using TWndMethod = std::function<void(TMessage& Message)>;

// A hidden top-level window of the calling thread whose messages all go to method;
// the method answers what it does not handle with DefWindowProcA itself. Exceptions
// leaving the method go to the application's exception handling.
HWND AllocateHWnd(TWndMethod Method);
// Destroys the window; safe from inside its own method.
void DeallocateHWnd(HWND Window);

// A window procedure address of its own that calls method (for subclassing with
// SetWindowLongPtrA(GWLP_WNDPROC)); EOutOfMemory when no executable memory is left.
WNDPROC MakeObjectInstance(TWndMethod Method);
// Frees an address given by MakeObjectInstance; no window may still use it. Safe from
// inside a call of that procedure: the release waits until the call returns.
void FreeObjectInstance(WNDPROC Instance);
