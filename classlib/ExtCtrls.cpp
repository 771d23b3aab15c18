/*
 * Draws and manages a bevelled panel, a group of radio buttons made from a list of strings, and a
 * control that shows a picture. Property setters compare, store and then trigger just the work the
 * change needs: a repaint, a new layout or a new window. The radio group and the image also listen
 * to an object they own, the string list or the picture, through its OnChange, so edits made
 * directly on that object reach the control too. In the radio group the item list decides the
 * buttons, while clicks on the buttons feed back into the item index.
 */
#include "ExtCtrls.h"

#include <algorithm>

#include "Forms.h"
#include "StdCtrls.h"

IMPLEMENT_CLASS_PROPS(TCustomPanel, TCustomControl)
IMPLEMENT_CLASS_PROPS(TPanel, TCustomPanel)

namespace {
const TEnumType BevelCutType{"TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}};
}  // namespace

// TGroupButton is left out, because a group builds its buttons from Items and they need no stored
// form of their own.
void RegisterExtCtrlsClasses() { RegisterClasses<TPanel, TRadioGroup, TImage>(); }

// The table is built on the first call and reused. A descendant publishes the entries it names
// here, so a property added to the table still has to be listed by the class that wants it.
std::vector<TPropInfo> TCustomPanel::PanelProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomPanel;
  static const std::vector<TPropInfo> all = {
      published::Enum<C>("Alignment", &C::GetAlignment, &C::SetAlignment, AlignmentType),
      published::Enum<C>("BevelInner", &C::GetBevelInner, &C::SetBevelInner, BevelCutType),
      published::Enum<C>("BevelOuter", &C::GetBevelOuter, &C::SetBevelOuter, BevelCutType),
      published::Int<C>("BevelWidth", &C::GetBevelWidth, &C::SetBevelWidth),
      published::Int<C>("BorderWidth", &C::GetBorderWidth, &C::SetBorderWidth),
      published::Enum<C>("BorderStyle", &C::GetBorderStyle, &C::SetBorderStyle, BorderStyleType),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TPanel::PublishedProps() {
  auto props = ControlProps({"Align", "Caption", "Color", "DragCursor", "DragMode", "Enabled", "Font",
                             "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "Visible",
                             "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnStartDrag",
                             "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize"});
  auto panel = PanelProps({"Alignment", "BevelInner", "BevelOuter", "BevelWidth", "BorderWidth", "BorderStyle"});
  auto win = WinControlProps({"Ctl3D", "ParentCtl3D", "TabOrder", "TabStop", "OnEnter", "OnExit"});
  props.insert(props.end(), panel.begin(), panel.end());
  props.insert(props.end(), win.begin(), win.end());
  return props;
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  // This assignment replaces the style set of the base class instead of adding to it. csOpaque
  // fits because Paint fills the whole client area.
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                   csOpaque,          csDoubleClicks, csReplicatable};
  FWidth = 185;
  FHeight = 41;
  FColor = clBtnFace;
  // The panel starts with its own face colour, so it must not follow the parent's.
  FParentColor = false;
}

// Bevels and border take room from the children as well as changing the picture, so the children
// are aligned again before the repaint.
void TCustomPanel::BordersChanged() {
  Realign();
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment V) {
  if (ChangeValue(FAlignment, V)) Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut V) {
  if (ChangeValue(FBevelInner, V)) BordersChanged();
}

void TCustomPanel::SetBevelOuter(TBevelCut V) {
  if (ChangeValue(FBevelOuter, V)) BordersChanged();
}

void TCustomPanel::SetBevelWidth(TBevelWidth V) {
  // Clamped before the comparison, so setting 0 on a width of 1 changes nothing. A panel without a
  // bevel is made with bvNone, not with a zero width.
  if (V < 1) V = 1;
  if (ChangeValue(FBevelWidth, V)) BordersChanged();
}

void TCustomPanel::SetBorderWidth(TBorderWidth V) {
  if (V < 0) V = 0;
  if (ChangeValue(FBorderWidth, V)) BordersChanged();
}

void TCustomPanel::SetBorderStyle(TBorderStyle V) {
  // The border is a window style that CreateParams hands out at creation, so a change needs a new
  // window.
  if (ChangeValue(FBorderStyle, V)) RecreateWnd();
}

void TCustomPanel::CreateParams(TCreateParams& P) {
  TCustomControl::CreateParams(P);
  if (FBorderStyle == bsSingle) {
    if (GetCtl3D()) P.ExStyle |= WS_EX_CLIENTEDGE;
    else P.Style |= WS_BORDER;
  }
}

// The inset must agree with what Paint draws, or children would cover the bevels. With a border of
// 3, a bevel width of 2 and both bevels on, it is 3 + 2 + 2 = 7 on each side. bvSpace counts as a
// bevel here, since only bvNone takes no room.
void TCustomPanel::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  int inset = FBorderWidth;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  InflateRect(&Rect, -inset, -inset);
}

