// The system's open and save file dialogs with a hook and a template of our own. The
// custom open dialog forwards what happens in the dialog (initialisation, end, file
// accepted, selection changed, commands); the wave open dialog adds a preview of the
// selected wave below the file list (format and size, its picture, a min/max drawing of
// its samples, Play/Stop with a moving locator); the wave save dialog is the same dialog
// run for saving.
#pragma once

#include <windows.h>

#include <commdlg.h>
#include <mmreg.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/Dialogs.h"
#include "classlib/Lists.h"
#include "classlib/Timer.h"
#include "engine/ZelObj.h"

class TZelWaveFile;
class TZelADPCMConverter;
class TZelWaveOut;
class TZelWave;

using TFileOKEvent = std::function<void(TObject* Sender, const std::string& FileName, bool& CanClose)>;
using TFileSelectionEvent = std::function<void(TObject* Sender, const std::string& FileName)>;
using TDialogCommandEvent = std::function<void(TObject* Sender, HWND Wnd, HWND ParentWnd, int ControlId)>;

// The controls of the wave dialogs' template.
enum : int {
  idcPlay = 1000,
  idcPreview = 1001,
  idcAutoPlay = 1002,
  idcFormatText = 1003,
  idcPreviewArea = 1004,
  idcPicture = 1005,
};
// The preview area's own timer: drawing waits this long after the last selection change.
constexpr UINT_PTR PreviewTimerId = 99;
constexpr UINT PreviewDelayMs = 50;
// Files above this size show a moving mark while their preview is drawn.
constexpr int32_t PreviewMarkBytes = 2097152;

// The request handed to the system's dialog, with the memory its pointers lead into.
struct TZelOpenRequest {
  OPENFILENAMEA Ofn{};
  std::string Filter, InitialDir, Title, DefaultExt, TemplateName;
  std::vector<char> File;

  TZelOpenRequest() = default;
  TZelOpenRequest(const TZelOpenRequest&) = delete;
  TZelOpenRequest& operator=(const TZelOpenRequest&) = delete;
};

// Whether the system offers explorer-style dialogs, and the request size with the
// extended fields (systems of the NT 5 line and Me).
bool NewStyleControls();
bool ExtendedDialogSize();
// "a|b|c|d" as the system wants it: NUL-separated with a double NUL at the end; empty
// stays empty.
std::string DialogFilter(const std::string& Filter);
// Characters of the name buffer without its two closing NULs.
size_t FileBufferChars(TOpenOptions Options);
// The template resource to ask for: the name (at most 257 characters), or on systems
// without new-style controls its old-style variant "<name>OLD" when the program has it.
std::string DialogTemplateName(const std::string& Template, bool NewStyle);
// The buffer size for playing Format in the preview: a base by sample rate (512 bytes
// up to 15000 Hz .. 4096 from 48001 Hz) scaled by the bits per sample.
int32_t PreviewBufferSize(const WAVEFORMATEX* Format);
// Centres a dialog's frame horizontally, its top at a third of the free screen height.
void CenterDialogWindow(HWND Window);

class TZelCustomOpenDialog : public TZelCommonDialog {
  DECLARE_CLASS(TZelCustomOpenDialog, TZelCommonDialog)
  explicit TZelCustomOpenDialog(TComponent* AOwner);
  ~TZelCustomOpenDialog() override;

  // Runs the system's open dialog; true when the user chose a file.
  bool Execute() override;

  // The files of a multi-selection buffer: the folder, then the names, each NUL
  // terminated; a single token is the one file.
  static std::vector<std::string> GetFileNames(const char* Buffer, size_t Size);
  // The file a selection text names last: a quoted list after its folder gives its last
  // name with that folder, a plain path itself.
  static std::string LastSelectedFile(const std::string& Text);

  // The request Execute hands the system, built from the properties.
  std::unique_ptr<TZelOpenRequest> MakeRequest();

  // The template window while the dialog is open, else none.
  HWND GetDialogWindow() const { return FDialogWnd; }
  const std::string& GetTemplate() const { return FTemplate; }
  void SetTemplate(const std::string& Value) { FTemplate = Value; }
  TOpenOptions GetOptions() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }
  TOpenOptionsEx GetOptionsEx() const { return FOptionsEx; }
  void SetOptionsEx(TOpenOptionsEx Value) { FOptionsEx = Value; }
  // "Description|pattern|..."
  const std::string& GetFilter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  int GetFilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  const std::string& GetInitialDir() const { return FInitialDir; }
  // A trailing backslash goes, except at a drive root.
  void SetInitialDir(const std::string& Value);
  const std::string& GetTitle() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  const std::string& GetDefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  // The files chosen last.
  TStrings* GetFiles() const { return FFiles; }

  static std::vector<TPropInfo> PublishedProps();

  TNotifyEvent OnInitDialog, OnDoneDialog;
  TFileOKEvent OnFileOK;
  TFileSelectionEvent OnSelectionChange;
  TDialogCommandEvent OnCommand;

  // The one hook of these dialogs; a template window made by CreateDialogParam with a
  // request as its parameter runs it as its dialog procedure too.
  static INT_PTR CALLBACK HookProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

 protected:
  using TDialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEA);
  bool DoExecute(TDialogFunction Function);

  // What happens in the dialog; each fires its event.
  virtual void InitDialog();
  virtual void DoneDialog();
  virtual void FileOK(const std::string& FileName, bool& CanClose);
  virtual void SelectionChanged(const std::string& FileName);
  virtual void Command(HWND Wnd, HWND ParentWnd, int ControlId);

 private:
  // The dialog's answer to the system's file-OK notification of Request.
  bool FilesOK(const OPENFILENAMEA* Request);
  void Attach(HWND Wnd);
  void Detach();

  HWND FDialogWnd = nullptr;
  std::string FTemplate;
  TOpenOptions FOptions;
  TOpenOptionsEx FOptionsEx;
  std::string FFilter;
  int FFilterIndex = 1;
  std::string FInitialDir;
  std::string FTitle;
  std::string FDefaultExt;
  std::string FFileName;
  TStringList* FFiles;
  TStringList* FSelection;
};

