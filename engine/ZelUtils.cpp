/*
 * Wraps Win32 services for the rest of the program: version flags, time, disk space, text forms of
 * times and levels, global memory, bitmaps, registry values and waiting. InitZelUtils has to run
 * before the version flags are read; until then GetDiskFree also takes its older path. The bitmap
 * routines have two layers, in which the HDC versions draw and the TBitmap versions fetch handles,
 * sizes and colours for them. The registry routines swallow exceptions, and a failed read yields
 * the caller's default.
 */
#include "ZelUtils.h"

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/GdiHandles.h"
#include "classlib/Registry.h"
#include "classlib/SyncObjs.h"
#include "classlib/SysUtils.h"

namespace {


TZelOSFlags gOSFlags;

using GetDiskFreeSpaceExAProc = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                             PULARGE_INTEGER);
// The pointer in use. SetGetDiskFreeSpaceExAvailable switches it between null and the address
// found at start-up, which is kept separately so that it can be put back.
std::atomic<GetDiskFreeSpaceExAProc> gGetDiskFreeSpaceEx{nullptr};
GetDiskFreeSpaceExAProc gFoundGetDiskFreeSpaceEx = nullptr;

// 0: not asked yet; 1: there is no performance counter.
std::atomic<int64_t> gCounterFrequency{0};

}  // namespace

