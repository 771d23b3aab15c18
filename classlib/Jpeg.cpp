/*
 * Loads, shows, converts and saves JPEG pictures by keeping two forms of one image: the compressed
 * bytes in FData and a 24-bit bitmap in FBitmap. Decode makes the bitmap from the bytes when it is
 * needed, and Compress makes the bytes from the bitmap. When FData is empty the bitmap is the only
 * copy of the picture, so code that drops either form must first check that the other one holds
 * it. The libjpeg calls sit in three helper functions that return a failure code, which the
 * methods turn into EInvalidGraphic.
 */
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
  // Must stay the first member: libjpeg hands back a pointer to pub, and ErrorExit casts it to the
  // whole JpegError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr Info) {
  JpegError* error = reinterpret_cast<JpegError*>(Info->err);
  (*Info->err->format_message)(Info, error->message);
  // error_exit must not return to libjpeg. The jump lands in the setjmp of the helper that is
  // running, which destroys its libjpeg object and returns -1.
  std::longjmp(error->jump, 1);
}

void QuietMessage(j_common_ptr) {}

void InitError(JpegError* Error) {
  // Fills in all the default handlers, so the two replacements below have to come after it.
  jpeg_std_error(&Error->pub);
  Error->pub.error_exit = ErrorExit;
  Error->pub.output_message = QuietMessage;
  Error->message[0] = 0;
}

// Reads the header: 0 and the size, or -1 with the reason in error->message.
int ReadJpegHeader(const uint8_t* Data, unsigned long Size, int* Width, int* Height, JpegError* Error) {
  jpeg_decompress_struct info;
  info.err = &Error->pub;
  // Set before the first libjpeg call, since any of them may end in ErrorExit. A jump point is
  // valid only while its function runs, so each helper sets its own.
  if (setjmp(Error->jump)) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, Data, Size);
  jpeg_read_header(&info, TRUE);
  *Width = int(info.image_width);
  *Height = int(info.image_height);
  jpeg_destroy_decompress(&info);
  return 0;
}

// Decodes into rows (top-down pointers to BGR rows of width pixels).
int DecodeJpeg(const uint8_t* Data, unsigned long Size, uint8_t** Rows, int Width, int Height, int Grayscale,
               JpegError* Error) {
  jpeg_decompress_struct info;
  info.err = &Error->pub;
  if (setjmp(Error->jump)) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, Data, Size);
  jpeg_read_header(&info, TRUE);
  // Has to follow jpeg_read_header, which sets the default output colour space. BGR is the byte
  // order of a 24-bit Windows bitmap, so rows are decoded straight into it.
  info.out_color_space = JCS_EXT_BGR;
  if (Grayscale) info.quantize_colors = FALSE;
  jpeg_start_decompress(&info);
  // The rows were allocated for Width pixels of three bytes. Any other decoded size would write
  // past them or leave some unfilled.
  if (int(info.output_width) != Width || int(info.output_height) != Height || info.output_components != 3) {
    std::snprintf(Error->message, sizeof Error->message, "Unexpected decoded size");
    jpeg_destroy_decompress(&info);
    return -1;
  }
  // jpeg_read_scanlines advances output_scanline, which therefore serves as both the row index and
  // the loop counter.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = Rows[info.output_scanline];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

