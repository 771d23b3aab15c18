// The audio file over every file class against each class's peer (sox, the ACM,
// mpg123), through a trigger into a wave file as the MP3 tool runs it, and its own
// rules: default fades, volume and panning, the end block, loops, seeks, FadeOutNow,
// errors, the stand-alone pull, and a mutation run of bad files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "engine/ZelACMCvt.h"
#include "engine/ZelADCvt.h"
#include "engine/ZelAudio.h"
#include "engine/ZelEngine.h"
#include "engine/ZelMPEG.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWave.h"
#include "../support/ChainDriver.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

std::string MpegFixture(const std::string& Name) {
  return WindowsPathOfUnix(std::string(SONARWICK_MPEG_FIXTURES) + "/" + Name);
}

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::vector<int16_t> Samples(const std::string& Bytes) {
  std::vector<int16_t> s(Bytes.size() / 2);
  std::memcpy(s.data(), Bytes.data(), s.size() * 2);
  return s;
}

// A 16-bit PCM image whose every frame holds the same values, one per channel.
std::string ConstantWave(int Channels, int Rate, int Frames, std::vector<int16_t> Values) {
  std::string data;
  for (int f = 0; f < Frames; ++f)
    for (int c = 0; c < Channels; ++c) data += Le16(uint16_t(Values[size_t(c)]));
  return Riff(PcmFmt(16, uint16_t(Channels), uint32_t(Rate)) + Chunk("data", data));
}

// The comparison of 16-bit streams: the same length, at most MaxDiff apart, and fewer
// than Share of the samples differing at all. Frames before Skip and from the end less
// Tail on are left out.
void ExpectLike(const std::string& Ours, const std::string& Peer, int Channels, size_t SkipFrames, size_t TailFrames,
                int MaxDiff, double Share) {
  EXPECT_EQ(Ours.size(), Peer.size());
  const std::vector<int16_t> a = Samples(Ours), b = Samples(Peer);
  const size_t n = std::min(a.size(), b.size());
  const size_t from = SkipFrames * size_t(Channels), to = n > TailFrames * size_t(Channels) ? n - TailFrames * size_t(Channels) : 0;
  int worst = 0;
  size_t differing = 0;
  for (size_t i = from; i < to; ++i) {
    const int d = std::abs(int(a[i]) - int(b[i]));
    worst = std::max(worst, d);
    differing += d != 0;
  }
  EXPECT_LE(worst, MaxDiff);
  EXPECT_LE(double(differing), Share * double(to - from) + 0.5) << differing << " of " << (to - from) << " differ";
}

class AudioFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitApplication();
    InitEngine();
  }
  void SetUp() override {
    oldBox = SetMessageBoxHandler([](const std::string&, const std::string&, UINT) { return IDOK; });
  }
  void TearDown() override { SetMessageBoxHandler(oldBox); }

  TZelAudioFile* NewAudio(const std::string& Name) {
    auto* audio = NewObject<TZelAudioFile>(form.get());
    audio->SetFileName(Name);
    return audio;
  }
  void Open(TZelAudioFile* Audio, int32_t BufferSize = 4096) {
    driver->SetInput(Audio);
    driver->SetBufferSize(BufferSize);
    driver->Opened();
    driver->Started();
  }
  // The whole file through audio file -> driver, without the end block.
  std::string Decode(TZelAudioFile* Audio, int32_t BufferSize = 4096) {
    Open(Audio, BufferSize);
    std::string pcm = AsString(driver->PullAll());
    driver->Closed();
    return pcm;
  }
  std::string WriteFile(const std::string& Name, const std::string& Bytes) {
    WriteBytes(folder / Name, Bytes);
    return folder / Name;
  }

  TMessageBoxHandler oldBox;
  TFolder folder;
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  TChainDriver* driver = NewObject<TChainDriver>(form.get());
};

// ---- Every class against its peer ---------------------------------------------------

