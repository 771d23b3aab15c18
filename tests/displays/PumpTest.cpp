// The connectors' shared pump on the real message loop: frames at the pace of the sound,
// one tick chain per pumping connector, and a pump that survives failures, restarts,
// destruction and a change of trigger method.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Application.h"
#include "displays/ZelConect.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"
#include "ConnectorSupport.h"

namespace {

using testsupport::TRecordingDisplay;

// Failures that reach the application's handler, captured instead of shown.
class TCapturedErrors {
 public:
  // Keeps the handler found on entry. Application is shared by all the tests, and the new handler
  // holds this object's address, so the destructor has to put the old one back.
  TCapturedErrors() : FOld(Application->OnException) {
    Application->OnException = [this](TObject*, Exception& e) { Messages.push_back(e.what()); };
  }
  ~TCapturedErrors() { Application->OnException = FOld; }
  std::vector<std::string> Messages;

 private:
  TExceptionEvent FOld;
};

// A buffer of 8192 bytes is 2048 sample frames of 4 bytes, or about 46 ms at 44100 Hz.
TOwned<TZelConnector> NewConnector() {
  TOwned<TZelConnector> c(NewObject<TZelConnector>(nullptr));
  c->SetBufferSize(8192);
  WAVEFORMATEX f;
  BuildPCMFormat(f, 16, 2, 44100);
  c->SetWaveFormat(&f);
  return c;
}

// FrameBytes sets how much sound one display frame covers: 4096 bytes are 1024 sample frames,
// about 23 ms, and 200 bytes are 50, about 1.1 ms.
TOwned<TRecordingDisplay> NewDisplay(TZelDisplayKind Kind, int32_t FrameBytes) {
  TOwned<TRecordingDisplay> d(NewObject<TRecordingDisplay>(nullptr));
  d->Kind = Kind;
  d->FrameBytes = FrameBytes;
  return d;
}

void Start(TZelConnector* c) {
  c->Opened();
  c->Started();
}

// Runs the message loop until done says so; the pump's ticks keep the loop inside them
// until no connector pumps any more.
void RunUntil(const std::function<bool()>& done, DWORD limitMs = 10000) {
  // The limit is tested only between calls of ProcessMessages, so it cannot end a running pump:
  // OnTrigger has to call Stopped once the test has what it needs. The unsigned difference stays
  // right when the tick count wraps.
  const DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < limitMs) {
    Application->ProcessMessages();
    Sleep(1);
  }
}

