/*
 * Puts a skin on a control or a plain window by taking over its message handling and painting
 * after the default handler has run. Either InitControl, for the owner control, or InitWindow, for
 * a bare handle, must come first, since it stores the earlier procedure that CallDefault and the
 * destructor use. From then on messages enter WndProc, which passes them through BeforeMessage,
 * CallDefault and AfterMessage, and painting ends in DrawControl. The remaining methods are
 * drawing helpers, and the free functions read and write properties by name and fall back quietly
 * when a property is absent or of another kind.
 */
#include "WinSubClass.h"

#include <algorithm>

#include "classlib/Canvas.h"
#include "classlib/GdiHandles.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/ImageList.h"
#include "classlib/MessageWindow.h"
#include "classlib/Properties.h"
#include "classlib/SysUtils.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinForm.h"

IMPLEMENT_CLASS(TSkinControl, TComponent)

TSkinControl::TSkinControl(TComponent* AOwner) : TComponent(AOwner) {}

// Undoes whichever hook was installed. The previous procedure goes back before the thunk is freed,
// because a live window would otherwise call released memory.
TSkinControl::~TSkinControl() {
  if (FControl && FOldWindowProc) FControl->WindowProc = FOldWindowProc;
  if (FObjectInstance) {
    // The window may already be gone by now; the thunk is freed in either case.
    if (IsWindow(FHandle)) {
      if (FWide)
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevWndProc));
      else
        SetWindowLongPtrA(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevWndProc));
    }
    FreeObjectInstance(FObjectInstance);
  }
  if (FFormSkin) FFormSkin->UnregisterControlSkin(this);
}

// Works once per object: FAttached turns later calls into no-ops. If the owner is not a TControl,
// nothing is hooked and FAttached stays false.
void TSkinControl::InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) {
  if (FAttached) return;
  FRecolour = Recolour;
  FSkinData = SkinData;
  FFormSkin = FormSkin;
  FCanvas = Canvas;
  FControl = dynamic_cast<TControl*>(GetOwner());
  if (!FControl) return;
  // Only windowed controls supply a handle here. For others this method leaves FHandle untouched,
  // and Redraw returns early when it is null.
  if (auto* windowed = dynamic_cast<TWinControl*>(FControl)) {
    FHandle = windowed->GetHandle();
    FWide = IsWindowUnicode(FHandle);
  }
  FOldWindowProc = FControl->WindowProc;
  FControl->WindowProc = [this](TMessage& m) { WndProc(m); };
  if (FFormSkin) FFormSkin->RegisterControlSkin(this);
  // The current colour is saved before the skin's face colour replaces it, so that Unskin can put
  // it back.
  if (FRecolour) {
    SwitchParentBackground(true);
    FSavedColor = FControl->GetColor();
    FControl->SetColor(FSkinData->GetColours().ButtonFace);
  }
  // FParentBackground can only have become true in SwitchParentBackground above, when the property
  // was on and has just been turned off.
  if (FParentBackground) FVariant = 1;
  FControl->Invalidate();
  FAttached = true;
  FState = 1;
}

// Hooks a window that has no control object, so FControl is not set and CallDefault goes through
// FPrevWndProc. Expects one call per object, as FPrevWndProc must hold the procedure that was
// there before the hook.
void TSkinControl::InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) {
  FHandle = Window;
  FSkinData = SkinData;
  FFormSkin = FormSkin;
  FCanvas = Canvas;
  FEnabled = true;
  FVariant = 0;
  if (FFormSkin) FFormSkin->RegisterControlSkin(this);
  // Read before the hook, because setting a window procedure can itself change whether the window
  // counts as Unicode. The same A or W family then serves for hooking, calling and restoring,
  // which keeps text messages in the right encoding.
  FWide = IsWindowUnicode(Window);
  FText = WindowTextOf(Window);
  FObjectInstance = MakeObjectInstance([this](TMessage& m) { WndProc(m); });
  FPrevWndProc = reinterpret_cast<WNDPROC>(
      FWide ? SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FObjectInstance))
            : SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FObjectInstance)));
  InvalidateRect(Window, nullptr, TRUE);
  FAttached = true;
  FState = 1;
}

