// The buffer chain: linking, cycles, format flow, buffer sizes at open, the device
// segment walks, push and pull, removal and loading from a stored form.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/FormReader.h"
#include "engine/ZelDSPObj.h"

namespace {

// Shared by all the recording classes, so one list shows the order of calls across members. It has
// no lock, which is why the threaded tests use members that do not write to it.
std::vector<std::string> journal;

// The derived fields follow from the others: two channels of 16 bits give a block of 4 bytes, and
// at 44100 frames a second 176400 bytes a second.
WAVEFORMATEX Pcm(DWORD rate, WORD channels = 2, WORD bits = 16) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// A member without a format reports 0, so the tests can compare "no format" like any other rate.
DWORD RateOf(TZelDSPComponent* m) { return m->GetWaveFormat() ? m->GetWaveFormat()->nSamplesPerSec : 0; }

// A plain member that records the notifications it receives.
class TRecMember : public TZelDSPComponent {
  DECLARE_CLASS(TRecMember, TZelDSPComponent)
  using TZelDSPComponent::TZelDSPComponent;
  // The published links decide which sides of the member can be connected. This class publishes
  // both, so it can stand anywhere in a chain.
  static std::vector<TPropInfo> PublishedProps() {
    return {PublishInput<TRecMember>(), PublishOutput<TRecMember>(), PublishBufferSize<TRecMember>(),
            PublishOnBufferReady(), PublishOnBufferLoad()};
  }
  // Runs after each note, as a handler of that notification would.
  std::function<void(const std::string& what)> onNote;
  // Each override logs before it calls inherited, so onNote acts before the base class has handled
  // the notification. For a buffer, the member's own entry therefore comes before its event and
  // before the next member's entry.
  void Log(const char* what) {
    journal.push_back(GetName() + ":" + what);
    if (onNote) onNote(what);
  }
  void Opened() override { Log("Opened"); inherited::Opened(); }
  void Closed() override { Log("Closed"); inherited::Closed(); }
  void Started() override { Log("Started"); inherited::Started(); }
  void Paused() override { Log("Paused"); inherited::Paused(); }
  void Restarted() override { Log("Restarted"); inherited::Restarted(); }
  void Stopped() override { Log("Stopped"); inherited::Stopped(); }
  void Flushed() override { Log("Flushed"); inherited::Flushed(); }
  void Looped() override { Log("Looped"); inherited::Looped(); }
  void BufferReady(PWaveHdr h) override { Log("Ready"); inherited::BufferReady(h); }
  void BufferLoad(PWaveHdr h, bool& more) override { Log("Load"); inherited::BufferLoad(h, more); }
};
IMPLEMENT_CLASS_PROPS(TRecMember, TZelDSPComponent)

// A source: publishes only Output; its SampleRate property sets its format.
class TFakeSource : public TZelDSPComponent {
  DECLARE_CLASS(TFakeSource, TZelDSPComponent)
  using TZelDSPComponent::TZelDSPComponent;
  static std::vector<TPropInfo> PublishedProps() {
    return {PublishOutput<TFakeSource>(),
            published::Int<TFakeSource>("SampleRate", &TFakeSource::GetSampleRate, &TFakeSource::SetSampleRate)};
  }
  int GetSampleRate() const { return int(FWaveFormat ? FWaveFormat->nSamplesPerSec : 0); }
  // f lives only for this call, so the pointer handed to SetWaveFormat must not be kept after it
  // returns.
  void SetSampleRate(int rate) {
    WAVEFORMATEX f = Pcm(DWORD(rate));
    SetWaveFormat(&f);
  }
  int fills = 0;
  // There is no inherited call, so a pull ends here. Half the buffer is reported as filled, 32
  // bytes of 64, and more is true for the first two fills and false from the third on.
  void BufferLoad(PWaveHdr h, bool& more) override {
    journal.push_back(GetName() + ":Fill");
    h->dwBytesRecorded = h->dwBufferLength / 2;
    more = ++fills < 3;
  }
};
IMPLEMENT_CLASS_PROPS(TFakeSource, TZelDSPComponent)

// A sink: publishes only Input.
class TFakeSink : public TZelDSPComponent {
  DECLARE_CLASS(TFakeSink, TZelDSPComponent)
  using TZelDSPComponent::TZelDSPComponent;
  static std::vector<TPropInfo> PublishedProps() { return {PublishInput<TFakeSink>()}; }
};
IMPLEMENT_CLASS_PROPS(TFakeSink, TZelDSPComponent)

// A device maps its notifications onto its own operations, which run the segment walks.
class TFakeDevice : public TZelCustomSoundComponent {
  DECLARE_CLASS(TFakeDevice, TZelCustomSoundComponent)
  using TZelCustomSoundComponent::TZelCustomSoundComponent;
  static std::vector<TPropInfo> PublishedProps() {
    return {PublishInput<TFakeDevice>(), PublishOutput<TFakeDevice>()};
  }
  // These flags make the operations below safe to repeat: a call that would change nothing returns
  // without logging or walking the segment.
  bool open = false, started = false, paused = false;
  void Log(const char* what) { journal.push_back(GetName() + ":" + what); }

