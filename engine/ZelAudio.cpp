/*
 * Opens an audio file by asking the registered file classes in priority order, then serves its
 * sound as PCM. Data is pulled from the inner file through the ADPCM converter and the PCM
 * converter into the caller's buffer; BufferLoad takes the lock and Load applies the fades, counts
 * the bytes and decides between going on, looping and ending. Data flows once Opened and Started
 * have both run, and Stopped and Closed undo them. Times are kept in milliseconds and deliveries
 * in bytes, and FLock keeps seeks and fade changes apart from the pulling thread.
 */
#include "ZelAudio.h"

#include <algorithm>
#include <cstring>

#include "classlib/Exceptions.h"
#include "classlib/Properties.h"
#include "classlib/SysUtils.h"
#include "engine/ZelACMCvt.h"
#include "engine/ZelADCvt.h"
#include "engine/ZelFade.h"
#include "engine/ZelMPEG.h"

const TEnumType ZelAudioFileTypeType{"TZelAudioFileType", {"ftNone", "ftWave", "ftMpeg", "ftWMA", "ftVorbis", "ftCDA"}};

namespace {
// Being noreturn, it lets the value-returning methods below consist of this call alone.
[[noreturn]] void Abstract() { throw EAbstractError("Abstract Error"); }
}  // namespace

IMPLEMENT_CLASS(TZelCustomFile, TZelDSPComponent)

TZelCustomFile::TZelCustomFile(TComponent* AOwner) : TZelDSPComponent(AOwner) {}

int32_t TZelCustomFile::GetBlockSize() { Abstract(); }
void TZelCustomFile::SetTrailingHeader(int32_t) { Abstract(); }
int32_t TZelCustomFile::GetTrailingHeader() { Abstract(); }
bool TZelCustomFile::GetEmpty() { Abstract(); }
int32_t TZelCustomFile::GetTime() { Abstract(); }
std::string TZelCustomFile::GetFileName() { Abstract(); }
void TZelCustomFile::SetFileName(const std::string&) { Abstract(); }
int32_t TZelCustomFile::GetPosition() { Abstract(); }
void TZelCustomFile::SetPosition(int32_t) { Abstract(); }
int32_t TZelCustomFile::GetTimePosition() { Abstract(); }
void TZelCustomFile::SetTimePosition(int32_t) { Abstract(); }
void TZelCustomFile::ScanFile(int32_t, int32_t, int32_t) { Abstract(); }
void TZelCustomFile::ScanFileEx(int32_t, int32_t) { Abstract(); }
bool TZelCustomFile::ReadTag(TZelAudioTag&) { Abstract(); }

int32_t TZelCustomFile::GetSampleRate() {
  const WAVEFORMATEX* f = GetWaveFormat();
  return f ? int32_t(f->nSamplesPerSec) : 0;
}

int32_t TZelCustomFile::GetChannels() {
  const WAVEFORMATEX* f = GetWaveFormat();
  return f ? f->nChannels : 0;
}

// OnChanged is the handler an owning audio file takes in AttachFileClass, which leaves OnChange
// free for others.
void TZelCustomFile::Change() {
  if (OnChange) OnChange(this);
  if (OnChanged) OnChanged(this);
}

// ---- The registry -------------------------------------------------------------------

void TZelFileClassList::Register(const TZelFileClass& Class, int32_t Priority) {
  // Classes are compared by name: a repeated registration is ignored and the first priority stays.
  // The entry keeps a pointer, so Class must outlive the list.
  for (const TEntry& e : FEntries)
    if (std::strcmp(e.Class->Name(), Class.Name()) == 0) return;
  // Inserts before the first entry of a higher priority number, so equal numbers keep their order
  // of registration. Registering 5, 1 and 4 gives 1, 4, 5. Entries with a negative number are
  // never chosen as the insertion point.
  auto at = std::find_if(FEntries.begin(), FEntries.end(),
                         [Priority](const TEntry& e) { return e.Priority >= 0 && e.Priority > Priority; });
  FEntries.insert(at, TEntry{&Class, Priority});
}

