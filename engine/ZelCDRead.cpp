/*
 * Reads audio-CD frames through a library bound at run time and feeds them to a component chain as
 * 16-bit stereo PCM at 44100 Hz. The entry points are shared by the process, while each reader has
 * its own library handle and device list. The order is SetDeviceID, ReadTOC, SetTrack, OpenDevice,
 * StartCopy, ReadData; the chain's Opened, Started, BufferLoad, Stopped and Closed drive the steps
 * from OpenDevice on. FCurrentFrame is the next frame to fetch, and FBuffer keeps what a caller
 * had no room for. Drive locks are counted per letter across readers.
 */
#include "ZelCDRead.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "classlib/Application.h"
#include "classlib/Properties.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"

namespace {

const char* const TextUnableToLoad = "Unable to load";
const char* const TextChangeWhileOpen = "Change to property while device was open";
const char* const TextInvalidDeviceID = "Invalid DeviceID";

// Held while the binding changes. Calls through Api() do not take it, so an unload must not
// overlap a reader's work.
std::mutex gBindLock;
HMODULE gLibrary = nullptr;
TCDDAEntryPoints gEntryPoints{};
bool gBound = false;

const TCDDAEntryPoints& Api() { return gEntryPoints; }

// BindProc stands left of the &&, so a miss does not stop the remaining lookups; the result is
// true only when each name was found.
bool BindAll(HMODULE L, TCDDAEntryPoints& E) {
  bool all = true;
// The exported name is made from the field's: Init is looked up as "cdda_Init".
#define ZEL_BIND(Field) all = BindProc(L, E.Field, "cdda_" #Field) && all;
  ZEL_BIND(Version) ZEL_BIND(Init) ZEL_BIND(Done) ZEL_BIND(GetNumDevices) ZEL_BIND(SetDeviceID)
  ZEL_BIND(SetDeviceType) ZEL_BIND(GetDeviceName) ZEL_BIND(GetDriveLetter) ZEL_BIND(OpenDevice)
  ZEL_BIND(CloseDevice) ZEL_BIND(GetDeviceReady) ZEL_BIND(GetDeviceStatus) ZEL_BIND(GetDeviceCaps) ZEL_BIND(ReadTOC)
  ZEL_BIND(ReadCDText) ZEL_BIND(FreeCDText) ZEL_BIND(ReadISRC) ZEL_BIND(ReadUPC) ZEL_BIND(SetSpeed)
  ZEL_BIND(LockMedia) ZEL_BIND(LoadMedia) ZEL_BIND(GetPosition) ZEL_BIND(GetCurrentTrack) ZEL_BIND(PlayAudio)
  ZEL_BIND(StopAudio) ZEL_BIND(PauseAudio) ZEL_BIND(ResumeAudio) ZEL_BIND(AbortReading) ZEL_BIND(ReadAudio)
  ZEL_BIND(InitBurstCopy) ZEL_BIND(DoneBurstCopy) ZEL_BIND(ReadAudioBurst) ZEL_BIND(InitSyncCopy)
  ZEL_BIND(DoneSyncCopy) ZEL_BIND(ReadAudioSync) ZEL_BIND(GetErrorText)
#undef ZEL_BIND
  return all;
}

}  // namespace

const TCDDAEntryPoints& CDDAEntryPoints() { return gEntryPoints; }

bool LoadCDDADll() { return LoadCDDADll(CDDALibraryName); }

// Once anything is bound, further calls return true without looking at LibraryName.
bool LoadCDDADll(const std::string& LibraryName) {
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(gBindLock);
    if (gBound) return true;
    // The error mode belongs to the whole process, so the former one is put back right after the
    // load.
    const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryA(LibraryName.c_str());
    SetErrorMode(oldMode);
    if (!library) {
      failure = std::string(TextUnableToLoad) + " " + CDDALibraryName;
    } else {
      // Filled locally, so a failed attempt leaves the shared record as it was. BindAll must come
      // first in the test below, because Version is called through the record it fills.
      TCDDAEntryPoints entry{};
      // A missing entry point would later be called as nothing.
      if (!BindAll(library, entry) || entry.Version() < CDDA_INTERFACE_VERSION) {
        FreeLibrary(library);
        failure = "Invalid CDDA DLL version";
      } else {
        gLibrary = library;
        gEntryPoints = entry;
        gBound = true;
      }
    }
  }
  // The box is modal: never shown while holding the lock.
  if (!failure.empty()) ShowMessageBox(failure, "Error", MB_OK | MB_ICONERROR);
  return failure.empty();
}

