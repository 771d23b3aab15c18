// CD audio: the MSF conversions and track names; the reader and the CD file against an
// in-process fake of the library (lock counts, buffering, copy modes, abort, device
// indexes, bad tables); and the real library's virtual disc, made from sox tones and
// mapped to a drive letter, played through audio file -> CD file -> reader -> library ->
// trigger -> wave file in every copy mode, with seeks, loops, tags and a mutation run.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "engine/ZelAudio.h"
#include "engine/ZelCDA.h"
#include "engine/ZelCDATyp.h"
#include "engine/ZelCDRead.h"
#include "engine/ZelEngine.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWave.h"
#include "../support/ChainDriver.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

// Two fixtures carry most of the tests. CDFake binds a table of function pointers that lead to one
// TFakeLibrary, so a test can steer the answers and read back the calls; CDVirtual writes a disc
// image into a temporary folder and lets the real library read it. In both, the components belong
// to a form that has to go before the library or the disc behind them. A component is opened, then
// started, then pulled, and closed at the end. Sound is compared with data computed or stored
// independently, byte for byte wherever no fade or volume applies.
std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Gives back the text of the raised Exception, or a marker that equals no expected message, so a
// missing error shows up as a failed comparison. An exception of another type passes through to
// the test framework.
template <class F>
std::string MessageOf(F&& Action) {
  try {
    Action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// ---- Conversions --------------------------------------------------------------------

TEST(CDConversions, MSFFramesAndMilliseconds) {
  // 1 minute 2 seconds are 62 * 75 = 4650 frames, and 3 more make 4653. The two-second offset of
  // disc addresses is not taken off here.
  EXPECT_EQ(FramesFromMSF(MakeMSF(1, 2, 3)), 4653);
  int32_t m, s, f;
  EXPECT_EQ(MSFFromFrames(4653, m, s, f), MakeMSF(1, 2, 3));
  // Packs the three results into one number, so a single comparison covers minute 1, second 2 and
  // frame 3.
  EXPECT_EQ(m * 10000 + s * 100 + f, 10203);
  // A frame lasts 13.33 ms and the result is rounded to the nearest millisecond: 1 frame gives 13,
  // 74 frames (986.67) give 987.
  struct Case {
    uint32_t msf;
    int32_t ms;
  } toMs[] = {{MakeMSF(1, 2, 30), 62400}, {MakeMSF(0, 0, 1), 13}, {MakeMSF(0, 0, 74), 987}, {MakeMSF(0, 2, 0), 2000}};
  for (const Case& c : toMs) EXPECT_EQ(MsFromMSF(c.msf), c.ms) << c.ms;
  EXPECT_EQ(MSFFromMs(62400), MakeMSF(1, 2, 30));
  // 999 ms are 74.925 frames, which round to 75. The frame field then holds 75 and is not carried
  // into the seconds.
  EXPECT_EQ(MSFFrame(MSFFromMs(999)), 75);
  EXPECT_EQ(FramesFromMSF(MakeMSF(0, 2, 0)) - 150, 0) << "a track at 00:02:00 begins at frame 0";
}

TEST(CDConversions, TrackFromCdaName) {
  // The number in the name counts from 1, the result from 0, and 00 gives the first track as 01
  // does. A sign, a $ or missing digits give -1. 4294967297 is 2^32 + 1 and would pass for track 1
  // if it wrapped in 32 bits. Track999 gives 998, because the disc is not consulted here.
  struct Case {
    std::string name;
    int32_t track;
  } cases[] = {{"D:\\Track01.cda", 0}, {"Track10.cda", 9},  {"Track1.cda", 0},    {"Track00.cda", 0},
               {"Audio.cda", -1},      {"Track$10.cda", -1}, {"Track-1.cda", -1}, {"Track999.cda", 998},
               {"", -1},               {"Track.cda", -1},    {"Track" + std::string(300, '7') + ".cda", -1},
               {"Track4294967297.cda", -1}};
  for (const Case& c : cases) EXPECT_EQ(TrackFromCdaName(c.name), c.track) << c.name;
  EXPECT_EQ(TrackFromCdaName("TRACK02.WAV", true), -1);
  EXPECT_EQ(TrackFromCdaName("TRACK02.CDA", true), 1);
}

// ---- The fake library ---------------------------------------------------------------

// One in-process library: devices by letter, a disc of Frames frames whose samples
// count up, a table, CD-Text, and a log of the calls that matter.
struct TFakeLibrary {
  struct TDevice {
    char letter;
    std::string name;
    // Makes the name query for this device fail, which is how a test gets a drive that cannot be
    // listed.
    bool nameFails = false;
  };
  std::vector<TDevice> devices{{'Q', "Fake Q"}};
  // Reported through the code argument of Init, which still returns a handle. It is read at each
  // Init, so a test can change it between two readers.
  int32_t initCode = 0;
  int32_t selected = CDDA_NO_DEVICE;
  TCDDATOC toc{};
  bool ready = true;
  bool hasText = false;
  TCDDATextBlock text{};
  int32_t frames = 75 * 60;
  bool open = false;
  std::vector<std::string> calls;
  std::vector<int32_t> readSizes;  // frames a read asked for
  // Runs before each read when set. A result other than 0 becomes the read's error and no data is
  // written, so a test can fail or abort a chosen read.
  std::function<int32_t()> beforeRead;
  // The running copy: frames per block, the next frame to read and the frame after the last. The
  // init entry point sets them, the read entry point moves on.
  int32_t copyBlocks = 0, copyNext = 0, copyEnd = 0;
  int32_t locks = 0, unlocks = 0;

  // A frame has 2352 bytes, or 1176 samples. The values depend on the absolute position on the
  // disc, so data from a wrong frame differs: frame 750 starts at sample 882000 and thus with the
  // value 2000. The product is formed in 64 bits to keep it from overflowing.
  void Fill(void* Data, int32_t Frame, int32_t Count) {
    auto* s = static_cast<int16_t*>(Data);
    for (int64_t i = 0; i < int64_t(Count) * 1176; ++i) s[i] = int16_t((int64_t(Frame) * 1176 + i) % 20000);
  }
  int32_t Read(void* Data, int32_t Frame, int32_t Count) {
    // Logged before the checks, so a read that fails counts as well.
    readSizes.push_back(Count);
    if (beforeRead)
      if (int32_t r = beforeRead()) return r;
    if (!open) return cddaErrNotOpen;
    if (Frame < 0 || Frame + Count > frames) return cddaErrRead;
    Fill(Data, Frame, Count);
    return 0;
  }
  // Takes pairs of start and length in frames. The table holds disc addresses, which begin two
  // seconds in, hence the 150 added to each start but not to the lengths. There may be no more
  // pairs than toc.Tracks has room for.
  void SetTracks(std::vector<std::pair<int32_t, int32_t>> Tracks) {
    toc = TCDDATOC{};
    toc.Count = int32_t(Tracks.size());
    for (size_t i = 0; i < Tracks.size(); ++i) {
      toc.Tracks[i].Start = MSFFromFrames(Tracks[i].first + 150);
      toc.Tracks[i].Length = MSFFromFrames(Tracks[i].second);
    }
  }
};
// Lambdas that become plain function pointers cannot capture the fixture, so they reach it through
// this pointer. It has to be set for as long as an entry point may be called.
TFakeLibrary* gFake = nullptr;
// Its address serves as a library handle that is not null; the value is not used.
int gHandle;

TCDDAEntryPoints FakeEntryPoints() {
  TCDDAEntryPoints e{};
  e.Version = []() CDDA_API -> int32_t { return 20; };
  e.Init = [](int32_t* Code, int32_t*) CDDA_API -> TCDDAHandle {
    *Code = gFake->initCode;
    return reinterpret_cast<TCDDAHandle>(&gHandle);
  };
  e.Done = [](TCDDAHandle* H) CDDA_API { *H = nullptr; };
  e.GetNumDevices = [](TCDDAHandle) CDDA_API -> int32_t { return int32_t(gFake->devices.size()); };
  // Logs and stores the index before judging it. CDDA_NO_DEVICE is accepted too, since it stands
  // for having no device selected.
  e.SetDeviceID = [](TCDDAHandle, int32_t I) CDDA_API -> int32_t {
    gFake->calls.push_back("SetDeviceID " + std::to_string(I));
    gFake->selected = I;
    return I == CDDA_NO_DEVICE || (I >= 0 && I < int32_t(gFake->devices.size())) ? 0 : cddaErrNoDevice;
  };
  e.SetDeviceType = [](TCDDAHandle, int32_t, int32_t) CDDA_API -> int32_t { return 0; };
  e.GetDeviceName = [](TCDDAHandle, int32_t I, char* B, int32_t S) CDDA_API -> int32_t {
    if (gFake->devices[size_t(I)].nameFails) return cddaErrDevice;
    std::snprintf(B, size_t(S), "%s", gFake->devices[size_t(I)].name.c_str());
    return 0;
  };
  e.GetDriveLetter = [](TCDDAHandle, int32_t I, char* L) CDDA_API -> int32_t {
    *L = gFake->devices[size_t(I)].letter;
    return 0;
  };
  e.OpenDevice = [](TCDDAHandle, int32_t) CDDA_API -> int32_t {
    gFake->calls.push_back("OpenDevice");
    gFake->open = true;
    return 0;
  };
  e.CloseDevice = [](TCDDAHandle) CDDA_API -> int32_t {
    const bool was = gFake->open;
    gFake->open = false;
    return was ? 0 : cddaErrNotOpen;
  };
  e.GetDeviceReady = [](TCDDAHandle) CDDA_API -> int32_t { return gFake->ready ? 0 : cddaErrNotReady; };
  e.ReadTOC = [](TCDDAHandle, TCDDATOC* T) CDDA_API -> int32_t {
    *T = gFake->toc;
    return 0;
  };
  // The block handed out points into the fake itself, so FreeCDText below just clears the pointers
  // and frees nothing.
  e.ReadCDText = [](TCDDAHandle, TCDDATextInfo* I) CDDA_API -> int32_t {
    if (!gFake->hasText) return cddaErrNoCDText;
    I->Blocks[0] = &gFake->text;
    return 0;
  };
  e.FreeCDText = [](TCDDAHandle, TCDDATextInfo* I) CDDA_API { *I = TCDDATextInfo{}; };
  // Plays a drive whose speed cannot be set; the tests that read sound run with this refusal in
  // place.
  e.SetSpeed = [](TCDDAHandle, int32_t) CDDA_API -> int32_t { return cddaErrNotSupported; };
  // Counts the calls that reach the library. The count per drive letter is kept by CDDrives, and
  // the tests compare the two.
  e.LockMedia = [](TCDDAHandle, int32_t L) CDDA_API -> int32_t {
    (L ? gFake->locks : gFake->unlocks)++;
    return 0;
  };
  e.StopAudio = [](TCDDAHandle) CDDA_API -> int32_t { return 0; };
  e.AbortReading = [](TCDDAHandle) CDDA_API { gFake->calls.push_back("AbortReading"); };
  e.ReadAudio = [](TCDDAHandle, void* D, int32_t F, int32_t C) CDDA_API -> int32_t { return gFake->Read(D, F, C); };
  auto init = [](TCDDAHandle, int32_t B, int32_t F, int32_t C) CDDA_API -> int32_t {
    gFake->copyBlocks = B;
    gFake->copyNext = F;
    gFake->copyEnd = F + C;
    return 0;
  };
  auto read = [](TCDDAHandle, void* D) CDDA_API -> int32_t {
    // The last block of a copy is shorter when the range is no multiple of the block size.
    const int32_t n = std::min(gFake->copyBlocks, gFake->copyEnd - gFake->copyNext);
    const int32_t r = gFake->Read(D, gFake->copyNext, n);
    // A failed read leaves the position where it was, so the next call asks for the same block
    // again.
    if (r == 0) gFake->copyNext += n;
    return r;
  };
  auto done = [](TCDDAHandle) CDDA_API -> int32_t { return 0; };
  // Burst and sync copying share one implementation here, so the tests tell the modes apart by the
  // block sizes they ask for, not by the data.
  e.InitBurstCopy = e.InitSyncCopy = init;
  e.ReadAudioBurst = e.ReadAudioSync = read;
  e.DoneBurstCopy = e.DoneSyncCopy = done;
  e.GetErrorText = [](int32_t Code, char* B, int32_t S) CDDA_API -> int32_t {
    std::snprintf(B, size_t(S), "fake error %d", int(Code));
    return 0;
  };
  return e;
}

// Gives each test a fresh fake with a single drive Q and three tracks, and a form that owns the
// components the helpers create. The drive list and the entry points are global, so SetUp and
// TearDown have to bring them back to a known state.
class CDFake : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitApplication();
    InitEngine();
  }
  void SetUp() override {
    // Set before the entry points are bound, because most of them go straight to gFake.
    gFake = &fake;
    BindCDDAEntryPoints(FakeEntryPoints());
    CDDrives().Clear();
    CDDrives().Add('Q');
    // Track 0 covers frames 0 to 749, track 1 frames 750 to 2249 and track 2 frames 2250 to 2549,
    // all within the 4500 frames the fake can read.
    fake.SetTracks({{0, 750}, {750, 1500}, {2250, 300}});
  }
  void TearDown() override {
    // The order matters: freed components may still release locks or close the device, so they go
    // while the library is bound, and gFake is cleared when nothing can call it any more. The
    // driver belongs to the form and is gone from here on.
    form.reset();
    UnloadCDDADll();
    gFake = nullptr;
  }
  TZelCDReader* NewReader() {
    auto* r = NewObject<TZelCDReader>(form.get());
    r->SetDeviceID(0);
    return r;
  }
  // Naming the file is what takes the drive's lock, and it raises for a name that is no track.
  // Tests that expect a refusal create the object themselves, to have a pointer to it afterwards.
  TZelCDAFile* NewFile(const std::string& Name) {
    auto* f = NewObject<TZelCDAFile>(form.get());
    f->SetFileName(Name);
    return f;
  }
  // The input and the buffer size have to be known before the chain is opened, and it is opened
  // before it is started.
  void Start(TZelDSPComponent* Source, int32_t BufferSize) {
    driver->SetInput(Source);
    driver->SetBufferSize(BufferSize);
    driver->Opened();
    driver->Started();
  }

  TFakeLibrary fake;
  // Declared before the driver, whose initialiser needs it as owner.
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  TChainDriver* driver = NewObject<TChainDriver>(form.get());
};

