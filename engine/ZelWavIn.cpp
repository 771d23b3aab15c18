/*
 * Records sound through a table of wave-input driver functions and keeps a fixed set of buffers
 * circulating. Open starts the optional worker, opens the driver and prepares the headers; Start
 * queues them. A filled buffer travels from the driver's notice, directly or by a posted message,
 * to ProcessBuffer, which pushes it down the chain through BufferReady and queues it again. Stop
 * takes the buffers back and Close releases them. When a buffer is still being handled, the stop
 * or close is put off and completed by a message to the hidden window; counts and flags under
 * FLock decide this.
 */
#include "ZelWavIn.h"

#include <algorithm>

#include "classlib/Application.h"
#include "classlib/CallbackGuard.h"
#include "classlib/MessageWindow.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"

// What the worker thread shares with its device: the hand-shake events close with the
// last holder, so a thread that is late to leave never waits on a closed handle.
struct TZelDeviceThreadLink {
  // Both events are auto-reset. Ready serves twice: StartThread's wait uses up the signal from the
  // start of Execute, so the second one, from its end, can tell StopThread that the loop is over.
  HANDLE Ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE Quit = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ~TZelDeviceThreadLink() {
    if (Ready) CloseHandle(Ready);
    if (Quit) CloseHandle(Quit);
  }
};

// Takes the driver's filled buffers from its message queue and hands them to the device.
class TZelWaveInThread : public TZelDSPThread {
  DECLARE_CLASS(TZelWaveInThread, TZelDSPThread)

  TZelWaveInThread(TZelCustomWaveIn* Device, std::shared_ptr<TZelDeviceThreadLink> Link)
      : TZelDSPThread(Device), FDevice(Device), FLink(std::move(Link)) {}

 protected:
  void Execute() override {
    SetThreadExPriority(GetHandle(), FDevice->FPriority);
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue exists from here
    // PostThreadMessageA fails for a thread without a message queue, so StartThread may return
    // only after this signal.
    SetEvent(FLink->Ready);
    for (;;) {
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == MM_WIM_DATA) {
          // A message can outlast the opening it was posted for, so the handle has to match before
          // the header's address is used.
          if (HWAVEIN(msg.wParam) == FDevice->FHandle) {
            auto* header = reinterpret_cast<PWaveHdr>(msg.lParam);
            // A failure closes the device on the main thread, which also ends this thread.
            if (!GuardedCall([&] { FDevice->ProcessBuffer(header); }, FDevice))
              PostMessageA(FDevice->FWindow, ZM_WAVEIN_CLOSE, WPARAM(HWAVEIN(FDevice->FHandle)), 0);
          }
        } else {
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
        continue;
      }
      // The queue is emptied before each wait, because MsgWaitForMultipleObjects does not wake for
      // messages that were already there when the queue was last looked at.
      if (MsgWaitForMultipleObjects(1, &FLink->Quit, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) break;
    }
    SetEvent(FLink->Ready);
  }

 private:
  TZelCustomWaveIn* FDevice;
  std::shared_ptr<TZelDeviceThreadLink> FLink;
};
IMPLEMENT_CLASS(TZelWaveInThread, TZelDSPThread)

namespace {

const char* const CallbacksRefused =
    "\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95";
const std::string Lf = "\n\r";

// Where this is false, the driver sends its notices straight to the hidden window, and waits must
// handle messages to see them.
bool DriverCallbacks() { return IsWin9xFamily() || IsWinNT4OrLater(); }

// The standard capability bit of a PCM format, or 0 for a format outside the bands.
DWORD CapabilityBit(const WAVEFORMATEX& f) {
  // The bands are ranges around the standard rates: 8000 Hz is judged by the 11025 Hz bits and
  // 48000 Hz by the 44100 Hz ones.
  int band;
  if (f.nSamplesPerSec >= 8000 && f.nSamplesPerSec <= 11025) band = 0;
  else if (f.nSamplesPerSec >= 11026 && f.nSamplesPerSec <= 22050) band = 1;
  else if (f.nSamplesPerSec >= 22051 && f.nSamplesPerSec <= 48000) band = 2;
  else return 0;
  if ((f.nChannels != 1 && f.nChannels != 2) || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)) return 0;
  // WAVE_FORMAT_1M08 .. 4S16: four bits per band, mono 8, stereo 8, mono 16, stereo 16.
  const int within = (f.nChannels == 2 ? 1 : 0) + (f.wBitsPerSample == 16 ? 2 : 0);
  // For 44100 Hz, 16-bit stereo, band is 2 and within is 3, giving bit 11, 0x800
  // (WAVE_FORMAT_4S16).
  return DWORD(1) << (band * 4 + within);
}

}  // namespace

// ---- Construction -------------------------------------------------------------------
IMPLEMENT_CLASS_PROPS(TZelCustomWaveIn, TZelCustomSoundComponent)

