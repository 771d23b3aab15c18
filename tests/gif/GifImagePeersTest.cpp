// GIF pictures made by gifbuild, ImageMagick, Pillow and gifsicle: loaded and saved with
// both encoders, the result is the same animation for gifdiff and reads the same in
// ImageMagick, Pillow, giflib (blocks and every pixel's colour) and gifsicle; hiding
// repeated pixels of an unoptimised animation and trimming every frame change nothing
// that is seen; mutated files load or fail cleanly.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../support/UnixProcess.h"
#include "../support/Watchdog.h"
#include "classlib/Streams.h"
#include "classlib/Thread.h"
#include "gif/GifGraphic.h"

namespace {

// The command line's start: a subcommand ("fixtures" or "check") and its arguments are appended,
// so each use must begin with a space.
const std::string Peers = std::string("/usr/bin/python3 ") + SONARWICK_GIF_TEST_DIR + "/framepeers.py";

// Files go by bare name here. The command-line tools get the Unix path of a name and the GIF
// classes the Windows path, both leading to the same file in Folder.
class GifImagePeers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps two test runs at the same time out of each other's folder.
    Folder = testsupport::UnixTempPath("gif-frames-" + std::to_string(GetCurrentProcessId()));
    ASSERT_EQ(testsupport::RunUnix(Peers + " fixtures " + Folder, 120000), 0);
  }
  static std::string Path(const std::string& Name) { return Folder + "/" + Name; }
  static std::string Windows(const std::string& Name) { return testsupport::WindowsPathOfUnix(Path(Name)); }
  static TOwned<TGIFImage> Load(const std::string& Name) {
    TOwned<TGIFImage> image(NewObject<TGIFImage>());
    image->LoadFromFile(Windows(Name));
    return image;
  }
  // A missing file gives a text with its name in it, so a comparison fails and shows which file
  // was not there, instead of matching another empty text.
  static std::string Text(const std::string& Name) {
    std::ifstream in(Windows(Name));
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(missing " + Name + ")";
  }
  // gifdiff exits with 0 when both files show the same animation; -q drops its messages, so the
  // exit code is the whole answer.
  static int GifDiff(const std::string& A, const std::string& B) {
    return testsupport::RunUnix("gifdiff -q " + Path(A) + " " + Path(B));
  }
  static inline std::string Folder;
};

// Base names without ".gif". The mutation tests walk this list too, so a new entry adds 200 and 12
// mutated files to them.
const char* const Fixtures[] = {"gb-comment", "gb-loop0", "gb-loop1", "gb-loop65535", "gb-animexts", "gb-app10",
                                "gb-app12", "gb-xmp", "gb-plaintext", "gb-graphics", "im-anim", "im-anim-i",
                                "im-plasma", "opt", "unopt", "pil-local"};

TEST_F(GifImagePeers, SavedFilesShowTheSameAnimation) {
  struct TSaved {
    std::string Name, Ours, What;
    int Frames;
  };
  // Saving comes first and comparing afterwards, because the peers run once between the two loops;
  // this list carries what the second loop needs.
  std::vector<TSaved> saved;
  std::string pairs;
  for (const char* name : Fixtures)
    for (const TGIFPackMethod pack : {PackLZW, PackRunLength}) {
      const std::string what = std::string(name) + (pack == PackLZW ? ", LZW" : ", run-length");
      TOwned<TGIFImage> image;
      ASSERT_NO_THROW(image = Load(std::string(name) + ".gif")) << what;
      image->PackMethod = pack;
      // The pack method's number keeps the two saves of one fixture from overwriting each other.
      const std::string ours = std::string(name) + "-ours-" + std::to_string(pack) + ".gif";
      image->SaveToFile(Windows(ours));
      saved.push_back({name, ours, what, image->GetFrameCount()});
      pairs += " " + std::string(name) + ".gif:" + ours;
    }
  // The peers read every file in one process.
  ASSERT_EQ(testsupport::RunUnix(Peers + " check " + Folder + pairs, 240000), 0);
  for (const TSaved& s : saved) {
    // gifsicle refuses the ANIMEXTS1.0 loop block in the original as in ours.
    if (s.Name != "gb-animexts") {
      // Ours already ends in ".gif", so the peers' answer lies in a file ending ".gif.gifdiff".
      EXPECT_EQ(Text(s.Ours + ".gifdiff"), "0\n") << s.What;
    }
    const std::string expected = Text(s.Name + ".gif.txt");
    // Proves that the peers really described the original. Without these two checks, two equally
    // useless descriptions would compare as equal below.
    EXPECT_NE(expected.find("duration"), std::string::npos) << s.What << ": " << expected;
    EXPECT_NE(expected.find("image bits"), std::string::npos) << s.What << ": " << expected;
    if (s.Name == "gb-animexts") {
      // Its loop block holds no loop sub-block; saved, it holds the loop count the
      // picture has (0, for ever), which giflib and gifsicle then read.
      const auto peers = [](const std::string& d) { return d.substr(0, d.find("giflib:")); };
      // Only the text before "giflib:" is compared. If that mark is absent, find gives npos and
      // substr keeps the whole text.
      EXPECT_EQ(peers(Text(s.Ours + ".txt")), peers(expected)) << s.What;
    } else {
      EXPECT_EQ(Text(s.Ours + ".txt"), expected) << s.What;
    }
    // And we read back what we wrote.
    TOwned<TGIFImage> back = Load(s.Ours);
    EXPECT_EQ(back->GetFrameCount(), s.Frames) << s.What;
  }
}