// A block is 10 frames, 23520 bytes. The test asks first for less than a block, then for the rest
// of the buffer and more, and follows the read sizes and the bytes across the border.
TEST_F(CDFake, PartialBlocksAreKeptAndWholeBlocksGoStraightToTheCaller) {
  TZelCDReader* reader = NewReader();
  ASSERT_TRUE(reader->ReadTOC());
  reader->SetTrack(1);
  EXPECT_EQ(reader->GetStartFrame(), 750);
  reader->Opened();
  reader->Started();
  std::vector<uint8_t> data(4096);
  EXPECT_EQ(reader->ReadData(data.data(), 4096), 4096);
  EXPECT_EQ(fake.readSizes, std::vector<int32_t>{10});
  // One block was read and 4096 bytes of it delivered, so 23520 - 4096 = 19424 remain.
  EXPECT_EQ(reader->GetBufferFill() - reader->GetBufferPos(), 19424);
  // Together with the first request 5 * 4096 = 20480 bytes are taken, still less than the one
  // block in the buffer.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reader->ReadData(data.data(), 4096), 4096);
  EXPECT_EQ(fake.readSizes.size(), 1u) << "served from the buffer";
  // 3040 bytes are left: they come first, then whole blocks go to the caller directly.
  std::vector<uint8_t> big(3040 + 2 * 23520);
  EXPECT_EQ(reader->ReadData(big.data(), int32_t(big.size())), int32_t(big.size()));
  EXPECT_EQ(fake.readSizes, (std::vector<int32_t>{10, 10, 10}));
  std::vector<int16_t> expected(30 * 1176);
  fake.Fill(expected.data(), 750, 30);
  // The large request starts behind the 20480 bytes already delivered and its 50080 bytes end
  // exactly with the thirtieth frame, so a gap or a repeated piece at the change from buffer to
  // direct reading would show.
  EXPECT_EQ(std::memcmp(big.data(), reinterpret_cast<uint8_t*>(expected.data()) + 5 * 4096, big.size()), 0);
  reader->Closed();
}

