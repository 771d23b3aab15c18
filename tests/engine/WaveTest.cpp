// The wave data object over real files: attaching, reading through play ranges,
// seeking in three units, writing, creating and converting, with its cut list and
// observers; a seek on one thread while another reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Application.h"
#include "engine/ZelCutLst.h"
#include "engine/ZelObsrv.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelWave.h"
#include "../support/MessageOf.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

// Stereo 16-bit frames whose samples tell their frame: left = n, right = n ^ 0x5555.
std::string Frames16(int first, int count) {
  // The counter is cut to 16 bits, so a frame number is unique only within a run of 65536 frames.
  // Frame 1, for instance, is stored as left 0x0001 and right 0x5554.
  std::string s;
  for (int n = first; n < first + count; ++n) s += Le16(uint16_t(n)) + Le16(uint16_t(n ^ 0x5555));
  return s;
}

// The samples start at byte 44: 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk
// header. The chunks in extra follow the data, so they do not move that offset.
std::string Stereo16Wave(int frames, const std::string& extra = "") {
  return Riff(PcmFmt(16, 2, 44100) + Chunk("data", Frames16(0, frames)) + extra);
}

// The frame that a 4-byte frame of Frames16 holds, or -1 when the pair does not match.
int FrameAt(const char* p) {
  uint16_t l, r;
  std::memcpy(&l, p, 2);
  std::memcpy(&r, p + 2, 2);
  // Data shifted by one sample is caught too: the right sample of frame n, taken as the left,
  // decodes to n, while the left sample now in the right place is n + 1.
  return (l ^ 0x5555) == r ? l : -1;
}

WAVEFORMATEX Pcm(int bits, int channels, int rate) {
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, bits, channels, rate);
}

std::string ReadAll(TZelWave& wave, int32_t chunk = 1000) {
  std::string all;
  std::vector<char> buffer(size_t(chunk) + 4);
  // Ends at the first result of zero or less, so the end of the data and a failed read look the
  // same here. Callers tell them apart by comparing the whole text with the frames they expect.
  for (int32_t n; (n = wave.ReadDataBytes(buffer.data(), chunk)) > 0;) all.append(buffer.data(), size_t(n));
  return all;
}

template <class F>
std::string ErrorOf(F f) {
  // A refusal is compared by its message, so a test also notices when the wave fails for another
  // reason than the intended one.
  return MessageOf<EZelWaveError>(f);
}

class Wave : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    wave->OnChange = [this](TObject*) { ++changes; };
  }
  TFolder folder;
  // Declared after folder and therefore destroyed before it, so the wave is gone by the time the
  // folder of its files is torn down.
  TOwned<TZelWave> wave{NewObject<TZelWave>()};
  int changes = 0;
};

// ---- Cut list and observers ---------------------------------------------------------

