/*
 * Turns GIF image data into pixels and back. DecodeImageData fills the span, reads the code size
 * byte and lets a TDecoder pull codes out of the sub-blocks, unwind each through the table onto a
 * stack and copy it to the pixel cursor; it then moves the source past the terminator. In the
 * other direction TGIFEncoder::Encode writes the size byte, the derived encoder's codes through a
 * sub-block packer, the end code and the terminator. Both encoders must change the code width
 * after exactly the same code as the decoder, which learns each table entry one code late.
 */
#include "gif/GifCodec.h"

#include <algorithm>
#include <cstring>

// Fallback for sources that cannot seek: it reads and discards in pieces of up to 256 bytes. A
// result below Count means that the source ended.
size_t TGIFByteSource::Skip(size_t Count) {
  uint8_t scratch[256];
  size_t skipped = 0;
  while (skipped < Count) {
    const size_t got = Read(scratch, std::min(Count - skipped, sizeof scratch));
    if (got == 0) break;
    skipped += got;
  }
  return skipped;
}

size_t TGIFMemorySource::Read(uint8_t* Buffer, size_t Count) {
  // FPosition stays at or below FSize, so the subtraction cannot wrap and a read at the end gives
  // 0.
  const size_t n = std::min(Count, FSize - FPosition);
  if (n) std::memcpy(Buffer, FData + FPosition, n);
  FPosition += n;
  return n;
}

size_t TGIFMemorySource::Skip(size_t Count) {
  const size_t n = std::min(Count, FSize - FPosition);
  FPosition += n;
  return n;
}

namespace {

constexpr int MaxCode = 4095;
// A chain longer than this cannot come from a table of 4096 entries: the table is corrupt.
constexpr int StackSize = 8192;

// First row and row distance of the four interlace passes, shared by the decoder, the encoders and
// InterlacedRowOrder so that all agree on the order.
const int32_t PassStart[4] = {0, 4, 2, 1};
const int32_t PassStep[4] = {8, 8, 4, 2};

// One decoding: the code table, the string stack, the bit reader over the sub-blocks and
// the pixel cursor. Lives on the caller's stack; nothing is allocated while decoding.
class TDecoder {
 public:
  TDecoder(TGIFByteSource& Source, const TGIFPixelSpan& Span, TGIFCodecWarnings* Warnings)
      : FSource(Source), FSpan(Span), FWarnings(Warnings) {}

  uint64_t Run(int MinCodeSize);
  void SkipToTerminator();

 private:
  void Warn(const char* Message) {
    if (FWarnings) FWarnings->CodecWarning(Message);
  }
  // Takes the next Size bits, lowest first, so a code may straddle bytes and sub-blocks. Returns
  // -1 when the data ends first; leftover bits too few for a code are dropped.
  int32_t ReadCode(int Size) {
    while (FBits < Size) {
      if (FBlockPos == FBlockEnd && !NextBlock()) {
        if (FTerminatorSeen && FBits == 0) Warn("Decoder bit buffer under-run");
        return -1;
      }
      // Bytes are added only while fewer than Size bits are held, and Size is at most 12, so the
      // accumulator never holds more than 19 bits.
      FAccumulator |= uint32_t(FBlock[FBlockPos++]) << FBits;
      FBits += 8;
    }
    const int32_t code = int32_t(FAccumulator & ((1u << Size) - 1));
    FAccumulator >>= Size;
    FBits -= Size;
    return code;
  }
  bool NextBlock();
  void ResetTable();
  // Writes the stack's values (top first) to the pixels; false once every pixel is set.
  bool Emit(int Top);
  bool NextRow();

  TGIFByteSource& FSource;
  const TGIFPixelSpan& FSpan;
  TGIFCodecWarnings* FWarnings;

