// The library's component bases: the persistent object with change notification, the
// 3-D border painter, the non-visual and visual bases that own it, the thread and
// dialog bases, the device-id type, the library texts and cursors.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "classlib/Canvas.h"
#include "classlib/Colors.h"
#include "classlib/Component.h"
#include "classlib/Controls.h"
#include "classlib/Dialogs.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Properties.h"
#include "classlib/Thread.h"

// Unit start-up: enters the library's cursors 2001 .. 2031 of the program's module into
// the screen's cursor table. InitEngine (ZelEngine.h) calls it in order.
void InitZelObj();
constexpr int ZelFirstCursor = 2001, ZelLastCursor = 2031;

// ---- Border types (TBevelCut, TBevelWidth, TBorderWidth, TBorderStyle: class library) ---
// A bevel's border style is bsNone or bsSingle.
extern const TEnumType ZelBevelCutType;
extern const TEnumType ZelBorderStyleType;

// ---- TZelObject ---------------------------------------------------------------------
// A persistent object that tells its owner of changes; nested updates report once.
class TZelObject : public TPersistent {
  DECLARE_CLASS(TZelObject, TPersistent)

  void BeginUpdate();
  // Never takes the counter below 0.
  void EndUpdate();
  int32_t GetUpdateCount() const { return FUpdateCount; }

  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  virtual void DoChange(bool IsChanging);
  virtual void Changing();
  virtual void Changed();

 private:
  int32_t FUpdateCount = 0;
};

// ---- TZelBevel ----------------------------------------------------------------------
class TZelBevel : public TZelObject {
  DECLARE_CLASS(TZelBevel, TZelObject)

  TZelBevel();
  void Assign(TPersistent* Source) override;

  // Border width + space + the widths of the bevels that are not bvNone + 1 for a
  // single border.
  int32_t BorderExtent() const;
  // Paints the bands from the outside in over Rect and gives what remains; a space
  // bevel and, without DrawBorder, the border band take their width unpainted.
  virtual void Paint(TCanvas* Canvas, const TRect& Rect, TRect& InnerRect, bool DrawBorder);

  TBevelCut GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelWidth GetBevelInnerWidth() const { return FBevelInnerWidth; }
  void SetBevelInnerWidth(TBevelWidth Value);
  TBevelWidth GetBevelOuterWidth() const { return FBevelOuterWidth; }
  void SetBevelOuterWidth(TBevelWidth Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TBorderWidth GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(TBorderWidth Value);
  TBorderWidth GetBorderSpace() const { return FBorderSpace; }
  void SetBorderSpace(TBorderWidth Value);
  TColor GetBorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value);
  TColor GetBorderSpaceColor() const { return FBorderSpaceColor; }
  void SetBorderSpaceColor(TColor Value);
  TColor GetInnerLightColor() const { return FInnerLightColor; }
  void SetInnerLightColor(TColor Value);
  TColor GetInnerShadowColor() const { return FInnerShadowColor; }
  void SetInnerShadowColor(TColor Value);
  TColor GetOuterLightColor() const { return FOuterLightColor; }
  void SetOuterLightColor(TColor Value);
  TColor GetOuterShadowColor() const { return FOuterShadowColor; }
  void SetOuterShadowColor(TColor Value);

  static std::vector<TPropInfo> PublishedProps();

 private:
  template <class T>
  void Store(T& Field, T Value);

  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvLowered;
  TBevelWidth FBevelInnerWidth = 1;
  TBevelWidth FBevelOuterWidth = 1;
  TBorderStyle FBorderStyle = bsNone;
  TBorderWidth FBorderWidth = 0;
  TBorderWidth FBorderSpace = 0;
  TColor FBorderColor;
  TColor FBorderSpaceColor;
  TColor FInnerLightColor;
  TColor FInnerShadowColor;
  TColor FOuterLightColor;
  TColor FOuterShadowColor;
};

// ---- Component bases ----------------------------------------------------------------
// The design state switch of the library's components and controls: SetDesigning calls
// ChangeDesigning only when the state differs from Value; ChangeDesigning sets the state
// of the component and the components it owns, and a windowed control then updates its
// control state.
template <class Base>
class TZelDesignable : public Base {
 public:
  using Base::Base;