TEST(CutList, KeepsRangesInOrderAndFindsThem) {
  TOwned<TZelCutList> list(NewObject<TZelCutList>());
  // An empty list answers -1 even for the insert index, whereas a filled list gives 0 for a sample
  // before its first range.
  EXPECT_EQ(list->FindInsertIndex(5), -1);
  EXPECT_EQ(list->FindRange(5), -1);
  int changes = 0;
  list->OnChange = [&](TObject*) { ++changes; };
  // Added out of order on purpose. The fields are start sample, start byte, length in samples,
  // length in bytes and the reserved value; the 7 passed in the last one is not kept, as the check
  // for 0 below shows.
  for (int32_t start : {100, 10, 50}) EXPECT_TRUE(list->AddRange({start, start * 4, 10, 40, 7}));
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(list->AddRange({55, 0, 3, 0, 0})) << "starts inside 50 .. 59";
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetItem(0).StartSample, 10);
  EXPECT_EQ(list->GetItem(1).StartSample, 50);
  EXPECT_EQ(list->GetItem(2).StartSample, 100);
  EXPECT_EQ(list->GetItem(2).Reserved, 0);
  struct Case {
    int32_t sample, insertIndex, range;
  };
  // The insert index is the number of ranges that start at or before the sample: 49 gives 1 and 50
  // gives 2. The end of a range is exclusive, so 19 still belongs to the range 10 .. 19 but 20
  // belongs to none.
  for (const Case& c : {Case{0, 0, -1}, Case{10, 1, 0}, Case{19, 1, 0}, Case{20, 1, -1}, Case{49, 1, -1},
                        Case{50, 2, 1}, Case{60, 2, -1}, Case{100, 3, 2}, Case{109, 3, 2}, Case{110, 3, -1}}) {
    SCOPED_TRACE(c.sample);
    EXPECT_EQ(list->FindInsertIndex(c.sample), c.insertIndex);
    EXPECT_EQ(list->FindRange(c.sample), c.range);
  }
  EXPECT_THROW(list->GetItem(3), EListError);
  EXPECT_THROW(list->GetItem(-1), EListError);
  // The capacity can neither fall below the three ranges held nor be set to an excessive size;
  // both raise an error instead of cutting the list.
  EXPECT_THROW(list->SetCapacity(2), EListError);
  EXPECT_THROW(list->SetCapacity(0x8000000), EListError);

  TOwned<TZelCutList> copy(NewObject<TZelCutList>());
  int copyChanges = 0;
  copy->OnChange = [&](TObject*) { ++copyChanges; };
  copy->Assign(list.get());
  EXPECT_EQ(copyChanges, 1) << "one notification for the whole copy";
  ASSERT_EQ(copy->GetCount(), 3);
  EXPECT_EQ(copy->GetItem(1).StartByte, 200);
  // Assigning null empties the list and also gives up its storage, hence the capacity of 0.
  copy->Assign(nullptr);
  EXPECT_EQ(copy->GetCount(), 0);
  EXPECT_EQ(copy->GetCapacity(), 0);
}

TEST(CutList, CapacityGrowsInStepsOfFourEightAndSixteen) {
  TOwned<TZelCutList> list(NewObject<TZelCutList>());
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 40; ++i) {
    // Ranges of length 1 at every second sample never overlap, so none is refused and the count
    // reaches 40.
    list->AddRange({i * 2, 0, 1, 0, 0});
    if (capacities.empty() || capacities.back() != list->GetCapacity()) capacities.push_back(list->GetCapacity());
  }
  // The steps follow from the capacity reached: 4 more at 0 and at 4, 8 more at 8, then 16 more at
  // 16 and at 32. The 33rd range brings 48, which is enough for all 40.
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 16, 32, 48}));
}

TEST(Observers, NotifyLastAttachedFirstAndLeaveCleanly) {
  std::vector<int> order;
  // Held by pointer because the test destroys it while an observer is still attached.
  auto observable = std::make_unique<TZelObservable>();
  TZelObservable other;
  std::vector<std::unique_ptr<TZelObserver>> observers;
  for (int i = 0; i < 3; ++i) {
    observers.push_back(std::make_unique<TZelObserver>());
    // The index is captured by value, since the loop variable is gone when the update runs.
    observers.back()->OnUpdate = [&order, i](TObject*, TObject*) { order.push_back(i); };
    observable->AddObserver(observers.back().get());
  }
  observable->Notify(nullptr);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));

  order.clear();
  observers[1]->SetLocked(true);
  observable->Notify(nullptr);
  EXPECT_EQ(order, (std::vector<int>{2, 0})) << "a locked observer is passed over";
  observers[1]->SetLocked(false);

  order.clear();
  observable->SetLocked(true);
  observable->Notify(nullptr);
  EXPECT_TRUE(order.empty()) << "a locked observable tells nobody";
  observable->SetLocked(false);

  // An observer has one subject at a time, so attaching it here detaches it from observable
  // without a call to RemoveObserver.
  other.AddObserver(observers[0].get());
  EXPECT_EQ(observers[0]->GetSubject(), &other) << "taken from its first subject";
  observable->RemoveObserver(observers[0].get());
  EXPECT_EQ(observers[0]->GetSubject(), &other) << "only its own subject removes it";
  // Observer 0 has already moved to the other subject, so with observer 2 destroyed only observer
  // 1 is left to count.
  observers[2].reset();
  EXPECT_EQ(observable->GetCount(), 1) << "a destroyed observer leaves";

  // An observer that leaves during its own update.
  order.clear();
  // The Sender of an update is the observer itself, which is why the cast holds. Notify has to
  // survive its list shrinking under it while it walks through it.
  observers[1]->OnUpdate = [&](TObject* Sender, TObject*) {
    order.push_back(1);
    observable->RemoveObserver(static_cast<TZelObserver*>(Sender));
  };
  observable->Notify(nullptr);
  EXPECT_EQ(order, (std::vector<int>{1}));
  observable->AddObserver(observers[1].get());
  // The observers outlive their subject here, so its destructor must clear their subject pointers
  // or they would dangle.
  observable.reset();
  EXPECT_EQ(observers[1]->GetSubject(), nullptr) << "a destroyed observable lets its observers go";
}

