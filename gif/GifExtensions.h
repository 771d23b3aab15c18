// The extension blocks in front of a frame's image (graphic control, plain text, comment,
// application extensions with the looping extension), the registries that choose a class
// for a block by its label and application identifier, and text as data sub-blocks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/GifItems.h"

class TGIFSubImage;
class TGIFExtension;

// Each line as sub-blocks of at most 255 bytes, then one zero byte.
void WriteTextBlocks(TStream& Stream, const std::vector<std::string>& Lines);
// Every sub-block up to a zero length (or the end of the stream) becomes one line, cut at
// its first zero byte.
void ReadTextBlocks(TStream& Stream, std::vector<std::string>& Lines);
void WriteGIFByte(TStream& Stream, uint8_t Value);
// False at the end of the stream.
bool ReadGIFByte(TStream& Stream, uint8_t& Value);

// An extension class as a value: its factory, and the class that should load a block
// that this class was chosen for (the stream stands after the label; it may be moved).
struct TGIFExtensionClass {
  const TClassInfo* Info = nullptr;
  TGIFExtension* (*Create)(TGIFSubImage* AFrame) = nullptr;
  TGIFExtensionClass (*SelectSubclass)(TStream& Stream) = nullptr;
  explicit operator bool() const { return Info != nullptr; }
  bool operator==(const TGIFExtensionClass& Other) const { return Info == Other.Info; }
};

// The class for the block whose label the stream stands at; the stream stays where it is.
TGIFExtensionClass FindExtensionClass(TStream& Stream);

class TGIFExtension : public TGIFItem {
  DECLARE_CLASS(TGIFExtension, TGIFItem)

  explicit TGIFExtension(TGIFSubImage* AFrame);
  // Leaves its frame's extension list.
  ~TGIFExtension() override;

  virtual uint8_t ExtensionLabel() const = 0;
  TGIFVersion RequiredVersion() override { return gv89a; }
  TGIFSubImage* GetFrame() const { return FFrame; }

 protected:
  void WriteIntroducer(TStream& Stream);
  // "!" and this class's label; GIFException otherwise.
  void ReadIntroducer(TStream& Stream);

 private:
  TGIFSubImage* FFrame;
};

// Disposal methods.
enum : uint8_t { dmNone = 0, dmNoDisposal = 1, dmBackground = 2, dmPrevious = 3 };

class TGIFGraphicControlExtension : public TGIFExtension {
  DECLARE_CLASS(TGIFGraphicControlExtension, TGIFExtension)

  // The frame's graphic control extension unless it has one.
  explicit TGIFGraphicControlExtension(TGIFSubImage* AFrame);
  ~TGIFGraphicControlExtension() override;

  uint8_t ExtensionLabel() const override { return 0xF9; }
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  bool GetTransparentFlag() const { return FBlock[1] & 1; }
  // The frame's transparency follows.
  void SetTransparentFlag(bool Value);
  uint8_t GetTransparentIndex() const { return FBlock[4]; }
  // An index past the frame's table warns "Invalid color index" and stores 0.
  void SetTransparentIndex(uint8_t Value);
  // Hundredths of a second.
  uint16_t GetDelayTime() const { return uint16_t(FBlock[2] | FBlock[3] << 8); }
  void SetDelayTime(uint16_t Value);
  bool GetWaitForInput() const { return FBlock[1] & 2; }
  uint8_t GetDisposalMethod() const { return (FBlock[1] >> 2) & 7; }
  void SetDisposalMethod(uint8_t Value);

 private:
  friend class TGIFSubImage;
  // Block size, packed fields, delay (2 bytes), transparent index, terminator.
  std::array<uint8_t, 6> FBlock{4, 0, 0, 0, 0, 0};
};

class TGIFTextExtension : public TGIFExtension {
  DECLARE_CLASS(TGIFTextExtension, TGIFExtension)
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return 0x01; }
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  std::vector<std::string> Lines;
  // Block size, grid left, top, width, height (2 bytes each), cell width and height,
  // foreground and background colour index.
  std::array<uint8_t, 13> Block{12};
};

class TGIFCommentExtension : public TGIFExtension {
  DECLARE_CLASS(TGIFCommentExtension, TGIFExtension)
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return 0xFE; }
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  std::vector<std::string> Lines;
};

using TGIFApplicationId = std::array<uint8_t, 11>;  // 8 identifier and 3 authentication bytes

// An application extension: the identifier and the application's data. A block whose
// size is none of 10 and 11 loads as an unknown application's.
class TGIFApplicationExtension : public TGIFExtension {
  DECLARE_CLASS(TGIFApplicationExtension, TGIFExtension)
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return 0xFF; }
  void SaveToStream(TStream& Stream) override;
  // A block size below 10: "Unsupported Application Extension block size".
  void LoadFromStream(TStream& Stream) override;
  static TGIFExtensionClass SelectSubclass(TStream& Stream);

  TGIFApplicationId Identifier{};
  // The block as the file had it, written back so: 10 identifier bytes in some files,
  // more than 11 in others.
  uint8_t IdentifierSize = 11;
  std::vector<uint8_t> HeaderSurplus;

 protected:
  // The data sub-blocks and their terminator; this base keeps no data.
  virtual void SaveAppData(TStream& Stream);
  virtual void LoadAppData(TStream& Stream);
};

// A data sub-block.
struct TGIFBlock {
  std::vector<uint8_t> Data;  // 0 to 255 bytes
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
  DECLARE_CLASS(TGIFUnknownAppExtension, TGIFApplicationExtension)
  using TGIFApplicationExtension::TGIFApplicationExtension;

  std::vector<TGIFBlock> Blocks;

 protected:
  void SaveAppData(TStream& Stream) override;
  void LoadAppData(TStream& Stream) override;
};

// "NETSCAPE2.0" (or "ANIMEXTS1.0"): how often an animation repeats.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
  DECLARE_CLASS(TGIFAppExtNSLoop, TGIFApplicationExtension)
  explicit TGIFAppExtNSLoop(TGIFSubImage* AFrame);

  uint16_t LoopCount = 0;  // 0: for ever
  uint32_t BufferSize = 0;

 protected:
  void SaveAppData(TStream& Stream) override;
  // A loop sub-block shorter than 3, or a buffer sub-block shorter than 5: "Invalid GIF
  // data".
  void LoadAppData(TStream& Stream) override;
};

// A frame's extensions, in stream order.
class TGIFExtensionList : public TGIFList {
  DECLARE_CLASS(TGIFExtensionList, TGIFList)
  using TGIFList::TGIFList;

  TGIFExtension* ExtensionAt(int Index) const { return static_cast<TGIFExtension*>(ItemAt(Index)); }
  // The "!" blocks up to the image descriptor or the trailer, for the frame Parent.
  void LoadFromStream(TStream& Stream, TObject* Parent) override;
};

template <class T>
TGIFExtensionClass GIFExtensionClassOf() {
  return {&T::StaticClass(), [](TGIFSubImage* AFrame) -> TGIFExtension* { return NewObject<T>(AFrame); },
          [](TStream&) { return GIFExtensionClassOf<T>(); }};
}
