/*
 * Reads and writes the extension blocks that stand in front of a frame's image. On loading, the
 * frame's list peeks at a block's label to choose a class, application blocks choose once more by
 * their identifier, and the new object then reads its block again from the 0x21 introducer. Saving
 * goes the same way: introducer, fixed header, then data sub-blocks closed by a zero byte. A
 * graphic control extension also shares state with its frame, whose control pointer and
 * transparency flag are updated from here.
 */
#include "GifExtensions.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gif/GifFrame.h"

IMPLEMENT_CLASS(TGIFExtension, TGIFItem)
IMPLEMENT_CLASS(TGIFGraphicControlExtension, TGIFExtension)
IMPLEMENT_CLASS(TGIFTextExtension, TGIFExtension)
IMPLEMENT_CLASS(TGIFCommentExtension, TGIFExtension)
IMPLEMENT_CLASS(TGIFApplicationExtension, TGIFExtension)
IMPLEMENT_CLASS(TGIFUnknownAppExtension, TGIFApplicationExtension)
IMPLEMENT_CLASS(TGIFAppExtNSLoop, TGIFApplicationExtension)
IMPLEMENT_CLASS(TGIFExtensionList, TGIFList)

// ---- Stream routines ----

void WriteGIFByte(TStream& Stream, uint8_t Value) { Stream.WriteBuffer(&Value, 1); }

bool ReadGIFByte(TStream& Stream, uint8_t& Value) { return Stream.Read(&Value, 1) == 1; }

void WriteTextBlocks(TStream& Stream, const std::vector<std::string>& Lines) {
  for (const std::string& line : Lines)
    for (size_t at = 0; at < line.size(); at += 255) {
      // The length must fit one byte, so a line of 600 bytes goes out as 255, 255 and 90 and reads
      // back as three lines. An empty line writes nothing, because a zero length would end the
      // whole text.
      const size_t n = std::min<size_t>(255, line.size() - at);
      WriteGIFByte(Stream, uint8_t(n));
      Stream.WriteBuffer(line.data() + at, int32_t(n));
    }
  WriteGIFByte(Stream, 0);
}

void ReadTextBlocks(TStream& Stream, std::vector<std::string>& Lines) {
  Lines.clear();
  uint8_t length;
  while (ReadGIFByte(Stream, length) && length) {
    // The length is a single byte, so 255 bytes hold the largest sub-block.
    char block[255];
    ReadGIFBytes(Stream, block, length);
    Lines.emplace_back(block, std::find(block, block + length, '\0'));
  }
}

// ---- Registries ----

namespace {

struct TLabelEntry {
  uint8_t Label;
  TGIFExtensionClass Class;
};

struct TAppEntry {
  TGIFApplicationId Identifier;
  TGIFExtensionClass Class;
};

// Copies exactly 11 bytes without the closing zero, so Text must have at least 11 characters.
TGIFApplicationId IdOf(const char* Text) {
  TGIFApplicationId id{};
  std::memcpy(id.data(), Text, id.size());
  return id;
}

// The default selector returns its own class, which ends the search at once. This one replaces it
// so that FindExtensionClass goes on to the application identifier.
TGIFExtensionClass ApplicationClass() {
  TGIFExtensionClass c = GIFExtensionClassOf<TGIFApplicationExtension>();
  c.SelectSubclass = &TGIFApplicationExtension::SelectSubclass;
  return c;
}

const std::vector<TLabelEntry>& ExtensionRegistry() {
  // Built on the first call, so the table does not depend on the order in which static objects of
  // different files are initialized.
  static const std::vector<TLabelEntry> entries = {
      {0x01, GIFExtensionClassOf<TGIFTextExtension>()},
      {0xF9, GIFExtensionClassOf<TGIFGraphicControlExtension>()},
      {0xFE, GIFExtensionClassOf<TGIFCommentExtension>()},
      {0xFF, ApplicationClass()},
  };
  return entries;
}

const std::vector<TAppEntry>& AppExtensionRegistry() {
  static const std::vector<TAppEntry> entries = {
      {IdOf("NETSCAPE2.0"), GIFExtensionClassOf<TGIFAppExtNSLoop>()},
      {IdOf("ANIMEXTS1.0"), GIFExtensionClassOf<TGIFAppExtNSLoop>()},
  };
  return entries;
}

}  // namespace

