// The display connector, driven by hand on an injected clock: which frame each display
// gets on each pass, when, and what resets them.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "displays/ZelConect.h"
#include "engine/ZelPCMSup.h"
#include "ConnectorSupport.h"

namespace {

using testsupport::TRecordingDisplay;

// The tests' time in microseconds, shared by whichever rig is alive. The rig's constructor puts it
// back to 0, so the clock of one test does not carry over into the next.
int64_t gNow = 0;
int64_t FakeClock() { return gNow; }

// A connector fed 16-bit stereo at 44100 Hz (176400 bytes a second) in blocks of 8192
// bytes, handing out only when Refresh asks, on this thread.
struct TRig {
  TOwned<TZelConnector> C{NewObject<TZelConnector>(nullptr)};
  std::vector<TOwned<TRecordingDisplay>> Displays;

  // The format goes in last, once the clock, the hand-out mode and the block size are set. Bytes a
  // second are Rate * Channels * Bits / 8, here 44100 * 2 * 2 = 176400, and the due times expected
  // by the tests are worked out from that figure.
  explicit TRig(int Bits = 16, int Channels = 2, int Rate = 44100) {
    gNow = 0;
    C->SetClock(&FakeClock);
    C->SetRealTime(false);
    C->SetAutoTrigger(false);
    C->SetBufferSize(8192);
    WAVEFORMATEX f;
    BuildPCMFormat(f, Bits, Channels, Rate);
    C->SetWaveFormat(&f);
  }
  // Lets the displays go while the connector whose slots hold them still exists; a display leaves
  // its slots as it is destroyed.
  ~TRig() { Displays.clear(); }
  // Kind and frame size are set before SetSlot, because SetSlot refuses a display whose kind does
  // not match the slot. Displays owns the object, so the returned pointer is good while its entry
  // is. Entries stand in the order of the Add calls, which the tests rely on when they index
  // Displays.
  TRecordingDisplay* Add(TZelConnectorSlot Slot, TZelDisplayKind Kind, int32_t FrameBytes) {
    Displays.emplace_back(NewObject<TRecordingDisplay>(nullptr));
    TRecordingDisplay* d = Displays.back().get();
    d->Kind = Kind;
    d->FrameBytes = FrameBytes;
    C->SetSlot(Slot, d);
    return d;
  }
  void Start() {
    C->Opened();
    C->Started();
  }
  // Sample frame k holds First + k in both channels.
  void Store(int Frames = 2048, int First = 0) { C->StoreBlock(testsupport::CountingBlock(Frames, First).data(), Frames * 4); }
  // The clock moves before Refresh, which measures the frames' due times against it. Passing the
  // same time twice is allowed and shows what a second pass at that moment hands out.
  void Pass(int64_t Now) {
    gNow = Now;
    C->Refresh();
  }
};

TEST(ZelConnector, FramesFallDueAsTheClockReachesThem) {
  const struct {
    TZelDisplayKind Kind;
    int32_t FrameBytes;
    std::vector<std::pair<int64_t, std::vector<int32_t>>> Passes;  // clock, frames handed
  } cases[] = {
      // 4096 bytes: one FFT of 1024 at 176400 bytes a second, due every 23219 us.
      {dkSpectrum, 4096, {{0, {0}}, {23218, {}}, {23219, {4096}}, {1000000, {}}}},
      // 200 bytes due every 1133.8 us; late passes still hand one frame each, in order.
      {dkLevel, 200, {{0, {0}}, {1132, {}}, {1133, {200}}, {1133, {}}, {100000, {400}}, {100000, {600}}}},
      {dkSpectrogram, 2048, {{0, {0}}, {11608, {}}, {11609, {2048}}}},
  };
  for (const auto& c : cases) {
    TRig rig;
    TRecordingDisplay* d = rig.Add(c.Kind == dkSpectrogram ? slSpectrogram1 : c.Kind == dkSpectrum ? slSpectrum1 : slLevel1,
                                   c.Kind, c.FrameBytes);
    rig.Start();
    rig.Store();
    for (const auto& [now, frames] : c.Passes) {
      // Cleared before the pass, so the comparison sees this pass's frames alone and an empty list
      // in the table means that nothing was handed.
      d->Frames.clear();
      rig.Pass(now);
      EXPECT_EQ(d->Frames, frames) << "kind " << c.Kind << " at " << now;
    }
  }
}

TEST(ZelConnector, EachGroupGetsOneFramePerPassUntilTheBlockIsUsedUp) {
  TRig rig;
  TRecordingDisplay* level = rig.Add(slLevel1, dkLevel, 200);
  TRecordingDisplay* wide = rig.Add(slLevel2, dkLevel, 400);
  TRecordingDisplay* spectrum = rig.Add(slSpectrum3, dkSpectrum, 4096);
  TRecordingDisplay* light = rig.Add(slLight1, dkLight, 2048);
  int passes = 0;
  rig.C->OnTrigger = [&](TObject* Sender) {
    EXPECT_EQ(Sender, rig.C.get());
    ++passes;
  };
  rig.Start();
  rig.Store();
  // Ten seconds is far past the 46 ms the block lasts, so every frame in it is due and the limit
  // of one frame a pass is what holds the displays back.
  rig.Pass(10000000);
  EXPECT_EQ(level->Frames, std::vector<int32_t>{0});
  EXPECT_EQ(spectrum->Frames, std::vector<int32_t>{0});
  for (int i = 0; i < 40; ++i) rig.Pass(10000000);
  // The pair steps by its larger frame; each reads its own size from the same start.
  std::vector<int32_t> steps;
  // Gives 0 to 7600, 20 starts: 7600 + 400 = 8000 still fits in 8192 and 8000 + 400 does not. The
  // 200-byte display therefore sees just the first half of each 400-byte step.
  for (int32_t o = 0; o + 400 <= 8192; o += 400) steps.push_back(o);
  EXPECT_EQ(level->Frames, steps);
  EXPECT_EQ(wide->Frames, steps);
  EXPECT_EQ(spectrum->Frames, (std::vector<int32_t>{0, 4096}));
  EXPECT_EQ(light->Frames, (std::vector<int32_t>{0, 2048, 4096, 6144}));
  EXPECT_EQ(passes, 41) << "OnTrigger fires after every pass, frames or not";

  // A new block starts every group again from its beginning.
  rig.Store(2048, 5000);
  rig.Pass(10000000);
  // A frame is recorded as its first sample times 4. For a block counting from 0 that equals the
  // byte offset; for this one, counting from 5000, the first frame reads 20000, which no frame of
  // the old block could give.
  EXPECT_EQ(level->Frames.back(), 5000 * 4);
  EXPECT_EQ(spectrum->Frames.back(), 5000 * 4);
}

// The clock stays at 0, where with synchronizing only the first frame would be due. The second
// pass still hands offset 3000. Passes three and four hand nothing, since 6000 + 3000 runs past
// 8192.
TEST(ZelConnector, WithoutSynchronizeEveryPassHandsTheNextFrame) {
  TRig rig;
  rig.C->SetSynchronize(false);
  TRecordingDisplay* d = rig.Add(slSpectrum1, dkSpectrum, 3000);
  rig.Start();
  rig.Store();
  for (int i = 0; i < 4; ++i) rig.Pass(0);
  EXPECT_EQ(d->Frames, (std::vector<int32_t>{0, 3000}));
}

TEST(ZelConnector, ABlockShorterThanAFrameHandsNothing) {
  TRig rig;
  TRecordingDisplay* d = rig.Add(slLevel1, dkLevel, 200);
  rig.Start();
  rig.Store(25);  // 100 bytes
  for (int i = 0; i < 3; ++i) rig.Pass(1000000);
  EXPECT_TRUE(d->Frames.empty());
  // 50 sample frames of 4 bytes are 200 bytes, so a frame that ends exactly at the block's end
  // counts as fitting. The two further passes do not hand it again.
  rig.Store(50);  // exactly one frame
  for (int i = 0; i < 3; ++i) rig.Pass(1000000);
  EXPECT_EQ(d->Frames, std::vector<int32_t>{0});
}

TEST(ZelConnector, SlotsTakeTheirKindOnceAPairButASpectrumTwice) {
  TRig rig;
  TRecordingDisplay* level = rig.Add(slLevel1, dkLevel, 200);
  // Offering the display to the second slot of its pair raises no error; the slot simply stays
  // empty. A wrong kind, further down, throws instead.
  rig.C->SetSlot(slLevel2, level);
  EXPECT_EQ(rig.C->GetSlot(slLevel2), nullptr) << "the other slot of a pair holds it";
  TRecordingDisplay* spectrum = rig.Add(slSpectrum1, dkSpectrum, 4096);
  rig.C->SetSlot(slSpectrum4, spectrum);
  EXPECT_EQ(rig.C->GetSlot(slSpectrum4), spectrum);
  EXPECT_THROW(rig.C->SetSlot(slMeter1, level), EZelConnectorError);
  TOwned<TComponent> plain(NewObject<TComponent>(nullptr));
  EXPECT_THROW(rig.C->SetSlot(slOscope1, plain.get()), EZelConnectorError);
  EXPECT_EQ(rig.C->GetSlot(slMeter1), nullptr);
  rig.Start();
  rig.Store();
  rig.Pass(0);
  // One pass hands this display two frames with the same start, one for each spectrum slot that
  // holds it.
  EXPECT_EQ(spectrum->Frames, (std::vector<int32_t>{0, 0}));

  // A display that goes leaves its slots.
  rig.Displays[1].reset();
  EXPECT_EQ(rig.C->GetSlot(slSpectrum1), nullptr);
  EXPECT_EQ(rig.C->GetSlot(slSpectrum4), nullptr);
  rig.Pass(100000);
  // One frame from the pass at 0 and one from the pass at 100000: the remaining display is served
  // as before.
  EXPECT_EQ(level->Frames.size(), 2u);
}

TEST(ZelConnector, FormatsGoToTheSlotsInOrderAndStopAtARefusal) {
  TRig rig;
  std::vector<std::string> order;
  const struct {
    TZelConnectorSlot Slot;
    TZelDisplayKind Kind;
    const char* Name;
  } slots[] = {{slSpectrogram2, dkSpectrogram, "spectrogram2"}, {slLevel2, dkLevel, "level2"},
               {slSpectrum3, dkSpectrum, "spectrum3"}, {slOscope1, dkOscope, "oscope1"}, {slMeter1, dkMeter, "meter1"}};
  // Added in an order unlike that of the slots, so the recorded sequence can come only from the
  // connector's own walk over them.
  for (const auto& s : slots) rig.Add(s.Slot, s.Kind, 256);
  // The handlers are hooked up after the displays are in their slots, so order holds just the
  // formats sent by the SetWaveFormat calls below.
  for (size_t i = 0; i < std::size(slots); ++i)
    rig.Displays[i]->OnFormat = [&order, name = std::string(slots[i].Name)](const WAVEFORMATEX& f) {
      EXPECT_EQ(f.nSamplesPerSec, 22050u);
      order.push_back(name);
    };
  WAVEFORMATEX f;
  BuildPCMFormat(f, 8, 1, 22050);
  rig.C->SetWaveFormat(&f);
  EXPECT_EQ(order, (std::vector<std::string>{"level2", "meter1", "oscope1", "spectrum3", "spectrogram2"}));

  order.clear();
  // Entry 3 is the display in slOscope1. The two slots ahead of it have taken the new format by
  // the time it refuses, and they are not asked again; the spectrum and the spectrogram behind it
  // are not reached.
  rig.Displays[3]->RefuseFormat = true;  // the oscilloscope
  BuildPCMFormat(f, 16, 1, 22050);
  EXPECT_THROW(rig.C->SetWaveFormat(&f), EZelConnectorError);
  EXPECT_EQ(order, (std::vector<std::string>{"level2", "meter1"}));
}

// The reset on stopping depends on RefreshOnStop, the end of hand-out does not: the block stored
// after Stopped is not handed in either case, and the count stays at the one frame from before.
TEST(ZelConnector, StopEndsHandOutAndResetsTheDisplays) {
  for (bool refreshOnStop : {true, false}) {
    TRig rig;
    rig.C->SetRefreshOnStop(refreshOnStop);
    TRecordingDisplay* d = rig.Add(slLevel1, dkLevel, 200);
    rig.Start();
    EXPECT_TRUE(rig.C->IsActive());
    rig.Store();
    rig.Pass(0);
    rig.C->Stopped();
    EXPECT_FALSE(rig.C->IsActive());
    EXPECT_EQ(d->Resets, refreshOnStop ? 1 : 0);
    rig.Store();
    rig.Pass(1000000);
    EXPECT_EQ(d->Frames.size(), 1u);
    // Started again, it begins with the next block.
    rig.C->Started();
    // Nothing comes from this pass although a block was stored while stopped, so that block is not
    // kept for the restart. The next Store begins at sample 100, recorded as 100 * 4 = 400.
    rig.Pass(1000000);
    EXPECT_EQ(d->Frames.size(), 1u);
    rig.Store(2048, 100);
    rig.Pass(1000000);
    EXPECT_EQ(d->Frames.back(), 400);
  }
}

TEST(ZelConnector, DisablingResetsTheDisplaysAndStopsHandOut) {
  TRig rig;
  TRecordingDisplay* d = rig.Add(slLevel1, dkLevel, 200);
  TRecordingDisplay* s = rig.Add(slSpectrum2, dkSpectrum, 4096);
  rig.Start();
  // Disabling a running connector resets each display once, there and then, without waiting for a
  // pass. The block stored while it is disabled is dropped, so enabling it again hands nothing
  // until the next Store.
  rig.C->SetEnabled(false);
  EXPECT_EQ(d->Resets, 1);
  EXPECT_EQ(s->Resets, 1);
  rig.Store();
  rig.Pass(1000000);
  EXPECT_TRUE(d->Frames.empty());
  rig.C->SetEnabled(true);
  rig.Pass(1000000);
  EXPECT_TRUE(d->Frames.empty()) << "nothing was stored while disabled";
  rig.Store();
  rig.Pass(1000000);
  EXPECT_EQ(d->Frames, std::vector<int32_t>{0});
}

TEST(ZelConnector, TheOscilloscopeStartsItsFrameAtTheTriggerFlank) {
  for (TZelTriggerMode mode : {tmNone, tmUpFlank}) {
    TRig rig;
    rig.C->SetTriggerMode(mode);
    TRecordingDisplay* marker = rig.Add(slLevel1, dkLevel, 8192);  // gets the block's start
    TRecordingDisplay* scope = rig.Add(slOscope2, dkOscope, 1024);
    rig.Start();
    // Below zero for 100 sample frames, then above.
    std::vector<int16_t> pcm(4096, -1000);
    // 200 samples are 100 stereo sample frames of 4 bytes, which puts the upward flank at byte
    // 400. With tmUpFlank the first scope frame starts there and the second 1024 bytes on, at
    // 1424; with tmNone they start at 0 and 1024.
    std::fill(pcm.begin() + 200, pcm.end(), int16_t(1000));
    rig.C->StoreBlock(pcm.data(), 8192);
    rig.Pass(1000000);
    rig.Pass(1000000);
    // The marker's frame is as large as the block, so it gets exactly one, and its address is the
    // base from which the scope's starts are measured.
    ASSERT_EQ(marker->Pointers.size(), 1u);
    std::vector<int32_t> starts;
    for (const uint8_t* p : scope->Pointers) starts.push_back(int32_t(p - marker->Pointers[0]));
    if (mode == tmNone) EXPECT_EQ(starts, (std::vector<int32_t>{0, 1024}));
    else EXPECT_EQ(starts, (std::vector<int32_t>{400, 1424}));
  }

  // Scrolling and accelerated, it moves on by its quarter step.
  TRig rig;
  TRecordingDisplay* scope = rig.Add(slOscope1, dkOscope, 1024);
  scope->Scroll = scope->Accelerate = true;
  scope->Quarter = 256;
  rig.Start();
  rig.Store();
  for (int i = 0; i < 3; ++i) rig.Pass(1000000);
  EXPECT_EQ(scope->Frames, (std::vector<int32_t>{0, 256, 512}));
}

// Unlike the level pair, the two spectrograms do not share the larger step. The accelerated one
// moves by 4096 / 4 = 1024 and ends at 4096, as 5120 + 4096 exceeds 8192; the plain one moves by
// its whole frame. Eight passes are more than either needs.
TEST(ZelConnector, SpectrogramsStepOnTheirOwn) {
  TRig rig;
  TRecordingDisplay* quick = rig.Add(slSpectrogram1, dkSpectrogram, 4096);
  quick->Accelerate = true;
  TRecordingDisplay* plain = rig.Add(slSpectrogram2, dkSpectrogram, 2048);
  rig.Start();
  rig.Store();
  for (int i = 0; i < 8; ++i) rig.Pass(1000000);
  // Accelerated frames overlap by three quarters and stop where a whole one no longer fits.
  EXPECT_EQ(quick->Frames, (std::vector<int32_t>{0, 1024, 2048, 3072, 4096}));
  EXPECT_EQ(plain->Frames, (std::vector<int32_t>{0, 2048, 4096, 6144}));
}

TEST(ZelConnector, PausedTheSilentBlockIsHandedAgainFromItsStart) {
  TRig rig(8, 1, 11025);
  TRecordingDisplay* d = rig.Add(slLevel1, dkLevel, 1024);
  rig.C->SetBufferSize(2048);
  rig.Start();
  std::vector<uint8_t> bytes(2048, 200);
  rig.C->StoreBlock(bytes.data(), 2048);
  rig.Pass(0);
  rig.C->Paused();
  rig.C->StoreBlock(bytes.data(), 2048);  // ignored while paused
  rig.Pass(1000000);
  rig.Pass(1000000);
  // The block holds two frames of 1024 bytes, one handed before the pause and one after it, so the
  // second late pass finds it used up.
  ASSERT_EQ(d->FirstBytes.size(), 2u);
  EXPECT_EQ(d->FirstBytes[1], 128) << "silence of 8-bit data";
  // The pause tick stamps the silent block anew, from its start.
  gNow = 2000000;
  rig.C->PauseTick();
  rig.Pass(2000000);
  rig.Pass(2000000 + 92878);  // 1024 bytes at 11025 a second: 92879.8 us
  rig.Pass(2000000 + 92879);
  EXPECT_EQ(d->FirstBytes, (std::vector<int32_t>{200, 128, 128, 128}));
  rig.C->Restarted();
  // Once restarted, a pause tick no longer brings the silent block back, and the count stays at 4.
  rig.C->PauseTick();
  rig.Pass(3000000);
  EXPECT_EQ(d->FirstBytes.size(), 4u);
}

TEST(ZelConnector, AFlushSilencesWhatIsLeftOfTheBlock) {
  for (int bits : {8, 16}) {
    TRig rig(bits, 1, 11025);
    TRecordingDisplay* d = rig.Add(slLevel1, dkLevel, 512);
    rig.C->SetBufferSize(2048);
    rig.Start();
    std::vector<uint8_t> bytes(2048, 200);
    rig.C->StoreBlock(bytes.data(), 2048);
    rig.Pass(1000000);
    rig.C->Flushed();
    rig.Pass(1000000);
    rig.Pass(1000000);
    // Silence depends on the sample format: 8-bit PCM is unsigned with its middle at 128, 16-bit
    // PCM is signed with its middle at 0. Only the bytes not yet handed can change, so the first
    // entry stays 200.
    EXPECT_EQ(d->FirstBytes, (std::vector<int32_t>{200, bits == 8 ? 128 : 0, bits == 8 ? 128 : 0})) << bits;
  }
}

TEST(ZelConnector, ThePauseIntervalFollowsTheBlockDuration) {
  // The blocks last 185.8, 23.2, 1024, 92.9 and 500 ms. The first is rounded to 186 and the last
  // is taken as it is; the other three, the shortest two and the longest, give 25.
  const struct {
    int32_t BufferSize;
    int Bits, Channels, Rate;
    int32_t Expected;
  } cases[] = {{2048, 8, 1, 11025, 186}, {4096, 16, 2, 44100, 25}, {8192, 8, 1, 8000, 25}, {16384, 16, 2, 44100, 25},
               {4000, 8, 1, 8000, 500}};
  for (const auto& c : cases) {
    WAVEFORMATEX f;
    BuildPCMFormat(f, c.Bits, c.Channels, c.Rate);
    EXPECT_EQ(TZelConnector::PauseInterval(c.BufferSize, f), c.Expected) << c.BufferSize << " at " << c.Rate;
  }
}

TEST(ZelConnector, RealTimeCannotChangeWhileTheChainIsOpen) {
  TRig rig;
  rig.C->Opened();
  try {
    rig.C->SetRealTime(true);
    ADD_FAILURE() << "no error";
  } catch (const EZelConnectorError& e) {
    EXPECT_STREQ(e.what(), "Change to property while device was open");
  }
  EXPECT_FALSE(rig.C->GetRealTime());
}

TEST(ZelConnector, ACompressedChainIsConvertedThroughTheACM) {
  for (bool autoConvert : {true, false}) {
    TRig rig;
    rig.C->SetAutoConvert(autoConvert);
    TRecordingDisplay* d = rig.Add(slSpectrum1, dkSpectrum, 512);
    WAVEFORMATEX mulaw{WAVE_FORMAT_MULAW, 1, 8000, 8000, 1, 8, 0};
    rig.C->SetBufferSize(1024);
    // Forgets the formats received up to here, so that without conversion the list must still be
    // empty after the mu-law format is set.
    d->Formats.clear();
    rig.C->SetWaveFormat(&mulaw);
    rig.Start();
    EXPECT_EQ(rig.C->IsActive(), autoConvert);
    EXPECT_EQ(rig.C->IsConverting(), autoConvert);
    // mu-law 0x80 is the largest positive value, 0xFF zero.
    std::vector<uint8_t> bytes(1024, 0xFF);
    // One mu-law byte becomes one 16-bit sample, so the 1024 bytes turn into 2048 and these 256
    // loud ones into 512, exactly the first frame. The second frame then starts on zero.
    std::fill(bytes.begin(), bytes.begin() + 256, uint8_t(0x80));
    rig.C->StoreBlock(bytes.data(), 1024);
    for (int i = 0; i < 4; ++i) rig.Pass(1000000);
    if (!autoConvert) {
      EXPECT_TRUE(d->Formats.empty());
      EXPECT_TRUE(d->Frames.empty());
      continue;
    }
    ASSERT_FALSE(d->Formats.empty());
    const WAVEFORMATEX& f = d->Formats.back();
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    EXPECT_EQ(rig.C->GetStoredBytes(), 2048);
    // 512-byte frames of 16-bit data: the first starts in the loud part.
    ASSERT_EQ(d->FirstSamples.size(), 4u);
    EXPECT_EQ(d->FirstSamples[0], 32124);
    EXPECT_EQ(d->FirstSamples[1], 0);
  }
}

// Each block is filled with a single number and neighbouring blocks differ, so a frame mixing two
// blocks shows up as samples that are not all equal. 512 samples are the whole 1024-byte frame.
TEST(ZelConnector, BlocksArrivingWhileOthersAreHandedOutAreNeverTorn) {
  TRig rig;
  rig.C->SetSynchronize(false);
  TRecordingDisplay* d = rig.Add(slSpectrum1, dkSpectrum, 1024);
  std::atomic<int> torn{0};
  d->OnFrame = [&](const void* Data) {
    const auto* s = static_cast<const int16_t*>(Data);
    for (int i = 1; i < 512; ++i)
      if (s[i] != s[0]) return void(++torn);
  };
  rig.Start();
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    std::vector<int16_t> pcm(4096);
    for (int16_t block = 1; !stop; ++block) {
      std::fill(pcm.begin(), pcm.end(), block);
      rig.C->StoreBlock(pcm.data(), 8192);
    }
  });
  const DWORD start = GetTickCount();
  int cycles = 0;
  // The 3 second limit ends the loop if hand-out stalls; the frame count checked at the end then
  // fails instead of the test hanging.
  while (d->Frames.size() < 300 && GetTickCount() - start < 3000) {
    rig.Pass(0);
    // The chain stops and starts again under the feeder's hands.
    if (++cycles % 50 == 0) {
      rig.C->Stopped();
      rig.C->Started();
    }
  }
  // Must come before join, since the feeder loops until it sees the flag.
  stop = true;
  feeder.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GE(d->Frames.size(), 300u);
}

}  // namespace