// Takes the caller's entry points in place of a library's. LoadCDDADll then succeeds without
// loading, and gLibrary stays as it is.
void BindCDDAEntryPoints(const TCDDAEntryPoints& EntryPoints) {
  std::lock_guard<std::mutex> lock(gBindLock);
  gEntryPoints = EntryPoints;
  gBound = true;
}

// Empties the record along with the library, so CDDABound turns false and a later LoadCDDADll can
// bind again.
void UnloadCDDADll() {
  std::lock_guard<std::mutex> lock(gBindLock);
  if (gLibrary) FreeLibrary(gLibrary);
  gLibrary = nullptr;
  gEntryPoints = TCDDAEntryPoints{};
  gBound = false;
}

bool CDDABound() { return gBound; }

// ---- The drives ---------------------------------------------------------------------

void TZelCDDrives::Fill() {
  FDrives.clear();
  char drives[512];
  const DWORD size = GetLogicalDriveStringsA(sizeof drives, drives);
  // Zero means failure, and a size beyond the buffer means that nothing usable was written; both
  // leave the list empty.
  if (size == 0 || size >= sizeof drives) return;
  // The roots follow each other as zero-terminated strings, ended by an empty one; the first
  // character of each is its letter.
  for (const char* d = drives; *d; d += std::strlen(d) + 1)
    if (GetDriveTypeA(d) == DRIVE_CDROM) Add(*d);
}

// Letters are kept in upper case and once each, so a drive has a single lock count.
void TZelCDDrives::Add(char Letter) {
  Letter = char(std::toupper(uint8_t(Letter)));
  if (IndexOf(Letter) < 0) FDrives.emplace_back(Letter, 0);
}

int32_t TZelCDDrives::IndexOf(char Letter) const {
  Letter = char(std::toupper(uint8_t(Letter)));
  for (size_t i = 0; i < FDrives.size(); ++i)
    if (FDrives[i].first == Letter) return int32_t(i);
  return -1;
}

// Gives the new count, or -1 for a letter that is not listed. LockDrive takes 1 as the sign of the
// first lock.
int32_t TZelCDDrives::Lock(char Letter) {
  const int32_t i = IndexOf(Letter);
  return i < 0 ? -1 : ++FDrives[size_t(i)].second;
}

// The count does not fall below 0: an unlock without a lock gives -1, which LockDrive does not
// mistake for the last one.
int32_t TZelCDDrives::Unlock(char Letter) {
  const int32_t i = IndexOf(Letter);
  if (i < 0 || FDrives[size_t(i)].second == 0) return -1;
  return --FDrives[size_t(i)].second;
}

int32_t TZelCDDrives::LockCount(char Letter) const {
  const int32_t i = IndexOf(Letter);
  return i < 0 ? -1 : FDrives[size_t(i)].second;
}

// Filled on first use and never deleted, so readers destroyed late in the process still find it.
TZelCDDrives& CDDrives() {
  static TZelCDDrives* drives = [] {
    auto* d = new TZelCDDrives;
    d->Fill();
    return d;
  }();
  return *drives;
}

// ---- The reader ---------------------------------------------------------------------

IMPLEMENT_CLASS_PROPS(TZelCDReader, TZelDSPComponent)

