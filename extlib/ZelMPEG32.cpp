// ZelMPEG32.DLL: MPEG audio (MPEG-1, 2 and 2.5, layers I to III) decoded by libmpg123
// into 16-bit PCM for the engine. One decoder per handle, used by one thread at a time;
// only mpeg_AbortReadData may come from another. No threads of its own; the callback is
// called only inside the scan calls, on the caller's thread.
#include <windows.h>

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "extlib/ZelMPEG32.h"

namespace {

// How far into the audio the first frame may lie, and how many frames in a row must
// follow each other exactly before a file counts as MPEG audio.
constexpr long ResyncLimit = 4096;
constexpr int FramesToConfirm = 3;
constexpr size_t ReadBufferSize = 65536;

// Only junk and lies make files this large.
constexpr int64_t MaxWindow = 0x7FFFFFFF;

int32_t DecoderError(int Code) { return Code == MPG123_ERR ? mpegErrDecoder : mpegErrDecoder + Code; }

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(const std::string& Name)
      : FHandle(CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}
  ~TFileHandle() { Close(); }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  TFileHandle& operator=(TFileHandle&& Other) noexcept {
    if (this != &Other) {
      Close();
      FHandle = Other.FHandle;
      Other.FHandle = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
  void Close() {
    if (Valid()) CloseHandle(FHandle);
    FHandle = INVALID_HANDLE_VALUE;
  }
  int64_t Size() const {
    LARGE_INTEGER size;
    return GetFileSizeEx(FHandle, &size) ? size.QuadPart : -1;
  }
  // Reads up to Count bytes at Offset; the number read, -1 on failure.
  long ReadAt(int64_t Offset, void* Buffer, size_t Count) const {
    LARGE_INTEGER to;
    to.QuadPart = Offset;
    DWORD got = 0;
    if (!SetFilePointerEx(FHandle, to, nullptr, FILE_BEGIN) || !ReadFile(FHandle, Buffer, DWORD(Count), &got, nullptr))
      return -1;
    return long(got);
  }

 private:
  HANDLE FHandle = INVALID_HANDLE_VALUE;
};

}  // namespace

// One decoder: the attached file, the byte range of it that holds the audio, and the
// state of decoding.
struct TMpegDecoder {
  TMpegCallback Callback = nullptr;
  void* CallbackData = nullptr;
  int32_t TrailingHeader = 0;
  bool ExactPosition = false;
  int32_t ChannelMode = mpegBoth;

  std::string FileName;
  bool Attached = false;
  TFileHandle File;
  // The audio: [WindowStart, WindowEnd) of the file, without RIFF wrapper, ID3 v1 tag
  // and trailing header. The reader's offsets count from WindowStart.
  int64_t WindowStart = 0, WindowEnd = 0, ReadPos = 0;
  // Bytes of the window from BufferStart on, read ahead.
  std::vector<uint8_t> ReadBuffer;
  int64_t BufferStart = 0;
  TMpegFileInfo Info{};
  bool HasTag = false;
  bool Scanned = false;
  int32_t Spf = 0;

  mpg123_handle* Mh = nullptr;
  bool StreamOpen = false;  // Mh reads the file
  bool Opened = false;      // decoding opened by mpeg_OpenFile
  bool Done = false;
  int32_t Error = mpegOK;   // a decoding failure still to be reported
  long Rate = 0;
  int Channels = 0;
  // PCM of the frame decoded last that is still to be returned: in libmpg123's buffer
  // until its next call, or in Kept.
  const uint8_t* Pending = nullptr;
  size_t PendingSize = 0, PendingPos = 0;
  std::vector<uint8_t> Kept;
  int32_t PendingFrame = 0;
  int32_t NextFrame = 0;  // the frame of the next PCM byte when nothing is pending
  std::atomic<bool> Abort{false};

  ~TMpegDecoder() {
    CloseStream();
    if (Mh) mpg123_delete(Mh);
  }