TEST_F(CDFake, BlockCountPerCopyModeAndAtLeastOne) {
  // In sync mode a count of 20 gives reads of 10 frames while 13 stays 13; the other two modes
  // take 20 as it is. Zero and negative counts become 1, since a read of no frames would never
  // fill a request.
  struct Case {
    TZelCDCopyMode mode;
    int32_t blockCount, perRead;
  } cases[] = {{cmSync, 20, 10}, {cmNormal, 20, 20}, {cmBurst, 20, 20}, {cmSync, 13, 13}, {cmNormal, 0, 1},
               {cmNormal, -5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.blockCount));
    fake.readSizes.clear();
    TZelCDReader* reader = NewReader();
    ASSERT_TRUE(reader->ReadTOC());
    reader->SetTrack(2);
    reader->SetCopyMode(c.mode);
    reader->SetBlockCount(c.blockCount);
    reader->Opened();
    reader->Started();
    EXPECT_EQ(reader->GetEffectiveBlockCount(), c.perRead);
    // Room for exactly two reads, so the log has to show the effective count twice and nothing
    // else.
    std::vector<uint8_t> data(size_t(c.perRead) * 2352 * 2);
    EXPECT_EQ(reader->ReadData(data.data(), int32_t(data.size())), int32_t(data.size()));
    EXPECT_EQ(fake.readSizes, (std::vector<int32_t>{c.perRead, c.perRead}));
    reader->Closed();
    // The form would keep the reader until the end of the test; it is freed here so that each case
    // has one reader.
    reader->Free();
  }
}

TEST_F(CDFake, CopyVolumeAndTheDisabledReader) {
  TZelCDReader* reader = NewReader();
  // The volume is capped at 0x8000, which the comparison below shows to be a gain of two.
  reader->SetCopyVolume(0x9000);
  EXPECT_EQ(reader->GetCopyVolume(), 0x8000);
  ASSERT_TRUE(reader->ReadTOC());
  reader->SetTrack(0);
  Start(reader, 2352);
  const std::vector<uint8_t> doubled = driver->Pull().Bytes;
  std::vector<int16_t> plain(1176);
  fake.Fill(plain.data(), 0, 1);
  for (size_t i = 0; i < plain.size(); ++i) {
    int16_t s;
    std::memcpy(&s, &doubled[2 * i], 2);
    // Frame 0 holds the values 0 to 1175, so the doubled samples reach 2350 at most and stay clear
    // of the clamp.
    ASSERT_EQ(s, std::clamp(plain[i] * 2, -32768, 32767)) << i;
  }
  // A disabled reader still delivers the full amount, as zeros, and reports more to come, so the
  // chain keeps running.
  reader->SetEnabled(false);
  auto p = driver->Pull();
  EXPECT_EQ(p.Bytes, std::vector<uint8_t>(2352, 0));
  EXPECT_TRUE(p.More);
  driver->Closed();
}

TEST_F(CDFake, LocksReachTheLibraryOnceAndGoWithTheirFiles) {
  TZelCDAFile* a = NewFile("Q:\\Track01.cda");
  TZelCDAFile* b = NewFile("Q:\\Track02.cda");
  // Two files lock the same drive, but just the step from 0 to 1 reaches the library. In the same
  // way the unlock is sent when the last of them lets go.
  EXPECT_EQ(fake.locks, 1);
  EXPECT_EQ(CDDrives().LockCount('Q'), 2);
  a->SetFileName("");
  EXPECT_EQ(fake.unlocks, 0);
  b->SetFileName("");
  EXPECT_EQ(fake.unlocks, 1);
  // A destroyed file and a file's information let go of their locks.
  TZelCDAFile* c = NewFile("Q:\\Track03.cda");
  // The count had returned to 0, so the third file locks the library anew.
  EXPECT_EQ(fake.locks, 2);
  c->Free();
  EXPECT_EQ(CDDrives().LockCount('Q'), 0);
  EXPECT_EQ(fake.unlocks, 2);
  TFolder folder;
  WriteBytes(folder / "Track01.cda", "");
  // The info reads a name whose first letter is the drive: a file in a folder is not.
  TZelAudioFileInfo info;
  // The info is refused with an exception, and the count below shows that no lock is left behind
  // on that path.
  EXPECT_THROW(TZelCDAFile::GetFileInfo(folder / "Track01.cda", info), EZelAudioError);
  EXPECT_EQ(CDDrives().LockCount('Q'), 0);
  // A letter that is not in the drive list gives -1, and so does one unlock too many, which leaves
  // the count at 0 instead of below it.
  EXPECT_EQ(CDDrives().Lock('x'), -1);
  EXPECT_EQ(CDDrives().Unlock('Q'), -1) << "already 0";
  EXPECT_EQ(CDDrives().LockCount('Q'), 0);
}

