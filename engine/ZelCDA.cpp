/*
 * Plays one audio-CD track as a file source. SetFileName takes the track from the digits of the
 * name and the drive from its first character, applies the drive's saved type and speed, reads the
 * disc's table and hands the track's frame range to the reader. The owned reader has this object
 * as its Output, so data passes from the reader through the file to the next component. Times are
 * milliseconds here and frames in the reader, converted through packed MSF values. An open track
 * holds one count of the drive lock until CloseTrack gives it back.
 */
#include "ZelCDA.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "classlib/Properties.h"
#include "classlib/SysUtils.h"
#include "classlib/Variant.h"
#include "engine/ZelUtils.h"

namespace {
const char* const UnableToLoad = "Unable to load CDA file";
const char* const SettingsKey = "Software\\Brennick\\CDAFile";
// Frames per library read: one request of a drive (27 sectors, under 64 KB). A pull of
// the usual 32 KB then costs half a read, where blocks of 10 frames cost one and a half.
constexpr int32_t TrackBlockCount = 27;

// A CD-Text field: zero-terminated unless it fills its width.
std::string FieldText(const char* Field) {
  const void* end = std::memchr(Field, 0, CDDA_TEXT_FIELD);
  return std::string(Field, end ? size_t(static_cast<const char*>(end) - Field) : size_t(CDDA_TEXT_FIELD));
}
}  // namespace