// Gives back the parent background and the saved colour. Without recolouring there is nothing to
// restore. The message hook stays in place until destruction.
void TSkinControl::Unskin() {
  if (!FRecolour || !FControl) return;
  SwitchParentBackground(false);
  FControl->SetColor(FSavedColor);
}

// Applies the skin's present face colour again, for example after the colours changed. FSavedColor
// is left alone, so Unskin still returns to the colour from before skinning.
void TSkinControl::Refresh() {
  if (FRecolour && FControl) FControl->SetColor(FSkinData->GetColours().ButtonFace);
  Redraw();
}

// SKM_SWITCH is consumed here and is tested first, so it can turn skinning back on while
// everything else is passing straight to the default handler.
void TSkinControl::WndProc(TMessage& Message) {
  if (Message.Msg == SKM_SWITCH) {
    FSkinning = Message.WParam > 0;
    if (FSkinning) Redraw();
    return;
  }
  if (!FSkinning) {
    CallDefault(Message);
    return;
  }
  // A false result means the message is already dealt with, so neither the default handler nor
  // AfterMessage sees it.
  if (BeforeMessage(Message)) {
    CallDefault(Message);
    AfterMessage(Message);
  }
}

// The control's own procedure takes precedence and receives the message by reference, while the
// raw procedure's return value has to be copied into Result. With neither present, Result stays as
// it was.
void TSkinControl::CallDefault(TMessage& Message) {
  if (FControl && FOldWindowProc) {
    FOldWindowProc(Message);
  } else if (FPrevWndProc) {
    Message.Result = FWide ? CallWindowProcW(FPrevWndProc, FHandle, Message.Msg, Message.WParam, Message.LParam)
                           : CallWindowProcA(FPrevWndProc, FHandle, Message.Msg, Message.WParam, Message.LParam);
  }
}

bool TSkinControl::BeforeMessage(TMessage& Message) {
  switch (Message.Msg) {
    // The default handler runs first, while the handle still exists. Skinning is off before
    // Unskin, so messages caused by its property changes go directly to the default handler.
    // Returning false prevents a second default call.
    case WM_NCDESTROY:
      CallDefault(Message);
      FSkinning = false;
      FState = 6;
      Unskin();
      return false;
    // Answers 1 only while skinning is on; otherwise WndProc sends the query to the default
    // handler.
    case SKM_QUERY:
      Message.Result = 1;
      return false;
    default: return true;
  }
}

// Runs after the default handler, so the skin is painted over what the control drew and state
// changes are already in effect.
void TSkinControl::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case CM_ENABLEDCHANGED: Redraw(); break;
    case WM_PAINT: PaintWindow(reinterpret_cast<HDC>(Message.WParam)); break;
    default: break;
  }
}

// Draws over the whole window, frame included, in coordinates starting at 0,0: a window at 100,50
// to 300,80 gives 0,0,200,30. Exceptions from drawing stop here and do not reach the message loop.
void TSkinControl::PaintWindow(HDC DC) {
  RECT r;
  if (!GetWindowRect(FHandle, &r)) return;
  FWindowRect = r;
  const TRect local = Rect(0, 0, r.right - r.left, r.bottom - r.top);
  try {
    if (DC) {
      DrawControl(DC, local);
    } else {
      // By now the default handler has normally validated the paint region, so BeginPaint would
      // clip everything away. A window DC is not bound to that region.
      HDC windowDC = GetWindowDC(FHandle);
      if (!windowDC) return;
      try {
        DrawControl(windowDC, local);
      } catch (...) {
        ReleaseDC(FHandle, windowDC);
        throw;
      }
      ReleaseDC(FHandle, windowDC);
    }
  } catch (...) {
    // The control keeps its own look.
  }
}

void TSkinControl::DrawControl(HDC, const TRect&) {}

