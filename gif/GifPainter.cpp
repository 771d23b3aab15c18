/*
 * Plays the frames of a GIF picture onto a canvas, on a thread of its own or inside the calling
 * thread. Loop drives both modes: it waits out the previous frame's delay, then raises events and
 * paints, passing that work through RunOnMainThread. When a disposal method or clearing on loop
 * needs earlier content, the constructor prepares off-screen buffers of the target's size and
 * PaintWithDisposal composes in them; otherwise PaintPlain draws straight to the canvas. Halt only
 * asks the loop to end, and Detach unlinks the painter from the picture under the painter list's
 * lock. An error caught in Loop waits in FError until the loop is over.
 */
#include "GifPainter.h"

#include <mmsystem.h>

#include <algorithm>
#include <cmath>

#include "classlib/Application.h"
#include "classlib/CallbackGuard.h"
#include "gif/GifGraphic.h"

IMPLEMENT_CLASS(TGIFPainter, TThread)

namespace {

// One delay unit of the file lasts 12 ms: animations look right at that pace.
constexpr int64_t DelayUnitMs = 12;
// Delays are in file units: a frame with no delay of its own gets 10 units or 120 ms, and none
// gets less than 3 units or 36 ms before the speed is applied.
constexpr int64_t DefaultDelay = 10;
constexpr int64_t MinimumDelay = 3;
// Caps a synchronous wait at 1000 units, 12 s at normal speed, because the caller is held up
// meanwhile.
constexpr int64_t MaximumSyncDelay = 1000;

TOwned<TBitmap> NewBuffer(int Width, int Height, TColor Brush) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(Width, Height);
  // The brush stays with the buffer: RestoreBackground later fills erased areas with it.
  b->GetCanvas()->GetBrush()->SetColor(Brush);
  b->GetCanvas()->GetBrush()->SetStyle(bsSolid);
  return b;
}

void CopyInto(TCanvas* Dest, const TRect& DestRect, TCanvas* Source, const TRect& SourceRect) {
  // The canvas belongs to the caller, so its copy mode is put back after the plain copy.
  const TCopyMode mode = Dest->GetCopyMode();
  Dest->SetCopyMode(cmSrcCopy);
  Dest->CopyRect(DestRect, Source, SourceRect);
  Dest->SetCopyMode(mode);
}

}  // namespace

TGIFPainter::TGIFPainter(TGIFImage* AImage, uint16_t Flags, const TRect& R, TCanvas* Canvas, TGIFPainter** Slot)
    : TThread(true), FImage(AImage), FCanvas(Canvas), FRect(R), FFlags(Flags), FSpeed(AImage->SpeedPercent), FSlot(Slot) {
  // The slot is filled before the painter runs; Detach empties it again, but only if it still
  // points to this painter.
  if (FSlot) *FSlot = this;
  // An auto-reset event, so one signal ends one wait. It exists only where there are delays to
  // interrupt: an animated asynchronous painter with several frames and a speed that is not
  // negative.
  if (IsAsync() && (FFlags & PaintAnimate) && AImage->GetFrameCount() > 1 && FSpeed >= 0)
    FWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // The order matters: asking an empty global table for its background colour would throw, so the
  // window colour steps in before that.
  if (AImage->BackdropColor != clNone)
    FBackgroundColor = AImage->BackdropColor;
  else if (AImage->GetGlobalColorMap()->GetCount() == 0)
    FBackgroundColor = TColor(ColorToRGB(clWindow));
  else
    FBackgroundColor = AImage->BackgroundColor();
  // Scans all frames up front, since the canvas must be captured before the first one is painted
  // over it.
  bool restores = FFlags & PaintClearOnLoop, keeps = false;
  for (int i = 0; i < AImage->GetFrameCount(); ++i)
    if (TGIFGraphicControlExtension* control = AImage->GetImages()->FrameAt(i)->GetGraphicControlExtension()) {
      restores = restores || control->GetDisposalMethod() == dmBackground;
      keeps = keeps || control->GetDisposalMethod() == dmPrevious;
    }
  const int w = R.right - R.left, h = R.bottom - R.top;
  const TRect whole{0, 0, w, h};
  // A transparent picture is erased by putting back what lay beneath it, so this copy of the
  // canvas is never drawn on. An opaque one is erased with a colour and needs no copy.
  if (restores && (FFlags & PaintTransparent)) {
    FBackground = NewBuffer(w, h, FBackgroundColor);
    CopyInto(FBackground->GetCanvas(), whole, Canvas, R);
  }
  // FBackup collects the frames that stay, while FFrameBuffer is scratch space for a frame that
  // must vanish again. FBackup also tells Loop which paint method to use.
  if (restores || keeps) {
    FBackup = NewBuffer(w, h, FBackgroundColor);
    CopyInto(FBackup->GetCanvas(), whole, Canvas, R);
    FFrameBuffer = NewBuffer(w, h, FBackgroundColor);
  }
}

