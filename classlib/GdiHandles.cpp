#include "GdiHandles.h"

#include "Exceptions.h"

void RaiseOutOfResources() { throw EOutOfResources("Out of system resources"); }

TMemoryDC::TMemoryDC(HDC compatible, HBITMAP bitmap)
    : FDC(CheckGdi(CreateCompatibleDC(compatible))), FOldBitmap(SelectObject(FDC, bitmap)) {}

TMemoryDC::TMemoryDC(HDC compatible, TGdiObject<HBITMAP> bitmap)
    : FOwnedBitmap(std::move(bitmap)), FDC(CheckGdi(CreateCompatibleDC(compatible))),
      FOldBitmap(SelectObject(FDC, FOwnedBitmap.Get())) {}

TMemoryDC::~TMemoryDC() {
  if (FOldBitmap) SelectObject(FDC, FOldBitmap);
  DeleteDC(FDC);
}