TEST_F(CDFake, NamesThatAreNoTrackOfTheDisc) {
  // A name without the .cda ending gets its own message. The rest fail on the number, on a track
  // the disc lacks (Track4 is index 3 of three tracks) or on the drive: the letter must match the
  // list exactly, so a small q is refused too.
  struct Case {
    std::string name, error;
  } cases[] = {
      {"song.wav", "This is not a valid CDA file"},   {"Q:\\Audio.cda", "Unable to load CDA file"},
      {"Q:\\Track150.cda", "Unable to load CDA file"}, {"Q:\\Track4.cda", "Unable to load CDA file"},
      {"q:\\Track01.cda", "Unable to load CDA file"},  {"Q:\\Track-1.cda", "Unable to load CDA file"},
      {"D:\\Track01.cda", "Unable to load CDA file"},  {"Q:\\Track$10.cda", "Unable to load CDA file"},
  };
  for (const Case& c : cases) {
    auto* file = NewObject<TZelCDAFile>(form.get());
    EXPECT_EQ(MessageOf([&] { file->SetFileName(c.name); }), c.error) << c.name;
    // A refused name leaves the object as if none had been set, and after all the cases no lock
    // may remain.
    EXPECT_TRUE(file->GetEmpty()) << c.name;
    EXPECT_EQ(file->GetTrack(), -1) << c.name;
    file->Free();
  }
  EXPECT_EQ(CDDrives().LockCount('Q'), 0);
  // A table that claims more than 100 tracks is no table.
  fake.toc.Count = 150;
  auto* file = NewObject<TZelCDAFile>(form.get());
  EXPECT_EQ(MessageOf([&] { file->SetFileName("Q:\\Track120.cda"); }), "Unable to load CDA file");
  fake.ready = false;
  EXPECT_EQ(MessageOf([&] { file->SetFileName("Q:\\Track01.cda"); }), "Unable to load CDA file");
}

TEST_F(CDFake, DeviceIndexesAndRefusals) {
  // The drive whose name cannot be read is left out of the reader's list. The list therefore has
  // one entry, index 0, which is the library's device 1.
  fake.devices = {{'P', "Broken", true}, {'Q', "Fake Q"}};
  auto* reader = NewObject<TZelCDReader>(form.get());
  ASSERT_EQ(reader->GetDevices().size(), 1u);
  EXPECT_EQ(reader->GetDeviceName(), "Invalid DeviceID");
  // 1 would be valid as the library's index but lies past the end of the reader's shorter list.
  EXPECT_EQ(MessageOf([&] { reader->SetDeviceID(1); }), "Invalid DeviceID");
  reader->SetDeviceID(0);
  EXPECT_EQ(fake.calls.back(), "SetDeviceID 1") << "the library's own index";
  EXPECT_EQ(reader->GetDriveLetter(), "Q");
  ASSERT_TRUE(reader->ReadTOC());
  reader->SetTrack(0);
  reader->Opened();
  // While the device is open even a deselection is refused, before the value is looked at.
  EXPECT_EQ(MessageOf([&] { reader->SetDeviceID(InvalidId); }), "Change to property while device was open");
  EXPECT_EQ(MessageOf([&] { reader->SetCopyMode(cmBurst); }), "Change to property while device was open");
  WAVEFORMATEX other{};
  EXPECT_EQ(MessageOf([&] { reader->SetWaveFormat(&other); }), "It's not allowed to change the WaveFormat");
  // The disc's tracks are 0 to 2.
  EXPECT_THROW(reader->SetTrack(3), EZelCDDAError);
  reader->Closed();
  // A failed initialisation: the reader exists, its device operations report the code.
  fake.initCode = 11;
  auto* failed = NewObject<TZelCDReader>(form.get());
  EXPECT_EQ(MessageOf([&] { failed->SetDeviceID(0); }), "fake error 11");
  EXPECT_EQ(MessageOf([&] { failed->GetDeviceReady(); }), "fake error 11");
}

TEST_F(CDFake, AnAbortedReadDeliversOnlyWhatWasRead) {
  TZelCDReader* reader = NewReader();
  ASSERT_TRUE(reader->ReadTOC());
  reader->SetTrack(0);
  reader->Opened();
  reader->Started();
  // The filling shows where delivery stopped: a byte that is still 0xEE was not written.
  std::vector<uint8_t> data(10 * 23520, 0xEE);
  int reads = 0;
  // The second block's read is aborted from "another thread" and fails.
  fake.beforeRead = [&]() -> int32_t {
    if (++reads != 2) return 0;
    reader->AbortRead();
    return cddaErrAborted;
  };
  // Ten blocks are asked for and the second fails after the abort. The call returns the first
  // block, 10 * 2352 = 23520 bytes, and raises nothing.
  EXPECT_EQ(reader->ReadData(data.data(), int32_t(data.size())), 23520);
  EXPECT_EQ(reader->GetCurrentFrame(), 10) << "the failed block is read again";
  EXPECT_EQ(data[23520], 0xEE);
  // The abort holds for the read it hit. The next failure comes without one and is raised as
  // usual.
  fake.beforeRead = [] { return int32_t(cddaErrRead); };
  EXPECT_EQ(MessageOf([&] { reader->ReadData(data.data(), 100); }), "fake error 5") << "not aborted: raised";
  reader->Closed();
}

TEST_F(CDFake, TagsComeFromTheFirstCDTextBlockWithinTheirFields) {
  fake.hasText = true;
  // Entry 0 describes the disc and entry n the track with number n, so entry 2 belongs to
  // Track02.cda.
  std::strcpy(fake.text.Entries[0].Fields[cddaTitle], "The Album");
  std::memset(fake.text.Entries[2].Fields[cddaTitle], 'T', CDDA_TEXT_FIELD);  // full: no terminator
  // Fills the neighbouring field, so a title read past its full, unterminated field would come
  // back with an X at its end.
  std::memset(fake.text.Entries[2].Fields[cddaTitle + 1], 'X', CDDA_TEXT_FIELD);
  std::strcpy(fake.text.Entries[2].Fields[cddaPerformer], "Somebody");
  struct Case {
    const char* name;
    // The third track has no text: its title is made from the number, and its artist stays empty.
    std::string title, artist;
  } cases[] = {{"Q:\\Track02.cda", std::string(CDDA_TEXT_FIELD, 'T'), "Somebody"}, {"Q:\\Track03.cda", "Track 03", ""}};
  for (const Case& c : cases) {
    TZelCDAFile* file = NewFile(c.name);
    TZelAudioTag tag;
    ASSERT_TRUE(file->ReadTag(tag)) << c.name;
    EXPECT_EQ(tag.Title, c.title) << c.name;
    EXPECT_EQ(tag.Artist, c.artist) << c.name;
    EXPECT_EQ(tag.Album, "The Album") << c.name;
    EXPECT_EQ(tag.Genre, 12);
    file->Free();
  }
}

TEST_F(CDFake, AMissingLibraryIsReportedAtEveryAttempt) {
  // The fixture has bound the fake, so it is unloaded first; otherwise a library would be present
  // already.
  UnloadCDDADll();
  std::vector<std::string> boxes;
  // Collects the message boxes in place of showing them, since a real one would hold up the test
  // until someone closed it.
  TMessageBoxHandler old = SetMessageBoxHandler([&](const std::string& Text, const std::string&, UINT) {
    boxes.push_back(Text);
    return IDOK;
  });
  EXPECT_FALSE(LoadCDDADll("NoSuchCDDA.DLL"));
  EXPECT_FALSE(LoadCDDADll("NoSuchCDDA.DLL"));
  SetMessageBoxHandler(old);
  // Two attempts give two boxes, so the first failure is not remembered. The text names the usual
  // library whatever name was passed.
  EXPECT_EQ(boxes, (std::vector<std::string>(2, "Unable to load ZelCDDA32.DLL")));
}