const TZelFileClass* TZelFileClassList::Find(TZelAudioFileType Type) const {
  for (const TEntry& e : FEntries)
    if (e.Class->GetFileType() == Type) return e.Class;
  return nullptr;
}

std::string TZelFileClassList::Filter(bool WithAll) const {
  std::string joined;
  for (const TEntry& e : FEntries) {
    if (!joined.empty()) joined += '|';
    joined += e.Class->GetFilter();
  }
  if (!WithAll || FEntries.size() < 2) return joined;
  const std::string masks = JoinFilterMasks(joined);
  return "All Audio Files (" + masks + ")|" + masks + "|" + joined;
}

// A filter alternates names and masks between bars, so the fields with odd numbers, counted from
// 0, are masks: "A|*.a|B|*.b" gives "*.a;*.b".
std::string JoinFilterMasks(const std::string& Filter) {
  std::string masks;
  size_t field = 0, start = 0;
  while (start <= Filter.size()) {
    size_t end = Filter.find('|', start);
    if (end == std::string::npos) end = Filter.size();
    const std::string text = Filter.substr(start, end - start);
    // A mask whose text already occurs in the result is left out.
    if (field % 2 == 1 && !text.empty() && masks.find(text) == std::string::npos) {
      if (!masks.empty()) masks += ';';
      masks += text;
    }
    ++field;
    // After the last field start is one past the size, which ends the loop; an empty filter gives
    // one empty field and no mask.
    start = end + 1;
  }
  return masks;
}

// Created on the first call, so registration during start-up does not depend on the order in which
// globals are built.
TZelFileClassList& FileClasses() {
  // Registered at start-up and read until the end: it never goes.
  static auto* list = new TZelFileClassList;
  return *list;
}

void RegisterFileClass(const TZelFileClass& Class, int32_t Priority) { FileClasses().Register(Class, Priority); }
const TZelFileClass* FindFileClass(TZelAudioFileType Type) { return FileClasses().Find(Type); }
void GetAudioFileFilter(bool WithAll, std::string& Filter) { Filter = FileClasses().Filter(WithAll); }

// ---- The audio file -----------------------------------------------------------------

IMPLEMENT_CLASS_PROPS(TZelBaseAudioFile, TZelDSPComponent)

std::vector<TPropInfo> TZelBaseAudioFile::PublishedProps() {
  using B = TZelBaseAudioFile;
  return {published::Str<B>("FileName", &B::GetFileName, &B::SetFileName)};
}

void TZelBaseAudioFile::SetFileName(const std::string&) { Abstract(); }
std::string TZelBaseAudioFile::GetFileName() { Abstract(); }
std::string TZelBaseAudioFile::GetFilter() { Abstract(); }

IMPLEMENT_CLASS(TZelCustomAudioFile, TZelBaseAudioFile)

namespace {
const char* const NotAnAudioFile = "This is not a valid Audiofile";

// Holds a critical section for a scope.
class TLockScope {
 public:
  explicit TLockScope(TCriticalSection& Lock) : FLock(Lock) { FLock.Enter(); }
  ~TLockScope() { FLock.Leave(); }
  TLockScope(const TLockScope&) = delete;
  TLockScope& operator=(const TLockScope&) = delete;

 private:
  TCriticalSection& FLock;
};

// Limits a 64-bit result to the 32-bit range instead of letting it wrap.
int32_t Clamp32(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }
}  // namespace

// Lowers the side away from the panning and leaves the other at Volume. Volume 32768 with Panning
// 16384 gives Left 16384 and Right 32768; Panning 32768 silences the left side.
void PanGains(int32_t Volume, int32_t Panning, int32_t& Left, int32_t& Right) {
  Left = Right = Volume;
  if (Panning > 0) Left = int32_t(int64_t(Left) * (32768 - Panning) / 32768);
  if (Panning < 0) Right = int32_t(int64_t(Right) * (32768 + Panning) / 32768);
}

