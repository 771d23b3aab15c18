// Bitmaps: a GDI bitmap (a DIB section or a device-dependent bitmap) with a canvas
// to draw on, pixel formats, a palette, scan lines, transparency through a mask, and
// BMP streams.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "BmpFormat.h"
#include "Canvas.h"
#include "Colors.h"
#include "GdiHandles.h"
#include "Graphic.h"

enum TBitmapHandleType { bmDIB, bmDDB };
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };
extern const TEnumType TransparentModeType;

class TBitmapCanvas;

class TBitmap : public TGraphic {
  DECLARE_CLASS(TBitmap, TGraphic)
  TBitmap();
  ~TBitmap() override;

  // From another bitmap a copy; from any other graphic, drawn onto a bitmap of its size.
  void Assign(TPersistent* Source) override;

  bool GetEmpty() override { return FWidth <= 0 || FHeight <= 0; }
  int GetWidth() override { return FWidth; }
  void SetWidth(int Value) override { SetSize(Value, FHeight); }
  int GetHeight() override { return FHeight; }
  void SetHeight(int Value) override { SetSize(FWidth, Value); }
  // Keeps the picture at the top left; new area is filled with the canvas's brush.
  void SetSize(int Width, int Height);

  void Draw(TCanvas* Canvas, const TRect& R) override;

  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;
  // A bitmap resource (RT_BITMAP); EResNotFound when missing, EInvalidGraphic when
  // malformed.
  void LoadFromResourceName(HINSTANCE Instance, const std::string& Name);
  void LoadFromResourceID(HINSTANCE Instance, int Id);
  // Stored forms keep a byte count in front of the BMP data (0: an empty bitmap).
  void ReadData(TStream& Stream) override;
  void WriteData(TStream& Stream) override;

  TCanvas* GetCanvas();
  HBITMAP GetHandle();
  // Adopts a bitmap handle (owned from now on).
  void SetHandle(HBITMAP Value);
  // Hands the handle to the caller; the bitmap keeps a copy of the picture.
  HBITMAP ReleaseHandle();
  bool HandleAllocated() const { return bool(FHandle); }
  TBitmapHandleType GetHandleType() const { return FHandleType; }
  void SetHandleType(TBitmapHandleType Value);

  // A monochrome mask: the pixels of TransparentColor set (white), the others clear.
  HBITMAP GetMaskHandle();
  void SetMaskHandle(HBITMAP Value);
  HBITMAP ReleaseMaskHandle();
  // Builds the mask for one colour.
  void Mask(TColor TransparentColor);

  // The bitmap's palette (from its colour table), owned by the bitmap. Setting takes a
  // copy, which also becomes the colour table of a DIB of 8 bits or fewer.
  HPALETTE GetPalette() override;
  void SetPalette(HPALETTE Value) override;
  HPALETTE ReleasePalette();
  bool GetIgnorePalette() const { return FIgnorePalette; }
  void SetIgnorePalette(bool Value) { FIgnorePalette = Value; }

  // pfDevice is a device-dependent bitmap, the others DIB sections. Changing converts
  // the picture; to one bit, the canvas's brush colour becomes white and every other
  // colour black.
  TPixelFormat GetPixelFormat();
  void SetPixelFormat(TPixelFormat Value);
  bool GetMonochrome();
  void SetMonochrome(bool Value);

  // Row y of a DIB, row 0 at the top; a DDB becomes a DIB first. EInvalidGraphic-
  // Operation "Scan line index out of range" outside 0..Height-1.
  void* GetScanLine(int Row);

  // Automatic (tmAuto): the bottom-left pixel. Setting a colour fixes it (tmFixed);
  // setting clDefault returns to automatic.
  TColor GetTransparentColor();
  void SetTransparentColor(TColor Value);
  TTransparentMode GetTransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);
  void SetTransparent(bool Value) override;

  // Frees the GDI bitmap, keeping the picture in memory until it is needed again.
  void Dormant();
  // Drops the kept memory copy when a handle exists.
  void FreeImage();

  void Changed(TObject* Sender) override;

  // Lets go of the canvas's memory context, which holds the bitmap selected; a GDI
  // bitmap can be selected into one context at a time, so call this before handing
  // Handle to code that selects it elsewhere. The canvas makes a new one when drawn on.
  void FreeContext();

 private:
  friend class TBitmapCanvas;
  void HandleNeeded();
  void FreeMask();
  void ReleaseAll();
  void Adopt(HBITMAP Handle, void* Bits);
  void NewImage(const TDib& Dib);
  TDib CaptureDib();
  std::vector<uint32_t> CapturePixels();
  // Replaces the picture by one of this kind and size, converting the pixels.
  void Convert(int Width, int Height, TBitmapHandleType Type, TPixelFormat Format, bool Mono);
  bool IsMono();
  void CanvasChanging();

  int FWidth = 0;
  int FHeight = 0;
  TBitmapHandleType FHandleType = bmDDB;
  TPixelFormat FPixelFormat = pfDevice;  // of the DIB, or of the next one
  bool FMonochrome = false;              // of the DDB, or of the next one
  TGdiObject<HBITMAP> FHandle;
  void* FBits = nullptr;  // the DIB section's pixels
  size_t FStride = 0;
  bool FTopDown = false;
  TGdiObject<HBITMAP> FMaskHandle;
  bool FMaskValid = false;
  TGdiObject<HPALETTE> FPalette;
  bool FIgnorePalette = false;
  std::optional<TDib> FKept;  // the picture while there is no handle
  TOwned<TBitmapCanvas> FCanvas;
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = tmAuto;
};

// A copy of a palette, owned by the caller.
HPALETTE CopyPalette(HPALETTE Palette);