TGIFExtensionClass FindExtensionClass(TStream& Stream) {
  const int64_t start = Stream.GetPosition();
  TGIFExtensionClass found;
  uint8_t label;
  if (ReadGIFByte(Stream, label)) {
    const auto& entries = ExtensionRegistry();
    // Searched from the back: an entry added later for the same label takes precedence.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->Label == label) {
        found = it->Class;
        break;
      }
    // Each class may name a more specific one until a class names itself. For label 0xFF and
    // "NETSCAPE2.0" the application class returns the looping class, which returns itself and ends
    // the loop. An empty result from a selector means that no class was found.
    while (found) {
      const TGIFExtensionClass next = found.SelectSubclass(Stream);
      if (next == found) break;
      found = next;
    }
  }
  // The selectors read past the label. The list steps back one byte from here to reach the
  // introducer, so the position must be restored even when nothing was found.
  Stream.SetPosition(start);
  return found;
}

// ---- Extensions ----

TGIFExtension::TGIFExtension(TGIFSubImage* AFrame) : TGIFItem(AFrame ? AFrame->GetImage() : nullptr), FFrame(AFrame) {}

TGIFExtension::~TGIFExtension() {
  if (FFrame && FFrame->GetExtensions()) FFrame->GetExtensions()->RemoveItem(this);
}

void TGIFExtension::WriteIntroducer(TStream& Stream) {
  const uint8_t bytes[2] = {0x21, ExtensionLabel()};
  Stream.WriteBuffer(bytes, 2);
}

void TGIFExtension::ReadIntroducer(TStream& Stream) {
  uint8_t bytes[2];
  ReadGIFBytes(Stream, bytes, 2);
  if (bytes[0] != 0x21) throw GIFException("Invalid extension introducer");
  if (bytes[1] != ExtensionLabel()) throw GIFException("Internal error: Extension Instance does not match Extension Label");
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* AFrame) : TGIFExtension(AFrame) {
  // The first graphic control extension of a frame stays its current one; a later one is kept in
  // the list but does not replace it.
  if (AFrame && !AFrame->FGraphicControl) AFrame->FGraphicControl = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (TGIFSubImage* frame = GetFrame()) {
    if (GetTransparentFlag()) frame->FTransparent = false;
    // A frame can hold a second graphic control extension, so the pointer is cleared only if it
    // refers to this object.
    if (frame->FGraphicControl == this) frame->FGraphicControl = nullptr;
  }
}

void TGIFGraphicControlExtension::SaveToStream(TStream& Stream) {
  WriteIntroducer(Stream);
  // FBlock includes the size byte and the terminator, so this one write completes the block.
  Stream.WriteBuffer(FBlock.data(), int32_t(FBlock.size()));
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& Stream) {
  ReadIntroducer(Stream);
  // A short read only warns, and the frame's transparency is then left alone. Otherwise the flag
  // has to reach the frame now, because the frame consults it when it reads its pixels.
  if (Stream.Read(FBlock.data(), int32_t(FBlock.size())) < int32_t(FBlock.size()))
    ReportWarning(1, "Premature end of data");
  else if (GetTransparentFlag() && GetFrame())
    GetFrame()->FTransparent = true;
}

void TGIFGraphicControlExtension::SetTransparentFlag(bool Value) {
  FBlock[1] = uint8_t((FBlock[1] & ~1) | (Value ? 1 : 0));
  if (GetFrame()) GetFrame()->FTransparent = Value;
}

void TGIFGraphicControlExtension::SetTransparentIndex(uint8_t Value) {
  // Without a frame, or with an empty table, there is no range to check against and the index is
  // stored as given.
  const TGIFColorMap* table = GetFrame() ? GetFrame()->EffectiveColorMap() : nullptr;
  if (table && table->GetCount() > 0 && Value >= table->GetCount()) {
    ReportWarning(1, "Invalid color index");
    Value = 0;
  }
  FBlock[4] = Value;
}

void TGIFGraphicControlExtension::SetDelayTime(uint16_t Value) {
  // Low byte first: 300 (0x012C) is stored as 0x2C, 0x01.
  FBlock[2] = uint8_t(Value);
  FBlock[3] = uint8_t(Value >> 8);
}

