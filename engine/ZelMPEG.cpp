/*
 * Binds a decoder library's functions into one process-wide table, wraps a library handle in a
 * decoder object and fills buffers with the decoded PCM. Calls run from TZelMPEGFile through its
 * TZelMpeg to the table. News runs the other way: Changed reads the stream information again,
 * rebuilds the PCM format and notifies the file class through OnChange. The table must be bound
 * before a handle is made, which the file tests and the decoder's constructor ensure through
 * LoadMpegDll. Playback takes a file name, then Opened, Started, repeated BufferLoad calls and
 * Closed.
 */
#include "ZelMPEG.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "classlib/Application.h"
#include "classlib/Arith.h"
#include "classlib/CallbackGuard.h"
#include "classlib/SysUtils.h"
#include "engine/ZelMPType.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWaveIO.h"

const TEnumType MpegVersionType{"TMpegVersion", {"v2LSF", "v1"}};
const TEnumType SampleModeType{"TSampleMode", {"smStereo", "smJointStereo", "smDualChannel", "smSingleChannel"}};
const TEnumType ChannelModeType{"TChannelMode", {"cmLeft", "cmRight", "cmBoth", "cmDownMix"}};

// ---- The library --------------------------------------------------------------------

namespace {

// Guards changes to the three variables below. Api() reads the table without the lock, so binding
// and unloading must not overlap with decoder calls.
std::mutex gBindLock;
HMODULE gLibrary = nullptr;
TMpegEntryPoints gEntryPoints{};
bool gBound = false;

void ShowMpegError(const std::string& Text) { ShowMessageBox(Text, "Error", MB_OK | MB_ICONERROR); }

// All entry points, or false when one is missing.
bool BindAll(HMODULE L, TMpegEntryPoints& E) {
  // BindProc stands left of the &&, so the remaining names are still looked up after one has
  // failed.
  bool all = true;
#define ZEL_BIND(Field) all = BindProc(L, E.Field, "mpeg_" #Field) && all;
  ZEL_BIND(Version) ZEL_BIND(Init) ZEL_BIND(Done) ZEL_BIND(SetDecryptCallback) ZEL_BIND(SetDecryptMode)
  ZEL_BIND(Clear) ZEL_BIND(SetTrailingHeader) ZEL_BIND(SetFileOffset) ZEL_BIND(SetExactPosition)
  ZEL_BIND(SetFileName) ZEL_BIND(GetFileName) ZEL_BIND(GetEmpty) ZEL_BIND(GetFileInfo) ZEL_BIND(SetChannelMode)
  ZEL_BIND(GetChannelMode) ZEL_BIND(SetPosition) ZEL_BIND(GetPosition) ZEL_BIND(OpenFile) ZEL_BIND(CloseFile)
  ZEL_BIND(ResetFile) ZEL_BIND(ReadDataBytes) ZEL_BIND(ReadDataBytesEx) ZEL_BIND(AbortReadData) ZEL_BIND(GetDone)
  ZEL_BIND(ScanFile) ZEL_BIND(ScanFileEx) ZEL_BIND(EncryptFile) ZEL_BIND(ReadID3Tag) ZEL_BIND(GetErrorText)
#undef ZEL_BIND
  return all;
}

const TMpegEntryPoints& Api() { return gEntryPoints; }

[[noreturn]] void MpegError(const std::string& Text) { throw EZelMpegError(Text); }

// A temporary decoder handle of the library.
class TTempDecoder {
 public:
  TTempDecoder() {
    int32_t code = 0;
    // With no callback and no data pointer, a scan on this handle notifies no TZelMpeg. Users must
    // test Get() for null before passing it on.
    FHandle = Api().Init(&code, nullptr, nullptr);
    if (code != 0 && FHandle) Api().Done(&FHandle);
  }
  ~TTempDecoder() {
    if (FHandle) Api().Done(&FHandle);
  }
  TTempDecoder(const TTempDecoder&) = delete;
  TTempDecoder& operator=(const TTempDecoder&) = delete;
  TMpegHandle Get() const { return FHandle; }