// ---- Attaching ----------------------------------------------------------------------

TEST_F(Wave, DescribesAnAttachedFileInEachTimeFormat) {
  const std::string name = folder / "a.wav";
  WriteBytes(name, Stereo16Wave(44100));
  TZelObserver observer;
  int updates = 0;
  observer.OnUpdate = [&](TObject*, TObject* Data) {
    EXPECT_EQ(Data, wave.get());
    ++updates;
  };
  // Registered before the file is attached, so one SetFileName must reach both paths: the OnChange
  // event and the observer, with the wave passed as Data.
  wave->AddObserver(&observer);
  wave->SetFileName(name);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(wave->GetFileName(), name);
  EXPECT_EQ(wave->GetBitLength(), 16);
  EXPECT_EQ(wave->GetMode(), mStereo);
  EXPECT_EQ(wave->GetSampleRate(), 44100);
  EXPECT_EQ(wave->GetFormatTag(), WAVE_FORMAT_PCM);
  EXPECT_EQ(wave->GetFormatString(), "PCM");
  EXPECT_EQ(wave->GetFileSize(), 44 + 44100 * 4);
  struct Case {
    TZelTimeFormats format;
    int32_t dataSize;
  };
  // The same second of sound in three units: 44100 frames, 1000 ms, or 44100 * 4 = 176400 bytes.
  // Changing the unit alone does not count as a change of the wave.
  for (const Case& c : {Case{tfSample, 44100}, Case{tfMillisecond, 1000}, Case{tfByte, 176400}}) {
    wave->SetTimeFormat(c.format);
    EXPECT_EQ(wave->GetDataSize(), c.dataSize);
    EXPECT_EQ(wave->GetPosition(), 0);
  }

  // The same name again: reopened only when the file's size changed.
  wave->SetFileName(name);
  EXPECT_EQ(changes, 1);
  WriteBytes(name, Stereo16Wave(4410));
  wave->SetFileName(name);
  EXPECT_EQ(changes, 2);
  // The time format is still tfByte from the last case of the loop, so the 4410 frames show as
  // 17640 bytes.
  EXPECT_EQ(wave->GetDataSize(), 17640);

  wave->Clear();
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(wave->GetFileName(), "");
  // Without data the position is -1, which keeps it apart from 0, the start of an attached file.
  EXPECT_EQ(wave->GetPosition(), -1);
  EXPECT_EQ(wave->GetSampleRate(), 11025) << "the rate without a format";
  EXPECT_EQ(wave->GetFormatString(), "Unknown");
  wave->Clear();
  EXPECT_EQ(changes, 3) << "nothing to let go";
}

