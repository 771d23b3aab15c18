// The display connector: a chain member that copies every block passing through it
// (converted to PCM through the ACM when the chain carries something else), stamps it
// with the time it arrived, and hands it frame by frame to the attached displays on the
// main thread, paced by real time. All connectors share one hidden pump window whose
// self-posting tick drives them; a connector may use its own 20 ms timer instead.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/SyncObjs.h"
#include "engine/ZelACMSup.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelHTimer.h"
#include "engine/ZelTimer.h"

DECLARE_EXCEPTION(EZelConnectorError, Exception);

// The six kinds of display a connector feeds, in the order its groups are served.
enum TZelDisplayKind { dkLevel, dkMeter, dkOscope, dkLight, dkSpectrum, dkSpectrogram };

// What every connector-fed display offers. Only the connector calls these.
class TZelFrameDisplay {
 public:
  virtual ~TZelFrameDisplay() = default;
  virtual TZelDisplayKind GetDisplayKind() const = 0;
  // Takes a PCM format, or raises the display's own error "Invalid WaveFormat".
  virtual void ApplyWaveFormat(const WAVEFORMATEX* Format) = 0;
  // FrameSize bytes of interleaved PCM inside the connector's block: analysed and
  // painted at once; the pointer is not kept.
  virtual void ProcessFrame(const void* Data) = 0;
  // Clears the display's data and repaints it.
  virtual void ResetDisplay() = 0;
  // The bytes one ProcessFrame reads.
  virtual int32_t GetFrameSize() const = 0;
  // Oscilloscopes and spectrograms: how they step through a block. A scrolling and
  // accelerated oscilloscope moves on by its quarter step; an accelerated spectrogram
  // by a quarter of its frame.
  virtual bool GetScroll() const { return false; }
  virtual bool GetAccelerate() const { return false; }
  virtual int32_t GetQuarterStep() const { return GetFrameSize() / 4; }
};

enum TZelTriggerMethod { tmMessage, tmTimer };
extern const TEnumType ZelTriggerMethodType;
enum TZelTriggerMode { tmNone, tmUpFlank, tmDownFlank };
extern const TEnumType ZelTriggerModeType;

// The display slots, in the order formats and resets go out.
enum TZelConnectorSlot {
  slLevel1, slLevel2, slMeter1, slMeter2, slOscope1, slOscope2, slLight1, slLight2,
  slSpectrum1, slSpectrum2, slSpectrum3, slSpectrum4, slSpectrogram1, slSpectrogram2, slCount
};

// The pump window's messages (lParam: the connector, for the first two).
constexpr UINT ZM_CONNECTORSTART = 0xB1F5;
constexpr UINT ZM_CONNECTORTRIGGER = 0xB1F6;
constexpr UINT ZM_CONNECTORTICK = 0xB1F7;

class TZelConnector : public TZelDSPComponent {
  DECLARE_CLASS(TZelConnector, TZelDSPComponent)

  explicit TZelConnector(TComponent* AOwner);
  void BeforeDestruction() override;
  ~TZelConnector() override;
  static std::vector<TPropInfo> PublishedProps();

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetAutoConvert() const { return FAutoConvert; }
  void SetAutoConvert(bool Value) { FAutoConvert = Value; }
  bool GetAutoTrigger() const { return FAutoTrigger; }
  void SetAutoTrigger(bool Value);
  bool GetSynchronize() const { return FSynchronize; }
  void SetSynchronize(bool Value) { FSynchronize = Value; }
  // 1 .. 5000: the pump handles (5001 - the highest Speed) rounds of messages per tick.
  int32_t GetSpeed() const { return FSpeed; }
  void SetSpeed(int32_t Value);
  TZelTriggerMethod GetTriggerMethod() const { return FTriggerMethod; }
  void SetTriggerMethod(TZelTriggerMethod Value);
  TZelTriggerMode GetTriggerMode() const { return FTriggerMode; }
  void SetTriggerMode(TZelTriggerMode Value) { FTriggerMode = Value; }
  // Percent of full scale.
  int32_t GetTriggerLevel() const { return FTriggerLevel; }
  void SetTriggerLevel(int32_t Value) { FTriggerLevel = Value; }
  bool GetRefreshOnStop() const { return FRefreshOnStop; }
  void SetRefreshOnStop(bool Value) { FRefreshOnStop = Value; }
  bool GetRealTime() const { return FRealTime; }
  // EZelConnectorError while the chain is open.
  void SetRealTime(bool Value);
  // One value for all connectors.
  bool GetEnterIdle() const;
  void SetEnterIdle(bool Value);

  TComponent* GetSlot(TZelConnectorSlot Slot) const { return FSlots[Slot].Component; }
  // A display of the slot's kind, or none; EZelConnectorError for anything else.
  void SetSlot(TZelConnectorSlot Slot, TComponent* Value);
  template <TZelConnectorSlot S>
  TComponent* GetSlotOf() const { return GetSlot(S); }
  template <TZelConnectorSlot S>
  void SetSlotOf(TComponent* Value) { SetSlot(S, Value); }

