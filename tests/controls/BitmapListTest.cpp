// The bitmap list: LZRW1-KH blocks against hand-worked vectors and round trips across
// block ends, the list's batching and observers, its ListItems stream raw and
// compressed, and a few thousand mutated streams that must load or fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ControlsFixture.h"
#include "classlib/Exceptions.h"
#include "controls/ZelBmpLst.h"
#include "../support/Watchdog.h"

namespace {

using namespace ctltest;
using Bytes = std::vector<uint8_t>;

// The output starts at the full LZRWOutputArea because its length is known only when LZRWCompress
// returns, and is then cut to that length.
Bytes Compress(const Bytes& In) {
  Bytes out(LZRWOutputArea);
  out.resize(LZRWCompress(In.data(), out.data(), uint32_t(In.size())));
  return out;
}

// Reverses Compress. LZRWBlockSize is passed as the capacity, and an EStreamError from a malformed
// block passes through to the caller.
Bytes Expand(const Bytes& Block) {
  Bytes out(LZRWBlockSize);
  out.resize(LZRWDecompress(Block.data(), out.data(), uint32_t(Block.size()), LZRWBlockSize));
  return out;
}

// The first byte says how a block is held: 0x80 stored as is, 0x40 compressed. Compressed data is
// a 16-bit control word, read from its top bit, followed by its items: a clear bit is a literal, a
// set bit a copy or a run.
TEST(LZRW, HandWorkedBlocks) {
  struct Case {
    const char* Name;
    // In a set-bit item the first 12 bits are the distance. For 0x00 0x1B that is 1, and the low
    // digit 11 plus 3 gives 14 bytes. Distance 0 means a run: the next 12 bits plus 16 are its
    // length, then comes the fill byte, so 0x00 0x0F 0xEF is 4079 + 16 = 4095.
    Bytes Source, Block;
  } table[] = {
      {"empty", {}, {0x80}},
      {"incompressible", {'a', 'b', 'c'}, {0x80, 'a', 'b', 'c'}},
      // One literal, then a copy of 14 from one byte back.
      {"run of 15", Bytes(15, 'A'), {0x40, 0x40, 0x00, 'A', 0x00, 0x1B}},
      {"run of 16", Bytes(16, 'A'), {0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 'A'}},
      {"run of 4095", Bytes(4095, 'A'), {0x40, 0x80, 0x00, 0x00, 0x0F, 0xEF, 'A'}},
      {"run of 4096", Bytes(4096, 'A'), {0x40, 0x80, 0x00, 0x00, 0x0F, 0xEF, 'A', 'A'}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.Name);
    // Exact bytes are compared, so the compressor's choices are pinned too: a run item for 16
    // equal bytes, and 4095 at most in one, with the 4096th left as a literal.
    EXPECT_EQ(Compress(c.Source), c.Block);
    EXPECT_EQ(Expand(c.Block), c.Source);
  }
  // An overlapping copy repeats the byte before it; the last control word holds two items.
  EXPECT_EQ(Expand({0x40, 0x40, 0x00, 'x', 0x00, 0x1F}), Bytes(19, 'x'));
  // A run item counts from 16 and takes any fill byte.
  EXPECT_EQ(Expand({0x40, 0x80, 0x00, 0x00, 0x00, 0x04, 0x07}), Bytes(20, 0x07));
}

TEST(LZRW, RoundTripsAndRefusesWhatIsOutsideTheFormat) {
  std::mt19937 random(7);
  for (uint32_t size : {1u, 2u, 17u, 100u, 4097u, 32767u, 32768u, 32781u}) {
    for (int kind = 0; kind < 3; ++kind) {
      Bytes in(size);
      // Noise, a picture-like ramp with repeats, and long runs.
      for (uint32_t i = 0; i < size; ++i)
        in[i] = uint8_t(kind == 0 ? random() : kind == 1 ? (i % 97) / 3 + (i / 500) : (i / 300) * 7);
      const Bytes block = Compress(in);
      // Data that does not shrink is stored, which costs just the flag byte.
      EXPECT_LE(block.size(), size + 1);
      EXPECT_EQ(Expand(block), in) << size << " kind " << kind;
      // Noise is left out, and so are short sources, which may have to be stored.
      if (kind && size > 4096) {
        EXPECT_EQ(block[0], 0x40) << "shrinks";
      }
    }
  }
  struct Bad {
    const char* Name;
    Bytes Block;
    // The size of the area the decoder may fill: the run of 0x0FFF + 16 = 4111 bytes must not fit
    // into 4000.
    uint32_t Capacity;
  } bad[] = {
      {"empty block", {}, 100},
      {"copy before the start", {0x40, 0x80, 0x00, 0x00, 0x2F}, 100},
      {"copy past what was produced", {0x40, 0x40, 0x00, 'a', 0x00, 0x2F}, 100},
      {"item cut short", {0x40, 0x80, 0x00, 0x00, 0x00, 0x04}, 100},
      {"copy cut short", {0x40, 0x40, 0x00, 'a', 0x00}, 100},
      {"run beyond the area", {0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 1}, 4000},
      {"stored beyond the area", {0x80, 1, 2, 3}, 2},
      {"control word cut short", {0x40, 0x00}, 100},
  };
  for (const Bad& b : bad) {
    // Sixteen guard bytes follow the permitted area. Bytes inside it are not checked, since the
    // decoder may have filled some before it found the error.
    Bytes out(b.Capacity + 16, 0xEE);
    EXPECT_THROW(LZRWDecompress(b.Block.data(), out.data(), uint32_t(b.Block.size()), b.Capacity), EStreamError)
        << b.Name;
    for (size_t i = b.Capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << b.Name << ": written past the area";
  }
}

// A 24-bit picture of W x H with a pattern in it.
TOwned<TBitmap> Picture(int W, int H, int Seed) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  // The fixed depth makes the BMP sizes predictable: 54 header bytes plus rows of three bytes a
  // pixel, padded to a multiple of four.
  b->SetPixelFormat(pf24bit);
  b->SetSize(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      b->GetCanvas()->SetPixels(x, y, TColor(RGB(((x / 8) * 37 + Seed) & 0xFF, (y / 4) * 11, (x / 16) * 40)));
  return b;
}

// The masks drop the top byte, so only the three colour components count.
bool SamePixels(TBitmap* A, TBitmap* B) {
  if (A->GetWidth() != B->GetWidth() || A->GetHeight() != B->GetHeight()) return false;
  for (int y = 0; y < A->GetHeight(); ++y)
    for (int x = 0; x < A->GetWidth(); ++x)
      if ((A->GetCanvas()->GetPixels(x, y) & 0xFFFFFF) != (B->GetCanvas()->GetPixels(x, y) & 0xFFFFFF)) return false;
  return true;
}

Bytes Saved(TZelBitmapList* List) {
  TOwned<TMemoryStream> s(NewObject<TMemoryStream>());
  List->SaveToStream(*s);
  const auto* p = static_cast<const uint8_t*>(s->GetMemory());
  // The bytes are copied out before the stream is freed on return.
  return Bytes(p, p + s->GetSize());
}

void Load(TZelBitmapList* List, const Bytes& Data) {
  TOwned<TMemoryStream> s(NewObject<TMemoryStream>());
  s->WriteBuffer(Data.data(), int32_t(Data.size()));
  // Writing leaves the position at the end, and loading has to start at the magic.
  s->SetPosition(0);
  List->LoadFromStream(*s);
}

int32_t IntAt(const Bytes& B, size_t At) {
  int32_t v;
  // Copied rather than cast, since a field may be unaligned: the second raw record starts at
  // 14322. The caller keeps At + 4 within the data.
  std::memcpy(&v, B.data() + At, 4);
  return v;
}

class BitmapList : public ControlsTest {};

// Both formats open with a four-byte magic and the entry count at 4. A raw record is a size and a
// BMP file; a compressed one is a total T, then a length L before each block.
TEST_F(BitmapList, StreamsRawAndCompressedAsTabled) {
  TOwned<TZelBitmapList> list(NewObject<TZelBitmapList>(nullptr));
  list->Add(Picture(132, 36, 1).get());
  list->Add(Picture(7, 280, 2).get());
  EXPECT_EQ(list->GetBitmap(0)->GetHandleType(), bmDDB);
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "raw");
    list->SetCompressed(compressed);
    const Bytes data = Saved(list.get());
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), compressed ? "ZBMC" : "ZBML");
    EXPECT_EQ(IntAt(data, 4), 2);
    if (compressed) {
      const int32_t t = IntAt(data, 8), l = IntAt(data, 12);
      // T counts the four bytes of L as well as the block; a second block would add its own length
      // and bytes.
      EXPECT_EQ(t, 4 + l) << "one block";
      // Offset 16 follows magic, count, T and L: the block's flag byte.
      EXPECT_EQ(data[16], 0x40);
    } else {
      // The picture keeps its depth: a 24-bit 132 x 36 BMP file.
      EXPECT_EQ(IntAt(data, 8), 14310);
      // 7 pixels take 21 bytes, padded to 24; 280 rows and 54 header bytes make 6774.
      EXPECT_EQ(IntAt(data, 8 + 4 + 14310), 6774);
      EXPECT_EQ(data[12], 'B');
    }
    std::vector<uint32_t> seen;
    TOwned<TZelBitmapList> copy(NewObject<TZelBitmapList>(nullptr));
    // The hook runs once per decoded block: two pictures of one block each give two calls, raw
    // data none.
    copy->OnDecode = [&](TObject*, char*, uint32_t Length) { seen.push_back(Length); };
    Load(copy.get(), data);
    ASSERT_EQ(copy->Count(), 2);
    EXPECT_TRUE(SamePixels(copy->GetBitmap(0), list->GetBitmap(0)));
    EXPECT_TRUE(SamePixels(copy->GetBitmap(1), list->GetBitmap(1)));
    EXPECT_EQ(seen.size(), compressed ? 2u : 0u);
    // Set explicitly, so the comparison does not rest on what loading does to the flag.
    copy->SetCompressed(compressed);
    EXPECT_EQ(Saved(copy.get()), data) << "saved again byte for byte";
  }
  // A picture larger than one block is cut into blocks of 32781 source bytes.
  TOwned<TZelBitmapList> big(NewObject<TZelBitmapList>(nullptr));
  big->SetCompressed(true);
  big->Add(Picture(200, 100, 3).get());
  std::vector<uint32_t> blocks;
  big->OnEncode = [&](TObject*, char* Buffer, uint32_t Length) {
    blocks.push_back(Length);
    // The cast is needed where char is signed, as 0x80 would read as -128.
    EXPECT_TRUE(Buffer[0] == 0x40 || uint8_t(Buffer[0]) == 0x80);
  };
  const Bytes data = Saved(big.get());
  // The first block takes 32781 bytes, the second the remaining 27273.
  EXPECT_EQ(blocks.size(), 2u) << "60054 bytes";
  TOwned<TZelBitmapList> back(NewObject<TZelBitmapList>(nullptr));
  Load(back.get(), data);
  EXPECT_TRUE(SamePixels(back->GetBitmap(0), big->GetBitmap(0)));
}

