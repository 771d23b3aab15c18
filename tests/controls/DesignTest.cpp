// The connection designer: its run-time height rule, its geometry as pure results, and
// at design time on a real shown form the lines, ports and caption button read back
// from the window, the height switch, the options window and the cursor confinement.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "../support/StoredText.h"
#include "ControlsFixture.h"
#include "classlib/Exceptions.h"
#include "classlib/FormReader.h"
#include "classlib/Properties.h"
#include "controls/ZelDesign.h"

namespace {

using namespace ctltest;
using zeldesign::TCaptionMetrics;

// Two classes the tests connect: a source whose Target names a target.
class TProbeTarget : public TZelNonVisualComponent {
  DECLARE_CLASS(TProbeTarget, TZelNonVisualComponent)
  using TZelNonVisualComponent::TZelNonVisualComponent;
  // The table is empty because nothing refers to a property of the target. Only its class matters
  // when connections are looked up.
  static std::vector<TPropInfo> PublishedProps() { return {}; }
};
IMPLEMENT_CLASS_PROPS(TProbeTarget, TZelNonVisualComponent)

class TProbeSource : public TZelNonVisualComponent {
  DECLARE_CLASS(TProbeSource, TZelNonVisualComponent)
  using TZelNonVisualComponent::TZelNonVisualComponent;
  TProbeTarget* GetTarget() const { return FTarget; }
  // The setter stores the pointer and tells no one. A designer therefore learns of a new target
  // only when it next looks, which the timer test relies on.
  void SetTarget(TProbeTarget* Value) { FTarget = Value; }
  static std::vector<TPropInfo> PublishedProps() {
    // The name published here is the one the tests pass to RegisterConnectionKind. The two must
    // agree, since the connection kind knows the property only by its name.
    return {published::Object<TProbeSource>("Target", &TProbeSource::GetTarget, &TProbeSource::SetTarget)};
  }

 private:
  TProbeTarget* FTarget = nullptr;
};
IMPLEMENT_CLASS_PROPS(TProbeSource, TZelNonVisualComponent)

int32_t At16(int X, int Y) { return int32_t(uint32_t(uint16_t(X)) | (uint32_t(uint16_t(Y)) << 16)); }

// This reads what is on the screen, unlike Snapshot, which asks the control to paint itself; lines
// drawn directly on the window are found this way. With WholeWindow the origin is the window's
// outer corner, so the caption can be probed. A point outside the visible area makes GetPixel
// return CLR_INVALID, which the mask turns into 0xFFFFFF, the same as white.
TColor WindowPixel(HWND Window, int X, int Y, bool WholeWindow = false) {
  HDC dc = WholeWindow ? GetWindowDC(Window) : GetDC(Window);
  const COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Window, dc);
  return TColor(c & 0xFFFFFF);
}
TColor Sys(int Index) { return TColor(GetSysColor(Index) & 0xFFFFFF); }

// These are the designer's default line colour and the colour of its ports. Blue is the highest
// byte, so 0x800000 is a dark blue.
constexpr TColor kRed = 0x0000FF, kNavy = 0x800000;

// Keeps the designer tests apart from each other. Connection kinds, exclusions, the environment's
// hooks, the look flag and the message box handler are all global, so SetUp puts them into a known
// state and TearDown clears or restores them. Most drawing tests register a kind, build the form
// with DesignedForm and then call SetDesigning, the step that starts the designer's work.
class DesignTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Message boxes are recorded instead of shown, since a real one would wait for a user. The
    // handler captures the fixture and must be taken out again before the fixture goes.
    FPreviousBox = SetMessageBoxHandler([this](const std::string& Text, const std::string&, UINT Flags) {
      FBoxes.push_back(Text);
      FBoxFlags = Flags;
      return IDOK;
    });
    ConnectionKinds().clear();
    ConnectionExclusions().clear();
    DesignEnvironment() = {};
    // One test switches to the old look, so the flag is set anew for each test.
    ZelDesignNewLook = true;
  }
  void TearDown() override {
    // The forms are freed first, while the handler and the registries are still in place for
    // anything a designer does as it is destroyed.
    ControlsTest::TearDown();
    SetMessageBoxHandler(FPreviousBox);
    ConnectionKinds().clear();
    ConnectionExclusions().clear();
    DesignEnvironment() = {};
    // A test that stops in the height mode could leave the pointer confined for the tests after
    // it. Passing null lifts any clip.
    ClipCursor(nullptr);
  }

  // A shown form with a source at (20, 20), a target at (150, 100) and a designer at
  // (10, 250), below the client area, with the source naming the target.
  TCustomForm* DesignedForm(bool Caption = false) {
    TCustomForm* form = NewForm(300, 200, 40, 40);
    if (Caption) form->SetBorderStyle(bsSingle);
    // The height is set after the border style, because a caption and border take space from the
    // window's outer height. The client area is 200 high in both variants.
    form->SetClientHeight(200);
    FSource = NewObject<TProbeSource>(form);
    FSource->SetDesignInfo(At16(20, 20));
    FTarget = NewObject<TProbeTarget>(form);
    FTarget->SetDesignInfo(At16(150, 100));
    FSource->SetTarget(FTarget);
    FDesigner = NewObject<TZelDesigner>(form);
    // Row 150 is inside the client height of 200, so the designer starts out in sight, and the
    // first click on the height button shrinks the form.
    FDesigner->SetDesignInfo(At16(10, 150));
    FDesigner->SetSound(false);
    // The form is shown at run time, without design mode. Tests can check first that nothing is
    // drawn or hooked and then switch over.
    form->Show();
    Pump();
    return form;
  }

  std::vector<std::string> FBoxes;
  UINT FBoxFlags = 0;
  TMessageBoxHandler FPreviousBox;
  TProbeSource* FSource = nullptr;
  TProbeTarget* FTarget = nullptr;
  TZelDesigner* FDesigner = nullptr;
};

