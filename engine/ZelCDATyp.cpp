/*
 * Converts between packed MSF values, frame counts and milliseconds, and names the enumerators for
 * publishing.
 */
#include "ZelCDATyp.h"

#include "classlib/Arith.h"

// The names follow the order of TCDDeviceType; keep both lists in step.
const TEnumType CDDeviceTypeType{
    "TCDDeviceType",
    {"dtAUTO", "dtATAPI", "dtCYBER", "dtDEC", "dtGRUNDIG", "dtHITACHI", "dtHP", "dtIBM", "dtIMS", "dtKODAK",
     "dtMATSHITA", "dtMITSUMI", "dtMP", "dtMS", "dtNEC", "dtPANASONIC", "dtPHILIPS", "dtPIONEER", "dtPLASMON",
     "dtPLEXTOR", "dtRICOH", "dtSONY", "dtTOSHIBA", "dtTEAC", "dtYAMAHA"}};
const TEnumType ZelCDCopyModeType{"TZelCDCopyMode", {"cmNormal", "cmBurst", "cmSync"}};

int32_t FramesFromMSF(uint32_t MSF) { return MSFFrame(MSF) + MSFSecond(MSF) * 75 + MSFMinute(MSF) * 4500; }

// 4650 frames give minute 1, second 2, frame 0. The minute keeps eight bits.
uint32_t MSFFromFrames(int32_t Frames, int32_t& Minute, int32_t& Second, int32_t& Frame) {
  Minute = (Frames / 4500) & 0xFF;
  Second = Frames / 75 % 60;
  Frame = Frames % 75;
  return MakeMSF(Minute, Second, Frame);
}

uint32_t MSFFromFrames(int32_t Frames) {
  int32_t m, s, f;
  return MSFFromFrames(Frames, m, s, f);
}

int32_t MsFromMSF(uint32_t MSF) {
  return MSFSecond(MSF) * 1000 + MSFMinute(MSF) * 60000 + int32_t(Round(MSFFrame(MSF) * 1000.0L / 75.0L));
}

// Rounding can reach frame 75: 1999 ms give second 1, frame 75, which FramesFromMSF still counts
// as 150.
uint32_t MSFFromMs(int32_t Ms) {
  return MakeMSF(Ms / 60000, Ms % 60000 / 1000, int32_t(Round((Ms % 1000) * 0.075L)));
}