TEST_F(GifImagePeers, ExtensionsAsLoaded) {
  TOwned<TGIFImage> loop = Load("gb-loop65535.gif");
  auto* ns = dynamic_cast<TGIFAppExtNSLoop*>(loop->GetImages()->FrameAt(0)->GetExtensions()->ExtensionAt(0));
  ASSERT_NE(ns, nullptr);
  // The largest count 16 bits can hold; read as a signed number it would come out as -1.
  EXPECT_EQ(ns->LoopCount, 65535);
  TOwned<TGIFImage> comment = Load("gb-comment.gif");
  auto* c = dynamic_cast<TGIFCommentExtension*>(comment->GetImages()->FrameAt(0)->GetExtensions()->ExtensionAt(0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Lines, (std::vector<std::string>{"first line", "second line"}));
  TOwned<TGIFImage> control = Load("gb-graphics.gif");
  TGIFGraphicControlExtension* g = control->GetImages()->FrameAt(0)->GetGraphicControlExtension();
  ASSERT_NE(g, nullptr);
  // GIF delays count hundredths of a second, so this is 0.33 s.
  EXPECT_EQ(g->GetDelayTime(), 33);
  EXPECT_EQ(g->GetDisposalMethod(), dmBackground);
  EXPECT_TRUE(g->GetWaitForInput());
  EXPECT_EQ(g->GetTransparentIndex(), 1);
  TOwned<TGIFImage> xmp = Load("gb-xmp.gif");
  auto* app = dynamic_cast<TGIFUnknownAppExtension*>(xmp->GetImages()->FrameAt(0)->GetExtensions()->ExtensionAt(0));
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->Blocks.size(), 2u);
}

// Hiding what repeats and trimming what is transparent change nothing that is seen.
TEST_F(GifImagePeers, EditsKeepTheAnimation) {
  TOwned<TGIFImage> hidden = Load("unopt.gif");
  TGIFImageList* frames = hidden->GetImages();
  // Runs from the last frame back, because each frame is compared with the one before it. Going
  // forward, that one would already have transparent pixels in place of the colours to compare.
  // Frame 0 has nothing before it and is left alone.
  for (int i = frames->ItemCount() - 1; i > 0; --i) frames->FrameAt(i)->HideUnchangedPixels(frames->FrameAt(i - 1));
  int transparent = 0;
  for (int i = 1; i < frames->ItemCount(); ++i) transparent += frames->FrameAt(i)->GetTransparent();
  // At least one frame must have changed, or the comparison below would only compare the animation
  // with itself.
  EXPECT_GT(transparent, 0);
  hidden->SaveToFile(Windows("unopt-hidden.gif"));
  EXPECT_EQ(GifDiff("unopt.gif", "unopt-hidden.gif"), 0);

  // "unopt-hidden" was written just above, so trimming is also tried on borders that hiding has
  // made transparent.
  for (const char* name : {"opt", "pil-local", "unopt-hidden"}) {
    TOwned<TGIFImage> trimmed = Load(std::string(name) + ".gif");
    for (int i = 0; i < trimmed->GetFrameCount(); ++i) trimmed->GetImages()->FrameAt(i)->TrimTransparentBorder();
    const std::string out = std::string(name) + "-trimmed.gif";
    trimmed->SaveToFile(Windows(out));
    EXPECT_EQ(GifDiff(std::string(name) + ".gif", out), 0) << name;
  }
}