 private:
  TMpegHandle FHandle = nullptr;
};

// The gate of the file tests: the library, a name, a file or a special name. A RIFF
// WAVE file is MPEG audio exactly when its format tag says so (Wave), decided here.
enum class TGate { Refused, Wave, Library };
TGate Gate(const std::string& Name, bool& IsMpegWave) {
  IsMpegWave = false;
  if (!LoadMpegDll() || Name.empty()) return TGate::Refused;
  const std::string upper = UpperCase(Name);
  // The marker may stand anywhere in the name and in any case. Such a name is no path on disk, so
  // it skips both the existence test and the WAVE test.
  const bool special = upper.find("RESOURCE://") != std::string::npos || upper.find("POINTER://") != std::string::npos;
  if (!special && !FileExists(Name)) return TGate::Refused;
  if (special) return TGate::Library;
  TZelWaveIOBlock* block = nullptr;
  // Failing to open as a WAVE file is no refusal: the file may be a bare MPEG stream, which the
  // library has to judge.
  if (OpenWaveFileInfo(block, Name.c_str(), WaveFormType, wioFile) != wioOK) return TGate::Library;
  // The tag is copied out before the block that holds it is freed. A block without a format gives
  // 0, which counts as not MPEG.
  const uint16_t tag = block->Format ? block->Format->wFormatTag : 0;
  FreeWaveFileInfo(block);
  IsMpegWave = tag == 0x50 || tag == 0x55;
  return TGate::Wave;
}

// Text of a fixed-width field that need not end with a zero byte.
std::string FieldText(const char* Field, size_t Width) {
  // The search stops at Width, so a full field is not read past its end: in a width of 4, "ab" and
  // a zero byte give "ab", while "abcd" gives all four characters.
  const char* end = static_cast<const char*>(std::memchr(Field, 0, Width));
  return Trim(std::string_view(Field, end ? size_t(end - Field) : Width));
}

}  // namespace

const TMpegEntryPoints& MpegEntryPoints() { return gEntryPoints; }

bool LoadMpegDll() { return LoadMpegDll(MpegLibraryName); }

bool LoadMpegDll(const std::string& LibraryName) {
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(gBindLock);
    if (gBound) return true;
    // The error mode belongs to the whole process, so the former one is put back straight after
    // the load.
    const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryA(LibraryName.c_str());
    SetErrorMode(oldMode);
    if (!library) {
      failure = "Unable to load " + std::string(MpegLibraryName);
    } else {
      // Bound into a local table first, so a library that fails the test leaves the shared table
      // as it was. Version is called only once BindAll has found every entry point.
      TMpegEntryPoints entry{};
      // Any missing entry point would later be called as nothing.
      if (!BindAll(library, entry) || entry.Version() < MPEG_INTERFACE_VERSION) {
        FreeLibrary(library);
        failure = "Invalid Mpeg Decoder DLL version";
      } else {
        gLibrary = library;
        gEntryPoints = entry;
        gBound = true;
      }
    }
  }
  // The box is modal: never shown while holding the lock.
  if (!failure.empty()) ShowMpegError(failure);
  return failure.empty();
}

// Setting gBound makes later LoadMpegDll calls return true without loading anything. gLibrary is
// left alone, so UnloadMpegDll can still free a library loaded earlier.
void BindMpegEntryPoints(const TMpegEntryPoints& EntryPoints) {
  std::lock_guard<std::mutex> lock(gBindLock);
  gEntryPoints = EntryPoints;
  gBound = true;
}

// A TZelMpeg that outlives this call may only be destroyed: its destructor tests gBound, while its
// other library calls would go through null pointers.
void UnloadMpegDll() {
  std::lock_guard<std::mutex> lock(gBindLock);
  if (gLibrary) FreeLibrary(gLibrary);
  gLibrary = nullptr;
  gEntryPoints = TMpegEntryPoints{};
  gBound = false;
}

