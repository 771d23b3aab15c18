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
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  // Raise EReadError / EWriteError when the whole count cannot be moved.
  void ReadBuffer(void* Buffer, int32_t Count);
  void WriteBuffer(const void* Buffer, int32_t Count);
  int64_t CopyFrom(TStream& Source, int64_t Count);  // count 0: all of source from its start

  int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Position) { Seek(Position, soBeginning); }
  virtual int64_t GetSize();
  virtual void SetSize(int64_t /*size*/) {}
};

class TMemoryStream : public TStream {
  DECLARE_CLASS(TMemoryStream, TStream)

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return int64_t(FData.size()); }
  void SetSize(int64_t Size) override;

  void* GetMemory() { return FData.data(); }
  void Clear();
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Dest);
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

 private:
  void Resize(int64_t Size);  // EStreamError when memory runs out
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
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t Size) override;
  HANDLE GetHandle() const { return FHandle; }
  const std::string& GetFileName() const { return FFileName; }

 private:
  std::string FFileName;
  HANDLE FHandle;
};
