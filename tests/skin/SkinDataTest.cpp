// The skin data component: elements built from the probe skin and its variants, the
// stored archive, skin files, and what it asks of the skin manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkinFixtures.h"
#include "probe_skin.h"
#include "classlib/Application.h"
#include "classlib/FormReader.h"
#include "classlib/ImageList.h"
#include "classlib/SysUtils.h"
#include "skin/SkinManager.h"
#include "skin/WinSkinData.h"

using namespace skinfixtures;

namespace {

// TColor and COLORREF hold the channels in the same order, so the result of RGB is cast as it is.
constexpr TColor Rgb(int r, int g, int b) { return TColor(RGB(r, g, b)); }
// The probe skin paints frame f of element e in this colour.
constexpr TColor Probe(int element, int frame) { return Rgb(5 * element, 10 * frame, 0x5A); }

// Records what the skin data asks of the manager.
class TRecordingManager : public ISkinManager {
 public:
  // Keeps a reference, so the log must outlive the manager. The fixture owns it, and TearDown
  // frees the manager before the fixture's members go.
  explicit TRecordingManager(std::vector<std::string>& log) : FLog(log) {}
  void AddSkinData(TSkinData*) override { FLog.push_back("add"); }
  void RemoveSkinData(TSkinData*) override { FLog.push_back("remove"); }
  void AddNonMainSkinData() override { FLog.push_back("non-main"); }
  void SkinForm(TComponent*) override { FLog.push_back("skin form"); }
  void InstallHook() override { FLog.push_back("hook"); }
  void SetCurrentSkinData(TSkinData*) override { FLog.push_back("current"); }
  // Only writes the request down, as in "post 1 after 250". The action never runs, so tests need
  // not wait for the delay and nothing happens behind their backs.
  void PostAction(TSkinAction action, unsigned delay) override {
    FLog.push_back("post " + std::to_string(int(action)) + " after " + std::to_string(delay));
  }
  bool GetActive() const override { return FActive; }
  // Really stores the value besides logging it, because the skin data can read it back through
  // GetActive and may act differently once the manager is active.
  void SetActive(bool value) override {
    FActive = value;
    FLog.push_back(value ? "active" : "inactive");
  }
  void DropCaptionButtons(TSkinData*) override { FLog.push_back("drop buttons"); }

 private:
  std::vector<std::string>& FLog;
  bool FActive = false;
};

class SkinDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each manager the factory makes writes to the same log, so entries run on across
    // FreeSkinManager and a test clears the log itself when it wants a fresh start.
    previous = SetSkinManagerFactory([this] { return std::make_unique<TRecordingManager>(log); });
  }
  void TearDown() override {
    // The manager goes first: it holds a reference to this fixture's log, and the factory being
    // replaced captures this fixture.
    FreeSkinManager();
    SetSkinManagerFactory(previous);
  }

  // Fills the archive and builds the elements directly, without calling the component's own
  // Loaded. EXPECT_TRUE is used because the ASSERT macros only work in functions that return void.
  // The caller owns the result and must keep it as long as it uses the elements.
  static TOwned<TSkinData> Loaded(const std::string& skin) {
    TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
    data->GetArchive()->LoadFromFile(SkinPath(skin + ".skn"));
    EXPECT_TRUE(data->LoadSkin()) << skin;
    return data;
  }

  std::vector<std::string> log;
  TSkinManagerFactory previous;
};

// One row of expectations. The element is borrowed from the skin data, and the numbers are the
// frame count, the four margins clockwise from the left, then Tile and Trans.
struct TElementCase {
  const char* what;
  const TDataSkinObject* element;
  int frames, left, top, right, bottom, tile, trans;
};

// A null element ends this helper at once, so the rows after it go unchecked, but the calling test
// carries on. The margins are compared as one vector so that a failure prints all four together.
void ExpectElements(const std::vector<TElementCase>& cases) {
  for (const auto& c : cases) {
    ASSERT_NE(c.element, nullptr) << c.what;
    EXPECT_EQ(c.element->Frame, c.frames) << c.what;
    EXPECT_EQ((std::vector<int>{c.element->LeftWidth, c.element->TopHeight, c.element->RightWidth,
                                c.element->BottomHeight}),
              (std::vector<int>{c.left, c.top, c.right, c.bottom}))
        << c.what << " margins";
    EXPECT_EQ(c.element->Tile, c.tile) << c.what << " tile";
    EXPECT_EQ(c.element->Trans, c.trans) << c.what << " trans";
  }
}

}  // namespace

