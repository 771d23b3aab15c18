/*
 * Keeps the lists that map file extensions, clipboard formats and class names to graphic classes,
 * and implements the picture that holds one graphic of any such class. Loading looks up a class,
 * creates an empty graphic, fills it and only then hands it to Replace, so a failed load leaves
 * the old picture in place. Replace also hooks the graphic's change and progress events to the
 * picture's own. The lists are shared by all pictures, and a class must be in one of them before
 * SetGraphic can copy its graphics or a stored picture can name it.
 */
#include "Graphic.h"

#include <algorithm>
#include <cctype>

#include "Bitmap.h"
#include "Exceptions.h"
#include "Icon.h"
#include "Jpeg.h"
#include "Streams.h"
#include "SysUtils.h"

IMPLEMENT_CLASS(TGraphic, TPersistent)
IMPLEMENT_CLASS(TPicture, TPersistent)

// ---- TGraphic

void TGraphic::SetTransparent(bool Value) {
  if (ChangeValue(FTransparent, Value)) Changed(this);
}

// Setting true counts as a change and fires OnChange even if the flag was already set; clearing it
// is silent.
void TGraphic::SetModified(bool Value) {
  if (Value) Changed(this);
  else FModified = false;
}

void TGraphic::Changed(TObject*) {
  // Set before the event, so a handler already sees the graphic as modified.
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  // Others may still read the file during the load, but not write to it.
  TOwned<TFileStream> stream(new TFileStream(FileName, fmOpenRead | fmShareDenyWrite));
  LoadFromStream(*stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TOwned<TFileStream> stream(new TFileStream(FileName, fmCreate));
  SaveToStream(*stream);
}

bool TGraphic::Equals(TGraphic* Other) {
  if (!Other || &Other->ClassType() != &ClassType()) return false;
  // Two empty graphics of one class are equal, and an empty one never equals a filled one; neither
  // case needs the streams.
  if (GetEmpty() || Other->GetEmpty()) return GetEmpty() && Other->GetEmpty();
  TOwned<TMemoryStream> mine(new TMemoryStream), theirs(new TMemoryStream);
  WriteData(*mine);
  Other->WriteData(*theirs);
  // The sizes must be compared first: std::equal reads as many bytes from the second stream as the
  // first one holds.
  return mine->GetSize() == theirs->GetSize() &&
         std::equal(static_cast<uint8_t*>(mine->GetMemory()), static_cast<uint8_t*>(mine->GetMemory()) + mine->GetSize(),
                    static_cast<uint8_t*>(theirs->GetMemory()));
}

void TGraphic::DefineProperties(TFiler& Filer) {
  Filer.DefineBinaryProperty(
      "Data", [this](TStream& S) { ReadData(S); }, [this](TStream& S) { WriteData(S); }, !GetEmpty());
}

// ---- The registries

namespace {

struct FileFormat {
  std::string Extension;
  std::string Description;
  TGraphicClass Class;
};
struct ClipboardFormat {
  UINT Format;
  TGraphicClass Class;
};
// Order matters in these lists, since searches take the first match. Others holds classes that
// have neither an extension nor a clipboard format of their own.
struct Registry {
  std::vector<FileFormat> Files;
  std::vector<ClipboardFormat> Clipboard;
  std::vector<TGraphicClass> Others;
};

// Built on the first call, so a registration made during static initialization of another unit
// already finds the built-in formats in place.
Registry& Formats() {
  static Registry registry = [] {
    Registry r;
    r.Files.push_back({"bmp", "Bitmaps", GraphicClassOf<TBitmap>()});
    r.Files.push_back({"ico", "Icons", GraphicClassOf<TIcon>()});
    r.Files.push_back({"jpg", "JPEG Image File", GraphicClassOf<TJPEGImage>()});
    r.Files.push_back({"jpeg", "JPEG Image File", GraphicClassOf<TJPEGImage>()});
    r.Clipboard.push_back({CF_BITMAP, GraphicClassOf<TBitmap>()});
    r.Clipboard.push_back({CF_DIB, GraphicClassOf<TBitmap>()});
    return r;
  }();
  return registry;
}

std::string Lower(std::string S) {
  // The cast keeps characters above 127 from reaching tolower as negative values, for which it is
  // undefined.
  for (char& c : S) c = char(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

std::string ExtensionOf(const std::string& FileName) {
  const size_t dot = FileName.find_last_of('.');
  const size_t slash = FileName.find_last_of("\\/:");
  // A dot before the last separator belongs to a folder: in "C:\pics.old\photo" the dot is at 7
  // and the slash at 11, so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(FileName.substr(dot + 1));
}

// Every class the registries know, by a test on its class record.
template <class TTest>
TGraphicClass FindGraphicClass(TTest Test) {
  for (const FileFormat& f : Formats().Files)
    if (Test(*f.Class.Info)) return f.Class;
  for (const ClipboardFormat& f : Formats().Clipboard)
    if (Test(*f.Class.Info)) return f.Class;
  for (const TGraphicClass& c : Formats().Others)
    if (Test(*c.Info)) return c;
  return {};
}

TGraphicClass ClassOfGraphic(TGraphic* Graphic) {
  // Only the exact class will do, not an ancestor: SetGraphic creates its copy from this record,
  // and the copy must have the source's class.
  const TClassInfo* info = &Graphic->ClassType();
  TGraphicClass found = FindGraphicClass([&](const TClassInfo& C) { return &C == info; });
  if (!found) throw EInvalidGraphic("Unknown picture format " + Graphic->ClassName());
  return found;
}

TGraphicClass ClassByName(const std::string& Name) {
  // Ignores case and gives an empty record for an unknown name; ReadData turns that into an error.
  return FindGraphicClass([&](const TClassInfo& C) { return SameText(C.Name(), Name); });
}

}  // namespace

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicClass GraphicClass) {
  std::string ext = Lower(Extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  auto& files = Formats().Files;
  // Keeps one entry per extension. The new entry goes to the end, so registering again also moves
  // the extension to the end of the dialog filter.
  std::erase_if(files, [&](const FileFormat& F) { return F.Extension == ext; });
  files.push_back({ext, Description, GraphicClass});
}

void TPicture::RegisterClipboardFormat(UINT Format, TGraphicClass GraphicClass) {
  auto& clip = Formats().Clipboard;
  // One class per format. PasteGraphicFromClipboard tries the formats in list order, so one
  // registered again is tried last.
  std::erase_if(clip, [&](const ClipboardFormat& F) { return F.Format == Format; });
  clip.push_back({Format, GraphicClass});
}

void TPicture::RegisterGraphicClass(TGraphicClass GraphicClass) {
  auto& others = Formats().Others;
  std::erase_if(others, [&](const TGraphicClass& C) { return C.Info == GraphicClass.Info; });
  others.push_back(GraphicClass);
}

void TPicture::UnregisterGraphicClass(const TClassInfo& GraphicClass) {
  // All three lists must be purged, because FindGraphicClass searches each of them and would
  // otherwise still find the class.
  std::erase_if(Formats().Others, [&](const TGraphicClass& C) { return C.Info->InheritsFrom(GraphicClass); });
  std::erase_if(Formats().Files, [&](const FileFormat& F) { return F.Class.Info->InheritsFrom(GraphicClass); });
  std::erase_if(Formats().Clipboard,
                [&](const ClipboardFormat& F) { return F.Class.Info->InheritsFrom(GraphicClass); });
}

bool TPicture::SupportsClipboardFormat(UINT Format) {
  for (const ClipboardFormat& f : Formats().Clipboard)
    if (f.Format == Format) return true;
  return false;
}

std::vector<UINT> TPicture::ClipboardFormats() {
  std::vector<UINT> formats;
  for (const ClipboardFormat& f : Formats().Clipboard) formats.push_back(f.Format);
  return formats;
}

TGraphicClass TPicture::FileFormatClass(const std::string& Extension) {
  // Normalized as in RegisterFileFormat, so ".BMP" and "bmp" find the same entry.
  std::string ext = Lower(Extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (const FileFormat& f : Formats().Files)
    if (f.Extension == ext) return f.Class;
  return {};
}

std::string TPicture::GraphicFilter(const TClassInfo& GraphicClass) {
  std::string all, each;
  for (const FileFormat& f : Formats().Files) {
    // For TJPEGImage with the built-in formats, all becomes "*.jpg;*.jpeg" and each gets one
    // description and mask pair for jpg, then one for jpeg.
    if (!f.Class.Info->InheritsFrom(GraphicClass)) continue;
    const std::string mask = "*." + f.Extension;
    all += (all.empty() ? "" : ";") + mask;
    each += "|" + f.Description + " (" + mask + ")|" + mask;
  }
  if (all.empty()) return {};
  return "All (" + all + ")|" + all + each;
}

std::string TPicture::GraphicExtension(const TClassInfo& GraphicClass) {
  // The earliest entry wins: TJPEGImage gives "jpg", which is registered before "jpeg".
  for (const FileFormat& f : Formats().Files)
    if (f.Class.Info->InheritsFrom(GraphicClass)) return f.Extension;
  return {};
}

// ---- TPicture

TPicture::~TPicture() = default;

// Takes ownership of the graphic, or empties the picture on nullptr. The previous graphic is freed
// here, so pointers obtained from GetGraphic, GetBitmap or GetIcon are no longer valid afterwards.
void TPicture::Replace(TOwned<TGraphic> Graphic) {
  TOwned<TGraphic> old = std::exchange(FGraphic, std::move(Graphic));
  if (TGraphic* graphic = FGraphic.get()) {
    // Overwrites handlers already set on the graphic; from here on its events reach the outside
    // through the picture.
    graphic->OnChange = [this](TObject* S) { Changed(S); };
    graphic->OnProgress = [this](TObject* S, TProgressStage St, uint8_t P, bool Rd, const TRect& R,
                                 const std::string& M) { Progress(S, St, P, Rd, R, M); };
  }
  old.reset();
  // Fired last, when the new graphic is in place and the old one is gone.
  Changed(this);
}

void TPicture::SetGraphic(TGraphic* Value) {
  if (Value == FGraphic.get()) return;
  if (!Value) {
    Replace(nullptr);
    return;
  }
  // The copy is finished before Replace, so an unregistered class or a failing Assign leaves the
  // current graphic untouched. Value stays the caller's.
  TOwned<TGraphic> copy(ClassOfGraphic(Value).Create());
  copy->Assign(Value);
  Replace(std::move(copy));
}

void TPicture::SetBitmap(TBitmap* Value) { SetGraphic(Value); }

// Keeps a graphic of the class or of a descendant, which makes the casts in GetBitmap and GetIcon
// valid. Otherwise the current graphic is discarded and OnChange fires, even though the caller
// only asked for a getter.
TGraphic* TPicture::ForceType(TGraphicClass GraphicClass) {
  if (!FGraphic || !FGraphic->ClassType().InheritsFrom(*GraphicClass.Info)) Replace(TOwned<TGraphic>(GraphicClass.Create()));
  return FGraphic.get();
}

TBitmap* TPicture::GetBitmap() { return static_cast<TBitmap*>(ForceType(GraphicClassOf<TBitmap>())); }

TIcon* TPicture::GetIcon() { return static_cast<TIcon*>(ForceType(GraphicClassOf<TIcon>())); }

int TPicture::GetWidth() const { return FGraphic ? FGraphic->GetWidth() : 0; }
int TPicture::GetHeight() const { return FGraphic ? FGraphic->GetHeight() : 0; }

void TPicture::LoadFromFile(const std::string& FileName) {
  const std::string ext = ExtensionOf(FileName);
  TGraphicClass graphicClass = FileFormatClass(ext);
  if (!graphicClass) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  TOwned<TGraphic> graphic(graphicClass.Create());
  // Replace would hook this up only after the load, too late to report its progress. OnChange
  // stays unhooked, so the picture reports a single change at the end.
  graphic->OnProgress = [this](TObject* S, TProgressStage St, uint8_t P, bool Rd, const TRect& R,
                               const std::string& M) { Progress(S, St, P, Rd, R, M); };
  graphic->LoadFromFile(FileName);
  Replace(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& FileName) {
  // The graphic writes its own format; the extension of FileName is not consulted here. Without a
  // graphic no file is created.
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  TGraphicClass graphicClass;
  // Needs no break: registration keeps each format unique, so at most one entry matches.
  for (const ClipboardFormat& f : Formats().Clipboard)
    if (f.Format == Format) graphicClass = f.Class;
  if (!graphicClass) throw EInvalidGraphic("Unsupported clipboard format");
  TOwned<TGraphic> graphic(graphicClass.Create());
  graphic->LoadFromClipboardFormat(Format, Data, Palette);
  Replace(std::move(graphic));
}

void TPicture::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  // Cleared first, so an empty picture leaves Data null, which tells the caller there is nothing
  // to place.
  Format = 0, Data = nullptr, Palette = nullptr;
  if (FGraphic) FGraphic->SaveToClipboardFormat(Format, Data, Palette);
}

void TPicture::Assign(TPersistent* Source) {
  // A source picture without a graphic empties this one, just as nullptr does. Event handlers and
  // the owner are not copied.
  if (!Source) SetGraphic(nullptr);
  else if (auto* picture = dynamic_cast<TPicture*>(Source)) SetGraphic(picture->FGraphic.get());
  else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) SetGraphic(graphic);
  else TPersistent::Assign(Source);
}

void TPicture::AssignTo(TPersistent* Dest) {
  // Lets a graphic receive the picture's content through its own Assign; an empty picture falls
  // through to the inherited handling.
  if (FGraphic && dynamic_cast<TGraphic*>(Dest)) {
    Dest->Assign(FGraphic.get());
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TPicture::Changed(TObject*) {
  // The sender is the picture, not the graphic that changed.
  if (OnChange) OnChange(this);
}

void TPicture::Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

void TPicture::DefineProperties(TFiler& Filer) {
  Filer.DefineBinaryProperty(
      "Data", [this](TStream& S) { ReadData(S); }, [this](TStream& S) { WriteData(S); },
      FGraphic && !FGraphic->GetEmpty());
}

// The stored form: the class name as a short string, then the graphic's own data.
void TPicture::ReadData(TStream& Stream) {
  uint8_t length = 0;
  Stream.ReadBuffer(&length, 1);
  std::string name(length, '\0');
  if (length) Stream.ReadBuffer(name.data(), length);
  // A zero length stands for a picture without a graphic, and no data follows it.
  if (name.empty()) {
    Replace(nullptr);
    return;
  }
  TGraphicClass graphicClass = ClassByName(name);
  if (!graphicClass) throw EInvalidGraphic("Unknown picture format " + name);
  TOwned<TGraphic> graphic(graphicClass.Create());
  graphic->ReadData(Stream);
  Replace(std::move(graphic));
}

void TPicture::WriteData(TStream& Stream) {
  const std::string name = FGraphic ? FGraphic->ClassName() : std::string();
  // The length must fit one byte; without the cap, 300 would wrap to 44 and the reader would take
  // the rest of the name for graphic data.
  const uint8_t length = uint8_t(std::min<size_t>(name.size(), 255));
  Stream.WriteBuffer(&length, 1);
  if (length) Stream.WriteBuffer(name.data(), length);
  if (FGraphic) FGraphic->WriteData(Stream);
}
