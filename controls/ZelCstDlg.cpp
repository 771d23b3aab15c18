/*
 * Runs the system's open and save dialogs with a hook and adds a wave preview: format text,
 * picture, waveform and playback. DoExecute passes a request from MakeRequest, whose custom data
 * brings the object to HookProc; until WM_DESTROY the hook finds it through currentDialog and
 * turns messages into virtual calls. The wave dialog builds its chain of file, converter and
 * output in InitDialog and frees it in DoneDialog, so GetWave gives null outside that span. A new
 * selection loads the file and starts a short timer, after which UpdatePreview fills FColumns, and
 * later paints read those columns instead of the file.
 */
#include "ZelCstDlg.h"

#include <algorithm>
#include <cstring>

#include "classlib/Application.h"
#include "classlib/CallbackGuard.h"
#include "classlib/Forms.h"
#include "classlib/MessageWindow.h"
#include "classlib/Screen.h"
#include "classlib/SysUtils.h"
#include "engine/ZelACMDlg.h"
#include "engine/ZelADCvt.h"
#include "engine/ZelDIB.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavOut.h"
#include "engine/ZelWave.h"
#include "engine/ZelWaveIO.h"

IMPLEMENT_CLASS_PROPS(TZelCustomOpenDialog, TZelCommonDialog)
IMPLEMENT_CLASS_PROPS(TZelWaveOpenDialog, TZelCustomOpenDialog)
IMPLEMENT_CLASS(TZelWaveSaveDialog, TZelWaveOpenDialog)

namespace {

// The dialog whose window is open. Attach sets it and Detach clears it, because hook messages
// after WM_INITDIALOG carry no pointer to the object.
TZelCustomOpenDialog* currentDialog = nullptr;

constexpr size_t SingleFileChars = MAX_PATH;
constexpr size_t MultiFileChars = 65519;
constexpr size_t MaxTemplateName = 257;
// Size of the buffer for the selection text that CDN_SELCHANGE asks for; one more byte is
// allocated so that a NUL always follows.
constexpr int SelectionPathChars = 8192;
// The output's buffer size until a format is known; PreviewBufferSize also returns it for a null
// format.
constexpr size_t BufferBytes = 32768;
constexpr int PreviewBuffers = 10;
constexpr int32_t PreviewIOBuffer = 131072;

bool IsAbsoluteName(const std::string& Name) {
  // "C:\" alone is three characters and does not count; "C:\a" does. Any leading backslash counts
  // too, which covers network names.
  return Name.starts_with('\\') || (Name.size() > 3 && Name[1] == ':' && Name[2] == '\\');
}

// Folder and name with one backslash between them: a drive root ends in one already.
std::string JoinPath(const std::string& Folder, const std::string& Name) {
  if (Folder.empty() || Folder.back() == '\\') return Folder + Name;
  return Folder + "\\" + Name;
}

// Shows the hourglass while it lives.
struct THourGlass {
  TCursor Saved = crDefault;
  THourGlass() {
    // Screen may be null, in which case neither constructor nor destructor touches the cursor.
    if (!Screen) return;
    Saved = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
  }
  ~THourGlass() {
    if (Screen) Screen->SetCursor(Saved);
  }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;
};

// A GDI pen or brush selected into a DC while it lives.
class TSelected {
 public:
  // Takes ownership of Object: the caller creates it inline and must not delete it. The DC has to
  // outlive this object.
  TSelected(HDC DC, HGDIOBJ Object) : FDC(DC), FObject(Object), FOld(SelectObject(DC, Object)) {}
  ~TSelected() {
    // The old object goes back first, since GDI does not delete a pen or brush that is still
    // selected into a DC.
    SelectObject(FDC, FOld);
    DeleteObject(FObject);
  }
  TSelected(const TSelected&) = delete;
  TSelected& operator=(const TSelected&) = delete;

