// Small controls for the skins of kinds the class library does not build, named as the
// dispatcher knows them and publishing the properties those skins read: progress and
// track bars over the common controls, a glyph button, a speed button and another
// maker's check box that takes glyph strips.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "classlib/Bitmap.h"
#include "classlib/Controls.h"
#include "classlib/Lists.h"
#include "classlib/Properties.h"
#include "classlib/StdCtrls.h"

// Outside any namespace: the dispatcher knows them by their bare class names.
inline const TEnumType& ButtonLayoutType() {
  // The static local is built on the first call and then shared. A name's place in the list is its
  // value, so layout 0 reads as blGlyphLeft and 3 as blGlyphBottom; reordering the names would
  // change what a stored number means.
  static const TEnumType type{"TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}};
  return type;
}

// A window of the common controls' progress class under the class library's name, which the
// dispatcher looks for. It publishes no properties of its own.
class TProgressBar : public TWinControl {
  DECLARE_CLASS(TProgressBar, TWinControl)
  explicit TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {}

 protected:
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    // The inherited call has to come first, since CreateSubClass works on the parameters that it
    // filled in. The window class must already be registered when the handle is created.
    CreateSubClass(Params, PROGRESS_CLASSA);
  }
};

class TTrackBar : public TWinControl {
  DECLARE_CLASS(TTrackBar, TWinControl)
  explicit TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {}
  bool GetTransparent() const { return FTransparent; }
  // Storing the flag is all that happens here: no repaint follows, so a new value shows when
  // somebody next reads the property.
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
  // The bitmap is made with the control and never replaced, so a pointer from GetGlyph stays good
  // for the control's life, also across SetGlyph, which passes Value to that bitmap's Assign.
  void SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }
  int GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int Value) { FNumGlyphs = Value; }
  int GetLayout() const { return FLayout; }
  void SetLayout(int Value) { FLayout = Value; }
  int GetMargin() const { return FMargin; }
  void SetMargin(int Value) { FMargin = Value; }
  int GetSpacing() const { return FSpacing; }
  void SetSpacing(int Value) { FSpacing = Value; }

  // C is the class that publishes the properties. TGlyphed cannot name it itself, so TBitBtn and
  // TSpeedButton each pass their own type and get entries typed for it.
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
  // TButton is declared as the parent, not the TGlyphed layer between them, so the template does
  // not appear in the class information.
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
    // The glyph entries come first, then the two flags declared here, then entries that
    // ControlProps makes from the names of inherited properties. TBitBtn, in contrast, publishes
    // the glyph entries alone.
    auto props = GlyphProps<TSpeedButton>();
    props.push_back(published::Bool<TSpeedButton>("Down", &TSpeedButton::GetDown, &TSpeedButton::SetDown));
    props.push_back(published::Bool<TSpeedButton>("Flat", &TSpeedButton::GetFlat, &TSpeedButton::SetFlat));
    for (TPropInfo& p : ControlProps({"Caption", "Enabled", "Font"})) props.push_back(std::move(p));
    return props;
  }
  int Clicks = 0;
  // The inherited Click is not called, so a click is counted here and has no further effect.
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
  // Each call counts, even one that sets the value already held: setting true twice leaves
  // UseChanges at 2. A test can thus tell how often the property was written, not just how it
  // ended.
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


// A tab set: its tabs' texts and the published values its skin lays them out by.
class TTabSet : public TCustomControl {
  DECLARE_CLASS(TTabSet, TCustomControl)
  explicit TTabSet(TComponent* AOwner) : TCustomControl(AOwner) {}
  TStrings* GetTabs() const { return FTabs.get(); }
  void SetTabs(TStrings* Value) { FTabs->Assign(Value); }
  // The fields are public so that a test can set them directly, while a skin goes through the
  // properties over the same storage. Nothing is lost by the short way, as the setters just store.
  // No range is checked either, so TabIndex must be kept within the tabs by whoever sets it.
  int TabIndex = 0, FirstIndex = 0, StartMargin = 5, EndMargin = 5;
  int GetTabIndex() const { return TabIndex; }
  void SetTabIndex(int Value) { TabIndex = Value; }
  int GetFirstIndex() const { return FirstIndex; }
  void SetFirstIndex(int Value) { FirstIndex = Value; }
  int GetStartMargin() const { return StartMargin; }
  void SetStartMargin(int Value) { StartMargin = Value; }
  int GetEndMargin() const { return EndMargin; }
  void SetEndMargin(int Value) { EndMargin = Value; }
  static std::vector<TPropInfo> PublishedProps() {
    using C = TTabSet;
    return {
        published::Object<C>("Tabs", &C::GetTabs, &C::SetTabs),
        published::Int<C>("TabIndex", &C::GetTabIndex, &C::SetTabIndex),
        published::Int<C>("FirstIndex", &C::GetFirstIndex, &C::SetFirstIndex),
        published::Int<C>("StartMargin", &C::GetStartMargin, &C::SetStartMargin),
        published::Int<C>("EndMargin", &C::GetEndMargin, &C::SetEndMargin),
    };
  }

 private:
  TOwned<TStringList> FTabs{NewObject<TStringList>()};
};