  // The flag is set before the walk, so a member that closes the device during it finds it open
  // and Close takes effect. The base method is named explicitly because a plain Opened() would
  // reach the override below, come back here, see open set and return without walking anything.
  void Open() {
    if (open) return;
    open = true;
    Log("Open");
    TZelCustomSoundComponent::Opened();
  }
  // A running device is stopped first, so the members receive Stopped before Closed. The flag is
  // cleared before the walk, and a second Close during it returns at once.
  void Close() {
    if (!open) return;
    Stop();
    open = false;
    Log("Close");
    TZelCustomSoundComponent::Closed();
  }
  // Starting a closed device opens it, so a Started that arrives from upstream can also produce an
  // Open entry.
  void Start() {
    Open();
    if (started) return;
    started = true;
    Log("Start");
    TZelCustomSoundComponent::Started();
  }
  void Stop() {
    if (!started) return;
    // A stop also ends a pause, so a later Restart does nothing until the device has been started
    // and paused again.
    started = paused = false;
    Log("Stop");
    TZelCustomSoundComponent::Stopped();
  }
  void Pause() {
    // Only a running device that is not already paused can pause, which keeps paused from being
    // set while started is false.
    if (!started || paused) return;
    paused = true;
    Log("Pause");
    TZelCustomSoundComponent::Paused();
  }
  void Restart() {
    if (!paused) return;
    paused = false;
    Log("Restart");
    TZelCustomSoundComponent::Restarted();
  }
  // A notification from a device further up arrives here and becomes this device's own operation,
  // which then walks its own segment. This is how one device drives the next.
  void Opened() override { Open(); }
  void Closed() override { Close(); }
  void Started() override { Start(); }
  void Stopped() override { Stop(); }
  void Paused() override { Pause(); }
  void Restarted() override { Restart(); }
};
IMPLEMENT_CLASS_PROPS(TFakeDevice, TZelCustomSoundComponent)

// A member that records nothing, for use from several threads.
class TQuietMember : public TZelDSPComponent {
  DECLARE_CLASS(TQuietMember, TZelDSPComponent)
  using TZelDSPComponent::TZelDSPComponent;
  static std::vector<TPropInfo> PublishedProps() {
    return {PublishInput<TQuietMember>(), PublishOutput<TQuietMember>()};
  }
};
IMPLEMENT_CLASS_PROPS(TQuietMember, TZelDSPComponent)

template <class T>
T* Make(TComponent* AOwner, const std::string& name) {
  // The owner frees the component. With a null owner that would be left to the caller. The name is
  // what identifies the member in the journal.
  T* c = NewObject<T>(AOwner);
  c->SetName(name);
  return c;
}

class DSPChain : public ::testing::Test {
 protected:
  // The journal outlives each fixture, so entries written while an earlier test's members were
  // destroyed could still be in it.
  void SetUp() override { journal.clear(); }
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  template <class T = TRecMember>
  T* Add(const std::string& name) {
    return Make<T>(form.get(), name);
  }
  // Links the members in order, Output by Output.
  void Chain(std::initializer_list<TZelDSPComponent*> members) {
    TZelDSPComponent* previous = nullptr;
    for (TZelDSPComponent* m : members) {
      // Setting one side is enough, because linking also sets the partner's Input.
      if (previous) previous->SetOutput(m);
      previous = m;
    }
  }
  // Returns the entries so far and leaves the journal empty, so each expectation covers only the
  // calls since the last Take. Called without using the result, it discards the entries of the
  // setup.
  std::vector<std::string> Take() {
    std::vector<std::string> j;
    j.swap(journal);
    return j;
  }
};

TEST_F(DSPChain, LinkingIsMutualAndRelinkingDropsTheOldPartner) {
  TFakeSource* a = Add<TFakeSource>("A");
  TRecMember* b = Add("B");
  TRecMember* c = Add("C");
  TRecMember* d = Add("D");
  // The starting chain is C, B, D, with A alone. A's format therefore cannot reach D until A takes
  // C's place in front of B.
  c->SetOutput(b);
  b->SetOutput(d);
  WAVEFORMATEX f = Pcm(22050);
  a->SetWaveFormat(&f);
  EXPECT_EQ(RateOf(d), 0u);

  a->SetOutput(b);  // B already has the Input C
  EXPECT_EQ(c->GetOutput(), nullptr);
  EXPECT_EQ(b->GetInput(), a);
  EXPECT_EQ(a->GetOutput(), b);
  // The name is that of the property on the other side: B's Input is connected to A's Output. An
  // unlinked side gives an empty string.
  EXPECT_EQ(b->GetInputPartnerProperty(), "Output");
  EXPECT_EQ(a->GetOutputPartnerProperty(), "Input");
  EXPECT_EQ(c->GetOutputPartnerProperty(), "");
  EXPECT_EQ(RateOf(b), 22050u);
  EXPECT_EQ(RateOf(d), 22050u) << "the format runs on down B's chain";
  // This compares addresses, not contents; the formats themselves are equal.
  EXPECT_NE(b->GetWaveFormat(), a->GetWaveFormat()) << "each member keeps its own copy";

  // The mirror: D takes C as Input, so B loses its Output and D keeps the format it has.
  d->SetInput(c);
  EXPECT_EQ(b->GetOutput(), nullptr);
  EXPECT_EQ(c->GetOutput(), d);
  EXPECT_EQ(RateOf(d), 0u) << "C has no format, and linking passes C's";
  // B lost its Output, but it is still fed by A, and a cut changes the format only on the
  // downstream side.
  EXPECT_EQ(RateOf(b), 22050u);
}

TEST_F(DSPChain, SettingThePresentPartnerDoesNothing) {
  TFakeDevice* dev = Add<TFakeDevice>("Dev");
  TRecMember* m = Add("M");
  dev->SetOutput(m);
  // Start also opens the device, and its walk puts M into the started state that the repeated
  // links must not disturb.
  dev->Start();
  EXPECT_TRUE(m->IsStarted());
  Take();
  m->SetInput(dev);
  dev->SetOutput(m);
  EXPECT_TRUE(Take().empty()) << "not even Stopped";
  EXPECT_TRUE(m->IsStarted());
  m->SetInput(nullptr);
  // Taking a member off a running device stops it, so the silence above shows that setting the
  // same partner did not unlink and relink.
  EXPECT_EQ(Take(), (std::vector<std::string>{"M:Stopped"}));
  EXPECT_EQ(dev->GetOutput(), nullptr);
}

TEST_F(DSPChain, PartnersThatDoNotFitAreRefusedWithoutChange) {
  TFakeSource* src = Add<TFakeSource>("Src");
  TRecMember* a = Add("A");
  TRecMember* b = Add("B");
  TRecMember* c = Add("C");
  TFakeSink* sink = Add<TFakeSink>("Sink");
  TComponent* stranger = Add<TComponent>("Stranger");
  Chain({a, b, c});

  // In each case the partner would close a loop or has no property for the side it is needed on.
  // The chain A, B, C must look the same after every attempt.
  struct Case {
    const char* what;
    TZelDSPComponent* m;
    bool input;  // SetInput, else SetOutput
    TComponent* partner;
  } cases[] = {
      {"a cycle through Input", a, true, c},   {"a cycle through Output", c, false, a},
      {"a two-member cycle", b, false, a},     {"itself as Input", b, true, b},
      {"itself as Output", b, false, b},       {"a sink as Input", a, true, sink},
      {"a source as Output", c, false, src},   {"not a chain member", a, true, stranger},
  };
  for (const Case& k : cases) {
    Take();
    // The cast gives null for the stranger, and passing null to SetInput would mean unlinking, not
    // a refused partner. That is why this case asks CanConnectInput instead.
    auto* asMember = dynamic_cast<TZelDSPComponent*>(k.partner);
    if (k.partner == stranger) EXPECT_FALSE(a->CanConnectInput(stranger));
    else if (k.input) k.m->SetInput(asMember);
    else k.m->SetOutput(asMember);
    // An empty journal shows that the refusal comes before any present link is touched.
    EXPECT_TRUE(Take().empty()) << k.what;
    EXPECT_EQ(a->GetInput(), nullptr) << k.what;
    EXPECT_EQ(a->GetOutput(), b) << k.what;
    EXPECT_EQ(b->GetOutput(), c) << k.what;
    EXPECT_EQ(c->GetOutput(), nullptr) << k.what;
  }
  // A member without an Input property may be an Output while it allows it.
  EXPECT_FALSE(c->CanConnectOutput(src));
  // The table above refused this same source as an Output while the flag was at its default.
  src->HiddenInputAllowed = true;
  c->SetOutput(src);
  EXPECT_EQ(c->GetOutput(), src);
  EXPECT_EQ(src->GetInput(), c);
}

TEST_F(DSPChain, UnlinkingPassesAnEmptyFormatAndRelinkingTheNewOne) {
  TFakeSource* src = Add<TFakeSource>("Src");
  TRecMember* a = Add("A");
  TRecMember* b = Add("B");
  TRecMember* c = Add("C");
  Chain({src, a, b, c});
  src->SetSampleRate(44100);
  for (auto* m : {a, b, c}) EXPECT_EQ(RateOf(m), 44100u) << m->GetName();

  // The cut lies between A and B: A still hangs on the source and keeps its format, while B and
  // everything after it lose theirs.
  b->SetInput(nullptr);
  EXPECT_EQ(RateOf(a), 44100u);
  EXPECT_EQ(RateOf(b), 0u);
  EXPECT_EQ(RateOf(c), 0u);

  // This change reaches only A, because B is detached. The link that follows must therefore carry
  // 8000 and not the rate B had before.
  src->SetSampleRate(8000);
  b->SetInput(a);
  for (auto* m : {a, b, c}) EXPECT_EQ(RateOf(m), 8000u) << m->GetName();

  a->SetOutput(nullptr);  // the other side
  EXPECT_EQ(RateOf(a), 8000u);
  EXPECT_EQ(RateOf(b), 0u);
  EXPECT_EQ(RateOf(c), 0u);
}

TEST_F(DSPChain, BufferSizeIsCutToWholeFramesWhileOpened) {
  struct Case {
    // The size is rounded down to a multiple of the block: 4410 / 4 is 1102 whole frames, or 4408
    // bytes, and 4411 / 6 is 735, or 4410 bytes. A size below one frame becomes one frame, so 3
    // gives 4 and not 0. With a zero block or no format there is nothing to divide by and the size
    // stays.
    int32_t deviceSize;
    int align;  // 0: the format says 0; -1: no format
    int32_t opened;
  } cases[] = {
      {4410, 4, 4408}, {4408, 4, 4408}, {3, 4, 4}, {4410, -1, 4410}, {4410, 0, 4410}, {4410, 6, 4410},
      {4411, 6, 4410},
  };
  for (const Case& k : cases) {
    TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
    auto* dev = Make<TFakeDevice>(owner.get(), "Dev");
    auto* m = Make<TRecMember>(owner.get(), "M");
    dev->SetOutput(m);
    dev->SetBufferSize(k.deviceSize);
    if (k.align >= 0) {
      WAVEFORMATEX f = Pcm(44100);
      // The block is overwritten after Pcm has computed it, which allows values such as 0 and 6
      // that the default arguments do not give.
      f.nBlockAlign = WORD(k.align);
      dev->SetWaveFormat(&f);
    }
    dev->Open();
    EXPECT_EQ(m->GetBufferSize(), k.opened) << k.deviceSize << " " << k.align;
    EXPECT_EQ(m->GetRealBufferSize(), k.opened);
    dev->Close();
    // The cut applies only while open; closing brings back the size that was set, so rounding does
    // not accumulate over repeated openings.
    EXPECT_EQ(m->GetBufferSize(), k.deviceSize) << k.deviceSize << " " << k.align;
  }
}

TEST_F(DSPChain, OutputOpensItsWholeSegmentSourceFirst) {
  // file source -> sound-card output -> peak detector -> connector
  TRecMember* file = Add("File");
  TFakeDevice* out = Add<TFakeDevice>("Out");
  TRecMember* peak = Add("Peak");
  TRecMember* conn = Add("Conn");
  Chain({file, out, peak, conn});
  out->SetBufferSize(8192);
  Take();
  out->Open();
  // The device acts first, then the members above it, then those below, so the source is open
  // before anything that receives its data.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Out:Open", "File:Opened", "Peak:Opened", "Conn:Opened"}));
  for (auto* m : {file, peak, conn}) {
    EXPECT_TRUE(m->IsOpened()) << m->GetName();
    EXPECT_EQ(m->GetBufferSize(), 8192) << m->GetName();
  }
  // File stands above Out but is not a device, so Out has no device driving it.
  EXPECT_FALSE(out->GetUpstreamDevice());
  out->Start();
  EXPECT_EQ(Take(), (std::vector<std::string>{"Out:Start", "File:Started", "Peak:Started", "Conn:Started"}));
  out->Pause();
  out->Restart();
  EXPECT_EQ(Take(), (std::vector<std::string>{"Out:Pause", "File:Paused", "Peak:Paused", "Conn:Paused",
                                               "Out:Restart", "File:Restarted", "Peak:Restarted",
                                               "Conn:Restarted"}));
  // The device is still running after the restart, so Close first runs a complete Stopped walk and
  // only then the Closed walk.
  out->Close();
  EXPECT_EQ(Take(), (std::vector<std::string>{"Out:Stop", "File:Stopped", "Peak:Stopped", "Conn:Stopped",
                                               "Out:Close", "File:Closed", "Peak:Closed", "Conn:Closed"}));
}

// A member's handler that stops or closes the device during the device's own walk ends
// that walk: nothing after the member is started, restarted or opened by it.
TEST_F(DSPChain, AWalkEndsWhereAMemberStopsOrClosesItsDevice) {
  struct Case {
    const char* note;    // the notification whose handler acts
    const char* action;  // "Stop" or "Close" on the walking device
    std::vector<std::string> notAfter;  // none of these may follow the action
  };
  // The lists include Out:Open where a close follows Started or Paused, because a Started that
  // reached Out too late would open it again through its own Start. Opened needs no such extra
  // entry.
  const std::vector<Case> cases{
      {"Opened", "Close", {"B:Opened", "Out:Open", "C:Opened"}},
      {"Started", "Stop", {"B:Started", "Out:Start", "C:Started"}},
      {"Started", "Close", {"B:Started", "Out:Start", "Out:Open", "C:Started"}},
      {"Restarted", "Stop", {"B:Restarted", "Out:Restart", "C:Restarted"}},
      {"Paused", "Close", {"B:Paused", "Out:Pause", "Out:Open", "C:Paused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.note) + " -> " + c.action);
    TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
    auto* in = Make<TFakeDevice>(owner.get(), "In");
    auto* a = Make<TRecMember>(owner.get(), "A");
    auto* b = Make<TRecMember>(owner.get(), "B");
    auto* out = Make<TFakeDevice>(owner.get(), "Out");
    auto* last = Make<TRecMember>(owner.get(), "C");
    Chain({in, a, b, out, last});
    // These calls bring the chain to the state just before the notification under test. They run
    // before onNote is assigned, so the handler cannot act on them.
    if (std::string(c.note) != "Opened") in->Open();
    if (std::string(c.note) == "Restarted" || std::string(c.note) == "Paused") in->Start();
    if (std::string(c.note) == "Restarted") in->Pause();
    bool acted = false;
    a->onNote = [&](const std::string& what) {
      // The handler acts once, on the chosen notification only. The Stop or Close it calls sends
      // further notifications through A, and those must not trigger it again.
      if (what != c.note || acted) return;
      acted = true;
      // The marker separates what the walk did before the action, which is allowed, from what it
      // did after. It is written before the action, so the notifications the action causes count
      // as following it.
      journal.push_back("acted");
      if (std::string(c.action) == "Stop") in->Stop();
      else in->Close();
    };
    Take();
    const std::string note = c.note;
    if (note == "Opened") in->Open();
    else if (note == "Started") in->Start();
    else if (note == "Restarted") in->Restart();
    else in->Pause();
    ASSERT_TRUE(acted);
    const std::vector<std::string> j = Take();
    // The search for forbidden entries starts at the marker; an entry earlier in the journal does
    // not fail the case.
    const auto from = std::find(j.begin(), j.end(), "acted");
    for (const std::string& bad : c.notAfter)
      EXPECT_EQ(std::find(from, j.end(), bad), j.end()) << bad << " follows the action";
    EXPECT_FALSE(in->IsStarted());
    EXPECT_FALSE(in->IsPaused());
    EXPECT_FALSE(out->started);
    EXPECT_FALSE(b->IsStarted());
    if (std::string(c.action) == "Close") {
      EXPECT_FALSE(in->IsOpened());
      EXPECT_FALSE(out->open);
      EXPECT_FALSE(b->IsOpened());
    }
    // The handler refers to acted and note's neighbours on this stack frame, which are destroyed
    // before owner. Members can still be notified while owner frees them, so the handler has to be
    // gone by then.
    a->onNote = nullptr;
  }
}

TEST_F(DSPChain, ADeviceDrivesTheNextDeviceWhichDrivesItsOwnSegment) {
  // sound-card input -> connector -> sound-card output -> peak detector
  TFakeDevice* in = Add<TFakeDevice>("In");
  TRecMember* conn = Add("Conn");
  TFakeDevice* out = Add<TFakeDevice>("Out");
  TRecMember* peak = Add("Peak");
  Chain({in, conn, out, peak});
  in->SetBufferSize(4096);
  Take();
  in->Open();
  // Out is a member of In's segment and also the start of its own. Its Opened runs Open, and that
  // walk, not In's, reaches Peak.
  EXPECT_EQ(Take(), (std::vector<std::string>{"In:Open", "Conn:Opened", "Out:Open", "Peak:Opened"}));
  EXPECT_EQ(out->GetBufferSize(), 4096) << "the next device receives the buffer size too";
  EXPECT_EQ(peak->GetBufferSize(), 4096);
  EXPECT_TRUE(out->GetUpstreamDevice());
  EXPECT_FALSE(in->GetUpstreamDevice());

  in->Start();
  EXPECT_EQ(Take(), (std::vector<std::string>{"In:Start", "Conn:Started", "Out:Start", "Peak:Started"}));
  in->Stop();
  // Stopping runs the other way round from starting: Out and its segment stop before Conn, which
  // feeds them.
  EXPECT_EQ(Take(), (std::vector<std::string>{"In:Stop", "Out:Stop", "Peak:Stopped", "Conn:Stopped"}))
      << "the next device stops first";
  in->Close();
  EXPECT_EQ(Take(), (std::vector<std::string>{"In:Close", "Out:Close", "Peak:Closed", "Conn:Closed"}));

  // Flushed and Looped reach the segment and the next device, which has no such operation.
  in->Flushed();
  in->Looped();
  // TFakeDevice does not override these two, so it logs nothing itself; the base class passes them
  // through the segment and on through Out to Peak.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Conn:Flushed", "Peak:Flushed", "Conn:Looped", "Peak:Looped"}));

  // Device properties a device does not offer stay abstract.
  EXPECT_THROW(in->GetNumBuffers(), EAbstractError);
  EXPECT_THROW(in->SetCallBackMode(cmThread), EAbstractError);
}

TEST_F(DSPChain, PushGoesDownAndPullGoesUpWithTheEventsFirst) {
  TFakeSource* src = Add<TFakeSource>("Src");
  TRecMember* a = Add("A");
  TRecMember* b = Add("B");
  Chain({src, a, b});
  a->OnBufferReady = [](TObject* s, PWaveHdr) { journal.push_back(static_cast<TComponent*>(s)->GetName() + ":OnReady"); };
  a->OnBufferLoad = [](TObject* s, PWaveHdr, bool&) { journal.push_back(static_cast<TComponent*>(s)->GetName() + ":OnLoad"); };

  // Header and data share one block, with lpData pointing just past the header. The vector has to
  // outlive every call that uses h.
  std::vector<char> block(sizeof(TZelBufferHeader) + 64);
  auto* h = reinterpret_cast<TZelBufferHeader*>(block.data());
  h->lpData = block.data() + sizeof(TZelBufferHeader);
  h->dwBufferLength = 64;
  Take();
  a->BufferReady(h);
  // The push starts at A and goes only downwards, so the source above it is not involved.
  EXPECT_EQ(Take(), (std::vector<std::string>{"A:Ready", "A:OnReady", "B:Ready"}));

  // It starts false so that the true below can only come from the source, whose first fill asks
  // for more.
  bool more = false;
  b->BufferLoad(h, more);
  EXPECT_EQ(Take(), (std::vector<std::string>{"B:Load", "A:Load", "A:OnLoad", "Src:Fill"}));
  EXPECT_TRUE(more);
  EXPECT_EQ(h->dwBytesRecorded, 32u);
}

TEST_F(DSPChain, ARemovedPartnerIsForgotten) {
  TRecMember* a = Add("A");
  TRecMember* b = Add("B");
  TRecMember* c = Add("C");
  Chain({a, b, c});
  Take();
  // Freeing the middle member clears the links on both sides but does not join A to C.
  b->Free();
  EXPECT_EQ(a->GetOutput(), nullptr);
  EXPECT_EQ(c->GetInput(), nullptr);
  const std::vector<std::string> unlink = Take();
  EXPECT_NE(std::find(unlink.begin(), unlink.end(), "B:Stopped"), unlink.end())
      << "the member unlinks while its own overrides are still reached";

  // Partners with different owners.
  TOwned<TComponent> other(NewObject<TComponent>(nullptr));
  // D belongs to another owner, so A is not told through a common owner when D is destroyed; the
  // link itself has to be cleared.
  auto* d = Make<TRecMember>(other.get(), "D");
  a->SetOutput(d);
  other.reset();
  EXPECT_EQ(a->GetOutput(), nullptr);
  // Only A and C are left. This is an absolute count, so no chain member from outside this test
  // may be alive here.
  EXPECT_EQ(DSPComponentList().size(), 2u);
}

TEST_F(DSPChain, TheMembersListFollowsCreationAndDestruction) {
  // The count is taken first and later indexes are relative to it, so members that already exist
  // do not matter. New members are appended in order of creation.
  const size_t before = DSPComponentList().size();
  TRecMember* a = Add("A");
  TRecMember* b = Add("B");
  auto list = DSPComponentList();
  ASSERT_EQ(list.size(), before + 2);
  EXPECT_EQ(list[before], a);
  EXPECT_EQ(list[before + 1], b);
  a->Free();
  EXPECT_EQ(DSPComponentList().size(), before + 1);
}

TEST_F(DSPChain, LinksReadFromAStoredFormCarryTheFormatOnlyAfterLoading) {
  // The reader finds classes by the names in the text, so they must be registered before it runs.
  RegisterClass<TFakeSource>();
  RegisterClass<TRecMember>();
  RegisterClass<TFakeDevice>();
  // The members are written before the source, so the links and the source's format
  // are set while everything is still loading.
  struct TLoadWatcher : TRecMember {
    using TRecMember::TRecMember;
    // It is null until a test sets it, so notifications before that are not recorded.
    std::vector<DWORD>* seen = nullptr;
    // An empty format is recorded as 0, which keeps it apart from no notification at all. The
    // inherited call still stores the format, which the last check relies on.
    void InputFormatChanged(const WAVEFORMATEX* f) override {
      if (seen) seen->push_back(f ? f->nSamplesPerSec : 0);
      TRecMember::InputFormatChanged(f);
    }
  };
  // M1 names M2 before M2 has been read, and the link is given from both sides. Src sets its
  // Output before its SampleRate, so the format cannot be sent along at the moment of linking.
  ReadComponentText(form.get(), R"(object Form: TComponent
  object M1: TRecMember
    Output = M2
  end
  object M2: TRecMember
    Input = M1
  end
  object Src: TFakeSource
    Output = M1
    SampleRate = 11025
  end
end
)");
  auto* src = static_cast<TFakeSource*>(form->FindComponent("Src"));
  auto* m1 = static_cast<TRecMember*>(form->FindComponent("M1"));
  auto* m2 = static_cast<TRecMember*>(form->FindComponent("M2"));
  ASSERT_TRUE(src && m1 && m2);
  EXPECT_EQ(src->GetOutput(), m1);
  EXPECT_EQ(m1->GetOutput(), m2);
  EXPECT_EQ(RateOf(m1), 11025u) << "Loaded sent the source's format down";
  EXPECT_EQ(RateOf(m2), 11025u);

  // Loading by hand to see that nothing flowed before Loaded.
  TOwned<TComponent> form2(NewObject<TComponent>(nullptr));
  auto* s = Make<TFakeSource>(form2.get(), "S");
  auto* w = Make<TLoadWatcher>(form2.get(), "W");
  std::vector<DWORD> seen;
  w->seen = &seen;
  // Both flags are set by hand to put the two members in the state they have while a form is being
  // read.
  for (TComponent* c : {static_cast<TComponent*>(s), static_cast<TComponent*>(w)}) {
    c->SetComponentState(csLoading, true);
    c->SetComponentState(csReading, true);
  }
  s->SetSampleRate(48000);
  s->SetOutput(w);
  EXPECT_TRUE(seen.empty()) << "no format flows while loading";
  // Reading ends for both members before either is told that loading is finished, so the first
  // Loaded does not meet a partner still being read.
  for (TComponent* c : {static_cast<TComponent*>(s), static_cast<TComponent*>(w)}) c->SetComponentState(csReading, false);
  s->Loaded();
  w->Loaded();
  // The vector must hold exactly one entry: neither the link nor W's own Loaded sends the format a
  // second time.
  EXPECT_EQ(seen, std::vector<DWORD>{48000});
  EXPECT_EQ(RateOf(w), 48000u);
}

TEST(DSPChainStress, RelinkingAFewHundredMembersWhileAWorkerPushes) {
  TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
  const size_t before = DSPComponentList().size();
  constexpr int kMembers = 300;
  std::vector<TQuietMember*> members;
  // Written by the handlers on the worker thread and read here, hence atomic. Relaxed order is
  // enough because it is only a counter.
  std::atomic<long> seen{0};
  for (int i = 0; i < kMembers; ++i) {
    auto* m = NewObject<TQuietMember>(owner.get());
    m->OnBufferReady = [&seen](TObject*, PWaveHdr h) {
      seen.fetch_add(1, std::memory_order_relaxed);
      // Writing to the block makes each push touch the data as well as the links.
      static_cast<char*>(h->lpData)[0]++;
    };
    members.push_back(m);
  }
  for (int i = 1; i < kMembers; ++i) members[i - 1]->SetOutput(members[i]);
  WAVEFORMATEX f = Pcm(44100);
  members[0]->SetWaveFormat(&f);
  std::atomic<bool> stop{false};
  std::atomic<long> pushes{0};
  std::thread worker([&] {
    // The block belongs to the worker alone, and pushes run one after another, so its contents
    // need no lock.
    std::vector<char> block(sizeof(TZelBufferHeader) + 16);
    auto* h = reinterpret_cast<TZelBufferHeader*>(block.data());
    h->lpData = block.data() + sizeof(TZelBufferHeader);
    h->dwBufferLength = h->dwBytesRecorded = 16;
    while (!stop) {
      // A push goes as far as the links reach at that moment. During a cut it may end early, which
      // is why the test counts handler calls only as more than zero.
      members[0]->BufferReady(h);
      ++pushes;
    }
  });
  // Cut the chain at varying places and splice it back, and move a member elsewhere.
  for (int round = 0; round < 200; ++round) {
    // The results run from 1 to 298, so cut - 1 and move + 1 stay within the 300 members.
    // Multiplying by 37 and 53 spreads the places: round 10 gives 370 % 298 = 72, so it cuts at
    // 73.
    const int cut = 1 + (round * 37) % (kMembers - 2);
    members[cut]->SetInput(nullptr);
    // The splice also has to send the format down again, because the cut emptied it for every
    // member below.
    members[cut]->SetInput(members[cut - 1]);
    const int move = 1 + (round * 53) % (kMembers - 2);
    // With move = 5 this links 4 to 6, which takes member 5 off both neighbours; the next two
    // lines put it back between them.
    members[move - 1]->SetOutput(members[move + 1]);  // skips the member
    members[move]->SetInput(members[move - 1]);       // takes it back
    members[move]->SetOutput(members[move + 1]);      // and closes the gap behind it
  }
  while (pushes < 20) Sleep(1);
  // The wait above lets the worker finish at least 20 pushes, even if all the relinking was done
  // before it got going.
  stop = true;
  // The worker uses the members without owning them, so it has to end before the links are checked
  // and the owner frees them.
  worker.join();

  // Whole again, in order, and the format reached the end.
  for (int i = 1; i < kMembers; ++i) {
    ASSERT_EQ(members[i - 1]->GetOutput(), members[i]) << i;
    ASSERT_EQ(members[i]->GetInput(), members[i - 1]) << i;
  }
  EXPECT_EQ(RateOf(members[kMembers - 1]), 44100u);
  EXPECT_GT(seen.load(), 0);
  // The handlers refer to seen, so the members are freed here while it still exists.
  owner.reset();
  EXPECT_EQ(DSPComponentList().size(), before);
}

}  // namespace

namespace {

TEST(DSPChainStress, MembersComeAndGoOnOtherThreadsWhileLinksChange) {
  const size_t before = DSPComponentList().size();
  TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
  auto* a = NewObject<TQuietMember>(owner.get());
  auto* b = NewObject<TQuietMember>(owner.get());
  auto* c = NewObject<TQuietMember>(owner.get());
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([] {
      // These members have no owner, so the thread that creates one also frees it. None is ever
      // linked; what they share with the main thread is the list of members.
      for (int i = 0; i < 300; ++i) {
        TZelDSPComponent* m = NewObject<TQuietMember>(nullptr);
        // Every second member stays alive across a yield, which gives other threads a chance to
        // run while it is in the list.
        if (i % 2) Sleep(0);
        m->Free();
      }
    });
  for (int round = 0; round < 300; ++round) {
    a->SetOutput(b);
    b->SetOutput(c);
    // A gives up B and C gives up B in one call, so B has no partner on either side and the next
    // call finds nothing left to undo.
    a->SetOutput(c);  // B drops out
    b->SetInput(nullptr);
  }
  // Joining comes before the count, since a member still alive on a worker would be included in
  // it.
  for (auto& w : workers) w.join();
  EXPECT_EQ(a->GetOutput(), c);
  // The 900 short-lived members are gone and only A, B and C remain.
  EXPECT_EQ(DSPComponentList().size(), before + 3);
  owner.reset();
  EXPECT_EQ(DSPComponentList().size(), before);
}

}  // namespace
