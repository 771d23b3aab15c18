// The skin data component: keeps a skin archive (stored with the form or read from a
// skin file), unpacks it and builds the skin elements that the form, menu and control
// skins paint from; it creates and drives the skin manager.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/Component.h"
#include "classlib/Lists.h"

class TFont;
class TBrush;
class TImageList;
class TQuickIni;
class TSkinReader;
class TMemoryStream;
class TStream;

enum TSkinControlType {
  xcMainMenu, xcPopupMenu, xcMenuItem, xcToolbar, xcControlbar, xcCombo, xcCheckBox, xcRadioButton,
  xcProgress, xcScrollbar, xcEdit, xcButton, xcBitBtn, xcSpeedButton, xcSpin, xcPanel, xcGroupBox,
  xcStatusBar, xcTab, xcTrackBar, xcSystemMenu, xcFastReport,
};
using TSkinControlTypes = TSet<TSkinControlType>;
enum TSkinOption {
  xoMDIScrollbar, xoMenuMerge, xoTransparent, xoPreview, xoParentBackGround, xoNoFocusRect, xoToolbarBK,
  xoMDIChildBorder, xoMenuBG,
};
using TSkinOptions = TSet<TSkinOption>;
enum TSkinFormType { sfMainform, sfOnlyThisForm, sfDialog, sfDLL };
extern const TEnumType SkinControlTypeType;
extern const TEnumType SkinOptionType;
extern const TEnumType SkinFormTypeType;

// A skin element: an image of Frame equal frames with nine-slice margins and colours.
// Each element owns its bitmaps; Image is never null (empty when the skin has none).
class TDataSkinObject : public TObject {
  DECLARE_CLASS(TDataSkinObject, TObject)
  TDataSkinObject();

  int LeftWidth = 0;
  int TopHeight = 0;
  int RightWidth = 0;
  int BottomHeight = 0;
  TOwned<TBitmap> Image;
  int Trans = 0;  // nonzero: fuchsia is transparent
  int Tile = 0;   // 0 stretch, 1 tile
  std::string Name;
  int Frame = 1;
  int Style = 0;
  TColor NormalColour = -1;
  TColor MouseOverColour = -1;
  TColor PressedColour = -1;
  TColor NormalColour2 = clBtnText;
  TColor MouseOverColour2 = clBtnText;
  TColor PressedColour2 = clBtnText;
};

// With a second image (a tab pane, an up-down glyph strip, a mirrored combo button).
class TDataSkinBorder : public TDataSkinObject {
  DECLARE_CLASS(TDataSkinBorder, TDataSkinObject)
  TDataSkinBorder();
  TOwned<TBitmap> Image2;
};

// Push buttons, with the check box and radio button strips.
class TDataSkinButton : public TDataSkinObject {
  DECLARE_CLASS(TDataSkinButton, TDataSkinObject)
  TDataSkinButton();
  TOwned<TBitmap> CheckImage;
  TOwned<TBitmap> RadioImage;
  int RadioButtonFrame = 0;
  int CheckButtonFrame = 0;
  bool HasNormalColour2 = false;
  bool HasMouseOverColour2 = false;
  bool HasPressedColour2 = false;
};

// A caption button.
class TDataSkinSysButton : public TDataSkinObject {
  DECLARE_CLASS(TDataSkinSysButton, TDataSkinObject)
  int Action = 0;
  int Align = 0;
  int Xcoord = 0;
  int Ycoord = 0;
  int CombineOp = -1;
  int Visibility = 0;
  int Visibility1 = 0;
};

// The caption: the margins hold TextShift, TextShiftVert and TextRightClip.
class TDataSkinTitle : public TDataSkinObject {
  DECLARE_CLASS(TDataSkinTitle, TDataSkinObject)
  static constexpr TColor NoColour = 0x1FFFFFFF;
  int TextAlignment = 0;
  int Textbackground = 0;
  int FontHeight = 14;
  int TXTBackleft = 0;
  int TXTBackRight = 0;
  TColor ActiveTextColour = NoColour;
  TColor InactiveTextColour = NoColour;
};

// The group box label.
class TDataSkinBoxLabel : public TDataSkinObject {
  DECLARE_CLASS(TDataSkinBoxLabel, TDataSkinObject)
  int BackgroundLeftShift = 0;
  int BackgroundRightShift = 0;
  int BackgroundAlignment = 0;
};