// Works without a library too: when nothing is bound, or the library has no text for the code,
// code 7 becomes "Error 7".
std::string MpegErrorText(int32_t Code) {
  char text[256] = {};
  if (!gBound || Api().GetErrorText(Code, text, int32_t(sizeof text)) != 0) return "Error " + std::to_string(Code);
  text[sizeof text - 1] = 0;
  return text;
}

void ID3TagToAudioTag(const TMpegID3Tag& Source, TZelAudioTag& Tag) {
  Tag.Title = FieldText(Source.Title, sizeof Source.Title);
  Tag.Artist = FieldText(Source.Artist, sizeof Source.Artist);
  Tag.Album = FieldText(Source.Album, sizeof Source.Album);
  Tag.Year = FieldText(Source.Year, sizeof Source.Year);
  Tag.Comment = FieldText(Source.Comment, sizeof Source.Comment);
  // Without the zero byte the track byte is the comment's last character (ID3 v1.0).
  Tag.Track = Source.Zero == 0 ? Source.Track : 0;
  Tag.Genre = Source.Genre;
  Tag.GenreName = ID3GenreName(Source.Genre);
  Tag.Flag = false;
}

bool IsMpegFile(const std::string& Name) { return ProbeMpegFile(Name); }

// The library is asked only when the gate leaves the question open. Otherwise the flag is the
// answer: false for a refused name, the format tag's verdict for a WAVE file.
bool ProbeMpegFile(const std::string& Name) {
  bool mpegWave = false;
  const TGate gate = Gate(Name, mpegWave);
  if (gate != TGate::Library) return mpegWave;
  TTempDecoder decoder;
  return decoder.Get() && Api().SetFileName(decoder.Get(), Name.c_str()) == 0 && !Api().GetEmpty(decoder.Get());
}

bool GetMpegFileInfo(const std::string& Name, TMpegFileInfo& Info, bool Scan) {
  bool mpegWave = false;
  const TGate gate = Gate(Name, mpegWave);
  if (gate == TGate::Refused || (gate == TGate::Wave && !mpegWave)) return false;
  TTempDecoder decoder;
  const TMpegHandle h = decoder.Get();
  // The order counts: the handle needs its file before it can tell whether it is empty or can be
  // opened. The file is opened only to prove that it can be, and closed at once.
  if (!h || Api().SetFileName(h, Name.c_str()) != 0 || Api().GetEmpty(h) || Api().OpenFile(h) != 0) return false;
  Api().CloseFile(h);
  if (Api().GetFileInfo(h, &Info) != 0) return false;
  // A bit rate of 0 leads to a scan unless a .scn file already lies beside the audio file. When
  // the scan itself fails, the information read before it stands and the result is still true.
  if (Scan && Info.BitRate == 0 && !FileExists(ChangeFileExt(Name, ".scn")) && Api().ScanFile(h, 1, 0, 0) == 0)
    return Api().GetFileInfo(h, &Info) == 0;
  return true;
}

// ---- The decoder --------------------------------------------------------------------

namespace {

// The decoder whose scan call is running on this thread, or null. Being thread-local, it does not
// silence a callback that arrives on another thread.
thread_local TZelMpeg* gScanning = nullptr;

// The library's call at the end of a scan: the decoder reads its information again.
void MPEG_API MpegProgressCallback(void* Data) {
  auto* mpeg = static_cast<TZelMpeg*>(Data);
  // Inside the decoder's own scan call the scan reads the information itself.
  if (mpeg == gScanning) return;
  // Changed raises when the library refuses the query, and here the library is the caller, so the
  // call goes through GuardedCall.
  GuardedCall([mpeg] { mpeg->Changed(); }, mpeg);
}

}  // namespace

IMPLEMENT_CLASS_PROPS(TZelMpeg, TZelObject)