TZelCustomAudioFile::TZelCustomAudioFile(TComponent* AOwner) : TZelBaseAudioFile(AOwner) {
  FFades = NewObject<TZelFadeList>();
  FPCMConverter = NewObject<TZelPCMConverter>(this);
  // The inner converter passes on to the audio file, which publishes no Input.
  HiddenInputAllowed = true;
  FPCMConverter->SetOutput(this);
  FADPCMConverter = NewObject<TZelADPCMConverter>(this);
  // AttachFileClass later hooks the file to the ADPCM converter's input, which completes the path
  // from file to this object.
  FADPCMConverter->SetOutput(FPCMConverter);
}

void TZelCustomAudioFile::BeforeDestruction() {
  try {
    Closed();
  } catch (...) {
    // A failing member at the end leaves nothing to do.
  }
  // The handler captures this object, so it is cleared before the file goes; a late notification
  // would otherwise reach an object under destruction.
  if (FInnerFile) FInnerFile->OnChanged = nullptr;
  FreeAndNil(FInnerFile);
  FreeAndNil(FADPCMConverter);
  FreeAndNil(FPCMConverter);
  inherited::BeforeDestruction();
}

TZelCustomAudioFile::~TZelCustomAudioFile() { FreeAndNil(FFades); }

std::string TZelCustomAudioFile::GetFileName() { return FInnerFile ? FInnerFile->GetFileName() : std::string(); }

std::string TZelCustomAudioFile::GetFilter() {
  std::string filter;
  GetAudioFileFilter(true, filter);
  return filter;
}

TZelAudioFileType TZelCustomAudioFile::GetFileType() {
  return FInnerFile ? FInnerFile->FileClass().GetFileType() : ftNone;
}

bool TZelCustomAudioFile::GetEmpty() { return !FInnerFile || FInnerFile->GetEmpty(); }

int32_t TZelCustomAudioFile::GetBlockSize() { return GetEmpty() ? 0 : FInnerFile->GetBlockSize(); }

// The length is taken from FFadeOutStart, which AttachFileClass has just set to the file's time;
// call this before that field gets a real fade start.
void TZelCustomAudioFile::ResetPlayRange() {
  FStartPos = 0;
  FPlayEnd = FLength = FFadeOutStart;
}

void TZelCustomAudioFile::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (FInnerFile) FInnerFile->SetEnabled(Value);
}

// Rounds down to whole sample blocks, so that positions never split a frame. At 176400 bytes per
// second and a block of 4, 5 ms is 882 bytes and becomes 880. Without a format the result is 0.
int32_t TZelCustomAudioFile::MsToBytes(int32_t Ms) const {
  const WAVEFORMATEX* f = GetWaveFormat();
  if (!f || f->nAvgBytesPerSec == 0) return 0;
  const int64_t align = f->nBlockAlign ? f->nBlockAlign : 1;
  const int64_t bytes = int64_t(Ms) * f->nAvgBytesPerSec / 1000;
  return Clamp32(bytes - bytes % align);
}

// Not an exact inverse of MsToBytes: the 880 bytes from 5 ms come back as 4 ms, since both
// divisions round down.
int32_t TZelCustomAudioFile::BytesToMs(int32_t Bytes) const {
  const WAVEFORMATEX* f = GetWaveFormat();
  if (!f || f->nAvgBytesPerSec == 0) return 0;
  return Clamp32(int64_t(Bytes) * 1000 / f->nAvgBytesPerSec);
}

void TZelCustomAudioFile::FlushConverters() {
  FADPCMConverter->Flushed();
  FPCMConverter->Flushed();
}

