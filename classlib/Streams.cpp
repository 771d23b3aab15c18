#include "Streams.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "Exceptions.h"

IMPLEMENT_CLASS(TStream, TObject)
IMPLEMENT_CLASS(TMemoryStream, TStream)
IMPLEMENT_CLASS(TFileStream, TStream)

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  const int64_t total = count;
  uint8_t buffer[61440];
  while (count > 0) {
    const int32_t n = int32_t(std::min<int64_t>(count, sizeof buffer));
    source.ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    count -= n;
  }
  return total;
}

int64_t TStream::GetSize() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  // A position before the start (Seek allows it) reads nothing.
  if (count <= 0 || FPosition < 0 || FPosition >= GetSize()) return 0;
  const int32_t n = int32_t(std::min<int64_t>(count, GetSize() - FPosition));
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0) return 0;
  if (FPosition + count > GetSize()) Resize(FPosition + count);
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: FPosition = offset; break;
    case soCurrent: FPosition += offset; break;
    case soEnd: FPosition = GetSize() + offset; break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  Resize(std::max<int64_t>(size, 0));
  FPosition = std::min(FPosition, GetSize());
}

void TMemoryStream::Resize(int64_t size) {
  try {
    if (uint64_t(size) > FData.max_size()) throw std::bad_alloc();
    FData.resize(size_t(size));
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

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t size = source.GetSize();
  SetSize(size);
  if (size) source.ReadBuffer(FData.data(), int32_t(size));
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) {
  if (!FData.empty()) dest.WriteBuffer(FData.data(), int32_t(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName) {
  if (mode == fmCreate) {
    FHandle = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FHandle == INVALID_HANDLE_VALUE) throw EFCreateError("Cannot create file " + fileName);
    return;
  }
  static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  switch (mode & 0xF0) {
    case fmShareExclusive: share = 0; break;
    case fmShareDenyWrite: share = FILE_SHARE_READ; break;
  }
  FHandle = CreateFileA(fileName.c_str(), access[std::min(mode & 3, 2)], share, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle == INVALID_HANDLE_VALUE) throw EFOpenError("Cannot open file " + fileName);
}

TFileStream::~TFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  DWORD got = 0;
  if (count <= 0 || !ReadFile(FHandle, buffer, DWORD(count), &got, nullptr)) return 0;
  return int32_t(got);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  DWORD put = 0;
  if (count <= 0 || !WriteFile(FHandle, buffer, DWORD(count), &put, nullptr)) return 0;
  return int32_t(put);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  static const DWORD method[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(FHandle, distance, &result, method[origin])) return -1;
  return result.QuadPart;
}

void TFileStream::SetSize(int64_t size) {
  Seek(size, soBeginning);
  if (!SetEndOfFile(FHandle)) throw EStreamError("Cannot set the size of " + FFileName);
}