std::vector<TPropInfo> TZelMpeg::PublishedProps() {
  using M = TZelMpeg;
  // Properties that describe the stream get IgnoreValue as their setter: writing one is accepted
  // and has no effect.
  return {published::Event<TZelObject>("OnChange", &TZelObject::OnChange),
          published::Int<M>("TrailingHeader", &M::GetTrailingHeader, &M::SetTrailingHeader),
          published::Str<M>("FileName", &M::GetFileName, &M::SetFileName),
          published::Enum<M>("Version", &M::GetVersion, &M::IgnoreValue<TMpegVersion>, MpegVersionType),
          published::Int<M>("Layer", &M::GetLayer, &M::IgnoreValue<int32_t>),
          published::Enum<M>("Mode", &M::GetMode, &M::IgnoreValue<TSampleMode>, SampleModeType),
          published::Int<M>("BitRate", &M::GetBitRate, &M::IgnoreValue<int32_t>),
          published::Int<M>("SampleRate", &M::GetSampleRate, &M::IgnoreValue<int32_t>),
          published::Int<M>("Frames", &M::GetFrames, &M::IgnoreValue<int32_t>),
          published::Int<M>("Time", &M::GetTime, &M::IgnoreValue<int32_t>),
          published::Enum<M>("ChannelMode", &M::GetChannelMode, &M::SetChannelMode, ChannelModeType),
          published::Bool<M>("Exactposition", &M::GetExactPosition, &M::SetExactPosition)};
}

TZelMpeg::TZelMpeg(bool /*Designing*/) {
  if (!LoadMpegDll()) MpegError("Unable to load " + std::string(MpegLibraryName));
  int32_t code = 0;
  // The library keeps this object's address as the callback data, so the object must stay in place
  // while the handle lives.
  FHandle = Api().Init(&code, &MpegProgressCallback, this);
  if (code != 0) {
    // The destructor does not run for a constructor that throws, so a handle delivered along with
    // an error is released here.
    if (FHandle) Api().Done(&FHandle);
    MpegError(MpegErrorText(code));
  }
  if (!FHandle) MpegError(MpegErrorText(mpegErrNoMemory));
}

TZelMpeg::~TZelMpeg() {
  if (!FHandle) return;
  // Calls the library directly instead of through CloseFile, whose Check could throw out of a
  // destructor. Once the library is unbound there is nothing left to call, and the handle is just
  // dropped.
  if (gBound) {
    if (FOpened) Api().CloseFile(FHandle);
    Api().Done(&FHandle);
  }
}

// Turns a nonzero result into an exception. Suffix adds the detail the library cannot know, such
// as ": 500" for a refused frame.
void TZelMpeg::Check(int32_t Result, const std::string& Suffix) const {
  if (Result != 0) MpegError(MpegErrorText(Result) + Suffix);
}

void TZelMpeg::Assign(TPersistent* Source) {
  if (!Source) {
    Reset();
    Changed();
    return;
  }
  auto* other = dynamic_cast<TZelMpeg*>(Source);
  if (!other) {
    inherited::Assign(Source);
    return;
  }
  // Reset closes the file, without which SetChannelMode would refuse. The file must be attached
  // before the position is set, and since it is still closed, SetPosition passes the frame on
  // unchanged.
  Reset();
  SetTrailingHeader(other->GetTrailingHeader());
  const std::string name = other->GetFileName();
  if (!name.empty()) SetFileName(name);
  SetChannelMode(other->GetChannelMode());
  if (!IsEmpty()) SetPosition(other->GetPosition());
}

// Sends no change notice, so a caller that wants its listeners told must call Changed afterwards,
// as Assign does for a null source.
void TZelMpeg::Reset() {
  CloseFile();
  Check(Api().Clear(FHandle));
  FInfo = TMpegFileInfo{};
  FFormat = WAVEFORMATEX{};
}

void TZelMpeg::Changed() {
  if (!IsEmpty()) {
    // Read into a local, so a failed query raises with the old FInfo still whole.
    TMpegFileInfo info{};
    Check(Api().GetFileInfo(FHandle, &info));
    FInfo = info;
  } else {
    FInfo = TMpegFileInfo{};
  }
  // Must come before the inherited call, because the OnChange handler of TZelMPEGFile reads the
  // format from here.
  UpdatePCMFormat();
  inherited::Changed();
}

