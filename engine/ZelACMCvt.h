// Chain members that convert the stream passing through them into another wave format
// with the Audio Compression Manager, in both directions of the chain: pushed buffers
// are converted and pushed on in pieces, and a pull is answered by pulling whole source
// blocks from upstream and converting until the request is filled. Equal formats pass
// through without any ACM call.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

#include "classlib/Exceptions.h"
#include "classlib/Properties.h"
#include "engine/ZelACMSup.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWaveIO.h"

DECLARE_EXCEPTION(EZelConverterError, Exception);

// cqLow asks for real-time conversions only.
enum TZelConvertQuality { cqHigh, cqLow };
extern const TEnumType ZelConvertQualityType;
enum TZelRequiredParam { rpBits, rpChannels, rpSampleRate };
using TZelRequiredParams = TSet<TZelRequiredParam>;
extern const TEnumType ZelRequiredParamType;

// Converts to the format set on it (SetWaveFormat); its output format is that format
// when the ACM can reach it, else the input's, which then passes through unchanged.
class TZelACMConverter : public TZelDSPComponent {
  DECLARE_CLASS(TZelACMConverter, TZelDSPComponent)

  explicit TZelACMConverter(TComponent* AOwner);
  ~TZelACMConverter() override;
  void BeforeDestruction() override;
  static std::vector<TPropInfo> PublishedProps();

  void Loaded() override;
  void InputFormatChanged(const WAVEFORMATEX* Format) override;
  // The target; ignored for none and while loading or being destroyed.
  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  // EZelConverterError "Unable to convert to destination format" when a needed
  // conversion cannot be set up.
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void Flushed() override;
  void BufferReady(PWaveHdr LpWaveHdr) override;
  void BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) override;

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  TZelConvertQuality GetQuality() const { return FQuality; }
  void SetQuality(TZelConvertQuality Value);

  // Source and target differ, and whether the ACM can convert between them.
  bool GetDiffer() const { return FDiffer; }
  bool GetConvertible() const { return FConvertible; }
  const WAVEFORMATEX* GetSourceFormat() const { return FSourceFormat.get(); }
  const WAVEFORMATEX* GetDestFormat() const { return FDestFormat.get(); }
  // The open chain, or none (pass-through or closed).
  PZelACMChain GetChain() const { return FChain; }

  // The most source bytes one conversion takes; a source block beyond it is refused.
  static constexpr int32_t SourceBlock = 8192;

 protected:
  // The target from the settings: here a copy of the format set on the converter.
  virtual void BuildDestFormat();
  void UpdateFormat();
  void OpenConversion();
  void CloseConversion();
  void StartConversion();
  void StopConversion();
  [[noreturn]] void ConversionFailed();

  bool FEnabled = true;
  TZelConvertQuality FQuality = cqLow;
  TWaveFormatPtr FSourceFormat;
  TWaveFormatPtr FRequestedFormat;
  TWaveFormatPtr FDestFormat;

 private:
  bool Converting() const { return FDiffer && FConvertible && FChain; }
  // Copies the unread chain output into H behind its valid bytes, up to its capacity.
  void DeliverOutput(PWaveHdr H);
  // One source block pulled from upstream into the chain's input: its bytes.
  int32_t PullSource(PWaveHdr H);

  bool FConversionOpened = false;
  bool FConversionStarted = false;
  bool FDiffer = false;
  bool FConvertible = false;
  PZelACMChain FChain = nullptr;
  // The chain's output of the last conversion and how much of it went on.
  int32_t FChainBytes = 0;
  int32_t FChainRead = 0;
  bool FPullMore = false;
  bool FInputDone = false;
  TZelBufferHeader FScratch{};
};

// Converts to PCM: the ACM's suggestion for the input (AutoConvert), or the bits,
// channels and rate of its own that Required names.
class TZelPCMConverter : public TZelACMConverter {
  DECLARE_CLASS(TZelPCMConverter, TZelACMConverter)

  using TZelACMConverter::TZelACMConverter;
  static std::vector<TPropInfo> PublishedProps();

  // EZelConverterError "Invalid WaveFormat" for a format that is not valid PCM (any
  // while designing).
  void SetWaveFormat(const WAVEFORMATEX* Format) override;

  bool GetAutoConvert() const { return FAutoConvert; }
  void SetAutoConvert(bool Value);
  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);
  // Mono or stereo.
  TZelMode GetMode() const { return FMode; }
  void SetMode(TZelMode Value);
  // Clamped to 8000 .. 88200.
  int32_t GetSampleRate() const { return FSampleRate; }
  void SetSampleRate(int32_t Value);
  TZelRequiredParams GetRequired() const { return FRequired; }
  void SetRequired(TZelRequiredParams Value);

 protected:
  void BuildDestFormat() override;

 private:
  void UpdatePCMFormat();

  bool FAutoConvert = true;
  TZelBits FBitLength = b8Bit;
  TZelMode FMode = mMono;
  int32_t FSampleRate = 11025;
  TZelRequiredParams FRequired{rpBits, rpChannels, rpSampleRate};
};

void RegisterZelACMCvt();