TEST_F(Wave, RefusesWhatItCannotAttachAndKeepsItsFile) {
  const std::string good = folder / "good.wav";
  WriteBytes(good, Stereo16Wave(100));
  WriteBytes(folder / "text.wav", "This is no wave file at all.");
  // A RIFF WAVE whose format chunk is cut off.
  WriteBytes(folder / "cut.wav", Riff(Chunk("fmt ", "\x01\x00", 16)));
  wave->SetFileName(good);
  struct Case {
    std::string name;
    std::string error;
  };
  // A missing file and a broken format chunk both count as read errors; only a file that is no
  // RIFF WAVE at all is called invalid.
  for (const Case& c : {Case{"missing.wav", "Error reading wave file"}, Case{"cut.wav", "Error reading wave file"},
                        Case{"text.wav", "Invalid wave file..."}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { wave->SetFileName(folder / c.name); }), c.error);
    // A refused file must not disturb the attached one, so the new file has to be examined before
    // the old name and data are given up.
    EXPECT_EQ(wave->GetFileName(), good);
    EXPECT_EQ(wave->GetDataSize(), 100);
  }

  // A file still to be written.
  wave->SetFileMustExist(false);
  wave->SetFileName(folder / "later.wav");
  // The name is kept although nothing exists under it, and the wave behaves as empty: size 0,
  // position -1, reads returning -1.
  EXPECT_EQ(wave->GetFileName(), folder / "later.wav");
  EXPECT_EQ(wave->GetDataSize(), 0);
  EXPECT_TRUE(wave->IsEmpty());
  EXPECT_EQ(wave->GetPosition(), -1);
  EXPECT_EQ(wave->ReadDataBytes(nullptr, 4), -1);
  // Dropping the must-exist rule excuses only absence; a file that is there still has to be a wave
  // file.
  EXPECT_EQ(ErrorOf([&] { wave->SetFileName(folder / "text.wav"); }), "Invalid wave file...");
}

// ---- Reading and seeking ------------------------------------------------------------

TEST_F(Wave, ReadsToTheEndThenGivesOneLastBlockOfZeros) {
  const std::string name = folder / "r.wav";
  WriteBytes(name, Stereo16Wave(3000));
  wave->SetFileName(name);
  // Attaching only describes the file; reading needs OpenFile first. The null buffer shows that
  // the refusal comes before the buffer is touched.
  EXPECT_EQ(wave->ReadDataBytes(nullptr, 4), -1) << "not opened";
  wave->OpenFile();
  EXPECT_EQ(wave->GetBytesLeft(), 12000);
  // 1001 is no multiple of the 4-byte frame: eleven full reads give 11011 bytes and the twelfth
  // the remaining 989, so reads may start and end inside a frame.
  EXPECT_EQ(ReadAll(*wave, 1001), Frames16(0, 3000)) << "odd sizes read whole bytes";

  wave->SetPosition(2999);
  char buffer[8];
  // Eight bytes are asked for but only the last frame is left, so the read comes back short
  // instead of failing.
  ASSERT_EQ(wave->ReadDataBytes(buffer, 8), 4);
  EXPECT_EQ(FrameAt(buffer), 2999);
  EXPECT_EQ(wave->GetPosition(), 3000);
  // The read that finds nothing more: a last block of zeros, never past the buffer.
  std::memset(buffer, 0x7F, sizeof buffer);
  wave->SetPosition(3000);
  EXPECT_EQ(wave->GetBytesLeft(), 0);
  EXPECT_EQ(wave->ReadDataBytes(buffer, 8), -1);
  wave->CloseFile();
  wave->OpenFile();
  wave->SetPosition(2999);
  ASSERT_EQ(wave->ReadDataBytes(buffer, 4), 4);
  // The range is used up but the wave does not know the file is: one more read.
  EXPECT_EQ(wave->ReadDataBytes(buffer, 2), -1);
  wave->CloseFile();
}