void TZelMpeg::UpdatePCMFormat() {
  FFormat = WAVEFORMATEX{};
  if (IsEmpty() || FInfo.SampleRate <= 0) return;
  // Only cmBoth on a stream that is not single-channel gives two channels. At 44100 Hz that makes
  // 4 bytes per sample pair and 176400 bytes per second; cmDownMix gives 2 and 88200.
  const bool both = FInfo.SampleMode != smSingleChannel && GetChannelMode() == cmBoth;
  FFormat.wFormatTag = WAVE_FORMAT_PCM;
  FFormat.nChannels = both ? 2 : 1;
  FFormat.nSamplesPerSec = DWORD(FInfo.SampleRate);
  FFormat.wBitsPerSample = 16;
  FFormat.nBlockAlign = WORD(FFormat.nChannels * 2);
  FFormat.nAvgBytesPerSec = FFormat.nSamplesPerSec * FFormat.nBlockAlign;
}

void TZelMpeg::SetTrailingHeader(int32_t Value) {
  if (Value == FTrailingHeader) return;
  FTrailingHeader = Value;
  Check(Api().SetTrailingHeader(FHandle, Value));
}

void TZelMpeg::SetExactPosition(bool Value) {
  FExactPosition = Value;
  Check(Api().SetExactPosition(FHandle, Value ? 1 : 0));
}

// A failed query reads as an empty name, which Assign takes to mean that no file is attached.
std::string TZelMpeg::GetFileName() const {
  char name[MPEG_NAME_SIZE] = {};
  if (Api().GetFileName(FHandle, name, int32_t(sizeof name)) != 0) return "";
  name[sizeof name - 1] = 0;
  return name;
}

void TZelMpeg::SetFileName(const std::string& Value) {
  CloseFile();
  if (Value.empty()) {
    Check(Api().Clear(FHandle));
    Changed();
    return;
  }
  // The result is held until Changed has run, so listeners learn the new state before a refusal is
  // raised.
  const int32_t result = Api().SetFileName(FHandle, Value.c_str());
  // The file's format is this object's, refused or not.
  Changed();
  Check(result);
}

TChannelMode TZelMpeg::GetChannelMode() const {
  int32_t mode = cmBoth;
  // The range is tested before the cast, so callers never see a value outside the enum. A failed
  // query counts as cmBoth.
  if (Api().GetChannelMode(FHandle, &mode) != 0 || mode < cmLeft || mode > cmDownMix) return cmBoth;
  return TChannelMode(mode);
}

void TZelMpeg::SetChannelMode(TChannelMode Value) {
  // A change in mid-stream would alter the channel count and BlockSize under whoever is reading.
  if (FOpened) MpegError("Change to property while device was open");
  Check(Api().SetChannelMode(FHandle, Value));
  // The new channel count is the file's format too, not only this object's.
  Changed();
}

// An empty decoder reports v1, as does any nonzero version field.
TMpegVersion TZelMpeg::GetVersion() const { return IsEmpty() || FInfo.Version ? v1 : v2LSF; }
int32_t TZelMpeg::GetLayer() const { return IsEmpty() ? 0 : FInfo.Layer; }
// Values above 3 are capped to smSingleChannel, the last of the enum.
TSampleMode TZelMpeg::GetMode() const { return IsEmpty() ? smStereo : TSampleMode(std::min<int>(FInfo.SampleMode, 3)); }
int32_t TZelMpeg::GetBitRate() const { return IsEmpty() ? 0 : FInfo.BitRate; }
int32_t TZelMpeg::GetSampleRate() const { return IsEmpty() ? 0 : FInfo.SampleRate; }
int32_t TZelMpeg::GetFrames() const { return IsEmpty() ? 0 : FInfo.Frames; }
int32_t TZelMpeg::GetTime() const { return IsEmpty() ? 0 : FInfo.Length; }
double TZelMpeg::GetMsPerFrame() const { return IsEmpty() ? 0 : FInfo.MsPerFrame; }

// At 176400 bytes per second and 26.122 ms per frame this gives 4608. The mask rounds down to a
// multiple of 4, so 4610 would also become 4608. Without a file the result is 0.
int32_t TZelMpeg::BlockSize() const {
  const long double bytes = (long double)FFormat.nAvgBytesPerSec * GetMsPerFrame() / 1000;
  return int32_t(Round(bytes)) & ~3;
}

