// Byte streams: the abstract stream, memory and file streams.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Object.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
  DECLARE_CLASS(TStream, TObject)

  // Read and Write transfer what they can and return the count.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  // Raise EReadError / EWriteError when the whole count cannot be moved.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  int64_t CopyFrom(TStream& source, int64_t count);  // count 0: all of source from its start

  int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  virtual int64_t GetSize();
  virtual void SetSize(int64_t /*size*/) {}
};

class TMemoryStream : public TStream {
  DECLARE_CLASS(TMemoryStream, TStream)

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return int64_t(FData.size()); }
  void SetSize(int64_t size) override;

  void* GetMemory() { return FData.data(); }
  void Clear();
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& dest);
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);

 private:
  void Resize(int64_t size);  // EStreamError when memory runs out
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// File modes of the class library.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFFFF,
};

class TFileStream : public TStream {
  DECLARE_CLASS(TFileStream, TStream)

  // Raises EFCreateError "Cannot create file NAME" or EFOpenError "Cannot open file NAME".
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  HANDLE GetHandle() const { return FHandle; }
  const std::string& GetFileName() const { return FFileName; }

 private:
  std::string FFileName;
  HANDLE FHandle;
};
