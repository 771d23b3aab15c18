/*
 * Manages the installed printers, the chosen one's settings and its print jobs. The list, the
 * default printer, the DEVMODE and the device context are each fetched when first needed, the
 * context being built from the settings before it. A change of printer or settings therefore drops
 * the context, and the next use makes a new one. The canvas borrows that context and asks for it
 * through a callback. BeginDoc opens a job, NewPage moves it on, and EndDoc or Abort closes it;
 * while it runs, calls that would change the printer or its settings throw EPrinter.
 */
#include "Printers.h"

#include <winspool.h>

#include "SysUtils.h"

IMPLEMENT_CLASS(TPrinter, TObject)

namespace {

[[noreturn]] void PrinterError(const char* Message) { throw EPrinter(Message); }

[[noreturn]] void PrinterOSError(const char* What) {
  throw EPrinter(std::string(What) + ": " + SysErrorMessage(GetLastError()));
}

std::vector<std::string> InstalledPrinters() {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  // The first call has no buffer and only reports the bytes needed; zero means there is nothing to
  // list.
  EnumPrintersA(flags, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<std::string> names;
  if (needed == 0) return names;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(flags, nullptr, 4, buffer.data(), needed, &needed, &count))
    PrinterOSError("The printers cannot be listed");
  const auto* info = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
  // The names point into buffer, so they are copied out before it is freed.
  for (DWORD i = 0; i < count; ++i) names.emplace_back(info[i].pPrinterName);
  return names;
}

struct PrinterHandle {
  HANDLE h = nullptr;
  explicit PrinterHandle(const std::string& Name) {
    if (!OpenPrinterA(const_cast<char*>(Name.c_str()), &h, nullptr)) h = nullptr;
  }
  ~PrinterHandle() {
    if (h) ClosePrinter(h);
  }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
};

// The canvas of the printer's device context, which the printer lends it.
class TPrinterCanvas : public TCanvas {
 public:
  // Returns the printer's context, creating it if necessary. The lambda holds the printer's this,
  // which is valid because the printer owns the canvas.
  std::function<HDC()> DCNeeded;

 protected:
  void CreateHandle() override { SetHandle(DCNeeded()); }
};

TOwned<TPrinter> thePrinter;

}  // namespace

TPrinter::TPrinter() : FPrinters(NewObject<TStringList>()) {
  auto* canvas = NewObject<TPrinterCanvas>();
  canvas->DCNeeded = [this] { return DCNeeded(); };
  FCanvas.reset(canvas);
}

TPrinter::~TPrinter() {
  if (FPrinting) Abort();
  FreeDC();
}

void TPrinter::CheckNotPrinting() {
  if (FPrinting) PrinterError("Printing in progress");
}

TStrings* TPrinter::GetPrinters() {
  // An empty list counts as not yet read, so with no printers installed each call asks the system
  // again.
  if (FPrinters->GetCount() == 0)
    for (const std::string& name : InstalledPrinters()) FPrinters->Add(name);
  return FPrinters.get();
}

void TPrinter::Refresh() {
  CheckNotPrinting();
  FreeDC();
  FPrinters->Clear();
  FDevMode.clear();
  FPrinterIndex = -1;
}

void TPrinter::SetToDefaultPrinter() {
  DWORD size = 0;
  GetDefaultPrinterA(nullptr, &size);
  std::string name(size, '\0');
  if (size == 0 || !GetDefaultPrinterA(name.data(), &size))
    PrinterError("There is no default printer currently selected");
  // The size counts the terminating null: a six-letter name gives 7 and is cut to 6. With the null
  // left in, IndexOf would not match.
  name.resize(size > 0 ? size - 1 : 0);
  const int index = GetPrinters()->IndexOf(name);
  if (index < 0) PrinterError("There is no default printer currently selected");
  FPrinterIndex = index;
}

int TPrinter::GetPrinterIndex() {
  if (FPrinterIndex == -1) SetToDefaultPrinter();
  return FPrinterIndex;
}

void TPrinter::SetPrinterIndex(int Value) {
  CheckNotPrinting();
  if (Value < -1 || Value >= GetPrinters()->GetCount()) PrinterError("Printer selected is not valid");
  const int old = FPrinterIndex;
  if (Value == -1) SetToDefaultPrinter();
  else FPrinterIndex = Value;
  // The context and settings belong to the old printer's driver. Choosing the same printer again
  // keeps them.
  if (FPrinterIndex != old) {
    FreeDC();
    FDevMode.clear();
  }
}

std::string TPrinter::GetPrinterName() {
  return GetPrinters()->GetStrings(GetPrinterIndex());
}

void TPrinter::DevModeNeeded() {
  if (!FDevMode.empty()) return;
  const std::string name = GetPrinterName();
  PrinterHandle printer(name);
  if (!printer.h) PrinterError("Printer selected is not valid");
  char* device = const_cast<char*>(name.c_str());
  const LONG size = DocumentPropertiesA(nullptr, printer.h, device, nullptr, nullptr, 0);
  if (size <= 0) PrinterError("Printer selected is not valid");
  // Filled as a local first, so FDevMode stays empty if the driver call fails and the next call
  // tries again.
  std::vector<BYTE> devMode(static_cast<size_t>(size));
  if (DocumentPropertiesA(nullptr, printer.h, device, reinterpret_cast<DEVMODEA*>(devMode.data()),
                          nullptr, DM_OUT_BUFFER) != IDOK)
    PrinterError("Printer selected is not valid");
  FDevMode = std::move(devMode);
}

