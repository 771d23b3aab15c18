// A minute of CD-quality sound through the class library's streams, against plain
// Win32 file calls and plain memory copies moving the same bytes.
#include <windows.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Streams.h"

namespace {

constexpr int32_t Block = 4096;


class TTempFile {
 public:
  // GetTempFileNameA, given 0 as its number, picks an unused name and also creates the empty file.
  // The name is thus taken at once, and the writers below have to replace an existing file.
  TTempFile() {
    char dir[MAX_PATH], name[MAX_PATH];
    if (!GetTempPathA(MAX_PATH, dir) || !GetTempFileNameA(dir, "swb", 0, name))
      throw std::runtime_error("no temporary file");
    FName = name;
  }
  ~TTempFile() { DeleteFileA(FName.c_str()); }
  // A copy would delete the same file a second time, perhaps while the first owner still uses it.
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
};

class THandle {
 public:
  // Shares reading only when Access is exactly GENERIC_READ. PlainWrite asks for reading and
  // writing, so its file is opened exclusively.
  THandle(const std::string& Name, DWORD Access, DWORD Disposition)
      : FHandle(CreateFileA(Name.c_str(), Access, Access == GENERIC_READ ? FILE_SHARE_READ : 0,
                            nullptr, Disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // A throw from the constructor skips the destructor, so CloseHandle never gets the invalid
    // value.
    if (FHandle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + Name);
  }
  ~THandle() { CloseHandle(FHandle); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  operator HANDLE() const { return FHandle; }

 private:
  HANDLE FHandle;
};

// Moves Size bytes in calls of at most Chunk bytes.
template <typename Move>
void InChunks(size_t Size, size_t Chunk, Move move) {
  // 10,000 bytes in chunks of 4096 give the calls (0, 4096), (4096, 4096) and (8192, 1808). A Size
  // of 0 makes no call, so the callers never index an empty vector; a Chunk of 0 would loop
  // forever.
  for (size_t at = 0; at < Size; at += Chunk) move(at, std::min(Chunk, Size - at));
}

void PlainWrite(const std::string& Name, const std::vector<uint8_t>& Data, size_t Chunk) {
  THandle file(Name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  InChunks(Data.size(), Chunk, [&](size_t at, size_t n) {
    DWORD put;
    // The count is checked as well as the result, since a call can succeed and still move fewer
    // bytes than asked.
    if (!WriteFile(file, &Data[at], DWORD(n), &put, nullptr) || put != n)
      throw std::runtime_error("WriteFile failed");
  });
}

// Data's size on entry decides how much is read, so the caller sizes it first. A shorter file ends
// in the exception, because ReadFile reports success with a smaller count at the end of a file.
void PlainRead(const std::string& Name, std::vector<uint8_t>& Data, size_t Chunk) {
  THandle file(Name, GENERIC_READ, OPEN_EXISTING);
  InChunks(Data.size(), Chunk, [&](size_t at, size_t n) {
    DWORD got;
    if (!ReadFile(file, &Data[at], DWORD(n), &got, nullptr) || got != n)
      throw std::runtime_error("ReadFile failed");
  });
}

// Reads a whole file of a size not known before.
std::vector<uint8_t> PlainLoad(const std::string& Name) {
  THandle file(Name, GENERIC_READ, OPEN_EXISTING);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) throw std::runtime_error("GetFileSizeEx failed");
  std::vector<uint8_t> data(size_t(size.QuadPart));
  DWORD got;
  // One call reads everything, and its count is a DWORD, so the file has to be smaller than 4 GiB.
  if (!ReadFile(file, data.data(), DWORD(data.size()), &got, nullptr) || got != data.size())
    throw std::runtime_error("ReadFile failed");
  return data;
}

void StreamWrite(const std::string& Name, const std::vector<uint8_t>& Data, size_t Chunk) {
  // Opened and closed within the call, as in PlainWrite, so both timings include creating the
  // file. Chunk has to fit an int32_t.
  TFileStream file(Name, fmCreate);
  InChunks(Data.size(), Chunk,
           [&](size_t at, size_t n) { file.WriteBuffer(&Data[at], int32_t(n)); });
}

void StreamRead(const std::string& Name, std::vector<uint8_t>& Data, size_t Chunk) {
  // Lets others read but not write, the same sharing that THandle gives a reader.
  TFileStream file(Name, fmOpenRead | fmShareDenyWrite);
  InChunks(Data.size(), Chunk,
           [&](size_t at, size_t n) { file.ReadBuffer(&Data[at], int32_t(n)); });
}

// Throws, so a side that returns wrong bytes stops the benchmark before its speed is measured.
void Expect(bool Same, const char* What) {
  if (!Same) throw std::runtime_error(std::string(What) + " did not give back the sound");
}

}  // namespace

BENCHMARK(FileStream) {
  const std::vector<uint8_t> pcm = MinuteOfPcm();
  TTempFile ours, plain;
  std::vector<uint8_t> back(pcm.size());
  // The small chunk shows the cost per call, the large one mostly the cost of moving the bytes:
  // with 10,584,000 bytes, 2,584 calls (the last of 4,032 bytes) against one.
  for (const size_t chunk : {size_t(Block), pcm.size()}) {
    const std::string blocks = chunk == pcm.size() ? "one call" : "4 KiB calls";
    // Untimed round trips through both files come first; they prove the bytes and leave the files
    // in place for the timed reads.
    StreamWrite(ours.Name(), pcm, chunk);
    StreamRead(ours.Name(), back, chunk);
    Expect(back == pcm, "TFileStream");
    PlainWrite(plain.Name(), pcm, chunk);
    PlainRead(plain.Name(), back, chunk);
    Expect(back == pcm, "WriteFile and ReadFile");

    bench.Compare("write 60 s PCM, " + blocks, [&] { StreamWrite(ours.Name(), pcm, chunk); },
                  [&] { PlainWrite(plain.Name(), pcm, chunk); });
    bench.Compare("read 60 s PCM, " + blocks,
                  [&] { StreamRead(ours.Name(), back, chunk), DoNotOptimize(back); },
                  [&] { PlainRead(plain.Name(), back, chunk), DoNotOptimize(back); });
  }
}

BENCHMARK(MemoryStream) {
  const std::vector<uint8_t> pcm = MinuteOfPcm();
  TTempFile ours, plain;

  // Filling a fresh stream, against appending to a fresh vector.
  auto fill = [&](TMemoryStream& stream) {
    // Writes from the stream's current position, so the stream has to be fresh for its contents to
    // equal the sound.
    InChunks(pcm.size(), Block,
             [&](size_t at, size_t n) { stream.WriteBuffer(&pcm[at], int32_t(n)); });
  };
  // Nothing is reserved up front, so the vector has to grow as it is filled; the stream is not
  // told the final size either.
  auto append = [&](std::vector<uint8_t>& data) {
    InChunks(pcm.size(), Block,
             [&](size_t at, size_t n) { data.insert(data.end(), &pcm[at], &pcm[at] + n); });
  };
  {
    TMemoryStream stream;
    fill(stream);
    // The size is compared first, so memcmp runs only when the stream holds as many bytes as it
    // will compare.
    Expect(stream.GetSize() == int64_t(pcm.size()) &&
               std::memcmp(stream.GetMemory(), pcm.data(), pcm.size()) == 0,
           "TMemoryStream.Write");
  }
  // Each pass builds its own stream or vector, so allocation, growth and release are timed on both
  // sides.
  bench.Compare(
      "write 60 s PCM, 4 KiB calls",
      [&] { TMemoryStream stream; fill(stream); DoNotOptimize(stream); },
      [&] { std::vector<uint8_t> data; append(data); DoNotOptimize(data); });

  // Reading a filled stream, against copying out of a buffer.
  TMemoryStream full;
  full.WriteBuffer(pcm.data(), int32_t(pcm.size()));
  std::vector<uint8_t> back(pcm.size());
  // Writing left the position at the end, where there is nothing to read.
  full.SetPosition(0);
  InChunks(pcm.size(), Block,
           [&](size_t at, size_t n) { full.ReadBuffer(&back[at], int32_t(n)); });
  Expect(back == pcm, "TMemoryStream.Read");
  bench.Compare(
      "read 60 s PCM, 4 KiB calls",
      [&] {
        // Every pass reads to the end, so the next one has to rewind first. The memcpy side keeps
        // no position and needs no such step.
        full.SetPosition(0);
        InChunks(pcm.size(), Block,
                 [&](size_t at, size_t n) { full.ReadBuffer(&back[at], int32_t(n)); });
        DoNotOptimize(back);
      },
      [&] {
        InChunks(pcm.size(), Block,
                 [&](size_t at, size_t n) { std::memcpy(&back[at], &pcm[at], n); });
        DoNotOptimize(back);
      });

  // Saving to and loading from a file, against WriteFile and ReadFile of the same bytes
  // (loading includes the buffer in both).
  full.SaveToFile(ours.Name());
  PlainWrite(plain.Name(), pcm, pcm.size());
  {
    // This block frees both loaded copies before the timing below starts.
    TMemoryStream loaded;
    loaded.LoadFromFile(ours.Name());
    Expect(loaded.GetSize() == int64_t(pcm.size()) &&
               std::memcmp(loaded.GetMemory(), pcm.data(), pcm.size()) == 0,
           "TMemoryStream.SaveToFile and LoadFromFile");
    Expect(PlainLoad(plain.Name()) == pcm, "WriteFile and ReadFile");
  }
  bench.Compare("save 60 s PCM to a file", [&] { full.SaveToFile(ours.Name()); },
                [&] { PlainWrite(plain.Name(), pcm, pcm.size()); });
  // Each pass allocates and frees its own buffer, and both files already hold the whole sound from
  // the saves above.
  bench.Compare(
      "load 60 s PCM from a file",
      [&] { TMemoryStream loaded; loaded.LoadFromFile(ours.Name()); DoNotOptimize(loaded); },
      [&] { DoNotOptimize(PlainLoad(plain.Name())); });
}
