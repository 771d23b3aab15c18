/*
 * Copies blocks of wave data, converted to PCM where needed, and deals them out frame by frame to
 * the attached displays. StoreBlock fills the block under FLock and MarkDue stamps it; Trigger
 * then gives each due group at most one frame per pass, once the clock has reached the frame's
 * offset. Passes come from a tick message pump shared by the connectors, from a timer through
 * Refresh, or straight from StoreBlock when RealTime is off. Started must have set up the block
 * first, and FBlockSerial tells a running pass that the block changed beneath it.
 */
#include "displays/ZelConect.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "classlib/Application.h"
#include "classlib/Arith.h"
#include "classlib/CallbackGuard.h"
#include "classlib/Thread.h"
#include "engine/ZelObj.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"

IMPLEMENT_CLASS_PROPS(TZelConnector, TZelDSPComponent)

const TEnumType ZelTriggerMethodType{"TZelTriggerMethod", {"tmMessage", "tmTimer"}};
const TEnumType ZelTriggerModeType{"TZelTriggerMode", {"tmNone", "tmUpFlank", "tmDownFlank"}};

// ---- The shared pump ----------------------------------------------------------------
// Touched on the main thread only; other threads reach it through posted messages.
struct TPump {
  // Plain pointers, not owned: a connector has to call Leave before it is destroyed.
  std::vector<TZelConnector*> List;
  // Atomic because Post and Refresh read it on other threads while the main thread creates or
  // destroys the window.
  std::atomic<HWND> Window{nullptr};
  int32_t Outstanding = 0;  // tick messages in the queue
  int32_t Handling = 0;     // tick messages being handled, one inside another
  // The largest Speed among the joined connectors, 0 with none; PumpStep derives its number of
  // message rounds from it.
  int32_t HighestSpeed = 0;
  // One setting for the whole process: setting EnterIdle on one connector changes it for the
  // others too.
  bool EnterIdle = false;
  // Set only when the pump put in the OnIdle handler itself, so RemoveIdle does nothing where
  // InstallIdle had stood back for the application's own handler.
  bool IdleInstalled = false;

  static TPump& Get() {
    // Allocated once and never deleted, so it stays usable while static objects are being
    // destroyed at exit.
    static auto* pump = new TPump;
    return *pump;
  }
  bool Listed(const TZelConnector* c) const { return std::find(List.begin(), List.end(), c) != List.end(); }
  // A posted message may arrive after its connector was freed, so the pointer is only compared
  // with the list and not followed until it is found there. Null gives null.
  TZelConnector* Find(LPARAM p) const {
    auto* c = reinterpret_cast<TZelConnector*>(p);
    return c && Listed(c) ? c : nullptr;
  }
  int32_t Count() const {
    return int32_t(std::count_if(List.begin(), List.end(), [](TZelConnector* c) { return c->CountsForPump(); }));
  }
  void RecomputeSpeed() {
    HighestSpeed = 0;
    for (TZelConnector* c : List) HighestSpeed = std::max(HighestSpeed, c->GetSpeed());
  }
  void Post(UINT Message, LPARAM Connector) {
    // The handle is read once into a local, as Leave may clear Window between the test and the
    // post.
    if (HWND w = Window) PostMessageA(w, Message, 0, Connector);
  }
  // Brings the ticks and the idle handler in line with the connectors' states: one
  // tick chain per pumping connector, never more (a chain is a tick in the queue or one
  // being handled).
  void Update() {
    const int32_t count = Count();
    // With three pumping connectors, one tick queued and one being handled, one more is posted.
    // Surplus chains are not withdrawn here; Tick lets them run out. A failed post ends the loop,
    // which would otherwise never finish.
    while (Window && Outstanding + Handling < count) {
      if (!PostMessageA(Window, ZM_CONNECTORTICK, 0, 0)) break;
      ++Outstanding;
    }
    if (count > 0 && EnterIdle) InstallIdle();
    if (count == 0) RemoveIdle();
  }
  void InstallIdle() {
    // An OnIdle handler the application already has is left in place, and the pump then runs
    // without one of its own.
    if (IdleInstalled || !Application || Application->OnIdle) return;
    Application->OnIdle = [](TObject*, bool& Done) { Done = false; };
    IdleInstalled = true;
  }
  void RemoveIdle() {
    if (!IdleInstalled) return;
    if (Application) Application->OnIdle = nullptr;
    IdleInstalled = false;
  }
  // Changes of state made on another thread reach the pump as a start message naming
  // no connector.
  void Changed() {
    if (GetCurrentThreadId() == MainThreadID()) Update();
    else Post(ZM_CONNECTORSTART, 0);
  }

  void Tick();
  void Join(TZelConnector* c);
  void Leave(TZelConnector* c);
  static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
};

namespace {
constexpr char kPumpClass[] = "TZelConnectorWindow";

bool Terminating() { return Application && Application->GetTerminated(); }
}  // namespace