bool TZelMpeg::IsEmpty() const { return Api().GetEmpty(FHandle) != 0; }
bool TZelMpeg::IsDone() const { return Api().GetDone(FHandle) != 0; }

void TZelMpeg::SetPosition(int32_t Frame) {
  // While open, frame 100 seeks to 98 and frame 1 to 0. The error text still names the frame that
  // was asked for.
  const int32_t target = FOpened ? std::max(Frame - 2, int32_t(0)) : Frame;
  Check(Api().SetPosition(FHandle, target), ": " + std::to_string(Frame));
  if (!FOpened) return;
  // Decoding from two frames earlier restores the history the wanted frame needs.
  const int32_t block = BlockSize();
  if (block <= 0) return;
  std::vector<uint8_t> scrap(static_cast<size_t>(block));
  // Decodes into a scrap buffer that is thrown away. The limit of ten reads and the IsDone test
  // end the loop even if the position never reaches Frame.
  for (int i = 0; i < 10 && GetPosition() < Frame && !IsDone(); ++i) ReadData(scrap.data(), block);
}

int32_t TZelMpeg::GetPosition() const { return Api().GetPosition(FHandle); }

void TZelMpeg::SetTimePosition(int32_t Ms) {
  const double perFrame = GetMsPerFrame();
  // With 26.122 ms per frame, 1000 ms is 38.28 and becomes frame 38. GetTimePosition then gives
  // 993, so a time does not come back exactly. An unknown frame length goes to frame 0.
  SetPosition(perFrame > 0 ? int32_t(Round((long double)Ms / perFrame)) : 0);
}

int32_t TZelMpeg::GetTimePosition() const { return int32_t(Round((long double)GetPosition() * GetMsPerFrame())); }

void TZelMpeg::OpenFile() {
  // An empty decoder stays closed without an error, so callers must ask IsOpened afterwards.
  if (IsEmpty() || FOpened) return;
  Check(Api().OpenFile(FHandle));
  FOpened = true;
}

void TZelMpeg::CloseFile() {
  if (!FOpened) return;
  // Cleared before the check, so a close that raises leaves the object closed and is not tried
  // again.
  FOpened = false;
  Check(Api().CloseFile(FHandle));
}

void TZelMpeg::ResetFile() {
  if (FOpened) Check(Api().ResetFile(FHandle));
}

void TZelMpeg::AbortRead() {
  if (FOpened) Api().AbortReadData(FHandle);
}

int32_t TZelMpeg::ReadData(void* Buffer, int32_t Count) {
  if (!FOpened) return 0;
  const int32_t n = Api().ReadDataBytes(FHandle, Buffer, Count);
  // A negative count is an error code with its sign turned: -5 raises the text of code 5.
  if (n < 0) MpegError(MpegErrorText(-n));
  return n;
}

void TZelMpeg::ScanFile(int32_t Value1, int32_t Value2, int32_t Value3) {
  if (IsEmpty()) return;
  // Marks this decoder so that the callback keeps quiet during the scan. The former value goes
  // back before Check can throw; otherwise later callbacks on this thread would be ignored as
  // well.
  TZelMpeg* outer = std::exchange(gScanning, this);
  const int32_t result = Api().ScanFile(FHandle, Value1, Value2, Value3);
  gScanning = outer;
  Check(result);
  Changed();
}

void TZelMpeg::ScanFileEx(int32_t Value1, int32_t Value2) {
  if (IsEmpty()) return;
  // The same marking as in ScanFile, with the single Changed call after the mark is gone.
  TZelMpeg* outer = std::exchange(gScanning, this);
  const int32_t result = Api().ScanFileEx(FHandle, Value1, Value2);
  gScanning = outer;
  Check(result);
  Changed();
}

bool TZelMpeg::ReadID3Tag(TZelAudioTag& Tag) {
  TMpegID3Tag raw{};
  // Here nonzero means success, unlike the result codes given to Check. Tag is untouched when
  // false is returned.
  if (IsEmpty() || !Api().ReadID3Tag(FHandle, &raw)) return false;
  ID3TagToAudioTag(raw, Tag);
  return true;
}

