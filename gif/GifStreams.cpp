/*
 * Connects the GIF codec's byte interfaces to the class library's streams. ReadImageData decodes
 * through a buffered source and WriteImageData encodes into a sink; both turn the codec's
 * exception into GIFException. The source may read ahead of what the decoder uses, so its
 * destructor moves the stream back, and the stream position is dependable only after that.
 * TGIFWriter passes written bytes to a sub-block packer and flushes the remainder when it is
 * destroyed.
 */
#include "gif/GifStreams.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_CLASS(TGIFStream, TStream)
IMPLEMENT_CLASS(TGIFWriter, TGIFStream)

TGIFStreamSource::~TGIFStreamSource() {
  try {
    // Steps back over bytes buffered but not handed out: with 4096 filled and 100 consumed it
    // seeks by -3996.
    if (FFill > FPosition) FStream.Seek(-int64_t(FFill - FPosition), soCurrent);
  } catch (...) {
    // The stream refuses to go back: the next reader starts where the buffer ended.
  }
}

size_t TGIFStreamSource::Read(uint8_t* Buffer, size_t Count) {
  size_t done = 0;
  while (done < Count) {
    // The stream is read only once the buffer is used up, so the direct path below cannot overtake
    // bytes still waiting in it.
    if (FPosition == FFill) {
      // Large reads go straight through; small ones come from the buffer.
      if (Count - done >= sizeof FBuffer) {
        const int32_t got = FStream.Read(Buffer + done, int32_t(Count - done));
        if (got <= 0) break;
        done += size_t(got);
        continue;
      }
      const int32_t got = FStream.Read(FBuffer, int32_t(sizeof FBuffer));
      if (got <= 0) break;
      FPosition = 0;
      FFill = size_t(got);
    }
    const size_t n = std::min(Count - done, FFill - FPosition);
    std::memcpy(Buffer + done, FBuffer + FPosition, n);
    FPosition += n;
    done += n;
  }
  return done;
}

namespace {
class TWarningRelay : public TGIFCodecWarnings {
 public:
  // Keeps a reference to the caller's function, so the relay must not outlive it.
  explicit TWarningRelay(const std::function<void(const std::string&)>& Warning) : FWarning(Warning) {}
  void CodecWarning(const char* Message) override {
    if (FWarning) FWarning(Message);
  }

 private:
  const std::function<void(const std::string&)>& FWarning;
};
}  // namespace

uint64_t ReadImageData(TStream& Stream, const TGIFPixelSpan& Span,
                       const std::function<void(const std::string&)>& Warning) {
  TWarningRelay relay(Warning);
  // Declared outside the try, so its destructor repositions the stream on failure too.
  TGIFStreamSource source(Stream);
  try {
    return DecodeImageData(source, Span, &relay);
  } catch (const EGIFCodecError& error) {
    throw GIFException(error.what());
  }
}

void WriteImageData(TStream& Stream, TGIFCompression Compression, int BitsPerPixel, int32_t ColorCount,
                    const uint8_t* Pixels, bool Interlaced, int32_t Height, int32_t Width) {
  TGIFStreamSink sink(Stream);
  try {
    EncodeImageData(sink, Compression, BitsPerPixel, ColorCount, Pixels, Interlaced, Height, Width);
  } catch (const EGIFCodecError& error) {
    throw GIFException(error.what());
  }
}

int32_t TGIFStream::Read(void*, int32_t) { throw Exception("Invalid stream operation"); }
int32_t TGIFStream::Write(const void*, int32_t) { throw Exception("Invalid stream operation"); }
int64_t TGIFStream::Seek(int64_t, TSeekOrigin) { throw Exception("Invalid stream operation"); }

TGIFWriter::~TGIFWriter() {
  try {
    FPacker.FlushBlock();
  } catch (...) {
    // A destructor cannot report a failing write; FlushBlock before it can.
  }
}

int32_t TGIFWriter::Write(const void* Buffer, int32_t Count) {
  // A count of zero or less writes nothing and is returned unchanged.
  if (Count > 0) FPacker.Write(static_cast<const uint8_t*>(Buffer), size_t(Count));
  return Count;
}
