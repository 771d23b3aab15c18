// Multi-stage conversions through the ACM: when no single conversion leads from the
// source format to the destination, a chain of them runs through intermediate formats
// that the ACM itself suggests. Nothing here raises: creation gives none, conversion -1.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#include <cstdint>
#include <vector>

struct TZelACMStage;

// A conversion chain. The caller writes up to BlockSize bytes at InputBuffer, converts
// them, and finds the result at LastOutput.
struct TZelACMChain {
  uint8_t* InputBuffer = nullptr;   // where the caller puts the source data
  uint8_t* LastOutput = nullptr;    // the last stage's destination (the input without stages)
  DWORD LastOutputSize = 0;
  int32_t BlockSize = 0;            // whole source blocks
  int32_t Produced = 0;             // bytes the last conversion gave
  int32_t SavedProduced = 0;        // Produced as it was at the last reset
  bool Pending = false;             // a stage holds unconverted source bytes
  bool Drained = false;             // a stage took input and gave nothing
  bool OwnsInput = false;
  std::vector<TZelACMStage*> Stages;  // in conversion order
};
using PZelACMChain = TZelACMChain*;

// True unless both exist and agree in tag, bits, channels and rate.
bool ACMFormatsDiffer(const WAVEFORMATEX* A, const WAVEFORMATEX* B);
// A PCM format for F: F itself when it is PCM, else the ACM's suggestion when it can
// convert F to it in real time; otherwise P is left cleared and false returned. P must
// hold a WAVEFORMATEX.
bool ACMSuggestPCMFormat(const WAVEFORMATEX* F, WAVEFORMATEX* P);
bool ACMCanConvert(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst, bool RealTimeOnly);
// A chain along the path ACMCanConvert finds, or none. Without InputBuffer the chain
// allocates one of four blocks. BlockSize is cut to whole source blocks (one at least).
PZelACMChain ACMCreateChain(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst, void* InputBuffer,
                            bool RealTimeOnly, int32_t BlockSize);
// Converts Bytes of the input buffer (at most a block) through every stage; the bytes
// now at LastOutput, or -1 when a stage fails. A stage's unconsumed source bytes are
// kept by that stage and converted first the next time.
int32_t ACMConvertChain(PZelACMChain Chain, int32_t Bytes);
// The same as the end of the stream: the stages give out what they still hold.
int32_t ACMConvertChainEnd(PZelACMChain Chain, int32_t Bytes);
// Drops what the stages hold and resets their streams; 0 for none, else 1.
int ACMResetChain(PZelACMChain Chain);
// Closes and frees everything, and clears Chain.
void ACMFreeChain(PZelACMChain& Chain);
