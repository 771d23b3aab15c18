// The buffer chain: members linked by Input and Output, the wave format that flows
// down the chain, the device components that drive their segment, and the buffers that
// are pushed downstream (BufferReady) and pulled from upstream (BufferLoad).
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ZelObj.h"

enum TZelCBMode { cmWindow, cmCallback, cmThread };
extern const TEnumType ZelCBModeType;
// The units of a device's positions and limits.
enum TZelTimeFormats { tfMillisecond, tfByte, tfSample };
extern const TEnumType ZelTimeFormatsType;
// Which channel of stereo data an analyser reads.
enum TZelChannel { chBoth, chLeft, chRight };
extern const TEnumType ZelChannelType;
// The channel layout of a format: two channels are stereo, more are multi-channel.
enum TZelMode { mMono, mStereo, mMultiChannel };
extern const TEnumType ZelModeType;
// The sample size of a format: 8 or 16 bits.
enum TZelBits { b8Bit, b16Bit };
extern const TEnumType ZelBitsType;

// The record that travels the chain: the driver's header, then the library's fields.
// Each buffer is one block: this header directly followed by its sample data.
struct TZelBufferHeader : WAVEHDR {
  DWORD SavedLength;             // kept by the output across the driver's write
  TZelBufferHeader* NextHeader;  // set by the output: the header that plays next
  int32_t LoopEnabled;           // -1: the source rewinds at its end
  int32_t LoopCount;             // loops asked for, 0 = endless
  int32_t LoopsLeft;
  int32_t LoopedMark;            // -1: the source rewound while filling this buffer
};
using PWaveHdr = TZelBufferHeader*;

// A member that pulls on behalf of its puller passes the loop request up with its own
// header and the rewind mark back down.
inline void CopyLoopFields(const TZelBufferHeader& From, TZelBufferHeader& To) {
  To.LoopEnabled = From.LoopEnabled;
  To.LoopCount = From.LoopCount;
  To.LoopsLeft = From.LoopsLeft;
  To.LoopedMark = From.LoopedMark;
}

using TZelBufferEvent = std::function<void(TObject* Sender, PWaveHdr LpWaveHdr)>;
using TZelBufferLoadEvent =
    std::function<void(TObject* Sender, PWaveHdr LpWaveHdr, bool& MoreBuffers)>;
// A device's failure on a worker thread: a handler that sets Handled absorbs it.
using TZelErrorEvent = std::function<void(TObject* Sender, bool& Handled)>;

class TZelCustomDSPComponent : public TZelNonVisualComponent {
  DECLARE_CLASS(TZelCustomDSPComponent, TZelNonVisualComponent)
  using TZelNonVisualComponent::TZelNonVisualComponent;
};

// A chain member. Descendants publish what they offer (Input, Output, BufferSize,
// OnBufferReady, OnBufferLoad) with the Publish* helpers below; a partner is accepted
// only when its class publishes the property that points back.
class TZelDSPComponent : public TZelCustomDSPComponent {
  DECLARE_CLASS(TZelDSPComponent, TZelCustomDSPComponent)

  explicit TZelDSPComponent(TComponent* AOwner);
  ~TZelDSPComponent() override;
  // Unlinks while the object is whole, so partners and the member's own overrides see
  // the unlink, and no broadcast or push reaches a half-destroyed member.
  void BeforeDestruction() override;
  void Loaded() override;

  // Re-runs the format flow across this member's links.
  virtual void PropagateFormat();
  // The link-changing broadcast: drops a link whose partner now points elsewhere.
  virtual void LinkChanging(TZelDSPComponent* Component, bool Side, const std::string& PropName);
  virtual void SetInput(TZelDSPComponent* Value);
  virtual TZelDSPComponent* GetInput() const;
  virtual void SetOutput(TZelDSPComponent* Value);
  virtual TZelDSPComponent* GetOutput() const;
  // Replaces this member's copy and passes it downstream.
  virtual void SetWaveFormat(const WAVEFORMATEX* Format);
  // This member's own copy, or none; callers must not free it.
  virtual PWAVEFORMATEX GetWaveFormat() const;
  // RealBufferSize while opened, else BufferSize.
  virtual int32_t GetBufferSize();
  virtual void SetBufferSize(int32_t Value);
  // A format arriving from upstream.
  virtual void InputFormatChanged(const WAVEFORMATEX* Format);
  virtual void Opened();
  virtual void Closed();
  virtual void Started();
  virtual void Paused();
  virtual void Restarted();
  virtual void Stopped();
  virtual void Flushed();
  virtual void Looped();
  // Push: OnBufferReady, then the Output's BufferReady.
  virtual void BufferReady(PWaveHdr LpWaveHdr);
  // Pull: OnBufferLoad, then the Input's BufferLoad.
  virtual void BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers);
  virtual void SetInputLink(TZelDSPComponent* Component, const std::string& PropName);
  virtual void SetOutputLink(TZelDSPComponent* Component, const std::string& PropName);
  // False for itself, for a non-member, for a class without the back-pointing property
  // and for a partner that would close a cycle.
  virtual bool CanConnectInput(TComponent* Component);
  virtual bool CanConnectOutput(TComponent* Component);

  bool IsOpened() const { return FOpened; }
  bool IsStarted() const { return FStarted; }
  bool IsPaused() const { return FPaused; }
  int32_t GetRealBufferSize() const { return FRealBufferSize; }
  const std::string& GetInputPartnerProperty() const { return FInputPartnerProperty; }
  const std::string& GetOutputPartnerProperty() const { return FOutputPartnerProperty; }

  TZelBufferEvent OnBufferReady;
  TZelBufferLoadEvent OnBufferLoad;
  // Lets this member become another's Output although its class publishes no Input.
  bool HiddenInputAllowed = false;

  // Published-property entries for descendants: PublishInput<TMine>() and so on.
  template <class C>
  static TPropInfo PublishInput() {
    return published::Object<C>("Input", &C::GetInput, &C::SetInput);
  }
  template <class C>
  static TPropInfo PublishOutput() {
    return published::Object<C>("Output", &C::GetOutput, &C::SetOutput);
  }
  template <class C>
  static TPropInfo PublishBufferSize() {
    return published::Int<C>("BufferSize", &C::GetBufferSize, &C::SetBufferSize);
  }
  static TPropInfo PublishOnBufferReady() {
    return published::Event<TZelDSPComponent>("OnBufferReady", &TZelDSPComponent::OnBufferReady);
  }
  static TPropInfo PublishOnBufferLoad() {
    return published::Event<TZelDSPComponent>("OnBufferLoad", &TZelDSPComponent::OnBufferLoad);
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Being loaded, read or destroyed: the format does not flow.
  bool FormatFlowSuspended() const;

  std::atomic<TZelDSPComponent*> FInput{nullptr};
  std::atomic<TZelDSPComponent*> FOutput{nullptr};
  PWAVEFORMATEX FWaveFormat = nullptr;
  int32_t FBufferSize = 2048;
  int32_t FRealBufferSize = 2048;
  bool FOpened = false;
  bool FStarted = false;
  bool FPaused = false;
  std::string FInputPartnerProperty;
  std::string FOutputPartnerProperty;

 private:
  void Unlink();
};

