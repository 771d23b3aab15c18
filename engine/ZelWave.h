// The wave data object: one RIFF WAVE file read through an ordered list of play ranges,
// written, positioned in samples, milliseconds or bytes, created, and converted into
// another PCM format; and the wave file component that puts such a file into a buffer
// chain as its source or as a sink.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "classlib/Exceptions.h"
#include "classlib/SyncObjs.h"
#include "engine/ZelAudio.h"
#include "engine/ZelCutLst.h"
#include "engine/ZelDSPObj.h"
#include "engine/ZelObj.h"
#include "engine/ZelObsrv.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWaveIO.h"

DECLARE_EXCEPTION(EZelWaveError, Exception);

// CurByte of NumBytes done; a handler that sets Cancel ends the work.
using TZelWaveProgress = std::function<void(TObject* Sender, int32_t CurByte, int32_t NumBytes, bool& Cancel)>;

// Positions and lengths are in TimeFormat units unless named otherwise. One lock covers
// the file's handle and the read state, so one thread may seek while another reads.
class TZelWave : public TZelObject {
  DECLARE_CLASS(TZelWave, TZelObject)

  TZelWave();
  ~TZelWave() override;
  static std::vector<TPropInfo> PublishedProps();

  // Raw read from the file's position.
  virtual int32_t ReadData(void* Buffer, int32_t Count);
  // The file's format, or none; callers must not free it.
  virtual PWAVEFORMATEX GetWaveFormat() const;
  // Seeks through the play ranges; a position outside them is clamped to them.
  virtual void SetPosition(int32_t Value);
  // Bytes are rounded up to whole blocks; 0 without a format.
  virtual int32_t SamplesToBytes(int32_t Samples) const;
  virtual int32_t BytesToSamples(int32_t Bytes) const;
  // Between file samples and play-range samples: the same here.
  virtual int32_t ToLogicalSample(int32_t Sample) const;
  virtual int32_t ToFileSample(int32_t Sample) const;
  virtual int32_t SamplesToTime(int32_t Samples) const;
  virtual int32_t TimeToSamples(int32_t Value) const;
  // The ranges that reading skips (not owned), or none.
  virtual void SetSelectionList(TZelCutList* Value);
  // Attaches the named file; a missing file is taken as one still to be written when
  // FileMustExist is off. A failure keeps what was attached.
  virtual void SetFileName(const std::string& Value);
  // A stored form's "Data" is read and ignored; none is written.
  void DefineProperties(TFiler& Filer) override;
  // Hooks: before a seek's search (Seeking) and after an open or a source's start.
  virtual void PrepareRead(bool Seeking);
  virtual void OpenFile();
  // Finishes a written file.
  virtual void CloseFile();
  // Hook after a rewind.
  virtual void Rewound();

  // -1 when nothing is attached.
  int32_t GetPosition();
  int32_t GetDataSize() const;
  bool IsEmpty() const { return GetDataSize() == 0; }
  int32_t GetFileSize() const;
  uint16_t GetBitLength() const;
  uint16_t GetFormatTag() const;
  int32_t GetSampleRate() const;
  TZelMode GetMode() const;
  std::string GetFormatString() const;
  int32_t GetBytesLeft() const { return FBytesLeft; }
  int32_t GetTotalSamples() const;
  int32_t GetTotalBytes() const;
  int32_t GetTotalTime() const { return SamplesToTime(GetTotalSamples()); }
  bool IsOpened() const { return FOpened; }
  const std::string& GetFileName() const { return FFileName; }
  TZelCutList* GetSelectionList() const { return FSelectionList; }
  const TZelCutList& GetPlayRanges() const { return *FPlayRanges; }
  // The file's DISP items (its picture and texts), or none without a file.
  const TZelDispList* GetDispList() const { return FWaveIO ? &FWaveIO->Disp : nullptr; }

  // Reads through the play ranges: the bytes read, or -1 with nothing attached or
  // nothing left. The read that finds no more data returns up to 4 zero bytes and
  // moves the position to the end.
  int32_t ReadDataBytes(void* Buffer, int32_t Count);
  // Writes at the file's position, extending it: bytes written, -1 with nothing attached.
  int32_t WriteDataBytes(const void* Buffer, int32_t Count);
  // Replaces FileName with a new file of Format, open for writing (not Opened).
  void CreateFile(const std::string& FileName, const WAVEFORMATEX* Format);
  // Writes the play ranges converted to the PCM Format into FileName, which is replaced
  // only by a finished conversion.
  void ConvertFile(const std::string& FileName, const WAVEFORMATEX* Format);
  // Lets go of the file and the name.
  void Clear();
  void Assign(TPersistent* Source) override;

  TZelTimeFormats GetTimeFormat() const { return FTimeFormat; }
  void SetTimeFormat(TZelTimeFormats Value);
  int32_t GetIOBufferSize() const { return FIOBufferSize; }
  // Never below 8192.
  void SetIOBufferSize(int32_t Value);
  bool GetFileMustExist() const { return FFileMustExist; }
  void SetFileMustExist(bool Value) { FFileMustExist = Value; }

  void AddObserver(TZelObserver* Observer) { FObservers->AddObserver(Observer); }
  void RemoveObserver(TZelObserver* Observer) { FObservers->RemoveObserver(Observer); }
  // Stops any sound the system plays for the process.
  static void StopSound();

  TZelWaveProgress OnProgress;

 protected:
  // Folded into one while Assign runs; observers are told after the change event.
  void Changed() override;
  virtual void Progress(int32_t CurByte, int32_t NumBytes, bool& Cancel);

