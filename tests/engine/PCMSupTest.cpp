// The PCM routines: format tests, level crossing, gain, sample-kind and rate
// conversion, peak and min/max scans.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/ZelPCMSup.h"

namespace {

// Returned by value, so the caller's format doesn't depend on the local. The builder is also
// called with layouts the validity check refuses, such as 3 channels or 24 bits, and has to fill
// the structure for those too.
WAVEFORMATEX Pcm(int bits, int channels, int rate) {
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, bits, channels, rate);
}

// Packs each value as two bytes in the machine's own order. Values must fit 16 bits, because the
// cast would otherwise change them without notice. An empty list gives an empty vector.
std::vector<uint8_t> Bytes16(std::initializer_list<int> samples) {
  std::vector<uint8_t> b(samples.size() * 2);
  size_t i = 0;
  for (int s : samples) {
    const int16_t v = int16_t(s);
    std::memcpy(&b[2 * i++], &v, 2);
  }
  return b;
}

// Reverses Bytes16 and widens each sample to int so that results compare directly with plain
// lists. An odd last byte is dropped by the division.
std::vector<int> Samples16(const uint8_t* p, int32_t bytes) {
  std::vector<int> s(size_t(bytes / 2));
  for (size_t i = 0; i < s.size(); ++i) {
    int16_t v;
    // Copied rather than read through a cast pointer, since a byte buffer promises neither the
    // alignment nor the type of a 16-bit integer.
    std::memcpy(&v, p + 2 * i, 2);
    s[i] = v;
  }
  return s;
}

TEST(PCMFormat, ValidityAndBuilder) {
  // The rates sit on both sides of each limit: 4000 and 100000 pass, 3999 and 100001 fail. The
  // other refusals each spoil one property of a valid format, so a failure points to a single
  // check.
  struct Case {
    int tag, bits, channels, rate;
    bool valid;
  } cases[] = {
      {1, 16, 2, 44100, true}, {1, 8, 1, 4000, true},    {1, 16, 4, 4000, true},  {1, 8, 1, 100000, true},
      {1, 16, 3, 44100, false}, {1, 24, 2, 44100, false}, {1, 16, 2, 3999, false}, {1, 16, 2, 100001, false},
      {2, 16, 2, 44100, false}, {1, 16, 0, 44100, false},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX f = Pcm(c.bits, c.channels, c.rate);
    // Set after building because the builder writes the PCM tag itself. The case with tag 2 would
    // otherwise test ordinary PCM.
    f.wFormatTag = WORD(c.tag);
    EXPECT_EQ(IsValidPCMFormat(&f), c.valid) << c.tag << " " << c.bits << " " << c.channels << " " << c.rate;
  }
  EXPECT_FALSE(IsValidPCMFormat(nullptr));

  WAVEFORMATEX f;
  // Filled with junk first, so a field that the builder forgets to set can't pass by happening to
  // be zero. The expected byte rate is 22050 frames x 4 bytes = 88200.
  std::memset(&f, 0xCD, sizeof f);
  BuildPCMFormat(f, 16, 2, 22050);
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f.nBlockAlign, 4);
  EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
  EXPECT_EQ(f.cbSize, 0);
}

