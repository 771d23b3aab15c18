// The GIF image data codec: LZW code streams in sub-blocks decoded into a frame's pixels
// (one byte per pixel, rows top-down), and pixels encoded back with LZW or with runs of
// one colour. Plain C++ without Windows or the class library, so that the same code is
// built natively for fuzzing; GifStreams.h joins it to the class library's streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// Where encoded bytes come from. Read returns the count it could read (0 at the end).
class TGIFByteSource {
 public:
  virtual ~TGIFByteSource() = default;
  virtual size_t Read(uint8_t* Buffer, size_t Count) = 0;
  // Passes over up to Count bytes and returns how many there were.
  virtual size_t Skip(size_t Count);
};

class TGIFByteSink {
 public:
  virtual ~TGIFByteSink() = default;
  virtual void Write(const uint8_t* Data, size_t Count) = 0;
};

// Bytes in memory, read from the start.
class TGIFMemorySource : public TGIFByteSource {
 public:
  TGIFMemorySource(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  size_t Read(uint8_t* Buffer, size_t Count) override;
  size_t Skip(size_t Count) override;
  size_t Position() const { return FPosition; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPosition = 0;
};

class TGIFVectorSink : public TGIFByteSink {
 public:
  void Write(const uint8_t* Data, size_t Count) override { Bytes.insert(Bytes.end(), Data, Data + Count); }
  std::vector<uint8_t> Bytes;
};

// Soft problems of a decoding (the data goes on or stops where it is).
class TGIFCodecWarnings {
 public:
  virtual ~TGIFCodecWarnings() = default;
  virtual void CodecWarning(const char* Message) = 0;
};

// A hard failure of the codec ("Circular decoder table entry", "Color not in color table").
class EGIFCodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A frame's pixel buffer: Width × Height bytes, rows top-down without padding.
struct TGIFPixelSpan {
  uint8_t* Pixels;
  int32_t Width;
  int32_t Height;
  bool Interlaced;  // rows stored in the four passes' order
  uint8_t Fill;     // what pixels that the data never reaches hold
};

inline uint64_t PixelCount(int32_t Width, int32_t Height) {
  return Width > 0 && Height > 0 ? uint64_t(uint32_t(Width)) * uint32_t(Height) : 0;
}

// Decodes one image data block (the minimum code size byte, the sub-blocks, the
// terminator) into the span, which is first filled with its fill value. Leaves the source
// after the terminator, or at its end. Returns the pixels that the data reached. Raises
// EGIFCodecError on a corrupt code table.
uint64_t DecodeImageData(TGIFByteSource& Source, const TGIFPixelSpan& Span, TGIFCodecWarnings* Warnings);

// The LZW encoder's string table: keys (prefix code << 8 | pixel) to codes, 8009 slots.
class THashTable {
 public:
  THashTable();
  void ResetTable();
  void InsertCode(uint32_t Key, uint16_t Code);
  int32_t LookupCode(uint32_t Key) const;  // -1 when absent

  // The slot that holds Key, or else the empty slot where Key goes: an occupied slot holds
  // Key << 12 | code, an empty one a value from FirstEmpty up.
  uint32_t& FindSlot(uint32_t Key) {
    uint32_t& slot = FSlots[StartSlot(Key)];
    return slot >= FirstEmpty || (slot >> 12) == Key ? slot : ProbeFurther(Key);
  }
  static constexpr uint32_t FirstEmpty = 0xFFFFF000u;
  static constexpr uint32_t SlotCount = 8009;
  // Where the probe for a key starts: a multiplicative hash, short on the encoder's
  // critical path (each lookup waits for the one before).
  static uint32_t StartSlot(uint32_t Key) {
    const uint32_t hash = (Key * 0x9E3779B1u) >> 19;  // 0 .. 8191
    return hash < SlotCount ? hash : hash - SlotCount;
  }

 private:
  // The probe after a collision at the first slot.
  uint32_t& ProbeFurther(uint32_t Key);
  std::unique_ptr<uint32_t[]> FSlots;
};

// Packs image data into sub-blocks of at most 255 bytes, each after its length byte.
class TGIFSubBlockPacker {
 public:
  explicit TGIFSubBlockPacker(TGIFByteSink& Dest) : FDest(Dest) {}
  void Write(const uint8_t* Data, size_t Count);
  void Put(uint8_t Byte) {
    FBuffer[FFill++] = Byte;
    if (FFill == 256) FlushBlock();
  }
  // Writes what is held as a shorter block.
  void FlushBlock();
  bool Pending() const { return FFill > 1; }

 private:
  TGIFByteSink& FDest;
  uint8_t FBuffer[256];  // byte 0 takes the length
  unsigned FFill = 1;
};

// The encoders write one complete image data block.
class TGIFEncoder {
 public:
  virtual ~TGIFEncoder() = default;
  // Pixels: Width × Height values below ColorCount; BitsPerPixel below 2 is taken as 2.
  void Encode(TGIFByteSink& Stream, int BitsPerPixel, int32_t ColorCount, const uint8_t* Pixels, bool Interlaced,
              int32_t Height, int32_t Width);

 protected:
  virtual void EmitCode(uint16_t Code);
  virtual void EmitClear();
  virtual void EncodePixels() = 0;

  // Puts the code above the bits in the bucket and writes the whole bytes.
  void PackCode(uint16_t Code) {
    FBucket = FBitsInBucket ? (uint32_t(Code) << FBitsInBucket) | (FBucket & ((1u << FBitsInBucket) - 1)) : Code;
    FBitsInBucket += FCodeWidth;
    while (FBitsInBucket >= 8) {
      FWriter->Put(uint8_t(FBucket));
      FBucket >>= 8;
      FBitsInBucket -= 8;
    }
  }

  // Moves on after the pixel under the cursor was taken; false after the last one.
  bool AdvancePixel() {
    ++FCursor;
    if (--FPixelsLeft > 0) return true;
    return FInterlaced && NextInterlacedRow();
  }
  uint8_t TakePixel() const {
    const uint8_t pixel = *FCursor;
    if (pixel >= FColorCount) throw EGIFCodecError("Color not in color table");
    return pixel;
  }

  int32_t FColorCount = 0;
  int FBitsPerPixel = 2;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FInterlaced = false;
  const uint8_t* FPixels = nullptr;
  TGIFSubBlockPacker* FWriter = nullptr;
  uint32_t FBucket = 0;
  int FBitsInBucket = 0;
  bool FJustCleared = false;
  int FCodeWidth = 0;
  int FInitialCodeWidth = 0;
  uint16_t FLargestCode = 0;
  uint16_t FClearCode = 0;
  uint16_t FEndCode = 0;
  uint16_t FFirstFreeCode = 0;
  const uint8_t* FCursor = nullptr;
  uint64_t FPixelsLeft = 0;
  int32_t FRow = 0;
  int FPass = 0;

 private:
  bool NextInterlacedRow();
};

class TLZWEncoder : public TGIFEncoder {
 protected:
  void EmitCode(uint16_t Code) override { EmitLZWCode(Code); }
  void EmitClear() override;
  void EncodePixels() override;

 private:
  // The code, then the width that the decoder will read the next one with.
  void EmitLZWCode(uint16_t Code) {
    PackCode(Code);
    if (FJustCleared) {
      FCodeWidth = FInitialCodeWidth;
      FLargestCode = uint16_t((1 << FCodeWidth) - 1);
      FJustCleared = false;
    } else if (FNextFreeCode > FLargestCode) {
      ++FCodeWidth;
      FLargestCode = FCodeWidth >= 12 ? 4096 : uint16_t((1 << FCodeWidth) - 1);
    }
  }

  uint16_t FPrefix = 0;
  uint16_t FNextFreeCode = 0;
  THashTable* FHashTable = nullptr;
};

// Writes only codes that any LZW decoder turns into runs of one colour: cheap to make,
// larger than LZW output for varied pictures.
class TRLEEncoder : public TGIFEncoder {
 protected:
  void EmitClear() override;
  void EncodePixels() override;

 private:
  void PlainEmit(uint16_t Code);
  void FlushRun(uint32_t Count);
  void AfterClearRun(uint32_t Count);
  void RepeatOrClear(uint32_t Count);
  void TableRun(uint32_t Count);
  void EndRunPhase();

  uint32_t FRunCodesPerClear = 0;
  uint32_t FInitialBump = 0;
  uint32_t FInitialClearThreshold = 0;
  int32_t FRunPixel = -1;
  uint32_t FRunTableSize = 0;
  int32_t FRunTablePixel = -1;
  uint32_t FCodesSinceClear = 0;
  uint32_t FClearThreshold = 0;
  uint32_t FBumpThreshold = 0;
};

// The codes that a run of Count pixels costs when each code after a clear stands for one
// pixel more than the one before, at most CodesPerClear codes between clears.
uint32_t RunCost(uint32_t Count, uint32_t CodesPerClear);

// Row order of an interlaced frame: 0, 8, 16 ..., then 4, 12 ..., then 2, 6 ..., then the
// odd rows.
std::vector<int32_t> InterlacedRowOrder(int32_t Height);

enum class TGIFCompression { LZW, RLE };
// Encodes with the chosen encoder.
void EncodeImageData(TGIFByteSink& Stream, TGIFCompression Compression, int BitsPerPixel, int32_t ColorCount,
                     const uint8_t* Pixels, bool Interlaced, int32_t Height, int32_t Width);
