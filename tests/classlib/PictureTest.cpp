// Pictures: the file-format registry, JPEG through libjpeg, icons and image lists.
#include "classlib/Graphic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/Surface.h"
#include "../support/UnixProcess.h"
#include "BmpFixture.h"
#include "classlib/Bitmap.h"
#include "classlib/Exceptions.h"
#include "classlib/Icon.h"
#include "classlib/ImageList.h"
#include "classlib/Jpeg.h"
#include "classlib/Streams.h"

namespace {

using testsupport::DibSurface;

// GetTempPath ends its result with a backslash, so the name can follow directly. The names are
// fixed, so a test should delete its file when it is done.
std::string TempFile(const std::string& name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name;
}

// Red on the left half, blue on the right.
TOwned<TBitmap> TwoColourBitmap(int width, int height) {
  // The fixed 24-bit format keeps both colours exact, whatever the display uses. At a width of 64
  // the split is at 32: FillRect leaves out the right edge, so columns 0 to 31 are red and 32 to
  // 63 blue.
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(width, height);
  b->GetCanvas()->GetBrush()->SetColor(clRed);
  b->GetCanvas()->FillRect(Rect(0, 0, width / 2, height));
  b->GetCanvas()->GetBrush()->SetColor(clBlue);
  b->GetCanvas()->FillRect(Rect(width / 2, 0, width, height));
  return b;
}

// JPEG changes colours slightly, so each channel may differ by up to tolerance; where names the
// checked spot in a failure.
void ExpectNear(COLORREF got, COLORREF want, int tolerance, const std::string& where) {
  EXPECT_NEAR(GetRValue(got), GetRValue(want), tolerance) << where;
  EXPECT_NEAR(GetGValue(got), GetGValue(want), tolerance) << where;
  EXPECT_NEAR(GetBValue(got), GetBValue(want), tolerance) << where;
}

TEST(Jpeg, APictureLoadsAJpegFileByItsExtension) {
  TOwned<TBitmap> source = TwoColourBitmap(64, 32);
  TOwned<TJPEGImage> jpeg(NewObject<TJPEGImage>());
  jpeg->Assign(source.get());
  // Little is lost at 95, which lets the colour checks below use a tolerance of 12.
  jpeg->SetCompressionQuality(95);
  const std::string name = TempFile("sonarwick-test.jpg");
  jpeg->SaveToFile(name);

  TOwned<TPicture> picture(NewObject<TPicture>());
  // A load may report progress several times but has to announce the new picture only once.
  int changes = 0, progress = 0;
  picture->OnChange = [&](TObject*) { ++changes; };
  picture->OnProgress = [&](TObject*, TProgressStage, uint8_t, bool, const TRect&, const std::string&) { ++progress; };
  picture->LoadFromFile(name);
  // The file goes away before anything is drawn, so the picture must not need it after loading.
  DeleteFileA(name.c_str());
  ASSERT_NE(picture->GetGraphic(), nullptr);
  EXPECT_EQ(picture->GetGraphic()->ClassName(), "TJPEGImage");
  EXPECT_EQ(picture->GetWidth(), 64);
  EXPECT_EQ(picture->GetHeight(), 32);
  EXPECT_EQ(changes, 1);
  EXPECT_GE(progress, 2);

  DibSurface s(64, 32);
  s.Canvas()->Draw(0, 0, picture->GetGraphic());
  // Both points lie 24 pixels from the border between the colours, where compression would blend
  // red and blue.
  ExpectNear(s.Pixel(8, 16), RGB(255, 0, 0), 12, "left");
  ExpectNear(s.Pixel(56, 16), RGB(0, 0, 255), 12, "right");

  // Asking for the bitmap replaces the JPEG image by an empty bitmap.
  TOwned<TBitmap> decoded(NewObject<TBitmap>());
  // Has to come before GetBitmap, which would leave an empty bitmap to copy. Assigning from the
  // picture decodes the JPEG image into a plain bitmap.
  decoded->Assign(picture.get());
  EXPECT_EQ(decoded->GetWidth(), 64);
  ExpectNear(COLORREF(decoded->GetCanvas()->GetPixels(8, 8)), RGB(255, 0, 0), 12, "assigned");
  EXPECT_TRUE(picture->GetBitmap()->GetEmpty());
}

TEST(Jpeg, ReadsWhatImageMagickWrites) {
  const std::string unixName = testsupport::UnixTempPath("sonarwick-magick.jpg");
  // ImageMagick's rectangle includes both corners, so blue covers columns 20 to 39, the right
  // half. A result other than 0 ends the test here, before a missing file is opened.
  ASSERT_EQ(testsupport::RunUnix("convert -size 40x20 xc:lime -fill blue -draw 'rectangle 20,0 39,19' " + unixName), 0);
  TOwned<TPicture> picture(NewObject<TPicture>());
  // The same file under the path that the Windows file functions understand.
  picture->LoadFromFile(testsupport::WindowsPathOfUnix(unixName));
  DeleteFileA(testsupport::WindowsPathOfUnix(unixName).c_str());
  EXPECT_EQ(picture->GetWidth(), 40);
  EXPECT_EQ(picture->GetHeight(), 20);
  DibSurface s(40, 20);
  s.Canvas()->Draw(0, 0, picture->GetGraphic());
  // This encoder runs with its own default quality, hence the wider tolerance of 16.
  ExpectNear(s.Pixel(5, 10), RGB(0, 255, 0), 16, "lime");
  ExpectNear(s.Pixel(35, 10), RGB(0, 0, 255), 16, "blue");
}

TEST(Jpeg, DamagedDataRaisesInvalidGraphicAndKeepsThePicture) {
  TOwned<TBitmap> source = TwoColourBitmap(16, 16);
  TOwned<TJPEGImage> jpeg(NewObject<TJPEGImage>());
  jpeg->Assign(source.get());
  TOwned<TMemoryStream> good(new TMemoryStream);
  jpeg->SaveToStream(*good);
  const auto* bytes = static_cast<const uint8_t*>(good->GetMemory());
  // A copy of the encoded bytes, from which the damaged versions are cut without touching the
  // stream.
  const std::vector<uint8_t> valid(bytes, bytes + good->GetSize());
  // Guards the cut at 40 bytes below, which has to remove a real part of the image.
  ASSERT_GT(valid.size(), 200u);

  std::vector<std::vector<uint8_t>> damaged;
  damaged.push_back({0xFF, 0xD8});                                             // nothing after the start
  damaged.push_back(std::vector<uint8_t>(valid.begin(), valid.begin() + 40));  // cut in the tables
  damaged.push_back({'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
  std::vector<uint8_t> badSize = valid;  // a frame header claiming 0 x 0
  // The bound keeps i + 8, the last byte cleared below, inside the data.
  for (size_t i = 0; i + 8 < badSize.size(); ++i)
    if (badSize[i] == 0xFF && badSize[i + 1] == 0xC0) {
      // After the marker FF C0 come two bytes of length and one of precision; the four from i + 5
      // hold height and width. If no such marker were found, the copy would stay valid and the
      // loop below would report it as loaded.
      std::memset(&badSize[i + 5], 0, 4);
      break;
    }
  damaged.push_back(badSize);

  TOwned<TJPEGImage> target(NewObject<TJPEGImage>());
  // The target starts with a good 16 x 16 image and is used for every damaged stream, so the width
  // check below shows that a failed load leaves the old image in place.
  target->Assign(jpeg.get());
  for (const auto& data : damaged) {
    TOwned<TStream> stream(gfxtest::StreamOf(data));
    try {
      target->LoadFromStream(*stream);
      ADD_FAILURE() << "loaded " << data.size() << " damaged bytes";
    } catch (const EInvalidGraphic& e) {
      // Only EInvalidGraphic is caught, so another kind of exception fails the test. The message
      // has to name the format.
      EXPECT_NE(e.Message.find("JPEG"), std::string::npos) << e.Message;
    }
    EXPECT_EQ(target->GetWidth(), 16);
  }
  // Through a picture as well.
  const std::string name = TempFile("sonarwick-damaged.jpg");
  TOwned<TFileStream> file(new TFileStream(name, fmCreate));
  file->WriteBuffer(damaged[1].data(), int32_t(damaged[1].size()));
  // Closes the file so that the picture can open it by name.
  file.reset();
  TOwned<TPicture> picture(NewObject<TPicture>());
  EXPECT_THROW(picture->LoadFromFile(name), EInvalidGraphic);
  DeleteFileA(name.c_str());
  // The picture was empty before the failed load and must not be left with a half-read graphic.
  EXPECT_EQ(picture->GetGraphic(), nullptr);
}

TEST(Jpeg, GrayscaleAndQualityShapeTheCompression) {
  TOwned<TBitmap> source = TwoColourBitmap(32, 32);
  TOwned<TJPEGImage> low(NewObject<TJPEGImage>()), high(NewObject<TJPEGImage>());
  low->Assign(source.get());
  high->Assign(source.get());
  low->SetCompressionQuality(5);
  high->SetCompressionQuality(100);
  TOwned<TMemoryStream> a(new TMemoryStream), b(new TMemoryStream);
  low->SaveToStream(*a);
  high->SaveToStream(*b);
  // Both come from the same bitmap, so only the quality can explain the difference in size.
  EXPECT_LT(a->GetSize(), b->GetSize());
  TOwned<TJPEGImage> gray(NewObject<TJPEGImage>());
  gray->SetGrayscale(true);
  gray->Assign(source.get());
  // The flag is set on both sides of Assign, so the result does not depend on whether Assign keeps
  // it.
  gray->SetGrayscale(true);
  TOwned<TMemoryStream> g(new TMemoryStream);
  gray->SaveToStream(*g);
  // Saving leaves the position at the end; without this the load would find nothing to read.
  g->SetPosition(0);
  TOwned<TJPEGImage> back(NewObject<TJPEGImage>());
  back->LoadFromStream(*g);
  // This point is red in the source. In gray its three channels come out nearly equal, about 76
  // each, while in colour red would stand far above the others.
  const COLORREF p = COLORREF(back->GetBitmap()->GetCanvas()->GetPixels(4, 4));
  EXPECT_NEAR(GetRValue(p), GetBValue(p), 3);
  EXPECT_NEAR(GetRValue(p), GetGValue(p), 3);
}

// A graphic of the test's own, to see the registry choose it.
class TTestGraphic : public TGraphic {
  DECLARE_CLASS(TTestGraphic, TGraphic)
  bool GetEmpty() override { return text.empty(); }
  // The size is fixed at 1 x 1 and the setters do nothing, since the tests compare only the text.
  int GetWidth() override { return 1; }
  void SetWidth(int) override {}
  int GetHeight() override { return 1; }
  void SetHeight(int) override {}
  void Draw(TCanvas*, const TRect&) override {}
  void LoadFromStream(TStream& stream) override {
    // Takes everything from the current position to the end, not the whole stream, so it also
    // works when other data comes first. With nothing left, the text becomes empty and no read is
    // made.
    text.resize(size_t(stream.GetSize() - stream.GetPosition()));
    if (!text.empty()) stream.ReadBuffer(text.data(), int32_t(text.size()));
  }
  void SaveToStream(TStream& stream) override { stream.WriteBuffer(text.data(), int32_t(text.size())); }
  void LoadFromClipboardFormat(UINT, HANDLE, HPALETTE) override {}
  void SaveToClipboardFormat(UINT&, HANDLE&, HPALETTE&) override {}
  // Copies the text from its own kind; for another source, or null, the base class decides.
  void Assign(TPersistent* source) override {
    if (auto* t = dynamic_cast<TTestGraphic*>(source)) text = t->text;
    else TGraphic::Assign(source);
  }
  // Stands in for image data: written and read as bare bytes with no length in front, and empty
  // means an empty graphic.
  std::string text;
};
IMPLEMENT_CLASS(TTestGraphic, TGraphic)

TEST(Picture, TheFileFormatRegistryChoosesByExtensionAndStaysOpen) {
  const std::string name = TempFile("sonarwick-test.tst");
  TOwned<TFileStream> file(new TFileStream(name, fmCreate));
  file->WriteBuffer("hello", 5);
  file.reset();
  TOwned<TPicture> picture(NewObject<TPicture>());
  // The file exists and can be read, but no class is registered for its extension yet.
  EXPECT_THROW(picture->LoadFromFile(name), EInvalidGraphic);

  // Registered in capitals, then found as ".tst" and shown as "*.tst": neither case nor a leading
  // dot matters.
  TPicture::RegisterFileFormat("TST", "Test pictures", GraphicClassOf<TTestGraphic>());
  EXPECT_EQ(TPicture::FileFormatClass(".tst").Info, &TTestGraphic::StaticClass());
  EXPECT_NE(TPicture::GraphicFilter(TGraphic::StaticClass()).find("Test pictures (*.tst)|*.tst"), std::string::npos);
  // A class with several extensions has one that counts as its own: "jpg" here, although "JPEG" is
  // found as well.
  EXPECT_EQ(TPicture::GraphicExtension(TJPEGImage::StaticClass()), "jpg");
  picture->LoadFromFile(name);
  ASSERT_NE(dynamic_cast<TTestGraphic*>(picture->GetGraphic()), nullptr);
  EXPECT_EQ(static_cast<TTestGraphic*>(picture->GetGraphic())->text, "hello");

  // A copy of the picture copies the graphic.
  TOwned<TPicture> copy(NewObject<TPicture>());
  copy->Assign(picture.get());
  // Two different objects, so the equal text below shows a real copy and not a shared graphic.
  ASSERT_NE(copy->GetGraphic(), picture->GetGraphic());
  EXPECT_EQ(static_cast<TTestGraphic*>(copy->GetGraphic())->text, "hello");

  // Takes the class out together with its extension. The registry is shared by the whole process,
  // so a class left in it would change what later tests see.
  TPicture::UnregisterGraphicClass(TTestGraphic::StaticClass());
  EXPECT_FALSE(TPicture::FileFormatClass("tst"));
  TOwned<TTestGraphic> loose(NewObject<TTestGraphic>());
  loose->text = "loose";
  // A picture accepts only graphics of registered classes, even when the object is handed over
  // directly.
  EXPECT_THROW(copy->SetGraphic(loose.get()), EInvalidGraphic);
  // Registers the class without an extension, which is enough for SetGraphic.
  TPicture::RegisterGraphicClass(GraphicClassOf<TTestGraphic>());
  copy->SetGraphic(loose.get());
  EXPECT_EQ(static_cast<TTestGraphic*>(copy->GetGraphic())->text, "loose");
  TPicture::UnregisterGraphicClass(TTestGraphic::StaticClass());
  // The picture still holds a graphic of this class from before, but that does not help to find a
  // class for the extension.
  EXPECT_THROW(picture->LoadFromFile(name), EInvalidGraphic);
  DeleteFileA(name.c_str());
  EXPECT_TRUE(TPicture::FileFormatClass("bmp"));
  EXPECT_TRUE(TPicture::FileFormatClass("JPEG"));
}

TEST(Picture, ClipboardFormatsAndBitmapsOnDemand) {
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_BITMAP));
  EXPECT_FALSE(TPicture::SupportsClipboardFormat(CF_TEXT));
  TOwned<TPicture> picture(NewObject<TPicture>());
  // An empty picture makes a bitmap when asked for one and keeps it as its graphic, so the pointer
  // still belongs to the picture.
  TBitmap* bitmap = picture->GetBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(picture->GetGraphic(), bitmap);
  // Done before OnChange is set, so the resize is not counted and the single pixel below is the
  // only change.
  bitmap->SetSize(3, 3);
  int changes = 0;
  picture->OnChange = [&](TObject*) { ++changes; };
  bitmap->GetCanvas()->SetPixels(1, 1, clRed);
  EXPECT_EQ(changes, 1);
  UINT format;
  HANDLE data;
  HPALETTE palette;
  picture->SaveToClipboardFormat(format, data, palette);
  TOwned<TPicture> other(NewObject<TPicture>());
  other->LoadFromClipboardFormat(format, data, palette);
  // The handle stays with the caller after loading. Deleting it before the pixel is read shows
  // that the other picture has its own copy.
  DeleteObject(data);
  EXPECT_EQ(other->GetBitmap()->GetCanvas()->GetPixels(1, 1), clRed);
  EXPECT_THROW(other->LoadFromClipboardFormat(CF_TEXT, nullptr, nullptr), EInvalidGraphic);
}

// A filer that keeps what the picture defines, to run its stored-data procedures.
struct CaptureFiler : TFiler {
  // The procedures the picture hands over, kept so that a test can run them later on a stream of
  // its choice.
  StreamProc read, write;
  bool hasData = false;
  void DefineProperty(const std::string&, ReadProc, WriteProc, bool) override {}
  void DefineBinaryProperty(const std::string& name, StreamProc r, StreamProc w, bool has) override {
    // The commas make this one statement, so all three are stored only for the property named
    // Data.
    if (name == "Data") read = r, write = w, hasData = has;
  }
};

TEST(Picture, StoredDataNamesTheGraphicClass) {
  TOwned<TPicture> picture(NewObject<TPicture>());
  picture->GetBitmap()->SetSize(2, 2);
  picture->GetBitmap()->GetCanvas()->SetPixels(1, 0, clRed);
  CaptureFiler filer;
  picture->DefineProperties(filer);
  ASSERT_TRUE(filer.hasData);
  TOwned<TMemoryStream> stream(new TMemoryStream);
  // Writes a length byte, then the class name without an end mark, then the graphic's own data: 7,
  // "TBitmap", and the bitmap.
  filer.write(*stream);
  EXPECT_EQ(static_cast<uint8_t*>(stream->GetMemory())[0], 7);
  EXPECT_EQ(std::string(static_cast<char*>(stream->GetMemory()) + 1, 7), "TBitmap");
  stream->SetPosition(0);
  TOwned<TPicture> loaded(NewObject<TPicture>());
  CaptureFiler loadedFiler;
  loaded->DefineProperties(loadedFiler);
  // An empty picture has nothing to store but still gives a read procedure, which is what creates
  // the named graphic when the form is read.
  EXPECT_FALSE(loadedFiler.hasData);
  loadedFiler.read(*stream);
  EXPECT_EQ(loaded->GetBitmap()->GetCanvas()->GetPixels(1, 0), clRed);
}

// A 16 x 16 icon of 32 bits: red where x < 8, transparent elsewhere.
std::vector<uint8_t> MakeIcon() {
  std::vector<uint8_t> image;
  // Adds the low n bytes of v, lowest first, as icon files need: put(40, 4) gives 28 00 00 00 in
  // hex.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) image.push_back(uint8_t(v >> (8 * i)));
  };
  // The bitmap header: its own size of 40, width 16, height 32, one plane, 32 bits. The height is
  // doubled because the colour rows and the mask rows are counted together.
  put(40, 4), put(16, 4), put(32, 4), put(1, 2), put(32, 2);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  // 0xFFFF0000 is stored as 00 00 FF FF: blue, green, red, alpha, so opaque red. The format keeps
  // rows from the bottom up, which makes no difference here as they are all alike.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) put(x < 8 ? 0xFFFF0000u : 0x00000000u, 4);
  // A row of 16 mask bits is padded to four bytes. Stored lowest first, 0x0000FF00 becomes 00 FF
  // 00 00: columns 0 to 7 are opaque, 8 to 15 transparent, and two bytes are padding.
  for (int y = 0; y < 16; ++y) put(0x0000FF00u, 4);  // AND mask rows: right half transparent
  std::vector<uint8_t> file;
  auto fput = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file.push_back(uint8_t(v >> (8 * i)));
  };
  fput(0, 2), fput(1, 2), fput(1, 2);
  file.push_back(16), file.push_back(16), file.push_back(0), file.push_back(0);
  // The image starts at 22, after the 6-byte directory and its one 16-byte entry. Its size is
  // 1128: 40 of header, 1024 of colour and 64 of mask.
  fput(1, 2), fput(32, 2), fput(uint32_t(image.size()), 4), fput(22, 4);
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

