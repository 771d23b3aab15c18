// The base of every control skin: it sits in a control's message stream (its
// WindowProc, or the window procedure of a bare window), lets the control work, and
// paints over it or instead of it from the skin's elements. Also the drawing and
// published-property routines the control skins share.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Controls.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Messages.h"
#include "skin/SkinMessages.h"

class TCanvas;
class TImageList;
class TDataSkinObject;
class TSkinData;
class TWinSkinForm;

class TSkinControl : public TComponent {
  DECLARE_CLASS(TSkinControl, TComponent)
  explicit TSkinControl(TComponent* AOwner);
  ~TSkinControl() override;

  // Attaches to the owner control (a class library control) by its WindowProc.
  virtual void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas);
  // Attaches to a window that is no class library control by subclassing it.
  virtual void InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas);
  // Undoes what attaching changed on the control.
  virtual void Unskin();
  // True when the message shall go on to the control.
  virtual bool BeforeMessage(TMessage& Message);
  virtual void AfterMessage(TMessage& Message);
  // Paints the skin over the whole window (borders too): on DC, else on the window DC.
  virtual void PaintWindow(HDC DC);
  // Paints the skin into Rect of DC; nothing in the base.
  virtual void DrawControl(HDC DC, const TRect& Rect);
  // The skin's colour again, and a repaint.
  virtual void Refresh();

  // Every message of the control comes here.
  void WndProc(TMessage& Message);
  // The control's own handling; its result becomes the message's.
  void CallDefault(TMessage& Message);
  void Redraw();
  // The client paint of skins that paint instead of the control (on WM_PAINT, and on
  // both print messages: WM_PRINT 0x317 and WM_PRINTCLIENT 0x318 paint the same).
  void PaintClient(TMessage& Message);
  // The parent's picture (or its face colour for a bare window) as the background; 1.
  void EraseWithParent(TMessage& Message);
  void SwitchParentBackground(bool On);
  // The control's left-button press at the message's point.
  void ForwardMouseDown(TMessage& Message);

  HWND GetHandle() const { return FHandle; }
  TControl* GetControl() const { return FControl; }
  TWinSkinForm* GetFormSkin() const { return FFormSkin; }
  TSkinData* GetSkinData() const { return FSkinData; }
  int GetState() const { return FState; }
  void SetState(int Value) { FState = Value; }
  bool GetAttached() const { return FAttached; }
  bool GetSkinning() const { return FSkinning; }
  int GetVariant() const { return FVariant; }
  void SetVariant(int Value) { FVariant = Value; }
  void SetRedrawTarget(TControl* Value) { FRedrawTarget = Value; }
  bool GetRecolour() const { return FRecolour; }
  // The window's or the control's text as last read.
  const std::wstring& GetText() const { return FText; }

  // Drawing routines of the families; rectangles in the DC's coordinates.
  void FillFace(HDC DC, const TRect& Rect);
  TColor ParentColorOr(TColor Colour);
  void FillParentFace(HDC DC, const TRect& Rect);
  // One frame of a side-by-side element, nine-sliced by its margins, through the key
  // colour when its Trans is 1.
  void DrawElementFrame(HDC DC, const TRect& Rect, int FrameCount, int Frame, const TDataSkinObject* Element);
  // Frame n stretched into Rect with the key colour transparent.
  void StretchFrameTransparent(TCanvas* Target, const TRect& Rect, int FrameCount, int Frame, TBitmap* Image);
  void StretchFrameTransparent(HDC Target, const TRect& Rect, int FrameCount, int Frame, TBitmap* Image);
  void DrawTextFocus(HDC DC, UINT Flags, const TRect& Rect);
  void DrawCaptionText(TCanvas* Canvas, const TRect& Rect, UINT Flags, bool Enabled, const std::wstring& Text);
  // Alignment 0 left, 1 centre, 2 right; an icon first when Images and Index are given.
  void DrawImageText(TCanvas* Canvas, const TRect& Rect, int Alignment, const std::wstring& Text, int ImageIndex,
                     TImageList* Images);
  void DrawImageText(TCanvas* Canvas, const TRect& Rect, int Alignment, const std::wstring& Text, int ImageIndex,
                     HIMAGELIST Images);
  void DrawCenteredText(TCanvas* Canvas, const TRect& Rect, const std::wstring& Text, int Alignment, bool Enabled);
  // Direction 0 up, 1 down, 2 left, 3 right, centred on (X, Y), in the canvas's pen.
  void DrawArrow(TCanvas* Canvas, int X, int Y, int Direction);

 protected:
  BYTE FMouseState = 0;  // 1 hot, 2 pressed
  TCanvas* FCanvas = nullptr;
  bool FEnabled = true;
  bool FFocused = false;
  std::wstring FText;
  WNDPROC FObjectInstance = nullptr;
  WNDPROC FPrevWndProc = nullptr;
  bool FSkinning = true;
  bool FWide = false;
  TSkinData* FSkinData = nullptr;
  HWND FHandle = nullptr;
  std::function<void(TMessage&)> FOldWindowProc;
  TControl* FControl = nullptr;
  TRect FWindowRect{};
  TControl* FRedrawTarget = nullptr;
  bool FRecolour = false;
  TColor FSavedColor = clNone;
  bool FAttached = false;
  int FState = 0;  // 1 attached, 2 partly unskinned, 4 form skin going, 6 window destroyed
  TWinSkinForm* FFormSkin = nullptr;
  int FVariant = 0;
  bool FParentBackground = false;
};

