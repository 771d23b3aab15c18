// Check box and radio button skins: the box from the Buttons element's check or radio
// image, and for class library controls the text beside it.
#include <algorithm>
#include <string>
#include <vector>

#include "WinSubClass.h"
#include "classlib/Canvas.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/SysUtils.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

// Paints check boxes and radio buttons from skin images by turning the button's state into a frame
// number. With a class library control FVariant is 1, and WM_PAINT is answered here in full with
// background, box and caption; otherwise the message goes on and only the box image is drawn. The
// two kinds share DrawIndicator and differ in how they find the frame. TSkinObjImage paints
// nothing itself: it builds a strip of frames and hands it to the control through its published
// properties.
IMPLEMENT_CLASS(TSkinCheckBox, TSkinControl)
IMPLEMENT_CLASS(TSkinRadioButton, TSkinCheckBox)

namespace {

// A control whose Tag holds this value shows its parent's background, as if xoTransparent had been
// set for it alone.
constexpr int TransparentTag = 5555;
// The class library's notification that a data-aware control's value changed.
constexpr UINT CM_DATACHANGED = 0xB0D0;

std::string LowerProp(TObject* Object, const std::string& Name) { return LowerCase(GetEnumPropByName(Object, Name)); }

// Lets controls of unrelated classes be read by property name; a null object simply has no
// properties.
bool HasProp(TObject* Object, const std::string& Name) {
  return Object && Object->ClassType().FindProp(Name) != nullptr;
}

bool RightToLeft(TControl* Control) {
  if (!HasProp(Control, "BiDiMode")) return false;
  // Every value but bdLeftToRight counts, so bdRightToLeftNoAlign also gives true.
  return GetEnumPropByName(Control, "BiDiMode") != "bdLeftToRight";
}

}  // namespace

void TSkinCheckBox::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  TSkinControl::InitControl(FormSkin, SkinData, Recolour, Canvas);
  FStoredState = 0;
  FVariant = FControl ? 1 : 0;
  // The tag is tested first and settles the matter without the skin's options; a bare window never
  // gets the parent's background.
  FParentBack = FControl && (FControl->GetTag() == TransparentTag || FSkinData->GetOptions().Contains(xoTransparent));
}

bool TSkinCheckBox::BeforeMessage(TMessage& Message) {
  // The base class goes first, and a message it has finished with is not handled a second time.
  if (!TSkinControl::BeforeMessage(Message)) return false;
  if (Message.Msg == WM_PAINT || IsPrintMessage(Message.Msg)) {
    if (FVariant != 1) return true;
    PaintClient(Message);
    return false;
  }
  // Without FParentBack no erasing is needed here, because DrawIndicator fills the face itself
  // during the paint.
  if (Message.Msg == WM_ERASEBKGND && FParentBack) {
    EraseWithParent(Message);
    return false;
  }
  return true;
}

void TSkinCheckBox::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    case BM_SETCHECK:
      // Stored one higher than the message's value so that 0 can mean no BM_SETCHECK has been
      // seen: unchecked 0 becomes 1, checked 1 becomes 2 and indeterminate 2 becomes 3.
      FStoredState = int(Message.WParam) + 1;
      Redraw();
      break;
    // A system button can draw its pressed look straight to the screen during mouse messages,
    // outside WM_PAINT, so the skin is drawn again afterwards.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case CM_EXIT:
    case CM_DATACHANGED: Redraw(); break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

// Returns a frame counted from 1. In the short layout 1 is unchecked, 2 checked, and adding 2
// gives their disabled forms. The sources are read in order, window first and then published
// properties, and a later one overrides an earlier one.
int TSkinCheckBox::BoxFrame() {
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  const LRESULT buttonState = SendMessageA(FHandle, BM_GETSTATE, 0, 0);
  int s = (buttonState & BST_CHECKED) ? 2 : 1;
  if (FControl) {
    if (HasProp(FControl, "State")) {
      const std::string state = LowerProp(FControl, "State");
      // "uncheck" has to be tested before "check", since a name such as cbUnchecked contains both.
      if (state.find("uncheck") != std::string::npos)
        s = 1;
      else if (state.find("check") != std::string::npos)
        s = 2;
      else if (state.find("gray") != std::string::npos)
        s = 4;
    } else if (HasProp(FControl, "Checked")) {
      s = LowerProp(FControl, "Checked") == "true" ? 2 : 1;
    }
    // A data-aware control goes by the last BM_SETCHECK once there has been one; the stored 3,
    // indeterminate, becomes frame 4.
    if (HasProp(FControl, "DataField") && FStoredState != 0) s = FStoredState == 3 ? 4 : FStoredState;
    if (HasProp(FControl, "DataBinding")) s = 1;
  }
  const bool disabled = GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_DISABLED;
  if (disabled) s += 2;
  const bool indeterminate = buttonState & BST_INDETERMINATE;
  if (indeterminate) s = 4;
  // Twelve frames are grouped in fours for unchecked, checked and indeterminate, the first of each
  // group being normal and the fourth disabled. A disabled checked box has s = 2 + 2 = 4, which
  // the map turns into frame 8.
  if (buttons->CheckButtonFrame == 12) {
    if (indeterminate) return disabled ? 12 : 9;
    static const int map[] = {0, 1, 5, 4, 8};
    return s <= 4 ? map[s] : s;
  }
  return s;
}