 private:
  HDC FDC;
  HGDIOBJ FObject, FOld;
};

void FillColor(HDC DC, const RECT& R, TColor Color) {
  // ColorToRGB turns a system colour constant into a real RGB value, which CreateSolidBrush needs.
  HBRUSH brush = CreateSolidBrush(COLORREF(ColorToRGB(Color)));
  FillRect(DC, &R, brush);
  DeleteObject(brush);
}

// An off-screen copy of a window's client area, copied to the window at the end.
class TOffscreen {
 public:
  // The bitmap is made compatible with Target and not with the new memory DC, which starts with a
  // monochrome bitmap and would give a monochrome copy. A size of zero is raised to 1 so that a
  // real bitmap is created. The members initialise in declaration order, so FDC and FBitmap exist
  // before FOld selects one into the other.
  TOffscreen(HDC Target, int Width, int Height)
      : FTarget(Target),
        FWidth(Width),
        FHeight(Height),
        FDC(CreateCompatibleDC(Target)),
        FBitmap(CreateCompatibleBitmap(Target, std::max(Width, 1), std::max(Height, 1))),
        FOld(SelectObject(FDC, FBitmap)) {}
  ~TOffscreen() {
    // The copy happens in the destructor, so a paint method may return early and still show what
    // it drew. Objects selected into the DC must be declared after this one, so that they are
    // released before the DC goes.
    BitBlt(FTarget, 0, 0, FWidth, FHeight, FDC, 0, 0, SRCCOPY);
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  TOffscreen(const TOffscreen&) = delete;
  TOffscreen& operator=(const TOffscreen&) = delete;
  HDC DC() const { return FDC; }

 private:
  HDC FTarget;
  int FWidth, FHeight;
  HDC FDC;
  HBITMAP FBitmap;
  HGDIOBJ FOld;
};

// The y of a 16-bit sample value in the inner rectangle R, kept inside it.
int SampleY(const RECT& R, int Value) {
  const int h = R.bottom - R.top;
  // Maps -32767 .. 32767 onto the height with the largest value on top. With top 0 and bottom 100,
  // value 0 gives 99 - 50 = 49, and 32767 gives 99 - 100 = -1, which the clamp brings back to 0.
  const int y = R.bottom - 1 - MulDiv(Value + 32767, h, 65535);
  return std::clamp(y, int(R.top), int(R.bottom - 1));
}

}  // namespace

// ---- Helpers -------------------------------------------------------------------------

bool NewStyleControls() { return IsWin9xFamily() || IsWinNT4OrLater(); }

// Tells whether the system takes the full OPENFILENAMEA with its FlagsEx field; MakeRequest uses
// the shorter structure elsewhere.
bool ExtendedDialogSize() { return IsWin2000() || IsWinXP() || IsWinME(); }

std::string DialogFilter(const std::string& Filter) {
  if (Filter.empty()) return Filter;
  std::string s = Filter;
  std::replace(s.begin(), s.end(), '|', '\0');
  // The system reads pairs of strings up to an empty one: "Wave|*.wav" becomes "Wave", NUL,
  // "*.wav", NUL, NUL. An empty filter is returned as it is, and MakeRequest then passes a null
  // pointer.
  s.append(2, '\0');
  return s;
}

size_t FileBufferChars(TOpenOptions Options) {
  return Options.Contains(ofAllowMultiSelect) ? MultiFileChars : SingleFileChars;
}

std::string DialogTemplateName(const std::string& Template, bool NewStyle) {
  // The name is cut before "OLD" is added, so the suffix is never lost to the limit.
  const std::string name = Template.substr(0, MaxTemplateName);
  if (!NewStyle) {
    // Without an old-style variant the dialog keeps the explorer template.
    const std::string old = name + "OLD";
    if (FindResourceA(GetModuleHandleA(nullptr), old.c_str(), MAKEINTRESOURCEA(5) /* RT_DIALOG */)) return old;
  }
  return name;
}

// Picks a base from the sample rate and scales it by the sample width. For 44100 Hz and 16 bits
// the base is 3072 and the result 6144 bytes; at 22050 Hz and 16 bits it is 1024 * 2 = 2048.
int32_t PreviewBufferSize(const WAVEFORMATEX* Format) {
  if (!Format) return int32_t(BufferBytes);
  const DWORD rate = Format->nSamplesPerSec;
  // Rates above 48000 Hz share the largest base, so the size never grows from call to call.
  int32_t base = rate < 15001 ? 512 : rate < 24001 ? 1024 : rate < 32001 ? 2048 : rate < 48001 ? 3072 : 4096;
  const int bits = Format->wBitsPerSample;
  if (bits == 1) return base / 16;
  if (bits >= 2 && bits <= 4) return base / 8;
  if (bits >= 5 && bits <= 7) return base / 4;
  if (bits >= 9 && bits <= 16) return base * 2;
  return base * 4;
}

void CenterDialogWindow(HWND Window) {
  RECT r;
  if (!Window || !GetWindowRect(Window, &r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Centred across, but only a third of the free height lies above: a 480 pixel window on a 1080
  // pixel screen gets top 200. A window taller than the screen starts at 0, which keeps its
  // caption in reach.
  SetWindowPos(Window, nullptr, (sw - w) / 2, std::max((sh - h) / 3, 0), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TZelCustomOpenDialog* CurrentOpenDialog() { return currentDialog; }

// ---- TZelCustomOpenDialog ------------------------------------------------------------

std::vector<TPropInfo> TZelCustomOpenDialog::PublishedProps() { return {}; }

TZelCustomOpenDialog::TZelCustomOpenDialog(TComponent* AOwner)
    : TZelCommonDialog(AOwner), FFiles(NewObject<TStringList>()), FSelection(NewObject<TStringList>()) {}

TZelCustomOpenDialog::~TZelCustomOpenDialog() {
  if (currentDialog == this) currentDialog = nullptr;
  FSelection->Free();
  FFiles->Free();
}

void TZelCustomOpenDialog::SetInitialDir(const std::string& Value) {
  std::string dir = Value;
  // Drops one closing backslash, so "C:\Snd\" becomes "C:\Snd". "C:\" keeps its own, because "C:"
  // would mean the drive's current folder, and a lone "\" stays as well.
  if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
  FInitialDir = dir;
}

// Splits the dialog's result buffer at its NULs, stopping at an empty string or at Size. One token
// is a full path and is returned alone. With more, the first is the folder: "C:\Snd", "a.wav",
// "b.wav" give "C:\Snd\a.wav" and "C:\Snd\b.wav". A null or empty buffer gives an empty list.
std::vector<std::string> TZelCustomOpenDialog::GetFileNames(const char* Buffer, size_t Size) {
  std::vector<std::string> tokens;
  for (size_t p = 0; Buffer && p < Size && Buffer[p];) {
    const size_t length = strnlen(Buffer + p, Size - p);
    tokens.emplace_back(Buffer + p, length);
    p += length + 1;
  }
  if (tokens.size() <= 1) return tokens;
  std::vector<std::string> files;
  for (size_t i = 1; i < tokens.size(); ++i)
    files.push_back(IsAbsoluteName(tokens[i]) ? tokens[i] : JoinPath(tokens[0], tokens[i]));
  return files;
}

// Text without quotes is a single path and comes back unchanged. Otherwise the quoted names are
// collected and the last is joined to the folder: C:\Snd\"a.wav" "b.wav" gives C:\Snd\b.wav. A
// missing closing quote makes the rest of the text the name.
std::string TZelCustomOpenDialog::LastSelectedFile(const std::string& Text) {
  const size_t firstQuote = Text.find('"');
  if (firstQuote == std::string::npos) return Text;
  std::string folder = Text.substr(0, firstQuote);
  std::vector<std::string> names;
  for (size_t p = firstQuote; p < Text.size();) {
    const size_t open = Text.find('"', p);
    if (open == std::string::npos) break;
    const size_t close = Text.find('"', open + 1);
    names.push_back(Text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    if (close == std::string::npos) break;
    p = close + 1;
  }
  if (names.empty()) return Text;
  // A list without a folder in front carries the folder as its first entry.
  if (folder.empty() && names.size() > 1) {
    folder = names.front();
    names.erase(names.begin());
  }
  const std::string& name = names.back();
  return IsAbsoluteName(name) ? name : JoinPath(folder, name);
}

// The structure holds raw pointers into the request's own strings and buffer, so each string is
// filled before its pointer is taken and not changed afterwards. The request lives on the heap,
// which keeps those addresses valid when it is returned; the caller must hold it until the dialog
// function is back.
std::unique_ptr<TZelOpenRequest> TZelCustomOpenDialog::MakeRequest() {
  auto request = std::make_unique<TZelOpenRequest>();
  OPENFILENAMEA& o = request->Ofn;
  const bool extended = ExtendedDialogSize();
  // Older systems reject a structure size they do not know, so they get the size without the newer
  // fields.
  o.lStructSize = extended ? sizeof(OPENFILENAMEA) : OPENFILENAME_SIZE_VERSION_400A;
  o.hwndOwner = OwnerWindow();
  o.hInstance = GetModuleHandleA(nullptr);
  request->Filter = DialogFilter(FFilter);
  o.lpstrFilter = request->Filter.empty() ? nullptr : request->Filter.c_str();
  o.nFilterIndex = DWORD(std::max(FFilterIndex, 0));
  // The name the dialog starts from is cut to the buffer, which always ends in two NULs.
  request->File.assign(FileBufferChars(FOptions) + 2, '\0');
  std::memcpy(request->File.data(), FFileName.data(), std::min(FFileName.size(), request->File.size() - 2));
  o.lpstrFile = request->File.data();
  o.nMaxFile = DWORD(request->File.size());
  // Folder and title go whole: a folder cut short would open another one.
  request->InitialDir = FInitialDir;
  o.lpstrInitialDir = FInitialDir.empty() ? nullptr : request->InitialDir.c_str();
  request->Title = FTitle;
  o.lpstrTitle = FTitle.empty() ? nullptr : request->Title.c_str();
  request->DefaultExt = FDefaultExt;
  o.lpstrDefExt = FDefaultExt.empty() ? nullptr : request->DefaultExt.c_str();
  // The hook is always on, whatever the options say, as all the virtual methods and events depend
  // on it.
  o.Flags = OFN_ENABLEHOOK | OpenOptionsToFlags(FOptions);
  // The style follows the system and overrides the option, so the template chosen below fits the
  // dialog that appears.
  if (NewStyleControls()) o.Flags |= OFN_EXPLORER;
  else o.Flags &= ~DWORD(OFN_EXPLORER);
  if (extended) o.FlagsEx = OpenOptionsExToFlags(FOptionsEx);
  if (!FTemplate.empty()) {
    o.Flags |= OFN_ENABLETEMPLATE;
    request->TemplateName = DialogTemplateName(FTemplate, NewStyleControls());
    o.lpTemplateName = request->TemplateName.c_str();
  }
  o.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(&TZelCustomOpenDialog::HookProc);
  // HookProc reads this back in WM_INITDIALOG; it is the only link from the window to the object.
  o.lCustData = reinterpret_cast<LPARAM>(this);
  return request;
}

bool TZelCustomOpenDialog::Execute() { return DoExecute(GetOpenFileNameA); }

// Shared by open and save, which differ only in Function. On cancel or failure it returns false
// with the file list empty, while the file name, options and filter index keep their earlier
// values.
bool TZelCustomOpenDialog::DoExecute(TDialogFunction Function) {
  FFiles->Clear();
  std::unique_ptr<TZelOpenRequest> request = MakeRequest();
  const bool accepted = TaskModalDialog([&] { return Function(&request->Ofn) != FALSE; });
  if (!accepted) return false;
  const std::vector<char>& buffer = request->File;
  std::vector<std::string> names;
  // Without multiple selection the buffer is one string and is not split.
  if (FOptions.Contains(ofAllowMultiSelect)) names = GetFileNames(buffer.data(), buffer.size());
  else names.emplace_back(buffer.data(), strnlen(buffer.data(), buffer.size()));
  for (const std::string& name : names) FFiles->Add(name);
  FFileName = names.empty() ? std::string() : names.front();
  const TOpenOptions returned = FlagsToOpenOptions(request->Ofn.Flags);
  // Only these two flags are results of the dialog. The other options stay as the caller set them.
  for (TOpenOption option : {ofExtensionDifferent, ofReadOnly})
    if (returned.Contains(option)) FOptions.Include(option);
    else FOptions.Exclude(option);
  FFilterIndex = int(request->Ofn.nFilterIndex);
  return true;
}

// Keeps two windows apart: FDialogWnd is the one the hook is called for and holds the template's
// controls, while the handle is the outer frame. For an old-style dialog both are the same.
void TZelCustomOpenDialog::Attach(HWND Wnd) {
  currentDialog = this;
  FDialogWnd = Wnd;
  // An explorer-style dialog hooks its template window inside the frame.
  HWND parent = GetParent(Wnd);
  SetHandle((GetWindowLongPtrA(Wnd, GWL_STYLE) & WS_CHILD) && parent ? parent : Wnd);
}

void TZelCustomOpenDialog::Detach() {
  FDialogWnd = nullptr;
  SetHandle(nullptr);
  // The test keeps a dialog from clearing the pointer when another has since taken it.
  if (currentDialog == this) currentDialog = nullptr;
}

INT_PTR CALLBACK TZelCustomOpenDialog::HookProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  INT_PTR result = 0;
  auto body = [&] {
    if (Msg == WM_INITDIALOG) {
      if (!NewStyleControls()) CenterDialogWindow(Wnd);
      const auto* request = reinterpret_cast<const OPENFILENAMEA*>(LParam);
      auto* dialog = request ? reinterpret_cast<TZelCustomOpenDialog*>(request->lCustData) : nullptr;
      // Without the object there is nothing to attach, and the hook answers 0.
      if (!dialog) return;
      // Attach comes first, since InitDialog and the OnShow handlers look up controls through the
      // window it stores.
      dialog->Attach(Wnd);
      dialog->InitDialog();
      dialog->DoShow();
      result = 1;
      return;
    }
    TZelCustomOpenDialog* dialog = currentDialog;
    // Messages before WM_INITDIALOG, and those for windows other than the attached one, are left
    // to the system.
    if (!dialog || dialog->FDialogWnd != Wnd) return;
    switch (Msg) {
      case WM_DESTROY:
        // The window still exists here, so the close handlers and DoneDialog can reach its
        // controls. Detach comes last because it clears the handles they use.
        dialog->DoClose();
        dialog->DoneDialog();
        dialog->Detach();
        break;
      case WM_NOTIFY: {
        const auto* notify = reinterpret_cast<const OFNOTIFYA*>(LParam);
        switch (notify->hdr.code) {
          // An explorer-style dialog is centred only now, when the system has finished laying out
          // the frame; Wnd is its child, hence GetParent.
          case CDN_INITDONE: CenterDialogWindow(GetParent(Wnd)); break;
          case CDN_FILEOK:
            if (!dialog->FilesOK(notify->lpOFN)) {
              // Both values are needed to keep the dialog open: the answer to a notification is
              // read from DWLP_MSGRESULT, and the nonzero return says that it was set.
              SetWindowLongPtrA(Wnd, DWLP_MSGRESULT, 1);
              result = 1;
            }
            break;
          case CDN_SELCHANGE: {
            std::vector<char> path(SelectionPathChars + 1, '\0');
            // A negative result means that the path could not be given, and SelectionChanged then
            // gets an empty name, which clears the preview.
            const LRESULT n = SendMessageA(GetParent(Wnd), CDM_GETFILEPATH, SelectionPathChars,
                                           reinterpret_cast<LPARAM>(path.data()));
            dialog->SelectionChanged(n > 0 ? std::string(path.data(), strnlen(path.data(), path.size()))
                                           : std::string());
            break;
          }
        }
        break;
      }
      // Only the control's id is passed on; the notification code in the high word is dropped.
      case WM_COMMAND: dialog->Command(Wnd, GetParent(Wnd), LOWORD(WParam)); break;
    }
  };
  // If the guarded call fails, the hook answers 0 whatever the body had set by then.
  if (!GuardedCall(body, currentDialog)) return 0;
  return result;
}

bool TZelCustomOpenDialog::FilesOK(const OPENFILENAMEA* Request) {
  bool canClose = true;
  if (!Request || !Request->lpstrFile) return canClose;
  const size_t size = Request->nMaxFile;
  if (FOptions.Contains(ofAllowMultiSelect)) {
    FSelection->Clear();
    for (const std::string& name : GetFileNames(Request->lpstrFile, size)) FSelection->Add(name);
    // The names are checked in order and the first refusal ends the loop, so the handler is not
    // asked about the rest. An empty list leaves the dialog free to close.
    for (int i = 0; i < FSelection->GetCount() && canClose; ++i) FileOK(FSelection->GetStrings(i), canClose);
  } else {
    FileOK(std::string(Request->lpstrFile, strnlen(Request->lpstrFile, size)), canClose);
  }
  return canClose;
}

void TZelCustomOpenDialog::InitDialog() {
  if (OnInitDialog) OnInitDialog(this);
}

void TZelCustomOpenDialog::DoneDialog() {
  if (OnDoneDialog) OnDoneDialog(this);
}

void TZelCustomOpenDialog::FileOK(const std::string& FileName, bool& CanClose) {
  // The handler changes CanClose in place; with no handler it keeps the value it came with.
  if (OnFileOK) OnFileOK(this, FileName, CanClose);
}

void TZelCustomOpenDialog::SelectionChanged(const std::string& FileName) {
  if (OnSelectionChange) OnSelectionChange(this, FileName);
}

void TZelCustomOpenDialog::Command(HWND Wnd, HWND ParentWnd, int ControlId) {
  if (OnCommand) OnCommand(this, Wnd, ParentWnd, ControlId);
}

// ---- TZelWaveOpenDialog --------------------------------------------------------------

std::vector<TPropInfo> TZelWaveOpenDialog::PublishedProps() {
  using C = TZelWaveOpenDialog;
  using B = TZelCustomOpenDialog;
  // DefaultExt, OptionsEx and Template are not listed, so a stored form leaves the constructor's
  // values for them alone.
  return {
      published::Bool<C>("AutoPlay", &C::GetAutoPlay, &C::SetAutoPlay),
      published::Int<C>("Color", &C::GetColor, &C::SetColor, &ColorIdents()),
      published::Int<C>("DeviceID", &C::GetDeviceID, &C::SetDeviceID, &ZelDeviceIdIdents()),
      published::Str<B>("FileName", &B::GetFileName, &B::SetFileName),
      published::Str<B>("Filter", &B::GetFilter, &B::SetFilter),
      published::Int<B>("FilterIndex", &B::GetFilterIndex, &B::SetFilterIndex),
      published::Int<C>("ForeColor", &C::GetForeColor, &C::SetForeColor, &ColorIdents()),
      published::Str<B>("InitialDir", &B::GetInitialDir, &B::SetInitialDir),
      published::Int<C>("LocatorColor", &C::GetLocatorColor, &C::SetLocatorColor, &ColorIdents()),
      published::SetOf<B>("Options", &B::GetOptions, &B::SetOptions, OpenOptionType),
      published::Bool<C>("Preview", &C::GetPreview, &C::SetPreview),
      published::Str<B>("Title", &B::GetTitle, &B::SetTitle),
      published::Event<B>("OnFileOK", &B::OnFileOK),
  };
}

TZelWaveOpenDialog::TZelWaveOpenDialog(TComponent* AOwner) : TZelCustomOpenDialog(AOwner) {
  SetOptions(TOpenOptions{ofHideReadOnly, ofNoNetworkButton});
  SetOptionsEx(TOpenOptionsEx{ofExNoPlacesBar});
  SetTitle(LoadResStr(1));
  SetDefaultExt("wav");
  SetFilter(LoadResStr(4));
  // The template must hold the controls that InitDialog looks up by id; without the preview or
  // picture control that part is skipped.
  SetTemplate("CustomWaveOpenDlg");
}

// Frees the chain once more for a dialog that never went through DoneDialog. FreeChain accepts
// being called with everything gone already.
TZelWaveOpenDialog::~TZelWaveOpenDialog() { FreeChain(); }

void TZelWaveOpenDialog::BeforeDestruction() {
  // A dialog freed while its window is open leaves nothing behind.
  if (FWaveFile || FPreviewInstance || FPictureInstance) DoneDialog();
  inherited::BeforeDestruction();
}

TZelWave* TZelWaveOpenDialog::GetWave() const { return FWaveFile ? FWaveFile->GetWave() : nullptr; }

bool TZelWaveOpenDialog::CanPreview() const {
  TZelWave* wave = GetWave();
  const WAVEFORMATEX* f = wave ? wave->GetWaveFormat() : nullptr;
  // The extremes are found for 8- and 16-bit samples only.
  return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels >= 1 && f->nChannels <= 2 &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && wave->GetDataSize() > 0;
}

bool TZelWaveOpenDialog::IsPlaying() const { return FWaveOut && (FWaveOut->GetState() & dsStarted); }

bool TZelWaveOpenDialog::FormatPlayable() {
  TZelWave* wave = GetWave();
  // Asks about the format at the end of the chain, after the converter, and not about the file's
  // own.
  return FWaveOut && FWaveOut->GetDeviceCount() > 0 && wave && !wave->IsEmpty() && FWaveOut->GetWaveFormat() &&
         FWaveOut->QueryFormat(FDeviceID, FWaveOut->GetWaveFormat());
}

void TZelWaveOpenDialog::StartPlayback() {
  try {
    FWaveOut->Start();
  } catch (const Exception&) {
    // A device that refuses leaves the preview silent.
  }
}

// Runs from WM_INITDIALOG. The base method comes last, so an OnInitDialog handler finds the chain
// built and the controls set.
void TZelWaveOpenDialog::InitDialog() {
  HWND wnd = GetDialogWindow();
  FPreviewWnd = GetDlgItem(wnd, idcPreviewArea);
  FPictureWnd = GetDlgItem(wnd, idcPicture);
  if (FPreviewWnd && !FPreviewInstance) {
    // The control's messages go to PreviewWndProc from here on. The old procedure is kept, both to
    // pass other messages to and to be put back in DoneDialog.
    FPreviewInstance = MakeObjectInstance([this](TMessage& M) { PreviewWndProc(M); });
    FPreviewProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(FPreviewWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPreviewInstance)));
  }
  if (FPictureWnd && !FPictureInstance) {
    FPictureInstance = MakeObjectInstance([this](TMessage& M) { PictureWndProc(M); });
    FPictureProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(FPictureWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPictureInstance)));
  }
  // FWaveFile also marks whether the chain exists, so the whole block runs once per opened dialog.
  if (!FWaveFile) {
    RECT r{};
    if (FPreviewWnd) GetClientRect(FPreviewWnd, &r);
    // One column per pixel of the full width. Drawing leaves out a two pixel frame on each side,
    // so the array has four more than needed, and at least one entry exists even without a preview
    // control.
    FColumnCount = std::max(int(r.right - r.left), 1);
    FColumns = GlobalAllocMem(SIZE_T(FColumnCount) * sizeof(TColumn));
    FWaveFile.reset(NewObject<TZelWaveFile>(nullptr));
    FWaveFile->GetWave()->SetTimeFormat(tfByte);
    FWaveFile->GetWave()->SetIOBufferSize(PreviewIOBuffer);
    FConverter.reset(NewObject<TZelADPCMConverter>(nullptr));
    // Data is pulled backwards along this chain: the output asks the converter, which asks the
    // wave file.
    FConverter->SetInput(FWaveFile.get());
    FWaveOut.reset(NewObject<TZelWaveOut>(nullptr));
    FWaveOut->SetInput(FConverter.get());
    FWaveOut->OnStart = [this](TObject* Sender) { PlaybackStarted(Sender); };
    FWaveOut->OnStop = [this](TObject* Sender) { PlaybackStopped(Sender); };
    FWaveOut->SetBufferSize(int32_t(BufferBytes));
    FWaveOut->SetNumBuffers(PreviewBuffers);
    // Positions in bytes, so MoveLocator can compare them with the wave's data size.
    FWaveOut->SetTimeFormat(tfByte);
    // Without any output device automatic playback is greyed out and the device is not set.
    if (waveOutGetNumDevs() > 0) FWaveOut->SetDeviceID(FDeviceID);
    else EnableWindow(GetDlgItem(wnd, idcAutoPlay), FALSE);
    FLocatorTimer.reset(NewObject<TTimer>(nullptr));
    FLocatorTimer->SetEnabled(false);
    FLocatorTimer->SetInterval(50);
    FLocatorTimer->SetOnTimer([this](TObject* Sender) { LocatorTimer(Sender); });
    FDefaultPicture.reset(NewObject<TBitmap>());
    FDefaultPicture->LoadFromResourceName(GetModuleHandleA(nullptr), "BMP_WAVE");
  }
  // Both stay disabled until UpdatePreview has looked at a selected file.
  EnableWindow(GetDlgItem(wnd, idcPlay), FALSE);
  EnableWindow(GetDlgItem(wnd, idcPreview), FALSE);
  SetDlgItemTextA(wnd, idcPreview, LoadResStr(7).c_str());
  CheckDlgButton(wnd, idcPreview, FPreview ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(wnd, idcAutoPlay, FAutoPlay ? BST_CHECKED : BST_UNCHECKED);
  inherited::InitDialog();
}

void TZelWaveOpenDialog::FreeChain() {
  if (FColumns) GlobalFreeMem(FColumns);
  FColumnCount = 0;
  if (FWaveOut) {
    // The output is closed while the converter and the file it reads from still exist. The timer
    // goes later still, since PlaybackStopped uses it if closing raises OnStop.
    FWaveOut->Close();
    FWaveOut->OnStart = nullptr;
    FWaveOut->OnStop = nullptr;
    FWaveOut.reset();
  }
  FConverter.reset();
  if (FWaveFile) {
    FWaveFile->GetWave()->Clear();
    FWaveFile.reset();
  }
  FLocatorTimer.reset();
  FDefaultPicture.reset();
  FUpdatePending = false;
  FLocatorPos = -1;
}

void TZelWaveOpenDialog::DoneDialog() {
  // The preview timer is stopped before the chain goes, so it cannot fire into a half-freed
  // dialog.
  if (FPreviewWnd && IsWindow(FPreviewWnd)) KillTimer(FPreviewWnd, PreviewTimerId);
  FreeChain();
  if (FPreviewInstance) {
    // The old procedure must be back before the instance is freed, or the window would call freed
    // code. IsWindow covers a control that is already destroyed.
    if (IsWindow(FPreviewWnd)) SetWindowLongPtrA(FPreviewWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPreviewProc));
    FreeObjectInstance(FPreviewInstance);
    FPreviewInstance = FPreviewProc = nullptr;
  }
  if (FPictureInstance) {
    if (IsWindow(FPictureWnd)) SetWindowLongPtrA(FPictureWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPictureProc));
    FreeObjectInstance(FPictureInstance);
    FPictureInstance = FPictureProc = nullptr;
  }
  FPreviewWnd = FPictureWnd = nullptr;
  inherited::DoneDialog();
}