// Published properties by name, silent when the object or the property is missing.
// An integer property's value; -1 when missing or of another kind.
int GetOrdPropByName(TObject* Object, const std::string& Name);
// An enumeration's value name; empty when missing.
std::string GetEnumPropByName(TObject* Object, const std::string& Name);
// A string property widened; empty when missing.
std::wstring GetWidePropByName(TObject* Object, const std::string& Name);
// The object an object property holds, when it is of the class.
TObject* GetObjectPropByName(TObject* Object, const std::string& Name, const TClassInfo& Class);
// An enumeration from its value name, an integer from the text as a number; other kinds
// and texts that do not fit are left alone.
void SetPropByName(TObject* Object, const std::string& Name, const std::string& Text);

// The messages on which a skin that paints instead of the control paints into wParam.
inline bool IsPrintMessage(UINT Msg) { return Msg == WM_PRINT || Msg == WM_PRINTCLIENT; }

// A popup window, or a window whose parent is the desktop.
bool IsPopupWindow(HWND Window);
// Target becomes a copy of Source: size, pixel format and picture.
void CopyBitmap(TBitmap* Source, TBitmap* Target);

// ---- The families. Each is made by the form skin's dispatcher for a kind of control.

class TSkinScrollbarH;
class TSkinUpDown;
class TWScrollbar;

// Push buttons of the class library and of other windows, painted instead of the
// button. The press never reaches the button: the skin clicks on the release.
class TSkinButton : public TSkinControl {
  DECLARE_CLASS(TSkinButton, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) override;
  bool BeforeMessage(TMessage& Message) override;
  void AfterMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;

 protected:
  // Frame: pressed 2, hot 4, focused 5, normal 1; disabled 3 over all.
  virtual int ButtonFrame(bool Focused, bool Enabled) const;
  // The background (the parent's picture or the face) and the Buttons frame.
  void DrawBackground(HDC DC, const TRect& Rect, int Frame, bool DrawFrame = true);
  // The control's published Font, or the window's font in the skin's ButtonText; then
  // the state's colour. The DC's state is the caller's to save.
  void SelectCaptionFont(HDC DC, int Frame, bool Enabled);
  // What lies on the frame: the centred caption here, glyph and caption for glyph buttons.
  virtual void DrawContent(HDC DC, const TRect& Rect, const std::wstring& Caption, bool Focused, bool Enabled);
  // The caption ("||" a line break) centred, with the focus rectangle when asked.
  void DrawButtonText(HDC DC, const TRect& Rect, const std::wstring& Caption, bool Focused);
  std::wstring Caption();
  void ClickControl();
  bool FParentBack = false;
};

