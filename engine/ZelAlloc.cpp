/*
 * Keeps allocated blocks in a list with use counts, so a freed block stays allocated for reuse
 * until FreeAll, which the destructor calls.
 */
#include "ZelAlloc.h"

#include "classlib/SyncObjs.h"

IMPLEMENT_CLASS(TZelAllocator, TObject)

TZelAllocator::TZelAllocator() = default;

TZelAllocator::~TZelAllocator() { FreeAll(); }

void* TZelAllocator::AllocBuffer(UINT Flags, int32_t Size) {
  if (Size < 0) return nullptr;  // no block fits a negative size, pooled or new
  TLockGuard guard(FLock);
  TEntry* found = nullptr;
  for (TEntry& e : FList)
    if (e.UseCount == 0 && e.Size == Size) {
      found = &e;
      break;
    }
  if (!found)
    for (TEntry& e : FList)
      if (e.UseCount == 0 && e.Size >= Size) {
        found = &e;
        break;
      }
  if (found) {
    ++found->UseCount;
    return found->Block;
  }
  // Without GMEM_MOVEABLE, GlobalAlloc returns a pointer instead of a handle, which the cast
  // relies on.
  void* block = reinterpret_cast<void*>(GlobalAlloc(Flags & ~UINT(GMEM_MOVEABLE), SIZE_T(Size)));
  if (!block) return nullptr;
  try {
    FList.push_back({block, Size, 1});
  } catch (...) {
    // The list could not take the block, so it is released here; nothing else would know of it.
    GlobalFree(reinterpret_cast<HGLOBAL>(block));
    return nullptr;
  }
  return block;
}

void TZelAllocator::FreeBuffer(void*& Block) {
  if (!Block) return;
  TLockGuard guard(FLock);
  for (TEntry& e : FList)
    if (e.Block == Block) {
      if (e.UseCount > 0) --e.UseCount;
      Block = nullptr;
      return;
    }
}

// Pointers still held by callers dangle after this call.
void TZelAllocator::FreeAll() {
  TLockGuard guard(FLock);
  for (size_t i = FList.size(); i-- > 0;) GlobalFree(reinterpret_cast<HGLOBAL>(FList[i].Block));
  FList.clear();
}

int TZelAllocator::GetCount() {
  TLockGuard guard(FLock);
  return int(FList.size());
}
