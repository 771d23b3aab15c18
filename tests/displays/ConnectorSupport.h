// A display for the connector tests that records what it is handed, and the blocks
// that make the frames it gets recognisable.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "classlib/Component.h"
#include "displays/ZelConect.h"

namespace testsupport {

class TRecordingDisplay : public TComponent, public TZelFrameDisplay {
  DECLARE_CLASS(TRecordingDisplay, TComponent)
  using TComponent::TComponent;

  TZelDisplayKind Kind = dkLevel;
  int32_t FrameBytes = 200;
  bool Scroll = false, Accelerate = false, RefuseFormat = false;
  int32_t Quarter = 0;

  // Per frame: its first sample (16-bit) times 4, the sample itself, its first byte,
  // and where it lay.
  std::vector<int32_t> Frames, FirstSamples, FirstBytes;
  std::vector<const uint8_t*> Pointers;
  std::vector<WAVEFORMATEX> Formats;
  int Resets = 0;
  std::function<void(const void* Data)> OnFrame;
  std::function<void(const WAVEFORMATEX& Format)> OnFormat;

  TZelDisplayKind GetDisplayKind() const override { return Kind; }
  void ApplyWaveFormat(const WAVEFORMATEX* Format) override {
    if (RefuseFormat) throw EZelConnectorError("Invalid WaveFormat");
    Formats.push_back(*Format);
    if (OnFormat) OnFormat(*Format);
  }
  void ProcessFrame(const void* Data) override {
    int16_t sample;
    std::memcpy(&sample, Data, 2);
    Frames.push_back(int32_t(sample) * 4);
    FirstSamples.push_back(sample);
    FirstBytes.push_back(*static_cast<const uint8_t*>(Data));
    Pointers.push_back(static_cast<const uint8_t*>(Data));
    if (OnFrame) OnFrame(Data);
  }
  void ResetDisplay() override { ++Resets; }
  int32_t GetFrameSize() const override { return FrameBytes; }
  bool GetScroll() const override { return Scroll; }
  bool GetAccelerate() const override { return Accelerate; }
  int32_t GetQuarterStep() const override { return Quarter ? Quarter : FrameBytes / 4; }
};

// 16-bit stereo whose sample frame k holds First + k in both channels: a frame's first
// sample times 4 is its byte offset in a block that starts at First 0.
inline std::vector<int16_t> CountingBlock(int Frames, int First) {
  std::vector<int16_t> pcm(size_t(Frames) * 2);
  for (int k = 0; k < Frames; ++k) pcm[2 * k] = pcm[2 * k + 1] = int16_t(First + k);
  return pcm;
}

}  // namespace testsupport