void TZelCustomAudioFile::SetPosition(int32_t Ms) {
  // The pulling thread works under the lock: a seek must not flush beneath it.
  TLockScope lock(FLock);
  Ms = std::min(Ms, FLength);
  if (!GetEmpty()) FInnerFile->SetTimePosition(Ms);
  // Before the start, moving the inner file is enough: Started takes its start position from
  // there.
  if (!FAudioStarted) return;
  FFinished = FEndBlockSent = false;
  // GetPosition adds FDelivered to FStartPos, so both change together, and before UpdateFades,
  // which reads the position.
  FDelivered = 0;
  FStartPos = Ms;
  FBytesToEnd = MsToBytes(FLength - Ms);
  FlushConverters();
  UpdateFades();
}

int32_t TZelCustomAudioFile::GetPosition() {
  // While started, the position follows what was handed out, not how far the inner file has read.
  // A start at 2000 ms plus 176400 bytes at 176400 bytes per second gives 3000 ms.
  if (FAudioStarted && GetWaveFormat()) return Clamp32(int64_t(FStartPos) + BytesToMs(FDelivered));
  return GetEmpty() ? 0 : FInnerFile->GetTimePosition();
}

void TZelCustomAudioFile::SetFades(int32_t FadeIn, int32_t FadeOut) {
  FFadeIn = FadeIn;
  FFadeOut = FadeOut;
  // The fade out may not begin before the fade in has ended: with length 10000, FadeIn 8000 and
  // FadeOut 3000 it starts at 8000, not 7000.
  FFadeOutStart = std::max(Clamp32(int64_t(FLength) - FadeOut), FadeIn);
  UpdateFades();
}

// Builds the volume curve as points in bytes. With length 10000, a fade in of 1000, a fade out of
// 2000 and start 0, the points are silence at 0, full volume at 1001 and 8000, silence at 10000
// and at 20000.
void TZelCustomAudioFile::UpdateFades() {
  if (GetEmpty() || !GetWaveFormat()) return;
  // Callers such as SetPosition and Started already hold FLock, so the lock must let its own
  // thread enter again.
  TLockScope lock(FLock);
  FFades->Clear();
  // Keeps the fade-out start within the file and at 1 or more; the next line then keeps the fade
  // in below it, even for very short files.
  const int32_t a = std::max(std::min(FFadeOutStart, FLength - 1), 1);
  const int32_t b = std::max(std::min(FFadeIn, a - 1), 0);
  // A fade start at the file's last millisecond or later counts as no fade out, so Load does not
  // end the stream on its account.
  FFadeOutEnds = a < FLength - 1;
  int32_t left, right;
  PanGains(FVolume, FPanning, left, right);
  auto add = [this](int64_t Ms, int32_t Volume, int32_t Left, int32_t Right) {
    FFades->Add(TZelFadePoint{MsToBytes(Clamp32(Ms)), Volume, Left, Right, 0});
  };
  add(0, 0, 0, 0);
  // After a start or seek into the file, the fade in begins at that position instead of at 0.
  if (FStartPos > 0) add(FStartPos, 0, 0, 0);
  // The extra millisecond keeps this point behind the silent one even when there is no fade in.
  add(int64_t(b) + FStartPos + 1, FVolume, left, right);
  add(a, FVolume, left, right);
  add(int64_t(a) + FFadeOut, 0, 0, 0);
  add(int64_t(FPlayEnd) + 10000, 0, 0, 0);
  FFades->Sort();
  FFades->SetReadIndex(1);
  const int32_t position = MsToBytes(GetPosition());
  FFades->SetPosition(position);
  // The list is also rebuilt in the middle of playing, for example on a volume change, so the
  // gains are set to the curve's value at the present position.
  PanGains(FFades->InterpolateAt(position), FPanning, left, right);
  FFades->SetLeftGain(left);
  FFades->SetRightGain(right);
}

