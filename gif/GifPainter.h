// The animation painter: walks a GIF picture's frames, waits each frame's delay, follows
// the disposal methods and the loop extension, and paints into a rectangle of a target
// canvas. An asynchronous painter runs in a thread of its own; a synchronous one runs its
// loop in the caller's thread. Either way every paint and every event runs on the main
// thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>

#include "classlib/Bitmap.h"
#include "classlib/Thread.h"

class TGIFImage;

class TGIFPainter : public TThread {
  DECLARE_CLASS(TGIFPainter, TThread)

  // Slot, when given, is the picture's reference to this painter: the painter stores
  // itself there and clears it when it leaves.
  TGIFPainter(TGIFImage* AImage, uint16_t Flags, const TRect& R, TCanvas* Canvas, TGIFPainter** Slot = nullptr);
  ~TGIFPainter() override;

  // An asynchronous painter starts its thread.
  void Launch();
  // Ends the painting at once: a waiting painter wakes up, a suspended one ends.
  void Halt();
  // Leaves the picture (its list and its slot) and frees the buffers.
  void Detach();
  // A synchronous painter's whole life: the loop in this thread, leaving the picture,
  // freeing itself; what failed in the loop is raised here afterwards.
  void RunAndFree();

  TGIFImage* GetImage() const { return FImage; }
  TCanvas* GetCanvas() const { return FCanvas; }
  const TRect& GetRect() const { return FRect; }
  uint16_t GetDrawOptions() const { return FFlags; }
  bool IsAsync() const { return FFlags & 1; }
  bool GetStarted() const { return FStarted; }
  int GetActiveImage() const { return ActiveImage; }
  // Starts the animation over from the first frame.
  void Restart() { FRestart = true; }

  // The frame being painted (-1 when not painting). An OnFramePainted handler may set
  // the frame that follows.
  int ActiveImage = -1;
  TNotifyEvent OnPaintStart;
  TNotifyEvent OnFramePaint;
  TNotifyEvent OnFramePainted;
  TNotifyEvent OnLoopRestart;
  TNotifyEvent OnPaintEnd;

 protected:
  void Execute() override;

 private:
  void Loop();
  // Waits a frame's delay; false when the painter was halted or restarted meanwhile.
  void WaitDelay(int64_t Delay);
  void SleepSynchronously(int64_t Milliseconds);
  void RunOnMainThread(const std::function<void()>& Call);
  void Raise(TNotifyEvent& Event);
  void RenderAhead(int Index);
  void PaintPlain();
  void PaintWithDisposal();
  void DrawFrame(TCanvas* Canvas, const TRect& R);
  void RestoreBackground(TBitmap* Buffer);
  bool Stopping() const { return GetTerminated() || FRestart || !FImage; }

  TGIFImage* FImage;
  TCanvas* FCanvas;
  TRect FRect;
  uint16_t FFlags;
  int32_t FSpeed;
  uint8_t FDisposal = 1;
  uint8_t FPreviousDisposal = 1;
  TOwned<TBitmap> FBackup;
  TOwned<TBitmap> FFrameBuffer;
  TOwned<TBitmap> FBackground;
  TColor FBackgroundColor = clBlack;
  HDC FCheckDC = nullptr;
  std::atomic<bool> FRestart{false};
  std::atomic<bool> FStarted{false};
  TGIFPainter** FSlot;
  HANDLE FWake = nullptr;
  std::exception_ptr FError;
  // Timing of the loop.
  DWORD FTimeStart = 0;
  int64_t FStoredDelay = 0;
  // The frame the last call on the main thread rendered for the next wait, or -1.
  int FRenderedAhead = -1;
};