// ---- The file class -----------------------------------------------------------------

IMPLEMENT_CLASS_PROPS(TZelMPEGFile, TZelCustomFile)

std::vector<TPropInfo> TZelMPEGFile::PublishedProps() {
  using M = TZelMPEGFile;
  using F = TZelCustomFile;
  return {published::Event<F>("OnChange", &F::OnChange),
          published::Event<M>("OnError", &M::OnError),
          PublishOutput<M>(),
          published::Str<M>("FileName", &M::GetFileName, &M::SetFileName),
          published::Bool<M>("Enabled", &M::GetEnabled, &M::SetEnabled),
          published::Int<M>("BitRate", &M::GetBitRate, &M::SetReadOnlyValue),
          published::Int<M>("SampleRate", &M::GetSampleRate, &M::SetReadOnlyValue),
          published::Int<M>("Channels", &M::GetChannels, &M::SetReadOnlyValue),
          published::Int<M>("TrailingHeader", &M::GetTrailingHeader, &M::SetTrailingHeader),
          published::Enum<M>("Version", &M::GetVersion, nullptr, MpegVersionType),
          published::Int<M>("Layer", &M::GetLayer, &M::SetReadOnlyValue),
          published::Enum<M>("Mode", &M::GetMode, nullptr, SampleModeType),
          published::Int<M>("PlayBackRate", &M::GetPlayBackRate, &M::SetReadOnlyValue),
          published::Int<M>("Frames", &M::GetFrames, &M::SetReadOnlyValue),
          published::Int<M>("Time", &M::GetTime, &M::SetReadOnlyValue),
          published::Enum<M>("ChannelMode", &M::GetChannelMode, &M::SetChannelMode, ChannelModeType),
          published::Bool<M>("Exactposition", &M::GetExactPosition, &M::SetExactPosition)};
}

TZelMPEGFile::TZelMPEGFile(TComponent* AOwner) : TZelCustomFile(AOwner), FMpeg(NewObject<TZelMpeg>(false)) {
  FMpeg->OnChange = [this](TObject*) { MpegChanged(); };
}

TZelMPEGFile::~TZelMPEGFile() {
  // The handler holds a pointer to this object, so it is detached before the decoder goes.
  FMpeg->OnChange = nullptr;
  FMpeg.reset();
}

void TZelMPEGFile::BeforeDestruction() {
  // Closing needs FMpeg, which lives until the destructor. Catching everything lets the inherited
  // step run even after a failed close.
  try {
    Closed();
  } catch (...) {
    // A library failure at the end leaves nothing to do.
  }
  inherited::BeforeDestruction();
}

void TZelMPEGFile::MpegChanged() {
  const WAVEFORMATEX& format = FMpeg->GetFormat();
  // A format tag of 0 means there is no file, and is passed on as no format at all.
  SetWaveFormat(format.wFormatTag ? &format : nullptr);
  Change();
}

void TZelMPEGFile::Opened() {
  inherited::Opened();
  if (FOpened) return;
  FMpeg->OpenFile();
  // An empty decoder does not open, so the flag is taken from it and not assumed.
  FOpened = FMpeg->IsOpened();
  // Remembers a position set before opening. If that was frame 100, Started seeks there again with
  // the file open, which decodes from 98 and restores the history.
  FStartFrame = FMpeg->GetPosition();
}

void TZelMPEGFile::Started() {
  inherited::Started();
  if (!FOpened || FStarted) return;
  FStarted = true;
  FMpeg->SetPosition(FStartFrame);
}

void TZelMPEGFile::Stopped() {
  // The file stays open and Load delivers silence from now on. A new Started without a Closed in
  // between goes back to FStartFrame.
  FStarted = false;
  inherited::Stopped();
}

void TZelMPEGFile::Closed() {
  if (FOpened) {
    // Stopping comes first, so that Load no longer reads when the decoder closes.
    Stopped();
    FOpened = false;
    FMpeg->CloseFile();
  }
  inherited::Closed();
}