// Lists the members from the source down to this object, which comes last. With no file open the
// list is empty, and the chain calls below then reach nothing, not even this object.
std::vector<TZelDSPComponent*> TZelCustomAudioFile::InnerChain() const {
  std::vector<TZelDSPComponent*> chain;
  if (!FInnerFile) return chain;
  // A file may have its own source above it (the CD file's reader).
  TZelDSPComponent* head = FInnerFile;
  while (TZelDSPComponent* input = head->GetInput()) head = input;
  for (TZelDSPComponent* m = head; m; m = m->GetOutput()) {
    chain.push_back(m);
    // Components fed by this object are not part of the chain.
    if (m == this) break;
  }
  return chain;
}

void TZelCustomAudioFile::OpenChain(int32_t BufferSize) {
  if (FAudioOpened || GetOutput()) return;
  for (TZelDSPComponent* m : InnerChain()) {
    // The size is set first, so that a member's Opened already finds it.
    m->SetBufferSize(BufferSize);
    m->Opened();
  }
}

void TZelCustomAudioFile::StartChain() {
  if (FAudioStarted) return;
  // This object's own Started runs last, after its sources have started, and sets the flag tested
  // above.
  for (TZelDSPComponent* m : InnerChain()) m->Started();
}

void TZelCustomAudioFile::StopChain() {
  if (!FAudioStarted) return;
  for (TZelDSPComponent* m : InnerChain()) m->Stopped();
}

void TZelCustomAudioFile::FlushChain() {
  if (!FAudioOpened || !FAudioStarted) return;
  for (TZelDSPComponent* m : InnerChain()) m->Flushed();
}

void TZelCustomAudioFile::CloseChain() {
  if (!FAudioOpened) return;
  for (TZelDSPComponent* m : InnerChain()) m->Closed();
}

int32_t TZelCustomAudioFile::ReadData(void* Buffer, int32_t Size, bool& More) {
  More = false;
  if (!FAudioOpened || !FAudioStarted) return 0;
  // The zeroed header has LoopEnabled at 0, so data read this way does not loop.
  TZelBufferHeader h{};
  h.lpData = static_cast<LPSTR>(Buffer);
  h.dwBufferLength = DWORD(std::max(Size, 0));
  BufferLoad(&h, More);
  return int32_t(h.dwBytesRecorded);
}

// Takes no lock: the pulling thread holds FLock during a read, and waiting for it would mean
// waiting for the very read that is to be aborted.
void TZelCustomAudioFile::AbortRead() {
  if (FAudioOpened && FAudioStarted && FInnerFile) FInnerFile->AbortRead();
}

void TZelCustomAudioFile::CloseFile() {
  if (FInnerFile) {
    FInnerFile->OnChanged = nullptr;
    // The name cleared first, so the file lets go of what it holds while it is whole.
    try {
      FInnerFile->SetFileName("");
    } catch (...) {
      // The object goes anyway.
    }
    // Unhooked before the file is freed, or the converter would keep a pointer to a dead object.
    FADPCMConverter->SetInput(nullptr);
    FreeAndNil(FInnerFile);
  }
  FDelivered = FFadeIn = FFadeOut = FFadeOutStart = FPlayEnd = FLength = 0;
}

void TZelCustomAudioFile::FadeOutNow(int32_t Duration) {
  TLockScope lock(FLock);
  if (!FAudioStarted) return;
  // A second call fades from now again; the settings kept are those from before the first.
  if (!FFadingOut) {
    FSavedFadeOutStart = FFadeOutStart;
    FSavedFadeOut = FFadeOut;
  }
  FFadingOut = true;
  const int32_t now = GetPosition();
  FFadeOutStart = now;
  // The fade is cut to the time left: at 9000 of 10000 ms, a Duration of 3000 becomes 1000.
  FFadeOut = std::min(Duration, Clamp32(int64_t(FLength) - now));
  UpdateFades();
}

