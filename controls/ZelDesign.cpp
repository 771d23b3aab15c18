/*
 * Draws, at design time, the links between a form's components as lines with ports and arrowheads,
 * and adds a caption button for changing the form's height. InitDesigner hooks the form's window
 * and starts a timer; the timer, property setters and hooked messages lead to DrawConnections,
 * which repaints the form, lets BuildConnections rescan its components against the registered
 * kinds and exclusions, then draws the result. WndProc also runs the caption button, which
 * switches the height or opens the options window. That window writes its choices back to the
 * designer and can start the height mode, which confines the cursor until a click or an activation
 * ends it.
 */
#include "ZelDesign.h"

#include <algorithm>

#include "classlib/Application.h"
#include "classlib/CallbackGuard.h"
#include "classlib/Canvas.h"
#include "classlib/Colors.h"
#include "classlib/Exceptions.h"
#include "classlib/SysUtils.h"

IMPLEMENT_CLASS_PROPS(TZelDesigner, TZelWndProcComponent)
IMPLEMENT_CLASS(TZelDesignerForm, TForm)

bool ZelDesignNewLook = true;
// Shared by the designers of the whole program. Activation, the icon coming back into view and the
// options window closing set it; DrawConnections turns it into a redraw request and clears it only
// after a completed drawing, so a call that returns early loses nothing.
bool ZelDesignFullRedraw = false;

namespace {

constexpr TColor PortColor = 0x800000;  // navy
constexpr int IconSize = 28;            // a non-visual component's square
// One component's flags hold both halves: a component that can be source and target ends up with
// 0xFFFFFFFF, and either half being non-zero means that port is drawn.
constexpr uint32_t InputPort = 0x0000FFFF, OutputPort = 0xFFFF0000;

// The list holds pointers, so the address returned here stays valid when later registrations make
// the vector grow.
TZelConnectionKind* Append(std::vector<std::unique_ptr<TZelConnectionKind>>& List, TZelConnectionKind Kind) {
  List.push_back(std::make_unique<TZelConnectionKind>(std::move(Kind)));
  return List.back().get();
}

// Posted to the hooked form to confine the cursor again once an activation has settled.
UINT ConfineMessage() {
  // Registering gives a number that is the same for the same text throughout the session and does
  // not collide with the form's own messages.
  static const UINT message = RegisterWindowMessageA("ZelDesignerConfineCursor");
  return message;
}

// A component's design position (x low, y high word).
TPoint DesignPos(const TComponent* Component) {
  // Each half is read as a signed 16-bit number, so positions left of or above the client area
  // survive: 0x0064FFF6 gives x = -10, y = 100.
  const uint32_t info = uint32_t(Component->GetDesignInfo());
  return Point(int16_t(info & 0xFFFF), int16_t(info >> 16));
}

}  // namespace

// ------------------------------------------------------------------ connection kinds

std::vector<std::unique_ptr<TZelConnectionKind>>& ConnectionKinds() {
  // Built on first use, so a registration made while other units are still initialising finds a
  // ready list.
  static std::vector<std::unique_ptr<TZelConnectionKind>> list;
  return list;
}

std::vector<std::unique_ptr<TZelConnectionKind>>& ConnectionExclusions() {
  static std::vector<std::unique_ptr<TZelConnectionKind>> list;
  return list;
}

TZelConnectionKind* RegisterConnectionKind(TZelConnectionSide Side, const std::string& Group,
                                           const TClassInfo& SourceClass, const std::string& PropName,
                                           const TClassInfo& TargetClass, TZelConnectionCheck Check) {
  return Append(ConnectionKinds(), {Side, Group, &SourceClass, PropName, &TargetClass, std::move(Check)});
}

// An exclusion has no group, so the options window cannot switch it off. It takes a pair out of
// the kinds with the same side and property name, ports included.
TZelConnectionKind* RegisterConnectionExclusion(TZelConnectionSide Side, const TClassInfo& SourceClass,
                                                const std::string& PropName, const TClassInfo& TargetClass,
                                                TZelConnectionCheck Check) {
  return Append(ConnectionExclusions(), {Side, "", &SourceClass, PropName, &TargetClass, std::move(Check)});
}

// The hooks a design environment may fill in. Each one is tested before it is called, so an empty
// environment leaves a working designer with its own timer.
TZelDesignEnvironment& DesignEnvironment() {
  static TZelDesignEnvironment environment;
  return environment;
}

void RegisterZelDesign() { RegisterClasses<TZelDesigner, TZelDesignerForm>(); }

// ------------------------------------------------------------------------- geometry

