// The GIF picture in memory: frames, extensions and the frame list on hand-made streams,
// the frame's bounds, trim and hide edits, the picture's size, version, copying, failed
// loads and the clipboard.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/Clipboard.h"
#include "classlib/Graphic.h"
#include "classlib/GraphicClipboard.h"
#include "classlib/Streams.h"
#include "gif/GifGraphic.h"
#include "gif/GifStreams.h"

namespace {

// Gives "Class: message", so one comparison checks both the exception's type and its text; ""
// means nothing was thrown. Exceptions not derived from Exception pass through and fail the test.
std::string ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& error) {
    return std::string(error.ClassName()) + ": " + error.Message;
  }
  return "";
}

using TBytes = std::vector<uint8_t>;

// Joins the parts with nothing between them; block lengths and terminators must already be in the
// parts.
TBytes Cat(std::initializer_list<TBytes> Parts) {
  TBytes all;
  for (const TBytes& p : Parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A header with a global table of Colors grey entries.
TBytes Header(int Width, int Height, int Colors = 4) {
  // The table is filled up to a power of two, as the format stores only its bit count less one.
  // Four colours give 2 bits, a flag byte of 0x91 and 13 + 12 = 25 bytes in all.
  const int bits = BitsForColors(Colors);
  TBytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height), uint8_t(Height >> 8),
              uint8_t(0x80 | ((bits - 1) << 4) | (bits - 1)), 0, 0};
  // The greys are 0, 40, 80, 120 and so on; from entry 7 on the byte wraps (280 becomes 24), so
  // larger tables are not in rising order.
  for (int i = 0; i < (1 << bits); ++i) b.insert(b.end(), {uint8_t(i * 40), uint8_t(i * 40), uint8_t(i * 40)});
  return b;
}

// A frame descriptor and its pixels as image data.
TBytes Frame(int Left, int Top, int Width, int Height, const TBytes& Pixels, uint8_t Packed = 0) {
  // Packed goes into the descriptor and nowhere else: it neither adds a local table nor changes
  // how the pixels are encoded.
  TBytes b = {0x2C, uint8_t(Left), uint8_t(Left >> 8), uint8_t(Top), uint8_t(Top >> 8), uint8_t(Width), uint8_t(Width >> 8),
              uint8_t(Height), uint8_t(Height >> 8), Packed};
  TOwned<TMemoryStream> data(NewObject<TMemoryStream>());
  WriteImageData(*data, TGIFCompression::LZW, 2, 4, Pixels.data(), false, Height, Width);
  const auto* p = static_cast<const uint8_t*>(data->GetMemory());
  b.insert(b.end(), p, p + data->GetSize());
  return b;
}

// Bit 0 of Packed says that Transparent counts, bit 1 waits for input and bits 2 to 4 hold the
// disposal. Delay is in hundredths of a second, low byte first.
TBytes Gce(uint8_t Packed, uint16_t Delay, uint8_t Transparent) {
  return {0x21, 0xF9, 4, Packed, uint8_t(Delay), uint8_t(Delay >> 8), Transparent, 0};
}

// The size byte follows the identifier's real length, so sizes other than the standard 11 can be
// made. Data must bring its own sub-block lengths and the closing 0: {3, 1, 7, 0, 0} is a
// sub-block of 3 bytes with id 1 and loop count 7, then the end.
TBytes AppExt(const std::string& Id, const TBytes& Data) {
  TBytes b = {0x21, 0xFF, uint8_t(Id.size())};
  for (char c : Id) b.push_back(uint8_t(c));
  for (uint8_t d : Data) b.push_back(d);
  return b;
}

const TBytes Trailer = {0x3B};

// The caller owns the stream. It is rewound, since writing leaves the position at the end.
TMemoryStream* StreamOf(const TBytes& Bytes) {
  auto* stream = NewObject<TMemoryStream>();
  stream->WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
  stream->SetPosition(0);
  return stream;
}

// Copies the whole buffer, wherever the stream's position is.
TBytes BytesOf(TMemoryStream& Stream) {
  const auto* p = static_cast<const uint8_t*>(Stream.GetMemory());
  return TBytes(p, p + Stream.GetSize());
}

// A picture with its warnings collected.
struct TPictureUnderTest {
  TOwned<TGIFImage> Image{NewObject<TGIFImage>()};
  std::vector<std::string> Warnings;
  TPictureUnderTest() {
    // The handler holds this object's address, so the object must stay where it was built; a test
    // that hands one around does so through a pointer.
    Image->OnDecodeWarning = [this](TObject*, int, const std::string& Text) { Warnings.push_back(Text); };
  }
  // Returns the error's text, or "" on success. Warnings add up over several loads, as nothing
  // clears them.
  std::string Load(const TBytes& Bytes) {
    TOwned<TMemoryStream> stream(StreamOf(Bytes));
    return ErrorOf([&] { Image->LoadFromStream(*stream); });
  }
  TBytes Save() {
    TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
    Image->SaveToStream(*stream);
    return BytesOf(*stream);
  }
  TGIFSubImage* FrameAt(int Index) { return Image->GetImages()->FrameAt(Index); }
};