std::vector<TPropInfo> TZelCustomWaveIn::PublishedProps() {
  using C = TZelCustomWaveIn;
  return {
      PublishOutput<C>(),
      PublishBufferSize<C>(),
      published::Enum<C>("CallBackMode", &C::GetCallBackMode, &C::SetCallBackMode, ZelCBModeType),
      published::Int<C>("DeviceID", &C::GetDeviceID, &C::SetDeviceID, &ZelDeviceIdIdents()),
      published::Int<C>("NumBuffers", &C::GetNumBuffers, &C::SetNumBuffers),
      published::Str<C>("ProductName", &C::GetProductName, &C::SetProductName),
      published::Enum<C>("Mode", &C::GetMode, &C::SetMode, ZelModeType),
      published::Int<C>("Channels", &C::GetChannels, &C::SetChannels),
      published::Enum<C>("BitLength", &C::GetBitLength, &C::SetBitLength, ZelBitsType),
      published::Int<C>("SampleRate", &C::GetSampleRate, &C::SetSampleRate),
      published::Enum<C>("TimeFormat", &C::GetTimeFormat, &C::SetTimeFormat, ZelTimeFormatsType),
      published::Int<C>("MaxRecordTime", &C::GetMaxRecordTime, &C::SetMaxRecordTime),
      published::Enum<C>("Priority", &C::GetPriority, &C::SetPriority, ThreadPriorityType),
      PublishOnBufferReady(),
      published::Event<C>("OnError", &C::OnError),
      published::Event<C>("OnOpen", &C::OnOpen),
      published::Event<C>("OnStart", &C::OnStart),
      published::Event<C>("OnPause", &C::OnPause),
      published::Event<C>("OnRestart", &C::OnRestart),
      published::Event<C>("OnStop", &C::OnStop),
      published::Event<C>("OnClose", &C::OnClose),
  };
}

TZelCustomWaveIn::TZelCustomWaveIn(TComponent* AOwner)
    : TZelCustomSoundComponent(AOwner), FAllocator(NewObject<TZelAllocator>()) {
}

// The order matters: the count needs the driver table, and SetDeviceID checks its range against
// the count. Without any device, id 0 is out of range and becomes InvalidId.
void TZelCustomWaveIn::AfterConstruction() {
  inherited::AfterConstruction();
  InitDriver();
  FDeviceCount = int32_t(FDriver.GetNumDevs());
  ApplyFormat();
  SetDeviceID(0);
}

