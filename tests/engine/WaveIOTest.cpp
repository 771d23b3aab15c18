// Wave files through the real mmio: RIFF images built byte by byte, files written by
// sox and read back by soxi, our own files read by sox, hostile and mutated files.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/ZelDIB.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWaveIO.h"
#include "../support/Surface.h"
#include "../support/UnixProcess.h"
#include "../support/WaveFiles.h"

namespace {

using namespace testsupport;

// ---- RIFF images --------------------------------------------------------------------

// IMA ADPCM: 4 bits, 256-byte blocks of 505 samples per channel, cbSize 2.
std::string ImaFmt(uint16_t channels, uint32_t rate) {
  // Integer division gives the byte rate: for mono 22050 Hz, 22050 * 256 / 505 = 11177. The cbSize
  // of 2 counts the samples-per-block word appended after it, so the whole chunk body is 20 bytes.
  return Chunk("fmt ", FmtBody(0x11, channels, rate, rate * 256 / 505, uint16_t(256 * channels), 4) + Le16(2) +
                           Le16(505));
}

// Sample i holds the value 3 * i, so a value read back tells which sample it came from: 12 can
// only be sample 4 in the short ramps. The result is two bytes per sample, which makes Ramp16(8)
// 16 bytes, or 4 stereo samples.
std::string Ramp16(int samples) {
  std::string s;
  for (int i = 0; i < samples; ++i) s += Le16(uint16_t(i * 3));
  return s;
}

// A block that frees itself.
struct TBlock {
  // Stays null until an opening or creating routine fills it, and a refused image must leave it
  // null. The struct owns the block, so copying a TBlock would free the same block twice.
  TZelWaveIOBlock* P = nullptr;
  ~TBlock() {
    if (P) FreeWaveFileInfo(P);
  }
  TZelWaveIOBlock* operator->() const { return P; }
};

// Hands over the address of the image's bytes, so a test that reopens the block to read samples
// keeps the string alive until it has finished.
int OpenImage(const std::string& image, TBlock& block) {
  return OpenWaveMemory(block.P, image.data(), int32_t(image.size()));
}

// ---- Conversions and names ----------------------------------------------------------

WAVEFORMATEX Pcm(int bits, int channels, int rate) {
  // The order here is bits, channels, rate, while FmtBody takes the tag first, then channels and
  // rate, and the bits last.
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, bits, channels, rate);
}

// IMA ADPCM, mono 22050 Hz, 512-byte blocks, with its two extra bytes announced.
WAVEFORMATEX ImaMono() {
  // The two announced bytes are not part of this struct. Code that copies the format by its full
  // size needs them in memory right behind it, which TImaFormat in the writing test provides.
  WAVEFORMATEX ima{};
  ima.wFormatTag = 0x11;
  ima.nChannels = 1;
  ima.nSamplesPerSec = 22050;
  ima.nAvgBytesPerSec = 11155;
  ima.nBlockAlign = 512;
  ima.wBitsPerSample = 4;
  ima.cbSize = 2;
  return ima;
}

// The CD format has 4-byte blocks and 176400 bytes per second, the phone format one byte per
// sample. Results in samples or milliseconds round to the nearest whole number, while byte counts
// made from a time or a sample count are also brought to whole blocks.
TEST(WaveConversions, RoundToNearestAndUpToWholeBlocks) {
  const WAVEFORMATEX cd = Pcm(16, 2, 44100), phone = Pcm(8, 1, 8000), ima = ImaMono();
  EXPECT_EQ(WaveSamplesToBytes(&cd, 3), 12);
  EXPECT_EQ(WaveBytesToMs(&cd, 176400), 1000);
  EXPECT_EQ(WaveBytesToSamples(&cd, 176400), 44100);
  EXPECT_EQ(WaveBytesToSamples(&cd, 6), 2) << "1.5 rounds up";
  EXPECT_EQ(WaveSamplesToMs(&cd, 22), 0) << "0.499 ms";
  EXPECT_EQ(WaveSamplesToMs(&cd, 23), 1) << "0.52 ms";
  EXPECT_EQ(WaveMsToSamples(&phone, 3), 24);
  EXPECT_EQ(WaveMsToBytes(&cd, 1), 176) << "176.4 -> 176, a whole block";
  EXPECT_EQ(WaveMsToBytes(&ima, 10), 512) << "111.55 bytes round up to a block";
  // By the byte rate one sample is about half a byte (11155 / 22050), yet the smallest amount a
  // compressed format can hold is one block.
  EXPECT_EQ(WaveSamplesToBytes(&ima, 1), 512);
  // Ten hours are 6,350,400,000 bytes, which no 32-bit integer holds. The 24-hour case below
  // starts from 3,810,240,000 samples, past the signed 32-bit range, and comes to 86,400,000 ms.
  EXPECT_EQ(WaveSamplesToBytes64(&cd, int64_t(44100) * 3600 * 10), int64_t(176400) * 3600 * 10);
  EXPECT_EQ(WaveSamplesToMs64(&cd, int64_t(44100) * 3600 * 24), int64_t(1000) * 3600 * 24);

  // Only the two rates are cleared; channels, bits and block align stay valid. Each conversion
  // must therefore check the rate it divides by, and answer 0 both here and for a null format.
  WAVEFORMATEX broken = cd;
  broken.nAvgBytesPerSec = 0;
  broken.nSamplesPerSec = 0;
  // The casts give both list elements one type; a plain pointer next to nullptr would leave the
  // initializer list without a deducible type.
  for (const WAVEFORMATEX* f : {static_cast<const WAVEFORMATEX*>(&broken), static_cast<const WAVEFORMATEX*>(nullptr)}) {
    EXPECT_EQ(WaveBytesToSamples(f, 100), 0);
    EXPECT_EQ(WaveBytesToMs(f, 100), 0);
    EXPECT_EQ(WaveSamplesToBytes(f, 100), 0);
    EXPECT_EQ(WaveSamplesToMs(f, 100), 0);
    EXPECT_EQ(WaveMsToSamples(f, 100), 0);
    EXPECT_EQ(WaveMsToBytes(f, 100), 0);
    EXPECT_EQ(WaveSamplesToBytes64(f, 100), 0);
  }
}