// Cuts directory and extension, then five characters whatever they are, then one leading zero.
// "Track01.cda" leaves "1" and gives 0, "Track12.cda" gives 11. "Track00.cda" leaves "0" and gives
// 0 as well, while "Track0.cda" leaves nothing and gives -1.
int32_t TrackFromCdaName(const std::string& Name, bool Checking) {
  if (Checking && UpperCase(Name).find(".CDA") == std::string::npos) return -1;
  std::string rest = ChangeFileExt(ExtractFileName(Name), "");
  rest = rest.size() > 5 ? rest.substr(5) : "";
  if (!rest.empty() && rest[0] == '0') rest.erase(0, 1);
  // Ten digits at most keep stoll within its range; the check after it catches those above
  // INT32_MAX.
  if (rest.empty() || rest.size() > 10 || rest.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long long n = std::stoll(rest);
  if (n > INT32_MAX) return -1;
  return n > 0 ? int32_t(n - 1) : int32_t(n);
}

IMPLEMENT_CLASS_PROPS(TZelCDAFile, TZelCustomFile)

std::vector<TPropInfo> TZelCDAFile::PublishedProps() {
  using C = TZelCDAFile;
  using F = TZelCustomFile;
  return {published::Event<F>("OnChange", &F::OnChange), PublishOutput<C>(),
          published::Str<C>("FileName", &C::GetFileName, &C::SetFileName),
          published::Bool<C>("Enabled", &C::GetEnabled, &C::SetEnabled)};
}

TZelCDAFile::TZelCDAFile(TComponent* AOwner) : TZelCustomFile(AOwner) {
  FReader = NewObject<TZelCDReader>(this);
  // The reader passes on to the file, which publishes no Input.
  HiddenInputAllowed = true;
  FReader->SetOutput(this);
}

void TZelCDAFile::BeforeDestruction() {
  try {
    Closed();
    // The drive's lock count goes with the track.
    CloseTrack();
  } catch (...) {
    // A library failure at the end leaves nothing to do.
  }
  FreeAndNil(FReader);
  inherited::BeforeDestruction();
}

TZelCDAFile::~TZelCDAFile() = default;

void TZelCDAFile::CloseTrack() {
  if (FTrackOpen) {
    // Cleared before the calls that can raise, so a second CloseTrack does not take another count
    // off the drive lock.
    FTrackOpen = false;
    FReader->LockDrive(false);
    FReader->CloseDevice();
  }
  if (!FFileName.empty()) {
    FFileName.clear();
    FTrack = -1;
    Change();
  }
}

bool TZelCDAFile::IsValidFile(const std::string& FileName) {
  return UpperCase(FileName).find(".CDA") != std::string::npos;
}

void TZelCDAFile::SetFileName(const std::string& Value) {
  if (GetComponentState().Contains(csDestroying) || Value == FFileName) return;
  // The old track goes first: a name refused below leaves the file closed.
  CloseTrack();
  if (Value.empty()) return;
  if (!IsValidFile(Value)) throw EZelAudioError("This is not a valid CDA file");
  FTrack = TrackFromCdaName(Value);
  const int32_t device = FReader->DeviceIndexOfLetter(Value[0]);
  if (device >= 0) {
    // The device comes before its settings, because the registry key is built from the current
    // device's name.
    FReader->SetDeviceID(device);
    const std::string key = std::string(SettingsKey) + "\\Devices\\" + FReader->GetDeviceName();
    Variant type, speed;
    ReadVariantFromRegistry(HKEY_CURRENT_USER, key, "Type", type, Variant(int32_t(FReader->GetDeviceType())));
    const int32_t t = type.AsInteger();
    // A stored number outside the enumeration is ignored and the device keeps its type.
    if (t >= dtAUTO && t <= dtYAMAHA) FReader->SetDeviceType(TCDDeviceType(t));
    // Without a stored speed, -1 reaches SetSpeed, which masks it to 0xFFFF, the reader's
    // "Default" entry.
    ReadVariantFromRegistry(HKEY_CURRENT_USER, key, "Speed", speed, Variant(int32_t(-1)));
    FReader->SetSpeed(speed.AsInteger());
    // A track beyond the disc's table is no track.
    if (FTrack >= 0 && FReader->ReadTOC() && FTrack < FReader->GetTOC().Count) {
      FFileName = Value;
      FReader->SetBlockCount(TrackBlockCount);
      FReader->SetTrack(FTrack);
      // This count is held besides the one StartCopy takes: playing raises it from 1 to 2 and
      // stopping returns it to 1, so the drive stays locked between plays.
      FReader->LockDrive(true);
      FTrackOpen = true;
      Change();
      return;
    }
  }
  FTrack = -1;
  FFileName.clear();
  throw EZelAudioError(UnableToLoad);
}

int32_t TZelCDAFile::GetTime() {
  if (GetEmpty() || FTrack < 0 || FTrack >= FReader->GetTOC().Count) return 0;
  return MsFromMSF(FReader->GetTOC().Tracks[FTrack].Length);
}

void TZelCDAFile::SetEnabled(bool Value) {
  inherited::SetEnabled(Value);
  FReader->SetEnabled(Value);
}

// Counts the frames fetched from the disc, including those still waiting in the reader's buffer.
// 150 frames past the start give 2000.
int32_t TZelCDAFile::GetTimePosition() {
  if (GetEmpty()) return 0;
  return MsFromMSF(MSFFromFrames(FReader->GetCurrentFrame() - FReader->GetStartFrame()));
}

// Clamped to the track: 2400 ms become 2 seconds and 30 frames, so the reader goes to its start
// frame plus 180.
void TZelCDAFile::SetTimePosition(int32_t Value) {
  if (GetEmpty()) return;
  const int32_t ms = std::clamp(Value, 0, GetTime());
  FReader->SetPosition(FramesFromMSF(MSFFromMs(ms)) + FReader->GetStartFrame());
}

void TZelCDAFile::AbortRead() {
  if (!GetEmpty()) FReader->AbortRead();
}

// Succeeds without CD-Text too: the third track is t = 2, reads entry 3, and gets the title "Track
// 03" when title and artist are both empty. An exception gives false.
bool TZelCDAFile::GetTrackInfo(TZelAudioTag& Tag) {
  try {
    const int32_t t = TrackFromCdaName(UpperCase(FFileName), true);
    Tag = TZelAudioTag{};
    Tag.Genre = 12;
    // Every track of the first block has its entry, the disc's is entry 0.
    if (t >= 0 && t + 1 < CDDA_TEXT_ENTRIES && FReader->ReadCDText()) {
      const TCDDATextBlock& block = *FReader->GetCDText().Blocks[0];
      Tag.Album = FieldText(block.Entries[0].Fields[cddaTitle]);
      Tag.Title = FieldText(block.Entries[t + 1].Fields[cddaTitle]);
      Tag.Artist = FieldText(block.Entries[t + 1].Fields[cddaPerformer]);
    }
    if (Tag.Title.empty() && Tag.Artist.empty()) {
      char title[32];
      std::snprintf(title, sizeof title, "Track %.2d", int(t + 1));
      Tag.Title = title;
    }
    return true;
  } catch (...) {
    return false;
  }
}

// A name that SetFileName refuses raises its exception from here, before Info is touched.
bool TZelCDAFile::GetFileInfo(const std::string& FileName, TZelAudioFileInfo& Info) {
  if (FileName.empty() || !FileExists(FileName)) return false;
  TOwned<TZelCDAFile> file(NewObject<TZelCDAFile>(nullptr));
  file->SetFileName(FileName);
  Info = TZelAudioFileInfo{};
  Info.FileType = ftCDA;
  Info.Length = file->GetTime();
  Info.BitRate = file->GetBitRate();
  file->GetTrackInfo(Info.Tag);
  return true;
}

void RegisterZelCDA() {
  RegisterClass<TZelCDAFile>();
  RegisterZelCDRead();
}
