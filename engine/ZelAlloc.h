// A locked pool of wave buffer blocks, reused by size.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "classlib/Object.h"
#include "classlib/SyncObjs.h"

class TZelAllocator : public TObject {
  DECLARE_CLASS(TZelAllocator, TObject)

  TZelAllocator();
  ~TZelAllocator() override;

  // A free block of exactly Size bytes, else the first free one that is larger, else a
  // new global block allocated with Flags. None when memory is exhausted.
  void* AllocBuffer(UINT Flags, int32_t Size);
  // Gives the block back to the pool and clears Block; a block the pool does not know
  // is left as it is.
  void FreeBuffer(void*& Block);
  // Releases every block, used or not.
  void FreeAll();

  int GetCount();  // pool entries, for diagnostics

 private:
  struct TEntry {
    void* Block;
    int32_t Size;
    int32_t UseCount;
  };
  std::vector<TEntry> FList;
  TCriticalSection FLock;
};
