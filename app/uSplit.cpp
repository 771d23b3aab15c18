/*
 * Splits a stereo wave into two mono files and supplies helpers for writing wave files under
 * temporary names first. SplitFile checks the source, registers both targets with a TToolTargets
 * and pumps the data through ReadWaveChunks and WriteWaveBytes. FinishWave then closes and reopens
 * each result to compare its size, and Commit renames them to their real names. The order matters:
 * an exception before Commit leaves the old targets untouched.
 */
#include "app/uSplit.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/uCon.h"
#include "classlib/Application.h"
#include "classlib/Dialogs.h"
#include "classlib/Screen.h"
#include "classlib/StdCtrls.h"
#include "classlib/SysUtils.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWave.h"
#include "engine/ZelWaveIO.h"

TfSplit* fSplit = nullptr;

// ---- Shared by the wave tools ---------------------------------------------------------

namespace {

// Access 0 is enough to query attributes, and sharing everything lets a file that is open
// elsewhere be asked too. FILE_FLAG_BACKUP_SEMANTICS makes the call work for folders as well.
bool FileIdOf(const std::string& Name, BY_HANDLE_FILE_INFORMATION& Info) {
  HANDLE h = ::CreateFileA(Name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &Info) != FALSE;
  CloseHandle(h);
  return ok;
}

[[noreturn]] void ToolError(const std::string& Text) { throw EZelWaveError(Text); }

// Free space as last asked, less what was asked for since.
class TRoom {
 public:
  bool Enough(const std::string& FileName, int32_t Bytes) {
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when GetTickCount wraps to 0. A shortage is never
    // reported from the remembered figure alone: with 70000 left and 80000 asked for, the system
    // is queried again even within the same second.
    if (!FKnown || now - FAskedAt >= 1000 || FFree < Bytes) {
      int64_t total = 0;
      FKnown = GetDiskFree(FileName, FFree, total);
      FAskedAt = now;
      if (!FKnown) return false;
    }
    if (FFree < Bytes) return false;
    FFree -= Bytes;
    return true;
  }

 private:
  int64_t FFree = 0;
  DWORD FAskedAt = 0;
  bool FKnown = false;
};

}  // namespace