// Mutated files load, or fail and leave the picture empty; nothing hangs or leaks.
TEST_F(GifImagePeers, MutatedFilesLoadOrFailCleanly) {
  const uint64_t limit = GIFPixelLimit();
  // About a million pixels. A mutated size field can ask for up to 65535 x 65535, over four
  // thousand million; with the limit such a frame ends in an out-of-memory exception instead of a
  // huge allocation. The setting outlives the test, so the old value is put back at the end.
  SetGIFPixelLimit(1 << 20);
  // A fixed seed, and plain remainders instead of library distributions, give the same mutations
  // on every run.
  std::mt19937 random(34);
  const size_t before = testsupport::PrivateBytes();
  int loaded = 0, failed = 0, number = 0;
  testsupport::TWatchdog watchdog(5000);
  for (const char* name : Fixtures) {
    TOwned<TMemoryStream> original(NewObject<TMemoryStream>());
    original->LoadFromFile(Windows(std::string(name) + ".gif"));
    const auto* bytes = static_cast<const uint8_t*>(original->GetMemory());
    const std::vector<uint8_t> file(bytes, bytes + original->GetSize());
    for (int round = 0; round < 200; ++round) {
      // Each round starts from the intact bytes, so edits do not pile up from one round to the
      // next.
      std::vector<uint8_t> mutated = file;
      const int edits = 1 + int(random() % 4);
      for (int e = 0; e < edits; ++e) {
        const size_t at = random() % mutated.size();
        switch (random() % 4) {
          case 0: mutated[at] = uint8_t(random()); break;
          case 1: mutated[at] ^= uint8_t(1 << (random() % 8)); break;
          // Cuts the file after the chosen byte. At least one byte stays, so the remainder by
          // size() in the next edit never divides by zero.
          case 2: mutated.resize(at + 1); break;
          default: mutated[at] = uint8_t(random() % 2 ? 0xFF : 0); break;
        }
      }
      TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
      stream->WriteBuffer(mutated.data(), int32_t(mutated.size()));
      stream->SetPosition(0);
      TOwned<TGIFImage> image(NewObject<TGIFImage>());
      // The number tells which file was running: divided by 200 it gives the fixture, and the
      // remainder is the round. 450 is fixture 2, round 50.
      watchdog.Start(number++);
      try {
        image->LoadFromStream(*stream);
        ++loaded;
        TOwned<TMemoryStream> saved(NewObject<TMemoryStream>());
        // A picture that loaded may still be refused on saving. Caught here, that does not reach
        // the outer handler, which would count a failed load and expect an empty picture.
        try {
          image->SaveToStream(*saved);
        } catch (const Exception&) {
        }
      } catch (const Exception&) {
        ++failed;
        EXPECT_TRUE(image->GetEmpty());
        EXPECT_EQ(stream->GetPosition(), 0);
      }
    }
  }
  SetGIFPixelLimit(limit);
  // Both outcomes must occur, or the mutations were too weak or too strong to try both paths.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(failed, 0);
  // 64 MiB of slack over 3200 loads: a leak averaging about 21 kB a file would exceed it.
  EXPECT_LT(testsupport::PrivateBytes(), before + (64u << 20));
}

// Mutated files that load are drawn once by a synchronous painter and once animated by
// a thread that is halted after 50 ms: they paint or fail cleanly, never crash or hang.
TEST_F(GifImagePeers, MutatedFilesDrawAndAnimateSafely) {
  const uint64_t limit = GIFPixelLimit();
  SetGIFPixelLimit(1 << 20);
  std::mt19937 random(35);
  int drawn = 0, number = 0;
  testsupport::TWatchdog watchdog(15000);
  TOwned<TBitmap> target(NewObject<TBitmap>());
  target->SetPixelFormat(pf24bit);
  target->SetSize(64, 48);
  for (const char* name : Fixtures) {
    TOwned<TMemoryStream> original(NewObject<TMemoryStream>());
    original->LoadFromFile(Windows(std::string(name) + ".gif"));
    const auto* bytes = static_cast<const uint8_t*>(original->GetMemory());
    const std::vector<uint8_t> file(bytes, bytes + original->GetSize());
    for (int round = 0; round < 12; ++round) {
      std::vector<uint8_t> mutated = file;
      // One to three edits and no cutting, so more of the files still load and reach the painters.
      for (int e = 1 + int(random() % 3); e > 0; --e) {
        const size_t at = random() % mutated.size();
        if (random() % 2)
          mutated[at] = uint8_t(random());
        else
          mutated[at] ^= uint8_t(1 << (random() % 8));
      }
      TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
      stream->WriteBuffer(mutated.data(), int32_t(mutated.size()));
      stream->SetPosition(0);
      TOwned<TGIFImage> image(NewObject<TGIFImage>());
      try {
        image->LoadFromStream(*stream);
      } catch (const Exception&) {
        // Failed loads are the previous test's subject; nothing is left to draw.
        continue;
      }
      watchdog.Start(number++);
      // The high speed keeps a long delay in a mutated file from holding up the synchronous draw.
      image->SpeedPercent = 20000;
      image->PaintFlags = PaintAnimate | PaintTransparent;
      try {
        image->Draw(target->GetCanvas(), TRect{0, 0, 64, 48});
        ++drawn;
      } catch (const Exception&) {
      }
      image->SpeedPercent = 100;
      image->PaintFlags = 0x068F;
      try {
        image->Draw(target->GetCanvas(), TRect{0, 0, 64, 48});
      } catch (const Exception&) {
      }
      // The unsigned difference stays right when the tick count wraps. CheckSynchronize runs the
      // calls the painter thread hands to this thread; merely sleeping would leave the painter
      // waiting.
      const DWORD start = GetTickCount();
      while (GetTickCount() - start < 50) CheckSynchronize(5);
      // The order matters: painters stop while the picture and target still exist, then the
      // picture goes, then the queue is emptied so that no call from this round runs in the next.
      image->StopAllPainters();
      image.reset();
      while (CheckSynchronize()) {
      }
    }
  }
  watchdog.Start(-1);
  SetGIFPixelLimit(limit);
  EXPECT_GT(drawn, 0);
}

}  // namespace