TEST_F(Wave, ALastReadThatFindsNothingWritesNoMoreThanTheBuffer) {
  // The file loses its data between attaching and opening: the first read finds none.
  const std::string name = folder / "short.wav";
  const std::string image = Stereo16Wave(10);
  struct Case {
    int32_t count, returned;
  };
  // The block of zeros is at most one frame of 4 bytes and never longer than the request: 2 gives
  // 2, 4 gives 4, and 16 still gives 4.
  for (const Case& c : {Case{2, 2}, Case{4, 4}, Case{16, 4}}) {
    SCOPED_TRACE(c.count);
    WriteBytes(name, image);
    wave->SetFileName(name);
    // Only the 44 header bytes remain, and they still announce 40 bytes of data. The play ranges
    // therefore promise ten frames that the first read cannot find.
    WriteBytes(name, image.substr(0, 44));
    wave->OpenFile();
    char buffer[40];
    // The filler value makes both faults visible: zeros that were not written and zeros written
    // beyond the returned count.
    std::memset(buffer, 0x7F, sizeof buffer);
    EXPECT_EQ(wave->ReadDataBytes(buffer, c.count), c.returned);
    for (int i = 0; i < c.returned; ++i) EXPECT_EQ(buffer[i], 0);
    for (int i = c.returned; i < 40; ++i) EXPECT_EQ(buffer[i], 0x7F) << "written past the count at " << i;
    // The failed read moves the position to the end, so the zeros come once and the next read
    // returns -1 instead of trying again.
    EXPECT_EQ(wave->GetPosition(), 10) << "at the end of the play ranges";
    EXPECT_EQ(wave->ReadDataBytes(buffer, c.count), -1);
    wave->CloseFile();
  }
}

TEST_F(Wave, SeeksInEachTimeFormatAndClampsToThePlayRanges) {
  const std::string name = folder / "s.wav";
  WriteBytes(name, Stereo16Wave(44100));
  wave->SetFileName(name);
  wave->OpenFile();
  struct Case {
    TZelTimeFormats format;
    int32_t value, frame, position;
  };
  // Values are rounded to the nearest frame: 999 ms is 44055.9 frames and becomes 44056, and byte
  // 1763 is frame 440.75 and becomes 441, reported back as 1764. Negative values in any unit end
  // at 0.
  for (const Case& c : {Case{tfSample, 441, 441, 441}, Case{tfMillisecond, 10, 441, 10}, Case{tfMillisecond, 999, 44056, 999},
                        Case{tfByte, 1764, 441, 1764}, Case{tfByte, 1763, 441, 1764},  // bytes are whole frames
                        Case{tfSample, -10, 0, 0}, Case{tfMillisecond, -100, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.value));
    wave->SetTimeFormat(c.format);
    wave->SetPosition(c.value);
    // Checked before the read below, which moves the position on by a frame.
    EXPECT_EQ(wave->GetPosition(), c.position);
    char frame[4];
    ASSERT_EQ(wave->ReadDataBytes(frame, 4), 4);
    EXPECT_EQ(FrameAt(frame), c.frame);
  }
  wave->SetTimeFormat(tfSample);
  wave->SetPosition(50000);
  EXPECT_EQ(wave->GetPosition(), 44100) << "past the end: at the end";
  EXPECT_EQ(wave->GetBytesLeft(), 0);
  wave->CloseFile();
}

