// The skin archive's decoder against zlib's inflate of the same image, packed at the
// zlib level whose size is nearest ours; and loading the house skin (decoding, reading
// the text, loading every picture, composing) against zlib's inflate of its image.
#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Bitmap.h"
#include "classlib/Streams.h"
#include "skin/SkinEngine.h"
#include "skin/SkinRead.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinIni.h"
#include "SkinPack.h"

namespace {

// Wine maps the Unix root to drive Z:, so "/a/house.skn" is opened as "Z:\a\house.skn".
std::vector<uint8_t> ReadAll(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  TOwned<TMemoryStream> s(new TMemoryStream);
  s->LoadFromFile(path);
  const auto* p = static_cast<const uint8_t*>(s->GetMemory());
  return {p, p + s->GetSize()};
}

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& archive) {
  TOwned<TMemoryStream> source(new TMemoryStream), target(new TMemoryStream);
  source->WriteBuffer(archive.data(), int32_t(archive.size()));
  // Writing left the position at the end; the decoder has to start at the archive's first byte.
  source->Seek(0, soBeginning);
  TSkinReader::Decompress(*source, *target);
  const auto* p = static_cast<const uint8_t*>(target->GetMemory());
  return {p, p + target->GetSize()};
}

// zlib at the level whose output is nearest in size to ours.
std::vector<uint8_t> DeflateNear(const std::vector<uint8_t>& data, size_t ours, int& level) {
  std::vector<uint8_t> best;
  for (int l = 1; l <= 9; ++l) {
    // compressBound gives the worst-case size, so no level can fail for lack of room; compress2
    // then lowers size to what it really wrote.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), l) != Z_OK) throw std::runtime_error("zlib");
    out.resize(size);
    // Sizes are unsigned, so the smaller is taken from the larger to keep the difference from
    // wrapping.
    auto distance = [ours](size_t n) { return n > ours ? n - ours : ours - n; };
    // The strict comparison keeps the lower level on a tie. With ours at 100 and outputs of 120,
    // 104 and 96, the distances are 20, 4 and 4, so level 2 stays.
    if (best.empty() || distance(out.size()) < distance(best.size())) {
      best = out;
      level = l;
    }
  }
  return best;
}

// The zlib stream does not tell its unpacked length, so the caller passes the exact size. A larger
// image fails in uncompress, a smaller one at the check of n.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed, size_t size) {
  std::vector<uint8_t> out(size);
  uLongf n = uLongf(size);
  if (uncompress(out.data(), &n, packed.data(), uLong(packed.size())) != Z_OK || n != size)
    throw std::runtime_error("zlib inflate");
  return out;
}

// Unpacks the archive once for the reference image and proves that zlib gives the same bytes back
// before anything is timed. Both timed sides then produce identical output, each into a fresh
// vector on every run.
void CompareDecoding(TBench& bench, const std::string& what, const std::vector<uint8_t>& archive) {
  const std::vector<uint8_t> image = Unpack(archive);
  int level = 0;
  const std::vector<uint8_t> deflated = DeflateNear(image, archive.size(), level);
  if (Inflate(deflated, image.size()) != image) throw std::runtime_error("zlib differs");
  const std::string size = what + ": " + std::to_string(image.size() / 1024) + " KiB from " +
                           std::to_string(archive.size() / 1024) + " KiB, zlib -" + std::to_string(level) + " " +
                           std::to_string(deflated.size() / 1024) + " KiB";
  // DoNotOptimize uses the results, so the compiler cannot drop the decoding as dead work.
  bench.Compare(
      size, [&] { DoNotOptimize(Unpack(archive)); }, [&] { DoNotOptimize(Inflate(deflated, image.size())); });
}

}  // namespace

BENCHMARK(SkinArchiveDecode) {
  InitSkin();
  const std::vector<uint8_t> house = ReadAll(SONARWICK_SKIN_DIR "/house.skn");
  CompareDecoding(bench, "house skin", house);
  // Four MiB of skin pictures: the house image over and over.
  const std::vector<uint8_t> image = Unpack(house);
  // Whole copies are appended until the target is reached, then the excess is cut: an image of 1.5
  // MiB would go in three times, making 4.5 MiB, and be trimmed to 4.
  std::vector<uint8_t> big;
  while (big.size() < (4u << 20)) big.insert(big.end(), image.begin(), image.end());
  big.resize(4u << 20);
  CompareDecoding(bench, "4 MiB image", PackSkinArchive(big));
}

BENCHMARK(SkinLoad) {
  InitSkin();
  const std::vector<uint8_t> house = ReadAll(SONARWICK_SKIN_DIR "/house.skn");
  const std::vector<uint8_t> image = Unpack(house);
  int level = 0;
  const std::vector<uint8_t> deflated = DeflateNear(image, house.size(), level);
  TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
  data->GetArchive()->WriteBuffer(house.data(), int32_t(house.size()));
  // A first load outside the timing makes a broken skin stop the benchmark before any measuring;
  // the timed runs load from the same archive again.
  if (!data->LoadSkin()) throw std::runtime_error("the house skin does not load");
  bench.Compare(
      "house skin, against zlib -" + std::to_string(level) + " inflate only",
      [&] {
        if (!data->LoadSkin()) throw std::runtime_error("the house skin does not load");
      },
      [&] { DoNotOptimize(Inflate(deflated, image.size())); });
}
