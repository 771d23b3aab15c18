/*
 * Plays sound through the Windows waveOut API from a ring of headers that are filled from the
 * input, queued, and refilled as the driver hands them back. Start fills the ring on a paused
 * device; after that, each notice from the driver goes through DriverDone, which counts it, to
 * BufferDone, which passes the buffer downstream and refills it. Depending on the callback mode,
 * that handling runs from a hidden window, a delivery thread or the driver's own callback. FLock
 * guards the counters and stop flags shared by these threads, and the driver is called outside it.
 * When the data runs out, the last handler posts a stop to the window, so the ring is not torn
 * down under a running handler.
 */
#include "ZelWavOut.h"

#include <algorithm>

#include "classlib/Application.h"
#include "classlib/CallbackGuard.h"
#include "classlib/MessageWindow.h"
#include "classlib/Screen.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWaveIO.h"

// The delivery thread's hand-shake with its device; the events close with the last
// holder, so a thread late to leave never waits on a closed handle.
struct TZelWaveOutThreadLink {
  // Signalled twice in a thread's life: when its queue exists and when it leaves. Auto-reset lets
  // StartThread consume the first signal and StopThread wait for the second.
  HANDLE Ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE Quit = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Manual reset, because FlushDelivery polls it: the event stays set until the thread has emptied
  // its queue, and the thread's ResetEvent is the acknowledgement.
  HANDLE Flush = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~TZelWaveOutThreadLink() {
    for (HANDLE h : {Ready, Quit, Flush})
      if (h) CloseHandle(h);
  }
};

// Takes the played buffers from its message queue and hands them to the output.
class TZelWaveOutThread : public TZelDSPThread {
  DECLARE_CLASS(TZelWaveOutThread, TZelDSPThread)

  TZelWaveOutThread(TZelWaveOut* Device, std::shared_ptr<TZelWaveOutThreadLink> Link)
      : TZelDSPThread(Device), FDevice(Device), FLink(std::move(Link)) {}

 protected:
  void Execute() override {
    SetThreadExPriority(GetHandle(), FDevice->FPriority);
    MSG msg;
    // PostThreadMessageA fails for a thread without a message queue, and this peek creates one.
    // StartThread is released only afterwards.
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue exists from here
    SetEvent(FLink->Ready);
    // The order counts: with several signalled, the wait reports the lowest index, so Quit wins
    // over Flush and both win over queued messages.
    const HANDLE waits[] = {FLink->Quit, FLink->Flush};
    for (;;) {
      const DWORD r = MsgWaitForMultipleObjects(2, waits, FALSE, INFINITE, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_OBJECT_0 + 1) {
        // A reset drops the played buffers that wait here.
        while (PeekMessageA(&msg, nullptr, MM_WOM_DONE, MM_WOM_DONE, PM_REMOVE)) {
        }
        ResetEvent(FLink->Flush);
        continue;
      }
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == MM_WOM_DONE) {
          // A notice carries the handle it was posted for. One left from an earlier opening is
          // dropped without touching its header.
          if (HWAVEOUT(msg.wParam) != FDevice->FHandle) continue;
          auto* header = reinterpret_cast<PWaveHdr>(msg.lParam);
          // A failure closes the device on the main thread, which also ends this thread.
          if (!GuardedCall([&] { FDevice->BufferDone(header); }, FDevice))
            PostMessageA(FDevice->FWindow, ZM_WAVEOUT_CLOSE, WPARAM(HWAVEOUT(FDevice->FHandle)), 0);
        } else {
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
        // Tested after a handled message, so a quit asked for during the handling is honoured
        // before the rest of the queue. The test itself consumes the auto-reset event, hence the
        // SetEvent; the break leaves only the inner loop.
        if (WaitForSingleObject(FLink->Quit, 0) == WAIT_OBJECT_0) {
          SetEvent(FLink->Quit);  // seen again by the outer wait
          break;
        }
      }
    }
    // The thread's own reference to the link keeps this event open even after the device has
    // dropped its reference.
    SetEvent(FLink->Ready);
  }

 private:
  TZelWaveOut* FDevice;
  std::shared_ptr<TZelWaveOutThreadLink> FLink;
};
IMPLEMENT_CLASS(TZelWaveOutThread, TZelDSPThread)

namespace {

const std::string Lf = "\n\r";

// Picks how the driver reports. If true, Open asks for a function callback, and MM_WOM_DONE in
// WndProc comes from DriverDone, already counted. If false, the driver sends its messages to the
// window, and WndProc calls DriverDone itself.
bool DriverCallbacks() { return IsWin9xFamily() || IsWinNT4OrLater(); }

// The hourglass while the ring fills, whatever way Start leaves.
struct THourGlass {
  bool On = false;
  TCursor Saved = crDefault;
  void Show() {
    // A second Show would save the hourglass as the cursor to go back to, so it is ignored while
    // On.
    if (!Screen || On) return;
    Saved = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
    On = true;
  }
  void Hide() {
    if (On && Screen) Screen->SetCursor(Saved);
    On = false;
  }
  // Does nothing after an explicit Hide, which clears On; otherwise an exception in Start still
  // restores the cursor.
  ~THourGlass() { Hide(); }
};

}  // namespace

// ---- Construction -------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelWaveOut, TZelCustomWaveOutComponent)

