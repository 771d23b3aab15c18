// A track bar: a bevelled groove, a thumb, optional pictures at both ends and a tick
// scale, keyboard and mouse tracking, focus shown by a rectangle, a colour or a
// blinking thumb, and an optional logarithmic position. Sliders of one size paint
// through one shared off-screen bitmap.
#pragma once

#include <cstdint>
#include <functional>

#include "classlib/Bitmap.h"
#include "classlib/Screen.h"
#include "classlib/Timer.h"
#include "controls/ZelSpin.h"
#include "displays/ZelScale.h"
#include "engine/ZelObj.h"

enum TZelThumbStyle { tsRect, tsOwnerDraw };
enum TZelGrooveStyle { gsRect, gsOwnerDraw };
enum TZelFocusAction { faNone, faFocusThumb, faFocusRect, faFocusColor, faAll };
extern const TEnumType ZelThumbStyleType;
extern const TEnumType ZelGrooveStyleType;
extern const TEnumType ZelFocusActionType;

using TZelThumbDrawEvent =
    std::function<void(TObject* Sender, TCanvas* aCanvas, const TRect& aRect, bool Dragged, bool Focused)>;
using TZelGrooveDrawEvent = std::function<void(TObject* Sender, TCanvas* aCanvas, TRect& aRect)>;

// Values are kept raw in FTrackValue, between FMinValue and FMaxValue; GetPosition gives the
// mapped reading, GetTrackValue the raw one. The groove, scale and end pictures sit in TOwned
// members, while the painting bitmap is a plain pointer to something that other sliders may use as
// well.
class TZelCustomSlider : public TZelCustomControl {
  DECLARE_CLASS(TZelCustomSlider, TZelCustomControl)
  explicit TZelCustomSlider(TComponent* AOwner);
  ~TZelCustomSlider() override;