TEST_F(SkinDataTest, BuildsTheProbeSkinsElementsWithTheirFramesMarginsAndClamps) {
  auto data = Loaded("probe");
  // A reference into data, valid only while data lives.
  const TSkinElements& e = data->GetElements();
  EXPECT_EQ(e.SkinName, "Probe");
  // To read a row, take "Left": 2 frames, margins of 0 left, 6 top, 0 right and 3 bottom, then
  // Tile 1 and Trans 1. The text in front names the rule the row is there for, such as a cap or a
  // default.
  ExpectElements({
      {"Left", e.Left.get(), 2, 0, 6, 0, 3, 1, 1},
      {"Right: Stretch 0", e.Right.get(), 2, 0, 7, 0, 2, 0, 1},
      {"Top: Stretch 3 is capped", e.Top.get(), 2, 5, 0, 9, 0, 1, 1},
      {"Bottom", e.Bottom.get(), 2, 1, 0, 2, 0, 1, 1},
      {"menuBar", e.MenuBar.get(), 2, 3, 0, 4, 0, 1, 0},
      {"Buttons: Tile 2 stretches", e.Buttons.get(), 5, 3, 5, 4, 6, 0, 1},
      {"MenuItem: its Frame key is not used", e.MenuItem.get(), 5, 2, 0, 2, 0, 0, 0},
      {"Tab.Pane: margins above 4 are 4", e.TabPane.get(), 1, 4, 4, 3, 4, 0, 0},
      {"Headerbar: Frame 0 is 5", e.Headerbar.get(), 5, 0, 0, 0, 0, 0, 0},
      {"Progress: Style 0, Tile 4 is 1", e.Progress.get(), 2, 0, 0, 0, 0, 1, 0},
      {"Progress.Chunk", e.ProgressChunk.get(), 1, 0, 0, 0, 0, 1, 0},
      {"Tabs", e.Tabs.get(), 5, 4, 4, 4, 2, 0, 1},
      {"Scrollbar", e.Scrollbar.get(), 23, 0, 0, 0, 0, 0, 1},
      {"HorzScroll", e.HorzScroll.get(), 4, 0, 0, 0, 0, 0, 0},
      {"HorzScrollThumb", e.HorzScrollThumb.get(), 3, 0, 0, 0, 0, 0, 0},
      {"VertScrollThumb: FrameCount 3 by default", e.VertScrollThumb.get(), 3, 0, 0, 0, 0, 0, 0},
      {"StatusBarEdges", e.StatusBarEdges.get(), 3, 0, 0, 0, 0, 0, 0},
      {"GroupBoxEdge", e.GroupBoxEdge.get(), 2, 0, 0, 0, 0, 0, 0},
      {"ToolBars", e.ToolBars.get(), 5, 0, 0, 0, 0, 0, 0},
      {"Trackbar.ThumbHorz", e.TrackbarThumbHorz.get(), 5, 0, 0, 0, 0, 0, 0},
      {"UpDown.Vert", e.UpDownVert.get(), 8, 0, 0, 0, 0, 0, 0},
      {"Track from the skin", e.Track.get(), 1, 2, 0, 2, 0, 0, 0},
  });
  EXPECT_EQ(e.Top->Image->GetHeight(), 48);
  EXPECT_EQ(e.Tabs->Image2->GetWidth(), 24) << "the pane image";
  // Eight frames of 14 pixels each, in step with the eight frames of UpDown.Vert.
  EXPECT_EQ(e.UpDownHorz->Image2->GetWidth(), 8 * 14) << "the glyph strip";
  EXPECT_EQ(e.GroupBox->BackgroundAlignment, 2);
  EXPECT_EQ(e.GroupBox->BackgroundRightShift, 4);

  const TDataSkinButton& b = *e.Buttons;
  EXPECT_EQ(b.CheckButtonFrame, 12);
  EXPECT_EQ(b.RadioButtonFrame, 8);
  EXPECT_EQ(b.NormalColour, 5);
  EXPECT_EQ(b.PressedColour, -1);
  // The flag says whether the skin gave a colour of its own. The field is filled either way:
  // NormalColour2 below has no flag but holds the skin's ButtonText, so code that cares about the
  // difference must ask the flag.
  EXPECT_FALSE(b.HasNormalColour2);
  EXPECT_TRUE(b.HasMouseOverColour2);
  EXPECT_EQ(b.MouseOverColour2, Rgb(50, 60, 70));
  EXPECT_EQ(b.NormalColour2, Rgb(19, 20, 21)) << "the skin's ButtonText";

  const TDataSkinTitle& t = *e.Title;
  // The values are compared in the order they are listed. TopHeight is -2, so a negative value
  // passes through unchanged here, whereas a negative part of a text colour makes that colour
  // NoColour.
  EXPECT_EQ((std::vector<int>{t.LeftWidth, t.TopHeight, t.RightWidth, t.TextAlignment, t.Textbackground,
                              t.TXTBackleft, t.TXTBackRight, t.FontHeight, t.Frame}),
            (std::vector<int>{11, -2, 13, 1, 1, 4, 5, 17, 2}));
  EXPECT_EQ(t.ActiveTextColour, Rgb(10, 20, 30));
  EXPECT_EQ(t.InactiveTextColour, TDataSkinTitle::NoColour) << "one of its values is negative";

  const TSkinColours& c = e.Colours;
  EXPECT_EQ(c.ButtonFace, Rgb(200, 201, 202));
  EXPECT_EQ(c.Menubar, c.ButtonFace) << "Menubar defaults to the skin's ButtonFace";
  EXPECT_EQ(c.TitleTextNoActive, Rgb(40, 41, 42));
  EXPECT_EQ(c.Extra, (std::vector<TColor>{Rgb(100, 0, 0), Rgb(0, 100, 0)}));
  // Slots are addressed by number and may have gaps: 0 and 9 come from the skin, while 5 lies
  // between them unset and is white.
  EXPECT_EQ(c.Custom[0], Rgb(1, 1, 1));
  EXPECT_EQ(c.Custom[5], clWhite);
  EXPECT_EQ(c.Custom[9], Rgb(9, 9, 9));
  // Frames count from 1 in the probe colours, so this is the colour of the first frame of Top,
  // with 10 in its green channel.
  EXPECT_EQ(e.MainColour, Probe(probeskin::Top, 1)) << "a third into the first frame of Top";
  EXPECT_EQ(data->GetFaceBrush()->GetColor(), c.ButtonFace);
}

