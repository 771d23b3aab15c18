// The runtime's sound loopback: a null sink whose monitor is the default source.
// If CI ever loses it, these tests fail loudly.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "../support/Tone.h"
#include "../support/UnixProcess.h"

namespace {

// Runs sound through the loopback in both directions and measures what comes back. Record captures
// from the default input; one test feeds it from a Unix player and the other from waveOut, so a
// fault in Windows playback shows in the second alone. In both, the sound must be started first
// and last longer than the recording. The rate and channel count here are shared by the capture,
// the generated tone and the measurement.
constexpr int kRate = 44100;
constexpr int kChannels = 2;

WAVEFORMATEX Cd16Stereo() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = kChannels;
  f.nSamplesPerSec = kRate;
  f.wBitsPerSample = 16;
  // Two channels of two bytes make a frame of 4 bytes, which gives 176400 bytes per second.
  f.nBlockAlign = kChannels * 2;
  f.nAvgBytesPerSec = kRate * f.nBlockAlign;
  return f;
}

// Records from the default input device into one buffer, in quarter-second blocks.
std::vector<int16_t> Record(double seconds) {
  WAVEFORMATEX format = Cd16Stereo();
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HWAVEIN in = nullptr;
  MMRESULT r = waveInOpen(&in, WAVE_MAPPER, &format, DWORD_PTR(done), 0, CALLBACK_EVENT);
  EXPECT_EQ(r, MMSYSERR_NOERROR) << "waveInOpen";
  if (r != MMSYSERR_NOERROR) {
    CloseHandle(done);
    return {};
  }
  const int blockFrames = kRate / 4;
  // Rounded up to whole blocks, so the recording is never shorter than asked: 2.5 seconds become
  // 10 blocks of 11025 frames.
  const int blocks = int(std::ceil(seconds * 4));
  std::vector<int16_t> samples(size_t(blocks) * blockFrames * kChannels);
  // The driver keeps the address of each header while it is queued, so the vector gets its full
  // size here and must not grow later.
  std::vector<WAVEHDR> headers(blocks);
  for (int i = 0; i < blocks; ++i) {
    headers[i].lpData = reinterpret_cast<LPSTR>(&samples[size_t(i) * blockFrames * kChannels]);
    headers[i].dwBufferLength = blockFrames * format.nBlockAlign;
    waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR));
    waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR));
  }
  waveInStart(in);
  const DWORD deadline = GetTickCount() + DWORD(seconds * 1000) + 5000;
  // The event is also signalled for the open and for earlier blocks, so the flag of the last
  // header decides, not the wait. The 100 ms timeout lets the deadline be checked even if no
  // signal comes.
  while (!(headers.back().dwFlags & WHDR_DONE) && GetTickCount() < deadline)
    WaitForSingleObject(done, 100);
  EXPECT_TRUE(headers.back().dwFlags & WHDR_DONE) << "recording did not complete";
  // Reset hands back buffers still queued after a timeout; they could not be unprepared, nor the
  // device closed, before that.
  waveInReset(in);
  for (auto& h : headers) waveInUnprepareHeader(in, &h, sizeof(WAVEHDR));
  waveInClose(in);
  CloseHandle(done);
  return samples;
}

TEST(SoundLoopback, RecordsATonePlayedIntoTheSink) {
  // 1 kHz at -6 dBFS, played by PulseAudio's own client for longer than we record.
  testsupport::UnixCommand play(
      "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 3.5 sine 1000 vol 0.5 | paplay --raw --rate=44100 --channels=2 --format=s16le");
  const std::vector<int16_t> recorded = Record(3.0);
  EXPECT_EQ(play.Wait(), 0);
  ASSERT_FALSE(recorded.empty());
  for (int channel = 0; channel < kChannels; ++channel) {
    const auto tone = testsupport::MeasureTone(recorded, kChannels, channel, kRate);
    EXPECT_GT(tone.seconds, 1.0) << "channel " << channel;
    EXPECT_NEAR(tone.frequency, 1000.0, 2.0) << "channel " << channel;
    EXPECT_NEAR(tone.levelDbfs, -6.02, 0.5) << "channel " << channel;
  }
}

TEST(SoundLoopback, PlaysAToneThatIsRecordedBack) {
  // 440 Hz at -12 dBFS through waveOut, recorded back from the sink's monitor.
  WAVEFORMATEX format = Cd16Stereo();
  // Four seconds outlast the 2.5 seconds recorded below.
  const int frames = kRate * 4;
  std::vector<int16_t> tone(size_t(frames) * kChannels);
  // A level of -12 dB is a factor of about 0.251, so the peak is near 8231.
  const double amplitude = 32767 * std::pow(10.0, -12.0 / 20);
  for (int i = 0; i < frames; ++i)
    tone[2 * i] = tone[2 * i + 1] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * 440 * i / kRate)));

  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(tone.data());
  header.dwBufferLength = DWORD(tone.size() * sizeof(int16_t));
  ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
  // The call returns while the tone plays, which lets Record run alongside it. The header and
  // samples must stay in place until the reset.
  ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
  const std::vector<int16_t> recorded = Record(2.5);
  waveOutReset(out);
  waveOutUnprepareHeader(out, &header, sizeof header);
  waveOutClose(out);

  ASSERT_FALSE(recorded.empty());
  const auto measured = testsupport::MeasureTone(recorded, kChannels, 0, kRate);
  EXPECT_GT(measured.seconds, 1.0);
  EXPECT_NEAR(measured.frequency, 440.0, 2.0);
  EXPECT_NEAR(measured.levelDbfs, -12.0, 0.5);
}

}  // namespace
