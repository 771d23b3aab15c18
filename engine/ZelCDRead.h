// Digital audio from CD drives through the library ZelCDDA32.DLL, bound by name when
// the first reader is made: the binding, the process's list of CD-ROM drives with their
// lock counts, and the reader, a chain source of 16-bit stereo PCM at 44100 Hz read in
// CD frames of 2352 bytes.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/ZelCDATyp.h"
#include "engine/ZelDSPObj.h"
#include "extlib/ZelCDDA32.h"

DECLARE_EXCEPTION(EZelCDDAError, Exception);

// ---- The library --------------------------------------------------------------------

// The library's entry points, all bound or none. Tests put an in-process fake here.
struct TCDDAEntryPoints {
  TCdda_Version Version;
  TCdda_Init Init;
  TCdda_Done Done;
  TCdda_GetNumDevices GetNumDevices;
  TCdda_SetDeviceID SetDeviceID;
  TCdda_SetDeviceType SetDeviceType;
  TCdda_GetDeviceName GetDeviceName;
  TCdda_GetDriveLetter GetDriveLetter;
  TCdda_OpenDevice OpenDevice;
  TCdda_CloseDevice CloseDevice;
  TCdda_GetDeviceReady GetDeviceReady;
  TCdda_GetDeviceStatus GetDeviceStatus;
  TCdda_GetDeviceCaps GetDeviceCaps;
  TCdda_ReadTOC ReadTOC;
  TCdda_ReadCDText ReadCDText;
  TCdda_FreeCDText FreeCDText;
  TCdda_ReadISRC ReadISRC;
  TCdda_ReadUPC ReadUPC;
  TCdda_SetSpeed SetSpeed;
  TCdda_LockMedia LockMedia;
  TCdda_LoadMedia LoadMedia;
  TCdda_GetPosition GetPosition;
  TCdda_GetCurrentTrack GetCurrentTrack;
  TCdda_PlayAudio PlayAudio;
  TCdda_StopAudio StopAudio;
  TCdda_PauseAudio PauseAudio;
  TCdda_ResumeAudio ResumeAudio;
  TCdda_AbortReading AbortReading;
  TCdda_ReadAudio ReadAudio;
  TCdda_InitCopy InitBurstCopy;
  TCdda_DoneCopy DoneBurstCopy;
  TCdda_ReadCopy ReadAudioBurst;
  TCdda_InitCopy InitSyncCopy;
  TCdda_DoneCopy DoneSyncCopy;
  TCdda_ReadCopy ReadAudioSync;
  TCdda_GetErrorText GetErrorText;
};

constexpr const char* CDDALibraryName = "ZelCDDA32.DLL";

const TCDDAEntryPoints& CDDAEntryPoints();
// Binds the library once: true when bound already or now. A library that is missing,
// lacks an entry point or is older than the interface shows its error box and gives
// false; nothing is remembered, so the next call tries (and reports) again.
bool LoadCDDADll();
bool LoadCDDADll(const std::string& LibraryName);
// Takes EntryPoints as the bound entry points (tests' fakes).
void BindCDDAEntryPoints(const TCDDAEntryPoints& EntryPoints);
// Forgets the binding and unloads the library when one was loaded.
void UnloadCDDADll();
bool CDDABound();

// ---- The drives ---------------------------------------------------------------------

// The machine's CD-ROM drives by upper-case letter, each with the count of locks that
// readers of this process hold on it.
class TZelCDDrives {
 public:
  // From GetLogicalDriveStringsA, the drives of type DRIVE_CDROM.
  void Fill();
  void Clear() { FDrives.clear(); }
  // A drive the system does not report as a CD-ROM (tests).
  void Add(char Letter);
  // The count after adding 1; -1 for a letter not listed.
  int32_t Lock(char Letter);
  // The count after taking 1 away; -1 for a letter not listed or a count already 0.
  int32_t Unlock(char Letter);
  int32_t LockCount(char Letter) const;
  int32_t Count() const { return int32_t(FDrives.size()); }

 private:
  int32_t IndexOf(char Letter) const;
  std::vector<std::pair<char, int32_t>> FDrives;
};

TZelCDDrives& CDDrives();

// ---- The reader ---------------------------------------------------------------------

class TZelCDReader : public TZelDSPComponent {
  DECLARE_CLASS(TZelCDReader, TZelDSPComponent)

  // Raises EZelCDDAError "Unable to load ZelCDDA32.DLL" without the library.
  explicit TZelCDReader(TComponent* AOwner);
  ~TZelCDReader() override;
  void BeforeDestruction() override;
  static std::vector<TPropInfo> PublishedProps();

