// The wave recorder on Wine's real device: it records what the runtime plays into the
// PulseAudio null sink (whose monitor is the default source) into a wave file, passes
// every buffer to OnData and on to its Output, stops at its record time, on a new file
// name and on Stop; its format text, its stored format and its quiet destruction.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/FormReader.h"
#include "classlib/Streams.h"
#include "engine/ZelACMDlg.h"
#include "engine/ZelEngine.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelWRec.h"
#include "../support/Pump.h"
#include "../support/RecordingSink.h"
#include "../support/UnixProcess.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

// The data chunk of a wave file.
std::vector<uint8_t> DataOf(const std::string& file) {
  for (size_t pos = 12; pos + 8 <= file.size();) {
    uint32_t size;
    std::memcpy(&size, &file[pos + 4], 4);
    if (file.compare(pos, 4, "data") == 0) {
      const size_t n = std::min<size_t>(size, file.size() - pos - 8);
      return std::vector<uint8_t>(file.begin() + std::ptrdiff_t(pos + 8), file.begin() + std::ptrdiff_t(pos + 8 + n));
    }
    pos += 8 + size + (size & 1);
  }
  return {};
}

WAVEFORMATEX Pcm(int bits, int channels, int rate) {
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, bits, channels, rate);
}

bool SameFormat(const WAVEFORMATEX* a, const WAVEFORMATEX& b) {
  return a && a->wFormatTag == b.wFormatTag && a->nChannels == b.nChannels &&
         a->nSamplesPerSec == b.nSamplesPerSec && a->wBitsPerSample == b.wBitsPerSample;
}

class WaveRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = SetMessageBoxHandler([this](const std::string& text, const std::string& caption, UINT) {
      boxes.push_back(caption + ": " + text);
      return IDOK;
    });
    // As the main window has it.
    rec->SetSampleRate(44100);
    rec->SetBitLength(b16Bit);
    rec->SetMode(mStereo);
    rec->SetBufferSize(4096);
    rec->SetNumBuffers(10);
    rec->SetDeviceID(MapperId);
    rec->SetCallBackMode(cmWindow);
    rec->SetTimeFormat(tfMillisecond);
    rec->SetOverwriteExisting(true);
    rec->OnStart = [this](TObject*) { ++starts; };
    rec->OnStop = [this](TObject*) { ++stops; };
    rec->OnChange = [this](TObject*) { ++changes; };
    rec->OnData = [this](TObject*, PWaveHdr h) {
      data.insert(data.end(), h->lpData, h->lpData + h->dwBytesRecorded);
    };
    rec->SetOutput(keep);
  }
  void TearDown() override { SetMessageBoxHandler(previous); }
  bool RecordFor(size_t Bytes) {
    return PumpUntil([&] { return data.size() >= Bytes; });
  }

  TFolder folder;
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  TZelWaveRecorder* rec = NewObject<TZelWaveRecorder>(form.get());
  TRecordingSink* keep = NewObject<TRecordingSink>(form.get());
  std::vector<uint8_t> data;
  int starts = 0, stops = 0, changes = 0;
  std::vector<std::string> boxes;
  TMessageBoxHandler previous;
};

