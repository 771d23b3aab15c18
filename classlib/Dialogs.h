// The common dialogs: components that run a system dialog (comdlg32) modally, owned by
// the active form, and ShowMessage.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <functional>
#include <string>

#include "Colors.h"
#include "Component.h"
#include "Lists.h"

class TCommonDialog : public TComponent {
  DECLARE_CLASS(TCommonDialog, TComponent)
  explicit TCommonDialog(TComponent* AOwner);

  // Shows the dialog; true when the user accepted it.
  virtual bool Execute() = 0;

  bool GetCtl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value) { FCtl3D = Value; }
  int GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  // The dialog's window while it is shown.
  HWND GetHandle() const { return FHandle; }

  // The dialog window has appeared / is going.
  TNotifyEvent OnShow, OnClose;
  static std::vector<TPropInfo> PublishedProps();

 protected:
  // Runs Task (the system dialog call) with the other windows of the task disabled;
  // afterwards, whatever happened, they are enabled again and the active window and
  // the focus are what they were.
  bool TaskModalDialog(const std::function<bool()>& Task);
  // The window that owns the dialog: the active window of the program, else the main
  // form, else the application's window.
  static HWND OwnerWindow();
  // The hook every dialog of this unit runs with: it takes the dialog window at its
  // start (the explorer-style file dialogs' parent of the hook window) and at its end,
  // and calls DoShow and DoClose, for the dialog that TaskModalDialog runs.
  static UINT_PTR CALLBACK DialogHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  virtual void DoShow();
  virtual void DoClose();
  void SetHandle(HWND Window) { FHandle = Window; }

 private:
  bool FCtl3D = true;
  int FHelpContext = 0;
  HWND FHandle = nullptr;
};

// ------------------------------------------------------------------------- file dialogs

enum TOpenOption {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
  ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
  ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
  ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing,
  ofDontAddToRecent, ofForceShowHidden,
};
using TOpenOptions = TSet<TOpenOption>;
enum TOpenOptionEx { ofExNoPlacesBar };
using TOpenOptionsEx = TSet<TOpenOptionEx>;
extern const TEnumType OpenOptionType;
extern const TEnumType OpenOptionExType;

// The file dialogs' flags (OFN_) of the options: one flag for each option. The old
// style has no flag; it only leaves out OFN_EXPLORER.
DWORD OpenOptionsToFlags(TOpenOptions Options);
DWORD OpenOptionsExToFlags(TOpenOptionsEx Options);
// The options whose flags are set.
TOpenOptions FlagsToOpenOptions(DWORD Flags);

// The chosen files of a file dialog's buffer: a single path, or (several files) the
// folder followed by the names, each NUL-terminated and the whole ending in two NULs.
std::vector<std::string> SplitFileNames(const char* Buffer, size_t Size);

class TOpenDialog : public TCommonDialog {
  DECLARE_CLASS(TOpenDialog, TCommonDialog)
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;

  bool Execute() override;

  // "Description|pattern|Description|pattern".
  const std::string& GetFilter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  // 1-based; the dialog returns the one chosen.
  int GetFilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  const std::string& GetDefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
  // The first chosen file; the dialog starts from it (cut to what its buffer holds).
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  // Every chosen file, with its folder.
  TStrings* GetFiles() const { return FFiles; }
  const std::string& GetInitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
  const std::string& GetTitle() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  // Without ofNoChangeDir the current folder becomes the chosen file's.
  TOpenOptions GetOptions() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }
  TOpenOptionsEx GetOptionsEx() const { return FOptionsEx; }
  void SetOptionsEx(TOpenOptionsEx Value) { FOptionsEx = Value; }

  static std::vector<TPropInfo> PublishedProps();

 protected:
  using TDialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEA);
  bool DoExecute(TDialogFunction Function);

 private:
  std::string FFilter;
  int FFilterIndex = 1;
  std::string FDefaultExt;
  std::string FFileName;
  TStringList* FFiles;
  std::string FInitialDir;
  std::string FTitle;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
  TOpenOptionsEx FOptionsEx;
};