TEST_F(Wave, ReadsPastTheRangesOfASelectionList) {
  const std::string name = folder / "sel.wav";
  WriteBytes(name, Stereo16Wave(1000));
  wave->SetFileName(name);
  TOwned<TZelCutList> skip(NewObject<TZelCutList>());
  // Samples and bytes are given separately in a range and must agree; a frame here has 4 bytes.
  auto range = [](int32_t start, int32_t length) { return TZelCutRange{start, start * 4, length, length * 4, 0}; };
  skip->AddRange(range(0, 100));
  skip->AddRange(range(300, 50));
  // This range runs to 1100 although the file ends at 1000; the part beyond the end must not upset
  // the play ranges.
  skip->AddRange(range(900, 200));
  wave->SetSelectionList(skip.get());
  // The selection names what is left out. What remains is 100 .. 299 and 350 .. 899, which is 200
  // + 550 = 750 frames.
  ASSERT_EQ(wave->GetPlayRanges().GetCount(), 2);
  EXPECT_EQ(wave->GetTotalSamples(), 750);
  wave->OpenFile();
  // Reads of 333 bytes do not line up with the 800 bytes of the first range, so one of them has to
  // continue in the second range without a gap.
  EXPECT_EQ(ReadAll(*wave, 333), Frames16(100, 200) + Frames16(350, 550));
  // A logical position counts only what is played.
  wave->SetPosition(250);
  char frame[4];
  ASSERT_EQ(wave->ReadDataBytes(frame, 4), 4);
  EXPECT_EQ(FrameAt(frame), 400);
  wave->CloseFile();

  // A selection that covers everything leaves one empty range.
  skip->Clear();
  skip->AddRange(range(0, 1000));
  wave->SetSelectionList(skip.get());
  ASSERT_EQ(wave->GetPlayRanges().GetCount(), 1);
  // The play ranges are never left without an entry here: an empty range stands in, so opening and
  // seeking still work and a read just returns -1.
  EXPECT_EQ(wave->GetPlayRanges().GetItem(0).Length, 0);
  wave->OpenFile();
  wave->SetPosition(0);
  EXPECT_EQ(wave->ReadDataBytes(frame, 4), -1);
  wave->CloseFile();
  wave->SetSelectionList(nullptr);
  EXPECT_EQ(wave->GetTotalSamples(), 1000);
}

TEST_F(Wave, OneThreadSeeksWhileAnotherReads) {
  const std::string name = folder / "race.wav";
  // Exactly 65536 frames, so each 16-bit number occurs once and consecutive frames never wrap
  // within the file.
  WriteBytes(name, Stereo16Wave(65536));
  wave->SetFileName(name);
  wave->SetIOBufferSize(8192);
  wave->OpenFile();
  std::atomic<bool> done{false};
  // The reader only counts, and the counts are judged after it has ended. Two garbled frames in a
  // row also count as torn, because FrameAt gives -1 for both and -1 is not -1 + 1.
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    std::vector<char> buffer(4096);
    while (!done) {
      const int32_t n = wave->ReadDataBytes(buffer.data(), 4096);
      // A seek near the end can leave less than a frame or nothing to read; such a result is no
      // error, and the loop waits for the next seek.
      if (n < 4) continue;
      ++reads;
      // Every read is a run of consecutive frames, wherever the seeks put it.
      for (int32_t i = 4; i + 4 <= n; i += 4)
        if (FrameAt(&buffer[size_t(i)]) != FrameAt(&buffer[size_t(i - 4)]) + 1) ++torn;
    }
  });
  // Seeks go on until the reader has read a while, so it never runs out of data.
  for (int i = 0; i < 3000 || (reads < 100 && i < 5000000); ++i) wave->SetPosition((i * 7919) % 65000);
  done = true;
  // The reader must have ended before the file is closed, since it uses the same wave until it
  // sees the flag.
  reader.join();
  wave->CloseFile();
  // Guards against an empty success: without enough reads during the seeks, no torn ones would
  // prove nothing.
  EXPECT_GE(reads, 100);
  EXPECT_EQ(torn, 0);
}

// ---- Writing, creating, converting --------------------------------------------------

