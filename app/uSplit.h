// Splitting a 16-bit stereo wave file into two mono files, "_L" and "_R" beside it.
// Also the pieces the other wave tools share: the names derived from a source, and the
// targets that are written under temporary names and put in place only when finished.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Forms.h"

class TLabel;
class TButton;
class TOpenDialog;
class TZelWave;
class TZelWaveFile;

// Whether two names stand for the same file: the same full name, or, when both exist,
// the same file on the same volume.
bool SameFileName(const std::string& A, const std::string& B);

// Files written under temporary names in their targets' folders. Commit puts them all in
// place; when one cannot take its place, the targets there before are put back. What was
// not committed is deleted on destruction, so a failure leaves no temporary file and
// every existing target as it was.
class TToolTargets {
 public:
  TToolTargets() = default;
  ~TToolTargets();
  TToolTargets(const TToolTargets&) = delete;
  TToolTargets& operator=(const TToolTargets&) = delete;

  // A new empty temporary file beside Target; its name. Raises EZelWaveError when the
  // folder takes no file.
  std::string Add(const std::string& Target);
  void Commit();

 private:
  struct TItem {
    std::string Target, Temporary, Backup;
    bool Placed = false;
  };
  std::vector<TItem> FItems;
};

// The cursor shows the hourglass while one lives; the previous cursor comes back.
class THourGlass {
 public:
  THourGlass();
  ~THourGlass();
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;

 private:
  int FSaved;
};

// Copies the wave's data, from its start, in chunks of at most ChunkBytes to Write;
// raises EZelWaveError when the file gives fewer bytes than its header promised.
void ReadWaveChunks(TZelWave* Source, int32_t ChunkBytes, const std::function<void(char* Data, int32_t Count)>& Write);

// Writes all of Data to Wave, asking Check for the room first; raises EZelWaveError when
// either fails.
void WriteWaveBytes(TZelWave* Wave, const void* Data, int32_t Count,
                    const std::function<bool(const std::string& FileName, int32_t Bytes)>& Check);

// Closes a written wave and makes sure it holds DataBytes of data; raises EZelWaveError
// otherwise.
void FinishWave(TZelWave* Wave, int32_t DataBytes);

// A check of the room left on a file's disk that asks the system about once a second
// (a call per chunk would cost more than the write), sooner when it could run out.
std::function<bool(const std::string& FileName, int32_t Bytes)> CachedDiskSpaceCheck();

// Name without folder + "  " + size in KB + " kb".
std::string SizeCaption(const std::string& FileName, int64_t Bytes);

class TfSplit : public TForm {
  DECLARE_CLASS(TfSplit, TForm)
  explicit TfSplit(TComponent* AOwner);

  void Button1Click(TObject* Sender);
  // What the button does once the open dialog gave FileName.
  void SplitFile(const std::string& FileName);

  TLabel *labSource = nullptr, *labdest = nullptr, *Label2 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TZelWaveFile *SrcFile = nullptr, *LeftFile = nullptr, *RightFile = nullptr;

  // Answers whether FileName's disk has room for Bytes more before each write. Tests
  // stand for a full disk with their own.
  std::function<bool(const std::string& FileName, int32_t Bytes)> DiskSpaceCheck;

 protected:
  void Loaded() override;
};

// Whether a wave is 16-bit stereo PCM, the one kind split and swap work on; else the
// refusal box.
bool CheckSplitSource(TZelWave* Wave);

extern TfSplit* fSplit;

void RegisterUSplit();