namespace zeldesign {

// The row both ports and line ends sit on. A square from 10 to 38 gives h = 27, half of it 13, so
// row 23.
int MidRow(const TRect& R) {
  const int h = RectHeight(R) - 1;
  return R.top + h / 2;  // div cuts toward zero
}

// The line leaves A's right edge and enters B's left edge, both at mid height, using only
// horizontal and vertical parts. A is the source, B the target; Margin is the distance kept from
// the components.
std::vector<TPoint> ConnectionPoints(const TRect& A, const TRect& B, int Margin) {
  const int m = Margin;
  const TPoint s = Point(A.right, MidRow(A)), e = Point(B.left, MidRow(B));
  // With room for two margins, or B beside A at the same top, one vertical part is enough. With
  // Margin 10, A (0,0,28,28) and B (100,50,128,78) give (28,13), (90,13), (90,63), (100,63).
  if (s.x + 2 * m <= B.left || (A.top == B.top && A.left <= B.left))
    return {s, Point(e.x - m, s.y), Point(e.x - m, e.y), e};
  // Otherwise the line runs back around: right of both components, across at y, then into B from
  // its left. Row y lies in the gap between them when that is at least two margins high, else
  // beyond B's far side. With Margin 10, A (100,0,128,28) and B (0,60,28,88) have a gap of 32, so
  // y = 50 and x3 = 138.
  const int x3 = std::max(s.x + m, B.right + m);
  int y;
  if (B.top < A.top) y = A.top >= B.bottom + 2 * m ? B.bottom + m : B.top - m;
  else y = B.top >= A.bottom + 2 * m ? B.top - m : B.bottom + m;
  return {s, Point(x3, s.y), Point(x3, y), Point(e.x - m, y), Point(e.x - m, e.y), e};
}

std::vector<std::pair<TPoint, TPoint>> ArrowStrokes(TPoint End) {
  return {{Point(End.x - 2, End.y - 1), Point(End.x - 2, End.y + 2)},
          {Point(End.x - 3, End.y - 2), Point(End.x - 3, End.y + 3)}};
}

// Each square is 5 by 5 because right and bottom are exclusive. The input square is centred on the
// left edge's column, the output square on R.right - 1, the last column inside the rectangle.
std::vector<TRect> PortSquares(const TRect& R, bool Input, bool Output) {
  std::vector<TRect> squares;
  const int mid = MidRow(R);
  if (Input) squares.push_back(Rect(R.left - 2, mid - 2, R.left + 3, mid + 3));
  if (Output) squares.push_back(Rect(R.right - 3, mid - 2, R.right + 2, mid + 3));
  return squares;
}

TCaptionMetrics SystemCaptionMetrics() {
  return {GetSystemMetrics(SM_CXSIZE), GetSystemMetrics(SM_CYSIZE), GetSystemMetrics(SM_CXFRAME),
          GetSystemMetrics(SM_CYFRAME)};
}

// The result is in window coordinates, counted from the frame's top left corner. In the new look
// the button stands left of three system buttons: width 400, sizes 18 by 18, frames 4 and no glyph
// give bw = 16, right = 400 - 6 - 48 - 4 = 342 and the rectangle (337,6,342,20).
TRect CaptionButtonRect(bool NewLook, int FormWidth, int GlyphWidth, const TCaptionMetrics& M) {
  if (NewLook) {
    const int bw = M.CXSize - 2, h = M.CYSize - 4, fx = M.CXFrame + 2, fy = M.CYFrame + 2;
    const int right = FormWidth - fx - 3 * bw - 4;
    return Rect(right - GlyphWidth - 5, fy, right, fy + h);
  }
  const int bw = M.CXSize, h = M.CYSize, fx = M.CXFrame + 2, fy = M.CYFrame;
  const int right = FormWidth - fx - 2 * bw;
  return Rect(right - GlyphWidth - 6, fy, right, fy + h);
}

// Toggles between the run-time height and one that shows all components. Bottoms are the
// components' lower edges and DesignerTop the designer icon's top, both in the form's client
// coordinates.
int SwitchedHeight(bool DesignerOutside, int ClientHeight, int RuntimeHeight, const std::vector<int>& Bottoms,
                   int DesignerTop) {
  // No run-time height at all is the same as -1: never shrink to nothing.
  if (RuntimeHeight <= 0) RuntimeHeight = -1;
  // The form counts as already small when the icon lies outside it or its height equals the
  // run-time height. It then grows until the lowest component has 5 pixels below it, and never
  // shrinks: height 250 with a lowest edge of 395 gives 400.
  if (DesignerOutside || ClientHeight == RuntimeHeight) {
    int h = ClientHeight;
    for (int b : Bottoms) h = std::max(h, b + 5);
    return h;
  }
  // Without a run-time height the form ends 5 pixels above the icon. That puts the icon outside,
  // so the next switch takes the growing branch.
  return RuntimeHeight == -1 ? DesignerTop - 5 : RuntimeHeight;
}

}  // namespace zeldesign

// ---------------------------------------------------------------------- the designer

std::vector<TPropInfo> TZelDesigner::PublishedProps() {
  using C = TZelDesigner;
  return {
      published::Bool<C>("Active", &C::GetActive, &C::SetActive),
      published::Bool<C>("AutoUpdate", &C::GetAutoUpdate, &C::SetAutoUpdate),
      published::Bool<C>("Update", &C::GetUpdate, &C::SetUpdate),
      published::Bool<C>("Sound", &C::GetSound, &C::SetSound),
      published::Int<C>("Color", &C::GetColor, &C::SetColor, &ColorIdents()),
      published::Int<C>("LineWidth", &C::GetLineWidth, &C::SetLineWidth),
      published::Int<C>("Margin", &C::GetMargin, &C::SetMargin),
      published::Bool<C>("ShowButton", &C::GetShowButton, &C::SetShowButton),
      published::Int<C>("RuntimeHeight", &C::GetRuntimeHeight, &C::SetRuntimeHeight),
  };
}

