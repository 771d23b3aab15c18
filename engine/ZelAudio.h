// The file sources that the audio file opens: their common base with its family of
// file operations, the file information and tag records, and the registry of file
// classes in probing order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/SyncObjs.h"
#include "engine/ZelDSPObj.h"

enum TZelAudioFileType { ftNone, ftWave, ftMpeg, ftWMA, ftVorbis, ftCDA };
extern const TEnumType ZelAudioFileTypeType;

DECLARE_EXCEPTION(EZelAudioError, Exception);

struct TZelAudioTag {
  std::string Title, Artist, Album, Year, Comment;
  uint16_t Track = 0;
  uint8_t Genre = 0;  // ID3 genre number
  std::string GenreName;
  bool Flag = false;  // every class leaves it false
};

struct TZelAudioFileInfo {
  TZelAudioFileType FileType = ftNone;
  int32_t Length = 0;  // milliseconds
  int32_t Layer = 0;
  int32_t BitRate = 0;
  double MsPerFrame = 0;
  TZelAudioTag Tag;
};

class TZelCustomFile;

// A file class as the registry and the audio file see it: its class operations, which
// need no object, and how to make one.
struct TZelFileClass {
  const TClassInfo* Class;
  TZelAudioFileType (*GetFileType)();
  bool (*IsValidFile)(const std::string& FileName);
  bool (*GetFileInfo)(const std::string& FileName, TZelAudioFileInfo& Info);
  std::string (*GetFilter)();
  std::string (*GetExtensions)();
  TZelCustomFile* (*Create)(TComponent* AOwner);

  const char* Name() const { return Class->Name(); }
};

// The record of class C, from its static class operations.
template <class C>
const TZelFileClass& FileClassOf() {
  static const TZelFileClass record{&C::StaticClass(), &C::GetFileType, &C::IsValidFile, &C::GetFileInfo,
                                    &C::GetFilter,      &C::GetExtensions,
                                    [](TComponent* AOwner) -> TZelCustomFile* { return NewObject<C>(AOwner); }};
  return record;
}

// The base of the file sources. Its file operations that a class must give raise
// EAbstractError here, so a class that leaves some of them can still be made.
class TZelCustomFile : public TZelDSPComponent {
  DECLARE_CLASS(TZelCustomFile, TZelDSPComponent)

  explicit TZelCustomFile(TComponent* AOwner);

  // The class operations; each class hides them with its own.
  static TZelAudioFileType GetFileType() { return ftNone; }
  static bool IsValidFile(const std::string&) { return false; }
  static bool GetFileInfo(const std::string&, TZelAudioFileInfo&) { return false; }
  static std::string GetFilter() { return ""; }
  static std::string GetExtensions() { return ""; }
  // The class operations of this object's class.
  virtual const TZelFileClass& FileClass() const { return FileClassOf<TZelCustomFile>(); }

  virtual int32_t GetBlockSize();
  virtual void SetTrailingHeader(int32_t Value);
  virtual int32_t GetTrailingHeader();
  virtual bool GetEmpty();
  // Milliseconds.
  virtual int32_t GetTime();
  virtual std::string GetFileName();
  virtual void SetFileName(const std::string& Value);
  virtual bool GetEnabled() { return FEnabled; }
  virtual void SetEnabled(bool Value) { FEnabled = Value; }
  // In the class's own unit.
  virtual int32_t GetPosition();
  virtual void SetPosition(int32_t Value);
  // Milliseconds.
  virtual int32_t GetTimePosition();
  virtual void SetTimePosition(int32_t Value);
  // The setter of the read-only BitRate, SampleRate, Channels, PlayBackRate, Frames
  // and Time: nothing.
  virtual void SetReadOnlyValue(int32_t) {}
  // Of the component's format; 0 without one.
  virtual int32_t GetSampleRate();
  virtual int32_t GetChannels();
  virtual int32_t GetBitRate() { return 0; }
  virtual void AbortRead() {}
  virtual void ScanFile(int32_t Value1, int32_t Value2, int32_t Value3);
  virtual void ScanFileEx(int32_t Value1, int32_t Value2);
  virtual bool ReadTag(TZelAudioTag& Tag);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanged;

 protected:
  // OnChange, then OnChanged.
  virtual void Change();

  bool FEnabled = true;
};

// File classes in probing order: ascending priority, equal priorities in the order
// they came.
class TZelFileClassList {
 public:
  struct TEntry {
    const TZelFileClass* Class;
    int32_t Priority;
  };

  // A class whose name is listed already is ignored.
  void Register(const TZelFileClass& Class, int32_t Priority);
  // The first class of that type, or none.
  const TZelFileClass* Find(TZelAudioFileType Type) const;
  // The classes' filters joined with "|", after an "All Audio Files" entry of all their
  // masks when WithAll is set and more than one class is listed.
  std::string Filter(bool WithAll) const;
  const std::vector<TEntry>& Entries() const { return FEntries; }

 private:
  std::vector<TEntry> FEntries;
};

// The mask fields (the 2nd, 4th, ... of the "|"-separated fields) of Filter, each once:
// a mask that occurs in those gathered already is left out. Joined with ";".
std::string JoinFilterMasks(const std::string& Filter);

// The process's file classes.
TZelFileClassList& FileClasses();
void RegisterFileClass(const TZelFileClass& Class, int32_t Priority);
const TZelFileClass* FindFileClass(TZelAudioFileType Type);
void GetAudioFileFilter(bool WithAll, std::string& Filter);

// ---- The audio file -----------------------------------------------------------------
class TZelFadeList;
class TZelADPCMConverter;
class TZelPCMConverter;