// A file made by sox from two tones and sox's own decoding of it.
struct TSoxFile {
  TUnixFile File, Raw;
  bool Made;
  TSoxFile(const std::string& Name, const std::string& Options, int Channels, int Rate)
      : File(Name, "af-"), Raw(Name + ".raw", "af-") {
    Made = RunUnix("sox -q -n -r " + std::to_string(Rate) + " -c " + std::to_string(Channels) + " " + Options + " " +
                   File.Unix + " synth 0.5 sine 440 sine 1250 vol 0.6 && sox " + File.Unix +
                   " -t raw -e signed -b 16 " + Raw.Unix) == 0;
  }
};

// What the wave file and the ACM make of a file, without the audio file.
std::string DecodeByACM(TComponent* Owner, TChainDriver* Driver, const std::string& Name) {
  auto* file = NewObject<TZelWaveFile>(Owner);
  file->GetWave()->SetFileName(Name);
  auto* acm = NewObject<TZelPCMConverter>(Owner);
  acm->SetInput(file);
  Driver->SetInput(acm);
  Driver->SetBufferSize(4096);
  Driver->Opened();
  Driver->Started();
  std::string pcm = AsString(Driver->PullAll());
  Driver->Closed();
  Driver->SetInput(nullptr);
  acm->Free();
  file->Free();
  return pcm;
}

TEST_F(AudioFile, EveryClassDeliversWhatItsPeerDecodes) {
  // Outside the first and the last millisecond, which the default fades shape.
  struct Case {
    const char* name;
    const char* options;
    int channels, rate;
    TZelAudioFileType type;
    bool byACM;  // the peer is the ACM's decoding rather than sox's
    int maxDiff;
    double share;
  };
  const Case cases[] = {
      {"pcm.wav", "-e signed -b 16", 2, 44100, ftWave, false, 0, 0},
      {"pcm8.wav", "-e unsigned -b 8", 1, 22050, ftWave, false, 0, 0},
      {"msadpcm.wav", "-e ms-adpcm", 2, 22050, ftWave, true, 0, 0},
      {"ima.wav", "-e ima-adpcm", 1, 22050, ftWave, false, 0, 0},
      {"gsm.wav", "-e gsm-full-rate", 1, 8000, ftWave, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSoxFile sox(c.name, c.options, c.channels, c.rate);
    ASSERT_TRUE(sox.Made);
    std::string peer = c.byACM ? DecodeByACM(form.get(), driver, sox.File.Windows) : ReadBytes(sox.Raw.Windows);
    TZelAudioFile* audio = NewAudio(sox.File.Windows);
    EXPECT_EQ(audio->GetFileType(), c.type);
    std::string ours = Decode(audio);
    const WAVEFORMATEX* f = audio->GetWaveFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f->nChannels, c.channels);
    if (f->wBitsPerSample == 8) {
      // sox's raw decoding is 16-bit: compare the 8-bit output as the top byte.
      std::string wide;
      for (unsigned char u : ours) wide += Le16(uint16_t((int(u) - 128) * 256));
      ours = wide;
      std::string narrow;
      for (int16_t s : Samples(peer)) narrow += Le16(uint16_t((s >> 8) * 256));
      peer = narrow;
    }
    const size_t ms = size_t(c.rate / 1000 + 1);
    ExpectLike(ours, peer, c.channels, ms, ms, c.maxDiff, c.share);
    audio->Free();
  }
}