void TZelWaveOpenDialog::SelectionChanged(const std::string& FileName) {
  if (FWaveFile) {
    TZelWave* wave = GetWave();
    const std::string name = LastSelectedFile(FileName);
    const std::string expanded = name.empty() ? name : ExpandUNCFileName(name);
    // The same file reported again, which happens as the focus or list changes, neither stops
    // playback nor redraws.
    if (!SameText(expanded, wave->GetFileName())) {
      // Playback reads from this wave, so it stops before another file is put in.
      FWaveOut->Close();
      bool loaded = false;
      if (!name.empty() && IsWaveFile(name.c_str(), wioFile)) {
        try {
          wave->SetFileName(name);
          loaded = true;
        } catch (const Exception&) {
          // A file that passes the first look but not the whole reading is no wave.
        }
      }
      // The converter is switched for each file according to whether it can handle that format. A
      // file that did not load leaves an empty wave, which UpdatePreview shows as no format.
      if (loaded) FConverter->SetEnabled(FConverter->CanConvert());
      else wave->Clear();
      FUpdatePending = true;
      // Setting a timer with the same id starts its delay again, so moving quickly through a list
      // draws only the file where it stops.
      if (FPreviewWnd) SetTimer(FPreviewWnd, PreviewTimerId, PreviewDelayMs, nullptr);
      else UpdatePreview();
    }
  }
  inherited::SelectionChanged(FileName);
}