// Buttons with a glyph: the glyph and the caption laid out by the control's published
// Layout, Margin and Spacing.
class TSkinBitButton : public TSkinButton {
  DECLARE_CLASS(TSkinBitButton, TSkinButton)
  using TSkinButton::TSkinButton;
  void SetGlyphProperty(const std::string& Value) { FGlyphProperty = Value; }

 protected:
  void DrawContent(HDC DC, const TRect& Rect, const std::wstring& Caption, bool Focused, bool Enabled) override;
  // Glyph frame 1 normal, 2 disabled, 3 pressed. SpeedMargin: the centred margin one
  // pixel larger.
  void DrawGlyphAndText(HDC DC, const TRect& Rect, const std::wstring& Caption, int GlyphFrame, bool Enabled,
                        bool SpeedMargin);
  std::string FGlyphProperty;
};

// Buttons with a drop-down arrow at their right.
class TSkinMenuButton : public TSkinButton {
  DECLARE_CLASS(TSkinMenuButton, TSkinButton)
  using TSkinButton::TSkinButton;
  void DrawControl(HDC DC, const TRect& Rect) override;

 protected:
  int ButtonFrame(bool Focused, bool Enabled) const override;
};

// Speed buttons: graphic controls without a window, painted on their parent through a
// control canvas.
class TSkinSpeedButton : public TSkinBitButton {
  DECLARE_CLASS(TSkinSpeedButton, TSkinBitButton)
  using TSkinBitButton::TSkinBitButton;
  void InitSpeedButton(TWinSkinForm* FormSkin, TSkinData* SkinData, TCanvas* Canvas);
  bool BeforeMessage(TMessage& Message) override;
  void AfterMessage(TMessage& Message) override;
  void PaintWindow(HDC DC) override;
  void DrawControl(HDC DC, const TRect& Rect) override;

 private:
  void PutWindowProcBack();
  bool FPainting = false;
};

// Check boxes: the box from the Buttons check image; for a class library control the
// whole control, text included (variant 1), for a bare window only the box over the
// window's own painting (variant 0).
class TSkinCheckBox : public TSkinControl {
  DECLARE_CLASS(TSkinCheckBox, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  bool BeforeMessage(TMessage& Message) override;
  void AfterMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  // The frame of the check image the state shows.
  int BoxFrame();

 protected:
  // The box (frame Frame of Image, FrameCount frames) and, with variant 1, the text.
  void DrawIndicator(HDC DC, const TRect& Rect, TBitmap* Image, int FrameCount, int Frame, int RightInset);
  int FStoredState = 0;
  bool FParentBack = false;
};

class TSkinRadioButton : public TSkinCheckBox {
  DECLARE_CLASS(TSkinRadioButton, TSkinCheckBox)
  using TSkinCheckBox::TSkinCheckBox;
  void AfterMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  int RadioFrame();
};

// Status bars: panels with the StatusBarEdges bevels, simple mode, the size grip.
class TSkinStatusBar : public TSkinControl {
  DECLARE_CLASS(TSkinStatusBar, TSkinControl)
  using TSkinControl::TSkinControl;
  bool BeforeMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;

