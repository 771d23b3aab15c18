// The connection designer: while its form is designed it hooks the form's window and
// draws the connections between the form's components (which component's reference
// property names which other one), with port marks on every component that can take
// part, adds a caption button that switches the form between its run-time height and
// the design height, and offers a small options window. At run time it only gives a
// positive RuntimeHeight to its form as client height once the form is loaded.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classlib/Forms.h"
#include "classlib/Lists.h"
#include "classlib/StdCtrls.h"
#include "classlib/Timer.h"
#include "engine/ZelHook.h"
#include "engine/ZelPanel.h"

class TZelDesigner;

// ---- Connection kinds ---------------------------------------------------------------
enum TZelConnectionSide { sdSource, sdTarget };
// Whether source may be connected to target.
using TZelConnectionCheck = std::function<bool(TComponent* Source, TComponent* Target)>;

// A reference property that connects two classes: components of SourceClass publish
// PropName, which names a component of TargetClass. Side tells from which end the
// designer looks: the components of that side's class are the ones whose property is
// read. The same record, in ConnectionExclusions, rules pairs out.
struct TZelConnectionKind {
  TZelConnectionSide Side;
  std::string Group;
  const TClassInfo* SourceClass;
  std::string PropName;
  const TClassInfo* TargetClass;
  TZelConnectionCheck Check;  // optional
};

// The process-wide lists, empty until something registers.
std::vector<std::unique_ptr<TZelConnectionKind>>& ConnectionKinds();
std::vector<std::unique_ptr<TZelConnectionKind>>& ConnectionExclusions();
// Appends a kind (or an exclusion rule) and gives it.
TZelConnectionKind* RegisterConnectionKind(TZelConnectionSide Side, const std::string& Group,
                                           const TClassInfo& SourceClass, const std::string& PropName,
                                           const TClassInfo& TargetClass, TZelConnectionCheck Check = nullptr);
TZelConnectionKind* RegisterConnectionExclusion(TZelConnectionSide Side, const TClassInfo& SourceClass,
                                                const std::string& PropName, const TClassInfo& TargetClass,
                                                TZelConnectionCheck Check = nullptr);

// ---- The design environment ---------------------------------------------------------
// What a design environment may supply; all are absent by default.
struct TZelDesignEnvironment {
  // Whether form already holds a designer other than the one being made.
  std::function<bool(TCustomForm* Form, TZelDesigner* Designer)> HasDesigner;
  // The designer has been set up (Created true) or is going.
  std::function<void(TZelDesigner* Designer, bool Created)> Notify;
  // The height mode follows the pointer: y in the form's client coordinates.
  std::function<void(TZelDesigner* Designer, int Y)> DrawHeightMode;
  // The height mode ended with a click at y.
  std::function<void(TZelDesigner* Designer, int Y)> TakeHeight;
  // Makes the designer's redraw timer; absent: a TTimer owned by the designer.
  std::function<TTimer*(TZelDesigner* Designer)> CreateTimer;
};
TZelDesignEnvironment& DesignEnvironment();

// ---- Geometry -----------------------------------------------------------------------
namespace zeldesign {

// The row through a rectangle's middle: Top + (Height - 1) div 2.
int MidRow(const TRect& R);
// The corners of the line from A's right end to B's left end (three or five segments).
std::vector<TPoint> ConnectionPoints(const TRect& A, const TRect& B, int Margin);
// The arrow head before End: two vertical strokes as (from, to) with to excluded.
std::vector<std::pair<TPoint, TPoint>> ArrowStrokes(TPoint End);
// The 5 x 5 port squares of a component's rectangle (input, then output).
std::vector<TRect> PortSquares(const TRect& R, bool Input, bool Output);

struct TCaptionMetrics {
  int CXSize, CYSize, CXFrame, CYFrame;
};
TCaptionMetrics SystemCaptionMetrics();
// The caption button in window coordinates.
TRect CaptionButtonRect(bool NewLook, int FormWidth, int GlyphWidth, const TCaptionMetrics& Metrics);

// The client height the height switch gives: grow to show every component bottom (with
// 5 pixels below) when the designer lies outside the client area or the form is at its
// run-time height; else shrink to the run-time height, or, without one (0 or less), to
// 5 pixels above the designer.
int SwitchedHeight(bool DesignerOutside, int ClientHeight, int RuntimeHeight, const std::vector<int>& Bottoms,
                   int DesignerTop);

}  // namespace zeldesign

// Whether the caption button is drawn in the new look (the default) or the old one.
extern bool ZelDesignNewLook;

// ---- The options window -------------------------------------------------------------
class TZelDesignerForm : public TForm {
  DECLARE_CLASS(TZelDesignerForm, TForm)

  explicit TZelDesignerForm(TComponent* AOwner);
  void AfterConstruction() override;

  TZelDesigner* Designer = nullptr;
  TCheckBox* ckbActive = nullptr;
  TCheckBox* ckbAuto = nullptr;
  TCheckBox* ckbSound = nullptr;
  TListBox* GroupBox = nullptr;
  TButton* btnAll = nullptr;
  TButton* btnNone = nullptr;
  TButton* btnHeight = nullptr;
  TButton* btnClose = nullptr;

