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
using TProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, uint8_t PercentDone,
                                          bool RedrawNow, const TRect& R, const std::string& Msg)>;

class TGraphic : public TPersistent {
  DECLARE_CLASS(TGraphic, TPersistent)

  virtual bool GetEmpty() = 0;
  virtual int GetWidth() = 0;
  virtual void SetWidth(int Value) = 0;
  virtual int GetHeight() = 0;
  virtual void SetHeight(int Value) = 0;
  virtual bool GetTransparent() { return FTransparent; }
  virtual void SetTransparent(bool Value);
  virtual HPALETTE GetPalette() { return nullptr; }
  virtual void SetPalette(HPALETTE) {}
  bool GetModified() const { return FModified; }
  void SetModified(bool Value);
  bool GetPaletteModified() const { return FPaletteModified; }
  void SetPaletteModified(bool Value) { FPaletteModified = Value; }

  // Paints the graphic into r of canvas (stretching). TCanvas::Draw and StretchDraw
  // come here.
  virtual void Draw(TCanvas* Canvas, const TRect& R) = 0;

  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  virtual void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) = 0;
  virtual void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) = 0;

  // Whether other holds the same picture: same class and the same stored bytes.
  virtual bool Equals(TGraphic* Other);

  // Stored forms: the graphic's bytes as the binary property "Data".
  void DefineProperties(TFiler& Filer) override;
  virtual void ReadData(TStream& Stream) { LoadFromStream(Stream); }
  virtual void WriteData(TStream& Stream) { SaveToStream(Stream); }

  virtual void Changed(TObject* Sender);
  virtual void Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg);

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
  TGraphic* GetGraphic() const { return FGraphic.get(); }
  void SetGraphic(TGraphic* Value);
  // The graphic as a bitmap (or icon): an empty one replaces a graphic of another kind.
  TBitmap* GetBitmap();
  void SetBitmap(TBitmap* Value);
  TIcon* GetIcon();
  int GetWidth() const;
  int GetHeight() const;

  // Chooses the graphic class by the file's extension. An unknown extension raises
  // EInvalidGraphic "Unknown picture file extension (.xyz)".
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette);
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette);

  void Assign(TPersistent* Source) override;
  void DefineProperties(TFiler& Filer) override;
  TPersistent* GetOwner() const override { return FOwner; }
  void SetOwner(TPersistent* Owner) { FOwner = Owner; }

  // The file-format registry: extension without the dot, case-insensitive. A later
  // registration of an extension replaces the earlier one.
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicClass GraphicClass);
  static void RegisterClipboardFormat(UINT Format, TGraphicClass GraphicClass);
  // Makes a class known without a file or clipboard format, so that pictures can copy
  // its graphics and stored forms can name it.
  static void RegisterGraphicClass(TGraphicClass GraphicClass);
  // Removes every file and clipboard format of that class (or of its descendants).
  static void UnregisterGraphicClass(const TClassInfo& GraphicClass);
  static bool SupportsClipboardFormat(UINT Format);
  // The registered clipboard formats, earliest registration first.
  static std::vector<UINT> ClipboardFormats();
  // The class registered for an extension, or an empty record.
  static TGraphicClass FileFormatClass(const std::string& Extension);
  // Open-dialog filter of the formats of graphicClass and its descendants:
  // "All (*.bmp;*.jpg)|*.bmp;*.jpg|Bitmaps (*.bmp)|*.bmp|...".
  static std::string GraphicFilter(const TClassInfo& GraphicClass);
  static std::string GraphicExtension(const TClassInfo& GraphicClass);  // "bmp"

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  void AssignTo(TPersistent* Dest) override;
  virtual void Changed(TObject* Sender);
  virtual void Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg);

 private:
  void Replace(TOwned<TGraphic> Graphic);
  TGraphic* ForceType(TGraphicClass GraphicClass);
  void ReadData(TStream& Stream);
  void WriteData(TStream& Stream);

  TOwned<TGraphic> FGraphic;
  TPersistent* FOwner = nullptr;
};