TEST_F(AudioFile, MpegAndRiffWrappedMpegDecodeAsMpg123) {
  const std::string mp3 = ReadBytes(MpegFixture("cbr128.mp3"));
  const std::string peer = ReadBytes(MpegFixture("cbr128.raw"));
  // MPEGLAYER3WAVEFORMAT: id 1, no padding flags, 418-byte blocks, one frame each.
  const std::string riff =
      Riff(Chunk("fmt ", FmtBody(0x55, 2, 44100, 16000, 1, 0) + Le16(12) + Le16(1) + Le32(2) + Le16(418) + Le16(1) +
                             Le16(1393)) +
           Chunk("data", mp3));
  struct Case {
    std::string name;
    TZelAudioFileType type;
  } cases[] = {{MpegFixture("cbr128.mp3"), ftMpeg}, {WriteFile("wrapped.mp3", riff), ftMpeg},
               {WriteFile("wrapped.wav", riff), ftWave}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZelAudioFile* audio = NewAudio(c.name);
    ASSERT_FALSE(audio->GetEmpty());
    EXPECT_EQ(audio->GetFileType(), c.type);
    EXPECT_EQ(audio->GetWaveFormat()->nChannels, 2);
    std::string ours = Decode(audio, 4608);
    if (c.type == ftWave) {
      // The wave class and the real ACM: it decodes every frame, the encoder's info frame,
      // delay and padding included (mpg123 drops them), so the peer's samples lie
      // 1152 + 1105 frames in; it rounds differently from mpg123's generic decoder.
      const std::vector<int16_t> a = Samples(ours), b = Samples(peer);
      size_t best = 0;
      long bestDiff = -1;
      for (size_t off = 0; off + b.size() <= a.size() && off < 8000; off += 2) {
        long d = 0;
        for (size_t i = 20000; i < 20400; ++i) d += std::abs(a[off + i] - b[i]);
        if (bestDiff < 0 || d < bestDiff) bestDiff = d, best = off;
      }
      EXPECT_EQ(best / 2, 1152u + 1105u);
      ExpectLike(ours.substr(best * 2, peer.size()), peer, 2, 45, 45, 2, 0.5);
    } else {
      // The bounds of the MPEG decoder's own comparison with mpg123.
      ExpectLike(ours, peer, 2, 45, 45, 1, 0.005);
    }
    audio->Free();
  }
}

// As the MP3 tool runs it: audio file -> trigger -> wave file.
TEST_F(AudioFile, ThroughTheTriggerIntoAWaveFile) {
  TZelAudioFile* audio = NewAudio(MpegFixture("cbr128.mp3"));
  auto* trigger = NewObject<TZelTrigger>(form.get());
  auto* sink = NewObject<TZelWaveFile>(form.get());
  sink->GetWave()->SetFileMustExist(false);
  sink->GetWave()->SetFileName(folder / "decoded.wav");
  trigger->SetInput(audio);
  trigger->SetOutput(sink);
  trigger->SetBufferSize(32768);
  std::atomic<int> stops{0};
  trigger->OnStop = [&](TObject*) { ++stops; };
  trigger->Start();
  for (DWORD start = GetTickCount(); stops == 0 && GetTickCount() - start < 20000;) {
    Application->ProcessMessages();
    HANDLE sync = SynchronizeEvent();
    MsgWaitForMultipleObjects(1, &sync, FALSE, 5, QS_ALLINPUT);
  }
  ASSERT_EQ(stops, 1);
  trigger->Close();
  const std::string wav = ReadBytes(folder / "decoded.wav");
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  // The trigger stops at the last data: no end block follows.
  ExpectLike(wav.substr(data + 8), ReadBytes(MpegFixture("cbr128.raw")), 2, 45, 45, 1, 0.005);
}

// ---- Opening ------------------------------------------------------------------------