TEST_F(Wave, CreatesAndWritesAFileThatReadsBack) {
  const std::string name = folder / "new.wav";
  WriteBytes(name, "an old file of that name");
  const WAVEFORMATEX f = Pcm(16, 2, 44100);
  // Replaces the old file, writes the format and attaches the result, but leaves it closed. The
  // write below works without a call to OpenFile.
  wave->CreateFile(name, &f);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(wave->IsOpened());
  const std::string data = Frames16(0, 500);
  EXPECT_EQ(wave->WriteDataBytes(data.data(), int32_t(data.size())), 2000);
  EXPECT_EQ(wave->GetDataSize(), 500);
  wave->CloseFile();
  // Compared after closing and as a whole file, so the chunk sizes in the header are checked along
  // with the 2000 bytes of samples.
  EXPECT_EQ(ReadBytes(name), Riff(PcmFmt(16, 2, 44100) + Chunk("data", data)));

  // Nothing attached: writes and reads report -1.
  wave->Clear();
  EXPECT_EQ(wave->WriteDataBytes(data.data(), 4), -1);
  // Names too long for the expansion fail cleanly.
  const std::string longName = folder / (std::string(300, 'n') + ".wav");
  EXPECT_EQ(ErrorOf([&] { wave->CreateFile(longName, &f); }), "Unable to create wave file");
  EXPECT_EQ(ErrorOf([&] { wave->CreateFile(folder / "no\\such\\folder.wav", &f); }), "Unable to create wave file");
  // The wave was cleared before, and a failed creation must not leave the wanted name behind.
  EXPECT_EQ(wave->GetFileName(), "");
}

TEST_F(Wave, AssignCopiesTheFileAndSettingsWithOneNotification) {
  const std::string name = folder / "src.wav";
  WriteBytes(name, Stereo16Wave(200));
  TOwned<TZelWave> source(NewObject<TZelWave>());
  source->SetFileName(name);
  source->SetTimeFormat(tfMillisecond);
  source->SetIOBufferSize(100);
  // A buffer size of 100 is raised to 8192, and the copy below takes over this corrected value.
  EXPECT_EQ(source->GetIOBufferSize(), 8192);
  wave->Assign(source.get());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(wave->GetFileName(), name);
  EXPECT_EQ(wave->GetTimeFormat(), tfMillisecond);
  EXPECT_EQ(wave->GetIOBufferSize(), 8192);
  // The copied time format applies: 200 frames at 44100 Hz last 4.54 ms, rounded to 5.
  EXPECT_EQ(wave->GetDataSize(), 5);

  wave->Assign(nullptr);
  EXPECT_EQ(wave->GetFileName(), "");
  EXPECT_EQ(changes, 2);
  TOwned<TZelCutList> foreign(NewObject<TZelCutList>());
  // Null is accepted and clears the wave, but an object of a foreign class is an error.
  EXPECT_THROW(wave->Assign(foreign.get()), EConvertError);
}