LRESULT CALLBACK TPump::WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  TPump& pump = Get();
  switch (Message) {
    case ZM_CONNECTORSTART:
      // When GuardedCall returns false the message goes on to DefWindowProcA. Update runs even if
      // no connector is found, which is what the start message without a connector relies on.
      if (GuardedCall([&] {
            if (TZelConnector* c = pump.Find(LParam)) c->StartPumping();
            pump.Update();
          }))
        return 0;
      break;
    case ZM_CONNECTORTRIGGER:
      if (GuardedCall([&] {
            TZelConnector* c = pump.Find(LParam);
            if (!c) return;
            // The count goes down also when the pass fails, or no refresh would follow.
            struct TDone {
              TZelConnector* C;
              ~TDone() { C->FPendingRefresh.fetch_sub(1); }
            } done{c};
            // The state is tested again because the connector may have been stopped or disabled
            // while the message was in the queue.
            if (c->FEnabled && (c->FPumping || (!c->FRealTime && c->FActive))) c->Trigger();
          }))
        return 0;
      break;
    case ZM_CONNECTORTICK:
      pump.Tick();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(Window, Message, WParam, LParam);
}

// Handles one tick and posts the next, which keeps the chain alive. With two pumping connectors
// and two chains, Outstanding goes from 2 to 1 and Handling to 1; the sum 2 is not above Count, so
// a new tick is posted. Had Count dropped to 1, this chain would end and the other go on.
void TPump::Tick() {
  if (Outstanding > 0) --Outstanding;
  // This chain lives in this handler until it posts its next tick or ends.
  ++Handling;
  // Lowers Handling on each way out of the handler, so the sum checked by Update stays right.
  struct TLeave {
    int32_t& Count;
    ~TLeave() { --Count; }
  } leave{Handling};
  GuardedCall([] { TZelConnector::PumpStep(); });
  // A failed step still passes the tick on, or the displays would freeze. A chain goes
  // on only while there are no more chains than pumping connectors, counting this one.
  GuardedCall([this] {
    if (Terminating() || List.empty() || Outstanding + Handling > Count()) return;
    // Gives up the processor between ticks; without it a chain that keeps reposting itself would
    // load a core fully. The timer period of 1 ms requested in Join keeps the wait short.
    Sleep(1);
    if (EnterIdle && Application) Application->HandleMessage();
    // The step or the message may have changed what pumps.
    if (Window && Outstanding + Handling <= Count() && PostMessageA(Window, ZM_CONNECTORTICK, 0, 0)) ++Outstanding;
  });
}

// Has to run on the main thread: a window's messages are delivered to the thread that created it.
// If the window can't be created the exception leaves the list and the timer period untouched.
void TPump::Join(TZelConnector* c) {
  if (!Window) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA existing{};
    // A class of the same name with another window procedure would send the ticks there, so it is
    // unregistered and this one is registered in its place.
    if (GetClassInfoA(instance, kPumpClass, &existing) && existing.lpfnWndProc != &TPump::WindowProc)
      UnregisterClassA(kPumpClass, instance);
    if (!GetClassInfoA(instance, kPumpClass, &existing)) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &TPump::WindowProc;
      wc.hInstance = instance;
      wc.lpszClassName = kPumpClass;
      RegisterClassA(&wc);
    }
    Window = CreateWindowExA(0, kPumpClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!Window) throw EOutOfResources("Out of system resources");
    Outstanding = 0;
  }
  List.push_back(c);
  // Raised once per joined connector and paired with timeEndPeriod in Leave.
  timeBeginPeriod(1);
  RecomputeSpeed();
}

void TPump::Leave(TZelConnector* c) {
  // A connector that isn't listed returns here, so timeEndPeriod isn't called without its
  // timeBeginPeriod.
  if (!Listed(c)) return;
  std::erase(List, c);
  timeEndPeriod(1);
  RecomputeSpeed();
  if (List.empty()) {
    // The queued messages go with the window.
    if (HWND w = Window.exchange(nullptr)) DestroyWindow(w);
    Outstanding = 0;
    RemoveIdle();
  } else {
    Update();
  }
}

void TZelConnector::PumpStep() {
  TPump& pump = TPump::Get();
  // The highest Speed sets the share left to other messages: 5000 gives 1 round of ProcessMessages
  // per step, 1 gives 5000.
  const int32_t rounds = std::max(5001 - pump.HighestSpeed, 1);
  // This may dispatch another tick, so steps can nest; connectors may also stop or leave
  // meanwhile, which is why the count is taken again afterwards.
  for (int32_t i = 0; i < rounds && Application; ++i) Application->ProcessMessages();
  if (pump.Count() == 0 || Terminating()) return;
  // A copy, since handlers run by Trigger may join or leave connectors and so change the pump's
  // list during the walk.
  const std::vector<TZelConnector*> list = pump.List;
  for (TZelConnector* c : list) {
    // A handler of an earlier one may have freed it.
    if (!pump.Listed(c) || !c->CountsForPump()) continue;
    // Each connector has its own guard, so a failure in one does not keep the later ones from
    // their pass.
    GuardedCall([c] { c->Trigger(); }, c);
  }
}