std::vector<TPropInfo> TZelWaveOut::PublishedProps() {
  using C = TZelWaveOut;
  return {
      published::Event<C>("OnError", &C::OnError),
      published::Event<C>("OnOpen", &C::OnOpen),
      published::Event<C>("OnStart", &C::OnStart),
      published::Event<C>("OnPause", &C::OnPause),
      published::Event<C>("OnRestart", &C::OnRestart),
      published::Event<C>("OnStop", &C::OnStop),
      published::Event<C>("OnClose", &C::OnClose),
      published::Event<C>("OnLooping", &C::OnLooping),
      published::Event<C>("OnBufferFilled", &C::OnBufferFilled),
      PublishOnBufferReady(),
      PublishOnBufferLoad(),
      PublishInput<C>(),
      PublishOutput<C>(),
      PublishBufferSize<C>(),
      published::Int<C>("NumBuffers", &C::GetNumBuffers, &C::SetNumBuffers),
      published::Int<C>("DeviceID", &C::GetDeviceID, &C::SetDeviceID, &ZelDeviceIdIdents()),
      published::Str<C>("ProductName", &C::GetProductName, &C::SetProductName),
      published::Enum<C>("CallBackMode", &C::GetCallBackMode, &C::SetCallBackMode, ZelCBModeType),
      published::Enum<C>("TimeFormat", &C::GetTimeFormat, &C::SetTimeFormat, ZelTimeFormatsType),
      published::Bool<C>("Looping", &C::GetLooping, &C::SetLooping),
      published::Int<C>("LoopCount", &C::GetLoopCount, &C::SetLoopCount),
      published::Bool<C>("ShowHourGlass", &C::GetShowHourGlass, &C::SetShowHourGlass),
      published::Bool<C>("Mapped", &C::GetMapped, &C::SetMapped),
      published::Enum<C>("Priority", &C::GetPriority, &C::SetPriority, ThreadPriorityType),
  };
}

TZelWaveOut::TZelWaveOut(TComponent* AOwner)
    : TZelCustomWaveOutComponent(AOwner), FAllocator(NewObject<TZelAllocator>()) {}

void TZelWaveOut::AfterConstruction() {
  inherited::AfterConstruction();
  // The driver table comes first, since the next two lines call through it. The device count then
  // bounds the ids in SetDeviceID and QueryFormat; with no device, SetDeviceID(0) stores InvalidId
  // and Open refuses.
  InitDriver();
  FDeviceCount = int32_t(FDriver.GetNumDevs());
  SetDeviceID(0);
}

// The component reaches waveOut through this table; only GetWaveOutDeviceName calls the API
// directly.
void TZelWaveOut::InitDriver() {
  FDriver = TZelWaveOutDriver{&waveOutGetNumDevs, &waveOutGetDevCapsA, &waveOutGetErrorTextA, &waveOutOpen,
                              &waveOutClose,      &waveOutPrepareHeader, &waveOutUnprepareHeader, &waveOutWrite,
                              &waveOutPause,      &waveOutRestart,     &waveOutReset,         &waveOutGetPosition};
}

void TZelWaveOut::BeforeDestruction() {
  Destroying();
  // No refill from here on; a buffer in work finishes (its thread needs nothing of the
  // main thread but handed-over calls), then the stop and close complete here, before
  // the window, the ring and the pool go.
  FStopping = true;
  Close();
  // Up to 500 rounds of about 10 ms, so roughly 5 seconds, for the handler in work to leave.
  for (int i = 0; i < 500 && (FState & dsOpened); ++i) {
    bool idle;
    {
      TLockGuard lock(FLock);
      idle = FBusy == 0;
      if (idle) {
        FStopPending = false;
        // With this set, the end of a played-buffer handling does not post another stop to a
        // window that is about to go.
        FStopPosted = true;
      }
    }
    if (idle) {
      // Close returns at once while FClosing is set without FClosePending, and FinishStop calls
      // Close itself when FClosePending is set. Clearing both makes the stop and then the close
      // run in this order.
      FClosePending = false;
      FClosing = false;
      FinishStop();
      Close();
      break;
    }
    if (GetCurrentThreadId() == MainThreadID()) CheckSynchronize(10);
    else Sleep(10);
  }
  inherited::BeforeDestruction();
}

TZelWaveOut::~TZelWaveOut() {
  if (FWindow) DeallocateHWnd(FWindow);
  // The blocks go back to the allocator, so this precedes its release.
  FreeHeaders();
  FreeAndNil(FAllocator);
}

// ---- Errors -------------------------------------------------------------------------
void TZelWaveOut::Error(const std::string& Text) {
  if (OnError) OnError(this);
  throw EZelWaveOutError(Text);
}

std::string TZelWaveOut::DriverText(MMRESULT Result) {
  // The driver is told 255 bytes, so the last byte stays the zero set here. If the driver has no
  // text, a resource string stands in.
  char text[256] = {};
  if (!FDriver.GetErrorText || FDriver.GetErrorText(Result, text, 255) != MMSYSERR_NOERROR) return LoadResStr(86);
  return text;
}

void TZelWaveOut::Check(MMRESULT Result, const char* Call) {
  if (Result != MMSYSERR_NOERROR) Error(std::string(Call) + ":" + Lf + DriverText(Result));
}

// The setters call this before they change anything, so a refused change leaves the old value in
// place.
void TZelWaveOut::CheckClosed() {
  if (FState & dsOpened) Error(LoadResStr(60));
}

// The flag is true just when the driver reports by window messages; a wait for FState can then end
// only if WndProc gets to run.
void TZelWaveOut::Delay10() { ::Delay(10, !DriverCallbacks()); }

// ---- Properties ---------------------------------------------------------------------
void TZelWaveOut::SetWaveFormat(const WAVEFORMATEX* Format) {
  // The open device was opened for the old format, so it is closed before the format changes.
  Close();
  inherited::SetWaveFormat(Format);
}

