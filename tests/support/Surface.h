// Bitmaps to paint on and probe, for the drawing tests.
#pragma once

#include <windows.h>

#include "classlib/Bitmap.h"

namespace testsupport {

// The colour the system reports for a display element (COLOR_BTNFACE ...).
inline TColor SysColor(int index) { return TColor(GetSysColor(index)); }

// A 24-bit bitmap filled with marker, so that pixels nothing painted stand out.
inline TOwned<TBitmap> MarkedSurface(int width, int height, TColor marker) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(width, height);
  TCanvas* c = b->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(marker);
  c->FillRect(Rect(0, 0, width, height));
  return b;
}

}  // namespace testsupport
