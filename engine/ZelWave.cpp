/*
 * Keeps one wave file attached, plays it back through a list of sample ranges that leaves out the
 * user's cuts, converts it to another PCM format, and puts it into a buffer chain. TZelWave owns
 * the file block. A change of file or selection rebuilds the ranges, and a seek sets the byte
 * budgets that the following reads use up, so an open and a seek must come before reading. The
 * chain component owns a TZelWave and listens to it through an observer. With an input it writes
 * the passing buffers to the file; without one it fills buffers from the file. Attaching, seeking,
 * reading and writing run under the wave's lock, while change notices go out after the lock of the
 * operation is released.
 */
#include "ZelWave.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Streams.h"
#include "classlib/SysUtils.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"

namespace {

// Library texts of the wave's failures.
enum {
  txErrorReading = 130,
  txInvalidWave = 133,
  txInvalidParam = 134,
  txIOBuffer = 137,
  txUnableToOpen = 138,
  txUnableToCreate = 139,
  txUnableToConvert = 142,
  txConversionAborted = 143,
  txNotConvertible = 144,
  txSeekError = 147,
};

[[noreturn]] void WaveError(int Text) { throw EZelWaveError(LoadResStr(Text)); }

// A name of the expansion buffer's size or longer cannot be created.
constexpr size_t kMaxNameLength = 260;

// A file that starts as a RIFF WAVE, whether or not the rest of its header reads.
bool StartsAsRiffWave(const std::string& Name) {
  // Sharing for read and write lets the check succeed on a file that another handle still has open
  // for writing.
  HANDLE h = ::CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Twelve bytes cover the RIFF mark at 0, the four-byte size at 4, which is not checked, and the
  // WAVE mark at 8. A shorter file fails the length test.
  char head[12] = {};
  DWORD got = 0;
  const bool read = ReadFile(h, head, sizeof head, &got, nullptr) && got == sizeof head;
  CloseHandle(h);
  return read && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

// Owns one global memory block for a scope, so that ConvertFile's error exits release its buffers.
// Copying is barred because two owners would free the same block.
struct TGlobalBlock {
  explicit TGlobalBlock(SIZE_T Bytes) : Data(GlobalAllocMem(Bytes)) {}
  ~TGlobalBlock() { GlobalFreeMem(Data); }
  TGlobalBlock(const TGlobalBlock&) = delete;
  TGlobalBlock& operator=(const TGlobalBlock&) = delete;
  void* Data;
};

struct TBlockDeleter {
  void operator()(TZelWaveIOBlock* Block) const { FreeWaveFileInfo(Block); }
};
using TBlockPtr = std::unique_ptr<TZelWaveIOBlock, TBlockDeleter>;

}  // namespace

IMPLEMENT_CLASS_PROPS(TZelWave, TZelObject)

std::vector<TPropInfo> TZelWave::PublishedProps() {
  using W = TZelWave;
  // The properties paired with IgnoreValue are worked out by their getters from the attached
  // block, so only the others have a real setter here.
  return {published::Event<W>("OnProgress", &W::OnProgress),
          published::Enum<W>("TimeFormat", &W::GetTimeFormat, &W::SetTimeFormat, ZelTimeFormatsType),
          published::Bool<W>("FileMustExist", &W::GetFileMustExist, &W::SetFileMustExist),
          published::Str<W>("FileName", &W::GetFileName, &W::SetFileName),
          published::Int<W>("BitLength", &W::GetBitLength, &W::IgnoreValue<uint16_t>),
          published::Enum<W>("Mode", &W::GetMode, &W::IgnoreValue<TZelMode>, ZelModeType),
          published::Int<W>("FormatTag", &W::GetFormatTag, &W::IgnoreValue<uint16_t>),
          published::Str<W>("FormatString", &W::GetFormatString, &W::IgnoreValue<const std::string&>),
          published::Int<W>("SampleRate", &W::GetSampleRate, &W::IgnoreValue<int32_t>),
          published::Int<W>("FileSize", &W::GetFileSize, &W::IgnoreValue<int32_t>),
          published::Int<W>("DataSize", &W::GetDataSize, &W::IgnoreValue<int32_t>),
          published::Int<W>("IOBufferSize", &W::GetIOBufferSize, &W::SetIOBufferSize)};
}

TZelWave::TZelWave() : FPlayRanges(NewObject<TZelCutList>()), FObservers(NewObject<TZelObservable>()) {}

// The block, its file and the ranges go in ReleaseAll. The selection list is only pointed to and
// is left to its owner.
TZelWave::~TZelWave() {
  TLockGuard guard(FLock);
  ReleaseAll();
}

// ---- Format and units ---------------------------------------------------------------

PWAVEFORMATEX TZelWave::GetWaveFormat() const { return FWaveIO ? FWaveIO->Format : nullptr; }

int32_t TZelWave::SamplesToBytes(int32_t Samples) const { return WaveSamplesToBytes(GetWaveFormat(), Samples); }
int32_t TZelWave::BytesToSamples(int32_t Bytes) const { return WaveBytesToSamples(GetWaveFormat(), Bytes); }
// Logical samples count what is played and file samples count positions in the file. Both are the
// same here, yet seeking, reading and the range list convert between them, so new code should keep
// the two apart as well.
int32_t TZelWave::ToLogicalSample(int32_t Sample) const { return Sample; }
int32_t TZelWave::ToFileSample(int32_t Sample) const { return Sample; }

// Turns samples into the unit chosen by TimeFormat: milliseconds, bytes, or samples unchanged for
// the remaining formats. TimeToSamples is the way back, and both give 0 while no format is
// attached.
int32_t TZelWave::SamplesToTime(int32_t Samples) const {
  const WAVEFORMATEX* f = GetWaveFormat();
  if (!f) return 0;
  switch (FTimeFormat) {
    case tfMillisecond: return WaveSamplesToMs(f, Samples);
    case tfByte: return WaveSamplesToBytes(f, Samples);
    default: return Samples;
  }
}

int32_t TZelWave::TimeToSamples(int32_t Value) const {
  const WAVEFORMATEX* f = GetWaveFormat();
  if (!f) return 0;
  switch (FTimeFormat) {
    case tfMillisecond: return WaveMsToSamples(f, Value);
    case tfByte: return WaveBytesToSamples(f, Value);
    default: return Value;
  }
}

// The position is in TimeFormat units; -1 tells that nothing is attached, as 0 is a valid
// position.
int32_t TZelWave::GetPosition() {
  TLockGuard guard(FLock);
  return FWaveIO ? SamplesToTime(FPosition) : -1;
}

// Measures the whole file from first to last sample, cuts included. The length that is really
// played comes from GetTotalSamples.
int32_t TZelWave::GetDataSize() const {
  TLockGuard guard(FLock);
  return FWaveIO ? SamplesToTime(FWaveIO->EndSample() - FWaveIO->FirstSample()) : 0;
}

int32_t TZelWave::GetFileSize() const { return FWaveIO ? FWaveIO->FileSize : 0; }
uint16_t TZelWave::GetBitLength() const { return GetWaveFormat() ? GetWaveFormat()->wBitsPerSample : 0; }
uint16_t TZelWave::GetFormatTag() const { return GetWaveFormat() ? GetWaveFormat()->wFormatTag : 0; }
int32_t TZelWave::GetSampleRate() const { return GetWaveFormat() ? int32_t(GetWaveFormat()->nSamplesPerSec) : 11025; }

TZelMode TZelWave::GetMode() const {
  const WAVEFORMATEX* f = GetWaveFormat();
  if (!f || f->nChannels < 2) return mMono;
  return f->nChannels == 2 ? mStereo : mMultiChannel;
}

std::string TZelWave::GetFormatString() const { return GetFormatTagName(GetWaveFormat()); }

// Adds up the play ranges, so the cuts do not count. The sum runs in 64 bits and is capped at
// INT32_MAX. With an empty list the span between start and end sample stands in.
int32_t TZelWave::GetTotalSamples() const {
  const TZelCutList& ranges = *FPlayRanges;
  if (ranges.GetCount() == 0) return ToLogicalSample(FEndSample - FStartSample);
  int64_t sum = 0;
  for (int32_t i = 0; i < ranges.GetCount(); ++i) sum += ranges.GetItem(i).Length;
  return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

int32_t TZelWave::GetTotalBytes() const { return SamplesToBytes(GetTotalSamples()); }

void TZelWave::SetTimeFormat(TZelTimeFormats Value) {
  if (Value == FTimeFormat) return;
  TLockGuard guard(FLock);
  FTimeFormat = Value;
  BuildPlayRanges();
}

// Values under 8192 are raised to 8192. An open file takes the new size at once; otherwise
// OpenFile applies it.
void TZelWave::SetIOBufferSize(int32_t Value) {
  if (Value == FIOBufferSize) return;
  TLockGuard guard(FLock);
  FIOBufferSize = std::max(Value, int32_t(8192));
  if (FWaveIO && FWaveIO->IsOpen()) SetWaveIOBuffer(FWaveIO, FIOBufferSize);
}

// Keeps the pointer without owning it, so the list must outlive its use here. The ranges are
// computed from it now, and a later edit of the list shows only after the next rebuild.
void TZelWave::SetSelectionList(TZelCutList* Value) {
  TLockGuard guard(FLock);
  FSelectionList = Value;
  BuildPlayRanges();
}

// Builds the complement of the cuts between start and end sample. With 0 to 1000 and cuts of 100
// at 200 and 50 at 500, the ranges are 0 to 200, 300 to 500 and 550 to 1000. The walk relies on
// the cuts standing in ascending order. Callers hold FLock.
void TZelWave::BuildPlayRanges() {
  TZelCutList& ranges = *FPlayRanges;
  ranges.Clear();
  if (!GetWaveFormat()) return;
  int32_t a = ToLogicalSample(FStartSample);
  const int32_t b = ToLogicalSample(FEndSample);
  auto add = [&](int32_t start, int32_t length) {
    ranges.AddRange({start, SamplesToBytes(start), length, SamplesToBytes(length), 0});
  };
  const TZelCutList* skip = FSelectionList;
  if (!skip || skip->GetCount() == 0) {
    add(a, b - a);
    return;
  }
  // Computed in 64 bits and capped, so that a cut reaching past the largest sample number does not
  // wrap to a negative end.
  auto endOf = [](const TZelCutRange& r) { return int32_t(std::min<int64_t>(int64_t(r.StartSample) + r.Length, INT32_MAX)); };
  const int32_t count = skip->GetCount();
  int32_t i = 0;
  while (i < count && endOf(skip->GetItem(i)) < a) ++i;
  // A start inside a cut moves to the end of that cut: with start 250 and a cut from 200 to 300,
  // playing begins at 300.
  if (i < count && a >= skip->GetItem(i).StartSample) a = std::max(a, endOf(skip->GetItem(i)));
  // Runs one step past the last cut, because the stretch behind it, up to the end sample, is a
  // range too. A cut that begins at or after the end closes the list in the same way.
  for (; i <= count; ++i) {
    const bool gap = i < count && skip->GetItem(i).StartSample < b;
    const int32_t c = gap ? skip->GetItem(i).StartSample - a : b - a;
    if (c > 0) add(a, c);
    if (!gap) break;
    a = endOf(skip->GetItem(i));
  }
  // When the cuts cover everything, one empty range remains. Without it GetTotalSamples would take
  // the empty list for an uncut file, and SeekTo would find no range to stand in.
  if (ranges.GetCount() == 0) add(a, 0);
}

// ---- Attaching ----------------------------------------------------------------------

void TZelWave::StopSound() { sndPlaySoundA(nullptr, 0); }

// Returns the wave to its empty state; the caller holds FLock. The file is closed before its block
// is freed, and the name goes too, so a caller that wants a name sets it afterwards. The selection
// list pointer stays.
void TZelWave::ReleaseAll() {
  StopSound();
  if (FWaveIO) CloseWaveFile(FWaveIO);
  FOpened = false;
  FFileName.clear();
  FreeWaveFileInfo(FWaveIO);
  FWaveIO = nullptr;
  FPlayRanges->Clear();
  FStartSample = FEndSample = FPosition = FBytesLeft = FTotalBytes = 0;
  FRangeIndex = FRangeBytesLeft = -1;
}

// Takes ownership of Block and overwrites FWaveIO without freeing it, so ReleaseAll must come
// first. The bounds are set before the ranges, which are built from them.
void TZelWave::TakeBlock(TZelWaveIOBlock* Block) {
  FWaveIO = Block;
  FStartSample = Block->FirstSample();
  FEndSample = Block->EndSample();
  FPosition = Block->Position;
  FBytesLeft = Block->BytesLeft;
  BuildPlayRanges();
}

// The wave owns Block from here on. Attaching the block it already holds does nothing, since
// ReleaseAll would free it just before it is taken again.
void TZelWave::AttachFileInfo(TZelWaveIOBlock* Block) {
  {
    TLockGuard guard(FLock);
    if (Block == FWaveIO) return;
    ReleaseAll();
    TakeBlock(Block);
  }
  // Called once the guard's scope has ended, so handlers do not run under a lock taken here and
  // cannot block a reading thread with it.
  Changed();
}

void TZelWave::AttachFormat(const WAVEFORMATEX* Format) {
  TZelWaveIOBlock* block = nullptr;
  if (CreateWaveFileInfo(block, Format) != wioOK) throw EOutOfMemory("Out of memory");
  TBlockPtr owned(block);
  AttachFileInfo(block);
  owned.release();
}

void TZelWave::Clear() {
  {
    TLockGuard guard(FLock);
    if (FFileName.empty() && !FWaveIO) return;
    ReleaseAll();
  }
  Changed();
}

void TZelWave::SetFileName(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  const std::string name = ExpandUNCFileName(Value);
  // The same name with an unchanged size counts as the same file and is not opened again.
  if (name == FFileName && FileSizeOf(name) == GetFileSize()) return;
  const bool exists = WaveFileExists(name);
  TZelWaveIOBlock* block = nullptr;
  // The new file is opened before the old one is released, so a failure here raises with the
  // previous wave still attached.
  if (exists && OpenWaveFileInfo(block, name.c_str(), WaveFormType, wioFile) == wioOK) {
    {
      TLockGuard guard(FLock);
      ReleaseAll();
      TakeBlock(block);
      FFileName = name;
    }
    Changed();
    return;
  }
  // A missing file, or one that begins as a RIFF WAVE but does not open, is reported as a read
  // error. Anything else that exists is reported as not being a wave.
  if (exists || FFileMustExist) WaveError(!exists || StartsAsRiffWave(name) ? txErrorReading : txInvalidWave);
  {
    // A name without a file is accepted when FileMustExist is off. The wave then holds the name
    // alone, which is what a sink needs to create the file later.
    TLockGuard guard(FLock);
    ReleaseAll();
    FFileName = name;
  }
  Changed();
}

void TZelWave::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  // Names a Data entry whose reader and writer both do nothing, so no sound data passes through
  // the stored form.
  Filer.DefineBinaryProperty("Data", [](TStream&) {}, [](TStream&) {}, false);
}

// ---- Reading and seeking ------------------------------------------------------------

void TZelWave::PrepareRead(bool) {}
// Does nothing in this class. The chain component calls it on a flush and after a loop has
// returned to the start.
void TZelWave::Rewound() {}

int32_t TZelWave::ReadData(void* Buffer, int32_t Count) { return ReadWaveFile(FWaveIO, Buffer, Count); }

// Reopens the attached block and continues at the stored position. Without a block it returns
// silently.
void TZelWave::OpenFile() {
  TLockGuard guard(FLock);
  if (!FWaveIO) return;
  if (ReopenWaveFile(FWaveIO) != wioOK) WaveError(txUnableToOpen);
  if (SetWaveIOBuffer(FWaveIO, FIOBufferSize) != wioOK) WaveError(txIOBuffer);
  BuildPlayRanges();
  PrepareRead(false);
  // Must be set before SeekTo, which on a closed wave only stores the position and leaves the byte
  // budgets unset.
  FOpened = true;
  SeekTo(FPosition);
}

// Closes the file but keeps the block, so OpenFile can open it again, then from the beginning.
// With no bytes left, ReadDataBytes answers -1 in between.
void TZelWave::CloseFile() {
  TLockGuard guard(FLock);
  if (FWaveIO) CloseWaveFile(FWaveIO);
  FOpened = false;
  FPosition = 0;
  FBytesLeft = 0;
}

void TZelWave::SetPosition(int32_t Value) {
  TLockGuard guard(FLock);
  if (!FWaveIO) return;
  SeekTo(TimeToSamples(Value));
}

// Finds the range that holds the sample and sets how much is left in it and in all. With ranges of
// 100 and 50 samples, sample 120 lies 20 into the second, with 30 left. Out-of-range values are
// clamped. Callers hold FLock.
void TZelWave::SeekTo(int32_t Samples) {
  const int32_t total = GetTotalSamples();
  const int32_t s = std::clamp(ToLogicalSample(Samples), int32_t(0), total);
  // Stored even while the file is closed, so that OpenFile can seek to it later.
  FPosition = ToFileSample(s);
  if (!FOpened) return;
  FTotalBytes = GetTotalBytes();
  FBytesLeft = FTotalBytes - SamplesToBytes(s);
  FRangeIndex = -1;
  FRangeBytesLeft = -1;
  PrepareRead(true);
  const TZelCutList& ranges = *FPlayRanges;
  int64_t sum = 0, before = 0;
  int32_t found = -1;
  for (int32_t i = 0; i < ranges.GetCount(); ++i) {
    before = sum;
    sum += ranges.GetItem(i).Length;
    // A sample on a boundary picks the earlier range with nothing left in it: 100 in ranges of 100
    // and 50 gives the first range and 0 bytes. The next read then steps on to the second.
    if (sum >= s) {
      found = i;
      break;
    }
  }
  if (found < 0) WaveError(txSeekError);
  const int32_t fileSample = ToFileSample(int32_t(ranges.GetItem(found).StartSample + (s - before)));
  // A failed seek is tried once more before it is raised as an error.
  if (!SeekFile(fileSample) && !SeekFile(fileSample)) WaveError(txSeekError);
  FRangeBytesLeft = SamplesToBytes(int32_t(sum - s));
  FRangeIndex = found;
}

bool TZelWave::SeekFile(int32_t Sample) {
  const int32_t length = FWaveIO->EndSample();
  // A file without frames has no last frame to step over, so it goes straight to the plain seek.
  if (Sample < length || length <= 0) return SeekWaveFile(FWaveIO, Sample) == wioOK;
  // The file routines stop at the last frame; a writer that goes on from the end must
  // not overwrite it, so the last frame is stepped over.
  if (SeekWaveFile(FWaveIO, length - 1) != wioOK) return false;
  const WAVEFORMATEX* f = GetWaveFormat();
  std::vector<char> frame(std::max<size_t>(f ? f->nBlockAlign : 1, 1));
  // Reading the last frame moves the file pointer behind it: with 1000 samples the seek goes to
  // 999 and the read ends at 1000. A partial frame counts as failure.
  return ReadWaveFile(FWaveIO, frame.data(), int32_t(frame.size())) == int32_t(frame.size());
}

// Reads across the gaps between ranges as if the data were continuous. With ranges of 400 and 200
// bytes, a request for 500 takes 400 from the first and 100 from the second. Returns the bytes
// delivered, 0 for a null buffer or a count below 1, and -1 when no wave is attached or the data
// is used up.
int32_t TZelWave::ReadDataBytes(void* Buffer, int32_t Count) {
  TLockGuard guard(FLock);
  if (!FWaveIO || FBytesLeft <= 0) return -1;
  if (!Buffer || Count <= 0) return 0;
  auto* out = static_cast<char*>(Buffer);
  const TZelCutList& ranges = *FPlayRanges;
  int32_t n = std::min(Count, FBytesLeft), sum = 0;
  while (n > 0) {
    // The current range is used up, or was left empty by a seek to its end. The next one brings
    // its own byte budget and a file seek over the cut.
    if (FRangeBytesLeft < 1) {
      if (FRangeIndex >= ranges.GetCount() - 1) {
        FBytesLeft = 0;
        break;
      }
      ++FRangeIndex;
      FRangeBytesLeft = ranges.GetItem(FRangeIndex).LengthBytes;
      SeekWaveFile(FWaveIO, ToFileSample(ranges.GetItem(FRangeIndex).StartSample));
      continue;
    }
    const int32_t got = ReadData(out + sum, std::min(n, FRangeBytesLeft));
    // A short or failed read ends the loop. What was gathered before it is still delivered, and
    // only an empty result goes on to the closing silence.
    if (got < 1) break;
    FRangeBytesLeft -= got;
    n -= got;
    sum += got;
  }
  if (sum < 1) {
    // A last block of silence ends the data, never more than the caller's buffer.
    const int32_t zeros = std::min(Count, int32_t(4));
    std::memset(Buffer, 0, size_t(zeros));
    FBytesLeft = 0;
    FRangeBytesLeft = 0;
    FPosition = GetTotalSamples();
    return zeros;
  }
  FBytesLeft -= sum;
  // Derived from the bytes used up rather than from the file pointer, so the skipped cuts do not
  // count in the position.
  FPosition = ToFileSample(BytesToSamples(FTotalBytes - FBytesLeft));
  return sum;
}

// Writes at the file's current place. The end sample may have moved, so the ranges are built
// again, which lets the sizes include the new data. Returns -1 without a wave, otherwise the
// writer's result.
int32_t TZelWave::WriteDataBytes(const void* Buffer, int32_t Count) {
  TLockGuard guard(FLock);
  if (!FWaveIO) return -1;
  const int32_t written = WriteWaveFile(FWaveIO, Buffer, Count);
  FEndSample = FWaveIO->EndSample();
  BuildPlayRanges();
  return written;
}

// ---- Creating and converting --------------------------------------------------------

void TZelWave::CreateFile(const std::string& FileName, const WAVEFORMATEX* Format) {
  if (FileName.empty() || !Format) return;
  std::string name = ExpandFileName(FileName);
  if (name.size() > kMaxNameLength || !QualifyFileName(name)) WaveError(txUnableToCreate);
  if (WaveFileExists(name)) DeleteWaveFile(name);
  TZelWaveIOBlock* block = nullptr;
  if (CreateWaveFileInfo(block, Format) != wioOK) WaveError(txUnableToCreate);
  // Frees the block if the file cannot be created; after that, release hands it to the wave.
  TBlockPtr owned(block);
  if (CreateWaveFile(block, name) != wioOK) WaveError(txUnableToCreate);
  AttachFileInfo(owned.release());
  TLockGuard guard(FLock);
  // Set after attaching, because attaching releases the old state and clears FFileName with it.
  FFileName = name;
  if (SetWaveIOBuffer(FWaveIO, FIOBufferSize) != wioOK) WaveError(txIOBuffer);
}

// Converts the played part of this wave, without the cuts, into a new PCM file. The data goes to a
// temporary file first. Failure and cancellation both raise, with different texts.
void TZelWave::ConvertFile(const std::string& FileName, const WAVEFORMATEX* Format) {
  if (!FWaveIO || !Format || FileName.empty()) WaveError(txInvalidParam);
  const WAVEFORMATEX* source = GetWaveFormat();
  if (!IsValidPCMFormat(source) || !IsValidPCMFormat(Format)) WaveError(txNotConvertible);

  std::string target = ExpandFileName(FileName);
  // Starts out as the target's own path, which CreateTempWaveName takes and replaces. Until that
  // has succeeded, made stays false, since cleaning up would otherwise delete the target itself.
  std::string temporary = target;
  TZelWaveIOBlock* block = nullptr;
  TBlockPtr output;
  bool cancel = false, done = false;
  // Whatever happens, the source is closed, and a temporary file that did not become
  // the target goes; the old target stays until a finished conversion replaces it.
  struct TCleanup {
    TZelWave* Wave;
    TBlockPtr& Output;
    std::string& Temporary;
    bool& Made;
    ~TCleanup() {
      Wave->CloseFile();
      if (Output) CloseWaveFile(Output.get());
      Output.reset();
      if (Made && WaveFileExists(Temporary)) DeleteWaveFile(Temporary);
    }
  };
  bool made = false;
  // Declared after output, so it is destroyed first and can close the file before the block is
  // freed.
  TCleanup cleanup{this, output, temporary, made};

  SetPosition(0);
  OpenFile();
  // OpenFile has just sought to the start, so this is the byte count of all play ranges and serves
  // as the end of the progress scale.
  const int32_t total = FBytesLeft;
  if (CreateWaveFileInfo(block, Format) != wioOK) WaveError(txUnableToConvert);
  output.reset(block);
  CopyWaveInfoLists(block, FWaveIO);
  if (target.size() > kMaxNameLength || !CreateTempWaveName(temporary)) WaveError(txUnableToConvert);
  made = true;
  if (CreateWaveFile(block, temporary) != wioOK) WaveError(txUnableToConvert);

  // About one second of sound, rounded down to whole frames so that no frame is split between two
  // conversions. A rate of 100000 bytes with 6-byte frames would give 99996. The lower bound of 1
  // avoids a division by zero.
  const int32_t chunk = int32_t(source->nAvgBytesPerSec - source->nAvgBytesPerSec % std::max<WORD>(source->nBlockAlign, 1));
  const int32_t outSize = PCMConvertSize(chunk, source, Format);
  if (chunk <= 0 || outSize <= 0) WaveError(txUnableToConvert);
  TGlobalBlock in{SIZE_T(chunk)}, out{SIZE_T(outSize)};
  int32_t progress = 0;
  bool failed = false;
  while (progress < total) {
    const int32_t r = ReadDataBytes(in.Data, std::min(chunk, total - progress));
    if (r <= 0) break;
    progress += r;
    const int32_t w = PCMConvertFormat(r, in.Data, source, out.Data, Format);
    if (w <= 0) break;
    // The free space asked for covers the converted chunk, the write buffer and 10240 bytes to
    // spare.
    if (!EnoughDiskSpace(temporary, w + FIOBufferSize + 10240) || WriteWaveFile(block, out.Data, w) != w) {
      failed = true;
      break;
    }
    // Handles waiting window messages between chunks, so a button that sets the cancel flag can
    // respond. Other handlers may run in the middle of the conversion for the same reason.
    Application->ProcessMessages();
    Progress(progress, total, cancel);
    if (cancel) {
      failed = true;
      break;
    }
  }
  if (!failed) {
    // The source is closed before the move, so that the target may be the very file that was read.
    CloseFile();
    // The finished file takes the target's name in one step: the old target is there
    // until then, and stays when the move fails.
    done = CloseWaveFile(block) == wioOK &&
           MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }
  if (!done) WaveError(cancel ? txConversionAborted : txUnableToConvert);
}

void TZelWave::Progress(int32_t CurByte, int32_t NumBytes, bool& Cancel) {
  if (OnProgress) OnProgress(this, CurByte, NumBytes, Cancel);
}

// ---- Copying and notifying ----------------------------------------------------------

void TZelWave::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    SetSelectionList(nullptr);
    return;
  }
  auto* wave = dynamic_cast<TZelWave*>(Source);
  if (!wave) {
    inherited::Assign(Source);
    return;
  }
  {
    TLockGuard guard(FLock);
    // Clears the name as well, so SetFileName cannot take the file for the one already attached
    // and skip opening it.
    ReleaseAll();
  }
  FFileMustExist = wave->FFileMustExist;
  // Holds back the notices of the steps below; observers get a single one at the end, when the
  // copy is complete.
  FUpdateLock = true;
  try {
    if (!wave->FFileName.empty()) SetFileName(wave->FFileName);
    else if (wave->GetWaveFormat()) AttachFormat(wave->GetWaveFormat());
    else Changed();
    {
      TLockGuard guard(FLock);
      FTimeFormat = wave->FTimeFormat;
      // Opening the file has set these to the file's own bounds, so the copied values must come
      // afterwards. SetSelectionList runs last and builds the ranges from them.
      FStartSample = wave->FStartSample;
      FEndSample = wave->FEndSample;
      FPosition = wave->FPosition;
    }
    SetIOBufferSize(wave->FIOBufferSize);
    SetSelectionList(wave->FSelectionList);
  } catch (...) {
    // Even after a failure the wave has changed, so a held notice is delivered before the
    // exception goes on.
    FUpdateLock = false;
    if (FChangePending) Changed();
    throw;
  }
  FUpdateLock = false;
  if (FChangePending) Changed();
}

