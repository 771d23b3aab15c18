/*
 * Keeps the parts of a GIF picture consistent while painters may be reading them: a frame list, a
 * header with the global colour table, and a locked list of running painters. Loading, copying and
 * adding frames first stop the painters, because their threads walk the same frame list. The
 * picture's bitmap and palette are caches made on demand and dropped when the data behind them
 * changes. Drawing takes the cheapest path that serves: a still frame is painted at once, an
 * existing bitmap is copied, and otherwise a painter is started that animates into the bitmap or
 * straight onto the canvas.
 */
#include "GifGraphic.h"

#include <algorithm>
#include <cstring>

#include "classlib/Streams.h"
#include "classlib/Thread.h"
#include "gif/GifPainter.h"

IMPLEMENT_CLASS(TGIFImage, TGraphic)

namespace {

// Set at start-up: a display of 256 colours or fewer.
bool gLowColorDisplay = false;

// Clears a flag when the scope ends.
class TFlagGuard {
 public:
  // The destructor sets the flag to false instead of restoring its old value, so a guard may be
  // made only after the flag has been tested and found clear. A nested guard would clear it too
  // early.
  explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& FFlag;
};

// The range is tested before narrowing, since the cast alone would turn 65536 into 0 and -1 into
// 65535.
uint16_t ScreenValue(int Value) {
  if (Value < 0 || Value > 0xFFFF) throw GIFException("Invalid image dimensions");
  return uint16_t(Value);
}

}  // namespace

TGIFImage::TGIFImage()
    : FFrames(NewObject<TGIFImageList>(this)),
      FHeader(NewObject<TGIFHeader>(this)),
      FPainters(NewObject<TThreadList>()) {
  // ClearImage uses the frame list, the header and the painter list, so it can run only after all
  // three exist.
  ClearImage();
}

TGIFImage::~TGIFImage() {
  StopAllPainters();
  // Painters still listed run synchronously further up this thread's stack: they must
  // not reach back into a picture that is gone.
  TList* list = FPainters->LockList();
  for (int i = 0; i < list->GetCount(); ++i) static_cast<TGIFPainter*>(list->GetItems(i))->Detach();
  FPainters->UnlockList();
  ClearImage();
}

UINT TGIFImage::ClipboardFormat() {
  // Registered once, on the first call. Windows gives the same number to every program that
  // registers this name, which is how the format is shared between programs.
  static const UINT format = RegisterClipboardFormatA("GIF Image");
  return format;
}

void TGIFImage::ClearImage() {
  // Must come before the frames are cleared, as painters read them from their threads. It also
  // drops the image bitmap, so SetPalette below has no bitmap to compare and raises no change.
  StopAllPainters();
  FFrames->ClearItems();
  GetGlobalColorMap()->ClearTable();
  FHeader->SetWidth(0);
  FHeader->SetHeight(0);
  FHeader->PrepareFields();
  SetPalette(nullptr);
}

void TGIFImage::ReleaseImageBitmap() {
  // Unless it paints directly, the draw painter works on this bitmap's canvas, so it is told to
  // halt before the bitmap goes. The next drawing or ImageBitmap call makes a new one.
  if (FDrawPainter) FDrawPainter->Halt();
  FBitmap.reset();
}

// ---- Derived values ----

TGIFVersion TGIFImage::RequiredImageVersion() {
  // An empty picture stays at gvUnknown, because the header is asked only when there are frames.
  // The maximum and the early end of the loop rely on the versions being declared in ascending
  // order.
  TGIFVersion version = gvUnknown;
  for (int i = 0; i < FFrames->ItemCount() && version <= gv87a; ++i)
    version = std::max(version, FFrames->FrameAt(i)->RequiredVersion());
  // A sorted global table or an aspect ratio needs GIF89a as much as a frame's fields do.
  if (FFrames->ItemCount() > 0) version = std::max(version, FHeader->RequiredVersion());
  return version;
}

int TGIFImage::GetImageColorResolution() {
  // The header's value is the floor, and a frame with a larger local table raises it: 3 in the
  // header and 7 in one frame give 7.
  int resolution = FHeader->ColorResolution();
  for (int i = 0; i < FFrames->ItemCount(); ++i) resolution = std::max(resolution, FFrames->FrameAt(i)->ColorResolution());
  return resolution;
}

int TGIFImage::GetImageBitsPerPixel() {
  int bits = FHeader->BitsPerPixel();
  for (int i = 0; i < FFrames->ItemCount(); ++i) bits = std::max(bits, FFrames->FrameAt(i)->BitsPerPixel());
  return bits;
}

