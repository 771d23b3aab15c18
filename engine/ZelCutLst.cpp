/*
 * Keeps the ranges sorted by start sample, so the place for a new range and the range that holds a
 * sample are both found by one binary search, FindInsertIndex. AddRange and Assign call Grow when
 * the count reaches FCapacity, a limit kept apart from the vector's own. Each change runs inside a
 * TUpdateScope, also when it calls other changing methods.
 */
#include "ZelCutLst.h"

#include <string>

#include "classlib/Exceptions.h"

IMPLEMENT_CLASS(TZelCutList, TZelObject)

namespace {

// One changing and one changed notification around a change, however it is made up.
class TUpdateScope {
 public:
  explicit TUpdateScope(TZelObject& Object) : FObject(Object) { FObject.BeginUpdate(); }
  ~TUpdateScope() { FObject.EndUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  TZelObject& FObject;
};

}  // namespace

void TZelCutList::Error(int32_t Index) const {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TZelCutList::Grow() {
  // Doubles at first, then adds 16: 0, 4, 8, 16, 32, 48.
  SetCapacity(FCapacity + (FCapacity < 5 ? 4 : FCapacity <= 8 ? 8 : 16));
}

void TZelCutList::SetCapacity(int32_t Value) {
  if (Value < GetCount() || Value > MaxCapacity) Error(Value);
  if (Value == FCapacity) return;
  TUpdateScope scope(*this);
  FItems.reserve(size_t(Value));
  FCapacity = Value;
}

const TZelCutRange& TZelCutList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) Error(Index);
  return FItems[size_t(Index)];
}

int32_t TZelCutList::FindInsertIndex(int32_t Sample) const {
  if (FItems.empty()) return -1;
  // After this test the last range starts past Sample, so the search below has an answer.
  if (Sample >= FItems.back().StartSample) return GetCount();
  int32_t lo = 0, hi = GetCount() - 1;  // the answer lies in lo .. hi
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    // With starts 0, 100, 200 and Sample 100, mid 1 does not start after 100, so lo becomes 2, the
    // result.
    if (FItems[size_t(mid)].StartSample > Sample) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

int32_t TZelCutList::FindRange(int32_t Sample) const {
  const int32_t i = FindInsertIndex(Sample);
  // -1 means an empty list and 0 a sample before the first range.
  if (i < 1 || i > GetCount()) return -1;
  const TZelCutRange& r = FItems[size_t(i - 1)];
  // A range at 100 with Length 50 holds 100 to 149. The 64-bit sum cannot overflow near the top of
  // int32_t.
  return Sample >= r.StartSample && int64_t(Sample) <= int64_t(r.StartSample) + r.Length - 1 ? i - 1 : -1;
}

bool TZelCutList::AddRange(const TZelCutRange& Range) {
  if (FindRange(Range.StartSample) >= 0) return false;
  int32_t at = FindInsertIndex(Range.StartSample);
  // An empty list gives -1, which becomes position 0 here.
  if (at < 0 || at >= GetCount()) at = GetCount();
  TUpdateScope scope(*this);
  if (GetCount() == FCapacity) Grow();
  TZelCutRange item = Range;
  item.Reserved = 0;
  FItems.insert(FItems.begin() + at, item);
  return true;
}

void TZelCutList::Clear() {
  TUpdateScope scope(*this);
  FItems.clear();
  FItems.shrink_to_fit();
  FCapacity = 0;
}

void TZelCutList::Assign(TPersistent* Source) {
  auto* list = dynamic_cast<TZelCutList*>(Source);
  if (Source && !list) {
    inherited::Assign(Source);
    return;
  }
  TUpdateScope scope(*this);
  Clear();
  if (!list) return;
  for (const TZelCutRange& r : list->FItems) {
    if (GetCount() == FCapacity) Grow();
    FItems.push_back(r);
  }
}
