// The blocks of a GIF stream as objects: the item and list bases, colour tables with
// their global and local variants, the header (signature, logical screen descriptor and
// global colour table) and the trailer; with the unit's exception and version codes.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Colors.h"
#include "classlib/Exceptions.h"
#include "classlib/Lists.h"
#include "classlib/Persistent.h"
#include "classlib/Streams.h"

DECLARE_EXCEPTION(GIFException, EInvalidGraphic);

// The version a GIF stream is written with.
enum TGIFVersion : uint8_t { gvUnknown = 0, gv87a = 1, gv89a = 2 };

// The fewest bits that index Count colours: 0 for none, 1 for one or two, 8 up to 256.
int BitsForColors(int Count);

// One colour table entry in the file's order.
struct TGIFColor {
  uint8_t Red;
  uint8_t Green;
  uint8_t Blue;
};

namespace gif {
// The unit's own colour conversions take the three colour bytes as they stand: unlike the
// class library's ColorToRGB they do not resolve system colours.
inline TGIFColor ColorToRGB(TColor Color) { return {uint8_t(Color), uint8_t(Color >> 8), uint8_t(Color >> 16)}; }
inline TColor RGBToColor(const TGIFColor& Color) { return TColor(Color.Red | (Color.Green << 8) | (Color.Blue << 16)); }
}  // namespace gif

// How often each pixel value is used, and where each entry goes when a table is sorted.
struct TGIFColorUsage {
  int32_t Count;
  int32_t Index;
};
using TGIFUsageArray = std::array<TGIFColorUsage, 256>;
using TGIFColorRemap = std::array<uint8_t, 256>;

// The pixels that a colour table colours: every frame on the global table, or one frame
// for its local table. The GIF picture and its frames implement it.
class IGIFColorMapPixels {
 public:
  virtual ~IGIFColorMapPixels() = default;
  // Adds one to Usage[p].Count for every pixel of value p.
  virtual void CountColorUsage(TGIFUsageArray& Usage) = 0;
  // Every pixel p becomes Map[p], transparent colour indexes too.
  virtual void RemapColors(const TGIFColorRemap& Map) = 0;
  // The table's entries changed: palettes made from them are stale.
  virtual void ColorMapChanged() = 0;
};

// What the stream items ask of the GIF picture that owns them; the picture implements it.
class IGIFImage : public IGIFColorMapPixels {
 public:
  // Soft problems: the operation goes on.
  virtual void Warning(TPersistent* Sender, int Severity, const std::string& Message) = 0;
  // The version the stream is written with (gvUnknown: none can be).
  virtual TGIFVersion GetImageVersion() = 0;
  // The highest colour resolution and bits per pixel of the header and the frames.
  virtual int GetImageColorResolution() = 0;
  virtual int GetImageBitsPerPixel() = 0;
  virtual int GetFrameCount() = 0;
};

// One block of a GIF stream.
class TGIFItem : public TPersistent {
  DECLARE_CLASS(TGIFItem, TPersistent)

  explicit TGIFItem(IGIFImage* AImage) : FImage(AImage) {}

  virtual TGIFVersion RequiredVersion() { return gv87a; }
  virtual void ReportWarning(int Severity, const std::string& Text);
  virtual void SaveToStream(TStream& Stream) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
  // Creates (or replaces) the file.
  virtual void SaveToFileName(const std::string& FileName);
  // Opens the file for reading; others may read it meanwhile, but not write it.
  virtual void LoadFromFileName(const std::string& FileName);

  IGIFImage* GetImage() const { return FImage; }

 private:
  IGIFImage* FImage;
};

// An item class as a value: what the stream readers create items from.
struct TGIFItemClass {
  const TClassInfo* Info;
  TGIFItem* (*Create)(IGIFImage* AImage);
};
template <class T>
TGIFItemClass GIFItemClassOf() {
  return {&T::StaticClass(), [](IGIFImage* AImage) -> TGIFItem* { return NewObject<T>(AImage); }};
}

// An owning, ordered list of items.
class TGIFList : public TPersistent {
  DECLARE_CLASS(TGIFList, TPersistent)

  explicit TGIFList(IGIFImage* AImage);
  ~TGIFList() override;

  TGIFItem* ItemAt(int Index) const { return static_cast<TGIFItem*>(FItems->GetItems(Index)); }
  int ItemCount() const { return FItems->GetCount(); }
  int AppendItem(TGIFItem* Item) { return FItems->Add(Item); }
  // Takes the item out and frees it.
  void DeleteItem(int Index);
  // Takes the item out; the caller owns it then.
  void RemoveItem(TGIFItem* Item) { FItems->Remove(Item); }
  void ClearItems();

  virtual void ReportWarning(int Severity, const std::string& Text);
  virtual void SaveToStream(TStream& Stream);
  virtual void LoadFromStream(TStream& Stream, TObject* Parent) = 0;

  IGIFImage* GetImage() const { return FImage; }

 private:
  TOwned<TList> FItems;
  IGIFImage* FImage;
};

// A colour table of up to 256 entries.
class TGIFColorMap : public TPersistent {
  DECLARE_CLASS(TGIFColorMap, TPersistent)

  // Its owner goes with it, so the destructor sends no change notice.
  TGIFColorMap() = default;

  void Assign(TPersistent* Source) override;

  virtual void ReportWarning(int Severity, const std::string& Text) = 0;
  virtual void CountUsage(TGIFUsageArray& Usage) = 0;
  virtual void RemapPixels(const TGIFColorRemap& Map) = 0;
  // Orders the entries by falling use and drops those that no pixel uses; false when
  // the table has nothing to sort.
  virtual bool SortByUsage();
  virtual void TableChanged() = 0;