TEST(PCMLevelCrossing, FindsTheFirstCrossingAndLeavesTheBlockEndUntested) {
  const WAVEFORMATEX mono8 = Pcm(8, 1, 8000), stereo8 = Pcm(8, 2, 8000);
  const WAVEFORMATEX mono16 = Pcm(16, 1, 8000), stereo16 = Pcm(16, 2, 8000);
  // Level is a percentage of full scale. Direction 1 rises, 2 falls and 0 finds nothing; channel 0
  // accepts either side, 1 the left and 2 the right. The expected result is a byte offset, not a
  // sample index: the third 16-bit sample gives 4, and the right sample of the second 8-bit stereo
  // frame gives 3. No crossing gives -1. For 8 bits, level 10 is Round(12.7) = 13, hence the
  // threshold 128 + 13 = 141.
  struct Case {
    const WAVEFORMATEX* format;
    std::vector<uint8_t> data;
    int level, direction, channel, expected;
    const char* what;
  } cases[] = {
      {&mono8, {100, 140, 160, 170, 180}, 10, 1, 0, 2, "threshold 141 between 140 and 160"},
      {&mono8, {100, 120, 140, 160}, 10, 1, 0, -1, "the last pair is not tested"},
      {&mono8, {100, 120, 141, 160, 170}, 10, 1, 0, 2, "reaching the threshold counts"},
      {&mono8, {100, 191, 192, 200, 200}, 50, 1, 0, 2, "Round(63.5) is 64: threshold 192"},
      {&mono8, {200, 150, 64, 10, 10}, 50, 2, 0, 2, "falling through 128 - 64"},
      {&mono8, {100, 140, 160, 170, 180}, 10, 0, 0, -1, "no direction"},
      {&mono8, {}, 10, 1, 0, -1, "no data"},
      {&mono16, Bytes16({0, -16000, -16350, -20000, -20000}), 50, 2, 0, 4, "16-bit: -Level x 327"},
      {&mono16, Bytes16({0, -16000, -16349, -20000, -20000}), 50, 2, 0, 6, "-16349 is above -16350"},
      // Stereo frames: left then right of each frame.
      {&stereo8, {128, 128, 128, 200, 200, 200, 200, 200}, 10, 1, 0, 3, "right crosses first"},
      {&stereo8, {128, 128, 128, 200, 200, 200, 200, 200}, 10, 1, 1, 4, "only the left: next frame"},
      {&stereo8, {128, 128, 200, 128, 200, 128, 200, 128}, 10, 1, 2, -1, "only the right: never"},
      {&stereo8, {128, 128, 128, 128, 200, 200}, 10, 1, 0, -1, "8-bit stereo: the last frame pair untested"},
      {&stereo16, Bytes16({0, 0, 0, 0, 9000, 0, 9000, 0, 9000, 0}), 10, 1, 0, 8, "16-bit stereo"},
      {&stereo16, Bytes16({0, 0, 0, 0, 0, 0, 9000, 0}), 10, 1, 0, -1,
       "16-bit stereo: the last two frame pairs untested"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLevelCrossing(c.format, c.data.data(), int32_t(c.data.size()), c.level, c.direction, c.channel),
              c.expected)
        << c.what;
  }
}