TEST(Icon, LoadsDrawsAndRefusesBrokenFiles) {
  TOwned<TIcon> icon(NewObject<TIcon>());
  // The wanted size is set while the icon is still empty; once an image is loaded it can no longer
  // be changed.
  icon->SetWidth(16);
  icon->SetHeight(16);
  TOwned<TStream> stream(gfxtest::StreamOf(MakeIcon()));
  icon->LoadFromStream(*stream);
  EXPECT_FALSE(icon->GetEmpty());
  EXPECT_EQ(icon->GetWidth(), 16);
  EXPECT_EQ(icon->GetHeight(), 16);
  // A green ground shows through where the icon is transparent, so x = 12 stays green while x = 2
  // turns red.
  DibSurface s(16, 16, RGB(0, 255, 0));
  s.Canvas()->Draw(0, 0, icon.get());
  EXPECT_EQ(s.Pixel(2, 5), RGB(255, 0, 0));
  EXPECT_EQ(s.Pixel(12, 5), RGB(0, 255, 0));

  std::vector<uint8_t> bad = MakeIcon();
  // The offset is the last field of the entry, at 6 + 12 = 18. The two bytes turn 22 into 65535,
  // while the whole file has 1150 bytes.
  bad[18] = 0xFF;  // the image's offset far past the end
  bad[19] = 0xFF;
  TOwned<TStream> badStream(gfxtest::StreamOf(bad));
  TOwned<TIcon> other(NewObject<TIcon>());
  EXPECT_THROW(other->LoadFromStream(*badStream), EInvalidGraphic);
  // Three bytes are too few even for the 6-byte directory.
  TOwned<TStream> tiny(gfxtest::StreamOf({0, 0, 1}));
  EXPECT_THROW(other->LoadFromStream(*tiny), EInvalidGraphic);
}

