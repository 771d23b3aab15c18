// Colour reduction: the lookups' edge cases, every ditherer bit-exact against a plain
// two-dimensional error diffusion, the octree against a model of its own, the DIB writer's
// stream as Pillow reads it, and ReduceBitmapColors on real pictures against Pillow and
// netpbm.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/UnixProcess.h"
#include "classlib/GdiHandles.h"
#include "classlib/Streams.h"
#include "gif/GifReduce.h"

namespace {

// The start of a command line that takes a subcommand: "bmp" writes the numbers of one BMP as
// text, "fixtures" fills a folder with test pictures. The directory is a string literal, joined at
// compile time.
const std::string Peers = std::string("/usr/bin/python3 ") + SONARWICK_GIF_TEST_DIR + "/reducepeers.py";

// Returns "Class: message", or an empty string when nothing was thrown, so tables can hold the
// expected failure as plain text. Exceptions not derived from Exception pass through and fail the
// test.
std::string ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& error) {
    return std::string(error.ClassName()) + ": " + error.Message;
  }
  return "";
}

struct TRgb {
  uint8_t R, G, B;
  bool operator==(const TRgb&) const = default;
};

// A picture as rows of RGB, top-down.
struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<TRgb> Pixels;
  TRgb& At(int X, int Y) { return Pixels[size_t(Y) * Width + X]; }
};

TPicture RandomPicture(int Width, int Height, unsigned Seed) {
  // This generator is fully specified by the standard, so a seed gives the same picture on each
  // run and a failing seed can be replayed.
  std::mt19937 random(Seed);
  TPicture p{Width, Height, std::vector<TRgb>(size_t(Width) * Height)};
  // Many values right on the cube's steps, so that errors of 0 occur often.
  auto channel = [&] { return uint8_t(random() % 3 == 0 ? (random() % 6) * 51 : random() % 256); };
  // Elements of a braced list are evaluated left to right, so the draws go to red, green and blue
  // in a fixed order.
  for (TRgb& c : p.Pixels) c = {channel(), channel(), channel()};
  return p;
}

// Rows are fetched one by one through GetScanLine, which keeps the code independent of row padding
// and of the order of rows in memory. Format must be pf24bit or pf32bit, as anything else is
// written as 3 bytes a pixel.
TOwned<TBitmap> BitmapOf(const TPicture& Picture, TPixelFormat Format = pf24bit) {
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  bitmap->SetPixelFormat(Format);
  bitmap->SetSize(Picture.Width, Picture.Height);
  const int bytes = Format == pf32bit ? 4 : 3;
  for (int y = 0; y < Picture.Height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->GetScanLine(y));
    for (int x = 0; x < Picture.Width; ++x) {
      const TRgb& c = Picture.Pixels[size_t(y) * Picture.Width + x];
      // Windows bitmaps store blue first.
      row[x * bytes] = c.B, row[x * bytes + 1] = c.G, row[x * bytes + 2] = c.R;
      if (bytes == 4) row[x * 4 + 3] = uint8_t(x * 37 + y);  // an alpha channel to keep
    }
  }
  return bitmap;
}

// Expects one byte per pixel. Width bytes are taken from each row, which leaves out the padding at
// its end.
std::vector<uint8_t> IndicesOf(TBitmap& Bitmap) {
  std::vector<uint8_t> indices;
  for (int y = 0; y < Bitmap.GetHeight(); ++y) {
    const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
    indices.insert(indices.end(), row, row + Bitmap.GetWidth());
  }
  return indices;
}

std::vector<PALETTEENTRY> EntriesOf(HPALETTE Palette) {
  std::vector<PALETTEENTRY> entries(256);
  // The call returns how many entries it copied, and the vector shrinks to that. A null palette
  // gives an empty vector, so a palette that failed to be created shows as a wrong size.
  entries.resize(Palette ? GetPaletteEntries(Palette, 0, 256, entries.data()) : 0);
  return entries;
}

// ---- Shared routines and lookups ----

TEST(GifReduce, SharedRoutines) {
  struct TRow {
    int64_t Count;
    int Bits;
    int Alignment;
    int64_t Bytes;
  };
  // The bits of a row are rounded up to the alignment: 33 x 1 bit becomes 64 bits, 8 bytes, and 7
  // x 4 = 28 bits aligned to 8 becomes 4 bytes. The widest row needs 1572840 bits, which rounds up
  // to 196608 bytes.
  for (const TRow& row : {TRow{1, 1, 32, 4}, TRow{33, 1, 32, 8}, TRow{3, 8, 32, 4}, TRow{5, 8, 32, 8},
                          TRow{3, 24, 32, 12}, TRow{5, 24, 32, 16}, TRow{7, 4, 8, 4}, TRow{65535, 24, 32, 196608}})
    EXPECT_EQ(AlignedRowBytes(row.Count, row.Bits, row.Alignment), row.Bytes) << row.Count << " x " << row.Bits;

  const TGdiObject<HPALETTE> web(CreateWeb216Palette());
  const std::vector<PALETTEENTRY> entries = EntriesOf(web.Get());
  ASSERT_EQ(entries.size(), 216u);
  // The cube is laid out as 36 * red + 6 * green + blue in steps of 51, so steps 2, 3 and 4 are
  // 102, 153 and 204.
  EXPECT_EQ(entries[36 * 2 + 6 * 3 + 4].peRed, 102);
  EXPECT_EQ(entries[36 * 2 + 6 * 3 + 4].peGreen, 153);
  EXPECT_EQ(entries[36 * 2 + 6 * 3 + 4].peBlue, 204);
  EXPECT_EQ(entries[215].peFlags, 0);

  const TGdiObject<HPALETTE> gray4(CreateSystemGray4Palette());
  const std::vector<PALETTEENTRY> grays = EntriesOf(gray4.Get());
  ASSERT_EQ(grays.size(), 4u);
  EXPECT_EQ(grays[1].peRed, 128);
  EXPECT_EQ(grays[2].peBlue, 192);
  EXPECT_EQ(grays[3].peFlags, PC_NOCOLLAPSE);
  // The temporary owner lives until the end of the full expression, so the palette still exists
  // while its entries are read.
  EXPECT_EQ(EntriesOf(TGdiObject<HPALETTE>(CreateGray256Palette()).Get()).size(), 256u);
  EXPECT_EQ(EntriesOf(TGdiObject<HPALETTE>(CreateMonochromePalette()).Get()).size(), 2u);

  // The message depends on the thread's last error, so it is set before the call. With 0 there is
  // no system text and the general message is used.
  SetLastError(0);
  EXPECT_EQ(ErrorOf([] { CheckGDIHandle(HPALETTE(nullptr)); }), "EOutOfResources: Out of system resources");
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  const std::string text = ErrorOf([] { CheckGDIHandle(HPALETTE(nullptr)); });
  // The system's text varies with the language of Windows, so the test compares the prefix and
  // requires that the rest isn't the general message.
  EXPECT_EQ(text.rfind("EOutOfResources: ", 0), 0u);
  EXPECT_NE(text, "EOutOfResources: Out of system resources");
}