bool TGIFImage::DithersNow() const {
  // PaintAutoDither only narrows PaintDither and does nothing without it. With both set, dithering
  // depends on the display found at start-up.
  if (!(PaintFlags & PaintDither)) return false;
  if (PaintFlags & PaintAutoDither) return gLowColorDisplay;
  return true;
}

void TGIFImage::FitScreenToFrames() {
  // Starts from the present size, so the screen can grow but not shrink. A 100 by 80 screen with a
  // frame whose right edge is 110 and bottom edge 50 becomes 110 by 80.
  int width = GetWidth(), height = GetHeight();
  for (int i = 0; i < FFrames->ItemCount(); ++i) {
    const TRect r = FFrames->FrameAt(i)->FrameRect();
    width = std::max(width, int(r.right));
    height = std::max(height, int(r.bottom));
  }
  // Left and width can each be 65535, so an edge can reach 131070. Without the limit the cast
  // would wrap that to 65534.
  FHeader->SetWidth(uint16_t(std::min(width, 0xFFFF)));
  FHeader->SetHeight(uint16_t(std::min(height, 0xFFFF)));
}

// The global table colours every frame without a table of its own, and the background.
void TGIFImage::CountColorUsage(TGIFUsageArray& Usage) {
  for (int i = 0; i < FFrames->ItemCount(); ++i) {
    TGIFSubImage* frame = FFrames->FrameAt(i);
    // A frame with its own table is skipped, because its pixel values index that table and would
    // count towards the wrong colours.
    if (frame->GetColorMap()->GetCount() == 0) frame->CountColorUsage(Usage);
  }
  // Counted like one pixel, so that the background colour does not look unused when no frame shows
  // it.
  ++Usage[FHeader->GetBackgroundColorIndex()].Count;
}

void TGIFImage::RemapColors(const TGIFColorRemap& Map) {
  for (int i = 0; i < FFrames->ItemCount(); ++i) {
    TGIFSubImage* frame = FFrames->FrameAt(i);
    // The choice of frames must match CountColorUsage: a frame counted but not remapped would keep
    // indices into the old table.
    if (frame->GetColorMap()->GetCount() == 0) frame->RemapColors(Map);
  }
  FHeader->SetBackgroundColorIndex(Map[FHeader->GetBackgroundColorIndex()]);
  ReleaseImageBitmap();
}

// ---- Size and palette ----

void TGIFImage::SetWidth(int Value) {
  // Checked before anything changes, so a refused width leaves the picture as it was. A frame with
  // its right edge at 60 refuses any width below 60.
  for (int i = 0; i < FFrames->ItemCount(); ++i)
    if (FFrames->FrameAt(i)->FrameRect().right > Value) throw GIFException("Image width too small for contained frames");
  if (Value == GetWidth()) return;
  FHeader->SetWidth(ScreenValue(Value));
  ReleaseImageBitmap();
  Changed(this);
}

void TGIFImage::SetHeight(int Value) {
  for (int i = 0; i < FFrames->ItemCount(); ++i)
    if (FFrames->FrameAt(i)->FrameRect().bottom > Value)
      throw GIFException("Image height too small for contained frames");
  if (Value == GetHeight()) return;
  FHeader->SetHeight(ScreenValue(Value));
  ReleaseImageBitmap();
  Changed(this);
}

HPALETTE TGIFImage::GetPalette() {
  // A frame asking the picture while the picture asks that frame.
  if (FPaletteRequest) throw GIFException("No global or local color table defined");
  TFlagGuard request(FPaletteRequest);
  // The order of sources matters: the bitmap's own palette, the cached one, the 216-colour palette
  // when dithering, the global table, and last the first frame.
  if (FBitmap)
    if (HPALETTE own = FBitmap->GetPalette()) return own;
  if (FPalette) return FPalette.Get();
  if (DithersNow()) {
    FPalette.Reset(CreateWeb216Palette());
    return FPalette.Get();
  }
  // The frame owns the palette it returns, so it is passed on without being stored in FPalette,
  // which would make a second owner.
  if (GetGlobalColorMap()->GetCount() == 0)
    return FFrames->ItemCount() > 0 ? FFrames->FrameAt(0)->FramePalette() : nullptr;
  FPalette.Reset(GetGlobalColorMap()->MakePalette());
  return FPalette.Get();
}