class TSaveDialog : public TOpenDialog {
  DECLARE_CLASS(TSaveDialog, TOpenDialog)
  using TOpenDialog::TOpenDialog;
  bool Execute() override;
};

// ------------------------------------------------------------------------- colour dialog

enum TColorDialogOption { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = TSet<TColorDialogOption>;

class TColorDialog : public TCommonDialog {
  DECLARE_CLASS(TColorDialog, TCommonDialog)
  explicit TColorDialog(TComponent* AOwner);
  ~TColorDialog() override;

  bool Execute() override;

  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  // The sixteen custom colours as "ColorA=RRGGBB" .. "ColorP=..." (hexadecimal, blue in
  // the high byte as TColor has it); missing ones are white. The dialog writes all back.
  TStrings* GetCustomColors() const { return FCustomColors; }
  void SetCustomColors(TStrings* Value) { FCustomColors->Assign(Value); }
  TColorDialogOptions GetOptions() const { return FOptions; }
  void SetOptions(TColorDialogOptions Value) { FOptions = Value; }

  static std::vector<TPropInfo> PublishedProps();

 private:
  TColor FColor = clBlack;
  TStringList* FCustomColors;
  TColorDialogOptions FOptions;
};

// ------------------------------------------------------------------------- printer dialogs

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = TSet<TPrintDialogOption>;

// The print dialog starts from the application's printer and its settings; accepted,
// the printer takes the chosen printer and settings for the jobs that follow.
class TPrintDialog : public TCommonDialog {
  DECLARE_CLASS(TPrintDialog, TCommonDialog)
  using TCommonDialog::TCommonDialog;

  bool Execute() override;

  int GetCopies() const { return FCopies; }
  void SetCopies(int Value) { FCopies = Value; }
  bool GetCollate() const { return FCollate; }
  void SetCollate(bool Value) { FCollate = Value; }
  int GetFromPage() const { return FFromPage; }
  void SetFromPage(int Value) { FFromPage = Value; }
  int GetToPage() const { return FToPage; }
  void SetToPage(int Value) { FToPage = Value; }
  int GetMinPage() const { return FMinPage; }
  void SetMinPage(int Value) { FMinPage = Value; }
  int GetMaxPage() const { return FMaxPage; }
  void SetMaxPage(int Value) { FMaxPage = Value; }
  TPrintRange GetPrintRange() const { return FPrintRange; }
  void SetPrintRange(TPrintRange Value) { FPrintRange = Value; }
  bool GetPrintToFile() const { return FPrintToFile; }
  void SetPrintToFile(bool Value) { FPrintToFile = Value; }
  TPrintDialogOptions GetOptions() const { return FOptions; }
  void SetOptions(TPrintDialogOptions Value) { FOptions = Value; }

  static std::vector<TPropInfo> PublishedProps();

 protected:
  // Runs PrintDlg with these flags on top of the printer's; true when accepted.
  bool RunPrintDialog(DWORD Flags, PRINTDLGA& Request);

 private:
  int FCopies = 0;
  bool FCollate = false;
  int FFromPage = 0, FToPage = 0, FMinPage = 0, FMaxPage = 0;
  TPrintRange FPrintRange = prAllPages;
  bool FPrintToFile = false;
  TPrintDialogOptions FOptions;
};

// The printer setup dialog: the printer, paper and orientation.
class TPrinterSetupDialog : public TPrintDialog {
  DECLARE_CLASS(TPrinterSetupDialog, TPrintDialog)
  using TPrintDialog::TPrintDialog;
  bool Execute() override;
};

// A box with the message, the application's title and an OK button.
void ShowMessage(const std::string& Msg);

// Registers the dialogs for stored forms.
void RegisterDialogsClasses();
