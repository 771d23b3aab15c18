/*
 * Implements an edit control that holds a 32-bit integer as text, plus the parser and replaceable
 * beep it relies on. The text is the only store of the value: reading parses it, writing clamps
 * the number and formats it back. Keystrokes are filtered as they arrive, while other text is put
 * in order when focus leaves, by a read followed by a write.
 */
#include "ZelEdit.h"

#include <windows.h>

#include "controls/ZelSpin.h"

namespace {

TBeepHandler& BeepHandler() {
  static TBeepHandler handler;
  return handler;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// An empty handler brings back MessageBeep. The previous handler is returned so that a caller can
// restore it later.
TBeepHandler SetBeepHandler(TBeepHandler Handler) {
  TBeepHandler old = std::move(BeepHandler());
  BeepHandler() = std::move(Handler);
  return old;
}

void Beep(UINT Type) {
  if (BeepHandler()) BeepHandler()(Type);
  else MessageBeep(Type);
}

// Accepts leading spaces, one optional sign, then decimal digits or '$' with hex digits, so "
// -$1F" gives -31. Empty text, a lone sign and trailing spaces fail, and Value is then left
// untouched.
bool TextToValue(const std::string& Text, int32_t& Value) {
  size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  const bool hex = i < Text.size() && Text[i] == '$';
  if (hex) ++i;
  if (i >= Text.size()) return false;
  // Saturated beyond 32 bits: the magnitude stops growing past 2^32.
  constexpr int64_t limit = int64_t(1) << 32;
  int64_t magnitude = 0;
  for (; i < Text.size(); ++i) {
    const int digit = hex ? HexDigit(Text[i]) : (IsDigit(Text[i]) ? Text[i] - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    // Capping at each step keeps the next multiplication well inside 64 bits; "99999999999" ends
    // up as 2147483647.
    if (magnitude > limit) magnitude = limit;
  }
  Value = ClampValue(negative ? -magnitude : magnitude, INT32_MIN, INT32_MAX);
  return true;
}

IMPLEMENT_CLASS_PROPS(TZelNumberEdit, TCustomEdit)

std::vector<TPropInfo> TZelNumberEdit::PublishedProps() {
  using E = TZelNumberEdit;
  auto props = ControlProps({"Align", "Color", "DragCursor", "DragMode", "Enabled", "Font", "ParentColor",
                             "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "OnClick",
                             "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove",
                             "OnMouseUp", "OnStartDrag"});
  auto win = WinControlProps({"Ctl3D", "ParentCtl3D", "TabOrder", "TabStop", "OnEnter", "OnExit", "OnKeyDown",
                              "OnKeyPress", "OnKeyUp"});
  auto edit = EditProps({"AutoSelect", "BorderStyle", "MaxLength", "ReadOnly", "OnChange"});
  props.insert(props.end(), win.begin(), win.end());
  props.insert(props.end(), edit.begin(), edit.end());
  props.push_back(published::Enum<E>("Alignment", &E::GetAlignment, &E::SetAlignment, AlignmentType));
  props.push_back(published::Int<E>("MaxValue", &E::GetMaxValue, &E::SetMaxValue));
  props.push_back(published::Int<E>("MinValue", &E::GetMinValue, &E::SetMinValue));
  props.push_back(published::Int<E>("Value", &E::GetValue, &E::SetValue));
  return props;
}

TZelNumberEdit::TZelNumberEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  SetText("0");
}

int32_t TZelNumberEdit::GetValue() const {
  int32_t value = 0;
  // Unparsable text reads as FMinValue; parsed numbers are not clamped here.
  return TextToValue(GetText(), value) ? value : FMinValue;
}

void TZelNumberEdit::SetValue(int32_t Value) {
  // Equal limits mean no range at all.
  if (FMinValue != FMaxValue) Value = ClampValue(Value, FMinValue, FMaxValue);
  SetText(std::to_string(Value));
}

void TZelNumberEdit::SetAlignment(TAlignment Value) {
  if (!ChangeValue(FAlignment, Value)) return;
  // The alignment is a window style set in CreateParams, so the window must be made anew.
  RecreateWnd();
}

void TZelNumberEdit::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // Indexed by FAlignment, so the order must match the enumeration.
  static const DWORD alignments[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  Params.Style |= ES_MULTILINE | WS_CLIPCHILDREN | alignments[FAlignment];
}

bool TZelNumberEdit::CharAllowed(char Key) {
  // Unsigned, so that characters above 127 don't pass as control codes below 32.
  const auto code = static_cast<unsigned char>(Key);
  if (!GetEnabled() && (code == VK_BACK || code >= 32)) return false;
  // The control is multiline, and Return would start a second line.
  if (code == VK_RETURN) return false;
  return code < 32 || IsDigit(Key) || Key == '+' || Key == '-';
}

void TZelNumberEdit::KeyPress(char& Key) {
  if (!CharAllowed(Key)) {
    Key = 0;
    Beep(0);
  }
  inherited::KeyPress(Key);
}

void TZelNumberEdit::CMEnter(TMessage& Message) {
  // A negative key state means the button is down; a mouse click then keeps its own caret
  // position.
  if (GetAutoSelect() && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
  inherited::CMEnter(Message);
}

void TZelNumberEdit::CMExit(TMessage& Message) {
  // Rewrites the text in normal form before the inherited exit handling: "007" becomes "7", within
  // the limits.
  SetValue(GetValue());
  inherited::CMExit(Message);
}

void TZelNumberEdit::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_CUT || Message.Msg == WM_PASTE) {
    if (GetEnabled() && !GetReadOnly()) inherited::Dispatch(Message);
    return;
  }
  inherited::Dispatch(Message);
}

void RegisterZelEdit() { RegisterClass<TZelNumberEdit>(); }
