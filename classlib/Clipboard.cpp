#include "Clipboard.h"

#include <cstring>

#include "Exceptions.h"
#include "MessageWindow.h"

IMPLEMENT_CLASS(TClipboard, TObject)

TClipboard* Clipboard() {
  static TOwned<TClipboard> clipboard(NewObject<TClipboard>());
  return clipboard.get();
}

TClipboard::~TClipboard() {
  if (FOpenCount > 0) CloseClipboard();
  DeallocateHWnd(FWindow);
}

void TClipboard::Open() {
  if (FOpenCount == 0) {
    // Putting data there needs an owner window: with none, SetClipboardData fails.
    if (!FWindow)
      FWindow = AllocateHWnd([this](TMessage& m) {
        m.Result = DefWindowProcA(FWindow, m.Msg, m.WParam, m.LParam);
      });
    if (!OpenClipboard(FWindow)) throw Exception("Cannot open clipboard");
    FEmptied = false;
  }
  ++FOpenCount;
}

void TClipboard::Close() {
  if (FOpenCount == 0) return;
  if (--FOpenCount == 0) CloseClipboard();
}

void TClipboard::Clear() {
  Open();
  EmptyClipboard();
  FEmptied = true;
  Close();
}

void TClipboard::Adding() {
  if (FOpenCount > 0 && !FEmptied) {
    EmptyClipboard();
    FEmptied = true;
  }
}

void TClipboard::SetAsHandle(UINT format, HANDLE value) {
  Open();
  try {
    Adding();
    if (!SetClipboardData(format, value)) throw Exception("Cannot put data on the clipboard");
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

HANDLE TClipboard::GetAsHandle(UINT format) {
  Open();
  HANDLE h = GetClipboardData(format);
  Close();
  return h;
}

void TClipboard::SetBuffer(UINT format, const void* buffer, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (!memory) throw EOutOfMemory("Out of memory for the clipboard");
  std::memcpy(GlobalLock(memory), buffer, size);
  GlobalUnlock(memory);
  try {
    SetAsHandle(format, memory);
  } catch (...) {
    GlobalFree(memory);
    throw;
  }
}

void TClipboard::SetTextBuf(const char* buffer) { SetBuffer(CF_TEXT, buffer, std::strlen(buffer) + 1); }

void TClipboard::SetAsText(const std::string& value) { SetBuffer(CF_TEXT, value.c_str(), value.size() + 1); }

std::string TClipboard::GetAsText() {
  Open();
  std::string text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(data))) {
      text.assign(p, strnlen(p, GlobalSize(data)));
      GlobalUnlock(data);
    }
  }
  Close();
  return text;
}
