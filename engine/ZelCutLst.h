// The cut list: ranges of a wave's samples in ascending order of their start, each
// with its start and length also in bytes. A wave reads through such a list of play
// ranges, and skips the ranges of a selection list.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ZelObj.h"

struct TZelCutRange {
  int32_t StartSample;
  int32_t StartByte;    // StartSample in bytes, rounded up to whole blocks
  int32_t Length;       // samples
  int32_t LengthBytes;  // Length in bytes
  int32_t Reserved;     // always 0
};

class TZelCutList : public TZelObject {
  DECLARE_CLASS(TZelCutList, TZelObject)

  // False, and nothing added, when Range starts inside a range of the list.
  bool AddRange(const TZelCutRange& Range);
  // -1 for an empty list; Count when Sample is at or past the last range's start; else
  // the first range that starts after Sample.
  int32_t FindInsertIndex(int32_t Sample) const;
  // The range that holds Sample, or -1.
  int32_t FindRange(int32_t Sample) const;
  virtual void Clear();
  // From another cut list (its ranges in their order) or none (empty).
  void Assign(TPersistent* Source) override;

  // EListError outside 0 .. Count - 1.
  const TZelCutRange& GetItem(int32_t Index) const;
  int32_t GetCount() const { return int32_t(FItems.size()); }
  int32_t GetCapacity() const { return FCapacity; }
  // EListError below Count or above MaxCapacity.
  void SetCapacity(int32_t Value);

  static constexpr int32_t MaxCapacity = 0x7FFFFFF;

 protected:
  [[noreturn]] virtual void Error(int32_t Index) const;
  virtual void Grow();

 private:
  std::vector<TZelCutRange> FItems;
  int32_t FCapacity = 0;
};
