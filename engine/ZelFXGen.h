// The tone generator: one period of a wave form in a table of 100000 entries, read at a
// phase step of Frequency x 100000 / SampleRate. Without an Input it is a source that
// fills every pulled buffer and never runs dry; with an Input it modulates the data that
// passes through it (amplitude or frequency; phase modulation does nothing).
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "classlib/Exceptions.h"
#include "engine/ZelDSPObj.h"

DECLARE_EXCEPTION(EZelGeneratorError, Exception);

enum TZelWaveForm { wfSine, wfSquare, wfTriangle, wfSawtoothPos, wfSawtoothNeg, wfNoise };
extern const TEnumType ZelWaveFormType;
enum TZelModulation { moAM, moFM, moPM };
extern const TEnumType ZelModulationType;

class TZelGenerator : public TZelDSPComponent {
  DECLARE_CLASS(TZelGenerator, TZelDSPComponent)

  static constexpr int32_t TableLength = 100000;
  // The phase wraps here, one short of the table, so that its rounding stays inside.
  static constexpr double PhaseWrap = 99999.0;
  static constexpr int32_t UnityAmplitude = 16384;

  explicit TZelGenerator(TComponent* AOwner);
  ~TZelGenerator() override;
  static std::vector<TPropInfo> PublishedProps();

  void ChangeDesigning(bool Value) override;
  // EZelGeneratorError "Invalid WaveFormat" for a format that is not valid PCM (unless
  // designing); takes the format's rate, sample size and mono or stereo as its own.
  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  void Opened() override;
  void Closed() override;
  void Started() override;
  void BufferReady(PWaveHdr LpWaveHdr) override;
  void BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) override;

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  TZelBits GetBitLength() const { return FBitLength; }
  void SetBitLength(TZelBits Value);
  TZelChannel GetChannel() const { return FChannel; }
  void SetChannel(TZelChannel Value) { FChannel = Value; }
  // mMono or mStereo; mMultiChannel is ignored.
  TZelMode GetMode() const { return FMode; }
  void SetMode(TZelMode Value);
  // 8000 .. 88200.
  int32_t GetSampleRate() const { return FSampleRate; }
  void SetSampleRate(int32_t Value);
  TZelWaveForm GetWaveForm() const { return FWaveForm; }
  void SetWaveForm(TZelWaveForm Value);
  TZelModulation GetModulation() const { return FModulation; }
  void SetModulation(TZelModulation Value) { FModulation = Value; }
  // 0.01 .. 100000 Hz.
  double GetFrequency() const { return FFrequency; }
  void SetFrequency(double Value);
  // 0 .. 16384 (unity). DryAmplitude is the share of the input kept by AM.
  int32_t GetAmplitude() const { return FAmplitude; }
  void SetAmplitude(int32_t Value);
  int32_t GetDryAmplitude() const { return FDryAmplitude; }
  void SetDryAmplitude(int32_t Value);

  // The byte a disabled generator delivers: 128 for 8 bits, 0 for 16 bits.
  uint8_t GetSilence() const { return FSilence; }
  bool GetTableReady() const { return FTableReady; }
  // The table entry; 0 without a table.
  int16_t TableEntry(int32_t Index);
  double GetPhase() const { return FPhase; }

  // Fills Bytes of Buffer with the tone in the generator's layout; in stereo with one
  // channel chosen, the other carries silence.
  void Generate(void* Buffer, int32_t Bytes);
  void ModulateAM(void* Buffer, int32_t Bytes);
  // Every sample (8-bit ones taken as (b - 128) x 256) moves the phase by
  // Step x (1 + x / 32768) and is replaced by the table's value there.
  void ModulateFM(void* Buffer, int32_t Bytes);

 private:
  using TTable = std::unique_ptr<int16_t[]>;
  void UpdateFormat();
  // Rebuilds the table (once it is ready) into the spare and swaps the two, so that a
  // buffer in work never reads a half-built table.
  void BuildWaveTable();
  void FillTable(int16_t* Table) const;
  void AllocateTable();
  void Modulate(PWaveHdr LpWaveHdr);
  double PhaseStep() const;

  std::atomic<bool> FTableReady{false};
  std::atomic<bool> FEnabled{true};
  std::atomic<uint8_t> FSilence{128};
  std::atomic<TZelBits> FBitLength{b8Bit};
  std::atomic<TZelChannel> FChannel{chBoth};
  std::atomic<TZelMode> FMode{mMono};
  std::atomic<int32_t> FSampleRate{11025};
  std::atomic<TZelWaveForm> FWaveForm{wfSine};
  std::atomic<TZelModulation> FModulation{moAM};
  std::atomic<double> FFrequency{1000.0};
  std::atomic<int32_t> FAmplitude{UnityAmplitude};
  std::atomic<int32_t> FDryAmplitude{0};
  WAVEFORMATEX FFormat{};
  // Read and advanced only by the thread that moves the buffers (Started resets it
  // while nothing moves).
  double FPhase = 0;
  // FTable is read under FTableLock; a rebuild fills FSpare under FBuildLock and takes
  // FTableLock only to swap the two.
  TTable FTable, FSpare;
  std::mutex FTableLock;
  std::mutex FBuildLock;
};

void RegisterZelFXGen();