// The skin's colours; the defaults are the system's.
struct TSkinColours {
  TColor WindowText = clWindowText;
  TColor ButtonFace = clBtnFace;
  TColor Scrollbar = clScrollBar;
  TColor HilightText = clHighlightText;
  TColor Hilight = clHighlight;
  TColor Menubar = clBtnFace;
  TColor Menu = clMenu;
  TColor MenuText = clMenuText;
  TColor ButtonText = clBtnText;
  TColor ButtonHilight = clBtnHighlight;
  TColor Buttonlight = clBtnHighlight;
  TColor ButtonShadow = clBtnShadow;
  TColor ButtonDkShadow = cl3DDkShadow;
  TColor MenuBarText = clMenuText;
  TColor TitleTextActive = clCaptionText;
  TColor TitleTextNoActive = clInactiveCaptionText;
  std::vector<TColor> Extra;  // one per COLOUR* section
  std::array<TColor, 10> Custom{clWhite, clWhite, clWhite, clWhite, clWhite,
                                clWhite, clWhite, clWhite, clWhite, clWhite};
};

// Every element of a loaded skin. An empty slot is null; the borders, the title and
// Buttons always exist.
struct TSkinElements {
  TSkinElements();
  std::string SkinName;
  TOwned<TDataSkinObject> Left, Right, Top, Bottom;
  TOwned<TDataSkinTitle> Title;
  std::vector<TOwned<TDataSkinSysButton>> CaptionButtons;
  TOwned<TDataSkinButton> Buttons;
  TOwned<TDataSkinObject> Progress, ProgressChunk, MenuBar, GroupBoxEdge;
  TOwned<TDataSkinBoxLabel> GroupBox;
  TOwned<TDataSkinBorder> Tabs;
  TOwned<TDataSkinObject> StatusBarEdges, TabPane, ToolBars;
  TOwned<TDataSkinBorder> ComboButton;
  TOwned<TDataSkinObject> SunkEdge, ExtraImages, Headerbar, MenuItem, MenuBackground;
  TOwned<TDataSkinObject> Scrollbar, HorzScroll, VertScroll, HorzScrollThumb, VertScrollThumb;
  TOwned<TDataSkinObject> TrackbarThumbHorz, TrackbarThumbVert, TrackbarThumbLeft, TrackbarThumbRight,
      TrackbarThumbUp, TrackbarThumbDown;
  TOwned<TDataSkinBorder> UpDownHorz, UpDownVert;
  TOwned<TDataSkinObject> Track, TrackVert;
  TOwned<TDataSkinObject> Toolbar;      // a gradient the skin data draws
  TOwned<TDataSkinObject> ComboxArrow;  // cut from the combo button
  TSkinColours Colours;
  TColor MainColour = clBtnFace;
};

using TSkinFormEvent = std::function<void(TObject* Sender, const std::string& AName, bool& DoSkin)>;
using TSkinControlEvent = std::function<void(TComponent* Sender, TComponent* SkinData, TComponent* Form,
                                             TComponent* Control, const std::string& ControlClass,
                                             TComponent*& SkinnedControl)>;

class TSkinData : public TComponent {
  DECLARE_CLASS(TSkinData, TComponent)
  explicit TSkinData(TComponent* AOwner);
  ~TSkinData() override;

  static constexpr const char* SkinVersionText = "3.94.01.25";

  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  int GetDisableTag() const { return FDisableTag; }
  void SetDisableTag(int Value) { FDisableTag = Value; }
  TSkinControlTypes GetSkinControls() const { return FSkinControls; }
  void SetSkinControls(TSkinControlTypes Value) { FSkinControls = Value; }
  TSkinOptions GetOptions() const { return FOptions; }
  void SetOptions(TSkinOptions Value) { FOptions = Value; }
  TStringList* GetSkin3rd() const { return FSkin3rd.get(); }
  void SetSkin3rd(TStringList* Value);
  const std::string& GetSkinFile() const { return FSkinFile; }
  void SetSkinFile(const std::string& Value);
  // "(Good)" at design time with an archive stored, else "(none)"; setting does nothing.
  std::string GetSkinStore() const;
  void SetSkinStore(const std::string&) {}
  TSkinFormType GetSkinFormtype() const { return FSkinFormtype; }
  void SetSkinFormtype(TSkinFormType Value) { FSkinFormtype = Value; }
  std::string GetVersion() const { return SkinVersionText; }
  void SetVersion(const std::string&) {}
  bool GetMenuUpdate() const { return FMenuUpdate; }
  void SetMenuUpdate(bool Value) { FMenuUpdate = Value; }
  // Skinned frames paint themselves (cleared while a window's menu is rebuilt).
  bool GetFramePainting() const { return FFramePainting; }
  void SetFramePainting(bool Value) { FFramePainting = Value; }
  bool GetMenuMerge() const { return FMenuMerge; }
  void SetMenuMerge(bool Value) { FMenuMerge = Value; }

