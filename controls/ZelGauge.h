// A progress gauge: a bar, pie, needle or plain face showing a value as a whole
// percentage, with an optional text over it. It repaints only when the percentage does.
#pragma once

#include <cstdint>

#include "engine/ZelObj.h"

enum TZelGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
extern const TEnumType ZelGaugeKindType;

class TZelCustomGauge : public TZelGraphicControl {
  DECLARE_CLASS(TZelCustomGauge, TZelGraphicControl)
  explicit TZelCustomGauge(TComponent* AOwner);

  TZelGaugeKind GetKind() const { return FKind; }
  void SetKind(TZelGaugeKind Value);
  bool GetShowText() const { return FShowText; }
  void SetShowText(bool Value);
  TColor GetForeColor() const { return FForeColor; }
  void SetForeColor(TColor Value);
  TColor GetBackColor() const { return FBackColor; }
  void SetBackColor(TColor Value);
  int32_t GetMinValue() const { return FMinValue; }
  void SetMinValue(int32_t Value);
  int32_t GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t Value);
  int32_t GetProgress() const { return FProgress; }
  // Repaints at once only when the whole percentage changes with the value.
  void SetProgress(int32_t Value);
  bool GetBWText() const { return FBWText; }
  void SetBWText(bool Value);
  // The whole percentage 0..100; 0 when the range is empty.
  int32_t GetPercent() const;
  // The text drawn over the face: "Caption p%" or "p%".
  std::string PercentText() const;
  // How often the gauge painted itself (for tests and benchmarks).
  int32_t PaintCount() const { return FPaintCount; }

 protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  virtual void DrawFace(TCanvas* Canvas, const TRect& R);
  virtual void DrawPercentText(TCanvas* Canvas, const TRect& R);
  virtual void DrawBar(TCanvas* Canvas, const TRect& R, bool Horizontal);
  virtual void DrawPie(TCanvas* Canvas, const TRect& R);
  virtual void DrawNeedle(TCanvas* Canvas, const TRect& R);
  virtual void DrawPlain(TCanvas* Canvas, const TRect& R);
  // Length of p percent of L, in whole pixels.
  static int32_t PartOf(int32_t L, int32_t Percent) { return int32_t(int64_t(L) * Percent / 100); }

  TZelGaugeKind FKind = gkHorizontalBar;
  bool FShowText = true;
  TColor FForeColor = clActiveCaption;
  TColor FBackColor = clWhite;
  int32_t FMinValue = 0;
  int32_t FMaxValue = 100;
  int32_t FProgress = 0;
  bool FBWText = false;
  int32_t FPaintCount = 0;
};

class TZelGauge : public TZelCustomGauge {
  DECLARE_CLASS(TZelGauge, TZelCustomGauge)
  using TZelCustomGauge::TZelCustomGauge;

  static std::vector<TPropInfo> PublishedProps();
};

// Makes TZelGauge known to stored forms.
void RegisterZelGauge();