// FRedrawTarget, when set, is invalidated in place of the window. Otherwise UpdateWindow makes the
// repaint happen at once instead of when the queue runs empty.
void TSkinControl::Redraw() {
  if (FRedrawTarget) {
    FRedrawTarget->Invalidate();
    return;
  }
  if (!FHandle) return;
  InvalidateRect(FHandle, nullptr, TRUE);
  UpdateWindow(FHandle);
}

// Paints in place of the default handler. A DC in WParam belongs to the sender and is used as it
// is; otherwise BeginPaint and EndPaint are paired, also when drawing throws. Unlike in
// PaintWindow, the exception goes on to the caller.
void TSkinControl::PaintClient(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  PAINTSTRUCT ps{};
  const bool began = !dc;
  if (began) dc = BeginPaint(FHandle, &ps);
  RECT r{};
  GetWindowRect(FHandle, &r);
  FWindowRect = r;
  try {
    DrawControl(dc, Rect(0, 0, r.right - r.left, r.bottom - r.top));
  } catch (...) {
    if (began) EndPaint(FHandle, &ps);
    throw;
  }
  if (began) EndPaint(FHandle, &ps);
}

void TSkinControl::EraseWithParent(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  if (FControl) {
    PaintParentBackground(FControl, dc);
  } else {
    RECT r{};
    GetClientRect(FHandle, &r);
    FillParentFace(dc, r);
  }
  // A nonzero result tells Windows that the background has been erased.
  Message.Result = 1;
}

// Turns the control's ParentBackground off and later on again. FParentBackground remembers that it
// was on, so a control that had it off is never switched on. Does nothing when the skin options
// contain xoParentBackGround or the class lacks the property.
void TSkinControl::SwitchParentBackground(bool On) {
  if (!FSkinData || FSkinData->GetOptions().Contains(xoParentBackGround) || !FControl) return;
  if (!FControl->ClassType().FindProp("ParentBackground")) return;
  if (On) {
    FParentBackground = LowerCase(GetEnumPropByName(FControl, "ParentBackground")) == "true";
    if (FParentBackground) SetPropByName(FControl, "ParentBackground", "False");
  } else if (FParentBackground) {
    SetPropByName(FControl, "ParentBackground", "True");
    FParentBackground = false;
  }
}

void TSkinControl::ForwardMouseDown(TMessage& Message) {
  if (!FControl) return;
  TPoint p{Message.XPos(), Message.YPos()};
  // Mouse messages carry each coordinate in 16 signed bits, so a position such as 40000 does not
  // fit. For controls this large the cursor position is read and converted instead.
  if (FControl->GetWidth() > 0x8000 || FControl->GetHeight() > 0x8000) {
    GetCursorPos(&p);
    p = FControl->ScreenToClient(p);
  }
  FControl->MouseDown(mbLeft, KeysToShiftState(WORD(Message.WParam)), p.x, p.y);
}

// ---- Drawing

void TSkinControl::FillFace(HDC DC, const TRect& Rect) {
  const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(ColorToRGB(FSkinData->GetColours().ButtonFace))));
  FillRect(DC, &Rect, brush.Get());
}

// Falls back to the given colour for bare windows and for controls without a parent.
TColor TSkinControl::ParentColorOr(TColor Colour) {
  if (FControl && FControl->GetParent()) return FControl->GetParent()->GetColor();
  return Colour;
}

void TSkinControl::FillParentFace(HDC DC, const TRect& Rect) {
  const TGdiObject<HBRUSH> brush(
      CheckGdi(CreateSolidBrush(ColorToRGB(ParentColorOr(FSkinData->GetColours().ButtonFace)))));
  FillRect(DC, &Rect, brush.Get());
}

void TSkinControl::DrawElementFrame(HDC DC, const TRect& Rect, int FrameCount, int Frame,
                                    const TDataSkinObject* Element) {
  // Inverted rectangles are skipped, but empty ones with equal edges pass on.
  if (Rect.right < Rect.left || Rect.bottom < Rect.top || !Element) return;
  const TSkinMargins margins{Element->LeftWidth, Element->TopHeight, Element->RightWidth, Element->BottomHeight};
  DrawSkinElement(DC, Rect, Element->Image.get(), margins, Frame, FrameCount, Element->Trans == 1,
                  Element->Tile != 0, false);
}