TEST_F(WaveRecorder, RecordsWhatIsPlayedIntoItsFileAsOnDataAndItsOutputSeeIt) {
  TUnixFile source("noise.wav", "rec-"), raw("noise.raw", "rec-");
  ASSERT_EQ(RunUnix("sox -q -n -r 44100 -c 2 -b 16 " + source.Unix + " synth 1.5 whitenoise vol 0.5 && sox " +
                    source.Unix + " -t raw " + raw.Unix),
            0);
  const std::vector<uint8_t> played = [&] {
    const std::string s = ReadBytes(raw.Windows);
    return std::vector<uint8_t>(s.begin(), s.end());
  }();
  ASSERT_EQ(played.size(), size_t(44100 * 4 * 3 / 2));

  rec->GetWave()->SetFileName(folder / "take.wav");
  rec->StartRecording();
  ASSERT_EQ(rec->GetState(), dsOpened | dsStarted);
  EXPECT_EQ(starts, 1);
  {
    UnixCommand play("paplay " + source.Unix);
    EXPECT_TRUE(RecordFor(44100 * 4 * 2));
    EXPECT_EQ(play.Wait(), 0);
  }
  EXPECT_TRUE(RecordFor(data.size() + 44100 * 4 / 4)) << "a quarter second after the end";
  const int32_t position = rec->GetPosition();
  rec->Stop();
  EXPECT_EQ(rec->GetState(), dsClosed);
  EXPECT_EQ(stops, 1);
  EXPECT_GE(position, 2000);

  const std::vector<uint8_t> file = DataOf(ReadBytes(folder / "take.wav"));
  EXPECT_TRUE(file == data) << "the file holds exactly what OnData saw: " << file.size() << " and " << data.size();
  EXPECT_TRUE(keep->Bytes() == data) << "and the recorder's Output";

  // The noise block by block in the recording. On an idle machine the recording is the
  // noise itself, bit for bit, from its first few milliseconds on (the sound server
  // passes a stream's start to the monitor late). Under load the server now and then
  // drops or pads a stretch of a few hundred frames, which spoils the block it falls
  // into and shifts the rest; measured here, from 10 % to all of the blocks then stay
  // bit for bit. So each block of 1024 frames is looked for within 600 frames of where
  // the last one was, bit for bit or, failing that, by correlation; a recorder that lost
  // or repeated a buffer (1024 frames) would lose the track for every later block.
  const size_t frames = played.size() / 4, block = 1024, fileFrames = file.size() / 4, reach = 600;
  auto sample = [](const std::vector<uint8_t>& v, size_t frame) {
    int16_t x;
    std::memcpy(&x, &v[frame * 4], 2);
    return double(x);
  };
  auto correlation = [&](size_t recorded, size_t source) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t k = 0; k < block; ++k) {
      const double x = sample(file, recorded + k), y = sample(played, source + k);
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
  };
  size_t blocks = 0, tracked = 0, exact = 0;
  ptrdiff_t offset = 0;  // recorded frame minus played frame
  bool first = true;
  for (size_t start = block; start + block <= frames; start += block, ++blocks) {
    const ptrdiff_t centre = ptrdiff_t(start) + offset;
    const size_t from = first ? 0 : size_t(std::max<ptrdiff_t>(centre - ptrdiff_t(reach), 0));
    const size_t to = first ? fileFrames : size_t(std::max<ptrdiff_t>(centre + ptrdiff_t(reach), 0));
    size_t best = SIZE_MAX;
    double bestCorrelation = 0.9;
    for (size_t r = from; r < to && r + block <= fileFrames; ++r) {
      if (std::memcmp(&file[r * 4], &played[start * 4], block * 4) == 0) {
        best = r;
        ++exact;
        break;
      }
      if (!first) {
        const double c = correlation(r, start);
        if (c > bestCorrelation) {
          bestCorrelation = c;
          best = r;
        }
      }
    }
    if (best == SIZE_MAX) continue;
    offset = ptrdiff_t(best) - ptrdiff_t(start);
    first = false;
    ++tracked;
  }
  EXPECT_GE(tracked * 10, blocks * 9) << tracked << " of " << blocks << " blocks followed";
  EXPECT_GT(exact, 0u) << "none bit for bit";
  std::printf("%zu of %zu blocks bit for bit, %zu followed\n", exact, blocks, tracked);
}

TEST_F(WaveRecorder, StopsAtItsRecordTimeAndClosesTheInputFromItsOwnStop) {
  for (TZelCBMode mode : {cmWindow, cmThread}) {
    SCOPED_TRACE(mode);
    rec->SetCallBackMode(mode);
    rec->SetMaxRecordTime(500);
    rec->GetWave()->SetFileName(folder / "half.wav");
    stops = 0;
    data.clear();
    rec->StartRecording();
    ASSERT_TRUE(PumpUntil([&] { return rec->GetState() == dsClosed; }));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(data.size(), 88200u);
    EXPECT_EQ(DataOf(ReadBytes(folder / "half.wav")).size(), 88200u) << "the file is finished";
    EXPECT_EQ(rec->GetPosition(), 0) << "closed, overwriting";
    rec->Stop();  // nothing more to stop
    EXPECT_EQ(stops, 1);
  }
}

TEST_F(WaveRecorder, StartsOnlyWithANameAndOnce) {
  rec->StartRecording();
  EXPECT_EQ(rec->GetState(), dsClosed) << "no file name";
  EXPECT_EQ(starts, 0);
  rec->GetWave()->SetFileName(folder / "once.wav");
  rec->StartRecording();
  rec->StartRecording();
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(RecordFor(8192));
  rec->Stop();
  EXPECT_EQ(stops, 1);
}

TEST_F(WaveRecorder, AppendsBehindAnExistingFileAndCountsItsLength) {
  const std::string name = folder / "append.wav";
  rec->GetWave()->SetFileName(name);
  rec->StartRecording();
  ASSERT_TRUE(RecordFor(44100 * 4 / 2));
  rec->Stop();
  const size_t first = DataOf(ReadBytes(name)).size();
  ASSERT_GT(first, 0u);

  rec->SetOverwriteExisting(false);
  rec->GetWave()->SetFileName(name);
  const int32_t length = rec->GetWave()->GetTotalTime();
  rec->GetWave()->SetPosition(length);
  EXPECT_EQ(rec->GetPosition(), length) << "closed: the wave's position";
  data.clear();
  rec->StartRecording();
  ASSERT_TRUE(RecordFor(44100 * 4 / 2));
  const int32_t position = rec->GetPosition();
  const int32_t recorded = rec->GetWaveIn()->GetPosition();
  EXPECT_GE(position, length + recorded - 1);
  EXPECT_LE(position, length + recorded + 100);
  rec->Stop();
  EXPECT_EQ(DataOf(ReadBytes(name)).size(), first + data.size()) << "appended";
}

