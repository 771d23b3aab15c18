// The buffer pool: reuse by size, foreign blocks, release of everything.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

#include "engine/ZelAlloc.h"

namespace {

// The order of the steps matters here. The larger block is allocated first, so a plain first-fit
// search would hand out the 8192 bytes for the 4096 request. Once the small block is taken again,
// a request for 5000 can only be met by the larger one.
TEST(ZelAllocator, PrefersTheExactSizeThenTheFirstLargerFreeBlock) {
  TOwned<TZelAllocator> pool(NewObject<TZelAllocator>());
  void* big = pool->AllocBuffer(GMEM_FIXED | GMEM_ZEROINIT, 8192);
  void* small = pool->AllocBuffer(GMEM_FIXED | GMEM_ZEROINIT, 4096);
  ASSERT_TRUE(big && small);
  EXPECT_EQ(static_cast<unsigned char*>(big)[8191], 0) << "zero-filled as asked";
  void* b = big;
  void* s = small;
  pool->FreeBuffer(b);
  pool->FreeBuffer(s);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(s, nullptr);

  EXPECT_EQ(pool->AllocBuffer(0, 4096), small) << "exact size first, though listed second";
  EXPECT_EQ(pool->AllocBuffer(0, 5000), big) << "then the first free one that is large enough";
  // Both blocks are handed out again by now, so even 100 bytes need a third block.
  void* fresh = pool->AllocBuffer(0, 100);
  EXPECT_NE(fresh, nullptr) << "nothing free: a new block";
  EXPECT_NE(fresh, big);
  EXPECT_NE(fresh, small);
  EXPECT_EQ(pool->GetCount(), 3);

  int local = 0;
  void* foreign = &local;
  pool->FreeBuffer(foreign);
  EXPECT_EQ(foreign, &local) << "a block the pool does not know is left unchanged";
  void* none = nullptr;
  pool->FreeBuffer(none);

  void* f = fresh;
  pool->FreeBuffer(f);
  // The block just freed is large enough for any signed comparison with -1, so the size must be
  // rejected before the search.
  EXPECT_EQ(pool->AllocBuffer(0, -1), nullptr) << "a negative size gets no block, not even a free one";

  // Two blocks are still handed out here, so their pointers must not be used after this call.
  pool->FreeAll();
  EXPECT_EQ(pool->GetCount(), 0);
  EXPECT_NE(pool->AllocBuffer(0, 16), nullptr);
}

TEST(ZelAllocator, ThreadsShareThePoolSafely) {
  TOwned<TZelAllocator> pool(NewObject<TZelAllocator>());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&pool, t] {
      for (int i = 0; i < 2000; ++i) {
        // Sizes run from 256 to 1024 and are shifted by thread: at i = 0, thread 0 asks for 256
        // and thread 3 for 1024.
        void* p = pool->AllocBuffer(GMEM_ZEROINIT, 256 * (1 + (i + t) % 4));
        static_cast<char*>(p)[0] = char(t);
        pool->FreeBuffer(p);
      }
    });
  for (auto& th : threads) th.join();
  // Four threads hold at most one block each, and a size only grows when its blocks are all in
  // use, so four sizes give at most 4 * 4 blocks.
  EXPECT_LE(pool->GetCount(), 16) << "freed blocks are reused, not piled up";
}

}  // namespace
