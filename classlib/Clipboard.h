// The clipboard object: text, and raw handles of any format for the graphics that
// put pictures there.
#pragma once

#include <windows.h>

#include <string>

#include "Object.h"

class TClipboard : public TObject {
  DECLARE_CLASS(TClipboard, TObject)

  TClipboard() = default;
  ~TClipboard() override;

  // Opens are counted; the first entry of data after an Open empties the clipboard
  // once, so several formats can be put there together. Exception "Cannot open
  // clipboard" when another program holds it.
  void Open();
  void Close();
  void Clear();
  bool HasFormat(UINT Format) const { return IsClipboardFormatAvailable(Format) != FALSE; }

  std::string GetAsText();
  void SetAsText(const std::string& Value);
  void SetTextBuf(const char* Buffer);

  // Raw data: the handle (moveable global memory, a bitmap, a palette...) goes to the
  // clipboard, which owns it from then on.
  void SetAsHandle(UINT Format, HANDLE Value);
  // The clipboard's handle for format (owned by the clipboard), or nullptr.
  HANDLE GetAsHandle(UINT Format);
  // Copies size bytes into moveable global memory and puts it on the clipboard.
  void SetBuffer(UINT Format, const void* Buffer, size_t Size);

 private:
  void Adding();

  HWND FWindow = nullptr;
  int FOpenCount = 0;
  bool FEmptied = false;
};

// The program's clipboard object, made on first use (on the main thread).
TClipboard* Clipboard();
