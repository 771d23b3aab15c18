// The standard and common controls over the system's windows: a stored form of every
// kind, their messages, their clicks, what a replaced WindowProc sees, and their pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassLib.h"
#include "classlib/Clipboard.h"
#include "classlib/ComCtrls.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"
#include "tests/support/Surface.h"

namespace {

// The stored test form; every OnClick and OnChange counts for its sender.
class TStdCtrlsForm : public TForm {
  DECLARE_CLASS(TStdCtrlsForm, TForm)
  explicit TStdCtrlsForm(TComponent* AOwner) : TForm(AOwner) {
    // The handler is known by the string "CountClick", not by a C++ name, so the two must be
    // changed together with any description that uses it.
    RegisterMethod<TNotifyEvent>("CountClick", [this](TObject* Sender) { ++Clicks[Sender]; });
  }
  template <class T>
  T* Find(const char* name) {
    // The cast gives null both for an unknown name and for a component of another type. EXPECT_NE
    // records the failure but does not stop the test, so the caller still receives the null.
    auto* c = dynamic_cast<T*>(FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Reading with [] adds a zero entry, so an empty map proves that nothing clicked only as long as
  // no count has been looked up.
  std::map<TObject*, int> Clicks;
};
IMPLEMENT_CLASS(TStdCtrlsForm, TForm)

TOwned<TStdCtrlsForm> NewForm() {
  InitApplication();
  InitClassLib();
  return TOwned<TStdCtrlsForm>(NewObject<TStdCtrlsForm>(nullptr));
}

// Handles what is queued now and returns as soon as the queue is empty; it does not wait for later
// messages.
void ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

std::string WindowClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// Each row asks the real window one question and compares the answer with the stored value, so a
// property that never reached its window fails here. HandleNeeded makes the windows without
// showing the form. Several rows may name the same control.
TEST(StdCtrls, EachControlIsItsSystemWindowWithTheValuesOfItsStoredForm) {
  auto form = NewForm();
  form->HandleNeeded();
  struct Case {
    const char* Name;
    const char* Ancestor;  // the skin finds controls by these classes
    UINT Msg;
    WPARAM WParam;
    LRESULT Expected;
  } cases[] = {
      {"Button1", "TButtonControl", WM_GETDLGCODE, 0, DLGC_DEFPUSHBUTTON | DLGC_BUTTON},
      {"CheckBox1", "TCustomCheckBox", BM_GETCHECK, 0, BST_INDETERMINATE},
      {"RadioButton1", "TButtonControl", BM_GETCHECK, 0, BST_CHECKED},
      {"Edit1", "TCustomEdit", EM_GETLIMITTEXT, 0, 5},
      {"Edit1", "TCustomEdit", WM_GETTEXTLENGTH, 0, 3},
      {"Memo1", "TCustomEdit", EM_GETLINECOUNT, 0, 3},
      {"ComboBox1", "TCustomComboBox", CB_GETCOUNT, 0, 3},
      {"ComboBox1", "TCustomComboBox", CB_GETCURSEL, 0, 2},  // stored before its items
      {"ListBox1", "TCustomListBox", LB_GETCOUNT, 0, 4},
      {"PageControl1", "TCustomTabControl", TCM_GETITEMCOUNT, 0, 2},
      {"PageControl1", "TCustomTabControl", TCM_GETCURSEL, 0, 1},
      {"StatusBar1", "TCustomStatusBar", SB_ISSIMPLE, 0, TRUE},
      {"StatusBar1", "TCustomStatusBar", SB_GETPARTS, 0, 1},
      {"RadioGroup1", "TCustomGroupBox", WM_GETTEXTLENGTH, 0, 6},
      {"GroupBox1", "TCustomGroupBox", WM_GETTEXTLENGTH, 0, 5},
  };
  for (const Case& c : cases) {
    auto* control = form->Find<TWinControl>(c.Name);
    ASSERT_NE(control, nullptr);
    // The window's class bears the library's class name, not the system's own name such as BUTTON.
    EXPECT_EQ(WindowClassOf(control->GetHandle()), control->ClassName()) << c.Name;
    EXPECT_TRUE(control->InheritsFrom(c.Ancestor)) << c.Name;
    LRESULT answer = SendMessageA(control->GetHandle(), c.Msg, c.WParam, 0);
    // The answer may hold further flags, so the mask keeps the expected bits: 0x2010 passes
    // whatever else is set, but fails if either of its two flags is absent.
    if (c.Msg == WM_GETDLGCODE) answer &= c.Expected;
    EXPECT_EQ(answer, c.Expected) << c.Name << " message " << std::hex << c.Msg;
  }
  EXPECT_TRUE(form->Find<TControl>("Memo1")->InheritsFrom("TCustomMemo"));
  EXPECT_TRUE(form->Find<TControl>("RadioGroup1")->InheritsFrom("TCustomRadioGroup"));
  EXPECT_TRUE(form->Find<TControl>("PageControl1")->InheritsFrom("TPageControl"));

  // The group's buttons are the group's: the form holds only what its description names.
  auto* group = form->Find<TRadioGroup>("RadioGroup1");
  EXPECT_EQ(form->GetComponentCount(), 17);
  ASSERT_EQ(group->GetButtonCount(), 3);
  EXPECT_EQ(group->GetButtons(0)->GetOwner(), group);
  EXPECT_TRUE(group->GetButtons(0)->InheritsFrom("TRadioButton"));
  // Stored index 7 of three items is the last one, checked without a click.
  EXPECT_EQ(group->GetItemIndex(), 2);
  EXPECT_EQ(SendMessageA(group->GetButtons(2)->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(form->Clicks.empty()) << "reading the form clicked nothing";

  auto* memo = form->Find<TMemo>("Memo1");
  // The list ends each line with a break, the last one too, while the window above counted three
  // lines and no empty fourth.
  EXPECT_EQ(memo->GetLines()->GetText(), "one\r\ntwo\r\nthree\r\n");
  auto* pages = form->Find<TPageControl>("PageControl1");
  EXPECT_EQ(pages->GetActivePage(), form->Find<TTabSheet>("TabSheet2"));
  EXPECT_EQ(form->Find<TControl>("Label3")->GetParent(), pages->GetActivePage());
  EXPECT_TRUE(pages->GetActivePage()->GetVisible());
  EXPECT_FALSE(pages->GetPages(0)->GetVisible());
  char tab[32] = {};
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = tab;
  item.cchTextMax = sizeof tab;
  SendMessageA(pages->GetHandle(), TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(tab, "Audio");
  // The sheet fills the area the tabs leave.
  RECT display;
  GetClientRect(pages->GetHandle(), &display);
  // With FALSE the message turns the whole window's rectangle, in place, into the area below the
  // tabs, so it must be filled with the client rectangle first.
  SendMessageA(pages->GetHandle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  EXPECT_EQ(pages->GetActivePage()->GetBoundsRect(), TRect(display));
  // A BUTTON group box answers HTTRANSPARENT; this one keeps the clicks.
  auto* box = form->Find<TGroupBox>("GroupBox1");
  POINT inside{20, 40};
  // WM_NCHITTEST carries screen coordinates, so the point inside the box is converted before it is
  // packed.
  ClientToScreen(box->GetHandle(), &inside);
  EXPECT_EQ(SendMessageA(box->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
}

// The cases run in order and each starts from the state the one before left: the box begins
// grayed, the radio button checked and the group at 2. For the group, anything below -1 counts as
// -1 and anything past the end as the last item, so 9 gives 2. Falling back to none changes the
// index without a click.
TEST(StdCtrls, StateSettersClickOnlyOnAChange) {
  auto form = NewForm();
  form->HandleNeeded();
  auto* check = form->Find<TCheckBox>("CheckBox1");
  auto* radio = form->Find<TRadioButton>("RadioButton1");
  auto* group = form->Find<TRadioGroup>("RadioGroup1");
  auto* combo = form->Find<TComboBox>("ComboBox1");
  auto* list = form->Find<TListBox>("ListBox1");
  struct Case {
    const char* What;
    TObject* Sender;
    std::function<void()> Set;
    int Clicks;
  } cases[] = {
      {"grayed to checked", check, [&] { check->SetChecked(true); }, 1},
      {"checked to checked", check, [&] { check->SetState(cbChecked); }, 0},
      {"checked to grayed", check, [&] { check->SetState(cbGrayed); }, 1},
      {"grayed to unchecked", check, [&] { check->SetChecked(false); }, 1},
      {"radio checked again", radio, [&] { radio->SetChecked(true); }, 0},
      {"radio unchecked", radio, [&] { radio->SetChecked(false); }, 0},
      {"radio checked", radio, [&] { radio->SetChecked(true); }, 1},
      {"group 2 to 0", group, [&] { group->SetItemIndex(0); }, 1},
      {"group 0 to 0", group, [&] { group->SetItemIndex(0); }, 0},
      {"group 0 to -1", group, [&] { group->SetItemIndex(-1); }, 0},
      {"group -1 to -7 (none)", group, [&] { group->SetItemIndex(-7); }, 0},
      {"group -1 to 9 (the last)", group, [&] { group->SetItemIndex(9); }, 1},
      {"combo index", combo, [&] { combo->SetItemIndex(0); }, 0},
      {"list index", list, [&] { list->SetItemIndex(1); }, 0},
  };
  // After each case both windows are asked for their check state. Comparing the box's answer with
  // GetState through a plain cast relies on the state enumeration having the same numbers as the
  // BST_ values.
  for (const Case& c : cases) {
    form->Clicks.clear();
    c.Set();
    EXPECT_EQ(form->Clicks[c.Sender], c.Clicks) << c.What;
    // The window shows the state at once.
    EXPECT_EQ(SendMessageA(check->GetHandle(), BM_GETCHECK, 0, 0), LRESULT(check->GetState())) << c.What;
    EXPECT_EQ(SendMessageA(radio->GetHandle(), BM_GETCHECK, 0, 0), radio->GetChecked() ? BST_CHECKED : BST_UNCHECKED);
  }
  EXPECT_EQ(group->GetItemIndex(), 2);
  for (int i = 0; i < group->GetButtonCount(); ++i)
    EXPECT_EQ(group->GetButtons(i)->GetChecked(), i == 2) << i;
  EXPECT_EQ(combo->GetItemIndex(), 0);
  EXPECT_EQ(combo->GetText(), "Window");
  // Unlike the radio group, which takes an index past the end as its last item, the combo box
  // takes it as no choice.
  combo->SetItemIndex(3);  // past the items: none
  EXPECT_EQ(combo->GetItemIndex(), -1);
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_TRUE(list->GetSelected(1));
  // The list allows several selected items: 3 joins 1, which SetItemIndex selected, and makes two.
  list->SetSelected(3, true);
  EXPECT_EQ(list->GetSelCount(), 2);

  // A user's click on a group button checks it and clicks the group once.
  form->Clicks.clear();
  // BM_CLICK makes the button act as if pressed and released, so the change arrives as a
  // notification and not through a setter.
  SendMessageA(group->GetButtons(1)->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(group->GetItemIndex(), 1);
  EXPECT_EQ(form->Clicks[group], 1);
  // A user's click on the check box goes through grayed when that is allowed.
  check->SetChecked(false);
  form->Clicks.clear();
  // From unchecked the box goes to grayed first. The system's automatic three-state button would
  // go to checked, so the order is the library's own.
  SendMessageA(check->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(check->GetState(), cbGrayed);
  EXPECT_EQ(form->Clicks[check], 1);
}

// Some styles are fixed when a window is made, so changing them means a new window, and the items
// and selections held by the old one must be carried over: index 2 in the combo box, items 0 and 2
// in the list.
TEST(StdCtrls, ItemsOfListsSurviveANewWindow) {
  auto form = NewForm();
  form->HandleNeeded();
  auto* combo = form->Find<TComboBox>("ComboBox1");
  auto* list = form->Find<TListBox>("ListBox1");
  list->SetSelected(0, true);
  list->SetSelected(2, true);
  combo->SetStyle(csDropDown);  // a new window
  list->SetSorted(true);
  EXPECT_EQ(combo->GetItems()->GetCommaText(), "Window,Thread,Interrupt");
  EXPECT_EQ(combo->GetItemIndex(), 2);
  EXPECT_EQ(combo->GetText(), "Interrupt");
  EXPECT_EQ(list->GetItems()->GetCommaText(), "a,b,c,d");
  EXPECT_TRUE(list->GetSelected(0));
  EXPECT_FALSE(list->GetSelected(1));
  EXPECT_TRUE(list->GetSelected(2));
  // Windows has no message that changes a combo item's text in place, so the item has to be taken
  // out and put back. The choice at index 2 must not move meanwhile.
  combo->GetItems()->SetStrings(1, "Threads");
  EXPECT_EQ(combo->GetItems()->GetStrings(1), "Threads");
  EXPECT_EQ(combo->GetItemIndex(), 2);
}

// Logs the messages a control's WindowProc sees, then passes them on.
struct TWindowProcLog {
  TControl* Control;
  std::function<void(TMessage&)> Old;
  std::vector<UINT> Seen;
  // The new WindowProc keeps this, so a log must not be copied or moved while it is installed. Old
  // is taken before the replacement; otherwise the log would call itself.
  explicit TWindowProcLog(TControl* control) : Control(control), Old(control->WindowProc) {
    control->WindowProc = [this](TMessage& m) {
      Seen.push_back(m.Msg);
      Old(m);
    };
  }
  // Puts the old procedure back, so the log must go before its control does. Locals declared after
  // the form are destroyed before it, which gives that order.
  ~TWindowProcLog() { Control->WindowProc = Old; }
  bool Saw(UINT msg) const { return std::find(Seen.begin(), Seen.end(), msg) != Seen.end(); }
};

TEST(StdCtrls, StateChangesAndNotificationsPassThroughWindowProc) {
  auto form = NewForm();
  form->SetBounds(40, 40, 480, 360);
  form->Show();
  ProcessMessages();
  auto* check = form->Find<TCheckBox>("CheckBox1");
  auto* edit = form->Find<TEdit>("Edit1");
  auto* pages = form->Find<TPageControl>("PageControl1");
  auto* bar = form->Find<TStatusBar>("StatusBar1");

  TWindowProcLog checkLog(check), editLog(edit), pagesLog(pages), barLog(bar);
  check->SetChecked(true);
  EXPECT_TRUE(checkLog.Saw(BM_SETCHECK));
  edit->SetText("xyz");
  EXPECT_TRUE(editLog.Saw(WM_SETTEXT));
  EXPECT_TRUE(editLog.Saw(CN_COMMAND));  // EN_CHANGE came back reflected
  EXPECT_EQ(form->Clicks[edit], 1);
  // The side of the caption is a window style, so the window is made anew. The handle is asked for
  // again below because the old one is gone, and the new window must show the check mark.
  check->SetAlignment(taLeftJustify);
  EXPECT_TRUE(checkLog.Saw(CM_RECREATEWND));
  EXPECT_EQ(SendMessageA(check->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);

  // A click on the first tab: the tab control tells its parent, which reflects it.
  RECT tab;
  SendMessageA(pages->GetHandle(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
  int changes = 0;
  // This replaces any handler the form stored for the page control, so the change is counted here
  // and not in Clicks.
  pages->OnChange = [&](TObject*) { ++changes; };
  // A tab control selects at the press, not at the release. Four pixels inside the tab's corner
  // keeps the point off its edge.
  SendMessageA(pages->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tab.left + 4, tab.top + 4));
  SendMessageA(pages->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(tab.left + 4, tab.top + 4));
  EXPECT_TRUE(pagesLog.Saw(CN_NOTIFY));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(pages->GetActivePageIndex(), 0);
  EXPECT_TRUE(pages->GetPages(0)->GetVisible());
  EXPECT_FALSE(pages->GetPages(1)->GetVisible());

  // An owner-drawn panel is drawn through CN_DRAWITEM by OnDrawPanel.
  bar->SetSimplePanel(false);
  bar->GetPanels()->Add()->SetText("left");
  TStatusPanel* drawn = bar->GetPanels()->Add();
  drawn->SetStyle(psOwnerDraw);
  TStatusPanel* drawnPanel = nullptr;
  bar->OnDrawPanel = [&](TCustomStatusBar* b, TStatusPanel* p, const TRect& r) {
    drawnPanel = p;
    b->GetCanvas()->GetBrush()->SetColor(clRed);
    b->GetCanvas()->FillRect(r);
  };
  EXPECT_EQ(SendMessageA(bar->GetHandle(), SB_GETPARTS, 0, 0), 2);
  // RDW_UPDATENOW paints before the call returns, so OnDrawPanel has already run when drawnPanel
  // is compared.
  RedrawWindow(bar->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_TRUE(barLog.Saw(CN_DRAWITEM));
  EXPECT_EQ(drawnPanel, drawn);
  RECT part;
  SendMessageA(bar->GetHandle(), SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
  // The form is drawn again into a bitmap, so the red is found even if another window covers it.
  // SB_GETRECT answers relative to the bar; adding the bar's Left and Top turns the panel's middle
  // into a point of the form's picture.
  TOwned<TBitmap> image(form->GetFormImage());
  EXPECT_EQ(GetPixel(image->GetCanvas()->GetHandle(), bar->GetLeft() + (part.left + part.right) / 2,
                     bar->GetTop() + (part.top + part.bottom) / 2),
            RGB(255, 0, 0));
  char text[32] = {};
  // SB_GETTEXTA is given no buffer size, so the buffer must be large enough for whatever text the
  // panel holds.
  SendMessageA(bar->GetHandle(), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "left");
}

TEST(StdCtrls, AWindowProcThatSwallowsPaintAndPressLeavesWorkingControls) {
  auto form = NewForm();
  form->Show();
  ProcessMessages();
  auto* button = form->Find<TButton>("Button1");
  auto* check = form->Find<TCheckBox>("CheckBox1");
  // As a skin does: it paints, swallows the press and clicks at the release.
  for (TWinControl* control : std::initializer_list<TWinControl*>{button, check}) {
    auto old = control->WindowProc;
    // control and old are captured by value, because both loop variables are gone by the time the
    // messages arrive.
    control->WindowProc = [control, old](TMessage& m) {
      switch (m.Msg) {
        // A nonzero result tells the system that the background is done, so it is not erased
        // again.
        case WM_ERASEBKGND: m.Result = 1; return;
        case WM_PAINT: {
          PAINTSTRUCT ps;
          // Nothing is drawn, but this pair marks the window as painted. Without it WM_PAINT would
          // keep coming and ProcessMessages, which runs until the queue is empty, would not end.
          BeginPaint(control->GetHandle(), &ps);
          EndPaint(control->GetHandle(), &ps);
          return;
        }
        case WM_LBUTTONDOWN: return;
        case WM_LBUTTONUP:
          // The window never saw the press, so its own handling of the release makes no click. The
          // explicit Click or Toggle after it is therefore the one that is counted.
          old(m);
          if (auto* b = dynamic_cast<TButton*>(control)) b->Click();
          else static_cast<TCheckBox*>(control)->Toggle();
          return;
        default: old(m);
      }
    };
  }
  // Setting the state may itself click, so the counts are cleared after it. Starting at unchecked,
  // the one Toggle must end at grayed.
  check->SetState(cbUnchecked);
  form->Clicks.clear();
  for (TWinControl* control : std::initializer_list<TWinControl*>{button, check}) {
    RedrawWindow(control->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    SendMessageA(control->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(control->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ProcessMessages();
    EXPECT_EQ(form->Clicks[control], 1) << control->GetName();
  }
  EXPECT_EQ(check->GetState(), cbGrayed);
  // The button's click hands its modal result to the form even though the form was shown with Show
  // and not ShowModal.
  EXPECT_EQ(form->GetModalResult(), mrOk);
  // Code's own click: one more each.
  button->Click();
  EXPECT_EQ(form->Clicks[button], 2);
}

// An edit window's line messages count the rows on the screen, wrapped ones included, while the
// list must count what lies between line breaks: here two lines spread over more than three rows.
TEST(StdCtrls, MemoLinesAreTheTypedLines) {
  auto form = NewForm();
  form->HandleNeeded();
  auto* memo = form->Find<TMemo>("Memo1");
  const std::string longLine =
      "a line much longer than the memo is wide, so that the window wraps it over several rows on the screen";
  memo->GetLines()->SetText(longLine + "\r\nshort");
  EXPECT_GT(SendMessageA(memo->GetHandle(), EM_GETLINECOUNT, 0, 0), 3) << "the window wraps";
  ASSERT_EQ(memo->GetLines()->GetCount(), 2);
  EXPECT_EQ(memo->GetLines()->GetStrings(0), longLine);

  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  std::string file = std::string(path) + "memo-lines.txt";
  memo->GetLines()->SaveToFile(file);
  // Binary mode keeps each "\r\n" as it was written; text mode would read it as "\n" and the
  // comparison would fail.
  std::ifstream in(file, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), longLine + "\r\nshort\r\n");
  // The file must be closed first, since Windows does not delete a file that the stream still
  // holds open.
  in.close();
  std::remove(file.c_str());

  struct Case {
    const char* What;
    std::function<void(TStrings*)> Edit;
    const char* Text;
  } cases[] = {
      {"add", [](TStrings* l) { l->Add("three"); }, "one\r\ntwo\r\nthree"},
      {"insert first", [](TStrings* l) { l->Insert(0, "zero"); }, "zero\r\none\r\ntwo"},
      {"insert middle", [](TStrings* l) { l->Insert(1, "half"); }, "one\r\nhalf\r\ntwo"},
      {"delete last", [](TStrings* l) { l->Delete(1); }, "one"},
      {"delete first", [](TStrings* l) { l->Delete(0); }, "two"},
      {"replace", [](TStrings* l) { l->SetStrings(1, "2"); }, "one\r\n2"},
      {"clear and add", [](TStrings* l) { l->Clear(); l->Add("x"); }, "x"},
  };
  // With a parent the edits work on a window's text, without one on text kept by the object, and
  // both must give the same result. The breaks between lines are the delicate part: deleting "two"
  // from "one\r\ntwo" takes the break before it along and leaves "one".
  for (bool windowed : {true, false}) {
    for (const Case& c : cases) {
      // A new memo for each case makes every edit start from the same two lines.
      TOwned<TMemo> m(NewObject<TMemo>(nullptr));
      if (windowed) m->SetParent(form.get());
      m->SetText("one\r\ntwo");
      c.Edit(m->GetLines());
      EXPECT_EQ(m->GetText(), c.Text) << c.What << (windowed ? " (window)" : " (no window)");
    }
  }
}

// Selecting and copying are work of the edit's window, so it has to exist although neither the
// form nor the edit is ever visible. The copy replaces whatever the clipboard held.
TEST(StdCtrls, AHiddenEditSelectsAndCopiesItsText) {
  auto form = NewForm();  // never shown
  TEdit* edit = NewObject<TEdit>(form.get());
  edit->SetVisible(false);
  edit->SetParent(form.get());
  edit->SetText("*0815#");
  edit->SelectAll();
  EXPECT_EQ(edit->GetSelText(), "*0815#");
  edit->CopyToClipboard();
  EXPECT_EQ(Clipboard()->GetAsText(), "*0815#");
  EXPECT_FALSE(IsWindowVisible(edit->GetHandle()));
}

// Three presses free three pages. With the middle page active, the first press makes the third
// page active at index 1; the second finds no page after it and falls back to index 0; the last
// leaves no page, no tab and a null active page.
TEST(StdCtrls, FreeingTheActiveSheetInsideItsPageControlsMessageShowsANeighbour) {
  auto form = NewForm();
  form->Show();
  ProcessMessages();
  auto* pages = form->Find<TPageControl>("PageControl1");
  auto* third = NewObject<TTabSheet>(form.get());
  third->SetCaption("Third");
  third->SetPageControl(pages);
  pages->SetActivePage(pages->GetPages(1));
  // As a skin's close button does: the press frees the page and goes no further.
  auto old = pages->WindowProc;
  pages->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_LBUTTONDOWN) {
      // The page goes while its page control is still handling a message. Returning at once keeps
      // the tab control from acting on a press whose page no longer exists.
      pages->GetActivePage()->Free();
      return;
    }
    old(m);
  };
  SendMessageA(pages->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_EQ(pages->GetPageCount(), 2);
  EXPECT_EQ(SendMessageA(pages->GetHandle(), TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(pages->GetActivePage(), third);  // the one after it
  EXPECT_EQ(SendMessageA(pages->GetHandle(), TCM_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(IsWindowVisible(third->GetHandle()));
  SendMessageA(pages->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(pages->GetActivePage(), pages->GetPages(0));  // the last one goes: the one before
  SendMessageA(pages->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(pages->GetActivePage(), nullptr);
  EXPECT_EQ(SendMessageA(pages->GetHandle(), TCM_GETITEMCOUNT, 0, 0), 0);
  // The replacement refers to the locals pages and old, which are destroyed before the form. It
  // must be taken out here, or messages sent while the form is being destroyed would reach dead
  // variables.
  pages->WindowProc = old;
}

// ------------------------------------------------------------------------- pixels

// A form never shown, whose picture (GetFormImage) is probed: other tests' windows on
// the screen cannot cover it.
class TPixelForm {
 public:
  TPixelForm() {
    InitApplication();
    Form.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    Form->SetBorderStyle(bsNone);
    Form->SetColor(clBtnFace);
    Form->SetBounds(60, 60, 200, 120);
  }
  // Takes a new picture, which Pixel and Has then read. It must run after the controls are set up;
  // a later change to them does not show until the next call.
  void Paint() { Image.reset(Form->GetFormImage()); }
  // At a point of control (the form itself when nullptr).
  COLORREF Pixel(TControl* control, int x, int y) {
    // Adds the offset of each parent up to the form, whose own place on the screen is left out:
    // point (0, 25) of a box at (10, 10) is read at (10, 35).
    for (TControl* c = control; c && c != Form.get(); c = c->GetParent()) x += c->GetLeft(), y += c->GetTop();
    return GetPixel(Image->GetCanvas()->GetHandle(), x, y);
  }
  // Whether any pixel of r (form coordinates) has the colour.
  bool Has(RECT r, COLORREF colour) {
    // The right and bottom edges are excluded, as usual for a RECT, and a colour must match
    // exactly.
    HDC dc = Image->GetCanvas()->GetHandle();
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (GetPixel(dc, x, y) == colour) return true;
    return false;
  }
  TOwned<TForm> Form;
  TOwned<TBitmap> Image;
};

TEST(StdCtrlsPixels, LabelsPaintTheirBackgroundAndEmbossWhenDisabled) {
  TPixelForm f;
  auto label = [&](int top, TColor color, bool transparent, bool enabled) {
    auto* l = NewObject<TLabel>(f.Form.get());
    l->SetParent(f.Form.get());
    l->SetCaption("WWW");
    l->SetTop(top);
    l->SetColor(color);
    l->SetTransparent(transparent);
    l->SetEnabled(enabled);
    return l;
  };
  TLabel* opaque = label(0, clYellow, false, true);
  // This label is given yellow as well, so finding the form's face colour behind its text proves
  // that transparency, not colour, decided.
  TLabel* clear = label(30, clYellow, true, true);
  TLabel* disabled = label(60, clBtnFace, false, false);
  f.Paint();
  EXPECT_GT(opaque->GetWidth(), 10);  // AutoSize took the text's width
  EXPECT_EQ(f.Pixel(opaque, opaque->GetWidth() - 1, 0), RGB(255, 255, 0));
  EXPECT_EQ(f.Pixel(clear, clear->GetWidth() - 1, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_TRUE(f.Has(opaque->GetBoundsRect(), GetSysColor(COLOR_WINDOWTEXT)));
  RECT r = disabled->GetBoundsRect();
  // Disabled text is drawn in a highlight and a shadow colour to look embossed, so both must
  // appear and the normal text colour must not.
  EXPECT_TRUE(f.Has(r, GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_TRUE(f.Has(r, GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_FALSE(f.Has(r, GetSysColor(COLOR_WINDOWTEXT)));
  // "&&" is one ampersand; without accelerators both show.
  auto* amp = label(90, clBtnFace, false, true);
  amp->SetCaption("&&");
  int one = amp->GetWidth();
  amp->SetShowAccelChar(false);
  EXPECT_GT(amp->GetWidth(), one);
}

TEST(StdCtrlsPixels, GroupBoxFrameIsEtchedAndItsCaptionOnTheFace) {
  TPixelForm f;
  auto* box = NewObject<TGroupBox>(f.Form.get());
  box->SetParent(f.Form.get());
  box->SetBounds(10, 10, 150, 90);
  box->SetCaption("  Group");  // blanks first: the band's start is free of letters
  f.Paint();
  HDC dc = GetDC(nullptr);
  // The frame's position depends on the height of the box's font, so that font is measured on a
  // screen DC. The old font goes back in before the DC is released.
  HGDIOBJ old = SelectObject(dc, box->GetFont()->GetHandle());
  SIZE zero;
  GetTextExtentPoint32A(dc, "0", 1, &zero);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The top line runs at half the text height less one: a height of 13 gives 6 - 1 = 5.
  int line = zero.cy / 2 - 1;
  // The left edge: shadow, highlight beside it; the caption band blanks the top line.
  EXPECT_EQ(f.Pixel(box, 0, line + 20), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(f.Pixel(box, 1, line + 20), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(f.Pixel(box, 140, line), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(f.Pixel(box, 140, line + 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  // Has takes form coordinates, so the box's own offset of 10 is added here, while Pixel above
  // takes coordinates within the box.
  RECT caption{10 + 8, 10, 10 + 40, 10 + zero.cy};
  EXPECT_TRUE(f.Has(caption, GetSysColor(COLOR_WINDOWTEXT)));
  EXPECT_EQ(f.Pixel(box, 9, line), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(f.Pixel(box, 75, 50), GetSysColor(COLOR_BTNFACE));
}

TEST(StdCtrlsPixels, ImageStretchesOrCentresItsPicture) {
  TPixelForm f;
  f.Form->SetColor(clWhite);
  TOwned<TBitmap> picture(NewObject<TBitmap>());
  picture->SetPixelFormat(pf24bit);
  picture->SetSize(2, 2);
  // Four different colours make a flipped, swapped or shifted pixel show up in the probes.
  picture->GetCanvas()->SetPixels(0, 0, clRed);
  picture->GetCanvas()->SetPixels(1, 0, clLime);
  picture->GetCanvas()->SetPixels(0, 1, clBlue);
  picture->GetCanvas()->SetPixels(1, 1, clBlack);
  auto image = [&](int left, bool stretch, bool center) {
    auto* i = NewObject<TImage>(f.Form.get());
    i->SetParent(f.Form.get());
    i->SetBounds(left, 0, 40, 40);
    i->SetStretch(stretch);
    i->SetCenter(center);
    i->GetPicture()->SetBitmap(picture.get());
    return i;
  };
  // Stretched to 40 by 40, each source pixel fills a 20 by 20 quarter, so (35, 5) is lime.
  // Centred, the picture starts at (40 - 2) / 2 = 19, so red lies at 19 and black at 20, and the
  // white form shows around them.
  image(0, true, false);
  image(50, false, true);
  TImage* sized = image(100, false, false);
  // AutoSize is turned on after the picture is set and must shrink the 40 by 40 control to the
  // picture's 2 by 2.
  sized->SetAutoSize(true);
  f.Paint();
  struct Probe {
    int X, Y;
    COLORREF Colour;
  } probes[] = {
      {5, 5, RGB(255, 0, 0)},     {35, 5, RGB(0, 255, 0)},    {5, 35, RGB(0, 0, 255)},
      {35, 35, RGB(0, 0, 0)},     {50 + 19, 19, RGB(255, 0, 0)}, {50 + 20, 20, RGB(0, 0, 0)},
      {50 + 5, 5, RGB(255, 255, 255)},
  };
  for (const Probe& p : probes) EXPECT_EQ(f.Pixel(nullptr, p.X, p.Y), p.Colour) << p.X << "," << p.Y;
  EXPECT_EQ(sized->GetWidth(), 2);
  EXPECT_EQ(sized->GetHeight(), 2);
}

}  // namespace
