/*
 * Shares bitmaps by exact size through a counted list that is created on the first request and
 * deleted with its last entry.
 */
#include "ZelBCache.h"

#include <algorithm>

TBitmapCache* BitmapCache = nullptr;

TBitmapCache::~TBitmapCache() {
  for (TBitmapCacheEntry& e : FEntries) e.Bitmap->Free();
}

TBitmap* GetCachedBitmap(int32_t Width, int32_t Height) {
  if (!BitmapCache) BitmapCache = new TBitmapCache;
  for (TBitmapCacheEntry& e : BitmapCache->FEntries) {
    if (e.Bitmap->GetWidth() == Width && e.Bitmap->GetHeight() == Height) {
      ++e.RefCount;
      return e.Bitmap;
    }
  }
  // Until release, b owns the new bitmap, so an exception while the list grows still frees it.
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetWidth(Width);
  b->SetHeight(Height);
  BitmapCache->FEntries.push_back({b.get(), 1});
  return b.release();
}

void ReleaseCachedBitmap(TBitmap*& Bitmap) {
  if (!Bitmap || !BitmapCache) return;
  auto& entries = BitmapCache->FEntries;
  auto it = std::find_if(entries.begin(), entries.end(), [&](const TBitmapCacheEntry& e) { return e.Bitmap == Bitmap; });
  if (it == entries.end()) return;
  // While other users remain, only the count drops and the caller's pointer stays as it was.
  if (--it->RefCount <= 0) {
    it->Bitmap->Free();
    entries.erase(it);
    Bitmap = nullptr;
  }
  if (entries.empty()) {
    delete BitmapCache;
    BitmapCache = nullptr;
  }
}
