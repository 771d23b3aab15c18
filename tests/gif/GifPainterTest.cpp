// Animating GIF pictures: the painted picture after every frame against ImageMagick's
// coalesced frames, the pace of the frames, loops, single frames, re-entry, stopping
// and destroying while painting, and failures in the loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../support/UnixProcess.h"
#include "../support/Watchdog.h"
#include "classlib/Application.h"
#include "classlib/Streams.h"
#include "classlib/Thread.h"
#include "gif/GifGraphic.h"
#include "gif/GifPainter.h"
#include "gif/GifStreams.h"

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Cat(std::initializer_list<TBytes> Parts) {
  TBytes all;
  for (const TBytes& p : Parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Pads the colours with black up to a power of two, because a GIF colour table can hold no other
// count. With 2 bits the result is 3 << 2 = 12 bytes. At least 1 bit is used, since a table has no
// fewer than two entries.
TBytes Table(const TBytes& Colors) {
  const int n = int(Colors.size() / 3);
  const int bits = std::max(1, BitsForColors(n));
  TBytes t = Colors;
  t.resize(size_t(3) << bits, 0);
  return t;
}

// Signature, screen size with the low byte first, a packed byte, the background index and a zero
// aspect byte, then the global table. With 2 bits the packed byte is 0x80 | 0x10 | 1 = 0x91: table
// present, colour resolution and table size both stored less one. The bits must be worked out as
// in Table, or a reader would take the wrong number of table bytes.
TBytes Header(int Width, int Height, const TBytes& Colors, uint8_t Background = 0) {
  const int bits = std::max(1, BitsForColors(int(Colors.size() / 3)));
  return Cat({{'G', 'I', 'F', '8', '9', 'a', uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height), uint8_t(Height >> 8),
               uint8_t(0x80 | ((bits - 1) << 4) | (bits - 1)), Background, 0},
              Table(Colors)});
}

// An image descriptor, an optional local table and the compressed pixels. Pixels must hold Width x
// Height indexes. An empty Local leaves the packed byte at 0, so the frame takes its colours from
// the global table.
TBytes Frame(int Left, int Top, int Width, int Height, const TBytes& Pixels, const TBytes& Local = {}) {
  const int bits = std::max(1, BitsForColors(int(Local.size() / 3)));
  TBytes b = {0x2C, uint8_t(Left), uint8_t(Left >> 8), uint8_t(Top), uint8_t(Top >> 8), uint8_t(Width), uint8_t(Width >> 8),
              uint8_t(Height), uint8_t(Height >> 8), uint8_t(Local.empty() ? 0 : 0x80 | (bits - 1))};
  if (!Local.empty()) b = Cat({b, Table(Local)});
  TOwned<TMemoryStream> data(NewObject<TMemoryStream>());
  // The height comes before the width here, the reverse of this function's own parameters.
  WriteImageData(*data, TGIFCompression::LZW, 8, 256, Pixels.data(), false, Height, Width);
  const auto* p = static_cast<const uint8_t*>(data->GetMemory());
  b.insert(b.end(), p, p + data->GetSize());
  return b;
}

// The graphic control extension for the frame that follows it. Delay counts hundredths of a
// second. A negative Transparent means no transparent index: the flag bit stays clear and the
// index byte is 0. Gce(2, 2, 3) packs 2 << 2 | 1 = 9.
TBytes Gce(uint8_t Disposal, uint16_t Delay, int Transparent = -1) {
  return {0x21, 0xF9, 4, uint8_t(Disposal << 2 | (Transparent >= 0 ? 1 : 0)), uint8_t(Delay), uint8_t(Delay >> 8),
          uint8_t(Transparent >= 0 ? Transparent : 0), 0};
}

// The application extension that browsers read as a loop count, low byte first. It holds one
// sub-block of 3 bytes, the id 1 and the count, closed by a 0. A count of 0 means looping without
// end.
TBytes Loop(uint16_t Count) {
  return {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, uint8_t(Count), uint8_t(Count >> 8), 0};
}

const TBytes Trailer = {0x3B};

TOwned<TGIFImage> ImageOf(const TBytes& Bytes) {
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  stream->WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
  // Writing left the position at the end, so without the rewind the image would find nothing to
  // read.
  stream->SetPosition(0);
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  image->LoadFromStream(*stream);
  return image;
}

TBytes Pattern(int Width, int Height, int Seed, int Colors) {
  TBytes p(size_t(Width) * Height);
  // The i / 5 term shifts the sequence after five pixels, so rows don't just repeat a short cycle.
  // The remainder keeps each index below Colors: for i = 6, seed 1 and 4 colours it is (42 + 1 +
  // 1) % 4 = 0.
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 7 + i / 5 + Seed) % Colors);
  return p;
}