void TZelMPEGFile::AbortRead() {
  if (FOpened) FMpeg->AbortRead();
}

void TZelMPEGFile::BufferLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) {
  try {
    Load(lpWaveHdr, MoreBuffers);
  } catch (...) {
    bool handled = false;
    if (OnError) OnError(this, handled);
    // Without a handler, or with one that leaves handled false, the exception goes on to the
    // caller.
    if (!handled) throw;
    // Silence, never what the buffer held before.
    const DWORD n = std::min<DWORD>(4, lpWaveHdr->dwBufferLength);
    std::memset(lpWaveHdr->lpData, 0, n);
    lpWaveHdr->dwBytesRecorded = n;
  }
}

// MoreBuffers is only ever set to true here, so each plain return leaves the caller's value and,
// if that was false, ends the chain.
void TZelMPEGFile::Load(PWaveHdr lpWaveHdr, bool& MoreBuffers) {
  if (FMpeg->IsEmpty()) {
    lpWaveHdr->dwBytesRecorded = 0;
    return;
  }
  // The buffer length is unsigned while ReadData takes a signed count, so it is capped to stay
  // positive.
  const int32_t capacity = int32_t(std::min<DWORD>(lpWaveHdr->dwBufferLength, INT32_MAX));
  // A full buffer of silence keeps the chain running while stopped or disabled, and the file
  // position does not move.
  if (!FStarted || !FEnabled) {
    std::memset(lpWaveHdr->lpData, 0, size_t(capacity));
    lpWaveHdr->dwBytesRecorded = DWORD(capacity);
    MoreBuffers = true;
    return;
  }
  const int32_t n = FMpeg->ReadData(lpWaveHdr->lpData, capacity);
  lpWaveHdr->dwBytesRecorded = DWORD(n);
  if (n == 0) return;
  if (!FMpeg->IsDone()) {
    MoreBuffers = true;
    return;
  }
  if (!lpWaveHdr->LoopEnabled) return;
  // Reached with the file's last data in the buffer. With LoopCount 2 and LoopsLeft 2, the count
  // falls to 1 and 0 with a rewind each time, then to -1, which ends playback. A LoopCount of 0
  // repeats without end.
  if (lpWaveHdr->LoopCount > 0) --lpWaveHdr->LoopsLeft;
  if (lpWaveHdr->LoopCount != 0 && lpWaveHdr->LoopsLeft < 0) return;
  FMpeg->ResetFile();
  MoreBuffers = true;
  lpWaveHdr->LoopedMark = -1;
}

bool TZelMPEGFile::IsValidFile(const std::string& FileName) {
  const std::string ext = ExtractFileExt(FileName);
  // The extension is looked up in the filter text without regard to case, before the file is
  // touched. A name without an extension goes straight to the probe.
  if (!ext.empty() && UpperCase(GetExtensions()).find(UpperCase(ext)) == std::string::npos) return false;
  return ProbeMpegFile(FileName);
}

bool TZelMPEGFile::GetFileInfo(const std::string& FileName, TZelAudioFileInfo& Info) {
  TMpegFileInfo mpeg{};
  // No scan is asked for, so the bit rate can stay 0. Info is cleared only after success.
  if (!GetMpegFileInfo(FileName, mpeg, false)) return false;
  Info = TZelAudioFileInfo{};
  Info.FileType = ftMpeg;
  Info.Length = mpeg.Length;
  Info.Layer = mpeg.Layer;
  Info.BitRate = mpeg.BitRate;
  Info.MsPerFrame = mpeg.MsPerFrame;
  TMpegID3Tag none{};
  // A tag block of nothing but zero bytes counts as no tag, which leaves Info.Tag at its defaults.
  if (std::memcmp(&mpeg.Tag, &none, sizeof none) != 0) ID3TagToAudioTag(mpeg.Tag, Info.Tag);
  return true;
}

void RegisterZelMPEG() { RegisterClass<TZelMPEGFile>(); }

void DoneZelMPEG() { UnloadMpegDll(); }