TEST(WaveFormatNames, TagNamesAndRegionalDescriptions) {
  struct Case {
    int tag;
    const char* name;
  } tags[] = {{0x0011, "IMA ADPCM"}, {0x1234, "Unknown"},  {0x0001, "PCM"},
              {0x0209, "Dolby AC2"}, {0xFFFF, "*DEVELOPMENT ONLY TAG*"}, {0x0055, "MPEG Layer-3"}};
  for (const Case& c : tags) {
    WAVEFORMATEX f{};
    f.wFormatTag = WORD(c.tag);
    EXPECT_EQ(GetFormatTagName(&f), c.name) << c.tag;
  }
  // A null format gets the same text as an unlisted tag such as 0x1234, so callers can show the
  // result without checking first.
  EXPECT_EQ(GetFormatTagName(nullptr), "Unknown");
  EXPECT_EQ(GetFormatString(nullptr), "Unknown");

  // The separators come from the user's own "Intl" profile section, which this test overwrites, so
  // the old values are saved first. Up to the restoring lines only EXPECT checks are used: they
  // carry on after a failure, where an ASSERT would return and leave the user's settings changed.
  char oldList[16] = {}, oldDecimal[16] = {};
  GetProfileStringA("Intl", "sList", "", oldList, sizeof oldList);
  GetProfileStringA("Intl", "sDecimal", "", oldDecimal, sizeof oldDecimal);
  struct Text {
    const char *list, *decimal;
    WAVEFORMATEX format;
    const char* expected;
  } texts[] = {
      {",", ".", Pcm(16, 2, 44100), "44.100 kHz, 16 Bit, Stereo"},
      {",", ".", Pcm(8, 1, 8000), "8.000 kHz, 8 Bit, Mono"},
      {",", ".", Pcm(16, 4, 44100), "44.100 kHz, 16 Bit, 4 Channels"},
      {";", ",", Pcm(16, 1, 22050), "22,050 kHz; 16 Bit; Mono"},
  };
  // Each row sets both separators before asking for the text, so they must be looked up anew on
  // each call. The rate is shown in kHz with three decimals: 22050 Hz with a decimal comma becomes
  // 22,050.
  for (const Text& t : texts) {
    WriteProfileStringA("Intl", "sList", t.list);
    WriteProfileStringA("Intl", "sDecimal", t.decimal);
    EXPECT_EQ(GetFormatString(&t.format), t.expected);
  }
  // The last row's comma and semicolon are still in the profile, which is why the expected text
  // uses them. The bit count comes out as 0 although the format was built with 16 bits, so it is
  // not simply copied from that field.
  WAVEFORMATEX noChannels = Pcm(16, 2, 44100);
  noChannels.nChannels = 0;
  EXPECT_EQ(GetFormatString(&noChannels), "44,100 kHz; 0 Bit; 0 Channels") << "no division by zero";
  // Passing null removes the key, so a separator that was not set before does not remain as an
  // empty entry.
  WriteProfileStringA("Intl", "sList", oldList[0] ? oldList : nullptr);
  WriteProfileStringA("Intl", "sDecimal", oldDecimal[0] ? oldDecimal : nullptr);
}

// ---- Opening ------------------------------------------------------------------------

TEST(WaveOpen, ReadsWhatIsThereNotWhatTheHeaderClaims) {
  const std::string stereo16 = PcmFmt(16, 2, 44100);
  // For 16-bit stereo at 44100 Hz the block align should be 4 and the byte rate 176400; this
  // header says 7 and 12345. PCM values are worked out again from channels, bits and rate.
  std::string lyingFmt = FmtBody(1, 2, 44100, 12345, 7, 16);
  // Data is counted in whole blocks of bytes really present. In the first row the chunk claims
  // 1000000 bytes but 4410 follow: 4410 / 4 gives 1102 whole blocks, so DataBytes is 4408 and the
  // last 2 bytes are dropped.
  struct Case {
    std::string image;
    int32_t dataBytes, length, blockAlign;
    const char* what;
  } cases[] = {
      {Riff(stereo16 + "data" + Le32(1000000) + std::string(4410, '\x01')), 4408, 1102, 4,
       "a cut-off recording: 4410 bytes present, whole blocks kept"},
      {Riff(Chunk("data", Ramp16(8)) + stereo16), 16, 4, 4, "data before fmt"},
      {Riff(stereo16 + Chunk("data", Ramp16(8)) + PcmFmt(8, 1, 8000) + Chunk("data", Ramp16(100))), 16, 4, 4,
       "a second fmt keeps the first and ends the scan"},
      {Riff(Chunk("fmt ", lyingFmt) + Chunk("data", Ramp16(8))), 16, 4, 4, "a wrong block align is recomputed"},
      {Riff(stereo16 + Chunk("data", Ramp16(8)), 100000), 16, 4, 4, "a RIFF size past the end of the file"},
      {Riff(stereo16 + Chunk("data", Ramp16(8)), 20), 16, 4, 4, "a RIFF size that ends before the data"},
      {Riff(PcmFmt(8, 1, 8000) + Chunk("data", std::string(5, 'x')) + Info({{"INAM", "n"}})), 5, 5, 1,
       "the pad byte of odd data is no sample"},
      {Riff(PcmFmt(8, 1, 8000) + Chunk("data", std::string(5, 'x'))), 5, 5, 1, "nor at the end of the file"},
      {Riff(stereo16 + Chunk("data", Ramp16(8)) + Chunk("JUNK", std::string(7, 'j'))), 16, 4, 4,
       "unknown chunks are skipped"},
      {Riff(stereo16 + Chunk("data", Ramp16(8))) + "ID3trailing bytes", 16, 4, 4,
       "bytes behind the RIFF are no data"},
      {Riff(stereo16), 0, 0, 4, "no data at all"},
  };
  for (const Case& c : cases) {
    TBlock b;
    ASSERT_EQ(OpenImage(c.image, b), wioOK) << c.what;
    // Opening reads the headers and leaves the block closed; reading samples needs ReopenWaveFile
    // first.
    EXPECT_FALSE(b->IsOpen()) << c.what;
    EXPECT_EQ(b->DataBytes, c.dataBytes) << c.what;
    EXPECT_EQ(b->Length, c.length) << c.what;
    EXPECT_EQ(b->Format->nBlockAlign, c.blockAlign) << c.what;
    // This equality holds because the rows are all PCM. For a compressed format the byte rate is
    // taken from the file, since it cannot be derived this way.
    EXPECT_EQ(b->Format->nAvgBytesPerSec, b->Format->nBlockAlign * b->Format->nSamplesPerSec) << c.what;
    // FileSize is the real size of the image, also in the rows whose RIFF size claims more or
    // less.
    EXPECT_EQ(b->FileSize, int32_t(c.image.size())) << c.what;
  }
}