std::vector<TPropInfo> TZelCDReader::PublishedProps() {
  using R = TZelCDReader;
  return {published::Event<R>("OnDataRead", &R::OnDataRead),
          published::Event<R>("OnDataReadEnd", &R::OnDataReadEnd),
          PublishOutput<R>(),
          published::Bool<R>("Enabled", &R::GetEnabled, &R::SetEnabled),
          published::Int<R>("BlockCount", &R::GetBlockCount, &R::SetBlockCount),
          published::Enum<R>("CopyMode", &R::GetCopyMode, &R::SetCopyMode, ZelCDCopyModeType),
          published::Int<R>("DeviceID", &R::GetDeviceID, &R::SetDeviceID),
          published::Str<R>("DeviceName", &R::GetDeviceName, &R::SetReadOnlyText),
          published::Str<R>("DriveLetter", &R::GetDriveLetter, &R::SetReadOnlyText),
          published::Enum<R>("DeviceType", &R::GetDeviceType, &R::SetDeviceType, CDDeviceTypeType),
          published::Int<R>("CopyVolume", &R::GetCopyVolume, &R::SetCopyVolume),
          published::Bool<R>("IgnoreSpeed", &R::GetIgnoreSpeed, &R::SetIgnoreSpeed)};
}

TZelCDReader::TZelCDReader(TComponent* AOwner) : TZelDSPComponent(AOwner) {
  WAVEFORMATEX format;
  // The base's setter is named outright, because this class's own one refuses any format that
  // differs from the current one.
  TZelDSPComponent::SetWaveFormat(&BuildPCMFormat(format, 16, 2, 44100));
  FSpeeds.emplace_back("Default", 0xFFFF);
  if (!LoadCDDADll()) throw EZelCDDAError(std::string(TextUnableToLoad) + " " + CDDALibraryName);
  int32_t code = 0, flag = 0;
  FHandle = Api().Init(&code, &flag);
  // A failed Init does not raise here: the reader can still be made, and CheckInit raises the code
  // on first use.
  FInitResult = code;
  const int32_t count = FHandle ? Api().GetNumDevices(FHandle) : 0;
  for (int32_t i = 0; i < count; ++i) {
    char name[CDDA_NAME_SIZE] = {};
    char letter = 0;
    if (Api().GetDeviceName(FHandle, i, name, CDDA_NAME_SIZE) != 0 || Api().GetDriveLetter(FHandle, i, &letter) != 0)
      continue;
    name[CDDA_NAME_SIZE - 1] = 0;
    TZelCDDeviceInfo info;
    info.Name = name;
    info.DriveLetter = letter;
    // Skipped devices shift the list: if the library's device 1 has no name, its device 2 stands
    // at list index 1 with LibraryIndex 2.
    info.LibraryIndex = i;
    FDevices.push_back(info);
  }
}

void TZelCDReader::BeforeDestruction() {
  try {
    // StopCopy goes first because it does nothing once the device is closed, and its drive lock
    // would then remain.
    StopCopy();
    CloseDevice();
  } catch (...) {
    // A library failure at the end leaves nothing to do.
  }
  inherited::BeforeDestruction();
}

TZelCDReader::~TZelCDReader() {
  if (FBuffer) GlobalFreeMem(FBuffer);
  // The text is freed through the handle, so this must precede Done.
  ReleaseCDText();
  if (FHandle && CDDABound()) Api().Done(&FHandle);
}

// A first block marks a text that the library filled. The record is cleared afterwards, so a
// second call frees nothing.
void TZelCDReader::ReleaseCDText() {
  if (CDDABound() && FCDText.Blocks[0]) Api().FreeCDText(FHandle, &FCDText);
  FCDText = TCDDATextInfo{};
}

std::string TZelCDReader::ErrorText(int32_t Code) const {
  char text[CDDA_NAME_SIZE] = {};
  if (!CDDABound() || Api().GetErrorText(Code, text, CDDA_NAME_SIZE) != 0) return "";
  text[CDDA_NAME_SIZE - 1] = 0;
  return text;
}

void TZelCDReader::Fail(int32_t Code) const { throw EZelCDDAError(ErrorText(Code)); }

void TZelCDReader::CheckInit() const {
  if (FInitResult != 0) Fail(FInitResult);
}

