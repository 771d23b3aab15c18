// Which skin a control gets: the application's OnSkinControl first, then the skin
// data's Skin3rd lines, then the table by class (descendants match) and class name,
// each row gated by the skin data's SkinControls; windows of other kinds by their
// window class.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <initializer_list>

#include "WinSkinForm.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/SysUtils.h"
#include "skin/WinSkinData.h"
#include "skin/WinSubClass.h"

namespace {

// Owned by the control, attached through its WindowProc.
template <class T>
T* AttachSkin(TWinSkinForm* FormSkin, TControl* Control, bool Recolour) {
  // NewObject makes the control the skin's owner, so the raw pointer returned is for further
  // setup, such as SetVariant, and not for freeing.
  auto* skin = NewObject<T>(Control);
  skin->InitControl(FormSkin, FormSkin->GetSkinData(), Recolour, FormSkin->GetControlCanvas());
  return skin;
}

// Owned by the form skin, attached by subclassing the window.
template <class T>
T* AttachWindowSkin(TWinSkinForm* FormSkin, HWND Window) {
  // A plain window has no component to own the skin, so the form skin does; the window itself is
  // known to it by handle alone.
  auto* skin = NewObject<T>(FormSkin);
  skin->InitWindow(Window, FormSkin->GetSkinData(), FormSkin, FormSkin->GetControlCanvas());
  return skin;
}

// The skins of controls with window scroll bars, owned by the control.
template <class T>
T* AttachScrollbars(TWinSkinForm* FormSkin, TWinControl* Control, int Variant = 0) {
  auto* skin = NewObject<T>(Control);
  // Set ahead of InitScrollbars so that the attach already runs with the final variant.
  skin->SetVariant(Variant);
  skin->InitScrollbars(Control, FormSkin->GetSkinData(), FormSkin, FormSkin->GetControlCanvas());
  return skin;
}

// Kind picks the picture: the callers pass 1 for the TRZ check boxes, 2 for the TRZ radio buttons
// and 3 for the TCX check boxes. It is set before InitControl for the same reason as a variant.
TSkinObjImage* AttachObjImage(TWinSkinForm* FormSkin, TControl* Control, int Kind) {
  auto* skin = NewObject<TSkinObjImage>(Control);
  skin->SetKind(Kind);
  skin->InitControl(FormSkin, FormSkin->GetSkinData(), true, FormSkin->GetControlCanvas());
  return skin;
}

// Compares exactly, case included. SkinControl therefore hands in an upper-case name with
// upper-case lists, and SkinChildWindow a lower-case one with lower-case lists.
bool NameIn(const std::string& Name, std::initializer_list<const char*> Names) {
  return std::any_of(Names.begin(), Names.end(), [&](const char* n) { return Name == n; });
}

bool Inherits(const TControl* Control, const char* ClassName) { return Control->ClassType().InheritsFrom(ClassName); }

LONG_PTR StyleOf(HWND Window) { return GetWindowLongPtrA(Window, GWL_STYLE); }

// A windowed control with window scroll bars, or a list box or memo.
bool IsScrollingControl(TControl* Control) {
  auto* windowed = dynamic_cast<TWinControl*>(Control);
  if (!windowed) return false;
  // Styles are read only from a window that exists; without one the class alone decides. A true
  // result also proves that the control is a TWinControl, which the static_cast in SkinControl3rd
  // relies on.
  if (windowed->HandleAllocated() && (StyleOf(windowed->GetHandle()) & (WS_HSCROLL | WS_VSCROLL))) return true;
  return Inherits(Control, "TListBox") || Inherits(Control, "TMemo") || Inherits(Control, "TCustomListBox");
}

}  // namespace

