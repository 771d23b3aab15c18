// JPEG pictures through libjpeg: the compressed bytes are kept as loaded and decoded
// into a bitmap for drawing; a bitmap assigned in is compressed when saved.
#pragma once

#include <cstdint>
#include <vector>

#include "Bitmap.h"
#include "Graphic.h"

enum TJPEGPixelFormat { jf24Bit, jf8Bit };

class TJPEGImage : public TGraphic {
  DECLARE_CLASS(TJPEGImage, TGraphic)
  TJPEGImage();
  ~TJPEGImage() override;

  // From another JPEG image a copy of its bytes; from a bitmap (or any graphic) the
  // picture, compressed when saved.
  void Assign(TPersistent* Source) override;

  bool GetEmpty() override;
  int GetWidth() override { return FWidth; }
  void SetWidth(int) override {}
  int GetHeight() override { return FHeight; }
  void SetHeight(int) override {}

  void Draw(TCanvas* Canvas, const TRect& R) override;

  // Reads to the end of the stream. A stream that is not a JPEG image, or one libjpeg
  // cannot decode, raises EInvalidGraphic with libjpeg's reason.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;

  // 1..100, used when a picture is compressed.
  int GetCompressionQuality() const { return FQuality; }
  void SetCompressionQuality(int Value);
  bool GetGrayscale() const { return FGrayscale; }
  void SetGrayscale(bool Value);
  // Compresses the picture now (after Assign from a bitmap or a quality change).
  void Compress();
  // The decoded picture (24 bits).
  TBitmap* GetBitmap();

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  void Decode();

  std::vector<uint8_t> FData;
  TOwned<TBitmap> FBitmap;
  int FWidth = 0;
  int FHeight = 0;
  int FQuality = 90;
  bool FGrayscale = false;
};
