#include "GraphicClipboard.h"

#include <windows.h>

#include "Clipboard.h"
#include "Exceptions.h"
#include "Graphic.h"

void CopyGraphicToClipboard(TGraphic* graphic) {
  if (!graphic) return;
  UINT format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  graphic->SaveToClipboardFormat(format, data, palette);
  if (!data) return;
  TClipboard* clipboard = Clipboard();
  clipboard->Open();
  try {
    // The clipboard owns the handles once they are there.
    try {
      clipboard->SetAsHandle(format, data);
    } catch (...) {
      DeleteObject(data);
      if (palette) DeleteObject(palette);
      throw;
    }
    if (palette) clipboard->SetAsHandle(CF_PALETTE, palette);
  } catch (...) {
    clipboard->Close();
    throw;
  }
  clipboard->Close();
}

bool ClipboardHasPicture() {
  for (UINT format : TPicture::ClipboardFormats())
    if (IsClipboardFormatAvailable(format)) return true;
  return false;
}

void PasteGraphicFromClipboard(TPicture* picture) {
  TClipboard* clipboard = Clipboard();
  clipboard->Open();
  try {
    bool done = false;
    for (UINT format : TPicture::ClipboardFormats()) {
      if (!IsClipboardFormatAvailable(format)) continue;
      HANDLE data = clipboard->GetAsHandle(format);
      if (!data) continue;
      picture->LoadFromClipboardFormat(format, data, static_cast<HPALETTE>(clipboard->GetAsHandle(CF_PALETTE)));
      done = true;
      break;
    }
    if (!done) throw EInvalidGraphic("No picture on the clipboard");
  } catch (...) {
    clipboard->Close();
    throw;
  }
  clipboard->Close();
}
