// The binary interface of ZelMPEG32.DLL, the MPEG audio decoder library that the engine
// loads by name at run time. Shared by the library and the engine, the same for the
// i686 and the x86_64 build: __stdcall, undecorated names (ZelMPEG32.def), 32-bit
// integers and Booleans (0 or 1), packed records.
#pragma once

#include <stdint.h>

#define MPEG_API __stdcall

// The interface version that mpeg_Version reports; the engine needs at least this.
#define MPEG_INTERFACE_VERSION 25

// Room for a file name with its terminator (MAX_PATH + 1).
#define MPEG_NAME_SIZE 261

// Result codes. 0 is success; mpeg_ReadDataBytes gives an error as its negative.
enum TMpegResult {
  mpegOK = 0,
  mpegErrInvalidHandle = 1,
  mpegErrNoFile = 2,           // no file attached
  mpegErrOpenFile = 3,         // the file cannot be opened or read
  mpegErrNotMpeg = 4,          // the file holds no MPEG audio
  mpegErrNotOpen = 5,          // decoding is not open
  mpegErrPosition = 6,         // a frame beyond the end of the file
  mpegErrNotSupported = 7,
  mpegErrInvalidArgument = 8,
  mpegErrNoMemory = 9,
  // Errors of the decoding library: its own code added to this base.
  mpegErrDecoder = 1000
};

// Channel selection of the decoded output.
enum TMpegChannelMode { mpegLeft = 0, mpegRight = 1, mpegBoth = 2, mpegDownMix = 3 };

// Sample modes of the stream.
enum TMpegSampleMode { mpegStereo = 0, mpegJointStereo = 1, mpegDualChannel = 2, mpegSingleChannel = 3 };

#pragma pack(push, 1)

// The ID3 v1.1 fields that follow "TAG" at the end of a file, fixed-width texts that
// need not end with a zero byte.
typedef struct {
  char Title[30];
  char Artist[30];
  char Album[30];
  char Year[4];
  char Comment[28];
  uint8_t Zero;  // 0 when Track holds a track number
  uint8_t Track;
  uint8_t Genre;
} TMpegID3Tag;

typedef struct {
  uint8_t Version;      // +0: 1 MPEG-1, 0 MPEG-2 or MPEG-2.5
  int32_t Layer;        // +1: 1..3
  int32_t FreeFormat;   // +5: 1 when the stream is free format
  int32_t SampleRate;   // +9: Hz
  int32_t BitRate;      // +13: kbit/s; 0 for variable rate not yet scanned
  uint8_t SampleMode;   // +17: TMpegSampleMode
  int32_t Frames;       // +18
  int32_t Length;       // +22: milliseconds
  double MsPerFrame;    // +26
  TMpegID3Tag Tag;      // +34: zeros when the file has no tag
} TMpegFileInfo;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TMpegID3Tag) == 125, "ID3 v1.1 fields");
static_assert(sizeof(TMpegFileInfo) == 159, "packed information record");
#endif

typedef struct TMpegDecoder* TMpegHandle;
// Called synchronously, on the caller's thread, at the end of a scan.
typedef void(MPEG_API* TMpegCallback)(void* Data);

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t(MPEG_API* TMpeg_Version)(void);
typedef TMpegHandle(MPEG_API* TMpeg_Init)(int32_t* Code, TMpegCallback Callback, void* Data);
typedef void(MPEG_API* TMpeg_Done)(TMpegHandle* H);
typedef int32_t(MPEG_API* TMpeg_SetDecryptCallback)(TMpegHandle H, void* Callback, void* Data);
typedef int32_t(MPEG_API* TMpeg_SetDecryptMode)(TMpegHandle H, int32_t Mode);
typedef int32_t(MPEG_API* TMpeg_Clear)(TMpegHandle H);
typedef int32_t(MPEG_API* TMpeg_SetTrailingHeader)(TMpegHandle H, int32_t Bytes);
typedef int32_t(MPEG_API* TMpeg_SetFileOffset)(TMpegHandle H, int32_t Offset);
typedef int32_t(MPEG_API* TMpeg_SetExactPosition)(TMpegHandle H, int32_t Exact);
typedef int32_t(MPEG_API* TMpeg_SetFileName)(TMpegHandle H, const char* Name);
typedef int32_t(MPEG_API* TMpeg_GetFileName)(TMpegHandle H, char* Buffer, int32_t Size);
typedef int32_t(MPEG_API* TMpeg_GetEmpty)(TMpegHandle H);
typedef int32_t(MPEG_API* TMpeg_GetFileInfo)(TMpegHandle H, TMpegFileInfo* Info);
typedef int32_t(MPEG_API* TMpeg_SetChannelMode)(TMpegHandle H, int32_t Mode);
typedef int32_t(MPEG_API* TMpeg_GetChannelMode)(TMpegHandle H, int32_t* Mode);
typedef int32_t(MPEG_API* TMpeg_SetPosition)(TMpegHandle H, int32_t Frame);
typedef int32_t(MPEG_API* TMpeg_GetPosition)(TMpegHandle H);
typedef int32_t(MPEG_API* TMpeg_OpenFile)(TMpegHandle H);
typedef int32_t(MPEG_API* TMpeg_CloseFile)(TMpegHandle H);
typedef int32_t(MPEG_API* TMpeg_ResetFile)(TMpegHandle H);
typedef int32_t(MPEG_API* TMpeg_ReadDataBytes)(TMpegHandle H, void* Buffer, int32_t Count);
typedef int32_t(MPEG_API* TMpeg_ReadDataBytesEx)(TMpegHandle H, void* Buffer, int32_t Count, int32_t Flags);
typedef void(MPEG_API* TMpeg_AbortReadData)(TMpegHandle H);
typedef int32_t(MPEG_API* TMpeg_GetDone)(TMpegHandle H);
typedef int32_t(MPEG_API* TMpeg_ScanFile)(TMpegHandle H, int32_t Value1, int32_t Value2, int32_t Value3);
typedef int32_t(MPEG_API* TMpeg_ScanFileEx)(TMpegHandle H, int32_t Value1, int32_t Value2);
typedef int32_t(MPEG_API* TMpeg_EncryptFile)(TMpegHandle H, const char* Target, int32_t Mode);
typedef int32_t(MPEG_API* TMpeg_ReadID3Tag)(TMpegHandle H, TMpegID3Tag* Tag);
typedef int32_t(MPEG_API* TMpeg_GetErrorText)(int32_t Code, char* Buffer, int32_t Size);

#ifdef __cplusplus
}
#endif