// The order of the buttons is part of the contract, since the later checks address them by index:
// 0 to 7 come from the skin's sections and 8 to 10 are the MDI buttons added behind them.
TEST_F(SkinDataTest, CaptionButtonsFollowTheSectionsWithDerivedFramesAndTheMdiButtons) {
  auto data = Loaded("probe");
  struct Expected {
    std::string name;
    int action, frames, visibility1, width;
  };
  // Where a frame count is derived, the image's proportions decide. 64 by 14 is about 4.6 to 1,
  // above 3.8, and gives 6 frames; 60 by 20 is 3 to 1, below it, and gives 3. BUTTON.SHOWN is 60
  // wide too but has 6.
  const std::vector<Expected> expected = {
      {"BUTTON.CLOSE", 0, 4, 0, 64},
      {"BUTTON.MAX", 1, 4, 0, 64},
      {"BUTTON.RESTORE", 1, 4, 0, 64},
      {"BUTTON.MIN", 2, 6, 0, 64},       // 64 x 14 is wider than 3.8 : 1
      {"BUTTON.ICON", 3, 6, 0, 0},       // the icon's image goes
      {"BUTTON.WIDE", 40, 6, 0, 120},    // 120 x 20: 6
      {"BUTTON.SQUAT", 41, 3, 0, 60},    // 60 x 20: 3
      {"BUTTON.SHOWN", -1, 6, -1, 60},   // Action -1 kept by Visibility 0, 6 frames
      {"MDI.MINIMIZE", 7, 4, 100, 48},
      {"MDI.RESTORE", 8, 4, 100, 48},
      {"MDI.CLOSE", 9, 4, 100, 48},
  };
  const auto& buttons = data->GetElements().CaptionButtons;
  // An ASSERT, because the loop and the checks after it index the list and would read past its end
  // if it were shorter.
  ASSERT_EQ(buttons.size(), expected.size()) << "BUTTON.HIDDEN, Button.Radio and BUTTON.CHECKBOX are not buttons";
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& b = *buttons[i];
    EXPECT_EQ(b.Name, expected[i].name);
    EXPECT_EQ(b.Action, expected[i].action) << b.Name;
    EXPECT_EQ(b.Frame, expected[i].frames) << b.Name;
    EXPECT_EQ(b.Visibility1, expected[i].visibility1) << b.Name;
    EXPECT_EQ(b.Image->GetWidth(), expected[i].width) << b.Name;
  }
  EXPECT_EQ(buttons[2]->CombineOp, 3);
  EXPECT_EQ(buttons[0]->CombineOp, -1);
  // The three MDI buttons stand 16 apart, with close at the smallest offset.
  EXPECT_EQ((std::vector<int>{buttons[8]->Xcoord, buttons[9]->Xcoord, buttons[10]->Xcoord}),
            (std::vector<int>{48, 32, 16}));
  // MDI.RESTORE is 48 wide with 4 frames, so each frame is 12 wide and x = 20 falls into its
  // second one. Its frames are 5 to 8 of the whole strip, and the second of those is 6.
  EXPECT_EQ(buttons[9]->Image->GetCanvas()->GetPixels(20, 6), Probe(probeskin::Mdicontrols, 6))
      << "the second third of the MDI strip: its frames 5 to 8";
}