// A device's state (closed, opened, started, paused): a set of these bits.
enum : uint8_t { dsClosed = 1, dsOpened = 2, dsStarted = 4, dsPaused = 8 };

// The base of the device components: each drives the plain members of its segment and
// passes every notification on to the next device downstream.
class TZelCustomSoundComponent : public TZelDSPComponent {
  DECLARE_CLASS(TZelCustomSoundComponent, TZelDSPComponent)
  using TZelDSPComponent::TZelDSPComponent;

  // The segment walks. A device whose notifications map onto its own operations calls
  // these explicitly (TZelCustomSoundComponent::Opened()) from those operations.
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Paused() override;
  void Restarted() override;
  void Stopped() override;
  void Flushed() override;
  void Looped() override;

  // Set when the device last opened its segment and found another device upstream.
  bool GetUpstreamDevice() const { return FUpstreamDevice; }

  // Device properties; a device without them leaves them to raise EAbstractError.
  virtual void SetNumBuffers(int32_t Value);
  virtual int32_t GetNumBuffers();
  virtual void SetDeviceID(TZelDeviceId Value);
  virtual TZelDeviceId GetDeviceID();
  virtual void SetProductName(const std::string& Value);
  virtual std::string GetProductName();
  virtual void SetCallBackMode(TZelCBMode Value);
  virtual TZelCBMode GetCallBackMode();

 protected:
  bool FUpstreamDevice = false;

 private:
  enum TWalk { wkOpened, wkClosed, wkStarted, wkPaused, wkRestarted, wkStopped, wkFlushed, wkLooped, wkCount };
  TZelDSPComponent* SegmentStart(bool MarkUpstream);
  TZelCustomSoundComponent* NextDevice() const;
  // Notifies the plain members of the segment and the next device downstream: that
  // device first when stopping or closing, else last. A member's handler may stop or
  // close this device: the walk then ends at once, so nothing after it is started or
  // opened again. False when cut short.
  bool Walk(TWalk Kind, const std::function<void(TZelDSPComponent*)>& Notify);
  static uint32_t UndoingWalks(TWalk Kind);
  // The walks of each kind begun on this device.
  uint32_t FWalksBegun[wkCount] = {};
};

class TZelCustomWaveOutComponent : public TZelCustomSoundComponent {
  DECLARE_CLASS(TZelCustomWaveOutComponent, TZelCustomSoundComponent)
  using TZelCustomSoundComponent::TZelCustomSoundComponent;

  virtual int64_t GetPosition() = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Reset() = 0;
  virtual void Start() = 0;
  virtual void Pause() = 0;
  virtual void Restart() = 0;
  virtual void Stop() = 0;
};

// Calls LinkChanging on every live member, in creation order.
void NotifyLinkChanging(TZelDSPComponent* Component, bool Side, const std::string& PropName);
// The live members in creation order (a copy taken under the list's lock).
std::vector<TZelDSPComponent*> DSPComponentList();

// ---- Device threads -----------------------------------------------------------------
// The base of the device worker threads: created suspended, serving one component, and
// registered in the process-wide thread list for its whole life.
class TZelDSPThread : public TZelThreadEx {
  DECLARE_CLASS(TZelDSPThread, TZelThreadEx)

  explicit TZelDSPThread(TZelDSPComponent* Component);
  ~TZelDSPThread() override;
  TZelDSPComponent* GetComponent() const { return FComponent; }

 protected:
  TZelDSPComponent* FComponent;
};

// Runs Method on the main thread (blocking) when called on a registered device thread,
// else at once.
void SynchronizeIfDSPThread(const std::function<void()>& Method);
// The live device threads.
int DSPThreadCount();

// The names of the class library's thread priorities, for the devices' and timers'
// published Priority.
extern const TEnumType ThreadPriorityType;