 private:
  // Each of these expects the lock to be held.
  void ReleaseAll();
  void TakeBlock(TZelWaveIOBlock* Block);
  // Makes Block the wave's and reports the change; nothing when it is attached already.
  void AttachFileInfo(TZelWaveIOBlock* Block);
  void AttachFormat(const WAVEFORMATEX* Format);
  void BuildPlayRanges();
  void SeekTo(int32_t Samples);
  // Positions the file at a file sample, the end included.
  bool SeekFile(int32_t Sample);

  template <class T>
  void IgnoreValue(T) {}

  TZelWaveIOBlock* FWaveIO = nullptr;
  std::string FFileName;
  bool FFileMustExist = true;
  int32_t FIOBufferSize = 32768;
  TZelTimeFormats FTimeFormat = tfSample;
  int32_t FStartSample = 0;
  int32_t FEndSample = 0;
  int32_t FPosition = 0;
  int32_t FBytesLeft = 0;
  int32_t FTotalBytes = 0;
  TZelCutList* FSelectionList = nullptr;
  TOwned<TZelCutList> FPlayRanges;
  int32_t FRangeIndex = -1;
  int32_t FRangeBytesLeft = -1;
  bool FOpened = false;
  bool FUpdateLock = false;
  bool FChangePending = false;
  TOwned<TZelObservable> FObservers;
  mutable TCriticalSection FLock;
};

// A wave file in a buffer chain. Without an Input when the chain opens it is a source:
// pulled buffers are read through the wave's play ranges, silence while it is disabled
// or not started, rewinding at the end when the puller asks for loops. With an Input
// it is a sink: it takes the input's format, creates (or appends to) the file and writes
// every buffer that passes, pushed or pulled; a full disk or a failed write closes the
// file while the chain goes on.
class TZelCustomWaveFile : public TZelCustomFile {
  DECLARE_CLASS(TZelCustomWaveFile, TZelCustomFile)

  explicit TZelCustomWaveFile(TComponent* AOwner);
  ~TZelCustomWaveFile() override;
  // Closes while whole.
  void BeforeDestruction() override;
  static std::vector<TPropInfo> PublishedProps();

  static TZelAudioFileType GetFileType() { return ftWave; }
  // A name's extension, when it has one, must be among GetExtensions; then the file
  // must be a wave.
  static bool IsValidFile(const std::string& FileName);
  // Type, length in milliseconds and the name without folder as title.
  static bool GetFileInfo(const std::string& FileName, TZelAudioFileInfo& Info);
  static std::string GetFilter();
  static std::string GetExtensions() { return "*.wav"; }
  const TZelFileClass& FileClass() const override { return FileClassOf<TZelCustomWaveFile>(); }

  void SetWaveFormat(const WAVEFORMATEX* Format) override;
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void Flushed() override;
  void BufferReady(PWaveHdr lpWaveHdr) override;
  void BufferLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) override;

  int32_t GetBlockSize() override;
  bool GetEmpty() override { return FWave->IsEmpty(); }
  int32_t GetTime() override;
  std::string GetFileName() override { return FWave->GetFileName(); }
  void SetFileName(const std::string& Value) override { FWave->SetFileName(Value); }
  int32_t GetPosition() override { return FWave->GetPosition(); }
  void SetPosition(int32_t Value) override { FWave->SetPosition(Value); }
  int32_t GetTimePosition() override;
  void SetTimePosition(int32_t Value) override;

  TZelWave* GetWave() const { return FWave.get(); }
  // Copies Value's file and settings into the owned wave.
  void SetWave(TZelWave* Value);
  // Takes Value as the owned wave, freeing the old one.
  void SetWaveObject(TZelWave* Value);
  bool GetOverwriteExisting() const { return FOverwriteExisting; }
  void SetOverwriteExisting(bool Value) { FOverwriteExisting = Value; }
  // Whether the chain's opening opened or created the file.
  bool IsFileOpened() const { return FFileOpened; }

  // Answers whether FileName's disk has Bytes free before each write of a sink. Tests
  // stand for a full disk with their own.
  std::function<bool(const std::string& FileName, int32_t Bytes)> DiskSpaceCheck;

  // On the main thread, also when the chain opens or closes on a device's thread.
  TNotifyEvent OnOpen, OnClose;
  TNotifyEvent OnLooping;

 protected:
  // OnChange; the wave's format becomes the component's; OnChanged (also on failure).
  void Change() override;
  virtual void DoOpen();
  virtual void DoClose();

 private:
  void WaveChanged();
  void OpenSink();
  void SinkWrite(PWaveHdr lpWaveHdr);
  void SourceLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers);
  // The default disk-space check.
  bool EnoughFreeSpace(const std::string& FileName, int32_t Bytes);

  TOwned<TZelWave> FWave;
  int32_t FStartPosition = 0;
  uint8_t FSilence = 128;
  bool FOverwriteExisting = true;
  bool FFileOpened = false;
  bool FFileStarted = false;
  // The role taken when the chain opened.
  bool FSink = false;
  std::unique_ptr<TZelObserver> FObserver;
  // The disk's free bytes as last asked, less what was asked for since.
  int64_t FFreeBytes = 0;
  DWORD FFreeAskedAt = 0;
  bool FFreeKnown = false;
};

class TZelWaveFile : public TZelCustomWaveFile {
  DECLARE_CLASS(TZelWaveFile, TZelCustomWaveFile)
  using TZelCustomWaveFile::TZelCustomWaveFile;
  static std::vector<TPropInfo> PublishedProps();
  const TZelFileClass& FileClass() const override { return FileClassOf<TZelWaveFile>(); }
};

void RegisterZelWave();