 private:
  void DrawBevel(HDC DC, const TRect& Rect, int Code);
};

// Group boxes and radio groups: a rounded frame in ButtonShadow and the caption on the
// face colour (variant 1: instead of the control, its graphic children after).
class TSkinGroupBox : public TSkinControl {
  DECLARE_CLASS(TSkinGroupBox, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  bool BeforeMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
};

// Panels, navigators and embedded forms: only recoloured, never in their messages.
class TSkinBox : public TSkinControl {
  DECLARE_CLASS(TSkinBox, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void AfterMessage(TMessage&) override {}
  void Unskin() override;
};

// Dialog boxes of other windows ("#32770"): the background and static controls on the
// face colour.
class TSkinBoxH : public TSkinControl {
  DECLARE_CLASS(TSkinBoxH, TSkinControl)
  using TSkinControl::TSkinControl;
  bool BeforeMessage(TMessage& Message) override;
};

// The pages of a page control: the face colour, then the graphic children.
class TSkinTabSheet : public TSkinControl {
  DECLARE_CLASS(TSkinTabSheet, TSkinControl)
  using TSkinControl::TSkinControl;
  bool BeforeMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
};

// The size box of a bare window: the face colour.
class TSkinSizer : public TSkinControl {
  DECLARE_CLASS(TSkinSizer, TSkinControl)
  using TSkinControl::TSkinControl;
  void DrawControl(HDC DC, const TRect& Rect) override;
};

// Edits with a border: ButtonShadow and white lines over the border; a spin child gets
// its own skin.
class TSkinEdit : public TSkinControl {
  DECLARE_CLASS(TSkinEdit, TSkinControl)
  using TSkinControl::TSkinControl;
  void AfterMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  TSkinUpDown* GetUpDown() const { return FUpDown; }

 private:
  void PrintFrame(HDC DC);
  TSkinUpDown* FUpDown = nullptr;
};

// Combo boxes: the drop button, the sunken edge and the glyph over the control's own
// painting; the edit child's presses show on the button.
class TSkinComBox : public TSkinControl {
  DECLARE_CLASS(TSkinComBox, TSkinControl)
  using TSkinControl::TSkinControl;
  ~TSkinComBox() override;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) override;
  void Unskin() override;
  bool BeforeMessage(TMessage& Message) override;
  void AfterMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  // The state frame the last paint used.
  int GetLastFrame() const { return FLastFrame; }
  HWND GetEditChild() const { return FEditChild; }
  TSkinScrollbarH* GetListSkin() const { return FListSkin; }

 private:
  void AttachChildren();
  void ReleaseChildren();
  void DrawCompact(HDC DC, const TRect& Rect);
  void EditChildProc(TMessage& Message);
  // A left-button message shows on the button; true when it was one.
  bool TrackPress(UINT Msg);
  DWORD FStyle = 0, FExStyle = 0;
  COMBOBOXINFO FInfo{};
  HWND FListWindow = nullptr;
  HWND FEditChild = nullptr;
  WNDPROC FEditInstance = nullptr;
  WNDPROC FEditPrevProc = nullptr;
  TSkinScrollbarH* FListSkin = nullptr;
  int FLastFrame = 0;
  // Within the box's own WM_PAINT, whose end paints the skin anyway.
  bool FPainting = false;
};

// A skinned scroll bar laid over a real one: a borderless panel directly above its
// target in z-order that paints the bar from the skin and turns presses into the real
// bar's own tracking. Kind 0 the target's horizontal bar, 1 its vertical bar, 2 a
// scroll-bar control.
class TWScrollbar : public TCustomPanel {
  DECLARE_CLASS(TWScrollbar, TCustomPanel)
  explicit TWScrollbar(TComponent* AOwner);
  void AttachControl(TSkinControl* Skin, TWinControl* Control, int Kind);
  void AttachWindow(TSkinControl* Skin, HWND Window, int Kind);
  void HideOverlay();
  // Over the bar, just above the target, or hidden when the bar is.
  void PlaceOverBar();
  void WndProc(TMessage& Message) override;