// Tells OnChange listeners and observers, or only notes that a notice is due while FUpdateLock is
// set. The note is cleared first, before handlers run.
void TZelWave::Changed() {
  if (FUpdateLock) {
    FChangePending = true;
    return;
  }
  FChangePending = false;
  inherited::Changed();
  FObservers->Notify(this);
}

// ---- The wave file component --------------------------------------------------------

IMPLEMENT_CLASS_PROPS(TZelCustomWaveFile, TZelCustomFile)
IMPLEMENT_CLASS_PROPS(TZelWaveFile, TZelCustomWaveFile)

std::vector<TPropInfo> TZelCustomWaveFile::PublishedProps() {
  return {published::Object<TZelCustomWaveFile>("Wave", &TZelCustomWaveFile::GetWave, &TZelCustomWaveFile::SetWave)};
}

std::vector<TPropInfo> TZelWaveFile::PublishedProps() {
  using W = TZelWaveFile;
  using F = TZelCustomFile;
  using C = TZelCustomWaveFile;
  return {published::Event<F>("OnChange", &F::OnChange),
          published::Event<F>("OnChanged", &F::OnChanged),
          published::Event<C>("OnOpen", &C::OnOpen),
          published::Event<C>("OnClose", &C::OnClose),
          published::Event<C>("OnLooping", &C::OnLooping),
          PublishInput<W>(),
          PublishOutput<W>(),
          published::Bool<W>("Enabled", &W::GetEnabled, &W::SetEnabled),
          published::Bool<W>("OverwriteExisting", &W::GetOverwriteExisting, &W::SetOverwriteExisting)};
}

