// The binary interface of ZelCDDA32.DLL, the library that reads digital audio from CD
// drives for the engine, which loads it by name at run time. Shared by the library and
// the engine, the same for the i686 and the x86_64 build: __stdcall, undecorated names
// (ZelCDDA32.def), 32-bit integers and Booleans (0 or 1), packed records.
#pragma once

#include <stdint.h>

#define CDDA_API __stdcall

// The interface version that cdda_Version reports; the engine needs at least this.
#define CDDA_INTERFACE_VERSION 20

#define CDDA_FRAME_BYTES 2352   // one CD frame of 16-bit stereo at 44100 Hz
#define CDDA_LEAD_IN 150        // frames before logical block 0
#define CDDA_MAX_TRACKS 100
#define CDDA_TEXT_BLOCKS 8      // pointers in a CD-Text record; at most 7 are used
#define CDDA_TEXT_ENTRIES 101   // entry 0 for the disc, entry n for track n
#define CDDA_TEXT_FIELDS 9
#define CDDA_TEXT_FIELD 161     // a text field: zero-terminated unless full
#define CDDA_NAME_SIZE 256      // room for a device name or an error text
#define CDDA_NO_DEVICE (-2)     // the device index that selects none

// Result codes. 0 is success.
enum TCDDAResult {
  cddaOK = 0,
  cddaErrInvalidHandle = 1,
  cddaErrNoDevice = 2,         // no device selected, or an index outside the list
  cddaErrNotReady = 3,         // no disc
  cddaErrNotOpen = 4,          // the device is not open for reading
  cddaErrRead = 5,             // the drive failed to read, or the frames lie beyond the disc
  cddaErrAborted = 6,          // cdda_AbortReading ended the read
  cddaErrInvalidArgument = 7,
  cddaErrNoMemory = 8,
  cddaErrNotSupported = 9,
  cddaErrNoCopy = 10,          // no burst or sync copy prepared
  cddaErrBadTOC = 11,          // the table of contents cannot be read or makes no sense
  cddaErrNoCDText = 12,
  cddaErrDevice = 13           // the drive refused a command
};

// Field order of a CD-Text entry.
enum TCDDATextField {
  cddaTitle = 0,
  cddaSongwriter = 1,
  cddaPerformer = 2,
  cddaComposer = 3,
  cddaArranger = 4,
  cddaMessage = 5,
  cddaDiscId = 6,
  cddaGenre = 7,
  cddaCode = 8  // UPC of the disc, ISRC of a track
};

#pragma pack(push, 1)

// Addresses and lengths are packed MSF: minute in bits 0-7, second 8-15, frame 16-23.
typedef struct {
  int32_t Number;     // +0: the track's number on the disc
  uint32_t Start;     // +4: disc address, the lead-in included (00:02:00 is block 0)
  uint32_t Length;    // +8
  uint8_t Control;    // +12: the control nibble of the sub-channel (4: data track)
  int32_t StartLBA;   // +13: the start as a logical block
  int32_t Frames;     // +17: the length in frames
} TCDDATrack;

typedef struct {
  int32_t Count;                         // tracks: 0 .. 100
  TCDDATrack Tracks[CDDA_MAX_TRACKS];
} TCDDATOC;

typedef struct {
  int32_t Flags;                                  // 0
  char Fields[CDDA_TEXT_FIELDS][CDDA_TEXT_FIELD];
} TCDDATextEntry;

typedef struct {
  int32_t Language;                               // the block's language code
  TCDDATextEntry Entries[CDDA_TEXT_ENTRIES];
} TCDDATextBlock;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TCDDATrack) == 21, "TOC entry");
static_assert(sizeof(TCDDATOC) == 4 + 100 * 21, "TOC record");
static_assert(sizeof(TCDDATextEntry) == 1453, "CD-Text entry");
static_assert(sizeof(TCDDATextBlock) == 146757, "CD-Text block");
#endif

// The CD-Text that cdda_ReadCDText hands out: the leading non-null pointers are the
// blocks, released by cdda_FreeCDText. Held in memory only.
typedef struct {
  TCDDATextBlock* Blocks[CDDA_TEXT_BLOCKS];
} TCDDATextInfo;