int32_t TZelConnector::PumpCount() { return TPump::Get().Count(); }
int32_t TZelConnector::PumpTickChains() { return TPump::Get().Outstanding + TPump::Get().Handling; }
HWND TZelConnector::PumpWindow() { return TPump::Get().Window; }

// ---- TZelConnector ------------------------------------------------------------------

std::vector<TPropInfo> TZelConnector::PublishedProps() {
  using C = TZelConnector;
  return {published::Event<C>("OnTrigger", &C::OnTrigger),
          published::Bool<C>("Enabled", &C::GetEnabled, &C::SetEnabled),
          published::Bool<C>("AutoConvert", &C::GetAutoConvert, &C::SetAutoConvert),
          published::Bool<C>("AutoTrigger", &C::GetAutoTrigger, &C::SetAutoTrigger),
          published::Bool<C>("Synchronize", &C::GetSynchronize, &C::SetSynchronize),
          published::Int<C>("Speed", &C::GetSpeed, &C::SetSpeed),
          published::Enum<C>("TriggerMethod", &C::GetTriggerMethod, &C::SetTriggerMethod, ZelTriggerMethodType),
          published::Enum<C>("TriggerMode", &C::GetTriggerMode, &C::SetTriggerMode, ZelTriggerModeType),
          published::Int<C>("TriggerLevel", &C::GetTriggerLevel, &C::SetTriggerLevel),
          published::Bool<C>("RefreshOnStop", &C::GetRefreshOnStop, &C::SetRefreshOnStop),
          published::Bool<C>("RealTime", &C::GetRealTime, &C::SetRealTime),
          published::Bool<C>("EnterIdle", &C::GetEnterIdle, &C::SetEnterIdle),
          PublishInput<C>(),
          PublishOutput<C>(),
          published::Object<C>("Level1", &C::GetSlotOf<slLevel1>, &C::SetSlotOf<slLevel1>),
          published::Object<C>("Level2", &C::GetSlotOf<slLevel2>, &C::SetSlotOf<slLevel2>),
          published::Object<C>("Meter1", &C::GetSlotOf<slMeter1>, &C::SetSlotOf<slMeter1>),
          published::Object<C>("Meter2", &C::GetSlotOf<slMeter2>, &C::SetSlotOf<slMeter2>),
          published::Object<C>("Oscope1", &C::GetSlotOf<slOscope1>, &C::SetSlotOf<slOscope1>),
          published::Object<C>("Oscope2", &C::GetSlotOf<slOscope2>, &C::SetSlotOf<slOscope2>),
          published::Object<C>("Light1", &C::GetSlotOf<slLight1>, &C::SetSlotOf<slLight1>),
          published::Object<C>("Light2", &C::GetSlotOf<slLight2>, &C::SetSlotOf<slLight2>),
          published::Object<C>("Spectrum1", &C::GetSlotOf<slSpectrum1>, &C::SetSlotOf<slSpectrum1>),
          published::Object<C>("Spectrum2", &C::GetSlotOf<slSpectrum2>, &C::SetSlotOf<slSpectrum2>),
          published::Object<C>("Spectrum3", &C::GetSlotOf<slSpectrum3>, &C::SetSlotOf<slSpectrum3>),
          published::Object<C>("Spectrum4", &C::GetSlotOf<slSpectrum4>, &C::SetSlotOf<slSpectrum4>),
          published::Object<C>("Spectrogram1", &C::GetSlotOf<slSpectrogram1>, &C::SetSlotOf<slSpectrogram1>),
          published::Object<C>("Spectrogram2", &C::GetSlotOf<slSpectrogram2>, &C::SetSlotOf<slSpectrogram2>)};
}

// The clock counts microseconds; IsDue compares its differences with waits worked out in that
// unit.
TZelConnector::TClock TZelConnector::DefaultClock() { return &GetMicroTime; }

TZelConnector::TZelConnector(TComponent* AOwner)
    : TZelDSPComponent(AOwner), FClock(DefaultClock()), FHiTimer(NewObject<TZelHiTimer>(nullptr)) {
  FHiTimer->SetInterval(20);
  // The timer runs whatever the trigger method is; Refresh decides whether a call leads to a pass.
  FHiTimer->SetOnTimer([this](TObject*) { Refresh(); });
  FHiTimer->SetEnabled(true);
  TPump::Get().Join(this);
  // Set only after Join has returned, so FInPump is not true for a connector that failed to join.
  FInPump = true;
}