// The environment is asked before the form is taken, so a second designer fails here, before it
// has a timer or a hook.
TZelDesigner::TZelDesigner(TComponent* AOwner) : TZelWndProcComponent(AOwner) {
  const TZelDesignEnvironment& env = DesignEnvironment();
  if (env.HasDesigner && env.HasDesigner(GetForm(), this)) throw Exception("Only one Designer is allowed per Form");
  FDesignForm = GetForm();
  FScanOwner = GetForm();
}

void TZelDesigner::AfterConstruction() {
  TZelWndProcComponent::AfterConstruction();
  InitDesigner();
}

TZelDesigner::~TZelDesigner() { Shutdown(); }

void TZelDesigner::BeforeDestruction() {
  Shutdown();
  TZelWndProcComponent::BeforeDestruction();
}

// Runs from both BeforeDestruction and the destructor; clearing FInitialised first makes the
// second run harmless. The height mode ends before that test, so a confined cursor is let go even
// if the designer was never initialised.
void TZelDesigner::Shutdown() {
  EndHeightMode(false);
  if (!FInitialised) return;
  FInitialised = false;
  if (FTimer) {
    FTimer->SetEnabled(false);
    // The member is emptied before the timer is freed, so nothing called meanwhile can reach a
    // dying timer through it.
    TTimer* timer = FTimer;
    FTimer = nullptr;
    timer->Free();
  }
  Unhook();
  if (DesignEnvironment().Notify) GuardedCall([this] { DesignEnvironment().Notify(this, false); }, this);
  // Repainting wipes the lines off the form. A form that is itself being destroyed is left alone.
  if (FDesignForm && FDesignForm->HandleAllocated() && !FDesignForm->GetComponentState().Contains(csDestroying))
    GuardedCall([this] { RefreshForm(); }, this);
  FDisabledGroups.reset();
  FKindEnabled.clear();
  FPortFlags.clear();
  FConnections.clear();
}

// Reached from AfterConstruction and again from each change of the designing state, so it does
// nothing at run time or when already set up.
void TZelDesigner::InitDesigner() {
  if (!Designing() || FInitialised) return;
  FInitialised = true;
  const TZelDesignEnvironment& env = DesignEnvironment();
  try {
    if (env.CreateTimer) {
      FTimer = env.CreateTimer(this);
    } else {
      FTimer = NewObject<TTimer>(nullptr);
    }
    if (FTimer) {
      FTimer->SetInterval(1000);
      FTimer->SetOnTimer([this](TObject* Sender) { Timer(Sender); });
    }
  } catch (const EOutOfResources&) {
    // The designer goes on without a timer: setters and messages still draw, but nothing updates
    // the lines periodically or hooks a recreated window.
    if (FTimer) FTimer->Free();
    FTimer = nullptr;
    ShowMessageBox("Not enough timers available", "", MB_ICONERROR | MB_OK);
  }
  FDisabledGroups.reset(NewObject<TStringList>());
  FKindEnabled.clear();
  FPortFlags.clear();
  FConnections.clear();
  if (env.Notify) env.Notify(this, true);
  Hook();
  // Must be known before the first drawing, since DrawConnections draws nothing while the icon is
  // outside the client area.
  FIconVisible = IconInsideClient();
  FRedrawRequest = true;
  DrawConnections();
}

void TZelDesigner::Loaded() {
  TZelWndProcComponent::Loaded();
  // At run time only: the form opens at its stored height, which hides whatever was placed below
  // it during design. Zero or less leaves the designed height.
  if (!Designing() && FRuntimeHeight > 0 && FDesignForm) FDesignForm->SetClientHeight(FRuntimeHeight);
}

void TZelDesigner::ChangeDesigning(bool Value) {
  TZelWndProcComponent::ChangeDesigning(Value);
  InitDesigner();
}

// Only a real change after construction goes through ChangeDesigning and so sets up the designer.
// During construction the flag is just passed on, and AfterConstruction does the setup.
void TZelDesigner::SetDesigning(bool Value, bool SetChildren) {
  if (GetComponentState().Contains(csDesigning) == Value || GetComponentState().Contains(csConstructing)) {
    TComponent::SetDesigning(Value, SetChildren);
    return;
  }
  ChangeDesigning(Value);
}

void TZelDesigner::Notification(TComponent* Component, TOperation Operation) {
  TZelWndProcComponent::Notification(Component, Operation);
  // A component arriving or leaving makes the pairs and the index-based port flags stale;
  // BuildConnections marks them valid again.
  FValid = false;
  if (Operation == opRemove) {
    // A pair must never outlive one of its components.
    std::erase_if(FConnections, [Component](const auto& P) { return P.first == Component || P.second == Component; });
  }
}

