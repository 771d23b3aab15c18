/*
 * Runs the system's file, colour and print dialogs on behalf of components, and shows plain
 * message boxes. An Execute fills the API's request from the component's fields, makes the call
 * inside TaskModalDialog and takes results back only when the call reports acceptance.
 * TaskModalDialog publishes the component in the thread's runningDialog, which is where DialogHook
 * finds it to fire OnShow and later OnClose, so a system dialog started outside it raises neither
 * event. The print dialogs also start from the settings of the shared Printer() and write the
 * chosen printer and its mode back there.
 */
#include "Dialogs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Application.h"
#include "CallbackGuard.h"
#include "Forms.h"
#include "Printers.h"
#include "SysUtils.h"

// The classes registered without PROPS, TSaveDialog and TPrinterSetupDialog, define no
// PublishedProps of their own here.
IMPLEMENT_CLASS_PROPS(TCommonDialog, TComponent)
IMPLEMENT_CLASS_PROPS(TOpenDialog, TCommonDialog)
IMPLEMENT_CLASS(TSaveDialog, TOpenDialog)
IMPLEMENT_CLASS_PROPS(TColorDialog, TCommonDialog)
IMPLEMENT_CLASS_PROPS(TPrintDialog, TCommonDialog)
IMPLEMENT_CLASS(TPrinterSetupDialog, TPrintDialog)

const TEnumType OpenOptionType{
    "TOpenOption",
    {"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
     "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
     "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
     "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing", "ofDontAddToRecent",
     "ofForceShowHidden"}};
const TEnumType OpenOptionExType{"TOpenOptionEx", {"ofExNoPlacesBar"}};

namespace {

const TEnumType ColorDialogOptionType{"TColorDialogOption",
                                      {"cdFullOpen", "cdPreventFullOpen", "cdShowHelp", "cdSolidColor", "cdAnyColor"}};
const TEnumType PrintRangeType{"TPrintRange", {"prAllPages", "prSelection", "prPageNums"}};
const TEnumType PrintDialogOptionType{
    "TPrintDialogOption", {"poPrintToFile", "poPageNums", "poSelection", "poWarning", "poHelp", "poDisablePrintToFile"}};

// The flag of each option, in the order of TOpenOption.
constexpr DWORD OpenOptionFlags[] = {
    OFN_READONLY,          OFN_OVERWRITEPROMPT,  OFN_HIDEREADONLY,       OFN_NOCHANGEDIR,     OFN_SHOWHELP,
    OFN_NOVALIDATE,        OFN_ALLOWMULTISELECT, OFN_EXTENSIONDIFFERENT, OFN_PATHMUSTEXIST,   OFN_FILEMUSTEXIST,
    OFN_CREATEPROMPT,      OFN_SHAREAWARE,       OFN_NOREADONLYRETURN,   OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON,
    OFN_NOLONGNAMES,       0,                    OFN_NODEREFERENCELINKS, OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING,
    OFN_DONTADDTORECENT,   OFN_FORCESHOWHIDDEN,
};
// The conversion loops index the table from 0 to ofForceShowHidden, so an option added to the enum
// without a flag in the table must stop the build instead of shifting or overrunning it.
static_assert(std::size(OpenOptionFlags) == ofForceShowHidden + 1);

// The name buffer of a file dialog: a path, or many with multi-selection.
constexpr size_t SingleFileBuffer = MAX_PATH + 2;
// The two extra places in both sizes are for the closing NULs: DoExecute copies at most the size
// less 2, which leaves 260 characters for a single path.
constexpr size_t MultiFileBuffer = 65519 + 2;

// Global memory for a request's printer fields, freed unless handed on.
struct TGlobalBlock {
  HGLOBAL Handle = nullptr;
  ~TGlobalBlock() {
    if (Handle) GlobalFree(Handle);
  }
};

// Returns a movable block that the caller owns, the kind the print dialog expects because it may
// reallocate or replace it. On failure it throws, so the result is never null.
HGLOBAL GlobalCopy(const void* Data, size_t Size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, Size);
  if (!block) throw EOutOfMemory("Out of memory");
  std::memcpy(GlobalLock(block), Data, Size);
  GlobalUnlock(block);
  return block;
}

}  // namespace