TEST(PCMGain, ScalesInQ14AndSaturatesReportingClips) {
  const WAVEFORMATEX stereo16 = Pcm(16, 2, 44100), mono8 = Pcm(8, 1, 8000);
  std::vector<uint8_t> d = Bytes16({10000, 20000});
  // 0x4000 is a factor of one, so 0x8000 doubles. 10000 becomes 20000, while 20000 would be 40000
  // and stops at 32767. One clipped sample is enough for a true result.
  EXPECT_TRUE(ApplyGain(&stereo16, d.data(), 4, 0x8000, 0x8000));
  EXPECT_EQ(Samples16(d.data(), 4), (std::vector<int>{20000, 32767}));

  d = Bytes16({10000, 20000, -10000, -20000});
  // Left at one, right at one half: only the second sample of each frame changes, and nothing
  // clips.
  EXPECT_FALSE(ApplyGain(&stereo16, d.data(), 8, 0x4000, 0x2000));
  EXPECT_EQ(Samples16(d.data(), 8), (std::vector<int>{10000, 10000, -10000, -10000}));

  d = Bytes16({-20000, 16384});
  EXPECT_TRUE(ApplyGain(&stereo16, d.data(), 4, 0x8000, 0x8000)) << "clips low";
  EXPECT_EQ(Samples16(d.data(), 4), (std::vector<int>{-32768, 32767}));

  // Doubling -16384 lands exactly on the lowest 16-bit value, which must not be reported as a
  // clip. The -3 checks that a factor of one leaves small negative samples as they are.
  d = Bytes16({-16384, -3});
  EXPECT_FALSE(ApplyGain(&stereo16, d.data(), 4, 0x8000, 0x4000)) << "-32768 still fits";
  EXPECT_EQ(Samples16(d.data(), 4), (std::vector<int>{-32768, -3}));

  // 8-bit: the byte's distance from 128, shifted arithmetically.
  std::vector<uint8_t> b{128, 192, 64, 0, 255, 127};
  // 192 is 64 above the middle, doubles to 128 and is held at 127, giving 255. 64 is 64 below,
  // doubles to -128 and just fits, giving 0. 127 is one below and becomes 126.
  EXPECT_TRUE(ApplyGain(&mono8, b.data(), 6, 0x8000, 0x4000)) << "mono uses the left factor";
  EXPECT_EQ(b, (std::vector<uint8_t>{128, 255, 0, 0, 255, 126}));

  b = {140, 140};
  // The right factor of 0x1000 would quarter the samples if mono data used it.
  EXPECT_FALSE(ApplyGain(&mono8, b.data(), 2, 0x4000, 0x1000)) << "unity for mono: untouched";
  EXPECT_EQ(b, (std::vector<uint8_t>{140, 140}));

  // A huge factor must not wrap the product around to a small value.
  d = Bytes16({30000, -30000});
  EXPECT_TRUE(ApplyGain(&stereo16, d.data(), 4, 0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_EQ(Samples16(d.data(), 4), (std::vector<int>{32767, -32768}));

  // Four channels: the odd channels take the right factor; a partial frame stays.
  const WAVEFORMATEX quad = Pcm(16, 4, 44100);
  d = Bytes16({100, 100, 100, 100, 100});
  // A frame is 8 bytes here, so 10 bytes hold one frame and a lone sample. That fifth sample keeps
  // its 100 although it would be a left one.
  EXPECT_FALSE(ApplyGain(&quad, d.data(), 10, 0x8000, 0x2000));
  EXPECT_EQ(Samples16(d.data(), 10), (std::vector<int>{200, 50, 200, 50, 100}));

  WAVEFORMATEX adpcm = stereo16;
  adpcm.wFormatTag = 2;
  d = Bytes16({10000, 20000});
  // A format that isn't PCM is refused by returning false with the data unchanged, so false alone
  // doesn't mean that the gain was applied.
  EXPECT_FALSE(ApplyGain(&adpcm, d.data(), 4, 0x8000, 0x8000));
  EXPECT_EQ(Samples16(d.data(), 4), (std::vector<int>{10000, 20000}));

  EXPECT_EQ(SaturateByte(200), 127);
  EXPECT_EQ(SaturateByte(-129), -128);
  EXPECT_EQ(SaturateWord(-40000), -32768);
  EXPECT_EQ(SaturateWord(1234), 1234);
}

TEST(PCMConvert, EightAndSixteenBitSamples) {
  const std::vector<uint8_t> s16 = Bytes16({1000, -1000, -32768, 32767, -255, 255});
  uint8_t d8[6];
  // Arguments are destination bits and buffer, then source bits, byte count and buffer. The result
  // is the number of bytes written, half the source here.
  EXPECT_EQ(Convert8And16Bit(8, d8, 16, 12, s16.data()), 6);
  // Cut toward zero: -1000 / 256 is -3, -255 / 256 is 0.
  EXPECT_EQ(std::vector<uint8_t>(d8, d8 + 6), (std::vector<uint8_t>{131, 125, 0, 255, 128, 128}));

  const uint8_t s8[3] = {0, 128, 255};
  uint8_t d16[6];
  // Each byte has 128 taken off and is multiplied by 256, so the top value 255 gives 127 x 256 =
  // 32512 and not 32767.
  EXPECT_EQ(Convert8And16Bit(16, d16, 8, 3, s8), 6);
  EXPECT_EQ(Samples16(d16, 6), (std::vector<int>{-32768, 0, 32512}));

  uint8_t same[3];
  // Equal widths copy the bytes unchanged. A width that is neither 8 nor 16 converts nothing and
  // returns 0, as the 24-bit call shows.
  EXPECT_EQ(Convert8And16Bit(8, same, 8, 3, s8), 3);
  EXPECT_EQ(std::memcmp(same, s8, 3), 0);
  EXPECT_EQ(Convert8And16Bit(24, same, 8, 3, s8), 0);
}

TEST(PCMConvert, KindsChannelsAndRates) {
  // Rounding differs from Convert8And16Bit: here -1000 becomes 124, because the high byte of -1000
  // is -4, where the other routine cuts to -3 and gives 125. Means also go down for signed values,
  // so -3 and -4 give -4. Rate changes repeat or drop whole frames and never interpolate: 4 frames
  // from 8000 to 12000 Hz give 6, and some inputs simply appear twice.
  struct Case {
    WAVEFORMATEX src, dst;
    std::vector<uint8_t> in, out;
    const char* what;
  } cases[] = {
      {Pcm(8, 1, 22050), Pcm(16, 2, 44100), {0, 128, 255, 64},
       Bytes16({-32768, -32768, -32768, -32768, 0, 0, 0, 0, 32512, 32512, 32512, 32512, -16384, -16384,
                -16384, -16384}),
       "each frame twice on both channels"},
      // Decimation starts one frame in: the accumulator first reaches 0, not below it.
      {Pcm(8, 1, 44100), Pcm(8, 1, 22050), {10, 11, 12, 13, 14, 15}, {11, 13, 15}, "every second frame"},
      {Pcm(16, 2, 8000), Pcm(8, 2, 8000), Bytes16({1000, -1000}), {131, 124}, "high byte + 128, floor"},
      {Pcm(16, 2, 8000), Pcm(16, 1, 8000), Bytes16({3, 4, -3, -4, 32767, 32767}), Bytes16({3, -4, 32767}),
       "16-bit mean toward minus infinity"},
      {Pcm(8, 2, 8000), Pcm(8, 1, 8000), {0, 255, 200, 201}, {127, 200}, "8-bit mean truncated"},
      {Pcm(8, 2, 8000), Pcm(16, 1, 8000), {127, 128, 129, 130, 0, 0}, Bytes16({-256, 256, -32768}),
       "signed mean, then x 256"},
      {Pcm(16, 2, 8000), Pcm(8, 1, 8000), Bytes16({-1000, 1000, -600, -100}), {128, 126}, "mean, then high byte"},
      {Pcm(16, 1, 8000), Pcm(16, 2, 8000), Bytes16({7, -9}), Bytes16({7, 7, -9, -9}), "mono to stereo"},
      {Pcm(16, 1, 8000), Pcm(16, 1, 12000), Bytes16({1, 2, 3, 4}), Bytes16({1, 2, 2, 3, 4, 4}), "8000 to 12000"},
      {Pcm(16, 1, 12000), Pcm(16, 1, 8000), Bytes16({1, 2, 3, 4, 5, 6}), Bytes16({1, 3, 4, 6}), "12000 to 8000"},
      {Pcm(16, 2, 8000), Pcm(16, 2, 8000), Bytes16({1, 2, 3, 4, 5}), Bytes16({1, 2, 3, 4}), "a partial frame"},
  };
  for (const Case& c : cases) {
    // The extra bytes hold a marker, and the first of them is checked after the conversion to
    // catch a write past the promised size.
    std::vector<uint8_t> out(c.out.size() + 8, 0xEE);
    const int32_t size = PCMConvertSize(int32_t(c.in.size()), &c.src, &c.dst);
    EXPECT_EQ(size, int32_t(c.out.size())) << c.what;
    EXPECT_EQ(PCMConvertFormat(int32_t(c.in.size()), c.in.data(), &c.src, out.data(), &c.dst),
              int32_t(c.out.size()))
        << c.what;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.out.size()), c.out) << c.what;
    EXPECT_EQ(out[c.out.size()], 0xEE) << c.what;
  }

  const WAVEFORMATEX good = Pcm(16, 2, 44100);
  // Four channels are valid PCM for the format test and for ApplyGain, but the converter refuses
  // them. Each bad format is tried as source and as destination, since both ends need checking.
  WAVEFORMATEX quad = Pcm(16, 4, 44100), zeroRate = Pcm(16, 2, 44100), adpcm = good;
  zeroRate.nSamplesPerSec = 0;
  adpcm.wFormatTag = 2;
  uint8_t buf[16] = {};
  for (const WAVEFORMATEX* bad : {&quad, &zeroRate, &adpcm}) {
    EXPECT_EQ(PCMConvertSize(16, bad, &good), -1);
    EXPECT_EQ(PCMConvertSize(16, &good, bad), -1);
    EXPECT_EQ(PCMConvertFormat(16, buf, bad, buf, &good), -1);
    EXPECT_EQ(PCMConvertFormat(16, buf, &good, buf, bad), -1);
  }
  EXPECT_EQ(PCMConvertFormat(0, buf, &good, buf, &good), 0);
  // A byte count of zero or less comes straight back, so a caller can get a negative result other
  // than the -1 that marks a refused format.
  EXPECT_EQ(PCMConvertFormat(-4, buf, &good, buf, &good), -4);
}

