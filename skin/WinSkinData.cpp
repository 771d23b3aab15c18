/*
 * Holds a skin as a set of element pictures, margins and colours, and tells the skin manager when
 * to apply it. The packed archive comes from a stored form or from SkinFile; LoadSkin unpacks it,
 * parses its ini text and swaps in a complete new TSkinElements. Loaded registers the component
 * with the manager, and SetActive and ApplySkin then post delayed actions to it. FNoSkin is true
 * from the start of a load until it succeeds and keeps an unloaded skin from being switched on.
 * The end of the code wraps optional user32 functions and wide text drawing for the skin's
 * painters.
 */
#include "WinSkinData.h"

#include <algorithm>

#include "classlib/Application.h"
#include "classlib/Forms.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/ImageList.h"
#include "classlib/Streams.h"
#include "classlib/SysUtils.h"
#include "skin/ImgUtil.h"
#include "skin/SkinManager.h"
#include "skin/SkinRead.h"
#include "skin/WinSkinIni.h"

IMPLEMENT_CLASS(TDataSkinObject, TObject)
IMPLEMENT_CLASS(TDataSkinBorder, TDataSkinObject)
IMPLEMENT_CLASS(TDataSkinButton, TDataSkinObject)
IMPLEMENT_CLASS(TDataSkinSysButton, TDataSkinObject)
IMPLEMENT_CLASS(TDataSkinTitle, TDataSkinObject)
IMPLEMENT_CLASS(TDataSkinBoxLabel, TDataSkinObject)
IMPLEMENT_CLASS_PROPS(TSkinData, TComponent)

const TEnumType SkinControlTypeType = {
    "TSkinControlType",
    {"xcMainMenu", "xcPopupMenu", "xcMenuItem", "xcToolbar", "xcControlbar", "xcCombo", "xcCheckBox",
     "xcRadioButton", "xcProgress", "xcScrollbar", "xcEdit", "xcButton", "xcBitBtn", "xcSpeedButton", "xcSpin",
     "xcPanel", "xcGroupBox", "xcStatusBar", "xcTab", "xcTrackBar", "xcSystemMenu", "xcFastReport"}};
const TEnumType SkinOptionType = {
    "TSkinOption",
    {"xoMDIScrollbar", "xoMenuMerge", "xoTransparent", "xoPreview", "xoParentBackGround", "xoNoFocusRect",
     "xoToolbarBK", "xoMDIChildBorder", "xoMenuBG"}};
const TEnumType SkinFormTypeType = {"TSkinFormType", {"sfMainform", "sfOnlyThisForm", "sfDialog", "sfDLL"}};

namespace {

// Classes of other libraries and the skin kind that paints them.
const char* const DefaultSkin3rd[] = {
    "TPngBitBtn=pngbitbtn", "TVirtualStringTree=scrollbar", "TVirtualDrawTree=scrollbar",
    "TTBXDockablePanel=Panel", "TAdvPanelGroup=scrollbar", "TComboboxex=combobox",
    "TRxSpeedButton=speedbutton", "THTMLViewer=scrollbar", "TDBCtrlGrid=scrollbar",
    "TfrSpeedButton=speedbutton", "TfrTBButton=speedbutton", "TControlBar=Panel", "TTBDock=Panel",
    "TTBToolbar=Panel", "TImageEnMView=scrollbar", "TImageEnView=scrollbar", "TAdvMemo=scrollbar",
    "TDBAdvMemo=scrollbar", "TcxDBLookupComboBox=combobox", "TcxDBComboBox=combobox",
    "TcxDBDateEdit=combobox", "TcxDBImageComboBox=combobox", "TcxDBCalcEdit=combobox",
    "TcxDBBlobEdit=combobox", "TcxDBPopupEdit=combobox", "TcxDBFontNameComboBox=combobox",
    "TcxDBShellComboBox=combobox", "TRxLookupEdit=combobox", "TRxDBLookupCombo=combobox", "TRzGroup=panel",
    "TRzButton=button", "TRzBitbtn=bitbtn", "TRzMenuButton=menubtn", "TRzCheckGroup=CheckGroup",
    "TRzRadioGroup=Radiogroup", "TRzButtonEdit=Edit", "TRzDBRadioGroup=Radiogroup",
    "TRzDBRadioButton=Radiobutton", "TRzDateTimeEdit=combobox", "TRzColorEdit=combobox",
    "TRzDateTimePicker=combobox", "TRzDBDateTimeEdit=combobox", "TRzDbColorEdit=combobox",
    "TRzDBDateTimePicker=combobox", "TLMDButton=bitbtn", "TLMDGroupBox=Groupbox", "TDBCheckboxEh=Checkbox",
    "TDBCheckboxEh=Checkbox", "TLMDCHECKBOX=Checkbox", "TLMDDBCHECKBOX=Checkbox", "TLMDRadiobutton=Radiobutton",
    "TLMDCalculator=panel", "TLMDGROUPBOX=Panel", "TLMDSIMPLEPANEL=Panel", "TLMDDBCalendar=Panel",
    "TLMDButtonPanel=Panel", "TLMDLMDCalculator=Panel", "TLMDHeaderPanel=Panel", "TLMDTechnicalLine=Panel",
    "TLMDLMDClock=Panel", "TLMDTrackbar=panel", "TLMDListCombobox=combobox", "TLMDCheckListCombobox=combobox",
    "TLMDHeaderListCombobox=combobox", "TLMDImageCombobox=combobox", "TLMDColorCombobox=combobox",
    "TLMDFontCombobox=combobox", "TLMDFontSizeCombobox=combobox", "TLMDFontSizeCombobox=combobox",
    "TLMDPrinterCombobox=combobox", "TLMDDriveCombobox=combobox", "TLMDCalculatorComboBox=combobox",
    "TLMDTrackBarComboBox=combobox", "TLMDCalendarComboBox=combobox", "TLMDTreeComboBox=combobox",
    "TLMDRADIOGROUP=radiogroup", "TLMDCheckGroup=CheckGroup", "TLMDDBRADIOGROUP=radiogroup",
    "TLMDDBCheckGroup=CheckGroup", "TLMDCalculatorEdit=edit", "TLMDEDIT=Edit", "TLMDMASKEDIT=Edit",
    "TLMDBROWSEEDIT=Edit", "TLMDEXTSPINEDIT=Edit", "TLMDCALENDAREDIT=Edit", "TLMDFILEOPENEDIT=Edit",
    "TLMDFILESAVEEDIT=Edit", "TLMDCOLOREDIT=Edit", "TLMDDBEDIT=Edit", "TLMDDBMASKEDIT=Edit",
    "TLMDDBEXTSPINEDIT=Edit", "TLMDDBSPINEDIT=Edit", "TLMDDBEDITDBLookup=Edit", "TLMDEDITDBLookup=Edit",
    "TDBLookupCombobox=Combobox", "TWWDBCombobox=Combobox", "TWWDBLookupCombo=Combobox",
    "TWWDBCombobox=Combobox", "TWWKeyCombo=Combobox", "TWWTempKeyCombo=combobox",
    "TWWDBDateTimePicker=Combobox", "TWWRADIOGROUP=radiogroup", "TWWDBEDIT=Edit", "TcxButton=bitbtn",
    "TcxDBRadioGroup=radiogroup", "TcxRadioGroup=radiogroup", "TcxGroupbox=groupbox", "TOVCPICTUREFIELD=Edit",
    "TOVCDBPICTUREFIELD=Edit", "TOVCSLIDEREDIT=Edit", "TOVCDBSLIDEREDIT=Edit", "TOVCSIMPLEFIELD=Edit",
    "TOVCDBSIMPLEFIELD=Edit", "TO32DBFLEXEDIT=Edit", "TOVCNUMERICFIELD=Edit", "TOVCDBNUMERICFIELD=Edit",
};

// Red and blue are equal, so the value reads the same in either channel order.
constexpr TColor Fuchsia = 0xFF00FF;
const char* const Personality = "Personality";

// Frame counts come from the skin text and are divided by: never below one.
int AtLeastOne(int Frames) { return Frames < 1 ? 1 : Frames; }

TOwned<TBitmap> NewBitmap() { return TOwned<TBitmap>(NewObject<TBitmap>()); }

// Gives the caller a new 24-bit bitmap filled with one colour. The canvas brush keeps that colour,
// so later fills must set their own.
TOwned<TBitmap> Surface24(int Width, int Height, TColor Fill) {
  auto b = NewBitmap();
  b->SetPixelFormat(pf24bit);
  b->SetSize(Width, Height);
  TCanvas* c = b->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(Fill);
  c->FillRect(Rect(0, 0, Width, Height));
  return b;
}

// Frame (1-based) of an element whose frames lie side by side, drawn into r with its
// nine-slice margins stretched; fuchsia stays out when the element is transparent.
void DrawElementFrame(HDC Dc, const RECT& R, const TDataSkinObject& E, int Frame) {
  TBitmap* image = E.Image.get();
  if (image->GetEmpty()) return;
  // Frames share the width equally: a strip 100 pixels wide with 5 frames has 20-pixel frames. A
  // frame number outside 1..frames draws nothing.
  const int frames = AtLeastOne(E.Frame);
  const int fw = image->GetWidth() / frames, fh = image->GetHeight();
  if (fw <= 0 || Frame < 1 || Frame > frames) return;
  const int sx = (Frame - 1) * fw;
  int l = E.LeftWidth, rt = E.RightWidth, t = E.TopHeight, b = E.BottomHeight;
  const int w = R.right - R.left, h = R.bottom - R.top;
  // Margins that are negative or do not fit both the target and the frame are dropped as a pair,
  // and that direction is stretched as a whole. With 20-pixel frames, margins of 12 and 10 both
  // become 0. The sum is 64-bit because the values come from the skin text.
  if (l < 0 || rt < 0 || int64_t(l) + rt > std::min(w, fw)) l = rt = 0;
  if (t < 0 || b < 0 || int64_t(t) + b > std::min(h, fh)) t = b = 0;
  // The four edges on each axis bound three slices. For frame 2 of 20 pixels with margins 3 and 4,
  // srcX is 20, 23, 36, 40, so the corners keep their size while the middle takes up the
  // difference.
  const int srcX[4] = {sx, sx + l, sx + fw - rt, sx + fw};
  const int srcY[4] = {0, t, fh - b, fh};
  const int dstX[4] = {int(R.left), int(R.left) + l, int(R.right) - rt, int(R.right)};
  const int dstY[4] = {int(R.top), int(R.top) + t, int(R.bottom) - b, int(R.bottom)};
  HDC src = image->GetCanvas()->GetHandle();
  // This mode drops or repeats pixels instead of mixing them, so the fuchsia key colour stays
  // exact.
  SetStretchBltMode(Dc, COLORONCOLOR);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int dw = dstX[j + 1] - dstX[j], dh = dstY[i + 1] - dstY[i];
      const int sw = srcX[j + 1] - srcX[j], sh = srcY[i + 1] - srcY[i];
      // Margins of zero make empty slices, which are skipped.
      if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) continue;
      if (E.Trans)
        TransparentBlt(Dc, dstX[j], dstY[i], dw, dh, src, srcX[j], srcY[i], sw, sh, RGB(255, 0, 255));
      else
        StretchBlt(Dc, dstX[j], dstY[i], dw, dh, src, srcX[j], srcY[i], sw, sh, SRCCOPY);
    }
  }
}

