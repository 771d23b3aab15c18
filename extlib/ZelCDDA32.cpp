// ZelCDDA32.DLL: digital audio from CD drives. Two backends behind one interface:
// the drives of the machine through the CD-ROM device controls, and virtual discs (a
// folder with a raw image, a table of contents and optional CD-Text) named by the
// environment variable ZELCDDA_VIRTUAL, e.g. "Q=C:\discs\one" (several joined by ';').
// With virtual discs configured, only they are listed.
#include <windows.h>
#include <winioctl.h>
#include <ntddcdrm.h>
#include <ntddstor.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "extlib/ZelCDDA32.h"

namespace {

constexpr int32_t MaxSectorsPerRequest = 27;  // 27 x 2352 bytes stay under 64 KB
constexpr int32_t VirtualFramesPerRead = 300;  // 4 s of sound, 705600 bytes
// A packed time has one byte for the minute, so 255 * 4500 = 1147500 frames is the limit. The
// lead-in is taken off because cdda_ReadTOC adds it to a track's start before packing.
constexpr int64_t MaxDiscFrames = 255 * 4500 - CDDA_LEAD_IN;  // what a packed MSF minute reaches

// The minute goes in the lowest byte, then the second, then the frame. For example, 10000 frames
// are 2 min 13 s 25 frames (9000 + 975 + 25), packed as 0x190D02. Minutes above 255 would wrap,
// which is why the disc.toc reader limits positions to MaxDiscFrames.
uint32_t PackMSF(int32_t Frames) {
  const uint32_t minute = uint32_t(Frames / 4500) & 0xFF, second = uint32_t(Frames / 75 % 60), frame = uint32_t(Frames % 75);
  return minute | second << 8 | frame << 16;
}

// Cuts the text to fit and always terminates it: with Size 4, "Audio" becomes "Aud". Without a
// buffer or a positive size nothing is written.
void CopyText(char* Buffer, int32_t Size, const std::string& Text) {
  if (!Buffer || Size <= 0) return;
  const size_t n = std::min(Text.size(), size_t(Size - 1));
  std::memcpy(Buffer, Text.data(), n);
  Buffer[n] = 0;
}

// ---- CD-Text as a drive reports it -----------------------------------------------------

// The reply to a CD-Text table request: a 4-byte header whose first two bytes (big-endian)
// count the bytes after them, then 18-byte packs: type, track (bits 0-6), sequence,
// character position (bits 0-3), block (bits 4-6) and double-byte flag (bit 7), twelve
// bytes of text, CRC. Each type's packs carry one stream of zero-terminated texts, the
// first for the pack's track and each next for the track after; a lone tab repeats the
// previous track's text. Only the first block's single-byte texts are kept.
int32_t DecodeCDTextReply(const uint8_t* Reply, size_t Size, TCDDATextBlock& Block) {
  constexpr size_t PackBytes = 18, HeaderBytes = 4;
  if (Size < HeaderBytes) return cddaErrNoCDText;
  // The header's count leaves out its own two bytes, hence the 2: a count of 38 means 40 bytes,
  // the header and two packs. Taking the minimum lets the count shorten the reply but never extend
  // it past the bytes received.
  Size = std::min(Size, size_t(2) + (size_t(Reply[0]) << 8 | Reply[1]));
  // Pack types 0x80..0x8E to entry fields; -1: not text this system keeps.
  static const int FieldOfType[15] = {cddaTitle,   cddaPerformer, cddaSongwriter, cddaComposer, cddaArranger,
                                      cddaMessage, cddaDiscId,    cddaGenre,      -1,           -1,
                                      -1,          -1,            -1,             -1,           cddaCode};
  // One state per pack type, so that a text cut at the end of a pack continues in the next pack of
  // the same type even when other types come between. Track is the entry the next finished text
  // goes to.
  struct TStream {
    bool Started = false;
    int Track = 0, Skip = 0;
    std::string Text, Previous;
  } streams[15];
  bool any = false;
  // A tail shorter than a whole pack is ignored.
  for (size_t at = HeaderBytes; at + PackBytes <= Size; at += PackBytes) {
    const uint8_t* pack = Reply + at;
    const int type = pack[0] - 0x80;
    // Skips types outside the table, types without a field, blocks other than the first and
    // double-byte packs. Any bit in 0xF0 means a nonzero block number or the double-byte flag.
    if (type < 0 || type >= 15 || FieldOfType[type] < 0 || (pack[3] & 0xF0)) continue;
    TStream& stream = streams[type];
    // Only the first pack of a type sets the track. From then on the terminators count the tracks,
    // and the track numbers in later packs are not consulted.
    if (!stream.Started) {
      stream.Started = true;
      stream.Track = pack[1] & 0x7F;
      // A genre stream starts with its two-byte code.
      stream.Skip = FieldOfType[type] == cddaGenre ? 2 : 0;
    }
    // Bytes 4 to 15 are the text; the CRC after them is not checked. With the first pack at track
    // 1, the bytes "One", 0, "Two", 0 fill entry 1 with "One" and entry 2 with "Two". A text that
    // never meets its terminator is not stored.
    for (int i = 4; i < 16; ++i) {
      if (stream.Skip > 0) {
        --stream.Skip;
        continue;
      }
      if (pack[i]) {
        stream.Text += char(pack[i]);
        continue;
      }
      // The tab is resolved before the text is remembered as Previous, so a run of tabs repeats
      // the same text: "Ann", tab, tab gives "Ann" three times.
      const std::string text = stream.Text == "\t" ? stream.Previous : stream.Text;
      // Texts past the last entry are dropped, but Track still advances below.
      if (stream.Track < CDDA_TEXT_ENTRIES) {
        char* target = Block.Entries[stream.Track].Fields[FieldOfType[type]];
        // Clearing the full width first pads shorter texts with zeros. A text of CDDA_TEXT_FIELD
        // bytes or more fills the field and leaves no terminator, so readers must bound the length
        // themselves.
        std::memset(target, 0, CDDA_TEXT_FIELD);
        std::memcpy(target, text.data(), std::min(text.size(), size_t(CDDA_TEXT_FIELD)));
        // Empty texts do not count: a reply that holds nothing else is reported as having no
        // CD-Text.
        any = any || !text.empty();
      }
      stream.Previous = text;
      stream.Text.clear();
      ++stream.Track;
    }
  }
  return any ? cddaOK : cddaErrNoCDText;
}

// ---- Devices --------------------------------------------------------------------------

struct TTrackInfo {
  // Both in frames, 75 to the second. StartLBA counts from the first block after the lead-in, so
  // the lead-in must be added to get a disc time.
  int32_t StartLBA, Frames;
  // Control bits from the drive's table; 4 marks a data track. Virtual discs use 0.
  uint8_t Control;
};

// What the exported functions need from a drive, answered in cdda result codes. Open and Close
// concern only the handle that Read uses; the table, CD-Text and ready queries open what they need
// themselves and work on a closed device. Read does not check that the device is open: ReadFrames
// does that before calling it.
class TDevice {
 public:
  explicit TDevice(char Letter) : FLetter(Letter) {}
  virtual ~TDevice() = default;
  char Letter() const { return FLetter; }
  virtual std::string Name() const = 0;
  virtual int32_t Ready() = 0;
  virtual int32_t ReadTOC(std::vector<TTrackInfo>& Tracks) = 0;
  virtual int32_t ReadCDText(TCDDATextBlock& Block) = 0;
  virtual int32_t Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Count frames from Frame into Data, exactly; Abort is checked between requests.
  virtual int32_t Read(void* Data, int32_t Frame, int32_t Count, const std::atomic<bool>& Abort) = 0;
  virtual int32_t Lock(bool Lock) = 0;
  virtual int32_t SetSpeed(int32_t Speed) = 0;
  virtual int32_t StopAudio() = 0;