TEST_F(SkinDataTest, ComposesTheComboStripAndCutsTheArrowsFromIt) {
  auto data = Loaded("probe");
  const TSkinElements& e = data->GetElements();
  // Read from the system at run time, because the button's width in the strip follows the scroll
  // bar's. The expectations below are worked out from w for that reason and hold for other scroll
  // bar sizes too.
  const int w = GetSystemMetrics(SM_CXHSCROLL) + 2;
  TBitmap* strip = e.ComboButton->Image.get();
  // Four cells of 50 pixels. The size is asserted first because each pixel position below depends
  // on it.
  ASSERT_EQ(strip->GetWidth(), 200);
  ASSERT_EQ(strip->GetHeight(), 21);
  EXPECT_EQ(e.ComboButton->Style, 2);
  EXPECT_EQ((std::vector<int>{e.ComboButton->LeftWidth, e.ComboButton->RightWidth, e.ComboButton->TopHeight}),
            (std::vector<int>{2, w + 2, 2}));
  // The same two widths as the combo strip's, but swapped: this image is its mirror, with the
  // button on the left.
  EXPECT_EQ((std::vector<int>{e.SunkEdge->LeftWidth, e.SunkEdge->RightWidth}), (std::vector<int>{w + 2, 2}));
  TCanvas* canvas = strip->GetCanvas();
  TCanvas* mirrored = e.SunkEdge->Image->GetCanvas();
  // Cells are numbered from 1 as the probe frames are, so x0 runs through 0, 50, 100 and 150.
  for (int b = 1; b <= 4; ++b) {
    const int x0 = 50 * (b - 1);
    EXPECT_EQ(canvas->GetPixels(x0 + 1, 10), Probe(probeskin::Sunkedge, b)) << "edit frame, cell " << b;
    // The inside of the edit frame stays fuchsia, so that the area for the text can be told from
    // the frame around it.
    EXPECT_EQ(canvas->GetPixels(x0 + 10, 10), TColor(0xFF00FF)) << "the text hole, cell " << b;
    EXPECT_EQ(canvas->GetPixels(x0 + 49, 19), Probe(probeskin::Combobutton, b)) << "button, cell " << b;
    // The button takes the last w pixels of the cell, and the arrow, 9 wide, is centred in it.
    // With w = 19 the arrow starts at x0 + 50 - 19 + 5, which is x0 + 36, and the sample below is
    // taken at x0 + 41.
    const int glyphLeft = x0 + 50 - w + (w - 9) / 2;
    EXPECT_EQ(canvas->GetPixels(glyphLeft + 5, 11), Probe(probeskin::Extras, b)) << "arrow, cell " << b;
    EXPECT_EQ(canvas->GetPixels(glyphLeft, 6), Probe(probeskin::Combobutton, b))
        << "the arrow's fuchsia corner shows the button, cell " << b;
    // The strip is mirrored as a whole and not cell by cell: column 1 of the first cell lands in
    // column 198. The cells of the mirrored image therefore run from right to left.
    EXPECT_EQ(mirrored->GetPixels(199 - (x0 + 1), 10), Probe(probeskin::Sunkedge, b)) << "mirrored, cell " << b;
  }
  const TDataSkinObject& arrows = *e.ComboxArrow;
  EXPECT_EQ(arrows.Frame, 4);
  // Four arrows of 17 pixels each. The loop samples the middle of each one, at 9, 26, 43 and 60.
  ASSERT_EQ(arrows.Image->GetWidth(), 68);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(arrows.Image->GetCanvas()->GetPixels(17 * i + 9, 8), Probe(probeskin::Extras, i + 1)) << i;
  EXPECT_EQ(e.ComboButton->Image2->GetWidth(), 76) << "the mirror of the skin's own button";
}