void RegisterDialogsClasses() {
  RegisterClasses<TOpenDialog, TSaveDialog, TColorDialog, TPrintDialog, TPrinterSetupDialog>();
}

// ofOldStyleDialog has a zero flag and adds nothing here: DoExecute expresses it by leaving out
// OFN_EXPLORER.
DWORD OpenOptionsToFlags(TOpenOptions Options) {
  DWORD flags = 0;
  for (int i = 0; i <= ofForceShowHidden; ++i)
    if (Options.Contains(TOpenOption(i))) flags |= OpenOptionFlags[i];
  return flags;
}

DWORD OpenOptionsExToFlags(TOpenOptionsEx Options) { return Options.Contains(ofExNoPlacesBar) ? OFN_EX_NOPLACESBAR : 0; }

// Reverses OpenOptionsToFlags except for ofOldStyleDialog, whose zero flag can't be recognised.
// The result therefore can't replace a dialog's options as a whole without losing that one.
TOpenOptions FlagsToOpenOptions(DWORD Flags) {
  TOpenOptions options;
  for (int i = 0; i <= ofForceShowHidden; ++i)
    if (OpenOptionFlags[i] && (Flags & OpenOptionFlags[i])) options.Include(TOpenOption(i));
  return options;
}

// Reads NUL-separated strings up to an empty one or the end of the buffer. With several parts the
// first is the folder: "C:\Docs", "a.txt", "b.txt" become "C:\Docs\a.txt" and "C:\Docs\b.txt". An
// empty buffer gives an empty list.
std::vector<std::string> SplitFileNames(const char* Buffer, size_t Size) {
  std::vector<std::string> parts;
  size_t p = 0;
  while (p < Size && Buffer[p]) {
    size_t end = p;
    while (end < Size && Buffer[end]) ++end;
    parts.emplace_back(Buffer + p, end - p);
    p = end + 1;
  }
  // A single choice arrives as one full path with no separate folder, so it must not be taken for
  // a folder without files.
  if (parts.size() <= 1) return parts;
  std::string folder = parts.front();
  std::vector<std::string> files;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    // A name that begins with a backslash or with a drive root such as "D:\" already has its
    // place; putting the folder before it would make an invalid path.
    bool absolute = name.starts_with('\\') || (name.size() > 2 && name[1] == ':' && name[2] == '\\');
    files.push_back(absolute ? name : IncludeTrailingBackslash(folder) + name);
  }
  return files;
}

// ------------------------------------------------------------------------- TCommonDialog

std::vector<TPropInfo> TCommonDialog::PublishedProps() {
  using C = TCommonDialog;
  return {
      published::Bool<C>("Ctl3D", &C::GetCtl3D, &C::SetCtl3D),
      published::Int<C>("HelpContext", &C::GetHelpContext, &C::SetHelpContext),
      published::Event<C>("OnShow", &C::OnShow),
      published::Event<C>("OnClose", &C::OnClose),
  };
}

TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

void TCommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

void TCommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}

// Picks the owner before TaskModalDialog disables the windows: the active window if it belongs to
// a control, else the main form, else the application's window. The main form counts only if its
// window exists, so that asking for an owner doesn't create one. Without an Application the dialog
// has no owner.
HWND TCommonDialog::OwnerWindow() {
  if (HWND active = GetActiveWindow(); active && FindControl(active)) return active;
  if (Application && Application->GetMainForm() && Application->GetMainForm()->HandleAllocated())
    return Application->GetMainForm()->GetHandle();
  return Application ? Application->GetHandle() : nullptr;
}

namespace {
// Names the window property that ties a hooked window to its component, so WM_DESTROY finds the
// right one without relying on runningDialog.
constexpr const char* DialogProperty = "TCommonDialog";
}

namespace {
// The dialog whose system dialog runs on this thread: its hook finds it here.
thread_local TCommonDialog* runningDialog = nullptr;
}  // namespace