// The size that a caller allocates must hold what the conversion writes, to the byte:
// truncating the frame count used to leave one frame too little (48000 to 44100 Hz of
// 2048 frames writes 1882 frames).
TEST(PCMConvert, SizeIsExactlyWhatTheConversionWrites) {
  // Includes both ends of the permitted range, so ratios run from 1:25 to 25:1, along with pairs
  // such as 44100 and 48000 that don't divide evenly.
  const int rates[] = {4000, 8000, 11025, 22050, 32000, 44100, 48000, 96000, 100000};
  std::vector<uint8_t> src(2049 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7);
  std::vector<uint8_t> dst;
  const int frameCounts[] = {0, 1, 2, 3, 5, 17, 440, 441, 1000, 2047, 2048, 2049};
  for (int sr : rates) {
    for (int dr : rates) {
      // The target has one byte per frame, so the size in bytes is also the number of output
      // frames and an error of a single frame shows directly.
      const WAVEFORMATEX s = Pcm(16, 2, sr), d = Pcm(8, 1, dr);
      for (int frames : frameCounts) {
        const int32_t bytes = frames * 4;
        const int32_t size = PCMConvertSize(bytes, &s, &d);
        dst.assign(size_t(size) + 4, 0xEE);
        const int32_t written = PCMConvertFormat(bytes, src.data(), &s, dst.data(), &d);
        // With no input the conversion must return 0; the size call's own answer for that case
        // isn't compared with it. An assertion rather than an expectation ends the test at the
        // first wrong pair.
        ASSERT_EQ(written, bytes == 0 ? 0 : size) << sr << " -> " << dr << ", " << frames << " frames";
        ASSERT_EQ(dst[size_t(size)], 0xEE) << sr << " -> " << dr << ", " << frames << " frames";
      }
    }
  }
  const WAVEFORMATEX s48 = Pcm(16, 2, 48000), s44 = Pcm(16, 2, 44100), s8 = Pcm(16, 2, 8000), s32 = Pcm(16, 2, 32000);
  // The exact quotients are 1881.6, 371.5 and 0.73 frames. In the last case truncation would leave
  // no room at all for the one frame written.
  EXPECT_EQ(PCMConvertSize(2048 * 4, &s48, &s44), 1882 * 4);
  EXPECT_EQ(PCMConvertSize(2048 * 4, &s44, &s8), 372 * 4);
  EXPECT_EQ(PCMConvertSize(4, &s44, &s32), 4);

  // Sizes that no 32-bit count can hold raise instead of wrapping.
  const WAVEFORMATEX slow = Pcm(16, 2, 4000), fast = Pcm(16, 2, 100000);
  // The count is the largest multiple of the 4-byte frame that fits a signed 32-bit integer. Going
  // from 4000 to 100000 Hz makes it 25 times larger.
  EXPECT_THROW(PCMConvertSize(0x7FFFFFFC, &slow, &fast), EIntOverflow);
}