void TZelCDReader::RefuseWhileOpen() const {
  if (FDeviceOpened) throw EZelCDDAError(TextChangeWhileOpen);
}

int32_t TZelCDReader::DeviceIndexOfLetter(char C) const {
  for (size_t i = 0; i < FDevices.size(); ++i)
    if (FDevices[i].DriveLetter == C) return int32_t(i);
  return -1;
}

// Any negative id selects no device, and the library's result is then ignored. Otherwise the type
// remembered for the device is applied again. FDeviceID changes last, so a call that raises keeps
// the old id.
void TZelCDReader::SetDeviceID(TZelDeviceId Value) {
  RefuseWhileOpen();
  if (Value == FDeviceID) return;
  CheckInit();
  if (Value < 0) Value = InvalidId;
  // The list leaves out devices the library cannot name: its index is the library's.
  if (Value != InvalidId && Value >= int32_t(FDevices.size())) throw EZelCDDAError(TextInvalidDeviceID);
  const int32_t r = Api().SetDeviceID(FHandle, Value == InvalidId ? CDDA_NO_DEVICE : FDevices[size_t(Value)].LibraryIndex);
  if (Value != InvalidId) {
    if (r != 0) Fail(r);
    const int32_t t = Api().SetDeviceType(FHandle, FDevices[size_t(Value)].DeviceType, 0);
    if (t != 0) Fail(t);
  }
  // CD-Text, table and speeds belong to the former drive; SetTrack refuses every index until
  // ReadTOC has filled the table again.
  ReleaseCDText();
  FTOC = TCDDATOC{};
  FSpeeds.assign(1, {"Default", 0xFFFF});
  FDeviceID = Value;
}

std::string TZelCDReader::GetDeviceName() const {
  if (FDeviceID < 0 || FDeviceID >= int32_t(FDevices.size())) return TextInvalidDeviceID;
  return FDevices[size_t(FDeviceID)].Name;
}

std::string TZelCDReader::GetDriveLetter() const {
  if (FDeviceID < 0 || FDeviceID >= int32_t(FDevices.size())) return TextInvalidDeviceID;
  return std::string(1, FDevices[size_t(FDeviceID)].DriveLetter);
}

TCDDeviceType TZelCDReader::GetDeviceType() const {
  if (FDeviceID < 0 || FDeviceID >= int32_t(FDevices.size())) return dtAUTO;
  return FDevices[size_t(FDeviceID)].DeviceType;
}

// The library must accept the type before the list remembers it for the next SetDeviceID.
void TZelCDReader::SetDeviceType(TCDDeviceType Value) {
  const int32_t r = Api().SetDeviceType(FHandle, Value, 0);
  if (r != 0) Fail(r);
  if (FDeviceID >= 0 && FDeviceID < int32_t(FDevices.size())) FDevices[size_t(FDeviceID)].DeviceType = Value;
}

// Only the low 16 bits count, so -1 becomes 0xFFFF. The value is kept even when the library
// refuses it and the result is false.
bool TZelCDReader::SetSpeed(int32_t Speed) {
  CheckInit();
  RefuseWhileOpen();
  FSpeed = uint16_t(Speed & 0xFFFF);
  return Api().SetSpeed(FHandle, FSpeed) == 0;
}

void TZelCDReader::SetIgnoreSpeed(bool Value) {
  if (Value == FIgnoreSpeed) return;
  RefuseWhileOpen();
  FIgnoreSpeed = Value;
}

// Reads use FEffectiveBlockCount, so a change made while the device is open counts from the next
// OpenDevice.
void TZelCDReader::SetBlockCount(int32_t Value) {
  // No block would read nothing for ever.
  FBlockCount = std::max(Value, 1);
}

void TZelCDReader::SetCopyMode(TZelCDCopyMode Value) {
  CheckInit();
  RefuseWhileOpen();
  FCopyMode = Value;
}

void TZelCDReader::SetCopyVolume(int32_t Value) { FCopyVolume = MinMax(Value, 0, 0x8000); }