// ------------------------------------------------------------------------ run time

TEST_F(DesignTest, AtRunTimeOnlyAPositiveRuntimeHeightIsTaken) {
  struct Case {
    int runtimeHeight;
    int clientHeight;
  } cases[] = {{-1, 200}, {120, 120}, {0, 200}, {-5, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtimeHeight);
    TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    // The window is made before the text is read, so that its procedure can be compared before and
    // after. An unchanged procedure proves that the designer did not hook the form at run time.
    form->HandleNeeded();
    const LONG_PTR proc = GetWindowLongPtrA(form->GetHandle(), GWLP_WNDPROC);
    ReadComponentText(form.get(),
                      "object Host: TForm\n  ClientWidth = 240\n  ClientHeight = 200\n"
                      "  object ZelDesigner1: TZelDesigner\n    Left = 8\n    Top = 180\n"
                      "    RuntimeHeight = " +
                          std::to_string(c.runtimeHeight) + "\n  end\nend\n");
    auto* designer = dynamic_cast<TZelDesigner*>(form->FindComponent("ZelDesigner1"));
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(form->GetClientHeight(), c.clientHeight);
    // Left and Top of a non-visual component are kept together in its design info: 8 in the low
    // word and 180 in the high word.
    EXPECT_EQ(designer->GetDesignInfo(), At16(8, 180));
    EXPECT_EQ(designer->GetTimer(), nullptr);
    EXPECT_FALSE(designer->GetHooked());
    EXPECT_EQ(GetWindowLongPtrA(form->GetHandle(), GWLP_WNDPROC), proc);
  }
}

