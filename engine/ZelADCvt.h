// A chain member that decodes 4-bit ADPCM into 8- or 16-bit PCM when it is pulled,
// without the Audio Compression Manager: Microsoft ADPCM (tag 2) and the two variants
// of tags 3 and 0x33/0x206. PCM passes through unchanged.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/ZelAntex.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWaveIO.h"

DECLARE_EXCEPTION(EZelADPCMError, Exception);

class TZelADPCMConverter : public TZelDSPComponent {
  DECLARE_CLASS(TZelADPCMConverter, TZelDSPComponent)

  explicit TZelADPCMConverter(TComponent* AOwner);
  ~TZelADPCMConverter() override;
  void BeforeDestruction() override;
  static std::vector<TPropInfo> PublishedProps();

  void Loaded() override;
  void InputFormatChanged(const WAVEFORMATEX* Format) override;
  // The output format follows the input: nothing to set.
  void SetWaveFormat(const WAVEFORMATEX*) override {}
  // EZelADPCMError "Unable to convert to destination format" for an input that is not
  // PCM and cannot be decoded.
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void Flushed() override;
  void BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) override;

  // True when the input is PCM or can be decoded.
  bool CanConvert() const { return !FNeedsDecoding || FDecodable; }
  bool GetNeedsDecoding() const { return FNeedsDecoding; }
  bool GetDecodable() const { return FDecodable; }
  const WAVEFORMATEX* GetDestFormat() const { return FDestFormat.get(); }

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);

  // The input bytes one pull asks of upstream.
  static constexpr int32_t InputSize = 4096;

 protected:
  virtual void BuildDestFormat();
  void UpdateFormat();

 private:
  void OpenConversion();
  void CloseConversion();
  void StartConversion();
  void StopConversion();
  // Decodes Bytes of FInputBlock into FOutputBuffer: the bytes decoded.
  int32_t Decode(int32_t Bytes);

  bool FEnabled = true;
  TZelBits FBitLength = b16Bit;
  bool FConversionOpened = false;
  bool FConversionStarted = false;
  TWaveFormatPtr FSourceFormat;
  TWaveFormatPtr FDestFormat;
  // Microsoft ADPCM is pulled in whole blocks, the others in InputSize bytes; the output
  // holds the decoding of a full input block.
  std::vector<uint8_t> FInputBlock;
  std::vector<uint8_t> FOutputBuffer;
  int32_t FPullSize = 0;
  int32_t FOutputBytes = 0;
  int32_t FOutputRead = 0;
  bool FNeedsDecoding = false;
  bool FDecodable = false;
  bool FPullMore = false;
  bool FInputDone = false;
  TZelBufferHeader FScratch{};
  TZelAntexState FDecoderState{};
};

void RegisterZelADCvt();
