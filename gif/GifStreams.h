// The image data codec over the class library's streams: a frame's pixels read from and
// written to a stream, codec failures as GIFException, and the sub-block writer stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "classlib/Streams.h"
#include "gif/GifCodec.h"
#include "gif/GifItems.h"

// Reads through a buffer; the stream is put back to the first byte not consumed when the
// source goes.
class TGIFStreamSource : public TGIFByteSource {
 public:
  explicit TGIFStreamSource(TStream& Stream) : FStream(Stream) {}
  ~TGIFStreamSource() override;
  TGIFStreamSource(const TGIFStreamSource&) = delete;
  TGIFStreamSource& operator=(const TGIFStreamSource&) = delete;
  size_t Read(uint8_t* Buffer, size_t Count) override;

 private:
  TStream& FStream;
  uint8_t FBuffer[4096];
  size_t FPosition = 0;
  size_t FFill = 0;
};

// Writes to a stream; a short write raises the stream's error.
class TGIFStreamSink : public TGIFByteSink {
 public:
  explicit TGIFStreamSink(TStream& Stream) : FStream(Stream) {}
  void Write(const uint8_t* Data, size_t Count) override { FStream.WriteBuffer(Data, int32_t(Count)); }

 private:
  TStream& FStream;
};

// Decodes image data at the stream's position into the span; warnings go to Warning.
// Leaves the stream after the data's terminator. A corrupt table raises GIFException.
uint64_t ReadImageData(TStream& Stream, const TGIFPixelSpan& Span,
                       const std::function<void(const std::string&)>& Warning);
// Writes the pixels as image data; a pixel not below ColorCount raises GIFException
// "Color not in color table", after which what was encoded stays written.
void WriteImageData(TStream& Stream, TGIFCompression Compression, int BitsPerPixel, int32_t ColorCount,
                    const uint8_t* Pixels, bool Interlaced, int32_t Height, int32_t Width);

// A stream in front of another that takes data for sub-blocks. It cannot be read or
// positioned; the base cannot be written either ("Invalid stream operation").
class TGIFStream : public TStream {
  DECLARE_CLASS(TGIFStream, TStream)

  explicit TGIFStream(TStream& Dest) : FSink(Dest), FPacker(FSink) {}

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

 protected:
  TGIFStreamSink FSink;
  TGIFSubBlockPacker FPacker;
};

// Cuts what is written into sub-blocks of 255 bytes; the last, shorter one goes when the
// writer does.
class TGIFWriter : public TGIFStream {
  DECLARE_CLASS(TGIFWriter, TGIFStream)
  using TGIFStream::TGIFStream;
  ~TGIFWriter() override;

  int32_t Write(const void* Buffer, int32_t Count) override;
  void FlushBlock() { FPacker.FlushBlock(); }
};
