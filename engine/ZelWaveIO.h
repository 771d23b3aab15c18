// Wave files (RIFF WAVE) over the Windows mmio services: the control block of one wave,
// opening from a file, a "WAVE" resource or a memory image, creating, seeking, reading,
// writing and finishing; the conversions between bytes, samples and milliseconds of a
// format; format copies, tag names and descriptions; file-name helpers.
//
// The block operations answer result codes and never raise.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ZelRIFF.h"

// Result codes of the block operations.
enum : int {
  wioOK = 0,
  wioInvalidFile = 101,   // not a valid wave file
  wioBadArgument = 104,
  wioCannotOpen = 106,    // cannot open, seek or read, or not a RIFF of the form type
  wioOutOfMemory = 107,
};

// Open flags: where the wave comes from.
enum : uint32_t { wioFile = 1, wioResource = 2, wioMemory = 4 };

constexpr FOURCC WaveFormType = mmioFOURCC('W', 'A', 'V', 'E');

// One wave: closed (no handle) between operations that need the file open.
struct TZelWaveIOBlock {
  uint32_t OpenFlags = 0;
  HMMIO Handle = nullptr;
  MMCKINFO RiffChunk{};
  MMCKINFO DataChunk{};  // MMIO_DIRTY in dwFlags: data were written
  bool Created = false;  // made by CreateWaveFile rather than opened
  HGLOBAL Resource = nullptr;
  int32_t FileSize = 0;
  int32_t DataBytes = 0;   // whole blocks
  int32_t DataOffset = 0;  // of the sample data in the file
  int32_t Length = 0;      // in samples
  int32_t FactLength = 0;  // what the file's fact chunk said; Length is what counts
  int32_t BytesLeft = 0;   // to read from the position
  int32_t Position = 0;    // in samples
  std::string FileName;    // file and resource waves
  MMIOINFO Memory{};       // memory waves: the image's descriptor
  TZelDispList Disp;
  TZelInfoList Info;
  // The format, in a zero-filled block that holds at least WaveFormatSize bytes.
  PWAVEFORMATEX Format = nullptr;

  TZelWaveIOBlock() = default;
  ~TZelWaveIOBlock();
  TZelWaveIOBlock(const TZelWaveIOBlock&) = delete;
  TZelWaveIOBlock& operator=(const TZelWaveIOBlock&) = delete;

  bool IsOpen() const { return Handle != nullptr; }
  int32_t FirstSample() const { return 0; }
  int32_t EndSample() const { return Length; }
};

// ---- Control blocks -----------------------------------------------------------------
// Parses a RIFF of FormType from a file name (wioFile), a resource name of type "WAVE"
// in the program's module (wioResource), or a memory image (wioMemory: Name points to
// its MMIOINFO, with pchBuffer and cchBuffer set). On success Block is a new closed
// block; on failure none. The data chunk's size field is not believed: a recording that
// was cut off opens with the data actually present.
int OpenWaveFileInfo(TZelWaveIOBlock*& Block, const char* Name, FOURCC FormType, uint32_t Flags);
// A memory image; wioCannotOpen without data.
int OpenWaveMemory(TZelWaveIOBlock*& Block, const void* Data, int32_t Size);
// A new closed block for Format with empty INFO and DISP lists.
int CreateWaveFileInfo(TZelWaveIOBlock*& Block, const WAVEFORMATEX* Format);
// Target's DISP items become copies of Source's; Source's INFO texts are set on Target.
int CopyWaveInfoLists(TZelWaveIOBlock* Target, const TZelWaveIOBlock* Source);
// Closes the handle (without finishing) and frees the block; Block := none.
int FreeWaveFileInfo(TZelWaveIOBlock*& Block);
// Opens a closed block's source again (a file read-write unless it is read-only) and
// seeks to the position.
int ReopenWaveFile(TZelWaveIOBlock* Block);
int SetWaveIOBuffer(TZelWaveIOBlock* Block, int32_t Size);
// Creates Name with the RIFF header and the fmt chunk and leaves the block open inside
// its data chunk. On failure the file is deleted.
int CreateWaveFile(TZelWaveIOBlock* Block, const std::string& Name);
// Finishes a written wave (data size, fact for non-PCM, DISP, INFO, RIFF size) and
// closes the handle.
int CloseWaveFile(TZelWaveIOBlock* Block);
int SeekWaveFile(TZelWaveIOBlock* Block, int32_t Sample);
// Bytes read; 0 when nothing was read; -1 without an open block or with nothing left.
int32_t ReadWaveFile(TZelWaveIOBlock* Block, void* Buffer, int32_t Count);
// Bytes written at the position; 0 when nothing was; -1 without an open block or data.
int32_t WriteWaveFile(TZelWaveIOBlock* Block, const void* Data, int32_t Count);
bool IsWaveFile(const char* Name, uint32_t Flags);

// ---- File names ---------------------------------------------------------------------
// Expands Name to its full path; false when it cannot (the name is then unchanged).
bool QualifyFileName(std::string& Name);
bool WaveFileExists(const std::string& Name);
bool DeleteWaveFile(const std::string& Name);
// Cuts Path after its last colon or backslash.
std::string StripFileName(const std::string& Path);
// Path (a file or folder name; empty: the temporary folder) becomes the name of a new,
// empty, uniquely named file in its folder.
bool CreateTempWaveName(std::string& Path);

// ---- Conversions (rounded to nearest; 0 for a format without the divisor) ----------
int32_t WaveBytesToSamples(const WAVEFORMATEX* F, int32_t Bytes);
int32_t WaveBytesToMs(const WAVEFORMATEX* F, int32_t Bytes);
// Rounded up to whole blocks.
int32_t WaveSamplesToBytes(const WAVEFORMATEX* F, int32_t Samples);
int32_t WaveSamplesToMs(const WAVEFORMATEX* F, int32_t Samples);
int32_t WaveMsToSamples(const WAVEFORMATEX* F, int32_t Ms);
// Rounded up to whole blocks.
int32_t WaveMsToBytes(const WAVEFORMATEX* F, int32_t Ms);
int64_t WaveSamplesToBytes64(const WAVEFORMATEX* F, int64_t Samples);
int64_t WaveSamplesToMs64(const WAVEFORMATEX* F, int64_t Samples);

// ---- Formats ------------------------------------------------------------------------
// 0 for none, 18 for PCM, else 18 + cbSize.
int WaveFormatSize(const WAVEFORMATEX* Format);
// A new zero-filled global block holding a copy of Format (cbSize 0 for PCM), or none
// for none. The caller frees it with GlobalFreeMem.
PWAVEFORMATEX CopyWaveFormat(const WAVEFORMATEX* Format);
// A copy made by CopyWaveFormat, owned.
struct TWaveFormatFree {
  void operator()(WAVEFORMATEX* Format) const;
};
using TWaveFormatPtr = std::unique_ptr<WAVEFORMATEX, TWaveFormatFree>;
inline TWaveFormatPtr OwnedWaveFormat(const WAVEFORMATEX* Format) { return TWaveFormatPtr(CopyWaveFormat(Format)); }
// The tag's name, "Unknown" for a tag not in the table or no format.
std::string GetFormatTagName(const WAVEFORMATEX* F);
// "44.100 kHz, 16 Bit, Stereo" with the regional list separator and decimal sign.
std::string GetFormatString(const WAVEFORMATEX* F);