bool TZelCDReader::GetDeviceReady() {
  CheckInit();
  return Api().GetDeviceReady(FHandle) == 0;
}

void TZelCDReader::StopAudio() {
  const int32_t r = Api().StopAudio(FHandle);
  if (r != 0) Fail(r);
}

bool TZelCDReader::ReadTOC() {
  // Cleared first, so a failed read leaves no tracks rather than those of an earlier disc.
  FTOC = TCDDATOC{};
  if (!GetDeviceReady()) return false;
  if (Api().ReadTOC(FHandle, &FTOC) != 0) return false;
  // The record holds 100 tracks: a count beyond them is no table.
  if (FTOC.Count < 0 || FTOC.Count > CDDA_MAX_TRACKS) {
    FTOC = TCDDATOC{};
    return false;
  }
  return true;
}

// True guarantees a first block, which callers may then use without a test. A drive that is not
// ready leaves the earlier text in place.
bool TZelCDReader::ReadCDText() {
  if (!GetDeviceReady()) return false;
  ReleaseCDText();
  return Api().ReadCDText(FHandle, &FCDText) == 0 && FCDText.Blocks[0];
}

// FEndFrame is one past the last frame: a start at frame 0 with a length of 4 seconds gives 0 and
// 300.
void TZelCDReader::SetRange(uint32_t StartMSF, uint32_t LengthMSF) {
  RefuseWhileOpen();
  FStartFrame = FramesFromMSF(StartMSF) - CDDA_LEAD_IN;
  FEndFrame = FStartFrame + FramesFromMSF(LengthMSF);
  FPosition = FCurrentFrame = FStartFrame;
}

// Needs a table from ReadTOC. Index counts from 0, the message from 1.
void TZelCDReader::SetTrack(int32_t Index) {
  if (Index < 0 || Index >= FTOC.Count) throw EZelCDDAError("Invalid track " + std::to_string(Index + 1));
  SetRange(FTOC.Tracks[Index].Start, FTOC.Tracks[Index].Length);
}

// Burst and sync copies are given their range when they start and read on without a frame number,
// so an open device can be repositioned only in cmNormal. Frame is not checked against the range.
void TZelCDReader::SetPosition(int32_t Frame) {
  if (FDeviceOpened && FCopyMode != cmNormal) throw EZelCDDAError(TextChangeWhileOpen);
  FPosition = FCurrentFrame = Frame;
  DropBuffered();
}

void TZelCDReader::SetWaveFormat(const WAVEFORMATEX* Format) {
  // A separate record with the same format passes. Only the PCMWAVEFORMAT part is compared, which
  // leaves out cbSize.
  const WAVEFORMATEX* own = GetWaveFormat();
  // Unlinking at the end drops the format.
  if (!GetComponentState().Contains(csDestroying) && Format != own && !(Format && own && std::memcmp(Format, own, sizeof(PCMWAVEFORMAT)) == 0))
    throw EZelCDDAError("It's not allowed to change the WaveFormat");
  inherited::SetWaveFormat(Format);
}

void TZelCDReader::OpenDevice() {
  if (FDeviceOpened) return;
  CheckInit();
  // Ends playback by the drive itself. It can raise, and nothing has been allocated yet.
  StopAudio();
  // Sync copies halve larger blocks: 27 becomes 13, while 13 stays 13. Other modes keep the full
  // count.
  FEffectiveBlockCount = FBlockCount > 13 && FCopyMode == cmSync ? FBlockCount / 2 : FBlockCount;
  FBuffer = GlobalAllocMem(SIZE_T(FEffectiveBlockCount) * 2368);
  FBufferFill = FBufferPos = 0;
  FCurrentFrame = FPosition;
  Api().CloseDevice(FHandle);
  const int32_t r = Api().OpenDevice(FHandle, 1);
  // FDeviceOpened is still false, so CloseDevice would not release the buffer; it has to go here.
  if (r != 0) {
    GlobalFreeMem(FBuffer);
    Fail(r);
  }
  // Must come before FDeviceOpened is set, because SetSpeed refuses an open device. Its result is
  // ignored, so a drive that rejects the speed still opens.
  SetSpeed(FIgnoreSpeed ? 0xFFFF : FSpeed);
  FDeviceOpened = true;
}