  static constexpr int32_t FrameBytes = CDDA_FRAME_BYTES;

  std::string ErrorText(int32_t Code) const;
  int32_t DeviceIndexOfLetter(char C) const;
  const TZelCDDeviceList& GetDevices() const { return FDevices; }

  TZelDeviceId GetDeviceID() const { return FDeviceID; }
  void SetDeviceID(TZelDeviceId Value);
  std::string GetDeviceName() const;
  std::string GetDriveLetter() const;
  void SetReadOnlyText(const std::string&) {}
  TCDDeviceType GetDeviceType() const;
  void SetDeviceType(TCDDeviceType Value);
  bool SetSpeed(int32_t Speed);
  uint16_t GetSpeed() const { return FSpeed; }
  const std::vector<std::pair<std::string, int32_t>>& GetSpeeds() const { return FSpeeds; }
  bool GetIgnoreSpeed() const { return FIgnoreSpeed; }
  void SetIgnoreSpeed(bool Value);
  int32_t GetBlockCount() const { return FBlockCount; }
  // At least 1.
  void SetBlockCount(int32_t Value);
  int32_t GetEffectiveBlockCount() const { return FEffectiveBlockCount; }
  TZelCDCopyMode GetCopyMode() const { return FCopyMode; }
  void SetCopyMode(TZelCDCopyMode Value);
  int32_t GetCopyVolume() const { return FCopyVolume; }
  void SetCopyVolume(int32_t Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  int32_t GetInitResult() const { return FInitResult; }

  bool GetDeviceReady();
  void StopAudio();
  // The table of contents; false (and an empty table) without a disc or a sound table.
  bool ReadTOC();
  const TCDDATOC& GetTOC() const { return FTOC; }
  bool ReadCDText();
  const TCDDATextInfo& GetCDText() const { return FCDText; }

  // Refused while open.
  void SetRange(uint32_t StartMSF, uint32_t LengthMSF);
  // The range of a track of the table: 0 .. tracks - 1.
  void SetTrack(int32_t Index);
  // Refused while open in a burst or sync copy.
  void SetPosition(int32_t Frame);
  int32_t GetStartFrame() const { return FStartFrame; }
  int32_t GetEndFrame() const { return FEndFrame; }
  int32_t GetCurrentFrame() const { return FCurrentFrame; }
  int32_t GetBufferFill() const { return FBufferFill; }
  int32_t GetBufferPos() const { return FBufferPos; }

  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  void OpenDevice();
  void CloseDevice();
  void StartCopy();
  void StopCopy();
  void DropBuffered();
  void LockDrive(bool Lock);
  // From any thread: the running read ends after the library returns.
  void AbortRead();
  // Bytes delivered into Data.
  int32_t ReadData(void* Data, int32_t Bytes);
  int32_t ReadWithEvents(void* Data, int32_t Bytes);
  bool IsDeviceOpened() const { return FDeviceOpened; }
  bool IsCopyStarted() const { return FCopyStarted; }

  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void Flushed() override;
  void BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) override;

  TNotifyEvent OnDataRead, OnDataReadEnd;

 private:
  void CheckInit() const;
  void RefuseWhileOpen() const;
  [[noreturn]] void Fail(int32_t Code) const;
  // False when the read failed after an abort (nothing was read).
  bool ReadFrames(int32_t Frame, void* Data, int32_t Count);
  void ReleaseCDText();

  TCDDAHandle FHandle = nullptr;
  TZelCDDeviceList FDevices;
  TZelDeviceId FDeviceID = InvalidId;
  TCDDATOC FTOC{};
  TCDDATextInfo FCDText{};
  std::vector<std::pair<std::string, int32_t>> FSpeeds;
  bool FIgnoreSpeed = false;
  uint16_t FSpeed = 0xFFFF;
  bool FDeviceOpened = false;
  bool FCopyStarted = false;
  int32_t FBlockCount = 10;
  int32_t FEffectiveBlockCount = 10;
  TZelCDCopyMode FCopyMode = cmNormal;
  int32_t FInitResult = 0;
  int32_t FStartFrame = 0, FCurrentFrame = 0, FEndFrame = 0;
  int32_t FPosition = 0;
  int32_t FBufferFill = 0, FBufferPos = 0;
  void* FBuffer = nullptr;
  int32_t FCopyVolume = 0x4000;
  bool FEnabled = true;
  std::atomic<bool> FAborted{false};
};

void RegisterZelCDRead();
// Frees the drives list and unloads the library at the end.
void DoneZelCDRead();