void InitZelUtils() {
  SetOSFlags(OSFlagsFromVersion(DWORD(Win32Platform), DWORD(Win32MajorVersion), DWORD(Win32MinorVersion)));

  // Looked up at run time because the first Windows 95 lacks this function, and a fixed import
  // would keep the program from loading there.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  gFoundGetDiskFreeSpaceEx =
      kernel ? reinterpret_cast<GetDiskFreeSpaceExAProc>(
                   reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")))
             : nullptr;
  gGetDiskFreeSpaceEx = gFoundGetDiskFreeSpaceEx;
}

TCriticalSection& UtilityLock() {
  // Never freed: bitmap routines may run in the destructors of other statics.
  static TCriticalSection* lock = new TCriticalSection;
  return *lock;
}

TZelOSFlags OSFlagsFromVersion(DWORD PlatformId, DWORD Major, DWORD Minor) {
  TZelOSFlags f;
  // Platform and version are judged together, as 4.0 is Windows 95 on one platform and NT 4 on the
  // other. WinXP also stands for everything later: 5.1, 6.1 and 10.0 all set it.
  if (PlatformId == VER_PLATFORM_WIN32_WINDOWS && Major == 4) {
    f.Win95 = Minor == 0;
    f.Win98 = Minor == 10;
    f.WinME = Minor > 89;
  } else if (PlatformId == VER_PLATFORM_WIN32_NT) {
    f.WinNT3 = Major == 3;
    f.WinNT4 = Major == 4;
    f.Win2000 = Major == 5 && Minor == 0;
    f.WinXP = Major > 5 || (Major == 5 && Minor > 0);
  }
  f.Win9xFamily = f.Win95 || f.Win98 || f.WinME;
  f.WinNT4OrLater = f.WinNT4 || f.Win2000 || f.WinXP;
  return f;
}

void SetOSFlags(const TZelOSFlags& Flags) { gOSFlags = Flags; }
const TZelOSFlags& OSFlags() { return gOSFlags; }

int64_t GetMicroTime() {
  // Threads that meet here on the first call work out the same value, so storing it twice does no
  // harm and no lock is needed.
  int64_t frequency = gCounterFrequency;
  if (frequency == 0) {
    LARGE_INTEGER f;
    frequency = QueryPerformanceFrequency(&f) && f.QuadPart > 1 ? f.QuadPart : 1;
    gCounterFrequency = frequency;
  }
  LARGE_INTEGER counter;
  if (frequency > 1 && QueryPerformanceCounter(&counter)) {
    // Split so that the product cannot overflow after long up-times.
    const int64_t c = counter.QuadPart;
    // Whole seconds and the rest are scaled apart. At 10,000,000 counts a second, 25,000,003
    // counts give 2 * 1,000,000 plus 5,000,003 * 1,000,000 / 10,000,000 = 500,000, together
    // 2,500,000.
    return c / frequency * 1000000 + c % frequency * 1000000 / frequency;
  }
  // Without a counter the resolution is milliseconds at best, and the 32-bit source wraps after
  // about 49.7 days.
  return int64_t(timeGetTime()) * 1000;
}

bool SetThreadPriorityBool(HANDLE Thread, int Priority) {
  return SetThreadPriority(Thread, Priority) != FALSE;
}

int64_t FileSizeOf(const std::string& Name) {
  // The size comes from the directory entry, so the file need not be opened. A missing file, or a
  // path that does not fit the buffer, gives -1.
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(Name.c_str(), sizeof full, full, nullptr);
  // For a buffer that is too small the call returns the size it needs, hence the second test.
  if (n == 0 || n >= sizeof full) return -1;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(full, &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  // The high half is widened before the shift: high 1 and low 0 give 4,294,967,296.
  return int64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

void SetGetDiskFreeSpaceExAvailable(bool Available) {
  gGetDiskFreeSpaceEx = Available ? gFoundGetDiskFreeSpaceEx : nullptr;
}

bool GetDiskFree(const std::string& FileName, int64_t& Free, int64_t& Total) {
  // Set before anything can fail, so a caller that ignores the result finds nothing free and a
  // total it can divide by.
  Free = 0;
  Total = 1;
  std::string folder = FileName;
  const size_t slash = folder.find_last_of("\\/:");
  // The separator is kept: "C:\a\b.wav" gives "C:\a\" and "C:b.wav" gives "C:". A bare name gives
  // an empty folder, passed on as null for the current directory.
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  if (auto ex = gGetDiskFreeSpaceEx.load()) {
    ULARGE_INTEGER available, total, totalFree;
    if (!ex(folder.empty() ? nullptr : folder.c_str(), &available, &total, &totalFree))
      return false;
    // The space open to the calling user, which a quota can make smaller than the total free
    // space.
    Free = int64_t(available.QuadPart);
    Total = int64_t(total.QuadPart);
    return true;
  }
  // Without the Ex function only the drive root can be asked.
  std::string root;
  // "C:\a\" becomes "C:\"; with no drive letter the root stays empty, and null asks for the
  // current drive.
  if (folder.size() >= 2 && folder[1] == ':') root = folder.substr(0, 2) + "\\";
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (!GetDiskFreeSpaceA(root.empty() ? nullptr : root.c_str(), &sectorsPerCluster,
                         &bytesPerSector, &freeClusters, &totalClusters))
    return false;
  // Computed in 64 bits: 64 sectors of 512 bytes make 32,768, and 200,000 such clusters are
  // 6,553,600,000 bytes, too many for 32 bits.
  const int64_t cluster = int64_t(sectorsPerCluster) * bytesPerSector;
  Free = cluster * freeClusters;
  Total = cluster * totalClusters;
  return true;
}

bool EnoughDiskSpace(const std::string& FileName, int32_t Bytes) {
  int64_t free, total;
  // Space that cannot be determined counts as not enough.
  if (!GetDiskFree(FileName, free, total)) return false;
  return free >= Bytes;
}

std::string CheckPath(const std::string& Path, int Mode) {
  // An empty path stays empty; with a backslash added it would mean the root directory.
  if (Path.empty()) return Path;
  return Mode == 1 ? IncludeTrailingBackslash(Path) : ExcludeTrailingBackslash(Path);
}

TPoint ClientToClient(TControl* Form, TControl* Control, TPoint Point) {
  return Form->ScreenToClient(Control->ClientToScreen(Point));
}

int CaptionHeight() { return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME); }

std::string TimeToStringEx(bool WithMs, int64_t Ms) {
  // The parts are cut, not rounded: 3,725,004 ms is 3725 s and 4 ms, then 62 minutes and 5 s, then
  // 1 hour and 2 minutes, shown as "1:02:05.004".
  const int64_t ms = Ms % 1000, totalSeconds = Ms / 1000;
  const int seconds = int(totalSeconds % 60);
  const int64_t totalMinutes = totalSeconds / 60;
  const int minutes = int(totalMinutes % 60);
  const int64_t totalHours = totalMinutes / 60;
  const int hours = int(totalHours % 24);
  const int days = int(totalHours / 24);
  // The leading unit is not padded and empty larger units are left out: 65,250 ms gives
  // "1:05.250", and a day more would give "1:00:01:05.250".
  if (totalHours == 0)
    return WithMs ? Format("%d:%2.2d.%3.3d", {int(totalMinutes), seconds, int(ms)})
                  : Format("%d:%2.2d", {int(totalMinutes), seconds});
  if (days == 0)
    return WithMs ? Format("%d:%2.2d:%2.2d.%3.3d", {hours, minutes, seconds, int(ms)})
                  : Format("%d:%2.2d:%2.2d", {hours, minutes, seconds});
  return WithMs ? Format("%d:%2.2d:%2.2d:%2.2d.%3.3d", {days, hours, minutes, seconds, int(ms)})
                : Format("%d:%2.2d:%2.2d:%2.2d", {days, hours, minutes, seconds});
}

std::string TimeToString(int64_t Ms) { return TimeToStringEx(true, Ms); }

std::string DBToString(double Value, double Reference, double Offset) {
  // Zero has no logarithm.
  if (Value == 0) return "-Inf";
  // The sign of Value is dropped, and a reference of 1 or less counts as 1, which also avoids a
  // division by zero. 16384 against 32768 with no offset gives "-6.02".
  const long double db =
      20.0L * std::log10((long double)std::fabs(Value) / (Reference > 1 ? Reference : 1)) + Offset;
  return Format("%2.*f", {2, db});
}

std::string DBToStringInt(int32_t Value, int32_t Reference, int32_t Offset) {
  return DBToString(Value, Reference, Offset);
}

void* GlobalAllocMem(SIZE_T Bytes) {
  // For fixed memory the handle is the address itself, which is why the other routines can cast
  // the pointer back to a handle.
  void* p = reinterpret_cast<void*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, Bytes));
  if (!p) throw EOutOfMemory("Out of memory");
  return p;
}