bool SameFileName(const std::string& A, const std::string& B) {
  // The text test comes first because it also works for files that do not exist yet; the ids catch
  // one file reached by two paths, such as a hard link.
  if (SameText(ExpandFileName(A), ExpandFileName(B))) return true;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return FileIdOf(A, a) && FileIdOf(B, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

TToolTargets::~TToolTargets() {
  for (const TItem& item : FItems) {
    if (!item.Placed && !item.Temporary.empty()) DeleteFileA(item.Temporary.c_str());
    if (!item.Backup.empty()) DeleteFileA(item.Backup.c_str());
  }
}

std::string TToolTargets::Add(const std::string& Target) {
  TItem item;
  item.Target = ExpandFileName(Target);
  std::string temporary = item.Target;
  if (!CreateTempWaveName(temporary)) ToolError("Unable to create a file in " + ExtractFilePath(item.Target));
  item.Temporary = temporary;
  FItems.push_back(item);
  return temporary;
}

void TToolTargets::Commit() {
  // The old targets step aside under temporary names first, so that each can come back
  // when a later one cannot take its place.
  auto undo = [this] {
    // The new file must leave the target name before the backup can return, as the second move has
    // no replace flag. Clearing Placed hands the file back to the destructor, which deletes it
    // under its temporary name.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
      if (it->Placed) {
        MoveFileExA(it->Target.c_str(), it->Temporary.c_str(), MOVEFILE_REPLACE_EXISTING);
        it->Placed = false;
      }
      if (!it->Backup.empty() && MoveFileExA(it->Backup.c_str(), it->Target.c_str(), 0)) it->Backup.clear();
    }
  };
  for (TItem& item : FItems) {
    const DWORD attributes = GetFileAttributesA(item.Target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    std::string backup = item.Target;
    // A folder of the target's name is no file to replace.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !CreateTempWaveName(backup)) {
      undo();
      ToolError("Unable to replace " + item.Target);
    }
    // The replace flag is needed because CreateTempWaveName has already made an empty file under
    // the backup name. If the move fails, that file is deleted here, since item.Backup does not
    // know it yet.
    if (!MoveFileExA(item.Target.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      DeleteFileA(backup.c_str());
      undo();
      ToolError("Unable to replace " + item.Target);
    }
    item.Backup = backup;
  }
  for (TItem& item : FItems) {
    // Without the replace flag, a file that appeared under the target name since the first pass
    // makes this move fail and is not overwritten.
    if (!MoveFileExA(item.Temporary.c_str(), item.Target.c_str(), 0)) {
      undo();
      ToolError("Unable to write " + item.Target);
    }
    item.Placed = true;
  }
  // A backup that cannot be deleted is no error, as the new files are already in place; its name
  // is kept for the destructor to try again.
  for (TItem& item : FItems)
    if (!item.Backup.empty() && DeleteFileA(item.Backup.c_str())) item.Backup.clear();
}

THourGlass::THourGlass() : FSaved(Screen ? Screen->GetCursor() : crDefault) {
  if (Screen) Screen->SetCursor(crHourGlass);
}

THourGlass::~THourGlass() {
  if (Screen) Screen->SetCursor(FSaved);
}

// ChunkBytes must be above 0, or remaining would never shrink. With 16384, 40000 bytes arrive as
// 16384, 16384 and 7232; an empty wave makes no call to Write. Write gets the buffer itself and
// may change it in place.
void ReadWaveChunks(TZelWave* Source, int32_t ChunkBytes, const std::function<void(char*, int32_t)>& Write) {
  std::vector<char> buffer(size_t(std::max(ChunkBytes, int32_t(4))));
  int32_t remaining = Source->GetDataSize();
  while (remaining > 0) {
    const int32_t want = std::min(remaining, ChunkBytes);
    const int32_t got = Source->ReadDataBytes(buffer.data(), want);
    // A file cut short since its header was read.
    if (got != want) ToolError("Error reading wave file " + Source->GetFileName());
    Write(buffer.data(), got);
    remaining -= got;
  }
}

void WriteWaveBytes(TZelWave* Wave, const void* Data, int32_t Count,
                    const std::function<bool(const std::string&, int32_t)>& Check) {
  if (Count <= 0) return;
  const std::string& name = Wave->GetFileName();
  // Check is asked for more than Count, adding the wave's I/O buffer and 10240 bytes, and an empty
  // Check is skipped. It stands before the write, so a refusal writes nothing.
  if ((Check && !Check(name, Count + Wave->GetIOBufferSize() + 10240)) || Wave->WriteDataBytes(Data, Count) != Count)
    ToolError("Unable to write wave file " + name + ": the disk may be full");
}

void FinishWave(TZelWave* Wave, int32_t DataBytes) {
  const std::string name = Wave->GetFileName();
  Wave->CloseFile();
  // Closing writes the sizes; a disk that filled meanwhile leaves them short.
  TZelWaveIOBlock* block = nullptr;
  bool whole = false;
  if (OpenWaveFileInfo(block, name.c_str(), WaveFormType, wioFile) == wioOK) {
    whole = block->DataBytes == DataBytes;
    FreeWaveFileInfo(block);
  }
  if (!whole) ToolError("Unable to write wave file " + name + ": the disk may be full");
}

std::function<bool(const std::string&, int32_t)> CachedDiskSpaceCheck() {
  // Copying a std::function copies what it captured, so the shared_ptr lets copies of the check
  // draw on one figure. That figure is not kept per file name, which suits targets in one folder.
  return [room = std::make_shared<TRoom>()](const std::string& FileName, int32_t Bytes) {
    return room->Enough(FileName, Bytes);
  };
}

std::string SizeCaption(const std::string& FileName, int64_t Bytes) {
  return ExtractFileName(FileName) + "  " + IntToStr(Bytes / 1024) + " kb";
}

bool CheckSplitSource(TZelWave* Wave) {
  if (Wave->GetFormatTag() == WAVE_FORMAT_PCM && Wave->GetBitLength() == 16 && Wave->GetMode() == mStereo) return true;
  Application->MessageBox("This is not a valid input file!", Application->GetTitle(), MB_OK | MB_ICONERROR);
  return false;
}

// ---- The split window -----------------------------------------------------------------

TfSplit::TfSplit(TComponent* AOwner) : TForm(AOwner) {
  RegisterMethod<TNotifyEvent>("Button1Click", [this](TObject* S) { Button1Click(S); });
  RegisterMethod<TNotifyEvent>("Button2Click", [this](TObject*) { Close(); });
  DiskSpaceCheck = CachedDiskSpaceCheck();
}

void TfSplit::Loaded() {
  inherited::Loaded();
  labSource = dynamic_cast<TLabel*>(FindComponent("labSource"));
  labdest = dynamic_cast<TLabel*>(FindComponent("labdest"));
  Label2 = dynamic_cast<TLabel*>(FindComponent("Label2"));
  Button1 = dynamic_cast<TButton*>(FindComponent("Button1"));
  Button2 = dynamic_cast<TButton*>(FindComponent("Button2"));
  OpenDialog1 = dynamic_cast<TOpenDialog*>(FindComponent("OpenDialog1"));
  SrcFile = dynamic_cast<TZelWaveFile*>(FindComponent("SrcFile"));
  LeftFile = dynamic_cast<TZelWaveFile*>(FindComponent("LeftFile"));
  RightFile = dynamic_cast<TZelWaveFile*>(FindComponent("RightFile"));
}

void TfSplit::Button1Click(TObject*) {
  if (OpenDialog1->Execute()) SplitFile(OpenDialog1->GetFileName());
}

void TfSplit::SplitFile(const std::string& FileName) {
  TZelWave* source = SrcFile->GetWave();
  source->SetFileName(FileName);
  if (!CheckSplitSource(source)) return;
  labSource->SetCaption(SizeCaption(source->GetFileName(), source->GetDataSize()));
  Delay(10, true);

  // A source at 44100 Hz gives nBlockAlign 16 / 8 = 2 and nAvgBytesPerSec 44100 * 2 = 88200.
  WAVEFORMATEX mono{};
  mono.wFormatTag = WAVE_FORMAT_PCM;
  mono.nChannels = 1;
  mono.wBitsPerSample = source->GetBitLength();
  mono.nSamplesPerSec = DWORD(source->GetSampleRate());
  mono.nBlockAlign = WORD(mono.wBitsPerSample / 8);
  mono.nAvgBytesPerSec = mono.nSamplesPerSec * mono.nBlockAlign;
  const std::string leftName = DerivedFileName(source->GetFileName(), "_L");
  const std::string rightName = DerivedFileName(source->GetFileName(), "_R");
  TZelWave* left = LeftFile->GetWave();
  TZelWave* right = RightFile->GetWave();

  // The targets are written beside their names and take them only at a normal end; on
  // any failure every file is closed first, then the temporary ones go.
  TToolTargets targets;
  THourGlass hourGlass;
  int32_t written = 0;
  try {
    left->CreateFile(targets.Add(leftName), &mono);
    right->CreateFile(targets.Add(rightName), &mono);
    source->OpenFile();
    std::vector<char> l(16384 / 2), r(16384 / 2);
    // Four bytes are one frame, left sample first. A full chunk of 16384 bytes holds 4096 frames
    // and gives 8192 bytes per side, exactly the size of l and r, so both must grow with the chunk
    // size.
    ReadWaveChunks(source, 16384, [&](char* Data, int32_t Count) {
      const int32_t frames = Count / 4;  // bytes past the last whole frame are dropped
      for (int32_t i = 0; i < frames; ++i) {
        l[size_t(2 * i)] = Data[4 * i];
        l[size_t(2 * i + 1)] = Data[4 * i + 1];
        r[size_t(2 * i)] = Data[4 * i + 2];
        r[size_t(2 * i + 1)] = Data[4 * i + 3];
      }
      WriteWaveBytes(left, l.data(), frames * 2, DiskSpaceCheck);
      WriteWaveBytes(right, r.data(), frames * 2, DiskSpaceCheck);
      written += frames * 2;
    });
    source->CloseFile();
    FinishWave(left, written);
    FinishWave(right, written);
    targets.Commit();
  } catch (...) {
    // targets was declared outside the try, so its destructor runs after this block has let go of
    // the files; Windows normally refuses to delete an open one.
    source->CloseFile();
    left->Clear();
    right->Clear();
    throw;
  }
  // The components hold the finished files.
  left->SetFileName(leftName);
  right->SetFileName(rightName);
  labdest->SetCaption(SizeCaption(leftName, written));
  Delay(10, true);
  Label2->SetCaption(SizeCaption(rightName, written));
  Delay(10, true);
}

IMPLEMENT_CLASS(TfSplit, TForm)

void RegisterUSplit() { RegisterClass<TfSplit>(); }
