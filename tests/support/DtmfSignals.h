// DTMF test signals written as wave files by a writer of their own: key sequences with
// chosen tone and pause lengths, level, twist, detuning, noise and offset, single tones,
// and speech-like and music-like tracks that hold no keys.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

constexpr double DtmfPi = 3.14159265358979323846;

struct TDtmfSpec {
  std::string Keys = "0123456789*#ABCD";
  double ToneMs = 100, PauseMs = 100;
  // Level of each tone in dB below full scale; Twist raises the high group.
  double LevelDb = -6, TwistDb = 0;
  // Frequencies times (1 + Detune).
  double Detune = 0;
  // White noise SNR in dB against the pair's power; none when above 200.
  double SnrDb = 1000;
  // Silence before the first key, in frames (any offset to the scan's buffers).
  int LeadFrames = 4410;
  int TailFrames = 8820;
  int Rate = 44100, Channels = 2, Bits = 16;
  // Tones on the left channel only.
  bool LeftOnly = false;
  unsigned Seed = 1;
};

inline void DtmfPair(char Key, double& Low, double& High) {
  static const char pad[] = "123A456B789C*0#D";
  static const double rows[] = {697, 770, 852, 941}, cols[] = {1209, 1336, 1477, 1633};
  for (int i = 0; i < 16; ++i)
    if (pad[i] == Key) {
      Low = rows[i / 4];
      High = cols[i % 4];
      return;
    }
  Low = High = 0;
}

// Samples in full-scale units (1.0 = 32767), one channel.
inline std::vector<double> DtmfSamples(const TDtmfSpec& S) {
  std::vector<double> out(size_t(S.LeadFrames), 0.0);
  const double a = std::pow(10.0, S.LevelDb / 20), aHigh = a * std::pow(10.0, S.TwistDb / 20);
  const int tone = int(S.Rate * S.ToneMs / 1000), pause = int(S.Rate * S.PauseMs / 1000);
  for (char k : S.Keys) {
    double lo, hi;
    DtmfPair(k, lo, hi);
    lo *= 1 + S.Detune;
    hi *= 1 + S.Detune;
    for (int n = 0; n < tone; ++n) {
      const double t = double(n) / S.Rate;
      out.push_back(a * std::sin(2 * DtmfPi * lo * t) + aHigh * std::sin(2 * DtmfPi * hi * t));
    }
    out.insert(out.end(), size_t(pause), 0.0);
  }
  out.insert(out.end(), size_t(S.TailFrames), 0.0);
  if (S.SnrDb < 200) {
    std::mt19937 rng(S.Seed);
    std::normal_distribution<double> g(0.0, std::sqrt((a * a + aHigh * aHigh) / 2) / std::pow(10.0, S.SnrDb / 20));
    for (double& v : out) v += g(rng);
  }
  return out;
}

// A 16-bit (or 8-bit) PCM wave of the samples, the same on every channel unless LeftOnly.
inline void WriteWave(const std::string& Name, const std::vector<double>& Samples, int Rate, int Channels, int Bits,
                      bool LeftOnly = false) {
  std::string data;
  for (double v : Samples) {
    for (int c = 0; c < Channels; ++c) {
      const double s = (LeftOnly && c > 0) ? 0.0 : v;
      if (Bits == 8) {
        data += char(uint8_t(std::lround(std::fmax(0, std::fmin(255, s * 127 + 128)))));
      } else {
        const long q = std::lround(std::fmax(-32768, std::fmin(32767, s * 32767)));
        data += char(q & 0xFF);
        data += char((q >> 8) & 0xFF);
      }
    }
  }
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  const uint32_t align = uint32_t(Channels * Bits / 8);
  std::string file = "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                     le(uint32_t(Channels), 2) + le(uint32_t(Rate), 4) + le(uint32_t(Rate) * align, 4) +
                     le(align, 2) + le(uint32_t(Bits), 2) + "data" + le(uint32_t(data.size()), 4) + data;
  std::ofstream(Name, std::ios::binary).write(file.data(), std::streamsize(file.size()));
}

inline void WriteDtmf(const std::string& Name, const TDtmfSpec& S) {
  WriteWave(Name, DtmfSamples(S), S.Rate, S.Channels, S.Bits, S.LeftOnly);
}

// A voiced-speech-like track: a pulse train gliding 90..220 Hz through three formant
// resonators, in syllables with gaps. No keys.
inline std::vector<double> SpeechLike(double Seconds, int Rate, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> out;
  const size_t total = size_t(Seconds * Rate);
  double phase = 0, y[3][2] = {};
  while (out.size() < total) {
    const int syllable = int(Rate * (0.12 + 0.2 * u(rng))), gap = int(Rate * (0.03 + 0.15 * u(rng)));
    const double f0a = 90 + 130 * u(rng), f0b = 90 + 130 * u(rng);
    const double formants[3] = {300 + 600 * u(rng), 900 + 1400 * u(rng), 2200 + 800 * u(rng)};
    for (int n = 0; n < syllable; ++n) {
      const double f0 = f0a + (f0b - f0a) * n / syllable;
      phase += f0 / Rate;
      double x = 0;
      if (phase >= 1) {
        phase -= 1;
        x = 1;
      }
      double s = 0;
      for (int k = 0; k < 3; ++k) {
        const double r = 0.97, w = 2 * DtmfPi * formants[k] / Rate;
        const double v = x + 2 * r * std::cos(w) * y[k][0] - r * r * y[k][1];
        y[k][1] = y[k][0];
        y[k][0] = v;
        s += v / (k + 1);
      }
      out.push_back(s * std::sin(DtmfPi * n / syllable));
    }
    out.insert(out.end(), size_t(gap), 0.0);
  }
  out.resize(total);
  double peak = 1e-9;
  for (double v : out) peak = std::fmax(peak, std::fabs(v));
  for (double& v : out) v *= 0.5 / peak;
  return out;
}

// A music-like track: harmonic notes between A2 and A5, one or two at a time.
inline std::vector<double> MusicLike(double Seconds, int Rate, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> out;
  const size_t total = size_t(Seconds * Rate);
  while (out.size() < total) {
    const int len = int(Rate * (0.1 + 0.4 * u(rng)));
    const int voices = 1 + int(u(rng) * 2);
    double f[2];
    for (int v = 0; v < voices; ++v) f[v] = 110 * std::pow(2.0, std::floor(u(rng) * 36) / 12);
    for (int n = 0; n < len; ++n) {
      const double t = double(n) / Rate, env = std::exp(-3 * t) * std::fmin(1, n / (0.01 * Rate));
      double s = 0;
      for (int v = 0; v < voices; ++v)
        for (int h = 1; h <= 6; ++h) s += std::sin(2 * DtmfPi * f[v] * h * t) / h;
      out.push_back(s * env);
    }
  }
  out.resize(total);
  double peak = 1e-9;
  for (double v : out) peak = std::fmax(peak, std::fabs(v));
  for (double& v : out) v *= 0.5 / peak;
  return out;
}

}  // namespace testsupport
