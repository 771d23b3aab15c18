// Showing GIF pictures: the 50-frame 640 x 480 animation loaded and played at full speed
// into the image bitmap against ImageMagick coalescing it to raw RGB; a 640 x 480 frame
// rendered against a plain copy of its pixels; the 1024 x 768 photo imported as a frame
// (216-colour cube, octree palette) against ImageMagick making a GIF of it; and the
// processor time of a playing animation of 100 ms frames against a plain thread that
// wakes as often and blits the same frame.
#include <windows.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Streams.h"
#include "classlib/Thread.h"
#include "gif/GifGraphic.h"
#include "gif/GifPainter.h"
#include "tests/support/UnixProcess.h"

namespace {

const std::string Inputs = SONARWICK_BENCH_INPUTS;
const std::string AnimationFile = Inputs + "/animation50.gif";
const std::string PhotoFile = Inputs + "/photo1024.bmp";

void Make(const std::string& Command) {
  if (testsupport::RunUnix("mkdir -p " + Inputs + " && " + Command, 600000) != 0)
    throw std::runtime_error("an input was not made: " + Command);
}

void Magick(const std::string& Arguments) {
  if (testsupport::RunUnix("MAGICK_THREAD_LIMIT=1 /usr/bin/convert " + Arguments, 600000) != 0)
    throw std::runtime_error("convert failed: " + Arguments);
}

// Plays the whole animation into the image bitmap as fast as it goes.
int Play(TGIFImage* Image, TBitmap* Target) {
  int frames = 0;
  bool ended = false;
  Image->SpeedPercent = -1;
  Image->PaintFlags = PaintAsync | PaintTransparent | PaintAnimate | PaintClearOnLoop;
  Image->OnFramePainted = [&](TObject*) { ++frames; };
  Image->OnPaintEnd = [&](TObject*) { ended = true; };
  Image->Draw(Target->GetCanvas(), TRect{0, 0, Image->GetWidth(), Image->GetHeight()});
  while (!ended || Image->GetDrawPainter()) CheckSynchronize(1);
  Image->OnFramePainted = nullptr;
  Image->OnPaintEnd = nullptr;
  return frames;
}

// The baseline's thread: every 120 ms the call on the main thread, until the event.
DWORD WINAPI Waker(void* Parameter) {
  auto* args = static_cast<std::pair<HANDLE, std::function<void()>>*>(Parameter);
  while (WaitForSingleObject(args->first, 120) == WAIT_TIMEOUT) Synchronize(args->second);
  return 0;
}

}  // namespace