TEST_F(Wave, ConvertsToAnotherPCMFormatBlockByBlock) {
  const int32_t bytes = 27562;  // 2.5 s of 8-bit mono at 11025 Hz
  std::string samples;
  // A sine of amplitude 100 around 128, the silence of 8-bit samples, stays within 28 .. 228 and
  // so never clips.
  for (int32_t i = 0; i < bytes; ++i) samples += char(128 + int(100 * std::sin(i * 0.05)));
  const std::string name = folder / "in.wav", target = folder / "out.wav";
  WriteBytes(name, Riff(PcmFmt(8, 1, 11025) + Chunk("data", samples) + Info({{"INAM", "Tone"}}) +
                        Chunk("DISP", Le32(1) + std::string("Shown\0", 6))));
  wave->SetFileName(name);
  std::vector<std::pair<int32_t, int32_t>> progress;
  wave->OnProgress = [&](TObject*, int32_t Cur, int32_t Num, bool&) { progress.emplace_back(Cur, Num); };
  const WAVEFORMATEX to = Pcm(16, 2, 44100);
  WriteBytes(target, "the old target");
  wave->ConvertFile(target, &to);
  // Progress counts source bytes, reported after each block of one second, 11025 bytes here. The
  // last block holds only 5512 bytes, and its report equals the total.
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{11025, bytes}, {22050, bytes}, {bytes, bytes}}));
  // What the conversion routine gives for the same data, one second at a time.
  const WAVEFORMATEX from = Pcm(8, 1, 11025);
  std::string expected;
  // The expected data is built with the same block bounds, because every call converts its block
  // by itself and a single call over everything need not give the same samples at the seams.
  for (int32_t at = 0; at < bytes; at += 11025) {
    const int32_t n = std::min(11025, bytes - at);
    std::string block(size_t(PCMConvertSize(n, &from, &to)), '\0');
    ASSERT_EQ(PCMConvertFormat(n, samples.data() + at, &from, block.data(), &to), int32_t(block.size()));
    expected += block;
  }
  TOwned<TZelWave> result(NewObject<TZelWave>());
  result->SetFileName(target);
  result->SetTimeFormat(tfByte);
  EXPECT_EQ(result->GetDataSize(), int32_t(expected.size()));
  // The tolerance of 16 bytes is what one source byte turns into, which leaves room for rounding
  // in the frame count.
  EXPECT_NEAR(double(expected.size()), bytes * 16.0, 16) << "four times the frames, four bytes each";
  EXPECT_EQ(result->GetBitLength(), 16);
  EXPECT_EQ(result->GetMode(), mStereo);
  result->OpenFile();
  const std::string converted = ReadAll(*result, 65536);
  result->CloseFile();
  ASSERT_EQ(converted.size(), expected.size());
  EXPECT_TRUE(converted == expected) << "the converted samples differ";
  const std::string written = ReadBytes(target);
  EXPECT_NE(written.find("INAM"), std::string::npos) << "INFO carried over";
  EXPECT_NE(written.find("Shown"), std::string::npos) << "DISP carried over";
  // The two are the source and the target. The conversion works in a temporary file and moves it
  // over the target at the end, so a leftover would show up as a third.
  EXPECT_EQ(folder.Files().size(), 2u) << "no temporary file left";

  // Cancelled after the first block: the old target stays, the temporary file goes.
  const std::string old = ReadBytes(target);
  // Cancel is set in the very first report, when part of the output already exists and has to be
  // cleaned up.
  wave->OnProgress = [](TObject*, int32_t, int32_t, bool& Cancel) { Cancel = true; };
  EXPECT_EQ(ErrorOf([&] { wave->ConvertFile(target, &to); }), "Conversion aborted");
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_EQ(folder.Files().size(), 2u);

  // The final move fails (the target is held open by a reader that refuses deleting):
  // the old target stays.
  wave->OnProgress = nullptr;
  // The share mode allows reading but not deleting, so Windows refuses to replace the file while
  // this handle is open. The conversion itself still runs to its end.
  HANDLE held = ::CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ErrorOf([&] { wave->ConvertFile(target, &to); }), "Unable to convert wave file");
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_EQ(folder.Files().size(), 2u);
  // The source is opened for each conversion and has to be closed again on the failing paths as
  // well.
  EXPECT_FALSE(wave->IsOpened());

  // Refusals.
  const WAVEFORMATEX adpcm = [] {
    WAVEFORMATEX f{};
    f.wFormatTag = 2;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.nAvgBytesPerSec = 4096;
    f.nBlockAlign = 256;
    f.wBitsPerSample = 4;
    return f;
  }();
  // The source is plain PCM here, so it is the target format that causes this refusal.
  EXPECT_EQ(ErrorOf([&] { wave->ConvertFile(target, &adpcm); }), "This wave file is not valid for conversion");
  // An empty target name, a null format and a wave with no file attached all end in the same
  // message.
  EXPECT_EQ(ErrorOf([&] { wave->ConvertFile("", &to); }), "Invalid param passed!");
  EXPECT_EQ(ErrorOf([&] { wave->ConvertFile(target, nullptr); }), "Invalid param passed!");
  TOwned<TZelWave> empty(NewObject<TZelWave>());
  EXPECT_EQ(ErrorOf([&] { empty->ConvertFile(target, &to); }), "Invalid param passed!");
}

}  // namespace
