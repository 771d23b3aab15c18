#include "Tone.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace testsupport {

namespace {

// The first and one-past-last frame of the loud stretch, in whole 10 ms windows.
std::pair<size_t, size_t> LoudStretch(const std::vector<int16_t>& Interleaved, int Channels,
                                      int Channel, int SampleRate) {
  const size_t frames = Interleaved.size() / Channels;
  const size_t window = SampleRate / 100;
  const double threshold = 32768.0 * 0.01;  // -40 dBFS
  size_t first = frames, last = 0;
  for (size_t w = 0; w + window <= frames; w += window) {
    double sum = 0;
    for (size_t i = w; i < w + window; ++i) {
      const double s = Interleaved[i * Channels + Channel];
      sum += s * s;
    }
    if (std::sqrt(sum / window) * std::sqrt(2.0) > threshold) {
      first = std::min(first, w);
      last = w + window;
    }
  }
  const size_t margin = SampleRate / 50;
  if (first >= frames || last < first + 3 * margin) return {0, 0};
  return {first + margin, last - margin};
}

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::nth_element(Values.begin(), Values.begin() + Values.size() / 2, Values.end());
  return Values[Values.size() / 2];
}

}  // namespace

// Medians of the periods and of the 10 ms levels keep a dropout in the loopback (a
// short gap under load) from passing for a wrong frequency or level.
ToneMeasure MeasureTone(const std::vector<int16_t>& Interleaved, int Channels, int Channel,
                        int SampleRate) {
  ToneMeasure m;
  const auto [begin, end] = LoudStretch(Interleaved, Channels, Channel, SampleRate);
  if (end <= begin + 2) return m;
  m.seconds = double(end - begin) / SampleRate;
  auto sample = [&](size_t I) { return double(Interleaved[I * Channels + Channel]); };

  std::vector<double> periods;
  double lastCrossing = -1;
  for (size_t i = begin + 1; i < end; ++i) {
    const double previous = sample(i - 1), s = sample(i);
    if (previous < 0 && s >= 0) {  // rising zero crossing, interpolated
      const double at = (i - 1) + (-previous) / (s - previous);
      if (lastCrossing >= 0) periods.push_back(at - lastCrossing);
      lastCrossing = at;
    }
  }
  const double period = Median(periods);
  if (period > 0) m.frequency = SampleRate / period;

  std::vector<double> levels;
  const size_t window = SampleRate / 100;
  for (size_t w = begin; w + window <= end; w += window) {
    double sum = 0;
    for (size_t i = w; i < w + window; ++i) sum += sample(i) * sample(i);
    levels.push_back(std::sqrt(sum / window));
  }
  const double rms = Median(levels);
  if (rms > 0) m.levelDbfs = 20 * std::log10(rms * std::sqrt(2.0) / 32768.0);
  return m;
}

}  // namespace testsupport
