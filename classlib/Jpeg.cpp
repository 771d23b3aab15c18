#include "Jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <jpeglib.h>
}

#include "Exceptions.h"
#include "Streams.h"

IMPLEMENT_CLASS(TJPEGImage, TGraphic)

// libjpeg reports fatal errors by calling error_exit, which by default ends the
// process. Ours jumps back to the calling function instead. The functions that set
// the jump point are plain C-style code with only trivially destructible locals, so
// the jump crosses no C++ destructor.
namespace {

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

void QuietMessage(j_common_ptr) {}

void InitError(JpegError* error) {
  jpeg_std_error(&error->pub);
  error->pub.error_exit = ErrorExit;
  error->pub.output_message = QuietMessage;
  error->message[0] = 0;
}

// Reads the header: 0 and the size, or -1 with the reason in error->message.
int ReadJpegHeader(const uint8_t* data, unsigned long size, int* width, int* height, JpegError* error) {
  jpeg_decompress_struct info;
  info.err = &error->pub;
  if (setjmp(error->jump)) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  *width = int(info.image_width);
  *height = int(info.image_height);
  jpeg_destroy_decompress(&info);
  return 0;
}

// Decodes into rows (top-down pointers to BGR rows of width pixels).
int DecodeJpeg(const uint8_t* data, unsigned long size, uint8_t** rows, int width, int height, int grayscale,
               JpegError* error) {
  jpeg_decompress_struct info;
  info.err = &error->pub;
  if (setjmp(error->jump)) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGR;
  if (grayscale) info.quantize_colors = FALSE;
  jpeg_start_decompress(&info);
  if (int(info.output_width) != width || int(info.output_height) != height || info.output_components != 3) {
    std::snprintf(error->message, sizeof error->message, "Unexpected decoded size");
    jpeg_destroy_decompress(&info);
    return -1;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rows[info.output_scanline];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

// Compresses BGR rows; *out is malloc'ed by libjpeg (free it with free).
int EncodeJpeg(uint8_t** rows, int width, int height, int quality, int grayscale, unsigned char** out,
               unsigned long* outSize, JpegError* error) {
  jpeg_compress_struct info;
  info.err = &error->pub;
  if (setjmp(error->jump)) {
    jpeg_destroy_compress(&info);
    return -1;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  if (grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rows[info.next_scanline];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

constexpr int64_t kMaxPixels = int64_t(64) << 20;

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::GetEmpty() { return FData.empty() && (!FBitmap || FBitmap->GetEmpty()); }

void TJPEGImage::SetCompressionQuality(int value) {
  value = value < 1 ? 1 : value > 100 ? 100 : value;
  if (!ChangeValue(FQuality, value)) return;
}

void TJPEGImage::SetGrayscale(bool value) {
  if (!ChangeValue(FGrayscale, value)) return;
  if (!FData.empty()) FBitmap.reset();
  Changed(this);
}

void TJPEGImage::Decode() {
  if (FBitmap || FData.empty()) return;
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(FWidth, FHeight);
  std::vector<uint8_t*> rows(static_cast<size_t>(FHeight));
  for (int y = 0; y < FHeight; ++y) rows[size_t(y)] = static_cast<uint8_t*>(bitmap->GetScanLine(y));
  JpegError error;
  InitError(&error);
  if (DecodeJpeg(FData.data(), (unsigned long)FData.size(), rows.data(), FWidth, FHeight, FGrayscale, &error))
    throw EInvalidGraphic(std::string("JPEG error: ") + error.message);
  if (FGrayscale) {
    for (uint8_t* row : rows)
      for (int x = 0; x < FWidth; ++x) {
        uint8_t* p = row + 3 * x;
        const uint8_t gray = uint8_t((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
        p[0] = p[1] = p[2] = gray;
      }
  }
  bitmap->SetModified(false);
  FBitmap = std::move(bitmap);
}

TBitmap* TJPEGImage::GetBitmap() {
  Decode();
  if (!FBitmap) FBitmap.reset(NewObject<TBitmap>());
  return FBitmap.get();
}

void TJPEGImage::Compress() {
  if (!FBitmap || FBitmap->GetEmpty()) return;
  FBitmap->SetPixelFormat(pf24bit);
  const int width = FBitmap->GetWidth(), height = FBitmap->GetHeight();
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = static_cast<uint8_t*>(FBitmap->GetScanLine(y));
  JpegError error;
  InitError(&error);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const int failed = EncodeJpeg(rows.data(), width, height, FQuality, FGrayscale, &out, &outSize, &error);
  if (!failed) FData.assign(out, out + outSize);
  std::free(out);
  if (failed) throw EInvalidGraphic(std::string("JPEG error: ") + error.message);
  FWidth = width;
  FHeight = height;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  const int64_t size = stream.GetSize() - stream.GetPosition();
  if (size <= 0) throw EInvalidGraphic("JPEG error: empty stream");
  if (size > (int64_t(1) << 30)) throw EInvalidGraphic("JPEG error: stream too large");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  stream.ReadBuffer(data.data(), int32_t(size));
  JpegError error;
  InitError(&error);
  int width = 0, height = 0;
  if (ReadJpegHeader(data.data(), (unsigned long)data.size(), &width, &height, &error))
    throw EInvalidGraphic(std::string("JPEG error: ") + error.message);
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
    throw EInvalidGraphic("JPEG error: image of " + std::to_string(width) + " x " + std::to_string(height) +
                          " out of range");
  Progress(this, psStarting, 0, false, Rect(0, 0, 0, 0), "");
  std::vector<uint8_t> oldData = std::move(FData);
  TOwned<TBitmap> oldBitmap = std::move(FBitmap);
  const int oldWidth = FWidth, oldHeight = FHeight;
  FData = std::move(data);
  FWidth = width;
  FHeight = height;
  try {
    Decode();  // decoding now reports a damaged image here, not at the first paint
  } catch (...) {
    FData = std::move(oldData);
    FBitmap = std::move(oldBitmap);
    FWidth = oldWidth, FHeight = oldHeight;
    Progress(this, psEnding, 100, false, Rect(0, 0, 0, 0), "");
    throw;
  }
  Progress(this, psEnding, 100, true, Rect(0, 0, width, height), "");
  Changed(this);
}

void TJPEGImage::SaveToStream(TStream& stream) {
  if (FData.empty()) Compress();
  if (!FData.empty()) stream.WriteBuffer(FData.data(), int32_t(FData.size()));
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& r) {
  Decode();
  if (FBitmap) FBitmap->Draw(canvas, r);
}

void TJPEGImage::Assign(TPersistent* source) {
  if (source == this) return;
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(source)) {
    FData = jpeg->FData;
    FWidth = jpeg->FWidth;
    FHeight = jpeg->FHeight;
    FQuality = jpeg->FQuality;
    FGrayscale = jpeg->FGrayscale;
    FBitmap.reset();
    if (FData.empty() && jpeg->FBitmap) {
      FBitmap.reset(NewObject<TBitmap>());
      FBitmap->Assign(jpeg->FBitmap.get());
    }
    Changed(this);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    TOwned<TBitmap> bitmap(NewObject<TBitmap>());
    bitmap->Assign(graphic);
    bitmap->SetPixelFormat(pf24bit);
    FData.clear();
    FWidth = bitmap->GetWidth();
    FHeight = bitmap->GetHeight();
    FBitmap = std::move(bitmap);
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent* dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    bitmap->Assign(GetBitmap());
    return;
  }
  TGraphic::AssignTo(dest);
}

void TJPEGImage::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  bitmap->LoadFromClipboardFormat(format, data, palette);
  Assign(bitmap.get());
}

void TJPEGImage::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  GetBitmap()->SaveToClipboardFormat(format, data, palette);
}