// Another maker's page control that takes its tab backgrounds as bitmaps.
class TAdvPageControl : public TCustomControl {
  DECLARE_CLASS(TAdvPageControl, TCustomControl)
  explicit TAdvPageControl(TComponent* AOwner) : TCustomControl(AOwner) {}
  // Both bitmaps exist from construction on, so the getters never return null and having no
  // background shows as an empty bitmap. The setters assign into them and leave the pointers as
  // they are, which lets a test hold one while a skin fills and clears it.
  TBitmap* GetTabBackGround() const { return FNormal.get(); }
  void SetTabBackGround(TBitmap* Value) { FNormal->Assign(Value); }
  TBitmap* GetTabBackGroundActive() const { return FActive.get(); }
  void SetTabBackGroundActive(TBitmap* Value) { FActive->Assign(Value); }
  static std::vector<TPropInfo> PublishedProps() {
    using C = TAdvPageControl;
    return {
        published::Object<C>("TabBackGround", &C::GetTabBackGround, &C::SetTabBackGround),
        published::Object<C>("TabBackGroundActive", &C::GetTabBackGroundActive, &C::SetTabBackGroundActive),
    };
  }

 private:
  TOwned<TBitmap> FNormal{NewObject<TBitmap>()};
  TOwned<TBitmap> FActive{NewObject<TBitmap>()};
};

class TDateTimePicker : public TWinControl {
  DECLARE_CLASS(TDateTimePicker, TWinControl)
  explicit TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {}

 protected:
  // The date-time class has to be registered with ICC_DATE_CLASSES before the handle is created.
  // The client edge gives the window a border outside its client area, and adding it with OR keeps
  // the extended styles set by the inherited call.
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    CreateSubClass(Params, DATETIMEPICK_CLASSA);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
  }
};

// The order matters: each value is a position in PlayerButtonType's names and an element of
// TButtonSet. They run from btPlay, 0, to btEject, 8.
enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
using TButtonSet = TSet<TMPBtnType>;

inline const TEnumType& PlayerButtonType() {
  // These names must follow TMPBtnType one for one, because a set's elements are matched to them
  // by position. A name put in the wrong place would publish one button as another.
  static const TEnumType type{
      "TMPBtnType", {"btPlay", "btPause", "btStop", "btNext", "btPrev", "btStep", "btBack", "btRecord", "btEject"}};
  return type;
}

// A media player of no sound: its button sets and the presses it gets.
class TMediaPlayer : public TCustomControl {
  DECLARE_CLASS(TMediaPlayer, TCustomControl)
  explicit TMediaPlayer(TComponent* AOwner) : TCustomControl(AOwner) {}
  // Pause is visible but not enabled, so the default player already shows buttons in both states.
  // Coloured starts empty. The setters store the sets and do nothing else.
  TButtonSet Visible{btPlay, btPause, btStop}, Enabled{btPlay, btStop}, Coloured;
  TButtonSet GetVisibleButtons() const { return Visible; }
  void SetVisibleButtons(TButtonSet Value) { Visible = Value; }
  TButtonSet GetEnabledButtons() const { return Enabled; }
  void SetEnabledButtons(TButtonSet Value) { Enabled = Value; }
  TButtonSet GetColoredButtons() const { return Coloured; }
  void SetColoredButtons(TButtonSet Value) { Coloured = Value; }
  static std::vector<TPropInfo> PublishedProps() {
    using C = TMediaPlayer;
    return {
        published::SetOf<C>("VisibleButtons", &C::GetVisibleButtons, &C::SetVisibleButtons, PlayerButtonType()),
        published::SetOf<C>("EnabledButtons", &C::GetEnabledButtons, &C::SetEnabledButtons, PlayerButtonType()),
        published::SetOf<C>("ColoredButtons", &C::GetColoredButtons, &C::SetColoredButtons, PlayerButtonType()),
    };
  }
  int Presses = 0;
  void WndProc(TMessage& Message) override {
    // The press is counted before the message goes on, whatever the inherited procedure then does
    // with it. A second press that Windows delivers as WM_LBUTTONDBLCLK is not counted.
    if (Message.Msg == WM_LBUTTONDOWN) ++Presses;
    TCustomControl::WndProc(Message);
  }
};

// A list view of the common controls in report view, with a column header.
class TListView : public TWinControl {
  DECLARE_CLASS(TListView, TWinControl)
  explicit TListView(TComponent* AOwner) : TWinControl(AOwner) {}

 protected:
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    CreateSubClass(Params, WC_LISTVIEWA);
    // Report view is the one that shows a column header. OR is enough to choose it, because the
    // default icon view has the value 0.
    Params.Style |= LVS_REPORT;
    Params.ExStyle |= WS_EX_CLIENTEDGE;
  }
};

// A scroll-bar control publishing its kind and range as the overlay reads them.
class TScrollBar : public TWinControl {
  DECLARE_CLASS(TScrollBar, TWinControl)
  explicit TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {}
  // The kind is fixed: 1 is sbVertical in the names below, and SetKind ignores what it is given.
  // It has to agree with SBS_VERT in CreateParams, or the published kind and the real window would
  // differ.
  int GetKind() const { return 1; }
  void SetKind(int) {}
  static std::vector<TPropInfo> PublishedProps() {
    // Static, so that the table is still there when the returned entries are used after this call.
    static const TEnumType kinds{"TScrollBarKind", {"sbHorizontal", "sbVertical"}};
    return {published::Enum<TScrollBar>("Kind", &TScrollBar::GetKind, &TScrollBar::SetKind, kinds)};
  }

 protected:
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    CreateSubClass(Params, "SCROLLBAR");
    Params.Style |= SBS_VERT;
  }
};