 private:
  char FLetter;
};

// A virtual disc: disc.raw (2352-byte frames from block 0), disc.toc (one track a line:
// start block and length in frames; '#' starts a comment), and optionally its CD-Text:
// disc.cdx, the bytes a drive replies to the CD-Text table request, or else disc.cdt,
// lines "entry field text" of the first block.
class TVirtualDevice : public TDevice {
 public:
  TVirtualDevice(char Letter, std::string Folder) : TDevice(Letter), FFolder(std::move(Folder)) {
    // File names are appended directly to the folder, so it must end in a separator. An empty
    // folder stays empty and so means the current directory.
    if (!FFolder.empty() && FFolder.back() != '\\' && FFolder.back() != '/') FFolder += '\\';
  }
  ~TVirtualDevice() override { Close(); }
  std::string Name() const override { return std::string("Virtual CD (") + Letter() + ":)"; }

  // The disc counts as ready when its table of contents parses; any failure there is reported as
  // not ready.
  int32_t Ready() override {
    std::vector<TTrackInfo> tracks;
    return ReadTOC(tracks) == cddaOK ? cddaOK : cddaErrNotReady;
  }

  int32_t ReadTOC(std::vector<TTrackInfo>& Tracks) override {
    Tracks.clear();
    std::ifstream toc(FFolder + "disc.toc");
    if (!toc) return cddaErrNotReady;
    std::string line;
    while (std::getline(toc, line)) {
      // Without a '#', find returns npos and substr keeps the whole line.
      line = line.substr(0, line.find('#'));
      std::istringstream fields(line);
      long long start, frames;
      // A line with no leading number is skipped if it is blank once its comment is cut off;
      // anything else makes the whole table bad.
      if (!(fields >> start)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        return cddaErrBadTOC;
      }
      // Both values are range-checked as 64-bit numbers before they are narrowed to 32 bits below.
      // A line "0 1500" is a track of 20 s at the start of the disc; text after the second number
      // is ignored.
      if (!(fields >> frames) || start < 0 || frames <= 0 || start + frames > MaxDiscFrames) return cddaErrBadTOC;
      if (Tracks.size() == CDDA_MAX_TRACKS) return cddaErrBadTOC;
      Tracks.push_back(TTrackInfo{int32_t(start), int32_t(frames), 0});
    }
    return Tracks.empty() ? cddaErrBadTOC : cddaOK;
  }