TEST(WaveOpen, RefusesMalformedFormatsAndForms) {
  const std::string data = Chunk("data", Ramp16(8));
  // Announces 65535 extra bytes while only two follow in the chunk.
  std::string hugeCb = FmtBody(0x11, 1, 22050, 11155, 512, 4) + Le16(0xFFFF) + Le16(505);
  // Several PCM rows leave byte rate and block align at 0. Those fields are recomputed for PCM, so
  // the refusal comes from the field named in the text. For the compressed tag 0x11 the same two
  // fields must be present, because nothing else yields them.
  struct Case {
    std::string image;
    int result;
    const char* what;
  } cases[] = {
      {Riff(Chunk("fmt ", FmtBody(0x11, 1, 22050, 11155, 0, 4)) + data), wioInvalidFile, "non-PCM block align 0"},
      {Riff(Chunk("fmt ", FmtBody(0x11, 1, 22050, 0, 512, 4)) + data), wioInvalidFile, "non-PCM byte rate 0"},
      {Riff(Chunk("fmt ", FmtBody(1, 0, 22050, 0, 0, 16)) + data), wioInvalidFile, "PCM without channels"},
      {Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 0, 0, 4)) + data), wioInvalidFile, "4-bit PCM: no whole byte"},
      {Riff(Chunk("fmt ", FmtBody(1, 2, 0, 0, 0, 16)) + data), wioInvalidFile, "rate 0"},
      {Riff(Chunk("fmt ", FmtBody(0x11, 1, 0x80000000u, 11155, 512, 4)) + data), wioInvalidFile, "rate past 2^31"},
      {Riff(Chunk("fmt ", "\x01\x00") + data), wioInvalidFile, "a 2-byte fmt"},
      {Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 0, 0, 16).substr(0, 13)) + data), wioInvalidFile, "13 bytes"},
      {Riff(data), wioInvalidFile, "no fmt"},
      {Riff(PcmFmt(16, 2, 44100) + data, -1, "AVI "), wioCannotOpen, "another form"},
      {"RIFX" + Riff(PcmFmt(16, 2, 44100) + data).substr(4), wioCannotOpen, "not RIFF"},
      {"RIFF", wioCannotOpen, "four bytes"},
  };
  for (const Case& c : cases) {
    TBlock b;
    EXPECT_EQ(OpenImage(c.image, b), c.result) << c.what;
    // A refusal must not leave a half-built block behind: callers test the pointer as well as the
    // result.
    EXPECT_EQ(b.P, nullptr) << c.what;
  }
  TBlock none;
  EXPECT_EQ(OpenWaveMemory(none.P, nullptr, 10), wioCannotOpen);
  EXPECT_EQ(OpenWaveMemory(none.P, "RIFF", 0), wioCannotOpen);

  // cbSize past its chunk is cut to what the chunk holds, so no copy reads beyond.
  TBlock b;
  // The size of 20 is the 18 bytes of WAVEFORMATEX plus the two extra bytes that exist.
  ASSERT_EQ(OpenImage(Riff(Chunk("fmt ", hugeCb) + Chunk("data", std::string(512, 'a'))), b), wioOK);
  EXPECT_EQ(b->Format->cbSize, 2);
  EXPECT_EQ(WaveFormatSize(b->Format), 20);
  TBlock fmt18;
  // Here cbSize says 9 but the chunk ends right behind it, so it is cut to 0. The data chunk is
  // empty, which is accepted.
  ASSERT_EQ(OpenImage(Riff(Chunk("fmt ", FmtBody(0x11, 1, 22050, 11155, 512, 4) + Le16(9)) + Chunk("data", "")),
                      fmt18),
            wioOK);
  EXPECT_EQ(fmt18->Format->cbSize, 0);
}

TEST(WaveOpen, InfoAndDispChunksAreBoundedByTheirChunks) {
  const std::string base = PcmFmt(16, 2, 44100) + Chunk("data", Ramp16(8));
  // FindInfoId turns a four-character id into the index that Info.Text and Info.SetText take.
  const int inam = FindInfoId(mmioFOURCC('I', 'N', 'A', 'M')), icmt = FindInfoId(mmioFOURCC('I', 'C', 'M', 'T'));
  const int iart = FindInfoId(mmioFOURCC('I', 'A', 'R', 'T'));
  struct Case {
    std::string chunks;
    std::string name, comment, artist;
    size_t dispItems;
    const char* what;
  } cases[] = {
      {Info({{"INAM", "Odd"}, {"ICMT", "Even"}, {"IXYZ", "other"}, {"IART", "Art"}}), "Odd", "Even", "Art", 0,
       "odd and even texts, an unknown id stepped over"},
      {Chunk("LIST", "INFO" + Chunk("INAM", "Name") + "ICMT" + Le32(500) + "Long"), "Name", "", "", 0,
       "a sub-chunk past the body ends the walk"},
      {Chunk("LIST", "INFO" + Chunk("INAM", "NoZero")), "NoZero", "", "", 0, "an unterminated text stops at its end"},
      {Chunk("LIST", "IN"), "", "", "", 0, "a LIST of 2 bytes is skipped"},
      {Chunk("LIST", "adtl" + Chunk("INAM", "x")), "", "", "", 0, "other LIST types are skipped"},
      {Chunk("DISP", Le32(1) + "Text") + Chunk("DISP", "\x01"), "", "", "", 1, "a DISP of 1 byte is skipped"},
      {Chunk("DISP", Le32(8)) + Chunk("DISP", Le32(1) + "T"), "", "", "", 2, "any number of DISP items"},
  };
  for (const Case& c : cases) {
    // The same chunks are placed once behind the data and once ahead of fmt, with equal results
    // expected. A broken sub-chunk must not disturb the outer scan either: in the second row ICMT
    // claims 500 bytes with 4 present, yet the fmt and data chunks after the list are still found.
    for (bool infoFirst : {false, true}) {
      TBlock b;
      ASSERT_EQ(OpenImage(Riff(infoFirst ? c.chunks + base : base + c.chunks), b), wioOK) << c.what;
      EXPECT_EQ(b->Info.Text(inam), c.name) << c.what;
      EXPECT_EQ(b->Info.Text(icmt), c.comment) << c.what;
      EXPECT_EQ(b->Info.Text(iart), c.artist) << c.what;
      EXPECT_EQ(b->Disp.Items.size(), c.dispItems) << c.what;
      // Ramp16(8) is 16 bytes, so four 4-byte stereo samples, whatever the text chunks contain.
      EXPECT_EQ(b->Length, 4) << c.what;
    }
  }
}

