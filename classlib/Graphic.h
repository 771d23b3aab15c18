// Pictures in general: the abstract graphic, the picture that holds one of any kind,
// and the registries of file formats and clipboard formats that pick the kind.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Component.h"
#include "Persistent.h"
#include "Types.h"

class TCanvas;
class TStream;
class TBitmap;
class TIcon;

enum TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TObject* sender, TProgressStage stage, uint8_t percentDone,
                                          bool redrawNow, const TRect& r, const std::string& msg)>;

class TGraphic : public TPersistent {
  DECLARE_CLASS(TGraphic, TPersistent)

  virtual bool GetEmpty() = 0;
  virtual int GetWidth() = 0;
  virtual void SetWidth(int value) = 0;
  virtual int GetHeight() = 0;
  virtual void SetHeight(int value) = 0;
  virtual bool GetTransparent() { return FTransparent; }
  virtual void SetTransparent(bool value);
  virtual HPALETTE GetPalette() { return nullptr; }
  virtual void SetPalette(HPALETTE) {}
  bool GetModified() const { return FModified; }
  void SetModified(bool value);
  bool GetPaletteModified() const { return FPaletteModified; }
  void SetPaletteModified(bool value) { FPaletteModified = value; }

  // Paints the graphic into r of canvas (stretching). TCanvas::Draw and StretchDraw
  // come here.
  virtual void Draw(TCanvas* canvas, const TRect& r) = 0;

  virtual void LoadFromFile(const std::string& fileName);
  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) = 0;
  virtual void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) = 0;

  // Whether other holds the same picture: same class and the same stored bytes.
  virtual bool Equals(TGraphic* other);

  // Stored forms: the graphic's bytes as the binary property "Data".
  void DefineProperties(TFiler& filer) override;
  virtual void ReadData(TStream& stream) { LoadFromStream(stream); }
  virtual void WriteData(TStream& stream) { SaveToStream(stream); }

  virtual void Changed(TObject* sender);
  virtual void Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                        const TRect& r, const std::string& msg);

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  bool FTransparent = false;

 private:
  bool FModified = false;
  bool FPaletteModified = false;
};

// A kind of graphic as the registries know it: its class and a factory.
struct TGraphicClass {
  const TClassInfo* Info = nullptr;
  TGraphic* (*Create)() = nullptr;
  explicit operator bool() const { return Info != nullptr; }
};
template <class T>
TGraphicClass GraphicClassOf() {
  return {&T::StaticClass(), []() -> TGraphic* { return NewObject<T>(); }};
}

class TPicture : public TPersistent {
  DECLARE_CLASS(TPicture, TPersistent)
  TPicture() = default;
  ~TPicture() override;

  // The graphic held, or nullptr. Setting takes a copy of the same class.
  TGraphic* GetGraphic() const { return FGraphic; }
  void SetGraphic(TGraphic* value);
  // The graphic as a bitmap (or icon): an empty one replaces a graphic of another kind.
  TBitmap* GetBitmap();
  void SetBitmap(TBitmap* value);
  TIcon* GetIcon();
  int GetWidth() const;
  int GetHeight() const;

  // Chooses the graphic class by the file's extension. An unknown extension raises
  // EInvalidGraphic "Unknown picture file extension (.xyz)".
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette);
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette);

  void Assign(TPersistent* source) override;
  void DefineProperties(TFiler& filer) override;
  TPersistent* GetOwner() override { return FOwner; }
  void SetOwner(TPersistent* owner) { FOwner = owner; }

  // The file-format registry: extension without the dot, case-insensitive. A later
  // registration of an extension replaces the earlier one.
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 TGraphicClass graphicClass);
  static void RegisterClipboardFormat(UINT format, TGraphicClass graphicClass);
  // Makes a class known without a file or clipboard format, so that pictures can copy
  // its graphics and stored forms can name it.
  static void RegisterGraphicClass(TGraphicClass graphicClass);
  // Removes every file and clipboard format of that class (or of its descendants).
  static void UnregisterGraphicClass(const TClassInfo& graphicClass);
  static bool SupportsClipboardFormat(UINT format);
  // The registered clipboard formats, earliest registration first.
  static std::vector<UINT> ClipboardFormats();
  // The class registered for an extension, or an empty record.
  static TGraphicClass FileFormatClass(const std::string& extension);
  // Open-dialog filter of the formats of graphicClass and its descendants:
  // "All (*.bmp;*.jpg)|*.bmp;*.jpg|Bitmaps (*.bmp)|*.bmp|...".
  static std::string GraphicFilter(const TClassInfo& graphicClass);
  static std::string GraphicExtension(const TClassInfo& graphicClass);  // "bmp"

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  void AssignTo(TPersistent* dest) override;
  virtual void Changed(TObject* sender);
  virtual void Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                        const TRect& r, const std::string& msg);

 private:
  void Replace(TGraphic* graphic);  // takes ownership
  TGraphic* ForceType(TGraphicClass graphicClass);
  void ReadData(TStream& stream);
  void WriteData(TStream& stream);

  TGraphic* FGraphic = nullptr;
  TPersistent* FOwner = nullptr;
};