  // Bit reader: unread bits of the current sub-block's bytes in the accumulator.
  uint8_t FBlock[255];
  unsigned FBlockPos = 0;
  unsigned FBlockEnd = 0;
  uint32_t FAccumulator = 0;
  int FBits = 0;
  // Once this or FSourceEnded is set, NextBlock reads no further, which keeps the decoder from
  // eating into the block that follows in the file.
  bool FTerminatorSeen = false;  // the zero-length sub-block
  bool FSourceEnded = false;

  int FClearCode = 0;
  uint16_t FPrefix[MaxCode + 1];
  uint8_t FSuffix[MaxCode + 1];
  uint8_t FStack[StackSize];

  // Pixel cursor: the rest of the current row (the whole buffer when not interlaced).
  uint8_t* FOut = nullptr;
  uint64_t FSegmentLeft = 0;
  int32_t FRow = 0;
  int FPass = 0;
  uint64_t FWritten = 0;
};

// Loads the next sub-block whole, so between calls the source stands at a length byte. A block cut
// short still delivers the bytes it has; the call after it fails.
bool TDecoder::NextBlock() {
  if (FTerminatorSeen || FSourceEnded) return false;
  uint8_t length;
  if (FSource.Read(&length, 1) != 1) {
    FSourceEnded = true;
    return false;
  }
  if (length == 0) {
    FTerminatorSeen = true;
    return false;
  }
  const size_t got = FSource.Read(FBlock, length);
  if (got < length) {
    Warn("Premature end of data");
    FSourceEnded = true;
  }
  FBlockPos = 0;
  FBlockEnd = unsigned(got);
  return got > 0;
}

void TDecoder::SkipToTerminator() {
  // The current sub-block has already been read from the source, so dropping its unread bytes is
  // enough to go on at the next length byte.
  FBlockPos = FBlockEnd;
  while (!FTerminatorSeen && !FSourceEnded) {
    uint8_t length;
    if (FSource.Read(&length, 1) != 1) {
      FSourceEnded = true;
    } else if (length == 0) {
      FTerminatorSeen = true;
    } else if (FSource.Skip(length) < length) {
      FSourceEnded = true;
    }
  }
}

// Codes below the clear code stand for their own pixel value. The other entries are zeroed, so a
// corrupt code that points at an undefined entry leads to pixel 0 and not to leftovers of the
// earlier table.
void TDecoder::ResetTable() {
  std::memset(FPrefix, 0, sizeof FPrefix);
  std::memset(FSuffix, 0, sizeof FSuffix);
  for (int i = 0; i < FClearCode; ++i) FSuffix[i] = uint8_t(i);
}

// Moves the cursor to the next row in pass order. The loop passes over passes that have no row in
// a low image: height 5 gives rows 0, 4, 2, 1, 3.
bool TDecoder::NextRow() {
  if (!FSpan.Interlaced) return false;
  FRow += PassStep[FPass];
  while (FRow >= FSpan.Height) {
    if (++FPass >= 4) return false;
    FRow = PassStart[FPass];
  }
  FOut = FSpan.Pixels + size_t(FRow) * size_t(FSpan.Width);
  FSegmentLeft = uint64_t(FSpan.Width);
  return true;
}

// The chain walk in Run pushes a string's last pixel first, so popping restores the reading order.
// A string may run over a row's end; it is copied in pieces, one per row segment.
bool TDecoder::Emit(int Top) {
  while (Top > 0) {
    if (FSegmentLeft == 0 && !NextRow()) return false;
    const int n = int(std::min<uint64_t>(uint64_t(Top), FSegmentLeft));
    uint8_t* out = FOut;
    for (int i = 0; i < n; ++i) out[i] = FStack[--Top];
    FOut += n;
    FSegmentLeft -= uint64_t(n);
    FWritten += uint64_t(n);
  }
  return FSegmentLeft > 0 || NextRow();
}

// The LZW decoding loop. It ends at the end code, at the end of the data or when the last pixel is
// set, and returns the pixels written. MinCodeSize must not exceed 8, or the literals would not
// fit a byte.
uint64_t TDecoder::Run(int MinCodeSize) {
  if (PixelCount(FSpan.Width, FSpan.Height) == 0) return 0;
  FOut = FSpan.Pixels;
  FSegmentLeft = FSpan.Interlaced ? uint64_t(FSpan.Width) : PixelCount(FSpan.Width, FSpan.Height);

  FClearCode = 1 << MinCodeSize;
  const int endCode = FClearCode + 1;
  int codeSize = 0, sizeLimit = 0, nextFree = 0;
  int32_t first = 0, old = 0;
  // A code stream without a leading clear code starts as if it had one.
  bool cleared = true;
  for (;;) {
    if (cleared) {
      ResetTable();
      codeSize = MinCodeSize + 1;
      sizeLimit = 2 * FClearCode;
      nextFree = FClearCode + 2;
      int32_t code;
      do code = ReadCode(codeSize);
      while (code == FClearCode);
      // An end code right after a clear ends the data; it is no pixel.
      if (code < 0 || code == endCode) return FWritten;
      cleared = false;
      first = old = code;
      FStack[0] = uint8_t(code);
      // The first code after a clear is only emitted: there is no previous string yet to build a
      // table entry from.
      if (!Emit(1)) return FWritten;
      continue;
    }
    int32_t code = ReadCode(codeSize);
    if (code < 0 || code == endCode) return FWritten;
    if (code == FClearCode) {
      cleared = true;
      continue;
    }
    const int32_t incoming = code;
    int top = 0;
    // The code may name the very entry that this step is about to add. Its string is then the
    // previous one followed by that string's first pixel. With a code size of 2, the codes 1, 6
    // after a clear give 1, then 1 1.
    if (code >= nextFree) {
      FStack[top++] = uint8_t(first);
      code = old;
    }
    // Corrupt data can link entries into a loop of any length; the stack bounds the walk.
    while (code >= FClearCode) {
      // The limit leaves one place free for the literal pushed after the loop.
      if (top >= StackSize - 1) throw EGIFCodecError("Circular decoder table entry");
      FStack[top++] = FSuffix[code];
      code = FPrefix[code];
    }
    first = FSuffix[code];
    FStack[top++] = uint8_t(first);
    // A full table is kept as it is: codes stay 12 bits wide and go on using the existing entries
    // until a clear code comes.
    if (nextFree <= MaxCode) {
      FPrefix[nextFree] = uint16_t(old);
      FSuffix[nextFree] = uint8_t(first);
      ++nextFree;
      // The width grows as soon as the next free code no longer fits. With a code size of 2 the
      // table starts at 6 and the limit is 8: the second and third codes add 6 and 7, so the
      // fourth is read with 4 bits. The test against MaxCode stops the growth at 12 bits.
      if (nextFree >= sizeLimit && sizeLimit <= MaxCode) {
        sizeLimit *= 2;
        ++codeSize;
      }
    }
    old = incoming;
    if (!Emit(top)) return FWritten;
  }
}

}  // namespace