void TSkinControl::StretchFrameTransparent(HDC Target, const TRect& Rect, int FrameCount, int Frame,
                                           TBitmap* Image) {
  if (Rect.right < Rect.left || Rect.bottom < Rect.top || !Image) return;
  DrawSkinFrame(Target, Rect, Image, Frame, FrameCount, true);
}

void TSkinControl::StretchFrameTransparent(TCanvas* Target, const TRect& Rect, int FrameCount, int Frame,
                                           TBitmap* Image) {
  StretchFrameTransparent(Target->GetHandle(), Rect, FrameCount, Frame, Image);
}

// Frames the text, not the whole rectangle. In a 100 by 20 area, centred text of 40 by 14 gives
// 30,3 to 70,17, widened to 28,2 to 72,18 and then cut to the area. DrawFocusRect works by XOR, so
// drawing the same frame twice removes it.
void TSkinControl::DrawTextFocus(HDC DC, UINT Flags, const TRect& Rect) {
  RECT box = Rect;
  DrawTextWide(DC, FText, box, Flags | DT_CALCRECT | DT_NOCLIP);
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (Flags & DT_CENTER) {
    box.left = Rect.left + (RectWidth(Rect) - w) / 2;
    box.top = Rect.top + (RectHeight(Rect) - h) / 2;
  } else if (Flags & DT_RIGHT) {
    box.left = Rect.right - w;
  }
  box.right = box.left + w;
  box.bottom = box.top + h;
  InflateRect(&box, 2, 1);
  IntersectRect(&box, &box, &Rect);
  ::DrawFocusRect(DC, &box);
}

// Measures first and then positions, since DrawText centres vertically only for single lines.
// SaveDC and RestoreDC protect the DC state, but the clear brush and plain font style remain set
// on the canvas objects.
void TSkinControl::DrawCaptionText(TCanvas* Canvas, const TRect& Rect, UINT Flags, bool Enabled,
                                   const std::wstring& Text) {
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->GetFont()->SetStyle({});
  HDC dc = Canvas->GetHandle();
  const int saved = SaveDC(dc);
  SelectObject(dc, Canvas->GetFont()->GetHandle());
  SetTextColor(dc, ColorToRGB(Canvas->GetFont()->GetColor()));
  SetBkMode(dc, TRANSPARENT);
  RECT box = Rect;
  DrawTextWide(dc, Text, box, Flags | DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS);
  const int w = box.right - box.left, h = box.bottom - box.top;
  RECT target = Rect;
  if (Flags & DT_CENTER) {
    target.left = Rect.left + (RectWidth(Rect) - w) / 2;
    target.right = target.left + w;
  }
  // Text taller than the rectangle sticks out evenly: height 14 in 10 starts 2 pixels above the
  // top.
  target.top = Rect.top + (RectHeight(Rect) - h) / 2;
  target.bottom = target.top + h;
  if (!Enabled) SetTextColor(dc, ColorToRGB(clBtnShadow));
  DrawTextWide(dc, Text, target, Flags | DT_EXPANDTABS);
  RestoreDC(dc, saved);
}

void TSkinControl::DrawImageText(TCanvas* Canvas, const TRect& Rect, int Alignment, const std::wstring& Text,
                                 int ImageIndex, TImageList* Images) {
  DrawImageText(Canvas, Rect, Alignment, Text, ImageIndex, Images ? Images->GetHandle() : nullptr);
}