void TGIFImage::SetPalette(HPALETTE Value) {
  // Setting the handle already held must not reach Reset, which takes over a new handle in place
  // of the old one.
  if (Value == FPalette.Get()) return;
  FPalette.Reset(Value);
  if (FBitmap && FBitmap->GetPalette() != Value) {
    ReleaseImageBitmap();
    SetPaletteModified(true);
    Changed(this);
  }
}

// ---- Frames ----

int TGIFImage::AddFrame(TPersistent* Source) {
  auto* frame = dynamic_cast<TGIFSubImage*>(Source);
  TOwned<TGIFSubImage> copy;
  // A frame made for this picture but not yet listed is taken over as it is, and the list becomes
  // its owner. The list is searched because a frame already in it must be copied, not entered
  // twice.
  const bool ownUnlisted = frame && frame->GetImage() == this && [&] {
    for (int i = 0; i < FFrames->ItemCount(); ++i)
      if (FFrames->FrameAt(i) == frame) return false;
    return true;
  }();
  if (!ownUnlisted) {
    if (!frame && !dynamic_cast<TGraphic*>(Source)) throw GIFException("Object type not supported for operation");
    // Another picture's frame, a listed one, or a graphic to import: a new frame of this
    // picture made from it.
    copy.reset(NewObject<TGIFSubImage>(static_cast<IGIFImage*>(this)));
    // When the source cannot be converted this raises, the copy is freed and the frame list is
    // still untouched.
    copy->Assign(Source);
    frame = copy.get();
  }
  // Painters read the frame list from their threads.
  StopAllPainters();
  const int index = FFrames->AppendItem(frame);
  // Given up only after the list has taken the frame, so a failing append still frees the copy.
  // For a frame taken over directly this does nothing.
  copy.release();
  Changed(this);
  return index;
}

// ---- Streams ----

void TGIFImage::LoadFromStream(TStream& Stream) {
  Progress(this, psStarting, 0, false, TRect{}, "Loading...");
  ClearImage();
  const int64_t start = Stream.GetPosition();
  try {
    FHeader->LoadFromStream(Stream);
    FFrames->LoadFromStream(Stream, this);
    // Needs all frames loaded. It makes true what SetWidth and SetHeight later insist on, that no
    // frame reaches beyond the logical screen.
    FitScreenToFrames();
    TOwned<TGIFTrailer> trailer(NewObject<TGIFTrailer>(static_cast<IGIFImage*>(this)));
    trailer->LoadFromStream(Stream);
  } catch (...) {
    // A failed load leaves the stream where it began and the picture empty, so no half-read frames
    // remain. The old contents are gone either way.
    Stream.SetPosition(start);
    ClearImage();
    Progress(this, psEnding, 0, true, TRect{}, "Loading...");
    throw;
  }
  Progress(this, psEnding, 100, true, TRect{}, "Loading...");
}

void TGIFImage::SaveToStream(TStream& Stream) {
  Progress(this, psStarting, 0, false, TRect{}, "Saving...");
  // A failure here is reported and raised again, but the stream is not rewound: what was written
  // before it stays there.
  try {
    FHeader->SaveToStream(Stream);
    FFrames->SaveToStream(Stream);
    TOwned<TGIFTrailer> trailer(NewObject<TGIFTrailer>(static_cast<IGIFImage*>(this)));
    trailer->SaveToStream(Stream);
  } catch (...) {
    Progress(this, psEnding, 0, true, TRect{}, "Saving...");
    throw;
  }
  Progress(this, psEnding, 100, true, TRect{}, "Saving...");
}

void TGIFImage::HandleWarning(TPersistent* Sender, int Severity, const std::string& Message) {
  if (OnDecodeWarning) OnDecodeWarning(Sender, Severity, Message);
}

// ---- Copying ----