// Row by row, with each entry of the four-colour table used once, so a swapped row or column would
// show.
const TBytes Pixels2x2 = {0, 1, 2, 3};

// ---- Extensions and the frame list ----

TEST(GifImage, ExtensionBlocksLoad) {
  struct TRow {
    const char* Name;
    TBytes Extension;
    const char* Class;    // of the frame's first extension; "" when the load fails
    const char* Error;
  };
  // Only an 11-byte identifier that names a looping extension gives the loop class. Sizes 10 and
  // 12 are kept as unknown extensions, while 9 is an error, as are a loop sub-block of 2 bytes and
  // an unknown label.
  const TRow rows[] = {
      {"NETSCAPE2.0", AppExt("NETSCAPE2.0", {3, 1, 7, 0, 0}), "TGIFAppExtNSLoop", ""},
      {"ANIMEXTS1.0", AppExt("ANIMEXTS1.0", {3, 1, 7, 0, 0}), "TGIFAppExtNSLoop", ""},
      {"size 10", AppExt("NETSCAPE2.", {3, 1, 7, 0, 0}), "TGIFUnknownAppExtension", ""},
      {"size 12", AppExt("NETSCAPE2.0X", {3, 1, 7, 0, 0}), "TGIFUnknownAppExtension", ""},
      {"size 9", AppExt("NETSCAPE2", {3, 1, 7, 0, 0}), "", "GIFException: Unsupported Application Extension block size"},
      {"other application", AppExt("XMP DataXMP", {2, 'a', 'b', 0}), "TGIFUnknownAppExtension", ""},
      {"loop sub-block too short", AppExt("NETSCAPE2.0", {2, 1, 7, 0}), "", "GIFException: Invalid GIF data"},
      {"comment", {0x21, 0xFE, 2, 'h', 'i', 0}, "TGIFCommentExtension", ""},
      {"plain text", Cat({{0x21, 0x01, 12}, TBytes(12, 1), {1, 'x', 0}}), "TGIFTextExtension", ""},
      {"unknown label", {0x21, 0x99, 1, 0, 0}, "", "GIFException: Unknown extension type"},
  };
  for (const TRow& row : rows) {
    TPictureUnderTest p;
    // The extension is put before the frame because extensions belong to the frame that follows
    // them; that is why it is found in frame 0's list.
    const std::string error = p.Load(Cat({Header(2, 2), row.Extension, Frame(0, 0, 2, 2, Pixels2x2), Trailer}));
    EXPECT_EQ(error, row.Error) << row.Name;
    if (*row.Error) {
      EXPECT_TRUE(p.Image->GetEmpty()) << row.Name;
      // After an error there is no frame to look into.
      continue;
    }
    ASSERT_EQ(p.Image->GetFrameCount(), 1) << row.Name;
    TGIFExtension* extension = p.FrameAt(0)->GetExtensions()->ExtensionAt(0);
    EXPECT_STREQ(extension->ClassType().Name(), row.Class) << row.Name;
  }
}

