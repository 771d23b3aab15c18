// The base of every control skin: it sits in a control's message stream (its
// WindowProc, or the window procedure of a bare window), lets the control work, and
// paints over it or instead of it from the skin's elements. Also the drawing and
// published-property routines the control skins share.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/Component.h"
#include "classlib/Controls.h"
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
  // The caption ("||" a line break) centred, with the focus rectangle when asked.
  void DrawButtonText(HDC DC, const TRect& Rect, const std::wstring& Caption, bool Focused);
  std::wstring Caption();
  void ClickControl();
  bool FParentBack = false;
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
};