TEST(WaveOpen, FromAResourceAndAFileOfTheProgram) {
  TBlock r;
  ASSERT_EQ(OpenWaveFileInfo(r.P, "RAMPWAVE", WaveFormType, wioResource), wioOK);
  EXPECT_EQ(r->Length, 101);
  ASSERT_EQ(ReopenWaveFile(r.P), wioOK);
  // Larger than the 101 bytes of samples, so the count returned shows that the read stops at the
  // end of the data. The resource is a ramp that rises to 200 at byte 100.
  uint8_t buffer[200];
  ASSERT_EQ(ReadWaveFile(r.P, buffer, sizeof buffer), 101);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[100], 200);
  EXPECT_EQ(CloseWaveFile(r.P), wioOK);
  EXPECT_EQ(SetWaveIOBuffer(r.P, 8192), wioOK) << "resources keep their buffer";

  TBlock missing;
  EXPECT_EQ(OpenWaveFileInfo(missing.P, "NOSUCHWAVE", WaveFormType, wioResource), wioCannotOpen);
  EXPECT_FALSE(IsWaveFile("NOSUCHWAVE", wioResource));
  EXPECT_TRUE(IsWaveFile("RAMPWAVE", wioResource));
  EXPECT_FALSE(IsWaveFile("Z:\\no\\such\\file.wav", wioFile));
}

// ---- Writing ------------------------------------------------------------------------

std::vector<uint8_t> TextBytes(const std::string& s) { return std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1); }

// A 3 x 2 8-bit DIB that leaves biClrUsed and biSizeImage 0.
std::vector<uint8_t> SmallDIB() {
  // With biClrUsed 0 an 8-bit picture has the full 256 palette entries. Rows are padded to 4
  // bytes, so two rows of 3 pixels take 8 bytes, and the whole DIB is 40 + 1024 + 8 = 1072 bytes.
  // A reader has to derive these sizes because biSizeImage is 0 as well.
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biPlanes = 1;
  h.biBitCount = 8;
  std::vector<uint8_t> dib(sizeof h + 256 * 4 + 8, 0);
  std::memcpy(dib.data(), &h, sizeof h);
  // A palette entry is stored as blue, green, red, reserved, so red is at offset 2 of the entry.
  dib[sizeof h + 4 * 1 + 2] = 255;  // entry 1: red
  // The pixels begin behind the palette. A positive height means the bottom row comes first, so
  // this is the lower left pixel.
  dib[sizeof h + 1024] = 1;
  return dib;
}

TEST(WaveWrite, FinishedFilesCarryTheirChunksAndReadBack) {
  TFolder folder;
  // Puts the extra word directly behind the 18-byte WAVEFORMATEX, where cbSize = 2 says it is. A
  // bare WAVEFORMATEX would make the copy of the format read past its end. A mono block of 512
  // bytes holds (512 - 4) * 2 + 1 = 1017 samples.
  struct TImaFormat {
    WAVEFORMATEX F;
    WORD SamplesPerBlock;
  } imaFormat{ImaMono(), 1017};
  const WAVEFORMATEX pcm = Pcm(16, 2, 44100);
  // The expected order is part of the check: fact, DISP and LIST come behind the data, when the
  // final sample count is known. A PCM fmt chunk is 16 bytes without cbSize, the IMA one 18 + 2 =
  // 20.
  struct Case {
    const WAVEFORMATEX* format;
    bool withInfo;
    std::vector<std::string> chunks;
    uint32_t fmtSize;
  } cases[] = {
      {&pcm, true, {"fmt ", "data", "DISP", "DISP", "LIST"}, 16},
      {&pcm, false, {"fmt ", "data"}, 16},
      {&imaFormat.F, false, {"fmt ", "data", "fact"}, 20},
  };
  const int inam = FindInfoId(mmioFOURCC('I', 'N', 'A', 'M')), icmt = FindInfoId(mmioFOURCC('I', 'C', 'M', 'T'));
  for (const Case& c : cases) {
    // Each case writes to the same name, so creating must replace the old file completely. Chunks
    // left over from the first case would show up in the second case's list.
    const std::string name = folder / "out.wav";
    TBlock b;
    ASSERT_EQ(CreateWaveFileInfo(b.P, c.format), wioOK);
    if (c.withInfo) {
      b->Info.SetText(inam, "Odd");
      b->Info.SetText(icmt, "Even");
      b->Disp.Set(CF_TEXT, TextBytes("A title"));
      b->Disp.Set(CF_DIB, SmallDIB());
      b->Disp.Set(CF_WAVE, {1, 2, 3});  // not written: neither text nor picture
    }
    ASSERT_EQ(CreateWaveFile(b.P, name), wioOK);
    EXPECT_TRUE(b->IsOpen());
    // Ramp16 makes two bytes per sample, so asking for nBlockAlign samples gives twice the block
    // size: 8 bytes for PCM, 1024 for IMA.
    const std::string samples = Ramp16(c.format->nBlockAlign);  // two blocks
    EXPECT_EQ(WriteWaveFile(b.P, samples.data(), int32_t(samples.size())), int32_t(samples.size()));
    EXPECT_EQ(b->DataBytes, int32_t(samples.size()));
    ASSERT_EQ(CloseWaveFile(b.P), wioOK);
    EXPECT_FALSE(b->IsOpen());

    const std::string file = ReadBytes(name);
    // FileSize is brought up to date by the close, which writes the trailing chunks and the final
    // sizes; before that it cannot match the file.
    EXPECT_EQ(b->FileSize, int32_t(file.size()));
    std::vector<std::string> ids;
    for (const auto& [id, size] : TopChunks(file)) {
      ids.push_back(id);
      if (id == "fmt ") {
        EXPECT_EQ(size, c.fmtSize);
      }
      if (id == "data") {
        EXPECT_EQ(size, samples.size());
      }
    }
    EXPECT_EQ(ids, c.chunks);
    uint32_t riffSize;
    std::memcpy(&riffSize, &file[4], 4);
    // The RIFF size leaves out the 8 bytes of the "RIFF" mark and of the size field itself.
    EXPECT_EQ(riffSize, file.size() - 8);

    TBlock back;
    ASSERT_EQ(OpenWaveFileInfo(back.P, name.c_str(), WaveFormType, wioFile), wioOK);
    EXPECT_EQ(back->DataBytes, int32_t(samples.size()));
    EXPECT_EQ(back->Format->wFormatTag, c.format->wFormatTag);
    EXPECT_EQ(WaveFormatSize(back->Format), WaveFormatSize(c.format));
    // PCM files get no fact chunk, since their length follows from the data size. For other tags
    // the fact chunk must give back the length counted while writing.
    if (c.format->wFormatTag != 1) {
      EXPECT_EQ(back->FactLength, b->Length);
    }
    if (c.withInfo) {
      EXPECT_EQ(back->Info.Text(inam), "Odd");
      EXPECT_EQ(back->Info.Text(icmt), "Even");
      ASSERT_EQ(back->Disp.Items.size(), 2u);
      EXPECT_EQ(back->Disp.Find(CF_TEXT)->Data(), TextBytes("A title"));
      EXPECT_EQ(back->Disp.Find(CF_DIB)->Data(), SmallDIB()) << "the whole DIB, pixels included";
      ASSERT_NE(back->Disp.DIB(), nullptr);
    }
    ASSERT_EQ(ReopenWaveFile(back.P), wioOK);
    // Asks for 10 bytes more than were written. The read must stop at the end of the data and not
    // run on into the DISP, LIST or fact chunk behind it.
    std::string read(samples.size() + 10, '\0');
    EXPECT_EQ(ReadWaveFile(back.P, read.data(), int32_t(read.size())), int32_t(samples.size()));
    EXPECT_EQ(read.substr(0, samples.size()), samples);
    CloseWaveFile(back.P);
  }
}

