/*
 * Wraps the system's button, edit, combo box and list box windows as components with published
 * properties, and adds a label and a group box that paint themselves. A wrapped control picks its
 * system class and styles in CreateParams, pushes stored state into the new window in CreateWnd,
 * and receives the window's notifications as CN_COMMAND in Dispatch. Setters store the value, then
 * message the live window, or call RecreateWnd when a style is fixed at creation. List and combo
 * boxes save items and selection in DestroyWnd so that they survive this.
 */
#include "StdCtrls.h"

#include <algorithm>

#include "Forms.h"

IMPLEMENT_CLASS_PROPS(TCustomLabel, TGraphicControl)
IMPLEMENT_CLASS_PROPS(TLabel, TCustomLabel)
IMPLEMENT_CLASS(TButtonControl, TWinControl)
IMPLEMENT_CLASS_PROPS(TButton, TButtonControl)
IMPLEMENT_CLASS_PROPS(TCustomCheckBox, TButtonControl)
IMPLEMENT_CLASS_PROPS(TCheckBox, TCustomCheckBox)
IMPLEMENT_CLASS_PROPS(TRadioButton, TButtonControl)
IMPLEMENT_CLASS(TCustomGroupBox, TCustomControl)
IMPLEMENT_CLASS_PROPS(TGroupBox, TCustomGroupBox)
IMPLEMENT_CLASS_PROPS(TCustomEdit, TWinControl)
IMPLEMENT_CLASS_PROPS(TEdit, TCustomEdit)
IMPLEMENT_CLASS_PROPS(TCustomMemo, TCustomEdit)
IMPLEMENT_CLASS_PROPS(TMemo, TCustomMemo)
IMPLEMENT_CLASS_PROPS(TCustomComboBox, TWinControl)
IMPLEMENT_CLASS_PROPS(TComboBox, TCustomComboBox)
IMPLEMENT_CLASS_PROPS(TCustomListBox, TWinControl)
IMPLEMENT_CLASS_PROPS(TListBox, TCustomListBox)

namespace {

// The names stand in the order of the enumerators, since a name's position has to give its value.
// LeftRightType names two alignments and leaves out taCenter, which the check box and radio button
// setters turn into taRightJustify.
const TEnumType CheckBoxStateType{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}};
const TEnumType LeftRightType{"TLeftRight", {"taLeftJustify", "taRightJustify"}};
const TEnumType ScrollStyleType{"TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}};
const TEnumType ComboBoxStyleType{"TComboBoxStyle", {"csDropDown", "csSimple", "csDropDownList"}};

// While a component is being read from a stored form, its properties arrive one at a time, so
// resizing, events and selection changes are held back by this test.
bool Loading(const TComponent* C) { return C->GetComponentState().Contains(csLoading); }

// A canvas on the screen's DC, for measuring text outside painting.
struct TScreenCanvas {
  // DC is declared before Canvas so that it exists when the constructor body hands it over. The
  // destructor works the other way round: the canvas lets go of the DC before it is released.
  HDC DC = GetDC(nullptr);
  TOwned<TCanvas> Canvas{NewObject<TCanvas>()};
  TScreenCanvas() { Canvas->SetHandle(DC); }
  ~TScreenCanvas() {
    Canvas->SetHandle(nullptr);
    ReleaseDC(nullptr, DC);
  }
  // A copy would release the same DC a second time.
  TScreenCanvas(const TScreenCanvas&) = delete;
  TScreenCanvas& operator=(const TScreenCanvas&) = delete;
};

template <class T>
std::vector<TPropInfo> Joined(std::vector<TPropInfo> First, const std::vector<T>& More) {
  // First is a parameter by value, so the list is extended without touching the caller's. The
  // order of the result is First, then More.
  First.insert(First.end(), More.begin(), More.end());
  return First;
}

// The ancestors' published properties every standard windowed control offers.
std::vector<TPropInfo> WinControlCommon() {
  return Joined(TControl::ControlProps({"Align", "Color", "Enabled", "Font", "ParentColor", "ParentFont",
                                        "ParentShowHint", "ShowHint", "Visible", "OnClick",
                                        "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"}),
                TWinControl::WinControlProps({"Ctl3D", "ParentCtl3D", "TabOrder", "TabStop", "OnEnter", "OnExit",
                                              "OnKeyDown", "OnKeyPress", "OnKeyUp"}));
}

}  // namespace

void RegisterStdCtrlsClasses() {
  RegisterClasses<TLabel, TButton, TCheckBox, TRadioButton, TGroupBox, TEdit, TMemo, TComboBox, TListBox>();
}

// ------------------------------------------------------------------------- TCustomLabel