TZelCustomWaveFile::TZelCustomWaveFile(TComponent* AOwner)
    : TZelCustomFile(AOwner), FWave(NewObject<TZelWave>()), FObserver(std::make_unique<TZelObserver>()) {
  FObserver->OnUpdate = [this](TObject*, TObject*) { WaveChanged(); };
  DiskSpaceCheck = [this](const std::string& FileName, int32_t Bytes) { return EnoughFreeSpace(FileName, Bytes); };
  FWave->AddObserver(FObserver.get());
}

void TZelCustomWaveFile::BeforeDestruction() {
  // Closes the file while the object is still whole: closing may write to the file, calls virtual
  // methods and fires OnClose.
  Closed();
  inherited::BeforeDestruction();
}

TZelCustomWaveFile::~TZelCustomWaveFile() {
  // Cuts the ties before the wave goes, and the observer is freed only after it has been removed.
  FWave->OnChange = nullptr;
  FWave->RemoveObserver(FObserver.get());
  FWave.reset();
  FObserver.reset();
}

void TZelCustomWaveFile::SetWave(TZelWave* Value) {
  // Assign empties its destination first, so assigning the wave to itself would lose the file.
  if (Value != FWave.get()) FWave->Assign(Value);
}

// Takes ownership of Value and frees the previous wave. The observer moves over with it, or later
// changes would go unnoticed. Null and the current wave are ignored.
void TZelCustomWaveFile::SetWaveObject(TZelWave* Value) {
  if (!Value || Value == FWave.get()) return;
  FWave->RemoveObserver(FObserver.get());
  FWave.reset(Value);
  FWave->AddObserver(FObserver.get());
}