// The first sample frame of each delivered piece tells where it came from, the block in the right
// channel and the position in the left, so its arrival can be compared with the moment that sound
// was due.
TEST(ZelConnectorPump, FramesFollowTheSoundNeverAheadOfIt) {
  TOwned<TZelConnector> c = NewConnector();
  TOwned<TRecordingDisplay> spectrum = NewDisplay(dkSpectrum, 4096), level = NewDisplay(dkLevel, 200);
  c->SetSlot(slSpectrum1, spectrum.get());
  c->SetSlot(slLevel1, level.get());
  constexpr int kBlocks = 12;
  std::vector<int64_t> sent(kBlocks, 0);
  struct TFrame {
    int64_t Time;
    int Block, Offset;
  };
  std::vector<TFrame> frames[2];
  auto record = [&](std::vector<TFrame>& into) {
    return [&into](const void* Data) {
      int16_t s[2];
      std::memcpy(s, Data, 4);
      // The left sample counts sample frames of 4 bytes, so times 4 it is the byte offset in the
      // block.
      into.push_back({GetMicroTime(), s[1], s[0] * 4});
    };
  };
  spectrum->OnFrame = record(frames[0]);
  level->OnFrame = record(frames[1]);
  std::atomic<bool> fed{false};
  bool done = false;
  c->OnTrigger = [&](TObject*) {
    // Testing fed first matters: it is set after the last write to sent, so this thread reads the
    // entry only once it is final. The 150 ms leave time for the last block's 46 ms to be shown.
    if (fed && GetMicroTime() - sent[kBlocks - 1] > 150000) {
      c->Stopped();
      done = true;
    }
  };
  Start(c.get());
  // A sound card's thread: one block every 46 ms, the left channel counting sample
  // frames, the right naming the block.
  std::thread card([&] {
    // Header and sound data share one allocation, with lpData pointing just behind the header.
    std::vector<uint8_t> buffer(sizeof(TZelBufferHeader) + 8192);
    auto* header = reinterpret_cast<TZelBufferHeader*>(buffer.data());
    header->lpData = reinterpret_cast<LPSTR>(buffer.data() + sizeof(TZelBufferHeader));
    header->dwBytesRecorded = 8192;
    auto* pcm = reinterpret_cast<int16_t*>(header->lpData);
    for (int b = 0; b < kBlocks; ++b) {
      for (int k = 0; k < 2048; ++k) pcm[2 * k] = int16_t(k), pcm[2 * k + 1] = int16_t(b);
      // Stamped before the block is handed over; a later stamp could come after the first frame's
      // arrival and make that frame look early.
      sent[size_t(b)] = GetMicroTime();
      c->BufferReady(header);
      Sleep(46);
    }
    fed = true;
  });
  RunUntil([&] { return done; });
  // Joined before the assertion, which may leave the test: destroying a thread that is still
  // joinable ends the process. After the join sent can be read freely.
  card.join();
  ASSERT_TRUE(done);
  std::vector<int64_t> lateness;
  for (const auto& list : frames)
    for (const TFrame& f : list) {
      // 176400 is the bytes per second, 44100 * 4. Offset 4096 is due 23219 microseconds after its
      // block. The product is taken in 64 bits because it passes the 32-bit range from offset 2148
      // on.
      const int64_t due = int64_t(f.Offset) * 1000000 / 176400;
      const int64_t after = f.Time - sent[size_t(f.Block)];
      EXPECT_GE(after, due) << "block " << f.Block << " offset " << f.Offset;
      // The level bar's small frames fall behind by design when passes come slower
      // than its frames; the spectrum's show the pacing.
      if (&list == &frames[0]) lateness.push_back(after - due);
    }
  // Loose bounds: most frames arrive, and soon after they fall due.
  EXPECT_GE(frames[0].size(), size_t(kBlocks));
  // A block holds 40 whole frames of 200 bytes; an eighth of them is enough, 12 * 40 / 8 = 60.
  EXPECT_GE(frames[1].size(), size_t(kBlocks * 40 / 8));
  ASSERT_FALSE(lateness.empty());
  // The median, so that a few passes delayed by a busy machine do not fail the test.
  std::nth_element(lateness.begin(), lateness.begin() + lateness.size() / 2, lateness.end());
  EXPECT_LT(lateness[lateness.size() / 2], 20000);
  EXPECT_EQ(TZelConnector::PumpCount(), 0);
}

TEST(ZelConnectorPump, StartsAndStopsBeforeTheStartMessageLeaveNoPumpRunning) {
  TOwned<TZelConnector> c = NewConnector();
  c->Opened();
  // No message is processed between these calls, so each stop comes before its start has been
  // acted on.
  for (int i = 0; i < 3; ++i) {
    c->Started();
    c->Stopped();
  }
  c->SetAutoTrigger(false);
  c->SetAutoTrigger(true);
  // A pump left counting would keep this call inside its ticks for ever.
  Application->ProcessMessages();
  EXPECT_EQ(TZelConnector::PumpCount(), 0);
  EXPECT_EQ(TZelConnector::PumpTickChains(), 0);
  EXPECT_FALSE(c->IsPumping());
}

TEST(ZelConnectorPump, FreezingAndRestartingKeepsOneTickChainPerConnector) {
  TOwned<TZelConnector> a = NewConnector(), b = NewConnector();
  // bPassesAfter counts b's passes after the last switch, and mostTicks is the highest number of
  // tick chains seen in any pass of a.
  int aPasses = 0, bPasses = 0, cycles = 0, bPassesAfter = 0, mostTicks = 0;
  bool done = false;
  b->OnTrigger = [&](TObject*) {
    ++bPasses;
    if (cycles == 50) ++bPassesAfter;
  };
  a->OnTrigger = [&](TObject*) {
    ++aPasses;
    mostTicks = std::max(mostTicks, TZelConnector::PumpTickChains());
    // Every third pass of a switches b off or on. Fifty switches are an even number, so b ends as
    // it began, triggering, and can make the 20 passes waited for.
    if (cycles < 50 && aPasses % 3 == 0) {
      b->SetAutoTrigger(!b->GetAutoTrigger());
      ++cycles;
    } else if (cycles == 50 && bPassesAfter >= 20 && !done) {
      // Both must stop here; either one still pumping would keep ProcessMessages from returning.
      a->Stopped();
      b->Stopped();
      done = true;
    }
  };
  Start(a.get());
  Start(b.get());
  RunUntil([&] { return done; });
  EXPECT_TRUE(done);
  EXPECT_TRUE(b->GetAutoTrigger());
  EXPECT_LE(mostTicks, 2);
  EXPECT_GT(bPasses, 20);
  EXPECT_EQ(TZelConnector::PumpCount(), 0);
  EXPECT_EQ(TZelConnector::PumpTickChains(), 0);
}

