// One frame of a GIF picture: its extensions, image descriptor, optional local colour
// table and pixels (one byte each, rows top-down); its bounds on the logical screen, its
// palette, loading and saving, copying, and the two edits (trimming a transparent border,
// hiding pixels that repeat the previous frame). And the list of a picture's frames.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/GdiHandles.h"
#include "gif/GifExtensions.h"
#include "gif/GifItems.h"

class TGIFImage;

// The most bytes a frame's pixels may take (2^31 - 1 unless lowered): a larger frame
// raises EOutOfMemory instead of taking the memory.
uint64_t GIFPixelLimit();
void SetGIFPixelLimit(uint64_t Bytes);

// The image descriptor as the file holds it.
struct TGIFImageDescriptor {
  uint8_t Separator = 0x2C;
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t PackedFields = 0;  // bit 7 local table, 6 interlaced, 5 sorted, 0-2 table size
};

class TGIFSubImage : public TGIFItem, public IGIFColorMapPixels {
  DECLARE_CLASS(TGIFSubImage, TGIFItem)

  explicit TGIFSubImage(IGIFImage* AImage);
  // Leaves the image's frame list.
  ~TGIFSubImage() override;

  void Assign(TPersistent* Source) override;
  TGIFVersion RequiredVersion() override;
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  void ClearFrame();
  bool IsEmpty() const;

  // 1 left, 2 top, 3 width, 4 height; 0 for another index.
  int FrameBound(int Index) const;
  void SetFrameBound(int Index, int Value);
  // Values outside 0..65535 raise GIFException "Invalid frame bounds". A new size gives
  // zeroed pixels; the logical screen grows to hold the frame, with warnings.
  void SetFrameBounds(int Left, int Top, int Width, int Height);
  TRect FrameRect() const;
  int GetLeft() const { return FDescriptor.Left; }
  int GetTop() const { return FDescriptor.Top; }
  int GetWidth() const { return FDescriptor.Width; }
  int GetHeight() const { return FDescriptor.Height; }
  bool IsInterlaced() const { return FDescriptor.PackedFields & 0x40; }
  void SetInterlaced(bool Value);
  const TGIFImageDescriptor& Descriptor() const { return FDescriptor; }

  TGIFLocalColorMap* GetColorMap() const { return FColorMap.get(); }
  // The local table, or the global one when the local table is empty and it is not.
  TGIFColorMap* EffectiveColorMap() const;
  int BitsPerPixel() const { return FColorMap->BitsPerPixel(); }
  int ColorResolution() const { return BitsPerPixel() - 1; }

  // Zeroed pixels of the frame's size (none for size 0); EOutOfMemory when there is no
  // memory for them.
  void AllocatePixels();
  void ReleasePixels();
  // GIFException "Image is empty" for a frame of size 0.
  void EnsurePixels();
  // GIFException "Invalid pixel coordinates" outside the frame.
  uint8_t* RowPointer(int Y);
  uint8_t& PixelAt(int X, int Y);
  uint8_t* Data() { return FPixels.data(); }
  size_t DataSize() const { return FPixels.size(); }

  // Owned by the frame.
  HPALETTE FramePalette();
  void SetFramePalette(HPALETTE Value);

  TGIFExtensionList* GetExtensions() const { return FExtensions.get(); }
  TGIFGraphicControlExtension* GetGraphicControlExtension() const { return FGraphicControl; }
  bool GetTransparent() const { return FTransparent; }
  // The transparent index of the graphic control extension (0 without one).
  uint8_t TransparentIndex() const;

  // The rendered bitmap and mask are caches that every change of the picture drops.
  void ReleaseBitmap();
  void ReleaseMask();
  TBitmap* GetBitmap() const { return FBitmap.get(); }

  // Rendering and painting (GifRender.cpp). The rendered bitmap, made on first use;
  // none for an empty frame. Main thread only: it reports progress.
  TBitmap* FrameBitmap();
  // A new rendering with the frame's palette, or dithered to the 216-colour cube.
  TOwned<TBitmap> RenderBitmap();
  TOwned<TBitmap> RenderDitheredBitmap();
  // The rendered bitmap becomes a new, empty one.
  void NewFrameBitmap();
  // Renders again when a mask is still due; whether the frame has a mask.
  bool HasTransparencyMask();
  HBITMAP GetMask() const { return FMask.Get(); }
  // Paints the frame as a picture drawn into R shows it: placed on the logical screen
  // and scaled (or tiled at its own size), through its mask when Transparent.
  void PaintTo(TCanvas* Canvas, const TRect& R, bool Tile, bool Transparent);
  void PaintStretched(TCanvas* Canvas, const TRect& R, bool Tile, bool Transparent);
  // The frame's place in Target when the logical screen fills Target.
  TRect MapToTarget(const TRect& Target);

  // Cuts away the rows and columns that hold only the transparent index.
  void TrimTransparentBorder();
  // Makes transparent the pixels that show what the previous frame shows there.
  void HideUnchangedPixels(TGIFSubImage* Previous);

  // The image as the picture it is; nullptr for items of another owner.
  TGIFImage* Picture() const;

  // Colour table hooks of the local table.
  void CountColorUsage(TGIFUsageArray& Usage) override;
  void RemapColors(const TGIFColorRemap& Map) override;
  void ColorMapChanged() override { SetFramePalette(nullptr); }

 protected:
  void PrepareFields();
  void ReadPixelData(TStream& Stream);
  void WritePixelData(TStream& Stream);

 private:
  friend class TGIFGraphicControlExtension;
  void Progress(TProgressStage Stage, int Percent, const char* Text);
  void BuildMask(const std::vector<uint8_t>& Rows);
  void ImportBitmap(TBitmap* Source);
  void ImportGraphic(TGraphic* Source);
  void AddMask(TBitmap* Mask);
  TOwned<TBitmap> FBitmap;
  TGdiObject<HBITMAP> FMask;
  bool FNeedMask = true;
  TGdiObject<HPALETTE> FPalette;
  std::vector<uint8_t> FPixels;
  TOwned<TGIFLocalColorMap> FColorMap;
  TGIFImageDescriptor FDescriptor;
  TOwned<TGIFExtensionList> FExtensions;
  bool FTransparent = false;
  TGIFGraphicControlExtension* FGraphicControl = nullptr;
};

// A picture's frames in stream order.
class TGIFImageList : public TGIFList {
  DECLARE_CLASS(TGIFImageList, TGIFList)
  using TGIFList::TGIFList;

  TGIFSubImage* FrameAt(int Index) const { return static_cast<TGIFSubImage*>(ItemAt(Index)); }
  // Parent must be the picture. Frames up to the trailer, with progress.
  void LoadFromStream(TStream& Stream, TObject* Parent) override;
  void SaveToStream(TStream& Stream) override;
};