TEST(GifReduce, LookupEdgeCases) {
  const TGdiObject<HPALETTE> web(CreateWeb216Palette());
  TNetscapeColorLookup netscape;
  TGrayScaleLookup gray;
  TMonochromeLookup mono;
  TFastColorLookup fast(web.Get());
  TSlowColorLookup slow(web.Get());
  struct TRow {
    const char* Name;
    TColorLookup* Lookup;
    TRgb In;
    int Index;
    TRgb Out;
  };
  // The cube lookup isn't a plain nearest match. A channel goes up a step when it is close below
  // it: 48 becomes 51 but 47 falls to 0, and 250 falls to 204 although 255 is nearer. Pure red has
  // a grey weight of 76, and black and white divide between 127 and 128.
  const TRow rows[] = {
      {"web black", &netscape, {0, 0, 0}, 0, {0, 0, 0}},
      {"web white", &netscape, {255, 255, 255}, 215, {255, 255, 255}},
      {"web 48 steps up", &netscape, {48, 0, 0}, 36, {51, 0, 0}},
      {"web 47 stays", &netscape, {47, 47, 47}, 0, {0, 0, 0}},
      {"web mixed", &netscape, {100, 160, 250}, 2 * 36 + 3 * 6 + 4, {102, 153, 204}},
      {"gray weights", &gray, {255, 0, 0}, 76, {76, 76, 76}},
      {"gray white", &gray, {255, 255, 255}, 255, {255, 255, 255}},
      {"mono 128 is white", &mono, {128, 128, 128}, 1, {255, 255, 255}},
      {"mono 127 is black", &mono, {127, 127, 127}, 0, {0, 0, 0}},
      {"fast exact entry", &fast, {51, 102, 153}, 36 + 12 + 3, {51, 102, 153}},
      {"fast nearest by sum", &fast, {60, 110, 140}, 36 + 12 + 3, {51, 102, 153}},
      {"slow exact entry", &slow, {255, 0, 51}, 5 * 36 + 1, {255, 0, 51}},
  };
  for (const TRow& row : rows) {
    // NearestIndex takes the channels by reference and replaces them with the colour it chose. The
    // copy keeps the table intact and lets both results be checked.
    TRgb c = row.In;
    EXPECT_EQ(row.Lookup->NearestIndex(c.R, c.G, c.B), row.Index) << row.Name;
    EXPECT_EQ(c, row.Out) << row.Name;
  }
  EXPECT_EQ(netscape.Colors(), 216);
  EXPECT_EQ(fast.Colors(), 216);
  EXPECT_EQ(slow.Colors(), 216);
  // A null palette is accepted and counts as having no colours.
  EXPECT_EQ(TSlowColorLookup(nullptr).Colors(), 0);
}

// The fast lookup decides a cell by its first colour, with the first of equal distances.
TEST(GifReduce, FastLookupRemembersEachCell) {
  // Entry 3 repeats entry 1, so the result 1 for an exact match also shows that the earlier
  // duplicate wins.
  const PALETTEENTRY entries[] = {{0, 0, 0, 0}, {40, 0, 0, 0}, {20, 20, 0, 0}, {40, 0, 0, 0}};
  // LOGPALETTE already contains one entry, so the buffer has room for one more than the four that
  // are copied.
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + sizeof entries);
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = 4;
  std::memcpy(log->palPalEntry, entries, sizeof entries);
  const TGdiObject<HPALETTE> palette(CreatePalette(log));
  TFastColorLookup lookup(palette.Get());
  uint8_t r = 40, g = 0, b = 0;
  EXPECT_EQ(lookup.NearestIndex(r, g, b), 1);  // the first entry of its own cell
  r = 20, g = 0, b = 0;                         // 20 from entries 0, 1 and 2: the first wins
  EXPECT_EQ(lookup.NearestIndex(r, g, b), 0);
  r = 23, g = 0, b = 0;  // same cell as 20: decided already, though entry 1 is nearer now
  // Compared afresh, 23 is 17 away from entry 1 and 23 away from entry 0. The lookup still answers
  // 0, so its results depend on the order in which colours arrive.
  EXPECT_EQ(lookup.NearestIndex(r, g, b), 0);
  EXPECT_EQ(r, 0);
}

// ---- Ditherers against plain error diffusion ----

struct TKernel {
  // In each kernel below the weights add up to the divisor, so the full error is passed on except
  // for what falls outside the picture. Floyd-Steinberg: 7 + 3 + 5 + 1 = 16.
  int Divisor;
  std::vector<std::array<int, 3>> Taps;  // row, offset in the row's direction, weight
};