// ---- The virtual disc of the real library -------------------------------------------

// Three tones, one a track, in a raw image with a table and CD-Text, mapped to a drive
// letter with one TrackNN.cda file per track.
struct TVirtualDisc {
  struct TTrack {
    int32_t start, frames;
    int left, right;  // Hz
  };
  // Two frames of silence separate the first two tracks (30 and 31); the third follows at once.
  // The lengths are multiples of 3, so they are whole milliseconds: 400, 320 and 600. The channels
  // carry different tones, so a swap would show.
  std::vector<TTrack> tracks{{0, 30, 440, 660}, {32, 24, 880, 550}, {56, 45, 330, 1000}};
  char letter;
  std::string unix, windows, link;
  bool made = false;

  explicit TVirtualDisc(char Letter) : letter(Letter) {
    // Process number and letter keep discs apart that exist at the same time.
    unix = UnixTempPath("cd-" + std::to_string(GetCurrentProcessId()) + "-" + Letter);
    windows = WindowsPathOfUnix(unix);
    char prefix[MAX_PATH] = {};
    // Without the variable there is nowhere to map the letter. link then stays empty, which tells
    // the destructor that nothing was created, and made stays false.
    if (!GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH)) return;
    link = std::string(prefix) + "/dosdevices/" + char(std::tolower(Letter)) + ":";
    std::string script = "rm -rf " + unix + " && mkdir -p " + unix + " && cd " + unix + " && : > disc.raw";
    int32_t at = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
      const TTrack& t = tracks[i];
      // at is the frame after the previous track; the gap up to this one is filled with zeros, so
      // a track's place in the file matches its start in the table.
      if (t.start > at)
        script += " && head -c " + std::to_string((t.start - at) * 2352) + " /dev/zero >> disc.raw";
      // A disc frame is 588 sample frames of 4 bytes. Each tone also stays in a file of its own,
      // as the reference for the comparisons.
      script += " && sox -q -r 44100 -c 2 -n -b 16 -e signed -t raw t" + std::to_string(i + 1) + ".raw synth " +
                std::to_string(t.frames * 588) + "s sine " + std::to_string(t.left) + " sine " +
                std::to_string(t.right) + " vol 0.5 && cat t" + std::to_string(i + 1) + ".raw >> disc.raw";
      script += " && echo '" + std::to_string(t.start) + " " + std::to_string(t.frames) + "' >> disc.toc";
      char cda[16];
      std::snprintf(cda, sizeof cda, "Track%02d.cda", int(i + 1));
      // The file is empty: its name alone carries the drive and the track.
      script += " && : > " + std::string(cda);
      at = t.start + t.frames;
    }
    script += " && rm -f " + link + " && ln -s " + unix + " " + link;
    // The commands are joined by &&, so one failure anywhere makes the whole script fail.
    made = RunUnix(script) == 0;
    // The CD-Text: a title of the full field width for the second track.
    WriteBytes(windows + "\\disc.cdt",
               "0 0 Virtual Album\n1 0 First Tone\n1 2 Sox\n2 0 " + std::string(CDDA_TEXT_FIELD, 'L') + "\n2 2 Sox Too\n");
    // Tells the library which letter is served from which folder, as in Q=path. It has to be set
    // before the disc is first read.
    SetEnvironmentVariableA("ZELCDDA_VIRTUAL", (std::string(1, Letter) + "=" + windows).c_str());
  }
  ~TVirtualDisc() {
    if (!link.empty()) RunUnix("rm -f " + link + " && rm -rf " + unix);
  }
  // Track counts from 1 here, like the file names and unlike the readers' indexes.
  std::string Cda(int Track) const {
    char name[32];
    std::snprintf(name, sizeof name, "%c:\\Track%02d.cda", letter, Track);
    return name;
  }
  std::string Tone(int Track) const { return ReadBytes(windows + "\\t" + std::to_string(Track) + ".raw"); }
};

// The audio file's rule on the tone: gain rising over the first millisecond, silence from
// the last millisecond on, the tone bit for bit between.
void ExpectTone(const std::string& Ours, const std::string& Tone, int32_t LengthMs) {
  // The sizes must agree before anything is compared, because the loops below index both by the
  // same number.
  ASSERT_EQ(Ours.size(), Tone.size());
  std::vector<int16_t> a(Ours.size() / 2), b(Tone.size() / 2);
  std::memcpy(a.data(), Ours.data(), Ours.size());
  std::memcpy(b.data(), Tone.data(), Tone.size());
  // 44 sample frames are the first millisecond at 44100 Hz. For 400 ms the silence begins at 399 *
  // 441 / 10 = 17595, out of 17640.
  const size_t rise = 44, silentFrom = size_t(LengthMs - 1) * 441 / 10;
  EXPECT_EQ(a[0] | a[1], 0);
  // During the rise the exact gain is left open; a sample may be no louder than the tone, with 1
  // allowed for rounding.
  for (size_t f = 0; f < rise; ++f)
    for (int c = 0; c < 2; ++c) ASSERT_LE(std::abs(a[2 * f + c]), std::abs(b[2 * f + c]) + 1) << f;
  for (size_t i = 2 * rise; i < 2 * silentFrom; ++i) ASSERT_EQ(a[i], b[i]) << i / 2;
  for (size_t i = 2 * silentFrom; i < a.size(); ++i) ASSERT_EQ(a[i], 0) << i / 2;
}

// Each test its own drive letter: tests run side by side.
class CDVirtual : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitApplication();
    InitEngine();
  }
  void SetUp() override {
    // A failed assertion here keeps the test body from running, so a disc that could not be made
    // is reported once and clearly.
    ASSERT_TRUE(disc.made);
    ASSERT_TRUE(FileExists(disc.Cda(1))) << "the drive letter is mapped";
  }
  TZelCDAFile* Inner(TZelAudioFile* Audio) { return dynamic_cast<TZelCDAFile*>(Audio->GetInnerFile()); }

  // Chosen by the beginning of the test's name, as the disc is built before the body runs. A new
  // test that matches none of the names gets S, which MutatedDiscsAndNames already uses, so it
  // needs a line of its own here.
  static char Letter() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return name.rfind("EveryCopyMode", 0) == 0 ? 'Q'
           : name.rfind("Seeks", 0) == 0     ? 'R'
           : name.rfind("Pulling", 0) == 0   ? 'U'
           : name.rfind("CDText", 0) == 0    ? 'T'
                                             : 'S';
  }
  // Declared before the form, so it is destroyed after it: the files are freed while their folder
  // and drive letter still exist.
  TVirtualDisc disc{Letter()};
  TFolder folder;
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  TChainDriver* driver = NewObject<TChainDriver>(form.get());
};