// Reads element sections from the ini text for ReadSkinElements. It keeps a reference to the ini
// and a load function that captures the archive reader by reference, so it must not outlive
// either; it is used only during that one call.
class TElementReader {
 public:
  TElementReader(const TQuickIni& Ini, TColor ButtonText, std::function<void(TBitmap*, const std::string&)> Load)
      : FIni(Ini), FButtonText(ButtonText), FLoad(std::move(Load)) {}

  int Int(const std::string& Section, const std::string& Key, int Def) const {
    return FIni.ReadInteger(Section, Key, Def);
  }
  std::string Str(const std::string& Section, const std::string& Key) const {
    return FIni.ReadString(Section, Key, "");
  }
  void Load(TBitmap* Bitmap, const std::string& Value) const { FLoad(Bitmap, Value); }

  // The common keys of an element section.
  void ReadCommon(TDataSkinObject& E, const std::string& Section, const std::string& ImageKey) const {
    E.Name = Section;
    Load(E.Image.get(), Str(Section, ImageKey));
    E.Style = Int(Section, "Style", 0);
    E.LeftWidth = Int(Section, "LeftWidth", 0);
    E.RightWidth = Int(Section, "RightWidth", 0);
    E.TopHeight = Int(Section, "TopHeight", 0);
    E.BottomHeight = Int(Section, "BottomHeight", 0);
    E.Trans = Int(Section, "Trans", 0);
    E.Tile = Int(Section, "Tile", 0);
    // A Tile above 1 counts as 0 here, whereas the borders, progress bar and menu bar cap theirs
    // at 1.
    if (E.Tile > 1) E.Tile = 0;
    E.NormalColour = Int(Section, "NormalColour", -1);
    E.MouseOverColour = Int(Section, "MouseOverColour", -1);
    E.PressedColour = Int(Section, "PressedColour", -1);
    // These are written as colour text, unlike the numeric keys above, and fall back to the skin's
    // button text colour. That colour must therefore be known before the reader is built.
    E.NormalColour2 = TSkinData::ParseColour(Str(Section, "NormalColour2"), FButtonText);
    E.MouseOverColour2 = TSkinData::ParseColour(Str(Section, "MouseOverColour2"), FButtonText);
    E.PressedColour2 = TSkinData::ParseColour(Str(Section, "PressedColour2"), FButtonText);
  }

  // The generic element: nothing without an Image key.
  template <class T = TDataSkinObject>
  TOwned<T> Element(const std::string& Section, int Frames = 0) const {
    // A null element tells the painting code that the skin has no such part. An Image key that
    // names an unusable file still gives an element, but with an empty picture.
    if (Str(Section, "Image").empty()) return nullptr;
    TOwned<T> e(NewObject<T>());
    ReadCommon(*e, Section, "Image");
    // A positive Frames fixes the count and the section's own Frame key is ignored; otherwise the
    // key is used, and a missing or zero value becomes 1.
    e->Frame = AtLeastOne(Frames > 0 ? Frames : Int(Section, "Frame", 0));
    return e;
  }

  // An element with a second image.
  TOwned<TDataSkinBorder> Border(const std::string& Section, const std::string& SecondKey, int Frames) const {
    if (Str(Section, "Image").empty()) return nullptr;
    TOwned<TDataSkinBorder> e(NewObject<TDataSkinBorder>());
    ReadCommon(*e, Section, "Image");
    // With an empty SecondKey, Image2 keeps the blank bitmap from its constructor. ComboButton
    // relies on this and fills it later with a mirrored copy.
    if (!SecondKey.empty()) Load(e->Image2.get(), Str(Section, SecondKey));
    e->Frame = Frames;
    return e;
  }

