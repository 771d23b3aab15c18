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

void TGraphic::SetTransparent(bool value) {
  if (ChangeValue(FTransparent, value)) Changed(this);
}

void TGraphic::SetModified(bool value) {
  if (value) Changed(this);
  else FModified = false;
}

void TGraphic::Changed(TObject*) {
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                        const TRect& r, const std::string& msg) {
  if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  TOwned<TFileStream> stream(new TFileStream(fileName, fmOpenRead | fmShareDenyWrite));
  LoadFromStream(*stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  TOwned<TFileStream> stream(new TFileStream(fileName, fmCreate));
  SaveToStream(*stream);
}

bool TGraphic::Equals(TGraphic* other) {
  if (!other || &other->ClassType() != &ClassType()) return false;
  if (GetEmpty() || other->GetEmpty()) return GetEmpty() && other->GetEmpty();
  TOwned<TMemoryStream> mine(new TMemoryStream), theirs(new TMemoryStream);
  WriteData(*mine);
  other->WriteData(*theirs);
  return mine->GetSize() == theirs->GetSize() &&
         std::equal(static_cast<uint8_t*>(mine->GetMemory()), static_cast<uint8_t*>(mine->GetMemory()) + mine->GetSize(),
                    static_cast<uint8_t*>(theirs->GetMemory()));
}

void TGraphic::DefineProperties(TFiler& filer) {
  filer.DefineBinaryProperty(
      "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, !GetEmpty());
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
struct Registry {
  std::vector<FileFormat> Files;
  std::vector<ClipboardFormat> Clipboard;
  std::vector<TGraphicClass> Others;
};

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

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ExtensionOf(const std::string& fileName) {
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of("\\/:");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(fileName.substr(dot + 1));
}

// Every class the registries know, by a test on its class record.
template <class Test>
TGraphicClass FindGraphicClass(Test test) {
  for (const FileFormat& f : Formats().Files)
    if (test(*f.Class.Info)) return f.Class;
  for (const ClipboardFormat& f : Formats().Clipboard)
    if (test(*f.Class.Info)) return f.Class;
  for (const TGraphicClass& c : Formats().Others)
    if (test(*c.Info)) return c;
  return {};
}

TGraphicClass ClassOfGraphic(TGraphic* graphic) {
  const TClassInfo* info = &graphic->ClassType();
  TGraphicClass found = FindGraphicClass([&](const TClassInfo& c) { return &c == info; });
  if (!found) throw EInvalidGraphic("Unknown picture format " + graphic->ClassName());
  return found;
}

TGraphicClass ClassByName(const std::string& name) {
  return FindGraphicClass([&](const TClassInfo& c) { return SameText(c.Name(), name); });
}

}  // namespace

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicClass graphicClass) {
  std::string ext = Lower(extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  auto& files = Formats().Files;
  std::erase_if(files, [&](const FileFormat& f) { return f.Extension == ext; });
  files.push_back({ext, description, graphicClass});
}

void TPicture::RegisterClipboardFormat(UINT format, TGraphicClass graphicClass) {
  auto& clip = Formats().Clipboard;
  std::erase_if(clip, [&](const ClipboardFormat& f) { return f.Format == format; });
  clip.push_back({format, graphicClass});
}

void TPicture::RegisterGraphicClass(TGraphicClass graphicClass) {
  auto& others = Formats().Others;
  std::erase_if(others, [&](const TGraphicClass& c) { return c.Info == graphicClass.Info; });
  others.push_back(graphicClass);
}

void TPicture::UnregisterGraphicClass(const TClassInfo& graphicClass) {
  std::erase_if(Formats().Others, [&](const TGraphicClass& c) { return c.Info->InheritsFrom(graphicClass); });
  std::erase_if(Formats().Files, [&](const FileFormat& f) { return f.Class.Info->InheritsFrom(graphicClass); });
  std::erase_if(Formats().Clipboard,
                [&](const ClipboardFormat& f) { return f.Class.Info->InheritsFrom(graphicClass); });
}

bool TPicture::SupportsClipboardFormat(UINT format) {
  for (const ClipboardFormat& f : Formats().Clipboard)
    if (f.Format == format) return true;
  return false;
}

std::vector<UINT> TPicture::ClipboardFormats() {
  std::vector<UINT> formats;
  for (const ClipboardFormat& f : Formats().Clipboard) formats.push_back(f.Format);
  return formats;
}

TGraphicClass TPicture::FileFormatClass(const std::string& extension) {
  std::string ext = Lower(extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (const FileFormat& f : Formats().Files)
    if (f.Extension == ext) return f.Class;
  return {};
}

std::string TPicture::GraphicFilter(const TClassInfo& graphicClass) {
  std::string all, each;
  for (const FileFormat& f : Formats().Files) {
    if (!f.Class.Info->InheritsFrom(graphicClass)) continue;
    const std::string mask = "*." + f.Extension;
    all += (all.empty() ? "" : ";") + mask;
    each += "|" + f.Description + " (" + mask + ")|" + mask;
  }
  if (all.empty()) return {};
  return "All (" + all + ")|" + all + each;
}

std::string TPicture::GraphicExtension(const TClassInfo& graphicClass) {
  for (const FileFormat& f : Formats().Files)
    if (f.Class.Info->InheritsFrom(graphicClass)) return f.Extension;
  return {};
}

// ---- TPicture

TPicture::~TPicture() {
  if (FGraphic) FGraphic->Free();
}

void TPicture::Replace(TGraphic* graphic) {
  TGraphic* old = FGraphic;
  FGraphic = graphic;
  if (graphic) {
    graphic->OnChange = [this](TObject* s) { Changed(s); };
    graphic->OnProgress = [this](TObject* s, TProgressStage st, uint8_t p, bool rd, const TRect& r,
                                 const std::string& m) { Progress(s, st, p, rd, r, m); };
  }
  if (old) old->Free();
  Changed(this);
}

void TPicture::SetGraphic(TGraphic* value) {
  if (value == FGraphic) return;
  if (!value) {
    Replace(nullptr);
    return;
  }
  TOwned<TGraphic> copy(ClassOfGraphic(value).Create());
  copy->Assign(value);
  Replace(copy.release());
}

void TPicture::SetBitmap(TBitmap* value) { SetGraphic(value); }

TGraphic* TPicture::ForceType(TGraphicClass graphicClass) {
  if (!FGraphic || !FGraphic->ClassType().InheritsFrom(*graphicClass.Info)) Replace(graphicClass.Create());
  return FGraphic;
}

TBitmap* TPicture::GetBitmap() { return static_cast<TBitmap*>(ForceType(GraphicClassOf<TBitmap>())); }

TIcon* TPicture::GetIcon() { return static_cast<TIcon*>(ForceType(GraphicClassOf<TIcon>())); }

int TPicture::GetWidth() const { return FGraphic ? FGraphic->GetWidth() : 0; }
int TPicture::GetHeight() const { return FGraphic ? FGraphic->GetHeight() : 0; }

void TPicture::LoadFromFile(const std::string& fileName) {
  const std::string ext = ExtensionOf(fileName);
  TGraphicClass graphicClass = FileFormatClass(ext);
  if (!graphicClass) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  TOwned<TGraphic> graphic(graphicClass.Create());
  graphic->OnProgress = [this](TObject* s, TProgressStage st, uint8_t p, bool rd, const TRect& r,
                               const std::string& m) { Progress(s, st, p, rd, r, m); };
  graphic->LoadFromFile(fileName);
  Replace(graphic.release());
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (FGraphic) FGraphic->SaveToFile(fileName);
}

void TPicture::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  TGraphicClass graphicClass;
  for (const ClipboardFormat& f : Formats().Clipboard)
    if (f.Format == format) graphicClass = f.Class;
  if (!graphicClass) throw EInvalidGraphic("Unsupported clipboard format");
  TOwned<TGraphic> graphic(graphicClass.Create());
  graphic->LoadFromClipboardFormat(format, data, palette);
  Replace(graphic.release());
}

void TPicture::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  format = 0, data = nullptr, palette = nullptr;
  if (FGraphic) FGraphic->SaveToClipboardFormat(format, data, palette);
}

void TPicture::Assign(TPersistent* source) {
  if (!source) SetGraphic(nullptr);
  else if (auto* picture = dynamic_cast<TPicture*>(source)) SetGraphic(picture->FGraphic);
  else if (auto* graphic = dynamic_cast<TGraphic*>(source)) SetGraphic(graphic);
  else TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) {
  if (FGraphic && dynamic_cast<TGraphic*>(dest)) {
    dest->Assign(FGraphic);
    return;
  }
  TPersistent::AssignTo(dest);
}

void TPicture::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

void TPicture::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                        const TRect& r, const std::string& msg) {
  if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

void TPicture::DefineProperties(TFiler& filer) {
  filer.DefineBinaryProperty(
      "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); },
      FGraphic && !FGraphic->GetEmpty());
}

// The stored form: the class name as a short string, then the graphic's own data.
void TPicture::ReadData(TStream& stream) {
  uint8_t length = 0;
  stream.ReadBuffer(&length, 1);
  std::string name(length, '\0');
  if (length) stream.ReadBuffer(name.data(), length);
  if (name.empty()) {
    Replace(nullptr);
    return;
  }
  TGraphicClass graphicClass = ClassByName(name);
  if (!graphicClass) throw EInvalidGraphic("Unknown picture format " + name);
  TOwned<TGraphic> graphic(graphicClass.Create());
  graphic->ReadData(stream);
  Replace(graphic.release());
}

void TPicture::WriteData(TStream& stream) {
  const std::string name = FGraphic ? FGraphic->ClassName() : std::string();
  const uint8_t length = uint8_t(std::min<size_t>(name.size(), 255));
  stream.WriteBuffer(&length, 1);
  if (length) stream.WriteBuffer(name.data(), length);
  if (FGraphic) FGraphic->WriteData(stream);
}