TEST_F(CDVirtual, EveryCopyModeThroughTheTriggerGivesTheTones) {
  for (TZelCDCopyMode mode : {cmNormal, cmBurst, cmSync}) {
    for (int track = 1; track <= 3; ++track) {
      SCOPED_TRACE(std::to_string(mode) + " track " + std::to_string(track));
      auto* audio = NewObject<TZelAudioFile>(form.get());
      audio->SetFileName(disc.Cda(track));
      ASSERT_EQ(audio->GetFileType(), ftCDA);
      // Frames * 1000 / 75, shortened: 30 frames are 400 ms.
      const int32_t length = disc.tracks[size_t(track - 1)].frames * 40 / 3;
      EXPECT_EQ(audio->GetLength(), length);
      Inner(audio)->GetReader()->SetCopyMode(mode);
      // Neither count divides its track evenly, so a short last block occurs: 30 frames in blocks
      // of 7 leave 2, and 24 in blocks of 20 leave 4.
      Inner(audio)->GetReader()->SetBlockCount(track == 2 ? 20 : 7);
      auto* trigger = NewObject<TZelTrigger>(form.get());
      auto* sink = NewObject<TZelWaveFile>(form.get());
      // The output does not exist yet, so this has to be set before the name.
      sink->GetWave()->SetFileMustExist(false);
      const std::string out = folder / ("out" + std::to_string(mode) + std::to_string(track) + ".wav");
      sink->GetWave()->SetFileName(out);
      trigger->SetInput(audio);
      trigger->SetOutput(sink);
      trigger->SetBufferSize(track == 3 ? 4096 : 32768);
      std::atomic<int> stops{0};
      trigger->OnStop = [&](TObject*) { ++stops; };
      trigger->Start();
      // OnStop may need this thread to handle messages or synchronised calls, so the loop serves
      // both while it waits. It gives up after 20 seconds; the difference of tick counts stays
      // right when the counter wraps.
      for (DWORD start = GetTickCount(); stops == 0 && GetTickCount() - start < 20000;) {
        Application->ProcessMessages();
        HANDLE sync = SynchronizeEvent();
        MsgWaitForMultipleObjects(1, &sync, FALSE, 5, QS_ALLINPUT);
      }
      ASSERT_EQ(stops, 1);
      // The chain is closed before its parts are freed, and the trigger goes before the sink and
      // the source it is connected to.
      trigger->Close();
      trigger->Free();
      sink->Free();
      audio->Free();
      const std::string wav = ReadBytes(out);
      const size_t data = wav.find("data");
      ASSERT_NE(data, std::string::npos);
      // The 8 bytes skipped are the chunk's name and its size. The sizes have to match exactly, so
      // nothing may follow the sound in the file.
      ExpectTone(wav.substr(data + 8), disc.Tone(track), length);
    }
  }
}

TEST_F(CDVirtual, SeeksLoopsAndTags) {
  auto* audio = NewObject<TZelAudioFile>(form.get());
  audio->SetFileName(disc.Cda(3));
  driver->SetInput(audio);
  driver->SetBufferSize(8820);  // 50 ms
  driver->Opened();
  driver->Started();
  driver->Pull();
  audio->SetPosition(200);
  // 200 ms are exactly 15 disc frames, so the position and the start of the sound agree without
  // rounding.
  EXPECT_EQ(audio->GetPosition(), 200);
  const std::string tone = disc.Tone(3);
  const std::string after = AsString(driver->Pull().Bytes);
  ASSERT_EQ(after.size(), 8820u);
  // One millisecond of fade-in, then the tone from 200 ms on.
  const size_t at = tone.find(after.substr(176));
  // 200 ms are 35280 bytes, and the 176 bytes of fade-in cut from the search text are added to
  // that.
  EXPECT_EQ(at, size_t(200) * 1764 / 10 + 176) << "found at frame " << (at == std::string::npos ? -1 : int(at / 4));
  driver->Closed();
  // The file keeps its position when the chain is closed, so it is set back to hear the track from
  // the beginning.
  audio->SetPosition(0);
  driver->SetLoops(1);
  driver->Opened();
  driver->Started();
  std::string all;
  int looped = 0;
  // Two passes of 600 ms take 24 pulls of 50 ms; the limit of 100 ends the loop if the end is
  // never reported.
  for (int i = 0; i < 100; ++i) {
    auto p = driver->Pull();
    all += AsString(p.Bytes);
    looped += p.Looped;
    if (!p.More) break;
  }
  EXPECT_EQ(looped, 1);
  ASSERT_EQ(all.size(), 2 * tone.size());
  // The second pass has to fade in and fall silent just like the first, so it is checked by the
  // same rule.
  ExpectTone(all.substr(tone.size()), tone, 600);
  driver->Closed();

  struct Case {
    int track;
    std::string title, artist;
  } cases[] = {{1, "First Tone", "Sox"}, {2, std::string(CDDA_TEXT_FIELD, 'L'), "Sox Too"}, {3, "Track 03", ""}};
  for (const Case& c : cases) {
    TZelAudioFileInfo info;
    ASSERT_TRUE(TZelCDAFile::GetFileInfo(disc.Cda(c.track), info));
    EXPECT_EQ(info.FileType, ftCDA);
    EXPECT_EQ(info.Tag.Title, c.title);
    EXPECT_EQ(info.Tag.Artist, c.artist);
    EXPECT_EQ(info.Tag.Album, "Virtual Album");
  }
  TZelAudioFileInfo none;
  EXPECT_FALSE(TZelCDAFile::GetFileInfo(disc.Cda(4), none)) << "no such file";
}

// A track whose every sample frame names its place: left n mod 30000 + 1, right
// -(n div 30000) - 1, for frame n of the track. No frame is silent.
constexpr int32_t PlacedFrames = 750 * 588;  // 10 s

// The pair determines the frame: 60004 gives left 5 and right -3. The track's 441000 frames need
// right values from -1 to -15, and neither channel is ever 0.
void PlacedFrame(int32_t N, int16_t& Left, int16_t& Right) {
  Left = int16_t(N % 30000 + 1);
  Right = int16_t(-(N / 30000) - 1);
}

std::string PlacedImage() {
  std::string image(size_t(PlacedFrames) * 4, '\0');
  for (int32_t n = 0; n < PlacedFrames; ++n) {
    int16_t s[2];
    PlacedFrame(n, s[0], s[1]);
    std::memcpy(&image[size_t(n) * 4], s, 4);
  }
  return image;
}