  int32_t GetMinValue() const { return FMinValue; }
  // Both limit setters go through SetRange with the other limit left as it is, so changes to the
  // range meet in one place. To move both limits at once, derived code can call SetRange itself
  // and avoid an intermediate range.
  void SetMinValue(int32_t Value) { SetRange(Value, FMaxValue); }
  int32_t GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t Value) { SetRange(FMinValue, Value); }
  // Through the logarithmic mapping when it is on.
  int32_t GetPosition() const;
  void SetPosition(int32_t Value);
  // The raw value, without the logarithmic mapping that GetPosition applies, so the two can differ
  // while GetLogarithmic is true.
  int32_t GetTrackValue() const { return FTrackValue; }
  int32_t GetLineSize() const { return FLineSize; }
  // Stored as given, with no clamping and no repaint.
  void SetLineSize(int32_t Value) { FLineSize = Value; }
  int32_t GetPageSize() const { return FPageSize; }
  void SetPageSize(int32_t Value) { FPageSize = Value; }
  TZelOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TZelOrientation Value);
  bool GetLogarithmic() const { return FLogarithmic; }
  void SetLogarithmic(bool Value);
  int32_t GetSensitivity() const { return FSensitivity; }
  // Clamped to -96..-20 dB.
  void SetSensitivity(int32_t Value);
  uint8_t GetThumbWidth() const { return FThumbWidth; }
  // The parameter is a uint8_t, so a larger number is cut down before the setter sees it: 300
  // arrives as 44 (300 - 256).
  void SetThumbWidth(uint8_t Value);
  uint8_t GetThumbHeight() const { return FThumbHeight; }
  void SetThumbHeight(uint8_t Value);
  TZelThumbStyle GetThumbStyle() const { return FThumbStyle; }
  void SetThumbStyle(TZelThumbStyle Value);
  bool GetThumbBorder() const { return FThumbBorder; }
  void SetThumbBorder(bool Value);
  TColor GetThumbColor() const { return FThumbColor; }
  void SetThumbColor(TColor Value);
  TColor GetGrooveColor() const { return FGrooveColor; }
  void SetGrooveColor(TColor Value);
  TColor GetFocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor Value);
  TColor GetDisabledColor() const { return FDisabledColor; }
  void SetDisabledColor(TColor Value);
  TZelGrooveStyle GetGrooveStyle() const { return FGrooveStyle; }
  void SetGrooveStyle(TZelGrooveStyle Value);
  uint8_t GetGrooveSize() const { return FGrooveSize; }
  void SetGrooveSize(uint8_t Value);
  TZelBevel* GetGroove() const { return FGroove.get(); }
  // Hands the value to Assign on the slider's own bevel. The pointer that GetGroove returns stays
  // the same, and Value still belongs to the caller.
  void SetGroove(TZelBevel* Value) { FGroove->Assign(Value); }
  TZelFocusAction GetFocusAction() const { return FFocusAction; }
  void SetFocusAction(TZelFocusAction Value);
  bool GetHandCursor() const { return FHandCursor; }
  // Stores the flag without touching the cursor now on screen; the same goes for SetThumbCursor.
  void SetHandCursor(bool Value) { FHandCursor = Value; }
  TCursor GetThumbCursor() const { return FThumbCursor; }
  void SetThumbCursor(TCursor Value) { FThumbCursor = Value; }
  TZelScale* GetScale() const { return FScale.get(); }
  void SetScale(TZelScale* Value) { FScale->Assign(Value); }
  TZelScalePos GetScalePosition() const { return FScalePosition; }
  void SetScalePosition(TZelScalePos Value);
  int32_t GetScaleDistance() const { return FScaleDistance; }
  void SetScaleDistance(int32_t Value);
  TBitmap* GetPicLeft() const { return FPicLeft.get(); }
  // The picture object is kept and given the new content through Assign, so a pointer taken
  // earlier from GetPicLeft stays valid. SetPicRight works alike.
  void SetPicLeft(TBitmap* Value) { FPicLeft->Assign(Value); }
  TBitmap* GetPicRight() const { return FPicRight.get(); }
  void SetPicRight(TBitmap* Value) { FPicRight->Assign(Value); }

  // The rectangle the thumb was last painted at, the track it runs in and the shared
  // bitmap the slider paints through.
  const TRect& GetThumbRect() const { return FThumbRect; }
  // Worked out on each call and returned by value; no field holds the track.
  TRect TrackRect() const;
  // Null until the slider has taken a bitmap. The caller must not free it or keep drawings in it,
  // because another slider of the same size paints over them.
  TBitmap* GetSharedBitmap() const { return FBitmap; }
  bool GetDragging() const { return FDragging; }
  bool GetBlinkPhase() const { return FBlinkPhase; }
  // The value a click at (X, Y) beside the thumb goes to.
  int32_t ValueAtPoint(int X, int Y) const;
  int32_t PaintCount() const { return FPaintCount; }
  // The process's blink timer and its slider, while one blinks.
  static TTimer* BlinkTimer();
  // One blink step, as the timer does it.
  void BlinkTick();

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Loaded() override;

  TNotifyEvent OnChange, OnTrack, OnTrackEnd, OnMouseEnter, OnMouseLeave, OnGetFocus, OnLostFocus;
  TZelThumbDrawEvent OnDrawThumb;
  TZelGrooveDrawEvent OnDrawGroove;

 protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  virtual void Change();
  virtual void Track();
  virtual void TrackEnd();
  virtual void DrawThumb(TCanvas* Canvas, const TRect& R, bool Dragged, bool Focused);
  // The rectangle is a non-const reference, as in TZelGrooveDrawEvent, so an override can change
  // it for its caller. DrawThumb gets a const one and cannot.
  virtual void DrawGroove(TCanvas* Canvas, TRect& R);

  // False when the value is unchanged (and not forced).
  bool SetTrackValue(int32_t Value);
  // Takes both limits together, which lets new limits be judged against each other and not against
  // an old one.
  void SetRange(int32_t Min, int32_t Max);
  // A const method that hands back its result: it does not update FThumbRect, so a caller that
  // paints the thumb there has to store the rectangle itself.
  TRect CalcThumbRect(const TRect& Track) const;
  // The target canvas is a parameter, so the drawing does not depend on whether it goes to the
  // off-screen bitmap or straight to a window.
  void PaintTo(TCanvas* Canvas);
  void PaintThumb(TCanvas* Canvas, const TRect& R);
  void TakeBitmap();
  void StartBlink();
  void StopBlink();
  void ShowThumbCursor();
  bool Loading() const;
  bool Horizontal() const { return FOrientation == orHorizontal; }
  // Has the parameter list of a notification handler, so the objects the slider holds can report
  // to it. The sender is ignored and the whole control is repainted.
  void Changed(TObject*) { Invalidate(); }

  int32_t FMinValue = 0;
  int32_t FMaxValue = 10;
  int32_t FTrackValue = 0;
  int32_t FLineSize = 1;
  // With the default range of 0 to 10, a page of 5 is half the range and a line of 1 a tenth of
  // it.
  int32_t FPageSize = 5;
  TZelOrientation FOrientation = orHorizontal;
  bool FLogarithmic = false;
  // Inside the -96..-20 range that SetSensitivity keeps to.
  int32_t FSensitivity = -24;
  uint8_t FThumbWidth = 11, FThumbHeight = 23;
  // Whole-number halves of the sizes above: 11 / 2 = 5 and 23 / 2 = 11. An odd size leaves one
  // pixel in the middle, 5 + 1 + 5 = 11. They have to follow when a size changes.
  uint8_t FThumbHalfWidth = 5, FThumbHalfHeight = 11;
  TZelThumbStyle FThumbStyle = tsRect;
  bool FThumbBorder = true;
  TColor FThumbColor = clBtnFace;
  TColor FGrooveColor = clBtnFace;
  TColor FFocusColor = clActiveCaption;
  TColor FDisabledColor = clWhite;
  TZelGrooveStyle FGrooveStyle = gsRect;
  uint8_t FGrooveSize = 3;
  TZelFocusAction FFocusAction = faFocusRect;
  bool FHandCursor = false;
  TCursor FThumbCursor = crDefault;
  TZelScalePos FScalePosition = spBelowOrRight;
  int32_t FScaleDistance = 10;
  TOwned<TZelBevel> FGroove;
  TOwned<TZelScale> FScale;
  TOwned<TBitmap> FPicLeft, FPicRight;
  TBitmap* FBitmap = nullptr;  // shared through the bitmap cache
  // Starts out as all zeros, so GetThumbRect gives an empty rectangle before the first paint.
  TRect FThumbRect{};
  bool FDragging = false;
  int32_t FDragOrigin = 0;
  int32_t FDragBase = 0;
  bool FTracking = false;
  bool FBlinkPhase = false;
  bool FForce = false;
  int32_t FPaintCount = 0;
};

// Adds no state or behaviour of its own: it takes over the constructor and lists which of the
// inherited properties are published.
class TZelSlider : public TZelCustomSlider {
  DECLARE_CLASS(TZelSlider, TZelCustomSlider)
  using TZelCustomSlider::TZelCustomSlider;

  static std::vector<TPropInfo> PublishedProps();
};

// Makes TZelSlider known to stored forms.
void RegisterZelSlider();