  int32_t ReadCDText(TCDDATextBlock& Block) override {
    std::ifstream packs(FFolder + "disc.cdx", std::ios::binary);
    // An existing disc.cdx decides the result alone: if it decodes to no text, disc.cdt is not
    // tried.
    if (packs) {
      const std::vector<uint8_t> reply((std::istreambuf_iterator<char>(packs)), std::istreambuf_iterator<char>());
      return DecodeCDTextReply(reply.data(), reply.size(), Block);
    }
    std::ifstream text(FFolder + "disc.cdt");
    if (!text) return cddaErrNoCDText;
    std::string line;
    while (std::getline(text, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream fields(line);
      long entry, field;
      // Lines that do not begin with two numbers are passed over, while numbers out of range fail
      // the whole read.
      if (!(fields >> entry >> field)) continue;
      if (entry < 0 || entry >= CDDA_TEXT_ENTRIES || field < 0 || field >= CDDA_TEXT_FIELDS) return cddaErrNoCDText;
      std::string rest;
      std::getline(fields, rest);
      // Only the one separating space is removed; further spaces belong to the text. "1 0 Intro"
      // stores "Intro" in field 0 of entry 1.
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      // A field of full width keeps no terminator, as on a disc.
      char* target = Block.Entries[entry].Fields[field];
      std::memset(target, 0, CDDA_TEXT_FIELD);
      std::memcpy(target, rest.data(), std::min(rest.size(), size_t(CDDA_TEXT_FIELD)));
    }
    return cddaOK;
  }

  int32_t Open() override {
    Close();
    FImage = CreateFileA((FFolder + "disc.raw").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return FImage == INVALID_HANDLE_VALUE ? cddaErrNotReady : cddaOK;
  }
  void Close() override {
    if (FImage != INVALID_HANDLE_VALUE) CloseHandle(FImage);
    FImage = INVALID_HANDLE_VALUE;
    // No frame offset is negative, so -1 forces the first read after opening to seek.
    FNext = -1;
  }
  bool IsOpen() const override { return FImage != INVALID_HANDLE_VALUE; }

  // The image has no drive's request limit: a read is one ReadFile, cut only so that an
  // abort need not wait for a very long one; the file pointer moves only for a seek.
  int32_t Read(void* Data, int32_t Frame, int32_t Count, const std::atomic<bool>& Abort) override {
    auto* out = static_cast<uint8_t*>(Data);
    // A read of 700 frames is done as 300, 300 and 100, with the abort flag looked at before each
    // part.
    for (int32_t done = 0; done < Count;) {
      if (Abort) return cddaErrAborted;
      const int32_t n = std::min(VirtualFramesPerRead, Count - done);
      // Needs 64 bits: frame 1000000 starts at byte 2352000000, which is beyond a signed 32-bit
      // number.
      const int64_t at = (int64_t(Frame) + done) * CDDA_FRAME_BYTES;
      DWORD got = 0;
      const DWORD want = DWORD(n) * CDDA_FRAME_BYTES;
      LARGE_INTEGER place;
      place.QuadPart = at;
      // Consecutive reads continue at the file pointer and skip the seek; only a jump or an
      // unknown position moves it.
      if (at != FNext && !SetFilePointerEx(FImage, place, nullptr, FILE_BEGIN)) return Failed();
      // Fewer bytes than asked for, as at the end of the image, is a failure. The caller's buffer
      // may then be partly filled.
      if (!ReadFile(FImage, out + int64_t(done) * CDDA_FRAME_BYTES, want, &got, nullptr) || got != want)
        return Failed();
      FNext = at + want;
      done += n;
    }
    return cddaOK;
  }

  // There is no tray to hold, so locking succeeds and callers need not treat virtual discs
  // differently.
  int32_t Lock(bool) override { return cddaOK; }
  int32_t SetSpeed(int32_t) override { return cddaErrNotSupported; }
  int32_t StopAudio() override { return cddaOK; }

 private:
  // After a failure the file pointer is unknown.
  int32_t Failed() {
    FNext = -1;
    return cddaErrRead;
  }

  std::string FFolder;
  HANDLE FImage = INVALID_HANDLE_VALUE;
  int64_t FNext = -1;  // where the file pointer stands
};

// A drive of the machine. The tray lock lives on a handle of its own, since Windows
// ties the lock to the handle that took it and the reading handle closes and reopens.
class TDriveDevice : public TDevice {
 public:
  explicit TDriveDevice(char Letter) : TDevice(Letter) {}
  ~TDriveDevice() override {
    Close();
    if (FLockHandle != INVALID_HANDLE_VALUE) {
      Lock(false);
      CloseHandle(FLockHandle);
    }
  }

  std::string Name() const override {
    // Asking for no access rights is enough to query the device's properties, so the name does not
    // depend on read access to the drive.
    HANDLE h = OpenDrive(0);
    std::string name;
    if (h != INVALID_HANDLE_VALUE) {
      STORAGE_PROPERTY_QUERY query{};
      query.PropertyId = StorageDeviceProperty;
      query.QueryType = PropertyStandardQuery;
      std::vector<uint8_t> buffer(1024, 0);
      DWORD got = 0;
      // The reply is a descriptor followed by its strings, which it locates by offsets from its
      // own start. A reply too short for the descriptor leaves the name empty and leads to the
      // fallback below.
      if (DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(), DWORD(buffer.size()),
                          &got, nullptr) &&
          got >= sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
        // An offset of 0 means the drive gave no such string. The scan ends at a zero byte or at
        // the end of the bytes received, and the padding blanks at the end are cut.
        auto text = [&](DWORD Offset) {
          std::string s;
          if (Offset && Offset < got)
            for (DWORD i = Offset; i < got && buffer[i]; ++i) s += char(buffer[i]);
          while (!s.empty() && s.back() == ' ') s.pop_back();
          return s;
        };
        name = text(d->VendorIdOffset);
        const std::string product = text(d->ProductIdOffset);
        // The space goes in only when there is a vendor to separate from the product.
        if (!product.empty()) name += (name.empty() ? "" : " ") + product;
      }
      CloseHandle(h);
    }
    // The name becomes part of a registry key: no backslashes.
    std::replace(name.begin(), name.end(), '\\', ' ');
    // A drive that cannot be opened, or that reports only blanks, is named by its letter.
    if (name.find_first_not_of(' ') == std::string::npos) name = std::string("CD-ROM (") + Letter() + ":)";
    return name;
  }

  int32_t Ready() override {
    HANDLE h = OpenDrive(GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return cddaErrNotReady;
    DWORD got = 0;
    // Succeeds only when the drive holds an accessible medium, so an empty drive is not ready.
    const BOOL ok = DeviceIoControl(h, IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0, nullptr, 0, &got, nullptr);
    CloseHandle(h);
    return ok ? cddaOK : cddaErrNotReady;
  }

  int32_t ReadTOC(std::vector<TTrackInfo>& Tracks) override {
    Tracks.clear();
    HANDLE h = OpenDrive(GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return cddaErrNotReady;
    CDROM_TOC toc{};
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_CDROM_READ_TOC, nullptr, 0, &toc, sizeof toc, &got, nullptr);
    CloseHandle(h);
    if (!ok) return cddaErrNotReady;
    // The upper bound also protects the loop below: 99 tracks and the lead-out make the 100
    // entries of TrackData, so index i + 1 stays inside the array.
    if (toc.FirstTrack < 1 || toc.LastTrack < toc.FirstTrack || toc.LastTrack > 99) return cddaErrBadTOC;
    const int count = toc.LastTrack - toc.FirstTrack + 1;
    // Address holds minute, second and frame in bytes 1 to 3. 0:02:00 gives 150 frames, from which
    // the lead-in is taken to reach a block number.
    auto lba = [](const TRACK_DATA& t) {
      return int32_t(t.Address[1]) * 4500 + int32_t(t.Address[2]) * 75 + int32_t(t.Address[3]) - CDDA_LEAD_IN;
    };
    // Entries count..count hold the lead-out.
    for (int i = 0; i < count; ++i) {
      const TRACK_DATA& t = toc.TrackData[i];
      // The table gives starts only, so a track ends where the next entry begins, and the last one
      // at the lead-out.
      int32_t end = lba(toc.TrackData[i + 1]);
      // Before a data session of a multi-session disc lie 11400 frames of lead-out and
      // lead-in that belong to no track.
      if (i + 1 < count && (toc.TrackData[i + 1].Control & 4) && !(t.Control & 4)) end -= 11400;
      const int32_t start = lba(t);
      // Starts inside the lead-in and tracks without length make the whole table bad. This also
      // catches a track that has nothing left once the session gap is taken off.
      if (start < 0 || end <= start) return cddaErrBadTOC;
      Tracks.push_back(TTrackInfo{start, end - start, uint8_t(t.Control)});
    }
    return cddaOK;
  }

  int32_t ReadCDText(TCDDATextBlock& Block) override {
    HANDLE h = OpenDrive(GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return cddaErrNotReady;
    CDROM_READ_TOC_EX request{};
    request.Format = CDROM_READ_TOC_EX_FORMAT_CDTEXT;
    // Eight blocks of at most 256 packs each.
    std::vector<uint8_t> reply(4 + 8 * 256 * 18);
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_CDROM_READ_TOC_EX, &request, sizeof request, reply.data(),
                                    DWORD(reply.size()), &got, nullptr);
    CloseHandle(h);
    // Passes on the count of bytes received and not the buffer's size, so the decoder does not go
    // through the unused zeros.
    return ok ? DecodeCDTextReply(reply.data(), got, Block) : cddaErrNoCDText;
  }

  int32_t Open() override {
    // Opening again replaces the handle, so it cannot leak. The tray lock has its own handle and
    // is not affected.
    Close();
    FRead = OpenDrive(GENERIC_READ);
    return FRead == INVALID_HANDLE_VALUE ? cddaErrNotReady : cddaOK;
  }
  void Close() override {
    if (FRead != INVALID_HANDLE_VALUE) CloseHandle(FRead);
    FRead = INVALID_HANDLE_VALUE;
  }
  bool IsOpen() const override { return FRead != INVALID_HANDLE_VALUE; }

  int32_t Read(void* Data, int32_t Frame, int32_t Count, const std::atomic<bool>& Abort) override {
    auto* out = static_cast<uint8_t*>(Data);
    for (int32_t done = 0; done < Count;) {
      if (Abort) return cddaErrAborted;
      // 60 frames are requested as 27, 27 and 6.
      const int32_t n = std::min(MaxSectorsPerRequest, Count - done);
      RAW_READ_INFO info{};
      // The offset is in units of 2048-byte sectors even though each block delivers
      // CDDA_FRAME_BYTES: frame 100 is asked for at 204800. The 64-bit product avoids overflow.
      info.DiskOffset.QuadPart = (int64_t(Frame) + done) * 2048;  // the drive counts in cooked sectors
      info.SectorCount = ULONG(n);
      info.TrackMode = CDDA;
      DWORD got = 0;
      const DWORD want = DWORD(n) * CDDA_FRAME_BYTES;
      // A short transfer counts as a failure. If an abort was requested while the request ran, the
      // failure is reported as the abort and not as a read error.
      if (!DeviceIoControl(FRead, IOCTL_CDROM_RAW_READ, &info, sizeof info, out + int64_t(done) * CDDA_FRAME_BYTES,
                           want, &got, nullptr) ||
          got != want)
        return Abort ? cddaErrAborted : cddaErrRead;
      done += n;
    }
    return cddaOK;
  }

  int32_t Lock(bool DoLock) override {
    if (FLockHandle == INVALID_HANDLE_VALUE) {
      // Unlocking a drive that was never locked has nothing to do and succeeds without opening it.
      if (!DoLock) return cddaOK;
      FLockHandle = OpenDrive(GENERIC_READ);
      if (FLockHandle == INVALID_HANDLE_VALUE) return cddaErrNotReady;
    }
    PREVENT_MEDIA_REMOVAL prevent{};
    prevent.PreventMediaRemoval = DoLock ? TRUE : FALSE;
    DWORD got = 0;
    const BOOL ok =
        DeviceIoControl(FLockHandle, IOCTL_STORAGE_MEDIA_REMOVAL, &prevent, sizeof prevent, nullptr, 0, &got, nullptr);
    // The handle is given up after an unlock whether or not the control succeeded, so the next
    // lock opens a new one. After a lock it must stay open, because the lock lasts only as long as
    // the handle.
    if (!DoLock) {
      CloseHandle(FLockHandle);
      FLockHandle = INVALID_HANDLE_VALUE;
    }
    return ok ? cddaOK : cddaErrDevice;
  }

  int32_t SetSpeed(int32_t Speed) override {
    // Borrows the reading handle when the device is open; otherwise it opens one for this call,
    // and only that one is closed below.
    HANDLE h = FRead != INVALID_HANDLE_VALUE ? FRead : OpenDrive(GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return cddaErrNotReady;
    CDROM_SET_SPEED speed{};
    speed.RequestType = CdromSetSpeed;
    speed.ReadSpeed = USHORT(Speed);
    speed.WriteSpeed = 0xFFFF;
    speed.RotationControl = CdromDefaultRotation;
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_CDROM_SET_SPEED, &speed, sizeof speed, nullptr, 0, &got, nullptr);
    if (h != FRead) CloseHandle(h);
    return ok ? cddaOK : cddaErrNotSupported;
  }

  // Nothing playing, or a drive without the control: nothing to stop, no failure.
  int32_t StopAudio() override {
    HANDLE h = OpenDrive(GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return cddaOK;
    DWORD got = 0;
    DeviceIoControl(h, IOCTL_CDROM_STOP_AUDIO, nullptr, 0, nullptr, 0, &got, nullptr);
    CloseHandle(h);
    return cddaOK;
  }

 private:
  // Builds a device path such as \\.\D: and opens it. Sharing for reading and writing lets the
  // reading, lock and query handles exist side by side. The caller checks for INVALID_HANDLE_VALUE
  // and closes the handle.
  HANDLE OpenDrive(DWORD Access) const {
    const std::string path = std::string("\\\\.\\") + Letter() + ":";
    return CreateFileA(path.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  HANDLE FRead = INVALID_HANDLE_VALUE;
  HANDLE FLockHandle = INVALID_HANDLE_VALUE;
};

std::vector<std::unique_ptr<TDevice>> ListDevices() {
  std::vector<std::unique_ptr<TDevice>> devices;
  char config[4096];
  const DWORD n = GetEnvironmentVariableA("ZELCDDA_VIRTUAL", config, sizeof config);
  // The call returns 0 for an unset or empty variable and the size needed when the value does not
  // fit. Both cases go on to the machine's drives.
  if (n > 0 && n < sizeof config) {
    std::string rest(config, n);
    // Takes one item off the front each round: "Q=C:\a;R=C:\b" gives a disc Q in C:\a, then a disc
    // R in C:\b.
    while (!rest.empty()) {
      const size_t end = rest.find(';');
      const std::string item = rest.substr(0, end);
      rest = end == std::string::npos ? "" : rest.substr(end + 1);
      // An item needs a letter, '=' and at least one character of folder; others are skipped
      // without an error. Lower-case letters are accepted and raised.
      if (item.size() >= 3 && item[1] == '=' && std::isalpha(uint8_t(item[0])))
        devices.push_back(std::make_unique<TVirtualDevice>(char(std::toupper(uint8_t(item[0]))), item.substr(2)));
    }
    // Returns even if no item was usable, so a set variable never mixes in real drives.
    return devices;
  }
  char drives[512];
  const DWORD size = GetLogicalDriveStringsA(sizeof drives, drives);
  // A result as large as the buffer or larger means the list did not fit and the buffer holds
  // nothing usable.
  if (size == 0 || size >= sizeof drives) return devices;
  // The drive roots are zero-terminated strings one after another, closed by an empty one.
  for (const char* d = drives; *d; d += std::strlen(d) + 1)
    if (GetDriveTypeA(d) == DRIVE_CDROM) devices.push_back(std::make_unique<TDriveDevice>(char(std::toupper(uint8_t(*d)))));
  return devices;
}

}  // namespace

// ---- The handle -----------------------------------------------------------------------

struct TCDDAInstance {
  // Filled once by cdda_Init. The position in this list is the device index that callers use, so
  // the order must not change while the handle lives.
  std::vector<std::unique_ptr<TDevice>> Devices;
  int32_t Selected = CDDA_NO_DEVICE;
  // Atomic because cdda_AbortReading is meant to be called from another thread while a read runs.
  std::atomic<bool> Abort{false};
  // Whether the selected device was locked through this handle and must be unlocked before it is
  // left.
  bool Locked = false;
  // The burst or sync copy: frames [CopyNext, CopyEnd) read CopyBlocks at a time.
  bool Copying = false;
  int32_t CopyBlocks = 0, CopyNext = 0, CopyEnd = 0;

  TDevice* Device() const {
    return Selected >= 0 && Selected < int32_t(Devices.size()) ? Devices[size_t(Selected)].get() : nullptr;
  }
};

namespace {

// Common start of the calls that need a device: returns it, or none with the code to answer in
// Result. A null handle and a missing selection get different codes.
TDevice* Selected(TCDDAHandle H, int32_t& Result) {
  if (!H) {
    Result = cddaErrInvalidHandle;
    return nullptr;
  }
  TDevice* d = H->Device();
  Result = d ? cddaOK : cddaErrNoDevice;
  return d;
}

int32_t ReadFrames(TCDDAHandle H, void* Data, int32_t Frame, int32_t Count) {
  int32_t r;
  TDevice* d = Selected(H, r);
  if (!d) return r;
  if (!d->IsOpen()) return cddaErrNotOpen;
  if (!Data || Frame < 0 || Count < 0) return cddaErrInvalidArgument;
  // Each read starts with the flag cleared, so an earlier abort does not stop it. An abort
  // therefore acts only on a read already under way.
  H->Abort = false;
  return d->Read(Data, Frame, Count, H->Abort);
}

int32_t InitCopy(TCDDAHandle H, int32_t Blocks, int32_t Frame, int32_t Count) {
  int32_t r;
  TDevice* d = Selected(H, r);
  if (!d) return r;
  // The sum is formed in 64 bits so that the check itself cannot overflow; CopyEnd then fits its
  // 32-bit field.
  if (Blocks < 1 || Frame < 0 || Count < 0 || int64_t(Frame) + Count > INT32_MAX) return cddaErrInvalidArgument;
  // Only records the range and replaces any copy in progress. The device need not be open yet; the
  // reads check that.
  H->Copying = true;
  H->CopyBlocks = Blocks;
  H->CopyNext = Frame;
  H->CopyEnd = Frame + Count;
  return cddaOK;
}

int32_t ReadCopy(TCDDAHandle H, void* Data) {
  if (!H) return cddaErrInvalidHandle;
  if (!H->Copying) return cddaErrNoCopy;
  // The last part may be shorter. With 10 blocks a time, frame 100 and 25 frames, the calls read
  // 100 to 109, 110 to 119 and 120 to 124. The caller is not told the length and must keep count;
  // Data must have room for a full part.
  const int32_t n = std::min(H->CopyBlocks, H->CopyEnd - H->CopyNext);
  // The end of the range is answered as a read error, not as success with no data.
  if (n <= 0) return cddaErrRead;
  const int32_t r = ReadFrames(H, Data, H->CopyNext, n);
  // The position moves only after success, so a failed or aborted part can be read again by
  // repeating the call.
  if (r == cddaOK) H->CopyNext += n;
  return r;
}

int32_t DoneCopy(TCDDAHandle H) {
  if (!H) return cddaErrInvalidHandle;
  const bool was = H->Copying;
  H->Copying = false;
  return was ? cddaOK : cddaErrNoCopy;
}

}  // namespace

extern "C" {

int32_t CDDA_API cdda_Version(void) { return CDDA_INTERFACE_VERSION; }

TCDDAHandle CDDA_API cdda_Init(int32_t* Code, int32_t*) {
  // The nothrow form makes a lack of memory come back as a code, since no exception may leave a C
  // interface.
  auto* h = new (std::nothrow) TCDDAInstance;
  if (!h) {
    if (Code) *Code = cddaErrNoMemory;
    return nullptr;
  }
  try {
    h->Devices = ListDevices();
  } catch (...) {
    // No devices: the handle still works.
  }
  if (Code) *Code = cddaOK;
  return h;
}

void CDDA_API cdda_Done(TCDDAHandle* H) {
  if (!H || !*H) return;
  // Only the selected device can be locked or open, because cdda_SetDeviceID releases the old one
  // before it switches. The others need no attention here.
  if (TDevice* d = (*H)->Device()) {
    if ((*H)->Locked) d->Lock(false);
    d->Close();
  }
  delete *H;
  *H = nullptr;
}

int32_t CDDA_API cdda_GetNumDevices(TCDDAHandle H) { return H ? int32_t(H->Devices.size()) : 0; }

int32_t CDDA_API cdda_SetDeviceID(TCDDAHandle H, int32_t Index) {
  if (!H) return cddaErrInvalidHandle;
  // The old device is unlocked and closed before the new index is looked at. Selecting the same
  // index again therefore closes it too, and an invalid index leaves no device selected.
  if (TDevice* d = H->Device()) {
    if (H->Locked) d->Lock(false);
    d->Close();
  }
  H->Locked = H->Copying = false;
  if (Index == CDDA_NO_DEVICE) {
    H->Selected = CDDA_NO_DEVICE;
    return cddaOK;
  }
  if (Index < 0 || Index >= int32_t(H->Devices.size())) {
    H->Selected = CDDA_NO_DEVICE;
    return cddaErrNoDevice;
  }
  H->Selected = Index;
  return cddaOK;
}

int32_t CDDA_API cdda_SetDeviceType(TCDDAHandle H, int32_t Type, int32_t) {
  int32_t r;
  if (!Selected(H, r)) return r;
  // The type is only checked for range and is not stored; nothing else depends on it.
  return Type >= 0 && Type < 25 ? cddaOK : cddaErrInvalidArgument;
}

// Goes by Index and not by the selection, so drives can be listed before one is chosen.
int32_t CDDA_API cdda_GetDeviceName(TCDDAHandle H, int32_t Index, char* Buffer, int32_t Size) {
  if (!H) return cddaErrInvalidHandle;
  if (Index < 0 || Index >= int32_t(H->Devices.size())) return cddaErrNoDevice;
  if (!Buffer || Size <= 0) return cddaErrInvalidArgument;
  CopyText(Buffer, Size, H->Devices[size_t(Index)]->Name());
  return cddaOK;
}

int32_t CDDA_API cdda_GetDriveLetter(TCDDAHandle H, int32_t Index, char* Letter) {
  if (!H) return cddaErrInvalidHandle;
  if (Index < 0 || Index >= int32_t(H->Devices.size())) return cddaErrNoDevice;
  if (!Letter) return cddaErrInvalidArgument;
  *Letter = H->Devices[size_t(Index)]->Letter();
  return cddaOK;
}

int32_t CDDA_API cdda_OpenDevice(TCDDAHandle H, int32_t) {
  int32_t r;
  TDevice* d = Selected(H, r);
  // Opening is separate from selecting: cdda_SetDeviceID leaves the device closed, and reads
  // answer cddaErrNotOpen until this has succeeded.
  return d ? d->Open() : r;
}

int32_t CDDA_API cdda_CloseDevice(TCDDAHandle H) {
  int32_t r;
  TDevice* d = Selected(H, r);
  if (!d) return r;
  if (!d->IsOpen()) return cddaErrNotOpen;
  d->Close();
  // A prepared copy ends with the device's closing, while the tray lock stays as it is.
  H->Copying = false;
  return cddaOK;
}

int32_t CDDA_API cdda_GetDeviceReady(TCDDAHandle H) {
  int32_t r;
  TDevice* d = Selected(H, r);
  return d ? d->Ready() : r;
}

int32_t CDDA_API cdda_GetDeviceStatus(TCDDAHandle, int32_t*) { return cddaErrNotSupported; }
int32_t CDDA_API cdda_GetDeviceCaps(TCDDAHandle, int32_t*) { return cddaErrNotSupported; }

int32_t CDDA_API cdda_ReadTOC(TCDDAHandle H, TCDDATOC* TOC) {
  int32_t r;
  TDevice* d = Selected(H, r);
  if (!d) return r;
  if (!TOC) return cddaErrInvalidArgument;
  // Cleared before the read, so on failure the caller finds a count of 0 and no old tracks.
  std::memset(TOC, 0, sizeof *TOC);
  std::vector<TTrackInfo> tracks;
  r = d->ReadTOC(tracks);
  if (r != cddaOK) return r;
  TOC->Count = int32_t(std::min<size_t>(tracks.size(), CDDA_MAX_TRACKS));
  for (int32_t i = 0; i < TOC->Count; ++i) {
    TCDDATrack& t = TOC->Tracks[i];
    t.Number = i + 1;
    // Start is a disc time and includes the lead-in; Length is a duration and does not. A track at
    // StartLBA 0 thus has the lead-in itself as its Start.
    t.Start = PackMSF(tracks[size_t(i)].StartLBA + CDDA_LEAD_IN);
    t.Length = PackMSF(tracks[size_t(i)].Frames);
    t.Control = tracks[size_t(i)].Control;
    t.StartLBA = tracks[size_t(i)].StartLBA;
    t.Frames = tracks[size_t(i)].Frames;
  }
  return cddaOK;
}

void CDDA_API cdda_FreeCDText(TCDDAHandle, TCDDATextInfo* Info) {
  if (!Info) return;
  // Deleting a null pointer does nothing and each pointer is reset, so the call can be repeated.
  // The pointers must be null or come from cdda_ReadCDText.
  for (TCDDATextBlock*& b : Info->Blocks) {
    delete b;
    b = nullptr;
  }
}

int32_t CDDA_API cdda_ReadCDText(TCDDAHandle H, TCDDATextInfo* Info) {
  int32_t r;
  TDevice* d = Selected(H, r);
  if (!d) return r;
  if (!Info) return cddaErrInvalidArgument;
  // Frees what an earlier call left in Info, so the caller must zero the structure before its
  // first use.
  cdda_FreeCDText(H, Info);
  auto* block = new (std::nothrow) TCDDATextBlock;
  if (!block) return cddaErrNoMemory;
  // The readers write only the fields they find; the rest must already be empty.
  std::memset(block, 0, sizeof *block);
  r = d->ReadCDText(*block);
  if (r != cddaOK) {
    delete block;
    return r;
  }
  // Only the first block is ever filled. It now belongs to the caller, who releases it with
  // cdda_FreeCDText.
  Info->Blocks[0] = block;
  return cddaOK;
}

int32_t CDDA_API cdda_ReadISRC(TCDDAHandle, int32_t, char*, int32_t) { return cddaErrNotSupported; }
int32_t CDDA_API cdda_ReadUPC(TCDDAHandle, char*, int32_t) { return cddaErrNotSupported; }

int32_t CDDA_API cdda_SetSpeed(TCDDAHandle H, int32_t Speed) {
  int32_t r;
  TDevice* d = Selected(H, r);
  // The drive control takes a 16-bit speed, so the higher bits are dropped here.
  return d ? d->SetSpeed(Speed & 0xFFFF) : r;
}

int32_t CDDA_API cdda_LockMedia(TCDDAHandle H, int32_t Lock) {
  int32_t r;
  TDevice* d = Selected(H, r);
  if (!d) return r;
  r = d->Lock(Lock != 0);
  // Recorded only when the device agreed, so that cdda_Done and cdda_SetDeviceID know whether to
  // unlock.
  if (r == cddaOK) H->Locked = Lock != 0;
  return r;
}

int32_t CDDA_API cdda_LoadMedia(TCDDAHandle, int32_t) { return cddaErrNotSupported; }
int32_t CDDA_API cdda_GetPosition(TCDDAHandle, uint32_t*) { return cddaErrNotSupported; }
int32_t CDDA_API cdda_GetCurrentTrack(TCDDAHandle, int32_t*) { return cddaErrNotSupported; }
int32_t CDDA_API cdda_PlayAudio(TCDDAHandle, uint32_t, uint32_t) { return cddaErrNotSupported; }

int32_t CDDA_API cdda_StopAudio(TCDDAHandle H) {
  int32_t r;
  TDevice* d = Selected(H, r);
  return d ? d->StopAudio() : r;
}

int32_t CDDA_API cdda_PauseAudio(TCDDAHandle) { return cddaErrNotSupported; }
int32_t CDDA_API cdda_ResumeAudio(TCDDAHandle) { return cddaErrNotSupported; }

void CDDA_API cdda_AbortReading(TCDDAHandle H) {
  // Only sets the flag and does not wait: the running read ends with cddaErrAborted when it next
  // looks at it, after the current request.
  if (H) H->Abort = true;
}

int32_t CDDA_API cdda_ReadAudio(TCDDAHandle H, void* Data, int32_t Frame, int32_t Count) {
  return ReadFrames(H, Data, Frame, Count);
}

// Burst and sync copies share the one state in the handle, so preparing either replaces the other,
// and either Done call ends whichever is active.
int32_t CDDA_API cdda_InitBurstCopy(TCDDAHandle H, int32_t Blocks, int32_t Frame, int32_t Count) {
  return InitCopy(H, Blocks, Frame, Count);
}
int32_t CDDA_API cdda_DoneBurstCopy(TCDDAHandle H) { return DoneCopy(H); }
int32_t CDDA_API cdda_ReadAudioBurst(TCDDAHandle H, void* Data) { return ReadCopy(H, Data); }
// The sync copy reads as the burst copy: a virtual disc has no jitter, and a drive's
// raw reads here are addressed by block.
int32_t CDDA_API cdda_InitSyncCopy(TCDDAHandle H, int32_t Blocks, int32_t Frame, int32_t Count) {
  return InitCopy(H, Blocks, Frame, Count);
}
int32_t CDDA_API cdda_DoneSyncCopy(TCDDAHandle H) { return DoneCopy(H); }
int32_t CDDA_API cdda_ReadAudioSync(TCDDAHandle H, void* Data) { return ReadCopy(H, Data); }

int32_t CDDA_API cdda_GetErrorText(int32_t Code, char* Buffer, int32_t Size) {
  // Indexed by the result code, so the order must follow the numbering of the cddaErr codes; a new
  // code needs its text at the same place.
  static const char* const texts[] = {"No error",
                                      "Invalid handle",
                                      "No device selected",
                                      "The drive is not ready",
                                      "The device is not open",
                                      "Read error",
                                      "Reading aborted",
                                      "Invalid argument",
                                      "Out of memory",
                                      "Not supported",
                                      "No copy prepared",
                                      "Invalid table of contents",
                                      "No CD-Text",
                                      "The drive refused the command"};
  if (!Buffer || Size <= 0) return cddaErrInvalidArgument;
  if (Code < 0 || Code >= int32_t(sizeof texts / sizeof *texts)) {
    // An unknown code still gets a text with its number, although the result reports the bad
    // argument.
    CopyText(Buffer, Size, "Unknown error " + std::to_string(Code));
    return cddaErrInvalidArgument;
  }
  CopyText(Buffer, Size, texts[Code]);
  return cddaOK;
}

}  // extern "C"