// The timer is silenced first so that it starts no pass during the teardown. Stopped then releases
// the block, and Leave takes the connector off the list, after which messages still queued with
// its pointer no longer find it.
void TZelConnector::BeforeDestruction() {
  FHiTimer->SetEnabled(false);
  FHiTimer->SetOnTimer(nullptr);
  Stopped();
  SetPauseClient(false);
  if (FInPump) {
    FInPump = false;
    TPump::Get().Leave(this);
  }
  inherited::BeforeDestruction();
}

TZelConnector::~TZelConnector() {
  SetPauseClient(false);
  FreeBlock();
}

void TZelConnector::ChangeDesigning(bool Value) {
  inherited::ChangeDesigning(Value);
  // FInPump keeps Join and Leave paired: a connector being designed is out of the pump, and a
  // repeated call with the same value changes nothing.
  if (Value && FInPump) {
    FInPump = false;
    TPump::Get().Leave(this);
  } else if (!Value && !FInPump) {
    TPump::Get().Join(this);
    FInPump = true;
  }
}

bool TZelConnector::GetEnterIdle() const { return TPump::Get().EnterIdle; }

void TZelConnector::SetEnterIdle(bool Value) {
  TPump& pump = TPump::Get();
  if (Value == pump.EnterIdle) return;
  pump.EnterIdle = Value;
  if (!Value) pump.RemoveIdle();
  // Switching on does not install the handler by itself; Update does so only while at least one
  // connector is pumping.
  pump.Changed();
}

bool TZelConnector::CountsForPump() const {
  // Connectors using tmTimer don't count, as their passes come through Refresh and need no tick
  // chain.
  return FPumping && FEnabled && FAutoTrigger && FTriggerMethod == tmMessage;
}

void TZelConnector::RequestStart() {
  // Posted rather than called, so that pumping begins on the main thread whichever thread started
  // the connector.
  if (FInPump) TPump::Get().Post(ZM_CONNECTORSTART, reinterpret_cast<LPARAM>(this));
}

void TZelConnector::StartPumping() {
  // The chain may have stopped between the post and the arrival of the message.
  if (!FActive) return;
  // A count left above zero would make Refresh return early, so a start clears it.
  FPendingRefresh = 0;
  FPumping = true;
  if (FAutoTrigger && FTriggerMethod == tmTimer) FHiTimer->SetEnabled(true);
}

void TZelConnector::StopPumping() {
  // The exchange lets only the first of several stops notify the pump.
  if (!FPumping.exchange(false)) return;
  if (FInPump) TPump::Get().Changed();
}

void TZelConnector::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (GetComponentState().Contains(csDesigning)) return;
  if (!Value) {
    StopPumping();
    ResetDisplays();
  } else if (FActive && FRealTime) {
    RequestStart();
  }
}

void TZelConnector::SetAutoTrigger(bool Value) {
  if (Value == FAutoTrigger) return;
  FAutoTrigger = Value;
  if (GetComponentState().Contains(csDesigning)) return;
  if (!Value) StopPumping();
  else if (FActive && FEnabled && FRealTime) RequestStart();
}

void TZelConnector::SetSpeed(int32_t Value) {
  // The range keeps the rounds in PumpStep between 1 and 5000.
  FSpeed = std::clamp<int32_t>(Value, 1, 5000);
  if (FInPump) TPump::Get().RecomputeSpeed();
}

void TZelConnector::SetTriggerMethod(TZelTriggerMethod Value) {
  if (Value == FTriggerMethod) return;
  // Leaves pumping in the old way and starts again in the new one, so the pump's count
  // and the timer stay in step.
  const bool restart = FPumping && !GetComponentState().Contains(csDesigning);
  if (restart) StopPumping();
  FTriggerMethod = Value;
  if (restart) RequestStart();
}

void TZelConnector::SetRealTime(bool Value) {
  if (Value == FRealTime) return;
  // StartPumping, StoreBlock and the pause client depend on this setting, so it is fixed while
  // open. Setting the same value again returns earlier and does not throw.
  if (FOpened) throw EZelConnectorError(LoadResStr(60));
  FRealTime = Value;
}

TZelConnector::TGroup TZelConnector::GroupOf(TZelConnectorSlot Slot) {
  switch (Slot) {
    case slLevel1: case slLevel2: return gLevels;
    case slMeter1: case slMeter2: return gMeters;
    case slOscope1: case slOscope2: return gOscopes;
    case slLight1: case slLight2: return gLights;
    case slSpectrogram1: case slSpectrogram2: return gSpectrograms;
    default: return gSpectra;
  }
}

namespace {
// Indexed by TGroup, as is kKindName; both must follow the order of that enumeration.
constexpr TZelDisplayKind kKindOfGroup[] = {dkLevel, dkMeter, dkOscope, dkLight, dkSpectrum, dkSpectrogram};
constexpr const char* kKindName[] = {"level bar", "needle meter", "oscilloscope", "light organ", "spectrum",
                                     "spectrogram"};
}  // namespace