void TZelCustomWaveFile::WaveChanged() { Change(); }

// Brackets the format update with OnChange before and OnChanged after, and OnChanged fires even
// when the update raises.
void TZelCustomWaveFile::Change() {
  if (OnChange) OnChange(this);
  try {
    // A wave that has only a name carries no format. The component then keeps the format it has,
    // unless FileMustExist is on, in which case it is cleared.
    if (FWave->GetWaveFormat() || FWave->GetFileMustExist()) SetWaveFormat(FWave->GetWaveFormat());
  } catch (...) {
    if (OnChanged) OnChanged(this);
    throw;
  }
  if (OnChanged) OnChanged(this);
}

void TZelCustomWaveFile::DoOpen() {
  if (OnOpen) OnOpen(this);
}

void TZelCustomWaveFile::DoClose() {
  if (OnClose) OnClose(this);
}

void TZelCustomWaveFile::SetWaveFormat(const WAVEFORMATEX* Format) {
  inherited::SetWaveFormat(Format);
  const WAVEFORMATEX* f = GetWaveFormat();
  // Eight-bit PCM is unsigned and rests at 128, while wider PCM is signed and rests at 0.
  // SourceLoad fills silent buffers with this byte.
  FSilence = f && f->wFormatTag == WAVE_FORMAT_PCM && f->wBitsPerSample == 8 ? 128 : 0;
}