TEST_F(DesignTest, DefaultsAndThePublishedTableRoundTrip) {
  TCustomForm* form = NewForm(100, 100);
  auto* d = NewObject<TZelDesigner>(form);
  EXPECT_TRUE(d->GetActive() && d->GetAutoUpdate() && d->GetSound());
  EXPECT_FALSE(d->GetUpdate() || d->GetShowButton());
  EXPECT_EQ(d->GetColor(), kRed);
  EXPECT_EQ(d->GetLineWidth(), 1);
  EXPECT_EQ(d->GetMargin(), 6);
  EXPECT_EQ(d->GetRuntimeHeight(), -1);

  // Written through the table with other values, read into a new form, the same.
  const std::vector<std::pair<const char*, TPropValue>> values = {
      {"Active", int64_t(0)},       {"AutoUpdate", int64_t(0)},    {"Sound", int64_t(0)},
      {"Color", int64_t(0x00FF00)}, {"LineWidth", int64_t(3)},     {"Margin", int64_t(9)},
      {"ShowButton", int64_t(1)},   {"RuntimeHeight", int64_t(77)}};
  std::string text = "object Host: TForm\n  object D: TZelDesigner\n";
  // Each value goes through the table and back before it is written as text. What reaches the
  // reader is therefore what the designer really holds, and every value differs from its default,
  // so a property that was skipped would show.
  for (const auto& [name, value] : values) {
    ASSERT_TRUE(SetPropValue(d, name, value)) << name;
    TPropValue back;
    ASSERT_TRUE(GetPropValue(d, name, back));
    text += std::string("    ") + name + " = ";
    const TPropInfo* p = d->ClassType().FindProp(name);
    const int64_t v = std::get<int64_t>(back);
    // Enumerations are written by name in form text, and the ones used here are all Boolean. The
    // colour and the sizes are written as decimal numbers, so 0x00FF00 becomes 65280.
    text += p->Kind == TTypeKind::Enumeration ? (v ? "True" : "False") : std::to_string(v);
    text += "\n";
  }
  text += "  end\nend\n";
  TOwned<TForm> other(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  ReadComponentText(other.get(), text);
  auto* read = dynamic_cast<TZelDesigner*>(other->FindComponent("D"));
  ASSERT_NE(read, nullptr);
  for (const auto& [name, value] : values) {
    TPropValue back;
    GetPropValue(read, name, back);
    EXPECT_EQ(std::get<int64_t>(back), std::get<int64_t>(value)) << name;
  }
  EXPECT_EQ(other->GetClientHeight(), 77) << "a positive RuntimeHeight sizes the form";
  EXPECT_TRUE(SetPropValue(read, "Update", int64_t(1)));
  EXPECT_FALSE(read->GetUpdate()) << "Update always reads False";
}

TEST_F(DesignTest, TheOptionsWindowIsReadFromItsDescription) {
  TOwned<TZelDesignerForm> form(NewObject<TZelDesignerForm>(nullptr));
  EXPECT_EQ(form->GetCaption(), "Designer");
  EXPECT_EQ(form->GetClientWidth(), 131);
  EXPECT_EQ(form->GetClientHeight(), 236);
  EXPECT_EQ(form->GetBorderStyle(), bsNone);
  EXPECT_EQ(form->GetFormStyle(), fsStayOnTop);
  struct Case {
    const char* name;
    const char* className;
    const char* caption;
  } cases[] = {
      {"ckbActive", "TCheckBox", "Designer &Active"},
      {"ckbAuto", "TCheckBox", "Auto &Update"},
      {"ckbSound", "TCheckBox", "&Sounds Enabled"},
      {"lblGroups", "TLabel", "Visible groups"},
      {"GroupBox", "TListBox", nullptr},
      {"btnAll", "TButton", "&All"},
      {"btnNone", "TButton", "&None"},
      {"btnHeight", "TButton", "&Height..."},
      {"btnClose", "TButton", "&Close"},
  };
  auto* panel = dynamic_cast<TZelPanel*>(form->FindComponent("Panel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetBevel()->GetBevelOuter(), bvRaised);
  EXPECT_EQ(panel->GetBevel()->GetBevelInner(), bvLowered);
  // Every control sits on the panel, not directly on the form, so the parent is checked as well.
  // The null caption of the list box means that it has none to compare.
  for (const Case& c : cases) {
    auto* control = dynamic_cast<TControl*>(form->FindComponent(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->ClassName(), c.className);
    EXPECT_EQ(control->GetParent(), panel) << c.name;
    if (c.caption) {
      EXPECT_EQ(control->GetCaption(), c.caption);
    }
  }
  EXPECT_TRUE(form->GroupBox->GetMultiSelect());
  EXPECT_TRUE(form->btnClose->GetDefault());
  EXPECT_EQ(form->btnClose->GetModalResult(), mrOk);
}

TEST_F(DesignTest, TheOptionsWindowsDescriptionRoundTripsThroughThePropertyTables) {
  TOwned<TZelDesignerForm> form(NewObject<TZelDesignerForm>(nullptr));
  // Cuts off the first line, which names the object and its class, so descriptions of differently
  // named roots can be compared. The result still begins with the line break, and the text needs
  // at least one for the cut to work.
  auto children = [](const std::string& Text) { return Text.substr(Text.find('\n')); };
  std::string own;
  testsupport::WriteProps(form.get(), "", own);
  const std::string parts = testsupport::Describe(form.get());
  TOwned<TForm> copy(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  // The new text has its own header line, then the form's properties, then the children without
  // their leading line break. The closing line comes along with the children.
  ReadComponentText(copy.get(), "object Copy: TForm\n" + own + children(parts).substr(1));
  std::string copied;
  testsupport::WriteProps(copy.get(), "", copied);
  EXPECT_EQ(copied, own);
  EXPECT_EQ(children(testsupport::Describe(copy.get())), children(parts));
  // Two empty descriptions would also compare equal, so a property of the form and a nested one of
  // the panel must really appear.
  EXPECT_NE(own.find("FormStyle = fsStayOnTop"), std::string::npos);
  EXPECT_NE(parts.find("Bevel.BevelOuter = bvRaised"), std::string::npos);
}

// ------------------------------------------------------------------------- geometry

TEST_F(DesignTest, ConnectionLinesAsPointLists) {
  struct Case {
    const char* name;
    TRect a, b;
    std::vector<TPoint> points;
  } cases[] = {
      {"target right of the source",
       Rect(10, 10, 50, 40),
       Rect(100, 40, 140, 70),
       {{50, 24}, {94, 24}, {94, 54}, {100, 54}}},
      {"same top, target further right but close",
       Rect(100, 10, 140, 40),
       Rect(120, 10, 160, 40),
       {{140, 24}, {114, 24}, {114, 24}, {120, 24}}},
      {"target higher, room below it",
       Rect(100, 100, 140, 130),
       Rect(20, 10, 60, 40),
       {{140, 114}, {146, 114}, {146, 46}, {14, 46}, {14, 24}, {20, 24}}},
      {"target higher, no room below it",
       Rect(100, 30, 140, 60),
       Rect(20, 10, 60, 40),
       {{140, 44}, {146, 44}, {146, 4}, {14, 4}, {14, 24}, {20, 24}}},
      {"target lower, room above it",
       Rect(100, 10, 140, 40),
       Rect(20, 100, 60, 130),
       {{140, 24}, {146, 24}, {146, 94}, {14, 94}, {14, 114}, {20, 114}}},
      {"target lower, no room above it",
       Rect(100, 10, 140, 40),
       Rect(20, 30, 60, 60),
       {{140, 24}, {146, 24}, {146, 66}, {14, 66}, {14, 44}, {20, 44}}},
      {"target reaching past the source's end",
       Rect(10, 50, 40, 80),
       Rect(30, 10, 90, 30),
       {{40, 64}, {96, 64}, {96, 36}, {24, 36}, {24, 19}, {30, 19}}},
      {"same top, target left: around it",
       Rect(100, 10, 140, 40),
       Rect(20, 10, 60, 40),
       {{140, 24}, {146, 24}, {146, 46}, {14, 46}, {14, 24}, {20, 24}}},
  };
  // With a margin of 6, the first case leaves the source at its right edge and middle row, (50,
  // 24), runs to 100 - 6 = 94, changes rows there and ends at the target's left edge, (100, 54). A
  // target further left needs six points: past the wider right edge, across above or below the
  // target, and in from its left. The crossing row is the target's bottom or top, 6 pixels away,
  // so a target ending at 40 gives 46.
  for (const Case& c : cases) {
    const auto points = zeldesign::ConnectionPoints(c.a, c.b, 6);
    ASSERT_EQ(points.size(), c.points.size()) << c.name;
    for (size_t i = 0; i < points.size(); ++i)
      EXPECT_TRUE(points[i].x == c.points[i].x && points[i].y == c.points[i].y)
          << c.name << " point " << i << ": " << points[i].x << "," << points[i].y;
  }
  // The strokes stand 2 and 3 pixels before the tip at (100, 54). GDI leaves out a line's end
  // point, so 53 to 56 colours rows 53 to 55 and 52 to 57 colours rows 52 to 56. Both are centred
  // on row 54.
  const auto arrow = zeldesign::ArrowStrokes(Point(100, 54));
  ASSERT_EQ(arrow.size(), 2u);
  EXPECT_TRUE(arrow[0].first.x == 98 && arrow[0].first.y == 53 && arrow[0].second.x == 98 && arrow[0].second.y == 56);
  EXPECT_TRUE(arrow[1].first.x == 97 && arrow[1].first.y == 52 && arrow[1].second.x == 97 && arrow[1].second.y == 57);
}

TEST_F(DesignTest, PortsComponentPlacesAndCaptionButtons) {
  // Each port is a 5 x 5 square over an edge, centred on the middle row: for rows 10 to 29 that is
  // 19, giving 17 to 22. The input comes first, from 2 pixels left of the rectangle; the output
  // reaches 2 pixels beyond its right edge.
  const auto ports = zeldesign::PortSquares(Rect(10, 10, 50, 30), true, true);
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], Rect(8, 17, 13, 22));
  EXPECT_EQ(ports[1], Rect(47, 17, 52, 22));
  // A component one pixel high still gets a full square, which then starts above it at -2. Without
  // an input, the output is the first entry.
  EXPECT_EQ(zeldesign::PortSquares(Rect(0, 0, 10, 1), false, true)[0], Rect(7, -2, 12, 3));
  EXPECT_TRUE(zeldesign::PortSquares(Rect(0, 0, 10, 10), false, false).empty());

  TCustomForm* form = NewForm(200, 150);
  auto* d = NewObject<TZelDesigner>(form);
  auto* plain = NewObject<TProbeTarget>(form);
  plain->SetDesignInfo(At16(40, 300));
  // A component without a window or size of its own is treated as a 28 x 28 square at its design
  // position, even when that lies below the form's client area.
  EXPECT_EQ(d->ComponentRect(plain), Rect(40, 300, 68, 328));
  auto* panel = NewObject<TZelPanel>(form);
  panel->SetParent(form);
  panel->SetBounds(30, 20, 100, 80);
  auto* inner = NewObject<TZelPanel>(form);
  inner->SetParent(panel);
  inner->SetBounds(5, 7, 20, 10);
  EXPECT_EQ(d->ComponentRect(panel), Rect(30, 20, 130, 100));
  // The rectangle is in the form's coordinates, so a nested control adds its parent's position: 30
  // + 5 = 35 and 20 + 7 = 27.
  EXPECT_EQ(d->ComponentRect(inner), Rect(35, 27, 55, 37));

  const TCaptionMetrics m{18, 18, 4, 4};
  EXPECT_EQ(zeldesign::CaptionButtonRect(true, 300, 0, m), Rect(237, 6, 242, 20));
  EXPECT_EQ(zeldesign::CaptionButtonRect(false, 300, 0, m), Rect(252, 4, 258, 22));
  // The extra 16 moves only the left edge, from 237 to 221. The right edge stays at 242.
  EXPECT_EQ(zeldesign::CaptionButtonRect(true, 300, 16, m), Rect(221, 6, 242, 20));
}

TEST_F(DesignTest, TheHeightSwitchTarget) {
  const std::vector<int> bottoms = {40, 280, 90};
  struct Case {
    bool outside;
    int client, runtime, expected;
  } cases[] = {
      {true, 200, 120, 285},   // the designer out of sight: grow
      {false, 120, 120, 285},  // at its run-time height: grow
      {true, 300, 120, 300},   // growing never shrinks
      {false, 285, 120, 120},  // shrink to the run-time height
      {false, 285, -1, 245},   // none: 5 pixels above the designer at 250
      {false, 285, 0, 245},    // 0 is none too, not a client height of 0
      {false, 285, -5, 245},
  };
  // Growing takes the lowest bottom plus 5, here 280 + 5 = 285, or the present height if that is
  // larger, as with 300. Shrinking takes a positive run-time height, otherwise the designer's top
  // less 5, so 250 gives 245. A form already at its run-time height grows, which makes repeated
  // clicks go back and forth.
  for (const Case& c : cases)
    EXPECT_EQ(zeldesign::SwitchedHeight(c.outside, c.client, c.runtime, bottoms, 250), c.expected)
        << c.outside << " " << c.client << " " << c.runtime;
}

// ---------------------------------------------------------------------- design time

TEST_F(DesignTest, DesignTimeDrawsLinesAndPortsAndRedrawsOnItsTimer) {
  RegisterConnectionKind(sdSource, "Probe", TProbeSource::StaticClass(), "Target", TProbeTarget::StaticClass());
  TCustomForm* form = DesignedForm();
  HWND w = form->GetHandle();
  EXPECT_EQ(WindowPixel(w, 100, 33), kMarker) << "nothing drawn at run time";
  EXPECT_FALSE(FDesigner->GetHooked());

  // Design mode is what makes the designer create its timer, hook the form's window and collect
  // the connections. All of that is expected straight after this call, without messages being
  // pumped.
  form->SetDesigning(true);
  ASSERT_NE(FDesigner->GetTimer(), nullptr);
  EXPECT_EQ(FDesigner->GetTimer()->GetInterval(), 1000);
  EXPECT_TRUE(FDesigner->GetHooked());
  ASSERT_EQ(FDesigner->GetConnections().size(), 1u);
  EXPECT_EQ(FDesigner->GetConnections()[0].first, FSource);
  // Source (20,20)-(48,48): mid row 33; target (150,100)-(178,128): mid row 113.
  struct Probe {
    int x, y;
    TColor color;
  } drawn[] = {
      {100, 33, kRed},   {144, 70, kRed},    {147, 113, kRed},  // the three segments
      {148, 112, kRed},  {147, 115, kRed},                      // the arrow head
      {46, 31, kNavy},   {48, 35, kNavy},                       // the source's output port
      {150, 111, kNavy}, {152, 115, kNavy},                     // the target's input port
      {18, 33, kMarker}, {100, 60, kMarker},                    // no input port on the source
  };
  // The line leaves the source at x = 48 on row 33, turns at 150 - 6 = 144, goes down to row 113
  // and ends at 150. The probes take one point on each part, and the two in the form's own colour
  // show that nothing is drawn elsewhere.
  for (const Probe& p : drawn) EXPECT_EQ(WindowPixel(w, p.x, p.y), p.color) << p.x << "," << p.y;

  FDesigner->SetColor(0x00FF00);
  EXPECT_EQ(WindowPixel(w, 100, 33), TColor(0x00FF00)) << "a property change redraws at once";

  // Compare the colour change above: that goes through the designer, which redraws at once. The
  // source's setter does not tell the designer, so the old line stays until a tick compares the
  // connections again.
  FSource->SetTarget(nullptr);
  EXPECT_EQ(WindowPixel(w, 100, 33), TColor(0x00FF00)) << "the lines wait for the timer";
  // The interval is 1000 ms, so 1300 ms of messages is sure to hold a tick, with some time to
  // spare for the redraw.
  PumpFor(1300);
  EXPECT_EQ(WindowPixel(w, 100, 33), kMarker) << "the tick took the line away";
  EXPECT_EQ(WindowPixel(w, 46, 31), kNavy) << "the ports stay";

  ConnectionKinds()[0]->Group = "Hidden";
  FDesigner->GetDisabledGroups()->Add("Hidden");
  // Neither the changed group name nor the list of disabled groups has to be noticed by itself.
  // Setting Update asks for a fresh look now, although the property reads back as False.
  FDesigner->SetUpdate(true);
  EXPECT_EQ(WindowPixel(w, 46, 31), kMarker) << "a disabled group has no ports";

  FDesigner->SetActive(false);
  FDesigner->GetDisabledGroups()->Clear();
  FSource->SetTarget(FTarget);
  // The wait is longer than one tick, so a timer that still drew while inactive would be caught,
  // with a target set and no group disabled.
  PumpFor(1200);
  EXPECT_EQ(WindowPixel(w, 100, 33), kMarker) << "inactive: nothing drawn";

  FDesigner->SetActive(true);
  EXPECT_EQ(WindowPixel(w, 100, 33), TColor(0x00FF00));
  // The pair must be gone as soon as the target is freed, not at the next tick. Otherwise the
  // designer would hold a pointer to a destroyed component in the meantime.
  FTarget->Free();
  EXPECT_TRUE(FDesigner->GetConnections().empty()) << "a freed component leaves no pair behind";
}

TEST_F(DesignTest, TheFormsWindowMadeAgainIsHookedAgain) {
  RegisterConnectionKind(sdSource, "Probe", TProbeSource::StaticClass(), "Target", TProbeTarget::StaticClass());
  TCustomForm* form = DesignedForm();
  form->SetDesigning(true);
  const HWND old = form->GetHandle();
  // The hook belongs to one window handle and is lost with it. The new window stays unhooked until
  // the next tick finds the change, so the test first sees no hook and then, after the wait, one
  // on the new handle.
  form->RecreateWnd();
  form->HandleNeeded();
  EXPECT_FALSE(FDesigner->GetHooked());
  PumpFor(1300);
  EXPECT_TRUE(FDesigner->GetHooked());
  EXPECT_NE(FDesigner->GetHookedWindow(), old);
  EXPECT_EQ(FDesigner->GetHookedWindow(), form->GetHandle());
  EXPECT_EQ(WindowPixel(form->GetHandle(), 100, 33), kRed);
}

TEST_F(DesignTest, TheCaptionButtonDrawsAndSwitchesTheHeight) {
  RegisterConnectionKind(sdSource, "Probe", TProbeSource::StaticClass(), "Target", TProbeTarget::StaticClass());
  TCustomForm* form = DesignedForm(true);
  form->SetDesigning(true);
  FDesigner->SetShowButton(true);
  Pump();
  HWND w = form->GetHandle();
  RECT wr;
  GetWindowRect(w, &wr);
  const TRect b = FDesigner->ButtonRect();
  const int y = (b.top + b.bottom) / 2;
  // Non-client mouse messages carry screen coordinates, while ButtonRect counts from the window's
  // outer corner. The window's position is added to get from one to the other.
  auto screen = [&](int X, int Y) { return LPARAM(MAKELONG(wr.left + X, wr.top + Y)); };

  // A region parameter of 1 asks for the whole frame to be painted, so the button is drawn now and
  // its raised edges can be read: light and face on the left, shadow and black on the right.
  SendMessageA(w, WM_NCPAINT, 1, 0);
  EXPECT_EQ(WindowPixel(w, b.left, y, true), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(WindowPixel(w, b.right - 1, y, true), TColor(0));
  EXPECT_EQ(WindowPixel(w, b.left + 1, y, true), Sys(COLOR_BTNFACE));
  EXPECT_EQ(WindowPixel(w, b.right - 2, y, true), Sys(COLOR_BTNSHADOW));

  EXPECT_EQ(form->GetClientHeight(), 200);
  SendMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, screen(b.left + 2, y));
  // While the button is held, the hit test goes on answering HTCAPTION, so that the release
  // arrives as a non-client message and can end the tracking.
  EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, screen(b.left + 2, y)), HTCAPTION) << "tracking";
  EXPECT_EQ(WindowPixel(w, b.left, y, true), TColor(0)) << "pushed";
  EXPECT_EQ(WindowPixel(w, b.right - 1, y, true), Sys(COLOR_BTNHIGHLIGHT));
  SendMessageA(w, WM_NCLBUTTONUP, HTCAPTION, screen(b.left + 2, y));
  EXPECT_EQ(WindowPixel(w, b.left, y, true), Sys(COLOR_BTNHIGHLIGHT)) << "up again";
  // The designer at y 150 lies inside: shrink to 5 pixels above it.
  EXPECT_EQ(form->GetClientHeight(), 145);
  EXPECT_EQ(WindowPixel(w, 100, 33), kMarker) << "the designer out of sight takes the lines away";
  // The same screen point still hits the button, because switching the height leaves the window's
  // top edge and width alone.
  SendMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, screen(b.left + 2, y));
  SendMessageA(w, WM_NCLBUTTONUP, HTCAPTION, screen(b.left + 2, y));
  // Now outside: grow to show every component, the target's bottom 128 the lowest
  // but the designer's own square reaching 178.
  EXPECT_EQ(form->GetClientHeight(), 183);
  EXPECT_EQ(WindowPixel(w, 100, 33), kRed) << "back in sight: drawn again";

  // A release outside the button does nothing.
  SendMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, screen(b.left + 2, y));
  // The release is 30 pixels left of the button, still on the caption. The press alone must not
  // switch the height; it takes a release over the button.
  SendMessageA(w, WM_NCLBUTTONUP, HTCAPTION, screen(b.left - 30, y));
  EXPECT_EQ(form->GetClientHeight(), 183);

  // The designer at 150 is in sight at height 183, so the click shrinks the form. Taking 0 as a
  // real height would close the client area completely; it falls back to 150 - 5 = 145 instead.
  FDesigner->SetRuntimeHeight(0);
  SendMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, screen(b.left + 2, y));
  SendMessageA(w, WM_NCLBUTTONUP, HTCAPTION, screen(b.left + 2, y));
  EXPECT_EQ(form->GetClientHeight(), 145) << "a run-time height of 0 is none";

  ZelDesignNewLook = false;
  SendMessageA(w, WM_NCPAINT, 1, 0);
  // The rectangle is asked for again because the old look has another shape and place, so the
  // probes for the new look would miss its edges.
  const TRect old = FDesigner->ButtonRect();
  const int oy = (old.top + old.bottom) / 2;
  EXPECT_EQ(WindowPixel(w, old.left, oy, true), TColor(0)) << "the old look's black line";
  EXPECT_EQ(WindowPixel(w, old.left + 1, oy, true), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(WindowPixel(w, old.right - 1, oy, true), Sys(COLOR_BTNSHADOW));
}