void TGIFImage::Assign(TPersistent* Source) {
  // Assigning a picture to itself has to end here, because ClearImage would empty the source
  // before it is copied.
  if (Source == this) return;
  if (!Source) {
    ClearImage();
    return;
  }
  auto* image = dynamic_cast<TGIFImage*>(Source);
  if (!image) {
    ClearImage();
    TOwned<TGIFSubImage> frame(NewObject<TGIFSubImage>(static_cast<IGIFImage*>(this)));
    try {
      frame->Assign(Source);
    } catch (const EConvertError&) {
      // The half-made frame goes before the base class gets its turn at the conversion.
      frame.reset();
      TGraphic::Assign(Source);
      return;
    }
    // The frame belongs to this picture and is unlisted, so AddFrame takes it over without making
    // another copy.
    AddFrame(frame.release());
    return;
  }
  ClearImage();
  // The source's handlers serve while copying; this picture's progress handler returns.
  const TProgressEvent ownProgress = OnProgress;
  OnProgress = image->OnProgress;
  OnDecodeWarning = image->OnDecodeWarning;
  // Restores the handler on every way out, exceptions included. It runs after the closing Progress
  // calls, so those still reach the source's handler.
  struct TRestore {
    TGIFImage* Image;
    TProgressEvent Progress;
    ~TRestore() { Image->OnProgress = Progress; }
  } restore{this, ownProgress};
  Progress(this, psStarting, 0, false, TRect{}, "Copying...");
  try {
    FHeader->Assign(image->FHeader.get());
    PainterPriority = image->PainterPriority;
    BackdropColor = image->BackdropColor;
    PaintFlags = image->PaintFlags;
    ReduceMethod = image->ReduceMethod;
    DitherKind = image->DitherKind;
    ShownFrame = image->ShownFrame;
    const int count = image->GetImages()->ItemCount();
    for (int i = 0; i < count; ++i) {
      TOwned<TGIFSubImage> frame(NewObject<TGIFSubImage>(static_cast<IGIFImage*>(this)));
      frame->Assign(image->GetImages()->FrameAt(i));
      AddFrame(frame.release());
      // Three frames report 33, 66 and 100. With no frames the loop body is not entered, so there
      // is no division by zero.
      Progress(this, psRunning, uint8_t((i + 1) * 100 / count), false, TRect{}, "Copying...");
    }
    FitScreenToFrames();
  } catch (...) {
    Progress(this, psEnding, 0, false, TRect{}, "Copying...");
    throw;
  }
  Progress(this, psEnding, 100, false, TRect{}, "Copying...");
}