  static std::vector<TPropInfo> PublishedProps() { return {}; }

 private:
  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  void CheckBoxClick(TObject* Sender);
  void SelectAll(bool Value);
  void btnHeightClick(TObject* Sender);
};

// ---- The designer -------------------------------------------------------------------
class TZelDesigner : public TZelWndProcComponent {
  DECLARE_CLASS(TZelDesigner, TZelWndProcComponent)

  explicit TZelDesigner(TComponent* AOwner);
  ~TZelDesigner() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  void Loaded() override;
  void ChangeDesigning(bool Value) override;
  // A design state given by the owner reaches ChangeDesigning too.
  void SetDesigning(bool Value, bool SetChildren) override;
  using TZelWndProcComponent::SetDesigning;

  void WndProc(TMessage& Message) override;

  // Redraws the lines and ports when a redraw is requested (once at design time).
  void DrawConnections();
  void BuildConnections();
  // A component's place in the form's client coordinates.
  TRect ComponentRect(TComponent* Component);
  void DrawPorts(TComponent* Component, bool Input, bool Output);
  void DrawConnection(TComponent* A, TComponent* B);
  // Paints the form again, which takes the lines away.
  void RefreshForm();
  // Switches the form between its run-time and design heights.
  void SwitchHeight();
  // Shows the options window, modal, below the caption button.
  void ShowOptions();
  void RequestRedraw() { FRedrawRequest = true; }

  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  bool GetAutoUpdate() const { return FAutoUpdate; }
  void SetAutoUpdate(bool Value) { FAutoUpdate = Value; }
  bool GetUpdate() const { return false; }
  void SetUpdate(bool Value);
  bool GetSound() const { return FSound; }
  void SetSound(bool Value) { FSound = Value; }
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  int32_t GetLineWidth() const { return FLineWidth; }
  void SetLineWidth(int32_t Value);
  int32_t GetMargin() const { return FMargin; }
  void SetMargin(int32_t Value);
  bool GetShowButton() const { return FShowButton; }
  void SetShowButton(bool Value);
  int32_t GetRuntimeHeight() const { return FRuntimeHeight; }
  void SetRuntimeHeight(int32_t Value) { FRuntimeHeight = Value; }

  TStringList* GetDisabledGroups() const { return FDisabledGroups.get(); }
  TTimer* GetTimer() const { return FTimer; }
  // The recorded (source, target) pairs and port flags of the last build.
  const std::vector<std::pair<TComponent*, TComponent*>>& GetConnections() const { return FConnections; }
  uint32_t GetPortFlags(int Index) const;
  bool GetHeightMode() const { return FHeightMode; }
  int GetHeightModeY() const { return FHeightY; }
  // Starts the height mode (the options window's Height button).
  void StartHeightMode() { FHeightMode = true; }
  // Ends a pending height mode, releasing the cursor; with Cancelled a beep (Sound).
  void EndHeightMode(bool Cancelled);
  // The options window shown by the caption button while it is up.
  TZelDesignerForm* GetOptionsForm() const { return FOptionsForm; }
  // The caption button in window coordinates.
  TRect ButtonRect();

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Notification(TComponent* Component, TOperation Operation) override;
  void WindowDestroyed() override;

 private:
  friend class TZelDesignerForm;
  void InitDesigner();
  // Stops the timer, unhooks and takes the lines away (once).
  void Shutdown();
  void Timer(TObject* Sender);
  bool Designing() const { return GetComponentState().Contains(csDesigning); }
  bool IconInsideClient();
  void RedrawFrame();
  void DrawButton(bool Pushed);
  bool InButton(LPARAM ScreenPoint);
  bool ControlShowing(TControl* Control);
  void ConfineCursor();

  TCustomForm* FDesignForm = nullptr;
  TComponent* FScanOwner = nullptr;
  TTimer* FTimer = nullptr;
  bool FRedrawRequest = false;
  bool FPushed = false;
  bool FTracking = false;
  TOwned<TStringList> FDisabledGroups;
  std::vector<bool> FKindEnabled;
  std::vector<uint32_t> FPortFlags;
  std::vector<std::pair<TComponent*, TComponent*>> FConnections;
  bool FValid = false;
  bool FBuilding = false;
  bool FIconVisible = false;
  bool FInitialised = false;
  bool FHeightMode = false;
  bool FCursorClipped = false;
  int FHeightY = 0;
  TZelDesignerForm* FOptionsForm = nullptr;

  bool FActive = true;
  bool FAutoUpdate = true;
  bool FSound = true;
  TColor FColor = 0x0000FF;
  int32_t FLineWidth = 1;
  int32_t FMargin = 6;
  bool FShowButton = false;
  int32_t FRuntimeHeight = -1;
};

// Set on activation changes and by the options window: the next DrawConnections redraws.
extern bool ZelDesignFullRedraw;

// Makes TZelDesigner and its options window known to stored forms.
void RegisterZelDesign();