// Serves as the hook of all the dialogs here. It answers 1 to WM_INITDIALOG, which leaves the
// initial focus to the system, and 0 otherwise, which lets the dialog's own processing go on.
UINT_PTR CALLBACK TCommonDialog::DialogHook(HWND Wnd, UINT Msg, WPARAM, LPARAM) {
  if (Msg == WM_INITDIALOG) {
    TCommonDialog* dialog = runningDialog;
    if (!dialog) return 0;
    SetPropA(Wnd, DialogProperty, dialog);
    // An explorer-style file dialog hooks a child window inside the dialog.
    HWND window = (GetWindowLongPtrA(Wnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(Wnd) : Wnd;
    // The handle is set before OnShow and cleared only after OnClose, so both handlers can reach
    // the dialog's window through the component.
    dialog->SetHandle(window);
    GuardedCall([&] { dialog->DoShow(); }, dialog);
    return 1;
  }
  if (Msg == WM_DESTROY) {
    // Removing the property yields the component and detaches it in one step; a window that never
    // got one gives null and fires no OnClose.
    if (auto* dialog = static_cast<TCommonDialog*>(RemovePropA(Wnd, DialogProperty))) {
      GuardedCall([&] { dialog->DoClose(); }, dialog);
      dialog->SetHandle(nullptr);
    }
  }
  return 0;
}

// Runs Task with the thread's other windows disabled, then puts everything back. Saving the
// previous runningDialog lets a handler of one dialog open another: when the inner one ends, the
// outer is current again.
bool TCommonDialog::TaskModalDialog(const std::function<bool()>& Task) {
  HWND activeWindow = GetActiveWindow();
  HWND focus = GetFocus();
  TTaskWindowList disabled = DisableTaskWindows(nullptr);
  TCommonDialog* outer = runningDialog;
  runningDialog = this;
  // A destructor does the restoring, so it also happens when Task throws. The windows are enabled
  // before one is activated, and the focus comes last because activation can move it. IsWindow
  // skips windows destroyed while the dialog was up.
  struct Restore {
    TTaskWindowList& Disabled;
    HWND Active, Focus;
    TCommonDialog* Outer;
    ~Restore() {
      runningDialog = Outer;
      EnableTaskWindows(Disabled);
      if (Active && IsWindow(Active)) SetActiveWindow(Active);
      if (Focus && IsWindow(Focus)) SetFocus(Focus);
    }
  } restore{disabled, activeWindow, focus, outer};
  return Task();
}

// ------------------------------------------------------------------------- TOpenDialog

std::vector<TPropInfo> TOpenDialog::PublishedProps() {
  using C = TOpenDialog;
  return {
      published::Str<C>("DefaultExt", &C::GetDefaultExt, &C::SetDefaultExt),
      published::Str<C>("FileName", &C::GetFileName, &C::SetFileName),
      published::Str<C>("Filter", &C::GetFilter, &C::SetFilter),
      published::Int<C>("FilterIndex", &C::GetFilterIndex, &C::SetFilterIndex),
      published::Str<C>("InitialDir", &C::GetInitialDir, &C::SetInitialDir),
      published::SetOf<C>("Options", &C::GetOptions, &C::SetOptions, OpenOptionType),
      published::SetOf<C>("OptionsEx", &C::GetOptionsEx, &C::SetOptionsEx, OpenOptionExType),
      published::Str<C>("Title", &C::GetTitle, &C::SetTitle),
  };
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(NewObject<TStringList>()) {}

TOpenDialog::~TOpenDialog() { FFiles->Free(); }

bool TOpenDialog::Execute() { return DoExecute(GetOpenFileNameA); }

bool TSaveDialog::Execute() { return DoExecute(GetSaveFileNameA); }

// Shared by the open and save dialogs, which differ only in the API function passed in.
bool TOpenDialog::DoExecute(TDialogFunction Function) {
  // The list is emptied before the dialog runs, so after a cancel it is empty while FFileName
  // still holds the earlier name.
  FFiles->Clear();
  std::string filter = FFilter;
  // The API wants NUL-separated pairs closed by an extra NUL: "Text|*.txt" becomes "Text", NUL,
  // "*.txt" and the closing NULs. The string's own length keeps the embedded NULs in place.
  if (!filter.empty()) {
    std::replace(filter.begin(), filter.end(), '|', '\0');
    filter.append(2, '\0');
  }
  std::vector<char> buffer(FOptions.Contains(ofAllowMultiSelect) ? MultiFileBuffer : SingleFileBuffer, '\0');
  // The name the dialog starts from stays inside the buffer, which ends in two NULs.
  std::memcpy(buffer.data(), FFileName.data(), std::min(FFileName.size(), buffer.size() - 2));

  // The request only points at the filter, the buffer and the member strings, so these must
  // outlive the call below.
  OPENFILENAMEA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = OwnerWindow();
  request.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  // A negative index would turn into a huge unsigned number, so it is raised to 0.
  request.nFilterIndex = DWORD(std::max(FFilterIndex, 0));
  request.lpstrFile = buffer.data();
  request.nMaxFile = DWORD(buffer.size());
  request.lpstrInitialDir = FInitialDir.empty() ? nullptr : FInitialDir.c_str();
  request.lpstrTitle = FTitle.empty() ? nullptr : FTitle.c_str();
  request.lpstrDefExt = FDefaultExt.empty() ? nullptr : FDefaultExt.c_str();
  request.Flags = OpenOptionsToFlags(FOptions) | OFN_ENABLEHOOK;
  if (!FOptions.Contains(ofOldStyleDialog)) request.Flags |= OFN_EXPLORER;
  request.FlagsEx = OpenOptionsExToFlags(FOptionsEx);
  request.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(&TCommonDialog::DialogHook);

  // Taken before the call because the dialog itself can change the process's current folder.
  const std::string folderBefore = GetCurrentDir();
  bool accepted = TaskModalDialog([&] { return Function(&request) != FALSE; });
  if (accepted) {
    std::vector<std::string> names;
    if (FOptions.Contains(ofAllowMultiSelect)) names = SplitFileNames(buffer.data(), buffer.size());
    else names.emplace_back(buffer.data(), strnlen(buffer.data(), buffer.size()));
    for (const std::string& name : names) FFiles->Add(name);
    FFileName = names.empty() ? std::string() : names.front();
    TOpenOptions returned = FlagsToOpenOptions(request.Flags);
    // Only these two options report something about the user's choice; the others stay as the
    // component set them.
    for (TOpenOption option : {ofExtensionDifferent, ofReadOnly})
      if (returned.Contains(option)) FOptions.Include(option);
      else FOptions.Exclude(option);
    FFilterIndex = int(request.nFilterIndex);
  }
  // The current folder follows the choice, as Windows has it, unless asked not to.
  if (FOptions.Contains(ofNoChangeDir) || !accepted || FFileName.empty()) SetCurrentDir(folderBefore);
  else SetCurrentDir(ExtractFilePath(FFileName));
  return accepted;
}

// ------------------------------------------------------------------------- TColorDialog

std::vector<TPropInfo> TColorDialog::PublishedProps() {
  using C = TColorDialog;
  return {
      published::Int<C>("Color", &C::GetColor, &C::SetColor, &ColorIdents()),
      published::Object<C>("CustomColors", &C::GetCustomColors, &C::SetCustomColors),
      published::SetOf<C>("Options", &C::GetOptions, &C::SetOptions, ColorDialogOptionType),
  };
}

TColorDialog::TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner), FCustomColors(NewObject<TStringList>()) {}

TColorDialog::~TColorDialog() { FCustomColors->Free(); }

// The sixteen custom colours travel through FCustomColors as lines from "ColorA" to "ColorP".
// After a cancel the edited slots are dropped with the local array and the list stays as it was.
bool TColorDialog::Execute() {
  COLORREF custom[16];
  for (int i = 0; i < 16; ++i) {
    std::string value = FCustomColors->GetValues(std::string("Color") + char('A' + i));
    // The text is hexadecimal in COLORREF order, blue first: "FF0000" is read as $FF0000, pure
    // blue. A missing or unreadable entry gives white.
    custom[i] = value.empty() ? 0xFFFFFF : COLORREF(StrToIntDef("$" + value, 0xFFFFFF));
  }
  CHOOSECOLORA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = OwnerWindow();
  request.rgbResult = COLORREF(ColorToRGB(FColor));
  request.lpCustColors = custom;
  request.Flags = CC_RGBINIT | CC_ENABLEHOOK;
  if (FOptions.Contains(cdFullOpen)) request.Flags |= CC_FULLOPEN;
  if (FOptions.Contains(cdPreventFullOpen)) request.Flags |= CC_PREVENTFULLOPEN;
  if (FOptions.Contains(cdShowHelp)) request.Flags |= CC_SHOWHELP;
  if (FOptions.Contains(cdSolidColor)) request.Flags |= CC_SOLIDCOLOR;
  if (FOptions.Contains(cdAnyColor)) request.Flags |= CC_ANYCOLOR;
  request.lpfnHook = reinterpret_cast<LPCCHOOKPROC>(&TCommonDialog::DialogHook);
  bool accepted = TaskModalDialog([&] { return ChooseColorA(&request) != FALSE; });
  if (accepted) {
    FColor = TColor(request.rgbResult);
    FCustomColors->BeginUpdate();
    FCustomColors->Clear();
    for (int i = 0; i < 16; ++i)
      FCustomColors->Add(std::string("Color") + char('A' + i) + "=" + Format("%.6X", {int(custom[i])}));
    FCustomColors->EndUpdate();
  }
  return accepted;
}

// ------------------------------------------------------------------------- TPrintDialog

std::vector<TPropInfo> TPrintDialog::PublishedProps() {
  using C = TPrintDialog;
  return {
      published::Bool<C>("Collate", &C::GetCollate, &C::SetCollate),
      published::Int<C>("Copies", &C::GetCopies, &C::SetCopies),
      published::Int<C>("FromPage", &C::GetFromPage, &C::SetFromPage),
      published::Int<C>("MinPage", &C::GetMinPage, &C::SetMinPage),
      published::Int<C>("MaxPage", &C::GetMaxPage, &C::SetMaxPage),
      published::SetOf<C>("Options", &C::GetOptions, &C::SetOptions, PrintDialogOptionType),
      published::Enum<C>("PrintRange", &C::GetPrintRange, &C::SetPrintRange, PrintRangeType),
      published::Bool<C>("PrintToFile", &C::GetPrintToFile, &C::SetPrintToFile),
      published::Int<C>("ToPage", &C::GetToPage, &C::SetToPage),
  };
}

// Runs PrintDlgA with the given flags and passes an accepted choice on to the printer. Request is
// filled completely here, so callers may hand it in uninitialised. Its two memory handles are
// freed on return: callers may read only the plain fields such as Flags and nCopies.
bool TPrintDialog::RunPrintDialog(DWORD Flags, PRINTDLGA& Request) {
  TPrinter* printer = Printer();
  TGlobalBlock devMode, devNames;
  // The dialog starts from the printer's choice; without any printer it starts empty.
  std::string device;
  try {
    device = printer->GetPrinterName();
    const DEVMODEA* mode = printer->GetDevMode();
    devMode.Handle = GlobalCopy(mode, mode->dmSize + mode->dmDriverExtra);
  } catch (const EPrinter&) {
    device.clear();
  }
  if (!device.empty()) {
    const std::string driver = "winspool", port;
    // The strings follow the DEVNAMES header, whose space is reserved first and filled in once the
    // offsets are known. With an 8-byte header, "winspool" starts at 8, the device at 17, and
    // after a device named "Laser" the empty port at 23.
    std::vector<char> names(sizeof(DEVNAMES));
    auto append = [&](const std::string& S) {
      WORD offset = WORD(names.size());
      names.insert(names.end(), S.begin(), S.end());
      names.push_back('\0');
      return offset;
    };
    DEVNAMES header{};
    header.wDriverOffset = append(driver);
    header.wDeviceOffset = append(device);
    header.wOutputOffset = append(port);
    std::memcpy(names.data(), &header, sizeof header);
    devNames.Handle = GlobalCopy(names.data(), names.size());
  }
  Request = PRINTDLGA{};
  Request.lStructSize = sizeof Request;
  Request.hwndOwner = OwnerWindow();
  Request.hDevMode = devMode.Handle;
  Request.hDevNames = devNames.Handle;
  Request.Flags = Flags;
  // Which hook a setup dialog calls differs between systems: it gets both.
  Request.Flags |= PD_ENABLESETUPHOOK | PD_ENABLEPRINTHOOK;
  Request.lpfnSetupHook = reinterpret_cast<LPSETUPHOOKPROC>(&TCommonDialog::DialogHook);
  Request.lpfnPrintHook = reinterpret_cast<LPPRINTHOOKPROC>(&TCommonDialog::DialogHook);
  Request.nCopies = WORD(std::max(FCopies, 1));
  Request.nFromPage = WORD(FFromPage);
  Request.nToPage = WORD(FToPage);
  Request.nMinPage = WORD(FMinPage);
  Request.nMaxPage = WORD(FMaxPage);
  // False stands for a failed call as well as for a cancel.
  bool accepted = TaskModalDialog([&] { return PrintDlgA(&Request) != FALSE; });
  // The dialog may have replaced the blocks: the request's are the ones to free.
  devMode.Handle = Request.hDevMode;
  devNames.Handle = Request.hDevNames;
  if (accepted && Request.hDevNames) {
    auto* names = static_cast<const DEVNAMES*>(GlobalLock(Request.hDevNames));
    std::string chosen = reinterpret_cast<const char*>(names) + names->wDeviceOffset;
    GlobalUnlock(Request.hDevNames);
    // A printer missing from the list gives a negative index; then neither the selection nor the
    // mode changes, since a DEVMODE belongs to the driver of its own printer.
    int index = printer->GetPrinters()->IndexOf(chosen);
    if (index >= 0) printer->SetPrinterIndex(index);
    if (Request.hDevMode) {
      auto* mode = static_cast<const DEVMODEA*>(GlobalLock(Request.hDevMode));
      // Unlocks the block even if SetDevMode throws, and before devMode frees it at the end of the
      // method.
      struct Unlock {
        HGLOBAL H;
        ~Unlock() { GlobalUnlock(H); }
      } unlock{Request.hDevMode};
      if (index >= 0) printer->SetDevMode(mode);
    }
  }
  return accepted;
}

bool TPrintDialog::Execute() {
  DWORD flags = 0;
  if (FCollate) flags |= PD_COLLATE;
  switch (FPrintRange) {
    case prAllPages: break;
    case prSelection: flags |= PD_SELECTION; break;
    case prPageNums: flags |= PD_PAGENUMS; break;
  }
  if (FPrintToFile) flags |= PD_PRINTTOFILE;
  // The API shows these choices by default, so a missing option adds the flag that hides or
  // disables its part of the dialog.
  if (!FOptions.Contains(poPrintToFile)) flags |= PD_HIDEPRINTTOFILE;
  if (FOptions.Contains(poDisablePrintToFile)) flags |= PD_DISABLEPRINTTOFILE;
  if (!FOptions.Contains(poPageNums)) flags |= PD_NOPAGENUMS;
  if (!FOptions.Contains(poSelection)) flags |= PD_NOSELECTION;
  if (FOptions.Contains(poHelp)) flags |= PD_SHOWHELP;
  if (!FOptions.Contains(poWarning)) flags |= PD_NOWARNING;
  PRINTDLGA request;
  bool accepted = RunPrintDialog(flags, request);
  if (accepted) {
    FCollate = (request.Flags & PD_COLLATE) != 0;
    FPrintToFile = (request.Flags & PD_PRINTTOFILE) != 0;
    // With neither flag set the range is all pages, the counterpart of prAllPages adding no flag
    // above.
    FPrintRange = (request.Flags & PD_SELECTION) ? prSelection : (request.Flags & PD_PAGENUMS) ? prPageNums : prAllPages;
    FFromPage = request.nFromPage;
    FToPage = request.nToPage;
    // For example, a request count of 1 with dmCopies 3 ends as 3, while dmCopies 1 leaves the
    // request's count.
    FCopies = request.nCopies;
    // A driver that copies by itself keeps the count in the settings.
    if (const DEVMODEA* mode = Printer()->GetDevMode(); mode && (mode->dmFields & DM_COPIES) && mode->dmCopies > 1)
      FCopies = mode->dmCopies;
  }
  return accepted;
}

// Takes nothing back into its own fields: an accepted setup shows only in the shared printer's
// selection and mode.
bool TPrinterSetupDialog::Execute() {
  PRINTDLGA request;
  return RunPrintDialog(PD_PRINTSETUP, request);
}

void ShowMessage(const std::string& Msg) {
  ShowMessageBox(Msg, Application ? Application->GetTitle() : std::string(), MB_OK);
}