  int GetKind() const { return FKind; }
  bool GetVertical() const { return FOrientation == 1; }
  int GetHotPart() const { return FHotPart; }
  void SetHotPart(int Value);
  bool GetDragging() const { return FDragging; }
  bool GetBarVisible() const { return FBarVisible; }
  // In the target's client coordinates.
  const TRect& GetBarRect() const { return FBarRect; }
  int GetThumbStart() const { return FThumbStart; }
  int GetThumbEnd() const { return FThumbEnd; }
  // 0 first arrow, 1 second arrow, 2 page before the thumb, 3 page after it, 5 thumb.
  int HitTest(TPoint Point) const;
  // A repaint when the bar is no longer as last painted (its place, thumb or state).
  void InvalidateIfChanged();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

 private:
  // The bar's rectangle (screen for kinds 0 and 1, the parent's client coordinates for
  // kind 2), its state and thumb; false when there is none.
  bool ReadBar(SCROLLBARINFO& Info);
  void Attach(TSkinControl* Skin, HWND Window, int Kind);
  TSkinControl* FSkin = nullptr;
  int FKind = 0;
  int FOrientation = 0;
  HWND FTarget = nullptr;
  TWinControl* FTargetControl = nullptr;
  int FArrow = 0;
  int FTrackLength = 0;
  int FThumbStart = 0, FThumbEnd = 0;
  TPoint FOrigin{};
  TPoint FDragOrigin{};
  int FPressThumbStart = 0;
  int FHotPart = -1;
  bool FDragging = false;
  bool FBarVisible = false;
  TRect FBarRect{};
  // The bar as the last paint read it; none before the first.
  bool FPaintedValid = false;
  SCROLLBARINFO FPainted{};
};

// A class library control with window scroll bars: an overlay for each bar, kept in
// place, and the control's border in the skin's colours.
class TSkinScrollbar : public TSkinControl {
  DECLARE_CLASS(TSkinScrollbar, TSkinControl)
  using TSkinControl::TSkinControl;
  virtual void InitScrollbars(TWinControl* Control, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas);
  void Unskin() override;
  bool BeforeMessage(TMessage& Message) override;
  void AfterMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  void Refresh() override;
  TWScrollbar* GetHorizontal() const { return FHorizontal; }
  TWScrollbar* GetVertical() const { return FVertical; }

 protected:
  // True when the skin covers all the system would draw outside the client area: the
  // overlays lie over every bar and the skin's frame over the only border, a client edge.
  bool CoversNonClient() const;
  TWScrollbar* FHorizontal = nullptr;
  TWScrollbar* FVertical = nullptr;
  bool FBorder = false;
};

// The same for a bare window (the list of a simple combo box).
class TSkinScrollbarH : public TSkinControl {
  DECLARE_CLASS(TSkinScrollbarH, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) override;
  void Unskin() override;
  void AfterMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  TWScrollbar* GetHorizontal() const { return FHorizontal; }
  TWScrollbar* GetVertical() const { return FVertical; }

 private:
  TWScrollbar* FHorizontal = nullptr;
  TWScrollbar* FVertical = nullptr;
};

// A scroll-bar control of the class library: one overlay over the whole control.
class TSkinScControl : public TSkinControl {
  DECLARE_CLASS(TSkinScControl, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitScControl(TWinControl* Control, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas);
  void Unskin() override;
  void AfterMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  TWScrollbar* GetOverlay() const { return FOverlay; }

 private:
  TWScrollbar* FOverlay = nullptr;
};

class TSkinHeader;

// A list view: its scroll bars, and its column header skinned too.
class TSkinListView : public TSkinScrollbar {
  DECLARE_CLASS(TSkinListView, TSkinScrollbar)
  using TSkinScrollbar::TSkinScrollbar;
  void InitScrollbars(TWinControl* Control, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) override;
  TSkinHeader* GetHeader() const { return FHeader; }

 private:
  TSkinHeader* FHeader = nullptr;
};

// A list view's column header: items from the Headerbar element, the hot one lit.
class TSkinHeader : public TSkinControl {
  DECLARE_CLASS(TSkinHeader, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) override;
  bool BeforeMessage(TMessage& Message) override;
  void AfterMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  int GetHotItem() const { return FHotItem; }