const std::map<int, TKernel> Kernels = {
    {DitherFloydSteinberg, {16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}}},
    {DitherStucki,
     {42, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
           {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}}},
    {DitherSierra,
     {32, {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
           {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}}},
    {DitherJarvisJudiceNinke,
     {48, {{0, 1, 7}, {0, 2, 5}, {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
           {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}}},
    {DitherStevensonArce,
     {200, {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16}, {2, -2, 12}, {2, 0, 26},
            {2, 2, 12}, {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}}},
    {DitherBurkes, {32, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}}},
};

// Whole-picture error arrays, serpentine rows, errors that fall outside the picture lost.
std::vector<uint8_t> ReferenceDither(const TPicture& Picture, int Mode, TColorLookup& Lookup) {
  const int w = Picture.Width, h = Picture.Height;
  std::vector<uint8_t> indices(size_t(w) * h);
  // Errors are kept multiplied by their weights and divided once, when they are used. The taps
  // reach at most 3 rows down, so the 4 spare rows below the picture replace a check on the row.
  std::vector<std::array<int, 3>> error(size_t(w) * (h + 4), {0, 0, 0});
  const TKernel* kernel = Mode == DitherNearest ? nullptr : &Kernels.at(Mode);
  for (int y = 0; y < h; ++y) {
    // Even rows run to the right and odd rows to the left. Multiplying a tap's offset by d mirrors
    // the kernel along with the direction.
    const int d = y % 2 == 0 ? 1 : -1;
    for (int i = 0; i < w; ++i) {
      const int x = d > 0 ? i : w - 1 - i;
      const TRgb in = Picture.Pixels[size_t(y) * w + x];
      int wanted[3] = {in.R, in.G, in.B};
      // Half the divisor is added for rounding, but integer division cuts towards zero, so the two
      // signs differ. With 16, a sum of 40 gives (40 + 8) / 16 = 3, while -40 gives (-40 + 8) / 16
      // = -2. The engine has to match this bit for bit.
      if (kernel)
        for (int c = 0; c < 3; ++c)
          wanted[c] = std::clamp(wanted[c] + (error[size_t(y) * w + x][c] + kernel->Divisor / 2) / kernel->Divisor, 0, 255);
      uint8_t r = uint8_t(wanted[0]), g = uint8_t(wanted[1]), b = uint8_t(wanted[2]);
      indices[size_t(y) * w + x] = uint8_t(Lookup.NearestIndex(r, g, b));
      // The lookup has replaced r, g and b with the chosen colour. The error is measured from the
      // clamped value, so what the clamp cut off isn't carried further.
      const int e[3] = {wanted[0] - r, wanted[1] - g, wanted[2] - b};
      if (!kernel) continue;
      for (const auto& [row, offset, weight] : kernel->Taps) {
        // An error of 10 under Floyd-Steinberg adds 70 to the next pixel in the row's direction,
        // which by itself shifts that pixel by (70 + 8) / 16 = 4.
        const int tx = x + offset * d;
        if (tx < 0 || tx >= w) continue;
        for (int c = 0; c < 3; ++c) error[size_t(y + row) * w + tx][c] += e[c] * weight;
      }
    }
  }
  return indices;
}

// The same job done by the engine under test. It decides the order of the pixels: Column has to be
// asked before MapPixel, and EndRow has to follow each complete row so that the next one can
// start.
std::vector<uint8_t> RunDitherer(const TPicture& Picture, int Mode, TColorLookup& Lookup) {
  std::vector<uint8_t> indices(size_t(Picture.Width) * Picture.Height);
  std::unique_ptr<TDitherEngine> ditherer = NewDitherer(TDitherMode(Mode), Picture.Width, &Lookup);
  for (int y = 0; y < Picture.Height; ++y) {
    for (int i = 0; i < Picture.Width; ++i) {
      const int x = ditherer->Column();
      // A copy, because MapPixel works on the channels it is given and the picture must stay as it
      // was.
      TRgb c = Picture.Pixels[size_t(y) * Picture.Width + x];
      indices[size_t(y) * Picture.Width + x] = uint8_t(ditherer->MapPixel(c.R, c.G, c.B));
    }
    ditherer->EndRow();
  }
  return indices;
}

TEST(GifReduce, EveryDitherModeEqualsPlainErrorDiffusion) {
  // A small palette makes large errors; the cube makes many errors of 0.
  const TGdiObject<HPALETTE> palette(CreateSystemGray4Palette());
  // Widths 1 and 2 are narrower than the kernels reach, so taps fall off both sides. The wider
  // pictures also exercise the inside of a row.
  for (int mode = DitherNearest; mode <= DitherBurkes; ++mode)
    for (const auto& [w, h] : {std::pair{1, 7}, std::pair{2, 5}, std::pair{7, 6}, std::pair{23, 9}})
      for (unsigned seed = 1; seed <= 3; ++seed) {
        const TPicture picture = RandomPicture(w, h, seed * 100 + w);
        // Each side gets a lookup of its own. The fast lookup remembers earlier decisions, and a
        // shared one would let the first run influence the second.
        TNetscapeColorLookup a, b;
        EXPECT_EQ(RunDitherer(picture, mode, a), ReferenceDither(picture, mode, b))
            << "mode " << mode << ", " << w << " x " << h << ", cube, seed " << seed;
        TFastColorLookup c(palette.Get()), d(palette.Get());
        EXPECT_EQ(RunDitherer(picture, mode, c), ReferenceDither(picture, mode, d))
            << "mode " << mode << ", " << w << " x " << h << ", four greys, seed " << seed;
      }
  // A mode past the last one gives no ditherer instead of a default one.
  EXPECT_EQ(NewDitherer(TDitherMode(7), 4, nullptr), nullptr);
}

TEST(GifReduce, RowsRunInSerpentineOrder) {
  TNetscapeColorLookup lookup;
  TFloydSteinbergDitherer ditherer(3, &lookup);
  std::vector<int> columns;
  for (int y = 0; y < 2; ++y) {
    for (int i = 0; i < 3; ++i) {
      columns.push_back(ditherer.Column());
      uint8_t r = 9, g = 9, b = 9;
      ditherer.MapPixel(r, g, b);
    }
    ditherer.EndRow();
  }
  // The second row starts at the column where the first one ended.
  EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 2, 1, 0}));
}

