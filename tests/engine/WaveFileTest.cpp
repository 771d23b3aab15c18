// The wave file component in a chain driven by a test device (no sound card): as a
// source with silence, loops and its end, as a sink of pushed and pulled buffers, with
// appending, a full disk and the file operations; files of sox as its input and its
// files read by sox. And the registry of file classes.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "engine/ZelAudio.h"
#include "engine/ZelEngine.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelWave.h"
#include "../support/ChainDriver.h"
#include "../support/MemorySource.h"
#include "../support/MessageOf.h"
#include "../support/RecordingSink.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

// The i * 7 term alone would repeat every 256 bytes; i / 251 shifts it, so data taken from a wrong
// offset shows up. With seed 1, byte 0 is 1 and byte 256 is 2. Different seeds tell successive
// buffers apart.
std::vector<uint8_t> Pattern(size_t n, int seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + i / 251 + size_t(seed));
  return v;
}

// ReadBytes results are compared with std::string, so sample data is brought to that type.
std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

WAVEFORMATEX Pcm(int bits, int channels, int rate) {
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, bits, channels, rate);
}

// Builds the complete file in memory, a format chunk followed by a data chunk. It serves both as
// input and as the byte-for-byte expectation for files the component writes.
std::string WaveImage(int bits, int channels, int rate, const std::vector<uint8_t>& data) {
  return Riff(PcmFmt(uint16_t(bits), uint16_t(channels), uint32_t(rate)) + Chunk("data", AsString(data)));
}

// Each test gets a fresh folder and three components, and wires them itself with AsSource,
// AsPushedSink or its own SetInput calls. The member order matters: form must exist before the
// components are created with it, and as members die in reverse order, form goes before folder.
class WaveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    file->OnOpen = [this](TObject*) {
      ++opens;
      // The thread is recorded as well as the count, because the events must arrive on the main
      // thread even when the chain runs on another one.
      openThread = GetCurrentThreadId();
    };
    file->OnClose = [this](TObject*) {
      ++closes;
      closeThread = GetCurrentThreadId();
    };
    file->OnLooping = [this](TObject*) { ++loopings; };
    // The expected buffer counts and offsets in the pulling tests rest on these 1000 bytes per
    // pull.
    driver->SetBufferSize(1000);
  }
  // file -> driver: the driver pulls from the file.
  void AsSource() { driver->SetInput(file); }
  // driver -> file -> keep: the driver pushes into the file.
  void AsPushedSink() {
    // An input is what turns the component into a writer. Without one, as in AsSource, it reads
    // its file.
    file->SetInput(driver);
    file->SetOutput(keep);
  }

  TFolder folder;
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  TZelWaveFile* file = NewObject<TZelWaveFile>(form.get());
  TChainDriver* driver = NewObject<TChainDriver>(form.get());
  TRecordingSink* keep = NewObject<TRecordingSink>(form.get());
  int opens = 0, closes = 0, loopings = 0;
  DWORD openThread = 0, closeThread = 0;
};

// ---- Source -------------------------------------------------------------------------

TEST_F(WaveFile, SourceReadsItsFileFromTheStartPositionToTheEnd) {
  const std::vector<uint8_t> data = Pattern(4000 * 4);
  WriteBytes(folder / "s.wav", WaveImage(16, 2, 44100, data));
  file->GetWave()->SetFileName(folder / "s.wav");
  const WAVEFORMATEX f = Pcm(16, 2, 44100);
  ASSERT_NE(file->GetWaveFormat(), nullptr) << "the wave's format reaches the component";
  // Only the PCMWAVEFORMAT part is compared, which leaves out cbSize at the end of WAVEFORMATEX.
  EXPECT_EQ(std::memcmp(file->GetWaveFormat(), &f, sizeof(PCMWAVEFORMAT)), 0);
  AsSource();
  ASSERT_NE(driver->GetWaveFormat(), nullptr) << "and flows down the chain";
  // The position counts frames. At 4 bytes for a 16-bit stereo frame, 1000 frames skip 4000 bytes,
  // which is where the expected data begins.
  file->GetWave()->SetPosition(1000);
  driver->Opened();
  EXPECT_TRUE(file->IsFileOpened());
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(openThread, MainThreadID());
  driver->Started();
  EXPECT_EQ(driver->PullAll(), std::vector<uint8_t>(data.begin() + 4000, data.end())) << "from frame 1000";
  driver->Stopped();
  // Every start goes back to where the source opened.
  driver->Started();
  // The first run read to the end. This pull must start at byte 4000 again, not at the end and not
  // at byte 0.
  const TChainDriver::TPulled first = driver->Pull();
  EXPECT_EQ(first.Bytes, std::vector<uint8_t>(data.begin() + 4000, data.begin() + 5000));
  EXPECT_TRUE(first.More);
  driver->Closed();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(file->IsFileOpened());
}