 private:
  int FHotItem = -1;
  std::vector<TRect> FHover;
};

// Up-down (spin) buttons: each half from UpDown.Vert or UpDown.Horz, its glyph over it;
// plain rectangles and arrows without the element.
class TSkinUpDown : public TSkinControl {
  DECLARE_CLASS(TSkinUpDown, TSkinControl)
  using TSkinControl::TSkinControl;
  bool BeforeMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  void SetEmbedded(bool Value) { FEmbedded = Value; }
  // The frames the last paint gave the two halves (up or left first).
  int GetHalfFrame(int Half) const { return FHalfFrames[Half & 1]; }

 private:
  bool FEmbedded = false;
  int FHalfFrames[2] = {0, 0};
};

// Tab controls and page controls: the tab band from the Tabs element (turned for side
// tabs), the page area from the pane image, close boxes on tagged page controls, the
// scroll arrows skinned as an up-down.
class TSkinTab : public TSkinControl {
  DECLARE_CLASS(TSkinTab, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void InitWindow(HWND Window, TSkinData* SkinData, TWinSkinForm* FormSkin, TCanvas* Canvas) override;
  void Refresh() override;
  bool BeforeMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  int GetOrientation() const { return FOrientation; }
  bool GetCloseButtons() const { return FCloseButtons; }
  const std::vector<TRect>& GetCloseRects() const { return FCloseRects; }
  TBitmap* GetTabImage() const { return FTabImage.get(); }
  TBitmap* GetPaneImage() const { return FPaneImage.get(); }
  TSkinUpDown* GetUpDown() const { return FUpDown; }

 private:
  void BuildImages();
  // The up-down child's skin, made once; whether that child is visible.
  bool AttachUpDown();
  bool CloseHitTest(TPoint Point);
  std::vector<TRect> FCloseRects;
  int FOrientation = 0;  // 0 top, 1 bottom, 2 left, 3 right
  bool FUnicode = false;
  TOwned<TBitmap> FTabImage;
  TOwned<TBitmap> FPaneImage;
  TOwned<TBitmap> FWorkBitmap;
  TSkinUpDown* FUpDown = nullptr;
  bool FCloseButtons = false;
};

// Check boxes and radio buttons of other makers that take glyph strips through
// published properties: kind 1 a check box, 2 a radio button, 3 a check box whose
// published "Properties" object holds the "Glyph". Works at attach and on Refresh only.
class TSkinObjImage : public TSkinControl {
  DECLARE_CLASS(TSkinObjImage, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void AfterMessage(TMessage&) override {}
  void Refresh() override;
  void Unskin() override;
  void SetKind(int Value) { FKind = Value; }
  int GetKind() const { return FKind; }

 private:
  void BuildGlyphs();
  int FKind = 1;
};

// Track bars through the common controls' custom draw: the thumb and the channel from
// the skin, the tics left to the control.
class TSkinTrackBar : public TSkinControl {
  DECLARE_CLASS(TSkinTrackBar, TSkinControl)
  using TSkinControl::TSkinControl;
  bool BeforeMessage(TMessage& Message) override;
  void Refresh() override;

 private:
  LRESULT CustomDraw(const NMCUSTOMDRAW& Draw);
  void DrawThumb(HDC DC);
  void DrawChannel(HDC DC);
};

// Progress bars: the empty and filled frames of Progress, or its frame and the chunks
// of Progress.Chunk; vertical bars drawn lying down and turned.
class TSkinProgress : public TSkinControl {
  DECLARE_CLASS(TSkinProgress, TSkinControl)
  using TSkinControl::TSkinControl;
  bool BeforeMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  // The filled length the last paint drew, along the bar.
  int GetFilled() const { return FFilled; }