  void ClearTable();
  // Room for N entries: 16, or N rounded up to a multiple of 32, at most 256.
  void Reserve(int N);
  int AppendColor(TColor Color);
  int AppendColorOnce(TColor Color);
  // A sorted table gives the first match, an unsorted one the last; -1 when none.
  int FindColor(TColor Color) const;
  void RemoveColor(int Index);
  // A bad index warns and gives entry 0.
  TColor ColorAt(int Index);

  void ReadPalette(HPALETTE Palette);
  void ReadColorTable(const RGBQUAD* Entries, int N);
  // The colour table of the DIB selected into the device context.
  void ReadDIBColors(HDC DC);
  // A new logical palette of the entries, or nullptr for an empty table; the caller
  // deletes it.
  HPALETTE MakePalette() const;

  // The entries, padded with black to a power of two.
  void WriteTable(TStream& Stream) const;
  void ReadTable(TStream& Stream, int N);

  int GetCount() const { return FCount; }
  int GetCapacity() const { return FCapacity; }
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value) { FSorted = Value; }
  int BitsPerPixel() const { return BitsForColors(FCount); }
  const TGIFColor* Data() const { return FEntries.data(); }

 protected:
  // The common sort; the variants decide when it runs.
  bool SortTable();

 private:
  std::vector<TGIFColor> FEntries;  // FCapacity entries
  int FCount = 0;
  int FCapacity = 0;
  bool FSorted = false;
};

class TGIFHeader;

// The table of the logical screen, for every frame without one of its own.
class TGIFGlobalColorMap : public TGIFColorMap {
  DECLARE_CLASS(TGIFGlobalColorMap, TGIFColorMap)

  explicit TGIFGlobalColorMap(TGIFHeader* AHeader) : FHeader(AHeader) {}

  void ReportWarning(int Severity, const std::string& Text) override;
  void CountUsage(TGIFUsageArray& Usage) override;
  void RemapPixels(const TGIFColorRemap& Map) override;
  bool SortByUsage() override;
  void TableChanged() override;

  TGIFHeader* GetHeader() const { return FHeader; }

 private:
  IGIFImage* Image() const;
  TGIFHeader* FHeader;
};

// A frame's own table.
class TGIFLocalColorMap : public TGIFColorMap {
  DECLARE_CLASS(TGIFLocalColorMap, TGIFColorMap)

  // The frame is the item that owns the table and the pixels that it colours.
  TGIFLocalColorMap(TGIFItem* AFrame, IGIFColorMapPixels* APixels) : FFrame(AFrame), FPixels(APixels) {}

  void ReportWarning(int Severity, const std::string& Text) override;
  void CountUsage(TGIFUsageArray& Usage) override;
  void RemapPixels(const TGIFColorRemap& Map) override;
  void TableChanged() override;

  TGIFItem* GetFrame() const { return FFrame; }

 private:
  TGIFItem* FFrame;
  IGIFColorMapPixels* FPixels;
};

// The logical screen descriptor as the file holds it.
struct TGIFScreenDescriptor {
  uint16_t ScreenWidth;
  uint16_t ScreenHeight;
  uint8_t PackedFields;  // bit 7 table present, 4-6 resolution, 3 sorted, 0-2 table size
  uint8_t BackgroundColorIndex;
  uint8_t AspectRatio;
};

// The signature, the logical screen descriptor and the global colour table.
class TGIFHeader : public TGIFItem {
  DECLARE_CLASS(TGIFHeader, TGIFItem)

  explicit TGIFHeader(IGIFImage* AImage);
  ~TGIFHeader() override;

  void Assign(TPersistent* Source) override;
  TGIFVersion RequiredVersion() override;
  void SaveToStream(TStream& Stream) override;
  // Lenient: the signature in any case, or 4 bytes further on; the version unchecked.
  void LoadFromStream(TStream& Stream) override;

  void ClearHeader();
  // Sets the packed fields from the table and the image.
  void PrepareFields();

  TGIFGlobalColorMap* GetColorMap() const { return FColorMap; }
  TColor BackgroundColor() { return FColorMap->ColorAt(FDescriptor.BackgroundColorIndex); }
  int BitsPerPixel() const { return FColorMap->BitsPerPixel(); }
  int ColorResolution() const { return BitsPerPixel() - 1; }

  uint16_t GetWidth() const { return FDescriptor.ScreenWidth; }
  void SetWidth(uint16_t Value) { FDescriptor.ScreenWidth = Value; }
  uint16_t GetHeight() const { return FDescriptor.ScreenHeight; }
  void SetHeight(uint16_t Value) { FDescriptor.ScreenHeight = Value; }
  uint8_t GetPackedFields() const { return FDescriptor.PackedFields; }
  uint8_t GetBackgroundColorIndex() const { return FDescriptor.BackgroundColorIndex; }
  void SetBackgroundColorIndex(uint8_t Value) { FDescriptor.BackgroundColorIndex = Value; }
  uint8_t GetAspectRatio() const { return FDescriptor.AspectRatio; }
  void SetAspectRatio(uint8_t Value) { FDescriptor.AspectRatio = Value; }

 private:
  TGIFScreenDescriptor FDescriptor{};
  TGIFGlobalColorMap* FColorMap;
};

// The end of a GIF stream.
class TGIFTrailer : public TGIFItem {
  DECLARE_CLASS(TGIFTrailer, TGIFItem)
  using TGIFItem::TGIFItem;

  void SaveToStream(TStream& Stream) override;
  // A stream that has ended is accepted; another byte than ";" warns.
  void LoadFromStream(TStream& Stream) override;
};

// Reads exactly Count bytes; GIFException "Premature end of data" otherwise.
void ReadGIFBytes(TStream& Stream, void* Buffer, int32_t Count);
