// Which skin each control gets when a form's skin finishes attaching: the class table
// with its gates, the Skin3rd lines, the application's own choice, and the window-class
// table for the child windows of a dialog of real Win32 controls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SkinWindows.h"
#include "classlib/ComCtrls.h"
#include "classlib/ExtCtrls.h"
#include "classlib/StdCtrls.h"

using namespace skinwindows;

namespace {

// Controls of other makers, as the dispatcher knows them by name or by a Skin3rd line.
class TThirdEdit : public TCustomEdit {
  // DECLARE_CLASS and IMPLEMENT_CLASS give the type its class name, which is what a line such as
  // "TThirdEdit=edit" is matched against. The class adds no behaviour of its own to the edit it
  // derives from.
  DECLARE_CLASS(TThirdEdit, TCustomEdit)
  using TCustomEdit::TCustomEdit;
};
IMPLEMENT_CLASS(TThirdEdit, TCustomEdit)

class TThirdGroup : public TCustomGroupBox {
  DECLARE_CLASS(TThirdGroup, TCustomGroupBox)
  using TCustomGroupBox::TCustomGroupBox;
};
IMPLEMENT_CLASS(TThirdGroup, TCustomGroupBox)

class TRzGroupPanel : public TCustomPanel {
  // Deliberately a plain panel underneath: the group box skin expected for it in the radio group
  // test comes from the "TRzGroupPanel=checkgroup" line, while a TPanel gets TSkinBox.
  DECLARE_CLASS(TRzGroupPanel, TCustomPanel)
  using TCustomPanel::TCustomPanel;
};
IMPLEMENT_CLASS(TRzGroupPanel, TCustomPanel)

class Dispatch : public ::testing::Test {
 public:
  // Public because the case table's lambdas reach these members through a Dispatch&, which C++
  // would refuse for protected members from the derived test class. It is also called again by
  // hand to give each table case fresh data and a fresh form.
  void SetUp() override {
    FData = ProbeData();
    FForm.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    FForm->SetBounds(40, 40, 520, 420);
  }
  // Frees the form while the skin data is still alive. A second call finds an empty pointer and
  // does nothing, so a test may call it in a loop before the framework calls it once more.
  void TearDown() override { FForm.reset(); }

  // The form owns the new control whatever its Parent is, so nested controls need no cleanup of
  // their own. Tests must add their controls before calling Skin(), since the skins are handed out
  // when the form's skin attaches.
  template <class T>
  T* Add(TWinControl* Parent, int X, int Y, int W = 80, int H = 24) {
    auto* c = NewObject<T>(FForm.get());
    c->SetParent(Parent);
    c->SetBounds(X, Y, W, H);
    return c;
  }
  // The form is shown before the skin is attached. Settings that influence the dispatch (gates,
  // Skin3rd lines, tags, borders, the handler) have to be in place before this call.
  TWinSkinForm* Skin() {
    FForm->Show();
    return SkinForm(FForm.get(), FData.get());
  }