void TZelDesigner::WindowDestroyed() {
  // The form's window is made again later; the next tick hooks it.
  FTracking = false;
  // The button release that would end a press can no longer reach the old window, so the press is
  // forgotten here.
  FPushed = false;
  EndHeightMode(false);
}

// ---------------------------------------------------------------- property setters

void TZelDesigner::SetActive(bool Value) {
  if (Value) {
    FActive = true;
    FRedrawRequest = true;
    DrawConnections();
  } else {
    // Wipes the lines already drawn; from then on DrawConnections refuses to draw while FActive is
    // false. The timer keeps running.
    if (FInitialised) RefreshForm();
    FActive = false;
  }
}

// Works as a trigger: writing true wipes the lines and draws them again, writing false does
// nothing. An inactive designer becomes active by it.
void TZelDesigner::SetUpdate(bool Value) {
  if (!Value) return;
  SetActive(false);
  SetActive(true);
}

void TZelDesigner::SetColor(TColor Value) {
  if (!ChangeValue(FColor, Value)) return;
  FRedrawRequest = true;
  DrawConnections();
}

void TZelDesigner::SetLineWidth(int32_t Value) {
  if (!ChangeValue(FLineWidth, Value)) return;
  FRedrawRequest = true;
  DrawConnections();
}

void TZelDesigner::SetMargin(int32_t Value) {
  if (!ChangeValue(FMargin, Value)) return;
  FRedrawRequest = true;
  DrawConnections();
}

void TZelDesigner::SetShowButton(bool Value) {
  if (!ChangeValue(FShowButton, Value)) return;
  RedrawFrame();
}

// ------------------------------------------------------------------------- drawing

uint32_t TZelDesigner::GetPortFlags(int Index) const {
  // Out-of-range indexes give no ports, because the flags are from the last scan and the component
  // list may have grown since.
  return Index >= 0 && size_t(Index) < FPortFlags.size() ? FPortFlags[size_t(Index)] : 0;
}

void TZelDesigner::Timer(TObject*) {
  // A window made again since the last tick is hooked again.
  if (Designing() && !GetHooked() && FDesignForm && FDesignForm->HandleAllocated()) {
    Hook();
    FRedrawRequest = true;
  }
  if (FAutoUpdate) {
    FRedrawRequest = true;
    DrawConnections();
  }
}

bool TZelDesigner::IconInsideClient() {
  if (!FDesignForm) return false;
  const TRect client = static_cast<TControl*>(FDesignForm)->GetClientRect();
  const TPoint p = DesignPos(this);
  // Only the icon's top left corner counts, so an icon cut off at the lower or right edge is still
  // inside.
  return PtInRect(&client, p) != FALSE;
}

void TZelDesigner::RefreshForm() {
  if (!FDesignForm || !FDesignForm->HandleAllocated()) return;
  HWND form = FDesignForm->GetHandle();
  // Child windows that belong to no control (those of a foreign class) are painted
  // again too.
  for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (!FindControl(child)) InvalidateRect(child, nullptr, TRUE);
  FDesignForm->Repaint();
}

void TZelDesigner::DrawConnections() {
  // Nothing is drawn while a top-level window of this class exists. The request stays set, so a
  // later call draws.
  if (FindWindowA("TProgressForm", nullptr)) return;
  if (ZelDesignFullRedraw) FRedrawRequest = true;
  if (!Designing() || !FRedrawRequest || !FActive || !FIconVisible || !FDesignForm) return;
  if (!FDesignForm->HandleAllocated()) return;
  // Comes before any drawing: it removes the old lines, and run later it would wipe the new ones.
  RefreshForm();
  TCanvas* canvas = FDesignForm->GetCanvas();
  // The form paints with the same canvas: its tools are left as they were.
  TPen* pen = canvas->GetPen();
  TBrush* brush = canvas->GetBrush();
  const TColor penColor = pen->GetColor(), brushColor = brush->GetColor();
  const int penWidth = pen->GetWidth();
  const TPenStyle penStyle = pen->GetStyle();
  const TBrushStyle brushStyle = brush->GetStyle();
  pen->SetColor(FColor);
  pen->SetWidth(FLineWidth);
  pen->SetStyle(psSolid);
  // Both loops below depend on this scan: the first reads the port flags by component index, the
  // second the pairs.
  BuildConnections();
  for (int i = 0; i < FScanOwner->GetComponentCount(); ++i) {
    const uint32_t flags = GetPortFlags(i);
    if (flags) DrawPorts(FScanOwner->GetComponents(i), flags & InputPort, flags & OutputPort);
  }
  for (const auto& [source, target] : FConnections) DrawConnection(source, target);
  pen->SetColor(penColor);
  pen->SetWidth(penWidth);
  pen->SetStyle(penStyle);
  brush->SetColor(brushColor);
  brush->SetStyle(brushStyle);
  ZelDesignFullRedraw = false;
  FRedrawRequest = false;
}