TEST(Icon, LoadsIconResources) {
  TOwned<TIcon> icon(NewObject<TIcon>());
  icon->SetWidth(16);
  icon->SetHeight(16);
  // A null module name stands for the running program, so APPICON has to be linked into the test
  // itself.
  icon->LoadFromResourceName(GetModuleHandleA(nullptr), "APPICON");
  EXPECT_EQ(icon->GetWidth(), 16);
  DibSurface s(16, 16, RGB(0, 255, 0));
  s.Canvas()->Draw(0, 0, icon.get());
  EXPECT_EQ(s.Pixel(3, 3), RGB(0, 0, 255));
  EXPECT_EQ(s.Pixel(12, 3), RGB(0, 255, 0));
  // The loaded icon has a fixed size, and an attempt to change it raises an error instead of
  // scaling.
  EXPECT_THROW(icon->SetWidth(32), EInvalidGraphicOperation);
  EXPECT_THROW(icon->LoadFromResourceName(GetModuleHandleA(nullptr), "NO_ICON"), EResNotFound);
  EXPECT_THROW(icon->LoadFromResourceID(GetModuleHandleA(nullptr), 4242), EResNotFound);
  TOwned<TMemoryStream> stream(new TMemoryStream);
  EXPECT_THROW(icon->SaveToStream(*stream), EInvalidGraphicOperation);
}

