/*
 * Raises the out-of-resources error and builds memory device contexts that keep a bitmap selected
 * while they live.
 */
#include "GdiHandles.h"

#include "Exceptions.h"

void RaiseOutOfResources() { throw EOutOfResources("Out of system resources"); }

TMemoryDC::TMemoryDC(HDC Compatible, HBITMAP Bitmap)
    : FDC(CheckGdi(CreateCompatibleDC(Compatible))), FOldBitmap(SelectObject(FDC, Bitmap)) {}

TMemoryDC::TMemoryDC(HDC Compatible, TGdiObject<HBITMAP> Bitmap)
    : FOwnedBitmap(std::move(Bitmap)), FDC(CheckGdi(CreateCompatibleDC(Compatible))),
      FOldBitmap(SelectObject(FDC, FOwnedBitmap.Get())) {}

TMemoryDC::~TMemoryDC() {
  // Windows does not delete a bitmap that is still selected into a DC.
  if (FOldBitmap) SelectObject(FDC, FOldBitmap);
  DeleteDC(FDC);
}