std::vector<TPropInfo> TCustomLabel::LabelProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomLabel;
  // The table is built once, on the first call. Descendants name the entries they publish, so
  // TLabel can choose a subset without repeating getters and setters.
  static const std::vector<TPropInfo> all = {
      published::Enum<C>("Alignment", &C::GetAlignment, &C::SetAlignment, AlignmentType),
      published::Bool<C>("AutoSize", &C::GetAutoSize, &C::SetAutoSize),
      published::Bool<C>("WordWrap", &C::GetWordWrap, &C::SetWordWrap),
      published::Bool<C>("Transparent", &C::GetTransparent, &C::SetTransparent),
      published::Bool<C>("ShowAccelChar", &C::GetShowAccelChar, &C::SetShowAccelChar),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TLabel::PublishedProps() {
  return Joined(ControlProps({"Align", "Caption", "Color", "Enabled", "Font", "ParentColor", "ParentFont",
                              "ParentShowHint", "ShowHint", "Visible", "OnClick",
                              "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"}),
                LabelProps({"Alignment", "AutoSize", "WordWrap", "Transparent", "ShowAccelChar"}));
}

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  // The label starts out opaque, in step with Paint filling the background; SetTransparent keeps
  // this flag and FTransparent together.
  FControlStyle.Include(csOpaque).Include(csReplicatable);
  FWidth = 65;
  FHeight = 17;
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  // Wrapping changes both the measured size and the drawn lines, and AdjustBounds returns early
  // when AutoSize is off, so the repaint is asked for separately.
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  // An opaque control promises to cover its whole area. A transparent label does not fill its
  // background, so it must drop the flag or what lies behind would not be drawn.
  if (Value) FControlStyle.Exclude(csOpaque);
  else FControlStyle.Include(csOpaque);
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::DoDrawText(TRect& Rect, UINT Flags) { DrawCaption(GetCanvas(), Rect, Flags); }

// Measures or draws the caption, depending on DT_CALCRECT, so that AdjustBounds and Paint use the
// same font, prefix handling and text. When measuring, Rect is changed to the size needed and
// nothing is painted.
void TCustomLabel::DrawCaption(TCanvas* Canvas, TRect& Rect, UINT Flags) {
  std::string text = GetCaption();
  // An empty line still has a height.
  if ((Flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&"))) text += ' ';
  if (!FShowAccelChar) Flags |= DT_NOPREFIX;
  Canvas->SetFont(GetFont());
  // The clear brush lets the text go over what is already there, which the second pass of disabled
  // text needs. The brush is set back to solid at the end for later drawing on the same canvas.
  Canvas->GetBrush()->SetStyle(bsClear);
  if ((Flags & DT_CALCRECT) || FEnabled) {
    Canvas->TextRect(Rect, text, Flags);
  } else {
    // Disabled text is embossed: a highlight one pixel down and right under the shadow.
    TRect lower = Rect;
    OffsetRect(&lower, 1, 1);
    Canvas->GetFont()->SetColor(clBtnHighlight);
    Canvas->TextRect(lower, text, Flags);
    Canvas->GetFont()->SetColor(clBtnShadow);
    Canvas->TextRect(Rect, text, Flags);
  }
  Canvas->GetBrush()->SetStyle(bsSolid);
}

void TCustomLabel::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  if (!FTransparent) {
    canvas->GetBrush()->SetColor(FColor);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(r);
  }
  // Indexed by FAlignment, so the order must follow TAlignment: left, right, center.
  static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  DoDrawText(r, DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | alignments[FAlignment]);
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

// Fits the label to its caption. The current client rectangle goes in, so with WordWrap its width
// decides where lines break and mainly the height follows. Nothing happens while loading; Loaded
// calls this again once the properties are in.
void TCustomLabel::AdjustBounds() {
  if (Loading(this) || !FAutoSize) return;
  TRect r = GetClientRect();
  TScreenCanvas measure;
  DrawCaption(measure.Canvas.get(), r, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
  // With FLeft 10, a width of 65 and text 40 wide, a right-aligned label moves to 10 + 65 - 40 =
  // 35, and its right edge stays at 75.
  int left = FLeft;
  // A right-aligned label keeps its right edge.
  if (FAlignment == taRightJustify) left += FWidth - r.right;
  SetBounds(left, FTop, r.right, r.bottom);
}

void TCustomLabel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      // The inherited handling goes first, so that measuring works from the state it leaves
      // behind.
      TGraphicControl::Dispatch(Message);
      AdjustBounds();
      Invalidate();
      return;
    default: TGraphicControl::Dispatch(Message);
  }
}

// ------------------------------------------------------------------------- TButtonControl

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  // The assignment replaces the inherited style set. csClickEvents is not in it, because the
  // buttons call Click themselves when the window reports BN_CLICKED or their state changes.
  FControlStyle = {csSetCaption, csDoubleClicks};
  FTabStop = true;
}

// Clicks are off while the counter is above zero or the form is loading. The check box and radio
// button ask this before reporting a state change as a click.
bool TButtonControl::ClicksDisabled() const { return FClicksDisabled > 0 || Loading(this); }

void TButtonControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORSTATIC: {
      // The system draws the text on the control's colour, which follows the parent.
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      // Without transparent mode the text would be drawn on a box in the DC's own background
      // color. The mode is set before the inherited handling, which supplies the rest.
      SetBkMode(dc, TRANSPARENT);
      TWinControl::Dispatch(Message);
      return;
    }
    default: TWinControl::Dispatch(Message);
  }
}

// ------------------------------------------------------------------------- TButton

std::vector<TPropInfo> TButton::PublishedProps() {
  using C = TButton;
  return Joined(Joined(ControlProps({"Caption"}), WinControlCommon()),
                std::vector<TPropInfo>{
                    published::Bool<C>("Default", &C::GetDefault, &C::SetDefault),
                    published::Bool<C>("Cancel", &C::GetCancel, &C::SetCancel),
                    published::Int<C>("ModalResult", &C::GetModalResult, &C::SetModalResult),
                });
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  FWidth = 75;
  FHeight = 25;
  FColor = clBtnFace;
}

void TButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  // The inherited parameters come first; naming the system class and adding styles builds on them.
  // The style uses FActive, so a recreated window keeps the look it had.
  CreateSubClass(Params, "BUTTON");
  Params.Style |= FActive ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

// FDefault is the lasting property, FActive the look at the moment. The form is told about its
// active control again, so CMFocusChanged can take the default look away from this button if
// another button has the focus.
void TButton::SetDefault(bool Value) {
  FDefault = Value;
  SetButtonStyle(Value);
  // Every button of the form draws itself anew for the control that has the focus.
  if (TCustomForm* form = GetParentForm(this); form && form->HandleAllocated())
    form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->GetActiveControl()));
}

void TButton::SetButtonStyle(bool ADefault) {
  if (ADefault == FActive) return;
  // BM_SETSTYLE changes the look in the live window, and TRUE asks for a redraw. Without a window,
  // FActive waits for CreateParams.
  FActive = ADefault;
  if (HandleAllocated()) Perform(BM_SETSTYLE, FActive ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  // The form's modal result is set before the inherited Click, so code run from there finds it in
  // place and can still change it. A ModalResult of 0 leaves the form alone.
  if (TCustomForm* form = GetParentForm(this); form && FModalResult != 0) form->SetModalResult(FModalResult);
  TButtonControl::Click();
}

void TButton::CMFocusChanged(TMessage& Message) {
  auto* sender = reinterpret_cast<TWinControl*>(Message.LParam);
  // The focused button shows as the default one; with none focused, the default does.
  if (sender && sender->InheritsFrom("TButton")) SetButtonStyle(sender == this);
  else SetButtonStyle(FDefault);
  TButtonControl::CMFocusChanged(Message);
}

void TButton::CMDialogKey(TMessage& Message) {
  // Enter goes by FActive, so a focused button wins over the one marked Default; Escape goes by
  // FCancel wherever the focus is. Either key counts just without Shift, Ctrl or Alt, and a button
  // that cannot take the focus passes it on.
  bool enter = Message.WParam == VK_RETURN && FActive, escape = Message.WParam == VK_ESCAPE && FCancel;
  if ((enter || escape) && KeyDataToShiftState(Message.LParam).Empty() && CanFocus()) {
    Click();
    Message.Result = 1;
    return;
  }
  TButtonControl::CMDialogKey(Message);
}

void TButton::CMDialogChar(TMessage& Message) {
  if (IsAccel(WORD(Message.WParam), GetCaption()) && CanFocus()) {
    Click();
    // A nonzero result marks the key as handled.
    Message.Result = 1;
    return;
  }
  TButtonControl::CMDialogChar(Message);
}

void TButton::Dispatch(TMessage& Message) {
  // Other notifications go on to the ancestor; BN_CLICKED ends here so that one press gives one
  // Click.
  if (Message.Msg == CN_COMMAND && HIWORD(Message.WParam) == BN_CLICKED) {
    Click();
    return;
  }
  TButtonControl::Dispatch(Message);
}

// ------------------------------------------------------------------------- TCustomCheckBox

std::vector<TPropInfo> TCustomCheckBox::CheckBoxProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomCheckBox;
  static const std::vector<TPropInfo> all = {
      published::Enum<C>("Alignment", &C::GetAlignment, &C::SetAlignment, LeftRightType),
      published::Bool<C>("AllowGrayed", &C::GetAllowGrayed, &C::SetAllowGrayed),
      published::Bool<C>("Checked", &C::GetChecked, &C::SetChecked),
      published::Enum<C>("State", &C::GetState, &C::SetState, CheckBoxStateType),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TCheckBox::PublishedProps() {
  return Joined(Joined(ControlProps({"Caption"}), WinControlCommon()),
                CheckBoxProps({"Alignment", "AllowGrayed", "Checked", "State"}));
}

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
  FWidth = 97;
  FHeight = 17;
}

void TCustomCheckBox::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  // The library, not the window, decides the next state.
  Params.Style |= BS_3STATE;
  if (FAlignment == taLeftJustify) Params.Style |= BS_LEFTTEXT;
}

void TCustomCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // A new window starts unchecked, so the stored state is sent to it. The enum value goes out as
  // it is, which requires TCheckBoxState to be numbered like BST_UNCHECKED, BST_CHECKED and
  // BST_INDETERMINATE.
  Perform(BM_SETCHECK, WPARAM(FState));
}

void TCustomCheckBox::SetAlignment(TAlignment Value) {
  // The window knows two sides for its text, so center is taken as right. The mapping precedes the
  // comparison, so setting taCenter on a right-aligned box does not recreate the window.
  if (Value == taCenter) Value = taRightJustify;
  if (Value == FAlignment) return;
  FAlignment = Value;
  RecreateWnd();
}

// State changes from the user, an accelerator or code meet here. The window is updated before
// Click, so a handler sees the new state on screen; setting State from code therefore also counts
// as a click. An unchanged value does nothing.
void TCustomCheckBox::SetState(TCheckBoxState Value) {
  if (Value == FState) return;
  FState = Value;
  if (HandleAllocated()) Perform(BM_SETCHECK, WPARAM(FState));
  if (!ClicksDisabled()) Click();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it, unchecked and
// checked alternate. A box grayed from code goes to checked even when AllowGrayed is off.
void TCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCustomCheckBox::CMDialogChar(TMessage& Message) {
  if (IsAccel(WORD(Message.WParam), GetCaption()) && CanFocus()) {
    SetFocus();
    // Handlers run by the focus change may move the focus elsewhere, so the box is toggled just if
    // it really has it. The key counts as handled either way.
    if (Focused()) Toggle();
    Message.Result = 1;
    return;
  }
  TButtonControl::CMDialogChar(Message);
}

void TCustomCheckBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_COMMAND && HIWORD(Message.WParam) == BN_CLICKED) {
    // Toggle reaches Click through SetState, so calling Click here as well would report the press
    // twice.
    Toggle();
    return;
  }
  TButtonControl::Dispatch(Message);
}

// ------------------------------------------------------------------------- TRadioButton

std::vector<TPropInfo> TRadioButton::PublishedProps() {
  using C = TRadioButton;
  return Joined(Joined(ControlProps({"Caption"}), WinControlCommon()),
                std::vector<TPropInfo>{
                    published::Enum<C>("Alignment", &C::GetAlignment, &C::SetAlignment, LeftRightType),
                    published::Bool<C>("Checked", &C::GetChecked, &C::SetChecked),
                });
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
  FWidth = 113;
  FHeight = 17;
  FTabStop = false;  // Tab reaches the checked one
}

void TRadioButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  // BS_RADIOBUTTON does not check itself or clear its neighbors; SetChecked and TurnSiblingsOff do
  // both.
  Params.Style |= BS_RADIOBUTTON;
  if (FAlignment == taLeftJustify) Params.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  // The window is new and unchecked; this sends the stored state without going through SetChecked,
  // so a recreation raises no click.
  Perform(BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED);
}

void TRadioButton::SetAlignment(TAlignment Value) {
  if (Value == taCenter) Value = taRightJustify;
  if (Value == FAlignment) return;
  FAlignment = Value;
  RecreateWnd();
}

// A group is made of the radio buttons directly under one parent. The siblings get false, for
// which SetChecked returns before it would call this again, so the recursion ends after one level.
void TRadioButton::TurnSiblingsOff() {
  if (!FParent) return;
  for (int i = 0; i < FParent->GetControlCount(); ++i)
    if (auto* sibling = dynamic_cast<TRadioButton*>(FParent->GetControls(i)); sibling && sibling != this)
      sibling->SetChecked(false);
}

// If A is checked and B is pressed, B stores true and updates its window, A is switched off
// without a click, and then B's Click runs. A handler therefore finds one button of the group
// checked.
void TRadioButton::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  // Tab reaches the checked button of a group; arrows reach the others.
  FTabStop = Value;
  if (HandleAllocated()) {
    Perform(BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED);
    // FTabStop was set directly, so the live window's style bit has to be changed along with it; a
    // later CreateParams would take it from the field.
    LONG_PTR style = GetWindowLongPtrA(FHandle, GWL_STYLE);
    SetWindowLongPtrA(FHandle, GWL_STYLE, Value ? style | WS_TABSTOP : style & ~LONG_PTR(WS_TABSTOP));
  }
  if (!Value) return;
  TurnSiblingsOff();
  if (!ClicksDisabled()) Click();
}

void TRadioButton::CMDialogChar(TMessage& Message) {
  if (IsAccel(WORD(Message.WParam), GetCaption()) && CanFocus()) {
    SetFocus();
    if (Focused()) SetChecked(true);
    Message.Result = 1;
    return;
  }
  TButtonControl::CMDialogChar(Message);
}

void TRadioButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      // Two quick presses report a double click instead of a second click. It is treated the same,
      // and SetChecked ignores it when the button is already checked.
      if (HIWORD(Message.WParam) == BN_CLICKED || HIWORD(Message.WParam) == BN_DOUBLECLICKED) {
        SetChecked(true);
        return;
      }
      break;
    case WM_SETFOCUS:
      // A mouse press moves the focus before its click is complete, so that case waits for
      // BN_CLICKED. GetKeyState is negative while the button is down, and the FHandle test covers
      // a window that went during the inherited handling.
      TButtonControl::Dispatch(Message);
      // Reached by the keyboard (not pressed by the mouse), the button is chosen.
      if (FHandle && GetCapture() != FHandle && GetKeyState(VK_LBUTTON) >= 0) SetChecked(true);
      return;
    default: break;
  }
  TButtonControl::Dispatch(Message);
}