// Works from the edge inwards: each Frame3D call leaves r smaller by the width it drew, so the
// order of outer bevel, border and inner bevel decides where each lands. The fill and the caption
// then use what remains of r.
void TCustomPanel::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  // A lowered bevel is dark at the top left; every other cut is drawn raised.
  auto bevel = [&](TBevelCut Cut) {
    TColor top = Cut == bvLowered ? clBtnShadow : clBtnHighlight;
    TColor bottom = Cut == bvLowered ? clBtnHighlight : clBtnShadow;
    Frame3D(canvas, r, top, bottom, FBevelWidth);
  };
  if (FBevelOuter != bvNone) bevel(FBevelOuter);
  // Both sides have the face colour, so the border shows as a plain gap between the bevels.
  Frame3D(canvas, r, FColor, FColor, FBorderWidth);
  if (FBevelInner != bvNone) bevel(FBevelInner);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(r);
  std::string caption = GetCaption();
  if (caption.empty()) return;
  // The caption in a band one text line high, centred in what the borders leave.
  HDC dc = canvas->GetHandle();
  HGDIOBJ oldFont = SelectObject(dc, GetFont()->GetHandle());
  SIZE extent{};
  GetTextExtentPoint32A(dc, "W", 1, &extent);
  TRect band = r;
  band.top = (r.top + r.bottom - extent.cy) / 2;
  band.bottom = band.top + extent.cy;
  // Indexed by FAlignment, so the order has to follow TAlignment: left, right, centre.
  static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
  DrawTextA(dc, caption.c_str(), int(caption.size()), &band,
            DT_EXPANDTABS | DT_VCENTER | alignments[FAlignment]);
  // The canvas keeps using this device context, so its earlier font goes back in.
  SelectObject(dc, oldFont);
}

void TCustomPanel::Dispatch(TMessage& M) {
  // The caption and the font show in the painted face.
  if (M.Msg == CM_TEXTCHANGED || M.Msg == CM_FONTCHANGED) {
    TCustomControl::Dispatch(M);
    Invalidate();
    return;
  }
  TCustomControl::Dispatch(M);
}

// ------------------------------------------------------------------------- TCustomRadioGroup

IMPLEMENT_CLASS_PROPS(TCustomRadioGroup, TCustomGroupBox)
IMPLEMENT_CLASS_PROPS(TRadioGroup, TCustomRadioGroup)
IMPLEMENT_CLASS_PROPS(TImage, TGraphicControl)

// A radio button of a group: owned by the group, it tells the group when it is checked.
class TGroupButton : public TRadioButton {
  DECLARE_CLASS(TGroupButton, TRadioButton)
  explicit TGroupButton(TCustomRadioGroup* AGroup) : TRadioButton(AGroup), FGroup(AGroup) {}
  void Click() override {
    TRadioButton::Click();
    FGroup->ButtonClicked(this);
  }

 private:
  TCustomRadioGroup* FGroup;
};
IMPLEMENT_CLASS(TGroupButton, TRadioButton)

std::vector<TPropInfo> TCustomRadioGroup::RadioGroupProps(std::initializer_list<std::string_view> Names) {
  using C = TCustomRadioGroup;
  static const std::vector<TPropInfo> all = {
      published::Int<C>("Columns", &C::GetColumns, &C::SetColumns),
      published::Int<C>("ItemIndex", &C::GetItemIndex, &C::SetItemIndex),
      published::Object<C>("Items", &C::GetItems, &C::SetItems),
  };
  return SelectProps(all, Names);
}