void TZelConnector::SetSlot(TZelConnectorSlot Slot, TComponent* Value) {
  if (Slot < 0 || Slot >= slCount || Value == FSlots[Slot].Component) return;
  const TGroup group = GroupOf(Slot);
  TZelFrameDisplay* display = nullptr;
  if (Value) {
    display = dynamic_cast<TZelFrameDisplay*>(Value);
    if (!display || display->GetDisplayKind() != kKindOfGroup[group])
      throw EZelConnectorError(std::string(Value->ClassName()) + " is not a " + kKindName[group]);
    // A pair takes a display once; the four spectrum slots may share one.
    if (group != gSpectra) {
      // Even slots pair with the next and odd ones with the one before: 2 with 3, 3 with 2. The
      // pairs must therefore start at even values in TZelConnectorSlot.
      const int other = Slot % 2 == 0 ? Slot + 1 : Slot - 1;
      if (FSlots[other].Component == Value) return;
    }
  }
  {
    // Trigger walks the slots under the same lock, so a slot doesn't change on another thread in
    // the middle of a pass.
    TLockGuard guard(FLock);
    FSlots[Slot] = TSlotEntry{Value, display};
    // The group rests until the next MarkDue, so a new display begins at the start of a block.
    FDue[group] = false;
  }
  if (Value) {
    // Asks for the Notification call that empties the slot when the display is freed.
    Value->FreeNotification(this);
    UpdateFormats();
  }
}

void TZelConnector::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove || !AComponent) return;
  TLockGuard guard(FLock);
  // The whole array is searched, since one display may sit in several spectrum slots.
  for (TSlotEntry& s : FSlots)
    if (s.Component == AComponent) s = TSlotEntry{};
}

bool TZelConnector::GroupPopulated(TGroup Group) const {
  for (int s = 0; s < slCount; ++s)
    if (FSlots[s].Display && GroupOf(TZelConnectorSlot(s)) == Group) return true;
  return false;
}

void TZelConnector::SetWaveFormat(const WAVEFORMATEX* Format) {
  inherited::SetWaveFormat(Format);
  if (!FormatFlowSuspended()) UpdateFormats();
}

// Picks the format the displays will receive: the running one, the PCM input itself, or the PCM
// format suggested for a compressed input. If no conversion is possible the displays keep what
// they have.
void TZelConnector::UpdateFormats() {
  const WAVEFORMATEX* input = GetWaveFormat();
  if (!input) return;
  WAVEFORMATEX display{};
  if (FActive) {
    display = FDisplayFormat;
  } else if (input->wFormatTag == WAVE_FORMAT_PCM) {
    display = *input;
    display.cbSize = 0;
  } else if (!(FAutoConvert && ACMSuggestPCMFormat(input, &display) && display.wFormatTag &&
               ACMCanConvert(input, &display, true))) {
    return;
  }
  // Eight-bit PCM is unsigned with its middle at 128; wider samples are signed around 0.
  FSilence = display.wBitsPerSample == 8 ? 128 : 0;
  for (const TSlotEntry& s : FSlots)
    if (s.Display) s.Display->ApplyWaveFormat(&display);
}

void TZelConnector::Started() {
  inherited::Started();
  const WAVEFORMATEX* input = GetWaveFormat();
  if (GetComponentState().Contains(csDesigning) || !input || FActive) return;
  {
    TLockGuard guard(FLock);
    FreeBlock();
    const int32_t bufferSize = std::max<int32_t>(GetBufferSize(), 1);
    if (input->wFormatTag == WAVE_FORMAT_PCM) {
      FPCMInput = true;
      FDisplayFormat = *input;
      FDisplayFormat.cbSize = 0;
      FInputSize = FBlockSize = bufferSize;
      FInputBlock.assign(size_t(bufferSize), 0);
      FDisplayData = FInputBlock.data();
    } else if (FAutoConvert && ACMSuggestPCMFormat(input, &FDisplayFormat)) {
      // Whole source blocks: nothing of a block is cut off; held-back bytes stay with
      // the conversion stage that holds them.
      const int32_t align = std::max<int32_t>(input->nBlockAlign, 1);
      // Rounds up to whole blocks: a buffer of 1000 bytes with an alignment of 576 gives (1000 +
      // 575) / 576 = 2 blocks, so 1152 bytes.
      FInputSize = (bufferSize + align - 1) / align * align;
      FInputBlock.assign(size_t(FInputSize), 0);
      // The chain reads its source from FInputBlock, so that vector must not be resized while the
      // chain exists. The displays read the chain's last output directly.
      FChain = ACMCreateChain(input, &FDisplayFormat, FInputBlock.data(), true, FInputSize);
      if (FChain) {
        FConverting = true;
        FDisplayData = FChain->LastOutput;
        FBlockSize = int32_t(FChain->LastOutputSize);
      } else {
        FreeBlock();
      }
    }
    std::fill(std::begin(FDue), std::end(FDue), false);
    // Without a usable format the connector stays inactive and StoreBlock ignores incoming data.
    if (!(FPCMInput || FConverting) || !FDisplayData) return;
    FSilence = FDisplayFormat.wBitsPerSample == 8 ? 128 : 0;
    FStoredBytes = 0;
    FActive = true;
    ++FBlockSerial;
  }
  if (FInPump) TPump::Get().RecomputeSpeed();
  UpdateFormats();
  if (FEnabled && FRealTime) RequestStart();
}