TEST_F(BitmapList, BatchesChangesAndTellsObserversOnce) {
  TOwned<TZelBitmapList> list(NewObject<TZelBitmapList>(nullptr));
  TOwned<TZelObserver> observer(NewObject<TZelObserver>());
  int updates = 0, changes = 0, changings = 0;
  observer->OnUpdate = [&](TObject*, TObject* Data) {
    ++updates;
    EXPECT_EQ(Data, list.get());
  };
  list->AddObserver(observer.get());
  list->OnChange = [&](TObject*) { ++changes; };
  list->OnChanging = [&](TObject*) { ++changings; };
  TOwned<TBitmap> p = Picture(4, 4, 0);
  list->Add(p.get());
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(changings, 1);
  list->BeginUpdate();
  list->Add(p.get());
  list->Add(p.get());
  list->Delete(0);
  EXPECT_EQ(updates, 1) << "nothing inside a batch";
  // The two adds and the delete are reported as one change, leaving two entries.
  list->EndUpdate();
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(changes, 2);
  // Drawing into a stored bitmap is a change of the list.
  list->GetBitmap(0)->GetCanvas()->SetPixels(0, 0, clRed);
  EXPECT_EQ(updates, 3);
  // Setting an entry copies into the list's own bitmap, which stays hooked.
  TBitmap* own = list->GetBitmap(1);
  {
    TOwned<TBitmap> given = Picture(6, 2, 9);
    list->SetBitmap(1, given.get());
    EXPECT_EQ(updates, 4) << "one report";
  }
  EXPECT_EQ(list->GetBitmap(1), own);
  EXPECT_EQ(own->GetWidth(), 6);
  own->GetCanvas()->SetPixels(1, 1, clRed);
  EXPECT_EQ(updates, 5);
  // A list assigned to itself stays; added to itself it doubles once.
  list->Assign(list.get());
  EXPECT_EQ(list->Count(), 2);
  // The source grows while it is being read, so the copying has to stop at the original count of
  // two. Entry 3 is then the copy of the 6 x 2 picture.
  list->AddList(list.get());
  EXPECT_EQ(list->Count(), 4);
  EXPECT_EQ(list->GetBitmap(3)->GetWidth(), 6);
  TOwned<TZelBitmapList> other(NewObject<TZelBitmapList>(nullptr));
  other->SetCompressed(true);
  other->Add(p.get());
  // Counted afresh from here, as the reports of the two self-referring calls are not pinned.
  const int before = updates;
  list->Assign(other.get());
  EXPECT_EQ(list->Count(), 1);
  // Assign takes over the Compressed flag along with the pictures, in a single report.
  EXPECT_TRUE(list->GetCompressed());
  EXPECT_EQ(updates, before + 1);
  // A wrong magic clears the list and tells the observers.
  EXPECT_THROW(Load(list.get(), {'Z', 'B', 'M', 'X', 0, 0, 0, 0}), EStreamError);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(updates, before + 2);
  // A failed load must still close its batch, or later changes would go unreported.
  EXPECT_EQ(list->GetUpdateCount(), 0);
  EXPECT_THROW(list->GetBitmap(0), EListError);
  // Locals go in reverse order, the observer before the list, so it is detached first.
  list->RemoveObserver(observer.get());
}