TEST(WaveWrite, CopiedListsAndAppendingToAnOpenedFile) {
  TFolder folder;
  const int inam = FindInfoId(mmioFOURCC('I', 'N', 'A', 'M')), isft = FindInfoId(mmioFOURCC('I', 'S', 'F', 'T'));
  // A source with INFO and DISP items, as another program wrote it.
  const std::string source = Riff(PcmFmt(8, 1, 8000) + Chunk("data", std::string(5, '\x80')) +
                                  Info({{"INAM", "Source name"}, {"ISFT", "sox"}}) +
                                  Chunk("DISP", Le32(1) + std::string("Shown\0", 6)));
  const std::string sourceName = folder / "source.wav";
  WriteBytes(sourceName, source);
  TBlock s;
  ASSERT_EQ(OpenWaveFileInfo(s.P, sourceName.c_str(), WaveFormType, wioFile), wioOK);
  const WAVEFORMATEX target = Pcm(16, 2, 44100);
  TBlock t;
  ASSERT_EQ(CreateWaveFileInfo(t.P, &target), wioOK);
  // Set before the copy to show that an item of the source replaces one the target already has.
  t->Info.SetText(isft, "mine");
  ASSERT_EQ(CopyWaveInfoLists(t.P, s.P), wioOK);
  EXPECT_EQ(t->Info.Text(inam), "Source name");
  EXPECT_EQ(t->Info.Text(isft), "sox");
  ASSERT_NE(t->Disp.Find(CF_TEXT), nullptr);
  EXPECT_EQ(CopyWaveInfoLists(nullptr, s.P), wioBadArgument);
  EXPECT_EQ(CopyWaveInfoLists(t.P, nullptr), wioBadArgument);

  // Appending to the opened source rewrites its sizes and its trailing chunks.
  ASSERT_EQ(ReopenWaveFile(s.P), wioOK);
  // The data has 5 samples of one byte. Seeking to sample 4 and reading one byte leaves the
  // position at the end, so the write that follows appends: 5 + 4 = 9 samples.
  ASSERT_EQ(SeekWaveFile(s.P, 4), wioOK);
  uint8_t last;
  ASSERT_EQ(ReadWaveFile(s.P, &last, 1), 1);
  const std::string more(4, '\x90');
  ASSERT_EQ(WriteWaveFile(s.P, more.data(), 4), 4);
  EXPECT_EQ(s->Length, 9);
  // An empty text removes the item. The other items must survive the rewrite, as they are held in
  // the block and written again behind the longer data.
  s->Info.SetText(inam, "");
  ASSERT_EQ(CloseWaveFile(s.P), wioOK);
  TBlock back;
  ASSERT_EQ(OpenWaveFileInfo(back.P, sourceName.c_str(), WaveFormType, wioFile), wioOK);
  EXPECT_EQ(back->Length, 9) << "odd data, then its pad byte";
  EXPECT_EQ(back->Info.Text(inam), "") << "a cleared item is not written";
  EXPECT_EQ(back->Info.Text(isft), "sox");
  EXPECT_EQ(back->Disp.Find(CF_TEXT)->Data(), TextBytes("Shown"));
}

TEST(WaveWrite, CreateFailsCleanly) {
  TFolder folder;
  const WAVEFORMATEX pcm = Pcm(16, 2, 44100);
  TBlock b;
  ASSERT_EQ(CreateWaveFileInfo(b.P, &pcm), wioOK);
  // After the failed create the block stays closed but still exists, and the calls below go on
  // using it until its destructor frees it.
  EXPECT_EQ(CreateWaveFile(b.P, folder / "no\\such\\folder.wav"), wioCannotOpen);
  EXPECT_FALSE(b->IsOpen());
  EXPECT_EQ(CreateWaveFile(b.P, ""), wioBadArgument);
  EXPECT_EQ(CreateWaveFile(nullptr, folder / "x.wav"), wioBadArgument);
  TBlock none;
  EXPECT_EQ(CreateWaveFileInfo(none.P, nullptr), wioBadArgument);
  // A write to a closed block answers -1 and not 0, so that it differs from having written
  // nothing.
  EXPECT_EQ(WriteWaveFile(b.P, "ab", 2), -1) << "closed";
  EXPECT_EQ(FreeWaveFileInfo(none.P), wioBadArgument);
  EXPECT_EQ(CloseWaveFile(nullptr), wioBadArgument);
}

// ---- Reading and seeking ------------------------------------------------------------