// The dialog being shown by this unit, or none.
TZelCustomOpenDialog* CurrentOpenDialog();

class TZelWaveOpenDialog : public TZelCustomOpenDialog {
  DECLARE_CLASS(TZelWaveOpenDialog, TZelCustomOpenDialog)
  explicit TZelWaveOpenDialog(TComponent* AOwner);
  ~TZelWaveOpenDialog() override;
  void BeforeDestruction() override;

  TZelDeviceId GetDeviceID() const { return FDeviceID; }
  void SetDeviceID(TZelDeviceId Value) { FDeviceID = Value; }
  TColor GetForeColor() const { return FForeColor; }
  void SetForeColor(TColor Value) { FForeColor = Value; }
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  TColor GetLocatorColor() const { return FLocatorColor; }
  void SetLocatorColor(TColor Value) { FLocatorColor = Value; }
  bool GetPreview() const { return FPreview; }
  void SetPreview(bool Value) { FPreview = Value; }
  bool GetAutoPlay() const { return FAutoPlay; }
  void SetAutoPlay(bool Value) { FAutoPlay = Value; }

  // The preview chain; it exists only while the dialog window is open.
  TZelWaveFile* GetWaveFile() const { return FWaveFile.get(); }
  TZelADPCMConverter* GetConverter() const { return FConverter.get(); }
  TZelWaveOut* GetWaveOut() const { return FWaveOut.get(); }
  TZelWave* GetWave() const;
  bool GetUpdatePending() const { return FUpdatePending; }
  // The byte position the locator shows, -1 for none.
  int32_t GetLocatorPosition() const { return FLocatorPos; }
  // Whether the wave is drawn: 8- or 16-bit PCM of one or two channels with data.
  bool CanPreview() const;
  bool IsPlaying() const;

  static std::vector<TPropInfo> PublishedProps();

  // Sizes the preview output's buffers for the wave's format.
  void SetPreviewBufferSize();
  // Reads the whole wave and draws it column by column into Rect (its frame of two
  // pixels included) of DC; only with Preview on and a wave to draw.
  void DrawPreview(HDC DC, const RECT& Rect);
  // The format text, the picture, the enabled buttons and the drawing for the wave.
  void UpdatePreview();
  // Draws the picture into the picture area.
  void DrawFormatIcon();

 protected:
  void InitDialog() override;
  void DoneDialog() override;
  void FileOK(const std::string& FileName, bool& CanClose) override;
  void SelectionChanged(const std::string& FileName) override;
  void Command(HWND Wnd, HWND ParentWnd, int ControlId) override;
  // Called after each column DrawPreview draws, its progress mark included.
  virtual void ColumnDrawn(HDC, int) {}

 private:
  struct TColumn {
    int16_t LeftFirst, LeftSecond, RightFirst, RightSecond;
  };
  void PreviewWndProc(TMessage& Message);
  void PictureWndProc(TMessage& Message);
  void PaintPreview(HDC DC);
  void PaintPicture(HDC DC);
  void StartPlayback();
  void PlaybackStarted(TObject* Sender);
  void PlaybackStopped(TObject* Sender);
  void LocatorTimer(TObject* Sender);
  void MoveLocator(int32_t& Old, int32_t New);
  bool FormatPlayable();
  void FreeChain();
  TColumn* Columns() const { return static_cast<TColumn*>(FColumns); }

  TOwned<TZelWaveFile> FWaveFile;
  TOwned<TZelADPCMConverter> FConverter;
  TOwned<TZelWaveOut> FWaveOut;
  TZelDeviceId FDeviceID = MapperId;
  TOwned<TTimer> FLocatorTimer;
  void* FColumns = nullptr;
  int FColumnCount = 0;
  TColor FForeColor = clLime;
  TColor FColor = clBlack;
  TColor FLocatorColor = clRed;
  bool FPreview = false;
  bool FAutoPlay = false;
  bool FUpdatePending = false;
  int32_t FLocatorPos = -1;
  HWND FPreviewWnd = nullptr;
  WNDPROC FPreviewProc = nullptr, FPreviewInstance = nullptr;
  HWND FPictureWnd = nullptr;
  WNDPROC FPictureProc = nullptr, FPictureInstance = nullptr;
  TOwned<TBitmap> FDefaultPicture;
};

class TZelWaveSaveDialog : public TZelWaveOpenDialog {
  DECLARE_CLASS(TZelWaveSaveDialog, TZelWaveOpenDialog)
  explicit TZelWaveSaveDialog(TComponent* AOwner);

  // Runs the system's save dialog.
  bool Execute() override;

 protected:
  // Any name is taken; only OnFileOK may refuse it.
  void FileOK(const std::string& FileName, bool& CanClose) override;
};

void RegisterZelCstDlg();