void TZelWaveOpenDialog::SetPreviewBufferSize() {
  TZelWave* wave = GetWave();
  // The size depends on the format at the output, so there is nothing to set before a file is
  // loaded.
  if (!FWaveOut || !wave || wave->IsEmpty() || !FWaveOut->GetWaveFormat()) return;
  FWaveOut->SetBufferSize(PreviewBufferSize(FWaveOut->GetWaveFormat()));
}

// Brings every control in line with the current wave, then starts playback if wanted. Drawing
// comes first and closes the file when done, because the waveform and the output read through the
// same wave object.
void TZelWaveOpenDialog::UpdatePreview() {
  HWND wnd = GetDialogWindow();
  TZelWave* wave = GetWave();
  if (!wave) return;
  DrawFormatIcon();
  // Off by default; only a wave that can be previewed switches it on again below.
  EnableWindow(GetDlgItem(wnd, idcPreview), FALSE);
  const WAVEFORMATEX* format = wave->GetWaveFormat();
  if (!format) {
    SetDlgItemTextA(wnd, idcFormatText, LoadResStr(6).c_str());
    EnableWindow(GetDlgItem(wnd, idcPlay), FALSE);
    if (FPreviewWnd) InvalidateRect(FPreviewWnd, nullptr, FALSE);
  } else {
    std::string tag, description;
    GetFormatNames(format, tag, description);
    // The division drops the remainder: 1500 bytes show as 1 KB.
    const std::string text = tag + "; " + description + "; " + IntToStr(wave->GetFileSize() / 1024) + " KB";
    SetDlgItemTextA(wnd, idcFormatText, text.c_str());
    if (CanPreview()) {
      EnableWindow(GetDlgItem(wnd, idcPreview), TRUE);
      if (FPreview && FPreviewWnd) {
        // Drawn at once and not by invalidation, because this pass reads the file and fills
        // FColumns, which WM_PAINT then only repeats.
        HDC dc = GetDC(FPreviewWnd);
        RECT r;
        GetClientRect(FPreviewWnd, &r);
        DrawPreview(dc, r);
        ReleaseDC(FPreviewWnd, dc);
      } else if (FPreviewWnd) {
        InvalidateRect(FPreviewWnd, nullptr, FALSE);
      }
    } else if (FPreviewWnd) {
      InvalidateRect(FPreviewWnd, nullptr, FALSE);
    }
  }
  if (IsPlaying()) return;  // Play stays ready to stop
  if (FormatPlayable()) {
    SetPreviewBufferSize();
    EnableWindow(GetDlgItem(wnd, idcPlay), TRUE);
    if (FAutoPlay) StartPlayback();
  } else {
    EnableWindow(GetDlgItem(wnd, idcPlay), FALSE);
  }
}