// Works in two passes. The first takes the controls the form owns; the second takes the form's tab
// order list, which can also hold windowed controls with another owner. Controls skinned by the
// first pass answer SKM_QUERY with 1 and are passed over in the second.
void TWinSkinForm::SkinAllControls(TCustomForm* Form) {
  FreeDeferredSkins();
  SkinComponents(Form);
  std::vector<TWinControl*> controls;
  Form->GetTabOrderList(controls);
  for (TWinControl* control : controls) {
    const bool skipped = !control->HandleAllocated() || control->GetTag() == FSkinData->GetDisableTag() ||
                         SendMessageA(control->GetHandle(), SKM_QUERY, 0, 0) == 1;
    if (!skipped) SkinControl(control, Form);
  }
}

void TWinSkinForm::SkinComponents(TComponent* Container) {
  for (int i = 0; i < Container->GetComponentCount(); ++i)
    if (auto* control = dynamic_cast<TControl*>(Container->GetComponents(i))) SkinControl(control, Container);
  // Nested forms come through here too, with themselves as Container; the test keeps the popup
  // menu step to the form this skin belongs to.
  if (Container == FForm && FSkinData->GetSkinControls().Contains(xcPopupMenu)) SetPopupMenusOwnerDraw(true);
}

// Follows the parent relation where SkinComponents follows ownership. A control reached both ways
// is skinned once, because SkinControl stops at IsSkinned.
void TWinSkinForm::SkinChildren(TWinControl* Control) {
  for (int i = 0; i < Control->GetControlCount(); ++i) SkinControl(Control->GetControls(i), Control);
}

bool TWinSkinForm::IsSkinned(TControl* Control) {
  // The message goes through the control's own window procedure, so a skin hooked in there can
  // answer for itself; the list is the fallback when no answer of 1 comes back.
  if (Control->Perform(SKM_QUERY) == 1) return true;
  return FindControlSkin(Control) != nullptr;
}

TSkinControl* TWinSkinForm::FindControlSkin(const TControl* Control) const {
  for (TSkinControl* skin : FControlSkins)
    if (skin->GetControl() == Control) return skin;
  return nullptr;
}

TSkinControl* TWinSkinForm::FindControlSkin(HWND Window) const {
  for (TSkinControl* skin : FControlSkins)
    if (skin->GetHandle() == Window) return skin;
  return nullptr;
}