// ------------------------------------------------------------------------- TCustomGroupBox

std::vector<TPropInfo> TGroupBox::PublishedProps() { return Joined(ControlProps({"Caption"}), WinControlCommon()); }

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable};
  FWidth = 185;
  FHeight = 105;
}

namespace {
// The caption line's height in the control's font.
int CaptionHeight(TFont* Font) {
  // Measured on the screen's DC, because alignment asks for this height outside painting. The
  // digit stands for any text, so an empty caption reserves the same line.
  TScreenCanvas measure;
  measure.Canvas->SetFont(Font);
  return measure.Canvas->TextHeight("0");
}
}  // namespace

// Keeps aligned children off the caption and frame. With a caption 13 high, a rectangle of 185 by
// 105 at 0,0 becomes 1,14 to 184,104.
void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  Rect.top += CaptionHeight(GetFont());
  InflateRect(&Rect, -1, -1);
}

void TCustomGroupBox::Paint() {
  TCanvas* canvas = GetCanvas();
  int h = CaptionHeight(GetFont());
  canvas->SetFont(GetFont());
  TRect client = GetClientRect();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(client);
  // An etched frame through the middle of the caption line.
  TRect frame = Rect(0, h / 2 - 1, client.right, client.bottom);
  if (GetCtl3D()) {
    OffsetRect(&frame, 1, 1);
    canvas->GetBrush()->SetColor(clBtnHighlight);
    canvas->FrameRect(frame);
    OffsetRect(&frame, -1, -1);
    canvas->GetBrush()->SetColor(clBtnShadow);
  } else {
    canvas->GetBrush()->SetColor(clWindowFrame);
  }
  canvas->FrameRect(frame);
  std::string text = GetCaption();
  if (text.empty()) return;
  // DT_CALCRECT stretches r to the caption's width, starting 8 pixels in. Filling r wipes the
  // frame line behind the text, and the clear brush then draws the letters without a second
  // background.
  TRect r = Rect(8, 0, 0, h);
  canvas->TextRect(r, text, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(r);
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->TextRect(r, text, DT_LEFT | DT_SINGLELINE);
  canvas->GetBrush()->SetStyle(bsSolid);
}

void TCustomGroupBox::CMDialogChar(TMessage& Message) {
  if (IsAccel(WORD(Message.WParam), GetCaption()) && CanFocus()) {
    // A group box passes the focus to the first control FindNextControl offers. The accelerator
    // counts as handled even when there is none.
    if (TWinControl* first = FindNextControl(nullptr, true, true, false)) first->SetFocus();
    Message.Result = 1;
    return;
  }
  TCustomControl::CMDialogChar(Message);
}

void TCustomGroupBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(Message);
      // Another font changes the caption's height and with it the client area, so the children are
      // aligned again before the repaint.
      Realign();
      Invalidate();
      return;
    default: TCustomControl::Dispatch(Message);
  }
}

// ------------------------------------------------------------------------- TCustomEdit