void TZelCDReader::CloseDevice() {
  if (!FDeviceOpened) return;
  // Cleared before the library call, so a failure there does not make a later CloseDevice release
  // things twice.
  FDeviceOpened = false;
  GlobalFreeMem(FBuffer);
  FBufferFill = FBufferPos = 0;
  const int32_t r = Api().CloseDevice(FHandle);
  if (r != 0) Fail(r);
}

// Does nothing unless the device is open and no copy runs. cmNormal needs no preparation by the
// library, so r stays 0 there.
void TZelCDReader::StartCopy() {
  if (!FDeviceOpened || FCopyStarted) return;
  FBufferFill = FBufferPos = 0;
  FCurrentFrame = FPosition;
  LockDrive(true);
  int32_t r = 0;
  if (FCopyMode == cmBurst) r = Api().InitBurstCopy(FHandle, FEffectiveBlockCount, FStartFrame, FEndFrame - FStartFrame);
  if (FCopyMode == cmSync) r = Api().InitSyncCopy(FHandle, FEffectiveBlockCount, FStartFrame, FEndFrame - FStartFrame);
  if (r != 0) {
    // Gives back the lock taken above; FCopyStarted is not set, so StopCopy would not do it.
    LockDrive(false);
    Fail(r);
  }
  FCopyStarted = true;
}

void TZelCDReader::StopCopy() {
  if (!FDeviceOpened || !FCopyStarted) return;
  FCopyStarted = false;
  // The lock goes back before the library ends the copy, so an error from that call does not leave
  // the drive locked.
  LockDrive(false);
  int32_t r = 0;
  if (FCopyMode == cmBurst) r = Api().DoneBurstCopy(FHandle);
  if (FCopyMode == cmSync) r = Api().DoneSyncCopy(FHandle);
  if (r != 0) Fail(r);
}

void TZelCDReader::DropBuffered() {
  if (FDeviceOpened && FCopyStarted) FBufferFill = FBufferPos = 0;
}

// The medium is locked by the first holder and released by the last: two readers on one drive
// count 1, 2, 1, 0, and the library is called only at the first 1 and at the 0. Without a selected
// device nothing happens.
void TZelCDReader::LockDrive(bool Lock) {
  CheckInit();
  if (FDeviceID < 0 || FDeviceID >= int32_t(FDevices.size())) return;
  const char letter = FDevices[size_t(FDeviceID)].DriveLetter;
  int32_t r = 0;
  if (Lock) {
    if (CDDrives().Lock(letter) == 1) r = Api().LockMedia(FHandle, 1);
  } else {
    if (CDDrives().Unlock(letter) == 0) r = Api().LockMedia(FHandle, 0);
  }
  if (r != 0) Fail(r);
}

void TZelCDReader::AbortRead() {
  if (!FDeviceOpened || !FCopyStarted || FAborted) return;
  // Set before the library call: ReadFrames then takes the failure of the interrupted read as an
  // abort and does not raise it.
  FAborted = true;
  Api().AbortReading(FHandle);
}

// Burst and sync calls carry neither Frame nor Count, since the library continues through the
// range given at the start. A failure raises while a copy runs, but gives false after an abort.
// The volume is applied in place to the frames just read.
bool TZelCDReader::ReadFrames(int32_t Frame, void* Data, int32_t Count) {
  int32_t r;
  switch (FCopyMode) {
    case cmBurst: r = Api().ReadAudioBurst(FHandle, Data); break;
    case cmSync: r = Api().ReadAudioSync(FHandle, Data); break;
    default: r = Api().ReadAudio(FHandle, Data, Frame, Count);
  }
  if (r != 0) {
    if (FCopyStarted && !FAborted) Fail(r);
    return false;
  }
  ApplyGain(GetWaveFormat(), Data, Count * FrameBytes, FCopyVolume, FCopyVolume);
  return true;
}