void TZelConnector::FreeBlock() {
  // The chain goes before the input block it reads from.
  if (FChain) ACMFreeChain(FChain);
  FInputBlock.clear();
  FInputBlock.shrink_to_fit();
  FDisplayData = nullptr;
  FDisplayFormat = WAVEFORMATEX{};
  FPCMInput = FConverting = false;
  FBlockSize = FInputSize = FStoredBytes = 0;
  // Tells a pass further up the stack that its frame pointer is no longer valid.
  ++FBlockSerial;
}

void TZelConnector::Paused() {
  if (FActive && !FPaused) {
    {
      TLockGuard guard(FLock);
      FPaused = true;
      // The displays are fed silence while paused: the block is blanked here, and in real time
      // PauseTick marks it due again and again.
      if (FDisplayData) std::memset(FDisplayData, FSilence, size_t(FBlockSize));
    }
    if (FRealTime) SetPauseClient(true);
  }
  inherited::Paused();
}

void TZelConnector::Restarted() {
  if (FPaused) {
    // Cleared before the client is removed, so a pause tick arriving in between does nothing.
    FPaused = false;
    if (FRealTime) SetPauseClient(false);
  }
  inherited::Restarted();
}

void TZelConnector::Stopped() {
  if (FActive && !GetComponentState().Contains(csDesigning)) {
    // The pause tick runs with the timer's list locked: the client goes before the
    // connector's lock is taken, never while it is held.
    SetPauseClient(false);
    {
      TLockGuard guard(FLock);
      FActive = false;
      FPaused = false;
      FreeBlock();
    }
    StopPumping();
    if (FRefreshOnStop) ResetDisplays();
  }
  inherited::Stopped();
}

void TZelConnector::Flushed() {
  if (FActive) {
    TLockGuard guard(FLock);
    // Only the contents change; offsets and due flags stay, so frames still to come from this
    // block show silence.
    if (FDisplayData) std::memset(FDisplayData, FSilence, size_t(FBlockSize));
  }
  inherited::Flushed();
}

void TZelConnector::ResetDisplays() {
  for (const TSlotEntry& s : FSlots)
    if (s.Display) s.Display->ResetDisplay();
}

// The playing time of a buffer in milliseconds, at least ZelTimerPeriod: 4000 bytes at 8000 bytes
// per second give 500. Buffers from 8192 bytes on, or an unknown byte rate, use the period itself.
int32_t TZelConnector::PauseInterval(int32_t BufferSize, const WAVEFORMATEX& Format) {
  if (BufferSize >= 8192 || Format.nAvgBytesPerSec == 0) return ZelTimerPeriod;
  const int64_t ms = Round((long double)BufferSize * 1000 / Format.nAvgBytesPerSec);
  return int32_t(std::max<int64_t>(ms, ZelTimerPeriod));
}

void TZelConnector::SetPauseClient(bool Add) {
  // An existing client is removed in either case, so there is at most one. The call must not be
  // made while FLock is held, as the timer's list is locked during a pause tick.
  if (FPauseClient) RemoveTimerClient(std::exchange(FPauseClient, nullptr));
  if (!Add) return;
  const WAVEFORMATEX* input = GetWaveFormat();
  const int32_t interval = input ? PauseInterval(GetBufferSize(), *input) : ZelTimerPeriod;
  FPauseClient = AddTimerClient(
      interval, false, [](PZelTimerClient, void* Owner) { static_cast<TZelConnector*>(Owner)->PauseTick(); }, this);
  if (!FPauseClient) throw EOutOfResources("Not enough timers available");
}

void TZelConnector::PauseTick() {
  if (!FPaused) return;
  // Never waits on the lock: a pass that holds it may be waiting on the timer's list.
  if (FLock.TryEnter()) {
    MarkDue(FClock());
    FLock.Leave();
  } else {
    // The next Trigger sees the flag and marks the block due in place of this tick.
    FRestampPending = true;
  }
}

// Starts the block afresh: offsets return to 0 and waits count from Stamp. The caller holds FLock,
// and the raised serial ends a pass that was still handing out the earlier contents.
void TZelConnector::MarkDue(int64_t Stamp) {
  FStamp = Stamp;
  for (int g = 0; g < gCount; ++g)
    if (GroupPopulated(TGroup(g))) FDue[g] = true;
  std::fill(std::begin(FOffsets), std::end(FOffsets), 0);
  ++FBlockSerial;
}

