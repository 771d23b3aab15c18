// The library's general routines: registry values, clocks, operating-system flags,
// waiting, files and disk space, bitmap routines, time and decibel texts, rotated text,
// global memory, message pumping and the small integer and memory primitives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "classlib/Bitmap.h"
#include "classlib/Canvas.h"
#include "classlib/Colors.h"
#include "classlib/Controls.h"
#include "classlib/SyncObjs.h"
#include "classlib/Variant.h"

// Start-up of the unit: the operating-system flags and the lookup of
// GetDiskFreeSpaceExA. Safe to call more than once.
void InitZelUtils();

// Serialises the bitmap routines.
TCriticalSection& UtilityLock();

// ---- Operating-system flags -------------------------------------------------------
struct TZelOSFlags {
  bool Win95 = false, Win98 = false, WinME = false;
  bool WinNT3 = false, WinNT4 = false, Win2000 = false, WinXP = false;  // XP: NT above 5.0
  bool Win9xFamily = false, WinNT4OrLater = false;
};
// Derives the flags from what GetVersionExA reports.
TZelOSFlags OSFlagsFromVersion(DWORD PlatformId, DWORD Major, DWORD Minor);
// Replaces the process's flags (start-up sets them from GetVersionExA; tests may
// pretend to be another system).
void SetOSFlags(const TZelOSFlags& Flags);
const TZelOSFlags& OSFlags();
inline bool IsWin95() { return OSFlags().Win95; }
inline bool IsWin98() { return OSFlags().Win98; }
inline bool IsWinME() { return OSFlags().WinME; }
inline bool IsWinNT3() { return OSFlags().WinNT3; }
inline bool IsWinNT4() { return OSFlags().WinNT4; }
inline bool IsWin2000() { return OSFlags().Win2000; }
inline bool IsWinXP() { return OSFlags().WinXP; }
inline bool IsWin9xFamily() { return OSFlags().Win9xFamily; }
inline bool IsWinNT4OrLater() { return OSFlags().WinNT4OrLater; }

// ---- Clocks and threads -------------------------------------------------------------
// Microseconds from the performance counter, or from timeGetTime without one.
int64_t GetMicroTime();
bool SetThreadPriorityBool(HANDLE Thread, int Priority);

// ---- Files and disk -----------------------------------------------------------------
// Size of the file that the expanded Name finds (any attribute); -1 when none.
int64_t FileSizeOf(const std::string& Name);
// Free and total bytes of the volume of FileName's folder; on failure Free 0, Total 1
// and false.
bool GetDiskFree(const std::string& FileName, int64_t& Free, int64_t& Total);
// Tests may hide GetDiskFreeSpaceExA to exercise the GetDiskFreeSpaceA fallback.
void SetGetDiskFreeSpaceExAvailable(bool Available);
bool EnoughDiskSpace(const std::string& FileName, int32_t Bytes);
// Mode 1 adds a missing trailing backslash; other modes remove one.
std::string CheckPath(const std::string& Path, int Mode);
int CaptionHeight();
// Point from Control's client coordinates to Form's.
TPoint ClientToClient(TControl* Form, TControl* Control, TPoint Point);

// ---- Texts --------------------------------------------------------------------------
std::string TimeToStringEx(bool WithMs, int64_t Ms);
std::string TimeToString(int64_t Ms);
// "-Inf" for 0, else 20 log10(|Value| / Max(Reference, 1)) + Offset with 2 decimals.
std::string DBToString(double Value, double Reference, double Offset);
std::string DBToStringInt(int32_t Value, int32_t Reference, int32_t Offset);

// ---- Bitmaps, GDI level ----------------------------------------------------------------
// The class library's bitmaps reach these through their canvas; colours are RGB here.
// A new monochrome bitmap of Width x Height in which the pixels of Color in Source are set.
HBITMAP CreateMaskBitmap(HDC Source, int Width, int Height, COLORREF Color);
// Mask stretched over the Width x Height surface of Dest with Rop, text colour black and
// background Color.
void DrawMasked(HDC Dest, int Width, int Height, HBITMAP Mask, COLORREF Color, DWORD Rop);
// White becomes ForWhite, black ForBlack, silver ForSilver (UseThird) or ForBlack; every
// other colour becomes black.
void RecolorBitmap(HDC Bitmap, int Width, int Height, bool UseThird, COLORREF ForWhite,
                   COLORREF ForBlack, COLORREF ForSilver);
// SourceRect of Source drawn at (X, Y) of DestDC with Color left out.
void DrawTransparentRect(HDC DestDC, HDC Source, int X, COLORREF Color, const RECT& SourceRect, int Y);
// Source (SourceWidth x SourceHeight) repeated over Rect from its top-left, clipped.
void TileBlt(HDC DC, HDC Source, int SourceWidth, int SourceHeight, const RECT& Rect, DWORD Rop);
// Text at (X, Y): Direction 0 left-aligned, 1 right-aligned, both centred on Y; 2 turned
// upward, centred on X and starting at Y + the text width.
void DrawRotatedText(HDC DC, int X, int Y, int Direction, int Size, const std::string& FontName,
                     const std::string& Text);

