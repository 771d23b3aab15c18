// An envelope point: a position, a value and a flag, stored in streams as a packed
// 9-byte record (position and value little-endian, then the flag).
#pragma once

#include <cstdint>

#include "classlib/Object.h"

class TStream;

class TZelEnvelopePoint : public TObject {
  DECLARE_CLASS(TZelEnvelopePoint, TObject)

  static constexpr int32_t RecordSize = 9;

  // Writes the 9-byte record; EWriteError when the stream takes less.
  virtual void SaveToStream(TStream* Stream) const;
  // Reads the 9-byte record; EReadError when the stream holds less.
  virtual void LoadFromStream(TStream* Stream);
  // Position, Value and Flag of Source; nothing for nil.
  void Assign(const TZelEnvelopePoint* Source);

  int32_t GetPosition() const { return FPosition; }
  void SetPosition(int32_t Value) { FPosition = Value; }
  int32_t GetValue() const { return FValue; }
  void SetValue(int32_t Value) { FValue = Value; }
  uint8_t GetFlag() const { return FFlag; }
  void SetFlag(uint8_t Value) { FFlag = Value; }

 private:
  int32_t FPosition = 0;
  int32_t FValue = 0;
  uint8_t FFlag = 0;
};

// Enters the point in the registry of streamable classes (ZelObjLst).
void RegisterZelEnvelp();