TEST(WaveRead, SeeksClampAndReadsNeverLeaveANegativeCount) {
  TFolder folder;
  const std::string name = folder / "read.wav";
  // Ten mono samples of 16 bits, so 20 bytes of data.
  WriteBytes(name, Riff(PcmFmt(16, 1, 8000) + Chunk("data", Ramp16(10))));
  TBlock b;
  ASSERT_EQ(OpenWaveFileInfo(b.P, name.c_str(), WaveFormType, wioFile), wioOK);
  uint8_t buffer[64];
  EXPECT_EQ(ReadWaveFile(b.P, buffer, 4), -1) << "closed";
  ASSERT_EQ(ReopenWaveFile(b.P), wioOK);
  EXPECT_EQ(SetWaveIOBuffer(b.P, 16384), wioOK);
  EXPECT_EQ(SetWaveIOBuffer(b.P, -1), wioInvalidFile);

  // The rows run in sequence on one open block, so each starts where the last stopped. Seek 3 is
  // byte 6; reading 4 bytes ends at byte 10, sample 5, with 10 left. A read at the end gives -1, a
  // read of 0 bytes gives 0. Seek 99 is held to the last sample, 9, leaving 2 bytes. In the last
  // row 3 bytes from sample 5 end inside sample 6, so Position is 6 with 7 bytes left.
  struct Step {
    int seek;  // -2: no seek
    int count, read, position, bytesLeft;
  } steps[] = {
      {3, 4, 4, 5, 10},   {-2, 100, 10, 10, 0}, {-2, 4, -1, 10, 0}, {0, 0, 0, 0, 20},
      {99, 8, 2, 10, 0},  {9, 2, 2, 10, 0},     {5, 3, 3, 6, 7},
  };
  for (const Step& s : steps) {
    if (s.seek != -2) {
      ASSERT_EQ(SeekWaveFile(b.P, s.seek), wioOK) << s.seek;
    }
    EXPECT_EQ(ReadWaveFile(b.P, buffer, s.count), s.read) << s.seek << " " << s.count;
    EXPECT_EQ(b->Position, s.position) << s.seek << " " << s.count;
    EXPECT_EQ(b->BytesLeft, s.bytesLeft) << s.seek << " " << s.count;
  }
  ASSERT_EQ(SeekWaveFile(b.P, 2), wioOK);
  ASSERT_EQ(ReadWaveFile(b.P, buffer, 2), 2);
  int16_t v;
  std::memcpy(&v, buffer, 2);
  EXPECT_EQ(v, 6) << "sample 2 of the ramp";
  // A position past the end is clamped, but a negative one is refused.
  EXPECT_EQ(SeekWaveFile(b.P, -1), wioCannotOpen);
  // A new buffer keeps the position.
  ASSERT_EQ(SeekWaveFile(b.P, 4), wioOK);
  ASSERT_EQ(SetWaveIOBuffer(b.P, 4096), wioOK);
  ASSERT_EQ(ReadWaveFile(b.P, buffer, 2), 2);
  std::memcpy(&v, buffer, 2);
  EXPECT_EQ(v, 12) << "sample 4 of the ramp";
  CloseWaveFile(b.P);

  // The file shrinks under a closed block: the read that comes short ends the data.
  ASSERT_EQ(SeekWaveFile(b.P, 0), wioOK);
  // The headers take 44 bytes: 12 for the RIFF form, 24 for fmt and 8 for the data header. That
  // leaves 6 of the 20 data bytes, while the data header and the block still say 20.
  WriteBytes(name, Riff(PcmFmt(16, 1, 8000) + Chunk("data", Ramp16(10))).substr(0, 44 + 6));
  ASSERT_EQ(ReopenWaveFile(b.P), wioOK);
  EXPECT_EQ(ReadWaveFile(b.P, buffer, 20), 6);
  EXPECT_EQ(b->BytesLeft, 0);
  // Position goes to the full length of 10, not to the 3 samples read, and BytesLeft to 0. The
  // next read therefore reports the end, and a reading loop stops.
  EXPECT_EQ(b->Position, 10);
  EXPECT_EQ(ReadWaveFile(b.P, buffer, 20), -1);
  CloseWaveFile(b.P);

  // A read-only file still opens, for reading.
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY);
  TBlock ro;
  ASSERT_EQ(OpenWaveFileInfo(ro.P, name.c_str(), WaveFormType, wioFile), wioOK);
  EXPECT_EQ(ReopenWaveFile(ro.P), wioOK);
  EXPECT_EQ(ReadWaveFile(ro.P, buffer, 6), 6);
}

// ---- File names ---------------------------------------------------------------------

TEST(WaveNames, QualifyStripExistDelete) {
  TFolder folder;
  std::string relative = "some.wav";
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  ASSERT_TRUE(QualifyFileName(relative));
  // The current directory ends with a backslash only at the root of a drive, so the separator is
  // added just when it is missing.
  EXPECT_EQ(relative, std::string(current) + (current[std::strlen(current) - 1] == '\\' ? "" : "\\") + "some.wav");
  // 400 characters exceed MAX_PATH. On failure the name must come back unchanged.
  std::string tooLong(400, 'a');
  EXPECT_FALSE(QualifyFileName(tooLong));
  EXPECT_EQ(tooLong, std::string(400, 'a'));

  // The closing separator or drive colon stays with the folder, so a file name can be appended
  // directly.
  struct Strip {
    const char *path, *expected;
  } strips[] = {{"C:\\dir\\file.wav", "C:\\dir\\"}, {"C:file.wav", "C:"}, {"file.wav", ""}, {"\\\\srv\\s\\f", "\\\\srv\\s\\"}};
  for (const Strip& s : strips) EXPECT_EQ(StripFileName(s.path), s.expected) << s.path;

  const std::string name = folder / "exists.wav";
  EXPECT_FALSE(WaveFileExists(name));
  WriteBytes(name, "x");
  EXPECT_TRUE(WaveFileExists(name));
  EXPECT_TRUE(DeleteWaveFile(name));
  EXPECT_FALSE(WaveFileExists(name));
  EXPECT_FALSE(DeleteWaveFile(name));
}

// Temporary names are made by Windows: unique, created empty, in the folder asked for,
// and no file that was there before is touched.
TEST(WaveNames, TemporaryNamesNeverTakeAnExistingFile) {
  TFolder folder;
  std::vector<std::string> before;
  // Fills the folder with w1.tmp to w100.tmp, numbered in hexadecimal, so that a routine picking
  // such a name without looking would hit an existing file.
  for (int i = 1; i <= 256; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "w%X.tmp", i);
    WriteBytes(folder / name, "keep");
    before.push_back(name);
  }
  // The argument is both input and output: a file path or a folder path goes in, and the new name
  // in that same folder replaces it.
  std::string first = folder / "target.wav", second = folder.Path();
  ASSERT_TRUE(CreateTempWaveName(first));
  ASSERT_TRUE(CreateTempWaveName(second));
  EXPECT_NE(first, second);
  for (const std::string& t : {first, second}) {
    EXPECT_EQ(StripFileName(t), folder.Path());
    EXPECT_TRUE(WaveFileExists(t));
    EXPECT_EQ(ReadBytes(t), "");
  }
  for (const std::string& name : before) EXPECT_EQ(ReadBytes(folder / name), "keep") << name;
  // Exactly two files have been added, so nothing was removed and no extra file was left.
  EXPECT_EQ(folder.Files().size(), before.size() + 2);

  std::string temp;
  ASSERT_TRUE(CreateTempWaveName(temp));
  char tempPath[MAX_PATH];
  GetTempPathA(MAX_PATH, tempPath);
  std::string expectedFolder = tempPath;
  // Brings the Windows temporary path to full form before comparing it with the folder of the new
  // name.
  ASSERT_TRUE(QualifyFileName(expectedFolder));
  EXPECT_EQ(StripFileName(temp), expectedFolder);
  // This file lies outside the test's own folder, so it is deleted by hand.
  DeleteFileA(temp.c_str());
}