// Here s stays between 1 and 4, which keeps the map index in range. With eight frames a checked,
// enabled button goes from 2 to frame 5, and an unchecked, disabled one from 3 to frame 4.
int TSkinRadioButton::RadioFrame() {
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  int s = (SendMessageA(FHandle, BM_GETCHECK, 0, 0) & BST_CHECKED) ? 2 : 1;
  if (FControl && HasProp(FControl, "Checked")) s = LowerProp(FControl, "Checked") == "true" ? 2 : 1;
  if (GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_DISABLED) s += 2;
  if (buttons->RadioButtonFrame == 8) {
    static const int map[] = {0, 1, 5, 4, 8};
    return map[s];
  }
  return s;
}

// Draws one frame of Image centred vertically at the left or right edge of Rect and, when FVariant
// is 1, the caption in what remains. RightInset moves the box in from the right edge and has no
// effect when the box is on the left.
void TSkinCheckBox::DrawIndicator(HDC DC, const TRect& Rect, TBitmap* Image, int FrameCount, int Frame,
                                  int RightInset) {
  // A frame count below 1 is taken as 1, which keeps the division for the width from failing.
  const int count = FrameCount < 1 ? 1 : FrameCount;
  const int w = Image->GetWidth() / count, h = Image->GetHeight();
  const DWORD style = DWORD(GetWindowLongPtrA(FHandle, GWL_STYLE));
  const int top = Rect.top + (RectHeight(Rect) - h) / 2;
  TRect box, text = Rect;
  UINT flags = DT_WORDBREAK | DT_EXPANDTABS;
  // BS_LEFTTEXT puts the caption left of the box. On either side a gap of 2 pixels separates the
  // two.
  if (style & BS_LEFTTEXT) {
    box = ::Rect(Rect.right - RightInset - w, top, Rect.right - RightInset, top + h);
    text.right = box.left - 2;
    if (FControl && RightToLeft(FControl)) flags |= DT_RIGHT;
  } else {
    box = ::Rect(Rect.left, top, Rect.left + w, top + h);
    text.left = box.right + 2;
  }
  // Must come before the box, which would otherwise be painted over. With FParentBack the erase
  // message has already put the parent's background there.
  if (FVariant == 1 && !FParentBack) FillFace(DC, Rect);
  StretchFrameTransparent(DC, box, count, Frame, Image);
  if (FVariant != 1) return;

  FText = FControl ? GetWidePropByName(FControl, "Caption") : WindowTextOf(FHandle);
  const int saved = SaveDC(DC);
  const bool enabled = !(style & WS_DISABLED);
  TFont* font = FControl ? FControl->GetFont() : nullptr;
  // Without a font object the window's own font is used and the text colour changes only when
  // disabled.
  if (font) {
    SelectObject(DC, font->GetHandle());
    SetTextColor(DC, ColorToRGB(enabled ? font->GetColor() : clBtnShadow));
  } else {
    SelectObject(DC, reinterpret_cast<HFONT>(SendMessageA(FHandle, WM_GETFONT, 0, 0)));
    if (!enabled) SetTextColor(DC, ColorToRGB(clBtnShadow));
  }
  SetBkColor(DC, ColorToRGB(FSkinData->GetColours().ButtonFace));
  SetBkMode(DC, TRANSPARENT);
  // DT_VCENTER works for single lines only, so wrapped text is measured on a copy and moved down
  // by half the spare height: 20 pixels of room and 13 of text give 7 / 2 = 3.
  RECT measured = text;
  DrawTextWide(DC, FText, measured, flags | DT_CALCRECT | DT_NOCLIP);
  OffsetRect(&text, 0, (RectHeight(text) - (measured.bottom - measured.top)) / 2);
  if (GetFocus() == FHandle && !FText.empty()) DrawTextFocus(DC, flags, text);
  RECT target = text;
  DrawTextWide(DC, FText, target, flags);
  // Takes the font and colours back out of the DC, which belongs to the caller.
  RestoreDC(DC, saved);
}

void TSkinCheckBox::DrawControl(HDC DC, const TRect& Rect) {
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  if (buttons->CheckImage->GetEmpty()) {
    // With no image to draw, painting is handed back: once FVariant is 0, BeforeMessage lets the
    // next WM_PAINT through to the window.
    FVariant = 0;
    return;
  }
  DrawIndicator(DC, Rect, buttons->CheckImage.get(), buttons->CheckButtonFrame, BoxFrame(), 0);
}

// Unlike the check box, BM_SETCHECK stores nothing here, as RadioFrame asks for the state at each
// paint.
void TSkinRadioButton::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    case BM_SETCHECK:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case CM_EXIT:
    case CM_DATACHANGED: Redraw(); break;
    default: TSkinControl::AfterMessage(Message); break;
  }
}