void TZelWaveOut::SetBufferSize(int32_t Value) {
  if (Value == FBufferSize) return;
  CheckClosed();
  // Pool blocks were sized as header plus the old buffer size, see AllocHeader. Sizes below 32 are
  // raised: a Value of 10 becomes 32.
  FAllocator->FreeAll();
  inherited::SetBufferSize(std::max(Value, 32));
}

void TZelWaveOut::SetNumBuffers(int32_t Value) {
  // Values of 1 or less are ignored without an error: the ring needs one buffer to play while
  // another is refilled. Large values are capped below.
  if (Value <= 1 || Value == FNumBuffers) return;
  CheckClosed();
  FNumBuffers = std::min(Value, ZelWaveOutMaxBuffers);
}

void TZelWaveOut::SetDeviceID(TZelDeviceId Value) {
  CheckClosed();
  FProductName = LoadResStr(161);
  FDriverVersion = 0;
  // -1 is the wave mapper. With two devices, -1, 0 and 1 are accepted and 2 ends as InvalidId. An
  // id in range is kept even if its capabilities can't be read; only the name and version then
  // stay at their defaults.
  if (Value >= -1 && Value < FDeviceCount &&
      FDriver.GetDevCaps(UINT_PTR(UINT(Value)), &FCaps, sizeof FCaps) == MMSYSERR_NOERROR) {
    FProductName = FCaps.szPname;
    FDriverVersion = FCaps.vDriverVersion;
  }
  FDeviceID = (Value >= -1 && Value < FDeviceCount) ? Value : InvalidId;
}

void TZelWaveOut::SetCallBackMode(TZelCBMode Value) {
  CheckClosed();
  if (Value == FCallBackMode) return;
  if (Value == cmCallback && !IsWin95()) {
    Application->MessageBox(
        "\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95",
        "TZelWaveOut", MB_OK);
    return;
  }
  FCallBackMode = Value;
}

void TZelWaveOut::SetLooping(bool Value) {
  FLooping = Value;
  FLoopsLeft = FLoopCount;
}

// Restarts the countdown too: with one loop left of three, setting 3 again gives three more.
void TZelWaveOut::SetLoopCount(uint16_t Value) {
  FLoopCount = Value;
  FLoopsLeft = FLoopCount;
}

void TZelWaveOut::SetPriority(TThreadPriority Value) {
  FPriority = Value;
  // Without a running thread the value just waits in FPriority, which Execute applies when a
  // thread starts.
  if (FThread) SetThreadExPriority(FThread->GetHandle(), Value);
}

