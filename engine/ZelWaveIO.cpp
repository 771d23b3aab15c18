#include "ZelWaveIO.h"

#include <cstring>

#include "engine/ZelUtils.h"

int WaveFormatSize(const WAVEFORMATEX* Format) {
  if (!Format) return 0;
  if (Format->wFormatTag == WAVE_FORMAT_PCM) return sizeof(WAVEFORMATEX);
  return sizeof(WAVEFORMATEX) + Format->cbSize;
}

PWAVEFORMATEX CopyWaveFormat(const WAVEFORMATEX* Format) {
  if (!Format) return nullptr;
  const int size = WaveFormatSize(Format);
  auto* copy = static_cast<PWAVEFORMATEX>(GlobalAllocMem(size));
  // A PCM record may come as the 16-byte PCMWAVEFORMAT without cbSize: read no more.
  std::memcpy(copy, Format, Format->wFormatTag == WAVE_FORMAT_PCM ? sizeof(PCMWAVEFORMAT) : size_t(size));
  if (copy->wFormatTag == WAVE_FORMAT_PCM) copy->cbSize = 0;
  return copy;
}