  // Declared before the form on purpose: members are destroyed in reverse order, so the form goes
  // first and the data it was skinned with outlives it.
  TOwned<TSkinData> FData;
  TOwned<TForm> FForm;
};

TEST_F(Dispatch, EveryControlOfTheClassLibraryGetsTheSkinOfItsKind) {
  TForm* f = FForm.get();
  auto* button = Add<TButton>(f, 8, 8);
  auto* check = Add<TCheckBox>(f, 8, 40);
  auto* radio = Add<TRadioButton>(f, 8, 70);
  auto* group = Add<TGroupBox>(f, 100, 8, 150, 90);
  auto* inGroup = Add<TButton>(group, 10, 20);
  auto* radios = Add<TRadioGroup>(f, 260, 8, 150, 90);
  // The group makes one radio button per item, and the table below looks these up through
  // GetButtons(0) and GetButtons(1).
  radios->GetItems()->Add("One");
  radios->GetItems()->Add("Two");
  auto* panel = Add<TPanel>(f, 8, 110, 150, 60);
  auto* inPanel = Add<TCheckBox>(panel, 4, 4);
  auto* edit = Add<TEdit>(f, 170, 110);
  auto* memo = Add<TMemo>(f, 170, 140);
  auto* list = Add<TListBox>(f, 8, 330, 80, 60);
  auto* combo = Add<TComboBox>(f, 260, 110);
  auto* status = Add<TStatusBar>(f, 0, 0);
  status->SetAlign(alBottom);
  auto* pages = Add<TPageControl>(f, 8, 180, 200, 120);
  auto* sheet = NewObject<TTabSheet>(f);
  // A sheet joins its page control through SetPageControl rather than through SetParent, which is
  // why Add is not used for it.
  sheet->SetPageControl(pages);
  auto* onSheet = Add<TEdit>(sheet, 4, 4);
  auto* embedded = NewObject<TForm>(f, TCustomForm::NewTag{});
  // With a parent set, this form is a child window of the outer one, and it is expected to be
  // skinned like a panel (TSkinBox) with its own button skinned inside it.
  embedded->SetParent(f);
  embedded->SetBounds(260, 180, 200, 100);
  embedded->SetBorderStyle(bsNone);
  embedded->Show();
  auto* inEmbedded = NewObject<TButton>(embedded);
  inEmbedded->SetParent(embedded);
  auto* disabled = Add<TButton>(f, 8, 320);
  // The tag value is read from the skin data rather than written out, so the test follows whatever
  // the data has configured.
  disabled->SetTag(FData->GetDisableTag());

  TWinSkinForm* skin = Skin();
  // An empty Skin means that no skin may be attached. The memo and the list box are expected under
  // the scroll bar skin, although an edit skin exists as well; the next test shows the memo
  // falling back to it.
  struct Case {
    TControl* Control;
    const char* Skin;
  } cases[] = {
      {button, "TSkinButton"},       {check, "TSkinCheckBox"},     {radio, "TSkinRadioButton"},
      {group, "TSkinGroupBox"},      {inGroup, "TSkinButton"},     {radios, "TSkinGroupBox"},
      {radios->GetButtons(0), "TSkinRadioButton"},                 {radios->GetButtons(1), "TSkinRadioButton"},
      {panel, "TSkinBox"},           {inPanel, "TSkinCheckBox"},   {edit, "TSkinEdit"},
      {combo, "TSkinComBox"},        {status, "TSkinStatusBar"},   {sheet, "TSkinTabSheet"},
      {memo, "TSkinScrollbar"},      {list, "TSkinScrollbar"},     {pages, "TSkinTab"},
      {onSheet, "TSkinEdit"},        {embedded, "TSkinBox"},       {inEmbedded, "TSkinButton"},
      {disabled, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SkinClassOf(skin, c.Control), c.Skin) << c.Control->ClassName();
  // Recoloured kinds take the face colour; each control is skinned once.
  EXPECT_EQ(panel->GetColor(), FData->GetColours().ButtonFace);
  // A skinned control's window answers SKM_QUERY with 1; the dialog test further down expects 0
  // once the skin is gone.
  EXPECT_EQ(SendMessageA(button->GetHandle(), SKM_QUERY, 0, 0), 1);
  const size_t count = skin->GetControlSkins().size();
  // Repeats the finishing message on a form that is already finished. The number of skins must not
  // grow, or a control would be subclassed twice.
  SendMessageA(f->GetHandle(), SKM_FINISH, 0, 1000);
  EXPECT_EQ(skin->GetControlSkins().size(), count) << "finishing again skins nothing twice";
}

TEST_F(Dispatch, TheGatesTheDisableTagAndTheSkin3rdLinesDecide) {
  struct Case {
    const char* Name;
    // The gates to take out of the data's set; those not named keep the setting ProbeData gave
    // them.
    TSkinControlTypes Without;
    // Replaces the default list entirely. Order matters: with "tbutton=Button" before
    // "TButton=nil" the first line decides and the button is skinned.
    std::vector<std::string> Skin3rd;
    // Builds the control under test. It takes the fixture as a parameter because the form it needs
    // is made anew for each case, after the table has been filled.
    std::function<TControl*(Dispatch&)> Make;
    std::string Expected;
  } cases[] = {
      {"a memo without scroll bars or edits", {xcScrollbar, xcEdit}, {},
       [](Dispatch& d) { return d.Add<TMemo>(d.FForm.get(), 8, 8); }, ""},
      {"a memo without scroll bars is an edit", {xcScrollbar}, {},
       [](Dispatch& d) { return d.Add<TMemo>(d.FForm.get(), 8, 8); }, "TSkinEdit"},
      {"a page control without tabs", {xcTab}, {},
       [](Dispatch& d) { return d.Add<TPageControl>(d.FForm.get(), 8, 8, 100, 60); }, ""},
      {"a list box through a single-bar line", {}, {"TListBox=singlescrollbar"},
       [](Dispatch& d) { return d.Add<TListBox>(d.FForm.get(), 8, 8, 100, 60); }, "TSkinScrollbar"},
      {"an edit's class named nil", {}, {"TThirdEdit=nil"},
       [](Dispatch& d) { return d.Add<TThirdEdit>(d.FForm.get(), 8, 8); }, ""},
      {"an unknown kind stops the table", {}, {"TButton=wobble"},
       [](Dispatch& d) { return d.Add<TButton>(d.FForm.get(), 8, 8); }, ""},
      {"the first line wins, case aside", {}, {"tbutton=Button", "TButton=nil"},
       [](Dispatch& d) { return d.Add<TButton>(d.FForm.get(), 8, 8); }, "TSkinButton"},
      {"a prefix is no match", {}, {"TButt=nil"},
       [](Dispatch& d) { return d.Add<TButton>(d.FForm.get(), 8, 8); }, "TSkinButton"},
      {"a group box by class needs panels", {xcPanel}, {},
       [](Dispatch& d) { return d.Add<TGroupBox>(d.FForm.get(), 8, 8, 100, 60); }, ""},
      {"through Skin3rd it needs group boxes", {xcPanel}, {"TThirdGroup=groupbox"},
       [](Dispatch& d) { return d.Add<TThirdGroup>(d.FForm.get(), 8, 8, 100, 60); }, "TSkinGroupBox"},
      {"...and not panels", {xcGroupBox}, {"TThirdGroup=groupbox"},
       [](Dispatch& d) { return d.Add<TThirdGroup>(d.FForm.get(), 8, 8, 100, 60); }, ""},
      {"an edit kind needs a border", {}, {"TThirdEdit=edit"},
       [](Dispatch& d) {
         auto* e = d.Add<TThirdEdit>(d.FForm.get(), 8, 8);
         // Set before the skin attaches, because the border is looked at when the kind is
         // dispatched. The same line with the default border gives TSkinEdit in the next case.
         e->SetBorderStyle(bsNone);
         return e;
       },
       ""},
      {"an edit kind with a border", {}, {"TThirdEdit=edit"},
       [](Dispatch& d) { return d.Add<TThirdEdit>(d.FForm.get(), 8, 8); }, "TSkinEdit"},
      {"a check box without check boxes", {xcCheckBox}, {},
       [](Dispatch& d) { return d.Add<TCheckBox>(d.FForm.get(), 8, 8); }, ""},
      {"a status bar without status bars", {xcStatusBar}, {},
       [](Dispatch& d) { return d.Add<TStatusBar>(d.FForm.get(), 8, 8); }, ""},
  };
  for (Case& c : cases) {
    // The framework has already run SetUp once, so the first round merely replaces an unused form.
    // Later rounds follow a TearDown, and no gate, line or skin carries over between cases.
    SetUp();
    // Set subtraction. For a memo, taking out xcScrollbar leaves the edit gate and yields
    // TSkinEdit; taking out xcEdit too yields no skin.
    FData->SetSkinControls(FData->GetSkinControls() - c.Without);
    // The default lines go even when a case adds none, so that only the class table and the case's
    // own lines can decide.
    FData->GetSkin3rd()->Clear();
    for (const std::string& line : c.Skin3rd) FData->GetSkin3rd()->Add(line);
    TControl* control = c.Make(*this);
    TWinSkinForm* skin = Skin();
    EXPECT_EQ(SkinClassOf(skin, control), c.Expected) << c.Name;
    TearDown();
  }
}

TEST_F(Dispatch, ADisabledRadioGroupKeepsItsButtonsUnskinned) {
  auto* radios = Add<TRadioGroup>(FForm.get(), 8, 8, 150, 90);
  radios->GetItems()->Add("One");
  radios->GetItems()->Add("Two");
  // Only the group is tagged. The checks below expect its two buttons to carry the tag as well
  // after skinning, which keeps them plain although they are ordinary radio buttons.
  radios->SetTag(FData->GetDisableTag());
  auto* panel = NewObject<TRzGroupPanel>(FForm.get());
  panel->SetParent(FForm.get());
  auto* check = NewObject<TCheckBox>(FForm.get());
  check->SetParent(panel);
  FData->GetSkin3rd()->Clear();
  FData->GetSkin3rd()->Add("TRzGroupPanel=checkgroup");
  TWinSkinForm* skin = Skin();
  EXPECT_EQ(SkinClassOf(skin, radios), "");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(SkinClassOf(skin, radios->GetButtons(i)), "");
    EXPECT_EQ(radios->GetButtons(i)->GetTag(), FData->GetDisableTag());
  }
  // A check group through Skin3rd: its children are check boxes, the group a group box.
  EXPECT_EQ(SkinClassOf(skin, check), "TSkinCheckBox");
  // The one "checkgroup" line therefore has two effects, on the panel itself and on the children
  // inside it.
  EXPECT_EQ(SkinClassOf(skin, panel), "TSkinGroupBox");
}

TEST_F(Dispatch, TheApplicationsChoiceComesFirst) {
  auto* button = Add<TButton>(FForm.get(), 8, 8);
  auto* panel = Add<TPanel>(FForm.get(), 8, 40, 120, 60);
  auto* inPanel = Add<TButton>(panel, 4, 4);
  std::vector<std::string> asked;
  // The handler answers through its last parameter: a skin placed there is used, and leaving it
  // null decides nothing. It must be assigned before Skin(), as the questions are asked during the
  // attaching.
  FData->OnSkinControl = [&](TComponent* Sender, TComponent* SkinData, TComponent* Form, TComponent* Control,
                             const std::string& ControlClass, TComponent*& SkinnedControl) {
    asked.push_back(ControlClass);
    EXPECT_TRUE(dynamic_cast<TWinSkinForm*>(Sender));
    EXPECT_EQ(SkinData, FData.get());
    // The container: the form, or the panel whose children the handler's skin passes on.
    EXPECT_TRUE(Form == FForm.get() || (Control == inPanel && Form == panel));
    EXPECT_EQ(SkinnedControl, nullptr);
    // A check box skin on a push button is a mismatch on purpose: the class table would pick
    // TSkinButton, so this result can come from the handler alone.
    if (Control == button) SkinnedControl = NewObject<TSkinCheckBox>(Control);
    if (Control == panel) SkinnedControl = NewObject<TSkinBox>(Control);
  };
  TWinSkinForm* skin = Skin();
  EXPECT_EQ(SkinClassOf(skin, button), "TSkinCheckBox") << "the handler's skin, whatever the class";
  EXPECT_EQ(SkinClassOf(skin, panel), "TSkinBox");
  // An unanswered question does not fall through to the class table here: the same button in a
  // panel without a handler would get TSkinButton.
  EXPECT_EQ(SkinClassOf(skin, inPanel), "") << "the handler decided nothing for it";
  EXPECT_NE(std::find(asked.begin(), asked.end(), "TBUTTON"), asked.end()) << "upper-case class names";
  EXPECT_NE(std::find(asked.begin(), asked.end(), "TPANEL"), asked.end());
}

TEST(DispatchDefaults, TheDefaultSkin3rdList) {
  // Made directly rather than through ProbeData, so the list is the one a new TSkinData starts
  // with.
  TOwned<TSkinData> data(NewObject<TSkinData>(nullptr));
  TStringList* lines = data->GetSkin3rd();
  // A fatal check, so that the indexed reads below stop here if the list is far too short.
  ASSERT_GT(lines->GetCount(), 60);
  const std::vector<std::string> first = {"TPngBitBtn=pngbitbtn", "TVirtualStringTree=scrollbar",
                                          "TVirtualDrawTree=scrollbar", "TTBXDockablePanel=Panel",
                                          "TAdvPanelGroup=scrollbar", "TComboboxex=combobox"};
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(lines->GetStrings(int(i)), first[i]);
  // All 116 lines in order, repeated lines kept: a few anchors along the list and its end.
  ASSERT_EQ(lines->GetCount(), 116);
  // Neighbouring duplicates such as 46 and 47 pin the positions: dropping a repeated line would
  // move each later anchor up by one.
  const std::pair<int, const char*> anchors[] = {
      {6, "TRxSpeedButton=speedbutton"},      {46, "TDBCheckboxEh=Checkbox"},
      {47, "TDBCheckboxEh=Checkbox"},         {67, "TLMDFontSizeCombobox=combobox"},
      {68, "TLMDFontSizeCombobox=combobox"},  {94, "TDBLookupCombobox=Combobox"},
      {95, "TWWDBCombobox=Combobox"},         {97, "TWWDBCombobox=Combobox"},
      {115, "TOVCDBNUMERICFIELD=Edit"}};
  for (const auto& [index, line] : anchors) EXPECT_EQ(lines->GetStrings(index), line) << index;
  for (int i = 0; i < lines->GetCount(); ++i) {
    const std::string line = lines->GetStrings(i);
    EXPECT_NE(line.find('='), std::string::npos) << line;
  }
}

// ---- Child windows of a dialog that is no form of the class library

// A dialog template in memory: DLGTEMPLATE, then each item's DLGITEMTEMPLATE with its
// class and title as wide strings, every item DWORD-aligned.
class TDialogTemplate {
 public:
  // DS_SETFONT is always added, and it obliges the header to end with a point size and a face
  // name, here 8 and "MS Shell Dlg". Leaving either out would make the system read the first item
  // from the wrong place.
  TDialogTemplate(DWORD Style, int W, int H) {
    Align(4);
    DLGTEMPLATE t{};
    t.style = Style | DS_SETFONT;
    t.cx = short(W);
    t.cy = short(H);
    // The position of the item count is kept as an index, not a pointer, because the vector may
    // move its bytes as items are appended. On the empty buffer this is 0 + 8 = 8.
    FCountAt = FBytes.size() + offsetof(DLGTEMPLATE, cdit);
    Put(&t, sizeof t);
    Word(0);  // no menu
    Word(0);  // the dialog class
    Word(0);  // no title
    Word(8);
    Text("MS Shell Dlg");
  }
  void Add(const char* Class, DWORD Style, int Id, int X, int Y, int W, int H, const char* Title = "") {
    // The header takes 18 + 6 + 2 + 26 = 52 bytes, so the first item needs no padding. A "Button"
    // titled "x" adds 18 + 14 + 4 + 2 = 38 and ends at 90, so the next item starts at 92 after two
    // zero bytes.
    Align(4);
    DLGITEMTEMPLATE item{};
    // Callers pass just the styles that matter to the dispatch; the child and visible bits are
    // supplied here.
    item.style = Style | WS_CHILD | WS_VISIBLE;
    item.x = short(X);
    item.y = short(Y);
    item.cx = short(W);
    item.cy = short(H);
    item.id = WORD(Id);
    Put(&item, sizeof item);
    Text(Class);
    Text(Title);
    // The length of the item's creation data: none follows.
    Word(0);
    // Counted after the appends, with the address taken afresh, since the buffer may have moved
    // meanwhile. Without this the system would not see the new item.
    ++*reinterpret_cast<WORD*>(&FBytes[FCountAt]);
  }
  // The pointer is good until the next Add or the end of the object, so it is fetched right at the
  // creating call.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(FBytes.data()); }