// Runs from the general refusals to the single rows, and the first row that fits ends the search.
// A row whose class fits but whose type is switched off in SkinControls does not end it: a radio
// group with xcRadioButton off is still tried as a group box. The order of the rows is therefore
// part of the rules.
void TWinSkinForm::SkinControl(TControl* Control, TComponent* Container) {
  const int disableTag = FSkinData->GetDisableTag();
  auto* windowed = dynamic_cast<TWinControl*>(Control);
  if (Control->GetTag() == disableTag) {
    // A disabled radio or check group keeps its buttons unskinned too.
    const std::string name = LowerCase(Control->ClassName());
    // Only direct children get the tag, and they need it because the ownership and tab order walks
    // reach them separately. The name is searched for a part, so "TDBRadioGroup" counts as a radio
    // group as well.
    if (windowed && (name.find("radiogroup") != std::string::npos || name.find("checkgroup") != std::string::npos))
      for (int i = 0; i < windowed->GetControlCount(); ++i) windowed->GetControls(i)->SetTag(disableTag);
    return;
  }
  // A control without a parent has no place to be painted in yet, and a second skin on the same
  // control would stack on the first.
  if (!Control->GetParent() || IsSkinned(Control)) return;
  const std::string name = UpperCase(Control->ClassName());
  // The window has to exist before the rows below are tried: IsScrollingControl reads its styles,
  // and the edit rows use its handle.
  if (windowed && !windowed->HandleAllocated()) {
    // A window that cannot be created costs this one control its skin; the exception stops here so
    // that the walk over the other controls goes on.
    try {
      windowed->HandleNeeded();
    } catch (...) {
      return;
    }
    if (!windowed->HandleAllocated()) return;
  }

  if (FSkinData->OnSkinControl) {
    TComponent* made = nullptr;
    FSkinData->OnSkinControl(this, FSkinData, Container, Control, name, made);
    if (auto* skin = dynamic_cast<TSkinControl*>(made)) {
      // A skin the handler has already put in FControlSkins is left as it is; one merely created
      // is attached here, with the recolouring it was set up for.
      if (std::find(FControlSkins.begin(), FControlSkins.end(), skin) == FControlSkins.end())
        skin->InitControl(this, FSkinData, skin->GetRecolour(), FControlCanvas.get());
      if (windowed && Inherits(Control, "TCustomPanel")) SkinChildren(windowed);
    }
    return;
  }
  if (SkinControl3rd(name, Control)) return;
  // These classes match no row on purpose. The test stands after SkinControl3rd, so a Skin3rd line
  // can still give one of them a kind.
  if (NameIn(name, {"TDBCOMBOBOXEH", "TFRDESIGNERPAGE", "TFRPBOX"})) return;

  const TSkinControlTypes kinds = FSkinData->GetSkinControls();
  auto has = [&](TSkinControlType Kind) { return kinds.Contains(Kind); };
  const TDataSkinBorder* tabsElement = FSkinData->GetElements().Tabs.get();
  // The tab rows need the skin's Tabs element as well as the type; without it they are all passed
  // over.
  const bool tabs = has(xcTab) && tabsElement;

  if (Inherits(Control, "TCustomTabControl") && tabs) {
    AttachSkin<TSkinTab>(this, Control, false)->SetVariant(2);
    return;
  }
  if (name == "TTABSET" && tabs) {
    AttachSkin<TSkinTab31>(this, Control, false);
    return;
  }
  if (Inherits(Control, "TTabSheet") && tabs) {
    AttachSkin<TSkinTabSheet>(this, Control, false);
    return;
  }
  if (name == "TTABBEDNOTEBOOK" && tabs) {
    AttachSkin<TSkinTab>(this, Control, false);
    return;
  }
  // No skin of its own and no type to gate it: the panel is only a way to its children.
  if (name == "TMVCPANEL") {
    if (windowed) SkinChildren(windowed);
    return;
  }
  if (Inherits(Control, "TCustomCheckBox") && has(xcCheckBox)) {
    AttachSkin<TSkinCheckBox>(this, Control, false);
    return;
  }
  if (NameIn(name, {"TUPDOWN", "TSPINBUTTON"}) && has(xcSpin)) {
    AttachSkin<TSkinUpDown>(this, Control, false);
    return;
  }
  if (name == "TMEDIAPLAYER" && has(xcButton)) {
    AttachSkin<TSkinMP>(this, Control, false);
    return;
  }
  // Stands above the group box row, which would otherwise be open to a radio group. The buttons
  // get the radio skin directly instead of through SkinControl, so their class does not matter.
  if (Inherits(Control, "TCustomRadioGroup") && has(xcRadioButton)) {
    for (int i = 0; windowed && i < windowed->GetControlCount(); ++i)
      AttachSkin<TSkinRadioButton>(this, windowed->GetControls(i), false);
    AttachSkin<TSkinGroupBox>(this, Control, true);
    return;
  }
  // The buttons go through SkinControl and find their rows by their own class, but with the
  // navigator's Container, not the navigator, passed on.
  if (name == "TDBNAVIGATOR" && has(xcPanel)) {
    AttachSkin<TSkinBox>(this, Control, true);
    for (int i = 0; windowed && i < windowed->GetControlCount(); ++i) SkinControl(windowed->GetControls(i), Container);
    return;
  }
  if (NameIn(name, {"TRZDBCHECKBOX", "TRZCHECKBOX"}) && has(xcCheckBox)) {
    AttachObjImage(this, Control, 1);
    return;
  }
  if (NameIn(name, {"TRZRADIOBUTTON", "TRZDBRADIOBUTTON"}) && has(xcRadioButton)) {
    AttachObjImage(this, Control, 2);
    return;
  }
  if (NameIn(name, {"TCXDBCHECKBOX", "TCXCHECKBOX"}) && has(xcCheckBox)) {
    AttachObjImage(this, Control, 3);
    return;
  }
  if (Inherits(Control, "TCustomGroupBox") && has(xcPanel)) {
    if (windowed) SkinChildren(windowed);
    AttachSkin<TSkinGroupBox>(this, Control, true);
    return;
  }
  if (Inherits(Control, "TRadioButton") && has(xcRadioButton)) {
    AttachSkin<TSkinRadioButton>(this, Control, false);
    return;
  }
  if (Inherits(Control, "TCustomStatusBar") && has(xcStatusBar)) {
    AttachSkin<TSkinStatusBar>(this, Control, false);
    return;
  }
  if ((name == "TTNTCOMBOBOX" || Inherits(Control, "TCustomComboBox")) && has(xcCombo)) {
    AttachSkin<TSkinComBox>(this, Control, false);
    return;
  }
  // Taken by name, so these get the scroll-bar skin even while their window shows no scroll-bar
  // style.
  if (NameIn(name, {"TRICHEDIT", "TWWDBRICHEDIT", "TDXDBMEMO"}) && has(xcScrollbar) && windowed) {
    AttachScrollbars<TSkinScrollbar>(this, windowed);
    return;
  }
  if (Inherits(Control, "TSpeedButton") && has(xcSpeedButton)) {
    NewObject<TSkinSpeedButton>(Control)->InitSpeedButton(this, FSkinData, FControlCanvas.get());
    return;
  }
  if (Inherits(Control, "TCustomPanel") && has(xcPanel)) {
    if (windowed) SkinChildren(windowed);
    AttachSkin<TSkinBox>(this, Control, true);
    return;
  }
  // Because of IsScrollingControl this row takes a windowed control of whatever class whose window
  // has a scroll-bar style at this moment. A row for a particular scrolling class must stand above
  // it, and it must itself stay above the edit row, which a memo could also match.
  if ((NameIn(name, {"TDXTREELIST", "TDXDBTREELIST", "TDXDBGRID"}) || Inherits(Control, "TCustomMemo") ||
       IsScrollingControl(Control)) &&
      has(xcScrollbar) && windowed) {
    AttachScrollbars<TSkinScrollbar>(this, windowed);
    return;
  }
  if (Inherits(Control, "TButton") && has(xcButton)) {
    AttachSkin<TSkinButton>(this, Control, false);
    return;
  }
  if (Inherits(Control, "TCustomEdit") && has(xcEdit)) {
    AttachSkin<TSkinEdit>(this, Control, false);
    return;
  }
  // An embedded form is painted as a box and its own components are then walked. The two excluded
  // names go on to the row below.
  if (Inherits(Control, "TCustomForm") && !NameIn(name, {"TDCEDIT", "TDCDBEDIT"})) {
    AttachSkin<TSkinBox>(this, Control, true);
    SkinComponents(Control);
    return;
  }
  if (NameIn(name, {"TDCEDIT", "TDCDBEDIT"})) {
    // The number of buttons decides the look: 1 makes it a combo box, 0 a plain edit, which is
    // subclassed by its window and owned by the form skin. Other counts get nothing.
    const int buttons = GetOrdPropByName(Control, "NumButtons");
    if (buttons == 1 && has(xcCombo))
      AttachSkin<TSkinComBox>(this, Control, false);
    else if (buttons == 0 && has(xcEdit) && windowed)
      AttachWindowSkin<TSkinEdit>(this, windowed->GetHandle());
  }
}