// ---- Chain notifications ------------------------------------------------------------

void TZelCustomWaveFile::Opened() {
  inherited::Opened();
  if (FFileOpened) return;
  // The role is settled here for the whole time the file is open: with an input it is a sink,
  // without one a source.
  FSink = GetInput() != nullptr;
  FFreeKnown = false;
  if (FSink) {
    OpenSink();
  } else if (!FWave->IsEmpty()) {
    FWave->OpenFile();
    // Remembered in TimeFormat units, so that each start of a source returns to this place.
    FStartPosition = FWave->GetPosition();
    FFileOpened = true;
  }
  if (FFileOpened && OnOpen) SynchronizeIfDSPThread([this] { DoOpen(); });
}

// Gets the file ready for writing in the input's format. Without a format or a file name nothing
// is opened, and the chain runs on without a file.
void TZelCustomWaveFile::OpenSink() {
  TZelDSPComponent* input = GetInput();
  SetWaveFormat(input ? input->GetWaveFormat() : nullptr);
  const WAVEFORMATEX* format = GetWaveFormat();
  if (!format || FWave->GetFileName().empty()) return;
  // An empty wave is created even when overwriting is off, as there is no data to protect.
  if (FOverwriteExisting || FWave->IsEmpty()) {
    FWave->CreateFile(FWave->GetFileName(), format);
  } else {
    // Data of another format would be taken for the file's own.
    const WAVEFORMATEX* file = FWave->GetWaveFormat();
    // Sizes are compared first, so that the comparison does not read past the shorter of the two
    // formats.
    const int size = WaveFormatSize(format);
    if (!file || WaveFormatSize(file) != size || std::memcmp(file, format, size_t(size)) != 0)
      WaveError(txUnableToOpen);
    FWave->OpenFile();
  }
  FFileOpened = true;
}

