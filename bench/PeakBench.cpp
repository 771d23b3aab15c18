// The peak detector's cost for one 8192-byte buffer of the live chain, against that
// buffer's real-time duration.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/Bench.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelPeak.h"

// One 8192-byte buffer (44100 Hz, 16 bits, stereo: 46.4 ms of sound) through the main
// window's detector (16384 points, Welch), against waiting out the buffer's duration:
// the ratio is the share of real time the analysis takes.
BENCHMARK(PeakDetectorBuffer) {
  TOwned<TZelPeakDetect> detector(NewObject<TZelPeakDetect>(nullptr));
  detector->SetFFTLength(16384);
  detector->SetWindow(fwWelch);
  WAVEFORMATEX format{};
  BuildPCMFormat(format, 16, 2, 44100);
  detector->SetWaveFormat(&format);
  detector->Opened();
  detector->Started();
  std::vector<uint8_t> block(sizeof(TZelBufferHeader) + 8192);
  auto* header = reinterpret_cast<PWaveHdr>(block.data());
  header->lpData = reinterpret_cast<LPSTR>(header + 1);
  header->dwBufferLength = header->dwBytesRecorded = 8192;
  for (int i = 0; i < 2048; ++i) {
    const int16_t v = int16_t(std::lround(12000 * std::sin(2 * 3.14159265358979323846 * 697 * i / 44100.0)));
    std::memcpy(header->lpData + 4 * i, &v, 2);
    std::memcpy(header->lpData + 4 * i + 2, &v, 2);
  }
  const double duration = 8192.0 / format.nAvgBytesPerSec;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  bench.Compare(
      "8192 bytes",
      [&] {
        detector->BufferReady(header);
        DoNotOptimize(detector->GetPeak(258));
      },
      [&] {
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        do QueryPerformanceCounter(&now);
        while (double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart) < duration);
      });
}