TEST(GifImage, ExtensionDetails) {
  TPictureUnderTest p;
  // Three extensions in front of one frame keep their order and become items 0, 1 and 2 of its
  // list.
  ASSERT_EQ(p.Load(Cat({Header(2, 2), AppExt("ANIMEXTS1.0", {3, 1, 7, 1, 5, 3, 9, 9, 9, 9, 0}),
                        AppExt("NETSCAPE2.", {3, 1, 7, 0, 0}), AppExt("NETSCAPE2.0XY", {2, 1, 7, 0}),
                        Frame(0, 0, 2, 2, Pixels2x2), Trailer})),
            "");
  TGIFExtensionList* list = p.FrameAt(0)->GetExtensions();
  auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(list->ExtensionAt(0));
  ASSERT_NE(loop, nullptr);
  // The count is stored low byte first: 7 + 1 * 256 = 263.
  EXPECT_EQ(loop->LoopCount, 263);  // a sub-block of id 3 is skipped whole
  auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(list->ExtensionAt(1));
  ASSERT_NE(unknown, nullptr);
  // The 10 bytes and the first data length make the identifier; the block saves as it
  // was read, and so does one longer than 11 bytes (not cut to another identifier).
  EXPECT_EQ(std::string(unknown->Identifier.begin(), unknown->Identifier.end()), std::string("NETSCAPE2.\x03", 11));
  TOwned<TMemoryStream> saved(NewObject<TMemoryStream>());
  unknown->SaveToStream(*saved);
  EXPECT_EQ(BytesOf(*saved), AppExt("NETSCAPE2.", {3, 1, 7, 0, 0}));
  auto* longer = dynamic_cast<TGIFUnknownAppExtension*>(list->ExtensionAt(2));
  ASSERT_NE(longer, nullptr);
  TOwned<TMemoryStream> long12(NewObject<TMemoryStream>());
  longer->SaveToStream(*long12);
  EXPECT_EQ(BytesOf(*long12), AppExt("NETSCAPE2.0XY", {2, 1, 7, 0}));

  // A new looping extension: "NETSCAPE2.0", loop count 0, no buffer sub-block.
  TOwned<TGIFAppExtNSLoop> fresh(NewObject<TGIFAppExtNSLoop>(nullptr));
  TOwned<TMemoryStream> s(NewObject<TMemoryStream>());
  fresh->SaveToStream(*s);
  EXPECT_EQ(BytesOf(*s), Cat({AppExt("NETSCAPE2.0", {3, 1, 0, 0, 0})}));

  // A comment line of 300 bytes: sub-blocks of 255 and 45, read back as two lines.
  TOwned<TGIFCommentExtension> comment(NewObject<TGIFCommentExtension>(nullptr));
  comment->Lines = {std::string(300, 'c')};
  TOwned<TMemoryStream> c(NewObject<TMemoryStream>());
  comment->SaveToStream(*c);
  const TBytes bytes = BytesOf(*c);
  // Two bytes of introducer and label, a length and 255 characters, a length and 45 characters,
  // then the closing 0: 305 bytes. The second length therefore stands at 2 + 256.
  ASSERT_EQ(bytes.size(), 2u + 1 + 255 + 1 + 45 + 1);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[2 + 256], 45);
  c->SetPosition(0);
  comment->LoadFromStream(*c);
  // Loading replaces the line set above: two lines, not three. Where the text was split is not
  // remembered, so each sub-block becomes a line.
  ASSERT_EQ(comment->Lines.size(), 2u);
  EXPECT_EQ(comment->Lines[1].size(), 45u);
}

TEST(GifImage, GraphicControlAndItsFrame) {
  TPictureUnderTest p;
  // 0x09 is binary 01001: the transparent flag and disposal 2, restore to background. The delay of
  // 150 is 1.5 s.
  ASSERT_EQ(p.Load(Cat({Header(2, 2, 16), Gce(0x09, 150, 3), Frame(0, 0, 2, 2, Pixels2x2), Trailer})), "");
  TGIFSubImage* frame = p.FrameAt(0);
  TGIFGraphicControlExtension* control = frame->GetGraphicControlExtension();
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(frame->GetTransparent());
  EXPECT_EQ(control->GetDelayTime(), 150);
  EXPECT_EQ(control->GetDisposalMethod(), dmBackground);
  EXPECT_EQ(frame->TransparentIndex(), 3);
  // An index outside the table is no exception: it becomes 0, not the former 3, and a warning is
  // given.
  control->SetTransparentIndex(200);  // past a table of 16
  EXPECT_EQ(control->GetTransparentIndex(), 0);
  EXPECT_EQ(p.Warnings, std::vector<std::string>{"Invalid color index"});
  // Freeing the control also takes it out of its frame's list, so the frame holds no dangling
  // pointer. The local pointer must not be used after this.
  control->Free();  // a transparent one leaves its frame opaque
  EXPECT_FALSE(frame->GetTransparent());
  EXPECT_EQ(frame->GetGraphicControlExtension(), nullptr);
  EXPECT_EQ(frame->GetExtensions()->ItemCount(), 0);

  // Without any table every index is taken.
  TOwned<TGIFSubImage> loose(NewObject<TGIFSubImage>(nullptr));
  // Declared after its frame, so it is destroyed first, while the frame it refers to still exists.
  TOwned<TGIFGraphicControlExtension> free(NewObject<TGIFGraphicControlExtension>(loose.get()));
  free->SetTransparentIndex(200);
  EXPECT_EQ(free->GetTransparentIndex(), 200);
}