// Places icon and text as one block. Text colour and background mode stay changed in the DC
// afterwards.
void TSkinControl::DrawImageText(TCanvas* Canvas, const TRect& Rect, int Alignment, const std::wstring& Text,
                                 int ImageIndex, HIMAGELIST Images) {
  HDC dc = Canvas->GetHandle();
  int iw = 0, ih = 0;
  if (Images) ImageList_GetIconSize(Images, &iw, &ih);
  const bool icon = Images && ImageIndex >= 0 && iw < RectWidth(Rect);
  // Zero sizes let the position sums below serve text without an icon, including when the icon is
  // too wide for the rectangle.
  if (!icon) iw = ih = 0;
  RECT measure = Rect;
  DrawTextWide(dc, Text, measure, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_END_ELLIPSIS);
  const int tw = measure.right - measure.left, th = measure.bottom - measure.top;
  int x;
  switch (Alignment) {
    // In a 100 wide area with a 16 wide icon and 40 wide text, the centred block starts at 22 and
    // its text at 38. Right-aligned it starts at 42 and ends at 98; the max keeps long content
    // from starting left of the area.
    case 1: x = Rect.left + (RectWidth(Rect) - iw - tw) / 2; break;
    case 2: x = std::max(int(Rect.right) - 2 - iw - tw, int(Rect.left) + 1); break;
    default: x = Rect.left + 3; break;
  }
  if (icon) {
    ImageList_Draw(Images, ImageIndex, dc, x, Rect.top + (RectHeight(Rect) - ih) / 2, ILD_NORMAL);
    x += iw;
  }
  SetBkMode(dc, TRANSPARENT);
  if (!FEnabled) SetTextColor(dc, ColorToRGB(clBtnShadow));
  // The text box reaches to the right edge, so text that does not fit ends in an ellipsis.
  RECT text{x, Rect.top + (RectHeight(Rect) - th) / 2, Rect.right, 0};
  text.bottom = text.top + th;
  IntersectRect(&text, &text, &Rect);
  DrawTextWide(dc, Text, text, DT_SINGLELINE | DT_EXPANDTABS | DT_END_ELLIPSIS);
}

// The text block is centred in both directions whatever Alignment says; the flag only applies
// inside a box as wide as the measured text.
void TSkinControl::DrawCenteredText(TCanvas* Canvas, const TRect& Rect, const std::wstring& Text, int Alignment,
                                    bool Enabled) {
  // Here 1 is right and 2 is centre, the reverse of DrawImageText. Values outside 0 to 2 are
  // clamped.
  static const UINT alignments[3] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  const UINT flags = alignments[std::clamp(Alignment, 0, 2)];
  HDC dc = Canvas->GetHandle();
  RECT box = Rect;
  DrawTextWide(dc, Text, box, flags | DT_CALCRECT | DT_NOCLIP | DT_SINGLELINE | DT_EXPANDTABS);
  const int w = box.right - box.left, h = box.bottom - box.top;
  RECT target{Rect.left + (RectWidth(Rect) - w) / 2, Rect.top + (RectHeight(Rect) - h) / 2, 0, 0};
  target.right = target.left + w;
  target.bottom = target.top + h;
  if (!Enabled) SetTextColor(dc, ColorToRGB(clBtnShadow));
  DrawTextWide(dc, Text, target, flags | DT_SINGLELINE | DT_EXPANDTABS);
}

void TSkinControl::DrawArrow(TCanvas* Canvas, int X, int Y, int Direction) {
  // Rows of shrinking lines: 5 of 9 down to 1 for up and down, 3 of 5 to 1 sideways.
  switch (Direction) {
    // Starts with one pixel at Y - 2 and widens downwards, so it points up. LineTo leaves out its
    // end point, hence the + 1: at i = 4 the line covers X - 4 to X + 4, nine pixels.
    case 0:
      for (int i = 0; i < 5; ++i) Canvas->MoveTo(X - i, Y - 2 + i), Canvas->LineTo(X + i + 1, Y - 2 + i);
      break;
    case 1:
      for (int i = 0; i < 5; ++i) Canvas->MoveTo(X - i, Y + 2 - i), Canvas->LineTo(X + i + 1, Y + 2 - i);
      break;
    // The single pixel is at X - 1 and the columns grow to the right, so this points left; the
    // default case mirrors it.
    case 2:
      for (int i = 0; i < 3; ++i) Canvas->MoveTo(X - 1 + i, Y - i), Canvas->LineTo(X - 1 + i, Y + i + 1);
      break;
    default:
      for (int i = 0; i < 3; ++i) Canvas->MoveTo(X + 1 - i, Y - i), Canvas->LineTo(X + 1 - i, Y + i + 1);
      break;
  }
}