std::vector<TPropInfo> TCustomEdit::EditProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomEdit;
  // Built on the first call and shared by the edit and the memo; each names the entries it
  // publishes, and the memo leaves out AutoSelect.
  static const std::vector<TPropInfo> all = {
      published::Bool<C>("AutoSelect", &C::GetAutoSelect, &C::SetAutoSelect),
      published::Enum<C>("BorderStyle", &C::GetBorderStyle, &C::SetBorderStyle, BorderStyleType),
      published::Int<C>("MaxLength", &C::GetMaxLength, &C::SetMaxLength),
      published::Bool<C>("ReadOnly", &C::GetReadOnly, &C::SetReadOnly),
      published::Event<C>("OnChange", &C::OnChange),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TEdit::PublishedProps() {
  return Joined(Joined(ControlProps({"Text"}), WinControlCommon()),
                EditProps({"AutoSelect", "BorderStyle", "MaxLength", "ReadOnly", "OnChange"}));
}

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csClickEvents, csSetCaption, csDoubleClicks};
  FWidth = 121;
  FHeight = 25;
  FTabStop = true;
  // An edit keeps the window color instead of following its parent, so the parent color flag is
  // switched off before the color is set.
  FParentColor = false;
  FColor = clWindow;
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "EDIT");
  Params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (FReadOnly) Params.Style |= ES_READONLY;
  if (FBorderStyle == bsSingle) {
    // A 3D border is an extended style and a flat one a plain style; exactly one of them is used
    // for bsSingle.
    if (GetCtl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
}

void TCustomEdit::CreateWnd() {
  TWinControl::CreateWnd();
  // The limit lives in the window, so a new one has to be told. Zero lifts it to the system's own
  // maximum.
  Perform(EM_LIMITTEXT, WPARAM(FMaxLength));
}

void TCustomEdit::SetMaxLength(int Value) {
  // Negative lengths become 0, meaning no limit of our own. Text already longer than a new limit
  // is not cut, since EM_LIMITTEXT restrains typing.
  if (Value < 0) Value = 0;
  FMaxLength = Value;
  if (HandleAllocated()) Perform(EM_LIMITTEXT, WPARAM(Value));
}

void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  // An edit can switch this while it lives, so no recreation is needed and selection and undo
  // state stay; the field serves the next CreateParams.
  if (HandleAllocated()) Perform(EM_SETREADONLY, Value);
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  if (Value != bsNone) Value = bsSingle;
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

// The flag is kept by the window alone: without one the result is false and SetModified has no
// effect.
bool TCustomEdit::GetModified() { return HandleAllocated() && Perform(EM_GETMODIFY) != 0; }

void TCustomEdit::SetModified(bool Value) {
  if (HandleAllocated()) Perform(EM_SETMODIFY, Value);
}

int TCustomEdit::GetSelStart() {
  // The variable is filled through the pointer, since the message's return value packs both ends
  // into 16 bits each and would cut positions above 65535.
  DWORD start = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  return int(start);
}

void TCustomEdit::SetSelStart(int Value) {
  // Called for its effect: the window must exist to hold a selection. Equal start and end then
  // place the caret without selecting anything.
  GetHandle();
  Perform(EM_SETSEL, WPARAM(Value), LPARAM(Value));
}

int TCustomEdit::GetSelLength() {
  DWORD start = 0, end = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return int(end - start);
}

void TCustomEdit::SetSelLength(int Value) {
  GetHandle();
  int start = GetSelStart();
  // The start stays where it is: start 3 and length 4 select positions 3 up to, but not including,
  // 7.
  Perform(EM_SETSEL, WPARAM(start), LPARAM(start + Value));
}

std::string TCustomEdit::GetSelText() {
  std::string text = GetText();
  // substr throws when the start lies beyond the text, so it is held to the text's size; a length
  // running past the end is cut by substr itself.
  size_t start = std::min(size_t(std::max(GetSelStart(), 0)), text.size());
  return text.substr(start, size_t(std::max(GetSelLength(), 0)));
}

void TCustomEdit::SetSelText(const std::string& Value) {
  GetHandle();
  // With nothing selected the text goes in at the caret. The 0 means the replacement cannot be
  // undone.
  Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TCustomEdit::SelectAll() {
  // A hidden edit is selected too, so that a copy that follows finds the text.
  GetHandle();
  // The pair 0 and -1 is the edit's own way to say the whole text, so its length need not be
  // known.
  Perform(EM_SETSEL, 0, -1);
}

void TCustomEdit::CopyToClipboard() { SendMessageA(GetHandle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendMessageA(GetHandle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { SendMessageA(GetHandle(), WM_PASTE, 0, 0); }

void TCustomEdit::Change() {
  if (OnChange && !Loading(this)) OnChange(this);
}

// The text is selected when the focus comes by keyboard or code. With the mouse button down the
// click is about to place the caret, and in a multiline edit a stray key would replace the whole
// text.
void TCustomEdit::CMEnter(TMessage& Message) {
  if (FAutoSelect && GetKeyState(VK_LBUTTON) >= 0 && !(GetWindowLongPtrA(FHandle, GWL_STYLE) & ES_MULTILINE))
    SelectAll();
  TWinControl::CMEnter(Message);
}

void TCustomEdit::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_COMMAND && HIWORD(Message.WParam) == EN_CHANGE) {
    Change();
    return;
  }
  TWinControl::Dispatch(Message);
}

// ------------------------------------------------------------------------- TCustomMemo

namespace {

// A memo's lines over its text: split at the line breaks the user typed (CR LF), never
// at the window's wrapping. A text ending in a break has no empty last line.
class TMemoStrings : public TStrings {
 public:
  // Keeps just the pointer, so the memo may create this from its own constructor before it is
  // complete.
  explicit TMemoStrings(TCustomMemo* AMemo) : FMemo(AMemo) {}

  int GetCount() const override { return int(Starts().size()); }
  // Inserts so that no extra empty line appears. Adding "b" to "a" gives "a", break, "b"; adding
  // it to "a" plus a break reuses that break. Before an existing line the new text brings its own
  // break.
  void Insert(int Index, const std::string& S) override {
    std::string text = FMemo->GetText();
    std::vector<size_t> starts = Starts(text);
    if (Index < 0 || Index > int(starts.size())) Error("List index out of bounds (%d)", Index);
    if (Index < int(starts.size())) Replace(starts[size_t(Index)], starts[size_t(Index)], S + "\r\n");
    else if (text.empty()) Replace(0, 0, S);
    else if (text.ends_with("\r\n")) Replace(text.size(), text.size(), S);
    else Replace(text.size(), text.size(), "\r\n" + S);
  }
  void Delete(int Index) override {
    std::string text = FMemo->GetText();
    std::vector<size_t> starts = Starts(text);
    if (Index < 0 || Index >= int(starts.size())) Error("List index out of bounds (%d)", Index);
    size_t begin = starts[size_t(Index)];
    size_t end = Index + 1 < int(starts.size()) ? starts[size_t(Index) + 1] : text.size();
    // The last line takes the break before it along.
    if (Index + 1 == int(starts.size()) && Index > 0 && !text.ends_with("\r\n")) begin -= 2;
    Replace(begin, end, "");
  }
  void Clear() override { FMemo->SetText(""); }

 protected:
  // The break is not part of the line. The last line may have none, and then runs to the end of
  // the text.
  std::string Get(int Index) const override {
    std::string text = FMemo->GetText();
    std::vector<size_t> starts = Starts(text);
    if (Index < 0 || Index >= int(starts.size())) Error("List index out of bounds (%d)", Index);
    size_t begin = starts[size_t(Index)];
    size_t end = text.find("\r\n", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  }
  // The replaced range stops before the line's break, so the number of lines stays the same unless
  // S contains breaks itself.
  void Put(int Index, const std::string& S) override {
    std::string text = FMemo->GetText();
    std::vector<size_t> starts = Starts(text);
    if (Index < 0 || Index >= int(starts.size())) Error("List index out of bounds (%d)", Index);
    size_t begin = starts[size_t(Index)];
    size_t end = text.find("\r\n", begin);
    Replace(begin, end == std::string::npos ? text.size() : end, S);
  }
  std::string GetTextStr() const override {
    std::string text = FMemo->GetText();
    // The last line gets a break as well, as in other string lists; an empty memo stays empty.
    if (!text.empty() && !text.ends_with("\r\n")) text += "\r\n";
    return text;
  }
  void SetTextStr(std::string_view Text) override {
    // Lone CR or LF become the edit's CR LF.
    std::string text;
    for (size_t i = 0; i < Text.size(); ++i) {
      char c = Text[i];
      if (c == '\r' || c == '\n') {
        // CR LF counts as one break, so its LF is skipped here. LF followed by CR gives two
        // breaks.
        if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        text += "\r\n";
      } else {
        text += c;
      }
    }
    FMemo->SetText(text);
  }

 private:
  std::vector<size_t> Starts() const { return Starts(FMemo->GetText()); }
  // Finds where the lines begin: "a", break, "b" gives 0 and 3, "a" and a break gives just 0, and
  // an empty text gives no lines. The loop stops once a break ends the text, which is why no empty
  // last line is counted.
  static std::vector<size_t> Starts(const std::string& Text) {
    std::vector<size_t> starts;
    size_t p = 0;
    while (p < Text.size()) {
      starts.push_back(p);
      size_t br = Text.find("\r\n", p);
      if (br == std::string::npos) break;
      p = br + 2;
    }
    return starts;
  }
  // Replaces the characters begin..end of the text: in the window through its selection
  // (the caret ends after the new text), or in the text kept while it has none.
  void Replace(size_t Begin, size_t End, const std::string& S) {
    if (FMemo->HandleAllocated()) {
      // Begin and End are offsets into the text from GetText, so they must be computed before the
      // window's text changes again.
      FMemo->Perform(EM_SETSEL, WPARAM(Begin), LPARAM(End));
      FMemo->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(S.c_str()));
    } else {
      std::string text = FMemo->GetText();
      text.replace(Begin, End - Begin, S);
      FMemo->SetText(text);
    }
  }
  TCustomMemo* FMemo;
};

}  // namespace

std::vector<TPropInfo> TCustomMemo::MemoProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomMemo;
  static const std::vector<TPropInfo> all = {
      published::Object<C>("Lines", &C::GetLines, &C::SetLines),
      published::Enum<C>("ScrollBars", &C::GetScrollBars, &C::SetScrollBars, ScrollStyleType),
      published::Bool<C>("WordWrap", &C::GetWordWrap, &C::SetWordWrap),
      published::Bool<C>("WantTabs", &C::GetWantTabs, &C::SetWantTabs),
      published::Bool<C>("WantReturns", &C::GetWantReturns, &C::SetWantReturns),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TMemo::PublishedProps() {
  return Joined(Joined(WinControlCommon(), EditProps({"BorderStyle", "MaxLength", "ReadOnly", "OnChange"})),
                MemoProps({"Lines", "ScrollBars", "WordWrap", "WantTabs", "WantReturns"}));
}

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(new TMemoStrings(this)) {
  FWidth = 185;
  FHeight = 89;
  // Entering a memo leaves its caret alone.
  SetAutoSelect(false);
}

TCustomMemo::~TCustomMemo() {
  // The window's text goes with it; the lines only read it.
  delete FLines;
}

void TCustomMemo::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  Params.Style |= ES_MULTILINE;
  // A multiline edit wraps when it cannot scroll sideways, so the flag set by TCustomEdit is taken
  // away again. Wrapped lines fit the width, hence no horizontal bar is given even if ScrollBars
  // asks for one.
  if (FWordWrap) Params.Style &= ~DWORD(ES_AUTOHSCROLL);
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
  if ((FScrollBars == ssHorizontal || FScrollBars == ssBoth) && !FWordWrap) Params.Style |= WS_HSCROLL;
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  // Wrapping follows from styles read at creation, so the live window cannot be switched.
  RecreateWnd();
}

void TCustomMemo::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    // The edit's own answer comes first and is then adjusted. Without DLGC_WANTTAB, Tab moves the
    // focus; without DLGC_WANTALLKEYS, Enter is left to the form's default button.
    TCustomEdit::Dispatch(Message);
    if (FWantTabs) Message.Result |= DLGC_WANTTAB;
    else Message.Result &= ~LRESULT(DLGC_WANTTAB);
    if (!FWantReturns) Message.Result &= ~LRESULT(DLGC_WANTALLKEYS);
    return;
  }
  TCustomEdit::Dispatch(Message);
}

// ------------------------------------------------------------------------- list strings

// Messages of one kind of list window.
struct TListMessages {
  UINT AddString, InsertString, DeleteString, ResetContent, GetCount, GetText, GetTextLen, SetItemData,
      GetItemData, ErrorSpace;
};

constexpr TListMessages ComboMessages{CB_ADDSTRING,    CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
                                      CB_GETLBTEXT,    CB_GETLBTEXTLEN, CB_SETITEMDATA,  CB_GETITEMDATA,  UINT(CB_ERRSPACE)};
constexpr TListMessages ListBoxMessages{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
                                        LB_GETTEXT,   LB_GETTEXTLEN,   LB_SETITEMDATA,  LB_GETITEMDATA,  UINT(LB_ERRSPACE)};

// One list over two stores: the window while it exists, FSaved otherwise. Windowed picks the store
// on each access, and the message table lets the same code serve combo and list boxes. Objects are
// stored as bare pointers; removing an item does not delete its object.
class TWinListStrings : public TStrings {
 public:
  TWinListStrings(TWinControl* AControl, const TListMessages& AMessages) : FControl(AControl), FMsg(AMessages) {}

  int GetCount() const override {
    return Windowed() ? int(FControl->Perform(FMsg.GetCount)) : int(FSaved.size());
  }
  int Add(const std::string& S) override {
    if (!Windowed()) {
      FSaved.push_back({S, nullptr});
      return int(FSaved.size()) - 1;
    }
    LRESULT r = FControl->Perform(FMsg.AddString, 0, reinterpret_cast<LPARAM>(S.c_str()));
    // The window reports errors as negative numbers, so a valid index is 0 or more. In a sorted
    // list it is the place the window chose, not necessarily the end.
    if (r < 0) throw EOutOfResources("Not enough storage is available to add the item");
    return int(r);
  }
  void Insert(int Index, const std::string& S) override {
    if (Index < 0 || Index > GetCount()) Error("List index out of bounds (%d)", Index);
    if (!Windowed()) {
      FSaved.insert(FSaved.begin() + Index, {S, nullptr});
      return;
    }
    // Unlike AddString, this message puts the item exactly at Index, even in a sorted list.
    if (FControl->Perform(FMsg.InsertString, WPARAM(Index), reinterpret_cast<LPARAM>(S.c_str())) < 0)
      throw EOutOfResources("Not enough storage is available to add the item");
  }
  void Delete(int Index) override {
    CheckIndex(Index);
    if (Windowed()) FControl->Perform(FMsg.DeleteString, WPARAM(Index));
    else FSaved.erase(FSaved.begin() + Index);
  }
  void Clear() override {
    if (Windowed()) FControl->Perform(FMsg.ResetContent);
    else FSaved.clear();
  }

  // The window's items move here when it goes, and back when it comes.
  void SaveFromWindow() {
    FSaved.clear();
    int n = int(FControl->Perform(FMsg.GetCount));
    // Get and GetObject must still read from the window here, so FKeeping is set after the loop.
    // From then on the items come from FSaved although the handle still exists.
    for (int i = 0; i < n; ++i) FSaved.push_back({Get(i), GetObject(i)});
    FKeeping = true;
  }
  void RestoreToWindow() {
    // Cleared first so that Add goes to the window. The items are moved out of FSaved, which holds
    // nothing while the window is the store.
    FKeeping = false;
    std::vector<Item> items = std::move(FSaved);
    FSaved.clear();
    for (const Item& item : items) {
      int i = Add(item.Text);
      // The object goes to the index Add returned, because a sorted window may place the text
      // elsewhere than at the end.
      PutObject(i, item.Object);
    }
  }

 protected:
  std::string Get(int Index) const override {
    CheckIndex(Index);
    if (!Windowed()) return FSaved[size_t(Index)].Text;
    LRESULT n = FControl->Perform(FMsg.GetTextLen, WPARAM(Index));
    // The length leaves out the terminating null, hence the extra byte. Errors are negative and
    // count as 0, so a failed read gives an empty string.
    std::string s(size_t(std::max<LRESULT>(n, 0)) + 1, '\0');
    LRESULT got = FControl->Perform(FMsg.GetText, WPARAM(Index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(size_t(std::max<LRESULT>(got, 0)));
    return s;
  }
  TObject* GetObject(int Index) const override {
    CheckIndex(Index);
    if (!Windowed()) return FSaved[size_t(Index)].Object;
    return reinterpret_cast<TObject*>(FControl->Perform(FMsg.GetItemData, WPARAM(Index)));
  }
  void PutObject(int Index, TObject* Object) override {
    CheckIndex(Index);
    if (Windowed()) FControl->Perform(FMsg.SetItemData, WPARAM(Index), reinterpret_cast<LPARAM>(Object));
    else FSaved[size_t(Index)].Object = Object;
  }
  void Put(int Index, const std::string& S) override {
    // Replaced in place, keeping the object and the selection's index.
    TObject* object = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, object);
  }

 private:
  struct Item {
    std::string Text;
    TObject* Object;
  };
  // A handle alone is not enough: during DestroyWnd it still exists while the items have already
  // been moved here.
  bool Windowed() const { return FControl->HandleAllocated() && !FKeeping; }
  void CheckIndex(int Index) const {
    if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
  }
  TWinControl* FControl;
  TListMessages FMsg;
  std::vector<Item> FSaved;
  bool FKeeping = false;  // the window is going; its items are here
};

namespace {
// An index read from a stored form, or set while there is no window, applies once the
// window has its items; one outside them selects nothing.
int ValidIndex(int Index, int Count) { return Index >= 0 && Index < Count ? Index : -1; }
}  // namespace

// ------------------------------------------------------------------------- TCustomComboBox

std::vector<TPropInfo> TCustomComboBox::ComboProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomComboBox;
  static const std::vector<TPropInfo> all = {
      published::Enum<C>("Style", &C::GetStyle, &C::SetStyle, ComboBoxStyleType),
      published::Int<C>("DropDownCount", &C::GetDropDownCount, &C::SetDropDownCount),
      published::Int<C>("ItemIndex", &C::GetItemIndex, &C::SetItemIndex),
      published::Object<C>("Items", &C::GetItems, &C::SetItems),
      published::Event<C>("OnChange", &C::OnChange),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TComboBox::PublishedProps() {
  return Joined(Joined(ControlProps({"Text"}), WinControlCommon()),
                ComboProps({"Style", "DropDownCount", "ItemIndex", "Items", "OnChange"}));
}

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(new TWinListStrings(this, ComboMessages)) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  FWidth = 145;
  FHeight = 25;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
}

TCustomComboBox::~TCustomComboBox() {
  // The handle must go while FItems lives, since DestroyWnd saves the items into it. It also has
  // to happen in this destructor: in the ancestor's, the override here would no longer be called.
  DestroyHandle();
  delete FItems;
}

TStrings* TCustomComboBox::GetItems() const { return FItems; }
void TCustomComboBox::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TCustomComboBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "COMBOBOX");
  // Indexed by FStyle, so the order must follow TComboBoxStyle. CBS_HASSTRINGS makes the window
  // keep its own copies of the item texts.
  static const DWORD styles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST};
  Params.Style |= styles[FStyle] | CBS_AUTOHSCROLL | CBS_HASSTRINGS | WS_VSCROLL;
  Params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
}