bool TWinSkinForm::SkinControl3rd(const std::string& ClassName, TControl* Control) {
  // The "=" belongs to the prefix so that a class name matches whole: "tmyedit=" fits the line
  // "TMyEdit=Edit" but not "TMyEdit2=Edit".
  const std::string prefix = LowerCase(ClassName) + "=";
  TStringList* lines = FSkinData->GetSkin3rd();
  std::string kind;
  bool found = false;
  for (int i = 0; i < lines->GetCount() && !found; ++i) {
    const std::string line = lines->GetStrings(i);
    if (LowerCase(line).rfind(prefix, 0) != 0) continue;
    // Takes at most 50 characters after the "=". Blanks are kept, so "TMyEdit= edit" gives "
    // edit", which matches no kind yet still counts as found. The first matching line wins.
    kind = LowerCase(line.substr(line.find('=') + 1, 50));
    found = true;
  }
  if (!found) return false;

  const TSkinControlTypes kinds = FSkinData->GetSkinControls();
  auto has = [&](TSkinControlType Kind) { return kinds.Contains(Kind); };
  auto* windowed = dynamic_cast<TWinControl*>(Control);
  // Does nothing for a control without a window, so the kinds that use it need no check of their
  // own.
  auto eachChild = [&](auto Action) {
    for (int i = 0; windowed && i < windowed->GetControlCount(); ++i) Action(windowed->GetControls(i));
  };
  if (kind == "combobox" && has(xcCombo)) {
    AttachSkin<TSkinComBox>(this, Control, false);
  } else if (kind == "edit" && has(xcEdit) && windowed) {
    // A client area as large as the window means there is no border to paint. The client rectangle
    // starts at 0, so its right and bottom are its size: a 121 by 21 window with a 117 by 17
    // client is skinned, one with a 121 by 21 client is left alone.
    RECT window{}, client{};
    GetWindowRect(windowed->GetHandle(), &window);
    GetClientRect(windowed->GetHandle(), &client);
    if (window.right - window.left != client.right || window.bottom - window.top != client.bottom)
      AttachSkin<TSkinEdit>(this, Control, false);
  } else if (kind == "radiobutton" && has(xcRadioButton)) {
    AttachSkin<TSkinRadioButton>(this, Control, false);
  } else if (kind == "panel" && has(xcPanel)) {
    // Set by property name because the class is known here only as text, and before the attach so
    // that the skin meets the control in its final state.
    SetPropByName(Control, "Transparent", "True");
    AttachSkin<TSkinBox>(this, Control, true);
  } else if (kind == "trackbar" && has(xcButton)) {
    SetPropByName(Control, "Transparent", "True");
    AttachSkin<TSkinTrackBar>(this, Control, false);
  } else if (kind == "button" && has(xcButton)) {
    AttachSkin<TSkinButton>(this, Control, false);
  } else if (kind == "bitbtn" && has(xcButton)) {
    // The class is tested first, so the Kind property is read from no other class. A drop-down
    // button needs the menu button's skin.
    if (LowerCase(ClassName) == "tcxbutton" && GetEnumPropByName(Control, "Kind") == "cxbkDropDownButton")
      AttachSkin<TSkinMenuButton>(this, Control, false);
    else
      AttachSkin<TSkinBitButton>(this, Control, false);
  } else if (kind == "pngbitbtn" && has(xcButton)) {
    // Written out instead of using AttachSkin, because the name of the glyph property must be set
    // between creating the skin and attaching it.
    auto* skin = NewObject<TSkinBitButton>(Control);
    skin->SetGlyphProperty("PngImage");
    skin->InitControl(this, FSkinData, false, FControlCanvas.get());
  } else if (kind == "menubtn" && has(xcButton)) {
    AttachSkin<TSkinMenuButton>(this, Control, false);
  } else if (kind == "speedbutton" && has(xcSpeedButton)) {
    NewObject<TSkinSpeedButton>(Control)->InitSpeedButton(this, FSkinData, FControlCanvas.get());
  } else if (kind == "datetimepicker" && has(xcCombo)) {
    AttachSkin<TSkinDateTime>(this, Control, false);
  } else if (kind == "mediaplayer" && has(xcButton)) {
    AttachSkin<TSkinMP>(this, Control, false);
  } else if (kind == "advpagecontrol" && has(xcTab)) {
    auto* skin = NewObject<TSkinAdvPage>(Control);
    skin->SetVariant(4);
    skin->InitControl(this, FSkinData, true, FControlCanvas.get());
  } else if (kind == "progress" && has(xcProgress)) {
    AttachSkin<TSkinProgress>(this, Control, false);
  } else if (kind == "tab" && has(xcTab) && FSkinData->GetElements().Tabs) {
    AttachSkin<TSkinTab>(this, Control, false);
  } else if (kind == "scrollbar" && has(xcScrollbar) && windowed) {
    // The children are skinned too, which sets this kind apart from "singlescrollbar"; that one
    // stops at the control and uses variant 1.
    AttachScrollbars<TSkinScrollbar>(this, windowed);
    SkinChildren(windowed);
  } else if (kind == "singlescrollbar" && has(xcScrollbar) && windowed) {
    AttachScrollbars<TSkinScrollbar>(this, windowed, 1);
  } else if (kind == "embedscrollbar" && has(xcScrollbar)) {
    // The control itself stays unskinned; only its direct children that scroll are taken.
    eachChild([&](TControl* child) {
      if (IsScrollingControl(child)) AttachScrollbars<TSkinScrollbar>(this, static_cast<TWinControl*>(child));
    });
  } else if (kind == "container") {
    if (windowed) SkinChildren(windowed);
  } else if (kind == "groupbox" && has(xcGroupBox)) {
    AttachSkin<TSkinGroupBox>(this, Control, true);
  } else if (kind == "radiogroup" && has(xcGroupBox)) {
    if (has(xcRadioButton))
      eachChild([&](TControl* child) {
        // Class names containing TRZ take the picture skin, here with kind 2 for radio buttons;
        // the check group below does the same with kind 1.
        if (UpperCase(child->ClassName()).find("TRZ") != std::string::npos)
          AttachObjImage(this, child, 2);
        else
          AttachSkin<TSkinRadioButton>(this, child, false);
      });
    AttachSkin<TSkinGroupBox>(this, Control, true);
  } else if (kind == "checkgroup" && has(xcPanel)) {
    if (has(xcRadioButton))
      eachChild([&](TControl* child) {
        if (UpperCase(child->ClassName()).find("TRZ") != std::string::npos)
          AttachObjImage(this, child, 1);
        else
          AttachSkin<TSkinCheckBox>(this, child, false);
      });
    if (has(xcGroupBox)) AttachSkin<TSkinGroupBox>(this, Control, true);
  } else if (kind == "checkbox" && has(xcCheckBox)) {
    AttachSkin<TSkinCheckBox>(this, Control, false);
  }
  // "nil" and kinds of no row skin nothing, but still decided.
  return true;
}