void TZelCustomWaveIn::BeforeDestruction() {
  Destroying();
  Close();
  // A close that had to wait for a buffer in work: let that buffer finish (its thread
  // needs nothing of the main thread but handed-over calls), then stop and close here,
  // before anything the thread uses goes.
  for (int i = 0; i < 500 && (FState & dsOpened); ++i) {
    bool idle;
    {
      TLockGuard lock(FLock);
      idle = FInWork == 0;
      if (idle) {
        // This keeps ~TInWork from posting another ZM_WAVEIN_STOP for the stop that is completed
        // just below.
        FStopPending = false;
        FStopPosted = true;
      }
    }
    if (idle) {
      // With FClosePending off, FinishStop does not close by itself; with FClosing off, the Close
      // after it is not turned away as a nested call.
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

TZelCustomWaveIn::~TZelCustomWaveIn() {
  if (FWindow) DeallocateHWnd(FWindow);
  // The headers are blocks of FAllocator, so they go back before it is freed. After a completed
  // close the list is already empty.
  FreeHeaders();
  FreeAndNil(FAllocator);
}

// ---- Errors -------------------------------------------------------------------------
void TZelCustomWaveIn::Error(const std::string& Text) {
  if (OnError) OnError(this);
  throw EZelWaveInError(Text);
}

std::string TZelCustomWaveIn::DriverText(MMRESULT Result) {
  char text[256] = {};
  if (!FDriver.GetErrorText || FDriver.GetErrorText(Result, text, 255) != MMSYSERR_NOERROR) return LoadResStr(86);
  return text;
}

void TZelCustomWaveIn::Check(MMRESULT Result, const char* Call) {
  if (Result != MMSYSERR_NOERROR) Error(std::string(Call) + ":" + Lf + DriverText(Result));
}

void TZelCustomWaveIn::CheckClosed() {
  if (FState & dsOpened) Error(LoadResStr(60));
}

// ---- Properties ---------------------------------------------------------------------
void TZelCustomWaveIn::ApplyFormat() {
  // The PCM setters store their field and then come here, where the three fields become one format
  // for SetWaveFormat.
  WAVEFORMATEX f{};
  BuildPCMFormat(f, FBitLength == b16Bit ? 16 : 8, FChannels, FSampleRate);
  SetWaveFormat(&f);
}

void TZelCustomWaveIn::SetDeviceID(TZelDeviceId Value) {
  if (Value != FDeviceID) CheckClosed();
  FProductName = LoadResStr(160);
  // Id -1 is the wave mapper. The cast through UINT gives 0xFFFFFFFF, the value of WAVE_MAPPER,
  // even where UINT_PTR has 64 bits.
  if (FDeviceCount > 0 && Value >= -1 && Value < FDeviceCount &&
      FDriver.GetDevCaps(UINT_PTR(UINT(Value)), &FCaps, sizeof FCaps) == MMSYSERR_NOERROR)
    FProductName = FCaps.szPname;
  // An id out of range is not refused here but stored as InvalidId, on which Open raises. A valid
  // id is kept even if its capabilities could not be read.
  FDeviceID = (Value >= -1 && Value < FDeviceCount) ? Value : InvalidId;
}

void TZelCustomWaveIn::SetChannels(int32_t Value) {
  Value = std::clamp(Value, 1, 8);
  if (Value != FChannels) CheckClosed();
  FChannels = Value;
  ApplyFormat();
}

void TZelCustomWaveIn::SetSampleRate(int32_t Value) {
  Value = std::clamp(Value, 8000, 100000);
  if (Value != FSampleRate) CheckClosed();
  FSampleRate = Value;
  ApplyFormat();
}

void TZelCustomWaveIn::SetBitLength(TZelBits Value) {
  if (Value != FBitLength) CheckClosed();
  FBitLength = Value;
  ApplyFormat();
}

TZelMode TZelCustomWaveIn::GetMode() const {
  if (FChannels == 2) return mStereo;
  return FChannels >= 3 ? mMultiChannel : mMono;
}

void TZelCustomWaveIn::SetMode(TZelMode Value) {
  // mMultiChannel is ignored because it names no channel count; SetChannels with 3 to 8 leads to
  // that mode.
  if (Value == mMono) SetChannels(1);
  else if (Value == mStereo) SetChannels(2);
}

void TZelCustomWaveIn::SetNumBuffers(int32_t Value) {
  // A count below two is ignored, not clamped: with a single buffer the driver would have nothing
  // to fill while that one is handled.
  if (Value < 2) return;
  Value = std::min(Value, 4096);
  if (Value != FNumBuffers) CheckClosed();
  FNumBuffers = Value;
}

void TZelCustomWaveIn::SetBufferSize(int32_t Value) {
  if (Value != FBufferSize) CheckClosed();
  FAllocator->FreeAll();
  inherited::SetBufferSize(std::max(Value, 32));
}

void TZelCustomWaveIn::SetCallBackMode(TZelCBMode Value) {
  if (Value != FCallBackMode) CheckClosed();
  // The refusal raises nothing; after the message box the old mode stays in force.
  if (Value == cmCallback && !IsWin95()) {
    Application->MessageBox(CallbacksRefused, "TZelWaveIn", MB_OK);
    return;
  }
  FCallBackMode = Value;
}

void TZelCustomWaveIn::SetTimeFormat(TZelTimeFormats Value) {
  FTimeFormat = Value;
  // The byte limit stays and is only expressed in the new unit: 11025 bytes of 8-bit mono at 11025
  // Hz read as 1000 ms or 11025 samples. A negative value means no limit, so there is nothing to
  // convert.
  if (FMaxRecordTime < 0 || !FWaveFormat) return;
  switch (Value) {
    case tfMillisecond: FMaxRecordTime = int32_t(WaveBytesToMs(FWaveFormat, int32_t(FByteLimit))); break;
    case tfSample: FMaxRecordTime = int32_t(WaveBytesToSamples(FWaveFormat, int32_t(FByteLimit))); break;
    case tfByte: FMaxRecordTime = int32_t(FByteLimit); break;
  }
}

void TZelCustomWaveIn::SetMaxRecordTime(int32_t Value) {
  FMaxRecordTime = Value;
  RecomputeByteLimit();
}

void TZelCustomWaveIn::RecomputeByteLimit() {
  // This value means no limit. It remains when MaxRecordTime is negative, no usable format is set,
  // or the converted value does not fit 32 bits.
  FByteLimit = 0xFFFFFFFFu;
  if (FMaxRecordTime < 0 || !FWaveFormat || FWaveFormat->nBlockAlign == 0) return;
  int64_t bytes;
  switch (FTimeFormat) {
    case tfMillisecond: bytes = WaveMsToBytes(FWaveFormat, FMaxRecordTime); break;
    case tfSample: bytes = WaveSamplesToBytes(FWaveFormat, FMaxRecordTime); break;
    default: bytes = FMaxRecordTime; break;
  }
  if (bytes < 0 || bytes > int64_t(0xFFFFFFFFu)) return;
  // Rounded down to whole blocks, so that the limit does not fall inside a sample frame: 1001
  // bytes with a block of 4 become 1000.
  FByteLimit = uint32_t(bytes) - uint32_t(bytes) % FWaveFormat->nBlockAlign;
}

void TZelCustomWaveIn::SetPriority(TThreadPriority Value) {
  FPriority = Value;
  if (FThread) SetThreadExPriority(FThread->GetHandle(), Value);
}

void TZelCustomWaveIn::SetWaveFormat(const WAVEFORMATEX* Format) {
  Close();
  // Any other format still goes to the base class, but the three PCM properties then keep their
  // old values.
  if (Format && IsValidPCMFormat(Format)) {
    FSampleRate = int32_t(Format->nSamplesPerSec);
    FBitLength = Format->wBitsPerSample == 16 ? b16Bit : b8Bit;
    FChannels = Format->nChannels;
  }
  inherited::SetWaveFormat(Format);
  RecomputeByteLimit();
}

bool TZelCustomWaveIn::SupportsFormat(TZelDeviceId Device, const WAVEFORMATEX* Format) {
  if (Device < -1 || Device >= FDeviceCount || !Format) return false;
  // WAVE_FORMAT_QUERY only asks whether the format would be accepted, so no handle is returned and
  // nothing has to be closed.
  if (FDriver.Open(nullptr, UINT(Device), Format, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) return false;
  if (Format->wFormatTag != WAVE_FORMAT_PCM) return true;
  WAVEINCAPSA caps{};
  if (FDriver.GetDevCaps(UINT_PTR(UINT(Device)), &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
  const DWORD bit = CapabilityBit(*Format);
  // PCM must also pass the capability bits. A format without a standard bit, such as one at 96000
  // Hz, rests on the query alone.
  return bit == 0 || (caps.dwFormats & bit) != 0;
}

// ---- Position -----------------------------------------------------------------------
int64_t TZelCustomWaveIn::DeviceSamples() {
  MMTIME t{};
  t.wType = TIME_SAMPLES;
  Check(FDriver.GetPosition(FHandle, &t, sizeof t), "WaveInGetPosition");
  // The driver may answer in another unit than the one requested and says so in wType, so the type
  // is checked after the call.
  if (t.wType == TIME_SAMPLES) return t.u.sample;
  if (t.wType != TIME_BYTES) {
    t.wType = TIME_BYTES;
    Check(FDriver.GetPosition(FHandle, &t, sizeof t), "WaveInGetPosition");
  }
  return WaveBytesToSamples(FWaveFormat, int32_t(t.u.cb));
}

void TZelCustomWaveIn::TrackPosition() {
  // ProcessBuffer comes here before it queues a buffer again, so a wrap can be noticed even if
  // nobody asks for the position.
  const uint32_t position = uint32_t(DeviceSamples());
  // A drop of 0xFFFF or more counts as a wrapped driver counter; a smaller step back does not.
  // Going from 0x07FFF000 to 0x100, FWrapBase becomes 0x07FFFFFF, the last value with its low 20
  // bits filled, and GetPosition adds it once per wrap.
  if (position < FLastPosition && FLastPosition - position >= 0xFFFF) {
    FWrapBase = FLastPosition | 0xFFFFF;
    ++FWrapCount;
  }
  FLastPosition = position;
}

int32_t TZelCustomWaveIn::GetPosition() {
  if (!(FState & dsOpened) || !FWaveFormat || FClosePending || !FHandle) return 0;
  const int64_t samples = int64_t(FWrapCount) * FWrapBase + DeviceSamples();
  int64_t value;
  switch (FTimeFormat) {
    case tfMillisecond: value = WaveSamplesToMs64(FWaveFormat, samples); break;
    case tfByte: value = WaveSamplesToBytes64(FWaveFormat, samples); break;
    default: value = samples; break;
  }
  // The device can run past the limit until the stop takes effect, so the result is held at
  // MaxRecordTime, which is in the same unit.
  if (FMaxRecordTime > 0) value = std::min<int64_t>(value, FMaxRecordTime);
  return int32_t(uint32_t(uint64_t(value)));
}

// ---- Waiting ------------------------------------------------------------------------
void TZelCustomWaveIn::Delay10() {
  // Only window delivery needs the main thread's messages meanwhile.
  ::Delay(10, FCallBackMode == cmWindow || !DriverCallbacks());
}

bool TZelCustomWaveIn::WaitForState(uint8_t State) {
  // Waits about a second at most. With driver callbacks FState changes without the message loop;
  // otherwise WndProc changes it, so the delay must let messages through.
  for (int i = 0; i < 100; ++i) {
    if (FState == State) return true;
    ::Delay(10, !DriverCallbacks());
  }
  return FState == State;
}

// ---- Open and close -----------------------------------------------------------------
void TZelCustomWaveIn::Open() {
  if (FDeviceCount == 0) Error(LoadResStr(160));
  if (FDeviceID == InvalidId) Error(LoadResStr(61));
  if (!FWaveFormat) Error(LoadResStr(89));
  if (FState & dsOpened) Close();
  // If the close was put off because a buffer is in work, the device is still open, and this
  // returns without raising.
  if (!(FState & dsClosed) || FClosing) return;
  try {
    {
      TLockGuard lock(FLock);
      FStopPending = false;
      FStopPosted = false;
      FResetting = false;
      FStopping = false;
      FInWork = 0;
      FQueued = 0;
    }
    if (!SupportsFormat(FDeviceID, FWaveFormat)) Error("WaveInOpen:" + Lf + LoadResStr(87));
    // The window is made once and kept until destruction; buffers, deferred stops and closes after
    // a failure are posted to it.
    if (!FWindow) FWindow = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    FHandle = nullptr;
    FClosePending = false;
    // The worker comes before the driver is opened, so that WaveInCallback finds a thread to post
    // to.
    if (FCallBackMode == cmThread) StartThread();
    HWAVEIN handle = nullptr;
    const bool callbacks = DriverCallbacks();
    const MMRESULT r = FDriver.Open(&handle, UINT(FDeviceID), FWaveFormat,
                                    callbacks ? DWORD_PTR(&WaveInCallback) : DWORD_PTR(FWindow),
                                    callbacks ? DWORD_PTR(this) : 0, callbacks ? CALLBACK_FUNCTION : CALLBACK_WINDOW);
    if (r != MMSYSERR_NOERROR) Error("WaveInOpen:" + Lf + DriverText(r));
    // WndProc accepts only messages that carry FHandle, so it must be set before WaitForState lets
    // a posted MM_WIM_OPEN through.
    FHandle = handle;
    // The callback may already have set dsOpened. That state is put aside, reads dsClosed while
    // the base is notified, and is then restored. The call is qualified because plain Opened()
    // would run Open again.
    const uint8_t state = FState;
    FState = dsClosed;
    TZelCustomSoundComponent::Opened();
    FState = state;
    if (!WaitForState(dsOpened)) Error("WaveInOpen:" + Lf + LoadResStr(162));
    AllocateHeaders();
    if (OnOpen) OnOpen(this);
  } catch (...) {
    if (OnError) OnError(this);
    // Close returns at once without dsOpened, so the flag is forced on to have a half-opened
    // device, its headers and its worker released.
    FState = dsOpened;
    Close();
    FState = dsClosed;
    throw;
  }
}

void TZelCustomWaveIn::AllocateHeaders() {
  const int32_t size = GetBufferSize();
  // With every entry null at first, the clean-up after a failure part-way can tell which buffers
  // exist.
  FHeaders.assign(size_t(FNumBuffers), nullptr);
  for (PWaveHdr& h : FHeaders) {
    void* block = FAllocator->AllocBuffer(GMEM_FIXED | GMEM_ZEROINIT, int32_t(sizeof(TZelBufferHeader)) + size);
    if (!block) Error(LoadResStr(64));
    h = static_cast<PWaveHdr>(block);
    *h = TZelBufferHeader{};
    // Header and samples share one block, so freeing the header frees both. Address and length
    // must be set before the driver prepares the header.
    h->lpData = reinterpret_cast<LPSTR>(h + 1);
    h->dwBufferLength = DWORD(size);
    Check(FDriver.PrepareHeader(FHandle, h, sizeof(WAVEHDR)), "WaveInPrepareHeader");
  }
}

void TZelCustomWaveIn::UnprepareHeaders() {
  for (PWaveHdr h : FHeaders) {
    if (!h || !(h->dwFlags & WHDR_PREPARED)) continue;
    // Only a header the driver still holds can come back; one never queued would not.
    for (int spin = 0; spin < 65000 && (h->dwFlags & WHDR_INQUEUE) && !(h->dwFlags & WHDR_DONE); ++spin) Sleep(0);
    h->dwFlags |= WHDR_DONE;
    Check(FDriver.UnprepareHeader(FHandle, h, sizeof(WAVEHDR)), "WaveInUnprepareHeader");
  }
}

void TZelCustomWaveIn::FreeHeaders() {
  for (PWaveHdr& h : FHeaders) {
    void* block = h;
    if (block && FAllocator) FAllocator->FreeBuffer(block);
    h = nullptr;
  }
  FHeaders.clear();
}

void TZelCustomWaveIn::Close() {
  if (!(FState & dsOpened)) return;
  // Turns away a nested call, such as one from an error inside Stop, but lets FinishStop back in
  // to complete a close that was put off.
  if (FClosing && !FClosePending) return;
  FClosing = true;
  try {
    if (FState & (dsStarted | dsPaused)) Stop();
    {
      TLockGuard lock(FLock);
      // Stop could not finish because a buffer is in work. When that handling ends, ~TInWork posts
      // ZM_WAVEIN_STOP; the FinishStop it leads to calls Close again, which now finds the started
      // and paused flags gone and runs through.
      if (FStopPending) {
        FClosePending = true;
        return;
      }
    }
    FClosePending = false;
    bool closed = true;
    if (FHandle) {
      // The driver refuses to close while buffers are queued, so it is stopped and reset, and the
      // headers are unprepared, before the close.
      FDriver.Stop(FHandle);
      FDriver.Reset(FHandle);
      try {
        UnprepareHeaders();
      } catch (...) {
        // The device is closed all the same.
      }
      const MMRESULT r = FDriver.Close(FHandle);
      if (r != MMSYSERR_NOERROR) {
        if (OnError) OnError(this);
      } else {
        // FHandle is still set here because WndProc needs it to recognise MM_WIM_CLOSE.
        closed = WaitForState(dsClosed);
      }
      FLastPosition = FWrapCount = FWrapBase = 0;
    } else {
      FState = dsClosed;
    }
    FState = dsClosed;
    TZelCustomSoundComponent::Closed();
    // The worker is told to end before DeviceClosed frees the headers that its messages point to.
    StopThread();
    DeviceClosed();
    if (!closed) Error("WaveInClose:" + Lf + LoadResStr(163));
  } catch (...) {
    FClosing = false;
  }
}

void TZelCustomWaveIn::DeviceClosed() {
  // Without a handle, late messages in a queue are no longer taken for this device.
  FHandle = nullptr;
  FreeHeaders();
  FClosing = false;
  if (OnClose && !GetComponentState().Contains(csDestroying)) OnClose(this);
}

// ---- Start, pause, restart, stop ----------------------------------------------------
void TZelCustomWaveIn::Start() {
  if (FState & dsClosed) Open();
  if (!(FState & dsOpened) || (FState & dsStarted)) return;
  try {
    {
      TLockGuard lock(FLock);
      FRecorded = 0;
      FRingIndex = 0;
      FInWork = 0;
      FStopPending = false;
      FStopPosted = false;
      FStopping = false;
      FResetting = false;
      FLimitReached = false;
      FQueued = 0;
      FLastPosition = FWrapCount = FWrapBase = 0;
    }
    RecomputeByteLimit();
    for (PWaveHdr h : FHeaders) {
      h->dwFlags = (h->dwFlags | WHDR_PREPARED) & ~DWORD(WHDR_DONE);
      h->dwBytesRecorded = 0;
      Check(FDriver.AddBuffer(FHandle, h, sizeof(WAVEHDR)), "WaveInAddBuffer");
      TLockGuard lock(FLock);
      // FQueued is the number of buffers the driver holds; Stop waits for it to fall to zero.
      ++FQueued;
    }
    // Set before the driver starts, because ProcessBuffer drops a buffer that arrives without
    // dsStarted, and that buffer would not be queued again.
    FState = FState | dsStarted;
    // Pause before Start sets only dsPaused. Start then queues the buffers but leaves the driver
    // idle until Restart.
    if (!(FState & dsPaused)) Check(FDriver.Start(FHandle), "WaveInStart");
    TZelCustomSoundComponent::Started();
    if (OnStart) OnStart(this);
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    FState = dsClosed;
    throw;
  }
}

void TZelCustomWaveIn::Pause() {
  if (FState & dsClosed) Open();
  if (!(FState & dsOpened) || (FState & dsPaused)) return;
  try {
    // waveInStop leaves the empty buffers queued, so Restart only has to start the driver again.
    if (FState & dsStarted) Check(FDriver.Stop(FHandle), "WaveInPause");
    FState = FState | dsPaused;
    TZelCustomSoundComponent::Paused();
    if (OnPause) OnPause(this);
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

void TZelCustomWaveIn::Restart() {
  if (!(FState & dsStarted) || !(FState & dsPaused)) return;
  try {
    Check(FDriver.Start(FHandle), "WaveInRestart");
    FState = FState & ~dsPaused;
    TZelCustomSoundComponent::Restarted();
    if (OnRestart) OnRestart(this);
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

void TZelCustomWaveIn::Stop() {
  if (!(FState & (dsStarted | dsPaused))) return;
  try {
    bool inWork;
    {
      TLockGuard lock(FLock);
      // Set before the driver stops, so that ProcessBuffer does not queue the returned buffers
      // again.
      FStopping = true;
    }
    // The driver is called outside the lock: with callback delivery its thread may be
    // waiting for the lock in a buffer's handling.
    Check(FDriver.Stop(FHandle), "WaveInStop");
    {
      TLockGuard lock(FLock);
      FLastPosition = FWrapCount = FWrapBase = 0;
      // From here a returned buffer is only counted, not pushed on.
      FResetting = true;
      inWork = FInWork > 0;
    }
    // The driver hands back every buffer now, on the thread that takes them: the lock is
    // free meanwhile, so that thread can count them in.
    Check(FDriver.Reset(FHandle), "WaveInReset");
    // The wait lasts about a second at most. It is skipped with a buffer in work, since this may
    // be that buffer's own handling, called from BufferReady, and the other buffers could not be
    // taken in until it returns.
    if (!inWork) {
      for (int i = 0; i < 100; ++i) {
        {
          TLockGuard lock(FLock);
          if (FQueued <= 0) break;
        }
        Delay10();
      }
    }
    FinishStop();
  } catch (...) {
    if (OnError) OnError(this);
    Close();
    throw;
  }
}

// The stop's end, unless a buffer is being handled: then its handling completes the
// stop (the in-work count and this decision share one lock, so no stop is lost).
void TZelCustomWaveIn::FinishStop() {
  {
    TLockGuard lock(FLock);
    // A stop completed meanwhile (by a nested one, from the messages a wait handled).
    if (!(FState & (dsStarted | dsPaused))) return;
    if (FInWork > 0) {
      FStopPending = true;
      return;
    }
    // Cleared under the lock, so that of two nested stops only one goes on to Stopped and OnStop.
    FState = FState & ~(dsStarted | dsPaused);
    FRingIndex = 0;
    FQueued = 0;
    FStopPending = false;
  }
  TZelCustomSoundComponent::Stopped();
  if (OnStop && !GetComponentState().Contains(csDestroying)) OnStop(this);
  if (FClosePending) Close();
}

// ---- Buffers ------------------------------------------------------------------------
void TZelCustomWaveIn::ProcessBuffer(PWaveHdr Header) {
  if (!(FState & dsStarted)) return;
  bool forStop = false;
  {
    TLockGuard lock(FLock);
    if (FStopping || FResetting) {
      // Handed back for the stop: data recorded before the reset still goes on, once.
      forStop = Header->dwBytesRecorded > 0 && !FResetting && !FLimitReached;
      if (--FQueued <= 0) FResetting = false;
      if (!forStop) return;
    } else {
      ++FInWork;
      --FQueued;
    }
  }
  if (forStop) {
    BufferReady(Header);
    return;
  }
  // The destructor runs on each way out, also after an exception. The last handler to finish posts
  // the deferred stop instead of calling it, because it may be on the worker or in the driver's
  // callback. FStopPosted keeps this to one message.
  struct TInWork {
    TZelCustomWaveIn* Self;
    ~TInWork() {
      TLockGuard lock(Self->FLock);
      if (--Self->FInWork == 0 && Self->FStopPending && !Self->FStopPosted) {
        Self->FStopPosted = true;
        Self->FStopping = true;
        PostMessageA(Self->FWindow, ZM_WAVEIN_STOP, WPARAM(HWAVEIN(Self->FHandle)), 0);
      }
    }
  } inWork{this};
  try {
    BufferReady(Header);
    bool requeue;
    {
      TLockGuard lock(FLock);
      // The buffer is counted before the driver gets it, in the same lock as the decision, so
      // neither a later stop nor a quick return finds the count too low. If AddBuffer fails, the
      // count is taken back.
      requeue = !FStopPending && !FStopping;
      if (requeue) ++FQueued;
    }
    if (requeue) {
      TrackPosition();
      // WHDR_PREPARED stays set: a header is prepared once per opening and then reused.
      Header->dwFlags &= ~DWORD(WHDR_DONE);
      Header->dwBytesRecorded = 0;
      const MMRESULT r = FDriver.AddBuffer(FHandle, Header, sizeof(WAVEHDR));
      if (r != MMSYSERR_NOERROR) {
        {
          TLockGuard lock(FLock);
          --FQueued;
        }
        Check(r, "WaveInAddBuffer");
      }
    }
  } catch (...) {
    if (OnError) OnError(this);
    throw;
  }
}

void TZelCustomWaveIn::BufferReady(PWaveHdr lpWaveHdr) {
  FRecorded += lpWaveHdr->dwBytesRecorded;
  bool reached = false;
  // The buffer that reaches the limit is cut to fit. With a limit of 10000 bytes and full buffers
  // of 4096, the third brings FRecorded to 12288, so 2288 bytes are taken off and 1808 go on. A
  // MaxRecordTime of 0 sets no limit here.
  if (FMaxRecordTime > 0 && FRecorded >= FByteLimit) {
    lpWaveHdr->dwBytesRecorded -= FRecorded - FByteLimit;
    FRecorded = FByteLimit;
    reached = true;
    FLimitReached = true;
  }
  FRingIndex = FNumBuffers > 0 ? (FRingIndex + 1) % FNumBuffers : 0;
  inherited::BufferReady(lpWaveHdr);
  // The last data is pushed on before the stop. When Stop is called during normal handling, this
  // buffer still counts as in work, so FinishStop leaves the end to the posted message.
  if (reached && !FStopping) Stop();
}

// ---- Delivery -----------------------------------------------------------------------
void CALLBACK TZelCustomWaveIn::WaveInCallback(HWAVEIN Device, UINT Msg, DWORD_PTR Instance, DWORD_PTR Param1,
                                               DWORD_PTR) {
  auto* self = reinterpret_cast<TZelCustomWaveIn*>(Instance);
  if (!self) return;
  switch (Msg) {
    case WIM_OPEN: self->FState = dsOpened; break;
    case WIM_CLOSE: self->FState = dsClosed; break;
    case WIM_DATA:
      // CallBackMode only decides where buffers are handled; open and close notices set FState
      // directly in each mode. A posted message carries the header's address, not a copy.
      switch (self->FCallBackMode) {
        case cmWindow: PostMessageA(self->FWindow, MM_WIM_DATA, WPARAM(Device), LPARAM(Param1)); break;
        case cmThread:
          if (self->FThread) PostThreadMessageA(self->FThread->GetThreadID(), MM_WIM_DATA, WPARAM(Device), LPARAM(Param1));
          break;
        case cmCallback:
          // No driver call may be made from here: the close goes to the hidden window.
          if (!GuardedCall([&] { self->ProcessBuffer(reinterpret_cast<PWaveHdr>(Param1)); }, self))
            PostMessageA(self->FWindow, ZM_WAVEIN_CLOSE, WPARAM(Device), 0);
          break;
      }
      break;
  }
}

void TZelCustomWaveIn::WndProc(TMessage& Message) {
  const bool mine = HWAVEIN(Message.WParam) == FHandle && FHandle;
  if (!mine || (Message.Msg != MM_WIM_OPEN && Message.Msg != MM_WIM_CLOSE && Message.Msg != MM_WIM_DATA &&
                Message.Msg != ZM_WAVEIN_STOP && Message.Msg != ZM_WAVEIN_CLOSE)) {
    Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  try {
    switch (Message.Msg) {
      case MM_WIM_OPEN: FState = dsOpened; break;
      case MM_WIM_CLOSE: FState = dsClosed; break;
      case MM_WIM_DATA: ProcessBuffer(reinterpret_cast<PWaveHdr>(Message.LParam)); break;
      case ZM_WAVEIN_STOP: Stop(); break;
      case ZM_WAVEIN_CLOSE: Close(); break;
    }
  } catch (...) {
    Close();
    throw;  // the hidden window reports it
  }
}

// ---- Worker thread ------------------------------------------------------------------
void TZelCustomWaveIn::StartThread() {
  auto link = std::make_shared<TZelDeviceThreadLink>();
  const std::string failure = "WaveIn:" + Lf + LoadResStr(88);
  if (!link->Ready || !link->Quit) Error(failure);
  TZelWaveInThread* thread = nullptr;
  try {
    thread = NewObject<TZelWaveInThread>(this, link);
  } catch (const Exception&) {
    Error(failure);
  }
  // The thread object frees itself when it ends, so FThread does not own it, and StopThread clears
  // the pointer before signalling Quit.
  thread->SetFreeOnTerminate(true);
  FLink = link;
  FThread = thread;
  thread->Resume();
  if (WaitForSingleObject(link->Ready, 5000) != WAIT_OBJECT_0) {
    StopThread();
    Error(failure);
  }
}

void TZelCustomWaveIn::StopThread() {
  if (!FLink) return;
  // Moving the link out makes a second call return at once, while the local copy keeps the events
  // open during the wait.
  std::shared_ptr<TZelDeviceThreadLink> link = std::move(FLink);
  const bool onThread = FThread && GetCurrentThreadId() == FThread->GetThreadID();
  FThread = nullptr;
  SetEvent(link->Quit);
  // On the worker itself, as when a failed driver call during a buffer's handling leads to Close,
  // this wait would only time out: Ready is signalled after the loop ends.
  if (!onThread) WaitForSingleObject(link->Ready, 5000);
}

// ---- TZelWaveIn ---------------------------------------------------------------------
IMPLEMENT_CLASS(TZelWaveIn, TZelCustomWaveIn)

void TZelWaveIn::InitDriver() {
  // The entries are matched by position to the members of TZelWaveInDriver. Close, Start, Stop and
  // Reset have the same signature, so swapping them would still compile.
  FDriver = TZelWaveInDriver{&waveInGetNumDevs, &waveInGetDevCapsA, &waveInGetErrorTextA, &waveInOpen,
                             &waveInClose, &waveInPrepareHeader, &waveInUnprepareHeader, &waveInAddBuffer,
                             &waveInStart, &waveInStop, &waveInReset, &waveInGetPosition, &waveInGetID};
}

std::string GetWaveInDeviceName(TZelDeviceId Id) {
  // This asks the system functions directly, so it needs no component and does not see a
  // descendant's driver table.
  const int count = int(waveInGetNumDevs());
  WAVEINCAPSA caps{};
  if (Id < -1 || Id >= count || waveInGetDevCapsA(UINT_PTR(UINT(Id)), &caps, sizeof caps) != MMSYSERR_NOERROR)
    return "";
  return caps.szPname;
}

void RegisterZelWavIn() { RegisterClass<TZelWaveIn>(); }