void TGIFImage::AssignTo(TPersistent* Dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    bitmap->Assign(ImageBitmap());
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TGIFImage::Draw(TCanvas* Canvas, const TRect& R) {
  // Queued calls run while Draw waits below and can ask for another drawing. Such a nested call
  // returns without painting.
  if (FDrawing || GetEmpty()) return;
  TFlagGuard drawing(FDrawing);
  const int count = FFrames->ItemCount();
  if (count == 1 || !(PaintFlags & PaintAnimate)) {
    // An index outside the list falls back to the first frame, for instance after the picture got
    // fewer frames.
    const int shown = ShownFrame >= 0 && ShownFrame < count ? ShownFrame : 0;
    FFrames->FrameAt(shown)->PaintTo(Canvas, R, PaintFlags & PaintTile, PaintFlags & PaintTransparent);
    return;
  }
  // While an animation runs, its painter keeps this bitmap up to date, so a repaint only has to
  // copy it.
  if (FBitmap && !(PaintFlags & PaintDirect)) {
    DrawImageBitmap(Canvas, R);
    return;
  }
  // Held until Draw returns. StopDrawPainter locks the list again on this thread, so the lock must
  // be one its holder can enter twice.
  FPainters->LockList();
  struct TUnlock {
    TThreadList* List;
    ~TUnlock() { List->UnlockList(); }
  } unlock{FPainters.get()};
  // A painter already working on the same canvas and rectangle goes on, as starting afresh would
  // put the animation back to its beginning.
  if (FDrawPainter && FDrawPainter->GetCanvas() == Canvas && FDrawPainter->GetRect() == R) return;
  StopDrawPainter();
  TCanvas* target = Canvas;
  TRect targetRect = R;
  if (!(PaintFlags & PaintDirect)) {
    TBitmap* bitmap = NewImageBitmap();
    target = bitmap->GetCanvas();
    targetRect = TRect{0, 0, GetWidth(), GetHeight()};
    // The canvas area is copied into the bitmap at logical size, so transparent pixels show what
    // lay behind the picture. The copy mode is set to a plain copy for this and then put back.
    const TCopyMode mode = target->GetCopyMode();
    target->SetCopyMode(cmSrcCopy);
    target->CopyRect(targetRect, Canvas, R);
    target->SetCopyMode(mode);
  }
  TGIFPainter* painter = StartPainter(&FDrawPainter, target, PaintFlags, targetRect);
  if (!painter) {
    // A synchronous painter has painted the image bitmap already.
    if (!(PaintFlags & PaintDirect) && FBitmap) DrawImageBitmap(Canvas, R);
    return;
  }
  painter->Launch();
  if (PaintFlags & PaintDirect) return;
  // The first frame is painted through this thread's synchronisation queue.
  const bool main = GetCurrentThreadId() == MainThreadID();
  // The slot is compared first because the painter frees itself when it ends, and its members may
  // be read only while the slot still names it.
  while (FDrawPainter == painter && !painter->GetTerminated() && !painter->GetStarted()) {
    // The main thread has to run the queued calls itself: if it only slept, the first frame would
    // never be painted and this loop would not end. Other threads can simply wait.
    if (main) {
      if (!CheckSynchronize()) CheckSynchronize(1);
    } else {
      Sleep(1);
    }
  }
  if (FBitmap) DrawImageBitmap(Canvas, R);
}

void TGIFImage::DrawImageBitmap(TCanvas* Canvas, const TRect& R) {
  // The size test also protects the loops below, which would never advance with a step of 0.
  if (!(PaintFlags & PaintTile) || GetWidth() <= 0 || GetHeight() <= 0) {
    Canvas->StretchDraw(R, FBitmap.get());
    return;
  }
  // Tiles keep their full size: for a width of 100 and R from 0 to 250 they start at 0, 100 and
  // 200, and the last one reaches to 300.
  for (int x = R.left; x < R.right; x += GetWidth())
    for (int y = R.top; y < R.bottom; y += GetHeight())
      Canvas->StretchDraw(TRect{x, y, x + GetWidth(), y + GetHeight()}, FBitmap.get());
}

TGIFPainter* TGIFImage::StartPainter(TGIFPainter** Slot, TCanvas* Canvas, uint16_t Flags, const TRect& R) {
  // With nothing to paint the slot is emptied too, so the caller does not keep an old painter in
  // it.
  if (GetEmpty() || R.left >= R.right || R.top >= R.bottom) {
    if (Slot) *Slot = nullptr;
    return nullptr;
  }
  // One frame needs neither a thread nor a walk.
  if (FFrames->ItemCount() == 1) Flags &= uint16_t(~(PaintAsync | PaintAnimate));
  TGIFPainter* painter = NewObject<TGIFPainter>(this, Flags, R, Canvas, Slot);
  // Listed before it runs, so that StopAllPainters can find and halt it from the start.
  FPainters->Add(painter);
  painter->OnPaintStart = OnPaintStart;
  painter->OnFramePaint = OnFramePaint;
  painter->OnFramePainted = OnFramePainted;
  painter->OnLoopRestart = OnLoopRestart;
  painter->OnPaintEnd = OnPaintEnd;
  // An asynchronous painter is returned without having been started, and the caller must call
  // Launch. A synchronous one has finished and is gone when this returns nullptr.
  if (Flags & PaintAsync) {
    painter->SetFreeOnTerminate(true);
    painter->OnTerminate = [painter](TObject*) { painter->Detach(); };
    painter->SetPriority(ThreadPriorityFromValue(PainterPriority));
    return painter;
  }
  painter->RunAndFree();
  if (Slot) *Slot = nullptr;
  return nullptr;
}

void TGIFImage::StopDrawPainter() {
  const bool main = GetCurrentThreadId() == MainThreadID();
  for (;;) {
    FPainters->LockList();
    // Read anew under the lock in each round, because the painter may have ended and left the slot
    // since the last one.
    TGIFPainter* painter = FDrawPainter;
    if (painter) painter->Halt();
    // A synchronous painter is halted but not waited for: it runs further up this thread's stack
    // and could not end until this call returns.
    const bool wait = painter && painter->IsAsync();
    FPainters->UnlockList();
    if (!wait) break;
    if (main) {
      while (CheckSynchronize()) {
      }
      if (FDrawPainter) CheckSynchronize(1);
    } else {
      Sleep(1);
    }
  }
  ReleaseImageBitmap();
}

void TGIFImage::StopAllPainters() {
  const bool main = GetCurrentThreadId() == MainThreadID();
  for (;;) {
    TList* list = FPainters->LockList();
    bool wait = false;
    for (int i = list->GetCount() - 1; i >= 0; --i) {
      auto* painter = static_cast<TGIFPainter*>(list->GetItems(i));
      painter->Halt();
      wait = wait || painter->IsAsync();
    }
    // Released before waiting, since ending painters need the list to take themselves out of it.
    FPainters->UnlockList();
    if (!wait) break;
    // Ending painters leave the list through the calls they queue for this thread.
    if (main) {
      while (CheckSynchronize()) {
      }
      CheckSynchronize(1);
    } else {
      Sleep(1);
    }
  }
  ReleaseImageBitmap();
}

TBitmap* TGIFImage::NewImageBitmap() {
  if (FBitmap) return FBitmap.get();
  FBitmap.reset(NewObject<TBitmap>());
  // Set before any painting, so that each frame a painter puts into the bitmap is passed on as a
  // change of the picture.
  FBitmap->OnChange = [this](TObject*) { Changed(this); };
  FBitmap->SetPalette(GetPalette());
  FBitmap->SetSize(GetWidth(), GetHeight());
  return FBitmap.get();
}

TBitmap* TGIFImage::ImageBitmap() {
  if (GetEmpty()) return nullptr;
  if (FBitmap) return FBitmap.get();
  // The still image is always the first frame, whatever ShownFrame says.
  TGIFSubImage* first = FFrames->FrameAt(0);
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  if (first->GetWidth() == GetWidth() && first->GetHeight() == GetHeight()) {
    if (TBitmap* rendered = first->FrameBitmap()) bitmap->Assign(rendered);
  } else {
    bitmap->SetPalette(GetPalette());
    bitmap->SetSize(GetWidth(), GetHeight());
    first->PaintTo(bitmap->GetCanvas(), TRect{0, 0, GetWidth(), GetHeight()}, false, false);
  }
  // Attached only after the rendering, so that filling this cache is not reported as a change of
  // the picture.
  bitmap->OnChange = [this](TObject*) { Changed(this); };
  FBitmap = std::move(bitmap);
  return FBitmap.get();
}

// ---- Clipboard ----

void TGIFImage::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  if (Format == CF_BITMAP) {
    if (!Data) Data = GetClipboardData(Format);
    TOwned<TBitmap> bitmap(NewObject<TBitmap>());
    bitmap->LoadFromClipboardFormat(Format, Data, Palette);
    Assign(bitmap.get());
    return;
  }
  if (Format != ClipboardFormat()) throw GIFException("Unsupported clipboard format");
  if (!Data) Data = GetClipboardData(Format);
  const void* bytes = Data ? GlobalLock(Data) : nullptr;
  if (!bytes) throw GIFException("Unsupported clipboard format");
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  try {
    // The bytes are copied so that the block can be unlocked before they are parsed. The block may
    // be larger than the GIF, which does no harm because loading stops after the trailer.
    stream->WriteBuffer(bytes, int32_t(GlobalSize(Data)));
  } catch (...) {
    GlobalUnlock(Data);
    throw;
  }
  GlobalUnlock(Data);
  stream->SetPosition(0);
  LoadFromStream(*stream);
}