TGIFPainter::~TGIFPainter() {
  if (FWake) CloseHandle(FWake);
}

void TGIFPainter::Launch() {
  // The thread is created suspended; a synchronous painter never resumes it and runs through
  // RunAndFree instead.
  if (IsAsync()) Resume();
}

void TGIFPainter::Halt() {
  // The flag goes up before the event is signalled, so a painter woken from its wait already finds
  // itself terminated.
  Terminate();
  if (!IsAsync()) return;
  if (FWake) SetEvent(FWake);
  SetPriority(tpNormal);
  // A painter that was never launched must still run to reach its end.
  if (GetSuspended()) Resume();
}

void TGIFPainter::Detach() {
  if (FImage) {
    TThreadList* painters = FImage->GetPainters();
    // Slot and list change under one lock, so whoever holds it sees the painter in both or in
    // neither.
    painters->LockList();
    if (FSlot && *FSlot == this) *FSlot = nullptr;
    painters->Remove(this);
    painters->UnlockList();
    FImage = nullptr;
  }
  FBackup.reset();
  FFrameBuffer.reset();
  FBackground.reset();
  if (FWake) {
    // Clearing the handle keeps the destructor from closing it a second time.
    CloseHandle(FWake);
    FWake = nullptr;
  }
}

void TGIFPainter::RunAndFree() {
  Loop();
  Detach();
  // Free destroys this object, so the error is copied out first and no member may be touched
  // afterwards.
  const std::exception_ptr error = FError;
  Free();
  if (error) std::rethrow_exception(error);
}

void TGIFPainter::Execute() {
  Loop();
  // Shown by the application's standard handler on the main thread: the painter frees
  // itself here, where nothing could catch it.
  if (FError) {
    const std::exception_ptr error = FError;
    // The error is captured by value because the queued call may run after the painter has gone.
    QueueOnMainThread([error] {
      if (Application)
        Application->HandleException(nullptr, error);
      else
        HandleCallbackException(error);
    });
  }
}

void TGIFPainter::RunOnMainThread(const std::function<void()>& Call) {
  if (GetTerminated()) return;
  if (!IsAsync()) {
    Call();
    return;
  }
  Synchronize([this, &Call] {
    // Tested again on the main thread: the painter may have been halted or detached while the call
    // was waiting its turn. Call can be captured by reference because Synchronize returns only
    // after it has run.
    if (!GetTerminated() && FImage) Call();
  });
}

// On the main thread: the frame that the painter goes to next, when the animation walks
// on to it, is rendered now, before the painter computes its wait.
void TGIFPainter::RenderAhead(int Index) {
  FRenderedAhead = -1;
  if (!(FFlags & PaintAnimate) || !FImage || Index < 0 || Index >= FImage->GetFrameCount()) return;
  TGIFSubImage* frame = FImage->GetImages()->FrameAt(Index);
  if (frame->IsEmpty()) return;
  frame->FrameBitmap();
  // WaitDelay compares this index with its own frame and skips a second trip to the main thread
  // when they match. After the last frame nothing is rendered ahead, so the first frame of the
  // next round is rendered in WaitDelay.
  FRenderedAhead = Index;
}

