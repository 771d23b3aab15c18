// Scope-bound GDI objects and device contexts, and the one check that turns a failed
// creation into the library's out-of-resources error. Every GDI handle that a block or
// an object makes for itself is held by one of these.
#pragma once

#include <windows.h>

#include <utility>

// Raises EOutOfResources "Out of system resources": Windows refused a GDI object or a
// device context.
[[noreturn]] void RaiseOutOfResources();

// The handle a creation gave, or EOutOfResources when it gave none.
template <class H>
H CheckGdi(H Handle) {
  if (!Handle) RaiseOutOfResources();
  return Handle;
}

// Owns one GDI object (bitmap, brush, pen, font, palette, region) and deletes it.
template <class H>
class TGdiObject {
 public:
  TGdiObject() = default;
  explicit TGdiObject(H Handle) : FHandle(Handle) {}
  ~TGdiObject() { Reset(); }
  TGdiObject(TGdiObject&& Other) noexcept : FHandle(Other.Release()) {}
  TGdiObject& operator=(TGdiObject&& Other) noexcept {
    Reset(Other.Release());
    return *this;
  }

  H Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  // Gives the handle up: the caller's from here on.
  H Release() { return std::exchange(FHandle, nullptr); }
  // Deletes the held object (unless it is handle) and holds handle instead.
  void Reset(H Handle = nullptr) {
    if (FHandle && FHandle != Handle) DeleteObject(FHandle);
    FHandle = Handle;
  }

 private:
  H FHandle = nullptr;
};

// A window's client-area device context (the screen's for nullptr) for the length of
// a scope.
class TWindowDC {
 public:
  explicit TWindowDC(HWND Window) : FWindow(Window), FDC(CheckGdi(GetDC(Window))) {}
  ~TWindowDC() { ReleaseDC(FWindow, FDC); }
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  HDC Get() const { return FDC; }

 private:
  HWND FWindow;
  HDC FDC;
};

class TScreenDC : public TWindowDC {
 public:
  TScreenDC() : TWindowDC(nullptr) {}
};

// Selects object into a device context for the length of a scope, then puts back what
// was selected before.
class TSelectedObject {
 public:
  TSelectedObject(HDC Dc, HGDIOBJ Object) : FDC(Dc), FOld(SelectObject(Dc, Object)) {}
  ~TSelectedObject() {
    if (FOld) SelectObject(FDC, FOld);
  }
  TSelectedObject(const TSelectedObject&) = delete;
  TSelectedObject& operator=(const TSelectedObject&) = delete;

 private:
  HDC FDC;
  HGDIOBJ FOld;
};

// A memory device context compatible with another one (the screen for nullptr) with a
// bitmap selected, for the length of a scope. A bitmap handed over as TGdiObject goes
// with it; a plain handle stays the caller's.
class TMemoryDC {
 public:
  TMemoryDC(HDC Compatible, HBITMAP Bitmap);
  TMemoryDC(HDC Compatible, TGdiObject<HBITMAP> Bitmap);
  ~TMemoryDC();
  TMemoryDC(const TMemoryDC&) = delete;
  TMemoryDC& operator=(const TMemoryDC&) = delete;

  HDC Get() const { return FDC; }

 private:
  TGdiObject<HBITMAP> FOwnedBitmap;  // declared first: deleted after the DC let go of it
  HDC FDC;
  HGDIOBJ FOldBitmap;
};