void TCustomComboBox::CreateWnd() {
  // The text is copied before the window exists, so the steps below cannot change what is put
  // back.
  std::string text = FText;
  TWinControl::CreateWnd();
  // Items come before the selection, because an index can be checked and set just when its item is
  // there.
  FItems->RestoreToWindow();
  if (FStyle == csDropDownList) {
    Perform(CB_SETCURSEL, WPARAM(ValidIndex(FItemIndex, FItems->GetCount())));
  } else {
    // Selecting an item also fills the edit with its text; the saved text is needed when none was
    // selected, as after free typing.
    if (FItemIndex >= 0) Perform(CB_SETCURSEL, WPARAM(ValidIndex(FItemIndex, FItems->GetCount())));
    else SetWindowTextA(FHandle, text.c_str());
  }
  ApplyDropDownHeight();
}

void TCustomComboBox::DestroyWnd() {
  // The index and the items are read while the window still holds them; after the inherited call
  // there would be nothing left to ask.
  FItemIndex = int(Perform(CB_GETCURSEL));
  FItems->SaveFromWindow();
  TWinControl::DestroyWnd();
}

void TCustomComboBox::ApplyDropDownHeight() {
  if (!HandleAllocated() || FStyle == csSimple) return;
  // The window's height is the closed box and its list below.
  int item = int(Perform(CB_GETITEMHEIGHT, 0));
  RECT r;
  GetWindowRect(FHandle, &r);
  // With a closed box 25 high, 8 rows and items 16 high, the window gets 25 + 8 * 16 + 2 = 155.
  // The position arguments are ignored through SWP_NOMOVE. csSimple is left out above, as its list
  // is part of the visible height.
  SetWindowPos(FHandle, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + std::max(FDropDownCount, 1) * item + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void TCustomComboBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The ancestor sizes the window to the closed box, which would leave the list no room, so its
  // height is added again.
  ApplyDropDownHeight();
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  RecreateWnd();
}

void TCustomComboBox::SetDropDownCount(int Value) {
  FDropDownCount = std::max(Value, 1);
  ApplyDropDownHeight();
}

int TCustomComboBox::GetItemIndex() {
  if (!HandleAllocated() || Loading(this)) return FItemIndex;
  return int(Perform(CB_GETCURSEL));
}

// While loading, Items may arrive after ItemIndex, so the number is stored unchecked and applied
// in Loaded or CreateWnd. On a live window CB_SETCURSEL sends no CBN_SELCHANGE, so setting the
// index raises neither Click nor OnChange.
void TCustomComboBox::SetItemIndex(int Value) {
  if (!HandleAllocated() || Loading(this)) {
    FItemIndex = Value;
    return;
  }
  Perform(CB_SETCURSEL, WPARAM(ValidIndex(Value, FItems->GetCount())));
}

bool TCustomComboBox::GetDroppedDown() { return HandleAllocated() && Perform(CB_GETDROPPEDSTATE) != 0; }
// GetHandle rather than HandleAllocated: the list cannot drop without a window.
void TCustomComboBox::SetDroppedDown(bool Value) { SendMessageA(GetHandle(), CB_SHOWDROPDOWN, Value, 0); }

void TCustomComboBox::Loaded() {
  TWinControl::Loaded();
  if (HandleAllocated()) Perform(CB_SETCURSEL, WPARAM(ValidIndex(FItemIndex, FItems->GetCount())));
}

void TCustomComboBox::Change() {
  if (OnChange && !Loading(this)) OnChange(this);
}

void TCustomComboBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    switch (HIWORD(Message.WParam)) {
      case CBN_EDITCHANGE: Change(); return;
      case CBN_SELCHANGE: {
        // The edit shows the chosen item before anyone hears of the change.
        int i = int(Perform(CB_GETCURSEL));
        // When the notification arrives the edit may still hold the old text. A drop-down list has
        // no edit, so it is left out.
        if (i >= 0 && FStyle != csDropDownList) SetWindowTextA(FHandle, FItems->GetStrings(i).c_str());
        Click();
        Change();
        return;
      }
      default: break;
    }
  }
  TWinControl::Dispatch(Message);
}