TEST(ZelConnectorPump, AFailingDisplayDoesNotStopThePump) {
  TCapturedErrors errors;
  TOwned<TZelConnector> c = NewConnector();
  c->SetSynchronize(false);
  TOwned<TRecordingDisplay> level = NewDisplay(dkLevel, 200);
  c->SetSlot(slLevel1, level.get());
  // Thrown at one count only. The recorded frames then grow past 3, which is why a single message
  // is expected below.
  level->OnFrame = [&](const void*) {
    if (level->Frames.size() == 3) throw std::runtime_error("display failed");
  };
  bool done = false;
  c->OnTrigger = [&](TObject*) {
    if (level->Frames.size() >= 10 && !done) {
      c->Stopped();
      done = true;
    }
  };
  Start(c.get());
  const std::vector<int16_t> block = testsupport::CountingBlock(2048, 0);
  // One block is enough: it holds 40 whole frames of 200 bytes, and the test waits for ten.
  c->StoreBlock(block.data(), 8192);
  RunUntil([&] { return done; });
  EXPECT_TRUE(done);
  EXPECT_EQ(errors.Messages, std::vector<std::string>{"display failed"});
  EXPECT_GE(level->Frames.size(), 10u);
}

TEST(ZelConnectorPump, DestroyingOneConnectorLeavesTheOthersPumping) {
  TOwned<TZelConnector> a = NewConnector(), b = NewConnector();
  int passes = 0, after = 0;
  bool done = false;
  a->OnTrigger = [&](TObject*) {
    ++passes;
    // b is destroyed while still started and from inside a's pass, so its destructor has to take
    // it out of the pump. This same pass already counts as the first without b, and the test ends
    // at pass 39.
    if (b && passes == 20) b.reset();
    if (!b && ++after == 20) {
      a->Stopped();
      done = true;
    }
  };
  Start(a.get());
  Start(b.get());
  RunUntil([&] { return done; });
  EXPECT_TRUE(done);
  // Exactly 20 also shows that a made no further pass after Stopped.
  EXPECT_EQ(after, 20);
  EXPECT_EQ(TZelConnector::PumpCount(), 0);
}

TEST(ZelConnectorPump, ChangingTheTriggerMethodMovesTheConnectorToItsTimer) {
  TOwned<TZelConnector> c = NewConnector();
  int messagePasses = 0, timerPasses = 0;
  bool done = false;
  c->OnTrigger = [&](TObject*) {
    // The method is read at the start of each pass, so the fifth message pass, which makes the
    // switch, still counts as a message pass.
    if (c->GetTriggerMethod() == tmMessage) {
      if (++messagePasses == 5) c->SetTriggerMethod(tmTimer);
      return;
    }
    EXPECT_EQ(TZelConnector::PumpCount(), 0);
    // Each pass now comes from the connector's own timer.
    EXPECT_EQ(c->GetHiTimer()->GetInterval(), 20);
    if (++timerPasses == 6) {
      c->Stopped();
      done = true;
    }
  };
  Start(c.get());
  // On the timer no tick chain holds the loop, so ProcessMessages can return between passes and
  // RunUntil calls it again.
  RunUntil([&] { return done; });
  EXPECT_TRUE(done);
  EXPECT_EQ(messagePasses, 5);
  EXPECT_EQ(TZelConnector::PumpCount(), 0);
  EXPECT_EQ(TZelConnector::PumpTickChains(), 0);
}

}  // namespace