// Each block loads a probe skin that differs in one respect, so a failure points to the rule
// concerned. The blocks share nothing but the log.
TEST_F(SkinDataTest, VariantsOfTheProbeSkin) {
  {
    auto data = Loaded("probe-tabs1");
    EXPECT_EQ(data->GetElements().Tabs->Style, 1);
    EXPECT_NE(data->GetElements().TabPane, nullptr);
  }
  // The skin data is a temporary here and lives only until the comparison is done, so the element
  // pointer must not be kept.
  EXPECT_EQ(Loaded("probe-tabs1-nopane")->GetElements().TabPane, nullptr);
  {
    auto data = Loaded("probe-compactcombo");
    const TSkinElements& e = data->GetElements();
    EXPECT_EQ(e.ComboButton->Style, 1);
    // With this style there is no mirrored strip at all, so code that draws a combo box must be
    // ready for a null SunkEdge.
    EXPECT_EQ(e.SunkEdge, nullptr);
    EXPECT_EQ(e.ComboxArrow->Frame, 4);
    // RGB(200, 201, 202) is the probe skin's ButtonFace. The pixel at (5, 5) shows that the rest
    // of the button image is left as it was.
    EXPECT_EQ(e.ComboxArrow->Image->GetCanvas()->GetPixels(0, 0), Rgb(200, 201, 202))
        << "fuchsia becomes the skin's ButtonFace";
    EXPECT_EQ(e.ComboxArrow->Image->GetCanvas()->GetPixels(5, 5), Probe(probeskin::Combobutton, 1));
  }
  {
    auto data = Loaded("probe-check4");
    // The count follows from the image's width: 52 / 13 = 4, against 12 in the plain probe skin.
    EXPECT_EQ(data->GetElements().Buttons->CheckButtonFrame, 4) << "52 pixels of 13";
    EXPECT_EQ(data->GetElements().Buttons->RadioButtonFrame, 4);
  }
  {
    auto data = Loaded("probe-notop");
    const TSkinElements& e = data->GetElements();
    // A skin without Top still has the Top object, only with an empty image. Testing the pointer
    // for null is not enough to know that there is something to draw.
    EXPECT_TRUE(e.Top->Image->GetEmpty());
    EXPECT_EQ(e.MainColour, Rgb(200, 201, 202)) << "no Top: the skin's ButtonFace";
    // The margins tell the two sources apart: the track from the skin has 2, 0, 2, 0, and the one
    // from the program's resources has 3 on each side.
    ExpectElements({{"TRACK resource", e.Track.get(), 1, 3, 3, 3, 3, 0, 0},
                    {"TRACKVERT resource", e.TrackVert.get(), 1, 3, 3, 3, 3, 0, 0}});
    EXPECT_EQ(e.Track->Image->GetWidth(), 40);
    EXPECT_EQ(e.TrackVert->Image->GetHeight(), 40);
  }
  {
    auto data = Loaded("probe-trans0");
    const TSkinElements& e = data->GetElements();
    EXPECT_EQ((std::vector<int>{e.Left->Trans, e.Right->Trans, e.Top->Trans, e.Bottom->Trans}),
              (std::vector<int>{0, 0, 0, 0}));
  }
  EXPECT_EQ(Loaded("probe-thickscroll")->GetElements().Scrollbar->Image->GetHeight(), 21);
  {
    auto data = Loaded("probe-frames0");
    const TSkinElements& e = data->GetElements();
    // The lower limit of 1 matters to anything that divides an image's width or height by its
    // frame count.
    EXPECT_EQ((std::vector<int>{e.Left->Frame, e.Top->Frame, e.ProgressChunk->Frame, e.HorzScrollThumb->Frame,
                                e.VertScrollThumb->Frame, e.Headerbar->Frame}),
              (std::vector<int>{1, 1, 1, 1, 1, 1}))
        << "frame counts of 0 or less are 1";
    // With Top cut down to one frame, the main colour is still taken from frame 1.
    EXPECT_EQ(e.MainColour, Probe(probeskin::Top, 1));
  }
  {
    auto data = Loaded("probe-action-1");
    std::vector<std::string> names;
    for (const auto& b : data->GetElements().CaptionButtons) names.push_back(b->Name);
    EXPECT_EQ(names.front(), "BUTTON.MAX") << "BUTTON.CLOSE with Action -1 and no Visibility goes";
    // The button now in front has Visibility1 -1, where BUTTON.MAX has 0 in the plain probe skin.
    EXPECT_EQ(data->GetElements().CaptionButtons.front()->Visibility1, -1);
  }
}

