/*
 * Moves bytes between callers and either a growable memory block or a Win32 file. Read and Write
 * report how much they moved, and the base class builds on them: ReadBuffer and WriteBuffer turn a
 * short count into an exception, and CopyFrom loops over both in chunks. Loading and saving a
 * memory stream go through these checked calls, with a temporary file stream when a file name is
 * given.
 */
#include "Streams.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "Exceptions.h"

IMPLEMENT_CLASS(TStream, TObject)
IMPLEMENT_CLASS(TMemoryStream, TStream)
IMPLEMENT_CLASS(TFileStream, TStream)

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

// Returns the number of bytes copied. For example, 100000 bytes go as one chunk of 61440 and one
// of 38560; an empty source with Count 0 skips the loop and returns 0.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  const int64_t total = Count;
  uint8_t buffer[61440];
  while (Count > 0) {
    const int32_t n = int32_t(std::min<int64_t>(Count, sizeof buffer));
    Source.ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    Count -= n;
  }
  return total;
}

// Measures by seeking to the end, so the old position must be taken first and restored afterwards.
int64_t TStream::GetSize() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
  // A position before the start (Seek allows it) reads nothing.
  if (Count <= 0 || FPosition < 0 || FPosition >= GetSize()) return 0;
  const int32_t n = int32_t(std::min<int64_t>(Count, GetSize() - FPosition));
  std::memcpy(Buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  // Writing past the end grows the data, and any gap is zero-filled: at position 10 of a 4-byte
  // stream, writing 2 bytes makes the size 12 with bytes 4 to 9 zero.
  if (FPosition + Count > GetSize()) Resize(FPosition + Count);
  std::memcpy(FData.data() + FPosition, Buffer, Count);
  FPosition += Count;
  return Count;
}

// The position is not clamped; Read and Write check it when they use it.
int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = GetSize() + Offset; break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(int64_t Size) {
  Resize(std::max<int64_t>(Size, 0));
  // After shrinking, a position beyond the new end moves back to it.
  FPosition = std::min(FPosition, GetSize());
}

void TMemoryStream::Resize(int64_t Size) {
  try {
    // Checked before the cast, since size_t may be narrower than int64_t and would cut the size
    // short.
    if (uint64_t(Size) > FData.max_size()) throw std::bad_alloc();
    FData.resize(size_t(Size));
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  } catch (const std::length_error&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  Source.SetPosition(0);
  const int64_t size = Source.GetSize();
  SetSize(size);
  if (size) Source.ReadBuffer(FData.data(), int32_t(size));
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Dest) {
  if (!FData.empty()) Dest.WriteBuffer(FData.data(), int32_t(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream file(FileName, fmCreate);
  SaveToStream(file);
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  // This comes first because fmCreate has all bits set and would otherwise be taken apart as
  // access and share bits.
  if (Mode == fmCreate) {
    FHandle = CreateFileA(FileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FHandle == INVALID_HANDLE_VALUE) throw EFCreateError("Cannot create file " + FileName);
    return;
  }
  static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  switch (Mode & 0xF0) {
    case fmShareExclusive: share = 0; break;
    case fmShareDenyWrite: share = FILE_SHARE_READ; break;
  }
  // The low two bits pick the access; a value of 3 is capped to 2, read and write.
  FHandle = CreateFileA(FileName.c_str(), access[std::min(Mode & 3, 2)], share, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle == INVALID_HANDLE_VALUE) throw EFOpenError("Cannot open file " + FileName);
}

TFileStream::~TFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

int32_t TFileStream::Read(void* Buffer, int32_t Count) {
  DWORD got = 0;
  // Failure and end of file both give 0, which ReadBuffer reports as EReadError.
  if (Count <= 0 || !ReadFile(FHandle, Buffer, DWORD(Count), &got, nullptr)) return 0;
  return int32_t(got);
}

int32_t TFileStream::Write(const void* Buffer, int32_t Count) {
  DWORD put = 0;
  if (Count <= 0 || !WriteFile(FHandle, Buffer, DWORD(Count), &put, nullptr)) return 0;
  return int32_t(put);
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // Indexed by TSeekOrigin, so the order must match that enum.
  static const DWORD method[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance, result;
  distance.QuadPart = Offset;
  if (!SetFilePointerEx(FHandle, distance, &result, method[Origin])) return -1;
  return result.QuadPart;
}

void TFileStream::SetSize(int64_t Size) {
  Seek(Size, soBeginning);
  if (!SetEndOfFile(FHandle)) throw EStreamError("Cannot set the size of " + FFileName);
}