 private:
  int FFilled = 0;
};

// The class library's tab set: tabs from the Tabs element flipped upside down, laid
// left to right from the first visible tab, a tab that does not fit skipped.
class TSkinTab31 : public TSkinControl {
  DECLARE_CLASS(TSkinTab31, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void Refresh() override;
  bool BeforeMessage(TMessage& Message) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  // The tab rectangles the last paint drew, by tab index (empty for a skipped tab).
  const std::vector<TRect>& GetTabRects() const { return FTabRects; }

 private:
  void BuildImage();
  TOwned<TBitmap> FTabImage;
  std::vector<TRect> FTabRects;
};

// Another maker's page control that takes its tab backgrounds as published bitmaps
// ("TabBackGround", "TabBackGroundActive"); variant 4.
class TSkinAdvPage : public TSkinControl {
  DECLARE_CLASS(TSkinAdvPage, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void Refresh() override;
  void Unskin() override;
  void DrawControl(HDC DC, const TRect& Rect) override;

 private:
  void BuildBackgrounds();
  TSkinUpDown* FUpDown = nullptr;
};

class TSkinDateTime;

// The drop button laid over a date-time picker's own: ComboxArrow frame 1 or 4 (hot);
// a press opens the picker's calendar.
class TArrowButton : public TCustomControl {
  DECLARE_CLASS(TArrowButton, TCustomControl)
  explicit TArrowButton(TComponent* AOwner);
  void Attach(TSkinDateTime* Skin, TWinControl* Picker);
  void WndProc(TMessage& Message) override;
  bool GetHot() const { return FHot; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

 private:
  TSkinDateTime* FSkin = nullptr;
  TWinControl* FPicker = nullptr;
  HWND FPickerWindow = nullptr;
  int FSize = 0;
  bool FHot = false;
};

// Date-time pickers: a border in ButtonShadow and white, and the skinned drop button.
class TSkinDateTime : public TSkinControl {
  DECLARE_CLASS(TSkinDateTime, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void DrawControl(HDC DC, const TRect& Rect) override;
  TArrowButton* GetArrow() const { return FArrow; }

 private:
  TArrowButton* FArrow = nullptr;
};

class TSkinMP;

// The panel laid over a media player's buttons: each visible button with the Buttons
// element's frame and its bitmap; presses passed on to the player.
class TWMediaPlayer : public TCustomPanel {
  DECLARE_CLASS(TWMediaPlayer, TCustomPanel)
  explicit TWMediaPlayer(TComponent* AOwner);
  void Setup(TSkinMP* Skin, TSkinData* SkinData, TWinControl* Player);
  void WndProc(TMessage& Message) override;
  // The visible button under a client x; 9 when none.
  int ButtonAt(int X);
  int GetLastPressed() const { return FLastPressed; }

 protected:
  void Paint() override;

 private:
  struct TButtonState {
    bool Visible = false, Enabled = false, Coloured = false;
    TOwned<TBitmap> Bitmaps[3];  // enabled, disabled, coloured
  };
  void ReadButtons();
  TButtonState FButtons[9];
  bool FPressed = false;
  int FVisibleCount = 0;
  int FButtonWidth = 0;
  TSkinData* FSkinData = nullptr;
  int FLastPressed = 9;
  int FUnderMouse = 9;
  TWinControl* FPlayer = nullptr;
  TSkinMP* FSkin = nullptr;
};

// Media players: covered by a skinned panel that follows them.
class TSkinMP : public TSkinControl {
  DECLARE_CLASS(TSkinMP, TSkinControl)
  using TSkinControl::TSkinControl;
  void InitControl(TWinSkinForm* FormSkin, TSkinData* SkinData, bool Recolour, TCanvas* Canvas) override;
  void AfterMessage(TMessage& Message) override;
  void Unskin() override;
  TWMediaPlayer* GetPanel() const { return FPanel; }

 private:
  TWMediaPlayer* FPanel = nullptr;
};