// ---- Octree ----

// The quantiser told differently: nodes by depth and colour prefix, each depth's
// reducible nodes as a stack.
struct TOctreeModel {
  struct TNode {
    bool Leaf = false;
    // The sums stay at zero in an inner node until a merge turns it into a leaf. At 64 bits they
    // can't overflow for pictures of this size.
    uint64_t Count = 0, R = 0, G = 0, B = 0;
  };
  int Max;
  // The path adds 3 bits per level, 24 at depth 8. The depth must be part of the key, since path 0
  // exists at several depths.
  std::map<std::pair<int, uint32_t>, TNode> Nodes;  // (depth, path of child indexes)
  // Depths 0 to 7. Nodes at depth 8 are leaves from the start and have nothing to merge.
  std::vector<uint32_t> Reducible[8];
  int Leaves = 0;

  // Walks down from the root, creating nodes as needed, and adds the colour to the first leaf it
  // meets. That may be a merged node well above depth 8, in which case the lower bits of the
  // colour no longer separate it from its neighbours.
  void Insert(TRgb c) {
    uint32_t path = 0;
    // Needs no end condition, as a node created at depth 8 is a leaf and breaks the loop.
    for (int depth = 0;; ++depth) {
      auto [it, created] = Nodes.try_emplace({depth, path});
      if (created) {
        if (depth == 8) it->second.Leaf = true, ++Leaves;
        else Reducible[depth].push_back(path);
      }
      if (it->second.Leaf) {
        it->second.Count += 1, it->second.R += c.R, it->second.G += c.G, it->second.B += c.B;
        break;
      }
      // Depth 0 looks at the top bit of the channels, depth 7 at the lowest. For (200, 10, 10) the
      // top bits are 1, 0 and 0, so the root's child is number 4.
      const int s = 7 - depth;
      path = path * 8 + ((c.R >> s) & 1) * 4 + ((c.G >> s) & 1) * 2 + ((c.B >> s) & 1);
    }
    while (Leaves > Max) Merge();
  }
  // Folds the children of one inner node into it. The node is the most recently created one at the
  // deepest level that has any, so a different choice among equals would give other colours.
  void Merge() {
    // At the deepest reducible level the children are leaves, because an inner node further down
    // would still be on its own stack.
    int level = 7;
    while (level > 0 && Reducible[level].empty()) --level;
    const uint32_t path = Reducible[level].back();
    Reducible[level].pop_back();
    // References into a std::map stay valid while other nodes are erased, so this one survives the
    // loop.
    TNode& node = Nodes[{level, path}];
    int children = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      auto child = Nodes.find({level + 1, path * 8 + k});
      if (child == Nodes.end()) continue;
      node.Count += child->second.Count, node.R += child->second.R, node.G += child->second.G;
      node.B += child->second.B;
      ++children;
      EraseBelow(level + 1, path * 8 + k);
    }
    node.Leaf = true;
    // Three children become one leaf, a change of -2. A single child changes nothing, which is why
    // Insert repeats the merge until the limit holds.
    Leaves += 1 - children;
  }
  // Removes the node itself as well as what lies below it. Merge calls it on leaves, where the
  // recursion finds nothing.
  void EraseBelow(int Depth, uint32_t Path) {
    if (Depth < 8)
      for (uint32_t k = 0; k < 8; ++k)
        if (Nodes.count({Depth + 1, Path * 8 + k})) EraseBelow(Depth + 1, Path * 8 + k);
    Nodes.erase({Depth, Path});
  }
  // Visits the children in index order, which fixes the order of the colours as well as their
  // values.
  void Emit(int Depth, uint32_t Path, std::vector<TRgb>& Out) const {
    auto it = Nodes.find({Depth, Path});
    if (it == Nodes.end()) return;
    if (it->second.Leaf) {
      // A leaf has taken in at least one colour, so the division is sound. The mean is cut, not
      // rounded: a sum of 255 over 2 pixels gives 127.
      const uint64_t n = it->second.Count;
      Out.push_back({uint8_t(it->second.R / n), uint8_t(it->second.G / n), uint8_t(it->second.B / n)});
      return;
    }
    for (uint32_t k = 0; k < 8; ++k) Emit(Depth + 1, Path * 8 + k, Out);
  }
};

std::vector<TRgb> Quantize(const TPicture& Picture, int Max) {
  TOwned<TBitmap> bitmap = BitmapOf(Picture);
  // The quantiser gets its pixels through a reader that delivers 24-bit colours.
  TDIBReader reader(bitmap.get(), pf24bit);
  TColorQuantizer quantizer(Max, 8);
  quantizer.AddBitmap(reader);
  std::vector<TRgb> colors;
  for (const RGBQUAD& q : quantizer.EmitColors()) {
    EXPECT_EQ(q.rgbReserved, 0);
    colors.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
  }
  return colors;
}

TEST(GifReduce, OctreeEqualsItsModel) {
  // From a generous limit down to 1, where merging has to go on until a single colour is left.
  for (const auto& [max, seed] : {std::pair{256, 1u}, std::pair{16, 2u}, std::pair{5, 3u}, std::pair{1, 4u}}) {
    const TPicture picture = RandomPicture(61, 37, seed);
    TOctreeModel model{max};
    for (const TRgb& c : picture.Pixels) model.Insert(c);
    std::vector<TRgb> expected;
    model.Emit(0, 0, expected);
    const std::vector<TRgb> colors = Quantize(picture, max);
    // Fewer than the limit is allowed, since one merge can remove up to seven leaves at once.
    EXPECT_LE(colors.size(), size_t(max));
    // The order is compared too, so the emitted palette must match the model entry by entry.
    EXPECT_EQ(colors, expected) << "at most " << max;
    EXPECT_EQ(Quantize(picture, max), colors) << "deterministic";
  }
}