void GlobalReAllocMem(void*& P, SIZE_T Bytes) {
  // The old contents are not carried over. Freeing first also leaves P null, not dangling, if the
  // new allocation throws.
  GlobalFreeMem(P);
  P = GlobalAllocMem(Bytes);
}

void GlobalFreeMem(void*& P) {
  if (P) GlobalFree(reinterpret_cast<HGLOBAL>(P));
  P = nullptr;
}

SIZE_T GlobalSizeOfMem(const void* P) {
  // The system may round a block up, so this can be more than was asked for.
  return P ? GlobalSize(reinterpret_cast<HGLOBAL>(const_cast<void*>(P))) : 0;
}

void ProcessWindowMessages(HWND Window) {
  MSG msg;
  // A null Window takes the messages of the whole thread, a given one only its own and its
  // children's.
  while (PeekMessageA(&msg, Window, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void GlobalFillMem(void* P, SIZE_T Count, uint8_t Value) { std::memset(P, Value, Count); }

void GlobalFillLong(void* P, SIZE_T Count, uint32_t Value) {
  auto* bytes = static_cast<uint8_t*>(P);
  // Count is in bytes and the lowest byte goes first: 0x11223344 over 6 bytes writes 44 33 22 11
  // 44 33, so a count that is no multiple of 4 ends inside the pattern.
  const uint8_t pattern[4] = {uint8_t(Value), uint8_t(Value >> 8), uint8_t(Value >> 16),
                              uint8_t(Value >> 24)};
  for (SIZE_T i = 0; i < Count; ++i) bytes[i] = pattern[i % 4];
}

// The source comes first here, unlike in memmove; the two ranges may overlap.
void GlobalMoveMem(const void* Src, void* Dst, SIZE_T Count) { std::memmove(Dst, Src, Count); }

bool GlobalCmpMem(const void* A, const void* B, SIZE_T Count) {
  return std::memcmp(A, B, Count) == 0;
}

// ---- Bitmaps --------------------------------------------------------------------------

HBITMAP CreateMaskBitmap(HDC Source, int Width, int Height, COLORREF Color) {
  // One bit per pixel. The wrapper frees the bitmap if a later step throws.
  TGdiObject<HBITMAP> mask(CheckGdi(CreateBitmap(Width, Height, 1, 1, nullptr)));
  {
    const TMemoryDC maskDC(Source, mask.Get());
    // Colour to monochrome: pixels of the background colour become 1, the rest 0.
    const COLORREF oldBk = SetBkColor(Source, Color);
    BitBlt(maskDC.Get(), 0, 0, Width, Height, Source, 0, 0, SRCCOPY);
    SetBkColor(Source, oldBk);
  }
  // The caller's from here on; the memory DC has let go of it above.
  return mask.Release();
}

void DrawMasked(HDC Dest, int Width, int Height, HBITMAP Mask, COLORREF Color, DWORD Rop) {
  BITMAP info{};
  GetObjectA(Mask, sizeof info, &info);
  const TMemoryDC maskDC(Dest, Mask);
  // Monochrome to colour: 0 takes the text colour, 1 the background colour.
  const COLORREF oldText = SetTextColor(Dest, RGB(0, 0, 0));
  const COLORREF oldBk = SetBkColor(Dest, Color);
  // The mask is stretched from its own size to Width by Height, and Rop decides how the two
  // colours meet what Dest already holds.
  StretchBlt(Dest, 0, 0, Width, Height, maskDC.Get(), 0, 0, info.bmWidth, info.bmHeight, Rop);
  SetTextColor(Dest, oldText);
  SetBkColor(Dest, oldBk);
}

void RecolorBitmap(HDC Bitmap, int Width, int Height, bool UseThird, COLORREF ForWhite,
                   COLORREF ForBlack, COLORREF ForSilver) {
  // All three masks are taken before the first drawing, which overwrites the pixels they are made
  // from.
  const TGdiObject<HBITMAP> white(CreateMaskBitmap(Bitmap, Width, Height, RGB(255, 255, 255)));
  const TGdiObject<HBITMAP> black(CreateMaskBitmap(Bitmap, Width, Height, RGB(0, 0, 0)));
  const TGdiObject<HBITMAP> silver(CreateMaskBitmap(Bitmap, Width, Height, RGB(192, 192, 192)));
  // The copy paints white pixels in ForWhite and the rest black; the other two are then combined
  // by exclusive or. No pixel is in two masks, and black changes nothing under exclusive or, so
  // each pixel gets one colour. Pixels that were none of the three end up black.
  DrawMasked(Bitmap, Width, Height, white.Get(), ForWhite, SRCCOPY);
  DrawMasked(Bitmap, Width, Height, black.Get(), ForBlack, SRCINVERT);
  // Without the third colour, silver pixels are treated like black ones.
  DrawMasked(Bitmap, Width, Height, silver.Get(), UseThird ? ForSilver : ForBlack, SRCINVERT);
}

void DrawTransparentRect(HDC DestDC, HDC Source, int X, COLORREF Color, const RECT& SourceRect, int Y) {
  TLockGuard guard(UtilityLock());
  const int width = SourceRect.right - SourceRect.left;
  const int height = SourceRect.bottom - SourceRect.top;
  if (width <= 0 || height <= 0) return;
  // The masks are made in pixels; (X, Y) is a point in the destination's map mode, where
  // the picture keeps its size in pixels.
  POINT corners[2] = {{X, Y}, {0, 0}};
  LPtoDP(DestDC, corners, 1);
  // The far corner is set in pixels and converted back. At 2 pixels per unit, X = 10 and width 100
  // run from pixel 20 to 120, which is 10 to 60 in units: destWidth is 50 and still covers 100
  // pixels.
  corners[1] = POINT{corners[0].x + width, corners[0].y + height};
  DPtoLP(DestDC, corners, 2);
  const int destWidth = corners[1].x - corners[0].x, destHeight = corners[1].y - corners[0].y;

  const TMemoryDC copyDC(DestDC, TGdiObject<HBITMAP>(CheckGdi(CreateCompatibleBitmap(DestDC, width, height))));
  // The work is done on a copy, so Source keeps its pixels.
  BitBlt(copyDC.Get(), 0, 0, width, height, Source, SourceRect.left, SourceRect.top, SRCCOPY);

  const TMemoryDC maskDC(DestDC, TGdiObject<HBITMAP>(CreateMaskBitmap(copyDC.Get(), width, height, Color)));
  // The copy loses its transparent pixels (mask 1 -> black) ...
  const COLORREF oldText = SetTextColor(copyDC.Get(), RGB(255, 255, 255));
  const COLORREF oldBk = SetBkColor(copyDC.Get(), RGB(0, 0, 0));
  // Mask 0 becomes white, which keeps a pixel under AND; mask 1 becomes black, which clears it.
  BitBlt(copyDC.Get(), 0, 0, width, height, maskDC.Get(), 0, 0, SRCAND);
  SetTextColor(copyDC.Get(), oldText);
  SetBkColor(copyDC.Get(), oldBk);
  // ... the destination is blacked out where the copy is opaque, then the copy is laid in.
  const COLORREF destText = SetTextColor(DestDC, RGB(0, 0, 0));
  const COLORREF destBk = SetBkColor(DestDC, RGB(255, 255, 255));
  // The colours are now the other way round: white keeps the destination where the picture is
  // transparent, black clears it where it is opaque.
  StretchBlt(DestDC, X, Y, destWidth, destHeight, maskDC.Get(), 0, 0, width, height, SRCAND);
  SetTextColor(DestDC, destText);
  SetBkColor(DestDC, destBk);
  // At each pixel one of the two sides is black, so OR joins them without mixing colours.
  StretchBlt(DestDC, X, Y, destWidth, destHeight, copyDC.Get(), 0, 0, width, height, SRCPAINT);
}

void TileBlt(HDC DC, HDC Source, int SourceWidth, int SourceHeight, const RECT& Rect, DWORD Rop) {
  // A tile without width or height would never move the loops on.
  if (SourceWidth <= 0 || SourceHeight <= 0) return;
  TLockGuard guard(UtilityLock());
  for (int y = Rect.top; y < Rect.bottom; y += SourceHeight) {
    // The last row and column are cut to fit: a height of 100 with tiles of 30 gives rows of 30,
    // 30, 30 and 10.
    const int h = std::min(SourceHeight, int(Rect.bottom - y));
    for (int x = Rect.left; x < Rect.right; x += SourceWidth) {
      const int w = std::min(SourceWidth, int(Rect.right - x));
      BitBlt(DC, x, y, w, h, Source, 0, 0, Rop);
    }
  }
}

void DrawRotatedText(HDC DC, int X, int Y, int Direction, int Size, const std::string& FontName,
                     const std::string& Text) {
  const bool newNT = IsWin2000() || IsWinXP();
  // A negative height sets the character height, a positive one the cell height: Size 12 becomes
  // -11 on the newer systems. Angles are in tenths of a degree, so 900 runs upwards and 3600 is a
  // full turn, that is, level text.
  const TGdiObject<HFONT> font(CreateFontA(newNT ? 1 - Size : Size, 0, Direction == 2 ? 900 : 3600, 0, 400,
                                           FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                                           CLIP_LH_ANGLES, PROOF_QUALITY, 4, FontName.c_str()));
  if (!font) return;
  // Declared after the font, so it is destroyed before the font is.
  const TSelectedObject selected(DC, font.Get());
  SIZE extent{};
  GetTextExtentPoint32A(DC, Text.c_str(), int(Text.size()), &extent);
  // Direction 0 begins at X and 1 ends at X, both centred on Y. Direction 2 is centred on X and
  // begins a text length below Y, so that it runs up to Y. Other values draw nothing.
  switch (Direction) {
    case 0: TextOutA(DC, X, Y - extent.cy / 2, Text.c_str(), int(Text.size())); break;
    case 1: TextOutA(DC, X - extent.cx, Y - extent.cy / 2, Text.c_str(), int(Text.size())); break;
    case 2: TextOutA(DC, X - extent.cy / 2, Y + extent.cx, Text.c_str(), int(Text.size())); break;
    default: break;
  }
}

// ---- Registry -----------------------------------------------------------------------
namespace {

HKEY RootOrCurrentUser(HKEY Root) {
  static const HKEY predefined[] = {HKEY_CLASSES_ROOT,   HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                    HKEY_USERS,          HKEY_PERFORMANCE_DATA,
                                    HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};
  // A handle outside the list, null included, falls back to the current user's branch.
  for (HKEY k : predefined)
    if (k == Root) return Root;
  return HKEY_CURRENT_USER;
}

}  // namespace

void SaveVariantToRegistry(HKEY RootKey, const std::string& Key, const std::string& Name,
                           const Variant& Value) {
  try {
    TOwned<TRegistry> registry(NewObject<TRegistry>());
    registry->SetRootKey(RootOrCurrentUser(RootKey));
    // True creates a missing key.
    if (!registry->OpenKey(Key, true)) return;
    // The variant's type picks the registry form. The three integer types share one, so the exact
    // type is not stored, and types not listed write nothing.
    switch (Value.VarType()) {
      case varSmallint:
      case varInteger:
      case varByte: registry->WriteInteger(Name, Value.AsInteger()); break;
      case varSingle:
      case varDouble: registry->WriteFloat(Name, Value.AsDouble()); break;
      case varCurrency: registry->WriteCurrency(Name, Value.AsCurrency()); break;
      case varDate: registry->WriteDate(Name, Value.AsDate()); break;
      case varString: registry->WriteString(Name, Value.AsString()); break;
      case varBoolean: registry->WriteBool(Name, Value.AsBoolean()); break;
      default: break;
    }
  } catch (...) {
  }
}

void ReadVariantFromRegistry(HKEY RootKey, const std::string& Key, const std::string& Name,
                             Variant& Result, const Variant& Default) {
  // Set first, so that a missing key or value, or a type not listed below, leaves the default in
  // place.
  Result = Default;
  try {
    // Read access is enough here and also works on keys the user may not write.
    TOwned<TRegistry> registry(NewObject<TRegistry>(KEY_READ));
    registry->SetRootKey(RootOrCurrentUser(RootKey));
    if (!registry->OpenKey(Key, false) || !registry->ValueExists(Name)) return;
    // The type of Default decides how the value is read and narrowed: a stored 300 read with a
    // byte default comes back as 44.
    switch (Default.VarType()) {
      case varSmallint: Result = Variant(int16_t(registry->ReadInteger(Name))); break;
      case varInteger: Result = Variant(int32_t(registry->ReadInteger(Name))); break;
      case varByte: Result = Variant(uint8_t(registry->ReadInteger(Name))); break;
      case varSingle: Result = Variant(float(registry->ReadFloat(Name))); break;
      case varDouble: Result = Variant(registry->ReadFloat(Name)); break;
      case varCurrency: Result = Variant(registry->ReadCurrency(Name)); break;
      case varDate: Result = Variant::FromDate(registry->ReadDate(Name)); break;
      case varString: Result = Variant(registry->ReadString(Name)); break;
      case varBoolean: Result = Variant(registry->ReadBool(Name)); break;
      default: break;
    }
  } catch (...) {
    Result = Default;
  }
}

// ---- Waiting ------------------------------------------------------------------------
void Delay(DWORD Ms, bool ProcessMessages) {
  // Zero returns at once, without serving messages.
  if (Ms == 0) return;
  if (!ProcessMessages) {
    Sleep(Ms);
    return;
  }
  const DWORD start = GetTickCount();
  for (;;) {
    // Asked on each round, because the messages served below may begin the application's
    // shut-down.
    if (Application && Application->GetComponentState().Contains(csDestroying)) return;
    // The difference is unsigned and so survives a wrap of the tick count.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= Ms) return;
    // Sleeps until input arrives or the remaining time is over; the elapsed check above then ends
    // the loop.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, Ms - elapsed, QS_ALLINPUT) != WAIT_OBJECT_0)
      continue;
    if (Application) {
      Application->ProcessMessages();
    } else {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }
}

// ---- Bitmaps, class library level ---------------------------------------------------
TBitmap* CreateMaskBitmap(TBitmap* Bitmap, TColor Color) {
  // Owned here until the end, so a failure frees it; after release it belongs to the caller.
  TOwned<TBitmap> mask(NewObject<TBitmap>());
  mask->SetHandle(CreateMaskBitmap(Bitmap->GetCanvas()->GetHandle(), Bitmap->GetWidth(),
                                   Bitmap->GetHeight(), COLORREF(ColorToRGB(Color))));
  return mask.release();
}

void DrawMasked(TBitmap* Bitmap, TBitmap* Mask, TColor Color, DWORD Rop) {
  Mask->FreeContext();  // its bitmap is selected elsewhere for the blit
  TCanvas* canvas = Bitmap->GetCanvas();
  DrawMasked(canvas->GetHandle(), Bitmap->GetWidth(), Bitmap->GetHeight(), Mask->GetHandle(),
             COLORREF(ColorToRGB(Color)), Rop);
  // Drawing through the handle bypasses the bitmap object, so the change is reported by hand.
  Bitmap->Changed(Bitmap);
}

void RecolorBitmap(TBitmap* Bitmap, bool UseThird, TColor ForWhite, TColor ForBlack, TColor ForSilver) {
  RecolorBitmap(Bitmap->GetCanvas()->GetHandle(), Bitmap->GetWidth(), Bitmap->GetHeight(), UseThird,
                COLORREF(ColorToRGB(ForWhite)), COLORREF(ColorToRGB(ForBlack)),
                COLORREF(ColorToRGB(ForSilver)));
  Bitmap->Changed(Bitmap);
}

void GetBitmapSize(TBitmap* Bitmap, int& Width, int& Height) {
  Width = Bitmap->GetWidth();
  Height = Bitmap->GetHeight();
}

TColor GetBitmapPixel(TBitmap* Bitmap, TPoint Point) {
  // Points outside take the nearest edge pixel: (-3, 500) in a 100 by 50 bitmap reads (0, 49). The
  // inner max keeps the upper bound from going below the lower one for an empty bitmap, which
  // clamp does not allow.
  const int x = std::clamp(int(Point.x), 0, std::max(Bitmap->GetWidth() - 1, 0));
  const int y = std::clamp(int(Point.y), 0, std::max(Bitmap->GetHeight() - 1, 0));
  return Bitmap->GetCanvas()->GetPixels(x, y);
}

TColor GetTransparentColor(TBitmap* Bitmap) {
  // The bottom left pixel stands for the transparent colour.
  return Bitmap->GetCanvas()->GetPixels(0, Bitmap->GetHeight() - 1);
}

void DrawTransparentRect(HDC DestDC, TBitmap* Bitmap, int X, TColor Color, const TRect& SourceRect, int Y) {
  DrawTransparentRect(DestDC, Bitmap->GetCanvas()->GetHandle(), X, COLORREF(ColorToRGB(Color)), SourceRect, Y);
}

void DrawTransparentBitmap(HDC DestDC, TBitmap* Bitmap, int X, int Y, TColor Color) {
  DrawTransparentRect(DestDC, Bitmap, X, Color, TRect{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()}, Y);
}

void TileBlt(HDC DC, TBitmap* Bitmap, const TRect& Rect, DWORD Rop) {
  TileBlt(DC, Bitmap->GetCanvas()->GetHandle(), Bitmap->GetWidth(), Bitmap->GetHeight(), Rect, Rop);
}

void DrawRotatedText(TCanvas* Canvas, int X, int Y, int Direction, int Size, const std::string& FontName,
                     const std::string& Text) {
  // The text takes the canvas's font colour, on its brush unless the brush is clear.
  HDC dc = Canvas->GetHandle();
  // The HDC version draws with whatever colours the context holds, so they are set before the
  // call.
  SetTextColor(dc, COLORREF(ColorToRGB(Canvas->GetFont()->GetColor())));
  if (Canvas->GetBrush()->GetStyle() == bsClear) {
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, COLORREF(ColorToRGB(Canvas->GetBrush()->GetColor())));
  }
  DrawRotatedText(dc, X, Y, Direction, Size, FontName, Text);
}
