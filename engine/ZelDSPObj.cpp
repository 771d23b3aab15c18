/*
 * Links sound components into chains through their Input and Output and moves formats, buffers and
 * state changes along them. A format flows towards the outputs, each member storing its own copy
 * before it passes it on; BufferLoad travels towards the inputs and BufferReady towards the
 * outputs. A sound device drives the members around it: its Opened, Started, Stopped and the like
 * walk its segment of the chain and hand over to the next device. Two process-wide locked lists
 * support this, one of components for link broadcasts and one of threads for
 * SynchronizeIfDSPThread.
 */
#include "ZelDSPObj.h"

#include <algorithm>

#include "classlib/Exceptions.h"
#include "classlib/SyncObjs.h"
#include "classlib/Thread.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWaveIO.h"

const TEnumType ZelCBModeType{"TZelCBMode", {"cmWindow", "cmCallback", "cmThread"}};
const TEnumType ZelTimeFormatsType{"TZelTimeFormats", {"tfMillisecond", "tfByte", "tfSample"}};
const TEnumType ZelChannelType{"TZelChannel", {"chBoth", "chLeft", "chRight"}};
const TEnumType ZelModeType{"TZelMode", {"mMono", "mStereo", "mMultiChannel"}};
const TEnumType ZelBitsType{"TZelBits", {"b8Bit", "b16Bit"}};

namespace {

// Members come and go on any thread that frees a component, and the broadcast reads the
// list meanwhile: the list is locked and lives as long as the process.
TLockedList<TZelDSPComponent>& Registry() {
  static auto* registry = new TLockedList<TZelDSPComponent>;
  return *registry;
}

// Partner property names are short strings of at most 20 characters.
std::string PartnerName(const std::string& Name) { return Name.substr(0, 20); }

bool Publishes(TComponent* Component, const char* Name) {
  // Looks the name up among the class's properties; CanConnectInput and CanConnectOutput use it to
  // turn down components without the matching end.
  return Component->ClassType().FindProp(Name) != nullptr;
}

bool IsDevice(const TZelDSPComponent* Member) {
  return dynamic_cast<const TZelCustomSoundComponent*>(Member) != nullptr;
}

}  // namespace

std::vector<TZelDSPComponent*> DSPComponentList() {
  return Registry().Snapshot();
}

void NotifyLinkChanging(TZelDSPComponent* Component, bool Side, const std::string& PropName) {
  // Over the members present when the broadcast starts. The lock (re-entrant) keeps a
  // member that another thread frees from leaving the list while it is told.
  Registry().Locked([&](const std::vector<TZelDSPComponent*>& Items) {
    const size_t count = Items.size();
    // The second bound ends the loop in time when a call makes the list shorter.
    for (size_t i = 0; i < count && i < Items.size(); ++i) Items[i]->LinkChanging(Component, Side, PropName);
  });
}

// ---- TZelDSPComponent ---------------------------------------------------------------
IMPLEMENT_CLASS(TZelCustomDSPComponent, TZelNonVisualComponent)
IMPLEMENT_CLASS(TZelDSPComponent, TZelCustomDSPComponent)

TZelDSPComponent::TZelDSPComponent(TComponent* AOwner) : TZelCustomDSPComponent(AOwner) {
  Registry().Add(this);
}

void TZelDSPComponent::Unlink() {
  // Comes first because FormatFlowSuspended looks for csDestroying: the format cleared below is
  // then not passed on by SetWaveFormat.
  Destroying();
  SetInput(nullptr);
  SetOutput(nullptr);
  SetWaveFormat(nullptr);
  Registry().Remove(this);
}

void TZelDSPComponent::BeforeDestruction() {
  // Unlinking here, while the derived object is still whole, lets virtual calls such as Stopped
  // reach its overrides. In the destructor they would end in this class.
  Unlink();
  inherited::BeforeDestruction();
}

TZelDSPComponent::~TZelDSPComponent() {
  Unlink();  // a no-op after BeforeDestruction; needed when deleted without Free
  void* format = FWaveFormat;
  GlobalFreeMem(format);
  FWaveFormat = nullptr;
}