  TSkinFormEvent OnFormSkin;
  TNotifyEvent OnSkinChanged;
  TSkinControlEvent OnSkinControl;

  // The stored archive, "SkinStream": a 32-bit byte count, then the bytes.
  void DefineProperties(TFiler& Filer) override;
  void ReadSkinStream(TStream& Stream);
  void WriteSkinStream(TStream& Stream);
  void Loaded() override;

  // Unpacks the archive and builds the elements; false when the archive does not load,
  // which keeps the elements as they were. Nothing at design time.
  bool LoadSkin();
  // Makes the new elements take effect in the skinned windows.
  void ApplySkin();
  // Whether the manager may skin a window of that class.
  bool CanSkinForm(const std::string& ClassName);

  // For the other skin units.
  const TSkinElements& GetElements() const { return *FElements; }
  const TSkinColours& GetColours() const { return FElements->Colours; }
  TColor GetMainColour() const { return FElements->MainColour; }
  bool GetSkinLoaded() const { return !FNoSkin; }
  TBrush* GetFaceBrush() const { return FFaceBrush.get(); }
  TImageList* GetMenuImages() const { return FMenuImages.get(); }
  TFont* GetCaptionFont() const { return FCaptionFont.get(); }
  TBitmap* GetIconBitmap() const { return FIconBitmap.get(); }
  TMemoryStream* GetArchive() const { return FArchive.get(); }
  int GetMaxWidth() const { return FMaxWidth; }
  int GetMaxHeight() const { return FMaxHeight; }

  // Red, green and blue from the first three numbers of Text, each modulo 256.
  static TColor ParseColour(const std::string& Text, TColor Default);

  static std::vector<TPropInfo> PublishedProps();

 private:
  std::unique_ptr<TSkinElements> ReadSkinElements(const TQuickIni& Ini, TSkinReader& Reader);
  void LoadSkinBitmap(TSkinReader& Reader, TBitmap* Bitmap, const std::string& Value);
  bool Designing() const;
  bool Reading() const;

  bool FActive = false;
  int FDisableTag = 99;
  TSkinControlTypes FSkinControls;
  TSkinOptions FOptions{xoPreview, xoToolbarBK};
  TOwned<TStringList> FSkin3rd;
  std::string FSkinFile;
  TSkinFormType FSkinFormtype = sfMainform;
  bool FMenuUpdate = true;
  bool FMenuMerge = false;
  bool FFramePainting = true;

  bool FNoSkin = true;
  TOwned<TMemoryStream> FArchive;
  std::unique_ptr<TSkinElements> FElements;
  TOwned<TImageList> FMenuImages;
  TOwned<TBitmap> FIconBitmap;
  TOwned<TFont> FCaptionFont;
  TOwned<TBrush> FFaceBrush;
  int FMaxWidth = 0;
  int FMaxHeight = 0;
};

// The optional functions of user32.dll, looked up at start-up (nullptr when missing).
// Tests may replace them.
struct TSkinUser32 {
  BOOL(WINAPI* GetScrollBarInfo)(HWND, LONG, PSCROLLBARINFO) = nullptr;
  BOOL(WINAPI* TrackMouseEvent)(LPTRACKMOUSEEVENT) = nullptr;
  BOOL(WINAPI* GetComboBoxInfo)(HWND, PCOMBOBOXINFO) = nullptr;
  void(WINAPI* DisableProcessWindowsGhosting)() = nullptr;
};
TSkinUser32& SkinUser32();
void LookUpSkinUser32();
// The scroll-bar information (false when the function is missing) and the mouse-leave
// tracking request (nothing when missing).
bool SkinGetScrollBarInfo(HWND Wnd, LONG IdObject, PSCROLLBARINFO Info);
void SkinTrackMouseLeave(HWND Wnd);

// Text for the skins: to a wide string through the system code page, and drawn wide on
// NT-family systems, else converted back.
std::wstring StringToWide(const std::string& Text);
int DrawTextWide(HDC DC, const std::wstring& Text, RECT& Rect, UINT Format);

void RegisterWinSkinData();