// Restores the settings but not the point list; Flushed rebuilds that itself, and after Stopped
// the next Started does.
void TZelCustomAudioFile::UndoFadeOutNow() {
  if (!FFadingOut) return;
  FFadeOutStart = FSavedFadeOutStart;
  FFadeOut = FSavedFadeOut;
  FFadingOut = false;
}

void TZelCustomAudioFile::SetVolume(int32_t Value) {
  FVolume = std::clamp(Value, 0, 0x8000);
  // Before the start the value is just kept, and Started builds the curve from it.
  if (FAudioStarted) UpdateFades();
}

void TZelCustomAudioFile::SetPanning(int32_t Value) {
  FPanning = std::clamp(Value, -0x8000, 0x8000);
  if (FAudioStarted) UpdateFades();
}

int32_t TZelCustomAudioFile::GetMpegTrailingHeader() {
  // The cast gives null for other file kinds and for no file at all, so both read as 0; the setter
  // ignores them likewise.
  return dynamic_cast<TZelMPEGFile*>(FInnerFile) ? FInnerFile->GetTrailingHeader() : 0;
}

void TZelCustomAudioFile::SetMpegTrailingHeader(int32_t Value) {
  if (dynamic_cast<TZelMPEGFile*>(FInnerFile)) FInnerFile->SetTrailingHeader(Value);
}

void TZelCustomAudioFile::FileLoading() {
  if (OnFileLoading) OnFileLoading(this);
}
void TZelCustomAudioFile::FileLoaded() {
  if (OnFileLoaded) OnFileLoaded(this);
}
void TZelCustomAudioFile::Change() {
  if (OnChange) OnChange(this);
}
void TZelCustomAudioFile::Error(bool& Handled) {
  if (OnError) OnError(this, Handled);
}

// The old file is closed before the new name is examined, so an empty or missing name leaves
// nothing open and raises no error. An exception comes when no class accepts the name or when
// loading fails.
void TZelCustomAudioFile::OpenFile(const std::string& Name, TZelAudioFileType PreferredType) {
  if (GetComponentState().Contains(csDestroying) || Name == GetFileName()) return;
  CloseFile();
  const std::string upper = UpperCase(Name);
  // These names do not stand for files on disk, so the existence test is skipped for them; upper
  // case makes the match ignore case.
  const bool pseudo = upper.find("RESOURCE://") != std::string::npos || upper.find("POINTER://") != std::string::npos;
  if (Name.empty() || !(pseudo || FileExists(Name))) return;
  // The preferred class is asked first; if it is not registered or refuses the name, the registry
  // decides.
  if (PreferredType != ftNone)
    if (const TZelFileClass* preferred = FindFileClass(PreferredType))
      if (preferred->IsValidFile(Name)) {
        AttachFileClass(*preferred, Name);
        return;
      }
  for (const TZelFileClassList::TEntry& e : FileClasses().Entries())
    if (e.Class->IsValidFile(Name)) {
      // A class that accepts the name and then fails to load it ends the search with its
      // exception; later classes are not tried.
      AttachFileClass(*e.Class, Name);
      return;
    }
  FADPCMConverter->SetInput(nullptr);
  throw EZelAudioError(NotAnAudioFile);
}

void TZelCustomAudioFile::AttachFileClass(const TZelFileClass& Class, const std::string& Name) {
  TZelCustomFile* file = Class.Create(this);
  // Set before loading, so that an OnFileLoading handler already finds the new file here.
  FInnerFile = file;
  try {
    file->SetEnabled(FEnabled);
    file->OnChanged = [this](TObject*) { Change(); };
    FileLoading();
    file->SetFileName(Name);
    // ResetPlayRange below turns this into the length and the play end.
    FFadeOutStart = file->GetTime();
    // Enabled first, so CanConvert judges the new file's format.
    FADPCMConverter->SetEnabled(true);
    FADPCMConverter->SetInput(file);
    FADPCMConverter->SetEnabled(FADPCMConverter->CanConvert());
    ResetPlayRange();
    FileLoaded();
  } catch (...) {
    // The file is detached from its handler, the converter and FInnerFile before it is freed, so
    // nothing can reach it while it goes; the times return to zero as after CloseFile.
    file->OnChanged = nullptr;
    FADPCMConverter->SetInput(nullptr);
    FInnerFile = nullptr;
    file->Free();
    FFadeOutStart = FPlayEnd = FLength = 0;
    throw;
  }
}