TEST(GifReduce, OctreeKeepsFewColoursExactly) {
  // Two pairs differ by 1 in red: 128 and 129, 254 and 255. Such colours part at the last bit, so
  // they stay distinct just as long as nothing is merged.
  const TRgb ten[] = {{0, 0, 0},     {255, 255, 255}, {1, 2, 3},   {200, 10, 10}, {10, 200, 10},
                      {10, 10, 200}, {128, 128, 128}, {129, 128, 128}, {77, 66, 55}, {254, 255, 255}};
  TPicture picture{10, 3, {}};
  // 7 and 10 have no common factor, so the 30 pixels use each of the ten colours three times, in
  // mixed order.
  for (int i = 0; i < 30; ++i) picture.Pixels.push_back(ten[(i * 7) % 10]);
  std::vector<TRgb> colors = Quantize(picture, 256);
  ASSERT_EQ(colors.size(), 10u);
  for (const TRgb& c : ten) EXPECT_NE(std::find(colors.begin(), colors.end(), c), colors.end());

  // The palette made from it: the ten colours, then black up to the count asked.
  TOwned<TBitmap> bitmap = BitmapOf(picture);
  const TGdiObject<HPALETTE> palette(CreateQuantizedPalette(bitmap.get(), 16, 8, false));
  const std::vector<PALETTEENTRY> entries = EntriesOf(palette.Get());
  ASSERT_EQ(entries.size(), 16u);
  for (size_t i = 10; i < 16; ++i) EXPECT_EQ(entries[i].peRed + entries[i].peGreen + entries[i].peBlue, 0);

  // Inside the system colours: 10 stock entries, 236 quantised, 10 stock entries.
  const TGdiObject<HPALETTE> withSystem(CreateQuantizedPalette(bitmap.get(), 256, 8, true));
  const std::vector<PALETTEENTRY> all = EntriesOf(withSystem.Get());
  // The stock palette holds the 20 system colours. Its first ten must sit at 0 to 9 and its last
  // ten at 246 to 255.
  const std::vector<PALETTEENTRY> stock = EntriesOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
  ASSERT_EQ(all.size(), 256u);
  ASSERT_EQ(stock.size(), 20u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(all[i].peRed, stock[i].peRed);
    EXPECT_EQ(all[246 + i].peGreen, stock[10 + i].peGreen);
  }
  // The quantised colours begin right after the first ten system entries.
  EXPECT_EQ(RGB(all[10].peRed, all[10].peGreen, all[10].peBlue), RGB(colors[0].R, colors[0].G, colors[0].B));
}

// ---- The DIB writer ----

// Keeps the BMP stream it is loaded from.
class TCapturingBitmap : public TBitmap {
 public:
  // Commit hands the finished stream to the bitmap through this virtual method, so the override
  // sees the bytes exactly as written. The position is put back afterwards, or the base class
  // would start at the end.
  void LoadFromStream(TStream& Stream) override {
    const int64_t start = Stream.GetPosition();
    Captured.resize(size_t(Stream.GetSize() - start));
    Stream.ReadBuffer(Captured.data(), int32_t(Captured.size()));
    Stream.SetPosition(start);
    TBitmap::LoadFromStream(Stream);
  }
  std::vector<uint8_t> Captured;
};

// Reads until the end or the first thing that isn't a number. A missing file gives an empty list,
// which the callers' size checks catch.
std::vector<int> ReadInts(const std::string& WindowsPath) {
  std::ifstream in(WindowsPath);
  std::vector<int> values;
  for (int v; in >> v;) values.push_back(v);
  return values;
}

// The process id keeps test runs that overlap from sharing files.
std::string TempName(const std::string& Name) {
  return testsupport::UnixTempPath("reduce-" + std::to_string(GetCurrentProcessId()) + "-" + Name);
}

TEST(GifReduce, WriterStreamReadsBackInPillow) {
  const TGdiObject<HPALETTE> palette(CreateSystemGray4Palette());
  TOwned<TCapturingBitmap> bitmap(NewObject<TCapturingBitmap>());
  {
    TDIBWriter writer(bitmap.get(), palette.Get(), 5, 3, pf8bit);
    for (int y = 0; y < 3; ++y) {
      uint8_t* row = writer.RowAddress(y);
      // Indexes stay in 0 to 3, the range of the four-entry palette.
      for (int x = 0; x < 5; ++x) row[x] = uint8_t((x + y) % 4);
    }
    writer.Commit();
  }
  const std::vector<uint8_t>& bmp = bitmap->Captured;
  // A 14-byte file header, then 40 bytes of bitmap header and 256 x 4 bytes of colour table, which
  // make 1064.
  ASSERT_EQ(bmp.size(), 14u + 1064u + 8u * 3u);  // rows of 5 padded to 8 bytes
  // BMP fields are stored low byte first.
  auto dword = [&](size_t at) { return uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24); };
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(dword(2), bmp.size());
  EXPECT_EQ(dword(10), 14u + 1064u);
  EXPECT_EQ(dword(14 + 8), 3u);        // a positive height: bottom-up
  EXPECT_EQ(dword(14 + 32), 256u);     // colours used
  EXPECT_EQ(dword(14 + 36), 4u);       // important: the palette's entries
  EXPECT_EQ(bitmap->GetPixelFormat(), pf8bit);
  // RowAddress counts from the top although the rows are stored from the bottom: row 0 with 0, 1,
  // 2, 3, 0 comes first here.
  EXPECT_EQ(IndicesOf(*bitmap), (std::vector<uint8_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}));

  const std::string name = TempName("writer");
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  stream->WriteBuffer(bmp.data(), int32_t(bmp.size()));
  stream->SaveToFile(testsupport::WindowsPathOfUnix(name + ".bmp"));
  ASSERT_EQ(testsupport::RunUnix(Peers + " bmp " + name + ".bmp " + name + ".txt"), 0);
  const std::vector<int> pil = ReadInts(testsupport::WindowsPathOfUnix(name + ".txt"));
  // Width and height, 256 palette entries of three channels, then 5 x 3 indexes. The indexes
  // therefore begin at 2 + 768 = 770.
  ASSERT_EQ(pil.size(), 2u + 768u + 15u);
  EXPECT_EQ(pil[0], 5);
  EXPECT_EQ(pil[1], 3);
  EXPECT_EQ((std::vector<int>(pil.begin() + 2, pil.begin() + 14)), (std::vector<int>{0, 0, 0, 128, 128, 128, 192, 192, 192, 255, 255, 255}));
  EXPECT_EQ((std::vector<int>(pil.begin() + 770, pil.end())), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}));

  // No palette: a zero colour table and no important colours.
  TOwned<TCapturingBitmap> bare(NewObject<TCapturingBitmap>());
  TDIBWriter writer(bare.get(), nullptr, 2, 2, pf8bit);
  // Asking for a row is what makes the pixel memory. Without this line Commit would have nothing
  // to store.
  writer.RowAddress(0);
  writer.Commit();
  // The table starts after 14 + 40 = 54 bytes.
  EXPECT_EQ(std::count(bare->Captured.begin() + 54, bare->Captured.begin() + 54 + 1024, 0), 1024);
  EXPECT_EQ(bare->Captured[14 + 36], 0);
}