// ------------------------------------------------------------------------- TCustomListBox

std::vector<TPropInfo> TCustomListBox::ListBoxProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomListBox;
  static const std::vector<TPropInfo> all = {
      published::Enum<C>("BorderStyle", &C::GetBorderStyle, &C::SetBorderStyle, BorderStyleType),
      published::Int<C>("ItemIndex", &C::GetItemIndex, &C::SetItemIndex),
      published::Object<C>("Items", &C::GetItems, &C::SetItems),
      published::Bool<C>("MultiSelect", &C::GetMultiSelect, &C::SetMultiSelect),
      published::Bool<C>("Sorted", &C::GetSorted, &C::SetSorted),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TListBox::PublishedProps() {
  return Joined(WinControlCommon(), ListBoxProps({"BorderStyle", "ItemIndex", "Items", "MultiSelect", "Sorted"}));
}

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(new TWinListStrings(this, ListBoxMessages)) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  FWidth = 121;
  FHeight = 97;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
}

TCustomListBox::~TCustomListBox() {
  // As in the combo box, DestroyWnd writes into FItems, so the window goes before the list is
  // deleted.
  DestroyHandle();
  delete FItems;
}

TStrings* TCustomListBox::GetItems() const { return FItems; }
void TCustomListBox::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TCustomListBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "LISTBOX");
  // LBS_NOTIFY is what makes the window send LBN_SELCHANGE and LBN_DBLCLK, which Dispatch needs.
  // LBS_NOINTEGRALHEIGHT keeps the height as set instead of rounding it to whole rows.
  Params.Style |= LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
  if (FMultiSelect) Params.Style |= LBS_EXTENDEDSEL;
  if (FSorted) Params.Style |= LBS_SORT;
  if (FBorderStyle == bsSingle) {
    if (GetCtl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  // Must precede the selection below, which refers to items by index.
  FItems->RestoreToWindow();
  if (FMultiSelect && !FSavedSelection.empty()) {
    // The selection the old window had, and its focus rectangle.
    for (size_t i = 0; i < FSavedSelection.size(); ++i)
      if (FSavedSelection[i]) Perform(LB_SETSEL, TRUE, LPARAM(i));
    if (FItemIndex >= 0) Perform(LB_SETCARETINDEX, WPARAM(FItemIndex), FALSE);
  } else {
    SetItemIndex(FItemIndex);
  }
  // The flags belong to one recreation; left in place, they would be applied to a later window
  // with other items.
  FSavedSelection.clear();
}

void TCustomListBox::DestroyWnd() {
  // The selection is asked for before SaveFromWindow and the inherited call, while the window can
  // still answer. GetSelected checks its index against the item count, which also comes from the
  // window here.
  FItemIndex = GetItemIndex();
  FSavedSelection.clear();
  if (FMultiSelect)
    for (int i = 0, n = FItems->GetCount(); i < n; ++i) FSavedSelection.push_back(GetSelected(i));
  FItems->SaveFromWindow();
  TWinControl::DestroyWnd();
}

void TCustomListBox::Loaded() {
  TWinControl::Loaded();
  if (HandleAllocated()) SetItemIndex(FItemIndex);
}

int TCustomListBox::GetItemIndex() {
  if (!HandleAllocated() || Loading(this)) return FItemIndex;
  // With multiple selection this is the item with the focus rectangle, which need not be selected;
  // otherwise it is the selected item or -1.
  return int(Perform(FMultiSelect ? LB_GETCARETINDEX : LB_GETCURSEL));
}

void TCustomListBox::SetItemIndex(int Value) {
  if (!HandleAllocated() || Loading(this)) {
    FItemIndex = Value;
    return;
  }
  Value = ValidIndex(Value, FItems->GetCount());
  if (FMultiSelect) {
    // Index -1 addresses the whole list, so this clears the old selection. Without it, setting
    // ItemIndex would add to what was selected. An index outside the items ends here with nothing
    // selected.
    Perform(LB_SETSEL, FALSE, -1);
    if (Value >= 0) {
      Perform(LB_SETSEL, TRUE, LPARAM(Value));
      Perform(LB_SETCARETINDEX, WPARAM(Value), FALSE);
    }
  } else {
    Perform(LB_SETCURSEL, WPARAM(Value));
  }
}

void TCustomListBox::SetMultiSelect(bool Value) {
  if (Value == FMultiSelect) return;
  FMultiSelect = Value;
  RecreateWnd();
}

void TCustomListBox::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  // LBS_SORT is read at creation; the items then go through Add again in RestoreToWindow, where
  // the new window sorts them.
  RecreateWnd();
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value) {
  if (Value != bsNone) Value = bsSingle;
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TCustomListBox::CheckIndex(int Index) const {
  if (Index < 0 || Index >= FItems->GetCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

bool TCustomListBox::GetSelected(int Index) {
  CheckIndex(Index);
  GetHandle();
  // The index was checked first, so a -1 from a list without selection cannot match it.
  if (!FMultiSelect) return Perform(LB_GETCURSEL) == Index;
  // A selected item gives a positive number; 0 means not selected and an error is negative.
  return Perform(LB_GETSEL, WPARAM(Index)) > 0;
}

void TCustomListBox::SetSelected(int Index, bool Value) {
  CheckIndex(Index);
  GetHandle();
  // In a single-selection list, true moves the selection to Index. False clears it just when Index
  // is the selected item, since otherwise another item would lose its selection.
  if (FMultiSelect) Perform(LB_SETSEL, Value, LPARAM(Index));
  else if (Value) Perform(LB_SETCURSEL, WPARAM(Index));
  else if (Perform(LB_GETCURSEL) == Index) Perform(LB_SETCURSEL, WPARAM(-1));
}

int TCustomListBox::GetSelCount() {
  // A single-selection list derives the count from ItemIndex; LB_GETSELCOUNT is for multiple
  // selection. Without a window a multiple-selection list reports 0.
  if (!FMultiSelect) return GetItemIndex() >= 0 ? 1 : 0;
  return HandleAllocated() ? int(Perform(LB_GETSELCOUNT)) : 0;
}

void TCustomListBox::Clear() { FItems->Clear(); }

void TCustomListBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    switch (HIWORD(Message.WParam)) {
      // These notifications come from the user's actions, not from LB_SETCURSEL, so selecting from
      // code does not call Click.
      case LBN_SELCHANGE: Click(); return;
      case LBN_DBLCLK: DblClick(); return;
      default: break;
    }
  }
  TWinControl::Dispatch(Message);
}