TEST(ImageList, MaskedImagesDrawTransparentAndDisabledOnesEmbossed) {
  TOwned<TImageList> list(NewObject<TImageList>(nullptr));
  // The cell size has to be set before images are added, since it decides how a bitmap is cut: 8 x
  // 4 gives two cells of 4 x 4.
  list->SetWidth(4);
  list->SetHeight(4);
  TOwned<TBitmap> glyphs(NewObject<TBitmap>());
  glyphs->SetPixelFormat(pf24bit);
  glyphs->SetSize(8, 4);  // two cells
  glyphs->GetCanvas()->GetBrush()->SetColor(clOlive);
  glyphs->GetCanvas()->FillRect(Rect(0, 0, 8, 4));
  glyphs->GetCanvas()->SetPixels(1, 1, clRed);
  // Column 6 is in the second cell, where the point becomes (2, 2).
  glyphs->GetCanvas()->SetPixels(6, 2, clBlue);
  // The result is the index of the first image added, not how many there are.
  EXPECT_EQ(list->AddMasked(glyphs.get(), clOlive), 0);
  EXPECT_EQ(list->GetCount(), 2);
  // The source is left as it was.
  EXPECT_EQ(glyphs->GetCanvas()->GetPixels(0, 0), clOlive);

  DibSurface s(12, 6, RGB(0, 255, 0));
  list->Draw(s.Canvas(), 0, 0, 0);
  // Drawn at x = 6, the second cell puts its blue point at 6 + 2 = 8.
  list->Draw(s.Canvas(), 6, 0, 1);
  EXPECT_EQ(s.Pixel(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(s.Pixel(8, 2), RGB(0, 0, 255));
  // The surface has 12 x 6 = 72 pixels. One red and one blue leave 70 green, so no olive was
  // drawn.
  EXPECT_EQ(s.Count(RGB(0, 255, 0), 0, 0, 12, 6), 70);

  s.Fill(RGB(0, 255, 0));
  // The last argument asks for the disabled look: the point at (1, 1) takes the shadow colour and
  // its highlight falls one pixel down and right. That is two changed pixels again.
  list->Draw(s.Canvas(), 0, 0, 0, false);
  EXPECT_EQ(s.Pixel(1, 1), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(s.Pixel(2, 2), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(s.Count(RGB(0, 255, 0), 0, 0, 12, 6), 70);

  // The second image moves up to index 0, so index 1 is out of range from here on and the bitmap
  // fetched below holds the blue point.
  list->Delete(0);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_THROW(list->Delete(1), EInvalidOperation);
  EXPECT_THROW(list->Draw(s.Canvas(), 0, 0, 5), EInvalidOperation);
  TOwned<TBitmap> back(NewObject<TBitmap>());
  list->GetBitmap(0, back.get());
  EXPECT_EQ(back->GetCanvas()->GetPixels(2, 2), clBlue);
  // Images cut for the old width cannot stay, so a change of size empties the list.
  list->SetWidth(8);
  EXPECT_EQ(list->GetCount(), 0);
}

}  // namespace
