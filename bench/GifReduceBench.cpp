// Colour reduction of a 1024 x 768 photo: the octree palette, undithered and with
// Floyd-Steinberg, against ImageMagick's own 256-colour reduction (less a plain
// ImageMagick copy of the same file, so that starting the program does not count), with
// the PSNR of both results; and each dither kernel on the 216-colour cube against a plain
// 24-bit copy of the picture.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench/Bench.h"
#include "classlib/Bitmap.h"
#include "gif/GifReduce.h"
#include "tests/support/UnixProcess.h"

namespace {

const std::string Inputs = SONARWICK_BENCH_INPUTS;
const std::string Photo = Inputs + "/photo1024.bmp";

TOwned<TBitmap> LoadPhoto() {
  const std::string command = "mkdir -p " + Inputs + " && { [ -s " + Photo + " ] || /usr/bin/convert " +
                              "/usr/share/doc/imagemagick-6-common/html/images/bluebells_lin.jpg -resize '1024x768!' " +
                              "BMP3:" + Photo + "; }";
  if (testsupport::RunUnix(command, 600000) != 0) throw std::runtime_error("the photo was not made");
  TOwned<TBitmap> photo(NewObject<TBitmap>());
  photo->LoadFromFile(testsupport::WindowsPathOfUnix(Photo));
  photo->SetPixelFormat(pf24bit);
  return photo;
}

// Of a picture against the photo, both read as 24 bits.
double Psnr(TBitmap& Photo, TBitmap& Picture) {
  TOwned<TBitmap> copy(NewObject<TBitmap>());
  copy->Assign(&Picture);
  copy->SetPixelFormat(pf24bit);
  double sum = 0;
  for (int y = 0; y < Photo.GetHeight(); ++y) {
    const auto* a = static_cast<const uint8_t*>(Photo.GetScanLine(y));
    const auto* b = static_cast<const uint8_t*>(copy->GetScanLine(y));
    for (int i = 0; i < Photo.GetWidth() * 3; ++i) sum += double(a[i] - b[i]) * (a[i] - b[i]);
  }
  const double mse = sum / (double(Photo.GetWidth()) * Photo.GetHeight() * 3);
  return 10 * std::log10(255.0 * 255.0 / mse);
}

double Seconds(const std::function<void()>& Action) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  Action();
  QueryPerformanceCounter(&end);
  return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

// ImageMagick's time for a reduction, less its time for a plain copy of the file.
double MagickSeconds(const std::string& Options, const std::string& Output) {
  auto run = [](const std::string& Command) {
    if (testsupport::RunUnix("MAGICK_THREAD_LIMIT=1 /usr/bin/convert " + Command, 600000) != 0)
      throw std::runtime_error("convert failed: " + Command);
  };
  const double copy = Seconds([&] { run(Photo + " BMP3:" + Inputs + "/copy.bmp"); });
  const double reduce = Seconds([&] { run(Photo + " " + Options + " -type Palette BMP3:" + Output); });
  return reduce - copy;
}

}  // namespace

BENCHMARK(GifReduce) {
  TOwned<TBitmap> photo = LoadPhoto();
  const int64_t pixels = int64_t(photo->GetWidth()) * photo->GetHeight();
  struct TRow {
    const char* Name;
    TDitherMode Mode;
    const char* Options;
  };
  for (const TRow& row : {TRow{"octree, undithered", DitherNearest, "+dither -colors 256"},
                          TRow{"octree, Floyd-Steinberg", DitherFloydSteinberg, "-dither FloydSteinberg -colors 256"}}) {
    const std::string output = Inputs + "/magick-" + std::to_string(int(row.Mode)) + ".bmp";
    MagickSeconds(row.Options, output);
    TOwned<TBitmap> theirs(NewObject<TBitmap>());
    theirs->LoadFromFile(testsupport::WindowsPathOfUnix(output));
    TOwned<TBitmap> ours = ReduceBitmapColors(photo.get(), ReduceQuantize, row.Mode, nullptr, 8);
    char size[160];
    std::snprintf(size, sizeof size, "%s: PSNR %.2f dB vs convert %.2f dB", row.Name, Psnr(*photo, *ours),
                  Psnr(*photo, *theirs));
    bench.CompareMeasured(
        size,
        [&] { return Seconds([&] { DoNotOptimize(ReduceBitmapColors(photo.get(), ReduceQuantize, row.Mode, nullptr, 8)); }); },
        [&] { return MagickSeconds(row.Options, output); });
  }
  // Each kernel on the cube, against copying the picture (Mpx/s = 0.786 / time).
  for (int mode = DitherNearest; mode <= DitherBurkes; ++mode) {
    char size[80];
    std::snprintf(size, sizeof size, "cube, mode %d, %lld px vs 24-bit copy", mode, static_cast<long long>(pixels));
    bench.Compare(
        size, [&] { DoNotOptimize(ReduceBitmapColors(photo.get(), ReduceWeb216, TDitherMode(mode), nullptr, 8)); },
        [&] { DoNotOptimize(ReduceBitmapColors(photo.get(), ReduceNone, DitherNearest, nullptr, 8)); });
  }
}