void TGIFPainter::Raise(TNotifyEvent& Event) {
  if (!Event) return;
  RunOnMainThread([this, &Event] { Event(this); });
}

void TGIFPainter::Loop() {
  try {
    // Kept so that PaintWithDisposal can later tell whether the device context still exists.
    if (FFlags & PaintCheckCanvas) FCheckDC = FCanvas->GetHandle();
    FRestart = true;
    while (FRestart && !GetTerminated() && FImage) {
      ActiveImage = 0;
      Raise(OnPaintStart);
      FStarted = false;
      FRestart = false;
      int64_t loops = 1;
      int loopPoint = 0;
      bool loopSeen = false, forever = FFlags & PaintLoopForever;
      // The first asynchronous frame appears without a wait; a synchronous one waits a single
      // unit.
      int64_t delay = IsAsync() ? 0 : 1;
      FPreviousDisposal = 1;
      FTimeStart = timeGetTime();
      FStoredDelay = 0;
      while ((loops != 0 || forever) && !Stopping()) {
        ActiveImage = loopPoint;
        if (FStarted) Raise(OnLoopRestart);
        do {
          if (Stopping() || ActiveImage < 0 || ActiveImage >= FImage->GetFrameCount()) break;
          TGIFSubImage* frame = FImage->GetImages()->FrameAt(ActiveImage);
          if (frame->IsEmpty()) break;
          WaitDelay(delay);
          if (Stopping()) break;
          Raise(OnFramePaint);
          FDisposal = 1;
          TGIFExtensionList* extensions = frame->GetExtensions();
          for (int i = 0; i < extensions->ItemCount(); ++i) {
            TGIFExtension* extension = extensions->ExtensionAt(i);
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
              if (!loopSeen) {
                // Only the first loop extension counts. Its number is the total of rounds: 3 plays
                // three, as each round takes one off below. With 0 an asynchronous painter goes on
                // forever, while a synchronous one stops after this round unless told to loop
                // forever.
                loopSeen = true;
                loops = loop->LoopCount;
                if (IsAsync() && loops == 0) forever = true;
                // Later rounds start at the frame that carries the extension, so frames before it
                // play once.
                loopPoint = ActiveImage;
              }
            } else if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
              FDisposal = control->GetDisposalMethod();
            }
          }
          // The next frame is rendered in the last call on the main thread before its
          // wait: each trip to the main thread costs more than most frames' painting.
          const int painted = ActiveImage;
          RunOnMainThread([this, painted] {
            if (FBackup)
              PaintWithDisposal();
            else
              PaintPlain();
            if (!OnFramePainted) RenderAhead(painted + 1);
          });
          FPreviousDisposal = FDisposal;
          TGIFGraphicControlExtension* control = frame->GetGraphicControlExtension();
          delay = control && control->GetDelayTime() != 0 ? control->GetDelayTime() : DefaultDelay;
          delay = std::max(delay, MinimumDelay);
          if (!IsAsync()) delay = std::min(delay, MaximumSyncDelay);
          if (OnFramePainted)
            RunOnMainThread([this, painted] {
              OnFramePainted(this);
              RenderAhead(ActiveImage == painted ? painted + 1 : int(ActiveImage));
            });
          if (ActiveImage == painted) ++ActiveImage;
        } while (FFlags & PaintAnimate);
        if (loops > 0) --loops;
        if (!((FFlags & PaintAnimate) && (FFlags & PaintLoop))) break;
      }
    }
    ActiveImage = -1;
    Raise(OnPaintEnd);
  } catch (const Exception&) {
    Terminate();
    FError = std::current_exception();
  }
}