typedef struct TCDDAInstance* TCDDAHandle;

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t(CDDA_API* TCdda_Version)(void);
// *Code on return: 0 or the failure of the initialisation. *Flag is not used.
typedef TCDDAHandle(CDDA_API* TCdda_Init)(int32_t* Code, int32_t* Flag);
typedef void(CDDA_API* TCdda_Done)(TCDDAHandle* H);
typedef int32_t(CDDA_API* TCdda_GetNumDevices)(TCDDAHandle H);
typedef int32_t(CDDA_API* TCdda_SetDeviceID)(TCDDAHandle H, int32_t Index);
typedef int32_t(CDDA_API* TCdda_SetDeviceType)(TCDDAHandle H, int32_t Type, int32_t Reserved);
typedef int32_t(CDDA_API* TCdda_GetDeviceName)(TCDDAHandle H, int32_t Index, char* Buffer, int32_t Size);
typedef int32_t(CDDA_API* TCdda_GetDriveLetter)(TCDDAHandle H, int32_t Index, char* Letter);
typedef int32_t(CDDA_API* TCdda_OpenDevice)(TCDDAHandle H, int32_t Mode);
typedef int32_t(CDDA_API* TCdda_CloseDevice)(TCDDAHandle H);
typedef int32_t(CDDA_API* TCdda_GetDeviceReady)(TCDDAHandle H);
typedef int32_t(CDDA_API* TCdda_GetDeviceStatus)(TCDDAHandle H, int32_t* Status);
typedef int32_t(CDDA_API* TCdda_GetDeviceCaps)(TCDDAHandle H, int32_t* Caps);
typedef int32_t(CDDA_API* TCdda_ReadTOC)(TCDDAHandle H, TCDDATOC* TOC);
typedef int32_t(CDDA_API* TCdda_ReadCDText)(TCDDAHandle H, TCDDATextInfo* Info);
typedef void(CDDA_API* TCdda_FreeCDText)(TCDDAHandle H, TCDDATextInfo* Info);
typedef int32_t(CDDA_API* TCdda_ReadISRC)(TCDDAHandle H, int32_t Track, char* Buffer, int32_t Size);
typedef int32_t(CDDA_API* TCdda_ReadUPC)(TCDDAHandle H, char* Buffer, int32_t Size);
typedef int32_t(CDDA_API* TCdda_SetSpeed)(TCDDAHandle H, int32_t Speed);
typedef int32_t(CDDA_API* TCdda_LockMedia)(TCDDAHandle H, int32_t Lock);
typedef int32_t(CDDA_API* TCdda_LoadMedia)(TCDDAHandle H, int32_t Load);
typedef int32_t(CDDA_API* TCdda_GetPosition)(TCDDAHandle H, uint32_t* MSF);
typedef int32_t(CDDA_API* TCdda_GetCurrentTrack)(TCDDAHandle H, int32_t* Track);
typedef int32_t(CDDA_API* TCdda_PlayAudio)(TCDDAHandle H, uint32_t StartMSF, uint32_t EndMSF);
typedef int32_t(CDDA_API* TCdda_StopAudio)(TCDDAHandle H);
typedef int32_t(CDDA_API* TCdda_PauseAudio)(TCDDAHandle H);
typedef int32_t(CDDA_API* TCdda_ResumeAudio)(TCDDAHandle H);
typedef void(CDDA_API* TCdda_AbortReading)(TCDDAHandle H);
// Count frames from logical block Frame: exactly Count * 2352 bytes into Data.
typedef int32_t(CDDA_API* TCdda_ReadAudio)(TCDDAHandle H, void* Data, int32_t Frame, int32_t Count);
typedef int32_t(CDDA_API* TCdda_InitCopy)(TCDDAHandle H, int32_t Blocks, int32_t Frame, int32_t Count);
typedef int32_t(CDDA_API* TCdda_DoneCopy)(TCDDAHandle H);
// The next min(Blocks, frames left) frames of the copy into Data.
typedef int32_t(CDDA_API* TCdda_ReadCopy)(TCDDAHandle H, void* Data);
typedef int32_t(CDDA_API* TCdda_GetErrorText)(int32_t Code, char* Buffer, int32_t Size);

#ifdef __cplusplus
}
#endif