bool TZelDSPComponent::FormatFlowSuspended() const {
  // While properties are being read the chain may be half linked, so formats are stored but not
  // sent; Loaded sends the stored one later.
  const TComponentState s = GetComponentState();
  return s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDestroying);
}

void TZelDSPComponent::Loaded() {
  inherited::Loaded();
  // Passing the own pointer skips the copy in SetWaveFormat and only sends the format to the
  // output.
  SetWaveFormat(FWaveFormat);
}

void TZelDSPComponent::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove || !AComponent) return;
  // A partner that is going away is unlinked here, so no pointer to it stays behind. SetInput and
  // SetOutput ask for this call with FreeNotification.
  if (AComponent == FInput.load()) SetInput(nullptr);
  if (AComponent == FOutput.load()) SetOutput(nullptr);
}

TZelDSPComponent* TZelDSPComponent::GetInput() const { return FInput; }
TZelDSPComponent* TZelDSPComponent::GetOutput() const { return FOutput; }

void TZelDSPComponent::SetInput(TZelDSPComponent* Value) {
  // A partner already set or one that cannot connect is ignored without an error.
  if (Value == FInput.load() || (Value && !CanConnectInput(Value))) return;
  Stopped();
  if (FInput.load()) {
    // Must precede SetInputLink: the old partner drops its end in LinkChanging only while this
    // Input still points to it.
    NotifyLinkChanging(this, false, "Input");
    SetInputLink(nullptr, "");
    // Without an input there is no format, and the members after this one learn it too.
    InputFormatChanged(nullptr);
  }
  if (!Value) return;
  // Value may still feed another component; that one lets go of its Input before Value is linked
  // here.
  NotifyLinkChanging(Value, true, "Output");
  SetInputLink(Value, "Output");
  // Sets the other end directly. Going through SetOutput would run the whole linking again from
  // that side.
  Value->SetOutputLink(this, "Input");
  FreeNotification(Value);
  PropagateFormat();
}

void TZelDSPComponent::SetOutput(TZelDSPComponent* Value) {
  if (Value == FOutput.load() || (Value && !CanConnectOutput(Value))) return;
  Stopped();
  if (TZelDSPComponent* old = FOutput) {
    NotifyLinkChanging(this, true, "Output");
    // The old partner loses its format along with the link, and passes that on to its own output.
    old->InputFormatChanged(nullptr);
    SetOutputLink(nullptr, "");
  }
  if (!Value) return;
  NotifyLinkChanging(Value, false, "Input");
  SetOutputLink(Value, "Input");
  Value->SetInputLink(this, "Output");
  FreeNotification(Value);
  PropagateFormat();
}

void TZelDSPComponent::SetInputLink(TZelDSPComponent* Component, const std::string& PropName) {
  FInput = Component;
  FInputPartnerProperty = PartnerName(PropName);
}

void TZelDSPComponent::SetOutputLink(TZelDSPComponent* Component, const std::string& PropName) {
  FOutput = Component;
  FOutputPartnerProperty = PartnerName(PropName);
}

bool TZelDSPComponent::CanConnectInput(TComponent* Component) {
  auto* c = dynamic_cast<TZelDSPComponent*>(Component);
  if (!c || c == this || !Publishes(c, "Output")) return false;
  TZelDSPComponent* output = FOutput;
  // Asks each member down the chain, and a member refuses itself, so no ring can form. With A
  // feeding B and B feeding C, C as input of A is passed from A to B to C, where c == this.
  return output ? output->CanConnectInput(c) : true;
}

bool TZelDSPComponent::CanConnectOutput(TComponent* Component) {
  auto* c = dynamic_cast<TZelDSPComponent*>(Component);
  if (!c || c == this || (!Publishes(c, "Input") && !c->HiddenInputAllowed)) return false;
  TZelDSPComponent* input = FInput;
  // The same test up the chain, for a component that is to become the output.
  return input ? input->CanConnectOutput(c) : true;
}