// Reads the data once from start to end, one block per pixel column, keeping each block's extremes
// in FColumns and drawing as it goes.
void TZelWaveOpenDialog::DrawPreview(HDC DC, const RECT& Rect) {
  TZelWave* wave = GetWave();
  if (!wave || wave->IsEmpty() || !FPreview || !CanPreview() || !FColumns) return;
  RECT r = Rect;
  InflateRect(&r, -2, -2);
  const int w = std::min(int(r.right - r.left), FColumnCount);
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  r.right = r.left + w;
  // Columns that are never reached stay zero and repaint as the middle line.
  std::memset(FColumns, 0, size_t(w) * sizeof(TColumn));
  FillColor(DC, r, FColor);
  const WAVEFORMATEX* format = wave->GetWaveFormat();
  const int32_t dataSize = wave->GetDataSize();
  // A multiple of four holds whole sample frames for 8 or 16 bits in one or two channels. With
  // 100000 bytes and 300 columns, 333 becomes 332. With only 200 bytes the minimum of 4 applies
  // and the data fills 50 columns.
  const int32_t bytes = std::max((dataSize / w) & ~int32_t(3), int32_t(4));
  std::vector<uint8_t> work(size_t(bytes), 0);
  const int middle = r.top + h / 2;
  THourGlass hourGlass;
  bool opened = true;
  try {
    wave->OpenFile();
    wave->SetPosition(0);
  } catch (const Exception&) {
    opened = false;  // the file went since it was chosen
  }
  HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(ColorToRGB(FForeColor)));
  HGDIOBJ oldPen = SelectObject(DC, pen);
  MoveToEx(DC, r.left, middle, nullptr);
  int x = 0;
  for (; opened && x < w; ++x) {
    const int32_t left = wave->GetBytesLeft();
    if (left <= 0) break;
    const int32_t n = wave->ReadDataBytes(work.data(), bytes);
    if (n <= 0) break;
    // A read that found the file shorter than it was yields a block of silence: the end.
    if (wave->GetBytesLeft() == 0 && n < std::min(bytes, left)) break;
    int32_t rs, rf, ls, lf;
    FindMinMaxSamples(rs, rf, ls, lf, n, work.data(), format);
    if (format->wBitsPerSample == 8) {
      // Turns unsigned 8-bit values into the signed 16-bit range: 128 becomes 0, 255 becomes 32512
      // and 0 becomes -32768.
      for (int32_t* v : {&rs, &rf, &ls, &lf}) *v = int16_t(uint16_t((*v << 8) ^ 0x8000));
    }
    Columns()[x] = TColumn{int16_t(lf), int16_t(ls), int16_t(rf), int16_t(rs)};
    const int cx = r.left + x;
    // Clears the column first, which also wipes the progress mark that the previous step drew
    // here.
    FillColor(DC, RECT{cx, r.top, cx + 1, r.bottom}, FColor);
    LineTo(DC, cx, SampleY(r, std::min(lf, rf)));
    LineTo(DC, cx, SampleY(r, std::max(ls, rs)));
    // Large files show a moving mark while they are read. The last column gets none, as no later
    // step would wipe it.
    if (dataSize > PreviewMarkBytes && x < w - 1) FillColor(DC, RECT{cx + 1, r.top, cx + 2, r.bottom}, FLocatorColor);
    // GDI collects drawing calls; the flush makes each column visible as soon as it is done.
    GdiFlush();
    ColumnDrawn(DC, x);
  }
  if (x < w) {
    // The data ended early: the rest is the middle line.
    FillColor(DC, RECT{r.left + x, r.top, r.right, r.bottom}, FColor);
    MoveToEx(DC, r.left + x, middle, nullptr);
    LineTo(DC, r.right, middle);
  }
  // The pen leaves the DC before it is deleted, and the DC is the caller's, so it gets its old pen
  // back.
  SelectObject(DC, oldPen);
  DeleteObject(pen);
  if (opened) wave->CloseFile();
}

