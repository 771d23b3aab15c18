// The types of the CD-audio source: the drives' command sets, the copy modes, the
// device records, and the conversions between packed MSF values, frames and
// milliseconds (75 frames a second).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Properties.h"

enum TCDDeviceType {
  dtAUTO, dtATAPI, dtCYBER, dtDEC, dtGRUNDIG, dtHITACHI, dtHP, dtIBM, dtIMS, dtKODAK, dtMATSHITA, dtMITSUMI, dtMP,
  dtMS, dtNEC, dtPANASONIC, dtPHILIPS, dtPIONEER, dtPLASMON, dtPLEXTOR, dtRICOH, dtSONY, dtTOSHIBA, dtTEAC, dtYAMAHA
};
extern const TEnumType CDDeviceTypeType;

enum TZelCDCopyMode { cmNormal, cmBurst, cmSync };
extern const TEnumType ZelCDCopyModeType;

struct TZelCDDeviceInfo {
  std::string Name;
  char DriveLetter = 0;
  TCDDeviceType DeviceType = dtAUTO;
  int32_t Reserved = -1;
  bool Present = true;
  // The library's own index of the device: the list leaves out devices it cannot name.
  int32_t LibraryIndex = -1;
};
using TZelCDDeviceList = std::vector<TZelCDDeviceInfo>;

// Packed MSF: minute in bits 0-7, second in bits 8-15, frame in bits 16-23.
constexpr uint32_t MakeMSF(int32_t Minute, int32_t Second, int32_t Frame) {
  return uint32_t(Minute & 0xFF) | uint32_t(Second & 0xFF) << 8 | uint32_t(Frame & 0xFF) << 16;
}
inline int32_t MSFMinute(uint32_t MSF) { return int32_t(MSF & 0xFF); }
inline int32_t MSFSecond(uint32_t MSF) { return int32_t(MSF >> 8 & 0xFF); }
inline int32_t MSFFrame(uint32_t MSF) { return int32_t(MSF >> 16 & 0xFF); }

int32_t FramesFromMSF(uint32_t MSF);
uint32_t MSFFromFrames(int32_t Frames);
uint32_t MSFFromFrames(int32_t Frames, int32_t& Minute, int32_t& Second, int32_t& Frame);
int32_t MsFromMSF(uint32_t MSF);
uint32_t MSFFromMs(int32_t Ms);