void TZelDesigner::BuildConnections() {
  // Reading properties and calling checks runs other code, which could ask for a drawing; a nested
  // scan would clear the lists this one is filling.
  if (FBuilding || !FScanOwner) return;
  FBuilding = true;
  const auto& kinds = ConnectionKinds();
  // Rebuilt on each scan, so kinds registered later and groups changed in the options window are
  // taken in. A disabled kind gives neither ports nor lines.
  FKindEnabled.assign(kinds.size(), true);
  for (size_t k = 0; k < kinds.size(); ++k)
    if (FDisabledGroups && FDisabledGroups->IndexOf(kinds[k]->Group) >= 0) FKindEnabled[k] = false;
  const int count = FScanOwner->GetComponentCount();
  FPortFlags.assign(size_t(count), 0);
  FConnections.clear();
  auto excluded = [](const TZelConnectionKind& Kind, TComponent* Source, TComponent* Target) {
    for (const auto& rule : ConnectionExclusions())
      if (rule->Side == Kind.Side && SameText(rule->PropName, Kind.PropName) &&
          Source->ClassType().InheritsFrom(*rule->SourceClass) &&
          Target->ClassType().InheritsFrom(*rule->TargetClass) && (!rule->Check || rule->Check(Source, Target)))
        return true;
    return false;
  };
  for (int i = 0; i < count; ++i) {
    TComponent* c = FScanOwner->GetComponents(i);
    for (size_t k = 0; k < kinds.size(); ++k) {
      if (!FKindEnabled[k]) continue;
      const TZelConnectionKind& kind = *kinds[k];
      // The side tells which end owns the property. For sdSource the scanned component is the
      // source and its property names the target; otherwise it is the target and its property
      // names the source.
      const bool sourceSide = kind.Side == sdSource;
      const TClassInfo* own = sourceSide ? kind.SourceClass : kind.TargetClass;
      const TClassInfo* other = sourceSide ? kind.TargetClass : kind.SourceClass;
      // The class must also publish the property, so a kind registered for a base class passes
      // over descendants without it.
      if (!c->ClassType().InheritsFrom(*own) || !c->ClassType().FindProp(kind.PropName)) continue;
      TPropValue value;
      GetPropValue(c, kind.PropName, value);
      // Null when the property does not hold an object; the component then still gets ports but no
      // line.
      const auto* refersTo = std::get_if<TObject*>(&value);
      for (int j = 0; j < count; ++j) {
        if (j == i) continue;
        TComponent* x = FScanOwner->GetComponents(j);
        if (!x->ClassType().InheritsFrom(*other)) continue;
        TComponent* source = sourceSide ? c : x;
        TComponent* target = sourceSide ? x : c;
        if (excluded(kind, source, target)) continue;
        if (kind.Check && !kind.Check(source, target)) continue;
        // Ports show what could be connected, lines what is. With component 0 as source and 2 as
        // target, 0 gets the output half and 2 the input half even if the property is empty; the
        // pair is added only when the property refers to that very component.
        FPortFlags[size_t(sourceSide ? i : j)] |= OutputPort;
        FPortFlags[size_t(sourceSide ? j : i)] |= InputPort;
        if (refersTo && *refersTo == x) FConnections.emplace_back(source, target);
      }
    }
  }
  FValid = true;
  FBuilding = false;
}

// Gives the rectangle in the form's client coordinates. A control's bounds are relative to its
// parent, so nested ones are converted, by the system when both windows exist, else by adding up
// the parents' offsets. Non-visual components have only their design position and the fixed icon
// size.
TRect TZelDesigner::ComponentRect(TComponent* Component) {
  if (auto* control = dynamic_cast<TControl*>(Component)) {
    TRect r = control->GetBoundsRect();
    TWinControl* parent = control->GetParent();
    if (!parent || parent == FDesignForm) return r;
    if (parent->HandleAllocated() && FDesignForm->HandleAllocated()) {
      MapWindowPoints(parent->GetHandle(), FDesignForm->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
      return r;
    }
    for (TWinControl* p = parent; p && p != FDesignForm; p = p->GetParent()) OffsetRect(&r, p->GetLeft(), p->GetTop());
    return r;
  }
  const TPoint p = DesignPos(Component);
  return Bounds(p.x, p.y, IconSize, IconSize);
}

// A windowed control needs an existing, visible window; a control without one is judged by its own
// Visible and then by its parents. The walk ends at the form, so the form's own visibility plays
// no part.
bool TZelDesigner::ControlShowing(TControl* Control) {
  for (TControl* c = Control; c; c = c->GetParent()) {
    if (dynamic_cast<TCustomForm*>(c)) return true;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      if (!w->HandleAllocated() || !IsWindowVisible(w->GetHandle())) return false;
    } else if (!c->GetVisible()) {
      return false;
    }
  }
  return true;
}

void TZelDesigner::DrawPorts(TComponent* Component, bool Input, bool Output) {
  if (auto* control = dynamic_cast<TControl*>(Component))
    if (!ControlShowing(control)) return;
  TCanvas* canvas = FDesignForm->GetCanvas();
  canvas->GetBrush()->SetColor(PortColor);
  canvas->GetBrush()->SetStyle(bsSolid);
  for (const TRect& r : zeldesign::PortSquares(ComponentRect(Component), Input, Output)) canvas->FillRect(r);
}