// Also reached from SinkWrite when writing fails. FFileOpened makes the file part run once, so the
// regular close that follows only passes through to the base.
void TZelCustomWaveFile::Closed() {
  if (FFileOpened) {
    Stopped();
    if (FSink && GetWaveFormat() && !FWave->GetFileName().empty() && FWave->TimeToSamples(FWave->GetDataSize()) == 0) {
      // A data chunk is never left empty.
      const char zeros[4] = {};
      FWave->WriteDataBytes(zeros, sizeof zeros);
    }
    FWave->CloseFile();
    FFileOpened = false;
    if (OnClose) SynchronizeIfDSPThread([this] { DoClose(); });
  }
  inherited::Closed();
}

// Only a source goes back to its start position; a sink continues where its file stands, so a stop
// and restart does not overwrite what was written.
void TZelCustomWaveFile::Started() {
  inherited::Started();
  if (FFileStarted || !FFileOpened) return;
  FFileStarted = true;
  if (!FSink) FWave->SetPosition(FStartPosition);
  FWave->PrepareRead(false);
}

void TZelCustomWaveFile::Stopped() {
  if (FFileOpened && FFileStarted) FFileStarted = false;
  inherited::Stopped();
}

void TZelCustomWaveFile::Flushed() {
  inherited::Flushed();
  if (FFileStarted && FFileOpened) FWave->Rewound();
}