  virtual void SetDesigning(bool Value) {
    if (this->GetComponentState().Contains(csDesigning) != Value) ChangeDesigning(Value);
  }
  virtual void ChangeDesigning(bool Value) {
    TComponent::SetDesigning(Value, true);
    // Without a window to live in there is no control state to update yet.
    if constexpr (std::is_base_of_v<TWinControl, Base>) this->UpdateControlState();
  }
};

class TZelComponent : public TZelDesignable<TComponent> {
  DECLARE_CLASS(TZelComponent, TComponent)
  using TZelDesignable::TZelDesignable;
};

class TZelNonVisualComponent : public TZelComponent {
  DECLARE_CLASS(TZelNonVisualComponent, TZelComponent)
  using TZelComponent::TZelComponent;
};

// ---- Threads ------------------------------------------------------------------------
// The base of the library's threads. SetThreadExPriority is the class library's.
class TZelThreadEx : public TThread {
  DECLARE_CLASS(TZelThreadEx, TThread)
  using TThread::TThread;
};

// ---- Visual bases -------------------------------------------------------------------
class TZelWinControl : public TZelDesignable<TWinControl> {
  DECLARE_CLASS(TZelWinControl, TWinControl)
  using TZelDesignable::TZelDesignable;
};

// The bevel a visual base owns: made with the control, its changes reported to
// BevelChanged (which repaints by default).
template <class Base>
class TZelBevelled : public TZelDesignable<Base> {
 public:
  explicit TZelBevelled(TComponent* AOwner) : TZelDesignable<Base>(AOwner), FBevel(NewObject<TZelBevel>()) {
    FBevel->OnChange = [this](TObject* Sender) { BevelChanged(Sender); };
  }
  ~TZelBevelled() override {
    FBevel->OnChange = nullptr;
    FBevel.reset();
  }

  TZelBevel* GetBevel() const { return FBevel.get(); }
  // Copies the settings; the given bevel stays the caller's.
  void SetBevel(TZelBevel* Value) { FBevel->Assign(Value); }
  int32_t BevelExtent() const { return FBevel ? FBevel->BorderExtent() : 0; }
  // The client rectangle less the bevel's extent on every side.
  TRect GetInnerRect() const {
    const int32_t by = BevelExtent();
    return TRect{by, by, this->GetWidth() - by, this->GetHeight() - by};
  }

 protected:
  virtual void BevelChanged(TObject*) { this->Invalidate(); }

  TOwned<TZelBevel> FBevel;
};

class TZelCustomControl : public TZelBevelled<TCustomControl> {
  DECLARE_CLASS(TZelCustomControl, TCustomControl)

  explicit TZelCustomControl(TComponent* AOwner);

 protected:
  void Paint() override;
};

class TZelCustomPanel : public TZelBevelled<TCustomPanel> {
  DECLARE_CLASS(TZelCustomPanel, TCustomPanel)

  explicit TZelCustomPanel(TComponent* AOwner);

  bool GetDrawBorder() const { return FDrawBorder; }
  void SetDrawBorder(bool Value);

  // Paints the whole panel in place of its own painting.
  std::function<void(TObject* Sender)> PaintHandler;
  // Fills the inner rectangle in place of the solid colour.
  std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& Inner)> InnerFillHandler;

 protected:
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void Paint() override;
  void BevelChanged(TObject* Sender) override;

  bool FDrawBorder = true;
};

class TZelGraphicControl : public TZelBevelled<TGraphicControl> {
  DECLARE_CLASS(TZelGraphicControl, TGraphicControl)

  explicit TZelGraphicControl(TComponent* AOwner);

  bool GetTransparent() const { return FTransparent; }
  // Transparent controls are not opaque: their parent paints beneath them.
  void SetTransparent(bool Value);

 protected:
  void Paint() override;

  bool FTransparent = false;
};

class TZelCommonDialog : public TCommonDialog {
  DECLARE_CLASS(TZelCommonDialog, TCommonDialog)
  using TCommonDialog::TCommonDialog;
};

// ---- Device ids ---------------------------------------------------------------------
using TZelDeviceId = int32_t;
constexpr TZelDeviceId MapperId = -1;
constexpr TZelDeviceId InvalidId = -2;
// The names that stored forms may use for device ids (case-insensitive on reading).
const TIdentMap& ZelDeviceIdIdents();

// ---- Library texts ------------------------------------------------------------------
constexpr int ZelTextBase = 28000;
// Library text n: the string resource 28000 + n of the program's module.
std::string LoadResStr(int N);
