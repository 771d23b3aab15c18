// Graphics inside stored form descriptions: nested fonts, pens and brushes, colour
// names, and pictures and bitmaps as binary data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "classlib/Bitmap.h"
#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "classlib/FormReader.h"
#include "classlib/Graphic.h"
#include "classlib/GraphicsObjects.h"
#include "classlib/Streams.h"

namespace {

// Builds a form description as text, with binary blocks taken from live graphics, reads it into a
// component and compares what arrives. The holder publishes its colour with a getter and setter,
// but the font, pen, picture and bitmap with a getter alone, so the reader fills the objects the
// constructor made. The graphics' bytes are captured first, turned into hex and put between
// braces, which tests writing and reading against one another. A second holder gets an unknown
// colour name and must raise a read error.
class TGfxHolder : public TComponent {
  DECLARE_CLASS(TGfxHolder, TComponent)
  explicit TGfxHolder(TComponent* AOwner)
      : TComponent(AOwner), font(NewObject<TFont>()), pen(NewObject<TPen>()), picture(NewObject<TPicture>()),
        glyph(NewObject<TBitmap>()) {}
  TColor GetColor() const { return color; }
  void SetColor(TColor value) { color = value; }
  TFont* GetFont() const { return font.get(); }
  TPen* GetPen() const { return pen.get(); }
  TPicture* GetPicture() const { return picture.get(); }
  TBitmap* GetGlyph() const { return glyph.get(); }
  static std::vector<TPropInfo> PublishedProps() {
    return {
        published::Int<TGfxHolder>("Color", &TGfxHolder::GetColor, &TGfxHolder::SetColor, &ColorIdents()),
        published::Object<TGfxHolder>("Font", &TGfxHolder::GetFont, nullptr),
        published::Object<TGfxHolder>("Pen", &TGfxHolder::GetPen, nullptr),
        published::Object<TGfxHolder>("Picture", &TGfxHolder::GetPicture, nullptr),
        published::Object<TGfxHolder>("Glyph", &TGfxHolder::GetGlyph, nullptr),
    };
  }
  // Differs from the clBtnFace in the text, so that check cannot pass when nothing was read.
  TColor color = clWhite;
  TOwned<TFont> font;
  TOwned<TPen> pen;
  TOwned<TPicture> picture;
  TOwned<TBitmap> glyph;
};
IMPLEMENT_CLASS_PROPS(TGfxHolder, TComponent)

std::string Hex(TMemoryStream& stream) {
  std::string hex;
  // Unsigned bytes matter: a signed 0x80 would print as FFFFFF80 and be cut to FF.
  const auto* p = static_cast<const uint8_t*>(stream.GetMemory());
  for (int64_t i = 0; i < stream.GetSize(); ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", p[i]);
    hex += b;
    // Breaks the line after 32 bytes, first at i = 31, and indents the next one like the opening
    // of the block.
    if (i % 32 == 31) hex += "\n    ";
  }
  return hex;
}

TEST(StoredGraphics, FontsColoursPicturesAndBitmapsComeFromStoredForms) {
  TOwned<TBitmap> source(NewObject<TBitmap>());
  source->SetPixelFormat(pf8bit);
  source->SetSize(3, 2);
  // Column 2, row 1 is the last pixel of a 3 by 2 bitmap, so swapped rows or a shifted column
  // would show.
  source->GetCanvas()->SetPixels(2, 1, clRed);
  TOwned<TMemoryStream> glyphData(new TMemoryStream);
  source->WriteData(*glyphData);
  TOwned<TPicture> picture(NewObject<TPicture>());
  picture->SetGraphic(source.get());
  // The glyph's bytes are already written, so this blue pixel can reach the text only through the
  // picture's data.
  picture->GetBitmap()->GetCanvas()->SetPixels(0, 0, clBlue);
  TOwned<TMemoryStream> pictureData(new TMemoryStream);
  // Takes the place of a form writer: it keeps the binary write procedure the picture registers
  // and ignores the rest, so the bytes can be captured without a form around them.
  struct Filer : TFiler {
    StreamProc write;
    void DefineProperty(const std::string&, ReadProc, WriteProc, bool) override {}
    void DefineBinaryProperty(const std::string&, StreamProc, StreamProc w, bool) override { write = w; }
  } filer;
  picture->DefineProperties(filer);
  // Must follow DefineProperties, which is what fills in write.
  filer.write(*pictureData);

  const std::string text = "object Holder: TGfxHolder\n"
                           "  Color = clBtnFace\n"
                           "  Font.Charset = ANSI_CHARSET\n"
                           "  Font.Color = clRed\n"
                           "  Font.Height = -13\n"
                           "  Font.Name = 'Arial'\n"
                           "  Font.Style = [fsBold, fsItalic]\n"
                           "  Pen.Mode = pmXor\n"
                           "  Pen.Style = psDot\n"
                           "  Glyph.Data = {\n    " + Hex(*glyphData) + "}\n"
                           "  Picture.Data = {\n    " + Hex(*pictureData) + "}\n"
                           "end\n";
  TOwned<TGfxHolder> holder(NewObject<TGfxHolder>(nullptr));
  ReadComponentText(holder.get(), text);
  EXPECT_EQ(holder->color, clBtnFace);
  EXPECT_EQ(holder->font->GetCharset(), ANSI_CHARSET);
  EXPECT_EQ(holder->font->GetColor(), clRed);
  EXPECT_EQ(holder->font->GetHeight(), -13);
  EXPECT_EQ(holder->font->GetName(), "Arial");
  EXPECT_EQ(holder->font->GetStyle(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(holder->pen->GetMode(), pmXor);
  EXPECT_EQ(holder->pen->GetStyle(), psDot);
  // The text gives no pixel format for the glyph, so this value has to come out of the binary
  // data.
  EXPECT_EQ(holder->glyph->GetPixelFormat(), pf8bit);
  EXPECT_EQ(holder->glyph->GetCanvas()->GetPixels(2, 1), clRed);
  // Stops the test if the data did not produce a bitmap, before pixels are read from it.
  ASSERT_NE(dynamic_cast<TBitmap*>(holder->picture->GetGraphic()), nullptr);
  EXPECT_EQ(holder->picture->GetBitmap()->GetCanvas()->GetPixels(0, 0), clBlue);
  EXPECT_EQ(holder->picture->GetBitmap()->GetCanvas()->GetPixels(2, 1), clRed);

  // A colour name the map does not know is an error that names the line.
  TOwned<TGfxHolder> other(NewObject<TGfxHolder>(nullptr));
  EXPECT_THROW(ReadComponentText(other.get(), "object Holder: TGfxHolder\n  Color = clNoSuch\nend\n"), EReadError);
}

}  // namespace