// ---- sox as the peer ----------------------------------------------------------------

TEST(WaveSox, FilesWrittenBySoxOpenWithTheirFormatAndSamples) {
  // Several sample counts are odd: 801 samples of 8-bit mono are an odd number of bytes, so a pad
  // byte follows that must not be counted. The four-channel file carries tag 0xFFFE, which the
  // block has to keep.
  struct Case {
    const char* options;  // sox output options besides the rate
    int tag, bits, channels, rate, samples;
  } cases[] = {
      {"-b 8 -c 1", 1, 8, 1, 8000, 801},
      {"-b 16 -c 2", 1, 16, 2, 44100, 4411},
      {"-b 16 -c 1", 1, 16, 1, 96000, 9601},
      {"-b 8 -c 2", 1, 8, 2, 22050, 2205},
      {"-b 16 -c 4", 0xFFFE, 16, 4, 48000, 4801},
  };
  for (const Case& c : cases) {
    TUnixFile wav("sox.wav"), raw("sox.raw");
    // sox makes the wave file and then decodes it to headerless samples, which serve as the
    // reference. The && makes a failure of either step give a nonzero result.
    ASSERT_EQ(testsupport::RunUnix("sox -r " + std::to_string(c.rate) + " -n " + std::string(c.options) + " " +
                                   wav.Unix + " synth " +
                                   std::to_string(c.samples) + "s sine 440 vol 0.5 && sox " + wav.Unix + " -t raw " + raw.Unix),
              0)
        << c.options;
    TBlock b;
    ASSERT_EQ(OpenWaveFileInfo(b.P, wav.Windows.c_str(), WaveFormType, wioFile), wioOK) << c.options;
    EXPECT_EQ(b->Format->wFormatTag, c.tag) << c.options;
    EXPECT_EQ(b->Format->wBitsPerSample, c.bits) << c.options;
    EXPECT_EQ(b->Format->nChannels, c.channels) << c.options;
    EXPECT_EQ(int(b->Format->nSamplesPerSec), c.rate) << c.options;
    EXPECT_EQ(b->Length, c.samples) << c.options;
    const std::string expected = ReadBytes(raw.Windows);
    ASSERT_EQ(ReopenWaveFile(b.P), wioOK);
    // The 64 spare bytes let a read that runs past the data show up as a wrong count.
    std::string data(expected.size() + 64, '\0');
    EXPECT_EQ(ReadWaveFile(b.P, data.data(), int32_t(data.size())), int32_t(expected.size())) << c.options;
    EXPECT_TRUE(data.substr(0, expected.size()) == expected) << c.options;
    CloseWaveFile(b.P);
  }

  // IMA ADPCM from sox: a compressed tag with its fact chunk.
  TUnixFile ima("ima.wav");
  ASSERT_EQ(testsupport::RunUnix("sox -r 22050 -n -e ima-adpcm -c 1 " + ima.Unix + " synth 0.5 sine 300"), 0);
  TBlock b;
  ASSERT_EQ(OpenWaveFileInfo(b.P, ima.Windows.c_str(), WaveFormType, wioFile), wioOK);
  EXPECT_EQ(b->Format->wFormatTag, 0x11);
  EXPECT_EQ(GetFormatTagName(b->Format), "IMA ADPCM");
  // Half a second at 22050 Hz is 11025 samples. Only a lower bound is checked, as the encoder
  // works in whole blocks and may count more.
  EXPECT_GE(b->FactLength, 11025);
  EXPECT_EQ(b->DataBytes % b->Format->nBlockAlign, 0);
}

TEST(WaveSox, OurFilesAreReadBySoxWithTheirFormatAndSamples) {
  struct Case {
    int bits, channels, rate, frames;
  } cases[] = {{8, 1, 8000, 777}, {16, 2, 44100, 4410}, {16, 1, 96000, 9001}, {8, 2, 11025, 1103}};
  for (const Case& c : cases) {
    TUnixFile wav("ours.wav"), info("ours.txt"), raw("ours.raw");
    const WAVEFORMATEX f = Pcm(c.bits, c.channels, c.rate);
    std::string samples;
    // Since 37 is odd, the bytes take all 256 values before repeating, so samples shifted by fewer
    // than 256 bytes would not match.
    for (int i = 0; i < c.frames * f.nBlockAlign; ++i) samples += char((i * 37) & 0xFF);
    TBlock b;
    ASSERT_EQ(CreateWaveFileInfo(b.P, &f), wioOK);
    b->Info.SetText(FindInfoId(mmioFOURCC('I', 'C', 'M', 'T')), "Made by us");
    ASSERT_EQ(CreateWaveFile(b.P, wav.Windows), wioOK);
    ASSERT_EQ(SetWaveIOBuffer(b.P, 32768), wioOK) << "as the wave data object does";
    // In pieces, the way a recorder writes.
    for (size_t at = 0; at < samples.size(); at += 1000) {
      // The last piece is usually shorter. 1000 is a multiple of each block size used here, 1, 2
      // and 4, so no piece but the last could end inside a block.
      const std::string piece = samples.substr(at, 1000);
      ASSERT_EQ(WriteWaveFile(b.P, piece.data(), int32_t(piece.size())), int32_t(piece.size()));
    }
    ASSERT_EQ(CloseWaveFile(b.P), wioOK);
    // The brackets send all four soxi answers into one file, one per line in the order rate,
    // channels, bits, samples; the expected text is built in that order. soxi counts samples per
    // channel, which equals the frames here.
    ASSERT_EQ(testsupport::RunUnix("(soxi -r " + wav.Unix + "; soxi -c " + wav.Unix + "; soxi -b " + wav.Unix +
                                   "; soxi -s " + wav.Unix + ") > " + info.Unix +
                                   " && sox " + wav.Unix + " -t raw " + raw.Unix),
              0);
    const std::string expected = std::to_string(c.rate) + "\n" + std::to_string(c.channels) + "\n" +
                                 std::to_string(c.bits) + "\n" + std::to_string(c.frames) + "\n";
    EXPECT_EQ(ReadBytes(info.Windows), expected);
    EXPECT_TRUE(ReadBytes(raw.Windows) == samples) << c.bits << "x" << c.channels;
  }
}

// ---- Mutations ----------------------------------------------------------------------

size_t ProcessMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  // Windows requires the structure's size to be filled in before the call.
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  // PagefileUsage is the memory the process has committed, so it does not fall when Windows merely
  // trims the working set.
  return counters.PagefileUsage;
}