TEST_F(AudioFile, OpeningRefusesJunkAndClosesOnAMissingName) {
  const std::string good = WriteFile("good.wav", ConstantWave(2, 44100, 4410, {1000, 1000}));
  std::string junk(5000, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = char((i * 2654435761u) >> 11);
  for (const char* name : {"junk.bin", "junk.wav", "junk.mp3"}) {
    SCOPED_TRACE(name);
    const std::string path = WriteFile(name, junk);
    TZelAudioFile* audio = NewAudio(good);
    ASSERT_FALSE(audio->GetEmpty());
    try {
      audio->SetFileName(path);
      ADD_FAILURE() << "accepted";
    } catch (const EZelAudioError& e) {
      EXPECT_STREQ(e.what(), "This is not a valid Audiofile");
    }
    EXPECT_TRUE(audio->GetEmpty());
    EXPECT_EQ(audio->GetFileName(), "");
    EXPECT_EQ(audio->GetFileType(), ftNone);
    audio->Free();
  }
  TZelAudioFile* audio = NewAudio(good);
  EXPECT_EQ(audio->GetLength(), 100);
  audio->SetFileName(folder / "missing.wav");
  EXPECT_TRUE(audio->GetEmpty());
  EXPECT_EQ(audio->GetLength(), 0);
  audio->SetFileName(good);
  EXPECT_FALSE(audio->GetEmpty());
  audio->SetFileName("");
  EXPECT_TRUE(audio->GetEmpty());
}

// ---- Fades, volume, panning ---------------------------------------------------------

TEST_F(AudioFile, DefaultFadesRiseOverTheFirstAndSilenceTheLastMillisecond) {
  // 500 ms at 44100 Hz: unity from 1 ms on; from MsToBytes(499) on silence.
  TZelAudioFile* audio = NewAudio(WriteFile("dc.wav", ConstantWave(2, 44100, 22050, {16000, -16000})));
  const std::vector<int16_t> s = Samples(Decode(audio, 1000));
  ASSERT_EQ(s.size(), 2u * 22050);
  const size_t rise = 44100 / 1000, silentFrom = 499 * 44100 / 1000;
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 0);
  for (size_t f = 1; f < rise; ++f) {
    EXPECT_GE(s[2 * f], s[2 * f - 2]) << f;
    EXPECT_LT(s[2 * f], 16000) << f;
  }
  for (size_t f = rise; f < silentFrom; ++f) {
    ASSERT_EQ(s[2 * f], 16000) << f;
    ASSERT_EQ(s[2 * f + 1], -16000) << f;
  }
  for (size_t f = silentFrom; f < 22050; ++f) ASSERT_EQ(s[2 * f] | s[2 * f + 1], 0) << f;
}

TEST_F(AudioFile, VolumeAndPanningScaleEachChannel) {
  const std::string dc = WriteFile("dc.wav", ConstantWave(2, 44100, 8820, {20000, -20000}));
  struct Case {
    int32_t volume, panning;
    int16_t left, right;
  } cases[] = {
      {0x4000, 0, 20000, -20000},       {0x8000, 0, 32767, -32768},  // twice the level clips
      {0x2000, 0, 10000, -10000},       {0, 0, 0, 0},
      {0x4000, 0x8000, 0, -20000},      {0x4000, -0x8000, 20000, 0},
      {0x4000, 0x4000, 10000, -20000},  {0x9000, -0x9000, 32767, 0},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.volume) + "/" + std::to_string(c.panning));
    TZelAudioFile* audio = NewAudio(dc);
    audio->SetVolume(c.volume);
    audio->SetPanning(c.panning);
    const std::vector<int16_t> s = Samples(Decode(audio));
    ASSERT_EQ(s.size(), 2u * 8820);
    for (size_t f = 100; f < 8000; f += 97) {
      ASSERT_EQ(s[2 * f], c.left) << f;
      ASSERT_EQ(s[2 * f + 1], c.right) << f;
    }
    audio->Free();
  }
}

TEST_F(AudioFile, FadeOutNowEndsEarlyAndStopRestoresTheSettings) {
  TZelAudioFile* audio = NewAudio(WriteFile("dc.wav", ConstantWave(1, 8000, 8000, {8000})));
  audio->SetFades(0, 50);
  EXPECT_EQ(audio->GetFadeOutStart(), 950);
  Open(audio, 800);  // 50 ms a pull
  for (int i = 0; i < 4; ++i) driver->Pull();
  EXPECT_EQ(audio->GetPosition(), 200);
  audio->FadeOutNow(100);
  std::vector<int16_t> rest;
  for (int i = 0; i < 40; ++i) {
    auto p = driver->Pull();
    const std::vector<int16_t> s = Samples(AsString(p.Bytes));
    rest.insert(rest.end(), s.begin(), s.end());
    if (!p.More) break;
  }
  // 100 ms falling to 0 from 200 ms on, then the stream ends.
  ASSERT_EQ(rest.size(), 800u);
  EXPECT_EQ(rest.front(), 8000);
  EXPECT_LT(rest[400], 4100);
  EXPECT_GT(rest[400], 3900);
  EXPECT_EQ(driver->Pull().Bytes.size(), 4u) << "the end block";
  driver->Stopped();
  EXPECT_EQ(audio->GetFadeOutStart(), 950);
  EXPECT_EQ(audio->GetFadeOut(), 50);
  driver->Closed();
}