std::vector<TPropInfo> TRadioGroup::PublishedProps() {
  auto props = ControlProps({"Align", "Caption", "Color", "Enabled", "Font", "ParentColor", "ParentFont",
                             "ParentShowHint", "ShowHint", "Visible", "OnClick"});
  auto group = RadioGroupProps({"Columns", "ItemIndex", "Items"});
  auto win = WinControlProps({"Ctl3D", "ParentCtl3D", "TabOrder", "TabStop", "OnEnter", "OnExit"});
  props.insert(props.end(), group.begin(), group.end());
  props.insert(props.end(), win.begin(), win.end());
  return props;
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner), FItems(NewObject<TStringList>()) {
  FControlStyle = {csSetCaption, csDoubleClicks, csReplicatable};
  // The list calls back into this object, so the destructor has to unhook it before freeing the
  // list.
  FItems->OnChange = [this](TObject*) { ItemsChanged(); };
}

TCustomRadioGroup::~TCustomRadioGroup() {
  FItems->OnChange = nullptr;
  FItems->Free();
}

// While loading, the items may not be there yet, so the raw value is kept and Loaded clamps it.
// Later, the value is held between -1 (none) and the last button: with three buttons 7 becomes 2.
void TCustomRadioGroup::SetItemIndex(int Value) {
  if (GetComponentState().Contains(csLoading)) {
    FItemIndex = Value;
    return;
  }
  Value = std::clamp(Value, -1, int(FButtons.size()) - 1);
  if (Value == FItemIndex) return;
  if (FItemIndex >= 0 && FItemIndex < int(FButtons.size())) FButtons[size_t(FItemIndex)]->SetChecked(false);
  // Stored before the new button is checked, so handlers run by its click already read the new
  // index.
  FItemIndex = Value;
  // The button's click clicks the group.
  if (Value >= 0) FButtons[size_t(Value)]->SetChecked(true);
}

void TCustomRadioGroup::SetColumns(int Value) {
  // The lower bound also protects ArrangeButtons, which divides by FColumns.
  Value = std::clamp(Value, 1, 16);
  if (Value == FColumns) return;
  FColumns = Value;
  ArrangeButtons();
}

void TCustomRadioGroup::ButtonClicked(TRadioButton* Button) {
  // UpdateButtons sets the checks itself from FItemIndex; reacting to them would change the index
  // halfway and click the group.
  if (FUpdating) return;
  auto it = std::find(FButtons.begin(), FButtons.end(), Button);
  if (it == FButtons.end()) return;
  FItemIndex = int(it - FButtons.begin());
  Click();
}

void TCustomRadioGroup::ItemsChanged() {
  if (GetComponentState().Contains(csLoading)) return;
  // The index keeps its position, not its text: an item inserted above the chosen one moves the
  // choice to another string. Cutting five items to three turns index 4 into 2, and an empty list
  // gives -1.
  FItemIndex = std::min(FItemIndex, FItems->GetCount() - 1);
  UpdateButtons();
}

void TCustomRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  // Stored indexes outside the items are brought to the nearest item.
  FItemIndex = std::clamp(FItemIndex, -1, FItems->GetCount() - 1);
  UpdateButtons();
}

// Matches the buttons to the items by adding or removing at the end, then rewrites every caption
// and check, so existing buttons are reused. Callers bring FItemIndex into range first. No click
// reaches the group from here.
void TCustomRadioGroup::UpdateButtons() {
  FUpdating = true;
  while (int(FButtons.size()) > FItems->GetCount()) {
    FButtons.back()->Free();
    FButtons.pop_back();
  }
  while (int(FButtons.size()) < FItems->GetCount()) {
    auto* button = NewObject<TGroupButton>(this);
    button->SetEnabled(FEnabled);
    button->SetParent(this);
    FButtons.push_back(button);
  }
  for (size_t i = 0; i < FButtons.size(); ++i) {
    TRadioButton* button = FButtons[i];
    button->DisableClicks();
    button->SetCaption(FItems->GetStrings(int(i)));
    button->SetChecked(int(i) == FItemIndex);
    button->EnableClicks();
  }
  FUpdating = false;
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  // With no buttons perColumn would be 0 and the divisions below would fail.
  if (FButtons.empty()) return;
  // The font is measured on the screen's device context, so the group needs no window of its own
  // for it.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  SIZE letter{};
  GetTextExtentPoint32A(dc, "0", 1, &letter);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const int count = int(FButtons.size());
  // Rounded up, and filled column by column. Five buttons in two columns give 3 rows; in a group
  // 185 by 107 with letters 13 high, a button is 87 wide, the room is 89, each button is 29 high
  // and the first row starts at 13 + 1 + 2 / 2 = 15. The fifth button, at column 1 and row 1,
  // lands at x 95 and y 44.
  const int perColumn = (count + FColumns - 1) / FColumns;
  const int buttonWidth = (FWidth - 10) / FColumns;
  const int room = FHeight - letter.cy - 5;
  const int buttonHeight = room / perColumn;
  const int top = letter.cy + 1 + (room % perColumn) / 2;
  for (int i = 0; i < count; ++i)
    FButtons[size_t(i)]->SetBounds((i / perColumn) * buttonWidth + 8, (i % perColumn) * buttonHeight + top,
                                   buttonWidth, buttonHeight);
}