  // ---- The reader over the window ----
  // The decoder reads a frame's header and body in small pieces: they come from a
  // buffer, not from a system call each.
  static mpg123_ssize_t Read(void* Self, void* Buffer, size_t Count) {
    auto* d = static_cast<TMpegDecoder*>(Self);
    const int64_t left = d->WindowEnd - d->WindowStart - d->ReadPos;
    if (left <= 0) return 0;
    const size_t n = size_t(std::min<int64_t>(left, int64_t(std::min<size_t>(Count, 1 << 20))));
    if (d->ReadPos < d->BufferStart || d->ReadPos + int64_t(n) > d->BufferStart + int64_t(d->ReadBuffer.size())) {
      if (n >= ReadBufferSize) {
        const long got = d->File.ReadAt(d->WindowStart + d->ReadPos, Buffer, n);
        if (got < 0) return -1;
        d->ReadPos += got;
        return got;
      }
      d->ReadBuffer.resize(ReadBufferSize);
      const size_t want = size_t(std::min<int64_t>(left, ReadBufferSize));
      const long got = d->File.ReadAt(d->WindowStart + d->ReadPos, d->ReadBuffer.data(), want);
      if (got < 0) return -1;
      d->ReadBuffer.resize(size_t(got));
      d->BufferStart = d->ReadPos;
    }
    const size_t from = size_t(d->ReadPos - d->BufferStart);
    const size_t got = std::min(n, d->ReadBuffer.size() - from);
    std::memcpy(Buffer, d->ReadBuffer.data() + from, got);
    d->ReadPos += int64_t(got);
    return mpg123_ssize_t(got);
  }
  static off_t Seek(void* Self, off_t Offset, int Whence) {
    auto* d = static_cast<TMpegDecoder*>(Self);
    const int64_t size = d->WindowEnd - d->WindowStart;
    int64_t to = Whence == SEEK_SET ? Offset : Whence == SEEK_CUR ? d->ReadPos + Offset : size + Offset;
    if (to < 0 || to > size) return -1;
    d->ReadPos = to;
    return off_t(to);
  }