bool TZelWaveOut::QueryFormat(TZelDeviceId DeviceID, const WAVEFORMATEX* Format) {
  // WAVE_FORMAT_QUERY only asks whether the format would be accepted; no device is opened, so no
  // handle is passed.
  return DeviceID >= -1 && DeviceID < FDeviceCount && Format &&
         FDriver.Open(nullptr, UINT(DeviceID), Format, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
}

// ---- Open and close -----------------------------------------------------------------
void TZelWaveOut::Open() {
  // These three checks stand before the try block, so failing them leaves the state and the handle
  // untouched.
  if (FDeviceCount == 0) Error(LoadResStr(161));
  if (FDeviceID == InvalidId) Error(LoadResStr(61));
  if (!FWaveFormat) Error("WaveOutOpen:" + Lf + LoadResStr(89));
  if (FState & dsOpened) Close();
  // The Close above may only have been put off because a played buffer is being handled. The
  // device is then not closed, and Open returns without an error.
  if (FClosing || !(FState & dsClosed)) return;
  try {
    FResetting = false;
    FStopping = false;
    {
      TLockGuard lock(FLock);
      FStopPosted = false;
      FStopPending = false;
      FBusy = 0;
      FInDevice = 0;
    }
    if (!QueryFormat(FDeviceID, FWaveFormat)) Error("WaveOutOpen:" + Lf + LoadResStr(70));
    // Created once and kept across openings until the destructor.
    if (!FWindow) FWindow = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    FHandle = nullptr;
    FClosePending = false;
    TZelCustomSoundComponent::Opened();
    // Started before the device opens, so the notices have a receiver from the first one on.
    if (FCallBackMode == cmThread) StartThread();
    const bool callbacks = DriverCallbacks();
    DWORD flags = callbacks ? CALLBACK_FUNCTION : CALLBACK_WINDOW;
    // Applies only to a real device id, not to the mapper's -1.
    if (FMapped && FDeviceID >= 0) flags |= WAVE_MAPPED;
    HWAVEOUT handle = nullptr;
    const MMRESULT r = FDriver.Open(&handle, UINT(FDeviceID), FWaveFormat,
                                   callbacks ? DWORD_PTR(&WaveOutCallback) : DWORD_PTR(FWindow),
                                   callbacks ? DWORD_PTR(this) : 0, flags);
    if (r != MMSYSERR_NOERROR) Error("WaveOutOpen:" + Lf + DriverText(r));
    // Must precede the wait: WndProc takes only messages whose handle equals FHandle, so
    // MM_WOM_OPEN would otherwise be passed over.
    FHandle = handle;
    // FState is changed by WaveOutCallback or WndProc; the wait for it lasts about 5 seconds at
    // most.
    for (int i = 0; i < 500 && FState != dsOpened; ++i) Delay10();
    if (FState != dsOpened) Error("WaveOutOpen:" + Lf + LoadResStr(162));
    if (OnOpen) OnOpen(this);
  } catch (...) {
    if (OnError) OnError(this);
    // Close returns at its first test unless the state says opened. Forcing it lets Close release
    // whatever was already acquired, such as the thread or the handle.
    FState = dsOpened;
    Close();
    FState = dsClosed;
    throw;
  }
}

void TZelWaveOut::Close() {
  // A nested call is turned away by FClosing, except when the close was put off and is now being
  // resumed.
  if (!(FState & dsOpened) || (FClosing && !FClosePending)) return;
  FClosing = true;
  try {
    if (FState & (dsStarted | dsPaused)) Stop();
    {
      TLockGuard lock(FLock);
      if (FStopPending) {
        // A handler is still at work. FClosing stays set; the handler posts a stop when it leaves,
        // and FinishStop calls Close again because of this flag.
        FClosePending = true;
        return;
      }
    }
    FClosePending = false;
    bool closed = true;
    if (FHandle) {
      const MMRESULT r = FDriver.Close(FHandle);
      if (r != MMSYSERR_NOERROR) {
        // The handle stays with the device: nothing is released that it still uses.
        FClosing = false;
        Error("WaveOutClose:" + Lf + DriverText(r));
      }
      // Waits for the driver's close notice. If none comes, the code below still ends the thread
      // and settles the state, and the error is raised last.
      for (int i = 0; i < 500 && FState != dsClosed; ++i) Delay10();
      closed = FState == dsClosed;
    }
    FState = dsClosed;
    FWrapCount = FWrapSize = 0;
    TZelCustomSoundComponent::Closed();
    StopThread();
    DeviceClosed();
    if (!closed) Error("WaveOutClose:" + Lf + LoadResStr(163));
  } catch (...) {
    // Nothing is rethrown. Close also runs inside the catch blocks of other methods, whose own
    // throw has to report the first failure. Clearing the flag lets a later Close try again.
    FClosing = false;
  }
}

void TZelWaveOut::DeviceClosed() {
  FHandle = nullptr;
  // Cleared before OnClose, so a handler that calls Open is not turned away.
  FClosing = false;
  if (OnClose && !GetComponentState().Contains(csDestroying)) OnClose(this);
}

// ---- The ring -----------------------------------------------------------------------
PWaveHdr TZelWaveOut::AllocHeader() {
  // One block holds the header and, right behind it, the samples: with a buffer size of 4096 it
  // takes sizeof(TZelBufferHeader) + 4096 bytes, and lpData points to h + 1. Freeing the header
  // therefore frees the data.
  const int32_t size = GetBufferSize();
  void* block = FAllocator->AllocBuffer(GMEM_FIXED | GMEM_ZEROINIT, int32_t(sizeof(TZelBufferHeader)) + size);
  if (!block) Error(LoadResStr(64));
  auto* h = static_cast<PWaveHdr>(block);
  *h = TZelBufferHeader{};
  h->lpData = reinterpret_cast<LPSTR>(h + 1);
  h->dwBufferLength = DWORD(size);
  return h;
}

void TZelWaveOut::BufferLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) {
  // The length is the capacity on the way in and the filled size on the way out: with room for
  // 4096 bytes and 1000 recorded, it ends as 1000 and only those are played. The next refill sets
  // it back to full.
  lpWaveHdr->dwBufferLength = DWORD(GetBufferSize());
  lpWaveHdr->dwBytesRecorded = 0;
  lpWaveHdr->LoopEnabled = FLooping ? -1 : 0;
  if (FLooping) {
    lpWaveHdr->LoopCount = FLoopCount;
    lpWaveHdr->LoopsLeft = FLoopsLeft;
    lpWaveHdr->LoopedMark = 0;
  }
  inherited::BufferLoad(lpWaveHdr, MoreBuffers);
  lpWaveHdr->dwBufferLength = lpWaveHdr->dwBytesRecorded;
  // Carries the countdown over to the next buffer, which starts from what this one left.
  if (FLooping) FLoopsLeft = lpWaveHdr->LoopsLeft;
}

int32_t TZelWaveOut::FillBuffer(PWaveHdr Header) {
  // An input that does not ask for more ends the data. An empty buffer ends it as well, whatever
  // the input said.
  FMore = false;
  BufferLoad(Header, FMore);
  if (Header->dwBytesRecorded == 0) FMore = false;
  return int32_t(Header->dwBytesRecorded);
}

void TZelWaveOut::WriteBuffer(PWaveHdr Header) {
  if (OnBufferFilled) OnBufferFilled(this, Header);
  // The OnBufferFilled handler may have stopped the device, so the flag is tested after it.
  if (FStopping) return;
  // A DONE flag left from the last round would make the waits in BufferDone and UnprepareHeaders
  // take this buffer for finished.
  Header->dwFlags = (Header->dwFlags | WHDR_PREPARED) & ~DWORD(WHDR_DONE);
  // Keeps the byte count across the driver call; it is restored after the write and again in
  // PassBufferOn.
  Header->SavedLength = Header->dwBytesRecorded;
  {
    TLockGuard lock(FLock);
    // Counted before the write, because DriverDone may count the buffer down on another thread
    // before Write returns. A failed write brings no notice, so it is taken back below.
    ++FInDevice;
  }
  const MMRESULT r = FDriver.Write(FHandle, Header, sizeof(WAVEHDR));
  Header->dwBytesRecorded = Header->SavedLength;
  if (r != MMSYSERR_NOERROR) {
    {
      TLockGuard lock(FLock);
      --FInDevice;
    }
    Check(r, "WaveOutWrite");
  }
}