TEST_F(BitmapList, MutatedStreamsLoadSanelyOrFailCleanly) {
  TOwned<TZelBitmapList> source(NewObject<TZelBitmapList>(nullptr));
  source->Add(Picture(12, 5, 4).get());
  source->Add(Picture(7, 9, 5).get());
  source->SetCompressed(false);
  const Bytes raw = Saved(source.get());
  source->SetCompressed(true);
  const Bytes compressed = Saved(source.get());
  // The fields that lie best: N, the first record's S or T, and its first L.
  const size_t fields[] = {4, 8, 12};
  // 32782 is the longest block a full 32781-byte source can give, flag byte included; 32783 is one
  // more.
  const int32_t lies[] = {-1, 0, 1, 3, 5, 32782, 32783, 0x7FFFFFFF, INT32_MIN, 100000};

  testsupport::TWatchdog watchdog(5000);
  std::mt19937 random(23);
  // One list serves all cases, so whatever a refused load leaves behind meets the next one.
  TOwned<TZelBitmapList> list(NewObject<TZelBitmapList>(nullptr));
  int loaded = 0, refused = 0;
  for (int n = 0; n < 3000; ++n) {
    // The format alternates by n % 2 and the mutation by n % 5, so each of the ten pairs comes up
    // 300 times.
    Bytes data = n % 2 ? compressed : raw;
    switch (n % 5) {
      case 0: data.resize(random() % data.size()); break;
      case 1: {
        const int32_t lie = lies[random() % std::size(lies)];
        std::memcpy(data.data() + fields[random() % std::size(fields)], &lie, 4);
        break;
      }
      case 2:
        // One to four flips, each by a nonzero mask. Starting at 8 keeps the magic and the count
        // intact.
        for (int k = 0; k < 1 + int(random() % 4); ++k) data[8 + random() % (data.size() - 8)] ^= uint8_t(1 + random() % 255);
        break;
      case 3:
        // The compressed blocks' items: bad distances and lengths.
        for (int k = 0; k < 3; ++k) data[17 + random() % (data.size() - 17)] = uint8_t(random());
        break;
      // One extra byte shifts everything after it, so the later sizes and lengths are read from
      // the wrong place.
      default: data.insert(data.begin() + 8 + random() % (data.size() - 8), uint8_t(random())); break;
    }
    watchdog.Start(n);
    try {
      Load(list.get(), data);
      ++loaded;
      for (int i = 0; i < list->Count(); ++i) {
        TBitmap* b = list->GetBitmap(i);
        ASSERT_GT(b->GetWidth(), 0);
        // Multiplied in 64 bits, so that huge dimensions cannot wrap around to a small product.
        ASSERT_LE(int64_t(b->GetWidth()) * b->GetHeight(), int64_t(LZRWBlockSize) * 2) << "case " << n;
      }
    } catch (const EStreamError&) {
      ++refused;
    }
  }
  // Both floors keep the test meaningful: a loader that accepted everything or refused everything
  // would fail one of them.
  EXPECT_GT(refused, 1000);
  EXPECT_GT(loaded, 10) << "some flips land in pixels";
}

}  // namespace
