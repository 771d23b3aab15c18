// The file sources that the audio file opens: their common base with its family of
// file operations, the file information and tag records, and the registry of file
// classes in probing order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ZelDSPObj.h"

enum TZelAudioFileType { ftNone, ftWave, ftMpeg, ftWMA, ftVorbis, ftCDA };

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