  TNotifyEvent OnTrigger;

  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  void Started() override;
  void Paused() override;
  void Restarted() override;
  void Stopped() override;
  void Flushed() override;
  void BufferReady(PWaveHdr lpWaveHdr) override;
  void BufferLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) override;
  void ChangeDesigning(bool Value) override;

  // Copies (and converts) a block of the chain's format and marks the groups due.
  virtual void StoreBlock(const void* Data, int32_t Bytes);
  // Hands out frames now when the connector is driven by hand or by its timer: on the
  // main thread at once, from another thread through one posted message at a time.
  virtual void Refresh();

  // One hand-out pass: at most one frame per group.
  void Trigger();

  // The clock that paces hand-out, in microseconds (GetMicroTime unless replaced).
  using TClock = int64_t (*)();
  void SetClock(TClock Clock) { FClock = Clock ? Clock : DefaultClock(); }
  static TClock DefaultClock();

  // The display format (valid while active), what the current block holds, and state.
  const WAVEFORMATEX& GetDisplayFormat() const { return FDisplayFormat; }
  int32_t GetStoredBytes() const { return FStoredBytes; }
  int32_t GetBlockSize() const { return FBlockSize; }
  bool IsActive() const { return FActive; }
  bool IsPumping() const { return FPumping; }
  bool IsConverting() const { return FConverting; }
  TZelHiTimer* GetHiTimer() const { return FHiTimer.get(); }
  // The pause client's interval for a buffer size and input format, in ms.
  static int32_t PauseInterval(int32_t BufferSize, const WAVEFORMATEX& Format);
  // The pause client's tick, as the shared timer calls it.
  void PauseTick();

  // The pump, for those who look at it: connectors pumping through it, the tick chains
  // alive (ticks queued or being handled), and its window.
  static int32_t PumpCount();
  static int32_t PumpTickChains();
  static HWND PumpWindow();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void UpdateFormats();

 private:
  enum TGroup { gLevels, gMeters, gOscopes, gLights, gSpectra, gSpectrograms, gCount };
  struct TSlotEntry {
    TComponent* Component = nullptr;
    TZelFrameDisplay* Display = nullptr;
  };
  static TGroup GroupOf(TZelConnectorSlot Slot);
  bool GroupPopulated(TGroup Group) const;
  // Under the lock: the groups with displays due from offset 0, stamped Stamp.
  void MarkDue(int64_t Stamp);
  bool IsDue(int32_t Offset, int64_t Now) const;
  // One group's step of a pass; false when the block changed under it.
  bool ServeGroup(TGroup Group, int64_t Now);
  bool ServeOscopes(int64_t Now);
  bool ServeSpectrograms(int64_t Now);
  bool Hand(TZelConnectorSlot First, TZelConnectorSlot Last, const uint8_t* Frame);
  void FreeBlock();
  void ResetDisplays();
  void SetPauseClient(bool Add);
  // Posts the start message when the connector should pump.
  void RequestStart();
  void StartPumping();
  void StopPumping();
  bool CountsForPump() const;

  friend struct TPump;
  static void PumpStep();

  bool FEnabled = true;
  bool FAutoConvert = true;
  std::atomic<bool> FAutoTrigger{true};
  bool FSynchronize = true;
  int32_t FSpeed = 5000;
  std::atomic<TZelTriggerMethod> FTriggerMethod{tmMessage};
  TZelTriggerMode FTriggerMode = tmNone;
  int32_t FTriggerLevel = 0;
  bool FRefreshOnStop = true;
  bool FRealTime = true;
  TSlotEntry FSlots[slCount];

  // The lock guards the block and its pacing state for the connector's whole life.
  TCriticalSection FLock;
  PZelTimerClient FPauseClient = nullptr;
  uint8_t FSilence = 0;
  std::atomic<bool> FActive{false};
  std::atomic<bool> FPumping{false};
  std::atomic<bool> FPaused{false};
  PZelACMChain FChain = nullptr;
  WAVEFORMATEX FDisplayFormat{};
  int32_t FBlockSize = 0;
  int32_t FInputSize = 0;
  int32_t FStoredBytes = 0;
  std::vector<uint8_t> FInputBlock;
  uint8_t* FDisplayData = nullptr;
  bool FPCMInput = false;
  bool FConverting = false;
  std::atomic<long> FPendingRefresh{0};
  int32_t FOffsets[gCount + 1] = {};  // the second spectrogram has the last
  bool FDue[gCount] = {};
  int64_t FStamp = 0;
  // Changes with every block stored or freed: a pass stops when it finds it changed.
  uint32_t FBlockSerial = 0;
  // The pause tick found the lock taken: the next pass re-stamps.
  std::atomic<bool> FRestampPending{false};
  TClock FClock;
  TOwned<TZelHiTimer> FHiTimer;
  bool FInPump = false;
};

// Makes TZelConnector known to stored forms.
void RegisterZelConect();