void TZelCustomAudioFile::SetWaveFormat(const WAVEFORMATEX* Format) {
  inherited::SetWaveFormat(Format);
  const WAVEFORMATEX* f = GetWaveFormat();
  // 8-bit PCM is unsigned with its middle at 128; wider PCM is signed, with silence at 0.
  FSilenceByte = f && f->wBitsPerSample == 8 ? 128 : 0;
}

void TZelCustomAudioFile::Opened() {
  if (!FAudioOpened) {
    FFinished = FEndBlockSent = false;
    FAudioOpened = true;
  }
  inherited::Opened();
}

void TZelCustomAudioFile::Closed() {
  if (FAudioOpened) {
    // Stopping first brings back the fade settings that FadeOutNow may have replaced.
    Stopped();
    FFinished = FEndBlockSent = true;
    FAudioOpened = false;
  }
  inherited::Closed();
}

void TZelCustomAudioFile::Started() {
  if (!FAudioStarted && !GetEmpty()) {
    TLockScope lock(FLock);
    FFinished = FEndBlockSent = false;
    FDelivered = 0;
    // FAudioStarted is still false, so GetPosition asks the inner file. Were the flag set earlier,
    // it would answer from the old FStartPos, which is why the flag comes last.
    FStartPos = GetPosition();
    FBytesToEnd = MsToBytes(FLength - FStartPos);
    UpdateFades();
    FAudioStarted = true;
  }
  inherited::Started();
}

void TZelCustomAudioFile::Stopped() {
  if (FAudioStarted) {
    // Waits for a running Load to finish before its state changes.
    TLockScope lock(FLock);
    FFinished = FEndBlockSent = true;
    UndoFadeOutNow();
    FFadingOut = FFadeOutEnds = FAudioStarted = false;
  }
  inherited::Stopped();
}

void TZelCustomAudioFile::Flushed() {
  if (FAudioOpened) {
    TLockScope lock(FLock);
    // Read before FDelivered is cleared, or the part already delivered would be lost from the
    // position.
    FStartPos = GetPosition();
    FDelivered = 0;
    FFinished = FEndBlockSent = false;
    FBytesToEnd = MsToBytes(FLength - FStartPos);
    UndoFadeOutNow();
    FFadeOutEnds = false;
    UpdateFades();
  }
  inherited::Flushed();
}

void TZelCustomAudioFile::BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) {
  if (!FAudioOpened || !FAudioStarted) {
    LpWaveHdr->dwBytesRecorded = 0;
    return;
  }
  TLockScope lock(FLock);
  try {
    Load(LpWaveHdr, MoreBuffers);
  } catch (...) {
    // OnError may set this to true to swallow the exception. The caller then gets up to four bytes
    // of silence, and since Load cleared its More flag first, the stream reports no further
    // buffers.
    bool handled = false;
    Error(handled);
    if (!handled) throw;
    const DWORD n = std::min<DWORD>(4, LpWaveHdr->dwBufferLength);
    std::memset(LpWaveHdr->lpData, FSilenceByte, n);
    LpWaveHdr->dwBytesRecorded = n;
  }
}

