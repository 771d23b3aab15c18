// The cross-built third-party libraries: libjpeg and libmpg123.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
}
#include <mpg123.h>

#include "../support/Tone.h"
#include "../support/UnixProcess.h"

namespace {

// Checks two codec libraries by running real data through them and measuring the result, not by
// comparing bytes. The JPEG case compresses a two-colour image into memory and decompresses that
// same buffer, so one half feeds the other. The MP3 case has Unix tools create and encode a tone
// of known pitch and level, then decodes the file through its Windows path and measures the
// samples.
TEST(Dependencies, JpegEncodesAndDecodesAnImage) {
  const int width = 64, height = 32;
  std::vector<unsigned char> rgb(width * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(y * width + x) * 3];
      p[0] = x < width / 2 ? 220 : 20;  // red left half, blue right half
      p[1] = 30;
      p[2] = x < width / 2 ? 20 : 220;
    }

  jpeg_compress_struct c{};
  jpeg_error_mgr cerr{};
  c.err = jpeg_std_error(&cerr);
  jpeg_create_compress(&c);
  // With a null buffer and size zero, the library allocates the output itself and may replace it
  // as it grows. The pointer and size are final only after jpeg_finish_compress, and the caller
  // releases the buffer with free.
  unsigned char* encoded = nullptr;
  unsigned long encodedSize = 0;
  jpeg_mem_dest(&c, &encoded, &encodedSize);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[c.next_scanline * width * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  ASSERT_GT(encodedSize, 100u);
  EXPECT_EQ(encoded[0], 0xFF);
  EXPECT_EQ(encoded[1], 0xD8);

  jpeg_decompress_struct d{};
  jpeg_error_mgr derr{};
  d.err = jpeg_std_error(&derr);
  jpeg_create_decompress(&d);
  // The decoder reads straight from the encoded buffer, so it must stay allocated until
  // decompression is over.
  jpeg_mem_src(&d, encoded, encodedSize);
  ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&d);
  ASSERT_EQ(int(d.output_width), width);
  ASSERT_EQ(int(d.output_height), height);
  std::vector<unsigned char> decoded(width * height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &decoded[d.output_scanline * width * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  free(encoded);

  // Row 16, columns 8 and 56, are far from the colour edge at column 32, where lossy compression
  // mixes the halves. The tolerance of 8 covers the remaining rounding.
  const unsigned char* left = &decoded[(16 * width + 8) * 3];
  const unsigned char* right = &decoded[(16 * width + 56) * 3];
  EXPECT_NEAR(left[0], 220, 8);
  EXPECT_NEAR(left[2], 20, 8);
  EXPECT_NEAR(right[0], 20, 8);
  EXPECT_NEAR(right[2], 220, 8);
}

TEST(Dependencies, Mpg123DecodesAnMp3MadeFromAKnownTone) {
  const std::string wav = testsupport::UnixTempPath("tone.wav");
  const std::string mp3 = testsupport::UnixTempPath("tone.mp3");
  ASSERT_EQ(testsupport::RunUnix("sox -q -n -r 44100 -c 2 -b 16 " + wav +
                                 " synth 2 sine 1000 vol 0.5 && lame --quiet -b 192 " + wav + " " +
                                 mp3),
            0);

  ASSERT_EQ(mpg123_init(), MPG123_OK);
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  ASSERT_TRUE(h) << mpg123_plain_strerror(err);
  ASSERT_EQ(mpg123_open(h, testsupport::WindowsPathOfUnix(mp3).c_str()), MPG123_OK)
      << mpg123_strerror(h);
  long rate = 0;
  int channels = 0, encoding = 0;
  ASSERT_EQ(mpg123_getformat(h, &rate, &channels, &encoding), MPG123_OK);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(encoding, MPG123_ENC_SIGNED_16);

  std::vector<int16_t> pcm;
  unsigned char block[16384];
  size_t got = 0;
  int r;
  // The last samples can arrive together with a result other than MPG123_OK, so a block with data
  // is stored before the result ends the loop.
  while ((r = mpg123_read(h, block, sizeof block, &got)) == MPG123_OK || got > 0) {
    const size_t old = pcm.size();
    pcm.resize(old + got / 2);
    std::memcpy(&pcm[old], block, got & ~size_t(1));
    if (r != MPG123_OK) break;
  }
  EXPECT_EQ(r, MPG123_DONE);
  mpg123_close(h);
  mpg123_delete(h);
  mpg123_exit();

  // The vector holds both channels interleaved: 2 seconds are 176400 values, and 176400 / 2 /
  // 44100 = 2.0. The margin leaves room for encoder padding.
  EXPECT_NEAR(double(pcm.size()) / 2 / 44100, 2.0, 0.1);
  const auto tone = testsupport::MeasureTone(pcm, 2, 0, 44100);
  EXPECT_NEAR(tone.frequency, 1000.0, 2.0);
  // Half of full scale is 20 * log10(0.5) = -6.02 dB.
  EXPECT_NEAR(tone.levelDbfs, -6.02, 0.5);
}

}  // namespace