// ---- Buffers ------------------------------------------------------------------------

void TZelCustomWaveFile::BufferReady(PWaveHdr lpWaveHdr) {
  if (FFileStarted && FEnabled && GetInput()) SinkWrite(lpWaveHdr);
  inherited::BufferReady(lpWaveHdr);
}

// Handles data that is pulled. With an input the buffer is filled upstream first and then written;
// without one the file itself is the source.
void TZelCustomWaveFile::BufferLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) {
  if (!GetInput()) {
    SourceLoad(lpWaveHdr, MoreBuffers);
    return;
  }
  inherited::BufferLoad(lpWaveHdr, MoreBuffers);
  if (FFileStarted && FEnabled) SinkWrite(lpWaveHdr);
}

void TZelCustomWaveFile::SinkWrite(PWaveHdr lpWaveHdr) {
  const std::string& name = FWave->GetFileName();
  const int32_t bytes = int32_t(lpWaveHdr->dwBytesRecorded);
  if (name.empty() || bytes <= 0) return;
  if (!DiskSpaceCheck(name, FWave->GetIOBufferSize() + bytes + 10240) ||
      FWave->WriteDataBytes(lpWaveHdr->lpData, bytes) <= 0)
    Closed();  // the file is finished as it stands; the chain goes on
}