// Visits direct children only. Deeper levels are reached when SkinChildWindow calls back for a
// dialog or a panel, so the contents of other windows stay untouched.
void TWinSkinForm::SkinChildWindows(HWND Window) {
  for (HWND child = GetWindow(Window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (StyleOf(child) & WS_CHILD) SkinChildWindow(child);
}

void TWinSkinForm::SkinChildWindow(HWND Window) {
  if (FindControlSkin(Window)) return;
  // Window class names are not case-sensitive, so they are lowered once for the exact comparisons
  // below.
  const std::string name = LowerCase(WindowClassOf(Window));
  const LONG_PTR style = StyleOf(Window);
  if (name == "button") {
    // The button type is a number in the low four bits, not a set of flags, so the order of the
    // tests matters. A group box (7) contains the bits of both check and radio types and must
    // leave first. Type 6, an automatic three-state box, passes "& 2" and becomes a check box
    // before "& 4" could make it a radio button. Type 9 fails the check tests and passes "& 9";
    // types 0 and 1 fall through to the push button.
    if ((style & 0xB) == 0xB) return;  // owner-drawn
    if ((style & 7) == 7 || (style & BS_BITMAP)) return;
    if ((style & 3) == 3 || (style & 2) || (style & 5) == 5)
      AttachWindowSkin<TSkinCheckBox>(this, Window);
    else if ((style & 9) == 9 || (style & 4))
      AttachWindowSkin<TSkinRadioButton>(this, Window);
    else
      AttachWindowSkin<TSkinButton>(this, Window);
  } else if (name == "combobox") {
    // The low two bits hold the combo type. A simple combo shows its list permanently and has no
    // drop-down button, so it is left out.
    if ((style & 3) != CBS_SIMPLE) AttachWindowSkin<TSkinComBox>(this, Window);
  } else if (name == "comboboxex32") {
    // This class is a wrapper; the combo box the user sees is its child, and that is the window
    // subclassed.
    if (HWND combo = GetWindow(Window, GW_CHILD)) AttachWindowSkin<TSkinComBox>(this, combo);
  } else if (name == "scrollbar") {
    // Only size boxes; an ordinary scroll bar keeps its own look.
    if (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) AttachWindowSkin<TSkinSizer>(this, Window);
  } else if (name == "#32770") {
    // Contents first, then the page itself. A child dialog with a tab stop is left alone together
    // with everything in it.
    if (!(style & WS_TABSTOP)) {
      SkinChildWindows(Window);
      AttachWindowSkin<TSkinBoxH>(this, Window);
    }
  } else if (NameIn(name, {"tpanel", "ttntpanel.unicodeclass", "ttntsilentpaintpanel.unicodeclass"})) {
    // The panel gets no skin, only the skin's button face colour, and that only if FindControl
    // knows the window as a control of the class library.
    SkinChildWindows(Window);
    if (TWinControl* control = FindControl(Window)) control->SetColor(FSkinData->GetColours().ButtonFace);
  } else if (name == "tcheckbox") {
    AttachWindowSkin<TSkinCheckBox>(this, Window);
  } else if (name == "tcombobox") {
    AttachWindowSkin<TSkinComBox>(this, Window);
  } else if (name == "tbutton") {
    AttachWindowSkin<TSkinButton>(this, Window);
  } else if (name == "tprogressbar") {
    AttachWindowSkin<TSkinProgress>(this, Window);
  } else if (name == "tsilentpaintpanel") {
    // Coloured like the panels above, but its children are not visited.
    if (TWinControl* control = FindControl(Window)) control->SetColor(FSkinData->GetColours().ButtonFace);
  } else if (name == "systabcontrol32") {
    // Owner-drawn tabs are painted by their parent, so they keep their look.
    if (!(style & TCS_OWNERDRAWFIXED)) AttachWindowSkin<TSkinTab>(this, Window);
  } else if (name == "edit") {
    AttachWindowSkin<TSkinEdit>(this, Window);
  }
}

void TWinSkinForm::RecreateScrollbars(HWND Control) {
  auto* old = dynamic_cast<TSkinScrollbar*>(FindControlSkin(Control));
  if (!old) return;
  auto* control = dynamic_cast<TWinControl*>(old->GetControl());
  // The kind, the variant and the control must be read before Free, since the replacement is built
  // from them. The old skin leaves the list before it is freed, so no search can meet a dead
  // pointer.
  const bool listView = dynamic_cast<TSkinListView*>(old) != nullptr;
  const int variant = old->GetVariant();
  UnregisterControlSkin(old);
  old->Free();
  // The old skin is gone by now in either case; a control that is itself being destroyed gets no
  // new one, as it would be the owner.
  if (!control || control->GetComponentState().Contains(csDestroying)) return;
  if (listView)
    AttachScrollbars<TSkinListView>(this, control, variant);
  else
    AttachScrollbars<TSkinScrollbar>(this, control, variant);
}
