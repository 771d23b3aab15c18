// Wave format records: their size and owned copies.
#pragma once

#include <windows.h>
#include <mmreg.h>

// 0 for none, 18 for PCM, else 18 + cbSize.
int WaveFormatSize(const WAVEFORMATEX* Format);
// A new zero-filled global block holding a copy of Format (cbSize 0 for PCM), or none
// for none. The caller frees it with GlobalFreeMem.
PWAVEFORMATEX CopyWaveFormat(const WAVEFORMATEX* Format);