TEST(GifReduce, WriterRefusals) {
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  bitmap->SetSize(3, 3);
  struct TRow {
    const char* Name;
    std::function<void()> Action;
    const char* Error;
  };
  // The first three are refused by the constructor alone. In the others a row has to be asked for,
  // and a negative height counts as two valid rows, so -1 is out of range there as well.
  const TRow rows[] = {
      {"4 bits", [&] { TDIBWriter(bitmap.get(), nullptr, 2, 2, pf4bit); }, "GIFException: Unsupported PixelFormat"},
      {"no width", [&] { TDIBWriter(bitmap.get(), nullptr, 0, 2, pf8bit); }, "GIFException: Invalid image dimensions"},
      {"no height", [&] { TDIBWriter(bitmap.get(), nullptr, 2, 0, pf24bit); }, "GIFException: Invalid image dimensions"},
      {"row past the end", [&] { TDIBWriter(bitmap.get(), nullptr, 2, 2, pf8bit).RowAddress(2); },
       "EInvalidGraphicOperation: Scan line index out of range"},
      {"negative row", [&] { TDIBWriter(bitmap.get(), nullptr, 2, -2, pf8bit).RowAddress(-1); },
       "EInvalidGraphicOperation: Scan line index out of range"},
      // 196608 bytes a row times 21846 rows: 4 GB, which 32 bits would wrap to 128 KB.
      {"too large", [&] { TDIBWriter(bitmap.get(), nullptr, 65535, 21846, pf24bit).RowAddress(0); },
       "EOutOfMemory: Failed to allocate memory for GIF DIB"},
  };
  for (const TRow& row : rows) EXPECT_EQ(ErrorOf(row.Action), row.Error) << row.Name;
  // A writer that made no rows leaves its bitmap as it was.
  TDIBWriter(bitmap.get(), nullptr, 7, 7, pf8bit).Commit();
  EXPECT_EQ(bitmap->GetWidth(), 3);

  // A negative height is top-down: row 0 comes first in memory.
  TOwned<TCapturingBitmap> topDown(NewObject<TCapturingBitmap>());
  TDIBWriter writer(topDown.get(), nullptr, 1, -2, pf24bit);
  writer.RowAddress(0)[0] = 11;
  writer.RowAddress(1)[0] = 22;
  writer.Commit();
  // There is no colour table at 24 bits, so pixels start at byte 54. One pixel takes 3 bytes,
  // padded to 4, which puts the second row at 58.
  EXPECT_EQ(topDown->Captured[54], 11);
  EXPECT_EQ(topDown->Captured[58], 22);
}

// ---- ReduceBitmapColors ----

