/*
 * Converts an envelope point to and from its fixed stream record and registers that pair of
 * conversions for the class.
 */
#include "ZelEnvelp.h"

#include "classlib/Streams.h"
#include "engine/ZelObjLst.h"

IMPLEMENT_CLASS(TZelEnvelopePoint, TObject)

namespace {

void PutLe32(uint8_t* P, int32_t V) {
  // Shifting the unsigned value keeps negatives exact: -2 is stored as FE FF FF FF.
  for (int i = 0; i < 4; ++i) P[i] = uint8_t(uint32_t(V) >> (8 * i));
}
int32_t GetLe32(const uint8_t* P) {
  return int32_t(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24);
}

}  // namespace

void TZelEnvelopePoint::SaveToStream(TStream* Stream) const {
  uint8_t record[RecordSize];
  PutLe32(record, FPosition);
  PutLe32(record + 4, FValue);
  record[8] = FFlag;
  Stream->WriteBuffer(record, RecordSize);
}

void TZelEnvelopePoint::LoadFromStream(TStream* Stream) {
  uint8_t record[RecordSize];
  // The whole record is read before a field changes, so a short stream that raises leaves the
  // point as it was.
  Stream->ReadBuffer(record, RecordSize);
  FPosition = GetLe32(record);
  FValue = GetLe32(record + 4);
  FFlag = record[8];
}

void TZelEnvelopePoint::Assign(const TZelEnvelopePoint* Source) {
  if (!Source) return;
  FPosition = Source->FPosition;
  FValue = Source->FValue;
  FFlag = Source->FFlag;
}

void RegisterZelEnvelp() {
  // The casts are unchecked, so Instance must be a TZelEnvelopePoint; the calls are virtual and
  // reach a descendant's override.
  RegisterStreamClass<TZelEnvelopePoint>(
      [](TObject* Instance, TStream* Stream) { static_cast<TZelEnvelopePoint*>(Instance)->LoadFromStream(Stream); },
      [](TObject* Instance, TStream* Stream) { static_cast<TZelEnvelopePoint*>(Instance)->SaveToStream(Stream); });
}