// Paints the whole control from FColumns without touching the file: the frame, then a grey line
// when there is no preview, nothing while an update is pending, or the waveform.
void TZelWaveOpenDialog::PaintPreview(HDC DC) {
  RECT client{};
  GetClientRect(FPreviewWnd, &client);
  TOffscreen off(DC, client.right, client.bottom);
  HDC dc = off.DC();
  FillColor(dc, client, FColor);
  // A sunken frame of two pixels.
  auto frame = [&](const RECT& R, int TopLeft, int BottomRight) {
    FillColor(dc, RECT{R.left, R.top, R.right - 1, R.top + 1}, TColor(GetSysColor(TopLeft)));
    FillColor(dc, RECT{R.left, R.top, R.left + 1, R.bottom - 1}, TColor(GetSysColor(TopLeft)));
    FillColor(dc, RECT{R.left, R.bottom - 1, R.right, R.bottom}, TColor(GetSysColor(BottomRight)));
    FillColor(dc, RECT{R.right - 1, R.top, R.right, R.bottom}, TColor(GetSysColor(BottomRight)));
  };
  frame(client, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  frame(RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}, COLOR_WINDOWFRAME, COLOR_3DLIGHT);
  // The repaint covers the locator line. Forgetting its position keeps MoveLocator from erasing a
  // line that is gone, which under XOR would draw one.
  FLocatorPos = -1;
  RECT r = client;
  InflateRect(&r, -2, -2);
  const int h = r.bottom - r.top;
  if (r.right <= r.left || h <= 0) return;
  const int middle = r.top + h / 2;
  if (!FPreview || !CanPreview()) {
    TSelected pen(dc, CreatePen(PS_SOLID, 1, RGB(128, 128, 128)));
    MoveToEx(dc, client.left + 5, middle, nullptr);
    LineTo(dc, client.right - 5, middle);
    return;
  }
  // The columns still belong to the previous file until the timer has run, so the area stays
  // blank.
  if (FUpdatePending || !FColumns) return;
  TSelected pen(dc, CreatePen(PS_SOLID, 1, COLORREF(ColorToRGB(FForeColor))));
  const int w = std::min(int(r.right - r.left), FColumnCount);
  for (int x = 0; x < w; ++x) {
    const TColumn& c = Columns()[x];
    const int lo = std::min({c.LeftFirst, c.LeftSecond, c.RightFirst, c.RightSecond});
    const int hi = std::max({c.LeftFirst, c.LeftSecond, c.RightFirst, c.RightSecond});
    MoveToEx(dc, r.left + x, SampleY(r, hi), nullptr);
    // LineTo leaves out its end point, so one is added; a column whose extremes are equal still
    // shows one pixel.
    LineTo(dc, r.left + x, SampleY(r, lo) + 1);
  }
}

