// MPEG audio files through the decoder library ZelMPEG32.DLL, bound by name on first
// use: the binding, the decoder object over one library handle, and the file class that
// delivers the decoded 16-bit PCM into a buffer chain.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/ZelAudio.h"
#include "extlib/ZelMPEG32.h"

DECLARE_EXCEPTION(EZelMpegError, Exception);

enum TMpegVersion { v2LSF, v1 };
enum TSampleMode { smStereo, smJointStereo, smDualChannel, smSingleChannel };
enum TChannelMode { cmLeft, cmRight, cmBoth, cmDownMix };
extern const TEnumType MpegVersionType;
extern const TEnumType SampleModeType;
extern const TEnumType ChannelModeType;

// ---- The library --------------------------------------------------------------------

// The library's entry points, all bound or none. Tests put an in-process fake here.
struct TMpegEntryPoints {
  TMpeg_Version Version;
  TMpeg_Init Init;
  TMpeg_Done Done;
  TMpeg_SetDecryptCallback SetDecryptCallback;
  TMpeg_SetDecryptMode SetDecryptMode;
  TMpeg_Clear Clear;
  TMpeg_SetTrailingHeader SetTrailingHeader;
  TMpeg_SetFileOffset SetFileOffset;
  TMpeg_SetExactPosition SetExactPosition;
  TMpeg_SetFileName SetFileName;
  TMpeg_GetFileName GetFileName;
  TMpeg_GetEmpty GetEmpty;
  TMpeg_GetFileInfo GetFileInfo;
  TMpeg_SetChannelMode SetChannelMode;
  TMpeg_GetChannelMode GetChannelMode;
  TMpeg_SetPosition SetPosition;
  TMpeg_GetPosition GetPosition;
  TMpeg_OpenFile OpenFile;
  TMpeg_CloseFile CloseFile;
  TMpeg_ResetFile ResetFile;
  TMpeg_ReadDataBytes ReadDataBytes;
  TMpeg_ReadDataBytesEx ReadDataBytesEx;
  TMpeg_AbortReadData AbortReadData;
  TMpeg_GetDone GetDone;
  TMpeg_ScanFile ScanFile;
  TMpeg_ScanFileEx ScanFileEx;
  TMpeg_EncryptFile EncryptFile;
  TMpeg_ReadID3Tag ReadID3Tag;
  TMpeg_GetErrorText GetErrorText;
};

constexpr const char* MpegLibraryName = "ZelMPEG32.DLL";

// The bound entry points; only valid after LoadMpegDll gave true.
const TMpegEntryPoints& MpegEntryPoints();
// Binds the library once: true when bound already or now. A library that is missing,
// lacks an entry point or is older than the interface shows its error box and gives
// false; nothing is remembered, so the next call tries (and reports) again.
bool LoadMpegDll();
// The same with another library file (tests).
bool LoadMpegDll(const std::string& LibraryName);
// Takes EntryPoints as the bound entry points (tests' fakes); a loaded library stays
// loaded, so a fake may call through to it.
void BindMpegEntryPoints(const TMpegEntryPoints& EntryPoints);
// Forgets the binding and unloads the library when one was loaded.
void UnloadMpegDll();
// The library's text for a result code.
std::string MpegErrorText(int32_t Code);

// ---- The decoder --------------------------------------------------------------------

// One decoder handle of the library with the file attached to it.
class TZelMpeg : public TZelObject {
  DECLARE_CLASS(TZelMpeg, TZelObject)

  // Raises EZelMpegError when the library cannot be bound or gives no handle.
  explicit TZelMpeg(bool Designing = false);
  ~TZelMpeg() override;
  static std::vector<TPropInfo> PublishedProps();
  // From a TZelMpeg: its trailing header, file, channel mode and frame position; from
  // nothing: empty.
  void Assign(TPersistent* Source) override;

  // Closes and forgets the file.
  void Reset();
  // The information read again: after a scan, or when the library calls back.
  void Changed() override;

  int32_t GetTrailingHeader() const { return FTrailingHeader; }
  void SetTrailingHeader(int32_t Value);
  bool GetExactPosition() const { return FExactPosition; }
  void SetExactPosition(bool Value);
  std::string GetFileName() const;
  // Closes, attaches the file and reads its information.
  void SetFileName(const std::string& Value);
  TChannelMode GetChannelMode() const;
  // Refused while open.
  void SetChannelMode(TChannelMode Value);

  TMpegVersion GetVersion() const;
  int32_t GetLayer() const;
  TSampleMode GetMode() const;
  // kbit/s.
  int32_t GetBitRate() const;
  int32_t GetSampleRate() const;
  int32_t GetFrames() const;
  // Milliseconds.
  int32_t GetTime() const;
  double GetMsPerFrame() const;
  const TMpegFileInfo& GetInfo() const { return FInfo; }
  // The decoded PCM: 16 bits, the stream's rate, one channel unless both of a stereo
  // stream are asked for. Empty (format tag 0) without a file.
  const WAVEFORMATEX& GetFormat() const { return FFormat; }

  // The bytes of one frame's PCM, a multiple of 4.
  int32_t BlockSize() const;
  bool IsEmpty() const;
  bool IsDone() const;
  bool IsOpened() const { return FOpened; }

  // Frames. While open the decoder goes two frames back and decodes forward to Frame.
  void SetPosition(int32_t Frame);
  int32_t GetPosition() const;
  // Milliseconds.
  void SetTimePosition(int32_t Ms);
  int32_t GetTimePosition() const;