void TSkinRadioButton::DrawControl(HDC DC, const TRect& Rect) {
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  if (buttons->RadioImage->GetEmpty()) {
    FVariant = 0;
    return;
  }
  DrawIndicator(DC, Rect, buttons->RadioImage.get(), buttons->RadioButtonFrame, RadioFrame(), 1);
}

// ---- Glyph strips for other makers' check boxes and radio buttons

IMPLEMENT_CLASS(TSkinObjImage, TSkinControl)

void TSkinObjImage::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  // A second call changes nothing. The fields are set here without the base class's InitControl,
  // and FControl and FSkinData must be in place before BuildGlyphs reads them.
  if (FAttached) return;
  FSkinData = SkinData;
  FFormSkin = FormSkin;
  FCanvas = Canvas;
  FRecolour = Recolour;
  FControl = dynamic_cast<TControl*>(GetOwner());
  if (auto* windowed = dynamic_cast<TWinControl*>(FControl)) FHandle = windowed->GetHandle();
  if (FFormSkin) FFormSkin->RegisterControlSkin(this);
  BuildGlyphs();
  FAttached = true;
  FState = 1;
}

// The control holds a strip built earlier, so changed skin images reach it only when the strip is
// built again.
void TSkinObjImage::Refresh() { BuildGlyphs(); }

// FKind 2 takes the radio image, other kinds the check image. Kind 3 receives the strip in
// Properties.Glyph, the rest in CustomGlyphs.
void TSkinObjImage::BuildGlyphs() {
  const TDataSkinButton* buttons = FSkinData->GetElements().Buttons.get();
  if (!buttons || !FControl) return;
  TBitmap* source = FKind == 2 ? buttons->RadioImage.get() : buttons->CheckImage.get();
  if (source->GetEmpty()) return;
  const int frames = std::max(FKind == 2 ? buttons->RadioButtonFrame : buttons->CheckButtonFrame, 1);
  const int w = source->GetWidth() / frames, h = source->GetHeight();
  // Cell -> source frame, -1 for a cell left black.
  std::vector<int> cells;
  // Source frames count from 0 here, so 0 and 1 are the ones BoxFrame calls 1 and 2. Check box
  // cells come in threes, radio cells in pairs.
  if (FKind == 1)
    cells = {0, 1, -1, 0, 1, -1, 2, 3, -1};
  else if (FKind == 2)
    cells = {0, 1, 0, 1, 2, 3};
  else
    cells = {0, 1, -1, 0, 1, -1};
  // A five-frame check image has a frame for the third cell of each group, so {0, 1, -1} becomes
  // {0, 1, 4}.
  if (frames == 5 && FKind != 2)
    for (int& cell : cells)
      if (cell == -1) cell = 4;
  TOwned<TBitmap> strip(NewObject<TBitmap>());
  strip->SetPixelFormat(pf24bit);
  strip->SetSize(w * int(cells.size()), h);
  HDC to = strip->GetCanvas()->GetHandle(), from = source->GetCanvas()->GetHandle();
  // A frame the image lacks is skipped rather than read from beyond its edge. With frames 13 wide,
  // cell 4 holding frame 1 is copied from x = 13 to x = 52.
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i] >= 0 && cells[i] < frames) BitBlt(to, int(i) * w, 0, w, h, from, cells[i] * w, 0, SRCCOPY);
  if (FKind == 3) {
    TObject* properties = GetObjectPropByName(FControl, "Properties", TPersistent::StaticClass());
    auto* glyph = dynamic_cast<TBitmap*>(GetObjectPropByName(properties, "Glyph", TBitmap::StaticClass()));
    if (!glyph) return;
    glyph->Assign(strip.get());
    glyph->SetTransparentColor(SkinKeyColour);
    glyph->SetTransparent(false);
    return;
  }
  auto* glyphs = dynamic_cast<TBitmap*>(GetObjectPropByName(FControl, "CustomGlyphs", TBitmap::StaticClass()));
  if (!glyphs) return;
  glyphs->Assign(strip.get());
  SetPropByName(FControl, "transparentcolor", std::to_string(SkinKeyColour));
  // Switched off and on again so that the value really changes even if it was already true; a
  // setter that ignores an equal value would otherwise miss the new strip.
  SetPropByName(FControl, "UseCustomGlyphs", "false");
  SetPropByName(FControl, "UseCustomGlyphs", "true");
}

void TSkinObjImage::Unskin() {
  if (!FControl) return;
  // Kind 3 was given no on-off property, so its glyph is emptied; for the others turning
  // UseCustomGlyphs off is enough and the strip may stay.
  if (FKind == 3) {
    TObject* properties = GetObjectPropByName(FControl, "Properties", TPersistent::StaticClass());
    if (auto* glyph = dynamic_cast<TBitmap*>(GetObjectPropByName(properties, "Glyph", TBitmap::StaticClass())))
      glyph->SetSize(0, 0);
    return;
  }
  SetPropByName(FControl, "UseCustomGlyphs", "false");
}