void TGIFGraphicControlExtension::SetDisposalMethod(uint8_t Value) {
  // The method occupies bits 2 to 4 and the other flags are kept. Method 2 becomes 0x08; a value
  // above 7 loses its higher bits.
  FBlock[1] = uint8_t((FBlock[1] & ~0x1C) | ((Value & 7) << 2));
}

void TGIFTextExtension::SaveToStream(TStream& Stream) {
  WriteIntroducer(Stream);
  Stream.WriteBuffer(Block.data(), int32_t(Block.size()));
  WriteTextBlocks(Stream, Lines);
}

void TGIFTextExtension::LoadFromStream(TStream& Stream) {
  ReadIntroducer(Stream);
  ReadGIFBytes(Stream, Block.data(), int32_t(Block.size()));
  ReadTextBlocks(Stream, Lines);
}

void TGIFCommentExtension::SaveToStream(TStream& Stream) {
  WriteIntroducer(Stream);
  WriteTextBlocks(Stream, Lines);
}

void TGIFCommentExtension::LoadFromStream(TStream& Stream) {
  ReadIntroducer(Stream);
  ReadTextBlocks(Stream, Lines);
}

void TGIFApplicationExtension::SaveToStream(TStream& Stream) {
  WriteIntroducer(Stream);
  // Written as read: an 11-byte block for a 10-byte one would take the first data length
  // into the identifier, and a cut one would give another application's identifier.
  WriteGIFByte(Stream, uint8_t(IdentifierSize + HeaderSurplus.size()));
  Stream.WriteBuffer(Identifier.data(), IdentifierSize);
  if (!HeaderSurplus.empty()) Stream.WriteBuffer(HeaderSurplus.data(), int32_t(HeaderSurplus.size()));
  SaveAppData(Stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& Stream) {
  ReadIntroducer(Stream);
  uint8_t size;
  ReadGIFBytes(Stream, &size, 1);
  if (size < 10) throw GIFException("Unsupported Application Extension block size");
  // Always takes 11 bytes. For a size of 10 the last of them belongs to the data, and
  // IdentifierSize keeps it from being written as part of the identifier.
  ReadGIFBytes(Stream, Identifier.data(), int32_t(Identifier.size()));
  IdentifierSize = size == 10 ? 10 : 11;
  HeaderSurplus.clear();
  if (size == 10) {
    // A 10-byte identifier: the 11th byte read is the first data length.
    Stream.Seek(-1, soCurrent);
  } else if (size > 11) {
    HeaderSurplus.resize(size - 11);
    // A stream that ends early leaves only the bytes really read, so the size written later
    // matches them. A size of 14 asks for 3 surplus bytes; if one arrives, the block is saved with
    // size 12.
    HeaderSurplus.resize(size_t(std::max<int32_t>(Stream.Read(HeaderSurplus.data(), int32_t(size - 11)), 0)));
  }
  LoadAppData(Stream);
}

TGIFExtensionClass TGIFApplicationExtension::SelectSubclass(TStream& Stream) {
  const int64_t start = Stream.GetPosition();
  uint8_t size;
  if (!ReadGIFByte(Stream, size)) return {};
  TGIFApplicationId id{};
  if (size == 10) {
    if (Stream.Read(id.data(), 10) < 10) return {};
    // Registered identifiers have 11 bytes, so a 10-byte one is not looked up.
    return GIFExtensionClassOf<TGIFUnknownAppExtension>();
  }
  if (size == 11 && Stream.Read(id.data(), 11) == 11) {
    const auto& entries = AppExtensionRegistry();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->Identifier == id) return it->Class;
    return GIFExtensionClassOf<TGIFUnknownAppExtension>();
  }
  // Reached for sizes other than 10 and 11, and for an 11-byte identifier cut short. A size below
  // 10 returns the class that asked, which ends the search; its LoadFromStream then throws.
  Stream.SetPosition(start);
  // Longer blocks carry data no registered application reads; peers skip the surplus.
  if (size > 11) return GIFExtensionClassOf<TGIFUnknownAppExtension>();
  return ApplicationClass();
}

void TGIFApplicationExtension::SaveAppData(TStream& Stream) { WriteGIFByte(Stream, 0); }