 private:
  const TQuickIni& FIni;
  TColor FButtonText;
  std::function<void(TBitmap*, const std::string&)> FLoad;
};

}  // namespace

// ---- Elements

TDataSkinObject::TDataSkinObject() : Image(NewBitmap()) {}
TDataSkinBorder::TDataSkinBorder() : Image2(NewBitmap()) {}
TDataSkinButton::TDataSkinButton() : CheckImage(NewBitmap()), RadioImage(NewBitmap()) {}

// These six objects exist from construction, so ReadSkinElements fills them in place without
// testing for null. The other elements are created as the skin text calls for them.
TSkinElements::TSkinElements()
    : Left(NewObject<TDataSkinObject>()),
      Right(NewObject<TDataSkinObject>()),
      Top(NewObject<TDataSkinObject>()),
      Bottom(NewObject<TDataSkinObject>()),
      Title(NewObject<TDataSkinTitle>()),
      Buttons(NewObject<TDataSkinButton>()) {}

// ---- The component

TSkinData::TSkinData(TComponent* AOwner)
    : TComponent(AOwner),
      FSkinControls(TSkinControlTypes::FromBits((1u << (xcFastReport + 1)) - 1) -
                    TSkinControlTypes{xcMenuItem, xcFastReport}),
      FSkin3rd(NewObject<TStringList>()),
      FArchive(new TMemoryStream),
      FElements(std::make_unique<TSkinElements>()),
      FMenuImages(NewObject<TImageList>(nullptr)),
      FIconBitmap(NewBitmap()),
      FCaptionFont(NewObject<TFont>()),
      FFaceBrush(NewObject<TBrush>()) {
  // Each line pairs a class name with a skin kind. These are defaults: assigning Skin3rd replaces
  // the list.
  for (const char* line : DefaultSkin3rd) FSkin3rd->Add(line);
  FMaxWidth = GetSystemMetrics(SM_CXMAXIMIZED);
  FMaxHeight = GetSystemMetrics(SM_CYMAXIMIZED);
  FFaceBrush->SetColor(clBtnFace);
  FIconBitmap->SetTransparentColor(Fuchsia);
  FIconBitmap->SetTransparent(true);
  try {
    TOwned<TBitmap> glyphs(NewBitmap());
    glyphs->LoadFromResourceName(GetModuleHandleA(nullptr), "CHROMETMENU");
    // White is the mask colour, so white parts of the glyph strip become transparent.
    FMenuImages->AddMasked(glyphs.get(), clWhite);
  } catch (const Exception&) {
    // A program without the glyphs draws its menus without them.
  }
}

TSkinData::~TSkinData() {
  // Asks for the existing manager rather than creating one, so destroying a component cannot bring
  // a manager into being.
  if (ISkinManager* manager = SkinManager()) manager->RemoveSkinData(this);
}

bool TSkinData::Designing() const { return GetComponentState().Contains(csDesigning); }

bool TSkinData::Reading() const {
  // True while a stored form is setting properties. The setters then just record values, and
  // Loaded acts on them once all are present.
  return GetComponentState().Contains(csReading) || GetComponentState().Contains(csLoading);
}

void TSkinData::SetSkin3rd(TStringList* Value) { FSkin3rd->Assign(Value); }

std::string TSkinData::GetSkinStore() const {
  return Designing() && FArchive->GetSize() > 0 ? "(Good)" : "(none)";
}

void TSkinData::DefineProperties(TFiler& Filer) {
  TComponent::DefineProperties(Filer);
  // The last argument says whether there is anything to store, so a component without an archive
  // writes no SkinStream.
  Filer.DefineBinaryProperty(
      "SkinStream", [this](TStream& S) { ReadSkinStream(S); }, [this](TStream& S) { WriteSkinStream(S); },
      FArchive->GetSize() > 0);
}

void TSkinData::ReadSkinStream(TStream& Stream) {
  int32_t count = 0;
  // The stored form is a 4-byte length and then the archive, as WriteSkinStream produces it: 1000
  // bytes are stored as 1004. A short or non-positive length leaves the present archive alone.
  if (Stream.Read(&count, 4) != 4 || count <= 0) return;
  FArchive->Clear();
  FArchive->CopyFrom(Stream, count);
  // In the designer the archive is carried along to be saved with the form, but it is not
  // unpacked.
  if (!Designing()) LoadSkin();
}

void TSkinData::WriteSkinStream(TStream& Stream) {
  const int32_t count = int32_t(FArchive->GetSize());
  Stream.WriteBuffer(&count, 4);
  if (count > 0) Stream.WriteBuffer(FArchive->GetMemory(), count);
}

void TSkinData::SetSkinFile(const std::string& Value) {
  // Set before anything can fail: if the file is missing or does not load, the component counts as
  // having no skin, though the earlier elements stay in memory.
  FNoSkin = true;
  FSkinFile = Value;
  if (Designing()) {
    // Naming a file in the designer discards the embedded archive, so the form then stores the
    // file name without a copy of the old skin.
    if (!Value.empty()) FArchive->Clear();
    return;
  }
  if (!FileExists(Value)) return;
  TOwned<TMemoryStream> file(new TMemoryStream);
  file->LoadFromFile(Value);
  FArchive->Clear();
  FArchive->CopyFrom(*file, 0);
  LoadSkin();
  // Other form types load their elements here but are not applied by this setter.
  if (FSkinFormtype == sfMainform) ApplySkin();
}

void TSkinData::LoadSkinBitmap(TSkinReader& Reader, TBitmap* Bitmap, const std::string& Value) {
  // The archive is searched by bare file name, so a folder is cut off first: images/ok.bmp is
  // looked up as ok.bmp.
  const std::string name = ExtractFileName(StringReplace(Value, "/", "\\", rfReplaceAll));
  TOwned<TMemoryStream> body(new TMemoryStream);
  // An extension other than .bmp leaves the body empty, which takes the same path as a file the
  // archive does not have: a 0 x 0 bitmap, which users detect with GetEmpty.
  if (LowerCase(ExtractFileExt(name)) == ".bmp") Reader.ExtractFile(name, *body);
  if (body->GetSize() == 0) {
    Bitmap->SetSize(0, 0);
    return;
  }
  try {
    Bitmap->LoadFromStream(*body);
  } catch (const Exception&) {
    // A picture the class library refuses leaves its element without an image.
    Bitmap->SetSize(0, 0);
  }
}

bool TSkinData::LoadSkin() {
  if (Designing()) return false;
  // Stays true on each failing return below, so SetActive and Loaded will not post a skinning
  // action for a half-loaded skin.
  FNoSkin = true;
  TOwned<TSkinReader> reader(NewObject<TSkinReader>());
  // Filling the archive, or an earlier load, leaves its position past the start, so it must be
  // rewound.
  FArchive->Seek(0, soBeginning);
  if (!reader->LoadFromStream(*FArchive)) return false;
  TOwned<TMemoryStream> text(new TMemoryStream);
  std::string found;
  reader->ExtractFileByPart(".ini", *text, found);
  TOwned<TQuickIni> ini(NewObject<TQuickIni>());
  ini->LoadFromStream(*text);
  // The new elements replace the old ones only when all are read.
  try {
    // The assignment happens after ReadSkinElements has returned. If it throws, FElements still
    // owns the previous complete set.
    FElements = ReadSkinElements(*ini, *reader);
  } catch (const std::exception&) {
    return false;
  }
  // The brush is a separate object and has to follow the new elements' face colour.
  FFaceBrush->SetColor(FElements->Colours.ButtonFace);
  FNoSkin = false;
  return true;
}

