// A row of tick marks painted into a rectangle of a canvas: every n-th tick full length,
// the others half, optionally joined by a line, in one colour, in three colour zones, or
// as a lowered or raised 3-D line. Not a control: its owner gives it a canvas and a
// rectangle when painting and is told when a setting changes.
#pragma once

#include <cstdint>

#include "classlib/Canvas.h"
#include "classlib/Colors.h"
#include "classlib/Exceptions.h"
#include "classlib/Persistent.h"
#include "classlib/Properties.h"

DECLARE_EXCEPTION(EZelScaleError, Exception);

enum TZelScaleStyle { stColor, stLowered, stRaised };
extern const TEnumType ZelScaleStyleType;
enum TZelScaleOrigin { soInner, soOuter };
extern const TEnumType ZelScaleOriginType;
// Where a control places its tick scales: the slider and the level scale.
enum TZelScalePos { spAboveOrLeft, spBelowOrRight, spBoth };
extern const TEnumType ZelScalePosType;

class TZelCustomScale : public TPersistent {
  DECLARE_CLASS(TZelCustomScale, TPersistent)

  void Assign(TPersistent* Source) override;

  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  // The colour of zone 1.
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  // Set by the owner: the colours of zones 2 and 3 and the tick indexes where they begin.
  void SetZoneColors(TColor Zone2, TColor Zone3);
  void SetZoneLimits(int32_t Limit1, int32_t Limit2);
  TColor GetZone2Color() const { return FColor2; }
  TColor GetZone3Color() const { return FColor3; }
  TZelScaleStyle GetStyle() const { return FStyle; }
  void SetStyle(TZelScaleStyle Value);
  // At least 2.
  int32_t GetTickCount() const { return FTickCount; }
  void SetTickCount(int32_t Value);
  // At least 1: every EnlargeEvery-th tick from the first is full length.
  int32_t GetEnlargeEvery() const { return FEnlargeEvery; }
  void SetEnlargeEvery(int32_t Value);
  // At least 1: the full tick length in pixels.
  int32_t GetSize() const { return FSize; }
  void SetSize(int32_t Value);
  TZelScaleOrigin GetOrigin() const { return FOrigin; }
  void SetOrigin(TZelScaleOrigin Value);
  bool GetConnect() const { return FConnect; }
  void SetConnect(bool Value);

  // The owner's callback, called with Owner as sender after every change.
  void SetChangeHandler(TObject* Owner, TNotifyEvent Handler);
  TCanvas* GetCanvas() const { return FCanvas; }
  void SetCanvas(TCanvas* Value) { FCanvas = Value; }

  // Pixels across the scale.
  int32_t GetScaleSize() const;
  // Paints into Rect (vertical when at least as tall as wide); Side tells on which side
  // of the owner the scale lies.
  void DrawScale(TCanvas* Canvas, const TRect& Rect, bool Side);
  // One line in the style; EZelScaleError without a canvas.
  void DrawScaleLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Color);

 protected:
  virtual void DoChange();
  virtual void Changed();

  bool FVisible = true;
  TColor FColor = clBlack;
  TColor FColor2 = clBlack;
  TColor FColor3 = clBlack;
  TZelScaleStyle FStyle = stColor;
  int32_t FTickCount = 11;
  int32_t FEnlargeEvery = 5;
  int32_t FSize = 7;
  TZelScaleOrigin FOrigin = soInner;
  bool FConnect = false;
  int32_t FLimit1 = 0;
  int32_t FLimit2 = 0;
  TCanvas* FCanvas = nullptr;
  TObject* FChangeOwner = nullptr;
  TNotifyEvent FOnChange;
};

// The published scale (the slider's): its Color colours all three zones.
class TZelScale : public TZelCustomScale {
  DECLARE_CLASS(TZelScale, TZelCustomScale)
  static std::vector<TPropInfo> PublishedProps();
  void SetColor(TColor Value);
};

// The level scale's ticks: the owner sets the colours and the style.
class TZelLevScale : public TZelCustomScale {
  DECLARE_CLASS(TZelLevScale, TZelCustomScale)
  static std::vector<TPropInfo> PublishedProps();
};