void TGIFApplicationExtension::LoadAppData(TStream& Stream) {
  uint8_t length;
  while (ReadGIFByte(Stream, length) && length) Stream.Seek(length, soCurrent);
}

void TGIFUnknownAppExtension::SaveAppData(TStream& Stream) {
  for (const TGIFBlock& block : Blocks) {
    WriteGIFByte(Stream, uint8_t(block.Data.size()));
    Stream.WriteBuffer(block.Data.data(), int32_t(block.Data.size()));
  }
  WriteGIFByte(Stream, 0);
}

void TGIFUnknownAppExtension::LoadAppData(TStream& Stream) {
  Blocks.clear();
  uint8_t length;
  // Keeps the sub-block boundaries as well as the bytes, so SaveAppData can write the data back in
  // the same division.
  while (ReadGIFByte(Stream, length) && length) {
    TGIFBlock block{std::vector<uint8_t>(length)};
    ReadGIFBytes(Stream, block.Data.data(), length);
    Blocks.push_back(std::move(block));
  }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* AFrame) : TGIFApplicationExtension(AFrame) {
  // For a new object only; loading replaces it with the identifier from the stream, so
  // "ANIMEXTS1.0" is saved under its own name.
  Identifier = IdOf("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::SaveAppData(TStream& Stream) {
  // Length, sub-block id, then the count with its low byte first: 1000 gives 3, 1, 0xE8, 0x03. The
  // buffer sub-block below is left out when the size is 0.
  const uint8_t loop[] = {3, 1, uint8_t(LoopCount), uint8_t(LoopCount >> 8)};
  Stream.WriteBuffer(loop, sizeof loop);
  if (BufferSize) {
    const uint8_t buffer[] = {5, 2, uint8_t(BufferSize), uint8_t(BufferSize >> 8), uint8_t(BufferSize >> 16),
                              uint8_t(BufferSize >> 24)};
    Stream.WriteBuffer(buffer, sizeof buffer);
  }
  WriteGIFByte(Stream, 0);
}

void TGIFAppExtNSLoop::LoadAppData(TStream& Stream) {
  uint8_t length;
  while (ReadGIFByte(Stream, length) && length) {
    uint8_t id;
    ReadGIFBytes(Stream, &id, 1);
    // Counts the bytes of the sub-block not yet read. A loop sub-block of length 5 leaves 4 after
    // the id and 2 after the count, and these are skipped; an unknown id has all its bytes
    // skipped.
    int rest = length - 1;
    if ((id & 7) == 1) {
      if (length < 3) throw GIFException("Invalid GIF data");
      uint8_t bytes[2];
      ReadGIFBytes(Stream, bytes, 2);
      LoopCount = uint16_t(bytes[0] | bytes[1] << 8);
      rest -= 2;
    } else if ((id & 7) == 2) {
      if (length < 5) throw GIFException("Invalid GIF data");
      uint8_t bytes[4];
      ReadGIFBytes(Stream, bytes, 4);
      BufferSize = uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
      rest -= 4;
    }
    Stream.Seek(rest, soCurrent);
  }
}

// ---- The frame's extension list ----

void TGIFExtensionList::LoadFromStream(TStream& Stream, TObject* Parent) {
  auto* frame = dynamic_cast<TGIFSubImage*>(Parent);
  uint8_t b;
  if (!ReadGIFByte(Stream, b)) return;
  while (b != 0x2C && b != 0x3B) {
    if (b != 0x21) {
      ReportWarning(1, "Invalid extension introducer");
      break;
    }
    const TGIFExtensionClass extensionClass = FindExtensionClass(Stream);
    if (!extensionClass) throw GIFException("Unknown extension type");
    // FindExtensionClass left the stream at the label, but ReadIntroducer expects the 0x21 before
    // it.
    Stream.Seek(-1, soCurrent);
    // Owned here until it has loaded, so an exception from LoadFromStream does not leak the
    // extension.
    TOwned<TGIFExtension> extension(extensionClass.Create(frame));
    extension->LoadFromStream(Stream);
    AppendItem(extension.release());
    if (!ReadGIFByte(Stream, b)) return;
  }
  // The byte that ended the loop belongs to the frame, which reads it next. At the end of the
  // stream nothing was read, so the returns above do not step back.
  Stream.Seek(-1, soCurrent);
}