uint64_t DecodeImageData(TGIFByteSource& Source, const TGIFPixelSpan& Span, TGIFCodecWarnings* Warnings) {
  const uint64_t total = PixelCount(Span.Width, Span.Height);
  // Filling comes first because every later exit, an exception included, can leave pixels that the
  // data did not reach.
  if (total) std::memset(Span.Pixels, Span.Fill, size_t(total));
  uint8_t minCodeSize;
  if (Source.Read(&minCodeSize, 1) != 1) return 0;
  TDecoder decoder(Source, Span, Warnings);
  const uint64_t written = decoder.Run(std::min<int>(minCodeSize, 8));
  // Surplus codes, or data cut short by an early end code, still end at the terminator,
  // where the next block of the file begins.
  decoder.SkipToTerminator();
  return written;
}

// Hash table

THashTable::THashTable() : FSlots(new uint32_t[SlotCount]) { ResetTable(); }

void THashTable::ResetTable() { std::fill_n(FSlots.get(), SlotCount, 0xFFFFFFFFu); }

// Entries are removed only all at once by ResetTable, so a lookup follows the same path as the
// insertion did and meets the key before any empty slot.
uint32_t& THashTable::ProbeFurther(uint32_t Key) {
  uint32_t* slots = FSlots.get();
  auto fits = [&](uint32_t slot) { return slots[slot] >= FirstEmpty || (slots[slot] >> 12) == Key; };
  const uint32_t start = StartSlot(Key);
  uint32_t slot = start;
  // Doubling modulo the prime visits only the slots of one orbit; after that every slot
  // in turn, so that a full orbit cannot make insertion or lookup go round for ever.
  for (uint32_t step = 0; step < SlotCount; ++step) {
    if (fits(slot)) return slots[slot];
    // Doubling would stay at slot 0 for ever, so 0 goes to the last slot instead. Elsewhere it
    // wraps: 5000 goes to 1991, then to 3982.
    slot = slot == 0 ? SlotCount - 1 : (slot * 2 >= SlotCount ? slot * 2 - SlotCount : slot * 2);
    if (slot == start) break;
  }
  // Fewer keys than slots are ever held, so an empty slot is always found.
  for (uint32_t step = 0;; ++step) {
    slot = (start + step) % SlotCount;
    if (fits(slot)) return slots[slot];
  }
}