TEST(GifImage, FrameListFraming) {
  struct TRow {
    const char* Name;
    TBytes Stream;
    int Frames;
    std::vector<std::string> Warnings;
  };
  // Odd framing gives warnings, not errors, and their order is checked as well. Extensions with no
  // image after them make a frame of their own, hence 2 frames in the row that ends with them.
  const TRow rows[] = {
      {"zero bytes only", Cat({Header(2, 2), TBytes(5, 0)}), 0, {}},
      {"zeros between frames", Cat({Header(2, 2), Frame(0, 0, 2, 2, Pixels2x2), TBytes(3, 0), Frame(0, 0, 2, 2, Pixels2x2), Trailer}), 2, {}},
      // The stray byte is read again by the trailer check, not the byte before it.
      {"stray block", Cat({Header(2, 2), Frame(0, 0, 2, 2, Pixels2x2), {0x77}, Trailer}), 1,
       {"Unknown GIF block type", "Invalid Image trailer"}},
      {"stray introducer", Cat({Header(2, 2), {0x21, 0xFE, 0, 0x55}, Frame(0, 0, 2, 2, Pixels2x2), Trailer}), 1,
       {"Invalid extension introducer"}},
      {"extensions before the trailer", Cat({Header(2, 2), Frame(0, 0, 2, 2, Pixels2x2), Gce(0, 5, 0), Trailer}), 2, {}},
      {"width 0 takes the screen's", Cat({Header(3, 2), Frame(0, 0, 0, 2, {}), Trailer}), 1,
       {"Image exceeds Logical Screen size"}},
  };
  for (const TRow& row : rows) {
    TPictureUnderTest p;
    // The stream is made here instead of in Load because its position is looked at afterwards.
    TOwned<TMemoryStream> stream(StreamOf(row.Stream));
    EXPECT_EQ(ErrorOf([&] { p.Image->LoadFromStream(*stream); }), "") << row.Name;
    EXPECT_EQ(p.Image->GetFrameCount(), row.Frames) << row.Name;
    EXPECT_EQ(p.Warnings, row.Warnings) << row.Name;
    if (std::string(row.Name) == "zero bytes only") {
      // With neither a frame nor a trailer to stop at, the zeros are read through to the end.
      EXPECT_EQ(stream->GetPosition(), stream->GetSize());
    }
  }
  {
    TPictureUnderTest p;
    ASSERT_EQ(p.Load(Cat({Header(3, 2), Frame(0, 0, 0, 2, {}), Trailer})), "");
    EXPECT_EQ(p.FrameAt(0)->GetWidth(), 3);
    EXPECT_EQ(p.FrameAt(0)->GetHeight(), 2);
  }
  // A frame of extensions only saves its extensions only.
  TPictureUnderTest p;
  ASSERT_EQ(p.Load(Cat({Header(2, 2), Frame(0, 0, 2, 2, Pixels2x2), Gce(0, 5, 0), Trailer})), "");
  EXPECT_TRUE(p.FrameAt(1)->IsEmpty());
  const TBytes saved = p.Save();
  // The last 9 bytes: 8 of the control extension and the trailer. No image descriptor may stand
  // between them.
  const TBytes tail(saved.end() - 9, saved.end());
  EXPECT_EQ(tail, Cat({Gce(0, 5, 0), Trailer}));
}

// ---- Frames ----

TEST(GifImage, FrameBoundsGrowTheScreen) {
  TPictureUnderTest p;
  p.Image->GetHeader()->SetWidth(10);
  p.Image->GetHeader()->SetHeight(10);
  TGIFSubImage* frame = NewObject<TGIFSubImage>(p.Image.get());
  p.Image->AddFrame(frame);
  // The right edge is 5 + 20 = 25, past the screen's 10, so the screen widens to 25 with two
  // warnings. The bottom edge, 0 + 10, just fits.
  frame->SetFrameBounds(5, 0, 20, 10);
  EXPECT_EQ(p.Warnings, (std::vector<std::string>{"Image width too small for contained frames", "Image exceeds Logical Screen size"}));
  EXPECT_EQ(p.Image->GetWidth(), 25);
  EXPECT_EQ(frame->DataSize(), 200u);
  // Marks the last pixel, so that data kept from the old size could be told from fresh zeros.
  frame->PixelAt(19, 9) = 7;
  // The first argument picks the bound, 3 for the width and 4 for the height; the second is its
  // new value. 4 x 10 gives 40 bytes, then 4 x 3 gives 12.
  frame->SetFrameBound(3, 4);  // width only: new, zeroed pixels
  EXPECT_EQ(frame->DataSize(), 40u);
  frame->SetFrameBound(4, 3);
  EXPECT_EQ(frame->DataSize(), 12u);
  EXPECT_EQ(frame->PixelAt(3, 2), 0);
  // Each coordinate is checked on its own: x = 4 is outside this width, although as a plain offset
  // it would land on the next row.
  EXPECT_EQ(ErrorOf([&] { frame->PixelAt(4, 0); }), "GIFException: Invalid pixel coordinates");
  EXPECT_EQ(ErrorOf([&] { frame->RowPointer(-1); }), "GIFException: Invalid pixel coordinates");
  // Positions and sizes are 16-bit fields in the file, so 70000 could not be saved.
  EXPECT_EQ(ErrorOf([&] { frame->SetFrameBounds(0, 0, 70000, 1); }), "GIFException: Invalid frame bounds");
  EXPECT_EQ(ErrorOf([&] { frame->SetFrameBounds(-1, 0, 1, 1); }), "GIFException: Invalid frame bounds");
  // Setting the width below a frame's right edge is refused.
  EXPECT_EQ(ErrorOf([&] { p.Image->SetWidth(8); }), "GIFException: Image width too small for contained frames");
  EXPECT_EQ(p.Image->GetWidth(), 25);

  // A screen of width 0 grows without a word.
  TPictureUnderTest q;
  TGIFSubImage* first = NewObject<TGIFSubImage>(q.Image.get());
  q.Image->AddFrame(first);
  // The screen takes on the frame's far edges: 2 + 4 = 6 and 3 + 5 = 8.
  first->SetFrameBounds(2, 3, 4, 5);
  EXPECT_TRUE(q.Warnings.empty());
  EXPECT_EQ(q.Image->GetWidth(), 6);
  EXPECT_EQ(q.Image->GetHeight(), 8);

  // Too many pixels: a clean out-of-memory error.
  const uint64_t limit = GIFPixelLimit();
  SetGIFPixelLimit(1000);
  // 100 x 11 = 1100 pixels, just over the limit of 1000; the sides alone would be fine. The limit
  // outlives this test, so it is set back.
  EXPECT_EQ(ErrorOf([&] { first->SetFrameBounds(0, 0, 100, 11); }), "EOutOfMemory: Out of memory");
  SetGIFPixelLimit(limit);
}