void TGIFPainter::WaitDelay(int64_t Delay) {
  // No pause is due, but other threads get a chance to run.
  if (Delay < 1) {
    SwitchToThread();
    return;
  }
  TGIFSubImage* frame = FImage->GetImages()->FrameAt(ActiveImage);
  // Rendering reports progress and may change the picture: main-thread work, done
  // already when the call before rendered this frame ahead.
  if (FRenderedAhead != ActiveImage) RunOnMainThread([frame] { frame->FrameBitmap(); });
  FRenderedAhead = -1;
  const DWORD now = timeGetTime();
  int64_t wait;
  if (FSpeed < 1) {
    wait = MaximumSyncDelay * DelayUnitMs;
  } else {
    // Signed 32-bit difference: right across the timer's wrap-around.
    const int64_t elapsed = int32_t(now - (FTimeStart + DWORD(FStoredDelay)));
    // A delay of 10 units that starts 20 ms late gives 120 - 10 = 110 ms at speed 100, and 55 ms
    // at speed 200.
    wait = std::llround(double(Delay * DelayUnitMs - elapsed / 2) * 100.0 / FSpeed);
    if (wait > INT32_MAX || wait < INT32_MIN) {
      wait = MaximumSyncDelay * DelayUnitMs;
      FStoredDelay = 0;
    } else {
      FStoredDelay = wait;
    }
  }
  FTimeStart = now;
  if (IsAsync()) {
    // Speed 0 waits until halted; a negative speed plays without delays.
    const DWORD timeout = FSpeed == 0 ? INFINITE : FSpeed < 0 ? 0 : wait > 0 ? DWORD(wait) : 0;
    if (timeout != 0 && FWake && WaitForSingleObject(FWake, timeout) == WAIT_OBJECT_0) {
      // The wait was cut short. Kept as planned, its unused part would count as being early and
      // lengthen the next wait: woken 90 ms before the end, by 45 ms.
      FStoredDelay = 0;
      FTimeStart = timeGetTime();
    }
    return;
  }
  SleepSynchronously(std::max<int64_t>(wait, 1));
}

void TGIFPainter::SleepSynchronously(int64_t Milliseconds) {
  while (Milliseconds > 0 && !Stopping()) {
    // The wait is cut into slices of at most 100 ms so that a stop request is noticed soon.
    // Messages are handled in between, so the caller's windows stay alive.
    const DWORD slice = DWORD(std::min<int64_t>(Milliseconds, 100));
    const DWORD start = timeGetTime();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The caller's loop must still see it.
        PostQuitMessage(int(msg.wParam));
        Terminate();
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // Input ends the wait early and handlers take time of their own, so the time really spent is
    // subtracted, not the slice.
    Milliseconds -= int64_t(timeGetTime() - start);
  }
}

// ---- Painting (main thread) ----

void TGIFPainter::DrawFrame(TCanvas* Canvas, const TRect& R) {
  TGIFSubImage* frame = FImage->GetImages()->FrameAt(ActiveImage);
  HDC dc = Canvas->GetHandle();
  HPALETTE palette = frame->FramePalette();
  if (!palette) palette = HPALETTE(GetStockObject(DEFAULT_PALETTE));
  const HPALETTE old = SelectPalette(dc, palette, TRUE);
  RealizePalette(dc);
  try {
    frame->PaintTo(Canvas, R, FFlags & PaintTile, FFlags & PaintTransparent);
  } catch (...) {
    // The old palette goes back even after an exception, so the frame's palette does not stay
    // selected in a canvas that outlives this call.
    SelectPalette(dc, old, TRUE);
    throw;
  }
  SelectPalette(dc, old, TRUE);
}