 private:
  void Put(const void* Data, size_t Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    FBytes.insert(FBytes.end(), p, p + Size);
  }
  void Word(WORD W) { Put(&W, 2); }
  void Text(const char* S) {
    // Widens byte by byte, which suits the plain ASCII used here. The cast through uint8_t stops a
    // signed char from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; *S; ++S) Word(WORD(uint8_t(*S)));
    Word(0);
  }
  // Pads with zeros up to the next multiple of N, counted from the start of the buffer; an aligned
  // or empty buffer stays as it is.
  void Align(size_t N) {
    while (FBytes.size() % N) FBytes.push_back(0);
  }
  std::vector<uint8_t> FBytes;
  size_t FCountAt = 0;
};

// TRUE for WM_INITDIALOG lets the system set the default focus; FALSE for the rest leaves the
// messages to the dialog manager.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT Msg, WPARAM, LPARAM) { return Msg == WM_INITDIALOG; }

TEST(DispatchWindows, TheChildWindowsOfADialogByTheirClass) {
  TOwned<TSkinData> data = ProbeData();
  struct Item {
    const char* Class;
    DWORD Style;
    // The expected skin class, empty where the window must stay plain. Rows sharing a window class
    // differ by style alone, as with the four scroll bar rows.
    const char* Skin;
  } items[] = {
      {"Button", BS_PUSHBUTTON, "TSkinButton"},
      {"Button", BS_DEFPUSHBUTTON, "TSkinButton"},
      {"Button", BS_CHECKBOX, "TSkinCheckBox"},
      {"Button", BS_AUTOCHECKBOX, "TSkinCheckBox"},
      {"Button", BS_3STATE, "TSkinCheckBox"},
      {"Button", BS_AUTO3STATE, "TSkinCheckBox"},
      {"Button", BS_RADIOBUTTON, "TSkinRadioButton"},
      {"Button", BS_AUTORADIOBUTTON, "TSkinRadioButton"},
      {"Button", BS_GROUPBOX, ""},
      {"Button", BS_OWNERDRAW, ""},
      {"Button", BS_PUSHBUTTON | BS_BITMAP, ""},
      {"ComboBox", CBS_DROPDOWN, "TSkinComBox"},
      {"ComboBox", CBS_DROPDOWNLIST, "TSkinComBox"},
      {"ComboBox", CBS_SIMPLE, ""},
      {"ScrollBar", SBS_HORZ, ""},
      {"ScrollBar", SBS_VERT | WS_TABSTOP, ""},
      {"ScrollBar", SBS_SIZEBOX, "TSkinSizer"},
      {"ScrollBar", SBS_SIZEGRIP, "TSkinSizer"},
      {"Edit", WS_BORDER, "TSkinEdit"},
      {"Static", 0, ""},
      {"SysTreeView32", 0, ""},
  };
  TDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU, 300, 260);
  int id = 100;
  for (const Item& item : items) {
    // Lays the items out three to a row. Item 104 is the fifth: x = 4 + 4 % 3 * 90 = 94 and y = 4
    // + 4 / 3 * 22 = 26.
    t.Add(item.Class, item.Style, id, 4 + (id - 100) % 3 * 90, 4 + (id - 100) / 3 * 22, 80, 18, "x");
    ++id;
  }
  // The style has no WS_VISIBLE, so the dialog stays hidden and the skins are attached without it
  // being shown. Creation fails as a whole if one item's window class is not registered, hence the
  // fatal check that follows.
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t.Get(), nullptr, PlainDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  // A page of the dialog: a child dialog that is skinned with its own children.
  TDialogTemplate page(WS_CHILD | WS_VISIBLE, 60, 30);
  page.Add("Button", BS_PUSHBUTTON, 1, 2, 2, 40, 14, "In page");
  // Created before SkinWindow, so that the single call on the outer dialog has to reach the page
  // and the button in it.
  HWND pageWindow = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), page.Get(), dialog, PlainDialogProc, 0);
  ASSERT_NE(pageWindow, nullptr);
  TOwned<TWinSkinForm> skin = SkinWindow(dialog, data.get());
  for (size_t i = 0; i < std::size(items); ++i) {
    // Ids were given in table order from 100, so row i is found under 100 + i.
    HWND child = GetDlgItem(dialog, 100 + int(i));
    ASSERT_NE(child, nullptr) << i;
    EXPECT_EQ(SkinClassOf(skin.get(), child), items[i].Skin) << items[i].Class << " style " << std::hex << items[i].Style;
  }
  EXPECT_EQ(SkinClassOf(skin.get(), pageWindow), "TSkinBoxH");
  // Asked of the page, because GetDlgItem looks at direct children only.
  EXPECT_EQ(SkinClassOf(skin.get(), GetDlgItem(pageWindow, 1)), "TSkinButton");
  // Bare windows' skins are the form skin's.
  EXPECT_EQ(skin->FindControlSkin(GetDlgItem(dialog, 100))->GetOwner(), skin.get());
  // Freed while the dialog's windows still exist, so that the plain button can be asked
  // afterwards.
  skin.reset();
  EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 100), SKM_QUERY, 0, 0), 0) << "unskinned with the form skin";
  // Takes the remaining child windows with it, the page included.
  DestroyWindow(dialog);
}

}  // namespace

