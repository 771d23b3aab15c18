// MPEG audio through ZelMPEG32.DLL: files made by lame, twolame and sox decoded as
// mpg123 decodes them, through the file class in a chain; the information and tags;
// seeks, loops and channel modes; the files refused; the binding of missing and old
// libraries; the decoder object's own rules against a library that fails on purpose.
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
#include "engine/ZelAudio.h"
#include "engine/ZelMPEG.h"
#include "engine/ZelMPType.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWave.h"
#include "../support/ChainDriver.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

// Decodes fixture files through the MPEG file class and compares the samples with raw files from a
// peer decoder. The Mpeg fixture loads the decoder library, collects message boxes and joins a
// file to a chain driver, which Decode takes through setting the input, opening, starting, pulling
// everything and closing. Some tests go beneath the file class to the decoder object. MpegFake
// replaces single entry points in the binding and puts the real ones back afterwards. Files and
// driver belong to the form, so the tests hold bare pointers and free nothing.
std::string Fixture(const std::string& Name) {
  return WindowsPathOfUnix(std::string(SONARWICK_MPEG_FIXTURES) + "/" + Name);
}

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Our decoding against the peer's: the same length, at most 1 LSB apart, and under
// 0.5% of the samples differing at all.
void ExpectLikePeer(const std::string& Ours, const std::string& Peer) {
  EXPECT_EQ(Ours.size(), Peer.size());
  // The shorter of the two, so a length mismatch is reported above without reading past either
  // end. Two bytes make a sample.
  const size_t n = std::min(Ours.size(), Peer.size()) / 2;
  int worst = 0;
  size_t differing = 0;
  for (size_t i = 0; i < n; ++i) {
    int16_t a, b;
    // Copied out because a string's bytes are not 16-bit objects and cannot portably be read as
    // such.
    std::memcpy(&a, &Ours[2 * i], 2);
    std::memcpy(&b, &Peer[2 * i], 2);
    const int d = std::abs(int(a) - int(b));
    worst = std::max(worst, d);
    differing += d != 0;
  }
  EXPECT_LE(worst, 1);
  // The added half keeps the strict comparison true for no samples at all, where 0 < 0 would fail.
  // For 100,000 samples the limit is 500.5, so 500 may differ.
  EXPECT_LT(double(differing), 0.005 * double(n) + 0.5) << differing << " of " << n << " samples differ";
}

class Mpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    // Boxes are collected instead of shown, so nothing waits for a click and tests can check text
    // and count.
    oldBox = SetMessageBoxHandler([this](const std::string& Text, const std::string&, UINT) {
      boxes.push_back(Text);
      return IDOK;
    });
    ASSERT_TRUE(LoadMpegDll());
    // 4608 bytes are 1152 sample frames of 16-bit stereo, the length of one MPEG-1 layer II or III
    // frame.
    driver->SetBufferSize(4608);
  }
  void TearDown() override { SetMessageBoxHandler(oldBox); }

  // The whole file through file -> driver.
  std::string Decode(TZelMPEGFile* File) {
    driver->SetInput(File);
    driver->Opened();
    driver->Started();
    std::string pcm = AsString(driver->PullAll());
    driver->Closed();
    return pcm;
  }
  TZelMPEGFile* NewFile(const std::string& Name) {
    auto* file = NewObject<TZelMPEGFile>(form.get());
    file->SetFileName(Name);
    return file;
  }

  TMessageBoxHandler oldBox;
  std::vector<std::string> boxes;
  TFolder folder;
  // Must stay above the driver, whose initializer already needs the form as its owner.
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  TChainDriver* driver = NewObject<TChainDriver>(form.get());
};

// ---- Decoding against the peer ------------------------------------------------------