TEST_F(WaveFile, EmptyAndDisabledSources) {
  // A wave still to be written, and a file without samples: nothing opens, no data.
  WriteBytes(folder / "empty.wav", WaveImage(16, 2, 44100, {}));
  // The first name below has no file behind it, so this is set before SetFileName is called with
  // it.
  file->GetWave()->SetFileMustExist(false);
  AsSource();
  for (const std::string& name : {folder / "later.wav", folder / "empty.wav"}) {
    SCOPED_TRACE(name);
    file->GetWave()->SetFileName(name);
    driver->Opened();
    driver->Started();
    EXPECT_FALSE(file->IsFileOpened());
    // With no file open, the very first pull returns an empty buffer and reports the end, so a
    // puller stops instead of waiting.
    const TChainDriver::TPulled p = driver->Pull();
    EXPECT_TRUE(p.Bytes.empty());
    EXPECT_FALSE(p.More);
    driver->Closed();
  }
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(closes, 0);

  // Disabled or not yet started: full buffers of silence that never end.
  struct Case {
    int bits;
    bool started;
    uint8_t silence;
  };
  // Silence depends on the sample size: 8-bit PCM is unsigned with its middle at 128, 16-bit PCM
  // is signed with its middle at 0. The third case skips Started and leaves the component enabled.
  for (const Case& c : {Case{8, true, 128}, Case{16, true, 0}, Case{8, false, 128}}) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.started ? " disabled" : " not started"));
    const std::string name = folder / ("s" + std::to_string(c.bits) + (c.started ? "d" : "n") + ".wav");
    // The file holds only 100 bytes, so three full buffers of 1000 cannot come from it.
    WriteBytes(name, WaveImage(c.bits, 1, 8000, Pattern(100)));
    file->GetWave()->SetFileName(name);
    // Only the "not started" case is enabled, so each case has exactly one reason for its silence.
    file->SetEnabled(!c.started);
    driver->Opened();
    if (c.started) driver->Started();
    for (int i = 0; i < 3; ++i) {
      const TChainDriver::TPulled p = driver->Pull();
      ASSERT_EQ(p.Bytes.size(), 1000u);
      EXPECT_EQ(p.Bytes, std::vector<uint8_t>(1000, c.silence));
      EXPECT_TRUE(p.More);
    }
    driver->Closed();
  }
}

TEST_F(WaveFile, SourceLoopsAsOftenAsThePullerAsks) {
  const std::vector<uint8_t> data = Pattern(2500);
  WriteBytes(folder / "l.wav", WaveImage(8, 1, 8000, data));
  file->GetWave()->SetFileName(folder / "l.wav");
  AsSource();
  std::vector<uint8_t> twice = data;
  twice.insert(twice.end(), data.begin(), data.end());

  // Two loops: two rewinds, each marked on its buffer, and the end on the third end.
  driver->Opened();
  driver->Started();
  // 2500 bytes take three pulls, 1000 + 1000 + 500. A buffer that reaches the end stays short and
  // is not topped up from the next pass, so the passes end at pulls 2, 5 and 8. The first two ends
  // rewind and the third one finishes.
  driver->SetLoops(2);
  std::vector<uint8_t> all;
  std::vector<int> looped;
  // The limit of 20 ends the test should More never become false; nine pulls are expected.
  for (int i = 0; i < 20; ++i) {
    const TChainDriver::TPulled p = driver->Pull();
    all.insert(all.end(), p.Bytes.begin(), p.Bytes.end());
    if (p.Looped) looped.push_back(i);
    if (!p.More) break;
  }
  std::vector<uint8_t> thrice = twice;
  thrice.insert(thrice.end(), data.begin(), data.end());
  EXPECT_EQ(all, thrice);
  EXPECT_EQ(looped, (std::vector<int>{2, 5})) << "the buffers that reached the end";
  EXPECT_EQ(loopings, 2);
  EXPECT_EQ(driver->GetLoopsLeft(), -1);
  driver->Closed();

  // A loop count of 0 loops for ever.
  loopings = 0;
  driver->Opened();
  driver->Started();
  driver->SetLoops(0);
  // Thirty pulls at three per pass are ten complete passes, each ending in a rewind.
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(driver->Pull().More);
  EXPECT_EQ(loopings, 10);
  driver->Closed();
}