// Fills and queues ring slots while the input has more; the slots written.
int32_t TZelWaveOut::FillRing() {
  // Stops at the first buffer that ends the data. With eight slots and input for three, it returns
  // 3, and the ring then turns over three slots only.
  FMore = true;
  int32_t written = 0;
  for (int32_t i = 0; i < FNumBuffers && FMore; ++i) {
    // Slots are allocated and prepared on first use; a refill after Reset finds them ready and
    // reuses them.
    if (i >= FAllocated) {
      FHeaders[size_t(i)] = AllocHeader();
      ++FAllocated;
      Check(FDriver.PrepareHeader(FHandle, FHeaders[size_t(i)], sizeof(WAVEHDR)), "WaveOutPrepareHeader");
    }
    PWaveHdr h = FHeaders[size_t(i)];
    if (FillBuffer(h) < 1) break;
    WriteBuffer(h);
    ++written;
  }
  return written;
}

void TZelWaveOut::UnprepareHeaders() {
  // Every slot taken from the pool, also one the input left empty.
  for (int32_t i = 0; i < FAllocated; ++i) {
    PWaveHdr h = FHeaders[size_t(i)];
    if (!h || !(h->dwFlags & WHDR_PREPARED)) continue;
    // Only a header the driver still holds can come back; one never queued would not.
    for (int spin = 0; spin < 65000 && (h->dwFlags & WHDR_INQUEUE) && !(h->dwFlags & WHDR_DONE); ++spin) Sleep(0);
    h->dwFlags |= WHDR_DONE;
    // Back to the length the header had when it was prepared; BufferLoad may have shortened it.
    h->dwBufferLength = DWORD(GetBufferSize());
    FDriver.UnprepareHeader(FHandle, h, sizeof(WAVEHDR));
  }
}

void TZelWaveOut::FreeHeaders() {
  for (PWaveHdr& h : FHeaders) {
    void* block = h;
    if (block && FAllocator) FAllocator->FreeBuffer(block);
    // Emptied slots make a second call harmless: both FinishStop and the destructor come here.
    h = nullptr;
  }
  FAllocated = 0;
}

// ---- Start, pause, restart, reset, stop ---------------------------------------------
void TZelWaveOut::Start() {
  if (FState & dsClosed) Open();
  // Open can return without opening, see there; Start then returns quietly too.
  if (!(FState & dsOpened) || (FState & dsStarted)) return;
  try {
    {
      TLockGuard lock(FLock);
      FBusy = 0;
      FInDevice = 0;
      FPosted = 0;
      FStopPending = false;
      FStopPosted = false;
    }
    FWrapCount = FWrapSize = 0;
    FLastDevicePos = 0;
    FPauseOffset = FLoopStart = 0;
    FRingIndex = 0;
    FLoopsLeft = FLoopCount;
    FResetting = false;
    FStopping = false;
    THourGlass hourGlass;
    // Counts the whole ring: 8 buffers of 16384 bytes make 131072 and show the hourglass, 8 of
    // 8192 make 65536 and don't. The 64-bit product can't overflow.
    if (FShowHourGlass && int64_t(GetBufferSize()) * FNumBuffers > 100000) hourGlass.Show();
    // The device must not start while the ring fills.
    Check(FDriver.Pause(FHandle), "WaveOutPause");
    TZelCustomSoundComponent::Started();
    FHeaders.assign(size_t(FNumBuffers), nullptr);
    FAllocated = 0;
    FQueuedCount = FillRing();
    // Follows the fill, because BufferDone works only in the started state and needs FQueuedCount
    // to step through the ring.
    FState = FState | dsStarted;
    hourGlass.Hide();
    if (FQueuedCount == 0) {
      TZelCustomSoundComponent::Stopped();
      // The started flag is already set, so the Close in the catch block goes through Stop, which
      // unprepares and frees the slots.
      Error("WaveOutStart:" + Lf + LoadResStr(80));
    }
    // Pause may have been called on an open device before Start. The ring is then full but silent
    // until Restart.
    if (!(FState & dsPaused)) Check(FDriver.Restart(FHandle), "WaveOutRestart");
    if (OnStart) OnStart(this);
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    FState = dsClosed;
    throw;
  }
}