// Collects runs of digits as red, green and blue; other characters merely separate them.
// "10,20,30" gives 0x1E140A, with red in the low byte. Blank text gives Default, but text without
// digits gives black.
TColor TSkinData::ParseColour(const std::string& Text, TColor Default) {
  const std::string s = Trim(Text);
  if (s.empty()) return Default;
  int numbers[3] = {0, 0, 0};
  int count = 0, value = 0;
  bool inRun = false;
  for (char ch : s) {
    if (ch >= '0' && ch <= '9') {
      // Reducing at every digit keeps each number in 0..255 and rules out overflow: 300 goes 3,
      // 30, 44.
      value = (value * 10 + (ch - '0')) % 256;
      inRun = true;
    } else if (inRun) {
      // Runs after the third are counted but not stored.
      if (count < 3) numbers[count] = value;
      ++count;
      value = 0;
      inRun = false;
    }
  }
  // A run that reaches the end of the text has not been stored by the loop. It is taken when it is
  // the third number, so "10,20" gives 10, 0, 0.
  if (inRun && count == 2) numbers[2] = value;
  return TColor(numbers[0] | numbers[1] << 8 | numbers[2] << 16);
}

// Builds a fresh set from the ini text and the archive. The order matters: colours come first
// because later defaults use them, the combo strip needs SunkEdge, ComboButton and ExtraImages,
// the separate arrow is cut from that strip, and the tool bar's gradient needs the main colour.
std::unique_ptr<TSkinElements> TSkinData::ReadSkinElements(const TQuickIni& Ini, TSkinReader& Reader) {
  auto el = std::make_unique<TSkinElements>();
  auto load = [this, &Reader](TBitmap* B, const std::string& V) { LoadSkinBitmap(Reader, B, V); };
  TOwned<TStringList> sections(NewObject<TStringList>());
  Ini.ReadSections(sections.get());
  el->SkinName = Ini.ReadString("TitlebarSkin", "SkinName", "");

  // Borders. The side borders' caps are their top and bottom, the top and bottom
  // borders' caps their left and right; "Stretch" 1 stretches the middle.
  TDataSkinObject* sides[4] = {el->Left.get(), el->Right.get(), el->Top.get(), el->Bottom.get()};
  const char* sideNames[4] = {"Left", "Right", "Top", "Bottom"};
  for (int i = 0; i < 4; ++i) {
    TDataSkinObject& e = *sides[i];
    const std::string side = sideNames[i];
    // The same two keys, TopHeight and BotHeight, serve all four sides; for the top and bottom
    // borders they are the left and right caps.
    const int first = Ini.ReadInteger(Personality, side + "TopHeight", 0);
    const int second = Ini.ReadInteger(Personality, side + "BotHeight", 0);
    if (i < 2) {
      e.TopHeight = first;
      e.BottomHeight = second;
    } else {
      e.LeftWidth = first;
      e.RightWidth = second;
    }
    e.Name = side;
    e.Frame = AtLeastOne(Ini.ReadInteger(Personality, side + "Frame", 1));
    // Values above 1 are capped at 1, and a missing key also gives 1.
    e.Tile = std::min(Ini.ReadInteger(Personality, side + "Stretch", 1), 1);
    e.Trans = Ini.ReadInteger(Personality, side + "Trans", 1);
    load(e.Image.get(), Ini.ReadString(Personality, side, ""));
  }

  // Colours.
  TSkinColours& c = el->Colours;
  // Each colour falls back on its own when its key is missing, so a skin may define just a few.
  auto colour = [&Ini](const char* Key, TColor Def) { return ParseColour(Ini.ReadString("Colours", Key, ""), Def); };
  c.WindowText = colour("WindowText", clWindowText);
  c.ButtonFace = colour("ButtonFace", clBtnFace);
  c.Scrollbar = colour("Scrollbar", clScrollBar);
  c.HilightText = colour("HilightText", clHighlightText);
  c.Hilight = colour("Hilight", clHighlight);
  // Falls back to the skin's own button face, which must therefore be read before it.
  c.Menubar = colour("Menubar", c.ButtonFace);
  c.Menu = colour("Menu", clMenu);
  c.MenuText = colour("MenuText", clMenuText);
  c.ButtonText = colour("ButtonText", clBtnText);
  c.ButtonHilight = colour("ButtonHilight", clBtnHighlight);
  c.Buttonlight = colour("Buttonlight", clBtnHighlight);
  c.ButtonShadow = colour("ButtonShadow", clBtnShadow);
  c.ButtonDkShadow = colour("ButtonDkShadow", cl3DDkShadow);
  c.MenuBarText = colour("MenuBarText", clMenuText);
  c.TitleTextActive = colour("TitleTextActive", clCaptionText);
  c.TitleTextNoActive = colour("TitleTextNoActive", clInactiveCaptionText);
  for (int i = 0; i < sections->GetCount(); ++i) {
    const std::string name = UpperCase(sections->GetStrings(i));
    // rfind with position 0 is a prefix test: COLOUR1 adds an entry, while the main COLOURS
    // section is left out.
    if (name.rfind("COLOUR", 0) == 0 && name != "COLOURS")
      c.Extra.push_back(ParseColour(Ini.ReadString(sections->GetStrings(i), "color", ""), c.WindowText));
  }
  for (int i = 0; i < 10; ++i)
    c.Custom[size_t(i)] = ParseColour(Ini.ReadString("Customcolors", "Color" + std::to_string(i), ""), clWhite);

  const TElementReader r(Ini, c.ButtonText, load);

  // Caption buttons, in section order.
  for (int i = 0; i < sections->GetCount(); ++i) {
    const std::string section = sections->GetStrings(i);
    const std::string upper = UpperCase(section);
    // Any section beginning with BUTTON is taken as a caption button, except these names, which
    // belong to push buttons, check boxes and radio buttons.
    if (upper.rfind("BUTTON", 0) != 0 || upper == "BUTTON" || upper == "BUTTONS" || upper == "BUTTON.RADIO" ||
        upper == "BUTTON.CHECKBOX")
      continue;
    const int action = r.Int(section, "Action", 0);
    // A button with action -1 is kept only when its Visibility is written as 0; a missing key
    // reads as -1 and drops it.
    if (action == -1 && r.Int(section, "Visibility", -1) != 0) continue;
    TOwned<TDataSkinSysButton> b(NewObject<TDataSkinSysButton>());
    b->Name = upper;
    b->Action = action;
    b->Align = r.Int(section, "Align", 0);
    b->Xcoord = r.Int(section, "Xcoord", 0);
    b->Ycoord = r.Int(section, "Ycoord", 0);
    b->Visibility = r.Int(section, "Visibility", 0);
    // The default follows the action: -1 for a button with action -1, otherwise 0.
    b->Visibility1 = r.Int(section, "Visibility1", action == -1 ? -1 : 0);
    b->CombineOp = r.Int(section, "CombineOp", -1);
    b->Frame = r.Int(section, "frame", 0);
    r.Load(b->Image.get(), r.Str(section, "ButtonImage"));
    if (b->Frame == 0) {
      b->Frame = 6;
      if (!b->Image->GetEmpty()) {
        // The count is told from the strip's shape, assuming roughly square cells. A 60 x 20
        // picture has ratio 3 and gets 3 frames; 120 x 20 has ratio 6 and gets 6. Negative actions
        // get 6 whatever the shape.
        b->Frame = double(b->Image->GetWidth()) / b->Image->GetHeight() <= 3.8 ? 3 : 6;
        if (b->Action < 0) b->Frame = 6;
      }
      // Without a frame count in the skin, the buttons with actions 3 and 11 give up their
      // picture. This comes last because the picture's size was needed to choose the count.
      if (b->Action == 3 || b->Action == 11) b->Image->SetSize(0, 0);
    }
    b->Frame = AtLeastOne(b->Frame);
    el->CaptionButtons.push_back(std::move(b));
  }
  TOwned<TBitmap> mdiImage(NewBitmap());
  r.Load(mdiImage.get(), r.Str("MDICONTROLS", "Image"));
  const char* mdiNames[3] = {"MDI.MINIMIZE", "MDI.RESTORE", "MDI.CLOSE"};
  // The three MDI buttons are added even without a picture, so the list ends with them in this
  // order for every skin.
  for (int i = 0; i < 3; ++i) {
    TOwned<TDataSkinSysButton> b(NewObject<TDataSkinSysButton>());
    b->Name = mdiNames[i];
    b->Action = 7 + i;
    b->Align = b->Visibility = b->Visibility1 = 100;
    b->Frame = 4;
    if (!mdiImage->GetEmpty()) {
      // One strip holds 12 cells, four states for each of three buttons. At 192 pixels wide a cell
      // is 16, so button 1 is copied from x = 64.
      const int a = mdiImage->GetWidth() / 12, h = mdiImage->GetHeight();
      b->Image->SetPixelFormat(pf24bit);
      b->Image->SetSize(4 * a, h);
      BitBlt(b->Image->GetCanvas()->GetHandle(), 0, 0, 4 * a, h, mdiImage->GetCanvas()->GetHandle(), 4 * a * i, 0,
             SRCCOPY);
      // Places the buttons with 4-pixel gaps: for 16-pixel cells the values are 60, 40 and 20, so
      // the close button has the smallest.
      b->Xcoord = (a + 4) * (3 - i);
    }
    el->CaptionButtons.push_back(std::move(b));
  }

  // Push buttons, check boxes and radio buttons.
  {
    TDataSkinButton& b = *el->Buttons;
    const std::string s = "Buttons";
    b.Name = s;
    b.LeftWidth = r.Int(s, "LeftWidth", 0);
    b.RightWidth = r.Int(s, "RightWidth", 0);
    b.TopHeight = r.Int(s, "TopHeight", 0);
    b.BottomHeight = r.Int(s, "BottomHeight", 0);
    b.Trans = r.Int(s, "Trans", 0);
    b.Tile = r.Int(s, "Tile", 0);
    if (b.Tile > 1) b.Tile = 0;
    r.Load(b.Image.get(), r.Str(s, "Bitmap"));
    r.Load(b.CheckImage.get(), r.Str(s, "CheckButton"));
    r.Load(b.RadioImage.get(), r.Str(s, "RadioButton"));
    b.NormalColour = r.Int(s, "NormalColour", -1);
    b.MouseOverColour = r.Int(s, "MouseOverColour", -1);
    b.PressedColour = r.Int(s, "PressedColour", -1);
    b.RadioButtonFrame = r.Int(s, "RadioButtonFrame", 0);
    b.CheckButtonFrame = r.Int(s, "CheckButtonFrame", 0);
    // Once the default is filled in, the colour no longer shows whether the skin set it; these
    // flags keep that fact.
    b.HasNormalColour2 = !r.Str(s, "NormalColour2").empty();
    b.HasMouseOverColour2 = !r.Str(s, "MouseOverColour2").empty();
    b.HasPressedColour2 = !r.Str(s, "PressedColour2").empty();
    b.NormalColour2 = ParseColour(r.Str(s, "NormalColour2"), c.ButtonText);
    b.MouseOverColour2 = ParseColour(r.Str(s, "MouseOverColour2"), c.ButtonText);
    b.PressedColour2 = ParseColour(r.Str(s, "PressedColour2"), c.ButtonText);
    b.Frame = 5;
    // Without a count the strip's width tells it: 13- or 16-pixel cells, at least 4.
    auto derived = [](TBitmap* Image) {
      if (Image->GetEmpty()) return 4;
      // A strip 65 x 13 gives 5 frames and one 96 x 16 gives 6. A 39 x 13 strip would give 3 and
      // is raised to 4.
      return std::max(Image->GetWidth() / (Image->GetHeight() < 16 ? 13 : 16), 4);
    };
    if (b.RadioButtonFrame == 0) b.RadioButtonFrame = derived(b.RadioImage.get());
    if (b.CheckButtonFrame == 0) b.CheckButtonFrame = derived(b.CheckImage.get());
    // Zero has been replaced above; this catches a negative count from the skin text.
    b.RadioButtonFrame = AtLeastOne(b.RadioButtonFrame);
    b.CheckButtonFrame = AtLeastOne(b.CheckButtonFrame);
  }

  // The caption.
  {
    TDataSkinTitle& t = *el->Title;
    t.Name = "Title";
    r.Load(t.Image.get(), r.Str(Personality, "TextBack"));
    // The margin fields are reused for the caption text: LeftWidth holds its shift, TopHeight its
    // vertical shift and RightWidth the clipping at the right.
    t.LeftWidth = r.Int(Personality, "TextShift", 0);
    t.TopHeight = r.Int(Personality, "TextShiftVert", 0);
    t.RightWidth = r.Int(Personality, "TextRightClip", 0);
    t.BottomHeight = 0;
    t.TextAlignment = r.Int(Personality, "TextAlignment", 0);
    t.Textbackground = r.Int(Personality, "Textbackground", 0);
    t.TXTBackleft = r.Int(Personality, "TXTBackleft", 0);
    t.TXTBackRight = r.Int(Personality, "TXTBackRight", 0);
    t.FontHeight = r.Int("Fonts", "FontHeight", 14);
    t.Frame = 2;
    auto text = [&r](const std::string& Prefix) {
      const int red = r.Int(Personality, Prefix + "R", -1), green = r.Int(Personality, Prefix + "G", -1),
                blue = r.Int(Personality, Prefix + "B", -1);
      // All three parts are required. If one is missing or negative the result is NoColour, which
      // keeps "not set" distinct from black. Red 255, green 128 and blue 0 give 0x0080FF.
      if (red < 0 || green < 0 || blue < 0) return TDataSkinTitle::NoColour;
      return TColor((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
    };
    t.ActiveTextColour = text("ActiveText");
    t.InactiveTextColour = text("InActiveText");
  }

  if (!r.Str("Progress", "Bitmap").empty()) {
    el->Progress.reset(NewObject<TDataSkinObject>());
    TDataSkinObject& p = *el->Progress;
    r.ReadCommon(p, "Progress", "Bitmap");
    // Replaces the value from ReadCommon, which would have turned a Tile of 2 into 0; here it
    // becomes 1.
    p.Tile = std::min(r.Int("Progress", "Tile", 0), 1);
    // A non-zero Style means that the picture is a single frame; otherwise it is split into two.
    p.Frame = p.Style != 0 ? 1 : 2;
  }
  el->ProgressChunk = r.Element("Progress.Chunk");
  if (!r.Str(Personality, "menuBar").empty()) {
    el->MenuBar.reset(NewObject<TDataSkinObject>());
    // Filled by hand because the menu bar has no section of its own; its keys stand among the
    // others in Personality.
    TDataSkinObject& m = *el->MenuBar;
    m.Name = "menuBar";
    r.Load(m.Image.get(), r.Str(Personality, "menuBar"));
    m.Tile = std::min(r.Int(Personality, "TileMenu", 1), 1);
    m.LeftWidth = r.Int(Personality, "TileLeftMenu", 1);
    m.RightWidth = r.Int(Personality, "TileRightMenu", 1);
    m.Frame = 2;
  }
  el->GroupBoxEdge = r.Element("GroupBoxEdge", 2);
  el->GroupBox = r.Element<TDataSkinBoxLabel>("GroupBox", 1);
  if (el->GroupBox) {
    el->GroupBox->BackgroundAlignment = r.Int("GroupBox", "BackgroundAlignment", 0);
    el->GroupBox->BackgroundLeftShift = r.Int("GroupBox", "BackgroundLeftShift", 0);
    el->GroupBox->BackgroundRightShift = r.Int("GroupBox", "BackgroundRightShift", 0);
  }
  el->Tabs = r.Border("Tabs", "Border", 5);
  el->StatusBarEdges = r.Element("StatusBarEdges", 3);
  el->TabPane = r.Element("Tab.Pane", 1);
  if (el->TabPane) {
    // Caps each margin of the tab pane at 4 pixels, whatever the skin asks for.
    for (int* margin : {&el->TabPane->LeftWidth, &el->TabPane->RightWidth, &el->TabPane->TopHeight,
                        &el->TabPane->BottomHeight})
      *margin = std::min(*margin, 4);
  }
  el->ToolBars = r.Element("ToolBars", 5);
  el->ComboButton = r.Border("ComboButton", "", 4);
  el->SunkEdge = r.Element("SunkEdge", 4);
  if (el->ComboButton && !el->ComboButton->Image->GetEmpty()) {
    // The mirrored copy must be taken now, while Image still holds the plain button; the combo
    // strip below overwrites Image.
    el->ComboButton->Image2->Assign(el->ComboButton->Image.get());
    MirrorBitmap(el->ComboButton->Image2.get());
  }
  el->ExtraImages = r.Element("ExtraImages", 5);
  el->Headerbar = r.Element("Headerbar");
  if (el->Headerbar) {
    // Element has already turned a missing count into 1, so the key is read again to tell a
    // missing or zero count, which means 5 here, from a real 1.
    const int frames = r.Int("Headerbar", "Frame", 0);
    el->Headerbar->Frame = AtLeastOne(frames == 0 ? 5 : frames);
  }
  el->MenuItem = r.Element("MenuItem", 5);
  el->MenuBackground = r.Element("MenuBackground", 1);
  el->Scrollbar = r.Element("Scrollbar", 23);
  el->HorzScroll = r.Element("HorzScroll", 4);
  el->VertScroll = r.Element("VertScroll", 4);
  // The thumbs use the key FrameCount instead of Frame, with 3 as default. Raising the value to at
  // least 1 matters: a 0 would send Element back to the Frame key.
  el->HorzScrollThumb = r.Element("HorzScrollThumb", AtLeastOne(r.Int("HorzScrollThumb", "FrameCount", 3)));
  el->VertScrollThumb = r.Element("VertScrollThumb", AtLeastOne(r.Int("VertScrollThumb", "FrameCount", 3)));
  el->TrackbarThumbHorz = r.Element("Trackbar.ThumbHorz", 5);
  el->TrackbarThumbVert = r.Element("Trackbar.ThumbVert", 5);
  el->TrackbarThumbLeft = r.Element("Trackbar.ThumbLeft", 5);
  el->TrackbarThumbRight = r.Element("Trackbar.ThumbRight", 5);
  el->TrackbarThumbUp = r.Element("Trackbar.ThumbUp", 5);
  el->TrackbarThumbDown = r.Element("Trackbar.ThumbDown", 5);
  el->UpDownHorz = r.Border("UpDown.Horz", "GlyphImage", 8);
  el->UpDownVert = r.Border("UpDown.Vert", "GlyphImage", 8);
  el->Track = r.Element("Track");
  el->TrackVert = r.Element("TRACKVERT");
  // Without the skin's own, the program's channel pictures, stretched between 3-pixel caps.
  for (auto [slot, resource] : {std::pair{&el->Track, "TRACK"}, std::pair{&el->TrackVert, "TRACKVERT"}}) {
    // A track that came from the skin is kept as it is, even if its picture turned out empty.
    if (*slot) continue;
    slot->reset(NewObject<TDataSkinObject>());
    TDataSkinObject& t = **slot;
    t.Name = resource;
    t.LeftWidth = t.RightWidth = t.TopHeight = t.BottomHeight = 3;
    t.Frame = 1;
    t.Tile = 0;
    try {
      t.Image->LoadFromResourceName(GetModuleHandleA(nullptr), resource);
    } catch (const Exception&) {
      // If the resource is missing the element stays, with an empty picture, so both tracks are
      // non-null after this loop.
      t.Image->SetSize(0, 0);
    }
  }

  // The combo box strip: the edit frame, the button at its right and the arrow on the
  // button, one 50 x 21 cell per state, with a fuchsia hole where the text goes.
  if (el->SunkEdge && el->ComboButton) {
    // The button is as wide as the system's horizontal scroll arrow plus 2 pixels. With a 17-pixel
    // arrow w is 19, the value used in the examples below.
    const int w = GetSystemMetrics(SM_CXHSCROLL) + 2;
    const int n = el->SunkEdge->Frame;
    auto strip = Surface24(50 * n, 21, Fuchsia);
    HDC dc = strip->GetCanvas()->GetHandle();
    for (int b = 1; b <= n; ++b) {
      // Frames are numbered from 1, so cell 2 spans x from 50 to 100. The edge, the button and the
      // arrow are painted over one another in that order.
      const RECT cell = {50 * (b - 1), 0, 50 * b, 21};
      DrawElementFrame(dc, cell, *el->SunkEdge, b);
      const RECT button = {cell.right - w, 0, cell.right, 21};
      DrawElementFrame(dc, button, *el->ComboButton, b);
      if (el->ExtraImages && !el->ExtraImages->Image->GetEmpty()) {
        const TDataSkinObject& x = *el->ExtraImages;
        const int fw = x.Image->GetWidth() / x.Frame, fh = x.Image->GetHeight();
        // Centres the arrow on the button: a 9-pixel arrow on a 19-pixel button starts 5 pixels
        // in.
        const int left = button.left + (w - fw) / 2, top = (21 - fh) / 2;
        DrawElementFrame(dc, RECT{left, top, left + fw, top + fh}, x, b);
      }
      // The hole goes last so that it cuts through the edge's filling. With w at 19 it covers
      // columns 2 to 29 and rows 2 to 17 of the cell, ending just before the button at 31.
      strip->GetCanvas()->GetBrush()->SetColor(Fuchsia);
      strip->GetCanvas()->FillRect(Rect(cell.left + 2, 2, cell.left + 49 - w, 18));
    }
    TDataSkinBorder& combo = *el->ComboButton;
    // Style 2 marks the button as composed; the arrow code below tests for it.
    combo.Style = 2;
    combo.LeftWidth = 2;
    // The right margin covers the button and 2 pixels more, so stretching the box to a control's
    // width leaves the button undistorted and widens the text part.
    combo.RightWidth = w + 2;
    combo.TopHeight = el->SunkEdge->TopHeight;
    combo.BottomHeight = el->SunkEdge->BottomHeight;
    combo.Image->Assign(strip.get());
    // SunkEdge becomes the mirrored box with the button on the left, which is why its two side
    // margins are the reverse of the ones above. Its own edge picture is gone after this, so the
    // strip must be finished first.
    el->SunkEdge->Image->Assign(strip.get());
    MirrorBitmap(el->SunkEdge->Image.get());
    el->SunkEdge->LeftWidth = w + 2;
    el->SunkEdge->RightWidth = 2;
  }

  // The combo arrow on its own.
  el->ComboxArrow.reset(NewObject<TDataSkinObject>());
  el->ComboxArrow->Name = "ComboxArrow";
  // Without an edge the button's picture serves as the arrow, with its transparent parts painted
  // in the face colour. With an edge the arrow is cut from the composed strip. Without a combo
  // button the element exists but its picture stays empty.
  if (!el->SunkEdge && el->ComboButton) {
    el->ComboxArrow->Image->Assign(el->ComboButton->Image.get());
    if (!el->ComboxArrow->Image->GetEmpty()) ReplaceFuchsia(el->ComboxArrow->Image.get(), c.ButtonFace);
    el->ComboxArrow->Frame = el->ComboButton->Frame;
  } else if (el->SunkEdge && el->ComboButton && el->ComboButton->Style == 2) {
    const int frames = el->SunkEdge->Frame;
    TBitmap* composed = el->ComboButton->Image.get();
    // The composed strip has four cells of 50 pixels, so cw is 50 here.
    const int cw = composed->GetWidth() / AtLeastOne(el->ComboButton->Frame);
    auto arrows = Surface24(17 * frames, 17, Fuchsia);
    // Copies a 17 x 17 square from the right end of each cell. For the first cell it starts at x =
    // 31 and y = 2, which leaves 2 pixels of edge to its right.
    for (int i = 0; i < frames; ++i)
      BitBlt(arrows->GetCanvas()->GetHandle(), 17 * i, 0, 17, 17, composed->GetCanvas()->GetHandle(),
             (i + 1) * cw - 19, 2, SRCCOPY);
    el->ComboxArrow->Image->Assign(arrows.get());
    el->ComboxArrow->Frame = frames;
  }

  // The main colour comes first: the tool bar's gradient is made from it.
  TBitmap* top = el->Top->Image.get();
  // Samples one pixel a third of the way into the top border's first frame, its frames being
  // stacked vertically. A 90 x 60 picture with two frames is read at (30, 10). The frame count was
  // forced to at least 1 above, so it can be divided by.
  el->MainColour = top->GetEmpty()
                       ? c.ButtonFace
                       : top->GetCanvas()->GetPixels(top->GetWidth() / 3, (top->GetHeight() / el->Top->Frame) / 3);
  el->Toolbar.reset(NewObject<TDataSkinObject>());
  {
    const TColor m = el->MainColour;
    // Weights from 100 on are per mille, so this is 15 percent button face in white, and the line
    // below is 15 percent grey in the main colour.
    const TColor from = BlendColor(c.ButtonFace, clWhite, 150);
    TColor to = BlendColor(0x808080, m, 150);
    const int s = ColorSaturation(m);
    // For a more saturated main colour the end is that colour lightened with white, and more so as
    // saturation grows. The weight is 70 percent at 111, 54 at 200 and 45 at 255, which stays
    // below 100 and so is read as a percentage.
    if (s > 110) to = BlendColor(m, clWhite, (5625 - 25 * s) / 140 + 50);
    auto gradient = Surface24(10, 40, clWhite);
    GradientFillRect(gradient->GetCanvas()->GetHandle(), RECT{0, 0, 10, 40}, from, true, to);
    el->Toolbar->Image->Assign(gradient.get());
    el->Toolbar->Name = "Toolbar";
    el->Toolbar->Frame = 1;
  }
  return el;
}

void TSkinData::Loaded() {
  TComponent::Loaded();
  if (Designing()) return;
  // Scroll-bar skinning is taken out when the system lacks this function. The lookup must have run
  // before, or the pointer is still null.
  if (!SkinUser32().GetScrollBarInfo) FSkinControls.Exclude(xcScrollbar);
  ISkinManager* manager = SkinManager() ? SkinManager() : CreateSkinManager();
  if (manager) manager->AddSkinData(this);
  NONCLIENTMETRICSA metrics = {};
  // Windows checks this size to know which layout the caller uses, so it must be set before the
  // call.
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    FCaptionFont->SetHandle(CreateFontIndirectA(&metrics.lfCaptionFont));
  // A skin for a single form, a dialog or a library goes no further: it skins its owner at once if
  // that is a form, and sets up neither the hook nor the program icon.
  if (FSkinFormtype != sfMainform) {
    if (manager) {
      manager->AddNonMainSkinData();
      if (GetOwner() && GetOwner()->InheritsFrom("TCustomForm")) manager->SkinForm(GetOwner());
    }
    return;
  }
  if (manager) manager->InstallHook();
  if (FActive) {
    // Active was stored as true but no skin was loaded. Resetting it lets a later SetActive(true)
    // count as a change instead of returning at once.
    if (FNoSkin)
      FActive = false;
    else if (manager)
      manager->PostAction(saSkinAll, 250);
  }
  // Keeps one of the two kinds: skinning the main menu rules out separate menu items, and without
  // it the system menu is left unskinned.
  if (FSkinControls.Contains(xcMainMenu))
    FSkinControls.Exclude(xcMenuItem);
  else
    FSkinControls.Exclude(xcSystemMenu);
  // The program's small icon, for the icon caption button.
  HICON icon = nullptr;
  if (Application) {
    // Tries the application window's small icon, then its big one, then the Application object's
    // own. If all are null the icon bitmap stays blank.
    icon = HICON(SendMessageA(Application->GetHandle(), WM_GETICON, ICON_SMALL, 0));
    if (!icon) icon = HICON(SendMessageA(Application->GetHandle(), WM_GETICON, ICON_BIG, 0));
    if (!icon) icon = Application->GetIcon();
  }
  if (icon) {
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    // The icon is drawn over fuchsia, which is the bitmap's transparent colour, so the area around
    // it does not show.
    auto bitmap = Surface24(cx, cy, Fuchsia);
    DrawIconEx(bitmap->GetCanvas()->GetHandle(), 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
    FIconBitmap->Assign(bitmap.get());
    // Set again after Assign so that the transparency holds whatever settings came over with the
    // copied bitmap.
    FIconBitmap->SetTransparentColor(Fuchsia);
    FIconBitmap->SetTransparent(true);
  }
}

void TSkinData::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  // While a form is loading the value is just recorded; Loaded posts the action once the skin has
  // been read.
  if (Designing() || Reading()) return;
  ISkinManager* manager = SkinManager();
  if (!manager) return;
  switch (FSkinFormtype) {
    case sfOnlyThisForm:
      // The manager has to know which skin is meant before the action is posted, because the
      // action runs later from a timer.
      manager->SetCurrentSkinData(this);
      if (!Value)
        manager->PostAction(saUnskinAll, 250);
      else if (!FNoSkin)
        manager->PostAction(saSkinAll, 250);
      break;
    case sfMainform:
      if (Value) {
        if (FNoSkin) break;
        manager->SetCurrentSkinData(this);
        manager->PostAction(saSkinAll, 250);
        manager->SetActive(true);
      } else {
        manager->SetCurrentSkinData(this);
        manager->PostAction(saUnskinAll, 250);
      }
      break;
    case sfDialog:
    case sfDLL:
      // Switching these on or off changes the flag and asks nothing of the manager.
      break;
  }
}

void TSkinData::ApplySkin() {
  if (Designing() || Reading()) return;
  // A component set up in code has had no Loaded call from form streaming, so it is made here to
  // create the manager and register with it. If there is still no manager, for want of a factory,
  // nothing is applied.
  if (!SkinManager()) Loaded();
  ISkinManager* manager = SkinManager();
  if (!manager) return;
  manager->SetCurrentSkinData(this);
  // The caption buttons were built from the previous elements and must go before the refresh makes
  // new ones.
  manager->DropCaptionButtons(this);
  // An inactive manager gets no refresh; the new elements are in place for when it is switched on.
  if (manager->GetActive()) manager->PostAction(saRefresh, 250);
}

bool TSkinData::CanSkinForm(const std::string& ClassName) {
  bool doSkin = true;
  if (OnFormSkin) {
    // An assigned handler decides alone: the built-in exclusions below are then not consulted. It
    // starts from true, so a handler that does not touch the flag allows the form.
    OnFormSkin(this, ClassName, doSkin);
    return doSkin;
  }
  if (ClassName == "SysMonthCal32") return false;
  // Classes beginning with Tfr are refused only while xcFastReport is in the set, and the
  // constructor leaves it out.
  if (FSkinControls.Contains(xcFastReport) && ClassName.rfind("Tfr", 0) == 0) return false;
  return doSkin;
}

// Ties each published name to its getter and setter. Stored forms refer to properties by these
// names, so renaming one stops existing forms from loading it.
std::vector<TPropInfo> TSkinData::PublishedProps() {
  using C = TSkinData;
  return {
      published::Bool<C>("Active", &C::GetActive, &C::SetActive),
      published::Int<C>("DisableTag", &C::GetDisableTag, &C::SetDisableTag),
      published::SetOf<C>("SkinControls", &C::GetSkinControls, &C::SetSkinControls, SkinControlTypeType),
      published::SetOf<C>("Options", &C::GetOptions, &C::SetOptions, SkinOptionType),
      published::Object<C>("Skin3rd", &C::GetSkin3rd, &C::SetSkin3rd),
      published::Str<C>("SkinFile", &C::GetSkinFile, &C::SetSkinFile),
      published::Str<C>("SkinStore", &C::GetSkinStore, &C::SetSkinStore),
      published::Enum<C>("SkinFormtype", &C::GetSkinFormtype, &C::SetSkinFormtype, SkinFormTypeType),
      published::Str<C>("Version", &C::GetVersion, &C::SetVersion),
      published::Bool<C>("MenuUpdate", &C::GetMenuUpdate, &C::SetMenuUpdate),
      published::Bool<C>("MenuMerge", &C::GetMenuMerge, &C::SetMenuMerge),
      published::Event<C>("OnFormSkin", &C::OnFormSkin),
      published::Event<C>("OnSkinChanged", &C::OnSkinChanged),
      published::Event<C>("OnSkinControl", &C::OnSkinControl),
  };
}

void RegisterWinSkinData() { RegisterClass<TSkinData>(); }

// ---- Optional window functions and wide text

namespace {

struct TUser32Library {
  HMODULE Module = nullptr;
  // Balances the LoadLibraryA call when the static object goes at program end.
  ~TUser32Library() {
    if (Module) FreeLibrary(Module);
  }
};

}  // namespace

// Until LookUpSkinUser32 has run, the table holds its initial values, so callers test an entry
// before using it.
TSkinUser32& SkinUser32() {
  static TSkinUser32 functions;
  return functions;
}

void LookUpSkinUser32() {
  static TUser32Library library;
  if (!library.Module) library.Module = LoadLibraryA("user32.dll");
  TSkinUser32& f = SkinUser32();
  if (!library.Module) {
    // Resets the whole table, so no pointer from an earlier lookup remains.
    f = TSkinUser32();
    return;
  }
  // GetProcAddress gives null for a name the system does not export, and that null is what the
  // wrappers below test for.
  auto find = [](const char* Name) { return GetProcAddress(library.Module, Name); };
  f.GetScrollBarInfo = reinterpret_cast<decltype(f.GetScrollBarInfo)>(reinterpret_cast<void*>(find("GetScrollBarInfo")));
  f.TrackMouseEvent = reinterpret_cast<decltype(f.TrackMouseEvent)>(reinterpret_cast<void*>(find("TrackMouseEvent")));
  f.GetComboBoxInfo = reinterpret_cast<decltype(f.GetComboBoxInfo)>(reinterpret_cast<void*>(find("GetComboBoxInfo")));
  f.DisableProcessWindowsGhosting = reinterpret_cast<decltype(f.DisableProcessWindowsGhosting)>(
      reinterpret_cast<void*>(find("DisableProcessWindowsGhosting")));
}

bool SkinGetScrollBarInfo(HWND Wnd, LONG IdObject, PSCROLLBARINFO Info) {
  // Answers false both when the function does not exist and when the call fails, so Info may be
  // used only after true.
  return SkinUser32().GetScrollBarInfo && SkinUser32().GetScrollBarInfo(Wnd, IdObject, Info);
}

void SkinTrackMouseLeave(HWND Wnd) {
  if (!SkinUser32().TrackMouseEvent) return;
  TRACKMOUSEEVENT e = {};
  e.cbSize = sizeof e;
  // Windows drops this request once it has sent WM_MOUSELEAVE, so it must be made again each time
  // the mouse comes back.
  e.dwFlags = TME_LEAVE;
  e.hwndTrack = Wnd;
  SkinUser32().TrackMouseEvent(&e);
}

std::wstring StringToWide(const std::string& Text) {
  // Windows treats a length of 0 as an error, so empty text is answered here.
  if (Text.empty()) return {};
  // The first call measures and the second converts. The explicit length means that no terminator
  // is counted, so n is exactly the string's size.
  const int n = MultiByteToWideChar(CP_ACP, 0, Text.data(), int(Text.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, Text.data(), int(Text.size()), wide.data(), n);
  return wide;
}

int DrawTextWide(HDC DC, const std::wstring& Text, RECT& Rect, UINT Format) {
  // The NT family draws the wide text directly. Other platforms get it converted to the ANSI code
  // page, where characters outside that page are replaced.
  if (Win32Platform == VER_PLATFORM_WIN32_NT) return DrawTextW(DC, Text.c_str(), int(Text.size()), &Rect, Format);
  std::string narrow;
  if (!Text.empty()) {
    const int n = WideCharToMultiByte(CP_ACP, 0, Text.data(), int(Text.size()), nullptr, 0, nullptr, nullptr);
    narrow.assign(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, Text.data(), int(Text.size()), narrow.data(), n, nullptr, nullptr);
  }
  return DrawTextA(DC, narrow.c_str(), int(narrow.size()), &Rect, Format);
}