// Whether the cursor is confined to rect once the system has settled. The system drops
// a clip when the foreground window changes, which under X11 may come a while after the
// change; the designer confines again as the pointer moves over the form.
bool Confined(HWND Window, const RECT& Client) {
  // Forty rounds of 50 ms give the system about two seconds. Each round sends a move so that the
  // designer can set the clip again, and only an exact match with the client rectangle counts.
  for (int round = 0; round < 40; ++round) {
    PumpFor(50);
    SendMessageA(Window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 60));
    RECT clip;
    GetClipCursor(&clip);
    if (EqualRect(&clip, &Client)) return true;
  }
  return false;
}

// The options window, driven from a one-shot timer while it runs modal.
std::function<void()> inModal;
// A timer set without a window repeats until it is killed. It is killed before the action runs,
// because the action may pump messages itself and would otherwise be entered again.
void CALLBACK RunInModal(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  if (inModal) inModal();
}

TEST_F(DesignTest, TheOptionsWindowSetsGroupsAndTheHeightModeConfinesTheCursor) {
  RegisterConnectionKind(sdSource, "Probe", TProbeSource::StaticClass(), "Target", TProbeTarget::StaticClass());
  RegisterConnectionKind(sdTarget, "Other", TProbeSource::StaticClass(), "Target", TProbeTarget::StaticClass());
  // The first kind is registered a second time on purpose. The options window must still list its
  // group once, in the order of first registration.
  RegisterConnectionKind(sdSource, "Probe", TProbeSource::StaticClass(), "Target", TProbeTarget::StaticClass());
  TCustomForm* form = DesignedForm(true);
  HWND w = form->GetHandle();
  // The procedure is noted before design mode hooks the window. At the end of the test it shows
  // that the designer put the original back.
  const LONG_PTR formProc = GetWindowLongPtrA(w, GWLP_WNDPROC);
  form->SetDesigning(true);
  FDesigner->SetShowButton(true);
  RECT wr;
  GetWindowRect(w, &wr);
  const TRect b = FDesigner->ButtonRect();
  const LPARAM inside = MAKELONG(wr.left + b.left + 2, wr.top + (b.top + b.bottom) / 2);

  std::vector<std::string> groups;
  bool selected[2] = {};
  TRect placed{};
  // This runs inside the modal loop, when the window exists and is filled. Results are copied to
  // locals because the window is gone once the messages below have returned, and the click on
  // Close is what ends the loop.
  inModal = [&] {
    TZelDesignerForm* options = FDesigner->GetOptionsForm();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->ckbActive->GetChecked() && options->ckbAuto->GetChecked());
    EXPECT_FALSE(options->ckbSound->GetChecked());
    for (int i = 0; i < options->GroupBox->GetItems()->GetCount(); ++i) {
      groups.push_back(options->GroupBox->GetItems()->GetStrings(i));
      if (i < 2) selected[i] = options->GroupBox->GetSelected(i);
    }
    GetWindowRect(options->GetHandle(), &placed);
    // Taking the selection off the second entry is how a group gets disabled, so "Other" must then
    // be the only name in the designer's list.
    options->GroupBox->SetSelected(1, false);
    options->btnClose->Click();
  };
  // The timer has to be set first. Sending the button-up message opens the modal window and does
  // not return until that window is closed, so nothing after it could drive the window.
  SetTimer(nullptr, 0, 200, RunInModal);
  SendMessageA(w, WM_NCRBUTTONDOWN, HTCAPTION, inside);
  SendMessageA(w, WM_NCRBUTTONUP, HTCAPTION, inside);
  EXPECT_EQ(groups, (std::vector<std::string>{"Probe", "Other"}));
  EXPECT_TRUE(selected[0] && selected[1]);
  EXPECT_EQ(placed.right, wr.left + b.right) << "right edge at the button's";
  EXPECT_EQ(placed.top, form->ClientToScreen(Point(0, 0)).y) << "top at the form's client top";
  EXPECT_EQ(FDesigner->GetDisabledGroups()->GetCount(), 1);
  EXPECT_EQ(FDesigner->GetDisabledGroups()->GetStrings(0), "Other");
  EXPECT_EQ(FDesigner->GetOptionsForm(), nullptr);

  // The Height button: the cursor stays inside the form until the mode ends.
  inModal = [&] { FDesigner->GetOptionsForm()->btnHeight->Click(); };
  SetTimer(nullptr, 0, 200, RunInModal);
  SendMessageA(w, WM_NCRBUTTONDOWN, HTCAPTION, inside);
  SendMessageA(w, WM_NCRBUTTONUP, HTCAPTION, inside);
  EXPECT_TRUE(FDesigner->GetHeightMode());
  RECT clip, client;
  GetClientRect(w, &client);
  // The clip rectangle is in screen coordinates, so the client rectangle is converted before
  // comparing. A RECT is passed as its two corner points, hence the count of 2.
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&client), 2);
  EXPECT_TRUE(Confined(w, client)) << "confined to the client area";
  SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_FALSE(FDesigner->GetHeightMode());
  GetClipCursor(&clip);
  EXPECT_FALSE(EqualRect(&clip, &client)) << "an activation ends the mode and frees the cursor";
  // The same move confined the cursor while the mode was on. Sending it once more shows that the
  // mode has really ended and not only the clip.
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(10, 60));
  GetClipCursor(&clip);
  EXPECT_FALSE(EqualRect(&clip, &client)) << "and it stays free";

  // Ending by a click, and by the designer going, frees it too.
  int taken = -1;
  DesignEnvironment().TakeHeight = [&](TZelDesigner*, int Y) { taken = Y; };
  inModal = [&] { FDesigner->GetOptionsForm()->btnHeight->Click(); };
  SetTimer(nullptr, 0, 200, RunInModal);
  SendMessageA(w, WM_NCRBUTTONDOWN, HTCAPTION, inside);
  SendMessageA(w, WM_NCRBUTTONUP, HTCAPTION, inside);
  EXPECT_TRUE(Confined(w, client));
  // The click's row in the client area is what TakeHeight receives, here 70. The same click ends
  // the mode and frees the cursor.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 70));
  EXPECT_EQ(taken, 70);
  EXPECT_FALSE(FDesigner->GetHeightMode());
  GetClipCursor(&clip);
  EXPECT_FALSE(EqualRect(&clip, &client));

  inModal = [&] { FDesigner->GetOptionsForm()->btnHeight->Click(); };
  SetTimer(nullptr, 0, 200, RunInModal);
  SendMessageA(w, WM_NCRBUTTONDOWN, HTCAPTION, inside);
  SendMessageA(w, WM_NCRBUTTONUP, HTCAPTION, inside);
  EXPECT_TRUE(Confined(w, client));
  // The designer is destroyed while the cursor is still confined, so its end has to undo both the
  // clip and the window hook.
  FDesigner->Free();
  GetClipCursor(&clip);
  EXPECT_FALSE(EqualRect(&clip, &client)) << "the designer's end frees the cursor";
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), formProc) << "unhooked";
  // The function is global, and its lambda refers to the fixture, which ends with the test.
  // Clearing it leaves nothing behind to be called later.
  inModal = nullptr;
}