// ParseColour is static and needs no skin manager, so this test does without the fixture.
TEST(SkinDataColours, ParsesThreeNumbersModulo256) {
  // A number counts once something ends it, and the end of the text does so only for the third: "1
  // 2" gives 1, 0, 0. Parts are taken modulo 256, so 300 becomes 44. In the 40-digit case the last
  // eight digits decide, as 100000000 is a multiple of 256: 34567890 leaves 210. The default needs
  // a text without digits; "7" already gives black.
  struct Case {
    const char* text;
    TColor expected;
  } cases[] = {
      {"255 0 0", Rgb(255, 0, 0)},
      {"  12,34,56  ", Rgb(12, 34, 56)},
      {"300 0 0", Rgb(44, 0, 0)},
      {"7", Rgb(0, 0, 0)},                // a lone open number is not the third
      {"1 2", Rgb(1, 0, 0)},              // nor is a second
      {"1 2 3 4", Rgb(1, 2, 3)},          // only three count
      {"R=10;G=20;B=30;", Rgb(10, 20, 30)},
      {"1234567890123456789012345678901234567890 0 0", Rgb(210, 0, 0)},  // no overflow
      {"", Rgb(9, 9, 9)},                 // the default
      {"   ", Rgb(9, 9, 9)},
      {"-5 -6 -7", Rgb(5, 6, 7)},         // signs are separators
  };
  for (const Case& c : cases) EXPECT_EQ(TSkinData::ParseColour(c.text, Rgb(9, 9, 9)), c.expected) << c.text;
}

TEST_F(SkinDataTest, AnOlderArchiveIsReportedAndKeepsTheSkin) {
  auto data = Loaded("probe");
  // The address is kept, not a copy, so the later comparison shows that the elements object itself
  // was never replaced.
  const TSkinElements* before = &data->GetElements();
  std::vector<std::string> boxes;
  // Stands in for the real message box, which would block the test until somebody closed it, and
  // keeps the text for the check.
  auto old = SetMessageBoxHandler([&](const std::string& text, const std::string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  // The last argument, 19999, is what makes LoadSkin take this archive for an older one.
  const auto archive = PackSkinArchive(RawImage("skin.ini", {5}, "[A]\r\n", 19999));
  data->GetArchive()->Clear();
  data->GetArchive()->WriteBuffer(archive.data(), int32_t(archive.size()));
  EXPECT_FALSE(data->LoadSkin());
  // Put back before the checks, because the handler refers to the local vector and must not
  // outlive it.
  SetMessageBoxHandler(old);
  EXPECT_EQ(boxes, (std::vector<std::string>{"This is Older Skin File\rPlease update to new version !"}));
  EXPECT_EQ(&data->GetElements(), before) << "the elements stay";
  EXPECT_EQ(data->GetElements().SkinName, "Probe");
  // Being loaded and having elements are separate states: after a failed load the flag is down
  // while the former skin's elements can still be read.
  EXPECT_FALSE(data->GetSkinLoaded());
}

namespace {

class TSkinHolder : public TComponent {
  DECLARE_CLASS(TSkinHolder, TComponent)
  TSkinHolder() : TComponent(nullptr) {}
};
// Registers the class, which lets the form reader deal with the class name in the resource and in
// the text form below.
IMPLEMENT_CLASS(TSkinHolder, TComponent)

// What DefineProperties writes under "SkinStream".
std::vector<uint8_t> WrittenSkinStream(TSkinData* data) {
  // A filer that writes nothing itself. It picks up the writing procedure offered under
  // "SkinStream" and ignores the other properties. If hasData is false the procedure stays empty,
  // and the function returns no bytes.
  struct Writer : TFiler {
    StreamProc write;
    void DefineProperty(const std::string&, ReadProc, WriteProc, bool) override {}
    void DefineBinaryProperty(const std::string& name, StreamProc, StreamProc w, bool hasData) override {
      if (name == "SkinStream" && hasData) write = w;
    }
  } filer;
  data->DefineProperties(filer);
  TOwned<TMemoryStream> out(new TMemoryStream);
  if (filer.write) filer.write(*out);
  return BytesOf(*out);
}

}  // namespace

TEST_F(SkinDataTest, TheArchiveTravelsThroughAStoredForm) {
  // The house skin's generated form: loaded while the form is read, skinning posted.
  TOwned<TSkinHolder> holder(NewObject<TSkinHolder>());
  ASSERT_TRUE(ReadComponentResource(holder.get(), "TSKINHOLDER"));
  auto* data = dynamic_cast<TSkinData*>(holder->FindComponent("SkinData1"));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->GetSkinLoaded());
  EXPECT_TRUE(data->GetActive());
  EXPECT_EQ(data->GetElements().SkinName, "Sonarwick");
  // "add" comes from the component joining the manager; the hook and the post follow from its
  // being loaded and active. The post is only recorded, so no form is skinned in this test.
  EXPECT_EQ(log, (std::vector<std::string>{"add", "hook", "post 1 after 250"}));

  // Written back, read again: the same bytes.
  const auto written = WrittenSkinStream(data);
  const auto archive = ReadFileBytes(SkinPath("house.skn"));
  // The stored property has four bytes in front of the archive. The size is asserted first because
  // the comparison below starts at offset 4 and runs for the archive's full length.
  ASSERT_EQ(written.size(), archive.size() + 4);
  EXPECT_TRUE(std::equal(archive.begin(), archive.end(), written.begin() + 4));
  std::string hex;
  // Two digits for each byte, leading zero included: the byte 5 must become "05", or all the
  // digits after it would shift.
  for (uint8_t byte : written) hex += Format("%.2X", {int(byte)});
  TOwned<TSkinHolder> again(NewObject<TSkinHolder>());
  // The text sets no Active property, so this copy is expected to be loaded but not active, unlike
  // the first one.
  ReadComponentText(again.get(), "object H: TSkinHolder\n object S: TSkinData\n  SkinStream = {" + hex + "}\n end\nend\n");
  auto* copy = dynamic_cast<TSkinData*>(again->FindComponent("S"));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->GetSkinLoaded());
  EXPECT_FALSE(copy->GetActive());
  EXPECT_TRUE(WrittenSkinStream(copy) == written);
  // The new component is owned by the holder and is freed with it.
  EXPECT_TRUE(WrittenSkinStream(NewObject<TSkinData>(holder.get())).empty()) << "nothing stored without an archive";
}