void THashTable::InsertCode(uint32_t Key, uint16_t Code) {
  uint32_t& slot = FindSlot(Key);
  // A key that is already present keeps its first code.
  if (slot >= FirstEmpty) slot = (Key << 12) | Code;
}

int32_t THashTable::LookupCode(uint32_t Key) const {
  // FindSlot itself writes nothing, it only hands out a reference, so the table stays unchanged
  // here.
  const uint32_t slot = const_cast<THashTable*>(this)->FindSlot(Key);
  return slot >= FirstEmpty ? -1 : int32_t(slot & 0xFFF);
}

// Sub-blocks

void TGIFSubBlockPacker::Write(const uint8_t* Data, size_t Count) {
  for (size_t i = 0; i < Count; ++i) Put(Data[i]);
}

void TGIFSubBlockPacker::FlushBlock() {
  // FFill counts the length byte too, so 1 means empty. An empty block must not be written: its
  // zero length would read as the terminator.
  if (FFill <= 1) return;
  FBuffer[0] = uint8_t(FFill - 1);
  FDest.Write(FBuffer, FFill);
  FFill = 1;
}

// Encoders

void TGIFEncoder::Encode(TGIFByteSink& Stream, int BitsPerPixel, int32_t ColorCount, const uint8_t* Pixels,
                         bool Interlaced, int32_t Height, int32_t Width) {
  FColorCount = ColorCount;
  FBitsPerPixel = std::clamp(BitsPerPixel, 2, 8);
  FPixels = Pixels;
  FInterlaced = Interlaced;
  FHeight = Height;
  FWidth = Width;
  FInitialCodeWidth = FBitsPerPixel + 1;
  const uint8_t minCodeSize = uint8_t(FBitsPerPixel);
  Stream.Write(&minCodeSize, 1);
  FCodeWidth = FInitialCodeWidth;
  FLargestCode = uint16_t((1 << FCodeWidth) - 1);
  FClearCode = uint16_t(1 << FBitsPerPixel);
  FEndCode = uint16_t(FClearCode + 1);
  FFirstFreeCode = uint16_t(FClearCode + 2);
  FBucket = 0;
  FBitsInBucket = 0;
  FJustCleared = false;
  FCursor = Pixels;
  // Counts the pixels up to the next jump of the cursor: one row when interlaced, else the whole
  // buffer.
  FPixelsLeft = Interlaced ? uint64_t(Width > 0 ? Width : 0) : PixelCount(Width, Height);
  FRow = 0;
  FPass = 0;

  TGIFSubBlockPacker writer(Stream);
  FWriter = &writer;
  try {
    if (Pixels && Width > 0 && Height > 0) EncodePixels();
    EmitCode(FEndCode);
    // The last byte is filled up with zero bits above the end code.
    if (FBitsInBucket > 0) writer.Put(uint8_t(FBucket));
    FBucket = 0;
    FBitsInBucket = 0;
  } catch (...) {
    // What was encoded until the failure stays written.
    writer.FlushBlock();
    // The packer lives on this call's stack, so the pointer must not outlast it.
    FWriter = nullptr;
    throw;
  }
  writer.FlushBlock();
  FWriter = nullptr;
  const uint8_t terminator = 0;
  Stream.Write(&terminator, 1);
}

