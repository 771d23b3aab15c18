// libFuzzer target of the image data codec, built natively by tools/fuzz-gif.sh with the
// address and undefined-behaviour sanitizers. An input is a frame's shape, then image
// data: width - 1, height - 1, flags (bit 0 interlaced), fill value, the data.
// Each input decodes or raises the codec's error; what a small frame decodes to is
// encoded with both encoders and must decode to the same pixels again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gif/GifCodec.h"

namespace {
class TCountWarnings : public TGIFCodecWarnings {
 public:
  void CodecWarning(const char*) override { ++Count; }
  int Count = 0;
};

void Fail() { std::abort(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 4) return 0;
  const int32_t width = 1 + Data[0], height = 1 + Data[1];
  const bool interlaced = Data[2] & 1;
  std::vector<uint8_t> pixels(size_t(width) * size_t(height));
  TGIFMemorySource source(Data + 4, Size - 4);
  TCountWarnings warnings;
  uint64_t count = 0;
  try {
    count = DecodeImageData(source, {pixels.data(), width, height, interlaced, Data[3]}, &warnings);
  } catch (const EGIFCodecError&) {
    return 0;
  }
  if (count > pixels.size() || source.Position() > Size - 4) Fail();
  for (size_t i = size_t(count); i < pixels.size() && !interlaced; ++i)
    if (pixels[i] != Data[3]) Fail();
  // The round trip on small frames only, so that the decoder gets most of the time.
  if (pixels.size() > 4096) return 0;
  for (TGIFCompression compression : {TGIFCompression::LZW, TGIFCompression::RLE}) {
    TGIFVectorSink sink;
    EncodeImageData(sink, compression, 8, 256, pixels.data(), interlaced, height, width);
    std::vector<uint8_t> again(pixels.size());
    TGIFMemorySource encoded(sink.Bytes.data(), sink.Bytes.size());
    if (DecodeImageData(encoded, {again.data(), width, height, interlaced, 0}, nullptr) != pixels.size()) Fail();
    if (again != pixels || encoded.Position() != sink.Bytes.size()) Fail();
  }
  return 0;
}