// Asking the system for every buffer costs more than writing it; the answer is kept for
// a second, and sooner asked again when what was asked for since could use it up. A
// disk that fills meanwhile fails the write, which closes the sink just the same.
bool TZelCustomWaveFile::EnoughFreeSpace(const std::string& FileName, int32_t Bytes) {
  const DWORD now = GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps: asked at 4294967000 and now at
  // 500, it gives 796, so the answer is kept.
  if (!FFreeKnown || now - FFreeAskedAt >= 1000 || FFreeBytes < Bytes) {
    int64_t total;
    FFreeKnown = GetDiskFree(FileName, FFreeBytes, total);
    FFreeAskedAt = now;
    if (!FFreeKnown) return false;
  }
  if (FFreeBytes < Bytes) return false;
  // Takes off the full request, spare room included. For 4000 bytes with an 8192-byte write buffer
  // that is 22432, so the estimate falls faster than the disk fills and the system is asked again
  // early.
  FFreeBytes -= Bytes;
  return true;
}

void TZelCustomWaveFile::SourceLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) {
  if (FWave->IsEmpty()) {
    lpWaveHdr->dwBytesRecorded = 0;
    return;
  }
  const int32_t capacity = int32_t(lpWaveHdr->dwBufferLength);
  // A source that is stopped or disabled delivers full buffers of silence, which keeps the chain
  // supplied without moving the file position.
  if (!FFileStarted || !FEnabled) {
    std::memset(lpWaveHdr->lpData, FSilence, size_t(std::max(capacity, int32_t(0))));
    lpWaveHdr->dwBytesRecorded = DWORD(std::max(capacity, int32_t(0)));
    MoreBuffers = true;
    return;
  }
  // The -1 for used-up data becomes an empty buffer, and MoreBuffers is left as the caller set it.
  const int32_t n = std::max(FWave->ReadDataBytes(lpWaveHdr->lpData, capacity), int32_t(0));
  lpWaveHdr->dwBytesRecorded = DWORD(n);
  if (n == 0) return;
  if (FWave->GetBytesLeft() > 0) {
    MoreBuffers = true;
    return;
  }
  if (!lpWaveHdr->LoopEnabled) return;
  // A LoopCount of 0 loops without end. Otherwise LoopsLeft counts down and the data ends once it
  // falls below 0: starting from 2, it goes to 1, 0 and -1, which makes three passes in all.
  if (lpWaveHdr->LoopCount > 0) --lpWaveHdr->LoopsLeft;
  if (lpWaveHdr->LoopCount != 0 && lpWaveHdr->LoopsLeft < 0) return;
  // This buffer holds the end of the pass, and the next load starts again at the first play range.
  FWave->SetPosition(0);
  FWave->Rewound();
  if (OnLooping) OnLooping(this);
  MoreBuffers = true;
  lpWaveHdr->LoopedMark = -1;
}

// ---- File operations ----------------------------------------------------------------

bool TZelCustomWaveFile::IsValidFile(const std::string& FileName) {
  const std::string ext = ExtractFileExt(FileName);
  // Looks for the extension inside the list as text, regardless of case. A name without one
  // passes, and the look into the file decides.
  if (!ext.empty() && UpperCase(GetExtensions()).find(UpperCase(ext)) == std::string::npos) return false;
  return IsWaveFile(FileName.c_str(), wioFile);
}

// Opens the file in a block of its own, so the attached wave is not disturbed. Returns false, with
// Info untouched, when it cannot be opened.
bool TZelCustomWaveFile::GetFileInfo(const std::string& FileName, TZelAudioFileInfo& Info) {
  TZelWaveIOBlock* block = nullptr;
  if (OpenWaveFileInfo(block, FileName.c_str(), WaveFormType, wioFile) != wioOK) return false;
  TBlockPtr owned(block);
  Info = TZelAudioFileInfo{};
  Info.FileType = ftWave;
  Info.Length = WaveSamplesToMs(block->Format, block->EndSample() - block->FirstSample());
  Info.Tag.Title = ExtractFileName(FileName);
  return true;
}

std::string TZelCustomWaveFile::GetFilter() { return LoadResStr(4); }

int32_t TZelCustomWaveFile::GetBlockSize() {
  const WAVEFORMATEX* f = GetWaveFormat();
  return f ? f->nBlockAlign : 0;
}

int32_t TZelCustomWaveFile::GetTime() {
  const WAVEFORMATEX* f = GetWaveFormat();
  // Goes through samples, so the result is in milliseconds whatever TimeFormat says. With bytes,
  // 16-bit stereo and 44100 Hz, 176400 becomes 44100 samples and then 1000 ms.
  return f ? WaveSamplesToMs(f, FWave->TimeToSamples(FWave->GetDataSize())) : 0;
}

int32_t TZelCustomWaveFile::GetTimePosition() {
  return WaveSamplesToMs(FWave->GetWaveFormat(), FWave->TimeToSamples(FWave->GetPosition()));
}

void TZelCustomWaveFile::SetTimePosition(int32_t Value) {
  // SetPosition expects TimeFormat units, so the milliseconds are turned into samples and then
  // into that unit.
  FWave->SetPosition(FWave->SamplesToTime(WaveMsToSamples(FWave->GetWaveFormat(), Value)));
}

void RegisterZelWave() { RegisterClass<TZelWaveFile>(); }