void TZelWaveOpenDialog::PreviewWndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(FPreviewWnd, &ps);
      PaintPreview(dc);
      EndPaint(FPreviewWnd, &ps);
      Message.Result = 0;
      return;
    }
    case WM_PRINTCLIENT:
      PaintPreview(reinterpret_cast<HDC>(Message.WParam));
      Message.Result = 0;
      return;
    // Painting covers the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_TIMER:
      if (Message.WParam == PreviewTimerId) {
        // A window timer repeats until killed, and one update per selection is wanted. The pending
        // flag is cleared before the update so that paints it causes show the columns.
        KillTimer(FPreviewWnd, PreviewTimerId);
        FUpdatePending = false;
        UpdatePreview();
        Message.Result = 0;
        return;
      }
      break;
  }
  Message.Result = CallWindowProcA(FPreviewProc, FPreviewWnd, Message.Msg, Message.WParam, Message.LParam);
}

void TZelWaveOpenDialog::PaintPicture(HDC DC) {
  RECT client{};
  GetClientRect(FPictureWnd, &client);
  TOffscreen off(DC, client.right, client.bottom);
  HDC dc = off.DC();
  // The picture lies on the dialog's own colour.
  COLORREF back = CLR_INVALID;
  if (HWND dialog = GetDialogWindow()) {
    HDC dialogDC = GetDC(dialog);
    back = GetPixel(dialogDC, 0, 0);
    ReleaseDC(dialog, dialogDC);
  }
  // GetPixel fails when the dialog's corner is covered or off the screen; the system's button face
  // colour then stands in.
  if (back == CLR_INVALID) back = GetSysColor(COLOR_BTNFACE);
  FillColor(dc, client, TColor(back));
  TZelWave* wave = GetWave();
  // Without a valid format the display list is not asked for, and the default bitmap is drawn.
  const TZelDispList* disp = wave && wave->GetWaveFormat() ? wave->GetDispList() : nullptr;
  // Only a picture whose header and pixels fit its chunk is drawn.
  if (const BITMAPINFOHEADER* dib = disp ? disp->DIB() : nullptr) {
    DrawDIB(dib, dc, RECT{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2});
  } else if (FDefaultPicture && !FDefaultPicture->GetEmpty()) {
    DrawTransparentBitmap(dc, FDefaultPicture.get(), 2, 2, GetTransparentColor(FDefaultPicture.get()));
  }
}

