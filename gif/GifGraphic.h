// The GIF picture: a graphic of the class library that holds the header (logical screen
// and global colour table) and the frames, loads and saves the whole stream with
// progress, answers size and palette questions, copies, and goes to and from the
// clipboard. Registered with TPicture for ".gif" and the "GIF Image" clipboard format.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "classlib/Bitmap.h"
#include "classlib/GdiHandles.h"
#include "classlib/Graphic.h"
#include "classlib/Lists.h"
#include "gif/GifFrame.h"
#include "gif/GifItems.h"
#include "gif/GifReduce.h"

class TGIFPainter;

// How the picture paints (the painters read these).
enum : uint16_t {
  PaintAsync = 1,
  PaintTransparent = 2,
  PaintAnimate = 4,
  PaintLoop = 8,
  PaintLoopForever = 16,
  PaintCheckCanvas = 32,
  PaintDirect = 64,
  PaintClearOnLoop = 128,
  PaintTile = 256,
  PaintDither = 512,
  PaintAutoDither = 1024,
};

enum TGIFPackMethod : uint8_t { PackLZW = 0, PackRunLength = 1 };

using TGIFWarningEvent = std::function<void(TObject* Sender, int Severity, const std::string& Message)>;

class TGIFImage : public TGraphic, public IGIFImage {
  DECLARE_CLASS(TGIFImage, TGraphic)

  TGIFImage();
  ~TGIFImage() override;

  void Assign(TPersistent* Source) override;
  bool GetEmpty() override { return FFrames->ItemCount() == 0; }
  int GetWidth() override { return FHeader->GetWidth(); }
  int GetHeight() override { return FHeader->GetHeight(); }
  // Refused with GIFException when a frame would stick out.
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  // True only for the same object.
  bool Equals(TGraphic* Other) override { return Other == this; }
  // Owned by the picture.
  HPALETTE GetPalette() override;
  void SetPalette(HPALETTE Value) override;
  void Draw(TCanvas* Canvas, const TRect& R) override;

  // A failed load leaves the picture empty and the stream where it was.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;

  void ClearImage();
  // The logical screen grows to hold every frame.
  void FitScreenToFrames();
  // A frame of this picture is taken as it is; another picture's frame is copied. Any
  // other source: GIFException "Object type not supported for operation".
  int AddFrame(TPersistent* Source);

  TGIFHeader* GetHeader() const { return FHeader.get(); }
  TGIFGlobalColorMap* GetGlobalColorMap() const { return FHeader->GetColorMap(); }
  TGIFImageList* GetImages() const { return FFrames.get(); }
  TColor BackgroundColor() { return FHeader->BackgroundColor(); }
  // Whether frames are shown through the 216-colour cube now.
  bool DithersNow() const;
  // The highest version a frame needs, and the header's when there are frames.
  TGIFVersion RequiredImageVersion();
  void ReleaseImageBitmap();
  // The picture as last drawn (made from the first frame when there is none); nullptr
  // for an empty picture.
  TBitmap* ImageBitmap();
  // The image bitmap, or a new one of the logical screen's size without content.
  TBitmap* NewImageBitmap();
  // A painter for the picture into R of Canvas, stored in Slot as well: an asynchronous
  // one not started yet; a synchronous one has painted when this returns, and gives
  // nullptr. nullptr also for an empty picture or rectangle.
  TGIFPainter* StartPainter(TGIFPainter** Slot, TCanvas* Canvas, uint16_t Flags, const TRect& R);
  // Halts the painter that Draw started and waits until it has gone.
  void StopDrawPainter();
  // Halts every painter of the picture and waits until the asynchronous ones have gone.
  void StopAllPainters();
  // The painters of the picture; its lock is the one lock of painting.
  TThreadList* GetPainters() const { return FPainters.get(); }
  TGIFPainter* GetDrawPainter() const { return FDrawPainter; }

  virtual void HandleWarning(TPersistent* Sender, int Severity, const std::string& Message);

  // IGIFImage
  void Warning(TPersistent* Sender, int Severity, const std::string& Message) override {
    HandleWarning(Sender, Severity, Message);
  }
  TGIFVersion GetImageVersion() override { return RequiredImageVersion(); }
  int GetImageColorResolution() override;
  int GetImageBitsPerPixel() override;
  int GetFrameCount() override { return FFrames->ItemCount(); }
  void CountColorUsage(TGIFUsageArray& Usage) override;
  void RemapColors(const TGIFColorRemap& Map) override;
  void ColorMapChanged() override { SetPalette(nullptr); }

  uint16_t PaintFlags = 0x068F;
  TColorReduction ReduceMethod = ReduceWeb216;
  int32_t ReduceBits = 8;
  TDitherMode DitherKind = DitherNearest;
  TGIFPackMethod PackMethod = PackLZW;
  int PainterPriority = THREAD_PRIORITY_NORMAL;
  int32_t SpeedPercent = 100;
  int32_t ShownFrame = -1;
  TColor BackdropColor = clNone;
  TGIFWarningEvent OnDecodeWarning;
  // Handed to every painter the picture makes.
  TNotifyEvent OnPaintStart;
  TNotifyEvent OnFramePaint;
  TNotifyEvent OnFramePainted;
  TNotifyEvent OnLoopRestart;
  TNotifyEvent OnPaintEnd;

  // The clipboard format registered for GIF streams.
  static UINT ClipboardFormat();

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  bool FPaletteRequest = false;
  bool FDrawing = false;
  TOwned<TGIFImageList> FFrames;
  TOwned<TGIFHeader> FHeader;
  TGdiObject<HPALETTE> FPalette;
  TOwned<TBitmap> FBitmap;  // the picture as last drawn
  TOwned<TThreadList> FPainters;
  TGIFPainter* FDrawPainter = nullptr;
  void DrawImageBitmap(TCanvas* Canvas, const TRect& R);
};

// Registers ".gif" ("GIF Image") and the "GIF Image" clipboard format with TPicture.
void RegisterGifGraphic();
void UnregisterGifGraphic();
