#include "SyncObjs.h"

#include <string>

#include "Exceptions.h"

TEvent::TEvent(bool manualReset, bool initialState, const char* name)
    : FHandle(CreateEventA(nullptr, manualReset, initialState, name)) {
  if (!FHandle)
    throw EOutOfResources("Cannot create event (error " + std::to_string(GetLastError()) + ")");
}

TEvent::~TEvent() { CloseHandle(FHandle); }

TWaitResult TEvent::WaitFor(DWORD timeout) {
  switch (WaitForSingleObject(FHandle, timeout)) {
    case WAIT_OBJECT_0: return wrSignaled;
    case WAIT_TIMEOUT: return wrTimeout;
    case WAIT_ABANDONED: return wrAbandoned;
    default: return wrError;
  }
}
