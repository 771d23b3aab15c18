// The binding of the Audio Compression Manager: "MSACM32.DLL" loaded by name at
// start-up and its entry points bound when its version is 2.00 or later. A missing or
// older ACM is not reported: nothing is bound, and every user answers false or none.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#include <string>

// The bound entry points; all null while nothing is bound.
struct TZelACMFunctions {
  decltype(&::acmGetVersion) acmGetVersion = nullptr;
  decltype(&::acmMetrics) acmMetrics = nullptr;
  decltype(&::acmDriverEnum) acmDriverEnum = nullptr;
  decltype(&::acmDriverDetailsA) acmDriverDetailsA = nullptr;
  decltype(&::acmDriverAddA) acmDriverAddA = nullptr;
  decltype(&::acmDriverRemove) acmDriverRemove = nullptr;
  decltype(&::acmDriverOpen) acmDriverOpen = nullptr;
  decltype(&::acmDriverClose) acmDriverClose = nullptr;
  decltype(&::acmDriverMessage) acmDriverMessage = nullptr;
  decltype(&::acmDriverID) acmDriverID = nullptr;
  decltype(&::acmDriverPriority) acmDriverPriority = nullptr;
  decltype(&::acmFormatTagDetailsA) acmFormatTagDetailsA = nullptr;
  decltype(&::acmFormatTagEnumA) acmFormatTagEnumA = nullptr;
  decltype(&::acmFormatChooseA) acmFormatChooseA = nullptr;
  decltype(&::acmFormatDetailsA) acmFormatDetailsA = nullptr;
  decltype(&::acmFormatEnumA) acmFormatEnumA = nullptr;
  decltype(&::acmFormatSuggest) acmFormatSuggest = nullptr;
  decltype(&::acmFilterTagDetailsA) acmFilterTagDetailsA = nullptr;
  decltype(&::acmFilterTagEnumA) acmFilterTagEnumA = nullptr;
  decltype(&::acmFilterChooseA) acmFilterChooseA = nullptr;
  decltype(&::acmFilterDetailsA) acmFilterDetailsA = nullptr;
  decltype(&::acmFilterEnumA) acmFilterEnumA = nullptr;
  decltype(&::acmStreamOpen) acmStreamOpen = nullptr;
  decltype(&::acmStreamClose) acmStreamClose = nullptr;
  decltype(&::acmStreamSize) acmStreamSize = nullptr;
  decltype(&::acmStreamConvert) acmStreamConvert = nullptr;
  decltype(&::acmStreamReset) acmStreamReset = nullptr;
  decltype(&::acmStreamPrepareHeader) acmStreamPrepareHeader = nullptr;
  decltype(&::acmStreamUnprepareHeader) acmStreamUnprepareHeader = nullptr;
};

// The first ACM version whose entry points are bound.
constexpr DWORD ZelACMMinVersion = 0x02000000;

// Start-up: loads LibraryName (the system's error box suppressed meanwhile) and binds
// it. Releases what an earlier call bound first. Tests may name another library.
void InitZelACM(const std::string& LibraryName = "MSACM32.DLL");
// Shut-down: forgets the entry points and releases the library.
void DoneZelACM();

// The library was loaded and has acmGetVersion.
bool ACMPresent();
// Its version (0 without one); the entry points are bound only from 2.00 on.
DWORD ACMVersion();
// ACMPresent and a version of 2.00 or later: the entry points may be called.
bool ACMUsable();
// The bound entry points.
const TZelACMFunctions& ACM();

// Puts Functions in place of the binding (a replacement ACM, for tests) with the given
// version; gives back what was bound before, which RestoreACMFunctions puts back.
struct TZelACMBinding {
  TZelACMFunctions Functions;
  bool Present = false;
  DWORD Version = 0;
};
TZelACMBinding ReplaceACMFunctions(const TZelACMFunctions& Functions, DWORD Version);
void RestoreACMFunctions(const TZelACMBinding& Binding);