  int32_t EnsureHandle() {
    if (Mh) return mpegOK;
    int err = MPG123_OK;
    Mh = mpg123_new(nullptr, &err);
    if (!Mh) return DecoderError(err);
    // MPG123_FLAGS would wipe the default flags, gapless trimming among them.
    mpg123_param(Mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(Mh, MPG123_RESYNC_LIMIT, ResyncLimit, 0);
    mpg123_format_none(Mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(Mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(Mh, &Read, &Seek, nullptr) != MPG123_OK) return DecoderError(mpg123_errcode(Mh));
    return mpegOK;
  }

  void ApplyChannelMode() {
    mpg123_param(Mh, MPG123_REMOVE_FLAGS, MPG123_FORCE_MONO, 0);
    const long flag = ChannelMode == mpegLeft    ? MPG123_MONO_LEFT
                      : ChannelMode == mpegRight ? MPG123_MONO_RIGHT
                      : ChannelMode == mpegDownMix ? MPG123_MONO_MIX
                                                   : 0;
    if (flag) mpg123_param(Mh, MPG123_ADD_FLAGS, flag, 0);
  }

  int32_t OpenStream() {
    if (StreamOpen) return mpegOK;
    if (!File.Valid()) File = TFileHandle(FileName);
    if (!File.Valid()) return mpegErrOpenFile;
    if (int32_t r = EnsureHandle()) return r;
    ApplyChannelMode();
    ReadPos = 0;
    ReadBuffer.clear();
    BufferStart = 0;
    if (mpg123_open_handle(Mh, this) != MPG123_OK) return DecoderError(mpg123_errcode(Mh));
    mpg123_set_filesize(Mh, off_t(WindowEnd - WindowStart));
    StreamOpen = true;
    return mpegOK;
  }

  void CloseStream() {
    if (StreamOpen) mpg123_close(Mh);
    StreamOpen = false;
    File.Close();
  }

  // ---- Attaching ----
  void Forget() {
    CloseStream();
    Opened = false;
    Attached = false;
    FileName.clear();
    Info = TMpegFileInfo{};
    HasTag = false;
    Scanned = false;
    ResetDecoding(0);
  }

  void ResetDecoding(int32_t Frame) {
    Pending = nullptr;
    PendingSize = PendingPos = 0;
    NextFrame = Frame;
    Done = false;
    Error = mpegOK;
  }

  // Finds the audio's byte range: a RIFF WAVE file's data chunk when its format is MPEG,
  // without an ID3 v1 tag and the trailing header at the end.
  int32_t FindWindow() {
    const int64_t size = File.Size();
    if (size < 0) return mpegErrOpenFile;
    WindowStart = 0;
    WindowEnd = size;
    uint8_t head[12];
    if (size >= 12 && File.ReadAt(0, head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
      int32_t r = FindWaveData(size);
      if (r) return r;
    }
    uint8_t tag[128];
    if (WindowEnd - WindowStart >= 128 && File.ReadAt(WindowEnd - 128, tag, 128) == 128 &&
        std::memcmp(tag, "TAG", 3) == 0) {
      std::memcpy(&Info.Tag, tag + 3, sizeof Info.Tag);
      HasTag = true;
      WindowEnd -= 128;
    }
    WindowEnd = std::max(WindowStart, WindowEnd - TrailingHeader);
    if (WindowEnd - WindowStart > MaxWindow) WindowEnd = WindowStart + MaxWindow;
    return WindowEnd > WindowStart ? mpegOK : mpegErrNotMpeg;
  }

  // MPEG audio in a wave file: format tag 0x50 or 0x55; the data chunk, cut at the
  // file's end when its size lies.
  int32_t FindWaveData(int64_t Size) {
    int32_t tag = -1;
    for (int64_t pos = 12; pos + 8 <= Size;) {
      uint8_t chunk[10];
      if (File.ReadAt(pos, chunk, 8) != 8) return mpegErrOpenFile;
      const int64_t length = Le32(chunk + 4);
      if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 2) {
        if (File.ReadAt(pos + 8, chunk + 8, 2) != 2) return mpegErrOpenFile;
        tag = Le16(chunk + 8);
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        if (tag != 0x50 && tag != 0x55) return mpegErrNotMpeg;
        WindowStart = pos + 8;
        WindowEnd = std::min(Size, WindowStart + length);
        return mpegOK;
      }
      pos += 8 + length + (length & 1);
    }
    return mpegErrNotMpeg;
  }

  // The size of an ID3 v2 tag at the window's start, 0 without one.
  int64_t Id3v2Size() {
    uint8_t h[10];
    if (File.ReadAt(WindowStart, h, 10) != 10 || std::memcmp(h, "ID3", 3) != 0) return 0;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;
    const int64_t body = int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | h[9];
    return 10 + body + ((h[5] & 0x10) ? 10 : 0);
  }

  // MPEG audio only when FramesToConfirm frames (or all of a shorter file) follow each
  // other without a byte between them, the first near the start.
  int32_t ConfirmFrames() {
    const int64_t first = Id3v2Size() + ResyncLimit;
    int64_t expected = -1;
    int frames = 0;
    while (frames < FramesToConfirm) {
      const int r = mpg123_framebyframe_next(Mh);
      if (r == MPG123_DONE) break;
      if (r != MPG123_OK && r != MPG123_NEW_FORMAT) return mpegErrNotMpeg;
      const int64_t pos = mpg123_framepos(Mh);
      mpg123_frameinfo2 fi;
      if (mpg123_info2(Mh, &fi) != MPG123_OK || fi.framesize <= 0) return mpegErrNotMpeg;
      if (frames == 0 ? pos > first : pos != expected) return mpegErrNotMpeg;
      expected = pos + fi.framesize;
      ++frames;
    }
    if (frames == 0) return mpegErrNotMpeg;
    // A shorter file must end with its last frame.
    if (frames < FramesToConfirm && frames < 2 && expected != WindowEnd - WindowStart) return mpegErrNotMpeg;
    return mpegOK;
  }

  int32_t Attach(const char* Name) {
    Forget();
    if (!Name || !*Name) return mpegErrNoFile;
    const std::string name = Name;
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("RESOURCE://") != std::string::npos || upper.find("POINTER://") != std::string::npos)
      return mpegErrNotSupported;
    if (name.size() >= MPEG_NAME_SIZE) return mpegErrInvalidArgument;
    FileName = name;
    File = TFileHandle(FileName);
    int32_t r = File.Valid() ? FindWindow() : mpegErrOpenFile;
    if (!r) r = OpenStream();
    if (!r) r = ConfirmFrames();
    if (!r) r = ReadInfo(ExactPosition);
    CloseStream();
    if (r) {
      Forget();
      return r;
    }
    Attached = true;
    return mpegOK;
  }

  // The stream's information, from the frames read so far or, with Scan, from all.
  int32_t ReadInfo(bool Scan) {
    if (Scan) {
      if (mpg123_scan(Mh) != MPG123_OK) return DecoderError(mpg123_errcode(Mh));
      Scanned = true;
    }
    mpg123_frameinfo2 fi;
    if (mpg123_info2(Mh, &fi) != MPG123_OK) return DecoderError(mpg123_errcode(Mh));
    Spf = mpg123_spf(Mh);
    if (fi.rate <= 0 || Spf <= 0) return mpegErrNotMpeg;
    Info.Version = fi.version == MPG123_1_0 ? 1 : 0;
    Info.Layer = fi.layer;
    Info.SampleRate = int32_t(fi.rate);
    Info.SampleMode = uint8_t(fi.mode);
    Info.FreeFormat = fi.bitrate == 0 ? 1 : 0;  // no bit rate index
    Info.MsPerFrame = Spf * 1000.0 / fi.rate;
    const off_t frames = mpg123_framelength(Mh);
    Info.Frames = int32_t(std::clamp<int64_t>(frames, 0, INT32_MAX));
    const off_t samples = mpg123_length(Mh);
    const double ms = samples > 0 ? samples * 1000.0 / fi.rate : Info.Frames * Info.MsPerFrame;
    Info.Length = int32_t(std::min(std::nearbyint(ms), double(INT32_MAX)));
    if (fi.vbr == MPG123_CBR && !Info.FreeFormat) {
      Info.BitRate = fi.bitrate;
    } else if (Info.FreeFormat) {
      Info.BitRate = int32_t(std::nearbyint(fi.framesize * 8.0 * fi.rate / Spf / 1000));
    } else if (Scanned && ms > 0) {
      const int64_t audio = WindowEnd - WindowStart - Id3v2Size();
      Info.BitRate = int32_t(std::nearbyint(audio * 8.0 / ms));
    } else {
      Info.BitRate = fi.vbr == MPG123_ABR ? fi.abr_rate : 0;
    }
    return mpegOK;
  }

  // ---- Decoding ----
  int32_t Open() {
    if (!Attached) return mpegErrNoFile;
    if (Opened) return mpegOK;
    int32_t r = OpenStream();
    if (!r && ExactPosition && !Scanned) r = ReadInfo(true);
    if (!r) {
      Rate = Info.SampleRate;
      Channels = ChannelMode == mpegBoth && Info.SampleMode != mpegSingleChannel ? 2 : 1;
      const int32_t frame = NextFrame;
      ResetDecoding(0);
      Opened = true;
      if (frame > 0) r = Seek(frame);
    }
    if (r) {
      CloseStream();
      Opened = false;
    }
    return r;
  }

  void Close() {
    if (!Opened) return;
    const int32_t frame = Position();
    CloseStream();
    Opened = false;
    ResetDecoding(frame);
  }

  bool HasPending() const { return PendingPos < PendingSize; }
  int32_t Position() const { return HasPending() ? PendingFrame : NextFrame; }

  // Moves what is pending out of libmpg123's buffer before a call that may reuse it.
  void KeepPending() {
    if (!HasPending() || Pending == Kept.data()) return;
    Kept.assign(Pending + PendingPos, Pending + PendingSize);
    Pending = Kept.data();
    PendingSize = Kept.size();
    PendingPos = 0;
  }

  int32_t Seek(int32_t Frame) {
    if (Frame < 0) return mpegErrInvalidArgument;
    if (Info.Frames > 0 && Frame > Info.Frames) return mpegErrPosition;
    if (Opened) {
      const off_t at = mpg123_seek_frame(Mh, off_t(Frame), SEEK_SET);
      if (at < 0) return DecoderError(mpg123_errcode(Mh));
    }
    ResetDecoding(Frame);
    return mpegOK;
  }

  // Decodes frames until one gives PCM; false at the end of the data.
  bool DecodeFrame() {
    Pending = nullptr;
    PendingSize = PendingPos = 0;
    while (!Done) {
      off_t num = 0;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      const int r = mpg123_decode_frame(Mh, &num, &audio, &bytes);
      if (r == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(Mh, &rate, &channels, &encoding);
        // Data of another rate or channel count would be taken for this stream's.
        if (rate != Rate || channels != Channels) Done = true;
        continue;
      }
      if (r == MPG123_DONE) {
        Done = true;
      } else if (r != MPG123_OK) {
        Error = DecoderError(r == MPG123_ERR ? mpg123_errcode(Mh) : r);
        Done = true;
      } else {
        NextFrame = int32_t(num) + 1;
        if (bytes == 0) continue;
        Pending = audio;
        PendingSize = bytes;
        PendingFrame = int32_t(num);
        return true;
      }
    }
    return false;
  }

  int32_t ReadData(uint8_t* Buffer, int32_t Count) {
    if (!Opened) return -mpegErrNotOpen;
    if (!Buffer || Count < 0) return -mpegErrInvalidArgument;
    const int32_t align = 2 * Channels;
    Count -= Count % align;
    Abort = false;
    int32_t got = 0;
    while (got < Count) {
      if (HasPending()) {
        const size_t n = std::min(PendingSize - PendingPos, size_t(Count - got));
        std::memcpy(Buffer + got, Pending + PendingPos, n);
        PendingPos += n;
        got += int32_t(n);
        if (PendingPos == PendingSize) NextFrame = PendingFrame + 1;
        continue;
      }
      if (Done || Abort) break;
      DecodeFrame();
    }
    // The end is known together with the last bytes.
    if (!HasPending() && !Done && !Abort && got > 0) DecodeFrame();
    if (got == 0 && Error) {
      const int32_t e = Error;
      Error = mpegOK;
      return -e;
    }
    return got;
  }

  int32_t Scan() {
    if (!Attached) return mpegErrNoFile;
    const bool wasOpen = StreamOpen;
    KeepPending();
    int32_t r = OpenStream();
    if (!r) r = ReadInfo(true);
    if (!wasOpen) CloseStream();
    if (!r && Callback) Callback(CallbackData);
    return r;
  }
};

namespace {

std::once_flag gInit;

const char* ErrorText(int32_t Code) {
  switch (Code) {
    case mpegOK: return "No error";
    case mpegErrInvalidHandle: return "Invalid decoder handle";
    case mpegErrNoFile: return "No file attached";
    case mpegErrOpenFile: return "Unable to open the file";
    case mpegErrNotMpeg: return "The file holds no MPEG audio";
    case mpegErrNotOpen: return "Decoding is not open";
    case mpegErrPosition: return "Frame beyond the end of the file";
    case mpegErrNotSupported: return "Not supported";
    case mpegErrInvalidArgument: return "Invalid argument";
    case mpegErrNoMemory: return "Out of memory";
  }
  if (Code >= mpegErrDecoder) return mpg123_plain_strerror(Code == mpegErrDecoder ? MPG123_ERR : int(Code - mpegErrDecoder));
  return "Unknown error";
}

}  // namespace

// Every entry point keeps C++ exceptions inside the library.
#define GUARD(Fail, ...)                \
  try {                                 \
    __VA_ARGS__                         \
  } catch (const std::bad_alloc&) {     \
    return Fail(mpegErrNoMemory);       \
  } catch (...) {                       \
    return Fail(mpegErrInvalidArgument); \
  }
#define CODE(x) (x)
#define NEGATIVE(x) (-(x))

extern "C" {

int32_t MPEG_API mpeg_Version() { return MPEG_INTERFACE_VERSION; }

TMpegHandle MPEG_API mpeg_Init(int32_t* Code, TMpegCallback Callback, void* Data) {
  try {
    std::call_once(gInit, [] { mpg123_init(); });
    auto* d = new TMpegDecoder;
    d->Callback = Callback;
    d->CallbackData = Data;
    if (Code) *Code = mpegOK;
    return d;
  } catch (...) {
    if (Code) *Code = mpegErrNoMemory;
    return nullptr;
  }
}

void MPEG_API mpeg_Done(TMpegHandle* H) {
  if (!H) return;
  delete *H;
  *H = nullptr;
}

int32_t MPEG_API mpeg_SetDecryptCallback(TMpegHandle, void*, void*) { return mpegErrNotSupported; }
int32_t MPEG_API mpeg_SetDecryptMode(TMpegHandle, int32_t) { return mpegErrNotSupported; }
int32_t MPEG_API mpeg_SetFileOffset(TMpegHandle, int32_t) { return mpegErrNotSupported; }
int32_t MPEG_API mpeg_ReadDataBytesEx(TMpegHandle, void*, int32_t, int32_t) { return -mpegErrNotSupported; }
int32_t MPEG_API mpeg_EncryptFile(TMpegHandle, const char*, int32_t) { return mpegErrNotSupported; }

int32_t MPEG_API mpeg_Clear(TMpegHandle H) {
  if (!H) return mpegErrInvalidHandle;
  H->Forget();
  return mpegOK;
}

int32_t MPEG_API mpeg_SetTrailingHeader(TMpegHandle H, int32_t Bytes) {
  if (!H) return mpegErrInvalidHandle;
  H->TrailingHeader = std::max(Bytes, int32_t(0));
  return mpegOK;
}

int32_t MPEG_API mpeg_SetExactPosition(TMpegHandle H, int32_t Exact) {
  if (!H) return mpegErrInvalidHandle;
  H->ExactPosition = Exact != 0;
  return mpegOK;
}

int32_t MPEG_API mpeg_SetFileName(TMpegHandle H, const char* Name) {
  if (!H) return mpegErrInvalidHandle;
  GUARD(CODE, return H->Attach(Name);)
}

int32_t MPEG_API mpeg_GetFileName(TMpegHandle H, char* Buffer, int32_t Size) {
  if (!H) return mpegErrInvalidHandle;
  if (!Buffer || Size <= 0) return mpegErrInvalidArgument;
  const size_t n = std::min(H->FileName.size(), size_t(Size - 1));
  std::memcpy(Buffer, H->FileName.data(), n);
  Buffer[n] = 0;
  return mpegOK;
}

int32_t MPEG_API mpeg_GetEmpty(TMpegHandle H) { return !H || !H->Attached; }

int32_t MPEG_API mpeg_GetFileInfo(TMpegHandle H, TMpegFileInfo* Info) {
  if (!H) return mpegErrInvalidHandle;
  if (!Info) return mpegErrInvalidArgument;
  if (!H->Attached) return mpegErrNoFile;
  *Info = H->Info;
  return mpegOK;
}

int32_t MPEG_API mpeg_SetChannelMode(TMpegHandle H, int32_t Mode) {
  if (!H) return mpegErrInvalidHandle;
  if (Mode < mpegLeft || Mode > mpegDownMix) return mpegErrInvalidArgument;
  // The output format of an open decoder stays as it was opened.
  if (H->Opened && Mode != H->ChannelMode) return mpegErrNotSupported;
  H->ChannelMode = Mode;
  return mpegOK;
}

int32_t MPEG_API mpeg_GetChannelMode(TMpegHandle H, int32_t* Mode) {
  if (!H) return mpegErrInvalidHandle;
  if (!Mode) return mpegErrInvalidArgument;
  *Mode = H->ChannelMode;
  return mpegOK;
}

int32_t MPEG_API mpeg_SetPosition(TMpegHandle H, int32_t Frame) {
  if (!H) return mpegErrInvalidHandle;
  if (!H->Attached) return mpegErrNoFile;
  GUARD(CODE, return H->Seek(Frame);)
}

int32_t MPEG_API mpeg_GetPosition(TMpegHandle H) { return H ? H->Position() : 0; }

int32_t MPEG_API mpeg_OpenFile(TMpegHandle H) {
  if (!H) return mpegErrInvalidHandle;
  GUARD(CODE, return H->Open();)
}

int32_t MPEG_API mpeg_CloseFile(TMpegHandle H) {
  if (!H) return mpegErrInvalidHandle;
  H->Close();
  return mpegOK;
}

int32_t MPEG_API mpeg_ResetFile(TMpegHandle H) {
  if (!H) return mpegErrInvalidHandle;
  if (!H->Attached) return mpegErrNoFile;
  if (!H->Opened) return mpegErrNotOpen;
  GUARD(CODE, return H->Seek(0);)
}

int32_t MPEG_API mpeg_ReadDataBytes(TMpegHandle H, void* Buffer, int32_t Count) {
  if (!H) return -mpegErrInvalidHandle;
  GUARD(NEGATIVE, return H->ReadData(static_cast<uint8_t*>(Buffer), Count);)
}

void MPEG_API mpeg_AbortReadData(TMpegHandle H) {
  if (H) H->Abort = true;
}

int32_t MPEG_API mpeg_GetDone(TMpegHandle H) { return H && H->Opened && H->Done && !H->HasPending(); }

int32_t MPEG_API mpeg_ScanFile(TMpegHandle H, int32_t, int32_t, int32_t) {
  if (!H) return mpegErrInvalidHandle;
  GUARD(CODE, return H->Scan();)
}

int32_t MPEG_API mpeg_ScanFileEx(TMpegHandle H, int32_t, int32_t) {
  if (!H) return mpegErrInvalidHandle;
  GUARD(CODE, return H->Scan();)
}

int32_t MPEG_API mpeg_ReadID3Tag(TMpegHandle H, TMpegID3Tag* Tag) {
  if (!H || !Tag || !H->Attached || !H->HasTag) return 0;
  *Tag = H->Info.Tag;
  return 1;
}

int32_t MPEG_API mpeg_GetErrorText(int32_t Code, char* Buffer, int32_t Size) {
  if (!Buffer || Size <= 0) return mpegErrInvalidArgument;
  const char* text = ErrorText(Code);
  const size_t n = std::min(std::strlen(text), size_t(Size - 1));
  std::memcpy(Buffer, text, n);
  Buffer[n] = 0;
  return mpegOK;
}

}  // extern "C"