void TCustomRadioGroup::Dispatch(TMessage& Message) {
  // The base class goes first, so the buttons are arranged and enabled from the state it leaves.
  TCustomGroupBox::Dispatch(Message);
  switch (Message.Msg) {
    case WM_SIZE:
    case CM_FONTCHANGED: ArrangeButtons(); break;
    case CM_ENABLEDCHANGED:
      for (TRadioButton* button : FButtons) button->SetEnabled(FEnabled);
      break;
    default: break;
  }
}

// ------------------------------------------------------------------------- TImage

std::vector<TPropInfo> TImage::PublishedProps() {
  using C = TImage;
  auto props = ControlProps({"Align", "Enabled", "ParentShowHint", "ShowHint", "Visible", "OnClick",
                             "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
  std::vector<TPropInfo> own = {
      published::Bool<C>("AutoSize", &C::GetAutoSize, &C::SetAutoSize),
      published::Bool<C>("Center", &C::GetCenter, &C::SetCenter),
      published::Object<C>("Picture", &C::GetPicture, &C::SetPicture),
      published::Bool<C>("Stretch", &C::GetStretch, &C::SetStretch),
      published::Bool<C>("Transparent", &C::GetTransparent, &C::SetTransparent),
  };
  props.insert(props.end(), own.begin(), own.end());
  return props;
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(NewObject<TPicture>()) {
  FPicture->SetOwner(this);
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
  FWidth = 105;
  FHeight = 105;
}

TImage::~TImage() {
  // Unhooked first, so that freeing the picture cannot call back into a control that is being
  // destroyed.
  FPicture->OnChange = nullptr;
  FPicture->Free();
}

void TImage::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  PictureChanged();
}

void TImage::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  PictureChanged();
}

void TImage::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  PictureChanged();
}

void TImage::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  PictureChanged();
}

// Stretching wins over centring; without either the picture keeps its size at the top left. A
// picture 32 wide in a control 105 wide is centred at 36, and one 205 wide at -50, which cuts both
// sides evenly.
TRect TImage::DestRect() {
  TRect client = GetClientRect();
  if (FStretch) return client;
  int w = FPicture->GetWidth(), h = FPicture->GetHeight();
  TRect r = Rect(0, 0, w, h);
  if (FCenter) OffsetRect(&r, (client.right - w) / 2, (client.bottom - h) / 2);
  return r;
}

// Common end of the setters and of the picture's own changes. The size is settled first, because
// the opacity test below compares the picture with FWidth and FHeight. An empty picture leaves the
// size alone, so AutoSize cannot shrink the control to nothing.
void TImage::PictureChanged() {
  TGraphic* graphic = FPicture->GetGraphic();
  if (FAutoSize && FPicture->GetWidth() > 0 && FPicture->GetHeight() > 0)
    SetBounds(FLeft, FTop, FPicture->GetWidth(), FPicture->GetHeight());
  bool opaque = false;
  if (graphic) {
    // The picture's own change comes back here; it has nothing more to do then.
    if (graphic->GetTransparent() != FTransparent) {
      graphic->SetTransparent(FTransparent);
      return;
    }
    // Opaque means that the picture covers the whole control. Unstretched, 120 by 110 covers a
    // control of 105 by 105, centred or not, while 64 by 64 leaves background that must still be
    // painted behind it.
    opaque = !FTransparent && (FStretch || (graphic->GetWidth() >= FWidth && graphic->GetHeight() >= FHeight));
  }
  if (opaque) FControlStyle.Include(csOpaque);
  else FControlStyle.Exclude(csOpaque);
  Invalidate();
}

void TImage::Paint() {
  if (TGraphic* graphic = FPicture->GetGraphic()) GetCanvas()->StretchDraw(DestRect(), graphic);
}