TEST_F(WaveFile, SourceReadsWhatSoxWrote) {
  // Sox writes the wave file and then decodes it to raw samples itself, so the component is
  // compared with an independent reader. The commands are joined with &&, so a result of 0 means
  // that both worked.
  TUnixFile wav("sox-source.wav", "wf-"), raw("sox-source.raw", "wf-");
  ASSERT_EQ(RunUnix("sox -r 22050 -n -c 2 -b 16 " + wav.Unix + " synth 4321s sine 440 vol 0.5 && sox " + wav.Unix +
                    " -t raw " + raw.Unix),
            0);
  file->GetWave()->SetFileName(wav.Windows);
  // The size is in frames, not bytes: sox was asked for 4321 samples per channel, which is 17284
  // bytes of 16-bit stereo.
  EXPECT_EQ(file->GetWave()->GetDataSize(), 4321);
  EXPECT_EQ(file->GetSampleRate(), 22050);
  EXPECT_EQ(file->GetChannels(), 2);
  AsSource();
  driver->Opened();
  driver->Started();
  // Comparing inside EXPECT_TRUE keeps a failure from printing both blocks of binary data.
  EXPECT_TRUE(AsString(driver->PullAll()) == ReadBytes(raw.Windows)) << "the samples sox decodes";
  driver->Closed();
}

// ---- Sink ---------------------------------------------------------------------------

