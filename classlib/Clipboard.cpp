/*
 * Wraps the system clipboard in one shared object whose opens nest. Reads and writes bracket
 * themselves with Open and Close, so a caller's outer Open joins several of them into one session.
 * Text goes through SetBuffer to SetAsHandle, which has Adding empty the old contents first.
 */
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
      FWindow = AllocateHWnd([this](TMessage& M) {
        M.Result = DefWindowProcA(FWindow, M.Msg, M.WParam, M.LParam);
      });
    // Throws before the count is raised, so a failed Open must not be matched by a Close.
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

// Within one outer Open, the first write empties the clipboard and a second format is added beside
// it.
void TClipboard::Adding() {
  if (FOpenCount > 0 && !FEmptied) {
    EmptyClipboard();
    FEmptied = true;
  }
}

void TClipboard::SetAsHandle(UINT Format, HANDLE Value) {
  Open();
  try {
    Adding();
    if (!SetClipboardData(Format, Value)) throw Exception("Cannot put data on the clipboard");
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

HANDLE TClipboard::GetAsHandle(UINT Format) {
  Open();
  HANDLE h = GetClipboardData(Format);
  Close();
  return h;
}

void TClipboard::SetBuffer(UINT Format, const void* Buffer, size_t Size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, Size);
  if (!memory) throw EOutOfMemory("Out of memory for the clipboard");
  std::memcpy(GlobalLock(memory), Buffer, Size);
  GlobalUnlock(memory);
  try {
    SetAsHandle(Format, memory);
  } catch (...) {
    // The system takes ownership only on success, so after a failure the block is still ours to
    // free.
    GlobalFree(memory);
    throw;
  }
}

void TClipboard::SetTextBuf(const char* Buffer) { SetBuffer(CF_TEXT, Buffer, std::strlen(Buffer) + 1); }

void TClipboard::SetAsText(const std::string& Value) { SetBuffer(CF_TEXT, Value.c_str(), Value.size() + 1); }

std::string TClipboard::GetAsText() {
  Open();
  std::string text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(data))) {
      // The search for the terminator stops at the block's size, so unterminated data is not read
      // past its end.
      text.assign(p, strnlen(p, GlobalSize(data)));
      GlobalUnlock(data);
    }
  }
  Close();
  return text;
}
