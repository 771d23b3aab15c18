// Measuring a recorded or decoded tone: its frequency and its level.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct ToneMeasure {
  double frequency = 0;     // Hz, from the zero crossings
  double levelDbfs = -200;  // peak level of a sine with this RMS, in dB below full scale
  double seconds = 0;       // how much of the signal was measured
};

// Measures one channel of interleaved 16-bit samples over the stretch where the tone
// sounds (louder than -40 dBFS), less 20 ms at either end, so that the start-up latency
// of whatever played it does not matter.
ToneMeasure MeasureTone(const std::vector<int16_t>& Interleaved, int Channels, int Channel,
                        int SampleRate);

}  // namespace testsupport