TEST(GifReduce, EveryMethodAndMode) {
  const TPicture picture = RandomPicture(13, 6, 9);
  TOwned<TBitmap> source = BitmapOf(picture, pf32bit);
  // Row 0 of the source with its alpha bytes, 13 x 4 = 52 in all, kept for the comparison after
  // the many reductions.
  const std::vector<uint8_t> before(static_cast<uint8_t*>(source->GetScanLine(0)),
                                    static_cast<uint8_t*>(source->GetScanLine(0)) + 13 * 4);
  const TGdiObject<HPALETTE> given(CreateSystemGray4Palette());
  const TGdiObject<HPALETTE> halftone(CreateScreenHalftonePalette());
  // This count is read from the palette itself instead of being written into the test as a number.
  const size_t halftoneSize = EntriesOf(halftone.Get()).size();
  ASSERT_GT(halftoneSize, 0u);
  // Indexed by the method's number. The 64 follows from the 6 bits passed below, and the last 4 is
  // the size of the given palette. The entry for ReduceNone isn't used.
  const size_t paletteSizes[] = {0, 20, halftoneSize, 4, 2, 256, 216, 64, 256, 4};
  for (int method = ReduceNone; method <= ReduceToPalette; ++method)
    for (int mode = DitherNearest; mode <= DitherBurkes; ++mode) {
      const std::string what = "method " + std::to_string(method) + ", mode " + std::to_string(mode);
      TOwned<TBitmap> result =
          ReduceBitmapColors(source.get(), TColorReduction(method), TDitherMode(mode), given.Get(), 6);
      ASSERT_EQ(result->GetWidth(), 13) << what;
      ASSERT_EQ(result->GetHeight(), 6) << what;
      // This method returns a 24-bit copy without indexes or palette, so one pixel, column 6 of
      // row 5, is compared with the picture instead.
      if (method == ReduceNone) {
        EXPECT_EQ(result->GetPixelFormat(), pf24bit);
        const auto* row = static_cast<const uint8_t*>(result->GetScanLine(5));
        EXPECT_EQ(TRgb({row[6 * 3 + 2], row[6 * 3 + 1], row[6 * 3]}), picture.Pixels[5 * 13 + 6]);
        continue;
      }
      EXPECT_EQ(result->GetPixelFormat(), pf8bit) << what;
      const std::vector<PALETTEENTRY> entries = EntriesOf(result->GetPalette());
      ASSERT_EQ(entries.size(), 256u) << what;  // an 8-bit colour table always has 256
      // The colour table has 256 entries whatever the method, so an index past the real palette
      // would still be drawn. It has to be checked against the method's own size.
      for (uint8_t index : IndicesOf(*result)) EXPECT_LT(index, paletteSizes[method]) << what;
    }
  // The caller's bitmap keeps its format, pixels and alpha.
  EXPECT_EQ(source->GetPixelFormat(), pf32bit);
  EXPECT_EQ(before, std::vector<uint8_t>(static_cast<uint8_t*>(source->GetScanLine(0)),
                                         static_cast<uint8_t*>(source->GetScanLine(0)) + 13 * 4));

  const TGdiObject<HPALETTE> empty(nullptr);
  struct TRow {
    int Method;
    int Mode;
    HPALETTE Palette;
  };
  // Unknown methods, an unknown mode and a missing palette give an empty bitmap, not an exception.
  for (const TRow& row : {TRow{10, 0, nullptr}, TRow{255, 1, nullptr}, TRow{ReduceWeb216, 7, nullptr},
                          TRow{ReduceToPalette, 0, nullptr}})
    EXPECT_TRUE(ReduceBitmapColors(source.get(), TColorReduction(row.Method), TDitherMode(row.Mode), row.Palette, 8)
                    ->GetEmpty())
        << "method " << row.Method << ", mode " << row.Mode;

  // Bits beyond 1..8 are clamped: never more colours than an 8-bit table holds.
  const TPicture many = RandomPicture(40, 40, 5);
  // 1600 random pixels hold far more than 256 colours, so the limit is really put to use.
  TOwned<TBitmap> manySource = BitmapOf(many);
  for (int bits : {-3, 0, 1, 9, 32, 64}) {
    TOwned<TBitmap> result = ReduceBitmapColors(manySource.get(), ReduceQuantize, DitherNearest, nullptr, bits);
    std::set<uint8_t> used;
    for (uint8_t index : IndicesOf(*result)) used.insert(index);
    // The bits -3, 0 and 1 all act as 1 and allow 2 colours, while 9, 32 and 64 act as 8. Shifting
    // by the raw value would be undefined for the negative one and for 64 or more.
    EXPECT_LE(used.size(), bits <= 1 ? 2u : 256u) << bits << " bits";
    // Guards against a result that meets the limit by collapsing into one colour.
    EXPECT_GT(used.size(), 1u) << bits << " bits";
  }
}