// A 4 x 4 frame on transparent index 5 with Pixels set elsewhere.
TGIFSubImage* TransparentFrame(TGIFImage* Image, const std::vector<std::pair<int, int>>& Set, uint8_t Disposal = 0) {
  // The picture's list holds the frame from here on; callers just use the returned pointer.
  TGIFSubImage* frame = NewObject<TGIFSubImage>(Image);
  Image->AddFrame(frame);
  frame->SetFrameBounds(10, 20, 4, 4);
  std::fill(frame->Data(), frame->Data() + 16, 5);
  for (auto [x, y] : Set) frame->PixelAt(x, y) = 1;
  auto* control = NewObject<TGIFGraphicControlExtension>(frame);
  frame->GetExtensions()->AppendItem(control);
  control->SetTransparentFlag(true);
  // The global table needs at least six entries by now, or index 5 would be turned into 0; the
  // callers add eight colours first.
  control->SetTransparentIndex(5);
  control->SetDisposalMethod(Disposal);
  return frame;
}

TEST(GifImage, TrimTransparentBorder) {
  TPictureUnderTest p;
  for (int i = 0; i < 8; ++i) p.Image->GetGlobalColorMap()->AppendColor(TColor(i * 0x111111));
  struct TRow {
    const char* Name;
    std::vector<std::pair<int, int>> Set;
    uint8_t Disposal;
    TRect Expected;
  };
  const TRow rows[] = {
      {"one pixel", {{2, 1}}, 0, {12, 21, 13, 22}},
      {"a span", {{1, 1}, {2, 3}}, 0, {11, 21, 13, 24}},
      {"all transparent keeps one pixel", {}, 0, {10, 20, 11, 21}},
      {"restore to background stays", {{2, 1}}, dmBackground, {10, 20, 14, 24}},
  };
  for (const TRow& row : rows) {
    // Each row adds a frame to the same picture, so the row's number is its frame's index in the
    // checks after the loop.
    TGIFSubImage* frame = TransparentFrame(p.Image.get(), row.Set, row.Disposal);
    // Right and bottom are exclusive and count from the frame's corner at 10, 20. For "a span" the
    // set pixels cover x 1 to 2 and y 1 to 3, which gives 11, 21, 13, 24.
    frame->TrimTransparentBorder();
    const TRect r = frame->FrameRect();
    EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
              std::vector<LONG>({row.Expected.left, row.Expected.top, row.Expected.right, row.Expected.bottom}))
        << row.Name;
    EXPECT_EQ(frame->DataSize(), size_t(frame->GetWidth() * frame->GetHeight())) << row.Name;
    EXPECT_EQ(frame->GetExtensions()->ItemCount(), 1) << row.Name;
  }
  // The pixel data moved along with the bounds: the one set pixel is now at 0, 0. The frame that
  // was transparent throughout keeps a transparent pixel there.
  EXPECT_EQ(p.Image->GetImages()->FrameAt(0)->PixelAt(0, 0), 1);
  EXPECT_EQ(p.Image->GetImages()->FrameAt(2)->PixelAt(0, 0), 5);
}

