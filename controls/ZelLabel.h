// A 3-D label: its caption drawn over shadow and highlight copies offset by a direction
// and depth (optionally extruded), optionally turned, filled with a tiled texture, on an
// opaque face, and optionally behaving like a push button.
#pragma once

#include <cstdint>

#include "classlib/Bitmap.h"
#include "engine/ZelObj.h"

// lsCustom stands for settings that no longer follow a preset; the others name the presets applied
// by SetEffectStyle.
enum TZelLabelStyle { lsNone, lsCustom, lsRaised, lsSunken, lsShadow, lsFlying };
// After ldNone the values run clockwise from up. Their order indexes the offset table and the list
// of names.
enum TZelLabelDirection { ldNone, ldUp, ldUpRight, ldRight, ldDownRight, ldDown, ldDownLeft, ldLeft, ldUpLeft };
// loNormal draws a single copy at the full depth, loExtrude one at each step from that depth down
// to 1.
enum TZelLabelOption { loNormal, loExtrude };
extern const TEnumType ZelLabelStyleType;
extern const TEnumType ZelLabelDirectionType;
extern const TEnumType ZelLabelOptionType;
using TZelLabelDepth = uint8_t;  // 0..20
using TZelAngle = int32_t;       // 0..360 degrees

// The (dx, dy) of a direction.
TPoint LabelDirectionOffset(TZelLabelDirection Direction);

// Paint reads the fields below as they stand, so a setter stores its value and invalidates without
// drawing.
class TZelLabel : public TZelGraphicControl {
  DECLARE_CLASS(TZelLabel, TZelGraphicControl)
  explicit TZelLabel(TComponent* AOwner);

  TZelLabelStyle GetEffectStyle() const { return FEffectStyle; }
  void SetEffectStyle(TZelLabelStyle Value);
  TZelLabelDepth GetDepthHighlight() const { return FDepthHighlight; }
  void SetDepthHighlight(TZelLabelDepth Value);
  TZelLabelDepth GetDepthShadow() const { return FDepthShadow; }
  void SetDepthShadow(TZelLabelDepth Value);
  TZelLabelDirection GetDirectionHighlight() const { return FDirectionHighlight; }
  void SetDirectionHighlight(TZelLabelDirection Value);
  TZelLabelDirection GetDirectionShadow() const { return FDirectionShadow; }
  void SetDirectionShadow(TZelLabelDirection Value);
  TColor GetColourHighlight() const { return FColourHighlight; }
  void SetColourHighlight(TColor Value);
  TColor GetColourShadow() const { return FColourShadow; }
  void SetColourShadow(TColor Value);
  TZelLabelOption GetStyleHighlight() const { return FStyleHighlight; }
  void SetStyleHighlight(TZelLabelOption Value);
  TZelLabelOption GetStyleShadow() const { return FStyleShadow; }
  void SetStyleShadow(TZelLabelOption Value);
  bool GetAsButton() const { return FAsButton; }
  void SetAsButton(bool Value);
  TZelAngle GetAngle() const { return FAngle; }
  void SetAngle(TZelAngle Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TBitmap* GetBitmap() const { return FBitmap.get(); }
  // The contents are assigned to the label's own bitmap; the pointer given is not kept.
  void SetBitmap(TBitmap* Value) { FBitmap->Assign(Value); }

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  // The palette of the texture, or null while the label has none.
  HPALETTE GetPalette() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // A depth or direction set by hand makes the look custom.
  void Customised();

  // These starting values must equal what the raised preset writes, because SetEffectStyle returns
  // at once when asked for the style already set.
  TZelLabelStyle FEffectStyle = lsRaised;
  TZelLabelDepth FDepthHighlight = 1, FDepthShadow = 1;
  TZelLabelDirection FDirectionHighlight = ldUpLeft, FDirectionShadow = ldDownRight;
  TColor FColourHighlight = clWhite;
  TColor FColourShadow = TColor(0x808080);
  TZelLabelOption FStyleHighlight = loNormal, FStyleShadow = loNormal;
  // Set through SetAsButton and cleared by the presets that are neither raised nor sunken.
  bool FAsButton = false;
  TZelAngle FAngle = 0;
  // Cosine and sine of FAngle, renewed by SetAngle; the starting values fit an angle of 0.
  double FCos = 1, FSin = 0;
  TAlignment FAlignment = taLeftJustify;
  // The texture of the face; while it is empty the letters take the font's colour.
  TOwned<TBitmap> FBitmap;
  // True while SetEffectStyle writes a preset, during which Customised leaves the style alone.
  bool FApplyingPreset = false;
};

// Makes TZelLabel known to stored forms.
void RegisterZelLabel();