BENCHMARK(GifRender) {
  Make("{ [ -s " + AnimationFile + " ] || /usr/bin/convert -seed 5 -size 640x480 plasma: -colors 256 -delay 4 " +
       "-duplicate 49 -distort SRT '%[fx:t*7]' -loop 0 " + AnimationFile + "; }");
  Make("{ [ -s " + PhotoFile + " ] || /usr/bin/convert /usr/share/doc/imagemagick-6-common/html/images/bluebells_lin.jpg " +
       "-resize '1024x768!' BMP3:" + PhotoFile + "; }");
  TOwned<TMemoryStream> animation(NewObject<TMemoryStream>());
  animation->LoadFromFile(testsupport::WindowsPathOfUnix(AnimationFile));
  TOwned<TBitmap> target(NewObject<TBitmap>());
  target->SetPixelFormat(pf24bit);
  target->SetSize(640, 480);
  {
    TOwned<TGIFImage> image(NewObject<TGIFImage>());
    image->LoadFromStream(*animation);
    if (Play(image.get(), target.get()) != image->GetFrameCount()) throw std::runtime_error("frames were skipped");
  }
  bench.Compare(
      "play 50 frames 640x480, load included",
      [&] {
        animation->SetPosition(0);
        TOwned<TGIFImage> image(NewObject<TGIFImage>());
        image->LoadFromStream(*animation);
        Play(image.get(), target.get());
      },
      [&] { Magick(AnimationFile + " -coalesce rgb:/dev/null"); });

  // Rendering alone: the same bytes into a DIB by hand.
  animation->SetPosition(0);
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  image->LoadFromStream(*animation);
  TGIFSubImage* frame = image->GetImages()->FrameAt(0);
  std::vector<uint8_t> rows(size_t(640) * 480);
  bench.Compare(
      "render 640x480 frame (307 kpx)",
      [&] {
        frame->ReleaseBitmap();
        DoNotOptimize(frame->FrameBitmap());
      },
      [&] {
        TOwned<TBitmap> b(NewObject<TBitmap>());
        b->SetPixelFormat(pf8bit);
        b->SetSize(640, 480);
        for (int y = 0; y < 480; ++y) std::memcpy(b->GetScanLine(y), frame->Data() + size_t(y) * 640, 640);
        DoNotOptimize(b->GetHandle());
      });

  TOwned<TBitmap> photo(NewObject<TBitmap>());
  photo->LoadFromFile(testsupport::WindowsPathOfUnix(PhotoFile));
  photo->SetPixelFormat(pf24bit);
  for (const auto& [method, name, options] :
       {std::tuple{ReduceWeb216, "import 1024x768 photo, cube", std::string(" -remap netscape: gif:/dev/null")},
        std::tuple{ReduceQuantize, "import 1024x768 photo, octree", std::string(" +dither -colors 256 gif:/dev/null")}}) {
    bench.Compare(
        name,
        [&, method = method] {
          TOwned<TGIFImage> imported(NewObject<TGIFImage>());
          imported->ReduceMethod = method;
          imported->AddFrame(photo.get());
        },
        [&, options = options] { Magick(PhotoFile + options); });
  }

  // Processor time of one second of playing 100 ms frames, taken over three: the process
  // times come in 10 ms steps. Thirty frames of the fifty, all new in the first row.
  constexpr DWORD MeasuredMs = 3000;
  TOwned<TMemoryStream> slow(NewObject<TMemoryStream>());
  {
    // The same animation with 100 ms frames.
    animation->SetPosition(0);
    TOwned<TGIFImage> hundred(NewObject<TGIFImage>());
    hundred->LoadFromStream(*animation);
    for (int i = 0; i < hundred->GetFrameCount(); ++i)
      if (TGIFGraphicControlExtension* control = hundred->GetImages()->FrameAt(i)->GetGraphicControlExtension())
        control->SetDelayTime(10);
    hundred->SaveToStream(*slow);
  }
  // Once every frame has been rendered (from the second pass of a loop on) the painter
  // only waits and blits.
  auto playFor = [&](bool Rendered) {
    slow->SetPosition(0);
    TOwned<TGIFImage> playing(NewObject<TGIFImage>());
    playing->LoadFromStream(*slow);
    if (Rendered)
      for (int i = 0; i < playing->GetFrameCount(); ++i) playing->GetImages()->FrameAt(i)->FrameBitmap();
    playing->PaintFlags = PaintAsync | PaintAnimate | PaintLoop | PaintLoopForever | PaintDirect;
    playing->Draw(target->GetCanvas(), TRect{0, 0, 640, 480});
    const double start = ProcessCpuSeconds();
    const DWORD until = GetTickCount() + MeasuredMs;
    while (GetTickCount() < until) CheckSynchronize(50);
    const double used = (ProcessCpuSeconds() - start) * 1000 / MeasuredMs;
    playing->StopAllPainters();
    return used;
  };
  auto waker = [&] {
    TBitmap* shown = image->GetImages()->FrameAt(0)->FrameBitmap();
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::pair<HANDLE, std::function<void()>> args(stop, [&] { target->GetCanvas()->Draw(0, 0, shown); });
    HANDLE thread = CreateThread(nullptr, 0, &Waker, &args, 0, nullptr);
    const double start = ProcessCpuSeconds();
    const DWORD until = GetTickCount() + MeasuredMs;
    while (GetTickCount() < until) CheckSynchronize(50);
    const double used = (ProcessCpuSeconds() - start) * 1000 / MeasuredMs;
    SetEvent(stop);
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) CheckSynchronize(5);
    CloseHandle(thread);
    CloseHandle(stop);
    return used;
  };
  bench.CompareMeasured("CPU of 1 s playing 100 ms frames", [&] { return playFor(false); }, waker);
  bench.CompareMeasured("the same, every frame rendered before", [&] { return playFor(true); }, waker);
}