TEST(GifImage, HideUnchangedPixels) {
  // Returned through a pointer because the warning handler holds the object's address.
  auto picture = [](int GlobalColors) {
    auto p = std::make_unique<TPictureUnderTest>();
    for (int i = 0; i < GlobalColors; ++i) p->Image->GetGlobalColorMap()->AppendColor(TColor(i));
    return p;
  };
  auto opaque = [](TGIFImage* Image, const TBytes& Pixels) {
    TGIFSubImage* frame = NewObject<TGIFSubImage>(Image);
    Image->AddFrame(frame);
    frame->SetFrameBounds(0, 0, 2, 2);
    std::copy(Pixels.begin(), Pixels.end(), frame->Data());
    return frame;
  };
  {
    // Repeated pixels take a new entry appended to the global table.
    auto p = picture(8);
    TGIFSubImage* a = opaque(p->Image.get(), {1, 2, 3, 4});
    TGIFSubImage* b = opaque(p->Image.get(), {1, 6, 3, 7});
    // Pixels 0 and 2 equal those of the frame before. The table's entries 0 to 7 are taken, so the
    // new transparent entry is number 8.
    b->HideUnchangedPixels(a);
    EXPECT_TRUE(b->GetTransparent());
    EXPECT_EQ(b->TransparentIndex(), 8);
    EXPECT_EQ(TBytes(b->Data(), b->Data() + 4), (TBytes{8, 6, 8, 7}));
  }
  {
    // Another frame's transparent index is borrowed only when this frame does not show it.
    auto p = picture(8);
    // Only its transparent index matters here: it is what the later frames may borrow.
    TGIFSubImage* t = TransparentFrame(p->Image.get(), {{0, 0}});  // index 5
    (void)t;
    TGIFSubImage* a = opaque(p->Image.get(), {1, 2, 3, 4});
    // Pixel 1 shows entry 5 as a colour. Borrowing 5 for the hidden pixels would make that one
    // vanish too, so a new entry is added.
    TGIFSubImage* b = opaque(p->Image.get(), {1, 5, 3, 4});
    b->HideUnchangedPixels(a);
    EXPECT_EQ(b->TransparentIndex(), 8);  // 5 is a colour here
    EXPECT_EQ(TBytes(b->Data(), b->Data() + 4), (TBytes{8, 5, 8, 8}));
    TGIFSubImage* c = opaque(p->Image.get(), {1, 2, 0, 0});
    c->HideUnchangedPixels(a);
    EXPECT_EQ(c->TransparentIndex(), 5);
    EXPECT_EQ(TBytes(c->Data(), c->Data() + 4), (TBytes{5, 5, 0, 0}));
  }
  {
    // Nothing after a frame restored to the background, nor with a full table.
    auto p = picture(8);
    // This frame's area is cleared before the next frame is shown, so a hidden pixel would show
    // the background, not the colour it repeats.
    TGIFSubImage* a = TransparentFrame(p->Image.get(), {{0, 0}}, dmBackground);
    TGIFSubImage* b = opaque(p->Image.get(), {5, 5, 5, 5});
    // Moved onto the frame before and filled with 1, so that the pixel at 10, 20 really repeats.
    // Without a repeated pixel, nothing hidden would prove nothing.
    b->SetFrameBounds(10, 20, 2, 2);
    std::fill(b->Data(), b->Data() + 4, 1);
    b->HideUnchangedPixels(a);
    EXPECT_FALSE(b->GetTransparent());
    // Pixels are bytes, so a table of 256 has no room for a transparent entry; the frame must come
    // out untouched.
    auto full = picture(256);
    TGIFSubImage* c = opaque(full->Image.get(), {1, 2, 3, 4});
    TGIFSubImage* d = opaque(full->Image.get(), {1, 2, 3, 4});
    d->HideUnchangedPixels(c);
    EXPECT_FALSE(d->GetTransparent());
    EXPECT_EQ(TBytes(d->Data(), d->Data() + 4), (TBytes{1, 2, 3, 4}));
  }
}

TEST(GifImage, InterlaceBitOnSave) {
  for (const bool local : {false, true}) {
    TPictureUnderTest p;
    // 0x40 marks the frame as interlaced. With two rows the interlaced order is the plain one, row
    // 0 in the first pass and row 1 in the last, so the same pixel data fits both.
    ASSERT_EQ(p.Load(Cat({Header(2, 2), Frame(0, 0, 2, 2, Pixels2x2, 0x40), Trailer})), "");
    TGIFSubImage* frame = p.FrameAt(0);
    if (local)
      for (int i = 0; i < 4; ++i) frame->GetColorMap()->AppendColor(TColor(i * 0x30));
    const TBytes saved = p.Save();
    const size_t descriptor = Header(2, 2).size();
    ASSERT_EQ(saved[descriptor], 0x2C);
    // The flag byte is 9 bytes into the descriptor. The interlace bit survives with the global
    // table and is dropped with a local one; the pixels must read back the same either way.
    EXPECT_EQ(bool(saved[descriptor + 9] & 0x40), !local) << (local ? "local table" : "global table");
    TPictureUnderTest back;
    ASSERT_EQ(back.Load(saved), "");
    EXPECT_EQ(TBytes(back.FrameAt(0)->Data(), back.FrameAt(0)->Data() + 4), Pixels2x2);
  }
}