// Where a pulled block of the placed track begins, or an error. A block is the track's
// frames from one place on: exact from its 48th frame (the first millisecond after a seek
// fades in, never louder than the track), silent from some frame on only near the end.
// -1: too short or silent after the fade-in, nothing to place.
int32_t PlaceOfBlock(const std::string& Block, std::string& Error) {
  const int32_t frames = int32_t(Block.size() / 4);
  // Each error return fills in Error and yields -1 through the comma. A plain -1 with Error
  // untouched means a block that proves nothing.
  if (Block.size() % 4 != 0) return Error = "a block of " + std::to_string(Block.size()) + " bytes", -1;
  std::vector<int16_t> s(size_t(frames) * 2);
  std::memcpy(s.data(), Block.data(), Block.size());
  // A millisecond is 44.1 frames, so frame 48 is surely past the fade.
  constexpr int32_t Fading = 48;
  if (frames <= Fading) return -1;
  // First frame after the fade in which both channels are 0, or frames if there is none. The track
  // itself has no such frame, so this is where the file went silent.
  int32_t silentFrom = frames;
  for (int32_t k = Fading; k < frames && silentFrom == frames; ++k)
    if (s[2 * k] == 0 && s[2 * k + 1] == 0) silentFrom = k;
  for (int32_t k = silentFrom; k < frames; ++k)
    if (s[2 * k] != 0 || s[2 * k + 1] != 0) return Error = "sound after silence at frame " + std::to_string(k), -1;
  if (silentFrom == Fading) return -1;
  const int16_t left = s[2 * Fading], right = s[2 * Fading + 1];
  if (left < 1 || left > 30000 || right > -1 || right < -15) return Error = "frame 48 is no frame of the track", -1;
  // Undoes PlacedFrame and goes back by the 48 frames: left 5 and right -3 give 4 + 60000 - 48 =
  // 59956 as the block's first frame.
  const int32_t place = (left - 1) + 30000 * (-right - 1) - Fading;
  if (place < 0) return Error = "a block before the track's start", -1;
  for (int32_t k = 0; k < silentFrom; ++k) {
    int16_t l, r;
    PlacedFrame(place + k, l, r);
    const bool exact = s[2 * k] == l && s[2 * k + 1] == r;
    // In the fade a sample may lie anywhere between 0 and its full value, but not beyond it or on
    // the other side of zero.
    const bool faded = k < Fading && s[2 * k] >= 0 && s[2 * k] <= l && s[2 * k + 1] <= 0 && s[2 * k + 1] >= r;
    if (place + k >= PlacedFrames || !(exact || faded))
      return Error = "frame " + std::to_string(k) + " does not follow from " + std::to_string(place), -1;
  }
  // The end goes silent by the audio file's clock, which runs up to half a disc frame
  // away from the disc's own.
  if (silentFrom < frames && place + silentFrom < PlacedFrames - 1000)
    return Error = "silent from frame " + std::to_string(place + silentFrom), -1;
  return place;
}

// Seeks from the main thread while another thread pulls the audio file: every block the
// puller gets is one piece of the track (the seek waits for the pull in progress and the
// pull after it starts at the new place), and the position is that of the last seek.
TEST_F(CDVirtual, PullingThreadAgainstSeeksFromTheMainThread) {
  // The tones are replaced by one track of 750 disc frames before any file has read the table.
  WriteBytes(disc.windows + "\\disc.raw", PlacedImage());
  WriteBytes(disc.windows + "\\disc.toc", "0 750\n");
  auto* audio = NewObject<TZelAudioFile>(form.get());
  audio->SetFileName(disc.Cda(1));
  ASSERT_EQ(audio->GetLength(), 10000);
  constexpr int32_t Largest = 32768;
  // Opened for the largest request the puller makes, so the sizes may vary below that while the
  // chain runs.
  audio->OpenChain(Largest);
  audio->StartChain();
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::atomic<int> pulls{0}, placed{0};
  std::string error;  // the puller's, read once it has ended
  std::thread puller([&] {
    // The sizes mix whole blocks, parts of blocks and one of 11764 bytes, which is 4 more than
    // five disc frames, so pulls begin and end at changing places in the buffer.
    const int32_t sizes[] = {4096, 8820, 23520, Largest, 2352 * 5 + 4};
    std::vector<char> buffer(Largest);
    for (int i = 0; !stop && !failed; ++i) {
      bool more = false;
      int32_t n = 0;
      // An exception that left the thread's function would end the whole program, so it is turned
      // into a text for the main thread.
      try {
        n = audio->ReadData(buffer.data(), sizes[i % std::size(sizes)], more);
      } catch (const Exception& e) {
        error = std::string("the pull raised ") + e.what();
        failed = true;
        break;
      }
      if (n < 0 || n > sizes[i % std::size(sizes)]) {
        error = "a pull of " + std::to_string(n) + " bytes";
        failed = true;
        break;
      }
      // Blocks too short or silent return -1 without an error and are not counted as placed; the
      // loop stops once there is an error text.
      if (PlaceOfBlock(std::string(buffer.data(), size_t(n)), error) >= 0) ++placed;
      failed = !error.empty();
      ++pulls;
    }
  });
  // The fixed seed repeats the same seeks in each run, though not how the two threads interleave.
  std::mt19937 random(75);
  int seeks = 0;
  int32_t last = 0;
  // Runs until there were both enough seeks and enough placed blocks, or for 30 seconds at most.
  for (const DWORD start = GetTickCount(); (seeks < 3000 || placed < 500) && GetTickCount() - start < 30000; ++seeks) {
    // Mostly inside the track, now and then at or past its end.
    last = random() % 8 ? int32_t(random() % 10000) : 9990 + int32_t(random() % 20);
    audio->SetPosition(last);
    // Now and then the puller gets a chance to run, so seeks and pulls really alternate.
    if (seeks % 4 == 0) SwitchToThread();
    if (failed) break;
  }
  // The plain string error may be read after join and not before, since the puller writes it
  // without a lock.
  stop = true;
  puller.join();
  EXPECT_EQ(error, "");
  EXPECT_GE(seeks, 3000);
  EXPECT_GE(placed.load(), 500) << pulls << " pulls";

  // After the last seek the position is the seek's, and the next block starts at the
  // disc frame it names.
  last = 4321;
  audio->SetPosition(last);
  // The position repeats the 4321 ms asked for, although the sound starts on a whole disc frame:
  // 324.075 rounds to 324, and 324 * 588 = 190512 is the sample frame expected below.
  EXPECT_EQ(audio->GetPosition(), last);
  std::vector<char> buffer(8192);
  bool more = false;
  const int32_t n = audio->ReadData(buffer.data(), int32_t(buffer.size()), more);
  ASSERT_EQ(n, 8192);
  EXPECT_TRUE(more);
  std::string blockError;
  EXPECT_EQ(PlaceOfBlock(std::string(buffer.data(), size_t(n)), blockError), FramesFromMSF(MSFFromMs(last)) * 588)
      << blockError;
  // 8192 bytes are 46 whole milliseconds, so 4367 is expected.
  EXPECT_EQ(audio->GetPosition(), last + 8192 / 176);
  audio->StopChain();
  audio->CloseChain();
  audio->Free();
}

// Bad tables, CD-Text and images of the virtual disc, and bad names: the error of the
// file or the audio file, or play within the disc.
// CD-Text as a drive replies with it: packs of twelve text bytes, a type's texts running
// on from pack to pack, a tab for "as the track before", other blocks and double-byte
// texts left out, and a header that counts fewer bytes than were delivered.
std::string CDTextPacks(uint8_t Type, int FirstTrack, const std::vector<std::string>& Texts, uint8_t Flags,
                        uint8_t& Sequence) {
  std::string stream;
  // Holds for each byte of stream the track whose text it belongs to; a pack's header names the
  // track of its first byte.
  std::vector<int> trackAt;
  for (size_t i = 0; i < Texts.size(); ++i) {
    // Counts one more than the length, for the terminating zero.
    for (size_t k = 0; k <= Texts[i].size(); ++k) trackAt.push_back(FirstTrack + int(i));
    stream += Texts[i] + '\0';
  }
  while (stream.size() % 12) {
    // The last pack is filled with zeros. A filling byte never starts a pack, so its track number
    // is not used and just keeps both sequences equally long.
    stream += '\0';
    trackAt.push_back(trackAt.back() + 1);
  }
  std::string packs;
  for (size_t at = 0; at < stream.size(); at += 12) {
    // Type, track, running number and flags, then twelve text bytes and two zeros, 18 bytes in
    // all. Pack Album and its zero take eleven bytes, so the first pack ends with the A of the
    // next title and the second pack belongs to track 1.
    const std::string header{char(Type), char(trackAt[at]), char(Sequence++), char(Flags)};
    packs += header + stream.substr(at, 12) + std::string(2, '\0');
  }
  return packs;
}