// Compresses BGR rows; *out is malloc'ed by libjpeg (free it with free).
int EncodeJpeg(uint8_t** Rows, int Width, int Height, int Quality, int Grayscale, unsigned char** Out,
               unsigned long* OutSize, JpegError* Error) {
  jpeg_compress_struct info;
  info.err = &Error->pub;
  if (setjmp(Error->jump)) {
    jpeg_destroy_compress(&info);
    return -1;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, Out, OutSize);
  info.image_width = JDIMENSION(Width);
  info.image_height = JDIMENSION(Height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  // The defaults depend on in_color_space, so that is set first. The grayscale and quality
  // settings change the defaults and so come after.
  jpeg_set_defaults(&info);
  if (Grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  jpeg_set_quality(&info, Quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = Rows[info.next_scanline];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

// 67,108,864 pixels: 8192 x 8192 is just accepted, 8192 x 8193 is not.
constexpr int64_t kMaxPixels = int64_t(64) << 20;

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::GetEmpty() { return FData.empty() && (!FBitmap || FBitmap->GetEmpty()); }

// Clamps, so 0 becomes 1 and 250 becomes 100. Bytes already in FData stay as they are; the new
// quality counts at the next Compress.
void TJPEGImage::SetCompressionQuality(int Value) {
  Value = Value < 1 ? 1 : Value > 100 ? 100 : Value;
  if (!ChangeValue(FQuality, Value)) return;
}

void TJPEGImage::SetGrayscale(bool Value) {
  if (!ChangeValue(FGrayscale, Value)) return;
  // Dropping the bitmap makes the next Decode apply the new setting. Without bytes to decode from,
  // the bitmap is the only copy and is kept.
  if (!FData.empty()) FBitmap.reset();
  Changed(this);
}

// Does nothing when a bitmap is present, so callers that want a fresh decode must reset FBitmap
// first. The work is done in a local bitmap, and a failed decode leaves FBitmap empty.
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
        // Weights for blue, green and red that add up to 256, with 128 to round. White gives
        // (65280 + 128) >> 8 = 255 and pure red gives 77.
        const uint8_t gray = uint8_t((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
        p[0] = p[1] = p[2] = gray;
      }
  }
  bitmap->SetModified(false);
  FBitmap = std::move(bitmap);
}

// Never returns null: an image without a picture gets an empty bitmap. The image keeps ownership,
// and the pointer goes stale when a load, an Assign or a grayscale change replaces the bitmap.
TBitmap* TJPEGImage::GetBitmap() {
  Decode();
  if (!FBitmap) FBitmap.reset(NewObject<TBitmap>());
  return FBitmap.get();
}

// Works from the bitmap only; with none, or an empty one, the current bytes are kept.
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
  // Assigned only on success, so a failed compression leaves the earlier bytes in place.
  if (!failed) FData.assign(out, out + outSize);
  std::free(out);
  if (failed) throw EInvalidGraphic(std::string("JPEG error: ") + error.message);
  FWidth = width;
  FHeight = height;
}

void TJPEGImage::LoadFromStream(TStream& Stream) {
  const int64_t size = Stream.GetSize() - Stream.GetPosition();
  if (size <= 0) throw EInvalidGraphic("JPEG error: empty stream");
  // Keeps the size within the int32_t that ReadBuffer takes.
  if (size > (int64_t(1) << 30)) throw EInvalidGraphic("JPEG error: stream too large");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  Stream.ReadBuffer(data.data(), int32_t(size));
  JpegError error;
  InitError(&error);
  int width = 0, height = 0;
  if (ReadJpegHeader(data.data(), (unsigned long)data.size(), &width, &height, &error))
    throw EInvalidGraphic(std::string("JPEG error: ") + error.message);
  // Checked from the header before a bitmap is allocated, and multiplied in 64 bits so that large
  // dimensions cannot overflow. No member has changed yet, so a throw here leaves the old picture
  // intact.
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
    throw EInvalidGraphic("JPEG error: image of " + std::to_string(width) + " x " + std::to_string(height) +
                          " out of range");
  Progress(this, psStarting, 0, false, Rect(0, 0, 0, 0), "");
  // The old picture is set aside for the rollback below. Moving FBitmap out also matters to
  // Decode, which would return at once if it were still set.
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

void TJPEGImage::SaveToStream(TStream& Stream) {
  // Loaded bytes are written back unchanged, without a second lossy compression; only a picture
  // that came from a bitmap is compressed here.
  if (FData.empty()) Compress();
  if (!FData.empty()) Stream.WriteBuffer(FData.data(), int32_t(FData.size()));
}

void TJPEGImage::Draw(TCanvas* Canvas, const TRect& R) {
  Decode();
  if (FBitmap) FBitmap->Draw(Canvas, R);
}

void TJPEGImage::Assign(TPersistent* Source) {
  // Needed because the code below resets FBitmap before looking at the source's bitmap, which
  // would lose a picture not yet compressed.
  if (Source == this) return;
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(Source)) {
    FData = jpeg->FData;
    FWidth = jpeg->FWidth;
    FHeight = jpeg->FHeight;
    FQuality = jpeg->FQuality;
    FGrayscale = jpeg->FGrayscale;
    FBitmap.reset();
    // The bitmap is copied only when the source has no bytes; otherwise this image decodes its own
    // copy on demand.
    if (FData.empty() && jpeg->FBitmap) {
      FBitmap.reset(NewObject<TBitmap>());
      FBitmap->Assign(jpeg->FBitmap.get());
    }
    Changed(this);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    TOwned<TBitmap> bitmap(NewObject<TBitmap>());
    bitmap->Assign(graphic);
    bitmap->SetPixelFormat(pf24bit);
    // The old bytes show another picture. Clearing them makes SaveToStream compress the new
    // bitmap.
    FData.clear();
    FWidth = bitmap->GetWidth();
    FHeight = bitmap->GetHeight();
    FBitmap = std::move(bitmap);
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

void TJPEGImage::AssignTo(TPersistent* Dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    bitmap->Assign(GetBitmap());
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TJPEGImage::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  bitmap->LoadFromClipboardFormat(Format, Data, Palette);
  Assign(bitmap.get());
}

void TJPEGImage::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  GetBitmap()->SaveToClipboardFormat(Format, Data, Palette);
}