TEST_F(WaveRecorder, ANewFileNameStopsTheRecordingAndKeepsItsFormat) {
  const std::string other = folder / "other.wav";
  WriteBytes(other, Riff(PcmFmt(8, 1, 8000) + Chunk("data", std::string(8000, '\x80'))));
  rec->GetWave()->SetFileName(folder / "first.wav");
  rec->StartRecording();
  ASSERT_TRUE(RecordFor(8192));
  changes = 0;
  rec->GetWave()->SetFileName(other);
  EXPECT_EQ(rec->GetState(), dsClosed);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(changes, 1);
  const WAVEFORMATEX recording = Pcm(16, 2, 44100);
  EXPECT_TRUE(SameFormat(rec->GetWaveIn()->GetWaveFormat(), recording));
  EXPECT_TRUE(SameFormat(rec->GetWaveFormat(), recording));
  EXPECT_EQ(rec->GetSampleRate(), 44100);
  EXPECT_EQ(DataOf(ReadBytes(other)), std::vector<uint8_t>(8000, 0x80)) << "the other file is untouched";
  EXPECT_GE(DataOf(ReadBytes(folder / "first.wav")).size(), 8192u) << "the recording is finished";
}

TEST_F(WaveRecorder, InputFormatIsATextToRead) {
  std::string tag, description;
  ASSERT_TRUE(GetFormatNames(rec->GetWaveIn()->GetWaveFormat(), tag, description));
  EXPECT_EQ(rec->GetInputFormat(), tag + " " + description);
  rec->SetInputFormat("PCM 8000 Hz");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Information: This is a read-only property, please use SelectFormat.");
  EXPECT_EQ(rec->GetInputFormat(), tag + " " + description) << "unchanged";
  rec->GetWaveIn()->SetWaveFormat(nullptr);
  EXPECT_EQ(rec->GetInputFormat(), "Unknown");
}

// Collects what DefineProperties offers to store.
struct TCapture : TFiler {
  bool HasData = false;
  StreamProc Write;
  void DefineProperty(const std::string&, ReadProc, WriteProc, bool) override {}
  void DefineBinaryProperty(const std::string& Name, StreamProc, StreamProc W, bool Has) override {
    if (Name == "WaveFormatEx") {
      HasData = Has;
      Write = W;
    }
  }
};

TEST_F(WaveRecorder, StoresAFormatOtherThanPCMAndReadsItBack) {
  TCapture pcm;
  rec->DefineProperties(pcm);
  EXPECT_FALSE(pcm.HasData) << "PCM is not stored";

  // A stored non-PCM format (IMA ADPCM, mono 8000 Hz) comes into the input at load, and
  // the stored format text brings no box.
  WAVEFORMATEX ima{};
  ima.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  ima.nChannels = 1;
  ima.nSamplesPerSec = 8000;
  ima.nAvgBytesPerSec = 4055;
  ima.nBlockAlign = 256;
  ima.wBitsPerSample = 4;
  ima.cbSize = 2;
  std::vector<uint8_t> record(20);
  std::memcpy(record.data(), &ima, 18);
  record[18] = 0xF9;
  record[19] = 0x01;
  std::string hex;
  for (uint8_t b : record) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  TOwned<TComponent> root(NewObject<TComponent>(nullptr));
  ReadComponentText(root.get(), "object Root: TComponent\n  object Rec: TZelWaveRecorder\n"
                                "    InputFormat = 'IMA ADPCM 8000 Hz'\n    WaveFormatEx = {" +
                                    hex + "}\n  end\nend\n");
  auto* loaded = dynamic_cast<TZelWaveRecorder*>(root->FindComponent("Rec"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(boxes.empty()) << "no box while loading";
  const WAVEFORMATEX* in = loaded->GetWaveIn()->GetWaveFormat();
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(WaveFormatSize(in), 20);
  EXPECT_EQ(std::memcmp(in, record.data(), 20), 0);

  TCapture stored;
  loaded->DefineProperties(stored);
  EXPECT_TRUE(stored.HasData);
  TMemoryStream stream;
  stored.Write(stream);
  ASSERT_EQ(stream.GetSize(), 20);
  std::vector<uint8_t> written(20);
  stream.SetPosition(0);
  stream.ReadBuffer(written.data(), 20);
  EXPECT_EQ(written, record);
}

TEST_F(WaveRecorder, GoesQuietlyWhileRecording) {
  rec->GetWave()->SetFileName(folder / "gone.wav");
  rec->StartRecording();
  ASSERT_TRUE(RecordFor(16384));
  rec->SetOutput(nullptr);
  rec->Free();
  EXPECT_EQ(stops, 0) << "no event of a recorder being destroyed";
  EXPECT_GE(DataOf(ReadBytes(folder / "gone.wav")).size(), 16384u) << "the file is finished";
}

}  // namespace