TEST_F(DesignTest, TheEnvironmentsSeamsAndTheTimerFailure) {
  std::vector<std::string> events;
  // This stands in for the environment's answer on whether the form already has a designer. It
  // skips the one that is asking, which is itself among the form's components, and would otherwise
  // refuse the first designer too.
  DesignEnvironment().HasDesigner = [](TCustomForm* Form, TZelDesigner* Designer) {
    for (int i = 0; i < Form->GetComponentCount(); ++i)
      if (Form->GetComponents(i) != Designer && dynamic_cast<TZelDesigner*>(Form->GetComponents(i))) return true;
    return false;
  };
  DesignEnvironment().Notify = [&](TZelDesigner*, bool Created) { events.push_back(Created ? "init" : "done"); };
  DesignEnvironment().CreateTimer = [](TZelDesigner*) -> TTimer* {
    // The failure is raised where the timer would be made. The designer is expected to show the
    // message once and carry on with its hook and its lines, only without ticks.
    throw EOutOfResources("Not enough timers available");
  };
  RegisterConnectionKind(sdSource, "Probe", TProbeSource::StaticClass(), "Target", TProbeTarget::StaticClass());
  TCustomForm* form = DesignedForm();
  form->SetDesigning(true);
  EXPECT_EQ(FBoxes, std::vector<std::string>{"Not enough timers available"});
  EXPECT_EQ(FBoxFlags, UINT(MB_ICONERROR | MB_OK));
  EXPECT_EQ(FDesigner->GetTimer(), nullptr);
  EXPECT_TRUE(FDesigner->GetHooked()) << "it goes on without the timer";
  EXPECT_EQ(WindowPixel(form->GetHandle(), 100, 33), kRed);
  EXPECT_EQ(events, std::vector<std::string>{"init"});

  try {
    // The refusal comes as an exception out of the creation itself. The event list below still
    // holds one "init" and one "done", so the refused designer announced neither its start nor its
    // end.
    NewObject<TZelDesigner>(form);
    ADD_FAILURE() << "a second designer";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Only one Designer is allowed per Form");
  }
  FDesigner->Free();
  EXPECT_EQ(events, (std::vector<std::string>{"init", "done"}));
  // There is no timer in this test, so the lines can only have been removed by the designer's own
  // destruction.
  EXPECT_EQ(WindowPixel(form->GetHandle(), 100, 33), kMarker) << "its lines go with it";
}

}  // namespace