// Serves buffered bytes first, then whole blocks. With blocks of 27 frames and an empty buffer, a
// request for 40 frames reads 27 straight into Data and 27 into the buffer, copies 13 of those and
// leaves 14 for the next call. Fewer bytes than asked for mean the end of the range, an abort or a
// failed read.
int32_t TZelCDReader::ReadData(void* Data, int32_t Bytes) {
  if (!FDeviceOpened || !FCopyStarted || Bytes <= 0) return 0;
  // An abort ends only the call it meets; the next one reads again.
  FAborted = false;
  auto* out = static_cast<uint8_t*>(Data);
  auto* buffer = static_cast<uint8_t*>(FBuffer);
  int32_t delivered = std::min(Bytes, FBufferFill - FBufferPos);
  if (delivered > 0) {
    std::memcpy(out, buffer + FBufferPos, size_t(delivered));
    FBufferPos += delivered;
  } else {
    delivered = 0;
  }
  while (delivered < Bytes && FCopyStarted && !FAborted && FCurrentFrame < FEndFrame) {
    // The last block shrinks to the frames left, so reading stops exactly at FEndFrame.
    const int32_t k = std::min(FEffectiveBlockCount, FEndFrame - FCurrentFrame);
    const int32_t wanted = Bytes - delivered;
    if (wanted >= k * FrameBytes) {
      // A whole block goes straight to the caller.
      if (!ReadFrames(FCurrentFrame, out + delivered, k)) break;
      delivered += k * FrameBytes;
    } else {
      if (!ReadFrames(FCurrentFrame, buffer, k)) break;
      FBufferFill = k * FrameBytes;
      FBufferPos = std::min(wanted, FBufferFill);
      std::memcpy(out + delivered, buffer, size_t(FBufferPos));
      delivered += FBufferPos;
    }
    FCurrentFrame += k;
  }
  return delivered;
}

// An exception from the read passes through, and OnDataReadEnd is then not called.
int32_t TZelCDReader::ReadWithEvents(void* Data, int32_t Bytes) {
  if (!FDeviceOpened) return 0;
  if (OnDataRead) OnDataRead(this);
  const int32_t n = ReadData(Data, Bytes);
  if (OnDataReadEnd) OnDataReadEnd(this);
  return n;
}

void TZelCDReader::Opened() {
  inherited::Opened();
  OpenDevice();
}

// Mirrors opening: the copy and the device end before the inherited part, which Opened runs first.
void TZelCDReader::Closed() {
  StopCopy();
  CloseDevice();
  inherited::Closed();
}

void TZelCDReader::Started() {
  StartCopy();
  inherited::Started();
}

void TZelCDReader::Stopped() {
  StopCopy();
  inherited::Stopped();
}

// Drops bytes already read but not delivered; FCurrentFrame stays, so reading goes on after them.
void TZelCDReader::Flushed() {
  DropBuffered();
  inherited::Flushed();
}

void TZelCDReader::BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) {
  // Keeps a DWORD length within int32_t, the type ReadWithEvents takes.
  const int32_t capacity = int32_t(std::min<DWORD>(LpWaveHdr->dwBufferLength, INT32_MAX));
  if (FEnabled) {
    LpWaveHdr->dwBytesRecorded = DWORD(ReadWithEvents(LpWaveHdr->lpData, capacity));
    // The range can be fully fetched while bytes still wait in the buffer, so both are tested.
    MoreBuffers = FCurrentFrame < FEndFrame || FBufferPos < FBufferFill;
  } else {
    // Disabled, the reader delivers full blocks of silence and keeps its position, so enabling it
    // resumes where it stood.
    std::memset(LpWaveHdr->lpData, 0, size_t(capacity));
    LpWaveHdr->dwBytesRecorded = DWORD(capacity);
    MoreBuffers = true;
  }
}

void RegisterZelCDRead() { RegisterClass<TZelCDReader>(); }

// Belongs after the last work of any reader, whose calls would find empty entry points.
void DoneZelCDRead() { UnloadCDDADll(); }