TEST_F(WaveFile, SinkWritesPushedBuffersAndPassesThemOnAndSoxReadsTheFile) {
  TUnixFile wav("sink.wav", "wf-"), info("sink.txt", "wf-"), raw("sink.raw", "wf-");
  // The old file is larger than the 28000 bytes to come and has another format, so a kept header
  // or a leftover tail would be noticed.
  WriteBytes(wav.Windows, WaveImage(8, 1, 8000, Pattern(50000)));  // replaced
  file->GetWave()->SetFileName(wav.Windows);
  AsPushedSink();
  const WAVEFORMATEX f = Pcm(16, 2, 44100);
  driver->SetWaveFormat(&f);
  driver->Opened();
  driver->Started();
  std::vector<uint8_t> all;
  for (int i = 0; i < 7; ++i) {
    // Each piece has its own seed, so a lost, repeated or swapped buffer changes the result.
    const std::vector<uint8_t> piece = Pattern(4000, i);
    driver->Push(piece);
    all.insert(all.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(keep->Bytes(), all) << "handed on unchanged";
  driver->Closed();
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(closes, 1);
  // The file is read only after Closed, and by sox, which checks the header as well as the
  // samples.
  ASSERT_EQ(RunUnix("(soxi -r " + wav.Unix + "; soxi -c " + wav.Unix + "; soxi -b " + wav.Unix + "; soxi -s " +
                    wav.Unix + ") > " + info.Unix + " && sox " + wav.Unix + " -t raw " + raw.Unix),
            0);
  // Seven pushes of 4000 bytes are 28000 bytes, or 7000 frames of 4 bytes.
  EXPECT_EQ(ReadBytes(info.Windows), "44100\n2\n16\n7000\n");
  EXPECT_TRUE(ReadBytes(raw.Windows) == AsString(all));
}

TEST_F(WaveFile, SinkWritesPulledBuffers) {
  // memory -> file -> driver: the file writes what passes on the way to the puller.
  TMemorySource* source = NewObject<TMemorySource>(form.get());
  source->SetPCM(8, 1, 11025);
  const std::vector<uint8_t> data = Pattern(5500);
  source->SetData(data);
  // Here the file has an input and is also the driver's input. The driver's pulls draw the data
  // through it, and no buffer is pushed.
  file->SetInput(source);
  driver->SetInput(file);
  file->GetWave()->SetFileMustExist(false);
  file->GetWave()->SetFileName(folder / "pulled.wav");
  driver->Opened();
  driver->Started();
  EXPECT_EQ(driver->PullAll(), data);
  driver->Closed();
  // The whole image is compared, so the sizes in the header must also match the 5500 bytes that
  // passed.
  EXPECT_EQ(ReadBytes(folder / "pulled.wav"), WaveImage(8, 1, 11025, data));
}

TEST_F(WaveFile, ASinkOfNothingLeavesFourZeroBytes) {
  file->GetWave()->SetFileMustExist(false);
  file->GetWave()->SetFileName(folder / "nothing.wav");
  AsPushedSink();
  const WAVEFORMATEX f = Pcm(16, 2, 44100);
  driver->SetWaveFormat(&f);
  driver->Opened();
  driver->Started();
  driver->Closed();
  // The chain was started but no buffer came. The four zero bytes are one silent frame in this
  // 16-bit stereo format, and the header counts them.
  EXPECT_EQ(ReadBytes(folder / "nothing.wav"), WaveImage(16, 2, 44100, {0, 0, 0, 0}));
}

TEST_F(WaveFile, SinkAppendsOnlyToAFileOfItsInputsFormat) {
  const std::vector<uint8_t> old = Pattern(400), more = Pattern(200, 9);
  const std::string image = WaveImage(16, 2, 44100, old);
  // With overwriting off, an existing file is continued at the wave's position instead of being
  // replaced.
  file->SetOverwriteExisting(false);
  AsPushedSink();
  struct Case {
    int bits, channels, rate;
    bool appends;
  };
  // One case matches the file's format. Each of the others differs from it in a single property,
  // channels, rate or bits, so each property is shown to be enough for a refusal.
  for (const Case& c : {Case{16, 2, 44100, true}, Case{16, 1, 44100, false}, Case{16, 2, 22050, false},
                        Case{8, 2, 44100, false}}) {
    SCOPED_TRACE(std::to_string(c.bits) + "/" + std::to_string(c.channels) + "/" + std::to_string(c.rate));
    // The file is written anew for every case, because the appending case changes it.
    WriteBytes(folder / "a.wav", image);
    file->GetWave()->SetFileName(folder / "a.wav");
    // 400 bytes at 4 bytes a frame are frames 0 to 99, so position 100 is where new data continues
    // the old.
    file->GetWave()->SetPosition(100);  // after the last frame
    const WAVEFORMATEX f = Pcm(c.bits, c.channels, c.rate);
    driver->SetWaveFormat(&f);
    if (c.appends) {
      driver->Opened();
      driver->Started();
      driver->Push(more);
      driver->Closed();
      std::vector<uint8_t> both = old;
      both.insert(both.end(), more.begin(), more.end());
      EXPECT_EQ(ReadBytes(folder / "a.wav"), WaveImage(16, 2, 44100, both));
    } else {
      EXPECT_EQ(MessageOf<EZelWaveError>([&] { driver->Opened(); }), "Unable to open wave file");
      // The failed open left the driver part way, so it is closed before the next case uses the
      // same chain.
      driver->Closed();
      EXPECT_EQ(ReadBytes(folder / "a.wav"), image) << "left as it was";
    }
  }
}

TEST_F(WaveFile, AFullDiskClosesTheSinkWhileTheChainGoesOn) {
  file->GetWave()->SetFileMustExist(false);
  file->GetWave()->SetFileName(folder / "full.wav");
  AsPushedSink();
  int checks = 0;
  int32_t asked = 0;
  // The callback replaces the real query for free space. It grants the first two requests and
  // refuses from the third on, and it keeps the size asked for last.
  file->DiskSpaceCheck = [&](const std::string& name, int32_t bytes) {
    EXPECT_EQ(name, folder / "full.wav");
    asked = bytes;
    return ++checks <= 2;
  };
  const WAVEFORMATEX f = Pcm(8, 1, 8000);
  driver->SetWaveFormat(&f);
  driver->Opened();
  driver->Started();
  // Pushes 0 and 1 are written, push 2 is refused and closes the file, and pushes 3 and 4 no
  // longer ask. All five still reach keep, 1500 bytes together.
  for (int i = 0; i < 5; ++i) driver->Push(Pattern(300, i));
  EXPECT_EQ(asked, 32768 + 300 + 10240) << "the wave's I/O buffer, the buffer and 10 KiB";
  EXPECT_EQ(closes, 1) << "closed at the first refusal";
  EXPECT_EQ(checks, 3) << "no writes after it";
  EXPECT_EQ(keep->Bytes().size(), 1500u) << "the chain went on";
  EXPECT_FALSE(file->IsFileOpened());
  std::vector<uint8_t> written = Pattern(300, 0), second = Pattern(300, 1);
  written.insert(written.end(), second.begin(), second.end());
  // This is read before driver->Closed, so the refusal itself must already have completed the
  // header and released the file.
  EXPECT_EQ(ReadBytes(folder / "full.wav"), WaveImage(8, 1, 8000, written)) << "finished with what was written";
  driver->Closed();
  // Closing the chain later must not raise OnClose a second time for a file that is already
  // closed.
  EXPECT_EQ(closes, 1);
}

// ---- Threads, the wave property, file operations ------------------------------------

TEST_F(WaveFile, OpenAndCloseEventsRunOnTheMainThread) {
  WriteBytes(folder / "t.wav", WaveImage(8, 1, 8000, Pattern(3000)));
  file->GetWave()->SetFileName(folder / "t.wav");
  AsSource();
  // Runs a complete open, pull and close away from the main thread. The driver is handed to the
  // constructor and fetched back with GetComponent.
  class TDriverThread : public TZelDSPThread {
   public:
    using TZelDSPThread::TZelDSPThread;
    std::vector<uint8_t> Pulled;

   protected:
    void Execute() override {
      auto* d = static_cast<TChainDriver*>(GetComponent());
      d->Opened();
      d->Started();
      Pulled = d->PullAll();
      d->Closed();
    }
  };
  TDriverThread* thread = new TDriverThread(driver);
  thread->Resume();
  // OnOpen and OnClose have to run on the main thread while it waits here, so WaitFor must let
  // them through; a wait that blocked them would leave both threads stuck.
  thread->WaitFor();
  // Pulled belongs to the thread object, so it is read after the thread has ended and before the
  // object is deleted.
  EXPECT_EQ(thread->Pulled, Pattern(3000));
  delete thread;
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(openThread, MainThreadID());
  EXPECT_EQ(closeThread, MainThreadID());
}

TEST_F(WaveFile, TheWavePropertyCopiesAnotherWave) {
  // 2205 frames of 2 bytes at 22050 Hz last exactly 100 ms, the length expected further down.
  WriteBytes(folder / "w.wav", WaveImage(16, 1, 22050, Pattern(2205 * 2)));
  TOwned<TZelWave> other(NewObject<TZelWave>());
  other->SetFileName(folder / "w.wav");
  other->SetTimeFormat(tfMillisecond);
  int changes = 0, changed = 0;
  file->OnChange = [&](TObject*) { ++changes; };
  file->OnChanged = [&](TObject*) { ++changed; };
  file->SetWave(other.get());
  EXPECT_NE(file->GetWave(), other.get()) << "copied, not taken";
  EXPECT_EQ(file->GetFileName(), folder / "w.wav");
  EXPECT_EQ(file->GetWave()->GetTimeFormat(), tfMillisecond);
  // Taking over the name, the time format and the wave format together counts as one change, with
  // one OnChange and one OnChanged.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changed, 1);
  ASSERT_NE(file->GetWaveFormat(), nullptr);
  EXPECT_EQ(file->GetWaveFormat()->nSamplesPerSec, 22050u);
  // The file operations in their units.
  EXPECT_EQ(file->GetBlockSize(), 2);
  EXPECT_EQ(file->GetTime(), 100);
  EXPECT_FALSE(file->GetEmpty());
  file->SetTimePosition(50);
  EXPECT_EQ(file->GetPosition(), 50) << "in the wave's milliseconds";
  // 50 ms at 22050 Hz is 1102.5 frames, which is rounded up to 1103.
  EXPECT_EQ(file->GetWave()->TimeToSamples(file->GetPosition()), 1103);
  EXPECT_EQ(file->GetTimePosition(), 50);
  // A published property reaches the owned wave's settings.
  TPropValue wave;
  ASSERT_TRUE(GetPropValue(file, "Wave", wave));
  EXPECT_EQ(std::get<TObject*>(wave), file->GetWave());
  // The class operations.
  EXPECT_EQ(TZelWaveFile::GetFilter(), "Wave Files(*.wav)|*.wav");
  EXPECT_EQ(file->FileClass().GetFileType(), ftWave);
  EXPECT_STREQ(file->FileClass().Name(), "TZelWaveFile");
  TZelAudioFileInfo info;
  // A value left by an earlier file must not survive: GetFileInfo has to set Layer back to 0 for a
  // wave.
  info.Layer = 3;
  ASSERT_TRUE(TZelWaveFile::GetFileInfo(folder / "w.wav", info));
  EXPECT_EQ(info.FileType, ftWave);
  EXPECT_EQ(info.Length, 100);
  EXPECT_EQ(info.Layer, 0);
  // This file carries no title of its own, and its name without the folder appears instead.
  EXPECT_EQ(info.Tag.Title, "w.wav");
  EXPECT_FALSE(TZelWaveFile::GetFileInfo(folder / "none.wav", info));
  // What a file class leaves to its base raises.
  TOwned<TZelCustomFile> bare(NewObject<TZelCustomFile>(nullptr));
  // A bare TZelCustomFile cannot tell a length and raises, while its sample rate without a format
  // is simply 0.
  EXPECT_THROW(bare->GetTime(), EAbstractError);
  EXPECT_EQ(bare->GetSampleRate(), 0);
}

TEST_F(WaveFile, ValidFilesByNameAndContent) {
  const std::string wave = WaveImage(8, 1, 8000, Pattern(10));
  struct Case {
    const char* name;
    std::string content;
    bool valid;
  };
  // Both name and content must fit. The extension is looked up as a piece of the filter text
  // regardless of case, so ".wa" passes as part of ".wav" and a name without extension passes too.
  // "RIFF text" has a good name but is no wave.
  for (const Case& c : {Case{"a.wav", wave, true}, Case{"b.WAV", wave, true}, Case{"noext", wave, true},
                        Case{"d.wa", wave, true},  // an extension is a part of the list's text
                        Case{"e.txt", wave, false}, Case{"f.wav", "RIFF text", false}}) {
    SCOPED_TRACE(c.name);
    WriteBytes(folder / c.name, c.content);
    EXPECT_EQ(TZelWaveFile::IsValidFile(folder / c.name), c.valid);
  }
  EXPECT_FALSE(TZelWaveFile::IsValidFile(folder / "missing.wav"));
}

// ---- The registry of file classes ---------------------------------------------------

// Stand-ins with the other file classes' types and filters.
template <TZelAudioFileType Type>
class TFakeFile : public TZelCustomFile {
 public:
  using TZelCustomFile::TZelCustomFile;
  static TZelAudioFileType GetFileType() { return Type; }
  static std::string GetFilter() {
    // The MPEG text holds two filter entries and names *.atx in both, which tests that the
    // combined entry lists it once.
    return Type == ftMpeg ? "MPEG Files (*.mp?;*.atx)|*.mp2;*.mp3;*.atx|Antex Files (*.atx)|*.atx"
                          : "Digital Audio File (*.cda)|*.cda";
  }
};
class TFakeMpeg : public TFakeFile<ftMpeg> {
  // The declared parent is TZelCustomFile and not the template, which declares no class
  // information of its own.
  DECLARE_CLASS(TFakeMpeg, TZelCustomFile)
  using TFakeFile::TFakeFile;
};
IMPLEMENT_CLASS(TFakeMpeg, TZelCustomFile)
class TFakeCDA : public TFakeFile<ftCDA> {
  DECLARE_CLASS(TFakeCDA, TZelCustomFile)
  using TFakeFile::TFakeFile;
};
IMPLEMENT_CLASS(TFakeCDA, TZelCustomFile)
class TFakeCDA2 : public TFakeFile<ftCDA> {
  // A second class of the same type, needed to show what happens when type and priority are both
  // equal.
  DECLARE_CLASS(TFakeCDA2, TZelCustomFile)
  using TFakeFile::TFakeFile;
};
IMPLEMENT_CLASS(TFakeCDA2, TZelCustomFile)

TEST(FileClasses, RegistryOrderLookupAndFilters) {
  const TZelFileClass &wave = FileClassOf<TZelWaveFile>(), &mpeg = FileClassOf<TFakeMpeg>(),
                      &cda = FileClassOf<TFakeCDA>(), &cda2 = FileClassOf<TFakeCDA2>();
  struct Step {
    const TZelFileClass* add;
    int32_t priority;
    std::vector<std::string> order;
  };
  TZelFileClassList list;
  for (const Step& s : {Step{&wave, 5, {"TZelWaveFile"}},
                        Step{&mpeg, 1, {"TFakeMpeg", "TZelWaveFile"}},
                        Step{&cda, 4, {"TFakeMpeg", "TFakeCDA", "TZelWaveFile"}},
                        Step{&wave, 0, {"TFakeMpeg", "TFakeCDA", "TZelWaveFile"}},  // listed: ignored
                        Step{&cda2, 4, {"TFakeMpeg", "TFakeCDA", "TFakeCDA2", "TZelWaveFile"}}}) {
    // A lower priority number comes first, and equal numbers keep the order of registration, so
    // TFakeCDA2 lands behind TFakeCDA. Registering wave again with 0 neither moves it nor adds it
    // twice.
    list.Register(*s.add, s.priority);
    std::vector<std::string> names;
    for (const auto& e : list.Entries()) names.push_back(e.Class->Name());
    EXPECT_EQ(names, s.order);
  }
  // Two classes have this type; the lookup returns the one that stands first in the list.
  EXPECT_EQ(list.Find(ftCDA), &cda);
  EXPECT_EQ(list.Find(ftWave), &wave);
  EXPECT_EQ(list.Find(ftWMA), nullptr);

  TZelFileClassList three;
  three.Register(wave, 5);
  three.Register(mpeg, 1);
  three.Register(cda, 4);
  const std::string joined =
      "MPEG Files (*.mp?;*.atx)|*.mp2;*.mp3;*.atx|Antex Files (*.atx)|*.atx|Digital Audio File (*.cda)|*.cda|"
      "Wave Files(*.wav)|*.wav";
  EXPECT_EQ(three.Filter(false), joined);
  // The leading entry is built from the pattern halves of the filters, not from their
  // descriptions: "*.mp?" is absent and the repeated *.atx appears once. The separate entries
  // follow unchanged, in list order.
  EXPECT_EQ(three.Filter(true),
            "All Audio Files (*.mp2;*.mp3;*.atx;*.cda;*.wav)|*.mp2;*.mp3;*.atx;*.cda;*.wav|" + joined);
  TZelFileClassList one;
  one.Register(wave, 5);
  EXPECT_EQ(one.Filter(true), "Wave Files(*.wav)|*.wav") << "no All entry for one class";

  // The process's registry holds the wave class from start-up.
  InitEngine();
  // Classes are compared by address, so FileClassOf must return the same object on every call.
  EXPECT_EQ(FindFileClass(ftWave), &FileClassOf<TZelWaveFile>());
  std::string filter;
  GetAudioFileFilter(true, filter);
  // Other classes may be registered in the process as well, so the wave entry is searched for
  // instead of comparing the whole text.
  EXPECT_NE(filter.find("Wave Files(*.wav)|*.wav"), std::string::npos);
}

}  // namespace