// Real pictures made by ImageMagick, read as Pillow reads them.
class GifReducePictures : public testing::Test {
 protected:
  // Runs once for the whole group, since making the pictures takes an outside program. It gets a
  // longer time limit for that.
  static void SetUpTestSuite() {
    Folder = TempName("fixtures");
    ASSERT_EQ(testsupport::RunUnix(Peers + " fixtures " + Folder, 120000), 0);
  }
  // A file that can't be opened gives an empty vector, which shows as a wrong size in the callers'
  // checks.
  static std::vector<uint8_t> Bytes(const std::string& Name) {
    std::ifstream in(testsupport::WindowsPathOfUnix(Folder + "/" + Name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static TOwned<TBitmap> Load(const std::string& Name) {
    TOwned<TBitmap> bitmap(NewObject<TBitmap>());
    bitmap->LoadFromFile(testsupport::WindowsPathOfUnix(Folder + "/" + Name + ".bmp"));
    return bitmap;
  }
  // The colour of each pixel of an 8-bit result.
  static std::vector<TRgb> ColorsOf(TBitmap& Result) {
    // Comparing colours instead of indexes makes a result independent of how its palette is
    // ordered.
    const std::vector<PALETTEENTRY> entries = EntriesOf(Result.GetPalette());
    std::vector<TRgb> colors;
    for (uint8_t i : IndicesOf(Result)) colors.push_back({entries[i].peRed, entries[i].peGreen, entries[i].peBlue});
    return colors;
  }
  static inline std::string Folder;
};

// Every depth of BMP gives the 24-bit colours Pillow reads from it. Channels of 5 and 6
// bits widen by repeating their top bits here and by scaling in Pillow: 1 apart at most.
TEST_F(GifReducePictures, EveryDepthReadsAsPillowReadsIt) {
  for (const char* name : {"rose1", "rose4", "rose8", "rose8rle", "rose15", "rose16", "rose24", "rose32"}) {
    TOwned<TBitmap> source = Load(name);
    const std::vector<uint8_t> rgb = Bytes(std::string(name) + ".rgb");
    // The picture is 70 x 46 pixels, three bytes each.
    ASSERT_EQ(rgb.size(), 70u * 46u * 3u) << name;
    TOwned<TBitmap> copy = ReduceBitmapColors(source.get(), ReduceNone, DitherNearest, nullptr, 8);
    ASSERT_EQ(copy->GetPixelFormat(), pf24bit);
    const int tolerance = std::string(name) == "rose15" || std::string(name) == "rose16" ? 1 : 0;
    int wrong = 0;
    for (int y = 0; y < 46; ++y) {
      const auto* row = static_cast<const uint8_t*>(copy->GetScanLine(y));
      // The bitmap stores blue, green, red and the file red, green, blue, so channel c is found at
      // offset 2 - c.
      for (int x = 0; x < 70; ++x)
        for (int c = 0; c < 3; ++c) wrong += std::abs(row[x * 3 + 2 - c] - rgb[(y * 70 + x) * 3 + c]) > tolerance;
    }
    EXPECT_EQ(wrong, 0) << name;
  }
}

TEST_F(GifReducePictures, GreyAndNearestColoursAgreeWithPeers) {
  std::vector<uint8_t> given;
  {
    std::ifstream in(testsupport::WindowsPathOfUnix(Folder + "/pal.txt"));
    // The text file holds the channels as plain numbers, red, green and blue for each entry in
    // turn.
    for (int v; in >> v;) given.push_back(uint8_t(v));
  }
  // Room for 256 entries at most, so the palette file must not hold more than that.
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = WORD(given.size() / 3);
  for (size_t i = 0; i < given.size() / 3; ++i)
    log->palPalEntry[i] = {given[i * 3], given[i * 3 + 1], given[i * 3 + 2], 0};
  const TGdiObject<HPALETTE> palette(CreatePalette(log));
  // Read back from the palette object, so the distances below use what the reduction will see.
  const std::vector<PALETTEENTRY> givenEntries = EntriesOf(palette.Get());
  const TGdiObject<HPALETTE> gray4(CreateSystemGray4Palette());
  const std::vector<PALETTEENTRY> grayEntries = EntriesOf(gray4.Get());

  for (const char* name : {"photo", "logo", "plasma"}) {
    TOwned<TBitmap> source = Load(name);
    const std::vector<uint8_t> rgb = Bytes(std::string(name) + ".rgb");
    const std::vector<uint8_t> pilGray = Bytes(std::string(name) + ".gray");

    TOwned<TBitmap> gray = ReduceBitmapColors(source.get(), ReduceGray256, DitherNearest, nullptr, 8);
    const std::vector<uint8_t> levels = IndicesOf(*gray);
    ASSERT_EQ(levels.size(), pilGray.size()) << name;
    int distant = 0;
    // The two sides may weigh and round the channels differently, so levels up to 2 apart count as
    // equal.
    for (size_t i = 0; i < levels.size(); ++i) distant += std::abs(levels[i] - pilGray[i]) > 2;
    EXPECT_EQ(distant, 0) << name;

    // Nearest colour: pixels with two equally near entries are left out.
    auto compare = [&](TColorReduction Method, const std::vector<PALETTEENTRY>& Entries, const std::string& Peer) {
      TOwned<TBitmap> result = ReduceBitmapColors(source.get(), Method, DitherNearest, palette.Get(), 8);
      const std::vector<TRgb> ours = ColorsOf(*result);
      const std::vector<uint8_t> theirs = Bytes(std::string(name) + "." + Peer);
      // An ASSERT in a lambda leaves the lambda alone, so the remaining comparisons still run.
      ASSERT_EQ(theirs.size(), ours.size() * 3);
      int compared = 0, differ = 0;
      for (size_t i = 0; i < ours.size(); ++i) {
        std::vector<int> distances;
        for (const PALETTEENTRY& e : Entries) {
          const int dr = rgb[i * 3] - e.peRed, dg = rgb[i * 3 + 1] - e.peGreen, db = rgb[i * 3 + 2] - e.peBlue;
          distances.push_back(dr * dr + dg * dg + db * db);
        }
        std::sort(distances.begin(), distances.end());
        // Two equal smallest distances leave the choice open, and the peer may pick the other
        // entry. A grey of 160 is 3 * 32 * 32 = 3072 from both 128 and 192. A duplicated palette
        // entry has the same effect.
        if (distances[0] == distances[1]) continue;
        ++compared;
        differ += !(ours[i] == TRgb{theirs[i * 3], theirs[i * 3 + 1], theirs[i * 3 + 2]});
      }
      // Leaving out ties must not empty the test, so more than half of the pixels have to be
      // compared.
      EXPECT_GT(compared, int(ours.size()) / 2) << name << " " << Peer;
      EXPECT_EQ(differ, 0) << name << " " << Peer;
    };
    compare(ReduceSystemGray4, grayEntries, "gray4");
    compare(ReduceToPalette, givenEntries, "pal");
  }
}

// Our 8-bit result saved as BMP reads back in Pillow with our pixels and palette.
TEST_F(GifReducePictures, SavedResultRoundTripsThroughPillow) {
  TOwned<TBitmap> source = Load("photo");
  TOwned<TBitmap> result = ReduceBitmapColors(source.get(), ReduceQuantize, DitherFloydSteinberg, nullptr, 8);
  const std::string name = TempName("photo-reduced");
  result->SaveToFile(testsupport::WindowsPathOfUnix(name + ".bmp"));
  ASSERT_EQ(testsupport::RunUnix(Peers + " bmp " + name + ".bmp " + name + ".txt"), 0);
  const std::vector<int> pil = ReadInts(testsupport::WindowsPathOfUnix(name + ".txt"));
  // The picture is 96 x 72, so the file lists two sizes, 768 palette channels and 6912 indexes.
  ASSERT_EQ(pil.size(), 2u + 768u + 96u * 72u);
  const std::vector<PALETTEENTRY> entries = EntriesOf(result->GetPalette());
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(pil[2 + i * 3], entries[i].peRed) << i;
    EXPECT_EQ(pil[2 + i * 3 + 2], entries[i].peBlue) << i;
  }
  const std::vector<uint8_t> indices = IndicesOf(*result);
  // The indexes themselves must survive, not just the colours they stand for. They start after the
  // 2 + 768 leading numbers.
  EXPECT_TRUE(std::equal(indices.begin(), indices.end(), pil.begin() + 770));
}

}  // namespace