void TZelWaveOpenDialog::DrawFormatIcon() {
  if (!FPictureWnd) return;
  HDC dc = GetDC(FPictureWnd);
  PaintPicture(dc);
  ReleaseDC(FPictureWnd, dc);
}

void TZelWaveOpenDialog::PictureWndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(FPictureWnd, &ps);
      PaintPicture(dc);
      EndPaint(FPictureWnd, &ps);
      Message.Result = 0;
      return;
    }
    case WM_PRINTCLIENT:
      PaintPicture(reinterpret_cast<HDC>(Message.WParam));
      Message.Result = 0;
      return;
    case WM_ERASEBKGND: Message.Result = 1; return;
  }
  Message.Result = CallWindowProcA(FPictureProc, FPictureWnd, Message.Msg, Message.WParam, Message.LParam);
}

void TZelWaveOpenDialog::Command(HWND Wnd, HWND ParentWnd, int ControlId) {
  // Commands from other windows, or when the chain does not exist, go straight to the event.
  if (Wnd == GetDialogWindow() && FWaveOut) {
    TZelWave* wave = GetWave();
    switch (ControlId) {
      case idcPlay:
        if (FWaveOut->GetDeviceCount() > 0) {
          // The same button starts and stops; PlaybackStarted and PlaybackStopped change its
          // caption.
          if (IsPlaying()) FWaveOut->Close();
          else if (FormatPlayable()) StartPlayback();
        }
        break;
      case idcPreview:
        FPreview = IsDlgButtonChecked(Wnd, idcPreview) == BST_CHECKED;
        // Playback stops before UpdatePreview, because drawing moves the position of the wave that
        // the output reads. With automatic playback on, UpdatePreview starts it again afterwards.
        if (FPreview) FWaveOut->Close();
        UpdatePreview();
        break;
      case idcAutoPlay:
        FAutoPlay = IsDlgButtonChecked(Wnd, idcAutoPlay) == BST_CHECKED;
        // Clearing the box also stops what is playing now; ticking it plays the current file at
        // once.
        if (!FAutoPlay) FWaveOut->Close();
        else if (!IsPlaying() && wave && !wave->IsEmpty() && FormatPlayable()) StartPlayback();
        break;
    }
  }
  inherited::Command(Wnd, ParentWnd, ControlId);
}

void TZelWaveOpenDialog::PlaybackStarted(TObject*) {
  // No line has been drawn yet, so the first timer tick has nothing to erase.
  FLocatorPos = -1;
  if (FLocatorTimer) FLocatorTimer->SetEnabled(true);
  if (HWND wnd = GetDialogWindow()) SetDlgItemTextA(wnd, idcPlay, "Stop");
}

void TZelWaveOpenDialog::PlaybackStopped(TObject*) {
  if (FLocatorTimer) FLocatorTimer->SetEnabled(false);
  // The new position -1 erases the last line without drawing another.
  MoveLocator(FLocatorPos, -1);
  if (HWND wnd = GetDialogWindow()) SetDlgItemTextA(wnd, idcPlay, "Play");
}

void TZelWaveOpenDialog::LocatorTimer(TObject*) {
  // The position is 64 bits wide and is capped before the cast, so it cannot turn negative.
  if (FWaveOut && IsPlaying()) MoveLocator(FLocatorPos, int32_t(std::min<int64_t>(FWaveOut->GetPosition(), INT32_MAX)));
}

// Moves the playback line by XOR: drawing at Old a second time restores the pixels, then New is
// drawn. Either may be -1 for no line. Old is a reference, normally to FLocatorPos, and is updated
// here.
void TZelWaveOpenDialog::MoveLocator(int32_t& Old, int32_t New) {
  TZelWave* wave = GetWave();
  if (!FPreview || !FPreviewWnd || !CanPreview()) {
    // Nothing is on screen in this case, but the position is still recorded.
    Old = New;
    return;
  }
  RECT r;
  GetClientRect(FPreviewWnd, &r);
  InflateRect(&r, -2, -2);
  const int w = r.right - r.left;
  if (w <= 0 || r.bottom <= r.top) return;
  const int32_t dataSize = std::max(wave->GetDataSize(), int32_t(1));
  HDC dc = GetDC(FPreviewWnd);
  {
    // The inner block ends the pen's life before the DC is released.
    TSelected pen(dc, CreatePen(PS_SOLID, 1, COLORREF(ColorToRGB(FLocatorColor))));
    const int oldRop = SetROP2(dc, R2_XORPEN);
    auto line = [&](int32_t Position) {
      // Scales bytes to pixels: position 100000 of 400000 in a width of 200 gives x = 50. The end
      // of the data would give 200 and is held at 199, inside the frame.
      const int x = r.left + std::min(MulDiv(w, std::clamp(Position, int32_t(0), dataSize), dataSize), w - 1);
      MoveToEx(dc, x, r.top, nullptr);
      LineTo(dc, x, r.bottom - 1);
    };
    if (Old != -1) line(Old);
    if (New != -1) line(New);
    SetROP2(dc, oldRop);
  }
  ReleaseDC(FPreviewWnd, dc);
  Old = New;
}

void TZelWaveOpenDialog::FileOK(const std::string& FileName, bool& CanClose) {
  // Each chosen file must be a wave. A refusal shows the message and skips the OnFileOK event, so
  // handlers only see names that passed.
  CanClose = IsWaveFile(FileName.c_str(), wioFile);
  if (!CanClose) {
    ShowMessageBox(LoadResStr(5), "", MB_ICONERROR | MB_OK);
    return;
  }
  inherited::FileOK(FileName, CanClose);
}

// ---- TZelWaveSaveDialog --------------------------------------------------------------

TZelWaveSaveDialog::TZelWaveSaveDialog(TComponent* AOwner) : TZelWaveOpenDialog(AOwner) { SetTitle(LoadResStr(2)); }

bool TZelWaveSaveDialog::Execute() { return DoExecute(GetSaveFileNameA); }

void TZelWaveSaveDialog::FileOK(const std::string& FileName, bool& CanClose) {
  // Calls the base two levels up to leave out the wave check, as the file to be saved need not
  // exist yet; the OnFileOK event still decides.
  TZelCustomOpenDialog::FileOK(FileName, CanClose);
}

// TZelCustomOpenDialog is only a base here and is not registered.
void RegisterZelCstDlg() { RegisterClasses<TZelWaveOpenDialog, TZelWaveSaveDialog>(); }