void TZelDSPComponent::LinkChanging(TZelDSPComponent* Component, bool Side, const std::string& PropName) {
  // The partner's back-pointing property is Input or Output, so it is read directly.
  if (Side) {
    // Drops the link only when both ends still point at each other through the named property. The
    // broadcast reaches unrelated members as well, and they must stay as they are.
    if (Component && Component == FInput.load() && FInputPartnerProperty == PropName &&
        ((PropName == "Output" && Component->GetOutput() == this) ||
         (PropName == "Input" && Component->GetInput() == this)))
      SetInputLink(nullptr, "");
  } else {
    if (Component && Component == FOutput.load() && FOutputPartnerProperty == PropName &&
        ((PropName == "Input" && Component->GetInput() == this) ||
         (PropName == "Output" && Component->GetOutput() == this)))
      SetOutputLink(nullptr, "");
  }
}

PWAVEFORMATEX TZelDSPComponent::GetWaveFormat() const { return FWaveFormat; }

void TZelDSPComponent::SetWaveFormat(const WAVEFORMATEX* Format) {
  // The own pointer means an unchanged format: no stop and no copy, just the sending below.
  if (Format != FWaveFormat) {
    if (FStarted) Stopped();
    // Copy before freeing: the caller's record must stay readable while it is copied.
    PWAVEFORMATEX copy = CopyWaveFormat(Format);
    void* old = FWaveFormat;
    FWaveFormat = copy;
    GlobalFreeMem(old);
  }
  if (FormatFlowSuspended()) return;
  if (TZelDSPComponent* output = FOutput) output->InputFormatChanged(FWaveFormat);
}

void TZelDSPComponent::InputFormatChanged(const WAVEFORMATEX* Format) { SetWaveFormat(Format); }

void TZelDSPComponent::PropagateFormat() {
  if (FormatFlowSuspended()) return;
  // A member with an input takes over that format, and SetWaveFormat carries it on. The head of a
  // chain has none to take and offers its own.
  if (TZelDSPComponent* input = FInput) InputFormatChanged(input->GetWaveFormat());
  else if (TZelDSPComponent* output = FOutput) output->InputFormatChanged(FWaveFormat);
}

// While open this is the size rounded by Opened; a new FBufferSize shows after the next opening.
int32_t TZelDSPComponent::GetBufferSize() { return FOpened ? FRealBufferSize : FBufferSize; }

void TZelDSPComponent::SetBufferSize(int32_t Value) {
  if (Value == FBufferSize) return;
  if (FStarted) Stopped();
  FBufferSize = Value;
}

void TZelDSPComponent::Opened() {
  if (FOpened) return;
  if (FWaveFormat) {
    // A format may carry nBlockAlign 0; count it as one byte per frame.
    const int32_t align = FWaveFormat->nBlockAlign ? FWaveFormat->nBlockAlign : 1;
    // Rounds down to whole blocks, but never below one: 1000 bytes at align 6 give 996, and 3
    // bytes at align 4 give 4.
    FRealBufferSize = std::max(FBufferSize - FBufferSize % align, align);
  } else {
    FRealBufferSize = FBufferSize;
  }
  FOpened = true;
  FStarted = false;
  FPaused = false;
}

void TZelDSPComponent::Closed() { FOpened = false; }

void TZelDSPComponent::Started() {
  // Starting a component that is not open has no effect.
  if (FOpened) FStarted = true;
}

void TZelDSPComponent::Paused() { FPaused = true; }
void TZelDSPComponent::Restarted() { FPaused = false; }

void TZelDSPComponent::Stopped() {
  if (!FStarted) return;
  FStarted = false;
  FPaused = false;
}

void TZelDSPComponent::Flushed() {}
void TZelDSPComponent::Looped() {}

void TZelDSPComponent::BufferReady(PWaveHdr LpWaveHdr) {
  if (OnBufferReady) OnBufferReady(this, LpWaveHdr);
  // The same header goes on to the output, so what the handler changed in it is seen further down
  // the chain.
  if (TZelDSPComponent* output = FOutput) output->BufferReady(LpWaveHdr);
}

