#include "GraphicClipboard.h"

#include <windows.h>

#include "Clipboard.h"
#include "Exceptions.h"
#include "Graphic.h"

namespace {

// What SetClipboardData refused is still ours: GDI objects for the GDI formats, a
// global memory block for the rest.
void FreeClipboardData(UINT Format, HANDLE Data) {
  switch (Format) {
    case CF_BITMAP:
    case CF_DSPBITMAP:
    case CF_PALETTE:
      DeleteObject(Data);
      break;
    case CF_ENHMETAFILE:
    case CF_DSPENHMETAFILE:
      DeleteEnhMetaFile(static_cast<HENHMETAFILE>(Data));
      break;
    default:
      GlobalFree(Data);
  }
}

}  // namespace

void CopyGraphicToClipboard(TGraphic* Graphic) {
  if (!Graphic) return;
  UINT format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  TClipboard* clipboard = Clipboard();
  // Open and emptied before the graphic saves: a graphic may place further formats of
  // its own on the clipboard while it saves.
  clipboard->Open();
  try {
    clipboard->Clear();
    Graphic->SaveToClipboardFormat(format, data, palette);
    if (!data) {
      clipboard->Close();
      return;
    }
    // The clipboard owns the handles once they are there.
    try {
      clipboard->SetAsHandle(format, data);
    } catch (...) {
      FreeClipboardData(format, data);
      if (palette) DeleteObject(palette);
      throw;
    }
    if (palette) {
      try {
        clipboard->SetAsHandle(CF_PALETTE, palette);
      } catch (...) {
        DeleteObject(palette);
        throw;
      }
    }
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

void PasteGraphicFromClipboard(TPicture* Picture) {
  TClipboard* clipboard = Clipboard();
  clipboard->Open();
  try {
    bool done = false;
    for (UINT format : TPicture::ClipboardFormats()) {
      if (!IsClipboardFormatAvailable(format)) continue;
      HANDLE data = clipboard->GetAsHandle(format);
      if (!data) continue;
      Picture->LoadFromClipboardFormat(format, data, static_cast<HPALETTE>(clipboard->GetAsHandle(CF_PALETTE)));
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