TEST(PCMScan, PeaksPerChannel) {
  // A peak is the sample furthest from silence, returned with its sign or as the raw byte, and the
  // earlier one wins a tie: -7 before 7, and 20 before 236, both 108 away from 128. Mono fills
  // both outputs. With four channels, even ones count as left and odd ones as right, and the
  // incomplete second frame is ignored, or the right peak would be 6. Empty data gives 0 even for
  // 8 bits.
  struct Case {
    WAVEFORMATEX format;
    std::vector<uint8_t> data;
    int right, left;
  } cases[] = {
      {Pcm(16, 1, 8000), Bytes16({5, -7, 7, 3}), -7, -7},
      {Pcm(16, 2, 8000), Bytes16({5, -30, -9, 20, 9, 30}), -30, -9},
      {Pcm(8, 2, 8000), {128, 130, 20, 250, 236, 6}, 250, 20},
      {Pcm(8, 1, 8000), {129, 127}, 129, 129},
      {Pcm(16, 4, 8000), Bytes16({1, 2, -8, 4, 5, 6}), 4, -8},
      {Pcm(16, 2, 8000), {}, 0, 0},
      {Pcm(8, 1, 8000), {}, 0, 0},
  };
  for (const Case& c : cases) {
    // Preset to a value that no case expects, so an output left unwritten shows up.
    int32_t right = 99, left = 99;
    FindPeakSamples(right, left, int32_t(c.data.size()), c.data.data(), &c.format);
    EXPECT_EQ(right, c.right) << c.format.nChannels << "x" << c.format.wBitsPerSample;
    EXPECT_EQ(left, c.left) << c.format.nChannels << "x" << c.format.wBitsPerSample;
  }
}