void TZelDSPComponent::BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) {
  // The own handler runs before the input is asked. MoreBuffers is one shared variable that each
  // of them can change.
  if (OnBufferLoad) OnBufferLoad(this, LpWaveHdr, MoreBuffers);
  if (TZelDSPComponent* input = FInput) input->BufferLoad(LpWaveHdr, MoreBuffers);
}

// ---- TZelCustomSoundComponent -------------------------------------------------------
IMPLEMENT_CLASS(TZelCustomSoundComponent, TZelDSPComponent)
IMPLEMENT_CLASS(TZelCustomWaveOutComponent, TZelCustomSoundComponent)

TZelDSPComponent* TZelCustomSoundComponent::SegmentStart(bool MarkUpstream) {
  TZelDSPComponent* member = this;
  while (TZelDSPComponent* input = member->GetInput()) {
    if (IsDevice(input)) {
      if (MarkUpstream) FUpstreamDevice = true;
      // With a device upstream the members between belong to that device's segment, so this one
      // begins at itself. Without one it begins at the head of the chain.
      return this;
    }
    member = input;
  }
  return member;
}

TZelCustomSoundComponent* TZelCustomSoundComponent::NextDevice() const {
  for (TZelDSPComponent* m = GetOutput(); m; m = m->GetOutput())
    if (auto* device = dynamic_cast<TZelCustomSoundComponent*>(m)) return device;
  return nullptr;
}

// The walks that undo what a walk of the given kind brings the device to.
uint32_t TZelCustomSoundComponent::UndoingWalks(TWalk Kind) {
  // Each bit stands for one kind of walk, so sets of kinds combine with |.
  const uint32_t closing = 1u << wkClosed, stopping = closing | 1u << wkStopped;
  switch (Kind) {
    case wkOpened: return closing;
    case wkStarted: return stopping;
    case wkPaused: return stopping | 1u << wkRestarted;
    case wkRestarted: return stopping | 1u << wkPaused;
    case wkFlushed:
    case wkLooped: return closing;
    default: return 0;
  }
}

bool TZelCustomSoundComponent::Walk(TWalk Kind, const std::function<void(TZelDSPComponent*)>& Notify) {
  // A notified member can call back into this device, for instance to close it while it is
  // starting. FWalksBegun counts the walks begun of each kind; if the sum of the undoing kinds has
  // moved, this walk is out of date, stops and returns false, and the caller leaves its own state
  // alone.
  const uint32_t undoing = UndoingWalks(Kind);
  auto undone = [this, undoing] {
    uint32_t sum = 0;
    for (int k = 0; k < wkCount; ++k)
      if (undoing & (1u << k)) sum += FWalksBegun[k];
    return sum;
  };
  const uint32_t before = undone();
  ++FWalksBegun[Kind];
  // Closing and stopping tell the next device before the members here; other walks reach it last,
  // after the members that feed it.
  const bool nextFirst = Kind == wkClosed || Kind == wkStopped;
  if (nextFirst)
    if (TZelCustomSoundComponent* next = NextDevice()) Notify(next);
  for (TZelDSPComponent* m = SegmentStart(false); m; m = m->GetOutput()) {
    if (undone() != before) return false;
    // The device itself is left out: its caller changes its state after the walk.
    if (m == this) continue;
    if (IsDevice(m)) {
      if (!nextFirst) Notify(m);
      // The next device walks its own segment when notified, so going on would tell its members
      // twice.
      break;
    }
    Notify(m);
  }
  return undone() == before;
}

void TZelCustomSoundComponent::Opened() {
  // Worked out anew at each opening, since the links may have changed since the last one.
  FUpstreamDevice = false;
  SegmentStart(true);
  const int32_t size = GetBufferSize();
  if (!Walk(wkOpened, [size](TZelDSPComponent* M) {
        // The size must be set first, because Opened derives the real buffer size from it.
        M->SetBufferSize(size);
        M->Opened();
      }))
    return;
  TZelDSPComponent::Opened();
}

