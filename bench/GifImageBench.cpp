// A 50-frame 640 x 480 ImageMagick animation loaded and saved whole: the GIF picture with
// its frames and extensions against giflib's DGifSlurp and EGifSpew of the same file.
#include <gif_lib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Streams.h"
#include "gif/GifGraphic.h"
#include "tests/support/UnixProcess.h"

namespace {

const std::string Inputs = SONARWICK_BENCH_INPUTS;

// The first picture plus 49 duplicates make 50 frames. Frame t is turned by 7t degrees, so frame
// 10 stands at 70 degrees and the frames differ. The fixed seed gives the same plasma on each
// creation, and an existing file that is not empty is reused.
std::vector<uint8_t> Animation() {
  const std::string file = Inputs + "/animation50.gif";
  const std::string command = "mkdir -p " + Inputs + " && { [ -s " + file + " ] || /usr/bin/convert -seed 5 -size " +
                              "640x480 plasma: -colors 256 -delay 4 -duplicate 49 -distort SRT '%[fx:t*7]' -loop 0 " +
                              file + "; }";
  if (testsupport::RunUnix(command, 600000) != 0) throw std::runtime_error("the animation was not made");
  TOwned<TMemoryStream> s(NewObject<TMemoryStream>());
  s->LoadFromFile(testsupport::WindowsPathOfUnix(file));
  const auto* p = static_cast<const uint8_t*>(s->GetMemory());
  return {p, p + s->GetSize()};
}

struct TGifMemoryReader {
  const std::vector<uint8_t>* File;
  size_t Position;
};

int ReadMemory(GifFileType* Gif, GifByteType* Buffer, int Count) {
  auto* reader = static_cast<TGifMemoryReader*>(Gif->UserData);
  // Near the end of the file the count is cut to the bytes left, so the copy stays inside the
  // vector.
  const size_t n = std::min(size_t(Count), reader->File->size() - reader->Position);
  std::memcpy(Buffer, reader->File->data() + reader->Position, n);
  reader->Position += n;
  return int(n);
}

int WriteMemory(GifFileType* Gif, const GifByteType* Data, int Count) {
  auto* out = static_cast<std::vector<uint8_t>*>(Gif->UserData);
  out->insert(out->end(), Data, Data + Count);
  return Count;
}

// Reads the whole file into giflib's frame list. The handle keeps the address of Reader, so the
// caller supplies it and must keep it, and File, alive until DGifCloseFile.
GifFileType* Slurp(const std::vector<uint8_t>& File, TGifMemoryReader& Reader) {
  Reader = {&File, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&Reader, ReadMemory, &error);
  if (!gif || DGifSlurp(gif) != GIF_OK) throw std::runtime_error("DGifSlurp");
  return gif;
}

}  // namespace

BENCHMARK(GifImage) {
  const std::vector<uint8_t> file = Animation();
  TOwned<TMemoryStream> input(NewObject<TMemoryStream>());
  input->WriteBuffer(file.data(), int32_t(file.size()));
  TGifMemoryReader reader{};
  // Stays open to the end of the benchmark: it supplies the frame count, the label and the frames
  // that the peer saves.
  GifFileType* slurped = Slurp(file, reader);
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  // Writing left the position at the end of the stream, so it must go back before loading.
  input->SetPosition(0);
  image->LoadFromStream(*input);
  if (image->GetFrameCount() != slurped->ImageCount) throw std::runtime_error("frame counts differ");
  const std::string size = std::to_string(slurped->ImageCount) + " frames " + std::to_string(slurped->SWidth) + "x" +
                           std::to_string(slurped->SHeight) + ", " + std::to_string(file.size() / 1024) + " KB";
  bench.Compare(
      "load " + size,
      [&] {
        input->SetPosition(0);
        image->LoadFromStream(*input);
      },
      [&] {
        // A reader of its own for each round leaves the one behind the long-lived handle
        // untouched.
        TGifMemoryReader r{};
        int error = 0;
        GifFileType* gif = Slurp(file, r);
        // Closing frees the slurped frames, so the peer's time includes releasing them.
        DGifCloseFile(gif, &error);
      });
  TOwned<TMemoryStream> output(NewObject<TMemoryStream>());
  std::vector<uint8_t> peer;
  peer.reserve(file.size() * 2);
  bench.Compare(
      "save " + size,
      [&] {
        // Each save starts at the front again and overwrites the previous one; otherwise the
        // stream would grow with every round.
        output->SetPosition(0);
        image->SaveToStream(*output);
      },
      [&] {
        // EGifSpew frees what it writes, so each round writes a fresh copy of the frames.
        peer.clear();
        const GifFileType* source = slurped;
        int error = 0;
        GifFileType* gif = EGifOpen(&peer, WriteMemory, &error);
        gif->SWidth = source->SWidth;
        gif->SHeight = source->SHeight;
        gif->SColorResolution = source->SColorResolution;
        gif->SBackGroundColor = source->SBackGroundColor;
        // The map is duplicated because the new handle frees its own on closing; sharing it would
        // free the source's map in the first round. A file without a global map has a null pointer
        // here.
        gif->SColorMap = source->SColorMap ? GifMakeMapObject(source->SColorMap->ColorCount, source->SColorMap->Colors) : nullptr;
        // Appends a deep copy of the frame, with its pixels, local map and extension blocks, so
        // the source survives for the next round.
        for (int i = 0; i < source->ImageCount; ++i) GifMakeSavedImage(gif, &source->SavedImages[i]);
        // On success EGifSpew also closes the handle, so no EGifCloseFile follows.
        if (EGifSpew(gif) != GIF_OK) throw std::runtime_error("EGifSpew");
      });
  int error = 0;
  // Closed only now, because the save rounds copy their frames from it.
  DGifCloseFile(slurped, &error);
}
