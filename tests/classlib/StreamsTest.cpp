// Memory and file streams on real files: round trips, short reads and open errors.
#include "classlib/Streams.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "classlib/Exceptions.h"
#include "classlib/SysUtils.h"
#include "../support/MessageOf.h"

namespace {

std::string TempName(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name;
}

using testsupport::MessageOf;

TEST(TMemoryStream, WritesReadsSeeksAndGrowsWithZeros) {
  TOwned<TMemoryStream> m(NewObject<TMemoryStream>());
  m->WriteBuffer("abcdef", 6);
  EXPECT_EQ(m->GetSize(), 6);
  EXPECT_EQ(m->Seek(-2, soEnd), 4);
  char buf[8] = {};
  EXPECT_EQ(m->Read(buf, 8), 2);  // what there is
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(m->Read(buf, 8), 0);
  m->SetPosition(8);  // writing past the end fills the gap with zeros
  m->WriteBuffer("Z", 1);
  EXPECT_EQ(m->GetSize(), 9);
  EXPECT_EQ(static_cast<char*>(m->GetMemory())[6], '\0');
  m->Seek(-100, soCurrent);  // a position before the start reads nothing
  EXPECT_EQ(m->Read(buf, 4), 0);
  m->SetPosition(10);  // shrinking pulls the position back inside
  m->SetSize(3);
  EXPECT_EQ(m->GetPosition(), 3);
  EXPECT_EQ(MessageOf<EStreamError>([&] { m->SetSize(int64_t(1) << 62); }),
            "Out of memory while expanding memory stream");
  EXPECT_EQ(m->GetSize(), 3);
  m->SetPosition(1);
  EXPECT_EQ(MessageOf<EReadError>([&] { m->ReadBuffer(buf, 3); }), "Stream read error");
}

TEST(TFileStream, RoundTripThroughARealFile) {
  const std::string name = TempName("sonarwick_stream_test.bin");
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 256);
  {
    TFileStream out(name, fmCreate);
    out.WriteBuffer(data.data(), int32_t(data.size()));
    EXPECT_EQ(out.GetSize(), 100000);
  }
  TOwned<TMemoryStream> m(NewObject<TMemoryStream>());
  m->LoadFromFile(name);
  ASSERT_EQ(m->GetSize(), 100000);
  EXPECT_EQ(std::memcmp(m->GetMemory(), data.data(), data.size()), 0);
  {
    TFileStream in(name, fmOpenRead | fmShareDenyWrite);
    in.SetPosition(99990);
    char tail[20];
    EXPECT_EQ(in.Read(tail, 20), 10);  // a short read returns the count
    in.SetPosition(99990);
    EXPECT_EQ(MessageOf<EReadError>([&] { in.ReadBuffer(tail, 20); }), "Stream read error");
    // Read-only: writing moves nothing.
    EXPECT_EQ(MessageOf<EWriteError>([&] { in.WriteBuffer("x", 1); }), "Stream write error");
    // Deny-write sharing: nobody else may open it for writing meanwhile.
    EXPECT_THROW(TFileStream(name, fmOpenWrite), EFOpenError);
    TFileStream reader(name, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(reader.GetSize(), 100000);
  }
  {
    TFileStream rw(name, fmOpenReadWrite);
    rw.SetSize(10);
    EXPECT_EQ(rw.GetSize(), 10);
    TOwned<TMemoryStream> copy(NewObject<TMemoryStream>());
    EXPECT_EQ(copy->CopyFrom(rw, 0), 10);  // 0: all of it from the start
    EXPECT_EQ(std::memcmp(copy->GetMemory(), data.data(), 10), 0);
  }
  m->SetSize(5);
  m->SaveToFile(name);
  EXPECT_EQ(TFileStream(name, fmOpenRead).GetSize(), 5);
  DeleteFile(name);
}

TEST(TFileStream, OpenAndCreateErrorsNameTheFile) {
  const std::string missing = TempName("sonarwick_no_such_file.bin");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream(missing, fmOpenRead); }), "Cannot open file " + missing);
  const std::string badDir = TempName("no_such_dir\\x.bin");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream(badDir, fmCreate); }), "Cannot create file " + badDir);
  // The error classes are stream errors.
  EXPECT_THROW(TFileStream(missing, fmOpenRead), EStreamError);
}

}  // namespace