const DEVMODEA* TPrinter::GetDevMode() {
  DevModeNeeded();
  return reinterpret_cast<const DEVMODEA*>(FDevMode.data());
}

void TPrinter::SetDevMode(const DEVMODEA* Value) {
  CheckNotPrinting();
  if (!Value) PrinterError("Printer selected is not valid");
  const BYTE* p = reinterpret_cast<const BYTE*>(Value);
  FreeDC();
  // The driver's private data follows the public structure, so both sizes count: dmSize 156 with
  // dmDriverExtra 100 copies 256 bytes.
  FDevMode.assign(p, p + Value->dmSize + Value->dmDriverExtra);
}

TPrinterOrientation TPrinter::GetOrientation() {
  const DEVMODEA* dm = GetDevMode();
  return (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE ? poLandscape
                                                                                       : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  CheckNotPrinting();
  DevModeNeeded();
  auto* dm = reinterpret_cast<DEVMODEA*>(FDevMode.data());
  // The driver heeds dmOrientation only when its bit in dmFields is set.
  dm->dmFields |= DM_ORIENTATION;
  dm->dmOrientation = Value == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  FreeDC();
}

HDC TPrinter::DCNeeded() {
  if (FDC) return FDC;
  DevModeNeeded();
  HDC dc = CreateDCA("WINSPOOL", GetPrinterName().c_str(), nullptr,
                     reinterpret_cast<const DEVMODEA*>(FDevMode.data()));
  if (!dc) PrinterError("Printer selected is not valid");
  FDC = dc;
  // Text is measured in the printer's pixels.
  FCanvas->GetFont()->SetPixelsPerInch(GetDeviceCaps(dc, LOGPIXELSY));
  return FDC;
}

void TPrinter::FreeDC() {
  if (!FDC) return;
  // The canvas must let go first, or it would keep a deleted context.
  FCanvas->SetHandle(nullptr);
  DeleteDC(FDC);
  FDC = nullptr;
}

TCanvas* TPrinter::GetCanvas() {
  // Forces the context into being, which also gives the font the printer's resolution before the
  // caller measures text.
  FCanvas->GetHandle();
  return FCanvas.get();
}

int TPrinter::GetPageWidth() { return GetDeviceCaps(DCNeeded(), HORZRES); }
int TPrinter::GetPageHeight() { return GetDeviceCaps(DCNeeded(), VERTRES); }

void TPrinter::BeginDoc() {
  CheckNotPrinting();
  HDC dc = DCNeeded();
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = FTitle.c_str();
  if (StartDocA(dc, &info) <= 0) PrinterOSError("The print job cannot start");
  if (StartPage(dc) <= 0) {
    AbortDoc(dc);
    FreeDC();
    PrinterOSError("The print job cannot start");
  }
  // Set only once both the job and its first page have started, so a failed start leaves the
  // printer idle.
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
  FCanvas->SetHandle(dc);
  FCanvas->Refresh();
}

void TPrinter::NewPage() {
  if (!FPrinting) PrinterError("Printer is not currently printing");
  FCanvas->Refresh();
  // If this throws, the job still counts as printing and the page number stays; the caller has to
  // end it, normally with Abort.
  if (EndPage(FDC) <= 0 || StartPage(FDC) <= 0) PrinterOSError("The page cannot be printed");
  ++FPageNumber;
}

void TPrinter::EndJob() {
  FPrinting = false;
  FPageNumber = 0;
  // A context that ended a job is not used for another.
  FreeDC();
}

void TPrinter::EndDoc() {
  if (!FPrinting) PrinterError("Printer is not currently printing");
  FCanvas->Refresh();
  const bool ok = EndPage(FDC) > 0 && ::EndDoc(FDC) > 0;
  // Kept because AbortDoc and EndJob may overwrite the last error before it is reported.
  const DWORD error = GetLastError();
  if (!ok) AbortDoc(FDC);
  EndJob();
  if (!ok) {
    SetLastError(error);
    PrinterOSError("The print job cannot end");
  }
}

void TPrinter::Abort() {
  if (!FPrinting) PrinterError("Printer is not currently printing");
  FCanvas->Refresh();
  AbortDoc(FDC);
  // Stays true after the job has ended, until the next BeginDoc succeeds.
  FAborted = true;
  EndJob();
}

TPrinter* Printer() {
  if (!thePrinter) thePrinter.reset(NewObject<TPrinter>());
  return thePrinter.get();
}

TPrinter* SetPrinter(TPrinter* NewPrinter) {
  // Released before the reset, which would otherwise free the printer being returned. After a null
  // NewPrinter, the next call to Printer makes a new one.
  TPrinter* old = thePrinter.release();
  thePrinter.reset(NewPrinter);
  return old;
}