// ---- Bitmaps, class library level ---------------------------------------------------
// A new monochrome bitmap of the same size in which the pixels of Color are set; the
// caller owns it.
TBitmap* CreateMaskBitmap(TBitmap* Bitmap, TColor Color);
void DrawMasked(TBitmap* Bitmap, TBitmap* Mask, TColor Color, DWORD Rop);
void RecolorBitmap(TBitmap* Bitmap, bool UseThird, TColor ForWhite, TColor ForBlack, TColor ForSilver);
void GetBitmapSize(TBitmap* Bitmap, int& Width, int& Height);
// The colour at Point clamped into the bitmap.
TColor GetBitmapPixel(TBitmap* Bitmap, TPoint Point);
// The colour of the bottom-left pixel.
TColor GetTransparentColor(TBitmap* Bitmap);
void DrawTransparentRect(HDC DestDC, TBitmap* Bitmap, int X, TColor Color, const TRect& SourceRect, int Y);
void DrawTransparentBitmap(HDC DestDC, TBitmap* Bitmap, int X, int Y, TColor Color);
void TileBlt(HDC DC, TBitmap* Bitmap, const TRect& Rect, DWORD Rop);
void DrawRotatedText(TCanvas* Canvas, int X, int Y, int Direction, int Size, const std::string& FontName,
                     const std::string& Text);

// ---- Registry -----------------------------------------------------------------------
// Writes Value under Key (created) of RootKey (a predefined root key, else the current
// user's) by its variant type: integers, floats, currency, dates, strings and Booleans;
// other types write nothing. Every error is swallowed.
void SaveVariantToRegistry(HKEY RootKey, const std::string& Key, const std::string& Name,
                           const Variant& Value);
// Result := Default, then the value read as Default's type when Key opens (without being
// created) and Name exists. Every error is swallowed, leaving the default.
void ReadVariantFromRegistry(HKEY RootKey, const std::string& Key, const std::string& Name,
                             Variant& Result, const Variant& Default);

// ---- Waiting ------------------------------------------------------------------------
// Waits Ms milliseconds; with ProcessMessages the application's messages are handled
// meanwhile, and the wait ends early when the application is being destroyed.
void Delay(DWORD Ms, bool ProcessMessages);

// ---- Global memory ------------------------------------------------------------------
// Zero-filled fixed block; EOutOfMemory on failure.
void* GlobalAllocMem(SIZE_T Bytes);
// Frees P and allocates anew: the old contents are not kept.
void GlobalReAllocMem(void*& P, SIZE_T Bytes);
void GlobalFreeMem(void*& P);
SIZE_T GlobalSizeOfMem(const void* P);

// ---- Messages -----------------------------------------------------------------------
// Removes and dispatches every pending message of Window.
void ProcessWindowMessages(HWND Window);

// ---- Primitives ---------------------------------------------------------------------
// Entry takes the library's export Name (nullptr when missing); true when it was there.
template <class F>
bool BindProc(HMODULE Library, F& Entry, const char* Name) {
  Entry = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Library, Name)));
  return Entry != nullptr;
}
inline void SwapWord(uint16_t& A, uint16_t& B) { uint16_t t = A; A = B; B = t; }
inline void SwapLong(int32_t& A, int32_t& B) { int32_t t = A; A = B; B = t; }
inline int32_t Min(int32_t A, int32_t B) { return A < B ? A : B; }
inline int32_t Max(int32_t A, int32_t B) { return A > B ? A : B; }
// lo when x < lo, else hi when x > hi: with crossed bounds the upper one wins.
inline int32_t MinMax(int32_t X, int32_t Lo, int32_t Hi) { return X < Lo ? Lo : (X > Hi ? Hi : X); }
inline int32_t MinMaxEither(int32_t X, int32_t A, int32_t B) {
  return A <= B ? MinMax(X, A, B) : MinMax(X, B, A);
}
inline bool InRange(int32_t X, int32_t Lo, int32_t Hi) { return Lo <= X && X <= Hi; }
inline bool InRangeEither(int32_t X, int32_t A, int32_t B) {
  return A <= B ? InRange(X, A, B) : InRange(X, B, A);
}
inline void IncLong(int32_t& V, int32_t N) { V = int32_t(uint32_t(V) + uint32_t(N)); }
void GlobalFillMem(void* P, SIZE_T Count, uint8_t Value);
// Count bytes of the repeated 32-bit Value; a tail shorter than 4 gets its low bytes.
void GlobalFillLong(void* P, SIZE_T Count, uint32_t Value);
// Correct for overlapping blocks.
void GlobalMoveMem(const void* Src, void* Dst, SIZE_T Count);
bool GlobalCmpMem(const void* A, const void* B, SIZE_T Count);