namespace {

TEST_F(Dispatch, APanelGetsItsColourBackUnlessItsWindowIsGoing) {
  auto* panel = Add<TPanel>(FForm.get(), 8, 8, 100, 60);
  // Given before skinning, and unlike the face colour, so that a restored colour can be told from
  // one that was left alone.
  panel->SetColor(TColor(RGB(1, 2, 3)));
  TWinSkinForm* skin = Skin();
  EXPECT_EQ(panel->GetColor(), FData->GetColours().ButtonFace);
  // Removes the control skins while the windows live on, which is the case where the panel must
  // get its old colour back.
  skin->FreeControlSkins();
  EXPECT_EQ(panel->GetColor(), TColor(RGB(1, 2, 3)));
  // Attaches skins again, so the second removal starts from a recoloured panel too.
  SendMessageA(FForm->GetHandle(), SKM_FINISH, 0, 1000);
  EXPECT_EQ(panel->GetColor(), FData->GetColours().ButtonFace);
  // The window going takes the skins along without recolouring what goes with it.
  DestroyWindow(FForm->GetHandle());
  // The panel object outlives its window because the form object still owns it, so its colour can
  // be read here. It must still be the face colour, not the RGB(1, 2, 3) from before.
  EXPECT_EQ(panel->GetColor(), FData->GetColours().ButtonFace);
}

}  // namespace