void TZelConnector::StoreBlock(const void* Data, int32_t Bytes) {
  if (!FEnabled || !FActive || FPaused || !Data || Bytes <= 0) return;
  // Taken before the lock, so time spent waiting for a pass to finish doesn't delay the block's
  // schedule.
  const int64_t stamp = FClock();
  {
    TLockGuard guard(FLock);
    // Stopped may have come first on another thread.
    if (!FActive || FPaused || !FDisplayData) return;
    // Bytes beyond the size prepared by Started are dropped.
    const int32_t n = std::min(Bytes, FInputSize);
    std::memcpy(FInputBlock.data(), Data, size_t(n));
    int32_t stored = n;
    if (FConverting) {
      stored = ACMConvertChain(FChain, n);
      // The conversion may yield nothing for this input; the block is then not marked due.
      if (stored <= 0) return;
    }
    // Frames are served only up to this length, so a short block doesn't show leftovers of a
    // longer one.
    FStoredBytes = std::min(stored, FBlockSize);
    MarkDue(stamp);
  }
  // Trigger takes the lock itself, and its OnTrigger event should not run inside this one, so the
  // call stands outside the guard.
  if (!FRealTime && FAutoTrigger) Trigger();
}

void TZelConnector::BufferReady(PWaveHdr lpWaveHdr) {
  if (lpWaveHdr) {
    const TZelBufferHeader* next = lpWaveHdr->NextHeader;
    // With Synchronize the data of the following header is stored, if there is one, and IsDue
    // spreads its frames over time from now on.
    if (FSynchronize && next && lpWaveHdr->dwBytesRecorded > 0)
      StoreBlock(next->lpData, int32_t(next->dwBytesRecorded));
    else
      StoreBlock(lpWaveHdr->lpData, int32_t(lpWaveHdr->dwBytesRecorded));
  }
  inherited::BufferReady(lpWaveHdr);
}

void TZelConnector::BufferLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) {
  inherited::BufferLoad(lpWaveHdr, MoreBuffers);
  if (lpWaveHdr) StoreBlock(lpWaveHdr->lpData, int32_t(lpWaveHdr->dwBytesRecorded));
}

void TZelConnector::Refresh() {
  if (!FEnabled || !(FPumping || (FActive && !FRealTime))) return;
  // With AutoTrigger on, only tmTimer gets past this point; with it off the method is not looked
  // at.
  if (FAutoTrigger && FTriggerMethod != tmTimer) return;
  // Keeps trigger messages from piling up when the main thread is slower than the timer.
  if (FPendingRefresh > 0) return;
  if (GetCurrentThreadId() == MainThreadID()) return Trigger();
  HWND window = TPump::Get().Window;
  if (!window) return;
  // Counted before the post, because the main thread may handle the message and lower the count
  // before PostMessageA returns. A failed post takes it back.
  FPendingRefresh.fetch_add(1);
  if (!PostMessageA(window, ZM_CONNECTORTRIGGER, 0, reinterpret_cast<LPARAM>(this))) FPendingRefresh.fetch_sub(1);
}

bool TZelConnector::IsDue(int32_t Offset, int64_t Now) const {
  if (!FSynchronize || FDisplayFormat.nAvgBytesPerSec == 0) return true;
  // The time at which the byte at Offset falls due: offset 4410 at 176400 bytes per second waits
  // 25000 microseconds after the stamp, offset 0 not at all.
  const int64_t wait = int64_t(Offset) * 1000000 / int64_t(FDisplayFormat.nAvgBytesPerSec);
  return Now - FStamp >= wait;
}

// Gives the same frame start to each filled slot in the range. A false result makes Trigger drop
// the remaining groups. A handler may store a block on this thread, so FLock has to allow
// re-entry.
bool TZelConnector::Hand(TZelConnectorSlot First, TZelConnectorSlot Last, const uint8_t* Frame) {
  const uint32_t serial = FBlockSerial;
  for (int s = First; s <= Last; ++s) {
    if (!FSlots[s].Display) continue;
    FSlots[s].Display->ProcessFrame(Frame);
    // A display's handler stopped the chain or stored a block on this thread: the rest
    // of the pass would read a block that is gone or new.
    if (FBlockSerial != serial || !FActive) return false;
  }
  return true;
}