// Frames of a plain animation with the given delay.
TBytes Animation(int Frames, uint16_t Delay, const TBytes& Extra = {}) {
  // The four colours are black, red, green and blue. Extra goes between the header and the first
  // frame, which is where a loop extension belongs.
  TBytes b = Cat({Header(8, 8, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}), Extra});
  // Frame i is filled with colour i % 4, so one pixel is enough to tell which frame shows.
  for (int i = 0; i < Frames; ++i) b = Cat({b, Gce(1, Delay), Frame(0, 0, 8, 8, TBytes(64, uint8_t(i % 4)))});
  return Cat({b, Trailer});
}

// Runs the main thread's queued calls until done or the time is up.
bool PumpUntil(const std::function<bool()>& Done, DWORD TimeoutMs = 10000) {
  // The times are unsigned, so the difference below stays right even when the millisecond counter
  // wraps during the wait. A Done that never holds turns this into a pump for a fixed time, with
  // false as the result.
  const DWORD start = timeGetTime();
  while (!Done()) {
    if (timeGetTime() - start > TimeoutMs) return false;
    CheckSynchronize(5);
  }
  return true;
}

TOwned<TBitmap> Target(int Width, int Height, TColor Fill) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(Width, Height);
  b->GetCanvas()->GetBrush()->SetColor(Fill);
  b->GetCanvas()->FillRect(TRect{0, 0, Width, Height});
  return b;
}

class GifPainter : public testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    // Failures that reach the application are collected here for the tests to inspect. The handler
    // captures the fixture, so TearDown has to clear it before the fixture is destroyed.
    Application->OnException = [this](TObject*, Exception& E) { Errors.push_back(E.Message); };
  }
  void TearDown() override { Application->OnException = nullptr; }
  std::vector<std::string> Errors;
};

// ---- The painted picture ----