// Long random blocks of each layout against a plain reading of the rule: per channel
// the first least and first greatest sample, the earlier of them first.
TEST(PCMScan, MinMaxOfLongBlocksFollowsTheRule) {
  // A fixed seed gives the same blocks on every run, so a failure can be repeated from the round
  // number in its message.
  std::mt19937 random(7);
  for (int bits : {8, 16}) {
    for (int channels : {1, 2, 4}) {
      const WAVEFORMATEX f = Pcm(bits, channels, 44100);
      for (int round = 0; round < 20; ++round) {
        const int frames = 1 + int(random() % 3000);
        std::vector<uint8_t> data(size_t(frames) * size_t(channels) * size_t(bits / 8));
        // Odd rounds use only the byte values 0 to 3, which makes ties frequent and tests that the
        // first of equal samples is chosen.
        for (uint8_t& b : data) b = uint8_t(random() % (round % 2 ? 4 : 256));
        int first[2], second[2];
        for (int side = 0; side < 2; ++side) {
          int lo = INT32_MAX, hi = INT32_MIN, loAt = -1, hiAt = -1;
          for (int fr = 0; fr < frames; ++fr) {
            for (int c = 0; c < channels; ++c) {
              // Side 0 takes the even channels and side 1 the odd ones. Mono has only channel 0,
              // which serves both sides.
              if ((c & 1) != (channels == 1 ? 0 : side)) continue;
              const size_t at = (size_t(fr) * size_t(channels) + size_t(c)) * size_t(bits / 8);
              // The 16-bit value is put together low byte first and then narrowed, which restores
              // the sign.
              const int v = bits == 8 ? data[at] : int(int16_t(uint16_t(data[at] | data[at + 1] << 8)));
              // Strict comparisons keep the earliest frame among equal values. Positions count
              // frames, not samples.
              if (v < lo) lo = v, loAt = fr;
              if (v > hi) hi = v, hiAt = fr;
            }
          }
          // If both extremes fall in the same frame, possible with different values only for four
          // channels, the lower one goes first whatever its channel.
          first[side] = loAt <= hiAt ? lo : hi;
          second[side] = loAt <= hiAt ? hi : lo;
        }
        int32_t rs, rf, ls, lf;
        // The outputs run right before left and second before first; the comparison below turns
        // them round to match the arrays, where index 0 is the left side.
        FindMinMaxSamples(rs, rf, ls, lf, int32_t(data.size()), data.data(), &f);
        ASSERT_EQ((std::vector<int>{lf, ls, rf, rs}), (std::vector<int>{first[0], second[0], first[1], second[1]}))
            << channels << "x" << bits << ", round " << round;
      }
    }
  }
}

TEST(PCMScan, MinMaxInTimeOrder) {
  // The left samples 1, 8, -3 of the stereo case reach their greatest before their least, so first
  // is 8 and second is -3. A single sample is both extremes. Empty data gives the silent level of
  // the format, 128 for 8 bits, unlike the peak scan, which gives 0.
  struct Case {
    WAVEFORMATEX format;
    std::vector<uint8_t> data;
    int rightSecond, rightFirst, leftSecond, leftFirst;
  } cases[] = {
      {Pcm(16, 1, 8000), Bytes16({5, -7, 9}), 9, -7, 9, -7},
      {Pcm(16, 1, 8000), Bytes16({9, -7}), -7, 9, -7, 9},
      {Pcm(16, 1, 8000), Bytes16({4}), 4, 4, 4, 4},
      {Pcm(16, 2, 8000), Bytes16({1, 50, 8, -50, -3, 10}), -50, 50, -3, 8},
      {Pcm(8, 2, 8000), {100, 7, 200, 9, 150, 3}, 3, 9, 200, 100},
      {Pcm(8, 1, 8000), {}, 128, 128, 128, 128},
      {Pcm(16, 2, 8000), {}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t rs = 99, rf = 99, ls = 99, lf = 99;
    FindMinMaxSamples(rs, rf, ls, lf, int32_t(c.data.size()), c.data.data(), &c.format);
    EXPECT_EQ((std::vector<int>{rs, rf, ls, lf}),
              (std::vector<int>{c.rightSecond, c.rightFirst, c.leftSecond, c.leftFirst}))
        << c.format.nChannels << "x" << c.format.wBitsPerSample << ", " << c.data.size() << " bytes";
  }
}

}  // namespace
