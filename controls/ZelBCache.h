// The process's shared off-screen bitmaps: one per size, counted by its users, so that
// a window of equal sliders paints through one bitmap.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/Bitmap.h"

struct TBitmapCacheEntry {
  TBitmap* Bitmap;
  int32_t RefCount;
};

class TBitmapCache : public TObject {
 public:
  ~TBitmapCache() override;
  const std::vector<TBitmapCacheEntry>& Entries() const { return FEntries; }

 private:
  friend TBitmap* GetCachedBitmap(int32_t Width, int32_t Height);
  friend void ReleaseCachedBitmap(TBitmap*& Bitmap);
  std::vector<TBitmapCacheEntry> FEntries;
};

// The cache: from the first request until its last entry goes.
extern TBitmapCache* BitmapCache;

// The bitmap of that size, one user more; made on first request.
TBitmap* GetCachedBitmap(int32_t Width, int32_t Height);
// One user less; the last one frees the bitmap and gets nullptr back.
void ReleaseCachedBitmap(TBitmap*& Bitmap);
