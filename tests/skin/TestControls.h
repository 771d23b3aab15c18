// Small controls for the skins of kinds the class library does not build, named as the
// dispatcher knows them and publishing the properties those skins read: progress and
// track bars over the common controls, a glyph button, a speed button and another
// maker's check box that takes glyph strips.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "classlib/Bitmap.h"
#include "classlib/Controls.h"
#include "classlib/Properties.h"
#include "classlib/StdCtrls.h"

// Outside any namespace: the dispatcher knows them by their bare class names.
inline const TEnumType& ButtonLayoutType() {
  static const TEnumType type{"TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}};
  return type;
}

class TProgressBar : public TWinControl {
  DECLARE_CLASS(TProgressBar, TWinControl)
  explicit TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {}

 protected:
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    CreateSubClass(Params, PROGRESS_CLASSA);
  }
};

class TTrackBar : public TWinControl {
  DECLARE_CLASS(TTrackBar, TWinControl)
  explicit TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {}
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value) { FTransparent = Value; }
  static std::vector<TPropInfo> PublishedProps() {
    return {published::Bool<TTrackBar>("Transparent", &TTrackBar::GetTransparent, &TTrackBar::SetTransparent)};
  }

 protected:
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    CreateSubClass(Params, TRACKBAR_CLASSA);
  }

 private:
  bool FTransparent = false;
};

// The glyph and layout properties of glyph buttons and speed buttons.
template <class Base>
class TGlyphed : public Base {
 public:
  using Base::Base;
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }
  int GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int Value) { FNumGlyphs = Value; }
  int GetLayout() const { return FLayout; }
  void SetLayout(int Value) { FLayout = Value; }
  int GetMargin() const { return FMargin; }
  void SetMargin(int Value) { FMargin = Value; }
  int GetSpacing() const { return FSpacing; }
  void SetSpacing(int Value) { FSpacing = Value; }

  template <class C>
  static std::vector<TPropInfo> GlyphProps() {
    return {
        published::Object<C>("Glyph", &C::GetGlyph, &C::SetGlyph),
        published::Int<C>("NumGlyphs", &C::GetNumGlyphs, &C::SetNumGlyphs),
        published::Enum<C>("Layout", &C::GetLayout, &C::SetLayout, ButtonLayoutType()),
        published::Int<C>("Margin", &C::GetMargin, &C::SetMargin),
        published::Int<C>("Spacing", &C::GetSpacing, &C::SetSpacing),
    };
  }

 private:
  TOwned<TBitmap> FGlyph{NewObject<TBitmap>()};
  int FNumGlyphs = 1;
  int FLayout = 0;
  int FMargin = -1;
  int FSpacing = 4;
};

class TBitBtn : public TGlyphed<TButton> {
  DECLARE_CLASS(TBitBtn, TButton)
  using TGlyphed<TButton>::TGlyphed;
  static std::vector<TPropInfo> PublishedProps() { return GlyphProps<TBitBtn>(); }
};

class TSpeedButton : public TGlyphed<TGraphicControl> {
  DECLARE_CLASS(TSpeedButton, TGraphicControl)
  using TGlyphed<TGraphicControl>::TGlyphed;
  bool GetDown() const { return FDown; }
  void SetDown(bool Value) { FDown = Value; }
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value) { FFlat = Value; }
  static std::vector<TPropInfo> PublishedProps() {
    auto props = GlyphProps<TSpeedButton>();
    props.push_back(published::Bool<TSpeedButton>("Down", &TSpeedButton::GetDown, &TSpeedButton::SetDown));
    props.push_back(published::Bool<TSpeedButton>("Flat", &TSpeedButton::GetFlat, &TSpeedButton::SetFlat));
    for (TPropInfo& p : ControlProps({"Caption", "Enabled", "Font"})) props.push_back(std::move(p));
    return props;
  }
  int Clicks = 0;
  void Click() override { ++Clicks; }

 private:
  bool FDown = false;
  bool FFlat = false;
};

class TRzCheckBox : public TCustomControl {
  DECLARE_CLASS(TRzCheckBox, TCustomControl)
  using TCustomControl::TCustomControl;
  TBitmap* GetCustomGlyphs() const { return FGlyphs.get(); }
  void SetCustomGlyphs(TBitmap* Value) { FGlyphs->Assign(Value); }
  bool GetUseCustomGlyphs() const { return FUse; }
  void SetUseCustomGlyphs(bool Value) {
    FUse = Value;
    ++UseChanges;
  }
  int GetTransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(int Value) { FTransparentColor = Value; }
  static std::vector<TPropInfo> PublishedProps() {
    using C = TRzCheckBox;
    return {
        published::Object<C>("CustomGlyphs", &C::GetCustomGlyphs, &C::SetCustomGlyphs),
        published::Bool<C>("UseCustomGlyphs", &C::GetUseCustomGlyphs, &C::SetUseCustomGlyphs),
        published::Int<C>("TransparentColor", &C::GetTransparentColor, &C::SetTransparentColor),
    };
  }
  int UseChanges = 0;

 private:
  TOwned<TBitmap> FGlyphs{NewObject<TBitmap>()};
  bool FUse = false;
  int FTransparentColor = 0;
};