TEST_F(SkinDataTest, ASkinFileLoadsAndIsAppliedToTheMainForm) {
  TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
  // Ends the loading phase first, so that the file set below is loaded and applied at once. The
  // entries made up to here are cleared because only those of SetSkinFile matter.
  data->Loaded();
  log.clear();
  data->SetSkinFile(SkinPath("probe.skn"));
  EXPECT_TRUE(data->GetSkinLoaded());
  EXPECT_EQ(data->GetElements().SkinName, "Probe");
  EXPECT_EQ(log, (std::vector<std::string>{"current", "drop buttons"})) << "no refresh while the manager is idle";
  // A path that cannot be loaded takes the flag down but leaves the last good elements usable.
  data->SetSkinFile(SkinPath("missing.skn"));
  EXPECT_FALSE(data->GetSkinLoaded()) << "marked unloaded, the elements kept";
  EXPECT_EQ(data->GetElements().SkinName, "Probe");
}

TEST_F(SkinDataTest, LoadedAndActiveDriveTheManager) {
  // One row holds the settings made while loading and the calls the manager must then see.
  // Comparing rows shows the conditions: the post needs a main form, Active and a loaded skin
  // together, and a skin for dialogs installs no hook.
  struct Case {
    const char* what;
    TSkinFormType type;
    bool active, loadSkin, hasScrollBarInfo;
    std::vector<std::string> expected;
  } cases[] = {
      {"main form, active, loaded", sfMainform, true, true, true, {"add", "hook", "post 1 after 250"}},
      {"main form, active, nothing loaded", sfMainform, true, false, true, {"add", "hook"}},
      {"main form, inactive", sfMainform, false, true, false, {"add", "hook"}},
      {"a dialog's skin", sfDialog, true, true, true, {"add", "non-main"}},
  };
  for (const Case& c : cases) {
    log.clear();
    // Each case starts with a new manager that is not active, so nothing carries over from the
    // case before.
    FreeSkinManager();
    // The table of system functions is shared by the whole program. A copy is kept so that a case
    // can take GetScrollBarInfo away, as on a system that lacks it, and put it back before the
    // checks.
    TSkinUser32 saved = SkinUser32();
    if (!c.hasScrollBarInfo) SkinUser32().GetScrollBarInfo = nullptr;
    TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
    data->SetSkinFormtype(c.type);
    // Set by hand to imitate a form being read: Active is assigned before there is a skin, and the
    // outcome is settled when Loaded is called.
    data->SetComponentState(csLoading, true);
    data->SetActive(c.active);
    if (c.loadSkin) {
      data->GetArchive()->LoadFromFile(SkinPath("probe.skn"));
      data->LoadSkin();
    }
    data->Loaded();
    SkinUser32() = saved;
    EXPECT_EQ(log, c.expected) << c.what;
    // In the second case Active was set to true but no skin was loaded, so it reads false in the
    // end.
    EXPECT_EQ(data->GetActive(), c.active && c.loadSkin) << c.what << ": Active needs a skin";
    EXPECT_EQ(data->GetSkinControls().Contains(xcScrollbar), c.hasScrollBarInfo) << c.what;
    if (c.type == sfMainform) {
      EXPECT_FALSE(data->GetSkinControls().Contains(xcMenuItem)) << c.what << ": with the main menu skinned";
      EXPECT_TRUE(data->GetSkinControls().Contains(xcSystemMenu)) << c.what;
      EXPECT_FALSE(data->GetIconBitmap()->GetEmpty()) << c.what << ": the program's icon";
    }
    // Freed explicitly so that the manager, still alive, records the removal as the last entry.
    data.reset();
    EXPECT_EQ(log.back(), "remove") << c.what;
  }

  log.clear();
  FreeSkinManager();
  TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
  data->GetArchive()->LoadFromFile(SkinPath("probe.skn"));
  data->LoadSkin();
  data->Loaded();
  log.clear();
  data->SetActive(true);
  data->SetActive(true);
  data->ApplySkin();
  data->SetActive(false);
  // One list covers all four calls, so extra entries would fail it too. "post 1" appears once
  // although Active is set to true twice: repeating the value posts nothing. "post 3" appears
  // because the manager is active by then; the skin file test, with an idle manager, has no such
  // entry.
  EXPECT_EQ(log, (std::vector<std::string>{"current", "post 1 after 250", "active", "current", "drop buttons",
                                           "post 3 after 250", "current", "post 2 after 250"}));
}