void TZelCustomAudioFile::Load(PWaveHdr H, bool& More) {
  H->dwBytesRecorded = 0;
  More = false;
  const int32_t capacity = int32_t(std::min<DWORD>(H->dwBufferLength, INT32_MAX));
  // A buffer without room neither ends the stream nor takes the end block.
  if (capacity < 1) {
    More = !FFinished;
    return;
  }
  bool innerMore = false;
  if (!FFinished) {
    // The inner file must not rewind on its own: the fades and positions are ours.
    const int32_t loop = H->LoopEnabled;
    H->LoopEnabled = 0;
    try {
      inherited::BufferLoad(H, innerMore);
    } catch (...) {
      H->LoopEnabled = loop;
      throw;
    }
    // The header belongs to the caller, so its loop flag is put back both here and on the
    // exception path.
    H->LoopEnabled = loop;
    H->dwBytesRecorded = std::min<DWORD>(H->dwBytesRecorded, DWORD(capacity));
    FDelivered = Clamp32(int64_t(FDelivered) + H->dwBytesRecorded);
    ApplyFadeList(GetWaveFormat(), H->lpData, int32_t(H->dwBytesRecorded), FFades);
  }
  More = innerMore;
  // The stream ends on an empty read, when the source has no more, or when the fade out is over: a
  // fade from 8000 lasting 2000 ends it at position 10000. GetPosition already includes this
  // buffer.
  const bool ends = H->dwBytesRecorded == 0 || !innerMore ||
                    (FFadeOutEnds && int64_t(GetPosition()) >= int64_t(FFadeOutStart) + FFadeOut);
  if (ends) {
    More = false;
    FFinished = true;
    // A fade started by FadeOutNow leads to the end, so it suppresses looping.
    if (!FFadingOut && H->LoopEnabled) {
      // LoopCount 0 repeats without end. With LoopCount 2 and LoopsLeft starting at 2, the first
      // two ends leave 1 and 0 and repeat; the third leaves -1 and stops, giving three passes.
      if (H->LoopCount > 0) --H->LoopsLeft;
      if (H->LoopCount == 0 || H->LoopsLeft >= 0) {
        // Besides seeking, this rebuilds the fade list from 0, so a fade in applies again on each
        // pass.
        SetPosition(0);
        FStartPos = 0;
        FlushConverters();
        More = true;
        H->LoopedMark = -1;
        FFinished = false;
      }
    }
  }
  // When a finished stream has nothing left, one short block of silence is delivered, once. If the
  // last data came with the end itself, that data goes out first and the next call gets this
  // block; later calls return 0 bytes.
  if (H->dwBytesRecorded == 0 && FFinished && !FEndBlockSent) {
    const DWORD n = std::min<DWORD>(4, DWORD(capacity));
    std::memset(H->lpData, FSilenceByte, n);
    H->dwBytesRecorded = n;
    FEndBlockSent = true;
  }
}

IMPLEMENT_CLASS_PROPS(TZelAudioFile, TZelCustomAudioFile)

std::vector<TPropInfo> TZelAudioFile::PublishedProps() {
  using A = TZelAudioFile;
  using C = TZelCustomAudioFile;
  return {published::Event<C>("OnFileLoading", &C::OnFileLoading),
          published::Event<C>("OnFileLoaded", &C::OnFileLoaded),
          published::Event<C>("OnChange", &C::OnChange),
          published::Event<C>("OnError", &C::OnError),
          PublishOutput<A>(),
          // FileName comes from the base.
          published::Bool<A>("Enabled", &A::GetEnabled, &A::SetEnabled),
          published::Int<A>("MpegTrailingHeader", &A::GetMpegTrailingHeader, &A::SetMpegTrailingHeader),
          published::Enum<A>("FileType", &A::GetFileType, &A::SetFileType, ZelAudioFileTypeType),
          published::Int<A>("Volume", &A::GetVolume, &A::SetVolume),
          published::Int<A>("Panning", &A::GetPanning, &A::SetPanning)};
}

void RegisterZelAudio() { RegisterClass<TZelAudioFile>(); }