// A source known by a file name.
class TZelBaseAudioFile : public TZelDSPComponent {
  DECLARE_CLASS(TZelBaseAudioFile, TZelDSPComponent)
  using TZelDSPComponent::TZelDSPComponent;
  static std::vector<TPropInfo> PublishedProps();

  virtual void SetFileName(const std::string& Value);
  virtual std::string GetFileName();
  virtual std::string GetFilter();
};

// A chain source that opens a file of any registered class and delivers it as PCM
// through an inner chain it owns (the file, an ADPCM decoder, a PCM converter), with a
// play range, fades, volume, panning and loops on top. Without an Output it also runs
// on its own: OpenChain, StartChain, ReadData.
class TZelCustomAudioFile : public TZelBaseAudioFile {
  DECLARE_CLASS(TZelCustomAudioFile, TZelBaseAudioFile)

  explicit TZelCustomAudioFile(TComponent* AOwner);
  ~TZelCustomAudioFile() override;
  void BeforeDestruction() override;

  // Opens Name with the first class that takes it, PreferredType's class first. A name
  // that is empty or names no file leaves the audio file closed.
  void OpenFile(const std::string& Name, TZelAudioFileType PreferredType);
  virtual void CloseFile();
  void SetFileName(const std::string& Value) override { OpenFile(Value, ftNone); }
  std::string GetFileName() override;
  std::string GetFilter() override;

  virtual void SetFileType(TZelAudioFileType) {}
  virtual TZelAudioFileType GetFileType();
  virtual bool GetEmpty();
  virtual int32_t GetBlockSize();
  virtual void ResetPlayRange();
  bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  // Milliseconds.
  virtual void SetPosition(int32_t Ms);
  virtual int32_t GetPosition();
  // Milliseconds of fade-in and fade-out.
  virtual void SetFades(int32_t FadeIn, int32_t FadeOut);
  virtual void UpdateFades();
  virtual void OpenChain(int32_t BufferSize);
  virtual void StartChain();
  virtual void StopChain();
  virtual void FlushChain();
  virtual void CloseChain();
  // Stand-alone pull: the bytes delivered into Buffer.
  virtual int32_t ReadData(void* Buffer, int32_t Size, bool& More);
  virtual void AbortRead();
  // Fades out over Duration milliseconds from now; Stop undoes it.
  virtual void FadeOutNow(int32_t Duration);

  int32_t GetVolume() const { return FVolume; }
  void SetVolume(int32_t Value);
  int32_t GetPanning() const { return FPanning; }
  void SetPanning(int32_t Value);
  int32_t GetMpegTrailingHeader();
  void SetMpegTrailingHeader(int32_t Value);
  int32_t GetLength() const { return FLength; }
  int32_t GetFadeIn() const { return FFadeIn; }
  int32_t GetFadeOut() const { return FFadeOut; }
  int32_t GetFadeOutStart() const { return FFadeOutStart; }
  uint8_t GetSilenceByte() const { return FSilenceByte; }
  TZelCustomFile* GetInnerFile() const { return FInnerFile; }
  TZelADPCMConverter* GetADPCMConverter() const { return FADPCMConverter; }
  TZelPCMConverter* GetPCMConverter() const { return FPCMConverter; }
  // Bytes of the output format for Ms milliseconds, whole sample frames.
  int32_t MsToBytes(int32_t Ms) const;

  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void Flushed() override;
  void BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) override;

  TNotifyEvent OnChange, OnFileLoading, OnFileLoaded;
  TZelErrorEvent OnError;

 protected:
  void AttachFileClass(const TZelFileClass& Class, const std::string& Name);
  virtual void FileLoading();
  virtual void FileLoaded();
  virtual void Change();
  virtual void Error(bool& Handled);

 private:
  void Load(PWaveHdr H, bool& More);
  int32_t BytesToMs(int32_t Bytes) const;
  void FlushConverters();
  void UndoFadeOutNow();
  // The inner chain from its head (the file, or the file's own source) down to the
  // audio file.
  std::vector<TZelDSPComponent*> InnerChain() const;

  bool FEnabled = true;
  bool FFinished = false;
  bool FEndBlockSent = false;
  uint8_t FSilenceByte = 0;
  int32_t FDelivered = 0;
  TZelFadeList* FFades = nullptr;
  int32_t FStartPos = 0;
  int32_t FPlayEnd = 0, FLength = 0;
  int32_t FBytesToEnd = 0;
  int32_t FFadeIn = 0, FFadeOut = 0;
  int32_t FFadeOutStart = INT32_MAX;
  int32_t FSavedFadeOutStart = 0, FSavedFadeOut = 0;
  int32_t FVolume = 0x4000;
  int32_t FPanning = 0;
  bool FFadingOut = false;
  bool FFadeOutEnds = false;
  TCriticalSection FLock;
  bool FAudioStarted = false, FAudioOpened = false;
  TZelCustomFile* FInnerFile = nullptr;
  TZelADPCMConverter* FADPCMConverter = nullptr;
  TZelPCMConverter* FPCMConverter = nullptr;
};

class TZelAudioFile : public TZelCustomAudioFile {
  DECLARE_CLASS(TZelAudioFile, TZelCustomAudioFile)
  using TZelCustomAudioFile::TZelCustomAudioFile;
  static std::vector<TPropInfo> PublishedProps();
};

// The left and right gains of Volume panned by Panning (-0x8000 .. 0x8000).
void PanGains(int32_t Volume, int32_t Panning, int32_t& Left, int32_t& Right);

void RegisterZelAudio();