TEST_F(GifPainter, EveryFrameShowsWhatImageMagickCoalesces) {
  const TBytes global = {0, 0, 0, 250, 40, 40, 40, 200, 40, 40, 40, 250};
  const TBytes local = {200, 200, 0, 0, 200, 200, 120, 60, 10, 255, 255, 255};
  // Together the frames cover disposals 1 to 3, frames smaller than the screen, a local table,
  // transparency on index 3 and on index 0, and opaque frames. The first uses three colours and no
  // transparency, so the later frames have a full picture beneath them.
  const TBytes bytes = Cat({Header(12, 10, global, 1),
                            Gce(1, 2), Frame(0, 0, 12, 10, Pattern(12, 10, 0, 3)),
                            Gce(2, 2, 3), Frame(2, 3, 5, 4, Pattern(5, 4, 1, 4)),
                            Gce(3, 2, 3), Frame(4, 1, 6, 5, Pattern(6, 5, 2, 4), local),
                            Gce(1, 2, 0), Frame(1, 5, 9, 4, Pattern(9, 4, 3, 4)),
                            Gce(2, 2), Frame(7, 0, 5, 3, Pattern(5, 3, 4, 3)),
                            Gce(1, 2, 3), Frame(0, 0, 12, 10, Pattern(12, 10, 5, 4)),
                            Trailer});
  const std::string unix = testsupport::UnixTempPath("painter-" + std::to_string(GetCurrentProcessId()));
  {
    // The inner block closes the file, and so flushes it, before the converter opens it.
    std::ofstream out(testsupport::WindowsPathOfUnix(unix + ".gif"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // The same colour as the #123456 given to the converter below. Pixels that stay transparent are
  // flattened onto it there and drawn over it here, so both sides can be compared as opaque
  // colours.
  const TColor backdrop = TColor(RGB(0x12, 0x34, 0x56));
  ASSERT_EQ(testsupport::RunUnix("convert " + unix + ".gif -coalesce -background '#123456' -alpha remove -alpha off rgb:" +
                                 unix + ".rgb"),
            0);
  std::ifstream in(testsupport::WindowsPathOfUnix(unix + ".rgb"), std::ios::binary);
  const TBytes expected((std::istreambuf_iterator<char>(in)), {});
  // Raw RGB without a header: 12 x 10 x 3 = 360 bytes a frame, six frames in a row.
  ASSERT_EQ(expected.size(), 6u * 12 * 10 * 3);

  TOwned<TGIFImage> image = ImageOf(bytes);
  image->BackdropColor = backdrop;
  image->SpeedPercent = -1;
  image->PaintFlags = PaintAsync | PaintTransparent | PaintAnimate | PaintLoop | PaintClearOnLoop;
  std::vector<TBytes> shown;
  bool ended = false;
  image->OnFramePainted = [&](TObject*) {
    EXPECT_EQ(GetCurrentThreadId(), MainThreadID());
    TCanvas* c = image->ImageBitmap()->GetCanvas();
    TBytes rgb;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const COLORREF p = ColorToRGB(c->GetPixels(x, y));
        // Red, green, blue, the order of the converter's raw output.
        rgb.insert(rgb.end(), {GetRValue(p), GetGValue(p), GetBValue(p)});
      }
    shown.push_back(rgb);
  };
  image->OnPaintEnd = [&](TObject*) { ended = true; };
  TOwned<TBitmap> target = Target(12, 10, backdrop);
  image->Draw(target->GetCanvas(), TRect{0, 0, 12, 10});
  // The end event alone doesn't show that the image has let go of its painter, so both are waited
  // for.
  ASSERT_TRUE(PumpUntil([&] { return ended && image->GetDrawPainter() == nullptr; }));
  ASSERT_EQ(shown.size(), 6u);
  for (size_t f = 0; f < 6; ++f) {
    int wrong = 0;
    // Mismatches are summed so that a bad frame gives one message with a count, not up to 360 of
    // them. Frame f starts at byte f * 360.
    for (size_t i = 0; i < shown[f].size(); ++i) wrong += shown[f][i] != expected[f * 360 + i];
    EXPECT_EQ(wrong, 0) << "frame " << f;
  }
}

// ---- Pace ----

TEST_F(GifPainter, FramesKeepTheirDelays) {
  struct TCase {
    uint16_t Delay;
    // At 100 percent a delay of 10 is expected to take 120 ms, and at 200 percent half of that.
    // Short delays don't scale down in step: 1 is expected to take 36 ms, and 0 is paced like 10.
    int Speed;
    double Expected;  // ms between frames
  } cases[] = {{10, 100, 120}, {10, 200, 60}, {1, 100, 36}, {0, 100, 120}};
  for (const TCase& c : cases) {
    TOwned<TGIFImage> image = ImageOf(Animation(6, c.Delay));
    image->SpeedPercent = c.Speed;
    image->PaintFlags = PaintAsync | PaintAnimate | PaintDirect;
    std::vector<DWORD> times;
    bool ended = false;
    image->OnFramePaint = [&](TObject*) { times.push_back(timeGetTime()); };
    image->OnPaintEnd = [&](TObject*) { ended = true; };
    TOwned<TBitmap> target = Target(8, 8, clWhite);
    image->Draw(target->GetCanvas(), TRect{0, 0, 8, 8});
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    ASSERT_EQ(times.size(), 6u);
    // The first frame comes at once; the others one delay apart on average.
    const double mean = double(times.back() - times[1]) / 4;
    // The margin is 30 percent, so 120 ms accepts 84 to 156, which leaves room for thread
    // scheduling.
    EXPECT_NEAR(mean, c.Expected, c.Expected * 0.3) << "delay " << c.Delay << " speed " << c.Speed;
  }
}

// Each frame is rendered on the main thread before it shows, and only the frames that
// show: a handler that jumps from the first frame to the third skips the second.
TEST_F(GifPainter, FramesRenderOnTheMainThreadBeforeTheyShow) {
  TOwned<TGIFImage> image = ImageOf(Animation(4, 1));
  image->SpeedPercent = -1;
  image->PaintFlags = PaintAsync | PaintAnimate | PaintDirect;
  TOwned<TBitmap> target = Target(8, 8, clWhite);
  std::vector<std::string> log;
  std::vector<TColor> shown;
  bool ended = false, offMain = false;
  // The progress event names a frame by its object, so the index has to be found by comparing
  // pointers. A sender that is no frame gives -1 and would show up in the log.
  auto indexOf = [&](TObject* Frame) {
    for (int i = 0; i < image->GetFrameCount(); ++i)
      if (image->GetImages()->FrameAt(i) == Frame) return i;
    return -1;
  };
  image->OnProgress = [&](TObject* Sender, TProgressStage Stage, uint8_t, bool, const TRect&, const std::string&) {
    // Once set the flag stays set, so a single call from another thread is enough to fail the test
    // at the end.
    offMain = offMain || GetCurrentThreadId() != MainThreadID();
    if (Stage == psStarting) log.push_back("render " + std::to_string(indexOf(Sender)));
  };
  image->OnFramePainted = [&](TObject* Sender) {
    auto* painter = static_cast<TGIFPainter*>(Sender);
    log.push_back("shown " + std::to_string(painter->ActiveImage));
    shown.push_back(target->GetCanvas()->GetPixels(4, 4));
    // The assignment names the frame to show next, not the one to step on from: the log goes on
    // with 2, not with 3.
    if (painter->ActiveImage == 0) painter->ActiveImage = 2;
  };
  image->OnPaintEnd = [&](TObject*) { ended = true; };
  image->Draw(target->GetCanvas(), TRect{0, 0, 8, 8});
  ASSERT_TRUE(PumpUntil([&] { return ended; }));
  EXPECT_EQ(log, (std::vector<std::string>{"render 0", "shown 0", "render 2", "shown 2", "render 3", "shown 3"}));
  // Black, green and blue are frames 0, 2 and 3. Red, frame 1, neither shows nor is rendered.
  EXPECT_EQ(shown, (std::vector<TColor>{TColor(RGB(0, 0, 0)), TColor(RGB(0, 255, 0)), TColor(RGB(0, 0, 255))}));
  EXPECT_FALSE(offMain);
}

TEST_F(GifPainter, HaltEndsAWaitAtOnce) {
  // Speed 0: the first frame, then a wait without end.
  TOwned<TGIFImage> image = ImageOf(Animation(3, 10));
  image->SpeedPercent = 0;
  int painted = 0;
  image->OnFramePainted = [&](TObject*) { ++painted; };
  TOwned<TBitmap> target = Target(8, 8, clWhite);
  image->Draw(target->GetCanvas(), TRect{0, 0, 8, 8});
  ASSERT_TRUE(PumpUntil([&] { return painted == 1; }));
  // Pumps for 100 ms with a condition that can't hold, so the result is ignored. A second frame
  // would have raised the count by then.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(painted, 1);
  // The painter must still be waiting here, or the stop below would have nothing to interrupt.
  ASSERT_NE(image->GetDrawPainter(), nullptr);
  const DWORD start = timeGetTime();
  image->StopDrawPainter();
  EXPECT_EQ(image->GetDrawPainter(), nullptr);
  // Stopping has to wake the wait and not sit it out, since at speed 0 the wait has no end of its
  // own.
  EXPECT_LT(timeGetTime() - start, 50u);
}

// ---- Lifecycle ----

TEST_F(GifPainter, LoopsFollowTheLoopExtension) {
  struct TCase {
    // Passes depend on both the file and the flags: a count of 2 plays twice with PaintLoop and
    // once without it. A count of 0 runs on when asynchronous but gives one pass when synchronous,
    // where Draw would otherwise not return. PaintLoopForever needs no extension.
    TBytes Extra;
    uint16_t Flags;
    int Passes;  // -1: without end
  } cases[] = {
      {{}, PaintAsync | PaintAnimate | PaintLoop, 1},
      {Loop(2), PaintAsync | PaintAnimate | PaintLoop, 2},
      {Loop(2), PaintAsync | PaintAnimate, 1},
      {Loop(0), PaintAsync | PaintAnimate | PaintLoop, -1},
      {Loop(0), PaintAnimate | PaintLoop, 1},
      {{}, PaintAsync | PaintAnimate | PaintLoop | PaintLoopForever, -1},
  };
  for (const TCase& c : cases) {
    TOwned<TGIFImage> image = ImageOf(Animation(3, 1, c.Extra));
    // A synchronous painter waits for ever at a speed below 1, so it gets a fast one.
    image->SpeedPercent = (c.Flags & PaintAsync) ? -1 : 1000;
    image->PaintFlags = uint16_t(c.Flags | PaintDirect);
    int frames = 0, restarts = 0;
    bool ended = false;
    image->OnFramePainted = [&](TObject*) { ++frames; };
    image->OnLoopRestart = [&](TObject*) { ++restarts; };
    image->OnPaintEnd = [&](TObject*) { ended = true; };
    TOwned<TBitmap> target = Target(8, 8, clWhite);
    image->Draw(target->GetCanvas(), TRect{0, 0, 8, 8});
    if (c.Passes < 0) {
      // Four restarts are well past the two passes of the longest finite case. The painter is then
      // stopped by hand, as it wouldn't end by itself.
      ASSERT_TRUE(PumpUntil([&] { return restarts >= 4; })) << c.Flags;
      image->StopAllPainters();
      // The check between locking and unlocking must not leave the function, so it is an EXPECT:
      // an ASSERT would return with the list still locked.
      EXPECT_EQ(image->GetPainters()->LockList()->GetCount(), 0);
      image->GetPainters()->UnlockList();
    } else {
      ASSERT_TRUE(PumpUntil([&] { return ended; })) << c.Flags;
      EXPECT_EQ(frames, 3 * c.Passes) << c.Flags;
      // The first pass isn't a restart, so a count of 2 gives 6 frames and 1 restart.
      EXPECT_EQ(restarts, c.Passes - 1) << c.Flags;
    }
  }
}

TEST_F(GifPainter, OneFrameStartsNoThreadAndDrawInsideAnEventDoesNothing) {
  TOwned<TGIFImage> single = ImageOf(Animation(1, 10));
  single->PaintFlags = PaintAsync | PaintAnimate | PaintLoop | PaintDirect;
  std::vector<DWORD> threads;
  single->OnPaintStart = [&](TObject*) { threads.push_back(GetCurrentThreadId()); };
  TOwned<TBitmap> target = Target(8, 8, clWhite);
  // Through the painter: Draw paints one frame without it.
  EXPECT_EQ(single->StartPainter(nullptr, target->GetCanvas(), single->PaintFlags, TRect{0, 0, 8, 8}), nullptr);
  // One start event, on the calling thread and before StartPainter returned, so there is no
  // running painter to hand back.
  EXPECT_EQ(threads, std::vector<DWORD>{GetCurrentThreadId()});
  EXPECT_EQ(ColorToRGB(target->GetCanvas()->GetPixels(3, 3)), RGB(0, 0, 0));

  // A synchronous animation drawn again from its own events.
  TOwned<TGIFImage> image = ImageOf(Animation(3, 1));
  image->PaintFlags = PaintAnimate | PaintDirect;
  int painted = 0;
  image->OnFramePainted = [&](TObject*) {
    ++painted;
    // The nested call must return without painting. If it started another run, that run would
    // raise this event again and recurse.
    image->Draw(target->GetCanvas(), TRect{0, 0, 8, 8});
  };
  image->Draw(target->GetCanvas(), TRect{0, 0, 8, 8});
  EXPECT_EQ(painted, 3);
  EXPECT_EQ(ColorToRGB(target->GetCanvas()->GetPixels(3, 3)), RGB(0, 255, 0)) << "the last frame shows";
  EXPECT_EQ(image->GetDrawPainter(), nullptr);
}

TEST_F(GifPainter, StoppingOrDestroyingWhilePaintingNeverHangs) {
  testsupport::TWatchdog watchdog(20000);
  for (int round = 0; round < 6; ++round) {
    // Rearmed for each round, so a hang is tied to the round that caused it.
    watchdog.Start(round);
    TOwned<TGIFImage> image = ImageOf(Animation(4, 1, Loop(0)));
    image->SpeedPercent = round % 2 ? -1 : 400;
    if (round >= 4) image->PaintFlags |= PaintDirect;
    TOwned<TBitmap> target = Target(8, 8, clWhite);
    image->Draw(target->GetCanvas(), TRect{0, 0, 8, 8});
    PumpUntil([] { return false; }, 30);
    // Rounds 0 and 3 stop the painters, 1 and 4 clear the image, 2 and 5 go straight to
    // destruction. Odd rounds run at speed -1, and the last two paint directly.
    if (round % 3 == 0) image->StopAllPainters();
    if (round % 3 == 1) image->ClearImage();
    // The explicit reset also fixes the order: target is declared later and would otherwise be
    // destroyed first, while painters could still draw on it.
    image.reset();  // and destroyed with painters still running
  }
  watchdog.Start(-1);
}

TEST_F(GifPainter, FailuresInTheLoopReachTheHandlerOrTheCaller) {
  TOwned<TBitmap> target = Target(8, 8, clWhite);
  // Asynchronous: the application's handler, on the main thread.
  TOwned<TGIFImage> image = ImageOf(Animation(3, 1));
  image->SpeedPercent = -1;
  image->PaintFlags = PaintAsync | PaintAnimate | PaintDirect;
  image->OnFramePaint = [&](TObject*) { throw EInOutError("The frame went missing"); };
  image->Draw(target->GetCanvas(), TRect{0, 0, 8, 8});
  // The painter must be gone as well, because the same image is drawn again synchronously below.
  ASSERT_TRUE(PumpUntil([&] { return !Errors.empty() && image->GetDrawPainter() == nullptr; }));
  // One entry although the animation has three frames: the first failure ends the loop.
  EXPECT_EQ(Errors, std::vector<std::string>{"The frame went missing"});
  // Synchronous: Draw's caller, once the painter is gone.
  image->PaintFlags = PaintAnimate | PaintDirect;
  image->SpeedPercent = 1000;
  try {
    // The throwing handler is still installed, so this draw fails on its first frame too.
    image->Draw(target->GetCanvas(), TRect{0, 0, 8, 8});
    ADD_FAILURE() << "no failure";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message, "The frame went missing");
  }
  // The exception must not leave a dead painter in the image's list.
  EXPECT_EQ(image->GetPainters()->LockList()->GetCount(), 0);
  image->GetPainters()->UnlockList();
}

}  // namespace