// ---- The picture ----

TEST(GifImage, VersionFailedLoadAndSort) {
  TPictureUnderTest p;
  // A new picture has no content to work out a version from, so saving it is an error.
  EXPECT_EQ(ErrorOf([&] { p.Save(); }), "GIFException: Unsupported GIF version");
  ASSERT_EQ(p.Load(Cat({Header(2, 2), Frame(0, 0, 2, 2, Pixels2x2), Trailer})), "");
  auto signature = [&] {
    const TBytes saved = p.Save();
    return std::string(saved.begin(), saved.begin() + 6);
  };
  // The loaded header said 89a. The version is worked out from the content on saving, and a plain
  // frame needs no more than 87a.
  EXPECT_EQ(signature(), "GIF87a");
  p.Image->GetGlobalColorMap()->SetSorted(true);  // a GIF89a field
  EXPECT_EQ(signature(), "GIF89a");

  // A load that fails half-way leaves the picture empty and the stream where it was.
  TBytes broken = Cat({Header(2, 2), Frame(0, 0, 2, 2, Pixels2x2), {0x21, 0x99}});
  // The three bytes in front make the starting position 3, so going back to it differs from
  // rewinding to 0.
  TOwned<TMemoryStream> stream(StreamOf(Cat({{1, 2, 3}, broken})));
  stream->SetPosition(3);
  EXPECT_EQ(ErrorOf([&] { p.Image->LoadFromStream(*stream); }), "GIFException: Unknown extension type");
  EXPECT_TRUE(p.Image->GetEmpty());
  EXPECT_EQ(p.Image->GetWidth(), 0);
  EXPECT_EQ(stream->GetPosition(), 3);

  // Sorting the global table by use moves the background index along.
  TPictureUnderTest q;
  TBytes header = Header(2, 2);
  // Byte 11 of the file is the background index.
  header[11] = 3;  // background: entry 3
  ASSERT_EQ(q.Load(Cat({header, Frame(0, 0, 2, 2, {1, 1, 1, 0}), Trailer})), "");
  // Compared as a colour, because sorting changes the index. Entry 1 is used three times and entry
  // 0 once; entry 2 is used by neither a pixel nor the background and goes away.
  const TColor background = q.Image->BackgroundColor();
  ASSERT_TRUE(q.Image->GetGlobalColorMap()->SortByUsage());
  EXPECT_EQ(q.Image->BackgroundColor(), background);
  EXPECT_EQ(q.Image->GetGlobalColorMap()->GetCount(), 3);  // 1, 0 and the background
}

TEST(GifImage, CopiesAndFrames) {
  TPictureUnderTest source;
  ASSERT_EQ(source.Load(Cat({Header(4, 3), AppExt("NETSCAPE2.0", {3, 1, 2, 0, 0}), Gce(0x05, 7, 1),
                             Frame(1, 1, 2, 2, Pixels2x2), Frame(0, 0, 2, 2, {3, 3, 3, 3}), Trailer})),
            "");
  // Set to show the difference: Assign takes over the paint flags but not the speed, which stays
  // at the copy's 100.
  source.Image->SpeedPercent = 50;
  source.Image->PaintFlags = PaintAnimate;
  int ownProgress = 0;
  TPictureUnderTest copy;
  // Set before Assign, to show that the copy does not end up with the source's handlers or with
  // none.
  copy.Image->OnProgress = [&](TObject*, TProgressStage, uint8_t, bool, const TRect&, const std::string&) { ++ownProgress; };
  copy.Image->Assign(source.Image.get());
  // Equal bytes on saving stand for equal frames, extensions and tables.
  EXPECT_EQ(copy.Save(), source.Save());
  EXPECT_EQ(copy.Image->PaintFlags, PaintAnimate);
  EXPECT_EQ(copy.Image->SpeedPercent, 100);
  EXPECT_TRUE(copy.Image->OnProgress);   // its own handler is back
  EXPECT_TRUE(copy.Image->OnDecodeWarning);
  copy.Image->SaveToStream(*TOwned<TMemoryStream>(NewObject<TMemoryStream>()));
  EXPECT_GT(ownProgress, 0);

  // Another picture's frame is copied, not taken away from it.
  TPictureUnderTest other;
  // The frame already belongs to a list. Were it shared, both pictures would free it, so the new
  // picture gets a copy that names it as its owner.
  const int index = other.Image->AddFrame(source.FrameAt(1));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(source.Image->GetFrameCount(), 2);
  EXPECT_NE(other.FrameAt(0), source.FrameAt(1));
  EXPECT_EQ(other.FrameAt(0)->GetImage(), static_cast<IGIFImage*>(other.Image.get()));
  // A frame already listed is copied too.
  source.Image->AddFrame(source.FrameAt(0));
  EXPECT_EQ(source.Image->GetFrameCount(), 3);
  EXPECT_NE(source.FrameAt(2), source.FrameAt(0));
  // Destroyed while the other picture still holds its copy; a pointer shared between the lists, or
  // listed twice in this one, would show up here or at the end of the test.
  source.Image.reset();  // no frame is freed twice
  EXPECT_EQ(ErrorOf([&] { other.Image->AddFrame(NewObject<TStringList>()); }),
            "GIFException: Object type not supported for operation");
}