// ---- End block, loops, seeks --------------------------------------------------------

TEST_F(AudioFile, OneEndBlockOfSilenceThenNothing) {
  struct Case {
    std::string image;
    uint8_t silence;
    int32_t capacity;
  } cases[] = {
      {ConstantWave(2, 22050, 2205, {500, 500}), 0, 4096},
      {Riff(PcmFmt(8, 1, 8000) + Chunk("data", std::string(800, char(200)))), 128, 4096},
      {Riff(PcmFmt(8, 1, 8000) + Chunk("data", std::string(800, char(200)))), 128, 2},
      {Riff(PcmFmt(8, 1, 8000) + Chunk("data", std::string(800, char(200)))), 128, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.silence) + " in " + std::to_string(c.capacity));
    TZelAudioFile* audio = NewAudio(WriteFile("end.wav", c.image));
    EXPECT_EQ(audio->GetSilenceByte(), c.silence);
    // Stand-alone: no Output, the audio file runs its inner chain itself.
    audio->OpenChain(c.capacity);
    audio->StartChain();
    std::vector<uint8_t> buffer(size_t(c.capacity) + 8, 0x5A);
    bool more = true;
    int32_t total = 0;
    for (int i = 0; i < 100000 && more; ++i) total += audio->ReadData(buffer.data(), c.capacity, more);
    EXPECT_EQ(total, int32_t(c.image.size()) - 44);
    std::fill(buffer.begin(), buffer.end(), 0x5A);
    const int32_t n = audio->ReadData(buffer.data(), c.capacity, more);
    EXPECT_EQ(n, std::min(4, c.capacity));
    EXPECT_FALSE(more);
    for (int i = 0; i < n; ++i) EXPECT_EQ(buffer[size_t(i)], c.silence);
    EXPECT_EQ(buffer[size_t(n)], 0x5A) << "nothing beyond the block";
    EXPECT_EQ(audio->ReadData(buffer.data(), c.capacity, more), 0);
    EXPECT_EQ(audio->ReadData(buffer.data(), 0, more), 0);
    audio->StopChain();
    audio->CloseChain();
    EXPECT_EQ(audio->ReadData(buffer.data(), c.capacity, more), 0) << "closed";
    audio->Free();
    DeleteFileA((folder / "end.wav").c_str());
  }
}

