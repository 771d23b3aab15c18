/*
 * Creates, waits on and closes a kernel event, translating the system's wait codes into
 * TWaitResult.
 */
#include "SyncObjs.h"

#include <string>

#include "Exceptions.h"

TEvent::TEvent(bool ManualReset, bool InitialState, const char* Name)
    : FHandle(CreateEventA(nullptr, ManualReset, InitialState, Name)) {
  // Throwing from the constructor means the destructor does not run, so no null handle is closed.
  if (!FHandle)
    throw EOutOfResources("Cannot create event (error " + std::to_string(GetLastError()) + ")");
}

TEvent::~TEvent() { CloseHandle(FHandle); }

TWaitResult TEvent::WaitFor(DWORD Timeout) {
  switch (WaitForSingleObject(FHandle, Timeout)) {
    case WAIT_OBJECT_0: return wrSignaled;
    case WAIT_TIMEOUT: return wrTimeout;
    case WAIT_ABANDONED: return wrAbandoned;
    default: return wrError;
  }
}