TEST(GifImage, PictureAndClipboard) {
  // Registers the class once per process even if the test is repeated, so that TPicture can pick
  // it for a .gif file.
  static const bool registered = (RegisterGifGraphic(), true);
  (void)registered;
  TPictureUnderTest p;
  ASSERT_EQ(p.Load(Cat({Header(2, 2), Frame(0, 0, 2, 2, Pixels2x2), Trailer})), "");
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string name = std::string(folder) + "sonarwick-picture-" + std::to_string(GetCurrentProcessId()) + ".gif";
  p.Image->SaveToFile(name);
  TOwned<TPicture> picture(NewObject<TPicture>());
  picture->LoadFromFile(name);
  // Deleted before the first check that can leave the test early, so no file stays behind.
  DeleteFileA(name.c_str());
  auto* loaded = dynamic_cast<TGIFImage*>(picture->GetGraphic());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetWidth(), 2);

  // Called with the clipboard closed, the GIF block is refused, and the bitmap's handles
  // do not leak out with the exception.
  UINT format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  // Windows refuses data while the clipboard is not open. The three output values must keep what
  // they held before the call.
  EXPECT_EQ(ErrorOf([&] { p.Image->SaveToClipboardFormat(format, data, palette); }),
            "GIFException: Failed to store GIF on clipboard");
  EXPECT_EQ(format, 0u);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(palette, nullptr);
  TPictureUnderTest empty;
  // An empty picture returns without trying to store anything, so the closed clipboard is no error
  // here.
  empty.Image->SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(data, nullptr);

  // Copied, the clipboard holds the picture as a bitmap and as a GIF stream; each comes
  // back as the same picture.
  CopyGraphicToClipboard(p.Image.get());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_TRUE(IsClipboardFormatAvailable(TGIFImage::ClipboardFormat()));
  TPictureUnderTest fromGif;
  TPictureUnderTest fromBitmap;
  fromBitmap.Image->ReduceMethod = ReduceQuantize;  // four colours come back exact
  // Reading clipboard data needs it open. The errors are kept as text and checked after Close, so
  // a failing check cannot return from the test with the clipboard still held.
  Clipboard()->Open();
  const std::string gifError = ErrorOf([&] { fromGif.Image->LoadFromClipboardFormat(TGIFImage::ClipboardFormat(), nullptr, nullptr); });
  const std::string bitmapError = ErrorOf([&] {
    fromBitmap.Image->LoadFromClipboardFormat(CF_BITMAP, nullptr, static_cast<HPALETTE>(GetClipboardData(CF_PALETTE)));
  });
  Clipboard()->Close();
  EXPECT_EQ(gifError, "");
  EXPECT_EQ(fromGif.Save(), p.Save());
  ASSERT_EQ(bitmapError, "");
  ASSERT_EQ(fromBitmap.Image->GetWidth(), 2);
  ASSERT_EQ(fromBitmap.Image->GetHeight(), 2);
  // The bitmap's way back builds a new colour table whose order may differ, so colours are
  // compared here, not saved bytes.
  TCanvas* want = p.Image->ImageBitmap()->GetCanvas();
  TCanvas* got = fromBitmap.Image->ImageBitmap()->GetCanvas();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(got->GetPixels(x, y), want->GetPixels(x, y)) << x << "," << y;
  TPictureUnderTest back;
  EXPECT_EQ(ErrorOf([&] { back.Image->LoadFromClipboardFormat(CF_TEXT, nullptr, nullptr); }),
            "GIFException: Unsupported clipboard format");
}

}  // namespace