TEST_F(AudioFile, LoopsRestartAtTheStartAndMarkTheBuffer) {
  // 100 ms of a ramp, so where each loop restarts shows.
  std::string data;
  for (int f = 0; f < 800; ++f) data += Le16(uint16_t(f * 20));
  TZelAudioFile* audio = NewAudio(WriteFile("ramp.wav", Riff(PcmFmt(16, 1, 8000) + Chunk("data", data))));
  struct Case {
    int32_t count;
    int pulls;        // pulls made
    size_t expected;  // bytes delivered, end block included
    int loops;        // restarts seen
  } cases[] = {{2, 1000, 3 * 1600 + 4, 2},
               // 4 pulls a pass, the last short: after 30 pulls 7 passes and 1000 bytes.
               {0, 30, 7 * 1600 + 1000, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Open(audio, 500);
    driver->SetLoops(c.count);
    std::string all;
    int looped = 0;
    for (int i = 0; i < c.pulls; ++i) {
      auto p = driver->Pull();
      all += AsString(p.Bytes);
      looped += p.Looped;
      if (!p.More && p.Bytes.empty()) break;
    }
    EXPECT_EQ(all.size(), c.expected);
    EXPECT_EQ(looped, c.loops);
    // Each pass is the file with its fades: after the first millisecond the ramp.
    const std::vector<int16_t> s = Samples(all);
    for (size_t pass = 0; pass + 1 < s.size() / 800; ++pass) {
      EXPECT_EQ(s[pass * 800], 0) << pass;
      EXPECT_EQ(s[pass * 800 + 100], 2000) << pass;
    }
    driver->Closed();
    driver->SetLoops(0);
    driver->SetInput(nullptr);
  }
}

TEST_F(AudioFile, SeekingDeliversFromThatMillisecond) {
  std::string data;
  for (int f = 0; f < 8000; ++f) data += Le16(uint16_t(f * 4));
  TZelAudioFile* audio = NewAudio(WriteFile("ramp.wav", Riff(PcmFmt(16, 1, 8000) + Chunk("data", data))));
  Open(audio, 160);
  driver->Pull();
  for (int32_t ms : {500, 120, 999, 0}) {
    SCOPED_TRACE(ms);
    audio->SetPosition(ms);
    EXPECT_EQ(audio->GetPosition(), ms);
    const std::vector<int16_t> s = Samples(AsString(driver->Pull().Bytes));
    ASSERT_FALSE(s.empty());
    // A millisecond of fade-in after a seek, then the file from ms on.
    const size_t from = size_t(ms) * 8;
    for (size_t i = 8; i < s.size() && from + i < 8000; ++i) ASSERT_EQ(s[i], int16_t((from + i) * 4)) << i;
    if (ms > 0) {
      EXPECT_LT(std::abs(s[0]), std::abs(int(from) * 4) + 1);
    }
  }
  audio->SetPosition(5000);
  EXPECT_EQ(audio->GetPosition(), 1000) << "not past the end";
  driver->Closed();
}

// ---- Errors -------------------------------------------------------------------------

TEST_F(AudioFile, PullFailuresGoToOnError) {
  TZelAudioFile* audio = NewAudio(WriteFile("dc.wav", ConstantWave(1, 8000, 800, {100})));
  audio->OnBufferLoad = [](TObject*, PWaveHdr, bool&) { throw EReadError("disk gone"); };
  Open(audio, 400);
  EXPECT_THROW(driver->Pull(), EReadError) << "without a handler";
  int errors = 0;
  audio->OnError = [&](TObject* Sender, bool& Handled) {
    EXPECT_EQ(Sender, audio);
    ++errors;
    Handled = true;
  };
  auto p = driver->Pull();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(p.Bytes, std::vector<uint8_t>(4, 0)) << "4 bytes of silence";
  audio->OnError = [&](TObject*, bool&) { ++errors; };
  EXPECT_THROW(driver->Pull(), EReadError) << "not handled";
  driver->Closed();
}

// ---- Bad files ----------------------------------------------------------------------

TEST_F(AudioFile, MutatedFilesFailOrPlayWithinBounds) {
  const std::string seeds[] = {
      ConstantWave(2, 22050, 2000, {300, -300}),
      ReadBytes(MpegFixture("cbr128.mp3")).substr(0, 12000),
  };
  const char* extensions[] = {".wav", ".mp3", ".bin"};
  std::mt19937 random(36);
  int played = 0, refused = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string& seed = seeds[size_t(i) % std::size(seeds)];
    const std::string name = folder / ("m" + std::to_string(i) + extensions[random() % 3]);
    WriteBytes(name, random() % 5 == 0 ? seed.substr(0, random() % seed.size()) : MutateWave(seed, random));
    TZelAudioFile* audio = NewObject<TZelAudioFile>(form.get());
    try {
      audio->SetFileName(name);
      if (!audio->GetEmpty()) {
        Open(audio, 4096);
        // A bounded pull: at most a minute of CD audio whatever the header says.
        size_t bytes = 0;
        for (int k = 0; k < 2600; ++k) {
          auto p = driver->Pull();
          bytes += p.Bytes.size();
          if (!p.More) break;
        }
        EXPECT_LT(bytes, 11000000u);
        driver->Closed();
        ++played;
      } else {
        ++refused;
      }
    } catch (const Exception&) {
      ++refused;
      driver->Closed();
    }
    driver->SetInput(nullptr);
    audio->Free();
    DeleteFileA(name.c_str());
  }
  EXPECT_GT(played, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