TEST_F(CDVirtual, CDTextPacksAsADriveRepliesWithThem) {
  uint8_t sequence = 0;
  // The first text belongs to the disc and the others to tracks 1 to 3. The tab gives track 2 the
  // title of track 1. The running number goes on through all the calls.
  std::string packs = CDTextPacks(0x80, 0, {"Pack Album", "A Title Longer Than Twelve", "\t", "Third"}, 0, sequence);
  packs += CDTextPacks(0x80, 1, {"Other Language"}, 0x10, sequence);  // block 1
  packs += CDTextPacks(0x81, 0, {"Band", "Singer", "Other Singer"}, 0, sequence);
  packs += CDTextPacks(0x81, 3, {"Wide"}, 0x80, sequence);  // double-byte
  packs += CDTextPacks(0x8F, 0, {"size information"}, 0, sequence);
  const std::string trailing = CDTextPacks(0x81, 3, {"Past The Count"}, 0, sequence);
  // The count leaves out its own two bytes but includes the two zeros after it. It is stored high
  // byte first, and the packs in trailing lie beyond it.
  const size_t counted = 2 + packs.size();
  const std::string reply = std::string{char(counted >> 8), char(counted & 0xFF), 0, 0} + packs + trailing;
  // The text file goes away so that the packs are the disc's sole source of text.
  DeleteFileA((disc.windows + "\\disc.cdt").c_str());
  WriteBytes(disc.windows + "\\disc.cdx", reply);
  struct Case {
    int track;
    std::string title, artist;
  } cases[] = {{1, "A Title Longer Than Twelve", "Singer"},
               {2, "A Title Longer Than Twelve", "Other Singer"},
               {3, "Third", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    TZelAudioFileInfo info;
    ASSERT_TRUE(TZelCDAFile::GetFileInfo(disc.Cda(c.track), info));
    EXPECT_EQ(info.Tag.Title, c.title);
    EXPECT_EQ(info.Tag.Artist, c.artist);
    EXPECT_EQ(info.Tag.Album, "Pack Album");
  }
  // A reply without a single text is no CD-Text: the tracks keep their numbered names.
  WriteBytes(disc.windows + "\\disc.cdx", std::string{0, 2, 0, 0});
  TZelAudioFileInfo info;
  ASSERT_TRUE(TZelCDAFile::GetFileInfo(disc.Cda(1), info));
  // The count of 2 covers the rest of the header and no pack at all.
  EXPECT_EQ(info.Tag.Title, "Track 01");
  EXPECT_EQ(info.Tag.Album, "");
}

TEST_F(CDVirtual, MutatedDiscsAndNames) {
  std::mt19937 random(2352);
  // Kept in memory, because each round overwrites the files on the disc with a changed version.
  const std::string good = ReadBytes(disc.windows + "\\disc.toc");
  const std::string image = ReadBytes(disc.windows + "\\disc.raw");
  auto number = [&]() -> std::string {
    // Picks around the borders: zero and negative values, the disc's 101 frames, eighty minutes,
    // the largest 32-bit number and one that does not fit into 32 bits.
    const long long picks[] = {0, -1, 1, 30, 101, 75 * 60 * 80, -75, 2147483647, 99999999999LL, int64_t(random() % 200)};
    return std::to_string(picks[random() % std::size(picks)]);
  };
  int played = 0, refused = 0;
  for (int i = 0; i < 400; ++i) {
    std::string toc;
    switch (random() % 4) {
      case 0:  // too many tracks
        // 100 to 102 tracks, so both sides of the limit of 100 are tried.
        for (int t = 0; t < 100 + int(random() % 3); ++t) toc += std::to_string(t) + " 1\n";
        break;
      case 1:  // odd numbers
        for (int t = 0, n = 1 + int(random() % 4); t < n; ++t) toc += number() + " " + number() + "\n";
        break;
      case 2:  // garbage in a good table
        toc = good;
        toc[random() % toc.size()] = char(random());
        break;
      default:
        toc = good;
    }
    WriteBytes(disc.windows + "\\disc.toc", toc);
    // About one round in three gets an image cut off at a random length, while the table may still
    // promise the whole disc.
    WriteBytes(disc.windows + "\\disc.raw", image.substr(0, random() % 3 ? image.size() : random() % image.size()));
    std::string cdt = "0 0 A\n";
    if (random() % 2) cdt += number() + " " + number() + " " + std::string(random() % 400, 'Z') + "\n";
    WriteBytes(disc.windows + "\\disc.cdt", cdt);
    const std::string drive = std::string(1, disc.letter) + ":\\";
    const std::string names[] = {disc.Cda(1),
                                 disc.Cda(3),
                                 drive + "Track999.cda",
                                 drive + "Track-1.cda",
                                 drive + "Track$10.cda",
                                 std::string(1, char(std::tolower(disc.letter))) + ":\\Track01.cda",
                                 drive + ".cda",
                                 drive + "Track" + std::string(300, '1') + ".cda"};
    const std::string name = names[random() % std::size(names)];
    // Creates the odd names, so they are judged by their content and not refused for a missing
    // file. The name with 300 digits is left uncreated.
    if (!FileExists(name) && name.size() < 200) WriteBytes(name, "");
    auto* audio = NewObject<TZelAudioFile>(form.get());
    try {
      audio->SetFileName(name);
      // A missing file leaves the object empty without raising, so it is counted as refused here.
      if (audio->GetEmpty()) throw EZelAudioError("no such file");
      TZelAudioTag tag;
      Inner(audio)->ReadTag(tag);
      driver->SetInput(audio);
      driver->SetBufferSize(32768);
      driver->Opened();
      driver->Started();
      size_t bytes = 0;
      // The limit lies far above what the disc can fill, and ends the loop if a mutated table
      // claims an endless track.
      for (int k = 0; k < 200; ++k) {
        auto p = driver->Pull();
        bytes += p.Bytes.size();
        if (!p.More) break;
      }
      // Whatever the table says, no more sound may come out than the full disc holds, give or take
      // one sample frame.
      EXPECT_LE(bytes, image.size() + 4);
      ++played;
    } catch (const Exception&) {
      ++refused;
    }
    // Runs after a refusal too. The driver has to let go of the file before it is freed, as it is
    // used again in the next round.
    driver->Closed();
    driver->SetInput(nullptr);
    audio->Free();
  }
  // Both outcomes must occur, or the rounds would have tested just one side.
  EXPECT_GT(played, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