void TZelWaveOut::Pause() {
  if (FState & dsClosed) Open();
  if (!(FState & dsOpened) || (FState & dsPaused)) return;
  try {
    if (FState & dsStarted) {
      // The driver is called outside the lock: its thread may be waiting for it.
      Check(FDriver.Pause(FHandle), "WaveOutPause");
      FState = FState | dsPaused;
      if (GetUpstreamDevice()) {
        // Read before the driver reset, which puts the device's position back to zero. With 44100
        // samples played, FPauseOffset grows by 44100 and GetPosition goes on from there.
        const int64_t played = GetDeviceSamples();
        {
          TLockGuard lock(FLock);
          FPauseOffset += played;
          // Makes DriverDone merely count the buffers that the driver reset returns, instead of
          // sending them on to be refilled.
          FResetting = true;
        }
        FDriver.Reset(FHandle);
        TLockGuard lock(FLock);
        FRingIndex = 0;
        FInDevice = 0;
      }
    }
    FState = FState | dsPaused;
    TZelCustomSoundComponent::Paused();
    if (OnPause) OnPause(this);
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

void TZelWaveOut::Restart() {
  if (!(FState & dsStarted) || !(FState & dsPaused)) return;
  try {
    // Pause can leave this set, and BufferDone drops its buffers while it is.
    FResetting = false;
    TZelCustomSoundComponent::Restarted();
    Check(FDriver.Restart(FHandle), "WaveOutRestart");
    FState = FState & ~dsPaused;
    if (OnRestart) OnRestart(this);
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

void TZelWaveOut::FlushDelivery() {
  MSG msg;
  // On the delivery thread the queue is emptied directly. Setting Flush and waiting would mean
  // waiting for itself until the loop ran out.
  const bool onThread = FThread && GetCurrentThreadId() == FThread->GetThreadID();
  if ((FCallBackMode == cmWindow && FWindow) || onThread) {
    while (PeekMessageA(&msg, onThread ? nullptr : FWindow, MM_WOM_DONE, MM_WOM_DONE, PM_REMOVE)) {
    }
  } else if (FCallBackMode == cmThread && FLink) {
    SetEvent(FLink->Flush);
    for (int i = 0; i < 500 && WaitForSingleObject(FLink->Flush, 0) == WAIT_OBJECT_0; ++i) Sleep(1);
  }
  TLockGuard lock(FLock);
  // The dropped messages never reach BufferDone, which would have counted them down. A remainder
  // here would keep the end of the data from being recognised.
  FPosted = 0;
}

// A played buffer in work on another thread finishes before a reset goes on: its refill
// would reach the device after the flush, be counted as in the device for ever and play
// out of order. A reset asked from inside that handling does not wait for itself.
void TZelWaveOut::WaitWhileBusy() {
  for (int i = 0; i < 500; ++i) {
    {
      TLockGuard lock(FLock);
      if (FBusy == 0 || FBusyThread == GetCurrentThreadId()) return;
    }
    // The busy handler may be waiting for a call handed to the main thread; a plain Sleep here
    // would hold up both until the loop ran out.
    if (GetCurrentThreadId() == MainThreadID()) CheckSynchronize(10);
    else Sleep(10);
  }
}

void TZelWaveOut::Reset() {
  if (!(FState & (dsStarted | dsPaused)) || FResetting) return;
  try {
    {
      TLockGuard lock(FLock);
      FResetting = true;
      // Tells a BufferDone further up this call stack that the ring has been refilled, so it skips
      // its own refill.
      ++FResets;
    }
    WaitWhileBusy();
    Check(FDriver.Pause(FHandle), "WaveOutPause");
    FlushDelivery();
    Check(FDriver.Reset(FHandle), "WaveOutReset");
    // DriverDone clears the flag when the last buffer is back, which is given about a second. If
    // no buffer was in the device, no notice comes, and the next line clears it.
    for (int i = 0; i < 100 && FResetting; ++i) Delay10();
    FResetting = false;
    Check(FDriver.Restart(FHandle), "WaveOutRestart");
    Check(FDriver.Pause(FHandle), "WaveOutPause");
    {
      TLockGuard lock(FLock);
      FInDevice = 0;
    }
    // The values below feed GetPosition, so the position starts again from zero along with the
    // ring.
    FRingIndex = 0;
    FPauseOffset = 0;
    FLastDevicePos = 0;
    FWrapCount = FWrapSize = 0;
    FLoopStart = 0;
    TZelCustomSoundComponent::Flushed();
    FQueuedCount = FillRing();
    if (FQueuedCount > 0 && !(FState & dsPaused)) Check(FDriver.Restart(FHandle), "WaveOutRestart");
    if (FQueuedCount == 0) Stop();
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

void TZelWaveOut::Stop() {
  if (!(FState & (dsStarted | dsPaused))) return;
  try {
    {
      TLockGuard lock(FLock);
      // Both flags precede the driver reset: the buffers it returns are then only counted, neither
      // delivered nor refilled.
      FStopping = true;
      FResetting = true;
    }
    FWrapCount = FWrapSize = 0;
    const MMRESULT r = FDriver.Reset(FHandle);
    if (int(r) > 0) Error("WaveOutReset:" + Lf + DriverText(r));
    FinishStop();
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

// The stop's end, unless a played buffer is being handled: then its handling posts the
// stop again (the busy count and this decision share one lock, so no stop is lost).
void TZelWaveOut::FinishStop() {
  {
    TLockGuard lock(FLock);
    // A stop completed meanwhile (by a nested one, from the messages a wait handled).
    if (!(FState & (dsStarted | dsPaused))) return;
    if (FBusy > 0) {
      FStopPending = true;
      return;
    }
    // Changed under the lock that BufferDone takes first, so a notice handled from now on is
    // dropped there.
    FState = FState & ~(dsStarted | dsPaused);
  }
  // The headers are freed below, so the driver gets about 5 seconds to return them all.
  for (int i = 0; i < 500; ++i) {
    {
      TLockGuard lock(FLock);
      if (FInDevice <= 0) break;
    }
    Delay10();
  }
  // Played buffers still waiting for their handling belong to this run: a later start
  // must not take them for its own.
  FlushDelivery();
  TZelCustomSoundComponent::Stopped();
  UnprepareHeaders();
  FreeHeaders();
  {
    TLockGuard lock(FLock);
    FQueuedCount = 0;
    FInDevice = 0;
    FStopPending = false;
  }
  FRingIndex = 0;
  if (OnStop && !GetComponentState().Contains(csDestroying)) OnStop(this);
  // Resumes a close that was put off while a played buffer was being handled.
  if (FClosePending) Close();
}

// ---- Played buffers -----------------------------------------------------------------
void TZelWaveOut::PassBufferOn(PWaveHdr Header) {
  // With three queued slots the index runs 0, 1, 2, 0. Slots play in the order they were written,
  // so the new index is the buffer that follows this one.
  FRingIndex = FQueuedCount > 0 ? (FRingIndex + 1) % FQueuedCount : 0;
  Header->dwBytesRecorded = Header->SavedLength;
  PWaveHdr next = FHeaders[size_t(FRingIndex)];
  next->dwBytesRecorded = next->SavedLength;
  Header->NextHeader = next;
  TZelCustomSoundComponent::BufferReady(Header);
}

uint32_t TZelWaveOut::GetDeviceSamples() {
  if (!(FState & dsOpened) || !FHandle) return 0;
  MMTIME t{};
  t.wType = TIME_SAMPLES;
  // A driver may answer in another unit than the one asked for, which wType shows. The position is
  // then asked in bytes and converted: at 4 bytes per sample, 176400 bytes are 44100 samples.
  if (FDriver.GetPosition(FHandle, &t, sizeof t) == MMSYSERR_NOERROR && t.wType == TIME_SAMPLES) return t.u.sample;
  t.wType = TIME_BYTES;
  Check(FDriver.GetPosition(FHandle, &t, sizeof t), "WaveOutGetPosition");
  return uint32_t(WaveBytesToSamples(FWaveFormat, int32_t(t.u.cb)));
}

void TZelWaveOut::BufferDone(PWaveHdr Header) {
  int32_t resets;
  {
    TLockGuard lock(FLock);
    // Counted down even if the buffer is dropped by the next test: the count is of messages still
    // waiting.
    if (FPosted > 0) --FPosted;
    if (!(FState & dsStarted) || FResetting || FStopping) return;
    ++FBusy;
    FBusyThread = GetCurrentThreadId();
    resets = FResets;
  }
  // Runs on every way out, also by exception, and decides whether playing is over. With the last
  // two buffers posted, the first handler leaves FPosted at 1 and nothing happens; the second
  // finds 0 and an empty device and posts the stop. FStopPosted limits this to one stop per run.
  struct TBusy {
    TZelWaveOut* Self;
    ~TBusy() {
      bool stop = false;
      {
        TLockGuard lock(Self->FLock);
        // A device emptied by a reset under way is not at the end of its data.
        const bool drained = Self->FInDevice == 0 && Self->FPosted == 0 && !Self->FResetting;
        if (--Self->FBusy == 0) Self->FBusyThread = 0;
        if (Self->FBusy == 0 && (Self->FStopPending || drained) && !Self->FStopPosted) {
          Self->FStopPosted = true;
          Self->FStopping = true;
          stop = true;
        }
      }
      // Outside the lock: the driver's thread may be waiting for it.
      if (stop) {
        Self->FDriver.Pause(Self->FHandle);
        PostMessageA(Self->FWindow, ZM_WAVEOUT_STOP, WPARAM(HWAVEOUT(Self->FHandle)), 0);
      }
    }
  } busy{this};
  try {
    PWaveHdr h = FHeaders[size_t(FRingIndex)];
    // A message from before a restart of the ring is not this slot's: nothing to do.
    if (h != Header) return;
    PassBufferOn(h);
    const uint32_t p = GetDeviceSamples();
    // Only a drop of more than 65534 samples counts as a wrapped device counter; smaller steps
    // back are ignored. If the last position was 0x07FFF000, the wrap size becomes 0x07FFFFFF, and
    // a new position of 100 is reported as 134217827.
    if (p < FLastDevicePos && FLastDevicePos - p > 0xFFFE) {
      FWrapSize = FLastDevicePos | 0xFFFFF;
      ++FWrapCount;
    }
    FLastDevicePos = p;
    bool stopPending, reset;
    {
      TLockGuard lock(FLock);
      stopPending = FStopPending;
      reset = FResets != resets;
    }
    // The buffer that holds the rewind has been heard, also when the ring took in every
    // loop at once and nothing is refilled.
    if (!stopPending && h->LoopedMark && FLooping) {
      {
        TLockGuard lock(FLock);
        // GetPosition subtracts this, so it counts from the rewind: with the loop starting at
        // 88200, a device position of 90000 gives 1800.
        FLoopStart = int64_t(FWrapCount) * FWrapSize + p;
        h->LoopedMark = 0;
      }
      TZelCustomSoundComponent::Looped();
      if (OnLooping) OnLooping(this);
    }
    // A reset asked from inside this handling has refilled the whole ring already.
    if (!FMore || stopPending || reset) return;
    // The driver owns the data until it sets WHDR_DONE, so it must not be overwritten earlier.
    for (int i = 0; i < 65000 && !(h->dwFlags & WHDR_DONE); ++i) Sleep(2);
    const int32_t filled = FillBuffer(h);
    {
      // Read again, because a stop may have been asked for during the fill. An empty buffer is
      // then no error, and a full one is not written.
      TLockGuard lock(FLock);
      stopPending = FStopPending;
    }
    if (filled <= 0 && !stopPending) Error(LoadResStr(81));
    if (!stopPending && filled > 0) WriteBuffer(h);
  } catch (...) {
    if (OnError) OnError(this);
    throw;
  }
}

// The driver's notification, on its thread.
void TZelWaveOut::DriverDone(PWaveHdr Header) {
  {
    TLockGuard lock(FLock);
    --FInDevice;
    if (FResetting) {
      // The last buffer coming back ends the reset; the loop in Reset waits for this.
      if (FInDevice <= 0) FResetting = false;
      return;
    }
    if (FStopping) return;
    // Counted until it is handled: the driver hands buffers back long before they are
    // heard, and the stop at the end of the data waits for the last one's handling.
    ++FPosted;
  }
  bool posted = true;
  switch (FCallBackMode) {
    case cmWindow: posted = PostMessageA(FWindow, MM_WOM_DONE, WPARAM(HWAVEOUT(FHandle)), LPARAM(Header)); break;
    case cmThread:
      posted = FThread &&
               PostThreadMessageA(FThread->GetThreadID(), MM_WOM_DONE, WPARAM(HWAVEOUT(FHandle)), LPARAM(Header));
      break;
    case cmCallback:
      // No driver call may be made from here: the close goes to the hidden window.
      if (!GuardedCall([&] { BufferDone(Header); }, this))
        PostMessageA(FWindow, ZM_WAVEOUT_CLOSE, WPARAM(HWAVEOUT(FHandle)), 0);
      break;
  }
  // A notice that could not be queued will not reach BufferDone, so its count is taken back;
  // otherwise the data would never seem finished.
  if (!posted) {
    TLockGuard lock(FLock);
    --FPosted;
  }
}

void CALLBACK TZelWaveOut::WaveOutCallback(HWAVEOUT, UINT Msg, DWORD_PTR Instance, DWORD_PTR Param1, DWORD_PTR) {
  // The pointer is the one Open passed along. The states set below are what the waits in Open and
  // Close look for.
  auto* self = reinterpret_cast<TZelWaveOut*>(Instance);
  if (!self) return;
  switch (Msg) {
    case WOM_OPEN: self->FState = dsOpened; break;
    case WOM_CLOSE: self->FState = dsClosed; break;
    case WOM_DONE: self->DriverDone(reinterpret_cast<PWaveHdr>(Param1)); break;
  }
}

void TZelWaveOut::WndProc(TMessage& Message) {
  // A message posted for another handle, or arriving with no device open, gets default handling,
  // so a late stop or close does not hit a later opening with a different handle.
  const bool mine = FHandle && HWAVEOUT(Message.WParam) == FHandle;
  if (!mine) {
    Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  try {
    switch (Message.Msg) {
      // Window callbacks (Windows NT 3): the window does the driver callback's counting.
      case MM_WOM_OPEN: FState = dsOpened; break;
      case MM_WOM_CLOSE: FState = dsClosed; break;
      case MM_WOM_DONE:
        // DriverDone has already counted this buffer before posting it; calling it again would
        // lower FInDevice twice.
        if (DriverCallbacks()) BufferDone(reinterpret_cast<PWaveHdr>(Message.LParam));
        else DriverDone(reinterpret_cast<PWaveHdr>(Message.LParam));
        break;
      case ZM_WAVEOUT_STOP: Stop(); break;
      case ZM_WAVEOUT_CLOSE: Close(); break;
      default: Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
    }
  } catch (...) {
    Close();
    throw;  // the hidden window reports it
  }
}

// ---- Position -----------------------------------------------------------------------
int64_t TZelWaveOut::GetPosition() {
  if (!(FState & dsOpened) || !FWaveFormat || FClosePending) return 0;
  // The driver is asked outside the lock: its thread may be waiting for the lock in a
  // played-buffer notification, and it answers the question itself.
  const int64_t samples = GetDeviceSamples();
  int64_t v;
  {
    TLockGuard lock(FLock);
    // For example, 1000 samples from the device, 44100 from before a pause, no wrap and a loop
    // start of 20000 give 25100.
    v = samples + FPauseOffset + int64_t(FWrapCount) * FWrapSize - FLoopStart;
  }
  switch (FTimeFormat) {
    case tfMillisecond: return WaveSamplesToMs64(FWaveFormat, v);
    case tfByte: return WaveSamplesToBytes64(FWaveFormat, v);
    default: return v;
  }
}

// ---- Delivery thread ----------------------------------------------------------------
void TZelWaveOut::StartThread() {
  // Held until the thread reports ready, so Execute must not take this lock before it sets Ready.
  TLockGuard lock(FLock);
  auto link = std::make_shared<TZelWaveOutThreadLink>();
  const std::string failure = "WaveOut:" + Lf + LoadResStr(88);
  if (!link->Ready || !link->Quit || !link->Flush) Error(failure);
  TZelWaveOutThread* thread = nullptr;
  try {
    thread = NewObject<TZelWaveOutThread>(this, link);
  } catch (const Exception&) {
    Error(failure);
  }
  // The thread object frees itself when Execute ends. The shared link, not the object, is
  // therefore what StopThread waits on.
  thread->SetFreeOnTerminate(true);
  FLink = link;
  FThread = thread;
  thread->Resume();
  if (WaitForSingleObject(link->Ready, 5000) != WAIT_OBJECT_0) {
    StopThread();
    Error(failure);
  }
}

void TZelWaveOut::StopThread() {
  if (!FLink) return;
  // Taking the link out makes a second call return at the first test, while the local reference
  // keeps the events open for the wait.
  std::shared_ptr<TZelWaveOutThreadLink> link = std::move(FLink);
  const bool onThread = FThread && GetCurrentThreadId() == FThread->GetThreadID();
  // Cleared before Quit is set, since the thread may free itself at any moment after that.
  FThread = nullptr;
  SetEvent(link->Quit);
  // The delivery thread can come here itself, by closing the device from a handler; it must not
  // wait for its own end.
  if (!onThread) WaitForSingleObject(link->Ready, 5000);
}

std::string GetWaveOutDeviceName(TZelDeviceId DeviceID) {
  const int count = int(waveOutGetNumDevs());
  WAVEOUTCAPSA caps{};
  // An id out of range or a failed query gives an empty name; -1 asks for the mapper's name.
  if (DeviceID < -1 || DeviceID >= count ||
      waveOutGetDevCapsA(UINT_PTR(UINT(DeviceID)), &caps, sizeof caps) != MMSYSERR_NOERROR)
    return "";
  return caps.szPname;
}

void RegisterZelWavOut() { RegisterClass<TZelWaveOut>(); }