bool TZelConnector::ServeGroup(TGroup Group, int64_t Now) {
  if (Group == gOscopes) return ServeOscopes(Now);
  if (Group == gSpectrograms) return ServeSpectrograms(Now);
  static constexpr TZelConnectorSlot kFirst[] = {slLevel1, slMeter1, slOscope1, slLight1, slSpectrum1};
  static constexpr TZelConnectorSlot kLast[] = {slLevel2, slMeter2, slOscope2, slLight2, slSpectrum4};
  int32_t step = 0;
  // The largest frame size counts, so that the frame fits in the block for each display of the
  // group.
  for (int s = kFirst[Group]; s <= kLast[Group]; ++s)
    if (FSlots[s].Display) step = std::max(step, FSlots[s].Display->GetFrameSize());
  if (step <= 0) {
    FDue[Group] = false;
    return true;
  }
  const int32_t offset = FOffsets[Group];
  // The due flag stays set, so a later pass asks again.
  if (!IsDue(offset, Now)) return true;
  // Advanced before the frame is handed out: a display's handler may store a new block, whose
  // offset of 0 would otherwise be overwritten.
  FOffsets[Group] = offset + step;
  // With 2500 bytes stored and a step of 1000, frames start at 0 and 1000; at 2000 the end would
  // be 3000, so the group rests until the next block and the last 500 bytes are not shown.
  if (offset + step > FStoredBytes) {
    FDue[Group] = false;
    return true;
  }
  return Hand(kFirst[Group], kLast[Group], FDisplayData + offset);
}

bool TZelConnector::ServeOscopes(int64_t Now) {
  // The first filled slot decides for both whether the pair moves on by quarter steps.
  TZelFrameDisplay* lead = FSlots[slOscope1].Display ? FSlots[slOscope1].Display : FSlots[slOscope2].Display;
  int32_t step = 0;
  for (int s = slOscope1; s <= slOscope2; ++s)
    if (FSlots[s].Display) step = std::max(step, FSlots[s].Display->GetFrameSize());
  if (!lead || step <= 0) {
    FDue[gOscopes] = false;
    return true;
  }
  int32_t offset = FOffsets[gOscopes];
  int32_t distance = -1;
  // No crossing is sought while paused, when the block holds silence.
  if (FTriggerMode != tmNone && !FPaused && offset < FStoredBytes)
    distance = FindLevelCrossing(&FDisplayFormat, FDisplayData + offset, FStoredBytes - offset, FTriggerLevel,
                                 FTriggerMode == tmUpFlank ? 1 : 2, 0);
  if (!IsDue(offset, Now)) return true;
  int32_t start = offset;
  // A crossing shifts both this frame and the next: offset 1000, distance 200 and step 800 show
  // the frame at 1200 and continue at 2000. A distance of 0 or below changes nothing.
  if (distance > 0) start += distance, offset += distance;
  // A quarter of a short FFT length is no sample frame: step one frame at least.
  offset += lead->GetScroll() && lead->GetAccelerate()
                ? std::max<int32_t>(lead->GetQuarterStep(), std::max<int32_t>(FDisplayFormat.nBlockAlign, 1))
                : step;
  FOffsets[gOscopes] = offset;
  if (start + step > FStoredBytes) {
    FDue[gOscopes] = false;
    return true;
  }
  return Hand(slOscope1, slOscope2, FDisplayData + start);
}

bool TZelConnector::ServeSpectrograms(int64_t Now) {
  bool frameLeft = false;
  for (int i = 0; i < 2; ++i) {
    TZelFrameDisplay* d = FSlots[slSpectrogram1 + i].Display;
    if (!d) continue;
    const int32_t size = d->GetFrameSize();
    // Each spectrogram has its own offset, because their frame sizes may differ.
    int32_t& offset = FOffsets[gSpectrograms + i];
    if (size <= 0 || offset + size > FStoredBytes) continue;
    if (IsDue(offset, Now)) {
      const int32_t start = offset;
      // Accelerated displays get overlapping frames: size 1024 moves on by 256, so 2048 stored
      // bytes give five frames, starting at 0 to 1024. The minimum of 1 keeps sizes below 4
      // moving.
      offset += d->GetAccelerate() ? std::max(size / 4, 1) : size;
      const uint32_t serial = FBlockSerial;
      d->ProcessFrame(FDisplayData + start);
      if (FBlockSerial != serial || !FActive) return false;
    }
    // A display still waiting for its time also counts, so the group stays due until neither has a
    // whole frame left.
    frameLeft = frameLeft || offset + size <= FStoredBytes;
  }
  if (!frameLeft) FDue[gSpectrograms] = false;
  return true;
}

void TZelConnector::Trigger() {
  if (!FEnabled || !(FPumping || (!FRealTime && FActive))) return;
  {
    TLockGuard guard(FLock);
    if (!FActive || !FDisplayData) return;
    // Makes up for a pause tick that found the lock taken. It comes before now is read, so the
    // time since the stamp doesn't start out negative.
    if (FRestampPending.exchange(false) && FPaused) MarkDue(FClock());
    const int64_t now = FClock();
    for (int g = 0; g < gCount; ++g)
      if (FDue[g] && !ServeGroup(TGroup(g), now)) break;
  }
  // Fired after this pass has given up the lock, also when no frame was due, but not when the
  // connector has no active block.
  if (OnTrigger) OnTrigger(this);
}

void RegisterZelConect() { RegisterClass<TZelConnector>(); }