void TGIFEncoder::EmitCode(uint16_t Code) { PackCode(Code); }

void TGIFEncoder::EmitClear() {
  // The flag is set before the code goes out because TLZWEncoder's EmitCode tests it right after
  // packing: the clear code itself still has the old width, and the next code the initial one.
  // TRLEEncoder leaves the flag set until its next PlainEmit.
  FJustCleared = true;
  EmitCode(FClearCode);
}

bool TGIFEncoder::NextInterlacedRow() {
  FRow += PassStep[FPass];
  while (FRow >= FHeight) {
    if (++FPass >= 4) return false;
    FRow = PassStart[FPass];
  }
  FCursor = FPixels + size_t(FRow) * size_t(FWidth);
  FPixelsLeft = uint64_t(FWidth);
  return true;
}

void TLZWEncoder::EmitClear() {
  TGIFEncoder::EmitClear();
  FHashTable->ResetTable();
  FNextFreeCode = FFirstFreeCode;
}

// Greedy LZW: prefix is the code of the longest known string so far. A hit in the table lengthens
// it; a miss emits it and starts anew with the current pixel. Strings run on across row ends.
void TLZWEncoder::EncodePixels() {
  THashTable table;
  FHashTable = &table;
  FNextFreeCode = FFirstFreeCode;
  EmitClear();
  // Pixels of a byte are all below a colour count of 256.
  const bool checked = FColorCount < 256;
  const uint8_t colorCount = uint8_t(checked ? FColorCount : 0);
  FPrefix = TakePixel();
  uint32_t prefix = FPrefix;
  bool first = true;
  do {
    // The pixels up to the end of the row (interlaced) or of the buffer.
    const uint8_t* pixel = FCursor + (first ? 1 : 0);
    const uint8_t* const end = FCursor + FPixelsLeft;
    first = false;
    for (; pixel < end; ++pixel) {
      const uint8_t value = *pixel;
      if (checked && value >= colorCount) throw EGIFCodecError("Color not in color table");
      const uint32_t key = (prefix << 8) | value;
      uint32_t& slot = table.FindSlot(key);
      if (slot < THashTable::FirstEmpty) {
        prefix = slot & 0xFFF;
        continue;
      }
      EmitLZWCode(uint16_t(prefix));
      prefix = value;
      if (FNextFreeCode < MaxCode) {
        // The entry is added after the emit, so that the width test there sees as many entries as
        // the decoder will have. Codes stop at 4094, which also keeps the key of prefix 4095 and
        // pixel 255, whose slot would look empty, out of the table.
        slot = (key << 12) | FNextFreeCode++;
      } else {
        EmitClear();
      }
    }
    // Puts the cursor on the last pixel of the segment, so that AdvancePixel steps to the next row
    // or ends.
    FCursor = end - 1;
    FPixelsLeft = 1;
  } while (AdvancePixel());
  EmitLZWCode(uint16_t(prefix));
  FHashTable = nullptr;
}