// ---- Properties by name

namespace {

const TPropInfo* PropOf(TObject* Object, const std::string& Name) {
  return Object ? Object->ClassType().FindProp(Name) : nullptr;
}

}  // namespace

// Returns -1 for a missing, unreadable or non-integer property, which a caller cannot tell from a
// stored -1.
int GetOrdPropByName(TObject* Object, const std::string& Name) {
  const TPropInfo* p = PropOf(Object, Name);
  if (!p || p->Kind != TTypeKind::Integer) return -1;
  TPropValue v;
  if (!GetPropValue(Object, Name, v)) return -1;
  const auto* i = std::get_if<int64_t>(&v);
  return i ? int(*i) : -1;
}

// Returns the name of the value, or an empty string if the ordinal lies outside the enumeration's
// list.
std::string GetEnumPropByName(TObject* Object, const std::string& Name) {
  const TPropInfo* p = PropOf(Object, Name);
  if (!p || p->Kind != TTypeKind::Enumeration || !p->Enum) return {};
  TPropValue v;
  if (!GetPropValue(Object, Name, v)) return {};
  const auto* i = std::get_if<int64_t>(&v);
  if (!i || *i < 0 || size_t(*i) >= p->Enum->Values.size()) return {};
  return p->Enum->Values[size_t(*i)];
}

std::wstring GetWidePropByName(TObject* Object, const std::string& Name) {
  const TPropInfo* p = PropOf(Object, Name);
  if (!p || p->Kind != TTypeKind::String) return {};
  TPropValue v;
  if (!GetPropValue(Object, Name, v)) return {};
  const auto* s = std::get_if<std::string>(&v);
  return s ? StringToWide(*s) : std::wstring();
}

// The class check makes it valid for callers to cast the result to Class.
TObject* GetObjectPropByName(TObject* Object, const std::string& Name, const TClassInfo& Class) {
  const TPropInfo* p = PropOf(Object, Name);
  if (!p || p->Kind != TTypeKind::Class) return nullptr;
  TPropValue v;
  if (!GetPropValue(Object, Name, v)) return nullptr;
  auto* const* o = std::get_if<TObject*>(&v);
  return o && *o && (*o)->ClassType().InheritsFrom(Class) ? *o : nullptr;
}

// Ignores read-only properties, unknown enumeration names, unparsable or out-of-range integers,
// and all other property kinds, without reporting it.
void SetPropByName(TObject* Object, const std::string& Name, const std::string& Text) {
  const TPropInfo* p = PropOf(Object, Name);
  if (!p || !p->Set) return;
  if (p->Kind == TTypeKind::Enumeration && p->Enum) {
    const int ordinal = p->Enum->Ordinal(Text);
    if (ordinal >= 0) SetPropValue(Object, Name, TPropValue(int64_t(ordinal)));
  } else if (p->Kind == TTypeKind::Integer) {
    int32_t value = 0;
    if (TryStrToInt(Text, value) && value >= p->MinInt && value <= p->MaxInt)
      SetPropValue(Object, Name, TPropValue(int64_t(value)));
  }
}

bool IsPopupWindow(HWND Window) {
  return (GetWindowLongPtrA(Window, GWL_STYLE) & WS_POPUP) || GetParent(Window) == GetDesktopWindow();
}

// Format and size are set before drawing, because the canvas can only hold what fits the target's
// current size. The target's former contents are replaced.
void CopyBitmap(TBitmap* Source, TBitmap* Target) {
  Target->SetPixelFormat(Source->GetPixelFormat());
  Target->SetSize(Source->GetWidth(), Source->GetHeight());
  Target->GetCanvas()->Draw(0, 0, Source);
}