void TGIFPainter::PaintPlain() {
  FImage->GetImages()->FrameAt(ActiveImage)->PaintTo(FCanvas, FRect, FFlags & PaintTile, FFlags & PaintTransparent);
  FStarted = true;
}

void TGIFPainter::PaintWithDisposal() {
  // A handle that is no longer a GDI object has type 0: the target has gone, so the painter ends
  // without drawing.
  if ((FFlags & PaintCheckCanvas) && GetObjectType(FCheckDC) == 0) {
    Terminate();
    return;
  }
  const TRect whole{0, 0, FRect.right - FRect.left, FRect.bottom - FRect.top};
  if ((FFlags & PaintClearOnLoop) && ActiveImage == 0) RestoreBackground(FBackup.get());
  const uint8_t d = FDisposal, p = FPreviousDisposal;
  if (d <= 1 || d == 2) {
    DrawFrame(FBackup->GetCanvas(), whole);
    CopyInto(FCanvas, FRect, FBackup->GetCanvas(), whole);
    // Only the buffer is erased. The canvas goes on showing the frame until the next one is copied
    // over it.
    if (d == 2) RestoreBackground(FBackup.get());
  } else if (d == 3 && p < 2) {
    DrawFrame(FCanvas, FRect);
  } else if (d == 3) {
    // The canvas still shows a previous frame that should be gone. The new picture is therefore
    // built on a copy of the backup: of two such frames in a row, the second does not show the
    // first.
    CopyInto(FFrameBuffer->GetCanvas(), whole, FBackup->GetCanvas(), whole);
    DrawFrame(FFrameBuffer->GetCanvas(), whole);
    CopyInto(FCanvas, FRect, FFrameBuffer->GetCanvas(), whole);
  }
  // Disposal methods 4 to 7 are not defined: such a frame shows nothing.
  FStarted = true;
}

// Buffers are the size of the target rectangle, so the frame's area is laid out from the
// buffer's own corner in every path.
void TGIFPainter::RestoreBackground(TBitmap* Buffer) {
  TGIFSubImage* frame = FImage->GetImages()->FrameAt(ActiveImage);
  const int bw = Buffer->GetWidth(), bh = Buffer->GetHeight();
  const int sw = FImage->GetWidth(), sh = FImage->GetHeight();
  const TRect fr = frame->FrameRect();
  TCanvas* canvas = Buffer->GetCanvas();
  // The size test also keeps the tile loops from stepping by zero and never ending.
  const bool tile = (FFlags & PaintTile) && sw > 0 && sh > 0;
  auto eachTile = [&](auto&& Area) {
    // Tiles repeat at the logical screen's size: a buffer 250 wide and a screen 100 wide give
    // columns at 0, 100 and 200, the last reaching past the edge.
    for (int x = 0; x < bw; x += sw)
      for (int y = 0; y < bh; y += sh) Area(TRect{x + fr.left, y + fr.top, x + fr.right, y + fr.bottom});
  };
  if ((FFlags & PaintTransparent) && FBackground) {
    // Source and target rectangles are the same because both bitmaps have the target's size.
    auto copy = [&](const TRect& r) { CopyInto(canvas, r, FBackground->GetCanvas(), r); };
    if (tile)
      eachTile(copy);
    else
      copy(frame->MapToTarget(TRect{0, 0, bw, bh}));
    return;
  }
  if (tile && frame->GetWidth() != sw && frame->GetHeight() != sh) {
    // Without a backdrop colour the tiles take the background colour, as the rest does.
    canvas->GetBrush()->SetColor(FImage->BackdropColor != clNone ? FImage->BackdropColor : FBackgroundColor);
    eachTile([&](const TRect& r) { canvas->FillRect(r); });
    // The buffer's brush must return to the background colour, which the plain fill below relies
    // on in later calls.
    canvas->GetBrush()->SetColor(FBackgroundColor);
    return;
  }
  canvas->FillRect(frame->MapToTarget(TRect{0, 0, bw, bh}));
}