// Clear codes are not counted; callers add them. Ten pixels cost 4 codes (1 + 2 + 3 + 4); with 3
// codes per clear they cost 3 for the first six pixels and 3 for the other four.
uint32_t RunCost(uint32_t Count, uint32_t CodesPerClear) {
  if (CodesPerClear == 0) return Count;
  const uint64_t perClear = uint64_t(CodesPerClear) * (CodesPerClear + 1) / 2;
  uint64_t cost = Count / perClear * CodesPerClear;
  const uint64_t rest = Count % perClear;
  if (rest > 0) {
    // The fewest codes m whose runs 1 + 2 + ... + m cover the rest: m(m + 1) >= 2 rest.
    uint64_t root = 1;
    for (uint64_t v = rest; v >= 4; v /= 4) root *= 2;
    for (;;) {
      const uint64_t next = (root + rest / root) / 2;
      if (next == root || next == root + 1) break;
      root = next;
    }
    while (root > 0 && root * (root + 1) >= 2 * rest) --root;
    while (root * (root + 1) < 2 * rest) ++root;
    cost += root;
  }
  return uint32_t(cost);
}

void TRLEEncoder::EmitClear() {
  FBumpThreshold = FInitialBump;
  FClearThreshold = FInitialClearThreshold;
  FCodesSinceClear = 0;
  FRunTableSize = 0;
  TGIFEncoder::EmitClear();
  // Only now, as the clear code had to be packed with the old width.
  FCodeWidth = FInitialCodeWidth;
}

void TRLEEncoder::PlainEmit(uint16_t Code) {
  FJustCleared = false;
  EmitCode(Code);
  ++FCodesSinceClear;
  if (FCodesSinceClear >= FBumpThreshold) {
    ++FCodeWidth;
    // Keeps step with the decoder's table: with 8 bits per pixel the width grows after 255 codes
    // and again after 767.
    FBumpThreshold += 1u << (FCodeWidth - 1);
  }
  if (FCodesSinceClear >= FClearThreshold) EmitClear();
}

// Leaves a phase of run codes: a clear follows when the codes already reach the usual
// threshold.
void TRLEEncoder::EndRunPhase() {
  FClearThreshold = FInitialClearThreshold;
  if (FCodesSinceClear >= FClearThreshold) EmitClear();
}

// Needs a freshly cleared table. The k-th code after the clear is the entry that the decoder is
// just adding, a run of k pixels. A run of 8 becomes 1 + 2 + 3, and the remaining 2 take the entry
// for two pixels.
void TRLEEncoder::AfterClearRun(uint32_t Count) {
  FClearThreshold = FRunCodesPerClear;
  FRunTablePixel = FRunPixel;
  uint32_t k = 1;
  while (Count > 0) {
    if (k == 1) {
      FRunTableSize = 1;
      PlainEmit(uint16_t(FRunPixel));
      --Count;
    } else if (k <= Count) {
      FRunTableSize = k;
      PlainEmit(uint16_t(FFirstFreeCode + k - 2));
      Count -= k;
    } else if (Count == 1) {
      ++FRunTableSize;
      PlainEmit(uint16_t(FRunPixel));
      break;
    } else {
      ++FRunTableSize;
      PlainEmit(uint16_t(FFirstFreeCode + Count - 2));
      break;
    }
    // PlainEmit may have cleared the table, and then the build-up starts again with a literal.
    k = FCodesSinceClear == 0 ? 1 : k + 1;
  }
  EndRunPhase();
}

void TRLEEncoder::RepeatOrClear(uint32_t Count) {
  // The 1 is the clear code. A run of 4 would cost 3 + 1 codes, no gain over four literals; from 5
  // on the clear pays.
  if (uint64_t(RunCost(Count, FRunCodesPerClear)) + 1 < Count) {
    EmitClear();
    AfterClearRun(Count);
  } else {
    for (; Count > 0; --Count) PlainEmit(uint16_t(FRunPixel));
  }
}