TEST_F(Mpeg, DecodesEveryKindOfStreamAsThePeer) {
  struct Case {
    const char* name;
    int rate, channels, layer;
    TMpegVersion version;
    TSampleMode mode;
  };
  const Case cases[] = {
      {"cbr128", 44100, 2, 3, v1, smJointStereo},   {"vbr", 44100, 2, 3, v1, smJointStereo},
      {"stereo", 44100, 2, 3, v1, smStereo},        {"dual", 44100, 2, 3, v1, smDualChannel},
      {"free", 44100, 2, 3, v1, smJointStereo},     {"mono22050", 22050, 1, 3, v2LSF, smSingleChannel},
      {"rate32000", 32000, 2, 3, v1, smJointStereo}, {"rate48000", 48000, 2, 3, v1, smJointStereo},
      {"rate16000", 16000, 2, 3, v2LSF, smJointStereo}, {"rate22050", 22050, 2, 3, v2LSF, smJointStereo},
      {"rate24000", 24000, 2, 3, v2LSF, smJointStereo}, {"rate8000", 8000, 2, 3, v2LSF, smJointStereo},
      {"rate11025", 11025, 2, 3, v2LSF, smJointStereo}, {"rate12000", 12000, 2, 3, v2LSF, smJointStereo},
      {"tagged", 22050, 1, 3, v2LSF, smSingleChannel},  {"layer2", 44100, 2, 2, v1, smStereo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = Fixture(std::string(c.name) + (c.layer == 2 ? ".mp2" : ".mp3"));
    EXPECT_TRUE(IsMpegFile(name));
    TZelMPEGFile* file = NewFile(name);
    ASSERT_FALSE(file->GetEmpty());
    EXPECT_EQ(file->GetSampleRate(), c.rate);
    EXPECT_EQ(file->GetChannels(), c.channels);
    EXPECT_EQ(file->GetLayer(), c.layer);
    EXPECT_EQ(file->GetVersion(), c.version);
    EXPECT_EQ(file->GetMode(), c.mode);
    const std::string peer = ReadBytes(Fixture(std::string(c.name) + ".raw"));
    // Bytes to milliseconds through 16-bit samples and channels: 176,400 bytes of stereo at 44,100
    // Hz are 88,200 samples, 44,100 per channel, 1000 ms.
    const double peerMs = double(peer.size()) / 2 / c.channels / c.rate * 1000;
    const double perFrame = file->GetMpeg()->GetMsPerFrame();
    // Layer III at the low sampling rates has half as many samples per frame: 576 at 22,050 Hz
    // last 26.12 ms, as long as 1152 at 44,100 Hz.
    EXPECT_NEAR(perFrame, (c.layer == 3 && c.version == v2LSF ? 576 : 1152) * 1000.0 / c.rate, 1e-9);
    // One frame and a millisecond of tolerance, since a length counted in frames need not match
    // the decoded samples exactly.
    EXPECT_NEAR(file->GetTime(), peerMs, perFrame + 1);
    EXPECT_NEAR(file->GetFrames() * perFrame, peerMs, 3 * perFrame) << "encoder delay and padding within frames";
    // One frame's worth of output, rounded down to a multiple of four: 176,400 bytes a second
    // times 26.122 ms gives 4608.
    EXPECT_EQ(file->GetBlockSize(), int32_t(std::lround(file->GetWaveFormat()->nAvgBytesPerSec * perFrame / 1000)) & ~3);
    ExpectLikePeer(Decode(file), peer);
  }
}

TEST_F(Mpeg, ThroughTheTriggerIntoAWaveFile) {
  auto* source = NewFile(Fixture("cbr128.mp3"));
  auto* trigger = NewObject<TZelTrigger>(form.get());
  auto* sink = NewObject<TZelWaveFile>(form.get());
  // The output file does not exist yet, so the demand that it must is lifted before the name is
  // set.
  sink->GetWave()->SetFileMustExist(false);
  sink->GetWave()->SetFileName(folder / "decoded.wav");
  trigger->SetInput(source);
  trigger->SetOutput(sink);
  trigger->SetBufferSize(32768);
  // Atomic, so the count holds whichever thread runs the handler.
  std::atomic<int> stops{0};
  trigger->OnStop = [&](TObject*) { ++stops; };
  trigger->Start();
  // Keeps pumping messages while the trigger works. The wait below ends after 5 ms at most, or
  // sooner on the event or on a message, and the loop gives up after 20 seconds.
  for (DWORD start = GetTickCount(); stops == 0 && GetTickCount() - start < 20000;) {
    Application->ProcessMessages();
    HANDLE sync = SynchronizeEvent();
    MsgWaitForMultipleObjects(1, &sync, FALSE, 5, QS_ALLINPUT);
  }
  // Fatal, because after a timeout the output would be incomplete and comparing it would say
  // nothing.
  ASSERT_EQ(stops, 1);
  trigger->Close();
  const std::string wav = ReadBytes(folder / "decoded.wav");
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  // The samples start eight bytes after the mark: four for "data" itself and four for the chunk's
  // size.
  ExpectLikePeer(wav.substr(data + 8), ReadBytes(Fixture("cbr128.raw")));
}

TEST_F(Mpeg, ChannelModesGiveOneChannelAsThePeer) {
  struct Case {
    TChannelMode mode;
    const char* peer;
  };
  for (const Case& c : {Case{cmLeft, "cbr128.left.raw"}, Case{cmRight, "cbr128.right.raw"},
                        Case{cmDownMix, "cbr128.mono.raw"}}) {
    SCOPED_TRACE(c.peer);
    TZelMPEGFile* file = NewFile(Fixture("cbr128.mp3"));
    // Set while the file is still closed; the format has to change at once, before anything is
    // decoded.
    file->SetChannelMode(c.mode);
    EXPECT_EQ(file->GetChannels(), 1) << "the format follows the mode";
    EXPECT_EQ(file->GetWaveFormat()->nChannels, 1);
    ExpectLikePeer(Decode(file), ReadBytes(Fixture(c.peer)));
  }
  TZelMPEGFile* file = NewFile(Fixture("cbr128.mp3"));
  driver->SetInput(file);
  driver->Opened();
  EXPECT_THROW(file->SetChannelMode(cmLeft), EZelMpegError) << "refused while open";
  // A refused change must leave the old mode in force, not only throw.
  EXPECT_EQ(file->GetChannelMode(), cmBoth);
  driver->Closed();
  file->SetChannelMode(cmLeft);
  EXPECT_EQ(file->GetChannels(), 1);
}

TEST_F(Mpeg, SeeksLandOnTheFrameAndDecodeAsThePeerFromThere) {
  TZelMPEGFile* file = NewFile(Fixture("cbr128.mp3"));
  driver->SetInput(file);
  driver->Opened();
  driver->Started();
  // The file is open and running here, so the decoder has to rebuild its state for frame 20 and
  // not merely note the number.
  file->SetPosition(20);
  EXPECT_EQ(file->GetPosition(), 20) << "two frames back, then decoded forward to the frame";
  std::string pcm = AsString(driver->PullAll());
  ExpectLikePeer(pcm, ReadBytes(Fixture("cbr128.from20.raw")));
  // The stream has been read to its end, so this also checks that a seek clears the finished
  // state.
  file->SetPosition(0);
  EXPECT_EQ(file->GetPosition(), 0);
  EXPECT_EQ(AsString(driver->PullAll()).size(), ReadBytes(Fixture("cbr128.raw")).size()) << "from the start again";
  EXPECT_THROW(file->SetPosition(100000), EZelMpegError) << "beyond the end";
  // Comes after the refused seek on purpose: the file must still accept a valid position.
  file->SetTimePosition(500);
  // 500 ms over 26.122 ms per frame is 19.14, so frame 19. The time read back is that frame's
  // start, about 496 ms, hence the tolerance of one frame.
  EXPECT_EQ(file->GetPosition(), int32_t(std::lround(500 / file->GetMpeg()->GetMsPerFrame())));
  EXPECT_NEAR(file->GetTimePosition(), 500, file->GetMpeg()->GetMsPerFrame());
  driver->Closed();
}

TEST_F(Mpeg, StartsWhereTheFileWasWhenOpenedAndLoops) {
  TZelMPEGFile* file = NewFile(Fixture("mono22050.mp3"));
  const std::string whole = ReadBytes(Fixture("mono22050.raw"));
  driver->SetInput(file);
  driver->SetLoops(2);
  driver->Opened();
  driver->Started();
  // Two loops are two repeats after the first pass, so the sound comes three times with no gap
  // between.
  ExpectLikePeer(AsString(driver->PullAll()), whole + whole + whole);
  driver->Stopped();
  // Silence while stopped or disabled.
  const TChainDriver::TPulled quiet = driver->Pull();
  // More stays true, so a stopped file fills the chain with silence and does not end it.
  EXPECT_TRUE(quiet.More);
  EXPECT_EQ(quiet.Bytes, std::vector<uint8_t>(4608, 0));
  driver->Closed();
}

TEST_F(Mpeg, GetDoneComesWithTheLastBytes) {
  TZelMpeg* mpeg = NewFile(Fixture("rate8000.mp3"))->GetMpeg();
  mpeg->OpenFile();
  const size_t total = ReadBytes(Fixture("rate8000.raw")).size();
  std::vector<uint8_t> buffer(total);
  size_t got = 0;
  int32_t n;
  while ((n = mpeg->ReadData(buffer.data() + got, 1000)) > 0) {
    got += size_t(n);
    // The end must show together with the final bytes, not at the later read that returns 0.
    EXPECT_EQ(mpeg->IsDone(), got == total) << "at " << got;
    // Two channels of two bytes each; a read must never split such a group.
    EXPECT_EQ(n % 4, 0) << "whole sample frames";
  }
  EXPECT_EQ(got, total);
  // Rewinding has to clear both the finished state and the position without closing the file.
  mpeg->ResetFile();
  EXPECT_FALSE(mpeg->IsDone());
  EXPECT_EQ(mpeg->GetPosition(), 0);
  mpeg->CloseFile();
}

TEST_F(Mpeg, AnAbortFromAnotherThreadEndsAReadEarlyAndLosesNothing) {
  TZelMpeg* mpeg = NewFile(Fixture("cbr128.mp3"))->GetMpeg();
  const std::string peer = ReadBytes(Fixture("cbr128.raw"));
  mpeg->OpenFile();
  std::atomic<bool> stop{false}, aborting{false};
  // Aborts without pause, so the request can fall before, during or between the reads of the main
  // thread.
  std::thread aborter([&] {
    while (!stop) {
      mpeg->AbortRead();
      aborting = true;
    }
  });
  while (!aborting) Sleep(1);
  // A busy machine may leave the aborting thread unscheduled for a whole read: a few tries.
  std::vector<char> buffer(peer.size());
  bool early = false;
  for (int attempt = 0; attempt < 20 && !early; ++attempt) {
    mpeg->ResetFile();
    std::string pcm;
    int reads = 0;
    // An abort can end a read before it has produced a byte, so a 0 alone does not finish the
    // loop; IsDone has to agree.
    for (int32_t n; (n = mpeg->ReadData(buffer.data(), int32_t(buffer.size()))) > 0 || !mpeg->IsDone(); ++reads) {
      pcm.append(buffer.data(), size_t(n));
      // A limit for the case that the reads keep returning nothing and the end never comes.
      if (reads > 100000) break;
    }
    // The buffer holds the whole sound, so an undisturbed pass counts one read. A second one means
    // that an abort cut the first short.
    early = reads > 1;
    // Checked on every attempt, early or not: the pieces joined together must still be the
    // complete sound.
    ExpectLikePeer(pcm, peer);
  }
  stop = true;
  // Joined before the file is closed, so no abort can reach a closed decoder, and because
  // destroying a running thread object ends the process.
  aborter.join();
  EXPECT_TRUE(early) << "a read that asks for everything ends early";
  mpeg->CloseFile();
}

TEST_F(Mpeg, TrailingBytesExactPositionsAndAssign) {
  // Bytes after the audio that a trailing header names are not decoded.
  const std::string mp3 = ReadBytes(Fixture("cbr128.mp3"));
  // Bytes of 0xFF resemble the start of a frame sync, so they would be tempting to a decoder that
  // read on into them.
  WriteBytes(folder / "trailing.mp3", mp3 + std::string(3000, '\xFF'));
  TZelMPEGFile* file = NewObject<TZelMPEGFile>(form.get());
  // Set ahead of the name, and checked again afterwards: attaching a file must keep the value.
  file->SetTrailingHeader(3000);
  file->SetFileName(folder / "trailing.mp3");
  EXPECT_EQ(file->GetTrailingHeader(), 3000);
  ExpectLikePeer(Decode(file), ReadBytes(Fixture("cbr128.raw")));

  // An exact index: the frame count of a scan from the start.
  TZelMPEGFile* exact = NewObject<TZelMPEGFile>(form.get());
  // Also set before the name, so that it already applies when the file is attached.
  exact->SetExactPosition(true);
  exact->SetFileName(Fixture("vbr.mp3"));
  TZelMPEGFile* scanned = NewFile(Fixture("vbr.mp3"));
  scanned->ScanFileEx(0, 0);
  EXPECT_EQ(exact->GetFrames(), scanned->GetFrames());
  EXPECT_GT(exact->GetBitRate(), 0);

  // Assign takes the file, the channel mode and the position.
  TZelMPEGFile* source = NewFile(Fixture("cbr128.mp3"));
  source->SetChannelMode(cmRight);
  source->SetPosition(12);
  TZelMPEGFile* copy = NewObject<TZelMPEGFile>(form.get());
  int changes = 0;
  copy->OnChange = [&](TObject*) { ++changes; };
  copy->GetMpeg()->Assign(source->GetMpeg());
  EXPECT_EQ(copy->GetFileName(), source->GetFileName());
  EXPECT_EQ(copy->GetChannelMode(), cmRight);
  EXPECT_EQ(copy->GetChannels(), 1);
  EXPECT_EQ(copy->GetPosition(), 12);
  EXPECT_GT(changes, 0);
  // Assigning nothing empties the decoder; it is not an error.
  copy->GetMpeg()->Assign(nullptr);
  EXPECT_TRUE(copy->GetEmpty());
  EXPECT_EQ(copy->GetWaveFormat(), nullptr) << "an empty decoder leaves the file without a format";
}

// ---- Information, tags, refusals ----------------------------------------------------

TEST_F(Mpeg, InformationTagsAndScans) {
  TMpegFileInfo info{};
  ASSERT_TRUE(GetMpegFileInfo(Fixture("tagged.mp3"), info, false));
  EXPECT_EQ(info.SampleRate, 22050);
  EXPECT_EQ(info.BitRate, 64);
  EXPECT_EQ(info.Layer, 3);
  TZelAudioFileInfo fileInfo;
  ASSERT_TRUE(TZelMPEGFile::GetFileInfo(Fixture("tagged.mp3"), fileInfo));
  EXPECT_EQ(fileInfo.FileType, ftMpeg);
  EXPECT_EQ(fileInfo.Tag.Title, "Thirty characters in the title") << "30 characters without a terminator";
  EXPECT_EQ(fileInfo.Tag.Artist, "Artist");
  EXPECT_EQ(fileInfo.Tag.Album, "Album");
  EXPECT_EQ(fileInfo.Tag.Year, "2024");
  EXPECT_EQ(fileInfo.Tag.Comment, "A comment");
  EXPECT_EQ(fileInfo.Tag.Track, 7);
  EXPECT_EQ(fileInfo.Tag.Genre, 17);
  EXPECT_EQ(fileInfo.Tag.GenreName, "Rock");
  TZelAudioTag tag;
  EXPECT_TRUE(NewFile(Fixture("tagged.mp3"))->ReadTag(tag));
  EXPECT_EQ(tag.Title, fileInfo.Tag.Title);
  EXPECT_FALSE(NewFile(Fixture("cbr128.mp3"))->ReadTag(tag)) << "no tag";

  // A variable rate is 0 until a scan measures it.
  ASSERT_TRUE(GetMpegFileInfo(Fixture("vbr.mp3"), info, false));
  EXPECT_EQ(info.BitRate, 0);
  ASSERT_TRUE(GetMpegFileInfo(Fixture("vbr.mp3"), info, true));
  // Bits over milliseconds are kilobits per second: 100,000 bytes lasting 50,000 ms give 16. The
  // 5% allows for headers and tags, which are in the size but are not sound.
  const double expected = (ReadBytes(Fixture("vbr.mp3")).size() * 8.0) / info.Length;
  EXPECT_NEAR(info.BitRate, expected, expected * 0.05);
  TZelMPEGFile* vbr = NewFile(Fixture("vbr.mp3"));
  int changes = 0;
  vbr->OnChange = [&](TObject*) { ++changes; };
  vbr->ScanFile(1, 0, 0);
  EXPECT_EQ(changes, 1) << "one change, not one more from the library's call";
  EXPECT_NEAR(vbr->GetBitRate(), expected, expected * 0.05);

  // Checks both ends of the table, the seam at 79 and 80 where the first ID3 v1 list passes into
  // the later additions, and the first index beyond, which gives an empty name.
  EXPECT_EQ(ID3GenreCount, 126);
  EXPECT_EQ(ID3GenreName(0), "Blues");
  EXPECT_EQ(ID3GenreName(79), "Hard Rock");
  EXPECT_EQ(ID3GenreName(80), "Folk");
  EXPECT_EQ(ID3GenreName(125), "Dance Hall");
  EXPECT_EQ(ID3GenreName(126), "");
}

TEST_F(Mpeg, FilesThatAreAndAreNotMpegAudio) {
  const std::string mp3 = ReadBytes(Fixture("cbr128.mp3"));
  std::string junk(20000, '\0');
  // Computed from the index, so the junk is varied but the same on every run.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = char((i * 2654435761u) >> 13);
  struct Case {
    const char* name;
    std::string bytes;
    bool mpeg;      // IsMpegFile
    bool attaches;  // the decoder takes it
  };
  const std::string pcm = Riff(PcmFmt(16, 2, 44100) + Chunk("data", std::string(4000, '\x11')));
  const std::string wrapped =
      Riff(Chunk("fmt ", FmtBody(0x55, 2, 44100, 16000, 1, 0) + Le16(12) + std::string(12, '\0')) + Chunk("data", mp3));
  // The format tag alone satisfies IsMpegFile, while the decoder looks for frames and finds none.
  // This is the one case where the two columns differ.
  const std::string wrappedJunk = Riff(Chunk("fmt ", FmtBody(0x50, 2, 44100, 16000, 1, 0)) + Chunk("data", junk));
  // Both sizes claim nearly 2 GiB, so probe and decoder have to go by where the file really ends.
  const std::string lyingWrap =
      Riff(Chunk("fmt ", FmtBody(0x55, 2, 44100, 16000, 1, 0)) + Chunk("data", mp3, 0x7FFFFFF0), 0x7FFFFFF0);
  // In "junkthenmp3.mp3" a good stream follows 10,000 bytes of junk and the file is still refused,
  // which limits how far the search for a first frame may go. The half file is accepted because
  // its beginning is intact.
  const Case cases[] = {
      {"pcm.wav", pcm, false, false},
      {"junk.mp3", junk, false, false},
      {"empty.mp3", "", false, false},
      {"riff55.wav", wrapped, true, true},
      {"riff50junk.wav", wrappedJunk, true, false},
      {"lyingwrap.wav", lyingWrap, true, true},
      {"junkthenmp3.mp3", junk.substr(0, 10000) + mp3, false, false},
      {"truncated.mp3", mp3.substr(0, mp3.size() / 2), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(folder / c.name, c.bytes);
    EXPECT_EQ(IsMpegFile(folder / c.name), c.mpeg);
    auto* file = NewObject<TZelMPEGFile>(form.get());
    if (c.attaches) {
      file->SetFileName(folder / c.name);
      EXPECT_FALSE(file->GetEmpty());
      EXPECT_EQ(file->GetSampleRate(), 44100);
    } else {
      EXPECT_THROW(file->SetFileName(folder / c.name), EZelMpegError);
      // A refused name must not leave a half-attached file behind, so neither contents nor a
      // format may remain.
      EXPECT_TRUE(file->GetEmpty());
      EXPECT_EQ(file->GetWaveFormat(), nullptr);
    }
  }
  // The wrapped stream decodes as the bare one.
  ExpectLikePeer(Decode(NewFile(folder / "riff55.wav")), ReadBytes(Fixture("cbr128.raw")));
  EXPECT_FALSE(IsMpegFile(folder / "missing.mp3"));
  EXPECT_FALSE(IsMpegFile(""));
  // This check goes by the file name: the contents are MPEG audio, yet .wav is not among the
  // extensions.
  EXPECT_FALSE(TZelMPEGFile::IsValidFile(folder / "riff55.wav")) << "not an extension of the class";
  EXPECT_TRUE(TZelMPEGFile::IsValidFile(Fixture("cbr128.mp3")));
  // Refusals are reported by exception or result; none of them may open a box.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Mpeg, TheClassIsProbedFirst) {
  FileClasses().Register(FileClassOf<TZelWaveFile>(), 5);
  // Registered second but with the smaller number, so being first in the list shows that the
  // number decides and not the order of registering.
  FileClasses().Register(FileClassOf<TZelMPEGFile>(), 1);
  ASSERT_GE(FileClasses().Entries().size(), 2u);
  EXPECT_EQ(FileClasses().Entries().front().Class, &FileClassOf<TZelMPEGFile>());
  EXPECT_EQ(FindFileClass(ftMpeg), &FileClassOf<TZelMPEGFile>());
  auto* file = FindFileClass(ftMpeg)->Create(form.get());
  EXPECT_EQ(file->FileClass().GetFilter(), "MPEG Files (*.mp?;*.atx)|*.mp2;*.mp3;*.atx|Antex Files (*.atx)|*.atx");
}

// ---- The binding --------------------------------------------------------------------

TEST_F(Mpeg, MissingAndOldLibrariesReportAtEveryAttempt) {
  // The fixture has loaded the real library already; it is released so that each attempt below
  // starts with nothing bound.
  UnloadMpegDll();
  struct Case {
    const char* library;
    const char* box;
  };
  for (const Case& c : {Case{"NoSuchDecoder.DLL", "Unable to load ZelMPEG32.DLL"},
                        Case{"ZelMPEGOldVersion.DLL", "Invalid Mpeg Decoder DLL version"},
                        Case{"ZelMPEGMissingEntry.DLL", "Invalid Mpeg Decoder DLL version"}}) {
    SCOPED_TRACE(c.library);
    boxes.clear();
    EXPECT_FALSE(LoadMpegDll(c.library));
    // Repeated because a failure must not be remembered: the second attempt tries again and
    // reports again.
    EXPECT_FALSE(LoadMpegDll(c.library));
    EXPECT_EQ(boxes, (std::vector<std::string>{c.box, c.box})) << "one box per attempt";
    // A library that loads but is refused has to be released again, or it would stay in the
    // process.
    EXPECT_EQ(GetModuleHandleA(c.library), nullptr) << "not kept loaded";
  }
  // Failed attempts must not stop the real library from being bound afterwards.
  ASSERT_TRUE(LoadMpegDll());
}

// ---- The decoder's rules, against a library that fails on purpose ------------------

TMpegEntryPoints gReal;
// The replacements are plain functions in a table and cannot capture anything, so what they record
// and what steers them is global.
std::vector<int32_t> gPositions;
bool gFailReads = false;

// Notes the frame and passes the call on, so seeking works as usual while the test sees what the
// library was asked for.
int32_t MPEG_API RecordPosition(TMpegHandle H, int32_t Frame) {
  gPositions.push_back(Frame);
  return gReal.SetPosition(H, Frame);
}
int32_t MPEG_API FailingRead(TMpegHandle H, void* Buffer, int32_t Count) {
  // The library reports a failure as the negative of its error code, while counts of bytes are
  // zero or more.
  if (gFailReads) return -mpegErrNotOpen;
  return gReal.ReadDataBytes(H, Buffer, Count);
}
int32_t MPEG_API NoTimePerFrame(TMpegHandle H, TMpegFileInfo* Info) {
  // The real call comes first, because it fills the record and would overwrite the zero.
  const int32_t r = gReal.GetFileInfo(H, Info);
  Info->MsPerFrame = 0;
  return r;
}

class MpegFake : public Mpeg {
 protected:
  void SetUp() override {
    // The base loads the library, so the entry points can be copied only after it.
    Mpeg::SetUp();
    gReal = MpegEntryPoints();
    gPositions.clear();
    gFailReads = false;
  }
  void TearDown() override {
    // Undone for every test of this fixture, since the binding is shared by the whole process.
    BindMpegEntryPoints(gReal);
    Mpeg::TearDown();
  }
  void Bind(void (*Change)(TMpegEntryPoints&)) {
    // Starts from a copy of the real table, so that a test replaces just the entries it names and
    // the rest keep working.
    TMpegEntryPoints fake = gReal;
    Change(fake);
    BindMpegEntryPoints(fake);
  }
};

TEST_F(MpegFake, AnOpenSeekGoesTwoFramesBackAndReadsForward) {
  Bind([](TMpegEntryPoints& E) { E.SetPosition = &RecordPosition; });
  TZelMPEGFile* file = NewFile(Fixture("cbr128.mp3"));
  file->SetPosition(30);
  driver->SetInput(file);
  driver->Opened();
  driver->Started();
  // Drops the seeks made while closed and on opening, leaving only the one under test.
  gPositions.clear();
  file->SetPosition(30);
  // 30 - 2 = 28. Layer III frames can draw on bits stored in earlier ones, so the decoder needs a
  // run-up before frame 30 sounds right.
  EXPECT_EQ(gPositions, std::vector<int32_t>{28});
  EXPECT_EQ(file->GetPosition(), 30);
  file->SetPosition(1);
  // 1 - 2 would be -1, so the run-up is cut off at frame 0.
  EXPECT_EQ(gPositions.back(), 0) << "never below the first frame";
  driver->Closed();
  gPositions.clear();
  file->SetPosition(30);
  // Nothing is being decoded, so no run-up is needed and the frame is passed as it is.
  EXPECT_EQ(gPositions, std::vector<int32_t>{30}) << "closed: the frame itself";
}

TEST_F(MpegFake, AHandledReadFailureGivesAFewBytesOfSilence) {
  Bind([](TMpegEntryPoints& E) { E.ReadDataBytes = &FailingRead; });
  TZelMPEGFile* file = NewFile(Fixture("cbr128.mp3"));
  driver->SetInput(file);
  driver->Opened();
  driver->Started();
  // One good read first, so the buffer has held real sound before the failure.
  EXPECT_FALSE(driver->Pull().Bytes.empty());
  gFailReads = true;
  EXPECT_THROW(driver->Pull(), EZelMpegError) << "unhandled, it passes on";
  int errors = 0;
  file->OnError = [&](TObject*, bool& Handled) {
    ++errors;
    // Setting this keeps the exception from leaving the pull, and the chain goes on with a
    // substitute.
    Handled = true;
  };
  const TChainDriver::TPulled pulled = driver->Pull();
  EXPECT_EQ(errors, 1);
  // Four zero bytes are one sample frame of 16-bit stereo.
  EXPECT_EQ(pulled.Bytes, std::vector<uint8_t>(4, 0)) << "four bytes of silence, not what the buffer held";
  driver->Closed();
}

TEST_F(MpegFake, NoTimePerFrameMeansPositionZero) {
  Bind([](TMpegEntryPoints& E) { E.GetFileInfo = &NoTimePerFrame; });
  TZelMPEGFile* file = NewFile(Fixture("cbr128.mp3"));
  // Turning a time into a frame divides by the time per frame, which is 0 here. The position must
  // stay at 0 and not come from that division.
  file->SetTimePosition(500);
  EXPECT_EQ(file->GetPosition(), 0);
  EXPECT_EQ(file->GetTimePosition(), 0);
}

}  // namespace