  void OpenFile();
  void CloseFile();
  void ResetFile();
  void AbortRead();
  // PCM bytes read; 0 when not open or at the end.
  int32_t ReadData(void* Buffer, int32_t Count);

  void ScanFile(int32_t Value1, int32_t Value2, int32_t Value3);
  void ScanFileEx(int32_t Value1, int32_t Value2);
  // The ID3 v1.1 tag; false without one.
  bool ReadID3Tag(TZelAudioTag& Tag);

 private:
  void Check(int32_t Result, const std::string& Suffix = "") const;
  void UpdatePCMFormat();
  template <class T>
  void IgnoreValue(T) {}

  TMpegHandle FHandle = nullptr;
  int32_t FTrailingHeader = 0;
  bool FExactPosition = false;
  TMpegFileInfo FInfo{};
  WAVEFORMATEX FFormat{};
  bool FOpened = false;
};

// The ID3 v1.1 fields as texts, read within their widths.
void ID3TagToAudioTag(const TMpegID3Tag& Source, TZelAudioTag& Tag);

// Whether Name holds MPEG audio. A RIFF WAVE file counts only with the MPEG format tags
// 0x50 and 0x55, decided without the library's help.
bool IsMpegFile(const std::string& Name);
bool ProbeMpegFile(const std::string& Name);
// The information of an MPEG file; with Scan, a variable bit rate is measured by a scan.
bool GetMpegFileInfo(const std::string& Name, TMpegFileInfo& Info, bool Scan);

// ---- The file class -----------------------------------------------------------------

class TZelMPEGFile : public TZelCustomFile {
  DECLARE_CLASS(TZelMPEGFile, TZelCustomFile)

  explicit TZelMPEGFile(TComponent* AOwner);
  ~TZelMPEGFile() override;
  void BeforeDestruction() override;
  static std::vector<TPropInfo> PublishedProps();

  static TZelAudioFileType GetFileType() { return ftMpeg; }
  static bool IsValidFile(const std::string& FileName);
  static bool GetFileInfo(const std::string& FileName, TZelAudioFileInfo& Info);
  static std::string GetFilter() { return "MPEG Files (*.mp?;*.atx)|*.mp2;*.mp3;*.atx|Antex Files (*.atx)|*.atx"; }
  static std::string GetExtensions() { return "*.mp2;*.mp3;*.atx"; }
  const TZelFileClass& FileClass() const override { return FileClassOf<TZelMPEGFile>(); }

  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void BufferLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) override;

  int32_t GetBlockSize() override { return FMpeg->BlockSize(); }
  void SetTrailingHeader(int32_t Value) override { FMpeg->SetTrailingHeader(Value); }
  int32_t GetTrailingHeader() override { return FMpeg->GetTrailingHeader(); }
  bool GetEmpty() override { return FMpeg->IsEmpty(); }
  int32_t GetTime() override { return FMpeg->GetTime(); }
  std::string GetFileName() override { return FMpeg->GetFileName(); }
  void SetFileName(const std::string& Value) override { FMpeg->SetFileName(Value); }
  int32_t GetPosition() override { return FMpeg->GetPosition(); }
  void SetPosition(int32_t Value) override { FMpeg->SetPosition(Value); }
  int32_t GetTimePosition() override { return FMpeg->GetTimePosition(); }
  void SetTimePosition(int32_t Value) override { FMpeg->SetTimePosition(Value); }
  int32_t GetSampleRate() override { return FMpeg->GetSampleRate(); }
  int32_t GetBitRate() override { return FMpeg->GetBitRate(); }
  void AbortRead() override;
  void ScanFile(int32_t Value1, int32_t Value2, int32_t Value3) override { FMpeg->ScanFile(Value1, Value2, Value3); }
  void ScanFileEx(int32_t Value1, int32_t Value2) override { FMpeg->ScanFileEx(Value1, Value2); }
  bool ReadTag(TZelAudioTag& Tag) override { return FMpeg->ReadID3Tag(Tag); }

  TZelMpeg* GetMpeg() const { return FMpeg.get(); }
  TMpegVersion GetVersion() const { return FMpeg->GetVersion(); }
  int32_t GetLayer() const { return FMpeg->GetLayer(); }
  TSampleMode GetMode() const { return FMpeg->GetMode(); }
  // The rate at which the decoded PCM plays.
  int32_t GetPlayBackRate() { return GetSampleRate(); }
  int32_t GetFrames() const { return FMpeg->GetFrames(); }
  TChannelMode GetChannelMode() const { return FMpeg->GetChannelMode(); }
  void SetChannelMode(TChannelMode Value) { FMpeg->SetChannelMode(Value); }
  bool GetExactPosition() const { return FMpeg->GetExactPosition(); }
  void SetExactPosition(bool Value) { FMpeg->SetExactPosition(Value); }

  // A failure while filling a buffer: a handler that sets Handled absorbs it.
  TZelErrorEvent OnError;

 private:
  void MpegChanged();
  void Load(PWaveHdr lpWaveHdr, bool& MoreBuffers);

  TOwned<TZelMpeg> FMpeg;
  bool FOpened = false;
  bool FStarted = false;
  int32_t FStartFrame = 0;
};

void RegisterZelMPEG();
// Unloads the library at the end.
void DoneZelMPEG();