// Reuses the run entries left by an earlier run of the same colour. With entries up to 4 pixels, a
// run of 10 becomes 4 + 4 + 2, three codes instead of a clear and four.
void TRLEEncoder::TableRun(uint32_t Count) {
  int64_t repeats = Count / FRunTableSize;
  int64_t left = Count % FRunTableSize;
  int64_t extra = left ? 1 : 0;
  // The codes would pass the limit, so only those before the clear count as repeats; the rest is
  // priced as a new build-up after it.
  if (int64_t(FCodesSinceClear) + repeats + extra > int64_t(FRunCodesPerClear)) {
    repeats = std::max<int64_t>(0, int64_t(FRunCodesPerClear) - FCodesSinceClear);
    left = int64_t(Count) - repeats * FRunTableSize;
    extra = 1 + RunCost(uint32_t(left), FRunCodesPerClear);
  }
  if (int64_t(RunCost(Count, FRunCodesPerClear)) + 1 < repeats + extra) {
    EmitClear();
    AfterClearRun(Count);
    return;
  }
  FClearThreshold = FRunCodesPerClear;
  const uint16_t runCode = uint16_t(FFirstFreeCode + FRunTableSize - 2);
  for (; repeats > 0; --repeats) PlainEmit(runCode);
  if (left > 0) {
    // The last repeat may have brought a clear, and the table entries are then gone.
    if (FJustCleared) {
      AfterClearRun(uint32_t(left));
    } else if (left == 1) {
      PlainEmit(uint16_t(FRunPixel));
    } else {
      PlainEmit(uint16_t(FFirstFreeCode + left - 2));
    }
  }
  EndRunPhase();
}

void TRLEEncoder::FlushRun(uint32_t Count) {
  if (Count == 1) {
    PlainEmit(uint16_t(FRunPixel));
  } else if (FJustCleared) {
    AfterClearRun(Count);
  } else if (FRunTableSize > 1 && FRunTablePixel == FRunPixel) {
    TableRun(Count);
  } else {
    RepeatOrClear(Count);
  }
}

void TRLEEncoder::EncodePixels() {
  FInitialBump = FClearCode - 1u;
  // From 4 bits up, the clear comes one code before the width would grow: with 8 bits after 254
  // codes, not 255. With 2 or 3 bits that rule would clear after 2 or 6 codes, so 9 is used.
  FInitialClearThreshold = FBitsPerPixel <= 3 ? 9u : FClearCode - 2u;
  // Clearing at this count keeps the width from growing past 12 bits.
  FRunCodesPerClear = MaxCode - FFirstFreeCode;
  EmitClear();
  // No pixel equals -1, so the first one starts a run.
  FRunPixel = -1;
  uint32_t runLength = 0;
  do {
    const int32_t pixel = TakePixel();
    if (runLength > 0 && pixel != FRunPixel) {
      // The run must go out before FRunPixel changes, since the emitting methods read the colour
      // from it.
      FlushRun(runLength);
      runLength = 0;
    }
    if (pixel == FRunPixel) {
      ++runLength;
    } else {
      FRunPixel = pixel;
      runLength = 1;
    }
  } while (AdvancePixel());
  FlushRun(runLength);
}

// Height 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; a height of 0 or less gives an empty list.
std::vector<int32_t> InterlacedRowOrder(int32_t Height) {
  std::vector<int32_t> rows;
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t row = PassStart[pass]; row < Height; row += PassStep[pass]) rows.push_back(row);
  return rows;
}

void EncodeImageData(TGIFByteSink& Stream, TGIFCompression Compression, int BitsPerPixel, int32_t ColorCount,
                     const uint8_t* Pixels, bool Interlaced, int32_t Height, int32_t Width) {
  if (Compression == TGIFCompression::RLE) {
    TRLEEncoder().Encode(Stream, BitsPerPixel, ColorCount, Pixels, Interlaced, Height, Width);
  } else {
    TLZWEncoder().Encode(Stream, BitsPerPixel, ColorCount, Pixels, Interlaced, Height, Width);
  }
}