TEST_F(SkinDataTest, DefaultsAndTheFormVeto) {
  TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
  EXPECT_FALSE(data->GetActive());
  EXPECT_EQ(data->GetDisableTag(), 99);
  EXPECT_EQ(data->GetSkinFormtype(), sfMainform);
  EXPECT_TRUE(data->GetMenuUpdate());
  EXPECT_FALSE(data->GetMenuMerge());
  EXPECT_EQ(data->GetOptions(), (TSkinOptions{xoPreview, xoToolbarBK}));
  EXPECT_TRUE(data->GetSkinControls().Contains(xcTrackBar));
  EXPECT_FALSE(data->GetSkinControls().Contains(xcMenuItem));
  EXPECT_FALSE(data->GetSkinControls().Contains(xcFastReport));
  EXPECT_EQ(data->GetVersion(), "3.94.01.25");
  EXPECT_EQ(data->GetSkinStore(), "(none)");
  // An ASSERT, because index 115 below is the last of the 116 entries and must exist before it is
  // read.
  ASSERT_EQ(data->GetSkin3rd()->GetCount(), 116);
  EXPECT_EQ(data->GetSkin3rd()->GetStrings(0), "TPngBitBtn=pngbitbtn");
  EXPECT_EQ(data->GetSkin3rd()->GetStrings(115), "TOVCDBNUMERICFIELD=Edit");
  EXPECT_EQ(data->GetMenuImages()->GetCount(), 4) << "the CHROMETMENU glyphs";
  EXPECT_TRUE(data->GetElements().Track == nullptr) << "elements come with a skin";

  EXPECT_FALSE(data->CanSkinForm("SysMonthCal32"));
  EXPECT_TRUE(data->CanSkinForm("TfrPreviewForm"));
  // Adds one type to the set and keeps the others. The answer for the same form name then turns
  // from yes to no, so it depends on this set and not on the name alone.
  data->SetSkinControls(data->GetSkinControls() + TSkinControlTypes{xcFastReport});
  EXPECT_FALSE(data->CanSkinForm("TfrPreviewForm"));
  // The handler has the last word: it can allow a name that is refused by default as well as
  // refuse one, and what it leaves in doSkin is the result.
  data->OnFormSkin = [](TObject*, const std::string& name, bool& doSkin) { doSkin = name == "SysMonthCal32"; };
  EXPECT_TRUE(data->CanSkinForm("SysMonthCal32"));
  EXPECT_FALSE(data->CanSkinForm("TForm1"));
}