void TZelCustomSoundComponent::Closed() {
  // No kind of walk undoes a close or a stop, so this one runs to its end and the result is not
  // needed.
  Walk(wkClosed, [](TZelDSPComponent* M) { M->Closed(); });
  TZelDSPComponent::Closed();
}

void TZelCustomSoundComponent::Stopped() {
  Walk(wkStopped, [](TZelDSPComponent* M) { M->Stopped(); });
  TZelDSPComponent::Stopped();
}

void TZelCustomSoundComponent::Started() {
  // The device counts as started only if no stop or close came in during the walk.
  if (Walk(wkStarted, [](TZelDSPComponent* M) { M->Started(); })) TZelDSPComponent::Started();
}

void TZelCustomSoundComponent::Paused() {
  if (Walk(wkPaused, [](TZelDSPComponent* M) { M->Paused(); })) TZelDSPComponent::Paused();
}

void TZelCustomSoundComponent::Restarted() {
  if (Walk(wkRestarted, [](TZelDSPComponent* M) { M->Restarted(); })) TZelDSPComponent::Restarted();
}

void TZelCustomSoundComponent::Flushed() {
  if (Walk(wkFlushed, [](TZelDSPComponent* M) { M->Flushed(); })) TZelDSPComponent::Flushed();
}

void TZelCustomSoundComponent::Looped() {
  if (Walk(wkLooped, [](TZelDSPComponent* M) { M->Looped(); })) TZelDSPComponent::Looped();
}

namespace {
[[noreturn]] void Abstract() { throw EAbstractError("Abstract Error"); }
}  // namespace

// These have no behaviour at this level: a descendant must override the ones it uses, and a call
// that ends here raises EAbstractError.
void TZelCustomSoundComponent::SetNumBuffers(int32_t) { Abstract(); }
int32_t TZelCustomSoundComponent::GetNumBuffers() { Abstract(); }
void TZelCustomSoundComponent::SetDeviceID(TZelDeviceId) { Abstract(); }
TZelDeviceId TZelCustomSoundComponent::GetDeviceID() { Abstract(); }
void TZelCustomSoundComponent::SetProductName(const std::string&) { Abstract(); }
std::string TZelCustomSoundComponent::GetProductName() { Abstract(); }
void TZelCustomSoundComponent::SetCallBackMode(TZelCBMode) { Abstract(); }
TZelCBMode TZelCustomSoundComponent::GetCallBackMode() { Abstract(); }

// ---- TZelDSPThread ------------------------------------------------------------------
// Device threads free themselves on their own thread while the main thread creates the
// next one and other threads look them up: the list is locked and never freed.
namespace {

TLockedList<TZelDSPThread>& Threads() {
  static auto* registry = new TLockedList<TZelDSPThread>;
  return *registry;
}

}  // namespace

IMPLEMENT_CLASS(TZelDSPThread, TZelThreadEx)

TZelDSPThread::TZelDSPThread(TZelDSPComponent* Component) : TZelThreadEx(true), FComponent(Component) {
  Threads().Add(this);
}

TZelDSPThread::~TZelDSPThread() {
  Threads().Remove(this);
}

int DSPThreadCount() {
  return Threads().Count();
}

void SynchronizeIfDSPThread(const std::function<void()>& Method) {
  const DWORD caller = GetCurrentThreadId();
  if (caller != MainThreadID()) {
    TZelDSPThread* found = Threads().Locked([caller](const std::vector<TZelDSPThread*>& Items) -> TZelDSPThread* {
      for (TZelDSPThread* t : Items)
        if (t->GetThreadID() == caller) return t;
      return nullptr;
    });
    // The caller is that thread, so the object outlives this call.
    if (found) {
      // Called after the list lock is released. The main thread takes that lock to create a
      // thread, and would wait for this one while this one waits for it.
      found->Synchronize(Method);
      return;
    }
  }
  // The main thread, and threads that are not in the list, run Method directly where they are.
  Method();
}

const TEnumType ThreadPriorityType{
    "TThreadPriority", {"tpIdle", "tpLowest", "tpLower", "tpNormal", "tpHigher", "tpHighest", "tpTimeCritical"}};