// Opens one image through the public routines and uses whatever opened: nothing may
// crash or hang, and what opens must be sane.
void Exercise(const std::string& image, TZelWaveIOBlock* block, HDC dc) {
  // A failed ASSERT only returns from this function, so the caller wraps the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well. The checks on the format come first because later
  // steps divide by these fields.
  const PWAVEFORMATEX f = block->Format;
  ASSERT_NE(f, nullptr);
  ASSERT_GT(f->nBlockAlign, 0);
  ASSERT_GT(f->nAvgBytesPerSec, 0u);
  ASSERT_GT(f->nSamplesPerSec, 0u);
  ASSERT_GT(f->nChannels, 0);
  ASSERT_GE(block->DataBytes, 0);
  // Added in 64 bits, since a 32-bit sum of offset and size could wrap and pass the check.
  ASSERT_LE(int64_t(block->DataOffset) + block->DataBytes, int64_t(image.size()));
  ASSERT_EQ(block->DataBytes % f->nBlockAlign, 0);
  ASSERT_GE(block->Length, 0);
  // The format lives in a global memory block; its size with cbSize included must fit there, or
  // copying it would read beyond.
  ASSERT_LE(WaveFormatSize(f), int(GlobalSize(f)));
  // The copy belongs to the caller. Without the release below, each opened image would add to the
  // memory measured at the end of the test.
  PWAVEFORMATEX copy = CopyWaveFormat(f);
  void* p = copy;
  GlobalFreeMem(p);
  GetFormatString(f);
  GetFormatTagName(f);
  for (int i = 0; i < ZelInfoIdCount; ++i) block->Info.Text(i);
  // Drawing makes the code use the picture's header, palette and pixels, which is where a mutated
  // size would do harm. DIB() gives null when there is no picture to draw.
  if (const BITMAPINFOHEADER* dib = block->Disp.DIB()) DrawDIB(dib, dc, RECT{0, 0, 8, 8});
  ASSERT_EQ(ReopenWaveFile(block), wioOK);
  char buffer[4096];
  int64_t total = 0;
  // The loop ends on 0 as well as on -1. The total may be less than DataBytes but not more.
  for (int32_t n; (n = ReadWaveFile(block, buffer, sizeof buffer)) > 0;) {
    total += n;
    ASSERT_GE(block->BytesLeft, 0);
  }
  ASSERT_LE(total, block->DataBytes);
  SeekWaveFile(block, block->Length / 2);
  CloseWaveFile(block);
}

TEST(WaveMutations, MutatedFilesOpenSanelyOrAreRefused) {
  std::vector<uint8_t> dibBytes = SmallDIB();
  const std::string dib(dibBytes.begin(), dibBytes.end());
  // Four starting points: PCM with texts and a picture, a list ahead of fmt with odd data, IMA
  // with a fact chunk, and a format with 22 extra bytes.
  const std::vector<std::string> seeds = {
      Riff(PcmFmt(16, 2, 44100) + Chunk("data", Ramp16(64)) + Info({{"INAM", "Name"}, {"ICMT", "Odd"}}) +
           Chunk("DISP", Le32(1) + std::string("Text\0", 5)) + Chunk("DISP", Le32(8) + dib)),
      Riff(Info({{"IART", "x"}}) + PcmFmt(8, 1, 8000) + Chunk("fact", Le32(33)) + Chunk("data", std::string(33, 'z'))),
      Riff(ImaFmt(1, 22050) + Chunk("fact", Le32(1017)) + Chunk("data", std::string(512, 'q')) +
           Chunk("LIST", "INFO" + Chunk("ISFT", "prog"))),
      Riff(Chunk("fmt ", FmtBody(0xFFFE, 2, 48000, 192000, 4, 16) + Le16(22) + std::string(22, '\x01')) +
           Chunk("data", Ramp16(40))),
  };
  TFolder folder;
  testsupport::DibSurface surface(8, 8);
  // A fixed seed gives the same random numbers in each run, so the round printed with a failure
  // can be reached again.
  std::mt19937 random(20261212);
  int opened = 0, refused = 0;
  // Measured after the seeds, folder and surface exist, so their own memory and GDI objects do not
  // count as growth.
  const size_t memoryBefore = ProcessMemory();
  const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int round = 0; round < 3000; ++round) {
    const std::string image = MutateWave(seeds[size_t(round) % seeds.size()], random);
    // Every tenth image also goes through a real file, and what opens is written anew.
    const bool asFile = round % 10 == 0;
    const std::string name = folder / "mutant.wav";
    TBlock b;
    int result;
    if (asFile) {
      WriteBytes(name, image);
      result = OpenWaveFileInfo(b.P, name.c_str(), WaveFormType, wioFile);
    } else {
      result = OpenImage(image, b);
    }
    // Damaged input may end in one of these three results; another code would mean that a fault in
    // the image was reported as something else.
    ASSERT_TRUE(result == wioOK || result == wioInvalidFile || result == wioCannotOpen) << round << ": " << result;
    if (result != wioOK) {
      ASSERT_EQ(b.P, nullptr);
      ++refused;
      continue;
    }
    ++opened;
    ASSERT_NO_FATAL_FAILURE(Exercise(image, b.P, surface.DC())) << "round " << round;
    if (asFile) {
      TBlock copy;
      // The new file is built from the format and lists of the mutated one, so whatever was
      // accepted on reading must also be fit for writing.
      ASSERT_EQ(CreateWaveFileInfo(copy.P, b->Format), wioOK);
      ASSERT_EQ(CopyWaveInfoLists(copy.P, b.P), wioOK);
      const std::string copyName = folder / "copy.wav";
      ASSERT_EQ(CreateWaveFile(copy.P, copyName), wioOK);
      // One block of zeros, sized by the mutated format's own block align, so the write is a whole
      // block for that format.
      const std::string block(size_t(b->Format->nBlockAlign), '\0');
      ASSERT_EQ(WriteWaveFile(copy.P, block.data(), int32_t(block.size())), int32_t(block.size()));
      ASSERT_EQ(CloseWaveFile(copy.P), wioOK);
      TBlock again;
      ASSERT_EQ(OpenWaveFileInfo(again.P, copyName.c_str(), WaveFormType, wioFile), wioOK) << "round " << round;
      EXPECT_EQ(again->Length, copy->Length);
    }
  }
  // Both bounds keep the test meaningful: if nearly all images were refused, or nearly all opened,
  // one of the two paths would hardly be tried.
  EXPECT_GT(opened, 300);
  EXPECT_GT(refused, 300);
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore);
  // Spread over 3000 rounds, 4 MB is about 1400 bytes a round, which leaves room for heap growth
  // but not for a sizeable loss in each round.
  EXPECT_LT(ProcessMemory(), memoryBefore + 4 * 1024 * 1024) << "no block, list or handle is left behind";
}

}  // namespace