void TZelDesigner::DrawConnection(TComponent* A, TComponent* B) {
  const std::vector<TPoint> points = zeldesign::ConnectionPoints(ComponentRect(A), ComponentRect(B), FMargin);
  TCanvas* canvas = FDesignForm->GetCanvas();
  canvas->Polyline(std::span<const TPoint>(points.data(), points.size()));
  // The last point is the component's edge: the pen stops just before it.
  for (const auto& [from, to] : zeldesign::ArrowStrokes(points.back())) {
    canvas->MoveTo(from.x, from.y);
    canvas->LineTo(to.x, to.y);
  }
}

// ------------------------------------------------------------------ caption button

TRect TZelDesigner::ButtonRect() {
  return zeldesign::CaptionButtonRect(ZelDesignNewLook, FDesignForm->GetWidth(), 0, zeldesign::SystemCaptionMetrics());
}

void TZelDesigner::RedrawFrame() {
  if (FDesignForm && FDesignForm->HandleAllocated())
    RedrawWindow(FDesignForm->GetHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// Paints through a window DC, whose origin is the frame's corner, matching ButtonRect. Each
// Frame3D call draws one border and shrinks r, so the final fill covers just the inside.
void TZelDesigner::DrawButton(bool Pushed) {
  HWND window = GetHookedWindow();
  if (!window || IsIconic(window)) return;
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  TOwned<TCanvas> canvas(NewObject<TCanvas>());
  canvas->SetHandle(dc);
  TRect r = ButtonRect();
  const bool newLook = ZelDesignNewLook;
  if (!newLook) {
    // The old look sets the button off from the caption with a black line.
    canvas->GetPen()->SetColor(clBlack);
    canvas->GetPen()->SetWidth(1);
    canvas->MoveTo(r.left, r.top);
    canvas->LineTo(r.left, r.bottom);
    ++r.left;
  }
  if (Pushed) {
    if (newLook) Frame3D(canvas.get(), r, clBlack, clBtnHighlight, 1);
    Frame3D(canvas.get(), r, clBtnShadow, clBtnFace, 1);
  } else {
    Frame3D(canvas.get(), r, clBtnHighlight, newLook ? clBlack : clBtnShadow, 1);
    Frame3D(canvas.get(), r, clBtnFace, clBtnShadow, 1);
  }
  canvas->GetBrush()->SetColor(clBtnFace);
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->FillRect(r);
  // The canvas outlives the DC by a few lines, so it gives the handle up before the DC is
  // released.
  canvas->SetHandle(nullptr);
  ReleaseDC(window, dc);
}

bool TZelDesigner::InButton(LPARAM ScreenPoint) {
  RECT window;
  if (!GetWindowRect(GetHookedWindow(), &window)) return false;
  // The halves are read as signed because screen coordinates are negative on monitors left of or
  // above the primary one: a low word of 0xFFF6 is x = -10.
  const POINT p{short(LOWORD(ScreenPoint)) - window.left, short(HIWORD(ScreenPoint)) - window.top};
  const TRect r = ButtonRect();
  return PtInRect(&r, p) != FALSE;
}

// ------------------------------------------------------------------- height switch

void TZelDesigner::SwitchHeight() {
  if (!FDesignForm) return;
  std::vector<int> bottoms;
  for (int i = 0; i < FScanOwner->GetComponentCount(); ++i)
    bottoms.push_back(ComponentRect(FScanOwner->GetComponents(i)).bottom);
  const int height = zeldesign::SwitchedHeight(!IconInsideClient(), FDesignForm->GetClientHeight(), FRuntimeHeight,
                                               bottoms, DesignPos(this).y);
  // The icon may stand less than 5 pixels from the top, which gives a negative height; zero is the
  // least the form gets.
  FDesignForm->SetClientHeight(std::max(height, 0));
}

void TZelDesigner::ConfineCursor() {
  if (!FDesignForm || !FDesignForm->HandleAllocated()) return;
  RECT r;
  GetClientRect(FDesignForm->GetHandle(), &r);
  MapWindowPoints(FDesignForm->GetHandle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  RECT present;
  // This runs on every mouse move in height mode, so the clip is set only when it differs from the
  // client area.
  if (!GetClipCursor(&present) || !EqualRect(&present, &r)) ClipCursor(&r);
  FCursorClipped = true;
}

// Can be called at any time, in or out of the mode. Only a clip set by ConfineCursor is released,
// and the beep sounds only when a running mode was cancelled.
void TZelDesigner::EndHeightMode(bool Cancelled) {
  const bool was = FHeightMode;
  FHeightMode = false;
  if (FCursorClipped) {
    ClipCursor(nullptr);
    FCursorClipped = false;
  }
  if (was && Cancelled && FSound) MessageBeep(MB_ICONHAND);
}

// ------------------------------------------------------------------ options window

void TZelDesigner::ShowOptions() {
  // FOptionsForm keeps a second window from opening and also tells WndProc that activation changes
  // come from this window.
  if (FOptionsForm || !FDesignForm) return;
  TOwned<TZelDesignerForm> form(NewObject<TZelDesignerForm>(nullptr));
  form->Designer = this;
  RECT window;
  GetWindowRect(FDesignForm->GetHandle(), &window);
  const TRect button = ButtonRect();
  const TPoint clientTop = FDesignForm->ClientToScreen(Point(0, 0));
  // Lines up the window's right edge with the button's, but keeps it on screen at the left: 100 +
  // 342 - 300 gives 142, and anything below 1 becomes 1.
  form->SetLeft(std::max(1, int(window.left + button.right - form->GetWidth())));
  form->SetTop(clientTop.y);
  FOptionsForm = form.get();
  try {
    form->ShowModal();
  } catch (...) {
    // The window is freed on leaving; a pointer left behind would dangle and block every later
    // opening.
    FOptionsForm = nullptr;
    throw;
  }
  FOptionsForm = nullptr;
  // The activation going back to the form may drop the confinement that the window's
  // hiding set (the system lets a clip go with a change of the foreground window, on
  // X11 even after the change has been handled): once that has settled, confine again.
  if (FHeightMode && GetHooked()) PostMessageA(GetHookedWindow(), ConfineMessage(), 0, 0);
}

// ----------------------------------------------------------------- hooked messages

void TZelDesigner::WndProc(TMessage& Message) {
  if (Message.Msg == ConfineMessage()) {
    // The message was posted, so the mode may have ended before it arrives.
    if (FHeightMode) ConfineCursor();
    return;
  }
  switch (Message.Msg) {
    case WM_SIZE: {
      // The base handles the message first, so the icon test below sees the new client size.
      TZelWndProcComponent::WndProc(Message);
      if (FShowButton) RedrawFrame();
      const bool visible = IconInsideClient();
      if (visible != FIconVisible) {
        FIconVisible = visible;
        if (!visible) {
          // DrawConnections cannot do this, as it returns at once when the icon is out of view;
          // the old lines are wiped directly.
          RefreshForm();
        } else {
          ZelDesignFullRedraw = true;
          DrawConnections();
        }
      }
      return;
    }
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP: {
      const bool activating = Message.Msg == WM_ACTIVATE ? LOWORD(Message.WParam) != WA_INACTIVE : Message.WParam != 0;
      // The options window going hands the activation back to the form: that does not
      // cancel the height mode that window has just started.
      if (activating) {
        if (FHeightMode && !FOptionsForm) EndHeightMode(true);
        else ZelDesignFullRedraw = true;
      }
      TZelWndProcComponent::WndProc(Message);
      // The form has lost the activation to its options window; this keeps its caption painted as
      // active meanwhile.
      if (FOptionsForm) SendMessageA(GetHookedWindow(), WM_NCACTIVATE, TRUE, 0);
      return;
    }
    case WM_NCHITTEST:
      if (FTracking) {
        // While the button is held, every point counts as caption, so moves and the release keep
        // arriving as non-client messages even over the client area.
        Message.Result = HTCAPTION;
        return;
      }
      break;
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      // The frame is painted first, or it would cover the button.
      TZelWndProcComponent::WndProc(Message);
      if (FShowButton) DrawButton(false);
      return;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
      if (FShowButton && Message.WParam == HTCAPTION && InButton(Message.LParam)) {
        ::SetFocus(GetHookedWindow());
        // The press is swallowed, so the system does not start dragging or maximising the window
        // or open its menu.
        FTracking = true;
        FPushed = true;
        DrawButton(true);
        Message.Result = 0;
        return;
      }
      break;
    case WM_NCMOUSEMOVE:
      if (FTracking) {
        const bool inside = InButton(Message.LParam);
        if (inside != FPushed) {
          FPushed = inside;
          DrawButton(inside);
        }
        Message.Result = 0;
        return;
      }
      break;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
      if (FTracking) {
        // Tracking ends before the action: the options window runs its own message loop, during
        // which the hit test must answer normally again.
        FTracking = false;
        FPushed = false;
        DrawButton(false);
        Message.Result = 0;
        if (InButton(Message.LParam)) {
          // A left click switches the height while the designer is active; a right click, or a
          // left click while it is inactive, opens the options.
          if (Message.Msg == WM_NCLBUTTONUP && FActive) SwitchHeight();
          else ShowOptions();
        }
        return;
      }
      break;
    case WM_MOUSEMOVE:
      if (FHeightMode) {
        // The system lets a clip go when the foreground window changes: the pointer
        // moving over the form puts it back.
        ConfineCursor();
        FHeightY = short(HIWORD(Message.LParam));
        if (DesignEnvironment().DrawHeightMode) DesignEnvironment().DrawHeightMode(this, FHeightY);
      }
      break;
    case WM_LBUTTONDOWN:
      if (FHeightMode) {
        // A click takes the height and lets the cursor go.
        const int y = short(HIWORD(Message.LParam));
        // The mode is over before the height is handed on, so the cursor is free during the call.
        // The click itself does not reach the form.
        EndHeightMode(false);
        if (DesignEnvironment().TakeHeight) DesignEnvironment().TakeHeight(this, y);
        Message.Result = 0;
        return;
      }
      break;
    default: break;
  }
  TZelWndProcComponent::WndProc(Message);
}

// ------------------------------------------------------------------ options window

TZelDesignerForm::TZelDesignerForm(TComponent* AOwner) : TForm(AOwner) {
  // The handlers are registered under names so that they can be bound by name; the two selection
  // buttons share SelectAll.
  RegisterMethod<TNotifyEvent>("FormShow", [this](TObject* Sender) { FormShow(Sender); });
  RegisterMethod<TNotifyEvent>("FormHide", [this](TObject* Sender) { FormHide(Sender); });
  RegisterMethod<TNotifyEvent>("CheckBoxClick", [this](TObject* Sender) { CheckBoxClick(Sender); });
  RegisterMethod<TNotifyEvent>("btnAllClick", [this](TObject*) { SelectAll(true); });
  RegisterMethod<TNotifyEvent>("btnNoneClick", [this](TObject*) { SelectAll(false); });
  RegisterMethod<TNotifyEvent>("btnHeightClick", [this](TObject* Sender) { btnHeightClick(Sender); });
}

void TZelDesignerForm::AfterConstruction() {
  TForm::AfterConstruction();
  ckbActive = dynamic_cast<TCheckBox*>(FindComponent("ckbActive"));
  ckbAuto = dynamic_cast<TCheckBox*>(FindComponent("ckbAuto"));
  ckbSound = dynamic_cast<TCheckBox*>(FindComponent("ckbSound"));
  GroupBox = dynamic_cast<TListBox*>(FindComponent("GroupBox"));
  btnAll = dynamic_cast<TButton*>(FindComponent("btnAll"));
  btnNone = dynamic_cast<TButton*>(FindComponent("btnNone"));
  btnHeight = dynamic_cast<TButton*>(FindComponent("btnHeight"));
  btnClose = dynamic_cast<TButton*>(FindComponent("btnClose"));
  // A control of the wrong class counts as missing. After this test the other methods use the
  // pointers without checking them.
  if (!ckbActive || !ckbAuto || !ckbSound || !GroupBox || !btnAll || !btnNone || !btnHeight || !btnClose)
    throw EReadError("The designer's options window lacks a control");
}

// Fills the window from the designer. Each group is listed once, in order of registration, and is
// selected when it is not disabled. The list of disabled groups exists only once InitDesigner has
// run.
void TZelDesignerForm::FormShow(TObject*) {
  if (!Designer) return;
  ckbActive->SetChecked(Designer->GetActive());
  ckbAuto->SetChecked(Designer->GetAutoUpdate());
  ckbSound->SetChecked(Designer->GetSound());
  btnHeight->SetEnabled(Designer->GetActive());
  TStrings* items = GroupBox->GetItems();
  items->Clear();
  for (const auto& kind : ConnectionKinds())
    if (items->IndexOf(kind->Group) < 0) items->Add(kind->Group);
  for (int i = 0; i < items->GetCount(); ++i)
    GroupBox->SetSelected(i, Designer->GetDisabledGroups()->IndexOf(items->GetStrings(i)) < 0);
}

void TZelDesignerForm::FormHide(TObject*) {
  if (!Designer) return;
  TStringList* disabled = Designer->GetDisabledGroups();
  // The designer stores the opposite of the selection: with groups A and B listed and only B
  // selected, the list becomes just A.
  disabled->Clear();
  TStrings* items = GroupBox->GetItems();
  for (int i = 0; i < items->GetCount(); ++i)
    if (!GroupBox->GetSelected(i)) disabled->Add(items->GetStrings(i));
  Designer->FValid = false;
  // The height button has started the mode before the window closes. The cursor is confined and
  // the first mark drawn at its present height, without waiting for a mouse move.
  if (Designer->FHeightMode) {
    Designer->ConfineCursor();
    POINT p;
    GetCursorPos(&p);
    const TPoint client = Designer->FDesignForm->ScreenToClient(p);
    Designer->FHeightY = client.y;
    if (DesignEnvironment().DrawHeightMode) DesignEnvironment().DrawHeightMode(Designer, client.y);
  }
  ZelDesignFullRedraw = true;
}

// The check boxes take effect at once, whereas the group selection is taken over only when the
// window hides.
void TZelDesignerForm::CheckBoxClick(TObject* Sender) {
  if (!Designer) return;
  if (Sender == ckbActive) {
    Designer->SetActive(ckbActive->GetChecked());
    btnHeight->SetEnabled(ckbActive->GetChecked());
  } else if (Sender == ckbAuto) {
    Designer->SetAutoUpdate(ckbAuto->GetChecked());
  } else if (Sender == ckbSound) {
    Designer->SetSound(ckbSound->GetChecked());
  }
}

void TZelDesignerForm::SelectAll(bool Value) {
  for (int i = 0; i < GroupBox->GetItems()->GetCount(); ++i) GroupBox->SetSelected(i, Value);
}

void TZelDesignerForm::btnHeightClick(TObject*) {
  // Starts the mode before closing, because FormHide checks it to confine the cursor and WndProc
  // must not take the returning activation for a cancel.
  if (Designer) Designer->StartHeightMode();
  SetModalResult(mrOk);
}
