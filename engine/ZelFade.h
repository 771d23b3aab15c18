// Fade lists: sorted points of the output stream (in bytes) with a volume and a gain per
// channel, and the ramps between them applied in place to 8- and 16-bit PCM, mono or
// stereo. Gains are Q14: 0x4000 is unity.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <vector>

#include "engine/ZelObj.h"

struct TZelFadePoint {
  int32_t Position;   // bytes of the output stream
  int32_t Volume;     // 0 .. 0x8000
  int32_t LeftGain;   // the gains the ramp reaches at Position
  int32_t RightGain;
  int32_t Reserved;   // 0
};

class TZelFadeList : public TZelObject {
  DECLARE_CLASS(TZelFadeList, TZelObject)

  static constexpr int32_t MaxCapacity = 0x7FFFFFF;

  // Count and Capacity 0.
  void Clear();
  // Appends, growing the capacity; no change is reported.
  void Add(const TZelFadePoint& Point);
  // From another fade list (Reserved is not copied) or from nil, which clears.
  void Assign(TPersistent* Source) override;
  // The envelope editor's exchange. No such editor exists here: nil clears, anything
  // else is the inherited Assign, and AssignToEnvelope does nothing.
  virtual void AssignEnvelope(TPersistent* Source);
  virtual void AssignToEnvelope(TPersistent* Dest);

  // -1 for an empty list; Count when Pos is at or past the last point; else the first
  // point whose Position is greater than Pos.
  int32_t FindInsertIndex(int32_t Pos) const;
  // The volume on the line through the points around Pos (extended past the last two);
  // 0 before the first point, with fewer than two points or between points that do not
  // rise in position.
  int32_t InterpolateAt(int32_t Pos) const;
  // By Position, whole points moved (Shell sort).
  void Sort();

  int32_t GetCount() const { return FCount; }
  int32_t GetCapacity() const { return int32_t(FItems.size()); }
  // EListError below Count or above MaxCapacity.
  void SetCapacity(int32_t Value);
  // EListError outside 0 .. Count - 1.
  const TZelFadePoint& GetItem(int32_t Index) const;
  void SetItem(int32_t Index, const TZelFadePoint& Value);

  // Where ApplyFadeList stands: the point ahead, the bytes processed and the gains
  // reached. Its owner sets them when it rebuilds the list.
  int32_t GetReadIndex() const { return FReadIndex; }
  void SetReadIndex(int32_t Value) { FReadIndex = Value; }
  int32_t GetPosition() const { return FPosition; }
  void SetPosition(int32_t Value) { FPosition = Value; }
  int32_t GetLeftGain() const { return FLeftGain; }
  void SetLeftGain(int32_t Value) { FLeftGain = Value; }
  int32_t GetRightGain() const { return FRightGain; }
  void SetRightGain(int32_t Value) { FRightGain = Value; }

 protected:
  // Raises EListError with Message formatted with Data.
  [[noreturn]] virtual void Error(const char* Message, int32_t Data) const;
  virtual void Grow();

 private:
  std::vector<TZelFadePoint> FItems;  // Capacity slots, the first Count in use
  int32_t FCount = 0;
  int32_t FReadIndex = 0;
  int32_t FPosition = 0;
  int32_t FLeftGain = 0;
  int32_t FRightGain = 0;
};

// Ramps Bytes of Buffer in place from List's position towards its points, one ramp per
// channel (mono follows the left gains), and moves the position on. PCM of 8 or 16
// bits with 1 or 2 channels only; anything else is left alone. A sample frame belongs to
// the segment in which its first byte lies; a partial frame at the buffer's end is not
// touched. A segment whose gains are unity on both ends is not touched, one whose gains
// are 0 on both ends becomes silence. Reaching a point sets the gains to its own, also
// when no sample lies before it. Gains beyond +-0xFFFF count as +-0xFFFF.
void ApplyFadeList(const WAVEFORMATEX* Format, void* Buffer, int32_t Bytes, TZelFadeList* List);