void TGIFImage::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = 0;
  Data = nullptr;
  Palette = nullptr;
  if (GetEmpty()) return;
  // The stream first: when saving raises, no handle has been made yet.
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  SaveToStream(*stream);
  // Two results: the bitmap goes back to the caller through the parameters, while the GIF stream
  // is put on the clipboard here, which must therefore be open.
  ImageBitmap()->SaveToClipboardFormat(Format, Data, Palette);
  // Without memory for the stream the bitmap alone is offered.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(stream->GetSize()));
  void* bytes = block ? GlobalLock(block) : nullptr;
  if (!bytes) {
    if (block) GlobalFree(block);
    return;
  }
  std::memcpy(bytes, stream->GetMemory(), size_t(stream->GetSize()));
  GlobalUnlock(block);
  // The clipboard owns the block only once it has taken it; the bitmap's handles would
  // be lost with the exception, so they go too.
  if (!SetClipboardData(ClipboardFormat(), block)) {
    GlobalFree(block);
    if (Data) DeleteObject(Data);
    if (Palette) DeleteObject(Palette);
    Format = 0;
    Data = nullptr;
    Palette = nullptr;
    throw GIFException("Failed to store GIF on clipboard");
  }
}

// ---- Start-up ----

void RegisterGifGraphic() {
  TPicture::RegisterFileFormat("GIF", "GIF Image", GraphicClassOf<TGIFImage>());
  TPicture::RegisterClipboardFormat(TGIFImage::ClipboardFormat(), GraphicClassOf<TGIFImage>());
  const TScreenDC screen;
  // Colour depth is bits per pixel times planes: 8 times 1 counts as low, 32 times 1 does not. It
  // is read once, so a later change of display mode goes unnoticed.
  gLowColorDisplay = GetDeviceCaps(screen.Get(), BITSPIXEL) * GetDeviceCaps(screen.Get(), PLANES) < 9;
}

void UnregisterGifGraphic() { TPicture::UnregisterGraphicClass(TGIFImage::StaticClass()); }
