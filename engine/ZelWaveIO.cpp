/*
 * Reads and writes RIFF WAVE data through the Windows mmio functions, using a block that holds the
 * format, the extent of the samples, the text lists and the position. Opening parses the headers
 * and closes the source again, so ReopenWaveFile has to come before a read or write. A new file
 * starts as a block with only a format, which CreateWaveFile turns into an open file. Reads,
 * writes and seeks keep the block's counters in step with the file. CloseWaveFile writes the final
 * chunk sizes, so it must come before a written block is freed. The remaining helpers convert
 * units, names and format records.
 */
#include "ZelWaveIO.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/ZelMulDiv.h"
#include "engine/ZelUtils.h"

namespace {

constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr FOURCC kFact = mmioFOURCC('f', 'a', 'c', 't');
constexpr FOURCC kInfo = mmioFOURCC('I', 'N', 'F', 'O');
constexpr FOURCC kDisp = mmioFOURCC('D', 'I', 'S', 'P');
// A WAVEFORMATEX cannot hold more: cbSize is a 16-bit count.
constexpr uint32_t kMaxFormatBytes = sizeof(WAVEFORMATEX) + 0xFFFF;
// A chunk size no written chunk can have: makes mmioAscend write the real one.
constexpr DWORD kUnknownSize = 0xFFFFFFFF;

bool IsPCM(const WAVEFORMATEX* F) { return F && F->wFormatTag == WAVE_FORMAT_PCM; }

// mmio takes names in writable buffers (MMIO_PARSE writes the full path back).
std::vector<char> NameBuffer(const std::string& Name) {
  // The zero fill terminates the name, and the extra MAX_PATH bytes leave room for a relative name
  // to grow into its full path in place.
  std::vector<char> buffer(Name.size() + MAX_PATH + 1, '\0');
  std::memcpy(buffer.data(), Name.data(), Name.size());
  return buffer;
}

// Clearing the handle makes a second call harmless: CloseWaveFile and the destructor may both come
// through here. It only closes; the sizes in the headers are not brought up to date.
void CloseHandleOf(TZelWaveIOBlock& Block) {
  if (Block.Handle) mmioClose(Block.Handle, 0);
  Block.Handle = nullptr;
}

// The stored rate and byte rate are 32-bit unsigned; no real format comes near 2^31.
bool HasDivisors(const WAVEFORMATEX* F) {
  // The upper bounds let the conversions below cast both rates to int32_t without turning
  // negative, and the zero tests keep them from dividing by zero.
  return F && F->nSamplesPerSec != 0 && F->nAvgBytesPerSec != 0 && F->nSamplesPerSec <= INT32_MAX &&
         F->nAvgBytesPerSec <= INT32_MAX;
}

// Raises a byte count to a whole number of blocks: with 4-byte blocks, 10 becomes 10 + 4 - 2 = 12.
// Zero and negative counts come back unchanged, and a result beyond 32 bits raises EIntOverflow.
int32_t AlignUp(const WAVEFORMATEX* F, int32_t Bytes) {
  const int32_t align = F->nBlockAlign;
  if (align <= 1 || Bytes <= 0 || Bytes % align == 0) return Bytes;
  const int64_t up = int64_t(Bytes) + align - Bytes % align;
  if (up > INT32_MAX) throw EIntOverflow("Arithmetic overflow");
  return int32_t(up);
}

// x * Num / Den for x >= 0 in 64 bits, rounded to nearest by the remainder.
int64_t ScaleRounded(int64_t X, uint64_t Num, uint64_t Den) {
  // Negative values are mirrored, so halves round away from zero on both sides. Splitting X into
  // quotient and remainder keeps the products small: for 7 * 3 / 2 the quotient part gives 3 * 3 =
  // 9, the rest 3 / 2 adds 1, and the remaining 1 is at least half of 2, so the result is 11.
  if (X < 0) return -ScaleRounded(-X, Num, Den);
  const uint64_t u = uint64_t(X), rest = (u % Den) * Num;
  uint64_t q = u / Den * Num + rest / Den;
  if (2 * (rest % Den) >= Den) ++q;
  return int64_t(q);
}

// The bookkeeping of an open wave saturates rather than raises.
int32_t SamplesOf(const WAVEFORMATEX* F, int32_t Bytes) {
  try {
    return WaveBytesToSamples(F, Bytes);
  } catch (const EIntOverflow&) {
    return INT32_MAX;
  }
}

// Opens the block's source: a file read-write unless it is read-only (or read-write is
// refused), a resource or memory image through the memory I/O procedure.
HMMIO OpenSource(TZelWaveIOBlock& Block) {
  if (Block.OpenFlags & wioFile) {
    std::vector<char> name = NameBuffer(Block.FileName);
    // A missing name or a folder is turned away before mmio sees it, so no open is attempted on
    // it.
    const DWORD attributes = GetFileAttributesA(Block.FileName.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    HMMIO h = nullptr;
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) h = mmioOpenA(name.data(), nullptr, MMIO_READWRITE | MMIO_ALLOCBUF);
    if (!h) h = mmioOpenA(name.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    return h;
  }
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = Block.Memory.pchBuffer;
  info.cchBuffer = Block.Memory.cchBuffer;
  info.adwInfo[0] = 0;  // the image does not grow
  if (!info.pchBuffer || info.cchBuffer <= 0) return nullptr;
  return mmioOpenA(nullptr, &info, MMIO_READ);
}

// A short read counts as failure. Zero bytes succeed without a call, which lets empty chunk bodies
// pass.
bool ReadExactly(HMMIO H, void* Buffer, LONG Bytes) {
  return Bytes == 0 || mmioRead(H, static_cast<char*>(Buffer), Bytes) == Bytes;
}

// Walks the RIFF's sub-chunks into Block. The handle stays open for the caller.
int ParseWave(TZelWaveIOBlock& Block, HMMIO H, FOURCC FormType) {
  MMCKINFO riff{};
  // The outermost chunk must be a RIFF of the requested form; nothing in front of it is skipped.
  if (mmioDescend(H, &riff, nullptr, 0) != MMSYSERR_NOERROR || riff.ckid != FOURCC_RIFF ||
      riff.fccType != FormType)
    return wioCannotOpen;
  const LONG fileSize = mmioSeek(H, 0, SEEK_END);
  if (fileSize < 0) return wioCannotOpen;
  // A RIFF size that reaches past the end of the file is cut to what is there, so a truncated file
  // can still be walked.
  if (int64_t(riff.dwDataOffset) + riff.cksize > fileSize) riff.cksize = DWORD(fileSize - LONG(riff.dwDataOffset));
  const int64_t riffEnd = int64_t(riff.dwDataOffset) + riff.cksize;

  bool haveFormat = false, haveData = false, haveFact = false, haveInfo = false, previousWasData = false;
  MMCKINFO data{};
  // The stored data size does not decide where the samples end. They run up to the header of the
  // next chunk, or to the end of the file when none follows.
  int64_t dataEnd = fileSize;
  // The walk starts behind the four bytes of the form type: for a RIFF at offset 0 the data offset
  // is 8 and the first sub-chunk is at 12.
  int64_t pos = int64_t(riff.dwDataOffset) + 4;
  for (;;) {
    MMCKINFO ck{};
    if (mmioSeek(H, LONG(pos), SEEK_SET) != pos || mmioDescend(H, &ck, nullptr, 0) != MMSYSERR_NOERROR) break;
    const int64_t header = pos;
    if (previousWasData) {
      dataEnd = header;
      previousWasData = false;
    }
    // Once format and data are known, a chunk that crosses the RIFF's end is taken as the end of
    // the walk. Before that it is still accepted, with its size cut to the file, so that an
    // oversized data chunk remains usable.
    if (int64_t(ck.dwDataOffset) + ck.cksize > riffEnd) {
      if (haveFormat && haveData) break;
      if (int64_t(ck.dwDataOffset) + ck.cksize > fileSize) ck.cksize = DWORD(fileSize - LONG(ck.dwDataOffset));
    }
    if (ck.ckid == kFmt) {
      // The first format chunk counts. A second one ends the walk, as does a second data chunk
      // below, and what was gathered so far is kept.
      if (haveFormat) break;
      haveFormat = true;
      const uint32_t size = ck.cksize < kMaxFormatBytes ? ck.cksize : kMaxFormatBytes;
      // An old-style chunk without the bit count, or less, describes nothing usable.
      if (size < sizeof(PCMWAVEFORMAT) - 2) return wioInvalidFile;
      // GPTR zeroes the block, so fields that a short chunk does not supply read as 0: a 16-byte
      // PCM chunk leaves cbSize at 0.
      const SIZE_T blockSize = size + 109 < 127 ? 127 : size + 109;
      Block.Format = static_cast<PWAVEFORMATEX>(GlobalAlloc(GPTR, blockSize));
      if (!Block.Format) return wioOutOfMemory;
      if (!ReadExactly(H, Block.Format, LONG(size))) return wioCannotOpen;
      // The extra bytes the format claims must lie inside its chunk.
      const uint32_t extra = size > sizeof(WAVEFORMATEX) ? size - sizeof(WAVEFORMATEX) : 0;
      if (Block.Format->cbSize > extra) Block.Format->cbSize = WORD(extra);
    } else if (ck.ckid == kData) {
      if (haveData) break;
      haveData = true;
      previousWasData = true;
      data = ck;
    } else if (ck.ckid == kFact && !haveFact && ck.cksize >= 4) {
      haveFact = true;
      // The stored length is only kept for reference; Length is computed from the data bytes at
      // the end of the parse.
      ReadExactly(H, &Block.FactLength, 4);
    } else if (ck.ckid == FOURCC_LIST && ck.fccType == kInfo && !haveInfo && ck.cksize >= 4) {
      haveInfo = true;
      // Descending into a LIST has already consumed its four-byte type, so the body is four bytes
      // shorter than the chunk.
      std::vector<char> body(ck.cksize - 4);
      if (ReadExactly(H, body.data(), LONG(body.size()))) Block.Info.Parse(std::move(body));
    } else if (ck.ckid == kDisp && ck.cksize >= 4) {
      TZelDispItem item;
      // The first four bytes of the chunk are the item's format and the rest its data. An item
      // that cannot be read completely is dropped without failing the open.
      std::vector<uint8_t> bytes(ck.cksize - 4);
      if (ReadExactly(H, &item.Format, 4) && ReadExactly(H, bytes.data(), LONG(bytes.size()))) {
        item.FileData = std::move(bytes);
        Block.Disp.Items.push_back(std::move(item));
      }
    }
    // Leave the chunk (with its pad byte).
    const int64_t next = int64_t(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1);
    // A position that does not advance would repeat the same chunk forever. After the data chunk
    // this just ends the walk; before it the wave cannot be used.
    if (next <= pos || mmioSeek(H, LONG(next), SEEK_SET) != next) {
      if (haveData) break;
      return wioCannotOpen;
    }
    pos = next;
  }
  if (!haveFormat) return wioInvalidFile;

  PWAVEFORMATEX f = Block.Format;
  if (f->wFormatTag == WAVE_FORMAT_PCM) {
    // For PCM both fields follow from the others, so the stored values are replaced: 16 bits and 2
    // channels give 4-byte blocks, and at 44100 Hz 176400 bytes per second. A bit count of 0 gives
    // a block of 0 and is rejected below.
    f->nBlockAlign = WORD(f->wBitsPerSample * f->nChannels / 8);
    f->nAvgBytesPerSec = DWORD(f->nBlockAlign) * f->nSamplesPerSec;
  }
  // This must come before the division by nBlockAlign and the conversions below, which rely on
  // non-zero values.
  if (f->nChannels == 0 || f->nBlockAlign == 0 || !HasDivisors(f)) return wioInvalidFile;

  if (haveData) {
    // The pad byte behind an odd data chunk is no sample.
    if ((data.cksize & 1) && int64_t(data.dwDataOffset) + data.cksize + 1 == dataEnd) --dataEnd;
    int64_t bytes = dataEnd - int64_t(data.dwDataOffset);
    if (bytes < 0) bytes = 0;
    // A partial block at the end is left out, so DataBytes holds whole blocks. With 4-byte blocks,
    // 4003 bytes become 4000.
    bytes -= bytes % f->nBlockAlign;
    Block.DataOffset = int32_t(data.dwDataOffset);
    Block.DataBytes = int32_t(bytes);
    Block.DataChunk = data;
  }
  Block.RiffChunk = riff;
  Block.FileSize = fileSize;
  // An EIntOverflow raised here reaches OpenWaveFileInfo, which reports it as wioInvalidFile.
  Block.Length = WaveBytesToSamples(f, Block.DataBytes);
  return wioOK;
}

}  // namespace

TZelWaveIOBlock::~TZelWaveIOBlock() {
  // The block owns its format, which must therefore come from the global heap, as ParseWave and
  // CopyWaveFormat provide it.
  CloseHandleOf(*this);
  if (Format) GlobalFree(Format);
}

// ---- Control blocks -----------------------------------------------------------------

int OpenWaveFileInfo(TZelWaveIOBlock*& Block, const char* Name, FOURCC FormType, uint32_t Flags) {
  // The caller's pointer is cleared first and set only on success, so a failure leaves it null.
  // The meaning of Name depends on Flags: a file name, a resource name, or for wioMemory the
  // address of an MMIOINFO. If several flags are set, wioFile wins over wioResource, and that over
  // wioMemory.
  Block = nullptr;
  if (!Name) return wioBadArgument;
  TZelWaveIOBlock* b = new (std::nothrow) TZelWaveIOBlock;
  if (!b) return wioOutOfMemory;
  int result = wioCannotOpen;
  try {
    if (Flags & wioFile) {
      b->OpenFlags = wioFile;
      b->FileName = Name;
    } else if (Flags & wioResource) {
      b->OpenFlags = wioResource;
      b->FileName = Name;
      // The resource is sought in the process's main executable, not in a DLL that may contain
      // this code.
      HMODULE module = GetModuleHandleA(nullptr);
      HRSRC info = FindResourceA(module, Name, "WAVE");
      b->Resource = info ? LoadResource(module, info) : nullptr;
      if (b->Resource) {
        b->Memory.pchBuffer = static_cast<HPSTR>(LockResource(b->Resource));
        b->Memory.cchBuffer = LONG(SizeofResource(module, info));
      }
    } else if (Flags & wioMemory) {
      const auto* described = reinterpret_cast<const MMIOINFO*>(Name);
      b->OpenFlags = wioMemory;
      // Only the address and size are taken, not the bytes. The image must stay in place as long
      // as the block, because ReopenWaveFile opens it again.
      b->Memory.pchBuffer = described->pchBuffer;
      b->Memory.cchBuffer = described->cchBuffer;
    }
    if (b->OpenFlags != 0) {
      b->Handle = OpenSource(*b);
      if (b->Handle) result = ParseWave(*b, b->Handle, FormType);
    }
  } catch (const std::bad_alloc&) {
    result = wioOutOfMemory;
  } catch (const EIntOverflow&) {
    result = wioInvalidFile;  // sizes no wave can have
  }
  // The source is closed after a successful parse too, so a described wave does not keep its file
  // open.
  CloseHandleOf(*b);
  if (result != wioOK) {
    delete b;
    return result;
  }
  b->Position = 0;
  b->BytesLeft = 0;
  Block = b;
  return wioOK;
}

// Wraps the image in the MMIOINFO that the wioMemory form expects. That record is needed only
// during the call, but Data must outlive the block. The const_cast is needed for the field's type;
// the image is opened for reading only.
int OpenWaveMemory(TZelWaveIOBlock*& Block, const void* Data, int32_t Size) {
  Block = nullptr;
  if (!Data || Size <= 0) return wioCannotOpen;
  MMIOINFO info{};
  info.pchBuffer = static_cast<HPSTR>(const_cast<void*>(Data));
  info.cchBuffer = Size;
  return OpenWaveFileInfo(Block, reinterpret_cast<const char*>(&info), WaveFormType, wioMemory);
}

// The block gets its own copy of the format, so the caller may release Format afterwards. No file
// exists until CreateWaveFile is called with this block.
int CreateWaveFileInfo(TZelWaveIOBlock*& Block, const WAVEFORMATEX* Format) {
  Block = nullptr;
  if (!Format) return wioBadArgument;
  try {
    auto* b = new TZelWaveIOBlock;
    b->Format = CopyWaveFormat(Format);
    Block = b;
    return wioOK;
  } catch (const std::bad_alloc&) {
    return wioOutOfMemory;
  } catch (const EOutOfMemory&) {
    return wioOutOfMemory;
  }
}

int CopyWaveInfoLists(TZelWaveIOBlock* Target, const TZelWaveIOBlock* Source) {
  if (!Target || !Source) return wioBadArgument;
  try {
    // The items are built aside and moved in at the end, so running out of memory while copying
    // them leaves the target's DISP list as it was.
    std::vector<TZelDispItem> items;
    for (const TZelDispItem& s : Source->Disp.Items) {
      TZelDispItem copy;
      copy.Format = s.Format;
      copy.State = 1;
      copy.SetData = s.Data();
      copy.HasSetData = true;
      items.push_back(std::move(copy));
    }
    Target->Disp.Items = std::move(items);
    for (int i = 0; i < ZelInfoIdCount; ++i) {
      std::string text = Source->Info.Text(i);
      // Texts merge while DISP items replace: an empty source text leaves the target's own entry
      // in place.
      if (text.empty()) continue;
      TZelInfoItem& item = Target->Info.Items[size_t(i)];
      item.State = isSet;
      item.Text = std::move(text);
    }
    return wioOK;
  } catch (const std::bad_alloc&) {
    return wioInvalidFile;
  }
}

// Also clears the caller's pointer, so a second call returns wioBadArgument instead of deleting
// twice.
int FreeWaveFileInfo(TZelWaveIOBlock*& Block) {
  if (!Block) return wioBadArgument;
  delete Block;
  Block = nullptr;
  return wioOK;
}

int ReopenWaveFile(TZelWaveIOBlock* Block) {
  if (!Block) return wioBadArgument;
  if (Block->IsOpen()) return wioOK;
  Block->Handle = OpenSource(*Block);
  if (!Block->Handle) return wioCannotOpen;
  // The seek puts the new handle at the remembered sample and computes BytesLeft, which is 0 after
  // opening or closing and would make every read return -1. If the seek fails, the handle is
  // closed again.
  if (SeekWaveFile(Block, Block->Position) != wioOK) {
    CloseHandleOf(*Block);
    return wioCannotOpen;
  }
  return wioOK;
}

int SetWaveIOBuffer(TZelWaveIOBlock* Block, int32_t Size) {
  if (!Block) return wioBadArgument;
  // Memory images have no file buffer to resize. This test comes before the open check so that the
  // call succeeds for them even while they are closed.
  if (Block->OpenFlags & (wioResource | wioMemory)) return wioOK;
  if (!Block->IsOpen() || Size < 0) return wioInvalidFile;
  // Wine's mmioSetBuffer loses the file position: a write that follows would land in the
  // headers. Keep it.
  const LONG at = mmioSeek(Block->Handle, 0, SEEK_CUR);
  if (mmioSetBuffer(Block->Handle, nullptr, Size, 0) != MMSYSERR_NOERROR) return wioInvalidFile;
  return mmioSeek(Block->Handle, at, SEEK_SET) == at ? wioOK : wioInvalidFile;
}

int CreateWaveFile(TZelWaveIOBlock* Block, const std::string& Name) {
  if (!Block || Name.empty() || !Block->Format) return wioBadArgument;
  // Only the handle of an earlier file is closed here; if that file was written, CloseWaveFile
  // must have finished it before this call.
  CloseHandleOf(*Block);
  std::vector<char> name = NameBuffer(Name);
  HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
  if (!h) return wioCannotOpen;
  const PWAVEFORMATEX f = Block->Format;
  // PCM is written without its cbSize word.
  const LONG formatBytes = IsPCM(f) ? LONG(sizeof(PCMWAVEFORMAT)) : LONG(WaveFormatSize(f));
  MMCKINFO riff{}, fmt{}, data{};
  riff.fccType = WaveFormType;
  fmt.ckid = kFmt;
  data.ckid = kData;
  // The format chunk is completed at once, while the RIFF and data chunks stay open so that
  // samples can follow directly. mmioCreateChunk marks both dirty, which makes CloseWaveFile
  // complete their sizes even when no sample is written.
  const bool ok = mmioCreateChunk(h, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR &&
                  mmioCreateChunk(h, &fmt, 0) == MMSYSERR_NOERROR &&
                  mmioWrite(h, reinterpret_cast<const char*>(f), formatBytes) == formatBytes &&
                  mmioAscend(h, &fmt, 0) == MMSYSERR_NOERROR && mmioCreateChunk(h, &data, 0) == MMSYSERR_NOERROR;
  if (!ok) {
    mmioClose(h, 0);
    // A file with incomplete headers is not left on disk. The block takes the new handle and name
    // only after this point.
    DeleteWaveFile(Name);
    return wioCannotOpen;
  }
  Block->Handle = h;
  Block->OpenFlags = wioFile;
  Block->Created = true;
  Block->FileName = Name;
  Block->RiffChunk = riff;
  Block->DataChunk = data;
  // For PCM this is 44: 12 bytes of RIFF header, 8 + 16 for the format chunk and 8 for the data
  // chunk's header.
  Block->DataOffset = LONG(data.dwDataOffset);
  Block->DataBytes = 0;
  Block->Length = 0;
  Block->Position = 0;
  Block->BytesLeft = 0;
  Block->FileSize = Block->DataOffset;
  return wioOK;
}

int CloseWaveFile(TZelWaveIOBlock* Block) {
  if (!Block) return wioBadArgument;
  if (!Block->IsOpen()) return wioOK;
  int result = wioOK;
  HMMIO h = Block->Handle;
  // A file that was only read skips all of this and is simply closed. New files and successful
  // writes set the flag.
  if (Block->DataChunk.dwFlags & MMIO_DIRTY) {
    bool ok = mmioFlush(h, 0) == MMSYSERR_NOERROR;
    if (ok && !Block->Created) {
      // The sizes stored in an opened file may be anything: have them written anew.
      Block->RiffChunk.dwFlags |= MMIO_DIRTY;
      Block->RiffChunk.cksize = kUnknownSize;
      Block->DataChunk.cksize = kUnknownSize;
    }
    // The data chunk ends at the end of the data, wherever the last write was.
    const LONG end = Block->DataOffset + Block->DataBytes;
    ok = ok && mmioSeek(h, end, SEEK_SET) == end && mmioAscend(h, &Block->DataChunk, 0) == MMSYSERR_NOERROR;
    if (ok && !IsPCM(Block->Format)) {
      // Other formats get a fact chunk with the length in samples. It has to follow the data
      // chunk's ascend, which also adds the pad byte after an odd size.
      MMCKINFO fact{};
      fact.ckid = kFact;
      ok = mmioCreateChunk(h, &fact, 0) == MMSYSERR_NOERROR &&
           mmioWrite(h, reinterpret_cast<const char*>(&Block->Length), 4) == 4 &&
           mmioAscend(h, &fact, 0) == MMSYSERR_NOERROR;
    }
    // Lists that stood behind the data may have been overwritten as it grew, so they are written
    // again from the block. The RIFF is closed last because its size covers all of them.
    ok = ok && WriteDispChunks(h, Block->Disp) && WriteInfoChunk(h, Block->Info) &&
         mmioAscend(h, &Block->RiffChunk, 0) == MMSYSERR_NOERROR;
    if (ok) {
      Block->FileSize = mmioSeek(h, 0, SEEK_CUR);
      ok = mmioFlush(h, 0) == MMSYSERR_NOERROR;
    }
    if (!ok) result = wioCannotOpen;
    // Without this, reopening the block just to read would make the next close write the tail
    // again.
    Block->DataChunk.dwFlags &= ~DWORD(MMIO_DIRTY);
  }
  CloseHandleOf(*Block);
  // The handle is gone whatever the result, and a later ReopenWaveFile starts at the first sample.
  Block->BytesLeft = 0;
  Block->Position = 0;
  return result;
}

int SeekWaveFile(TZelWaveIOBlock* Block, int32_t Sample) {
  if (!Block) return wioBadArgument;
  if (Sample < 0) return wioCannotOpen;
  // A target beyond the end becomes the last sample, not the end itself. With 1000 samples of 4
  // bytes, a seek to 5000 goes to sample 999 at offset 3996 and leaves 4 bytes.
  if (Block->Length <= 0) Sample = 0;
  else if (Sample > Block->Length - 1) Sample = Block->Length - 1;
  int64_t offset = WaveSamplesToBytes64(Block->Format, Sample);
  // Rounding up to a whole block can go past the data, so the offset is limited to it.
  if (offset > Block->DataBytes) offset = Block->DataBytes;
  // A wave without a data chunk has nothing to return to: it reads as empty.
  if (Block->IsOpen() && Block->DataOffset > 0) {
    HMMIO h = Block->Handle;
    // Descending again through the 8-byte header in front of the samples confirms that the data
    // chunk is still where it was found, before its offset is relied on. On a closed block only
    // the counters move.
    const LONG header = Block->DataOffset - 8;
    MMCKINFO ck{};
    if (header < 0 || mmioSeek(h, header, SEEK_SET) != header || mmioDescend(h, &ck, nullptr, 0) != MMSYSERR_NOERROR ||
        ck.ckid != kData || LONG(ck.dwDataOffset) != Block->DataOffset)
      return wioCannotOpen;
    const LONG target = Block->DataOffset + LONG(offset);
    if (mmioSeek(h, target, SEEK_SET) != target) return wioCannotOpen;
  }
  Block->BytesLeft = Block->DataBytes - int32_t(offset);
  Block->Position = Sample;
  return wioOK;
}

int32_t ReadWaveFile(TZelWaveIOBlock* Block, void* Buffer, int32_t Count) {
  // -1 means nothing is open or no data is left, while 0 means an empty request or a read that
  // delivered nothing.
  if (!Block || !Block->IsOpen() || Block->BytesLeft <= 0) return -1;
  if (Count <= 0 || !Buffer) return 0;
  // Limiting the request to BytesLeft keeps chunks behind the data from being returned as samples.
  const int32_t wanted = Count < Block->BytesLeft ? Count : Block->BytesLeft;
  LONG got = mmioRead(Block->Handle, static_cast<char*>(Buffer), wanted);
  if (got < 0) got = 0;
  // A short read ends the data: whatever the file claimed, nothing more is there.
  Block->BytesLeft = got < wanted ? 0 : Block->BytesLeft - got;
  // The position is derived from what is left instead of being added up, so rounding does not
  // accumulate over many reads. With 1000 samples of 4 bytes and 3000 bytes left it is 1000 - 750
  // = 250.
  const int32_t position = Block->Length - SamplesOf(Block->Format, Block->BytesLeft);
  Block->Position = position < 0 ? 0 : position;
  return got;
}

namespace {

// The file position. A buffered file's comes from its buffer's descriptor: asking by a
// seek costs more than the write itself.
LONG CurrentOffset(HMMIO H) {
  MMIOINFO info{};
  // The buffer begins at lBufOffset in the file and pchNext points at the next byte to use, so
  // their combination is the logical position even while written bytes are still in memory.
  if (mmioGetInfo(H, &info, 0) == MMSYSERR_NOERROR && info.pchBuffer)
    return info.lBufOffset + LONG(info.pchNext - info.pchBuffer);
  return mmioSeek(H, 0, SEEK_CUR);
}

}  // namespace

int32_t WriteWaveFile(TZelWaveIOBlock* Block, const void* Data, int32_t Count) {
  // Without a data chunk the position lies in the headers.
  if (!Block || !Block->IsOpen() || Block->DataOffset <= 0 || Count <= 0 || !Data) return -1;
  const LONG written = mmioWrite(Block->Handle, static_cast<const char*>(Data), Count);
  if (written <= 0) return 0;
  // Marks the data chunk so that CloseWaveFile rewrites the sizes; a failed write returns before
  // this and leaves the block as it was.
  Block->DataChunk.dwFlags |= MMIO_DIRTY;
  const int32_t at = CurrentOffset(Block->Handle) - Block->DataOffset;
  // Only a write past the old end makes the wave longer. With 4000 data bytes, a write ending at
  // 3000 keeps that size and leaves 1000 bytes to read, while one ending at 4500 raises it to
  // 4500.
  if (at > Block->DataBytes) {
    Block->DataBytes = at;
    Block->Length = SamplesOf(Block->Format, at);
  }
  Block->Position = SamplesOf(Block->Format, at);
  Block->BytesLeft = Block->DataBytes - at;
  return written;
}

// Parses the whole header instead of checking just the signature, so a wave without a usable
// format is refused. Nothing stays open afterwards.
bool IsWaveFile(const char* Name, uint32_t Flags) {
  TZelWaveIOBlock* block = nullptr;
  if (OpenWaveFileInfo(block, Name, WaveFormType, Flags) != wioOK) return false;
  FreeWaveFileInfo(block);
  return true;
}

// ---- File names ---------------------------------------------------------------------

bool QualifyFileName(std::string& Name) {
  // The length limit ensures that name and folder fit the buffer that mmio writes back to. Name
  // changes only on success.
  if (Name.empty() || Name.size() >= MAX_PATH) return false;
  std::vector<char> buffer = NameBuffer(Name);
  if (!mmioOpenA(buffer.data(), nullptr, MMIO_PARSE)) return false;
  Name = buffer.data();
  return true;
}

// Wine's mmioOpenA answers MMIO_EXIST and MMIO_DELETE with success whatever the file
// system says: the file system is asked directly.
bool WaveFileExists(const std::string& Name) {
  if (Name.empty()) return false;
  const DWORD attributes = GetFileAttributesA(Name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteWaveFile(const std::string& Name) { return !Name.empty() && DeleteFileA(Name.c_str()) != 0; }

// The separator is kept: "C:\snd\a.wav" gives "C:\snd\" and "C:a.wav" gives "C:". A name without
// either separator gives an empty string.
std::string StripFileName(const std::string& Path) {
  const size_t cut = Path.find_last_of(":\\");
  return cut == std::string::npos ? std::string() : Path.substr(0, cut + 1);
}

bool CreateTempWaveName(std::string& Path) {
  std::string folder = Path;
  if (folder.empty()) {
    char temp[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    // A count above MAX_PATH is the size that would have been needed, so the buffer then holds no
    // usable path.
    if (n == 0 || n > MAX_PATH) return false;
    folder = temp;
  }
  if (!QualifyFileName(folder)) return false;
  // Whatever follows the last separator is dropped as a file name, so a folder passed in Path must
  // end with a backslash; "C:\tmp" would put the file in "C:\".
  folder = StripFileName(folder);
  // Windows makes the file, so no other conversion or program can take the name.
  char name[MAX_PATH + 1];
  // The zero asks Windows for a unique name and leaves an empty file behind, which the caller has
  // to replace or delete. Path receives its name only on success.
  if (GetTempFileNameA(folder.c_str(), "w", 0, name) == 0) return false;
  std::string result = name;
  if (!QualifyFileName(result)) {
    DeleteFileA(name);
    return false;
  }
  Path = result;
  return true;
}

// ---- Conversions --------------------------------------------------------------------

int32_t WaveBytesToSamples(const WAVEFORMATEX* F, int32_t Bytes) {
  // The byte rate is used instead of the block size, so compressed formats convert as well. An
  // unusable format gives 0, as in the other conversions here.
  if (!HasDivisors(F)) return 0;
  return MulDivRound(Bytes, int32_t(F->nSamplesPerSec), int32_t(F->nAvgBytesPerSec));
}

int32_t WaveBytesToMs(const WAVEFORMATEX* F, int32_t Bytes) {
  if (!HasDivisors(F)) return 0;
  return MulDivRound(Bytes, 1000, int32_t(F->nAvgBytesPerSec));
}

// The result is raised to a whole block, which matters for compressed formats: 100 samples at 8000
// Hz and 1625 bytes per second make 20 bytes, and with 65-byte blocks the answer is 65.
int32_t WaveSamplesToBytes(const WAVEFORMATEX* F, int32_t Samples) {
  if (!HasDivisors(F)) return 0;
  return AlignUp(F, MulDivRound(Samples, int32_t(F->nAvgBytesPerSec), int32_t(F->nSamplesPerSec)));
}

int32_t WaveSamplesToMs(const WAVEFORMATEX* F, int32_t Samples) {
  if (!HasDivisors(F)) return 0;
  return MulDivRound(Samples, 1000, int32_t(F->nSamplesPerSec));
}

int32_t WaveMsToSamples(const WAVEFORMATEX* F, int32_t Ms) {
  if (!HasDivisors(F)) return 0;
  return MulDivRound(Ms, int32_t(F->nSamplesPerSec), 1000);
}

// Block alignment applies here too: 5 ms at 176400 bytes per second is 882 bytes, which 4-byte
// blocks raise to 884.
int32_t WaveMsToBytes(const WAVEFORMATEX* F, int32_t Ms) {
  if (!HasDivisors(F)) return 0;
  return AlignUp(F, MulDivRound(Ms, int32_t(F->nAvgBytesPerSec), 1000));
}

int64_t WaveSamplesToBytes64(const WAVEFORMATEX* F, int64_t Samples) {
  if (!HasDivisors(F)) return 0;
  // Does not raise on results beyond 32 bits, so SeekWaveFile can compute the offset first and
  // limit it to the data afterwards.
  const int64_t bytes = ScaleRounded(Samples, F->nAvgBytesPerSec, F->nSamplesPerSec);
  const int64_t align = F->nBlockAlign;
  if (align <= 1 || bytes <= 0 || bytes % align == 0) return bytes;
  return bytes + align - bytes % align;
}

int64_t WaveSamplesToMs64(const WAVEFORMATEX* F, int64_t Samples) {
  if (!HasDivisors(F)) return 0;
  // Takes counts beyond 32 bits: 3000000000 samples at 48000 Hz give 62500000 ms.
  return ScaleRounded(Samples, 1000, F->nSamplesPerSec);
}

// ---- Formats ------------------------------------------------------------------------

int WaveFormatSize(const WAVEFORMATEX* Format) {
  if (!Format) return 0;
  // cbSize is not looked at for PCM, because such a record may end before that field. Other
  // formats add their extra bytes: a cbSize of 32 gives 18 + 32 = 50.
  if (Format->wFormatTag == WAVE_FORMAT_PCM) return sizeof(WAVEFORMATEX);
  return sizeof(WAVEFORMATEX) + Format->cbSize;
}

// The result belongs to the caller and comes from GlobalAllocMem, so it has to be released from
// the global heap and not with delete. Null gives null.
PWAVEFORMATEX CopyWaveFormat(const WAVEFORMATEX* Format) {
  if (!Format) return nullptr;
  const int size = WaveFormatSize(Format);
  auto* copy = static_cast<PWAVEFORMATEX>(GlobalAllocMem(size));
  // A PCM record may come as the 16-byte PCMWAVEFORMAT without cbSize: read no more.
  std::memcpy(copy, Format, Format->wFormatTag == WAVE_FORMAT_PCM ? sizeof(PCMWAVEFORMAT) : size_t(size));
  // The shorter copy above did not fill this field for PCM, so it is set explicitly.
  if (copy->wFormatTag == WAVE_FORMAT_PCM) copy->cbSize = 0;
  return copy;
}

// The counterpart of CopyWaveFormat for owning pointers: it hands the record back to the heap it
// was allocated from.
void TWaveFormatFree::operator()(WAVEFORMATEX* Format) const {
  void* p = Format;
  GlobalFreeMem(p);
}

namespace {

struct TStrFormat {
  WORD Tag;
  const char* Name;
};

// Searched in order: the first match wins, so "DVI ADPCM" is never found.
const TStrFormat kFormatNames[] = {
    {0x0000, "Unknown"},
    {0x0001, "PCM"},
    {0x020C, "PCM 32"},
    {0x0002, "Microsoft ADPCM"},
    {0x0003, "Mediavision's ADPCM"},
    {0x0005, "IBM CVSD"},
    {0x0006, "CCITT A-Law"},
    {0x0007, "CCITT mu-Law"},
    {0x0010, "OKI ADPCM"},
    {0x0011, "IMA ADPCM"},
    {0x0011, "DVI ADPCM"},
    {0x0012, "Mediaspace's ADPCM"},
    {0x0013, "Sierra's ADPCM"},
    {0x0014, "CCITT G.723 ADPCM"},
    {0x0015, "Digisound DIGISTD"},
    {0x0016, "Digisound DIGIFIX"},
    {0x0017, "Dialogic OKI ADPCM"},
    {0x0020, "Yamaha ADPCM"},
    {0x0021, "Sonarc"},
    {0x0022, "DSP Group's Truespeech"},
    {0x0023, "Echo SC1"},
    {0x0024, "Audiofile AF36"},
    {0x0025, "Audio Processing Technology"},
    {0x0026, "Audiofile AF10"},
    {0x0030, "Dolby AC2"},
    {0x0209, "Dolby AC2"},
    {0x0031, "GSM 6.10"},
    {0x0033, "Antex ADPCME"},
    {0x0039, "CS IMA ADPCM"},
    {0x0040, "CCITT G.721 ADPCM"},
    {0x0050, "MPEG 1"},
    {0x0055, "MPEG Layer-3"},
    {0x0200, "Creative's ADPCM"},
    {0x1001, "Olivetti's ADPCM"},
    {0x0204, "CDI-C"},
    {0x0205, "CDI-B"},
    {0x0206, "Antex-DVI-OKI ADPCME"},
    {0xFFFF, "*DEVELOPMENT ONLY TAG*"},
};

// The regional separators as last read; each call's defaults.
char gListSeparator = ',';
char gDecimalSign = '.';

char ProfileChar(const char* Key, char Default) {
  const char fallback[2] = {Default, '\0'};
  char value[8] = {};
  GetProfileStringA("Intl", Key, fallback, value, sizeof value);
  // Only the first character of the setting is used, and an empty setting gives the default.
  return value[0] ? value[0] : Default;
}

}  // namespace

std::string GetFormatTagName(const WAVEFORMATEX* F) {
  if (F)
    for (const TStrFormat& row : kFormatNames)
      if (row.Tag == F->wFormatTag) return row.Name;
  // A missing format and a tag that is not in the table give the same answer.
  return "Unknown";
}

std::string GetFormatString(const WAVEFORMATEX* F) {
  if (!F) return "Unknown";
  gListSeparator = ProfileChar("sList", gListSeparator);
  gDecimalSign = ProfileChar("sDecimal", gDecimalSign);
  const unsigned rate = F->nSamplesPerSec, channels = F->nChannels;
  // The bits are worked out from the byte rate, not read from the format: 176400 * 8 / 44100 / 2 =
  // 16. For compressed formats this gives the average per sample, rounded down. A rate or channel
  // count of 0 gives 0 instead of a division by zero.
  const uint64_t bits = rate && channels ? uint64_t(F->nAvgBytesPerSec) * 8 / rate / channels : 0;
  char text[128];
  if (channels == 1 || channels == 2) {
    // The rate is split into thousands and a three-digit remainder, so 44100 Hz in 16-bit stereo
    // reads "44.100 kHz, 16 Bit, Stereo" when the separators are a point and a comma.
    std::snprintf(text, sizeof text, "%u%c%03u kHz%c %u Bit%c %s", rate / 1000, gDecimalSign, rate % 1000,
                  gListSeparator, unsigned(bits), gListSeparator, channels == 1 ? "Mono" : "Stereo");
  } else {
    std::snprintf(text, sizeof text, "%u%c%03u kHz%c %u Bit%c %u Channels", rate / 1000, gDecimalSign, rate % 1000,
                  gListSeparator, unsigned(bits), gListSeparator, channels);
  }
  return text;
}
